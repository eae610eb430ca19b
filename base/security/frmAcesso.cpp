/*
 * Shows the menu as a tree of rights and edits the TSIPER rows of one group or one user.
 * FormCreate builds the nodes from the menu model and, for a logged user other than 0, cuts the
 * entries he has no right to himself. CarregaPermissoes then ticks the nodes: for a group from its
 * rows, for a user first from the group's rows and then from his own over them. Ticks stay in the
 * nodes until OK, when Grava walks the tree and writes the nodes in the holder's own state.
 * CodGrupo, CodUsu and PassoGrupo decide which row the shared query quePermissao opens.
 */
#include "base/security/frmAcesso.h"

#include <QAction>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/security/permissoes.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// Data kept on each node. PapelOperacao is set on operation entries alone, and their PapelCodigo
// is the code of the item above them. PapelRamo remembers whether the node had children when it
// was built, which childCount() can no longer tell once LimitaAoUsuario has cut them.
enum Papel { PapelCodigo = Qt::UserRole, PapelEstado, PapelOperacao, PapelRamo };

// The caption as a node shows it: without the "&" of its shortcut ("&&"
// stands for a plain "&").
QString SemAtalho(const QString& caption) {
  QString texto;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      // The extra ++i skips the second "&" of a pair, so "A && B" gives "A & B" while "&Notas"
      // gives "Notas". A lone "&" at the end is dropped.
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) texto += QLatin1Char('&'), ++i;
      continue;
    }
    texto += caption[i];
  }
  return texto;
}

// The four state images: a box, ticked or not, white for the holder's own
// state and grey for the group's.
QIcon ImagemEstado(int estado) {
  // Drawn once, on the first call: a QPixmap needs the running GUI application, so the images
  // cannot be built as a constant at namespace level.
  static const std::array<QIcon, 4> imagens = [] {
    auto desenha = [](bool marcado, bool grupo) {
      QPixmap p(16, 16);
      p.fill(Qt::transparent);
      QPainter g(&p);
      g.setRenderHint(QPainter::Antialiasing);
      g.setPen(QPen(QColor(80, 80, 80), 1));
      g.setBrush(grupo ? QColor(200, 200, 200) : QColor(Qt::white));
      g.drawRect(QRectF(1.5, 1.5, 12, 12));
      if (marcado) {
        g.setPen(QPen(grupo ? QColor(70, 70, 70) : QColor(0, 110, 0), 2));
        g.drawPolyline(QPolygonF{QPointF(4, 8), QPointF(6.5, 11), QPointF(12, 4.5)});
      }
      return QIcon(p);
    };
    // The order must follow the state numbers, since state n uses image n - 1: own ticked, own
    // unticked, group ticked, group unticked. Any number outside 1 to 4 gives an empty icon.
    return std::array<QIcon, 4>{desenha(true, false), desenha(false, false), desenha(true, true),
                                desenha(false, true)};
  }();
  return estado >= 1 && estado <= 4 ? imagens[estado - 1] : QIcon();
}

QAction* Acao(QMenu* menu, const char* nome, const QString& texto) {
  QAction* a = menu->addAction(texto);
  a->setObjectName(QLatin1String(nome));
  return a;
}

}  // namespace

const QString TfrmAcesso::TextoSeparador = QStringLiteral("_________________");

