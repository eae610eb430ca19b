#include "commercial/notes/entregasPedidos.h"

#include <QString>
#include <QVariant>

#include "base/conversoes.h"
#include "platform/db/Connection.h"

namespace {
namespace entregasPedidos {

// The kinds of note that are orders.
const QString kPedido = QStringLiteral("('P', 'O', 'J')");

// An item is all delivered when what is left of it is below the smallest
// quantity the items keep (six places).
const QString kEntregueTudo = QStringLiteral("ABS(QTDNEG) - ABS(COALESCE(QTDENTREGUE, 0)) < 0.000001");

}  // namespace entregasPedidos
}  // namespace

void RegistraEntregaPedido(db::Connection& c, qint64 nuNotaOrig, qint64 sequenciaOrig, double qtd) {
  if (qtd == 0 || nuNotaOrig <= 0) return;
  // One relative update: two notes serving the same item at once both count.
  c.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDENTREGUE = ROUND(CAST(COALESCE(QTDENTREGUE, 0) + :QTD"
                           " AS NUMERIC(24, 8)), 6)"
                           " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                           " AND EXISTS (SELECT 1 FROM TGFCAB C WHERE C.NUNOTA = TGFITE.NUNOTA AND C.TIPMOV IN ") +
                entregasPedidos::kPedido + QLatin1Char(')'),
            {{QStringLiteral("QTD"), db::BoundValue{qtd, db::FieldType::Float}},
             {QStringLiteral("NUNOTA"), conv::Int(nuNotaOrig)},
             {QStringLiteral("SEQUENCIA"), conv::Int(sequenciaOrig)}});
}

void EncerraPedidosAtendidos(db::Connection& c, qint64 nuNota) {
  // The orders the note's links name come first, so the engines read those
  // orders' items by their key instead of testing every pending item of
  // every order (which grew with the orders still open: quadratic in a run).
  c.ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N' WHERE NUNOTA IN (SELECT L.NUNOTAORIG FROM TGFVAR L"
                           " WHERE L.NUNOTA = :NUNOTA) AND PENDENTE = 'S' AND ") +
                entregasPedidos::kEntregueTudo +
                QStringLiteral(" AND EXISTS (SELECT 1 FROM TGFVAR V WHERE V.NUNOTA = :NUNOTA"
                               " AND V.NUNOTAORIG = TGFITE.NUNOTA AND V.SEQUENCIAORIG = TGFITE.SEQUENCIA"
                               " AND V.NUNOTAORIG <> V.NUNOTA AND V.QTDATENDIDA <> 0)"
                               " AND EXISTS (SELECT 1 FROM TGFCAB C WHERE C.NUNOTA = TGFITE.NUNOTA AND C.TIPMOV IN ") +
                entregasPedidos::kPedido + QLatin1Char(')'),
            conv::Nota(nuNota));
}

void DevolveEntregasPedidos(db::Connection& c, qint64 nuNota, qint64 sequencia) {
  conv::Binds chave = conv::Nota(nuNota);
  if (sequencia != 0) chave.append({QStringLiteral("SEQUENCIA"), conv::Int(sequencia)});
  const QList<QVariantMap> ligacoes = conv::Linhas(
      c,
      QStringLiteral("SELECT V.NUNOTAORIG, V.SEQUENCIAORIG, SUM(V.QTDATENDIDA) AS QTD FROM TGFVAR V, TGFCAB C"
                     " WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG <> V.NUNOTA AND C.NUNOTA = V.NUNOTAORIG") +
          (sequencia != 0 ? QStringLiteral(" AND V.SEQUENCIA = :SEQUENCIA") : QString()) +
          QStringLiteral(" AND C.TIPMOV IN ") + entregasPedidos::kPedido +
          QStringLiteral(" GROUP BY V.NUNOTAORIG, V.SEQUENCIAORIG"),
      chave);
  for (const QVariantMap& l : ligacoes) {
    const double qtd = conv::Numero(l, "QTD");
    if (qtd == 0) continue;
    const conv::Binds item{{QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(l, "NUNOTAORIG"))},
                           {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(l, "SEQUENCIAORIG"))}};
    conv::Binds b = item;
    b.append({QStringLiteral("QTD"), db::BoundValue{qtd, db::FieldType::Float}});
    // Relative, as the delivery was; a delivery the item never counted
    // does not take it below 0.
    c.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDENTREGUE = CASE WHEN COALESCE(QTDENTREGUE, 0) >= 0"
                             " AND COALESCE(QTDENTREGUE, 0) - :QTD < 0 THEN 0"
                             " ELSE ROUND(CAST(COALESCE(QTDENTREGUE, 0) - :QTD AS NUMERIC(24, 8)), 6) END"
                             " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
              b);
    c.ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'S' WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                             " AND COALESCE(PENDENTE, 'N') <> 'S' AND NOT (") +
                  entregasPedidos::kEntregueTudo + QLatin1Char(')'),
              item);
  }
}
