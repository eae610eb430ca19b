// Formula text: parsed-expression tokens turned into A1 text, in the
// token layouts of BIFF8, BIFF5 and BIFF2-4.
#include "platform/xlsread/ExcelFunc.h"
#include "platform/xlsread/XLSRead.h"
#include "tests/app/xlsread/XlsReadTestUtil.h"

using namespace xlsread_test;
using xlsread::TExcelFunctions;
using xlsread::TXLSRead;

namespace {

// The ten zero bytes between the length and the width byte are the formula size, sheet numbers and
// text lengths, so the name has no definition. The length is one byte, which limits a name to 255
// characters.
QByteArray Name8(const QByteArray& name) {
  return Rec(0x0018, U16(0) + U8(0) + U8(static_cast<int>(name.size())) + U16(0) + U16(0) + U16(0) + U32(0) + U8(0) +
                         name);
}
// The name goes in as 8-bit characters: its length byte is followed by a zero width flag.
QByteArray ExternName8(const QByteArray& name) {
  return Rec(0x0023, U16(0) + U32(0) + U8(static_cast<int>(name.size())) + U8(0) + name);
}

// A test calls ReadWorkbook or OpenOld before Text or Error, because the token layout and the name
// tables come from the file the reader last took in. gtest builds a new fixture for each test, so
// nothing carries over between them.
class XlsReadFormula : public ::testing::Test {
 protected:
  // A reader whose record pass has read a plain BIFF8 (or BIFF5) workbook
  // with two sheets "Plan1" and "Plan2", the defined name "Total" and the
  // external name "Fora": the tables formula texts look names up in.
  void ReadWorkbook(bool biff8) {
    QByteArray stream;
    if (biff8) {
      // Workbook8 places the extra records in the globals, ahead of the BOUNDSHEET list; both
      // sheets hold only BOF and EOF.
      stream = Workbook8({QByteArray(), QByteArray()}, Name8("Total") + ExternName8("Fora"), {"Plan1", "Plan2"});
    } else {
      // BIFF5 has the same ten bytes of fields as Name8 but no width flag before the characters.
      // The 5 is the length of "Total" and must change with it.
      const QByteArray name = Rec(0x0018, U16(0) + U8(0) + U8(5) + QByteArray(10, 0) + "Total");
      const QByteArray extern_ = Rec(0x0023, U16(0) + U32(0) + U8(4) + "Fora");
      // Unlike BoundSheet8, no width flag stands between the length and the name.
      auto bound = [](quint32 at, const QByteArray& n) {
        return Rec(0x0085, U32(at) + U8(0) + U8(0) + U8(static_cast<int>(n.size())) + n);
      };
      const QByteArray head = Bof5(5) + name + extern_;
      // Both BOUNDSHEET records take 16 bytes because both names have five letters, so one size is
      // doubled; the 4 is the globals' EOF. Names of different lengths would need separate sizes.
      // The second sheet starts 16 bytes after the first: 12 of BOF and 4 of EOF.
      const quint32 first = static_cast<quint32>(head.size() + bound(0, "Plan1").size() * 2 + 4);
      const quint32 second = first + static_cast<quint32>((Bof5(0x10) + Eof()).size());
      stream = head + bound(first, "Plan1") + bound(second, "Plan2") + Eof() + Bof5(0x10) + Eof() + Bof5(0x10) + Eof();
    }
    xls.FileName = files.Write(stream);
    xls.Read();
    // ASSERT macros return from the function, so this helper has to be void.
    ASSERT_EQ(xls.Sheets().size(), 2u);
  }
  // Opens a plain record file of an older version: 0x0009 BIFF2,
  // 0x0209 BIFF3, 0x0409 BIFF4.
  void OpenOld(int bof) {
    // The body is the same for the three versions; only the record id tells them apart.
    xls.FileName = files.Write(Rec(bof, U16(0x0200) + U16(0x10)) + Eof());
    xls.Open();
  }
  QString Text(const QByteArray& tokens, const QByteArray& extra = QByteArray(), int baseRow = 0, int baseCol = 0) {
    // The length passed covers the tokens alone, while the extra bytes follow them in the same
    // buffer. That is where array constants keep their elements: with an 8-byte array token, they
    // begin at offset 8.
    return xls.FormulaToText(tokens + extra, 0, static_cast<int>(tokens.size()), baseRow, baseCol);
  }
  // The fallback text matches no expected message, so a formula that raises nothing fails the
  // comparison.
  QString Error(const QByteArray& tokens) {
    try {
      Text(tokens);
    } catch (const Exception& e) {
      return e.Message();
    }
    return QStringLiteral("<no exception>");
  }

