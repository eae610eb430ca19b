#include "platform/db/Params.h"

#include <QHash>
#include <QSet>

#include "platform/db/Errors.h"
#include "platform/os/Regional.h"

namespace db {

QString Param::AsString() const {
  if (IsNull()) return QString();
  if (Value.typeId() == QMetaType::Double) return os::FloatToStr(Value.toDouble());
  if (Value.typeId() == QMetaType::QDateTime) return os::DateTimeToStr(os::FromQDateTime(Value.toDateTime()));
  return Value.toString();
}
qint64 Param::AsInteger() const { return IsNull() ? 0 : Value.toLongLong(); }
double Param::AsFloat() const { return IsNull() ? 0 : Value.toDouble(); }
TDateTime Param::AsDateTime() const {
  if (IsNull()) return 0;
  if (Value.typeId() == QMetaType::QDateTime) return os::FromQDateTime(Value.toDateTime());
  if (Value.typeId() == QMetaType::QDate) return os::FromQDate(Value.toDate());
  return Value.toDouble();
}
void Param::SetAsDateTime(TDateTime v) {
  Value = os::ToQDateTime(v);
  DataType = FieldType::DateTime;
}
void Param::SetAsDate(TDateTime v) {
  Value = os::ToQDateTime(os::DateOf(v));
  DataType = FieldType::Date;
}

Param* Params::FindParam(const QString& name) const {
  auto inPlace = [&]() -> Param* {
    for (const auto& p : items_)
      if (p->Name.compare(name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
  };
  // A few parameters are searched in place; a long list through its index.
  constexpr size_t kIndexFrom = 16;
  if (items_.size() < kIndexFrom) return inPlace();
  if (index_.isEmpty())
    for (const auto& p : items_) {
      const QString key = p->Name.toCaseFolded();
      if (!index_.contains(key)) index_.insert(key, p.get());
    }
  const auto it = index_.constFind(name.toCaseFolded());
  if (it != index_.cend() && it.value()->Name.compare(name, Qt::CaseInsensitive) == 0) return it.value();
  // Not in the index: a name changed since it was built, or the name is
  // not there at all.
  Param* p = inPlace();
  if (p) index_.clear();
  return p;
}

Param& Params::ParamByName(const QString& name) const {
  Param* p = FindParam(name);
  if (!p) throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name));
  return *p;
}

Param& Params::CreateParam(const QString& name, FieldType type, ParamDirection dir) {
  index_.clear();
  items_.push_back(std::make_unique<Param>(name, type, dir));
  return *items_.back();
}

void Params::Rebuild(const QStringList& names) {
  // Names match without case, through hashes: a text of hundreds of bound
  // values (a list of codes) costs no pairwise comparison of its names.
  QHash<QString, size_t> old;
  old.reserve(static_cast<qsizetype>(items_.size()));
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]) old.insert(items_[i]->Name.toCaseFolded(), i);
  QSet<QString> seen;
  std::vector<std::unique_ptr<Param>> next;
  for (const QString& n : names) {
    const QString key = n.toCaseFolded();
    if (seen.contains(key)) continue;
    seen.insert(key);
    std::unique_ptr<Param> kept;
    if (const auto it = old.constFind(key); it != old.constEnd() && items_[*it]) kept = std::move(items_[*it]);
    next.push_back(kept ? std::move(kept) : std::make_unique<Param>(n));
  }
  items_ = std::move(next);
  index_.clear();
}

}  // namespace db
