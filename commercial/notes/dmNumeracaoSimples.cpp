// Tax records built from the values typed on an item (ICMS, ST, IPI, ISS),
// the ICMS of companies in the Simples Nacional regime with the regime's
// rate table, the zeroing of their ICMS, the destination-state fuel ICMS and
// small helpers of the ICMS computation.
#include <QDate>
#include <QHash>
#include <QVariant>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

using impostos::Dec;
using impostos::TDecimal;

// The regime's rate row last opened, and what it was opened for.
struct TdmNumeracaoMotor::EstadoSimples {
  // Kept apart from achou so that a search that found nothing is remembered too and not repeated
  // for every item.
  bool carregada = false;
  // Company, date and rate type together are the key of the loaded row; a change in one of them
  // makes CarregaAliquotaSimples query again.
  int codEmp = 0;
  QDate data;
  int tipoSN = 0;
  bool achou = false;
  // Both rates are 0 when no row was found, so achou is needed to tell a missing rate from a rate
  // of zero.
  double aliqICMS = 0;
  double aliqISS = 0;
  QHash<QString, bool> colunasItem;  // TGFITE columns asked for
};

namespace {
namespace dmNumeracaoSimples {

const char* const kSubstNegativa = "Valor da substituição não pode ficar negativo. Produto: ";
const char* const kSemAliquotaSimples =
    "Cálculo do ICMS. Não encontrou a Alíquota do SIMPLES Nacional cadastrada para a empresa.";

// The ICMS, ST, IPI and ISS kinds and the incidences of the records.
constexpr int kICMS = 0, kST = 1, kIPI = 2, kISS = 3;
constexpr int kIncProduto = 1, kIncServico = 2;

// Creates the state on first use. Code that reads simples_ directly, as the two rate getters do,
// must allow for a null pointer.
TdmNumeracaoMotor::EstadoSimples& EstadoSimples(TdmNumeracaoMotor& m) {
  if (!m.simples_) m.simples_ = std::make_shared<TdmNumeracaoMotor::EstadoSimples>();
  return *m.simples_;
}

// Rounds while the value is still decimal, and converts to double afterwards.
double R2Valor(TDecimal d) { return d.Arredonda(2).Valor(); }

// Whether TGFITE has the column (asked once per engine and name).
bool ItemTemColuna(TdmNumeracaoMotor& m, const QString& coluna) {
  QHash<QString, bool>& colunas = dmNumeracaoSimples::EstadoSimples(m).colunasItem;
  auto it = colunas.constFind(coluna);
  if (it != colunas.constEnd()) return *it;
  db::Query q(nullptr, &m.Dm().dba);
  // The condition is false for every row, so the query brings back the column list and no data.
  q.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE 1 = 0")};
  q.Open();
  const bool tem = q.FindField(coluna) != nullptr;
  q.Close();
  // A negative answer is stored as well. A column added to the table later goes unseen for as long
  // as this engine keeps its state.
  colunas.insert(coluna, tem);
  return tem;
}

// Writes item columns (names from the fixed lists of this file) to TGFITE
// and, when the dataset is being edited, to its fields.
void GravaItem(TdmNumeracaoMotor& m, db::DataSet& item, const QList<QPair<QString, QVariant>>& valores) {
  // Without values the statement would have an empty SET list.
  if (valores.isEmpty()) return;
  QStringList sets;
  QList<QPair<QString, db::BoundValue>> binds;
  for (const auto& v : valores) {
    // The column name doubles as the parameter name, as in "ALIQIPI = :ALIQIPI". The list must
    // therefore not repeat a column or include NUNOTA or SEQUENCIA, which are bound below as the
    // key. The name goes into the SQL as text, so it must be a constant of the code.
    sets << QStringLiteral("%1 = :%1").arg(v.first);
    binds.append({v.first, db::BoundValue{v.second, db::FieldType::Float}});
  }
  binds.append({QStringLiteral("NUNOTA"), db::BoundValue{conv::InteiroOpcional(item, "NUNOTA"), db::FieldType::Integer}});
  binds.append({QStringLiteral("SEQUENCIA"), db::BoundValue{conv::InteiroOpcional(item, "SEQUENCIA"), db::FieldType::Integer}});
  m.Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET %1 WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")
                         .arg(sets.join(QStringLiteral(", "))),
                     binds);
  // The table has been updated by now in every state. A dataset that is just being browsed can't
  // take field values, so its fields keep the old ones until it is read again.
  const auto st = item.State();
  if (st != db::DataSetState::Edit && st != db::DataSetState::Insert) return;
  for (const auto& v : valores) {
    db::Field* f = item.FindField(v.first);
    // The dataset may come from a query that doesn't select the column; the table update stands
    // without it.
    if (!f) continue;
    if (v.second.isNull())
      f->Clear();
    else
      f->SetAsFloat(v.second.toDouble());
  }
}

// The record of the item for a tax and incidence, cleared.
TDadosImposto& NovoRegistro(TdmNumeracaoMotor& m, db::DataSet& item, int tipoImposto, int incidencia) {
  // The record comes from the engine and may hold values of an earlier computation. Limpa removes
  // them, so whatever a caller doesn't set keeps its cleared value; CalculaICMSSimples relies on
  // that. Finish with one record before asking for the next.
  TDadosImposto& d = m.DadosImposto();
  d.Limpa();
  d.Nunota = static_cast<qint32>(conv::InteiroOpcional(item, "NUNOTA"));
  d.Sequencia = static_cast<qint32>(conv::InteiroOpcional(item, "SEQUENCIA"));
  d.TipoImposto = static_cast<quint8>(tipoImposto);
  d.TipoIncidencia = static_cast<quint8>(incidencia);
  return d;
}

// Note, sequence, tax and incidence are all that is filled in; they tell ExcluiImpostoItem which
// record to delete.
void ExcluiRegistro(TdmNumeracaoMotor& m, db::DataSet& item, int tipoImposto, int incidencia) {
  DadosImpostos().ExcluiImpostoItem(NovoRegistro(m, item, tipoImposto, incidencia));
}

// Rate type of a product use: 3 services, 2 own manufacture, 1 resale.
int TipoSNUso(const QString& usoProd) {
  // Anything other than S or V, an empty use included, falls to type 1.
  const QString u = usoProd.trimmed().toUpper();
  if (u == QLatin1String("S")) return 3;
  if (u == QLatin1String("V")) return 2;
  return 1;
}

}  // namespace dmNumeracaoSimples
}  // namespace

