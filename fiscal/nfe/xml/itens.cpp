// The det elements of the NF-e document: the order of the items, the
// merging of like items, the values of each item in its commercial and
// tributary units, and the prod group; the running totals get each value
// as written.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmEst.h"
#include "pricing/dmEstComercial.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "fiscal/sintegra/Sintegra.h"

namespace {
namespace itens {

using nfexml::Decimal;
using nfexml::Tag;
using nfexml::Dec;
using nfexml::Txt;
using nfexml::Int;


// Opening and closing marks of the SQL comments that TextoItens puts around its product columns
// and product join. OrdenaItens removes both strings wherever they occur, which turns the
// commented text into live SQL, so the marks and the query text must match character for
// character.
const char* const kMarcaProduto1 = "/* ORDENADO POR PRODUTO";
const char* const kMarcaProduto2 = "ORDENADO POR PRODUTO */";

// The item query: the items of the note with their origin location and the
// base-reduction value of their tax rows; the product join stays between
// the markers until an order by product needs it.
QString TextoItens() {
  // The LEFT JOIN keeps an item whose origin location has no row. The last comment in the WHERE is
  // a placeholder that OrdenaItens replaces with the kit filter; left alone, it stays a plain SQL
  // comment and the query is still valid.
  return QStringLiteral(
      "SELECT ITE.*, LOC.DESCRLOCAL, (SELECT SUM(DIN.VLRREPRED) FROM TGFDIN DIN WHERE DIN.NUNOTA = ITE.NUNOTA AND "
      "DIN.SEQUENCIA = ITE.SEQUENCIA) AS VLRREPRED_DIN\n"
      "/* ORDENADO POR PRODUTO , PRO.CODGRUPOPROD, PRO.LOCALIZACAO, PRO.DESCRPROD ORDENADO POR PRODUTO */\n"
      "FROM TGFITE ITE LEFT JOIN TGFLOC LOC ON LOC.CODLOCAL = ITE.CODLOCALORIG\n"
      "/* ORDENADO POR PRODUTO JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD ORDENADO POR PRODUTO */\n"
      "WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 /* COLOCAR USOPROD */");
}

// A price as the grouping compares it: at the product's price decimals.
Decimal PrecoAgrupamento(const QVariantMap& item, const QVariantMap& produto) {
  // Two prices that differ only beyond the product's decimals count as equal: with DECVLR 2,
  // 10.001 and 10.004 both become 10.00 and can share a group.
  return Dec(item, "VLRUNIT").Arredonda(static_cast<int>(Int(produto, "DECVLR")));
}

}  // namespace itens
}  // namespace

// Sets the kit filter and the grouping marks from the operation type and then returns the item
// query. The marks must be set first, because OrdenaItens reads FiltroKit and MarcaAgrupamento,
// and PreparaItem later reads MarcaSemFiltroKit.
QString TEscritorXMLNFe::PreparaItens() {
  const db::Query& top = *nfe_.queTGFTOP;
  FiltroKit = dm_.FiltroItensKit(conv::Texto(top, "TIPOIMPKIT"), conv::Texto(*nfe_.queTGFCAB, "SERIENOTA"),
                                 QStringLiteral("ITE"));
  MarcaSemFiltroKit = FiltroKit.trimmed().isEmpty();
  // Grouping needs the operation type to ask for it, a note without typed import data, and a kit
  // filter that is not empty. PreparaItem marks a kit only when that filter is empty, so grouping
  // and kit lines exclude each other.
  MarcaAgrupamento = conv::Texto(top, "AGRUPAPRODNFE") == QLatin1String("S") &&
                     conv::Texto(top, "DIGINFIMPORTA") != QLatin1String("S") && !MarcaSemFiltroKit;
  AgrupandoItens = false;
  return OrdenaItens();
}

