/*
 * Lets the user fill one note item with boxes taken from production lots and stores that picking
 * as one unit of work. Prepara reads the item and empties the picking, BtnAplicarClick lists the
 * matching lots, AbreCaixas lists the boxes of the lot at hand, and double-clicks add boxes to
 * selecionadas_ and lotes_. These two lists and selecionado_ change together; AtualizaTotais
 * redraws the figures from them and decides whether OK is enabled. btnOKClick then passes copies
 * to GravaSeparacao, which locks, renumbers and writes. The item's keys must be loaded by Prepara
 * before a list is opened, since both statements bind them.
 */
#include "commercial/noteitems/dialogs/frmAtendeItemLoteProd.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <map>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/frmFiltros.h"
#include "base/rotinas.h"
#include "base/sqltexto.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmProd.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace {
namespace frmAtendeItemLoteProd {

// Groups the thousands and keeps three decimals, so 1234.5 is shown with 500 after the decimal
// mark. The read-only figures and both ESTOQUE columns share it, so weights can be compared by
// eye.
const char kFormato[] = "#,##0.000";
// The user's form settings of the dialog.
const char kConfiguracao[] = "ATEITEPROD";

// For display; the sums themselves stay in Decimal and are not read back from this text.
QString Figura(Decimal d) { return os::FormatFloat(QLatin1String(kFormato), d.Valor()); }

// A Qt view does not own its model, so the model is given its own owner (dono) and lives as long
// as that object, not as long as the view.
QTableView* Grade(QWidget* pai, const char* nome, db::DataSet* ds, QObject* dono) {
  auto* g = new QTableView(pai);
  g->setObjectName(QLatin1String(nome));
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setModel(new db::GridModel(ds, dono));
  g->verticalHeader()->setDefaultSectionSize(20);
  return g;
}

// The lots' statement as designed: the boxes with stock joined to their
// production plan; the weight range and the filter's conditions go in at
// the marker.
QStringList SqlLotes() {
  // One row per lot, market and planned dates, with the stock of its boxes summed. The marker sits
  // in the WHERE, so a weight range tests each box before the sum: boxes of 10 and 30 with a
  // minimum of 20 show the lot with 30. The marker has to stay a list entry of its own, because
  // AplicaFiltro looks for a whole line equal to it.
  return {QStringLiteral("SELECT ECX.CODEMP, ECX.CODLOCAL, ECX.CODPROD, NCX.DTPREVINI, NCX.DTPREVFIM, NCX.TPMERCADO,"),
          QStringLiteral("       ECX.CONTROLE, ECX.TIPMERCADO, SUM(ECX.ESTOQUE) AS ESTOQUE"),
          QStringLiteral("FROM TGFECX ECX"),
          QStringLiteral("INNER JOIN TGFNCX NCX ON NCX.LOTEPRODUCAO = ECX.CONTROLE AND NCX.TPMERCADO = ECX.TIPMERCADO"),
          QStringLiteral("       AND NCX.CODPROD = ECX.CODPROD"),
          QStringLiteral("WHERE ECX.CODEMP = :CODEMP AND ECX.CODLOCAL = :CODLOCAL AND ECX.CODPROD = :CODPROD"),
          QStringLiteral("  AND ECX.CONTROLE LIKE :CONTROLE AND ECX.TIPMERCADO = :TIPMERCADO AND ECX.ESTOQUE > 0"),
          QStringLiteral("/*FILTRO_ESTOQUE*/"),
          QStringLiteral("GROUP BY ECX.CODEMP, ECX.CODLOCAL, ECX.CODPROD, NCX.DTPREVINI, NCX.DTPREVFIM, NCX.TPMERCADO,"),
          QStringLiteral("         ECX.CONTROLE, ECX.TIPMERCADO")};
}
// The boxes of one lot, with the same marker.
QStringList SqlCaixas() {
  // Unlike the lots' statement this one has no ESTOQUE > 0, so boxes without stock are listed too
  // and the double-click handlers test the stock themselves. The market parameter is called
  // TPMERCADO here and TIPMERCADO in the lots' statement; each caller must bind the name of its
  // own text.
  return {QStringLiteral("SELECT ECX.CODEMP, ECX.CODLOCAL, ECX.CODPROD, ECX.CONTROLE, ECX.NROCAIXA, ECX.ESTOQUE,"),
          QStringLiteral("       ECX.TIPMERCADO, ECX.DHPRODUCAO, ECX.NROSERIAL"),
          QStringLiteral("FROM TGFECX ECX"),
          QStringLiteral("WHERE ECX.CODEMP = :CODEMP AND ECX.CODLOCAL = :CODLOCAL AND ECX.CODPROD = :CODPROD"),
          QStringLiteral("  AND ECX.CONTROLE = :CONTROLE AND ECX.TIPMERCADO = :TPMERCADO"),
          QStringLiteral("/*FILTRO_ESTOQUE*/")};
}

// The captions, formats and hidden columns of each list (the filter
// editors offer the same captions).
void RotulaLotes(db::Query& q) {
  // Run after Open, when the fields can be looked up. TPMERCADO is hidden because the join makes
  // it equal to TIPMERCADO, which is shown.
  for (const char* oculto : {"CODEMP", "CODLOCAL", "CODPROD", "TPMERCADO"})
    q.FieldByName(QLatin1String(oculto)).Visible = false;
  q.FieldByName(QStringLiteral("DTPREVINI")).DisplayLabel = QString::fromUtf8("Início Previsto");
  q.FieldByName(QStringLiteral("DTPREVFIM")).DisplayLabel = QStringLiteral("Fim Previsto");
  q.FieldByName(QStringLiteral("TIPMERCADO")).DisplayLabel = QStringLiteral("Mercado");
  q.FieldByName(QStringLiteral("CONTROLE")).DisplayLabel = QStringLiteral("Lote");
  q.FieldByName(QStringLiteral("ESTOQUE")).DisplayLabel = QStringLiteral("Estoque");
  q.FieldByName(QStringLiteral("ESTOQUE")).DisplayFormat = QLatin1String(kFormato);
}
void RotulaCaixas(db::Query& q) {
  const struct {
    const char* campo;
    const char* rotulo;
  } rotulos[] = {{"NROCAIXA", "Nro Caixa"}, {"ESTOQUE", "Estoque"}, {"DHPRODUCAO", "Dt. Hora Produção"},
                 {"NROSERIAL", "Nro Serial"}, {"CONTROLE", "Lote"}, {"TIPMERCADO", "Mercado"}};
  for (const auto& r : rotulos) q.FieldByName(QLatin1String(r.campo)).DisplayLabel = QString::fromUtf8(r.rotulo);
  for (const char* oculto : {"CODEMP", "CODLOCAL", "CODPROD"}) q.FieldByName(QLatin1String(oculto)).Visible = false;
  q.FieldByName(QStringLiteral("ESTOQUE")).DisplayFormat = QLatin1String(kFormato);
}

// The ORDER BY of a list: the column its field comes from, " Desc" when
// descending.
QString Ordem(const QString& campo, bool desc, const std::function<QString(const QString&)>& origem) {
  // The caller's origem turns the field name into what SQL can order by: for the lots, ESTOQUE
  // with desc set gives "SUM(ECX.ESTOQUE) Desc".
  return origem(campo) + (desc ? QStringLiteral(" Desc") : QString());
}

// A click on a column's title: that column orders the list, the direction
// flips. A column the query does not read from a table, or a list being
// edited, is refused.
void Reordena(db::Query& q, const QString& campo, QString& ordem, bool& desc) {
  // Both refusals are thrown before ordem and desc change, so a refused click leaves the present
  // order as it was.
  const db::Field* f = q.FindField(campo);
  if (!f || f->IsCalculated()) throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (q.State() == db::DataSetState::Edit || q.State() == db::DataSetState::Insert)
    throw Exception(QString::fromUtf8("É proibido reordenar enquanto em edição!"));
  // Upper case, because the column map's keys and the comparison with "ESTOQUE" are written that
  // way and are case-sensitive.
  ordem = f->FieldName().toUpper();
  // The flip does not look at which column was clicked before: from ascending, a click on CONTROLE
  // gives descending, and a following click on ESTOQUE gives ascending.
  desc = !desc;
}

}  // namespace frmAtendeItemLoteProd
}  // namespace

