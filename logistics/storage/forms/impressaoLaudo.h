#pragma once
// The printing of the analysis reports of a note: one report per product
// that has reports, through the banded report layer, from the user's
// template (TSICONF "ArmuLaudo", entry "TemplatePRT": a layout file in this
// program's text form) or the built-in layout. Layouts name thirteen
// datasets (dsetSingle, queProdutos, queTGACLR, queImpCab,
// queResultComValor, queNroLaudo, queDescontar, queUmidade, queTGAPCA,
// queTGFCAB, queTGACLI, queTGFEST, queTGACLRRel), the variables
// "PesoSImpureza" and "PesoKG" and the function "PDES".
//
// "PDES"(column, table, condition) reads one value of a table: the table
// and the column must be in the database's catalogue, the condition one or
// more "COLUMN = value" joined by AND (each column of the table, each value
// a number or a quoted text, bound as a parameter); anything else answers
// "ERRO: Erro na quantidade ou no tipo dos argumentos.".
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/expr/Avaliador.h"

class TDmTSI;
class TfrmLaudoAnalise;
namespace db {
class DataSet;
class MemoryTable;
class Query;
}  // namespace db
namespace rel {
class Relatorio;
class Saida;
}  // namespace rel

class TImpressaoLaudo : public QObject {
 public:
  TImpressaoLaudo(TfrmLaudoAnalise& form, TDmTSI& dm);
  ~TImpressaoLaudo() override;

  db::Query *queImpCab = nullptr, *queTGAPCA = nullptr, *queTGFCAB = nullptr, *queTGACLI = nullptr,
            *queTGFEST = nullptr;
  db::MemoryTable *queProdutos = nullptr, *queResultComValor = nullptr, *queNroLaudo = nullptr,
                  *queDescontar = nullptr, *queUmidade = nullptr, *queTGACLRRel = nullptr;

  // The user's template ("" for the built-in layout) and whether it is
  // loaded into the report.
  QString Modelo;
  bool ModeloCarregado = false;
  int CodImpureza = 0, CodUmidade = 0;
  // The date printed as today (the server's date).
  QDate Hoje;

  // Every dataset the layouts may name, in the order above.
  QList<db::DataSet*> Conjuntos() const;
  // Reads the template choice; writes it back.
  void CarregaConfiguracao();
  void SalvaConfiguracao();
  // "Arquivo Modelo p/Impressão de Laudos...": the file chooser; another
  // file than the current one is loaded at the next print.
  void mnuModeloClick();
  // The report of the current product and report: the template (loaded
  // once) or the built-in layout.
  bool CarregaModelo();
  rel::Relatorio& Relatorio();
  // Opens the print datasets for the form's current product and report.
  void PreparaImpressao();
  // Prints every product of the note that has reports into the output.
  int Imprime(rel::Saida& saida);
  // "Visualizar Relatório..." and "Imprimir Laudo".
  void mnuVisualizarClick();
  void mnuImprimirClick();
  // "Modificar Modelo...": the layout editor over the template (or the
  // built-in layout).
  void mnuModificarClick();

  // The variables: net weight without impurity, and the weight the
  // current result (of queTGACLRRel) discounts.
  double PesoSImpureza();
  double PesoKG();
  // "PDES": the text of the first value, or the error result.
  expr::Resultado PDES(const QList<expr::Resultado>& argumentos);

  // The value of a layout expression that names this print's datasets or
  // variables (the controls call it by its index).
  expr::Resultado ValorExpressao(int indice);
  // Fills a report with the built-in layout.
  static void LayoutPadrao(rel::Relatorio& r);

 private:
  void LigaExpressoes();
  void AbreResultComValor();
  void AbreProduto();
  TfrmLaudoAnalise& form_;
  TDmTSI& dm_;
  std::unique_ptr<rel::Relatorio> relatorio_;
  expr::Ambiente ambiente_;
  QStringList expressoes_;
  // The user-defined extra columns of the reports, results,
  // characteristics and standards (select items and field names), and
  // those of the products the window reads.
  QStringList extrasResultado_, camposResultado_, camposProduto_;
};
