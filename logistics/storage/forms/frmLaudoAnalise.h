#pragma once
#include <QSet>
// "Laudo de Análise": the analysis reports of a note's products. The
// products of the note that have classification standards are listed; for
// the selected product its reports, newest first; for the selected report
// its results per characteristic, each typed result getting at once its
// standard and discount. "C&onfirmar" confirms the report (release request,
// transgenic record, verdict); the pop-up approves a report out of standard
// and prints the reports (the user's template, or the built-in layout).
// Embedded (the note header passes the note) it is shown modally with the
// note fixed and "&Sair"; stand-alone (the menu) the user types the note
// and presses "A&plicar". The rules are the report module's.
#include <QPointer>
#include <functional>
#include <memory>

#include "base/forms/tovrSubForm.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDmTSI;
class TTovGrade;
class TTovQuery;
class TdmLaudoArmazem;
class TfrmPesq;
class TforFiltros;
class TImpressaoLaudo;
namespace db {
class MemoryTable;
}

class TfrmLaudoAnalise : public TfTovrSubForm {
  Q_OBJECT
 public:
  TfrmLaudoAnalise(QWidget* parent, bool embutido);
  ~TfrmLaudoAnalise() override;

  const bool Embutido;
  QLineEdit* edtNota = nullptr;
  QPushButton *btnPesNota = nullptr, *btnAplicar = nullptr, *btnConfirmar = nullptr, *btnFiltrar = nullptr,
              *btnOK = nullptr;
  QWidget *pnlDetNota = nullptr, *pnlBotoes = nullptr;
  QLabel* lblDetNota = nullptr;
  TTovGrade *griProdutos = nullptr, *griResultados = nullptr;
  TTovQuery* queProdutos = nullptr;
  db::MemoryTable* queTGACLR = nullptr;
  QMenu* popLaudo = nullptr;
  QAction *mnuAprovarLaudo = nullptr, *mnuModelo = nullptr, *mnuModificar = nullptr, *mnuVisualizar = nullptr,
          *mnuImprimir = nullptr, *mnuNovoLaudo = nullptr;
  TforFiltros* Filtros = nullptr;
  std::unique_ptr<TdmLaudoArmazem> Laudo;
  TImpressaoLaudo* Impressao = nullptr;  // child of the form

  qint64 NuNota = 0;
  bool ExibeDetalhe = false, PodeAlterarConfirmado = false;

  // Loads the note's products that take a report; true when there is any.
  bool CarregaNota(qint64 nuNota);
  void btnAplicarClick();
  void btnConfirmarClick();
  void btnFiltrarClick();
  void btnOKClick();
  // The note search: the notes negotiated from today minus DIASNOTALAUDO
  // days whose operation type asks a report, newest first; the chosen one
  // is loaded.
  void pesNotaClick();
  TTovQuery* quePesqCAB = nullptr;
  // How the search window is shown (tests answer without a person).
  static inline std::function<int(TfrmPesq&)> MostraPesquisa;
  void mnuAprovarLaudoClick();
  // A new report of the selected product with its characteristics.
  void NovoLaudo();
  // Reports of the selected product (the filter's conditions applied),
  // newest first; results of the selected report.
  void AbreLaudos();
  void AbreResultados();
  qint64 NuCllAtual() const;
  int SequenciaAtual() const;
  // Results read-only and "C&onfirmar" by the report's state.
  void AjustaEdicaoLaudo();
  // Enter in the results' RESULTADO column: the next result (a typed value
  // posted on the last one).
  void ProximoResultado();
  // The result on the grid's row is that of a parent characteristic (one
  // that others link to): its value is their sum, never typed.
  bool ResultadoDePai(int linha) const;

  void FormDestroy() override;
  void dsetSingleBeforeInsert() override;
  void dsetSingleBeforeEdit() override;
  void dsetSingleBeforeDelete() override;

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void queTGACLRBeforePost();
  bool NaColunaResultado() const;
  TDmTSI& dm_;
  int clcAtual_ = 0;
  QList<int> clcDasLinhas_;  // CODCLC of each row of the results
  QSet<int> pais_;           // characteristics others link to
  qint64 nuCllProprio_ = 0;  // the report this window created last
  bool configuracaoSalva_ = false;
};

// The window of the menu and the header's entry (the service behind
// base/servicos/IFrmLaudo.h), with the menu entry "Laudo de Análise...".
class TModeloMenu;
void RegistraTelasLaudo(TModeloMenu& modelo);
inline constexpr int kCodigoTelaLaudo = 22162;
