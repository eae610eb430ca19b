// Formula text of the reader component: the parsed-expression tokens of a
// formula (reverse Polish order) turned into A1 text on a stack of texts.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/xlsread/ExcelFunc.h"
#include "platform/xlsread/XLSRead.h"
#include "platform/os/Regional.h"

namespace xlsread {

namespace {

// The texts of the stack as a tree of pieces, so that wrapping and joining
// cost the same whatever the size of the texts: the final text is written
// once, at the end.
class TextTree {
 public:
  int Leaf(const QString& text) { return Node({Piece{text, -1}}); }
  // Nodes refer to each other by index and are not copied: wrapping A1 in parentheses adds one
  // node of three pieces, the middle one holding the index of the A1 node.
  int Wrap(const QString& before, int node, const QString& after) {
    return Node({Piece{before, -1}, Piece{QString(), node}, Piece{after, -1}});
  }
  int Join(int left, const QString& op, int right) {
    return Node({Piece{QString(), left}, Piece{op, -1}, Piece{QString(), right}});
  }
  // name + "(" + the nodes joined by the separator + ")"
  int Call(const QString& name, const std::vector<int>& args, QChar separator) {
    std::vector<Piece> pieces;
    pieces.push_back(Piece{name + QLatin1Char('('), -1});
    for (size_t i = 0; i < args.size(); ++i) {
      if (i > 0) pieces.push_back(Piece{QString(separator), -1});
      pieces.push_back(Piece{QString(), args[i]});
    }
    pieces.push_back(Piece{QStringLiteral(")"), -1});
    return Node(std::move(pieces));
  }

  // Walks the tree depth first with its own stack of (node, next piece) pairs instead of
  // recursion, so a deeply nested formula does not use up the call stack.
  QString Text(int node) const {
    QString out;
    std::vector<std::pair<int, size_t>> todo{{node, 0}};
    while (!todo.empty()) {
      auto& [current, next] = todo.back();
      const std::vector<Piece>& pieces = nodes_[static_cast<size_t>(current)];
      if (next == pieces.size()) {
        todo.pop_back();
        continue;
      }
      const Piece& piece = pieces[next++];
      if (piece.child >= 0) todo.emplace_back(piece.child, 0);
      else out += piece.text;
    }
    return out;
  }

