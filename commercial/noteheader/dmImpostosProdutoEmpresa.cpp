#include "commercial/noteheader/dmImpostosProdutoEmpresa.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmProd.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

TdmImpostosProdutoEmpresaEmp::TdmImpostosProdutoEmpresaEmp(TDmTSI& dm, QObject* dono)
    : TdmImpostosProdutoEmpresa(dono), dm_(dm) {
  queProdutoEmpresa = NovaConsultaComercial(
      this, dm_, "queProdutoEmpresa",
      {QStringLiteral("SELECT CODPROD, CODEMP, GRUPOICMS, TEMICMS, TIPSUBST, USOPROD, CODICMSFAST, CODPRODROI,"),
       QStringLiteral("  DESCMAX"),
       QStringLiteral("FROM TGFPEM WHERE CODPROD = :CODIGO AND CODEMP = :CODEMP")});
  queGrupoEmpresa = NovaConsultaComercial(
      this, dm_, "queGrupoEmpresa",
      {QStringLiteral("SELECT CODGRUPOPROD, CODEMP, GRUPOICMS FROM TGFGEM"),
       QStringLiteral("WHERE CODGRUPOPROD = :CODIGO AND CODEMP = :CODEMP")});
  queParceiroEmpresa = NovaConsultaComercial(
      this, dm_, "queParceiroEmpresa",
      {QStringLiteral("SELECT CODPARC, CODEMP, GRUPOICMS FROM TGFPAEM"),
       QStringLiteral("WHERE CODPARC = :CODIGO AND CODEMP = :CODEMP")});
  usaEmpresa_ = dm_.ParamLogico(QStringLiteral("EMPPRODIMPOST")).trimmed() == QLatin1String("S");
  temGrupos_ = dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFGEM")).toLongLong() > 0;
}

TdmImpostosProdutoEmpresaEmp::~TdmImpostosProdutoEmpresaEmp() = default;

// The override row of (codigo, codEmp): the open query serves while its key
// is the same; true when the row exists.
bool TdmImpostosProdutoEmpresaEmp::Localiza(db::Query& q, int codEmp, int codigo) {
  if (!q.Active() || q.ParamByName(QStringLiteral("CODIGO")).AsInteger() != codigo ||
      q.ParamByName(QStringLiteral("CODEMP")).AsInteger() != codEmp) {
    q.Close();
    q.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    q.Open();
  }
  return !q.Eof();
}

namespace {
namespace dmImpostosProdutoEmpresa {

QString TextoDaLinha(db::Query& q, const char* coluna) {
  db::Field& f = q.FieldByName(QString::fromLatin1(coluna));
  return f.IsNull() ? QString() : f.AsString();
}

}  // namespace dmImpostosProdutoEmpresa
}  // namespace

int TdmImpostosProdutoEmpresaEmp::GrupoICMSProduto(int codEmp, int codProd) {
  if (usaEmpresa_ && Localiza(*queProdutoEmpresa, codEmp, codProd))
    return conv::InteiroCurto(*queProdutoEmpresa, "GRUPOICMS");
  return CriarDmProd().GrupoICMS(codProd);
}

QString TdmImpostosProdutoEmpresaEmp::TemICMSProduto(int codEmp, int codProd) {
  if (usaEmpresa_ && Localiza(*queProdutoEmpresa, codEmp, codProd))
    return dmImpostosProdutoEmpresa::TextoDaLinha(*queProdutoEmpresa, "TEMICMS");
  return CriarDmProd().TemICMS(codProd);
}

QString TdmImpostosProdutoEmpresaEmp::TipoSubstProduto(int codEmp, int codProd) {
  if (usaEmpresa_ && Localiza(*queProdutoEmpresa, codEmp, codProd))
    return dmImpostosProdutoEmpresa::TextoDaLinha(*queProdutoEmpresa, "TIPSUBST");
  return CriarDmProd().TipSubst(codProd);
}

QString TdmImpostosProdutoEmpresaEmp::UsoProduto(int codEmp, int codProd) {
  if (usaEmpresa_ && Localiza(*queProdutoEmpresa, codEmp, codProd))
    return dmImpostosProdutoEmpresa::TextoDaLinha(*queProdutoEmpresa, "USOPROD");
  return CriarDmProd().UsoProd(codProd);
}

int TdmImpostosProdutoEmpresaEmp::GrupoICMSGrupo(int codEmp, int codGrupoProd) {
  if (usaEmpresa_ && temGrupos_ && Localiza(*queGrupoEmpresa, codEmp, codGrupoProd))
    return conv::InteiroCurto(*queGrupoEmpresa, "GRUPOICMS");
  return CriarDmProd().GrupoICMSGrupo(codGrupoProd);
}

int TdmImpostosProdutoEmpresaEmp::GrupoICMSParceiro(int codEmp, int codParc) {
  if (usaEmpresa_ && Localiza(*queParceiroEmpresa, codEmp, codParc))
    return conv::InteiroCurto(*queParceiroEmpresa, "GRUPOICMS");
  return 0;
}

void RegistraImpostosProdutoEmpresa() {
  RegistroImpostosProdutoEmpresa::Registra(
      [] { return new TdmImpostosProdutoEmpresaEmp(DmTSI(), QCoreApplication::instance()); });
}
