// The report family window: the tree of groups and reports, running,
// duplicating, copying access rows, and the data commands that reach the
// definition row through the tree.
#include "base/report/relFormImpressao.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/hierarquia.h"
#include "base/menuEdicao.h"
#include "base/report/arvoreGrupos.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/dmSegRel.h"
#include "base/report/relFormCadastro.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace {

const char* const kRfiAguarde = "Aguarde o término da montagem do relatório.";
// The same text answers an unknown code, a copy onto the source itself, a missing security right
// and a copy of no rows. The constant is UTF-8 and goes through fromUtf8.
const char* const kRfiNaoEncontrado = "Relatório/Segurança de origem ou destino não encontrado.";

// A node's key is the report code for a report and the negated group code for a group, so report 3
// and group 3 have keys 3 and -3.
constexpr int kRfiPapelChave = Qt::UserRole;
// Holds 5 for a report and another value for a group, so the level alone tells them apart;
// PreencheArvore sees to it.
constexpr int kRfiPapelGrau = Qt::UserRole + 1;
constexpr int kRfiPapelNome = Qt::UserRole + 2;
// The parent key of the nodes shown at the top (a group whose parent is
// stored as -999999999).
constexpr qint64 kRfiRaiz = arvoreGrupos::kRaiz;
// Must match the literal 5 that MontaArvore selects as GRAU for reports.
constexpr int kRfiGrauRelatorio = 5;

// The tree's rows are a view of groups and reports: the data commands put
// them into edit or insert state, but posting or deleting one writes
// nothing (the definition row is what is written).
class TQueryArvoreRelatorios final : public db::Query {
 public:
  using db::Query::Query;

 protected:
  void InternalInsert(Row&, const std::vector<bool>&) override {}
  void InternalUpdate(const Row&, Row&, const std::vector<bool>&) override {}
  void InternalDelete(const Row&) override {}
  bool CanModify() const override { return true; }
};

using TRfiMarca = arvoreGrupos::TMarca;

// One row describes a field for AddField and also names a column of the SELECT, so the two cannot
// drift apart. tamanho is given for text columns and is 0 for the others.
struct TRfiColuna {
  const char* nome;
  db::FieldType tipo;
  int tamanho;
};

// The columns of the definition row.
const TRfiColuna kRfiColunas[] = {
    {"CODREL", db::FieldType::Integer, 0},     {"TIPO", db::FieldType::String, 20},
    {"NOME", db::FieldType::String, 60},       {"RESUMO", db::FieldType::String, 20},
    {"ORIENTACAO", db::FieldType::String, 15}, {"TIPOFONTE", db::FieldType::String, 40},
    {"TAMFONTE", db::FieldType::Integer, 0},   {"PERSONALIZADO", db::FieldType::String, 1},
    {"CODEMP", db::FieldType::SmallInt, 0},    {"ESCOLHIDOS", db::FieldType::Memo, 0},
    {"ORDEM", db::FieldType::Memo, 0},         {"FILTROS", db::FieldType::Memo, 0},
    {"PARAMSGEN", db::FieldType::Memo, 0},     {"LISTA1", db::FieldType::Memo, 0},
    {"LISTA2", db::FieldType::Memo, 0},        {"LISTA3", db::FieldType::Memo, 0},
    {"LISTA4", db::FieldType::Memo, 0},        {"TOVRELA", db::FieldType::String, 1},
    {"CODGRUPOREL", db::FieldType::Integer, 0},
};

// The columns an UPDATE of the definition row writes (CODREL, TIPO and
// CODEMP are its key).
QStringList RfiColunasGravadas() {
  // The UPDATE assignments, the INSERT columns and the INSERT values are built from this one list,
  // which keeps columns and values in the same order.
  return {QStringLiteral("NOME"),      QStringLiteral("RESUMO"),     QStringLiteral("ORIENTACAO"),
          QStringLiteral("TIPOFONTE"), QStringLiteral("TAMFONTE"),   QStringLiteral("PERSONALIZADO"),
          QStringLiteral("ESCOLHIDOS"), QStringLiteral("ORDEM"),     QStringLiteral("FILTROS"),
          QStringLiteral("PARAMSGEN"), QStringLiteral("LISTA1"),     QStringLiteral("LISTA2"),
          QStringLiteral("LISTA3"),    QStringLiteral("LISTA4"),     QStringLiteral("TOVRELA"),
          QStringLiteral("CODGRUPOREL")};
}

// The condition of the search text over TSIIMP (prefix "TSIIMP." or none):
// the code as text followed by the name, both upper-cased.
QString RfiCondicaoPesquisa(const QString& prefixo) {
  // Code 12 named Vendas is searched as 12VENDAS, so 12, vend and 2v all find it. COALESCE keeps a
  // report without a name searchable by code, since in standard SQL joining text to NULL gives
  // NULL. PesquisaCorresponde repeats this test in memory and must follow any change here.
  return QStringLiteral("AND UPPER(CAST(%1CODREL AS VARCHAR(10)) || COALESCE(%1NOME, '')) LIKE :PESQUISA")
      .arg(prefixo);
}

QString RfiTextoGrupo(TDmTSI& dm, qint64 codigo) {
  if (dm.HierGrupoRel.Mascara.isEmpty()) return QString::number(codigo);
  return FormataCodigoHierarquico(codigo, dm.HierGrupoRel.Largura, dm.HierGrupoRel.Mascara);
}

// A node and all its descendants expanded or collapsed.
void RfiExpande(QTreeWidgetItem* it, bool expande) {
  it->setExpanded(expande);
  for (int i = 0; i < it->childCount(); ++i) RfiExpande(it->child(i), expande);
}

bool RfiEmEdicao(const db::DataSet& ds) {
  return ds.State() == db::DataSetState::Edit || ds.State() == db::DataSetState::Insert;
}

}  // namespace

// ---- creation ---------------------------------------------------------------------------------------

