#pragma once
// "Análise de Rentabilidade" as a pricing workbench: a note's items with two
// parallel analyses (the base company with its replacement cost and full
// margin forms, the paired company with its purchase cost and simple forms),
// where the user changes unit prices, discounts and unit costs and sees the
// margins as if the note had them. A recalculation writes the simulated
// values into the note, lets the note engine recompute its taxes, reads the
// margins and undoes everything in one short transaction; only "Gravar no
// &Pedido" changes the note. The unit costs of an open analysis are kept in
// TGFARE under a key of its own (SESSAO), so that two users analysing one
// note never touch each other's; a result written into the order keeps its
// costs for the next analysis.
#include <QHash>
#include <QMap>
#include <QVariant>
#include <QSet>
#include <QStringList>
#include <functional>

#include "base/TovOkCan.h"
#include "commercial/central/margemEdicao.h"
#include "commercial/central/rentabilidade.h"

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTabWidget;
class QWidget;
class TDmTSI;
class TdmMargem;
class TTovGrade;
class TTovQuery;
class TforFiltros;
class TGBIntervaloDatas;
class QCheckBox;
class QFrame;
class TPainelResultado;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

class TfrmVerMargemEdicao : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmVerMargemEdicao(TDmTSI& dm, QWidget* parent = nullptr);
  ~TfrmVerMargemEdicao() override;

  // ---- parameters --------------------------------------------------------------------
  int TipoCusto = 0, TipoCusto2 = 0, EditMPSomPreco = 0, NroDiasNota = 0, CustoDec = 2;
  QString CompraAnaRent, CustoPorEmp, CustoPorLoc, CustoPorCont;
  bool Edicao = false;        // EDITANALISERENTAB of the note's TOP
  bool GravadoPedido = false;  // the result was written into the order
  QString Sessao;             // this analysis' key in TGFARE

  // ---- data --------------------------------------------------------------------------
  TdmMargem* dmMargem = nullptr;
  db::Query* queMargem = nullptr;            // note totals
  db::MemoryTable* queMargemIte = nullptr;   // the grid: one row per item
  db::Query* queMargemIteEdicao1 = nullptr;  // analysis 1 per item
  db::Query* queMargemIteEdicao2 = nullptr;  // analysis 2 per item
  // The working copy of the note: the simulated values live here.
  struct TItemCopia {
    num::Decimal qtdNeg, vlrUnit, vlrDesc, vlrTot;
  };
  struct TCabCopia {
    num::Decimal vlrDescTot, vlrDescTotItem;
    QString tipMov;
    int codEmp = 0;
  };
  QMap<int, TItemCopia> ItensCopia;
  TCabCopia CabCopia;
  QSet<QString> Alteradas;  // changed cells: column name followed by SEQUENCIA

  // ---- controls ----------------------------------------------------------------------
  QTabWidget* pagAnalise = nullptr;
  QWidget *tbsAnalise = nullptr, *tbsCompras = nullptr;
  QFrame* panSuperior = nullptr;  // the result area above the editing panel
  TPainelResultado* painel = nullptr;
  TTovGrade* griMargem = nullptr;
  QWidget* pnlEdicaoRentab = nullptr;
  QLineEdit *ediSugCliente = nullptr, *ediMargem1 = nullptr, *ediMargem2 = nullptr, *ediDesconto = nullptr;
  QLineEdit *ediTotalVenda = nullptr, *ediTotalCompra = nullptr, *ediTotalCusto = nullptr;
  QPushButton *btnGerarSugestao = nullptr, *btnRecarrega = nullptr, *btnGravaPedido = nullptr,
              *btnGerarBasMargem1 = nullptr, *btnGerarBasMargem2 = nullptr, *btnDistribuirDesc = nullptr,
              *btnApresentar = nullptr;
  QRadioButton *rbtFixo = nullptr, *rbtVariavel = nullptr;
  QMenu* popMargem = nullptr;
  QAction* Imprimir1 = nullptr;
  // Purchase history ("Compras").
  TGBIntervaloDatas* datPeriodo = nullptr;  // "Período de Negociação:"
  QCheckBox* chkExibeVariacao = nullptr;    // "Exibe variação"
  QPushButton *btnAplicar = nullptr, *btnFiltrar = nullptr;
  TTovGrade* griMovto = nullptr;
  TTovQuery* queMovto = nullptr;
  db::Query* queFiltro = nullptr;
  TforFiltros* Filtros = nullptr;
  QMenu* popMovto = nullptr;
  QAction* mnuCopiarCustos = nullptr;
  qint64 CodProdCompras = 0;

  // ---- the margin editor's routines -------------------------------------------------------
  void Exibir(qint64 nuNota);
  void FormShow();
  void PreparaEdicao();
  void SetaParametrosCusto(db::Query& q, int analise);
  void AbreItensCopia();
  void AbreItens();  // the grid: rows, costs, TGFARE, analyses, totals
  void GravaItem();
  void GravaTodosItens();
  void CalculaTotais();
  // The simulated values of the working copy, in the items' order.
  QList<margemEdicao::TValorItem> ValoresItens() const;
  bool LocalizaSequencia(int sequencia);
  // Writes the working copy into the note (write), recomputes its taxes and
  // reads the margins, all undone at the end.
  void Recalcula(bool gravar);
  void OcultaGastoFixo();
  void btnApresentarClick();
  // Moving to a row draws it (its net value as revenue), except while a
  // pricing action, a reload or a recalculation runs and when the move
  // left the grid at its beginning or end; entering the grid draws the
  // current row.
  void queMargemIteAfterScroll();
  void griMargemEnter();
  void Imprimir1Click();
  // A grid cell edited by the user: VLRUNIT, VLRDESC, CUSREP, CUSREP2 or a
  // typed target margin (MCF, MCF2); the row is posted and recalculated.
  void EditaCelula(int sequencia, const QString& coluna, num::Decimal valor);

  // Pricing actions.
  void btnRecarregaClick();
  void btnGerarSugestaoClick();
  void btnGerarBasMargem1Click();
  void btnGerarBasMargem2Click();
  void btnDistribuirDescClick();
  void btnGravaPedidoClick();
  void AjustaPrecoItemMargem(const char* colunaCusto, const char* colunaGV, num::Decimal m);
  // Purchase history.
  void tbsComprasShow();
  void btnFiltrarClick();
  void btnAplicarClick();
  void PreparaConsultaCompras();
  void mnuCopiarCustosClick();

  // Totals of the last CalculaTotais.
  num::Decimal TotalVenda, TotalCompra, TotalCusto, SomaVlrTot, SomaMC, SomaMC2, SomaGV, SomaGV2, SomaCG, SomaCG2;
  num::Decimal RazaoDescCab;

  // How the form is shown modally (tests replace it).
  static std::function<int(TfrmVerMargemEdicao&)> ExecutaModal;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  rentab::TResultado ResultadoDaLinha() const;
  void CriaControles();
  void CriaCompras();
  void MontaAnalises();
  void LeAnalises(bool doTGFARE);
  QString CustoDaAnalise(int analise, bool doTGFARE) const;
  void GeraMargem(int analise);
  void Encerra();
  QList<rentab::TLinhaPreco> Linhas(int analise) const;
  void AplicaLinhas(const QList<rentab::TLinhaPreco>& linhas, bool marcaDesconto);
  QString Assinatura() const;  // what the note held when it was read
  void MostraTotais();
  // The current grid row into the working copy; its costs as the analysis keeps them.
  margemEdicao::TCustoItem CustoDoItem();
  void LinhaEditada();
  QHash<QString, QVariant> antesEdicao_;
  TDmTSI& dm_;
  qint64 nuNota_ = 0;
  QStringList sqlAnalise1_, sqlAnalise2_;
  QString assinatura_;
  bool carregando_ = false, recalculando_ = false, recarregando_ = false, usouGuardados_ = false;
  bool acao_ = false;
  int linhasMovto_ = 0;
  int seqCompras_ = 0;  // a pricing action runs: no drawing on scroll
};

using margemEdicao::kSessaoGravada;
