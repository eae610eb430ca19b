// A note of 2,000 items opened in the products tab of the note header and
// scrolled from the first row to the last, every visible cell read as the
// grid shows it, beside a plain query of the same rows reading every column:
// rows per second.
//
//   ./dv_bench_notaitens   (PostgreSQL as well when DV_TEST_PG names a
//                           server, as for the tests: tools/pgtest start)
#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>

#include "base/TovQuery.h"
#include "bench/BancoBench.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/dmProd.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"

namespace {

constexpr int kItens = 2000;
constexpr int kProdutos = 200;

// A sales order of company 1 with kItens items of kProdutos products.
void PreparaNota(db::Connection& c, db::Engine engine) {
  bench::CriaTabelaNumeros(c, engine, kItens);
  const QList<QPair<QString, db::BoundValue>> dh{
      {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
      {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
  c.ExecSQL(QStringLiteral(
      "INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST, TIPLANCNOTA, CODVOL) "
      "SELECT I, 'PRODUTO ' || CAST(I AS VARCHAR(10)), 0, 'R', 'S', 'N', 'A', 'UN' FROM BENCHN WHERE I <= %1")
                .arg(kProdutos));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, CALCICMS) "
                           "VALUES (10, :DH, 'P', 'PEDIDO', 'S', 'C')"),
            {dh.first()});
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                           "CODPARC, DTNEG, PENDENTE, VLRNOTA) VALUES (500, 1, 10, :DH, 'P', 'A', 0, 0, :DT, 'S', 0)"),
            dh);
  c.ExecSQL(QStringLiteral(
                "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
                "VLRUNIT, VLRTOT, VLRDESC, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) "
                "SELECT 500, I, 1, 1 + (I %% %1), 0, ' ', 'UN', 1 + (I %% 7), 2.5, (1 + (I %% 7)) * 2.5, 0, 'R', "
                "'A', 0, 'N', 'S' FROM BENCHN")
                .arg(kProdutos)
                .replace(QStringLiteral("%%"), QStringLiteral("%")));
  if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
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
      TTovQuery cab(nullptr, &dm.dba);
      cab.SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = 500")};
      cab.Open();
      TTovQuery top(nullptr, &dm.dba);
      top.SQL = {QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = 10")};
      top.Open();
      QWidget pagina;
      TfrmNotaItensGrade aba(TfrmNotaItens::TTipoAba::Produtos, &pagina);
      aba.Cabecalho = &cab;
      aba.Anfitriao = &pagina;
      aba.Configura(QLatin1Char('P'), nullptr, false, false, false, false, &top);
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
