#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "platform/xls/XLSFile.h"
#include "platform/xls/XLSModel.h"
#include "base/xlsescrita.h"
// Workbooks written by the export read back by the workbook reader; 65,535
// rows make a file above 7 MB, whose sector table no longer fits the header.
TEST(LeituraEscrita, RoundTrip) {
  // A folder of its own: the engines' runs of this program can meet in time.
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  for (int n : {3, 3000, 65535}) {
    xlsescrita::TPlanilhaSimples p(QStringLiteral("Resultado Exportação"));
    p.Texto(0, 0, QStringLiteral("Código"));
    p.Texto(0, 1, QStringLiteral("Valor"));
    for (int i = 1; i < n; ++i) {
      p.Numero(i, 0, i, xlsescrita::Formato::Inteiro);
      p.Numero(i, 1, 12.5, xlsescrita::Formato::Decimal2);
      p.Data(i, 2, 45365.0, false);
      p.Data(i, 3, 45365.42, true);
      p.Texto(i, 4, QStringLiteral("ação"));
      p.Texto(i, 5, QStringLiteral("um texto mais longo na sexta coluna"));
    }
    const QString arq = QDir(pasta.path()).filePath(QStringLiteral("rt%1.xls").arg(n));
    p.Salva(arq);
    xls::TXLSFile f;
    f.Open(arq);
    auto& wb = f.Workbook();
    ASSERT_EQ(wb.Sheets().Count(), 1);
    xls::TSheet* s = wb.Sheets().GetItem(0);
    EXPECT_EQ(s->Name(), QStringLiteral("Resultado Exportação"));
    auto* c = s->Cells().FindCell(0, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetDisplayText(), QStringLiteral("Código"));
    for (int col = 0; col < 5; ++col) {
      auto* x = s->Cells().FindCell(n - 1, col);
      ASSERT_TRUE(x) << col;
    }
    EXPECT_EQ(s->Cells().FindCell(n - 1, 0)->GetDisplayText(), QString::number(n - 1));
    EXPECT_EQ(s->Cells().FindCell(n - 1, 4)->GetDisplayText(), QStringLiteral("ação"));
    if (n == 65535) EXPECT_GT(QFileInfo(arq).size(), 109 * 128 * 512);
    QFile::remove(arq);
  }
}