// ---- typed taxes -------------------------------------------------------------------------

void TdmNumeracaoMotor::GravaICMSDigitado(db::DataSet& item, bool apliqueAgora, bool complemento) {
  // Saves the ICMS first and the ST second, each as typed. A tax without a base has its item
  // columns reset and its record deleted, so that the item and the tax records agree. With
  // complemento, a note may carry a value without a base.
  const double baseICMS = conv::NumeroOpcional(item, "BASEICMS");
  const double vlrICMS = conv::NumeroOpcional(item, "VLRICMS");
  // A zero base with value 50 is saved when complemento is set; without it, the value is wiped in
  // the other branch.
  if (baseICMS != 0 || complemento) {
    TDadosImposto& d = dmNumeracaoSimples::NovoRegistro(*this, item, dmNumeracaoSimples::kICMS, dmNumeracaoSimples::kIncProduto);
    d.SetBase(baseICMS);
    // No reduction is applied to typed values, so the reduced base equals the base.
    d.SetBaseRed(d.Base());
    d.SetVlrRepRed(conv::NumeroOpcional(item, "VLRREPRED"));
    d.SetAliquota(conv::NumeroOpcional(item, "ALIQICMS"));
    d.SetValor(vlrICMS);
    const qint64 csosn = conv::InteiroOpcional(item, "CSOSN");
    // An absent or zero CSOSN leaves CST as Limpa set it.
    if (csosn != 0) d.CST = static_cast<qint32>(csosn);
    DadosImpostos().GravaImposto(d, apliqueAgora, false);
  } else {
    QList<QPair<QString, QVariant>> limpa{{QStringLiteral("ALIQICMS"), 0.0},
                                          {QStringLiteral("ALIQICMSRED"), 0.0},
                                          {QStringLiteral("BASEICMS"), 0.0},
                                          {QStringLiteral("VLRICMS"), 0.0},
                                          {QStringLiteral("BASICMMOD"), QVariant()}};
    // The column doesn't exist in every database, and naming a missing one would make the whole
    // UPDATE fail.
    if (dmNumeracaoSimples::ItemTemColuna(*this, QStringLiteral("CSOSN"))) limpa.append({QStringLiteral("CSOSN"), QVariant()});
    dmNumeracaoSimples::GravaItem(*this, item, limpa);
    dmNumeracaoSimples::ExcluiRegistro(*this, item, dmNumeracaoSimples::kICMS, dmNumeracaoSimples::kIncProduto);
  }

  const double vlrSubst = conv::NumeroOpcional(item, "VLRSUBST");
  // The ICMS part above has already been saved or cleared when this is thrown.
  if (vlrSubst < 0)
    throw Exception(QString::fromUtf8(dmNumeracaoSimples::kSubstNegativa) + QString::number(conv::InteiroOpcional(item, "CODPROD")));
  const double baseSubst = conv::NumeroOpcional(item, "BASESUBSTIT");
  // A zero base clears the ST unless a complement carries an ST value. A complement with both at
  // zero is cleared too.
  if (baseSubst == 0 && !(complemento && vlrSubst != 0)) {
    dmNumeracaoSimples::GravaItem(*this, item, {{QStringLiteral("VLRSUBST"), 0.0}, {QStringLiteral("BASICMSTMOD"), QVariant()}});
    dmNumeracaoSimples::ExcluiRegistro(*this, item, dmNumeracaoSimples::kST, dmNumeracaoSimples::kIncProduto);
    return;
  }
  // The ICMS of the item is read again: the branch above may have cleared it.
  const double icmsAtual = baseICMS != 0 || complemento ? vlrICMS : 0.0;
  TDadosImposto& d = dmNumeracaoSimples::NovoRegistro(*this, item, dmNumeracaoSimples::kST, dmNumeracaoSimples::kIncProduto);
  d.SetBase(baseSubst);
  d.SetBaseRed(d.Base());
  // The rate is derived from the values, since the ST value is what remains after the item's own
  // ICMS is taken off. With ST 80, ICMS 100 and base 1000, it is 180 over 1000, or 18. The test
  // for zero avoids dividing by the base.
  d.SetAliquota(baseSubst == 0 ? 0.0 : dmNumeracaoSimples::R2Valor((Dec(vlrSubst) + Dec(icmsAtual)).BaseDe(Dec(baseSubst))));
  d.SetValor(vlrSubst);
  d.SetPauta(0);
  // The ratio between the two bases, to four places: 1400 over 1000 gives 1.4. It is 0 when the
  // ICMS base is not positive or not smaller than the ST base, which also rules out a division by
  // zero.
  d.IVA = (baseICMS > 0 && baseICMS < baseSubst) ? impostos::ArredondaDec(baseSubst / baseICMS, 4) : 0.0;
  DadosImpostos().GravaImposto(d, apliqueAgora, false);
}