namespace fal = frmAtendeItemLoteProd;

// Executa runs the dialog through this variable, so assigning another function replaces the modal
// loop for all instances.
std::function<int(TfrmAtendeItemLoteProd&)> TfrmAtendeItemLoteProd::ExecutaModal = [](TfrmAtendeItemLoteProd& d) {
  return d.exec();
};

// Gives each list field its column with the table alias, which the joined statement needs:
// CODPROD, for one, exists in both tables. ESTOQUE stands here for the stock of a single box, as
// filter conditions go into the WHERE, where a SUM is not allowed; ordering the lots by it is
// handled apart in BtnAplicarClick.
const QHash<QString, QString>& TfrmAtendeItemLoteProd::ColunasFiltro() {
  static const QHash<QString, QString> colunas{
      {QStringLiteral("CODEMP"), QStringLiteral("ECX.CODEMP")},
      {QStringLiteral("CODLOCAL"), QStringLiteral("ECX.CODLOCAL")},
      {QStringLiteral("CODPROD"), QStringLiteral("ECX.CODPROD")},
      {QStringLiteral("CONTROLE"), QStringLiteral("ECX.CONTROLE")},
      {QStringLiteral("TIPMERCADO"), QStringLiteral("ECX.TIPMERCADO")},
      {QStringLiteral("ESTOQUE"), QStringLiteral("ECX.ESTOQUE")},
      {QStringLiteral("NROCAIXA"), QStringLiteral("ECX.NROCAIXA")},
      {QStringLiteral("NROSERIAL"), QStringLiteral("ECX.NROSERIAL")},
      {QStringLiteral("DHPRODUCAO"), QStringLiteral("ECX.DHPRODUCAO")},
      {QStringLiteral("DTPREVINI"), QStringLiteral("NCX.DTPREVINI")},
      {QStringLiteral("DTPREVFIM"), QStringLiteral("NCX.DTPREVFIM")},
      {QStringLiteral("TPMERCADO"), QStringLiteral("NCX.TPMERCADO")}};
  return colunas;
}

