#pragma once
// The built-in functions of the workbook formula language, by their number
// in the file format: the name a formula text shows and the number of
// arguments of the fixed-argument form.
#include <QLatin1StringView>

namespace xlsread {

struct TExcelFunction {
  unsigned char Args;
  const char* Name;
};

class TExcelFunctions {
 public:
  static constexpr int Count = 357;  // indexes 0 to 356
  // The entry of a function number; index must lie in 0 .. Count - 1.
  static const TExcelFunction& Item(int index);
};

}  // namespace xlsread
