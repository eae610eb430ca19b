#pragma once
// Opens a dataset's read-only columns to the code for a while: the columns
// a person may not edit are written by the code that fills the dataset, and
// are read-only again when this goes.
#include <QStringList>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace db {

class EscritaLivre {
 public:
  explicit EscritaLivre(DataSet& t) : t_(t) {
    for (const QString& n : t.FieldNames()) {
      Field& f = t.FieldByName(n);
      if (f.ReadOnly) fixas_ << n;
      f.ReadOnly = false;
    }
  }
  ~EscritaLivre() {
    for (const QString& n : fixas_) t_.FieldByName(n).ReadOnly = true;
  }
  EscritaLivre(const EscritaLivre&) = delete;
  EscritaLivre& operator=(const EscritaLivre&) = delete;

 private:
  DataSet& t_;
  QStringList fixas_;
};

}  // namespace db
