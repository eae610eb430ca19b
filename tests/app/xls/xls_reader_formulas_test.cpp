// Formula tokens into formula text, and the link table that supplies the
// sheet prefixes and name texts of formulas.
#include <gtest/gtest.h>

#include "platform/xls/XLSFormulas.h"
#include "platform/xls/XLSModel.h"
#include "platform/xls/XLSNames.h"
#include "tests/app/xls/xls_reader_builder.h"

using namespace xls;
using namespace xlstest;

namespace {

// In the flags, 0x80 makes the row relative and 0x40 the column. A part without its flag gets a
// dollar sign, so 0xC0 gives A1 and 0 gives $A$1.
QByteArray Ref(quint8 token, quint16 row, quint8 col, quint8 flags) { return B(token) + W(row) + B(col) + B(flags); }
QByteArray A1() { return Ref(0x44, 0, 0, 0xC0); }
QByteArray Int(quint16 v) { return B(0x1E) + W(v); }
// The length takes one byte, which limits the text to 255 characters. The zero after it says that
// the characters are 8-bit.
QByteArray Str(const QByteArray& s) { return B(0x17) + B(static_cast<quint8>(s.size())) + B(0) + s; }
QByteArray Attr(quint8 flags, quint16 data = 0) { return B(0x19) + B(flags) + W(data); }
// A function with a fixed number of arguments stores no count, so the parser has to know it from
// the function number. FuncVar below carries its count.
QByteArray Func(quint16 number) { return B(0x41) + W(number); }
QByteArray FuncVar(quint8 count, quint16 number) { return B(0x42) + B(count) + W(number); }

// SUPBOOK bodies.
QByteArray OwnBook(quint16 sheets) { return W(sheets) + W(0x0401); }
// The path is written with 8-bit characters and the sheet names with 16-bit ones, so both string
// forms get read. Lengths count characters, not bytes.
QByteArray ExternalBook(const QByteArray& encodedPath, const QStringList& sheets) {
  QByteArray b = W(static_cast<quint16>(sheets.size())) + W(static_cast<quint16>(encodedPath.size())) + B(0) + encodedPath;
  for (const QString& s : sheets) b += W(static_cast<quint16>(s.size())) + B(1) + U16(s);
  return b;
}
// An entry holds the document index, the first sheet and the last sheet. Formula tokens refer to
// an entry by its position in this list.
QByteArray ExternSheet(const std::vector<std::array<quint16, 3>>& entries) {
  QByteArray b = W(static_cast<quint16>(entries.size()));
  for (const auto& e : entries) b += W(e[0]) + W(e[1]) + W(e[2]);
  return b;
}
// A NAME body: options, the name (or a built-in code) and its formula.
QByteArray Name(quint16 options, const QByteArray& name, const QByteArray& formula) {
  return W(options) + B(0) + B(static_cast<quint8>(name.size())) + W(static_cast<quint16>(formula.size())) +
         QByteArray(8, '\0') + B(0) + name + formula;
}
// Both rows come before both columns. The top two bits of a column word are the relative flags, so
// 0xC001 is a relative column B.
QByteArray Area3d(quint16 xti, quint16 r1, quint16 r2, quint16 c1, quint16 c2) {
  return B(0x3B) + W(xti) + W(r1) + W(r2) + W(c1) + W(c2);
}

// A link table with the own workbook (sheets Dados, Sheet2, Resumo) first,
// then an external workbook with three sheets; defined names "Faixa" and
// "Minha Faixa".
struct Links {
  // The order matters. An external name belongs to a book read before it, and the area in "Faixa"
  // needs its sheet reference to exist already. The references are 0 for Sheet2, 1 for Dados to
  // Resumo, 2 for Jan to Mar and 3 for Fev.
  Links() {
    for (const char* s : {"Dados", "Sheet2", "Resumo"}) table.AddSheetName(QString::fromLatin1(s));
    table.ReadSupBook(OwnBook(3), 0);
    // The literal is split because C is a hexadecimal digit and would otherwise be taken into the
    // escape before it.
    table.ReadSupBook(ExternalBook("\x01\x01" "Cplan\x03vendas.xls", {"Jan", "Fev", "Mar"}), 0);
    table.ReadExternName(W(0) + L(0) + B(5) + B(0) + "Total", 0);
    table.ReadExternSheet(ExternSheet({{0, 1, 1}, {0, 0, 2}, {1, 0, 2}, {1, 1, 1}}));
    // Tokens count defined names from 1 in reading order: Faixa is 1, MinhaFunc 2 and Minha Faixa
    // 3.
    table.ReadName(Name(0, "Faixa", Area3d(0, 0, 1, 0, 1)), 0);
    table.ReadName(Name(0, "MinhaFunc", {}), 0);
    table.ReadName(Name(0, "Minha Faixa", {}), 0);
  }
  TXLSLinkTable table;
};

}  // namespace

