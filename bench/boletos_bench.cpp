// The bank number, bar code and typeable line of 10,000 titles of five
// banks (1, 33, 104, 237, 341) composed by the banks' rules: titles per
// second.
//
//   ./dv_bench_boletos
#include <benchmark/benchmark.h>

#include "base/servicos/IDmNossoNumero.h"
#include "finance/collection/bankslip/regrasBoleto.h"

namespace {

constexpr int kTitulos = 10000;

void BM_Boletos(benchmark::State& state) {
  const int bancos[] = {1, 33, 104, 237, 341};
  const int carteiras[] = {17, 101, 2, 9, 109};
  std::vector<boleto::TContaBoleto> contas;
  for (int i = 0; i < 5; ++i) {
    boleto::TContaBoleto c;
    c.Banco = bancos[i];
    c.Carteira = carteiras[i];
    c.Agencia = QStringLiteral("1234");
    c.ContaBanco = QStringLiteral("123456");
    c.Convenio = 204718;
    contas.push_back(c);
  }
  const QDate hoje(2026, 12, 18);
  const int fator = TDMNossoNumero::FatorVencimento(QDate(2027, 1, 15));
  for (auto _ : state) {
    for (int t = 0; t < kTitulos; ++t) {
      const boleto::TContaBoleto& c = contas[static_cast<size_t>(t % 5)];
      boleto::TDadosNossoNumero d;
      d.Sequencia = 1 + t / 5;
      d.Convenio = c.Convenio;
      d.DataServidor = hoje;
      const boleto::TNossoNumero n = boleto::MontaNossoNumero(c, d, QString());
      const boleto::TCodigoBoleto b = boleto::MontaCodigoBarras(c, c.Convenio, 0, n.Numero, fator,
                                                                num::Decimal::DeUnidades(10000 + t, 2), hoje, false);
      benchmark::DoNotOptimize(b);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTitulos);
}
BENCHMARK(BM_Boletos)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
