// Cut orders (the checked quantities of an order taken out into an order of
// their own, with the order's releases split between both) and order
// multiplication (copies of an open order with its items and internal
// links).
#include <QRegularExpression>
#include <cmath>
#include <exception>
#include <functional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "base/security/dmRestTOP.h"
#include "base/servicos/IDmGeraFin.h"
#include "commercial/notes/consultaMotor.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Ampulheta.h"

namespace {
namespace dmFaturamentoCorte {

// Runs a step on leaving a scope, also when an exception passes.
class CorAoSair {
 public:
  // Takes the step by value and moves it in, so the guard owns its callable. What a lambda
  // captures by reference must still be declared before the guard, because locals are destroyed in
  // reverse order.
  explicit CorAoSair(std::function<void()> f) : f_(std::move(f)) {}
  // An exception from the step is swallowed: a destructor may run while another exception unwinds
  // the stack, and a second one leaving it would end the program. A step that fails therefore
  // fails silently.
  ~CorAoSair() {
    try {
      f_();
    } catch (...) {
    }
  }
  // A copy would run the step a second time on its own destruction, hence no copying.
  CorAoSair(const CorAoSair&) = delete;
  CorAoSair& operator=(const CorAoSair&) = delete;

 private:
  std::function<void()> f_;
};

// Closes first so that the new parameter values take effect at Open. It binds integers only; the
// query keyed by a date version (queTOPOrig) is therefore filled by hand in GeraPedidoCorte.
void Reabre(db::Query& q, const QList<QPair<const char*, qint64>>& params) {
  q.Close();
  for (const auto& [nome, valor] : params) q.ParamByName(QString::fromLatin1(nome)).SetAsInteger(valor);
  q.Open();
}

// The datasets of the cut orders, made on first use (the _ERR tables in
// error-table mode).
void CriaConsultasCorte(TdmFaturamento& f) {
  // The header query stands for the whole set: once it exists nothing is built again. The choice
  // between the normal and the _ERR tables is thus made at the first call and holds for later
  // ones.
  if (f.queCABPedidoCorte) return;
  TDmTSI& dm = f.Dm();
  const bool err = DmEst().UsaTabelasErr();
  const QString cab = err ? QStringLiteral("TGFCAB_ERR") : QStringLiteral("TGFCAB");
  const QString ite = err ? QStringLiteral("TGFITE_ERR") : QStringLiteral("TGFITE");
  f.queCABPedidoCorte =
      NovaConsultaComercial(&f, dm, "queCABPedidoCorte", {QStringLiteral("SELECT * FROM ") + cab,
                                                          QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  // The header is edited or duplicated through this query, so it must be updatable.
  // queITEPedidoCorte below is only walked; the item changes go through queInsITE, which reads one
  // row by its key.
  f.queCABPedidoCorte->RequestLive = true;
  // The filter defines what a cut takes: items with a checked quantity that are not barred from
  // billing, a null FATURAR counting as "S". The UPDATE in GeraPedidoCorte repeats this condition,
  // so both must change together.
  f.queITEPedidoCorte = NovaConsultaComercial(
      &f, dm, "queITEPedidoCorte",
      {QStringLiteral("SELECT * FROM ") + ite, QStringLiteral("WHERE NUNOTA = :NUNOTA"),
       QStringLiteral("AND QTDCONFERIDA > 0 AND COALESCE(FATURAR, 'S') <> 'N'"),
       QStringLiteral("ORDER BY SEQUENCIA")});
  f.queInsITE = NovaConsultaComercial(&f, dm, "queInsITE",
                                      {QStringLiteral("SELECT * FROM ") + ite,
                                       QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")});
  f.queInsITE->RequestLive = true;
  f.queTGFITE_Start = NovaConsultaComercial(
      &f, dm, "queTGFITE_Start",
      {QStringLiteral("SELECT VLRUNIT, VLRDESC, VLRACRESCDESC FROM TGFITE_START"),
       QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")});
  // A TOP is versioned by DHALTER, so code and date together pick the version the order was made
  // with and not the newest one.
  f.queTOPOrig = NovaConsultaComercial(
      &f, dm, "queTOPOrig",
      {QStringLiteral("SELECT CODTIPOPER, DHALTER, TIPATUALFIN, ATUALFIN, ATUALEST, TIPMOV, EXIGELIB FROM TGFTOP"),
       QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = :DHALTER")});
  // Candidates for the cut order's TOP: active, of movement "P", without stock update, in their
  // newest version, and listed in TGFREP for the order's own TOP. If several qualify, the ORDER BY
  // makes the lowest code the one that is taken. As ATUALEST is "N" here, items cut under such a
  // TOP get ATUALESTOQUE 0 and RESERVA "N".
  f.queTOPCorte = NovaConsultaComercial(
      &f, dm, "queTOPCorte",
      {QStringLiteral("SELECT T.CODTIPOPER, T.DHALTER, T.TIPATUALFIN, T.ATUALFIN, T.ATUALEST, T.TIPMOV, T.EXIGELIB"),
       QStringLiteral("FROM TGFTOP T"),
       QStringLiteral("WHERE T.ATIVO = 'S' AND T.TIPMOV = 'P' AND T.ATUALEST = 'N'"),
       QStringLiteral("AND T.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = T.CODTIPOPER)"),
       QStringLiteral("AND T.CODTIPOPER IN (SELECT R.CODCOLREST FROM TGFREP R WHERE R.CODTIPOPER = :CODTIPOPER"),
       QStringLiteral("  AND R.TIPREST = 'D' AND R.CODCOLREST <> 0 AND R.RESTRICAO = 'S')"),
       QStringLiteral("ORDER BY T.CODTIPOPER")});
  // The comment line in the third place is a slot: CopiaLiberacoesCorte replaces the line at index
  // 2 with the item filter or puts the comment back. Adding or removing a line before it would
  // make that replace hit the wrong text.
  f.queTSILIBCorte = NovaConsultaComercial(
      &f, dm, "queTSILIBCorte",
      {QStringLiteral("SELECT NUCHAVE, TABELA, EVENTO, SEQUENCIA, NUCLL, SEQCASCATA FROM TSILIB"),
       QStringLiteral("WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO <> 18"),
       QStringLiteral("/*SEQUENCIA*/"), QStringLiteral("ORDER BY EVENTO, SEQUENCIA, NUCLL, SEQCASCATA")});
  // Reads one release by its full key, so that it can be edited and then duplicated while
  // queTSILIBCorte goes on walking the list.
  f.queInsTSILIBCorte = NovaConsultaComercial(
      &f, dm, "queInsTSILIBCorte",
      {QStringLiteral("SELECT * FROM TSILIB"),
       QStringLiteral("WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO AND SEQUENCIA = :SEQUENCIA"),
       QStringLiteral("AND NUCLL = :NUCLL AND SEQCASCATA = :SEQCASCATA")});
  f.queInsTSILIBCorte->RequestLive = true;
}

// The TOP the cut order takes: its code, version and the flags kept.
struct TTOPCorte {
  int CodTipOper = 0;
  QVariant DhAlter;
  QString AtualEst, TipAtualFin;
  int AtualFin = 0;
  bool Liberado = false;  // EXIGELIB "N" and TIPMOV "P"
};

// Copies the values out of the dataset, so the result stays valid when the query is closed or
// opened again for another TOP.
TTOPCorte LeTOPCorte(const db::DataSet& t) {
  TTOPCorte r;
  r.CodTipOper = static_cast<int>(conv::Inteiro(t, "CODTIPOPER"));
  r.DhAlter = t.FieldByName(QStringLiteral("DHALTER")).Value();
  r.AtualEst = conv::Texto(t, "ATUALEST");
  r.TipAtualFin = conv::Texto(t, "TIPATUALFIN");
  r.AtualFin = static_cast<int>(conv::Inteiro(t, "ATUALFIN"));
  r.Liberado = conv::Texto(t, "EXIGELIB") == QLatin1String("N") && conv::Texto(t, "TIPMOV") == QLatin1String("P");
  return r;
}

// Taxes of an order computed again by the note engine (no commit of its
// own).
void CalculaImpostos(qint64 nuNota) {
  // The guard on the engine's flags is set up before FazCommit is turned off. The engine must not
  // commit here, because the cut order's transaction is still open and a later failure has to undo
  // the taxes as well.
  TdmNumeracaoMotor& motor = DmNumeracao();
  TRestauraFlagsNumeracao restaura(motor);
  motor.FazCommit = false;
  motor.CalculaICMS(nuNota, 1);
}

// A TOP with ATUALFIN 0 generates no financial entries. Otherwise its sign or value is passed on
// as it stands, and TIPATUALFIN "P" becomes the "S" flag of the call, other values "N".
void GeraTitulos(qint64 nuNota, int atualFin, const QString& tipAtualFin) {
  if (atualFin == 0) return;
  RegistroDmGeraFin::Nova()->GeraFinanceiro(nuNota, atualFin, 0,
                                           tipAtualFin == QLatin1String("P") ? QStringLiteral("S") : QStringLiteral("N"));
}

// A value split by a ratio: the moved part rounded to cents, the kept part
// the rest, so the two add up to the value.
struct TParte {
  // The order of the two members matters: DivideParte fills them by position, moved part first.
  double Movido, Mantido;
};
// The kept part is a decimal subtraction and not a second rounding, which could lose or add a
// cent. Example: 100.00 with ratio 1/3 moves 33.33 and keeps 66.67. Ratio 0 moves 0 and keeps the
// value whole.
TParte DivideParte(double valor, double razao) {
  const double movido = Arredonda(valor * razao, 2);
  return {movido, (num::Dec(valor) - num::Dec(movido)).Valor()};
}

}  // namespace dmFaturamentoCorte
}  // namespace

// Turns the TOP's ATUALEST into the sign stored in the item's ATUALESTOQUE: "B" gives -1, "N"
// gives 0, and everything else, "R" and an empty text included, gives 1.
int TdmFaturamento::AtualEstoqueRegra(const QString& atualEst) {
  if (atualEst == QLatin1String("B")) return -1;
  if (atualEst == QLatin1String("N")) return 0;
  return 1;
}

// Only "R" reserves. Together with AtualEstoqueRegra an "R" item thus carries ATUALESTOQUE 1 and
// RESERVA "S".
QString TdmFaturamento::ReservaRegra(const QString& atualEst) {
  return atualEst == QLatin1String("R") ? QStringLiteral("S") : QStringLiteral("N");
}

bool TdmFaturamento::EmpresaUsaWis(int codEmp) {
  // The whole list is checked, whatever line the company is on.
  const QString texto = Dm().ParamTexto(QStringLiteral("EMPUSAWIS"));
  bool usa = false;
  for (const QString& linha : texto.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
    // SkipEmptyParts drops only lines of length zero; a line of blanks gets this far and would
    // fail the number test.
    if (linha.trimmed().isEmpty()) continue;
    bool ok = false;
    const int emp = linha.trimmed().toInt(&ok);
    if (!ok) throw Exception(QStringLiteral("Parâmetro EMPUSAWIS tem valores inválidos."));
    usa = usa || emp == codEmp;
  }
  return usa;
}

// ---- cut orders ---------------------------------------------------------------------------

bool TdmFaturamento::GeraPedidoCorte(qint64 nuNota, bool usaTOPCorte, bool faltaWMS) {
  // Flow: read the order and its checked items, choose the TOP, then either turn the whole order
  // into the cut order or split it. A false result means nothing was changed: no order, no checked
  // item, or a company that does not use WIS. Other obstacles are raised as exceptions.
  dmFaturamentoCorte::CriaConsultasCorte(*this);
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;
  db::Query& cab = *queCABPedidoCorte;
  db::Query& ite = *queITEPedidoCorte;
  // CopiaItensCorte and CopiaLiberacoesCorte read the source order from this member, so it must be
  // set before either runs.
  NuNotaPedidoCorte = nuNota;

  // 1-2: the order, its checked items and their company.
  dmFaturamentoCorte::Reabre(cab, {{"NUNOTA", nuNota}});
  dmFaturamentoCorte::Reabre(ite, {{"NUNOTA", nuNota}});
  // This also ends a repeated call: after a normal cut the moved items have QTDCONFERIDA 0 in the
  // order, so the item query finds none until something is checked again.
  if (cab.IsEmpty() || ite.IsEmpty()) return false;
  ite.First();
  const qint64 empPedido = conv::Inteiro(cab, "CODEMP");
  const qint64 empItens = conv::Inteiro(ite, "CODEMP");
  // Only the first item by SEQUENCIA is compared with the header.
  if (empItens != empPedido)
    throw Exception(QStringLiteral("A Empresa ") + QString::number(empPedido) +
                    QStringLiteral(" do Pedido está diferente da Empresa ") + QString::number(empItens) +
                    QStringLiteral(" dos Produtos"));
  // In shortage mode the company list is not consulted, so a malformed EMPUSAWIS does not stop it
  // either.
  if (!faltaWMS && !EmpresaUsaWis(static_cast<int>(empItens))) return false;

  // 3: the TOP of the cut order, and the order's own version.
  queTOPOrig->Close();
  queTOPOrig->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(conv::Inteiro(cab, "CODTIPOPER"));
  queTOPOrig->ParamByName(QStringLiteral("DHALTER")).SetValue(cab.FieldByName(QStringLiteral("DHTIPOPER")).Value());
  // The version is compared for equality, so the parameter is typed as date with time; with the
  // time part lost the row would not be found.
  queTOPOrig->ParamByName(QStringLiteral("DHALTER")).DataType = db::FieldType::DateTime;
  queTOPOrig->Open();
  const dmFaturamentoCorte::TTOPCorte topOrig = dmFaturamentoCorte::LeTOPCorte(*queTOPOrig);
  // Two TOPs are kept apart: topOrig for the financial entries of the remaining order, top for the
  // cut order. Without usaTOPCorte they are the same.
  dmFaturamentoCorte::TTOPCorte top = topOrig;
  if (usaTOPCorte) {
    dmFaturamentoCorte::Reabre(*queTOPCorte, {{"CODTIPOPER", conv::Inteiro(cab, "CODTIPOPER")}});
    if (queTOPCorte->IsEmpty())
      throw Exception(QStringLiteral("Não foi encontrado uma TOP destino para os pedidos de corte."));
    queTOPCorte->First();
    top = dmFaturamentoCorte::LeTOPCorte(*queTOPCorte);
  } else if (queTOPOrig->IsEmpty()) {
    // If the order's TOP version is no longer found, the cut order still takes the code and
    // version written in the header; the flags stay as they were read from the empty result.
    top.CodTipOper = static_cast<int>(conv::Inteiro(cab, "CODTIPOPER"));
    top.DhAlter = cab.FieldByName(QStringLiteral("DHTIPOPER")).Value();
  }

  // 4: the moment, the transaction, the engine.
  const TDateTime agora = dm.DataHoraServidor();
  // The cut order is one unit of work: committed here when this routine
  // began the transaction, a savepoint released into the caller's (the
  // billing's) otherwise; a failure undoes it and goes on to the caller.
  db::Transaction t(c);
  {
    DmNumeracao();
    // Asks whether some item still has an unchecked quantity, a null QTDCONFERIDA counting as 0.
    // Items 10 of 10 and 5 of 5 checked leave none; 3 of 5 leaves 2 and leads to a split. FATURAR
    // is not looked at here, so an unchecked item barred from billing also leads to a split.
    const bool semPendente =
        !c.SelectValue(QStringLiteral("SELECT 1 FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                      " AND QTDNEG - COALESCE(QTDCONFERIDA, 0) > 0"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
             .isValid();
    // Writes to the current row of cab, so it may be called only between Edit or DuplicaRegistro
    // and Post. Both branches use it, which keeps the two kinds of cut order alike in TOP, date
    // and load data.
    auto cabecalhoDoCorte = [&] {
      conv::Campo(cab, "CODTIPOPER").SetAsInteger(top.CodTipOper);
      conv::Campo(cab, "DHTIPOPER").SetValue(top.DhAlter);
      conv::Campo(cab, "DTMOV").SetAsDateTime(os::DateOf(agora));
      conv::Campo(cab, "HRMOV").SetAsInteger(HoraToInt(agora));
      conv::Campo(cab, "ORDEMCARGA").SetAsInteger(0);
      conv::Campo(cab, "CODVEICULO").SetAsInteger(0);
    };
    // Shortage mode goes to the other branch even if everything was checked, since there the
    // original order has to stay as it is and a linked one is made.
    if (semPendente && !faltaWMS) {
      // 5: everything was checked: the order itself becomes the cut order.
      cab.Edit();
      cabecalhoDoCorte();
      cab.Post();
      // No rows are copied here: the items stay in place and only take the stock rule of the new
      // TOP. Clearing QTDCONFERIDA marks them as already cut.
      c.ExecSQL(QStringLiteral("UPDATE TGFITE SET ATUALESTOQUE = :ATUALESTOQUE, RESERVA = :RESERVA, FATURAR = 'S',"
                               " QTDCONFERIDA = 0"
                               " WHERE NUNOTA = :NUNOTA AND QTDCONFERIDA > 0 AND COALESCE(FATURAR, 'S') <> 'N'"),
                {{QStringLiteral("ATUALESTOQUE"), conv::Int(AtualEstoqueRegra(top.AtualEst))},
                 {QStringLiteral("RESERVA"), db::BoundValue{ReservaRegra(top.AtualEst), db::FieldType::String}},
                 {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    } else {
      // 6: a new order with the checked quantities.
      const double vlrNotaPedido = conv::Numero(cab, "VLRNOTA");
      // The old VLRNOTA was read just before, because from DuplicaRegistro on cab stands on the
      // new row, and the original's value may change when its taxes are computed again.
      const qint64 nova = dm.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
      DuplicaRegistro(cab);
      conv::Campo(cab, "NUNOTA").SetAsInteger(nova);
      cabecalhoDoCorte();
      // An order whose TOP needs no release and is of movement "P" is born confirmed, another one
      // in status "A". CopiaItensCorte reads this status back for the items.
      conv::Campo(cab, "STATUSNOTA").SetAsString(top.Liberado ? QStringLiteral("L") : QStringLiteral("A"));
      if (faltaWMS)
        conv::Campo(cab, "OBSERVACAO")
            .SetAsString(QStringLiteral("Pedido gerado por falta de produtos no WMS do pedido: ") +
                         QString::number(nuNota));
      // The header must be in the table before the items are copied: CopiaItensCorte selects its
      // STATUSNOTA by number, and the items refer to it.
      cab.Post();
      CopiaItensCorte(nova, top.AtualEst, faltaWMS);
      // Items are final at this point, so taxes come first and the financial entries after them,
      // for each order with its own TOP: topOrig for the remaining order, top for the new one.
      dmFaturamentoCorte::CalculaImpostos(nuNota);
      dmFaturamentoCorte::GeraTitulos(nuNota, topOrig.AtualFin, topOrig.TipAtualFin);
      dmFaturamentoCorte::CalculaImpostos(nova);
      dmFaturamentoCorte::GeraTitulos(nova, top.AtualFin, top.TipAtualFin);
      // Read from the table after the taxes, since cab still holds the value copied from the
      // original. The quotient is the share of the header releases: 250 of 1000 gives 0.25, so a
      // release of 80.00 is split into 20.00 moved and 60.00 kept.
      const double vlrNotaNova =
          c.SelectValue(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                        {{QStringLiteral("NUNOTA"), conv::Int(nova)}})
              .toDouble();
      // An order of value 0 moves no share of its header releases.
      CopiaLiberacoesCorte(QStringLiteral("TGFCAB"), nova, vlrNotaPedido != 0 ? vlrNotaNova / vlrNotaPedido : 0.0, 0,
                           0);
    }
  }
  // Reached only if no step threw; an exception leaves the block before this line and t is
  // destroyed without Commit.
  t.Commit();
  return true;
}

// Walks the checked items on queITEPedidoCorte and, for each one, reduces the original row, copies
// it into the new order and splits its releases. In shortage mode the original item is not reduced
// and the copy is linked to it instead. GeraPedidoCorte must have opened the item query and posted
// the new header.
void TdmFaturamento::CopiaItensCorte(qint64 nuNotaNova, const QString& atualEst, bool faltaWMS) {
  dmFaturamentoCorte::CriaConsultasCorte(*this);
  db::Connection& c = Dm().dba;
  db::Query& ite = *queITEPedidoCorte;
  db::Query& ins = *queInsITE;
  db::Query& start = *queTGFITE_Start;
  // The truncating rule needs a TOP loaded in queTOP; with none open the totals are computed
  // without it.
  const bool truncar = queTOP->Active() && !queTOP->IsEmpty() && UsaRegraCupom();
  TDmEstComercial& est = DmEst();
  const QString statusNova =
      c.SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("NUNOTA"), conv::Int(nuNotaNova)}})
          .toString()
          .trimmed();
  const int atualEstoque = AtualEstoqueRegra(atualEst);
  const QString reserva = ReservaRegra(atualEst);
  // Per unit of a quantity (0 for none).
  auto porUnidade = [](double valor, double qtd) { return qtd != 0 ? valor / qtd : 0.0; };

  // Items are numbered anew from 1 without gaps: source sequences 2, 5 and 7 become 1, 2 and 3.
  // Later steps therefore need both numbers.
  int sequenciaNova = 0;
  for (ite.First(); !ite.Eof(); ite.Next()) {
    ++sequenciaNova;
    const qint64 nuNota = conv::Inteiro(ite, "NUNOTA");
    const int sequencia = static_cast<int>(conv::Inteiro(ite, "SEQUENCIA"));
    const double conferida = conv::Numero(ite, "QTDCONFERIDA");
    // Both quantities are taken before the row is edited, as every share below is measured against
    // the original quantity.
    const double qtdAntes = conv::Numero(ite, "QTDNEG");

    // 1: the prices: the starting row's, else the item's own.
    double vlrUnit = conv::Numero(ite, "VLRUNIT"), vlrDesc = conv::Numero(ite, "VLRDESC"),
           vlrAcresc = conv::Numero(ite, "VLRACRESCDESC");
    if (!faltaWMS) {
      dmFaturamentoCorte::Reabre(start, {{"NUNOTA", nuNota}, {"SEQUENCIA", sequencia}});
      // A starting row with unit price 0 counts as missing. Price, discount and surcharge are
      // replaced together, so values of the two sources are not mixed.
      if (!start.IsEmpty() && conv::Numero(start, "VLRUNIT") != 0) {
        vlrUnit = conv::Numero(start, "VLRUNIT");
        vlrDesc = conv::Numero(start, "VLRDESC");
        vlrAcresc = conv::Numero(start, "VLRACRESCDESC");
      }
    }
    // Discount and surcharge are spread by quantity. Example: quantity 10, checked 4, discount
    // 5.00 gives 0.50 a unit, so 3.00 stay with the 6 left and 2.00 go with the 4 moved.
    const double descUnit = porUnidade(vlrDesc, qtdAntes), acrescUnit = porUnidade(vlrAcresc, qtdAntes);

    // 2: the order's item keeps what was not checked.
    dmFaturamentoCorte::Reabre(ins, {{"NUNOTA", nuNota}, {"SEQUENCIA", sequencia}});
    // The list was read earlier; a row that is gone by now stops the cut, since there is nothing
    // to reduce or to copy.
    if (ins.IsEmpty()) throw Exception(QStringLiteral("Item %1 do pedido %2 não encontrado.").arg(sequencia).arg(nuNota));
    if (!faltaWMS) {
      // May be 0 when the item was fully checked. The row is kept for now, because it is still the
      // source of the copy below, and is deleted after the loop.
      const double qtdResto = qtdAntes - conferida;
      ins.Edit();
      conv::Campo(ins, "QTDNEG").SetAsFloat(qtdResto);
      conv::Campo(ins, "VLRUNIT").SetAsFloat(vlrUnit);
      conv::Campo(ins, "VLRTOT").SetAsFloat(est.CalculaValorTotal(truncar, qtdResto, vlrUnit));
      conv::Campo(ins, "VLRDESC").SetAsFloat(descUnit * qtdResto);
      conv::Campo(ins, "VLRACRESCDESC").SetAsFloat(acrescUnit * qtdResto);
      conv::Campo(ins, "QTDCONFERIDA").SetAsFloat(0);
      ins.Post();
    }

    // 3: its copy in the new order with the checked quantity.
    DuplicaRegistro(ins);
    // The duplicate starts from the row as just posted, so the columns not set below are
    // inherited, while quantity, values and checked quantity must be written again for the moved
    // part.
    conv::Campo(ins, "NUNOTA").SetAsInteger(nuNotaNova);
    conv::Campo(ins, "SEQUENCIA").SetAsInteger(sequenciaNova);
    conv::Campo(ins, "ATUALESTOQUE").SetAsInteger(atualEstoque);
    conv::Campo(ins, "RESERVA").SetAsString(reserva);
    conv::Campo(ins, "QTDNEG").SetAsFloat(conferida);
    conv::Campo(ins, "VLRUNIT").SetAsFloat(vlrUnit);
    // Computed from the quantity by the same routine as the remaining part and not as a
    // difference, so each row agrees with its own quantity and price.
    conv::Campo(ins, "VLRTOT").SetAsFloat(est.CalculaValorTotal(truncar, conferida, vlrUnit));
    conv::Campo(ins, "VLRDESC").SetAsFloat(descUnit * conferida);
    conv::Campo(ins, "VLRACRESCDESC").SetAsFloat(acrescUnit * conferida);
    conv::Campo(ins, "STATUSNOTA").SetAsString(statusNova);
    conv::Campo(ins, "FATURAR").SetAsString(QStringLiteral("S"));
    // These counters belong to the original item's progress and start at 0 in the copy. FindField
    // is used so that a column the table does not have is skipped.
    for (const char* zero : {"QTDWMS", "QTDFIXADA", "QTDENTREGUE", "QTDCONFERIDA"})
      if (db::Field* f = ins.FindField(QString::fromLatin1(zero))) f->SetAsFloat(0);
    ins.Post();

    // 4: in WMS shortage mode the new item is linked to the order's.
    if (faltaWMS)
      c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA,"
                               " CUSATEND, ORDEMPROD, STATUSNOTA)"
                               " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, 0, NULL, NULL, :STATUSNOTA)"),
                {{QStringLiteral("NUNOTA"), conv::Int(nuNotaNova)},
                 {QStringLiteral("SEQUENCIA"), conv::Int(sequenciaNova)},
                 {QStringLiteral("NUNOTAORIG"), conv::Int(nuNota)},
                 {QStringLiteral("SEQUENCIAORIG"), conv::Int(sequencia)},
                 {QStringLiteral("STATUSNOTA"), db::BoundValue{statusNova, db::FieldType::String}}});

    // 5: the item's releases follow the checked share.
    CopiaLiberacoesCorte(QStringLiteral("TGFITE"), nuNotaNova, porUnidade(conferida, qtdAntes), sequenciaNova,
                         sequencia);
  }

  // 6: items left without quantity go.
  if (!faltaWMS)
    c.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND QTDNEG = 0"),
              {{QStringLiteral("NUNOTA"), conv::Int(NuNotaPedidoCorte)}});
}

// Splits each release of the order header or of one item between both orders. razao is the moved
// share; the sequences matter only for TGFITE, and the header call passes 0 for both. The source
// is NuNotaPedidoCorte, not a parameter.
void TdmFaturamento::CopiaLiberacoesCorte(const QString& tabela, qint64 nuNotaNova, double razao, int sequenciaNova,
                                          int sequenciaPedido) {
  dmFaturamentoCorte::CriaConsultasCorte(*this);
  db::Query& libs = *queTSILIBCorte;
  db::Query& lib = *queInsTSILIBCorte;
  const bool item = tabela == QLatin1String("TGFITE");
  libs.Close();
  // Must come before the parameters are set, as :SEQUENCIA exists only in the item form. The slot
  // is written on every call because the previous one may have left the other form.
  libs.SQL.replace(2, item ? QStringLiteral("AND SEQUENCIA = :SEQUENCIA") : QStringLiteral("/*SEQUENCIA*/"));
  libs.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(NuNotaPedidoCorte);
  libs.ParamByName(QStringLiteral("TABELA")).SetAsString(tabela);
  if (item) libs.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequenciaPedido);
  libs.Open();
  // The copies get the new order's number in NUCHAVE, so they do not belong to the list being
  // walked. With ratio 0 each release is still copied, with 0 moved.
  for (libs.First(); !libs.Eof(); libs.Next()) {
    lib.Close();
    lib.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(conv::Inteiro(libs, "NUCHAVE"));
    lib.ParamByName(QStringLiteral("TABELA")).SetAsString(conv::Texto(libs, "TABELA"));
    for (const char* k : {"EVENTO", "SEQUENCIA", "NUCLL", "SEQCASCATA"})
      lib.ParamByName(QString::fromLatin1(k)).SetAsInteger(conv::Inteiro(libs, k));
    lib.Open();
    // A release that is no longer found by its key is passed over without an error.
    if (lib.IsEmpty()) continue;
    // 1-2: the moved share and what the order keeps.
    const dmFaturamentoCorte::TParte atual = dmFaturamentoCorte::DivideParte(conv::Numero(lib, "VLRATUAL"), razao);
    const dmFaturamentoCorte::TParte liberado = dmFaturamentoCorte::DivideParte(conv::Numero(lib, "VLRLIBERADO"), razao);
    const dmFaturamentoCorte::TParte total = dmFaturamentoCorte::DivideParte(conv::Numero(lib, "VLRTOTAL"), razao);
    // The reduced row is posted first and then duplicated; the copy thus inherits the kept values,
    // and the moved ones have to be set over them.
    lib.Edit();
    conv::Campo(lib, "VLRATUAL").SetAsFloat(atual.Mantido);
    conv::Campo(lib, "VLRLIBERADO").SetAsFloat(liberado.Mantido);
    conv::Campo(lib, "VLRTOTAL").SetAsFloat(total.Mantido);
    lib.Post();
    // 3: the copy of the release in the new order.
    DuplicaRegistro(lib);
    conv::Campo(lib, "NUCHAVE").SetAsInteger(nuNotaNova);
    conv::Campo(lib, "VLRATUAL").SetAsFloat(atual.Movido);
    conv::Campo(lib, "VLRLIBERADO").SetAsFloat(liberado.Movido);
    conv::Campo(lib, "VLRANTERIOR").SetAsFloat(0);
    if (item) {
      conv::Campo(lib, "SEQUENCIA").SetAsInteger(sequenciaNova);
      conv::Campo(lib, "VLRTOTAL").SetAsFloat(total.Movido);
      // The limit follows the moved total: with PERCLIMITE 10 and 33.33 moved, 3.333 is rounded to
      // 3.33.
      conv::Campo(lib, "VLRLIMITE").SetAsFloat(Arredonda(conv::Numero(lib, "PERCLIMITE") * total.Movido / 100, 2));
    }
    lib.Post();
  }
  libs.Close();
}

// ---- order multiplication ------------------------------------------------------------------

void TdmFaturamento::MultiplicaPedido(qint64 nuNota, int n, int codSite) {
  // Flow: detach the rules, read the order and build three INSERT ... SELECT statements from its
  // columns, then run them once per copy in a single transaction. The copying is done inside the
  // database; the rows themselves are not carried through datasets.
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;
  // 1: the hourglass, and the rules of the new note's header and items
  // detached for the whole operation (attached again in any case).
  ui::Ampulheta ampulheta;
  // The handlers are held in locals declared before the guard that captures them by reference, so
  // they still exist when it puts them back.
  const auto cabAntes = queTGFCAB->BeforePost;
  const auto iteAntes = queTGFITE->BeforePost;
  const auto novoAntes = queTGFITE->OnNewRecord;
  queTGFCAB->BeforePost = nullptr;
  queTGFITE->BeforePost = nullptr;
  queTGFITE->OnNewRecord = nullptr;
  dmFaturamentoCorte::CorAoSair reata([&] {
    queTGFCAB->BeforePost = cabAntes;
    queTGFITE->BeforePost = iteAntes;
    queTGFITE->OnNewRecord = novoAntes;
  });

  // 2: the order, open, with its header values.
  db::Query pedido(nullptr, &c);
  pedido.SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  pedido.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  pedido.Open();
  if (pedido.IsEmpty()) throw Exception(QStringLiteral("Pedido não encontrado."));
  // An early refusal that spares the preparation. It does not settle the matter, as the status may
  // change before the transaction starts; the locked read further down decides.
  if (conv::Texto(pedido, "STATUSNOTA") == QLatin1String("L")) throw Exception(QStringLiteral("Pedido já confirmado."));
  // The copies take every non-empty column; the new number, the moment, the
  // user and the site are their own.
  static const QStringList proprios{QStringLiteral("NUNOTA"), QStringLiteral("DTALTER"), QStringLiteral("CODUSU"),
                                    QStringLiteral("CODSITE")};
  QStringList colunasCab;
  for (const QString& nome : pedido.FieldNames()) {
    if (proprios.contains(nome.toUpper())) continue;
    // Columns that are null in the order are left out of the INSERT altogether, so the copy gets
    // the table's default for them, or null.
    if (!pedido.FieldByName(nome).IsNull()) colunasCab << nome.toUpper();
  }
  const int codTipOper = static_cast<int>(conv::Inteiro(pedido, "CODTIPOPER"));
  const qint64 codParc = conv::Inteiro(pedido, "CODPARC");
  const int codTipVenda = static_cast<int>(conv::Inteiro(pedido, "CODTIPVENDA"));
  const int codEmp = static_cast<int>(conv::Inteiro(pedido, "CODEMP"));
  const int codVend = static_cast<int>(conv::Inteiro(pedido, "CODVEND"));
  const QString serie = conv::Texto(pedido, "SERIENOTA");
  const QString tipMov = conv::Texto(pedido, "TIPMOV");
  // These values are taken while the query is open; it is closed before the copies are made.
  const QString statusNota = conv::Texto(pedido, "STATUSNOTA");

  // 3: the items with their product groups (for the TOP's item rules).
  db::Query itens(nullptr, &c);
  // DV_CODGRUPOPROD is not a column of TGFITE, so it has to be kept out of the column list below.
  // The LEFT JOIN keeps items whose product is not found, with group 0.
  itens.SQL = {QStringLiteral("SELECT I.*, COALESCE(P.CODGRUPOPROD, 0) AS DV_CODGRUPOPROD"),
               QStringLiteral("FROM TGFITE I LEFT JOIN TGFPRO P ON P.CODPROD = I.CODPROD"),
               QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA > 0 ORDER BY I.SEQUENCIA")};
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.Open();
  if (itens.IsEmpty()) throw Exception(QStringLiteral("Não encontramos produtos. Cancelando a operação."));
  struct TItemRegra {
    qint64 codProd, codGrupoProd, codLocal;
  };
  // Held in memory so that the TOP's item rules can be checked for each copy without reading the
  // items again.
  QList<TItemRegra> regras;
  for (itens.First(); !itens.Eof(); itens.Next())
    regras << TItemRegra{conv::Inteiro(itens, "CODPROD"), conv::Inteiro(itens, "DV_CODGRUPOPROD"), conv::Inteiro(itens, "CODLOCALORIG")};
  QStringList colunasIte;
  for (const QString& nome : itens.FieldNames())
    if (nome.compare(QLatin1String("NUNOTA"), Qt::CaseInsensitive) != 0 &&
        nome.compare(QLatin1String("DV_CODGRUPOPROD"), Qt::CaseInsensitive) != 0)
      colunasIte << nome.toUpper();
  itens.Close();

  // The three statements of a copy, prepared once. Column names come from
  // the tables themselves.
  QStringList cabInsere{QStringLiteral("NUNOTA"), QStringLiteral("DTALTER"), QStringLiteral("CODUSU")};
  // Runs parallel to cabInsere: each name added there needs its value added here at the same
  // position, or the INSERT would fill the wrong columns.
  QStringList cabValores{QStringLiteral(":NUNOVA"), QStringLiteral(":DTALTER"), QStringLiteral(":CODUSU")};
  // Three cases: a site given by the caller goes in as a parameter; with 0 the copy takes the
  // order's own site; if that is null too, the column is left out.
  if (codSite != 0) {
    cabInsere << QStringLiteral("CODSITE");
    cabValores << QStringLiteral(":CODSITE");
  } else if (!pedido.FieldByName(QStringLiteral("CODSITE")).IsNull()) {
    cabInsere << QStringLiteral("CODSITE");
    cabValores << QStringLiteral("CODSITE");
  }
  cabInsere << colunasCab;
  cabValores << colunasCab;
  db::Query insCab(nullptr, &c);
  insCab.SQL = {QStringLiteral("INSERT INTO TGFCAB (") + cabInsere.join(QStringLiteral(", ")) + QLatin1Char(')'),
                QStringLiteral("SELECT ") + cabValores.join(QStringLiteral(", ")),
                QStringLiteral("FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  db::Query insIte(nullptr, &c);
  insIte.SQL = {QStringLiteral("INSERT INTO TGFITE (NUNOTA, ") + colunasIte.join(QStringLiteral(", ")) +
                    QLatin1Char(')'),
                QStringLiteral("SELECT :NUNOVA, ") + colunasIte.join(QStringLiteral(", ")),
                QStringLiteral("FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0")};
  db::Query insVar(nullptr, &c);
  // Only links inside the order itself are copied (NUNOTA equal to NUNOTAORIG). Both ends get the
  // new number, and since the items keep their SEQUENCIA the links point at the matching items of
  // the copy. The quantity served starts again at 0.
  insVar.SQL = {QStringLiteral("INSERT INTO TGFVAR   ( NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA,"
                               " CUSATEND, ORDEMPROD, STATUSNOTA )"),
                QStringLiteral("SELECT :NUNOVA, SEQUENCIA, :NUNOVA, SEQUENCIAORIG, 0.0, 0.0, 0, :STATUSNOTA"),
                QStringLiteral("FROM TGFVAR WHERE NUNOTA = :NUNOTA AND NUNOTA = NUNOTAORIG")};
  pedido.Close();
  insCab.Prepare();
  insIte.Prepare();
  insVar.Prepare();

  // 4: the copies, in one transaction of the billing's; a failure undoes
  // them (only them) and goes on to the caller.
  TDesfazSeFalhar desfaz(*this);
  // The undo guard already exists at this point, so a failure in any of the steps that follow is
  // covered.
  IniciaTransacao();
  // The order is locked and its state read again inside the transaction:
  // one confirmed meanwhile by another user is not copied.
  if (c.SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") +
                        c.GetDialect().RowLockSql(),
                    {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
          .toString()
          .trimmed() == QLatin1String("L"))
    throw Exception(QStringLiteral("Pedido já confirmado."));
  // Read once, so that all copies of one call carry the same DTALTER.
  const TDateTime agora = dm.DataHoraServidor();
  TdmRestTOP& restricoes = DmRestTOP();
  // The insert right is looked up by form name, built from the movement type: "P" gives
  // TfrmResumoP.
  const QString formulario = QStringLiteral("TfrmResumo") + tipMov;
  // n counts the original too: n = 3 makes two copies, and with n = 1 or less none is made.
  for (int i = 1; i < n; ++i) {
    // Each copy is a new order of the user: his insert right and the TOP's
    // restrictions hold for it as for one typed.
    bool incluir = false, alterar = false, excluir = false, prop = false, especiais = false;
    dm.PegaAcessoForm(formulario, incluir, alterar, excluir, prop, especiais);
    // A refusal at a later copy also undoes the earlier ones, as they share the transaction.
    if (!incluir) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
    restricoes.ValidaRestricoesTOP(codTipOper, codParc, codTipVenda, codEmp, codVend, dm.CodUsuLogado, serie);
    for (const TItemRegra& r : regras) restricoes.ValidaRestricoesTOPItem(codTipOper, r.codProd, r.codGrupoProd, r.codLocal);

    const qint64 nova = dm.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
    insCab.ParamByName(QStringLiteral("NUNOVA")).SetAsInteger(nova);
    insCab.ParamByName(QStringLiteral("DTALTER")).SetAsDateTime(agora);
    insCab.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
    // The parameter exists only when a site was given; the other two forms of the statement have
    // no :CODSITE.
    if (codSite != 0) insCab.ParamByName(QStringLiteral("CODSITE")).SetAsInteger(codSite);
    insCab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    // Header, items and links go in this order, because each refers to the rows inserted before
    // it.
    insCab.ExecSQL();
    insIte.ParamByName(QStringLiteral("NUNOVA")).SetAsInteger(nova);
    insIte.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    insIte.ExecSQL();
    insVar.ParamByName(QStringLiteral("NUNOVA")).SetAsInteger(nova);
    insVar.ParamByName(QStringLiteral("STATUSNOTA")).SetAsString(statusNota);
    insVar.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    insVar.ExecSQL();
  }

  // 5: committed when commit at end is on (inside a caller's transaction
  // the caller commits); off, the caller takes it (EntregaTransacao).
  ConcluiTransacao(ComitarAoFinal);
}
