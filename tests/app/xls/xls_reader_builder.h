#pragma once
// Builds small BIFF8 workbooks record by record for the reader tests: the
// records of a workbook stream, a minimal workbook around them and the
// compound file that carries the stream.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>
#include <vector>

#include "platform/xls/CFile.h"
#include "platform/xls/XLSFile.h"
#include "platform/xls/XLSModel.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace xlstest {

inline QByteArray B(quint8 v) { return QByteArray(1, static_cast<char>(v)); }
inline QByteArray W(quint16 v) {
  QByteArray b(2, '\0');
  b[0] = static_cast<char>(v & 0xFF);
  b[1] = static_cast<char>(v >> 8);
  return b;
}
inline QByteArray L(quint32 v) { return W(static_cast<quint16>(v & 0xFFFF)) + W(static_cast<quint16>(v >> 16)); }
inline QByteArray D(double v) {
  QByteArray b(8, '\0');
  std::memcpy(b.data(), &v, 8);
  return b;
}
inline QByteArray U16(const QString& s) { return xls::WideToBytes(s); }

inline QByteArray Rec(quint16 type, const QByteArray& body) { return W(type) + W(static_cast<quint16>(body.size())) + body; }

// Record types the tests write.
enum : quint16 {
  BOF = 0x0809, EOF_ = 0x000A, BOUNDSHEET = 0x0085, SST = 0x00FC, CONTINUE = 0x003C, FORMAT = 0x041E,
  XF = 0x00E0, FONT = 0x0031, LABELSST = 0x00FD, LABEL = 0x0204, RK = 0x027E, MULRK = 0x00BD,
  NUMBER = 0x0203, BLANK = 0x0201, MULBLANK = 0x00BE, BOOLERR = 0x0205, FORMULA = 0x0006, STRING = 0x0207,
  SHRFMLA = 0x04BC, SUPBOOK = 0x01AE, EXTERNSHEET = 0x0017, EXTERNNAME = 0x0023, NAME = 0x0018,
  HLINK = 0x01B8, DV = 0x01BE, MSODRAWINGGROUP = 0x00EB, MSODRAWING = 0x00EC, OBJ = 0x005D, TXO = 0x01B6,
  NOTE = 0x001C, FILEPASS = 0x002F, ROW = 0x0208, COLINFO = 0x007D, MERGECELLS = 0x00E5, PASSWORD = 0x0013,
  HEADER = 0x0014, SCL = 0x00A0, SETUP = 0x00A1,
};

// BOF of the globals (5), a worksheet (0x10) or a chart (0x20).
inline QByteArray Bof(quint16 kind) { return Rec(BOF, W(0x0600) + W(kind) + QByteArray(12, '\0')); }
inline QByteArray Eof() { return Rec(EOF_, QByteArray()); }

inline QByteArray BoundSheet(const QString& name, quint8 visibility = 0, quint8 type = 0) {
  return Rec(BOUNDSHEET, L(0) + B(visibility) + B(type) + B(static_cast<quint8>(name.size())) + B(1) + U16(name));
}

// An XF record of a cell with the given number-format number (font 0).
inline QByteArray CellXF(quint16 formatNumber) {
  return Rec(XF, W(0) + W(formatNumber) + W(0x0001) + B(0x20) + B(0) + W(0) + W(0) + W(0) + L(0) + W(0x20C0));
}

// The sixteen XF records a workbook starts with (XF 0 to 15), then extra
// cell formats from index 16 on.
inline QByteArray StandardXFs(const std::vector<quint16>& extraFormats = {}) {
  QByteArray out;
  for (int i = 0; i < 16; ++i) out += CellXF(0);
  for (quint16 f : extraFormats) out += CellXF(f);
  return out;
}

inline QByteArray Cell(quint16 type, quint16 row, quint16 col, quint16 xf, const QByteArray& rest) {
  return Rec(type, W(row) + W(col) + W(xf) + rest);
}
inline QByteArray Number(quint16 row, quint16 col, double v, quint16 xf = 15) { return Cell(NUMBER, row, col, xf, D(v)); }
inline QByteArray Label(quint16 row, quint16 col, const QString& text, quint16 xf = 15) {
  return Cell(LABEL, row, col, xf, W(static_cast<quint16>(text.size())) + B(1) + U16(text));
}

// A FORMULA record with a cached number (or the special result bytes) and its tokens.
inline QByteArray Formula(quint16 row, quint16 col, const QByteArray& result8, const QByteArray& tokens,
                          quint16 flags = 0, quint16 xf = 15) {
  return Cell(FORMULA, row, col, xf, result8 + W(flags) + L(0) + W(static_cast<quint16>(tokens.size())) + tokens);
}
inline QByteArray StringResult() { return QByteArray::fromHex("000000000000ffff"); }

// A workbook stream: globals (BOF, extra globals, one BOUNDSHEET per sheet
// unless the extra globals hold them, EOF) and the sheets' substreams.
inline QByteArray Workbook(const QStringList& names, const QByteArray& globals,
                           const std::vector<QByteArray>& sheets, bool writeBoundSheets = true) {
  QByteArray out = Bof(5) + globals;
  if (writeBoundSheets)
    for (const QString& n : names) out += BoundSheet(n);
  out += Eof();
  for (const QByteArray& s : sheets) out += Bof(0x10) + s + Eof();
  return out;
}

// The compound file that carries a workbook stream under streamName.
inline QByteArray Compound(const QByteArray& stream, const QString& streamName = QStringLiteral("Workbook")) {
  xls::TCFile made(QString(), xls::TCFile::CreateInMemory);
  made.Root()->CreateStream(streamName)->WriteBuffer(stream.constData(), static_cast<qint32>(stream.size()));
  return made.Bytes();
}

// Opens a workbook stream; the file object stays for the checks.
struct Opened {
  explicit Opened(const QByteArray& stream, const xls::TXLSReadOptions& options = {},
                  const xls::TDisplayMetrics& metrics = xls::TDisplayMetrics::ForDpi(96)) {
    file.ReadOptions = options;
    file.Workbook().Settings().Metrics = metrics;
    file.OpenBytes(Compound(stream));
  }
  xls::TSheet& Sheet(int i) { return *file.Workbook().Sheets().GetItem(i); }
  xls::TCell* Cell(int sheet, int row, int col) { return Sheet(sheet).Cells().FindCell(row, col); }
  xls::TXLSFile file;
};

}  // namespace xlstest