  // Members are destroyed in reverse order: the reader goes first, then the temporary folder.
  TempFiles files;
  TXLSRead xls;
};

// BIFF8 references: row word, then the column word with the column-relative
// flag in bit 14 and the row-relative flag in bit 15.
QByteArray Ref8(int token, int row, int col, bool rowRel = true, bool colRel = true) {
  // Row and column are zero-based. Row 4, column 27 with only the column relative stores the
  // column word as 0x401B and reads "AB$5".
  return U8(token) + U16(row) + U16(col | (colRel ? 0x4000 : 0) | (rowRel ? 0x8000 : 0));
}
// Both rows come before both columns, and 0xC000 makes each corner fully relative: (0, 1, 0, 1) is
// A1:B2.
QByteArray Area8(int r1, int r2, int c1, int c2) {
  return U8(0x25) + U16(r1) + U16(r2) + U16(c1 | 0xC000) + U16(c2 | 0xC000);
}
// The operand is an unsigned 16-bit word, so 40000 stays positive.
QByteArray Int(int v) { return U8(0x1E) + U16(v); }

}  // namespace

// Tokens are in postfix order: operands are stacked and an operator joins the top two. 1 2 3
// followed by 0x05 and 0x03 gives "2*3", then "1+2*3". Brackets appear only where token 0x15 asks
// for them, never from precedence.
TEST_F(XlsReadFormula, Biff8Tokens) {
  ReadWorkbook(true);
  struct Case {
    const char* name;
    QByteArray tokens;
    // Only the array cases fill this. Its column and row counts are stored less one, so 2 and 0
    // mean three columns and one row.
    QByteArray extra;
    const char* text;
  } const cases[] = {
      {"operators", Int(1) + Int(2) + Int(3) + U8(0x05) + U8(0x03), {}, "1+2*3"},
      {"parenthesis", Int(1) + Int(2) + Int(3) + U8(0x05) + U8(0x03) + U8(0x15), {}, "(1+2*3)"},
      {"every operator",
       Int(1) + Int(2) + U8(0x04) + Int(3) + U8(0x06) + Int(4) + U8(0x07) + Int(5) + U8(0x08) + Int(6) + U8(0x09) +
           Int(7) + U8(0x0A) + Int(8) + U8(0x0B) + Int(9) + U8(0x0C) + Int(10) + U8(0x0D) + Int(11) + U8(0x0E),
       {}, "1-2/3^4&5<6<=7=8>=9>10<>11"},
      {"SUM attribute", Area8(0, 1, 0, 1) + U8(0x19) + U8(0x10) + U16(0), {}, "SUM(A1:B2)"},
      {"SUM function", Area8(0, 1, 0, 1) + U8(0x22) + U8(1) + U16(4), {}, "SUM(A1:B2)"},
      {"IF with three arguments",
       Ref8(0x24, 0, 0) + U8(0x19) + U8(0x02) + U16(7) + Int(1) + U8(0x19) + U8(0x08) + U16(3) + Int(2) + U8(0x19) +
           U8(0x08) + U16(0) + U8(0x42) + U8(3) + U16(1),
       {}, "IF(A1;1;2)"},
      {"CHOOSE skips its jump table",
       Int(2) + U8(0x19) + U8(0x04) + U16(2) + U16(0) + U16(0) + U16(0) + Int(7) + Int(8) + U8(0x22) + U8(3) +
           U16(100),
       {}, "CHOOSE(2;7;8)"},
      {"fixed arguments", Int(1) + Int(2) + U8(0x21) + U16(27), {}, "ROUND(1;2)"},
      {"no arguments", U8(0x21) + U16(19), {}, "PI()"},
      {"function beyond the table", Int(1) + U8(0x41) + U16(400), {}, "?<400>?(1)"},
      {"add-in function", U8(0x23) + U16(1) + U16(0) + Int(5) + U8(0x22) + U8(2) + U16(255), {}, "Total(5)"},
      {"integer", Int(40000), {}, "40000"},
      {"percent", Int(5) + U8(0x14), {}, "5%"},
      {"unary minus and plus", Int(5) + U8(0x13) + U8(0x12), {}, "-5"},
      {"number in the regional form", U8(0x1F) + F64(1.5), {}, "1,5"},
      {"text", U8(0x17) + U8(3) + U8(0) + "abc", {}, "\"abc\""},
      {"16-bit text", U8(0x17) + U8(2) + U8(1) + U16(0x00E7) + U16(0x03A9), {}, "\"çΩ\""},
      {"boolean and error", U8(0x1D) + U8(1) + U8(0x1C) + U8(7) + U8(0x08), {}, "TRUE&#DIV/0!"},
      {"missing argument", Int(1) + U8(0x16) + U8(0x22) + U8(2) + U16(4), {}, "SUM(1;)"},
      {"absolute reference", Ref8(0x44, 0, 0, false, false), {}, "$A$1"},
      {"mixed reference", Ref8(0x24, 4, 27, false, true), {}, "AB$5"},
      {"reference errors", U8(0x2A) + U32(0) + U8(0x2B) + QByteArray(8, 0) + U8(0x03), {}, "#REF!+#REF!"},
      {"3-D reference", U8(0x3A) + U16(1) + U16(0) + U16(0xC002), {}, "Plan2!C1"},
      {"3-D area", U8(0x3B) + U16(0) + U16(0) + U16(9) + U16(0xC000) + U16(0xC001), {}, "Plan1!A1:B10"},
      {"3-D reference beyond the sheets", U8(0x5A) + U16(7) + U16(0) + U16(0xC000), {}, "<??? Ref3d>!A1"},
      {"3-D reference error", U8(0x3C) + U16(0) + U16(0) + U16(0), {}, "Plan1!#REF!"},
      {"defined name", U8(0x23) + U16(1) + U16(0), {}, "Total"},
      {"external name", U8(0x39) + U16(0) + U16(1) + U16(0), {}, "Fora"},
      {"array constant", U8(0x20) + QByteArray(7, 0), U8(2) + U16(0) + U8(1) + F64(1.5) + U8(2) + U16(1) + U8(0) + "x" +
                                                       U8(4) + QByteArray(8, 0),
       "{1,5;\"x\";Bad element ID#4 in array}"},
      {"array of two rows", U8(0x60) + QByteArray(7, 0), U8(0) + U16(1) + U8(1) + F64(1) + U8(1) + F64(2), "{1;{2}"},
      {"shared formula reference", U8(0x01) + U16(3) + U16(4), {}, "<Shared>"},
      {"operator without operands", U8(0x03), {}, "<Val missing>"},
      {"unknown token", Int(1) + U8(0x26) + Int(2), {}, "Unknown ptg[26]"},
      {"end of formula", Int(1) + U8(0x00) + Int(2), {}, "1"},
      {"no tokens", QByteArray(), {}, "[ERROR]"},
      {"operands cut short", U8(0x1E), {}, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.tokens, c.extra), QString::fromUtf8(c.text)) << c.name;
  // Relative references of a shared formula take the cell's row and column.
  EXPECT_EQ(Text(U8(0x2C) + U16(0xFFFF) + U16(0xC000), {}, 10, 2), "C10");
  // Column offset 0xFF added to column 1 wraps to 0, giving A, and row 3 prints as 4. The second
  // corner has only the row flag: column 5 stays as $F, and row 3 + 1 prints as 5.
  EXPECT_EQ(Text(U8(0x2D) + U16(0) + U16(1) + U16(0xC0FF) + U16(0x8000 | 5), {}, 3, 1), "A4:$F5");
  // Offsets wrap around the sheet.
  EXPECT_EQ(Text(U8(0x2C) + U16(0xFFFF) + U16(0xC0FF), {}, 0, 0), "IV65536");
}

