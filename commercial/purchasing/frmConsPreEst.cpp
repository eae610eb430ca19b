/*
 * Searches products and shows the prices, stock and other details of the current row, for its own
 * user or for a screen that asked. Construction goes from datasets to menu to controls, then
 * FormCreate reads the parameters, drops what the options leave out and loads the user's settings.
 * btnAplicarClick turns the filters into a statement, AbreProdutoPronto opens it, and row changes
 * lead to AtualizaDetalhes, at once or through fTimer, depending on detalhesLigados_. criando_
 * holds back a refresh until creation ends, and FormClose writes the settings back. Other screens
 * reach the shared window through the service class.
 */
#include "commercial/purchasing/frmConsPreEst.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/parametrosDV.h"
#include "base/frmFiltros.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmConsPreEst.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmProd.h"
#include "commercial/purchasing/frmEtiqProduto.h"
#include "commercial/purchasing/frmSerieProduto.h"
#include "commercial/purchasing/frmSimulaFinan.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"

namespace compras {

namespace {
namespace frmConsPreEst {

// Empties itself when the window is destroyed. The constructor sets it and FormClose clears it
// earlier than that, so a window on its way out is no longer handed to callers.
QPointer<TfrmConsPreEst> instancia;

// The settings are read in FormCreate and written in FormClose under this same key; another text
// here would leave the users' stored settings unread.
const char* const kChave = "estCTabP";

// The size of a panel along its splitter: its width in a horizontal one,
// else its height.
int Tamanho(const QWidget& w) {
  auto* s = qobject_cast<QSplitter*>(w.parentWidget());
  return s && s->orientation() == Qt::Horizontal ? w.width() : w.height();
}

// Gives a panel of a splitter that size; the largest of the other panels
// takes or gives the difference.
void DefineTamanho(QWidget& w, int tamanho) {
  auto* s = qobject_cast<QSplitter*>(w.parentWidget());
  // A panel outside a splitter has no index there, and the call then does nothing.
  const int i = s ? s->indexOf(&w) : -1;
  if (i < 0) return;
  QList<int> t = s->sizes();
  int maior = -1;
  // Panels at zero size are passed over, since they have nothing to give. With no candidate left,
  // the sizes stay as they are.
  for (int j = 0; j < t.size(); ++j)
    if (j != i && t[j] > 0 && (maior < 0 || t[j] > t[maior])) maior = j;
  if (maior < 0) return;
  const int total = t[i] + t[maior];
  // The partner keeps at least 20 pixels. Sizes of 100 and 300 with a wish of 390 give 380 and 20.
  // If both together have fewer than 20, the upper limit stops at zero, since clamp needs a limit
  // that is not below its lower one.
  tamanho = std::clamp(tamanho, 0, std::max(0, total - 20));
  t[maior] = total - tamanho;
  t[i] = tamanho;
  s->setSizes(t);
}

// The panels whose sizes the settings keep, by setting name; the quick
// filters' heights only while their panel is the one chosen.
QList<QPair<QString, QWidget*>> PainelDosTamanhos(QWidget* estoque, QWidget* carrinho, QWidget* abas,
                                                  QWidget* precoLocCont, QWidget* filtros, QWidget* filtrosCheck) {
  // The names are the keys of the stored settings and must match the list in CarregaConfiguracao.
  // The callers pass for WpagProd the whole right-hand side, whose size along its splitter is a
  // width.
  return {{QStringLiteral("HPnlEstoque"), estoque},      {QStringLiteral("HPnlProdesc"), carrinho},
          {QStringLiteral("WpagProd"), abas},            {QStringLiteral("WgriPrecoLocCont"), precoLocCont},
          {QStringLiteral("HFiltRap"), filtros},         {QStringLiteral("HFiltRapCheck"), filtrosCheck}};
}

// The fiscal-coupon screens, by class name (without its namespace).
bool EhTelaCupom(const QWidget& tela) {
  // "compras::TfrmCupom" gives "TfrmCupom", and a name without a namespace stays whole. The
  // comparison is with the exact class, so a screen derived from one of these under a name of its
  // own does not count.
  const QString classe = QString::fromLatin1(tela.metaObject()->className()).section(QStringLiteral("::"), -1);
  static const QStringList telas{QStringLiteral("TfrmCupom"), QStringLiteral("TfrmCupomBotoes"),
                                 QStringLiteral("TfrmCupomBotoesRE"), QStringLiteral("TfrmCupomRE")};
  return telas.contains(classe);
}

// Writes the letters that sim and naoN compare with when the settings are read back.
QString SN(bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); }

// Looks at the first character after trimming, in upper case: " sim", "true", "V" and "10" count
// as yes, while "N", "0" and an empty text count as no.
bool TextoVerdade(const QString& t) {
  const QString p = t.trimmed().left(1).toUpper();
  return p == QLatin1String("1") || p == QLatin1String("S") || p == QLatin1String("T") || p == QLatin1String("V");
}

// The object name lets findChild reach the field; a largura of zero sets no width limit.
QLineEdit* Edit(QWidget* dono, const char* nome, int largura = 0) {
  auto* e = new QLineEdit(dono);
  e->setObjectName(QLatin1String(nome));
  if (largura > 0) e->setMaximumWidth(largura);
  return e;
}

QPushButton* Botao(QWidget* dono, const char* nome, const QString& texto) {
  auto* b = new QPushButton(texto, dono);
  b->setObjectName(QLatin1String(nome));
  return b;
}

QLabel* Rotulo(QWidget* dono, const char* nome, const QString& texto = QString()) {
  auto* l = new QLabel(texto, dono);
  l->setObjectName(QLatin1String(nome));
  return l;
}

// The state is set before a handler is attached, so creating an action runs none.
QAction* Item(QMenu* menu, const char* nome, const QString& texto, bool marcavel, bool marcado = false) {
  QAction* a = menu->addAction(texto);
  a->setObjectName(QLatin1String(nome));
  a->setCheckable(marcavel);
  a->setChecked(marcado);
  return a;
}

}  // namespace frmConsPreEst
}  // namespace

namespace {
namespace frmConsPreEst {
// The stored price order names a column of the table list.
bool ColunaPreco(const QString& c) {
  // Just these exact names, in capitals, are taken from the settings; with another text
  // CarregaConfiguracao leaves OrdemPreco as it was.
  return c == QLatin1String("NOMETAB") || c == QLatin1String("CODTAB") || c == QLatin1String("DTVIGOR") ||
         c == QLatin1String("NUTAB");
}
// The stored order of the alternative-unit stock names one of its columns.
}  // namespace frmConsPreEst
}  // namespace

// The gate for OrdVolAlt in the stored settings. The comparison is exact, so "codemp" or "CODEMP
// DESC" is refused and OrdemVolAlt keeps its value.
bool TfrmConsPreEst::ColunaVolAlt(const QString& c) {
  return c == QLatin1String("CODEMP") || c == QLatin1String("CODLOCAL") || c == QLatin1String("CONTROLE") ||
         c == QLatin1String("CODVOL") || c == QLatin1String("DESCRLOCAL") || c == QLatin1String("ESTOQUE") ||
         c == QLatin1String("RESERVADO");
}

// Null when no query is open, and already null once FormClose has run, so callers have to test it.
TfrmConsPreEst* TfrmConsPreEst::Instancia() { return frmConsPreEst::instancia.data(); }

// The order is binding. CriaTela ties the grids to the datasets of CriaDatasets and sends the
// right click to the menu of CriaMenu, and FormCreate shows, hides and fills the controls made
// before it. The window deletes itself when closed, so a plain pointer to it must not be kept
// beyond that.
TfrmConsPreEst::TfrmConsPreEst(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmConsPreEst"));
  setWindowTitle(QStringLiteral("Consulta de Preços e Estoque"));
  setProperty("HelpContext", 1018);
  setAttribute(Qt::WA_DeleteOnClose);
  frmConsPreEst::instancia = this;
  CriaDatasets();
  CriaMenu();
  CriaTela();
  CriaOpcoes();
  FormCreate();
}

// A newer window may have taken the shared pointer, so it is emptied only when it still names this
// one.
TfrmConsPreEst::~TfrmConsPreEst() {
  delete imagem_;
  if (frmConsPreEst::instancia == this) frmConsPreEst::instancia = nullptr;
}

