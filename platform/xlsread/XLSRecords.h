#pragma once
// Record numbers and limits of the reader component (internal).
#include <QtGlobal>

namespace xlsread {

// Records.
constexpr quint16 kInteger2 = 0x0002;   // BIFF2 integer cell
constexpr quint16 kNumber2 = 0x0003;    // BIFF2 number cell
constexpr quint16 kLabel2 = 0x0004;     // BIFF2 text cell
constexpr quint16 kFormula = 0x0006;    // BIFF2, BIFF5, BIFF8
constexpr quint16 kString2 = 0x0007;    // BIFF2 formula text result
constexpr quint16 kEof = 0x000A;
constexpr quint16 kExternSheet = 0x0017;
constexpr quint16 kName = 0x0018;
constexpr quint16 kName34 = 0x0218;
constexpr quint16 kFormat23 = 0x001E;   // BIFF2-3 number format, index by position
constexpr quint16 kExternName = 0x0023;
constexpr quint16 kExternName34 = 0x0223;
constexpr quint16 kDate1904 = 0x0022;  // the workbook counts its dates from 1904
constexpr quint16 kFilePass = 0x002F;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kFont34 = 0x0231;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kRK = 0x007E;
constexpr quint16 kColInfo = 0x007D;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kPalette = 0x0092;
constexpr quint16 kShrFmla = 0x00BC;
constexpr quint16 kMulRK = 0x00BD;
constexpr quint16 kMulBlank = 0x00BE;
constexpr quint16 kRString = 0x00D6;
constexpr quint16 kDbCell = 0x00D7;
constexpr quint16 kXF = 0x00E0;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kSupBook = 0x01AE;
constexpr quint16 kDimensions2 = 0x0000;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kBlank = 0x0201;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kLabel = 0x0204;
constexpr quint16 kBoolErr = 0x0205;
constexpr quint16 kFormula3 = 0x0206;
constexpr quint16 kString = 0x0207;
constexpr quint16 kRow = 0x0208;
constexpr quint16 kIndex = 0x020B;
constexpr quint16 kArray = 0x0221;
constexpr quint16 kTable = 0x0236;
constexpr quint16 kXF3 = 0x0243;
constexpr quint16 kRK3 = 0x027E;
constexpr quint16 kFormula4 = 0x0406;
constexpr quint16 kFormat = 0x041E;
constexpr quint16 kXF4 = 0x0443;
constexpr quint16 kShrFmla34 = 0x04BC;

// Days from the 1900 date system's day 0 to 1904-01-01, the day 0 of a
// workbook saved in the 1904 system.
constexpr double kDias1904 = 1462;

// Limits.
constexpr int kMaxRecord = 2080;
constexpr int kMaxRecordBiff8 = 8224;
constexpr qint64 kMaxFileSize = 0x7FFFFFFF;
// Lists the records fill (sheets, cell formats, number formats, names) are
// looked up by 16-bit indexes: entries beyond these are never used.
constexpr qsizetype kMaxListEntries = 65536;
// A shared formula's text is made once per cell of its range; a range and
// formula whose cells times token bytes pass this is not a real one.
constexpr qint64 kMaxSharedFormulaWork = qint64(1) << 24;

// Messages.
constexpr const char* kDamaged = "File is damaged";
constexpr const char* kEncrypted = "Can not read, file is encrypted";

}  // namespace xlsread
