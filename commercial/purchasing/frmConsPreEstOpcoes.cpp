// The parts of the price and stock query that exist only with an
// installation's module options: the optical shop (lens quick filter, the
// "Óticas" tab with the lens services priced in the optics partner's table,
// lens batch texts and the lens batch filter of the stock), the location
// mode of stock (type, colouring, block and location filters, marked rows
// handed to the sale), the rural producer's dosage columns and the weight
// of the gallons of a batch (box option).
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/parametrosDV.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IFrmNotaItens.h"
#include "pricing/dmDesconto.h"
#include "commercial/purchasing/frmConsPreEst.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace compras {

// Builds each optional dataset and control whatever the installation has enabled, and AplicaOpcoes
// later shows, hides or removes them. The other methods here can therefore use these pointers
// without testing them for null, as long as this method runs first.
void TfrmConsPreEst::CriaOpcoes() {
  // Without the data module the datasets are still created, but with no connection. The methods
  // that query at start-up test DmTSIExiste and Connected before they open anything.
  db::Connection* c = DmTSIExiste() ? &DmTSI().dba : nullptr;
  auto simples = [&](const char* nome, QStringList sql) {
    auto* q = new db::Query(this, c);
    q->setObjectName(QLatin1String(nome));
    q->SQL = std::move(sql);
    return q;
  };
  // ---- optics: datasets ----
  queOtica = new TTovQuery(this, c);
  queOtica->setObjectName(QStringLiteral("queOtica"));
  queOtica->SetChave(QStringLiteral("frmConsPreEstOtica"));
  queOtica->SQL = QStringList{
      QStringLiteral("SELECT PRO.CODPROD, LEN.CODSERV, SER.DESCRPROD AS DESCRSERV"),
      QStringLiteral("FROM TGFPRO PRO"),
      QStringLiteral("LEFT JOIN TOTLEN LEN ON LEN.CODPROD = PRO.CODPROD"),
      QStringLiteral("LEFT JOIN TGFPRO SER ON SER.CODPROD = LEN.CODSERV"),
      QStringLiteral("WHERE PRO.CODPROD = :CODPROD"),
      QStringLiteral("ORDER BY SER.DESCRPROD")};
  // These four fields are not in the SELECT. queOticaCalcFields fills them for each row from the
  // table held by quePrecoOtica, so that dataset has to be opened before this one.
  for (const char* n : {"Preco", "PRECOSERV", "PrecoJunto", "PrecoDobro"})
    queOtica->AddCalcField(QLatin1String(n), db::FieldType::Float);
  queOtica->OnFieldsDefined = [](db::DataSet& ds) {
    const std::pair<const char*, const char*> rotulos[] = {{"CODSERV", "Cód.Serviço"},
                                                           {"DESCRSERV", "Serviço"},
                                                           {"Preco", "Preço"},
                                                           {"PRECOSERV", "Preço Serviço"},
                                                           {"PrecoJunto", "Preço Prod.+Serv."},
                                                           {"PrecoDobro", "Preço Par (Prod+Serv)"}};
    for (const auto& [campo, rotulo] : rotulos)
      if (db::Field* f = ds.FindField(QLatin1String(campo))) f->DisplayLabel = QString::fromUtf8(rotulo);
    // The product code stays in the SELECT though hidden, because the calculation reads it to
    // price the product.
    if (db::Field* f = ds.FindField(QStringLiteral("CODPROD"))) f->Visible = false;
    for (const QString& n : ds.FieldNames()) ds.FieldByName(n).ReadOnly = true;
  };
  queOtica->OnCalcFields = [this](db::DataSet& ds) { queOticaCalcFields(ds); };
  // Finds the version of a price table in force on a date: the latest DTVIGOR not after HOJE. With
  // versions of 1 January and 1 March and HOJE at 15 February, the January row is returned. An
  // inactive table, or one whose versions all start later, gives no row, which pesParceiroExit
  // reports as an error.
  quePrecoOtica = simples(
      "quePrecoOtica",
      {QStringLiteral("SELECT TAB.NUTAB, COALESCE(TAB.CODTABORIG, 0) AS CODTABORIG"),
       QStringLiteral("FROM TGFTAB TAB JOIN TGFNTA NTA ON NTA.CODTAB = TAB.CODTAB"),
       QStringLiteral("WHERE TAB.CODTAB = :CODTAB AND NTA.ATIVO = 'S'"),
       QStringLiteral("  AND TAB.DTVIGOR = (SELECT MAX(T2.DTVIGOR) FROM TGFTAB T2"),
       QStringLiteral("                     WHERE T2.CODTAB = TAB.CODTAB AND T2.DTVIGOR <= :HOJE)")});
  queTOTLEN = simples("queTOTLEN", {QStringLiteral("SELECT GRUPOLENTE FROM TOTLEN WHERE CODPROD = :CODPROD")});
  // Adds up the gallons of a batch that have no NUNOTA yet. A SUM without GROUP BY returns one row
  // even when no gallon matches, so a missing batch shows up as a null sum and not as an empty
  // result.
  quePesoGal = simples(
      "quePesoGal",
      {QStringLiteral("SELECT SUM(IGA.PESOLIQUIDO) FROM TGFGAL GAL"),
       QStringLiteral("JOIN TGFIGA IGA ON IGA.GALAO = GAL.GALAO AND IGA.LOTE = GAL.LOTE AND IGA.ANO = GAL.ANO"),
       QStringLiteral("WHERE GAL.LOTE = :LOTE AND GAL.ANO = :ANO AND GAL.CLASSIFICACAO = :CLASSIFICACAO"),
       QStringLiteral("  AND GAL.NUNOTA IS NULL")});
  // Created hidden. AplicaOpcoes makes it visible in its OnFieldsDefined handler when the box
  // option is on.
  queEstoque->AddCalcField(QStringLiteral("PESOGALAO"), db::FieldType::Float).Visible = false;

  // ---- optics: the tab ----
  tabOtica = new QWidget(pagProd);
  tabOtica->setObjectName(QStringLiteral("tabOtica"));
  auto* lo = new QVBoxLayout(tabOtica);
  auto* topo = new QHBoxLayout;
  topo->addWidget(new QLabel(QStringLiteral("Parceiro:"), tabOtica));
  // The initial "0" is not blank, so the first run of pesParceiroExit does look up partner 0 and
  // takes its table, if there is such a partner.
  pesParceiro = new QLineEdit(QStringLiteral("0"), tabOtica);
  pesParceiro->setObjectName(QStringLiteral("pesParceiro"));
  pesParceiro->setMaximumWidth(80);
  topo->addWidget(pesParceiro);
  labNomeParceiro = new QLabel(tabOtica);
  labNomeParceiro->setObjectName(QStringLiteral("labNomeParceiro"));
  topo->addWidget(labNomeParceiro, 1);
  topo->addWidget(new QLabel(QStringLiteral("Empresa:"), tabOtica));
  pesEmpOtica = new QLineEdit(tabOtica);
  pesEmpOtica->setObjectName(QStringLiteral("pesEmpOtica"));
  pesEmpOtica->setMaximumWidth(60);
  topo->addWidget(pesEmpOtica);
  lo->addLayout(topo);
  griOtica = new TTovGrade(tabOtica);
  griOtica->setObjectName(QStringLiteral("griOtica"));
  griOtica->SetDataSet(queOtica);
  lo->addWidget(griOtica, 1);
  pnlOticaEstoque = new QWidget(tabOtica);
  pnlOticaEstoque->setObjectName(QStringLiteral("pnlOticaEstoque"));
  auto* lpe = new QVBoxLayout(pnlOticaEstoque);
  lpe->setContentsMargins(0, 0, 0, 0);
  lo->addWidget(pnlOticaEstoque, 1);
  pagProd->insertTab(1, tabOtica, QStringLiteral("Óticas"));
  // Both fields share one handler because it reads the partner and the company again on every
  // call, whichever of them was edited.
  for (QLineEdit* e : {pesParceiro, pesEmpOtica})
    connect(e, &QLineEdit::editingFinished, this, [this] { Protegido([this] { pesParceiroExit(); }); });

  // ---- optics: the quick-filter panel, beside the other two ----
  scrFiltrosRapidosOticas = new QWidget(scrFiltrosRapidos->parentWidget());
  scrFiltrosRapidosOticas->setObjectName(QStringLiteral("scrFiltrosRapidosOticas"));
  auto* fo = new QGridLayout(scrFiltrosRapidosOticas);
  // Takes the member pointer by reference, so each combo is created and stored in its member while
  // the list below is being built. The pointer is also returned to serve as the second half of the
  // pair.
  auto combo = [&](QComboBox*& cb, const char* nome) {
    cb = new QComboBox(scrFiltrosRapidosOticas);
    cb->setObjectName(QLatin1String(nome));
    cb->setEditable(true);
    return cb;
  };
  // The two line edits have to exist before the list, which copies their pointers.
  ediDescrProd2 = new QLineEdit(scrFiltrosRapidosOticas);
  ediDescrProd2->setObjectName(QStringLiteral("ediDescrProd2"));
  ediMarcaProd2 = new QLineEdit(scrFiltrosRapidosOticas);
  ediMarcaProd2->setObjectName(QStringLiteral("ediMarcaProd2"));
  const QList<QPair<QString, QWidget*>> campos{
      {QStringLiteral("Tipo Produto:"), combo(looTipoProduto, "looTipoProduto")},
      {QStringLiteral("Tipo Lente:"), combo(looTipoLente, "looTipoLente")},
      {QStringLiteral("Tipo Material:"), combo(looTipoMaterial, "looTipoMaterial")},
      {QStringLiteral("Cor:"), combo(looCor, "looCor")},
      {QStringLiteral("Base:"), combo(looBase, "looBase")},
      {QStringLiteral("Diametro:"), combo(looDiametro, "looDiametro")},
      {QStringLiteral("Adição:"), combo(looAdicao, "looAdicao")},
      {QStringLiteral("Olho:"), combo(looOlho, "looOlho")},
      {QStringLiteral("Esférico:"), combo(looEsferico, "looEsferico")},
      {QStringLiteral("Cilíndrico:"), combo(looCilindrico, "looCilindrico")},
      {QStringLiteral("Descrição"), ediDescrProd2},
      {QStringLiteral("Marca"), ediMarcaProd2}};
  // "Tipo Produto:" takes only values of its list.
  looTipoProduto->setEditable(false);
  // Four fields to a line, each with its label in one grid row and its editor in the row below.
  // Field 5 gives (5 / 4) * 2 = 2 and 5 % 4 = 1: label at row 2, column 1, and editor at row 3,
  // column 1.
  for (int i = 0; i < campos.size(); ++i) {
    auto* l = new QLabel(campos[i].first, scrFiltrosRapidosOticas);
    l->setBuddy(campos[i].second);
    fo->addWidget(l, (i / 4) * 2, i % 4);
    fo->addWidget(campos[i].second, (i / 4) * 2 + 1, i % 4);
  }
  scrFiltrosRapidosOticas->hide();
  // As a child of the splitter the panel is already one of its panes. Inserting it again moves it
  // to the place right after the check panel.
  if (auto* spl = qobject_cast<QSplitter*>(scrFiltrosRapidos->parentWidget()))
    spl->insertWidget(spl->indexOf(scrFiltrosRapidosCheck) + 1, scrFiltrosRapidosOticas);

  // ---- location mode: the stock title's second and third rows ----
  pnlModoLocal = new QWidget(pnlEstoque);
  pnlModoLocal->setObjectName(QStringLiteral("pnlModoLocal"));
  auto* lm = new QGridLayout(pnlModoLocal);
  lm->setContentsMargins(0, 0, 0, 0);
  cmbTipo = new QComboBox(pnlModoLocal);
  cmbTipo->setObjectName(QStringLiteral("cmbTipo"));
  cmbColoracao = new QComboBox(pnlModoLocal);
  cmbColoracao->setObjectName(QStringLiteral("cmbColoracao"));
  spiBloco = new QLineEdit(QStringLiteral("0"), pnlModoLocal);
  spiBloco->setObjectName(QStringLiteral("spiBloco"));
  // Limits typing to 0 to 999999. The field starts at "0", and FiltroModoLocalEstoque reads a
  // blank as 0 too.
  spiBloco->setValidator(new QIntValidator(0, 999999, spiBloco));
  spiBloco->setMaximumWidth(70);
  pesLocal = new QLineEdit(pnlModoLocal);
  pesLocal->setObjectName(QStringLiteral("pesLocal"));
  pesLocal->setMaximumWidth(70);
  labDescrLocal = new QLabel(pnlModoLocal);
  labDescrLocal->setObjectName(QStringLiteral("labDescrLocal"));
  lm->addWidget(new QLabel(QStringLiteral("Tipo:"), pnlModoLocal), 0, 0);
  lm->addWidget(cmbTipo, 0, 1);
  lm->addWidget(new QLabel(QStringLiteral("Coloração:"), pnlModoLocal), 0, 2);
  lm->addWidget(cmbColoracao, 0, 3);
  lm->addWidget(new QLabel(QStringLiteral("Bloco:"), pnlModoLocal), 0, 4);
  lm->addWidget(spiBloco, 0, 5);
  auto* labLocal = new QLabel(QStringLiteral("Local:"), pnlModoLocal);
  labLocal->setObjectName(QStringLiteral("labLocalModo"));
  lm->addWidget(labLocal, 1, 0);
  lm->addWidget(pesLocal, 1, 1);
  lm->addWidget(labDescrLocal, 1, 2, 1, 2);
  btnInserirVenda = new QPushButton(QStringLiteral("Inserir na Venda"), pnlModoLocal);
  btnInserirVenda->setObjectName(QStringLiteral("btnInserirVenda"));
  btnMarcarTodos = new QPushButton(QStringLiteral("Marcar Todos"), pnlModoLocal);
  btnMarcarTodos->setObjectName(QStringLiteral("btnMarcarTodos"));
  btnDesmarcarTodos = new QPushButton(QStringLiteral("Desmarcar Todos"), pnlModoLocal);
  btnDesmarcarTodos->setObjectName(QStringLiteral("btnDesmarcarTodos"));
  lm->addWidget(btnInserirVenda, 1, 4);
  lm->addWidget(btnMarcarTodos, 1, 5);
  lm->addWidget(btnDesmarcarTodos, 1, 6);
  pnlModoLocal->hide();
  // Position 1 puts the panel under the first item of the stock layout, so the existing title
  // stays on top.
  if (auto* le = qobject_cast<QVBoxLayout*>(pnlEstoque->layout())) le->insertWidget(1, pnlModoLocal);
  connect(pesLocal, &QLineEdit::editingFinished, this, [this] { Protegido([this] { pesLocalExit(); }); });
  connect(btnInserirVenda, &QPushButton::clicked, this, [this] { Protegido([this] { btnInserirVendaClick(); }); });
  connect(btnMarcarTodos, &QPushButton::clicked, this, [this] { Protegido([this] { btnMarcarTodosClick(); }); });
  connect(btnDesmarcarTodos, &QPushButton::clicked, this, [this] { Protegido([this] { btnDesmarcarTodosClick(); }); });

  // ---- menu ----
  popExibirFiltrosRapidosOticas = new QAction(QStringLiteral("Exibir Filtros Rápidos Óticas"), this);
  popExibirFiltrosRapidosOticas->setObjectName(QStringLiteral("popExibirFiltrosRapidosOticas"));
  popExibirFiltrosRapidosOticas->setCheckable(true);
  popFiltroEst = new QAction(QStringLiteral("Aplicar o filtro sobre o estoque"), this);
  popFiltroEst->setObjectName(QStringLiteral("popFiltroEst"));
  popFiltroEst->setCheckable(true);
  popProp->insertAction(popExibirUnidAltSemDecimais, popExibirFiltrosRapidosOticas);
  popProp->insertAction(popExibirUnidAltSemDecimais, popFiltroEst);
  // Hidden until AplicaOpcoes finds the optics option on. The panel's own menu item works the
  // other way round: it starts visible and is removed when the option is off.
  popFiltroEst->setVisible(false);
  // Connected to triggered, which setChecked does not emit, so restoring saved settings does not
  // come through here. The value 2 selects the optics panel, as in CarregaConfiguracaoOpcoes, and
  // -1 is passed when the item is unticked.
  connect(popExibirFiltrosRapidosOticas, &QAction::triggered, this, [this] {
    Protegido([this] { ExibeFiltroRapido(popExibirFiltrosRapidosOticas->isChecked() ? 2 : -1); });
  });
  // The filter is part of the SQL text, so a change takes effect by reopening the stock. If the
  // stock is closed there is nothing to redo, and the next opening reads the new state.
  connect(popFiltroEst, &QAction::triggered, this, [this] {
    Protegido([this] {
      if (queEstoque->Active()) AbreEstoque();
    });
  });
}

