// The average-cost walk: every cost row of a period, read once in key and
// date order, with the stock quantity and value of its group carried in
// memory. Each group (product, company, location, control) reads its daily
// movement once; the windows between rows are summed from that copy.
#include <QScopeGuard>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/montaWhere.h"
#include "pricing/dmCusto.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

using impostos::TDecimal;

namespace {
namespace dmCustoMedio {

// The walk counts in whole seconds because integer moments compare exactly, which fractions of a
// day held in a double do not guarantee.
constexpr qint64 kSegundosDia = 86400;

// A TDateTime counts days, so 1.5 becomes 129600. Rounding to the nearest second removes the small
// error of the fraction; truncating could land one second early.
qint64 InstanteCusMed(TDateTime t) { return std::llround(t * kSegundosDia); }
// Integer division drops the time: 129600 becomes 86400. This holds for moments from 30/12/1899
// on, since division rounds negative values towards zero.
qint64 DiaCusMed(qint64 s) { return (s / kSegundosDia) * kSegundosDia; }
// Midnight stands for "no time given". A movement stamped exactly 00:00:00 cannot be told apart
// from a bare date.
bool SemHoraCusMed(qint64 s) { return s % kSegundosDia == 0; }
// The end of a window: the moment itself when it has a time, else the last
// second of its day.
qint64 FimJanelaCusMed(qint64 s) { return SemHoraCusMed(s) ? s + kSegundosDia - 1 : s; }

QDateTime DataHoraCusMed(qint64 s) {
  // Built in UTC so that adding seconds does not cross a daylight saving change and shift the
  // clock time.
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addSecs(s);
}
// Keeps the DateTime type even at midnight, unlike LimiteCusMed. GravaLinhaCusto needs both forms
// to find a row.
db::BoundValue MomentoCusMed(qint64 s) { return {DataHoraCusMed(s), db::FieldType::DateTime}; }
// A bound of a comparison: a midnight goes as the bare date, which compares
// alike with dates kept with and without their time (SQLite keeps them as
// texts).
db::BoundValue LimiteCusMed(qint64 s) {
  return {DataHoraCusMed(s), s % 86400 == 0 ? db::FieldType::Date : db::FieldType::DateTime};
}
// A date read with SelectValue (a text on SQLite); 0 when null.
TDateTime DataCusMed(const QVariant& v) {
  // The 0 returned for null equals 30/12/1899, so a caller that must tell null from a date has to
  // test the variant first, as NovoGrupoDiario does.
  if (!v.isValid() || v.isNull()) return 0;
  if (v.typeId() == QMetaType::QString) return os::FromQDateTime(os::ParseIsoDateTime(v.toString()));
  if (v.typeId() == QMetaType::QDate) return os::FromQDate(v.toDate());
  return os::FromQDateTime(v.toDateTime());
}

TDecimal DecCusMed(double v) { return TDecimal::De(v); }
// valor / quantidade rounded to `casas` places (the quotient is taken to
// eleven places before the rounding).
TDecimal MediaCusMed(TDecimal valor, TDecimal quantidade, int casas) {
  // The quotient is held as a percentage, a hundred times larger, hence the rounding at casas - 2
  // before one percent is taken. With 10 / 3 and 2 places, 333.33... is rounded to 333 and comes
  // back as 3.33. The quantity must not be zero; the callers test it first.
  return valor.BaseDe(quantidade).Arredonda(casas - 2).Percentual(DecCusMed(1));
}

}  // namespace dmCustoMedio
}  // namespace

// One day's (or moment's) movement of a group: company 0 is the row's
// company, 1 the second company of a split.
struct TdmCusto::TMovimentoDia {
  // Moment of the movement in seconds. The vector of these entries is kept in ascending order of
  // this field, because the window functions search it by halving.
  Instante t = 0;
  int empresa = 0;
  double entradas = 0, saidas = 0;
};

// Everything one CalculaCustoMedio call carries from row to row. Settings are filled once, row
// fields are overwritten for each row, group fields are reset by NovoGrupoDiario, and the "Ant"
// copies are refreshed after a row has been written. A new field has to be reset at the matching
// level, or it leaks into the next row or group.
struct TdmCusto::TPasseioCusto {
  // Settings of the run.
  bool porEmp = false, porLoc = false, porCont = false;
  int empDesm = 0;  // the split company (costs per company only), 0 none
  bool somenteDiario = false;
  bool kardex = false;
  // Last second of the final day; it bounds both the cost rows and the movement copy.
  Instante fim = 0;
  // Points at the caller's function, so it is valid only during the call; null when no progress
  // was asked for.
  const Progresso* progresso = nullptr;
  QHash<int, Instante> inicioKardex;  // per company; -1 none
  // Created at the first group that needs it, so runs without a split company do not build it.
  std::unique_ptr<TdmProd> prod;

  // The cost row being walked.
  int codProd = 0, codEmp = 0, codLocal = 0, nuNota = 0, sequencia = 0;
  // An automatico of "P" sends the row to the daily step even in hour mode. The tipMov comes from
  // the joined note and tells PassoHora about sales returns.
  QString controle, automatico, altPreco, tipMov;
  Instante dtAtual = 0;
  double entradaComICMS = 0, entradaSemICMS = 0, totalComICMS = 0, totalSemICMS = 0;
  double cusGer = 0, cusRep = 0, cusVariavel = 0;
  QVariant vlrVendaFixo;
  // Set by PassoHora when CustoDevolucao replaced the row's costs. GravaLinhaCusto then uses the
  // statement that stores those costs as well.
  bool devolucaoRecalculada = false;

  // The group.
  int emp2 = 0;  // second company, 0 none
  bool usaCusRep = false;
  // Start of the span held in mov. A window that begins earlier would silently miss movement, so
  // LeMovimentoGrupo must choose it early enough for the step in use.
  Instante inicioMov = 0;
  std::vector<TMovimentoDia> mov;
  std::vector<Instante> complementos;  // cost dates of complement notes of the keys
  // A value of -1 means no start date; 0 or more switches SaldoInicialKardex to counting from the
  // stock count.
  Instante inicioKardexGrupo = -1;

  // The latest cost row before the group.
  bool temAnterior = false;
  // Zero together with the costs below when no earlier row exists, so the opening stock is then
  // valued at nothing.
  Instante dtAnterior = 0;
  double antCusMedICM = 0, antCusSemICM = 0, antCusMed = 0, antTotComAnt = 0, antTotSemAnt = 0, antTotCom = 0,
         antTotSem = 0;
  QString antTipMov;

  // Running values.
  TDecimal q, q2, vc, vs, vm;
  // Start of the window in which the current row looks for its entries. Each step moves it past
  // the previous row, so that entries already credited there are left out.
  Instante m = 0;

  // What the previous row of the group wrote and entered.
  Instante dtAnt = 0;
  // Quantities and values that the previous row entered. They join the running stock only when the
  // next row is processed, because a row's own entries are not part of its opening balance.
  TDecimal eAnt, e2Ant, ecAnt, esAnt;
  TDecimal cusMedICMAnt, cusSemICMAnt, cusMedAnt, totComAntAnt, totSemAntAnt;

  // This row's results.
  TDecimal e, e2, ec, es, em;
  // Results waiting to be written. The totals before the row are meaningful in hour mode; the
  // daily step sets them to zero.
  TDecimal cusMedICM, cusSemICM, cusMed, totComAnt, totSemAnt, qtdNeg;

  int linhas = 0;

  // The group queries, prepared once for the walk (their texts do not
  // change within it).
  std::unique_ptr<db::Query> qAnterior, qMovimento, qComplementos, qEstoque, qSaldo;
  // Built by the first GravaLinhaCusto and reused, with and without the four extra columns of a
  // recalculated return.
  QString sqlGrava, sqlGravaDevolucao;

  // The management cost that feeds CUSMED: the replacement cost for products that NovoGrupoDiario
  // flagged, otherwise CUSGER.
  double Gerencial() const { return usaCusRep ? cusRep : cusGer; }
};

namespace {
namespace dmCustoMedio {

// A query of the walk: made and prepared at its first use, then closed and
// opened again with the values given.
db::Query& AbreConsultaCusMed(std::unique_ptr<db::Query>& q, TDmTSI& dm, const QStringList& sql,
                              const conv::Binds& params) {
  // The SQL is taken from the first call and ignored afterwards. Callers must therefore build the
  // same text for each group and let only the bound values differ.
  if (!q) {
    q = std::make_unique<db::Query>(nullptr, &dm.dba);
    q->SQL = sql;
    q->Prepare();
  }
  q->Close();
  // The type is set again on each opening because the same parameter can be a bare date for one
  // group and a date with time for the next.
  for (const auto& par : params) {
    db::Param& pr = q->ParamByName(par.first);
    pr.SetValue(par.second.value);
    pr.DataType = par.second.type;
  }
  q->Open();
  return *q;
}

}  // namespace dmCustoMedio
}  // namespace

