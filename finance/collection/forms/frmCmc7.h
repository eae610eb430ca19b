#pragma once
// "Valida Banda CMC7": a cheque's magnetic band read by the band reader
// (which types it into the band edit), typed in its three parts, or
// generated from bank, agency, account and cheque number; checked, shown in
// its parts, with the cheque's issuer looked up and kept (TGFCTC), and
// handed back with the cheque's number, value and date.
//
// TfrmCmc7Janela is the window; TfrmCmc7Financeiro the cheque-band service
// of the base library that opens it for the write-off and movement windows.
#include <QDate>
#include <functional>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmCmc7.h"
#include "platform/num/Decimal.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QButtonGroup;

class TfrmCmc7Janela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmCmc7Janela(QWidget* parent = nullptr);

  // Kept for the opener.
  QString Banda;            // the band as read (or generated)
  num::Decimal ValorCheque;
  QDate DataCheque;         // preset by the opener, else today
  QString NumeroCheque;
  int CodTipTitCheque = 0;  // the title type described "CHEQUE"
  qint64 CodParc = 0;       // preset by the opener (0: none)
  int Prefixo = 0;
  bool SemEmitente = false; // no issuer row was found

  QLineEdit* eBanda = nullptr;
  QLineEdit* edtCmc7p1 = nullptr;
  QLineEdit* edtCmc7p2 = nullptr;
  QLineEdit* edtCmc7p3 = nullptr;
  QLineEdit* eComp = nullptr;
  QLineEdit* eBanco = nullptr;
  QLineEdit* eAgencia = nullptr;
  QLineEdit* eConta = nullptr;
  QLineEdit* eCheque = nullptr;
  QLineEdit* eDigAgencia = nullptr;
  QLineEdit* eC1 = nullptr;
  QLineEdit* eC2 = nullptr;
  QLineEdit* eC3 = nullptr;
  QLineEdit* rCompe = nullptr;
  QLineEdit* rBanco = nullptr;
  QLineEdit* rAgencia = nullptr;
  QLineEdit* rConta = nullptr;
  QLineEdit* rCheque = nullptr;
  QLineEdit* rBanda = nullptr;
  QLabel* lblConferir = nullptr;
  QLineEdit* eBanda31 = nullptr;
  QLineEdit* eBanda32 = nullptr;
  QLineEdit* eBanda33 = nullptr;
  QButtonGroup* rgTipos = nullptr;
  QComboBox* cbPrefixo = nullptr;
  QLineEdit* edtValor = nullptr;
  QDateEdit* edtData = nullptr;
  QLineEdit* ediDocto = nullptr;
  QLineEdit* ediNome = nullptr;
  QCheckBox* chkEmitente = nullptr;
  QPushButton* btnGerar = nullptr;
  QPushButton* btnValidar = nullptr;

  void FormActivate();
  void eCompExit();
  void eBancoExit();
  void eAgenciaExit();
  void eContaExit();
  void eChequeExit();
  void btnGerarClick();
  void btnValidarClick();
  void btnOKClick();
  void eBanda31Exit();
  void chkEmitenteClick();
  // The typed parts of the band: each full part moves to the next; the
  // third fills the band and validates it.
  void edtCmc7pMudou();
  // The issuer's document takes digits and "." only.
  static bool TeclaDocumentoAceita(QChar c);

  // Shows the window modally (tests replace it).
  static std::function<int(TfrmCmc7Janela&)> ExecutaModal;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  struct Tipo {
    int banco;
    QString descricao;
    int prefixo;
  };
  QList<Tipo> tipos_;
  bool gerFinalTemIch_ = true;
  void PreencheParceiro();
  void TravaEmitente();
  void BuscaEmitente(const QString& banco, const QString& agencia, const QString& conta);
};

// The service the write-off and movement windows open.
class TfrmCmc7Financeiro : public TfrmCmc7 {
 public:
  explicit TfrmCmc7Financeiro(QObject* dono = nullptr) : TfrmCmc7(dono) {}
  bool Executa() override;
};

// Registers the window as the program's cheque-band service.
void RegistraBandaCheque();
