// Service contracts by two workstations at once: one order imported into
// two contracts, two contacts added to one partner, and the same purchase
// orders of a closing plan generated twice. Each reads what it will change,
// waits for the other to have read it too, then writes.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Erros.h"
#include "platform/db/Connection.h"
#include "services/contracts/contratos.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// ImportaPedidoContrato CONTRATO NUNOTA: "OK n" or "RECUSADO" and why.
const RegistroCenario importaPedidoContrato("ImportaPedidoContrato", [](TDmTSI& dm, const QStringList& a) {
  const qint64 contrato = a.value(0).toLongLong();
  const qint64 nuNota = a.value(1).toLongLong();
  if (!contratos::PedidosParaImportar(dm.dba, contrato).contains(nuNota)) return QStringLiteral("RECUSADO não oferecido");
  Barreira::EsperaEstacao();
  try {
    return QStringLiteral("OK %1").arg(contratos::ImportaPedido(dm, contrato, nuNota));
  } catch (const std::exception& e) {
    return QStringLiteral("RECUSADO ") + ::MensagemDe(e);
  }
});

// NovoContatoParceiro CODPARC NOME: the new contact's code.
const RegistroCenario novoContatoParceiro("NovoContatoParceiro", [](TDmTSI& dm, const QStringList& a) {
  dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(MAX(CODCONTATO), 0) FROM TGFCTT WHERE CODPARC = :P"),
                     {{QStringLiteral("P"), {a.value(0).toLongLong()}}});
  Barreira::EsperaEstacao();
  return QString::number(contratos::NovoContato(dm, a.value(0).toLongLong(), a.value(1)));
});

// PedidosCompraPlano CONTRATO GRUPO PRODUTOS: "OK" and the orders, or
// "RECUSADO" and why.
const RegistroCenario pedidosCompraPlano("PedidosCompraPlano", [](TDmTSI& dm, const QStringList& a) {
  const qint64 contrato = a.value(0).toLongLong();
  const qint64 grupo = a.value(1).toLongLong();
  QList<qint64> produtos;
  for (const QString& p : a.value(2).split(QLatin1Char(','))) produtos << p.toLongLong();
  dm.dba.SelectValue(QStringLiteral("SELECT SUM(QTDPED) FROM TCSCPR WHERE NUMCONTRATO = :C AND GRUPO = :G"),
                     {{QStringLiteral("C"), {contrato}}, {QStringLiteral("G"), {grupo}}});
  Barreira::EsperaEstacao();
  try {
    QStringList notas;
    for (qint64 n : contratos::GeraPedidosCompra(dm, contrato, grupo, produtos, 1511)) notas << QString::number(n);
    return QStringLiteral("OK ") + notas.join(QLatin1Char(','));
  } catch (const std::exception& e) {
    return QStringLiteral("RECUSADO ") + ::MensagemDe(e);
  }
});

// BaixaProvisaoContrato CONTRATO NUFIN: settles or reverses the provision
// as read before the wait: "OK" or "RECUSADO" and why.
const RegistroCenario baixaProvisaoContrato("BaixaProvisaoContrato", [](TDmTSI& dm, const QStringList& a) {
  const QVariantMap lida =
      conv::Linha(dm.dba, QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :N"), {{QStringLiteral("N"), {a.value(1).toLongLong()}}});
  Barreira::EsperaEstacao();
  try {
    contratos::BaixaEstornaProvisoes(dm, a.value(0).toLongLong(), {lida});
    return QStringLiteral("OK");
  } catch (const std::exception& e) {
    return QStringLiteral("RECUSADO ") + ::MensagemDe(e);
  }
});

}  // namespace

}  // namespace dvtest
