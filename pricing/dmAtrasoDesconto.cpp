// The discount checks of a note: the discount of every item against the
// largest one allowed (promotions, sales-type rates, product, product group,
// discount rules), the note total and the negotiation type's maximum, the
// negotiation formula and the item formula, each asking its liberation
// (events 25, 2, 1, 21, 27) or, under VALDESCMAX 1, only warning.
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "base/conversoes.h"
#include "platform/num/Decimal.h"
#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/servicos/IDmNumeracao.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmTPVTaxas.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {
namespace dmAtrasoDesconto {

// Currency amounts are kept scaled by 10,000.

const db::Field& DscCampo(const db::Query& q, const char* nome) { return q.FieldByName(QLatin1String(nome)); }

// A number as the %8.2f of the classic Format: two places with the regional
// decimal separator, right-aligned in eight characters.
QString DscFormato82(double v) { return os::FormatFloat(QStringLiteral("0.00"), v).rightJustified(8, QLatin1Char(' ')); }

// Shared by the item and note-total checks: the item messages append the quoted product name, the
// note-total ones only a full stop.
const QString kDscAcimaCadastro = QStringLiteral("Desconto acima do permitido no cadastro");
const QString kDscAguardando = QStringLiteral("  Aguardando Liberação: ");

// The item rows of the note (sold quantities only), in sequence order.
db::Query& DscItens(TdmAtrasoComercial& m) {
  if (!m.queItensDesc) {
    m.queItensDesc = NovaConsultaComercial(
        &m, m.Dm(), "queItensDesc",
        {QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.NUTAB, ITE.VLRUNIT, ITE.VLRCUS, ITE.VLRTOT,"),
         QStringLiteral("  ITE.VLRIPI, ITE.VLRSUBST, ITE.VLRDESC, ITE.QTDNEG, ITE.VLRDESCBONIF, ITE.CODLOCALORIG,"),
         QStringLiteral("  ITE.CONTROLE, PRO.PROMOCAO, PRO.DESCMAX, PRO.CODGRUPOPROD, PRO.DESCRPROD, ITE.CODCFO,"),
         QStringLiteral("  ITE.ALIQICMS, ITE.USOPROD, ITE.CODPROMO, ITE.VLRLIQPROM"),
         QStringLiteral("FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
         QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.QTDNEG > 0"),
         QStringLiteral("ORDER BY ITE.SEQUENCIA")});
  }
  return *m.queItensDesc;
}

// Reads the item rows of the note afresh: items change between two checks.
db::Query& DscAbreItens(TdmAtrasoComercial& m, qint64 nuNota) {
  // This one query is the cursor of the loops in ValidarDesconto and ValidaFormulaItens, and
  // DescontoItem and PercDescMaxItem read whatever row it stands on. Nothing called inside those
  // loops may reopen or move it, or the remaining items would be skipped or checked twice.
  db::Query& q = DscItens(m);
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  return q;
}

// The maximum discount of a product group at the note's company, price table
// and date, the smallest first.
db::Query& DscGrupo(TdmAtrasoComercial& m) {
  if (!m.queDescGrupo) {
    m.queDescGrupo = NovaConsultaComercial(
        &m, m.Dm(), "queDescGrupo",
        {QStringLiteral("SELECT DMG.DESCMAX, DMG.BONIFMAX FROM TGFDMG DMG"),
         QStringLiteral("WHERE DMG.CODEMP = :CODEMP AND DMG.CODGRUPOPROD = :CODGRUPOPROD"),
         QStringLiteral("AND DMG.CODTAB = (SELECT MIN(TAB.CODTAB) FROM TGFTAB TAB WHERE TAB.NUTAB = :NUTAB)"),
         QStringLiteral("AND DMG.DTINICIAL <= :DTNEG AND DMG.DTFINAL >= :DTNEG"),
         QStringLiteral("ORDER BY DMG.DESCMAX")});
  }
  return *m.queDescGrupo;
}

// The note row, opened when another note (or none) is open.
db::Query& DscNota(TdmAtrasoComercial& m, qint64 nuNota) {
  // A note that is already open is not read again, so a change saved to its header after AbreNota
  // stays unseen here. AbreNota also brings in the partner row that ClassificacaoICMS reads.
  if (!m.queNota || !m.queNota->Active() || m.queNota->IsEmpty() ||
      m.queNota->FieldByName(QStringLiteral("NUNOTA")).AsInteger() != nuNota)
    m.AbreNota(nuNota);
  return *m.queNota;
}

qint64 DscNumeroNota(TdmAtrasoComercial& m) {
  if (!m.queNota || !m.queNota->Active() || m.queNota->IsEmpty()) return 0;
  return m.queNota->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
}

// The net value of the current item row: its total less its discount; with
// EDITMPSOMPRECO an item sold at its cost price (raw material aside) carries
// no discount, its net being the gross value given.
double DscLiquido(const TdmAtrasoComercial& m, const db::Query& it, double bruto) {
  // Both prices are compared as scaled currency, so differences too small for four decimals do not
  // count. Returning the caller's gross makes gross less net exactly 0. Items with USOPROD "D"
  // never take this way out.
  if (m.Param.EditMPSomPreco && conv::Texto(it, "USOPROD") != QLatin1String("D") &&
      num::ParaMoeda(conv::Numero(it, "VLRUNIT")) == num::ParaMoeda(conv::Numero(it, "VLRCUS")))
    return bruto;
  // Only the total loses its sign: a VLRTOT of -100 with VLRDESC 10 gives a net of 90, which
  // matches the absolute gross of the callers.
  return std::fabs(conv::Numero(it, "VLRTOT")) - conv::Numero(it, "VLRDESC");
}

}  // namespace dmAtrasoDesconto
}  // namespace

