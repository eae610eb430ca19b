// Damaged workbooks and booleans: a workbook whose ROW records or date
// system are damaged is refused with the reader's message, never read with
// its header row absent, one row of many or dates days off; and a boolean
// typed as a value reads alike whatever record a program stored it in.
#include <QVariant>

#include "app/xls/XLSFile.h"
#include "app/xlsread/XLSRead.h"
#include "tests/app/xlsread/XlsReadTestUtil.h"
#include "tests/support/Erros.h"
#include "tests/support/Fixtures.h"

using dvtest::MensagemDe;
using namespace xlsread_test;
using xlsread::TXLSRead;

namespace {

QString Danificada(const char* nome) {
  return (dvtest::PastaFixtures() + QStringLiteral("/danificadas/")) + QLatin1String(nome);
}

}  // namespace

TEST(XlsReadDanos, DamagedWorkbooksAreRefusedOnEveryRow) {
  struct Caso {
    const char* arquivo;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"cabecalho_gnumeric8.xls", "ROW record is missing"},  // the header's ROW record names another row
      {"linhas_gnumeric8.xls", "ROW record is missing"},     // every ROW record names row 1
      {"linhas_gnumeric7.xls", "ROW record is missing"},     // the same in an Excel 95 workbook
      {"sistema_datas_libreoffice.xls", "File is damaged"},  // DATE1904 holds 2
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.arquivo);
    TXLSRead xls;
    xls.FileName = Danificada(c.arquivo);
    xls.Open();
    QVariant v;
    for (int linha : {0, 1, 2, 39})
      EXPECT_EQ(MensagemDe([&] { xls.ReadRow(0, 0, v, linha); }), QString::fromLatin1(c.mensagem)) << linha;
  }
  // The record pass and the workbook model refuse the date system as well.
  TXLSRead pass;
  pass.FileName = Danificada("sistema_datas_libreoffice.xls");
  pass.ErrorLevel = xlsread::xelException;
  QStringList erros;
  pass.OnError = [&](TXLSRead&, const QString& texto, bool) {
    erros << texto;
    return false;
  };
  pass.Read();
  EXPECT_EQ(erros, QStringList{"File is damaged"});
  EXPECT_EQ(MensagemDe([] { xls::ReadSheetNames(Danificada("sistema_datas_libreoffice.xls")); }),
            QStringLiteral("File is damaged"));
}

// A boolean reads as the text of a boolean result in every record that
// holds one: a boolean typed as a value (BOOLERR), a formula holding only
// TRUE or FALSE (how some programs store a typed boolean) and a computed
// boolean; an error value stays out.
TEST(XlsReadDanos, ABooleanValueReadsAlikeInEveryRecord) {
  auto formula = [](int col, bool valor, const QByteArray& tokens) {
    const QByteArray resultado = U8(1) + U8(0) + U8(valor ? 1 : 0) + U8(0) + U8(0) + U8(0) + U16(0xFFFF);
    return Rec(0x0006, U16(0) + U16(col) + U16(15) + resultado + U16(0) + U32(0) +
                           U16(static_cast<int>(tokens.size())) + tokens);
  };
  const QByteArray linha =
      Label8(0, 0, "chave") +
      Rec(0x0205, U16(0) + U16(1) + U16(15) + U8(1) + U8(0)) +  // BOOLERR TRUE
      formula(2, true, U8(0x41) + U16(34)) +                    // =TRUE(), ptgFuncV
      formula(3, true, U8(0x1D) + U8(1)) +                      // =TRUE, ptgBool
      formula(4, false, U8(0x42) + U8(0) + U16(35)) +           // =FALSE(), ptgFuncVarV
      formula(5, true, U8(0x1E) + U16(1) + U8(0x1E) + U16(1) + U8(0x0B)) +  // =1=1
      Rec(0x0205, U16(0) + U16(6) + U16(15) + U8(0) + U8(0)) +               // BOOLERR FALSE
      Rec(0x0205, U16(0) + U16(7) + U16(15) + U8(7) + U8(1));                // BOOLERR #DIV/0!
  TempFiles arquivos;
  TXLSRead xls;
  xls.FileName = arquivos.Write(Compound(Workbook8({linha})));
  xls.Open();
  const std::pair<int, const char*> casos[] = {{1, "TRUE"}, {2, "TRUE"}, {3, "TRUE"}, {4, "FALSE"}, {5, "TRUE"}, {6, "FALSE"}};
  for (const auto& [col, texto] : casos) {
    QVariant v;
    ASSERT_TRUE(xls.ReadRow(0, col, v, 0)) << col;
    EXPECT_EQ(v.toString(), QLatin1String(texto)) << col;
  }
  QVariant v = QStringLiteral("intocado");
  EXPECT_FALSE(xls.ReadRow(0, 7, v, 0));
  EXPECT_EQ(v.toString(), QStringLiteral("intocado"));
}