TEST(XlsReaderFormulas, TokensToText) {
  Links links;
  TPtgParser parser(&links.table, 0, QLatin1Char(';'));
  // The tokens are in postfix order: A1, 2 and the plus token give "A1+2". Jump and space
  // attributes leave no text, while the sum attribute wraps the last operand in SUM.
  const struct {
    const char* what;
    // For a user function the name is pushed first and counted as an operand, so a count of 2
    // means the name and one argument.
    QByteArray tokens;
    // Null marks an expected failure, which differs from a formula that yields an empty text
    // literal: that one expects two quotes.
    QString text;  // null: the conversion fails
    // The position matters for tokens that store offsets. Row 0xFFFF and column 0xFF mean one up
    // and one left: from row 3, column 2 that is B3, and from row 0, column 0 it wraps to IV65536.
    int row = 0, col = 0;
  } cases[] = {
      {"sum attribute", B(0x25) + W(0) + W(1) + B(0) + B(0xC0) + B(1) + B(0xC0) + Attr(0x10), "SUM(A1:B2)"},
      {"spaces dropped", Attr(0x40, 0x0100) + A1() + Attr(0x40, 0x0200) + Int(2) + B(0x03), "A1+2"},
      {"if with texts", A1() + Int(5) + B(0x0D) + Attr(0x02, 8) + Str("alto") + Attr(0x08, 10) + Str("baixo") +
                            Attr(0x08, 3) + FuncVar(3, 1),
       "IF(A1>5;\"alto\";\"baixo\")"},
      {"empty text", Str(""), "\"\""},
      {"fixed function", A1() + Int(2) + Func(27), "ROUND(A1;2)"},
      {"no arguments", Func(74), "NOW()"},
      {"missing argument", A1() + B(0x16) + Int(2) + FuncVar(3, 1), "IF(A1;;2)"},
      {"parentheses as stored", A1() + Int(2) + B(0x03) + B(0x15) + Int(3) + B(0x05), "(A1+2)*3"},
      {"booleans and numbers", B(0x1D) + B(1) + B(0x1F) + D(1.5) + B(0x0B), "TRUE=1,5"},
      {"absolute parts", Ref(0x24, 0, 0, 0) + Ref(0x24, 65535, 255, 0x80) + B(0x11), "$A$1:$IV65536"},
      {"column relative only", Ref(0x24, 4, 27, 0x40), "AB$5"},
      {"relative to the cell", Ref(0x2C, 0xFFFF, 0xFF, 0xC0), "B3", 3, 2},
      {"wrapping around", Ref(0x2C, 0xFFFF, 0xFF, 0xC0), "IV65536", 0, 0},
      {"own sheet", B(0x3A) + W(0) + W(0) + B(0) + B(0xC0), "'Sheet2'!A1"},
      {"range of own sheets", B(0x3A) + W(1) + W(2) + B(1) + B(0), "'Dados:Resumo'!$B$3"},
      {"external sheets", Area3d(2, 0, 1, 0xC000, 0xC001), "'C:\\plan\\[vendas.xls]Jan:Mar'!A1:B2"},
      {"defined names", B(0x23) + W(1) + W(0) + B(0x43) + W(3) + W(0) + B(0x03), "Faixa+'Minha Faixa'"},
      {"external name", B(0x39) + W(3) + W(1) + W(0), "'C:\\plan\\vendas.xls'!Total"},
      {"user function", B(0x23) + W(2) + W(0) + A1() + FuncVar(2, 255), "MinhaFunc(A1)"},
      {"reference function", B(0x29) + W(7) + A1() + Int(1) + B(0x03) + Func(24), "ABS(A1+1)"},
      {"more operands than operators", A1() + Int(1), "A1"},
      {"unary minus", A1() + B(0x13), QString()},
      {"power", A1() + Int(2) + B(0x07), QString()},
      {"percent", A1() + B(0x14), QString()},
      {"union", A1() + A1() + B(0x10), QString()},
      {"array formula cell", B(0x01) + W(0) + W(0), QString()},
      {"error constant", B(0x1C) + B(7), QString()},
      {"choose attribute", A1() + Attr(0x04, 0), QString()},
      {"unknown function", A1() + FuncVar(1, 400), QString()},
      {"variable function in fixed form", A1() + Func(4), QString()},
      {"operator without operands", Int(1) + B(0x03), QString()},
      {"token cut short", B(0x24) + W(0), QString()},
  };
  // One parser runs the whole table, so text or state left over from an earlier case, failed ones
  // included, would show up in a later one.
  for (const auto& c : cases) {
    int status = 0;
    try {
      status = parser.TokensToText(0, c.row, c.col, c.tokens, 0);
    } catch (const Exception&) {
      // An exception counts as a failure just like a nonzero status, so the table needn't say
      // which of the two a case produces.
      status = -2;
    }
    if (c.text.isNull()) {
      EXPECT_NE(status, 0) << c.what;
    } else {
      EXPECT_EQ(status, 0) << c.what;
      EXPECT_EQ(parser.Result(), c.text) << c.what;
    }
  }
  // References outside the link table raise its error; callers count it as a failure.
  EXPECT_EQ(MensagemDe([&] { parser.TokensToText(0, 0, 0, B(0x3A) + W(9) + W(0) + B(0) + B(0), 0); }),
            "Invalid data. Error in link table.");
  EXPECT_EQ(MensagemDe([&] { parser.TokensToText(0, 0, 0, B(0x23) + W(9) + W(0), 0); }),
            "Invalid data. Error in link table.");

  // The separator belongs to the parser and not to the link table, so two parsers can share one
  // table and write different texts.
  TPtgParser comma(&links.table, 0, QLatin1Char(','));
  ASSERT_EQ(comma.TokensToText(0, 0, 0, A1() + Int(2) + Func(27), 0), 0);
  EXPECT_EQ(comma.Result(), "ROUND(A1,2)");
}

