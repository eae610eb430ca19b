/*
 * Runs a reusable search window over one bound dataset, shown as a grid or, for lists with a
 * parent column, as a tree. SetaDataSet binds the list and decides between two ways of working: a
 * positioning list is opened whole and the typed key moves its cursor with Locate, while an
 * on-demand query has one line of its SQL, the key line, rewritten with the typed condition and is
 * then reopened. MontaIndices fills the field combo after binding, comIndicesChange picks the key
 * edit that suits the field, and comIndicesExit sorts by it. OK leaves the dataset on the chosen
 * row, and cancelling puts the original key line back. Both ways share lista_, campos_,
 * linhaChave_ and arvore_, so a list must be bound before anything is searched.
 */
#include "base/frmPesq.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/etiquetaCampo.h"
#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Aliases.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

const QString kInicioNaoInformado = QStringLiteral("Início deve ser informado.");

// A handler run by the toolkit: its failure is shown and the window stays.
template <typename F>
auto Seguro(F f) {
  // The handler is copied into the returned lambda, so a connection can keep it after this call
  // ends. Only std::exception and its descendants are caught; anything else still goes through to
  // the toolkit.
  return [f] {
    try {
      f();
    } catch (const std::exception& e) {
      ReportException(e);
    }
  };
}

bool ObjetoGrande(db::FieldType t) { return t == db::FieldType::Memo || t == db::FieldType::Blob; }

// The typed text as a LIKE pattern that finds it at the start: "!" escapes
// the pattern characters.
QString PadraoInicio(const QString& texto) {
  // The "!" must be doubled first: done last, it would also double the escapes just put before "%"
  // and "_". Typing 10%_a! gives 10!%!_a!!%, where only the final "%" is a wildcard.
  QString t = texto;
  t.replace(QLatin1Char('!'), QStringLiteral("!!"));
  t.replace(QLatin1Char('%'), QStringLiteral("!%"));
  t.replace(QLatin1Char('_'), QStringLiteral("!_"));
  return t + QLatin1Char('%');
}

// "MAX ROWS" of the alias the central data module is connected under.
QString MaxRowsDoAlias() {
  // An empty answer means no limit is known, which FormCreate treats the same as no limit at all.
  if (!DmTSIExiste() || !DmTSI().dba.Connected()) return QString();
  const db::ConnectionParams& atual = DmTSI().dba.Params();
  QString maxRows;
  Ignora("MaxRowsDoAlias", "an unreadable aliases file means no row limit", [&] {
    for (const QString& alias : db::AliasNames()) {
      const db::ConnectionParams p = db::AliasParams(alias);
      // The connection does not give its alias name here, so the alias is found by equal engine
      // and database; when several match, the first one listed decides.
      if (p.engine == atual.engine && p.database == atual.database) {
        maxRows = db::AliasParam(alias, QStringLiteral("MAX ROWS"));
        return;
      }
    }
  });
  return maxRows;
}

QString Classe(const QObject* o) { return o ? QString::fromLatin1(o->metaObject()->className()) : QString(); }

}  // namespace

namespace {
// The tag lives as a dynamic property of the dataset that owns the field, one property per field
// name. It therefore lasts as long as the dataset and not just while this window is bound to it.
QByteArray PropriedadeEtiqueta(const db::Field& campo) { return "dvEtiqueta." + campo.FieldName().toUtf8(); }
}  // namespace

// A property that was never set converts to 0, so 0 stands for "no tag" and real tags have to
// start at 1.
int EtiquetaCampo(const db::Field& campo) {
  return campo.Owner().property(PropriedadeEtiqueta(campo).constData()).toInt();
}

void SetaEtiquetaCampo(db::Field& campo, int tag) {
  campo.Owner().setProperty(PropriedadeEtiqueta(campo).constData(), tag);
}

// Gives the key column of a list that is searched on demand, by the object name of its query; an
// empty answer makes it a positioning list. The tests run in order and the first match wins.
// QUEDSERV must match whole, while the other names may be just a part of the object name.
QString QueryPorDemanda(const QString& nomeLista) {
  const QString n = nomeLista.toUpper();
  if (n.contains(QLatin1String("QUEDCLI"))) return QStringLiteral("CODPARC");
  if (n.contains(QLatin1String("QUEDPRO"))) return QStringLiteral("CODPROD");
  if (n == QLatin1String("QUEDSERV")) return QStringLiteral("CODPROD");
  if (n.contains(QLatin1String("TSIEND"))) return QStringLiteral("CODEND");
  if (n.contains(QLatin1String("TSIBAI"))) return QStringLiteral("CODBAI");
  if (n.contains(QLatin1String("TSICID"))) return QStringLiteral("CODCID");
  return QString();
}

QString TfrmPesq::ParametroInicio() { return QStringLiteral("PESQ_INICIO"); }

