/*
 * Turns amounts or saved percentages into TGFRAT rows for a note (ORIGEM 'E') or a title (ORIGEM
 * 'F'). For orders and for replaced titles, SQL sums the values per key and GravaRateioSomado
 * converts the sorted sums into percentages. The product method does its own arithmetic, because
 * discounts, freight and retained ISS sit on the note's header and have to be spread first. The
 * criterion method copies stored percentages and fills in missing codes. Rows go in through
 * Insere, inside the transaction that also deletes the rows they replace and raises RATEADO on the
 * document.
 */
#include "finance/dmCriterioRateio.h"

#include <QCoreApplication>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/sqltexto.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace {
namespace dmCriterioRateio {

// "(COL IN (:P0, ...) OR COL IN (...))" with its binds added to the list.
QString ListaIn(const QString& coluna, const QList<qint64>& numeros, const QString& prefixo, conv::Binds& binds) {
  // The condition's binds are appended to what the list already holds, so a caller may put its own
  // first, as ApagaAutomaticas does with ORIGEM. The prefix keeps the numbered names apart from
  // the other binds of the same statement.
  const TCondicaoCodigos cond = CondicaoListaCodigos(coluna, numeros, prefixo);
  binds.append(ValoresCodigos(cond));
  return cond.Texto;
}

// A TGFRAT row to be written: five codes that form its key, and its share. In GravaRateioSomado
// perc first holds a summed amount and is turned into a percentage in place afterwards.
struct TLinhaRateio {
  qint64 nat = 0, cus = 0, proj = 0, parc = 0, site = 0;
  Decimal perc;
};

// DIGITADO goes in as 'N', which is what lets ApagaAutomaticas take these rows out on the next
// run. The account is bound as an integer even when the caller passes an empty QVariant, so the
// parameter keeps its type.
void Insere(db::Connection& c, const QString& origem, qint64 numero, const TLinhaRateio& l, const QVariant& ctaCtb) {
  TDmTSI& dm = DmTSI();
  c.ExecSQL(QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, CODPARC, CODSITE, CODCTACTB,"
                           " PERCRATEIO, CODUSU, DTALTER, DIGITADO) VALUES (:ORIGEM, :NUFIN, :CODNAT, :CODCENCUS, :CODPROJ,"
                           " :CODPARC, :CODSITE, :CODCTACTB, :PERCRATEIO, :CODUSU, :DTALTER, 'N')"),
            {{QStringLiteral("ORIGEM"), conv::Txt(origem)},
             {QStringLiteral("NUFIN"), conv::Int(numero)},
             {QStringLiteral("CODNAT"), conv::Int(l.nat)},
             {QStringLiteral("CODCENCUS"), conv::Int(l.cus)},
             {QStringLiteral("CODPROJ"), conv::Int(l.proj)},
             {QStringLiteral("CODPARC"), conv::Int(l.parc)},
             {QStringLiteral("CODSITE"), conv::Int(l.site)},
             {QStringLiteral("CODCTACTB"), {ctaCtb, db::FieldType::Integer}},
             {QStringLiteral("PERCRATEIO"), conv::Num(l.perc.Valor())},
             {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
             {QStringLiteral("DTALTER"), conv::DataHora(dm.DataHoraServidor())}});
}

// A null DIGITADO counts as 'N' and is deleted too; rows marked 'S' stay. It begins no
// transaction: the caller must hold one, or a failure in the inserts that follow would leave the
// document without its old rows.
void ApagaAutomaticas(db::Connection& c, const QString& origem, const QList<qint64>& numeros) {
  conv::Binds b{{QStringLiteral("ORIGEM"), conv::Txt(origem)}};
  c.ExecSQL(QStringLiteral("DELETE FROM TGFRAT WHERE ORIGEM = :ORIGEM AND COALESCE(DIGITADO, 'N') <> 'S' AND ") +
                ListaIn(QStringLiteral("NUFIN"), numeros, QStringLiteral("N"), b),
            b);
}

// Summed rows (NAT, CUS, PROJ, PARC, SITE, VALOR) written as percentages
// of their total for every target; the last key takes the rest of 100.
bool GravaRateioSomado(db::Connection& c, const QString& origem, const QList<QVariantMap>& linhas,
                       const QList<qint64>& destinos) {
  // A single row would be 100 percent on one key, which is no split, so nothing is written and
  // false tells the caller to leave RATEADO alone.
  if (linhas.size() <= 1) return false;
  Decimal total;
  for (const QVariantMap& l : linhas) total += num::Dec(l.value(QStringLiteral("VALOR")).toDouble());
  // The total is the divisor below. Amounts that cancel out, such as 50 and -50, allow no
  // percentages.
  if (total.Zero()) return false;
  QList<TLinhaRateio> chaves;
  for (const QVariantMap& l : linhas) {
    TLinhaRateio k{l.value("CODNAT").toLongLong(), l.value("CODCENCUS").toLongLong(), l.value("CODPROJ").toLongLong(),
                   l.value("CODPARC").toLongLong(), l.value("CODSITE").toLongLong(), {}};
    const Decimal v = num::Dec(l.value(QStringLiteral("VALOR")).toDouble());
    // Comparing with the last key alone is enough because the queries sort by the same five codes.
    // Equal neighbours still occur: SQL groups NULL and 0 apart, while toLongLong reads both as 0.
    // Dropping the ORDER BY would let duplicate keys through.
    if (!chaves.isEmpty() && chaves.last().nat == k.nat && chaves.last().cus == k.cus && chaves.last().proj == k.proj &&
        chaves.last().parc == k.parc && chaves.last().site == k.site)
      chaves.last().perc += v;
    else {
      k.perc = v;
      chaves.append(k);
    }
  }
  Decimal soma;
  for (int i = 0; i < chaves.size(); ++i) {
    // Shares are rounded to six places, so the last one is taken as the remainder to make the sum
    // exactly 100. Amounts 10, 10 and 10 give 33.333333 twice and then 100 - 66.666666 =
    // 33.333334.
    chaves[i].perc = i + 1 == chaves.size() ? (Decimal::Inteiro(100) - soma).Arredonda(6)
                                            : chaves[i].perc.Dividido(total).Vezes(Decimal::Inteiro(100)).Arredonda(6);
    soma += chaves[i].perc;
  }
  // The percentages are the same for each target, whatever its own value; no accounting account is
  // set on these rows.
  for (qint64 d : destinos)
    for (const TLinhaRateio& k : chaves) Insere(c, origem, d, k, QVariant());
  return true;
}

}  // namespace dmCriterioRateio
}  // namespace