void TdmNumeracaoMotor::GravaIPIDigitado(db::DataSet& item, bool apliqueAgora, bool complemento) {
  const double baseIPI = conv::NumeroOpcional(item, "BASEIPI");
  // Same rule as for the ICMS: a zero base outside a complement removes the tax from both the item
  // and the records. The typed value is ignored in that case.
  if (baseIPI == 0 && !complemento) {
    dmNumeracaoSimples::GravaItem(*this, item,
              {{QStringLiteral("ALIQIPI"), 0.0}, {QStringLiteral("BASEIPI"), 0.0}, {QStringLiteral("VLRIPI"), 0.0}});
    dmNumeracaoSimples::ExcluiRegistro(*this, item, dmNumeracaoSimples::kIPI, dmNumeracaoSimples::kIncProduto);
    return;
  }
  TDadosImposto& d = dmNumeracaoSimples::NovoRegistro(*this, item, dmNumeracaoSimples::kIPI, dmNumeracaoSimples::kIncProduto);
  d.SetBase(baseIPI);
  d.SetBaseRed(d.Base());
  d.SetValor(conv::NumeroOpcional(item, "VLRIPI"));
  d.SetPauta(0);
  d.SetAliquota(conv::NumeroOpcional(item, "ALIQIPI"));
  DadosImpostos().GravaImposto(d, apliqueAgora, false);
}

