#pragma once
// The report definition editor: one TSIIMP row of a report family edited on
// a working copy (pages Título, Detalhes, Ordem, Filtros, Resumo, Layout,
// Grade, Query, Segurança), written back into the launcher's definition row
// when the launcher posts. It is embedded in the family window and has no
// buttons of its own there: the launcher's post, cancel, preview and print
// reach it through the entry points below.
//
// The frame, the Título, Detalhes, Ordem, Resumo and Segurança pages live
// in relFormCadastro*.cpp; the Filtros, Layout, Grade and Query pages in
// relFormCadastroPaginas*.cpp, which keep their own state in
// TPaginasCadastro (relFormCadastroPaginas.h).
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class TDmTSI;
class TfTovDualList;
class TFraRelSeg;
class TfraContasBancarias;
class TOrigemDestino;
class QAction;
class QCheckBox;
class QComboBox;
class QContextMenuEvent;
class QEvent;
class QShowEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TTovQuery;
class TdmRelatImpressao;
class QTabWidget;
struct TPaginasCadastro;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TrelFormCadastro : public QWidget {
  Q_OBJECT
 public:
  explicit TrelFormCadastro(TDmTSI& dm, QWidget* parent = nullptr);
  ~TrelFormCadastro() override;

  // ---- entry points used by the family window ----------------------------------------------
  // Opens the editor on the launcher's definition row. `pagina` is
  // "Detalhes", "Ordem", "Filtros" or empty.
  void EditaRelatorio(TTovQuery& definicao, const QString& titulo, bool inserindo, const QString& pagina,
                      const QString& familia);
  // Validates and copies the working copy into the definition row (before
  // the launcher's post). Raises on any failed rule.
  void PreparaGravacao();
  // After the launcher's post: reloads.
  void AposGravacao();
  // The launcher's cancel: reverts the working copy.
  void Cancela();
  // Runs the report of the working copy: preview, print or spreadsheet export.
  void Executa(bool imprimir, bool exportaExcel, bool abrirExcel);
  // The launcher's "Enviar EMAIL...": mails the rows of the definition's query.
  void EnviaEmail(db::DataSet& definicao);
  // True while a report is being built (closing is then refused).
  bool Ocupado() const { return ocupado_; }
  // Closing: refused with "Aguarde o término da montagem do relatório."
  // while busy; otherwise the working copy's changes are discarded.
  void FechaEditor();

  // The editing gate every change handler calls first.
  bool PodeEditarTSIIMP(bool levanta);
  // Chooses the break fields of a level (the bank-account editors add
  // their own choice).
  virtual void EscolheCamposQuebra(int nivel);

  // ---- shared state of the pages ---------------------------------------------------------------
  TDmTSI& dm() const { return dm_; }
  TdmRelatImpressao& Motor() const { return *motor_; }
  TTovQuery* Copia = nullptr;             // the working copy (TSIIMP row)
  TTovQuery* Definicao = nullptr;         // the launcher's row, not owned
  QString Familia, NomeRelatorio;
  bool Inserindo = false, SegurancaRelatorio = false, Pronto = false, Alterado = false;
  QTabWidget* pgcRelatorio = nullptr;
  QWidget *tbsTitulo = nullptr, *tbsDetalhes = nullptr, *tbsOrdem = nullptr, *tbsFiltros = nullptr,
          *tbsResumo = nullptr, *tbsLayout = nullptr, *tbsGrade = nullptr, *tbsQuery = nullptr,
          *tbsSeguranca = nullptr;
  // The chosen field labels (Detalhes) and the order labels (Ordem).
  QStringList CamposEscolhidos() const;
  QStringList CamposOrdem() const;
  // Resumo options the query needs: the row limit and the DISTINCT tick.
  int QtdLinhas() const;
  bool DistinctMarcado() const;
  void TelaParaRegistro();
  void ValidaDefinicao();