// Builds the widgets, both queries and the filter editors, but of the item it keeps just the key
// and movement type; its product, company and quantity come with Prepara. itens may be null: the
// dialog then still lists and picks, and btnOKClick refuses to store the picking.
TfrmAtendeItemLoteProd::TfrmAtendeItemLoteProd(TDmTSI& dm, QChar tipMov, qint64 nuNota, qint64 sequencia,
                                               QWidget* parent, TfrmNotaItensGrade* itens)
    : TfTovOkCan(parent), itens_(itens), dm_(dm) {
  setObjectName(QStringLiteral("frmAtendeItemLoteProd"));
  setWindowTitle(QString::fromUtf8("Separação de Carga"));
  item_.nuNota = nuNota;
  item_.sequencia = sequencia;
  item_.tipMov = tipMov;
  // The queries have to exist before the grids below, whose models are built over them.
  queTGFEST = new db::Query(this, &dm.dba);
  queTGFEST->setObjectName(QStringLiteral("queTGFEST"));
  queTGFECX = new db::Query(this, &dm.dba);
  queTGFECX->setObjectName(QStringLiteral("queTGFECX"));

  auto* raiz = new QHBoxLayout(pnlCentro);
  raiz->setContentsMargins(4, 4, 4, 4);
  // The user moves the bars between the panels; their sizes are kept.
  splLados = new QSplitter(Qt::Horizontal, pnlCentro);
  splLados->setObjectName(QStringLiteral("splLados"));
  // No panel can be dragged down to nothing, which also keeps the sizes stored on closing above
  // zero, as showEvent requires of a size it restores.
  splLados->setChildrenCollapsible(false);
  raiz->addWidget(splLados);
  // Left: the item's figures and the picked boxes.
  splEsquerda = new QSplitter(Qt::Vertical, splLados);
  splEsquerda->setObjectName(QStringLiteral("panLeft"));
  splEsquerda->setChildrenCollapsible(false);
  auto* grupoItem = new QGroupBox(QStringLiteral("Item do Pedido: "), splEsquerda);
  auto* figuras = new QFormLayout(grupoItem);
  // Makes one read-only, right-aligned figure and adds its row to the form at once, so the order
  // of the calls below is the order on screen.
  auto figura = [&](const char* nome, const QString& rotulo) {
    auto* e = new QLineEdit(grupoItem);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setMinimumWidth(100);
    figuras->addRow(rotulo, e);
    return e;
  };
  edtCodigo = new QLineEdit(grupoItem);
  edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
  edtCodigo->setReadOnly(true);
  edtCodigo->setMaximumWidth(90);
  edtDescricao = new QLineEdit(grupoItem);
  edtDescricao->setObjectName(QStringLiteral("edtDescricao"));
  edtDescricao->setReadOnly(true);
  edtDescricao->setMinimumWidth(260);
  {
    QPalette vermelho = edtDescricao->palette();
    vermelho.setColor(QPalette::Text, Qt::red);
    edtDescricao->setPalette(vermelho);
    auto* produto = new QHBoxLayout;
    produto->addWidget(edtCodigo);
    produto->addWidget(edtDescricao, 1);
    figuras->addRow(produto);
  }
  edtQtdePedido = figura("edtQtdePedido", QStringLiteral("Qtde Pedido"));
  edtQtdeSel = figura("edtQtdeSel", QStringLiteral("Qtde Selecionada"));
  edtDiferenca = figura("edtDiferenca", QString::fromUtf8("Diferença"));
  edtCaixa = figura("edtCaixa", QStringLiteral("Qtde Caixas"));
  grupoItem->setObjectName(QStringLiteral("panTopLeft"));
  auto* grupoSel = new QGroupBox(QStringLiteral("Itens Selecionados "), splEsquerda);
  auto* selLayout = new QVBoxLayout(grupoSel);
  // Starts without rows; AtualizaTotais fills them by column index, so the four titles must keep
  // the order it writes in: lot, box number, serial, weight.
  gridSelecionadas = new QTableWidget(0, 4, grupoSel);
  gridSelecionadas->setObjectName(QStringLiteral("gridSelecionadas"));
  gridSelecionadas->setHorizontalHeaderLabels(
      {QStringLiteral("Lote"), QStringLiteral("Nro Caixa"), QStringLiteral("Nro Serial"), QStringLiteral("Peso")});
  gridSelecionadas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridSelecionadas->verticalHeader()->setDefaultSectionSize(20);
  gridSelecionadas->horizontalHeader()->setStretchLastSection(true);
  // The first three columns get a fixed start width; the weight, being last, stretches over what
  // remains.
  for (int c = 0; c < 3; ++c) gridSelecionadas->setColumnWidth(c, 80);
  selLayout->addWidget(gridSelecionadas);
  auto* btnLimpar = new QPushButton(QStringLiteral("Li&mpar"), grupoSel);
  btnLimpar->setObjectName(QStringLiteral("btnLimpar"));
  selLayout->addWidget(btnLimpar, 0, Qt::AlignLeft);
  splEsquerda->setStretchFactor(1, 1);
  // Right: the production lots and the boxes of the current lot.
  splDireita = new QSplitter(Qt::Vertical, splLados);
  splDireita->setObjectName(QStringLiteral("panRight"));
  splDireita->setChildrenCollapsible(false);
  auto* grupoLotes = new QGroupBox(QString::fromUtf8("Lotes de Produção "), splDireita);
  grupoLotes->setObjectName(QStringLiteral("panRigthTop"));
  auto* lotesLayout = new QVBoxLayout(grupoLotes);
  auto* filtros = new QHBoxLayout;
  edtLoteProducao = new QLineEdit(grupoLotes);
  edtLoteProducao->setObjectName(QStringLiteral("edtLoteProducao"));
  cbxTipoMercado = new QComboBox(grupoLotes);
  cbxTipoMercado->setObjectName(QStringLiteral("cbxTipoMercado"));
  // The letter kept as item data is what the lots' query binds to TIPMERCADO, so a caption can
  // change freely but the letter must match the stored value. The first entry is the one selected
  // at the start, so the list begins with "N".
  cbxTipoMercado->addItem(QStringLiteral("Nacional"), QStringLiteral("N"));
  cbxTipoMercado->addItem(QStringLiteral("Estrangeiro"), QStringLiteral("E"));
  cbxTipoMercado->addItem(QStringLiteral("Segunda Qualidade"), QStringLiteral("S"));
  edtEstMin = new QLineEdit(grupoLotes);
  edtEstMin->setObjectName(QStringLiteral("edtEstMin"));
  edtEstMax = new QLineEdit(grupoLotes);
  edtEstMax->setObjectName(QStringLiteral("edtEstMax"));
  for (QLineEdit* e : {edtEstMin, edtEstMax}) {
    e->setMinimumWidth(60);
    e->setMaximumWidth(80);
  }
  edtLoteProducao->setMinimumWidth(70);
  BtnFiltro = new QPushButton(QStringLiteral("&Filtro"), grupoLotes);
  BtnFiltro->setObjectName(QStringLiteral("BtnFiltro"));
  BtnFiltro->setCheckable(true);
  auto* BtnAplicar = new QPushButton(QStringLiteral("&Aplicar"), grupoLotes);
  BtnAplicar->setObjectName(QStringLiteral("BtnAplicar"));
  filtros->addWidget(new QLabel(QStringLiteral("Lote:"), grupoLotes));
  filtros->addWidget(edtLoteProducao, 1);
  filtros->addWidget(new QLabel(QStringLiteral("Tipo de Mercado:"), grupoLotes));
  filtros->addWidget(cbxTipoMercado);
  filtros->addWidget(new QLabel(QStringLiteral("Faixa de Peso  De"), grupoLotes));
  filtros->addWidget(edtEstMin);
  filtros->addWidget(new QLabel(QString::fromUtf8("Até"), grupoLotes));
  filtros->addWidget(edtEstMax);
  filtros->addWidget(BtnFiltro);
  filtros->addWidget(BtnAplicar);
  lotesLayout->addLayout(filtros);
  gridBuscaEstoque = fal::Grade(grupoLotes, "gridBuscaEstoque", queTGFEST, this);
  lotesLayout->addWidget(gridBuscaEstoque);
  auto* grupoCaixas = new QGroupBox(QStringLiteral("Estoque "), splDireita);
  auto* caixasLayout = new QVBoxLayout(grupoCaixas);
  gridEST = fal::Grade(grupoCaixas, "gridEST", queTGFECX, this);
  caixasLayout->addWidget(gridEST);
  auto* barraCaixas = new QHBoxLayout;
  btnFiltro2 = new QPushButton(QStringLiteral("&Filtro"), grupoCaixas);
  btnFiltro2->setObjectName(QStringLiteral("btnFiltro2"));
  btnFiltro2->setCheckable(true);
  btnAplicar2 = new QPushButton(QStringLiteral("&Aplicar"), grupoCaixas);
  btnAplicar2->setObjectName(QStringLiteral("btnAplicar2"));
  btnAplicar2->hide();
  barraCaixas->addWidget(btnFiltro2);
  barraCaixas->addWidget(btnAplicar2);
  barraCaixas->addStretch(1);
  caixasLayout->addLayout(barraCaixas);
  panRodape = new QLabel(QString::fromUtf8("Nº de Caixas do Lote: 0"), grupoCaixas);
  panRodape->setObjectName(QStringLiteral("panRodape"));
  caixasLayout->addWidget(panRodape);
  splLados->setStretchFactor(0, 2);
  splLados->setStretchFactor(1, 3);
  // A third for the item and the picked boxes until the user moves the bar.
  splLados->setSizes({330, 670});

  // Handlers throw to refuse an action, and an exception must not leave a Qt slot, so these
  // connections call them through Protegido.
  connect(BtnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { BtnAplicarClick(); }); });
  connect(btnLimpar, &QPushButton::clicked, this, [this] { Protegido([this] { btnLimparClick(); }); });
  connect(gridEST, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    Protegido([this, i] {
      // The query's current record does not follow the view by itself. It is walked from the first
      // record to the clicked row (row 2 takes two steps of Next), which holds because the view
      // shows the rows in the query's own order; gridESTDblClick then reads the current record.
      queTGFECX->First();
      for (int r = 0; r < i.row() && !queTGFECX->Eof(); ++r) queTGFECX->Next();
      gridESTDblClick();
    });
  });
  connect(gridBuscaEstoque, &QTableView::clicked, this, [this](const QModelIndex& i) {
    Protegido([this, i] {
      // The same walk for the lots, needed before AbreCaixas, which takes the lot and market from
      // the current record.
      queTGFEST->First();
      for (int r = 0; r < i.row() && !queTGFEST->Eof(); ++r) queTGFEST->Next();
      AbreCaixas();
    });
  });
  // The first click of a double-click has already moved to the lot and opened its boxes through
  // the connection above, so this handler needs no row.
  connect(gridBuscaEstoque, &QTableView::doubleClicked, this, [this] { Protegido([this] { gridBuscaEstoqueDblClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // A click on a column's title orders its list by that column.
  const auto titulo = [this](QTableView* g, void (TfrmAtendeItemLoteProd::*ordena)(const QString&)) {
    connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, g, ordena](int coluna) {
      Protegido([this, g, ordena, coluna] {
        auto* m = qobject_cast<db::GridModel*>(g->model());
        if (const db::Field* f = m ? m->FieldAt(coluna) : nullptr) (this->*ordena)(f->FieldName());
      });
    });
  };
  titulo(gridBuscaEstoque, &TfrmAtendeItemLoteProd::gridBuscaEstoqueTitleButtonClick);
  titulo(gridEST, &TfrmAtendeItemLoteProd::gridESTTitleButtonClick);
  // The filter editors, each over an empty list of its columns, kept under
  // the user's own key.
  const auto editor = [this, &dm](db::Query*& lista, const QStringList& sql, void (*rotula)(db::Query&),
                                  const char* chave, QPushButton* botao) {
    lista = new db::Query(this, &dm.dba);
    lista->SQL = sql;
    // A key of -1 is meant to match no row: the editor needs the fields, not data.
    for (const char* p : {"CODEMP", "CODLOCAL", "CODPROD"}) lista->ParamByName(QLatin1String(p)).SetAsInteger(-1);
    // What is still unset, such as the lot and the market, gets a blank, so no parameter is left
    // null when the list is opened.
    for (int i = 0; i < lista->Params().Count(); ++i)
      if (lista->Params()[i].IsNull()) lista->Params()[i].SetAsString(QStringLiteral(" "));
    lista->Open();
    rotula(*lista);
    auto* f = new TforFiltros(this);
    f->Query1 = lista;
    f->DefineColunas(ColunasFiltro());
    // The user's code is part of the key, so users keep separate filters, and the prefixes
    // "stqPrd" and "stqSCG" keep the lots' filter apart from the boxes' filter.
    f->Inicializa(QLatin1String(chave) + IntToStrZero(dm.CodUsuLogado, 4),
                  QString::fromUtf8("Filtros para Seleção de Produção"), botao);
    return f;
  };
  Filtros = editor(queFiltrosEst, fal::SqlLotes(), fal::RotulaLotes, "stqPrd", BtnFiltro);
  Filtros->setObjectName(QStringLiteral("forFiltros"));
  Filtros2 = editor(queFiltrosCx, fal::SqlCaixas(), fal::RotulaCaixas, "stqSCG", btnFiltro2);
  Filtros2->setObjectName(QStringLiteral("forFiltros2"));
  // "&Filtro" opens its editor; its OK lists again.
  const auto abre = [this](TforFiltros* f, QPushButton* botao) {
    connect(botao, &QPushButton::clicked, this, [f, botao] {
      // The button shows whether a filter is kept, not the click.
      botao->setChecked(f->TemFiltro());
      // open() returns at once without waiting for the user; the new listing is started by the
      // accepted signals connected below.
      f->open();
    });
  };
  abre(Filtros, BtnFiltro);
  abre(Filtros2, btnFiltro2);
  connect(Filtros, &QDialog::accepted, this, [this] { Protegido([this] { BtnAplicarClick(); }); });
  connect(Filtros2, &QDialog::accepted, this, [this] { Protegido([this] { btnAplicar2Click(); }); });
  connect(btnAplicar2, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicar2Click(); }); });
  btnOK->setEnabled(false);
  // The left side keeps room for the figures and the picked boxes beside
  // the lots' filter row.
  splEsquerda->setMinimumWidth(270);
  resize(1100, 560);
  FormCreate();
}

