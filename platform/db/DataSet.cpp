#include "platform/db/DataSet.h"

#include <algorithm>
#include <cmath>

#include "platform/db/Errors.h"

namespace db {

namespace {

// The handler runs from a copy: a handler may replace the dataset's event
// while it runs (a screen that swaps its after-post rule for the length of
// a batch), which would otherwise destroy the function being executed.
void Fire(const DataSetEvent& e, DataSet& ds) {
  if (!e) return;
  const DataSetEvent copia = e;
  copia(ds);
}

bool IsNullV(const QVariant& v) { return !v.isValid() || v.isNull(); }

}  // namespace

DataSet::DataSet(QObject* parent) : QObject(parent) {}
DataSet::~DataSet() = default;

void DataSet::CheckActive() const {
  if (!Active())
    throw EDatabaseError(QStringLiteral("%1: Não é possível executar esta operação com o conjunto de dados fechado.").arg(Name()));
}

void DataSet::SetState(DataSetState s) {
  if (state_ == s) return;
  state_ = s;
  if (!ControlsDisabled()) emit StateChanged();
}

// ---- fields ---------------------------------------------------------------

Field* DataSet::FindField(const QString& name) const {
  // Names come mostly in upper case already: that lookup needs no copy.
  auto it = fieldIndex_.constFind(name);
  if (it == fieldIndex_.cend()) {
    const QString upper = name.toUpper();
    if (upper == name) return nullptr;
    it = fieldIndex_.constFind(upper);
    if (it == fieldIndex_.cend()) return nullptr;
  }
  return fields_[static_cast<size_t>(it.value())].get();
}

void DataSet::IndexField(const Field& f) {
  const QString key = f.FieldName().toUpper();
  if (!fieldIndex_.contains(key)) fieldIndex_.insert(key, f.index_);
}

void DataSet::RebuildFieldIndex() {
  fieldIndex_.clear();
  persistentCount_ = 0;
  for (const auto& f : fields_) {
    IndexField(*f);
    if (f->persistent_) ++persistentCount_;
  }
}

Field& DataSet::FieldByName(const QString& name) const {
  Field* f = FindField(name);
  if (!f) throw EDatabaseError(QStringLiteral("%1: Campo '%2' não encontrado.").arg(Name(), name));
  return *f;
}

QStringList DataSet::FieldNames() const {
  QStringList out;
  for (const auto& f : fields_) out << f->FieldName();
  return out;
}

Field& DataSet::AddField(const QString& name, FieldType type, int size, bool required) {
  if (Active()) throw EDatabaseError(QStringLiteral("%1: Não é possível incluir campos com o conjunto de dados aberto.").arg(Name()));
  if (FindField(name)) throw EDatabaseError(QStringLiteral("%1: Campo '%2' duplicado.").arg(Name(), name));
  auto f = std::make_unique<Field>(this, name, type, size);
  f->Required = required;
  f->persistent_ = true;
  f->index_ = FieldCount();
  fields_.push_back(std::move(f));
  IndexField(*fields_.back());
  ++persistentCount_;
  return *fields_.back();
}

Field& DataSet::AddCalcField(const QString& name, FieldType type, int size) {
  if (Active()) throw EDatabaseError(QStringLiteral("%1: Não é possível incluir campos com o conjunto de dados aberto.").arg(Name()));
  auto f = std::make_unique<Field>(this, name, type, size, FieldKind::Calculated);
  f->persistent_ = true;
  f->index_ = FieldCount();
  fields_.push_back(std::move(f));
  IndexField(*fields_.back());
  ++persistentCount_;
  return *fields_.back();
}

Field& DataSet::AddLookupField(const QString& name, FieldType type, int size, const QString& keyFields,
                               DataSet* lookupDataSet, const QString& lookupKeyFields,
                               const QString& lookupResultField) {
  if (Active()) throw EDatabaseError(QStringLiteral("%1: Não é possível incluir campos com o conjunto de dados aberto.").arg(Name()));
  if (FindField(name)) throw EDatabaseError(QStringLiteral("%1: Campo '%2' duplicado.").arg(Name(), name));
  const auto keys = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  const auto lookupKeys = lookupKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (!lookupDataSet || keys.isEmpty() || keys.size() != lookupKeys.size() || lookupResultField.trimmed().isEmpty())
    throw EDatabaseError(QStringLiteral("%1: Definição de pesquisa incompleta no campo '%2'.").arg(Name(), name));
  auto f = std::make_unique<Field>(this, name, type, size, FieldKind::Lookup);
  f->persistent_ = true;
  f->index_ = FieldCount();
  f->KeyFields = keyFields;
  f->LookupDataSet = lookupDataSet;
  f->LookupKeyFields = lookupKeyFields;
  f->LookupResultField = lookupResultField.trimmed();
  Field* campo = f.get();
  connect(lookupDataSet, &QObject::destroyed, this, [campo, lookupDataSet] {
    if (campo->LookupDataSet == lookupDataSet) campo->LookupDataSet = nullptr;
  });
  fields_.push_back(std::move(f));
  IndexField(*fields_.back());
  ++persistentCount_;
  return *fields_.back();
}

int DataSet::DefineField(const QString& name, FieldType type, int size, int precision, int scale,
                         const QString& origin) {
  bool hasPersistentData = false;
  for (const auto& f : fields_) {
    if (persistentCount_ == 0) break;
    if (!f->persistent_) continue;
    if (f->Kind() == FieldKind::Data) hasPersistentData = true;
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) {
      if (f->Kind() != FieldKind::Data) return -1;
      if (f->size_ == 0 && size > 0) f->size_ = size;
      if (f->type_ == FieldType::Unknown) f->type_ = type;
      if (f->Origin.isEmpty()) f->Origin = origin;
      return f->index_;
    }
  }
  if (hasPersistentData) return -1;
  if (FindField(name)) return -1;  // duplicate column name
  std::unique_ptr<Field> field;
  // The first field of the pool with that name and type, as the pool's order
  // gives them. A dataset reopened on the same columns asks for them in the
  // pool's own order: while it does (no persistent fields, every field so
  // far taken from the pool in order), the next one is the pool's next
  // entry and no index of the pool is needed.
  const size_t next = fields_.size();
  if (persistentCount_ == 0 && poolIndex_.isEmpty() && next < pool_.size() && pool_[next] &&
      pool_[next]->type_ == type && pool_[next]->FieldName() == name) {
    field = std::move(pool_[next]);
  } else {
    if (poolIndex_.isEmpty())
      for (size_t i = 0; i < pool_.size(); ++i)
        if (pool_[i]) poolIndex_.insert(pool_[i]->FieldName().toUpper(), i);
    const QString key = name.toUpper();
    size_t best = pool_.size();
    const auto [first, last] = poolIndex_.equal_range(key);
    for (auto it = first; it != last; ++it) {
      const size_t i = it.value();
      if (pool_[i] && pool_[i]->type_ == type && i < best) best = i;
    }
    if (best < pool_.size()) field = std::move(pool_[best]);
  }
  if (!field) field = std::make_unique<Field>(this, name, type, size);
  field->size_ = size;
  field->Precision = precision;
  field->Scale = scale;
  field->Origin = origin;
  field->index_ = FieldCount();
  fields_.push_back(std::move(field));
  IndexField(*fields_.back());
  return fields_.back()->index_;
}

