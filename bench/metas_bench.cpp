// The recomputation of a goal's realised values over one month of 20,000
// sale items (2,000 confirmed notes of 10 items, 50 sellers, 20 products),
// a monthly commercial goal by seller and product: the grouped query and
// the posting of its 500 goal rows (each seller sells 10 products), each found, locked, read again and
// written, cleared first, in one transaction. A recomputation stopped
// halfway keeps nothing.
//
//   ./dv_bench_metas   (PostgreSQL as well when DV_TEST_PG names a server)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "services/goals/metas.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kItens = 20000;
constexpr int kNotas = 2000;

class BancoMetas {
 public:
  BancoMetas(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_metas")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, kItens);
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) "
                             "VALUES (10, '2020-01-01 00:00:00', 'V', 'VENDA', 'S')"));
    c.ExecSQL(QStringLiteral(
        "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, CODPARC, CODVEND, DTNEG,"
        " PENDENTE, VLRNOTA) SELECT I, 1, 10, '2020-01-01 00:00:00', 'V', 'L', I, 0, 1 + I % 50, '2026-06-01', 'N', 100"
        " FROM BENCHN WHERE I <= %1")
                  .arg(kNotas));
    c.ExecSQL(QStringLiteral(
        "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT,"
        " USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) SELECT 1 + (I - 1) / 10, 1 + (I - 1) % 10, 1, 1 + I % 20, 0, ' ',"
        " 1, 10, 10, 'R', 'L', -1, 'N' FROM BENCHN"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGMCFG (CODMETA, DESCRMETA, ATIVO, TIPMETA, TIPODATA, PERIODO, VENDEDOR, PRODUTO,"
                             " TIPVLR) VALUES (1, 'VENDAS', 'S', 'C', 'N', 4, 1, 2, 'V')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGMTME (CODMETA, CODTIPOPER, RECDESP, COMPROMISSO) VALUES (1, 10, 1, 'N')"));
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

void BM_Metas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoMetas>(engine, *dm);
    metasReal::TCalculoMetas metas(*dm);
    const TDateTime ini = os::EncodeDate(2026, 6, 1), fim = os::EncodeDate(2026, 6, 30);
    // Stopped halfway: nothing kept.
    metas.Progresso = [](int n) { return n < 500; };
    try {
      metas.CalculaMetas(1, true, true, false, false, fim, ini);
    } catch (const std::exception&) {
    }
    if (bench::Conta(*dm, QStringLiteral("SELECT COUNT(*) FROM TGMMET")) != 0) state.SkipWithError("stopped run left rows");
    metas.Progresso = {};
    const quint64 comandos = dm->dba.StatementCount();
    const auto inicio = std::chrono::steady_clock::now();
    const int linhas = metas.CalculaMetas(1, true, true, false, false, fim, ini);
    const auto termino = std::chrono::steady_clock::now();
    const QString rotulo = QStringLiteral("Metas ") + QLatin1String(bench::NomeMotor(engine));
    bench::Registra(state, rotulo, std::chrono::duration<double>(termino - inicio).count(), kItens, "itens/s");
    bench::RegistraComandos(state, rotulo, dm->dba.StatementCount() - comandos, linhas);
    if (linhas != 500 || bench::Conta(*dm, QStringLiteral("SELECT SUM(REALREC) FROM TGMMET")) != kItens * 10)
      state.SkipWithError("realised values not as expected");
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench metas{"BM_Metas", &BM_Metas, "Metas", "goal"};
  const auto motores = bench::ExecutaLados(argc, argv, {&metas});
  if (!motores) return 1;
  for (db::Engine e : *motores)
    std::printf("%s: goal over %d items %.0f items/s\n", bench::NomeMotor(e), kItens, bench::TaxaLado(metas, e));
  bench::ImprimeComandos();
  return 0;
}
