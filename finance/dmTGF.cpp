#include "finance/dmTGF.h"

#include "base/DmTSI.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace {

// The signed sum of a title's taxes, those with a monthly base or the others
// (a tax code without TGFIMC row or flag has none).
qint64 SomaImpostos(qint64 nuFin, bool mensais) {
  const QString condicao = mensais ? QStringLiteral("COALESCE(IMC.CALCBASEMENSAL, 'N') = 'S'")
                                   : QStringLiteral("COALESCE(IMC.CALCBASEMENSAL, 'N') <> 'S'");
  const QVariant v = DmTSI().dba.SelectValue(
      QStringLiteral("SELECT COALESCE(SUM(IMF.VALOR * IMF.TIPIMP), 0) FROM TGFIMF IMF"
                     " LEFT JOIN TGFIMC IMC ON IMC.CODIMP = IMF.CODIMP"
                     " WHERE IMF.NUFIN = :NUFIN AND ") + condicao,
      {{QStringLiteral("NUFIN"), {nuFin, db::FieldType::Integer}}});
  return num::ParaMoeda(v.toDouble());
}

}  // namespace

TdmTGFFinanceiro::TdmTGFFinanceiro(QObject* dono) : TdmTGF(dono) {
  // Natures, projects, sellers, partner profiles and companies: a code and
  // its description as LOONOME.
  quelTGFNatA_ = CriaLista("quelTGFNatA", {QStringLiteral("SELECT CODNAT, DESCRNAT AS LOONOME"),
                                           QStringLiteral("FROM TGFNAT"), QStringLiteral("ORDER BY 2")});
  quelTCSPRJ_ = CriaLista("quelTCSPRJ", {QStringLiteral("SELECT CODPROJ, IDENTIFICACAO AS LOONOME"),
                                         QStringLiteral("FROM TCSPRJ"), QStringLiteral("ORDER BY 2")});
  quelTGFVen_ = CriaLista("quelTGFVen", {QStringLiteral("SELECT CODVEND, APELIDO AS LOONOME"),
                                         QStringLiteral("FROM TGFVEN"), QStringLiteral("ORDER BY 2")});
  quelTGFTipP_ = CriaLista("quelTGFTipP", {QStringLiteral("SELECT CODTIPPARC, DESCRTIPPARC AS LOONOME"),
                                           QStringLiteral("FROM TGFTPP"), QStringLiteral("ORDER BY 2")});
  quelEmpresas_ = CriaLista("quelEmpresas", {QStringLiteral("SELECT CODEMP, NOMEFANTASIA AS LOONOME"),
                                             QStringLiteral("FROM TSIEMP"), QStringLiteral("ORDER BY 2")});
  quelTGFTit_ = CriaLista("quelTGFTit", {QStringLiteral("SELECT CODTIPTIT, DESCRTIPTIT AS LOONOME"),
                                         QStringLiteral("FROM TGFTIT"), QStringLiteral("ORDER BY 2")});
  quelTGFCri_ = CriaLista("quelTGFCri", {QStringLiteral("SELECT CODCRITERIO, DESCRICAO AS LOONOME"),
                                         QStringLiteral("FROM TGFCRI"), QStringLiteral("ORDER BY 2")});
  // Operation types by their latest version.
  quelTGFTop_ = CriaLista("quelTGFTop", {QStringLiteral("SELECT T.CODTIPOPER, T.DESCROPER AS LOONOME"),
                                         QStringLiteral("FROM TGFTOP T"),
                                         QStringLiteral("WHERE T.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2"
                                                        " WHERE T2.CODTIPOPER = T.CODTIPOPER)"),
                                         QStringLiteral("ORDER BY 2")});
  // The partners' lists take their name column when first opened.
  quelTGFPar_ = CriaLista("quelTGFPar", {});
  quelPesqParc_ = CriaLista("quelPesqParc", {});

  // The settings of the logged user, with cached updates: each post is
  // applied and committed at once.
  queConfig_ = new db::Query(this, &DmTSI().dba);
  queConfig_->setObjectName(QStringLiteral("queConfig"));
  queConfig_->SQL = {QStringLiteral("SELECT CODUSU, FORM, CONF"), QStringLiteral("FROM TSICONF"),
                     QStringLiteral("WHERE CODUSU = :CODUSU"), QStringLiteral("AND FORM = :FORM")};
  queConfig_->RequestLive = true;
  queConfig_->BeforeOpen = [](db::DataSet& ds) {
    static_cast<db::Query&>(ds).ParamByName(QStringLiteral("CODUSU")).SetAsInteger(DmTSI().CodUsuLogado);
  };
  queConfig_->OnNewRecord = [](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(DmTSI().CodUsuLogado);
  };
  queConfig_->SetCachedUpdates(true);
  queConfig_->AfterPost = [](db::DataSet& ds) {
    auto& q = static_cast<db::Query&>(ds);
    // Its own transaction (a savepoint inside another one).
    db::Transaction t(DmTSI().dba);
    q.ApplyUpdates();
    t.Commit();
    q.CommitUpdates();
  };
}