// The companies compared are the row's and the second one.
QString TdmCusto::ChavesMovimento(const TPasseioCusto& p, conv::Binds& params) const {
  const QList<int>& despreza = topsDespreza_;
  // Builds the text and fills params side by side, so both must be used in the same query. The
  // text depends on run settings, not on the group, which is what lets the prepared queries be
  // reused.
  QString s = QStringLiteral(" E.CODPROD = :CODPROD");
  params << qMakePair(QStringLiteral("CODPROD"), conv::Int(p.codProd));
  if (p.porEmp) {
    s += QStringLiteral(" AND E.CODEMP IN (:EMP1, :EMP2)");
    // EMP2 repeats the row's company when there is no second one. The condition keeps its shape
    // and still matches a single company.
    params << qMakePair(QStringLiteral("EMP1"), conv::Int(p.codEmp))
           << qMakePair(QStringLiteral("EMP2"), conv::Int(p.emp2 ? p.emp2 : p.codEmp));
  }
  if (p.porLoc) {
    s += QStringLiteral(" AND E.CODLOCALORIG = :CODLOCAL");
    params << qMakePair(QStringLiteral("CODLOCAL"), conv::Int(p.codLocal));
  } else {
    // Transfers inside one company move nothing when costs are not kept per
    // location.
    s += QStringLiteral(" AND (E.TIPMOV IS NULL OR E.TIPMOV <> 'T' OR E.CODEMPCONTPART IS NULL"
                        " OR E.CODEMP <> E.CODEMPCONTPART)");
  }
  if (p.porCont) {
    s += QStringLiteral(" AND E.CONTROLE = :CONTROLE");
    params << qMakePair(QStringLiteral("CONTROLE"), db::BoundValue{p.controle, db::FieldType::String});
  }
  // One bound parameter per operation type, named TOPDESP0, TOPDESP1 and so on. Movement without
  // an operation type is kept, because NOT IN alone would drop nulls.
  if (!despreza.isEmpty()) {
    QStringList nomes;
    for (int i = 0; i < despreza.size(); ++i) {
      const QString nome = QStringLiteral("TOPDESP%1").arg(i);
      nomes << QLatin1Char(':') + nome;
      params << qMakePair(nome, conv::Int(despreza[i]));
    }
    s += QStringLiteral(" AND (E.CODTIPOPER IS NULL OR E.CODTIPOPER NOT IN (%1))").arg(nomes.join(QStringLiteral(", ")));
  }
  return s;
}

void TdmCusto::CalculaCustoMedio(const QString& codEmp, const QStringList& filtros, QString& mensagem,
                                 const Progresso& progresso, bool somenteDiario, TDateTime dtFim,
                                 TDateTime dtInicio) {
  // A company that is not a number stops here, before any row is read.
  const int empresa = static_cast<int>(os::StrToInt(codEmp.trimmed()));
  // Reloaded on each run, so the choice of keys follows current parameters. Settings held in
  // members, such as custoDec_, stay as they were when the object was created.
  CarregarParamComerciais();
  const TParamCusto& custo = ParamComerciais.Custo;

  TPasseioCusto p;
  p.porEmp = custo.CustoPorEmp;
  p.porLoc = custo.CustoPorLoc;
  p.porCont = custo.CustoPorCont;
  // A split makes sense only when costs are kept per company, so otherwise it is switched off here
  // and the second company stays 0 for the whole walk.
  p.empDesm = p.porEmp ? ParamComerciais.EmpPDesMCus : 0;
  p.somenteDiario = somenteDiario;
  p.kardex = !topsDespreza_.isEmpty();
  p.progresso = progresso ? &progresso : nullptr;
  // The time of dtFim is dropped and its day is taken to 23:59:59, so the final day counts in
  // full.
  p.fim = dmCustoMedio::DiaCusMed(dmCustoMedio::InstanteCusMed(dtFim)) + dmCustoMedio::kSegundosDia - 1;

  // The split company's shadow uses its code plus 500, for example 503 for company 3. A registered
  // company with that code would have its cost rows mixed with the shadow's, so the run stops
  // before anything is written.
  if (p.empDesm != 0 && (empresa == 0 || empresa == p.empDesm)) {
    const int sombra = p.empDesm + 500;
    if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = :CODEMP"),
                            {{QStringLiteral("CODEMP"), conv::Int(sombra)}})
            .toLongLong() > 0)
      throw Exception(QStringLiteral("A empresa %1 usada para o custo desmembrado já existe no cadastro.").arg(sombra));
  }

  // The filter lines name the columns of the cost rows by their bare names;
  // each line is read as one condition whose value is bound.
  TMontaWhere filtro;
  // Translates the bare column names of the filter lines into names qualified with C, the alias of
  // the cost rows. The filter keeps a pointer to this local table, so the table must live until
  // MontaFiltros has run.
  db::MemoryTable dicionario;
  dicionario.FieldDefs = {{QStringLiteral("DESCRICAO"), db::FieldType::String, 20},
                          {QStringLiteral("EXPRESSAO"), db::FieldType::String, 20}};
  dicionario.Open();
  for (const char* coluna : {"CODEMP", "CODLOCAL", "CONTROLE", "CODPROD"}) {
    dicionario.Append();
    dicionario.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QLatin1String(coluna));
    dicionario.FieldByName(QStringLiteral("EXPRESSAO")).SetAsString(QStringLiteral("C.") + QLatin1String(coluna));
    dicionario.Post();
  }
  filtro.DataSetPesquisa = &dicionario;
  filtro.Condicao = filtros;
  filtro.MontaFiltros();

  if (p.progresso) (*p.progresso)(QStringLiteral("Preparando p/calc.custo médio."));

  db::Query linhas(nullptr, &dm_.dba);
  // TGFCAB is joined with LEFT so that cost rows without a note are still walked; their tipMov is
  // then blank.
  linhas.SQL = QStringList{
      QStringLiteral("SELECT C.CODPROD, C.CODEMP, C.CODLOCAL, C.CONTROLE, C.DTATUAL, C.ENTRADACOMICMS,"
                     " C.ENTRADASEMICMS, C.TOTALCOMICMS, C.TOTALSEMICMS, C.CUSGER, C.CUSREP, C.CUSVARIAVEL,"
                     " C.AUTOMATICO, C.ALTPRECO, C.VLRVENDAFIXO, C.NUNOTA, C.SEQUENCIA, CAB.TIPMOV"),
      QStringLiteral("FROM TGFCUS C LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = C.NUNOTA"),
      QStringLiteral("WHERE C.DTATUAL >= :DTINICIO AND C.DTATUAL <= :DTFIM")};
  conv::Binds params{{QStringLiteral("DTINICIO"), dmCustoMedio::LimiteCusMed(dmCustoMedio::InstanteCusMed(dtInicio))},
                      {QStringLiteral("DTFIM"), dmCustoMedio::LimiteCusMed(p.fim)}};
  // A company of 0 means all of them. A single company needs no exclusion of the shadow, as the
  // equality already leaves it out.
  if (empresa != 0) {
    linhas.SQL << QStringLiteral("AND C.CODEMP = :CODEMP");
    params << qMakePair(QStringLiteral("CODEMP"), conv::Int(empresa));
  } else if (p.empDesm != 0) {
    // The split company's rows are written by the walk of its company.
    linhas.SQL << QStringLiteral("AND C.CODEMP <> :SOMBRA");
    params << qMakePair(QStringLiteral("SOMBRA"), conv::Int(p.empDesm + 500));
  }
  // The column name goes into the SQL text and cannot be bound, so only these four exact names are
  // accepted. The value is bound, as text for CONTROLE and as an integer for the rest.
  for (int i = 0; i < chavesFiltro_.size(); ++i) {
    const QString& coluna = chavesFiltro_.at(i).first;
    if (coluna != QLatin1String("CODPROD") && coluna != QLatin1String("CODEMP") &&
        coluna != QLatin1String("CODLOCAL") && coluna != QLatin1String("CONTROLE"))
      throw Exception(QStringLiteral("Filtros mal formados!\r") + coluna);
    const QString nome = QStringLiteral("CHAVE%1").arg(i);
    linhas.SQL << QStringLiteral("AND C.%1 = :%2").arg(coluna, nome);
    const QVariant& v = chavesFiltro_.at(i).second;
    params << qMakePair(nome, coluna == QLatin1String("CONTROLE") ? db::BoundValue{v.toString()}
                                                                   : db::BoundValue{v.toLongLong()});
  }
  // The parentheses keep an OR inside the filter from escaping the period and company conditions.
  if (filtro.TemFiltros()) {
    linhas.SQL << QStringLiteral("AND (");
    linhas.SQL << filtro.Filtros;
    linhas.SQL << QStringLiteral(")");
    params << filtro.Parametros;
  }
  // This order is a requirement, not a convenience. PasseiaCustos detects a new group by a change
  // of key and carries stock from one date to the next, so unordered rows would give wrong
  // averages.
  linhas.SQL << QStringLiteral("ORDER BY C.CODPROD, C.CODEMP, C.CODLOCAL, C.CONTROLE, C.DTATUAL");
  for (const auto& par : params) {
    db::Param& pr = linhas.ParamByName(par.first);
    pr.SetValue(par.second.value);
    pr.DataType = par.second.type;
  }

  // The whole walk is one unit: an error in a late group also undoes the rows written for earlier
  // groups when the transaction was opened here.
  dm_.dba.InOwnTransaction([&] {
    linhas.Open();
    if (p.kardex) {
      CalculaCustoMedioKardex(p, linhas);
    } else {
      PasseiaCustos(p, linhas);
    }
    linhas.Close();
  });

  // Reached only after the walk has succeeded; when it raises, mensagem keeps the text it had. The
  // count covers cost rows walked, not the extra rows of a second company.
  mensagem = QStringLiteral("%1 linha(s) afetadas.").arg(p.linhas);
  if (p.progresso) (*p.progresso)(QString());
}

