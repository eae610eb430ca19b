// The register-88 records of the stock under tax substitution: 88STES
// traces the stock of the inventory date back through the latest entries
// before the period, and the ICMS-ST restitution file keeps what it traced
// per product in CB001.
#include <QLocale>
#include <algorithm>
#include <map>

#include "base/DmTSI.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"

namespace sintegra {

namespace {
namespace registros88 {

Decimal Val(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
qint64 Int(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }

// What the entries covered of one product's stock.
struct TCobertura {
  Decimal Qtd, ST, Icms;
};

// A quantity of the differences listing: "#,##0.000" right-aligned in 14.
QString QtdLista(Decimal v) { return AlinhaDireita(v.TextoRegional(3, true), 14); }

}  // namespace registros88
}  // namespace

int TGeradorSintegra::GeraRegistro88STES(const QString& cnpj, bool restituicao) {
  using namespace registros88;
  const QString tipo = QStringLiteral("88STES");
  Progresso(tipo, QString());
  const bool hauni = dm_.ParamLogico(QStringLiteral("HAUNI")) == QLatin1String("S");
  const bool porItem = conv::Texto(FlagsEmpresa(), "LIVRO1PARA1TGFITE") == QLatin1String("S");
  // The stock of each ST product at the inventory date (every holder,
  // location and batch summed), in product order.
  std::map<qint64, Decimal> estoque;
  for (const QVariantMap& r : consultas_->Reg74(o_.Empresa, o_.DataInventario, o_.Reg74Zero)) {
    const qint64 prod = Int(r, "CODPROD");
    if (ImpostosProdutoEmpresa().TipoSubstProduto(o_.Empresa, static_cast<int>(prod)) == QLatin1String("N")) continue;
    estoque[prod] += Val(r, "QTDEST");
  }
  std::map<qint64, TCobertura> restituicoes;
  bool cabecalhoErro = false;
  int n = 0;
  for (const auto& [prod, qtdEst] : estoque) {
    Progresso(tipo, QString::number(prod));
    TCobertura total, usado;
    Decimal resta = qtdEst.Arredonda(4);
    if (resta > Decimal()) {
      for (const QVariantMap& it : consultas_->EntradasST88(o_.Empresa, prod, o_.Inicio, porItem)) {
        if (resta <= Decimal()) break;
        const Decimal q = Val(it, "QTDNEG");
        const Decimal vlrSt = Val(it, "VLRSUBST");
        Decimal vlrIcms = porItem ? Val(it, "VLRICMS") : Val(it, "VLRICMSITE");
        // An import booked without ICMS keeps it among the other amounts.
        const qint64 cfop = Int(it, "CODCFO");
        if (porItem && vlrIcms.Zero() && cfop >= 3000 && cfop <= 3999)
          vlrIcms = (Val(it, "OUTRASICMS") * Val(it, "ALIQICMSITE") / Decimal::Inteiro(100)).Arredonda(2);
        Decimal st, icms, qtd;
        if (resta >= q) {
          st = vlrSt;
          icms = vlrIcms;
          qtd = q;
          resta -= q;
        } else {
          st = (vlrSt / q * resta).Arredonda(2);
          icms = (vlrIcms / q * resta).Arredonda(2);
          qtd = resta;
          resta = Decimal();
        }
        total.ST += st;
        total.Icms += icms;
        usado.Qtd += qtd;
        usado.ST += st;
        usado.Icms += icms;
      }
    }
    if (resta > Decimal()) {
      if (!cabecalhoErro) {
        avisos_.append(QStringLiteral("88STES - Produtos com diferença no levantamento"));
        avisos_.append(QStringLiteral("Produto             Qtd Estoque        Qtd Notas         Qtd Dif."));
        cabecalhoErro = true;
      }
      avisos_.append(AlinhaEsquerda(QString::number(prod), 14) + QStringLiteral("   ") + QtdLista(qtdEst) +
                     QStringLiteral("   ") + QtdLista(qtdEst - resta) + QStringLiteral("   ") + QtdLista(resta));
    }
    if (total.ST > Decimal() || !hauni) {
      const QString l = QStringLiteral("88STES") + cnpj + DataArquivo(o_.DataInventario) +
                        CodigoProdutoArquivo(QString::number(prod)) + Mascara(qtdEst, 10, 3) +
                        Mascara(total.ST, 10, 2) + Mascara(total.Icms, 10, 2) + QString(47, QLatin1Char(' '));
      Grava(tipo, l, QString(), 126);
      ++n;
    }
    if (restituicao && (!total.ST.Zero() || !hauni)) restituicoes[prod] = usado;
  }
  if (restituicao) {
    Progresso(QStringLiteral("CB001"), QString());
    QList<QVariantMap> linhas;
    for (const auto& [prod, c] : restituicoes)
      linhas.append({{QStringLiteral("CODPROD"), prod},
                     {QStringLiteral("QTD"), c.Qtd.Valor()},
                     {QStringLiteral("VLRST"), c.ST.Valor()},
                     {QStringLiteral("TOTALICMS"), c.Icms.Valor()}});
    consultas_->GravaCB001(linhas);
  }
  return n;
}

}  // namespace sintegra
