#pragma once
// "Formatador de Documentos": the document layouts of one kind (TSIIMP rows
// of one TIPO: the data query in LAYOUT, the page design in GRAFIC, the logo
// settings in PARAMSGEN) in a tree of report groups. The user creates,
// names, groups, copies, secures and deletes them, runs the data query into
// a grid or a spreadsheet, designs the page and previews or prints the
// document. The base class keeps the general kind "FOLRELDOC"; each module
// has a subclass of its own kind (below).
//
// Parts of the work: frmRelDoc.cpp (creation, tree, modes, rights, save,
// delete, copy) and frmRelDocExecuta.cpp (data query, variables, page
// design, preview, print, exports).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "base/forms/tovr1DB.h"
#include "platform/db/Connection.h"
#include "platform/ui/Mensagens.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFraRelSeg;
class TTovGrade;
class TfrmFRVar;
class TRelatorioDoc;
namespace db {
class MemoryTable;
class Query;
class UpdateSQL;
}  // namespace db

// The date literals of a query ("#dd/mm/yyyy#", outside quoted text) become
// the parameters :DAT1, :DAT2, ... in order of appearance; `datas` gets each
// parameter's date. A text between "#" signs that is not a date stays.
void TrocaDatasPorParametros(QString& sql, QList<QPair<QString, db::BoundValue>>& datas);

// The "?" placeholders (outside quoted text) and the bracketed variables
// ("[NAME]", the kind from its first three letters: DAT, DTH, INT, NUM, else
// text) of a query.
struct TVariavelConsulta {
  QString nome;   // "[NAME]" as written, or the caption of a "?"
  QString tipo;   // "DAT", "DTH", "INT", "NUM" or "TXT"
  bool colchetes = false;
};
QList<TVariavelConsulta> VariaveisConsulta(const QString& sql);
// Puts a bound parameter (:VAR1, :VAR2, ...) in place of each variable, the
// answers converted to their kind; a bracketed name met again reuses its
// parameter. Raises the conversion error of an answer that does not read as
// its kind.
void SubstituiVariaveis(QString& sql, const QList<TVariavelConsulta>& variaveis, const QStringList& respostas,
                        QList<QPair<QString, db::BoundValue>>& parametros);
// The search text as a LIKE pattern: upper case, "%", "_" and "!" escaped
// with "!", between "%".
QString PadraoPesquisa(const QString& texto);

