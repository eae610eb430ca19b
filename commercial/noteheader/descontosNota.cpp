#include "commercial/noteheader/descontosNota.h"

#include "platform/Exception.h"

namespace descontos_nota {

namespace {
namespace descontosNota {

// The share v / total of an amount, exact to the billionth before rounding.
Decimal Cota(Decimal valor, Decimal v, Decimal total) {
  return total > Decimal() ? valor.Vezes(v).Dividido(total) : Decimal();
}

Decimal SomaOriginal(const QVector<Parcela>& parcelas) {
  Decimal soma;
  for (const auto& p : parcelas) soma += p.vlrOriginal;
  return soma;
}

}  // namespace descontosNota
}  // namespace

Decimal ValorDoPercentual(Decimal perc, Decimal base) { return base.Percentual(perc).Trunca(2); }

Decimal PercentualDoValor(Decimal valor, Decimal base) {
  if (base.Zero()) return Decimal();
  return valor.BaseDe(base).Trunca(4);
}

void RecalculaProgressivos(QVector<Progressivo>& linhas, Decimal base) {
  Decimal resta = base;
  for (auto& l : linhas) {
    l.base = resta;
    l.valor = resta.Percentual(l.perc).Trunca(2);
    resta -= l.valor;
  }
}

QVector<ParteItem> DistribuiDescontosItens(const QVector<Decimal>& vlrTot, Decimal desconto, Decimal juros) {
  QVector<ParteItem> partes(vlrTot.size());
  if (vlrTot.isEmpty()) return partes;
  Decimal soma;
  for (Decimal v : vlrTot) soma += v;
  if (soma <= Decimal()) {
    if (!desconto.Zero() || !juros.Zero()) throw Exception(QStringLiteral("Quantidade zero."));
    return partes;
  }
  Decimal somaD, somaJ;
  const int n = vlrTot.size();
  for (int i = 0; i < n; ++i) {
    ParteItem& p = partes[i];
    Decimal d, j;
    if (i < n - 1) {
      d = descontosNota::Cota(desconto, vlrTot[i], soma).Trunca(2);
      j = descontosNota::Cota(juros, vlrTot[i], soma).Trunca(2);
      somaD += d;
      somaJ += j;
    } else {
      d = (desconto - somaD).Arredonda(2);
      j = (juros - somaJ).Arredonda(2);
    }
    p.desconto = d;
    p.juros = j;
    if ((vlrTot[i] - d).Arredonda(2) < Decimal())
      throw Exception(QStringLiteral("Desconto maior que o valor do item %1.").arg(i + 1));
  }
  return partes;
}

void DistribuiParcelas(QVector<Parcela>& parcelas, Decimal produtos, Decimal frete, bool priParFixa) {
  const int n = parcelas.size();
  if (n == 0) return;
  const Decimal somaOriginal = descontosNota::SomaOriginal(parcelas);
  Decimal cotaProd = produtos, cotaFrete = frete;
  if (n >= 2) {
    cotaProd = (produtos - parcelas[0].vlrDesdob).Dividido(Decimal::Inteiro(n - 1)).Arredonda(2);
    cotaFrete = frete.Dividido(Decimal::Inteiro(n - 1)).Arredonda(2);
  }
  Decimal somaP, somaF;
  for (int i = 0; i < n - 1; ++i) {
    Parcela& p = parcelas[i];
    if (priParFixa && produtos > p.vlrDesdob) {
      if (i == 0) {
        p.vlrFrete = Decimal();
      } else {
        p.vlrDesdob = cotaProd;
        p.vlrFrete = cotaFrete;
      }
    } else {
      p.vlrDesdob = descontosNota::Cota(produtos, p.vlrOriginal, somaOriginal).Arredonda(2);
      p.vlrFrete = descontosNota::Cota(frete, p.vlrOriginal, somaOriginal).Arredonda(2);
    }
    somaP += p.vlrDesdob;
    somaF += p.vlrFrete;
  }
  Parcela& ultima = parcelas[n - 1];
  ultima.vlrDesdob = (produtos - somaP).Arredonda(2);
  ultima.vlrFrete = (frete - somaF).Arredonda(2);
  for (auto& p : parcelas) {
    p.juroProduto = p.totalProduto = p.juroFrete = p.totalFrete = Decimal();
    p.totalParcela = p.vlrDesdob + p.vlrFrete;
  }
}

Prazo CalculaPrazoMedio(QVector<Parcela>& parcelas, int diasPrazoMedio, Decimal jurosDentro, Decimal jurosFora) {
  Prazo r;
  Decimal produtos, frete, w;
  for (auto& p : parcelas) {
    p.prazo = (p.dtNeg.isValid() && p.dtVenc.isValid() && p.dtVenc > p.dtNeg) ? int(p.dtNeg.daysTo(p.dtVenc)) : 0;
    produtos += p.vlrDesdob;
    frete += p.vlrFrete;
    w += Decimal::Inteiro(p.prazo).Vezes(p.vlrDesdob + p.vlrFrete);
  }
  r.somaProdutos = produtos;
  r.somaFrete = frete;
  const Decimal total = produtos + frete;
  if ((!produtos.Zero() || !frete.Zero()) && !total.Zero()) {
    r.prazoMedio = static_cast<int>(w.Dividido(total).Arredonda(0).EmUnidades(0));
    r.taxa = r.prazoMedio <= diasPrazoMedio ? jurosDentro : jurosFora;
  }
  return r;
}

Decimal ComJuros(Decimal valor, Decimal taxa, int dias) {
  const int meses = dias / 30, resto = dias % 30;
  // Simple interest for the days beyond whole months.
  Decimal v = (valor + valor.Percentual(taxa).Vezes(Decimal::Inteiro(resto)).Dividido(Decimal::Inteiro(30))).Arredonda(2);
  for (int i = 0; i < meses; ++i) v = (v + v.Percentual(taxa)).Arredonda(2);
  return v;
}

void DistribuiJuros(QVector<Parcela>& parcelas, Decimal produtos, Decimal frete, bool priParFixa) {
  const int n = parcelas.size();
  if (n > 0 && (!produtos.Zero() || !frete.Zero())) {
    const Decimal somaOriginal = descontosNota::SomaOriginal(parcelas);
    Decimal somaP, somaF;
    for (int i = 0; i < n - 1; ++i) {
      Parcela& p = parcelas[i];
      Decimal jp, jf;
      if (priParFixa) {
        if (i > 0) {
          jp = produtos.Dividido(Decimal::Inteiro(n - 1)).Arredonda(2);
          jf = frete.Dividido(Decimal::Inteiro(n - 1)).Arredonda(2);
        }
      } else {
        jp = descontosNota::Cota(produtos, p.vlrOriginal, somaOriginal).Arredonda(2);
        jf = descontosNota::Cota(frete, p.vlrOriginal, somaOriginal).Arredonda(2);
      }
      p.juroProduto = jp;
      p.juroFrete = jf;
      somaP += jp;
      somaF += jf;
    }
    parcelas[n - 1].juroProduto = (produtos - somaP).Arredonda(2);
    parcelas[n - 1].juroFrete = (frete - somaF).Arredonda(2);
  }
  for (auto& p : parcelas) {
    p.totalProduto = p.vlrDesdob + p.juroProduto;
    p.totalFrete = p.vlrFrete + p.juroFrete;
    p.totalParcela = p.totalProduto + p.totalFrete;
  }
}

}  // namespace descontos_nota
