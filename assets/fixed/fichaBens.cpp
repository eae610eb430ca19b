#include "assets/fixed/fichaBens.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"

namespace fichaBens {

qint64 Codigo(const QString& texto, const char* rotulo) {
  bool ok = false;
  const qint64 v = texto.trimmed().toLongLong(&ok);
  if (!ok) throw Exception(QStringLiteral("%1 inválido: %2").arg(QLatin1String(rotulo), texto.trimmed()));
  return v;
}

QList<QVariantMap> Consulta(TDmTSI& dm, const Filtro& f) {
  QString sql = QStringLiteral(
      "SELECT BEM.CODBEM, BEM.CODPROD, PRO.DESCRPROD, BEM.DESCRABREV, BEM.NUMCONTRATO, BEM.VLRAQUISICAO, BEM.VLRDEP,"
      " BEM.NUMNOTA AS NUMNOTAENTRADA, BEM.DTCOMPRA AS DTENTRADA, SAI.NUMNOTA AS NUMNOTASAIDA, SAI.DTENTSAI AS DTSAIDA,"
      " DEV.NUMNOTA AS NUMNOTADEV, BAI.NUMNOTA AS NUMNOTABAIXA, BEM.DTBAIXA,"
      " COALESCE(CASE WHEN COALESCE(BEM.NUMCONTRATO, 0) <> 0 AND COALESCE(BEM.NUNOTASAIDA, 0) <> 0 THEN SAI.CODPARC"
      " ELSE CON.CODPARC END, 0) AS CODPOSSUIDOR,"
      " (SELECT SAL.SALDO - SAL.TOTALDEP FROM TCISAL SAL WHERE SAL.CODPROD = BEM.CODPROD AND SAL.CODBEM = BEM.CODBEM"
      " AND SAL.REFERENCIA = (SELECT MAX(S2.REFERENCIA) FROM TCISAL S2 WHERE S2.CODPROD = BEM.CODPROD"
      " AND S2.CODBEM = BEM.CODBEM)) AS SALDOADEPRECIAR,"
      " (SELECT SAL.TOTALDEP FROM TCISAL SAL WHERE SAL.CODPROD = BEM.CODPROD AND SAL.CODBEM = BEM.CODBEM"
      " AND SAL.REFERENCIA = (SELECT MAX(S2.REFERENCIA) FROM TCISAL S2 WHERE S2.CODPROD = BEM.CODPROD"
      " AND S2.CODBEM = BEM.CODBEM)) AS TOTALDEPRECIADO"
      " FROM TCIBEM BEM JOIN TGFPRO PRO ON PRO.CODPROD = BEM.CODPROD"
      " LEFT JOIN TCSCON CON ON CON.NUMCONTRATO = BEM.NUMCONTRATO"
      " LEFT JOIN TGFCAB SAI ON SAI.NUNOTA = BEM.NUNOTASAIDA"
      " LEFT JOIN TGFCAB DEV ON DEV.NUNOTA = BEM.NUNOTADEV"
      " LEFT JOIN TGFCAB BAI ON BAI.NUNOTA = BEM.NUNOTABAIXA"
      " WHERE BEM.CODBEM <> '<TODOS>'");
  conv::Binds p;
  if (!f.produto.trimmed().isEmpty()) {
    sql += QStringLiteral(" AND BEM.CODPROD = :CODPROD");
    p << qMakePair(QStringLiteral("CODPROD"), conv::Int(Codigo(f.produto, "Produto")));
  }
  if (!f.possuidor.trimmed().isEmpty()) {
    sql += QStringLiteral(" AND SAI.CODPARC = :CODPARC");
    p << qMakePair(QStringLiteral("CODPARC"), conv::Int(Codigo(f.possuidor, "Possuidor")));
  }
  if (!f.contrato.trimmed().isEmpty()) {
    sql += QStringLiteral(" AND BEM.NUMCONTRATO = :NUMCONTRATO");
    p << qMakePair(QStringLiteral("NUMCONTRATO"), conv::Int(Codigo(f.contrato, "Contrato")));
  }
  if (!f.codBem.isEmpty()) {
    sql += QStringLiteral(" AND BEM.CODBEM = :CODBEM");
    p << qMakePair(QStringLiteral("CODBEM"), conv::Txt(f.codBem));
  }
  const QString naoBaixado = QStringLiteral("(BEM.DTBAIXA IS NULL AND (BEM.NUNOTABAIXA IS NULL OR BEM.NUNOTABAIXA = 0))");
  QString estado;
  if (f.estoque && f.locado) estado = QStringLiteral("1 = 1");
  else if (f.estoque) estado = QStringLiteral("COALESCE(BEM.NUMCONTRATO, 0) = 0");
  else if (f.locado) estado = QStringLiteral("COALESCE(BEM.NUMCONTRATO, 0) <> 0");
  if (!estado.isEmpty())
    sql += QStringLiteral(" AND (") + estado + (f.baixado ? QStringLiteral(" OR NOT ") : QStringLiteral(" AND ")) +
           naoBaixado + QLatin1Char(')');
  else
    sql += f.baixado ? QStringLiteral(" AND NOT ") + naoBaixado : QStringLiteral(" AND ") + naoBaixado;
  static const QStringList ordens{QStringLiteral("CODBEM"), QStringLiteral("CODPROD"), QStringLiteral("DESCRPROD"),
                                  QStringLiteral("NUMCONTRATO"), QStringLiteral("DTENTRADA")};
  sql += QStringLiteral(" ORDER BY ") + (ordens.contains(f.ordem) ? f.ordem : QStringLiteral("CODBEM"));
  return conv::Linhas(dm.dba, sql, p);
}

}  // namespace fichaBens