// Replaces the document's apportionment by a copy of the criterion's rows, which are stored in the
// same table under ORIGEM 'C' with the criterion's code in NUFIN.
void TdmCriterioRateioFinanceiro::RateiaPorCriterio(const QString& origem, qint64 numero, qint64 codCriterio) {
  db::Connection& c = DmTSI().dba;
  db::Transaction tr(c);
  // This delete does not look at DIGITADO, so rows typed by hand are replaced as well, unlike in
  // ApagaAutomaticas.
  c.ExecSQL(QStringLiteral("DELETE FROM TGFRAT WHERE ORIGEM = :ORIGEM AND NUFIN = :NUMUNICO"),
            {{QStringLiteral("ORIGEM"), conv::Txt(origem)}, {QStringLiteral("NUMUNICO"), conv::Int(numero)}});
  QVariantMap doc;
  // The document's own codes serve as defaults for the criterion's empty ones. The title query
  // brings no CODSITE, so for a title a site of 0 stays 0. If the document is not found the map is
  // empty and the defaults are 0.
  if (origem == QLatin1String("E"))
    doc = conv::Linhas(c, QStringLiteral("SELECT CODNAT, CODCENCUS, CODPROJ, CODPARC, CODSITE FROM TGFCAB WHERE NUNOTA = :N"),
                                   {{QStringLiteral("N"), conv::Int(numero)}})
              .value(0);
  else if (origem == QLatin1String("F"))
    doc = conv::Linhas(c, QStringLiteral("SELECT CODNAT, CODCENCUS, CODPROJ, CODPARC FROM TGFFIN WHERE NUFIN = :N"),
                                   {{QStringLiteral("N"), conv::Int(numero)}})
              .value(0);
  for (const QVariantMap& r : conv::Linhas(
           c, QStringLiteral("SELECT * FROM TGFRAT WHERE ORIGEM = 'C' AND NUFIN = :C"), {{QStringLiteral("C"), conv::Int(codCriterio)}})) {
    // Zero or null in the criterion means "take it from the document". A criterion row with CODNAT
    // 0 and CODCENCUS 12, applied to a note with CODNAT 300, is written with 300 and 12.
    auto cod = [&](const char* col) {
      const qint64 v = r.value(QLatin1String(col)).toLongLong();
      return v == 0 ? doc.value(QLatin1String(col)).toLongLong() : v;
    };
    // The percentage is copied as saved; unlike the other methods, this one does not bring the
    // last row up to 100.
    dmCriterioRateio::TLinhaRateio l{cod("CODNAT"), cod("CODCENCUS"), cod("CODPROJ"), cod("CODPARC"), cod("CODSITE"),
                                     num::Dec(r.value(QStringLiteral("PERCRATEIO")).toDouble())};
    dmCriterioRateio::Insere(c, origem, numero, l, r.value(QStringLiteral("CODCTACTB")));
  }
  // COALESCE makes a null flag count as 'N', and the condition leaves a document that is already
  // marked untouched.
  if (origem == QLatin1String("E"))
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET RATEADO = 'S' WHERE NUNOTA = :N AND COALESCE(RATEADO, 'N') <> 'S'"),
              {{QStringLiteral("N"), conv::Int(numero)}});
  else if (origem == QLatin1String("F"))
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET RATEADO = 'S' WHERE NUFIN = :N AND COALESCE(RATEADO, 'N') <> 'S'"),
              {{QStringLiteral("N"), conv::Int(numero)}});
  tr.Commit();
}

