// The type-60 registers of the state file: 60M per Z reduction and 60A per
// tax class totalised in it, held with their sort keys and written in one
// of the three orders the window offers.
#include <algorithm>

#include "base/DmTSI.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"
#include "base/servicos/IDmSuvinil.h"

namespace sintegra {

namespace {
namespace registros60 {

Decimal Val(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
QString Txt(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
qint64 Int(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }

}  // namespace registros60
}  // namespace

int ComparaHierarquia60(const TLinha60& a, const TLinha60& b) {
  const auto texto = [](const QString& chave) {
    if (chave.mid(2, 1) == QLatin1String("R")) return AlinhaEsquerda(chave.left(30), 30);
    return AlinhaEsquerda(chave.mid(3, 28), 28) + QString::number(OrdemTipo60(chave));
  };
  return ComparaTexto(texto(a.Chave), texto(b.Chave));
}

// 60I lines of one printer and day carry identical keys, so neither comparison separates them.
// Stability then keeps them in the order appended, coupon by coupon and item by item.
void OrdenaRegistros60(QList<TLinha60>& linhas, bool hierarquia) {
  // Stable, and the whole key decides between lines the order leaves
  // equal, so a file is always written in the same order.
  std::stable_sort(linhas.begin(), linhas.end(), [hierarquia](const TLinha60& a, const TLinha60& b) {
    const int c = hierarquia ? ComparaHierarquia60(a, b) : TdmSintegra::ComparaRegistro60({a.Chave}, {b.Chave});
    if (c != 0) return c < 0;
    return ComparaTexto(a.Chave, b.Chave) < 0;
  });
}

// Works in two passes: the first sums the rows of each reduction, the second writes its 60M and
// then its 60A lines. The 60M must come first, yet its PE extension needs totals over all the
// classes, so nothing can be written while reading.
void TGeradorSintegra::GeraRegistro60MA(QList<TLinha60>& destino) {
  using namespace registros60;
  Progresso(QStringLiteral("60MA"), QString());
  const bool pe = EmpresaPE();
  const bool v0 = leiaute_ == 0;
  // One row per reduction and printer class; classes that map to the same
  // code are summed in the order met.
  struct TClasse {
    QString Codigo;
    Decimal Acumulado;
  };
  struct TReducao {
    QVariantMap Linha;
    QList<TClasse> Classes;
    Decimal Icms, Canc, Desc, Iss;
  };
  QList<TReducao> reducoes;
  for (const QVariantMap& r : consultas_->Reg60(o_.Empresa, o_.Inicio, o_.Fim)) {
    // A row is compared with the last reduction only, so the query must return the rows of one
    // NUECF next to each other. The first row of the group is kept as the source of the counters
    // and totals.
    if (reducoes.isEmpty() || Int(reducoes.last().Linha, "NUECF") != Int(r, "NUECF")) reducoes.append({r, {}, {}, {}, {}, {}});
    TReducao& z = reducoes.last();
    const QString classe = ClasseTotalizador(Txt(r, "TRIBUTACAO")).toUpper();
    const Decimal acum = Val(r, "VLRACUM");
    // ICMS is summed from all the rows, while cancellations, discounts and ISS come from their own
    // classes. These sums are used only in the PE extension.
    z.Icms += Val(r, "VLRICMS");
    if (classe == QLatin1String("CANC")) z.Canc += acum;
    if (classe == QLatin1String("DESC")) z.Desc += acum;
    if (classe == QLatin1String("ISS")) z.Iss += acum;
    auto it = std::find_if(z.Classes.begin(), z.Classes.end(), [&](const TClasse& c) { return c.Codigo == classe; });
    if (it == z.Classes.end())
      z.Classes.append({classe, acum});
    else
      it->Acumulado += acum;
  }
  for (const TReducao& z : reducoes) {
    const QVariantMap& r = z.Linha;
    const QVariant dt = r.value(QStringLiteral("DTMOV"));
    const QString data = DataArquivo(conv::Nulo(dt) ? 0 : os::FromQDateTime(dt.toDateTime()));
    const QString serie = AlinhaEsquerda(SerieNota(conv::TextoBruto(r, "NROSERIE")), 20);
    // The remainder keeps the number within its three positions: register 1234 is written as 234.
    const QString ordem = IntToStrZero(Int(r, "NROCAIXA") % 1000, 3);
    const Decimal totIni = Val(r, "TOTINI"), totFim = Val(r, "TOTFIM");
    QString m = QStringLiteral("60M") + data;
    // This layout puts the register number before a serial cut to 15 characters and writes the
    // opening and closing totals. Mascara's first number counts integer digits, so (14, 2) fills
    // 16 positions, and the 45 spaces bring the line to 126.
    if (v0) {
      m += ordem + serie.left(15) + AlinhaEsquerda(Txt(r, "MODDOC").toUpper(), 2) + IntToStrZero(Int(r, "CONTINI"), 6) +
           IntToStrZero(Int(r, "CONTFIM"), 6) + IntToStrZero(Int(r, "CONTZ"), 6) + Mascara(totIni, 14, 2) +
           Mascara(totFim, 14, 2) + Espacos(45);
    } else {
      // Here the serial takes 20 positions and the restart counter is added. The first amount is
      // the day's movement, not the opening total: 1000.00 to 1250.00 gives 250.00, followed by
      // the closing 1250.00.
      m += serie + ordem + AlinhaEsquerda(Txt(r, "MODDOC").toUpper(), 2) + IntToStrZero(Int(r, "CONTINI"), 6) +
           IntToStrZero(Int(r, "CONTFIM"), 6) + IntToStrZero(Int(r, "CONTZ"), 6) +
           IntToStrZero(Int(r, "CONTREINICIO"), 3) + Mascara(totFim - totIni, 14, 2) + Mascara(totFim, 14, 2) +
           Espacos(37);
    }
    // Three amounts of 13 positions and five zeros add 44, hence 170. The second is the movement
    // less cancellations, discounts and ISS: 250.00 with 10.00, 5.00 and 35.00 gives 200.00.
    if (pe)
      m += Mascara(totIni, 11, 2) + Mascara(totFim - totIni - z.Canc - z.Desc - z.Iss, 11, 2) + Mascara(z.Icms, 11, 2) +
           QStringLiteral("00000");
    // The key holds the serial in 20 positions in every layout, even where the line cuts it to 15,
    // because ComparaHierarquia60 takes date and serial from fixed positions.
    destino.append({QStringLiteral("60M") + data + serie + QLatin1Char('M'), m, pe ? 170 : 126});
    Progresso(QStringLiteral("60"), IntToStrZero(Int(r, "CONTZ"), 6));
    // In layout 0 the 60A identifies the printer by the last three digits of CODMAQ instead of the
    // serial. The 17 positions saved explain the 96 spaces against 79.
    const QString serieA = v0 ? IntToStrZero(Int(r, "CODMAQ") % 1000, 3) : serie;
    for (const TClasse& c : z.Classes) {
      const QString a = QStringLiteral("60A") + data + serieA + AlinhaEsquerda(c.Codigo, 4) +
                        Mascara(c.Acumulado, 10, 2) + Espacos(v0 ? 96 : 79);
      destino.append({QStringLiteral("60A") + data + serie + QLatin1Char('A') + c.Codigo, a, 126});
      Progresso(QStringLiteral("60"), IntToStrZero(Int(r, "CONTZ"), 6));
    }
  }
}

// Reads the coupons once. Items become 60I lines at once, while 60D and 60R need sums and are
// written after the loop. Lines are appended unsorted, so the caller has to order them.
void TGeradorSintegra::GeraRegistro60DIR(QList<TLinha60>& destino) {
  using namespace registros60;
  Progresso(QStringLiteral("60DR"), QString());
  TdmInfoCF& cf = RegistroDmInfoCF::Instancia();
  // These three settings are assigned on every run before AbreCupons, so none is left over from an
  // earlier use of the instance.
  cf.incluiMateriaPrima = dm_.ParamLogico(QStringLiteral("INCLUIRMPGERLIV")) == QLatin1String("S");
  cf.tiraServicos = o_.TirarISS;
  cf.aplicaTintas = RegistroDmSuvinil::Instancia().VerificaDisponivel();
  cf.AbreCupons(o_.Empresa, dm_.CodTipOperAcomp(o_.Empresa), os::ToQDate(o_.Inicio), os::ToQDate(o_.Fim));
  const bool v2 = leiaute_ == 2;
  // The day and month groups in the order first met.
  QHash<QString, qsizetype> indiceDia, indiceMes;
  QList<TGrupo60> dias, meses;
  for (qint64 nuNota : cf.Cupons()) {
    const std::unique_ptr<TInfoCF> cupom = cf.DadosCupom(nuNota, false);
    const QString data = DataArquivo(os::FromQDate(cupom->data));
    const QString serie = AlinhaEsquerda(SerieNota(cupom->serieECF), 20);
    const QString mes = cupom->data.toString(QStringLiteral("MMyyyy"));
    for (int i = 0; i < cupom->QtdItens(); ++i) {
      // A local item, because its ICMS may be replaced below before it is written or summed.
      TItemCF item = cupom->Item(i);
      const QString codigo = CodigoProdutoArquivo(QString::number(item.codProd));
      // A taxed item with a base keeps a token ICMS so that its class shows.
      if (item.situacao == TItemCF::Tributado && item.baseICMS.Sinal() > 0 && item.vlrICMS.Zero())
        item.vlrICMS = Decimal::DeUnidades(1, 3);
      // Situation letter and rate in four digits form the class that ends the 60D and 60R keys, so
      // the same product at two rates is summed apart.
      const QString classe = LetraSituacao60(item.situacao) + Mascara(item.aliquota, 2, 2);
      if (o_.Reg60I) {
        // The discount belongs to the whole item and is spread over the quantity: 10.00 less 3.00
        // over 2 units gives 8.50. A zero quantity keeps the plain price and avoids the division.
        Decimal unitario = item.quantidade.Zero() ? item.vlrUnitario
                                                  : item.vlrUnitario - item.desconto / item.quantidade;
        unitario = unitario.Arredonda(v2 ? 2 : 3);
        // A price that the discount or the rounding brings below 0.01 is raised to 0.01.
        if (unitario < Decimal::DeUnidades(1, 2)) unitario = Decimal::DeUnidades(1, 2);
        const QString linha = QStringLiteral("60I") + data + serie + AlinhaEsquerda(cupom->modDoc, 2) +
                              Numero6(cupom->numero) + IntToStrZero(i + 1, 3) + codigo +
                              Mascara(item.quantidade, 10, 3) + (v2 ? Mascara(unitario, 11, 2) : Mascara(unitario, 10, 3)) +
                              Mascara(item.baseICMS, 10, 2) + SituacaoAliquota60(item.situacao, item.aliquota) +
                              Mascara(item.vlrICMS, 10, 2) + Espacos(16);
        // The first 31 characters, type, date and serial, serve as the key.
        destino.append({linha.left(31), linha, 126});
        // Each product written must be registered, because GeraRegistro75 describes the products
        // found in that list. The three options register separately since any of them may be on
        // alone.
        RegistraProduto75(item.codProd, codigo.trimmed());
      }
      if (o_.Reg60D) {
        RegistraProduto75(item.codProd, codigo.trimmed());
        AcumulaRegistro60(QStringLiteral("60D") + data + serie + codigo + classe, indiceDia, dias, item);
      }
      if (o_.Reg60R) {
        RegistraProduto75(item.codProd, codigo.trimmed());
        // By product and tax class: one product sold under two classes in a
        // month gives a line for each.
        AcumulaRegistro60(QStringLiteral("60R") + mes + codigo + classe, indiceMes, meses, item);
      }
    }
  }
  for (const TGrupo60& g : dias) {
    // Day groups whose total is zero or negative get no line.
    if (g.Total.Sinal() <= 0) continue;
    // The first 45 characters of the key are type, date, serial and product. The class after them
    // is dropped, as the situation and rate have their own field.
    const QString linha = g.Chave.left(45) + Mascara(g.Quantidade, 10, 3) + Mascara(g.Total, 14, 2) +
                          Mascara(g.Base, 14, 2) + SituacaoAliquota60(g.Situacao, g.Aliquota) +
                          Mascara(g.Icms, 11, 2) + Espacos(19);
    destino.append({g.Chave.left(45), linha, 126});
  }
  for (const TGrupo60& g : meses) {
    // Unlike the day groups, a month group is dropped only when it is untaxed and its base is not
    // positive.
    if (g.Base.Sinal() <= 0 && g.Situacao == TItemCF::NaoTributado) continue;
    // Type (3), month (6) and product (14) make the 23 characters. The line's key below keeps the
    // class too, so lines of one product are ordered by it.
    const QString linha = g.Chave.left(23) + Mascara(g.Quantidade, 10, 3) + Mascara(g.Total, 14, 2) +
                          Mascara(g.Base, 14, 2) + SituacaoAliquota60(g.Situacao, g.Aliquota) + Espacos(54);
    destino.append({g.Chave, linha, 126});
  }
}

// The index maps a key to a position in the list, which gives fast lookup while the list keeps the
// order first met. Situation and rate are taken from the first item, which is enough because the
// key includes them.
void AcumulaRegistro60(const QString& chave, QHash<QString, qsizetype>& indice, QList<TGrupo60>& grupos,
                       const TItemCF& item) {
  auto it = indice.find(chave);
  if (it == indice.end()) {
    indice.insert(chave, grupos.size());
    grupos.append({chave, item.quantidade, item.total, item.baseICMS, item.vlrICMS, item.situacao, item.aliquota});
    return;
  }
  TGrupo60& g = grupos[*it];
  g.Quantidade += item.quantidade;
  g.Total += item.total;
  g.Base += item.baseICMS;
  g.Icms += item.vlrICMS;
}

// Returns the number of lines written. The full hierarchy sorts everything in one list; otherwise
// the 60M and 60A lines go out before any detail.
int TGeradorSintegra::GeraRegistros60() {
  Progresso(QStringLiteral("60"), QString());
  QList<TLinha60> primeira, segunda;
  GeraRegistro60MA(primeira);
  const bool detalhe = o_.Reg60D || o_.Reg60I || o_.Reg60R;
  const auto grava = [this](const QList<TLinha60>& l) {
    for (const TLinha60& r : l) Grava(QStringLiteral("60"), r.Linha, QString(), r.Largura);
  };
  if (o_.Hierarquia60MADI) {
    if (detalhe) GeraRegistro60DIR(primeira);
    OrdenaRegistros60(primeira, true);
    grava(primeira);
    return static_cast<int>(primeira.size());
  }
  // "60M e 60A com Hierarquia": each 60M followed by its 60A, as built.
  if (!o_.Hierarquia60MA) OrdenaRegistros60(primeira, false);
  grava(primeira);
  if (detalhe) GeraRegistro60DIR(segunda);
  OrdenaRegistros60(segunda, false);
  grava(segunda);
  return static_cast<int>(primeira.size() + segunda.size());
}

}  // namespace sintegra