// Creates the actions first and connects them at the end. The ticks are also state that the rest
// of the window reads, for example when a list is opened, and the settings load and save them one
// by one.
void TfrmConsPreEst::CriaMenu() {
  using frmConsPreEst::Item;
  popProp = new QMenu(this);
  popProp->setObjectName(QStringLiteral("popProp"));
  popAdicionarFavoritos = Item(popProp, "popAdicionarFavoritos1", QStringLiteral("Adicionar a Favoritos"), false);
  popPaginaAnterior = Item(popProp, "Pginaanterior1", QStringLiteral("Página anterior"), false);
  popPaginaAnterior->setShortcut(Qt::Key_F6);
  popProximaPagina = Item(popProp, "Prximapgina1", QStringLiteral("Próxima página"), false);
  popProximaPagina->setShortcut(Qt::Key_F7);
  popPosicionarEnter = Item(popProp, "popPosicionarEnter", QStringLiteral("Posicionar ao teclar ENTER"), true);
  // Hidden from the menu, yet its tick is still read and written with the settings, as "ENTER".
  popPosicionarEnter->setVisible(false);
  popProp->addSeparator();
  popExibirFiltrosRapidos = Item(popProp, "popExibirFiltrosRapidos", QStringLiteral("Exibir Filtros Rápidos"), true, true);
  popExibirFiltrosRapidosCheck = Item(popProp, "popExibirFiltrosRapidosCheck",
                                      QStringLiteral("Exibir Filtros Rápidos Alternativos"), true);
  popExibirUnidAltSemDecimais = Item(popProp, "popExibirUnidAlternativassemDecimais",
                                     QStringLiteral("Exibir Unid.Alternativas sem Decimais"), true);
  popExibirPrecoVolAlt = Item(popProp, "popExibirPrecoVolAlt", QStringLiteral("Exibir Preço p/Unid.Alternativas"), true);
  popExibirPrecoPromo = Item(popProp, "popExibirPrecoPromo", QStringLiteral("Exibir Preço Promocional"), true);
  popAtivEst = Item(popProp, "popAtivEst", QStringLiteral("Exibir apenas produtos com Estoque Ativo"), true);
  popLevarEstQtd = Item(popProp, "popLevarEstQtd", QStringLiteral("Levar estoque p/Quantidade"), true);
  popSelecionarLinha = Item(popProp, "popSelecionarLinha", QStringLiteral("Exibir Carrinho de compras"), true);
  popProp->addSeparator();
  popExibeEstoque = Item(popProp, "popExibeEstoque", QStringLiteral("Exibir Estoque"), true, true);
  popEstSoma = Item(popProp, "popEstSoma", QStringLiteral("Apresentar Estoque por Empresa Soma"), true);
  popEstEmp = Item(popProp, "popEstEmp", QStringLiteral("Apresentar Estoque por Empresa"), true, true);
  popEstLocal = Item(popProp, "popEstLocal", QStringLiteral("Apresentar Estoque por Local"), true, true);
  popEstControle = Item(popProp, "popEstControle", QStringLiteral("Apresentar Estoque por Controle"), true, true);
  popEstParc = Item(popProp, "popEstParc", QStringLiteral("Apresentar Estoque por Parceiro"), true);
  popEstMaior = Item(popProp, "popEstMaior", QStringLiteral("Apresentar apenas Estoque agrupado maior que zero"), true);
  popEstTotMaior = Item(popProp, "popEstTotMaior",
                        QStringLiteral("Apresentar apenas Total (estoque) agrupado maior que zero"), true);
  popDecQtd = Item(popProp, "popDecQtd", QStringLiteral("Usar decimais do cad.de produtos"), true);
  popApresentarReentrega =
      Item(popProp, "popApresentarReentrega", QStringLiteral("Apresentar campos sobre Reentrega"), true);
  popProp->addSeparator();
  popTabPreco = Item(popProp, "popTabPreco", QStringLiteral("Tabela de Preços..."), false);
  popTabPreco->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  popSuvinilPreco = Item(popProp, "popSuvinilPreco", QStringLiteral("Preço Suvinil..."), false);
  popSuvinilPreco->setShortcut(Qt::Key_F12);
  popPrecoUnidAlt = Item(popProp, "popPrecoUnidAlt", QStringLiteral("Preços p/Unidades Alternativas"), false);
  popPrecoUnidAlt->setShortcut(Qt::Key_F8);
  // Only with the financing option (removed at creation without it).
  mnuSimularFinanc = Item(popProp, "mnuSimularFinanc", QStringLiteral("Simular Financiamento..."), false);
  mnuSimularFinanc->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  for (QAction* a : popProp->actions()) {
    // The actions also belong to the window, so F6 or F8 work with the menu closed. The context
    // limits them to the focus being inside this window, which keeps them apart from the same keys
    // in other screens.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }
  // The handler is copied into the connection, since the parameter ends with this call. It hangs
  // on triggered, which setChecked does not raise: code that ticks an option has to call its
  // handler itself.
  auto liga = [this](QAction* a, auto&& f) {
    connect(a, &QAction::triggered, this, [this, f] { Protegido([&] { f(); }); });
  };
  liga(popAdicionarFavoritos, [this] { popAdicionarFavoritos1Click(); });
  // Going back stops at the first tab, while going forward wraps: from the last of 5 tabs, (4 + 1)
  // % 5 is 0.
  liga(popPaginaAnterior, [this] { pagProd->setCurrentIndex(qMax(0, pagProd->currentIndex() - 1)); });
  liga(popProximaPagina, [this] { pagProd->setCurrentIndex((pagProd->currentIndex() + 1) % pagProd->count()); });
  // Unticking passes -1, which puts the quick filters away altogether and does not bring the other
  // panel back.
  liga(popExibirFiltrosRapidos, [this] { ExibeFiltroRapido(popExibirFiltrosRapidos->isChecked() ? 0 : -1); });
  liga(popExibirFiltrosRapidosCheck, [this] { ExibeFiltroRapido(popExibirFiltrosRapidosCheck->isChecked() ? 1 : -1); });
  liga(popExibirPrecoPromo, [this] { popExibirPrecoPromoClick(); });
  liga(popExibirPrecoVolAlt, [this] { popExibirPrecoVolAltClick(); });
  liga(popExibirUnidAltSemDecimais, [this] { AbreVolAlt(); });
  liga(popSelecionarLinha, [this] { popSelecionarLinhaClick(); });
  liga(popExibeEstoque, [this] { AbreEstoque(); });
  for (QAction* a : {popEstSoma, popEstEmp, popEstLocal, popEstControle, popEstParc, popEstMaior, popEstTotMaior})
    liga(a, [this] { popEstPorClick(); });
  // An open stock list is opened again to take the new choice; a closed one stays closed.
  liga(popDecQtd, [this] {
    if (queEstoque->Active()) AbreEstoque();
  });
  liga(popApresentarReentrega, [this] {
    if (queEstoque->Active()) AbreEstoque();
  });
  liga(popTabPreco, [this] { pesTabela->setFocus(); });
  liga(popSuvinilPreco, [this] { popSuvinilPrecoClick(); });
  liga(mnuSimularFinanc, [this] { mnuSimularFinancClick(); });
  // Brings the price tab forward and ticks the option if it is off. A tick made by code raises no
  // triggered, hence the direct call to the handler. The focus goes to the grid last, once its tab
  // is in front.
  liga(popPrecoUnidAlt, [this] {
    pagProd->setCurrentWidget(tabPrecos);
    if (!popExibirPrecoVolAlt->isChecked()) {
      popExibirPrecoVolAlt->setChecked(true);
      popExibirPrecoVolAltClick();
    }
    griGarantias->setFocus();
  });
  connect(popProp, &QMenu::aboutToShow, this, [this] { Protegido([this] { popPropPopup(); }); });
}

// Builds the controls of the optional tabs too, and FormCreate later hides or removes what the
// options leave out, so the members point at real widgets from here on. After the layout come the
// datasets, the row colours and then the main handlers. It needs the datasets to exist already,
// since it binds the grids to them.
void TfrmConsPreEst::CriaTela() {
  using frmConsPreEst::Botao;
  using frmConsPreEst::Edit;
  using frmConsPreEst::Rotulo;
  auto* raiz = new QHBoxLayout(this);
  auto* divisor = new QSplitter(Qt::Horizontal, this);
  raiz->addWidget(divisor);

  // ---- left: quick filters, search and the product list ----
  auto* esquerda = new QWidget(divisor);
  auto* le = new QVBoxLayout(esquerda);
  le->setContentsMargins(0, 0, 0, 0);
  // The quick-filter panels above the list, their heights the user's.
  auto* splFiltros = new QSplitter(Qt::Vertical, esquerda);
  splFiltros->setObjectName(QStringLiteral("splFiltros"));
  splFiltros->setChildrenCollapsible(false);
  le->addWidget(splFiltros);
  scrFiltrosRapidos = new QWidget(esquerda);
  scrFiltrosRapidos->setObjectName(QStringLiteral("scrFiltrosRapidos"));
  auto* fp = new QGridLayout(scrFiltrosRapidos);
  ediCodProd = Edit(scrFiltrosRapidos, "ediCodProd");
  ediDescrProd = Edit(scrFiltrosRapidos, "ediDescrProd");
  ediReferencia = Edit(scrFiltrosRapidos, "ediReferencia");
  pesGrupo = new QComboBox(scrFiltrosRapidos);
  pesGrupo->setObjectName(QStringLiteral("pesGrupo"));
  ediMarcaProd = Edit(scrFiltrosRapidos, "ediMarcaProd");
  ediComplemento = Edit(scrFiltrosRapidos, "ediComplemento");
  ediLocalizacao = Edit(scrFiltrosRapidos, "ediLocalizacao");
  ediCaracteristicas = Edit(scrFiltrosRapidos, "ediCaracteristicas");
  ediRFornecedor = Edit(scrFiltrosRapidos, "ediRFornecedor");
  const QList<QPair<QString, QWidget*>> campos{
      {QStringLiteral("Código"), ediCodProd},         {QStringLiteral("Descrição"), ediDescrProd},
      {QStringLiteral("Referência"), ediReferencia},  {QStringLiteral("Grupo de Produto"), pesGrupo},
      {QStringLiteral("Marca"), ediMarcaProd},        {QStringLiteral("Complemento"), ediComplemento},
      {QStringLiteral("Localização"), ediLocalizacao}, {QStringLiteral("Características"), ediCaracteristicas},
      {QStringLiteral("Referência do Fornecedor"), ediRFornecedor}};
  for (int i = 0; i < campos.size(); ++i) {
    auto* l = new QLabel(campos[i].first, scrFiltrosRapidos);
    l->setBuddy(campos[i].second);
    // Labels and fields take alternate rows, three columns wide. Field 4 has its label at row 2,
    // column 1, and its editor just below at row 3.
    fp->addWidget(l, (i / 3) * 2, i % 3);
    fp->addWidget(campos[i].second, (i / 3) * 2 + 1, i % 3);
  }
  splFiltros->addWidget(scrFiltrosRapidos);
  scrFiltrosRapidosCheck = new QWidget(esquerda);
  scrFiltrosRapidosCheck->setObjectName(QStringLiteral("scrFiltrosRapidosCheck"));
  auto* fc = new QGridLayout(scrFiltrosRapidosCheck);
  fc->addWidget(new QLabel(QStringLiteral("Filtrar:"), scrFiltrosRapidosCheck), 0, 0);
  ediFiltrar = Edit(scrFiltrosRapidosCheck, "ediFiltrar");
  fc->addWidget(ediFiltrar, 0, 1, 1, 4);
  auto marca = [&](QCheckBox*& c, const char* nome, const QString& texto, int n) {
    c = new QCheckBox(texto, scrFiltrosRapidosCheck);
    c->setObjectName(QLatin1String(nome));
    // Row 0 belongs to the text field and the boxes follow five to a row: number 7 lands in row 2,
    // column 2.
    fc->addWidget(c, 1 + n / 5, n % 5);
  };
  marca(chkCodigo, "chkCodigo", QStringLiteral("Código"), 0);
  marca(chkDescricao, "chkDescricao", QStringLiteral("Descrição"), 1);
  marca(chkReferencia, "chkReferencia", QStringLiteral("Referência"), 2);
  marca(chkMarca, "chkMarca", QStringLiteral("Marca"), 3);
  marca(chkComplemento, "chkComplemento", QStringLiteral("Complemento"), 4);
  marca(chkLocalizacao, "chkLocalizacao", QStringLiteral("Localização"), 5);
  marca(chkCaracteristicas, "chkCaracteristicas", QStringLiteral("Características"), 6);
  marca(chkRefForn, "chkRefForn", QStringLiteral("Refer. Fornecedor"), 7);
  marca(chkProdEquivalente, "chkProdEquivalente", QStringLiteral("Prod. Equivalente"), 8);
  scrFiltrosRapidosCheck->hide();
  splFiltros->addWidget(scrFiltrosRapidosCheck);
  auto* botoes = new QHBoxLayout;
  btnFiltrar = Botao(esquerda, "btnFiltrar", QStringLiteral("&Filtros"));
  btnAplicar = Botao(esquerda, "btnAplicar", QStringLiteral("A&plicar"));
  btnLimparCampos = Botao(esquerda, "btnLimparCampos", QStringLiteral("&Limpar"));
  pesProduto = Edit(esquerda, "pesProduto");
  pesProduto->setPlaceholderText(QStringLiteral("Pesquisa"));
  botoes->addWidget(pesProduto, 1);
  botoes->addWidget(btnFiltrar);
  botoes->addWidget(btnLimparCampos);
  botoes->addWidget(btnAplicar);
  auto* lista = new QWidget(splFiltros);
  auto* ll = new QVBoxLayout(lista);
  ll->setContentsMargins(0, 0, 0, 0);
  ll->addLayout(botoes);
  DBGrid1 = new TTovGrade(esquerda);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  ll->addWidget(DBGrid1, 1);
  splFiltros->addWidget(lista);
  // The list takes the extra height, so a growing window leaves the filter panels at the user's
  // size.
  splFiltros->setStretchFactor(splFiltros->indexOf(lista), 1);

  // ---- right: the tabs ----
  auto* direita = new QWidget(divisor);
  auto* ld = new QVBoxLayout(direita);
  ld->setContentsMargins(0, 0, 0, 0);
  pagProd = new QTabWidget(direita);
  pagProd->setObjectName(QStringLiteral("pagProd"));
  // The tabs above the chosen products.
  auto* splProdEsc = new QSplitter(Qt::Vertical, direita);
  splProdEsc->setObjectName(QStringLiteral("splProdEsc"));
  splProdEsc->setChildrenCollapsible(false);
  ld->addWidget(splProdEsc);
  splProdEsc->addWidget(pagProd);

  // "Preços e Estoques": prices above, stock below.
  tabPrecos = new QWidget(pagProd);
  tabPrecos->setObjectName(QStringLiteral("tabPrecos"));
  auto* lp = new QVBoxLayout(tabPrecos);
  pnlPrecoEstoque = new QSplitter(Qt::Vertical, tabPrecos);
  pnlPrecoEstoque->setObjectName(QStringLiteral("pnlPrecoEstoque"));
  lp->addWidget(pnlPrecoEstoque);
  auto* precos = new QWidget(pnlPrecoEstoque);
  auto* lpr = new QVBoxLayout(precos);
  lpr->setContentsMargins(0, 0, 0, 0);
  auto* tabela = new QHBoxLayout;
  labTabela = new QLabel(QStringLiteral("Tabela:"), precos);
  tabela->addWidget(labTabela);
  pesTabela = Edit(precos, "pesTabela", 80);
  tabela->addWidget(pesTabela);
  labTabelaA = new QLabel(QStringLiteral("a"), precos);
  tabela->addWidget(labTabelaA);
  pesTabelaFim = Edit(precos, "pesTabelaFim", 80);
  tabela->addWidget(pesTabelaFim);
  labDesc = new QLabel(QStringLiteral("% &Desc.:"), precos);
  tabela->addWidget(labDesc);
  ediDesc = Edit(precos, "ediDesc", 60);
  labDesc->setBuddy(ediDesc);
  tabela->addWidget(ediDesc);
  tabela->addStretch(1);
  lpr->addLayout(tabela);
  auto* lbPrecos = Rotulo(precos, "labPrecosTabela", QStringLiteral("Preços de Tabela"));
  lpr->addWidget(lbPrecos);
  // The locations and batches with prices, at the left of the prices when
  // prices are kept per location or batch.
  auto* linhaPrecos = new QSplitter(Qt::Horizontal, precos);
  linhaPrecos->setObjectName(QStringLiteral("splPrecoLocCont"));
  linhaPrecos->setChildrenCollapsible(false);
  griPrecoLocCont = new TTovGrade(precos);
  griPrecoLocCont->setObjectName(QStringLiteral("griPrecoLocCont"));
  // The same floor of 20 pixels that AplicaTamanhos applies when it restores this grid's width.
  griPrecoLocCont->setMinimumWidth(20);
  griPrecoLocCont->hide();
  linhaPrecos->addWidget(griPrecoLocCont);
  griPreco = new TTovGrade(precos);
  griPreco->setObjectName(QStringLiteral("griPreco"));
  linhaPrecos->addWidget(griPreco);
  linhaPrecos->setStretchFactor(0, 0);
  linhaPrecos->setStretchFactor(1, 1);
  lpr->addWidget(linhaPrecos, 2);
  auto* inferior = new QHBoxLayout;
  pnlPrecoVolAlt = new QWidget(precos);
  pnlPrecoVolAlt->setObjectName(QStringLiteral("pnlPrecoVolAlt"));
  auto* lva = new QVBoxLayout(pnlPrecoVolAlt);
  lva->setContentsMargins(0, 0, 0, 0);
  auto* labVolAlt = new QLabel(QStringLiteral("Preços p/Unidades Alternativas (F8)"), pnlPrecoVolAlt);
  labVolAlt->setObjectName(QStringLiteral("labPrecoVolAlt"));
  lva->addWidget(labVolAlt);
  griGarantias = new TTovGrade(pnlPrecoVolAlt);
  griGarantias->setObjectName(QStringLiteral("griGarantias"));
  lva->addWidget(griGarantias);
  inferior->addWidget(pnlPrecoVolAlt);
  pnlDescQtd = new QWidget(precos);
  pnlDescQtd->setObjectName(QStringLiteral("pnlDescQtd"));
  auto* ldq = new QVBoxLayout(pnlDescQtd);
  ldq->setContentsMargins(0, 0, 0, 0);
  ldq->addWidget(new QLabel(QStringLiteral("Descontos por Quantidades"), pnlDescQtd));
  griTGFDPQ = new TTovGrade(pnlDescQtd);
  griTGFDPQ->setObjectName(QStringLiteral("griTGFDPQ"));
  ldq->addWidget(griTGFDPQ);
  inferior->addWidget(pnlDescQtd);
  lpr->addLayout(inferior, 1);
  // Hidden until wanted; under the warranty option FormCreate shows this panel again, with the
  // warranty plans in its grid.
  pnlPrecoVolAlt->hide();
  pnlDescQtd->hide();

  pnlEstoque = new QWidget(pnlPrecoEstoque);
  pnlEstoque->setObjectName(QStringLiteral("pnlEstoque"));
  auto* le2 = new QVBoxLayout(pnlEstoque);
  le2->setContentsMargins(0, 0, 0, 0);
  auto* emp = new QHBoxLayout;
  emp->addWidget(new QLabel(QStringLiteral("Empresa:"), pnlEstoque));
  pesEmpresa = Edit(pnlEstoque, "pesEmpresa", 60);
  emp->addWidget(pesEmpresa);
  emp->addWidget(new QLabel(QStringLiteral("a"), pnlEstoque));
  pesEmpresaFim = Edit(pnlEstoque, "pesEmpresaFim", 60);
  emp->addWidget(pesEmpresaFim);
  btnFiltrarEstoque = Botao(pnlEstoque, "btnFiltrarEstoque", QStringLiteral("F&iltros"));
  btnAplicarEstoque = Botao(pnlEstoque, "btnAplicarEstoque", QStringLiteral("Aplicar"));
  emp->addStretch(1);
  emp->addWidget(btnFiltrarEstoque);
  emp->addWidget(btnAplicarEstoque);
  le2->addLayout(emp);
  griEstoque = new TTovGrade(pnlEstoque);
  griEstoque->setObjectName(QStringLiteral("griEstoque"));
  le2->addWidget(griEstoque, 1);
  auto* tot = new QHBoxLayout;
  labTotEstoque = Rotulo(pnlEstoque, "labTotEstoque");
  labTotReservado = Rotulo(pnlEstoque, "labTotReservado");
  labTotBloqueado = Rotulo(pnlEstoque, "labTotBloqueado");
  labTotDisponivel = Rotulo(pnlEstoque, "labTotDisponivel");
  tot->addWidget(new QLabel(QStringLiteral("Estoque:"), pnlEstoque));
  tot->addWidget(labTotEstoque);
  tot->addWidget(new QLabel(QStringLiteral("Reservado:"), pnlEstoque));
  tot->addWidget(labTotReservado);
  auto* lbBloq = new QLabel(QStringLiteral("Bloq.WMS:"), pnlEstoque);
  // FormCreate reaches this label and labDisponivel through findChild, so a name changed here must
  // change there as well.
  lbBloq->setObjectName(QStringLiteral("labBloqWMS"));
  lbBloq->hide();
  labTotBloqueado->hide();
  tot->addWidget(lbBloq);
  tot->addWidget(labTotBloqueado);
  auto* lbDisp = new QLabel(QStringLiteral("Est-Res:"), pnlEstoque);
  lbDisp->setObjectName(QStringLiteral("labDisponivel"));
  tot->addWidget(lbDisp);
  tot->addWidget(labTotDisponivel);
  tot->addStretch(1);
  le2->addLayout(tot);
  pagProd->addTab(tabPrecos, QStringLiteral("Preços e Estoques"));

  // "Características".
  tabCaracteristicas = new QWidget(pagProd);
  tabCaracteristicas->setObjectName(QStringLiteral("tabCaracteristicas"));
  auto* lc = new QVBoxLayout(tabCaracteristicas);
  labCaracteristicas = Rotulo(tabCaracteristicas, "labCaracteristicas");
  labCaracteristicas->setWordWrap(true);
  labCaracteristicas->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // Text is shown as written; with the automatic format, a description that looks like markup
  // would be rendered instead.
  labCaracteristicas->setTextFormat(Qt::PlainText);
  lc->addWidget(labCaracteristicas, 1);
  auto* lAutores = new QHBoxLayout;
  griAutor = new TTovGrade(tabCaracteristicas);
  griAutor->setObjectName(QStringLiteral("griAutor"));
  griPerfil = new TTovGrade(tabCaracteristicas);
  griPerfil->setObjectName(QStringLiteral("griPerfil"));
  lAutores->addWidget(griAutor);
  lAutores->addWidget(griPerfil);
  lc->addLayout(lAutores, 1);
  pagProd->addTab(tabCaracteristicas, QStringLiteral("Características"));

  // "Estoq.em Unid.Alternativas".
  tabVolAlt = new QWidget(pagProd);
  tabVolAlt->setObjectName(QStringLiteral("tabVolAlt"));
  auto* lv = new QVBoxLayout(tabVolAlt);
  auto* cab = new QHBoxLayout;
  cab->addWidget(new QLabel(QStringLiteral("Empresa:"), tabVolAlt));
  pesEmpresaAlt = Edit(tabVolAlt, "pesEmpresaAlt", 60);
  cab->addWidget(pesEmpresaAlt);
  cab->addWidget(new QLabel(QStringLiteral("a"), tabVolAlt));
  pesEmpresaAltFim = Edit(tabVolAlt, "pesEmpresaAltFim", 60);
  cab->addWidget(pesEmpresaAltFim);
  cab->addWidget(new QLabel(QStringLiteral("Tabela:"), tabVolAlt));
  looTabela = new QComboBox(tabVolAlt);
  looTabela->setObjectName(QStringLiteral("looTabela"));
  cab->addWidget(looTabela);
  btnFiltrarVolAlt = Botao(tabVolAlt, "btnFiltrarVolAlt", QStringLiteral("F&iltros"));
  btnAplicarVolAlt = Botao(tabVolAlt, "btnAplicarVolAlt", QStringLiteral("Aplicar"));
  cab->addStretch(1);
  cab->addWidget(btnFiltrarVolAlt);
  cab->addWidget(btnAplicarVolAlt);
  lv->addLayout(cab);
  griVolAlt = new TTovGrade(tabVolAlt);
  griVolAlt->setObjectName(QStringLiteral("griVolAlt"));
  lv->addWidget(griVolAlt, 2);
  labEstOri = Rotulo(tabVolAlt, "labEstOri", QStringLiteral("Estoque na Unidade: "));
  lv->addWidget(labEstOri);
  griEstOri = new TTovGrade(tabVolAlt);
  griEstOri->setObjectName(QStringLiteral("griEstOri"));
  lv->addWidget(griEstOri, 1);
  auto* totUA = new QHBoxLayout;
  labTotEstUA = Rotulo(tabVolAlt, "labTotEstUA");
  labTotResUA = Rotulo(tabVolAlt, "labTotResUA");
  labTotBlqUA = Rotulo(tabVolAlt, "labTotBlqUA");
  labTotBlqUA->hide();
  labTotDispUA = Rotulo(tabVolAlt, "labTotDispUA");
  totUA->addWidget(new QLabel(QStringLiteral("Estoque: "), tabVolAlt));
  totUA->addWidget(labTotEstUA);
  totUA->addWidget(new QLabel(QStringLiteral("Reservado: "), tabVolAlt));
  totUA->addWidget(labTotResUA);
  totUA->addWidget(labTotBlqUA);
  totUA->addWidget(new QLabel(QStringLiteral("Disponível: "), tabVolAlt));
  totUA->addWidget(labTotDispUA);
  totUA->addStretch(1);
  lv->addLayout(totUA);
  pagProd->addTab(tabVolAlt, QStringLiteral("Estoq.em Unid.Alternativas"));

  // "Produtos Alternativos".
  tabProdAlt = new QWidget(pagProd);
  tabProdAlt->setObjectName(QStringLiteral("tabProdAlt"));
  auto* la = new QVBoxLayout(tabProdAlt);
  griProdAlt = new TTovGrade(tabProdAlt);
  griProdAlt->setObjectName(QStringLiteral("griProdAlt"));
  la->addWidget(griProdAlt, 1);
  pagProd->addTab(tabProdAlt, QStringLiteral("Produtos Alternativos"));

  // "Imagem": the picture file named by the product.
  tabImagem = new QWidget(pagProd);
  tabImagem->setObjectName(QStringLiteral("tabImagem"));
  auto* li = new QVBoxLayout(tabImagem);
  auto* opcoes = new QHBoxLayout;
  chkAutoSize = new QCheckBox(QStringLiteral("Tamanho Automático"), tabImagem);
  chkAutoSize->setObjectName(QStringLiteral("chkAutoSize"));
  chkCenter = new QCheckBox(QStringLiteral("Centralizar"), tabImagem);
  chkCenter->setObjectName(QStringLiteral("chkCenter"));
  chkStrech = new QCheckBox(QStringLiteral("Ajustar"), tabImagem);
  chkStrech->setObjectName(QStringLiteral("chkStrech"));
  // Ticked before the handler is connected below, so chkStrechClick does not run while the picture
  // label is still to be created.
  chkStrech->setChecked(true);
  for (QCheckBox* c : {chkAutoSize, chkCenter, chkStrech}) {
    opcoes->addWidget(c);
    connect(c, &QCheckBox::toggled, this, [this] { chkStrechClick(); });
  }
  opcoes->addStretch(1);
  li->addLayout(opcoes);
  imgProduto = Rotulo(tabImagem, "imgProduto");
  imgProduto->setMinimumSize(1, 1);
  // With the Ignored policy the label accepts the room it is given; otherwise a large picture
  // would push the tab, and the window with it, towards the picture's size.
  imgProduto->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  li->addWidget(imgProduto, 1);
  pagProd->addTab(tabImagem, QStringLiteral("Imagem"));

  // "Reservas" and "Entradas Pendentes".
  tabReservas = new QWidget(pagProd);
  tabReservas->setObjectName(QStringLiteral("tabReservas"));
  auto* lr = new QVBoxLayout(tabReservas);
  griReserva = new TTovGrade(tabReservas);
  griReserva->setObjectName(QStringLiteral("griReserva"));
  lr->addWidget(griReserva);
  pagProd->addTab(tabReservas, QStringLiteral("Reservas"));
  tabPendentes = new QWidget(pagProd);
  tabPendentes->setObjectName(QStringLiteral("tabPendentes"));
  auto* lpe = new QVBoxLayout(tabPendentes);
  lpe->addWidget(new QLabel(QStringLiteral("Pedidos de Compra"), tabPendentes));
  griPedCompraPend = new TTovGrade(tabPendentes);
  griPedCompraPend->setObjectName(QStringLiteral("griPedCompraPend"));
  lpe->addWidget(griPedCompraPend, 1);
  auto* lq = new QHBoxLayout;
  lq->addWidget(new QLabel(QStringLiteral("Qtd.Pendente:"), tabPendentes));
  ediQtdPedido = Edit(tabPendentes, "ediQtdPedido", 120);
  ediQtdPedido->setReadOnly(true);
  ediQtdPedido->setAlignment(Qt::AlignRight);
  lq->addWidget(ediQtdPedido);
  lq->addStretch(1);
  lpe->addLayout(lq);
  // The quantities of a note being checked, shown only for the checking
  // screen.
  pnlConf = new QWidget(tabPendentes);
  pnlConf->setObjectName(QStringLiteral("pnlConf"));
  auto* lcf = new QVBoxLayout(pnlConf);
  lcf->setContentsMargins(0, 0, 0, 0);
  lcf->addWidget(new QLabel(QStringLiteral("Quantidades da Conferência"), pnlConf));
  griConf = new TTovGrade(pnlConf);
  griConf->setObjectName(QStringLiteral("griConf"));
  lcf->addWidget(griConf);
  lpe->addWidget(pnlConf, 1);
  pnlConf->hide();
  // Consignment notes of the product.
  pnlConsig = new QWidget(tabPendentes);
  pnlConsig->setObjectName(QStringLiteral("pnlConsig"));
  auto* lcs = new QVBoxLayout(pnlConsig);
  lcs->setContentsMargins(0, 0, 0, 0);
  auto* cabConsig = new QHBoxLayout;
  cabConsig->addWidget(new QLabel(QStringLiteral(" Notas de Consignação: "), pnlConsig));
  radVendas = new QRadioButton(QStringLiteral("Vendas"), pnlConsig);
  radVendas->setObjectName(QStringLiteral("radVendas"));
  radCompras = new QRadioButton(QStringLiteral("Compras"), pnlConsig);
  radCompras->setObjectName(QStringLiteral("radCompras"));
  chlAgruparParceiro = new QCheckBox(QStringLiteral("Agrupar Parc.?"), pnlConsig);
  chlAgruparParceiro->setObjectName(QStringLiteral("chlAgruparParceiro"));
  pesEmpIni = Edit(pnlConsig, "pesEmpIni", 50);
  pesEmpFim = Edit(pnlConsig, "pesEmpFim", 50);
  for (QWidget* w : std::initializer_list<QWidget*>{radVendas, radCompras, chlAgruparParceiro}) cabConsig->addWidget(w);
  cabConsig->addWidget(new QLabel(QStringLiteral("Empresa:"), pnlConsig));
  cabConsig->addWidget(pesEmpIni);
  cabConsig->addWidget(new QLabel(QStringLiteral("a"), pnlConsig));
  cabConsig->addWidget(pesEmpFim);
  cabConsig->addStretch(1);
  lcs->addLayout(cabConsig);
  griConsig = new TTovGrade(pnlConsig);
  griConsig->setObjectName(QStringLiteral("griConsig"));
  lcs->addWidget(griConsig, 1);
  auto* totConsig = new QHBoxLayout;
  totConsig->addWidget(new QLabel(QStringLiteral("Qtd.Pend.:"), pnlConsig));
  ediQtdNotasT = Edit(pnlConsig, "ediQtdNotasT", 110);
  auto* labDisp = new QLabel(QStringLiteral("Disp.+Pend.:"), pnlConsig);
  labDisp->setObjectName(QStringLiteral("labDispConsig"));
  ediDispConisg = Edit(pnlConsig, "ediDispConisg", 110);
  for (QLineEdit* e : {ediQtdNotasT, ediDispConisg}) {
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
  }
  totConsig->addWidget(ediQtdNotasT);
  totConsig->addWidget(labDisp);
  totConsig->addWidget(ediDispConisg);
  totConsig->addStretch(1);
  lcs->addLayout(totConsig);
  lpe->addWidget(pnlConsig, 1);
  // On clicked, not toggled: choosing one radio button also unticks the other, which would give
  // two calls, and the setChecked of FormCreate stays silent this way.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{radVendas, radCompras, chlAgruparParceiro})
    connect(b, &QAbstractButton::clicked, this, [this] { Protegido([this] { radVendasClick(); }); });
  // Raised on leaving the field or on Enter, not at each key, so a half-typed company starts no
  // query.
  for (QLineEdit* e : {pesEmpIni, pesEmpFim})
    connect(e, &QLineEdit::editingFinished, this, [this] { Protegido([this] { radVendasClick(); }); });
  pagProd->addTab(tabPendentes, QStringLiteral("Entradas Pendentes"));

  // "Série": the serial numbers of the product and those in stock.
  tabSerie = new QWidget(pagProd);
  tabSerie->setObjectName(QStringLiteral("tabSerie"));
  auto* ls = new QVBoxLayout(tabSerie);
  auto* cabSerie = new QHBoxLayout;
  auto* labDat = new QLabel(QStringLiteral("Data inicial:"), tabSerie);
  datSerie = Edit(tabSerie, "datSerie", 100);
  // The same start that CarregaConfiguracao falls back on when the stored date cannot be read.
  datSerie->setText(QStringLiteral("01/01/2001"));
  labDat->setBuddy(datSerie);
  cabSerie->addWidget(labDat);
  cabSerie->addWidget(datSerie);
  btnFiltrarSerie = Botao(tabSerie, "btnFiltrarSerie", QStringLiteral("F&iltros"));
  btnAplicarSerie = Botao(tabSerie, "btnAplicarSerie", QStringLiteral("Aplicar"));
  cabSerie->addWidget(btnFiltrarSerie);
  cabSerie->addWidget(btnAplicarSerie);
  cabSerie->addStretch(1);
  ls->addLayout(cabSerie);
  auto* series = new QHBoxLayout;
  griSerie = new TTovGrade(tabSerie);
  griSerie->setObjectName(QStringLiteral("griSerie"));
  griSerie2 = new TTovGrade(tabSerie);
  griSerie2->setObjectName(QStringLiteral("griSerie2"));
  series->addWidget(griSerie, 3);
  series->addWidget(griSerie2, 1);
  ls->addLayout(series, 1);
  auto* popSerie = new QMenu(griSerie);
  popSerie->setObjectName(QStringLiteral("popSerie"));
  QAction* exportar = popSerie->addAction(QStringLiteral("Exportar p/Excell"));
  exportar->setObjectName(QStringLiteral("popExportarpExcel"));
  QAction* exportarAbrir = popSerie->addAction(QStringLiteral("Exportar p/Excell e abrir"));
  exportarAbrir->setObjectName(QStringLiteral("popExportarpExcelAbrir"));
  connect(exportar, &QAction::triggered, this, [this] { Protegido([this] { popExportarpExcelClick(false); }); });
  connect(exportarAbrir, &QAction::triggered, this, [this] { Protegido([this] { popExportarpExcelClick(true); }); });
  griSerie->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(griSerie, &QWidget::customContextMenuRequested, this,
          [this, popSerie](const QPoint& p) { popSerie->popup(griSerie->viewport()->mapToGlobal(p)); });
  connect(datSerie, &QLineEdit::editingFinished, this, [this] { Protegido([this] { AtualizaSeries(); }); });
  connect(btnFiltrarSerie, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrarSerieClick(); }); });
  connect(btnAplicarSerie, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarSerieClick(); }); });
  pagProd->addTab(tabSerie, QStringLiteral("Série"));

  // "Cotações": purchase quotations of the product in a period.
  tabCotacoes = new QWidget(pagProd);
  tabCotacoes->setObjectName(QStringLiteral("tabCotacoes"));
  auto* lct = new QVBoxLayout(tabCotacoes);
  auto* per = new QHBoxLayout;
  per->addWidget(new QLabel(QStringLiteral(" Período de Solicitação: "), tabCotacoes));
  datCotIni = Edit(tabCotacoes, "datCotIni", 100);
  datCotFim = Edit(tabCotacoes, "datCotFim", 100);
  per->addWidget(datCotIni);
  per->addWidget(new QLabel(QStringLiteral("a"), tabCotacoes));
  per->addWidget(datCotFim);
  auto* btnAplicarCot = Botao(tabCotacoes, "btnAplicarCot", QStringLiteral("Aplicar"));
  per->addStretch(1);
  per->addWidget(btnAplicarCot);
  lct->addLayout(per);
  griCotacoes = new TTovGrade(tabCotacoes);
  griCotacoes->setObjectName(QStringLiteral("griCotacoes"));
  lct->addWidget(griCotacoes, 1);
  connect(btnAplicarCot, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarCotClick(); }); });
  pagProd->addTab(tabCotacoes, QStringLiteral("Cotações"));

  // "CN48": removed at creation without its option.
  tabCN48 = new QWidget(pagProd);
  tabCN48->setObjectName(QStringLiteral("tabCN48"));
  auto* lcn = new QVBoxLayout(tabCN48);
  griCN48Sint = new TTovGrade(tabCN48);
  griCN48Sint->setObjectName(QStringLiteral("griCN48Sint"));
  griCN48 = new TTovGrade(tabCN48);
  griCN48->setObjectName(QStringLiteral("griCN48"));
  for (TTovGrade* g : {griCN48Sint, griCN48}) {
    // These two lists are for reading only, and their titles do not react to a click, as no
    // sorting is tied to them.
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->horizontalHeader()->setSectionsClickable(false);
    lcn->addWidget(g, 1);
  }
  pagProd->addTab(tabCN48, QStringLiteral("CN48"));

  // "Produção Programada": removed at creation without PCP-CODMETA.
  tabPlanejamento = new QWidget(pagProd);
  tabPlanejamento->setObjectName(QStringLiteral("tabPlanejamento"));
  auto* lpl = new QVBoxLayout(tabPlanejamento);
  griPlanejamento = new TTovGrade(tabPlanejamento);
  griPlanejamento->setObjectName(QStringLiteral("griPlanejamento"));
  griPlanejamento->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lpl->addWidget(griPlanejamento, 1);
  pagProd->addTab(tabPlanejamento, QStringLiteral("Produção Programada"));

  // "Padrões de Classificação".
  tabClassificacao = new QWidget(pagProd);
  tabClassificacao->setObjectName(QStringLiteral("tabClassificacao"));
  auto* lcl = new QVBoxLayout(tabClassificacao);
  griTGACLT = new TTovGrade(tabClassificacao);
  griTGACLT->setObjectName(QStringLiteral("griTGACLT"));
  griTGACLI = new TTovGrade(tabClassificacao);
  griTGACLI->setObjectName(QStringLiteral("griTGACLI"));
  for (TTovGrade* g : {griTGACLT, griTGACLI}) g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lcl->addWidget(griTGACLT, 1);
  lcl->addWidget(griTGACLI, 1);
  pagProd->addTab(tabClassificacao, QStringLiteral("Padrões de Classificação"));

  // "Home Page": the address and "Exibir", which hands an http or https
  // address to the desktop's browser.
  tabHomePage = new QWidget(pagProd);
  tabHomePage->setObjectName(QStringLiteral("tabHomePage"));
  auto* lh = new QHBoxLayout(tabHomePage);
  lh->addWidget(new QLabel(QStringLiteral("  Endereço:"), tabHomePage));
  ediHomePage = Edit(tabHomePage, "ediHomePage");
  ediHomePage->setReadOnly(true);
  lh->addWidget(ediHomePage, 1);
  btnExibir = Botao(tabHomePage, "btnExibir", QStringLiteral("Exibir"));
  lh->addWidget(btnExibir);
  lh->setAlignment(Qt::AlignTop);
  pagProd->addTab(tabHomePage, QStringLiteral("Home Page"));

  // The chosen products.
  pnlProdEsc = new QWidget(direita);
  pnlProdEsc->setObjectName(QStringLiteral("pnlProdEsc"));
  auto* lcar = new QVBoxLayout(pnlProdEsc);
  lcar->setContentsMargins(0, 0, 0, 0);
  auto* tc = new QHBoxLayout;
  auto* labCarrinho = new QLabel(QStringLiteral("Carrin&ho de Compra"), pnlProdEsc);
  tc->addWidget(labCarrinho);
  tc->addStretch(1);
  btnProdEscLimpar = Botao(pnlProdEsc, "btnProdEscLimpar", QStringLiteral("Li&mpar"));
  btnEtiqueta = Botao(pnlProdEsc, "btnEtiqueta", QStringLiteral("Eti&queta"));
  tc->addWidget(btnProdEscLimpar);
  tc->addWidget(btnEtiqueta);
  lcar->addLayout(tc);
  griProdEsc = new TTovGrade(pnlProdEsc);
  griProdEsc->setObjectName(QStringLiteral("griProdEsc"));
  labCarrinho->setBuddy(griProdEsc);
  lcar->addWidget(griProdEsc, 1);
  auto* tt = new QHBoxLayout;
  labPrecoTotal = Rotulo(pnlProdEsc, "labPrecoTotal");
  labValorTotal = Rotulo(pnlProdEsc, "labValorTotal");
  labPercDesc = Rotulo(pnlProdEsc, "labPercDesc");
  labDescontoTotal = Rotulo(pnlProdEsc, "labDescontoTotal");
  tt->addWidget(new QLabel(QStringLiteral("Qtde * Preço:"), pnlProdEsc));
  tt->addWidget(labPrecoTotal);
  tt->addWidget(new QLabel(QStringLiteral("Qtde * Valor:"), pnlProdEsc));
  tt->addWidget(labValorTotal);
  tt->addWidget(new QLabel(QStringLiteral("% Desc.Total:"), pnlProdEsc));
  tt->addWidget(labPercDesc);
  tt->addWidget(new QLabel(QStringLiteral("DescontoTotal:"), pnlProdEsc));
  tt->addWidget(labDescontoTotal);
  tt->addStretch(1);
  lcar->addLayout(tt);
  splProdEsc->addWidget(pnlProdEsc);
  // A growing window widens the tabs, the prices and the list: the panels
  // the user sized keep their sizes.
  splProdEsc->setStretchFactor(0, 1);
  splProdEsc->setStretchFactor(1, 0);
  static_cast<QSplitter*>(pnlPrecoEstoque)->setStretchFactor(0, 1);
  static_cast<QSplitter*>(pnlPrecoEstoque)->setStretchFactor(1, 0);
  // Starts hidden and so has no height of its own, which is why AplicaTamanhos works one out for
  // it when nothing is stored.
  pnlProdEsc->hide();
  ediDesc->hide();
  labDesc->hide();
  divisor->setStretchFactor(0, 2);
  divisor->setStretchFactor(1, 3);

  // The grids show their captions even before their lists first open.
  for (db::DataSet* d : std::initializer_list<db::DataSet*>{quePreco, queEstoque, queVolAlt, queTGFDPQ, quePedCompraPend,
                                                              RxProdEsc, quePrecoVolAlt})
    if (d->OnFieldsDefined) d->OnFieldsDefined(*d);

  // Tied here, while the queries are closed and reopened beneath the grids. Under the warranty
  // option FormCreate gives griGarantias another dataset.
  DBGrid1->SetDataSet(queProduto);
  griPreco->SetDataSet(quePreco);
  griPrecoLocCont->SetDataSet(quePrecoLocCont);
  griGarantias->SetDataSet(quePrecoVolAlt);
  griTGFDPQ->SetDataSet(queTGFDPQ);
  griVolAlt->SetDataSet(queVolAlt);
  griProdAlt->SetDataSet(queTGFPAL);
  griProdEsc->SetDataSet(RxProdEsc);
  griReserva->SetDataSet(queReserva);
  griAutor->SetDataSet(queAutor);
  griPerfil->SetDataSet(quePerfil);
  griConf->SetDataSet(queConf);
  griSerie->SetDataSet(queSerie);
  griConsig->SetDataSet(queNotaConsig);
  griCotacoes->SetDataSet(queCotacoes);
  griPlanejamento->SetDataSet(quePlanejamento);
  griCN48Sint->SetDataSet(queCN48Sint);
  griCN48->SetDataSet(queCN48);
  griTGACLT->SetDataSet(queTGACLT);
  griTGACLI->SetDataSet(queTGACLI);
  griSerie2->SetDataSet(queSerie2);
  griPedCompraPend->SetDataSet(quePedCompraPend);
  // Products on promotion in yellow, the others in their own colours.
  DBGrid1->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) -> QVariant {
    // An empty answer leaves the cell's own look, both for the other roles here and for an invalid
    // colour below.
    if (papel != Qt::BackgroundRole && papel != Qt::ForegroundRole) return {};
    // Asked for every cell the grid measures or paints: the fields by
    // their index, no list of names.
    auto valor = [&](const char* n) {
      const db::Field* f = queProduto->FindField(QLatin1String(n));
      return f ? queProduto->ValueAt(linha, f->Index()) : QVariant();
    };
    const consPreEst::TCoresLinha c =
        consPreEst::CoresProduto(valor("EmPromocao").toBool(), valor("CORFONTCONSPRECO"), valor("CORFUNDOCONSPRECO"));
    const QColor& cor = papel == Qt::BackgroundRole ? c.Fundo : c.Fonte;
    return cor.isValid() ? QVariant(cor) : QVariant();
  };
  LigaGradesEstoque();
  for (TTovGrade* g : {DBGrid1, griPreco, griEstoque, griEstOri, griVolAlt, griProdAlt, griGarantias}) {
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g, &QWidget::customContextMenuRequested, this,
            [this, g](const QPoint& p) { popProp->popup(g->viewport()->mapToGlobal(p)); });
  }

  // Handlers.
  auto clique = [this](QPushButton* b, auto&& f) {
    connect(b, &QPushButton::clicked, this, [this, f] { Protegido([&] { f(); }); });
  };
  clique(btnAplicar, [this] { btnAplicarClick(); });
  clique(btnFiltrar, [this] { btnFiltrarClick(); });
  clique(btnLimparCampos, [this] { btnLimparCamposClick(); });
  clique(btnAplicarEstoque, [this] { btnAplicarEstoqueClick(); });
  clique(btnFiltrarEstoque, [this] { btnFiltrarEstoqueClick(); });
  clique(btnAplicarVolAlt, [this] { btnAplicarVolAltClick(); });
  clique(btnFiltrarVolAlt, [this] {
    // The list is applied again only when the user accepts the editor. filtroVolAlt_ is created in
    // FormCreate when there is a connection, hence the test before using it.
    if (filtroVolAlt_ && filtroVolAlt_->exec() == QDialog::Accepted) btnAplicarVolAltClick();
  });
  clique(btnProdEscLimpar, [this] { btnProdEscLimparClick(); });
  clique(btnEtiqueta, [this] { btnEtiquetaClick(); });
  clique(btnExibir, [this] { btnExibirClick(); });
  auto duplo = [this](TTovGrade* g, auto&& f) {
    connect(g, &QAbstractItemView::doubleClicked, this, [this, f] { Protegido([&] { f(); }); });
  };
  duplo(DBGrid1, [this] { DBGrid1DblClick(); });
  duplo(griPreco, [this] { griPrecoDblClick(); });
  duplo(griEstoque, [this] { griEstoqueDblClick(); });
  // Both stock grids show queEstoque, so the current row is the same and one handler serves the
  // two.
  duplo(griEstOri, [this] { griEstoqueDblClick(); });
  duplo(griGarantias, [this] { griGarantiasDblClick(); });
  duplo(griProdAlt, [this] { griProdAltDblClick(); });
  duplo(griReserva, [this] { griReservaDblClick(); });
  duplo(griPedCompraPend, [this] { griPedCompraPendDblClick(); });
  // Title clicks sort the product list and the stock.
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    // A column without a field gives null and is ignored. The name is copied because the handler
    // closes and reopens the list, after which the field pointer may be gone; the other title
    // clicks below copy the name likewise.
    if (db::Field* f = DBGrid1->CampoDaColuna(coluna))
      Protegido([this, nome = f->FieldName()] { DBGrid1TitleButtonClick(nome); });
  });
  connect(griVolAlt->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    if (db::Field* f = griVolAlt->CampoDaColuna(coluna))
      Protegido([this, nome = f->FieldName()] { griVolAltTitleButtonClick(nome); });
  });
  connect(griPreco->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    if (db::Field* f = griPreco->CampoDaColuna(coluna))
      Protegido([this, nome = f->FieldName()] { griPrecoTitleButtonClick(nome); });
  });
  connect(griEstoque->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    if (db::Field* f = griEstoque->CampoDaColuna(coluna))
      Protegido([this, nome = f->FieldName()] { griEstoqueTitleButtonClick(nome); });
  });
  connect(griEstOri->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    if (db::Field* f = griEstOri->CampoDaColuna(coluna))
      Protegido([this, nome = f->FieldName()] { griEstOriTitleButtonClick(nome); });
  });
  connect(griGarantias->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    // Titles sort here only when the grid shows warranty plans, not when it shows alternative-unit
    // prices.
    if (!garantia_) return;
    if (db::Field* f = griGarantias->CampoDaColuna(coluna))
      Protegido([this, nome = f->FieldName()] { griGarantiasTitleButtonClick(nome); });
  });
  connect(griCotacoes->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    if (db::Field* f = griCotacoes->CampoDaColuna(coluna))
      Protegido([this, nome = f->FieldName()] { griCotacoesTitleButtonClick(nome); });
  });
  connect(griSerie->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    if (db::Field* f = griSerie->CampoDaColuna(coluna))
      Protegido([this, nome = f->FieldName()] { griSerieTitleButtonClick(nome); });
  });
  // Connected after the tabs were added, because adding the first one raises currentChanged and
  // would run pagProdChange on a half-built window.
  connect(pagProd, &QTabWidget::currentChanged, this, [this] { Protegido([this] { pagProdChange(); }); });
  for (QLineEdit* e : {pesTabela, pesTabelaFim})
    connect(e, &QLineEdit::editingFinished, this, [this] { Protegido([this] { pesTabelaChange(); }); });
  for (QLineEdit* e : {pesEmpresa, pesEmpresaFim, pesEmpresaAlt, pesEmpresaAltFim})
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
      Protegido([this, e] {
        SincronizaEmpresas(e);
        pesEmpresaChange();
      });
    });
  connect(ediDesc, &QLineEdit::editingFinished, this, [this] { Protegido([this] { ediDescExit(); }); });
  connect(looTabela, &QComboBox::currentIndexChanged, this, [this] {
    // FormCreate fills this combo, and its first item moves the index from -1 to 0. criando_ keeps
    // that from opening the stock before the settings are loaded.
    if (!criando_) Protegido([this] { AbreVolAlt(); });
  });
  connect(pesProduto, &QLineEdit::textEdited, this, [this](const QString& t) {
    // Moves within the open list, by the current sort column: typing "ab" goes to a row whose
    // value starts with AB, and the statement is not run again. Text cleared by code raises no
    // textEdited, and an empty text leaves the row alone.
    if (!queProduto->Active() || t.isEmpty()) return;
    queProduto->Locate(OrdemProdutoColuna, {t}, db::loCaseInsensitive | db::loPartialKey);
  });
  // The filter sees the keys first, so arrows pressed in the search field move the list while the
  // focus stays there.
  pesProduto->installEventFilter(this);
  DBGrid1->installEventFilter(this);
  connect(queEstoque, &db::DataSet::CurrentRowChanged, this, [this] { Protegido([this] { griEstoqueRowChanged(); }); });
  // While MovimentoTeclado holds detalhesLigados_ down, row changes pass without touching the
  // details; fTimerTimer makes up for them with one refresh.
  connect(queProduto, &db::DataSet::CurrentRowChanged, this, [this] {
    if (detalhesLigados_) Protegido([this] { AtualizaDetalhes(); });
  });

  fTimer = new QTimer(this);
  fTimer->setObjectName(QStringLiteral("fTimer"));
  // MovimentoTeclado restarts it at each arrow key: ten rows at ten keys a second cause one
  // refresh, a third of a second after the last key, in place of ten.
  fTimer->setInterval(333);
  fTimer->setSingleShot(true);
  connect(fTimer, &QTimer::timeout, this, [this] { Protegido([this] { fTimerTimer(); }); });
  resize(1200, 720);
}