TEST_F(XlsReadFormula, ListErrors) {
  ReadWorkbook(true);
  // Name numbers in tokens count from 1, and the message repeats the number as stored.
  EXPECT_EQ(Error(U8(0x23) + U16(9) + U16(0)), "List index out of bounds (9)");
  EXPECT_EQ(Error(U8(0x39) + U16(0) + U16(9) + U16(0)), "List index out of bounds (9)");
  // Token 0x21 carries no argument count, so the function table supplies it; the second operand is
  // sought on an empty stack, hence -1.
  EXPECT_EQ(Error(Int(1) + U8(0x21) + U16(27)), "List index out of bounds (-1)");  // ROUND wants two
  EXPECT_EQ(Error(U8(0x15)), "List index out of bounds (-1)");
}

TEST_F(XlsReadFormula, Biff5Tokens) {
  ReadWorkbook(false);
  auto ref3d = [](int ixals, int first, int last) {
    // In BIFF5 the relative flags sit in the row word and the column is a single byte, so this
    // always ends in C5. An ixals of -1 means the same workbook; first and last are zero-based
    // sheet numbers.
    return U8(0x3A) + U16(ixals) + QByteArray(8, 0) + U16(first) + U16(last) + U16(0xC000 | 4) + U8(2);
  };
  struct Case {
    const char* name;
    QByteArray tokens;
    const char* text;
  } const cases[] = {
      {"text", U8(0x17) + U8(3) + "abc", "\"abc\""},
      {"reference", U8(0x24) + U16(0xC000 | 4) + U8(2), "C5"},
      {"absolute area", U8(0x25) + U16(0) + U16(1) + U8(0) + U8(1), "$A$1:$B$2"},
      {"defined name", U8(0x23) + U16(1) + QByteArray(12, 0), "Total"},
      {"external name", U8(0x39) + U16(0) + QByteArray(8, 0) + U16(1) + QByteArray(12, 0), "Fora"},
      {"3-D reference", ref3d(-1, 1, 1), "Plan2!C5"},
      {"3-D range of sheets", ref3d(-1, 0, 1), "Plan1:Plan2!C5"},
      {"deleted sheet", ref3d(-1, -1, 0), "[DELETED]!C5"},
      {"other workbook", ref3d(0, 0, 0), "[EXTERN ???]:Plan1!C5"},
      {"3-D area error", U8(0x3D) + U16(0xFFFF) + QByteArray(8, 0) + U16(0) + U16(0) + QByteArray(6, 0),
       "Plan1!#REF!"},
      {"function", Int(1) + Int(2) + U8(0x21) + U16(39), "MOD(1;2)"},
      {"relative reference, 8-bit row offset", U8(0x2C) + U16(0xC000 | 0xFE) + U8(1), "D9"},
  };
  for (const Case& c : cases) {
    // The base row depends on the case's name, so keep the "relative" prefix. Offset 0xFE is -2 as
    // a signed byte: 10 - 2 is row 8, printed as 9, and column 2 + 1 is D.
    const int baseRow = QByteArray(c.name).startsWith("relative") ? 10 : 0;
    EXPECT_EQ(Text(c.tokens, {}, baseRow, 2), QString::fromUtf8(c.text)) << c.name;
  }
  // A sheet number past the list raises here, whereas the BIFF8 3-D reference puts a placeholder
  // in the text.
  EXPECT_EQ(Error(ref3d(-1, 5, 5)), "List index out of bounds (5)");
}

