/*
 * Computes the interest and penalty of an overdue title month by month, keeps the months in
 * memory, and stores them as rows of TGFJUM. Control runs in two steps: CalculaJuroMensal appends
 * the months of one title after another to a shared pending list, and GravaJuroMensal writes that
 * list and empties it; LimpaCalculo drops it unwritten. A calculation resumes from the title's
 * last stored month end when that still fits the due date, so the stored totals feed the next run.
 * Months already tied to accounting rows (TCBINT, origin 'J') are kept from deletion or from a
 * change of values. A separate path divides the stored months of one title between it and a second
 * one when only part is written off.
 */
#include "finance/settlement/dmCalcJuroMensal.h"

#include <cmath>
#include <set>

#include "base/DmTSI.h"
#include "base/datas.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

using num::Decimal;

namespace dmCalcJuroMensalLocal {

db::BoundValue Data(TDateTime d) { return {os::ToQDate(d), db::FieldType::Date}; }
db::BoundValue Inteiro(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue Valor(Decimal v) { return {v.Valor(), db::FieldType::Float}; }
// Rounding to four places removes the binary noise of a float column, so that the == tests in
// GravaJuroMensal compare amounts and not representations: 28.149999999 read from the database
// becomes 28.1500.
Decimal Cur(const db::Field& f) { return Decimal::De(f.AsFloat()).ArredondaLonge(4); }
int Dia(TDateTime d) { return os::ToQDate(d).day(); }

}  // namespace dmCalcJuroMensalLocal

namespace L = dmCalcJuroMensalLocal;

TdmCalcJuroMensal::TdmCalcJuroMensal(TDmTSI& dm, const TdmTGF::TParametrosFinanceiro& parametros, QObject* dono)
    : QObject(dono), dm_(dm), param_(parametros) {
  setObjectName(QStringLiteral("dmCalcJuroMensal"));
}

// Closing the batch also makes the next CalculaJuroMensal take a new time stamp.
void TdmCalcJuroMensal::LimpaCalculo() {
  meses_.clear();
  aberto_ = false;
}

// Deletes the title's months strictly after data, of either sign, but spares a month whose
// integration row leads to an existing entry in TCBLAN dated on that same reference day. A month
// on data itself stays.
void TdmCalcJuroMensal::ExcluiJuroMensalNaoContabilizado(qint64 nuFin, TDateTime data) {
  dm_.dba.ExecSQL(
      QStringLiteral("DELETE FROM TGFJUM WHERE NUFIN = :NUFIN AND REFERENCIA > :DATA AND NOT EXISTS ("
                     "SELECT 1 FROM TCBINT I INNER JOIN TCBLAN L ON L.CODEMP = I.CODEMP AND L.REFERENCIA = I.REFERENCIA"
                     " AND L.NUMLOTE = I.NUMLOTE AND L.NUMLANC = I.NUMLANC AND L.TIPLANC = I.TIPLANC"
                     " WHERE I.ORIGEM = 'J' AND I.NUNICO = TGFJUM.NUFIN AND L.DTMOV = TGFJUM.REFERENCIA)"),
      {{QStringLiteral("NUFIN"), L::Inteiro(nuFin)}, {QStringLiteral("DATA"), L::Data(os::DateOf(data))}});
}

namespace dmCalcJuroMensalLocal {
// The title's last stored month end (0 when none).
TDateTime UltimoFimMes(TDmTSI& dm, qint64 nuFin) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT REFERENCIA FROM TGFJUM WHERE NUFIN = :NUFIN AND SINAL = 1 AND FIMMES = 'S'"
                          " ORDER BY REFERENCIA DESC")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  q.Open();
  return q.Eof() ? 0 : os::DateOf(q.FieldByName(QStringLiteral("REFERENCIA")).AsDateTime());
}
}  // namespace dmCalcJuroMensalLocal

// Raises when a complete month is stored after data. Without this check CalculaJuroMensal would
// find its starting month already past the write-off date, skip its loop and give back the stored
// totals of the later month.
void TdmCalcJuroMensal::ConfereJuroMensalPosterior(qint64 nuFin, TDateTime data) {
  const TDateTime r = L::UltimoFimMes(dm_, nuFin);
  if (r != 0 && r > os::DateOf(data))
    throw Exception(QStringLiteral("Existe calc.de Juro/Multa Mensal após esta data.") + os::DateToStr(r));
}

