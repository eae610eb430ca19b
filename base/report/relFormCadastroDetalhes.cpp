// The Detalhes page of the report definition editor (the family's field
// dictionary as a tree, the chosen fields, the dictionary maintenance) and
// the order candidates of the Ordem page.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <functional>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/dualList.h"
#include "base/report/defRelatorio.h"
#include "base/report/relFormCadastro.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {

// Item data roles counted up from Qt::UserRole. rfdCodigo holds CODCAMPO, the code other rows name
// in CODCAMPOPAI, while rfdCodUni holds CODUNI, the key queManutencao opens by. Mixing the two
// links the tree or the maintenance panel to the wrong row.
enum rfdPapel { rfdCodigo = Qt::UserRole, rfdCodUni, rfdTitulo, rfdTipo, rfdImagemNo };

// A null or closed dataset counts as not being edited, so callers can ask before the query was
// ever opened. Both Edit and Insert count as editing.
bool rfdEmEdicao(const db::DataSet* ds) {
  return ds && ds->Active() && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert);
}

// The image of a tree node by field type: 1 dates, 2 numbers, 4 long texts,
// 0 titles, 3 the rest.
int rfdImagem(const QString& tipo, bool titulo) {
  // The type is tested before the title flag, so a title stored with type D still gets image 1.
  // BeforePost of queManutencao sets the type of a title to S, and such a row falls through to the
  // last line: ("S", true) gives 0, ("S", false) gives 3.
  if (tipo == QLatin1String("D") || tipo == QLatin1String("T")) return 1;
  if (tipo == QLatin1String("I") || tipo == QLatin1String("$") || tipo == QLatin1String("F")) return 2;
  if (tipo == QLatin1String("R") || tipo == QLatin1String("M")) return 4;
  return titulo ? 0 : 3;
}

// Builds a query with its single SQL line and leaves it closed; whoever uses it binds the
// parameters and opens it.
db::Query* rfdNovaQuery(QObject* dono, TDmTSI& dm, const char* nome, const QString& sql) {
  auto* q = new db::Query(dono, &dm.dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL << sql;
  return q;
}

// Each pair is the letter stored in TIPO and the text shown for it. cbMTipo keeps the letter as
// item data, so a letter that is absent here shows as a blank combo, and a new type needs an entry
// here before it can be chosen.
const char* const rfdTipos[][2] = {{"D", "Data"},    {"T", "Data/Hora"}, {"$", "Dinheiro"}, {"B", "Imagem"},
                                 {"I", "Inteiro"}, {"S", "Letras"},    {"L", "Lista"},    {"M", "Memo"},
                                 {"F", "Número"},  {"R", "Rich Text"}};
// Stored letter and shown text, as in rfdTipos. X has a second effect: AtualizaCamposOrdem keeps
// fields marked with it out of the order candidates.
const char* const rfdTotaliza[][2] = {{"S", "Totaliza"}, {"N", "Não Totaliza"}, {"X", "Não filtra"}};

}  // namespace

// ---- building the pages ----------------------------------------------------------------------------