// Splits a note by the nature, cost centre and project of its items. Returns false without
// changing anything when the note is missing, its operation type rules this out, no item departs
// from the header's codes, the item amounts are zero or typed rows exist.
bool TdmCriterioRateioFinanceiro::RateiaPorProdutoGrupo(qint64 nuNota) {
  TDmTSI& dm = DmTSI();
  db::Connection& c = dm.dba;
  const QVariantMap cab = conv::Linhas(c, QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :N"),
                                                   {{QStringLiteral("N"), conv::Int(nuNota)}})
                              .value(0);
  if (cab.isEmpty()) return false;
  const QString rat = c.SelectValue(QStringLiteral("SELECT RATAUTPROD FROM TGFTOP WHERE CODTIPOPER = :C AND DHALTER = :D"),
                                    {{QStringLiteral("C"), conv::Int(cab.value("CODTIPOPER").toLongLong())},
                                     {QStringLiteral("D"), {cab.value("DHTIPOPER"), db::FieldType::DateTime}}})
                          .toString()
                          .trimmed();
  // Just 'N' turns the split off. An empty RATAUTPROD, or an operation type version that is not
  // found, lets it go on.
  if (rat == QLatin1String("N")) return false;
  const qint64 natCab = cab.value("CODNAT").toLongLong(), cusCab = cab.value("CODCENCUS").toLongLong(),
               projCab = cab.value("CODPROJ").toLongLong();
  // Each code is looked up on the product, then on its group, then on the header, with 0 and null
  // both meaning "not set". The three are resolved separately, so a row may mix sources. Items
  // with USOPROD 'D' are left out, and CLASSE separates 'S' items from the others because the
  // header amounts apply to them differently. The ORDER BY keeps the classes of one key together
  // for the loop below.
  const QList<QVariantMap> linhas = conv::Linhas(
      c,
      QStringLiteral(
          "SELECT NAT, CUS, PROJ, CLASSE, SUM(VALOR) AS VALOR FROM (SELECT"
          " CASE WHEN COALESCE(PRO.CODNAT, 0) <> 0 THEN PRO.CODNAT WHEN COALESCE(GRU.CODNAT, 0) <> 0 THEN GRU.CODNAT ELSE :NATCAB END AS NAT,"
          " CASE WHEN COALESCE(PRO.CODCENCUS, 0) <> 0 THEN PRO.CODCENCUS WHEN COALESCE(GRU.CODCENCUS, 0) <> 0 THEN GRU.CODCENCUS ELSE :CUSCAB END AS CUS,"
          " CASE WHEN COALESCE(PRO.CODPROJ, 0) <> 0 THEN PRO.CODPROJ WHEN COALESCE(GRU.CODPROJ, 0) <> 0 THEN GRU.CODPROJ ELSE :PROJCAB END AS PROJ,"
          " CASE WHEN ITE.USOPROD = 'S' THEN 'S' ELSE 'O' END AS CLASSE,"
          " COALESCE(ITE.VLRTOT, 0) + COALESCE(ITE.VLRSUBST, 0) + COALESCE(ITE.VLRIPI, 0) - COALESCE(ITE.VLRDESC, 0)"
          " - COALESCE(ITE.VLRREPRED, 0) AS VALOR"
          " FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
          " LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD"
          " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND COALESCE(ITE.USOPROD, ' ') <> 'D') X"
          " GROUP BY NAT, CUS, PROJ, CLASSE ORDER BY NAT, CUS, PROJ, CLASSE"),
      {{QStringLiteral("NATCAB"), conv::Int(natCab)},
       {QStringLiteral("CUSCAB"), conv::Int(cusCab)},
       {QStringLiteral("PROJCAB"), conv::Int(projCab)},
       {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  const QString tipMov = cab.value("TIPMOV").toString().trimmed();
  const bool issRetido = cab.value("ISSRETIDO").toString().trimmed() == QLatin1String("S");
  const Decimal vlrIss = num::Dec(cab.value("VLRISS").toDouble());
  // Stays 0 unless ISS is retained and not zero; the parameter itself may also be 0. From here on,
  // natIss other than 0 means that a separate ISS row closes the split.
  qint64 natIss = 0;
  if (issRetido && !vlrIss.Zero())
    natIss = dm.ParamInteiro(tipMov == QLatin1String("O") || tipMov == QLatin1String("C") || tipMov == QLatin1String("E")
                                 ? QStringLiteral("NATDESPISSRET")
                                 : QStringLiteral("NATRECISSRET"));
  Decimal s, g;
  bool diferente = false;
  for (const QVariantMap& l : linhas) {
    (l.value("CLASSE").toString() == QLatin1String("S") ? s : g) += num::Dec(l.value("VALOR").toDouble());
    // Codes count as different just when both are set. A product with project 5 on a header with
    // project 0 does not by itself cause a split.
    auto difere = [](qint64 a, qint64 b) { return a != 0 && b != 0 && a != b; };
    if (difere(l.value("NAT").toLongLong(), natCab) || difere(l.value("CUS").toLongLong(), cusCab) ||
        difere(l.value("PROJ").toLongLong(), projCab))
      diferente = true;
  }
  if (!diferente || (s.Zero() && g.Zero())) return false;
  // The header's service discount and the retained ISS come off the 'S' items, while packaging,
  // and freight and packaging IPI when their type codes say so, go onto the others. The sum t is
  // the base of the percentages.
  const Decimal ms = s - num::Dec(cab.value("VLRDESCSERV").toDouble()) - (issRetido ? vlrIss : Decimal());
  const Decimal mg = g + num::Dec(cab.value("VLREMB").toDouble()) +
                     (cab.value("TIPFRETE").toString().trimmed() == QLatin1String("S") ? num::Dec(cab.value("VLRFRETE").toDouble()) : Decimal()) +
                     (cab.value("TIPIPIEMB").toString().trimmed() == QLatin1String("I") ? num::Dec(cab.value("IPIEMB").toDouble()) : Decimal());
  const Decimal t = ms + mg;
  // Checked before the transaction begins, so a refusal leaves the existing rows and the RATEADO
  // flag as they were.
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'E' AND NUFIN = :N AND DIGITADO = 'S'"),
                    {{QStringLiteral("N"), conv::Int(nuNota)}})
          .toInt() > 0) {
    ui::ShowMessage(QStringLiteral("Não pode mais ser rateado por Produto/Grupo automáticamente porque existe linhas "
                                       "digitadas no rateio."));
    return false;
  }
  db::Transaction tr(c);
  dmCriterioRateio::ApagaAutomaticas(c, QStringLiteral("E"), {nuNota});
  const qint64 parc = cab.value("CODPARC").toLongLong(), site = cab.value("CODSITE").toLongLong();
  Decimal soma;
  dmCriterioRateio::TLinhaRateio ultima;
  // The inner loop moves i past the rows of one key, at most one per CLASSE, so each round of the
  // outer loop yields one TGFRAT row. It depends on the query's sort order.
  for (int i = 0; i < linhas.size();) {
    dmCriterioRateio::TLinhaRateio k{linhas[i].value("NAT").toLongLong(), linhas[i].value("CUS").toLongLong(),
                                     linhas[i].value("PROJ").toLongLong(), parc, site, {}};
    Decimal v;
    for (; i < linhas.size() && linhas[i].value("NAT").toLongLong() == k.nat && linhas[i].value("CUS").toLongLong() == k.cus &&
           linhas[i].value("PROJ").toLongLong() == k.proj;
         ++i) {
      const Decimal valor = num::Dec(linhas[i].value("VALOR").toDouble());
      if (linhas[i].value("CLASSE").toString() == QLatin1String("S")) {
        if (natIss != 0) v = valor;
        else if (!s.Zero()) v += ms.Vezes(valor).Dividido(s);
      } else if (!(g.Vezes(mg)).Zero()) {
        // The adjusted total is shared out in proportion to the item values. With goods g = 200,
        // freight 20 and services 100, mg is 220 and t is 320: a goods key worth 50 gets 220 * 50
        // / 200 = 55, which is 17.1875 percent.
        v += mg.Vezes(valor).Dividido(g);
      }
    }
    k.perc = v.Dividido(t).Vezes(Decimal::Inteiro(100)).Arredonda(6);
    // When i has reached the end this is the last key. The expression comes down to 100 - soma, so
    // the last key absorbs the rounding; with an ISS row to come, that row does it instead.
    if (natIss == 0 && i >= linhas.size()) k.perc = (k.perc + Decimal::Inteiro(100) - (soma + k.perc)).Arredonda(6);
    soma += k.perc;
    // Kept even when its share is zero and no row is written, because the ISS row below borrows
    // its cost centre, project, partner and site.
    ultima = k;
    if (!k.perc.Zero()) dmCriterioRateio::Insere(c, QStringLiteral("E"), nuNota, k, QVariant());
  }
  // The ISS row takes whatever is left to 100 and can be negative. Services of 100 on one key with
  // ISS 5 and nothing else give t = 95, a key of 105.263158 percent and an ISS row of -5.263158.
  if (natIss != 0) {
    ultima.nat = natIss;
    ultima.perc = (Decimal::Inteiro(100) - soma).Arredonda(6);
    dmCriterioRateio::Insere(c, QStringLiteral("E"), nuNota, ultima, QVariant());
  }
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET RATEADO = 'S' WHERE NUNOTA = :N AND COALESCE(RATEADO, 'N') <> 'S'"),
            {{QStringLiteral("N"), conv::Int(nuNota)}});
  tr.Commit();
  return true;
}

