// Number-format masks: which formats show dates or times.
#include <gtest/gtest.h>

#include "platform/xlsread/ExcelMask.h"
#include "platform/xlsread/XLSReadError.h"

using xlsread::TExcelMask;

TEST(XlsReadMask, DateOrTimeFormats) {
  struct Case {
    const char* format;
    bool date;
  } const cases[] = {
      {"dd/mm/yyyy", true},
      {"d-mmm-yy", true},
      {"h:mm AM/PM", true},
      {"[h]:mm:ss", true},
      {"mm:ss.0", true},          // the decimal point comes first: still a time
      {"[$-416]dd/mm/yyyy", true},
      {"[MM]", true},             // elapsed minutes
      {"\"Dia \"d", true},        // quoted text, then a date part
      {"dd/mm/yy;0.00", true},    // only the first section counts
      {"0.00", false},
      {"#,##0", false},
      {"0%", false},
      {"# ?/?", false},
      {"DD/MM/YYYY", false},      // upper-case letters are literals
      {"0\" dias\"", false},      // a quoted word with d, a and s after a digit
      {"0.00;dd/mm/yy", false},
      {"0 \"dms\"", false},
      {"#,##0.00 h", false},      // a digit placeholder first: not a date
      {"\\d0", false},            // an escaped d
      {"_d0", false},             // the character after "_" is literal
      {"[Red]0", false},
      {"[$R$-416] #,##0.00", false},
      {"am/pm", false},           // twelve-hour markers mark nothing
      {"a/p", false},
      {"General", false},
      {"@", false},
      {";dd/mm/yy", false},       // the first section is absent
      {"", false},
  };
  for (const Case& c : cases) {
    TExcelMask mask;
    mask.Parse(QString::fromUtf8(c.format));
    EXPECT_EQ(mask.IsDate(), c.date) << c.format;
  }
}

TEST(XlsReadMask, FormatLength) {
  TExcelMask mask;
  mask.Parse(QString(255, QLatin1Char('d')));
  EXPECT_TRUE(mask.IsDate());
  try {
    mask.Parse(QString(300, QLatin1Char('0')));
    FAIL() << "no exception";
  } catch (const xlsread::EXLSReadError& e) {
    EXPECT_EQ(e.Message(), "Format string more than 255 characthers");
  }
}
