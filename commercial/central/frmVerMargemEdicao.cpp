/*
 * Simulates new prices, discounts and costs for a note's items and shows the margins they would
 * leave, keeping the note's values until the result is written into the order. Exibir runs
 * FormShow, which loads ItensCopia and the grid, then the modal form, then Encerra. Edits and
 * generators change the grid and ItensCopia, and store costs under Sessao; Recalcula then writes
 * the prices in a transaction that is undone, in which LeAnalises reads the margins. The flags
 * carregando_, recalculando_ and acao_ keep dataset events from answering the form's own writes. A
 * second tab lists past purchases whose costs can be copied.
 */
#include "commercial/central/frmVerMargemEdicao.h"

#include <QAction>
#include <QCheckBox>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <utility>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/TovQuery.h"
#include "base/forms/intervalos.h"
#include "base/frmFiltros.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "commercial/central/frmVerMargem.h"
#include "commercial/central/margemEdicao.h"
#include "commercial/noteheader/resumoLetras.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmMargem.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmVerMargemEdicao {

using num::Decimal;

// Default display mask of the Float columns and of Formata. AbreItens replaces it afterwards for
// the two unit costs and the two margin percentages, so the order of those assignments matters.
const char* const kMascara = "###,###,##0.00";

// The grid's columns: name, label, editable in editing mode, shown only in
// editing mode.
struct TColuna {
  const char* nome;
  const char* legenda;
  bool editavel;
  bool soEdicao;
};
// CriaControles creates the table's fields from this list and AbreItens applies labels, locks and
// visibility from it. A column marked editable here must also be in kEditaveis, or a value typed
// into it would not be noticed when the row is posted.
const TColuna kColunas[] = {
    {"SEQUENCIA", "Item", false, false},
    {"CODPROD", "Produto", false, false},
    {"DESCRPROD", "Descrição do Produto", false, false},
    {"QTDNEG", "Qtde.", false, false},
    {"VLRUNIT", "Vl.Unitário", true, false},
    {"VLRDESC", "Vlr Desc.", true, false},
    {"CUSREP2", "Compra", true, true},
    {"CUSREP", "Custo Reposição", true, true},
    {"VLRTOT", "Vlr.Total", false, false},
    {"PRECOTAB", "Preço Tabela", false, false},
    {"VLRLIQ", "Vlr.Líquido", false, false},
    {"CUSTOGERENCIAL", "Total Custo Rep.", false, false},
    {"CUSTOGERENCIAL2", "Total P. Compra.", false, true},
    {"CUSTOVARIAVEL", "Gasto Variável", false, false},
    {"CUSTOVARIAVEL2", "Gasto Variável 2", false, true},
    {"PARTCUSTOFIXO", "Gasto Fixo", false, false},
    {"MARGEMCONTRIB", "M.V.", false, false},
    {"MARGEMCONTRIB2", "M.V.V", false, true},
    {"LUCRO", "Lucro", false, false},
    {"LUCRO2", "Lucro 2", false, true},
    {"MCF", "M.Ctb/Fatur.(%)", true, false},
    {"MCF2", "M.Ctb/Fatur.2 (%)", true, true},
};

// The form writes every column itself; the read-only flag only keeps the
// user from typing into the grid.
void PoeValor(db::DataSet& ds, const QString& campo, const QVariant& v) {
  db::Field& f = ds.FieldByName(campo);
  // The flag is put back as it was found, so a column locked for the user stays locked after the
  // form has written to it. A null value clears the field instead of storing a zero.
  const bool leitura = f.ReadOnly;
  f.ReadOnly = false;
  if (v.isNull()) f.Clear();
  else f.SetValue(v);
  f.ReadOnly = leitura;
}
void Poe(db::DataSet& ds, const char* campo, Decimal v) { PoeValor(ds, QLatin1String(campo), v.Valor()); }

// Text that does not parse as a regional number comes back as zero, the same as a typed 0. Callers
// that need a real amount therefore test for a value above zero.
Decimal Digitado(const QLineEdit* e) {
  const auto v = Decimal::DeTextoRegional(e->text().trimmed());
  return v ? *v : Decimal();
}

// The formatter works to the width of the mask, so the result is trimmed before it goes into an
// edit box.
QString Formata(Decimal v, const char* mascara = kMascara) {
  return FormataNumeroLargura(QLatin1String(mascara), v.Valor()).trimmed();
}

// Per item of one analysis: the six result columns.
struct TAnalise {
  // LeAnalises fills this by position, so the field order must follow its initializer:
  // CUSTOVARIAVEL, CUSTOGERENCIAL, PARTCUSTOFIXO, VALORVENDA, LUCRO, MARGEMCONTRIB.
  Decimal cv, cg, gf, fat, lucro, mc;
};

}  // namespace frmVerMargemEdicao
}  // namespace

using frmVerMargemEdicao::Poe;

namespace {
namespace frmVerMargemEdicao {
// The grid's columns a user may type into in editing mode.
const char* const kEditaveis[] = {"VLRUNIT", "VLRDESC", "CUSREP", "CUSREP2", "MCF", "MCF2"};
}  // namespace frmVerMargemEdicao
}  // namespace
using frmVerMargemEdicao::kEditaveis;

// Kept behind a replaceable function so that Exibir can be driven without entering a modal loop.
std::function<int(TfrmVerMargemEdicao&)> TfrmVerMargemEdicao::ExecutaModal = [](TfrmVerMargemEdicao& f) {
  return f.exec();
};

// The order of the steps counts: the tabs must exist before CriaCompras fills the purchase tab,
// and dmMargem must be prepared before MontaAnalises asks it for expressions and CriaCompras asks
// it for the database kind.
TfrmVerMargemEdicao::TfrmVerMargemEdicao(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmVerMargemEdicao"));
  setWindowTitle(QStringLiteral("Análise de Rentabilidade"));
  HelpContext = 1469;
  // A fresh key for each form, so that two analyses of the same note keep separate cost rows in
  // TGFARE.
  Sessao = QUuid::createUuid().toString(QUuid::WithoutBraces);
  CriaControles();
  dmMargem = new TdmMargem(dm_, this);
  dmMargem->Preparar(true);
  queMargem = new db::Query(this, &dm_.dba);
  queMargem->setObjectName(QStringLiteral("queMargem"));
  MontaSqlMargem(*dmMargem, *queMargem, {}, QString());
  queMargemIteEdicao1 = new db::Query(this, &dm_.dba);
  queMargemIteEdicao1->setObjectName(QStringLiteral("queMargemIteEdicao1"));
  queMargemIteEdicao2 = new db::Query(this, &dm_.dba);
  queMargemIteEdicao2->setObjectName(QStringLiteral("queMargemIteEdicao2"));

  TipoCusto = static_cast<int>(dm_.ParamInteiro(QStringLiteral("KEP-TIPOCUSTO")));
  TipoCusto2 = static_cast<int>(dm_.ParamInteiro(QStringLiteral("KEP-TIPOCUSTO2")));
  EditMPSomPreco = static_cast<int>(dm_.ParamInteiro(QStringLiteral("EDITMPSOMPRECO")));
  NroDiasNota = static_cast<int>(dm_.ParamInteiro(QStringLiteral("NRODIASNOTA")));
  // Any answer other than "S" becomes "N". These strings go to ObtemCusto as parameters and, for
  // location and control, also decide which conditions AbreItens adds to its cost lookup.
  CustoPorEmp = dm_.ParamLogico(QStringLiteral("CUSTOPOREMP")) == QLatin1String("S") ? QStringLiteral("S") : QStringLiteral("N");
  CustoPorLoc = dm_.ParamLogico(QStringLiteral("CUSTOPORLOC")) == QLatin1String("S") ? QStringLiteral("S") : QStringLiteral("N");
  CustoPorCont =
      dm_.ParamLogico(QStringLiteral("CUSTOPORCONT")) == QLatin1String("S") ? QStringLiteral("S") : QStringLiteral("N");
  // Both statements are built once here and kept as templates. LeAnalises works on a copy at each
  // run, so its text replacements never reach the originals.
  MontaAnalises();
  CriaCompras();
}

TfrmVerMargemEdicao::~TfrmVerMargemEdicao() = default;

// ---- controls ------------------------------------------------------------------------------