void TdmCusto::CalculaCustoMedioChaves(const QString& codEmp, const QList<QPair<QString, QVariant>>& chaves,
                                       QString& mensagem, const Progresso& progresso, bool somenteDiario,
                                       TDateTime dtFim, TDateTime dtInicio) {
  // Passed through a member because CalculaCustoMedio has no parameter for it. The guard clears it
  // on return and on an exception; a leftover would silently narrow the next run.
  chavesFiltro_ = chaves;
  const auto limpa = qScopeGuard([this] { chavesFiltro_.clear(); });
  CalculaCustoMedio(codEmp, {}, mensagem, progresso, somenteDiario, dtFim, dtInicio);
}

void TdmCusto::CalculaCustoMedioKardex(TPasseioCusto& p, db::Query& linhas) {
  // The daily walk without complement units and hour mode; each company's
  // kardex start (read at its first group) bounds its balances and return
  // costs.
  p.kardex = true;
  PasseiaCustos(p, linhas);
}

void TdmCusto::PasseiaCustos(TPasseioCusto& p, db::Query& linhas) {
  // Fields are looked up by name once, before the loop, and then read through references as the
  // cursor moves.
  db::Field& fProd = linhas.FieldByName(QStringLiteral("CODPROD"));
  db::Field& fEmp = linhas.FieldByName(QStringLiteral("CODEMP"));
  db::Field& fLocal = linhas.FieldByName(QStringLiteral("CODLOCAL"));
  db::Field& fControle = linhas.FieldByName(QStringLiteral("CONTROLE"));
  db::Field& fDt = linhas.FieldByName(QStringLiteral("DTATUAL"));
  db::Field& fEntCom = linhas.FieldByName(QStringLiteral("ENTRADACOMICMS"));
  db::Field& fEntSem = linhas.FieldByName(QStringLiteral("ENTRADASEMICMS"));
  db::Field& fTotCom = linhas.FieldByName(QStringLiteral("TOTALCOMICMS"));
  db::Field& fTotSem = linhas.FieldByName(QStringLiteral("TOTALSEMICMS"));
  db::Field& fGer = linhas.FieldByName(QStringLiteral("CUSGER"));
  db::Field& fRep = linhas.FieldByName(QStringLiteral("CUSREP"));
  db::Field& fVar = linhas.FieldByName(QStringLiteral("CUSVARIAVEL"));
  db::Field& fAuto = linhas.FieldByName(QStringLiteral("AUTOMATICO"));
  db::Field& fAlt = linhas.FieldByName(QStringLiteral("ALTPRECO"));
  db::Field& fFixo = linhas.FieldByName(QStringLiteral("VLRVENDAFIXO"));
  db::Field& fNota = linhas.FieldByName(QStringLiteral("NUNOTA"));
  db::Field& fSeq = linhas.FieldByName(QStringLiteral("SEQUENCIA"));
  db::Field& fTipMov = linhas.FieldByName(QStringLiteral("TIPMOV"));

  // The state starts with zero codes and an empty control, so a first row with those very keys
  // would not be seen as a new group without this flag.
  bool primeira = true;
  for (linhas.First(); !linhas.Eof(); linhas.Next()) {
    const int codProd = static_cast<int>(fProd.AsInteger());
    const int codEmp = static_cast<int>(fEmp.AsInteger());
    const int codLocal = static_cast<int>(fLocal.AsInteger());
    const QString controle = fControle.AsString();
    // The comparison needs the keys of the previous row, so it has to come before p takes the new
    // ones.
    const bool novoGrupo = primeira || codProd != p.codProd || codEmp != p.codEmp || codLocal != p.codLocal ||
                           controle != p.controle;
    primeira = false;
    p.codProd = codProd;
    p.codEmp = codEmp;
    p.codLocal = codLocal;
    p.controle = controle;
    p.dtAtual = dmCustoMedio::InstanteCusMed(fDt.AsDateTime());
    p.entradaComICMS = fEntCom.AsFloat();
    p.entradaSemICMS = fEntSem.AsFloat();
    p.totalComICMS = fTotCom.AsFloat();
    p.totalSemICMS = fTotSem.AsFloat();
    p.cusGer = fGer.AsFloat();
    p.cusRep = fRep.AsFloat();
    p.cusVariavel = fVar.AsFloat();
    p.automatico = fAuto.AsString();
    p.altPreco = fAlt.AsString();
    // Null is kept apart from zero, since the value may be copied into the second company's row.
    p.vlrVendaFixo = fFixo.IsNull() ? QVariant() : QVariant(fFixo.AsFloat());
    p.nuNota = static_cast<int>(fNota.AsInteger());
    p.sequencia = static_cast<int>(fSeq.AsInteger());
    p.tipMov = fTipMov.AsString();
    // Must be cleared for each row, or a row after a return would be written with the return's
    // statement.
    p.devolucaoRecalculada = false;

    // Decided per row: hour mode gives way in the kardex walk, when only the daily method was
    // asked for, and on rows marked "P". One group can therefore mix both steps.
    const bool hora = modoHora_ && !p.kardex && !p.somenteDiario && p.automatico != QLatin1String("P");
    // Runs before either step, because both rely on the opening balance, the earlier cost row and
    // the movement copy it loads.
    if (novoGrupo) NovoGrupoDiario(p);
    if (hora) PassoHora(p, novoGrupo);
    else PassoDiario(p, novoGrupo);
    GravaLinhaCusto(p);
    ++p.linhas;

    // Hands this row's results to the next one. They are copied rather than read back from the
    // table, and only after the step has finished with the values of the row before.
    p.dtAnt = p.dtAtual;
    p.eAnt = p.e;
    p.e2Ant = p.e2;
    p.ecAnt = p.ec;
    p.esAnt = p.es;
    p.cusMedICMAnt = p.cusMedICM;
    p.cusSemICMAnt = p.cusSemICM;
    p.cusMedAnt = p.cusMed;
    p.totComAntAnt = p.totComAnt;
    p.totSemAntAnt = p.totSemAnt;
  }
}

