// The point of sale's records written by two workstations at once: notes
// with the integrity counters, and printer documents.
#include "base/DmTSI.h"
#include "platform/db/Connection.h"
#include "pos/module/dmEcfVexPDV.h"
#include "pos/paf/dmPAFPDV.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// NotaComContadores NUNOTA: inserts the note, stores its digest with the
// counters and commits; answers "OK". Each station waits for the other
// between counting the notes and writing the count, for a short while only:
// under the counter's lock the second station cannot count before the
// first has committed, and then passes the barrier at once.
const RegistroCenario notaComContadores("NotaComContadores", [](TDmTSI& dm, const QStringList& a) {
  TdmPAFPDV paf(dm);
  const qint64 nuNota = a.value(0).toLongLong();
  db::Transaction t(dm.dba);
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA, NUMNOTA, VLRNOTA) VALUES (:N, 1, 10, '2026-01-01 00:00:00', 3, :N, 1)"),
                 {{QStringLiteral("N"), {QVariant(static_cast<qlonglong>(nuNota)), db::FieldType::Integer}}});
  paf.AntesDeGravarContador = [] {
    try {
      Barreira::EsperaEstacao(1500);
    } catch (const std::exception&) {
    }
  };
  paf.GravaMD5Nota(nuNota);
  t.Commit();
  return QStringLiteral("OK");
});

// DocumentosEcf N: records N printer documents of printer 1, each in a
// transaction of its own, the first after both stations are ready; answers
// the NUDOCECF codes of the table comma-separated.
const RegistroCenario documentosEcf("DocumentosEcf", [](TDmTSI& dm, const QStringList& a) {
  TdmEcfVexPDV ecf(dm);
  ecf.CodMaquina = 1;
  QStringList codigos;
  for (int i = 0; i < a.value(0).toInt(); ++i) {
    db::Transaction t(dm.dba);
    if (i == 0) Barreira::EsperaEstacao();
    TDocumentoEcf d;
    d.Tipo = QStringLiteral("RG");
    d.COO = i + 1;
    ecf.RegistraDocumento(d);
    t.Commit();
  }
  for (const QVariant& v : dm.dba.SelectColumn(QStringLiteral("SELECT NUDOCECF FROM TGFDEE ORDER BY NUDOCECF")))
    codigos << v.toString();
  return codigos.join(QLatin1Char(','));
});

// FotoEstoque: takes the day's stock snapshot for yesterday's movement,
// after both stations found it out of date; answers "OK".
const RegistroCenario fotoEstoque("FotoEstoque", [](TDmTSI& dm, const QStringList&) {
  TdmEcfVexPDV ecf(dm);
  ecf.AntesDeAtualizarEstoque = [] { Barreira::EsperaEstacao(); };
  ecf.AtualizaEstoquePAF(QDate::currentDate().addDays(-1));
  return QStringLiteral("OK");
});

}  // namespace

}  // namespace dvtest
