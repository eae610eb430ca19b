/*
 * Builds a window in which a tree on the left picks the page shown in a stack on the right: the
 * list of unconfirmed notes, selection lists, note headers, cancelled notes or partner sheets. A
 * node's text and the letter held by its root decide the page, so tree clicks, hot keys and
 * messages all end in tvwCentralClienteChange. Pages are made on first use and kept in maps by
 * letter or box name. Each page change also passes its data set to DefineFonteAtual, which the
 * edit menu and main window follow. FormCreate must build the list and the tree before it selects
 * the first node.
 */
#include "commercial/central/frmCentral.h"
#include "commercial/central/frmValorReajuste.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/frmFiltros.h"
#include "base/forms/telasAbertas.h"
#include "base/menuEdicao.h"
#include "base/servicos/IFrmFichaParceiro.h"
#include "base/servicos/NotaAtualCentral.h"
#include "platform/ui/Ampulheta.h"
#include "base/report/relCab.h"
#include "base/sqltexto.h"
#include "commercial/central/frmCanceladas.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoLetras.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"

namespace {
namespace frmCentral {

// Matched as a prefix when a node is chosen, because some roots add a hot key to the text, as in
// "Seleção (Ctrl+F3)". The other node names here are compared whole.
const QString kSelecao = QStringLiteral("Seleção");
const QString kLancamento = QStringLiteral("Lançamento");
const QString kFichaParceiro = QStringLiteral("Ficha de Parceiro");
const QString kCanceladas = QStringLiteral("Canceladas");
// The partner card's sheets, in the order of their hot keys (Alt+1 ...).
const QStringList kFolhasParceiro{QStringLiteral("Financeiro  (Alt+1)"), QStringLiteral("Vendas/Compras  (Alt+2)"),
                                  QStringLiteral("Produtos  (Alt+3)"),   QStringLiteral("Telemarketing  (Alt+4)"),
                                  QStringLiteral("Agenda  (Alt+5)"),     QStringLiteral("Cadastro (Alt+6)"),
                                  QStringLiteral("Contatos (Alt+7)")};
const QString kPendentes = QStringLiteral("Pedidos Pendentes");
// Role under which a root item keeps its letter. Child items don't carry it, so code that needs
// the letter climbs to the root first.
constexpr int kPapelLetra = Qt::UserRole + 1;

// The display text of a movement type in the not-confirmed list.
QString TextoTipMov(const QString& t) {
  // Built on the first call and shared by later ones.
  static const QHash<QString, QString> textos{
      {"1", "NF Depósito"}, {"2", "PD Devol. / Procuração / Warrant"}, {"3", "Saídas"}, {"4", "Faturamento"},
      {"8", "RD8"}, {"B", "Movimento bancário"}, {"C", "Compra"}, {"D", "Devolução venda"},
      {"E", "Devolução compra"}, {"F", "Produção"}, {"G", "Pagamento"}, {"I", "Financeiro"},
      {"J", "Pedido de Requisição"}, {"K", "Pedido de Transferência"}, {"L", "Devolução de Requisição"},
      {"M", "Devolução de Transf."}, {"N", "NF Transp.vinculada ao RD8"}, {"O", "Pedido Compra"},
      {"P", "Pedido venda"}, {"Q", "Requisição"}, {"R", "Recebimento"}, {"T", "Transferência"}, {"V", "Venda"}};
  // A code that is not in the table is shown as it stands, so a new movement type stays visible in
  // the list.
  return textos.value(t, t);
}

// Turns the stock code into its display text. An unknown code, or an empty one, comes back
// unchanged.
QString TextoAtualEst(const QString& v) {
  if (v == QLatin1String("N")) return QStringLiteral("Não atualiza");
  if (v == QLatin1String("E")) return QStringLiteral("Entrada");
  if (v == QLatin1String("B")) return QStringLiteral("Baixa");
  if (v == QLatin1String("R")) return QStringLiteral("Reserva");
  return v;
}

// Same rule as TextoAtualEst for the financial code, which is compared as text: "-1" is an
// expense, "1" a revenue, "0" no update.
QString TextoAtualFin(const QString& v) {
  if (v == QLatin1String("0")) return QStringLiteral("Não atualizar");
  if (v == QLatin1String("-1")) return QStringLiteral("Despesa");
  if (v == QLatin1String("1")) return QStringLiteral("Receita");
  return v;
}

// Passing the parent to the constructor appends the node as its last child and gives the parent
// ownership of it.
QTreeWidgetItem* Filho(QTreeWidgetItem* pai, const QString& texto) {
  auto* n = new QTreeWidgetItem(pai, {texto});
  return n;
}

}  // namespace frmCentral
}  // namespace

// Sorts a letter into one of three kinds: O, C and E give 'C'; J, Q, L, K, M and T give 'T'.
// Everything else falls to 'V', including Z, the digits and a null letter.
QChar TipoCentralDaLetra(QChar l) {
  if (QStringLiteral("OCE").contains(l)) return QLatin1Char('C');
  if (QStringLiteral("JQLKMT").contains(l)) return QLatin1Char('T');
  return QLatin1Char('V');
}

namespace {
namespace frmCentral {
// The letters of a kind of central.
TfrmCentral::TTipoCentral TipoPadrao(QChar letra, const QString& prefixo) {
  // The letter picks the kind, and the kind fixes the order, note and return letters. For example
  // 'E' gives kind 'C' with O, C and E, while 'K' gives kind 'T' with J, Q and L, so the letter
  // passed in need not be among the three returned.
  const QChar tipo = TipoCentralDaLetra(letra);
  if (tipo == QLatin1Char('C'))
    return {tipo, QLatin1Char('O'), QLatin1Char('C'), QLatin1Char('E'), prefixo};
  if (tipo == QLatin1Char('T'))
    return {tipo, QLatin1Char('J'), QLatin1Char('Q'), QLatin1Char('L'), prefixo};
  return {tipo, QLatin1Char('P'), QLatin1Char('V'), QLatin1Char('D'), prefixo};
}
}  // namespace frmCentral
}  // namespace

// Derives the kind from the letter and hands over to the other constructor, which does the
// building.
TfrmCentral::TfrmCentral(QWidget* parent, QChar letra)
    : TfrmCentral(parent, letra, frmCentral::TipoPadrao(letra, QStringLiteral("Central de Atendimento: "))) {}

// The kind comes in as data because FormCreate runs inside this constructor, when a derived class
// is not yet built and its overrides would not be called.
TfrmCentral::TfrmCentral(QWidget* parent, QChar letra, const TTipoCentral& tipo) : QWidget(parent), letra_(letra) {
  setObjectName(QStringLiteral("frmCentral"));
  FormCreate(tipo);
}

TfrmCentral::~TfrmCentral() = default;

