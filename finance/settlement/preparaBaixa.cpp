/*
 * Answers, by reading the database and the session data, whether a title is open for write-off,
 * which operation types may be offered and which account is proposed. The three functions share no
 * state and write nothing, so they can be called in any order.
 */
#include "finance/settlement/preparaBaixa.h"

#include <QStringList>

#include "base/DmTSI.h"
#include "platform/db/Query.h"

namespace preparaBaixa {

bool TituloParaBaixa(db::Connection& con, qint64 nuFin) {
  // The value of NUFIN is not used: a valid result means a row was found.
  return con
      .SelectValue(QStringLiteral("SELECT NUFIN FROM TGFFIN WHERE NUFIN = :NUFIN AND RECDESP <> 0 AND DHBAIXA IS NULL"),
                   {{QStringLiteral("NUFIN"), {nuFin, db::FieldType::Integer}}})
      .isValid();
}

QString RestricaoTOP(db::Connection& con, int codTipOper, const QString& tipMov) {
  if (codTipOper == 0) return QString();
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT T2.CODTIPOPER, R.RESTRICAO FROM TGFREP R, TGFTOP T2 WHERE R.TIPREST = 'D'"
                          " AND R.CODTIPOPER = :CODTIPOPER AND R.CODCOLREST = T2.CODTIPOPER AND T2.TIPMOV = :TIPMOV"
                          " ORDER BY T2.CODTIPOPER")};
  q.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  q.ParamByName(QStringLiteral("TIPMOV")).SetAsString(tipMov);
  q.Open();
  QStringList permitidas, negadas;
  for (; !q.Eof(); q.Next()) {
    // Whole numbers read from the database: safe to put in the text.
    const QString cod = QString::number(q.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
    QStringList& lista = q.FieldByName(QStringLiteral("RESTRICAO")).AsString() == QLatin1String("S") ? permitidas : negadas;
    if (!lista.contains(cod)) lista << cod;
  }
  // The text is meant to be appended to a query that has a WHERE and names its table T1. Type 10
  // with "S" and 12 without it give "AND T1.CODTIPOPER IN (10) AND T1.CODTIPOPER NOT IN (12)". A
  // type found in both lists is excluded.
  QString r;
  if (!permitidas.isEmpty()) r += QStringLiteral("AND T1.CODTIPOPER IN (") + permitidas.join(QLatin1Char(',')) + QLatin1Char(')');
  if (!negadas.isEmpty()) {
    if (!r.isEmpty()) r += QLatin1Char(' ');
    r += QStringLiteral("AND T1.CODTIPOPER NOT IN (") + negadas.join(QLatin1Char(',')) + QLatin1Char(')');
  }
  return r;
}

TContaPadrao ContaPadrao(TDmTSI& dm) {
  TContaPadrao c;
  // The sources run from weakest to strongest, each replacing the one before.
  c.conta = dm.ParamInteiro(QStringLiteral("CONTAPADRAO"));
  if (dm.CodUsuLogado != 0) {
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT INTEIRO, LOGICO FROM TSIPAR WHERE CHAVE = 'CONTAPADRAO' AND CODUSU = :CODUSU")};
    q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
    q.Open();
    if (!q.Eof()) {
      c.conta = q.FieldByName(QStringLiteral("INTEIRO")).AsInteger();
      c.travada = q.FieldByName(QStringLiteral("LOGICO")).AsString() == QLatin1String("N");
    }
  }
  // This must stay last, so that an open register overrides the user's own row and locks the
  // account.
  if (dm.CaixaAberto != 0) {
    c.conta = dm.ContaCaixa;
    c.travada = true;
  }
  return c;
}

}  // namespace preparaBaixa
