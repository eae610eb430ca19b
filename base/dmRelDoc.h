#pragma once
// Documents printed from definitions stored in TSIIMP: the user picks one of
// the allowed definitions, its SQL is filled with the document key and run,
// and the report renders it. Service-order documents get a second page with
// the earlier services of the same product.
//
// The report binds the two datasets (the document, "Campos", and page 2,
// "Dados_Pagina2") and prints them through the banded report layer
// (platform/report): the stored document layout, or without one a title and
// one line per field of every row.
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QDialog;

class TDmTSI;
class QPagedPaintDevice;
class QVariant;
class QWidget;
namespace rel {
class Relatorio;
class Saida;
struct Pagina;
}  // namespace rel
namespace db {
class DataSet;
class MemoryTable;
class Query;
}  // namespace db

// The four functions of document layouts: DATAEXTENSO(date), EXTENSO(value,
// width), FORMATA(value, mask) and NROEXTENSO(value, width). Document layouts
// call them by these names; they come before the general expression
// registry's functions of the same names (its Extenso writes differently).
struct TfrTvlFunctionLibrary {
  // The names, in their order (the position is the function's number).
  static QStringList Funcoes();
  // Makes the four functions callable from document layouts (done again at
  // every call; idempotent).
  static void Registra();
  // Runs function `numero` (the position in Funcoes()) on the arguments as
  // the evaluator hands them: the first evaluated, the second as written
  // (width or mask). Throws Exception with the runtime's conversion message
  // on a date or width that cannot be read.
  static QString Executa(int numero, const QVariant& valor, const QString& segundo = QString());
  // The functions themselves.
  static QString DataExtenso(const QVariant& data);
  static QString Extenso(const QVariant& valor, const QString& largura);
  static QString NroExtenso(const QVariant& valor, const QString& largura);
  static QString Formata(const QVariant& valor, const QString& mascara);
  // Offers the four functions to a report about to run: registers them and
  // points the calls in its expressions (controls and group breaks) at them.
  // The report is a working copy: it must not be stored afterwards.
  static void OfereceAoRelatorio(rel::Relatorio& relatorio);
};

// A document layout: the design (GRAFIC) of a TSIIMP row, the datasets it
// prints ("Campos" and, when offered, "Dados_Pagina2"), its variables and
// logo, and the outputs. The design is kept in one of three forms:
//   - empty: the plain listing of the bound datasets (one line per field);
//   - a document layout: the page engine's text form with root class
//     TprReport (platform/report/LayoutTexto.h), whose bands print over
//     "Campos"; a nested TprReport component is the second page, printed
//     over "Dados_Pagina2" when that dataset is bound and has rows;
//   - anything else: kept byte for byte, refused for preview, print and the
//     outputs with "Layout de documentos não suportado neste relatório.".
class TRelatorioDoc {
 public:
  enum class FormaDesign { Vazio, Documento, Outro };

  TRelatorioDoc();
  ~TRelatorioDoc();
  TRelatorioDoc(const TRelatorioDoc&) = delete;
  TRelatorioDoc& operator=(const TRelatorioDoc&) = delete;

  QString Titulo = QStringLiteral("Formatador de Documentos");
  QString Layout;       // the stored design, as loaded (CarregaDesign sets it)
  QString Logomarca;    // picture file of the logo (empty: none); never stored
  QStringList Funcoes;  // registered function names
  QList<QPair<QString, db::DataSet*>> DataSets;