// ---- one item -------------------------------------------------------------------------

QString TdmAtrasoComercial::ClassificacaoICMS() {
  // The value on the note row wins unless it is blank or "A"; then the partner's value decides.
  // Both queNota and queParceiro must be open, so the note has to be opened first.
  const QString daTop = queNota->FieldByName(QStringLiteral("CLASSIFICMS")).AsString().trimmed();
  if (!daTop.isEmpty() && daTop != QLatin1String("A")) return daTop;
  return queParceiro->FieldByName(QStringLiteral("CLASSIFICMS")).AsString().trimmed();
}

// Returns a fraction, not a percentage: 0.10 stands for 10 %. A base maximum is found first
// (sales-type rate, then product, then product group), and an applicable promotion may then
// replace it, add to it or compete with it, as DESCPROM says.
double TdmAtrasoComercial::PercDescMaxItem() {
  const db::Query& it = dmAtrasoDesconto::DscItens(*this);
  const db::Query& nota = *queNota;
  // A fraction of 1 makes the allowed discount equal to the whole gross value, so a promotional
  // item passes with any discount up to its full price.
  if (Param.ValDescMax == 3 && conv::Texto(it, "PROMOCAO") == QLatin1String("S")) return 1;

  const int codProd = conv::InteiroCurto(it, "CODPROD");
  const int codTipVenda = conv::InteiroCurto(nota, "CODTIPVENDA");
  double resultado = 0;
  // The rate is used as it comes, while the product and group maxima below are divided by 100.
  // With TIPJURO "I" the rate is not looked up and the product's own maximum is tried at once.
  if (conv::Texto(nota, "TIPJURO") != QLatin1String("I")) resultado = TPVTaxas().TaxaProduto(codProd, codTipVenda);
  // A rate of 0 counts as no rate. The product's DESCMAX comes next if above 0, and the group
  // maximum is tried only with DESCFOB on; when none applies the base stays 0, which allows no
  // discount.
  if (resultado == 0) {
    const double descMaxProd = conv::Numero(it, "DESCMAX");
    if (descMaxProd > 0) {
      resultado = descMaxProd / 100;
    } else if (Param.DescFOB) {
      db::Query& grupo = dmAtrasoDesconto::DscGrupo(*this);
      // Closed and bound again for each item, since the product group and the price table can
      // differ from row to row.
      grupo.Close();
      grupo.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(conv::InteiroCurto(nota, "CODEMP"));
      grupo.ParamByName(QStringLiteral("CODGRUPOPROD")).SetAsInteger(conv::InteiroCurto(it, "CODGRUPOPROD"));
      grupo.ParamByName(QStringLiteral("NUTAB")).SetAsInteger(conv::InteiroCurto(it, "NUTAB"));
      grupo.ParamByName(QStringLiteral("DTNEG")).SetAsDate(dmAtrasoDesconto::DscCampo(nota, "DTNEG").AsDateTime());
      grupo.Open();
      // Only the first row counts. With two overlapping periods of 5 and 8 the order of the query
      // gives 5, so the result is 0.05.
      resultado = grupo.IsEmpty() ? 0 : conv::Numero(grupo, "DESCMAX") / 100;
    }
  }

  const QString descProm = conv::Texto(nota, "DESCPROM");
  // With DESCPROM "N", or with no discount rules at all, the promotion search is skipped and the
  // base maximum is final.
  if (descProm == QLatin1String("N") || !Desconto().ExisteDesconto()) return resultado;
  TdmDesconto& regras = Desconto();
  const int codParc = conv::InteiroCurto(nota, "CODPARC");
  const int codEmp = conv::InteiroCurto(nota, "CODEMP");
  const TDateTime dtNeg = dmAtrasoDesconto::DscCampo(nota, "DTNEG").AsDateTime();
  const double vlrUnit = conv::Numero(it, "VLRUNIT");
  int codLocal = conv::InteiroCurto(it, "CODLOCALORIG");
  const int promocao = regras.PromocaoAplicavel(codParc, codProd, 0, false, codLocal, codEmp, dtNeg);
  if (promocao <= 0) return resultado;
  // The rule of the search stands on its row: its fixed price is read before
  // the steps are asked.
  const double vlrVenda = regras.queRegras->FieldByName(QStringLiteral("VLRVENDA")).AsFloat();
  double percDegrau = 0;
  // A separate copy goes to the quantity steps, so that call cannot alter codLocal.
  int localDegrau = codLocal;
  // A matching quantity step is returned at once: it takes precedence over the fixed price and is
  // not combined with the base maximum through DESCPROM.
  if (regras.DescontoPorQuantidade(promocao, codTipVenda, dmAtrasoDesconto::DscCampo(nota, "DHTIPVENDA").AsDateTime(), -1,
                                   conv::Numero(it, "QTDNEG"), false, percDegrau, localDegrau))
    return percDegrau / 100;
  if (vlrVenda != 0) {
    // A unit price of 0 gives no share to discount.
    if (vlrUnit == 0) return 0;
    // The allowed share is the way down from the unit price to the promotion's fixed price,
    // rounded as a percentage to two places. A unit price of 30 and a fixed price of 20 give
    // 33.33, returned as 0.3333.
    return Arredonda((vlrUnit - vlrVenda) / vlrUnit * 100, 2) / 100;
  }
  // The variable was handed to the promotion search, so it is set back to the item's own location
  // before the percentage is looked up.
  codLocal = conv::InteiroCurto(it, "CODLOCALORIG");
  const double p = regras.PercentualDesconto(codParc, codProd, 0, false, codLocal, vlrUnit, codEmp, dtNeg) / 100;
  // A rule percentage of 0 leaves the base maximum standing. Otherwise DESCPROM decides: with a
  // base of 0.12 and a rule of 0.10, "O" adds them to 0.22, "M" keeps the larger 0.12, and other
  // values take the rule's 0.10 even though it is lower.
  if (p == 0) return resultado;
  if (descProm == QLatin1String("O")) return resultado + p;
  if (descProm == QLatin1String("M")) return std::max(resultado, p);
  return p;
}

