#include "base/servicos/IFrmSolicitLibLimite.h"

#include "platform/Exception.h"

void TServicoSolicitLibLimite::RegistrarSolicitacao(qint64, int, const QString&, num::Decimal, num::Decimal,
                                                    num::Decimal, bool, int, const QString&, int) {
  throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
}
