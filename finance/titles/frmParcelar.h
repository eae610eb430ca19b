#pragma once
// "Parcelamento": the inputs of a title's split into instalments (kind,
// count, interest and fine rates, frequency, down payment, how interest and
// fine are written, the due-date base), kept per user under "FINPADU".
// The movement window opens it; renegotiation and contract windows open it
// too and switch on its hidden boxes.
#include <QDate>
#include <QGroupBox>
#include <functional>

#include "base/TovOkCan.h"
#include "finance/titles/parcelar.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// A titled group of exclusive choices with an index (-1: none).
class TGrupoEscolha : public QGroupBox {
  Q_OBJECT
 public:
  TGrupoEscolha(const QString& titulo, const QStringList& itens, QWidget* parent);
  int ItemIndex() const;
  void SetItemIndex(int indice);
  void Adiciona(const QString& item);
  int Quantidade() const;
  std::function<void()> OnClick;

 private:
  QButtonGroup* grupo_;
};

class TfrmParcelar : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmParcelar(QWidget* parent = nullptr);
  ~TfrmParcelar() override;

  TGrupoEscolha* radTipo = nullptr;
  QSpinBox* spiParcelas = nullptr;
  QLineEdit *calJuro = nullptr, *calMulta = nullptr, *calEntrada = nullptr;
  QComboBox* comFrequencia = nullptr;
  QLabel* lblDias = nullptr;
  QSpinBox* spiDias = nullptr;
  QCheckBox *chkEntrada = nullptr, *chkHistorico = nullptr, *chkComVendProp = nullptr, *chkCopiarRateio = nullptr,
            *chkJuroObrig = nullptr;
  TGrupoEscolha *radJuros = nullptr, *radMulta = nullptr, *radVencto = nullptr;
  QLineEdit* calVencto = nullptr;      // dd/mm/yyyy, empty for none
  QLabel* lblDataJuro = nullptr;
  QLineEdit* calDataJuro = nullptr;

  // Set by the caller before showing.
  QString Origem = QStringLiteral("F");
  num::Decimal ValorParcelar;

  // ---- handlers -----------------------------------------------------------------------
  void radTipoClick();
  void comFrequenciaChange();
  void spiParcelasChange();
  void spiDiasChange();
  void chkEntradaClick();
  void radVenctoClick();
  void btnOKClick();
  void FormShow();

  // ---- interface ------------------------------------------------------------------------
  TDateTime ProximoVencimento(TDateTime data) const;
  void BaseVencimento(QString& letra) const;
  bool FrequenciaMensal() const;
  void CarregaPreferencias(const QString& chave);
  void SalvaPreferencias(const QString& chave);
  // The choices as the split reads them.
  parcelar::TOpcoes Opcoes() const;
  // A currency edit's value (0 when empty or no number).
  static num::Decimal ValorDe(const QLineEdit* e);
  static QDate DataDe(const QLineEdit* e);

  // How the dialog is shown (tests answer without a person).
  static std::function<int(TfrmParcelar&)> ExecutaModal;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
};