void TdmCusto::NovoGrupoDiario(TPasseioCusto& p) {
  if (p.progresso) (*p.progresso)(QStringLiteral("C.M.Produto: %1").arg(p.codProd));
  const conv::Binds prod{{QStringLiteral("CODPROD"), conv::Int(p.codProd)}};

  p.usaCusRep = false;
  // Replacement cost is used when CUSMEDSOMA is on and the product has a principal formula. The
  // kardex walk leaves the flag off.
  if (cusMedSoma_ && !p.kardex)
    p.usaCusRep = dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFCP WHERE CODPROD = :CODPROD"
                                                     " AND FORMPRINCIPAL = 'S'"),
                                      prod)
                      .toLongLong() > 0;

  // The split company reads its shadow company for the products it keeps
  // there (use "V").
  p.emp2 = 0;
  // The second company is set per group, since it depends on the product as well as on the
  // company. A product with a use other than "V" is walked as if there were no split.
  if (p.empDesm != 0 && p.codEmp == p.empDesm) {
    if (!p.prod) p.prod = std::make_unique<TdmProd>(dm_);
    if (p.prod->UsoProd(p.codProd) == QLatin1String("V")) p.emp2 = p.empDesm + 500;
  }

  p.inicioKardexGrupo = -1;
  if (p.kardex) {
    // Cached by company, because the same companies return with each product. A missing date is
    // cached too, as -1, and so is not queried again.
    auto it = p.inicioKardex.constFind(p.codEmp);
    if (it == p.inicioKardex.constEnd()) {
      const QVariant v = dm_.dba.SelectValue(QStringLiteral("SELECT DTINICIOKARDEX FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                             {{QStringLiteral("CODEMP"), conv::Int(p.codEmp)}});
      const Instante inicio = v.isValid() && !v.isNull() ? dmCustoMedio::InstanteCusMed(os::DateOf(dmCustoMedio::DataCusMed(v))) : -1;
      it = p.inicioKardex.insert(p.codEmp, inicio);
    }
    p.inicioKardexGrupo = it.value();
  }

  // Comes before LeMovimentoGrupo, which uses the date found here to decide how far back the
  // movement must reach.
  AbreCustoAnterior(p, p.dtAtual);
  if (p.kardex) {
    p.q = dmCustoMedio::DecCusMed(SaldoInicialKardex(p, p.dtAtual));
    p.q2 = TDecimal();
  } else {
    double q = 0, q2 = 0;
    SaldoAnterior(p, p.dtAtual, q, q2);
    p.q = dmCustoMedio::DecCusMed(q);
    p.q2 = dmCustoMedio::DecCusMed(q2);
  }
  // The first row of a group looks for entries from the start of its own day.
  p.m = dmCustoMedio::DiaCusMed(p.dtAtual);
  LeMovimentoGrupo(p);
}

void TdmCusto::LeMovimentoGrupo(TPasseioCusto& p) {
  // Hour mode values the exits since the previous cost row: the copy starts
  // there.
  p.inicioMov = dmCustoMedio::DiaCusMed(p.dtAtual);
  // Takes the earlier of the two moments. With the previous cost row on day 3 and this one on day
  // 8, the copy starts on day 3, so that the exits in between can be valued.
  if (modoHora_ && p.temAnterior) p.inicioMov = std::min(p.inicioMov, p.dtAnterior);
  conv::Binds params;
  const QString chaves = ChavesMovimento(p, params);
  params << qMakePair(QStringLiteral("DE"), dmCustoMedio::LimiteCusMed(p.inicioMov))
         << qMakePair(QStringLiteral("ATE"), dmCustoMedio::LimiteCusMed(p.fim));
  // ORDER BY is needed for the binary searches in the window functions. The span runs to the end
  // of the period, so later rows of the group need no further query.
  db::Query& q = dmCustoMedio::AbreConsultaCusMed(
      p.qMovimento, dm_,
      {QStringLiteral("SELECT E.CODEMP, E.DTREFERENCIA, E.QTDENTRADAS, E.QTDSAIDAS FROM TGFESE E WHERE") + chaves,
       QStringLiteral("AND E.DTREFERENCIA >= :DE AND E.DTREFERENCIA <= :ATE ORDER BY E.DTREFERENCIA")},
      params);
  p.mov.clear();
  db::Field& fEmp = q.FieldByName(QStringLiteral("CODEMP"));
  db::Field& fDt = q.FieldByName(QStringLiteral("DTREFERENCIA"));
  db::Field& fEnt = q.FieldByName(QStringLiteral("QTDENTRADAS"));
  db::Field& fSai = q.FieldByName(QStringLiteral("QTDSAIDAS"));
  for (q.First(); !q.Eof(); q.Next()) {
    TMovimentoDia d;
    d.t = dmCustoMedio::InstanteCusMed(fDt.AsDateTime());
    // Marks the second company's movement so that quantities can be kept in separate totals; the
    // rest counts as the row's own.
    d.empresa = p.porEmp && p.emp2 != 0 && fEmp.AsInteger() == p.emp2 ? 1 : 0;
    d.entradas = fEnt.AsFloat();
    d.saidas = fSai.AsFloat();
    p.mov.push_back(d);
  }

  // Price complements of the keys in the same span (not in the kardex walk).
  p.complementos.clear();
  // The list was emptied first, so the kardex walk does not see complements of an earlier group.
  if (p.kardex) return;
  QString campo = campoDataCusto_;
  // Whole days in SQL (date columns hold no time on SQLite); the exact
  // windows are taken from the moments read.
  conv::Binds pc{{QStringLiteral("CODPROD"), conv::Int(p.codProd)},
                  {QStringLiteral("DE"), {dmCustoMedio::DataHoraCusMed(dmCustoMedio::DiaCusMed(p.inicioMov)).date(), db::FieldType::Date}},
                  {QStringLiteral("ATE"), {dmCustoMedio::DataHoraCusMed(dmCustoMedio::DiaCusMed(p.fim) + dmCustoMedio::kSegundosDia).date(), db::FieldType::Date}}};
  // The column name is inserted as text and comes from the date setting chosen at creation. DTNEG
  // stands in when that date is null, and matching DHALTER ties the note to the version of the
  // operation type it was made with.
  QString sql = QStringLiteral(
                    "SELECT COALESCE(CAB.%1, CAB.DTNEG) AS DTCUSTO FROM TGFCAB CAB"
                    " JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                    " JOIN TGFTOP T ON T.CODTIPOPER = CAB.CODTIPOPER AND T.DHALTER = CAB.DHTIPOPER"
                    " WHERE CAB.STATUSNOTA = 'L' AND T.COMPLEMENTO = 'S' AND ITE.CODPROD = :CODPROD"
                    " AND COALESCE(CAB.%1, CAB.DTNEG) >= :DE AND COALESCE(CAB.%1, CAB.DTNEG) < :ATE")
                    .arg(campo);
  if (p.porEmp) {
    sql += QStringLiteral(" AND CAB.CODEMP = :CODEMP");
    pc << qMakePair(QStringLiteral("CODEMP"), conv::Int(p.codEmp));
  }
  if (p.porLoc) {
    sql += QStringLiteral(" AND ITE.CODLOCALORIG = :CODLOCAL");
    pc << qMakePair(QStringLiteral("CODLOCAL"), conv::Int(p.codLocal));
  }
  if (p.porCont) {
    sql += QStringLiteral(" AND ITE.CONTROLE = :CONTROLE");
    pc << qMakePair(QStringLiteral("CONTROLE"), db::BoundValue{p.controle, db::FieldType::String});
  }
  db::Query& c = dmCustoMedio::AbreConsultaCusMed(p.qComplementos, dm_, {sql}, pc);
  db::Field& fData = c.FieldByName(QStringLiteral("DTCUSTO"));
  // Kept without order, because EntradasPeriodo scans the whole list for one date inside its
  // window.
  for (c.First(); !c.Eof(); c.Next()) p.complementos.push_back(dmCustoMedio::InstanteCusMed(fData.AsDateTime()));
}

// Works backwards from today's stock: current balance less the net movement since the moment. A
// stock of 100 with 30 entered and 10 issued since then opened at 80. Results go to q for the
// row's company and q2 for the second one.
void TdmCusto::SaldoAnterior(TPasseioCusto& p, Instante data, double& q, double& q2) {
  q = q2 = 0;
  conv::Binds pe{{QStringLiteral("CODPROD"), conv::Int(p.codProd)}};
  QString est = QStringLiteral("SELECT CODEMP, COALESCE(SUM(ESTOQUE), 0) AS ESTOQUE FROM TGFEST"
                               " WHERE CODPROD = :CODPROD AND CODPARC = 0");
  if (p.porEmp) {
    est += QStringLiteral(" AND CODEMP IN (:EMP1, :EMP2)");
    // The same company is bound twice when there is no second one, which keeps the prepared text
    // valid for each group.
    pe << qMakePair(QStringLiteral("EMP1"), conv::Int(p.codEmp))
       << qMakePair(QStringLiteral("EMP2"), conv::Int(p.emp2 ? p.emp2 : p.codEmp));
  }
  if (p.porLoc) {
    est += QStringLiteral(" AND CODLOCAL = :CODLOCAL");
    pe << qMakePair(QStringLiteral("CODLOCAL"), conv::Int(p.codLocal));
  }
  if (p.porCont) {
    est += QStringLiteral(" AND CONTROLE = :CONTROLE");
    pe << qMakePair(QStringLiteral("CONTROLE"), db::BoundValue{p.controle, db::FieldType::String});
  }
  // Grouping by company lets one query serve both balances; the lambda below sorts the sums into q
  // and q2.
  est += QStringLiteral(" GROUP BY CODEMP");
  // Adds a query's sums to the balances with the given sign: 1 for current stock, -1 to take back
  // later movement. It expects the company in the first column and the sum in the second.
  auto soma = [&](std::unique_ptr<db::Query>& consulta, const QString& sql, const conv::Binds& params, double sinal) {
    db::Query& s = dmCustoMedio::AbreConsultaCusMed(consulta, dm_, {sql}, params);
    for (s.First(); !s.Eof(); s.Next()) {
      const double v = s.Fields(1).AsFloat() * sinal;
      if (p.emp2 != 0 && s.Fields(0).AsInteger() == p.emp2) q2 += v;
      else q += v;
    }
  };
  soma(p.qEstoque, est, pe, 1);

  conv::Binds pm;
  const QString chaves = ChavesMovimento(p, pm);
  // Movement dated before the start of stock control is not taken back, even when the row is older
  // than that start.
  const Instante desde = std::max(data, dmCustoMedio::InstanteCusMed(inicioControleEstoque_));
  pm << qMakePair(QStringLiteral("DESDE"), dmCustoMedio::LimiteCusMed(desde));
  soma(p.qSaldo, QStringLiteral("SELECT E.CODEMP, COALESCE(SUM(E.QTDENTRADAS - E.QTDSAIDAS), 0) FROM TGFESE E WHERE") + chaves +
           QStringLiteral(" AND E.DTREFERENCIA >= :DESDE GROUP BY E.CODEMP"),
       pm, -1);
  // Applied after both sums, since a partial result may be negative for good reason. A stock of 5
  // less a net later movement of 8 gives -3 and opens at 0.
  if (q < 0) q = 0;
  if (q2 < 0) q2 = 0;
}

// Works forwards, unlike SaldoAnterior: it adds up movement before the row's day, on top of a
// stock count when the company has a kardex start. The result may be negative; PassoDiario then
// uses the row's own cost.
double TdmCusto::SaldoInicialKardex(TPasseioCusto& p, Instante data) {
  conv::Binds pm;
  const QString chaves = ChavesMovimento(p, pm);
  Instante desde = dmCustoMedio::InstanteCusMed(inicioControleEstoque_);
  QString sql = QStringLiteral("SELECT COALESCE(SUM(E.QTDENTRADAS - E.QTDSAIDAS), 0) FROM TGFESE E WHERE") + chaves +
                QStringLiteral(" AND E.CODEMP = :EMPK AND E.DTREFERENCIA < :ANTES AND E.DTREFERENCIA >= :DESDE");
  // The company is fixed here even when costs are not kept per company, because the start date and
  // the count belong to one company.
  pm << qMakePair(QStringLiteral("EMPK"), conv::Int(p.codEmp));
  pm << qMakePair(QStringLiteral("ANTES"), dmCustoMedio::LimiteCusMed(dmCustoMedio::DiaCusMed(data)));
  double contagem = 0;
  if (p.inicioKardexGrupo >= 0) {
    // Movement after the kardex start, on top of the count of that day.
    sql += QStringLiteral(" AND E.DTREFERENCIA > :INIKARDEX");
    // Strictly after the last second of the start day. With a start on 10/03, that day's movement
    // is taken as included in the count and summing begins on 11/03.
    pm << qMakePair(QStringLiteral("INIKARDEX"), dmCustoMedio::LimiteCusMed(p.inicioKardexGrupo + dmCustoMedio::kSegundosDia - 1));
    conv::Binds pc{{QStringLiteral("DT"), dmCustoMedio::LimiteCusMed(p.inicioKardexGrupo)},
                    {QStringLiteral("DTFIM"), dmCustoMedio::LimiteCusMed(p.inicioKardexGrupo + dmCustoMedio::kSegundosDia - 1)},
                    {QStringLiteral("CODEMP"), conv::Int(p.codEmp)},
                    {QStringLiteral("CODPROD"), conv::Int(p.codProd)}};
    // Counts made at different times of the start day are added together, narrowed by location and
    // control when costs are kept by them.
    QString cte = QStringLiteral("SELECT COALESCE(SUM(QTDEST), 0) FROM TGFCTE WHERE DTCONTAGEM >= :DT"
                                 " AND DTCONTAGEM <= :DTFIM AND CODEMP = :CODEMP AND CODPROD = :CODPROD");
    if (p.porLoc) {
      cte += QStringLiteral(" AND CODLOCAL = :CODLOCAL");
      pc << qMakePair(QStringLiteral("CODLOCAL"), conv::Int(p.codLocal));
    }
    if (p.porCont) {
      cte += QStringLiteral(" AND CONTROLE = :CONTROLE");
      pc << qMakePair(QStringLiteral("CONTROLE"), db::BoundValue{p.controle, db::FieldType::String});
    }
    contagem = dm_.dba.SelectValue(cte, pc).toDouble();
  }
  // Applies along with the kardex start, so the later of the two dates is the one that limits the
  // sum.
  pm << qMakePair(QStringLiteral("DESDE"), dmCustoMedio::LimiteCusMed(desde));
  return dm_.dba.SelectValue(sql, pm).toDouble() + contagem;
}

void TdmCusto::AbreCustoAnterior(TPasseioCusto& p, Instante data) {
  // Matches company, location and control exactly, whatever keys the costs are configured for. The
  // strict "less than" keeps the current row from being taken as its own predecessor.
  db::Query& a = dmCustoMedio::AbreConsultaCusMed(
      p.qAnterior, dm_,
      {QStringLiteral("SELECT C.DTATUAL, C.CUSMEDICM, C.CUSSEMICM, C.CUSMED, C.TOTALCOMICMSANT, C.TOTALSEMICMSANT,"
                      " C.TOTALCOMICMS, C.TOTALSEMICMS, CAB.TIPMOV"),
       QStringLiteral("FROM TGFCUS C LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = C.NUNOTA"),
       QStringLiteral("WHERE C.CODPROD = :CODPROD AND C.CODEMP = :CODEMP AND C.CODLOCAL = :CODLOCAL"
                      " AND C.CONTROLE = :CONTROLE AND C.DTATUAL = (SELECT MAX(C2.DTATUAL) FROM TGFCUS C2"
                      " WHERE C2.CODPROD = :CODPROD AND C2.CODEMP = :CODEMP AND C2.CODLOCAL = :CODLOCAL"
                      " AND C2.CONTROLE = :CONTROLE AND C2.DTATUAL < :DTATUAL)")},
      {{QStringLiteral("CODPROD"), conv::Int(p.codProd)},
       {QStringLiteral("CODEMP"), conv::Int(p.codEmp)},
       {QStringLiteral("CODLOCAL"), conv::Int(p.codLocal)},
       {QStringLiteral("CONTROLE"), {p.controle, db::FieldType::String}},
       {QStringLiteral("DTATUAL"), dmCustoMedio::LimiteCusMed(data)}});
  p.temAnterior = !a.Eof();
  // The state still holds the figures of the last group, so they must be cleared or this product
  // would open at another one's cost.
  if (!p.temAnterior) {
    p.dtAnterior = 0;
    p.antCusMedICM = p.antCusSemICM = p.antCusMed = p.antTotComAnt = p.antTotSemAnt = p.antTotCom = p.antTotSem = 0;
    p.antTipMov.clear();
    return;
  }
  p.dtAnterior = dmCustoMedio::InstanteCusMed(a.Fields(0).AsDateTime());
  p.antCusMedICM = a.Fields(1).AsFloat();
  p.antCusSemICM = a.Fields(2).AsFloat();
  p.antCusMed = a.Fields(3).AsFloat();
  p.antTotComAnt = a.Fields(4).AsFloat();
  p.antTotSemAnt = a.Fields(5).AsFloat();
  p.antTotCom = a.Fields(6).AsFloat();
  p.antTotSem = a.Fields(7).AsFloat();
  // PassoHora needs it to know whether the earlier row's totals raised or lowered the stock value.
  p.antTipMov = a.Fields(8).AsString();
}

void TdmCusto::MovimentoPeriodo(TPasseioCusto& p, Instante de, Instante ate, double& m, double& m2) {
  m = m2 = 0;
  // A midnight end stretches to the end of that day, while an end with a time is used as it
  // stands. Both limits are included in the window.
  const Instante fim = dmCustoMedio::FimJanelaCusMed(ate);
  if (fim < de) return;
  // Jumps to the first movement at or after the start; the loop then stops at the first one past
  // the end. This depends on mov being in date order.
  auto it = std::lower_bound(p.mov.begin(), p.mov.end(), de,
                             [](const TMovimentoDia& d, Instante t) { return d.t < t; });
  for (; it != p.mov.end() && it->t <= fim; ++it) (it->empresa ? m2 : m) += it->entradas - it->saidas;
}

// Counts entries alone, without taking off exits, and reports a price complement through u1 and u2
// when the row's company has no entry in the window.
void TdmCusto::EntradasPeriodo(TPasseioCusto& p, Instante de, Instante ate, double& e, double& e2, int& u1,
                               int& u2) {
  e = e2 = 0;
  u1 = u2 = 0;
  const Instante fim = dmCustoMedio::FimJanelaCusMed(ate);
  auto it = std::lower_bound(p.mov.begin(), p.mov.end(), de,
                             [](const TMovimentoDia& d, Instante t) { return d.t < t; });
  for (; it != p.mov.end() && it->t <= fim; ++it) (it->empresa ? e2 : e) += it->entradas;
  // A price complement adds its value without quantity.
  if (e == 0 && std::any_of(p.complementos.begin(), p.complementos.end(),
                            [&](Instante t) { return t >= de && t <= fim; })) {
    // The unit gives the complement a value without adding stock. With 10 units worth 100 and a
    // complement cost of 5, PassoDiario computes (100 + 5 x 1) / 10 = 10.5.
    u1 = 1;
    // The second flag feeds the management cost, which joins both companies, so an entry in either
    // one cancels it.
    u2 = e2 == 0 ? 1 : 0;
  }
}

void TdmCusto::AbreSaidas(TPasseioCusto& p, Instante de, Instante ate, double cusComICMS, double cusSemICMS,
                          double& qtd, double& valorComICMS, double& valorSemICMS) {
  TDecimal q, vc, vs;
  const Instante fim = dmCustoMedio::FimJanelaCusMed(ate);
  auto it = std::lower_bound(p.mov.begin(), p.mov.end(), de,
                             [](const TMovimentoDia& d, Instante t) { return d.t < t; });
  const TDecimal com = dmCustoMedio::DecCusMed(cusComICMS), sem = dmCustoMedio::DecCusMed(cusSemICMS);
  for (; it != p.mov.end() && it->t <= fim; ++it) {
    // The second company's exits do not reduce the value kept for the row's company.
    if (it->empresa != 0 || it->saidas == 0) continue;
    const TDecimal s = dmCustoMedio::DecCusMed(it->saidas);
    q += s;
    // Rounded row by row, so the total can differ from rounding once: three exits of 1 at 0.333
    // give 0.99, not 1.00.
    vc += s.Vezes(com).Arredonda(2);
    vs += s.Vezes(sem).Arredonda(2);
  }
  qtd = q.Valor();
  valorComICMS = vc.Valor();
  valorSemICMS = vs.Valor();
}

void TdmCusto::PassoDiario(TPasseioCusto& p, bool novoGrupo) {
  if (novoGrupo) {
    // Opening stock is valued at the averages of the latest earlier cost row. Without such a row
    // they are zero, so the stock adds quantity but no value.
    p.vc = dmCustoMedio::DecCusMed(p.antCusMedICM).Vezes(p.q);
    p.vs = dmCustoMedio::DecCusMed(p.antCusSemICM).Vezes(p.q);
    // CUSMED is one average for both companies, so its value covers the quantities of both.
    p.vm = dmCustoMedio::DecCusMed(p.antCusMed).Vezes(p.q + p.q2);
  } else {
    // On a new day the quantity moves on by the net movement since the previous row's day began.
    // With 10 at the opening of day 1, 5 entered that day and 3 issued on day 2, a row on day 5
    // opens with 12.
    if (dmCustoMedio::DiaCusMed(p.dtAtual) != dmCustoMedio::DiaCusMed(p.m)) {
      double m = 0, m2 = 0;
      MovimentoPeriodo(p, dmCustoMedio::DiaCusMed(p.dtAnt), p.dtAtual - 1, m, m2);
      p.q += dmCustoMedio::DecCusMed(m);
      p.q2 += dmCustoMedio::DecCusMed(m2);
      p.m = p.dtAtual;
    } else {
      // A further row on the same day adds what the previous row entered and leaves exits aside.
      // The window then starts two seconds after that row, which keeps its moment from being
      // counted again.
      p.q += p.eAnt;
      p.q2 += p.e2Ant;
      p.m = p.dtAnt + 2;
    }
    // Stock that went below zero restarts from zero.
    if (p.q < TDecimal()) p.q = TDecimal();
    if (p.q2 < TDecimal()) p.q2 = TDecimal();
    // The value is rebuilt from quantity times the last average instead of being carried as a
    // total. This is why the clipping to zero above must come first.
    p.vc = p.cusMedICMAnt.Vezes(p.q);
    p.vs = p.cusSemICMAnt.Vezes(p.q);
    p.vm = p.cusMedAnt.Vezes(p.q + p.q2);
  }

  double e = 0, e2 = 0;
  int u1 = 0, u2 = 0;
  EntradasPeriodo(p, p.m, p.dtAtual, e, e2, u1, u2);
  // The kardex walk takes no complement units, so a row without entries adds no value there.
  if (p.kardex) u1 = u2 = 0;
  p.e = dmCustoMedio::DecCusMed(e);
  p.e2 = dmCustoMedio::DecCusMed(e2);
  const TDecimal un1 = dmCustoMedio::DecCusMed(u1), un2 = dmCustoMedio::DecCusMed(u2);
  const TDecimal entCom = dmCustoMedio::DecCusMed(p.entradaComICMS), entSem = dmCustoMedio::DecCusMed(p.entradaSemICMS);
  const TDecimal ger = dmCustoMedio::DecCusMed(p.kardex ? p.cusGer : p.Gerencial());
  // The row's unit cost applies to the entries found, plus the complement unit if there is one.
  p.ec = entCom.Vezes(p.e + un1);
  p.es = entSem.Vezes(p.e + un1);
  p.em = ger.Vezes(p.e + un2 + p.e2);

  const TDecimal zero;
  const TDecimal qe = p.q + p.e;
  // Weighted average of opening stock and entries: 10 units at 5 plus 10 entered at 7 give 120 /
  // 20 = 6. The test on qe keeps the divisor above zero.
  if (p.q > zero && qe > zero) {
    p.qtdNeg = qe;
    p.cusMedICM = dmCustoMedio::MediaCusMed(p.vc + p.ec, qe, custoDec_);
    p.cusSemICM = dmCustoMedio::MediaCusMed(p.vs + p.es, qe, custoDec_);
  } else {
    // Without opening stock there is nothing to average, so the row's own entry cost becomes the
    // average. The quantity recorded is the entry, or 0 when stock existed but negative entries
    // used it up.
    p.qtdNeg = p.q > zero ? zero : p.e;
    p.cusMedICM = entCom;
    p.cusSemICM = entSem;
  }
  const TDecimal q12 = p.q + p.q2, total = p.q + p.q2 + p.e + p.e2;
  // Uses its own test because the second company may hold stock while the row's company has none.
  if (q12 > zero && total > zero) p.cusMed = dmCustoMedio::MediaCusMed(p.vm + p.em, total, custoDec_);
  else p.cusMed = ger;
  p.totComAnt = p.totSemAnt = zero;
}

void TdmCusto::PassoHora(TPasseioCusto& p, bool novoGrupo) {
  // A return is revalued before its totals are used below. If no origin cost is found, the costs
  // already stored in the row remain in use.
  if (p.tipMov == QLatin1String("D")) {
    double ec = 0, es = 0, tc = 0, ts = 0;
    if (CustoDevolucao(p, ec, es, tc, ts)) {
      p.entradaComICMS = ec;
      p.entradaSemICMS = es;
      p.totalComICMS = tc;
      p.totalSemICMS = ts;
      p.devolucaoRecalculada = true;
    }
  }
  double xq = 0, xc = 0, xs = 0;
  if (novoGrupo) {
    // Values the exits since the earlier cost row at that row's averages. Their quantity is not
    // used here, since the opening balance already reflects them.
    if (p.temAnterior)
      AbreSaidas(p, p.dtAnterior, p.dtAtual - 2, p.antCusMedICM, p.antCusSemICM, xq, xc, xs);
    // Rebuilds the value left after the earlier row. From 100 before it, a total of 20 and exits
    // worth 30, the result is 90, or 50 when its note has TIPMOV "E", because that total is taken
    // off.
    if (p.antTipMov == QLatin1String("E")) {
      p.vc = dmCustoMedio::DecCusMed(p.antTotComAnt) - dmCustoMedio::DecCusMed(p.antTotCom) - dmCustoMedio::DecCusMed(xc);
      p.vs = dmCustoMedio::DecCusMed(p.antTotSemAnt) - dmCustoMedio::DecCusMed(p.antTotSem) - dmCustoMedio::DecCusMed(xs);
    } else {
      p.vc = dmCustoMedio::DecCusMed(p.antTotComAnt) + dmCustoMedio::DecCusMed(p.antTotCom) - dmCustoMedio::DecCusMed(xc);
      p.vs = dmCustoMedio::DecCusMed(p.antTotSemAnt) + dmCustoMedio::DecCusMed(p.antTotSem) - dmCustoMedio::DecCusMed(xs);
    }
    if (p.q < TDecimal()) p.q = TDecimal();
    p.vm = dmCustoMedio::DecCusMed(p.antCusMed).Vezes(p.q);
  } else {
    // Exits between the two rows leave at the averages just computed for the previous row, so rows
    // must be processed in date order.
    AbreSaidas(p, p.dtAnt, p.dtAtual - 2, p.cusMedICMAnt.Valor(), p.cusSemICMAnt.Valor(), xq, xc, xs);
    p.q = p.q + p.eAnt - dmCustoMedio::DecCusMed(xq);
    if (p.q < TDecimal()) p.q = TDecimal();
    p.m = p.dtAnt + 2;
    // Value is carried as a running total here, not rebuilt from the average as in the daily step:
    // 100 before the previous row, 70 entered by it and 30 issued since leave 140.
    p.vc = p.totComAntAnt + p.ecAnt - dmCustoMedio::DecCusMed(xc);
    p.vs = p.totSemAntAnt + p.esAnt - dmCustoMedio::DecCusMed(xs);
    p.vm = p.cusMedAnt.Vezes(p.q);
  }

  double e = 0, e2 = 0;
  int u1 = 0, u2 = 0;
  EntradasPeriodo(p, p.m, p.dtAtual, e, e2, u1, u2);
  p.e = dmCustoMedio::DecCusMed(e);
  p.e2 = dmCustoMedio::DecCusMed(e2);
  const TDecimal zero;
  // The value entered is the row's stored total, not unit cost times quantity. The complement
  // flags read just above are therefore not needed in this step.
  p.ec = dmCustoMedio::DecCusMed(p.totalComICMS);
  p.es = dmCustoMedio::DecCusMed(p.totalSemICMS);
  // When the entries in the window are negative, the totals change sign so that value and quantity
  // move in the same direction.
  if (p.e < zero) {
    p.ec = -p.ec;
    p.es = -p.es;
  }
  const TDecimal ger = dmCustoMedio::DecCusMed(p.Gerencial());
  p.em = ger.Vezes(p.e);

  if (p.q > zero) {
    const TDecimal qe = p.q + p.e;
    p.qtdNeg = qe;
    p.totComAnt = p.vc;
    p.totSemAnt = p.vs;
    // With 10 units worth 100 and 5 entered for 65, the average is 165 / 15 = 11.
    if (qe > zero) {
      p.cusMedICM = dmCustoMedio::MediaCusMed(p.vc + p.ec, qe, custoDec_);
      p.cusSemICM = dmCustoMedio::MediaCusMed(p.vs + p.es, qe, custoDec_);
      p.cusMed = dmCustoMedio::MediaCusMed(p.vm + p.em, qe, custoDec_);
    } else {
      // Stock existed but the entries took it to zero or below. The averages become zero, whereas
      // the daily step falls back to the row's own cost for the averages with and without ICMS.
      p.cusMedICM = p.cusSemICM = p.cusMed = zero;
    }
  } else {
    // No opening stock: the row sets the averages from its own costs, and the totals before it are
    // zero, so the next row starts from this row's value alone.
    p.qtdNeg = p.e;
    p.totComAnt = p.totSemAnt = zero;
    p.cusMedICM = dmCustoMedio::DecCusMed(p.entradaComICMS);
    p.cusSemICM = dmCustoMedio::DecCusMed(p.entradaSemICMS);
    p.cusMed = ger;
  }
}

bool TdmCusto::CustoDevolucao(TPasseioCusto& p, double& entradaComICMS, double& entradaSemICMS,
                              double& totalComICMS, double& totalSemICMS) {
  db::Query v(nullptr, &dm_.dba);
  // Reads the origin items linked to the return. A link of the note to itself and a link without
  // quantity are left out, as neither can supply a cost.
  v.SQL = QStringList{QStringLiteral("SELECT V.QTDATENDIDA, O.DTNEG FROM TGFVAR V JOIN TGFCAB O ON O.NUNOTA = V.NUNOTAORIG"
                                     " WHERE V.NUNOTA = :NUNOTA AND V.SEQUENCIA = :SEQUENCIA"
                                     " AND V.NUNOTAORIG <> V.NUNOTA AND COALESCE(V.QTDATENDIDA, 0) <> 0")};
  v.ParamByName(QStringLiteral("NUNOTA")).SetValue(p.nuNota);
  v.ParamByName(QStringLiteral("SEQUENCIA")).SetValue(p.sequencia);
  v.Open();
  TDecimal peso, somaCom, somaSem;
  // Sorted from newest to oldest and read once, so the first row is the latest cost before the
  // limit.
  const QString ultimo = QStringLiteral(
      "SELECT CUSMEDICM, CUSSEMICM FROM TGFCUS WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP"
      " AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE AND DTATUAL < :LIMITE ORDER BY DTATUAL DESC");
  for (v.First(); !v.Eof(); v.Next()) {
    const TDecimal qtd = dmCustoMedio::DecCusMed(v.Fields(0).AsFloat());
    Instante limite = dmCustoMedio::DiaCusMed(dmCustoMedio::InstanteCusMed(v.Fields(1).AsDateTime()));
    if (p.inicioKardexGrupo >= 0) limite = std::max(limite, p.inicioKardexGrupo);
    db::Query c(nullptr, &dm_.dba);
    c.SQL = QStringList{ultimo};
    c.ParamByName(QStringLiteral("CODPROD")).SetValue(p.codProd);
    c.ParamByName(QStringLiteral("CODEMP")).SetValue(p.codEmp);
    c.ParamByName(QStringLiteral("CODLOCAL")).SetValue(p.codLocal);
    c.ParamByName(QStringLiteral("CONTROLE")).SetValue(p.controle);
    db::Param& lim = c.ParamByName(QStringLiteral("LIMITE"));
    const db::BoundValue diaSeguinte = dmCustoMedio::LimiteCusMed(limite + dmCustoMedio::kSegundosDia);  // the whole origin day
    lim.SetValue(diaSeguinte.value);
    lim.DataType = diaSeguinte.type;
    c.Open();
    // An origin without a cost row is left out of the weight as well as the sum, so it does not
    // pull the average towards zero.
    if (c.Eof()) continue;
    peso += qtd;
    somaCom += qtd.Vezes(dmCustoMedio::DecCusMed(c.Fields(0).AsFloat()));
    somaSem += qtd.Vezes(dmCustoMedio::DecCusMed(c.Fields(1).AsFloat()));
  }
  // Guards the division below and tells PassoHora to keep the row's own costs; the output
  // arguments are untouched in this case.
  if (peso.Zero()) return false;
  // Average weighted by the quantity taken from each origin: 2 units at 10 and 3 at 20 give 80 / 5
  // = 16.
  const TDecimal com = dmCustoMedio::MediaCusMed(somaCom, peso, custoDec_), sem = dmCustoMedio::MediaCusMed(somaSem, peso, custoDec_);
  // The totals use the full quantity of the return item, which may be more than the linked
  // quantities that formed the average.
  const TDecimal qtdDev = dmCustoMedio::DecCusMed(
      dm_.dba
          .SelectValue(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                       {{QStringLiteral("NUNOTA"), conv::Int(p.nuNota)},
                        {QStringLiteral("SEQUENCIA"), conv::Int(p.sequencia)}})
          .toDouble());
  entradaComICMS = com.Valor();
  entradaSemICMS = sem.Valor();
  totalComICMS = qtdDev.Vezes(com).Arredonda(2).Valor();
  totalSemICMS = qtdDev.Vezes(sem).Arredonda(2).Valor();
  return true;
}

void TdmCusto::GravaLinhaCusto(TPasseioCusto& p) {
  // The order of these twelve entries matters: the second company's update below changes positions
  // 5 (QTDNEG) and 7 (CODEMP) by index. Insert new parameters after them, or adjust those indexes.
  conv::Binds params{{QStringLiteral("CUSMEDICM"), {p.cusMedICM.Valor(), db::FieldType::Float}},
                      {QStringLiteral("CUSSEMICM"), {p.cusSemICM.Valor(), db::FieldType::Float}},
                      {QStringLiteral("CUSMED"), {p.cusMed.Valor(), db::FieldType::Float}},
                      {QStringLiteral("TOTCOMANT"), {p.totComAnt.Valor(), db::FieldType::Float}},
                      {QStringLiteral("TOTSEMANT"), {p.totSemAnt.Valor(), db::FieldType::Float}},
                      {QStringLiteral("QTDNEG"), {p.qtdNeg.Valor(), db::FieldType::Float}},
                      {QStringLiteral("CODPROD"), conv::Int(p.codProd)},
                      {QStringLiteral("CODEMP"), conv::Int(p.codEmp)},
                      {QStringLiteral("CODLOCAL"), conv::Int(p.codLocal)},
                      {QStringLiteral("CONTROLE"), {p.controle, db::FieldType::String}},
                      {QStringLiteral("DTATUAL"), dmCustoMedio::LimiteCusMed(p.dtAtual)},
                      {QStringLiteral("DTATUALFIM"), dmCustoMedio::MomentoCusMed(p.dtAtual)}};
  // The statement texts are made once per walk (the connection keeps them
  // prepared by text).
  if (p.sqlGrava.isEmpty()) {
    QString campos = QStringLiteral(
        "UPDATE TGFCUS SET CUSMEDICM = :CUSMEDICM, CUSSEMICM = :CUSSEMICM, CUSMED = :CUSMED,"
        " TOTALCOMICMSANT = :TOTCOMANT, TOTALSEMICMSANT = :TOTSEMANT, QTDNEG = :QTDNEG, CUSMEDCALC = 'S'");
    // A range instead of an equality, so a midnight row is found whether it is stored as a bare
    // date or with its time. The note is not part of the key.
    const QString chave = QStringLiteral(" WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL"
                                         " AND CONTROLE = :CONTROLE AND DTATUAL >= :DTATUAL AND DTATUAL <= :DTATUALFIM");
    p.sqlGrava = campos + chave;
    // A sales return keeps the cost it was valued at.
    p.sqlGravaDevolucao = campos +
                          QStringLiteral(", ENTRADACOMICMS = :ENTCOM, ENTRADASEMICMS = :ENTSEM,"
                                         " TOTALCOMICMS = :TOTCOM, TOTALSEMICMS = :TOTSEM") +
                          chave;
  }
  const QString& sql = p.devolucaoRecalculada ? p.sqlGravaDevolucao : p.sqlGrava;
  if (p.devolucaoRecalculada)
    params << qMakePair(QStringLiteral("ENTCOM"), db::BoundValue{p.entradaComICMS, db::FieldType::Float})
           << qMakePair(QStringLiteral("ENTSEM"), db::BoundValue{p.entradaSemICMS, db::FieldType::Float})
           << qMakePair(QStringLiteral("TOTCOM"), db::BoundValue{p.totalComICMS, db::FieldType::Float})
           << qMakePair(QStringLiteral("TOTSEM"), db::BoundValue{p.totalSemICMS, db::FieldType::Float});
  // Runs while the walk's query is still being read. The next row does not depend on it, because
  // its starting values are carried in memory.
  dm_.dba.ExecSQL(sql, params);

  // The split company's share of the row: its own entries as quantity.
  if (p.emp2 == 0 || p.e2.Zero()) return;
  // Takes just the first twelve, because the four values of a recalculated return are not named in
  // the plain statement used here.
  conv::Binds sombra = params.mid(0, 12);
  sombra[5].second.value = p.e2.Valor();
  sombra[7].second.value = p.emp2;
  // An update that touches no row means the second company has no cost at this moment yet, so one
  // is inserted.
  if (dm_.dba.ExecSQL(p.sqlGrava, sombra) == 0) InsereCustoEmpresaDesmembrada(p);
}

// Copies the row's costs and note reference to the second company, with that company's own entries
// as quantity. It is called only after the update found nothing to change.
void TdmCusto::InsereCustoEmpresaDesmembrada(TPasseioCusto& p) {
  conv::Binds params{{QStringLiteral("CODPROD"), conv::Int(p.codProd)},
                      {QStringLiteral("CODEMP"), conv::Int(p.emp2)},
                      {QStringLiteral("CODLOCAL"), conv::Int(p.codLocal)},
                      {QStringLiteral("CONTROLE"), {p.controle, db::FieldType::String}},
                      {QStringLiteral("DTATUAL"), dmCustoMedio::MomentoCusMed(p.dtAtual)},
                      {QStringLiteral("NUNOTA"), conv::Int(p.nuNota)},
                      {QStringLiteral("SEQUENCIA"), conv::Int(p.sequencia)},
                      {QStringLiteral("CUSMEDICM"), {p.cusMedICM.Valor(), db::FieldType::Float}},
                      {QStringLiteral("CUSSEMICM"), {p.cusSemICM.Valor(), db::FieldType::Float}},
                      {QStringLiteral("CUSMED"), {p.cusMed.Valor(), db::FieldType::Float}},
                      {QStringLiteral("TOTCOMANT"), {p.totComAnt.Valor(), db::FieldType::Float}},
                      {QStringLiteral("TOTSEMANT"), {p.totSemAnt.Valor(), db::FieldType::Float}},
                      {QStringLiteral("QTDNEG"), {p.e2.Valor(), db::FieldType::Float}},
                      {QStringLiteral("CUSREP"), {p.cusRep, db::FieldType::Float}},
                      {QStringLiteral("ENTCOM"), {p.entradaComICMS, db::FieldType::Float}},
                      {QStringLiteral("ENTSEM"), {p.entradaSemICMS, db::FieldType::Float}},
                      {QStringLiteral("AUTOMATICO"), {p.automatico, db::FieldType::String}},
                      {QStringLiteral("CUSVARIAVEL"), {p.cusVariavel, db::FieldType::Float}},
                      {QStringLiteral("VLRVENDAFIXO"), {p.vlrVendaFixo, db::FieldType::Float}},
                      {QStringLiteral("ALTPRECO"), {p.altPreco, db::FieldType::String}},
                      {QStringLiteral("CUSGER"), {p.Gerencial(), db::FieldType::Float}}};
  // CUSMEDCALC is written as 'S', as in the update, so inserted and updated rows carry the same
  // mark.
  dm_.dba.ExecSQL(
      QStringLiteral(
          "INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, NUNOTA, SEQUENCIA, CUSMEDICM, CUSSEMICM,"
          " CUSMED, TOTALCOMICMSANT, TOTALSEMICMSANT, TOTALCOMICMS, TOTALSEMICMS, QTDNEG, CUSREP, ENTRADACOMICMS,"
          " ENTRADASEMICMS, AUTOMATICO, CUSVARIAVEL, VLRVENDAFIXO, ALTPRECO, CUSGER, CUSMEDCALC)"
          " VALUES (:CODPROD, :CODEMP, :CODLOCAL, :CONTROLE, :DTATUAL, :NUNOTA, :SEQUENCIA, :CUSMEDICM, :CUSSEMICM,"
          " :CUSMED, :TOTCOMANT, :TOTSEMANT, :TOTCOMANT, :TOTSEMANT, :QTDNEG, :CUSREP, :ENTCOM, :ENTSEM,"
          " :AUTOMATICO, :CUSVARIAVEL, :VLRVENDAFIXO, :ALTPRECO, :CUSGER, 'S')"),
      params);
}
