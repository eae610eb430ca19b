// The document formatter: creation, the tree of groups and layouts, modes,
// per-layout rights, new, change, save, cancel, delete and copy.
#include "print/frmRelDoc.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/dmRelDoc.h"
#include "base/frmFiltros.h"
#include "base/hierarquia.h"
#include "base/menuEdicao.h"
#include "base/report/arvoreGrupos.h"
#include "base/report/dmSegRel.h"
#include "base/report/fraRelSeg.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace {

const char* const kRelDocConfirme = "Confirme ou cancele as informações primeiro.";
const char* const kRelDocSoRelatorios = "Opção válida somente para relatórios.";
const char* const kRelDocSoEdicao = "Somente relatórios podem ser vistos no modo de edição.";
const char* const kRelDocSoAlterados = "Somente relatórios podem ser alterados por esta tela.";
const char* const kRelDocSoExcluidos = "Somente relatórios podem ser excluídos por esta tela.";
const char* const kRelDocTovrelaAltera = "Somente o usuário Tovrela pode alterar este relatório.";
const char* const kRelDocTovrelaExclui = "Somente o usuário Tovrela pode excluir este relatório.";
const char* const kRelDocChave = "Já existe uma linha no Banco de Dados com este código ou este nome.";

constexpr int kRelDocPapelChave = Qt::UserRole;
constexpr int kRelDocPapelGrau = Qt::UserRole + 1;
constexpr int kRelDocPapelNome = Qt::UserRole + 2;
constexpr int kRelDocGrauRelatorio = 5;
// The parent key of the nodes shown at the top.
constexpr qint64 kRelDocRaiz = arvoreGrupos::kRaiz;

QString RelDocTxt(const char* s) { return QString::fromUtf8(s); }

using TRelDocMarca = arvoreGrupos::TMarca;

void RelDocExpande(QTreeWidgetItem* it, bool expande) {
  it->setExpanded(expande);
  for (int i = 0; i < it->childCount(); ++i) RelDocExpande(it->child(i), expande);
}

// The search line of the tree and group queries (prefix "TSIIMP." or none).
QString RelDocCondicaoPesquisa(const QString& prefixo) {
  return QStringLiteral("AND UPPER(CAST(%1CODREL AS VARCHAR(10)) || COALESCE(%1NOME, '')) LIKE :PESQUISA ESCAPE '!'")
      .arg(prefixo);
}

}  // namespace

QString PadraoPesquisa(const QString& texto) {
  QString t;
  for (QChar c : texto.toUpper()) {
    if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_')) t += QLatin1Char('!');
    t += c;
  }
  return QLatin1Char('%') + t + QLatin1Char('%');
}

const QList<TTelaRelDoc>& TelasRelDoc() {
  static const QList<TTelaRelDoc> telas = {
      {"TfrmRelDoc", "FOLRELDOC", "Formatador de Documentos - Diversos"},
      {"TFRelDocEst", "FREEEST", "Formatador de Documentos Freerep"},
      {"TFRelDocFin", "FREEFIN", "Formatador de Documentos Freerep"},
      {"TFRelDocArm", "FREEARM", "Formatador de Documentos Freerep"},
      {"TFRelDocCtb", "FREECTB", "Formatador de Documentos Freerep"},
      {"TFRelDocCbz", "FREECBZ", "Formatador de Documentos Freerep"},
      {"TFRelDocCtc", "FREECTC", "Formatador de Documentos Freerep"},
      {"TFRelDocInv", "FREEINV", "Formatador de Documentos Freerep"},
      {"TFRelDocFol", "FREEFOL", "Formatador de Documentos Freerep"},
      {"TFRelDocImb", "FREEIMB", "Formatador de Documentos Freerep"},
      {"TFRelDocLvr", "FREELVR", "Formatador de Documentos Freerep"},
      {"TFRelDocMts", "FREEMTS", "Formatador de Documentos Freerep"},
      {"TFRelDocSem", "FREESEM", "Formatador de Documentos Freerep"},
      {"TFRelDocPrd", "FREEPRD", "Formatador de Documentos Freerep"},
      {"TFRelDocSrv", "FREESRV", "Formatador de Documentos Freerep"},
      {"TFRelDocCtr", "FREECTR", "Formatador de Contratos"},
      {"TFRelDocAgr", "FREEAGR", "Formatador de Documentos Freerep"},
      {"TFRelDocImp", "FREEIMP", "Formatador de Documentos Freerep"},
      {"TFRelDocWms", "FREEWMS", "Formatador de Documentos Freerep"},
  };
  return telas;
}

namespace {
const TTelaRelDoc& RelDocTela(const char* classe) {
  for (const TTelaRelDoc& t : TelasRelDoc())
    if (qstrcmp(t.classe, classe) == 0) return t;
  return TelasRelDoc().first();
}
}  // namespace

