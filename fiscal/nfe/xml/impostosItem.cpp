// The imposto group of each det: ICMS of the normal regime or of the
// Simples Nacional, IPI, the import tax, PIS, COFINS and ISSQN, from the
// item's tax rows; each value added to the running totals as written.
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/dmNumeracao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"

namespace {
namespace impostosItem {

using nfexml::D2;
using nfexml::D4;
using nfexml::Decimal;
using nfexml::Tag;
using nfexml::Txt;
using nfexml::Int;


// The added-value margin of the ST rows, when they carry a factor.
QString MargemST(const nfexml::TImpostoItem& st) {
  // A zero factor means the row carries no margin, so the element is left out instead of written
  // as 0.00. Otherwise the factor becomes a percentage: 1.40 gives (1.40 - 1) * 100, written as
  // 40.00.
  if (st.IVA.Zero()) return QString();
  return Tag("pMVAST", D2((st.IVA - Decimal::Inteiro(1)) * Decimal::Inteiro(100)));
}
// For the groups that always write the reduction, even when it is 0.00. PercReducaoBase returns
// ten-thousandths of a percent, so the integer is read back with four decimals: 333300 becomes
// 33.33.
QString ReducaoTexto(const nfexml::TImpostoItem& i) {
  return D2(Decimal::DeUnidades(TEscritorXMLNFe::PercReducaoBase(i.Base, i.BaseRed, i.PercRedBase), 4));
}
// Same figure as ReducaoTexto, for the groups where the element may be absent: it is written only
// when the reduction is above zero, otherwise an empty string joins the group's text without
// effect.
QString ReducaoOpcional(const char* nome, const nfexml::TImpostoItem& i) {
  const int p = TEscritorXMLNFe::PercReducaoBase(i.Base, i.BaseRed, i.PercRedBase);
  return p > 0 ? Tag(nome, D2(Decimal::DeUnidades(p, 4))) : QString();
}

}  // namespace impostosItem
}  // namespace

// Returns the base reduction as an integer scaled by 10000, so callers must scale it back by four
// decimals. A percentage stored in the row wins over one worked out from the two bases.
int TEscritorXMLNFe::PercReducaoBase(num::Decimal base, num::Decimal baseRed, num::Decimal percRedBase) {
  using nfexml::Decimal;
  const Decimal dezMil = Decimal::Inteiro(10000);
  if (!percRedBase.Zero()) return static_cast<int>((percRedBase * dezMil).Arredonda(0).EmUnidades(0));
  // Testing for a base above zero also keeps the division below from dividing by zero. A reduced
  // base equal to or above the full base counts as no reduction.
  if (base > Decimal() && baseRed < base) {
    // The percentage is cut, not rounded, to two decimals before scaling. With base 1000.00 and
    // reduced base 666.67 the reduction is 33.333, cut to 33.33 and returned as 333300.
    const Decimal p = (Decimal::Inteiro(100) - baseRed / base * Decimal::Inteiro(100)).Trunca(2);
    return static_cast<int>((p * dezMil).Arredonda(0).EmUnidades(0));
  }
  return 0;
}

// True only when the note's complement has a CODSUFRAMA and the item's CODCFO is not 6109.
// GeraICMS then writes and sums a zero own base and value; the rate and the ST figures are not
// affected.
bool TEscritorXMLNFe::SuframaSemICMS() const {
  return !conv::Texto(Contexto.Complemento, "CODSUFRAMA").isEmpty() &&
         conv::Inteiro(ItemAtual.Linha, "CODCFO") != 6109;
}

// Picks the city where the ISS is due. A city on the note itself overrides everything. Otherwise
// ATUALLIVISS "E" swaps the roles of company and partner: with company city 10 and partner city
// 20, a tax not withheld gives 10, or 20 under "E"; a withheld one gives 20, or 10 under "E". The
// result can still be 0 when the chosen side has no city.
int TEscritorXMLNFe::MunicipioISS(int codCidNota, int codCidEmpresa, int codCidParceiro, const QString& atualLivIss,
                                  const QString& issRetido) {
  if (codCidNota != 0) return codCidNota;
  const bool retido = issRetido.trimmed() == QLatin1String("S");
  if (atualLivIss.trimmed() != QLatin1String("E")) return retido ? codCidParceiro : codCidEmpresa;
  return retido ? codCidEmpresa : codCidParceiro;
}

