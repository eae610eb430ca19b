// The tax settings of an operation (IPI in the ICMS base, the partner's ICMS
// classification, raw materials taxed as their finished product) and the
// ICMS rate row: the origin and destination cities and states of an
// operation, the restriction values, the choice of the TGFICM row ranked by
// TGFPRI (with the final-consumer variant), and the interstate answer.
#include <QHash>
#include <QSet>
#include <QVariantList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/consultaMotor.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"

namespace {
namespace dmNumeracaoAliquotas {

// Finds the ICMS rate row for a product in an operation and keeps it as the engine's current row
// for the small readers near the end. A search opens the TOP, picks the partner, settles the
// classification, fixes the two cities and states, and turns these into query parameters. The row
// stays in one of two queries and a flag tells which, so a search has to come before a read. The
// queries and cached lookups live in a state built on first use. The methods also share the
// engine's TOP and partner datasets and its city and state fields, so one call changes what the
// next one sees.
const QString kAliquotaNaoInicializada = QStringLiteral("Alíquota não foi inicializada.");
const QString kClassificacaoInvalida =
    QStringLiteral("Classificação de ICMS do parceiro inválida para ser usada com esta TOP.");

// The parameters of the rate queries, in the order of the restriction letters.
const char* const kParamsRestricao[] = {"CODPROD",  "CODGRUPOPROD", "CODTIPPARC", "CODTIPOPER", "CIDORIGEM",
                                        "CIDDESTINO", "GIPARC",     "GIPROD",     "GIGRUPOPROD", "TARENRO"};
// Runs parallel to kParamsRestricao: the same index gives the letter and its parameter, so 'C' at
// index 4 is compared with :CIDORIGEM. A new letter needs an entry in both arrays, a higher bound
// in the loop of BlocoRestricao and a value in Restricoes.
const char kLetrasRestricao[] = {'P', 'G', 'T', 'O', 'C', 'D', 'E', 'I', 'J', 'R'};

// One restriction block: the type letter with its code equal to the value of
// that letter, or no restriction ("S").
QStringList BlocoRestricao(const QString& tipo, const QString& codigo) {
  // With tipo TIPRESTRICAO and codigo CODRESTRICAO the first line reads "AND ( (I.TIPRESTRICAO =
  // 'P' AND I.CODRESTRICAO = :CODPROD)" and the others add their OR. The outer parenthesis opened
  // there is closed by the "S" line, so the block stays one condition among the ANDs around it.
  QStringList linhas;
  for (int i = 0; i < 10; ++i)
    linhas << QStringLiteral("%1 (I.%2 = '%3' AND I.%4 = :%5)")
                  .arg(i == 0 ? QStringLiteral("AND (") : QStringLiteral("  OR"), tipo,
                       QString(QLatin1Char(kLetrasRestricao[i])), codigo, QString::fromLatin1(kParamsRestricao[i]));
  linhas << QStringLiteral("  OR I.%1 = 'S')").arg(tipo);
  return linhas;
}

// The rate rows of two states, joined with the priority of their pair of
// restriction types; equal priorities are ranked by the row's key.
QStringList SQLAliquota(bool consumidor) {
  // ALIQ and CODOBS are names the readers of the current row ask for, so both aliases must stay.
  // The join with TGFPRI is an inner one: a rate row whose pair of restriction types has no
  // priority there is not returned.
  QStringList sql{QStringLiteral("SELECT I.*, I.ALIQUOTA AS ALIQ, I.CODOBSPADRAO AS CODOBS, P.PRIORIDADE"),
                  QStringLiteral("FROM TGFICM I, TGFPRI P"),
                  QStringLiteral("WHERE I.TIPRESTRICAO = P.TIPRESTRICAO AND I.TIPRESTRICAO2 = P.TIPRESTRICAO2"),
                  QStringLiteral("AND I.CODUFORIG = :CODUFORIG AND I.CODUFDEST = :CODUFDEST")};
  // The consumer variant fixes the first restriction type to :TIPO and does not compare
  // CODRESTRICAO, so just the second block narrows its rows by product, partner, city and so on.
  if (consumidor)
    sql << QStringLiteral("AND (I.TIPRESTRICAO = :TIPO)");
  else
    sql << BlocoRestricao(QStringLiteral("TIPRESTRICAO"), QStringLiteral("CODRESTRICAO"));
  sql << BlocoRestricao(QStringLiteral("TIPRESTRICAO2"), QStringLiteral("CODRESTRICAO2"));
  // The callers read the first row and no other, so this order is the choice itself: of two
  // matching rows with priorities 3 and 7, the one with 3 gives the rate.
  sql << QStringLiteral("ORDER BY P.PRIORIDADE, I.CODUFORIG, I.CODUFDEST, I.TIPRESTRICAO, I.CODRESTRICAO,"
                        " I.TIPRESTRICAO2, I.CODRESTRICAO2");
  return sql;
}

}  // namespace dmNumeracaoAliquotas
}  // namespace