// The kind's letters must be stored first: MontaListaNaoConfirmadas filters by Tipo, and
// MontaArvore labels its roots with the three letters.
void TfrmCentral::FormCreate(const TTipoCentral& tipo) {
  Tipo = tipo.Tipo;
  LetraPedido = tipo.Pedido;
  LetraNota = tipo.Nota;
  LetraDevolucao = tipo.Devolucao;
  PrefixoCaption = tipo.Prefixo;
  setWindowTitle(QStringLiteral("Central de Atendimento"));
  resize(1180, 760);

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(2, 2, 2, 2);
  auto* barra = new QHBoxLayout;
  btnNovaNota = new QPushButton(QStringLiteral("&Novo"), this);
  btnNovaNota->setObjectName(QStringLiteral("btnNovaNota"));
  auto* rotulo = new QLabel(QStringLiteral("Nro. Único:"), this);
  edtNuNota = new QLineEdit(this);
  edtNuNota->setObjectName(QStringLiteral("edtNuNota"));
  edtNuNota->setMaximumWidth(120);
  rotulo->setBuddy(edtNuNota);
  btnAbrirNota = new QPushButton(QStringLiteral("&Abrir"), this);
  btnAbrirNota->setObjectName(QStringLiteral("btnAbrirNota"));
  barra->addWidget(btnNovaNota);
  barra->addWidget(rotulo);
  barra->addWidget(edtNuNota);
  barra->addWidget(btnAbrirNota);
  barra->addStretch();
  raiz->addLayout(barra);

  auto* divisor = new QSplitter(Qt::Horizontal, this);
  tvwCentralCliente = new QTreeWidget(divisor);
  tvwCentralCliente->setObjectName(QStringLiteral("tvwCentralCliente"));
  tvwCentralCliente->setHeaderHidden(true);
  // Node texts serve as keys for SelecionaNo and tvwCentralClienteChange, so the user must not be
  // able to edit them.
  tvwCentralCliente->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pcAtendimento = new QStackedWidget(divisor);
  pcAtendimento->setObjectName(QStringLiteral("pcAtendimento"));
  divisor->setStretchFactor(0, 0);
  divisor->setStretchFactor(1, 1);
  divisor->setSizes({230, 950});
  raiz->addWidget(divisor, 1);

  // The first page of the stack. It is shown when a root without a page of its own is selected.
  tbsPedido = new QWidget(pcAtendimento);
  tbsPedido->setObjectName(QStringLiteral("tbsPedido"));
  pcAtendimento->addWidget(tbsPedido);
  // Creates panQtdMov, queQtdMov and popVerNotasNaoConf, which the settings code and the signal
  // handlers below use without checking for null.
  MontaListaNaoConfirmadas();
  MontaArvore();

  mnuDB = new TMenuEdicao(this);
  mnuDB->setObjectName(QStringLiteral("mnuDB"));
  mnuDB->hide();  // merged into the main window's menu
  // Connected after MontaArvore, so building the tree raises no page change. The first change
  // comes from SelecionaNo at the end of this method.
  connect(tvwCentralCliente, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* n, QTreeWidgetItem* anterior) {
            if (Selecionando) return;
            // A refused change puts the node back without running again.
            if (anterior && anterior != n && !tvwCentralClienteChanging()) {
              // Without the blocker, putting the old node back would raise this signal again and
              // ask the edited screen a second time.
              QSignalBlocker bloqueio(tvwCentralCliente);
              tvwCentralCliente->setCurrentItem(anterior);
              return;
            }
            Protegido([this, n] { tvwCentralClienteChange(n); });
          });
  // Opening a branch gives up the unconfirmed list. Expansions that happen while the form is still
  // being created, or while Selecionando is set, don't count.
  connect(tvwCentralCliente, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem*) {
    if (!Selecionando && !criando_) LiberaPainelNaoConfirmadas();
  });
  connect(btnNovaNota, &QPushButton::clicked, this, [this] { Protegido([this] { NovaNota(); }); });
  connect(btnAbrirNota, &QPushButton::clicked, this, [this] { Protegido([this] { btnAbrirNotaClick(); }); });
  connect(edtNuNota, &QLineEdit::returnPressed, this, [this] { Protegido([this] { btnAbrirNotaClick(); }); });

  // The user's settings: the not-confirmed list may be off.
  QStringList conf;
  // A failed load leaves conf without the entry, so the list stays on and the window still opens.
  try {
    DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, QStringLiteral("estuce"), conf);
  } catch (const std::exception&) {
  }
  if (conf.contains(QStringLiteral("VerNotas=N"))) popVerNotasNaoConf->setChecked(false);
  // setChecked does not emit triggered, so popVerNotasNaoConfClick has not run and the panel's
  // visibility must be set here.
  panQtdMov->setVisible(popVerNotasNaoConf->isChecked());

  // The entry letter's header is ready at once.
  SelecionaNo(frmCentral::kLancamento, letra_);
  // Selecting the node normally creates the header. When the letter has no node in the tree, or
  // the change fails, Resumo is still empty and is made directly, so the window starts with a
  // header.
  if (!Resumo) Resumo = Cabecalho(letra_);
  // From here on, expanding a branch frees the list panel.
  criando_ = false;
}

// Single point where the active data set changes. The edit menu, its three rights and the main
// window are updated together, so they can't point at different screens. The source may be null,
// as when a hosted screen has no grid.
void TfrmCentral::DefineFonteAtual(db::DataSet* fonte, bool incluir, bool alterar, bool excluir) {
  FonteAtual = fonte;
  mnuDB->SetDataSource(fonte);
  mnuDB->SetPodeIncluir(incluir);
  mnuDB->SetPodeAlterar(alterar);
  mnuDB->SetPodeExcluir(excluir);
  DefineFonteDadosPrincipal(ui::JanelaPrincipal(), fonte);
}

// No current source counts as not editing.
bool TfrmCentral::FonteEmEdicao() const { return FonteAtual && conv::EmEdicao(*FonteAtual); }

// Answers whether the current page may be left. Without an edit under way, or with the focus
// outside the pages, it agrees at once. Otherwise it moves the focus to the tree and agrees if the
// old editor let go of it, so a call can have the side effect of moving the focus.
bool TfrmCentral::tvwCentralClienteChanging() {
  if (!FonteEmEdicao()) return true;
  // A screen being edited is left through the tree: its focused editor
  // writes its value as it loses the focus, and an editor that refuses its
  // value keeps the focus, and the screen.
  QWidget* antes = QApplication::focusWidget();
  if (!antes || !pcAtendimento->isAncestorOf(antes)) return true;
  tvwCentralCliente->setFocus(Qt::OtherFocusReason);
  return QApplication::focusWidget() != antes;
}

// Hides the unconfirmed list and closes its query, once. PainelLiberado also tells the print
// messages to use the current screen's rows, and ticking popVerNotasNaoConf sets it back to false.
void TfrmCentral::LiberaPainelNaoConfirmadas() {
  if (PainelLiberado) return;
  PainelLiberado = true;
  panQtdMov->setVisible(false);
  queQtdMov->Close();
}