// Takes the latest rates dated on or before data, so a month without its own rate uses the
// previous one. The currency comes from codMoeda_, which CalculaJuroMensal sets first. A currency
// with no rate up to that date raises, rather than counting as zero interest.
void TdmCalcJuroMensal::PosicionaCotacao(TDateTime data, Decimal& cotacao, Decimal& indice2) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = {QStringLiteral("SELECT COTACAO, INDICE2 FROM TSICOT WHERE CODMOEDA = :CODMOEDA AND DTMOV <= :DATA"
                          " ORDER BY DTMOV DESC")};
  q.ParamByName(QStringLiteral("CODMOEDA")).SetAsInteger(codMoeda_);
  q.ParamByName(QStringLiteral("DATA")).SetAsDate(data);
  q.Open();
  if (q.Eof())
    throw Exception(QStringLiteral("Valores para Moeda \"%1\" de %2 não foram informados.")
                        .arg(codMoeda_)
                        .arg(os::DateToStr(data)));
  cotacao = Decimal::De(q.FieldByName(QStringLiteral("COTACAO")).AsFloat());
  indice2 = Decimal::De(q.FieldByName(QStringLiteral("INDICE2")).AsFloat());
}

// The two results are totals since the due date, not the amounts of the last month. Each call
// appends to the pending list, so several titles can be calculated before one GravaJuroMensal; if
// a title is calculated twice, its later entries overwrite the earlier ones of the same date when
// written.
void TdmCalcJuroMensal::CalculaJuroMensal(qint64 nuFin, int codMoeda, Decimal vlrDesdob, Decimal vlrVendor,
                                          TDateTime dtVenc, TDateTime dtBaixa, Decimal& vlrJuro, Decimal& vlrMulta) {
  // The stamp is read from the server once per batch, so all rows written together carry the same
  // DTALTER.
  if (!aberto_) {
    meses_.clear();
    aberto_ = true;
    carimbo_ = dm_.DataHoraServidor();
  }
  codMoeda_ = codMoeda;
  dtVenc = os::DateOf(dtVenc);
  dtBaixa = os::DateOf(dtBaixa);
  const Decimal b = vlrDesdob + vlrVendor;
  TDateTime r = L::UltimoFimMes(dm_, nuFin);
  Decimal j, m;
  // Reads j and m by reference as they stand at the call: both must already include the month
  // being appended, since they are stored as its accumulated totals.
  auto anexa = [&](TDateTime ref, Decimal jm1, Decimal jm2, Decimal multaMes, Decimal c1, Decimal c2) {
    TMes mes;
    mes.NuFin = nuFin;
    mes.Referencia = ref;
    mes.VlrJuroMes = jm1;
    mes.VlrJuroMes2 = jm2;
    mes.VlrJuro = j;
    mes.VlrMultaMes = multaMes;
    mes.VlrMulta = m;
    mes.Cotacao = c1;
    mes.Indice = c2;
    mes.CodMoeda = codMoeda;
    meses_.push_back(mes);
  };
  auto taxa = [](Decimal base, Decimal c) { return base.Percentual(c).Arredonda(2); };
  // The first period ends at the close of the month holding the day after the due date: due 10
  // March it ends 31 March, due 31 January it ends on the last day of February. The title starts
  // afresh when nothing is stored or when the last stored month end lies before that day, as after
  // the due date was moved forward.
  if (r == 0 || UltimoDiaMes(dtVenc + 1) > r) {
    vlrJuro = {};
    vlrMulta = {};
    // Not overdue: both totals are zero and no month is appended.
    if (dtVenc >= dtBaixa) return;
    r = UltimoDiaMes(dtVenc + 1);
    if (r > dtBaixa) r = dtBaixa;
    // Days elapsed, the due date not counted: 10 March to 31 March gives 21, and a payment on 20
    // March gives 10.
    const int n = static_cast<int>(std::floor(r - dtVenc));
    Decimal c1, c2;
    PosicionaCotacao(r, c1, c2);
    // Rates are monthly, over 30 days; a period of 30 or 31 days takes the full rate. With 21
    // days, rates of 3 and 1 become 2.1 and 0.7.
    if (n < 30) {
      c1 = c1 / Decimal::Inteiro(30) * Decimal::Inteiro(n);
      c2 = c2 / Decimal::Inteiro(30) * Decimal::Inteiro(n);
    }
    // The second rate falls on the base plus the first interest. On 1000.00 with 2.1 and 0.7:
    // 21.00, then 0.7% of 1021.00 = 7.15, so j is 28.15.
    const Decimal jm1 = taxa(b, c1), jm2 = taxa(b + jm1, c2);
    j = jm1 + jm2;
    // The penalty is charged once, in the first period and on the title's value alone; later
    // months append zero as their own penalty and repeat this accumulated one.
    m = b.Percentual(param_.PercMulta).Arredonda(2);
    anexa(r, jm1, jm2, m, c1, c2);
  } else {
    // The loop below counts from a month end, so any other day falls back to the end of the
    // previous month before the accumulated totals are read.
    if (r != UltimoDiaMes(r)) r = PrimeiroDiaMes(r) - 1;
    db::Query q(nullptr, &dm_.dba);
    q.SQL = {QStringLiteral("SELECT VLRJURO, VLRMULTA FROM TGFJUM WHERE NUFIN = :NUFIN AND REFERENCIA = :REF AND SINAL = 1")};
    q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
    q.ParamByName(QStringLiteral("REF")).SetAsDate(r);
    q.Open();
    if (!q.Eof()) {
      j = L::Cur(q.FieldByName(QStringLiteral("VLRJURO")));
      m = L::Cur(q.FieldByName(QStringLiteral("VLRMULTA")));
    }
  }
  // At each turn r is a month end, so the next period starts on the first of a month. If the first
  // period was already cut at the write-off date, the loop does not run.
  while (r < dtBaixa) {
    r = UltimoDiaMes(r + 1);
    // A complete month counts as 30 days whatever its length, February included. Only the month
    // cut by the write-off date is proportional, and there the day of the month is the number of
    // days: the 12th gives 12/30, the 31st is held to 30.
    int dias = 30;
    if (r > dtBaixa) {
      r = dtBaixa;
      dias = L::Dia(dtBaixa) >= 30 ? 30 : L::Dia(dtBaixa);
    }
    Decimal c1, c2;
    PosicionaCotacao(r, c1, c2);
    if (dias < 30) {
      c1 = c1 / Decimal::Inteiro(30) * Decimal::Inteiro(dias);
      c2 = c2 / Decimal::Inteiro(30) * Decimal::Inteiro(dias);
    }
    // Tested for each period by its own end date. With a day limit of 60, periods ending up to 60
    // days after the due date use simple interest, and from the next one on the base also takes in
    // the interest accumulated so far and the penalty.
    const bool simples = param_.JuroSimples || (param_.UsaJuroSimplesCP && param_.JuroSimplesCP == 2 &&
                                                param_.QtdDiaCalcJS > 0 && (r - dtVenc) <= param_.QtdDiaCalcJS);
    // Compound example, going on from 1000.00 with 28.15 of interest and a penalty of 20.00: the
    // base is 1048.15, rates 3 and 1 give 31.44 and 10.80, and j becomes 70.39.
    const Decimal base = simples ? b : b + j + m;
    const Decimal jm1 = taxa(base, c1), jm2 = taxa(base + jm1, c2);
    j += jm1 + jm2;
    anexa(r, jm1, jm2, Decimal(), c1, c2);
  }
  vlrJuro = j;
  vlrMulta = m;
}