 private:
  // A piece is either a text, with child -1, or a reference to the node numbered child, with the
  // text left empty.
  struct Piece {
    QString text;
    int child;
  };
  // Returns the index of the new node. Nodes are appended and not removed, so an index stays valid
  // as long as the tree lives.
  int Node(std::vector<Piece> pieces) {
    nodes_.push_back(std::move(pieces));
    return static_cast<int>(nodes_.size()) - 1;
  }
  std::vector<std::vector<Piece>> nodes_;
};

// Reads the operands of the tokens: bytes past the end read as 0.
struct Reader {
  const uchar* p;
  qint64 n;
  quint8 U8(qint64 at) const { return at >= 0 && at < n ? p[at] : 0; }
  // Low byte first: the bytes 34 12 give 0x1234.
  quint16 U16(qint64 at) const { return static_cast<quint16>(U8(at) | (U8(at + 1) << 8)); }
  // Collects the bytes from the highest, at + 7, down to the lowest, so the result does not depend
  // on the machine's byte order; memcpy then takes the bits over as a double.
  double F64(qint64 at) const {
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | U8(at + i);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};

QString Hex2(int value) { return QString::number(value, 16).rightJustified(2, QLatin1Char('0')).toUpper(); }

}  // namespace

// Column and row count from 0: column 1, row 4 with both flags set gives $B$5.
QString TXLSRead::CellRefText(int col, int row, bool rowAbsolute, bool colAbsolute) {
  QString text;
  if (colAbsolute) text += QLatin1Char('$');
  if (col < 26) {
    text += QChar(u'A' + col);
  } else {
    // Two letters start at column 26: 26 / 26 - 1 = 0 and 26 % 26 = 0 give AA, and column 255
    // gives 8 and 21, so IV. The pair reaches up to column 701, ZZ.
    text += QChar(static_cast<char16_t>(u'A' + col / 26 - 1));
    text += QChar(static_cast<char16_t>(u'A' + col % 26));
  }
  if (rowAbsolute) text += QLatin1Char('$');
  text += QString::number(row + 1);
  return text;
}

// Tokens push a text or combine the top entries into one: the tokens for A1, 2 and + first leave
// two entries, then the single entry A1+2. A missing operand or a bad list index raises an error
// or leaves a placeholder, depending on the token. baseRow and baseCol matter only to the shared
// formula tokens 0x2C, 0x2D, 0x4C and 0x4D.
QString TXLSRead::FormulaToText(const QByteArray& data, int at, int length, int baseRow, int baseCol) {
  const Reader all{reinterpret_cast<const uchar*>(data.constData()), data.size()};
  // Added in 64 bits and clipped, so a length that is too long ends the tokens at the last byte of
  // the data.
  const qint64 end = std::min<qint64>(static_cast<qint64>(at) + length, data.size());
  // Array constants are read, in token order, from the bytes after the tokens.
  qint64 extra = end;
  const int biff = FormulaBiff();
  const bool biff8 = biff == 8;
  TextTree tree;
  std::vector<int> stack;
  // Set by token 0x1A and cleared by 0x1B; it picks the list in which later name tokens (0x23,
  // 0x43) are looked up.
  bool externalNames = false;

  auto push = [&](const QString& text) { stack.push_back(tree.Leaf(text)); };
  auto top = [&]() -> int& {
    if (stack.empty()) RaiseListIndexError(-1);
    return stack.back();
  };
  // The last n entries, in their order.
  auto take = [&](int n) {
    // The reported index is negative: three arguments wanted with one entry on the stack reports
    // -2.
    if (n < 0 || static_cast<size_t>(n) > stack.size()) RaiseListIndexError(static_cast<qint64>(stack.size()) - n);
    std::vector<int> args(stack.end() - n, stack.end());
    stack.resize(stack.size() - static_cast<size_t>(n));
    return args;
  };
  auto sheetName = [&](int index) -> QString {
    if (index < 0 || static_cast<size_t>(index) >= sheets_.size()) RaiseListIndexError(index);
    return sheets_[static_cast<size_t>(index)].Name;
  };
  // A cell of a reference: row and column as stored, with their flags.
  struct Cell {
    int row, col;
    bool rowRelative, colRelative;
  };
  // BIFF8 keeps both relative flags in the column word; the older layouts keep them in the row
  // word, which leaves 14 bits for the row. In BIFF8, row word 4 with column word 0xC001 is B5,
  // and with column word 0x0001 it is $B$5.
  auto readCell = [&](qint64 rowAt, qint64 colAt) {
    Cell c;
    if (biff8) {
      const quint16 colWord = all.U16(colAt);
      c.row = all.U16(rowAt);
      c.col = colWord & 0x3FFF;
      c.colRelative = colWord & 0x4000;
      c.rowRelative = colWord & 0x8000;
    } else {
      const quint16 rowWord = all.U16(rowAt);
      c.row = rowWord & 0x3FFF;
      c.col = all.U8(colAt);
      c.colRelative = rowWord & 0x4000;
      c.rowRelative = rowWord & 0x8000;
    }
    return c;
  };
  // In a shared formula the parts flagged relative are offsets from the
  // cell the formula is applied to.
  auto applyBase = [&](Cell c, qint64 rowAt, qint64 colAt) {
    // Offsets are signed, so they are read again from the raw bytes and not taken from the masked
    // values in c. The sum wraps around: base column 0 with offset byte 0xFF gives -1 & 0xFF =
    // 255, column IV.
    if (c.rowRelative) {
      const int offset = biff8 ? static_cast<qint16>(all.U16(rowAt)) : static_cast<qint8>(all.U8(rowAt));
      c.row = (baseRow + offset) & 0xFFFF;
    }
    if (c.colRelative) c.col = (baseCol + static_cast<qint8>(all.U8(colAt))) & 0xFF;
    return c;
  };
  auto refText = [&](const Cell& c) { return CellRefText(c.col, c.row, !c.rowRelative, !c.colRelative); };
  // Reference at `p`: returns its text and its size.
  auto reference = [&](qint64 p, bool relative, int& size) {
    size = biff8 ? 4 : 3;
    const qint64 colAt = p + 2;
    Cell c = readCell(p, colAt);
    if (relative) c = applyBase(c, p, colAt);
    return refText(c);
  };
  // Both rows come before both columns. A column takes two bytes in BIFF8 and one before it, hence
  // 8 or 6 bytes in all.
  auto area = [&](qint64 p, bool relative, int& size) {
    size = biff8 ? 8 : 6;
    const qint64 row1 = p, row2 = p + 2;
    const qint64 col1 = p + 4, col2 = biff8 ? p + 6 : p + 5;
    Cell a = readCell(row1, col1), b = readCell(row2, col2);
    if (relative) {
      a = applyBase(a, row1, col1);
      b = applyBase(b, row2, col2);
    }
    return refText(a) + QLatin1Char(':') + refText(b);
  };
  // Sheet prefix of a 3-D reference of BIFF5 (operands at p) or BIFF8.
  auto sheetPrefix = [&](qint64 p) -> QString {
    if (biff8) {
      const int index = all.U16(p);
      // Here a bad index becomes text within the formula, while the BIFF5 branch raises through
      // sheetName.
      if (static_cast<size_t>(index) >= sheets_.size()) return QStringLiteral("<??? Ref3d>");
      return sheets_[static_cast<size_t>(index)].Name;
    }
    QString prefix;
    // The signed reading matters: 0xFFFF becomes -1, which is not taken as external in the first
    // word and marks a deleted sheet at p + 10 or p + 12.
    if (static_cast<qint16>(all.U16(p)) >= 0) prefix = QStringLiteral("[EXTERN ???]:");
    const int first = static_cast<qint16>(all.U16(p + 10));
    const int last = static_cast<qint16>(all.U16(p + 12));
    if (first == -1 || last == -1) prefix += QStringLiteral("[DELETED]");
    else if (first == last) prefix += sheetName(first);
    else prefix += sheetName(first) + QLatin1Char(':') + sheetName(last);
    return prefix;
  };
  auto numberText = [](double value) { return os::FloatToStr(value); };

  qint64 p = at;
  bool done = false;
  while (!done && p < end) {
    const quint8 token = all.U8(p++);
    switch (token) {
      case 0x00:
        done = true;
        break;
      case 0x01:
        push(QStringLiteral("<Shared>"));
        done = true;
        break;
      case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09:
      case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: {
        // Indexed by token - 0x03, so the order is fixed by the token numbers: 0x08 picks entry 5,
        // the ampersand.
        static const char* const ops[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};
        if (stack.size() < 2) {
          push(QStringLiteral("<Val missing>"));
          break;
        }
        const std::vector<int> two = take(2);
        stack.push_back(tree.Join(two[0], QString::fromLatin1(ops[token - 0x03]), two[1]));
        break;
      }
      // Unary plus leaves its operand as it is and writes no sign.
      case 0x12:
        break;
      case 0x13:
        if (stack.empty()) push(QStringLiteral("<Val missing>"));
        else top() = tree.Wrap(QStringLiteral("-"), top(), QString());
        break;
      case 0x14:
        if (stack.empty()) push(QStringLiteral("<Val missing>"));
        else top() = tree.Wrap(QString(), top(), QStringLiteral("%"));
        break;
      case 0x15:
        top() = tree.Wrap(QStringLiteral("("), top(), QStringLiteral(")"));
        break;
      // A left-out argument is pushed as an empty text, which keeps the argument count right for
      // the call that takes it.
      case 0x16:
        push(QString());
        break;
      case 0x17: {
        const int count = all.U8(p);
        // The view handed to the decoders ends with the tokens, which leaves the array constants
        // behind them outside it.
        const Bytes b{all.p, static_cast<int>(std::min<qint64>(end, all.n))};
        int used = 0;
        QString text;
        // The character count does not tell how many bytes a BIFF8 string takes, so the decoder
        // reports them in used; older strings take one byte per character.
        if (biff8) {
          text = DecodeString(b, p + 1, count, &used);
        } else {
          text = ByteText(b, p + 1, count);
          used = count;
        }
        push(QLatin1Char('"') + text + QLatin1Char('"'));
        p += 1 + used;
        break;
      }
      case 0x19: {
        const quint8 options = all.U8(p);
        const int data = biff == 2 ? all.U8(p + 1) : all.U16(p + 1);
        p += biff == 2 ? 2 : 3;
        // Option 0x04 is followed by a jump table of data + 1 entries that must be skipped: in
        // BIFF8, data = 3 moves p by 3 + 4 * 2 = 11 bytes in all. Option 0x10 is the short form of
        // SUM with one argument.
        if (options & 0x04) p += static_cast<qint64>(data + 1) * (biff == 2 ? 1 : 2);
        else if (options & 0x10) top() = tree.Wrap(QStringLiteral("SUM("), top(), QStringLiteral(")"));
        break;
      }
      case 0x1A:
      case 0x1B:
        if (biff > 4) {
          push(QStringLiteral("Unknown ptg[%1]").arg(Hex2(token)));
          done = true;
          break;
        }
        externalNames = token == 0x1A;
        if (token == 0x1A) p += biff == 2 ? 7 : 10;
        else p += biff == 2 ? 3 : 4;
        break;
      case 0x1C:
        push(ErrorText(all.U8(p)));
        p += 1;
        break;
      case 0x1D:
        push(BoolText(all.U8(p)));
        p += 1;
        break;
      case 0x1E:
        push(QString::number(all.U16(p)));
        p += 2;
        break;
      case 0x1F:
        push(numberText(all.F64(p)));
        p += 8;
        break;
      case 0x20:
      case 0x40:
      case 0x60: {
        p += biff == 2 ? 6 : 7;
        // The operand in the token stream is skipped unread. Size and elements come from extra,
        // which moves on so that the next array token finds its own constants.
        const int cols = all.U8(extra) + 1;
        const int rows = all.U16(extra + 1) + 1;
        extra += 3;
        QString text;
        const QString separator(FuncArgSeparator);
        bool stop = false;
        // Bytes past the end read as 0, which is also an accepted element kind, so without the
        // checks on extra a damaged size could add up to 65536 rows of 256 elements that are not
        // there.
        for (int r = 0; r < rows && !stop && extra < all.n; ++r) {
          text += QLatin1Char('{');
          for (int c = 0; c < cols && !stop; ++c) {
            if (extra >= all.n) {
              stop = true;
              break;
            }
            const int kind = all.U8(extra++);
            if (kind == 1) {
              text += numberText(all.F64(extra));
              extra += 8;
            } else if (kind == 2) {
              // Elements lie behind the tokens, so this view covers all the data and does not stop
              // at end.
              const Bytes b{all.p, static_cast<int>(all.n)};
              if (biff8) {
                int used = 0;
                const int count = all.U16(extra);
                text += QLatin1Char('"') + DecodeString(b, extra + 2, count, &used) + QLatin1Char('"');
                extra += 2 + used;
              } else {
                const int count = all.U8(extra);
                text += QLatin1Char('"') + ByteText(b, extra + 1, count) + QLatin1Char('"');
                extra += 1 + count;
              }
            } else {
              text += QStringLiteral("Bad element ID#%1 in array").arg(kind);
              // Empty, boolean and error elements take 8 bytes; after any
              // other kind the rest of the array cannot be found.
              if (kind == 0 || kind == 4 || kind == 16) extra += 8;
              else stop = true;
            }
            text += separator;
          }
        }
        if (text.endsWith(separator)) text.chop(separator.size());
        push(text + QLatin1Char('}'));
        break;
      }
      case 0x21:
      case 0x41: {
        const int index = biff <= 3 ? all.U8(p) : all.U16(p);
        p += biff <= 3 ? 1 : 2;
        // Item accepts only indexes below Count. A number beyond the table has no known argument
        // count, so one operand is taken: 400 gives ?<400>? with that operand in brackets.
        if (index < TExcelFunctions::Count) {
          const TExcelFunction& f = TExcelFunctions::Item(index);
          stack.push_back(tree.Call(QString::fromLatin1(f.Name), take(f.Args), FuncArgSeparator));
        } else {
          stack.push_back(tree.Call(QStringLiteral("?<%1>?").arg(index), take(1), FuncArgSeparator));
        }
        break;
      }
      case 0x22:
      case 0x42: {
        // The count is the low 7 bits and, from BIFF4 on, the index the low 15; the bits masked
        // off belong to neither.
        int count = all.U8(p) & 0x7F;
        const int index = biff <= 3 ? all.U8(p + 1) : (all.U16(p + 1) & 0x7FFF);
        p += biff <= 3 ? 2 : 3;
        QString name;
        if (index < TExcelFunctions::Count) name = QString::fromLatin1(TExcelFunctions::Item(index).Name);
        std::vector<int> args = take(count);
        if (index >= TExcelFunctions::Count || (!name.isEmpty() && name.at(0).isDigit())) {
          // An add-in or macro function: its name is the first argument.
          if (args.empty()) RaiseListIndexError(-1);
          name = tree.Text(args.front());
          args.erase(args.begin());
        }
        stack.push_back(tree.Call(name, args, FuncArgSeparator));
        break;
      }
      case 0x23:
      case 0x43: {
        const int index = all.U16(p);
        // The operand is longer than the index it starts with, and its full size for the version
        // must be skipped to reach the next token.
        p += biff == 8 ? 4 : biff == 5 ? 14 : biff == 2 ? 7 : 10;
        const QStringList& list = externalNames ? externNames_ : names_;
        if (index >= list.size()) RaiseListIndexError(index);
        push(list.at(index));
        break;
      }
      case 0x24:
      case 0x44:
      case 0x2C:
      case 0x4C: {
        int size;
        // Only 0x2C and 0x4C hold offsets from the base cell; 0x24 and 0x44 hold the cell itself.
        push(reference(p, token == 0x2C || token == 0x4C, size));
        p += size;
        break;
      }
      case 0x25:
      case 0x45:
      case 0x2D:
      case 0x4D: {
        int size;
        push(area(p, token == 0x2D || token == 0x4D, size));
        p += size;
        break;
      }
      case 0x2A:
      case 0x4A:
        push(QStringLiteral("#REF!"));
        p += biff8 ? 4 : 3;
        break;
      case 0x2B:
      case 0x4B:
        push(QStringLiteral("#REF!"));
        p += biff8 ? 8 : 6;
        break;
      case 0x39:
        if (biff < 5) {
          push(QStringLiteral("Unknown ptg[%1]").arg(Hex2(token)));
          done = true;
          break;
        } else {
          const int index = all.U16(biff8 ? p + 2 : p + 10);
          p += biff8 ? 6 : 24;
          if (index >= externNames_.size()) RaiseListIndexError(index);
          push(externNames_.at(index));
        }
        break;
      case 0x3A:
      case 0x5A:
      case 0x3B:
      case 0x5B:
      case 0x3C:
      case 0x5C:
      case 0x3D:
      case 0x5D: {
        if (biff < 5) {
          push(QStringLiteral("Unknown ptg[%1]").arg(Hex2(token)));
          done = true;
          break;
        }
        const QString prefix = sheetPrefix(p) + QLatin1Char('!');
        const qint64 refAt = p + (biff8 ? 2 : 14);
        const int kind = token & 0x1F;  // 0x1A cell, 0x1B area, 0x1C cell error, 0x1D area error
        const bool isArea = kind == 0x1B || kind == 0x1D;
        const bool isError = kind == 0x1C || kind == 0x1D;
        int size;
        // Read even for the error kinds, because size tells where the next token begins; the text
        // is then dropped in favour of #REF!.
        const QString ref = isArea ? area(refAt, false, size) : reference(refAt, false, size);
        push(prefix + (isError ? QStringLiteral("#REF!") : ref));
        p = refAt + size;
        break;
      }
      default:
        // The operand size of an unknown token is not known, so the next token cannot be found and
        // reading ends. Pushed last, this text becomes the whole result, whatever was built before
        // it.
        push(QStringLiteral("Unknown ptg[%1]").arg(Hex2(token)));
        done = true;
        break;
    }
  }
  // The stack is empty when no token pushed a text, as with a length of 0. Entries left below the
  // top do not appear in the result.
  if (stack.empty()) return QStringLiteral("[ERROR]");
  return tree.Text(stack.back());
}

}  // namespace xlsread
