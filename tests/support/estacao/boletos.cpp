// Numbers of boletos drawn by a workstation after the barrier, each in a
// transaction of its own as a print does: bank numbers of an account or of
// the user's print queue, and duplicate numbers of a company.
#include "base/DmTSI.h"
#include "finance/collection/bankslip/dmNossoNumero.h"
#include "platform/db/Connection.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// NumerosBoleto conta CONTA N | fila CONTA N | duplicata PRIMEIRO N CODEMP:
// answers the sequences (or duplicate numbers) drawn, comma-separated.
const RegistroCenario numerosBoleto("NumerosBoleto", [](TDmTSI& dm, const QStringList& a) {
  TDMNossoNumeroFinanceiro nn(dm);
  const QString tipo = a.value(0);
  const qint64 arg = a.value(1).toLongLong();
  const int n = a.value(2).toInt();
  QStringList numeros;
  Barreira::EsperaEstacao();
  for (int i = 0; i < n; ++i) {
    db::Transaction t(dm.dba);
    if (tipo == QLatin1String("duplicata")) {
      numeros << QString::number(nn.DefineNumeroDuplicata(0, arg + i, a.value(3).toInt()));
    } else {
      qint64 sequencia = 0;
      QString numero;
      nn.MontaNossoNumero(static_cast<int>(arg), sequencia, numero, 0, 0, QDate(2030, 1, 1));
      numeros << QString::number(sequencia);
    }
    t.Commit();
  }
  return numeros.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest
