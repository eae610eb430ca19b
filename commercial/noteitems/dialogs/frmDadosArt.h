#pragma once
// "Dados ART": the agronomist's technical responsibility record (ART) and
// one prescription line of it for a note item: crop, diagnosis, treated
// area, dosage, applications and waiting period. An ART holds at most 30
// prescription sequences; the line's ART and sequence are taken when it is
// stored, under the ART's lock. Registered by class name: the prescription
// window opens it for its current item.
#include <QString>
#include <functional>

#include "base/TovOkCan.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDmTSI;

class TfrmDadosArt : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmDadosArt(TDmTSI& dm, QWidget* parent = nullptr);

  QLineEdit *edtAgronomo = nullptr, *edtCultura = nullptr, *edtDiagnostico = nullptr;
  QLineEdit *edtArea = nullptr, *edtVolArea = nullptr, *edtDosagem = nullptr, *edtVolDosagem = nullptr;
  QLineEdit *edtDosagemPor = nullptr, *edtAplicacao = nullptr, *edtIntervalo = nullptr, *edtCarencia = nullptr;
  QLabel *lblArt = nullptr, *lblQtdAdquirir = nullptr;
  QPushButton* btnAplicar = nullptr;
  QWidget* panLinha = nullptr;

  // The item's line: quantity to buy with its unit and the PRIMEIRO mark;
  // shows the dialog modally (ui::mrOk when the line was stored).
  Q_INVOKABLE int Executa(qint64 nuNota, int sequencia, int codProd, double qtdAdquirir, const QString& volAdquirir,
                          const QString& primeiro);
  void Prepara(qint64 nuNota, int sequencia, int codProd, double qtdAdquirir, const QString& volAdquirir,
               const QString& primeiro);
  // "A&plicar": the agronomist checked and locked; the line panel enabled.
  void btnAplicarClick();
  // Checks the choices and units and stores the line (and a new ART when
  // the agronomist's latest one is full) in one transaction.
  void btnOKClick();
  qint64 NuArt() const { return nuArt_; }
  int SeqArt() const { return seqArt_; }

  static std::function<int(TfrmDadosArt&)> ExecutaModal;

 private:
  int Agronomo() const;
  bool UnidadeValida(const QString& vol) const;

  TDmTSI& dm_;
  qint64 nuNota_ = 0;
  int sequencia_ = 0, codProd_ = 0;
  double qtdAdquirir_ = 0;
  QString volAdquirir_, primeiro_;
  qint64 nuArt_ = 0;
  int seqArt_ = 0;
};

// Registers the window by its class name.
void RegistraDadosArt();