TfrmPesq::TfrmPesq(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmPesq"));
  setWindowTitle(QStringLiteral("Pesquisa"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  resize(419, 419);
  QFont fonte = font();
  if (QFontDatabase::hasFamily(QStringLiteral("Arial"))) fonte.setFamily(QStringLiteral("Arial"));
  fonte.setPointSize(8);
  setFont(fonte);

  auto* principal = new QVBoxLayout(this);
  principal->setContentsMargins(2, 2, 2, 2);
  principal->setSpacing(2);

  pnl001 = new QFrame(this);
  pnl001->setObjectName(QStringLiteral("pnl001"));
  pnl001->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnl001->setLineWidth(2);
  pnl001->setFixedHeight(88);
  auto* g = new QGridLayout(pnl001);
  g->setContentsMargins(6, 4, 6, 4);
  g->setVerticalSpacing(2);

  labCampo = new QLabel(QStringLiteral("Ca&mpo"), pnl001);
  labCampo->setObjectName(QStringLiteral("labCampo"));
  comIndices = new QComboBox(pnl001);
  comIndices->setObjectName(QStringLiteral("comIndices"));
  comIndices->setFixedWidth(188);
  labCampo->setBuddy(comIndices);
  chkHierarquia = new QCheckBox(QStringLiteral("&Hierarquia"), pnl001);
  chkHierarquia->setObjectName(QStringLiteral("chkHierarquia"));
  chkFiltrar = new QCheckBox(QStringLiteral("&Filtrado"), pnl001);
  chkFiltrar->setObjectName(QStringLiteral("chkFiltrar"));
  btnRefresh = new QToolButton(pnl001);
  btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
  btnRefresh->setToolTip(QStringLiteral("Ler novamente o banco de dados"));
  btnRefresh->setProperty("Tag", 9);

  labInicio = new QLabel(QStringLiteral("&Início"), pnl001);
  labInicio->setObjectName(QStringLiteral("labInicio"));
  ediChaveInicio = new QLineEdit(pnl001);
  ediChaveInicio->setObjectName(QStringLiteral("ediChaveInicio"));
  labFim = new QLabel(QStringLiteral("Fim"), pnl001);
  labFim->setObjectName(QStringLiteral("labFim"));
  ediChaveFim = new QLineEdit(pnl001);
  ediChaveFim->setObjectName(QStringLiteral("ediChaveFim"));
  labFim->hide();
  ediChaveFim->hide();

  btnPesquisa = new QPushButton(QStringLiteral("&Posicionar"), pnl001);
  btnPesquisa->setObjectName(QStringLiteral("btnPesquisa"));
  btnPesquisa->setDefault(true);
  btnOk = new QPushButton(QStringLiteral("&OK"), pnl001);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setEnabled(false);
  btnCancelar = new QPushButton(QStringLiteral("&Cancelar"), pnl001);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));

  auto* linhaCampo = new QHBoxLayout;
  linhaCampo->addWidget(comIndices);
  linhaCampo->addWidget(chkHierarquia);
  linhaCampo->addWidget(chkFiltrar);
  linhaCampo->addStretch(1);
  linhaCampo->addWidget(btnRefresh);
  g->addWidget(labCampo, 0, 0);
  g->addLayout(linhaCampo, 0, 1);
  chaves_ = new QHBoxLayout;
  chaves_->addWidget(ediChaveInicio, 1);
  g->addWidget(labInicio, 1, 0);
  g->addLayout(chaves_, 1, 1);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch(1);
  botoes->addWidget(btnPesquisa);
  botoes->addWidget(btnOk);
  botoes->addWidget(btnCancelar);
  g->addLayout(botoes, 2, 0, 1, 2);

  griPesq = new TTovGrade(this);
  griPesq->setObjectName(QStringLiteral("griPesq"));
  griPesq->setSelectionBehavior(QAbstractItemView::SelectRows);
  griPesq->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvwPesq = new QTreeWidget(this);
  tvwPesq->setObjectName(QStringLiteral("tvwPesq"));
  tvwPesq->setHeaderHidden(true);
  tvwPesq->setIndentation(18);
  tvwPesq->hide();
  panMaxRows = new QLabel(this);
  panMaxRows->setObjectName(QStringLiteral("panMaxRows"));
  panMaxRows->setFrameStyle(QFrame::Panel | QFrame::Raised);

  principal->addWidget(pnl001);
  principal->addWidget(griPesq, 1);
  principal->addWidget(tvwPesq, 1);
  principal->addWidget(panMaxRows);

  popIns = new QMenu(this);
  popIns->setObjectName(QStringLiteral("popIns"));
  popIncluir = popIns->addAction(QStringLiteral("Incluir"));
  popIncluir->setObjectName(QStringLiteral("popIncluir"));
  popIncluir->setShortcut(QKeySequence(Qt::Key_Insert));
  popIncluir->setShortcutContext(Qt::WindowShortcut);

  // Filling the combo or setting its index from code fires this signal too; mudandoIndice_ keeps
  // those changes from starting comIndicesChange while the list is only half bound.
  connect(comIndices, &QComboBox::currentIndexChanged, this, Seguro([this] {
            if (!mudandoIndice_) comIndicesChange();
          }));
  comIndices->installEventFilter(this);
  // The clicked signal, unlike toggled, does not fire when code changes the check, so only the
  // user's action switches between grid and tree here.
  connect(chkHierarquia, &QCheckBox::clicked, this, Seguro([this] { comIndicesChange(); }));
  connect(ediChaveInicio, &QLineEdit::textChanged, this, Seguro([this] { ediChaveInicioChange(); }));
  connect(btnPesquisa, &QPushButton::clicked, this, Seguro([this] { btnPesquisaClick(); }));
  connect(btnOk, &QPushButton::clicked, this, Seguro([this] { btnOkClick(); }));
  connect(btnCancelar, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnRefresh, &QToolButton::clicked, this, Seguro([this] { btnRefreshClick(); }));
  connect(griPesq, &QAbstractItemView::doubleClicked, this, Seguro([this] { btnOkClick(); }));
  connect(tvwPesq, &QTreeWidget::itemDoubleClicked, this, Seguro([this] { btnOkClick(); }));
  connect(tvwPesq, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { Seguro([this, item] { ArvoreMudou(item); })(); });
  connect(popIncluir, &QAction::triggered, this, Seguro([this] { popIncluirClick(); }));
  // Comes last because FormCreate adds edits to chaves_ and sets texts and icons on widgets that
  // must already exist.
  FormCreate();
}

void TfrmPesq::FormCreate() {
  maxRows_ = MaxRowsDoAlias().trimmed();
  // An empty text, "-1" and "0" all count as no limit and hide the notice; a value such as 500 is
  // put into the text in place of "%s".
  if (!maxRows_.isEmpty() && maxRows_ != QLatin1String("-1") && maxRows_ != QLatin1String("0")) {
    panMaxRows->setText(QStringLiteral("Serão exibidas um máximo de %s linhas!  Veja \"MAX ROWS\" no BDE.")
                            .replace(QLatin1String("%s"), maxRows_));
    panMaxRows->show();
  } else {
    panMaxRows->hide();
  }
  // The numeric, date and masked key edits take the place of the text edit.
  ediChaveNumero = new TCalculadoraEdit(pnl001);
  ediChaveNumero->setObjectName(QStringLiteral("ediChaveNumero"));
  ediChaveData = new TCalendarioEdit(pnl001);
  ediChaveData->setObjectName(QStringLiteral("ediChaveData"));
  ediChaveMascara = new TTovEdit(pnl001);
  ediChaveMascara->setObjectName(QStringLiteral("ediChaveMascara"));
  for (QWidget* w : {static_cast<QWidget*>(ediChaveNumero), static_cast<QWidget*>(ediChaveData),
                     static_cast<QWidget*>(ediChaveMascara)}) {
    // The four key edits share one layout cell row and comIndicesChange shows one at a time, so
    // the three added here start hidden.
    chaves_->addWidget(w, 1);
    w->hide();
  }
  chkHierarquia->hide();
  btnRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  btnPesquisa->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  btnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  btnCancelar->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  PermiteNaoAnalitico = false;
}