// Runs for a dialog closed by OK or by cancelling alike, so the panel sizes are kept either way.
TfrmAtendeItemLoteProd::~TfrmAtendeItemLoteProd() {
  // The sizes the user left, once the dialog was laid out on screen.
  if (!tamanhos_) return;
  // An exception leaving a destructor would end the program, so whatever the settings raise is
  // stopped here.
  try {
    QStringList conf;
    // The stored lines are read again and just three keys are replaced, so other lines kept under
    // the same settings name survive the save.
    dm_.CarregarConfiguracao(static_cast<int>(dm_.CodUsuLogado), QLatin1String(fal::kConfiguracao), conf);
    // Removes the lines that start with the key and appends one new line, so a key is not stored
    // twice. The "=" belongs to the prefix so that a longer key with the same beginning is not
    // removed along with it.
    const auto poe = [&conf](const QString& chave, int valor) {
      const QString prefixo = chave + QLatin1Char('=');
      conf.erase(std::remove_if(conf.begin(), conf.end(), [&](const QString& l) { return l.startsWith(prefixo); }),
                 conf.end());
      conf << prefixo + QString::number(valor);
    };
    // One size per splitter is enough, since showEvent derives the second from the total. The two
    // vertical splitters keep a height, the horizontal one a width.
    poe(QStringLiteral("panTopLeft_alt"), splEsquerda->sizes().value(0));
    poe(QStringLiteral("panRigthTop_alt"), splDireita->sizes().value(0));
    poe(QStringLiteral("panLeft_lag"), splLados->sizes().value(0));
    dm_.SalvarConfiguracao(static_cast<int>(dm_.CodUsuLogado), QLatin1String(fal::kConfiguracao), conf);
  } catch (const std::exception&) {
    // Sizes that cannot be kept are not worth an error on closing.
  }
}

// A dialog can be shown more than once; the stored sizes are applied the first time, so later
// shows keep what the user has moved since. The flag also tells the destructor that there are real
// sizes to save.
void TfrmAtendeItemLoteProd::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  if (tamanhos_) return;
  // Set before the settings are read, so a read that fails is not tried again on the next show.
  tamanhos_ = true;
  // The stored sizes, now that the panels have their room.
  QStringList conf;
  dm_.CarregarConfiguracao(static_cast<int>(dm_.CodUsuLogado), QLatin1String(fal::kConfiguracao), conf);
  // Returns 0 both for a key that is not stored and for text that is not a number; the loop below
  // takes 0 as "no stored size".
  const auto valor = [&conf](const char* chave) {
    const QString prefixo = QLatin1String(chave) + QLatin1Char('=');
    for (const QString& l : conf)
      if (l.startsWith(prefixo)) return l.mid(prefixo.size()).toInt();
    return 0;
  };
  for (auto [spl, chave] : {std::pair{splEsquerda, "panTopLeft_alt"}, std::pair{splDireita, "panRigthTop_alt"},
                            std::pair{splLados, "panLeft_lag"}}) {
    const int primeiro = valor(chave);
    const QList<int> atuais = spl->sizes();
    int total = 0;
    for (int t : atuais) total += t;
    // With 330 stored and panels adding up to 1000 the sizes become 330 and 670. A stored 1200
    // would leave nothing for the second panel, so it is ignored and the designed sizes stay.
    if (primeiro > 0 && atuais.size() == 2 && primeiro < total) spl->setSizes({primeiro, total - primeiro});
  }
}