void TrelFormCadastro::MontaPaginaDetalhes() {
  // Rows whose CODCAMPOPAI is 0 are left out. Rows that hang from one of those find no parent in
  // CarregaArvore and become the top level of the tree. The sort by parent and then description is
  // what puts siblings in alphabetical order.
  queDisponiveis = rfdNovaQuery(this, dm_, "queCamposDisponiveis",
                             QStringLiteral("SELECT CODUNI, CODCAMPOPAI, CODCAMPO, SOHIERARQUIA, DESCRICAO, TAMANHO, "
                                            "TIPO, TOTALIZA, EXPRESSAO FROM TSIRHI WHERE PROGRAMA = :PROGRAMA AND "
                                            "CODCAMPOPAI <> 0 ORDER BY CODCAMPOPAI, DESCRICAO"));
  queProcura = rfdNovaQuery(this, dm_, "queProcuraCampo",
                         QStringLiteral("SELECT DESCRICAO, CODCAMPOPAI, CODCAMPO, TAMANHO, TIPO, TOTALIZA, CODUNI "
                                        "FROM TSIRHI WHERE PROGRAMA = :PROGRAMA AND CODCAMPOPAI <> 0 ORDER BY DESCRICAO"));
  // Finds a dictionary row by its label within one family; AtualizaCamposOrdem opens it once for
  // each candidate.
  queCampoRotulo = rfdNovaQuery(this, dm_, "queCampoRotulo",
                             QStringLiteral("SELECT * FROM TSIRHI WHERE PROGRAMA = :PROGRAMA AND DESCRICAO = :DESCRICAO"));
  // Holds the one row shown in the maintenance panel, picked by CODUNI and not by family. It is
  // opened live because the panel inserts, edits and deletes through it.
  queManutencao = rfdNovaQuery(this, dm_, "queManutencao", QStringLiteral("SELECT * FROM TSIRHI WHERE CODUNI = :CODUNI"));
  queManutencao->RequestLive = true;
  // Fills a new row with its defaults. The parent comes from paiNovo_, so that member must be set
  // before Append, as the insert button and ManutencaoDuplica both do. One generated number serves
  // both codes: if PegaCodigo gives 731, CODUNI and CODCAMPO both start as 731.
  queManutencao->OnNewRecord = [this](db::DataSet& ds) {
    auto poe = [&ds](const char* c, const QVariant& v) { ds.FieldByName(QLatin1String(c)).SetValue(v); };
    const qint64 cod = dm_.PegaCodigo(QStringLiteral("TSIRHI"), QStringLiteral("CODUNI"), 1, 0);
    poe("CODUNI", cod);
    poe("CODCAMPO", cod);
    poe("CODCAMPOPAI", paiNovo_);
    poe("PROGRAMA", Familia);
    poe("TIPO", QStringLiteral("S"));
    poe("TOTALIZA", QStringLiteral("N"));
    poe("ALINHAMENTO", 0);
    poe("SOHIERARQUIA", QStringLiteral("N"));
    poe("TOVRELA", UsuarioTovrela() ? QStringLiteral("S") : QStringLiteral("N"));
  };
  // Stops the operation by throwing when the row has TOVRELA equal to S and UsuarioTovrela is
  // false. Rows with another value pass for any user.
  auto doFabricante = [this](db::DataSet& ds, const char* msg) {
    if (ds.FieldByName(QStringLiteral("TOVRELA")).AsString() == QStringLiteral("S") && !UsuarioTovrela())
      throw Exception(QString::fromUtf8(msg));
  };
  // The check is captured by value because doFabricante is a local of this method and the hooks
  // run long after it has returned.
  queManutencao->BeforeEdit = [doFabricante](db::DataSet& ds) {
    doFabricante(ds, "Somente o usuário Tovrela pode alterar este campo.");
  };
  queManutencao->BeforeDelete = [doFabricante](db::DataSet& ds) {
    doFabricante(ds, "Somente o usuário Tovrela pode excluir este campo.");
  };
  // Rows that are not titles pass unchanged. For a title the values typed in the panel are
  // replaced here, after TelaParaManutencao has copied them, so the panel has to be refilled after
  // Post to show what was stored.
  queManutencao->BeforePost = [](db::DataSet& ds) {
    if (ds.FieldByName(QStringLiteral("SOHIERARQUIA")).AsString() != QStringLiteral("S")) return;
    // A title only groups fields: nothing of a field stays on it.
    ds.FieldByName(QStringLiteral("TABELAS")).Clear();
    ds.FieldByName(QStringLiteral("LIGACAO")).Clear();
    ds.FieldByName(QStringLiteral("TAMANHO")).SetAsInteger(0);
    ds.FieldByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("S"));
    ds.FieldByName(QStringLiteral("ALINHAMENTO")).SetAsInteger(0);
    // X also keeps the title's label from being offered as an order field.
    ds.FieldByName(QStringLiteral("TOTALIZA")).SetAsString(QStringLiteral("X"));
    ds.FieldByName(QStringLiteral("MASCARA")).Clear();
  };
  // Refills the panel when the dataset moves to another row, since the edit controls are not bound
  // to the fields.
  queManutencao->AfterScroll = [this](db::DataSet&) { ManutencaoParaTela(); };

  auto* l = new QHBoxLayout(tbsDetalhes);
  auto* esquerda = new QVBoxLayout;
  auto* lblDisp = new QLabel(QStringLiteral("Campos &Disponíveis:"), tbsDetalhes);
  esquerda->addWidget(lblDisp);
  auto* linhaCampo = new QHBoxLayout;
  linhaCampo->addWidget(new QLabel(QStringLiteral("Campo:"), tbsDetalhes));
  edtCampo = new QLineEdit(tbsDetalhes);
  edtCampo->setObjectName(QStringLiteral("edtCampo"));
  linhaCampo->addWidget(edtCampo);
  esquerda->addLayout(linhaCampo);
  connect(edtCampo, &QLineEdit::returnPressed, this, [this] { Protegido([&] { LocalizaCampo(edtCampo->text()); }); });
  tvDisponiveis = new QTreeWidget(tbsDetalhes);
  tvDisponiveis->setObjectName(QStringLiteral("tvDisponiveis"));
  tvDisponiveis->setHeaderHidden(true);
  lblDisp->setBuddy(tvDisponiveis);
  esquerda->addWidget(tvDisponiveis);
  connect(tvDisponiveis, &QTreeWidget::itemDoubleClicked, this, [this] { Protegido([&] { btnIncluiClick(); }); });
  // In maintenance mode, selecting a tree item loads its dictionary row by CODUNI. While a row is
  // being edited the handler leaves at once, so moving around the tree does not close the query
  // under unsaved changes; the panel then keeps showing the edited row, not the selected item.
  connect(tvDisponiveis, &QTreeWidget::currentItemChanged, this, [this] {
    Protegido([&] {
      if (!manutencao_ || rfdEmEdicao(queManutencao)) return;
      QTreeWidgetItem* item = tvDisponiveis->currentItem();
      queManutencao->Close();
      // With no current item the query is opened for CODUNI 0, which leaves it active for the
      // panel and for a later insert.
      queManutencao->ParamByName(QStringLiteral("CODUNI")).SetAsInteger(item ? item->data(0, rfdCodUni).toLongLong() : 0);
      queManutencao->Open();
      ManutencaoParaTela();
    });
  });
  l->addLayout(esquerda, 1);

  auto* meio = new QVBoxLayout;
  // Creates one button of the middle column and stores it through the reference to the member
  // pointer. The slot copies f, because the parameter is a reference to a temporary that is gone
  // when the button is clicked. Texts go through fromUtf8 because the arrows are not Latin-1.
  auto botao = [this, meio](QPushButton*& b, const char* nome, const char* texto, const std::function<void()>& f) {
    b = new QPushButton(QString::fromUtf8(texto), tbsDetalhes);
    b->setObjectName(QLatin1String(nome));
    meio->addWidget(b);
    connect(b, &QPushButton::clicked, this, [f] { Protegido(f); });
  };
  meio->addStretch();
  botao(btnInclui, "btnInclui", ">", [this] { btnIncluiClick(); });
  botao(btnIncluiTodos, "btnIncluiTodos", ">>", [this] { btnIncluiTodosClick(); });
  botao(btnExclui, "btnExclui", "<", [this] { btnExcluiClick(); });
  botao(btnExcluiTodos, "btnExcluiTodos", "<<", [this] { btnExcluiTodosClick(); });
  meio->addSpacing(12);
  botao(btnSobe, "btnSobe", "\u2191", [this] { btnSobeClick(); });
  botao(btnDesce, "btnDesce", "\u2193", [this] { btnDesceClick(); });
  meio->addStretch();
  l->addLayout(meio);

  stkDetalhes = new QStackedWidget(tbsDetalhes);
  stkDetalhes->setObjectName(QStringLiteral("stkDetalhes"));
  auto* pnlEscolhidos = new QWidget(stkDetalhes);
  auto* le = new QVBoxLayout(pnlEscolhidos);
  le->setContentsMargins(0, 0, 0, 0);
  auto* lblEsc = new QLabel(QStringLiteral("Campos &Escolhidos"), pnlEscolhidos);
  le->addWidget(lblEsc);
  lstEscolhidos = new QListWidget(pnlEscolhidos);
  lstEscolhidos->setObjectName(QStringLiteral("lstEscolhidos"));
  // Several rows can be selected at once, so removing, moving and dropping all work on the whole
  // selection.
  lstEscolhidos->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstEscolhidos->setDragDropMode(QAbstractItemView::InternalMove);
  // Drop events reach the viewport and not the list itself, so the filter must sit there.
  // eventFilter then does the move through SoltaEscolhidos in place of the list's own handling.
  lstEscolhidos->viewport()->installEventFilter(this);
  lblEsc->setBuddy(lstEscolhidos);
  le->addWidget(lstEscolhidos);
  connect(lstEscolhidos, &QListWidget::itemDoubleClicked, this, [this] { Protegido([&] { btnExcluiClick(); }); });
  // Added first, so this panel is page 0 of the stack; EscolhidosClick goes back to it by that
  // index.
  stkDetalhes->addWidget(pnlEscolhidos);

  // The maintenance panel over one dictionary row.
  pnlManutencao = new QWidget(stkDetalhes);
  pnlManutencao->setObjectName(QStringLiteral("pnlManutencao"));
  auto* lm = new QVBoxLayout(pnlManutencao);
  auto* nav = new QHBoxLayout;
  // Like botao, but each action is followed by AjustaManutencao, because inserting, posting or
  // cancelling changes the dataset state that decides which edits are open.
  auto navega = [this, nav](QPushButton*& b, const char* nome, const char* texto, const std::function<void()>& f) {
    b = new QPushButton(QString::fromUtf8(texto), pnlManutencao);
    b->setObjectName(QLatin1String(nome));
    nav->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, f] {
      Protegido([&] {
        f();
        AjustaManutencao();
      });
    });
  };
  // Starts an insert. Append needs an active dataset, so a closed query is first opened with
  // CODUNI 0. paiNovo_ is worked out before Append because OnNewRecord reads it while the row is
  // being created.
  navega(btnMIncluir, "btnMIncluir", "+", [this] {
    if (!queManutencao->Active()) {
      queManutencao->ParamByName(QStringLiteral("CODUNI")).SetAsInteger(0);
      queManutencao->Open();
    }
    // The parent of the row current when the insert began.
    paiNovo_ = !queManutencao->IsEmpty() ? queManutencao->FieldByName(QStringLiteral("CODCAMPOPAI")).AsInteger() : 0;
    // With no row loaded, the parent is taken from the tree, making the new field a sibling of the
    // selected one: with field 11 under title 10 selected, paiNovo_ becomes 10.
    if (queManutencao->IsEmpty() && tvDisponiveis->currentItem()) {
      QTreeWidgetItem* pai = tvDisponiveis->currentItem()->parent();
      paiNovo_ = pai ? pai->data(0, rfdCodigo).toLongLong() : 0;
    }
    queManutencao->Append();
    ManutencaoParaTela();
  });
  navega(btnMExcluir, "btnMExcluir", "-", [this] {
    if (queManutencao->Active() && !queManutencao->IsEmpty()) queManutencao->Delete();
    ManutencaoParaTela();
  });
  // Edit passes through BeforeEdit, which may refuse the row by throwing.
  navega(btnMEditar, "btnMEditar", "Editar", [this] {
    if (queManutencao->Active() && !queManutencao->IsEmpty()) queManutencao->Edit();
  });
  // The typed values reach the row only through TelaParaManutencao, so it has to come before Post.
  // Refilling the panel afterwards shows what BeforePost changed, such as the cleared columns of a
  // title.
  navega(btnMGravar, "btnMGravar", "Gravar", [this] {
    if (!rfdEmEdicao(queManutencao)) return;
    TelaParaManutencao();
    queManutencao->Post();
    ManutencaoParaTela();
  });
  // Refilling the panel after Cancel discards the typed text, which Cancel alone would leave in
  // the controls.
  navega(btnMCancelar, "btnMCancelar", "Cancelar", [this] {
    if (rfdEmEdicao(queManutencao)) queManutencao->Cancel();
    ManutencaoParaTela();
  });
  navega(btnMAtualizar, "btnMAtualizar", "Atualizar", [this] { ManutencaoAtualiza(); });
  navega(btnMDup, "btnMDup", "Dup", [this] { ManutencaoDuplica(); });
  lm->addLayout(nav);
  auto* fm = new QFormLayout;
  auto edita = [this, fm](QLineEdit*& e, const char* nome, const char* rotulo) {
    e = new QLineEdit(pnlManutencao);
    e->setObjectName(QLatin1String(nome));
    fm->addRow(QString::fromUtf8(rotulo), e);
  };
  auto combo = [this, fm](QComboBox*& c, const char* nome, const char* rotulo) {
    c = new QComboBox(pnlManutencao);
    c->setObjectName(QLatin1String(nome));
    fm->addRow(QString::fromUtf8(rotulo), c);
  };
  // The box is kept low, and the filter on its viewport lets a double click open the text in a
  // larger dialog, handled in eventFilter.
  auto memo = [this, fm](QPlainTextEdit*& m, const char* nome, const char* rotulo) {
    m = new QPlainTextEdit(pnlManutencao);
    m->setObjectName(QLatin1String(nome));
    m->setMaximumHeight(60);
    m->viewport()->installEventFilter(this);
    fm->addRow(QString::fromUtf8(rotulo), m);
  };
  auto marca = [this, fm](QCheckBox*& c, const char* nome, const char* rotulo) {
    c = new QCheckBox(QString::fromUtf8(rotulo), pnlManutencao);
    c->setObjectName(QLatin1String(nome));
    fm->addRow(c);
  };
  edita(edtMCodUni, "edtMCodUni", "Cód.Único:");
  edita(edtMCodCampo, "edtMCodCampo", "Cód.Campo:");
  edita(edtMCodPai, "edtMCodPai", "Cód.Pai:");
  edita(edtMDescricao, "edtMDescricao", "Descrição:");
  edtMDescricao->setMaxLength(30);
  edita(edtMTamanho, "edtMTamanho", "Tamanho:");
  combo(cbMTipo, "cbMTipo", "Tipo:");
  for (const auto& t : rfdTipos) cbMTipo->addItem(QString::fromUtf8(t[1]), QString::fromUtf8(t[0]));
  // The item data are integers, so ManutencaoParaTela converts the column to int before looking it
  // up.
  combo(cbMAlinhamento, "cbMAlinhamento", "Alinhamento:");
  cbMAlinhamento->addItem(QStringLiteral("Esquerda"), 0);
  cbMAlinhamento->addItem(QStringLiteral("Direita"), 1);
  cbMAlinhamento->addItem(QStringLiteral("Centro"), 2);
  combo(cbMTotaliza, "cbMTotaliza", "Totaliza/Filtro:");
  for (const auto& t : rfdTotaliza) cbMTotaliza->addItem(QString::fromUtf8(t[1]), QString::fromUtf8(t[0]));
  edita(edtMMascara, "edtMMascara", "Máscara:");
  edtMMascara->setMaxLength(60);
  memo(memMExpressao, "memMExpressao", "Expressão:");
  memo(memMTabelas, "memMTabelas", "Tabelas:");
  memo(memMLigacao, "memMLigacao", "Ligações:");
  marca(chkMSoHierarquia, "chkMSoHierarquia", "Só hierarquia?");
  marca(chkMTovrela, "chkMTovrela", "Modelo Tovrela:");
  marca(chkMZerar, "chkMZerar", "Zerar na quebra?");
  // toggled also fires when ManutencaoParaTela sets the box from code, so the field controls
  // follow the loaded row as well as the user's click.
  connect(chkMSoHierarquia, &QCheckBox::toggled, this, [this] { AjustaManutencao(); });
  lm->addLayout(fm);
  stkDetalhes->addWidget(pnlManutencao);
  l->addWidget(stkDetalhes, 1);
  // Needs lstEscolhidos and the two remove buttons, so it comes after they are built.
  AtualizaBotoesEscolhidos();
}

