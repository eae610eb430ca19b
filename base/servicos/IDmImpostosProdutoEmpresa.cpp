/*
 * Answers tax questions from one column of TGFPRO or TGFGRU, queried again on each call. The
 * answer is the same for every company, since codEmp is ignored. Text columns go through
 * ColunaProduto and whole numbers through InteiroProduto.
 */
#include "base/servicos/IDmImpostosProdutoEmpresa.h"

#include "base/DmTSI.h"

namespace {

// One column of the product's own row; empty for an unknown product.
QString ColunaProduto(const char* sql, int codProd) {
  const QVariant v = DmTSI().dba.SelectValue(QString::fromLatin1(sql),
                                             {{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}}});
  // A null and a column of blanks both come back as empty text.
  return v.isNull() ? QString() : v.toString().trimmed();
}

// `chave` must be the parameter's name in `sql` without the colon, as "CODGRUPOPROD" for
// :CODGRUPOPROD, which lets products and groups share the function.
int InteiroProduto(const char* sql, const char* chave, int codigo) {
  const QVariant v = DmTSI().dba.SelectValue(QString::fromLatin1(sql),
                                             {{QString::fromLatin1(chave), {codigo, db::FieldType::Integer}}});
  // Callers can't tell a null group from a stored 0.
  return v.isNull() ? 0 : v.toInt();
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

int TdmImpostosProdutoEmpresa::GrupoICMSProduto(int codEmp, int codProd) {
  Q_UNUSED(codEmp);
  return InteiroProduto("SELECT GRUPOICMS FROM TGFPRO WHERE CODPROD = :CODPROD", "CODPROD", codProd);
}

QString TdmImpostosProdutoEmpresa::UsoProduto(int codEmp, int codProd) {
  Q_UNUSED(codEmp);
  return ColunaProduto("SELECT USOPROD FROM TGFPRO WHERE CODPROD = :CODPROD", codProd);
}

int TdmImpostosProdutoEmpresa::GrupoICMSGrupo(int codEmp, int codGrupoProd) {
  Q_UNUSED(codEmp);
  return InteiroProduto("SELECT GRUPOICMS FROM TGFGRU WHERE CODGRUPOPROD = :CODGRUPOPROD", "CODGRUPOPROD",
                        codGrupoProd);
}

int TdmImpostosProdutoEmpresa::GrupoICMSParceiro(int codEmp, int codParc) {
  Q_UNUSED(codEmp);
  Q_UNUSED(codParc);
  // No query runs here: every partner gets 0, the value a null group also gives.
  return 0;
}