TEST(XlsReaderFormulas, SharedFormulasByBlock) {
  TXLSLinkTable links;
  TPtgParser parser(&links, 0, QLatin1Char(';'));
  // Rows 2 to 4 of column C share "the cell two columns left plus 1".
  parser.SharedFormulas().Add(0, W(2) + W(4) + B(2) + B(2) + B(0) + B(3) + W(9) +
                                     Ref(0x2C, 0, 0xFE, 0xC0) + Int(1) + B(0x03));
  // The first argument keeps the sheets apart. This block also covers row 3, column 2, yet must
  // not be found for sheet 0.
  parser.SharedFormulas().Add(1, W(0) + W(9) + B(0) + B(9) + B(0) + B(1) + W(3) + Int(7));
  // The token names row 2, column 2, which isn't the corner of the second block. That block is
  // still found below, so the search goes by the cell's own position.
  const QByteArray exp = B(0x01) + W(2) + W(2);
  // The option 0x08 marks the cell's formula as shared. The token list then just points to the
  // block instead of holding the formula.
  ASSERT_EQ(parser.TokensToText(0, 3, 2, exp, 0x08), 0);
  EXPECT_EQ(parser.Result(), "A4+1");
  ASSERT_EQ(parser.TokensToText(1, 3, 2, exp, 0x08), 0);
  EXPECT_EQ(parser.Result(), "7");
  // Outside every block the cell's own tokens are used, and they fail.
  EXPECT_EQ(parser.TokensToText(0, 5, 2, exp, 0x08), -1);
}

