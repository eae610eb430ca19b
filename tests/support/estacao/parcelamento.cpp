// A title split into instalments by two workstations at once: each reads
// the title as its user would see it, waits for the other to read it too,
// then splits it.
#include <QThread>
#include <QVariantMap>

#include "base/DmTSI.h"
#include "finance/titles/parcelar.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// ParcelaTitulo NUFIN PARCELAS: answers "OK" and the NUFIN of the rows, or
// "RECUSADO" and the refusal.
const RegistroCenario parcelaTitulo("ParcelaTitulo", [](TDmTSI& dm, const QStringList& a) {
  const qint64 nuFin = a.value(0).toLongLong();
  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT DTALTER, VLRDESDOB, VLRDESC, VLRJURO, VLRMULTA, DESDOBRAMENTO, DTVENC, DHBAIXA, NURENEG"
                          " FROM TGFFIN WHERE NUFIN = :N")};
  q.ParamByName(QStringLiteral("N")).SetValue(nuFin);
  q.Open();
  QVariantMap visto;
  for (int k = 0; k < q.FieldCount(); ++k) visto[q.Fields(k).FieldName().toUpper()] = q.Fields(k).Value();
  q.Close();
  QThread::msleep(800);
  parcelar::TOpcoes o;
  o.Tipo = parcelar::JuroSimples;
  o.Parcelas = a.value(1).toInt();
  try {
    QStringList numeros;
    for (qint64 n : parcelar::Parcela(dm.dba, nuFin, o, visto, false, false)) numeros << QString::number(n);
    return QStringLiteral("OK ") + numeros.join(QLatin1Char(','));
  } catch (const std::exception& e) {
    return QStringLiteral("RECUSADO ") + ::MensagemDe(e);
  }
});

}  // namespace

}  // namespace dvtest
