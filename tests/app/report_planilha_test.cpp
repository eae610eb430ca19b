// A report written into a workbook through the report layer's spreadsheet
// output and the export's workbook writer, read back by the workbook reader.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/xls/XLSFile.h"
#include "platform/xls/XLSModel.h"
#include "base/xlsescrita.h"
#include "platform/db/MemoryTable.h"
#include "platform/report/Saidas.h"

namespace {

// Fills a memory table with three records, lays a column header band and a detail band over it,
// and prints the report through callbacks that pass each text and number to the workbook writer.
// The saved file is then reopened to check the sheet name and four cells. The report points at the
// table and the callbacks capture the writer by reference, so both must outlive the print.
TEST(RelatorioPlanilha, CellsWrittenByTheWorkbookWriterReadBack) {
  db::MemoryTable t;
  // This name is the prefix the detail expressions use, as in "Query1.Valor"; the two must change
  // together.
  t.setObjectName(QStringLiteral("Query1"));
  t.FieldDefs = {{QStringLiteral("Nome do cliente"), db::FieldType::String, 20},
                 {QStringLiteral("Valor"), db::FieldType::Float}};
  t.Open();
  for (int i = 1; i <= 3; ++i) {
    t.Append();
    t.FieldByName(QStringLiteral("Nome do cliente")).SetAsString(QStringLiteral("Cliente %1").arg(i));
    t.FieldByName(QStringLiteral("Valor")).SetValue(i * 1.25);
    t.Post();
  }
  rel::Relatorio r;
  r.dados = &t;
  rel::Banda& col = r.Adiciona(rel::TipoBanda::CabecalhoColunas);
  col.Adiciona(rel::TipoControle::Rotulo).texto = QStringLiteral("Cliente");
  rel::Controle& rv = col.Adiciona(rel::TipoControle::Rotulo);
  rv.texto = QStringLiteral("Valor");
  // The heading and its detail control share the left position 200, and both are expected in
  // column 1, beside the controls left at the default position.
  rv.esquerda = 200;
  rel::Banda& det = r.Adiciona(rel::TipoBanda::Detalhe);
  det.Adiciona(rel::TipoControle::Expressao).expressao = QStringLiteral("Query1.Nome do cliente");
  rel::Controle& v = det.Adiciona(rel::TipoControle::Expressao);
  v.expressao = QStringLiteral("Query1.Valor");
  v.esquerda = 200;

  xlsescrita::TPlanilhaSimples planilha(QStringLiteral("Resultado Exportação"));
  rel::SaidaPlanilha saida;
  saida.Texto = [&](int l, int c, const QString& s) { planilha.Texto(l, c, s); };
  saida.Numero = [&](int l, int c, double x) { planilha.Numero(l, c, x, xlsescrita::Formato::Decimal2); };
  rel::Motor(r).Imprime(saida);
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("relatorio.xls"));
  planilha.Salva(arquivo);

  xls::TXLSFile f;
  f.Open(arquivo);
  xls::TSheet* s = f.Workbook().Sheets().GetItem(0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Name(), QStringLiteral("Resultado Exportação"));
  const auto celula = [&](int l, int c) {
    auto* x = s->Cells().FindCell(l, c);
    return x ? x->GetDisplayText() : QStringLiteral("<vazia>");
  };
  EXPECT_EQ(celula(0, 0), QStringLiteral("Cliente"));
  EXPECT_EQ(celula(0, 1), QStringLiteral("Valor"));
  // The header takes row 0, so record i lands on row i.
  EXPECT_EQ(celula(3, 0), QStringLiteral("Cliente 3"));
  // The third record holds 3 * 1.25 = 3.75, shown with two decimals and a decimal comma.
  EXPECT_EQ(celula(3, 1), QStringLiteral("3,75"));
}

}  // namespace