// Builds the order list and, below it, the four subtotal levels. Arrays are indexed from 0 while
// object names and handlers count levels from 1: n = 2 gives chkQuebra3 and calls the handlers
// with level 3.
void TrelFormCadastro::MontaPaginaOrdem() {
  auto* l = new QVBoxLayout(tbsOrdem);
  odOrdem = new TOrigemDestino(tbsOrdem);
  odOrdem->setObjectName(QStringLiteral("odOrdem"));
  odOrdem->SetDisponiveisCaption(QStringLiteral("Campos &Disponíveis:"));
  odOrdem->SetEscolhidosCaption(QStringLiteral("Campos &Escolhidos:"));
  odOrdem->SetDisponiveisSorted(true);
  // Changes to the order relabel the subtotal levels through OrdemMudou.
  odOrdem->OnChange = [this](TOrigemDestino&) { OrdemMudou(); };
  l->addWidget(odOrdem, 1);

  pnlQuebras = new QGroupBox(QStringLiteral("Agrupar quebras (Sub-Totais):"), tbsOrdem);
  pnlQuebras->setObjectName(QStringLiteral("pnlQuebras"));
  auto* g = new QGridLayout(pnlQuebras);
  for (int n = 0; n < 4; ++n) {
    const QString sufixo = QString::number(n + 1);
    chkQuebra[n] = new QCheckBox(pnlQuebras);
    chkQuebra[n]->setObjectName(QStringLiteral("chkQuebra") + sufixo);
    btnQuebra[n] = new QPushButton(QStringLiteral("+"), pnlQuebras);
    btnQuebra[n]->setObjectName(QStringLiteral("btnQuebra") + sufixo);
    lblQtdQuebra[n] = new QLabel(pnlQuebras);
    lblQtdQuebra[n]->setObjectName(QStringLiteral("lblQtdQuebra") + sufixo);
    chkSalta[n] = new QCheckBox(QStringLiteral("Saltar página"), pnlQuebras);
    chkSalta[n]->setObjectName(QStringLiteral("chkSalta") + sufixo);
    g->addWidget(chkQuebra[n], n, 0);
    g->addWidget(btnQuebra[n], n, 1);
    g->addWidget(lblQtdQuebra[n], n, 2);
    g->addWidget(chkSalta[n], n, 3);
    // A copy local to this pass of the loop, so each slot captures its own level and not the loop
    // counter.
    const int nivel = n + 1;
    // clicked and not toggled: setting these boxes from code must not run the handlers, which are
    // meant for a choice made by the user.
    connect(chkQuebra[n], &QCheckBox::clicked, this, [this, nivel] { Protegido([&] { chkQuebraClick(nivel); }); });
    connect(chkSalta[n], &QCheckBox::clicked, this, [this, nivel] { Protegido([&] { chkSaltaClick(nivel); }); });
    connect(btnQuebra[n], &QPushButton::clicked, this, [this, nivel] {
      Protegido([&] {
        if (Mudando()) EscolheCamposQuebra(nivel);
      });
    });
  }
  chkReimprime = new QCheckBox(QStringLiteral("Reimprimir quebras após o salto de página?"), pnlQuebras);
  chkReimprime->setObjectName(QStringLiteral("chkReimprime"));
  connect(chkReimprime, &QCheckBox::clicked, this, [this] { Protegido([&] { ResumoChange(); }); });
  // Row 4 lies below the level rows 0 to 3 and spans their four columns.
  g->addWidget(chkReimprime, 4, 0, 1, 4);
  l->addWidget(pnlQuebras);
  // Writes to the controls created above, so it stays last.
  RotulaQuebras();
}