class TfrmRelDoc : public TfTovr1DB, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TfrmRelDoc(QWidget* parent = nullptr);
  ~TfrmRelDoc() override;

  enum class TModoExecucao { Visualizar, Imprimir, Desenhar };

  // ---- working state --------------------------------------------------------------------
  QString Tipo;                   // the kind of the layouts
  bool UsuarioTovrela = false;    // the logged user is the maker's user
  bool SegurancaRelatorio = false;  // RELSEGUR
  QString Marcador;               // "Insert", "Edit" or empty
  QStringList GruposVisiveis;     // group codes of the tree, sorted
  QList<QPair<QString, QString>> Variaveis;  // the engine's variables of the last run (name, value)
  QList<QPair<QString, db::BoundValue>> ParametrosConsulta;  // the data query's bound values

  // ---- data -----------------------------------------------------------------------------
  db::UpdateSQL* updSingle = nullptr;
  db::Query* queArvore = nullptr;    // groups and layouts of the tree
  db::Query* queGrupos = nullptr;    // groups of the visible layouts and their parents
  db::Query* queGrupoPai = nullptr;  // the parent of one group
  db::Query* queGrupoRel = nullptr;  // the group lookup (TSIGRE, codes other than 0)
  db::Query* queLayout = nullptr;    // the query text of the layout
  db::Query* queGrafico = nullptr;   // the page design (VSIIMPGRAF)
  db::Query* Campos = nullptr;       // the data query
  db::MemoryTable* Dados_Pagina2 = nullptr;  // offered only when QTDOSPAG2 is not 0
  TRelatorioDoc* repDoc = nullptr;   // the report

  // ---- controls -------------------------------------------------------------------------
  QToolButton* btnModo = nullptr;
  QStackedWidget* pnlModos = nullptr;
  QWidget* pnlArvore = nullptr;
  QLabel* labPesquisa = nullptr;
  QLineEdit* edtPesquisa = nullptr;
  QPushButton* btnAplicar = nullptr;
  QTreeWidget* treRelDoc = nullptr;
  QWidget* pnlEdicao = nullptr;
  QLabel* labTitulo = nullptr;
  QTabWidget* pagRelDoc = nullptr;
  QWidget *tabConsulta = nullptr, *tabSeguranca = nullptr, *tabGrade = nullptr;
  QLineEdit* edtCodigo = nullptr;
  QLineEdit* edtNome = nullptr;
  QToolButton* btnNomeLayout = nullptr;  // the name's editor button: the designer
  QComboBox* cmbGrupo = nullptr;
  QCheckBox* chkTovrela = nullptr;
  QCheckBox* chkLogomarca = nullptr;
  QLineEdit* edtLogomarca = nullptr;
  QToolButton* btnLogomarca = nullptr;
  QPushButton* btnLayout = nullptr;
  QPlainTextEdit* memQuery = nullptr;
  QToolButton* btnEditorQuery = nullptr;
  TFraRelSeg* fraSeguranca = nullptr;
  QPushButton* btnMontar = nullptr;
  TTovGrade* grdCampos = nullptr;
  QMenu* popArvore = nullptr;
  QAction *mnuPassoAnterior = nullptr, *mnuProximoPasso = nullptr, *mnuExpandir = nullptr, *mnuContrair = nullptr;

  // ---- operations -----------------------------------------------------------------------
  void FormCreate() override;
  void MontaArvore();
  void PosicionaRelatorio();
  void ExigeRelatorio();
  void CarregaLayout();
  void GravaLayout();
  // False when the variables were not confirmed (the data query stays closed).
  bool MontaConsulta();
  void Executa(TModoExecucao modo);
  void AjustaAcessos();
  void LeParametros();
  void GravaParametros();

  // ---- the tree -------------------------------------------------------------------------
  // Key of the selected node (layouts positive, groups negative), its GRAU.
  qint64 ChaveSelecionada() const;
  int GrauSelecionado() const;
  bool RelatorioSelecionado() const;
  bool SelecionaChave(qint64 chave);
  bool SelecionaNome(const QString& nome);
  // Every node in tree order: two blanks per level, then its text.
  QStringList TextoArvore() const;
  // Record navigation: the tree's first, previous, next or last node.
  void Primeiro();
  void Anterior();
  void Proximo();
  void Ultimo();

  // ---- handlers -------------------------------------------------------------------------
  void btnAplicarClick();
  // The mode button: true asks for the edit mode.
  void AlternaModo(bool edicao);
  bool ModoEdicao() const { return modoEdicao_; }
  void Incluir();
  void Alterar();
  void Gravar();
  void Cancelar();
  void Excluir();
  void Duplicar();
  void btnLayoutClick();
  void EditorQuery();
  void btnMontarClick();
  void btnLogomarcaClick();
  void chkLogomarcaClick();
  void ExportarExcel(bool abrir);
  void PassoAnterior();
  void ProximoPasso();
  void ExpandirNiveis();
  void ContrairNiveis();
  // Exports of the report as the preview shows it.
  void ExportaHtml(const QString& arquivo);
  void ExportaTexto(const QString& arquivo);
  void ExportaCsv(const QString& arquivo);
  // 1029 (print) and 1031 (preview).
  bool RecebeMensagem(int mensagem, QWidget* origem) override;

  // Dataset events.
  void dsetSingleBeforeInsert() override;
  void dsetSingleAfterInsert() override;
  void dsetSingleBeforeEdit() override;
  void dsetSingleBeforePost() override;
  void dsetSingleAfterPost() override;
  void dsetSingleAfterCancel() override;
  void dsetSingleBeforeDelete() override;
  void dsetSingleAfterDelete() override;

  // What shows the report on screen and what the designer does with it;
  // the program's defaults come from the report; tests replace them.
  static std::function<void(TRelatorioDoc&)> MostraPreview;
  static std::function<void(TRelatorioDoc&)> ImprimeRelatorio;
  static std::function<bool(TRelatorioDoc&, QWidget*)> AbreDesigner;
  // The variables dialog (made on first use).
  static std::function<int(TfrmFRVar&)> PerguntaVariaveis;
  TfrmFRVar* DialogoVariaveis();

 protected:
  // A module's screen: its kind and caption.
  TfrmRelDoc(const QString& tipo, const QString& caption, QWidget* parent);
  bool FormCloseQuery() override;
  void FormDestroy() override;

 private:
  void Monta();
  void CriaControles();
  void LigaAcoes();
  void MostraRegistro();
  void CampoEditado(const QString& campo, const QVariant& valor);
  void PreencheArvore();
  QTreeWidgetItem* ItemDaChave(qint64 chave) const;
  void AdicionaCadeiaGrupos(qint64 grupo, qint64 pai);
  qint64 PaiDoGrupo(qint64 grupo);
  void ReabreLista(qint64 codigo);
  void SelecionaNo(QTreeWidgetItem* item);
  void Navega(int passo);
  bool Editando() const;
  bool Inserindo() const;
  void ExigeSemInsercao();
  void IniciaTransacao();
  void ConfirmaTransacao();
  void DesfazTransacao();
  void AbreConsulta(const QString& sql);
  void CarregaQuery();

  bool modoEdicao_ = false;
  bool carregando_ = false;
  bool preenchendo_ = false;
  bool queryAlterada_ = false;
  // The transaction (or savepoint) the edit began, ended by the handler
  // that saves or undoes it.
  db::TransactionTicket transacaoDoc_;
  bool eraInclusao_ = false;
  QString nomeGravado_;
  qint64 grupoGravado_ = 0;
  qint64 codigoGravado_ = 0;
  QStringList sqlGrupos_;
  TfrmFRVar* frVar_ = nullptr;
  QString textoQuery_;  // the query text as read
};