// Returns the text of the root that holds a letter, or an empty string. In a sales central 'O' has
// no root, so the search repeats with LetraPedido 'P' and returns "Pedido  (Alt+F3)".
QString TfrmCentral::RaizDaLetra(QChar letra) const {
  for (int i = 0; i < tvwCentralCliente->topLevelItemCount(); ++i) {
    QTreeWidgetItem* r = tvwCentralCliente->topLevelItem(i);
    if (r->data(0, frmCentral::kPapelLetra).toChar() == letra) return r->text(0);
  }
  // The purchase order selects the order root, the purchase return the
  // return root.
  if (letra == QLatin1Char('O')) return RaizDaLetra(LetraPedido);
  // The repeated search ends after one step, because MontaArvore gives both LetraPedido and
  // LetraDevolucao a root in either kind of tree.
  if (letra == QLatin1Char('E')) return RaizDaLetra(LetraDevolucao);
  return {};
}

// Compares the whole text, including the double space before a hot key. The empty text that
// RaizDaLetra gives for an unknown letter finds none of the named roots, so the callers test the
// result for null.
QTreeWidgetItem* TfrmCentral::Raiz(const QString& texto) const {
  for (int i = 0; i < tvwCentralCliente->topLevelItemCount(); ++i)
    if (tvwCentralCliente->topLevelItem(i)->text(0) == texto) return tvwCentralCliente->topLevelItem(i);
  return nullptr;
}

// Translates the code carried by a message into a letter. Codes 1 to 3 depend on this central's
// own letters: 2 is 'C' in a purchase central and 'V' in a sales one. An internal central answers
// null to 1, 2, 3 and 5. A letter returned here may still lack a root, which the caller checks
// with RaizDaLetra.
QChar TfrmCentral::LetraDoCodigo(int codigo) const {
  const bool interna = Tipo == QLatin1Char('T');
  switch (codigo) {
    case 1: return interna ? QChar() : LetraPedido;
    case 2: return interna ? QChar() : LetraNota;
    case 3: return interna ? QChar() : LetraDevolucao;
    case 4: return QLatin1Char('T');
    case 5: return interna ? QChar() : QLatin1Char('Z');
    case 6: return QLatin1Char('Q');
    case 13: return QLatin1Char('J');
    case 14: return QLatin1Char('L');
    default: return {};
  }
}

void TfrmCentral::MontaArvore() {
  using frmCentral::Filho;
  const TParamComerciais& pc = ParamComerciais;
  // Records the letter twice: on the item, for lookups from a node, and in raizLetra_, for the
  // test further down of whether the entry letter already has a root.
  auto raiz = [this](const QString& texto, QChar letra) {
    auto* r = new QTreeWidgetItem(tvwCentralCliente, {texto});
    r->setData(0, frmCentral::kPapelLetra, letra);
    raizLetra_.insert(letra, letra);
    return r;
  };
  // The entries below "Lançamento" have no page of their own; selecting one shows the same header
  // as "Lançamento" itself.
  auto lancamento = [](QTreeWidgetItem* r, const QStringList& filhos) {
    QTreeWidgetItem* l = Filho(r, QStringLiteral("Lançamento"));
    for (const QString& f : filhos) Filho(l, f);
  };
  const QStringList pedido{QStringLiteral("Cabeçalho"), QStringLiteral("Produtos"), QStringLiteral("Serviços"),
                           QStringLiteral("Financeiro"), QStringLiteral("Transporte"), QStringLiteral("Totais")};
  const QStringList nota{QStringLiteral("Cabeçalho"), QStringLiteral("Produtos"),   QStringLiteral("Serviços"),
                         QStringLiteral("Financeiro"), QStringLiteral("Transporte"), QStringLiteral("Impostos"),
                         QStringLiteral("Totais")};
  // The texts used below are looked up elsewhere: the hot keys search for "Seleção (Ctrl+F2)" and
  // "Seleção (Ctrl+F3)", and AtualizaUltimo for a child starting with "Últim". Changing one here
  // means changing it there.
  if (Tipo == QLatin1Char('T')) {
    const QStringList simples{QStringLiteral("Cabeçalho"), QStringLiteral("Produtos"), QStringLiteral("Totais")};
    QTreeWidgetItem* r = raiz(QStringLiteral("Pedido de Requisição  (Alt+F3)"), LetraPedido);
    Filho(r, QStringLiteral("Seleção (Ctrl+F3)"));
    lancamento(r, simples);
    Filho(r, QStringLiteral("Último:"));
    r = raiz(QStringLiteral("Requisição  (Alt+F2)"), LetraNota);
    Filho(r, QStringLiteral("Seleção (Ctrl+F2)"));
    lancamento(r, simples);
    Filho(r, QStringLiteral("Última:"));
    r = raiz(QStringLiteral("Devolução de Requisição"), LetraDevolucao);
    Filho(r, frmCentral::kSelecao);
    lancamento(r, simples);
    Filho(r, QStringLiteral("Última:"));
    r = raiz(QStringLiteral("Transferência"), QLatin1Char('T'));
    Filho(r, frmCentral::kSelecao);
    lancamento(r, {QStringLiteral("Cabeçalho"), QStringLiteral("Produtos"), QStringLiteral("Financeiro"),
                   QStringLiteral("Impostos"), QStringLiteral("Totais")});
    Filho(r, QStringLiteral("Última:"));
  } else {
    QTreeWidgetItem* r = raiz(QStringLiteral("Pedido  (Alt+F3)"), LetraPedido);
    Filho(r, QStringLiteral("Seleção (Ctrl+F3)"));
    lancamento(r, pedido);
    Filho(r, QStringLiteral("Último:"));
    r = raiz(QStringLiteral("Nota  (Alt+F2)"), LetraNota);
    Filho(r, QStringLiteral("Seleção (Ctrl+F2)"));
    lancamento(r, nota);
    Filho(r, QStringLiteral("Última:"));
    r = raiz(QStringLiteral("Devolução"), LetraDevolucao);
    Filho(r, frmCentral::kSelecao);
    lancamento(r, nota);
    Filho(r, QStringLiteral("Última:"));
    // The null letter marks a root that belongs to no kind of note. RaizDaLetra would match it for
    // a null letter, so callers should rule that out first.
    r = raiz(frmCentral::kCanceladas, QChar());
    // The partner card's sheets, when the partner card offers them.
    if (RegistroFichaParceiro::Instancia().TemFolhas()) {
      r = raiz(frmCentral::kFichaParceiro, QLatin1Char('F'));
      for (const QString& f : frmCentral::kFolhasParceiro) Filho(r, f);
    }
    if (LetrasResumo().contains(QLatin1Char('Z'))) {
      r = raiz(QStringLiteral("Modelo"), QLatin1Char('Z'));
      // This root has no "Lançamento" level; its header hangs directly below it. That is why
      // letter Z needs its own case in tvwCentralClienteChange and in MSG_ABRE_NOTA.
      Filho(r, frmCentral::kSelecao);
      Filho(r, QStringLiteral("Cabeçalho"));
    }
  }
  // A central opened for a letter of its own entry (a transfer order, a
  // warehouse document) that none of its roots holds gets that letter's
  // root, so the entry opens its own header and not the first page.
  if (!letra_.isNull() && !raizLetra_.contains(letra_) && LetrasResumo().contains(letra_)) {
    // An example is 'K': its kind is 'T', whose roots hold J, Q, L and T, so a fifth root is added
    // when LetrasResumo includes K.
    QTreeWidgetItem* r = raiz(LetraResumo(letra_).Titulo.trimmed(), letra_);
    Filho(r, frmCentral::kSelecao);
    lancamento(r, {QStringLiteral("Cabeçalho"), QStringLiteral("Produtos"), QStringLiteral("Totais")});
    Filho(r, QStringLiteral("Última:"));
  }
  // Services or products: a side whose notes carry services keeps the
  // "Produtos" entries only when products are sold too.
  const bool servicos = Tipo == QLatin1Char('C') ? pc.TemServCompra : pc.TemServVenda;
  // Holds the exact texts to remove. The partner sheet "Produtos  (Alt+3)" differs from "Produtos"
  // and therefore stays.
  QStringList apagar;
  if (servicos) {
    const QString chave = Tipo == QLatin1Char('C') ? QStringLiteral("TEMPRODCOMPRA") : QStringLiteral("TEMPRODVENDA");
    if (DmTSI().ParamLogico(chave) != QLatin1String("S")) apagar << QStringLiteral("Produtos");
  } else {
    apagar << QStringLiteral("Serviços");
  }
  // Walks the tree level by level from the roots. The roots themselves are not compared with the
  // list, so they can't be removed.
  QList<QTreeWidgetItem*> fila;
  for (int i = 0; i < tvwCentralCliente->topLevelItemCount(); ++i) fila << tvwCentralCliente->topLevelItem(i);
  while (!fila.isEmpty()) {
    QTreeWidgetItem* n = fila.takeFirst();
    // Runs backwards because deleting a child takes it out of its parent and shifts the indexes of
    // those after it. A deleted node is not queued, and its children go with it.
    for (int i = n->childCount() - 1; i >= 0; --i) {
      QTreeWidgetItem* f = n->child(i);
      if (apagar.contains(f->text(0))) delete f;
      else fila << f;
    }
  }
  tvwCentralCliente->expandAll();
}