// Builds the item query with its ORDER BY. An order that names a PRO column must also set
// juntaProduto, otherwise the query would refer to a table whose join is still commented out.
QString TEscritorXMLNFe::OrdenaItens() {
  using namespace itens;
  QString sql = TextoItens();
  // The filter goes directly after the SEQUENCIA condition, so its text has to continue that WHERE
  // clause.
  if (!FiltroKit.trimmed().isEmpty()) sql.replace(QStringLiteral("/* COLOCAR USOPROD */"), FiltroKit.trimmed());
  QString ordem;
  bool juntaProduto = false;
  // The grouping order uses the keys that AgrupaItens compares, because that method only compares
  // a line with the group currently open. Like items that were not neighbours would end up in
  // separate groups.
  if (MarcaAgrupamento) {
    if (nfe_.Config.OrdemItens == 3) {
      ordem = QStringLiteral("ITE.CODPROD, ");
    } else {
      ordem = QStringLiteral("PRO.DESCRPROD, ITE.CODPROD, ");
      juntaProduto = true;
    }
    ordem += QStringLiteral("ITE.USOPROD, ITE.CODTRIB, ITE.CSTIPI, ITE.CODCFO, ITE.CODVOL");
    // The price takes part in the order under the same condition as in the comparison of
    // AgrupaItens; the two tests on AgrupaSemPreco have to change together.
    if (!AgrupaSemPreco) ordem += QStringLiteral(", ITE.VLRUNIT");
    // SEQUENCIA comes last so that lines with equal keys keep their order on the note, and the
    // first one gives the group its sequence.
    ordem += QStringLiteral(", ITE.ALIQICMS, ITE.ALIQIPI, ITE.SEQUENCIA");
  } else {
    const int n = nfe_.Config.DigitosGrupoOrdem;
    // Below 1 the whole group code is the key. Otherwise only its first n digits count, compared
    // as text: with n = 2, groups 10203 and 10900 both sort as 10, and the next key decides
    // between them.
    const QString grupo = n < 1 ? QStringLiteral("PRO.CODGRUPOPROD")
                                : QStringLiteral("SUBSTRING(CAST(PRO.CODGRUPOPROD AS VARCHAR(10)),1,%1)").arg(n);
    switch (nfe_.Config.OrdemItens) {
      case 1: ordem = QStringLiteral("PRO.DESCRPROD"); juntaProduto = true; break;
      case 2: ordem = QStringLiteral("PRO.LOCALIZACAO, PRO.DESCRPROD"); juntaProduto = true; break;
      case 3: ordem = QStringLiteral("ITE.CODPROD"); break;
      case 4: ordem = grupo + QStringLiteral(", ITE.CODPROD"); juntaProduto = true; break;
      case 5: ordem = QStringLiteral("ITE.CODLOCALORIG, ITE.CODPROD"); break;
      case 6: ordem = QStringLiteral("ITE.CODEXEC, ITE.SEQUENCIA"); break;
      case 7: ordem = QStringLiteral("ITE.CODLOCALORIG, ITE.SEQUENCIA"); break;
      case 8:
        // Lines with a promotion sort as if their maximum discount were 100. A null CODPROMO makes
        // the condition unknown, so SQL takes the ELSE branch and uses the product's DESCMAX.
        ordem = QStringLiteral("CASE WHEN ITE.CODPROMO <> 0 THEN 100 ELSE PRO.DESCMAX END, PRO.DESCRPROD");
        juntaProduto = true;
        break;
      case 9: ordem = grupo + QStringLiteral(", PRO.DESCRPROD"); juntaProduto = true; break;
      default: ordem = QStringLiteral("ITE.SEQUENCIA"); break;
    }
  }
  // A note printed or rebuilt after sending keeps the order that was sent.
  if (!GerandoLote) ordem.prepend(QStringLiteral("ITE.SEQUENCIAFISCAL, "));
  // Removing the marks activates the extra columns and the join at once. It is an inner join, so
  // an item without a product row drops out of these orders.
  if (juntaProduto) {
    sql.remove(QString::fromLatin1(kMarcaProduto1));
    sql.remove(QString::fromLatin1(kMarcaProduto2));
  }
  return sql + QStringLiteral("\nORDER BY ") + ordem;
}

