// Containers, text conversions, keyed properties and cell references of the
// spreadsheet component set.
#include <gtest/gtest.h>

#include <QStringDecoder>

#include "platform/xls/XLSContainers.h"
#include "platform/xls/XLSText.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

using namespace xls;

namespace {
}  // namespace

TEST(XlsContainers, HashTableRefusesZeroSize) {
  EXPECT_EQ(MensagemDe([] { THashTable t(0, nullptr); }), "Bad hash table size !");
}

TEST(XlsContainers, HashedListKeepsPositionsAfterDelete) {
  // Key "k" plus digit n sits at position n, which the index checks below rely on; "K1" comes
  // last, at position 10.
  std::vector<QByteArray> keys;
  for (int i = 0; i < 10; ++i) keys.push_back("k" + QByteArray::number(i));
  keys.push_back("K1");  // differs from "k1" only in case
  // A small table, so that several keys share a bucket.
  THashedList list(3, [](void* item, QByteArray& key) { key = *static_cast<QByteArray*>(item); });
  // The list is handed the addresses of the vector's elements, and its callback reads the key
  // through them. The vector must not grow from here on, or a reallocation would leave those
  // pointers dangling.
  for (auto& k : keys) list.Add(&k);

  EXPECT_EQ(list.IndexOf("k1"), 1);
  EXPECT_EQ(list.IndexOf("K1"), 10);
  EXPECT_EQ(list.IndexOf("k10"), -1);
  // Found reflects the latest search, here the missed "k10", and not the hits before it.
  EXPECT_FALSE(list.Found());

  list.Delete("k3");
  EXPECT_EQ(list.Count(), 10);
  EXPECT_EQ(list.IndexOf("k3"), -1);
  // Removing position 3 moves each later item down by one: "k4" goes from 4 to 3 and "K1" from 10
  // to 9. The positions kept for lookup have to follow, while Find still gives back the very
  // pointer that was added.
  for (int i = 4; i <= 9; ++i) {
    EXPECT_EQ(list.IndexOf(keys[static_cast<size_t>(i)]), i - 1) << i;
    EXPECT_EQ(list.Find(keys[static_cast<size_t>(i)]), &keys[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(list.IndexOf("K1"), 9);
  list.Delete("nothing");  // an absent key changes nothing
  EXPECT_EQ(list.Count(), 10);
}

TEST(XlsContainers, HashedStringListFindsByExactText) {
  THashedStringList list(0x3FFF);
  // Here Add returns the position of the new string, unlike TAnsiStringList::Add in the next test,
  // which returns the count.
  EXPECT_EQ(list.Add("abc"), 0);
  EXPECT_EQ(list.Add("ABC"), 1);
  EXPECT_EQ(list.IndexOf("ABC"), 1);
  EXPECT_EQ(list.IndexOf("abc"), 0);
  EXPECT_EQ(list.IndexOf("ab"), -1);
  // Clear has to empty the hash side too, or "abc" would still be found at 0.
  list.Clear();
  EXPECT_EQ(list.IndexOf("abc"), -1);
}

TEST(XlsContainers, StringListsAndStacks) {
  TAnsiStringList list;
  EXPECT_EQ(list.Add("b"), 1);  // the new count, not the position
  EXPECT_EQ(list.Add("a"), 2);
  // Delete ignores an index out of range, whereas Get throws for one, starting with the index
  // equal to the count.
  list.Delete(7);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(MensagemDe([&] { list.Get(2); }), "List index (2) out of bounds");
  // Sorted in dictionary order: case aside first, then the lower case first.
  list.Add("B");
  list.Add("c");
  list.Add("A");
  list.Sort();
  QList<QByteArray> sorted;
  for (int i = 0; i < list.Count(); ++i) sorted << list.Get(i);
  // A plain byte order would give A, B, a, b, c instead.
  EXPECT_EQ(sorted, (QList<QByteArray>{"a", "A", "b", "B", "c"}));

  TStringStack stack;
  stack.Push("x");
  stack.Push("y");
  EXPECT_EQ(stack.Pop(), "y");
  EXPECT_EQ(stack.Pop(), "x");
  EXPECT_THROW(stack.Pop(), EListError);

  TStack items;
  int a = 1;
  items.Push(&a);
  EXPECT_EQ(items.Peek(), &a);
  EXPECT_EQ(items.Pop(), &a);
  EXPECT_THROW(items.Peek(), EListError);
}

TEST(XlsContainers, Crc32OfAbc) {
  // Crc32Update works on the bare running value: the caller seeds it with all ones and inverts the
  // result to get the standard CRC-32.
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, "abc", 3), 0x352441C2u);
}

TEST(XlsContainers, EasyStreamReadsLittleEndianAndRefusesShortReads) {
  TEasyStream s(QByteArray::fromHex("0102030405060708090a0b0c"));
  quint8 b = 0;
  quint16 w = 0;
  quint32 l = 0;
  ASSERT_TRUE(s.ReadByte(b));
  ASSERT_TRUE(s.ReadWord(w));
  ASSERT_TRUE(s.ReadLongWord(l));
  EXPECT_EQ(b, 0x01);
  EXPECT_EQ(w, 0x0302);
  EXPECT_EQ(l, 0x07060504u);
  // 1 + 2 + 4 bytes of the 12 are consumed, so the position is 7.
  EXPECT_EQ(s.Remaining(), 5);
  // Four bytes signed; a short read reports false and leaves the value.
  TEasyStream signedValues(QByteArray::fromHex("feffffff0102"));
  qint32 n = 7;
  ASSERT_TRUE(signedValues.ReadLongInt(n));
  EXPECT_EQ(n, -2);
  EXPECT_FALSE(signedValues.ReadLongInt(n));
  EXPECT_EQ(n, -2);

  QByteArray text = "kept";
  // Ten bytes are asked for and five are left. The refused read moves nothing, so the read of five
  // that follows still gets the whole remainder.
  EXPECT_FALSE(s.ReadBytes(text, 10));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(s.Position(), 7);
  EXPECT_TRUE(s.ReadBytes(text, 5));
  EXPECT_EQ(text, QByteArray::fromHex("08090a0b0c"));
  EXPECT_FALSE(s.ReadWord(w));
  EXPECT_EQ(s.Skip(-100), 0);

  TEasyStream out;
  out.WriteWord(0x1234);
  out.WriteLongWord(0xA1B2C3D4);
  EXPECT_EQ(out.Data(), QByteArray::fromHex("3412d4c3b2a1"));
}

// ---------------------------------------------------------------------------

TEST(XlsText, ConversionsOfBytesAndStrings) {
  // The explicit length keeps the embedded zeros. Five bytes make two whole UTF-16 units, and the
  // odd last byte is dropped.
  EXPECT_EQ(BytesToWide(QByteArray("A\0B\0C", 5)), "AB");
  EXPECT_EQ(WideToBytes("Aé"), QByteArray("A\0\xE9\0", 4));
  // This conversion only puts a zero byte after each byte, so 0x80 stays 0x80; the next one goes
  // through the code page and turns the same byte into U+20AC.
  EXPECT_EQ(AnsiToLatinBytes("\x80z"), QByteArray("\x80\0z\0", 4));
  EXPECT_EQ(AnsiToUtf16Bytes("\x80"), QByteArray("\xAC\x20", 2));  // the euro sign in Windows-1252
  EXPECT_EQ(Utf16BytesToAnsi(QByteArray("\xE7\0", 2)), "\xE7");
  const QString chars = QString::fromUtf8("ação €");
  EXPECT_EQ(WideCharsToAnsi(chars.constData(), 3), "a\xE7\xE3");  // count characters only
  EXPECT_EQ(WideCharsToAnsi(chars.constData(), chars.size()), "a\xE7\xE3o \x80");
  EXPECT_EQ(WideCharsToAnsi(chars.constData(), 0), QByteArray());
  const QString longo(3000, QChar(0xE7));  // past any local buffer
  EXPECT_EQ(WideCharsToAnsi(longo.constData(), longo.size()), QByteArray(3000, '\xE7'));
  EXPECT_EQ(AnsiToWideBuffer("abcdef", 4), "abc");
  // Matches are taken from the left without overlapping: the first two letters become "b" and the
  // third is left over.
  EXPECT_EQ(WideReplaceAll("aaa", "aa", "b"), "ba");

  // Only Latin-1 characters: 8-bit form; a euro sign: UTF-16.
  EXPECT_EQ(AnsiToBiffString("a\xE7"), QByteArray("\0a\xE7", 3));
  EXPECT_EQ(AnsiToBiffString("\x80"), QByteArray("\1\xAC\x20", 3));
  QString wide = "unchanged";
  // Only the UTF-16 form, flag byte 1, is converted here. With flag byte 0 the target keeps its
  // old value, so a caller must handle 8-bit text itself.
  BiffStringToWide(QByteArray("\0ab", 3), wide);
  EXPECT_EQ(wide, "unchanged");
  BiffStringToWide(QByteArray("\1\xAC\x20", 3), wide);
  EXPECT_EQ(wide, QString(QChar(0x20AC)));
}

TEST(XlsText, CodePageIsChosenPerCall) {
  if (!QStringDecoder("windows-1251").isValid()) GTEST_SKIP() << "no Windows-1251 converter";
  EXPECT_EQ(AnsiToWide("\xE0", 1252), QString(QChar(0xE0)));
  EXPECT_EQ(AnsiToWide("\xE0", 1251), QString(QChar(0x0430)));
  EXPECT_EQ(AnsiToWide("\xE0"), QString(QChar(0xE0)));  // 0: the system's ANSI code page
}

TEST(XlsText, CaseConversions) {
  EXPECT_EQ(AnsiUpperCase("a\xE7\xE3o\xFF"), "A\xC7\xC3O\x9F");  // ação ÿ in Windows-1252
  EXPECT_EQ(AnsiUpperCase("\xB5"), "\xB5");  // micro sign: its capital is not in the code page
  // Characters beyond 0x100 keep their code unit (Ł stays Ł, not š).
  const QString text = QString::fromUtf16(u"\u00C0B\u0141");
  EXPECT_EQ(WideLowerCase(text), QString::fromUtf16(u"\u00E0b\u0141"));
}

TEST(XlsText, KeyedProperties) {
  QByteArray p = SetKeyedValue(QByteArray(), "F", "SUM(A1:A3)");
  p = SetKeyedValue(p, "H", "http://x");
  EXPECT_EQ(GetKeyedValue(p, "F"), "SUM(A1:A3)");
  EXPECT_EQ(GetKeyedValue(p, "H"), "http://x");
  p = SetKeyedValue(p, "F", "A1");
  EXPECT_EQ(GetKeyedValue(p, "F"), "A1");
  EXPECT_EQ(GetKeyedValue(p, "H"), "http://x");
  // An empty value reads back just like a key that was not set, as "L" below shows, so callers
  // cannot tell the two apart.
  p = SetKeyedValue(p, "F", QByteArray());
  EXPECT_EQ(GetKeyedValue(p, "F"), QByteArray());
  EXPECT_EQ(GetKeyedValue(p, "H"), "http://x");
  EXPECT_EQ(GetKeyedValue(p, "L"), QByteArray());

  // An entry cut short (no closing separator): the entries before it stay.
  const QByteArray damaged = SetKeyedValue(QByteArray(), "H", "addr") + kKeySeparator + "F" + kKeySeparator + "x";
  const QByteArray mended = SetKeyedValue(damaged, "F", "A2");
  EXPECT_EQ(GetKeyedValue(mended, "H"), "addr");
  // The new value must win over the leftover "x" of the unclosed entry.
  EXPECT_EQ(GetKeyedValue(mended, "F"), "A2");
}

TEST(XlsText, ColumnLetters) {
  // Letters act as digits from 1 to 26 with no zero: ZZ is 26 * 26 + 26 - 1 = 701, and 702 needs a
  // third letter.
  const struct {
    int index;
    const char* letters;
  } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {255, "IV"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& c : cases) {
    EXPECT_EQ(IndexToColumnLetters(c.index), c.letters);
    int back = -1;
    ASSERT_TRUE(ColumnLettersToIndex(QString::fromLatin1(c.letters).toLower(), back));
    EXPECT_EQ(back, c.index);
  }
  int index = 0;
  EXPECT_FALSE(ColumnLettersToIndex("", index));
  EXPECT_FALSE(ColumnLettersToIndex("A1", index));
  // Twenty letters far exceed what an int can hold, so the text is refused rather than wrapped to
  // some valid column.
  EXPECT_FALSE(ColumnLettersToIndex(QString(20, QLatin1Char('Z')), index));
}

TEST(XlsText, ParseCellRef) {
  // Rows and columns count from 0, so B3 is row 2, column 1. In flags, 1 marks a "$" before the
  // column and 2 one before the row; "$B$3" has both, 3.
  const struct {
    const char* text;
    bool ok;
    int row, col, flags;
  } cases[] = {
      {"$B$3", true, 2, 1, 3}, {"b3", true, 2, 1, 0},      {"$b3", true, 2, 1, 1},
      {"B$3", true, 2, 1, 2},  {"IV65536", true, 65535, 255, 0},
      {"3B", false, 0, 0, 0},  {"B", false, 0, 0, 0},     {"", false, 0, 0, 0},
      {"B3x", false, 0, 0, 0},
      // Beyond the sheet: refused instead of wrapping onto another cell.
      {"IW1", false, 0, 0, 0}, {"A0", false, 0, 0, 0},    {"A65537", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TCellRef ref;
    ASSERT_EQ(ParseCellRef(c.text, ref), c.ok) << c.text;
    // Nothing is expected of ref after a refusal, so its fields are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(ref.Row, c.row) << c.text;
    EXPECT_EQ(ref.Col, c.col) << c.text;
    EXPECT_EQ(ref.Flags, c.flags) << c.text;
  }
}

TEST(XlsText, ParseRangeRefKeepsCornerOrder) {
  TRangeRect r;
  ASSERT_TRUE(ParseRangeRef("A1:C5", r));
  EXPECT_EQ(r.Row1, 0);
  EXPECT_EQ(r.Row2, 4);
  EXPECT_EQ(r.Col1, 0);
  EXPECT_EQ(r.Col2, 2);
  ASSERT_TRUE(ParseRangeRef("C5:$A$1", r));
  // The corners are not sorted, so code that walks from Row1 to Row2 must allow for Row1 being the
  // larger.
  EXPECT_EQ(r.Row1, 4);
  EXPECT_EQ(r.Row2, 0);
  // The second corner's flags take the upper two bits and the first corner's the lower two: $A$1
  // gives 3 * 4 and C5 adds 0, making 12.
  EXPECT_EQ(r.Flags, 3 * 4 + 0);
  // A single cell fills both corners, flags included.
  ASSERT_TRUE(ParseRangeRef("$D7", r));
  EXPECT_EQ(r.Row1, 6);
  EXPECT_EQ(r.Row2, 6);
  EXPECT_EQ(r.Flags, 1 * 4 + 1);
  EXPECT_FALSE(ParseRangeRef("A1:", r));
  EXPECT_FALSE(ParseRangeRef("A1:B2:C3", r));

  TRangeRects rects;
  EXPECT_EQ(rects.AddRect(1, 2, 3, 4), 0);
  // Adding a list to itself must stop at the count it started with; a loop that reread the growing
  // count would not end.
  rects.AddRects(rects);
  EXPECT_EQ(rects.Count(), 2);
  EXPECT_EQ(rects.GetRect(1).Col2, 4);
  EXPECT_THROW(rects.GetRect(2), EListError);
}