// Builds the first page and its query without opening the query; btnAplicarClick does that. Tipo
// must already be set, since it chooses the movement types listed.
void TfrmCentral::MontaListaNaoConfirmadas() {
  auto* l = new QVBoxLayout(tbsPedido);
  l->setContentsMargins(0, 0, 0, 0);
  panQtdMov = new QWidget(tbsPedido);
  panQtdMov->setObjectName(QStringLiteral("panQtdMov"));
  auto* lp = new QVBoxLayout(panQtdMov);
  auto* topo = new QHBoxLayout;
  auto* titulo = new QLabel(QStringLiteral("   Pedidos/Notas não Confirmadas"), panQtdMov);
  QFont f = titulo->font();
  f.setBold(true);
  titulo->setFont(f);
  topo->addWidget(titulo, 1);
  btnFiltrar = new QPushButton(QStringLiteral("&Filtros"), panQtdMov);
  btnFiltrar->setObjectName(QStringLiteral("btnFiltrar"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), panQtdMov);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  topo->addWidget(btnFiltrar);
  topo->addWidget(btnAplicar);
  lp->addLayout(topo);
  queQtdMov = new db::Query(this, &DmTSI().dba);
  queQtdMov->setObjectName(QStringLiteral("queQtdMov"));
  QString tipos;
  // Kind '8' can't come from TipoPadrao, which yields C, T or V. It needs a caller that passes its
  // own TTipoCentral.
  if (Tipo == QLatin1Char('C')) tipos = QStringLiteral("AND CAB.TIPMOV IN ( 'O','C','E')");
  else if (Tipo == QLatin1Char('T')) tipos = QStringLiteral("AND CAB.TIPMOV IN ( 'T','Q','J','L')");
  else if (Tipo == QLatin1Char('8')) tipos = QStringLiteral("AND CAB.TIPMOV IN ('8','N','1','2','3','4', 'J','K','L','M')");
  else tipos = QStringLiteral("AND CAB.TIPMOV IN ( 'P','V','D')");
  // User 0 and users with GerenteCentral get an empty line here, which leaves the list
  // unrestricted. For user 12 without it, the line becomes "AND CAB.CODUSU = 12".
  TDmTSI& dm = DmTSI();
  // Users without the stock manager's letter see their own notes only.
  const QString proprias = dm.CodUsuLogado != 0 && !dm.GerenteCentral
                               ? QStringLiteral("AND CAB.CODUSU = ") + QString::number(dm.CodUsuLogado)
                               : QString();
  // TGFTOP is joined by code and by DHALTER, so a note takes the row matching the date and time
  // stored in its DHTIPOPER and not another row of the same code. The left joins keep notes whose
  // seller, partner or operation type is not found. A null STATUSNOTA fails the <> test, so such a
  // note is not listed.
  queQtdMov->SQL = {
      QStringLiteral("SELECT VEN.APELIDO, CAB.TIPMOV, CAB.VLRNOTA, CAB.DTNEG, CAB.CODTIPOPER, TPO.DESCROPER, TPO.ATUALEST,"),
      QStringLiteral(" CAB.CODPARC, PAR.RAZAOSOCIAL, PAR.NOMEPARC, CAB.CODEMP, CAB.DTFATUR, CAB.CODVEND, CAB.CODTIPVENDA,"),
      QStringLiteral(" TPO.ATUALFIN, TPO.GRUPO, CAB.NUNOTA"),
      QStringLiteral("FROM TGFCAB CAB"),
      QStringLiteral("LEFT JOIN TGFVEN VEN ON VEN.CODVEND = CAB.CODVEND"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
      QStringLiteral("WHERE CAB.STATUSNOTA <> 'L'"),
      tipos,
      proprias,
      QStringLiteral("ORDER BY VEN.APELIDO")};
  // Runs when the query defines its fields, so labels, origins and display texts are attached
  // there and not once at creation, when the fields may not exist yet.
  queQtdMov->OnFieldsDefined = [](db::DataSet& ds) {
    const QList<QPair<const char*, const char*>> rotulos{
        {"APELIDO", "Vendedor"}, {"TIPMOV", "Tipo do Movimento"}, {"VLRNOTA", "Valor"}, {"DTNEG", "Dt.Negoc"},
        {"CODTIPOPER", "TOP"}, {"DESCROPER", "Descrição TOP"}, {"ATUALEST", "Estoque"},
        {"CODPARC", "Cód.Parceiro"}, {"RAZAOSOCIAL", "Razão Social do parceiro"}, {"NOMEPARC", "Nome do parceiro"},
        {"CODEMP", "Cód. Empresa"}, {"DTFATUR", "Data Faturamento"}, {"CODVEND", "Cód. Vendedor"},
        {"CODTIPVENDA", "Tipo de Negociação"}, {"ATUALFIN", "Financeiro"}, {"GRUPO", "Grupo da Top"},
        {"NUNOTA", "Nro Único"}};
    for (const auto& [c, r] : rotulos)
      if (db::Field* f = ds.FindField(QString::fromLatin1(c))) {
        f->DisplayLabel = QString::fromUtf8(r);
        const QString n = f->FieldName().toUpper();
        // Origin is the column name with its table alias. btnAplicarClick puts it into ORDER BY,
        // where a bare CODVEND or CODPARC would be ambiguous, as more than one joined table has
        // that column. VLRNOTA becomes "CAB.VLRNOTA" and GRUPO becomes "TPO.GRUPO".
        f->Origin = (n == QLatin1String("APELIDO") ? QStringLiteral("VEN.")
                     : QStringList{QStringLiteral("DESCROPER"), QStringLiteral("ATUALEST"), QStringLiteral("ATUALFIN"),
                                   QStringLiteral("GRUPO")}.contains(n) ? QStringLiteral("TPO.")
                     : n == QLatin1String("RAZAOSOCIAL") || n == QLatin1String("NOMEPARC") ? QStringLiteral("PAR.")
                                                                                            : QStringLiteral("CAB.")) + n;
      }
    // These three handlers change what is displayed, not the stored code. The code is trimmed
    // first, since a padded value would miss the comparison.
    if (db::Field* f = ds.FindField(QStringLiteral("TIPMOV")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = frmCentral::TextoTipMov(c.AsString().trimmed()); };
    if (db::Field* f = ds.FindField(QStringLiteral("ATUALEST")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = frmCentral::TextoAtualEst(c.AsString().trimmed()); };
    if (db::Field* f = ds.FindField(QStringLiteral("ATUALFIN")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = frmCentral::TextoAtualFin(c.AsString().trimmed()); };
  };
  griMov = new TTovGrade(panQtdMov);
  griMov->setObjectName(QStringLiteral("griMov"));
  griMov->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griMov->SetDataSet(queQtdMov);
  lp->addWidget(griMov, 1);
  l->addWidget(panQtdMov, 1);
  popVerNotasNaoConf = new QAction(QStringLiteral("Ver não Confirmadas"), this);
  popVerNotasNaoConf->setObjectName(QStringLiteral("popVerNotasNaoConf"));
  popVerNotasNaoConf->setCheckable(true);
  popVerNotasNaoConf->setChecked(true);
  tbsPedido->setContextMenuPolicy(Qt::ActionsContextMenu);
  tbsPedido->addAction(popVerNotasNaoConf);
  // Tied to queQtdMov before Inicializa is called.
  Filtros = new TforFiltros(this);
  Filtros->Query1 = queQtdMov;
  // The settings key joins the kind and the user number padded to four digits: user 12 in a sales
  // central gets "estCeV0012". Each kind of central thus keeps its own filters per user.
  Filtros->Inicializa(QStringLiteral("estCe") + Tipo + QStringLiteral("%1").arg(DmTSI().CodUsuLogado, 4, 10, QLatin1Char('0')),
                      QStringLiteral("Central de Atendimento"), btnFiltrar);
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltrar, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrarClick(); }); });
  connect(popVerNotasNaoConf, &QAction::triggered, this, [this] { Protegido([this] { popVerNotasNaoConfClick(); }); });
  // A column without a field behind it is ignored.
  connect(griMov->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    Protegido([this, c] {
      if (db::Field* f = griMov->CampoDaColuna(c)) griMovTitleButtonClick(f->FieldName());
    });
  });
}

