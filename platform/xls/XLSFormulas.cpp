/*
 * Turns the token bytes of a BIFF8 formula back into formula text in two passes. TokensToText
 * first swaps in the tokens of a shared formula when the flag asks for it, then decodes the bytes
 * into a list of Token values, and finally runs that list through a stack of strings where
 * operators and functions consume the texts pushed before them. Shared blocks have to be added
 * before the cells that use them are converted, because the lookup happens during the conversion.
 * A token it does not know, or too few operands on the stack, ends the conversion with -1 and an
 * empty result.
 */
#include "platform/xls/XLSFormulas.h"

#include <QStringList>

#include <cstring>

#include "platform/xls/XLSBodyReader.h"
#include "platform/xls/XLSNames.h"
#include "platform/xls/XLSText.h"
#include "platform/os/Regional.h"

namespace xls {

namespace {

// Entries marked so are accepted only from the token that carries its own argument count; the
// fixed-count token fails on them.
constexpr int V = -1;  // a variable argument count

// The function table, shared with the formula writer; lookup is by number,
// first match.
constexpr TXLSFunction kFunctions[] = {
    {1, "IF", 3},           {3, "ISERROR", 1},      {36, "AND", V},         {37, "OR", V},
    {38, "NOT", 1},         {0, "COUNT", V},        {4, "SUM", V},          {5, "AVERAGE", V},
    {6, "MIN", V},          {7, "MAX", V},          {8, "ROW", V},          {9, "COLUMN", V},
    {11, "NPV", V},         {12, "STDEV", V},       {183, "PRODUCT", V},    {228, "SUMPRODUCT", V},
    {252, "FREQUENCY", 2},  {321, "SUMSQ", V},      {304, "SUMX2MY2", V},   {305, "SUMX2PY2", V},
    {303, "SUMXMY2", V},    {345, "SUMIF", V},      {15, "SIN", 1},         {16, "COS", 1},
    {17, "TAN", 1},         {18, "ATAN", 1},        {20, "SQRT", 1},        {21, "EXP", 1},
    {22, "LN", 1},          {23, "LOG10", 1},       {24, "ABS", 1},         {25, "INT", 1},
    {26, "SIGN", 1},        {27, "ROUND", 2},       {28, "LOOKUP", V},      {29, "INDEX", V},
    {30, "REPT", 2},        {31, "MID", 3},         {32, "LEN", 1},         {33, "VALUE", 1},
    {39, "MOD", 2},         {41, "DSUM", 3},        {46, "VAR", V},         {65, "DATE", 3},
    {66, "TIME", 3},        {67, "DAY", 1},         {68, "MONTH", 1},       {69, "YEAR", 1},
    {70, "WEEKDAY", 1},     {71, "HOUR", 1},        {72, "MINUTE", 1},      {73, "SECOND", 1},
    {74, "NOW", 0},         {101, "HLOOKUP", 4},    {102, "VLOOKUP", 4},    {112, "LOWER", 1},
    {113, "UPPER", 1},      {114, "PROPER", 1},     {115, "LEFT", 2},       {116, "RIGHT", 2},
    {118, "TRIM", 1},       {119, "REPLACE", 4},    {120, "SUBSTITUTE", 4}, {126, "ISERR", 1},
    {127, "ISTEXT", 1},     {128, "ISNUMBER", 1},   {129, "ISBLANK", 1},    {169, "COUNTA", V},
    {197, "TRUNC", 1},      {212, "ROUNDUP", 2},    {213, "ROUNDDOWN", 2},  {221, "TODAY", 0},
    {285, "FLOOR", 2},      {288, "CEILING", 2},    {336, "CONCATENATE", V}, {344, "SUBTOTAL", 2},
    {347, "COUNTBLANK", 1}, {255, "<UDF>", V},
};
// Adding or removing a table entry means changing this number too.
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 78);

// NamedFunction is kept apart from Function because its name is not in the table but lies on the
// stack as the first argument.
enum class Kind { Operator, Paren, Function, NamedFunction, Operand };

struct Token {
  Kind kind;
  QString text;  // operator sign, operand text or function name
  // Read only for the two function kinds; operators and parentheses pop a fixed number of texts.
  int arguments = 0;
};

// The reference text of one cell: "$" before an absolute column and row.
QString CellText(quint16 row, quint8 col, quint8 flags, bool offsets, int baseRow, int baseCol) {
  // A set bit means relative, so the dollar sign is written when the bit is clear.
  const bool rowRelative = flags & 0x80, colRelative = flags & 0x40;
  // In shared formulas a relative part is a distance from the cell, and the mask lets it wrap to
  // reach backwards: base row 9 with 0xFFFF gives 8, shown as row 9. Absolute parts are already
  // positions and stay as they are.
  if (offsets && rowRelative) row = static_cast<quint16>((baseRow + row) & 0xFFFF);
  if (offsets && colRelative) col = static_cast<quint8>((baseCol + col) & 0xFF);
  QString text;
  if (!colRelative) text += QLatin1Char('$');
  text += IndexToColumnLetters(col);
  if (!rowRelative) text += QLatin1Char('$');
  text += QString::number(static_cast<int>(row) + 1);
  return text;
}

// An operand token exists in three classes (reference, value, array) 0x20 apart, for example 0x24,
// 0x44 and 0x64 for a cell. The text is the same for all three.
bool IsClass(quint8 token, quint8 base) { return token == base || token == base + 0x20 || token == base + 0x40; }

}  // namespace