// Without a model the menu of ModeloMenu() is used. FormCreate runs as the last step because it
// fills the tree and uses the queries created here.
TfrmAcesso::TfrmAcesso(QWidget* parent, const TModeloMenu* modelo)
    : TfTovOkCan(parent), modelo_(modelo ? *modelo : ModeloMenu()) {
  setObjectName(QStringLiteral("frmAcesso"));
  setWindowTitle(QStringLiteral("Permissões de Acesso"));
  HelpContext = 1002;

  treAcesso = new QTreeWidget(pnlCentro);
  treAcesso->setObjectName(QStringLiteral("treAcesso"));
  treAcesso->setHeaderHidden(true);
  treAcesso->setColumnCount(1);
  treAcesso->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A double click is kept for ticking an entry, so it must not open or close branches as well.
  treAcesso->setExpandsOnDoubleClick(false);
  treAcesso->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(pnlCentro);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(treAcesso);
  resize(460, 520);

  popAcesso = new QMenu(this);
  popAcesso->setObjectName(QStringLiteral("popAcesso"));
  mnuExpandir = Acao(popAcesso, "mnuExpandir", QStringLiteral("Expandir"));
  mnuContrair = Acao(popAcesso, "mnuContrair", QStringLiteral("Contrair"));
  mnuExpandirNivel1 = Acao(popAcesso, "mnuExpandirNivel1", QStringLiteral("Expandir Nivel 1"));
  mnuExpandirNivel2 = Acao(popAcesso, "mnuExpandirNivel2", QStringLiteral("Expandir Nivel 2"));
  popAcesso->addSeparator();
  mnuMarcarFilhos = Acao(popAcesso, "mnuMarcarFilhos", QStringLiteral("Marcar Filhos"));
  mnuDesmarcarFilhos = Acao(popAcesso, "mnuDesmarcarFilhos", QStringLiteral("Desmarcar Filhos"));
  popAcesso->addSeparator();
  mnuUsarGrupo = Acao(popAcesso, "mnuUsarGrupo", QStringLiteral("Usar permissões do Grupo"));
  mnuUsarGrupoPara = Acao(popAcesso, "mnuUsarGrupoPara", QStringLiteral("Usar permissões do Grupo para "));

  TDmTSI& dm = DmTSI();
  quePermissao = new db::Query(this, &dm.dba);
  quePermissao->setObjectName(QStringLiteral("quePermissao"));
  quePermissao->SQL << QStringLiteral("SELECT CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO")
                    << QStringLiteral("FROM TSIPER")
                    << QStringLiteral("WHERE CODGRUPO = :CODGRUPO AND CODUSU = :CODUSU AND PERMISSAO = :PERMISSAO");
  // The same query reads a right and writes it back through Append, Edit and Post, so its result
  // has to be editable.
  quePermissao->RequestLive = true;
  queExcPermissao = new db::Query(this, &dm.dba);
  queExcPermissao->setObjectName(QStringLiteral("queExcPermissao"));
  // CODGRUPO = 0 limits the deletion to rows of a user, so the group's own rows stay whatever
  // range is given.
  queExcPermissao->SQL << QStringLiteral(
      "DELETE FROM TSIPER WHERE CODGRUPO = 0 AND CODUSU = :CODUSU AND PERMISSAO >= :PERMISSAOINI AND PERMISSAO <= "
      ":PERMISSAOFIM");
  queVerificaPermissao = new db::Query(this, &dm.dba);
  queVerificaPermissao->setObjectName(QStringLiteral("queVerificaPermissao"));
  // May return two rows, the user's and his group's. The descending CODUSU puts the user's row
  // before the group's, which has CODUSU 0, so reading the first row lets his own setting win.
  queVerificaPermissao->SQL << QStringLiteral("SELECT TIPOACESSO FROM TSIPER")
                            << QStringLiteral("WHERE PERMISSAO = :PERMISSAO")
                            << QStringLiteral("  AND ((CODGRUPO = :CODGRUPO AND CODUSU = 0)")
                            << QStringLiteral("    OR (CODGRUPO = 0 AND CODUSU = :CODUSU))")
                            << QStringLiteral("ORDER BY CODUSU DESC");

  connect(mnuExpandir, &QAction::triggered, this, [this] { ExpandirClick(); });
  connect(mnuContrair, &QAction::triggered, this, [this] { ContrairClick(); });
  connect(mnuExpandirNivel1, &QAction::triggered, this, [this] { ExpandirNivel1Click(); });
  connect(mnuExpandirNivel2, &QAction::triggered, this, [this] { ExpandirNivel2Click(); });
  connect(mnuMarcarFilhos, &QAction::triggered, this, [this] { Protegido([this] { MarcarFilhosClick(); }); });
  connect(mnuDesmarcarFilhos, &QAction::triggered, this, [this] { Protegido([this] { DesmarcarFilhosClick(); }); });
  connect(mnuUsarGrupo, &QAction::triggered, this, [this] { Protegido([this] { UsarPermissoesGrupoClick(); }); });
  connect(mnuUsarGrupoPara, &QAction::triggered, this,
          [this] { Protegido([this] { UsarPermissoesGrupoParaClick(); }); });
  connect(treAcesso, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* no, int) { Protegido([this, no] { treAcessoDblClick(no); }); });
  connect(treAcesso, &QTreeWidget::currentItemChanged, this, [this] { AtualizaMenu(); });
  connect(treAcesso, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    AtualizaMenu();
    popAcesso->popup(treAcesso->viewport()->mapToGlobal(p));
  });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });

  FormCreate();
}

