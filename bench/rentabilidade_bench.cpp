// The profitability analysis of an order of 2,000 items (2,000 products,
// one cost row each): the read-only analysis opened (one row per product
// with the margin module's six select items, the totals and the bars), and
// the editable one loaded (costs of every item read and kept in TGFARE,
// both analyses per item through the cost function, the totals). The peer
// reads the same items with their cost rows and computes a margin in one
// plain SELECT.
//
//   ./dv_bench_rentabilidade  (PostgreSQL as well when DV_TEST_PG names a
//                              server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "commercial/central/frmVerMargem.h"
#include "commercial/central/frmVerMargemEdicao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// One number for products, cost rows and items, and also the row count that Mede expects from each
// body.
constexpr int kItens = 2000;

// Holds the temporary database of one iteration with a single order, number 1. The constructor
// inserts the company, operation, products and costs before the order that refers to them, and the
// parameters last.
class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_rent")) {
    bench::CriaTabelaNumeros(dm.dba, engine, kItens);
    // The same value is bound to DHALTER of the operation and to DHTIPOPER of the order, so that
    // the order's code and date together match the operation row. Changing one alone would break
    // that match.
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP, NFE, NFSE) VALUES (501, 'N', 'N')"));
    // There is no WHERE, so company 501 and any row already in the table get the same percentages.
    // The order belongs to company 1, whose PERCCUSVAR of 2 the plain SELECT uses too.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFEMP SET PERCPIS = 0, PERCCSL = 0, PERCCOFINS = 0, PERCCUSVAR = 2, "
                                  "PERCMARGEM = 0, PERCCFSERVICO = 0, PERCCFFAB = 0, PERCCFOUTROS = 0, "
                                  "ICMSGERENCIA = 'N', TEMREAICMS = 'N'"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, EDITANALISERENTAB, "
                                  "TEMPIS, TEMCSL, TEMCOFINS, KEPDEV, BONIFICACAO) VALUES (1100, :DH, 'P', 'PEDIDO', 'S', "
                                  "'S', 'N', 'N', 'N', 1, 'N')"),
                   {{QStringLiteral("DH"), dh}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO) "
                                  "SELECT I, 'PRODUTO ' || CAST(I AS VARCHAR(10)), 0, 'R', 'S' FROM BENCHN"));
    // The replacement cost runs from 10 to 16: product 7 costs 10 and product 13 costs 16. The
    // cost date, 1 November 2026, is earlier than the order's date of 1 December, so the cost is
    // already there on the day of the order.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSREP, "
                                  "ENTRADACOMICMS) SELECT I, 1, 0, ' ', :DT, 10 + MOD(I, 7), 9 FROM BENCHN"),
                   {{QStringLiteral("DT"), db::BoundValue{QDateTime(QDate(2026, 11, 1), QTime(0, 0)), db::FieldType::DateTime}}});
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, CODPARC, DTNEG, "
        "PENDENTE, VLRNOTA, VLRICMS, VLRDESCTOT, VLRDESCTOTITEM, VLRJURO, VLRDESTAQUE, VLREMB, IPIEMB, VLRICMSEMB, "
        "TIPIPIEMB, VLRFRETE, ICMSFRETE, TIPFRETE, CIF_FOB, PERCDESC, VLRSEG) VALUES (1, 1, 1100, :DH, 'P', 'A', 0, 0, "
        ":DT, 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 'N', 0, 0, 'N', 'F', 0, 0)"),
                   {{QStringLiteral("DH"), dh}, {QStringLiteral("DT"), db::BoundValue{QDate(2026, 12, 1), db::FieldType::Date}}});
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT, "
        "VLRDESC, VLRREPRED, VLRSUBST, VLRIPI, VLRICMS, BASEICMS, VLRCUS, AD_VLROUTROS, CODCFO, USOPROD, STATUSNOTA, "
        "ATUALESTOQUE, RESERVA) SELECT 1, I, 1, I, 0, ' ', 2, 25, 50, 0, 0, 0, 0, 0, 0, 27, 0, 5102, 'R', 'A', 0, 'N' "
        "FROM BENCHN"));
    // The header went in with a total of 0. This is 2,000 items of 50, written as a literal, so it
    // has to be changed together with kItens.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 100000 WHERE NUNOTA = 1"));
    // The text is the name of a cost column, the one the INSERT into TGFCUS fills with 9 on every
    // row.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('COMPRAANARENT', 0, 'T', "
                                  "'ENTRADACOMICMS')"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, NUMDEC) VALUES ('PERCCUSFIXO', 0, 'D', 10)"));
    if (engine == db::Engine::PostgreSQL) dm.dba.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

