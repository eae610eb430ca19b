/*
 * Shows the profitability of a note as coloured bars and value boxes above a grid of its products.
 * Exibir may first recalculate the note's taxes, then FormShow runs the item query, adds up its
 * rows into a memory table and draws the totals; moving through the grid redraws the same panel
 * for the current row. The SQL takes its tables, joins and cost expressions from the margin
 * module, so that module must be prepared before the statement is built. Percentages from the bar
 * calculation also choose the preference band, its text and its colours. A flag stops row changes
 * from redrawing while the totals are being read.
 */
#include "commercial/central/frmVerMargem.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/componentes/TovGrade.h"
#include "base/mascaras.h"
#include "base/report/relCab.h"
#include "base/servicos/ExibirAnaliseRentabilidade.h"
#include "commercial/central/frmVerMargemEdicao.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmMargem.h"
#include "platform/Erros.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmVerMargem {

using num::Decimal;

const char* const kMascaraValor = "###,###,##0.00";
const char* const kMascaraValorCol = "###,###,##0.00";

// The six result columns, in the order the statement holds them.
const char* const kColunasResultado[] = {"CUSTOVARIAVEL", "CUSTOGERENCIAL", "PARTCUSTOFIXO",
                                         "VALORVENDA",    "LUCRO",          "MARGEMCONTRIB"};


// The bar belongs to `pai`, which deletes it. Filling the background must be switched on, or the
// Window colour set in the palette would not be painted for a plain label.
QLabel* NovaBarra(QWidget* pai, const char* nome, const QString& texto, const QColor& fundo, const QString& dica,
                  const QColor& fonte = Qt::black) {
  auto* b = new QLabel(texto, pai);
  b->setObjectName(QLatin1String(nome));
  b->setAlignment(Qt::AlignCenter);
  b->setAutoFillBackground(true);
  b->setFrameShape(QFrame::Box);
  QPalette p = b->palette();
  p.setColor(QPalette::Window, fundo);
  p.setColor(QPalette::WindowText, fonte);
  b->setPalette(p);
  b->setToolTip(dica);
  return b;
}

// Labels paint with Window and WindowText, line edits with Base and Text; setting both pairs lets
// one function colour either kind.
void Pinta(QWidget* w, const QColor& fundo, const QColor& fonte) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, fundo);
  p.setColor(QPalette::Base, fundo);
  p.setColor(QPalette::WindowText, fonte);
  p.setColor(QPalette::Text, fonte);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace frmVerMargem
}  // namespace

// ---- the result area ---------------------------------------------------------------------

TPainelResultado::TPainelResultado(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("panResultado"));
  auto* lay = new QHBoxLayout(this);
  auto* valores = new QGridLayout;
  lay->addLayout(valores);
  // Builds one row of the grid and hands the box and the percentage label back through the
  // reference parameters. The label's object name is derived from the box's: "ediFAT" loses its
  // first three letters and gives "labPercFAT".
  auto linha = [&](int l, const QString& legenda, QLineEdit*& edi, QLabel*& perc, const char* nome) {
    auto* lab = new QLabel(legenda, this);
    edi = new QLineEdit(this);
    edi->setObjectName(QLatin1String(nome));
    edi->setReadOnly(true);
    edi->setAlignment(Qt::AlignRight);
    edi->setMinimumWidth(110);
    edi->setMaximumWidth(140);
    perc = new QLabel(this);
    perc->setObjectName(QStringLiteral("labPerc") + QLatin1String(nome).mid(3));
    perc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valores->addWidget(lab, l, 0);
    valores->addWidget(edi, l, 1);
    valores->addWidget(perc, l, 2);
    return lab;
  };
  linha(0, QStringLiteral("Faturamento :"), ediFAT, labPercFAT, "ediFAT");
  linha(1, QStringLiteral("Custo mercadoria Vendida :"), ediCMV, labPercCMV, "ediCMV");
  linha(2, QStringLiteral("Gasto Variável :"), ediGV, labPercGV, "ediGV");
  linha(3, QStringLiteral("Margem de Contribuição :"), ediMC, labPercMC, "ediMC");
  // Only the captions of these two rows are kept, because they are hidden by OcultaGastoFixo and
  // the profit one is also reworded for a loss.
  labGF = linha(4, QStringLiteral("Participação no Gasto Fixo :"), ediGF, labPercGF, "ediGF");
  labLucro = linha(5, QStringLiteral("Lucro :"), ediLucro, labPercLucro, "ediLucro");
  // Revenue is the base of the percentages, so this text is fixed and Desenha leaves it alone.
  labPercFAT->setText(QStringLiteral("100.000%"));
  panBarras = new QWidget(this);
  panBarras->setObjectName(QStringLiteral("panBarras"));
  // Room for two bars side by side and four rows: 13 + 686 + 13 = 712 wide and 15 + 176 + 15 = 206
  // high. The bars have no layout and are placed by coordinates, so the panel would not grow to
  // fit them by itself.
  panBarras->setMinimumSize(13 + 343 * 2 + 13, 15 + 44 * 4 + 15);
  lay->addWidget(panBarras, 1);
  using frmVerMargem::NovaBarra;
  panFAT = NovaBarra(panBarras, "panFAT", QStringLiteral("FATURAMENTO"), QColor(Qt::green), QStringLiteral("Faturamento"));
  panCMV = NovaBarra(panBarras, "panCMV", QStringLiteral("CMV"), QColor(Qt::yellow),
                     QStringLiteral("Custo da mercadoria Vendida"));
  panGV = NovaBarra(panBarras, "panGV", QStringLiteral("GV"), QColor(Qt::white), QStringLiteral("Gasto Variável"));
  panMC = NovaBarra(panBarras, "panMC", QStringLiteral("MC"), QColor(0, 0, 128), QStringLiteral("Margem de Contribuição"),
                    Qt::white);
  panGF = NovaBarra(panBarras, "panGF", QStringLiteral("GF"), QColor(128, 0, 128),
                    QStringLiteral("Participação no Gasto Fixo"));
  panLucro = NovaBarra(panBarras, "panLucro", QStringLiteral("L"), QColor(0, 128, 128), QStringLiteral("Lucro"));
  // The value boxes take their bars' colours.
  frmVerMargem::Pinta(ediFAT, Qt::green, Qt::black);
  frmVerMargem::Pinta(ediCMV, Qt::yellow, Qt::black);
  frmVerMargem::Pinta(ediGV, Qt::white, Qt::black);
  frmVerMargem::Pinta(ediMC, QColor(0, 0, 128), Qt::white);
  frmVerMargem::Pinta(ediGF, QColor(128, 0, 128), Qt::black);
  panFAT->setGeometry(13, 15, 343, 44);
}