// ---- open and close ---------------------------------------------------------

void DataSet::Open() {
  if (Active()) return;
  Fire(BeforeOpen, *this);
  // Dynamic fields of the last open wait in the pool; a column of the same
  // name and type takes its field object back, so handlers set on it stay.
  std::vector<std::unique_ptr<Field>> keep;
  for (auto& f : fields_) {
    if (f->persistent_) keep.push_back(std::move(f));
    else pool_.push_back(std::move(f));
  }
  fields_ = std::move(keep);
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->index_ = static_cast<int>(i);
  RebuildFieldIndex();
  poolIndex_.clear();  // made when a column does not come in the pool's order (DefineField)
  std::vector<Row> rows;
  try {
    rows = InternalOpen();
  } catch (...) {
    pool_.clear();
    poolIndex_.clear();
    throw;
  }
  pool_.clear();
  poolIndex_.clear();
  Fire(OnFieldsDefined, *this);
  for (auto& r : rows) r.resize(fields_.size());
  rows_ = std::move(rows);
  for (auto& r : rows_) CalcRow(r);
  cur_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
  modified_ = false;
  state_ = DataSetState::Browse;
  if (!ControlsDisabled()) {
    emit ModelReset();
    emit StateChanged();
  }
  Fire(AfterOpen, *this);
  Fire(AfterScroll, *this);
}

void DataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose, *this);
  InternalClose();
  rows_.clear();
  buffer_.clear();
  oldBuffer_.clear();
  cur_ = -1;
  bof_ = eof_ = true;
  modified_ = false;
  state_ = DataSetState::Inactive;
  if (!ControlsDisabled()) {
    emit ModelReset();
    emit StateChanged();
  }
  Fire(AfterClose, *this);
}

void DataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeRefresh, *this);
  const int keepRow = cur_;
  std::vector<Row> rows = InternalOpen();
  for (auto& r : rows) r.resize(fields_.size());
  rows_ = std::move(rows);
  for (auto& r : rows_) CalcRow(r);
  cur_ = rows_.empty() ? -1 : std::clamp(keepRow, 0, static_cast<int>(rows_.size()) - 1);
  bof_ = cur_ <= 0;
  eof_ = rows_.empty();
  if (!ControlsDisabled()) emit ModelReset();
  Fire(AfterRefresh, *this);
  Fire(AfterScroll, *this);
}

void DataSet::CalcRow(Row& row) {
  if (!OnCalcFields) return;
  bool any = false;
  for (const auto& f : fields_)
    if (f->Kind() == FieldKind::Calculated) {
      any = true;
      row[f->index_] = QVariant();
    }
  if (!any) return;
  const DataSetState saved = state_;
  state_ = DataSetState::CalcFields;
  calcRow_ = &row;
  try {
    OnCalcFields(*this);
  } catch (...) {
    state_ = saved;
    calcRow_ = nullptr;
    throw;
  }
  state_ = saved;
  calcRow_ = nullptr;
}

// ---- navigation ------------------------------------------------------------

int DataSet::RecordCount() const { return Active() ? static_cast<int>(rows_.size()) : 0; }

int DataSet::RecNo() const {
  if (state_ == DataSetState::Insert) return 0;
  return cur_ + 1;
}

void DataSet::DoScroll(int newRow) {
  Fire(BeforeScroll, *this);
  cur_ = newRow;
  if (!ControlsDisabled()) emit CurrentRowChanged(CurrentRow());
  Fire(AfterScroll, *this);
}

void DataSet::First() {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeScroll, *this);
  cur_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
  if (!ControlsDisabled()) emit CurrentRowChanged(CurrentRow());
  Fire(AfterScroll, *this);
}

void DataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeScroll, *this);
  cur_ = static_cast<int>(rows_.size()) - 1;
  eof_ = true;
  bof_ = rows_.empty();
  if (!ControlsDisabled()) emit CurrentRowChanged(CurrentRow());
  Fire(AfterScroll, *this);
}

int DataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  if (distance == 0 || rows_.empty()) {
    if (rows_.empty()) bof_ = eof_ = true;
    return 0;
  }
  if ((distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  const int last = static_cast<int>(rows_.size()) - 1;
  int target = cur_ + distance;
  bof_ = eof_ = false;
  if (target > last) {
    target = last;
    eof_ = true;
  } else if (target < 0) {
    target = 0;
    bof_ = true;
  }
  const int moved = target - cur_;
  DoScroll(target);
  return moved;
}

void DataSet::Next() { MoveBy(1); }
void DataSet::Prior() { MoveBy(-1); }

void DataSet::SetRecNo(int recNo) {
  CheckActive();
  CheckBrowseMode();
  if (recNo < 1 || recNo > static_cast<int>(rows_.size())) return;
  bof_ = recNo == 1;
  eof_ = false;
  DoScroll(recNo - 1);
}

// ---- editing ---------------------------------------------------------------

void DataSet::BeginRecordChange() {
  assigned_.assign(fields_.size(), false);
  modified_ = false;
}

void DataSet::Append() { StartInsert(true); }
void DataSet::Insert() { StartInsert(false); }

void DataSet::StartInsert(bool atEnd) {
  CheckActive();
  CheckBrowseMode();
  if (!CanModify()) throw EDatabaseError(QStringLiteral("%1: Não é possível alterar um conjunto de dados somente leitura.").arg(Name()));
  Fire(BeforeInsert, *this);
  Fire(BeforeScroll, *this);
  insertAt_ = atEnd ? static_cast<int>(rows_.size()) : (cur_ < 0 ? 0 : cur_);
  buffer_.assign(fields_.size(), QVariant());
  oldBuffer_.assign(fields_.size(), QVariant());
  BeginRecordChange();
  state_ = DataSetState::Insert;
  if (!ControlsDisabled()) emit RowInserted(insertAt_);
  try {
    Fire(OnNewRecord, *this);
  } catch (...) {
    state_ = DataSetState::Browse;
    if (!ControlsDisabled()) emit RowRemoved(insertAt_);
    throw;
  }
  modified_ = false;
  bof_ = eof_ = false;
  if (!ControlsDisabled()) {
    emit StateChanged();
    emit CurrentRowChanged(CurrentRow());
  }
  Fire(AfterInsert, *this);
  Fire(AfterScroll, *this);
}

void DataSet::Edit() {
  CheckActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
  if (rows_.empty()) {
    Append();
    return;
  }
  if (!CanModify()) throw EDatabaseError(QStringLiteral("%1: Não é possível alterar um conjunto de dados somente leitura.").arg(Name()));
  Fire(BeforeEdit, *this);
  buffer_ = rows_[cur_];
  oldBuffer_ = rows_[cur_];
  BeginRecordChange();
  SetState(DataSetState::Edit);
  Fire(AfterEdit, *this);
}

// Runs the write; a failure goes through the error hook, which may raise
// the error the user should see instead. Without a hook, or when the hook
// returns, the original error travels on.
void DataSet::WithErrorHook(const ErrorEvent& hook, const std::function<void()>& write) {
  try {
    write();
  } catch (const std::exception& e) {
    if (hook) hook(*this, e);
    throw;
  }
}

void DataSet::Post() {
  CheckActive();
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
  Fire(OnUpdateData, *this);
  Fire(BeforePost, *this);
  for (const auto& f : fields_) {
    if (f->Kind() == FieldKind::Data && f->Required && IsNullV(buffer_[f->index_]))
      throw EDatabaseError(QStringLiteral("Campo '%1' deve ter um valor.").arg(f->DisplayName()));
  }
  if (state_ == DataSetState::Insert) {
    WithErrorHook(OnPostError, [&] { InternalInsert(buffer_, assigned_); });
    CalcRow(buffer_);
    rows_.insert(rows_.begin() + insertAt_, buffer_);
    cur_ = insertAt_;
  } else {
    std::vector<bool> changed(fields_.size(), false);
    for (size_t i = 0; i < fields_.size(); ++i)
      changed[i] = assigned_[i] && !(buffer_[i] == oldBuffer_[i] && IsNullV(buffer_[i]) == IsNullV(oldBuffer_[i]));
    WithErrorHook(OnPostError, [&] { InternalUpdate(oldBuffer_, buffer_, changed); });
    CalcRow(buffer_);
    rows_[cur_] = buffer_;
  }
  buffer_.clear();
  oldBuffer_.clear();
  modified_ = false;
  state_ = DataSetState::Browse;
  if (!ControlsDisabled()) {
    emit RowChanged(cur_);
    emit StateChanged();
  }
  Fire(AfterPost, *this);
}

void DataSet::Cancel() {
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
  Fire(BeforeCancel, *this);
  const bool wasInsert = state_ == DataSetState::Insert;
  buffer_.clear();
  oldBuffer_.clear();
  modified_ = false;
  state_ = DataSetState::Browse;
  if (wasInsert) {
    if (cur_ >= static_cast<int>(rows_.size())) cur_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.empty();
    bof_ = rows_.empty() || cur_ == 0;
  }
  if (!ControlsDisabled()) {
    if (wasInsert) emit RowRemoved(insertAt_);
    else emit RowChanged(cur_);
    emit StateChanged();
    emit CurrentRowChanged(CurrentRow());
  }
  Fire(AfterCancel, *this);
}

void DataSet::CheckBrowseMode() {
  if (!Active()) return;
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
    if (modified_) Post();
    else Cancel();
  }
}