// For movement types F and T the double-click handlers go on adding boxes after the ordered
// quantity is reached. The condition for OK is the same for all types.
bool TfrmAtendeItemLoteProd::Ilimitado() const {
  return item_.tipMov == QLatin1Char('F') || item_.tipMov == QLatin1Char('T');
}

// Loads the item and starts an empty picking; it opens no list, so the lots appear when the user
// applies the filter. maiorSequencia is the number after which further lots are counted.
void TfrmAtendeItemLoteProd::Prepara(int maiorSequencia) {
  const QList<QVariantMap> item = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CODPROD, CODEMP, CODLOCALORIG, QTDNEG FROM TGFITE WHERE NUNOTA = :NUNOTA"
                     " AND SEQUENCIA = :SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(item_.nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(item_.sequencia)}});
  // Without the item's row there is no product, company or local to list by, so the dialog is
  // refused before it is shown.
  if (item.isEmpty()) throw Exception(QString::fromUtf8("Erro na criação da tela de separação."));
  item_.codProd = static_cast<int>(conv::Inteiro(item.first(), "CODPROD"));
  item_.codEmp = static_cast<int>(conv::Inteiro(item.first(), "CODEMP"));
  item_.codLocal = static_cast<int>(conv::Inteiro(item.first(), "CODLOCALORIG"));
  pedido_ = Decimal::De(conv::Numero(item.first(), "QTDNEG"));
  edtCodigo->setText(QString::number(item_.codProd));
  edtDescricao->setText(CriarDmProd().DescrProd(item_.codProd).left(37));
  selecionado_ = Decimal();
  // The start value is kept beside the counter so that btnLimparClick can go back to it. The
  // numbers counted from it serve to tell lots apart while picking; GravaSeparacao assigns the
  // final ones.
  contador_ = contadorInicial_ = maiorSequencia;
  selecionadas_.clear();
  lotes_.clear();
  // A transfer's destination local: the item under minus its sequence.
  item_.codLocalDestino = static_cast<int>(
      dm_.dba
          .SelectValue(QStringLiteral("SELECT CODLOCALORIG FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                       {{QStringLiteral("NUNOTA"), conv::Int(item_.nuNota)},
                        {QStringLiteral("SEQUENCIA"), conv::Int(-item_.sequencia)}})
          .toLongLong());
  edtLoteProducao->clear();
  AtualizaTotais();
}

// Returns the result of the modal run; by the time it is accepted, a picking that was not empty
// has been stored by btnOKClick.
int TfrmAtendeItemLoteProd::Executa(int maiorSequencia) {
  Prepara(maiorSequencia);
  return ExecutaModal(*this);
}

// Puts the weight range and the editor's conditions into q and binds their values. q.SQL must have
// been set afresh by the caller: once conditions follow the marker, that line no longer equals it
// and would not be found again. Both lists read the same two weight fields, while each passes its
// own editor.
void TfrmAtendeItemLoteProd::AplicaFiltro(db::Query& q, TforFiltros* filtros) {
  // Empty or unreadable text counts as zero, and zero or less means no limit on that side, so the
  // condition is then left out.
  const Decimal minimo = Decimal::DeTextoRegional(edtEstMin->text().trimmed()).value_or(Decimal());
  const Decimal maximo = Decimal::DeTextoRegional(edtEstMax->text().trimmed()).value_or(Decimal());
  QString marca;
  if (minimo > Decimal()) marca += QStringLiteral(" AND ECX.ESTOQUE >= :ESTMIN");
  if (maximo > Decimal()) marca += QStringLiteral(" AND ECX.ESTOQUE <= :ESTMAX");
  // The editor's conditions name their columns through the lists' map and
  // carry every typed value as a parameter.
  QList<QPair<QString, db::BoundValue>> parametros;
  // Text and parameters are taken from the editor in the same pass, because the names in its
  // conditions have to find their values below.
  if (filtros && filtros->TemFiltro()) {
    // A refusal here stops the listing as a whole; the list is not opened with part of its filter.
    if (!filtros->MontaCondicoes()) throw Exception(QString::fromUtf8("Cancelado a pedido do usuário."));
    // The brackets keep an OR inside the user's conditions from loosening the company, local and
    // product tests around them.
    if (!filtros->Condicoes().isEmpty())
      marca += QStringLiteral(" AND (") + filtros->Condicoes().join(QLatin1Char(' ')) + QLatin1Char(')');
    parametros = filtros->ParametrosCondicoes();
  }
  const int linha = q.SQL.indexOf(QStringLiteral("/*FILTRO_ESTOQUE*/"));
  if (linha >= 0) q.SQL[linha] = QStringLiteral("/*FILTRO_ESTOQUE*/") + marca;
  if (minimo > Decimal()) q.ParamByName(QStringLiteral("ESTMIN")).SetAsFloat(minimo.Valor());
  if (maximo > Decimal()) q.ParamByName(QStringLiteral("ESTMAX")).SetAsFloat(maximo.Valor());
  for (const auto& [nome, valor] : parametros) {
    db::Param& p = q.ParamByName(nome);
    p.Value = valor.value;
    p.DataType = valor.type;
  }
}

// Rebuilds the lots' statement from the start on each call, as order and conditions are written
// into its text. The picking is not touched, so boxes can be gathered over several listings.
void TfrmAtendeItemLoteProd::BtnAplicarClick() {
  QStringList sql = fal::SqlLotes();
  // The lots are grouped, so ordering by stock must use the sum and not the single box's column. A
  // field that is not in the map is taken from TGFECX.
  SetaOrderBy(sql, fal::Ordem(ordemLotes_, descLotes_, [](const QString& campo) {
                if (campo == QLatin1String("ESTOQUE")) return QStringLiteral("SUM(ECX.ESTOQUE)");
                return ColunasFiltro().value(campo, QStringLiteral("ECX.") + campo);
              }));
  // The boxes are closed together with the lots, since the lot they belong to may not be in the
  // new list.
  queTGFECX->Close();
  queTGFEST->Close();
  queTGFEST->SQL = sql;
  AplicaFiltro(*queTGFEST, Filtros);
  queTGFEST->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(item_.codEmp);
  queTGFEST->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(item_.codLocal);
  queTGFEST->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(item_.codProd);
  const QString lote = edtLoteProducao->text().trimmed();
  // An empty field gives "%", which matches every lot; "12" gives "%12%", any lot containing 12. A
  // % or _ typed by the user works as a wildcard too.
  queTGFEST->ParamByName(QStringLiteral("CONTROLE")).SetAsString(QLatin1Char('%') + lote + (lote.isEmpty() ? QString() : QStringLiteral("%")));
  queTGFEST->ParamByName(QStringLiteral("TIPMERCADO")).SetAsString(cbxTipoMercado->currentData().toString());
  queTGFEST->Open();
  fal::RotulaLotes(*queTGFEST);
  if (auto* m = qobject_cast<db::GridModel*>(gridBuscaEstoque->model())) m->SetColumnOrder({});
  // After Open the first lot is the current one, so its boxes are shown at once; with no lot found
  // this resets the footer to zero.
  AbreCaixas();
}

