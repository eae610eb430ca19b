// A user-defined report exported to a spreadsheet, read back by the
// workbook reader of the import: the title row holds the field labels, the
// rows their values, hidden fields included.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/xls/XLSFile.h"
#include "platform/xls/XLSModel.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "tests/base/DmTSITest.h"

namespace {

// Seeds field definitions, two products, a report row and a parameter through the fixture's
// database, runs the report engine on that row, and compares the workbook left on disk cell by
// cell. The engine's preview hook is static, so the test swaps in a print to a local document and
// restores the old hook after the run. The dialog answer has to be queued before the engine
// starts.
class RelatorioExportado : public DmTSITest {};

TEST_P(RelatorioExportado, PlanilhaLidaDeVolta) {
  auto exec = [&](const QString& sql) { dm->dba.ExecSQL(sql); };
  int cod = 0;
  // label | kind | mask | expression
  for (const char* l : {"Cód. Prod.|I||PRO.CODPROD", "Produto|S||PRO.DESCRPROD", "Valor|F|#,##0.00|PRO.CODPROD * 1.5",
                        "Oculto|S|@%s|PRO.MARCA"}) {
    // The split keeps empty parts, so "Cód. Prod.|I||PRO.CODPROD" still gives four, with c[2] as
    // the empty mask and c[3] as the expression.
    const QStringList c = QString::fromUtf8(l).split(QLatin1Char('|'));
    // CODUNI and CODCAMPO share :U, and ++cod runs once per row, so the fields are numbered 1 to
    // 4.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, "
                                   "DESCRICAO, TIPO, TAMANHO, ALINHAMENTO, TOTALIZA, MASCARA, EXPRESSAO, TABELAS, "
                                   "LIGACAO) VALUES (:U, 'FAMEXP', :U, 1, 'N', :D, :T, 10, 0, 'N', :M, :E, "
                                   "'TGFPRO PRO', '')"),
                    {{QStringLiteral("U"), {++cod}}, {QStringLiteral("D"), {c[0]}}, {QStringLiteral("T"), {c[1]}},
                     {QStringLiteral("M"), {c[2]}}, {QStringLiteral("E"), {c[3]}}});
  }
  exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, MARCA) VALUES (1, 'AÇÚCAR', 'ALFA')"));
  exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, MARCA) VALUES (2, 'CAFÉ', 'BETA')"));
  // ESCOLHIDOS and ORDEM name the fields by label, so these texts must match the DESCRICAO values
  // inserted above.
  exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, RESUMO, ORIENTACAO, TAMFONTE, PERSONALIZADO, "
                      "ESCOLHIDOS, ORDEM) VALUES ('FAMEXP', 1, 7101, 'Produtos', '    D', 'Retrato', 8, 'N', "
                      "'Cód. Prod.\r\nProduto\r\nValor\r\nOculto', 'Cód. Prod.')"));
  exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('FH_SEQ_EXCEL', 0, 7)"));

  const auto antes = TdmRelatImpressao::ExibePreview;
  TdmRelatImpressao::ExibePreview = [](rel::Relatorio& r) {
    rel::Documento d;
    rel::Motor(r).Imprime(d);
  };
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("FormatRelConsult0007.xls"));
  script.script.Push(ui::mrOk, arquivo);
  db::Query def(nullptr, &dm->dba);
  def.SQL << QStringLiteral("SELECT * FROM TSIIMP WHERE CODREL = 7101");
  def.Open();
  TdmRelatImpressao eng(*dm);
  eng.Executa(false, def, true, false, QString());
  TdmRelatImpressao::ExibePreview = antes;

  xls::TXLSFile f;
  f.Open(arquivo);
  ASSERT_EQ(f.Workbook().Sheets().Count(), 1);
  xls::TSheet* s = f.Workbook().Sheets().GetItem(0);
  EXPECT_EQ(s->Name(), QStringLiteral("Resultado Exportação"));
  // A missing cell becomes a marker text, so it fails the comparison instead of dereferencing
  // null.
  auto texto = [&](int l, int c) {
    auto* cel = s->Cells().FindCell(l, c);
    return cel ? cel->GetDisplayText() : QStringLiteral("<vazia>");
  };
  const std::vector<std::vector<const char*>> esperado = {
      {"Cód. Prod.", "Produto", "Valor", "Oculto"}, {"1", "AÇÚCAR", "1.50", "ALFA"}, {"2", "CAFÉ", "3.00", "BETA"}};
  for (int l = 0; l < 3; ++l)
    for (int c = 0; c < 4; ++c) {
      QString t = texto(l, c);
      // The separator may be a comma: "3,00" for product 2 (2 * 1.5) is compared as "3.00".
      if (l > 0 && c == 2) t.replace(QLatin1Char(','), QLatin1Char('.'));
      EXPECT_EQ(t, QString::fromUtf8(esperado[l][c])) << l << "," << c;
    }
  // The title takes row 0 and the products rows 1 and 2, so row 3 must not exist.
  EXPECT_EQ(s->Cells().FindCell(3, 0), nullptr);
}

DV_DB_TEST_SUITE(RelatorioExportado);

}  // namespace