void TfrmVerMargemEdicao::CriaControles() {
  // Builds the analysis tab and connects its events. Nothing is read from the note here; the
  // purchase tab stays empty until CriaCompras, and disabled until PreparaEdicao finds that the
  // note may be edited.
  auto* lay = new QVBoxLayout(pnlCentro);
  pagAnalise = new QTabWidget(pnlCentro);
  pagAnalise->setObjectName(QStringLiteral("pagAnalise"));
  lay->addWidget(pagAnalise);
  tbsAnalise = new QWidget;
  tbsAnalise->setObjectName(QStringLiteral("tbsAnalise"));
  tbsCompras = new QWidget;
  tbsCompras->setObjectName(QStringLiteral("tbsCompras"));
  pagAnalise->addTab(tbsAnalise, QStringLiteral("Análise"));
  pagAnalise->addTab(tbsCompras, QStringLiteral("Compras"));
  // The purchase history serves the editing mode (its costs go to the grid).
  pagAnalise->setTabEnabled(1, false);
  // The purchase list belongs to one item, so the current grid row is taken anew each time its tab
  // comes to the front.
  connect(pagAnalise, &QTabWidget::currentChanged, this, [this](int i) {
    if (pagAnalise->widget(i) == tbsCompras) Protegido([this] { tbsComprasShow(); });
  });

  auto* layA = new QVBoxLayout(tbsAnalise);
  panSuperior = new QFrame(tbsAnalise);
  panSuperior->setObjectName(QStringLiteral("panSuperior"));
  auto* topo = new QHBoxLayout(panSuperior);
  topo->setContentsMargins(0, 0, 0, 0);
  painel = new TPainelResultado(panSuperior);
  topo->addWidget(painel, 1);
  layA->addWidget(panSuperior);

  pnlEdicaoRentab = new QWidget(tbsAnalise);
  pnlEdicaoRentab->setObjectName(QStringLiteral("pnlEdicaoRentab"));
  auto* layE = new QHBoxLayout(pnlEdicaoRentab);
  auto edit = [this](const char* nome, bool somenteLeitura = false) {
    auto* e = new QLineEdit(pnlEdicaoRentab);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(somenteLeitura);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(110);
    return e;
  };
  auto botao = [this](const char* nome, const QString& texto) {
    auto* b = new QPushButton(texto, pnlEdicaoRentab);
    b->setObjectName(QLatin1String(nome));
    b->setAutoDefault(false);
    return b;
  };
  auto* colSug = new QFormLayout;
  ediSugCliente = edit("ediSugCliente");
  colSug->addRow(QStringLiteral("Sugestão do Cliente:"), ediSugCliente);
  btnGerarSugestao = botao("btnGerarSugestao", QStringLiteral("&Gerar Sug. Cliente"));
  btnGerarSugestao->setEnabled(false);
  colSug->addRow(btnGerarSugestao);
  btnRecarrega = botao("btnRecarrega", QStringLiteral("&Recarregar"));
  btnGravaPedido = botao("btnGravaPedido", QStringLiteral("Gravar no &Pedido"));
  colSug->addRow(btnRecarrega);
  colSug->addRow(btnGravaPedido);
  layE->addLayout(colSug);
  auto* colTot = new QFormLayout;
  ediTotalVenda = edit("ediTotalVenda", true);
  ediTotalCompra = edit("ediTotalCompra", true);
  ediTotalCusto = edit("ediTotalCusto", true);
  colTot->addRow(QStringLiteral("Total Venda:"), ediTotalVenda);
  colTot->addRow(QStringLiteral("Total Compra:"), ediTotalCompra);
  colTot->addRow(QStringLiteral("Total Custo:"), ediTotalCusto);
  layE->addLayout(colTot);
  auto* simulacao = new QGroupBox(QStringLiteral(" Simulação "), pnlEdicaoRentab);
  auto* laySim = new QFormLayout(simulacao);
  ediMargem1 = edit("ediMargem1");
  ediMargem2 = edit("ediMargem2");
  btnGerarBasMargem1 = botao("btnGerarBasMargem1", QStringLiteral("&1 - Gerar"));
  btnGerarBasMargem2 = botao("btnGerarBasMargem2", QStringLiteral("&2 - Gerar"));
  auto* l1 = new QHBoxLayout;
  l1->addWidget(ediMargem1);
  l1->addWidget(btnGerarBasMargem1);
  auto* l2 = new QHBoxLayout;
  l2->addWidget(ediMargem2);
  l2->addWidget(btnGerarBasMargem2);
  laySim->addRow(QStringLiteral("% M.V:"), l1);
  laySim->addRow(QStringLiteral("% M.V.V:"), l2);
  auto* tipo = new QGroupBox(QStringLiteral(" Tipo "), simulacao);
  auto* layTipo = new QHBoxLayout(tipo);
  rbtFixo = new QRadioButton(QStringLiteral("Fixo"), tipo);
  rbtFixo->setObjectName(QStringLiteral("rbtFixo"));
  rbtVariavel = new QRadioButton(QStringLiteral("Variável"), tipo);
  rbtVariavel->setObjectName(QStringLiteral("rbtVariavel"));
  rbtFixo->setChecked(true);
  layTipo->addWidget(rbtFixo);
  layTipo->addWidget(rbtVariavel);
  laySim->addRow(tipo);
  layE->addWidget(simulacao);
  auto* colDesc = new QFormLayout;
  ediDesconto = edit("ediDesconto");
  btnDistribuirDesc = botao("btnDistribuirDesc", QStringLiteral("&Distribuir"));
  colDesc->addRow(QStringLiteral("% Desconto:"), ediDesconto);
  colDesc->addRow(btnDistribuirDesc);
  layE->addLayout(colDesc);
  layA->addWidget(pnlEdicaoRentab);

  griMargem = new TTovGrade(tbsAnalise);
  griMargem->setObjectName(QStringLiteral("griMargem"));
  layA->addWidget(griMargem, 1);

  queMargemIte = new db::MemoryTable(this);
  queMargemIte->setObjectName(QStringLiteral("queMargemIte"));
  // The description is text of up to 40 characters, the sequence and product code are integers,
  // and the remaining columns are floating-point numbers. AbreItens relies on that last type to
  // decide which columns get the money mask.
  for (const auto& c : frmVerMargemEdicao::kColunas) {
    const QString nome = QLatin1String(c.nome);
    const bool texto = nome == QLatin1String("DESCRPROD");
    const bool inteiro = nome == QLatin1String("SEQUENCIA") || nome == QLatin1String("CODPROD");
    queMargemIte->FieldDefs.push_back(
        {nome, texto ? db::FieldType::String : inteiro ? db::FieldType::Integer : db::FieldType::Float, texto ? 40 : 0,
         false});
  }
  griMargem->SetDataSet(queMargemIte);
  // A cell the user types into: the row's editable values as they were
  // before, so that the post tells which one changed.
  queMargemIte->BeforeEdit = [this](db::DataSet& ds) {
    antesEdicao_.clear();
    for (const char* c : kEditaveis) antesEdicao_.insert(QLatin1String(c), ds.FieldByName(QLatin1String(c)).Value());
  };
  queMargemIte->AfterPost = [this](db::DataSet&) {
    // Posts made by the form itself run with one of these flags set and must be ignored, or each
    // would start another edit. An empty snapshot means there are no earlier values to compare
    // with.
    if (carregando_ || recalculando_ || acao_ || antesEdicao_.isEmpty()) return;
    Protegido([this] { LinhaEditada(); });
  };
  griMargem->Modelo()->CellStyle = [this](const db::Field& f, int row, int role) -> QVariant {
    if (role == Qt::ForegroundRole) {
      // The sequence is read by the row being painted and not through the current record, since
      // the grid also paints rows other than the current one. Reading it this way does not move
      // the cursor either.
      const QVariant seq = queMargemIte->ValueAt(row, queMargemIte->FieldByName(QStringLiteral("SEQUENCIA")).Index());
      if (Alteradas.contains(f.FieldName() + QString::number(seq.toInt()))) return QColor(Qt::red);
    }
    // A cell the user cannot change in the button face colour (the
    // highlight of a selected cell is drawn over it).
    if (role == Qt::BackgroundRole && f.ReadOnly) return griMargem->palette().color(QPalette::Button);
    return {};
  };

  PreparaBotoesAnalise(*this, *griMargem, btnApresentar, popMargem, Imprimir1);
  // The panel follows the row from two sides: the dataset's own scroll event and the grid's change
  // of current row. Both end in the same handler, which drops calls made while the form is
  // working.
  queMargemIte->AfterScroll = [this](db::DataSet&) { queMargemIteAfterScroll(); };
  connect(griMargem->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { Protegido([this] { queMargemIteAfterScroll(); }); });
  griMargem->installEventFilter(this);

  auto liga = [this](QPushButton* b, void (TfrmVerMargemEdicao::*fn)()) {
    // Connects a button to a member function through Protegido, so that the handlers are written
    // as plain methods that may throw.
    connect(b, &QPushButton::clicked, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  liga(btnApresentar, &TfrmVerMargemEdicao::btnApresentarClick);
  liga(btnRecarrega, &TfrmVerMargemEdicao::btnRecarregaClick);
  liga(btnGerarSugestao, &TfrmVerMargemEdicao::btnGerarSugestaoClick);
  liga(btnGerarBasMargem1, &TfrmVerMargemEdicao::btnGerarBasMargem1Click);
  liga(btnGerarBasMargem2, &TfrmVerMargemEdicao::btnGerarBasMargem2Click);
  liga(btnDistribuirDesc, &TfrmVerMargemEdicao::btnDistribuirDescClick);
  liga(btnGravaPedido, &TfrmVerMargemEdicao::btnGravaPedidoClick);
  connect(Imprimir1, &QAction::triggered, this, [this] { Protegido([this] { Imprimir1Click(); }); });
  // The suggestion button follows the text: blanks alone leave it disabled. A reload clears the
  // box and so disables the button too.
  connect(ediSugCliente, &QLineEdit::textChanged, this,
          [this](const QString& t) { btnGerarSugestao->setEnabled(!t.trimmed().isEmpty()); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { reject(); });
  resize(1100, 680);
}

// ---- statements ------------------------------------------------------------------------------

void TfrmVerMargemEdicao::MontaAnalises() {
  // Builds the per-item statement of one analysis. The comment lines are placeholders: 1 to 6
  // receive the margin expressions by index below, while the two TGFARE marks stay in the text for
  // LeAnalises to replace by exact match. Rewording a mark, or adding a line before index 7,
  // breaks those steps.
  auto monta = [this](bool segunda) {
    QStringList sql{QStringLiteral("SELECT ITE.SEQUENCIA"),
                    QStringLiteral("/*ALTERADO NO CODIGO 1 */"),
                    QStringLiteral("/*ALTERADO NO CODIGO 2 */"),
                    QStringLiteral("/*ALTERADO NO CODIGO 3 */"),
                    QStringLiteral("/*ALTERADO NO CODIGO 4 */"),
                    QStringLiteral("/*ALTERADO NO CODIGO 5 */"),
                    QStringLiteral("/*ALTERADO NO CODIGO 6 */"),
                    QStringLiteral("FROM TGFCAB, TGFITE ITE, ") + IndicesDaNota(dm_.dba) +
                        QStringLiteral(", TGFEMP EMP, TGFTOP, TGFPRO PRO"),
                    QStringLiteral(", TGFTPV"),
                    QStringLiteral(", TGFVEN"),
                    QStringLiteral("/* TGFARE 1 */"),
                    QStringLiteral("WHERE TGFCAB.NUNOTA = :NUNOTA AND ITE.NUNOTA = TGFCAB.NUNOTA AND ITE.SEQUENCIA > 0"),
                    QStringLiteral("AND VCA.NUNOTA = TGFCAB.NUNOTA AND PRO.CODPROD = ITE.CODPROD"),
                    segunda ? QStringLiteral("AND EMP.CODEMP = :CODEMP2") : QStringLiteral("AND EMP.CODEMP = :CODEMP1"),
                    QStringLiteral("AND TGFCAB.CODTIPOPER = TGFTOP.CODTIPOPER"),
                    QStringLiteral("AND TGFCAB.DHTIPOPER = TGFTOP.DHALTER"),
                    QStringLiteral("AND TGFCAB.CODTIPVENDA = TGFTPV.CODTIPVENDA"),
                    QStringLiteral("AND TGFCAB.DHTIPVENDA = TGFTPV.DHALTER"),
                    QStringLiteral("AND TGFCAB.CODVEND = TGFVEN.CODVEND"),
                    QStringLiteral("/* TGFARE 2 */"),
                    QStringLiteral("GROUP BY ITE.SEQUENCIA"),
                    QStringLiteral("ORDER BY ITE.SEQUENCIA")};
    db::Query q(nullptr, &dm_.dba);
    q.SQL = sql;
    // The seller and sales-type joins stay only where an expression needs
    // them, as in every statement of the margin module.
    dmMargem->AjustarQuery(q);
    sql = q.SQL;
    // Only this line gets a comma here, to follow ITE.SEQUENCIA. The fixed-cost share and the sale
    // value are common to both analyses; the other four expressions have a second version.
    sql[1] = QStringLiteral(",") + (segunda ? dmMargem->SqlCustoVariavel2() : dmMargem->SqlCustoVariavel());
    sql[2] = segunda ? dmMargem->SqlCustoGerencial2() : dmMargem->SqlCustoGerencial();
    sql[3] = dmMargem->SqlParteCustoFixo();
    sql[4] = dmMargem->SqlValorVenda();
    sql[5] = segunda ? dmMargem->SqlLucro2() : dmMargem->SqlLucro();
    sql[6] = segunda ? dmMargem->SqlMargemContrib2() : dmMargem->SqlMargemContrib();
    return sql;
  };
  sqlAnalise1_ = monta(false);
  sqlAnalise2_ = monta(true);
}

// Gives the SQL text that stands in for a cost column: the cost saved in TGFARE, or the ObtemCusto
// function as of the note's date. The second analysis passes a literal 'N' where the first passes
// :POREMP, and has its own company and cost type parameters.
QString TfrmVerMargemEdicao::CustoDaAnalise(int analise, bool doTGFARE) const {
  if (doTGFARE) return analise == 1 ? QStringLiteral("ARE.VLRCUSTO") : QStringLiteral("ARE.VLRCUSTO2");
  return analise == 1 ? QStringLiteral("ObtemCusto(ITE.CODPROD ,:POREMP, :CODEMP1, :PORLOCAL, ITE.CODLOCALORIG, "
                                       ":PORCONTROLE, ITE.CONTROLE, TGFCAB.DTNEG, :TIPO1 ) ")
                      : QStringLiteral("ObtemCusto(ITE.CODPROD ,'N', :CODEMP2, :PORLOCAL, ITE.CODLOCALORIG, "
                                       ":PORCONTROLE, ITE.CONTROLE, TGFCAB.DTNEG, :TIPO2 ) ");
}

void TfrmVerMargemEdicao::SetaParametrosCusto(db::Query& q, int analise) {
  // A parameter exists only when the expression using it ended up in the statement. With costs
  // read from TGFARE, for example, the ObtemCusto parameters may be absent, so a name that is not
  // found is passed over.
  auto poe = [&q](const char* nome, const QVariant& v, db::FieldType tipo) {
    if (db::Param* p = q.Params().FindParam(QLatin1String(nome))) {
      p->Value = v;
      p->DataType = tipo;
    }
  };
  // POREMP is set for the first analysis only, because the second one has the literal 'N' in its
  // place.
  if (analise == 1) {
    poe("POREMP", CustoPorEmp, db::FieldType::String);
    poe("TIPO1", TipoCusto, db::FieldType::Integer);
  } else {
    poe("TIPO2", TipoCusto2, db::FieldType::Integer);
  }
  poe("PORLOCAL", CustoPorLoc, db::FieldType::String);
  poe("PORCONTROLE", CustoPorCont, db::FieldType::String);
}

// ---- loading ---------------------------------------------------------------------------------

void TfrmVerMargemEdicao::Exibir(qint64 nuNota) {
  // FormShow runs before the modal loop, so a note that cannot be loaded raises its error without
  // the form being shown.
  nuNota_ = nuNota;
  FormShow();
  try {
    ExecutaModal(*this);
  } catch (...) {
    // The working cost rows are removed on both ways out of the modal run, by exception here and
    // by normal return below.
    Encerra();
    throw;
  }
  Encerra();
}

void TfrmVerMargemEdicao::FormShow() {
  // Loads the form for the note in nuNota_. Editing mode is settled first, since it decides which
  // columns are shown and whether the second analysis is run. AbreItensCopia must come before
  // AbreItens, which needs the company in CabCopia and finds each item in ItensCopia.
  GravadoPedido = false;
  const QList<QVariantMap> top = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT T.EDITANALISERENTAB FROM TGFCAB C, TGFTOP T WHERE C.NUNOTA = :NUNOTA AND "
                     "T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE "
                     "T2.CODTIPOPER = C.CODTIPOPER)"),
      conv::Nota(nuNota_), true);
  // Editing is allowed by the latest version of the operation type, the one with the highest
  // DHALTER, and not by the version recorded in the note. No row, or any value other than "S",
  // leaves the form for viewing.
  Edicao = !top.isEmpty() && conv::Texto(top.first(), "EDITANALISERENTAB") == QLatin1String("S");
  CustoDec = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CUSTODEC")));
  // Zero is taken as not set and becomes 2. AbreItens shows one decimal more than this number, so
  // the default gives unit costs three decimals.
  if (CustoDec == 0) CustoDec = 2;
  pnlEdicaoRentab->setVisible(false);
  if (Edicao) PreparaEdicao();
  AbreItensCopia();
  queMargem->Close();
  // The note number is set here once per showing; btnApresentarClick closes and reopens the query
  // without setting it again.
  queMargem->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  dmMargem->SetaDescMax(*queMargem);
  AbreItens();
  btnApresentarClick();
  pagAnalise->setCurrentWidget(tbsAnalise);
  const bool descCab = CabCopia.vlrDescTot > num::Decimal();
  // Runs after AbreItens because that sets the locks from the column list. A note that has a
  // header discount above zero gets both margin percentages locked here, even in editing mode.
  for (const char* c : {"MCF", "MCF2"})
    if (db::Field* f = queMargemIte->FindField(QLatin1String(c))) f->ReadOnly = descCab || !Edicao;
}

void TfrmVerMargemEdicao::PreparaEdicao() {
  // Called only in editing mode, before any item is read, so a missing or unaccepted purchase cost
  // parameter stops the load. The name accepted here is later placed directly into SQL text by
  // AbreItens and mnuCopiarCustosClick, where it cannot be a bound parameter.
  OcultaGastoFixo();
  CompraAnaRent = dm_.ParamTexto(QStringLiteral("COMPRAANARENT")).trimmed().toUpper();
  if (CompraAnaRent.isEmpty()) throw Exception(QStringLiteral("Parâmetro COMPRAANARENT deve ser preenchido."));
  // The parameter names a column of TGFCUS: only the cost columns pass.
  if (!rentab::ColunaCustoValida(CompraAnaRent))
    throw Exception(QStringLiteral("Parâmetro COMPRAANARENT tem valores inválidos."));
  pnlEdicaoRentab->setVisible(true);
  pagAnalise->setTabEnabled(1, true);
  if (EditMPSomPreco == 1) OcultaGastoFixo();
}

void TfrmVerMargemEdicao::OcultaGastoFixo() {
  // In spite of its name, true here means LUCRO2 is hidden. It is visible only in editing mode
  // with EditMPSomPreco other than 1.
  const bool soLucro2 = !(Edicao && EditMPSomPreco != 1);
  painel->OcultaGastoFixo(true);
  // Revenue, cost, variable expense and margin fit a lower panel.
  panSuperior->setFixedHeight(110);
  // Fields are looked up without demanding them, because PreparaEdicao calls this before AbreItens
  // opens the table for the first time.
  for (const char* c : {"LUCRO", "PARTCUSTOFIXO"})
    if (db::Field* f = queMargemIte->FindField(QLatin1String(c))) f->Visible = false;
  if (db::Field* f = queMargemIte->FindField(QStringLiteral("LUCRO2"))) f->Visible = !soLucro2;
}

// Takes the in-memory copy that the whole simulation works on: the header discounts and each
// item's quantity, price and discount. Changes go to this copy and the grid, and ValoresItens
// passes them on from here. A note that does not exist raises an exception.
void TfrmVerMargemEdicao::AbreItensCopia() {
  const QList<QVariantMap> cab = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT VLRDESCTOT, VLRDESCTOTITEM, TIPMOV, CODEMP, DTNEG FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
      conv::Nota(nuNota_), true);
  if (cab.isEmpty()) throw Exception(QStringLiteral("Número da Nota inválido"));
  CabCopia.vlrDescTot = num::Decimal::De(conv::Numero(cab.first(), "VLRDESCTOT"));
  CabCopia.vlrDescTotItem = num::Decimal::De(conv::Numero(cab.first(), "VLRDESCTOTITEM"));
  CabCopia.tipMov = conv::Texto(cab.first(), "TIPMOV");
  CabCopia.codEmp = static_cast<int>(conv::Inteiro(cab.first(), "CODEMP"));
  ItensCopia.clear();
  for (const QVariantMap& i : conv::Linhas(dm_.dba,
                                           QStringLiteral("SELECT SEQUENCIA, QTDNEG, VLRUNIT, VLRDESC, VLRTOT FROM TGFITE "
                                                          "WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 ORDER BY SEQUENCIA"),
                                           conv::Nota(nuNota_))) {
    TItemCopia c;
    c.qtdNeg = num::Decimal::De(conv::Numero(i, "QTDNEG"));
    c.vlrUnit = num::Decimal::De(conv::Numero(i, "VLRUNIT"));
    c.vlrDesc = num::Decimal::De(conv::Numero(i, "VLRDESC"));
    c.vlrTot = num::Decimal::De(conv::Numero(i, "VLRTOT"));
    ItensCopia.insert(static_cast<int>(conv::Inteiro(i, "SEQUENCIA")), c);
  }
  // The signature is taken together with the copy, so it describes the note as this analysis read
  // it. btnGravaPedidoClick hands it over with the values to be written.
  assinatura_ = Assinatura();
}