// Reloads the list with the current filter and order. It is also the way to open the query for the
// first time, called from the button, the filter dialog, a title click and the menu option.
void TfrmCentral::btnAplicarClick() {
  // If a filter is in use but can't be built, the method stops before Close, so the rows already
  // shown stay.
  if (Filtros && !Filtros->SemFiltro() && !Filtros->MontaFiltro()) return;
  queQtdMov->Close();
  QString coluna = ColunaOrdem;
  // When the field exists, its Origin supplies the alias. Without the field, a name with no dot is
  // taken as a column of VEN, and a name that has a dot is used as it is.
  if (db::Field* f = queQtdMov->FindField(ColunaOrdem)) coluna = f->Origin.isEmpty() ? f->FieldName() : f->Origin;
  else if (!coluna.contains(QLatin1Char('.'))) coluna = QStringLiteral("VEN.") + coluna;
  // The note number comes last so that rows equal in the chosen column keep a steady order.
  // Sorting by VLRNOTA descending gives "CAB.VLRNOTA Desc, CAB.NUNOTA".
  SetaOrderBy(queQtdMov->SQL, coluna + (OrdemDesc ? QStringLiteral(" Desc") : QString()) + QStringLiteral(", CAB.NUNOTA"));
  queQtdMov->Open();
}

void TfrmCentral::btnFiltrarClick() {
  if (Filtros->MontaFiltro()) btnAplicarClick();
}

// CliqueTitulo works out the next column and direction from the present ones and the column
// clicked.
void TfrmCentral::griMovTitleButtonClick(const QString& campo) {
  db::Field* f = queQtdMov->FindField(campo);
  if (!f) return;
  selecao::ColunaOrdenacao(*f);
  const selecao::TOrdem o = selecao::CliqueTitulo({ColunaOrdem, OrdemDesc}, f->FieldName());
  ColunaOrdem = o.Coluna;
  OrdemDesc = o.Desc;
  // With the query closed, the new order is just remembered and takes effect at the next
  // btnAplicarClick.
  if (queQtdMov->Active()) btnAplicarClick();
}

// Ticking the option takes back an earlier LiberaPainelNaoConfirmadas and reloads the list.
// Unticking hides the panel but leaves the query open.
void TfrmCentral::popVerNotasNaoConfClick() {
  if (popVerNotasNaoConf->isChecked()) PainelLiberado = false;
  panQtdMov->setVisible(popVerNotasNaoConf->isChecked() && !PainelLiberado);
  if (popVerNotasNaoConf->isChecked()) btnAplicarClick();
}

// Climbs from the node to the root, putting each text in front, which gives for example "Nota
// (Alt+F2)->Lançamento->Totais".
QString TfrmCentral::Caminho(QTreeWidgetItem* no) const {
  QStringList partes;
  for (QTreeWidgetItem* n = no; n; n = n->parent()) partes.prepend(n->text(0));
  return partes.join(QStringLiteral("->"));
}

// Returns the stack page with this name, creating it the first time. The name is the key, so
// callers that build it in different places must build it alike.
QScrollArea* TfrmCentral::Caixa(const QString& nome) {
  if (QScrollArea* c = caixas_.value(nome)) return c;
  auto* c = new QScrollArea(pcAtendimento);
  c->setObjectName(nome);
  c->setWidgetResizable(true);
  pcAtendimento->addWidget(c);
  caixas_.insert(nome, c);
  return c;
}

void TfrmCentral::MostraPagina(QWidget* w) {
  if (w) pcAtendimento->setCurrentWidget(w);
}

// Created on the first visit and reused afterwards, so pending changes survive a move to another
// page. FormCloseQuery relies on the pointer staying null while the screen was never opened.
TfrmCanceladas* TfrmCentral::TelaCanceladas() {
  if (Canceladas) return Canceladas;
  QScrollArea* caixa = Caixa(QStringLiteral("sbxCanceladas"));
  Canceladas = TfrmCanceladas::CreateSubForm(this, caixa);
  caixa->setWidget(Canceladas);
  return Canceladas;
}