// ---- binding -------------------------------------------------------------------------

db::Query* TfrmPesq::ListaQuery() const { return qobject_cast<db::Query*>(lista_.data()); }

void TfrmPesq::SetaDataSet(db::DataSet* lista) {
  // A null list unbinds the window. The combo is cleared under mudandoIndice_ because clearing it
  // also changes its current index.
  if (!lista) {
    mudandoIndice_ = true;
    comIndices->clear();
    mudandoIndice_ = false;
    campos_.clear();
    disconnect(estado_);
    griPesq->SetDataSet(nullptr);
    lista_ = nullptr;
    chkHierarquia->hide();
    return;
  }
  // The full setup is done only for a different dataset. Binding the same one again keeps fields,
  // tree and SQL, and just reads the parameter value again for on-demand queries.
  if (lista != lista_) {
    auto* q = qobject_cast<db::Query*>(lista);
    const QString coluna = q ? QueryPorDemanda(lista->objectName()) : QString();
    sobDemanda_ = !coluna.isEmpty();
    if (sobDemanda_) {
      colunaChave_ = coluna;
      btnPesquisa->setText(QStringLiteral("A&presentar"));
      linhaChave_ = -1;
      const QString marca = coluna + QStringLiteral(" =");
      // The search for the key line runs from the end, so the last line that mentions the column
      // before " =" is taken. For CODPARC the mark is "CODPARC =", which finds "AND CODPARC =
      // :CODPARC" but not "CODPARC=" written without the space.
      for (int i = q->SQL.size() - 1; i >= 0; --i)
        if (q->SQL[i].toUpper().contains(marca)) {
          linhaChave_ = i;
          break;
        }
      if (linhaChave_ < 0) {
        // Without a key line a blank one is appended to carry the condition. It has no WHERE, so
        // its connector becomes AND, and the statement must already have a WHERE before it.
        q->SQL << QStringLiteral(" ");
        linhaChave_ = q->SQL.size() - 1;
      }
      // The original text is kept because searches overwrite this line; btnOkClick and
      // RestauraLinhaChave put it back from here.
      textoLinhaChave_ = q->SQL[linhaChave_];
      conector_ = textoLinhaChave_.toUpper().contains(QLatin1String("WHERE")) ? QStringLiteral(" WHERE ")
                                                                              : QStringLiteral(" AND ");
      // The caller's value is remembered so that cancelling can restore it. With no parameter, or
      // more than one, -1 is kept instead.
      valorParametro_ = q->Params().Count() == 1 ? q->Params()[0].AsInteger() : -1;
    } else {
      colunaChave_.clear();
      linhaChave_ = -1;
      btnPesquisa->setText(QStringLiteral("&Posicionar"));
    }
    // The tree settings belong to the previous list. Since they are reset here, a caller of
    // SetaArvore must call it after binding, or its settings are lost.
    arvore_ = TArvorePesq();
    arvoreConfigurada_ = false;
    arvoreMontada_ = false;
    campoAnalitico_.clear();
    tvwPesq->clear();
    disconnect(estado_);
    lista_ = lista;
    griPesq->SetDataSet(lista);
    // The handle is kept in estado_ so that the next binding can drop this connection; otherwise
    // the old dataset would go on driving the OK button.
    estado_ = connect(lista, &db::DataSet::StateChanged, this, [this] { dsoPesqStateChange(); });
    // Opening an on-demand list here would read it before the user has given a key, so only its
    // fields are fetched, and only when it has none yet.
    if (!sobDemanda_) lista->Open();
    else if (lista->FieldCount() == 0) LeCampos(*q);
    // Needs the fields to exist, which is why it follows Open or LeCampos.
    MontaIndices();
    if (!sobDemanda_) {
      chkHierarquia->hide();
      if (lista->FindField(QStringLiteral("GRAU"))) ConfiguraHierarquia();
    }
    try {
      mudandoIndice_ = true;
      comIndices->setCurrentIndex(campos_.isEmpty() ? -1 : 0);
      mudandoIndice_ = false;
    } catch (...) {
      mudandoIndice_ = false;
    }
    static const QStringList comInclusao{QStringLiteral("QUELTFPHIS"), QStringLiteral("QUELTRSMOT"),
                                         QStringLiteral("QUELTFPCBO"), QStringLiteral("QUELTGFVEI"),
                                         QStringLiteral("QUEDTGFCTT"), QStringLiteral("QUETCBPLAANA")};
    // Including rows is offered only for these keys or list names, and only when the query can
    // write: it must be live or have an update object.
    const bool inclui = (colunaChave_ == QLatin1String("CODEND") || colunaChave_ == QLatin1String("CODBAI") ||
                         colunaChave_ == QLatin1String("CODCID") || comInclusao.contains(lista->objectName().toUpper())) &&
                        q && (q->RequestLive || q->UpdateObject);
    if (inclui) {
      // The action is added to the window as well as to the grid so that its Insert shortcut works
      // there too; both are removed again when the next list does not allow inclusion.
      addAction(popIncluir);
      setContextMenuPolicy(Qt::CustomContextMenu);
      griPesq->setContextMenuPolicy(Qt::ActionsContextMenu);
      griPesq->addAction(popIncluir);
    } else {
      removeAction(popIncluir);
      griPesq->removeAction(popIncluir);
      griPesq->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    RegraMemo();
  } else if (sobDemanda_) {
    db::Query* q = ListaQuery();
    valorParametro_ = q->Params().Count() == 1 ? q->Params()[0].AsInteger() : -1;
  }
  // Reading the database again makes sense only for a query, so other datasets, such as memory
  // tables, do not show the button.
  btnRefresh->setVisible(ListaQuery() != nullptr);
  chkFiltrar->hide();
}

void TfrmPesq::LeCampos(db::Query& q) {
  // An on-demand query that was never opened has no fields yet: it is opened
  // once on a condition no row meets, so that the window knows its fields
  // without reading the table.
  const QString linha = q.SQL[linhaChave_];
  // The connector is reused so that the line stays valid whether it opened the WHERE or continued
  // it: " WHERE 1 = 0" or " AND 1 = 0".
  q.SQL[linhaChave_] = conector_ + QStringLiteral("1 = 0");
  try {
    q.Open();
    q.Close();
  } catch (...) {
    // The key line is put back on failure as well, since linhaChave_ and textoLinhaChave_ still
    // describe it; the error then goes on to the caller of SetaDataSet.
    q.SQL[linhaChave_] = linha;
    throw;
  }
  q.SQL[linhaChave_] = linha;
}

void TfrmPesq::RegraMemo() {
  // A list with DOCUMENTACAO selects single cells and wraps text so that the long column can be
  // read; btnOkClick relies on this to know that the user is on that cell.
  if (lista_ && lista_->FindField(QStringLiteral("DOCUMENTACAO"))) {
    griPesq->setSelectionBehavior(QAbstractItemView::SelectItems);
    griPesq->setWordWrap(true);
  } else {
    griPesq->setSelectionBehavior(QAbstractItemView::SelectRows);
  }
}

void TfrmPesq::MontaIndices() {
  // campos_ and the combo are filled in step, so position i in one is position i in the other.
  // CampoEscolhido depends on that, and anything that adds or sorts entries must do it in both.
  mudandoIndice_ = true;
  comIndices->clear();
  campos_.clear();
  if (lista_) {
    // The fields in the order of their tags; a field without a tag takes
    // its position (from 1) as its tag.
    auto* tq = qobject_cast<TTovQuery*>(lista_.data());
    // The field count is also the highest tag looked for: in a list of 5 fields, one tagged 7 is
    // not offered. Two fields with the same tag are both offered, in field order.
    const int n = lista_->FieldCount();
    QList<db::Field*> campos;
    for (int i = 0; i < n; ++i) {
      db::Field& f = tq ? tq->CampoNaPosicao(i) : lista_->Fields(i);
      // The position is stored as the tag, not just used, so a later binding keeps the original
      // order even after comIndicesExit has moved a field to the front.
      if (EtiquetaCampo(f) == 0) SetaEtiquetaCampo(f, i + 1);
      campos << &f;
    }
    for (int tag = 1; tag <= n; ++tag)
      for (db::Field* f : campos) {
        // Calculated fields are left out because the choice ends up in an ORDER BY, and memo or
        // blob fields because they are not keys to sort or search by.
        if (EtiquetaCampo(*f) != tag || !f->Visible || f->IsCalculated() || ObjetoGrande(f->DataType())) continue;
        campos_ << f->FieldName();
        comIndices->addItem(f->DisplayName());
      }
  }
  comIndices->setCurrentIndex(campos_.isEmpty() ? -1 : 0);
  mudandoIndice_ = false;
}

// ---- hierarchy ------------------------------------------------------------------------

void TfrmPesq::ConfiguraHierarquia() {
  db::DataSet& l = *lista_;
  arvore_.StateImages = nullptr;
  arvore_.StateIndexField = QStringLiteral("GRAU");
  QString pai;
  // The scan does not stop at the first hit, so the last field whose name ends in PAI is taken as
  // the parent. With none, the method leaves arvoreConfigurada_ false and SetaArvore may still set
  // up a tree.
  for (int i = 0; i < l.FieldCount(); ++i)
    if (l.Fields(i).FieldName().toUpper().endsWith(QLatin1String("PAI"))) pai = l.Fields(i).FieldName();
  if (pai.isEmpty()) return;
  const QString nome = l.objectName().toUpper();
  // The key name is the parent name without its last three letters: CODCENCUSPAI gives CODCENCUS.
  // CODGRUPAI gives CODGRU, which is not the key's name in the list and is therefore replaced
  // below.
  QString chave = pai.left(pai.size() - 3);
  if (nome == QLatin1String("QUELFTM") && chave == QLatin1String("COD")) chave = QStringLiteral("CODIGO");
  if (chave == QLatin1String("CODGRU")) chave = QStringLiteral("CODGRUPOPROD");
  db::Field* campoChave = l.FindField(chave);
  arvore_.ParentField = pai;
  arvore_.KeyField = chave;
  // The value that marks a root must fit the key's type, hence the shorter one for small integers.
  // It is kept as text because MontaArvore compares it with the text of the parent field.
  arvore_.RootValue = campoChave && campoChave->DataType() == db::FieldType::SmallInt ? QStringLiteral("-9999")
                                                                                      : QStringLiteral("-999999999");
  QString exibe;
  if (l.FindField(QStringLiteral("LOONOME"))) {
    arvore_.ListField = QStringLiteral("LOONOME");
  } else if (chave == QLatin1String("CODCTACTB")) {
    arvore_.ListField = QStringLiteral("DESCRCTA");
    exibe = QStringLiteral("CTACTB;DESCRCTA");
  } else if (nome == QLatin1String("QUELFTM") && chave == QLatin1String("CODIGO")) {
    arvore_.ListField = QStringLiteral("TITULO");
  } else if (chave == QLatin1String("CODPROJ")) {
    arvore_.ListField = QStringLiteral("IDENTIFICACAO");
  } else {
    // The description column follows from the key by swapping its first three letters: CODCENCUS
    // gives DESCRCENCUS.
    arvore_.ListField = QStringLiteral("DESCR") + chave.mid(3);
  }
  arvore_.DisplayField = exibe.isEmpty() ? chave + QLatin1Char(';') + arvore_.ListField : exibe;
  // From here on SetaArvore is ignored until another list is bound.
  arvoreConfigurada_ = true;
  campoAnalitico_ = l.FindField(QStringLiteral("ANALITICO"))   ? QStringLiteral("ANALITICO")
                    : l.FindField(QStringLiteral("ANALITICA")) ? QStringLiteral("ANALITICA")
                                                               : QString();
  // Must come before AplicaPermissao, which looks at whether this check box is hidden.
  chkHierarquia->setVisible(!arvore_.KeyField.isEmpty());
  AplicaPermissao();
  // The masked key edit takes the mask of a numeric key.
  if (chave != QLatin1String("CODCTACTB") && campoChave && db::IsNumericType(campoChave->DataType()))
    ediChaveMascara->SetEditMask(campoChave->EditMask);
  // When the key field brings no mask, the mask of the search edit that owns the window is used,
  // if the owner is one.
  if (ediChaveMascara->EditMask().isEmpty())
    if (auto* dono = qobject_cast<TPesqDBEdit*>(parentWidget())) ediChaveMascara->SetEditMask(dono->EditMask());
  l.First();
}

void TfrmPesq::AplicaPermissao() {
  static const QStringList controladas{QStringLiteral("CODPROJ"), QStringLiteral("CODGRUPOPROD"),
                                       QStringLiteral("CODCENCUS"), QStringLiteral("CODNAT"),
                                       QStringLiteral("CODLOCAL"), QStringLiteral("CODTIPPARC")};
  const QString chave = arvore_.KeyField;
  db::Query* q = ListaQuery();
  db::Param* grau = q ? q->Params().FindParam(QStringLiteral("GRAU")) : nullptr;
  // The analytic rule is lifted unless all of this holds: the hierarchy is offered, the key is a
  // controlled one, and the query has a GRAU parameter other than 0.
  if (chkHierarquia->isHidden() || !controladas.contains(chave) || !q || !grau || grau->AsInteger() == 0) {
    PermiteNaoAnalitico = true;
    return;
  }
  static const QStringList livres{QStringLiteral("QUELTSICUSSINT"), QStringLiteral("QUELTSIREGML"),
                                  QStringLiteral("QUELTGWEND"), QStringLiteral("QUELTGFGRUSIN")};
  if (livres.contains(lista_->objectName().toUpper())) {
    PermiteNaoAnalitico = true;
    return;
  }
  // The search edit that owns the window and the form that holds it; when
  // either is missing the permission stays as it was.
  QWidget* dono = parentWidget();
  if (!dono) return;
  // An owner that is itself the top-level window has no form around it, so form is null and the
  // permission is left unchanged.
  QWidget* form = dono->window() != dono ? dono->window() : nullptr;
  if (!form) return;
  const QString cDono = Classe(dono);
  const QString cForm = Classe(form);
  // For a controlled list the owner's class, or its form's, decides. Outside these pairs the
  // result is false, and btnOkClick then refuses rows marked "N".
  PermiteNaoAnalitico =
      (cDono == QLatin1String("TfraPlanFechamentoZIRO") && chave == QLatin1String("CODPROJ")) ||
      cForm == QLatin1String("TfrmPrdClasProd") || cForm == QLatin1String("TfrmGerConsumo") ||
      cForm == QLatin1String("TfrmCentralCertif") || cDono == QLatin1String("TfrmCentralCertif") ||
      (chave == QLatin1String("CODPROJ") && cForm == QLatin1String("TfrmContratos")) ||
      (chave == QLatin1String("CODGRUPOPROD") && cForm == QLatin1String("TfrmEstMinMax")) ||
      (chave == QLatin1String("CODCENCUS") && cForm == QLatin1String("TfrmPrefEmpresas"));
}

void TfrmPesq::SetaArvore(db::DataSet* dataSource, QObject* stateImages, const QString& stateIndexField,
                          const QString& rootValue, const QString& parentField, const QString& listField,
                          const QString& keyField, const QString& displayField) {
  // A hierarchy derived from the list's own fields has priority over the one offered by the
  // caller.
  if (arvoreConfigurada_) return;
  if (dataSource && !keyField.isEmpty() && !parentField.isEmpty()) {
    arvore_.DataSource = dataSource;
    arvore_.StateImages = stateImages;
    arvore_.StateIndexField = stateIndexField;
    arvore_.RootValue = rootValue;
    arvore_.ParentField = parentField;
    arvore_.ListField = listField;
    arvore_.KeyField = keyField;
    arvore_.DisplayField = displayField;
    // Marks the tree as outdated; comIndicesChange builds it again the next time it is shown.
    arvoreMontada_ = false;
    chkHierarquia->show();
  } else {
    chkHierarquia->hide();
  }
}

bool TfrmPesq::ModoHierarquia() const {
  // isHidden tells whether the box itself was hidden. isVisible would also be false while the
  // window is not on screen, and FormShow or a caller may ask before that.
  return !chkHierarquia->isHidden() && chkHierarquia->isChecked() && !arvore_.KeyField.isEmpty();
}

void TfrmPesq::MontaArvore() {
  tvwPesq->clear();
  db::DataSet* ds = arvore_.DataSource;
  if (!ds || !ds->Active()) return;
  db::Field* chave = ds->FindField(arvore_.KeyField);
  db::Field* pai = ds->FindField(arvore_.ParentField);
  db::Field* texto = ds->FindField(arvore_.ListField);
  if (!chave || !pai) return;
  const QStringList exibe = arvore_.DisplayField.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  QHash<QString, QTreeWidgetItem*> itens;
  QList<QPair<QString, QTreeWidgetItem*>> pais;
  const int n = ds->ModelRowCount();
  for (int r = 0; r < n; ++r) {
    // Items are made first and joined in a second pass because a child row may come before its
    // parent row. If a key repeats, the last row with it receives the children.
    auto* item = new QTreeWidgetItem;
    const QString k = ds->TextAt(r, chave->Index(), false);
    item->setData(0, Qt::UserRole, k);
    QString rotulo = texto ? ds->TextAt(r, texto->Index(), true) : k;
    QStringList dica;
    for (const QString& c : exibe)
      if (db::Field* f = ds->FindField(c.trimmed())) dica << ds->TextAt(r, f->Index(), true);
    // The label joins the display fields, for example "10 - Sales" for a key and description; the
    // names that the dataset lacks are skipped. With none found, the list field is used, and
    // failing that the key.
    item->setText(0, dica.isEmpty() ? rotulo : dica.join(QStringLiteral(" - ")));
    item->setToolTip(0, rotulo);
    if (db::Field* grau = ds->FindField(arvore_.StateIndexField)) item->setData(0, Qt::UserRole + 1, ds->ValueAt(r, grau->Index()));
    itens.insert(k, item);
    pais << qMakePair(ds->TextAt(r, pai->Index(), false), item);
  }
  for (const auto& [p, item] : pais) {
    // A row goes to the top level when its parent is the root value, when the parent is not among
    // the rows, or when it names itself, so no such row drops out of the tree.
    QTreeWidgetItem* dono = p == arvore_.RootValue ? nullptr : itens.value(p);
    if (dono && dono != item) dono->addChild(item);
    else tvwPesq->addTopLevelItem(item);
  }
  tvwPesq->expandAll();
  arvoreMontada_ = true;
}

void TfrmPesq::ArvoreMudou(QTreeWidgetItem* item) {
  // The tree also reports a null item, for instance when it is cleared, and that must not move the
  // dataset.
  if (!item || !arvore_.DataSource || !arvore_.DataSource->Active()) return;
  // Moving the dataset with the tree is what lets btnOkClick work on the current record without
  // knowing which view was used.
  arvore_.DataSource->Locate(arvore_.KeyField, {item->data(0, Qt::UserRole)}, 0);
}

// ---- showing and the field choice --------------------------------------------------------

void TfrmPesq::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centred on the screen at every opening (the window is reused).
  if (QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen()) {
    QRect area = frameGeometry();
    area.moveCenter(tela->availableGeometry().center());
    move(area.topLeft());
  }
  try {
    // Errors are caught here because an exception must not pass through the toolkit's event
    // handling.
    FormShow();
  } catch (const std::exception& ex) {
    ReportException(ex);
  }
}