// Works on the row where the item query stands, with queNota open for the same note. All four
// results are scaled currency. The discount is gross less net, so it includes a price below VLRCUS
// as well as the discount typed on the item.
void TdmAtrasoComercial::DescontoItem(bool abatimentoICMS, qint64& descMax, qint64& desconto, qint64& bruto,
                                      qint64& abatimento) {
  const db::Query& it = dmAtrasoDesconto::DscItens(*this);
  const double vlrCus = conv::Numero(it, "VLRCUS");
  // Ten units with VLRCUS 12, VLRTOT 110 and VLRDESC 5 have a gross of 120 and a net of 105, hence
  // a discount of 15 and not 5. With VLRCUS 0 the gross is the item total, 110, and the discount
  // is 5.
  const num::Decimal brutoD = vlrCus != 0 ? num::Dec(conv::Numero(it, "QTDNEG")).Vezes(num::Dec(vlrCus)).Abs()
                                           : num::Dec(conv::Numero(it, "VLRTOT")).Abs();
  bruto = num::ParaMoeda(brutoD);
  // The gross is rounded to currency first and the discount and maximum are computed from that
  // rounded value, so they agree with the gross that the caller adds up.
  const num::Decimal g = num::DecimalDeMoeda(bruto);
  const num::Decimal liquido = num::Dec(dmAtrasoDesconto::DscLiquido(*this, it, g.Valor()));
  const double descBonif = conv::Numero(it, "VLRDESCBONIF");
  // The bonus part is taken out of the discount before the comparison: 15 with a VLRDESCBONIF of 5
  // counts as 10.
  if (Param.DescBonif && descBonif > 0)
    desconto = num::ParaMoeda((g - liquido - num::Dec(descBonif)).Arredonda(2));
  else
    desconto = num::ParaMoeda((g - liquido).Arredonda(2));
  // A gross of 120 with a fraction of 0.10 allows 12.00.
  descMax = num::ParaMoeda(g.Vezes(num::Dec(PercDescMaxItem())).Arredonda(2));

  // Set before the early returns below, so the caller can always add it to its sum.
  abatimento = 0;
  if (!abatimentoICMS) return;
  const db::Query& nota = *queNota;
  TdmNumeracao& motor = RegistroDmNumeracao::Instancia();
  // Stays 0 when the lookup finds no rate, and the formula below then runs with a rate of 0.
  double aliquota = 0;
  if (motor.BuscaAliquotaICMS(conv::InteiroCurto(it, "CODPROD"), conv::InteiroCurto(it, "CODGRUPOPROD"),
                              dmAtrasoDesconto::DscCampo(nota, "DHTIPOPER").AsDateTime(), conv::Texto(nota, "TIPMOV"),
                              conv::InteiroCurto(nota, "CODEMP"), conv::InteiroCurto(nota, "CODTIPOPER")))
    aliquota = motor.AliquotaAtual();
  const num::Decimal cem = num::Decimal::Inteiro(100), um = num::Decimal::Inteiro(1);
  // Three fractions enter the formula: d is the negotiation type's maximum discount, i the ICMS
  // rate on the item and a the rate just looked up.
  const num::Decimal d = num::Dec(conv::Numero(nota, "DESCMAX")).Dividido(cem);
  const num::Decimal i = num::Dec(conv::Numero(it, "ALIQICMS")).Dividido(cem);
  const num::Decimal a = num::Dec(aliquota).Dividido(cem);
  // An item rate of 100 % or more leaves nothing to divide by.
  if (i >= um) return;
  // Value left after the maximum discount and the looked-up rate. For a gross of 1,000, d 0.10 and
  // a 0.18 it is 900 x 0.82 = 738.
  const num::Decimal v = (um - d).Vezes(g).Vezes(um - a).Arredonda(4);
  // Dividing by 1 - i finds the price that leaves the same value at the item's rate; the relief is
  // the extra discount needed to reach it. With i at 0.12, 738 / 0.88 = 838.64, so the relief is
  // 1,000 - 838.64 - 100 = 61.36. Equal rates give 0, and an item rate above the looked-up one
  // gives a negative amount.
  abatimento = num::ParaMoeda((g - v.Dividido(um - i) - d.Vezes(g)).Arredonda(2));
}

