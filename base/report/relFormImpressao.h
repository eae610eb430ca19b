#pragma once
// The report family window: the user-defined reports of one family (the
// TSIIMP rows of one TIPO) that the user may see, shown with their groups
// (TSIGRE) as one tree. From it a report is run (preview, print, spreadsheet
// export), duplicated with its access rows, its access rows copied to
// another report, and created or changed in the embedded definition editor
// (edit mode). Each family is a subclass that only gives its code and title
// (relFamilias.h); this class is never opened by name.
//
// Data commands of the application (insert, edit, delete, post, cancel)
// reach the tree dataset (queArvore), whose events pass them to the
// definition row (queTSIIMP): the tree rows themselves are never written.
#include <QStringList>
#include <QWidget>

#include "platform/ui/Mensagens.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDmTSI;
class TMenuEdicao;
class TTovQuery;
class TdmRelatImpressao;
class TrelFormCadastro;
namespace db {
class DataSet;
class Query;
class UpdateSQL;
}  // namespace db

class TrelFormImpressao : public QWidget, public ui::TReceptorMensagens {
  Q_OBJECT
  Q_PROPERTY(bool PodeIncluir READ PodeIncluir WRITE SetPodeIncluir)
  Q_PROPERTY(bool PodeAlterar READ PodeAlterar WRITE SetPodeAlterar)
  Q_PROPERTY(bool PodeExcluir READ PodeExcluir WRITE SetPodeExcluir)
  Q_PROPERTY(bool PodeProp READ PodeProp WRITE SetPodeProp)
  Q_PROPERTY(bool PodeEspeciais READ PodeEspeciais WRITE SetPodeEspeciais)
 public:
  // `nomeClasse`: the family's class name (its rights, the context menu's
  // caption).
  TrelFormImpressao(TDmTSI& dm, const QString& nomeClasse, QWidget* parent = nullptr);
  ~TrelFormImpressao() override;

  // The creation steps every family runs first: maker-user flag, engine,
  // report security, the user's rights on the class, the definition
  // query's parameters.
  void FormCreate();
  // The family code (stored upper-cased) and the title: the support
  // message for definitions without a code, the tree, the access log.
  void SetaTipo(const QString& familia, const QString& titulo);

  const QString& NomeClasse() const { return nomeClasse_; }
  const QString& Familia() const { return familia_; }
  // The logged user is the maker's user ("TOVRELA").
  bool UsuarioTovrela() const { return tovrela_ == QLatin1String("S"); }
  bool SegurancaRelatorio() const { return segurancaRel_; }

  // ---- rights on the window ----------------------------------------------------------------
  bool PodeIncluir() const { return podeIncluir_; }
  bool PodeAlterar() const { return podeAlterar_; }
  bool PodeExcluir() const { return podeExcluir_; }
  bool PodeProp() const { return podeProp_; }
  bool PodeEspeciais() const { return podeEspeciais_; }
  // The edit menu's items follow the rights.
  virtual void SetPodeIncluir(bool pode);
  virtual void SetPodeAlterar(bool pode);
  virtual void SetPodeExcluir(bool pode);
  virtual void SetPodeProp(bool pode) { podeProp_ = pode; }
  virtual void SetPodeEspeciais(bool pode) { podeEspeciais_ = pode; }

  // ---- the tree ---------------------------------------------------------------------------------
  // Rebuilds the tree from the visible reports of the family, their groups
  // and every ancestor group, filtered by the search text.
  void MontaArvore();
  // The groups of the tree (codes as text, sorted).
  const QStringList& GruposVisiveis() const { return grupos_; }
  // Reopens the definition row on the selected node (empty on a group).
  void AbreRelatorioSelecionado();
  // In edit mode: a selected report is opened in the editor, a selected
  // group switches back to tree mode.
  void MostraSelecionado();
  // Move the tree selection (nothing when the tree is empty), then show it.
  Q_INVOKABLE void First();
  Q_INVOKABLE void Prior();
  Q_INVOKABLE void Next();
  Q_INVOKABLE void Last();
  // Selects a node by key (a report's code; a group's code negated, group 0
  // is 0); false when there is none.
  bool SelecionaChave(qint64 chave);
  // Selects the report of that name; false when it is not listed.
  bool SelecionaNome(const QString& nome);
  // The selected node: key, text, whether it is a report.
  qint64 ChaveSelecionada() const;
  bool RelatorioSelecionado() const;
  // The key and text of every node in tree order, one line each: level
  // blanks (two per level), then the text ("12-Vendas", "1.01-Grupo").
  QStringList TextoArvore() const;

  // "A&plicar": refuses while the definition is edited or inserted.
  void btnAplicarClick();
  // The context menu: the enabling rules (run before it is shown).
  void popArvorePopup();
  void ExpandirNiveis();
  void ContrairNiveis();

  // ---- running -------------------------------------------------------------------------------
  void ExecutaRelatorio(bool imprimir, bool exportaExcel, bool abrirExcel);
  // 1029 (print) and 1031 (preview): the selected report run, or the
  // editor's print or preview in edit mode.
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  void ExportarExcel();
  void ExportarExcelAbrir();
  void EnviarEmail();
  // Asks the main window (1035) to add this window to the favourites.
  void AdicionarFavoritos();
  bool Ocupado() const { return ocupado_; }