TrelFormImpressao::TrelFormImpressao(TDmTSI& dm, const QString& nomeClasse, QWidget* parent)
    : QWidget(parent), dm_(dm), nomeClasse_(nomeClasse) {
  setObjectName(nomeClasse.startsWith(QLatin1Char('T')) ? nomeClasse.mid(1) : nomeClasse);
  setWindowTitle(QStringLiteral("Formatador de Relatórios"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowState(Qt::WindowMaximized);

  // The definition row: at most one, the report whose code is :CODREL.
  updTSIIMP = new db::UpdateSQL(this);
  updTSIIMP->setObjectName(QStringLiteral("updTSIIMP"));
  const QStringList gravadas = RfiColunasGravadas();
  QStringList sets, marcas;
  for (const QString& c : gravadas) {
    sets << c + QStringLiteral(" = :") + c;
    marcas << QStringLiteral(":") + c;
  }
  updTSIIMP->ModifySQL = {QStringLiteral("UPDATE TSIIMP SET ") + sets.join(QStringLiteral(", ")),
                          QStringLiteral("WHERE CODREL = :OLD_CODREL AND TIPO = :OLD_TIPO AND CODEMP = :OLD_CODEMP")};
  updTSIIMP->InsertSQL = {QStringLiteral("INSERT INTO TSIIMP (CODREL, TIPO, CODEMP, ") + gravadas.join(QStringLiteral(", ")) +
                              QStringLiteral(")"),
                          QStringLiteral("VALUES (:CODREL, :TIPO, :CODEMP, ") + marcas.join(QStringLiteral(", ")) +
                              QStringLiteral(")")};
  updTSIIMP->DeleteSQL = {
      QStringLiteral("DELETE FROM TSIIMP WHERE CODREL = :OLD_CODREL AND TIPO = :OLD_TIPO AND CODEMP = :OLD_CODEMP")};

  queTSIIMP = new TTovQuery(this, &dm_.dba);
  queTSIIMP->setObjectName(QStringLiteral("queTSIIMP"));
  QStringList colunas;
  for (const TRfiColuna& c : kRfiColunas) {
    queTSIIMP->AddField(QLatin1String(c.nome), c.tipo, c.tamanho);
    colunas << QLatin1String(c.nome);
  }
  queTSIIMP->FieldByName(QStringLiteral("TOVRELA")).DisplayLabel = QStringLiteral("Modelo TOVRELA");
  // The visibility condition brings the CODUSU and CODGRUPO parameters set below; FormCreate gives
  // them their real values.
  queTSIIMP->SQL = QStringList{QStringLiteral("SELECT ") + colunas.join(QStringLiteral(", ")),
                               QStringLiteral("FROM TSIIMP"),
                               QStringLiteral("WHERE TIPO = :TIPO AND CODEMP = :CODEMP AND CODREL = :CODREL"),
                               QStringLiteral("AND CODREL IS NOT NULL"),
                               CondicaoVisibilidadeRelatorios()};
  queTSIIMP->UpdateObject = updTSIIMP;
  // With cached updates Post keeps the change in memory; ApplyUpdates, called inside a transaction
  // by the tree's handlers, writes it. That is why the code checks UpdatesPending besides the
  // state.
  queTSIIMP->SetCachedUpdates(true);
  queTSIIMP->ParamByName(QStringLiteral("TIPO")).SetAsString(QString());
  queTSIIMP->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
  queTSIIMP->ParamByName(QStringLiteral("CODREL")).SetAsInteger(0);
  queTSIIMP->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(0);
  queTSIIMP->ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(0);
  queTSIIMP->AfterOpen = [this](db::DataSet& ds) { queTSIIMPAfterOpen(ds); };
  // A definition put into edit or insert by someone else (the editor's
  // automatic edit) brings the tree along, so that the application's post
  // and cancel reach it.
  auto espelha = [this](bool inserindo) {
    if (espelhando_ || !queArvore->Active() || queArvore->State() != db::DataSetState::Browse) return;
    // The mark makes the tree's own insert and edit handlers return at once. Without it they would
    // reopen the definition and throw away the edit that started this.
    TRfiMarca m(espelhando_);
    if (inserindo) queArvore->Append();
    else queArvore->Edit();
  };
  queTSIIMP->AfterEdit = [espelha](db::DataSet&) { espelha(false); };
  queTSIIMP->AfterInsert = [espelha](db::DataSet&) { espelha(true); };

  // Groups of the visible reports with their parents.
  queGrupos = new db::Query(this, &dm_.dba);
  queGrupos->setObjectName(QStringLiteral("queGrupos"));
  // The LEFT JOIN keeps reports with no group or with a group missing from TSIGRE; no group counts
  // as 0. The text ends in its WHERE part so that MontaArvore can append the search condition.
  queGrupos->SQL = QStringList{
      QStringLiteral("SELECT DISTINCT COALESCE(TSIIMP.CODGRUPOREL, 0) AS CODGRUPOREL, G.CODGRUPORELPAI"),
      QStringLiteral("FROM TSIIMP LEFT JOIN TSIGRE G ON G.CODGRUPOREL = TSIIMP.CODGRUPOREL"),
      QStringLiteral("WHERE TSIIMP.TIPO = :TIPO AND TSIIMP.CODEMP = :CODEMP AND TSIIMP.CODREL IS NOT NULL"),
      CondicaoVisibilidadeRelatorios()};
  queGrupoPai = new db::Query(this, &dm_.dba);
  queGrupoPai->setObjectName(QStringLiteral("queGrupoPai"));
  queGrupoPai->SQL = QStringList{QStringLiteral("SELECT CODGRUPORELPAI FROM TSIGRE WHERE CODGRUPOREL = :CODGRUPOREL")};

  // The user's access row of the selected report: his own row first.
  queAcesso = new db::Query(this, &dm_.dba);
  queAcesso->setObjectName(QStringLiteral("queAcesso"));
  // For user 7 of group 3 this can return the rows (7, 0) and (0, 3) as user and group. Descending
  // by user puts 7 first, and the readers take the first row, so a personal row overrides the
  // group's.
  queAcesso->SQL = QStringList{QStringLiteral("SELECT ALTERA, RESUMO, FILTRO, SEGURANCA, A1.CODUSU"),
                               QStringLiteral("FROM TSIACI A1"),
                               QStringLiteral("WHERE A1.CODREL = :CODREL"),
                               QStringLiteral("AND A1.CONS = 'S'"),
                               QStringLiteral("AND ((A1.CODUSU = :CODUSU AND A1.CODGRUPO = 0) OR"),
                               QStringLiteral("(A1.CODGRUPO = :CODGRUPO AND A1.CODUSU = 0))"),
                               QStringLiteral("ORDER BY A1.CODUSU DESC")};

  queArvore = new TQueryArvoreRelatorios(this, &dm_.dba);
  queArvore->setObjectName(QStringLiteral("queArvore"));
  // The Before handlers do the real work on queTSIIMP, so an exception there stops the tree's own
  // operation before it changes state; the After handlers open the editor or refresh the tree once
  // it has succeeded.
  queArvore->BeforeInsert = [this](db::DataSet& ds) { queArvoreBeforeInsert(ds); };
  queArvore->AfterInsert = [this](db::DataSet& ds) { queArvoreAfterInsert(ds); };
  queArvore->BeforeEdit = [this](db::DataSet& ds) { queArvoreBeforeEdit(ds); };
  queArvore->AfterEdit = [this](db::DataSet& ds) { queArvoreAfterEdit(ds); };
  queArvore->BeforePost = [this](db::DataSet& ds) { queArvoreBeforePost(ds); };
  queArvore->AfterPost = [this](db::DataSet& ds) { queArvoreAfterPost(ds); };
  queArvore->BeforeCancel = [this](db::DataSet& ds) { queArvoreBeforeCancel(ds); };
  queArvore->BeforeDelete = [this](db::DataSet& ds) { queArvoreBeforeDelete(ds); };
  queArvore->AfterDelete = [this](db::DataSet& ds) { queArvoreAfterDelete(ds); };
  queArvore->BeforeClose = [this](db::DataSet& ds) { queArvoreBeforeClose(ds); };
  queArvore->AfterOpen = [this](db::DataSet& ds) { queArvoreAfterOpen(ds); };
  queArvore->AfterScroll = [this](db::DataSet& ds) { queArvoreAfterScroll(ds); };

  // ---- controls ----
  mnuDB = new TMenuEdicao(this);
  mnuDB->setObjectName(QStringLiteral("mnuDB"));
  mnuDB->hide();  // merged into the main window's menu
  // Bound to the tree and not to the definition, so the menu's commands pass through the rights
  // checks of the handlers above.
  mnuDB->SetDataSource(queArvore);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* barra = new QHBoxLayout;
  btnModo = new QToolButton(this);
  btnModo->setObjectName(QStringLiteral("btnModo"));
  btnModo->setCheckable(true);
  btnModo->setText(QStringLiteral("Modo"));
  btnModo->setToolTip(QStringLiteral("Alternar entre Modo Grade e Modo Edição (Ctrl+A)"));
  btnModo->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
  connect(btnModo, &QToolButton::clicked, this, [this](bool marcado) {
    Protegido([&] { AlternaModo(marcado); });
    // The click has already toggled the button. If AlternaModo threw, the mode did not follow, so
    // the button is set back to the real mode.
    btnModo->setChecked(modoEdicao_);
  });
  barra->addWidget(btnModo);
  barra->addStretch();
  layout->addLayout(barra);

  pnlArvore = new QWidget(this);
  pnlArvore->setObjectName(QStringLiteral("pnlArvore"));
  auto* la = new QVBoxLayout(pnlArvore);
  auto* pesquisa = new QHBoxLayout;
  labPesquisa = new QLabel(QStringLiteral("Código ou &Nome contendo:"), pnlArvore);
  labPesquisa->setObjectName(QStringLiteral("labPesquisa"));
  ediPesquisa = new QLineEdit(pnlArvore);
  ediPesquisa->setObjectName(QStringLiteral("ediPesquisa"));
  labPesquisa->setBuddy(ediPesquisa);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlArvore);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setDefault(true);
  btnAplicar->setAutoDefault(true);
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([&] { btnAplicarClick(); }); });
  connect(ediPesquisa, &QLineEdit::returnPressed, this, [this] { Protegido([&] { btnAplicarClick(); }); });
  pesquisa->addWidget(labPesquisa);
  pesquisa->addWidget(ediPesquisa, 1);
  pesquisa->addWidget(btnAplicar);
  la->addLayout(pesquisa);
  treRelatorios = new QTreeWidget(pnlArvore);
  treRelatorios->setObjectName(QStringLiteral("treRelatorios"));
  treRelatorios->setColumnCount(1);
  treRelatorios->setHeaderLabels({QStringLiteral("Duplo clique p/Configurar")});
  treRelatorios->setContextMenuPolicy(Qt::CustomContextMenu);
  treRelatorios->setExpandsOnDoubleClick(false);
  // Code that selects a node itself raises preenchendo_ and calls SincronizaDataSet where it needs
  // it; this handler is for moves made by the user.
  connect(treRelatorios, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
    if (!preenchendo_) Protegido([&] { SincronizaDataSet(); });
  });
  connect(treRelatorios, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
    Protegido([&] { AlternaModo(!modoEdicao_); });
    btnModo->setChecked(modoEdicao_);
  });
  connect(treRelatorios, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The menu items are enabled for the selected node before the menu is shown. The point arrives
    // in viewport coordinates, hence the mapping through the viewport.
    Protegido([&] { popArvorePopup(); });
    popArvore->exec(treRelatorios->viewport()->mapToGlobal(p));
  });
  la->addWidget(treRelatorios, 1);
  layout->addWidget(pnlArvore, 1);

  pnlEditor = new QWidget(this);
  pnlEditor->setObjectName(QStringLiteral("pnlEditor"));
  auto* le = new QVBoxLayout(pnlEditor);
  le->setContentsMargins(0, 0, 0, 0);
  pnlEditor->hide();
  layout->addWidget(pnlEditor, 1);

  // ---- context menu ----
  popArvore = new QMenu(this);
  popArvore->setObjectName(QStringLiteral("popArvore"));
  popArvore->setTitle(nomeClasse_);
  auto item = [this](QAction*& acao, const char* nome, const QString& texto, auto&& rotina) {
    acao = popArvore->addAction(texto);
    acao->setObjectName(QLatin1String(nome));
    connect(acao, &QAction::triggered, this, [this, rotina] { Protegido([&] { (this->*rotina)(); }); });
  };
  item(mnuExpandir, "mnuExpandir", QStringLiteral("Expandir Níveis"), &TrelFormImpressao::ExpandirNiveis);
  item(mnuContrair, "mnuContrair", QStringLiteral("Contrair Níveis"), &TrelFormImpressao::ContrairNiveis);
  mnuRecarga = popArvore->addAction(QStringLiteral("Recarga automática"));
  mnuRecarga->setObjectName(QStringLiteral("mnuRecarga"));
  mnuRecarga->setCheckable(true);
  mnuRecarga->setChecked(true);
  mnuRecarga->setEnabled(false);
  popArvore->addSeparator();
  item(mnuDuplicar, "mnuDuplicar", QStringLiteral("Duplicar"), &TrelFormImpressao::Duplicar);
  item(mnuCopiarSeguranca, "mnuCopiarSeguranca", QStringLiteral("Copiar Segurança para..."),
       &TrelFormImpressao::CopiarSeguranca);
  popArvore->addSeparator();
  item(mnuConfDetalhes, "mnuConfDetalhes", QStringLiteral("Configurar Detalhes..."),
       &TrelFormImpressao::ConfigurarDetalhes);
  item(mnuConfOrdem, "mnuConfOrdem", QStringLiteral("Configurar Ordem..."), &TrelFormImpressao::ConfigurarOrdem);
  item(mnuConfFiltros, "mnuConfFiltros", QStringLiteral("Configurar Filtros..."),
       &TrelFormImpressao::ConfigurarFiltros);
  popArvore->addSeparator();
  item(mnuExportarExcel, "mnuExportarExcel", QStringLiteral("Exportar p/ Excel"), &TrelFormImpressao::ExportarExcel);
  item(mnuExportarAbrir, "mnuExportarAbrir", QStringLiteral("Exportar p/ Excel e abrir"),
       &TrelFormImpressao::ExportarExcelAbrir);
  item(mnuEnviarEmail, "mnuEnviarEmail", QStringLiteral("Enviar EMAIL..."), &TrelFormImpressao::EnviarEmail);
  popArvore->addSeparator();
  item(mnuFavoritos, "mnuFavoritos", QStringLiteral("Adicionar a Favoritos"), &TrelFormImpressao::AdicionarFavoritos);
}

