#pragma once
// Helpers of the reader component tests: BIFF records built byte by byte,
// wrapped as a plain record file or in a compound file, written to a
// temporary folder.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstring>

#include "tests/support/Fixtures.h"
#include "platform/xls/CFile.h"

namespace xlsread_test {

inline QString Fixture(const char* name) { return (dvtest::PastaFixtures() + QStringLiteral("/xlsread/")) + QLatin1String(name); }

inline QByteArray U8(int v) { return QByteArray(1, static_cast<char>(v)); }
inline QByteArray U16(int v) {
  QByteArray b(2, 0);
  b[0] = static_cast<char>(v);
  b[1] = static_cast<char>(v >> 8);
  return b;
}
inline QByteArray U32(quint32 v) { return U16(static_cast<int>(v & 0xFFFF)) + U16(static_cast<int>(v >> 16)); }
inline QByteArray F64(double v) {
  QByteArray b(8, 0);
  std::memcpy(b.data(), &v, 8);
  return b;
}
inline QByteArray Rec(int id, const QByteArray& data) { return U16(id) + U16(static_cast<int>(data.size())) + data; }

// BOF records: BIFF8 and BIFF5 workbooks (type 5 globals, 0x10 worksheet).
inline QByteArray Bof8(int type) { return Rec(0x0809, U16(0x0600) + U16(type) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(6)); }
inline QByteArray Bof5(int type) { return Rec(0x0809, U16(0x0500) + U16(type) + U16(0x0DBB) + U16(0x07CC)); }
inline QByteArray Eof() { return Rec(0x000A, QByteArray()); }
// Cell records of BIFF3 and later.
inline QByteArray Number(int row, int col, double v, int xf = 15) { return Rec(0x0203, U16(row) + U16(col) + U16(xf) + F64(v)); }
inline QByteArray RK(int row, int col, quint32 rk, int xf = 15) { return Rec(0x027E, U16(row) + U16(col) + U16(xf) + U32(rk)); }
inline QByteArray Label8(int row, int col, const QByteArray& latin1, int xf = 15) {
  return Rec(0x0204, U16(row) + U16(col) + U16(xf) + U16(static_cast<int>(latin1.size())) + U8(0) + latin1);
}
inline QByteArray BoundSheet8(quint32 position, const QByteArray& name) {
  return Rec(0x0085, U32(position) + U8(0) + U8(0) + U8(static_cast<int>(name.size())) + U8(0) + name);
}

// A BIFF8 workbook stream: globals (extra records, then one BOUNDSHEET per
// sheet) and the sheets' own records, each sheet between BOF and EOF.
inline QByteArray Workbook8(const QList<QByteArray>& sheets, const QByteArray& globalsExtra = QByteArray(),
                            const QList<QByteArray>& names = {}) {
  QByteArray head = Bof8(5) + globalsExtra;
  qsizetype boundSheets = 0;
  for (qsizetype i = 0; i < sheets.size(); ++i) {
    const QByteArray name = i < names.size() ? names[i] : QByteArray("S") + QByteArray::number(i);
    boundSheets += BoundSheet8(0, name).size();
  }
  quint32 position = static_cast<quint32>(head.size() + boundSheets + Eof().size());
  QByteArray list, body;
  for (qsizetype i = 0; i < sheets.size(); ++i) {
    const QByteArray name = i < names.size() ? names[i] : QByteArray("S") + QByteArray::number(i);
    list += BoundSheet8(position + static_cast<quint32>(body.size()), name);
    body += Bof8(0x10) + sheets[i] + Eof();
  }
  return head + list + Eof() + body;
}

// A compound file holding one stream.
inline QByteArray Compound(const QByteArray& stream, const QString& name = QStringLiteral("Workbook")) {
  xls::TCFile file(QString(), xls::TCFile::CreateInMemory);
  xls::TCFileStream* s = file.Root()->CreateStream(name);
  s->WriteBuffer(stream.constData(), static_cast<qint32>(stream.size()));
  return file.Bytes();
}

class TempFiles {
 public:
  QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("book.xls")) {
    const QString path = dir_.filePath(QString::number(++count_) + QLatin1Char('_') + name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private:
  QTemporaryDir dir_;
  int count_ = 0;
};

}  // namespace xlsread_test
