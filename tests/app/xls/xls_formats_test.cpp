// Cell-format and font records, the palette, unit conversions, number
// formats and display texts.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/xls/XLSFormats.h"
#include "platform/xls/XLSNumberFormats.h"
#include "platform/os/Regional.h"

using namespace xls;

namespace {
// Record bodies are laid out byte by byte with XFBody and FontBody, decoded, and checked field by
// field; records filled in by hand go through the encoder and back. On top of the records stand
// the tables that share equal entries, the palette and its file indexes, and the unit conversions.
// The number-format tests go from the list of pictures through their classification to the
// displayed text. Their expected texts assume Brazilian regional settings, with a decimal comma,
// day before month and the R$ symbol, which the tests do not set themselves.
QByteArray XFBody(quint16 font, quint16 format, quint16 protection, quint8 align, quint16 borders, quint16 leftRight,
                  quint32 topBottom, quint16 fill) {
  QByteArray b(20, '\0');
  // Stores a word low byte first. It captures b by reference, so it writes straight into the array
  // that is returned.
  auto word = [&b](int at, quint16 v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  word(0, font);
  word(2, format);
  word(4, protection);
  b[6] = static_cast<char>(align);
  word(10, borders);
  word(12, leftRight);
  // The 32-bit field is split into two words, the low half first. The fill pattern, which starts
  // at bit 26, thus ends up in the top six bits of the word at 16.
  word(14, static_cast<quint16>(topBottom & 0xFFFF));
  word(16, static_cast<quint16>(topBottom >> 16));
  word(18, fill);
  return b;
}

// Builds the 16 fixed bytes and then the name. Bytes that have no parameter stay zero.
QByteArray FontBody(quint16 height, quint16 options, quint16 color, quint16 weight, quint8 underline,
                    const QByteArray& name, bool wide) {
  QByteArray b(16, '\0');
  auto word = [&b](int at, quint16 v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  word(0, height);
  word(2, options);
  word(4, color);
  word(6, weight);
  b[10] = static_cast<char>(underline);
  // Counts characters, not bytes: a wide name of seven characters takes 14 bytes but still says 7.
  // One byte holds the count, so names are limited to 255.
  b[14] = static_cast<char>(name.size());
  b[15] = wide ? 1 : 0;
  for (char c : name) {
    b += c;
    // A zero after each Latin-1 byte makes little-endian UTF-16, since those characters have the
    // same numbers there.
    if (wide) b += '\0';
  }
  return b;
}
}  // namespace

TEST(XlsFormats, DecodeXFRecord) {
  TXFRecord r;
  // Solid fill: the first colour is the fill colour, the second the pattern colour.
  DecodeXFRecord(XFBody(5, 164, 0x0005, 0x2B, 0x2001, 10 | (12 << 7), 9 | (8 << 7) | (1u << 26), 10 | (64 << 7)), r);
  EXPECT_EQ(r.FontIndex, 5);
  EXPECT_EQ(r.FormatIndex, 164);
  // The protection word 0x0005 has bit 0 set for locked and bit 2 for a style record.
  EXPECT_EQ(r.Locked, 1);
  EXPECT_EQ(r.IsStyle, 1);
  // The alignment byte 0x2B is 0010 1011 in binary: the low three bits give 3, bit 3 is the wrap
  // flag, and the bits from 4 up give the vertical alignment 2.
  EXPECT_EQ(r.HorizontalAlignment, 3);
  EXPECT_EQ(r.WrapText, 1);
  EXPECT_EQ(r.VerticalAlignment, 2);
  // The borders word 0x2001 holds four bits per side, starting with the lowest: 1, 0, 0 and 2.
  EXPECT_EQ(r.BorderStyle[0], 1);
  EXPECT_EQ(r.BorderStyle[3], 2);
  // Colours take seven bits each and are shifted down by 7 from their file index: 10, 12, 9 and 8
  // become 3, 5, 2 and 1.
  EXPECT_EQ(r.BorderColor[0], 3);
  EXPECT_EQ(r.BorderColor[1], 5);
  EXPECT_EQ(r.BorderColor[2], 2);
  EXPECT_EQ(r.BorderColor[3], 1);
  EXPECT_EQ(r.FillPattern, 1);
  EXPECT_EQ(r.FillColor, 3);  // red of the default palette
  EXPECT_EQ(r.PatternColor, 57);

  // Any other pattern: the first colour is the pattern colour.
  DecodeXFRecord(XFBody(0, 0, 0, 0, 0, 0, 2u << 26, 10 | (64 << 7)), r);
  // With pattern 2 the same two file colours, 10 and 64, land in the opposite fields from the
  // solid case above.
  EXPECT_EQ(r.FillPattern, 2);
  EXPECT_EQ(r.PatternColor, 3);
  EXPECT_EQ(r.FillColor, 57);
  // The same record object is decoded into again, so this also shows that the earlier value of 1
  // does not linger.
  EXPECT_EQ(r.Locked, 0);
  // File indexes outside 8..65 read as colour 1.
  DecodeXFRecord(XFBody(0, 0, 0, 0, 0, 0x7F, 0, 0), r);
  EXPECT_EQ(r.BorderColor[0], 1);
  // A short body reads as zeros beyond its end.
  DecodeXFRecord(QByteArray("\x02\x00", 2), r);
  EXPECT_EQ(r.FontIndex, 2);
  // The two bytes given cover the font index only; the format index would start at byte 2.
  EXPECT_EQ(r.FormatIndex, 0);
}

TEST(XlsFormats, XFRecordSurvivesEncoding) {
  TXFRecord r;
  r.FontIndex = 3;
  r.FormatIndex = 7;
  r.HorizontalAlignment = 2;
  r.VerticalAlignment = 1;
  r.WrapText = 1;
  r.Rotation = 90;
  r.Indent = 4;
  r.FillPattern = 1;
  r.FillColor = 5;
  r.PatternColor = 9;
  // The second side has no border but does get a colour below, 4, to show that the colour is
  // dropped when the record is encoded.
  r.BorderStyle = {1, 0, 2, 5};
  r.BorderColor = {3, 4, 6, 7};
  r.Locked = 0;
  const QByteArray body = EncodeXFRecord(r);
  ASSERT_EQ(body.size(), 20);
  EXPECT_EQ(static_cast<quint8>(body[9]) & 0x04, 0x04);  // the number format is marked as used
  TXFRecord back;
  DecodeXFRecord(body, back);
  EXPECT_EQ(back.FontIndex, 3);
  EXPECT_EQ(back.Rotation, 90);
  EXPECT_EQ(back.Indent, 4);
  // The two colours change places for a solid fill, so encoder and decoder must agree on the swap
  // for 5 and 9 to come back in their own fields.
  EXPECT_EQ(back.FillColor, 5);
  EXPECT_EQ(back.PatternColor, 9);
  EXPECT_EQ(back.BorderColor[0], 3);
  EXPECT_EQ(back.BorderColor[1], 1);  // no border on that side: its colour is not written
  EXPECT_EQ(back.BorderColor[3], 7);
  EXPECT_EQ(back.BorderStyle, r.BorderStyle);
  EXPECT_EQ(back.Locked, 0);
}

TEST(XlsFormats, DecodeFontRecord) {
  TFontRecord f;
  DecodeFontRecord(FontBody(200, 0x000A, 10, 600, 0x21, "Calibri", false), f);
  // The height is stored in twentieths of a point: 200 / 20 = 10.
  EXPECT_EQ(f.Size, 10);
  // In the options word 0x000A, bit 1 is italic and bit 3 is strike-out.
  EXPECT_EQ(f.Italic, 1);
  EXPECT_EQ(f.StrikeOut, 1);
  EXPECT_EQ(f.Bold, 0);  // bold only at weight 700
  EXPECT_EQ(f.Color, 3);
  EXPECT_EQ(f.Underline, 1);
  // The file value 0x21, single accounting underline, becomes kind 3, while the plain flag above
  // only says that there is an underline.
  EXPECT_EQ(f.UnderlineKind, 3);
  EXPECT_EQ(f.GetName(), "Calibri");

  DecodeFontRecord(FontBody(240, 0, 0x7FFF, 700, 0, "Ag\xEAncia", true), f);
  EXPECT_EQ(f.Size, 12);
  EXPECT_EQ(f.Bold, 1);
  // 0x7FFF stands for the automatic font colour and lies outside the palette's file indexes, so it
  // reads as colour 1.
  EXPECT_EQ(f.Color, 1);
  EXPECT_EQ(f.Underline, 0);
  EXPECT_EQ(f.GetName(), QString::fromUtf16(u"Ag\u00EAncia"));

  // A name longer than its body is cut where the body ends.
  DecodeFontRecord(FontBody(200, 0, 8, 400, 0, "Arial", false).left(18), f);
  // The 18 bytes are the 16 fixed ones plus two of the name. The length byte still says 5, so the
  // decoder has to limit itself by the body.
  EXPECT_EQ(f.GetName(), "Ar");

  TFontRecord g;
  g.Size = 14;
  g.Bold = 1;
  g.Underline = 1;  // kind 0 with underline on is written as single
  g.Color = 5;
  g.SetName("Tahoma");
  TFontRecord back;
  // Only the fields set above are compared, each after a full pass through the file layout.
  DecodeFontRecord(EncodeFontRecord(g), back);
  EXPECT_EQ(back.Size, 14);
  EXPECT_EQ(back.Bold, 1);
  EXPECT_EQ(back.UnderlineKind, 1);
  EXPECT_EQ(back.Color, 5);
  EXPECT_EQ(back.GetName(), "Tahoma");
}

TEST(XlsFormats, TablesDeduplicateAndKeepTheDefault) {
  TVirtualXFTable t;
  EXPECT_EQ(t.Count(), 1);
  // Load copies an entry into a working record and returns that; Commit looks the result up and
  // adds it only if it is new. The change therefore does not reach entry 0, as the second Load(0)
  // below relies on.
  t.Load(0).FillColor = 5;
  const int red = t.Commit();
  EXPECT_EQ(red, 1);
  t.Load(0).FillColor = 5;
  EXPECT_EQ(t.Commit(), red);  // the same bytes: the same index
  // Loading an entry and committing it unchanged must not add another one.
  t.Load(red);
  EXPECT_EQ(t.Commit(), red);

  // The reader empties the table and appends the file's records as they come.
  t.Clear();
  t.ResetCurrent().Locked = 0;
  // Append does not look for equal entries, unlike Commit. Two equal records become entries 0 and
  // 1, because cells in the file refer to formats by position and merging would shift all later
  // indexes.
  t.Append();
  t.Append();
  EXPECT_EQ(t.Count(), 2);
  // Neither appended entry is the default, as both are unlocked, so a default is added behind them
  // at 2 and the file's positions stay as they were.
  t.EnsureDefault();
  EXPECT_EQ(t.DefaultIndex(), 2);
  EXPECT_TRUE(IsDefaultXF(t.Get(2)));
  EXPECT_FALSE(IsDefaultXF(t.Get(0)));
  // The table now holds entries 0 to 2; 3 is the first index out of range.
  EXPECT_THROW(t.Load(3), EListError);

  TVirtualFontTable fonts;
  EXPECT_EQ(fonts.Count(), 1);
  EXPECT_EQ(fonts.Get(0).GetName(), "Arial");
  fonts.Clear();
  // Clearing removes the default font too, so the table really is empty until it is filled again.
  EXPECT_EQ(fonts.Count(), 0);
}

TEST(XlsFormats, NearestColor) {
  TPalette palette;
  EXPECT_EQ(palette.NearestColor(0x000000FF), 3);  // pure red (0x00BBGGRR)
  EXPECT_EQ(palette.NearestColor(0x00FFFFFF), 2);
  // The top bit marks a system colour, whose low byte is a number to look up and not a shade of
  // red.
  EXPECT_EQ(palette.NearestColor(0x80000008), 1);  // the window text colour: black
  EXPECT_EQ(palette.NearestColor(0x80000005), 2);  // the window colour: white

  // Equal distances: the lower index wins.
  for (int i = 1; i <= 58; ++i) palette.SetColor(i, 0xFFFFFF);
  palette.SetColor(9, 200);
  palette.SetColor(7, 100);
  EXPECT_EQ(palette.NearestColor(150), 7);
  palette.Reset();
  EXPECT_EQ(palette.Color(3), 0x0000FFu);
  EXPECT_EQ(palette.Color(57), 0u);
  EXPECT_EQ(palette.Color(58), 0u);

  // Palette indexes 1 to 58 correspond to file indexes 8 to 65, a shift of 7; 7 is just below that
  // range and falls back to 1.
  EXPECT_EQ(ColorToFileIndex(3), 10);
  EXPECT_EQ(FileIndexToColor(65), 58);
  EXPECT_EQ(FileIndexToColor(7), 1);
  // No fixed shift here: 0 gives 1, 1 gives 3 and 7 gives 2.
  EXPECT_EQ(AlignmentToFile(0), 1);
  EXPECT_EQ(AlignmentToFile(1), 3);
  EXPECT_EQ(AlignmentToFile(7), 2);
}

TEST(XlsFormats, UnitsAt96DotsPerInch) {
  const TDisplayMetrics m = TDisplayMetrics::ForDpi(96);
  // The figures fit a digit seven pixels wide with five pixels of padding: (64 - 5) / 7 is about
  // 8.43.
  EXPECT_NEAR(m.PixelsToCharacters(64), 8.43, 0.005);
  EXPECT_EQ(std::lround(m.CharactersToPixels(8.43)), 64);
  EXPECT_NEAR(m.PixelsToCharacters(10), 0.834, 1e-9);  // below one character
  EXPECT_NEAR(m.CharactersToPixels(0.834), 10, 1e-9);
  // File widths count 1/256 of a digit and include the padding: (8.43 x 7 + 5) / 7 x 256 is about
  // 2,340.9, rounded to 2,341.
  EXPECT_EQ(m.CharactersToFileWidth(8.43), 2341);
  EXPECT_NEAR(m.FileWidthToCharacters(2341), 8.43, 0.005);
  // A point is 1/72 inch, so 17 x 72 / 96 = 12.75.
  EXPECT_DOUBLE_EQ(m.PixelsToPoints(17), 12.75);
  const TDisplayMetrics big = TDisplayMetrics::ForDpi(120);
  // The default width grows with the resolution: 64 x 120 / 96 = 80.
  EXPECT_EQ(big.DefaultColumnWidth, 80);
  EXPECT_DOUBLE_EQ(big.PointsToPixels(12), 20);
}

// ---------------------------------------------------------------------------

TEST(XlsNumberFormats, FormatList) {
  TFormatStrings list;
  EXPECT_EQ(list.Count(), 36);
  EXPECT_EQ(list.MaxNumber(), 49);
  // Position and format number are different things: position 13 holds number 14. Code that has a
  // number must go through IndexOfNumber.
  EXPECT_EQ(list.GetItem(13).Number, 14);
  EXPECT_EQ(list.GetItem(26).Text, "#,##0.00");
  EXPECT_EQ(list.GetItem(24).Text, "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)");
  // A number already in the list has its picture replaced in place and its position returned; a
  // new number, as with 164 below, is added at the end.
  EXPECT_EQ(list.SetFormat("dd/mm/yyyy", 14), 13);
  EXPECT_EQ(list.GetItem(13).Text, "dd/mm/yyyy");
  EXPECT_EQ(list.SetFormat("0.000", 164), 36);
  EXPECT_EQ(list.MaxNumber(), 164);
  EXPECT_EQ(list.IndexOfNumber(164), 36);
  EXPECT_EQ(list.IndexOfNumber(23), -1);
  // The list has grown to 37 entries, so 37 is one past the last.
  EXPECT_THROW(list.GetItem(37), EListError);
}

TEST(XlsNumberFormats, Classification) {
  // The less obvious rules: a thousands separator alone makes "#,##0" a double, a fraction of a
  // second leaves "mm:ss.0" a date, and an empty picture counts as general.
  const struct {
    const char* text;
    const char* kind;
  } cases[] = {
      {"[$R$-416] #,##0.00", "double"}, {"dd/mm/yyyy", "date"}, {"0", "integer"}, {"@", "text"},
      {"General", "general"},           {"", "general"},        {"mm:ss.0", "date"}, {"#,##0", "double"},
      {"[$-F800]dddd", "date"},         {"0%", "integer"},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyFormat(c.text), c.kind) << c.text;
  EXPECT_EQ(BuiltinFormatKind(0), "general");
  EXPECT_EQ(BuiltinFormatKind(40), "double");
  EXPECT_EQ(BuiltinFormatKind(46), "date");
  EXPECT_EQ(BuiltinFormatKind(49), "text");
  // A number without a known built-in format gives an empty kind, not an error and not "general".
  EXPECT_EQ(BuiltinFormatKind(30), "");
  // Custom formats begin at 164; these two checks pin both sides of the limit.
  EXPECT_TRUE(IsCustomFormatNumber(164));
  EXPECT_FALSE(IsCustomFormatNumber(163));
}

TEST(XlsNumberFormats, BuiltinPicturesFollowTheRegionalSettings) {
  EXPECT_EQ(BuiltinFormatText(14), "dd/mm/yyyy");
  // In these pictures minutes are written nn, which keeps them apart from the months in mm.
  EXPECT_EQ(BuiltinFormatText(22), "dd/mm/yyyy hh:nn");
  EXPECT_EQ(BuiltinFormatText(15), "dd/mmm/yy");
  EXPECT_EQ(BuiltinFormatText(2), "0.00");
  EXPECT_EQ(BuiltinFormatText(30), "");
  // Brazilian layout: symbol, blank, number; negative "-R$ 1".
  EXPECT_EQ(BuiltinFormatText(7), "\"R$\" #,##0.00_;-\"R$\" #,##0.00");
  EXPECT_EQ(BuiltinFormatText(5), "\"R$\" #,##0_;-\"R$\" #,##0");
  EXPECT_EQ(BuiltinFormatText(37), "#,##0_;#,##0");
  // Parenthesised negatives.
  const TCurrencyLayout parens{0, 14};
  // A layout passed in replaces the regional one. This one sets no blank between symbol and number
  // when positive and one blank when negative.
  EXPECT_EQ(BuiltinFormatText(44, parens), "_(\"R$\"#,##0.00_);((\"R$\" #,##0.00))");
  EXPECT_EQ(BuiltinFormatText(40, parens), "(#,##0.00_);(#,##0.00)");
}

TEST(XlsNumberFormats, DisplayTexts) {
  // The day is the whole part and the time the fraction: 0.75 of a day is 18:00, shown as 6:00 PM
  // by the twelve-hour picture.
  const TXLSVariant dateValue = TXLSVariant::DateTime(os::EncodeDate(2024, 3, 15) + 0.75);
  const struct {
    // The kind of value can outweigh the picture: a date under "0.00" is still shown as a date,
    // and text is shown unchanged. Currency is scaled by 10,000, so 12345678 is 1,234.5678 and
    // shows as 1.234,57.
    TXLSVariant value;
    // Used when the picture is empty: a plain double with number 14 and no picture is shown as a
    // date.
    quint16 number;
    const char* picture;
    const char* expected;
  } cases[] = {
      {TXLSVariant::Double(1234.5), 0, "General", "1234,5"},
      {TXLSVariant::Double(1234.5), 1, "0", "1235"},
      {TXLSVariant::Double(1234.5), 4, "#,##0.00", "1.234,50"},
      {TXLSVariant::Double(0.25), 9, "0%", "25%"},
      {TXLSVariant::Double(-5), 37, "#,##0_);(#,##0)", "(5)"},
      {TXLSVariant::Double(-5), 164, "#,##0.00;[Red]-#,##0.00", "-5,00"},
      {TXLSVariant::Double(-5), 164, "0.0", "-5,0"},
      {TXLSVariant::Double(2.75), 12, "# ?/?", "2 3/4"},
      {TXLSVariant::Double(2.0), 12, "# ?/?", "2 "},
      {TXLSVariant::Double(0.3333), 13, "# ?\?/??", " 1/3"},
      {TXLSVariant::Double(2.125), 164, "0 ?/8", "2 1/8"},
      {TXLSVariant::Double(1.5), 164, "0.0E+00", "1,5E+00"},
      {TXLSVariant::Double(42), 49, "@", "42"},
      {TXLSVariant::Double(5), 164, "[0", "[5"},
      {TXLSVariant::Double(1234.5), 164, "[$R$-416] #,##0.00", " 1.234,50"},
      {TXLSVariant::Double(1234.5), 164, "\"R$\" #,##0.00", "R$ 1.234,50"},
      {dateValue, 2, "0.00", "15/03/2024"},
      {dateValue, 164, "dd/mm/yyyy hh:mm", "15/03/2024 18:00"},
      {dateValue, 18, "h:mm AM/PM", "6:00 PM"},
      {dateValue, 164, "mmmmm", "m"},
      {TXLSVariant::Double(1.5), 46, "[h]:mm:ss", "36:00:00"},
      {TXLSVariant::Double(os::EncodeDate(2024, 3, 15)), 14, "", "15/03/2024"},
      {TXLSVariant::Boolean(true), 0, "", "TRUE"},
      {TXLSVariant::Boolean(false), 0, "", "FALSE"},
      {TXLSVariant(), 0, "", ""},
      {TXLSVariant::WideText("texto"), 2, "0.00", "texto"},
      {TXLSVariant::AnsiText("a\xE7\xE3o"), 0, "", "ação"},
      {TXLSVariant::Currency(12345678), 7, "", "R$ 1.234,57   "},
      {TXLSVariant::Currency(-50000), 7, "", "-R$ 5,00"},
      {TXLSVariant::Integer(7, varSmallint), 3, "", "7"},
  };
  // Pictures and expected texts are converted from UTF-8 explicitly, since one expected text has
  // accented letters.
  for (const auto& c : cases)
    EXPECT_EQ(FormatCellValue(c.value, c.number, QString::fromUtf8(c.picture)), QString::fromUtf8(c.expected))
        << c.picture << " " << c.value.AsDouble();
}

TEST(XlsNumberFormats, FixedDenominatorMustBeANumber) {
  // A fixed denominator is taken as a number, as the 8 in "0 ?/8" above; x cannot be converted,
  // and the error reaches the caller instead of giving a doubtful text.
  EXPECT_THROW(FormatCellValue(TXLSVariant::Double(2.5), 164, "# ?/x"), EConvertError);
}