struct TdmNumeracaoMotor::EstadoAliquotas {
  // The restriction types in use (TGFPRI, both columns, without "S").
  bool tiposLidos = false;
  QSet<QChar> tipos;
  // Answers false for every letter until LeTiposRestricao has filled the set, which would turn the
  // parameters into their neutral values. That read must therefore come before Restricoes.
  bool Usa(char letra) const { return tipos.contains(QLatin1Char(letra)); }
  db::Query* queAliquota = nullptr;
  db::Query* queAliquotaConsumidor = nullptr;
  // Each query has its own list of last values because the two differ in parameters: TIPO exists
  // in the consumer query only.
  QVariantList paramsAliquota, paramsConsumidor;
  // The partner-per-company classification row, kept while its key holds.
  db::Query* queParcEmp = nullptr;
  // The ICMS address routine and its last inputs.
  db::StoredProc* stpEndIcms = nullptr;
  // False until the routine has run to its end for the pair kept below, so the initial zeros are
  // not taken for a real partner and company.
  bool endIcmsValido = false;
  int endIcmsParc = 0, endIcmsEmp = 0;
  // State by city code, kept as long as this state lives; a changed TSICID row is not noticed
  // after its first lookup.
  QHash<int, int> ufCidade;
  // Extends the rule of sales between a sender and a destination partner to purchases. The choice
  // of partner, the choice of cities and the interstate answer all test it, and they have to
  // agree.
  bool remetenteDestinoCompra = false;
};

namespace {
namespace dmNumeracaoAliquotas {

// Builds the queries, the routine and the purchase switch on the first call and returns the same
// state afterwards. The switch is thus read once, and a later change of the parameter does not
// reach an engine that already has its state.
TdmNumeracaoMotor::EstadoAliquotas& Aliq(TdmNumeracaoMotor& m) {
  if (!m.aliquotas_) {
    auto e = std::make_shared<TdmNumeracaoMotor::EstadoAliquotas>();
    e->queAliquota = NovaConsultaComercial(&m, m.Dm(), "queAliquota", SQLAliquota(false));
    e->queAliquotaConsumidor = NovaConsultaComercial(&m, m.Dm(), "queAliquotaConsumidor", SQLAliquota(true));
    e->queParcEmp = NovaConsultaComercial(
        &m, m.Dm(), "queParceiroEmpresaICMS",
        {QStringLiteral("SELECT CLASSIFICMS FROM TGFPAEM WHERE CODPARC = :CODPARC AND CODEMP = :CODEMP")});
    e->stpEndIcms = new db::StoredProc(&m, &m.Dm().dba);
    e->stpEndIcms->setObjectName(QStringLiteral("stpEndIcms"));
    e->stpEndIcms->StoredProcName = QStringLiteral("STP_END_ICMS");
    e->stpEndIcms->Params.CreateParam(QStringLiteral("P_CODPARC"), db::FieldType::Integer, db::ParamDirection::Input);
    e->stpEndIcms->Params.CreateParam(QStringLiteral("P_CODEMP"), db::FieldType::Integer, db::ParamDirection::Input);
    e->stpEndIcms->Params.CreateParam(QStringLiteral("P_CIDPARC"), db::FieldType::Integer, db::ParamDirection::Output);
    e->stpEndIcms->Params.CreateParam(QStringLiteral("P_CIDEMP"), db::FieldType::Integer, db::ParamDirection::Output);
    e->remetenteDestinoCompra =
        m.Dm().ParamLogico(QString::fromLatin1(dv::kRemetenteDestinoCompra)).trimmed() == QLatin1String("S");
    // Stored only when complete: if a step above throws, aliquotas_ stays empty and the next call
    // builds the state from the start.
    m.aliquotas_ = std::move(e);
  }
  return *m.aliquotas_;
}

void LeTiposRestricao(TdmNumeracaoMotor& m) {
  auto& e = Aliq(m);
  if (e.tiposLidos) return;
  db::Query q(nullptr, &m.Dm().dba);
  // The UNION merges both columns and drops repeated letters, so a type used in either position
  // counts as in use.
  q.SQL = QStringList{QStringLiteral("SELECT TIPRESTRICAO AS TIPO FROM TGFPRI WHERE TIPRESTRICAO <> 'S'"),
                      QStringLiteral("UNION"),
                      QStringLiteral("SELECT TIPRESTRICAO2 AS TIPO FROM TGFPRI WHERE TIPRESTRICAO2 <> 'S'"),
                      QStringLiteral("ORDER BY 1")};
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const QString t = q.Fields(0).AsString().trimmed();
    if (!t.isEmpty()) e.tipos.insert(t.at(0));
  }
  q.Close();
  // Set after the loop, so a failed read is tried again, while an empty TGFPRI counts as read and
  // leaves all types unused.
  e.tiposLidos = true;
}

// The ICMS cities of a partner and a company; the routine runs again only
// for other inputs unless forced.
void EnderecoICMS(TdmNumeracaoMotor& m, int codParc, int codEmp, bool sempre) {
  auto& e = Aliq(m);
  if (!sempre && e.endIcmsValido && e.endIcmsParc == codParc && e.endIcmsEmp == codEmp) return;
  // Cleared before the call and set again after it: if ExecProc throws, the old pair no longer
  // matches and the next call runs the routine again.
  e.endIcmsValido = false;
  e.stpEndIcms->ParamByName(QStringLiteral("P_CODPARC")).SetAsInteger(codParc);
  e.stpEndIcms->ParamByName(QStringLiteral("P_CODEMP")).SetAsInteger(codEmp);
  e.stpEndIcms->ExecProc();
  e.endIcmsParc = codParc;
  e.endIcmsEmp = codEmp;
  e.endIcmsValido = true;
}
// Both outputs belong to the latest run of the routine, so they must be copied before EnderecoICMS
// is called for another partner. A null output gives 0.
int CidParc(TdmNumeracaoMotor& m) { return Aliq(m).stpEndIcms->ParamByName(QStringLiteral("P_CIDPARC")).Value.toInt(); }
int CidEmp(TdmNumeracaoMotor& m) { return Aliq(m).stpEndIcms->ParamByName(QStringLiteral("P_CIDEMP")).Value.toInt(); }

int CidadeEmpresa(TdmNumeracaoMotor& m, int codEmp) {
  return m.Dm()
      .dba.SelectValue(QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = :CODEMP"),
                       {{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}}})
      .toInt();
}