// Makes one selection list per letter. CriaSelecao receives the box and decides the class, which
// may be a variant for that letter.
TfrmSelecao* TfrmCentral::Selecao(QChar letra) {
  if (TfrmSelecao* s = Selecoes.value(letra)) return s;
  QScrollArea* caixa = Caixa(QStringLiteral("sbxSelecao") + letra);
  auto* s = CriaSelecao(this, letra, caixa);
  // A variant keeps its own Tag.
  if (s->Tag == 0) s->Tag = letra == QLatin1Char('Z') ? 5 : selecao::CodigoCentral(letra, DmTSI().ChavesDV.Modulos.Armazem);
  // Null when the letter's header does not exist yet; Cabecalho then fills it in. Whichever of the
  // two is made first, the list ends up linked to its header.
  s->Resumo = Resumos.value(letra);
  Selecoes.insert(letra, s);
  return s;
}

// Makes one header per letter. The entry letter uses the box "sbxLancamento" without a suffix:
// opened for P, the central keeps P there and V in "sbxLancamentoV". tvwCentralClienteChange
// repeats this rule to find the page.
TfrmResumo* TfrmCentral::Cabecalho(QChar letra) {
  if (TfrmResumo* r = Resumos.value(letra)) return r;
  QScrollArea* caixa = letra == letra_ ? (sbxLancamento ? sbxLancamento : Caixa(QStringLiteral("sbxLancamento")))
                                       : Caixa(QStringLiteral("sbxLancamento") + letra);
  if (letra == letra_) sbxLancamento = caixa;
  auto* r = new TfrmResumo(this, letra, caixa);
  caixa->setWidget(r);
  Resumos.insert(letra, r);
  if (TfrmSelecao* s = Selecoes.value(letra)) s->Resumo = r;
  return r;
}

// Picks the page for a node, makes it if needed, shows it and then sets the data source. The order
// of the tests matters, since the later ones accept a root in general. Nodes that match no test,
// such as "Último:", leave the page and the data source as they were.
void TfrmCentral::tvwCentralClienteChange(QTreeWidgetItem* no) {
  if (!no) return;
  QTreeWidgetItem* r = no;
  while (r->parent()) r = r->parent();
  const QString caminho = Caminho(no);
  // Null for the cancelled-notes root, 'F' for the partner card.
  LetraAtual = r->data(0, frmCentral::kPapelLetra).toChar();
  const QString texto = no->text(0);
  const QString pai = no->parent() ? no->parent()->text(0) : QString();
  // The list of a hosted screen: the first grid it has.
  auto listaDe = [](QWidget* w) -> db::DataSet* {
    TTovGrade* g = w ? w->findChild<TTovGrade*>() : nullptr;
    return g ? g->DataSet() : nullptr;
  };
  // The class of the page shown, as the menu entries name it (the first
  // page is the central's own).
  QString mostrada = QStringLiteral("TfrmCentral");
  if (texto.startsWith(frmCentral::kSelecao)) {
    TfrmSelecao* s = Selecao(LetraAtual);
    MostraPagina(caixas_.value(QStringLiteral("sbxSelecao") + LetraAtual));
    s->show();
    DefineFonteAtual(s->queSel);
    mostrada = ClasseResumo(LetraAtual);
  } else if (texto == frmCentral::kLancamento || pai == frmCentral::kLancamento ||
             (LetraAtual == QLatin1Char('Z') && texto == QLatin1String("Cabeçalho"))) {
    // Covers "Lançamento" and its children, so moving among them keeps the same header object and
    // its open note.
    Resumo = Cabecalho(LetraAtual);
    QScrollArea* caixa = LetraAtual == letra_ ? sbxLancamento : caixas_.value(QStringLiteral("sbxLancamento") + LetraAtual);
    MostraPagina(caixa);
    Resumo->show();
    DefineFonteAtual(Resumo->queTGFCAB, Resumo->PodeIncluir(), Resumo->PodeAlterar(), Resumo->PodeExcluir());
    mostrada = ClasseResumo(LetraAtual);
  } else if (!no->parent() && texto == frmCentral::kCanceladas) {
    // The list is given up here because the cancelled notes become the rows that printing and
    // preview work on.
    LiberaPainelNaoConfirmadas();
    MostraPagina(Caixa(QStringLiteral("sbxCanceladas")));
    TfrmCanceladas* c = TelaCanceladas();
    c->show();
    DefineFonteAtual(listaDe(c));
    mostrada = QStringLiteral("TfrmCanceladas");
  } else if (r->text(0) == frmCentral::kFichaParceiro && no->parent()) {
    // Throws when the sheet needs a partner and there is none. The lines after it then don't run,
    // so the previous data source and window title remain.
    MostraFolhaParceiro(texto);
    // Read back from the stack because MostraFolhaParceiro does not return the sheet. The box can
    // be empty if the sheet could not be made, and folha is then null.
    auto* caixa = qobject_cast<QScrollArea*>(pcAtendimento->currentWidget());
    QWidget* folha = caixa ? caixa->widget() : nullptr;
    // The sheet inserts and deletes as it does in the partner card.
    bool incluir = false, excluir = false;
    RegistroFichaParceiro::Instancia().DireitosFolha(texto, folha, incluir, excluir);
    DefineFonteAtual(listaDe(folha), incluir, false, excluir);
  } else if (!no->parent()) {
    // Reached by roots without a page of their own, including the partner card's root.
    MostraPagina(tbsPedido);
    DefineFonteAtual(queQtdMov);
  }
  setWindowTitle(PrefixoCaption + caminho);
  setProperty("ClasseMostrada", mostrada);
}

// Searches one letter's branch level by level for an exact text and selects the first match. True
// means that the node was found; a screen in edit may still have refused the change, in which case
// the handler has put the old node back.
bool TfrmCentral::SelecionaNo(const QString& texto, QChar letra) {
  QTreeWidgetItem* r = Raiz(RaizDaLetra(letra));
  if (!r) return false;
  QList<QTreeWidgetItem*> fila{r};
  while (!fila.isEmpty()) {
    QTreeWidgetItem* n = fila.takeFirst();
    if (n->text(0) == texto) {
      // The change runs once: by the tree's signal, or here when the node
      // is already the current one.
      if (tvwCentralCliente->currentItem() == n) tvwCentralClienteChange(n);
      else tvwCentralCliente->setCurrentItem(n);
      return true;
    }
    for (int i = 0; i < n->childCount(); ++i) fila << n->child(i);
  }
  return false;
}

// Writes the number into the root's "last note" child. The prefix covers "Último:" and "Última:",
// and the text is rebuilt whole, so a second number replaces the first. For number 4512 the sales
// order root shows "Último: 4512".
void TfrmCentral::AtualizaUltimo(const QString& raiz, qint64 numero) {
  QTreeWidgetItem* r = Raiz(raiz);
  if (!r) return;
  for (int i = 0; i < r->childCount(); ++i)
    if (r->child(i)->text(0).startsWith(QLatin1String("Últim"))) {
      r->child(i)->setText(0, (raiz == QLatin1String("Pedido  (Alt+F3)") ? QStringLiteral("Último: ")
                                                                           : QStringLiteral("Última: ")) +
                                  QString::number(numero));
      return;
    }
}