// The result points into the constant table, so nobody frees it; null means the number is not
// listed.
const TXLSFunction* FindFunction(quint16 number) {
  for (const TXLSFunction& f : kFunctions)
    if (f.Number == number) return &f;
  return nullptr;
}

// The block's range takes the first 6 bytes and the tokens start at byte 10, past two further
// words. A body of 10 bytes or less stores empty tokens, which Find's caller cannot tell from no
// match.
void TXLSSharedFormulas::Add(int sheet, const QByteArray& body) {
  TBodyReader r(body);
  Entry e;
  e.Sheet = sheet;
  e.FirstRow = r.Word();
  e.LastRow = r.Word();
  e.FirstCol = r.Byte();
  e.LastCol = r.Byte();
  e.Tokens = body.mid(10);
  entries_.push_back(std::move(e));
}

// Both ends of the range are inclusive, and where blocks overlap the one added earlier wins.
QByteArray TXLSSharedFormulas::Find(int sheet, int row, int col) const {
  for (const Entry& e : entries_)
    if (e.Sheet == sheet && row >= e.FirstRow && row <= e.LastRow && col >= e.FirstCol && col <= e.LastCol)
      return e.Tokens;
  return QByteArray();
}

// Keeps the links pointer without owning it, so the table has to outlive the parser; it is
// dereferenced for tokens that refer to names or other sheets.
TPtgParser::TPtgParser(const TXLSLinkTable* links, quint32 codePage, QChar listSeparator)
    : links_(links), codePage_(codePage), separator_(listSeparator) {}