void TfrmConsPreEst::LigaGradesEstoque() {
  // Both stock grids show the stock, rows on promotion in yellow.
  for (TTovGrade* g : {griEstoque, griEstOri}) {
    g->SetDataSet(queEstoque);
    g->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) -> QVariant {
      // Painting can come while the stock is closed between two openings, when there is no row to
      // ask. The other roles, the text colour among them, keep the grid's own look.
      if (papel != Qt::BackgroundRole || !queEstoque->Active()) return {};
      const db::Field* f = queEstoque->FindField(QStringLiteral("EmPromocao"));
      return f && queEstoque->ValueAt(linha, f->Index()).toBool() ? QVariant(QColor(Qt::yellow)) : QVariant();
    };
  }
}

// Without a connection the flags keep their initial values and the window can still be built. With
// one, this has to run before the rest of FormCreate, which chooses tabs, menu items and columns
// by these flags.
void TfrmConsPreEst::LeParametros() {
  if (!DmTSIExiste() || !DmTSI().dba.Connected()) return;
  TDmTSI& dm = DmTSI();
  hoje_ = dm.DataServidor();
  auto logico = [&](const char* c) { return dm.ParamLogico(QLatin1String(c)) == QLatin1String("S"); };
  proibeSemFiltro_ = logico("CTRLPPROIBSFILT");
  // These two are on unless the parameter says "N", while the ones read through logico are on only
  // for "S". An empty value thus gives utilizaLocal_ true and precoPorLoc_ false.
  utilizaLocal_ = dm.ParamLogico(QStringLiteral("UTILIZALOCAL")) != QLatin1String("N");
  utilizaControle_ = dm.ParamLogico(QStringLiteral("UTILIZACONTROLE")) != QLatin1String("N");
  precoPorLoc_ = logico("PRECOPORLOC");
  precoPorCont_ = logico("PRECOPORCONT");
  vordaline_ = logico("VORDALINE");
  medicamentos_ = logico("MEDICAMENTOS");
  habFlv_ = logico("HABFLV");
  impEtiCarCompra_ = logico("IMPETICARCOMPRA");
  exibeVarCusto_ = logico("EXIBEVARCUSTO");
  // Both flags stay off when UTILIZACONTROLE is "N", whatever their own parameters say.
  loteInfo_ = utilizaControle_ && logico("LOTEINFO");
  loteDtVal_ = utilizaControle_ && logico("LOTEDTVAL");
  sementes_ = logico("PRODUCAOSEMENTE");
  // A zero here makes FormCreate take the scheduled production tab away.
  pcpCodMeta_ = dm.ParamInteiro(QStringLiteral("PCP-CODMETA"));
  wms_ = dm.ChavesDV.Modulos.WMS;
  statusLote_ = dm.ChavesDV.ControlaStatusLote;
  garantia_ = dm.ChavesDV.Modulos.Garantia;
  cn48_ = dm.ParamLogico(QLatin1String(dv::kModuloCN48)) == QLatin1String("S");
  financiamento_ = dm.ParamLogico(QLatin1String(dv::kModuloFinanciamento)) == QLatin1String("S");
  // The sense is turned round: "N" in the parameter sets vinculados_, and an absent value does
  // not.
  vinculados_ = dm.ParamLogico(QStringLiteral("CONSPECAVINC")) == QLatin1String("N");
  // The quotation period starts 30 days before the server's date: the 31st of March gives the 1st.
  // The end of the period is not filled here.
  datCotIni->setText(os::ToQDateTime(hoje_ - 30).date().toString(QStringLiteral("dd/MM/yyyy")));
  diasPendencias_ = consPreEst::DiasPendencias(dm.ParamInteiro(QStringLiteral("NRODIASNOTA")));
  // The consignment operations, as integers (anything else in the lists is
  // left out).
  auto lista = [&](const char* chave) {
    QList<qint64> l;
    // "10, 20;abc 30" splits into four pieces and gives 10, 20 and 30. An empty parameter gives an
    // empty list, which for the consignment lists FormCreate takes as not configured.
    for (const QString& t : dm.ParamTexto(QLatin1String(chave)).split(QRegularExpression(QStringLiteral("[,;\\s]+")),
                                                                     Qt::SkipEmptyParts)) {
      bool ok = false;
      const qint64 v = t.toLongLong(&ok);
      if (ok) l << v;
    }
    return l;
  };
  topsConsigV_ = lista("TOPCONSIGV");
  inicioContEst_ = dm.ParamInteiro(QStringLiteral("INICIOCONTEST"));
  // The list and the first date of the re-deliveries are read only under this option; otherwise
  // both stay as they were.
  usaReentrega_ = logico("USAESTOQREENT");
  if (usaReentrega_) {
    topsReentrega_ = lista("TOPESTFATREENT");
    dataReentrega_ = hoje_ - dm.ParamInteiro(QStringLiteral("NRODIASREENT"));
  }
  topsConsigC_ = lista("TOPCONSIGC");
  mascaraGrupo_ = dm.ParamTexto(QStringLiteral("MASCGRUPOPROD"));
  // Zero stands for no company: it is what remains without VORDALINE, or when the user's query
  // gives no row.
  codEmpUsu_ = 0;
  if (vordaline_) {
    queUsu->ParamByName(QStringLiteral("CODUSU")).SetValue(dm.CodUsuLogado);
    queUsu->Open();
    codEmpUsu_ = queUsu->IsEmpty() ? 0 : static_cast<int>(queUsu->Fields(0).AsInteger());
    queUsu->Close();
  }
}