TrelFormImpressao::~TrelFormImpressao() {
  // The editor holds the definition row: it goes first. The datasets go
  // with the window; their handlers must not run on a half-destroyed one.
  delete editor_;
  editor_ = nullptr;
  // Clearing the tree during destruction may change its current item, which would call back into
  // this window.
  disconnect(treRelatorios, nullptr, this, nullptr);
  for (db::DataSet* ds : {static_cast<db::DataSet*>(queArvore), static_cast<db::DataSet*>(queTSIIMP)}) {
    ds->BeforeClose = nullptr;
    ds->AfterClose = nullptr;
    ds->AfterOpen = nullptr;
    ds->BeforeCancel = nullptr;
    ds->AfterScroll = nullptr;
  }
}

void TrelFormImpressao::SetPodeIncluir(bool pode) {
  // The flag is checked again by the tree's handlers, so a command that does not come from the
  // menu meets the same right.
  podeIncluir_ = pode;
  mnuDB->SetPodeIncluir(pode);
}

void TrelFormImpressao::SetPodeAlterar(bool pode) {
  podeAlterar_ = pode;
  mnuDB->SetPodeAlterar(pode);
}

void TrelFormImpressao::SetPodeExcluir(bool pode) {
  podeExcluir_ = pode;
  mnuDB->SetPodeExcluir(pode);
}

void TrelFormImpressao::FormCreate() {
  ui::Ampulheta ampulheta;
  // 1. The maker's user may mark a definition as a maker's model.
  tovrela_ = dm_.NomeUsuLogado.trimmed().toUpper() == QLatin1String("TOVRELA") ? QStringLiteral("S")
                                                                                : QStringLiteral("N");
  // Other users cannot set the field, so queArvoreBeforePost has to lift ReadOnly for a moment
  // when it restores saved values.
  queTSIIMP->FieldByName(QStringLiteral("TOVRELA")).ReadOnly = !UsuarioTovrela();
  // 2. The code field follows the database column; the apply button's glyph.
  db::Field* codRel = &queTSIIMP->FieldByName(QStringLiteral("CODREL"));
  dm_.AjustaTipoCodRel(codRel);
  btnAplicar->setProperty("Glifo", QStringLiteral("APLICAR"));
  // 3. The engine.
  motor_ = new TdmRelatImpressao(dm_, this);
  // 4. Report security.
  segurancaRel_ = SegurancaRelatoriosLigada(dm_);
  // These parameters are filled just when security is on; queTSIIMPAfterOpen therefore leaves
  // queAcesso closed when it is off.
  if (segurancaRel_) {
    queAcesso->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
    queAcesso->ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(dm_.CodGrupoUsu);
  }
  // 5. Oracle reads the definitions through its view.
  if (dm_.BancoOracle) TrocaTextoLista(QStringLiteral("TSIIMP"), queTSIIMP->SQL, QStringLiteral("VSIIMP"));
  // 6. The group query as defined, restored before each rebuild.
  sqlGrupos_ = queGrupos->SQL;
  // 7. The rights of the user on this class.
  bool incluir = false, alterar = false, excluir = false, prop = false, especiais = false;
  dm_.PegaAcessoForm(nomeClasse_, incluir, alterar, excluir, prop, especiais);
  SetPodeIncluir(incluir);
  SetPodeAlterar(alterar);
  SetPodeExcluir(excluir);
  SetPodeEspeciais(especiais);
  SetPodeProp(prop);
  // 8. Visibility of the definitions.
  queTSIIMP->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(segurancaRel_ ? dm_.CodUsuLogado : 0);
  queTSIIMP->ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(dm_.CodGrupoUsu);
}

void TrelFormImpressao::SetaTipo(const QString& familia, const QString& titulo) {
  familia_ = familia.toUpper();
  mnuEnviarEmail->setVisible(familia_ == QLatin1String("FINRPARC"));
  // Reports without a code are left out of the tree, so the user is told that they exist; the tree
  // is built all the same.
  const QVariant semCodigo = dm_.dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = :TIPO AND CODEMP = 1 AND CODREL IS NULL"),
      {{QStringLiteral("TIPO"), {familia_, db::FieldType::String}}});
  if (semCodigo.toInt() > 0)
    ui::ShowMessage(QStringLiteral("Existem relatórios sem numeração, contacte o suporte da ") + dm_.NomeSuporte +
                    QStringLiteral("."));
  // Set before MontaArvore, which copies TIPO and CODEMP from the definition query.
  queTSIIMP->ParamByName(QStringLiteral("TIPO")).SetAsString(familia_);
  queTSIIMP->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
  MontaArvore();
  treRelatorios->collapseAll();
  dm_.GravaLogAcesso(familia_ + QStringLiteral("-") + titulo);
}

// ---- the tree ------------------------------------------------------------------------------------------

