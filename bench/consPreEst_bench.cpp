// The price and stock query over 50,000 products and 200,000 stock rows:
// the product list opened through "A&plicar" with a quick description
// filter (a bound, escaped pattern), beside a plain SELECT of the same
// products; and the stock of one product held by 200 companies and 1,000
// partners opened in the default grouping (one row per company), beside a
// plain GROUP BY of the same rows.
//
//   ./dv_bench_consPreEst     (PostgreSQL as well when DV_TEST_PG names a
//                              server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <chrono>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "bench/BancoBench.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "commercial/purchasing/frmConsPreEst.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kProdutos = 50000;
constexpr int kEmpresas = 200;
constexpr int kParceiros = 1000;
constexpr int kEstoque = kEmpresas * kParceiros;

class BancoConsulta {
 public:
  BancoConsulta(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_cpe")) {
    bench::CriaTabelaNumeros(dm.dba, engine, kEstoque);
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA, CODVOL, ATIVO, DECQTD, DECVLR) "
        "SELECT I, 'PRODUTO ' || CAST(I AS VARCHAR(10)), 'R' || CAST(I AS VARCHAR(10)), 'UN', 'S', 3, 2 "
        "FROM BENCHN WHERE I <= :N"),
                   {{QStringLiteral("N"), {kProdutos}}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP, EMPSOMA) SELECT I, I FROM BENCHN "
                                  "WHERE I > 1 AND I <= :N"),
                   {{QStringLiteral("N"), {kEmpresas}}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) "
                                  "SELECT I, 'PARCEIRO', 'RAZAO' FROM BENCHN WHERE I <= :N"),
                   {{QStringLiteral("N"), {kParceiros}}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL) VALUES (1, 'LOJA')"));
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO, WMSBLOQUEADO, "
        "ATIVO, TIPO) SELECT 1 + MOD(I - 1, :E), 1, 1, ' ', 1 + (I - 1) / :E, 10, 1, 0, 'S', 'P' FROM BENCHN"),
                   {{QStringLiteral("E"), {kEmpresas}}});
    if (engine == db::Engine::PostgreSQL) {
      dm.dba.ExecSQL(QStringLiteral("ANALYZE TGFPRO"));
      dm.dba.ExecSQL(QStringLiteral("ANALYZE TGFEST"));
    }
    dm.dba.Catalog().Invalidate();
  }

 private:
  bench::BancoTemporario base_;
};

// The products whose description holds "99" (1,400 of 50,000).
constexpr int kAchados = 1400;

template <class F>
void Executa(benchmark::State& state, db::Engine engine, const char* nome, double unidades, F&& medir) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoConsulta>(engine, *dm);
    TDmEstComercial est(*dm);
    CarregarParamComerciais(true);
    const double segundos = medir(*dm);
    if (segundos < 0) state.SkipWithError("unexpected result");
    bench::Registra(state, QString::fromLatin1(nome) + QLatin1Char(' ') + bench::NomeMotor(engine), segundos,
                    unidades, "linhas/s");
    banco.reset();
    dm.reset();
  }
}

double Agora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_ListaProdutos(benchmark::State& state, db::Engine engine) {
  Executa(state, engine, "Lista", kProdutos, [](TDmTSI&) {
    compras::TfrmConsPreEst q(nullptr);
    q.popExibeEstoque->setChecked(false);
    q.ediDescrProd->setText(QStringLiteral("99"));
    const double inicio = Agora();
    q.btnAplicarClick();
    const double fim = Agora();
    return q.queProduto->RecordCount() == kAchados ? fim - inicio : -1.0;
  });
}

void BM_SelectProdutos(benchmark::State& state, db::Engine engine) {
  Executa(state, engine, "Produtos", kProdutos, [](TDmTSI& dm) {
    const double inicio = Agora();
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT DESCRPROD, REFERENCIA, CODPROD FROM TGFPRO WHERE ATIVO = 'S'"
                            " AND DESCRPROD LIKE :D ORDER BY DESCRPROD")};
    q.ParamByName(QStringLiteral("D")).SetValue(QStringLiteral("%99%"));
    q.Open();
    const double fim = Agora();
    return q.RecordCount() == kAchados ? fim - inicio : -1.0;
  });
}

void BM_EstoqueAgrupado(benchmark::State& state, db::Engine engine) {
  Executa(state, engine, "Estoque", kEstoque, [](TDmTSI&) {
    compras::TfrmConsPreEst q(nullptr);
    q.popExibeEstoque->setChecked(false);
    q.ediCodProd->setText(QStringLiteral("1"));
    q.btnAplicarClick();
    q.popExibeEstoque->setChecked(true);
    const double inicio = Agora();
    q.btnAplicarEstoqueClick();
    const double fim = Agora();
    return q.queEstoque->RecordCount() == kEmpresas ? fim - inicio : -1.0;
  });
}

void BM_GroupBySimples(benchmark::State& state, db::Engine engine) {
  Executa(state, engine, "GroupBy", kEstoque, [](TDmTSI& dm) {
    const double inicio = Agora();
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT CODEMP, CODLOCAL, CONTROLE, SUM(ESTOQUE), SUM(RESERVADO) FROM TGFEST"
                            " WHERE CODPROD = 1 AND ATIVO = 'S' GROUP BY CODEMP, CODLOCAL, CONTROLE ORDER BY 1")};
    q.Open();
    const double fim = Agora();
    return q.RecordCount() == kEmpresas ? fim - inicio : -1.0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench lista{"BM_ListaProdutos", &BM_ListaProdutos, "Lista", "product list, quick filter"};
  const bench::LadoBench produtos{"BM_SelectProdutos", &BM_SelectProdutos, "Produtos", "plain SELECT"};
  const bench::LadoBench estoque{"BM_EstoqueAgrupado", &BM_EstoqueAgrupado, "Estoque", "stock grouped by company"};
  const bench::LadoBench grupo{"BM_GroupBySimples", &BM_GroupBySimples, "GroupBy", "plain GROUP BY"};
  const auto motores = bench::ExecutaLados(argc, argv, {&lista, &produtos, &estoque, &grupo});
  if (!motores) return 1;
  for (db::Engine e : *motores) {
    for (const auto& [a, b] : {std::pair{&lista, &produtos}, std::pair{&estoque, &grupo}}) {
      const double x = bench::TaxaLado(*a, e), y = bench::TaxaLado(*b, e);
      if (x > 0 && y > 0)
        std::printf("%s: %s %.0f rows/s, %s %.0f rows/s, ratio %.2f\n", bench::NomeMotor(e), a->rotulo, x, b->rotulo,
                    y, x / y);
    }
  }
  return 0;
}