// ---- node data -------------------------------------------------------------

int TfrmAcesso::EstadoNo(const QTreeWidgetItem* no) { return no->data(0, PapelEstado).toInt(); }

// State and icon are changed together here, so go through this method instead of setting
// PapelEstado directly, or the tree would show another state than the one saved.
void TfrmAcesso::SetaEstadoNo(QTreeWidgetItem* no, int estado) {
  no->setData(0, PapelEstado, estado);
  no->setIcon(0, ImagemEstado(estado));
}

bool TfrmAcesso::NoMarcado(const QTreeWidgetItem* no) {
  const int e = EstadoNo(no);
  return e == Marcado || e == MarcadoGrupo;
}

int TfrmAcesso::CodigoNo(const QTreeWidgetItem* no) { return no->data(0, PapelCodigo).toInt(); }

// An unset value must not read as operation 0, which is a valid one, so nodes that are not
// operation entries give -1.
int TfrmAcesso::OperacaoNo(const QTreeWidgetItem* no) {
  const QVariant v = no->data(0, PapelOperacao);
  return v.isValid() ? v.toInt() : -1;
}

// Lists the nodes in tree order, each parent before its children. Callers walk this list and not a
// live iterator, which lets LimitaAoUsuario delete nodes on the way.
QList<QTreeWidgetItem*> TfrmAcesso::Nos() const {
  QList<QTreeWidgetItem*> nos;
  for (QTreeWidgetItemIterator it(treAcesso); *it; ++it) nos << *it;
  return nos;
}

QTreeWidgetItem* TfrmAcesso::NovoNo(QTreeWidgetItem* pai, const QString& caption, int codigo, int operacao) {
  auto* no = pai ? new QTreeWidgetItem(pai) : new QTreeWidgetItem(treAcesso);
  // A caption that starts with "-" is a menu separator and is shown as a line of underscores.
  no->setText(0, caption.startsWith(QLatin1Char('-')) ? TextoSeparador : SemAtalho(caption));
  no->setData(0, PapelCodigo, codigo);
  if (operacao >= 0) no->setData(0, PapelOperacao, operacao);
  SetaEstadoNo(no, Desmarcado);
  return no;
}

// ---- building the tree -------------------------------------------------------

void TfrmAcesso::FormCreate() {
  TfTovOkCan::FormCreate();
  TDmTSI& dm = DmTSI();
  // Must be filled before AdicionaItens runs, which looks up the entries of each central here.
  centrais_ = modelo_.Centrais(dm.ModoSafra, dm.CompraSementes);
  treAcesso->clear();
  for (const TItemMenu& item : modelo_.Itens()) {
    if (item.Tag == -1) continue;
    // A central's item is represented by its entries: it carries no code of
    // its own (its code is that of its notes entry).
    QTreeWidgetItem* raiz = NovoNo(nullptr, item.Caption, CodigoDeCentral(item.Tag) ? 0 : item.Tag);
    AdicionaItens(raiz, item);
    raiz->setData(0, PapelRamo, raiz->childCount() > 0);
  }
  // User 0 skips the cut and sees the whole tree. Any other user can only hand out what is left
  // after it.
  if (dm.CodUsuLogado != 0) LimitaAoUsuario();
  CodGrupo = 0;
  CodUsu = 0;
  if (!dm.BancoOracle) quePermissao->Prepare();
}