// Lists again through the whole filter path, so the current lot goes back to the first one in the
// new order.
void TfrmAtendeItemLoteProd::gridBuscaEstoqueTitleButtonClick(const QString& campo) {
  fal::Reordena(*queTGFEST, campo, ordemLotes_, descLotes_);
  BtnAplicarClick();
}

// Only the boxes are read again; the lots and the current lot stay where they are.
void TfrmAtendeItemLoteProd::gridESTTitleButtonClick(const QString& campo) {
  fal::Reordena(*queTGFECX, campo, ordemCaixas_, descCaixas_);
  // The boxes of the lot at hand, in the new order.
  if (queTGFECX->Active()) AbreCaixas();
}

// The second editor narrows the boxes of the current lot and leaves the lots' list as it is.
void TfrmAtendeItemLoteProd::btnAplicar2Click() { AbreCaixas(); }

// Depends on the current record of queTGFEST and is called again after a change of lot, order or
// filter. The old boxes are closed first, so with no lot at hand none can be picked by mistake.
void TfrmAtendeItemLoteProd::AbreCaixas() {
  queTGFECX->Close();
  if (!queTGFEST->Active() || queTGFEST->IsEmpty()) {
    panRodape->setText(QString::fromUtf8("Nº de Caixas do Lote: 0"));
    return;
  }
  queTGFECX->SQL = fal::SqlCaixas();
  // By box number until a column's title orders the list.
  if (ordemCaixas_.isEmpty())
    SetaOrderBy(queTGFECX->SQL, QStringLiteral("ECX.NROCAIXA"));
  else
    SetaOrderBy(queTGFECX->SQL, fal::Ordem(ordemCaixas_, descCaixas_, [](const QString& campo) {
                  return QStringLiteral("ECX.") + campo;
                }));
  AplicaFiltro(*queTGFECX, Filtros2);
  queTGFECX->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(item_.codEmp);
  queTGFECX->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(item_.codLocal);
  queTGFECX->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(item_.codProd);
  // Lot and market come from the lot's row and not from the filter fields, so text typed but not
  // yet applied cannot mix boxes of another lot into the list.
  queTGFECX->ParamByName(QStringLiteral("CONTROLE")).SetAsString(queTGFEST->FieldByName(QStringLiteral("CONTROLE")).AsString());
  queTGFECX->ParamByName(QStringLiteral("TPMERCADO")).SetAsString(queTGFEST->FieldByName(QStringLiteral("TIPMERCADO")).AsString());
  queTGFECX->Open();
  fal::RotulaCaixas(*queTGFECX);
  if (auto* m = qobject_cast<db::GridModel*>(gridEST->model())) m->SetColumnOrder({});
  // Whole captions and figures ("Dt. Hora Produção", the weights).
  gridEST->resizeColumnsToContents();
  Decimal soma;
  // The sum walks the query to its end; First() afterwards puts the current record back on the
  // first box. Boxes of 12.5 and 7.25 give a footer of 2 boxes and a total of 19.75.
  for (queTGFECX->First(); !queTGFECX->Eof(); queTGFECX->Next())
    soma += Decimal::De(queTGFECX->FieldByName(QStringLiteral("ESTOQUE")).AsFloat());
  queTGFECX->First();
  panRodape->setText(QString::fromUtf8("Nº de Caixas do Lote: ") + QString::number(queTGFECX->RecordCount()) +
                     QStringLiteral(" Total Estoque: ") + fal::Figura(soma));
}

// Takes the current record of queTGFECX into the picking. The callers have to test for duplicates
// and stock first, as nothing is tested here. The values are copied because the query is reopened
// for other lots while the picking goes on.
void TfrmAtendeItemLoteProd::SelecionaCaixa() {
  db::DataSet& cx = *queTGFECX;
  TCaixa c;
  c.lote = cx.FieldByName(QStringLiteral("CONTROLE")).AsString();
  c.nroSerial = cx.FieldByName(QStringLiteral("NROSERIAL")).AsString();
  c.nroCaixa = static_cast<int>(cx.FieldByName(QStringLiteral("NROCAIXA")).AsInteger());
  // A box is taken with its whole stock and not split: with 10 still missing, a box of 12.5 counts
  // as 12.5 and the difference becomes -2.5.
  c.peso = Decimal::De(cx.FieldByName(QStringLiteral("ESTOQUE")).AsFloat());
  c.tipMercado = cx.FieldByName(QStringLiteral("TIPMERCADO")).AsString();
  c.dhProducao = cx.FieldByName(QStringLiteral("DHPRODUCAO")).Value();
  // The first lot stays on the item; any other takes the next sequence.
  auto lote = std::find_if(lotes_.begin(), lotes_.end(), [&](const TLote& l) { return l.controle == c.lote; });
  if (lote == lotes_.end()) {
    // With item sequence 3 and a greatest sequence of 7, the first lot picked gets 3, the second 8
    // and the third 9. A lot met again keeps the number it has.
    lotes_.push_back({lotes_.empty() ? static_cast<int>(item_.sequencia) : ++contador_, c.lote, Decimal()});
    // push_back can move the vector's elements, so the iterator is taken anew.
    lote = lotes_.end() - 1;
  }
  // The box carries its lot's sequence, which later ties its stored row to the note item made for
  // that lot.
  c.sequencia = lote->sequencia;
  // The lot's total and the overall total grow by the same weight; RemoveSelecionada takes both
  // back in the same way.
  lote->total += c.peso;
  selecionado_ += c.peso;
  selecionadas_.push_back(c);
  AtualizaTotais();
}

// Picks one box. When the ordered quantity is already reached and the type is not unlimited, or
// the box has no stock, nothing happens and no message is shown.
void TfrmAtendeItemLoteProd::gridESTDblClick() {
  db::DataSet& cx = *queTGFECX;
  if (!cx.Active() || cx.IsEmpty()) return;
  const QString serial = cx.FieldByName(QStringLiteral("NROSERIAL")).AsString();
  const QString lote = cx.FieldByName(QStringLiteral("CONTROLE")).AsString();
  // Serial and lot together identify a box here, as they do in RemoveSelecionada and within the
  // item's keys in ReservaCaixas.
  for (const TCaixa& c : selecionadas_)
    if (c.nroSerial == serial && c.lote == lote) GeraErro(QString::fromUtf8("Controle já incluso na Seleção."), false);
  if ((selecionado_ < pedido_ || Ilimitado()) && cx.FieldByName(QStringLiteral("ESTOQUE")).AsFloat() > 0)
    SelecionaCaixa();
}

