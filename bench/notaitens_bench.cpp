// A note of 2,000 items opened in the products tab of the note header and
// scrolled from the first row to the last, every visible cell read as the
// grid shows it, beside a plain query of the same rows reading every column:
// rows per second.
//
//   ./dv_bench_notaitens   (PostgreSQL as well when DV_TEST_PG names a
//                           server, as for the tests: tools/pgtest start)
#include <QElapsedTimer>

#include "bench/NotaBench.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"

namespace {

constexpr int kItens = 2000;
constexpr int kProdutos = 200;

// A sales order of company 1 with kItens items of kProdutos products.
void PreparaNota(db::Connection& c, db::Engine engine) {
  bench::PreparaNota(c, engine, bench::Pedido(kItens, kProdutos));
}

// The tab: made and set up as the header does, opened on the note, then
// every row made current and every visible cell read through the grid's
// model.
void BM_AbaItens(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_ite"));
  PreparaNota(dm.dba, engine);
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    qint64 celulas = 0;
    try {
      bench::AbaNota nota(dm, QLatin1Char('P'));
      TfrmNotaItensGrade& aba = nota.Aba();
      db::GridModel& m = *aba.modelo;
      db::DataSet& ds = *aba.dsetSingle;
      int linha = 0;
      for (ds.First(); !ds.Eof(); ds.Next(), ++linha)
        for (int c = 0; c < m.columnCount(); ++c)
          if (m.data(m.index(linha, c), Qt::DisplayRole).isValid()) ++celulas;
      if (linha != kItens) {
        bench::Falha(state, QStringLiteral("%1 rows in the tab").arg(linha));
        return;
      }
    } catch (const Exception& e) {
      bench::Falha(state, e.Message());
      return;
    }
    bench::Registra(state, QStringLiteral("aba %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kItens, "linhas/s");
    state.counters["celulas"] = static_cast<double>(celulas);
  }
}

// The peer: the same rows by a plain query, every column read.
void BM_ConsultaSimples(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_itq"));
  PreparaNota(dm.dba, engine);
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA > 0 ORDER BY SEQUENCIA")};
    q.Open();
    int linhas = 0;
    qint64 lidos = 0;
    for (; !q.Eof(); q.Next(), ++linhas)
      for (int c = 0; c < q.FieldCount(); ++c)
        if (!q.Fields(c).AsString().isNull()) ++lidos;
    if (linhas != kItens) {
      bench::Falha(state, QStringLiteral("%1 rows in the query").arg(linhas));
      return;
    }
    bench::Registra(state, QStringLiteral("consulta %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kItens, "linhas/s");
    state.counters["lidos"] = static_cast<double>(lidos);
  }
}

const bench::LadoBench kAba{"BM_AbaItens", BM_AbaItens, "aba", "item tab"};
const bench::LadoBench kConsulta{"BM_ConsultaSimples", BM_ConsultaSimples, "consulta", "plain query"};

}  // namespace

int main(int argc, char** argv) { return bench::ExecutaComparacao(argc, argv, kAba, kConsulta, "rows/s"); }