qint64 TrelFormImpressao::PaiDoGrupo(qint64 grupo) { return arvoreGrupos::PaiDoGrupo(*queGrupoPai, grupo); }

// The group of a visible report and, when its parent is not listed yet,
// every ancestor up to the top. A code met twice on one chain (a group that
// is its own parent, or a loop of parents) stops the build: the chain would
// never end.
void TrelFormImpressao::AdicionaCadeiaGrupos(qint64 grupo, qint64 pai) {
  auto erro = [](qint64 codigo) {
    return Exception(QStringLiteral("O grupo de relatório [%1] foi gravado com o pai sendo ele mesmo.").arg(codigo));
  };
  // Groups are kept as text. A text sort later orders them, so 10 comes before 2; their order only
  // decides which parameter each one gets.
  const QString texto = QString::number(grupo);
  if (!grupos_.contains(texto)) grupos_ << texto;
  if (grupo > 0 && pai == grupo) throw erro(grupo);
  // A parent already listed brought its own ancestors when it was added, so there is nothing left
  // to climb.
  if (pai <= 0 || grupos_.contains(QString::number(pai))) return;
  QSet<qint64> cadeia{grupo};
  qint64 filho = grupo;
  for (qint64 codigo = pai; codigo > 0;) {
    // Tested before grupos_: the codes of this chain are in that list too, and a loop would be
    // taken for a chain already done. With 7 under 3 and 3 under 7, the loop adds 3, meets 7 again
    // and reports 3, the child whose parent closed the circle.
    if (cadeia.contains(codigo)) throw erro(filho);
    const QString t = QString::number(codigo);
    if (grupos_.contains(t)) break;
    grupos_ << t;
    cadeia.insert(codigo);
    filho = codigo;
    codigo = PaiDoGrupo(codigo);
  }
}

// Builds the tree in two steps. queGrupos yields the groups that hold a visible report matching
// the search, extended upwards to the top; queArvore then reads those groups and the reports
// together. Opening queArvore fills the tree widget through queArvoreAfterOpen.
void TrelFormImpressao::MontaArvore() {
  // 1. The group query as defined, with the definition query's values.
  grupos_.clear();
  queGrupos->Close();
  queGrupos->SQL = sqlGrupos_;
  const QString pesquisa = ediPesquisa->text().trimmed();
  // 2. The search text.
  if (!pesquisa.isEmpty()) queGrupos->SQL << RfiCondicaoPesquisa(QStringLiteral("TSIIMP."));
  const QString tipo = queTSIIMP->ParamByName(QStringLiteral("TIPO")).AsString();
  const qint64 codEmp = queTSIIMP->ParamByName(QStringLiteral("CODEMP")).AsInteger();
  const qint64 codUsu = queTSIIMP->ParamByName(QStringLiteral("CODUSU")).AsInteger();
  const qint64 codGrupo = queTSIIMP->ParamByName(QStringLiteral("CODGRUPO")).AsInteger();
  const QString padrao = QStringLiteral("%") + pesquisa.toUpper() + QStringLiteral("%");
  auto parametros = [&](db::Query& q) {
    q.ParamByName(QStringLiteral("TIPO")).SetAsString(tipo);
    q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    // The visibility condition may be absent from the tree's query, and its parameters with it, so
    // they are looked up before being set.
    if (db::Param* p = q.Params().FindParam(QStringLiteral("CODUSU"))) p->SetAsInteger(codUsu);
    if (db::Param* p = q.Params().FindParam(QStringLiteral("CODGRUPO"))) p->SetAsInteger(codGrupo);
    if (!pesquisa.isEmpty()) q.ParamByName(QStringLiteral("PESQUISA")).SetAsString(padrao);
  };
  parametros(*queGrupos);
  // 3. The groups of the visible reports and their ancestors.
  queGrupos->Open();
  struct Linha {
    qint64 grupo, pai;
  };
  std::vector<Linha> linhas;
  // The rows are copied and the query closed before the chains are followed, as each step up runs
  // queGrupoPai.
  for (queGrupos->First(); !queGrupos->Eof(); queGrupos->Next())
    linhas.push_back({queGrupos->Fields(0).AsInteger(), queGrupos->Fields(1).AsInteger()});
  queGrupos->Close();
  for (const Linha& l : linhas) AdicionaCadeiaGrupos(l.grupo, l.pai);
  // 4.
  grupos_.sort();

  // 5. Reports and groups in one list.
  QStringList sql{QStringLiteral("SELECT CODREL AS CODGRUPOREL, NOME AS DESCRGRUPOREL, NOME AS ORDEM,"),
                  QStringLiteral("-COALESCE(CODGRUPOREL, 0) AS CODGRUPORELPAI, 5 AS GRAU"),
                  QStringLiteral("FROM TSIIMP"),
                  QStringLiteral("WHERE TIPO = :TIPO AND CODEMP = :CODEMP AND CODREL IS NOT NULL")};
  // Swapped while the text holds just the report half, before the group half is appended.
  if (dm_.BancoOracle) TrocaTextoLista(QStringLiteral("TSIIMP"), sql, QStringLiteral("VSIIMP"));
  if (codUsu != 0) sql << CondicaoVisibilidadeRelatorios();
  if (!pesquisa.isEmpty()) sql << RfiCondicaoPesquisa(QString());
  QStringList codigos;
  QList<qint64> valores;
  for (const QString& g : grupos_) valores << g.toLongLong();
  // Code 0 is always present, so the IN list is not empty when no report was found. Groups 1 and 3
  // give the values 1, 3, 0 and the parameters :G0, :G1 and :G2.
  if (!valores.contains(0)) valores << 0;
  for (int i = 0; i < valores.size(); ++i) codigos << QStringLiteral(":G%1").arg(i);
  // Negated codes keep groups and reports apart in one key column: report 12 of group 3 has key 12
  // and parent -3, and group 3 under group 1 has key -3 and parent -1. Groups sort under the fixed
  // text A and reports under their names.
  sql << QStringLiteral("UNION ALL")
      << QStringLiteral("SELECT -CODGRUPOREL, DESCRGRUPOREL, 'A', -CODGRUPORELPAI, GRAU")
      << QStringLiteral("FROM TSIGRE")
      << QStringLiteral("WHERE CODGRUPOREL IN (") + codigos.join(QStringLiteral(", ")) + QStringLiteral(")")
      << QStringLiteral("ORDER BY 3, 5, 1");
  // Close remembers the selected report's name and Open selects it again, through the BeforeClose
  // and AfterOpen handlers.
  queArvore->Close();
  queArvore->SQL = sql;
  parametros(*queArvore);
  for (int i = 0; i < valores.size(); ++i)
    queArvore->ParamByName(QStringLiteral("G%1").arg(i)).SetAsInteger(valores[i]);
  // 6. Open; a code typed as the search selects its report.
  queArvore->Open();
  qint64 codigo = 0;
  if (os::TryStrToInt(pesquisa, codigo))
    Ignora("TrelFormImpressao::MontaArvore", "the typed code may not be a listed report", [&] {
      QTreeWidgetItem* it = ItemDaChave(codigo);
      // The level is checked because a typed -3 is the key of group 3.
      if (it && it->data(0, kRfiPapelGrau).toInt() == kRfiGrauRelatorio) SelecionaChave(codigo);
    });
  // 7. The definition on the selected node.
  AbreRelatorioSelecionado();
}

void TrelFormImpressao::queArvoreBeforeClose(db::DataSet&) {
  // The name is remembered and not the code; a selected group is forgotten, so queArvoreAfterOpen
  // falls back to the first node.
  QTreeWidgetItem* it = treRelatorios->currentItem();
  nomeLembrado_ = it && it->data(0, kRfiPapelGrau).toInt() == kRfiGrauRelatorio ? it->data(0, kRfiPapelNome).toString()
                                                                                 : QString();
}

void TrelFormImpressao::queArvoreAfterOpen(db::DataSet&) {
  PreencheArvore();
  if (nomeLembrado_.isEmpty() || !SelecionaNome(nomeLembrado_)) {
    if (treRelatorios->topLevelItemCount() > 0) {
      // Guarded so that the signal does not synchronise as well; SincronizaDataSet is called once
      // below.
      TRfiMarca m(preenchendo_);
      treRelatorios->setCurrentItem(treRelatorios->topLevelItem(0));
    }
    SincronizaDataSet();
  }
}

