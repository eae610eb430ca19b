// Keeping a kit item and its components consistent: the spread of the kit's
// value and discount over the components by cost, the propagation of cuts
// and conferred quantities, the check for pending components of inactive
// products, the partner-owned raw materials of a production item, and the
// link helpers of items split by batches.
#include <QtGlobal>

#include <algorithm>
#include <vector>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmKit.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace {
namespace dmKitRateio {

// Stored amounts come back from the engine as doubles; two amounts are the
// same when they agree well below the fourth decimal place.
bool KrIgual(double a, double b) { return qAbs(a - b) < 0.0000001; }

// A dataset of this source, made on first use and owned by the module.
db::Query& KrConsulta(TdmKit& kit, db::Query*& q, const char* nome, const QStringList& sql) {
  // The text given in sql counts only on the first call. Later calls return the dataset already
  // held in the member, along with any change made to its text since, which is why the lock clause
  // of queEntradas must guard against being added twice.
  if (!q) q = NovaConsultaComercial(&kit, kit.Dm(), nome, sql);
  return *q;
}

// Runs a writing dataset's statement and answers how many rows it touched.
int KrExecuta(TdmKit& kit, const db::Query& q, const conv::Binds& binds) {
  // The dataset serves here only as the holder of the statement text. The values come from binds,
  // so parameters set on the dataset itself play no part.
  return kit.Dm().dba.ExecSQL(q.SQL.join(QLatin1Char('\n')), binds);
}

// The live link rows of one item; new links are appended through it.
db::Query& KrAbreVinculos(TdmKit& kit, qint64 nuNota, int sequencia) {
  // The dataset is left open on purpose: GravaVinculo appends through it while it is active.
  // Opening it for another item replaces the rows shown, so values still needed from the earlier
  // rows must be copied out first.
  db::Query& q =
      KrConsulta(kit, kit.queVarOrigLote, "queVarOrigLote",
                 {QStringLiteral("SELECT * FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                  QStringLiteral("ORDER BY NUNOTAORIG, SEQUENCIAORIG")});
  // Rows are appended and posted through this dataset, so it has to be opened as an updatable one.
  q.RequestLive = true;
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
  return q;
}

QString KrTxt(const db::DataSet& ds, const char* campo) {
  return ds.FieldByName(QLatin1String(campo)).AsString();
}

// One component of a kit item as the spread reads and sets it.
struct KrComponente {
  int sequencia = 0;
  // total is the cost total, unit cost times quantity, and not the sale total kept in vlrTot. It
  // is the weight of the component in the spread.
  double qtdNeg = 0, total = 0;
  QString usoProd;
  double vlrUnit = 0, vlrTot = 0, vlrDesc = 0;          // as stored
  // Filled during the spread and compared with the stored values to decide whether the row needs
  // writing. A component kept out of the spread leaves them at 0 and is not written.
  double novoUnit = 0, novoTot = 0, novoDesc = 0, novoPerc = 0;  // as set
};

// One partner-owned raw material of a production of the partner.
struct KrProducao {
  // The two quantities belong together: qtdMP of the raw material went into qtdProduzida of the
  // product, and their ratio gives the need per unit produced.
  double qtdProduzida = 0, qtdMP = 0;
  // Product and location of the raw material, not of the item that was produced from it.
  int codProd = 0, codLocal = 0;
  QString controle;
  // The production note itself, kept for the message shown when the entries do not cover the need.
  qint64 nuNota = 0;
};

}  // namespace dmKitRateio
}  // namespace

// ---- price spread ------------------------------------------------------------------

void TdmKit::RateiaPrecoComponentes(qint64 nuNota, int seqKit, double vlrKit, double descKit, bool truncar) {
  // The components ordered by their cost total; the kit's own link (an item
  // named as its own origin) is not a component.
  db::Query& q = dmKitRateio::KrConsulta(
      *this, queVarOrig, "queVarOrig",
      {QStringLiteral("SELECT ITE.SEQUENCIA, COALESCE(ITE.QTDNEG, 0) AS QTDNEG,"),
       QStringLiteral("  COALESCE(ITE.VLRCUS, 0) * COALESCE(ITE.QTDNEG, 0) AS TOTAL, COALESCE(ITE.VLRDESC, 0) AS VLRDESC,"),
       QStringLiteral("  ITE.USOPROD, COALESCE(ITE.VLRUNIT, 0) AS VLRUNIT, COALESCE(ITE.VLRTOT, 0) AS VLRTOT"),
       QStringLiteral("FROM TGFITE ITE"),
       QStringLiteral("INNER JOIN TGFVAR VAR ON VAR.NUNOTA = ITE.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA"),
       QStringLiteral("WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :NUNOTA AND VAR.SEQUENCIAORIG = :SEQUENCIA"),
       QStringLiteral("AND ITE.SEQUENCIA <> :SEQUENCIA"),
       QStringLiteral("ORDER BY 3, ITE.SEQUENCIA")});
  // Run through KrExecuta for one component at a time. It sets price, total and discount together,
  // so a row does not end up with a new price beside an old discount.
  db::Query& upd = dmKitRateio::KrConsulta(*this, queVarOrigUpd, "queVarOrigUpd",
                              {QStringLiteral("UPDATE TGFITE SET VLRUNIT = :VLRUNIT, VLRTOT = :VLRTOT,"),
                               QStringLiteral("  VLRDESC = :VLRDESC, PERCDESC = :PERCDESC"),
                               QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")});

  // The dataset is kept between calls, so it is closed before the parameters change and opened
  // again to read the rows of this kit.
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(seqKit);
  q.Open();
  std::vector<dmKitRateio::KrComponente> itens;
  for (q.First(); !q.Eof(); q.Next()) {
    dmKitRateio::KrComponente c;
    c.sequencia = static_cast<int>(conv::Inteiro(q, "SEQUENCIA"));
    c.qtdNeg = conv::Numero(q, "QTDNEG");
    // Rounded before use, so that the sorting, the sum of the costs and each share work on the
    // same figure. A cost of 1.333 with quantity 2 counts as 2.67.
    c.total = Arredonda(conv::Numero(q, "TOTAL"), 2);
    c.usoProd = dmKitRateio::KrTxt(q, "USOPROD").trimmed();
    c.vlrUnit = conv::Numero(q, "VLRUNIT");
    c.vlrTot = conv::Numero(q, "VLRTOT");
    c.vlrDesc = conv::Numero(q, "VLRDESC");
    itens.push_back(c);
  }
  q.Close();
  // A kit item without linked components ends here quietly, before the test that demands a cost.
  if (itens.empty()) return;
  // The order is that of the total at two places; equal totals keep the
  // order of their sequences.
  std::stable_sort(itens.begin(), itens.end(),
                   [](const dmKitRateio::KrComponente& a, const dmKitRateio::KrComponente& b) { return a.total < b.total; });

  const bool quatro = Param.Rateio4Decimais;
  // With the four-place setting, components of use "S" stay out of the spread: they keep their
  // stored prices, and their cost total is taken off the value that the others share.
  auto fora = [&](const dmKitRateio::KrComponente& c) { return quatro && c.usoProd == QLatin1String("S"); };
  num::Decimal custo, servicos;
  for (const dmKitRateio::KrComponente& c : itens) (fora(c) ? servicos : custo) += num::Dec(c.total);
  // custo is the divisor of every share, so a zero sum cannot be spread. This also stops a kit
  // whose components all fall outside the spread. Nothing has been written at this point.
  if (custo.Zero()) throw Exception(QStringLiteral("Pelo menos uma Mat.Prima deve ter preço."));
  // With a kit value of 100 and service costs of 20, the remaining components share 80 under the
  // four-place setting. Without that setting nothing is set apart and they share the full 100.
  const num::Decimal aRatear = quatro ? num::Dec(vlrKit) - servicos : num::Dec(vlrKit);
  const num::Decimal desconto = num::Dec(descKit);
  // Places of the unit price only; discounts are rounded to two places in both cases. A price of
  // 10 / 3 becomes 3.3333 or 3.33.
  const int casas = quatro ? 4 : 2;

  // Writes the values held in the component at the moment of the call. The one that absorbs the
  // rounding may therefore be written twice, and the second write carries the final figures.
  auto grava = [&](const dmKitRateio::KrComponente& c) {
    dmKitRateio::KrExecuta(*this, upd,
              {{QStringLiteral("VLRUNIT"), conv::Num(c.novoUnit)},
               {QStringLiteral("VLRTOT"), conv::Num(c.novoTot)},
               {QStringLiteral("VLRDESC"), conv::Num(c.novoDesc)},
               {QStringLiteral("PERCDESC"), conv::Num(c.novoPerc)},
               {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
               {QStringLiteral("SEQUENCIA"), conv::Int(c.sequencia)}});
  };

  // A caller's transaction is the caller's to end; one started here is
  // committed at the end, or rolled back on any error.
  Dm().dba.InOwnTransaction([&] {
    // Sums of what the loop assigns, kept as decimals so that adding many amounts brings in no
    // binary drift before they are compared with the kit's value and discount.
    num::Decimal somaTot, somaDesc;
    // Points into itens, which is not resized after this, so the pointer stays valid. As the list
    // is sorted by ascending cost total, it ends on the most costly component that takes part.
    dmKitRateio::KrComponente* ultimo = nullptr;
    for (dmKitRateio::KrComponente& c : itens) {
      if (fora(c)) continue;
      // The stored price and total are the starting point, and they stand when the sum of the
      // costs already equals the value to spread.
      c.novoUnit = c.vlrUnit;
      c.novoTot = c.vlrTot;
      if (dmKitRateio::KrIgual(c.qtdNeg, 0)) {
        // Without a quantity there is nothing to divide the share by, so the unit price becomes 0
        // and the total stays as stored.
        c.novoUnit = 0;
      } else if (custo != aRatear) {
        // The component's share of the cost, taken from the value to spread.
        c.novoUnit =
            num::Dec(c.total).Vezes(aRatear).Dividido(custo).Dividido(num::Dec(c.qtdNeg)).Arredonda(casas).Valor();
        // The total is worked out again from the rounded unit price, so the totals together can
        // miss the kit's value by some cents. The step after the loop settles that difference.
        c.novoTot = DmEst().CalculaValorTotal(truncar, c.qtdNeg, c.novoUnit);
      }
      // Both amounts act as divisors below: the value to spread for the discount, the component's
      // total for its percentage. If either is zero, the component gets no discount.
      if (!aRatear.Zero() && !dmKitRateio::KrIgual(c.novoTot, 0)) {
        // The discount follows the component's part of the value. With a discount of 10 and a
        // value of 100, a component totalling 33.33 gets 3.333, rounded to 3.33.
        c.novoDesc = desconto.Vezes(num::Dec(c.novoTot)).Dividido(aRatear).Arredonda(2).Valor();
        c.novoPerc = num::Dec(c.novoDesc).BaseDe(num::Dec(c.novoTot)).Arredonda(4).Valor();
      } else {
        c.novoDesc = 0;
        c.novoPerc = 0;
      }
      // Unchanged rows are not written. The percentage is not compared, so a difference in
      // PERCDESC alone does not cause a write.
      if (!dmKitRateio::KrIgual(c.novoUnit, c.vlrUnit) || !dmKitRateio::KrIgual(c.novoTot, c.vlrTot) || !dmKitRateio::KrIgual(c.novoDesc, c.vlrDesc))
        grava(c);
      // Unchanged components count too, since the sums must cover everything that shares the
      // value.
      somaTot += num::Dec(c.novoTot);
      somaDesc += num::Dec(c.novoDesc);
      ultimo = &c;
    }
    // The component with the largest total takes what rounding left over.
    if (ultimo && (somaTot.Arredonda(2) != aRatear.Arredonda(2) || somaDesc.Arredonda(2) != desconto.Arredonda(2))) {
      // Three components of equal cost and quantity 1 sharing 100 get 33.33 each, 99.99 in all.
      // The last one becomes 100 + 33.33 - 99.99 = 33.34. Its unit price is left at 33.33.
      ultimo->novoTot =
          (aRatear.Arredonda(2) + num::Dec(ultimo->novoTot) - somaTot.Arredonda(2)).Arredonda(2).Valor();
      // The same correction for the discount: 10 shared as three times 3.33 gives 9.99, so the
      // last component ends with 10 + 3.33 - 9.99 = 3.34.
      ultimo->novoDesc =
          (desconto.Arredonda(2) + num::Dec(ultimo->novoDesc) - somaDesc.Arredonda(2)).Arredonda(2).Valor();
      // The percentage is worked out again from the corrected figures, unless the total is zero
      // and offers no base for it.
      if (!dmKitRateio::KrIgual(ultimo->novoTot, 0))
        ultimo->novoPerc = num::Dec(ultimo->novoDesc).BaseDe(num::Dec(ultimo->novoTot)).Arredonda(4).Valor();
      grava(*ultimo);
    }
  });
}

// ---- cuts and conferred quantities -------------------------------------------------

bool TdmKit::PropagaCorteComponentes(qint64 nuNota, int seqKit) {
  // Kit items are recognised by their links: an item not of use "D" that at least one other item
  // of the same note names as its origin. An item linked only to itself does not count.
  db::Query& pais = dmKitRateio::KrConsulta(
      *this, queCortePai, "queCortePai",
      {QStringLiteral("SELECT ITE.SEQUENCIA, COALESCE(ITE.QTDNEG, 0) AS QTDNEG,"),
       QStringLiteral("  COALESCE(ITE.QTDCONFERIDA, 0) AS QTDCONFERIDA, ITE.PENDENTE, ITE.FATURAR"),
       QStringLiteral("FROM TGFITE ITE"),
       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND COALESCE(ITE.USOPROD, ' ') <> 'D'"),
       QStringLiteral("AND (ITE.SEQUENCIA = :SEQUENCIA OR :TODAS = 1)"),
       QStringLiteral("AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"),
       QStringLiteral("  AND VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA"),
       QStringLiteral("  AND VAR.SEQUENCIA <> ITE.SEQUENCIA)"),
       QStringLiteral("ORDER BY ITE.SEQUENCIA")});
  // The conferred quantity keeps the proportion of the formula. A component with QTDFORMULA 6 in a
  // kit of 3, of which 2 were conferred, gets 6 / 3 * 2 = 4. The invoicing and pending flags are
  // copied from the kit item as they are.
  db::Query& filhos = dmKitRateio::KrConsulta(
      *this, updCorteFilhos, "updCorteFilhos",
      {QStringLiteral("UPDATE TGFITE SET FATURAR = :FATURAR, PENDENTE = :PENDENTE,"),
       QStringLiteral("  QTDCONFERIDA = COALESCE(QTDFORMULA, 0) / :QTDNEG * :QTDCONFERIDA"),
       QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA <> :SEQKIT"),
       QStringLiteral("AND SEQUENCIA IN (SELECT VAR.SEQUENCIA FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA"),
       QStringLiteral("  AND VAR.NUNOTAORIG = :NUNOTA AND VAR.SEQUENCIAORIG = :SEQKIT)")});

  pais.Close();
  pais.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  pais.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(seqKit);
  // A seqKit of 0 selects all the kit items of the note; any other value restricts the query to
  // that one item.
  pais.ParamByName(QStringLiteral("TODAS")).SetAsInteger(seqKit == 0 ? 1 : 0);
  pais.Open();
  struct Pai {
    int seq;
    double qtdNeg, conferida;
    QVariant pendente, faturar;
  };
  // The kit items are read completely and the query closed before the first update, so the updates
  // of TGFITE do not run under an open reading of the same table.
  std::vector<Pai> kits;
  for (pais.First(); !pais.Eof(); pais.Next())
    kits.push_back({static_cast<int>(conv::Inteiro(pais, "SEQUENCIA")), conv::Numero(pais, "QTDNEG"), conv::Numero(pais, "QTDCONFERIDA"),
                    pais.FieldByName(QStringLiteral("PENDENTE")).Value(),
                    pais.FieldByName(QStringLiteral("FATURAR")).Value()});
  pais.Close();

  // Tells that some component row was touched by an update, not that its values became different.
  bool mudou = false;
  // The components of all kits change together or not at all.
  Dm().dba.InOwnTransaction([&] {
    for (const Pai& k : kits) {
      // A kit of no quantity has nothing conferred to share out: its
      // components get 0 on both engines (instead of a division by zero).
      const bool semQtd = dmKitRateio::KrIgual(k.qtdNeg, 0);
      // For a kit of no quantity the binds are 1 and 0, so the statement computes QTDFORMULA / 1 *
      // 0 = 0. The flags are still passed on.
      const int n = dmKitRateio::KrExecuta(*this, filhos,
                              {{QStringLiteral("FATURAR"), conv::Txt(k.faturar.toString())},
                               {QStringLiteral("PENDENTE"), conv::Txt(k.pendente.toString())},
                               {QStringLiteral("QTDNEG"), conv::Num(semQtd ? 1 : k.qtdNeg)},
                               {QStringLiteral("QTDCONFERIDA"), conv::Num(semQtd ? 0 : k.conferida)},
                               {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                               {QStringLiteral("SEQKIT"), conv::Int(k.seq)}});
      // A kit whose update reaches no component leaves the answer as it was, so one kit with
      // components is enough for true.
      if (n > 0) mudou = true;
    }
  });
  return mudou;
}

// ---- inactive components -----------------------------------------------------------

bool TdmKit::TemComponenteInativo(qint64 nuNota) {
  // A component matters here while part of it is still open. With 10 negotiated, 4 delivered and 6
  // conferred nothing remains and the row is left out; with 5 conferred it counts. A null
  // delivered or conferred quantity is taken as 0.
  db::Query& q = dmKitRateio::KrConsulta(
      *this, queTemFilhoInativo, "queTemFilhoInativo",
      {QStringLiteral("SELECT ITE.SEQUENCIA FROM TGFITE ITE"),
       QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'D' AND PRO.ATIVO = 'N'"),
       QStringLiteral("AND ITE.PENDENTE = 'S'"),
       QStringLiteral("AND ITE.QTDNEG > COALESCE(ITE.QTDENTREGUE, 0) + COALESCE(ITE.QTDCONFERIDA, 0)")});
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  // One row is enough for the answer; which component it is does not matter to this check.
  const bool tem = !q.IsEmpty();
  q.Close();
  return tem;
}

// ---- partner-owned raw materials of a production item ------------------------------

bool TdmKit::BuscaMPTerceirosProducao(qint64 nuNota, int sequencia, int atualEstoque, int codCFO, int codParc,
                                      int codProd, int codLocal, const QString& controle,
                                      const QString& atualEstTerc, const QString& statusNota,
                                      const QString& modoLocal, double quantidade) {
  // Removes the components linked to this item alone; those of other items of the note stay. It
  // finds them through TGFVAR, so it has to run while their links still exist.
  db::Query& del = dmKitRateio::KrConsulta(
      *this, delMP, "delMP",
      {QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND USOPROD = 'D'"),
       QStringLiteral("AND SEQUENCIA <> :SEQUENCIA"),
       QStringLiteral("AND SEQUENCIA IN (SELECT VAR.SEQUENCIA FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA"),
       QStringLiteral("  AND VAR.NUNOTAORIG = :NUNOTA AND VAR.SEQUENCIAORIG = :SEQUENCIA)")});
  // Gives one row for each partner-owned raw material linked to a matching production, a note of
  // movement "F" of the same partner with the same product and control. PA is the item produced,
  // MP the raw material that went into it.
  db::Query& prod = dmKitRateio::KrConsulta(
      *this, queProducao, "queProducao",
      {QStringLiteral("SELECT PA.QTDNEG AS PAQTDNEG, MP.CODPROD, MP.CODLOCALORIG, MP.CONTROLE,"),
       QStringLiteral("  MP.QTDNEG AS MPQTDNEG, CAB.NUNOTA"),
       QStringLiteral("FROM TGFCAB CAB"),
       QStringLiteral("INNER JOIN TGFITE PA ON PA.NUNOTA = CAB.NUNOTA"),
       QStringLiteral("INNER JOIN TGFVAR VAR ON VAR.NUNOTA = CAB.NUNOTA AND VAR.NUNOTAORIG = CAB.NUNOTA"),
       QStringLiteral("  AND VAR.SEQUENCIAORIG = PA.SEQUENCIA AND VAR.SEQUENCIA <> PA.SEQUENCIA"),
       QStringLiteral("INNER JOIN TGFITE MP ON MP.NUNOTA = VAR.NUNOTA AND MP.SEQUENCIA = VAR.SEQUENCIA"),
       QStringLiteral("WHERE CAB.TIPMOV = 'F' AND CAB.CODPARC = :CODPARC"),
       QStringLiteral("AND PA.CODPROD = :CODPROD AND PA.CONTROLE = :CONTROLE AND MP.TERCEIROS = 'S'"),
       QStringLiteral("ORDER BY CAB.NUNOTA, PA.SEQUENCIA, MP.SEQUENCIA")});
  // Only the item rows are named in FROM, so the row lock falls on the
  // entry items alone: a second session wanting the same entries waits
  // until this one ends.
  db::Query& ent = dmKitRateio::KrConsulta(
      *this, queEntradas, "queEntradas",
      {QStringLiteral("SELECT ITE.NUNOTA,"),
       QStringLiteral("  (SELECT CAB.DTNEG FROM TGFCAB CAB WHERE CAB.NUNOTA = ITE.NUNOTA) AS DTNEG,"),
       QStringLiteral("  (SELECT CAB.NUMNOTA FROM TGFCAB CAB WHERE CAB.NUNOTA = ITE.NUNOTA) AS NUMNOTA,"),
       // What notes not yet confirmed already took of the entry (their links
       // to it) is not there any more: confirmation alone raises QTDENTREGUE.
       QStringLiteral("  ITE.SEQUENCIA, ITE.QTDNEG, ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)"),
       QStringLiteral("  - COALESCE((SELECT SUM(VAR.QTDATENDIDA) FROM TGFVAR VAR, TGFCAB PEN"),
       QStringLiteral("     WHERE VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA"),
       QStringLiteral("     AND PEN.NUNOTA = VAR.NUNOTA AND PEN.STATUSNOTA <> 'L'), 0)"),
       QStringLiteral("  AS QTDRESTANTE,"),
       QStringLiteral("  ITE.VLRUNIT, ITE.CODCFO, ITE.CODVOL, COALESCE(ITE.ALIQICMS, 0) AS ALIQICMS,"),
       QStringLiteral("  COALESCE(ITE.BASEICMS, 0) AS BASEICMS, ITE.VLRTOT, ITE.CODLOCALORIG"),
       QStringLiteral("FROM TGFITE ITE"),
       QStringLiteral("WHERE ITE.CODPROD = :CODPROD AND ITE.CONTROLE = :CONTROLE AND ITE.PENDENTE = 'S'"),
       QStringLiteral("AND ITE.NUNOTA IN (SELECT CAB.NUNOTA FROM TGFCAB CAB"),
       QStringLiteral("  INNER JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
       QStringLiteral("  WHERE CAB.CODPARC = :CODPARC AND CAB.PENDENTE = 'S' AND TPO.ATUALESTTERC = 'T')"),
       QStringLiteral("ORDER BY 2, 3, ITE.NUNOTA, ITE.SEQUENCIA")});
  // The lock clause is added once, to the text as held above.
  const QString trava = Dm().dba.GetDialect().RowLockSql();
  // The dataset and its text outlive the call, so without the endsWith test a second call would
  // append the clause again and break the statement. A dialect that gives no clause leaves the
  // text as it is.
  if (!trava.isEmpty() && !ent.SQL.last().endsWith(trava)) ent.SQL.last() += trava;

  TdmProd& produtos = CriarDmProd();
  // Spaces and lower case in the caller's value are evened out once, so the comparisons in the
  // loop can be exact.
  const QString modo = modoLocal.trimmed().toUpper();
  bool incluiu = false;

  Dm().dba.InOwnTransaction([&] {
    // The raw materials this item received before go, and their links with
    // them: a later run may give their sequences to new items.
    const conv::Binds chave{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}};
    // The sequences are noted before the delete, because afterwards the join of item and link that
    // identifies them no longer exists.
    QList<qint64> antigos;
    {
      db::Query q(nullptr, &Dm().dba);
      q.SQL = QStringList{QStringLiteral("SELECT ITE.SEQUENCIA FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA"),
                          QStringLiteral("AND ITE.USOPROD = 'D' AND ITE.SEQUENCIA <> :SEQUENCIA"),
                          QStringLiteral("AND ITE.SEQUENCIA IN (SELECT VAR.SEQUENCIA FROM TGFVAR VAR"),
                          QStringLiteral("  WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :NUNOTA"),
                          QStringLiteral("  AND VAR.SEQUENCIAORIG = :SEQUENCIA)")};
      q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
      q.Open();
      // Reading starts at the row Open stands on, so First is not needed. The query itself goes
      // away with the enclosing block, before the deletes run.
      for (; !q.Eof(); q.Next()) antigos << conv::Inteiro(q, "SEQUENCIA");
    }
    // Items go first and links second. With the links already gone, the subselect of this
    // statement would match nothing and the old items would stay.
    dmKitRateio::KrExecuta(*this, del, chave);
    // All links of a removed item go, including the one to the partner's entry. That gives the
    // quantity back: QTDRESTANTE subtracts the links of notes not yet confirmed, so this run can
    // take the same entries again.
    for (qint64 s : antigos)
      Dm().dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(s)}});
    // Opened after the deletes so that it does not hold removed rows, and left open so that the
    // GravaVinculo calls below append through it instead of opening it each time.
    dmKitRateio::KrAbreVinculos(*this, nuNota, sequencia);

    prod.Close();
    prod.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
    prod.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    prod.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
    prod.Open();
    // Copied out in full, since the loop below opens other datasets and inserts into TGFITE, the
    // table this query reads. An empty list means no matching production: the old raw materials
    // are gone and the method returns false.
    std::vector<dmKitRateio::KrProducao> producoes;
    for (prod.First(); !prod.Eof(); prod.Next())
      producoes.push_back({conv::Numero(prod, "PAQTDNEG"), conv::Numero(prod, "MPQTDNEG"), static_cast<int>(conv::Inteiro(prod, "CODPROD")),
                           static_cast<int>(conv::Inteiro(prod, "CODLOCALORIG")), dmKitRateio::KrTxt(prod, "CONTROLE"),
                           conv::Inteiro(prod, "NUNOTA")});
    prod.Close();

    for (const dmKitRateio::KrProducao& p : producoes) {
      // AbreNota locks the note's header row, so no other session takes
      // these sequences before this transaction ends.
      int seq = AbreNota(nuNota) + 1;
      // The new rows take the company of the note's header, not that of the production or of the
      // partner's entry.
      const qint64 codEmp =
          Dm().dba.SelectValue(QStringLiteral("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                               {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
              .toLongLong();
      // Scales the production to the quantity wanted. If 10 units were made with 4 of the raw
      // material, 25 units need 4 / 10 * 25 = 10.
      double necessario = p.qtdMP / p.qtdProduzida * quantidade;

      ent.Close();
      ent.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
      ent.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(p.codProd);
      ent.ParamByName(QStringLiteral("CONTROLE")).SetAsString(p.controle);
      ent.Open();
      // Entries are used from the oldest negotiation date on, and the loop stops as soon as the
      // need is met, so one raw material may become several items of the note.
      for (ent.First(); !ent.Eof() && necessario > 0; ent.Next()) {
        // Stays 0 for a product that does not work with locations, and also for a mode other than
        // the three below: "P" takes the location of the production, "E" that of the entry, "S"
        // the one given by the caller.
        int local = 0;
        if (produtos.UsaLocal(p.codProd)) {
          if (modo == QLatin1String("P"))
            local = p.codLocal;
          else if (modo == QLatin1String("E"))
            local = static_cast<int>(conv::Inteiro(ent, "CODLOCALORIG"));
          else if (modo == QLatin1String("S"))
            local = codLocal;
        }
        // What is left after deliveries and after links of unconfirmed notes, which include the
        // rows this run has already inserted if the note itself is not confirmed.
        const double restante = conv::Numero(ent, "QTDRESTANTE");
        if (Arredonda(restante, 6) <= 0) continue;  // all of it taken already
        const double baseEntrada = conv::Numero(ent, "BASEICMS");
        double qtdNeg = 0, baseIcms = 0;
        // Decides between emptying the entry and taking part of it. With 10 needed and entries of
        // 6 and 8 left, the first gives its 6 and the need falls to 4; the second gives 4 and the
        // search ends.
        if (Arredonda(necessario, 6) >= Arredonda(restante, 6)) {
          qtdNeg = restante;
          necessario -= restante;
          baseIcms = baseEntrada;
        } else {
          qtdNeg = necessario;
          necessario = 0;
          // A partly used entry gives its ICMS base in proportion to its full negotiated quantity.
          // Taking 4 of an entry of 8 with a base of 40 gives 20.
          baseIcms = Arredonda(qtdNeg * baseEntrada / conv::Numero(ent, "QTDNEG"), 2);
        }
        const double vlrUnit = conv::Numero(ent, "VLRUNIT");
        const double vlrTot = Arredonda(vlrUnit * qtdNeg, 2);
        const double aliqIcms = conv::Numero(ent, "ALIQICMS");
        // The base may not exceed the value of the row, and the tax below is taken on the reduced
        // base. For 4 units at 5.00 the total is 20; a base of 50 is lowered to 20, and a rate of
        // 18 gives 3.60.
        if (baseIcms > vlrTot) baseIcms = vlrTot;
        const double vlrIcms = Arredonda(aliqIcms * baseIcms / 100, 2);

        // Price, unit and tax rate come from the partner's entry, while CODCFO and the stock
        // settings come from the caller. Use "D", together with the link written below, is what
        // lets a later run find and replace this row.
        Dm().dba.ExecSQL(
            QStringLiteral(
                "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, USOPROD, "
                "SOLCOMPRA, TERCEIROS, ATUALESTTERC, STATUSNOTA, ATUALESTOQUE, PENDENTE, RESERVA, QTDNEG, "
                "QTDCONFERIDA, QTDENTREGUE, VLRUNIT, VLRTOT, VLRDESC, ALIQICMS, BASEICMS, VLRICMS, BASESUBSTIT, "
                "VLRSUBST, BASEIPI, VLRIPI, CODCFO, CODUSU, DTALTER) VALUES (:NUNOTA, :SEQUENCIA, :CODEMP, "
                ":CODPROD, :CODLOCALORIG, :CONTROLE, :CODVOL, 'D', 'N', 'S', :ATUALESTTERC, :STATUSNOTA, "
                ":ATUALESTOQUE, 'N', 'N', :QTDNEG, 0, 0, :VLRUNIT, :VLRTOT, 0, :ALIQICMS, :BASEICMS, :VLRICMS, 0, "
                "0, 0, 0, :CODCFO, :CODUSU, :DTALTER)"),
            {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
             {QStringLiteral("SEQUENCIA"), conv::Int(seq)},
             {QStringLiteral("CODEMP"), conv::Int(codEmp)},
             {QStringLiteral("CODPROD"), conv::Int(p.codProd)},
             {QStringLiteral("CODLOCALORIG"), conv::Int(local)},
             {QStringLiteral("CONTROLE"), conv::Txt(p.controle)},
             {QStringLiteral("CODVOL"), {ent.FieldByName(QStringLiteral("CODVOL")).Value(), db::FieldType::String}},
             {QStringLiteral("ATUALESTTERC"), conv::Txt(atualEstTerc)},
             {QStringLiteral("STATUSNOTA"), conv::Txt(statusNota)},
             {QStringLiteral("ATUALESTOQUE"), conv::Int(atualEstoque)},
             {QStringLiteral("QTDNEG"), conv::Num(qtdNeg)},
             {QStringLiteral("VLRUNIT"), conv::Num(vlrUnit)},
             {QStringLiteral("VLRTOT"), conv::Num(vlrTot)},
             {QStringLiteral("ALIQICMS"), conv::Num(aliqIcms)},
             {QStringLiteral("BASEICMS"), conv::Num(baseIcms)},
             {QStringLiteral("VLRICMS"), conv::Num(vlrIcms)},
             {QStringLiteral("CODCFO"), conv::Int(codCFO)},
             {QStringLiteral("CODUSU"), conv::Int(Dm().CodUsuLogado)},
             {QStringLiteral("DTALTER"), {os::ToQDateTime(DataHora), db::FieldType::DateTime}}});

        // Each new item gets two links. This one ties it to the production item, with quantity 0;
        // the next ties it to the partner's entry with the quantity taken, which is the figure
        // that QTDRESTANTE subtracts while the note is unconfirmed.
        GravaVinculo(nuNota, seq, nuNota, sequencia, 0, statusNota);
        GravaVinculo(nuNota, seq, conv::Inteiro(ent, "NUNOTA"), static_cast<int>(conv::Inteiro(ent, "SEQUENCIA")), qtdNeg,
                     statusNota);
        incluiu = true;
        // Sequences advance by two within one raw material, and the next raw material starts right
        // after the highest one in use. If the note ended at 7, two entries become 8 and 10, and
        // the next raw material starts at 11.
        seq += 2;
      }
      ent.Close();
      // The entries ran out before the need was met. The exception leaves the transaction block,
      // so when the transaction was started here the deletes and the rows already inserted are
      // undone as well.
      if (necessario > 0)
        throw Exception(QStringLiteral("Não encontramos MP de Terceiros suficiente p/a produção.") +
                        QLatin1Char('\n') + produtos.DescrProd(p.codProd) + QLatin1Char('\n') +
                        QStringLiteral("NUNota da produção: ") + QString::number(p.nuNota));
    }
  });
  return incluiu;
}

// ---- links -------------------------------------------------------------------------

void TdmKit::CopiaVinculo(qint64 nuNota, int sequencia, int novaSequencia, double quantidade,
                          const QString& statusNota) {
  // Only the first link, by origin note and sequence, is copied. An item with several origins
  // passes on the lowest one.
  db::Query& q = dmKitRateio::KrAbreVinculos(*this, nuNota, sequencia);
  // An item without links has nothing to pass on, and the new sequence is left without a link too.
  if (q.IsEmpty()) return;
  q.First();
  // Taken into locals before the call, because GravaVinculo appends through this same dataset and
  // so moves it off the row being read.
  const qint64 nuNotaOrig = conv::Inteiro(q, "NUNOTAORIG");
  const int sequenciaOrig = static_cast<int>(conv::Inteiro(q, "SEQUENCIAORIG"));
  GravaVinculo(nuNota, novaSequencia, nuNotaOrig, sequenciaOrig, quantidade, statusNota);
}

// Public name for writing a single link; it adds no check of its own and passes an error from the
// write on to the caller.
void TdmKit::IncluiVinculo(qint64 nuNota, int sequencia, qint64 nuNotaOrig, int sequenciaOrig, double qtdAtendida,
                           const QString& statusNota) {
  GravaVinculo(nuNota, sequencia, nuNotaOrig, sequenciaOrig, qtdAtendida, statusNota);
}

// The row may be appended through rows opened for another item, as in CopiaVinculo, since all the
// key fields are set here. No transaction is started, so a caller that needs the link and its item
// to stand or fall together must hold one open.
void TdmKit::GravaVinculo(qint64 nuNota, int sequencia, qint64 nuNotaOrig, int sequenciaOrig, double qtdAtendida,
                          const QString& statusNota) {
  // Appended through the link rows open, or those of the item itself.
  db::Query& q = queVarOrigLote && queVarOrigLote->Active() ? *queVarOrigLote : dmKitRateio::KrAbreVinculos(*this, nuNota, sequencia);
  q.Append();
  q.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.FieldByName(QStringLiteral("NUNOTAORIG")).SetAsInteger(nuNotaOrig);
  q.FieldByName(QStringLiteral("SEQUENCIAORIG")).SetAsInteger(sequenciaOrig);
  q.FieldByName(QStringLiteral("QTDATENDIDA")).SetAsFloat(qtdAtendida);
  // The attended cost and the production order start at zero for every link written here, whatever
  // its origin.
  q.FieldByName(QStringLiteral("CUSATEND")).SetAsFloat(0);
  q.FieldByName(QStringLiteral("ORDEMPROD")).SetAsInteger(0);
  q.FieldByName(QStringLiteral("STATUSNOTA")).SetAsString(statusNota);
  try {
    q.Post();
  } catch (...) {
    // The dataset is shared by later calls. Dropping the failed row keeps it from staying in the
    // middle of an insert, and the error still reaches the caller so that its transaction can be
    // rolled back.
    q.Cancel();
    throw;
  }
}
