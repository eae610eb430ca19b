// The plain rules of transfers and conference splits: origins served in
// order without going beyond their remainders, the weighted price, and the
// apportioning that keeps a total to the cent.
#include <gtest/gtest.h>

#include "commercial/central/conferenciaRegras.h"

namespace conferencia_regras_test {

using conferencia::TOrigem;
using num::Dec;

TEST(ConferenciaRegras, AtendeNaoPassaDoRestanteDeCadaOrigem) {
  struct Caso {
    const char* nome;
    QList<double> restantes;
    QList<double> pedidos;  // quantities served one after the other
    QList<double> sobra;    // remainders at the end
  };
  const Caso casos[] = {
      {"uma origem basta", {10}, {6, 4}, {0}},
      {"origem menor que o pedido passa o resto a seguinte", {4, 10}, {6}, {0, 8}},
      // Before the fix the quantity stayed whole after a short origin and
      // the next origin served it all again.
      {"varias origens curtas", {2, 3, 10}, {7}, {0, 0, 8}},
      {"origens esgotadas deixam o resto sem servir", {2, 3}, {9, 1}, {0, 0}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QList<TOrigem> origens;
    for (int i = 0; i < c.restantes.size(); ++i) origens.append({100, i + 1, Dec(c.restantes.at(i))});
    num::Decimal servido, disponivel;
    for (double r : c.restantes) disponivel += Dec(r);
    for (double p : c.pedidos)
      for (const auto& a : conferencia::Atende(Dec(p), origens)) {
        EXPECT_GT(a.Qtd, num::Decimal());
        servido += a.Qtd;
      }
    for (int i = 0; i < origens.size(); ++i) EXPECT_EQ(origens.at(i).Restante, Dec(c.sobra.at(i))) << i;
    EXPECT_LE(servido, disponivel);
  }
}

TEST(ConferenciaRegras, PrecoMedioPonderadoCom7Casas) {
  // 10 at 3.00 net and 5 at 4.00 net, 4 served from each: (12 + 16) / 8.
  EXPECT_EQ(conferencia::PrecoMedioPonderado({{Dec(30), Dec(10), Dec(4)}, {Dec(20), Dec(5), Dec(4)}}), Dec(3.5));
  // 1/3 of 10.00 and 2/3 of 20.00 over 3 units: 16.6666667.
  EXPECT_EQ(conferencia::PrecoMedioPonderado({{Dec(10), Dec(1), Dec(1)}, {Dec(40), Dec(2), Dec(2)}}).Texto(),
            QStringLiteral("16.6666667"));
  EXPECT_TRUE(conferencia::PrecoMedioPonderado({}).Zero());
}

TEST(ConferenciaRegras, RateioUltimaLinhaLevaORestante) {
  struct Caso {
    const char* nome;
    double soma, qtd;
    QList<double> contadas;
    QList<const char*> partes;
  };
  const Caso casos[] = {
      {"base 100 em um terco e dois tercos", 100, 3, {1, 2}, {"33.33", "66.67"}},
      {"33.30 em 3, 3 e 4", 33.30, 10, {3, 3, 4}, {"9.99", "9.99", "13.32"}},
      {"imposto 5.99 em 3, 3 e 4", 5.99, 10, {3, 3, 4}, {"1.8", "1.8", "2.39"}},
      {"uma linha so", 7.77, 10, {10}, {"7.77"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    conferencia::TRateio r(Dec(c.soma), Dec(c.qtd));
    num::Decimal total;
    for (int i = 0; i < c.contadas.size(); ++i) {
      const num::Decimal p = r.Parte(Dec(c.contadas.at(i)), i == c.contadas.size() - 1);
      EXPECT_EQ(p.Texto(), QLatin1String(c.partes.at(i)));
      total += p;
    }
    EXPECT_EQ(total, Dec(c.soma));
  }
}

}  // namespace conferencia_regras_test
