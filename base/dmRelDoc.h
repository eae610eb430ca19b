#pragma once
// Documents printed from definitions stored in TSIIMP: the user picks one of
// the allowed definitions, its SQL is filled with the document key and run,
// and the report renders it. Service-order documents get a second page with
// the earlier services of the same product.
//
// The report binds the two datasets (the document, "frdbDoc", and page 2,
// "frdbPag2") and prints each through the banded report layer
// (platform/report): a title, then one line per field of every row. Stored
// graphic layouts of the former engine are kept as text but not interpreted.
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class TDmTSI;
class QPagedPaintDevice;
namespace db {
class DataSet;
class MemoryTable;
class Query;
}  // namespace db

// The system's report functions offered to layouts.
struct TfrTvlFunctionLibrary {
  static QStringList Funcoes();
};

// The report stand-in.
class TRelatorioDoc {
 public:
  QString Titulo = QStringLiteral("Formatador de Documentos");
  QString Layout;      // the stored layout, as read
  QString Logomarca;   // picture file drawn at the top of each page, when set
  QStringList Funcoes;  // registered function names
  QList<QPair<QString, db::DataSet*>> DataSets;

  void RegistraFuncoes(const QStringList& nomes) { Funcoes << nomes; }
  void LigaDataSet(const QString& nome, db::DataSet* ds) { DataSets.append({nome, ds}); }
  // Renders every bound dataset on the device (one section each).
  void Renderiza(QPagedPaintDevice& dispositivo) const;
  // Writes the PDF file.
  void GeraPdf(const QString& arquivo) const;
  // Preview: the PDF is written to the temporary folder and opened with the
  // desktop's viewer. Print: sent to the default printer, one copy.
  void MostraPreview();
  void Imprime();
  QString UltimoPdf;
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