void TfrmAcesso::AdicionaItens(QTreeWidgetItem* no, const TItemMenu& item) {
  const std::vector<TItemMenu>* itens = &item.Itens;
  // The main menu shows each central as one item: the central's own entries
  // go below it.
  if (CodigoDeCentral(item.Tag) && !item.EntradaCentral) {
    // When no central has this Tag, the item's own entries are used.
    for (const TItemMenu& central : centrais_)
      if (central.Tag == item.Tag) itens = &central.Itens;
  }
  for (const TItemMenu& sub : *itens) {
    if (!sub.Visivel || sub.Tag == -1) continue;
    // Only a Tag that is a multiple of 10 becomes the node's code: 120 stays 120, while 123 gives
    // 0, and nodes with code 0 are neither read nor saved. Operation entries below still get the
    // full Tag.
    QTreeWidgetItem* filho = NovoNo(no, sub.Caption, sub.Tag % 10 == 0 ? sub.Tag : 0);
    const bool enxerto = CodigoDeCentral(sub.Tag) && !sub.EntradaCentral;
    if (enxerto || !sub.Itens.empty()) {
      AdicionaItens(filho, sub);
    } else {
      // Each operation becomes a child with the item's code and its own number op, which is also
      // its position in the six-character flags string used for reading and saving.
      for (int op : OperacoesDoCodigo(sub.Tag)) NovoNo(filho, OperacoesAcesso()[op], sub.Tag, op);
    }
    filho->setData(0, PapelRamo, filho->childCount() > 0);
  }
}

void TfrmAcesso::LimitaAoUsuario() {
  TDmTSI& dm = DmTSI();
  QHash<int, QString> flagsPorCodigo;  // "" when he has no row
  // Answers from the cache when it can, because the operation entries of one item all ask for the
  // same code.
  auto flags = [&](int codigo) {
    auto it = flagsPorCodigo.constFind(codigo);
    if (it != flagsPorCodigo.constEnd()) return *it;
    queVerificaPermissao->Close();
    queVerificaPermissao->ParamByName(QStringLiteral("PERMISSAO")).SetAsString(QString::number(codigo));
    queVerificaPermissao->ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(dm.CodGrupoUsu);
    queVerificaPermissao->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
    queVerificaPermissao->Open();
    const QString f = queVerificaPermissao->IsEmpty()
                          ? QString()
                          : FlagsDoTipoAcesso(static_cast<int>(
                                queVerificaPermissao->FieldByName(QStringLiteral("TIPOACESSO")).AsInteger()));
    queVerificaPermissao->Close();
    flagsPorCodigo.insert(codigo, f);
    return f;
  };
  // From the last node to the first, so that a node's children are cut
  // before the node is looked at.
  const QList<QTreeWidgetItem*> nos = Nos();
  // Nos() puts parents first, so the reverse order reaches children first. Only nodes without
  // children are deleted, so no pointer still to be visited is lost with them.
  for (auto it = nos.crbegin(); it != nos.crend(); ++it) {
    QTreeWidgetItem* no = *it;
    if (no->childCount() > 0) continue;
    bool corta;
    const int op = OperacaoNo(no);
    if (op >= 0) {
      // mid() gives an empty text when the user has no row, so the entry is cut; indexing the
      // empty string would be out of range.
      corta = flags(CodigoNo(no)).mid(op, 1) != QLatin1String("1");
    } else if (no->data(0, PapelRamo).toBool() || !no->parent()) {
      corta = true;  // a branch the cut left empty, or a root without entries
    } else {
      const QString f = flags(CodigoNo(no));
      // An entry without operations stays if at least one of the six flags is set.
      corta = f.isEmpty() || f == QLatin1String("000000");
    }
    if (corta) delete no;
  }
}

// ---- loading ---------------------------------------------------------------

void TfrmAcesso::CarregaPermissoes(int grupo, int usuario, bool podeGravar, const QString& titulo) {
  // Also locks OK and the two "use the group's rights" actions when the caller may not write.
  podeGravar_ = podeGravar;
  btnOK->setEnabled(podeGravar);
  CodGrupo = grupo;
  CodUsu = usuario;
  const QList<QTreeWidgetItem*> nos = Nos();
  // A group starts with every node in its own unticked state, so no node is left in a group state
  // and a save writes each entry that has a code.
  if (usuario == 0) {
    for (QTreeWidgetItem* no : nos) SetaEstadoNo(no, Desmarcado);
    PassoGrupo = false;
    LePermissoes();
  } else {
    // A user starts from the group's unticked state. The group pass must come first: the second
    // pass overrides just the entries for which he has a row of his own, and the rest keep the
    // group's state and are not saved.
    for (QTreeWidgetItem* no : nos) SetaEstadoNo(no, DesmarcadoGrupo);
    PassoGrupo = true;
    LePermissoes();
    PassoGrupo = false;
    LePermissoes();
  }
  quePermissao->Close();
  AtualizaMenu();
  // An empty title means a reload inside the window already open, so exec() must not run again.
  if (!titulo.isEmpty()) {
    setWindowTitle(QStringLiteral("Permissões de Acesso - ") + titulo);
    exec();
  }
}