// True when every item has an applicable promotion and at least one of them yields a quantity
// step; a note without items gives false. It uses its own query, which leaves the shared item
// cursor alone and also includes rows whose QTDNEG is not above 0.
bool TdmAtrasoComercial::DescontoQuantidadeNota() {
  const qint64 nuNota = dmAtrasoDesconto::DscNumeroNota(*this);
  db::Query itens(nullptr, &Dm().dba);
  itens.SQL = QStringList{
      QStringLiteral("SELECT CAB.DTNEG, CAB.CODPARC, ITE.CODPROD, CAB.CODEMP, CAB.CODVEND, CAB.CODTIPVENDA,"),
      QStringLiteral("  CAB.DHTIPVENDA, ITE.QTDNEG, ITE.PERCDESC, ITE.NUTAB"),
      QStringLiteral("FROM TGFITE ITE INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA ORDER BY ITE.SEQUENCIA")};
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.Open();
  TdmDesconto& regras = Desconto();
  bool resultado = false;
  for (; !itens.Eof(); itens.Next()) {
    // The search starts from location 0 and passes the seller, whereas PercDescMaxItem starts from
    // the item's own location and passes 0 for the seller.
    int codLocal = 0;
    const int promocao = regras.PromocaoAplicavel(conv::InteiroCurto(itens, "CODPARC"), conv::InteiroCurto(itens, "CODPROD"),
                                                  conv::InteiroCurto(itens, "CODVEND"), true, codLocal,
                                                  conv::InteiroCurto(itens, "CODEMP"), dmAtrasoDesconto::DscCampo(itens, "DTNEG").AsDateTime());
    // One item without a promotion settles the answer for the whole note, whatever the earlier
    // items gave.
    if (promocao <= 0) return false;
    double perc = 0;
    if (regras.DescontoPorQuantidade(promocao, conv::InteiroCurto(itens, "CODTIPVENDA"),
                                     dmAtrasoDesconto::DscCampo(itens, "DHTIPVENDA").AsDateTime(), conv::InteiroCurto(itens, "NUTAB"),
                                     conv::Numero(itens, "QTDNEG"), true, perc, codLocal))
      resultado = true;
  }
  return resultado;
}

