/*
 * Answers the finance questions of other subsystems over the central data module's connection.
 * Lookup queries are prepared with their SQL by CriaLista and opened by Aberta when an accessor
 * first asks for them, so callers of one accessor share a dataset and its cursor. Scalar questions
 * run a query or read a parameter on each call, except the complement's width, which is kept after
 * its first read. CarregaParametrosFinanceiro gathers the settings into one structure that is
 * replaced as a whole. RegistraDmTGF installs the factory through which the module is created.
 */
#include "finance/dmTGF.h"
#include "finance/collection/documentos.h"

#include "base/DmTSI.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

TdmTGFFinanceiro::TdmTGFFinanceiro(QObject* dono) : TdmTGF(dono) {
  CriaListas();

  // The settings of the logged user, with cached updates: each post is
  // applied and committed at once.
  queDBI_ = new db::Query(this, &DmTSI().dba);
  queDBI_->setObjectName(QStringLiteral("queDBI"));
  queDBI_->SQL = {QStringLiteral("SELECT CODUSU, FORM, CONF"), QStringLiteral("FROM TSICONF"),
                     QStringLiteral("WHERE CODUSU = :CODUSU"), QStringLiteral("AND FORM = :FORM")};
  queDBI_->RequestLive = true;
  // The user is bound at each opening, so reopening after a change of user reads that user's
  // settings. FORM is left for the caller to set.
  queDBI_->BeforeOpen = [](db::DataSet& ds) {
    static_cast<db::Query&>(ds).ParamByName(QStringLiteral("CODUSU")).SetAsInteger(DmTSI().CodUsuLogado);
  };
  queDBI_->OnNewRecord = [](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(DmTSI().CodUsuLogado);
  };
  queDBI_->SetCachedUpdates(true);
  queDBI_->AfterPost = [](db::DataSet& ds) {
    auto& q = static_cast<db::Query&>(ds);
    // Its own transaction (a savepoint inside another one).
    db::Transaction t(DmTSI().dba);
    // The order matters: the cached changes are marked as done only after the database has
    // committed them. An exception from ApplyUpdates or Commit skips CommitUpdates.
    q.ApplyUpdates();
    t.Commit();
    q.CommitUpdates();
  };
}

TdmTGFFinanceiro::~TdmTGFFinanceiro() = default;