void TfrmAcesso::AbrePermissao(int codigo) {
  // Operation entries of one item share a code and follow each other, so they reuse the open row.
  // The test does not look at the holder or the pass, so codigoAberto_ has to be reset to -1
  // whenever either changes.
  if (codigo == codigoAberto_ && quePermissao->Active()) return;
  quePermissao->Close();
  // A group's row has CODUSU 0 and a user's row has CODGRUPO 0. For group 5 and user 12 the group
  // pass opens (5, 0) and the second pass (0, 12).
  const bool doGrupo = CodUsu == 0 || PassoGrupo;
  quePermissao->ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(doGrupo ? CodGrupo : 0);
  quePermissao->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(doGrupo ? 0 : CodUsu);
  quePermissao->ParamByName(QStringLiteral("PERMISSAO")).SetAsString(QString::number(codigo));
  quePermissao->Open();
  codigoAberto_ = codigo;
}

void TfrmAcesso::LePermissoes() {
  codigoAberto_ = -1;
  for (QTreeWidgetItem* no : Nos()) {
    const int codigo = CodigoNo(no);
    if (codigo == 0) continue;
    AbrePermissao(codigo);
    // No row means no statement about this entry, so the node keeps the state it had before this
    // pass.
    if (quePermissao->IsEmpty()) continue;
    const int tipo = static_cast<int>(quePermissao->FieldByName(QStringLiteral("TIPOACESSO")).AsInteger());
    const QString flags = FlagsDoTipoAcesso(tipo);
    const int op = OperacaoNo(no);
    // 77 is full access and ticks any node with the code. With another value an operation entry
    // looks at its own flag, and an item gets its tick through its operations.
    if (tipo == 77 || (op >= 0 && flags[op] == QLatin1Char('1'))) {
      MarcaComAscendentes(no, PassoGrupo ? MarcadoGrupo : Marcado);
    } else if (!PassoGrupo && (tipo == 0 || (op >= 0 && flags[op] == QLatin1Char('0')))) {
      // Ticked first so that the toggle surely ends on unticked, whatever the group pass left, and
      // brings the ancestors into line.
      SetaEstadoNo(no, Marcado);
      AlternaNo(no);
    }
  }
}

// An entry can only be reached through its ancestors, so they are ticked with it. In the own pass
// this also gives the item above an operation the holder's own state, which Grava requires before
// it writes the row.
void TfrmAcesso::MarcaComAscendentes(QTreeWidgetItem* no, int estado) {
  for (; no; no = no->parent()) SetaEstadoNo(no, estado);
}

// ---- ticking ---------------------------------------------------------------

void TfrmAcesso::AlternaNo(QTreeWidgetItem* no) {
  // A toggle always ends in one of the holder's own states, even when it starts from the group's.
  const int e = EstadoNo(no);
  SetaEstadoNo(no, e == Desmarcado || e == DesmarcadoGrupo ? Marcado : Desmarcado);
  QTreeWidgetItem* pai = no->parent();
  if (!pai) return;
  // The parent stops following the group as soon as one child is changed by hand. Without this an
  // item that keeps its tick would not be written, and the changed operation would be lost.
  if (EstadoNo(pai) == MarcadoGrupo) SetaEstadoNo(pai, Marcado);
  if (NoMarcado(pai) == NoMarcado(no)) return;
  // A branch loses its tick only with its last ticked child. With two operations ticked, clearing
  // one returns here; clearing the second goes on to the parent, and from there upwards.
  if (!NoMarcado(no)) {
    for (int i = 0; i < pai->childCount(); ++i)
      if (pai->child(i) != no && NoMarcado(pai->child(i))) return;
  }
  AlternaNo(pai);
}

void TfrmAcesso::treAcessoDblClick(QTreeWidgetItem* no) {
  // Branches take their state from their children, so only end nodes can be toggled by hand.
  if (no && no->childCount() == 0) AlternaNo(no);
}

