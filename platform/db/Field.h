#pragma once
#include <QString>
#include <QVariant>
#include <functional>

#include "platform/os/DateTime.h"

namespace num {
class Decimal;
}

namespace db {

class DataSet;

enum class FieldType {
  Unknown, String, FixedChar, Memo, SmallInt, Integer, LargeInt,
  Float, BCD, Boolean, Date, Time, DateTime, Blob
};
// Data fields hold a result column; calculated fields are filled by the
// dataset's OnCalcFields; lookup fields show a column of another dataset's
// row found by key (see DataSet::AddLookupField).
enum class FieldKind { Data, Calculated, Lookup };

bool IsNumericType(FieldType t);
bool IsIntegerType(FieldType t);
bool IsTextType(FieldType t);
bool IsDateTimeType(FieldType t);
// The field type that keeps a value of that kind (a text for unknown kinds).
FieldType FieldTypeOfValue(const QVariant& v);
// Whether a text stands for true, as flag columns and typed values write it:
// "TRUE", "T", "S", "1", "Y" or "V", in any case, blanks around it ignored.
bool TextMeansTrue(const QString& text);

// One column of a dataset, read and written through the dataset's current
// record. Assigning a value needs the dataset in edit or insert mode (a
// calculated field is written while OnCalcFields runs). A text longer than
// Size() is cut to Size() characters.
class Field {
 public:
  Field(DataSet* owner, QString name, FieldType type, int size = 0, FieldKind kind = FieldKind::Data);
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  const QString& FieldName() const { return name_; }
  FieldType DataType() const { return type_; }
  FieldKind Kind() const { return kind_; }
  int Size() const { return size_; }
  int Index() const;
  DataSet& Owner() const { return *owner_; }
  // True for calculated and lookup fields alike: no column of the database
  // stands behind them, so they are never read from nor written to it.
  bool IsCalculated() const { return kind_ != FieldKind::Data; }
  bool IsLookup() const { return kind_ == FieldKind::Lookup; }

  bool IsNull() const;
  void Clear();
  QVariant Value() const;           // invalid QVariant when null
  void SetValue(const QVariant& v);

  QString AsString() const;
  // The text AsString would give for a value this field keeps (Coerce's result).
  QString TextOf(const QVariant& v) const;
  qint64 AsInteger() const;
  double AsFloat() const;
  // The value as an exact decimal, 0 when null: a number with places (a
  // DECIMAL(p,s) column, or the places the query gave the column) at those
  // places, any other number at the billionth, each taken from the shortest
  // text that reads back to the value kept (so 35.33 is 35.33, never the
  // double's binary neighbour); a text read as a typed number.
  num::Decimal AsDecimal() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  void SetAsString(const QString& v);
  void SetAsInteger(qint64 v);
  void SetAsFloat(double v);
  // An amount: a number field with places takes it rounded once to them
  // from its digits (halves away from zero, as the database rounds), never
  // through a double first.
  void SetAsDecimal(const num::Decimal& v);
  void SetAsDateTime(TDateTime v);
  void SetAsBoolean(bool v);

  // Text for editing and display: OnGetText when assigned, else AsString
  // (DisplayText applies DisplayFormat to numbers and dates).
  QString Text() const;
  QString DisplayText() const;
  // Text typed by a user: OnSetText when assigned, else SetAsString.
  void SetText(const QString& text);
  QString DisplayName() const { return DisplayLabel.isEmpty() ? name_ : DisplayLabel; }
  // Gives the field another type (smallint against integer columns); the
  // dataset must be closed.
  void ChangeDataType(FieldType type);
  // Width of a text field (the longest text it keeps).
  void SetSize(int size) { size_ = size; }
  // Defined by code before the dataset opened (keeps its handlers across
  // reopenings), as opposed to made from a result column.
  bool Persistent() const { return persistent_; }

  // Converts any value to what this field stores (text cut to Size, numbers
  // read with the regional settings, dates as TDateTime-compatible QDateTime).
  QVariant Coerce(const QVariant& v) const;
  // A number field's value of any kind as a double (texts in the regional
  // format or with a point).
  QVariant CoerceNumber(const QVariant& v) const;

  QString DisplayLabel;
  int DisplayWidth = 0;
  int Precision = 0;
  int Scale = 0;
  bool ReadOnly = false;
  bool Visible = true;
  bool Required = false;
  QString DisplayFormat;
  QString EditMask;
  // Horizontal alignment of the value in edits and grids; none (the
  // default) puts numbers on the right and everything else on the left.
  Qt::Alignment Alignment = {};
  QString Origin;  // TABLE.COLUMN when the field comes from a table column
  // A secret value (a password column): its display text and grids show it
  // masked, grids never edit it, exports leave it out.
  bool Secreto = false;

  // Lookup fields: the ";"-separated fields of this dataset whose values are
  // searched in LookupKeyFields of LookupDataSet; the value is that row's
  // LookupResultField. The dataset forgets LookupDataSet when that
  // dataset is destroyed first.
  QString KeyFields;
  DataSet* LookupDataSet = nullptr;
  QString LookupKeyFields;
  QString LookupResultField;

  std::function<void(Field&)> OnChange;
  std::function<void(Field&)> OnValidate;   // a throw refuses the value
  std::function<void(const Field&, QString& text, bool displayText)> OnGetText;
  std::function<void(Field&, const QString& text)> OnSetText;

 private:
  friend class DataSet;
  DataSet* owner_;
  QString name_;
  FieldType type_;
  int size_;
  FieldKind kind_;
  int index_ = -1;
  bool persistent_ = false;
};

}  // namespace db