void TfrmPesq::FormShow() {
  // The check box stays only for lists with a GRAU field, so a tree given through SetaArvore needs
  // that field too.
  if (!lista_ || !lista_->FindField(QStringLiteral("GRAU"))) chkHierarquia->hide();
  btnOk->setEnabled(lista_ && lista_->Active() && !lista_->IsEmpty());
  // Run at each opening because the window is reused: it clears the key edit and chooses it again
  // for the current field.
  comIndicesChange();
  if (QWidget* w = EditChaveVisivel()) w->setFocus(Qt::OtherFocusReason);
}

QWidget* TfrmPesq::EditChaveVisivel() const {
  // comIndicesChange leaves at most one of these shown, and none in tree mode, where null is
  // returned. The test is on isHidden so that it also works while the window itself is not
  // visible.
  for (QWidget* w : {static_cast<QWidget*>(ediChaveInicio), static_cast<QWidget*>(ediChaveNumero),
                     static_cast<QWidget*>(ediChaveData), static_cast<QWidget*>(ediChaveMascara)})
    if (!w->isHidden()) return w;
  return nullptr;
}

db::Field* TfrmPesq::CampoEscolhido() const {
  const int i = comIndices->currentIndex();
  if (!lista_ || i < 0 || i >= campos_.size()) return nullptr;
  return lista_->FindField(campos_[i]);
}