// ---- the note ------------------------------------------------------------------------

void TdmAtrasoComercial::ValidarDesconto(qint64 nuNota, QStringList& erros, QStringList& pendentes,
                                         QStringList& avisos, qint64& somaDescMax, qint64& descTotal,
                                         qint64& somaBruto, bool& excluiEv25, bool& excluiEv2, bool& excluiEv1) {
  Q_UNUSED(erros);
  somaDescMax = 0;
  descTotal = 0;
  somaBruto = 0;
  // True means that the open requests of the event can go. A flag turns false only where a
  // liberation is consulted in this run. This method removes nothing itself: the caller must act
  // on the flags, as ValidaDescontosNota does.
  excluiEv25 = excluiEv2 = excluiEv1 = true;
  // Has to come before ClassificacaoICMS and DescontoItem, which read queNota and the partner row
  // without opening them.
  const db::Query& nota = dmAtrasoDesconto::DscNota(*this, nuNota);
  // Decides whether the items get an ICMS relief. It stays false, and every relief 0, when
  // ALIQDESC is 0 or the classification is "C".
  bool interestadual = false;
  if (Param.AliqDesc != 0 && ClassificacaoICMS() != QLatin1String("C"))
    interestadual = RegistroDmNumeracao::Instancia().EhInterestadual(
        conv::InteiroCurto(nota, "CODEMP"), conv::InteiroCurto(nota, "CODEMPNEGOC"), conv::InteiroCurto(nota, "CODPARC"),
        conv::InteiroCurto(nota, "CODPARCREMETENTE"), conv::InteiroCurto(nota, "CODPARCCONSIGNATARIO"), conv::InteiroCurto(nota, "CODPARCDEST"),
        conv::Texto(nota, "TIPMOV"));

  qint64 somaDescItens = 0, somaAbatimento = 0;
  db::Query& it = dmAtrasoDesconto::DscAbreItens(*this, nuNota);
  for (it.First(); !it.Eof(); it.Next()) {
    qint64 maximo = 0, desconto = 0, bruto = 0, abatimento = 0;
    DescontoItem(interestadual, maximo, desconto, bruto, abatimento);
    // A discount equal to the maximum passes: 12.00 against 12.00 asks for nothing.
    if (maximo < desconto) {
      const QString produto = conv::Texto(it, "DESCRPROD");
      CarregarParamComerciais();
      // The item's own check is dropped here, but its amounts are still added below, so the
      // discount still counts in the note total and negotiation-type checks.
      if (ParamComerciais.UsaDescGrdCar &&
          RegistroDmNumeracao::Instancia().GrandeCargaConfirmada(nuNota)) {
        // A confirmed big-load discount stands for the items.
      } else if (Param.ValDescMax == 1) {
        avisos << QStringLiteral("  ") + dmAtrasoDesconto::kDscAcimaCadastro + QStringLiteral(" \"") + produto + QStringLiteral("\".");
      } else if (Param.ValDescMax != 4) {
        // Under VALDESCMAX 4 an item over its maximum is not reported by itself; the note-total
        // check covers it. In the other modes a copy is passed because VerificaLiberacao moves the
        // limit, while the untouched maximum is still needed for the sum.
        qint64 limite = maximo;
        bool solicitou = false;
        VerificaLiberacao(nuNota, 25, limite, desconto, num::DeMoeda(bruto), solicitou, false, conv::InteiroCurto(it, "SEQUENCIA"),
                          produto);
        // Cleared whether or not a new request was made, so that a request already open for an
        // item still over its maximum is not removed afterwards.
        excluiEv25 = false;
        if (solicitou) pendentes << dmAtrasoDesconto::kDscAguardando + dmAtrasoDesconto::kDscAcimaCadastro + QStringLiteral(" \"") + produto + QStringLiteral("\".");
      }
    }
    somaBruto += bruto;
    somaDescMax += maximo;
    somaDescItens += desconto;
    somaAbatimento += abatimento;
  }
  // The relief may only raise the negotiation type's ceiling. The floor applies to the sum and not
  // to each item: 61.36 and -65.85 add up to -4.49, which becomes 0.
  if (somaAbatimento < 0) somaAbatimento = 0;

  // Discounts given on the note header, for goods and for services. Unless VALDESCMAX is 4, the
  // note total is checked only when this is above 0, since without it the item checks have already
  // seen the whole discount.
  const qint64 descCab = num::ParaMoeda(conv::Numero(nota, "VLRDESCTOT")) + num::ParaMoeda(conv::Numero(nota, "VLRDESCSERV"));
  descTotal = descCab + somaDescItens;

  // The note total.
  if ((Param.ValDescMax == 4 || descCab > 0) && somaDescMax < descTotal) {
    if (Param.ValDescMax == 1) {
      avisos << QStringLiteral("  ") + dmAtrasoDesconto::kDscAcimaCadastro + QStringLiteral(".");
    } else {
      // The header discount may use what the items left over. Items allowed 32 and discounted 25
      // leave 7, so a header discount of 10 makes 35 against 32 and asks for event 2.
      qint64 limite = somaDescMax;
      bool solicitou = false;
      // When the items add up to a gross of 0, the note's value is passed as the total instead.
      const double total = somaBruto != 0 ? num::DeMoeda(somaBruto) : conv::Numero(nota, "VLRNOTA");
      VerificaLiberacao(nuNota, 2, limite, descTotal, total, solicitou, false);
      excluiEv2 = false;
      if (solicitou) pendentes << dmAtrasoDesconto::kDscAguardando + dmAtrasoDesconto::kDscAcimaCadastro + QStringLiteral(".");
    }
  }

  // The negotiation type's maximum, unless every item sells under a
  // quantity promotion.
  const double descMaxTipo = conv::Numero(nota, "DESCMAX");
  // A maximum of 0 means that the negotiation type sets no limit. It is tested first, which spares
  // the promotion search over all the items.
  if (descMaxTipo != 0 && !DescontoQuantidadeNota()) {
    const qint64 base = BaseNota();
    // The ICMS relief is added to the percentage of the base. A base of 1,000 at 5 % plus a relief
    // of 61.36 allows 111.36, compared with the header and item discounts together.
    const qint64 maximo =
        num::ParaMoeda(num::DecimalDeMoeda(base).Percentual(num::Dec(descMaxTipo)).Arredonda(2)) + somaAbatimento;
    if (maximo < descTotal) {
      // Built from the maximum before the liberation lookup can move the limit, so the message
      // shows the negotiation type's own figure.
      const QString texto = QStringLiteral("Desconto: ") + dmAtrasoDesconto::DscFormato82(num::DeMoeda(descTotal)) +
                            QStringLiteral(" Máximo no tipo de negociação: ") + dmAtrasoDesconto::DscFormato82(num::DeMoeda(maximo)) +
                            QStringLiteral(" Desconto acima do permitido no tipo de negociação!!");
      if (Param.ValDescMax == 1) {
        avisos << QStringLiteral("  ") + texto;
      } else {
        qint64 limite = maximo;
        bool solicitou = false;
        VerificaLiberacao(nuNota, 1, limite, descTotal, num::DeMoeda(base), solicitou, false);
        excluiEv1 = false;
        if (solicitou) pendentes << dmAtrasoDesconto::kDscAguardando + texto;
      }
    }
  }
}

