#pragma once
// "Impressão de Faturamento": for the confirmed sales NF-e notes of a range
// of load orders, their DANFEs, their boletos (grouped first, or printed
// again) and the e-mail of their NF-e XML, in one run. The list is filtered
// and checked with "A&plicar"; OK runs the ticked steps note by note and
// shows the counts; a memo collects the messages of the run.
#include <QDialog>
#include <QSet>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCalendarioEdit;
class TDmTSI;
class TTovGrade;
namespace db {
class Query;
}

class TfrmImprimeFaturamento : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmImprimeFaturamento(QWidget* dono = nullptr);
  ~TfrmImprimeFaturamento() override;

  QLineEdit *pesIntervaloOCIni = nullptr, *pesIntervaloOCFim = nullptr, *pesNumNota = nullptr, *pesParceiro = nullptr;
  QLabel* labIntervaloOC = nullptr;
  TCalendarioEdit *intDtNegIni = nullptr, *intDtNegFim = nullptr;
  QPushButton *btnAplicar = nullptr, *btnOK = nullptr, *btnCancelar = nullptr;
  QCheckBox *chkImpDanfe = nullptr, *chkImpBoletos = nullptr, *chkReImpBoletos = nullptr, *chkEnvEmails = nullptr;
  TTovGrade* griNotas = nullptr;
  QPlainTextEdit* mensagens = nullptr;
  db::Query* dsetSingle = nullptr;
  bool ImpNFCentral = false;  // TSIUSU.IMPNFCENTRAL "S"

  void btnAplicarClick();
  // OK: the run over the listed notes; the counts message at its end.
  void btnOKClick();
  void CarregaFiltros();
  void SalvaFiltros();
  // The counts of the last run.
  int Danfes = 0, Boletos = 0, Emails = 0;

 private:
  TDmTSI& dm_;
  QStringList sqlBase_;
};
