#pragma once
// The dataset family: a current record over a list of rows, with the states,
// navigation, editing and events the business code relies on.
//
// Order of events (every "Before" handler may throw: the step is then aborted
// and the dataset stays as it was; an "After" handler's throw reaches the
// caller with the step already done):
//   Open    : BeforeOpen, rows are read, OnFieldsDefined, OnCalcFields per row, AfterOpen, AfterScroll
//   Close   : BeforeClose, AfterClose
//   Scroll  : (a pending edit or insert is posted first, or cancelled when
//             nothing was changed) BeforeScroll, the move, AfterScroll
//   Append / Insert :
//             (pending edit posted) BeforeInsert, BeforeScroll, empty record,
//             OnNewRecord, AfterInsert, AfterScroll
//   Edit    : BeforeEdit, AfterEdit
//   Post    : OnUpdateData, BeforePost, required fields checked, the write (database or
//             memory), OnCalcFields, AfterPost
//   Cancel  : BeforeCancel, the record restored, AfterCancel
//   Delete  : BeforeDelete, BeforeScroll, the write, AfterDelete, AfterScroll
//   Refresh : BeforeRefresh, rows read again (same record kept by position),
//             AfterRefresh, AfterScroll
//   Field assignment: OnValidate (reads see the new value; a throw keeps the
//             old one), the value is stored, OnChange
//   Lookup field assignment: the key of the lookup row whose result is the
//             value is assigned to the key fields (each as above), OnChange
// While controls are disabled (DisableControls) the grid model hears nothing;
// EnableControls resets it.
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

#include "platform/db/Field.h"

namespace db {

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

enum LocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using LocateOptions = int;

using DataSetEvent = std::function<void(class DataSet&)>;

struct FieldDef {
  QString Name;
  FieldType Type = FieldType::String;
  int Size = 0;
  bool Required = false;
  int Scale = 0;  // places of a number field with places (FieldType::BCD)
};

class DataSet : public QObject {
  Q_OBJECT
 public:
  explicit DataSet(QObject* parent = nullptr);
  ~DataSet() override;

  QString Name() const { return objectName(); }

  void Open();
  void Close();
  bool Active() const { return state_ != DataSetState::Inactive; }
  DataSetState State() const { return state_; }
  void Refresh();

  void First();
  void Next();
  void Prior();
  void Last();
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int RecordCount() const;
  bool IsEmpty() const { return RecordCount() == 0; }
  int RecNo() const;            // 1-based; 0 when there is no current record
  void SetRecNo(int recNo);

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  Field& Fields(int index) const { return *fields_.at(index); }
  Field& FieldByName(const QString& name) const;  // throws when missing
  Field* FindField(const QString& name) const;
  QStringList FieldNames() const;

  // Persistent fields: defined before Open, they keep their properties and
  // handlers across Close/Open. When a dataset has persistent data fields,
  // only those are shown; otherwise every result column becomes a field.
  Field& AddField(const QString& name, FieldType type, int size = 0, bool required = false);
  Field& AddCalcField(const QString& name, FieldType type, int size = 0);
  // A lookup field: its value, on every row, is lookupResultField of the row
  // of lookupDataSet whose lookupKeyFields equal this row's keyFields (both
  // ";"-separated, in the same order); null when there is no such row, when
  // a key is null or while lookupDataSet is closed. Assigning a value writes
  // the key of the lookup row that shows it into the key fields (a null
  // clears them); a value no row shows is refused.
  Field& AddLookupField(const QString& name, FieldType type, int size, const QString& keyFields,
                        DataSet* lookupDataSet, const QString& lookupKeyFields, const QString& lookupResultField);
  std::vector<FieldDef> FieldDefs;  // used by in-memory tables

  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();  // posts a modified record, cancels an untouched one
  // The current record takes the value its stored row got from a write the
  // caller made outside the dataset, as a read of the row would give it: no
  // edit, no events, nothing written. In edit state the value as read moves
  // with it, and a field the user changed keeps the user's value.
  void KeepStoredValue(const QString& fieldName, const QVariant& value);
  bool Modified() const { return modified_; }

  bool Locate(const QString& fieldNames, const QVariantList& values, LocateOptions options = 0);
  bool Locate(const QStringList& fieldNames, const QVariantList& values, LocateOptions options = 0);
  QVariant Lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultField);

  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // Random access for the grid model, without moving the current record.
  // While a record is being inserted it shows as an extra row at its place.
  int ModelRowCount() const;
  QVariant ValueAt(int row, int fieldIndex) const;
  int CurrentRow() const;   // the model row of the current record, -1 for none
  // The field's text (display or edit form) as it reads on another row.
  QString TextAt(int row, int fieldIndex, bool displayText) const;