// Called at the end of the constructor, and the order matters: parameters, then the visibility
// they decide, then filters and combos, then the user's settings, and after them the CN48 and
// production tabs. criando_ falls at the very end. The steps that need the database are passed
// over without a connection.
void TfrmConsPreEst::FormCreate() {
  TfTovr1::FormCreate();
  LeParametros();
  AplicaOpcoes();
  popEstLocal->setVisible(utilizaLocal_);
  popApresentarReentrega->setVisible(usaReentrega_);
  MontaPrecoLocCont();
  // Consignments only when their operations are configured.
  const bool consignacao = !topsConsigV_.isEmpty() || !topsConsigC_.isEmpty();
  // indexOf turns the page into its present index; a fixed number would be wrong once an earlier
  // tab has been removed.
  pagProd->setTabText(pagProd->indexOf(tabPendentes), consignacao ? QStringLiteral("Entradas Pendentes/Consignações")
                                                                  : QStringLiteral("Entradas Pendentes"));
  pnlConsig->setVisible(consignacao);
  radVendas->setEnabled(!topsConsigV_.isEmpty());
  radCompras->setEnabled(!topsConsigC_.isEmpty());
  // Sales win when both lists are configured. setChecked raises no clicked, so no consignment
  // query runs yet.
  if (!topsConsigV_.isEmpty())
    radVendas->setChecked(true);
  else if (!topsConsigC_.isEmpty())
    radCompras->setChecked(true);
  // Special consultation: without the special right the price tables are
  // not chosen here.
  if (DmTSIExiste() && DmTSI().dba.Connected() &&
      DmTSI().ParamLogico(QStringLiteral("CONSESPECIAL")) == QLatin1String("S")) {
    // The call fills the five flags through references; starting from false, a right that is not
    // set counts as missing. The special right is the one used here.
    bool ins = false, alt = false, exc = false, prop = false, esp = false;
    DmTSI().PegaAcessoForm(QStringLiteral("TfrmConsPreEst"), ins, alt, exc, prop, esp);
    if (!esp) {
      for (QWidget* w : std::initializer_list<QWidget*>{labTabela, labTabelaA, pesTabela, pesTabelaFim}) w->hide();
      // Disabling the item also stops its Ctrl+P, which would move the focus to the field just
      // hidden.
      popTabPreco->setEnabled(false);
    }
  }
  popEstControle->setVisible(utilizaControle_);
  // The warranty option: the warranty plans of the price row in place of
  // the alternative-unit prices.
  if (garantia_) {
    // The grid is reused, so its title and its dataset change together, and the menu items for
    // unit prices disappear because their place is taken by the plans.
    findChild<QLabel*>(QStringLiteral("labPrecoVolAlt"))->setText(QStringLiteral(" Extensões de Garantia"));
    griGarantias->SetDataSet(queGarantias);
    pnlPrecoVolAlt->show();
    popExibirPrecoVolAlt->setVisible(false);
    popPrecoUnidAlt->setVisible(false);
  }
  // The WMS option shows what the WMS blocked, in the stock totals too.
  findChild<QLabel*>(QStringLiteral("labBloqWMS"))->setVisible(wms_);
  labTotBloqueado->setVisible(wms_);
  labTotBlqUA->setVisible(wms_);
  findChild<QLabel*>(QStringLiteral("labDisponivel"))->setText(wms_ ? QStringLiteral("Est-Res-Bloq.WMS:")
                                                                     : QStringLiteral("Est-Res:"));
  if (!financiamento_) {
    // Taken from the menu and from the window: left in the window, its Ctrl+T would still work.
    popProp->removeAction(mnuSimularFinanc);
    removeAction(mnuSimularFinanc);
  }
  btnEtiqueta->setVisible(impEtiCarCompra_);
  if (DmTSIExiste() && DmTSI().dba.Connected()) {
    TDmTSI& dm = DmTSI();
    // User 7 gives "0007", which ends the keys of the filter editors below, as in "estPr20007", so
    // that users have filter keys of their own.
    const QString usuario = QString::number(dm.CodUsuLogado).rightJustified(4, QLatin1Char('0'));
    for (TTovQuery* q : {queProduto, quePreco, quePrecoVolAlt, queEstoque, queVolAlt, queTGFPAL, queTGFDPQ, queReserva,
                         quePedCompraPend, quePrecoLocCont, queAutor, quePerfil, queConf, queSerie, queSerie2,
                         queNotaConsig, queCotacoes, quePlanejamento, queCN48Sint, queCN48, queTGACLT, queTGACLI}) {
      q->CodUsuario = dm.CodUsuLogado;
      q->Salva = true;
    }
    // The user-defined columns of the product and of the stock: in the
    // statements, the grids and, with their option lists, the filter editors.
    TdmCamposAdicionais& ad = DmCamposAdicionais();
    QStringList opcoesProduto, opcoesEstoque;
    if (ad.TemCamposAdicionais(QStringLiteral("TGFPRO"))) {
      // MostraCampos writes the extra columns into the statement. The lines that were not there
      // before are kept aside and the statement is put back, since AbreProdutoPronto builds it
      // anew for each list and inserts them there.
      const QStringList antes = queProduto->SQL;
      ad.MostraCampos(QStringLiteral("TGFPRO"), queProduto, QString(), &opcoesProduto, DBGrid1, nullptr);
      for (const QString& l : queProduto->SQL)
        if (!antes.contains(l)) itensProdutoAdicionais_ << l;
      for (const TColunaAdicional& c : ad.Colunas()) camposProdutoAdicionais_ << TdmCamposAdicionais::NomeCampo(QString(), c);
      queProduto->SQL = antes;
    }
    if (ad.TemCamposAdicionais(QStringLiteral("TGFEST"))) {
      // AdicionaCampos works on the query it is given, so the stock statement is set up first with
      // the present grouping and order.
      queEstoque->SQL = consPreEst::SQLEstoque(Agrupamento(), {}, OrdemEstoque, AscEstoque).Linhas;
      ad.AdicionaCampos(QStringLiteral("TGFEST"), QStringLiteral("EST"), &opcoesEstoque, *queEstoque);
    }
    filtroProduto_ = new TforFiltros(this);
    filtroProduto_->Query1 = queProduto;
    filtroProduto_->Inicializa(QStringLiteral("estPr2") + usuario, windowTitle(), btnFiltrar);
    // The options gathered with the extra columns can be added only now that the editor exists.
    for (const QString& o : opcoesProduto) filtroProduto_->AdicionaOpcao(o);
    if (medicamentos_) {
      // Yes/no medicine columns offer "Sim" and "Não"; the status its list.
      for (const char* c : {"LISTALPM", "ONEROSO", "REFMERCMED", "TERMOLABIL", "CONTROLADO", "IDENCORRELATO",
                            "IDENCOSME", "PRODFALTA", "IDENOTC"})
        filtroProduto_->SetaTag(QLatin1String(c), 9);
      filtroProduto_->SetaTag(QStringLiteral("STATUSMED"), 8);
      for (const char* o : {"@Não classificado='0'", "@Retirado do Mercado='1'", "@Descontinuado='2'",
                            "@Não Faz Mais Parte do Mix='3'"})
        filtroProduto_->AdicionaOpcao(QStringLiteral("Status do Medicamento") + QString::fromUtf8(o));
    }
    filtroEstoque_ = new TforFiltros(this);
    filtroEstoque_->Query1 = queEstoque;
    filtroEstoque_->Inicializa(QStringLiteral("estEs1") + usuario, windowTitle(), btnFiltrarEstoque);
    filtroEstoque_->AdicionaOpcao(QStringLiteral("Ativo@Sim='S'"));
    filtroEstoque_->AdicionaOpcao(QStringLiteral("Ativo@Não='N'"));
    filtroEstoque_->AdicionaOpcao(QStringLiteral("Poder@Próprio='Próprio'"));
    filtroEstoque_->AdicionaOpcao(QStringLiteral("Poder@Terceiros='Terceiros'"));
    for (const QString& o : opcoesEstoque) filtroEstoque_->AdicionaOpcao(o);
    filtroVolAlt_ = new TforFiltros(this);
    filtroVolAlt_->Query1 = queVolAlt;
    filtroVolAlt_->Inicializa(QStringLiteral("estEs3") + usuario, windowTitle(), btnFiltrarVolAlt);
    // The serial filter over the list's own statement, with the texts of
    // the stock effect.
    queSerieFiltro->SQL = queSerie->SQL;
    filtroSerie_ = new TforFiltros(this);
    filtroSerie_->Query1 = queSerieFiltro;
    filtroSerie_->InicializaFiltro(QStringLiteral("estEs5") + usuario, windowTitle(), btnAplicarSerie, btnFiltrarSerie);
    for (const char* o : {"@Entrada=1", "@Saída=-1", "@Neutro=0"})
      filtroSerie_->AdicionaOpcao(QStringLiteral("Atualiza Estoque") + QString::fromUtf8(o));
    CriarDmProd();
    dmDesconto_ = new TdmDesconto(dm, this);
    // The product groups of the quick filter and the price tables of the
    // alternative units.
    pesGrupo->addItem(QString(), 0);
    // The item's data carries the group code that btnAplicarClick reads; the blank first item
    // carries 0, for no group.
    queGrupo->Open();
    for (queGrupo->First(); !queGrupo->Eof(); queGrupo->Next())
      pesGrupo->addItem(queGrupo->FieldByName(QStringLiteral("DESCRGRUPOPROD")).AsString() + QStringLiteral(" (") +
                            queGrupo->FieldByName(QStringLiteral("CODGRUPOPROD")).AsString() + QLatin1Char(')'),
                        queGrupo->FieldByName(QStringLiteral("CODGRUPOPROD")).AsInteger());
    queGrupo->Close();
    queTabelas->Open();
    for (queTabelas->First(); !queTabelas->Eof(); queTabelas->Next())
      looTabela->addItem(queTabelas->FieldByName(QStringLiteral("CODTAB")).AsString() + QStringLiteral(" - ") +
                             queTabelas->FieldByName(QStringLiteral("NOMETAB")).AsString(),
                         queTabelas->FieldByName(QStringLiteral("CODTAB")).AsInteger());
    queTabelas->Close();
    // Comes after the parameters, the filters and the combos, because loading the settings ticks
    // options and runs some of their handlers.
    CarregaConfiguracao(QString::fromLatin1(frmConsPreEst::kChave));
    IniciaOtica();
    // The serial numbers only for users who may see them and when some
    // exist.
    if (!VerificaSeries()) pagProd->removeTab(pagProd->indexOf(tabSerie));
  }
  // The CN48 tab only with its option and a valid list of TOPs.
  if (cn48_ && DmTSIExiste() && DmTSI().dba.Connected()) PreparaCN48();
  // With the option on, an empty list of TOPs still takes the tab away. removeTab does not delete
  // the page, which is hidden as well, so the grids on it remain valid for the code that names
  // them.
  if (!cn48_ || topsCN48_.isEmpty()) {
    pagProd->removeTab(pagProd->indexOf(tabCN48));
    tabCN48->hide();
  }
  // The scheduled production only with a production goal.
  if (pcpCodMeta_ == 0) {
    pagProd->removeTab(pagProd->indexOf(tabPlanejamento));
    tabPlanejamento->hide();
  }
  // The cart starts closed, whatever the loading of the settings did with it.
  RxProdEsc->Close();
  // From here on a change of table in looTabela opens the alternative-unit stock again.
  criando_ = false;
  pesProduto->setFocus();
}