// The query gets this module as its owner and is returned closed; the name goes through
// QLatin1String, so it must be plain Latin-1 text.
db::Query* TdmTGFFinanceiro::CriaLista(const char* nome, QStringList sql) {
  auto* q = new db::Query(this, &DmTSI().dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL = std::move(sql);
  return q;
}

// An open list is returned as it stands, without a refresh and without moving its cursor. Rows
// changed in the database since then need a Close first, after which the next accessor call opens
// it again.
db::DataSet& TdmTGFFinanceiro::Aberta(db::Query* lista) {
  if (!lista->Active()) lista->Open();
  return *lista;
}

db::DataSet& TdmTGFFinanceiro::quelTGFNatA() { return Aberta(quelTGFNatA_); }
db::DataSet& TdmTGFFinanceiro::quelTGFTit() { return Aberta(quelTGFTit_); }
db::DataSet& TdmTGFFinanceiro::quelTGFCri() { return Aberta(quelTGFCri_); }
db::DataSet& TdmTGFFinanceiro::quelTGFTop() { return Aberta(quelTGFTop_); }

db::DataSet& TdmTGFFinanceiro::quelTCSPRJ() { return Aberta(quelTCSPRJ_); }
db::DataSet& TdmTGFFinanceiro::quelTGFVen() { return Aberta(quelTGFVen_); }
db::DataSet& TdmTGFFinanceiro::quelTGFTipP() { return Aberta(quelTGFTipP_); }
db::DataSet& TdmTGFFinanceiro::quelTGFEmp() { return Aberta(quelTGFEmp_); }
db::DataSet& TdmTGFFinanceiro::quelTGFNat() { return Aberta(quelTGFNat_); }
db::DataSet& TdmTGFFinanceiro::quedTCSPRJ() { return Aberta(quedTCSPRJ_); }
db::DataSet& TdmTGFFinanceiro::quedTGFVen() { return Aberta(quedTGFVen_); }
db::DataSet& TdmTGFFinanceiro::queeTGFVen() { return Aberta(queeTGFVen_); }
db::DataSet& TdmTGFFinanceiro::quedTGFEmp() { return Aberta(quedTGFEmp_); }
db::DataSet& TdmTGFFinanceiro::quelTGFHiBa() { return Aberta(quelTGFHiBa_); }
db::DataSet& TdmTGFFinanceiro::quelTGFGTT() { return Aberta(quelTGFGTT_); }
db::DataSet& TdmTGFFinanceiro::quelTGFADC() { return Aberta(quelTGFADC_); }

bool TdmTGFFinanceiro::UsaRazaoSocial() { return DmTSI().ParamInteiro(QStringLiteral("NOMERAZAOPARC")) != 0; }

// The test runs the opposite way from UsaRazaoSocial: here the value 0 answers true.
bool TdmTGFFinanceiro::UsaTermoExecutante() {
  return DmTSI().ParamInteiro(QStringLiteral("PAREXECASSESSOR")) == 0;
}

// An empty CODCENCUSPAD becomes 0 in the SQL, and a seller without a row becomes 0 in toLongLong,
// so the caller cannot tell the two apart.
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

// hrMov holds the time as the digits HHMMSS: 143025 gives 143025 / 10000 = 14 hours, 1430 % 100 =
// 30 minutes and 143025 % 100 = 25 seconds. The outer remainders wrap excess values, so 250000
// becomes 01:00:00.
QDateTime TdmTGFFinanceiro::DataComHora(const QDateTime& dtMov, qint64 hrMov) {
  const qint64 regra = DmTSI().ParamInteiro(QStringLiteral("DTPATUCUST"));
  // With any setting other than 0 or 1 the movement keeps the time dtMov already carries and hrMov
  // is ignored.
  if (regra != 0 && regra != 1) return dtMov;
  return QDateTime(dtMov.date(), QTime(static_cast<int>(hrMov / 10000 % 24), static_cast<int>(hrMov / 100 % 100 % 60),
                                       static_cast<int>(hrMov % 100 % 60)));
}

void TdmTGFFinanceiro::CarregaParametrosFinanceiro() {
  TDmTSI& dm = DmTSI();
  auto logico = [&dm](const char* chave) { return dm.ParamLogico(QLatin1String(chave)).trimmed() == QLatin1String("S"); };
  auto inteiro = [&dm](const char* chave) { return dm.ParamInteiro(QLatin1String(chave)); };
  // The values are collected in a local copy and assigned at the end, so a failed read leaves the
  // previous settings whole.
  TParametrosFinanceiro p;
  p.DiasRetroacao = dm.ParamInteiroUsuario(QStringLiteral("DIASRETROACAO"));
  p.DiasFuturo = dm.ParamInteiroUsuario(QStringLiteral("DIASFUTURO"));
  // Rates are kept as the four-place currency they are typed in.
  p.PercMulta = num::Decimal::De(dm.ParamDecimal(QStringLiteral("PERCMULTA"))).ArredondaLonge(4);
  p.TaxaDiaAtraso = num::Decimal::De(dm.ParamDecimal(QStringLiteral("TAXADIAATRASO"))).ArredondaLonge(4);
  p.UtilEmpReceb = logico("UTILEMPRECEB");
  p.JuroObrigatorio = logico("JUROOBRIG");
  // The same key is read twice, as a logical and as an integer: the total form needs "S" and the
  // integer 0 together.
  p.JuroObrigatorioTotal = p.JuroObrigatorio && inteiro("JUROOBRIG") == 0;
  // Any JUROSIMPLESCP row, whoever it belongs to, chooses the interest rule.
  const QVariant cp = dm.dba.SelectValue(
      QStringLiteral("SELECT COALESCE(INTEIRO, 0) FROM TSIPAR WHERE CHAVE = 'JUROSIMPLESCP' ORDER BY CODUSU"));
  // COALESCE turns an empty INTEIRO into 0, so an invalid answer means that no row exists. With
  // several rows the first by CODUSU decides.
  p.UsaJuroSimplesCP = cp.isValid();
  p.JuroSimplesCP = cp.isValid() ? cp.toLongLong() : -1;
  p.QtdDiaCalcJS = p.UsaJuroSimplesCP ? inteiro("QTDDIACALCJS") : 0;
  // When a JUROSIMPLESCP row exists, JUROSIMPLES is not consulted: a row with 0 gives simple
  // interest and a row with 1 does not, whatever the logical parameter says.
  p.JuroSimples = p.UsaJuroSimplesCP ? p.JuroSimplesCP == 0 : logico("JUROSIMPLES");
  p.DiasCarenciaJuro = inteiro("DIASCARCALCJURO");
  p.GeraImposto = logico("GERIMPOSTO");
  p.HistoricoFinanceiro = logico("HISTFIN");
  p.SubstituiConta = logico("SUBSTCONTA");
  p.BaixaPorProduto = logico("FINBXPROD");
  p.BaixaIntegral = logico("BXINTEGRAL");
  p.ConciliaBaixaAutomatica = logico("CONCAUTBAIXA");
  p.BaixaDespesaDigitaConta = logico("BXDESPDIGCTA");
  p.SubstituiHistoricoFinanceiro = logico("SUBSTHISTFIN");
  p.BaixaDevChequeVariosTitulos = logico("BXDEVCHQVARTIT");
  p.UtilizaSiteBT = logico("FPUTILIZASITEBT");
  p.DescontoObrigatorio = dm.ParamTexto(QStringLiteral("DESCOBRIG"));
  ParametrosFinanceiro = p;
}

bool TdmTGFFinanceiro::EventoLimiteConfigurado(int evento) {
  const QVariant v = DmTSI().dba.SelectValue(QStringLiteral("SELECT 1 FROM TSILIM WHERE EVENTO = :EVENTO"),
                                             {{QStringLiteral("EVENTO"), {evento, db::FieldType::Integer}}});
  return v.isValid() && !v.isNull();
}

// Only titles with RECDESP 1 qualify, and both ends of the discount period count. A period with an
// empty DTINICIO or DTFIM matches nothing, because SQL comparisons with null are not true.
bool TdmTGFFinanceiro::TemDescontoFinanceiroParceiro(qint64 nuFin) {
  const QVariant v = DmTSI().dba.SelectValue(
      QStringLiteral("SELECT 1 FROM TGFFIN FIN, TGFDFP DFP"
                     " WHERE FIN.NUFIN = :NUFIN AND FIN.RECDESP = 1 AND DFP.CODPARC = FIN.CODPARC"
                     " AND DFP.DTINICIO <= FIN.DTNEG AND FIN.DTNEG <= DFP.DTFIM"),
      {{QStringLiteral("NUFIN"), {nuFin, db::FieldType::Integer}}});
  return v.isValid() && !v.isNull();
}

int TdmTGFFinanceiro::TamanhoComplemento() {
  // Below zero means not read yet. A column absent from the catalogue is stored as 0, so it is not
  // looked up again either.
  if (tamanhoComplemento_ < 0) {
    const auto coluna = DmTSI().dba.Catalog().Column(QStringLiteral("TGFPAR"), QStringLiteral("COMPLEMENTO"));
    tamanhoComplemento_ = coluna ? coluna->size : 0;
  }
  return tamanhoComplemento_;
}

void RegistraDmTGF() {
  RegistraConfereCNPJCPF();
  // DmTSI() is evaluated when the factory runs, not at registration, and becomes the owner of the
  // new module.
  RegistraFabricaDmTGF([]() -> TdmTGF* { return new TdmTGFFinanceiro(&DmTSI()); });
}