int UFCidade(TdmNumeracaoMotor& m, int codCid) {
  auto& e = Aliq(m);
  const auto it = e.ufCidade.constFind(codCid);
  // The lookup tests for the key and not for a state other than 0, so a city that gave 0 is
  // remembered too and not queried again.
  if (it != e.ufCidade.constEnd()) return it.value();
  const int uf = m.Dm()
                     .dba.SelectValue(QStringLiteral("SELECT UF FROM TSICID WHERE CODCID = :CODCID"),
                                      {{QStringLiteral("CODCID"), {codCid, db::FieldType::Integer}}})
                     .toInt();
  e.ufCidade.insert(codCid, uf);
  return uf;
}

// The company is in the Simples Nacional regime: SIMPLES "S" and tax regime 1.
bool EmpresaNoSimples(TdmNumeracaoMotor& m, int codEmp) {
  db::Query q(nullptr, &m.Dm().dba);
  q.SQL = QStringList{QStringLiteral("SELECT SIMPLES, CODREGTRIB FROM TSIEMP WHERE CODEMP = :CODEMP")};
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  q.Open();
  // A company without a row counts as outside the regime. Nothing is cached here, so each call
  // costs a query.
  const bool sn = !q.Eof() && conv::Texto(q.FieldByName(QStringLiteral("SIMPLES"))) == QLatin1String("S") &&
                  q.FieldByName(QStringLiteral("CODREGTRIB")).AsInteger() == 1;
  q.Close();
  return sn;
}

// The finished-product item a component of the note is linked to (TGFVAR
// inside the note), first link by its sequence.
QVariant ColunaItemAcabado(TdmNumeracaoMotor& m, const char* coluna, qint64 nuNota, int sequencia) {
  db::Query q(nullptr, &m.Dm().dba);
  // The column name goes into the SQL text because a parameter can't stand for a column; it has to
  // be a TGFITE column fixed in the code. V.NUNOTAORIG = :NUNOTA keeps out links to other notes.
  q.SQL = QStringList{QStringLiteral("SELECT I.%1 FROM TGFVAR V").arg(QString::fromLatin1(coluna)),
                      QStringLiteral("INNER JOIN TGFITE I ON I.NUNOTA = V.NUNOTAORIG AND I.SEQUENCIA = V.SEQUENCIAORIG"),
                      QStringLiteral("WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG = :NUNOTA AND V.SEQUENCIA = :SEQUENCIA"),
                      QStringLiteral("ORDER BY V.SEQUENCIAORIG")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
  // The result is null both when the item has no link and when the linked column is null; the
  // callers treat the two alike.
  const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
  q.Close();
  return v;
}

}  // namespace dmNumeracaoAliquotas
}  // namespace

// ---- tax settings ----------------------------------------------------------------------

void TdmNumeracaoMotor::AbreParceiroICMS(int codParc) {
  if (!queParceiroICMS)
    queParceiroICMS = NovaConsultaComercial(
        this, Dm(), "queParceiroICMS",
        {QStringLiteral("SELECT CODPARC, TARE, CLASSIFICMS, IPIINCICMS, CODTIPPARC, SIMPLES FROM TGFPAR"),
         QStringLiteral("WHERE CODPARC = :CODPARC")});
  // The open row is reused for the same partner, also when the search found none, so callers must
  // still test Eof. A change to TGFPAR is not seen until another partner has been opened or the
  // dataset closed.
  if (queParceiroICMS->Active() && queParceiroICMS->ParamByName(QStringLiteral("CODPARC")).AsInteger() == codParc)
    return;
  queParceiroICMS->Close();
  queParceiroICMS->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queParceiroICMS->Open();
}

