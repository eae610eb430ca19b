#pragma once
// The weighing ticket: the user's template (TSICONF "PESCON", entry
// "TemplatePRT": a layout file in this program's text form) or the built-in
// layout, printed through the banded report layer over two datasets,
// "dsetSingle" (the weighing header) and "queTGFPEI" (its reading rows in
// SEQUENCIA order, the detail of the report), with the function "PDES".
//
// "PDES"(column, table, condition) reads one value of a table: the table and
// the column must be in the database's catalogue, the condition one or more
// "COLUMN = value" joined by AND (each column of the table, each value a
// number or a quoted text, bound as a parameter), read-only; anything else,
// and any other number of arguments, answers an error result.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/expr/Avaliador.h"

class TDmTSI;
namespace db {
class DataSet;
class Query;
}  // namespace db
namespace rel {
class Relatorio;
class Saida;
}  // namespace rel

namespace pescarga {

class TTicketPesagem {
 public:
  // The header and rows datasets of the window, or (null) queries of the
  // ticket's own over the weighing given to Prepara.
  TTicketPesagem(TDmTSI& dm, db::DataSet* cabecalho = nullptr, db::DataSet* linhas = nullptr);
  ~TTicketPesagem();

  QString Modelo;
  bool ModeloCarregado = false;
  // Reads and writes the user's template choice.
  void CarregaConfiguracao();
  void SalvaConfiguracao();
  // Another file than the current one is loaded at the next print.
  void EscolheModelo(const QString& arquivo);
  // Loads the template when not loaded and a file is set; whether it is.
  bool CarregaModelo();
  // The report: the template, or the built-in layout.
  rel::Relatorio& Relatorio();
  // Opens the ticket's own datasets on the weighing.
  void Prepara(qint64 nuPesagem);
  // Prints the ticket into the output; the number of pages.
  int Imprime(rel::Saida& saida);

  db::DataSet* dsetSingle = nullptr;
  db::DataSet* queTGFPEI = nullptr;
  QList<db::DataSet*> Conjuntos() const { return {dsetSingle, queTGFPEI}; }

  expr::Resultado PDES(const QList<expr::Resultado>& argumentos);
  expr::Resultado ValorExpressao(int indice);
  static void LayoutPadrao(rel::Relatorio& r);

 private:
  void LigaExpressoes();
  TDmTSI& dm_;
  std::unique_ptr<db::Query> cab_, linhas_;
  std::unique_ptr<rel::Relatorio> relatorio_;
  QStringList expressoes_;
};

}  // namespace pescarga
