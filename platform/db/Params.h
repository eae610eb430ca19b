#pragma once
// Named parameters of a query or stored routine.
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/db/Field.h"
#include "platform/os/DateTime.h"

namespace db {

enum class ParamDirection { Input, Output, InputOutput, Result };

class Param {
 public:
  explicit Param(QString name, FieldType type = FieldType::Unknown, ParamDirection dir = ParamDirection::Input)
      : Name(std::move(name)), DataType(type), Direction(dir) {}
  QString Name;
  FieldType DataType;
  ParamDirection Direction;
  QVariant Value;

  bool IsNull() const { return !Value.isValid() || Value.isNull(); }
  void Clear() { Value = QVariant(); }
  QString AsString() const;
  qint64 AsInteger() const;
  double AsFloat() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const { return Value.toBool(); }
  void SetAsString(const QString& v) { Value = v; DataType = FieldType::String; }
  void SetAsInteger(qint64 v) { Value = QVariant(static_cast<qlonglong>(v)); DataType = FieldType::Integer; }
  void SetAsFloat(double v) { Value = v; DataType = FieldType::Float; }
  void SetAsDateTime(TDateTime v);
  void SetAsDate(TDateTime v);
  void SetAsBoolean(bool v) { Value = v; DataType = FieldType::Boolean; }
  void SetValue(const QVariant& v) { Value = v; }
};

class Params {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  Param& operator[](int i) { return *items_.at(i); }
  const Param& operator[](int i) const { return *items_.at(i); }
  Param* FindParam(const QString& name) const;
  Param& ParamByName(const QString& name) const;  // throws when missing
  Param& CreateParam(const QString& name, FieldType type = FieldType::Unknown,
                     ParamDirection dir = ParamDirection::Input);
  void Clear() {
    items_.clear();
    index_.clear();
  }
  // Rebuilds the list from names in order of first appearance, keeping the
  // values of names that were already there.
  void Rebuild(const QStringList& names);

 private:
  std::vector<std::unique_ptr<Param>> items_;
  // Long lists (a selection of hundreds of notes binds one parameter per
  // note): the first parameter of each case-folded name, built on the first
  // look-up and dropped when the list changes.
  mutable QHash<QString, Param*> index_;
};

}  // namespace db