// ---- the dictionary tree ------------------------------------------------------------------------

void TrelFormCadastro::AbreDicionario() {
  // The tree is kept while the family is the same and the query is still open; either a new family
  // or a closed query reloads it.
  if (familiaDicionario_ == Familia && queDisponiveis->Active()) return;
  familiaDicionario_ = Familia;
  for (db::Query* q : {queDisponiveis, queProcura}) {
    q->Close();
    q->ParamByName(QStringLiteral("PROGRAMA")).SetAsString(Familia);
    q->Open();
  }
  CarregaArvore();
}

// Builds the tree in two passes. The rows are sorted by parent code, so a child can come before
// its parent: a row under parent 20 is read before row 20 itself if that one hangs from 90. The
// first pass creates all items and indexes them by CODCAMPO, and the second links them.
void TrelFormCadastro::CarregaArvore() {
  tvDisponiveis->clear();
  arvoreCarregada_ = true;
  if (!queDisponiveis->Active()) return;
  QHash<qint64, QTreeWidgetItem*> porCodigo;
  QList<QPair<QTreeWidgetItem*, qint64>> itens;
  for (queDisponiveis->First(); !queDisponiveis->Eof(); queDisponiveis->Next()) {
    auto* item = new QTreeWidgetItem;
    const qint64 codigo = queDisponiveis->FieldByName(QStringLiteral("CODCAMPO")).AsInteger();
    const bool titulo = queDisponiveis->FieldByName(QStringLiteral("SOHIERARQUIA")).AsString() == QStringLiteral("S");
    const QString tipo = queDisponiveis->FieldByName(QStringLiteral("TIPO")).AsString();
    item->setText(0, queDisponiveis->FieldByName(QStringLiteral("DESCRICAO")).AsString());
    item->setData(0, rfdCodigo, codigo);
    item->setData(0, rfdCodUni, queDisponiveis->FieldByName(QStringLiteral("CODUNI")).AsInteger());
    item->setData(0, rfdTitulo, titulo);
    item->setData(0, rfdTipo, tipo);
    item->setData(0, rfdImagemNo, rfdImagem(tipo, titulo));
    // When a CODCAMPO repeats, the first row read becomes the parent for children of that code;
    // the later ones still get items of their own.
    if (!porCodigo.contains(codigo)) porCodigo.insert(codigo, item);
    itens.append({item, queDisponiveis->FieldByName(QStringLiteral("CODCAMPOPAI")).AsInteger()});
  }
  for (const auto& [item, pai] : itens) {
    QTreeWidgetItem* p = porCodigo.value(pai);
    // A row whose parent was not read goes to the top level. The second test does the same for a
    // row that names itself as parent, which cannot be its own child.
    if (p && p != item)
      p->addChild(item);
    else
      tvDisponiveis->addTopLevelItem(item);
  }
}