QString TfrmVerMargemEdicao::Assinatura() const { return margemEdicao::Assinatura(dm_.dba, nuNota_); }

void TfrmVerMargemEdicao::AbreItens() {
  // Set while rows are appended and posted, so that AfterPost and the scroll handler stay quiet.
  // It is cleared on the error path too, or the form would stop answering edits.
  carregando_ = true;
  queMargemIte->DisableControls();
  try {
    if (queMargemIte->Active()) queMargemIte->Close();
    queMargemIte->Open();
    // Every item with its two unit costs as of the note's date: row 1 of
    // the costs, CUSREP of the base company; row 2, the purchase column of
    // any company (the first row's value when there is none).
    const rentab::TEmpresas emp = rentab::EmpresasPar(CabCopia.codEmp);
    // Builds a subquery for the latest cost row not after the note's date. With rows of 1, 10 and
    // 20 March and a note of 15 March, it takes the one of 10 March. Location and control narrow
    // the search only when their parameters are "S".
    auto custo = [&](const QString& coluna, bool daEmpresa) {
      QString sql = QStringLiteral("(SELECT CUS.%1 FROM TGFCUS CUS WHERE CUS.CODPROD = ITE.CODPROD").arg(coluna);
      if (daEmpresa) sql += QStringLiteral(" AND CUS.CODEMP = :CODEMP1");
      if (CustoPorCont == QLatin1String("S")) sql += QStringLiteral(" AND CUS.CONTROLE = ITE.CONTROLE");
      if (CustoPorLoc == QLatin1String("S")) sql += QStringLiteral(" AND CUS.CODLOCAL = ITE.CODLOCALORIG");
      return sql + QStringLiteral(" AND DATE(CUS.DTATUAL) <= DATE(CAB.DTNEG) ORDER BY CUS.DTATUAL DESC LIMIT 1)");
    };
    // The purchase column is one of the cost columns (checked when editing
    // mode was prepared); without editing mode it is not read.
    const QString compra = Edicao ? custo(CompraAnaRent, false) : QStringLiteral("NULL");
    const auto linhas = conv::Linhas(
        dm_.dba,
        QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG, ITE.VLRUNIT, ITE.VLRDESC, "
                       "ITE.VLRCUS AS PRECOTAB, %1 AS CUSTO1, %2 AS CUSTO2 FROM TGFCAB CAB, TGFITE ITE, TGFPRO PRO "
                       "WHERE CAB.NUNOTA = :NUNOTA AND ITE.NUNOTA = CAB.NUNOTA AND ITE.SEQUENCIA > 0 AND "
                       "PRO.CODPROD = ITE.CODPROD ORDER BY ITE.SEQUENCIA")
            .arg(custo(QStringLiteral("CUSREP"), true), compra),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNota_)}, {QStringLiteral("CODEMP1"), conv::Int(emp.base)}});
    // Costs kept with a result written into the order are the starting
    // point of a new analysis; else the cost rows as of the note's date.
    QHash<int, QPair<double, double>> guardados;
    for (const QVariantMap& g : conv::Linhas(dm_.dba,
                                             QStringLiteral("SELECT SEQUENCIA, VLRCUSTO, VLRCUSTO2 FROM TGFARE WHERE "
                                                            "NUNOTA = :NUNOTA AND SESSAO = :SESSAO"),
                                             {{QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
                                              {QStringLiteral("SESSAO"), conv::Txt(kSessaoGravada)}}))
      guardados.insert(static_cast<int>(conv::Inteiro(g, "SEQUENCIA")),
                       {conv::Numero(g, "VLRCUSTO"), conv::Numero(g, "VLRCUSTO2")});
    // A reload goes back to the cost rows of the note's date even when saved costs exist. The
    // choice is kept in usouGuardados_, because the margins at the end must come from the same
    // source as the unit costs.
    const bool usaGuardados = !guardados.isEmpty() && !recarregando_;
    usouGuardados_ = usaGuardados;
    for (const QVariantMap& l : linhas) {
      const int seq = static_cast<int>(conv::Inteiro(l, "SEQUENCIA"));
      queMargemIte->Append();
      using frmVerMargemEdicao::PoeValor;
      PoeValor(*queMargemIte, QStringLiteral("SEQUENCIA"), seq);
      PoeValor(*queMargemIte, QStringLiteral("CODPROD"), conv::Inteiro(l, "CODPROD"));
      PoeValor(*queMargemIte, QStringLiteral("DESCRPROD"), conv::Texto(l, "DESCRPROD"));
      // These names serve both as columns of the statement and as fields of the grid, so an alias
      // such as PRECOTAB must be the same in both.
      for (const char* c : {"QTDNEG", "VLRUNIT", "VLRDESC", "PRECOTAB"})
        PoeValor(*queMargemIte, QLatin1String(c), conv::Numero(l, c));
      double cus = 0, cus2 = 0;
      if (usaGuardados) {
        cus = guardados.value(seq).first;
        cus2 = guardados.value(seq).second;
      } else {
        const QVariant c2 = l.value(QStringLiteral("CUSTO2"));
        cus = conv::Numero(l, "CUSTO1");
        cus2 = c2.isNull() ? cus : c2.toDouble();
      }
      PoeValor(*queMargemIte, QStringLiteral("CUSREP"), cus);
      PoeValor(*queMargemIte, QStringLiteral("CUSREP2"), cus2);
      queMargemIte->Post();
    }
    // Every row's costs are stored under this session now, so that later recalculations can join
    // TGFARE for all items and not only for edited ones. It leaves the cursor past the last row,
    // hence the First that follows.
    GravaTodosItens();
    queMargemIte->First();
  } catch (...) {
    carregando_ = false;
    queMargemIte->EnableControls();
    throw;
  }
  // Must be cleared before the margins are read below: Recalcula returns at once while it is set,
  // and the result columns would stay empty.
  carregando_ = false;
  queMargemIte->EnableControls();
  for (const auto& c : frmVerMargemEdicao::kColunas) {
    db::Field& f = queMargemIte->FieldByName(QLatin1String(c.nome));
    f.DisplayLabel = QString::fromUtf8(c.legenda);
    // Typing needs both editing mode and an editable column. FormShow tightens this afterwards for
    // the two margin percentages.
    f.ReadOnly = !(Edicao && c.editavel);
    if (c.soEdicao) f.Visible = Edicao;
    if (f.DataType() == db::FieldType::Float) f.DisplayFormat = QLatin1String(frmVerMargemEdicao::kMascara);
  }
  // With CustoDec at 2 this gives "###,###,###0.000", three decimals.
  const QString mascaraCusto = QStringLiteral("###,###,###0.") + QString(CustoDec + 1, QLatin1Char('0'));
  for (const char* c : {"CUSREP", "CUSREP2"}) queMargemIte->FieldByName(QLatin1String(c)).DisplayFormat = mascaraCusto;
  for (const char* c : {"MCF", "MCF2"}) queMargemIte->FieldByName(QLatin1String(c)).DisplayFormat = QStringLiteral("#0.0%");
  if (Edicao) {
    // Must follow the loop above, which has just made every editing-mode column visible, LUCRO2
    // among them. This call hides it again when EditMPSomPreco is 1.
    OcultaGastoFixo();
    if (EditMPSomPreco != 1) queMargemIte->FieldByName(QStringLiteral("LUCRO2")).Visible = true;
  }
  // The margins of costs kept from a written result are those of TGFARE;
  // else the cost function's, as of the note's date.
  if (usouGuardados_) Recalcula(false);
  else LeAnalises(false);
}