#define DV_RELDOC_CONSTRUTOR(Classe)                                                                       \
  Classe::Classe(QWidget* parent)                                                                          \
      : TfrmRelDoc(QLatin1String(RelDocTela(#Classe).tipo), QString::fromUtf8(RelDocTela(#Classe).caption), \
                   parent) {                                                                               \
    FormCreate();                                                                                          \
  }
DV_RELDOC_CONSTRUTOR(TFRelDocEst)
DV_RELDOC_CONSTRUTOR(TFRelDocFin)
DV_RELDOC_CONSTRUTOR(TFRelDocArm)
DV_RELDOC_CONSTRUTOR(TFRelDocCtb)
DV_RELDOC_CONSTRUTOR(TFRelDocCbz)
DV_RELDOC_CONSTRUTOR(TFRelDocCtc)
DV_RELDOC_CONSTRUTOR(TFRelDocInv)
DV_RELDOC_CONSTRUTOR(TFRelDocFol)
DV_RELDOC_CONSTRUTOR(TFRelDocImb)
DV_RELDOC_CONSTRUTOR(TFRelDocLvr)
DV_RELDOC_CONSTRUTOR(TFRelDocMts)
DV_RELDOC_CONSTRUTOR(TFRelDocSem)
DV_RELDOC_CONSTRUTOR(TFRelDocPrd)
DV_RELDOC_CONSTRUTOR(TFRelDocSrv)
DV_RELDOC_CONSTRUTOR(TFRelDocCtr)
DV_RELDOC_CONSTRUTOR(TFRelDocAgr)
DV_RELDOC_CONSTRUTOR(TFRelDocImp)
DV_RELDOC_CONSTRUTOR(TFRelDocWms)
#undef DV_RELDOC_CONSTRUTOR

// ---- creation ---------------------------------------------------------------------------------

TfrmRelDoc::TfrmRelDoc(QWidget* parent)
    : TfrmRelDoc(QStringLiteral("FOLRELDOC"), QStringLiteral("Formatador de Documentos - Diversos"), parent) {
  FormCreate();
}

TfrmRelDoc::TfrmRelDoc(const QString& tipo, const QString& caption, QWidget* parent) : TfTovr1DB(parent) {
  setObjectName(QStringLiteral("frmRelDoc"));
  // 1. The default caption; 2. the module's kind and caption.
  setWindowTitle(QStringLiteral("Formatador de Documentos Freerep"));
  Tipo = tipo;
  setWindowTitle(caption);
  Tabela = QStringLiteral("TSIIMP");
  OrdemAtual = QStringLiteral("NOME");
  Monta();
}

TfrmRelDoc::~TfrmRelDoc() {
  disconnect(treRelDoc, nullptr, this, nullptr);
  for (db::DataSet* ds : {static_cast<db::DataSet*>(dsetSingle), static_cast<db::DataSet*>(queArvore)}) {
    ds->AfterScroll = nullptr;
    ds->AfterOpen = nullptr;
    ds->BeforeClose = nullptr;
  }
  delete repDoc;
  repDoc = nullptr;
}

void TfrmRelDoc::Monta() {
  TDmTSI* dm = basesForm::Modulo();
  db::Connection* c = dm ? &dm->dba : nullptr;
  // The layout list, written back through fixed statements.
  updSingle = new db::UpdateSQL(this);
  updSingle->setObjectName(QStringLiteral("updSingle"));
  updSingle->ModifySQL = {QStringLiteral("UPDATE TSIIMP SET NOME = :NOME, PARAMSGEN = :PARAMSGEN, "
                                         "CODGRUPOREL = :CODGRUPOREL, TOVRELA = :TOVRELA"),
                          QStringLiteral("WHERE CODREL = :OLD_CODREL AND TIPO = :OLD_TIPO AND CODEMP = :OLD_CODEMP")};
  updSingle->InsertSQL = {QStringLiteral("INSERT INTO TSIIMP (CODREL, TIPO, CODEMP, NOME, PARAMSGEN, CODGRUPOREL, "
                                         "LAYOUT, GRAFIC, TOVRELA)"),
                          QStringLiteral("VALUES (:CODREL, :TIPO, :CODEMP, :NOME, :PARAMSGEN, :CODGRUPOREL, :LAYOUT, "
                                         ":GRAFIC, :TOVRELA)")};
  updSingle->DeleteSQL = {
      QStringLiteral("DELETE FROM TSIIMP WHERE CODREL = :OLD_CODREL AND TIPO = :OLD_TIPO AND CODEMP = :OLD_CODEMP")};
  dsetSingle->RequestLive = false;
  dsetSingle->UpdateObject = updSingle;
  using T = db::FieldType;
  dsetSingle->AddField(QStringLiteral("CODEMP"), T::SmallInt);
  dsetSingle->AddField(QStringLiteral("NOME"), T::String, 40).DisplayLabel = QStringLiteral("Nome");
  dsetSingle->AddField(QStringLiteral("CODREL"), T::Integer).DisplayLabel = QStringLiteral("Código");
  dsetSingle->AddField(QStringLiteral("TIPO"), T::String, 20);
  dsetSingle->AddField(QStringLiteral("LAYOUT"), T::Memo);
  dsetSingle->AddField(QStringLiteral("GRAFIC"), T::Memo);
  dsetSingle->AddField(QStringLiteral("PARAMSGEN"), T::Memo);
  dsetSingle->AddField(QStringLiteral("CODGRUPOREL"), T::Integer).DisplayLabel = QStringLiteral("Grupo");
  dsetSingle->AddField(QStringLiteral("TOVRELA"), T::String, 1).DisplayLabel = QStringLiteral("Modelo TOVRELA");
  dsetSingle->SQL = QStringList{
      QStringLiteral("SELECT CODEMP, NOME, CODREL, TIPO, LAYOUT, GRAFIC, PARAMSGEN, CODGRUPOREL, TOVRELA"),
      QStringLiteral("FROM TSIIMP"), QStringLiteral("WHERE TIPO = :TIPO AND CODEMP = :CODEMP"),
      QStringLiteral("AND CODREL IS NOT NULL"), CondicaoVisibilidadeRelatorios(), QStringLiteral("ORDER BY NOME")};
  dsetSingle->OnNewRecord = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    ds.FieldByName(QStringLiteral("TIPO")).SetAsString(Tipo);
    // New rows are never standard ones, whoever makes them.
    db::Field& tovrela = ds.FieldByName(QStringLiteral("TOVRELA"));
    const bool somenteLeitura = tovrela.ReadOnly;
    tovrela.ReadOnly = false;
    tovrela.SetAsString(QStringLiteral("N"));
    tovrela.ReadOnly = somenteLeitura;
    ds.FieldByName(QStringLiteral("CODGRUPOREL")).SetAsInteger(0);
  };
  dsetSingle->AfterScroll = [this](db::DataSet&) { MostraRegistro(); };
  dsetSingle->OnPostError = [this](db::DataSet&, const std::exception& e) {
    DesfazTransacao();
    if (dynamic_cast<const db::EKeyViolation*>(&e)) throw db::EKeyViolation(RelDocTxt(kRelDocChave));
    throw;
  };
  dsetSingle->OnDeleteError = [this](db::DataSet&, const std::exception&) {
    DesfazTransacao();
    throw;
  };

  auto cria = [this, c](db::Query*& q, const char* nome, QStringList sql) {
    q = new db::Query(this, c);
    q->setObjectName(QLatin1String(nome));
    q->SQL = std::move(sql);
  };
  // Groups of the visible layouts with their parents (no alias: the
  // visibility condition names TSIIMP).
  cria(queGrupos, "queGrupos",
       {QStringLiteral("SELECT DISTINCT COALESCE(TSIIMP.CODGRUPOREL, 0) AS CODGRUPOREL, G.CODGRUPORELPAI"),
        QStringLiteral("FROM TSIIMP LEFT JOIN TSIGRE G ON G.CODGRUPOREL = TSIIMP.CODGRUPOREL"),
        QStringLiteral("WHERE TSIIMP.TIPO = :TIPO AND TSIIMP.CODEMP = :CODEMP AND TSIIMP.CODREL IS NOT NULL"),
        CondicaoVisibilidadeRelatorios()});
  cria(queGrupoPai, "queGrupoPai",
       {QStringLiteral("SELECT CODGRUPORELPAI FROM TSIGRE WHERE CODGRUPOREL = :CODGRUPOREL")});
  cria(queGrupoRel, "queGrupoRel",
       {QStringLiteral("SELECT CODGRUPOREL, DESCRGRUPOREL FROM TSIGRE WHERE CODGRUPOREL <> 0"),
        QStringLiteral("ORDER BY DESCRGRUPOREL")});
  cria(queArvore, "queArvore", {});
  cria(queLayout, "queLayout",
       {QStringLiteral("SELECT LAYOUT FROM TSIIMP WHERE TIPO = :TIPO AND CODEMP = 1 AND CODREL = :CODREL")});
  cria(queGrafico, "queGrafico",
       {QStringLiteral("SELECT CODREL, GRAFIC FROM VSIIMPGRAF WHERE CODREL = :CODREL AND TIPO = :TIPO AND CODEMP = 1")});
  cria(Campos, "Campos", {});

  Dados_Pagina2 = new db::MemoryTable(this);
  Dados_Pagina2->setObjectName(QStringLiteral("Dados_Pagina2"));
  Dados_Pagina2->FieldDefs = {
      {QStringLiteral("NRO_OS"), T::Integer},           {QStringLiteral("NRO_ITEM"), T::SmallInt},
      {QStringLiteral("DATA"), T::DateTime},            {QStringLiteral("NOME_TECNICO"), T::String, 10},
      {QStringLiteral("DESCRICAO_OCORRENCIA"), T::String, 40},
      {QStringLiteral("TOTAL_MECANICO"), T::String, 10}, {QStringLiteral("CFM"), T::String, 15},
      {QStringLiteral("TOTAL_DIGITAL"), T::String, 10},  {QStringLiteral("GARANTIA_EM_DIAS"), T::SmallInt},
      {QStringLiteral("GARANTIA_VOLUMES"), T::Integer},  {QStringLiteral("DATA_PREVISAO"), T::DateTime},
      {QStringLiteral("DESCRICAO_SERVICO"), T::String, 50}, {QStringLiteral("SOLUCAO"), T::String, 50},
      {QStringLiteral("CLASSIFICACAO"), T::String, 50}, {QStringLiteral("CODPROD"), T::Integer},
      {QStringLiteral("DESCRPROD"), T::String, 40},     {QStringLiteral("QTDNEG"), T::Float},
      {QStringLiteral("VLRUNIT"), T::Float}};

  repDoc = new TRelatorioDoc;
  repDoc->Titulo = QStringLiteral("Formatador de Documentos");
  CriaControles();
  LigaAcoes();
}

void TfrmRelDoc::CriaControles() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* barra = new QHBoxLayout;
  btnModo = new QToolButton(this);
  btnModo->setObjectName(QStringLiteral("btnModo"));
  btnModo->setCheckable(true);
  btnModo->setText(QStringLiteral("Modo"));
  btnModo->setToolTip(QStringLiteral("Alternar entre Modo Grade e Modo Edição (Ctrl+A)"));
  btnModo->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
  barra->addWidget(btnModo);
  labTitulo = new QLabel(this);
  labTitulo->setObjectName(QStringLiteral("labTitulo"));
  barra->addWidget(labTitulo, 1);
  layout->addLayout(barra);
  pnlModos = new QStackedWidget(this);
  pnlModos->setObjectName(QStringLiteral("pnlModos"));
  layout->addWidget(pnlModos, 1);

  // Tree mode.
  pnlArvore = new QWidget(pnlModos);
  pnlArvore->setObjectName(QStringLiteral("pnlArvore"));
  auto* la = new QVBoxLayout(pnlArvore);
  auto* pesquisa = new QHBoxLayout;
  labPesquisa = new QLabel(QStringLiteral("Código ou &Nome contendo:"), pnlArvore);
  labPesquisa->setObjectName(QStringLiteral("labPesquisa"));
  edtPesquisa = new QLineEdit(pnlArvore);
  edtPesquisa->setObjectName(QStringLiteral("edtPesquisa"));
  labPesquisa->setBuddy(edtPesquisa);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlArvore);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setProperty("Glifo", QStringLiteral("APLICAR"));
  pesquisa->addWidget(labPesquisa);
  pesquisa->addWidget(edtPesquisa, 1);
  pesquisa->addWidget(btnAplicar);
  la->addLayout(pesquisa);
  treRelDoc = new QTreeWidget(pnlArvore);
  treRelDoc->setObjectName(QStringLiteral("treRelDoc"));
  treRelDoc->setColumnCount(1);
  treRelDoc->setHeaderHidden(true);
  treRelDoc->setToolTip(QStringLiteral("Duplo clique p/Configurar"));
  treRelDoc->setExpandsOnDoubleClick(false);
  treRelDoc->setContextMenuPolicy(Qt::CustomContextMenu);
  la->addWidget(treRelDoc, 1);
  pnlModos->addWidget(pnlArvore);

  // Edit mode.
  pnlEdicao = new QWidget(pnlModos);
  pnlEdicao->setObjectName(QStringLiteral("pnlEdicao"));
  auto* le = new QVBoxLayout(pnlEdicao);
  pagRelDoc = new QTabWidget(pnlEdicao);
  pagRelDoc->setObjectName(QStringLiteral("pagRelDoc"));
  le->addWidget(pagRelDoc);

  tabConsulta = new QWidget(pagRelDoc);
  tabConsulta->setObjectName(QStringLiteral("tabConsulta"));
  auto* lc = new QVBoxLayout(tabConsulta);
  auto* form = new QFormLayout;
  edtCodigo = new QLineEdit(tabConsulta);
  edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
  edtCodigo->setReadOnly(true);
  form->addRow(QStringLiteral("Código (*):"), edtCodigo);
  auto* linhaNome = new QHBoxLayout;
  edtNome = new QLineEdit(tabConsulta);
  edtNome->setObjectName(QStringLiteral("edtNome"));
  edtNome->setMaxLength(40);
  btnNomeLayout = new QToolButton(tabConsulta);
  btnNomeLayout->setObjectName(QStringLiteral("btnNomeLayout"));
  btnNomeLayout->setText(QStringLiteral("..."));
  linhaNome->addWidget(edtNome, 1);
  linhaNome->addWidget(btnNomeLayout);
  form->addRow(QStringLiteral("Nome (*):"), linhaNome);
  cmbGrupo = new QComboBox(tabConsulta);
  cmbGrupo->setObjectName(QStringLiteral("cmbGrupo"));
  form->addRow(QStringLiteral("Grupo (*):"), cmbGrupo);
  chkTovrela = new QCheckBox(QStringLiteral("Modelo TOVRELA"), tabConsulta);
  chkTovrela->setObjectName(QStringLiteral("chkTovrela"));
  form->addRow(QString(), chkTovrela);
  chkLogomarca = new QCheckBox(QStringLiteral("Imprimir logomarca"), tabConsulta);
  chkLogomarca->setObjectName(QStringLiteral("chkLogomarca"));
  auto* linhaLogo = new QHBoxLayout;
  edtLogomarca = new QLineEdit(tabConsulta);
  edtLogomarca->setObjectName(QStringLiteral("edtLogomarca"));
  btnLogomarca = new QToolButton(tabConsulta);
  btnLogomarca->setObjectName(QStringLiteral("btnLogomarca"));
  btnLogomarca->setText(QStringLiteral("..."));
  linhaLogo->addWidget(chkLogomarca);
  linhaLogo->addWidget(edtLogomarca, 1);
  linhaLogo->addWidget(btnLogomarca);
  form->addRow(QString(), linhaLogo);
  btnLayout = new QPushButton(QStringLiteral("Layout"), tabConsulta);
  btnLayout->setObjectName(QStringLiteral("btnLayout"));
  btnLayout->setProperty("Glifo", QStringLiteral("LAYOUT"));
  form->addRow(QString(), btnLayout);
  lc->addLayout(form);
  auto* linhaQuery = new QHBoxLayout;
  memQuery = new QPlainTextEdit(tabConsulta);
  memQuery->setObjectName(QStringLiteral("memQuery"));
  btnEditorQuery = new QToolButton(tabConsulta);
  btnEditorQuery->setObjectName(QStringLiteral("btnEditorQuery"));
  btnEditorQuery->setText(QStringLiteral("..."));
  linhaQuery->addWidget(memQuery, 1);
  linhaQuery->addWidget(btnEditorQuery, 0, Qt::AlignTop);
  lc->addLayout(linhaQuery, 1);
  pagRelDoc->addTab(tabConsulta, QStringLiteral("Consulta"));

  tabSeguranca = new QWidget(pagRelDoc);
  tabSeguranca->setObjectName(QStringLiteral("tabSeguranca"));
  auto* ls = new QVBoxLayout(tabSeguranca);
  fraSeguranca = new TFraRelSeg(tabSeguranca, &DMSegRel());
  fraSeguranca->setObjectName(QStringLiteral("fraSeguranca"));
  ls->addWidget(fraSeguranca);
  pagRelDoc->addTab(tabSeguranca, QStringLiteral("Segurança"));

  tabGrade = new QWidget(pagRelDoc);
  tabGrade->setObjectName(QStringLiteral("tabGrade"));
  auto* lg = new QVBoxLayout(tabGrade);
  btnMontar = new QPushButton(QStringLiteral("&Montar"), tabGrade);
  btnMontar->setObjectName(QStringLiteral("btnMontar"));
  btnMontar->setToolTip(QStringLiteral("Monta/Remonta a consulta"));
  lg->addWidget(btnMontar, 0, Qt::AlignLeft);
  grdCampos = new TTovGrade(tabGrade);
  grdCampos->setObjectName(QStringLiteral("Grade"));
  grdCampos->SetDataSet(Campos);
  lg->addWidget(grdCampos, 1);
  pagRelDoc->addTab(tabGrade, QStringLiteral("Grade"));
  pnlModos->addWidget(pnlEdicao);
  pnlModos->setCurrentWidget(pnlArvore);

  popArvore = new QMenu(this);
  popArvore->setObjectName(QStringLiteral("popArvore"));
  mnuPassoAnterior = basesForm::ItemMenu(popArvore, "mnuPassoAnterior", "Passo anterior");
  mnuPassoAnterior->setShortcut(QKeySequence(Qt::Key_F6));
  mnuProximoPasso = basesForm::ItemMenu(popArvore, "mnuProximoPasso", "Próximo passo");
  mnuProximoPasso->setShortcut(QKeySequence(Qt::Key_F7));
  mnuExpandir = basesForm::ItemMenu(popArvore, "mnuExpandir", "Expandir Níveis");
  mnuContrair = basesForm::ItemMenu(popArvore, "mnuContrair", "Contrair Níveis");
  popArvore->addSeparator();
  popArvore->addAction(mnuDuplicar);
  popArvore->addAction(popExportarpExcel);
  popArvore->addAction(popExportarpExcelAbrir);
  for (QAction* a : {mnuPassoAnterior, mnuProximoPasso}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }
}