void TfrmConsPreEst::showEvent(QShowEvent* e) {
  TfTovr1::showEvent(e);
  // Spontaneous events come from the window system, as when a minimised window returns, and must
  // not run FormShow again. A show from code does run it, and FormShow then keeps a list that is
  // already open.
  if (e->spontaneous()) return;
  Protegido([this] { FormShow(); });
}

void TfrmConsPreEst::FormShow() {
  // The splitters share their room once laid out: the kept sizes go in then.
  QTimer::singleShot(0, this, [this] { Protegido([this] { AplicaTamanhos(); }); });
  if (!DmTSIExiste() || !DmTSI().dba.Connected()) return;
  // Opening through btnAplicarClick keeps the rule against lists without filters in force for the
  // first list too.
  if (!queProduto->Active()) btnAplicarClick();
}

// The timer stops first, so no late refresh opens details whose lists are being closed. The
// settings are written while the controls still hold their values, and giving up the shared
// pointer lets the next request open a new window instead of reaching this one.
void TfrmConsPreEst::FormClose() {
  fTimer->stop();
  for (db::DataSet* d : std::initializer_list<db::DataSet*>{queProduto, quePreco, queEstoque, queVolAlt,
                                                              quePrecoVolAlt, queTGFPAL, queTGFDPQ})
    d->Close();
  if (DmTSIExiste() && DmTSI().dba.Connected()) GravaConfiguracao(QString::fromLatin1(frmConsPreEst::kChave));
  if (frmConsPreEst::instancia == this) frmConsPreEst::instancia = nullptr;
  // A fiscal-coupon screen that opened the query comes back when it closes.
  if (FormRetorno && frmConsPreEst::EhTelaCupom(*FormRetorno)) {
    FormRetorno->show();
    FormRetorno->raise();
  }
}