TEST(XlsReaderFormulas, LinkTableRecords) {
  // External book first, then the own one: document indexes follow the
  // SUPBOOK order.
  TXLSLinkTable t;
  t.AddSheetName("Dados");
  t.ReadSupBook(ExternalBook("\x01\x01" "Cplan\x03vendas.xls", {"Jan"}), 0);
  t.ReadSupBook(OwnBook(1), 0);
  // Reference 0 names document 1, the own book, and reference 1 names document 0, the external
  // one. The two prefixes below would be swapped if the own book were assumed to come first.
  t.ReadExternSheet(ExternSheet({{1, 0, 0}, {0, 0, 0}}));
  t.ReadExternSheet(ExternSheet({}));  // a count of 0 adds nothing
  t.ReadExternSheet(B(1));             // too short to hold a count: ignored
  ASSERT_EQ(t.DocumentCount(), 2);
  EXPECT_TRUE(t.Document(1).Own);
  EXPECT_EQ(t.XTICount(), 2);
  EXPECT_EQ(t.ReferenceText(TReferenceKind::SheetPrefix, 0, 0), "'Dados'");
  EXPECT_EQ(t.ReferenceText(TReferenceKind::SheetPrefix, 1, 0), "'C:\\plan\\[vendas.xls]Jan'");
  // The count promises two entries of six bytes, but just one follows.
  EXPECT_EQ(MensagemDe([&] { t.ReadExternSheet(W(2) + QByteArray(6, '\0')); }), "Invalid data. Error in link table.");

  TXLSLinkTable early;
  // With no book read before it, an external name has nothing to belong to.
  EXPECT_EQ(MensagemDe([&] { early.ReadExternName(W(0) + L(0) + B(1) + B(0) + "x", 0); }),
            "Invalid data. Error in link table.");

  // NAME: a hidden built-in name takes a place with nothing in it; a
  // reference beyond the XTI list is an error of the link table.
  t.ReadName(Name(0x0021, "\x0D", Area3d(0, 0, 9, 0, 3)), 0);
  t.ReadName(Name(0x0020, "\x07", Area3d(0, 0, 0, 0, 255)), 0);
  // The union token fails when a formula is turned into text, but here it is accepted, and both
  // areas become rectangles of the name.
  t.ReadName(Name(0x0020, "\x06", B(0x29) + W(22) + Area3d(0, 0, 4, 0, 1) + Area3d(0, 6, 9, 0, 1) + B(0x10)), 0);
  // This is a reference to the table's own list, so the size checked after the failed read below
  // is the current one.
  const auto& names = t.OwnDocument().Names;
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0]->Name, "");
  EXPECT_EQ(names[0]->Rects.Count(), 0);
  EXPECT_EQ(names[1]->Name, "Print_Titles");
  // The stored value is the code plus one: code 7 is kept as 8.
  EXPECT_EQ(names[1]->BuiltIn, 8);
  EXPECT_EQ(names[2]->Name, "Print_Area");
  EXPECT_EQ(names[2]->Rects.Count(), 2);
  EXPECT_EQ(names[2]->Sheet, 0);
  EXPECT_EQ(MensagemDe([&] { t.ReadName(Name(0, "Longe", Area3d(7, 0, 0, 0, 0)), 0); }),
            "Invalid data. Error in link table.");
  EXPECT_EQ(names.size(), 4u);  // the place is kept all the same

  // The own document loses its names and sheet names but stays in the list, so document indexes
  // and sheet references remain valid.
  t.ResetOwnDocument();
  EXPECT_TRUE(t.OwnDocument().SheetNames.isEmpty());
  EXPECT_TRUE(t.OwnDocument().Names.empty());
  EXPECT_EQ(t.DocumentCount(), 2);
  EXPECT_EQ(t.XTICount(), 2);
}