QTreeWidgetItem* TrelFormCadastro::ItemSelecionado() const { return tvDisponiveis->currentItem(); }

// Text that parses as a whole number is compared with CODCAMPO alone, so "15" finds code 15 and
// not a label starting with 15. Other text is matched against the whole label first and by prefix
// only if that fails, ignoring case, so "val" can find "Valor" but a field named exactly "Val"
// wins. With no match the selection stays as it is.
void TrelFormCadastro::LocalizaCampo(const QString& codigoOuRotulo) {
  const QString texto = codigoOuRotulo.trimmed();
  if (texto.isEmpty()) return;
  bool numero = false;
  const qint64 codigo = texto.toLongLong(&numero);
  QTreeWidgetItem* achado = nullptr;
  for (QTreeWidgetItemIterator it(tvDisponiveis); *it && !achado; ++it) {
    if (numero ? (*it)->data(0, rfdCodigo).toLongLong() == codigo
               : (*it)->text(0).compare(texto, Qt::CaseInsensitive) == 0)
      achado = *it;
  }
  if (!achado && !numero) {
    for (QTreeWidgetItemIterator it(tvDisponiveis); *it && !achado; ++it)
      if ((*it)->text(0).startsWith(texto, Qt::CaseInsensitive)) achado = *it;
  }
  if (!achado) return;
  // Making the item current also loads its row into the panel in maintenance mode, through
  // currentItemChanged.
  tvDisponiveis->setCurrentItem(achado);
  tvDisponiveis->scrollToItem(achado);
}

// ---- choosing detail fields ----------------------------------------------------------------------

void TrelFormCadastro::FolhasDe(QTreeWidgetItem* item, QStringList& rotulos) {
  // Walks the branch depth first, so the labels come out in the order the tree shows them. An item
  // with children adds its descendants and not its own label.
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* filho = item->child(i);
    if (filho->childCount() > 0) {
      FolhasDe(filho, rotulos);
    } else {
      // Moves the current item along, so after the walk the last leaf is the current one and no
      // longer the title the caller started from.
      tvDisponiveis->setCurrentItem(filho);
      rotulos << filho->text(0);
    }
  }
}

void TrelFormCadastro::btnIncluiClick() {
  if (!CopiaEditando()) return;
  QTreeWidgetItem* item = ItemSelecionado();
  // Mudando is asked after the selection is checked, so a click with nothing selected does not
  // reach it.
  if (!item || !Mudando()) return;
  QStringList rotulos;
  // A title brings in all the leaves below it, a leaf just itself. Labels already chosen are added
  // again, since the list accepts duplicates; AtualizaCamposOrdem removes them for its own
  // candidates.
  if (item->childCount() > 0) {
    tvDisponiveis->expandRecursively(tvDisponiveis->indexFromItem(item));
    FolhasDe(item, rotulos);
  } else {
    rotulos << item->text(0);
  }
  lstEscolhidos->addItems(rotulos);
  AtualizaBotoesEscolhidos();
}

