#pragma once
// The printed raw-material summary of a production: a page header with the
// production's company, lot, date, time and operation type, and one column
// per field of the summary, left to right; the page turns landscape when the
// columns pass a portrait page's width, and columns that still do not fit
// are left out.
#include <QList>
#include <QStringList>
#include <memory>

#include "assets/production/resumoMateriaPrima.h"

class TDmTSI;
namespace db {
class MemoryTable;
}  // namespace db
namespace rel {
class Relatorio;
}  // namespace rel

class TrelResumoMP {
 public:
  explicit TrelResumoMP(TDmTSI& dm);
  ~TrelResumoMP();
  // The report of a user's template (a layout in this program's text form)
  // over the summary's rows: its controls name the datasets "MPs" (one row
  // per material) and "Cabecalho" (the production's company, lot, date,
  // time as hours, minutes and seconds, and operation type).
  std::unique_ptr<rel::Relatorio> MontaModelo(const QString& textoLayout, const QList<resumoMP::LinhaResumo>& linhas,
                                              qint64 nuNota);
  void ImprimeModelo(const QString& textoLayout, const QList<resumoMP::LinhaResumo>& linhas, bool imprime, qint64 nuNota);
  db::MemoryTable* Cabecalho() const { return cabecalho_.get(); }
  db::MemoryTable* MPs() const { return dados_.get(); }
  // Builds the report of the summary's rows; `imprime` sends it to the
  // printer, otherwise it is shown in the report preview.
  void ImprimeResumo(const QList<resumoMP::LinhaResumo>& linhas, bool imprime, qint64 nuNota);
  std::unique_ptr<rel::Relatorio> MontaRelatorio(const QList<resumoMP::LinhaResumo>& linhas, qint64 nuNota);

 private:
  void PreparaDados(const QList<resumoMP::LinhaResumo>& linhas, qint64 nuNota);
  TDmTSI& dm_;
  std::unique_ptr<db::MemoryTable> dados_, cabecalho_;
  QStringList expressoes_;  // what the template's header controls ask
};