void DataSet::Delete() {
  CheckActive();
  if (state_ == DataSetState::Insert) {
    Cancel();
    return;
  }
  if (rows_.empty()) throw EDatabaseError(QStringLiteral("%1: Operação não permitida em um conjunto de dados vazio.").arg(Name()));
  if (!CanModify()) throw EDatabaseError(QStringLiteral("%1: Não é possível alterar um conjunto de dados somente leitura.").arg(Name()));
  Fire(BeforeDelete, *this);
  Fire(BeforeScroll, *this);
  WithErrorHook(OnDeleteError, [&] { InternalDelete(rows_[cur_]); });
  const int removed = cur_;
  rows_.erase(rows_.begin() + cur_);
  buffer_.clear();
  oldBuffer_.clear();
  modified_ = false;
  state_ = DataSetState::Browse;
  if (cur_ >= static_cast<int>(rows_.size())) cur_ = static_cast<int>(rows_.size()) - 1;
  eof_ = rows_.empty();
  bof_ = rows_.empty() || cur_ == 0;
  if (!ControlsDisabled()) {
    emit RowRemoved(removed);
    emit StateChanged();
    emit CurrentRowChanged(CurrentRow());
  }
  Fire(AfterDelete, *this);
  Fire(AfterScroll, *this);
}

// ---- values ----------------------------------------------------------------

const DataSet::Row* DataSet::CurrentRowValues() const {
  if (peek_) return peek_;
  switch (state_) {
    case DataSetState::CalcFields: return calcRow_;
    case DataSetState::Edit:
    case DataSetState::Insert: return &buffer_;
    case DataSetState::Browse: return cur_ >= 0 ? &rows_[cur_] : nullptr;
    case DataSetState::Inactive: return nullptr;
  }
  return nullptr;
}

QVariant DataSet::CurrentValue(int i) const {
  if (i < 0 || i >= FieldCount()) return QVariant();
  const Row* r = CurrentRowValues();
  return r ? CellValue(*r, i) : QVariant();
}

QVariant DataSet::CellValue(const Row& row, int i) const {
  const Field& f = *fields_[i];
  if (f.IsLookup()) return LookupValue(f, row);
  return i < static_cast<int>(row.size()) ? row[i] : QVariant();
}

QVariant DataSet::LookupValue(const Field& field, const Row& row) const {
  DataSet* lookup = field.LookupDataSet;
  if (!lookup || !lookup->Active()) return QVariant();
  QVariantList keys;
  for (const QString& k : field.KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const Field* kf = FindField(k.trimmed());
    if (!kf || kf->IsLookup()) return QVariant();
    const QVariant v = kf->index_ < static_cast<int>(row.size()) ? row[kf->index_] : QVariant();
    if (IsNullV(v)) return QVariant();
    keys << v;
  }
  return lookup->Lookup(field.LookupKeyFields, keys, field.LookupResultField);
}

void DataSet::AssignLookup(Field& field, const QVariant& value) {
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
    throw EDatabaseError(QStringLiteral("%1: O conjunto de dados não está em modo de edição ou inclusão.").arg(Name()));
  if (field.ReadOnly) throw EDatabaseError(QStringLiteral("Campo '%1' não pode ser modificado.").arg(field.DisplayName()));
  const QStringList keys = field.KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  const QStringList lookupKeys = field.LookupKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  std::vector<Field*> targets;
  for (const QString& k : keys) targets.push_back(&FieldByName(k.trimmed()));
  if (IsNullV(value)) {
    for (Field* t : targets) t->Clear();
  } else {
    DataSet* lookup = field.LookupDataSet;
    if (!lookup) throw EDatabaseError(QStringLiteral("%1: Definição de pesquisa incompleta no campo '%2'.").arg(Name(), field.FieldName()));
    lookup->CheckActive();
    const std::vector<int> result{lookup->FieldByName(field.LookupResultField).Index()};
    std::vector<int> source;
    for (const QString& k : lookupKeys) source.push_back(lookup->FieldByName(k.trimmed()).Index());
    const Row* found = nullptr;
    for (const Row& r : lookup->rows_)
      if (lookup->MatchRow(r, result, {value}, 0)) {
        found = &r;
        break;
      }
    if (!found)
      throw EDatabaseError(QStringLiteral("Campo '%1': valor '%2' não encontrado na lista.")
                               .arg(field.DisplayName(), field.TextOf(value)));
    for (size_t k = 0; k < targets.size(); ++k) targets[k]->SetValue((*found)[source[k]]);
  }
  NotifyRow(CurrentRow());
  if (field.OnChange) field.OnChange(field);
}