void TfrmRelDoc::LigaAcoes() {
  auto protegido = [this](auto&& f) { return [this, f] { Protegido([&] { (this->*f)(); }); }; };
  connect(btnModo, &QToolButton::clicked, this, [this](bool marcado) {
    Protegido([&] { AlternaModo(marcado); });
    btnModo->setChecked(modoEdicao_);
  });
  connect(btnAplicar, &QPushButton::clicked, this, protegido(&TfrmRelDoc::btnAplicarClick));
  connect(edtPesquisa, &QLineEdit::returnPressed, this, protegido(&TfrmRelDoc::btnAplicarClick));
  connect(treRelDoc, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
    if (!preenchendo_) Protegido([&] { PosicionaRelatorio(); });
  });
  connect(treRelDoc, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
    Protegido([&] { AlternaModo(true); });
    btnModo->setChecked(modoEdicao_);
  });
  connect(treRelDoc, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popArvore->popup(treRelDoc->viewport()->mapToGlobal(p)); });
  connect(btnLayout, &QPushButton::clicked, this, protegido(&TfrmRelDoc::btnLayoutClick));
  connect(btnNomeLayout, &QToolButton::clicked, this, protegido(&TfrmRelDoc::btnLayoutClick));
  connect(btnEditorQuery, &QToolButton::clicked, this, protegido(&TfrmRelDoc::EditorQuery));
  connect(btnMontar, &QPushButton::clicked, this, protegido(&TfrmRelDoc::btnMontarClick));
  connect(btnLogomarca, &QToolButton::clicked, this, protegido(&TfrmRelDoc::btnLogomarcaClick));
  connect(chkLogomarca, &QCheckBox::clicked, this, protegido(&TfrmRelDoc::chkLogomarcaClick));
  connect(mnuPassoAnterior, &QAction::triggered, this, protegido(&TfrmRelDoc::PassoAnterior));
  connect(mnuProximoPasso, &QAction::triggered, this, protegido(&TfrmRelDoc::ProximoPasso));
  connect(mnuExpandir, &QAction::triggered, this, protegido(&TfrmRelDoc::ExpandirNiveis));
  connect(mnuContrair, &QAction::triggered, this, protegido(&TfrmRelDoc::ContrairNiveis));
  // The edit menu's record navigation walks the tree, and the layout record
  // follows the node the tree lands on.
  const std::pair<QAction*, void (TfrmRelDoc::*)()> navegacao[] = {{mnuDB->actInicio, &TfrmRelDoc::Primeiro},
                                                                    {mnuDB->actAnterior, &TfrmRelDoc::Anterior},
                                                                    {mnuDB->actProximo, &TfrmRelDoc::Proximo},
                                                                    {mnuDB->actFim, &TfrmRelDoc::Ultimo}};
  for (const auto& [acao, passo] : navegacao) {
    disconnect(acao, &QAction::triggered, mnuDB, nullptr);
    connect(acao, &QAction::triggered, this, protegido(passo));
  }
  // The base's copy and exports work on the layout list: here they copy the
  // layout and export the data query.
  disconnect(mnuDuplicar, &QAction::triggered, this, nullptr);
  disconnect(popExportarpExcel, &QAction::triggered, this, nullptr);
  disconnect(popExportarpExcelAbrir, &QAction::triggered, this, nullptr);
  connect(mnuDuplicar, &QAction::triggered, this, protegido(&TfrmRelDoc::Duplicar));
  connect(popExportarpExcel, &QAction::triggered, this, [this] { Protegido([&] { ExportarExcel(false); }); });
  connect(popExportarpExcelAbrir, &QAction::triggered, this, [this] { Protegido([&] { ExportarExcel(true); }); });
  // Typing changes the layout record.
  connect(edtNome, &QLineEdit::textChanged, this,
          [this](const QString& t) { Protegido([&] { CampoEditado(QStringLiteral("NOME"), t); }); });
  connect(cmbGrupo, &QComboBox::currentIndexChanged, this, [this](int i) {
    Protegido([&] { CampoEditado(QStringLiteral("CODGRUPOREL"), i < 0 ? QVariant() : cmbGrupo->itemData(i)); });
  });
  connect(chkTovrela, &QCheckBox::toggled, this, [this](bool s) {
    Protegido([&] { CampoEditado(QStringLiteral("TOVRELA"), s ? QStringLiteral("S") : QStringLiteral("N")); });
  });
  connect(edtLogomarca, &QLineEdit::textChanged, this, [this](const QString&) {
    Protegido([&] {
      if (carregando_) return;
      if (!Editando()) dsetSingle->Edit();
    });
  });
  connect(memQuery, &QPlainTextEdit::textChanged, this, [this] {
    Protegido([&] {
      if (carregando_) return;
      if (!Editando()) dsetSingle->Edit();
      queryAlterada_ = true;
    });
  });
}

