// 2,000 barcode reads (200 products by their reference, ten reads each,
// grouped) read through the barcode dialog and turned into the items of one
// sale through the item tab, beside a plain loop that looks each code up by
// one prepared SELECT: reads per second.
//
//   ./dv_bench_codbarra   (PostgreSQL as well when DV_TEST_PG names a
//                          server, as for the tests: tools/pgtest start)
#include <QElapsedTimer>
#include <QLineEdit>

#include "bench/NotaBench.h"
#include "commercial/noteitems/dialogs/frmLancCodBarra.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {

constexpr int kLeituras = 2000;
constexpr int kProdutos = 200;

QString Codigo(int i) { return QStringLiteral("789%1").arg(1 + (i % kProdutos), 6, 10, QLatin1Char('0')); }

// A sale of company 1 without items, kProdutos products whose references
// are the codes read, and the settings that let an item without a price
// list be stored.
void PreparaNota(db::Connection& c, db::Engine engine) {
  bench::Colunas produto = bench::ProdutoSemImpostos();
  produto.append({QStringLiteral("REFERENCIA"), QStringLiteral("'789' || SUBSTR('000000' || CAST(I AS VARCHAR(10)), "
                                                               "LENGTH(CAST(I AS VARCHAR(10))) + 1, 6)")});
  bench::PreparaNota(c, engine,
                     {.produtos = kProdutos,
                      .produto = produto,
                      .top = {{QStringLiteral("PRODREP"), QStringLiteral("'N'")}},
                      .ajustes = bench::AceitaValorZero});
}

// The reads through the dialog, then the lines placed on items by the tab.
void BM_LeiturasEmItens(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_cbi"));
  PreparaNota(dm.dba, engine);
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  const QString chave = QStringLiteral("dialogo ") + QLatin1String(bench::NomeMotor(engine));
  for (auto _ : state) {
    try {
      dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 500"));
      bench::AbaNota nota(dm, QLatin1Char('V'));
      TfrmNotaItensGrade& aba = nota.Aba();
      double leitura = 0;
      TfrmLancCodBarra::ExecutaModal = [&leitura](TfrmLancCodBarra& d) {
        QElapsedTimer tl;
        tl.start();
        for (int i = 0; i < kLeituras; ++i) {
          d.ediCodBarra->setText(Codigo(i));
          d.LeCodigo();
        }
        d.btnOKClick();
        leitura = tl.nsecsElapsed() / 1e9;
        return d.result();
      };
      QElapsedTimer t;
      t.start();
      aba.popLancCodBarraClick();
      const double segundos = t.nsecsElapsed() / 1e9;
      const qint64 qtd = bench::Conta(dm, QStringLiteral("SELECT CAST(SUM(QTDNEG) AS INTEGER) FROM TGFITE WHERE NUNOTA = 500"));
      if (qtd != kLeituras) {
        bench::Falha(state, QStringLiteral("%1 units stored").arg(qtd));
        return;
      }
      bench::Registra(state, chave, segundos, kLeituras, "leituras/s");
      state.counters["so_leituras/s"] = kLeituras / leitura;
    } catch (const Exception& e) {
      bench::Falha(state, e.Message());
      return;
    }
  }
}

// The peer: each code looked up by one prepared SELECT of its product.
void BM_ConsultaSimples(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_cbs"));
  PreparaNota(dm.dba, engine);
  const QString chave = QStringLiteral("simples ") + QLatin1String(bench::NomeMotor(engine));
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    qint64 achados = 0;
    for (int i = 0; i < kLeituras; ++i)
      if (!dm.dba.SelectValue(QStringLiteral("SELECT CODPROD FROM TGFPRO WHERE REFERENCIA = :R"),
                              {{QStringLiteral("R"), {Codigo(i), db::FieldType::String}}})
               .isNull())
        ++achados;
    const double segundos = t.nsecsElapsed() / 1e9;
    if (achados != kLeituras) {
      bench::Falha(state, QStringLiteral("codes missing"));
      return;
    }
    bench::Registra(state, chave, segundos, kLeituras, "leituras/s");
  }
}

const bench::LadoBench kDialogo{"BM_LeiturasEmItens", BM_LeiturasEmItens, "dialogo", "reads into items"};
const bench::LadoBench kSimples{"BM_ConsultaSimples", BM_ConsultaSimples, "simples", "plain lookups"};

}  // namespace

int main(int argc, char** argv) {
  const auto motores = bench::ExecutaLados(argc, argv, {&kDialogo, &kSimples});
  if (!motores) return 1;
  for (db::Engine e : *motores) {
    const double dialogo = bench::TaxaLado(kDialogo, e), simples = bench::TaxaLado(kSimples, e);
    if (dialogo > 0 && simples > 0)
      std::printf("%s: reads into items %.0f reads/s, plain lookups %.0f reads/s, ratio %.3f\n", bench::NomeMotor(e),
                  dialogo, simples, dialogo / simples);
  }
  return 0;
}
