// libFuzzer target for opening a workbook through the spreadsheet file
// object. An input that starts with the compound-file signature is opened as
// a whole file; any other input is taken as the workbook stream itself and
// wrapped in a compound file, so that the fuzzer works on BIFF records
// directly. Every opened sheet's cells are then shown as text, as the main
// form and the import read them, and the main form's typing of a sheet's
// columns reads the first two rows of the first sheets.
//
// Seeds: tests/fixtures/xls/*.xls, tests/fixtures/produtores/*.xls.
#include <QByteArray>
#include <QFile>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/xls/CFile.h"
#include "platform/xls/XLSFile.h"
#include "platform/xls/XLSModel.h"
#include "platform/Exception.h"

namespace {

QByteArray AsCompoundFile(const QByteArray& input) {
  static const QByteArray signature = QByteArray::fromHex("d0cf11e0a1b11ae1");
  if (input.startsWith(signature)) return input;
  xls::TCFile made(QString(), xls::TCFile::CreateInMemory);
  made.Root()->CreateStream(QStringLiteral("Workbook"))->WriteBuffer(input.constData(), static_cast<qint32>(input.size()));
  return made.Bytes();
}

void ShowEverything(xls::TXLSFile& file) {
  xls::TSheets& sheets = file.Workbook().Sheets();
  for (int s = 0; s < sheets.Count(); ++s) {
    xls::TSheet& sheet = *sheets.GetItem(s);
    xls::TCells& cells = sheet.Cells();
    for (int i = 0; i < cells.Count(); ++i) {
      try {
        (void)cells.GetItem(i)->GetDisplayText();
      } catch (const Exception&) {
        // A number format the display cannot apply: the cell shows nothing.
      }
      (void)cells.GetItem(i)->GetFormula();
    }
    try {
      (void)xls::SheetColumns(sheet);
    } catch (const Exception&) {
      // Blank or repeated header names: the main form's message.
    }
  }
}

QString ScratchFile() {
  const QString dir = QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QStringLiteral("/tmp");
  return dir + QStringLiteral("/dv-xlsfile-fuzz-%1.xls").arg(getpid());
}

void TypeColumns(const QByteArray& compound) {
  const QString path = ScratchFile();
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(compound) != compound.size()) return;
  out.close();
  for (int sheet = 0; sheet < 2; ++sheet) {
    try {
      (void)xls::ReadSheetColumns(path, sheet);
    } catch (const Exception&) {
      // Damaged files, missing sheets and bad header names: their messages.
    }
  }
  QFile::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TypeColumns(AsCompoundFile(input));
  for (bool drawings : {true, false}) {
    xls::TXLSFile file;
    file.ReadOptions.ReadDrawings = drawings;
    try {
      file.OpenBytes(AsCompoundFile(input));
    } catch (const Exception&) {
      // Damaged files fail with the reader's or the compound file's message.
    }
    ShowEverything(file);
  }
  return 0;
}
