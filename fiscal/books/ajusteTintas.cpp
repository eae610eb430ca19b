#include "fiscal/books/ajusteTintas.h"

#include "base/conversoes.h"
#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"

namespace livros {

const char* const kCondicaoTinta =
    "(COALESCE(TRIM(PRO.AD_CODSUVINI), '') NOT IN ('', '0') AND PRO.DESCRPROD NOT LIKE 'BASE%' AND "
    "PRO.DESCRPROD NOT LIKE 'VERNIZ%')";

namespace ajusteTintas {

const char* const kRateados[] = {"BASEICMS", "VLRICMS", "BASESUBSTIT", "VLRSUBST", "BASEIPI", "VLRIPI", "VLRDESC"};
const char* const kCopiados[] = {"CODCFO", "CODTRIB", "ALIQICMS", "ALIQIPI"};
const char* const kFaltantes[] = {"VLRICMS", "VLRSUBST", "VLRIPI", "VLRDESC"};

}  // namespace ajusteTintas

const QStringList& ColunasAjusteTintas() {
  static const QStringList colunas = [] {
    QStringList l;
    for (const char* c : ajusteTintas::kCopiados) l << QLatin1String(c);
    for (const char* c : ajusteTintas::kRateados) l << QLatin1String(c);
    return l;
  }();
  return colunas;
}

QHash<qint64, QVariantMap> AjusteTintasNota(db::Connection& c, qint64 nuNota) {
  using namespace ajusteTintas;
  const QList<QVariantMap> linhas = conv::Linhas(
      c,
      QStringLiteral("SELECT TIN.SEQUENCIA AS SEQTINTA, MP.SEQUENCIA AS SEQMP, MP.VLRTOT AS VLRTOTMP, "
                     "MP.VLRICMS AS MPVLRICMS, MP.VLRSUBST AS MPVLRSUBST, MP.VLRIPI AS MPVLRIPI, "
                     "MP.VLRDESC AS MPVLRDESC, TIN.CODCFO, TIN.CODTRIB, TIN.ALIQICMS, TIN.ALIQIPI, TIN.VLRTOT, "
                     "TIN.BASEICMS, TIN.VLRICMS, TIN.BASESUBSTIT, TIN.VLRSUBST, TIN.BASEIPI, TIN.VLRIPI, TIN.VLRDESC "
                     "FROM TGFVAR VAR JOIN TGFITE TIN ON TIN.NUNOTA = VAR.NUNOTAORIG AND "
                     "TIN.SEQUENCIA = VAR.SEQUENCIAORIG JOIN TGFITE MP ON MP.NUNOTA = VAR.NUNOTA AND "
                     "MP.SEQUENCIA = VAR.SEQUENCIA JOIN TGFPRO PRO ON PRO.CODPROD = TIN.CODPROD "
                     "WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :NUNOTA AND TIN.VLRTOT > 0 AND "
                     "MP.USOPROD = 'D' AND MP.VLRTOT > 0 AND ") +
          QLatin1String(kCondicaoTinta) + QStringLiteral(" ORDER BY TIN.SEQUENCIA, MP.SEQUENCIA"),
      conv::Nota(nuNota));
  // A paint is adjusted when one of its raw materials lacks an amount the
  // paint has; then all its raw materials take their share.
  QHash<qint64, bool> falta;
  for (const QVariantMap& l : linhas) {
    bool& f = falta[conv::Inteiro(l, "SEQTINTA")];
    for (const char* campo : kFaltantes) {
      if (conv::Numero(l, campo) > 0 && conv::Numero(l, (QByteArray("MP") + campo).constData()) <= 0) f = true;
    }
  }
  QHash<qint64, QVariantMap> ajuste;
  for (const QVariantMap& l : linhas) {
    if (!falta.value(conv::Inteiro(l, "SEQTINTA"))) continue;
    QVariantMap v;
    for (const char* campo : kCopiados) v.insert(QLatin1String(campo), l.value(QLatin1String(campo)));
    const num::Decimal parte = conv::Quantia(l.value(QStringLiteral("VLRTOTMP")));
    const num::Decimal todo = conv::Quantia(l.value(QStringLiteral("VLRTOT")));
    for (const char* campo : kRateados)
      v.insert(QLatin1String(campo), (conv::Quantia(l.value(QLatin1String(campo))) * parte / todo).Arredonda(2).Valor());
    ajuste.insert(conv::Inteiro(l, "SEQMP"), v);
  }
  return ajuste;
}

void AplicaAjusteTintas(const QHash<qint64, QVariantMap>& ajuste, QList<QVariantMap>& itens,
                        const QStringList& colunas) {
  if (ajuste.isEmpty()) return;
  const QStringList& quais = colunas.isEmpty() ? ColunasAjusteTintas() : colunas;
  for (QVariantMap& i : itens) {
    const auto a = ajuste.constFind(conv::Inteiro(i, "SEQUENCIA"));
    if (a == ajuste.constEnd()) continue;
    for (const QString& c : quais) i.insert(c, a->value(c));
  }
}

}  // namespace livros