// The partner's own classification decides unless it is "T", which defers to the operation type.
// An operation type of "A" defers back, so the result is then the partner's "T".
QString TEscritorXMLNFe::ClassificacaoICMS() const {
  const QString parceiro = conv::Texto(Contexto.Parceiro, "CLASSIFICMS");
  if (parceiro != QLatin1String("T")) return parceiro;
  const QString top = conv::Texto(*nfe_.queTGFTOP, "CLASSIFICMS");
  return top == QLatin1String("A") ? parceiro : top;
}

QString TEscritorXMLNFe::GeraICMSItem() {
  // An item under ISSQN carries no ICMS group, so nothing reaches the ICMS totals for it either.
  if (ItemAtual.ISSQN) return QString();
  return MarcaSimplesNacional ? GeraICMSSN() : GeraICMS();
}

// Builds the group for the item's CODTRIB. The rounded figures are prepared first, then each case
// adds to Totais just the figures it writes, so a new case must pair its tags with somaProprio and
// somaST in the same way. A code without a case ends in an exception.
QString TEscritorXMLNFe::GeraICMS() {
  using namespace impostosItem;
  const QVariantMap& l = ItemAtual.Linha;
  const qint64 seq = Int(l, "SEQUENCIA");
  const QVariantMap& produto = Contexto.Produtos.value(Int(l, "CODPROD"));
  const QString orig = Tag("orig", Txt(produto, "ORIGPROD"));
  // A missing base mode is written as 3 here and as 4 for the ST below; a stored 0 is a real value
  // and is kept.
  const QString modBC = Tag("modBC", conv::Nulo(l.value(QStringLiteral("BASICMMOD")))
                                         ? QStringLiteral("3") : QString::number(Int(l, "BASICMMOD")));
  const QString modBCST = Tag("modBCST", conv::Nulo(l.value(QStringLiteral("BASICMSTMOD")))
                                             ? QStringLiteral("4") : QString::number(Int(l, "BASICMSTMOD")));
  // The null test is held apart from the number so that a missing code goes to the refusal at the
  // end and cannot be taken for code 00, which has a case of its own.
  const bool semCodigo = conv::Nulo(l.value(QStringLiteral("CODTRIB")));
  const qint64 cst = Int(l, "CODTRIB");
  const auto grupo = [](const QString& nome, const QString& corpo) {
    return QStringLiteral("<ICMS><") + nome + QLatin1Char('>') + corpo + QStringLiteral("</") + nome +
           QStringLiteral("></ICMS>");
  };
  // A company of the Simples outside the Simples Nacional groups.
  if (Txt(Contexto.Empresa, "SIMPLES") == QLatin1String("S") && cst != 30 && cst != 60)
    return grupo(QStringLiteral("ICMS40"), orig + Tag("CST", QStringLiteral("41")));
  // The second argument selects the tax: 1 is the item's own ICMS, 2 its ST. Companies with
  // SIMPLES "S" get here only with codes 30 and 60; for the others the return above comes before
  // any total is touched.
  const nfexml::TImpostoItem proprio = AbreImpostosItem(seq, 1, 0, false);
  const nfexml::TImpostoItem st = AbreImpostosItem(seq, 2, 0, false);
  const bool suframa = SuframaSemICMS();
  // Rounded once, and the same variable goes to both the tag and the total. Summing unrounded
  // values would let the note's totals drift from the sum of its items: two items of 0.004 are
  // each written as 0.00 and must not add up to 0.01.
  const Decimal vBC = suframa ? Decimal() : proprio.BaseRed.Arredonda(2);
  const Decimal vICMS = suframa ? Decimal() : proprio.Valor.Arredonda(2);
  const QString pICMS = Tag("pICMS", D2(proprio.Aliquota));
  const Decimal vBCST = st.BaseRed.Arredonda(2), vICMSST = st.Valor.Arredonda(2);
  const QString textoCST = Tag("CST", IntToStrZero(cst, 2));
  auto somaProprio = [&] {
    Totais.BaseICMS += vBC;
    Totais.ICMS += vICMS;
  };
  auto somaST = [&] {
    Totais.BaseST += vBCST;
    Totais.ST += vICMSST;
  };
  // The ST elements shared by several groups, in the order they must appear. With reducao false
  // the reduction is left out even if the row has one, as code 30 does.
  auto tagsST = [&](bool reducao) {
    return modBCST + MargemST(st) + (reducao ? ReducaoOpcional("pRedBCST", st) : QString()) +
           Tag("vBCST", D2(vBCST)) + Tag("pICMSST", D2(st.Aliquota)) + Tag("vICMSST", D2(vICMSST));
  };
  // A null code is sent to -1, which matches no case.
  switch (semCodigo ? -1 : cst) {
    case 0:
      somaProprio();
      return grupo(QStringLiteral("ICMS00"),
                   orig + textoCST + modBC + Tag("vBC", D2(vBC)) + pICMS + Tag("vICMS", D2(vICMS)));
    case 10:
      somaProprio();
      somaST();
      return grupo(QStringLiteral("ICMS10"), orig + textoCST + modBC + Tag("vBC", D2(vBC)) + pICMS +
                                                 Tag("vICMS", D2(vICMS)) + tagsST(true));
    // Codes 20 and 70 always write pRedBC, even as 0.00, whereas 51 and 90 write it only when
    // there is a reduction.
    case 20:
      somaProprio();
      return grupo(QStringLiteral("ICMS20"), orig + textoCST + modBC + Tag("pRedBC", ReducaoTexto(proprio)) +
                                                 Tag("vBC", D2(vBC)) + pICMS + Tag("vICMS", D2(vICMS)));
    case 30:
      somaST();
      return grupo(QStringLiteral("ICMS30"), orig + textoCST + tagsST(false));
    // These three codes share the ICMS40 group and differ only in the CST written; no figures are
    // written, so none are summed.
    case 40:
    case 41:
    case 50:
      return grupo(QStringLiteral("ICMS40"), orig + textoCST);
    case 51:
      somaProprio();
      return grupo(QStringLiteral("ICMS51"), orig + textoCST + modBC + ReducaoOpcional("pRedBC", proprio) +
                                                 Tag("vBC", D2(vBC)) + pICMS + Tag("vICMS", D2(vICMS)));
    // The two amounts are fixed zeros and do not enter the totals. Only the element names depend
    // on the layout in use.
    case 60:
      return grupo(
          QStringLiteral("ICMS60"),
          orig + textoCST +
              (nfe_.Leiaute2() ? Tag("vBCSTRet", QStringLiteral("0.00")) + Tag("vICMSSTRet", QStringLiteral("0.00"))
                               : Tag("vBCST", QStringLiteral("0.00")) + Tag("vICMSST", QStringLiteral("0.00"))));
    case 70:
      somaProprio();
      somaST();
      return grupo(QStringLiteral("ICMS70"), orig + textoCST + modBC + Tag("pRedBC", ReducaoTexto(proprio)) +
                                                 Tag("vBC", D2(vBC)) + pICMS + Tag("vICMS", D2(vICMS)) + tagsST(true));
    // Here pRedBC comes after vBC, while in the groups of 20, 51 and 70 it comes before. The NF-e
    // schema fixes the order of elements, so the groups can't share one common sequence.
    case 90:
      somaProprio();
      somaST();
      return grupo(QStringLiteral("ICMS90"), orig + textoCST + modBC + Tag("vBC", D2(vBC)) +
                                                 ReducaoOpcional("pRedBC", proprio) + pICMS + Tag("vICMS", D2(vICMS)) +
                                                 tagsST(true));
    default:
      break;
  }
  // A code the document has no group for would make an invalid document:
  // the note is refused here, naming the item.
  const QString msg = QStringLiteral(
                          "Nota de Nro.Único %1, item %2, produto %3: situação tributária do ICMS \"%4\" "
                          "não possui grupo na NF-e.")
                          .arg(conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA"))
                          .arg(Totais.ContadorItens)
                          .arg(Int(l, "CODPROD"))
                          .arg(semCodigo ? QString() : QString::number(cst));
  // The occurrence is recorded before the throw, so the reason stays with the note while the
  // exception stops the document.
  nfe_.AdicionaOcorrencia(conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA"), msg);
  throw Exception(msg);
}

// Counterpart of GeraICMS for the Simples Nacional: the code comes from the CSOSN of the item's
// tax row, not from CODTRIB. Own figures reach the totals only under 900, and ST figures only
// under 201, 202, 203 and 900.
QString TEscritorXMLNFe::GeraICMSSN() {
  using namespace impostosItem;
  const QVariantMap& l = ItemAtual.Linha;
  const qint64 seq = Int(l, "SEQUENCIA");
  const qint64 nuNota = conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA");
  const QVariantMap& produto = Contexto.Produtos.value(Int(l, "CODPROD"));
  const QString orig = Tag("orig", Txt(produto, "ORIGPROD"));
  const QString modBC = Tag("modBC", conv::Nulo(l.value(QStringLiteral("BASICMMOD")))
                                         ? QStringLiteral("3") : QString::number(Int(l, "BASICMMOD")));
  const QString modBCST = Tag("modBCST", conv::Nulo(l.value(QStringLiteral("BASICMSTMOD")))
                                             ? QStringLiteral("4") : QString::number(Int(l, "BASICMSTMOD")));
  // The last argument is true here and for the credit of 201, while the ST row below is opened
  // with false, as GeraICMS does.
  const nfexml::TImpostoItem proprio = AbreImpostosItem(seq, 1, 0, true);
  // Used when the item has no row of its own: a service, or a note classified "I", goes out as
  // 400. Other items without a row are refused.
  qint64 csosn = 400;
  if (!proprio.Existe) {
    QString classif;
    if (!ItemAtual.Servico) {
      // The classification comes from the numbering engine when the registered instance is of that
      // type; otherwise it is worked out here by ClassificacaoICMS.
      if (auto* motor = dynamic_cast<TdmNumeracaoMotor*>(&RegistroDmNumeracao::Instancia()))
        motor->ClassificacaoICMSNota(nuNota, classif);
      else
        classif = ClassificacaoICMS();
      if (classif.trimmed() != QLatin1String("I"))
        throw Exception(
            QStringLiteral("Nota de número único %1 não possui os valores de ICMS para SIMPLES NACIONAL.").arg(nuNota));
    }
  } else {
    csosn = proprio.CST;
  }
  const nfexml::TImpostoItem st = AbreImpostosItem(seq, 2, 0, false);
  const Decimal vBCST = st.BaseRed.Arredonda(2), vICMSST = st.Valor.Arredonda(2);
  // CSOSN codes are written with three digits, unlike the two of the CST.
  const QString textoCSOSN = Tag("CSOSN", IntToStrZero(csosn, 3));
  const auto grupo = [](const QString& nome, const QString& corpo) {
    return QStringLiteral("<ICMS><") + nome + QLatin1Char('>') + corpo + QStringLiteral("</") + nome +
           QStringLiteral("></ICMS>");
  };
  auto tagsST = [&] {
    return modBCST + MargemST(st) + ReducaoOpcional("pRedBCST", st) + Tag("vBCST", D2(vBCST)) +
           Tag("pICMSST", D2(st.Aliquota)) + Tag("vICMSST", D2(vICMSST));
  };
  auto somaST = [&] {
    Totais.BaseST += vBCST;
    Totais.ST += vICMSST;
  };
  switch (csosn) {
    // The credit percentage and value are only informed in the group; they do not count as ICMS of
    // the note, so no total changes.
    case 101:
      return grupo(QStringLiteral("ICMSSN101"), orig + textoCSOSN + Tag("pCredSN", D2(proprio.Aliquota)) +
                                                    Tag("vCredICMSSN", D2(proprio.Valor)));
    case 102:
    case 103:
    case 300:
    case 400:
      return grupo(QStringLiteral("ICMSSN102"), orig + textoCSOSN);
    case 201: {
      somaST();
      const nfexml::TImpostoItem credito = AbreImpostosItem(seq, 1, 0, true);
      return grupo(QStringLiteral("ICMSSN201"), orig + textoCSOSN + tagsST() + Tag("pCredSN", D2(credito.Aliquota)) +
                                                    Tag("vCredICMSSN", D2(credito.Valor)));
    }
    case 202:
    case 203:
      somaST();
      return grupo(QStringLiteral("ICMSSN202"), orig + textoCSOSN + tagsST());
    case 500:
      return grupo(QStringLiteral("ICMSSN500"), orig + textoCSOSN + Tag("vBCSTRet", QStringLiteral("0.00")) +
                                                    Tag("vICMSSTRet", QStringLiteral("0.00")));
    case 900: {
      // Without an own value the group holds just origin and code. Returning before the sums keeps
      // the totals in step, since neither the own nor the ST figures are written.
      if (proprio.Valor.Zero()) return grupo(QStringLiteral("ICMSSN900"), orig + textoCSOSN);
      const Decimal vBC = proprio.BaseRed.Arredonda(2), vICMS = proprio.Valor.Arredonda(2);
      Totais.BaseICMS += vBC;
      Totais.ICMS += vICMS;
      somaST();
      return grupo(QStringLiteral("ICMSSN900"), orig + textoCSOSN + modBC + Tag("vBC", D2(vBC)) +
                                                    ReducaoOpcional("pRedBC", proprio) +
                                                    Tag("pICMS", D2(proprio.Aliquota)) + Tag("vICMS", D2(vICMS)) +
                                                    tagsST());
    }
    default:
      break;
  }
  const QString msg = QStringLiteral("Nota de Nro.Único %1, item %2, produto %3: CSOSN \"%4\" não possui grupo na "
                                     "NF-e.")
                          .arg(nuNota)
                          .arg(Totais.ContadorItens)
                          .arg(Int(l, "CODPROD"))
                          .arg(IntToStrZero(csosn, 3));
  nfe_.AdicionaOcorrencia(nuNota, msg);
  throw Exception(msg);
}

QString TEscritorXMLNFe::GeraIPI() {
  using namespace impostosItem;
  const QVariantMap& l = ItemAtual.Linha;
  // A null CSTIPI and -1 both mean that the item has no IPI group. Code 0 is valid and must not be
  // caught by this test.
  if (ItemAtual.ISSQN || conv::Nulo(l.value(QStringLiteral("CSTIPI"))) || Int(l, "CSTIPI") == -1) return QString();
  const qint64 cst = Int(l, "CSTIPI");
  const nfexml::TImpostoItem ipi = AbreImpostosItem(Int(l, "SEQUENCIA"), 3, 0, false);
  const QString textoCST = Tag("CST", IntToStrZero(cst, 2));
  QString corpo;
  // These four codes take the group with amounts; the others get IPINT, which holds only the CST.
  if (cst == 0 || cst == 49 || cst == 50 || cst == 99) {
    corpo = QStringLiteral("<IPITrib>") + textoCST;
    // A non-zero Pauta means tax per unit, written as quantity and unit value in place of base and
    // rate. The unit value is derived from the tax: 10.00 over 3 units gives 3.3333. A zero
    // quantity gives a zero unit value and avoids the division.
    if (!ipi.Pauta.Zero()) {
      const Decimal q = ItemAtual.QtdComercial;
      corpo += Tag("qUnid", D4(q)) + Tag("vUnid", D4(q.Zero() ? Decimal() : (ipi.Valor / q).Arredonda(4)));
    } else {
      corpo += Tag("vBC", D2(ipi.BaseRed)) + Tag("pIPI", D2(ipi.Aliquota));
    }
    corpo += Tag("vIPI", D2(ipi.Valor)) + QStringLiteral("</IPITrib>");
  } else {
    corpo = QStringLiteral("<IPINT>") + textoCST + QStringLiteral("</IPINT>");
  }
  return QStringLiteral("<IPI><cEnq>999</cEnq>") + corpo + QStringLiteral("</IPI>");
}

QString TEscritorXMLNFe::GeraII() {
  using namespace impostosItem;
  if (!Contexto.TemIII || ItemAtual.ISSQN) return QString();
  const qint64 seq = Int(ItemAtual.Linha, "SEQUENCIA");
  QString xml;
  // Rows of the whole note are scanned and matched by SEQUENCIA. Each matching row yields its own
  // II element and adds to the total; with no match the result is empty.
  for (const QVariantMap& r : Contexto.Importacao) {
    if (Int(r, "SEQUENCIA") != seq) continue;
    const Decimal vII = conv::Quantia(r.value(QStringLiteral("VLRIMPOSTO"))).Arredonda(2);
    xml += QStringLiteral("<II>") + Tag("vBC", D2(conv::Quantia(r.value(QStringLiteral("BASEIMPOSTO"))))) +
           Tag("vDespAdu", D2(conv::Quantia(r.value(QStringLiteral("VLRDESPADUA"))))) + Tag("vII", D2(vII)) +
           Tag("vIOF", D2(conv::Quantia(r.value(QStringLiteral("VLRIOF"))))) + QStringLiteral("</II>");
    Totais.II += vII;
  }
  return xml;
}

// Serves more than one tax: nome both selects the tax row and forms the element names, such as
// pPIS, vPIS and PISAliq. The row's CST picks the suffix and whether the value counts in the
// totals.
QString TEscritorXMLNFe::GeraPISCOFINS(const QString& nome) {
  using namespace impostosItem;
  // Any name other than PIS and COFINS reads tax 9. That one is optional: without a row it yields
  // no text, and its value enters no total here.
  const int codImp = nome == QLatin1String("PIS") ? 6 : nome == QLatin1String("COFINS") ? 7 : 9;
  const nfexml::TImpostoItem r = AbreImpostosItem(Int(ItemAtual.Linha, "SEQUENCIA"), codImp, 0, false);
  if (!r.Existe) {
    if (codImp == 9) return QString();
    // The document requires a PIS and a COFINS group in every item: an item
    // without the tax's rows would make a document the authority refuses.
    const qint64 nuNota = conv::Inteiro(*nfe_.queTGFCAB, "NUNOTA");
    const QString msg = QStringLiteral("Nota de Nro.Único %1, item %2, produto %3: o item não possui os valores de %4; "
                                       "a NF-e exige os grupos PIS e COFINS em todo item.")
                            .arg(nuNota)
                            .arg(Totais.ContadorItens)
                            .arg(Int(ItemAtual.Linha, "CODPROD"))
                            .arg(nome);
    nfe_.AdicionaOcorrencia(nuNota, msg);
    throw Exception(msg);
  }
  const qint64 cst = r.CST;
  // Element names are put together at run time from nome, so this helper takes both name and value
  // as QString.
  auto tag = [](const QString& t, const QString& v) {
    return QLatin1Char('<') + t + QLatin1Char('>') + v + QStringLiteral("</") + t + QLatin1Char('>');
  };
  const QString textoCST = tag(QStringLiteral("CST"), IntToStrZero(cst, 2));
  const Decimal valor = r.ValorImposto.Arredonda(2);
  const QString vImposto = tag(QLatin1Char('v') + nome, D2(valor));
  QString sufixo, corpo;
  // Cleared only for the NT group, which writes no value and so must add none.
  bool soma = true;
  if (cst == 1 || cst == 2) {
    sufixo = QStringLiteral("Aliq");
    corpo = textoCST + tag(QStringLiteral("vBC"), D2(r.BaseRed)) + tag(QLatin1Char('p') + nome, D2(r.Aliquota)) + vImposto;
  } else if (cst == 3) {
    // Taxed by quantity: BaseRed holds a quantity and Aliquota an amount per unit, hence four
    // decimals instead of two.
    sufixo = QStringLiteral("Qtde");
    corpo = textoCST + tag(QStringLiteral("qBCProd"), D4(r.BaseRed)) + tag(QStringLiteral("vAliqProd"), D4(r.Aliquota)) +
            vImposto;
  } else if (cst == 4 || (cst >= 6 && cst <= 9)) {
    sufixo = QStringLiteral("NT");
    corpo = textoCST;
    soma = false;
  } else if ((cst >= 49 && cst <= 56) || (cst >= 60 && cst <= 67) || (cst >= 70 && cst <= 75) || cst == 98 ||
             cst == 99) {
    sufixo = QStringLiteral("Outr");
    // This group accepts both forms; PercVlr "V" selects quantity and unit amount, and anything
    // else base and percentage.
    corpo = textoCST +
            (r.PercVlr == QLatin1String("V")
                 ? tag(QStringLiteral("qBCProd"), D4(r.BaseRed)) + tag(QStringLiteral("vAliqProd"), D4(r.Aliquota))
                 : tag(QStringLiteral("vBC"), D2(r.BaseRed)) + tag(QLatin1Char('p') + nome, D2(r.Aliquota))) +
            vImposto;
  } else {
    throw Exception(QStringLiteral("Código de situação tributária (CST) para \"%1\" está incorreto no cadastro da "
                                   "aliquota de \"%1\": \"%2\"")
                        .arg(nome)
                        .arg(cst));
  }
  if (soma) {
    // Items under ISSQN sum into separate service totals, so goods and services stay apart. The
    // conditional picks the field itself, and the addition goes to that field.
    if (codImp == 6) (ItemAtual.ISSQN ? Totais.PISServicos : Totais.PIS) += valor;
    if (codImp == 7) (ItemAtual.ISSQN ? Totais.COFINSServicos : Totais.COFINS) += valor;
  }
  // Two nested elements: PIS with CST 1 gives PIS around PISAliq around the body.
  return tag(nome, tag(nome + sufixo, corpo));
}

QString TEscritorXMLNFe::GeraISSQN() {
  using namespace impostosItem;
  if (!ItemAtual.Servico) return QString();
  const QVariantMap& l = ItemAtual.Linha;
  const nfexml::TImpostoItem iss = AbreImpostosItem(Int(l, "SEQUENCIA"), 4, 0, false);
  // A zero or negative tax, or an item without ISS rows that reads as zero, produces no group.
  if (!(iss.Valor > Decimal())) return QString();
  const int cidade = MunicipioISS(
      static_cast<int>(conv::Inteiro(*nfe_.queTGFCAB, "CODCID")), static_cast<int>(Int(Contexto.Empresa, "CODCID")),
      static_cast<int>(Int(Contexto.Parceiro, "CODCID")), conv::Texto(*nfe_.queTGFTOP, "ATUALLIVISS"),
      conv::Texto(*nfe_.queTGFCAB, "ISSRETIDO"));
  // Stays 0, and is written as 0, when no city was determined or the query finds no row for it.
  qint64 cMunFG = 0;
  if (cidade != 0) {
    // The outer joins keep the city's row even when its state or country is not registered.
    const QList<QVariantMap> c = LinhasXML(
        QStringLiteral("cidade"),
        QStringLiteral("SELECT CID.CODMUNFIS FROM TSICID CID LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF "
                       "LEFT JOIN TSIPAI PAI ON PAI.CODPAIS = UFS.CODPAIS WHERE CID.CODCID = :CODCID"),
        {{QStringLiteral("CODCID"), conv::Int(cidade)}});
    if (!c.isEmpty()) cMunFG = Int(c.first(), "CODMUNFIS");
  }
  // The service code on the tax row takes precedence; the product's CODLST is used only when the
  // row's is null.
  const qint64 codLst =
      iss.CodLstNulo ? Int(Contexto.Produtos.value(Int(l, "CODPROD")), "CODLST") : iss.CodLst;
  QString xml = QStringLiteral("<ISSQN>") + Tag("vBC", D2(iss.BaseRed)) + Tag("vAliq", D2(iss.Aliquota)) +
                Tag("vISSQN", D2(iss.Valor)) + Tag("cMunFG", QString::number(cMunFG)) +
                Tag("cListServ", QString::number(codLst));
  if (nfe_.Leiaute2()) {
    // Only the second layout has this element: 6 and 7 give I, 1 gives R, and the remaining codes
    // give N.
    const qint64 sit = Int(l, "CODTRIBISS");
    xml += Tag("cSitTrib", sit == 6 || sit == 7 ? QStringLiteral("I") : sit == 1 ? QStringLiteral("R") : QStringLiteral("N"));
  }
  return xml + QStringLiteral("</ISSQN>");
}