void TdmAtrasoComercial::ValidaDescontosNota(QStringList& avisos, QStringList& erros, QStringList& pendentes) {
  if (Param.ValDescMax == 0) {
    // With the checks off, requests left from an earlier run would otherwise stay open. Event 27
    // is not in this list; ValidaFormulaItens deals with it.
    for (int evento : {1, 2, 21, 25}) ExcluiLiberacaoPendente(evento);
    return;
  }
  // The number comes from the note row already open, so the note must have been opened before this
  // step.
  const qint64 nuNota = dmAtrasoDesconto::DscNumeroNota(*this);
  qint64 somaDescMax = 0, descTotal = 0, somaBruto = 0;
  bool exclui25 = true, exclui2 = true, exclui1 = true, exclui21 = true;
  // Must run before the formula check, which compares against the total discount computed here.
  ValidarDesconto(nuNota, erros, pendentes, avisos, somaDescMax, descTotal, somaBruto, exclui25, exclui2, exclui1);

  // The negotiation type's formula.
  const db::Query& nota = *queNota;
  // Code 0 means that the negotiation type has no formula; exclui21 then stays true and old
  // requests of event 21 are removed below.
  if (conv::InteiroCurto(nota, "CODFORMDESCMAX") != 0) {
    double permitido = 0;
    Avaliador().CalculaDescontoMaximo(static_cast<int>(nuNota), permitido);
    const qint64 permitidoMoeda = num::ParaMoeda(permitido);
    if (permitidoMoeda < descTotal) {
      if (Param.ValDescMax == 1) {
        avisos << QStringLiteral("  Aviso: Desconto acima do permitido na fórmula do Tipo de Negociação!");
      } else {
        qint64 limite = permitidoMoeda;
        bool solicitou = false;
        VerificaLiberacao(nuNota, 21, limite, descTotal, conv::Numero(nota, "VLRNOTA"), solicitou, false);
        exclui21 = false;
        if (solicitou)
          pendentes << dmAtrasoDesconto::kDscAguardando + QStringLiteral("Desconto acima do permitido na fórmula do Tipo de Negociação.");
      }
    }
  }

  // Done last, once the checks have shown which events still apply. Under VALDESCMAX 1 the checks
  // only warn and leave the flags true, so requests registered under another setting are removed
  // too.
  if (exclui1) ExcluiLiberacaoPendente(1);
  if (exclui2) ExcluiLiberacaoPendente(2);
  if (exclui21) ExcluiLiberacaoPendente(21);
  if (exclui25) ExcluiLiberacaoPendente(25);
}