// Merges neighbouring like items into memAgrupaITE in one pass over Contexto.Itens. Each line goes
// through PreparaItem, which also raises Totais.ContadorItens, so the item numbers start at 1 in
// GeraDet only if the totals are reset after this pass. An empty list yields no group.
void TEscritorXMLNFe::AgrupaItens() {
  using namespace itens;
  AgrupandoItens = true;
  ItensAgrupados = false;
  memAgrupaITE.clear();
  // The destructor runs on every way out, including the exception PreparaItem throws for a zero
  // price, so AgrupandoItens never stays set. When no two lines were merged, the groups are
  // discarded, as each would hold a single line.
  struct Fim {
    TEscritorXMLNFe& m;
    ~Fim() {
      m.AgrupandoItens = false;
      if (!m.ItensAgrupados) m.memAgrupaITE.clear();
    }
  } fim{*this};
  nfexml::TGrupoItens grupo;
  QVariantMap chave;
  // Closes the open group. With more than one line it also builds an SQL condition over their
  // sequences: 1, 4 and 7 give ( SEQUENCIA IN (1,4,7) ). The outer parentheses keep the OR parts
  // together when the text is combined with other conditions.
  auto escreve = [&] {
    if (grupo.Sequencias.size() > 1) {
      QString t = QStringLiteral("( SEQUENCIA IN (");
      for (qsizetype i = 0; i < grupo.Sequencias.size(); ++i) {
        t += QString::number(grupo.Sequencias.at(i));
        // The test for the last sequence comes before the split at every 1000 values. A group of
        // exactly 1000 lines therefore closes its list here and does not open a second, empty IN
        // list, which would be invalid SQL.
        if (i == grupo.Sequencias.size() - 1)
          t += QLatin1Char(')');
        else if ((i + 1) % 1000 == 0)
          t += QStringLiteral(") OR SEQUENCIA IN (");
        else
          t += QLatin1Char(',');
      }
      grupo.SequenciasAgrup = t + QStringLiteral(" )");
    }
    memAgrupaITE.append(grupo);
  };
  // Adds the current line to the open group. It reads ItemAtual, not the row, so PreparaItem must
  // already have loaded that same line; interest arrives as zero when MarcaJurosItens is off.
  auto soma = [&] {
    grupo.Sequencias.append(Int(ItemAtual.Linha, "SEQUENCIA"));
    grupo.QtdNeg += ItemAtual.Quantidade;
    grupo.VlrTot += ItemAtual.Total;
    grupo.VlrRepRed += ItemAtual.ReducaoBase;
    grupo.VlrJuros += ItemAtual.Juros;
    grupo.VlrDesc += ItemAtual.Desconto;
    grupo.QtdFat += ItemAtual.QtdFat;
    grupo.BaseSTUFDest += ItemAtual.BaseSTUFDest;
    grupo.VlrICMSUFDest += ItemAtual.ICMSUFDest;
    grupo.BaseSTAnt += ItemAtual.BaseSTAnt;
  };
  bool primeiro = true;
  for (const QVariantMap& l : Contexto.Itens) {
    // Must come before the tests below, since ProdutoMedicamento and soma both read ItemAtual. The
    // null group makes CarregaValoresItem take the values of the row itself.
    PreparaItem(l, nullptr);
    const QVariantMap& produto = Contexto.Produtos.value(Int(l, "CODPROD"));
    // A medicine never joins the open group, so each medicine line forms a group of its own, even
    // when the same product repeats.
    bool junta = !primeiro && !ProdutoMedicamento();
    if (junta) {
      // The line is compared with chave, the first line of the group, and not with the line just
      // before it. All keys must match; the first difference makes the later comparisons
      // short-circuit.
      for (const char* c : {"CODPROD", "CODTRIB", "CSTIPI", "CODCFO"}) junta = junta && Int(l, c) == Int(chave, c);
      for (const char* c : {"USOPROD", "CODVOL"}) junta = junta && Txt(l, c) == Txt(chave, c);
      for (const char* c : {"ALIQICMS", "ALIQIPI"}) junta = junta && Dec(l, c) == Dec(chave, c);
      // One product row serves both prices, because this comparison only happens once CODPROD is
      // known to match.
      if (!AgrupaSemPreco) junta = junta && PrecoAgrupamento(l, produto) == PrecoAgrupamento(chave, produto);
    }
    if (junta) {
      soma();
      ItensAgrupados = true;
      continue;
    }
    // A change of key closes the previous group before a new one starts from this line. The last
    // group has no following line to close it, hence the call after the loop.
    if (!primeiro) escreve();
    primeiro = false;
    grupo = nfexml::TGrupoItens();
    grupo.Sequencia = Int(l, "SEQUENCIA");
    chave = l;
    soma();
  }
  if (!primeiro) escreve();
}

// Loads the amounts of the current item either from the sums of its group or from its own row.
// Everything later works on ItemAtual and need not know which of the two it was.
void TEscritorXMLNFe::CarregaValoresItem() {
  using namespace itens;
  const QVariantMap& l = ItemAtual.Linha;
  const nfexml::TGrupoItens* g = ItemAtual.Grupo;
  // ItensAgrupados turns true at the first merge, while AgrupaItens still has lines to read. The
  // test on AgrupandoItens keeps those lines on their own values; the sums apply only when the
  // merged items are written.
  if (ItensAgrupados && !AgrupandoItens && g) {
    ItemAtual.Quantidade = g->QtdNeg;
    ItemAtual.Total = g->VlrTot;
    ItemAtual.ReducaoBase = g->VlrRepRed;
    ItemAtual.Juros = MarcaJurosItens ? g->VlrJuros : Decimal();
    ItemAtual.Desconto = g->VlrDesc;
    ItemAtual.QtdFat = g->QtdFat;
    ItemAtual.BaseSTUFDest = g->BaseSTUFDest;
    ItemAtual.ICMSUFDest = g->VlrICMSUFDest;
    ItemAtual.BaseSTAnt = g->BaseSTAnt;
    return;
  }
  ItemAtual.Quantidade = Dec(l, "QTDNEG");
  ItemAtual.Total = Dec(l, "VLRTOT");
  // The reduction summed from the tax rows wins; the item's own VLRREPRED is used only when that
  // sum is zero.
  ItemAtual.ReducaoBase = Dec(l, "VLRREPRED_DIN").Zero() ? Dec(l, "VLRREPRED") : Dec(l, "VLRREPRED_DIN");
  ItemAtual.Juros = MarcaJurosItens ? Dec(l, "VLRJUROS") : Decimal();
  ItemAtual.Desconto = Dec(l, "VLRDESC");
  ItemAtual.QtdFat = Dec(l, "QTDFAT");
  ItemAtual.BaseSTUFDest = Dec(l, "BASESTUFDEST");
  ItemAtual.ICMSUFDest = Dec(l, "VLRICMSUFDEST");
  ItemAtual.BaseSTAnt = Dec(l, "BASESTANT");
}