  // ---- frame, Título, Detalhes, Ordem, Resumo and Segurança pages (relFormCadastro*.cpp) -----
  // Loading the definition: layout row, working copy, dictionary, rights.
  void CarregaDefinicao();
  void RegistroParaTela();
  void AplicaSeguranca();
  void CopiaDefinicao();
  // The report log values of the Título page (TSILRE).
  void AtualizaLog();
  // The maker's user (name "TOVRELA").
  bool UsuarioTovrela() const;
  // The working copy is being edited or appended.
  bool CopiaEditando() const;
  // Page steps of the context menu (wrapping around).
  void PassoAnterior();
  void ProximoPasso();
  // Page changes: what leaving the old page and entering the new one do.
  void MudouPagina(int nova);
  void lblNomeRelatorioClick();
  // Título page.
  void edtNomeChange();
  void cbOrientacaoChange();
  void cbTamanhoChange();
  void cbFonteChange();
  void cbPersonalizadoChange();
  void edtGrupoChange();
  void chkTovrelaClick();
  void MargemChange();
  void AjustaFontes();
  // Detalhes page: the dictionary tree and the chosen list.
  void CarregaArvore();
  void LocalizaCampo(const QString& codigoOuRotulo);
  void btnIncluiClick();
  void btnIncluiTodosClick();
  void btnExcluiClick();
  void btnExcluiTodosClick();
  void btnSobeClick();
  void btnDesceClick();
  void SoltaEscolhidos(int posicao);
  void AtualizaBotoesEscolhidos();
  // Ordem page: the candidates rebuilt from the chosen fields.
  void AtualizaCamposOrdem();
  void OrdemMudou();
  // "Escolhidos" and "Manutenção" of the context menu.
  void EscolhidosClick();
  void ManutencaoClick();
  bool PodeManutencao();
  bool EmManutencao() const { return manutencao_; }
  void ManutencaoDuplica();
  void ManutencaoAtualiza();
  // Breaks (lower panel of Ordem) and the Resumo page.
  void RotulaQuebras();
  void chkQuebraClick(int nivel);
  void chkSaltaClick(int nivel);
  void ValidaCamposQuebra();
  void AtualizaContagemQuebras();
  void chkSaidaClick();
  void ResumoChange();
  void chkLogomarcaClick();
  void btnLogomarcaClick();
  QString ResumoDaTela() const;
  void ResumoParaTela(const QString& resumo);
  QString ParamsGenDaTela(const QString& atual) const;
  void ParamsGenParaTela(const QString& paramsGen);
  QStringList ListaQuebra(int nivel) const { return listasQuebra_[nivel - 1]; }
  void SetListaQuebra(int nivel, const QStringList& l) { listasQuebra_[nivel - 1] = l; }
  // The break-field dialog (tests replace how it is shown).
  static std::function<int(TfTovDualList&)> ExecutaDualList;
  // The class name whose rights (specials) open the dictionary maintenance;
  // empty: the family window the editor sits in.
  QString ClasseJanelaFamilia;

