// The product query ("Consulta de produtos") over 50,000 active products,
// each with a sale price in the default table's version and a stock row:
// the window opened (the version's prices read at once by the commercial
// module and set on every row, the free stock summed per product), beside a
// plain SELECT of the same columns joining the price and the stock.
//
//   ./dv_bench_consProd     (PostgreSQL as well when DV_TEST_PG names a
//                            server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "bench/BancoBench.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "commercial/purchasing/frmConsProd.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kProdutos = 50000;

class BancoProdutos {
 public:
  BancoProdutos(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_cpr")) {
    bench::CriaTabelaNumeros(dm.dba, engine, kProdutos);
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA, CODVOL, ATIVO, USOPROD, DECQTD, DECVLR, CODGRUPOPROD) "
        "SELECT I, 'PRODUTO ' || CAST(I AS VARCHAR(10)), 'R' || CAST(I AS VARCHAR(10)), 'UN', 'S', 'R', 3, 2, 0 "
        "FROM BENCHN WHERE I <= :N"),
                   {{QStringLiteral("N"), {kProdutos}}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR) VALUES (1, 0, '2020-01-01')"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, TIPO, VLRVENDA) "
                                  "SELECT 1, I, 0, ' ', 'V', I / 10.0 FROM BENCHN WHERE I <= :N"),
                   {{QStringLiteral("N"), {kProdutos}}});
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO, WMSBLOQUEADO, ATIVO, TIPO) "
        "SELECT 1, I, 1, ' ', 0, 10, 1, 0, 'S', 'P' FROM BENCHN WHERE I <= :N"),
                   {{QStringLiteral("N"), {kProdutos}}});
    if (engine == db::Engine::PostgreSQL)
      for (const char* t : {"TGFPRO", "TGFEXC", "TGFEST", "TGFTAB"}) dm.dba.ExecSQL(QStringLiteral("ANALYZE ") + QLatin1String(t));
    dm.dba.Catalog().Invalidate();
  }

 private:
  bench::BancoTemporario base_;
};

double Agora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F>
void Executa(benchmark::State& state, db::Engine engine, const char* nome, F&& medir) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoProdutos>(engine, *dm);
    TDmEstComercial est(*dm);
    CarregarParamComerciais(true);
    const double segundos = medir(*dm);
    if (segundos < 0) state.SkipWithError("unexpected result");
    bench::Registra(state, QString::fromLatin1(nome) + QLatin1Char(' ') + bench::NomeMotor(engine), segundos,
                    kProdutos, "linhas/s");
    banco.reset();
    dm.reset();
  }
}

void BM_ConsultaProdutos(benchmark::State& state, db::Engine engine) {
  Executa(state, engine, "Consulta", [](TDmTSI&) {
    const double inicio = Agora();
    compras::TfrmConsProd j;
    const double fim = Agora();
    db::DataSet& l = j.Lista();
    l.Last();
    const bool certo = l.RecordCount() == kProdutos && l.FieldByName(QStringLiteral("Preco")).AsFloat() > 0 &&
                       l.FieldByName(QStringLiteral("ESTOQUE")).AsFloat() == 9;
    return certo ? fim - inicio : -1.0;
  });
}

void BM_SelectPrecoEstoque(benchmark::State& state, db::Engine engine) {
  Executa(state, engine, "Select", [](TDmTSI& dm) {
    const double inicio = Agora();
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral(
        "SELECT PRO.DESCRPROD, PRO.REFERENCIA, PRO.CODPROD, EXC.VLRVENDA, EST.ESTOQUE, PRO.MARCA, PRO.COMPLDESC,"
        " PRO.LOCALIZACAO, PRO.DECVLR, PRO.DECQTD, PRO.CODVOL, PRO.REFFORN, PRO.CODGRUPOPROD"
        " FROM TGFPRO PRO LEFT JOIN TGFEXC EXC ON EXC.NUTAB = 1 AND EXC.CODPROD = PRO.CODPROD AND EXC.CODLOCAL = 0"
        " AND EXC.CONTROLE = ' '"
        " LEFT JOIN (SELECT CODPROD, SUM(ESTOQUE - RESERVADO) AS ESTOQUE FROM TGFEST WHERE ATIVO = 'S'"
        " GROUP BY CODPROD) EST ON EST.CODPROD = PRO.CODPROD"
        " WHERE PRO.ATIVO = 'S' AND PRO.USOPROD <> 'S' ORDER BY PRO.DESCRPROD, PRO.REFERENCIA")};
    q.Open();
    const double fim = Agora();
    return q.RecordCount() == kProdutos ? fim - inicio : -1.0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench consulta{"BM_ConsultaProdutos", &BM_ConsultaProdutos, "Consulta",
                                  "product query with price and free stock"};
  const bench::LadoBench select{"BM_SelectPrecoEstoque", &BM_SelectPrecoEstoque, "Select", "plain SELECT, same columns"};
  const auto motores = bench::ExecutaLados(argc, argv, {&consulta, &select});
  if (!motores) return 1;
  for (db::Engine e : *motores) {
    const double x = bench::TaxaLado(consulta, e), y = bench::TaxaLado(select, e);
    if (x > 0 && y > 0)
      std::printf("%s: %s %.0f rows/s, %s %.0f rows/s, ratio %.2f\n", bench::NomeMotor(e), consulta.rotulo, x,
                  select.rotulo, y, x / y);
  }
  return 0;
}
