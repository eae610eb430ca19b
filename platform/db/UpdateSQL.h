#pragma once
// Insert, modify and delete statements that a query runs when its posted or
// deleted rows are written. :NAME is the field's new value, :OLD_NAME the
// value the row had when it was read.
#include <QObject>
#include <QStringList>

namespace db {

class UpdateSQL : public QObject {
  Q_OBJECT
 public:
  explicit UpdateSQL(QObject* parent = nullptr) : QObject(parent) {}
  QStringList InsertSQL;
  QStringList ModifySQL;
  QStringList DeleteSQL;
};

}  // namespace db
