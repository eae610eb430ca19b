/*
 * Finds the release limit that applies to a user for an event and tests a requested release
 * against it. The two public readers share one query and differ only in whether the rows are read
 * locked. DentroDoLimite uses the unlocked reader, so decisions that must not overlap need the
 * locking reader called first, in the same transaction. After the limit is read, its event type
 * and then its period type choose the percentage, monthly or per-event test.
 */
#include "base/security/limiteLiberacao.h"

#include <cmath>

#include "base/DmTSI.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

namespace {

constexpr double kFolga = 1e-9;  // binary noise of currency sums

// Users the liberator substitutes today.
const char* kSubstituidos =
    "(SELECT SUP.CODUSU FROM TSISUPL SUP WHERE SUP.CODUSUSUPL = :CODUSU AND SUP.DTINICIO <= :HOJE"
    " AND (SUP.DTFIM IS NULL OR SUP.DTFIM >= :HOJE))";

}  // namespace

namespace {

// The rows come sorted by limit, greatest first, and only the first is used; its two types come
// with it. Among negative limits -50 therefore wins over -100.
TLimiteLiberador LeLimiteDoLiberador(TDmTSI& dm, int codUsu, int codGrupo, int evento, TDateTime hoje, bool trava) {
  const QString sub = QString::fromLatin1(kSubstituidos);
  db::Query q(nullptr, &dm.dba);
  q.SQL << QStringLiteral("SELECT LIM.TIPOEVENTO, LIM.TIPOLIMITE, LIM.LIMITE FROM TSILIM LIM WHERE LIM.EVENTO = :EVENTO")
        << QStringLiteral("AND ((LIM.CODGRU = 0 AND (LIM.CODUSU = :CODUSU OR LIM.CODUSU IN %1))").arg(sub)
        << QStringLiteral("OR (LIM.CODUSU = 0 AND LIM.CODGRU <> 0 AND (LIM.CODGRU = :CODGRUPO OR LIM.CODGRU IN")
        << QStringLiteral("(SELECT USU.CODGRUPO FROM TSIUSU USU WHERE USU.CODUSU IN %1))))").arg(sub)
        << QStringLiteral("ORDER BY LIM.LIMITE DESC") + (trava ? dm.dba.GetDialect().RowLockSql() : QString());
  q.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  q.ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(codGrupo);
  q.ParamByName(QStringLiteral("HOJE")).SetAsDate(hoje);
  q.Open();
  TLimiteLiberador l;
  // Existe stays false here, which tells "no limit row" apart from a limit of zero.
  if (q.IsEmpty()) return l;
  l.Existe = true;
  l.TipoEvento = q.Fields(0).AsString();
  l.TipoLimite = q.Fields(1).AsString();
  l.Limite = q.Fields(2).AsFloat();
  return l;
}

}  // namespace

TLimiteLiberador LimiteDoLiberador(TDmTSI& dm, int codUsu, int codGrupo, int evento, TDateTime hoje) {
  return LeLimiteDoLiberador(dm, codUsu, codGrupo, evento, hoje, false);
}

TLimiteLiberador TravaLimiteDoLiberador(TDmTSI& dm, int codUsu, int codGrupo, int evento, TDateTime hoje) {
  return LeLimiteDoLiberador(dm, codUsu, codGrupo, evento, hoje, true);
}

bool DentroDoLimite(TDmTSI& dm, int codUsu, int codGrupo, const TChaveLiberacao& chave, const TValoresLiberacao& v,
                    TDateTime hoje, double* limite) {
  const TLimiteLiberador lim = LimiteDoLiberador(dm, codUsu, codGrupo, chave.Evento, hoje);
  // Written before the test for a missing limit, so the caller then receives 0.
  if (limite) *limite = lim.Limite;
  if (!lim.Existe) return false;
  const double x = lim.Limite;
  if (lim.TipoEvento == QLatin1String("P")) {
    double base = v.Total;
    // Without a total, the base is worked back from the limiting value: 50 at 10 percent gives
    // 500, so releasing 75 is 15 percent. With no base at all the release counts as 100 percent.
    if (v.Total == 0 && v.PercLimite != 0) base = v.Limitante / v.PercLimite * 100;
    const double p = base != 0 ? v.Liberado / base * 100 : 100;
    return x >= 0 ? x >= p - kFolga : x <= p + kFolga;
  }
  if (lim.TipoLimite == QLatin1String("M")) {
    // The excesses the liberator (or those he substitutes) released this
    // month, from its first second to its last. A refusal is no release;
    // a request whose REPROVADO was never set was not refused and counts.
    int ano = 0, mes = 0, dia = 0;
    os::DecodeDate(hoje, ano, mes, dia);
    const TDateTime inicio = os::EncodeDate(ano, mes, 1);
    const TDateTime fim = (mes == 12 ? os::EncodeDate(ano + 1, 1, 1) : os::EncodeDate(ano, mes + 1, 1)) - 1.0 / 86400;
    db::Query q(nullptr, &dm.dba);
    // The request being decided is left out by its full key, because its own excess is added
    // below; otherwise deciding it again would count it twice.
    q.SQL << QStringLiteral("SELECT SUM(LIB.VLRLIBERADO - LIB.VLRLIMITE) FROM TSILIB LIB WHERE LIB.EVENTO = :EVENTO")
          << QStringLiteral("AND LIB.DHLIB BETWEEN :INICIO AND :FIM AND COALESCE(LIB.REPROVADO, 'N') <> 'S'")
          << QStringLiteral("AND (LIB.CODUSULIB = :CODUSU OR LIB.CODUSULIB IN %1)").arg(QString::fromLatin1(kSubstituidos))
          << QStringLiteral("AND NOT (LIB.NUCHAVE = :NUCHAVE AND LIB.TABELA = :TABELA AND LIB.SEQUENCIA = :SEQUENCIA")
          << QStringLiteral("AND LIB.SEQCASCATA = :SEQCASCATA)");
    q.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(chave.Evento);
    q.ParamByName(QStringLiteral("INICIO")).SetAsDateTime(inicio);
    q.ParamByName(QStringLiteral("FIM")).SetAsDateTime(fim);
    q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
    q.ParamByName(QStringLiteral("HOJE")).SetAsDate(hoje);
    q.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(chave.NuChave);
    q.ParamByName(QStringLiteral("TABELA")).SetAsString(chave.Tabela);
    q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(chave.Sequencia);
    q.ParamByName(QStringLiteral("SEQCASCATA")).SetAsInteger(chave.SeqCascata);
    q.Open();
    const double mes_ = q.Fields(0).IsNull() ? 0 : q.Fields(0).AsFloat();
    // With a limit of 100, releasing 130 over 100 adds 30: after 60 released this month it passes
    // (90), after 75 it fails (105).
    return x >= (v.Liberado - v.Limitante) + mes_ - kFolga;
  }
  if (x >= 0) return v.Liberado - v.Limitante <= x + kFolga;
  // A negative limit bounds the shortfall: with -20, releasing 85 against 100 passes and 75 does
  // not.
  return v.Limitante - v.Liberado <= std::fabs(x) + kFolga;
}
