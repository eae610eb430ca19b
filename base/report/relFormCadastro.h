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
#include <memory>

class TDmTSI;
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
  TDmTSI& dm_;
  std::unique_ptr<TdmRelatImpressao> motor_;
  bool ocupado_ = false;
};

// The bank-movement editor: one more page, "Contas", with the internal bank
// accounts the family's reports cover, kept in the user's settings.
class TrelFormCadastroMovBanc : public TrelFormCadastro {
  Q_OBJECT
 public:
  explicit TrelFormCadastroMovBanc(TDmTSI& dm, QWidget* parent = nullptr);
  void EscolheCamposQuebra(int nivel) override;
};

// The finance reports' editor: the bank-movement editor under its own
// caption and settings keys.
class TrelFormCadastroFinanceiro : public TrelFormCadastroMovBanc {
  Q_OBJECT
 public:
  explicit TrelFormCadastroFinanceiro(TDmTSI& dm, QWidget* parent = nullptr);
};