// The item may bring just two of base, rate and value, and the third is worked out. The base and
// valor parameters are outputs and get a value on every path.
void TdmNumeracaoMotor::GravaISSDigitado(db::DataSet& item, double& base, double& valor, bool apliqueAgora) {
  const bool baseNula = conv::NuloOpcional(item, "BASEISS"), aliqNula = conv::NuloOpcional(item, "ALIQISS"), valorNulo = conv::NuloOpcional(item, "VLRISS");
  const double baseItem = conv::NumeroOpcional(item, "BASEISS"), aliqItem = conv::NumeroOpcional(item, "ALIQISS"), valorItem = conv::NumeroOpcional(item, "VLRISS");
  double b = baseItem, aliq = aliqItem, v = valorItem;
  // A column has to be null, not zero, to be derived, and the other two must be positive; at most
  // one is derived. Rate 5 and value 10 give base 200; base 200 and value 10 give rate 5; base 200
  // and rate 5 give value 10.
  if (baseNula && aliqItem > 0 && valorItem > 0)
    b = dmNumeracaoSimples::R2Valor(Dec(valorItem).BaseDe(Dec(aliqItem)));
  else if (aliqNula && baseItem > 0 && valorItem > 0)
    aliq = dmNumeracaoSimples::R2Valor(Dec(valorItem).BaseDe(Dec(baseItem)));
  else if (valorNulo && baseItem > 0 && aliqItem > 0)
    v = dmNumeracaoSimples::R2Valor(Dec(baseItem).Percentual(Dec(aliqItem)));

  // With two columns missing, nothing can be derived. A base that is still zero means no ISS, and
  // the record is deleted.
  if (b != 0) {
    TDadosImposto& d = dmNumeracaoSimples::NovoRegistro(*this, item, dmNumeracaoSimples::kISS, dmNumeracaoSimples::kIncServico);
    d.SetVlrItem(b);
    d.SetBase(b);
    d.SetBaseRed(d.Base());
    d.SetAliquota(aliq);
    d.SetValor(v);
    DadosImpostos().GravaImposto(d, apliqueAgora, false);
    base = d.Base();
    valor = d.Valor();
  } else {
    dmNumeracaoSimples::ExcluiRegistro(*this, item, dmNumeracaoSimples::kISS, dmNumeracaoSimples::kIncServico);
    // The local rate and value are zeroed too, because the comparison below uses them to decide
    // whether the item has to be rewritten.
    base = valor = aliq = v = 0;
  }
  // A null column counts as different, so that it is filled.
  if (baseNula || aliqNula || valorNulo || b != baseItem || aliq != aliqItem || v != valorItem)
    dmNumeracaoSimples::GravaItem(*this, item,
              {{QStringLiteral("BASEISS"), b}, {QStringLiteral("VLRISS"), v}, {QStringLiteral("ALIQISS"), aliq}});
}

// ---- Simples Nacional --------------------------------------------------------------------

bool TdmNumeracaoMotor::EmpresaSimplesNacional(int codEmp) {
  // Read once per operation on notes (every item of a recomputation asks).
  const QVariantMap linha = LinhaDaOperacao(QStringLiteral("SN:EMP:%1").arg(codEmp), {QStringLiteral("TSIEMP")}, [&] {
    // Runs when LinhaDaOperacao has no row for the key. The company code is part of the key, so
    // one company can't receive the answer of another.
    db::Query q(nullptr, &Dm().dba);
    q.SQL = QStringList{QStringLiteral("SELECT SIMPLES, CODREGTRIB FROM TSIEMP WHERE CODEMP = :CODEMP")};
    q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    q.Open();
    // Both conditions are required: SIMPLES 'S' and CODREGTRIB 1. A company that isn't found, or
    // whose CODREGTRIB is null, counts as outside the regime.
    const bool sn = !q.Eof() && q.FieldByName(QStringLiteral("SIMPLES")).AsString().trimmed() == QLatin1String("S") &&
                    !q.FieldByName(QStringLiteral("CODREGTRIB")).IsNull() &&
                    q.FieldByName(QStringLiteral("CODREGTRIB")).AsInteger() == 1;
    q.Close();
    return QVariantMap{{QStringLiteral("SN"), sn}};
  });
  return linha.value(QStringLiteral("SN")).toBool();
}