void TfrmAcesso::MarcaFilhos(bool marcar) {
  QTreeWidgetItem* no = treAcesso->currentItem();
  if (!no || no->childCount() == 0) return;
  // Every node below takes the holder's own state, so that the entries
  // below are written as shown.
  const int estado = marcar ? Marcado : Desmarcado;
  // A work list replaces recursion. The children are set directly and not through AlternaNo, which
  // would change their ancestors in the middle of the walk.
  QList<QTreeWidgetItem*> pendentes{no};
  while (!pendentes.isEmpty()) {
    QTreeWidgetItem* n = pendentes.takeLast();
    for (int i = 0; i < n->childCount(); ++i) {
      SetaEstadoNo(n->child(i), estado);
      pendentes << n->child(i);
    }
  }
  // The node itself follows through the toggle, its ancestors with it.
  if (NoMarcado(no) != marcar)
    AlternaNo(no);
  else
    SetaEstadoNo(no, estado);
}

void TfrmAcesso::MarcarFilhosClick() { MarcaFilhos(true); }
void TfrmAcesso::DesmarcarFilhosClick() { MarcaFilhos(false); }

// ---- saving ----------------------------------------------------------------

void TfrmAcesso::GravaPermissoes() {
  TDmTSI& dm = DmTSI();
  // All rows are saved or none. On an error the query is closed, the transaction is rolled back
  // and the error passed on, so btnOKClick does not reach accept().
  const db::TransactionTicket t = dm.dba.StartTransaction();
  try {
    // Forces the first row to be read anew inside this transaction.
    codigoAberto_ = -1;
    for (int i = 0; i < treAcesso->topLevelItemCount(); ++i) Grava(treAcesso->topLevelItem(i));
    quePermissao->Close();
    dm.Commit(t);
  } catch (...) {
    Ignora("TfrmAcesso::GravaPermissoes", "the row being written is dropped with the transaction",
           [this] { quePermissao->Close(); });
    dm.Rollback(t);
    throw;
  }
}

void TfrmAcesso::Grava(QTreeWidgetItem* no) {
  const int estado = EstadoNo(no);
  // A node in a group state is skipped, so the user gets no row for it and goes on following his
  // group.
  const bool proprio = estado == Marcado || estado == Desmarcado;
  // The first child tells whether this is an item with operations. Such an item is saved as one
  // row, and the walk does not go down to its operations.
  if (no->childCount() > 0 && OperacaoNo(no->child(0)) >= 0) {
    QString flags = QStringLiteral("000000");
    for (int i = 0; i < no->childCount(); ++i) {
      const int op = OperacaoNo(no->child(i));
      // Ticks taken from the group count too, because the user's row replaces the group's as a
      // whole. If the group grants operations 0 and 1 and he loses 1, his row must hold "100000".
      if (op >= 0 && NoMarcado(no->child(i))) flags[op] = QLatin1Char('1');
    }
    if (proprio)
      GravaPermissao(CodigoNo(no->child(0)), QString(BitsToDigito(flags.left(3))) + BitsToDigito(flags.mid(3)));
  } else if (no->childCount() > 0) {
    // A branch has no row of its own here, and its state does not hold back the children: each one
    // is judged by its own.
    for (int i = 0; i < no->childCount(); ++i) Grava(no->child(i));
  } else if (proprio) {
    // An entry without operations is all or nothing: 77 or 0. The explicit 0 matters for a user,
    // since it overrides what his group grants.
    GravaPermissao(CodigoNo(no), estado == Marcado ? QStringLiteral("77") : QStringLiteral("0"));
  }
}

void TfrmAcesso::GravaPermissao(int codigo, const QString& tipoAcesso) {
  if (codigo == 0) return;
  // Relies on PassoGrupo being false, as CarregaPermissoes leaves it; otherwise a user's save
  // would open and change the group's row.
  AbrePermissao(codigo);
  if (quePermissao->IsEmpty()) {
    quePermissao->Append();
    quePermissao->FieldByName(QStringLiteral("CODGRUPO")).SetAsInteger(CodUsu == 0 ? CodGrupo : 0);
    quePermissao->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(CodUsu);
    quePermissao->FieldByName(QStringLiteral("PERMISSAO")).SetAsString(QString::number(codigo));
  } else {
    quePermissao->Edit();
  }
  // The two digits are stored as one decimal number, so "07" becomes 7.
  quePermissao->FieldByName(QStringLiteral("TIPOACESSO")).SetAsInteger(tipoAcesso.toInt());
  quePermissao->Post();
}