void TfrmPesq::comIndicesChange() {
  const bool hierarquia = ModoHierarquia();
  if (hierarquia) {
    if (db::Field* f = lista_ ? lista_->FindField(arvore_.KeyField) : nullptr) {
      // The index is moved to the key field under the guard; without it the combo's signal would
      // call this method again from inside itself.
      mudandoIndice_ = true;
      const int i = comIndices->findText(f->DisplayName());
      if (i >= 0) comIndices->setCurrentIndex(i);
      mudandoIndice_ = false;
    }
  }
  comIndices->setEnabled(!hierarquia);
  const QList<QWidget*> edits{ediChaveInicio, ediChaveNumero, ediChaveData, ediChaveMascara};
  if (hierarquia) {
    if (!arvore_.DataSource) arvore_.DataSource = lista_;
    // The tree is built on first use and kept, so switching back and forth does not read all rows
    // again.
    if (!arvoreMontada_) MontaArvore();
    tvwPesq->show();
    griPesq->hide();
    labInicio->hide();
    btnPesquisa->hide();
    for (QWidget* w : edits) w->hide();
  } else {
    griPesq->show();
    labInicio->show();
    btnPesquisa->show();
    tvwPesq->hide();
    db::Field* f = CampoEscolhido();
    QWidget* escolhido = ediChaveInicio;
    if (f) {
      const db::FieldType t = f->DataType();
      // The mask is tested before the type: a numeric tree key with a mask would otherwise get the
      // calculator edit.
      if (f->FieldName() == arvore_.KeyField && !ediChaveMascara->EditMask().isEmpty()) escolhido = ediChaveMascara;
      else if (t == db::FieldType::SmallInt || t == db::FieldType::Integer || t == db::FieldType::Float ||
               t == db::FieldType::BCD)
        escolhido = ediChaveNumero;
      else if (t == db::FieldType::Date || t == db::FieldType::DateTime)
        escolhido = ediChaveData;
    }
    for (QWidget* w : edits) w->setVisible(w == escolhido);
    if (escolhido == ediChaveInicio) {
      ediChaveInicio->blockSignals(true);
      ediChaveInicio->clear();
      ediChaveInicio->blockSignals(false);
    } else {
      // The cast is unchecked, so any edit added to this choice must descend from QLineEdit.
      static_cast<QLineEdit*>(escolhido)->clear();
    }
    labInicio->setBuddy(escolhido);
    const bool texto = escolhido == ediChaveInicio;
    // Enter goes to OK for text, where a positioning list already follows the typing, and to the
    // search button for the other edits, which do nothing until it is pressed.
    btnOk->setDefault(texto);
    btnPesquisa->setDefault(!texto);
  }
  comIndicesExit();
}