// The calculation returns rectangles, percentages and flags, and this method only puts them on the
// widgets. The panel is reused for the note and for its items, so both outcomes of each flag are
// set: a profit shown after a loss must undo the red and the "Prejuizo" texts.
rentab::TBarras TPainelResultado::Desenha(const rentab::TResultado& r) {
  using frmVerMargem::Pinta;
  const rentab::TBarras b = rentab::DesenhaBarras(r);
  auto valor = [](QLineEdit* e, num::Decimal v) {
    // The value is rounded to four places before the two-place mask is applied, and the trim drops
    // any spaces around the text.
    e->setText(FormataNumeroLargura(QLatin1String(frmVerMargem::kMascaraValor), v.Arredonda(4).Valor()).trimmed());
  };
  valor(ediFAT, r.fat);
  valor(ediCMV, r.cmv);
  valor(ediGV, r.gv);
  valor(ediMC, r.mc);
  valor(ediGF, r.gf);
  valor(ediLucro, r.lucro);
  labPercCMV->setText(b.pctCMV);
  labPercGV->setText(b.pctGV);
  labPercMC->setText(b.pctMC);
  labPercGF->setText(b.pctGF);
  labPercLucro->setText(b.pctLucro);
  auto poe = [](QLabel* l, const rentab::TRetangulo& g) { l->setGeometry(g.left, g.top, g.width, g.height); };
  poe(panFAT, b.fat);
  poe(panCMV, b.cmv);
  poe(panGV, b.gv);
  poe(panMC, b.mc);
  poe(panGF, b.gf);
  poe(panLucro, b.lucro);
  Pinta(panMC, QColor(0, 0, 128), b.mcNegativa ? QColor(Qt::red) : QColor(Qt::white));
  const QColor corLucro = b.prejuizo ? QColor(Qt::red) : QColor(0, 128, 128);
  Pinta(panLucro, corLucro, Qt::black);
  panLucro->setText(b.prejuizo ? QStringLiteral("P") : QStringLiteral("L"));
  panLucro->setToolTip(b.prejuizo ? QStringLiteral("Prejuizo") : QStringLiteral("Lucro"));
  labLucro->setText(b.prejuizo ? QStringLiteral("Prejuizo:") : QStringLiteral("Lucro:"));
  Pinta(ediLucro, corLucro, Qt::black);
  // Kept so that the last drawing can be read after the call, whichever caller asked for it.
  Ultimo = b;
  return b;
}