void TfrmRelDoc::FormCreate() {
  TDmTSI& dm = DmTSI();
  // 2. The base form's creation (rights, settings, access log).
  TfTovr1DB::FormCreate();
  CamposChave[0] = QStringLiteral("CODREL");
  ControlesChave[0] = edtCodigo;
  PrimeiroControle = edtNome;
  UsaNumeracao = true;
  db::Field* codRel = &dsetSingle->FieldByName(QStringLiteral("CODREL"));
  dm.AjustaTipoCodRel(codRel);
  // 3. The first tab; the second page's data only with QTDOSPAG2.
  pagRelDoc->setCurrentWidget(tabConsulta);
  if (dm.ParamInteiro(QStringLiteral("QTDOSPAG2")) != 0) Dados_Pagina2->Open();
  // 4. The maker's user marks standard layouts.
  UsuarioTovrela = dm.NomeUsuLogado.trimmed().toUpper() == QLatin1String("TOVRELA");
  dsetSingle->FieldByName(QStringLiteral("TOVRELA")).ReadOnly = !UsuarioTovrela;
  chkTovrela->setEnabled(UsuarioTovrela);
  // 5. Report security.
  SegurancaRelatorio = SegurancaRelatoriosLigada(dm);
  for (db::Query* q : {static_cast<db::Query*>(dsetSingle), queGrupos}) {
    q->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(SegurancaRelatorio ? dm.CodUsuLogado : 0);
    q->ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(dm.CodGrupoUsu);
  }
  // 6. The general kind in upper case.
  dm.dba.ExecSQL(QStringLiteral("UPDATE TSIIMP SET TIPO = 'FOLRELDOC' WHERE TIPO = 'FolRelDoc'"));
  // 7. Options of the base pop-up this screen does not offer.
  popInclusaoContinua->setChecked(false);
  popInclusaoContinua->setVisible(false);
  popRecarga->setChecked(true);
  popRecarga->setVisible(false);
  popOnLine->setChecked(true);
  popOnLine->setVisible(false);
  // 11. The layout list, the tree and the access log.
  sqlGrupos_ = queGrupos->SQL;
  dsetSingle->ParamByName(QStringLiteral("TIPO")).SetAsString(Tipo);
  dsetSingle->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
  dsetSingle->Open();
  MontaArvore();
  for (int i = 0; i < treRelDoc->topLevelItemCount(); ++i) RelDocExpande(treRelDoc->topLevelItem(i), false);
  dm.GravaLogAcesso(Tipo + QStringLiteral("-") + windowTitle());
  // 12. The functions of the layouts, the group lookup, the logo settings.
  repDoc->RegistraFuncoes(TfrTvlFunctionLibrary::Funcoes());
  pnlModos->setCurrentWidget(pnlArvore);
  queGrupoRel->Open();
  {
    TRelDocMarca m(carregando_);
    cmbGrupo->clear();
    for (queGrupoRel->First(); !queGrupoRel->Eof(); queGrupoRel->Next())
      cmbGrupo->addItem(queGrupoRel->FieldByName(QStringLiteral("DESCRGRUPOREL")).AsString(),
                        queGrupoRel->FieldByName(QStringLiteral("CODGRUPOREL")).AsInteger());
  }
  MostraRegistro();
}