void TfrmConsPreEst::closeEvent(QCloseEvent* e) { TfTovr1::closeEvent(e); }

// ---- settings ----------------------------------------------------------------------------


void TfrmConsPreEst::AplicaTamanhos() {
  // The container, not pagProd, is the panel of the horizontal splitter. pagProd lies in a
  // vertical one, where its measure would be a height and not the width being kept.
  QWidget* abas = findChild<QSplitter*>(QStringLiteral("splProdEsc"))->parentWidget();
  for (const auto& [nome, painel] : frmConsPreEst::PainelDosTamanhos(pnlEstoque, pnlProdEsc, abas, griPrecoLocCont,
                                                                     scrFiltrosRapidos, scrFiltrosRapidosCheck)) {
    // A hidden panel has no share of its splitter to set; its kept size stays in tamanhos_ for
    // GravaConfiguracao to write again.
    if (painel->isHidden()) continue;
    // The chosen products without a kept height take a quarter of their
    // splitter (a panel just shown has none of it).
    auto* divisor = qobject_cast<QSplitter*>(painel->parentWidget());
    // Other panels without a kept size stay as designed. For the chosen products a splitter 600
    // pixels high gives 150.
    if (!tamanhos_.contains(nome) && !(painel == pnlProdEsc && divisor)) continue;
    int t = tamanhos_.contains(nome) ? tamanhos_.value(nome) : divisor->height() / 4;
    // The stock keeps room for its title; the tabs and the location prices
    // at least 20 pixels; the chosen products at least their own minimum.
    if (painel == pnlEstoque) t = std::max(t, 54);
    if (painel == abas || painel == griPrecoLocCont) t = std::max(t, 20);
    if (painel == pnlProdEsc) t = std::max(t, pnlProdEsc->minimumSizeHint().height());
    frmConsPreEst::DefineTamanho(*painel, t);
  }
}

