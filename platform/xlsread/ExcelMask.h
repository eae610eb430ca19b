#pragma once
// One number format of a workbook (the text of a FORMAT record) split into
// its sections. The reader only needs to know whether a format shows dates
// or times, which decides between the date and the number cell events.
#include <QString>

#include <array>
#include <optional>

namespace xlsread {

class TExcelMask {
 public:
  // Replaces the sections by those of the text; a text of 256 characters or
  // more raises EXLSReadError "Format string more than 255 characthers".
  void Parse(const QString& format);
  // The date-or-time flag of the first section; false when it is absent.
  bool IsDate() const;
  const QString& Format() const { return format_; }

  int FormatIndex = 0;  // index of the FORMAT record the mask came from

 private:
  struct Section {
    QString text;
    bool dateTime = false;
  };
  static Section ParseSection(const QString& text);

  QString format_;
  // Positive numbers, negative numbers, zero, text.
  std::array<std::optional<Section>, 4> sections_;
};

}  // namespace xlsread
