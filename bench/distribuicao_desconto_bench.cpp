// The header's "% Desconto" spread over the items of a sale of 2,000 items
// ("Distribuir Desconto entre os Produtos" of the note header, through the
// products tab's walk: each item's percentage and discount recomputed, its
// taxes cleared and recomputed and the item stored, in one unit of work;
// then the header's discount cleared and its totals recomputed). Beside it,
// the plain loop a programmer would write for the same result: one query of
// the items, one prepared UPDATE of percentage and discount per item, one
// commit. Items per second.
//
//   ./dv_bench_distribuicao_desconto   (PostgreSQL as well when DV_TEST_PG
//                                       names a server: tools/pgtest start)
#include <QElapsedTimer>

#include "bench/NotaBench.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

void RegistraNotaItens();

namespace {

constexpr int kItens = 2000;

// Sale 500 of company 1 to partner 50: item I of product I, two units at
// 10.00 with no discount of its own; 5 % on the header.
void PreparaVenda(db::Connection& c, db::Engine engine) {
  bench::PreparaNota(
      c, engine,
      {.itens = kItens,
       .produtos = kItens,
       .parceiro = true,
       .produto = {{QStringLiteral("TIPLANCNOTA"), QStringLiteral("'Q'")},
                   {QStringLiteral("DECVLR"), QStringLiteral("2")},
                   {QStringLiteral("DECQTD"), QStringLiteral("2")},
                   {QStringLiteral("DESCMAX"), QStringLiteral("100")}},
       .top = {{QStringLiteral("CALCICMS"), QStringLiteral("'A'")}, {QStringLiteral("ATUALFIN"), QStringLiteral("0")}},
       .cabecalho = {{QStringLiteral("VLRNOTA"), QStringLiteral("40000")},
                     {QStringLiteral("PERCDESC"), QStringLiteral("5")},
                     {QStringLiteral("CODNAT"), QStringLiteral("1")},
                     {QStringLiteral("CODCENCUS"), QStringLiteral("1")}},
       .item = {{QStringLiteral("CODPROD"), QStringLiteral("I")},
                {QStringLiteral("QTDNEG"), QStringLiteral("2")},
                {QStringLiteral("VLRUNIT"), QStringLiteral("10")},
                {QStringLiteral("VLRTOT"), QStringLiteral("20")},
                {QStringLiteral("PERCDESC"), QStringLiteral("0")},
                {QStringLiteral("VLRDESC"), QStringLiteral("0")}}});
}

// Each run starts from items without discount and 5 % on the header.
void Reinicia(db::Connection& c) {
  c.ExecSQL(QStringLiteral("UPDATE TGFITE SET PERCDESC = 0, VLRDESC = 0 WHERE NUNOTA = 500"));
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PERCDESC = 5 WHERE NUNOTA = 500"));
}

double SomaDescontos(db::Connection& c) {
  return c.SelectValue(QStringLiteral("SELECT SUM(VLRDESC) FROM TGFITE WHERE NUNOTA = 500")).toDouble();
}

void BM_DistribuiDesconto(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_dsd"));
  PreparaVenda(dm.dba, engine);
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  RegistraNotaItens();
  ui::ScopedScript roteiro;
  TfrmResumo resumo(nullptr, QLatin1Char('V'));
  resumo.SetPodeIncluir(true);
  resumo.SetPodeAlterar(true);
  for (auto _ : state) {
    Reinicia(dm.dba);
    resumo.AbrirNota(500, QLatin1Char('V'));
    QElapsedTimer t;
    t.start();
    try {
      resumo.popDistribuiDescontoentreosProdutosClick();
    } catch (const Exception& e) {
      bench::Falha(state, e.Message());
      return;
    }
    const double segundos = t.nsecsElapsed() / 1e9;
    if (SomaDescontos(dm.dba) < kItens * 0.99) {
      bench::Falha(state, QStringLiteral("discount not spread"));
      return;
    }
    bench::Registra(state, QStringLiteral("DistribuiDesconto %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    segundos, kItens, "itens/s");
  }
  RegistroDmNumeracao::Registra({});
}

// The peer: the items in one query, one prepared UPDATE of percentage and
// discount per item, the header's percentage cleared, one commit.
void BM_LacoSimples(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_dsl"));
  PreparaVenda(dm.dba, engine);
  for (auto _ : state) {
    Reinicia(dm.dba);
    QElapsedTimer t;
    t.start();
    db::Transaction tr(dm.dba);
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT SEQUENCIA, PERCDESC, VLRTOT FROM TGFITE WHERE NUNOTA = 500 ORDER BY SEQUENCIA")};
    q.Open();
    for (; !q.Eof(); q.Next()) {
      num::Decimal perc = num::Dec(q.FieldByName(QStringLiteral("PERCDESC")).AsFloat()) + num::Decimal::Inteiro(5);
      if (perc > num::Decimal::Inteiro(100)) perc = num::Decimal::Inteiro(100);
      const num::Decimal desc = num::Dec(q.FieldByName(QStringLiteral("VLRTOT")).AsFloat()).Percentual(perc).Arredonda(2);
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET PERCDESC = :P, VLRDESC = :D WHERE NUNOTA = 500 AND SEQUENCIA = :S"),
                     {{QStringLiteral("P"), db::BoundValue{perc.Valor()}},
                      {QStringLiteral("D"), db::BoundValue{desc.Valor()}},
                      {QStringLiteral("S"), db::BoundValue{q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()}}});
    }
    q.Close();
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PERCDESC = 0, VLRDESCTOT = 0 WHERE NUNOTA = 500"));
    tr.Commit();
    bench::Registra(state, QStringLiteral("Laço simples %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kItens, "itens/s");
  }
}

const bench::LadoBench kDistribui{"BM_DistribuiDesconto", BM_DistribuiDesconto, "DistribuiDesconto",
                                  "header discount spread over the items"};
const bench::LadoBench kLaco{"BM_LacoSimples", BM_LacoSimples, "Laço simples", "one query, one UPDATE per item"};

}  // namespace

int main(int argc, char** argv) { return bench::ExecutaComparacao(argc, argv, kDistribui, kLaco, "items/s"); }