  // ---- modes --------------------------------------------------------------------------------------
  // The mode button: true enters edit mode.
  void AlternaModo(bool edicao);
  bool ModoEdicao() const { return modoEdicao_; }
  void AbreEditor();
  TrelFormCadastro* Editor() const { return editor_; }
  // "Configurar Detalhes...", "Configurar Ordem...", "Configurar Filtros...".
  void ConfigurarDetalhes();
  void ConfigurarOrdem();
  void ConfigurarFiltros();
  const QString& PaginaPedida() const { return pagina_; }
  // "Insert" or "Edit": the last operation on the definition.
  const QString& UltimaOperacao() const { return ultimaOperacao_; }

  // ---- data commands (through the tree dataset) ---------------------------------------------
  void Incluir();
  void Alterar();
  void Gravar();
  void Cancelar();
  void Excluir();

  // ---- duplication and access rows ----------------------------------------------------------------
  void Duplicar();
  // Asks the destination code and copies the access rows to it.
  void CopiarSeguranca();
  // The copy itself (the answer of the question), as typed.
  void CopiaSegurancaPara(const QString& destino);

  // Raises while a report is being built; closes the editor in edit mode.
  void VerificaFechamento();

  // ---- components --------------------------------------------------------------------------------
  TTovQuery* queTSIIMP = nullptr;       // the definition row (cached updates)
  db::UpdateSQL* updTSIIMP = nullptr;
  db::Query* queArvore = nullptr;       // groups and reports of the tree
  db::Query* queGrupos = nullptr;       // groups of the visible reports
  db::Query* queGrupoPai = nullptr;     // the parent of one group
  db::Query* queAcesso = nullptr;       // the user's access row of the report
  TdmRelatImpressao* Motor() const { return motor_; }

  QWidget* pnlArvore = nullptr;
  QLabel* labPesquisa = nullptr;
  QLineEdit* ediPesquisa = nullptr;
  QPushButton* btnAplicar = nullptr;
  QToolButton* btnModo = nullptr;
  QTreeWidget* treRelatorios = nullptr;
  QWidget* pnlEditor = nullptr;
  // The edit menu (hidden: the main window shows it) bound to the tree.
  TMenuEdicao* mnuDB = nullptr;
  QMenu* popArvore = nullptr;
  QAction *mnuExpandir = nullptr, *mnuContrair = nullptr, *mnuRecarga = nullptr, *mnuDuplicar = nullptr,
          *mnuCopiarSeguranca = nullptr, *mnuConfDetalhes = nullptr, *mnuConfOrdem = nullptr,
          *mnuConfFiltros = nullptr, *mnuExportarExcel = nullptr, *mnuExportarAbrir = nullptr,
          *mnuEnviarEmail = nullptr, *mnuFavoritos = nullptr;

  // Events of the tree dataset and the definition.
  void queArvoreBeforeInsert(db::DataSet& ds);
  void queArvoreAfterInsert(db::DataSet& ds);
  void queArvoreBeforeEdit(db::DataSet& ds);
  void queArvoreAfterEdit(db::DataSet& ds);
  void queArvoreBeforePost(db::DataSet& ds);
  void queArvoreAfterPost(db::DataSet& ds);
  void queArvoreBeforeCancel(db::DataSet& ds);
  void queArvoreBeforeDelete(db::DataSet& ds);
  void queArvoreAfterDelete(db::DataSet& ds);
  void queArvoreBeforeClose(db::DataSet& ds);
  void queArvoreAfterOpen(db::DataSet& ds);
  void queArvoreAfterScroll(db::DataSet& ds);
  void queTSIIMPAfterOpen(db::DataSet& ds);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void PreencheArvore();
  QTreeWidgetItem* ItemDaChave(qint64 chave) const;
  void SincronizaDataSet();
  void AbreDefinicao(qint64 codRel);
  void DescartaDefinicao();
  bool DefinicaoEmEdicao() const;
  bool PesquisaCorresponde(qint64 codRel, const QString& nome) const;
  QString SegurancaDoAcesso() const;
  TrelFormCadastro* NovoEditor(QWidget* pai);
  void ConfigurarPagina(const QString& pagina);
  void AdicionaCadeiaGrupos(qint64 grupo, qint64 pai);
  qint64 PaiDoGrupo(qint64 grupo);

  TDmTSI& dm_;
  QString nomeClasse_;
  QString tovrela_ = QStringLiteral("N");
  QString ultimaOperacao_;
  QStringList grupos_;
  QString nomeGravado_;
  qint64 grupoGravado_ = 0;
  bool inserindo_ = false;
  bool ocupado_ = false;
  bool segurancaRel_ = false;
  QString pagina_;
  TrelFormCadastro* editor_ = nullptr;
  QStringList sqlGrupos_;
  TdmRelatImpressao* motor_ = nullptr;
  QString familia_;
  bool podeIncluir_ = false, podeAlterar_ = false, podeExcluir_ = false, podeProp_ = false,
       podeEspeciais_ = false;
  bool modoEdicao_ = false;
  // The report name the tree remembers while it is closed.
  QString nomeLembrado_;
  // Set while the window itself drives the definition or the tree (their
  // mirrored state changes then run no rules).
  bool espelhando_ = false;
  bool preenchendo_ = false;
  // The definition was written by the post under way (the tree refreshes).
  bool gravou_ = false;
  qint64 chaveAnterior_ = 0;
  bool temAnterior_ = false;
};