TdmTGFFinanceiro::~TdmTGFFinanceiro() = default;

db::Query* TdmTGFFinanceiro::CriaLista(const char* nome, QStringList sql) {
  auto* q = new db::Query(this, &DmTSI().dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL = std::move(sql);
  return q;
}

db::DataSet& TdmTGFFinanceiro::Aberta(db::Query* lista) {
  if (!lista->Active()) lista->Open();
  return *lista;
}

db::DataSet& TdmTGFFinanceiro::quelTGFNatA() { return Aberta(quelTGFNatA_); }
db::DataSet& TdmTGFFinanceiro::quelTGFTit() { return Aberta(quelTGFTit_); }
db::DataSet& TdmTGFFinanceiro::quelTGFCri() { return Aberta(quelTGFCri_); }
db::DataSet& TdmTGFFinanceiro::quelTGFTop() { return Aberta(quelTGFTop_); }

db::DataSet& TdmTGFFinanceiro::ListaParceiros(db::Query* lista, const QString& colunas) {
  if (lista->Active()) return *lista;
  const QString nome = UsaRazaoSocial() ? QStringLiteral("RAZAOSOCIAL") : QStringLiteral("NOMEPARC");
  lista->SQL = QStringList{QStringLiteral("SELECT CODPARC, ") + nome + QStringLiteral(" AS LOONOME") + colunas,
                           QStringLiteral("FROM TGFPAR"), QStringLiteral("ORDER BY 2")};
  lista->Open();
  return *lista;
}
db::DataSet& TdmTGFFinanceiro::quelTGFPar() { return ListaParceiros(quelTGFPar_, QString()); }
db::DataSet& TdmTGFFinanceiro::quelPesqParc() {
  return ListaParceiros(quelPesqParc_, QStringLiteral(", RAZAOSOCIAL, CGC_CPF"));
}
db::DataSet& TdmTGFFinanceiro::quelTCSPRJ() { return Aberta(quelTCSPRJ_); }
db::DataSet& TdmTGFFinanceiro::quelTGFVen() { return Aberta(quelTGFVen_); }
db::DataSet& TdmTGFFinanceiro::quelTGFTipP() { return Aberta(quelTGFTipP_); }
db::DataSet& TdmTGFFinanceiro::quelEmpresas() { return Aberta(quelEmpresas_); }

bool TdmTGFFinanceiro::UsaRazaoSocial() { return DmTSI().ParamInteiro(QStringLiteral("NOMERAZAOPARC")) != 0; }

bool TdmTGFFinanceiro::UsaTermoExecutante() {
  return DmTSI().ParamInteiro(QStringLiteral("PAREXECASSESSOR")) == 0;
}

qint64 TdmTGFFinanceiro::CentroResultadoVendedor(qint64 codVend) {
  return DmTSI()
      .dba.SelectValue(QStringLiteral("SELECT COALESCE(CODCENCUSPAD, 0) FROM TGFVEN WHERE CODVEND = :C"),
                       {{QStringLiteral("C"), {codVend, db::FieldType::Integer}}})
      .toLongLong();
}

qint64 TdmTGFFinanceiro::CentroResultadoUsuario(qint64 codUsu) {
  return DmTSI()
      .dba.SelectValue(QStringLiteral("SELECT COALESCE(CODCENCUSPAD, 0) FROM TSIUSU WHERE CODUSU = :C"),
                       {{QStringLiteral("C"), {codUsu, db::FieldType::Integer}}})
      .toLongLong();
}

QString TdmTGFFinanceiro::NomeParceiro(qint64 codParc) {
  return DmTSI()
      .dba.SelectValue(UsaRazaoSocial() ? QStringLiteral("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = :C")
                                        : QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C"),
                       {{QStringLiteral("C"), {codParc, db::FieldType::Integer}}})
      .toString();
}

QDateTime TdmTGFFinanceiro::DataComHora(const QDateTime& dtMov, qint64 hrMov) {
  const qint64 regra = DmTSI().ParamInteiro(QStringLiteral("DTPATUCUST"));
  if (regra != 0 && regra != 1) return dtMov;
  return QDateTime(dtMov.date(), QTime(static_cast<int>(hrMov / 10000 % 24), static_cast<int>(hrMov / 100 % 100 % 60),
                                       static_cast<int>(hrMov % 100 % 60)));
}

void TdmTGFFinanceiro::CarregaParametrosFinanceiro() {
  TDmTSI& dm = DmTSI();
  const QVariant cp = dm.dba.SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'JUROSIMPLESCP' AND CODUSU = 0"));
  ParametrosFinanceiro.jurosSimples = cp.isValid() ? cp.toLongLong() == 0
                                                   : dm.ParamLogico(QStringLiteral("JUROSIMPLES")).trimmed() == QLatin1String("S");
  ParametrosFinanceiro.percMulta = num::ParaMoeda(dm.ParamDecimal(QStringLiteral("PERCMULTA")));
  ParametrosFinanceiro.taxaDiaAtraso = num::ParaMoeda(dm.ParamDecimal(QStringLiteral("TAXADIAATRASO")));
  ParametrosFinanceiro.utilizaSiteBT = dm.ParamLogico(QStringLiteral("FPUTILIZASITEBT")).trimmed() == QLatin1String("S");
}

bool TdmTGFFinanceiro::EventoLimiteConfigurado(int evento) {
  const QVariant v = DmTSI().dba.SelectValue(QStringLiteral("SELECT 1 FROM TSILIM WHERE EVENTO = :EVENTO"),
                                             {{QStringLiteral("EVENTO"), {evento, db::FieldType::Integer}}});
  return v.isValid() && !v.isNull();
}

bool TdmTGFFinanceiro::TemDescontoFinanceiroParceiro(qint64 nuFin) {
  const QVariant v = DmTSI().dba.SelectValue(
      QStringLiteral("SELECT 1 FROM TGFFIN FIN, TGFDFP DFP"
                     " WHERE FIN.NUFIN = :NUFIN AND FIN.RECDESP = 1 AND DFP.CODPARC = FIN.CODPARC"
                     " AND DFP.DTINICIO <= FIN.DTNEG AND FIN.DTNEG <= DFP.DTFIM"),
      {{QStringLiteral("NUFIN"), {nuFin, db::FieldType::Integer}}});
  return v.isValid() && !v.isNull();
}

int TdmTGFFinanceiro::TamanhoComplemento() {
  if (tamanhoComplemento_ < 0) {
    const auto coluna = DmTSI().dba.Catalog().Column(QStringLiteral("TGFPAR"), QStringLiteral("COMPLEMENTO"));
    tamanhoComplemento_ = coluna ? coluna->size : 0;
  }
  return tamanhoComplemento_;
}

qint64 TdmTGFFinanceiro::TotalImpostosMensais(qint64 nuFin) { return SomaImpostos(nuFin, true); }

qint64 TdmTGFFinanceiro::TotalOutrosImpostos(qint64 nuFin, bool semBaixaParcial) {
  Q_UNUSED(semBaixaParcial);
  return SomaImpostos(nuFin, false);
}

qint64 TdmTGFFinanceiro::ValorLiquido(db::DataSet& titulo) {
  auto valor = [&titulo](const char* campo) -> qint64 {
    const db::Field* f = titulo.FindField(QLatin1String(campo));
    return f && !f->IsNull() ? num::ParaMoeda(f->AsFloat()) : 0;
  };
  auto retido = [&titulo](const char* marca) {
    const db::Field* f = titulo.FindField(QLatin1String(marca));
    return f && f->AsString().trimmed() == QLatin1String("S");
  };
  // The value with fine, interest (included or charged on top, both are
  // due), notary costs and the vendor part; the title's taxes of TGFIMF add
  // or withhold by their sign.
  qint64 v = valor("VLRDESDOB") + valor("VLRMULTA") + valor("VLRJURO") + valor("DESPCART") + valor("VLRVENDOR");
  const db::Field* campoNuFin = titulo.FindField(QStringLiteral("NUFIN"));
  const qint64 nuFin = campoNuFin && !campoNuFin->IsNull() ? campoNuFin->AsInteger() : 0;
  if (nuFin != 0) v += TotalImpostosMensais(nuFin) + TotalOutrosImpostos(nuFin);
  v -= valor("VLRDESC") + valor("CARTAODESC");
  if (retido("IRFRETIDO")) v -= valor("VLRIRF");
  if (retido("ISSRETIDO")) v -= valor("VLRISS");
  if (retido("INSSRETIDO")) v -= valor("VLRINSS");
  // Fine and interest released, where the title carries them.
  v -= valor("VLRMULTALIB") + valor("VLRJUROLIB");
  return v;
}

void TdmTGFFinanceiro::RegistraMovimentoCaixa(qint64 nroUnico, int recDesp, qint64 nuBco, const QString& origem,
                                              double valor) {
  TDmTSI& dm = DmTSI();
  const int nuCaixa = dm.CaixaAberto;
  if (nuCaixa == 0) return;
  const db::BoundValue caixa{nuCaixa, db::FieldType::Integer};
  if (origem == QLatin1String("E")) {
    const QVariant existe = dm.dba.SelectValue(
        QStringLiteral("SELECT 1 FROM TGFMCX WHERE NUCAIXA = :NUCAIXA AND ORIGEM = 'E' AND NROUNICO = :NROUNICO"),
        {{QStringLiteral("NUCAIXA"), caixa}, {QStringLiteral("NROUNICO"), {nroUnico, db::FieldType::Integer}}});
    if (existe.isValid() && !existe.isNull()) return;
  }
  const qint64 sequencia =
      dm.dba
          .SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) + 1 FROM TGFMCX WHERE NUCAIXA = :NUCAIXA"),
                       {{QStringLiteral("NUCAIXA"), caixa}})
          .toLongLong();
  dm.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFMCX (NUCAIXA, SEQUENCIA, ORIGEM, NROUNICO, DTALTER, VALOR, RECDESP, CODUSU, NUBCO)"
                     " VALUES (:NUCAIXA, :SEQUENCIA, :ORIGEM, :NROUNICO, :DTALTER, :VALOR, :RECDESP, :CODUSU, :NUBCO)"),
      {{QStringLiteral("NUCAIXA"), caixa},
       {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}},
       {QStringLiteral("ORIGEM"), {origem, db::FieldType::String}},
       {QStringLiteral("NROUNICO"), {nroUnico, db::FieldType::Integer}},
       {QStringLiteral("DTALTER"), {os::ToQDateTime(dm.DataHoraServidor()), db::FieldType::DateTime}},
       {QStringLiteral("VALOR"), {valor, db::FieldType::Float}},
       {QStringLiteral("RECDESP"), {recDesp, db::FieldType::Integer}},
       {QStringLiteral("CODUSU"), {dm.CodUsuLogado, db::FieldType::Integer}},
       {QStringLiteral("NUBCO"), {nuBco == 0 ? QVariant() : QVariant(nuBco), db::FieldType::Integer}}});
}

bool TdmTGFFinanceiro::TemMovimentoCaixa(const QString& origem, qint64 nroUnico) {
  const QVariant v = DmTSI().dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE ORIGEM = :ORIGEM AND NROUNICO = :NROUNICO"),
      {{QStringLiteral("ORIGEM"), {origem, db::FieldType::String}},
       {QStringLiteral("NROUNICO"), {nroUnico, db::FieldType::Integer}}});
  return v.toLongLong() > 0;
}

void RegistraDmTGF() {
  RegistraFabricaDmTGF([]() -> TdmTGF* { return new TdmTGFFinanceiro(&DmTSI()); });
}