// Operand sizes change with the version: function indexes take one byte in BIFF2 and BIFF3 and two
// in BIFF4. Names come out as placeholders with their number.
TEST_F(XlsReadFormula, Biff2To4Tokens) {
  struct Case {
    int bof;
    const char* name;
    QByteArray tokens;
    const char* text;
  } const cases[] = {
      {0x0009, "8-bit function index", Int(1) + Int(2) + U8(0x21) + U8(39), "MOD(1;2)"},
      {0x0209, "8-bit variable function", Int(1) + U8(0x22) + U8(1) + U8(4), "SUM(1)"},
      {0x0409, "16-bit function index", Int(1) + Int(2) + U8(0x21) + U16(39), "MOD(1;2)"},
      {0x0009, "BIFF2 attribute", Int(1) + U8(0x19) + U8(0x10) + U8(0), "SUM(1)"},
      {0x0209, "sheet markers around an external name",
       U8(0x1A) + QByteArray(10, 0) + U8(0x23) + U16(0) + QByteArray(8, 0) + U8(0x1B) + QByteArray(4, 0), "<Ep0>"},
      {0x0409, "defined name", U8(0x23) + U16(0) + QByteArray(8, 0), "<Np0>"},
      {0x0409, "3-D reference is not known", U8(0x3A), "Unknown ptg[3A]"},
  };
  for (const Case& c : cases) {
    // Reopening for each case switches the reader to the layout that case is written in.
    OpenOld(c.bof);
    EXPECT_EQ(Text(c.tokens), QString::fromUtf8(c.text)) << c.name;
  }
}

// The column comes first here, unlike in Ref8, and the flags mean absolute: row, then column.
// Column 25 is the last with one letter; 26 starts again at AA.
TEST(XlsReadFormulaText, CellReferences) {
  EXPECT_EQ(TXLSRead::CellRefText(0, 0, true, true), "$A$1");
  EXPECT_EQ(TXLSRead::CellRefText(25, 9, false, false), "Z10");
  EXPECT_EQ(TXLSRead::CellRefText(26, 0, false, false), "AA1");
  EXPECT_EQ(TXLSRead::CellRefText(255, 65535, true, false), "IV$65536");
}

TEST(XlsReadFormulaText, FunctionTable) {
  // Valid indexes run from 0 to 356, the last entry checked below.
  EXPECT_EQ(TExcelFunctions::Count, 357);
  struct Entry {
    int index;
    const char* name;
    int args;
  } const entries[] = {{0, "COUNT", 1},       {1, "IF", 2},         {8, "ROW", 0},          {65, "DATE", 3},
                       {119, "REPLACE", 4},   {202, "202", 1},      {222, "VDB", 5},        {336, "CONCATENATE", 1},
                       {346, "COUNTIF", 2},   {356, "SAVE.DIALOG", 1}};
  for (const Entry& e : entries) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(TExcelFunctions::Item(e.index).Name, e.name);
    EXPECT_EQ(TExcelFunctions::Item(e.index).Args, e.args) << e.name;
  }
}