// The module screens: each only sets its kind and caption.
class TFRelDocEst : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocEst(QWidget* parent = nullptr);
};
class TFRelDocFin : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocFin(QWidget* parent = nullptr);
};
class TFRelDocArm : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocArm(QWidget* parent = nullptr);
};
class TFRelDocCtb : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocCtb(QWidget* parent = nullptr);
};
class TFRelDocCbz : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocCbz(QWidget* parent = nullptr);
};
class TFRelDocCtc : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocCtc(QWidget* parent = nullptr);
};
class TFRelDocInv : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocInv(QWidget* parent = nullptr);
};
class TFRelDocFol : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocFol(QWidget* parent = nullptr);
};
class TFRelDocImb : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocImb(QWidget* parent = nullptr);
};
class TFRelDocLvr : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocLvr(QWidget* parent = nullptr);
};
class TFRelDocMts : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocMts(QWidget* parent = nullptr);
};
class TFRelDocSem : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocSem(QWidget* parent = nullptr);
};
class TFRelDocPrd : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocPrd(QWidget* parent = nullptr);
};
class TFRelDocSrv : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocSrv(QWidget* parent = nullptr);
};
class TFRelDocCtr : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocCtr(QWidget* parent = nullptr);
};
class TFRelDocAgr : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocAgr(QWidget* parent = nullptr);
};
class TFRelDocImp : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocImp(QWidget* parent = nullptr);
};
class TFRelDocWms : public TfrmRelDoc {
  Q_OBJECT
 public:
  explicit TFRelDocWms(QWidget* parent = nullptr);
};

// The classes of the screens, with their kinds and captions, in the order
// of the menu.
struct TTelaRelDoc {
  const char* classe;
  const char* tipo;
  const char* caption;
};
const QList<TTelaRelDoc>& TelasRelDoc();
// The menu code of the screen at that place of TelasRelDoc() (subsystem 5).
int CodigoMenuFormatador(int indice);