void TfrmPesq::comIndicesExit() {
  // When the focus went to Cancel, sorting would run the query again just before the window
  // closes.
  if (btnCancelar->hasFocus() || comIndices->currentIndex() < 0 || !lista_) return;
  db::Field* f = CampoEscolhido();
  if (!f) return;
  auto* tq = qobject_cast<TTovQuery*>(lista_.data());
  db::Field* primeiro = lista_->FieldCount() == 0 ? nullptr : tq ? &tq->CampoNaPosicao(0) : &lista_->Fields(0);
  QWidget* form = parentWidget() ? parentWidget()->window() : nullptr;
  const bool excecao = lista_->objectName().toUpper() == QLatin1String("QUEDCLI") && form &&
                       form->objectName() == QLatin1String("frmResumo");
  // The first field counts as already sorted. As a TTovQuery moves the chosen field to position 0
  // below, this also avoids a second run when the focus leaves the combo after the change.
  if (f == primeiro && !excecao) return;
  if (db::Query* q = ListaQuery()) {
    // With "*" in the statement the column positions are not spelled out, so the sort goes by
    // name.
    const bool estrela = q->SQL.join(QLatin1Char('\n')).contains(QLatin1Char('*'));
    QString coluna;
    if (ModoHierarquia()) {
      if (arvore_.KeyField == QLatin1String("CODCTACTB")) {
        db::Field* cta = lista_->FindField(QStringLiteral("CTACTB"));
        coluna = cta && !cta->Origin.isEmpty() ? cta->Origin : QStringLiteral("CTACTB");
      } else {
        coluna = QString::number(comIndices->currentIndex() + 1);
      }
    } else if (estrela) {
      coluna = f->Origin.isEmpty() ? f->FieldName() : f->Origin;
    } else {
      // Sorting by number: the third entry of the combo gives ORDER BY 3, so the combo's order has
      // to agree with the columns of the SELECT.
      coluna = QString::number(comIndices->currentIndex() + 1);
    }
    q->Close();
    // Everything from ORDER BY on goes.
    for (int i = 0; i < q->SQL.size(); ++i) {
      const int p = q->SQL[i].toUpper().indexOf(QLatin1String("ORDER BY"));
      if (p < 0) continue;
      // Text before ORDER BY on the same line is kept: "WHERE X = 1 ORDER BY NOME" leaves "WHERE X
      // = 1 ", added back at the same index. A key line that comes earlier thus keeps its place
      // and linhaChave_ stays valid.
      const QString antes = q->SQL[i].left(p);
      while (q->SQL.size() > i) q->SQL.removeLast();
      if (!antes.trimmed().isEmpty()) q->SQL << antes;
      break;
    }
    QString ordem = QStringLiteral("ORDER BY ") + coluna;
    if (!campoAnalitico_.isEmpty() && f->FieldName() == campoAnalitico_) ordem += QStringLiteral(" Desc");
    q->SQL << ordem;
    for (const char* extra : {"NOMEEND", "NUMEND", "COMPLEMENTO"}) {
      // Address lists are further sorted by these columns. Each goes on its own line with a
      // leading comma, so they must follow the ORDER BY line; the chosen field is skipped so that
      // it is not repeated.
      db::Field* e = lista_->FindField(QLatin1String(extra));
      if (e && e != f && !e->Origin.isEmpty()) q->SQL << QStringLiteral(", ") + e->Origin;
    }
    q->Open();
  } else if (auto* m = qobject_cast<db::MemoryTable*>(lista_.data())) {
    m->SortOnFields(f->FieldName());
  }
  // The chosen field becomes the first column.
  if (db::Field* escolhido = CampoEscolhido()) {
    // A TTovQuery changes the position in the dataset itself; for the others only the grid header
    // is moved and the field order stays.
    if (tq) {
      tq->SetPosicaoCampo(*escolhido, 0);
    } else if (griPesq->Modelo()) {
      for (int c = 0; c < griPesq->Modelo()->columnCount(); ++c)
        if (griPesq->CampoDaColuna(c) == escolhido) {
          QHeaderView* h = griPesq->horizontalHeader();
          // moveSection takes visual positions, and these differ from the column number c once a
          // column has been moved.
          h->moveSection(h->visualIndex(c), 0);
        }
    }
  }
}

