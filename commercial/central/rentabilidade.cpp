#include "commercial/central/rentabilidade.h"

#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/CoresVcl.h"

namespace {
namespace rentabilidade {

using num::Decimal;

Decimal D(qint64 v) { return Decimal::Inteiro(v); }
Decimal Arr(Decimal v) { return v.Arredonda(2); }
int Trunc(Decimal v) { return static_cast<int>(v.Trunca(0).EmUnidades(0)); }

QString Pct(Decimal valor, Decimal fat) {
  return os::FormatFloat(QStringLiteral("##0.000%"), (valor * D(100) / fat).Valor());
}

}  // namespace rentabilidade
}  // namespace

namespace rentab {

using rentabilidade::Arr;
using rentabilidade::D;

// ---- preference bands ------------------------------------------------------------------

QString TipoPreferencia(const QStringList& lista) { return lista.isEmpty() ? QString() : lista.first().trimmed(); }

bool PreferenciaAtiva(const QString& tipo) { return tipo == kPrefMargem || tipo == kPrefLucro; }

bool LeCor(const QString& texto, QColor& cor) {
  const auto c = ui::TextoParaCor(texto);
  if (!c) return false;
  // Only plain and system colours paint; clNone and clDefault have no colour of their own.
  const quint32 alto = static_cast<quint32>(*c) & 0xFF000000u;
  if (alto != 0 && alto != 0xFF000000u) return false;
  cor = ui::CorQt(*c);
  return true;
}

TFaixa FaixaPreferencia(const QStringList& lista, Decimal p) {
  TFaixa r;
  for (int i = 1; i < lista.size(); ++i) {
    const QStringList campos = lista[i].split(QLatin1Char(';'));
    if (campos.size() < 4) continue;  // a band needs its text
    const auto limite = Decimal::DeTextoSimples(QStringView(campos[0]).trimmed(), os::Regional().DecimalSeparator);
    if (!limite || !(*limite > p)) continue;
    r.achou = true;
    r.texto = campos[3];
    QColor c;
    if (LeCor(campos[1], c) && LeCor(campos[2], c)) {
      r.corFonte = campos[1].trimmed();
      r.corFundo = campos[2].trimmed();
    }
    return r;
  }
  return r;
}

// ---- result bars ----------------------------------------------------------------------------

TBarras DesenhaBarras(const TResultado& e) {
  TBarras b;
  const Decimal L = e.lucro.Arredonda(4), GF = e.gf.Arredonda(4), MC = e.mc.Arredonda(4), GV = e.gv.Arredonda(4),
                CMV = e.cmv.Arredonda(4);
  Decimal FAT = e.fat.Arredonda(4);
  if (FAT.Zero()) FAT = *Decimal::DeTexto(QStringLiteral("0.001"));
  const Decimal base = D(343);
  b.pctCMV = rentabilidade::Pct(CMV, FAT);
  b.pctGV = rentabilidade::Pct(GV, FAT);
  b.pctMC = rentabilidade::Pct(MC, FAT);
  b.pctGF = rentabilidade::Pct(GF, FAT);
  b.pctLucro = rentabilidade::Pct(L, FAT);
  b.percMC = MC * D(100) / FAT;
  b.percLucro = L * D(100) / FAT;

  int W = 343;
  if (L < Decimal() || MC < Decimal()) {
    const Decimal menor = MC > L ? L : MC;
    W = rentabilidade::Trunc(FAT * base / (FAT - menor));
  }
  const Decimal w = D(W);
  b.W = W;
  const int h = (L >= Decimal() && GF >= Decimal() && MC >= Decimal()) ? 44 : 33;
  b.altura = h;
  const int esq = 13, topo = 15;
  auto largura = [&](Decimal v) { return rentabilidade::Trunc(v * w / FAT); };

  b.fat = {esq, topo, W, h};
  b.cmv = {esq, topo + h, largura(CMV), h};
  b.gv = {esq + b.cmv.width, topo + h, largura(GV), h};
  b.gf = {0, 0, largura(GF), h};
  if (MC >= Decimal()) {
    b.mc = {b.gv.left + b.gv.width, MC.Zero() ? topo + 2 * h : topo + h, W - b.cmv.width - b.gv.width, h};
  } else {
    b.mc = {esq + W, topo + 2 * h, largura(-MC), h};
    b.mcNegativa = true;
  }
  if (L >= Decimal()) {
    b.gf.left = b.mc.left;
    b.gf.top = topo + 2 * h;
    b.lucro = {b.gf.left + b.gf.width, b.gf.top, b.mc.width - b.gf.width, h};
  } else {
    b.prejuizo = true;
    if (MC > Decimal()) {
      b.gf.left = b.mc.left;
      b.gf.top = b.mc.top + h;
      b.lucro = {b.mc.left + b.mc.width, b.gf.top + h, largura(-L), h};
    } else {
      b.gf.left = b.mc.left + b.mc.width;
      b.gf.top = b.mc.top;
      b.lucro = {b.mc.left, b.gf.top + h, largura(-L), h};
    }
  }
  return b;
}

// ---- pricing -------------------------------------------------------------------------------

QList<Decimal> SugestaoCliente(const QList<TLinhaPreco>& linhas, Decimal s, Decimal d, Decimal totalVenda) {
  if (!(s > Decimal())) throw Exception(QStringLiteral("Sugestão do cliente tem que ser maior que ZERO."));
  if (!(totalVenda > Decimal())) throw Exception(kTotalZero);
  const Decimal alvo = s + d;
  QList<Decimal> unit;
  Decimal soma, ultimoTotal;
  for (const TLinhaPreco& l : linhas) {
    const Decimal total = Arr(alvo * (l.vlrLiq / totalVenda));
    unit << (l.qtdNeg.Zero() ? l.vlrUnit : Arr(total / l.qtdNeg));
    soma += total;
    ultimoTotal = total;
  }
  if (!linhas.isEmpty() && Arr(alvo) != Arr(soma)) {
    const Decimal total = Arr(ultimoTotal + alvo - soma);
    const TLinhaPreco& ult = linhas.last();
    if (!ult.qtdNeg.Zero()) unit.last() = Arr(total / ult.qtdNeg);
  }
  return unit;
}

Decimal RazaoDescontoCabecalho(Decimal vlrDescTot, Decimal somaVlrTot, Decimal vlrDescTotItem) {
  const Decimal base = somaVlrTot - vlrDescTotItem;
  return base.Zero() ? Decimal() : vlrDescTot / base;
}

void AjustaPrecoItemMargem(TLinhaPreco& l, Decimal m, Decimal razaoDescCab) {
  // The divisor would be 0 or negative: no price gives that margin.
  if (l.vlrLiq.Zero()) throw Exception(kTotalZero);
  const Decimal divisor = D(1) - m / D(100) - l.custoVariavel / l.vlrLiq;
  if (!(divisor > Decimal())) throw Exception(kSomaCemPorCento);
  const Decimal bruto = D(1) - razaoDescCab;
  if (!(bruto > Decimal())) throw Exception(kTotalZero);
  const Decimal n = Arr(l.custo / divisor);
  const Decimal nBruto = n / bruto;
  const Decimal dif = nBruto - l.vlrLiq;
  if (dif > Decimal()) {
    if (l.vlrDesc >= dif) {
      l.vlrDesc -= dif;
    } else {
      if (!l.qtdNeg.Zero()) l.vlrUnit += (dif - l.vlrDesc) / l.qtdNeg;
      l.vlrDesc = Decimal();
      l.vlrTot = l.qtdNeg * l.vlrUnit;
    }
  } else {
    if (!l.qtdNeg.Zero()) l.vlrUnit -= Arr(dif.Abs() / l.qtdNeg);
    l.vlrTot = l.qtdNeg * l.vlrUnit;
  }
}

bool SimulaMargemVariavel(QList<TLinhaPreco>& linhas, TCabecalhoPreco& cab, Decimal m, Decimal gv, Decimal cmv,
                          Decimal mc, Decimal totalVenda) {
  if (!(totalVenda > Decimal())) throw Exception(kTotalZero);
  const Decimal k = D(1) - m / D(100) - gv / totalVenda;
  if (!(k > Decimal())) throw Exception(kSomaCemPorCento);
  const Decimal alvo = Arr(cmv / k);
  const Decimal g = Arr(alvo - totalVenda);
  if (g.Zero()) return false;
  if (g < Decimal()) {
    cab.vlrDescTot += g.Abs();
    return true;
  }
  const Decimal h = cab.vlrDescTot;
  if (g <= h) {
    cab.vlrDescTot = h - g;
    return true;
  }
  cab.vlrDescTot = Decimal();
  const bool porDesconto = cab.vlrDescTotItem > g - h;
  for (TLinhaPreco& l : linhas) {
    const Decimal r = mc.Zero() ? Decimal() : l.margem / mc;
    const Decimal t = Arr(alvo * r);
    if (porDesconto && l.vlrTot > t) {
      l.vlrDesc = Arr(l.vlrTot - t);
    } else if (!l.qtdNeg.Zero()) {
      l.vlrUnit = Arr(alvo * r / l.qtdNeg);
      l.vlrDesc = Decimal();
      l.vlrTot = l.qtdNeg * l.vlrUnit;
    }
  }
  return true;
}

Decimal DistribuiDesconto(QList<TLinhaPreco>& linhas, Decimal p) {
  const Decimal f = p / D(100);
  Decimal soma;
  for (TLinhaPreco& l : linhas) {
    if (f.Zero()) {
      l.vlrDesc = Decimal();
    } else if (f > Decimal()) {
      l.vlrDesc = Arr(l.vlrTot * f);
    } else {
      l.vlrDesc = Decimal();
      if (!l.qtdNeg.Zero()) l.vlrUnit += f.Abs() * l.vlrTot / l.qtdNeg;
    }
    soma += l.vlrDesc;
  }
  return soma;
}

// ---- companies and costs ----------------------------------------------------------------------

TEmpresas EmpresasPar(int codEmp) {
  if (codEmp >= 500) return {codEmp - 500, codEmp};
  return {codEmp, codEmp + 500};
}

QString NomeColunaCusto(int tipo) {
  static const char* const nomes[] = {"CUSREP",    "CUSGER",         "CUSVARIAVEL",   "CUSSEMICM",
                                      "CUSMEDICM", "ENTRADASEMICMS", "ENTRADACOMICMS"};
  return tipo >= 0 && tipo < 7 ? QString::fromLatin1(nomes[tipo]) : QString();
}

bool ColunaCustoValida(const QString& coluna) {
  for (int t = 0; t < 7; ++t)
    if (NomeColunaCusto(t) == coluna) return true;
  return false;
}

// ---- manager release ------------------------------------------------------------------------

QString TextoValorLiberacao(Decimal v) {
  // Fixed separators: the text is read back by every workstation alike.
  const bool negativo = v < Decimal();
  const QString t = v.Abs().Texto(2);
  const int ponto = t.indexOf(QLatin1Char('.'));
  QString inteiro = t.left(ponto);
  const QString casas = t.mid(ponto + 1);
  if (negativo && inteiro.size() < 2) inteiro = inteiro.rightJustified(2, QLatin1Char('0'));  // "-#,##00.00"
  QString agrupado;
  for (int i = 0; i < inteiro.size(); ++i) {
    if (i > 0 && (inteiro.size() - i) % 3 == 0) agrupado += QLatin1Char('.');
    agrupado += inteiro[i];
  }
  return (negativo ? QStringLiteral("-") : QString()) + agrupado + QLatin1Char(',') + casas;
}

bool LeValorLiberacao(const QString& texto, Decimal& v) {
  QString t = texto.trimmed();
  t.remove(QLatin1Char('.'));
  const auto d = Decimal::DeTextoSimples(t, QLatin1Char(','));
  if (!d) return false;
  v = *d;
  return true;
}

QString TextoLiberacoes(const TLiberacoes& l) {
  QString r;
  if (l.descTotal) r += QStringLiteral("Prod=") + l.desc + QLatin1Char(';');
  if (l.descTipNegoc) r += QStringLiteral("TipNeg=") + l.descTN + QLatin1Char(';');
  if (l.limCred) r += QStringLiteral("Limit=") + l.limite + QLatin1Char(';');
  if (l.atraso) r += QStringLiteral("Atraso;");
  if (l.tempoInativo) r += QStringLiteral("Inativo;");
  if (l.estoque) r += QStringLiteral("Est=;");
  if (l.cif) r += QStringLiteral("CIF=;");
  if (l.dtVigor) r += QStringLiteral("Dt=") + QString::number(l.dtVigorDia) + QLatin1Char(';');
  return r;
}

TLiberacoes LeLiberacoes(const QString& texto) {
  TLiberacoes l;
  l.descTotal = texto.contains(QLatin1String("Prod="));
  l.descTipNegoc = texto.contains(QLatin1String("TipNeg="));
  l.limCred = texto.contains(QLatin1String("Limit="));
  l.atraso = texto.contains(QLatin1String("Atraso"));
  l.tempoInativo = texto.contains(QLatin1String("Inativo"));
  l.estoque = texto.contains(QLatin1String("Est="));
  l.cif = texto.contains(QLatin1String("CIF="));
  l.dtVigor = texto.contains(QLatin1String("Dt="));
  auto valor = [&](const char* chave) {
    const int p = texto.indexOf(QLatin1String(chave));
    if (p < 0) return QString();
    QString v = texto.mid(p + static_cast<int>(qstrlen(chave)));
    const int fim = v.indexOf(QLatin1Char(';'));
    return fim >= 0 ? v.left(fim) : v;
  };
  l.desc = valor("Prod=");
  l.descTN = valor("TipNeg=");
  l.limite = valor("Limit=");
  bool ok = false;
  const int dia = valor("Dt=").left(6).toInt(&ok);
  l.dtVigorDia = ok ? dia : 0;
  return l;
}

TJanelaDebito JanelaDebito(int diaReferencia, bool mensal) {
  TJanelaDebito j;
  if (mensal) {
    int a, m, d;
    os::DecodeDate(diaReferencia, a, m, d);
    const int primeiro = static_cast<int>(os::EncodeDate(a, m, 1));
    const int ultimo = m == 12 ? static_cast<int>(os::EncodeDate(a + 1, 1, 1)) - 1
                               : static_cast<int>(os::EncodeDate(a, m + 1, 1)) - 1;
    j.diaIni = primeiro - 1;
    j.diaFim = ultimo + 1;
    j.provisorios = true;
    j.legenda = QStringLiteral("Débito até ") + os::DateToStr(j.diaFim) + QLatin1Char(':');
  } else {
    j.diaIni = 0;
    j.diaFim = diaReferencia + 2000;
    j.legenda = QStringLiteral("Débito total:");
  }
  return j;
}

TDescontos CalculaDescontos(const TNotaDescontos& n, Decimal difAliquota) {
  TDescontos r;
  Decimal g = !n.somaPreco.Zero() ? Arr(n.somaPreco) : Arr(n.soma);
  g += n.vlrSeg + n.vlrDestaque + n.vlrJuro;
  if (n.ipiEmbIncluso) g += n.vlrEmb + n.ipiEmb;
  if (n.freteIncluso) g += n.vlrFrete;
  r.bruto = g;
  r.desconto = g.Zero() ? Decimal() : g - n.vlrNota;
  if (!r.desconto.Zero() && !g.Zero())
    r.percTotal = os::FormatFloat(QStringLiteral("###0.00"), (r.desconto / g * D(100)).Valor());
  r.difAliquota = difAliquota;
  r.permitido = Arr(n.descMax / D(100) * g) + difAliquota;
  r.excede = r.permitido < r.desconto;
  return r;
}

Decimal DiferencaAliquotaItem(Decimal qtdNeg, Decimal vlrCus, Decimal vlrUnit, Decimal vlrIpi, Decimal descMax,
                              Decimal aliqRegra, Decimal aliqItem) {
  const Decimal preco = vlrCus.Zero() ? vlrUnit : vlrCus;
  const Decimal g = (qtdNeg * preco).Abs() + vlrIpi;
  const Decimal a = ((D(1) - descMax / D(100)) * g * (D(1) - aliqRegra / D(100))).Arredonda(4);
  const Decimal fator = D(1) - aliqItem / D(100);
  const Decimal bruto = fator.Zero() ? Decimal() : a / fator;
  return Arr(g - bruto - descMax * g / D(100));
}

// ---- database kinds -------------------------------------------------------------------------

QString FuncaoDataNula(TBancoMargem banco) {
  switch (banco) {
    case TBancoMargem::SQLServer: return QStringLiteral("ISNULL(");
    case TBancoMargem::Oracle: return QStringLiteral("NVL(");
    case TBancoMargem::Firebird: return QStringLiteral("TVL_ISNULLDATE(");
    case TBancoMargem::Nossos: break;
  }
  return QStringLiteral("COALESCE(");
}

void PrefixaDonoFuncoes(QStringList& sql, TBancoMargem banco, const QString& dono) {
  if (banco != TBancoMargem::SQLServer) return;
  for (QString& l : sql) l.replace(QStringLiteral("TVL_getVlrREA"), dono + QStringLiteral(".TVL_getVlrREA"));
}

}  // namespace rentab