bool DataSet::IsAssigned(int i) const {
  return (state_ == DataSetState::Edit || state_ == DataSetState::Insert) && i >= 0 &&
         i < static_cast<int>(assigned_.size()) && assigned_[i];
}

void DataSet::StoreValue(Field& field, const QVariant& value) {
  const int i = field.index_;
  if (state_ == DataSetState::CalcFields) {
    if (field.Kind() != FieldKind::Calculated)
      throw EDatabaseError(QStringLiteral("Campo '%1' não pode ser modificado.").arg(field.DisplayName()));
    (*calcRow_)[i] = value;
    return;
  }
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
    throw EDatabaseError(QStringLiteral("%1: O conjunto de dados não está em modo de edição ou inclusão.").arg(Name()));
  if (field.IsLookup()) {
    AssignLookup(field, value);
    return;
  }
  if (field.ReadOnly || field.IsCalculated())
    throw EDatabaseError(QStringLiteral("Campo '%1' não pode ser modificado.").arg(field.DisplayName()));
  QVariant old = buffer_[i];
  buffer_[i] = value;
  if (field.OnValidate) {
    try {
      field.OnValidate(field);
    } catch (...) {
      buffer_[i] = old;
      throw;
    }
  }
  assigned_[i] = true;
  modified_ = true;
  NotifyRow(CurrentRow());
  if (field.OnChange) field.OnChange(field);
}

// In edit state the record's value as read moves to the stored one too (a
// post then checks the row as it is stored now), and so does the value
// being edited unless the user changed that field.
void DataSet::KeepStoredValue(const QString& fieldName, const QVariant& value) {
  CheckActive();
  const bool editando = state_ == DataSetState::Edit;
  if ((state_ != DataSetState::Browse && !editando) || cur_ < 0 || cur_ >= static_cast<int>(rows_.size()))
    throw EDatabaseError(QStringLiteral("%1: sem registro atual.").arg(Name()));
  Field& f = FieldByName(fieldName);
  if (f.IsLookup() || f.IsCalculated() || f.index_ >= static_cast<int>(rows_[cur_].size()))
    throw EDatabaseError(QStringLiteral("Campo '%1' não pode ser modificado.").arg(f.DisplayName()));
  const QVariant stored = f.Coerce(value);
  if (editando) {
    const size_t i = static_cast<size_t>(f.index_);
    const bool alterado = i < buffer_.size() && i < oldBuffer_.size() &&
                          !(buffer_[i] == oldBuffer_[i] && IsNullV(buffer_[i]) == IsNullV(oldBuffer_[i]));
    if (i < oldBuffer_.size()) oldBuffer_[i] = stored;
    if (!alterado && i < buffer_.size()) buffer_[i] = stored;
  }
  rows_[cur_][f.index_] = stored;
  NotifyRow(CurrentRow());
}

void DataSet::NotifyRow(int row) {
  if (!ControlsDisabled() && row >= 0) emit RowChanged(row);
}

int DataSet::ModelRowCount() const {
  return RecordCount() + (state_ == DataSetState::Insert ? 1 : 0);
}

int DataSet::CurrentRow() const {
  if (state_ == DataSetState::Insert) return insertAt_;
  return cur_;
}

const DataSet::Row* DataSet::ModelRowValues(int row) const {
  if (!Active()) return nullptr;
  if (state_ == DataSetState::Insert && row == insertAt_) return &buffer_;
  if (state_ == DataSetState::Edit && row == cur_) return &buffer_;
  if (state_ == DataSetState::Insert && row > insertAt_) --row;
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[row];
}

