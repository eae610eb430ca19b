// The conclusion of a purchase note's conference: 500 items (one product
// each, 9 units, a tax row and an origin link) counted in three batches of
// 3, split into 1,500 items with values, taxes and links apportioned,
// validities stored and the note approved. The peer makes the same writes
// per counted row with plain statements (the item updated or copied, its
// tax row, its link, its stock row) in one transaction.
//
//   ./dv_bench_conferencia  (PostgreSQL as well when DV_TEST_PG names a
//                            server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "commercial/central/conferenciaNota.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kItens = 500;
constexpr int kLotes = 3;

class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_conf")) {
    bench::CriaTabelaNumeros(dm.dba, engine, kItens);
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (30, :DH,"
                                  " 'C', 'COMPRA', 'S')"),
                   {{QStringLiteral("DH"), dh}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO) "
                                  "SELECT I, 'PRODUTO ' || CAST(I AS VARCHAR(10)), 0, 'R', 'S' FROM BENCHN"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA,"
                                  " CODPARC, PENDENTE, APROVADO, VLRNOTA) VALUES (1, 1, 30, :DH, 'C', 'L', 1, 0, 'S',"
                                  " 'N', 0)"),
                   {{QStringLiteral("DH"), dh}});
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT,"
        " VLRDESC, BASEICMS, VLRICMS, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) SELECT 1, I, 1, I, 0, ' ', 9, 3.33,"
        " 29.97, 0, 29.97, 5.39, 'R', 'L', 0, 'N' FROM BENCHN"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, BASE, VALOR) SELECT 1, I, 1, 0,"
                                  " 29.97, 5.39 FROM BENCHN"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA,"
                                  " STATUSNOTA) SELECT 1, I, 2, I, 9, 'L' FROM BENCHN"));
    for (int lote = 1; lote <= kLotes; ++lote)
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCON (NUCONF, SEQUENCIA, NUNOTA, CODPROD, CODBARRA, QTD, CONTROLE,"
                                    " DTVAL, CODUSU) SELECT 1, (I - 1) * 3 + %1, 1, I, 'CB', 3, 'L%1', :DT, 0 FROM BENCHN")
                         .arg(lote),
                     {{QStringLiteral("DT"), db::BoundValue{QDate(2030, 1, 1), db::FieldType::Date}}});
    if (engine == db::Engine::PostgreSQL) dm.dba.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

template <typename F>
void Mede(benchmark::State& state, db::Engine engine, const QString& nome, F&& corpo) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm);
    const auto inicio = std::chrono::steady_clock::now();
    corpo(*dm);
    const auto fim = std::chrono::steady_clock::now();
    const qint64 itens = bench::Conta(*dm, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1"));
    if (itens != kItens * kLotes) bench::Falha(state, QStringLiteral("%1 itens").arg(itens));
    bench::Registra(state, nome + QLatin1Char(' ') + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), kItens * kLotes, "itens/s");
    banco.reset();
    dm.reset();
  }
}

void BM_Conclusao(benchmark::State& state, db::Engine engine) {
  Mede(state, engine, QStringLiteral("Conclusao"), [](TDmTSI& dm) { conferencia::ConcluiConferencia(dm, 1); });
}

void BM_Simples(benchmark::State& state, db::Engine engine) {
  Mede(state, engine, QStringLiteral("Escrita simples"), [](TDmTSI& dm) {
    dm.dba.InOwnTransaction([&] {
      int seq = kItens;
      for (int i = 1; i <= kItens; ++i) {
        dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = 1 AND SEQUENCIA = :S"),
                       {{QStringLiteral("S"), {i, db::FieldType::Integer}}});
        for (int lote = 1; lote <= kLotes; ++lote) {
          int s = i;
          if (lote > 1) {
            s = ++seq;
            dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT,"
                                          " VLRTOT, USOPROD, STATUSNOTA) SELECT NUNOTA, :N, CODEMP, CODPROD, QTDNEG,"
                                          " VLRUNIT, VLRTOT, USOPROD, STATUSNOTA FROM TGFITE WHERE NUNOTA = 1 AND"
                                          " SEQUENCIA = :S"),
                           {{QStringLiteral("N"), {s, db::FieldType::Integer}}, {QStringLiteral("S"), {i, db::FieldType::Integer}}});
            dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, BASE, VALOR) SELECT"
                                          " NUNOTA, :N, CODIMP, CODINC, BASE, VALOR FROM TGFDIN WHERE NUNOTA = 1 AND"
                                          " SEQUENCIA = :S"),
                           {{QStringLiteral("N"), {s, db::FieldType::Integer}}, {QStringLiteral("S"), {i, db::FieldType::Integer}}});
          }
          const QList<QPair<QString, db::BoundValue>> b{{QStringLiteral("S"), {s, db::FieldType::Integer}},
                                                        {QStringLiteral("L"), {QStringLiteral("L%1").arg(lote), db::FieldType::String}}};
          dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = 3, VLRTOT = 9.99, CONTROLE = :L WHERE NUNOTA = 1"
                                        " AND SEQUENCIA = :S"),
                         b);
          dm.dba.ExecSQL(QStringLiteral("UPDATE TGFDIN SET BASE = 9.99, VALOR = 1.8 WHERE NUNOTA = 1 AND SEQUENCIA = :S"),
                         {b[0]});
          dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA)"
                                        " VALUES (1, :S, 2, :O, 3)"),
                         {b[0], {QStringLiteral("O"), {i, db::FieldType::Integer}}});
          dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE,"
                                        " DTVAL) VALUES (1, :P, 0, :L, 0, 0, :DT)"),
                         {{QStringLiteral("P"), {i, db::FieldType::Integer}}, b[1],
                          {QStringLiteral("DT"), {QDate(2030, 1, 1), db::FieldType::Date}}});
        }
      }
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench nosso{"BM_Conclusao", &BM_Conclusao, "Conclusao", "conference concluded"};
  const bench::LadoBench par{"BM_Simples", &BM_Simples, "Escrita simples", "plain writes"};
  return bench::ExecutaComparacao(argc, argv, nosso, par, "items/s");
}