void TPainelResultado::OcultaGastoFixo(bool ocultar) {
  for (QWidget* w : std::initializer_list<QWidget*>{ediGF, labPercGF, labGF, panGF, ediLucro, labPercLucro, labLucro,
                                                    panLucro})
    w->setVisible(!ocultar);
  // Without the fixed-cost and profit rows the bars need two rows of the
  // full height and the value boxes four lines.
  panBarras->setMinimumHeight(ocultar ? 0 : 15 + 44 * 4 + 15);
  // The value grid is the first item because the constructor adds it before the bars; changing
  // that order would make this lookup fail and leave the spacing as it is. A spacing of -1 gives
  // the style's default back.
  if (auto* valores = qobject_cast<QGridLayout*>(layout()->itemAt(0)->layout()))
    valores->setVerticalSpacing(ocultar ? 2 : -1);
  layout()->setContentsMargins(ocultar ? QMargins(6, 0, 6, 0) : QMargins(9, 9, 9, 9));
}

// ---- the form ------------------------------------------------------------------------------

void PreparaBotoesAnalise(TfTovOkCan& f, TTovGrade& grade, QPushButton*& apresentar, QMenu*& pop, QAction*& imprimir) {
  // The dialog's OK button is reused as the present button, and the three reference parameters
  // hand the button, menu and action to the caller, which connects them.
  apresentar = f.btnOK;
  apresentar->setText(QStringLiteral("&Apresentar Resultado da Nota"));
  apresentar->setObjectName(QStringLiteral("btnApresentar"));
  // The width is measured from the text, which must already be set, plus 24 pixels for the
  // button's edges.
  apresentar->setFixedWidth(apresentar->fontMetrics().horizontalAdvance(apresentar->text()) + 24);
  f.btnCancela->setText(QStringLiteral("Sai&r"));
  f.btnCancela->setIcon(f.style()->standardIcon(QStyle::SP_DialogCloseButton, nullptr, &f));  // the exit glyph
  f.btnHelp->hide();
  // Cuts every connection of the cancel button's signals, so a form must call this function before
  // it connects its own handler, as TfrmVerMargem does.
  QObject::disconnect(f.btnCancela, nullptr, nullptr, nullptr);
  pop = new QMenu(&grade);
  imprimir = pop->addAction(QStringLiteral("Imprimir"));
  imprimir->setObjectName(QStringLiteral("Imprimir1"));
  grade.setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is both a child of the grid and the context of the connection, so the two end
  // together. The point arrives in viewport coordinates for a scrolling view, hence the mapping
  // through the viewport.
  QObject::connect(&grade, &QWidget::customContextMenuRequested, pop,
                   [pop, &grade](const QPoint& p) { pop->exec(grade.viewport()->mapToGlobal(p)); });
}

// Modal execution and printing go through replaceable static functions, so a caller can run the
// form without a dialog loop or a report. Being static, a replacement applies to all instances.
std::function<int(TfrmVerMargem&)> TfrmVerMargem::ExecutaModal = [](TfrmVerMargem& f) { return f.exec(); };
std::function<void(const QString&, db::DataSet&)> TfrmVerMargem::ImprimeDados = ImprimeDadosAnalise;

void ImprimeDadosAnalise(const QString& titulo, db::DataSet& dados) {
  TrelCadBa rel;
  rel.ImprimeDataSet(titulo, dados, false);
}