// Makes a line the current item: loads its amounts, counts it, refuses a zero price, and works out
// the commercial unit and the service, ISSQN and kit marks that GeraProd and NCMDoItem rely on.
// With grouping it runs for each line in AgrupaItens and again for each item written by GeraDet.
void TEscritorXMLNFe::PreparaItem(const QVariantMap& linha, const nfexml::TGrupoItens* grupo) {
  using namespace itens;
  ItemAtual.Linha = linha;
  ItemAtual.Grupo = grupo;
  CarregaValoresItem();
  ++Totais.ContadorItens;
  const qint64 codProd = Int(linha, "CODPROD");
  const QString tipMov = conv::Texto(*nfe_.queTGFCAB, "TIPMOV");
  // The price is rounded to four decimals first, so 0.00004 is refused as zero. The refusal covers
  // only movement types P, V and D, and with OpcionalArmazenagem on, the two configured storage
  // products are exempt.
  if (!nfe_.Config.AceitaUnitarioZero && Dec(linha, "VLRUNIT").Arredonda(4).Zero() &&
      (tipMov == QLatin1String("P") || tipMov == QLatin1String("V") || tipMov == QLatin1String("D")) &&
      !(dm_.OpcionalArmazenagem && (codProd == nfe_.Config.CodProdArmCli || codProd == nfe_.Config.CodProdBloCli)))
    throw Exception(QStringLiteral("Nota de Nro.Único %1, produto %2, preço de venda não pode ser zero.")
                        .arg(conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA"))
                        .arg(codProd));
  const QVariantMap& produto = Contexto.Produtos.value(codProd);
  const int decVlr = static_cast<int>(Int(produto, "DECVLR"));
  ItemAtual.QtdComercial = ItemAtual.Quantidade;
  ItemAtual.PrecoUnitario = Dec(linha, "VLRUNIT");
  ItemAtual.UnidadeComercial = Txt(linha, "CODVOL");
  // Changes only the three commercial fields passed by reference. ItemAtual.Quantidade keeps the
  // quantity of the line, which the tributary unit and the weights in GeraProd start from.
  ConverteUnidadeItem(ItemAtual.QtdComercial, ItemAtual.PrecoUnitario, ItemAtual.UnidadeComercial);
  // The interest is spread over the unit price: a total of 100 with 5 of interest and a quantity
  // of 10 gives 10.5, rounded to the product's price decimals.
  if (MarcaJurosItens) {
    ItemAtual.PrecoUnitario = ((ItemAtual.Total + ItemAtual.Juros) / ItemAtual.Quantidade).Arredonda(decVlr);
  } else if (TDmTSI::UsaVlrLiqItemNFe(dm_.CodModDocGov(static_cast<int>(conv::Inteiro(*nfe_.queTGFTOP, "CODMODDOC"))),
                                      conv::Texto(Contexto.Empresa, "VLRLIQITEMNFE"),
                                      conv::Texto(*nfe_.queTGFCAB, "VLRLIQITEMNFE"))) {
    // The net price takes off the discount and the base reduction per commercial unit: a price of
    // 10 with a discount of 20 on 10 units becomes 8. It is not rounded here.
    ItemAtual.PrecoUnitario = ItemAtual.PrecoUnitario - ItemAtual.Desconto / ItemAtual.QtdComercial -
                              ItemAtual.ReducaoBase / ItemAtual.QtdComercial;
  }
  ItemAtual.Servico = Txt(produto, "USOPROD") == QLatin1String("S");
  // The conditions are tested from left to right, so the tax row is opened only for a service with
  // CODTRIB 41 in layout 2. GeraProd uses the result to send the item to the service totals
  // instead of the product totals.
  ItemAtual.ISSQN = nfe_.Leiaute2() && ItemAtual.Servico && Int(linha, "CODTRIB") == 41 &&
                    (AbreImpostosItem(Int(linha, "SEQUENCIA"), 4, 0, false).Valor > Decimal() || MarcaSimplesNacional);
  // Only when no kit filter was applied can a line with components reach this point as a kit;
  // GeraProd then writes it with zero amounts.
  ItemAtual.Kit = MarcaSemFiltroKit && Contexto.ItensComComponentes.contains(Int(linha, "SEQUENCIA"));
}

// Turns quantity and price from the product's standard unit into the unit typed on the line, in
// place. When no conversion applies, all three arguments keep the caller's values, except for the
// unit name in the standard-unit setting.
void TEscritorXMLNFe::ConverteUnidadeItem(num::Decimal& quantidade, num::Decimal& preco, QString& unidade) {
  using namespace itens;
  const QVariantMap& l = ItemAtual.Linha;
  const QVariantMap& produto = Contexto.Produtos.value(Int(l, "CODPROD"));
  // With this setting the document shows the product's own unit. The quantity and price need no
  // conversion, because they are already expressed in it.
  if (nfe_.Config.UnidadePadrao) {
    unidade = Txt(produto, "CODVOL");
    return;
  }
  if (Txt(l, "CODVOL") == Txt(produto, "CODVOL")) return;
  TDmEst& est = RegistroDmEst::Instancia();
  const std::optional<TUnidadeAlternativa> alt =
      est.LocalizaVolumeAlternativo(static_cast<int>(Int(l, "CODPROD")), Txt(l, "CODVOL"), conv::TextoBruto(l, "CONTROLE"));
  // A missing alternative unit or a factor of 1 leaves the values alone. The test for a positive
  // factor also guards the divisions below against zero.
  if (!alt || !(alt->Quantidade > 0) || alt->Quantidade == 1) return;
  const int decVlr = static_cast<int>(Int(produto, "DECVLR"));
  int d = decVlr;
  // The decimals of the commercial stock module, when that is the registered instance and it
  // defines more than zero, take precedence over those of the product.
  if (auto* comercial = dynamic_cast<TDmEstComercial*>(&est))
    if (comercial->DecimaisComerciais() > 0) d = comercial->DecimaisComerciais();
  const Decimal q = Decimal::De(alt->Quantidade);
  // Quantity and price move in opposite directions, so their product stays the same apart from
  // rounding. With a factor of 12, D turns 2 at 60 into 24 at 5; the other case turns 24 at 5 into
  // 2 at 60.
  if (alt->DivideMultiplica.trimmed() == QLatin1String("D")) {
    quantidade = quantidade * q;
    preco = (preco / q).Arredonda(d);
  } else {
    quantidade = quantidade / q;
    preco = (preco * q).Arredonda(d);
  }
  const QString tipMov = conv::Texto(*nfe_.queTGFCAB, "TIPMOV");
  // Movement types O, C and E keep the price at the commercial decimals. For the others a second
  // rounding applies the product's decimals: 5.1234 becomes 5.12 with DECVLR 2.
  if (tipMov != QLatin1String("O") && tipMov != QLatin1String("C") && tipMov != QLatin1String("E"))
    preco = preco.Arredonda(decVlr);
}

// Writes one det element. The caller must have set ItemAtual.Linha and ItemAtual.Grupo;
// PreparaItem runs before the tag is built, because nItem is the counter it has just raised.
void TEscritorXMLNFe::GeraDet(QString& xml) {
  PreparaItem(ItemAtual.Linha, ItemAtual.Grupo);
  xml += QStringLiteral("<det nItem=\"%1\">").arg(Totais.ContadorItens) + GeraItem() + QStringLiteral("</det>");
  // Stores the item number of the batch, which OrdenaItens uses as first sort key whenever the
  // note is generated again outside a batch. With merged items one det stands for several lines,
  // so no number is stored.
  if (GerandoLote && !ItensAgrupados)
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET SEQUENCIAFISCAL = :SEQUENCIAFISCAL WHERE NUNOTA = :NUNOTA AND "
                                   "SEQUENCIA = :SEQUENCIA"),
                    {{QStringLiteral("SEQUENCIAFISCAL"), conv::Int(Totais.ContadorItens)},
                     {QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA"))},
                     {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(ItemAtual.Linha, "SEQUENCIA"))}});
}

