#pragma once
// The records of sheet layout and printing: row heights and formats, column
// widths and formats, outline levels, merged areas, window options, frozen
// panes, zoom, page setup, margins, header and footer sections and the
// sheet's protection options. Each handler reads a record body and writes
// into one sheet; a short body raises nothing.
#include <QByteArray>
#include <QString>

namespace xls {

class TSheet;

// Whether the reader hands records of this type to ReadLayoutRecord (all of
// them but PASSWORD, which the reader places itself).
bool IsLayoutRecord(quint16 type);

// cellBudget limits how many cells merged areas may mark; an area beyond it
// is left out (and false returned) so that a damaged record cannot fill the
// memory with cells.
bool ReadLayoutRecord(quint16 type, const QByteArray& body, TSheet& sheet, qint64& cellBudget);

// The left, centre and right sections of a header or footer text ("&L",
// "&C" and "&R" codes); a section whose code is missing is left untouched.
void SplitHeaderFooter(const QString& text, QString& left, QString& center, QString& right);

}  // namespace xls