// The header is fetched before the node is selected, so Resumo is valid even if the letter has no
// node in this tree. Number 0 stands for a new note, where AbreNota passes an existing number.
void TfrmCentral::NovaNota() {
  Resumo = Cabecalho(letra_);
  SelecionaNo(frmCentral::kLancamento, letra_);
  Resumo->AbrirNota(0, letra_);
}

void TfrmCentral::AbreNota(qint64 nuNota) {
  Resumo = Cabecalho(letra_);
  SelecionaNo(frmCentral::kLancamento, letra_);
  Resumo->AbrirNota(nuNota, letra_);
  Resumo->AbreAtrasoParceiro();
}

// Text that is not a number, zero and negative values are ignored without a message.
void TfrmCentral::btnAbrirNotaClick() {
  bool ok = false;
  const qint64 nuNota = edtNuNota->text().trimmed().toLongLong(&ok);
  if (ok && nuNota > 0) AbreNota(nuNota);
}

// Returns true when the message belongs to this window, even if there was nothing to do, and false
// to let an unknown one pass.
bool TfrmCentral::RecebeMensagem(int mensagem, QWidget* origem) {
  switch (mensagem) {
    case ui::MSG_NUMERO_NOTA:
      // The sender's letter decides which root gets the number, so a header other than the current
      // one updates its own branch.
      if (auto* r = qobject_cast<TfrmResumo*>(origem)) AtualizaUltimo(RaizDaLetra(r->Letra()), r->NumeroAvisado);
      return true;
    case ui::MSG_PEDIDOS_PENDENTES: {
      QTreeWidgetItem* n = tvwCentralCliente->currentItem();
      if (!n) return true;
      // From a leaf the entry goes beside it, under its parent. With "Cabeçalho" selected, it
      // lands at the end of "Lançamento".
      if (n->childCount() == 0 && n->parent()) n = n->parent();
      // The entry is always added last, so looking at the last child is enough to avoid a
      // duplicate.
      if (n->childCount() > 0 && n->child(n->childCount() - 1)->text(0) == frmCentral::kPendentes) return true;
      frmCentral::Filho(n, frmCentral::kPendentes);
      n->setExpanded(true);
      return true;
    }
    case ui::MSG_SEM_PEDIDOS_PENDENTES: {
      QTreeWidgetItem* n = tvwCentralCliente->currentItem();
      // Finds the parent by the same steps as when the entry was added. This also works when the
      // entry itself is the selected leaf.
      if (n && n->childCount() == 0 && n->parent()) n = n->parent();
      if (n && n->childCount() > 0 && n->child(n->childCount() - 1)->text(0) == frmCentral::kPendentes)
        delete n->child(n->childCount() - 1);
      return true;
    }
    case ui::MSG_IMPRIMIR:
    case ui::MSG_VISUALIZAR: {
      // While the not-confirmed panel stands, its list on the order page;
      // once freed, the rows of the screen shown.
      const bool temLinhas = PainelLiberado
                                 ? FonteAtual && FonteAtual->Active() && !FonteAtual->IsEmpty()
                                 : panQtdMov->isVisible() && queQtdMov->Active() && !queQtdMov->IsEmpty();
      if (!temLinhas) throw Exception(QStringLiteral("Para visualizar na Lupa precisa selecionar uma nota."));
      db::DataSet* dados = PainelLiberado && dynamic_cast<db::Query*>(FonteAtual.data())
                               ? FonteAtual.data()
                               : static_cast<db::DataSet*>(queQtdMov);
      // An edited record is not printed; the message still counts as handled.
      if (conv::EmEdicao(*dados)) return true;
      TrelCadBa rel(this);
      // The last argument separates printing from preview, so both messages share this path.
      rel.ImprimeDataSet(windowTitle(), *dados, mensagem == ui::MSG_IMPRIMIR);
      return true;
    }
    default:
      return false;
  }
}

// For the note messages wParam is a code and lParam the note number. Messages not listed here go
// on to RecebeMensagem.
bool TfrmCentral::RecebeMensagemParametros(int mensagem, QWidget* origem, qint64 wParam, qint64 lParam) {
  const int codigo = static_cast<int>(wParam);
  switch (mensagem) {
    case ui::MSG_ABRE_NOTA:
    case ui::MSG_MOSTRA_NOTA_GERADA: {
      if (mensagem == ui::MSG_MOSTRA_NOTA_GERADA && !QList<int>{1, 2, 3, 8, 9, 10, 11, 12, 17}.contains(codigo))
        return true;
      const QChar letra = LetraDoCodigo(codigo);
      // The null test comes first because the cancelled-notes root holds a null letter and
      // RaizDaLetra would find it. The second test drops letters for which this tree has no root.
      if (letra.isNull() || RaizDaLetra(letra).isEmpty()) return true;
      // Code 5 is letter Z, whose branch has "Cabeçalho" but no "Lançamento".
      SelecionaNo(codigo == 5 ? QStringLiteral("Cabeçalho") : frmCentral::kLancamento, letra);
      // Selecting the node is what creates the header. If that failed and none existed before,
      // there is nothing to open the note in.
      TfrmResumo* r = Resumos.value(letra);
      if (!r) return true;
      Resumo = r;
      r->AbrirNota(lParam, letra);
      if (mensagem == ui::MSG_MOSTRA_NOTA_GERADA) {
        // The recalculation needs a loaded header row, so a note that was not found is skipped.
        if (QList<int>{1, 2, 8, 9, 10}.contains(codigo) && r->queTGFCAB->Active() && !r->queTGFCAB->IsEmpty())
          r->RecalcularNota(true, true);
        // Saves what is still being edited after the note is opened and, for some codes,
        // recalculated. Code 3 is left in edit.
        if (codigo != 3 && conv::EmEdicao(*r->queTGFCAB)) r->queTGFCAB->Post();
      }
      return true;
    }
    case ui::MSG_MOSTRA_LANCAMENTO: {
      // Not interchangeable with LetraDoCodigo: code 14 means K here and L there.
      static const QHash<int, QChar> letras{{1, 'P'}, {2, 'V'}, {3, 'D'}, {4, 'T'}, {6, 'Q'}, {8, '8'}, {9, 'N'},
                                            {10, '1'}, {11, '2'}, {12, '3'}, {13, 'J'}, {14, 'K'}, {15, 'L'},
                                            {16, 'M'}, {17, '4'}};
      // A letter without a root in this tree makes SelecionaNo return false, and nothing changes.
      if (letras.contains(codigo)) SelecionaNo(frmCentral::kLancamento, letras.value(codigo));
      return true;
    }
    default:
      return RecebeMensagem(mensagem, origem);
  }
}

// Asks the headers one by one and stops at the first refusal, so the headers after it are not
// asked.
bool TfrmCentral::FormCloseQuery() {
  for (const auto& r : Resumos) {
    if (!r) continue;
    bool pode = true;
    try {
      pode = r->FormCloseQuery();
    } catch (const std::exception&) {
      pode = true;  // a screen that raises while asked counts as agreeing
    }
    if (!pode) return false;
  }
  // The cancelled-notes screen asks about its pending changes too.
  return !Canceladas || Canceladas->FormCloseQuery();
}

