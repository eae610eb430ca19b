#pragma once
// A stand-in for the outside CT-e program: it reads each send file
// "ENV_<key>.txt" of the send folder, takes the key from its A01 record
// and writes the return file "retsai_cte<key>.txt" into the return folder,
// whose first line carries the key from its tenth character.
#include <QString>
#include <QStringList>

namespace dvtest {

class ProgramaCTe {
 public:
  ProgramaCTe(QString pastaEnvio, QString pastaRetorno);
  // The key it answers instead of the file's (a refused or altered key);
  // empty: the file's own.
  QString ChaveResposta;
  // Answers every send file waiting; the keys answered.
  QStringList Atende();

 private:
  QString envio_, retorno_;
};

}  // namespace dvtest