// Carries the split of the orders over to the note that serves them, weighted by the value served.
// Returns true when a new split was written.
bool TdmCriterioRateioFinanceiro::RateiaPelosPedidos(qint64 nuNota) {
  db::Connection& c = DmTSI().dba;
  // The value is the order item's unit price less its unit discount, times the quantity served:
  // price 10, discount 20 over 10 units and 4 served give (10 - 2) * 4 = 32, of which a 25 percent
  // row gets 8. The first SELECT uses the order's TGFRAT rows; the second uses the header's codes
  // for orders that have none, so an order is not counted twice. QTDNEG <> 0 guards the division.
  const QList<QVariantMap> linhas = conv::Linhas(
      c,
      QStringLiteral(
          "SELECT CODNAT, CODCENCUS, CODPROJ, CODPARC, CODSITE, SUM(VALOR) AS VALOR FROM ("
          "SELECT RAT.CODNAT, RAT.CODCENCUS, RAT.CODPROJ, COALESCE(RAT.CODPARC, 0) AS CODPARC, COALESCE(RAT.CODSITE, 0) AS CODSITE,"
          " (ITE.VLRUNIT - ITE.VLRDESC / ITE.QTDNEG) * VAR.QTDATENDIDA * RAT.PERCRATEIO / 100 AS VALOR"
          " FROM TGFVAR VAR INNER JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG"
          " INNER JOIN TGFRAT RAT ON RAT.ORIGEM = 'E' AND RAT.NUFIN = VAR.NUNOTAORIG"
          " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG <> VAR.NUNOTA AND VAR.QTDATENDIDA <> 0 AND ITE.QTDNEG <> 0"
          " UNION ALL SELECT CAB.CODNAT, CAB.CODCENCUS, CAB.CODPROJ, CAB.CODPARC, COALESCE(CAB.CODSITE, 0),"
          " (ITE.VLRUNIT - ITE.VLRDESC / ITE.QTDNEG) * VAR.QTDATENDIDA"
          " FROM TGFVAR VAR INNER JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG"
          " INNER JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG"
          " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG <> VAR.NUNOTA AND VAR.QTDATENDIDA <> 0 AND ITE.QTDNEG <> 0"
          " AND NOT EXISTS (SELECT 1 FROM TGFRAT R2 WHERE R2.ORIGEM = 'E' AND R2.NUFIN = VAR.NUNOTAORIG)) X"
          " GROUP BY CODNAT, CODCENCUS, CODPROJ, CODPARC, CODSITE ORDER BY CODNAT, CODCENCUS, CODPROJ, CODPARC, CODSITE"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  // Decided before the delete, so a note whose orders lead to one key keeps the rows it has.
  if (linhas.size() <= 1) return false;
  db::Transaction tr(c);
  dmCriterioRateio::ApagaAutomaticas(c, QStringLiteral("E"), {nuNota});
  const bool gravou = dmCriterioRateio::GravaRateioSomado(c, QStringLiteral("E"), linhas, {nuNota});
  if (gravou)
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET RATEADO = 'S' WHERE NUNOTA = :N AND COALESCE(RATEADO, 'N') <> 'S'"),
              {{QStringLiteral("N"), conv::Int(nuNota)}});
  tr.Commit();
  return gravou;
}

// Gives the new titles the combined split of the titles they replace, weighted by the value of
// each.
void TdmCriterioRateioFinanceiro::RateiaTitulosPelaOrigem(const QList<qint64>& origens, const QList<qint64>& destinos) {
  db::Connection& c = DmTSI().dba;
  conv::Binds b;
  const QString lista = dmCriterioRateio::ListaIn(QStringLiteral("FIN.NUFIN"), origens, QStringLiteral("O"), b);
  // The three SELECTs exclude one another so that a title's value enters from one source: its own
  // TGFRAT rows if it has them, else those of its note, else the codes on the title itself. A
  // title of 100 with own rows of 60 and 40 percent adds 60 and 40. The marker %1 stands three
  // times and arg fills them all with the same condition, so the binds are needed once.
  const QList<QVariantMap> linhas = conv::Linhas(
      c,
      QStringLiteral(
          "SELECT CODNAT, CODCENCUS, CODPROJ, CODPARC, CODSITE, SUM(VALOR) AS VALOR FROM ("
          "SELECT FIN.CODNAT, FIN.CODCENCUS, FIN.CODPROJ, FIN.CODPARC, 0 AS CODSITE, FIN.VLRDESDOB AS VALOR FROM TGFFIN FIN"
          " WHERE %1 AND NOT EXISTS (SELECT 1 FROM TGFRAT R WHERE R.ORIGEM = 'F' AND R.NUFIN = FIN.NUFIN)"
          " AND NOT EXISTS (SELECT 1 FROM TGFRAT R WHERE R.ORIGEM = 'E' AND R.NUFIN = FIN.NUNOTA AND FIN.NUNOTA <> 0)"
          " UNION ALL SELECT R.CODNAT, R.CODCENCUS, R.CODPROJ, COALESCE(R.CODPARC, 0), COALESCE(R.CODSITE, 0),"
          " FIN.VLRDESDOB * R.PERCRATEIO / 100 FROM TGFFIN FIN INNER JOIN TGFRAT R ON R.ORIGEM = 'F' AND R.NUFIN = FIN.NUFIN WHERE %1"
          " UNION ALL SELECT R.CODNAT, R.CODCENCUS, R.CODPROJ, COALESCE(R.CODPARC, 0), COALESCE(R.CODSITE, 0),"
          " FIN.VLRDESDOB * R.PERCRATEIO / 100 FROM TGFFIN FIN INNER JOIN TGFRAT R ON R.ORIGEM = 'E' AND R.NUFIN = FIN.NUNOTA"
          " WHERE %1 AND FIN.NUNOTA <> 0 AND NOT EXISTS (SELECT 1 FROM TGFRAT R2 WHERE R2.ORIGEM = 'F' AND R2.NUFIN = FIN.NUFIN)) X"
          " GROUP BY CODNAT, CODCENCUS, CODPROJ, CODPARC, CODSITE ORDER BY CODNAT, CODCENCUS, CODPROJ, CODPARC, CODSITE")
          .arg(lista),
      b);
  // With no source titles found the targets are left as they are. With one key, their automatic
  // rows are deleted and none are written, since GravaRateioSomado refuses a single row.
  if (linhas.isEmpty()) return;
  db::Transaction tr(c);
  dmCriterioRateio::ApagaAutomaticas(c, QStringLiteral("F"), destinos);
  if (dmCriterioRateio::GravaRateioSomado(c, QStringLiteral("F"), linhas, destinos)) {
    conv::Binds bd;
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET RATEADO = 'S' WHERE ") + dmCriterioRateio::ListaIn(QStringLiteral("NUFIN"), destinos, QStringLiteral("D"), bd),
              bd);
  }
  tr.Commit();
}

void RegistraDmCriterioRateio() {
  // A factory is registered, not an object: the application instance is read when the factory
  // runs.
  RegistroDmCriterioRateio::Registra(
      []() -> TdmCriterioRateio* { return new TdmCriterioRateioFinanceiro(QCoreApplication::instance()); });
}
