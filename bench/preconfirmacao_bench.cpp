// The header's checks before the confirmation of a sales order of 2,000
// items: the negotiation type's limits, the item releases (discounts and
// protective equipment), the purchase requests, the content checks and the
// rest of the pre-confirmation run, repeated on the same order (notes per
// second). The peer reads the same things with plain statements per note
// (header, operation type, negotiation type, the items' sum and the release
// rows of each event).
//
//   ./dv_bench_preconfirmacao   (PostgreSQL as well when DV_TEST_PG names a
//                                server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kItens = 2000;
constexpr int kRodadas = 20;

void PreparaPedido(db::Connection& c, db::Engine engine) {
  bench::CriaTabelaNumeros(c, engine, kItens);
  const QDate hoje = QDate::currentDate();
  const QList<QPair<QString, db::BoundValue>> dh{
      {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
      {QStringLiteral("DT"), {hoje, db::FieldType::Date}}};
  c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALFIN, ATUALEST) "
                           "VALUES (10, :DH, 'P', 'PEDIDO', 'S', 0, 'N')"),
            {dh.first()});
  c.ExecSQL(QStringLiteral("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, VENDAMIN, VENDAMAX) VALUES (4, :DH, 1, 1000000)"),
            {dh.first()});
  c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODREG, CLIENTE, ATIVO) "
                           "VALUES (1, 'PARCEIRO', 'RAZAO', 0, 'S', 'S')"));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST) "
                           "VALUES (1, 'PRODUTO', 0, 'R', 'S', 'N')"));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                           "CODPARC, DTNEG, PENDENTE, VLRNOTA, CODTIPVENDA, DHTIPVENDA, CIF_FOB, CODNAT, CODCENCUS) "
                           "VALUES (1, 1, 10, :DH, 'P', 'A', 0, 1, :DT, 'S', %1, 4, :DH, 'S', 1, 1)")
                .arg(kItens * 20),
            dh);
  c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                           "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) SELECT 1, I, 1, 1, "
                           "0, ' ', 2, 10, 20, 'R', 'A', 0, 'N', 'S' FROM BENCHN"));
  if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
}

void BM_PreConfirmacao(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    bench::BancoTemporario banco(engine, *dm, QStringLiteral("bench_prc"));
    PreparaPedido(dm->dba, engine);
    TDmEstComercial est(*dm);
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    RegistraDmNumeracaoMotor(*dm);
    {
      TfrmResumo f(nullptr, QLatin1Char('P'));
      f.AbrirNota(1, QLatin1Char('P'));
      QString erro;
      const quint64 comandos = dm->dba.StatementCount();
      const auto inicio = std::chrono::steady_clock::now();
      for (int i = 0; i < kRodadas && erro.isEmpty(); ++i) {
        try {
          f.ValidaAntesConfirmar();
        } catch (const Exception& e) {
          erro = e.Message();
        }
      }
      const auto fim = std::chrono::steady_clock::now();
      if (!erro.isEmpty()) bench::Falha(state, erro);
      bench::Registra(state, QStringLiteral("PreConfirmacao ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kRodadas, "notas/s");
      bench::RegistraComandos(state, QStringLiteral("PreConfirmacao ") + bench::NomeMotor(engine),
                              dm->dba.StatementCount() - comandos, kRodadas);
    }
    RegistroDmNumeracao::Registra({});
  }
}

void BM_LeiturasDiretas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    bench::BancoTemporario banco(engine, *dm, QStringLiteral("bench_prl"));
    PreparaPedido(dm->dba, engine);
    db::Connection& c = dm->dba;
    const QList<QPair<QString, db::BoundValue>> nota{{QStringLiteral("N"), {1, db::FieldType::Integer}}};
    const auto inicio = std::chrono::steady_clock::now();
    for (int i = 0; i < kRodadas; ++i) {
      c.SelectValue(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = :N"), nota);
      c.SelectValue(QStringLiteral("SELECT ATUALFIN FROM TGFTOP WHERE CODTIPOPER = 10"));
      c.SelectValue(QStringLiteral("SELECT VENDAMIN + VENDAMAX FROM TGFTPV WHERE CODTIPVENDA = 4"));
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :N AND SEQUENCIA > 0"), nota);
      c.SelectValue(QStringLiteral("SELECT SUM(VLRTOT) FROM TGFITE WHERE NUNOTA = :N"), nota);
      for (int evento : {12, 13, 14, 25, 27, 36, 37, 40, 41, 42, 22, 23, 28})
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :N AND EVENTO = %1").arg(evento), nota);
    }
    const auto fim = std::chrono::steady_clock::now();
    bench::Registra(state, QStringLiteral("Leituras diretas ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), kRodadas, "notas/s");
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ExecutaComparacao(argc, argv,
                                  {"BM_PreConfirmacao", &BM_PreConfirmacao, "PreConfirmacao", "pre-confirmation checks"},
                                  {"BM_LeiturasDiretas", &BM_LeiturasDiretas, "Leituras diretas", "plain reads"},
                                  "notes/s");
}