  // Título
  QWidget* pnlTitulo = nullptr;
  QLabel* lblNomeRelatorio = nullptr;
  QLineEdit *edtCodigo = nullptr, *edtNome = nullptr, *edtGrupo = nullptr;
  QLabel* lblGrupoDescricao = nullptr;
  QComboBox *cbOrientacao = nullptr, *cbTamanho = nullptr, *cbFonte = nullptr, *cbPersonalizado = nullptr;
  QCheckBox *chkLayoutDocumentos = nullptr, *chkTovrela = nullptr;
  QLineEdit *edtDataCriacao = nullptr, *edtUsuarioCriacao = nullptr, *edtDataAlteracao = nullptr,
            *edtUsuarioAlteracao = nullptr, *edtQtdVisualizacao = nullptr, *edtQtdImpressao = nullptr;
  QGroupBox* pnlMargens = nullptr;
  QSpinBox *spnMargemSuperior = nullptr, *spnMargemInferior = nullptr, *spnMargemEsquerda = nullptr,
           *spnMargemDireita = nullptr;
  // Detalhes
  QTreeWidget* tvDisponiveis = nullptr;
  QLineEdit* edtCampo = nullptr;
  QStackedWidget* stkDetalhes = nullptr;
  QListWidget* lstEscolhidos = nullptr;
  QPushButton *btnInclui = nullptr, *btnIncluiTodos = nullptr, *btnExclui = nullptr, *btnExcluiTodos = nullptr,
              *btnSobe = nullptr, *btnDesce = nullptr;
  // Maintenance panel over the dictionary row.
  QWidget* pnlManutencao = nullptr;
  QLineEdit *edtMCodUni = nullptr, *edtMCodCampo = nullptr, *edtMCodPai = nullptr, *edtMDescricao = nullptr,
            *edtMTamanho = nullptr, *edtMMascara = nullptr;
  QComboBox *cbMTipo = nullptr, *cbMAlinhamento = nullptr, *cbMTotaliza = nullptr;
  QPlainTextEdit *memMExpressao = nullptr, *memMTabelas = nullptr, *memMLigacao = nullptr;
  QCheckBox *chkMSoHierarquia = nullptr, *chkMTovrela = nullptr, *chkMZerar = nullptr;
  QPushButton *btnMIncluir = nullptr, *btnMExcluir = nullptr, *btnMEditar = nullptr, *btnMGravar = nullptr,
              *btnMCancelar = nullptr, *btnMAtualizar = nullptr, *btnMDup = nullptr;
  void ManutencaoParaTela();
  void TelaParaManutencao();
  void AjustaManutencao();
  db::Query *queDisponiveis = nullptr, *queProcura = nullptr, *queCampoRotulo = nullptr, *queManutencao = nullptr;
  // Ordem
  TOrigemDestino* odOrdem = nullptr;
  QGroupBox* pnlQuebras = nullptr;
  QCheckBox* chkQuebra[4] = {};
  QPushButton* btnQuebra[4] = {};
  QLabel* lblQtdQuebra[4] = {};
  QCheckBox* chkSalta[4] = {};
  QCheckBox* chkReimprime = nullptr;
  // Resumo
  QCheckBox *chkDetalhes = nullptr, *chkTotais = nullptr, *chkContador = nullptr, *chkFiltros = nullptr,
            *chkFicha = nullptr, *chkDistinct = nullptr, *chkSalvaPagina = nullptr;
  QLabel* lblQtdLinhas = nullptr;
  QSpinBox* spnQtdLinhas = nullptr;
  QCheckBox *chkLogomarca = nullptr, *chkAmpliado = nullptr, *chkFrenteVerso = nullptr;
  QLineEdit* edtLogomarca = nullptr;
  QPushButton* btnLogomarca = nullptr;
  QSpinBox *spnAltura = nullptr, *spnLargura = nullptr, *spnDistancia = nullptr;
  // Segurança
  TFraRelSeg* fraSeguranca = nullptr;
  // Context menu (caption: the class name).
  QMenu* pmnEditor = nullptr;
  QAction *actPassoAnterior = nullptr, *actProximoPasso = nullptr, *actSalvarLayoutTexto = nullptr,
          *actCarregarLayoutTexto = nullptr, *actEscolhidos = nullptr, *actManutencao = nullptr,
          *actExportarExcel = nullptr, *actExportarExcelAbrir = nullptr, *actExportaTabela = nullptr;
  void AtualizaMenu();