QVariant DataSet::ValueAt(int row, int fieldIndex) const {
  if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount()) return QVariant();
  const Row* r = ModelRowValues(row);
  return r ? CellValue(*r, fieldIndex) : QVariant();
}

QString DataSet::TextAt(int row, int fieldIndex, bool displayText) const {
  if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount()) return QString();
  const Row* r = ModelRowValues(row);
  if (!r) return QString();
  struct Peek {
    const Row*& slot;
    const Row* saved;
    ~Peek() { slot = saved; }
  } guard{peek_, peek_};
  peek_ = r;
  const Field& f = Fields(fieldIndex);
  return displayText ? f.DisplayText() : f.Text();
}

void DataSet::ClearRows() {
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) Cancel();
  rows_.clear();
  cur_ = -1;
  bof_ = eof_ = true;
  if (!ControlsDisabled()) emit ModelReset();
}

void DataSet::RestoreRows(std::vector<Row> rows) {
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) Cancel();
  for (auto& r : rows) r.resize(fields_.size());
  rows_ = std::move(rows);
  cur_ = rows_.empty() ? -1 : std::clamp(cur_, 0, static_cast<int>(rows_.size()) - 1);
  bof_ = cur_ <= 0;
  eof_ = rows_.empty();
  if (!ControlsDisabled()) {
    emit ModelReset();
    emit CurrentRowChanged(CurrentRow());
  }
}

void DataSet::SortRows(const std::function<bool(const Row&, const Row&)>& less) {
  CheckBrowseMode();
  std::stable_sort(rows_.begin(), rows_.end(), less);
  cur_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
  if (!ControlsDisabled()) emit ModelReset();
}

// ---- locate ----------------------------------------------------------------

bool DataSet::MatchRow(const Row& row, const std::vector<int>& idx, const QVariantList& values,
                       LocateOptions options) const {
  for (size_t k = 0; k < idx.size(); ++k) {
    const Field& f = *fields_[idx[k]];
    const QVariant have = f.IsLookup() ? LookupValue(f, row) : row[idx[k]];
    const QVariant& want = values.value(static_cast<int>(k));
    if (IsNullV(want) || IsNullV(have)) {
      if (IsNullV(want) != IsNullV(have)) return false;
      continue;
    }
    if (IsTextType(f.DataType()) || f.DataType() == FieldType::Unknown) {
      const QString a = have.toString();
      const QString b = want.toString();
      const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
      if (options & loPartialKey) {
        if (!a.startsWith(b, cs)) return false;
      } else if (a.compare(b, cs) != 0) {
        return false;
      }
    } else if (IsNumericType(f.DataType())) {
      QVariant w;
      try {
        w = f.Coerce(want);
      } catch (const Exception&) {
        return false;
      }
      if (std::fabs(have.toDouble() - w.toDouble()) > 1e-9) return false;
    } else {
      QVariant w;
      try {
        w = f.Coerce(want);
      } catch (const Exception&) {
        return false;
      }
      if (have != w) return false;
    }
  }
  return true;
}

bool DataSet::Locate(const QString& fieldNames, const QVariantList& values, LocateOptions options) {
  return Locate(fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts), values, options);
}

bool DataSet::Locate(const QStringList& fieldNames, const QVariantList& values, LocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  std::vector<int> idx;
  for (const QString& n : fieldNames) idx.push_back(FieldByName(n.trimmed()).Index());
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    if (MatchRow(rows_[r], idx, values, options)) {
      bof_ = eof_ = false;
      DoScroll(r);
      return true;
    }
  }
  return false;
}

QVariant DataSet::Lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultField) {
  CheckActive();
  std::vector<int> idx;
  for (const QString& n : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    idx.push_back(FieldByName(n.trimmed()).Index());
  const int res = FieldByName(resultField).Index();
  for (const auto& row : rows_)
    if (MatchRow(row, idx, keyValues, 0)) return row[res];
  return QVariant();
}

void DataSet::DisableControls() { ++disableCount_; }

void DataSet::EnableControls() {
  if (disableCount_ > 0 && --disableCount_ == 0) {
    emit ModelReset();
    emit StateChanged();
    emit CurrentRowChanged(CurrentRow());
  }
}

}  // namespace db