bool TdmNumeracaoMotor::EmpresaIPINaBaseICMS(int codEmp, bool consultar) {
  // With consultar false the answer is false without going to the database.
  if (!consultar) return false;
  const QVariant v = Dm().dba.SelectValue(QStringLiteral("SELECT IPIINCICMS FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                          {{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}}});
  return v.toString().trimmed() == QLatin1String("S");
}

namespace {
namespace dmNumeracaoAliquotas {
// A column of the partner row of the engine; empty without a partner row.
QString ColunaParceiro(TdmNumeracaoMotor& m, const char* coluna) {
  // The empty text also covers a dataset that was never created or is closed, so callers can go on
  // to their next source or default without testing the dataset.
  if (!m.queParceiroICMS || !m.queParceiroICMS->Active() || m.queParceiroICMS->Eof()) return QString();
  return conv::Texto(m.queParceiroICMS->FieldByName(QString::fromLatin1(coluna)));
}
QString ColunaTOP(TdmNumeracaoMotor& m, const char* coluna) {
  if (!m.queTGFTOP->Active() || m.queTGFTOP->Eof()) return QString();
  return conv::Texto(m.queTGFTOP->FieldByName(QString::fromLatin1(coluna)));
}
}  // namespace dmNumeracaoAliquotas
}  // namespace

// The TOP decides unless its value is empty or "A"; then the partner does. With "A" in the TOP and
// "S" in the partner, valor becomes "S". The TOP and the partner must be open beforehand, as this
// method opens neither.
void TdmNumeracaoMotor::IPINaBaseICMS(QString& valor) {
  valor = dmNumeracaoAliquotas::ColunaTOP(*this, "IPIINCICMS");
  if (valor.isEmpty() || valor == QLatin1String("A")) valor = dmNumeracaoAliquotas::ColunaParceiro(*this, "IPIINCICMS");
}

// Looks in three places, from the most general setting to the partner: the TOP, unless empty or
// "A"; then TGFPAEM for partner and company, unless empty or "Z"; then TGFPAR. With "A", "Z" and
// "C" in that order the result is "C". The partner is the one left open by AbreParceiroICMS, so
// that call comes first.
void TdmNumeracaoMotor::ClassificacaoICMS(int codEmp, QString& classif) {
  classif = dmNumeracaoAliquotas::ColunaTOP(*this, "CLASSIFICMS");
  if (classif.isEmpty() || classif == QLatin1String("A")) {
    auto& e = dmNumeracaoAliquotas::Aliq(*this);
    const int codParc = queParceiroICMS && queParceiroICMS->Active() && !queParceiroICMS->Eof()
                            ? static_cast<int>(queParceiroICMS->FieldByName(QStringLiteral("CODPARC")).AsInteger())
                            : 0;
    db::Query& q = *e.queParcEmp;
    // The row is read again only when the partner or the company differs from the parameters of
    // the open query; a pair without a row stays open as well and is not searched twice.
    if (!q.Active() || q.ParamByName(QStringLiteral("CODPARC")).AsInteger() != codParc ||
        q.ParamByName(QStringLiteral("CODEMP")).AsInteger() != codEmp) {
      q.Close();
      q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
      q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
      q.Open();
    }
    classif = q.Eof() ? QString() : conv::Texto(q.FieldByName(QStringLiteral("CLASSIFICMS")));
    if (classif.isEmpty() || classif == QLatin1String("Z")) classif = dmNumeracaoAliquotas::ColunaParceiro(*this, "CLASSIFICMS");
  }
  // "T" is refused whichever of the three places it came from. classif is already assigned at this
  // point, so the caller's variable holds "T" when the exception leaves.
  if (classif == QLatin1String("T")) throw Exception(dmNumeracaoAliquotas::kClassificacaoInvalida);
}

void TdmNumeracaoMotor::ClassificacaoICMSNota(qint64 nuNota, QString& classif) {
  // The note has to be loaded first, since partner and company come from its header, and the
  // partner opened next, since ClassificacaoICMS reads the open partner row.
  CarregaNota(nuNota);
  AbreParceiroICMS(static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODPARC")).AsInteger()));
  ClassificacaoICMS(static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger()), classif);
}

// Gives the product code whose tax applies to the item. With ICMSPanasMPS on, a component linked
// to a finished product in the same note answers with that product: an item of product 10 linked
// to product 50 gives 50. Without a link it keeps its own code.
int TdmNumeracaoMotor::ProdutoCalculoICMS(db::DataSet& item) {
  const int codProd = static_cast<int>(item.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  if (!Param.ICMSPanasMPS) return codProd;
  const QVariant acabado = dmNumeracaoAliquotas::ColunaItemAcabado(*this, "CODPROD", item.FieldByName(QStringLiteral("NUNOTA")).AsInteger(),
                                             static_cast<int>(item.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()));
  return acabado.isNull() ? codProd : acabado.toInt();
}

// Gives 0 when the parameter is off, when the item has no link and when the linked item's CODCFO
// is null, so 0 means there is no CFOP to take over.
int TdmNumeracaoMotor::CFOPOrigem(qint64 nuNota, int sequencia) {
  if (!Param.ICMSPanasMPS) return 0;
  return dmNumeracaoAliquotas::ColunaItemAcabado(*this, "CODCFO", nuNota, sequencia).toInt();
}

// Follows the links the other way round: sequencia is the finished product's item, and every item
// of the note linked to it receives the same CFOP and tax code. Without links no row is changed.
// ICMSPanasMPS is not tested here, so that decision lies with the caller.
void TdmNumeracaoMotor::AtualizaFiscalMPs(qint64 nuNota, int sequencia, int codCFO, int codTrib) {
  Dm().dba.ExecSQL(
      QStringLiteral("UPDATE TGFITE SET CODCFO = :CODCFO, CODTRIB = :CODTRIB "
                     "WHERE NUNOTA = :NUNOTA AND SEQUENCIA IN (SELECT V.SEQUENCIA FROM TGFVAR V "
                     "WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG = :NUNOTA AND V.SEQUENCIAORIG = :SEQUENCIA)"),
      {{QStringLiteral("CODCFO"), {codCFO, db::FieldType::Integer}},
       {QStringLiteral("CODTRIB"), {codTrib, db::FieldType::Integer}},
       {QStringLiteral("NUNOTA"), {QVariant(static_cast<qlonglong>(nuNota)), db::FieldType::Integer}},
       {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}});
}

// ---- cities and states -----------------------------------------------------------------

void TdmNumeracaoMotor::BuscaCidadesICMS(int codEmp, int codEmpNegoc, const QString& tipMov, int codParcDest,
                                         int codParcRemetente, int codParc) {
  auto& e = dmNumeracaoAliquotas::Aliq(*this);
  const QString mov = tipMov.trimmed().toUpper();
  // Needs both partners, in a sale or, with the switch on, in a purchase. The company's city then
  // plays no part.
  const bool entreParceiros =
      codParcDest != 0 && codParcRemetente != 0 &&
      (mov == QLatin1String("V") || (mov == QLatin1String("C") && e.remetenteDestinoCompra));
  if (entreParceiros) {
    // Both runs write to the same output, so the origin must be taken before the second call
    // replaces it. Company 0 is passed because only the partner's city is read.
    dmNumeracaoAliquotas::EnderecoICMS(*this, codParcRemetente, 0, true);
    CidOrigemICMS = dmNumeracaoAliquotas::CidParc(*this);
    dmNumeracaoAliquotas::EnderecoICMS(*this, codParcDest, 0, true);
    CidDestinoICMS = dmNumeracaoAliquotas::CidParc(*this);
  } else if (mov == QLatin1String("Q")) {
    CidOrigemICMS = CidDestinoICMS = dmNumeracaoAliquotas::CidadeEmpresa(*this, codEmp);
  } else {
    QString tipo = mov.left(1);
    int parceiro = codParc;
    // A transfer with a destination partner is handled as a sale to that partner: the origin is
    // the company's city, the destination that partner's.
    if (tipo == QLatin1String("T") && codParcDest != 0) {
      tipo = QStringLiteral("V");
      parceiro = codParcDest;
    }
    // Without a negotiating company the company stands on both sides, so a transfer gets the same
    // city as origin and destination.
    if (codEmpNegoc == 0) codEmpNegoc = codEmp;
    dmNumeracaoAliquotas::EnderecoICMS(*this, parceiro, codEmp, false);
    // "C" and "O" run from the partner to the company, and so does "E" unless the company is in
    // the Simples Nacional; in that case it falls to the last branch, from company to partner. The
    // regime is queried for "E" only, thanks to the order of the tests.
    const bool doParceiro = tipo == QLatin1String("C") || tipo == QLatin1String("O") ||
                            (tipo == QLatin1String("E") && !dmNumeracaoAliquotas::EmpresaNoSimples(*this, codEmp));
    if (doParceiro) {
      CidOrigemICMS = dmNumeracaoAliquotas::CidParc(*this);
      CidDestinoICMS = dmNumeracaoAliquotas::CidEmp(*this);
    } else if (tipo == QLatin1String("T")) {
      CidOrigemICMS = dmNumeracaoAliquotas::CidEmp(*this);
      // The routine ran for codEmp, so its output can't serve another company, whose city comes
      // from TSIEMP. With company 1 and negotiating company 2, the origin is the routine's city
      // for 1 and the destination the TSIEMP city of 2.
      CidDestinoICMS = codEmp == codEmpNegoc ? dmNumeracaoAliquotas::CidEmp(*this) : dmNumeracaoAliquotas::CidadeEmpresa(*this, codEmpNegoc);
    } else {
      CidOrigemICMS = dmNumeracaoAliquotas::CidEmp(*this);
      CidDestinoICMS = dmNumeracaoAliquotas::CidParc(*this);
    }
  }
  // The states are derived from the cities just chosen, so this has to stay after all the
  // branches.
  UFOrigemICMS = dmNumeracaoAliquotas::UFCidade(*this, CidOrigemICMS);
  UFDestinoICMS = dmNumeracaoAliquotas::UFCidade(*this, CidDestinoICMS);
}

// ---- the rate row ----------------------------------------------------------------------

namespace {
namespace dmNumeracaoAliquotas {
// The restriction values of an ICMS rate query; a type nobody uses keeps
// its neutral value.
QList<QPair<QString, QVariant>> Restricoes(TdmNumeracaoMotor& m, int codProd, int codGrupoProd, int tipoParceiro,
                                           int codTipOper, int codEmp, int parceiro, const QString& tare) {
  auto& e = Aliq(m);
  TdmImpostosProdutoEmpresa& porEmpresa = ImpostosProdutoEmpresa();
  int grupo = 0;
  if (e.Usa('G') || e.Usa('J')) {
    // The product's own group wins; the caller's group serves when there is no product or its
    // group is 0. The lookup is skipped when neither group type is in use.
    grupo = codProd != 0 ? CriarDmProd().CodGrupoProd(codProd) : 0;
    if (grupo == 0) grupo = codGrupoProd;
  }
  // The names must match kParamsRestricao, as the queries bind by them. The cities are taken from
  // the engine at this moment, so they must be set before the call. For "R" the code compared is 0
  // when tare is "S" and 1 otherwise.
  return {{QStringLiteral("CODPROD"), e.Usa('P') ? codProd : -1},
          {QStringLiteral("CODGRUPOPROD"), e.Usa('G') ? grupo : -1},
          {QStringLiteral("CODTIPPARC"), e.Usa('T') ? tipoParceiro : 0},
          {QStringLiteral("CODTIPOPER"), e.Usa('O') ? codTipOper : -1},
          {QStringLiteral("CIDORIGEM"), e.Usa('C') ? m.CidOrigemICMS : 0},
          {QStringLiteral("CIDDESTINO"), e.Usa('D') ? m.CidDestinoICMS : 0},
          {QStringLiteral("GIPARC"), e.Usa('E') ? porEmpresa.GrupoICMSParceiro(codEmp, parceiro) : 0},
          {QStringLiteral("GIPROD"), e.Usa('I') ? porEmpresa.GrupoICMSProduto(codEmp, codProd) : 0},
          {QStringLiteral("GIGRUPOPROD"), e.Usa('J') ? porEmpresa.GrupoICMSGrupo(codEmp, grupo) : 0},
          {QStringLiteral("TARENRO"), tare == QLatin1String("S") ? 0 : 1}};
}
}  // namespace dmNumeracaoAliquotas
}  // namespace

// Returns false when the TOP, the classification or the product rules out a rate, and true once a
// query has been made, even if it found no row; TemAliquotaAtual tells the two apart. On false the
// rate queries are not touched and may still hold an earlier search's row, so callers must check
// the result before reading.
bool TdmNumeracaoMotor::BuscaAliquotaICMS(int codProd, int codGrupoProd, TDateTime dhTipOper, const QString& tipMov,
                                          int codParcRemetente, int codParcDest, int codParc, int codEmpNegoc,
                                          int codEmp, int codTipOper) {
  auto& e = dmNumeracaoAliquotas::Aliq(*this);
  AchouAliquotaConsumidor = false;
  dmNumeracaoAliquotas::LeTiposRestricao(*this);
  AbreTOP(codTipOper, dhTipOper);
  const QString calcIcms = dmNumeracaoAliquotas::ColunaTOP(*this, "CALCICMS");
  if (calcIcms == QLatin1String("A") || calcIcms == QLatin1String("B")) return false;

  const QString mov = tipMov.trimmed().toUpper();
  int parceiro = 0;
  // The destination partner counts in a transfer, in a sale that also has a sender, and in such a
  // purchase with the switch on. These are the cases where BuscaCidadesICMS takes its city as the
  // destination, so rate and city refer to the same partner.
  if (codParcDest != 0 &&
      (mov == QLatin1String("T") || (mov == QLatin1String("V") && codParcRemetente != 0) ||
       (mov == QLatin1String("C") && codParcRemetente != 0 && e.remetenteDestinoCompra)))
    parceiro = codParcDest;
  else if (codParc != 0)
    parceiro = codParc;

  // These defaults stand when there is no partner: the classification chain is then not consulted
  // at all, and the general rate query is used.
  QString tare = QStringLiteral("N"), classif = QStringLiteral("R");
  int tipoParceiro = 0;
  if (parceiro != 0) {
    AbreParceiroICMS(parceiro);
    if (e.Usa('R')) tare = dmNumeracaoAliquotas::ColunaParceiro(*this, "TARE");
    ClassificacaoICMS(codEmp, classif);
    if (e.Usa('T') && !queParceiroICMS->Eof())
      tipoParceiro = static_cast<int>(queParceiroICMS->FieldByName(QStringLiteral("CODTIPPARC")).AsInteger());
  }
  // "I" ends the search for the movements "C", "E" and "O"; for the others it is treated as "R"
  // and goes to the general query.
  if (classif == QLatin1String("I")) {
    if (mov == QLatin1String("C") || mov == QLatin1String("E") || mov == QLatin1String("O")) return false;
    classif = QStringLiteral("R");
  }
  TdmImpostosProdutoEmpresa& porEmpresa = ImpostosProdutoEmpresa();
  if (porEmpresa.TemICMSProduto(codEmp, codProd) == QLatin1String("N")) return false;

  BuscaCidadesICMS(codEmp, codEmpNegoc, tipMov, codParcDest, codParcRemetente, codParc);

  // Built before the consumer branch can move the destination, so :CIDDESTINO keeps the city
  // chosen by BuscaCidadesICMS while :CODUFDEST follows the move.
  const QList<QPair<QString, QVariant>> restricoes =
      dmNumeracaoAliquotas::Restricoes(*this, codProd, codGrupoProd, tipoParceiro, codTipOper, codEmp, parceiro, tare);

  // Final consumers: rows of their own kind first; without one, "C" and "X"
  // are taxed as inside the origin state.
  if (classif == QLatin1String("C") || classif == QLatin1String("X") || classif == QLatin1String("P")) {
    const QString tipo = classif == QLatin1String("C")   ? QStringLiteral("N")
                         : classif == QLatin1String("X") ? QStringLiteral("X")
                                                         : QStringLiteral("L");
    // "C" moves the destination before the consumer query, while "X" first searches with the real
    // one.
    if (classif == QLatin1String("C")) {
      UFDestinoICMS = UFOrigemICMS;
      CidDestinoICMS = CidOrigemICMS;
    }
    QList<QPair<QString, QVariant>> valores{{QStringLiteral("CODUFORIG"), UFOrigemICMS},
                                            {QStringLiteral("CODUFDEST"), UFDestinoICMS},
                                            {QStringLiteral("TIPO"), tipo}};
    valores += restricoes;
    ReabreSeMudou(*e.queAliquotaConsumidor, e.paramsConsumidor, valores);
    AchouAliquotaConsumidor = !e.queAliquotaConsumidor->Eof();
    // After a miss, "X" goes on inside the origin state, but "P" keeps its destination. From state
    // 1 to state 2, "X" asks the general query for 1 to 1 and "P" for 1 to 2.
    if (!AchouAliquotaConsumidor && classif != QLatin1String("P")) {
      UFDestinoICMS = UFOrigemICMS;
      CidDestinoICMS = CidOrigemICMS;
    }
  }
  if (!AchouAliquotaConsumidor) {
    QList<QPair<QString, QVariant>> valores{{QStringLiteral("CODUFORIG"), UFOrigemICMS},
                                            {QStringLiteral("CODUFDEST"), UFDestinoICMS}};
    valores += restricoes;
    ReabreSeMudou(*e.queAliquota, e.paramsAliquota, valores);
  }
  return true;
}

// Takes the partners and the negotiating company from the loaded note, and answers true only if a
// rate row was really found.
bool TdmNumeracaoMotor::BuscaAliquotaICMS(int codProd, int codGrupoProd, TDateTime dhTipOper, const QString& tipMov,
                                          int codEmp, int codTipOper) {
  int remetente = 0, destino = 0, parceiro = 0, empNegoc = 0;
  // The header is used only if it has the same company and TOP as the request. Otherwise all four
  // codes stay 0 and the search runs without a partner, so another note's partners don't decide
  // the rate.
  if (queTGFCAB->Active() && !queTGFCAB->Eof() &&
      queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger() == codEmp &&
      queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger() == codTipOper) {
    auto inteiro = [this](const char* c) {
      return static_cast<int>(queTGFCAB->FieldByName(QString::fromLatin1(c)).AsInteger());
    };
    remetente = inteiro("CODPARCREMETENTE");
    destino = inteiro("CODPARCDEST");
    parceiro = inteiro("CODPARC");
    empNegoc = inteiro("CODEMPNEGOC");
  }
  return BuscaAliquotaICMS(codProd, codGrupoProd, dhTipOper, tipMov, remetente, destino, parceiro, empNegoc, codEmp,
                           codTipOper) &&
         TemAliquotaAtual();
}

// Consults neither TOP nor partner. It overwrites the engine's cities, states and consumer flag,
// and the row it finds becomes the current one for CampoAliquota, so a caller that still needs an
// earlier search's row must read it first.
double TdmNumeracaoMotor::AliquotaICMSConsumidor(int codProd, int codGrupoProd, int codEmp) {
  // A sale to a final consumer inside the company's own state: the
  // consumers' rows first, else the state's own rate.
  auto& e = dmNumeracaoAliquotas::Aliq(*this);
  dmNumeracaoAliquotas::LeTiposRestricao(*this);
  // The LEFT JOIN keeps the company's city code even when TSICID has no row for that city.
  const QVariantMap emp = conv::Linha(Dm().dba,
                                      QStringLiteral("SELECT EMP.CODCID, CID.UF FROM TSIEMP EMP LEFT JOIN TSICID CID "
                                                     "ON CID.CODCID = EMP.CODCID WHERE EMP.CODEMP = :E"),
                                      {{QStringLiteral("E"), conv::Int(codEmp)}});
  UFOrigemICMS = UFDestinoICMS = static_cast<int>(conv::Inteiro(emp, "UF"));
  CidOrigemICMS = CidDestinoICMS = static_cast<int>(conv::Inteiro(emp, "CODCID"));
  const QList<QPair<QString, QVariant>> restricoes = dmNumeracaoAliquotas::Restricoes(
      *this, codProd, codGrupoProd, 0, 0, codEmp, 0, QStringLiteral("N"));
  QList<QPair<QString, QVariant>> valores{{QStringLiteral("CODUFORIG"), UFOrigemICMS},
                                          {QStringLiteral("CODUFDEST"), UFDestinoICMS},
                                          {QStringLiteral("TIPO"), QStringLiteral("N")}};
  valores += restricoes;
  ReabreSeMudou(*e.queAliquotaConsumidor, e.paramsConsumidor, valores);
  AchouAliquotaConsumidor = !e.queAliquotaConsumidor->Eof();
  if (AchouAliquotaConsumidor) return e.queAliquotaConsumidor->FieldByName(QStringLiteral("ALIQUOTA")).AsFloat();
  QList<QPair<QString, QVariant>> internos{{QStringLiteral("CODUFORIG"), UFOrigemICMS},
                                           {QStringLiteral("CODUFDEST"), UFDestinoICMS}};
  internos += restricoes;
  ReabreSeMudou(*e.queAliquota, e.paramsAliquota, internos);
  // Without a row in either query the rate is 0, the same answer as for a row whose rate is 0;
  // TemAliquotaAtual can tell them apart.
  return e.queAliquota->Eof() ? 0 : e.queAliquota->FieldByName(QStringLiteral("ALIQUOTA")).AsFloat();
}

namespace {
namespace dmNumeracaoAliquotas {
// Reads aliquotas_ directly, so asking for the current row doesn't build the state. The flag is
// tested first because the general query may still be open from an earlier search. Null means that
// neither case gives an open query.
db::Query* DataSetAliquota(TdmNumeracaoMotor& m) {
  if (!m.aliquotas_) return nullptr;
  auto& e = *m.aliquotas_;
  if (m.AchouAliquotaConsumidor && e.queAliquotaConsumidor->Active()) return e.queAliquotaConsumidor;
  if (e.queAliquota->Active()) return e.queAliquota;
  return nullptr;
}
}  // namespace dmNumeracaoAliquotas
}  // namespace

// Throws only when no rate query is open. An open query without a row passes, so TemAliquotaAtual
// should be asked first where a miss is possible.
db::Field& TdmNumeracaoMotor::CampoAliquota(const QString& coluna) {
  db::Query* q = dmNumeracaoAliquotas::DataSetAliquota(*this);
  if (!q) throw Exception(dmNumeracaoAliquotas::kAliquotaNaoInicializada);
  return q->FieldByName(coluna);
}

bool TdmNumeracaoMotor::TemAliquotaAtual() {
  db::Query* q = dmNumeracaoAliquotas::DataSetAliquota(*this);
  return q && !q->Eof();
}

int TdmNumeracaoMotor::CodTribAtual() { return static_cast<int>(CampoAliquota(QStringLiteral("CODTRIB")).AsInteger()); }
// Reads the alias ALIQ set in SQLAliquota, as CodObsAtual does with CODOBS, which stands for
// CODOBSPADRAO.
double TdmNumeracaoMotor::AliquotaAtual() { return CampoAliquota(QStringLiteral("ALIQ")).AsFloat(); }
double TdmNumeracaoMotor::RedBaseAtual() { return CampoAliquota(QStringLiteral("REDBASE")).AsFloat(); }
double TdmNumeracaoMotor::RedBaseSTAtual() { return CampoAliquota(QStringLiteral("REDBASEST")).AsFloat(); }
int TdmNumeracaoMotor::CodObsAtual() { return static_cast<int>(CampoAliquota(QStringLiteral("CODOBS")).AsInteger()); }

// ---- interstate and Simples Nacional ---------------------------------------------------

bool TdmNumeracaoMotor::EhInterestadual(int codEmp, int codEmpNegoc, int codParc, int codParcRemetente,
                                        int codParcConsignatario, int codParcDest, const QString& tipMov) {
  // Normalized first, so " c" is compared and passed on as "C".
  QString mov = tipMov.trimmed().toUpper();
  // Purchases between a sender and a destination partner follow the sales'
  // rule when the switch is on.
  if (mov == QLatin1String("C") && codParcRemetente != 0 && codParcDest != 0 && dmNumeracaoAliquotas::Aliq(*this).remetenteDestinoCompra)
    mov = QStringLiteral("V");
  return Dm().OperacaoInterestadual(codEmp, codEmpNegoc, mov, codParcDest, codParcConsignatario, codParcRemetente,
                                    codParc);
}

// The company must be in the regime in every case; for "C" and "O" the partner must be as well. A
// sale by such a company gives true whatever simplesParceiro holds, a purchase only when it is
// "S".
bool TdmNumeracaoMotor::SimplesNacionalNaOperacao(const QString& tipMov, const QString& simplesParceiro, int codEmp) {
  if (!dmNumeracaoAliquotas::EmpresaNoSimples(*this, codEmp)) return false;
  const QString mov = tipMov.trimmed().toUpper();
  return (mov != QLatin1String("C") && mov != QLatin1String("O")) || simplesParceiro.trimmed() == QLatin1String("S");
}

// Makes sure the types have been read before returning them; the caller gets its own copy of the
// set.
QSet<QChar> TdmNumeracaoMotor::TiposRestricaoICMS() {
  dmNumeracaoAliquotas::LeTiposRestricao(*this);
  return dmNumeracaoAliquotas::Aliq(*this).tipos;
}
