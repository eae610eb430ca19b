#include "commercial/central/margemEdicao.h"

#include <QStringList>

#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace margemEdicao {

QString Assinatura(db::Connection& c, qint64 nuNota) {
  QStringList partes;
  for (const QVariantMap& l :
       conv::Linhas(c, QStringLiteral("SELECT STATUSNOTA, VLRNOTA, VLRDESCTOT, VLRDESCTOTITEM FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                    conv::Nota(nuNota)))
    for (const QVariant& v : l) partes << v.toString();
  for (const QVariantMap& l : conv::Linhas(c,
                                           QStringLiteral("SELECT SEQUENCIA, CODPROD, QTDNEG, VLRUNIT, VLRDESC, VLRTOT FROM "
                                                          "TGFITE WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA"),
                                           conv::Nota(nuNota)))
    for (const QVariant& v : l) partes << v.toString();
  return partes.join(QLatin1Char('|'));
}

void EscreveValores(db::Connection& c, qint64 nuNota, num::Decimal vlrDescTot, const QList<TValorItem>& itens) {
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET VLRDESCTOT = :VLRDESCTOT WHERE NUNOTA = :NUNOTA"),
            {{QStringLiteral("VLRDESCTOT"), conv::Num(vlrDescTot.Valor())}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  for (const TValorItem& it : itens)
    c.ExecSQL(QStringLiteral("UPDATE TGFITE SET VLRUNIT = :VLRUNIT, VLRTOT = QTDNEG * :VLRUNIT, VLRDESC = :VLRDESC "
                             "WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
              {{QStringLiteral("VLRUNIT"), conv::Num(it.vlrUnit.Valor())},
               {QStringLiteral("VLRDESC"), conv::Num(it.vlrDesc.Valor())},
               {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
               {QStringLiteral("SEQUENCIA"), conv::Int(it.sequencia)}});
}

void GravaCusto(db::Connection& c, qint64 nuNota, const QString& sessao, const TCustoItem& custo, bool novo) {
  const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                      {QStringLiteral("SESSAO"), conv::Txt(sessao)},
                      {QStringLiteral("SEQUENCIA"), conv::Int(custo.sequencia)},
                      {QStringLiteral("VLRCUSTO"), conv::Num(custo.custo.Valor())},
                      {QStringLiteral("VLRCUSTO2"), conv::Num(custo.custo2.Valor())}};
  if (novo || c.ExecSQL(QStringLiteral("UPDATE TGFARE SET VLRCUSTO = :VLRCUSTO, VLRCUSTO2 = :VLRCUSTO2 WHERE "
                                       "NUNOTA = :NUNOTA AND SESSAO = :SESSAO AND SEQUENCIA = :SEQUENCIA"),
                        b) == 0)
    c.ExecSQL(QStringLiteral("INSERT INTO TGFARE (NUNOTA, SESSAO, SEQUENCIA, VLRCUSTO, VLRCUSTO2) VALUES "
                             "(:NUNOTA, :SESSAO, :SEQUENCIA, :VLRCUSTO, :VLRCUSTO2)"),
              b);
}

void RegravaCustos(db::Connection& c, qint64 nuNota, const QString& sessao, const QList<TCustoItem>& custos) {
  db::Transaction t(c);
  ApagaCustos(c, nuNota, sessao);
  for (const TCustoItem& custo : custos) GravaCusto(c, nuNota, sessao, custo, true);
  t.Commit();
}

void ApagaCustos(db::Connection& c, qint64 nuNota, const QString& sessao) {
  c.ExecSQL(QStringLiteral("DELETE FROM TGFARE WHERE NUNOTA = :NUNOTA AND SESSAO = :SESSAO"),
            {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SESSAO"), conv::Txt(sessao)}});
}

void GravaPedido(db::Connection& c, qint64 nuNota, const QString& sessao, const QString& assinaturaLida,
                 num::Decimal vlrDescTot, const QList<TValorItem>& itens) {
  db::Transaction t(c);
  // The note's row locked and read again: what was confirmed, issued or
  // changed by someone else since it was read is refused.
  const TNotaTravada travada = TravaNota(c, nuNota);
  if (!travada.existe) throw Exception(QStringLiteral("Número da Nota inválido"));
  if (travada.status == QLatin1String("L")) throw Exception(QStringLiteral("Nota confirmada não pode ser alterada."));
  const QString nfe =
      c.SelectValue(QStringLiteral("SELECT STATUSNFE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
          .toString()
          .trimmed();
  if (!nfe.isEmpty()) throw Exception(QStringLiteral("Nota com situação de NF-e não pode ser alterada."));
  if (Assinatura(c, nuNota) != assinaturaLida) throw Exception(QStringLiteral("Nota alterada por outro usuário."));
  EscreveValores(c, nuNota, vlrDescTot, itens);
  DmNumeracao().CalculaICMS(nuNota, 1);
  // This analysis' costs stay with the written result.
  ApagaCustos(c, nuNota, kSessaoGravada);
  c.ExecSQL(QStringLiteral("UPDATE TGFARE SET SESSAO = :GRAVADA WHERE NUNOTA = :NUNOTA AND SESSAO = :SESSAO"),
            {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
             {QStringLiteral("GRAVADA"), conv::Txt(kSessaoGravada)},
             {QStringLiteral("SESSAO"), conv::Txt(sessao)}});
  t.Commit();
}

}  // namespace margemEdicao
