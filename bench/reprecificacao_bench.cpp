// The repricing walk of the products tab (`ReprecificaItens`, run when the
// header's partner, company, seller or negotiation type changes) over a
// sale of 2,000 items, every item entered with a price table version: each
// item's price looked up again, its taxes cleared and recomputed and the
// item stored, in one unit of work. Beside it, the plain loop a programmer
// would write for the same result: one query of the items with their table
// prices, one prepared UPDATE per item, one commit. Items per second.
//
//   ./dv_bench_reprecificacao   (PostgreSQL as well when DV_TEST_PG names a
//                                server, as for the tests: tools/pgtest start)
#include <QElapsedTimer>

#include "bench/NotaBench.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace {

constexpr int kItens = 2000;

// Sale 500 of company 1 to partner 50: item I of product I, two units at the
// price of table 0, version 5.
void PreparaVenda(db::Connection& c, db::Engine engine) {
  bench::PreparaNota(
      c, engine,
      {.itens = kItens,
       .produtos = kItens,
       .tipoVenda = true,
       .parceiro = true,
       .produto = {{QStringLiteral("TIPLANCNOTA"), QStringLiteral("'Q'")},
                   {QStringLiteral("DECVLR"), QStringLiteral("2")},
                   {QStringLiteral("DECQTD"), QStringLiteral("2")}},
       .top = {{QStringLiteral("CALCICMS"), QStringLiteral("'A'")},
               {QStringLiteral("USARPRECOCUSTO"), QStringLiteral("'T'")}},
       .cabecalho = {{QStringLiteral("CODTIPVENDA"), QStringLiteral("1")},
                     {QStringLiteral("DHTIPVENDA"), QStringLiteral(":DH")}},
       .item = {{QStringLiteral("CODPROD"), QStringLiteral("I")},
                {QStringLiteral("QTDNEG"), QStringLiteral("2")},
                {QStringLiteral("VLRUNIT"), QStringLiteral("1")},
                {QStringLiteral("VLRTOT"), QStringLiteral("2")},
                {QStringLiteral("NUTAB"), QStringLiteral("5")}},
       .ajustes = [](db::Connection& c) {
         bench::TabelaPrecos(c, 0);
         c.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('RECPRECOTPV', 0, 1)"));
       }});
}

// Each run moves every table price by one cent, so that every item changes.
void MudaPrecos(db::Connection& c, int rodada) {
  c.ExecSQL(QStringLiteral("UPDATE TGFEXC SET VLRVENDA = 10 + CODPROD + :D WHERE NUTAB = 5"),
            {{QStringLiteral("D"), db::BoundValue{rodada % 2 == 0 ? 0.01 : 0.02}}});
}

double SomaUnitarios(db::Connection& c) {
  return c.SelectValue(QStringLiteral("SELECT SUM(VLRUNIT) FROM TGFITE WHERE NUNOTA = 500")).toDouble();
}

void BM_ReprecificaItens(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_rpi"));
  PreparaVenda(dm.dba, engine);
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  bench::AbaNota nota(dm, QLatin1Char('V'), true);
  TfrmNotaItensGrade& aba = nota.Aba();
  aba.AtualizaItens();
  int rodada = 0;
  for (auto _ : state) {
    MudaPrecos(dm.dba, ++rodada);
    QElapsedTimer t;
    t.start();
    try {
      aba.ReprecificaItens();
    } catch (const Exception& e) {
      bench::Falha(state, e.Message());
      return;
    }
    const double segundos = t.nsecsElapsed() / 1e9;
    if (SomaUnitarios(dm.dba) < kItens * 10) {
      bench::Falha(state, QStringLiteral("items not repriced"));
      return;
    }
    bench::Registra(state, QStringLiteral("ReprecificaItens %1").arg(QLatin1String(bench::NomeMotor(engine))), segundos,
                    kItens, "itens/s");
  }
}

// The peer: the items with their table prices in one query, one prepared
// UPDATE of price and total per item, one commit.
void BM_LacoSimples(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_rpl"));
  PreparaVenda(dm.dba, engine);
  int rodada = 0;
  for (auto _ : state) {
    MudaPrecos(dm.dba, ++rodada);
    QElapsedTimer t;
    t.start();
    db::Transaction tr(dm.dba);
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT ITE.SEQUENCIA, ITE.QTDNEG, EXC.VLRVENDA FROM TGFITE ITE JOIN TGFEXC EXC "
                            "ON EXC.NUTAB = ITE.NUTAB AND EXC.CODPROD = ITE.CODPROD AND EXC.CODLOCAL = 0 "
                            "WHERE ITE.NUNOTA = 500 ORDER BY ITE.SEQUENCIA")};
    q.Open();
    for (; !q.Eof(); q.Next()) {
      const num::Decimal preco = num::Dec(q.FieldByName(QStringLiteral("VLRVENDA")).AsFloat()).Arredonda(2);
      const num::Decimal total = (preco * num::Dec(q.FieldByName(QStringLiteral("QTDNEG")).AsFloat())).Arredonda(2);
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET VLRUNIT = :P, VLRTOT = :T WHERE NUNOTA = 500 AND SEQUENCIA = :S"),
                     {{QStringLiteral("P"), db::BoundValue{preco.Valor()}},
                      {QStringLiteral("T"), db::BoundValue{total.Valor()}},
                      {QStringLiteral("S"), db::BoundValue{q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()}}});
    }
    q.Close();
    tr.Commit();
    bench::Registra(state, QStringLiteral("Laço simples %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kItens, "itens/s");
  }
}

const bench::LadoBench kReprecifica{"BM_ReprecificaItens", BM_ReprecificaItens, "ReprecificaItens",
                                    "repricing walk of the products tab"};
const bench::LadoBench kLaco{"BM_LacoSimples", BM_LacoSimples, "Laço simples", "one query, one UPDATE per item"};

}  // namespace

int main(int argc, char** argv) { return bench::ExecutaComparacao(argc, argv, kReprecifica, kLaco, "items/s"); }