// Picks the boxes of the current lot from the first one on, until the list ends or, for limited
// types, the picked weight has passed the ordered quantity. Boxes already picked are skipped
// without a message, so a lot begun by hand can be completed this way.
void TfrmAtendeItemLoteProd::gridBuscaEstoqueDblClick() {
  if (!queTGFECX->Active()) AbreCaixas();
  db::DataSet& cx = *queTGFECX;
  // Still closed when there is no current lot, and then there is nothing to pick.
  if (!cx.Active()) return;
  for (cx.First(); !cx.Eof() && (selecionado_ <= pedido_ || Ilimitado()); cx.Next()) {
    const QString serial = cx.FieldByName(QStringLiteral("NROSERIAL")).AsString();
    const QString lote = cx.FieldByName(QStringLiteral("CONTROLE")).AsString();
    const bool ja = std::any_of(selecionadas_.begin(), selecionadas_.end(),
                                [&](const TCaixa& c) { return c.nroSerial == serial && c.lote == lote; });
    if (!ja && cx.FieldByName(QStringLiteral("ESTOQUE")).AsFloat() > 0) SelecionaCaixa();
  }
}

// Undoes SelecionaCaixa for one box; a box that is not in the picking changes nothing. The lot
// remains in lotes_ even with a total of zero, so it keeps its sequence if it is picked again, and
// GravaSeparacao leaves out lots without weight.
void TfrmAtendeItemLoteProd::RemoveSelecionada(const QString& nroSerial, const QString& lote) {
  for (auto it = selecionadas_.begin(); it != selecionadas_.end(); ++it) {
    if (it->nroSerial != nroSerial || it->lote != lote) continue;
    selecionado_ -= it->peso;
    for (TLote& l : lotes_)
      if (l.controle == lote) l.total -= it->peso;
    // Erasing makes the iterator invalid, so the weight is used before this and the loop is left
    // right after it.
    selecionadas_.erase(it);
    AtualizaTotais();
    return;
  }
}

void TfrmAtendeItemLoteProd::btnLimparClick() {
  // Numbering starts over with the picking: the next first lot takes the item's own sequence again
  // and the second the start value plus one.
  contador_ = contadorInicial_;
  selecionado_ = Decimal();
  selecionadas_.clear();
  lotes_.clear();
  AtualizaTotais();
}

// Has to be called after each change to the picking, since the figures, the grid and the OK button
// are set from it here.
void TfrmAtendeItemLoteProd::AtualizaTotais() {
  const Decimal diferenca = pedido_ - selecionado_;
  edtQtdePedido->setText(fal::Figura(pedido_));
  edtQtdeSel->setText(fal::Figura(selecionado_));
  edtDiferenca->setText(fal::Figura(diferenca));
  edtCaixa->setText(QString::number(selecionadas_.size()));
  // Rounded to six places, so a remainder of 0.0000004 left by conversions from floating point
  // counts as zero and does not show as missing.
  edtDiferenca->setStyleSheet(diferenca.Arredonda(6) > Decimal() ? QStringLiteral("color: red;")
                                                                  : QStringLiteral("color: green;"));
  // OK needs the ordered quantity reached or passed: 100 ordered with 102.5 picked is accepted,
  // with 99 it is not.
  btnOK->setEnabled(diferenca.Arredonda(6) <= Decimal());
  // The grid is rewritten in full; setItem hands each new cell to the table, which deletes the one
  // it replaces.
  gridSelecionadas->setRowCount(static_cast<int>(selecionadas_.size()));
  for (int r = 0; r < static_cast<int>(selecionadas_.size()); ++r) {
    const TCaixa& c = selecionadas_[r];
    gridSelecionadas->setItem(r, 0, new QTableWidgetItem(c.lote));
    gridSelecionadas->setItem(r, 1, new QTableWidgetItem(QString::number(c.nroCaixa)));
    gridSelecionadas->setItem(r, 2, new QTableWidgetItem(c.nroSerial));
    gridSelecionadas->setItem(r, 3, new QTableWidgetItem(fal::Figura(c.peso)));
  }
}

// Must run inside the transaction that later writes the boxes, otherwise the row locks would end
// before the claim is stored. The first box refused throws, and the caller's batch is undone as a
// whole.
void TfrmAtendeItemLoteProd::ReservaCaixas(db::Connection& c, const TItem& item, const std::vector<TCaixa>& caixas) {
  const QString trava = c.GetDialect().RowLockSql();
  // Every box is claimed under its stock row's lock: one that another note
  // took meanwhile is refused (a second user waits for the first one's
  // picking to end, then sees its boxes).
  for (const TCaixa& cx : caixas) {
    // The order of these entries matters: the count below reuses entries 2, 3 and 4 as product,
    // lot and serial.
    const conv::Binds chave{{QStringLiteral("CODEMP"), conv::Int(item.codEmp)},
                            {QStringLiteral("CODLOCAL"), conv::Int(item.codLocal)},
                            {QStringLiteral("CODPROD"), conv::Int(item.codProd)},
                            {QStringLiteral("CONTROLE"), conv::Txt(cx.lote)},
                            {QStringLiteral("NROSERIAL"), conv::Txt(cx.nroSerial)}};
    // The lock is taken with this read and before the count, so what another user stored while
    // this one waited can be counted.
    const QVariant estoque = c.SelectValue(
        QStringLiteral("SELECT ESTOQUE FROM TGFECX WHERE CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL AND CODPROD = :CODPROD"
                       " AND CONTROLE = :CONTROLE AND NROSERIAL = :NROSERIAL") + trava,
        chave);
    // Counts the rows that GravaCaixas writes with a positive sequence and ATUALESTOQUE -1. The
    // second row of a transfer has a negative sequence and 1, so it does not count.
    const qint64 tomada =
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFICX WHERE CODPROD = :CODPROD AND LOTEPRODUCAO = :CONTROLE"
                                     " AND NROSERIAL = :NROSERIAL AND ATUALESTOQUE = -1 AND SEQUENCIA > 0"),
                      {chave[2], chave[3], chave[4]})
            .toLongLong();
    // Refused when the stock row no longer exists, when its stock is used up, or when a picking
    // row already holds the box.
    if (!estoque.isValid() || estoque.toDouble() <= 0 || tomada > 0)
      throw Exception(QString::fromUtf8("A caixa %1 do lote %2 já foi separada por outro usuário.")
                          .arg(cx.nroCaixa)
                          .arg(cx.lote.trimmed()));
  }
}

