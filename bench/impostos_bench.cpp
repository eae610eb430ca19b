// The tax recomputation of one note of 2,000 items (each item's ICMS at its
// rate, the header totals with the freight spread over the items' bases and
// the note value), repeated, in notes and items per second: the hot path of
// every amount the note engine computes.
//
//   ./dv_bench_impostos   (PostgreSQL as well when DV_TEST_PG names a
//                          server, as for the tests: tools/pgtest start)
#include <QDateTime>
#include <QElapsedTimer>

#include "bench/BancoBench.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"

namespace {

// Seeds a temporary database with one sale note, lets the numbering module recompute its ICMS
// again and again, and reports the speed for each database engine. PreparaNota writes companies,
// partner, products, rate and items by plain SQL, so the data must be complete before
// BM_RecalculoImpostos loads the commercial parameters and starts the clock. Each timed pass is
// stored through bench::Registra under a label made of "itens" and the engine name, and main reads
// the rate back with that same label. The totals left in the header are printed after the loop, so
// the engines can be compared on amounts as well as on speed.
constexpr int kItens = 2000;
constexpr int kProdutos = 200;
// Recomputations inside one timed pass, which therefore covers 2,000 * 2 = 4,000 items.
constexpr int kVezes = 2;

// A sale of company 1 to partner 7 inside the state (18 %), with kItens
// items of kProdutos products at prices whose cents do not add up in binary
// (1.005, 2.675, 0.125 ...) and a freight to spread.
void PreparaNota(db::Connection& c, db::Engine engine) {
  // The number table feeds both INSERT ... SELECT statements below, products and items, so it has
  // to exist first and hold at least as many rows as the larger of the two needs.
  bench::CriaTabelaNumeros(c, engine, kItens);
  const QList<QPair<QString, db::BoundValue>> dh{
      {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
      {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
  // City 10 lies in UF 35 and is given to company 1 and to partner 7, which makes origin and
  // destination equal and leads to the 35 to 35 rate row below.
  c.ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (10, 'CIDADE 10', 35)"));
  c.ExecSQL(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
  c.ExecSQL(QStringLiteral("UPDATE TGFEMP SET CALCICMS = 'S', NFE = 'N' WHERE CODEMP = 1"));
  c.ExecSQL(QStringLiteral(
      "INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG, CLIENTE, FORNECEDOR, TRANSPORTADORA, VENDEDOR, MOTORISTA, "
      "AGRONOMO, USUARIO, ATIVO, BLOQUEAR, SIMPLES, TARE, IPIINCICMS, TEMIPI, RETEMISS, RETEMINSS, CODCID) "
      "VALUES (7, 'PARCEIRO 7', 0, 'S', 'S', 'N', 'N', 'N', 'N', 'N', 'S', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 10)"));
  c.ExecSQL(QStringLiteral(
      "INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST, TEMICMS, TEMISS, "
      "TEMIPIVENDA, TEMIPICOMPRA, USALOCAL, CONFERE, UTILIZAWMS, RECEITUARIO, PROMOCAO) "
      "SELECT I, 'PRODUTO', 0, 'R', 'S', 'N', 'S', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N' FROM BENCHN WHERE I <= %1")
                .arg(kProdutos));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFPRI (TIPRESTRICAO, TIPRESTRICAO2, PRIORIDADE) VALUES ('S', 'S', 1)"));
  c.ExecSQL(QStringLiteral(
      "INSERT INTO TGFICM (CODUFORIG, CODUFDEST, TIPRESTRICAO, CODRESTRICAO, TIPRESTRICAO2, CODRESTRICAO2, "
      "ALIQUOTA, CODTRIB) VALUES (35, 35, 'S', 0, 'S', 0, 18, 0)"));
  // DHALTER gets the same DH value as the header's DHTIPOPER, so the note points at exactly this
  // row of the operation type. Only the first pair is passed because this statement has no :DT.
  c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, CALCICMS, "
                           "ATUALLIVFIS, NFE) VALUES (10, :DH, 'V', 'VENDA', 'S', 'C', 'S', 'N')"),
            {dh.first()});
  // VLRNOTA starts at 0 with a freight of 123.45, so a different total printed at the end was
  // written after the seeding.
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                           "CODPARC, DTNEG, PENDENTE, VLRNOTA, VLRFRETE) "
                           "VALUES (500, 1, 10, :DH, 'V', 'A', 0, 7, :DT, 'S', 0, 123.45)"),
            dh);
  // Prices 1.005, 2.675, 0.125, 10.333 ... and quantities 1 to 7.
  c.ExecSQL(QStringLiteral(
                "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, "
                "VLRTOT, VLRDESC, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) "
                "SELECT 500, I, 1, 1 + (I %% %1), 0, ' ', 1 + (I %% 7), "
                "CASE I %% 4 WHEN 0 THEN 1.005 WHEN 1 THEN 2.675 WHEN 2 THEN 0.125 ELSE 10.333 END, "
                "(1 + (I %% 7)) * CASE I %% 4 WHEN 0 THEN 1.005 WHEN 1 THEN 2.675 WHEN 2 THEN 0.125 ELSE 10.333 END, "
                "0, 'R', 'A', 0, 'N' FROM BENCHN")
                .arg(kProdutos)
                .replace(QStringLiteral("%%"), QStringLiteral("%")));
  // PostgreSQL plans by collected statistics; after a bulk load it would otherwise choose plans
  // from missing or old row counts.
  if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
}

// The database is built once, outside the loop, so each pass after the first works on a note that
// has already been recomputed.
void BM_RecalculoImpostos(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  // Declared after dm and so destroyed before it: the temporary database goes away while its data
  // module still exists.
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_imp"));
  PreparaNota(dm.dba, engine);
  TDmEstComercial est(dm);
  // Parameters and the numbering module are set up before the timer, which keeps their cost out of
  // the rate.
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    try {
      for (int i = 0; i < kVezes; ++i) DmNumeracao().CalculaICMS(500, 1);
    } catch (const Exception& e) {
      // Returning here skips both the rate of this pass and the totals line below.
      bench::Falha(state, e.Message());
      return;
    }
    bench::Registra(state, QStringLiteral("itens %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kItens * kVezes, "itens/s");
  }
  const double vlrNota = dm.dba.SelectValue(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 500")).toDouble();
  const double icms = dm.dba.SelectValue(QStringLiteral("SELECT VLRICMS FROM TGFCAB WHERE NUNOTA = 500")).toDouble();
  std::printf("%s: VLRNOTA %.2f, VLRICMS %.2f\n", bench::NomeMotor(engine), vlrNota, icms);
}

const bench::LadoBench kRecalculo{"BM_RecalculoImpostos", BM_RecalculoImpostos, "itens", "recomputation"};

}  // namespace

int main(int argc, char** argv) {
  // A false result means there is nothing to report and ends the program with code 1; otherwise it
  // holds the engines to print.
  const auto motores = bench::ExecutaLados(argc, argv, {&kRecalculo});
  if (!motores) return 1;
  for (db::Engine e : *motores)
    std::printf("%s: %.0f items/s recomputed (a note of %d items, %d times)\n", bench::NomeMotor(e),
                bench::Taxas().value(QStringLiteral("itens %1").arg(QLatin1String(bench::NomeMotor(e)))), kItens,
                kVezes);
  return 0;
}
