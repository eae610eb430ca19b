#pragma once
// Whether a note was confirmed by another user while this one was typing:
// screens call VerificaNotaConfirmada before they save a change to a note
// or to something that belongs to it. The status is read by the one shared
// TdmNotaConf (created on first use, owned by the central data module whose
// connection it reads; the reference clears itself when the instance goes).
#include <QObject>

class TDmTSI;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TdmNotaConf : public QObject {
 public:
  explicit TdmNotaConf(TDmTSI& dm, QObject* dono = nullptr);

  // "SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA" (TGFCAB_ERR in the
  // error-table mode of the commercial module).
  db::Query* queStatus = nullptr;
  // The note's stored status (empty when the note is not there).
  QString StatusNota(qint64 nuNota);

 private:
  TDmTSI& dm_;
};

TdmNotaConf& DmNotaConf();

// Nothing while the dataset inserts a row or when its STATUSNOTA is already
// "L". Otherwise, when the stored status differs from the dataset's, the
// dataset's edit is cancelled and "A nota foi CONFIRMADA enquanto você
// digitava." raised. The dataset has the columns NUNOTA and STATUSNOTA.
void VerificaNotaConfirmada(db::DataSet& ds);