// A move of the tree's record by the edit menu moves the tree's selection.
void TrelFormImpressao::queArvoreAfterScroll(db::DataSet& ds) {
  // Records passed while the tree is being filled or while a row is in edit or insert must not
  // move the selection.
  if (preenchendo_ || ds.State() != db::DataSetState::Browse || ds.IsEmpty()) return;
  const qint64 chave = ds.FieldByName(QStringLiteral("CODGRUPOREL")).AsInteger();
  QTreeWidgetItem* atual = treRelatorios->currentItem();
  // Ends the round trip: SincronizaDataSet moves the record, which comes back here with the key
  // already selected.
  if (atual && atual->data(0, kRfiPapelChave).toLongLong() == chave) return;
  if (QTreeWidgetItem* it = ItemDaChave(chave)) {
    TRfiMarca m(preenchendo_);
    treRelatorios->setCurrentItem(it);
  }
}

void TrelFormImpressao::PreencheArvore() {
  TRfiMarca m(preenchendo_);
  treRelatorios->clear();
  const int iChave = queArvore->FieldByName(QStringLiteral("CODGRUPOREL")).Index();
  const int iDescr = queArvore->FieldByName(QStringLiteral("DESCRGRUPOREL")).Index();
  const int iPai = queArvore->FieldByName(QStringLiteral("CODGRUPORELPAI")).Index();
  const int iGrau = queArvore->FieldByName(QStringLiteral("GRAU")).Index();
  QHash<qint64, QTreeWidgetItem*> porChave;
  std::vector<std::pair<QTreeWidgetItem*, qint64>> itens;
  for (int r = 0; r < queArvore->ModelRowCount(); ++r) {
    const qint64 chave = queArvore->ValueAt(r, iChave).toLongLong();
    const QString descr = queArvore->ValueAt(r, iDescr).toString();
    const QVariant pai = queArvore->ValueAt(r, iPai);
    const int grau = queArvore->ValueAt(r, iGrau).toInt();
    // Level 5 alone is not enough: a group may be stored with that level, but its key is not
    // positive.
    const bool relatorio = grau == kRfiGrauRelatorio && chave > 0;
    auto* it = new QTreeWidgetItem;
    it->setText(0, (relatorio ? QString::number(chave) : RfiTextoGrupo(dm_, -chave)) + QStringLiteral("-") + descr);
    it->setData(0, kRfiPapelChave, chave);
    // A group stored with level 5 is marked 0 here, so later tests of the level find reports and
    // nothing else.
    it->setData(0, kRfiPapelGrau, relatorio ? kRfiGrauRelatorio : grau == kRfiGrauRelatorio ? 0 : grau);
    it->setData(0, kRfiPapelNome, descr);
    if (!porChave.contains(chave)) porChave.insert(chave, it);
    itens.emplace_back(it, pai.isNull() ? kRfiRaiz : pai.toLongLong());
  }
  // Items are created without a parent and attached at the end, because a child row can come
  // before the row of its parent.
  arvoreGrupos::Pendura(treRelatorios, itens, porChave);
}

QTreeWidgetItem* TrelFormImpressao::ItemDaChave(qint64 chave) const {
  return arvoreGrupos::ItemDaChave(treRelatorios, kRfiPapelChave, chave);
}

// Carries the tree's selection over to queArvore. queArvoreAfterScroll does the opposite
// direction, and both stop when the keys agree.
void TrelFormImpressao::SincronizaDataSet() {
  QTreeWidgetItem* it = treRelatorios->currentItem();
  if (!it || !queArvore->Active()) return;
  const qint64 chave = it->data(0, kRfiPapelChave).toLongLong();
  const int iChave = queArvore->FieldByName(QStringLiteral("CODGRUPOREL")).Index();
  const int atual = queArvore->CurrentRow();
  if (queArvore->State() == db::DataSetState::Browse && atual >= 0 &&
      queArvore->ValueAt(atual, iChave).toLongLong() == chave)
    return;
  // Leaving the row ends a pending edit or insert of the tree (nothing is
  // typed into its rows, so it is cancelled, and the definition with it).
  queArvore->CheckBrowseMode();
  for (int r = 0; r < queArvore->ModelRowCount(); ++r)
    if (queArvore->ValueAt(r, iChave).toLongLong() == chave) {
      // Record numbers start at 1 and row indexes at 0, so row 4 is record 5.
      queArvore->SetRecNo(r + 1);
      return;
    }
}

// Selects a node by key, opening its ancestors so that it can be seen. The selection is made under
// the mark, then the dataset is moved explicitly. Returns false and changes nothing when the key
// is not in the tree.
bool TrelFormImpressao::SelecionaChave(qint64 chave) {
  QTreeWidgetItem* it = ItemDaChave(chave);
  if (!it) return false;
  for (QTreeWidgetItem* p = it->parent(); p; p = p->parent()) p->setExpanded(true);
  {
    TRfiMarca m(preenchendo_);
    treRelatorios->setCurrentItem(it);
  }
  SincronizaDataSet();
  return true;
}

// The first report with the name wins in tree order; a group with the same name is passed over.
bool TrelFormImpressao::SelecionaNome(const QString& nome) {
  for (QTreeWidgetItemIterator it(treRelatorios); *it; ++it)
    if ((*it)->data(0, kRfiPapelGrau).toInt() == kRfiGrauRelatorio && (*it)->data(0, kRfiPapelNome).toString() == nome)
      return SelecionaChave((*it)->data(0, kRfiPapelChave).toLongLong());
  return false;
}

// Gives 0 with no selection and a key that is not positive for a group, which matches no report in
// the tree.
qint64 TrelFormImpressao::ChaveSelecionada() const {
  QTreeWidgetItem* it = treRelatorios->currentItem();
  return it ? it->data(0, kRfiPapelChave).toLongLong() : 0;
}

bool TrelFormImpressao::RelatorioSelecionado() const {
  QTreeWidgetItem* it = treRelatorios->currentItem();
  return it && it->data(0, kRfiPapelGrau).toInt() == kRfiGrauRelatorio;
}

QStringList TrelFormImpressao::TextoArvore() const { return arvoreGrupos::TextoArvore(treRelatorios); }

void TrelFormImpressao::First() {
  if (treRelatorios->topLevelItemCount() == 0) return;
  SelecionaChave(treRelatorios->topLevelItem(0)->data(0, kRfiPapelChave).toLongLong());
  MostraSelecionado();
}

void TrelFormImpressao::Prior() {
  QTreeWidgetItem* atual = treRelatorios->currentItem();
  // itemAbove and itemBelow walk the nodes now shown, so the children of a collapsed node are
  // skipped.
  QTreeWidgetItem* it = atual ? treRelatorios->itemAbove(atual) : nullptr;
  if (!it) return;
  SelecionaChave(it->data(0, kRfiPapelChave).toLongLong());
  MostraSelecionado();
}

void TrelFormImpressao::Next() {
  QTreeWidgetItem* atual = treRelatorios->currentItem();
  QTreeWidgetItem* it = atual ? treRelatorios->itemBelow(atual) : nullptr;
  if (!it) return;
  SelecionaChave(it->data(0, kRfiPapelChave).toLongLong());
  MostraSelecionado();
}

void TrelFormImpressao::Last() {
  QTreeWidgetItem* ultimo = nullptr;
  // The iterator also visits nodes inside collapsed branches, so the last one may be hidden;
  // SelecionaChave expands its ancestors.
  for (QTreeWidgetItemIterator it(treRelatorios); *it; ++it) ultimo = *it;
  if (!ultimo) return;
  SelecionaChave(ultimo->data(0, kRfiPapelChave).toLongLong());
  MostraSelecionado();
}

// In edit mode the editor follows the selection. A group has no definition to edit, so reaching
// one goes back to the tree.
void TrelFormImpressao::MostraSelecionado() {
  if (!modoEdicao_) return;
  if (RelatorioSelecionado()) {
    AbreRelatorioSelecionado();
    AbreEditor();
  } else {
    AlternaModo(false);
  }
}

void TrelFormImpressao::ExpandirNiveis() {
  if (QTreeWidgetItem* it = treRelatorios->currentItem()) RfiExpande(it, true);
}

void TrelFormImpressao::ContrairNiveis() {
  if (QTreeWidgetItem* it = treRelatorios->currentItem()) RfiExpande(it, false);
}

void TrelFormImpressao::btnAplicarClick() {
  // Rebuilding closes queArvore and may change the selection, so it waits until the pending
  // definition is settled.
  if (DefinicaoEmEdicao()) throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  MontaArvore();
  treRelatorios->expandAll();
  treRelatorios->setFocus();
}