void TrelFormCadastro::btnIncluiTodosClick() {
  if (!Mudando()) return;
  for (int i = 0; i < tvDisponiveis->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tvDisponiveis->topLevelItem(i);
    if (item->childCount() == 0) lstEscolhidos->addItem(item->text(0));
  }
  AtualizaBotoesEscolhidos();
}

void TrelFormCadastro::btnExcluiClick() {
  if (!Mudando()) return;
  // Deleting a QListWidgetItem takes it out of its list. selectedItems returns a separate list of
  // pointers, so the loop is not disturbed by the removals.
  for (QListWidgetItem* item : lstEscolhidos->selectedItems()) delete item;
  AtualizaBotoesEscolhidos();
}

void TrelFormCadastro::btnExcluiTodosClick() {
  if (!Mudando()) return;
  lstEscolhidos->clear();
  AtualizaBotoesEscolhidos();
}

void TrelFormCadastro::btnSobeClick() {
  if (!Mudando()) return;
  // The current item is remembered across the move and set again with the Current flag alone,
  // which moves the focus without changing which rows are selected.
  QListWidgetItem* atual = lstEscolhidos->currentItem();
  SobeSelecionados(lstEscolhidos);
  if (atual) lstEscolhidos->setCurrentItem(atual, QItemSelectionModel::Current);
}

void TrelFormCadastro::btnDesceClick() {
  if (!Mudando()) return;
  QListWidgetItem* atual = lstEscolhidos->currentItem();
  DesceSelecionados(lstEscolhidos);
  if (atual) lstEscolhidos->setCurrentItem(atual, QItemSelectionModel::Current);
}

// Moves the selected rows to the drop position, keeping their relative order. A position of -1, or
// one past the end, means the end of the list.
void TrelFormCadastro::SoltaEscolhidos(int posicao) {
  if (!Mudando()) return;
  QList<int> linhas;
  for (int i = 0; i < lstEscolhidos->count(); ++i)
    if (lstEscolhidos->item(i)->isSelected()) linhas << i;
  if (linhas.isEmpty()) return;
  if (posicao < 0 || posicao > lstEscolhidos->count()) posicao = lstEscolhidos->count();
  // The last selected goes first, each one before the one placed last.
  QList<QListWidgetItem*> itens;
  // Rows are taken from the bottom up so the remaining indexes stay valid, and the target drops by
  // one for each row taken from above it. With A B C D E, B and D selected and a drop on E,
  // posicao goes 4, 3, 2 and the list becomes A C E.
  for (int k = linhas.size() - 1; k >= 0; --k) {
    if (linhas[k] < posicao) --posicao;
    itens.prepend(lstEscolhidos->takeItem(linhas[k]));
  }
  // Inserting backwards at the same position pushes the earlier insertions down: at 2, D gives A C
  // D E and then B gives A C B D E. takeItem loses the selection, so it is set again here.
  for (int k = itens.size() - 1; k >= 0; --k) {
    lstEscolhidos->insertItem(posicao, itens[k]);
    itens[k]->setSelected(true);
  }
}

void TrelFormCadastro::AtualizaBotoesEscolhidos() {
  // The buttons depend on the list having rows, not on a selection, so call this after each change
  // in the number of rows.
  const bool tem = lstEscolhidos->count() > 0;
  btnExclui->setEnabled(tem);
  btnExcluiTodos->setEnabled(tem);
}