void TfrmAcesso::btnOKClick() {
  GravaPermissoes();
  accept();
}

// ---- back to the group's rights ------------------------------------------------

void TfrmAcesso::ExcluiPermissoesUsuario(const QString& inicio, const QString& fim) {
  TDmTSI& dm = DmTSI();
  const db::TransactionTicket t = dm.dba.StartTransaction();
  try {
    // Both ends of the range are included, so passing the same code twice deletes that single
    // right.
    queExcPermissao->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(CodUsu);
    queExcPermissao->ParamByName(QStringLiteral("PERMISSAOINI")).SetAsString(inicio);
    queExcPermissao->ParamByName(QStringLiteral("PERMISSAOFIM")).SetAsString(fim);
    queExcPermissao->ExecSQL();
    dm.Commit(t);
  } catch (...) {
    dm.Rollback(t);
    throw;
  }
}

void TfrmAcesso::UsarPermissoesGrupoClick() {
  if (CodUsu == 0 || !podeGravar_) return;
  if (ui::MessageDlg(QStringLiteral("Esta opção eliminará as permissões personalizadas para este usuário,") +
                         QLatin1Char('\r') + QStringLiteral("deixando apenas as de seu grupo. Continua?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  // The rows are deleted at once and do not wait for OK. The reload that follows rebuilds every
  // state from the table, so ticks not yet saved are lost as well.
  ExcluiPermissoesUsuario(QStringLiteral("0"), QStringLiteral("999999"));
  CarregaPermissoes(CodGrupo, CodUsu, podeGravar_, QString());
}

void TfrmAcesso::UsarPermissoesGrupoParaClick() {
  QTreeWidgetItem* no = treAcesso->currentItem();
  // An operation entry carries its item's code, so choosing one gives the whole item back to the
  // group, not that operation alone.
  if (CodUsu == 0 || !podeGravar_ || !no || no->childCount() > 0 || CodigoNo(no) == 0) return;
  const QString codigo = QString::number(CodigoNo(no));
  ExcluiPermissoesUsuario(codigo, codigo);
  CarregaPermissoes(CodGrupo, CodUsu, podeGravar_, QString());
}

void TfrmAcesso::AtualizaMenu() {
  QTreeWidgetItem* no = treAcesso->currentItem();
  const bool temFilhos = no && no->childCount() > 0;
  mnuMarcarFilhos->setEnabled(temFilhos);
  mnuDesmarcarFilhos->setEnabled(temFilhos);
  const bool usuario = CodUsu != 0;
  // A group has no other rights to fall back on, so both entries are hidden for it.
  mnuUsarGrupo->setVisible(usuario);
  mnuUsarGrupo->setEnabled(podeGravar_);
  mnuUsarGrupoPara->setVisible(usuario && no && !temFilhos);
  mnuUsarGrupoPara->setEnabled(podeGravar_);
  if (no && !temFilhos) {
    // For an operation the caption names the item above, because that is what the action resets.
    const QTreeWidgetItem* dono = OperacaoNo(no) >= 0 && no->parent() ? no->parent() : no;
    mnuUsarGrupoPara->setText(QStringLiteral("Usar permissões do Grupo para ") + dono->text(0).toUpper());
  }
}

// ---- expanding -------------------------------------------------------------

void TfrmAcesso::ExpandirClick() { treAcesso->expandAll(); }
void TfrmAcesso::ContrairClick() { treAcesso->collapseAll(); }

void TfrmAcesso::ExpandirNivel1Click() {
  // Closes everything first, so that branches opened deeper down do not stay open.
  treAcesso->collapseAll();
  for (int i = 0; i < treAcesso->topLevelItemCount(); ++i) treAcesso->topLevelItem(i)->setExpanded(true);
}

void TfrmAcesso::ExpandirNivel2Click() {
  ExpandirNivel1Click();
  for (int i = 0; i < treAcesso->topLevelItemCount(); ++i) {
    QTreeWidgetItem* raiz = treAcesso->topLevelItem(i);
    for (int j = 0; j < raiz->childCount(); ++j) raiz->child(j)->setExpanded(true);
  }
}