// ---- the definition row ----------------------------------------------------------------------------------

bool TrelFormImpressao::DefinicaoEmEdicao() const { return RfiEmEdicao(*queTSIIMP); }

void TrelFormImpressao::DescartaDefinicao() {
  TRfiMarca m(espelhando_);
  // Cancel drops the row still being typed, then CancelUpdates drops one that was posted but not
  // applied.
  if (DefinicaoEmEdicao()) queTSIIMP->Cancel();
  if (queTSIIMP->UpdatesPending()) queTSIIMP->CancelUpdates();
}

// Discards whatever was pending before reading the row; AbreRelatorioSelecionado is the entry that
// keeps changes. Code 0 is used before an insert to start from an empty set.
void TrelFormImpressao::AbreDefinicao(qint64 codRel) {
  DescartaDefinicao();
  queTSIIMP->Close();
  queTSIIMP->ParamByName(QStringLiteral("CODREL")).SetAsInteger(codRel);
  queTSIIMP->Open();
}

void TrelFormImpressao::AbreRelatorioSelecionado() {
  // A definition being changed stays as it is.
  if (DefinicaoEmEdicao() || queTSIIMP->UpdatesPending()) return;
  AbreDefinicao(ChaveSelecionada());
}

void TrelFormImpressao::queTSIIMPAfterOpen(db::DataSet& ds) {
  // queArvoreAfterPost compares the saved row with these values to see whether the tree shows
  // something outdated.
  nomeGravado_ = ds.IsEmpty() ? QString() : ds.FieldByName(QStringLiteral("NOME")).AsString();
  grupoGravado_ = ds.IsEmpty() ? 0 : ds.FieldByName(QStringLiteral("CODGRUPOREL")).AsInteger();
  queAcesso->Close();
  // queAcesso stays closed without report security, for user 0 or without a definition;
  // SegurancaDoAcesso then answers with an empty text.
  if (!segurancaRel_ || dm_.CodUsuLogado == 0 || ds.IsEmpty()) return;
  queAcesso->ParamByName(QStringLiteral("CODREL")).SetAsInteger(ds.FieldByName(QStringLiteral("CODREL")).AsInteger());
  queAcesso->Open();
}

QString TrelFormImpressao::SegurancaDoAcesso() const {
  if (!queAcesso->Active() || queAcesso->IsEmpty()) return QString();
  return queAcesso->FieldByName(QStringLiteral("SEGURANCA")).AsString().trimmed();
}

bool TrelFormImpressao::PesquisaCorresponde(qint64 codRel, const QString& nome) const {
  // In-memory counterpart of RfiCondicaoPesquisa: code 12 named Vendas gives 12VENDAS, which
  // contains 2VEN for the search 2ven. An empty search matches any report.
  const QString pesquisa = ediPesquisa->text().trimmed();
  if (pesquisa.isEmpty()) return true;
  return (QString::number(codRel) + nome).toUpper().contains(pesquisa.toUpper());
}

// ---- running -----------------------------------------------------------------------------------------------

void TrelFormImpressao::ExecutaRelatorio(bool imprimir, bool exportaExcel, bool abrirExcel) {
  if (!queTSIIMP->Active() || queTSIIMP->IsEmpty()) return;
  // Raises ocupado_ for the length of the run and lowers it on any exit, exceptions included.
  // VerificaFechamento refuses to close the window meanwhile.
  struct Ocupado {
    bool& flag;
    explicit Ocupado(bool& f) : flag(f) { flag = true; }
    ~Ocupado() { flag = false; }
  } ocupado(ocupado_);
  ui::Ampulheta ampulheta;
  motor_->Executa(imprimir, *queTSIIMP, exportaExcel, abrirExcel,
                  queTSIIMP->FieldByName(QStringLiteral("NOME")).AsString(), QString());
}

// Returning false tells the caller that the message is not one of the two handled here. In edit
// mode the run goes through the editor and not straight to the engine.
bool TrelFormImpressao::RecebeMensagem(int mensagem, QWidget*) {
  if (mensagem != ui::MSG_VISUALIZAR && mensagem != ui::MSG_IMPRIMIR) return false;
  const bool imprimir = mensagem == ui::MSG_IMPRIMIR;
  AbreRelatorioSelecionado();
  if (modoEdicao_ && editor_) editor_->Executa(imprimir, false, false);
  else ExecutaRelatorio(imprimir, false, false);
  return true;
}

void TrelFormImpressao::ExportarExcel() {
  AbreRelatorioSelecionado();
  ExecutaRelatorio(false, true, false);
}

void TrelFormImpressao::ExportarExcelAbrir() {
  AbreRelatorioSelecionado();
  ExecutaRelatorio(false, true, true);
}

TrelFormCadastro* TrelFormImpressao::NovoEditor(QWidget* pai) {
  if (familia_ == QLatin1String("FINRMOBA")) return new TrelFormCadastroMovBanc(dm_, pai);
  if (familia_ == QLatin1String("FINRFFIN")) return new TrelFormCadastroFinanceiro(dm_, pai);
  return new TrelFormCadastro(dm_, pai);
}

void TrelFormImpressao::EnviarEmail() {
  AbreRelatorioSelecionado();
  if (modoEdicao_ && editor_) {
    editor_->EnviaEmail(*queTSIIMP);
    return;
  }
  // Outside edit mode an editor without a parent is made just for the sending and destroyed on
  // return.
  std::unique_ptr<TrelFormCadastro> temporario(NovoEditor(nullptr));
  temporario->EnviaEmail(*queTSIIMP);
}

void TrelFormImpressao::AdicionarFavoritos() { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); }

// ---- context menu ---------------------------------------------------------------------------------------------

void TrelFormImpressao::popArvorePopup() {
  const bool relatorio = RelatorioSelecionado();
  for (QAction* a : {mnuDuplicar, mnuCopiarSeguranca, mnuConfDetalhes, mnuConfOrdem, mnuConfFiltros, mnuExportarExcel,
                     mnuExportarAbrir, mnuEnviarEmail})
    a->setEnabled(relatorio);
  if (!relatorio) return;
  // Opening the definition also loads its access row, which the security item below depends on.
  AbreRelatorioSelecionado();
  mnuDuplicar->setEnabled(podeIncluir_);
  // User 0 needs no access row; others need SEGURANCA equal to S on the selected report.
  mnuCopiarSeguranca->setEnabled(dm_.CodUsuLogado == 0 || SegurancaDoAcesso() == QLatin1String("S"));
  const bool configura = !queTSIIMP->IsEmpty() && !DefinicaoEmEdicao();
  for (QAction* a : {mnuConfDetalhes, mnuConfOrdem, mnuConfFiltros}) a->setEnabled(configura);
}

void TrelFormImpressao::ConfigurarPagina(const QString& pagina) {
  // The page name is handed to AbreEditor through pagina_ and cleared on any exit, so that a later
  // edit does not open on the same page by accident.
  pagina_ = pagina;
  struct Esquece {
    QString& p;
    ~Esquece() { p.clear(); }
  } esquece{pagina_};
  // In browse state Edit does the whole job, since its handlers check the rights, open the row and
  // show the editor. With an edit already pending the editor is just shown or turned to the page.
  if (queArvore->State() == db::DataSetState::Browse) {
    queArvore->Edit();
  } else if (!modoEdicao_) {
    AlternaModo(true);
  } else {
    AbreEditor();
  }
}

void TrelFormImpressao::ConfigurarDetalhes() { ConfigurarPagina(QStringLiteral("Detalhes")); }
void TrelFormImpressao::ConfigurarOrdem() { ConfigurarPagina(QStringLiteral("Ordem")); }
void TrelFormImpressao::ConfigurarFiltros() { ConfigurarPagina(QStringLiteral("Filtros")); }

// ---- modes ------------------------------------------------------------------------------------------------------