// ---- the layout record on the panel -----------------------------------------------------------

bool TfrmRelDoc::Editando() const {
  return dsetSingle->State() == db::DataSetState::Edit || dsetSingle->State() == db::DataSetState::Insert;
}

bool TfrmRelDoc::Inserindo() const { return dsetSingle->State() == db::DataSetState::Insert; }

void TfrmRelDoc::ExigeSemInsercao() {
  if (Inserindo()) throw Exception(RelDocTxt(kRelDocConfirme));
}

void TfrmRelDoc::MostraRegistro() {
  if (carregando_) return;
  TRelDocMarca m(carregando_);
  const bool ativo = dsetSingle->Active() && (!dsetSingle->IsEmpty() || Inserindo());
  auto campo = [this](const char* n) -> db::Field& { return dsetSingle->FieldByName(QLatin1String(n)); };
  edtCodigo->setText(ativo ? campo("CODREL").AsString() : QString());
  edtNome->setText(ativo ? campo("NOME").AsString() : QString());
  const int grupo = ativo && !campo("CODGRUPOREL").IsNull() ? cmbGrupo->findData(campo("CODGRUPOREL").AsInteger()) : -1;
  cmbGrupo->setCurrentIndex(grupo);
  chkTovrela->setChecked(ativo && campo("TOVRELA").AsString() == QLatin1String("S"));
  labTitulo->setText(ativo && modoEdicao_ ? campo("CODREL").AsString() + QStringLiteral(" - ") + campo("NOME").AsString()
                                          : QString());
  if (!Editando()) {
    LeParametros();
    CarregaQuery();
  }
  memQuery->setReadOnly(Inserindo());
}

void TfrmRelDoc::CarregaQuery() {
  textoQuery_.clear();
  queryAlterada_ = false;
  if (dsetSingle->Active() && !dsetSingle->IsEmpty() && !Inserindo()) {
    queLayout->Close();
    queLayout->ParamByName(QStringLiteral("TIPO")).SetAsString(Tipo);
    queLayout->ParamByName(QStringLiteral("CODREL")).SetAsInteger(dsetSingle->FieldByName(QStringLiteral("CODREL")).AsInteger());
    queLayout->Open();
    if (!queLayout->IsEmpty()) textoQuery_ = queLayout->FieldByName(QStringLiteral("LAYOUT")).AsString();
    queLayout->Close();
  }
  TRelDocMarca m(carregando_);
  memQuery->setPlainText(textoQuery_);
}

void TfrmRelDoc::CampoEditado(const QString& nome, const QVariant& valor) {
  if (carregando_ || !dsetSingle->Active()) return;
  if (!Editando()) dsetSingle->Edit();
  db::Field& f = dsetSingle->FieldByName(nome);
  if (f.ReadOnly) return;
  f.SetValue(valor);
}

void TfrmRelDoc::LeParametros() {
  const QStringList linhas = dsetSingle->Active() && !dsetSingle->IsEmpty() && !Inserindo()
                                 ? dsetSingle->FieldByName(QStringLiteral("PARAMSGEN")).AsString().split(QLatin1Char('\n'))
                                 : QStringList();
  QString imprimir, caminho;
  for (QString l : linhas) {
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    const qsizetype igual = l.indexOf(QLatin1Char('='));
    if (igual < 0) continue;
    if (l.left(igual) == QLatin1String("ImprimirLogomarca")) imprimir = l.mid(igual + 1);
    else if (l.left(igual) == QLatin1String("PathLogomarca")) caminho = l.mid(igual + 1);
  }
  TRelDocMarca m(carregando_);
  chkLogomarca->setChecked(imprimir == QLatin1String("S"));
  edtLogomarca->setText(caminho);
  edtLogomarca->setEnabled(chkLogomarca->isChecked());
}