// The common gate of CalculaICMSSimples and ZeraICMS, so that the same operations are computed and
// zeroed.
bool TdmNumeracaoMotor::EmpresaSNSemICMS(const QString& tipMov, const QString& simplesParceiro, int codEmp) {
  return SimplesNacionalNaOperacao(tipMov, simplesParceiro, codEmp);
}

// Returns whether a rate exists and leaves the rates in the engine's state, where the two getters
// below read them. Call it before them, for the same note and use.
bool TdmNumeracaoMotor::CarregaAliquotaSimples(qint64 nuNota, int codEmp, const QString& usoProd) {
  // Read on every call, even when the rate is already loaded, because the date is part of the key.
  // Notes of the same company, day and type share one loaded row.
  const QVariant dtNeg = Dm().dba.SelectValue(QStringLiteral("SELECT DTNEG FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                              {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota, db::FieldType::Integer}}});
  const QDate data = dtNeg.toDateTime().isValid() ? dtNeg.toDateTime().date() : dtNeg.toDate();
  const int tipo = dmNumeracaoSimples::TipoSNUso(usoProd);
  EstadoSimples& e = dmNumeracaoSimples::EstadoSimples(*this);
  // Returns the remembered result, which may be false.
  if (e.carregada && e.codEmp == codEmp && e.data == data && e.tipoSN == tipo) return e.achou;

  db::Query q(nullptr, &Dm().dba);
  // Picks the latest reference not after the note's date: with references of January and March, a
  // February note uses January's. The inner query repeats the type condition so that a newer
  // reference without a rate for this type doesn't hide an older one that has it. Services (3)
  // also accept type 4, and the ordering puts 3 first, which matters because just the first row is
  // read.
  q.SQL = QStringList{
      QStringLiteral("SELECT PSN.ALIQICMS, PSN.ALIQISS FROM TGFEMPSN ESN"),
      QStringLiteral("INNER JOIN TGFPSN PSN ON PSN.NUPARTILHA = ESN.NUPARTILHA"),
      QStringLiteral("WHERE ESN.CODEMP = :CODEMP AND (PSN.TIPOSN = :TIPOSN OR (:TIPOSN2 = 3 AND PSN.TIPOSN = 4))"),
      QStringLiteral("AND ESN.DTREF = (SELECT MAX(E2.DTREF) FROM TGFEMPSN E2"),
      QStringLiteral("  INNER JOIN TGFPSN P2 ON P2.NUPARTILHA = E2.NUPARTILHA"),
      QStringLiteral("  WHERE E2.CODEMP = :CODEMP2 AND E2.DTREF <= :DATA"),
      QStringLiteral("  AND (P2.TIPOSN = :TIPOSN3 OR (:TIPOSN4 = 3 AND P2.TIPOSN = 4)))"),
      QStringLiteral("ORDER BY PSN.TIPOSN")};
  for (const char* n : {"CODEMP", "CODEMP2"}) q.ParamByName(QString::fromLatin1(n)).SetAsInteger(codEmp);
  // Each use of the type in the SQL has its own parameter name, and all four must get the same
  // value.
  for (const char* n : {"TIPOSN", "TIPOSN2", "TIPOSN3", "TIPOSN4"}) q.ParamByName(QString::fromLatin1(n)).SetAsInteger(tipo);
  // The time of day is dropped; a reference dated the same day still counts.
  q.ParamByName(QStringLiteral("DATA")).SetAsDateTime(os::EncodeDate(data.year(), data.month(), data.day()));
  q.Open();
  // The key is stored after Open, so a query that fails doesn't mark its key as loaded.
  e.carregada = true;
  e.codEmp = codEmp;
  e.data = data;
  e.tipoSN = tipo;
  e.achou = !q.Eof();
  e.aliqICMS = e.achou ? q.FieldByName(QStringLiteral("ALIQICMS")).AsFloat() : 0.0;
  e.aliqISS = e.achou ? q.FieldByName(QStringLiteral("ALIQISS")).AsFloat() : 0.0;
  q.Close();
  return e.achou;
}

// Gives 0 before the first load as well as after a search without a result.
double TdmNumeracaoMotor::AliquotaICMSSimplesCarregada() { return simples_ && simples_->achou ? simples_->aliqICMS : 0.0; }
double TdmNumeracaoMotor::AliquotaISSSimplesCarregada() { return simples_ && simples_->achou ? simples_->aliqISS : 0.0; }

void TdmNumeracaoMotor::AbreTabelaSimples(qint64 nuNota, int codEmp, const QString& letraImposto,
                                          const QString& servico) {
  Q_UNUSED(letraImposto);
  // Just services are told apart here; any other value passes an empty use and gets the resale
  // type.
  const bool achou =
      CarregaAliquotaSimples(nuNota, codEmp, servico.trimmed() == QLatin1String("S") ? QStringLiteral("S") : QString());
  // Empty text means that no rate was found, while "0" is a rate of zero. simples_ can't be null
  // at this point, since CarregaAliquotaSimples has created it.
  AliquotaISSSimples = achou ? QString::number(simples_->aliqISS) : QString();
  AliquotaICMSSimples = achou ? QString::number(simples_->aliqICMS) : QString();
}

// Fills the ICMS record of an item for a company in the regime and saves it. For operations that
// EmpresaSNSemICMS refuses, nothing is written and an existing record stays.
void TdmNumeracaoMotor::CalculaICMSSimples(db::DataSet& item, const QString& tipMov, const QString& simplesParceiro,
                                           int codEmp, int csosn, double base, double baseRed, double percRedBase,
                                           bool apliqueAgora) {
  if (!EmpresaSNSemICMS(tipMov, simplesParceiro, codEmp)) return;
  double aliq = 0;
  // These four codes need a rate, and a missing one stops the computation instead of passing as
  // zero. With any other code the rate stays 0, so neither base nor rate is set.
  if (csosn == 101 || csosn == 102 || csosn == 201 || csosn == 202) {
    QString uso;
    // If the dataset lacks the column, the use is empty and the resale rate is looked up.
    if (db::Field* f = item.FindField(QStringLiteral("USOPROD"))) uso = f->AsString();
    if (!CarregaAliquotaSimples(conv::InteiroOpcional(item, "NUNOTA"), codEmp, uso)) throw Exception(QString::fromUtf8(dmNumeracaoSimples::kSemAliquotaSimples));
    aliq = AliquotaICMSSimplesCarregada();
  }
  TDadosImposto& d = dmNumeracaoSimples::NovoRegistro(*this, item, dmNumeracaoSimples::kICMS, dmNumeracaoSimples::kIncProduto);
  // When the current rate row has ZERAR 'S', the record is saved in its cleared state and the
  // item's CSOSN is not touched.
  const bool zerar = TemAliquotaAtual() && CampoAliquota(QStringLiteral("ZERAR")).AsString().trimmed() == QLatin1String("S");
  if (!zerar) {
    if (aliq != 0) {
      d.SetBase(base);
      d.SetBaseRed(baseRed);
      d.SetAliquota(aliq);
    }
    // Computed from what the record now holds: base 1000 at 2.5 gives 25. Without a rate, the
    // cleared base and rate are used.
    d.SetValor(dmNumeracaoSimples::R2Valor(Dec(d.Base()).Percentual(Dec(d.Aliquota()))));
    if (csosn != 0) {
      d.CST = csosn;
      // CSOSN goes to the item column as well as to CST, because GravaICMSDigitado takes it from
      // the item.
      dmNumeracaoSimples::GravaItem(*this, item, {{QStringLiteral("CSOSN"), csosn}});
    }
    d.SetPercRedBase(percRedBase);
  }
  DadosImpostos().GravaImposto(d, apliqueAgora, false);
}

// ---- zeroing of the ICMS -----------------------------------------------------------------

bool TdmNumeracaoMotor::EhCupomFiscal(qint64 nuNota) {
  db::Query q(nullptr, &Dm().dba);
  // The join takes the version of the operation type in force for the note, which is the last one
  // changed no later than DHTIPOPER. As a left join, it still returns the note when no version
  // fits, so the series can be tested.
  q.SQL = QStringList{QStringLiteral("SELECT CAB.SERIENOTA, TPO.CUPOMFISCAL FROM TGFCAB CAB"),
                      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER"),
                      QStringLiteral(" AND TPO.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2"),
                      QStringLiteral("  WHERE T2.CODTIPOPER = CAB.CODTIPOPER AND T2.DHALTER <= CAB.DHTIPOPER)"),
                      QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  // Either sign is enough: series CF in any letter case, or an operation type marked 'S'. A note
  // that doesn't exist gives false.
  const bool cupom = !q.Eof() && (q.FieldByName(QStringLiteral("SERIENOTA")).AsString().trimmed().toUpper() ==
                                      QLatin1String("CF") ||
                                  q.FieldByName(QStringLiteral("CUPOMFISCAL")).AsString().trimmed() ==
                                      QLatin1String("S"));
  q.Close();
  return cupom;
}

void TdmNumeracaoMotor::ZeraICMS(int codEmp, qint64 nuNota, bool cupom, const QString& simples,
                                 const QString& tipMov) {
  // The confirmation's form: no NF-e process asks to keep the ICMS.
  if (cupom) return;
  // With the last flag false, the mode and the other two flags have no effect. The other form
  // still checks for a fiscal coupon by itself. Mind the order: it takes tipMov before simples.
  ZeraICMS(codEmp, nuNota, 0, tipMov, simples, false, false, false);
}

void TdmNumeracaoMotor::ZeraICMS(int codEmp, qint64 nuNota, int modoNFe, const QString& tipMov,
                                 const QString& simplesParceiro, bool nfe1, bool nfe2, bool nfe3) {
  // Coupons keep their ICMS, as do operations outside the regime.
  if (EhCupomFiscal(nuNota) || !EmpresaSNSemICMS(tipMov, simplesParceiro, codEmp)) return;
  bool zera = true;
  // ICMS can be kept just when nfe3 is set. With nfe1, modes 2 and 4 keep it. Without nfe1, nfe2
  // must be set and the mode must be 2, so mode 4 is zeroed there.
  if (nfe3) {
    if (nfe1)
      zera = modoNFe != 2 && modoNFe != 4;
    else
      zera = !(nfe2 && modoNFe == 2);
  }
  if (!zera) return;
  const QList<QPair<QString, db::BoundValue>> nota{{QStringLiteral("NUNOTA"), db::BoundValue{nuNota, db::FieldType::Integer}}};
  // Covers all items of the note in one statement. The header is zeroed right after it, so that
  // its totals match the items.
  Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET BASEICMS = 0, VLRICMS = 0, ALIQICMS = 0, VLRREPRED = 0, "
                                  "ALIQICMSRED = 0 WHERE NUNOTA = :NUNOTA"),
                   nota);
  // Freight ICMS is zeroed when TIPFRETE is 'S'. Any other value, null included, falls to ELSE and
  // keeps the amounts.
  Dm().dba.ExecSQL(
      QStringLiteral("UPDATE TGFCAB SET BASEICMS = 0, VLRICMS = 0, VLRREPREDTOT = 0, "
                     "BASEICMSFRETE = CASE WHEN TIPFRETE = 'S' THEN 0 ELSE BASEICMSFRETE END, "
                     "ICMSFRETE = CASE WHEN TIPFRETE = 'S' THEN 0 ELSE ICMSFRETE END WHERE NUNOTA = :NUNOTA"),
      nota);
}

// ---- fuel ICMS for the destination state -------------------------------------------------

void TdmNumeracaoMotor::CalculaICMSUFDestino(db::DataSet& item) {
  // Without the fuel setting the item is left untouched.
  if (!Param.Combustivel) return;
  // Without a current rate row, both table codes are 0 and the base type is empty, so all three
  // columns are written as zero.
  const bool temLinha = TemAliquotaAtual();
  auto campoInt = [&](const char* c) -> int {
    if (!temLinha) return 0;
    db::Field& f = CampoAliquota(QString::fromLatin1(c));
    return f.IsNull() ? 0 : static_cast<int>(f.AsInteger());
  };
  auto campoNum = [&](const char* c) -> double {
    if (!temLinha) return 0;
    db::Field& f = CampoAliquota(QString::fromLatin1(c));
    return f.IsNull() ? 0.0 : f.AsFloat();
  };
  const QString tipoBase = temLinha ? CampoAliquota(QStringLiteral("BASESTUFDEST")).AsString().trimmed() : QString();
  const int codTabUFDest = campoInt("CODTABSTUFDEST");
  const int codTabAnt = campoInt("CODTABSTANT");
  const TDecimal qtd = Dec(conv::NumeroOpcional(item, "QTDNEG"));
  // One server time serves both the choice of the table version and the price, so the two can't
  // fall on different sides of a price change.
  const TDateTime agora = Dm().DataHoraServidor();
  QList<QPair<QString, QVariant>> valores;

  bool temValor = false;
  TDecimal montante;
  // Type P takes the base from a price table: quantity 10 at 4.50 gives 45. If the table has no
  // version in force, the base and tax columns stay out of the list and the item keeps what it
  // had.
  if (codTabUFDest != 0 && tipoBase == QLatin1String("P")) {
    const int nuTab = VersaoTabelaPreco(Dm().dba, codTabUFDest, agora);
    if (nuTab != 0) {
      const double preco = DmEst().ObtemPrecoProduto(nuTab, ProdutoCalculoICMS(item), agora);
      montante = Dec(preco).Vezes(qtd);
      temValor = true;
    }
  } else if (tipoBase == QLatin1String("V")) {
    // Type V takes the item total less its discount.
    montante = Dec(conv::NumeroOpcional(item, "VLRTOT")) - Dec(conv::NumeroOpcional(item, "VLRDESC"));
    temValor = true;
  } else {
    // Also reached by type P without a table code.
    valores << QPair<QString, QVariant>{QStringLiteral("BASESTUFDEST"), 0.0}
            << QPair<QString, QVariant>{QStringLiteral("VLRICMSUFDEST"), 0.0};
  }
  if (temValor) {
    // The margin is added and the base rounded before the tax is taken from it, so the stored tax
    // can be worked out again from the stored base. An amount of 1000 with margin 30 gives base
    // 1300, and a rate of 18 then gives 234.
    const TDecimal base = (montante + montante.Percentual(Dec(campoNum("MVASTUFDEST")))).Arredonda(2);
    valores << QPair<QString, QVariant>{QStringLiteral("BASESTUFDEST"), base.Valor()}
            << QPair<QString, QVariant>{QStringLiteral("VLRICMSUFDEST"),
                                        dmNumeracaoSimples::R2Valor(base.Percentual(Dec(campoNum("ALIQUFDEST"))))};
  }

  // Independent of the base type above. It values the quantity at the price of a second table,
  // with no margin. A table without a version in force leaves BASESTANT as it was.
  if (codTabAnt != 0) {
    const int nuTab = VersaoTabelaPreco(Dm().dba, codTabAnt, agora);
    if (nuTab != 0) {
      const double preco = DmEst().ObtemPrecoProduto(nuTab, ProdutoCalculoICMS(item), agora);
      valores << QPair<QString, QVariant>{QStringLiteral("BASESTANT"), dmNumeracaoSimples::R2Valor(qtd.Vezes(Dec(preco)))};
    }
  } else {
    valores << QPair<QString, QVariant>{QStringLiteral("BASESTANT"), 0.0};
  }
  // All columns go in one UPDATE. The list can be empty when neither table has a version, and
  // GravaItem then does nothing.
  dmNumeracaoSimples::GravaItem(*this, item, valores);
}

// ---- small helpers -----------------------------------------------------------------------

bool TdmNumeracaoMotor::TOPVlrSemICMS(const QString& codTipOper) {
  // Codes are compared as text after trimming, so " 11" matches "11" but "011" does not.
  const QString cod = codTipOper.trimmed();
  for (const QString& l : Param.TopVlrSemICM)
    if (l.trimmed() == cod) return true;
  return false;
}

int TdmNumeracaoMotor::DecimaisPrecoItem(int codProd) {
  TdmProd& prod = CriarDmProd();
  // A product sold in the sack unit uses its own number of decimals as registered; for the others,
  // DecimaisValorUnidade has the last word. The setting is tested for empty first, or products
  // without a unit would match it.
  if (!Param.UnidadeSacaria.isEmpty() && prod.CodVol(codProd).trimmed() == Param.UnidadeSacaria.trimmed())
    return prod.DecVlr(codProd);
  // Done on this path alone, right before DecimaisValorUnidade is called. Keep the two in this
  // order.
  CarregarParamComerciais();
  return DecimaisValorUnidade(prod.DecVlr(codProd));
}
