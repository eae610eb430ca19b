// The register-88 records of the stock under tax substitution: 88STES
// traces the stock of the inventory date back through the latest entries
// before the period, and the ICMS-ST restitution file keeps what it traced
// per product in CB001.
#include <QLocale>
#include <QPair>
#include <QSet>
#include <algorithm>
#include <map>
#include <tuple>

#include "base/DmTSI.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"

namespace sintegra {

namespace {
namespace registros88 {

Decimal Val(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
qint64 Int(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }
TDateTime Dia(const QVariantMap& l, const char* c) {
  const QVariant v = l.value(QLatin1String(c));
  return conv::Nulo(v) ? 0 : os::FromQDateTime(v.toDateTime());
}

// What the entries covered of one product's stock.
struct TCobertura {
  Decimal Qtd, ST, Icms;
};

// The order of the notes of 88STITNF: partner, series, number, note, product.
bool AntesST(const QVariantMap& a, const QVariantMap& b) {
  const auto chave = [](const QVariantMap& l) {
    return std::make_tuple(conv::Texto(l, "CGC"), conv::Texto(l, "SERIENOTA"), NumeroNota6(Int(l, "NUMNOTA")),
                           Int(l, "NUNOTA"), Int(l, "CODPROD"));
  };
  return chave(a) < chave(b);
}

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
  // The collection notes of a product (with an operation type given).
  std::map<qint64, QList<QVariantMap>> recolhimentos;
  const auto notasRecolhimento = [&](qint64 prod) -> const QList<QVariantMap>& {
    auto it = recolhimentos.find(prod);
    if (it == recolhimentos.end())
      it = recolhimentos
               .emplace(prod, o_.TopNotasST != 0 ? consultas_->NotasRecolhimentoST(o_.Empresa, prod, o_.TopNotasST)
                                                 : QList<QVariantMap>())
               .first;
    return it->second;
  };
  // A product whose first collection note is after the period's start is
  // left out.
  const auto recolhidoDepois = [&](qint64 prod) {
    const QList<QVariantMap>& r = notasRecolhimento(prod);
    return !r.isEmpty() && os::DateOf(o_.Inicio) < os::DateOf(Dia(r.first(), "DTNEG"));
  };
  const auto comST = [&](qint64 prod) {
    return ImpostosProdutoEmpresa().TipoSubstProduto(o_.Empresa, static_cast<int>(prod)) != QLatin1String("N");
  };
  // The stock of each ST product at the inventory date (every holder,
  // location and batch summed), in product order.
  std::map<qint64, Decimal> estoque;
  produtosST_.clear();
  for (const QVariantMap& r : consultas_->Reg74(o_.Empresa, o_.DataInventario, o_.Reg74Zero)) {
    const qint64 prod = Int(r, "CODPROD");
    if (!comST(prod)) continue;
    produtosST_.insert(prod);
    if (recolhidoDepois(prod)) continue;
    estoque[prod] += Val(r, "QTDEST");
  }
  // The normal file also states the ST products that entered in the
  // period without being counted (no stock).
  if (!restituicao) {
    const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, false};
    for (const qint64 prod : consultas_->ProdutosSTSemInventario(f, o_.DataInventario, o_.Reg74Zero, o_.TirarISS))
      if (comST(prod) && !recolhidoDepois(prod)) estoque.try_emplace(prod, Decimal());
  }
  notasST88_.clear();
  // A note enters the list once per product, however many of its items
  // covered that product's stock: 88STITNF writes the product's items of
  // the note from one entry.
  QSet<QPair<qint64, qint64>> notasDoProduto;
  restituicoes_.clear();
  bool cabecalhoErro = false;
  int n = 0;
  for (const auto& [prod, qtdEst] : estoque) {
    Progresso(tipo, QString::number(prod));
    TCobertura total, usado;
    Decimal resta = qtdEst.Arredonda(4);
    // Takes what an entry of q units covers of the rest: whole, or its ST
    // and ICMS in proportion.
    const auto cobre = [&](Decimal q, Decimal vlrSt, Decimal vlrIcms) {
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
    };
    const QList<QVariantMap>& recolhimento = notasRecolhimento(prod);
    if (resta > Decimal()) {
      for (const QVariantMap& it : consultas_->EntradasST88(o_.Empresa, prod, o_.Inicio, porItem)) {
        if (resta <= Decimal()) break;
        // Entries up to the first collection note are covered by the notes.
        if (!recolhimento.isEmpty() &&
            os::DateOf(Dia(recolhimento.first(), "DTNEG")) >= os::DateOf(Dia(it, "DHMOV")))
          continue;
        Decimal vlrIcms = porItem ? Val(it, "VLRICMS") : Val(it, "VLRICMSITE");
        // An import booked without ICMS keeps it among the other amounts.
        const qint64 cfop = Int(it, "CODCFO");
        if (porItem && vlrIcms.Zero() && cfop >= 3000 && cfop <= 3999)
          vlrIcms = (Val(it, "OUTRASICMS") * Val(it, "ALIQICMSITE") / Decimal::Inteiro(100)).Arredonda(2);
        cobre(Val(it, "QTDNEG"), Val(it, "VLRSUBST"), vlrIcms);
        // The note stays for 88STITNF, with this product's items only.
        if (notasDoProduto.contains({Int(it, "NUNOTA"), prod})) continue;
        notasDoProduto.insert({Int(it, "NUNOTA"), prod});
        const TParceiroArquivo par =
            IdentificaParceiro(conv::Texto(it, "EMPPARC"), conv::Texto(it, "ORIGEM"), Int(it, "CODPARC"));
        QVariantMap nota = it;
        nota.insert(QStringLiteral("CGC"), par.CNPJ);
        nota.insert(QStringLiteral("ENTSAI"), QStringLiteral("E"));
        nota.insert(QStringLiteral("CODPROD"), prod);
        if (Val(it, "BASERETENCAO").Zero()) nota.insert(QStringLiteral("BASERETENCAO"), it.value(QStringLiteral("BASESUBSTIT")));
        notasST88_.append(nota);
      }
      // The collection notes cover what the entries left, oldest first.
      for (const QVariantMap& r : recolhimento) {
        if (resta <= Decimal()) break;
        cobre(Val(r, "QTDNEG"), Val(r, "VLRSUBST"), Val(r, "VLRICMS"));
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
    if (restituicao && (!total.ST.Zero() || !hauni)) restituicoes_[prod] = {usado.Qtd, usado.ST, usado.Icms};
  }
  return n;
}

void TGeradorSintegra::GravaRestituicaoCB001() {
  Progresso(QStringLiteral("CB001"), QString());
  QList<QVariantMap> linhas;
  for (const auto& [prod, c] : restituicoes_)
    linhas.append({{QStringLiteral("CODPROD"), prod},
                   {QStringLiteral("QTD"), c.Qtd.Valor()},
                   {QStringLiteral("VLRST"), c.ST.Valor()},
                   {QStringLiteral("TOTALICMS"), c.Icms.Valor()}});
  consultas_->GravaCB001(linhas);
}

int TGeradorSintegra::GeraRegistro88STITNF(bool restituicao) {
  using namespace registros88;
  const QString tipo = QStringLiteral("88STITNF");
  Progresso(tipo, QString());
  TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, false};
  // The older notes of 88STES in this run, then the period's notes whole
  // (product 0).
  QList<QVariantMap> notas = notasST88_;
  for (QVariantMap l : consultas_->NotasST88(f, restituicao)) {
    l.insert(QStringLiteral("CGC"),
             IdentificaParceiro(conv::Texto(l, "EMPPARC"), conv::Texto(l, "ORIGEM"), Int(l, "CODPARC")).CNPJ);
    l.insert(QStringLiteral("CODPROD"), 0);
    notas.append(l);
  }
  std::stable_sort(notas.begin(), notas.end(), AntesST);
  const QList<int>& consumo = consultas_->TopsConsumo();
  const qint64 grupoDecreto = dm_.ParamInteiro(QStringLiteral("GRUPODECR5510"));
  const bool calcIss = conv::Texto(FlagsEmpresa(), "CALCISS") == QLatin1String("S");
  std::map<qint64, TDateTime> primeiroRecolhimento;  // 0: no collection note
  const auto recolhimento = [&](qint64 prod) {
    auto it = primeiroRecolhimento.find(prod);
    if (it == primeiroRecolhimento.end()) {
      const QList<QVariantMap> r = consultas_->NotasRecolhimentoST(o_.Empresa, prod, o_.TopNotasST);
      it = primeiroRecolhimento.emplace(prod, r.isEmpty() ? 0 : os::DateOf(Dia(r.first(), "DTNEG"))).first;
    }
    return it->second;
  };
  TSelecaoItens sel;
  sel.SemServicos = o_.TirarISS;
  qint64 ultimaNota = -1;
  std::tuple<qint64, qint64, QString> ultimo{0, 0, QString()};
  int item = 0, n = 0;
  for (const QVariantMap& r : notas) {
    const qint64 nuNota = Int(r, "NUNOTA");
    const qint64 prodLinha = Int(r, "CODPROD");
    if (nuNota == ultimaNota) continue;
    if (prodLinha == 0) ultimaNota = nuNota;
    const QVariantMap cab = consultas_->CabecalhoNota(nuNota);
    if (consumo.contains(static_cast<int>(Int(cab, "CODTIPOPER")))) continue;
    const QString entSai = conv::Texto(r, "ENTSAI");
    const QList<QVariantMap> itens = consultas_->ItensNota(nuNota, entSai, sel);
    // The header discount spread over the items by their totals; what the
    // rounding leaves goes to the first item that can take it.
    Decimal totVlr, totBaseSt;
    for (const QVariantMap& i : itens) {
      if (Val(i, "VLRTOT") <= Decimal()) continue;
      totVlr += Val(i, "VLRTOT");
      totBaseSt += Val(i, "BASESUBSTIT");
    }
    const Decimal descTot = Val(cab, "VLRDESCTOT");
    const auto parte = [&](const QVariantMap& i) {
      return totVlr.Zero() ? Decimal() : descTot * Val(i, "VLRTOT") / totVlr;
    };
    Decimal somaPartes;
    for (const QVariantMap& i : itens) somaPartes += parte(i);
    Decimal sobra = descTot - somaPartes.Arredonda(2);
    const std::tuple<qint64, qint64, QString> chave{NumeroNota6(Int(r, "NUMNOTA")), Int(r, "CODPARC"),
                                                   conv::Texto(r, "SERIENOTA")};
    if (chave != ultimo) {
      item = 1;
      ultimo = chave;
    }
    for (const QVariantMap& i : itens) {
      const qint64 prod = Int(i, "CODPROD");
      if (!restituicao && Val(i, "BASESUBSTIT").Zero() && Val(i, "VLRSUBST").Zero()) continue;
      if (prodLinha != 0 && prod != prodLinha) continue;
      if (o_.ColocarNo88STITNF && !produtosST_.contains(prod)) continue;
      if (ImpostosProdutoEmpresa().TipoSubstProduto(o_.Empresa, static_cast<int>(prod)) == QLatin1String("N")) continue;
      if (o_.TopNotasST != 0) {
        // Products collected after the period's start, and older notes up
        // to their first collection note, stay out.
        const TDateTime primeira = recolhimento(prod);
        const TDateTime inicio = os::DateOf(o_.Inicio), mov = os::DateOf(Dia(r, "DHMOV"));
        if (primeira != 0 && (primeira > inicio || (mov < inicio && mov < primeira))) continue;
      }
      Progresso(tipo, QString::number(Int(r, "NUMNOTA")));
      qint64 cfop = Int(i, "CODCFO");
      if (cfop == 0) {
        const bool iss = calcIss && conv::Texto(cab, "TEMISS") == QLatin1String("S") &&
                         conv::Texto(i, "TEMISS") == QLatin1String("S");
        cfop = dm_.AjustaCFOP(conv::Texto(i, "TIPSUBST"), conv::Texto(cab, "CLASSIFICMS"), false, iss,
                              dm_.ValorGrupoProduto(static_cast<int>(Int(i, "CODGRUPOPROD"))), 0,
                              dm_.CFOPDaTOP(nuNota), static_cast<int>(Int(i, "CODTRIB")), conv::Numero(i, "BASEICMS"),
                              conv::Numero(i, "BASESUBSTIT"), conv::Texto(cab, "TIPMOV"), conv::Texto(i, "USOPROD"));
      }
      if (entSai == QLatin1String("E")) {
        if (cfop > 4999) cfop -= 4000;
        else if (cfop >= 500 && cfop <= 999) cfop -= 400;
      }
      Decimal baseSt = Val(i, "BASESUBSTIT");
      if (baseSt > Decimal() && descTot > Decimal() && !totBaseSt.Zero())
        baseSt -= baseSt / totBaseSt * (totBaseSt - Val(cab, "BASESUBSTIT"));
      Decimal p = parte(i);
      if (!sobra.Zero() && p + sobra > Decimal()) {
        p += sobra;
        sobra = Decimal();
      }
      Decimal base, aliq;
      const int codTrib = static_cast<int>(Int(i, "CODTRIB"));
      if (restituicao) {
        base = Val(i, "BASEICMS") - p;
        aliq = Val(i, "ALIQICMS");
        // A CST 60 entry booked without base carries its value among the
        // book row's other amounts.
        if (o_.CodTrib60 && entSai == QLatin1String("E")) {
          const QVariantMap livro = consultas_->LivroItem(nuNota, static_cast<int>(Int(i, "SEQUENCIA")));
          if (!livro.isEmpty() && Int(livro, "CODTRIB") == 60 && Val(livro, "BASEICMS").Zero())
            base = Val(livro, "OUTRASICMS") - p;
        }
      } else if (!(UsaAliquotaLivro54(entSai, conv::Texto(r, "TIPICMS"), i, cab, grupoDecreto) ||
                   (entSai == QLatin1String("E") && Val(r, "BASERETENCAO") > Decimal() && Val(i, "BASEICMS").Zero()) ||
                   (Val(i, "BASEICMS").Zero() && Val(i, "ALIQICMS").Zero()))) {
        base = Val(i, "BASEICMS") - p;
        aliq = codTrib == 60 || codTrib == 30 ? Decimal() : Val(i, "ALIQICMS");
      }
      Decimal qtd = Val(i, "QTDNEG").Trunca(3);
      if (qtd.Zero()) qtd = Decimal::DeUnidades(1, 3);
      const Decimal desconto = (Val(i, "VLRREPRED") + Val(i, "VLRDESC") + p).Arredonda(2);
      const QString serie = AlinhaEsquerda(SerieNota(conv::Texto(r, "SERIENOTA")), 3).left(3);
      const QString cfopTxt = leiaute_ == 0 ? IntToStrZero(cfop, 3)
                                            : IntToStrZero(cfop, 4) + conv::Texto(i, "ORIGPROD").left(1).rightJustified(1, QLatin1Char('0')) +
                                                  IntToStrZero(codTrib, 2);
      const QString l = QStringLiteral("88STITNF") + AlinhaEsquerda(conv::Texto(r, "CGC"), 14) +
                        ModeloFiscal(static_cast<int>(Int(r, "CODMODDOC"))) +
                        (leiaute_ == 0 ? serie + QStringLiteral("  ") : serie) + Numero6(Int(r, "NUMNOTA")) + cfopTxt +
                        IntToStrZero(item, 3) + DataArquivo(Dia(r, "DHMOV")) +
                        CodigoProdutoArquivo(QString::number(prod)) +
                        (leiaute_ == 0 ? Mascara(qtd, 10, 3) : Mascara(qtd, 8, 3)) + Mascara(Val(i, "VLRTOT"), 10, 2) +
                        Mascara(desconto, 10, 2) + Mascara(base, 10, 2) + Mascara(baseSt, 10, 2) +
                        QStringLiteral("1800") + Mascara(aliq, 2, 2) + Mascara(Val(i, "VLRIPI"), 10, 2);
      Grava(tipo, l, QString::number(Int(r, "NUMNOTA")), 144);
      // Every product of the restitution's items has its CB001 row.
      if (restituicao) restituicoes_.try_emplace(prod);
      ++n;
      ++item;
    }
  }
  return n;
}

}  // namespace sintegra