TfrmVerMargem::TfrmVerMargem(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmVerMargem"));
  setWindowTitle(QStringLiteral("Análise de Rentabilidade"));
  HelpContext = 1469;
  auto* lay = new QVBoxLayout(pnlCentro);
  panSuperior = new QFrame(pnlCentro);
  panSuperior->setObjectName(QStringLiteral("panSuperior"));
  auto* laySup = new QVBoxLayout(panSuperior);
  painel = new TPainelResultado(panSuperior);
  laySup->addWidget(painel);
  lay->addWidget(panSuperior);
  griMargem = new TTovGrade(pnlCentro);
  griMargem->setObjectName(QStringLiteral("griMargem"));
  lay->addWidget(griMargem, 1);
  auto* layPref = new QHBoxLayout;
  labTipoPref = new QLabel(QStringLiteral("Margem de Contribuição da Nota:"), pnlCentro);
  labTipoPref->setObjectName(QStringLiteral("labTipoPref"));
  panPreferencia = new QLabel(pnlCentro);
  panPreferencia->setObjectName(QStringLiteral("panPreferencia"));
  panPreferencia->setMinimumWidth(200);
  panPreferencia->setAutoFillBackground(true);
  layPref->addWidget(labTipoPref);
  layPref->addWidget(panPreferencia, 1);
  lay->addLayout(layPref);

  PreparaBotoesAnalise(*this, *griMargem, btnApresentar, popMargem, Imprimir1);
  // Protegido wraps the handlers that draw or print; cancelling only closes the dialog and is
  // connected directly.
  connect(btnApresentar, &QPushButton::clicked, this, [this] { Protegido([this] { btnApresentarClick(); }); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { btnCancelaClick(); });
  connect(Imprimir1, &QAction::triggered, this, [this] { Protegido([this] { Imprimir1Click(); }); });

  // Creation: the recalculation switch, the margin module and the statements.
  CalcDinRent = dm_.ParamLogico(QStringLiteral("CALCDINRENT")) == QLatin1String("S");
  dmMargem = new TdmMargem(dm_, this);
  queItens = new db::Query(this, &dm_.dba);
  queItens->setObjectName(QStringLiteral("queItens"));
  queContaItens = new db::Query(this, &dm_.dba);
  queContaItens->setObjectName(QStringLiteral("queContaItens"));
  memMargem = new db::MemoryTable(this);
  memMargem->setObjectName(QStringLiteral("memMargem"));
  // The memory table holds the note's totals under the same six names as the item query, so both
  // can be read by the same column list.
  for (const char* c : frmVerMargem::kColunasResultado)
    memMargem->FieldDefs.push_back({QLatin1String(c), db::FieldType::Float, 0, false});
  // MontaSQL comes first because it adds the PREFERENCIA field, whose label and visibility
  // CarregaPreferencias then sets.
  MontaSQL();
  CarregaPreferencias();
  griMargem->SetDataSet(queItens);
  griMargem->Modelo()->SetColumnOrder({QStringLiteral("CODPROD"), QStringLiteral("DESCRPROD"), QStringLiteral("QTDNEG"),
                                       QStringLiteral("VLRUNIT"), QStringLiteral("VLRLIQ"), QStringLiteral("VLRTOT"),
                                       QStringLiteral("PRECOTAB"), QStringLiteral("MARCA"), QStringLiteral("PREFERENCIA")});
  // Only the preference column is coloured, with the two hidden colour fields of the same row.
  // When a colour cannot be read an empty value is returned and the grid keeps its default.
  griMargem->Modelo()->CellStyle = [this](const db::Field& f, int row, int role) -> QVariant {
    if (f.FieldName() != QLatin1String("PREFERENCIA")) return {};
    const int iFonte = queItens->FieldByName(QStringLiteral("CORFONTE")).Index();
    const int iFundo = queItens->FieldByName(QStringLiteral("CORFUNDO")).Index();
    QColor c;
    if (role == Qt::BackgroundRole && rentab::LeCor(queItens->TextAt(row, iFundo, false), c)) return c;
    if (role == Qt::ForegroundRole && rentab::LeCor(queItens->TextAt(row, iFonte, false), c)) return c;
    return {};
  };
  griMargem->installEventFilter(this);
  // Redraws when the grid's current row changes, unless FormShow has switched drawing off while it
  // walks the rows.
  connect(griMargem->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (desenhaRolagem_) queItensAfterScroll();
  });
  resize(900, 620);
}

TfrmVerMargem::~TfrmVerMargem() = default;

// Builds a derived table with the note's index values. Grouping by all its columns folds identical
// view rows into one; two equal rows would otherwise double each item in the join and so double
// the sums. INDITENS2 is read only where the view has it. Both %1 marks receive the same column
// list.
QString IndicesDaNota(db::Connection& c) {
  QString colunas = QStringLiteral("V.NUNOTA, V.INDITENS, V.VLRITENS");
  if (c.Catalog().ColumnExists(QStringLiteral("VGFCAB"), QStringLiteral("INDITENS2")))
    colunas += QStringLiteral(", V.INDITENS2");
  return QStringLiteral("(SELECT %1 FROM VGFCAB V WHERE V.NUNOTA = :NUNOTA GROUP BY %1) VCA").arg(colunas);
}

// Assembles a statement in stages: six placeholder lines, the caller's columns, the margin
// module's FROM part and the grouping. The placeholders sit at positions 1 to 6, right after
// SELECT, and are replaced by position at the end, so nothing may be inserted before them. The
// caller's columns must start with a comma, since they follow the sixth expression.
void MontaSqlMargem(TdmMargem& m, db::Query& q, const QStringList& colunas, const QString& grupo) {
  QStringList sql{QStringLiteral("SELECT"),
                  QStringLiteral("/* não mexer 1 */"),
                  QStringLiteral("/* não mexer 2 */"),
                  QStringLiteral("/* não mexer 3 */"),
                  QStringLiteral("/* não mexer 4 */"),
                  QStringLiteral("/* não mexer 5 */"),
                  QStringLiteral("/* não mexer 6 */")};
  sql << colunas;
  // The tables and joins are those of the margin module's own statement
  // (its cost keys and seller join already fitted), the index view read
  // once for the note.
  if (!m.Preparado()) m.Preparar(true);
  const QStringList base = m.queMargem->SQL;
  const qsizetype from = base.indexOf(QStringLiteral("FROM TGFCAB"));
  // Copies the module's statement from its FROM line to the end. If no line is exactly that text,
  // the loop starts at the end and copies nothing.
  for (qsizetype i = from < 0 ? base.size() : from; i < base.size(); ++i) {
    QString linha = base[i];
    linha.replace(QStringLiteral(", VGFCAB VCA"), QStringLiteral(", ") + IndicesDaNota(q.Database()));
    sql << linha;
  }
  if (!grupo.isEmpty()) sql << QStringLiteral("GROUP BY ") + grupo;
  q.SQL = sql;
  m.AjustarQuery(q);
  // The list is read back because AjustarQuery works on the query's own SQL, and the earlier copy
  // would lose its changes.
  sql = q.SQL;
  // These columns begin with a comma and continue the GROUP BY, which works only while that is the
  // last line. Callers therefore add their ORDER BY after this function returns.
  if (!grupo.isEmpty() && sql.join(QLatin1Char('\n')).contains(QLatin1String(":DESCMAX")))
    sql << QStringLiteral(", ITE.STATUSNOTA, ITE.AD_VLROUTROS, PRO.DESCMAX, TGFCAB.PERCDESC, TGFCAB.TIPMOV");
  sql[1] = m.SqlCustoVariavel();
  sql[2] = m.SqlCustoGerencial();
  sql[3] = m.SqlParteCustoFixo();
  sql[4] = m.SqlValorVenda();
  sql[5] = m.SqlLucro();
  sql[6] = m.SqlMargemContrib();
  q.SQL = sql;
  // The parameter is set after the final text is in the query, since assigning SQL later could
  // bring in a statement without the value.
  m.SetaDescMax(q);
}