// ---- items, costs and analyses ----------------------------------------------------------------

bool TfrmVerMargemEdicao::LocalizaSequencia(int sequencia) {
  // Moves the grid's cursor to the item as a side effect, which callers rely on: they edit or read
  // the current row right after it returns true.
  return queMargemIte->Locate(QStringLiteral("SEQUENCIA"), {sequencia});
}

void TfrmVerMargemEdicao::GravaItem() { margemEdicao::GravaCusto(dm_.dba, nuNota_, Sessao, CustoDoItem()); }

// Besides returning the current row's costs, this copies its price and discount into ItensCopia
// and recomputes the total there. That is how a value written to the grid reaches the list later
// given to the database. A row with no counterpart in the copy raises an exception.
margemEdicao::TCustoItem TfrmVerMargemEdicao::CustoDoItem() {
  const int seq = static_cast<int>(queMargemIte->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  auto it = ItensCopia.find(seq);
  if (it == ItensCopia.end()) throw Exception(QStringLiteral("Item não encontrado."));
  it->vlrUnit = conv::Quantia(*queMargemIte, "VLRUNIT");
  // The total is before discount: 10 units at 4.50 give 45.00, whatever VLRDESC holds.
  it->vlrTot = it->qtdNeg * it->vlrUnit;
  it->vlrDesc = conv::Quantia(*queMargemIte, "VLRDESC");
  return {seq, conv::Quantia(*queMargemIte, "CUSREP"), conv::Quantia(*queMargemIte, "CUSREP2")};
}

void TfrmVerMargemEdicao::GravaTodosItens() {
  // This analysis' rows written again, all in one transaction.
  QList<margemEdicao::TCustoItem> custos;
  // Collects all rows first and hands them over in one call. The walk moves the cursor and does
  // not restore it, so the caller repositions.
  for (queMargemIte->First(); !queMargemIte->Eof(); queMargemIte->Next()) custos.append(CustoDoItem());
  margemEdicao::RegravaCustos(dm_.dba, nuNota_, Sessao, custos);
}

void TfrmVerMargemEdicao::LeAnalises(bool doTGFARE) {
  using frmVerMargemEdicao::TAnalise;
  // Runs the analysis statements and spreads their results over the grid rows, then refreshes the
  // totals. With doTGFARE the costs come from this session's rows, so those must have been stored
  // beforehand. The second analysis runs only in editing mode.
  const rentab::TEmpresas emp = rentab::EmpresasPar(CabCopia.codEmp);
  auto roda = [&](int analise) {
    QHash<int, TAnalise> r;
    QStringList sql = analise == 1 ? sqlAnalise1_ : sqlAnalise2_;
    // The cost column that the expressions mention depends on the cost type of each analysis. With
    // no name for the type, the expressions keep their text as it is.
    const QString coluna = rentab::NomeColunaCusto(analise == 1 ? TipoCusto : TipoCusto2);
    for (QString& l : sql) {
      // A plain text replacement: each mention of the cost column becomes the saved cost or the
      // function call. It runs before the statement is given to the query, so that parameters
      // brought in by the replacement are known when they are set below.
      if (!coluna.isEmpty()) l.replace(QStringLiteral("CUS.") + coluna, CustoDaAnalise(analise, doTGFARE));
      if (doTGFARE) {
        // The marks sit in the table list and in the conditions. Both must be replaced together:
        // the table without its join would pair every item with every saved row.
        l.replace(QStringLiteral("/* TGFARE 1 */"), QStringLiteral(",TGFARE ARE"));
        l.replace(QStringLiteral("/* TGFARE 2 */"),
                  QStringLiteral("AND ARE.NUNOTA = ITE.NUNOTA AND ARE.SEQUENCIA = ITE.SEQUENCIA AND ARE.SESSAO = :SESSAO"));
      }
    }
    db::Query& q = analise == 1 ? *queMargemIteEdicao1 : *queMargemIteEdicao2;
    q.Close();
    q.SQL = sql;
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
    // Each statement has just one of the two company parameters in its own text, and the replaced
    // cost may mention the same one. The lookup lets one block serve both analyses.
    if (db::Param* p = q.Params().FindParam(QStringLiteral("CODEMP1"))) p->SetAsInteger(emp.base);
    if (db::Param* p = q.Params().FindParam(QStringLiteral("CODEMP2"))) p->SetAsInteger(emp.par);
    if (db::Param* p = q.Params().FindParam(QStringLiteral("SESSAO"))) p->SetAsString(Sessao);
    SetaParametrosCusto(q, analise);
    dmMargem->SetaDescMax(q);
    q.Open();
    for (; !q.Eof(); q.Next()) {
      TAnalise a{conv::Quantia(q, "CUSTOVARIAVEL"), conv::Quantia(q, "CUSTOGERENCIAL"), conv::Quantia(q, "PARTCUSTOFIXO"),
                 conv::Quantia(q, "VALORVENDA"),    conv::Quantia(q, "LUCRO"),          conv::Quantia(q, "MARGEMCONTRIB")};
      // Keyed by item sequence, so the grid rows are matched by number and do not depend on the
      // order in which the statement returns them.
      r.insert(static_cast<int>(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()), a);
    }
    q.Close();
    return r;
  };
  const QHash<int, TAnalise> a1 = roda(1);
  const QHash<int, TAnalise> a2 = Edicao ? roda(2) : QHash<int, TAnalise>();
  // Net value per item from the note itself: 10 units at 5.00, less a discount of 2.00, plus taxes
  // of 3.00, give 51.00, then multiplied by the note's item index. Within a recalculation this
  // reads the simulated prices, as it uses the same connection.
  QHash<int, num::Decimal> liquido;
  for (const QVariantMap& l : conv::Linhas(
           dm_.dba,
           QStringLiteral("SELECT ITE.SEQUENCIA, ((ITE.QTDNEG * ITE.VLRUNIT) - ITE.VLRDESC + ITE.VLRIPI + ITE.VLRSUBST) "
                          "* VCA.INDITENS AS VLRLIQ FROM TGFITE ITE, ") +
               IndicesDaNota(dm_.dba) + QStringLiteral(" WHERE ITE.NUNOTA = :NUNOTA AND VCA.NUNOTA = ITE.NUNOTA AND ITE.SEQUENCIA > 0"),
           conv::Nota(nuNota_)))
    liquido.insert(static_cast<int>(conv::Inteiro(l, "SEQUENCIA")), num::Decimal::De(conv::Numero(l, "VLRLIQ")));

  // The earlier value is kept instead of assuming false, so that a caller already loading stays in
  // that state afterwards.
  const bool antes = carregando_;
  carregando_ = true;
  queMargemIte->DisableControls();
  const int rec = queMargemIte->RecNo();
  try {
    for (queMargemIte->First(); !queMargemIte->Eof(); queMargemIte->Next()) {
      db::DataSet& g = *queMargemIte;
      const int seq = static_cast<int>(g.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
      // Every grid item must have a result in the first analysis. A company or join that drops an
      // item stops here instead of showing it with zero margins.
      if (!a1.contains(seq))
        throw Exception(QStringLiteral("Não foi encontrada a sequência %1 para a empresa %2").arg(seq).arg(emp.base));
      const TAnalise x = a1.value(seq);
      const num::Decimal qtd = conv::Quantia(g, "QTDNEG"), liq = liquido.value(seq);
      g.Edit();
      Poe(g, "VLRLIQ", liq);
      Poe(g, "VLRTOT", conv::Quantia(g, "VLRUNIT") * qtd);
      // The cost total comes from the grid's unit cost, not from the statement's figure: a cost of
      // 8.20 times 5 units gives 41.00.
      Poe(g, "CUSTOGERENCIAL", conv::Quantia(g, "CUSREP") * qtd);
      Poe(g, "CUSTOVARIAVEL", x.cv);
      Poe(g, "PARTCUSTOFIXO", x.gf);
      Poe(g, "MARGEMCONTRIB", x.mc);
      Poe(g, "LUCRO", x.lucro);
      // Margin as a percentage of net value: 30.00 on 120.00 gives 25. With a net value of zero
      // there is no percentage, so the cell is left empty and no division takes place.
      auto mcf = [&](const char* campo, num::Decimal mc) {
        if (liq.Zero()) frmVerMargemEdicao::PoeValor(g, QLatin1String(campo), QVariant());
        else Poe(g, campo, mc / liq * num::Decimal::Inteiro(100));
      };
      mcf("MCF", x.mc);
      if (Edicao) {
        const TAnalise y = a2.value(seq);
        Poe(g, "CUSTOGERENCIAL2", conv::Quantia(g, "CUSREP2") * qtd);
        Poe(g, "CUSTOVARIAVEL2", y.cv);
        Poe(g, "MARGEMCONTRIB2", y.mc);
        Poe(g, "LUCRO2", y.lucro);
        mcf("MCF2", y.mc);
      }
      g.Post();
    }
  } catch (...) {
    if (rec > 0) queMargemIte->SetRecNo(rec);
    queMargemIte->EnableControls();
    carregando_ = antes;
    throw;
  }
  // The walk above moved the cursor, so the user's row is restored. A record number that is not
  // positive means there was no current row, and the first one is taken.
  if (rec > 0) queMargemIte->SetRecNo(rec);
  else queMargemIte->First();
  queMargemIte->EnableControls();
  carregando_ = antes;
  // Comes last because the totals are summed from the grid columns just written.
  CalculaTotais();
}

void TfrmVerMargemEdicao::CalculaTotais() {
  using num::Decimal;
  // Sums the grid again from zero, so the totals hold no remainder of an earlier run. The
  // generators use these sums as their starting point, which is why they reload before reading
  // them.
  TotalVenda = TotalCompra = TotalCusto = SomaVlrTot = SomaMC = SomaMC2 = SomaGV = SomaGV2 = SomaCG = SomaCG2 = Decimal();
  // Walking the rows draws none of them.
  const bool antes = std::exchange(carregando_, true);
  // The guard restores the flag on every way out. It runs after MostraTotais, so scroll events
  // raised meanwhile draw nothing.
  auto fim = qScopeGuard([this, antes] { carregando_ = antes; });
  const int rec = queMargemIte->RecNo();
  queMargemIte->DisableControls();
  for (queMargemIte->First(); !queMargemIte->Eof(); queMargemIte->Next()) {
    const db::DataSet& g = *queMargemIte;
    const Decimal qtd = conv::Quantia(g, "QTDNEG");
    TotalVenda += conv::Quantia(g, "VLRLIQ");
    TotalCompra += qtd * conv::Quantia(g, "CUSREP2");
    TotalCusto += qtd * conv::Quantia(g, "CUSREP");
    SomaVlrTot += conv::Quantia(g, "VLRTOT");
    SomaMC += conv::Quantia(g, "MARGEMCONTRIB");
    SomaMC2 += conv::Quantia(g, "MARGEMCONTRIB2");
    SomaGV += conv::Quantia(g, "CUSTOVARIAVEL");
    SomaGV2 += conv::Quantia(g, "CUSTOVARIAVEL2");
    SomaCG += conv::Quantia(g, "CUSTOGERENCIAL");
    SomaCG2 += conv::Quantia(g, "CUSTOGERENCIAL2");
  }
  if (rec > 0) queMargemIte->SetRecNo(rec);
  queMargemIte->EnableControls();
  // Depends on SomaVlrTot, the gross total before discounts, and so must follow the loop. The
  // fixed-margin pricing uses this ratio to allow for the header discount in each item's price.
  RazaoDescCab = rentab::RazaoDescontoCabecalho(CabCopia.vlrDescTot, SomaVlrTot, CabCopia.vlrDescTotItem);
  MostraTotais();
}

void TfrmVerMargemEdicao::MostraTotais() {
  using num::Decimal;
  using frmVerMargemEdicao::Formata;
  ediTotalVenda->setText(Formata(TotalVenda));
  ediTotalCompra->setText(Formata(TotalCompra));
  ediTotalCusto->setText(Formata(TotalCusto));
  const Decimal cem = Decimal::Inteiro(100);
  // The margins are percentages of the net total: a summed margin of 190 on sales of 950 shows
  // 20.0. Without positive sales the boxes keep their earlier text.
  if (TotalVenda > Decimal()) {
    ediMargem1->setText(Formata(SomaMC / TotalVenda * cem, "###,###,##0.0"));
    ediMargem2->setText(Formata(SomaMC2 / TotalVenda * cem, "###,###,##0.0"));
  }
  // The discount is measured against the value before it was taken off: item discounts of 30 and a
  // header discount of 20 on net sales of 950 give 50 / 1000, shown as 5.0. A base of zero shows
  // zero.
  const Decimal desc = CabCopia.vlrDescTotItem + CabCopia.vlrDescTot;
  const Decimal base = desc + TotalVenda;
  ediDesconto->setText(Formata(base.Zero() ? Decimal() : desc / base * cem, "###,###,##0.0"));
}

// ---- recalculation -----------------------------------------------------------------------------

QList<margemEdicao::TValorItem> TfrmVerMargemEdicao::ValoresItens() const {
  // Taken from ItensCopia and not from the grid, so a price must reach the copy, through
  // AplicaLinhas or GravaItem, before it counts in a recalculation or in the written order.
  QList<margemEdicao::TValorItem> itens;
  for (auto it = ItensCopia.cbegin(); it != ItensCopia.cend(); ++it) itens.append({it.key(), it->vlrUnit, it->vlrDesc});
  return itens;
}

void TfrmVerMargemEdicao::Recalcula(bool gravar) {
  // Does nothing while rows are being loaded or another recalculation runs. Callers must therefore
  // restore carregando_ before calling, and must not expect an error when it is still set. acao_
  // is not tested, as the actions themselves call this.
  if (carregando_ || recalculando_) return;
  recalculando_ = true;
  try {
    // One short transaction, always undone: the note keeps what it had and
    // no lock outlives the recalculation.
    dm_.dba.RunUndone([&] {
      // False skips the writing when only costs differ from the note. When writing, the prices go
      // first, then the tax calculation runs on them, and the margins are read last.
      if (gravar) {
        margemEdicao::EscreveValores(dm_.dba, nuNota_, CabCopia.vlrDescTot, ValoresItens());
        DmNumeracao().CalculaICMS(nuNota_, 1);
      }
      // Must stay inside the undone transaction: once it ends, the simulated prices are no longer
      // in the tables. The results survive because they are copied into the grid, which is in
      // memory.
      LeAnalises(true);
    });
  } catch (...) {
    // Cleared before the error goes on, or every later recalculation would return without doing
    // anything.
    recalculando_ = false;
    throw;
  }
  recalculando_ = false;
}

// ---- results shown ----------------------------------------------------------------------------

void TfrmVerMargemEdicao::btnApresentarClick() {
  // Draws the whole note as one result instead of the current row. The statement runs outside the
  // undone transaction, so it reads the note as it is stored. It is closed before drawing, as the
  // values are already copied into the result.
  queMargem->Close();
  dmMargem->SetaDescMax(*queMargem);
  queMargem->Open();
  const rentab::TResultado r{conv::Quantia(*queMargem, "LUCRO"),         conv::Quantia(*queMargem, "PARTCUSTOFIXO"),
                             conv::Quantia(*queMargem, "MARGEMCONTRIB"), conv::Quantia(*queMargem, "CUSTOVARIAVEL"),
                             conv::Quantia(*queMargem, "CUSTOGERENCIAL"), conv::Quantia(*queMargem, "VALORVENDA")};
  queMargem->Close();
  painel->Desenha(r);
}

rentab::TResultado TfrmVerMargemEdicao::ResultadoDaLinha() const {
  using conv::Quantia;
  // The values follow the same positions as in btnApresentarClick: profit, fixed share, margin,
  // variable expense, cost, revenue. For a row the revenue is the net value VLRLIQ, the same base
  // that the margin percentage uses.
  return {Quantia(*queMargemIte, "LUCRO"),         Quantia(*queMargemIte, "PARTCUSTOFIXO"),
          Quantia(*queMargemIte, "MARGEMCONTRIB"), Quantia(*queMargemIte, "CUSTOVARIAVEL"),
          Quantia(*queMargemIte, "CUSTOGERENCIAL"), Quantia(*queMargemIte, "VLRLIQ")};
}

void TfrmVerMargemEdicao::queMargemIteAfterScroll() {
  // The form's own walks over the rows would otherwise redraw the panel at each step. Positions
  // before the first or after the last row are passed over as well.
  if (carregando_ || recalculando_ || recarregando_ || acao_) return;
  if (!queMargemIte->Active() || queMargemIte->Bof() || queMargemIte->Eof()) return;
  painel->Desenha(ResultadoDaLinha());
}

void TfrmVerMargemEdicao::griMargemEnter() {
  // Entering the grid puts the current row back on the panel after the whole note was presented.
  // No scroll event happens then, as the row itself has not changed.
  if (queMargemIte->Active() && !queMargemIte->IsEmpty()) painel->Desenha(ResultadoDaLinha());
}

bool TfrmVerMargemEdicao::eventFilter(QObject* objeto, QEvent* e) {
  // Only observes the focus change; the event still goes on to the base class, so the grid handles
  // it as usual.
  if (objeto == griMargem && e->type() == QEvent::FocusIn) Protegido([this] { griMargemEnter(); });
  return TfTovOkCan::eventFilter(objeto, e);
}

void TfrmVerMargemEdicao::Imprimir1Click() { ImprimeAnalise(*queMargemIte, true); }

// ---- editing and pricing ------------------------------------------------------------------------

QList<rentab::TLinhaPreco> TfrmVerMargemEdicao::Linhas(int analise) const {
  // Gives the pricing routines one line per item for the chosen analysis. Quantities, prices and
  // discounts come from ItensCopia; net value, costs and margin come from the grid. The costs are
  // totals for the line, not per unit. The callers set acao_ first, so the walk does not redraw
  // the panel.
  QList<rentab::TLinhaPreco> r;
  const int rec = queMargemIte->RecNo();
  for (queMargemIte->First(); !queMargemIte->Eof(); queMargemIte->Next()) {
    const db::DataSet& g = *queMargemIte;
    rentab::TLinhaPreco l;
    l.sequencia = static_cast<int>(g.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    const TItemCopia c = ItensCopia.value(l.sequencia);
    l.qtdNeg = c.qtdNeg;
    l.vlrUnit = c.vlrUnit;
    l.vlrDesc = c.vlrDesc;
    l.vlrTot = c.vlrTot;
    l.vlrLiq = conv::Quantia(g, "VLRLIQ");
    l.custo = conv::Quantia(g, analise == 1 ? "CUSTOGERENCIAL" : "CUSTOGERENCIAL2");
    l.custoVariavel = conv::Quantia(g, analise == 1 ? "CUSTOVARIAVEL" : "CUSTOVARIAVEL2");
    l.margem = conv::Quantia(g, analise == 1 ? "MARGEMCONTRIB" : "MARGEMCONTRIB2");
    r << l;
  }
  // Puts the cursor back on the row that was current before the walk.
  if (rec > 0) queMargemIte->SetRecNo(rec);
  return r;
}

void TfrmVerMargemEdicao::AplicaLinhas(const QList<rentab::TLinhaPreco>& linhas, bool marcaDesconto) {
  // Carries priced lines into both ItensCopia and the grid. It reads only the sequence, unit price
  // and discount of each line and computes the total itself, so a caller may leave the other
  // members unset. It does not recompute the margins; the callers follow it with Recalcula.
  const bool antes = carregando_;
  carregando_ = true;
  queMargemIte->DisableControls();
  try {
    for (const rentab::TLinhaPreco& l : linhas) {
      TItemCopia& c = ItensCopia[l.sequencia];
      c.vlrUnit = l.vlrUnit;
      c.vlrDesc = l.vlrDesc;
      c.vlrTot = c.qtdNeg * c.vlrUnit;
      if (!LocalizaSequencia(l.sequencia)) throw Exception(QStringLiteral("Item não encontrado."));
      // Compared with the grid and not with ItensCopia, since the copy has just been overwritten
      // and may already have been changed by AjustaPrecoItemMargem. These answers also decide
      // which cells are marked, so they must be taken before the row is written.
      const bool unitMudou = conv::Quantia(*queMargemIte, "VLRUNIT") != c.vlrUnit;
      const bool descMudou = conv::Quantia(*queMargemIte, "VLRDESC") != c.vlrDesc;
      // Unchanged rows are skipped, with no mark and no write to the database. With marcaDesconto
      // every row goes through and its discount is marked, even when the amount came out the same.
      if (!unitMudou && !descMudou && !marcaDesconto) continue;
      queMargemIte->Edit();
      Poe(*queMargemIte, "VLRUNIT", c.vlrUnit);
      Poe(*queMargemIte, "VLRTOT", c.vlrTot);
      Poe(*queMargemIte, "VLRDESC", c.vlrDesc);
      queMargemIte->Post();
      const QString seq = QString::number(l.sequencia);
      if (unitMudou) Alteradas.insert(QStringLiteral("VLRUNIT") + seq);
      if (descMudou || marcaDesconto) Alteradas.insert(QStringLiteral("VLRDESC") + seq);
      // Runs on the row just posted, so the values it copies back into ItensCopia are the ones
      // written above.
      GravaItem();
    }
  } catch (...) {
    queMargemIte->EnableControls();
    carregando_ = antes;
    throw;
  }
  queMargemIte->EnableControls();
  carregando_ = antes;
}

void TfrmVerMargemEdicao::AjustaPrecoItemMargem(const char* colunaCusto, const char* colunaGV, num::Decimal m) {
  // Prices the grid's current row for a wanted margin, so the caller must have located the item.
  // Only ItensCopia receives the result; the grid still shows the old price, which lets
  // AplicaLinhas detect and mark the change.
  rentab::TLinhaPreco l;
  l.sequencia = static_cast<int>(queMargemIte->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  if (!ItensCopia.contains(l.sequencia)) throw Exception(QStringLiteral("Item não encontrado."));
  const TItemCopia c = ItensCopia.value(l.sequencia);
  l.qtdNeg = c.qtdNeg;
  l.vlrUnit = c.vlrUnit;
  l.vlrDesc = c.vlrDesc;
  l.vlrTot = c.vlrTot;
  l.vlrLiq = conv::Quantia(*queMargemIte, "VLRLIQ");
  l.custo = conv::Quantia(*queMargemIte, colunaCusto);
  l.custoVariavel = conv::Quantia(*queMargemIte, colunaGV);
  // The margin is a percentage, on the same scale as the MCF column: 25 stands for 25 %. The
  // routine changes the line in place, and what it returns there is copied back below.
  rentab::AjustaPrecoItemMargem(l, m, RazaoDescCab);
  TItemCopia& d = ItensCopia[l.sequencia];
  d.vlrUnit = l.vlrUnit;
  d.vlrDesc = l.vlrDesc;
  d.vlrTot = l.vlrTot;
}

void TfrmVerMargemEdicao::LinhaEditada() {
  // Finds which cell the user changed by comparing the posted row with the snapshot from
  // BeforeEdit. Taking the snapshot also empties it, so it cannot be compared a second time.
  const QHash<QString, QVariant> antes = std::exchange(antesEdicao_, {});
  for (const char* c : kEditaveis) {
    const QString coluna = QLatin1String(c);
    const QVariant agora = queMargemIte->FieldByName(coluna).Value();
    if (agora == antes.value(coluna)) continue;
    // The row goes back to what it held; the edit runs as any other.
    const int seq = static_cast<int>(queMargemIte->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    const bool antesCarregando = carregando_;
    carregando_ = true;
    queMargemIte->Edit();
    // For a price typed over 10.00 as 12.00, the row is put back to 10.00 and EditaCelula then
    // receives 12.00. If the edit is refused, the grid already holds its former value.
    frmVerMargemEdicao::PoeValor(*queMargemIte, coluna, antes.value(coluna));
    queMargemIte->Post();
    carregando_ = antesCarregando;
    // The sequence and the typed value were saved before the row was restored. An emptied cell is
    // passed on as zero.
    EditaCelula(seq, coluna, num::Decimal::De(agora.toDouble()));
    return;
  }
}

void TfrmVerMargemEdicao::EditaCelula(int sequencia, const QString& coluna, num::Decimal valor) {
  // Entry point for one cell's change, from the grid or from a direct call, so it repeats the
  // checks that the column locks make in the grid. Typing a margin works out a price; typing a
  // price, discount or cost stores it as given. Both ways end in a recalculation.
  if (!Edicao) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  if (!LocalizaSequencia(sequencia)) throw Exception(QStringLiteral("Item não encontrado."));
  acao_ = true;
  auto fim = qScopeGuard([this] { acao_ = false; });
  if (coluna == QLatin1String("MCF") || coluna == QLatin1String("MCF2")) {
    // FormShow may have locked the margin columns because of a header discount, and that lock
    // holds for direct calls as well.
    if (queMargemIte->FieldByName(coluna).ReadOnly) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
    const bool segunda = coluna == QLatin1String("MCF2");
    // Each margin column is priced with its own cost and variable expense, so a typed MCF2 uses
    // the second pair.
    AjustaPrecoItemMargem(segunda ? "CUSTOGERENCIAL2" : "CUSTOGERENCIAL", segunda ? "CUSTOVARIAVEL2" : "CUSTOVARIAVEL",
                          valor);
    const TItemCopia c = ItensCopia.value(sequencia);
    // The sequence, price and discount are all that AplicaLinhas reads from a line, so the rest
    // stays at its defaults.
    rentab::TLinhaPreco l;
    l.sequencia = sequencia;
    l.vlrUnit = c.vlrUnit;
    l.vlrDesc = c.vlrDesc;
    AplicaLinhas({l}, false);
  } else {
    if (!QStringList{QStringLiteral("VLRUNIT"), QStringLiteral("VLRDESC"), QStringLiteral("CUSREP"), QStringLiteral("CUSREP2")}
             .contains(coluna))
      throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
    const bool antes = carregando_;
    carregando_ = true;
    queMargemIte->Edit();
    Poe(*queMargemIte, coluna.toLatin1().constData(), valor);
    // The gross total follows a new price at once: 12.00 times 5 units gives 60.00. For the other
    // columns it works out to the same product as before.
    Poe(*queMargemIte, "VLRTOT", conv::Quantia(*queMargemIte, "VLRUNIT") * conv::Quantia(*queMargemIte, "QTDNEG"));
    queMargemIte->Post();
    // Restored before Recalcula, which would return without doing anything while the flag is set.
    carregando_ = antes;
    Alteradas.insert(coluna + QString::number(sequencia));
    // Stores the row's costs for this session and brings its price and discount into ItensCopia.
    // Without it the recalculation would still use the former values.
    GravaItem();
  }
  Recalcula(true);
}

void TfrmVerMargemEdicao::btnRecarregaClick() {
  // Drops the simulation: marks, suggestion, saved session costs and changed prices go, and the
  // note is read again. The generators call this first so that they start from the stored prices
  // and do not build on an earlier result.
  Alteradas.clear();
  ediSugCliente->clear();
  margemEdicao::ApagaCustos(dm_.dba, nuNota_, Sessao);
  AbreItensCopia();
  // Tells AbreItens to ignore the costs saved with a written order and take those of the note's
  // date. The guard resets it, so only this load is affected.
  recarregando_ = true;
  auto fim = qScopeGuard([this] { recarregando_ = false; });
  AbreItens();
  GravadoPedido = false;
}

void TfrmVerMargemEdicao::btnGerarSugestaoClick() {
  // Read before the reload, which clears the box. Zero, negative and unreadable text are all
  // refused by the test below.
  const num::Decimal s = frmVerMargemEdicao::Digitado(ediSugCliente);
  if (!(s > num::Decimal())) throw Exception(QStringLiteral("Sugestão do cliente tem que ser maior que ZERO."));
  if (!(TotalVenda > num::Decimal())) throw Exception(rentab::kTotalZero);
  // Set before the reload so that the row changes in the following steps neither redraw the panel
  // nor count as user edits.
  acao_ = true;
  auto fim = qScopeGuard([this] { acao_ = false; });
  btnRecarregaClick();
  QList<rentab::TLinhaPreco> linhas = Linhas(1);
  const QList<num::Decimal> precos =
      rentab::SugestaoCliente(linhas, s, CabCopia.vlrDescTotItem + CabCopia.vlrDescTot, TotalVenda);
  // The suggested prices come back in the order of the lines, one for each, and are matched by
  // position.
  for (int i = 0; i < linhas.size(); ++i) linhas[i].vlrUnit = precos[i];
  AplicaLinhas(linhas, false);
  Recalcula(true);
}

void TfrmVerMargemEdicao::GeraMargem(int analise) {
  const QLineEdit* edi = analise == 1 ? ediMargem1 : ediMargem2;
  // The margin is read before the reload, since recomputing the totals writes the current margin
  // into this same box.
  const num::Decimal m = frmVerMargemEdicao::Digitado(edi);
  if (edi->text().trimmed().isEmpty() || !(m > num::Decimal()))
    throw Exception(QStringLiteral("Margem deve ser maior que ZERO."));
  acao_ = true;
  auto fim = qScopeGuard([this] { acao_ = false; });
  btnRecarregaClick();
  QList<rentab::TLinhaPreco> linhas = Linhas(analise);
  if (rbtFixo->isChecked()) {
    // Fixed: each item is priced by itself to reach the wanted margin, allowing for the header
    // discount through RazaoDescCab.
    for (rentab::TLinhaPreco& l : linhas) rentab::AjustaPrecoItemMargem(l, m, RazaoDescCab);
  } else {
    TCabCopia cab = CabCopia;
    // Variable: the note is priced as a whole from the sums that the reload has just computed. The
    // header discounts are passed in a copy, so a simulation that gives no result leaves CabCopia
    // alone and the grid at the reloaded prices.
    rentab::TCabecalhoPreco c{cab.vlrDescTot, cab.vlrDescTotItem};
    if (!rentab::SimulaMargemVariavel(linhas, c, m, analise == 1 ? SomaGV : SomaGV2, analise == 1 ? SomaCG : SomaCG2,
                                      analise == 1 ? SomaMC : SomaMC2, TotalVenda))
      return;
    // Must be set before Recalcula, which writes this header discount together with the item
    // prices.
    CabCopia.vlrDescTot = c.vlrDescTot;
  }
  AplicaLinhas(linhas, false);
  Recalcula(true);
}

void TfrmVerMargemEdicao::btnGerarBasMargem1Click() { GeraMargem(1); }
void TfrmVerMargemEdicao::btnGerarBasMargem2Click() { GeraMargem(2); }

void TfrmVerMargemEdicao::btnDistribuirDescClick() {
  // Read before the reload, because MostraTotais writes the current discount percentage into this
  // box.
  const num::Decimal p = frmVerMargemEdicao::Digitado(ediDesconto);
  acao_ = true;
  auto fim = qScopeGuard([this] { acao_ = false; });
  btnRecarregaClick();
  QList<rentab::TLinhaPreco> linhas = Linhas(1);
  const num::Decimal soma = rentab::DistribuiDesconto(linhas, p);
  // True marks the discount of every item, as the distribution concerns them all, including those
  // whose amount did not change.
  AplicaLinhas(linhas, true);
  // The discount now lies in the items, so the header's share becomes zero and the item total
  // takes the distributed sum. Leaving the old header value would count a discount twice in the
  // recalculation.
  CabCopia.vlrDescTot = num::Decimal();
  CabCopia.vlrDescTotItem = soma;
  Recalcula(true);
}

void TfrmVerMargemEdicao::btnGravaPedidoClick() {
  // The access rights depend on the first letter of the movement type; a note without one is
  // looked up with a blank.
  const QChar letra = CabCopia.tipMov.isEmpty() ? QLatin1Char(' ') : CabCopia.tipMov.at(0);
  if (!DireitosResumo(dm_, letra).PodeAlterar)
    throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  // Unlike Recalcula, this keeps what it writes. It passes the session, whose saved costs go with
  // the order, the signature from the last load, and the header discount and item values of the
  // simulation.
  margemEdicao::GravaPedido(dm_.dba, nuNota_, Sessao, assinatura_, CabCopia.vlrDescTot, ValoresItens());
  GravadoPedido = true;
  ui::ShowMessage(QStringLiteral("Pedido atualizado com sucesso."));
  // Closes the form after the message; Exibir then runs Encerra as on any other close.
  reject();
}

// ---- closing ---------------------------------------------------------------------------------------

void TfrmVerMargemEdicao::Encerra() {
  // A written result moved its costs to the kept ones; the working rows of
  // this analysis go.
  margemEdicao::ApagaCustos(dm_.dba, nuNota_, Sessao);
}

void TfrmVerMargemEdicao::closeEvent(QCloseEvent* e) { TfTovOkCan::closeEvent(e); }

void TfrmVerMargemEdicao::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Escape leaves the form in the same way as the cancel button, without passing through the
    // base class.
    reject();
    return;
  }
  TfTovOkCan::keyPressEvent(e);
}

// ---- purchase history --------------------------------------------------------------------------

void TfrmVerMargemEdicao::CriaCompras() {
  // Builds the purchase tab: period, filter, list and the menu that copies costs. It runs once,
  // from the constructor, and only prepares the list's statement; the purchases are read when the
  // user applies a period.
  auto* lay = new QVBoxLayout(tbsCompras);
  auto* topo = new QHBoxLayout;
  datPeriodo = new TGBIntervaloDatas(tbsCompras);
  datPeriodo->setObjectName(QStringLiteral("datPeriodo"));
  datPeriodo->setTitle(QStringLiteral("Período de Negociação:"));
  datPeriodo->setMinimumSize(260, 50);
  chkExibeVariacao = new QCheckBox(QStringLiteral("Exibe variação"), tbsCompras);
  chkExibeVariacao->setObjectName(QStringLiteral("chkExibeVariacao"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), tbsCompras);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnFiltrar = new QPushButton(QStringLiteral("&Filtros"), tbsCompras);
  btnFiltrar->setObjectName(QStringLiteral("btnFiltrar"));
  for (QPushButton* b : {btnAplicar, btnFiltrar}) b->setAutoDefault(false);
  topo->addWidget(datPeriodo);
  topo->addWidget(chkExibeVariacao);
  topo->addStretch(1);
  topo->addWidget(btnFiltrar);
  topo->addWidget(btnAplicar);
  lay->addLayout(topo);
  griMovto = new TTovGrade(tbsCompras);
  griMovto->setObjectName(QStringLiteral("griMovto"));
  lay->addWidget(griMovto, 1);

  // Confirmed purchases of the product from a date; the user's filter
  // applies to the outer list, whose columns have one name each.
  queMovto = new TTovQuery(this, &dm_.dba);
  queMovto->setObjectName(QStringLiteral("queMovto"));
  queMovto->Salva = true;
  queMovto->CodUsuario = 0;
  queMovto->SetChave(QStringLiteral("fGerPMov"));
  // Net value of a purchase item, used in three columns: 100 less a discount of 10 plus 5 of IPI
  // gives 95 with an index of 1. For 10 units, the unit value is 9.50 and, without the IPI, 9.00.
  // NULLIF turns a quantity of zero into an empty value instead of a division error.
  const QString liq = QStringLiteral("((ITE.VLRTOT - ITE.VLRDESC + ITE.VLRIPI + ITE.VLRSUBST) * VCA.INDITENS)");
  queMovto->SQL = QStringList{
      QStringLiteral("SELECT * FROM (SELECT TGFTOP.GRUPO, A.NOMEPARC, %1TGFCAB.DTENTSAI, TGFCAB.DTNEG) AS DTENTSAI,")
          .arg(rentab::FuncaoDataNula(dmMargem->Banco())),
      QStringLiteral("  TGFCAB.DTNEG, ITE.QTDNEG * ITE.ATUALESTOQUE AS QTDNEG,"),
      QStringLiteral("  %1 / NULLIF(ITE.QTDNEG, 0) * ITE.ATUALESTOQUE AS VLRLIQ,").arg(liq),
      QStringLiteral("  %1 * ITE.ATUALESTOQUE AS VLRTOT, ITE.VLRUNIT, TGFCAB.NUMNOTA,").arg(liq),
      QStringLiteral("  (%1 - ITE.VLRIPI) / NULLIF(ITE.QTDNEG, 0) * ITE.ATUALESTOQUE AS VLRSEMIPI, ITE.ALIQIPI,").arg(liq),
      QStringLiteral("  P.PESOLIQ * ITE.QTDNEG * ITE.ATUALESTOQUE AS PESOLIQ, P.PESOBRUTO * ITE.QTDNEG * ITE.ATUALESTOQUE AS PESOBRUTO,"),
      QStringLiteral("  TGFCAB.CODEMP, TGFCAB.CODVEND, VEN.APELIDO, TGFCAB.CODTIPOPER, TGFTOP.DESCROPER, TGFCAB.NUNOTA,"),
      QStringLiteral("  TGFCAB.TIPMOV, TGFCAB.CODPARC, TGFCAB.DTFATUR, TGFCAB.CODTIPVENDA, ITE.USOPROD"),
      QStringLiteral("FROM TGFCAB JOIN TGFITE ITE ON ITE.NUNOTA = TGFCAB.NUNOTA"),
      QStringLiteral("JOIN TGFPAR A ON A.CODPARC = TGFCAB.CODPARC"),
      QStringLiteral("JOIN TGFTOP ON TGFTOP.CODTIPOPER = TGFCAB.CODTIPOPER AND TGFTOP.DHALTER = TGFCAB.DHTIPOPER"),
      QStringLiteral("JOIN VGFCAB VCA ON VCA.NUNOTA = TGFCAB.NUNOTA"),
      QStringLiteral("JOIN TGFPRO P ON P.CODPROD = ITE.CODPROD"),
      QStringLiteral("LEFT JOIN TGFVEN VEN ON VEN.CODVEND = TGFCAB.CODVEND"),
      QStringLiteral("WHERE TGFCAB.TIPMOV = 'C' AND TGFCAB.STATUSNOTA = 'L' AND ITE.CODPROD = :CODPROD"),
      QStringLiteral("AND TGFCAB.DTNEG >= :DatIni"),
      QStringLiteral("/* FIM DO PERIODO */"),
      QStringLiteral(") M WHERE 1 = 1")};
  // Length of the base statement, 18 lines. PreparaConsultaCompras cuts back to it before each
  // search and finds the period mark at index 16, the second line from the end, so that mark must
  // keep its place.
  linhasMovto_ = static_cast<int>(queMovto->SQL.size());
  struct Coluna {
    const char *nome, *legenda;
  };
  static const Coluna colunas[] = {
      {"GRUPO", "Grupo"},           {"NOMEPARC", "Parceiro"},           {"DTENTSAI", "Dt. Ent./Saí."},
      {"DTNEG", "Dt. Negociação"},  {"QTDNEG", "Quantidade"},           {"VLRLIQ", "Valor Unit.Liq."},
      {"VLRTOT", "Valor Total"},    {"VLRUNIT", "Vlr.Unit.Nota"},       {"NUMNOTA", "Nro Nota"},
      {"VLRSEMIPI", "Valor Unit.Sem IPI"}, {"ALIQIPI", "% Aliq. IPI"},  {"PESOLIQ", "Peso Liq."},
      {"PESOBRUTO", "Peso Bruto"},  {"CODEMP", "Cód.Emp."},             {"CODVEND", "Cód.Vend."},
      {"APELIDO", "Vendedor"},      {"CODTIPOPER", "Cód.TOP"},          {"DESCROPER", "Tipo de Operação"}};
  // Hides all fields first and then shows those in the list, so columns needed only by the code,
  // such as NUNOTA for the cost copy, stay available without appearing in the grid.
  queMovto->OnFieldsDefined = [](db::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).Visible = false;
    for (const Coluna& c : colunas)
      if (db::Field* f = ds.FindField(QLatin1String(c.nome))) {
        f->Visible = true;
        f->DisplayLabel = QString::fromUtf8(c.legenda);
      }
  };
  // Declared without a calculation: shown empty.
  queMovto->AddCalcField(QStringLiteral("Variacao"), db::FieldType::Float).DisplayLabel = QStringLiteral("Variação");
  queMovto->AddCalcField(QStringLiteral("AcrescDesc"), db::FieldType::Float).DisplayLabel = QStringLiteral("% Acrésc./Desc.");
  griMovto->SetDataSet(queMovto);

  // The fields the user may filter on, with their captions.
  queFiltro = new db::Query(this, &dm_.dba);
  queFiltro->setObjectName(QStringLiteral("queFiltro"));
  // The condition is never true, so no row is read. The query is opened only to give the filter
  // form its fields and their types.
  queFiltro->SQL = QStringList{
      QStringLiteral("SELECT TGFCAB.CODEMP, TGFCAB.DTFATUR, TGFCAB.DTENTSAI, TGFCAB.CODPARC, TGFCAB.CODTIPVENDA,"),
      QStringLiteral("  TGFCAB.CODTIPOPER, TGFCAB.CODVEND, TGFCAB.NUMNOTA, ITE.QTDNEG, ITE.USOPROD"),
      QStringLiteral("FROM TGFCAB, TGFITE ITE WHERE 1 <> 1")};
  static const Coluna filtro[] = {{"CODEMP", "Cód.Emp."},       {"DTFATUR", "Dt.Faturamento"}, {"DTENTSAI", "Dt.Ent./Saída"},
                                  {"CODPARC", "Cód.Parceiro"},  {"CODTIPVENDA", "Tipo Negoc."}, {"CODTIPOPER", "TOP"},
                                  {"CODVEND", "Cód.Vend."},     {"NUMNOTA", "Nro Nota"},       {"QTDNEG", "Qtd.Negoc."},
                                  {"USOPROD", "Usado como"}};
  queFiltro->OnFieldsDefined = [](db::DataSet& ds) {
    for (const Coluna& c : filtro)
      if (db::Field* f = ds.FindField(QLatin1String(c.nome))) f->DisplayLabel = QString::fromUtf8(c.legenda);
  };
  queFiltro->Open();
  Filtros = new TforFiltros(this);
  Filtros->Query1 = queFiltro;
  Filtros->InicializaFiltro(QStringLiteral("estcar") + IntToStrZero(dm_.CodUsuLogado, 4), windowTitle(), btnAplicar,
                            btnFiltrar);

  popMovto = new QMenu(griMovto);
  mnuCopiarCustos = popMovto->addAction(QStringLiteral("Copiar Custos"));
  mnuCopiarCustos->setObjectName(QStringLiteral("mnuCopiarCustos"));
  griMovto->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(griMovto, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popMovto->exec(griMovto->viewport()->mapToGlobal(p)); });
  connect(mnuCopiarCustos, &QAction::triggered, this, [this] { Protegido([this] { mnuCopiarCustosClick(); }); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltrar, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrarClick(); }); });
}