bool TrelFormCadastro::eventFilter(QObject* o, QEvent* e) {
  if (o == lstEscolhidos->viewport() && e->type() == QEvent::Drop) {
    auto* d = static_cast<QDropEvent*>(e);
    // A drop below the last row has no valid index and is passed as -1, which SoltaEscolhidos
    // reads as the end.
    const QModelIndex i = lstEscolhidos->indexAt(d->position().toPoint());
    Protegido([&] { SoltaEscolhidos(i.isValid() ? i.row() : -1); });
    // The rows have already been moved. A drag that ended as MoveAction would make the view remove
    // the selected rows as the source, so the action is set to ignore, and returning true keeps
    // the list's own drop code from running.
    d->setDropAction(Qt::IgnoreAction);
    d->accept();
    return true;
  }
  if (e->type() == QEvent::MouseButtonDblClick && pnlManutencao->isVisible()) {
    // The long texts of the dictionary row open in a dialog of their own.
    struct {
      QPlainTextEdit* memo;
      const char* titulo;
    } const memos[] = {{memMExpressao, "Expressão"}, {memMTabelas, "Tabelas"}, {memMLigacao, "Ligação"}};
    for (const auto& m : memos) {
      // The filter is installed on the viewports, so the event's object is compared with those and
      // not with the memos.
      if (o != m.memo->viewport()) continue;
      QDialog d(this);
      d.setWindowTitle(QString::fromUtf8(m.titulo));
      auto* l = new QVBoxLayout(&d);
      auto* texto = new QPlainTextEdit(m.memo->toPlainText(), &d);
      texto->setReadOnly(m.memo->isReadOnly());
      l->addWidget(texto);
      auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
      connect(botoes, &QDialogButtonBox::accepted, &d, &QDialog::accept);
      connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
      l->addWidget(botoes);
      // OK copies the text back to the memo in the panel, not to the dataset; it reaches the row
      // when TelaParaManutencao runs. A read-only memo is shown but not written.
      if (d.exec() == QDialog::Accepted && !m.memo->isReadOnly()) m.memo->setPlainText(texto->toPlainText());
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

// ---- order candidates ---------------------------------------------------------------------------

void TrelFormCadastro::AtualizaCamposOrdem() {
  // Recomputes which chosen detail fields can be ordered by. For chosen labels Nome, Foto, Valor,
  // Nome with Foto of type B, the candidates become Nome and Valor; if the order held Foto and
  // Valor, it shrinks to Valor and Nome is left as available.
  QStringList candidatos = CamposEscolhidos();
  candidatos.removeDuplicates();
  // Runs backwards so that removeAt does not shift the entries still to be checked.
  for (int i = static_cast<int>(candidatos.size()) - 1; i >= 0; --i) {
    queCampoRotulo->Close();
    queCampoRotulo->ParamByName(QStringLiteral("PROGRAMA")).SetAsString(Familia);
    queCampoRotulo->ParamByName(QStringLiteral("DESCRICAO")).SetAsString(candidatos[i]);
    queCampoRotulo->Open();
    // A label that the family's dictionary does not have is dropped, as are those marked X and the
    // types B, R and M.
    bool fica = !queCampoRotulo->Eof();
    if (fica) {
      const QString totaliza = queCampoRotulo->FieldByName(QStringLiteral("TOTALIZA")).AsString();
      const QString tipo = queCampoRotulo->FieldByName(QStringLiteral("TIPO")).AsString();
      fica = totaliza != QStringLiteral("X") && tipo != QStringLiteral("B") && tipo != QStringLiteral("R") &&
             tipo != QStringLiteral("M");
    }
    queCampoRotulo->Close();
    if (!fica) candidatos.removeAt(i);
  }
  // The existing order keeps its sequence and loses just the labels that are no longer candidates.
  // What remains is taken out of the available side, so a label is not on both sides.
  const QStringList ordemAntes = odOrdem->Escolhidos();
  QStringList ordem;
  for (const QString& r : ordemAntes)
    if (candidatos.contains(r)) ordem << r;
  for (const QString& r : ordem) candidatos.removeAll(r);
  odOrdem->SetDisponiveis(candidatos);
  // The order is rewritten only when something dropped out, and then the subtotal labels, which
  // depend on it, are redone.
  if (ordem != ordemAntes) {
    odOrdem->SetEscolhidos(ordem);
    RotulaQuebras();
  }
  odOrdem->AtualizaBotoes();
}

void TrelFormCadastro::OrdemMudou() {
  if (!Mudando()) return;
  RotulaQuebras();
  AjustaPersonalizado();
}

// ---- dictionary maintenance ----------------------------------------------------------------------

bool TrelFormCadastro::PodeManutencao() {
  // User code 0 passes without a lookup. For others the access is looked up by window class:
  // ClasseJanelaFamilia if set, otherwise the nearest parent that inherits TrelFormImpressao. With
  // neither, the answer is no. Of the five flags filled in, especiais alone decides.
  if (dm_.CodUsuLogado == 0) return true;
  QString classe = ClasseJanelaFamilia;
  for (QWidget* w = parentWidget(); w && classe.isEmpty(); w = w->parentWidget())
    if (w->inherits("TrelFormImpressao")) classe = QString::fromLatin1(w->metaObject()->className());
  if (classe.isEmpty()) return false;
  bool incluir = false, alterar = false, excluir = false, prop = false, especiais = false;
  dm_.PegaAcessoForm(classe, incluir, alterar, excluir, prop, especiais);
  return especiais;
}

void TrelFormCadastro::ManutencaoClick() {
  // A refused or repeated request changes nothing but still refreshes the menu.
  if (manutencao_ || !PodeManutencao()) {
    AtualizaMenu();
    return;
  }
  manutencao_ = true;
  stkDetalhes->setCurrentWidget(pnlManutencao);
  // The tab may be disabled when no definition is being edited, yet maintenance works on the
  // dictionary and needs it. EscolhidosClick puts the tab back to what CopiaEditando says.
  pgcRelatorio->setTabEnabled(pgcRelatorio->indexOf(tbsDetalhes), true);
  for (QPlainTextEdit* m : {memMExpressao, memMTabelas, memMLigacao}) m->setReadOnly(false);
  QTreeWidgetItem* item = tvDisponiveis->currentItem();
  queManutencao->Close();
  queManutencao->ParamByName(QStringLiteral("CODUNI")).SetAsInteger(item ? item->data(0, rfdCodUni).toLongLong() : 0);
  queManutencao->Open();
  ManutencaoParaTela();
  AtualizaMenu();
}

void TrelFormCadastro::EscolhidosClick() {
  if (!manutencao_) {
    AtualizaMenu();
    return;
  }
  // A pending edit is saved, not dropped. If Post throws, the lines below do not run, so the panel
  // stays in maintenance mode with the row still open.
  if (rfdEmEdicao(queManutencao)) {
    TelaParaManutencao();
    queManutencao->Post();
  }
  queManutencao->Close();
  manutencao_ = false;
  stkDetalhes->setCurrentIndex(0);
  pgcRelatorio->setTabEnabled(pgcRelatorio->indexOf(tbsDetalhes), CopiaEditando());
  AtualizaMenu();
}

// Starts a new row filled from the current one and leaves it in insert state for the user to name
// and save. Values typed but not yet saved go into the copy, while the original row is left as
// stored.
void TrelFormCadastro::ManutencaoDuplica() {
  if (!queManutencao->Active() || queManutencao->IsEmpty()) return;
  if (rfdEmEdicao(queManutencao)) TelaParaManutencao();
  QHash<QString, QVariant> valores;
  for (int i = 0; i < queManutencao->FieldCount(); ++i) {
    const db::Field& f = queManutencao->Fields(i);
    valores.insert(f.FieldName().toUpper(), f.Value());
  }
  // Cancelled after the values were collected and before Append, so the pending changes live on
  // only in the copy.
  if (rfdEmEdicao(queManutencao)) queManutencao->Cancel();
  paiNovo_ = valores.value(QStringLiteral("CODCAMPOPAI")).toLongLong();
  queManutencao->Append();
  for (int i = 0; i < queManutencao->FieldCount(); ++i) {
    db::Field& f = queManutencao->Fields(i);
    const QString nome = f.FieldName().toUpper();
    // Both codes keep the new number given by OnNewRecord, and the label stays empty so the user
    // has to supply one.
    if (nome == QLatin1String("CODUNI") || nome == QLatin1String("CODCAMPO") || nome == QLatin1String("DESCRICAO"))
      continue;
    Ignora("TrelFormCadastro::ManutencaoDuplica", "a column that cannot be copied is skipped",
           [&] { f.SetValue(valores.value(nome)); });
  }
  // The loop above has just copied the source row's mark over the default from OnNewRecord, so it
  // is set again for the user making the copy.
  queManutencao->FieldByName(QStringLiteral("TOVRELA"))
      .SetAsString(UsuarioTovrela() ? QStringLiteral("S") : QStringLiteral("N"));
  ManutencaoParaTela();
}

void TrelFormCadastro::ManutencaoAtualiza() {
  if (rfdEmEdicao(queManutencao)) return;
  // Remembered as a code because CarregaArvore deletes the items; LocalizaCampo then finds the new
  // item by that number.
  const QVariant atual = tvDisponiveis->currentItem() ? tvDisponiveis->currentItem()->data(0, rfdCodigo) : QVariant();
  queDisponiveis->Close();
  queDisponiveis->Open();
  queProcura->Close();
  queProcura->Open();
  CarregaArvore();
  if (atual.isValid()) LocalizaCampo(atual.toString());
}

void TrelFormCadastro::ManutencaoParaTela() {
  // Decides whether there is a row to show. Outside browse state the row being edited or inserted
  // counts whatever its RecNo.
  const bool tem = queManutencao->Active() && !queManutencao->IsEmpty() &&
                   (queManutencao->State() != db::DataSetState::Browse || queManutencao->RecNo() > 0);
  auto texto = [&](const char* c) {
    return tem ? queManutencao->FieldByName(QLatin1String(c)).AsString() : QString();
  };
  edtMCodUni->setText(texto("CODUNI"));
  edtMCodCampo->setText(texto("CODCAMPO"));
  edtMCodPai->setText(texto("CODCAMPOPAI"));
  edtMDescricao->setText(texto("DESCRICAO"));
  edtMTamanho->setText(texto("TAMANHO"));
  // An empty or unknown letter makes findData return -1, which leaves the combo blank.
  cbMTipo->setCurrentIndex(cbMTipo->findData(texto("TIPO")));
  // Guarded by tem because an empty text converts to 0, which would select "Esquerda" with no row
  // loaded.
  cbMAlinhamento->setCurrentIndex(tem ? cbMAlinhamento->findData(texto("ALINHAMENTO").toInt()) : -1);
  cbMTotaliza->setCurrentIndex(cbMTotaliza->findData(texto("TOTALIZA")));
  edtMMascara->setText(texto("MASCARA"));
  memMExpressao->setPlainText(texto("EXPRESSAO"));
  memMTabelas->setPlainText(texto("TABELAS"));
  memMLigacao->setPlainText(texto("LIGACAO"));
  chkMSoHierarquia->setChecked(texto("SOHIERARQUIA") == QStringLiteral("S"));
  chkMTovrela->setChecked(texto("TOVRELA") == QStringLiteral("S"));
  chkMZerar->setChecked(texto("ZERARNAQUEBRA") == QStringLiteral("S"));
  AjustaManutencao();
}

// Copies the panel into the row and does nothing outside Edit or Insert. A column is written only
// when its text differs, and empty text becomes null, so a column that was null stays null.
void TrelFormCadastro::TelaParaManutencao() {
  if (!rfdEmEdicao(queManutencao)) return;
  auto poe = [this](const char* c, const QString& v) {
    db::Field& f = queManutencao->FieldByName(QLatin1String(c));
    if (v.isEmpty()) {
      if (!f.IsNull()) f.Clear();
    } else if (f.IsNull() || f.AsString() != v) {
      f.SetAsString(v);
    }
  };
  auto sn = [](QCheckBox* c) { return c->isChecked() ? QStringLiteral("S") : QStringLiteral("N"); };
  // The codes identify the row and link the tree, so they are taken from the panel just for a new
  // one.
  if (queManutencao->State() == db::DataSetState::Insert) {
    poe("CODUNI", edtMCodUni->text().trimmed());
    poe("CODCAMPO", edtMCodCampo->text().trimmed());
    poe("CODCAMPOPAI", edtMCodPai->text().trimmed());
  }
  poe("DESCRICAO", edtMDescricao->text());
  poe("TAMANHO", edtMTamanho->text().trimmed());
  poe("TIPO", cbMTipo->currentData().toString());
  poe("ALINHAMENTO", cbMAlinhamento->currentIndex() >= 0 ? cbMAlinhamento->currentData().toString() : QString());
  poe("TOTALIZA", cbMTotaliza->currentData().toString());
  poe("MASCARA", edtMMascara->text());
  poe("EXPRESSAO", memMExpressao->toPlainText());
  poe("TABELAS", memMTabelas->toPlainText());
  poe("LIGACAO", memMLigacao->toPlainText());
  poe("SOHIERARQUIA", sn(chkMSoHierarquia));
  poe("TOVRELA", sn(chkMTovrela));
  poe("ZERARNAQUEBRA", sn(chkMZerar));
}

void TrelFormCadastro::AjustaManutencao() {
  const bool inserindo = queManutencao->State() == db::DataSetState::Insert;
  // The codes and the label can be typed only during an insert. The label is locked with them
  // because order fields are looked up in the dictionary by it.
  for (QLineEdit* e : {edtMCodUni, edtMCodCampo, edtMCodPai, edtMDescricao}) {
    e->setReadOnly(!inserindo);
    e->setEnabled(inserindo);
  }
  // A title has no use for the field settings. The checkbox is read instead of the column, so the
  // controls react before the row is saved.
  const bool campo = !chkMSoHierarquia->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{cbMTipo, cbMAlinhamento, cbMTotaliza, edtMMascara, memMExpressao,
                                                    memMTabelas, memMLigacao, edtMTamanho})
    w->setEnabled(campo);
}