// Nothing is saved until all screens have agreed to close.
void TfrmCentral::closeEvent(QCloseEvent* e) {
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  for (const auto& s : Selecoes)
    if (s) s->SalvaConfiguracao();
  // A failure to store the setting does not keep the window open. The text "VerNotas=N" is the one
  // FormCreate looks for when it loads.
  try {
    DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, QStringLiteral("estuce"),
                               {QStringLiteral("VerNotas=") +
                                (popVerNotasNaoConf->isChecked() ? QStringLiteral("S") : QStringLiteral("N"))});
  } catch (const std::exception&) {
  }
  QWidget::closeEvent(e);
}

// Shows one partner sheet in its own box, rebuilt when the partner has changed since it was made.
// The sheets that need no partner may be built with partner 0.
void TfrmCentral::MostraFolhaParceiro(const QString& folha) {
  // The partner of the header in use; telemarketing and the agenda do
  // without one.
  const qint64 parceiro = Resumo ? Resumo->ParceiroAtual() : 0;
  const bool semParceiro = folha.startsWith(QLatin1String("Telemarketing")) || folha.startsWith(QLatin1String("Agenda"));
  if (parceiro == 0 && !semParceiro) throw Exception(QStringLiteral("O Parceiro não foi informado."));
  const int i = frmCentral::kFolhasParceiro.indexOf(folha);
  // The position in the list names the box: "Financeiro  (Alt+1)" is at index 0 and goes to
  // "sbxFicha1".
  QScrollArea* caixa = Caixa(QStringLiteral("sbxFicha") + QString::number(i + 1));
  // Made once per partner; the sheet's own name without its hot key.
  if (!caixa->widget() || caixa->property("CODPARC").toLongLong() != parceiro) {
    // Takes off the hot key and the spaces before it, so "Produtos  (Alt+3)" asks for "Produtos".
    const QString nome = QString(folha).remove(QRegularExpression(QStringLiteral("\\s*\\(Alt\\+\\d\\)$")));
    ui::Ampulheta espera;
    if (QWidget* w = RegistroFichaParceiro::Instancia().CriaFolha(nome, caixa, parceiro)) {
      // The old sheet is removed after the new one exists. When CriaFolha returns null, the old
      // sheet and its CODPARC stay, and the next visit tries again.
      delete caixa->takeWidget();
      caixa->setWidget(w);
      caixa->setProperty("CODPARC", parceiro);
    }
  }
  MostraPagina(caixa);
}

void TfrmCentral::keyPressEvent(QKeyEvent* e) {
  const bool alt = e->modifiers() & Qt::AltModifier, ctrl = e->modifiers() & Qt::ControlModifier;
  // The check runs before the selection because the tree's handler would ask after the current
  // node has already moved. Its second check then passes, as the focus is no longer in the page.
  auto seleciona = [this](const QString& texto, QChar letra) {
    // A screen being edited keeps the key unless its edit lets the tree in.
    if (!tvwCentralClienteChanging()) return;
    Protegido([&] { SelecionaNo(texto, letra); });
  };
  if (alt && e->key() == Qt::Key_F2) return seleciona(frmCentral::kLancamento, LetraNota);
  if (alt && e->key() == Qt::Key_F3) return seleciona(frmCentral::kLancamento, LetraPedido);
  if (ctrl && e->key() == Qt::Key_F2) return seleciona(QStringLiteral("Seleção (Ctrl+F2)"), LetraNota);
  if (ctrl && e->key() == Qt::Key_F3) return seleciona(QStringLiteral("Seleção (Ctrl+F3)"), LetraPedido);
  // Key_1 to Key_7 give indexes 0 to 6, so the order of kFolhasParceiro sets the hot keys. Without
  // a partner card there is no root 'F', and the key has no effect.
  if (alt && e->key() >= Qt::Key_1 && e->key() < Qt::Key_1 + frmCentral::kFolhasParceiro.size())
    return seleciona(frmCentral::kFolhasParceiro.at(e->key() - Qt::Key_1), QLatin1Char('F'));
  QWidget::keyPressEvent(e);
}

// The letters equal those TipoPadrao gives for kind 'T'; the caption prefix is what differs. The
// object name is set again because the base constructor has already given its own.
TfrmCentralInterna::TfrmCentralInterna(QWidget* parent, QChar letra)
    : TfrmCentral(parent, letra,
                  {QLatin1Char('T'), QLatin1Char('J'), QLatin1Char('Q'), QLatin1Char('L'),
                   QStringLiteral("Central de Atendimento Interna: ")}) {
  setObjectName(QStringLiteral("frmCentralInterna"));
}

// Must run before a central is asked for by class name or another window asks for the current
// note.
void RegistraCentral() {
  RegistraValorReajuste();
  // The note of the central's header that other windows act on: of the
  // centrals that show a note, the one whose window was active last.
  servicos::NotaAtualCentral() = [] {
    // Returns the first positive note number among the centrals inside a widget, or 0. A header
    // that is closed, empty or still without a number is passed over, so the search can go on to
    // another window.
    auto nota = [](QWidget* w) -> qint64 {
      for (TfrmCentral* c : w->findChildren<TfrmCentral*>()) {
        db::DataSet* cab = c->Resumo ? c->Resumo->queTGFCAB : nullptr;
        db::Field* f = cab && cab->Active() && !cab->IsEmpty() ? cab->FindField(QStringLiteral("NUNOTA")) : nullptr;
        if (f && f->AsInteger() > 0) return f->AsInteger();
      }
      return qint64(0);
    };
    for (QWidget* topo : QApplication::topLevelWidgets())
      for (QMdiArea* area : topo->findChildren<QMdiArea*>()) {
        // In this order the window activated last stands at the end, hence the reverse loop.
        const QList<QMdiSubWindow*> janelas = area->subWindowList(QMdiArea::ActivationHistoryOrder);
        for (auto it = janelas.rbegin(); it != janelas.rend(); ++it)
          if (const qint64 n = nota(*it)) return n;
      }
    // Second attempt, for centrals that are not in an MDI area or whose area gave no note. 0 tells
    // the caller that no note is open.
    for (QWidget* topo : QApplication::topLevelWidgets())
      if (const qint64 n = nota(topo)) return n;
    return qint64(0);
  };
  ui::RegistraClasse(QStringLiteral("TfrmCentral"),
                     [](QWidget* p) -> QWidget* { return new TfrmCentral(p, QLatin1Char('P')); });
  ui::RegistraClasse(QStringLiteral("TfrmCentralInterna"),
                     [](QWidget* p) -> QWidget* { return new TfrmCentralInterna(p, QLatin1Char('Q')); });
  // Each letter is registered under its own class name. The letter is captured by value because
  // the creator runs long after this loop has ended.
  for (const QChar letra : LetrasResumo())
    ui::RegistraClasse(ClasseResumo(letra), [letra](QWidget* p) -> QWidget* {
      // J, Q, L and T open the internal central. K and M are of the same kind but open
      // TfrmCentral, which still builds the internal tree from their letter and adds a root for
      // it.
      if (TipoCentralDaLetra(letra) == QLatin1Char('T') && letra != QLatin1Char('K') && letra != QLatin1Char('M'))
        return new TfrmCentralInterna(p, letra);
      return new TfrmCentral(p, letra);
    });
}