void TfrmVerMargemEdicao::tbsComprasShow() {
  // Remembers product and sequence when the tab is shown, so that the search and the later cost
  // copy both refer to the same item. Without rows the earlier values stay.
  if (!queMargemIte->Active() || queMargemIte->IsEmpty()) return;
  CodProdCompras = queMargemIte->FieldByName(QStringLiteral("CODPROD")).AsInteger();
  seqCompras_ = static_cast<int>(queMargemIte->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  queMovto->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(CodProdCompras);
}

void TfrmVerMargemEdicao::btnFiltrarClick() {
  // Accepting the filter form searches at once; cancelling it leaves the list as it was.
  if (Filtros->exec() == QDialog::Accepted) btnAplicarClick();
}

void TfrmVerMargemEdicao::btnAplicarClick() {
  const TDateTime ini = datPeriodo->Inicio(), fim = datPeriodo->Fim();
  // Zero stands for an empty date, so the order is checked only when both are filled. The limits
  // and defaults of a half-filled period are settled in PreparaConsultaCompras.
  if (ini != 0 && fim != 0 && fim < ini)
    throw Exception(QStringLiteral("Período de Negociação: Data inicial maior que final."));
  if (!Filtros->MontaFiltro()) return;
  queMovto->DisableControls();
  auto fimControles = qScopeGuard([this] { queMovto->EnableControls(); });
  PreparaConsultaCompras();
  // Added after the filter conditions, as the last line of the statement. Position 7 of the select
  // list is VLRTOT, so rows come by partner and, within a partner, from the largest total down.
  queMovto->SQL << QStringLiteral(" ORDER BY NOMEPARC, 7 DESC");
  queMovto->FieldByName(QStringLiteral("Variacao")).Visible = chkExibeVariacao->isChecked();
  queMovto->Open();
  // Tested after opening, so the empty list is already in place when the message is raised. The
  // guard above turns the controls back on in this case as well.
  if (queMovto->IsEmpty())
    throw Exception(QStringLiteral("Não encontrado movimento de compra para o produto ") + QString::number(CodProdCompras));
}

void TfrmVerMargemEdicao::PreparaConsultaCompras() {
  const TDateTime hoje = os::DateOf(dm_.DataServidor());
  // The search may reach back NroDiasNota days from the server's date: with 90 days and a server
  // date of 30 June, the earliest start is 1 April, and 31 March is refused. An empty start takes
  // this limit, an empty end takes today.
  const TDateTime limite = hoje - NroDiasNota;
  TDateTime ini = datPeriodo->Inicio(), fim = datPeriodo->Fim();
  if (ini == 0) ini = limite;
  if (fim == 0) fim = hoje;
  if (ini < limite)
    throw Exception(QStringLiteral("Data inicial menor que o limite permitido (%1) conforme parâmetro \"NRODIASNOTA\".")
                        .arg(os::DateToStr(limite)));
  if (fim < ini) throw Exception(QStringLiteral("Data inicial maior que a data final."));
  queMovto->Close();
  // Cuts off the filter and ordering left by an earlier search, so that conditions do not pile up
  // from one search to the next.
  QStringList sql = queMovto->SQL.mid(0, linhasMovto_);
  // The end date's condition takes the place of the period mark, inside the inner select. The
  // DatFim parameter exists only from here on, which is why the values are set after the
  // statement.
  sql[linhasMovto_ - 2] = QStringLiteral("AND TGFCAB.DTNEG <= :DatFim");
  queMovto->SQL = sql;
  Filtros->AplicaFiltroQuery(*queMovto, linhasMovto_);
  Filtros->SetaDatas(*queMovto);
  queMovto->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(CodProdCompras);
  db::Param& pi = queMovto->ParamByName(QStringLiteral("DatIni"));
  pi.Value = os::ToQDateTime(ini);
  pi.DataType = db::FieldType::DateTime;
  db::Param& pf = queMovto->ParamByName(QStringLiteral("DatFim"));
  pf.Value = os::ToQDateTime(fim);
  pf.DataType = db::FieldType::DateTime;
}

void TfrmVerMargemEdicao::mnuCopiarCustosClick() {
  // Brings the costs in force at the selected purchase into the item for which the tab was opened.
  // With no purchase listed it does nothing.
  if (!queMovto->Active() || queMovto->IsEmpty()) return;
  acao_ = true;
  auto fimAcao = qScopeGuard([this] { acao_ = false; });
  // Puts the cursor on that item before anything is read or written; the edit below works on the
  // current row.
  if (!LocalizaSequencia(seqCompras_)) throw Exception(QStringLiteral("Item não encontrado."));
  const qint64 nuNota = queMovto->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const int codEmp = static_cast<int>(queMovto->FieldByName(QStringLiteral("CODEMP")).AsInteger());
  // The cost row of the purchase's item of the product, for its control
  // and company, as of that note's date; both columns are cost columns.
  const QString tipo = rentab::NomeColunaCusto(codEmp > 499 ? TipoCusto2 : TipoCusto);
  if (tipo.isEmpty()) throw Exception(QStringLiteral("Parâmetro COMPRAANARENT tem valores inválidos."));
  const auto custo = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CUS.%1 AS COMPRA, CUS.%2 AS CUSTO FROM TGFCAB C, TGFITE I, TGFCUS CUS WHERE C.NUNOTA = "
                     ":NUNOTA AND I.NUNOTA = C.NUNOTA AND I.CODPROD = :CODPROD AND CUS.CODPROD = I.CODPROD AND "
                     "CUS.CONTROLE = I.CONTROLE AND CUS.CODEMP = C.CODEMP AND DATE(CUS.DTATUAL) <= DATE(C.DTNEG) "
                     "ORDER BY CUS.DTATUAL DESC")
          .arg(CompraAnaRent, tipo),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODPROD"), conv::Int(CodProdCompras)}}, true);
  // A purchase with no cost row up to its date leaves the item's costs as they are. When there are
  // several, the first row is the most recent one.
  if (custo.isEmpty()) return;
  const bool antes = carregando_;
  carregando_ = true;
  queMargemIte->Edit();
  // COMPRA goes to the purchase cost of the second analysis and CUSTO to the replacement cost of
  // the first. The flag keeps this post from being taken for typing.
  Poe(*queMargemIte, "CUSREP2", num::Decimal::De(conv::Numero(custo.first(), "COMPRA")));
  Poe(*queMargemIte, "CUSREP", num::Decimal::De(conv::Numero(custo.first(), "CUSTO")));
  queMargemIte->Post();
  carregando_ = antes;
  Alteradas.insert(QStringLiteral("CUSREP2") + QString::number(seqCompras_));
  Alteradas.insert(QStringLiteral("CUSREP") + QString::number(seqCompras_));
  // Stores both costs under this session, where a later recalculation reads them.
  GravaItem();
}