  // ---- design ----
  // Loads a stored design (GRAFIC as read; null or empty: no design).
  void CarregaDesign(const QString& grafic);
  FormaDesign Forma() const;
  static FormaDesign FormaDe(const QString& grafic);
  // Throws "Layout de documentos não suportado neste relatório." unless the
  // design is empty or a document layout.
  void ExigeSuportado() const;
  // The design to store: the loaded one byte for byte, or the one the
  // editor saved (pictures of controls named like "Picture" cleared). Empty
  // when there is none.
  QString Design() const;
  // The design as the page engine's report (an empty document layout when
  // there is no design or it is of another format).
  std::unique_ptr<rel::Relatorio> Relatorio() const;
  // Replaces the design by this report, as the editor saves it (pictures of
  // controls named like "Picture" cleared, root class TprReport).
  void DefineRelatorio(const rel::Relatorio& relatorio);
  // The pages of a design as the editor works on them: the first page, and
  // the second (the nested TprReport) when the design holds one or the
  // editor added it.
  using TPaginas = std::vector<std::unique_ptr<rel::Relatorio>>;
  TPaginas Paginas() const;
  // Replaces the design by these pages, as the editor saves them: the first
  // is the root, the second its nested page.
  void DefinePaginas(const QList<const rel::Relatorio*>& paginas);
  // A new empty second page.
  static std::unique_ptr<rel::Relatorio> NovaPagina();
  // Opens the layout editor on every page of the design (an empty document
  // layout when there is none or it is of another format), one tab per
  // page, with "Nova Página" adding the second page; the bound datasets'
  // fields are known to it. Returns true when the user saved: Design() then
  // holds the new design. The editor is a seam: tests replace it (it gets
  // the pages to edit, may add one, and answers whether they were saved).
  bool Desenha(QWidget* dono = nullptr);
  std::function<bool(TPaginas& paginas, QWidget* dono)> Editor;
  // Without an editor: runs on the editor's window just before it is shown
  // (tests drive the window from here).
  std::function<void(QDialog& janela)> AntesDeDesenhar;

  // ---- data ----
  void RegistraFuncoes(const QStringList& nomes) { Funcoes << nomes; }
  // Binds a dataset by its name in the layout ("Campos", "Dados_Pagina2");
  // binding a name again replaces it.
  void LigaDataSet(const QString& nome, db::DataSet* ds);
  void DesligaDataSet(const QString& nome);
  // Variables: a bare name in the layout's expressions reads the value
  // (as a text), before any field of that name.
  void LimpaVariaveis();
  void DefineVariavel(const QString& nome, const QString& valor);
  QStringList Variaveis() const;

  // ---- outputs (each refuses a design of another format) ----
  // Runs the page engine over the bound datasets into any output.
  void Prepara(rel::Saida& saida) const;
  // Renders every page on the device.
  void Renderiza(QPagedPaintDevice& dispositivo) const;
  void GeraPdf(const QString& arquivo) const;
  QString GeraHtml() const;
  QString GeraTexto() const;
  QString Despejo() const;  // the test dump (SaidaDespejo)
  // The main dataset's rows as CSV (the launcher's CSV writer).
  void GeraCsv(const QString& arquivo) const;
  // Preview: the engine's preview window on the pages. The window is a seam
  // (tests replace it; the default shows TQRStandardPreview).
  void MostraPreview(QWidget* dono = nullptr);
  std::function<void(const QList<rel::Pagina>& paginas, const QString& titulo)> Previsualizador;
  // Print: all pages, one copy, on the default printer. The printer is a
  // seam: when set, the pages go to it instead (tests).
  void Imprime();
  std::function<void(const QList<rel::Pagina>& paginas, const QString& titulo)> Impressora;
  QString UltimoPdf;

 private:
  struct Dados;
  std::unique_ptr<Dados> d_;
};

class TdmFreeReport : public QObject {
  Q_OBJECT
 public:
  explicit TdmFreeReport(TDmTSI& dm, QObject* owner = nullptr);
  ~TdmFreeReport() override;

  void ImprimeDocumentos(const QList<int>& codigos, int chave, const QString& tipo, int chaveItem, bool preview);
  void ImprimeDocumento(int codigo, int chave, int chaveItem, bool preview);
  void MontaPagina2(int numOs, int numItem);
  bool AdicionaOSPagina2(int numOs);

  db::Query* queSQL = nullptr;
  db::Query* queLayout = nullptr;
  db::Query* queRelatorios = nullptr;
  db::Query* Campos = nullptr;
  db::Query* queProdOS = nullptr;
  db::Query* queOSPag2 = nullptr;
  db::Query* queProdPag2 = nullptr;
  db::Query* queTGFITE = nullptr;
  db::MemoryTable* Dados_Pagina2 = nullptr;
  TRelatorioDoc repDoc;

  int QtdOSPag2 = 0, QtdProdOSPag2 = 0;
  bool ImprimirLogomarca = false;
  QString PathLogomarca;

  // The choice among several definitions (the search window by default);
  // answers false when the user closed it without OK.
  std::function<bool(db::DataSet& lista)> EscolheDocumento;

 private:
  TDmTSI& dm_;
  QStringList sqlRelatorios_, sqlProdPag2_;
  int codigoAberto_ = -1;
};

// Whether a SQL text kept in a table is a single read-only query.
bool SqlSomenteLeitura(const QString& sql);
