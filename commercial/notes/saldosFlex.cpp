/*
 * Reads a seller's flex limits and balance, the partner's balance and a note's item totals in a
 * single query.
 */
#include "commercial/notes/saldosFlex.h"

#include "base/conversoes.h"

// The partner and the sums are scalar subqueries, so the row depends on the seller alone: an
// unknown partner leaves SALDODISPPARC null, and a note without items gives 0 in both totals.
QVariantMap LeSaldosFlex(db::Connection& c, qint64 codVend, qint64 codParc, qint64 nuNota) {
  const QList<QVariantMap> l = conv::Linhas(
      c,
      QStringLiteral("SELECT VEN.DESCMAX, VEN.ACRESCMAX, VEN.SALDODISP, VEN.GRUPORETENCAO, VEN.CODFORMFLEX,"
                     " (SELECT PAR.SALDODISP FROM TGFPAR PAR WHERE PAR.CODPARC = :CODPARC) AS SALDODISPPARC,"
                     " (SELECT COALESCE(SUM(VLRACRESCDESC), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA AND VLRACRESCDESC > 0"
                     " AND SEQUENCIA > 0) AS TOTACREPED,"
                     " (SELECT COALESCE(SUM(VLRACRESCDESC), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA AND VLRACRESCDESC < 0"
                     " AND SEQUENCIA > 0) AS TOTDESCPED"
                     " FROM TGFVEN VEN WHERE VEN.CODVEND = :CODVEND"),
      {{QStringLiteral("CODVEND"), conv::Int(codVend)},
       {QStringLiteral("CODPARC"), conv::Int(codParc)},
       {QStringLiteral("NUNOTA"), conv::Int(nuNota)}},
      true);
  return l.isEmpty() ? QVariantMap() : l.first();
}