QString TEscritorXMLNFe::GeraItem() {
  // Each group built in the document's order (one statement each), so that
  // the totals and the first refusal follow that order.
  QString xml = GeraProd();
  xml += QStringLiteral("<imposto>");
  xml += GeraICMSItem();
  xml += GeraIPI();
  xml += GeraII();
  // The place of ISSQN depends on the layout: before PIS in layout 2, after COFINS otherwise. The
  // two conditions are opposites, so the group is requested exactly once.
  if (nfe_.Leiaute2()) xml += GeraISSQN();
  xml += GeraPIS();
  xml += GeraCOFINS();
  if (!nfe_.Leiaute2()) xml += GeraISSQN();
  xml += QStringLiteral("</imposto>");
  return xml + GeraInfAdProd();
}

// Works on local copies of the amounts, adjusts them in steps, and then writes them and adds them
// to Totais. A second call for the same item would count it twice, and PreparaItem must have run
// for the line before.
QString TEscritorXMLNFe::GeraProd() {
  using namespace itens;
  const QVariantMap& l = ItemAtual.Linha;
  const qint64 sequencia = Int(l, "SEQUENCIA");
  const QVariantMap& produto = Contexto.Produtos.value(Int(l, "CODPROD"));
  Decimal qCom = ItemAtual.QtdComercial, vUnCom = ItemAtual.PrecoUnitario;
  // The tributary unit.
  QString uTrib = ItemAtual.UnidadeComercial;
  Decimal qTrib = qCom, vUnTrib = vUnCom;
  const auto ut = Contexto.UnidadesTributarias.constFind(Int(l, "CODPROD"));
  if (ut != Contexto.UnidadesTributarias.cend()) {
    // The unit name is taken over even when the factor is 1 or the unit equals the commercial one;
    // quantity and price then stay equal to the commercial pair.
    uTrib = Txt(*ut, "CODVOL");
    const Decimal q = Dec(*ut, "QUANTIDADE");
    if (uTrib != ItemAtual.UnidadeComercial && q != Decimal::Inteiro(1)) {
      // The conversion starts from the line's own quantity and price, not from the commercial
      // pair, and D has the opposite effect to ConverteUnidadeItem. With 24 at 5 and a factor of
      // 12, D gives 2 at 60; otherwise the result is 288 at 0.4167.
      if (Txt(*ut, "DIVIDEMULTIPLICA") == QLatin1String("D")) {
        qTrib = (ItemAtual.Quantidade / q).Arredonda(4);
        vUnTrib = (q * Dec(l, "VLRUNIT")).Arredonda(4);
      } else {
        qTrib = (q * ItemAtual.Quantidade).Arredonda(4);
        vUnTrib = (Dec(l, "VLRUNIT") / q).Arredonda(4);
      }
    }
  }
  // The item value and discount.
  Decimal vProd, vDesc;
  // The interest is added to the value and again to the discount, so the net stays the same: total
  // 100, interest 5 and discount 10 give 105 less 15, still 90.
  if (MarcaJurosItens) {
    vProd = ItemAtual.Total + ItemAtual.Juros;
    vDesc = ItemAtual.Desconto + ItemAtual.ReducaoBase + ItemAtual.Juros;
  } else if (TDmTSI::UsaVlrLiqItemNFe(dm_.CodModDocGov(static_cast<int>(conv::Inteiro(*nfe_.queTGFTOP, "CODMODDOC"))),
                                      conv::Texto(Contexto.Empresa, "VLRLIQITEMNFE"),
                                      conv::Texto(*nfe_.queTGFCAB, "VLRLIQITEMNFE"))) {
    // The discount and the base reduction are already taken off the value, so vDesc stays zero;
    // writing them again would deduct them twice.
    vProd = ItemAtual.Total - ItemAtual.Desconto - ItemAtual.ReducaoBase;
    if (nfe_.Config.ProdutoSemPIS && !Txt(Contexto.Complemento, "CODSUFRAMA").isEmpty()) {
      vProd = vProd - AbreImpostosItem(sequencia, 6, 0, false).ValorImposto.Arredonda(4) -
              AbreImpostosItem(sequencia, 7, 0, false).ValorImposto.Arredonda(4);
      // Each unit price is the value over its own quantity, so that both
      // pairs give the item value.
      vUnCom = (vProd / qCom).Trunca(2);
      vUnTrib = (vProd / qTrib).Trunca(2);
    }
  } else {
    vProd = ItemAtual.Total;
    vDesc = ItemAtual.Desconto + ItemAtual.ReducaoBase;
  }
  // The unit price with the decimals that make quantity x price the value.
  if (nfe_.Config.DivideTotalQuantidade) {
    const QString t = vUnCom.Texto(-1);
    const qsizetype ponto = t.indexOf(QLatin1Char('.'));
    int n = ponto < 0 ? 0 : static_cast<int>(t.size() - ponto - 1);
    Decimal p = vUnCom;
    bool passou = false;
    // The tolerance is 0.0149, so a difference of one cent passes and two cents do not.
    const Decimal tolerancia = Decimal::DeUnidades(149, 4);
    // Adds one decimal at a time until quantity times price comes close enough to the value. For a
    // value of 10.00, a quantity of 3 and a price of 3.3, the product 9.90 is too far; the next
    // step tries 3.33, whose 9.99 is accepted. The search ends at 10 decimals even if the
    // tolerance was not met.
    while (n < 10) {
      if (((qCom * p).Trunca(2) - vProd).Abs() <= tolerancia) break;
      ++n;
      p = (vProd / qCom).Trunca(std::min(n, Decimal::kCasas));
      passou = true;
    }
    // A price that already matched is left untouched. Otherwise both prices are taken again from
    // the value, each over its own quantity, with the same number of decimals.
    if (passou) {
      const int casas = std::min(n, Decimal::kCasas);
      vUnCom = (vProd / qCom).Trunca(casas);
      vUnTrib = (vProd / qTrib).Trunca(casas);
    }
  }
  int indTot = ItemAtual.ISSQN ? 0 : 1;
  // The amounts are cleared before the running totals are updated, so a kit adds nothing to the
  // product value, discount or quantity.
  if (ItemAtual.Kit) {
    qCom = vUnCom = qTrib = vUnTrib = vProd = vDesc = Decimal();
    indTot = 0;
  }
  // The running totals, with the values as written.
  const Decimal vProdTexto = vProd.Arredonda(2), vDescTexto = vDesc.Arredonda(2);
  // Adding rounded values keeps the total equal to the sum of the items shown: two items of 1.006
  // are written as 1.01 each and total 2.02, while the unrounded sum would give 2.01.
  if (ItemAtual.ISSQN) {
    Totais.Servicos += vProdTexto;
    Totais.DescontoServicos += vDescTexto;
  } else {
    Totais.Produtos += vProdTexto;
    Totais.DescontoProdutos += vDescTexto;
    Totais.PesoBruto += Dec(produto, "PESOBRUTO") * ItemAtual.Quantidade;
    Totais.PesoLiquido += Dec(produto, "PESOLIQ") * ItemAtual.Quantidade;
  }
  // GeraVol uses this sum as the number of volumes when a package unit is configured.
  Totais.Quantidade += qCom.Arredonda(4);
  Totais.BaseSTAnterior = ItemAtual.BaseSTAnt;
  Totais.BaseSTUFDestino = ItemAtual.BaseSTUFDest;
  Totais.ICMSUFDestino = ItemAtual.ICMSUFDest;
  // The mark is only ever set here, so one item with this CFOP is enough for the whole note.
  if (Int(l, "CODCFO") == 6109) Totais.CFOP6109 = true;
  // Freight, insurance and other expenses.
  const Decimal vFrete = AbreImpostosItem(sequencia, 6, 3, false).Base;
  const Decimal vSeg = AbreImpostosItem(sequencia, 6, 4, false).Base;
  Decimal vOutro;
  if (nfe_.Leiaute2()) {
    if (conv::Texto(*nfe_.queTGFTOP, "DIGINFIMPORTA") != QLatin1String("S")) {
      for (int inc : {5, 6, 7}) vOutro += AbreImpostosItem(sequencia, 6, inc, false).Base.Arredonda(4);
    } else {
      auto cab = [this](const char* c) {
        return conv::Quantia(nfe_.queTGFCAB->FieldByName(QString::fromLatin1(c)).Value());
      };
      // Other expenses of an import note come from the header. When they add up to zero, vOutro
      // stays zero and the check against the items is skipped.
      const Decimal h = cab("VLRDESTAQUE") + cab("VLRJURO") + cab("VLREMB");
      if (!h.Zero()) {
        // The import values of the note (seq 0) or of one item.
        auto importacao = [this](qint64 seq) {
          Decimal t;
          for (const QVariantMap& r : Contexto.Importacao)
            if (seq == 0 || Int(r, "SEQUENCIA") == seq) t += Dec(r, "VLRDESPADUA");
          for (const QVariantMap& r : Contexto.Declaracoes)
            if (seq == 0 || Int(r, "SEQUENCIA") == seq) t += Dec(r, "VLRPISIMP") + Dec(r, "VLRCOFINSIMP");
          return t;
        };
        Decimal diferenca;
        // The first item compares the header's expenses with the sum over all items and absorbs
        // the difference, so that the items add up to the header. Header 500.00 against 499.40
        // adds 0.60 to item 1; a difference of 1 or more in either direction stops the note.
        if (Totais.ContadorItens == 1) {
          const Decimal t = importacao(0) + (nfe_.Config.OutroSemICMS ? Decimal() : cab("VLRICMS"));
          diferenca = (h - t).Arredonda(4);
          if (diferenca <= Decimal::Inteiro(-1))
            throw Exception(QStringLiteral(
                "Nota de importação: o <vOutro> da nota está MENOR que a soma do <vOutro> dos itens."));
          if (diferenca >= Decimal::Inteiro(1))
            throw Exception(QStringLiteral(
                "Nota de importação: o <vOutro> da nota está MAIOR que a soma do <vOutro> dos itens."));
        }
        // OutroSemICMS must act here as it does in the sum checked on the first item; otherwise
        // the whole ICMS would appear there as a difference.
        const Decimal icms =
            nfe_.Config.OutroSemICMS ? Decimal() : AbreImpostosItem(sequencia, 1, 0, MarcaSimplesNacional).Valor;
        vOutro = importacao(sequencia) + icms + diferenca;
      }
    }
  }
  // The text.
  QString xprod = Txt(produto, "DESCRPROD");
  // The cut is made before the text is escaped, so it cannot split an XML entity. A width of zero
  // or less means no cut.
  if (nfe_.Config.LarguraDescricaoDanfe > 0) xprod = xprod.left(nfe_.Config.LarguraDescricaoDanfe);
  // The code of the product for the NF-e, else the product's own number:
  // cProd is never empty (an item typed on a note has no code for the NF-e).
  const QString cProd = sintegra::CodigoProdutoItem(Txt(l, "PRODUTONFE"), Int(l, "CODPROD"));
  QString prod = QStringLiteral("<prod>") + Tag("cProd", TdmNFEFiscal::EscapaXML(cProd)) +
                 Tag("cEAN", TdmNFEFiscal::EscapaXML(Txt(l, "GTINNFE"))) +
                 Tag("xProd", TdmNFEFiscal::EscapaXML(xprod)) +
                 TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<NCM>%s</NCM>"), NCMDoItem());
  if (!ItemAtual.Servico) {
    // The exception code of the product comes first, then that of its IPI row. When both are zero
    // the tag is still written, as 00.
    qint64 ex = Int(produto, "CODEXNCM");
    if (ex == 0) ex = Int(Contexto.IPIs.value(Int(produto, "CODIPI")), "CODEXNCM");
    prod += Tag("EXTIPI", IntToStrZero(ex, 2));
    if (!nfe_.Leiaute2() && !conv::Nulo(produto.value(QStringLiteral("CODGENERO"))))
      prod += TdmNFEFiscal::TagTextoOpcional(QStringLiteral("<genero>%s</genero>"),
                                             QString::number(Int(produto, "CODGENERO")));
  }
  const bool l2 = nfe_.Leiaute2();
  // In layout 2 prices are allowed Decimal::kCasas decimals, so the extra ones found by the search
  // above reach the document; the other layout formats both quantities and prices with D4.
  auto qtd = [l2](Decimal v) { return l2 ? nfexml::DAte(v, 4) : nfexml::D4(v); };
  auto unit = [l2](Decimal v) { return l2 ? nfexml::DAte(v, Decimal::kCasas) : nfexml::D4(v); };
  prod += Tag("CFOP", IntToStrZero(Int(l, "CODCFO"), 4)) +
          Tag("uCom", TdmNFEFiscal::EscapaXML(ItemAtual.UnidadeComercial)) + Tag("qCom", qtd(qCom)) +
          Tag("vUnCom", unit(vUnCom)) + Tag("vProd", nfexml::D2(vProd)) +
          Tag("cEANTrib", TdmNFEFiscal::EscapaXML(Txt(l, "GTINTRIBNFE"))) +
          Tag("uTrib", TdmNFEFiscal::EscapaXML(uTrib)) + Tag("qTrib", qtd(qTrib)) + Tag("vUnTrib", unit(vUnTrib)) +
          nfexml::TagD2Opcional("vFrete", vFrete) + nfexml::TagD2Opcional("vSeg", vSeg) +
          nfexml::TagD2Opcional("vDesc", vDesc);
  // The NF-e schema fixes the order of the elements inside prod, so a new tag has to be placed at
  // its position in the schema and not simply at the end.
  if (l2) prod += nfexml::TagD2Opcional("vOutro", vOutro) + Tag("indTot", QString::number(indTot));
  prod += GeraDI();
  if (l2) prod += GeraPedidoItem();
  return prod + GeraVeicProd() + GeraMed() + GeraComb() + QStringLiteral("</prod>");
}

