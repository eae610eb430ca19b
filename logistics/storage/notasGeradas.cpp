#include "logistics/storage/notasGeradas.h"

#include <QStringList>

#include "base/copiaRegistro.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace notas_geradas {

namespace {
const QString kColunasTOP = QStringLiteral(
    "SELECT CODTIPOPER, DHALTER, TIPMOV, ATUALEST, ATUALESTMP, ATUALFIN, TIPATUALFIN, PENDENTE, ATIVO, ATUALLIVFIS,"
    " ATUALLIVISS, CODMODDOC FROM TGFTOP WHERE CODTIPOPER = :TOP");
}  // namespace

void Insere(db::Connection& c, const QString& tabela, const QMap<QString, db::BoundValue>& colunas) {
  copia_registro::InsereRegistro(c, tabela, colunas);
}

QVariantMap VersaoTOP(db::Connection& c, qint64 codTipOper, bool ativa) {
  const QVariantMap top = conv::Linha(
      c, kColunasTOP + QStringLiteral(" AND DHALTER = (SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :TOP)"),
      {{QStringLiteral("TOP"), conv::Int(codTipOper)}});
  if (ativa && conv::Texto(top, "ATIVO") != QLatin1String("S")) return {};
  return top;
}

QVariantMap VersaoTOPEm(db::Connection& c, qint64 codTipOper, const QVariant& momento) {
  return conv::Linha(c,
                     kColunasTOP + QStringLiteral(" AND DHALTER = (SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :TOP"
                                                  " AND DHALTER <= :MOMENTO)"),
                     {{QStringLiteral("TOP"), conv::Int(codTipOper)},
                      {QStringLiteral("MOMENTO"), conv::DataHora(momento.toDateTime())}});
}

TEfeitoEstoque EfeitoEstoque(const QString& atualEst) {
  const QString a = atualEst.trimmed();
  if (a == QLatin1String("B")) return {-1, QStringLiteral("N")};
  if (a == QLatin1String("R")) return {1, QStringLiteral("S")};
  if (a == QLatin1String("E")) return {1, QStringLiteral("N")};
  return {};
}

}  // namespace notas_geradas