// Reads name=value lines into a table and sets the controls from it. With no lines at all the
// window stays as designed. Ticks set here raise no triggered, so the options for unit prices and
// for the cart have their handlers called by hand.
void TfrmConsPreEst::CarregaConfiguracao(const QString& chave) {
  QStringList linhas;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, chave, linhas);
  if (linhas.isEmpty()) return;
  QHash<QString, QString> v;
  for (const QString& l : linhas) {
    const int i = static_cast<int>(l.indexOf(QLatin1Char('=')));
    // The cut is at the first "=", so a value may hold others: "OrdProd=A=B" gives "A=B". Lines
    // without a name or without "=" are dropped, and a repeated name keeps its last value.
    if (i > 0) v.insert(l.left(i), l.mid(i + 1));
  }
  auto sim = [&](const char* n) { return v.value(QLatin1String(n)) == QLatin1String("S"); };
  // Sizes: a value that is no number keeps the designed size.
  tamanhos_.clear();
  for (const char* n : {"HPnlEstoque", "HPnlProdesc", "WpagProd", "WgriPrecoLocCont", "HFiltRap", "HFiltRapCheck"}) {
    bool ok = false;
    const int t = v.value(QLatin1String(n)).trimmed().toInt(&ok);
    // A missing key gives an empty text and fails toInt, and "-5" fails the second test; either
    // way no entry is made, and AplicaTamanhos takes that as no kept size.
    if (ok && t >= 0) tamanhos_.insert(QLatin1String(n), t);
  }
  // The two readers differ on a missing key: naoN gives yes and sim gives no. With nothing stored
  // for them, EstEmp is ticked and EstSoma is not.
  auto naoN = [&](const char* n) { return v.value(QLatin1String(n)) != QLatin1String("N"); };
  OrdemEstoque = v.value(QStringLiteral("ORDEST"), QStringLiteral("CODEMP"));
  // The default given to value() covers a missing key and this test covers an empty one, so the
  // stock does not end up with a blank order.
  if (OrdemEstoque.isEmpty()) OrdemEstoque = QStringLiteral("CODEMP");
  OrdemEstoqueOri = v.value(QStringLiteral("ORDESTORI"), QStringLiteral("CODEMP"));
  if (OrdemEstoqueOri.isEmpty()) OrdemEstoqueOri = QStringLiteral("CODEMP");
  // A quotation or serial sort column that the list does not select keeps
  // the list's own default.
  const QString ordCot = v.value(QStringLiteral("OrdCot")).toUpper();
  OrdemCotacao = consPreEst::ColunasCotacao().contains(ordCot) ? ordCot : QStringLiteral("DHINIC");
  const QString ordSerie = v.value(QStringLiteral("colunaSerie")).toUpper();
  OrdemSerie = consPreEst::ColunasSerie().contains(ordSerie) ? ordSerie : QStringLiteral("SERIE");
  pesTabela->setText(v.value(QStringLiteral("FiltroI")));
  pesTabelaFim->setText(v.value(QStringLiteral("FiltroF")));
  pesEmpresa->setText(v.value(QStringLiteral("FiltroEI")));
  pesEmpresaFim->setText(v.value(QStringLiteral("FiltroEF")));
  SincronizaEmpresas(pesEmpresa);
  popExibeEstoque->setChecked(naoN("ExibeEstoque"));
  popPosicionarEnter->setChecked(frmConsPreEst::TextoVerdade(v.value(QStringLiteral("ENTER"))));
  // A standard panel stored as "N" leads to the alternative panel, or to none when that one is "N"
  // too. Without the first "N" the designed panel stays.
  if (v.value(QStringLiteral("ExibirFiltrosRapidos")) == QLatin1String("N"))
    ExibeFiltroRapido(v.value(QStringLiteral("ExibirFiltrosRapidosCheck")) == QLatin1String("N") ? -1 : 1);
  popExibirUnidAltSemDecimais->setChecked(sim("ExibirUnidAlternativassemDecimais"));
  popExibirPrecoPromo->setChecked(sim("ExibirPrecoPromo"));
  popLevarEstQtd->setChecked(sim("LevarEstQtd"));
  popAtivEst->setChecked(sim("AtivEst"));
  popDecQtd->setChecked(sim("DecQtd"));
  popApresentarReentrega->setChecked(sim("ApresentarCamposReentrega"));
  popEstSoma->setChecked(sim("EstSoma"));
  popEstParc->setChecked(sim("EstParc"));
  popEstMaior->setChecked(sim("EstMaior"));
  popEstTotMaior->setChecked(sim("EstTotMaior"));
  popEstEmp->setChecked(naoN("EstEmp"));
  popEstLocal->setChecked(naoN("EstLocal"));
  popEstControle->setChecked(naoN("EstControle"));
  if (sim("PrecoVolAlt")) {
    popExibirPrecoVolAlt->setChecked(true);
    popExibirPrecoVolAltClick();
  }
  if (sim("SelecionarLinha")) {
    popSelecionarLinha->setChecked(true);
    popSelecionarLinhaClick();
  }
  // Set only when their key is stored, so a missing one keeps its designed state, in which
  // chkStrech is ticked.
  for (const auto& [nome, caixa] : {std::pair{"chkAutoSize", chkAutoSize}, std::pair{"chkCenter", chkCenter},
                                    std::pair{"chkStrech", chkStrech}})
    if (v.contains(QLatin1String(nome))) caixa->setChecked(frmConsPreEst::TextoVerdade(v.value(QLatin1String(nome))));
  // fromString refuses text in another form and days that do not exist, such as the 31st of
  // February; the field then gets the designed start.
  const QDate data = QDate::fromString(v.value(QStringLiteral("datSerie")), QStringLiteral("dd/MM/yyyy"));
  datSerie->setText(data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("01/01/2001"));
  const QString ordVolAlt = v.value(QStringLiteral("OrdVolAlt"));
  if (ColunaVolAlt(ordVolAlt)) OrdemVolAlt = ordVolAlt;
  const QString ordPreco = v.value(QStringLiteral("OrdPreco"));
  if (!ordPreco.isEmpty() && frmConsPreEst::ColunaPreco(ordPreco)) OrdemPreco = ordPreco;
  const QString ordProd = v.value(QStringLiteral("OrdProd"));
  // An empty order, ATIVO, and a text naming DESCRPROD, such as "DESCRPROD, REFERENCIA", become
  // DESCRPROD. Other names pass here and are tested against the statement in AbreProdutoPronto.
  OrdemProdutoColuna = ordProd.isEmpty() || ordProd == QLatin1String("ATIVO") || ordProd.contains(QLatin1String("DESCRPROD"))
                           ? QStringLiteral("DESCRPROD")
                           : ordProd;
  CarregaConfiguracaoOpcoes(v);
}

// The counterpart of CarregaConfiguracao: a name changed here has to change there, or the option
// falls back to its default at the next opening. The lines are found again by name, so their order
// in this list is free.
void TfrmConsPreEst::GravaConfiguracao(const QString& chave) {
  using frmConsPreEst::SN;
  QStringList l{
      QStringLiteral("ORDEST=") + OrdemEstoque,
      QStringLiteral("ORDESTORI=") + OrdemEstoqueOri,
      QStringLiteral("FiltroI=") + pesTabela->text(),
      QStringLiteral("FiltroF=") + pesTabelaFim->text(),
      QStringLiteral("FiltroEI=") + pesEmpresa->text(),
      QStringLiteral("FiltroEF=") + pesEmpresaFim->text(),
      QStringLiteral("ExibeEstoque=") + SN(popExibeEstoque->isChecked()),
      QStringLiteral("ENTER=") + SN(popPosicionarEnter->isChecked()),
      QStringLiteral("ExibirFiltrosRapidos=") + SN(popExibirFiltrosRapidos->isChecked()),
      QStringLiteral("ExibirFiltrosRapidosCheck=") + SN(popExibirFiltrosRapidosCheck->isChecked()),
      QStringLiteral("ExibirUnidAlternativassemDecimais=") + SN(popExibirUnidAltSemDecimais->isChecked()),
      QStringLiteral("ExibirPrecoPromo=") + SN(popExibirPrecoPromo->isChecked()),
      QStringLiteral("LevarEstQtd=") + SN(popLevarEstQtd->isChecked()),
      QStringLiteral("AtivEst=") + SN(popAtivEst->isChecked()),
      QStringLiteral("DecQtd=") + SN(popDecQtd->isChecked()),
      QStringLiteral("ApresentarCamposReentrega=") + SN(popApresentarReentrega->isChecked()),
      QStringLiteral("EstSoma=") + SN(popEstSoma->isChecked()),
      QStringLiteral("EstParc=") + SN(popEstParc->isChecked()),
      QStringLiteral("EstMaior=") + SN(popEstMaior->isChecked()),
      QStringLiteral("EstTotMaior=") + SN(popEstTotMaior->isChecked()),
      QStringLiteral("EstEmp=") + SN(popEstEmp->isChecked()),
      QStringLiteral("EstLocal=") + SN(popEstLocal->isChecked()),
      QStringLiteral("EstControle=") + SN(popEstControle->isChecked()),
      QStringLiteral("PrecoVolAlt=") + SN(popExibirPrecoVolAlt->isChecked()),
      QStringLiteral("SelecionarLinha=") + SN(popSelecionarLinha->isChecked()),
      QStringLiteral("OrdProd=") + OrdemProdutoColuna,
      QStringLiteral("OrdPreco=") + OrdemPreco,
      QStringLiteral("OrdVolAlt=") + OrdemVolAlt,
      QStringLiteral("OrdCot=") + OrdemCotacao,
      QStringLiteral("colunaSerie=") + OrdemSerie,
      QStringLiteral("datSerie=") + datSerie->text(),
      QStringLiteral("chkAutoSize=") + SN(chkAutoSize->isChecked()),
      QStringLiteral("chkCenter=") + SN(chkCenter->isChecked()),
      QStringLiteral("chkStrech=") + SN(chkStrech->isChecked()),
  };
  // The sizes of the panels shown; a hidden panel keeps the size read.
  QWidget* abas = findChild<QSplitter*>(QStringLiteral("splProdEsc"))->parentWidget();
  for (const auto& [nome, painel] : frmConsPreEst::PainelDosTamanhos(pnlEstoque, pnlProdEsc, abas, griPrecoLocCont,
                                                                     scrFiltrosRapidos, scrFiltrosRapidosCheck)) {
    // A panel that is neither visible nor has a size read from the settings writes no line, and
    // the next loading then keeps the designed size.
    if (painel->isVisible())
      l << nome + QLatin1Char('=') + QString::number(frmConsPreEst::Tamanho(*painel));
    else if (tamanhos_.contains(nome))
      l << nome + QLatin1Char('=') + QString::number(tamanhos_.value(nome));
  }
  l << QStringLiteral("HeightGriPerfil=") + QString::number(griPerfil->height());
  l << ConfiguracaoOpcoes();
  DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, chave, l);
}

// ---- quick filters and the product list ---------------------------------------------------

void TfrmConsPreEst::ExibeFiltroRapido(int painel) {
  // At most one panel is shown: 0 the standard, 1 the alternative, 2 the optics, -1 none. The
  // ticks are set to match, and it is from them that btnAplicarClick learns which panel to read.
  popExibirFiltrosRapidos->setChecked(painel == 0);
  popExibirFiltrosRapidosCheck->setChecked(painel == 1);
  scrFiltrosRapidos->setVisible(painel == 0);
  scrFiltrosRapidosCheck->setVisible(painel == 1);
  // The optics panel (optics option) takes the standard panel's height.
  if (popExibirFiltrosRapidosOticas) {
    popExibirFiltrosRapidosOticas->setChecked(painel == 2);
    scrFiltrosRapidosOticas->setVisible(painel == 2);
    if (painel == 2 && tamanhos_.contains(QStringLiteral("HFiltRap")))
      scrFiltrosRapidosOticas->setFixedHeight(tamanhos_.value(QStringLiteral("HFiltRap")));
  }
  // Without a panel the clear button has nothing to act on, so it goes away with it.
  btnLimparCampos->setVisible(painel >= 0);
}

// Empties just the panel in use and puts the focus back in it. The list stays as it is until the
// filters are applied again.
void TfrmConsPreEst::btnLimparCamposClick() {
  if (popExibirFiltrosRapidosOticas && popExibirFiltrosRapidosOticas->isChecked()) {
    for (QComboBox* c : {looTipoProduto, looTipoLente, looTipoMaterial, looCor, looBase, looDiametro, looAdicao, looOlho,
                         looEsferico, looCilindrico}) {
      c->setCurrentIndex(0);
      // Choosing item 0 changes nothing when it is already the current one, and typed text would
      // then remain; clearing the edit text deals with that.
      c->setEditText(QString());
    }
    ediDescrProd2->clear();
    ediMarcaProd2->clear();
    looTipoProduto->setFocus();
  } else if (scrFiltrosRapidos->isVisible() || popExibirFiltrosRapidos->isChecked()) {
    for (QLineEdit* e : {ediCodProd, ediDescrProd, ediReferencia, ediMarcaProd, ediComplemento, ediLocalizacao,
                         ediCaracteristicas, ediRFornecedor})
      e->clear();
    pesGrupo->setCurrentIndex(0);
    ediCodProd->setFocus();
  } else {
    ediFiltrar->clear();
    for (QCheckBox* c : {chkCodigo, chkDescricao, chkReferencia, chkMarca, chkComplemento, chkLocalizacao,
                         chkCaracteristicas, chkRefForn, chkProdEquivalente})
      c->setChecked(false);
    ediFiltrar->setFocus();
  }
}

void TfrmConsPreEst::btnFiltrarClick() {
  if (filtroProduto_ && filtroProduto_->exec() == QDialog::Accepted) btnAplicarClick();
}