void TrelFormImpressao::AlternaModo(bool edicao) {
  if (edicao == modoEdicao_) {
    btnModo->setChecked(modoEdicao_);
    return;
  }
  if (edicao) {
    // Outside browse state the check is skipped: an insert is allowed while a group is selected.
    if (queArvore->State() == db::DataSetState::Browse && !RelatorioSelecionado()) {
      btnModo->setChecked(false);
      throw Exception(QStringLiteral("Somente relatórios podem ser vistos no modo de edição."));
    }
    // The editor is created on first use and then kept, hidden with its panel.
    if (!editor_) {
      editor_ = NovoEditor(pnlEditor);
      editor_->setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
      pnlEditor->layout()->addWidget(editor_);
    }
    modoEdicao_ = true;
    btnModo->setChecked(true);
    pnlArvore->hide();
    pnlEditor->show();
    // A definition in edit or insert is left alone; in browse state it is read again for the
    // selected node.
    if (queTSIIMP->State() == db::DataSetState::Browse) AbreRelatorioSelecionado();
    AbreEditor();
    return;
  }
  // Runs before anything is switched, so an exception from it leaves the window in edit mode.
  if (editor_) editor_->FechaEditor();
  // Read now, because the Cancel below discards the pending definition.
  const bool pendente = DefinicaoEmEdicao() || queTSIIMP->UpdatesPending();
  const qint64 grupo =
      queTSIIMP->Active() && !queTSIIMP->IsEmpty() ? queTSIIMP->FieldByName(QStringLiteral("CODGRUPOREL")).AsInteger() : 0;
  // Cleared before the Cancel below, so that queArvoreBeforeCancel does not call the editor again.
  modoEdicao_ = false;
  btnModo->setChecked(false);
  pnlEditor->hide();
  pnlArvore->show();
  if (RfiEmEdicao(*queArvore)) queArvore->Cancel();
  if (pendente) {
    // A group not in the tree yet needs a full rebuild; otherwise reading the definition again is
    // enough.
    if (!grupos_.contains(QString::number(grupo))) MontaArvore();
    else AbreDefinicao(ChaveSelecionada());
  }
  treRelatorios->setFocus();
}

void TrelFormImpressao::AbreEditor() {
  if (!editor_) return;
  // pagina_ is empty unless one of the Configurar commands is running.
  editor_->EditaRelatorio(*queTSIIMP, windowTitle(), queTSIIMP->State() == db::DataSetState::Insert, pagina_,
                          familia_);
}

// ---- data commands ------------------------------------------------------------------------------------------------

void TrelFormImpressao::Incluir() { queArvore->Append(); }
// The commands act on queArvore; its handlers carry them over to the definition row.
void TrelFormImpressao::Alterar() { queArvore->Edit(); }
void TrelFormImpressao::Gravar() { queArvore->Post(); }
void TrelFormImpressao::Cancelar() { queArvore->Cancel(); }
void TrelFormImpressao::Excluir() { queArvore->Delete(); }

void TrelFormImpressao::queArvoreBeforeInsert(db::DataSet&) {
  // While espelhando_ is raised, the definition is already in insert and the tree just follows.
  if (espelhando_) return;
  if (!podeIncluir_) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
  TRfiMarca m(espelhando_);
  // Opens with code 0 to discard the former row, then appends. The mark keeps AfterInsert of
  // queTSIIMP from appending to the tree a second time.
  AbreDefinicao(0);
  queTSIIMP->Append();
  ultimaOperacao_ = QStringLiteral("Insert");
  inserindo_ = true;
}

void TrelFormImpressao::queArvoreAfterInsert(db::DataSet&) {
  if (espelhando_) return;
  if (!modoEdicao_) AlternaModo(true);
  else AbreEditor();
}

void TrelFormImpressao::queArvoreBeforeEdit(db::DataSet&) {
  if (espelhando_) return;
  if (!podeAlterar_) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  if (!RelatorioSelecionado()) throw Exception(QStringLiteral("Somente relatórios podem ser alterados por esta tela."));
  TRfiMarca m(espelhando_);
  // The row is read again so that the edit starts from what the database holds now.
  AbreDefinicao(ChaveSelecionada());
  // The report is no longer there (deleted by another user, or its rights
  // taken away): nothing to change.
  if (queTSIIMP->IsEmpty()) throw EAbort();
  queTSIIMP->Edit();
  ultimaOperacao_ = QStringLiteral("Edit");
  inserindo_ = false;
}

void TrelFormImpressao::queArvoreAfterEdit(db::DataSet&) {
  if (espelhando_) return;
  if (!modoEdicao_) AlternaModo(true);
  else AbreEditor();
}

void TrelFormImpressao::queArvoreBeforePost(db::DataSet&) {
  // Writes the definition while the tree's row is still in edit. If the write fails, the exception
  // leaves both in edit with the user's values. A tree row posted without a definition in edit
  // writes nothing.
  if (espelhando_ || !DefinicaoEmEdicao()) return;
  TRfiMarca m(espelhando_);
  if (!UsuarioTovrela() && queTSIIMP->FieldByName(QStringLiteral("TOVRELA")).AsString() == QLatin1String("S"))
    throw Exception(QStringLiteral("Somente o usuário Tovrela pode alterar este relatório."));
  // The name and group as stored (nomeGravado_, grupoGravado_) were
  // remembered when the row was read: whoever changed the row, the tree
  // is refreshed when they change.
  if (modoEdicao_ && editor_) editor_->PreparaGravacao();
  const bool inseriu = queTSIIMP->State() == db::DataSetState::Insert;
  // The values as posted, to put the row back into edit when the write fails.
  QVariantList valores;
  for (int i = 0; i < queTSIIMP->FieldCount(); ++i) valores << queTSIIMP->Fields(i).Value();
  queTSIIMP->Post();
  try {
    db::Transaction t(dm_.dba);
    queTSIIMP->ApplyUpdates();
    t.Commit();
  } catch (...) {
    // CancelUpdates removes the failed change, the row goes back to insert or edit as before, and
    // the saved values are put in. Read-only fields are unlocked one at a time, because the
    // restored row must equal the one that was posted.
    queTSIIMP->CancelUpdates();
    if (inseriu) queTSIIMP->Append();
    else queTSIIMP->Edit();
    for (int i = 0; i < queTSIIMP->FieldCount(); ++i) {
      db::Field& f = queTSIIMP->Fields(i);
      const bool ro = f.ReadOnly;
      f.ReadOnly = false;
      f.SetValue(valores[i]);
      f.ReadOnly = ro;
    }
    throw;
  }
  // The cache is emptied after the database commit; doing it earlier would lose the means to undo
  // a failed write.
  queTSIIMP->CommitUpdates();
  // The log gets C for a new report and A for a changed one.
  dm_.GravaLogRelatorio(static_cast<int>(queTSIIMP->FieldByName(QStringLiteral("CODREL")).AsInteger()), familia_,
                        inseriu ? QStringLiteral("C") : QStringLiteral("A"), QString(), QString());
  inserindo_ = inseriu;
  if (modoEdicao_ && editor_) editor_->AposGravacao();
  // Tells queArvoreAfterPost that a definition was written and not just a tree row.
  gravou_ = true;
}

void TrelFormImpressao::queArvoreAfterPost(db::DataSet&) {
  if (espelhando_ || !gravou_) return;
  gravou_ = false;
  const bool inseriu = inserindo_;
  inserindo_ = false;
  // Taken before the tree is closed or rebuilt, since MontaArvore may reopen queTSIIMP on another
  // node.
  const qint64 codRel = queTSIIMP->FieldByName(QStringLiteral("CODREL")).AsInteger();
  const QString nome = queTSIIMP->FieldByName(QStringLiteral("NOME")).AsString();
  const qint64 grupo = queTSIIMP->FieldByName(QStringLiteral("CODGRUPOREL")).AsInteger();
  const bool corresponde = PesquisaCorresponde(codRel, nome);
  // If the group is in the tree and the report matches the search, the tree is read again only
  // when something it shows has changed. Otherwise it is rebuilt: with the search vendas, a report
  // renamed to Compras would vanish, so the search is cleared first.
  if (grupos_.contains(QString::number(grupo)) && corresponde) {
    if (inseriu || nome != nomeGravado_ || grupo != grupoGravado_) {
      queArvore->Close();
      queArvore->Open();
    }
  } else {
    if (!corresponde) ediPesquisa->clear();
    MontaArvore();
  }
  // Selected by its new name, since the name remembered at the close may be the old one and lead
  // to the first node.
  SelecionaNome(nome);
  AbreDefinicao(ChaveSelecionada());
}

void TrelFormImpressao::queArvoreBeforeCancel(db::DataSet&) {
  if (espelhando_) return;
  // Discarded first, so that the editor is told after the definition has left its edit state.
  DescartaDefinicao();
  if (modoEdicao_ && editor_) editor_->Cancela();
  inserindo_ = false;
}