  // ---- Filtros, Layout, Grade and Query pages (relFormCadastroPaginas*.cpp) ----------------
  void MontaPaginaFiltros();
  void MontaPaginaLayout();
  void MontaPaginaGrade();
  void MontaPaginaQuery();
  // Filtros: the entry cleared, the lines written into FILTROS (blank lines
  // dropped), the dictionary tree attached when the page is entered.
  void LimpaEntradaFiltro();
  void FiltrosParaRegistro();
  void EntraFiltros();
  // Layout: personalised state, loading and storing the stored layout, the
  // question before saving, entering the page, the text save and load.
  void AjustaPersonalizado();
  void CarregaLayout();
  void SalvaLayout();
  void PerguntaSalvarLayout();
  void EntraLayout();
  void MarcaLayoutDocumentos();
  bool UsaLayoutDocumentos() const;
  void SalvaLayoutTexto();
  void CarregaLayoutTexto();
  bool LayoutGerado = false, SalvarAntesVisualizar = false;
  // Grade and Query: builds the query, entering the pages, table export.
  void MontaConsulta(bool pedeVariaveis);
  void EntraGrade();
  void ExportaTabela();
  std::unique_ptr<TPaginasCadastro> Paginas;
  // Filtros: the "Campo:" search (a code or a label) positions the tree;
  // the value editor of the current field's type shown, or all hidden;
  // the three buttons; the lines' "Abrir..." and "Salvar..."; the lines
  // without the blank ones; the memo filled from FILTROS.
  void SelecionaCampoFiltro(const QString& codigoOuRotulo);
  void MostraEditorValor();
  void EscondeEditoresValor();
  void AdicionaFiltro();
  void LimpaFiltros();
  void AbrirFiltros();
  void SalvarFiltros();
  QStringList LinhasFiltro() const;
  void MostraFiltros();
  // Layout: "Personalizado:" switched by the person; the standard layout
  // generated into the layout editor; a stored document layout replaced by
  // the standard banded one when documents are not used (true when done);
  // "Abrir Editor do Layout de Documentos".
  void AlteraPersonalizado(bool sim);
  void GeraLayoutPadrao();
  bool TrocaLayoutDocumentoPorBandas();
  void AbreEditorDocumentos();
  // Grade: "&Montar"; the built query bound to the grid and the export; the
  // mail composer on it.
  void btnMontarClick();
  void LigaConsulta(db::Query& consulta);
  db::Query* ConsultaMontada() const;
  void EnviaEmailConsulta();

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  // The page widgets of the frame's own pages.
  void MontaPaginaTitulo();
  void MontaPaginaDetalhes();
  void MontaPaginaOrdem();
  void MontaPaginaResumo();
  void MontaPaginaSeguranca();
  void MontaMenu();
  // What closing the editor stores besides discarding the working copy.
  virtual void AoFechar() {}
  // Raises "Antes de alterar, coloque em modo de edição." unless the
  // definition may change; then sets the changed flag. False when a screen
  // fill is running (the handler then does nothing).
  bool Mudando();
  void AbreCopia();
  void NovaCopia();
  void AbreDicionario();
  void SetTexto(const char* campo, const QString& valor);
  QString Texto(const char* campo) const;
  bool Definindo() const { return preenchendo_ > 0; }
  QTreeWidgetItem* ItemSelecionado() const;
  void FolhasDe(QTreeWidgetItem* item, QStringList& rotulos);

  TDmTSI& dm_;
  std::unique_ptr<TdmRelatImpressao> motor_;
  bool ocupado_ = false;
  bool recarregando_ = false;  // the editor itself puts the definition into edit
  int preenchendo_ = 0;        // the screen is being filled from the working copy
  bool manutencao_ = false;
  bool arvoreCarregada_ = false;
  QString familiaDicionario_;
  int paginaAnterior_ = -1;
  int escolhidosAoEntrar_ = 0;
  QStringList listasQuebra_[4];
  QString tituloQuebra_[4];
  qint64 paiNovo_ = 0;  // parent of a new dictionary row
};

// The bank-movement editor: one more page, "Contas", with the internal bank
// accounts the family's reports cover, kept in the user's settings.
class TrelFormCadastroMovBanc : public TrelFormCadastro {
  Q_OBJECT
 public:
  explicit TrelFormCadastroMovBanc(TDmTSI& dm, QWidget* parent = nullptr);
  void EscolheCamposQuebra(int nivel) override;
  QWidget* tbsContas = nullptr;
  TfraContasBancarias* fraContas = nullptr;

 protected:
  // `classe` makes the settings keys.
  TrelFormCadastroMovBanc(TDmTSI& dm, QWidget* parent, const QString& classe);
  void AoFechar() override;
};

// The finance reports' editor: the bank-movement editor under its own
// caption and settings keys.
class TrelFormCadastroFinanceiro : public TrelFormCadastroMovBanc {
  Q_OBJECT
 public:
  explicit TrelFormCadastroFinanceiro(TDmTSI& dm, QWidget* parent = nullptr);
};