// Relies on the note being open already and reads the items afresh. VALDESCMAX is consulted only
// to tell mode 1, which warns, from the modes that ask for a liberation per item.
void TdmAtrasoComercial::ValidaFormulaItens(QStringList& avisos, QStringList& erros, QStringList& pendentes) {
  const qint64 nuNota = dmAtrasoDesconto::DscNumeroNota(*this);
  const bool cupom = EhCupomFiscal();
  const bool temFormula = conv::InteiroCurto(*queNota, "CODFORMDESCMAXITENS") != 0;
  db::Query& it = dmAtrasoDesconto::DscAbreItens(*this, nuNota);
  for (it.First(); !it.Eof(); it.Next()) {
    const int sequencia = conv::InteiroCurto(it, "SEQUENCIA");
    const QString produto = conv::Texto(it, "DESCRPROD");
    // Runs for each item reached, even on a note without an item formula, and before the check
    // that may ask for event 27 on the same sequence.
    MarcaLiberacaoItem(nuNota, 27, produto, TabelaEvento(27), sequencia);
    if (cupom && conv::Numero(it, "VLRDESC") < 0) {
      erros << QStringLiteral("  TOP de Cupon Fiscal não pode ter Desconto negativo.");
      // One negative discount is enough to refuse a fiscal coupon, so the loop ends with a single
      // error and the later items are neither marked nor checked.
      break;
    }
    // Moves on instead of leaving the loop, because the marking and the coupon rule above still
    // apply to the remaining items.
    if (!temFormula) continue;
    double permitido = 0;
    // Receives the item query itself, standing on the current row, and so must leave its position
    // unchanged.
    Avaliador().CalculaDescontoMaximoItem(it, permitido);
    const qint64 permitidoMoeda = num::ParaMoeda(permitido);

    // The gross value at the price of the item's table, else at its unit
    // price.
    const double qtdNeg = conv::Numero(it, "QTDNEG");
    const double vlrUnit = conv::Numero(it, "VLRUNIT");
    // Zero marks that no price was found through the item's table; the gross then falls back to
    // quantity times unit price.
    double preco = 0;
    num::Decimal brutoD;
    // VLRCUS counts only for an item with a price table, unlike in DescontoItem. Ten units with
    // VLRCUS 12 and VLRUNIT 11 have a gross of 120 with a table and 110 without one.
    if (conv::InteiroCurto(it, "NUTAB") != 0) {
      const double vlrCus = conv::Numero(it, "VLRCUS");
      if (vlrCus != 0) {
        preco = vlrCus;
        brutoD = num::Dec(qtdNeg).Vezes(num::Dec(vlrCus)).Abs();
      } else {
        preco = vlrUnit;
        brutoD = num::Dec(conv::Numero(it, "VLRTOT")).Abs();
      }
    }
    if (preco == 0) brutoD = num::Dec(qtdNeg).Vezes(num::Dec(vlrUnit)).Abs();
    const qint64 bruto = num::ParaMoeda(brutoD);
    const num::Decimal g = num::DecimalDeMoeda(bruto);
    // VLRDESCBONIF is not taken out here, whatever DESCBONIF says, so this discount can be larger
    // than the one DescontoItem finds for the same item.
    const qint64 desconto = num::ParaMoeda((g - num::Dec(dmAtrasoDesconto::DscLiquido(*this, it, g.Valor()))).Arredonda(2));
    // A discount equal to the formula's result is still allowed.
    if (permitidoMoeda >= desconto) continue;
    if (Param.ValDescMax == 1) {
      avisos << QStringLiteral("  Desconto do item acima do permitido na fórmula do Tipo de Negociação!!");
      continue;
    }
    qint64 limite = permitidoMoeda;
    bool solicitou = false;
    // The sequence ties the liberation to this item, so each item over its formula is asked for
    // separately; only a newly registered request adds a pending line.
    VerificaLiberacao(nuNota, 27, limite, desconto, num::DeMoeda(bruto), solicitou, false, sequencia, produto);
    if (solicitou)
      pendentes << dmAtrasoDesconto::kDscAguardando + QStringLiteral("Desconto acima do máximo da fórmula no item ") +
                       QString::number(sequencia);
  }
}
