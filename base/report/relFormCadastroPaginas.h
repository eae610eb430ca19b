#pragma once
// State of the Filtros, Layout, Grade and Query pages of the report
// definition editor (relFormCadastroPaginas*.cpp).
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCalculadoraEdit;
class TCalendarioEdit;
class TQRTovrelaEditor;
class TTovGrade;
namespace db {
class Query;
}

// The signs of a filter line, as listed, and the operator text each writes.
struct TSinalFiltro {
  const char* sinal;
  const char* operador;
};
extern const TSinalFiltro kSinaisFiltro[10];

struct TPaginasCadastro {
  // ---- Filtros ----
  QTreeWidget* trvFiltros = nullptr;        // the family's filter fields
  QLineEdit* edtPesquisaCampo = nullptr;    // "Campo:" (code or label)
  QLineEdit* edtCampo = nullptr;            // the label of the tree's current field
  QComboBox* cbxSinal = nullptr;            // "Sinal"
  QLineEdit* edtValor = nullptr;            // text value
  TCalculadoraEdit* edtNumero = nullptr;    // number value
  TCalendarioEdit* edtData = nullptr;       // date value
  QComboBox* cbxMarcador = nullptr;         // marker names of a list field
  QCheckBox* chkVariavel = nullptr;
  QCheckBox* chkE = nullptr;
  QCheckBox* chkOU = nullptr;
  QPushButton* btnAdicionaFiltro = nullptr;
  QPushButton* btnApagaFiltro = nullptr;
  QPushButton* btnLimpaFiltros = nullptr;
  QPlainTextEdit* memFiltros = nullptr;     // the filter lines (FILTROS)
  QAction* mnuAbrirFiltros = nullptr;
  QAction* mnuSalvarFiltros = nullptr;
  db::Query* queCamposFiltro = nullptr;     // the dictionary rows of the tree
  QString familiaArvore;                    // the family the tree was built for
  bool arvoreAnexada = false;
  QStringList Marcadores;                   // "label@marker=value" lines of the engine
  bool mostrandoFiltros = false;            // the memo is being filled from FILTROS

  // ---- Layout ----
  QStackedWidget* stkLayout = nullptr;      // the layout editor, or the document layout button
  TQRTovrelaEditor* qreLayout = nullptr;
  QPushButton* btnEditorDocumentos = nullptr;
  QCheckBox* chkLayoutDocumentos = nullptr; // "Usar Layout de Documentos:"
  db::Query* queLayout = nullptr;           // the layout row (VSIIMPGRAF)
  db::Query* queGravaLayout = nullptr;      // stores GRAFIC of the definition row
  QAction* mnuSalvarLayoutTexto = nullptr;
  QAction* mnuCarregarLayoutTexto = nullptr;

  // ---- Grade and Query ----
  QPushButton* btnMontar = nullptr;
  TTovGrade* griDados = nullptr;
  QToolButton *btnPrimeiro = nullptr, *btnAnterior = nullptr, *btnProximo = nullptr, *btnUltimo = nullptr;
  QPlainTextEdit* memSQL = nullptr;
  QAction* mnuExportaTabela = nullptr;
  QPointer<db::Query> Consulta;             // the built query (the engine's)
  QMetaObject::Connection estadoConsulta;   // follows its state for "&Exporta Tabela"
};