// Inserts or updates one row per title and date, on the SINAL = 1 side only. No transaction is
// opened here, so a caller that needs all or nothing must hold one: the exception below can come
// after earlier months were written, and it leaves the pending list in place.
void TdmCalcJuroMensal::GravaJuroMensal() {
  if (!aberto_) return;
  std::set<qint64> titulos;
  for (const TMes& mes : meses_) {
    titulos.insert(mes.NuFin);
    db::Query q(nullptr, &dm_.dba);
    q.SQL = {QStringLiteral("SELECT VLRJURO, VLRJUROMES, VLRJUROMES2, VLRMULTA, VLRMULTAMES, INDICE, COTACAO, CODMOEDA"
                            " FROM TGFJUM WHERE NUFIN = :NUFIN AND REFERENCIA = :REF AND SINAL = 1")};
    q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(mes.NuFin);
    q.ParamByName(QStringLiteral("REF")).SetAsDate(mes.Referencia);
    q.Open();
    const bool existe = !q.Eof();
    if (existe) {
      const bool iguais = L::Cur(q.FieldByName(QStringLiteral("VLRJURO"))) == mes.VlrJuro &&
                          L::Cur(q.FieldByName(QStringLiteral("VLRJUROMES"))) == mes.VlrJuroMes &&
                          L::Cur(q.FieldByName(QStringLiteral("VLRJUROMES2"))) == mes.VlrJuroMes2 &&
                          L::Cur(q.FieldByName(QStringLiteral("VLRMULTA"))) == mes.VlrMulta &&
                          L::Cur(q.FieldByName(QStringLiteral("VLRMULTAMES"))) == mes.VlrMultaMes &&
                          Decimal::De(q.FieldByName(QStringLiteral("INDICE")).AsFloat()) == mes.Indice &&
                          Decimal::De(q.FieldByName(QStringLiteral("COTACAO")).AsFloat()) == mes.Cotacao &&
                          q.FieldByName(QStringLiteral("CODMOEDA")).AsInteger() == mes.CodMoeda;
      // A month with an integration row may be written again with the same values, but not with
      // others. The integration is keyed by the first day of the month, while TGFJUM uses the
      // period's last day: 31 March is looked up as 1 March.
      if (!iguais && dm_.dba.SelectValue(QStringLiteral("SELECT 1 FROM TCBINT WHERE ORIGEM = 'J' AND NUNICO = :NUFIN"
                                                        " AND REFERENCIA = :REF"),
                                         {{QStringLiteral("NUFIN"), L::Inteiro(mes.NuFin)},
                                          {QStringLiteral("REF"), L::Data(PrimeiroDiaMes(mes.Referencia))}})
                         .isValid())
        throw Exception(QStringLiteral("Nro Único: %1\nReferência: %2\n já conatabilizou Juro/Multa Mensal e os valores mudaram.")
                            .arg(mes.NuFin)
                            .arg(os::DateToStr(mes.Referencia)));
    }
    // FIMMES is worked out from the date, not from how the period was cut: a write-off that falls
    // on the last day of the month gives a complete month, from which a later calculation can
    // resume.
    const QList<QPair<QString, db::BoundValue>> valores = {
        {QStringLiteral("NUFIN"), L::Inteiro(mes.NuFin)},
        {QStringLiteral("REF"), L::Data(mes.Referencia)},
        {QStringLiteral("VLRJURO"), L::Valor(mes.VlrJuro)},
        {QStringLiteral("VLRJUROMES"), L::Valor(mes.VlrJuroMes)},
        {QStringLiteral("VLRJUROMES2"), L::Valor(mes.VlrJuroMes2)},
        {QStringLiteral("VLRMULTA"), L::Valor(mes.VlrMulta)},
        {QStringLiteral("VLRMULTAMES"), L::Valor(mes.VlrMultaMes)},
        {QStringLiteral("INDICE"), {mes.Indice.Valor(), db::FieldType::Float}},
        {QStringLiteral("COTACAO"), {mes.Cotacao.Valor(), db::FieldType::Float}},
        {QStringLiteral("CODMOEDA"), L::Inteiro(mes.CodMoeda)},
        {QStringLiteral("FIMMES"), {mes.Referencia == UltimoDiaMes(mes.Referencia) ? QStringLiteral("S") : QStringLiteral("N"),
                                    db::FieldType::String}},
        {QStringLiteral("CODUSU"), L::Inteiro(dm_.CodUsuLogado)},
        {QStringLiteral("DTALTER"), {os::ToQDateTime(carimbo_), db::FieldType::DateTime}}};
    dm_.dba.ExecSQL(
        existe ? QStringLiteral("UPDATE TGFJUM SET VLRJURO = :VLRJURO, VLRJUROMES = :VLRJUROMES, VLRJUROMES2 = :VLRJUROMES2,"
                                " VLRMULTA = :VLRMULTA, VLRMULTAMES = :VLRMULTAMES, INDICE = :INDICE, COTACAO = :COTACAO,"
                                " CODMOEDA = :CODMOEDA, FIMMES = :FIMMES, CODUSU = :CODUSU, DTALTER = :DTALTER"
                                " WHERE NUFIN = :NUFIN AND REFERENCIA = :REF AND SINAL = 1")
               : QStringLiteral("INSERT INTO TGFJUM (NUFIN, REFERENCIA, SINAL, VLRJURO, VLRJUROMES, VLRJUROMES2, VLRMULTA,"
                                " VLRMULTAMES, INDICE, COTACAO, CODMOEDA, FIMMES, CODUSU, DTALTER) VALUES (:NUFIN, :REF, 1,"
                                " :VLRJURO, :VLRJUROMES, :VLRJUROMES2, :VLRMULTA, :VLRMULTAMES, :INDICE, :COTACAO, :CODMOEDA,"
                                " :FIMMES, :CODUSU, :DTALTER)"),
        valores);
  }
  // Must follow the writing of all months, because a partial row is only dropped once a later one
  // exists. A partial of 12 April goes when 30 April is stored; one that is still the title's
  // latest row stays.
  for (qint64 nuFin : titulos) ExcluiParciaisIntermediarios(nuFin);
  LimpaCalculo();
}

