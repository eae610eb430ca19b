// The item listing of a note of 5,000 items ("Visualizar..." of the item
// grid: the items in landscape, with totals and the row count) rendered to
// the report engine's text dump, beside a plain query of the same rows
// writing one line per item: rows per second.
//
//   ./dv_bench_listagem_itens   (PostgreSQL as well when DV_TEST_PG names a
//                                server, as for the tests: tools/pgtest start)
#include <QElapsedTimer>

#include "base/report/dmRelatImpressao.h"
#include "bench/NotaBench.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"

namespace {

constexpr int kItens = 5000;
constexpr int kProdutos = 200;

// A sales order of company 1 with kItens items of kProdutos products.
void PreparaNota(db::Connection& c, db::Engine engine) {
  bench::PreparaNota(c, engine, bench::Pedido(kItens, kProdutos));
}

// The tab set up once; each run lists its items to the text dump.
void BM_ListagemItens(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_lit"));
  PreparaNota(dm.dba, engine);
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  bench::AbaNota nota(dm, QLatin1Char('P'));
  TfrmNotaItensGrade& aba = nota.Aba();
  qint64 tamanho = 0;
  const auto antes = TdmRelatImpressao::ExibePreview;
  TdmRelatImpressao::ExibePreview = [&tamanho](rel::Relatorio& r) {
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    tamanho = d.resultado.size();
  };
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    try {
      aba.popVisualizarClick();
    } catch (const Exception& e) {
      TdmRelatImpressao::ExibePreview = antes;
      bench::Falha(state, e.Message());
      return;
    }
    if (tamanho == 0) {
      TdmRelatImpressao::ExibePreview = antes;
      bench::Falha(state, QStringLiteral("nothing listed"));
      return;
    }
    bench::Registra(state, QStringLiteral("listagem %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kItens, "linhas/s");
    state.counters["bytes"] = static_cast<double>(tamanho);
  }
  TdmRelatImpressao::ExibePreview = antes;
}

// The peer: the same rows by a plain query, one text line per item.
void BM_ConsultaSimples(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_liq"));
  PreparaNota(dm.dba, engine);
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA > 0 ORDER BY SEQUENCIA")};
    q.Open();
    QString texto;
    int linhas = 0;
    for (; !q.Eof(); q.Next(), ++linhas) {
      QStringList campos;
      for (int c = 0; c < q.FieldCount(); ++c) campos << q.Fields(c).AsString();
      texto += campos.join(QLatin1Char(';')) + QLatin1Char('\n');
    }
    if (linhas != kItens) {
      bench::Falha(state, QStringLiteral("%1 rows in the query").arg(linhas));
      return;
    }
    bench::Registra(state, QStringLiteral("consulta %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kItens, "linhas/s");
    state.counters["bytes"] = static_cast<double>(texto.size());
  }
}

const bench::LadoBench kListagem{"BM_ListagemItens", BM_ListagemItens, "listagem", "item listing"};
const bench::LadoBench kConsulta{"BM_ConsultaSimples", BM_ConsultaSimples, "consulta", "plain query"};

}  // namespace

int main(int argc, char** argv) { return bench::ExecutaComparacao(argc, argv, kListagem, kConsulta, "rows/s"); }
