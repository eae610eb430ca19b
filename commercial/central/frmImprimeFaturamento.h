#pragma once
// "Impressão de Faturamento": for the confirmed sales NF-e notes of a range
// of load orders, their DANFEs, their boletos (grouped first, or printed
// again) and the e-mail of their NF-e XML, in one run. The list is filtered
// and checked with "A&plicar"; OK runs the ticked steps note by note and
// shows the counts; a memo collects the messages of the run.
#include <QDialog>
#include <QSet>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCalendarioEdit;
class TDmTSI;
class QToolButton;
class TfrmPesq;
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
  // The search lists: the notes of the kind listed negotiated in the last
  // seven days (note number and partner), and the load orders of the
  // companies the user sees.
  db::Query *quePesqNotas = nullptr, *queOrdens = nullptr;
  QToolButton *btnPesqOCIni = nullptr, *btnPesqOCFim = nullptr, *btnPesqNumNota = nullptr, *btnPesqParceiro = nullptr;
  // Shows the search window over a list (tests replace it).
  static std::function<int(TfrmPesq&)> MostraPesquisa;
  // A load order chosen for a bound of the interval.
  void PesquisaOrdem(QLineEdit* limite);
  // A note chosen for its number, or its partner: that column first.
  void PesquisaNota(bool parceiro);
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