bool TfrmPesq::eventFilter(QObject* o, QEvent* e) {
  // Only watches the focus leaving the combo; the event still goes to the base class, so normal
  // focus handling is not disturbed.
  if (o == comIndices && e->type() == QEvent::FocusOut) Seguro([this] { comIndicesExit(); })();
  return QDialog::eventFilter(o, e);
}

// ---- searching ------------------------------------------------------------------------

void TfrmPesq::ediChaveInicioChange() {
  // Positioning lists follow every key typed.
  if (!sobDemanda_ && lista_ && !ediChaveInicio->isHidden() && !ediChaveInicio->text().isEmpty()) {
    db::Field* f = CampoEscolhido();
    if (!f || !lista_->Active()) return;
    QString t = ediChaveInicio->text();
    // A text longer than the field could match nothing, so it is cut: in a field of size 3, ABCD
    // searches for ABC.
    if (db::IsTextType(f->DataType()) && f->Size() > 0) t = t.left(f->Size());
    lista_->Locate(f->FieldName(), {t}, db::loCaseInsensitive | db::loPartialKey);
  }
}

void TfrmPesq::btnPesquisaClick() {
  db::Field* f = CampoEscolhido();
  if (!f) return;
  // Enter in the grid reaches this method through the default button and then means choosing the
  // row, not searching again.
  if (griPesq->hasFocus()) {
    btnOkClick();
    return;
  }
  if (sobDemanda_) {
    db::Query* q = ListaQuery();
    const QString coluna = f->Origin.isEmpty() ? f->FieldName() : f->Origin;
    const QString parametro = ParametroInicio();
    if (!ediChaveInicio->isHidden()) {
      const QString texto = ediChaveInicio->text();
      // Checked before Close, so that a missing key leaves the list on screen as it was.
      if (texto.isEmpty()) throw Exception(kInicioNaoInformado);
      q->Close();
      // The typed text is a value of the statement, never a part of it.
      q->SQL[linhaChave_] = conector_ + coluna + QStringLiteral(" LIKE :") + parametro + QStringLiteral(" ESCAPE '!'");
      // For JO the bound value is JO%, while the key line becomes, for example, " AND NOMEPARC
      // LIKE :PESQ_INICIO ESCAPE '!'".
      q->ParamByName(parametro).SetAsString(PadraoInicio(texto));
    } else if (!ediChaveNumero->isHidden()) {
      // The text is tested, not the number, so that a typed 0 is a legitimate key here; the
      // positioning branch below ignores 0.
      if (ediChaveNumero->text().trimmed().isEmpty()) throw Exception(kInicioNaoInformado);
      const double valor = ediChaveNumero->DoubleValue();
      q->Close();
      q->SQL[linhaChave_] = conector_ + coluna + QStringLiteral(" = :") + parametro;
      if (db::IsIntegerType(f->DataType())) q->ParamByName(parametro).SetAsInteger(std::llround(valor));
      else q->ParamByName(parametro).SetAsFloat(valor);
    } else {
      // Reached with the date or the masked edit, for which the on-demand search has no condition.
      throw Exception(QStringLiteral("Não preparado para este tipo de campo."));
    }
    q->Open();
    btnOk->setEnabled(!q->IsEmpty());
    return;
  }
  if (!lista_ || !lista_->Active()) return;
  const db::LocateOptions opcoes = db::loCaseInsensitive | db::loPartialKey;
  if (!ediChaveInicio->isHidden()) {
    QString t = ediChaveInicio->text();
    if (db::IsTextType(f->DataType()) && f->Size() > 0) t = t.left(f->Size());
    if (t.isEmpty()) return;
    lista_->Locate(f->FieldName(), {t}, opcoes);
  } else if (!ediChaveNumero->isHidden()) {
    const double v = ediChaveNumero->DoubleValue();
    if (v == 0) return;
    lista_->Locate(f->FieldName(), {v}, opcoes);
  } else if (!ediChaveData->isHidden()) {
    const TDateTime v = ediChaveData->Value();
    if (v == 0) return;
    lista_->Locate(f->FieldName(), {os::ToQDateTime(v)}, opcoes);
  } else if (!ediChaveMascara->isHidden()) {
    QString t = ediChaveMascara->displayText();
    // Dots are dropped and unfilled places become zeros: "1.02.__" turns into "10200", the form in
    // which the key is looked up.
    t.remove(QLatin1Char('.')).replace(QLatin1Char('_'), QLatin1Char('0'));
    if (t.trimmed().isEmpty()) return;
    lista_->Locate(f->FieldName(), {t.trimmed()}, opcoes);
  }
  // Takes the focus off the button after the search, so that the next key press does not simply
  // repeat it.
  if (btnPesquisa->hasFocus()) focusNextChild();
}