// Prepares the item statement, its column display, the calculated preference fields and the
// counting query. Unit values are totals divided by quantities: lines of 2 units for 20 and 3
// units for 35 give 55 / 5 = 11. NULLIF turns a zero quantity into a null result instead of a
// division error.
void TfrmVerMargem::MontaSQL() {
  dmMargem->Preparar(true);
  // One row per product on every engine.
  MontaSqlMargem(*dmMargem, *queItens,
                 {QStringLiteral(", ITE.CODPROD, PRO.DESCRPROD, SUM(ITE.QTDNEG) AS QTDNEG,"),
                  QStringLiteral("  SUM(ITE.VLRTOT) / NULLIF(SUM(ITE.QTDNEG), 0) AS VLRUNIT,"),
                  QStringLiteral("  SUM((ITE.VLRTOT - ITE.VLRDESC + ITE.VLRIPI + ITE.VLRSUBST) * VCA.INDITENS) / "
                                 "NULLIF(SUM(ITE.QTDNEG), 0) AS VLRLIQ,"),
                  QStringLiteral("  SUM((ITE.VLRTOT - ITE.VLRDESC + ITE.VLRIPI + ITE.VLRSUBST) * VCA.INDITENS) AS VLRTOT,"),
                  QStringLiteral("  ITE.VLRCUS AS PRECOTAB, PRO.MARCA")},
                 QStringLiteral("ITE.CODPROD, PRO.DESCRPROD, ITE.VLRCUS, PRO.MARCA"));
  // Added only now, because MontaSqlMargem may still lengthen the GROUP BY at the end of the text.
  // VLRCUS is part of that grouping, so a product takes one row for each different VLRCUS.
  queItens->SQL << QStringLiteral("ORDER BY ITE.CODPROD");
  rentab::PrefixaDonoFuncoes(queItens->SQL, dmMargem->Banco(), dm_.UsuarioBanco);

  using frmVerMargem::kMascaraValorCol;
  struct Coluna {
    const char *nome, *legenda;
    bool visivel;
    const char* formato;
  };
  // The table is static, so the handler below can use it without a capture after this method has
  // returned. The six result columns are hidden but remain readable for the drawing and can be
  // shown for printing.
  static const Coluna colunas[] = {
      {"CUSTOVARIAVEL", "Gasto Variável", false, kMascaraValorCol},
      {"CUSTOGERENCIAL", "Custo Gerencial", false, kMascaraValorCol},
      {"PARTCUSTOFIXO", "Gasto Fixo", false, kMascaraValorCol},
      {"VALORVENDA", "Faturamento", false, kMascaraValorCol},
      {"LUCRO", "Lucro", false, kMascaraValorCol},
      {"MARGEMCONTRIB", "Margem Contrib.", false, kMascaraValorCol},
      {"CODPROD", "Cód.Produto", true, ""},
      {"DESCRPROD", "Descrição do Produto", true, ""},
      {"QTDNEG", "Qtde.", true, kMascaraValorCol},
      {"VLRUNIT", "Vlr.Unitário", true, kMascaraValorCol},
      {"VLRLIQ", "Vlr.Líquido", true, kMascaraValorCol},
      {"VLRTOT", "Vlr.Total", true, kMascaraValorCol},
      {"PRECOTAB", "Preço Tabela", true, kMascaraValorCol},
      {"MARCA", "Marca", true, ""},
  };
  queItens->OnFieldsDefined = [](db::DataSet& ds) {
    for (const Coluna& c : colunas) {
      db::Field* f = ds.FindField(QLatin1String(c.nome));
      if (!f) continue;
      f->DisplayLabel = QString::fromUtf8(c.legenda);
      f->Visible = c.visivel;
      // An empty format means the field keeps its own default.
      if (*c.formato) f->DisplayFormat = QLatin1String(c.formato);
    }
    if (db::Field* f = ds.FindField(QStringLiteral("DESCRPROD"))) f->DisplayWidth = 40;
    if (db::Field* f = ds.FindField(QStringLiteral("MARCA"))) f->DisplayWidth = 10;
  };
  db::Field& pref = queItens->AddCalcField(QStringLiteral("PREFERENCIA"), db::FieldType::String, 30);
  pref.DisplayLabel = QStringLiteral("Preferência");
  pref.DisplayWidth = 30;
  queItens->AddCalcField(QStringLiteral("CORFONTE"), db::FieldType::String, 30).Visible = false;
  queItens->AddCalcField(QStringLiteral("CORFUNDO"), db::FieldType::String, 30).Visible = false;
  // Classifies each row as it is calculated. Without an active preference the three fields stay
  // unset, so no cell of the column is coloured.
  queItens->OnCalcFields = [this](db::DataSet& ds) {
    const QString tipo = TipoPreferencia();
    if (!rentab::PreferenciaAtiva(tipo)) return;
    const rentab::TFaixa faixa = FaixaDaLinha();
    ds.FieldByName(QStringLiteral("PREFERENCIA")).SetAsString(faixa.texto);
    ds.FieldByName(QStringLiteral("CORFONTE")).SetAsString(faixa.corFonte);
    ds.FieldByName(QStringLiteral("CORFUNDO")).SetAsString(faixa.corFundo);
  };
  queItens->AfterScroll = [this](db::DataSet&) {
    if (desenhaRolagem_) queItensAfterScroll();
  };

  // Distinct item lines under the same grouping, without the cost join: the
  // rows the analysis would show if every item had a cost.
  queContaItens->SQL = QStringList{
      QStringLiteral("SELECT COUNT(1) * 1.0  AS CONTADOR"),
      QStringLiteral("FROM TGFITE ITE, TGFPRO PRO"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("/* vemmp AND ITE.USOPROD <> 'D' vemmp */"),
      QStringLiteral("GROUP BY ITE.CODPROD, PRO.DESCRPROD, ITE.VLRCUS, PRO.MARCA")};
}

// The braces fill the structure by position, so this order must follow its declaration;
// btnApresentarClick lists the totals in the same order.
rentab::TResultado TfrmVerMargem::ResultadoDaLinha() const {
  using conv::Quantia;
  return {Quantia(*queItens, "LUCRO"), Quantia(*queItens, "PARTCUSTOFIXO"), Quantia(*queItens, "MARGEMCONTRIB"),
          Quantia(*queItens, "CUSTOVARIAVEL"), Quantia(*queItens, "CUSTOGERENCIAL"), Quantia(*queItens, "VALORVENDA")};
}

// Uses the bar calculation only for its percentages and ignores the rectangles. The preference
// type decides whether profit or contribution margin is compared with the bands.
rentab::TFaixa TfrmVerMargem::FaixaDaLinha() const {
  const rentab::TBarras b = rentab::DesenhaBarras(ResultadoDaLinha());
  return rentab::FaixaPreferencia(Preferencias, TipoPreferencia() == rentab::kPrefLucro ? b.percLucro : b.percMC);
}

void TfrmVerMargem::CarregaPreferencias() {
  Preferencias.clear();
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, QStringLiteral("ESTUPRAR"), Preferencias);
  // A user without settings falls back to those of user 0; the test on the code avoids reading the
  // same empty settings twice.
  if (Preferencias.isEmpty() && dm_.CodUsuLogado != 0)
    dm_.CarregarConfiguracao(0, QStringLiteral("ESTUPRAR"), Preferencias);
  const QString tipo = TipoPreferencia();
  const bool ativa = rentab::PreferenciaAtiva(tipo);
  labTipoPref->setVisible(ativa);
  panPreferencia->setVisible(ativa);
  if (db::Field* f = queItens->FindField(QStringLiteral("PREFERENCIA"))) {
    f->Visible = ativa;
    if (ativa) f->DisplayLabel = tipo;
  }
}