// The frame shared by the three benchmarks. It prepares a new database per iteration, times the
// whole of corpo and compares the row count it returns with kItens. Whatever corpo creates locally
// is also destroyed inside the timed part, since that happens before it returns.
template <typename F>
void Mede(benchmark::State& state, db::Engine engine, const QString& nome, F&& corpo) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm);
    TDmEstComercial est(*dm);
    // Must follow the filling of the database, because the TSIPAR rows it is meant to find are
    // inserted there. It stays outside the clock.
    CarregarParamComerciais(true);
    const auto inicio = std::chrono::steady_clock::now();
    const int linhas = corpo(*dm);
    const auto fim = std::chrono::steady_clock::now();
    // The row count is the proof that the analysis really loaded: a body whose form never reached
    // its query returns 0 and is reported as a failure.
    if (linhas != kItens) bench::Falha(state, QStringLiteral("%1 linhas").arg(linhas));
    bench::Registra(state, nome + QLatin1Char(' ') + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), kItens, "itens/s");
    banco.reset();
    dm.reset();
  }
}

void BM_Analise(benchmark::State& state, db::Engine engine) {
  Mede(state, engine, QStringLiteral("Analise"), [](TDmTSI& dm) {
    int linhas = 0;
    // The hook takes the place of the modal loop: it notes the row count while the form is open
    // and returns at once, so nobody has to close the window. It must be set before Exibir, or
    // linhas would stay 0.
    TfrmVerMargem::ExecutaModal = [&](TfrmVerMargem& f) {
      linhas = f.queItens->RecordCount();
      return 0;
    };
    TfrmVerMargem f(dm);
    f.Exibir(1, -1);
    return linhas;
  });
}

void BM_AnaliseEdicao(benchmark::State& state, db::Engine engine) {
  Mede(state, engine, QStringLiteral("Analise editavel"), [](TDmTSI& dm) {
    int linhas = 0;
    // Same hook as for the read-only form, but the count comes from queMargemIte, the item rows of
    // the editable one.
    TfrmVerMargemEdicao::ExecutaModal = [&](TfrmVerMargemEdicao& f) {
      linhas = f.queMargemIte->RecordCount();
      return 0;
    };
    TfrmVerMargemEdicao f(dm);
    f.Exibir(1);
    return linhas;
  });
}

// The peer uses the same frame and the same check. For item 1 the row is a sale of 50, GV of 50 *
// 2 / 100 = 1 and CMV of 11 * 2 = 22.
void BM_SelectSimples(benchmark::State& state, db::Engine engine) {
  Mede(state, engine, QStringLiteral("SELECT simples"), [](TDmTSI& dm) {
    db::Query q(nullptr, &dm.dba);
    // TGFCUS is joined by product alone. That holds because each product has a single cost row; a
    // second one would double the sums without changing the number of rows.
    q.SQL = {QStringLiteral(
        "SELECT ITE.CODPROD, SUM(ITE.VLRTOT - ITE.VLRDESC) AS VENDA, SUM(ITE.VLRTOT * EMP.PERCCUSVAR / 100) AS GV, "
        "SUM(CUS.CUSREP * ITE.QTDNEG) AS CMV FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA "
        "JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP JOIN TGFCUS CUS ON CUS.CODPROD = ITE.CODPROD "
        "WHERE CAB.NUNOTA = 1 GROUP BY ITE.CODPROD ORDER BY ITE.CODPROD")};
    q.Open();
    return q.RecordCount();
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench analise{"BM_Analise", &BM_Analise, "Analise", "analysis opened"};
  const bench::LadoBench edicao{"BM_AnaliseEdicao", &BM_AnaliseEdicao, "Analise editavel", "editable analysis loaded"};
  const bench::LadoBench simples{"BM_SelectSimples", &BM_SelectSimples, "SELECT simples", "plain SELECT"};
  const auto motores = bench::ExecutaLados(argc, argv, {&analise, &edicao, &simples});
  if (!motores) return 1;
  for (db::Engine e : *motores) {
    const double par = bench::TaxaLado(simples, e);
    for (const bench::LadoBench* lado : {&analise, &edicao}) {
      const double a = bench::TaxaLado(*lado, e);
      // Both rates must be above zero before the division, so an engine lacking one of the two
      // sides prints no ratio. At 500 items/s against 2,000 the ratio is 0.250: below 1 means
      // slower than the plain SELECT.
      if (a > 0 && par > 0)
        std::printf("%s: %s %.0f items/s, %s %.0f items/s, ratio %.3f\n", bench::NomeMotor(e), lado->rotulo, a,
                    simples.rotulo, par, a / par);
    }
  }
  return 0;
}