void TfrmRelDoc::GravaParametros() {
  QStringList linhas = dsetSingle->FieldByName(QStringLiteral("PARAMSGEN")).AsString().split(QLatin1Char('\n'),
                                                                                             Qt::SkipEmptyParts);
  for (QString& l : linhas)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  basesForm::GravaPreferencia(linhas, QStringLiteral("ImprimirLogomarca"),
                              chkLogomarca->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
  basesForm::GravaPreferencia(linhas, QStringLiteral("PathLogomarca"), edtLogomarca->text());
  dsetSingle->FieldByName(QStringLiteral("PARAMSGEN")).SetAsString(linhas.join(QStringLiteral("\r\n")));
}

void TfrmRelDoc::chkLogomarcaClick() {
  edtLogomarca->setEnabled(chkLogomarca->isChecked());
  if (carregando_) return;
  if (!Editando()) dsetSingle->Edit();
}

void TfrmRelDoc::btnLogomarcaClick() {
  if (!PodeAlterar()) throw Exception(RelDocTxt(textosForm::kAlteracaoProibida));
  QString arquivo = QStringLiteral("*.bmp");
  if (!ui::Ui().OpenFileName(QStringLiteral("Abrir logomarca"), QStringLiteral("Arquivos bitmaps|*.bmp|Todos|*.*"),
                             QString(), arquivo))
    return;
  if (!Editando()) dsetSingle->Edit();
  edtLogomarca->setText(arquivo);
}

// ---- the tree ---------------------------------------------------------------------------------

qint64 TfrmRelDoc::PaiDoGrupo(qint64 grupo) { return arvoreGrupos::PaiDoGrupo(*queGrupoPai, grupo); }

// A group and, when its parent is not listed yet, every ancestor up the
// tree; a loop of parents stops at the first code met again.
void TfrmRelDoc::AdicionaCadeiaGrupos(qint64 grupo, qint64 pai) {
  const QString texto = QString::number(grupo);
  if (!GruposVisiveis.contains(texto)) GruposVisiveis << texto;
  QSet<qint64> cadeia{grupo};
  for (qint64 codigo = pai; codigo > 0 && !cadeia.contains(codigo);) {
    const QString t = QString::number(codigo);
    if (GruposVisiveis.contains(t)) break;
    GruposVisiveis << t;
    cadeia.insert(codigo);
    codigo = PaiDoGrupo(codigo);
  }
}

void TfrmRelDoc::MontaArvore() {
  TDmTSI& dm = DmTSI();
  const QString pesquisa = edtPesquisa->text().trimmed();
  const qint64 codUsu = dsetSingle->ParamByName(QStringLiteral("CODUSU")).AsInteger();
  auto parametros = [&](db::Query& q) {
    q.ParamByName(QStringLiteral("TIPO")).SetAsString(Tipo);
    q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    if (db::Param* p = q.Params().FindParam(QStringLiteral("CODUSU"))) p->SetAsInteger(codUsu);
    if (db::Param* p = q.Params().FindParam(QStringLiteral("CODGRUPO"))) p->SetAsInteger(dm.CodGrupoUsu);
    if (!pesquisa.isEmpty()) q.ParamByName(QStringLiteral("PESQUISA")).SetAsString(PadraoPesquisa(pesquisa));
  };
  // 1. Visible groups and their ancestors.
  GruposVisiveis.clear();
  queGrupos->Close();
  queGrupos->SQL = sqlGrupos_;
  if (!pesquisa.isEmpty()) queGrupos->SQL << RelDocCondicaoPesquisa(QStringLiteral("TSIIMP."));
  parametros(*queGrupos);
  queGrupos->Open();
  QList<QPair<qint64, qint64>> linhas;
  for (queGrupos->First(); !queGrupos->Eof(); queGrupos->Next())
    linhas.append({queGrupos->Fields(0).AsInteger(), queGrupos->Fields(1).AsInteger()});
  queGrupos->Close();
  for (const auto& [grupo, pai] : linhas) AdicionaCadeiaGrupos(grupo, pai);
  GruposVisiveis.sort();

  // 2. Layouts and groups in one list, remembering the position.
  QString lembrado;
  if (QTreeWidgetItem* it = treRelDoc->currentItem()) lembrado = it->data(0, kRelDocPapelNome).toString();
  QStringList sql{QStringLiteral("SELECT CAST(CODREL AS FLOAT) AS CODGRUPOREL, NOME AS DESCRGRUPOREL, NOME AS ORDEM,"),
                  QStringLiteral("COALESCE(CODGRUPOREL, 0) * -1 AS CODGRUPORELPAI, 5.0 AS GRAU"),
                  QStringLiteral("FROM TSIIMP"), QStringLiteral("WHERE TIPO = :TIPO"),
                  QStringLiteral("AND CODEMP = :CODEMP"), QStringLiteral("AND CODREL IS NOT NULL")};
  if (codUsu != 0) sql << CondicaoVisibilidadeRelatorios();
  if (!pesquisa.isEmpty()) sql << RelDocCondicaoPesquisa(QString());
  QStringList marcas;
  for (int i = 0; i < GruposVisiveis.size(); ++i) marcas << QStringLiteral(":G%1, ").arg(i);
  sql << QStringLiteral("UNION ALL")
      << QStringLiteral("SELECT CODGRUPOREL * -1, DESCRGRUPOREL, 'A', CODGRUPORELPAI * -1, GRAU")
      << QStringLiteral("FROM TSIGRE") << QStringLiteral("WHERE CODGRUPOREL IN (") + marcas.join(QString()) + QStringLiteral("0)")
      << QStringLiteral("ORDER BY 3, 5, 1 DESC ");
  queArvore->Close();
  queArvore->SQL = sql;
  parametros(*queArvore);
  for (int i = 0; i < GruposVisiveis.size(); ++i)
    queArvore->ParamByName(QStringLiteral("G%1").arg(i)).SetAsInteger(GruposVisiveis[i].toLongLong());
  // 3. Open; position on the remembered name, or on the code typed.
  queArvore->Open();
  PreencheArvore();
  queArvore->Close();
  bool posicionou = !lembrado.isEmpty() && SelecionaNome(lembrado);
  qint64 codigo = 0;
  if (os::TryStrToInt(pesquisa, codigo)) {
    QTreeWidgetItem* it = ItemDaChave(codigo);
    if (it && it->data(0, kRelDocPapelGrau).toInt() == kRelDocGrauRelatorio) {
      SelecionaNo(it);
      posicionou = true;
    }
  }
  if (!posicionou && treRelDoc->topLevelItemCount() > 0) SelecionaNo(treRelDoc->topLevelItem(0));
  // The layout list reopened on the selected layout.
  if (!Editando() && dsetSingle->Active()) {
    dsetSingle->Close();
    dsetSingle->Open();
  }
  PosicionaRelatorio();
}

void TfrmRelDoc::PreencheArvore() {
  TRelDocMarca m(preenchendo_);
  TDmTSI& dm = DmTSI();
  treRelDoc->clear();
  QHash<qint64, QTreeWidgetItem*> porChave;
  std::vector<std::pair<QTreeWidgetItem*, qint64>> itens;
  for (queArvore->First(); !queArvore->Eof(); queArvore->Next()) {
    const qint64 chave = qRound64(queArvore->FieldByName(QStringLiteral("CODGRUPOREL")).AsFloat());
    const QString descr = queArvore->FieldByName(QStringLiteral("DESCRGRUPOREL")).AsString();
    db::Field& pai = queArvore->FieldByName(QStringLiteral("CODGRUPORELPAI"));
    const int grau = qRound(queArvore->FieldByName(QStringLiteral("GRAU")).AsFloat());
    const bool relatorio = grau == kRelDocGrauRelatorio && chave > 0;
    QString codigo = QString::number(chave);
    if (!relatorio)
      codigo = dm.HierGrupoRel.Mascara.isEmpty()
                   ? QString::number(-chave)
                   : FormataCodigoHierarquico(-chave, dm.HierGrupoRel.Largura, dm.HierGrupoRel.Mascara);
    auto* it = new QTreeWidgetItem;
    it->setText(0, codigo + QStringLiteral("-") + descr);
    it->setData(0, kRelDocPapelChave, chave);
    it->setData(0, kRelDocPapelGrau, relatorio ? kRelDocGrauRelatorio : (grau == kRelDocGrauRelatorio ? 0 : grau));
    it->setData(0, kRelDocPapelNome, descr);
    if (!porChave.contains(chave)) porChave.insert(chave, it);
    itens.emplace_back(it, pai.IsNull() ? kRelDocRaiz : qRound64(pai.AsFloat()));
  }
  arvoreGrupos::Pendura(treRelDoc, itens, porChave);
}

QTreeWidgetItem* TfrmRelDoc::ItemDaChave(qint64 chave) const {
  return arvoreGrupos::ItemDaChave(treRelDoc, kRelDocPapelChave, chave);
}

void TfrmRelDoc::SelecionaNo(QTreeWidgetItem* item) {
  TRelDocMarca m(preenchendo_);
  treRelDoc->setCurrentItem(item);
}

bool TfrmRelDoc::SelecionaChave(qint64 chave) {
  QTreeWidgetItem* it = ItemDaChave(chave);
  if (!it) return false;
  treRelDoc->setCurrentItem(it);
  return true;
}

bool TfrmRelDoc::SelecionaNome(const QString& nome) {
  for (QTreeWidgetItemIterator it(treRelDoc); *it; ++it)
    if ((*it)->data(0, kRelDocPapelGrau).toInt() == kRelDocGrauRelatorio &&
        (*it)->data(0, kRelDocPapelNome).toString() == nome) {
      SelecionaNo(*it);
      return true;
    }
  return false;
}

qint64 TfrmRelDoc::ChaveSelecionada() const {
  QTreeWidgetItem* it = treRelDoc->currentItem();
  return it ? it->data(0, kRelDocPapelChave).toLongLong() : 0;
}

int TfrmRelDoc::GrauSelecionado() const {
  QTreeWidgetItem* it = treRelDoc->currentItem();
  return it ? it->data(0, kRelDocPapelGrau).toInt() : 0;
}

bool TfrmRelDoc::RelatorioSelecionado() const {
  return treRelDoc->currentItem() && GrauSelecionado() == kRelDocGrauRelatorio;
}

QStringList TfrmRelDoc::TextoArvore() const { return arvoreGrupos::TextoArvore(treRelDoc); }

void TfrmRelDoc::PosicionaRelatorio() {
  if (Editando() || !dsetSingle->Active()) return;
  if (RelatorioSelecionado()) dsetSingle->Locate({QStringLiteral("CODREL")}, {ChaveSelecionada()});
  MostraRegistro();
}

void TfrmRelDoc::ExigeRelatorio() {
  if (!RelatorioSelecionado()) throw Exception(RelDocTxt(kRelDocSoRelatorios));
  PosicionaRelatorio();
}

void TfrmRelDoc::ReabreLista(qint64 codigo) {
  dsetSingle->Close();
  dsetSingle->Open();
  if (codigo != 0) dsetSingle->Locate({QStringLiteral("CODREL")}, {codigo});
  MostraRegistro();
}

void TfrmRelDoc::Navega(int passo) {
  // Every node in tree order; a node is visible when all its ancestors are
  // open.
  QList<QTreeWidgetItem*> nos;
  QList<bool> visivel;
  for (QTreeWidgetItemIterator it(treRelDoc); *it; ++it) {
    bool aberto = true;
    for (QTreeWidgetItem* p = (*it)->parent(); p && aberto; p = p->parent()) aberto = p->isExpanded();
    nos << *it;
    visivel << aberto;
  }
  if (nos.isEmpty()) return;
  const int atual = static_cast<int>(nos.indexOf(treRelDoc->currentItem()));
  int alvo = atual;
  if (passo == -2) {
    alvo = 0;
  } else if (passo == 2) {
    alvo = static_cast<int>(nos.size()) - 1;
  } else if (atual < 0) {
    alvo = static_cast<int>(visivel.indexOf(true));
  } else {
    // The nearest visible node that way; none: the selection stays.
    for (int k = atual + passo; k >= 0 && k < nos.size(); k += passo)
      if (visivel[k]) {
        alvo = k;
        break;
      }
  }
  if (alvo < 0) return;
  treRelDoc->setCurrentItem(nos[alvo]);
  if (modoEdicao_ && !RelatorioSelecionado()) throw Exception(RelDocTxt(kRelDocSoEdicao));
  // The selection may not have changed (already on the first or last node):
  // the record is put on the node's layout all the same.
  PosicionaRelatorio();
}

void TfrmRelDoc::Primeiro() { Navega(-2); }
void TfrmRelDoc::Anterior() { Navega(-1); }
void TfrmRelDoc::Proximo() { Navega(1); }
void TfrmRelDoc::Ultimo() { Navega(2); }

void TfrmRelDoc::ExpandirNiveis() {
  if (QTreeWidgetItem* it = treRelDoc->currentItem()) RelDocExpande(it, true);
}

void TfrmRelDoc::ContrairNiveis() {
  if (QTreeWidgetItem* it = treRelDoc->currentItem()) RelDocExpande(it, false);
}

void TfrmRelDoc::btnAplicarClick() {
  if (Editando()) throw Exception(RelDocTxt(kRelDocConfirme));
  edtPesquisa->setText(edtPesquisa->text().trimmed());
  MontaArvore();
  for (int i = 0; i < treRelDoc->topLevelItemCount(); ++i) treRelDoc->topLevelItem(i)->setExpanded(true);
  treRelDoc->setFocus();
}

// ---- modes and rights -------------------------------------------------------------------------------

void TfrmRelDoc::AlternaModo(bool edicao) {
  if (edicao == modoEdicao_) return;
  if (edicao) {
    if (!Inserindo() && !RelatorioSelecionado()) throw Exception(RelDocTxt(kRelDocSoEdicao));
    if (!Inserindo()) PosicionaRelatorio();
    modoEdicao_ = true;
    pnlModos->setCurrentWidget(pnlEdicao);
    AjustaAcessos();
    MostraRegistro();
    btnModo->setChecked(true);
    return;
  }
  // Back to the tree: nothing is posted.
  const qint64 codigo = dsetSingle->Active() && !dsetSingle->IsEmpty()
                            ? dsetSingle->FieldByName(QStringLiteral("CODREL")).AsInteger()
                            : 0;
  const QString grupo = dsetSingle->Active() && !dsetSingle->IsEmpty()
                            ? QString::number(dsetSingle->FieldByName(QStringLiteral("CODGRUPOREL")).AsInteger())
                            : QString();
  const bool pendente = Editando();
  if (pendente) {
    dsetSingle->Cancel();
    Marcador.clear();
  }
  modoEdicao_ = false;
  pnlModos->setCurrentWidget(pnlArvore);
  labTitulo->clear();
  btnModo->setChecked(false);
  if (pendente) {
    if (!GruposVisiveis.contains(grupo)) MontaArvore();
    else ReabreLista(codigo);
  }
  if (codigo != 0 && !Inserindo()) {
    if (QTreeWidgetItem* it = ItemDaChave(codigo)) SelecionaNo(it);
  }
}

void TfrmRelDoc::AjustaAcessos() {
  TDmTSI& dm = DmTSI();
  const bool inserindo = Inserindo();
  const int codigo = dsetSingle->Active() && !dsetSingle->IsEmpty() && !inserindo
                         ? static_cast<int>(dsetSingle->FieldByName(QStringLiteral("CODREL")).AsInteger())
                         : 0;
  bool layout = true, seguranca = true;
  if (SegurancaRelatorio && dm.CodUsuLogado != 0) {
    const TDireitosRelatorio d = DMSegRel().Direitos(codigo, false);
    layout = d.Layout;
    seguranca = d.Seguranca;
  }
  if (inserindo) layout = seguranca = false;
  btnLayout->setEnabled(layout);
  btnNomeLayout->setEnabled(layout);
  pagRelDoc->setTabEnabled(pagRelDoc->indexOf(tabSeguranca), seguranca);
  pagRelDoc->setTabVisible(pagRelDoc->indexOf(tabSeguranca), SegurancaRelatorio);
  if (!SegurancaRelatorio) return;
  DMSegRel().CarregaSeguranca(codigo);
  // The filter and summary rights belong to other report screens.
  for (TTovGrade* g : {fraSeguranca->grdGrupos, fraSeguranca->grdUsuarios}) {
    if (!g || !g->Modelo()) continue;
    for (int col = 0; col < g->Modelo()->columnCount(); ++col)
      if (db::Field* f = g->CampoDaColuna(col))
        g->setColumnHidden(col, f->FieldName() == QLatin1String("FILTRO") || f->FieldName() == QLatin1String("RESUMO"));
  }
}

void TfrmRelDoc::PassoAnterior() {
  if (modoEdicao_) pagRelDoc->setCurrentIndex(qMax(0, pagRelDoc->currentIndex() - 1));
}

void TfrmRelDoc::ProximoPasso() {
  if (modoEdicao_) pagRelDoc->setCurrentIndex(qMin(pagRelDoc->count() - 1, pagRelDoc->currentIndex() + 1));
}

// ---- new, change, save, cancel, delete -------------------------------------------------------------

void TfrmRelDoc::Incluir() { dsetSingle->Append(); }

void TfrmRelDoc::Alterar() { dsetSingle->Edit(); }

void TfrmRelDoc::Gravar() { dsetSingle->Post(); }

void TfrmRelDoc::Cancelar() { dsetSingle->Cancel(); }

void TfrmRelDoc::Excluir() {
  if (!PodeExcluir()) throw Exception(RelDocTxt(textosForm::kExclusaoProibida));
  if (!modoEdicao_ && !RelatorioSelecionado()) throw Exception(RelDocTxt(kRelDocSoExcluidos));
  PosicionaRelatorio();
  dsetSingle->Delete();
}

void TfrmRelDoc::dsetSingleBeforeInsert() {
  TfTovr1DB::dsetSingleBeforeInsert();
  // The logo settings of the new layout.
  TRelDocMarca m(carregando_);
  chkLogomarca->setChecked(false);
  edtLogomarca->clear();
  edtLogomarca->setEnabled(false);
}

void TfrmRelDoc::dsetSingleAfterInsert() {
  Marcador = QStringLiteral("Insert");
  CarregaQuery();
  if (!modoEdicao_) AlternaModo(true);
  else {
    AjustaAcessos();
    MostraRegistro();
  }
  edtNome->setFocus();
}

void TfrmRelDoc::dsetSingleBeforeEdit() {
  if (!modoEdicao_ && !RelatorioSelecionado()) throw Exception(RelDocTxt(kRelDocSoAlterados));
  TfTovr1DB::dsetSingleBeforeEdit();
  Marcador = QStringLiteral("Edit");
}

void TfrmRelDoc::IniciaTransacao() {
  TDmTSI& dm = DmTSI();
  // Inside the caller's transaction the edit is a savepoint of its own.
  transacaoDoc_ = dm.dba.Begin();
}

void TfrmRelDoc::ConfirmaTransacao() {
  const db::TransactionTicket t = transacaoDoc_;
  transacaoDoc_ = db::TransactionTicket();
  if (t.Valid()) DmTSI().dba.Commit(t);
}

void TfrmRelDoc::DesfazTransacao() {
  const db::TransactionTicket t = transacaoDoc_;
  transacaoDoc_ = db::TransactionTicket();
  if (t.Valid()) DmTSI().dba.Rollback(t);
}

void TfrmRelDoc::dsetSingleBeforePost() {
  auto campo = [this](const char* n) -> db::Field& { return dsetSingle->FieldByName(QLatin1String(n)); };
  if (campo("NOME").AsString().trimmed().isEmpty()) throw Exception(QStringLiteral("Defina um nome para o relatório."));
  if (campo("CODGRUPOREL").IsNull()) throw Exception(QStringLiteral("Defina um grupo para o relatório."));
  if (!UsuarioTovrela && campo("TOVRELA").AsString() == QLatin1String("S"))
    throw Exception(RelDocTxt(kRelDocTovrelaAltera));
  IniciaTransacao();
  try {
    // The base numbers a new row (in this transaction).
    TfTovr1DB::dsetSingleBeforePost();
    if (campo("CODREL").IsNull() || campo("CODREL").AsInteger() == 0)
      throw Exception(QStringLiteral("O Campo código é de preenchimento obrigatório."));
  } catch (...) {
    DesfazTransacao();
    throw;
  }
  eraInclusao_ = Inserindo();
  nomeGravado_ = campo("NOME").AsString();
  grupoGravado_ = campo("CODGRUPOREL").AsInteger();
  codigoGravado_ = campo("CODREL").AsInteger();
  GravaParametros();
}

void TfrmRelDoc::dsetSingleAfterPost() {
  TDmTSI& dm = DmTSI();
  try {
    // The query text typed in the memo.
    if (!eraInclusao_ && queryAlterada_)
      dm.dba.ExecSQL(QStringLiteral("UPDATE TSIIMP SET LAYOUT = :LAYOUT WHERE TIPO = :TIPO AND CODEMP = 1 AND CODREL = :CODREL"),
                     {{QStringLiteral("LAYOUT"), {memQuery->toPlainText(), db::FieldType::Memo}},
                      {QStringLiteral("TIPO"), {Tipo, db::FieldType::String}},
                      {QStringLiteral("CODREL"), {codigoGravado_, db::FieldType::Integer}}});
    if (eraInclusao_ && SegurancaRelatorio && dm.CodUsuLogado != 0)
      DMSegRel().LiberaUsuario(static_cast<int>(codigoGravado_), dm.CodUsuLogado);
    dm.GravaLogRelatorio(static_cast<int>(codigoGravado_), Tipo, eraInclusao_ ? QStringLiteral("C") : QStringLiteral("A"),
                         QString(), QString());
    ConfirmaTransacao();
  } catch (...) {
    DesfazTransacao();
    ReabreLista(codigoGravado_);
    throw;
  }
  Marcador.clear();
  queryAlterada_ = false;
  // The list and the tree on the saved layout; a search that would hide it
  // is cleared.
  ReabreLista(codigoGravado_);
  if (!edtPesquisa->text().isEmpty() &&
      !(QString::number(codigoGravado_) + nomeGravado_).toUpper().contains(edtPesquisa->text().trimmed().toUpper()))
    edtPesquisa->clear();
  MontaArvore();
  SelecionaNome(nomeGravado_);
  PosicionaRelatorio();
  if (modoEdicao_) {
    AjustaAcessos();
    MostraRegistro();
  }
}

void TfrmRelDoc::dsetSingleAfterCancel() {
  Marcador.clear();
  queryAlterada_ = false;
  MostraRegistro();
  if (modoEdicao_) AjustaAcessos();
}

void TfrmRelDoc::dsetSingleBeforeDelete() {
  if (!PodeExcluir()) throw Exception(RelDocTxt(textosForm::kExclusaoProibida));
  QTreeWidgetItem* atual = treRelDoc->currentItem();
  if (!atual || atual->childCount() > 0 || GrauSelecionado() == 1 || !RelatorioSelecionado())
    throw Exception(RelDocTxt(kRelDocSoRelatorios));
  if (!UsuarioTovrela && dsetSingle->FieldByName(QStringLiteral("TOVRELA")).AsString() == QLatin1String("S"))
    throw Exception(RelDocTxt(kRelDocTovrelaExclui));
  IniciaTransacao();
}

void TfrmRelDoc::dsetSingleAfterDelete() {
  ConfirmaTransacao();
  // The node before the deleted one is selected after the rebuild.
  QTreeWidgetItem* atual = treRelDoc->currentItem();
  QTreeWidgetItem* anterior = atual ? treRelDoc->itemAbove(atual) : nullptr;
  const qint64 chaveAnterior = anterior ? anterior->data(0, kRelDocPapelChave).toLongLong() : 0;
  ReabreLista(0);
  MontaArvore();
  for (int i = 0; i < treRelDoc->topLevelItemCount(); ++i) RelDocExpande(treRelDoc->topLevelItem(i), false);
  DmTSI().GravaLogAcesso(Tipo + QStringLiteral("-") + windowTitle());
  if (QTreeWidgetItem* it = ItemDaChave(chaveAnterior)) treRelDoc->setCurrentItem(it);
}

// ---- copy -------------------------------------------------------------------------------------

void TfrmRelDoc::Duplicar() {
  ExigeSemInsercao();
  ExigeRelatorio();
  if (!PodeIncluir()) throw Exception(RelDocTxt(textosForm::kInclusaoProibida));
  TDmTSI& dm = DmTSI();
  const qint64 origem = dsetSingle->FieldByName(QStringLiteral("CODREL")).AsInteger();
  const QString nome = dsetSingle->FieldByName(QStringLiteral("NOME")).AsString();
  const QString novoNome = (QStringLiteral("NOVO ") + nome).left(40);
  // The design and the query text as stored.
  queGrafico->Close();
  queGrafico->ParamByName(QStringLiteral("CODREL")).SetAsInteger(origem);
  queGrafico->ParamByName(QStringLiteral("TIPO")).SetAsString(Tipo);
  queGrafico->Open();
  const QVariant grafico = queGrafico->IsEmpty() ? QVariant() : queGrafico->FieldByName(QStringLiteral("GRAFIC")).Value();
  queGrafico->Close();
  const QVariant layout = dm.dba.SelectValue(
      QStringLiteral("SELECT LAYOUT FROM TSIIMP WHERE TIPO = :TIPO AND CODEMP = 1 AND CODREL = :CODREL"),
      {{QStringLiteral("TIPO"), {Tipo, db::FieldType::String}}, {QStringLiteral("CODREL"), {origem, db::FieldType::Integer}}});
  qint64 novo = 0;
  IniciaTransacao();
  try {
    novo = dm.PegaCodigo(Tabela, QStringLiteral("CODREL"), 1, 0);
    if (novo == -1) throw Exception(TDmTSI::MensagemSemCodigoNovo());
    try {
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIIMP (CODREL, TIPO, CODEMP, NOME, PARAMSGEN, CODGRUPOREL, LAYOUT, "
                                    "GRAFIC, TOVRELA) VALUES (:CODREL, :TIPO, 1, :NOME, NULL, 0, :LAYOUT, :GRAFIC, 'N')"),
                     {{QStringLiteral("CODREL"), {novo, db::FieldType::Integer}},
                      {QStringLiteral("TIPO"), {Tipo, db::FieldType::String}},
                      {QStringLiteral("NOME"), {novoNome, db::FieldType::String}},
                      {QStringLiteral("LAYOUT"), {layout, db::FieldType::Memo}},
                      {QStringLiteral("GRAFIC"), {grafico, db::FieldType::Memo}}});
    } catch (const db::EKeyViolation&) {
      throw db::EKeyViolation(QStringLiteral("Já existe um relatório com o nome \"NOVO ") + nome + QStringLiteral("\"."));
    }
    CopiaAcessosRelatorio(dm.dba, origem, novo);
    ConfirmaTransacao();
  } catch (...) {
    DesfazTransacao();
    throw;
  }
  if (SegurancaRelatorio) DMSegRel().CarregaSeguranca(static_cast<int>(novo));
  ReabreLista(novo);
  MontaArvore();
  if (QTreeWidgetItem* it = ItemDaChave(novo)) SelecionaNo(it);
  PosicionaRelatorio();
  if (!modoEdicao_) AlternaModo(true);
  else AjustaAcessos();
}

// ---- closing ----------------------------------------------------------------------------------------

bool TfrmRelDoc::FormCloseQuery() { return basesForm::PodeFecharEmEdicao(dsetSingle, windowTitle()); }

void TfrmRelDoc::FormDestroy() {
  // Closing commits nothing of its own: a pending change was posted or
  // cancelled by the question above.
  delete frVar_;
  frVar_ = nullptr;
  GruposVisiveis.clear();
  TfTovr1DB::FormDestroy();
}