  // Events (the nineteen the routine library saves and restores, plus
  // BeforeRefresh). Assign a handler; an empty one does nothing.
  DataSetEvent AfterCancel, AfterClose, AfterDelete, AfterEdit, AfterInsert, AfterOpen,
      AfterPost, AfterRefresh, AfterScroll, BeforeCancel, BeforeClose, BeforeDelete,
      BeforeEdit, BeforeInsert, BeforeOpen, BeforePost, BeforeScroll, OnCalcFields,
      OnNewRecord, BeforeRefresh;
  // Run by Open once the result's fields exist, before any control hears of
  // the open: the place to give fields made at the open their labels,
  // formats and flags.
  DataSetEvent OnFieldsDefined;
  // Run first by Post, before BeforePost: the controls bound to the dataset
  // hand in what they hold (and may refuse the record).
  DataSetEvent OnUpdateData;
  // A failed write of a post or a delete: the handler sees the error and may
  // raise another in its place (the record stays as it was).
  using ErrorEvent = std::function<void(DataSet&, const std::exception&)>;
  ErrorEvent OnPostError, OnDeleteError;

  // Used by Field.
  QVariant CurrentValue(int fieldIndex) const;
  void StoreValue(Field& field, const QVariant& value);
  bool IsAssigned(int fieldIndex) const;

 signals:
  void ModelReset();
  void RowChanged(int row);
  void RowInserted(int row);
  void RowRemoved(int row);
  void CurrentRowChanged(int row);
  void StateChanged();

 public:
  using Row = std::vector<QVariant>;

 protected:
  // Filled by subclasses. InternalOpen defines the fields (DefineField) and
  // returns the rows in field order.
  virtual std::vector<Row> InternalOpen() = 0;
  virtual void InternalClose() {}
  virtual void InternalInsert(Row& values, const std::vector<bool>& assigned) {}
  virtual void InternalUpdate(const Row& oldValues, Row& values, const std::vector<bool>& changed) {}
  virtual void InternalDelete(const Row& oldValues) {}
  virtual bool CanModify() const { return true; }

  // Makes sure a field for a result column exists and returns its index in
  // the result; -1 when persistent fields hide the column.
  int DefineField(const QString& name, FieldType type, int size, int precision = 0, int scale = 0,
                  const QString& origin = QString());
  const std::vector<std::unique_ptr<Field>>& FieldObjects() const { return fields_; }
  // For in-memory tables: drop every row, or reorder them.
  void ClearRows();
  // The rows as they stand, and putting back a copy taken earlier (a pending
  // edit or insert is cancelled first; the current record keeps its place
  // when it still exists).
  const std::vector<Row>& Rows() const { return rows_; }
  void RestoreRows(std::vector<Row> rows);
  void SortRows(const std::function<bool(const Row&, const Row&)>& less);

 private:
  void WithErrorHook(const ErrorEvent& hook, const std::function<void()>& write);
  void SetState(DataSetState s);
  void DoScroll(int newRow);
  void CalcRow(Row& row);
  void NotifyRow(int row);
  void BeginRecordChange();
  void StartInsert(bool atEnd);
  bool MatchRow(const Row& row, const std::vector<int>& idx, const QVariantList& values,
                LocateOptions options) const;
  void CheckActive() const;
  // The row the current record reads from (nullptr for none), and a row's
  // value of a field (lookup fields computed from the row's keys).
  const Row* CurrentRowValues() const;
  const Row* ModelRowValues(int row) const;
  QVariant CellValue(const Row& row, int fieldIndex) const;
  QVariant LookupValue(const Field& field, const Row& row) const;
  void AssignLookup(Field& field, const QVariant& value);

  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<Row> rows_;
  Row buffer_;              // the record being edited or inserted
  Row oldBuffer_;
  std::vector<bool> assigned_;
  int cur_ = -1;            // index of the current row, -1 for none
  int insertAt_ = -1;       // where an inserted record will land
  bool eof_ = true;
  bool bof_ = true;
  bool modified_ = false;
  int disableCount_ = 0;
  DataSetState state_ = DataSetState::Inactive;
  Row* calcRow_ = nullptr;
  mutable const Row* peek_ = nullptr;
  std::vector<std::unique_ptr<Field>> pool_;  // dynamic fields between two opens
  // Field index by upper-case name (the first field of a name), kept in
  // step with fields_; and the pool's fields by name during an open.
  void IndexField(const Field& f);
  void RebuildFieldIndex();
  QHash<QString, int> fieldIndex_;
  QMultiHash<QString, size_t> poolIndex_;
  int persistentCount_ = 0;
};

}  // namespace db