// A service gets 99 in layout 2 and an empty code otherwise. A product uses its own NCM, or the
// fiscal code of its IPI row when that is blank, cut to 8 characters. Blanks are trimmed after the
// cut, and only in layout 2.
QString TEscritorXMLNFe::NCMDoItem() const {
  using namespace itens;
  if (ItemAtual.Servico) return nfe_.Leiaute2() ? QStringLiteral("99") : QString();
  const QVariantMap& produto = Contexto.Produtos.value(Int(ItemAtual.Linha, "CODPROD"));
  QString ncm = conv::TextoBruto(produto, "NCM");
  if (ncm.trimmed().isEmpty()) ncm = conv::TextoBruto(Contexto.IPIs.value(Int(produto, "CODIPI")), "CODFISIPI");
  ncm = ncm.left(8);
  return nfe_.Leiaute2() ? ncm.trimmed() : ncm;
}

// Answers for the current item, so ItemAtual.Linha must already hold the line being asked about.
bool TEscritorXMLNFe::ProdutoMedicamento() const {
  using namespace itens;
  return ProdutoEhMedicamento(Contexto.Produtos.value(Int(ItemAtual.Linha, "CODPROD")));
}

// Without a configured CodTabPMC no product counts as a medicine, and lines with CODGENERO 30 may
// then be merged like the others.
bool TEscritorXMLNFe::ProdutoEhMedicamento(const QVariantMap& produto) const {
  return nfe_.Config.CodTabPMC != 0 && itens::Int(produto, "CODGENERO") == 30;
}