QString TfrmVerMargem::TipoPreferencia() const { return rentab::TipoPreferencia(Preferencias); }

// Shows the band of the whole note, while FaixaDaLinha does it for one row. Without an active
// preference the method leaves the labels alone, as CarregaPreferencias has hidden them.
void TfrmVerMargem::ExibePreferenciaNota(num::Decimal percMC, num::Decimal percLucro) {
  const QString tipo = TipoPreferencia();
  if (!rentab::PreferenciaAtiva(tipo)) return;
  const rentab::TFaixa f = rentab::FaixaPreferencia(Preferencias, tipo == rentab::kPrefLucro ? percLucro : percMC);
  labTipoPref->setText(tipo + QStringLiteral(" da Nota:"));
  panPreferencia->setText(f.texto);
  // Black on white is the starting choice for a colour that LeCor does not set.
  QColor fonte(Qt::black), fundo(Qt::white);
  rentab::LeCor(f.corFonte, fonte);
  rentab::LeCor(f.corFundo, fundo);
  QPalette p = panPreferencia->palette();
  p.setColor(QPalette::Window, fundo);
  p.setColor(QPalette::WindowText, fonte);
  panPreferencia->setPalette(p);
}

// Prepares and shows the form for one note. A `codUsu` of -1 stands for the logged-in user, and
// that user's setting decides whether the values panel and the present button appear; the grid is
// shown in either case.
void TfrmVerMargem::Exibir(qint64 nuNota, int codUsu) {
  NuNota = nuNota;
  if (CalcDinRent) {
    const QString status =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                         {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
            .toString()
            .trimmed();
    // Notes with status 'L' keep their stored taxes. For the others the recalculation must be
    // committed before FormShow reads the margin, and the commit comes only after the four
    // calculations have succeeded.
    if (status != QLatin1String("L")) {
      // The note's stored taxes made current before the margin is read.
      db::Transaction t(dm_.dba);
      TdmNumeracaoMotor& num = DmNumeracao();
      num.CalculaPIS(nuNota);
      num.CalculaCOFINS(nuNota);
      num.CalculaCSLL(nuNota);
      num.CalculaImpostosAcessorios(nuNota, true, true, true, true, true);
      t.Commit();
    }
  }
  const int usuario = codUsu == -1 ? dm_.CodUsuLogado : codUsu;
  ExibeValores = dm_.dba
                     .SelectValue(QStringLiteral("SELECT EXIBIRVALANALRENT FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                  {{QStringLiteral("CODUSU"), db::BoundValue{usuario}}})
                     .toString()
                     .trimmed() == QLatin1String("S");
  panSuperior->setVisible(ExibeValores);
  btnApresentar->setVisible(ExibeValores);
  // Called directly, so the data is loaded and drawn before the dialog runs.
  FormShow();
  ExecutaModal(*this);
}

void TfrmVerMargem::FormShow() {
  // The loop below moves through the rows, and each move would redraw the panel; drawing is
  // switched on again at the end of this method.
  desenhaRolagem_ = false;
  queItens->Close();
  queItens->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota);
  dmMargem->SetaDescMax(*queItens);
  if (!memMargem->Active()) memMargem->Open();
  // Each showing adds a new record and leaves the earlier ones in place. The cursor stays on the
  // new one, which is the record btnApresentarClick reads.
  memMargem->Append();
  queItens->Open();
  num::Decimal soma[6];
  int linhas = 0;
  // Adds the six columns over the rows in decimal arithmetic: two products with a LUCRO of 10 and
  // -4 give 6 for the note. An empty query leaves the sums at zero.
  for (queItens->First(); !queItens->Eof(); queItens->Next()) {
    for (int i = 0; i < 6; ++i) soma[i] += conv::Quantia(*queItens, frmVerMargem::kColunasResultado[i]);
    ++linhas;
  }
  for (int i = 0; i < 6; ++i)
    memMargem->FieldByName(QLatin1String(frmVerMargem::kColunasResultado[i])).SetAsFloat(soma[i].Valor());
  queItens->First();
  memMargem->Post();

  queContaItens->Close();
  queContaItens->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota);
  queContaItens->Open();
  // The counting query returns one record per group, so it is the number of records that matters,
  // not the value of CONTADOR. With 5 groups in the note and 4 rows in the analysis, one has no
  // cost and the message appears.
  const int distintos = queContaItens->RecordCount();
  queContaItens->Close();
  painel->panFAT->setGeometry(13, 15, 343, painel->panFAT->height());
  if (distintos != linhas)
    ui::MessageDlg(QStringLiteral("Não serão apresentados todos os Produtos desta NF porque \r\nalguns produtos estão sem "
                                  "Custo!"),
                   ui::MsgDlgType::Information, ui::mbOK);
  // Draws the totals after the grid has gone back to its first row, so the window opens with the
  // note's figures and not with those of an item.
  btnApresentarClick();
  desenhaRolagem_ = true;
}

rentab::TBarras TfrmVerMargem::DesenhaResultado(const rentab::TResultado& r) { return painel->Desenha(r); }

// Reads the totals from the memory table instead of the query, so the note's result can be brought
// back after the panel has shown single items. The percentages of that drawing then choose the
// note's band.
void TfrmVerMargem::btnApresentarClick() {
  using conv::Quantia;
  const rentab::TResultado r{Quantia(*memMargem, "LUCRO"),         Quantia(*memMargem, "PARTCUSTOFIXO"),
                             Quantia(*memMargem, "MARGEMCONTRIB"), Quantia(*memMargem, "CUSTOVARIAVEL"),
                             Quantia(*memMargem, "CUSTOGERENCIAL"), Quantia(*memMargem, "VALORVENDA")};
  const rentab::TBarras b = DesenhaResultado(r);
  ExibePreferenciaNota(b.percMC, b.percLucro);
}

void TfrmVerMargem::btnCancelaClick() { reject(); }

void TfrmVerMargem::queItensAfterScroll() {
  // A closed query or one at either end mark is not drawn, so the panel keeps its last figures.
  if (!queItens->Active() || queItens->Bof() || queItens->Eof()) return;
  DesenhaResultado(ResultadoDaLinha());
}

// Draws the current row even when the query stands at its beginning, a case queItensAfterScroll
// skips; only a closed or empty query is left out.
void TfrmVerMargem::griMargemEnter() {
  if (queItens->Active() && !queItens->IsEmpty()) DesenhaResultado(ResultadoDaLinha());
}

// The print takes its columns from the fields' visibility, which the grid shares. The method
// records each flag before changing it, prints, and puts the flags back on success and on failure
// alike. The product code is hidden in both cases, the value columns are forced visible only with
// `comValores`.
void ImprimeAnalise(db::DataSet& dados, bool comValores) {
  const char* const valores[] = {"LUCRO", "CUSTOGERENCIAL", "CUSTOVARIAVEL", "MARGEMCONTRIB", "PARTCUSTOFIXO"};
  QHash<QString, bool> antes;
  auto guarda = [&](const char* c, bool visivel) {
    db::Field& f = dados.FieldByName(QLatin1String(c));
    antes[f.FieldName()] = f.Visible;
    f.Visible = visivel;
  };
  if (comValores)
    for (const char* c : valores) guarda(c, true);
  guarda("CODPROD", false);
  auto restaura = [&] {
    for (auto it = antes.cbegin(); it != antes.cend(); ++it) dados.FieldByName(it.key()).Visible = it.value();
  };
  try {
    TfrmVerMargem::ImprimeDados(QStringLiteral("Análise de Rentabilidade"), dados);
  } catch (...) {
    restaura();
    // Rethrown after the restore, so the caller still learns that printing failed.
    throw;
  }
  restaura();
}

// The user's right to see values on screen also decides whether they are printed.
void TfrmVerMargem::Imprimir1Click() { ImprimeAnalise(*queItens, ExibeValores); }

bool TfrmVerMargem::eventFilter(QObject* objeto, QEvent* e) {
  // Entering the grid draws its current row.
  if (objeto == griMargem && e->type() == QEvent::FocusIn) Protegido([this] { griMargemEnter(); });
  // The event is passed on after the drawing, so the grid still receives its focus.
  return TfTovOkCan::eventFilter(objeto, e);
}

void TfrmVerMargem::keyPressEvent(QKeyEvent* e) {
  // Escape or a key that yields text closes the form, Enter included. Arrows and function keys
  // carry no text and go to the base class. Only keys the focused widget did not use itself get
  // here.
  if (e->key() == Qt::Key_Escape || !e->text().isEmpty()) {
    btnCancelaClick();
    return;
  }
  TfTovOkCan::keyPressEvent(e);
}

// ---- the services -------------------------------------------------------------------------

namespace {
namespace frmVerMargem {

// Answers the analysis service by building a fresh form on the stack for each call, so no state
// passes from one note to the next. The calls return when the form is finished.
class TAnaliseCentral : public TAnaliseRentabilidade {
 public:
  TAnaliseCentral(TDmTSI& dm, QObject* dono) : TAnaliseRentabilidade(dono), dm_(dm) {}
  void ExibirAnaliseRentabilidade(qint64 nuNota, int codUsu) override {
    TfrmVerMargem form(dm_);
    form.Exibir(nuNota, codUsu);
  }
  void ExibirAnaliseRentabilidadeEdicao(qint64 nuNota) override {
    TfrmVerMargemEdicao form(dm_);
    form.Exibir(nuNota);
  }

 private:
  // Held by reference, so the data module must outlive this service.
  TDmTSI& dm_;
};

}  // namespace frmVerMargem
}  // namespace

void RegistraAnaliseRentabilidade(TDmTSI& dm) {
  // The factory captures `dm` by reference and may run long after this call, so `dm` must still
  // exist then. The created service is given the application object as its owner.
  RegistroAnaliseRentabilidade::Registra(
      [&dm] { return new frmVerMargem::TAnaliseCentral(dm, QCoreApplication::instance()); });
}
