// The header dataset's own events: the defaults of a new note, the checks
// before an edit begins, and the reactions to a new operation type, a new
// movement date and a typed note value.
#include "commercial/notes/frmResumo.h"
#include "base/TovQuery.h"
#include "platform/db/Field.h"

void TfrmResumo::LigaEventosDataset() {
  const db::DataSetEvent novo = queTGFCAB->OnNewRecord;
  queTGFCAB->OnNewRecord = [this, novo](db::DataSet& d) {
    if (novo) novo(d);
    d.FieldByName(QStringLiteral("TIPMOV")).SetAsString(QString(Letra()));
  };
}