// Gathers the fields of the panels, refuses an empty search where that is forbidden, and joins the
// list's base statement, the filter editor's conditions and the quick filter's. Lines and
// parameters are appended side by side so that names and values stay together. On the early
// returns the product list already open is left as it was.
void TfrmConsPreEst::btnAplicarClick() {
  using namespace consPreEst;
  // The panel that counts is taken from the menu ticks, not from what is on screen, so the answer
  // does not depend on the window being visible when FormShow asks for the first list.
  const bool padrao = popExibirFiltrosRapidos->isChecked();
  const bool alternativo = popExibirFiltrosRapidosCheck->isChecked();
  const bool oticas = popExibirFiltrosRapidosOticas && popExibirFiltrosRapidosOticas->isChecked();
  TFiltroPadrao fp;
  fp.Codigo = ediCodProd->text();
  fp.Descricao = ediDescrProd->text();
  fp.Referencia = ediReferencia->text();
  fp.Marca = ediMarcaProd->text();
  fp.Complemento = ediComplemento->text();
  fp.Localizacao = ediLocalizacao->text();
  fp.Caracteristicas = ediCaracteristicas->text();
  fp.RefForn = ediRFornecedor->text();
  // The blank item gives 0, and so does an empty combo, whose data is an invalid value; both mean
  // no group.
  fp.Grupo = pesGrupo->currentData().toLongLong();
  fp.MascaraGrupo = mascaraGrupo_;
  TFiltroAlternativo fa;
  fa.Texto = ediFiltrar->text();
  fa.Codigo = chkCodigo->isChecked();
  fa.Descricao = chkDescricao->isChecked();
  fa.Referencia = chkReferencia->isChecked();
  fa.Marca = chkMarca->isChecked();
  fa.Complemento = chkComplemento->isChecked();
  fa.Localizacao = chkLocalizacao->isChecked();
  fa.Caracteristicas = chkCaracteristicas->isChecked();
  fa.RefForn = chkRefForn->isChecked();
  fa.ProdEquivalente = chkProdEquivalente->isChecked();
  // A filter set in the editor is enough for the rule. Without one, the quick filter in use has to
  // hold something: in the alternative panel the text "abc" with no box ticked still counts as
  // empty, and so does having no panel chosen.
  if (proibeSemFiltro_ && (!filtroProduto_ || filtroProduto_->SemFiltro())) {
    const bool vazio = (padrao && FiltroPadraoVazio(fp)) ||
                       (alternativo && (fa.Texto.trimmed().isEmpty() || !fa.AlgumMarcado())) ||
                       (oticas && FiltroOticas().Vazio()) || (!padrao && !alternativo && !oticas);
    if (vazio) {
      ui::ShowMessage(QStringLiteral("Voce não tem filtros e isto está proibido."));
      return;
    }
  }
  TCondicoes rapidas;
  if (padrao) {
    // A value the filter refuses sends the focus to the product code, and the same exception goes
    // on to the caller. The list on screen is untouched, since nothing has been closed yet.
    try {
      rapidas = FiltroRapidoPadrao(fp);
    } catch (const Exception&) {
      ediCodProd->setFocus();
      throw;
    }
  } else if (alternativo) {
    rapidas = FiltroRapidoAlternativo(fa);
  } else if (oticas) {
    rapidas = FiltroRapidoOticas(FiltroOticas());
  }
  // A list of one's own leaves the checking of a note.
  pnlConf->hide();
  // The zero marks that no note is being checked, in step with the hidden panel and the closed
  // queConf.
  nuNotaConf_ = 0;
  queConf->Close();
  QStringList sql = SQLProduto(popAtivEst->isChecked(), 0);
  Parametros params;
  if (filtroProduto_) {
    // False ends the search here, before the open product list is touched.
    if (!filtroProduto_->MontaCondicoes()) return;
    sql << LinhasFiltro(filtroProduto_->Condicoes());
    params += filtroProduto_->ParametrosCondicoes();
  }
  sql << rapidas.Linhas;
  params += rapidas.Params;
  AbreProdutoPronto(sql, params);
}

// Takes a statement complete but for its ORDER BY, adds the user-defined columns, the sort order
// and the values, and opens the list with its details. The statement comes as a copy because lines
// are inserted into it.
void TfrmConsPreEst::AbreProdutoPronto(QStringList sql, const consPreEst::Parametros& params) {
  using namespace consPreEst;
  // The conditions the filter editor wrote on a pseudo-column become their
  // real expressions over the same bound values.
  Parametros todos = params;
  // The product's user-defined columns stand before the FROM.
  const auto de = std::find_if(sql.begin(), sql.end(), [](const QString& l) { return l.startsWith(QLatin1String("FROM ")); });
  if (de != sql.end()) {
    // An index, not an iterator, because inserting invalidates iterators. Going from the last item
    // backwards at the same place keeps the order: X and Y end up as X, Y, FROM.
    const auto i = de - sql.begin();
    for (qsizetype n = itensProdutoAdicionais_.size(); n-- > 0;) sql.insert(i, itensProdutoAdicionais_[n]);
  }
  SubstituiPseudoColunas(sql, todos, codParc_);
  // The details go before the product list they depend on, and the list is closed before its
  // statement is replaced.
  FechaDetalhes();
  queProduto->Close();
  // The sort column (kept in the user's settings) must be a column of the
  // list; anything else sorts by description.
  static const QRegularExpression nome(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
  const QString selecao = (SQLProduto(false, 0) + itensProdutoAdicionais_).join(QLatin1Char(' '));
  // The column name goes straight into the ORDER BY, so it must look like a plain upper-case name
  // and appear as a whole word in the list's own statement. "MARCA DESC" fails the pattern, and a
  // column the list does not mention fails the search. The pair with REFERENCIA is let through as
  // it stands.
  if (OrdemProdutoColuna != QLatin1String("DESCRPROD, REFERENCIA") &&
      (!nome.match(OrdemProdutoColuna).hasMatch() ||
       !selecao.contains(QRegularExpression(QStringLiteral("\\b") + OrdemProdutoColuna + QStringLiteral("\\b")))))
    OrdemProdutoColuna = QStringLiteral("DESCRPROD");
  // The field may not exist before the first opening; the empty origin then leaves OrdemProduto
  // with the column name alone.
  const db::Field* f = queProduto->FindField(OrdemProdutoColuna);
  sql << QStringLiteral("ORDER BY ") + OrdemProduto(OrdemProdutoColuna, f ? f->Origin : QString(), Ascendente);
  // The text goes first, since binding refers to the parameters named in it, and the opening comes
  // last, when text and values agree.
  queProduto->SQL = sql;
  Vincula(*queProduto, todos);
  queProduto->Open();
  // The first row's details are read here at once; from now on CurrentRowChanged refreshes them.
  detalhesLigados_ = true;
  AtualizaDetalhes();
}

// A calculated field has no database column to sort by and is refused. A second click on the same
// title turns the order round and another title starts ascending: coming from another column,
// REFERENCIA clicked twice ends descending.
void TfrmConsPreEst::DBGrid1TitleButtonClick(const QString& campo) {
  db::Field* f = queProduto->FindField(campo);
  if (!f || f->IsCalculated()) throw Exception(QStringLiteral("Esta coluna não pode ser usada para ordenação."));
  if (OrdemProdutoColuna == campo)
    Ascendente = !Ascendente;
  else
    Ascendente = true;
  OrdemProdutoColuna = campo;
  btnAplicarClick();
  // The search text was typed for the former sort column and would not fit the new one.
  pesProduto->clear();
  pesProduto->setFocus();
}

// ---- the delayed refresh -------------------------------------------------------------------

void TfrmConsPreEst::MovimentoTeclado(int passo) {
  if (!queProduto->Active()) return;
  // One-row steps come in quick runs while a key is held, so they put off the details and restart
  // the timer. Steps of 20 leave both the timer and the flag alone.
  if (passo == 1 || passo == -1) {
    fTimer->stop();
    detalhesLigados_ = false;
    fTimer->start();
  }
  for (int i = 0; i < qAbs(passo); ++i) {
    if (passo > 0) {
      // The loop stops at the ends of the list: with 5 rows counted from 0, a step of 20 from row
      // 3 moves to row 4 and ends there.
      if (queProduto->CurrentRow() >= queProduto->RecordCount() - 1) break;
      queProduto->Next();
    } else {
      if (queProduto->Bof() || queProduto->CurrentRow() <= 0) break;
      queProduto->Prior();
    }
  }
}

void TfrmConsPreEst::fTimerTimer() {
  fTimer->stop();
  // The flag is already up when a new list was opened in the meantime; its details were read then,
  // and a second refresh would be wasted.
  if (detalhesLigados_) return;
  // Never while a detail is being edited: the refresh waits for the next
  // tick.
  if (RxProdEsc->Active() && RxProdEsc->State() != db::DataSetState::Browse) {
    fTimer->start();
    return;
  }
  detalhesLigados_ = true;
  AtualizaDetalhes();
}

bool TfrmConsPreEst::eventFilter(QObject* alvo, QEvent* e) {
  if ((alvo == pesProduto || alvo == DBGrid1) && e->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(e)->key();
    int passo = 0;
    if (tecla == Qt::Key_Down) passo = 1;
    if (tecla == Qt::Key_Up) passo = -1;
    // The grid keeps its own page keys; the search field has none, so there a page is 20 rows.
    if (tecla == Qt::Key_PageDown && alvo == pesProduto) passo = 20;
    if (tecla == Qt::Key_PageUp && alvo == pesProduto) passo = -20;
    if (passo != 0) {
      Protegido([&] { MovimentoTeclado(passo); });
      // Swallowing the key keeps the focused control from acting on it as well, which in the grid
      // would move a second row.
      return true;
    }
    // Enter picks the product from either place. The space bar does so only in the grid, since in
    // the search field it is part of the text.
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || (alvo == DBGrid1 && tecla == Qt::Key_Space)) {
      Protegido([this] { DBGrid1DblClick(); });
      return true;
    }
  }
  // Clearing by code raises no textEdited, so the row the search found stays the current one after
  // the focus has left.
  if (alvo == pesProduto && e->type() == QEvent::FocusOut) pesProduto->clear();
  return TfTovr1::eventFilter(alvo, e);
}

void TfrmConsPreEst::keyPressEvent(QKeyEvent* e) { TfTovr1::keyPressEvent(e); }

int TfrmConsPreEst::ProdutoAtual() const {
  // Zero stands for no product: the list is closed or empty.
  if (!queProduto->Active() || queProduto->IsEmpty()) return 0;
  return static_cast<int>(queProduto->FieldByName(QStringLiteral("CODPROD")).AsInteger());
}

// ---- rights and registration -----------------------------------------------------------------

namespace {
namespace frmConsPreEst {

// The product picker of the note screens: opens the query or reuses the
// open one.
class TConsPreEstServico : public ::TfrmConsPreEst {
 public:
  // The service interface outside the namespace and the window inside it share a name, hence the
  // leading :: and the compras:: that tell them apart in this class.
  explicit TConsPreEstServico(QObject* dono) : ::TfrmConsPreEst(dono) {}
  // Looks for the window in three steps: the one already open, then one opened by the main window
  // under its class name, and failing that a new one without a parent, which deletes itself when
  // closed. That last one is not shown yet, so the caller has to show it.
  compras::TfrmConsPreEst& Janela() {
    if (compras::TfrmConsPreEst* j = compras::TfrmConsPreEst::Instancia()) return *j;
    if (ui::TJanelaPrincipal* p = ui::JanelaPrincipal())
      if (auto* j = qobject_cast<compras::TfrmConsPreEst*>(p->AbreTelaPorClasse(QStringLiteral("TfrmConsPreEst"))))
        return *j;
    return *new compras::TfrmConsPreEst(nullptr);
  }
  // FormDestino is set first, so that DefineParceiro already runs with the requesting screen in
  // place.
  void DefineSolicitante(QObject* subForm, qint64 codParc) override {
    compras::TfrmConsPreEst& j = Janela();
    j.FormDestino = subForm;
    j.DefineParceiro(codParc);
  }
  void Exibe() override {
    compras::TfrmConsPreEst& j = Janela();
    j.show();
    j.raise();
    // A window being shown opens its list in FormShow; one already on screen gets no new show
    // event, and this test covers it.
    if (!j.queProduto->Active()) j.btnAplicarClick();
  }
  void ListaPendentesParceiro(qint64 codParc, const QString& tipMov, bool somentePedidos) override {
    // Goes through Janela, so the request opens the query when it is not open yet, unlike the
    // questions about the selection below.
    Janela().ListaPendentesParceiro(codParc, tipMov, somentePedidos);
  }
  void ListaConferencia(const QList<qint64>& codigos, qint64 nuNota) override {
    Janela().ListaConferencia(codigos, nuNota);
  }
  int LocalSelecionado() const override {
    // The questions about the selection ask Instancia, not Janela, because they must not open a
    // window just to answer. Without one the location is 0, the unit is empty, the quantity is 0
    // and the cart has no lines.
    compras::TfrmConsPreEst* j = compras::TfrmConsPreEst::Instancia();
    return j ? j->LocalSelecionado() : 0;
  }
  QString UnidadeSelecionada() const override {
    compras::TfrmConsPreEst* j = compras::TfrmConsPreEst::Instancia();
    return j ? j->VolumeSelecionado : QString();
  }
  QString ControleSelecionado() const override {
    compras::TfrmConsPreEst* j = compras::TfrmConsPreEst::Instancia();
    // Without a window the answer for the control is one blank, not an empty text as for the unit.
    return j ? j->ControleSelecionado : QStringLiteral(" ");
  }
  double QuantidadeLevar() const override {
    compras::TfrmConsPreEst* j = compras::TfrmConsPreEst::Instancia();
    return j ? j->QuantidadeLevar() : 0;
  }
  QList<TLinhaCarrinhoConsulta> Carrinho() const override {
    compras::TfrmConsPreEst* j = compras::TfrmConsPreEst::Instancia();
    return j ? j->LinhasCarrinho() : QList<TLinhaCarrinhoConsulta>();
  }
  void ReabreCarrinho() override {
    if (compras::TfrmConsPreEst* j = compras::TfrmConsPreEst::Instancia()) j->ReabreCarrinho();
  }
};

}  // namespace frmConsPreEst
}  // namespace

// Puts the query in the menu, under its class name and behind the service, and registers the
// related screens along with it. The window itself is not created here but when the class name or
// the service is asked for.
void RegistraConsPreEst(TModeloMenu& modelo) {
  modelo.RegistraTela(11, kCodigoTelaConsPreEst,
                      {QStringLiteral("Comercial"), QStringLiteral("Consultas"),
                       QStringLiteral("Consulta de Preços e Estoque")},
                      QStringLiteral("TfrmConsPreEst"));
  ui::RegistraClasse(QStringLiteral("TfrmConsPreEst"), [](QWidget* p) -> QWidget* {
    // The open window is returned again, so asking by class name gives no second one; the parent
    // passed in is then not used.
    if (TfrmConsPreEst* j = TfrmConsPreEst::Instancia()) return j;
    return new TfrmConsPreEst(p);
  });
  RegistroFrmConsPreEst::Registra(
      [] { return new frmConsPreEst::TConsPreEstServico(QCoreApplication::instance()); });
  // The financing simulation that the query and the note header open, the
  // serial numbers and the product labels of note items.
  RegistraSimulaFinan();
  RegistraSerieProduto();
  RegistraEtiqProduto();
}

}  // namespace compras