// Applied at creation, after the installation's settings were read.
void TfrmConsPreEst::AplicaOpcoes() {
  // Without a connection the option flags and the gallon rule keep their initial values, and the
  // rest of the method works from those.
  if (DmTSIExiste() && DmTSI().dba.Connected()) {
    TDmTSI& dm = DmTSI();
    otica_ = dm.ChavesDV.Modulos.Otica;
    modoLocal_ = dm.ChavesDV.Modulos.ModoLocal;
    produtorRural_ = dm.ParamLogico(QLatin1String(dv::kOpcaoProdutorRural)) == QLatin1String("S");
    caixas_ = dm.ParamLogico(QLatin1String(dv::kOpcaoCaixas)) == QLatin1String("S");
    // Which gallons a batch names: settings with the installation's
    // historical values as defaults.
    auto inteiro = [&](const char* chave, int padrao) {
      // A missing or non-numeric setting falls back to the default, while an explicit "0" is a
      // valid number and is kept.
      bool ok = false;
      const int v = dm.ParamTexto(QLatin1String(chave)).trimmed().toInt(&ok);
      return ok ? v : padrao;
    };
    regraGalao_.CodProd = inteiro(dv::kGalaoProduto, 1);
    regraGalao_.Local1 = inteiro(dv::kGalaoLocal1, 1001);
    regraGalao_.Local2 = inteiro(dv::kGalaoLocal2, 1002);
  }
  // removeTab takes the page out of the tab widget but does not delete it. The optics controls
  // stay alive, so code that reads them still has valid pointers; the page only has to be hidden.
  if (!otica_) {
    pagProd->removeTab(pagProd->indexOf(tabOtica));
    tabOtica->hide();
    popProp->removeAction(popExibirFiltrosRapidosOticas);
    popExibirFiltrosRapidosOticas->setVisible(false);
  }
  // The rural producer's columns of the product list and of the alternative
  // products.
  auto rural = [this](db::DataSet& ds, std::initializer_list<const char*> campos) {
    const std::pair<const char*, const char*> rotulos[] = {{"PRINCATIVO", "Cód.Princ.Ativo"},
                                                           {"DESCRPRINCATIVO", "Princípio Ativo"},
                                                           {"DOSAGEM", "Dosagem"},
                                                           {"VOLDOSAGEM", "Unid.Dosagem"},
                                                           {"DOSAGEMPOR", "Dosagem por Ha"}};
    for (const char* campo : campos) {
      db::Field* f = ds.FindField(QLatin1String(campo));
      // A field that is absent from the current SELECT is skipped, so the same list of names can
      // serve queries with different columns.
      if (!f) continue;
      for (const auto& [n, r] : rotulos)
        if (QLatin1String(n) == QLatin1String(campo)) f->DisplayLabel = QString::fromUtf8(r);
      if (QLatin1String(campo) == QLatin1String("DOSAGEM") || QLatin1String(campo) == QLatin1String("DOSAGEMPOR"))
        f->DisplayFormat = QStringLiteral("#0.000");
      f->Visible = produtorRural_;
    }
  };
  if (produtorRural_) {
    // The handler already installed is saved and called first, and the rural settings go on top of
    // it. Assigning a new one without this chain would lose the labels and formats set by the
    // first.
    auto produto = queProduto->OnFieldsDefined;
    queProduto->OnFieldsDefined = [produto, rural](db::DataSet& ds) {
      if (produto) produto(ds);
      rural(ds, {"PRINCATIVO", "DESCRPRINCATIVO", "DOSAGEM", "VOLDOSAGEM", "DOSAGEMPOR"});
    };
    auto alternativos = queTGFPAL->OnFieldsDefined;
    queTGFPAL->OnFieldsDefined = [alternativos, rural](db::DataSet& ds) {
      if (alternativos) alternativos(ds);
      rural(ds, {"DOSAGEM", "VOLDOSAGEM", "DOSAGEMPOR"});
    };
  }
  // The weight of a batch's gallons.
  if (caixas_) {
    // Same chaining as above. With both the box and the optics options on, queEstoque ends up with
    // two layers: the optics handler calls this one, which calls the original.
    auto estoque = queEstoque->OnFieldsDefined;
    queEstoque->OnFieldsDefined = [estoque](db::DataSet& ds) {
      if (estoque) estoque(ds);
      if (db::Field* f = ds.FindField(QStringLiteral("PESOGALAO"))) {
        f->DisplayLabel = QStringLiteral("Peso Galões");
        f->DisplayFormat = QStringLiteral("###,###,##0.000");
        f->Visible = true;
      }
    };
  }
  // Optics: lens descriptions of the batches, the stock filter's item, the
  // discount box hidden, the partner's table checked, the lens lists read.
  if (otica_) {
    auto estoque = queEstoque->OnFieldsDefined;
    queEstoque->OnFieldsDefined = [this, estoque](db::DataSet& ds) {
      if (estoque) estoque(ds);
      // Replaces just the text shown in the grid. The stored batch code is unchanged, and the
      // filters and the sale keep working with it.
      if (db::Field* f = ds.FindField(QStringLiteral("CONTROLE")))
        f->OnGetText = [this](const db::Field& c, QString& t, bool) {
          const int prod = ProdutoDetalhe();
          // With no product selected there is no lens to describe, so the raw batch code is shown.
          t = prod ? RegistroDmEst::Instancia().DescrControleLente(prod, c.AsString()) : c.AsString();
        };
    };
    popFiltroEst->setVisible(true);
    if (labDesc) labDesc->hide();
    if (ediDesc) ediDesc->hide();
    if (DmTSIExiste() && DmTSI().dba.Connected()) {
      struct Lista {
        QComboBox* combo;
        const char* sql;
      };
      // Two TOTCON columns feed two lists each, told apart by the lens group. BASE gives the base
      // list for groups A and D and the spherical list for B and C. ADICAO gives the addition list
      // for A, C and D and the cylindrical list for B.
      const Lista listas[] = {
          {looTipoProduto, "SELECT DISTINCT TIPPROD FROM TOTLEN WHERE TIPPROD IS NOT NULL ORDER BY 1"},
          {looTipoLente, "SELECT DISTINCT TIPLENTE FROM TOTLEN WHERE TIPLENTE IS NOT NULL ORDER BY 1"},
          {looTipoMaterial, "SELECT DISTINCT TIPMATERIAL FROM TOTLEN WHERE TIPMATERIAL IS NOT NULL ORDER BY 1"},
          {looCor, "SELECT DISTINCT COR FROM TOTLEN WHERE COR IS NOT NULL ORDER BY 1"},
          {looBase, "SELECT DISTINCT CON.BASE FROM TOTCON CON JOIN TOTLEN LEN ON LEN.CODPROD = CON.CODPROD "
                    "WHERE LEN.GRUPOLENTE IN ('A','D') AND CON.BASE IS NOT NULL ORDER BY 1"},
          {looDiametro, "SELECT DISTINCT DIAMETRO FROM TOTCON WHERE DIAMETRO IS NOT NULL ORDER BY 1"},
          {looAdicao, "SELECT DISTINCT CON.ADICAO FROM TOTCON CON JOIN TOTLEN LEN ON LEN.CODPROD = CON.CODPROD "
                      "WHERE LEN.GRUPOLENTE IN ('A','C','D') AND CON.ADICAO IS NOT NULL ORDER BY 1"},
          {looOlho, "SELECT DISTINCT OLHO FROM TOTCON WHERE OLHO IS NOT NULL ORDER BY 1"},
          {looEsferico, "SELECT DISTINCT CON.BASE FROM TOTCON CON JOIN TOTLEN LEN ON LEN.CODPROD = CON.CODPROD "
                        "WHERE LEN.GRUPOLENTE IN ('B','C') AND CON.BASE IS NOT NULL ORDER BY 1"},
          {looCilindrico, "SELECT DISTINCT CON.ADICAO FROM TOTCON CON JOIN TOTLEN LEN ON LEN.CODPROD = CON.CODPROD "
                          "WHERE LEN.GRUPOLENTE = 'B' AND CON.ADICAO IS NOT NULL ORDER BY 1"}};
      for (const Lista& l : listas) {
        db::Query q(nullptr, &DmTSI().dba);
        q.SQL = QStringList{QString::fromLatin1(l.sql)};
        q.Open();
        // The blank entry goes in first, so it is the one selected at the start and no criterion
        // is set. In looTipoProduto, which is not editable, choosing it is also how the user
        // clears the criterion.
        l.combo->addItem(QString());
        for (q.First(); !q.Eof(); q.Next()) {
          const db::Field& f = q.Fields(0);
          // Measures as the user types them, with the decimal comma.
          const QString t = f.DataType() == db::FieldType::Float
                                ? QLocale(QLocale::Portuguese, QLocale::Brazil).toString(f.AsFloat(), 'f', 2)
                                : f.AsString().trimmed();
          l.combo->addItem(t);
        }
      }
    }
  }
  // Location mode: the title's filters and buttons, several rows marked.
  if (modoLocal_) {
    pnlModoLocal->show();
    griEstoque->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection of whole rows is what lets the selection stand for a list of marks.
    // SelecaoEstoqueAlterada reads it through selectedRows, which returns just the rows selected
    // in full.
    griEstoque->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The marks the user makes in the grid (Ctrl or Shift with a click)
    // are followed once the grid has its rows (LigaMarcas).
    if (DmTSIExiste() && DmTSI().dba.Connected()) CarregaOpcoesEstoque();
  }
}

