#pragma once
// The tables and columns of the connected database, read from the engine's
// own catalogue. Names come back in upper case, as the data model writes them.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/db/Field.h"

namespace db {

class Connection;

enum class TypeClass { Integer, Decimal, Float, Text, Memo, Date, DateTime, Time, Boolean, Blob, Other };

struct ColumnInfo {
  QString name;          // upper case
  QString typeName;      // as the engine declares it, upper case (VARCHAR, INTEGER, ...)
  TypeClass typeClass = TypeClass::Other;
  int size = 0;          // characters for texts, 0 otherwise
  int precision = 0;     // digits for numbers
  int scale = 0;
  bool nullable = true;
  QString defaultText;   // the default as the engine stores it; empty when none
  int position = 0;      // 1-based
  bool primaryKey = false;
};

class Catalogue {
 public:
  explicit Catalogue(Connection& c) : conn_(c) {}
  QStringList Tables();                              // sorted
  bool TableExists(const QString& table);
  const std::vector<ColumnInfo>& Columns(const QString& table);  // in position order
  std::optional<ColumnInfo> Column(const QString& table, const QString& column);
  bool ColumnExists(const QString& table, const QString& column);
  QStringList PrimaryKey(const QString& table);      // in key order
  // A table name from outside must be one of the database's tables before it
  // is put into SQL text. Returns the name as the catalogue spells it or throws.
  QString CheckedTable(const QString& table);
  QString CheckedColumn(const QString& table, const QString& column);
  void Invalidate();                                 // after DDL

 private:
  std::vector<ColumnInfo> ReadColumns(const QString& table);
  Connection& conn_;
  QHash<QString, std::vector<ColumnInfo>> cache_;
  QHash<QString, QStringList> keys_;
  QStringList tables_;
  bool tablesRead_ = false;
};

TypeClass ClassOfDeclaredType(const QString& declared, int* size, int* precision, int* scale);
// The field type of a column of that class and type name (SMALLINT, CHAR, ...).
FieldType FieldTypeOfColumn(TypeClass c, const QString& typeName);

}  // namespace db
