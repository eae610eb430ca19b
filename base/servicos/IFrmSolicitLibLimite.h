#pragma once
// The release request ("Solicitação de Liberação de Limites") as the engines
// ask for it: a business rule that fails records the request (TSILIB) and
// aborts its operation; a liberator decides it, and the operation passes
// when it is repeated. The program's windows (RegistraJanelasDmTSI) register
// the request dialog; the default, with nobody to ask, records nothing and
// raises "Cancelado a pedido do usuário.", as the dialog closed without OK.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"
#include "platform/num/Decimal.h"

class TServicoSolicitLibLimite : public QObject {
 public:
  explicit TServicoSolicitLibLimite(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmSolicitLibLimite"));
  }
  // Records or updates the request and, with mostrarDialogo, shows the
  // dialog; raises "Cancelado a pedido do usuário." when it is not closed
  // with OK.
  virtual void RegistrarSolicitacao(qint64 nuChave, int evento, const QString& tabela, num::Decimal vlrAtual,
                                    num::Decimal vlrLimite, num::Decimal vlrTotal, bool mostrarDialogo,
                                    int sequencia = 0, const QString& observacao = QString(), int nuCll = 0);
};
using RegistroSolicitLibLimite = TRegistroServico<TServicoSolicitLibLimite>;

// The registered request service (the default until one is).
inline TServicoSolicitLibLimite& SolicitLibLimite() { return RegistroSolicitLibLimite::Instancia(); }