// Runs the partner check once from code, because editingFinished comes from the user leaving a
// field. Until the check has run, quePrecoOtica is closed and PrecoTabelaOtica returns 0 for every
// product.
void TfrmConsPreEst::IniciaOtica() {
  if (!otica_ || !DmTSIExiste() || !DmTSI().dba.Connected()) return;
  // A partner table that does not exist leaves the optics list closed with
  // its message; the query opens all the same.
  try {
    pesParceiroExit();
  } catch (const Exception& e) {
    ui::ShowMessage(e.Message());
  }
}

// Reads back the keys written by ConfiguracaoOpcoes. A missing FiltroEst leaves the stock filter
// off.
void TfrmConsPreEst::CarregaConfiguracaoOpcoes(const QHash<QString, QString>& v) {
  if (!otica_) return;
  pesEmpOtica->setText(v.value(QStringLiteral("EmpOtica")).trimmed());
  popFiltroEst->setChecked(v.value(QStringLiteral("FiltroEst")) == QLatin1String("S"));
  // The optics panel opens by default: a missing key counts as yes, and "N" keeps it closed. It
  // gives way to either of the other two quick-filter panels if one is already ticked.
  if (!popExibirFiltrosRapidos->isChecked() && !popExibirFiltrosRapidosCheck->isChecked() &&
      v.value(QStringLiteral("ExibirFiltrosRapidosOticas")) != QLatin1String("N"))
    ExibeFiltroRapido(2);
}

