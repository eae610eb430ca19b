// A purchase of 1,000 units of a fixed-asset product: the item's assets
// generated at once (codes from the counter, the asset rows with their
// values and credit months, the item's asset rows and their locations) in
// one transaction (assets per second, statements per asset). The peer writes
// the same three rows per asset with plain prepared inserts.
//
//   ./dv_bench_bens_compra   (PostgreSQL as well when DV_TEST_PG names a
//                             server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <chrono>

#include "assets/fixed/bensNotaMotor.h"
#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {

// Must equal the item's QTDNEG, written as a literal 1000 in PreparaCompra: the engine is expected
// to generate one asset per unit, while the peer loops on this constant.
constexpr int kBens = 1000;

// Writes the one purchase both sides start from. Its keys (note 123, sequence 1, product 45) are
// repeated as literals in the engine call and in the peer's inserts, so they change together. The
// amounts agree as well: 1000 units at 100 make 100000, and the ICMS of 12000 comes to 12 per
// unit.
void PreparaCompra(db::Connection& c) {
  const QList<QPair<QString, db::BoundValue>> dh{
      {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}}};
  c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALBEM) "
                           "VALUES (10, :DH, 'C', 'COMPRA DE BENS', 'S', 'C')"),
            dh);
  c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST, TEMCIAP) "
                           "VALUES (45, 'CADEIRA', 0, 'I', 'S', 'N', 'S')"));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                           "CODPARC, PENDENTE, VLRNOTA, VLRICMS, DTNEG, DTENTSAI) VALUES (123, 1, 10, :DH, 'C', 'L', 77, 0,"
                           " 'S', 100000, 12000, '2024-03-15', '2024-03-15')"),
            dh);
  c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                           "VLRUNIT, VLRTOT, VLRICMS, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) "
                           "VALUES (123, 1, 1, 45, 0, ' ', 1000, 100, 100000, 12000, 'I', 'L', 0, 'N')"));
}

void BM_GeraBens(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    // dm is declared before banco, so at the end of the iteration the database object is destroyed
    // first, while the connection it was built on still exists.
    auto dm = std::make_unique<TDmTSI>();
    bench::BancoTemporario banco(engine, *dm, QStringLiteral("bench_bens"));
    CarregarParamComerciais(true);
    bens::RegistraRotinasBens();
    PreparaCompra(dm->dba);
    QString erro;
    // Taken after the set-up, so the inserts of PreparaCompra do not count as the engine's
    // statements.
    const quint64 comandos = dm->dba.StatementCount();
    const auto inicio = std::chrono::steady_clock::now();
    try {
      bens::TBensNotaMotor(*dm).GeraBensAutomaticamente(123, 1, 45, bens::TBensNotaMotor::Numeracao::Sequencial, {}, 0);
    } catch (const std::exception& e) {
      // The message is kept instead of ending the bench here; it is reported once, after the clock
      // and the counter have been read.
      erro = QString::fromUtf8(e.what());
    }
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    // Read before the SELECT COUNT below, which would otherwise be charged to the engine.
    const quint64 feitos = dm->dba.StatementCount() - comandos;
    const qint64 bensGerados = dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCIBEM")).toLongLong();
    // The count is judged only when nothing was thrown, so an exception's text is not replaced.
    // With 998 assets the message is "998 bens".
    if (erro.isEmpty() && bensGerados != kBens) erro = QStringLiteral("%1 bens").arg(bensGerados);
    if (!erro.isEmpty()) bench::Falha(state, erro);
    bench::Registra(state, QStringLiteral("Geracao de bens ") + bench::NomeMotor(engine), segundos, kBens, "bens/s");
    bench::RegistraComandos(state, QStringLiteral("Geracao de bens ") + bench::NomeMotor(engine), feitos, kBens);
  }
}

void BM_InsercoesSimples(benchmark::State& state, db::Engine engine) {
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    bench::BancoTemporario banco(engine, *dm, QStringLiteral("bench_bens_par"));
    PreparaCompra(dm->dba);
    const auto inicio = std::chrono::steady_clock::now();
    {
      // One transaction holds the 3,000 inserts, to match the engine's single transaction.
      db::Transaction t(dm->dba);
      for (int i = 1; i <= kBens; ++i) {
        // Pads the number with zeros to seven digits: 42 becomes 0000042 and 1000 becomes 0001000.
        const QString codigo = QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'));
        // Holds both parameters, but only the TCIIBE insert names :ORDEM and takes the whole list;
        // the other two are given p[0] alone.
        const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("CODBEM"), {codigo, db::FieldType::String}},
                                                       {QStringLiteral("ORDEM"), {i, db::FieldType::Integer}}};
        // The value of 100 is the item's total over its quantity, 100000 / 1000. The asset row
        // goes in first, then the two rows that carry its code.
        dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCIBEM (CODPROD, CODBEM, NUNOTA, NUMNOTA, VLRDEP, VLRAQUISICAO, CODEMP,"
                                       " TEMDEPRECIACAO) VALUES (45, :CODBEM, 123, 77, 100, 100, 1, 'S')"),
                        {p[0]});
        dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCIIBE (NUNOTA, SEQUENCIA, CODPROD, CODBEM, ORDEM)"
                                       " VALUES (123, 1, 45, :CODBEM, :ORDEM)"),
                        p);
        dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCILOC (CODPROD, CODBEM, DTENTRADA, CODEMP, CODDEPTO, NUNOTA, SEQUENCIA)"
                                       " VALUES (45, :CODBEM, '2024-03-15 00:00:00', 1, 0, 123, 1)"),
                        {p[0]});
      }
      // Committed inside the block, before the clock is read, so the cost of the commit is part of
      // the peer's time.
      t.Commit();
    }
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    // Only the rate is registered here; the statements per asset follow from the loop, three
    // inserts each.
    bench::Registra(state, QStringLiteral("Insercoes simples ") + bench::NomeMotor(engine), segundos, kBens, "bens/s");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The third text of each side repeats the label prefix used in its Registra call; keep the two
  // equal when renaming.
  return bench::ExecutaComparacao(argc, argv,
                                  {"BM_GeraBens", &BM_GeraBens, "Geracao de bens", "asset generation"},
                                  {"BM_InsercoesSimples", &BM_InsercoesSimples, "Insercoes simples", "plain inserts"},
                                  "assets/s");
}
