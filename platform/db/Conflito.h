#pragma once
// The refusal of a save whose rows another user changed after this user
// read them: the screen then reads them again. One text for every place
// that checks a row as read.
#include <QString>

namespace db {

inline QString MensagemRegistroAlterado() {
  return QStringLiteral("Registro alterado por outro usuário. Os dados serão lidos novamente.");
}

}  // namespace db