// Without the optics option no lines are returned, so the caller gets no optics keys to save.
QStringList TfrmConsPreEst::ConfiguracaoOpcoes() const {
  if (!otica_) return {};
  auto sn = [](bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); };
  return {QStringLiteral("ExibirFiltrosRapidosOticas=") + sn(popExibirFiltrosRapidosOticas->isChecked()),
          QStringLiteral("EmpOtica=") + pesEmpOtica->text().trimmed(),
          QStringLiteral("FiltroEst=") + sn(popFiltroEst->isChecked())};
}

// ---- optics ------------------------------------------------------------------------------

void TfrmConsPreEst::pesParceiroExit() {
  // Goes from the partner to its price table and then to the prices. It reads both fields, finds
  // the partner's CODTAB, reopens quePrecoOtica if the table changed, and reopens queOtica so that
  // its calculated fields are worked out again. A blank or unknown partner continues with table 0.
  bool ok = false;
  codEmpOtica_ = pesEmpOtica->text().trimmed().toInt(&ok);
  if (!ok) codEmpOtica_ = 0;
  codParcOtica_ = pesParceiro->text().trimmed().toInt(&ok);
  if (!ok) codParcOtica_ = 0;
  int codTab = 0;
  labNomeParceiro->clear();
  if (!pesParceiro->text().trimmed().isEmpty()) {
    db::Query q(nullptr, &DmTSI().dba);
    q.SQL = QStringList{QStringLiteral("SELECT NOMEPARC, COALESCE(CODTAB, 0) FROM TGFPAR WHERE CODPARC = :CODPARC")};
    q.ParamByName(QStringLiteral("CODPARC")).SetValue(codParcOtica_);
    q.Open();
    if (!q.IsEmpty()) {
      labNomeParceiro->setText(q.Fields(0).AsString());
      codTab = static_cast<int>(q.Fields(1).AsInteger());
    }
  }
  // The table is read again when its code changes, or on the first call, when the dataset is still
  // closed. Leaving the field without a change costs no new query for the table.
  if (!quePrecoOtica->Active() || codTabOtica_ != codTab) {
    quePrecoOtica->Close();
    quePrecoOtica->ParamByName(QStringLiteral("CODTAB")).SetValue(codTab);
    quePrecoOtica->ParamByName(QStringLiteral("HOJE")).SetValue(os::ToQDateTime(hoje_));
    quePrecoOtica->ParamByName(QStringLiteral("HOJE")).DataType = db::FieldType::DateTime;
    quePrecoOtica->Open();
    codTabOtica_ = codTab;
  }
  // This test is outside the block above, so a table without a valid version is reported on each
  // call, even when its code is the same as last time.
  if (quePrecoOtica->IsEmpty()) throw Exception(QStringLiteral("Tabela não existe ou inativa."));
  queOtica->Close();
  // The list is reopened just when its tab is in front and there is a current product; otherwise
  // it stays closed.
  if (pagProd->currentWidget() == tabOtica && ProdutoAtual() != 0) {
    queOtica->ParamByName(QStringLiteral("CODPROD")).SetValue(ProdutoAtual());
    queOtica->Open();
  }
}

