// The main form's typing of a sheet's columns reads the sheet list and the
// first two rows of that sheet only: shared strings split over CONTINUE
// records are decoded as far as those rows need, and what lies after them
// (or in other sheets) is not read, damaged or not.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/xls/XLSFile.h"
#include "tests/app/xls/xls_reader_builder.h"

using namespace xls;
using namespace xlstest;

TEST(XlsSheetColumns, ReadsTheFirstTwoRowsOfTheSheetOnly) {
  // Shared strings: "Código" whole, "Nome" split from 8-bit into 16-bit
  // characters over a CONTINUE record, "Ωmega" in the next CONTINUE.
  const QByteArray sst = Rec(SST, L(3) + L(3) + W(6) + B(1) + U16(QString::fromUtf8("Código")) + W(4) + B(0) + "No") +
                         Rec(CONTINUE, B(1) + U16("me")) + Rec(CONTINUE, W(5) + B(1) + U16(QString::fromUtf8("Ωmega")));
  const QByteArray globals = StandardXFs({14}) + sst;  // XF 16 shows dates
  auto labelSst = [](quint16 row, quint16 col, quint32 index) { return Cell(LABELSST, row, col, 15, L(index)); };
  // Sheet 0 would fail if its cells were read: a string index past the table.
  const QByteArray first = labelSst(0, 0, 99);
  const QByteArray second = labelSst(0, 0, 0) + labelSst(0, 1, 1) + Label(0, 2, "Quando") + Label(0, 3, "Conta") +
                            labelSst(1, 0, 2) + Number(1, 1, 7) + Number(1, 2, 45000, 16) +
                            Formula(1, 3, StringResult(), B(0x17) + B(1) + B(0) + "x") + Rec(STRING, W(1) + B(0) + "x") +
                            labelSst(2, 0, 99);  // row 2: never read
  // The stream ends in a record cut short, after the rows that are read.
  const QByteArray stream =
      Workbook({"Primeira", "Segunda"}, globals, {first, second}).chopped(Eof().size()) + Rec(NUMBER, D(1)).left(9);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("colunas.xls"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(Compound(stream));
  out.close();

  const std::vector<TSheetColumn> columns = ReadSheetColumns(path, 1);
  ASSERT_EQ(columns.size(), 4u);
  const struct {
    const char* name;
    TSheetColumnType type;
  } expected[] = {{"Código", TSheetColumnType::Text},
                  {"Nome", TSheetColumnType::Integer},
                  {"Quando", TSheetColumnType::DateTime},
                  {"Conta", TSheetColumnType::Text}};
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(columns[i].Col, static_cast<int>(i));
    EXPECT_EQ(columns[i].Name, QString::fromUtf8(expected[i].name));
    EXPECT_EQ(columns[i].Type, expected[i].type) << i;
  }
  // The whole workbook cannot be opened: it meets the first sheet's cell.
  TXLSFile file;
  EXPECT_EQ(MensagemDe([&] { file.Open(path); }), "List index (99) out of bounds");
  EXPECT_EQ(MensagemDe([&] { ReadSheetColumns(path, 2); }), "List index (2) out of bounds !");
}