// The boxes must already carry their final sequences, since these are written as they stand.
void TfrmAtendeItemLoteProd::GravaCaixas(db::Connection& c, const TItem& item, const std::vector<TCaixa>& caixas,
                                         int codUsu) {
  // Read once, so all rows of one picking carry the same time of change.
  const QVariant agora = os::ToQDateTime(os::Now());
  // Takes as arguments just what differs between the two rows of a transfer. The lot is bound once
  // and fills both CONTROLE and LOTEPRODUCAO.
  auto grava = [&](const TCaixa& cx, int sequencia, int atualEstoque, int local) {
    c.ExecSQL(QStringLiteral("INSERT INTO TGFICX (NUNOTA, SEQUENCIA, CODPROD, CONTROLE, LOTEPRODUCAO, NROCAIXA, PESO,"
                             " TIPMERCADO, ATUALESTOQUE, DHPRODUCAO, NROSERIAL, CODEMP, CODLOCAL, CODUSU, DHALTER)"
                             " VALUES (:NUNOTA, :SEQUENCIA, :CODPROD, :CONTROLE, :CONTROLE, :NROCAIXA, :PESO,"
                             " :TIPMERCADO, :ATUALESTOQUE, :DHPRODUCAO, :NROSERIAL, :CODEMP, :CODLOCAL, :CODUSU, :DHALTER)"),
              {{QStringLiteral("NUNOTA"), conv::Int(item.nuNota)},
               {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
               {QStringLiteral("CODPROD"), conv::Int(item.codProd)},
               {QStringLiteral("CONTROLE"), conv::Txt(cx.lote)},
               {QStringLiteral("NROCAIXA"), conv::Int(cx.nroCaixa)},
               {QStringLiteral("PESO"), conv::Num(cx.peso.Valor())},
               {QStringLiteral("TIPMERCADO"), conv::Txt(cx.tipMercado)},
               {QStringLiteral("ATUALESTOQUE"), conv::Int(atualEstoque)},
               {QStringLiteral("DHPRODUCAO"), {cx.dhProducao, db::FieldType::DateTime}},
               {QStringLiteral("NROSERIAL"), conv::Txt(cx.nroSerial)},
               {QStringLiteral("CODEMP"), conv::Int(item.codEmp)},
               {QStringLiteral("CODLOCAL"), conv::Int(local)},
               {QStringLiteral("CODUSU"), conv::Int(codUsu)},
               {QStringLiteral("DHALTER"), {agora, db::FieldType::DateTime}}});
  };
  for (const TCaixa& cx : caixas) {
    grava(cx, cx.sequencia, -1, item.codLocal);
    // For a box with sequence 8, a transfer writes row 8 with -1 at the origin local and row -8
    // with 1 at the destination, following the mirrored sequences of the transfer's items.
    if (item.tipMov == QLatin1Char('T')) grava(cx, -cx.sequencia, 1, item.codLocalDestino);
  }
}

// lotes and caixas are taken by value: they are shortened and renumbered here, and the dialog's
// own lists stay as picked if an error undoes the work.
void TfrmAtendeItemLoteProd::GravaSeparacao(TfrmNotaItensGrade& itens, const TItem& item, std::vector<TLote> lotes,
                                            std::vector<TCaixa> caixas, int codUsu) {
  db::Connection& c = itens.dsetSingle->Database();
  // The tab's batch: every item's store stays inside it and it commits
  // once; left without Confirma (any error below) it undoes everything.
  TfrmNotaItensGrade::TLoteItens lote(itens);
  // The note is locked before its greatest sequence is read, so two pickings on the same note
  // cannot give out the same number.
  TravaNota(c, item.nuNota);
  ReservaCaixas(c, item, caixas);
  // A lot whose boxes were all taken back off the picking goes no item; the
  // item itself then takes the first lot still picked.
  lotes.erase(std::remove_if(lotes.begin(), lotes.end(), [](const TLote& l) { return l.total <= Decimal(); }),
              lotes.end());
  if (lotes.empty()) throw Exception(QString::fromUtf8("Nenhuma caixa selecionada."));
  // Maps the provisional sequence of a lot to its final one, so the boxes can follow their lots.
  std::map<int, int> novas;
  // If the item is 3 and its first lot was emptied, leaving lots 8 and 9, lot 8 becomes 3 and the
  // map records 8 to 3. Otherwise no lot would be stored on the item itself.
  if (std::none_of(lotes.begin(), lotes.end(), [&](const TLote& l) { return l.sequencia == item.sequencia; }))
    lotes.front().sequencia = novas[lotes.front().sequencia] = static_cast<int>(item.sequencia);
  // The item's own lot must be stored first, because the other items are copied from it; the
  // remaining lots keep the order of picking.
  std::stable_partition(lotes.begin(), lotes.end(), [&](const TLote& l) { return l.sequencia == item.sequencia; });
  // New lots take the sequences after the note's greatest as it is now
  // (under the note's lock).
  int maior = static_cast<int>(
      c.SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(item.nuNota))
          .toLongLong());
  // With lots 3, 8 and 9, item 3 and a greatest sequence of 12 by now, lot 8 becomes 13 and lot 9
  // becomes 14.
  for (TLote& l : lotes)
    if (l.sequencia != item.sequencia) l.sequencia = novas[l.sequencia] = ++maior;
  // Each box is translated once, from its old number. If 8 became 9 and 9 became 10, a box of the
  // first lot ends at 9 and is not carried on to 10.
  for (TCaixa& cx : caixas)
    if (novas.count(cx.sequencia)) cx.sequencia = novas[cx.sequencia];
  // The item keeps the first lot; each further lot is a copy of it. Both
  // go through the tab's store, whose rules compute the total and taxes.
  for (const TLote& l : lotes) itens.GravaLoteSeparacao(item.sequencia, l.sequencia, l.controle, l.total);
  // Comes after the items are stored and the boxes renumbered, so each row refers to the sequence
  // its item really received.
  GravaCaixas(c, item, caixas, codUsu);
  // The note's taxes again, every item (the copies included).
  if (RegistroDmNumeracao::Registrado()) RegistroDmNumeracao::Instancia().CalculaICMS(item.nuNota, 1);
  // Comes last, so items, boxes and taxes are kept together or not at all.
  lote.Confirma();
}

// On failure the dialog stays open with the picking intact, since copies were handed over, and the
// user can change it and try again.
void TfrmAtendeItemLoteProd::btnOKClick() {
  // With nothing picked there is nothing to store, and the dialog simply closes as accepted.
  if (!selecionadas_.empty()) {
    try {
      // Thrown inside the try, so the user reads it under the same heading as the other errors of
      // storing.
      if (!itens_) throw Exception(QString::fromUtf8("Erro na criação da tela de separação."));
      GravaSeparacao(*itens_, item_, lotes_, selecionadas_, static_cast<int>(dm_.CodUsuLogado));
    } catch (const std::exception& e) {
      // The stores were undone: the tab's list shows what is stored again.
      if (itens_)
        Ignora("TfrmAtendeItemLoteProd", "the picking's own error is what the user is told",
               [this] { itens_->ReabreItens(item_.sequencia); });
      throw Exception(QStringLiteral("Erro ao separar carga!\n") + MensagemDe(e));
    }
    // Emptied once stored, so running this handler again would not write the same boxes twice.
    selecionadas_.clear();
    lotes_.clear();
  }
  accept();
}