void TdmCalcJuroMensal::ExcluiParciaisIntermediarios(qint64 nuFin) {
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFJUM WHERE NUFIN = :NUFIN AND FIMMES = 'N' AND EXISTS ("
                                 "SELECT 1 FROM TGFJUM J2 WHERE J2.NUFIN = TGFJUM.NUFIN AND J2.REFERENCIA > TGFJUM.REFERENCIA)"),
                  {{QStringLiteral("NUFIN"), L::Inteiro(nuFin)}});
}

bool TdmCalcJuroMensal::TemJuroMensal(qint64 nuFin) {
  return dm_.dba.SelectValue(QStringLiteral("SELECT 1 FROM TGFJUM WHERE NUFIN = :NUFIN"),
                             {{QStringLiteral("NUFIN"), L::Inteiro(nuFin)}})
      .isValid();
}

// Divides the stored months between the title being written off, which keeps vlrJuroBaixa and
// vlrMultaBaixa, and the destination title, which receives the rest. An origin without months
// returns before the destination is checked; a destination that already has months raises.
void TdmCalcJuroMensal::TransfereJuroMensal(qint64 nuFinOrig, qint64 nuFinDest, Decimal vlrJuroTotal, Decimal vlrJuroBaixa,
                                            Decimal vlrMultaBaixa) {
  struct TLinha {
    TDateTime ref = 0;
    int sinal = 1;
    QString fimMes;
    Decimal jm, jm2, multaMes;
  };
  // The rows are read in full first, since the loop deletes and updates the same table. The order
  // by date matters: the running sums and the choice of the last row depend on it.
  std::vector<TLinha> linhas;
  {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = {QStringLiteral("SELECT REFERENCIA, SINAL, FIMMES, VLRJUROMES, VLRJUROMES2, VLRMULTAMES FROM TGFJUM"
                            " WHERE NUFIN = :NUFIN ORDER BY REFERENCIA, SINAL")};
    q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFinOrig);
    q.Open();
    for (; !q.Eof(); q.Next())
      linhas.push_back({os::DateOf(q.FieldByName(QStringLiteral("REFERENCIA")).AsDateTime()),
                        static_cast<int>(q.FieldByName(QStringLiteral("SINAL")).AsInteger()),
                        q.FieldByName(QStringLiteral("FIMMES")).AsString(), L::Cur(q.FieldByName(QStringLiteral("VLRJUROMES"))),
                        L::Cur(q.FieldByName(QStringLiteral("VLRJUROMES2"))),
                        L::Cur(q.FieldByName(QStringLiteral("VLRMULTAMES")))});
  }
  if (linhas.empty()) return;
  if (TemJuroMensal(nuFinDest)) throw Exception(QStringLiteral("Juros/Multas mensais de Destino contém dados."));
  // Without interest there is no ratio to divide by: everything stays on
  // the title being written off.
  if (vlrJuroTotal.Zero()) return;
  const Decimal k = vlrJuroBaixa / vlrJuroTotal;
  Decimal so, sd, fd;
  for (size_t i = 0; i < linhas.size(); ++i) {
    const TLinha& l = linhas[i];
    const QList<QPair<QString, db::BoundValue>> chave = {{QStringLiteral("NUFIN"), L::Inteiro(nuFinOrig)},
                                                         {QStringLiteral("REF"), L::Data(l.ref)},
                                                         {QStringLiteral("SINAL"), L::Inteiro(l.sinal)}};
    const bool ultimo = i + 1 == linhas.size();
    // A partial month followed by another row is removed and copied to neither title; its amounts
    // stay out of the running sums. If it is the last row it is kept and divided.
    if (l.fimMes == QLatin1String("N") && !ultimo) {
      dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFJUM WHERE NUFIN = :NUFIN AND REFERENCIA = :REF AND SINAL = :SINAL"), chave);
      continue;
    }
    // The month's accounting-integration rows are divided the same way.
    {
      db::Query q(nullptr, &dm_.dba);
      q.SQL = {QStringLiteral("SELECT CODEMP, NUMLANC, TIPLANC, NUMLOTE, VLRLANC FROM TCBINT"
                              " WHERE ORIGEM = 'J' AND NUNICO = :NUFIN AND REFERENCIA = :REF")};
      q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFinOrig);
      q.ParamByName(QStringLiteral("REF")).SetAsDate(PrimeiroDiaMes(l.ref));
      q.Open();
      struct TInt {
        QVariant codEmp, numLanc, tipLanc, numLote;
        Decimal vlr;
      };
      std::vector<TInt> ints;
      for (; !q.Eof(); q.Next())
        ints.push_back({q.FieldByName(QStringLiteral("CODEMP")).Value(), q.FieldByName(QStringLiteral("NUMLANC")).Value(),
                        q.FieldByName(QStringLiteral("TIPLANC")).Value(), q.FieldByName(QStringLiteral("NUMLOTE")).Value(),
                        L::Cur(q.FieldByName(QStringLiteral("VLRLANC")))});
      q.Close();
      for (const TInt& t : ints) {
        // Only the origin's share is rounded and the destination takes the difference, so the two
        // add up to the original entry: with k = 1/3, 50.00 becomes 16.67 and 33.33.
        const Decimal novo = t.vlr.Vezes(k).Arredonda(2);
        const QList<QPair<QString, db::BoundValue>> p = {
            {QStringLiteral("NUFIN"), L::Inteiro(nuFinOrig)},    {QStringLiteral("DEST"), L::Inteiro(nuFinDest)},
            {QStringLiteral("REF"), L::Data(PrimeiroDiaMes(l.ref))}, {QStringLiteral("CODEMP"), {t.codEmp, db::FieldType::Integer}},
            {QStringLiteral("NUMLANC"), {t.numLanc, db::FieldType::Integer}},
            {QStringLiteral("TIPLANC"), {t.tipLanc, db::FieldType::String}},
            {QStringLiteral("NUMLOTE"), {t.numLote, db::FieldType::Integer}},
            {QStringLiteral("NOVO"), L::Valor(novo)},            {QStringLiteral("RESTO"), L::Valor(t.vlr - novo)}};
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TCBINT SET VLRLANC = :NOVO WHERE ORIGEM = 'J' AND NUNICO = :NUFIN"
                                       " AND REFERENCIA = :REF AND CODEMP = :CODEMP AND NUMLANC = :NUMLANC AND TIPLANC = :TIPLANC"),
                        p);
        dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TCBINT (NUNICO, CODEMP, REFERENCIA, NUMLANC, TIPLANC, ORIGEM, NUMLOTE, VLRLANC)"
                                       " VALUES (:DEST, :CODEMP, :REF, :NUMLANC, :TIPLANC, 'J', :NUMLOTE, :RESTO)"),
                        p);
      }
    }
    Decimal origMultaMes = l.multaMes, copiaMultaMes = l.multaMes;
    // The penalty is divided by the amount given, not by k. fd outlives the turn because later
    // months, whose own penalty is zero, still need the destination's accumulated value: 20.00
    // with 5.00 written off leaves 5.00 on the origin and 15.00 on the copy from that month on.
    if (l.multaMes > Decimal()) {
      fd = l.multaMes - vlrMultaBaixa;
      copiaMultaMes = fd;
      origMultaMes = vlrMultaBaixa;
    }
    Decimal origJm = l.jm.Vezes(k).Arredonda(2), origJm2 = l.jm2.Vezes(k).Arredonda(2);
    Decimal copiaJm = l.jm - origJm, copiaJm2 = l.jm2 - origJm2;
    so += origJm + origJm2;
    sd += copiaJm + copiaJm2;
    Decimal origJuro = so, copiaJuro = sd;
    // The last row absorbs the rounding. Three months of 10.00 with 10.00 of 30.00 written off
    // give 3.33 each, 9.99 in all; the last becomes 3.34. The copy's 20.01 is corrected by -0.01,
    // its last month going from 6.67 to 6.66, and the totals close at 10.00 and 20.00.
    if (ultimo) {
      if (!(vlrJuroBaixa - so).Zero()) {
        origJm += vlrJuroBaixa - so;
        origJuro = vlrJuroBaixa;
      }
      if (!(vlrJuroTotal - vlrJuroBaixa - sd).Zero()) {
        copiaJm += vlrJuroTotal - vlrJuroBaixa - sd;
        copiaJuro = vlrJuroTotal - vlrJuroBaixa;
      }
    }
    // The copy must exist before the updates: it brings over the rates, currency, FIMMES, user and
    // stamp, which were not read into linhas, and the second update then replaces its amounts.
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFJUM (NUFIN, REFERENCIA, SINAL, VLRJURO, VLRJUROMES, VLRJUROMES2, VLRMULTA,"
                                   " VLRMULTAMES, INDICE, COTACAO, CODMOEDA, FIMMES, CODUSU, DTALTER)"
                                   " SELECT :DEST, REFERENCIA, SINAL, VLRJURO, VLRJUROMES, VLRJUROMES2, VLRMULTA, VLRMULTAMES,"
                                   " INDICE, COTACAO, CODMOEDA, FIMMES, CODUSU, DTALTER FROM TGFJUM"
                                   " WHERE NUFIN = :NUFIN AND REFERENCIA = :REF AND SINAL = :SINAL"),
                    chave + QList<QPair<QString, db::BoundValue>>{{QStringLiteral("DEST"), L::Inteiro(nuFinDest)}});
    const QString atualiza = QStringLiteral(
        "UPDATE TGFJUM SET VLRJURO = :JURO, VLRJUROMES = :JM, VLRJUROMES2 = :JM2, VLRMULTA = :MULTA, VLRMULTAMES = :MULTAMES"
        " WHERE NUFIN = :NUFIN AND REFERENCIA = :REF AND SINAL = :SINAL");
    dm_.dba.ExecSQL(atualiza, {{QStringLiteral("JURO"), L::Valor(origJuro)},
                               {QStringLiteral("JM"), L::Valor(origJm)},
                               {QStringLiteral("JM2"), L::Valor(origJm2)},
                               {QStringLiteral("MULTA"), L::Valor(vlrMultaBaixa)},
                               {QStringLiteral("MULTAMES"), L::Valor(origMultaMes)},
                               {QStringLiteral("NUFIN"), L::Inteiro(nuFinOrig)},
                               {QStringLiteral("REF"), L::Data(l.ref)},
                               {QStringLiteral("SINAL"), L::Inteiro(l.sinal)}});
    dm_.dba.ExecSQL(atualiza, {{QStringLiteral("JURO"), L::Valor(copiaJuro)},
                               {QStringLiteral("JM"), L::Valor(copiaJm)},
                               {QStringLiteral("JM2"), L::Valor(copiaJm2)},
                               {QStringLiteral("MULTA"), L::Valor(fd)},
                               {QStringLiteral("MULTAMES"), L::Valor(copiaMultaMes)},
                               {QStringLiteral("NUFIN"), L::Inteiro(nuFinDest)},
                               {QStringLiteral("REF"), L::Data(l.ref)},
                               {QStringLiteral("SINAL"), L::Inteiro(l.sinal)}});
  }
}