// Row and col are zero-based and serve twice: to find the shared block and as the base of relative
// offsets.
int TPtgParser::TokensToText(int sheet, int row, int col, const QByteArray& given, quint8 flags) {
  result_.clear();
  QByteArray tokens = given;
  if (flags & 0x08) {
    const QByteArray shared = shared_.Find(sheet, row, col);
    // When no block holds the cell the given tokens are used instead.
    if (!shared.isEmpty()) tokens = shared;
  }

  // Bytes into tokens. Every step moves forward by the token's length, and a
  // token whose data would run past the end fails the conversion.
  std::vector<Token> list;
  TBodyReader r(tokens);
  while (r.Remaining() > 0) {
    const quint8 t = r.Byte();
    // Asked before each read of token data, so that a truncated formula fails rather than yielding
    // made-up values.
    auto need = [&r](qint64 n) { return r.Has(n); };
    if (t == 0x03 || t == 0x04 || t == 0x05 || t == 0x06 || t == 0x08 || (t >= 0x09 && t <= 0x0E) || t == 0x11) {
      // Indexed by the token number itself; the null entries are numbers that the condition above
      // keeps out.
      static const char* const signs[] = {nullptr, nullptr, nullptr, "+", "-", "*", "/", nullptr, "&",
                                          "<",     "<=",    "=",     ">=", ">", "<>", nullptr, nullptr, ":"};
      list.push_back({Kind::Operator, QString::fromLatin1(signs[t]), 2});
    } else if (t == 0x15) {
      // Parentheses are stored as tokens of their own, so the text pass needs no operator
      // precedence to place them.
      list.push_back({Kind::Paren, QString(), 1});
    } else if (t == 0x16) {
      // An omitted argument is an empty text that still takes its place on the stack, which keeps
      // the separators right, as in IF(A1;;2).
      list.push_back({Kind::Operand, QString(), 0});
    } else if (t == 0x17) {
      if (!need(2)) return -1;
      const quint8 count = r.Byte();
      const bool wide = r.Byte() & 1;
      // The count is in characters, and wide text takes two bytes for each: 5 wide characters need
      // 10 bytes.
      if (!need(wide ? 2 * count : count)) return -1;
      list.push_back({Kind::Operand, QLatin1Char('"') + r.Chars(count, wide, codePage_) + QLatin1Char('"'), 0});
    } else if (t == 0x19) {
      if (!need(3)) return -1;
      const quint8 attr = r.Byte();
      // The word is read before the attribute is judged, so a skipped attribute still leaves the
      // reader at the next token.
      r.Word();
      if (attr & (0x40 | 0x02 | 0x08 | 0x01)) continue;  // spaces, if, skip, volatile: nothing to show
      if (!(attr & 0x10)) return -1;
      // A sum of a single argument has this short form instead of a function token.
      list.push_back({Kind::Function, QStringLiteral("SUM"), 1});
    } else if (t == 0x1D) {
      if (!need(1)) return -1;
      list.push_back({Kind::Operand, r.Byte() == 1 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), 0});
    } else if (t == 0x1E) {
      if (!need(2)) return -1;
      list.push_back({Kind::Operand, QString::number(r.Word()), 0});
    } else if (t == 0x1F) {
      if (!need(8)) return -1;
      list.push_back({Kind::Operand, os::FloatToStr(r.Double()), 0});
    } else if (IsClass(t, 0x21)) {
      if (!need(2)) return -1;
      const TXLSFunction* f = FindFunction(r.Word());
      // This token carries no argument count, so the table has to supply a fixed one.
      if (!f || f->Arguments < 0) return -1;
      list.push_back({Kind::Function, QString::fromLatin1(f->Name), f->Arguments});
    } else if (IsClass(t, 0x22)) {
      if (!need(3)) return -1;
      const quint8 count = r.Byte();
      const quint16 number = r.Word();
      const TXLSFunction* f = FindFunction(number);
      if (!f) return -1;
      // The count comes from the token. For number 255 it includes the function's name.
      list.push_back({number == 255 ? Kind::NamedFunction : Kind::Function, QString::fromLatin1(f->Name), count});
    } else if (IsClass(t, 0x23)) {
      if (!need(4)) return -1;
      const int index = r.Word();
      r.Word();
      // Name indexes in the file start at 1, those of the link table at 0.
      list.push_back({Kind::Operand, links_->ReferenceText(TReferenceKind::DefinedName, 0, index - 1), 0});
    } else if (IsClass(t, 0x24) || IsClass(t, 0x2C)) {
      if (!need(4)) return -1;
      const quint16 rw = r.Word();
      // Separate declarators are evaluated left to right, so the bytes are read in file order; as
      // arguments of one call their order would be unspecified.
      const quint8 c = r.Byte(), fl = r.Byte();
      list.push_back({Kind::Operand, CellText(rw, c, fl, IsClass(t, 0x2C), row, col), 0});
    } else if (IsClass(t, 0x25) || IsClass(t, 0x2D)) {
      if (!need(8)) return -1;
      const quint16 r1 = r.Word(), r2 = r.Word();
      const quint8 c1 = r.Byte(), f1 = r.Byte(), c2 = r.Byte(), f2 = r.Byte();
      const bool offsets = IsClass(t, 0x2D);
      list.push_back({Kind::Operand,
                      CellText(r1, c1, f1, offsets, row, col) + QLatin1Char(':') + CellText(r2, c2, f2, offsets, row, col),
                      0});
    } else if (t == 0x29) {
      if (!need(2)) return -1;
      // Only the length of the sub-expression is dropped, since its tokens are decoded by the next
      // rounds of the loop.
      r.Word();  // the sub-expression's tokens follow as ordinary tokens
    } else if (IsClass(t, 0x39)) {
      if (!need(6)) return -1;
      const int xti = r.Word();
      const int index = r.Word();
      r.Word();
      list.push_back({Kind::Operand, links_->ReferenceText(TReferenceKind::ExternalName, xti, index - 1), 0});
    } else if (IsClass(t, 0x3A)) {
      if (!need(6)) return -1;
      const int xti = r.Word();
      const quint16 rw = r.Word();
      const quint8 c = r.Byte(), fl = r.Byte();
      // References to other sheets hold plain positions, so no offset is applied.
      list.push_back({Kind::Operand,
                      links_->ReferenceText(TReferenceKind::SheetPrefix, xti, 0) + QLatin1Char('!') +
                          CellText(rw, c, fl, false, row, col),
                      0});
    } else if (IsClass(t, 0x3B)) {
      if (!need(10)) return -1;
      const int xti = r.Word();
      const quint16 r1 = r.Word(), r2 = r.Word();
      const quint8 c1 = r.Byte(), f1 = r.Byte(), c2 = r.Byte(), f2 = r.Byte();
      list.push_back({Kind::Operand,
                      links_->ReferenceText(TReferenceKind::SheetPrefix, xti, 0) + QLatin1Char('!') +
                          CellText(r1, c1, f1, false, row, col) + QLatin1Char(':') +
                          CellText(r2, c2, f2, false, row, col),
                      0});
    } else {
      return -1;
    }
  }

  // The text, by a stack machine over the tokens.
  QStringList stack;
  // Reports an empty stack instead of reading from it, which is how malformed token orders are
  // caught.
  auto pop = [&stack](QString& out) {
    if (stack.isEmpty()) return false;
    out = stack.takeLast();
    return true;
  };
  for (const Token& token : list) {
    switch (token.kind) {
      case Kind::Operand:
        stack.append(token.text);
        break;
      case Kind::Operator: {
        QString a, b;
        // The right operand was pushed last and comes off first: A1, B1 and minus give A1-B1.
        if (!pop(b) || !pop(a)) return -1;
        stack.append(a + token.text + b);
        break;
      }
      case Kind::Paren: {
        QString x;
        if (!pop(x)) return -1;
        stack.append(QLatin1Char('(') + x + QLatin1Char(')'));
        break;
      }
      case Kind::Function:
      case Kind::NamedFunction: {
        QStringList arguments;
        for (int i = 0; i < token.arguments; ++i) {
          QString x;
          if (!pop(x)) return -1;
          // Arguments come off last to first, so each goes in front of those already taken.
          arguments.prepend(x);
        }
        QString name = token.text;
        if (token.kind == Kind::NamedFunction) {
          if (arguments.isEmpty()) return -1;
          // The name was pushed before the real arguments: a count of 3 over MyFunc, A1 and B1
          // gives MyFunc(A1;B1) with a semicolon as separator.
          name = arguments.takeFirst();
        }
        stack.append(name + QLatin1Char('(') + arguments.join(separator_) + QLatin1Char(')'));
        break;
      }
    }
  }
  // An empty token list is no failure; it returns 0 with an empty text.
  if (!stack.isEmpty()) result_ = stack.first();
  return 0;
}

}  // namespace xls
