#include "commercial/notes/dmDezi.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IFrmLimiteVodeDuzu.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace {
namespace dmDezi {

// A note is a real fiscal-coupon invoice when its observation says so and
// every one of its items is linked to a note of a fiscal-coupon TOP; the
// observation text alone exempts nothing.
const char* const kCupom =
    "(COALESCE(C.OBSERVACAO, '') LIKE '%CUPOM FISCAL:%'"
    " AND EXISTS (SELECT 1 FROM TGFITE IC WHERE IC.NUNOTA = C.NUNOTA AND IC.SEQUENCIA > 0)"
    " AND NOT EXISTS (SELECT 1 FROM TGFITE IS2 WHERE IS2.NUNOTA = C.NUNOTA AND IS2.SEQUENCIA > 0"
    "   AND NOT EXISTS (SELECT 1 FROM TGFVAR V JOIN TGFCAB O ON O.NUNOTA = V.NUNOTAORIG"
    "     JOIN TGFTOP T ON T.CODTIPOPER = O.CODTIPOPER"
    "     WHERE V.NUNOTA = IS2.NUNOTA AND V.SEQUENCIA = IS2.SEQUENCIA AND T.CUPOMFISCAL = 'S')))";

}  // namespace dmDezi
}  // namespace

TdmDezi::TdmDezi(TDmTSI& dm) : dm_(dm) { tabFunc_ = static_cast<int>(dm.ParamInteiro(QStringLiteral("TABFUNCCOCA"))); }

QDate TdmDezi::InicioSemana(const QDate& data) {
  // Qt counts Monday = 1 .. Sunday = 7; the week here starts on Sunday.
  return data.addDays(-(data.dayOfWeek() % 7));
}

QList<TdmDezi::Consumo> TdmDezi::ConsumoSemana(TDmTSI& dm, int codParc, const QDate& data, qint64 nuNotaGrupos) {
  // From the Sunday at 00:00 to before the next Sunday at 00:00: a note of
  // Saturday evening and one of the first Sunday's midnight both count.
  const QDate ini = InicioSemana(data);
  const QDate fim = ini.addDays(7);
  db::Query q(nullptr, &dm.dba);
  QStringList sql{
      QStringLiteral("SELECT PRO.CODGRUPOPROD, GRU.DESCRGRUPOPROD, GRU.LIMCURVA_C,"),
      QStringLiteral("  SUM((CASE WHEN C.TIPMOV = 'D' THEN -1 ELSE 1 END) * I.QTDNEG / PRO.ESTMAX) AS CONSUMO"),
      QStringLiteral("FROM TGFCAB C"),
      QStringLiteral("JOIN TGFITE I ON I.NUNOTA = C.NUNOTA AND I.SEQUENCIA > 0"),
      QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = I.CODPROD"),
      QStringLiteral("JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD"),
      QStringLiteral("WHERE C.CODPARC = :CODPARC AND C.DTNEG >= :DATINI AND C.DTNEG < :DATFIM"),
      QStringLiteral("  AND COALESCE(PRO.ESTMAX, 0) <> 0 AND COALESCE(GRU.LIMCURVA_C, 0) <> 0"),
      QStringLiteral("  AND NOT ") + QLatin1String(dmDezi::kCupom)};
  if (nuNotaGrupos > 0)
    sql << QStringLiteral("  AND PRO.CODGRUPOPROD IN (SELECT P2.CODGRUPOPROD FROM TGFITE I2")
        << QStringLiteral("    JOIN TGFPRO P2 ON P2.CODPROD = I2.CODPROD WHERE I2.NUNOTA = :NUNOTA)");
  sql << QStringLiteral("GROUP BY PRO.CODGRUPOPROD, GRU.DESCRGRUPOPROD, GRU.LIMCURVA_C")
      << QStringLiteral("ORDER BY PRO.CODGRUPOPROD");
  q.SQL = sql;
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  auto& pi = q.ParamByName(QStringLiteral("DATINI"));
  pi.Value = ini;
  pi.DataType = db::FieldType::Date;
  auto& pf = q.ParamByName(QStringLiteral("DATFIM"));
  pf.Value = fim;
  pf.DataType = db::FieldType::Date;
  if (nuNotaGrupos > 0) q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNotaGrupos);
  q.Open();
  QList<Consumo> r;
  for (; !q.Eof(); q.Next()) {
    Consumo c;
    c.codGrupoProd = static_cast<int>(q.FieldByName(QStringLiteral("CODGRUPOPROD")).AsInteger());
    c.descrGrupoProd = q.FieldByName(QStringLiteral("DESCRGRUPOPROD")).AsString();
    c.limite = q.FieldByName(QStringLiteral("LIMCURVA_C")).AsFloat();
    c.consumo = q.FieldByName(QStringLiteral("CONSUMO")).AsFloat();
    r << c;
  }
  return r;
}

void TdmDezi::ValidaLimite(qint64 nuNota) {
  if (tabFunc_ == 0) return;
  db::Query cab(nullptr, &dm_.dba);
  cab.SQL = QStringList{
      QStringLiteral("SELECT C.NUNOTA, C.CODPARC, C.DTNEG, C.TIPMOV, PAR.CODTAB, PAR.LIMCRED,"),
      QStringLiteral("  (SELECT MAX(L.LIBERACOES) FROM TGFLIB L WHERE L.NUNOTA = C.NUNOTA) AS LIBERACOES,"),
      QStringLiteral("  CASE WHEN ") + QLatin1String(dmDezi::kCupom) + QStringLiteral(" THEN 'S' ELSE 'N' END AS CUPOM"),
      QStringLiteral("FROM TGFCAB C LEFT JOIN TGFPAR PAR ON PAR.CODPARC = C.CODPARC"),
      QStringLiteral("WHERE C.NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  if (cab.Eof()) return;
  auto txt = [&](const char* c) { return cab.FieldByName(QLatin1String(c)).AsString(); };
  if (txt("TIPMOV") == QLatin1String("D") || txt("CUPOM") == QLatin1String("S") ||
      txt("LIBERACOES").contains(QLatin1String("Limit")))
    return;
  db::Field& codTab = cab.FieldByName(QStringLiteral("CODTAB"));
  db::Field& limCred = cab.FieldByName(QStringLiteral("LIMCRED"));
  if (codTab.IsNull() || codTab.AsInteger() != tabFunc_ || limCred.AsFloat() >= 999999999.0) return;
  const int codParc = static_cast<int>(cab.FieldByName(QStringLiteral("CODPARC")).AsInteger());
  const QDate dtNeg = os::ToQDateTime(cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime()).date();
  // A tolerance keeps a consumption equal to the limit from failing on the
  // last bits of the division.
  for (const Consumo& c : ConsumoSemana(dm_, codParc, dtNeg, nuNota)) {
    if (c.consumo > c.limite + 1e-9) {
      RegistroLimiteVodeDuzu::Instancia().ExibeLimite(nuNota, codParc, dtNeg);
      throw Exception(QStringLiteral("Limite de Zuvo excedido."));
    }
  }
}

void TdmDezi::RevalidaLimite(qint64 nuNota) {
  if (tabFunc_ == 0) return;
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFLIB WHERE NUNOTA = :NUNOTA"), {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  const QString aprovado = dm_.dba
                               .SelectValue(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                            {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                               .toString();
  if (aprovado == QLatin1String("S")) ValidaLimite(nuNota);
}
