// NF-e lots from the sales hub over 5,000 confirmed NF-e notes: the hub
// opened, and lot after lot generated over the rows not yet taken (50 notes
// each, every note read, locked, claimed and handed to the NF-e module in
// the lot's transaction) until every note is in a lot. The peer claims the
// same notes with one plain UPDATE per lot of 50 bound numbers.
//
//   ./dv_bench_lotenfe     (PostgreSQL as well when DV_TEST_PG names a
//                           server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/IDmNFE.h"
#include "bench/BancoBench.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kNotas = 5000;
constexpr int kLote = 50;

class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_lotenfe")) {
    bench::CriaTabelaNumeros(dm.dba, engine, kNotas);
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALEST, "
                                  "ATUALFIN, NFE) VALUES (30, :DH, 'V', 'VENDA NF-E', 'S', 'N', 0, 'N')"),
                   {{QStringLiteral("DH"), dh}});
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFEMP SET NFE = '1'"));
    dm.dba.ExecSQL(QStringLiteral(
                       "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, CODPARC, "
                       "DTNEG, DTMOV, PENDENTE, VLRNOTA, CODTIPVENDA) "
                       "SELECT I, 1, 30, :DH, 'V', 'L', I, 0, :DT, :DT2, 'N', 100, 0 FROM BENCHN"),
                   {{QStringLiteral("DH"), dh},
                    {QStringLiteral("DT"), db::BoundValue{QDate(2026, 12, 1), db::FieldType::Date}},
                    {QStringLiteral("DT2"), db::BoundValue{QDate(2026, 12, 1), db::FieldType::Date}}});
    if (engine == db::Engine::PostgreSQL) dm.dba.ExecSQL(QStringLiteral("ANALYZE TGFCAB"));
    dm.dba.Catalog().Invalidate();
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('NRODIASNOTA', 0, 3650)"));
  }

 private:
  bench::BancoTemporario base_;
};

qint64 SemLote(TDmTSI& dm) {
  return dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NULOTENFE IS NULL")).toLongLong();
}

void BM_Lotes(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm);
    TDmEstComercial est(*dm);
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    dm->ChavesDV.Modulos.NFe = true;
    const auto inicio = std::chrono::steady_clock::now();
    {
      TfrmSelecao hub(nullptr, QLatin1Char('V'));
      hub.popVerProdutos->setChecked(false);
      hub.popVerProdutosClick();
      hub.btnAplicarClick();
      hub.griSelTitleButtonClick(QStringLiteral("NUNOTA"));
      // The user marks the next 50 rows each time.
      for (int inicioLote = 0; inicioLote < kNotas; inicioLote += kLote) {
        for (int l = inicioLote; l < inicioLote + kLote; ++l) hub.MarcaLinha(l);
        hub.popGerarLoteNFeClick();
        if (hub.NotasUltimoLote.size() != kLote) {
          state.SkipWithError("unexpected lot");
          break;
        }
      }
    }
    const auto fim = std::chrono::steady_clock::now();
    if (SemLote(*dm) != 0) state.SkipWithError("notes left out");
    bench::Registra(state, QStringLiteral("Lotes NF-e ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
    delete dmNFE.data();
  }
}

void BM_UpdateSimples(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm);
    const auto inicio = std::chrono::steady_clock::now();
    {
      db::Query q(nullptr, &dm->dba);
      q.SQL = {QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE TIPMOV = 'V' ORDER BY NUNOTA")};
      q.Open();
      for (int i = 0; i < q.ModelRowCount(); i += kLote) {
        QStringList nomes;
        conv::Binds b{{QStringLiteral("L"), conv::Int(i / kLote + 1)}};
        for (int k = i; k < i + kLote && k < q.ModelRowCount(); ++k) {
          nomes << QStringLiteral(":N%1").arg(k - i);
          b.append({QStringLiteral("N%1").arg(k - i), conv::Int(q.ValueAt(k, 0).toLongLong())});
        }
        db::Transaction t(dm->dba);
        dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NULOTENFE = :L WHERE NUNOTA IN (") + nomes.join(QLatin1Char(',')) +
                            QStringLiteral(")"),
                        b);
        t.Commit();
      }
    }
    const auto fim = std::chrono::steady_clock::now();
    if (SemLote(*dm) != 0) state.SkipWithError("notes left out");
    bench::Registra(state, QStringLiteral("UPDATE simples ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ExecutaComparacao(argc, argv, {"BM_Lotes", &BM_Lotes, "Lotes NF-e", "hub lots of 50, claimed"},
                                  {"BM_UpdateSimples", &BM_UpdateSimples, "UPDATE simples", "one UPDATE per lot"},
                                  "notes/s");
}