void TrelFormImpressao::queArvoreBeforeDelete(db::DataSet&) {
  if (espelhando_) return;
  if (!podeExcluir_) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
  if (!RelatorioSelecionado()) throw Exception(QStringLiteral("Somente relatórios podem ser excluídos por esta tela."));
  TRfiMarca m(espelhando_);
  AbreDefinicao(ChaveSelecionada());
  if (queTSIIMP->IsEmpty()) throw EAbort();
  if (!UsuarioTovrela() && queTSIIMP->FieldByName(QStringLiteral("TOVRELA")).AsString() == QLatin1String("S"))
    throw Exception(QStringLiteral("Somente o usuário Tovrela pode excluir este relatório."));
  // Remembered before the node disappears, so queArvoreAfterDelete has somewhere to go.
  QTreeWidgetItem* acima = treRelatorios->itemAbove(treRelatorios->currentItem());
  temAnterior_ = acima != nullptr;
  chaveAnterior_ = acima ? acima->data(0, kRfiPapelChave).toLongLong() : 0;
  try {
    // The real deletion happens here, before the tree drops its row. On failure CancelUpdates
    // brings the cached row back and the rethrown exception keeps the tree's row too.
    db::Transaction t(dm_.dba);
    queTSIIMP->Delete();
    queTSIIMP->ApplyUpdates();
    t.Commit();
  } catch (...) {
    queTSIIMP->CancelUpdates();
    throw;
  }
  queTSIIMP->CommitUpdates();
}

void TrelFormImpressao::queArvoreAfterDelete(db::DataSet&) {
  if (espelhando_) return;
  // The tree is read again; with no node above the deleted one, the selection made by
  // queArvoreAfterOpen stays.
  queArvore->Close();
  queArvore->Open();
  if (temAnterior_) SelecionaChave(chaveAnterior_);
  AbreRelatorioSelecionado();
  // In edit mode the editor moves to the node now selected, or the window returns to the tree when
  // that is a group.
  MostraSelecionado();
}

// ---- duplication and access rows --------------------------------------------------------------------------------

void TrelFormImpressao::Duplicar() {
  AbreRelatorioSelecionado();
  if (!RelatorioSelecionado() || queTSIIMP->IsEmpty()) return;
  if (!podeIncluir_) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
  const QString nome = queTSIIMP->FieldByName(QStringLiteral("NOME")).AsString();
  const qint64 origem = queTSIIMP->FieldByName(QStringLiteral("CODREL")).AsInteger();
  const qint64 codEmp = queTSIIMP->FieldByName(QStringLiteral("CODEMP")).AsInteger();
  // NOVO and a blank take 5 of the 40 characters, so a name longer than 35 is cut in the copy.
  const QString novoNome = (QStringLiteral("NOVO ") + nome).left(40);
  {
    // The new code, the row and its access rows share one transaction, so no copy is left without
    // its access rows.
    db::Transaction t(dm_.dba);
    const qint64 novo = dm_.PegaCodigo(QStringLiteral("TSIIMP"), QStringLiteral("CODREL"), 1, 0);
    if (novo <= 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
    try {
      // The database copies the row itself, which carries over LAYOUT and GRAFIC too, columns that
      // queTSIIMP does not read. The source is found by name within its type. The CASTs give the
      // parameters a type, as a select list has no column to infer it from.
      dm_.dba.ExecSQL(
          QStringLiteral(
              "INSERT INTO TSIIMP (CODREL, NOME, TOVRELA, TIPO, ESCOLHIDOS, ORDEM, RESUMO, FILTROS, PARAMSGEN, "
              "ORIENTACAO, TIPOFONTE, TAMFONTE, PERSONALIZADO, CODEMP, LISTA1, LISTA2, LISTA3, LISTA4, LAYOUT, GRAFIC, "
              "CODGRUPOREL) "
              "SELECT CAST(:CODREL AS INTEGER), CAST(:NOME AS VARCHAR(60)), CAST(:TOVRELA AS CHAR(1)), TIPO, "
              "ESCOLHIDOS, ORDEM, RESUMO, FILTROS, PARAMSGEN, ORIENTACAO, TIPOFONTE, TAMFONTE, PERSONALIZADO, CODEMP, "
              "LISTA1, LISTA2, LISTA3, LISTA4, LAYOUT, GRAFIC, CODGRUPOREL "
              "FROM TSIIMP WHERE TIPO = :TIPO AND CODEMP = :CODEMP AND NOME = :NOMEORIGEM"),
          {{QStringLiteral("CODREL"), {novo, db::FieldType::Integer}},
           {QStringLiteral("NOME"), {novoNome, db::FieldType::String}},
           {QStringLiteral("TOVRELA"), {tovrela_, db::FieldType::String}},
           {QStringLiteral("TIPO"), {familia_, db::FieldType::String}},
           {QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}},
           {QStringLiteral("NOMEORIGEM"), {nome, db::FieldType::String}}});
    } catch (const db::EKeyViolation&) {
      throw Exception(QStringLiteral("Já existe um relatório com o nome \"NOVO ") + nome + QStringLiteral("\"."));
    }
    CopiaAcessosRelatorio(dm_.dba, origem, novo);
    t.Commit();
  }
  // The copied report stays selected (the tree selects it again by name).
  queArvore->Close();
  queArvore->Open();
  AbreRelatorioSelecionado();
}

void TrelFormImpressao::CopiarSeguranca() {
  AbreRelatorioSelecionado();
  if (!RelatorioSelecionado() || queTSIIMP->IsEmpty()) return;
  QString destino;
  if (!ui::Ui().InputQuery(QStringLiteral("Copiar segurança de relatório"), QStringLiteral("Código de destino:"),
                           destino))
    return;
  CopiaSegurancaPara(destino);
}

void TrelFormImpressao::CopiaSegurancaPara(const QString& textoDestino) {
  // Checks again what CopiarSeguranca checked, so it can be called on its own with a typed code.
  AbreRelatorioSelecionado();
  if (!RelatorioSelecionado() || queTSIIMP->IsEmpty()) return;
  const qint64 destino = os::StrToInt(textoDestino.trimmed());
  const qint64 origem = queTSIIMP->FieldByName(QStringLiteral("CODREL")).AsInteger();
  // Copying over the source would delete its rows before reading them.
  if (destino == origem) throw Exception(QString::fromUtf8(kRfiNaoEncontrado));
  const QList<QPair<QString, db::BoundValue>> destinoParam{
      {QStringLiteral("DESTINO"), {destino, db::FieldType::Integer}}};
  // The destination must be a report, and the user must hold the security
  // right on both reports.
  if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE CODREL = :DESTINO"), destinoParam).toInt() == 0)
    throw Exception(QString::fromUtf8(kRfiNaoEncontrado));
  // User 0 skips the rights test. With report security off the destination right stays false, so
  // any other user is refused.
  if (dm_.CodUsuLogado != 0) {
    bool direitoDestino = false;
    if (segurancaRel_) {
      // A separate query with the same text keeps queAcesso on the source report, whose right is
      // tested right after.
      db::Query q(nullptr, &dm_.dba);
      q.SQL = queAcesso->SQL;
      q.ParamByName(QStringLiteral("CODREL")).SetAsInteger(destino);
      q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
      q.ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(dm_.CodGrupoUsu);
      q.Open();
      direitoDestino = !q.IsEmpty() && q.FieldByName(QStringLiteral("SEGURANCA")).AsString().trimmed() == QLatin1String("S");
    }
    if (SegurancaDoAcesso() != QLatin1String("S") || !direitoDestino)
      throw Exception(QString::fromUtf8(kRfiNaoEncontrado));
  }
  int copiadas = 0;
  {
    db::Transaction t(dm_.dba);
    copiadas = CopiaAcessosRelatorio(dm_.dba, origem, destino);
    t.Commit();
  }
  ui::ShowMessage(copiadas > 0 ? QStringLiteral("Segurança copiada.") : QString::fromUtf8(kRfiNaoEncontrado));
}

// ---- closing --------------------------------------------------------------------------------------------------------

void TrelFormImpressao::VerificaFechamento() {
  // An exception is the way to refuse the close. Outside a run, the editor is asked to close first
  // when it is in use.
  if (ocupado_) throw Exception(QString::fromUtf8(kRfiAguarde));
  if (modoEdicao_ && editor_) editor_->FechaEditor();
}

void TrelFormImpressao::closeEvent(QCloseEvent* e) {
  // No exception may escape into the event loop. It is reported and the event ignored, which keeps
  // the window, set to delete itself on close, alive.
  try {
    VerificaFechamento();
    e->accept();
  } catch (...) {
    ReportCurrentException();
    e->ignore();
  }
}