void TfrmPesq::btnOkClick() {
  if (!lista_) return;
  // In a list with an analytic flag, a row marked "N" is refused and the window stays open, unless
  // AplicaPermissao lifted the rule.
  if (!campoAnalitico_.isEmpty() && lista_->Active() && !lista_->IsEmpty() && !PermiteNaoAnalitico) {
    if (lista_->FieldByName(campoAnalitico_).AsString() == QLatin1String("N")) {
      ui::ShowMessage(QStringLiteral("Escolha uma linha analítica!"));
      return;
    }
  }
  // A double click on the DOCUMENTACAO cell also arrives here, and it should not close the window.
  if (!griPesq->isHidden())
    if (db::Field* c = griPesq->CampoAtual(); c && c->FieldName() == QLatin1String("DOCUMENTACAO")) return;
  // A row begun by popIncluirClick is posted before its key is read below, so that the new row can
  // be the chosen one.
  if (lista_->State() == db::DataSetState::Insert) lista_->Post();
  if (sobDemanda_ && lista_->Active()) {
    db::Query* q = ListaQuery();
    db::Field* chave = q->FindField(colunaChave_);
    // Read before Close, which gives up the current row. A null or empty key skips the reduction
    // and leaves the query as it is.
    const QVariant valor = chave ? chave->Value() : QVariant();
    if (valor.isValid() && !valor.isNull() && !valor.toString().isEmpty()) {
      q->Close();
      // The original line goes back first, so that the parameters counted next are those of the
      // original statement and not the one added by a search.
      q->SQL[linhaChave_] = textoLinhaChave_;
      // The single parameter takes the key only when it stands on the key
      // line: a query whose one parameter belongs to another condition would
      // otherwise give the key to that condition and keep a key line without
      // one (the blank line appended at binding, say), and the list would
      // not be reduced to the chosen row.
      if (q->Params().Count() == 1 && textoLinhaChave_.contains(QLatin1Char(':'))) {
        // With "AND CODPARC = :CODPARC" as key line, the chosen code is simply given to that
        // parameter; otherwise the line is rewritten as " AND CODPARC = :PESQ_INICIO".
        q->Params()[0].SetValue(valor);
      } else {
        q->SQL[linhaChave_] = conector_ + colunaChave_ + QStringLiteral(" = :") + ParametroInicio();
        q->ParamByName(ParametroInicio()).SetValue(valor);
        q->ParamByName(ParametroInicio()).DataType = chave->DataType();
      }
      q->Open();
    }
  }
  // Calls the base directly, passing over FormClose, which acts only on a cancel.
  QDialog::done(ui::mrOk);
}

void TfrmPesq::RestauraLinhaChave() {
  db::Query* q = ListaQuery();
  // When the key line still has its original text nothing is reopened, so cancelling without a
  // search costs no query.
  if (!q || linhaChave_ < 0 || linhaChave_ >= q->SQL.size() || q->SQL[linhaChave_] == textoLinhaChave_) return;
  q->Close();
  q->SQL[linhaChave_] = textoLinhaChave_;
  // The value kept at binding goes back only if the original line holds a parameter; it is the
  // first one that receives it.
  if (textoLinhaChave_.contains(QLatin1Char(':')) && q->Params().Count() >= 1)
    q->Params()[0].SetAsInteger(valorParametro_);
  q->Open();
}

void TfrmPesq::FormClose(int resultado) {
  if (resultado != ui::mrCancel || !lista_) return;
  // Drops a row that was being included, before RestauraLinhaChave closes the query.
  if (lista_->State() == db::DataSetState::Insert) lista_->Cancel();
  if (sobDemanda_) RestauraLinhaChave();
}

void TfrmPesq::done(int r) {
  // The window hides and is reused.
  try {
    // A failure while restoring is shown but does not stop the closing, so the user is not held in
    // the window.
    FormClose(r);
  } catch (const std::exception& e) {
    ReportException(e);
  }
  QDialog::done(r);
}

// Esc, the close button of the title bar and Cancel all come through here, so each of them gets
// the mrCancel that FormClose looks for.
void TfrmPesq::reject() { done(ui::mrCancel); }

void TfrmPesq::btnRefreshClick() {
  if (!lista_) return;
  lista_->Close();
  lista_->Open();
}

void TfrmPesq::popIncluirClick() {
  if (!lista_ || !lista_->Active()) return;
  // The grid is opened for editing only now; the appended row stays pending until btnOkClick posts
  // it or FormClose cancels it.
  griPesq->setSelectionBehavior(QAbstractItemView::SelectItems);
  griPesq->setEditTriggers(QAbstractItemView::AllEditTriggers);
  griPesq->setTabKeyNavigation(true);
  lista_->Append();
}

void TfrmPesq::dsoPesqStateChange() {
  if (!lista_) return;
  btnOk->setEnabled(lista_->Active() && !lista_->IsEmpty());
  // Once an inclusion ends and the list is back in browse, the selection changed by
  // popIncluirClick returns to what the list's fields ask for.
  if (lista_->State() == db::DataSetState::Browse) RegraMemo();
}
