#include "commercial/noteheader/descontosNota.h"

#include "platform/Exception.h"
#include "platform/num/Decimal.h"

namespace descontos_nota {

namespace {
namespace descontosNota {

using num::Dec;
using num::Decimal;

// The share v / total of an amount, exact to the billionth before rounding.
Decimal Cota(Decimal valor, double v, Decimal total) {
  return total > Decimal() ? valor.Vezes(Dec(v)).Dividido(total) : Decimal();
}

Decimal SomaOriginal(const QVector<Parcela>& parcelas) {
  Decimal soma;
  for (const auto& p : parcelas) soma += Dec(p.vlrOriginal);
  return soma;
}

}  // namespace descontosNota
}  // namespace

double ValorDoPercentual(double perc, double base) { return descontosNota::Dec(base).Percentual(descontosNota::Dec(perc)).Trunca(2).Valor(); }

double PercentualDoValor(double valor, double base) {
  if (base == 0) return 0;
  return descontosNota::Dec(valor).BaseDe(descontosNota::Dec(base)).Trunca(4).Valor();
}

void RecalculaProgressivos(QVector<Progressivo>& linhas, double base) {
  descontosNota::Decimal resta = descontosNota::Dec(base);
  for (auto& l : linhas) {
    l.base = resta.Valor();
    const descontosNota::Decimal valor = resta.Percentual(descontosNota::Dec(l.perc)).Trunca(2);
    l.valor = valor.Valor();
    resta -= valor;
  }
}

QVector<ParteItem> DistribuiDescontosItens(const QVector<double>& vlrTot, double desconto, double juros) {
  QVector<ParteItem> partes(vlrTot.size());
  if (vlrTot.isEmpty()) return partes;
  descontosNota::Decimal soma;
  for (double v : vlrTot) soma += descontosNota::Dec(v);
  if (soma <= descontosNota::Decimal()) {
    if (desconto != 0 || juros != 0) throw Exception(QStringLiteral("Quantidade zero."));
    return partes;
  }
  const descontosNota::Decimal desc = descontosNota::Dec(desconto), jur = descontosNota::Dec(juros);
  descontosNota::Decimal somaD, somaJ;
  const int n = vlrTot.size();
  for (int i = 0; i < n; ++i) {
    ParteItem& p = partes[i];
    descontosNota::Decimal d, j;
    if (i < n - 1) {
      d = descontosNota::Cota(desc, vlrTot[i], soma).Trunca(2);
      j = descontosNota::Cota(jur, vlrTot[i], soma).Trunca(2);
      somaD += d;
      somaJ += j;
    } else {
      d = (desc - somaD).Arredonda(2);
      j = (jur - somaJ).Arredonda(2);
    }
    p.desconto = d.Valor();
    p.juros = j.Valor();
    if ((descontosNota::Dec(vlrTot[i]) - d).Arredonda(2) < descontosNota::Decimal())
      throw Exception(QStringLiteral("Desconto maior que o valor do item %1.").arg(i + 1));
  }
  return partes;
}

void DistribuiParcelas(QVector<Parcela>& parcelas, double p3, double f, bool priParFixa) {
  const int n = parcelas.size();
  if (n == 0) return;
  const descontosNota::Decimal somaOriginal = descontosNota::SomaOriginal(parcelas);
  const descontosNota::Decimal produtos = descontosNota::Dec(p3), frete = descontosNota::Dec(f);
  descontosNota::Decimal cotaProd = produtos, cotaFrete = frete;
  if (n >= 2) {
    cotaProd = (produtos - descontosNota::Dec(parcelas[0].vlrDesdob)).Dividido(descontosNota::Decimal::Inteiro(n - 1)).Arredonda(2);
    cotaFrete = frete.Dividido(descontosNota::Decimal::Inteiro(n - 1)).Arredonda(2);
  }
  descontosNota::Decimal somaP, somaF;
  for (int i = 0; i < n - 1; ++i) {
    Parcela& p = parcelas[i];
    if (priParFixa && p3 > p.vlrDesdob) {
      if (i == 0) {
        p.vlrFrete = 0;
      } else {
        p.vlrDesdob = cotaProd.Valor();
        p.vlrFrete = cotaFrete.Valor();
      }
    } else {
      p.vlrDesdob = descontosNota::Cota(produtos, p.vlrOriginal, somaOriginal).Arredonda(2).Valor();
      p.vlrFrete = descontosNota::Cota(frete, p.vlrOriginal, somaOriginal).Arredonda(2).Valor();
    }
    somaP += descontosNota::Dec(p.vlrDesdob);
    somaF += descontosNota::Dec(p.vlrFrete);
  }
  Parcela& ultima = parcelas[n - 1];
  ultima.vlrDesdob = (produtos - somaP).Arredonda(2).Valor();
  ultima.vlrFrete = (frete - somaF).Arredonda(2).Valor();
  for (auto& p : parcelas) {
    p.juroProduto = p.totalProduto = p.juroFrete = p.totalFrete = 0;
    p.totalParcela = (descontosNota::Dec(p.vlrDesdob) + descontosNota::Dec(p.vlrFrete)).Valor();
  }
}

Prazo CalculaPrazoMedio(QVector<Parcela>& parcelas, int diasPrazoMedio, double jurosDentro, double jurosFora) {
  Prazo r;
  descontosNota::Decimal produtos, frete, w;
  for (auto& p : parcelas) {
    p.prazo = (p.dtNeg.isValid() && p.dtVenc.isValid() && p.dtVenc > p.dtNeg) ? int(p.dtNeg.daysTo(p.dtVenc)) : 0;
    produtos += descontosNota::Dec(p.vlrDesdob);
    frete += descontosNota::Dec(p.vlrFrete);
    w += descontosNota::Decimal::Inteiro(p.prazo).Vezes(descontosNota::Dec(p.vlrDesdob) + descontosNota::Dec(p.vlrFrete));
  }
  r.somaProdutos = produtos.Valor();
  r.somaFrete = frete.Valor();
  const descontosNota::Decimal total = produtos + frete;
  if ((!produtos.Zero() || !frete.Zero()) && !total.Zero()) {
    r.prazoMedio = static_cast<int>(w.Dividido(total).Arredonda(0).EmUnidades(0));
    r.taxa = r.prazoMedio <= diasPrazoMedio ? jurosDentro : jurosFora;
  }
  return r;
}

double ComJuros(double valor, double taxaMes, int dias) {
  const int meses = dias / 30, resto = dias % 30;
  const descontosNota::Decimal taxa = descontosNota::Dec(taxaMes);
  // Simple interest for the days beyond whole months.
  descontosNota::Decimal v = (descontosNota::Dec(valor) + descontosNota::Dec(valor).Percentual(taxa).Vezes(descontosNota::Decimal::Inteiro(resto)).Dividido(descontosNota::Decimal::Inteiro(30)))
                  .Arredonda(2);
  for (int i = 0; i < meses; ++i) v = (v + v.Percentual(taxa)).Arredonda(2);
  return v.Valor();
}

void DistribuiJuros(QVector<Parcela>& parcelas, double juroProdutos, double juroFrete, bool priParFixa) {
  const int n = parcelas.size();
  if (n > 0 && (juroProdutos != 0 || juroFrete != 0)) {
    const descontosNota::Decimal somaOriginal = descontosNota::SomaOriginal(parcelas);
    const descontosNota::Decimal produtos = descontosNota::Dec(juroProdutos), frete = descontosNota::Dec(juroFrete);
    descontosNota::Decimal somaP, somaF;
    for (int i = 0; i < n - 1; ++i) {
      Parcela& p = parcelas[i];
      descontosNota::Decimal jp, jf;
      if (priParFixa) {
        if (i > 0) {
          jp = produtos.Dividido(descontosNota::Decimal::Inteiro(n - 1)).Arredonda(2);
          jf = frete.Dividido(descontosNota::Decimal::Inteiro(n - 1)).Arredonda(2);
        }
      } else {
        jp = descontosNota::Cota(produtos, p.vlrOriginal, somaOriginal).Arredonda(2);
        jf = descontosNota::Cota(frete, p.vlrOriginal, somaOriginal).Arredonda(2);
      }
      p.juroProduto = jp.Valor();
      p.juroFrete = jf.Valor();
      somaP += jp;
      somaF += jf;
    }
    parcelas[n - 1].juroProduto = (produtos - somaP).Arredonda(2).Valor();
    parcelas[n - 1].juroFrete = (frete - somaF).Arredonda(2).Valor();
  }
  for (auto& p : parcelas) {
    const descontosNota::Decimal produto = descontosNota::Dec(p.vlrDesdob) + descontosNota::Dec(p.juroProduto);
    const descontosNota::Decimal frete = descontosNota::Dec(p.vlrFrete) + descontosNota::Dec(p.juroFrete);
    p.totalProduto = produto.Valor();
    p.totalFrete = frete.Valor();
    p.totalParcela = (produto + frete).Valor();
  }
}

}  // namespace descontos_nota
