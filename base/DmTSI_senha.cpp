// Password check of the central data module. (Filled in by the login.)
#include "base/DmTSI.h"
#include "platform/Exception.h"

void TDmTSI::ValidaUsuarioSenha(const QString&, const QString&) {
  throw Exception(QStringLiteral("Usuário/Senha inválidos!"));
}
QString TDmTSI::ParamTextoTSDPAR(const QString&) { return QString(); }