TEST(XlsReaderFormulas, EncodedFileNames) {
  // A leading 0x01 marks an encoded path. After it, 0x01 introduces a drive letter, or a server
  // when "@" follows, 0x02 the root, and 0x03 separates folders. A separator at the end is
  // dropped. Without the leading mark, 0x03 becomes "|".
  const struct {
    QByteArray encoded;
    QString path;
  } cases[] = {
      {"\x01\x01" "Cplan\x03vendas.xls", "C:\\plan\\vendas.xls"},
      {"\x01\x01" "@servidor\x03" "dados\x03" "a.xls", "\\\\servidor\\dados\\a.xls"},
      {"\x01\x01" "C", "C:"},
      {"\x01\x02plan\x03", "\\plan"},
      {"planilha.xls", "planilha.xls"},
      {"app\x03topico", "app|topico"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeLinkFileName(c.encoded, false, 0), c.path) << c.encoded.toStdString();
  // The flag says that the bytes are 16-bit characters, which a path with accented letters uses
  // here.
  EXPECT_EQ(DecodeLinkFileName(U16(QString::fromUtf8("\x01\x01" "Cação.xls")), true, 0), QString::fromUtf8("C:\\ação.xls"));
}

TEST(XlsReaderFormulas, DefinedNamesBecomePrintSettingsAndRanges) {
  TWorkbook book(2);
  TXLSLinkTable& t = book.LinkTable();
  t.AddSheetName("Sheet1");
  t.AddSheetName("Sheet2");
  t.ReadSupBook(OwnBook(2), 0);
  t.ReadExternSheet(ExternSheet({{0, 0, 0}, {0, 1, 1}}));
  // Columns 0 to 255 span the full sheet width, so the area is read as title rows. Reference 1
  // leads to Sheet2, although the record comes first.
  t.ReadName(Name(0x0020, "\x07", Area3d(1, 0, 1, 0, 255)), 0);               // title rows 1-2 of Sheet2
  t.ReadName(Name(0x0020, "\x06", Area3d(0, 0, 9, 0, 3)), 0);                 // print area of Sheet1
  t.ReadName(Name(0, "Faixa", Area3d(0, 2, 3, 1, 2)), 0);
  t.ReadName(Name(0, "Com Espaco", Area3d(0, 2, 3, 1, 2)), 0);                // cannot name a range
  // The first area spans the full width and gives row 1. The second spans rows 0 to 65535, the
  // full height, and gives columns A to B.
  t.ReadName(Name(0x0020, "\x07", Area3d(0, 0, 0, 0, 255) + Area3d(0, 0, 65535, 0, 1)), 0);
  // Runs after the names are read, since it carries what the link table holds at that moment over
  // to the sheets.
  ApplyDefinedNames(book);
  TSheet& s1 = *book.Sheets().GetItem(0);
  TSheet& s2 = *book.Sheets().GetItem(1);
  EXPECT_EQ(s2.PageSetup().TitleRowFirst, 0);
  EXPECT_EQ(s2.PageSetup().TitleRowLast, 1);
  EXPECT_EQ(s2.PageSetup().TitleColumnFirst, -1);  // one area: rows only
  EXPECT_EQ(s1.PageSetup().TitleColumnFirst, 0);
  EXPECT_EQ(s1.PageSetup().TitleColumnLast, 1);
  ASSERT_EQ(s1.PageSetup().PrintArea.Count(), 1);
  EXPECT_EQ(s1.PageSetup().PrintArea.GetRect(0).Row2, 9);
  // Two ordinary names cover the same cells, but the one with a space is left out without an
  // error.
  ASSERT_EQ(s1.Ranges().Count(), 1);
  EXPECT_EQ(s1.Ranges().GetItem(0)->Name(), "Faixa");
  EXPECT_EQ(s1.Ranges().GetItem(0)->GetRect(0).Col1, 1);
}
