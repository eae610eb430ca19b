// libFuzzer target of the spreadsheet reader component and the compound-file
// reader beneath it. Each input is read as a file as it stands (a compound
// file or a plain record file) and, when it is no compound file, also as
// the workbook stream of one: every cell look-up the import makes and one
// record pass with every event assigned. Only the reader's own errors may
// come out; anything else (a crash, a sanitizer report, a hang) is a finding.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariant>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/xls/CFile.h"
#include "platform/xlsread/XLSRead.h"

namespace {

QString ScratchFile() {
  const QString dir = QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QStringLiteral("/tmp");
  return dir + QStringLiteral("/dv-xlsread-fuzz-%1.xls").arg(getpid());
}

void ReadFile(const QString& path) {
  {
    xlsread::TXLSRead xls;
    xls.FileName = path;
    try {
      xls.Open();
      xls.SheetNames();
      for (int sheet = 0; sheet < 2; ++sheet)
        for (int row = 0; row < 4; ++row)
          for (int col = 0; col < 4; ++col) {
            QVariant value;
            xls.ReadRow(sheet, col, value, row);
          }
    } catch (const Exception&) {
    }
  }
  xlsread::TXLSRead xls;
  xls.FileName = path;
  xls.ErrorLevel = xlsread::xelIgnore;
  size_t sink = 0;
  xls.OnSheet = [](xlsread::TXLSRead&, const QString&, int, bool& readIt) { readIt = true; };
  xls.OnRecord = [&](xlsread::TXLSRead&, quint16 id, int, const QByteArray& data) { sink += id + data.size(); };
  xls.OnUnhandled = [&](xlsread::TXLSRead&, quint16 id, int, const QByteArray&) { sink += id; };
  xls.OnBlankCell = [&](xlsread::TXLSRead&, int c, int r, int) { sink += c + r; };
  xls.OnNumberCell = [&](xlsread::TXLSRead&, int c, int r, int, double, bool) { sink += c + r; };
  xls.OnDateTimeCell = [&](xlsread::TXLSRead&, int c, int r, int, TDateTime, bool) { sink += c + r; };
  xls.OnStringCell = [&](xlsread::TXLSRead&, int, int, int, const QString& v, bool) { sink += v.size(); };
  xls.OnBoolCell = [&](xlsread::TXLSRead&, int c, int r, int, bool, bool) { sink += c + r; };
  xls.OnRichCell = [&](xlsread::TXLSRead&, int, int, int, const QString& v, const xlsread::TFormatRuns& runs) {
    sink += v.size() + runs.size();
  };
  xls.OnFormulaCell = [&](xlsread::TXLSRead&, int, int, const QString& f) { sink += f.size(); };
  xls.OnCol = [&](xlsread::TXLSRead&, int a, int b, int, int) { sink += a + b; };
  xls.OnRow = [&](xlsread::TXLSRead&, int a, int b, int, int, int) { sink += a + b; };
  xls.OnProgress = [&](xlsread::TXLSRead&, int v) { sink += v; };
  try {
    xls.Read();
  } catch (const Exception&) {
  }
  (void)sink;
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QString path = ScratchFile();

  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Write(path, bytes);
  ReadFile(path);

  static const char signature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
  if (size < 8 || std::memcmp(data, signature, 8) != 0) {
    xls::TCFile file(QString(), xls::TCFile::CreateInMemory);
    xls::TCFileStream* stream = file.Root()->CreateStream(QStringLiteral("Workbook"));
    stream->WriteBuffer(bytes.constData(), static_cast<qint32>(bytes.size()));
    Write(path, file.Bytes());
    ReadFile(path);
  }
  return 0;
}
