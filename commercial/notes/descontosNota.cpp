#include "commercial/notes/descontosNota.h"

#include "platform/Exception.h"
#include "base/rotinas.h"

namespace descontos_nota {

double ValorDoPercentual(double perc, double base) { return Trunca(perc * base / 100.0, 2); }

double PercentualDoValor(double valor, double base) {
  if (base == 0) return 0;
  return Trunca(valor / base * 100.0, 4);
}

void RecalculaProgressivos(QVector<Progressivo>& linhas, double base) {
  for (auto& l : linhas) {
    l.base = base;
    l.valor = ValorDoPercentual(l.perc, base);
    base -= l.valor;
  }
}

QVector<ParteItem> DistribuiDescontosItens(const QVector<double>& vlrTot, double desconto, double juros) {
  QVector<ParteItem> partes(vlrTot.size());
  if (vlrTot.isEmpty()) return partes;
  double soma = 0;
  for (double v : vlrTot) soma += v;
  if (soma <= 0) {
    if (desconto != 0 || juros != 0) throw Exception(QStringLiteral("Quantidade zero."));
    return partes;
  }
  double somaD = 0, somaJ = 0;
  const int n = vlrTot.size();
  for (int i = 0; i < n; ++i) {
    ParteItem& p = partes[i];
    if (i < n - 1) {
      const double cota = vlrTot[i] / soma;
      p.desconto = Trunca(desconto * cota, 2);
      p.juros = Trunca(cota * juros, 2);
      somaD += p.desconto;
      somaJ += p.juros;
    } else {
      p.desconto = Arredonda(desconto - somaD, 2);
      p.juros = Arredonda(juros - somaJ, 2);
    }
    if (Arredonda(vlrTot[i] - p.desconto, 2) < 0)
      throw Exception(QStringLiteral("Desconto maior que o valor do item %1.").arg(i + 1));
  }
  return partes;
}

void DistribuiParcelas(QVector<Parcela>& parcelas, double p3, double f, bool priParFixa) {
  const int n = parcelas.size();
  if (n == 0) return;
  double somaOriginal = 0;
  for (const auto& p : parcelas) somaOriginal += p.vlrOriginal;
  double cotaProd = p3, cotaFrete = f;
  if (n >= 2) {
    cotaProd = Arredonda((p3 - parcelas[0].vlrDesdob) / (n - 1), 2);
    cotaFrete = Arredonda(f / (n - 1), 2);
  }
  double somaP = 0, somaF = 0;
  for (int i = 0; i < n - 1; ++i) {
    Parcela& p = parcelas[i];
    if (priParFixa && p3 > p.vlrDesdob) {
      if (i == 0) {
        p.vlrFrete = 0;
      } else {
        p.vlrDesdob = cotaProd;
        p.vlrFrete = cotaFrete;
      }
    } else {
      const double razao = somaOriginal > 0 ? p.vlrOriginal / somaOriginal : 0;
      p.vlrDesdob = Arredonda(p3 * razao, 2);
      p.vlrFrete = Arredonda(razao * f, 2);
    }
    somaP += p.vlrDesdob;
    somaF += p.vlrFrete;
  }
  Parcela& ultima = parcelas[n - 1];
  ultima.vlrDesdob = Arredonda(p3 - somaP, 2);
  ultima.vlrFrete = Arredonda(f - somaF, 2);
  for (auto& p : parcelas) {
    p.juroProduto = p.totalProduto = p.juroFrete = p.totalFrete = 0;
    p.totalParcela = p.vlrDesdob + p.vlrFrete;
  }
}

Prazo CalculaPrazoMedio(QVector<Parcela>& parcelas, int diasPrazoMedio, double jurosDentro, double jurosFora) {
  Prazo r;
  double w = 0;
  for (auto& p : parcelas) {
    p.prazo = (p.dtNeg.isValid() && p.dtVenc.isValid() && p.dtVenc > p.dtNeg) ? int(p.dtNeg.daysTo(p.dtVenc)) : 0;
    r.somaProdutos += p.vlrDesdob;
    r.somaFrete += p.vlrFrete;
    w += p.prazo * (p.vlrDesdob + p.vlrFrete);
  }
  const double total = r.somaProdutos + r.somaFrete;
  if ((r.somaProdutos != 0 || r.somaFrete != 0) && total != 0) {
    r.prazoMedio = int(Arredonda(w / total, 0));
    r.taxa = r.prazoMedio <= diasPrazoMedio ? jurosDentro : jurosFora;
  }
  return r;
}

double ComJuros(double valor, double taxaMes, int dias) {
  const int meses = dias / 30, resto = dias % 30;
  double v = Arredonda(valor * (taxaMes / 30.0 / 100.0 * resto + 1), 2);
  for (int i = 0; i < meses; ++i) v = Arredonda((taxaMes / 100.0 + 1) * v, 2);
  return v;
}

void DistribuiJuros(QVector<Parcela>& parcelas, double juroProdutos, double juroFrete, bool priParFixa) {
  const int n = parcelas.size();
  if (n > 0 && (juroProdutos != 0 || juroFrete != 0)) {
    double somaOriginal = 0;
    for (const auto& p : parcelas) somaOriginal += p.vlrOriginal;
    double somaP = 0, somaF = 0;
    for (int i = 0; i < n - 1; ++i) {
      Parcela& p = parcelas[i];
      if (priParFixa) {
        if (i == 0) {
          p.juroProduto = p.juroFrete = 0;
        } else {
          p.juroProduto = Arredonda(juroProdutos / (n - 1), 2);
          p.juroFrete = Arredonda(juroFrete / (n - 1), 2);
        }
      } else {
        const double razao = somaOriginal > 0 ? p.vlrOriginal / somaOriginal : 0;
        p.juroProduto = Arredonda(juroProdutos * razao, 2);
        p.juroFrete = Arredonda(juroFrete * razao, 2);
      }
      somaP += p.juroProduto;
      somaF += p.juroFrete;
    }
    parcelas[n - 1].juroProduto = Arredonda(juroProdutos - somaP, 2);
    parcelas[n - 1].juroFrete = Arredonda(juroFrete - somaF, 2);
  }
  for (auto& p : parcelas) {
    p.totalProduto = p.vlrDesdob + p.juroProduto;
    p.totalFrete = p.vlrFrete + p.juroFrete;
    p.totalParcela = p.totalProduto + p.totalFrete;
  }
}

}  // namespace descontos_nota