// Returns 0 when the partner has no table in force or the product code is 0. A lens without a
// service then adds nothing to the joint price. The single blank is the same "no batch" value that
// btnInserirVendaClick uses.
double TfrmConsPreEst::PrecoTabelaOtica(int nuTab, int codProd) {
  if (!quePrecoOtica->Active() || quePrecoOtica->IsEmpty() || codProd == 0) return 0;
  return RegistroDmEst::Instancia().ObtemPreco(nuTab, codProd, QStringLiteral(" "), hoje_, 0);
}

// Prices the product and the service separately and then combines them. With 100 for the lens and
// 40 for the service, PrecoJunto is 140 and PrecoDobro, the pair, is 280.
void TfrmConsPreEst::queOticaCalcFields(db::DataSet& ds) {
  const int nuTab = quePrecoOtica->Active() && !quePrecoOtica->IsEmpty()
                        ? static_cast<int>(quePrecoOtica->FieldByName(QStringLiteral("NUTAB")).AsInteger())
                        : 0;
  const int tabOrig = quePrecoOtica->Active() && !quePrecoOtica->IsEmpty()
                          ? static_cast<int>(quePrecoOtica->FieldByName(QStringLiteral("CODTABORIG")).AsInteger())
                          : 0;
  const int codProd = static_cast<int>(ds.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  const int codServ = static_cast<int>(ds.FieldByName(QStringLiteral("CODSERV")).AsInteger());
  // Returns the table price, or the promotional price if that is lower. With a table price of 180,
  // an origin price of 200 and a 15% promotion, the promotion gives 170.00 and wins. With 5% it
  // gives 190.00, and 180 is kept.
  auto preco = [&](int prod) {
    num::Decimal p = num::Decimal::De(PrecoTabelaOtica(nuTab, prod));
    if (!popExibirPrecoPromo->isChecked() || !dmDesconto_ || prod == 0) return p;
    // The promotion of the optics partner applies to the price of the table
    // the partner's table derives from, and wins only when lower.
    num::Decimal base = p;
    // When the partner's table derives from no other, or from itself, the base stays the partner's
    // own price and no second price lookup is made.
    if (tabOrig != 0 && tabOrig != codTabOtica_)
      base = num::Decimal::De(PrecoTabelaOtica(dmDesconto_->NuTabAtual(tabOrig), prod));
    base = base.Arredonda(4);
    double perc = 0, vlr = 0, venda = 0;
    dmDesconto_->DescontoConsultaPreco(codParcOtica_, prod, true, false, base.Valor(), 0, hoje_, perc, vlr, venda);
    // Optional, so that "no promotion" differs from a promotional price of zero. The first
    // non-zero value decides: percentage, then amount off, then fixed sale price. They are not
    // added together. A 100% discount gives a real price of 0, which still wins.
    std::optional<num::Decimal> promo;
    const num::Decimal cem = num::Decimal::Inteiro(100);
    if (perc != 0)
      promo = (base - base * num::Decimal::De(perc) / cem).Arredonda(2);
    else if (vlr != 0)
      promo = (base - num::Decimal::De(vlr)).Arredonda(2);
    else if (venda != 0)
      promo = num::Decimal::De(venda).Arredonda(2);
    return promo && *promo < p ? *promo : p;
  };
  const num::Decimal p = preco(codProd), s = preco(codServ);
  ds.FieldByName(QStringLiteral("Preco")).SetValue(p.Valor());
  ds.FieldByName(QStringLiteral("PRECOSERV")).SetValue(s.Valor());
  ds.FieldByName(QStringLiteral("PrecoJunto")).SetValue((p + s).Valor());
  ds.FieldByName(QStringLiteral("PrecoDobro")).SetValue(((p + s) * num::Decimal::Inteiro(2)).Valor());
}

// Collects the criteria as typed, without checking them. For the editable combos currentText is
// the text in the box, which need not be an entry of the list.
consPreEst::TFiltroOticas TfrmConsPreEst::FiltroOticas() const {
  consPreEst::TFiltroOticas f;
  f.TipoProduto = looTipoProduto->currentText();
  f.TipoLente = looTipoLente->currentText();
  f.TipoMaterial = looTipoMaterial->currentText();
  f.Cor = looCor->currentText();
  f.Base = looBase->currentText();
  f.Diametro = looDiametro->currentText();
  f.Adicao = looAdicao->currentText();
  f.Olho = looOlho->currentText();
  f.Esferico = looEsferico->currentText();
  f.Cilindrico = looCilindrico->currentText();
  f.Descricao = ediDescrProd2->text();
  f.Marca = ediMarcaProd2->text();
  return f;
}

// The panel must be showing as well. Closing it switches the filter off even if popFiltroEst stays
// ticked, so the stock is not narrowed by criteria the user cannot see.
bool TfrmConsPreEst::FiltroOticasAtivo() const {
  return otica_ && popFiltroEst->isChecked() && popExibirFiltrosRapidosOticas->isChecked();
}

// Edits the stock SQL after it was built and before it is opened. It relies on GROUP BY and ORDER
// BY each starting a line of their own, and on the conditions starting with AND, so a WHERE clause
// must come before the insertion point.
void TfrmConsPreEst::AplicaOpcoesEstoque(consPreEst::Parametros& params, const QStringList& colunas, int extras) {
  QStringList& sql = queEstoque->SQL;
  const auto ordem = std::find_if(sql.begin(), sql.end(), [](const QString& l) { return l.startsWith(QLatin1String("ORDER BY")); });
  // Positions are kept as indexes because inserting lines into the list would invalidate the
  // iterators.
  qsizetype fim = ordem == sql.end() ? sql.size() : ordem - sql.begin();
  // Before GROUP BY when the stock is grouped.
  const auto grupo = std::find_if(sql.begin(), sql.end(), [](const QString& l) { return l.startsWith(QLatin1String("GROUP BY")); });
  qsizetype onde = grupo == sql.end() ? fim : grupo - sql.begin();
  // Each inserted line moves both positions, which keeps the conditions in order and fim on the
  // ORDER BY line. With GROUP BY at 6 and ORDER BY at 7, two new lines leave onde at 8 and fim at
  // 9. The parameters are added together with the lines that name them.
  auto insere = [&](const consPreEst::TCondicoes& c) {
    for (const QString& l : c.Linhas) {
      sql.insert(onde++, l);
      ++fim;
    }
    params += c.Params;
  };
  if (modoLocal_) insere(consPreEst::FiltroModoLocal(FiltroModoLocalEstoque()));
  if (!FiltroOticasAtivo()) return;
  QString grupoLente;
  queTOTLEN->Close();
  queTOTLEN->ParamByName(QStringLiteral("CODPROD")).SetValue(ProdutoDetalhe());
  queTOTLEN->Open();
  // A product with no row in TOTLEN leaves the group empty, and the pattern is then built from
  // that empty group.
  if (!queTOTLEN->IsEmpty()) grupoLente = queTOTLEN->Fields(0).AsString();
  queTOTLEN->Close();
  const QString padrao = consPreEst::PadraoControleLente(grupoLente, FiltroOticas());
  insere({{QStringLiteral(" AND EST.CONTROLE LIKE :PADRAOLENTE")},
          {{QStringLiteral("PADRAOLENTE"), {padrao, db::FieldType::String}}}});
  // With the stock by batch, the catalogue's batches without stock join
  // the list; the union is ordered by the sort column's position.
  if (!popEstControle->isChecked() || !popEstControle->isVisible() || !utilizaControle_) return;
  // The union goes in right before ORDER BY, and fim advances with it to end on that line again.
  // If the SQL had no ORDER BY, fim equals the size of the list and the rewrite below is skipped.
  for (const QString& l : consPreEst::UniaoCatalogoLentes(colunas, extras)) sql.insert(fim++, l);
  if (fim < sql.size()) {
    // With colunas holding CODLOCAL, CONTROLE and ESTOQUE, sorting by "Controle" finds index 1 and
    // gives "ORDER BY 2". The search is in upper case, so the names in colunas must be too. A
    // column not found falls back to position 1. The whole line is replaced, so one sort column
    // remains.
    const qsizetype pos = colunas.indexOf(OrdemEstoque.toUpper());
    sql[fim] = QStringLiteral("ORDER BY ") + QString::number(pos < 0 ? 1 : pos + 1) +
               (AscEstoque ? QString() : QStringLiteral(" Desc"));
  }
}

// ---- location mode -----------------------------------------------------------------------

void TfrmConsPreEst::CarregaOpcoesEstoque() {
  // Cleared first, so that calling the method again does not repeat the entries.
  cmbTipo->clear();
  cmbColoracao->clear();
  // The option lists of the stock's own columns, from the catalogue of
  // user-defined columns.
  QHash<QString, QString> opcoes;
  TdmCamposAdicionais& ad = DmCamposAdicionais();
  ad.AbreColunas(QStringLiteral("TGFEST"));
  for (const TColunaAdicional& c : ad.Colunas()) opcoes.insert(c.Coluna, c.Opcoes);
  cmbTipo->addItems(consPreEst::OpcoesCombo(opcoes.value(QStringLiteral("AD_TIPO"))));
  cmbColoracao->addItems(consPreEst::OpcoesCombo(opcoes.value(QStringLiteral("AD_COLORACAO"))));
  // Nothing chosen at first: the empty line.
  cmbTipo->setCurrentIndex(cmbTipo->count() - 1);
  cmbColoracao->setCurrentIndex(cmbColoracao->count() - 1);
}

consPreEst::TFiltroModoLocal TfrmConsPreEst::FiltroModoLocalEstoque() const {
  consPreEst::TFiltroModoLocal f;
  f.Tipo = cmbTipo->currentText();
  f.Coloracao = cmbColoracao->currentText();
  // A blank block or location becomes 0, so the filter cannot tell a blank from a typed 0.
  f.Bloco = spiBloco->text().trimmed().toInt();
  f.CodLocal = pesLocal->text().trimmed().toInt();
  return f;
}

void TfrmConsPreEst::pesLocalExit() {
  // The description is cleared before any test, so a blank or rejected code does not keep the name
  // of the previous location. A blank code is accepted.
  labDescrLocal->clear();
  const QString t = pesLocal->text().trimmed();
  if (t.isEmpty()) return;
  bool ok = false;
  const int codLocal = t.toInt(&ok);
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = QStringList{QStringLiteral("SELECT DESCRLOCAL FROM TGFLOC WHERE CODLOCAL = :CODLOCAL")};
  q.ParamByName(QStringLiteral("CODLOCAL")).SetValue(codLocal);
  // The query is not run for text that is not a number. The test below checks ok first, so IsEmpty
  // is not asked of a query that was not opened.
  if (ok) q.Open();
  if (!ok || q.IsEmpty()) {
    pesLocal->setFocus();
    throw Exception(QStringLiteral("Local não encontrado."));
  }
  labDescrLocal->setText(q.Fields(0).AsString());
}

// Marks are grid rows counted from 0, in the order they were made, while RecNo counts from 1;
// hence the + 1 and - 1 in btnInserirVendaClick. They are positions and not keys, so they have
// meaning just for the rows now open.
QList<int> TfrmConsPreEst::LinhasMarcadas() const { return marcas_; }

// A view gets a new selection model when its model is set, so the connection has to be made after
// that and again if it happens again. UniqueConnection prevents a second call from doubling the
// handler. It needs a member function, which is why no lambda is used here.
void TfrmConsPreEst::LigaMarcas() {
  if (modoLocal_ && griEstoque->selectionModel())
    connect(griEstoque->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmConsPreEst::SelecaoEstoqueAlterada, Qt::UniqueConnection);
}

// The marks kept in the order they were made; moving through the rows by
// program leaves them as they are.
void TfrmConsPreEst::SelecaoEstoqueAlterada() {
  // The flag is set while code in this class moves the cursor or writes the selection, so those
  // changes do not alter the marks.
  if (marcando_ || !griEstoque->selectionModel()) return;
  QList<int> agora;
  for (const QModelIndex& i : griEstoque->selectionModel()->selectedRows()) agora << i.row();
  // Drops the rows no longer selected, then adds the new ones at the end. With marks 4, 1 and rows
  // 1, 4, 7 now selected, the result is 4, 1, 7. Taking the list straight from selectedRows would
  // lose the marking order.
  marcas_.removeIf([&](int l) { return !agora.contains(l); });
  for (int l : agora)
    if (!marcas_.contains(l)) marcas_ << l;
}

// Writes the marks to the grid, the reverse of SelecaoEstoqueAlterada. An empty list clears the
// selection. The flag ends as false whatever it was before, so a caller that still needs it set
// must not call this in the middle of its work.
void TfrmConsPreEst::MostraMarcas() {
  if (!griEstoque->model() || !griEstoque->selectionModel()) return;
  marcando_ = true;
  QItemSelection sel;
  for (int l : marcas_) sel.select(griEstoque->model()->index(l, 0), griEstoque->model()->index(l, 0));
  griEstoque->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  marcando_ = false;
  griEstoque->viewport()->update();
}

void TfrmConsPreEst::btnMarcarTodosClick() {
  if (!queEstoque->Active()) return;
  const int atual = queEstoque->RecNo();
  marcando_ = true;
  // Keeps the grid from following the cursor through every record of the loop.
  queEstoque->DisableControls();
  int linha = 0;
  // The row counter advances with the records so that it matches the grid row. Rows with zero or
  // negative stock are not added, but a mark the user already put on one stays. Rows already
  // marked keep their place in the order.
  for (queEstoque->First(); !queEstoque->Eof(); queEstoque->Next(), ++linha)
    if (queEstoque->FieldByName(QStringLiteral("ESTOQUE")).AsFloat() > 0 && !marcas_.contains(linha)) marcas_ << linha;
  // Puts the user back on the same record. With an empty stock there is no record number to return
  // to.
  if (atual > 0) queEstoque->SetRecNo(atual);
  queEstoque->EnableControls();
  marcando_ = false;
  MostraMarcas();
}

void TfrmConsPreEst::btnDesmarcarTodosClick() {
  marcas_.clear();
  MostraMarcas();
}

void TfrmConsPreEst::btnInserirVendaClick() {
  if (!FormDestino || !queEstoque->Active() || queEstoque->IsEmpty()) return;
  // With nothing marked, the current record is taken as the mark: RecNo 3 becomes row 2.
  if (marcas_.isEmpty()) marcas_ << queEstoque->RecNo() - 1;
  // The loop works on a copy, so a change to marcas_ while the destination handles a message does
  // not disturb it.
  const QList<int> marcadas = marcas_;
  const int prod = ProdutoAtual();
  marcando_ = true;
  // The destructor runs on every way out, including the break and an exception, so the flag is not
  // left set and the grid shows the marks again after the cursor has moved.
  struct Fim {
    TfrmConsPreEst* t;
    ~Fim() {
      t->marcando_ = false;
      t->MostraMarcas();
    }
  } fim{this};
  try {
    // Goes from the last mark to the first. Marks 4, 1, 7 are sent as records 8, 2 and 5.
    for (qsizetype i = marcadas.size(); i-- > 0;) {
      queEstoque->SetRecNo(marcadas.at(i) + 1);
      const db::Field* ctrl = queEstoque->FindField(QStringLiteral("CONTROLE"));
      // Set before the message goes out, so it already belongs to this row while the destination
      // handles it. A row without a batch is passed as a single blank.
      ControleSelecionado = ctrl && !ctrl->AsString().isEmpty() ? ctrl->AsString() : QStringLiteral(" ");
      // Read again for each row, because handling the previous message may have cleared the
      // destination; in that case the remaining rows are not sent.
      QObject* destino = FormDestino.data();
      if (!destino) break;
      // If the message is not taken, the same choice is sent as a Qt event. sendEvent returns
      // after the event is handled and does not take ownership, so the event can live on the
      // stack.
      if (!ui::EnviaMensagem(destino, ui::MSG_ESCOLHE_PRODUTO_ESTOQUE, 0, prod, this)) {
        TEventoMensagemItens e(ui::MSG_ESCOLHE_PRODUTO_ESTOQUE);
        e.Parametro = prod;
        QCoreApplication::sendEvent(destino, &e);
      }
    }
  } catch (...) {
    // After a failure the destination is forgotten, so another click returns at the first test
    // until a new one is set. The exception goes on to the caller, and the return form is not
    // brought forward.
    FormDestino = nullptr;
    throw;
  }
  if (FormRetorno) {
    FormRetorno->show();
    FormRetorno->raise();
  }
}

// ---- boxes --------------------------------------------------------------------------------

num::Decimal TfrmConsPreEst::PesoGaloes(const db::DataSet& ds) {
  // Either column may be absent from the stock's SELECT, so both are looked up with FindField and
  // replaced by 0 or an empty text.
  const db::Field* loc = ds.FindField(QStringLiteral("CODLOCAL"));
  const db::Field* ctrl = ds.FindField(QStringLiteral("CONTROLE"));
  const auto chave = consPreEst::ChaveGalao(regraGalao_, ProdutoDetalhe(), loc ? static_cast<int>(loc->AsInteger()) : 0,
                                            ctrl ? ctrl->AsString() : QString());
  // A row whose product, location and batch do not give a gallon key has zero weight, and no query
  // is run for it.
  if (!chave) return {};
  // One dataset serves all rows: it is closed before the parameters change and closed again once
  // the sum has been read.
  quePesoGal->Close();
  quePesoGal->ParamByName(QStringLiteral("LOTE")).SetValue(chave->Lote);
  quePesoGal->ParamByName(QStringLiteral("ANO")).SetValue(chave->Ano);
  quePesoGal->ParamByName(QStringLiteral("CLASSIFICACAO")).SetValue(chave->Classificacao);
  quePesoGal->Open();
  const num::Decimal peso = quePesoGal->IsEmpty() ? num::Decimal() : num::Decimal::De(quePesoGal->Fields(0).AsFloat());
  quePesoGal->Close();
  return peso;
}

}  // namespace compras
