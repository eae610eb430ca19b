/*
 * Answers both tax questions through one lookup by product code, reading a different TGFPRO column
 * for each.
 */
#include "base/servicos/dmImpostosProdutoEmpresa.h"

#include "base/DmTSI.h"

namespace {

// One column of the product's own row; empty for an unknown product.
QString ColunaProduto(const char* sql, int codProd) {
  const QVariant v = DmTSI().dba.SelectValue(QString::fromLatin1(sql),
                                             {{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}}});
  // A null, whether from a missing row or an unfilled column, becomes an empty string, so callers
  // cannot tell the two apart.
  return v.isNull() ? QString() : v.toString().trimmed();
}

}  // namespace

QString TdmImpostosProdutoEmpresa::TemICMSProduto(int codEmp, int codProd) {
  Q_UNUSED(codEmp);
  return ColunaProduto("SELECT TEMICMS FROM TGFPRO WHERE CODPROD = :CODPROD", codProd);
}

QString TdmImpostosProdutoEmpresa::TipoSubstProduto(int codEmp, int codProd) {
  Q_UNUSED(codEmp);
  return ColunaProduto("SELECT TIPSUBST FROM TGFPRO WHERE CODPROD = :CODPROD", codProd);
}
