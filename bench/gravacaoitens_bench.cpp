// 1,000 items typed into one sale and stored through the item tab's whole
// pipeline (the check before the store, the write, the steps after it and
// the commit), once with one commit per item and once as a batch with one
// commit at its end, beside plain inserts of the same rows through one
// prepared statement in one transaction: items per second, and statements
// per item of each side.
//
//   ./dv_bench_gravacaoitens   (PostgreSQL as well when DV_TEST_PG names a
//                               server, as for the tests: tools/pgtest start)
#include <QElapsedTimer>
#include <optional>

#include "bench/NotaBench.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace {

constexpr int kItens = 1000;
constexpr int kProdutos = 50;

// A sale of company 1 without items, kProdutos products, and the settings
// that let an item without a price list be stored.
void PreparaNota(db::Connection& c, db::Engine engine) {
  bench::PreparaNota(c, engine,
                     {.produtos = kProdutos,
                      .produto = bench::ProdutoSemImpostos(),
                      .ajustes = bench::AceitaValorZero});
}

// The items typed and stored in the products tab, as the grid does it in
// continuous inclusion: product, quantity, price, post.
void GravaPelaAba(benchmark::State& state, db::Engine engine, bool emLote) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, emLote ? QStringLiteral("bench_gil") : QStringLiteral("bench_gii"));
  PreparaNota(dm.dba, engine);
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  const QString chave = QString::fromLatin1(emLote ? "lote " : "item ") + QLatin1String(bench::NomeMotor(engine));
  for (auto _ : state) {
    try {
      bench::AbaNota nota(dm, QLatin1Char('V'));
      TfrmNotaItensGrade& aba = nota.Aba();
      db::DataSet& ds = *aba.dsetSingle;
      // Continuous inclusion, as a user typing item after item: the next row
      // is appended by the store itself.
      aba.InclusaoContinua = true;
      const quint64 comandos = dm.dba.StatementCount();
      QElapsedTimer t;
      t.start();
      std::optional<TfrmNotaItensGrade::TLoteItens> lote;
      if (emLote) lote.emplace(aba);
      for (int i = 1; i <= kItens; ++i) {
        if (ds.State() != db::DataSetState::Insert) ds.Append();
        ds.FieldByName(QStringLiteral("CODPROD")).SetValue(1 + (i % kProdutos));
        aba.Poe("QTDNEG", 1 + (i % 7));
        aba.Poe("VLRUNIT", 2.5);
        aba.Poe("VLRTOT", (1 + (i % 7)) * 2.5);
        ds.Post();
      }
      if (ds.State() == db::DataSetState::Insert) ds.Cancel();
      if (lote) lote->Confirma();
      const double segundos = t.nsecsElapsed() / 1e9;
      const qint64 gravados = bench::Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500"));
      if (gravados != kItens) {
        bench::Falha(state, QStringLiteral("%1 items stored").arg(gravados));
        return;
      }
      bench::Registra(state, chave, segundos, kItens, "itens/s");
      bench::RegistraComandos(state, chave, dm.dba.StatementCount() - comandos, kItens);
    } catch (const Exception& e) {
      bench::Falha(state, e.Message());
      return;
    }
  }
}

void BM_GravacaoPorItem(benchmark::State& state, db::Engine engine) { GravaPelaAba(state, engine, false); }
void BM_GravacaoEmLote(benchmark::State& state, db::Engine engine) { GravaPelaAba(state, engine, true); }

// The peer: the same rows by one prepared INSERT in one transaction.
void BM_InsercaoSimples(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_gis"));
  PreparaNota(dm.dba, engine);
  const QString chave = QStringLiteral("simples ") + QLatin1String(bench::NomeMotor(engine));
  for (auto _ : state) {
    const quint64 comandos = dm.dba.StatementCount();
    QElapsedTimer t;
    t.start();
    db::Transaction tr(dm.dba);
    for (int i = 1; i <= kItens; ++i) {
      const int qtd = 1 + (i % 7);
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, "
                                    "CODVOL, QTDNEG, VLRUNIT, VLRTOT, VLRDESC, USOPROD, STATUSNOTA, ATUALESTOQUE, "
                                    "RESERVA, PENDENTE) VALUES (500, :SEQ, 1, :PROD, 0, ' ', 'UN', :QTD, 2.5, :TOT, 0, "
                                    "'R', 'A', 0, 'N', 'S')"),
                     {{QStringLiteral("SEQ"), {i, db::FieldType::Integer}},
                      {QStringLiteral("PROD"), {1 + (i % kProdutos), db::FieldType::Integer}},
                      {QStringLiteral("QTD"), {qtd, db::FieldType::Float}},
                      {QStringLiteral("TOT"), {qtd * 2.5, db::FieldType::Float}}});
    }
    tr.Commit();
    const double segundos = t.nsecsElapsed() / 1e9;
    if (bench::Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500")) != kItens) {
      bench::Falha(state, QStringLiteral("rows missing"));
      return;
    }
    bench::Registra(state, chave, segundos, kItens, "itens/s");
    bench::RegistraComandos(state, chave, dm.dba.StatementCount() - comandos, kItens);
  }
}

const bench::LadoBench kPorItem{"BM_GravacaoPorItem", BM_GravacaoPorItem, "item", "one commit per item"};
const bench::LadoBench kEmLote{"BM_GravacaoEmLote", BM_GravacaoEmLote, "lote", "batch"};
const bench::LadoBench kSimples{"BM_InsercaoSimples", BM_InsercaoSimples, "simples", "plain inserts"};

}  // namespace

int main(int argc, char** argv) {
  const auto motores = bench::ExecutaLados(argc, argv, {&kPorItem, &kEmLote, &kSimples});
  if (!motores) return 1;
  for (db::Engine e : *motores) {
    const double item = bench::TaxaLado(kPorItem, e), lote = bench::TaxaLado(kEmLote, e),
                 simples = bench::TaxaLado(kSimples, e);
    if (item > 0 && lote > 0 && simples > 0)
      std::printf("%s: one commit per item %.0f items/s, batch %.0f items/s, plain inserts %.0f items/s, "
                  "ratios %.3f and %.3f\n",
                  bench::NomeMotor(e), item, lote, simples, item / simples, lote / simples);
  }
  bench::ImprimeComandos();
  return 0;
}
