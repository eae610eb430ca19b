// The limits an item of a sale is held to when it is stored: the maximum
// discount of the policy (release event 25) and of the negotiation type's
// formula (event 27), the bonus by product group and table, the indemnity
// line of the raw-material tab, and the flex balance with its limits. A
// discount over a limit warns, passes, or asks for a release; an approved
// release raises the limit to the approved value.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace {
namespace frmNotaItensLimites {
const char kAcimaLiberacao[] = "Desconto acima do permitido na liberação.";
const char kAcimaCadastro[] = "Desconto acima do permitido no cadastro.";
}  // namespace frmNotaItensLimites
}  // namespace

// ---- release rows of the item ------------------------------------------------------------------

void TfrmNotaItensGrade::ExcluiLiberacaoPendente(int evento) {
  // The stock release of an item is kept against the note.
  const QString tabela = evento == 10 ? QStringLiteral("TGFCAB") : QStringLiteral("TGFITE");
  // Only an unanswered row goes: one that has DHLIB set or a text in OBSLIB stays, and COALESCE
  // makes a null OBSLIB count as empty. The item's SEQUENCIA is part of the key for event 10 too,
  // although that row is kept against TGFCAB.
  dsetSingle->Database().ExecSQL(
      QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO "
                     "AND SEQUENCIA = :SEQUENCIA AND DHLIB IS NULL AND COALESCE(OBSLIB, '') = ''"),
      {{QStringLiteral("NUCHAVE"), db::BoundValue{NuNota()}},
       {QStringLiteral("TABELA"), db::BoundValue{tabela}},
       {QStringLiteral("EVENTO"), db::BoundValue{static_cast<qint64>(evento)}},
       {QStringLiteral("SEQUENCIA"), db::BoundValue{Campo("SEQUENCIA").AsInteger()}}});
}

// The row is kept and only loses its value, so the release stays on record with the reason in
// OBSERVACAO. That text is cut to 255 characters. When no row matches the four keys, nothing
// happens.
void TfrmNotaItensGrade::InvalidaLiberacao(qint64 nuChave, int evento, const QString& observacao,
                                           const QString& tabela, qint64 sequencia) {
  // A value of -1 covers no discount any more.
  dsetSingle->Database().ExecSQL(
      QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = -1, OBSERVACAO = :OBSERVACAO WHERE NUCHAVE = :NUCHAVE "
                     "AND EVENTO = :EVENTO AND TABELA = :TABELA AND SEQUENCIA = :SEQUENCIA"),
      {{QStringLiteral("OBSERVACAO"), db::BoundValue{observacao.left(255)}},
       {QStringLiteral("NUCHAVE"), db::BoundValue{nuChave}},
       {QStringLiteral("EVENTO"), db::BoundValue{static_cast<qint64>(evento)}},
       {QStringLiteral("TABELA"), db::BoundValue{tabela}},
       {QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}}});
}

bool TfrmNotaItensGrade::ChaveDoItemMudou() const {
  // Only an edit has values of its own start: a new item has no release
  // yet. The current store decides, not the one before it.
  if (dsetSingle->State() != db::DataSetState::Edit) return false;
  // Product, location and control together are what a release was given for. The control is
  // trimmed on both sides, so padding from the database does not count as a change.
  return Campo("CODPROD").AsInteger() != ValoresIniciais.codProd ||
         Campo("CODLOCALORIG").AsInteger() != ValoresIniciais.codLocal ||
         Campo("CONTROLE").AsString().trimmed() != ValoresIniciais.controle.trimmed();
}

void TfrmNotaItensGrade::LiberacaoDoItemAntesDoLimite(int evento) {
  // The order matters: the pending row is deleted first, so the invalidation below reaches only a
  // release that was already answered. An edit that keeps product, location and control leaves
  // that answer valid.
  ExcluiLiberacaoPendente(evento);
  if (ChaveDoItemMudou())
    InvalidaLiberacao(NuNota(), evento, Campo("DESCRICAO").AsString(), QStringLiteral("TGFITE"),
                      Campo("SEQUENCIA").AsInteger());
  // This test sits here, before the policy is looked at, so it also holds for items that are not
  // subject to the maximum discount.
  if (EhCupomFiscal() && Dec("VLRDESC") < Decimal())
    throw Exception(QString::fromUtf8("TOP de Cupon Fiscal não pode ter Desconto negativo."));
}

// ---- maximum discount (event 25) -----------------------------------------------------------------

QString TfrmNotaItensGrade::DescricaoLiberacao(qint64 empresa) {
  // Builds a text such as "Emp.: 1 Prod.: X Local: 3 Controle: A". Location 0 and a blank control
  // are left out.
  QString d = QStringLiteral("Emp.: ") + QString::number(empresa) + QStringLiteral(" Prod.: ") +
              Campo("DESCRICAO").AsString();
  if (Campo("CODLOCALORIG").AsInteger() != 0)
    d += QStringLiteral(" Local: ") + QString::number(Campo("CODLOCALORIG").AsInteger());
  if (!Campo("CONTROLE").AsString().trimmed().isEmpty())
    d += QStringLiteral(" Controle: ") + Campo("CONTROLE").AsString();
  return d;
}

bool TfrmNotaItensGrade::SujeitoAoDescontoMaximo() {
  // VALDESCMAX at zero switches the whole check off. Movement types L, P and V qualify, and an
  // item with a promotion code above zero is exempt.
  return Inteiro(QStringLiteral("VALDESCMAX")) != 0 && QStringLiteral("LPV").contains(TipMov) &&
         Campo("CODPROMO").AsInteger() <= 0;
}

TfrmNotaItensGrade::TLimitesDesconto TfrmNotaItensGrade::CalculaLimitesDesconto(bool liquido) {
  TLimitesDesconto r;
  // An item that is not subject gets the default limits, so callers test SujeitoAoDescontoMaximo
  // themselves before they compare anything.
  if (!SujeitoAoDescontoMaximo()) return r;
  const int produto = ProdutoAtual();
  const Decimal cem = Decimal::Inteiro(100);
  // 1. The reference unit price.
  Decimal preco;
  // Without a price table, VLRCUS serves as reference only under these settings or for a product
  // with dimensions. Otherwise the price stays zero, and step 2 falls back to the item's own
  // total.
  if (Campo("NUTAB").IsNull()) {
    if ((Ligado(QStringLiteral("EDITVLRUNITLIQ")) && Ligado(QStringLiteral("CALCPRECICMS"))) ||
        (dmProd && produto > 0 && dmProd->TemDimensoes(produto)))
      preco = Dec("VLRCUS");
  } else {
    preco = !Dec("VLRCUS").Zero() ? Dec("VLRCUS") : PrecoTabela();
  }
  // 2. The reference total.
  const Decimal qtd = Dec("QTDNEG");
  Decimal total;
  // Truncating instead of rounding applies only to a fiscal coupon, and only when the data module
  // is there and its switch is on.
  const bool trunca = EhCupomFiscal() && DmAtivo() && DmAtivo()->ChavesDV.TruncaTotalItem;
  // With no reference price the total is the line's own, so the discount given is simply VLRDESC:
  // a VLRTOT of 100 with a VLRDESC of 10 gives 10. With a reference of 12 for a quantity of 10 the
  // total is 120, and the same line gives 30.
  if (preco.Zero()) {
    total = Dec("VLRTOT").Abs();
  } else if (EhUnidadeAlternativa()) {
    // An alternative unit rounds quantity and price to the same commercial decimals. The standard
    // unit has separate decimals for each.
    const int casas = CasasComerciais();
    total = valoresItem::ValorTotal(qtd.Arredonda(casas), preco.Arredonda(casas), trunca);
  } else {
    total = valoresItem::ValorTotal(qtd.Arredonda(DecQtd()), preco.Arredonda(DecVlr()), trunca);
  }
  // 3. and 4.
  const Decimal liquidoItem = Dec("VLRTOT").Abs() - Dec("VLRDESC");
  // This is a fraction, not a percentage: 0.05 on a total of 200 permits 10.00.
  const Decimal fracao = DescontoMaximo();
  // 5. The ICMS allowance of an interstate note.
  if (ClassifICMS != QLatin1String("C") && NotaInterestadual && Inteiro(QStringLiteral("ALIQDESC")) != 0) {
    // The rate stays zero when the numbering engine, the product or the TOP row is not available,
    // or when no rate is found. The search must run before AliquotaAtual is read, because it is
    // what sets the current rate.
    Decimal a;
    TdmNumeracaoMotor* motor = MotorNumeracao();
    if (motor && dmProd && produto > 0 && DataSetTOP) {
      const TDateTime dhTop = DataSetTOP->FindField(QStringLiteral("DHALTER"))
                                  ? DataSetTOP->FieldByName(QStringLiteral("DHALTER")).AsDateTime()
                                  : 0;
      if (motor->BuscaAliquotaICMS(produto, dmProd->CodGrupoProd(produto), dhTop, CampoCab("TIPMOV"),
                                   static_cast<int>(CampoCab("CODEMP").toLongLong()),
                                   static_cast<int>(CampoCab("CODTIPOPER").toLongLong())) &&
          motor->TemAliquotaAtual())
        a = Decimal::De(motor->AliquotaAtual());
    }
    // A percentage as well, zero when the negotiation type is not open or has no DESCMAX field.
    const Decimal d = Decimal::De(DataSetTPV && DataSetTPV->Active() && DataSetTPV->FindField(QStringLiteral("DESCMAX"))
                                      ? DataSetTPV->FieldByName(QStringLiteral("DESCMAX")).AsFloat()
                                      : 0);
    const Decimal i = Dec("ALIQICMS");
    const Decimal um = Decimal::Inteiro(1);
    // An item rate of 100 would make the divisor zero, so the allowance is then not calculated.
    // Example: total 1000, d 5, a 18 and i 12 give 1000 - 1000 * 0.95 * 0.82 / 0.88 - 50 = 64.77.
    if (i != cem)
      r.icms = (total - (total * (um - d / cem) * (um - a / cem)) / (um - i / cem) - total * d / cem).Arredonda(2);
  }
  // 6. and 7.
  r.permitido = (total * fracao).Arredonda(2);
  // The discount is measured from the reference total, so a unit price typed below the reference
  // counts as discount even when VLRDESC is zero. A line sold above the reference gives a negative
  // value, which passes any limit of zero or more.
  r.dado = (total - liquidoItem).Arredonda(2);
  // Under DESCBONIF the bonus part is not held against the limit: 30 given with a bonus of 8
  // counts as 22.
  if (Ligado(QStringLiteral("DESCBONIF")) && Dec("VLRDESCBONIF") > Decimal())
    r.dado = (total - liquidoItem - Dec("VLRDESCBONIF")).Arredonda(2);
  // The liquido argument changes only this total; the permitted and given discounts stay based on
  // the reference total.
  r.total = liquido ? liquidoItem : total;
  return r;
}

void TfrmNotaItensGrade::VerificaExcessoDesconto(Decimal permitido, Decimal dado, Decimal total) {
  if (permitido >= dado) return;
  // Mode 1 warns and lets the item pass, mode 4 passes without a word, and other modes go on to
  // the release. A discount equal to the limit never gets this far.
  const qint64 modo = Inteiro(QStringLiteral("VALDESCMAX"));
  if (modo == 1) {
    ui::MessageDlg(QString::fromUtf8(frmNotaItensLimites::kAcimaCadastro), ui::MsgDlgType::Information, ui::mbOK);
    return;
  }
  if (modo == 4) return;
  // Goes in as the policy's limit and is read again after the call, which may have raised it to an
  // approved value. That is why the comparison is repeated below.
  double liberado = permitido.Valor();
  const bool temLiberacao =
      DmEst().VerificaLiberacao(NuNota(), 25, liberado, dado.Valor(), total.Valor(),
                                DescricaoLiberacao(Campo("CODEMP").AsInteger()),
                                static_cast<int>(Campo("SEQUENCIA").AsInteger()), QStringLiteral("Prod"), true);
  // Even with a release, the discount must fit the released value: 30 given against 25 released
  // still throws. The flag only selects which message is shown.
  if (Decimal::De(liberado) < dado)
    throw Exception(QString::fromUtf8(temLiberacao ? frmNotaItensLimites::kAcimaLiberacao
                                                   : frmNotaItensLimites::kAcimaCadastro));
}

void TfrmNotaItensGrade::ValidaDescontoMaximo() {
  // Without the data module nothing is done, not even the clearing of release rows.
  if (!DmAtivo()) return;
  // 1. to 3.
  LiberacaoDoItemAntesDoLimite(25);
  // 4.
  if (!SujeitoAoDescontoMaximo() || Dec("QTDNEG") < Decimal()) return;
  // Reached only after the release rows were tidied, so an item with a negative quantity or
  // outside the policy still loses its stale releases.
  const TLimitesDesconto l = CalculaLimitesDesconto(false);
  VerificaExcessoDesconto(l.permitido, l.dado, l.total);
  // Also runs when the first check merely warned; only an exception there stops it.
  ValidaDescontoFormulaTPV();
  // The bonus by product group and price table, where the policy reads it.
  const int produto = ProdutoAtual();
  // The group limit is consulted only when the product has no maximum discount of its own, that
  // is, when DescMax is zero or less.
  if (Dec("VLRDESCBONIF") > Decimal() && Dec("VLRTOT") > Decimal() && Ligado(QStringLiteral("DESCFOB")) && dmProd &&
      produto > 0 && dmProd->DescMax(produto) <= 0 && Cabecalho) {
    // The item's NUTAB is first turned into its CODTAB, because the limits are kept by table code.
    // DTNEG is reduced to a date, so a time of day cannot push a note of the last day past
    // DTFINAL.
    const QVariant bonifMax = dsetSingle->Database().SelectValue(
        QStringLiteral("SELECT BONIFMAX FROM TGFDMG WHERE CODEMP = :CODEMP AND CODGRUPOPROD = :CODGRUPOPROD "
                       "AND CODTAB = (SELECT MIN(CODTAB) FROM TGFTAB WHERE NUTAB = :NUTAB) AND DTINICIAL <= :DTNEG "
                       "AND DTFINAL >= :DTNEG ORDER BY DESCMAX"),
        {{QStringLiteral("CODEMP"), db::BoundValue{CampoCab("CODEMP").toLongLong()}},
         {QStringLiteral("CODGRUPOPROD"), db::BoundValue{static_cast<qint64>(dmProd->CodGrupoProd(produto))}},
         {QStringLiteral("NUTAB"), db::BoundValue{Campo("NUTAB").AsInteger()}},
         {QStringLiteral("DTNEG"),
          db::BoundValue{os::ToQDateTime(Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime()).date()}}});
    // A missing row or a null BONIFMAX means no limit. With a BONIFMAX of 5, a bonus of 5% passes
    // and 5.01% throws.
    if (bonifMax.isValid() && !bonifMax.isNull() && Dec("PERCDESCBONIF") > Decimal::De(bonifMax.toDouble()))
      throw Exception(QString::fromUtf8("Bonificação maior que o % máximo permitido no\rBonificação Máxima por "
                                        "Grupo/Tabela de Preço."));
  }
}

// ---- indemnity line ---------------------------------------------------------------------------

void TfrmNotaItensGrade::AplicaDescontoIndenizacao() {
  if (!DescIndenizacao) return;
  // The typed discount is the source of the line's values, so zero would leave an empty line.
  if (Dec("VLRDESC").Zero()) throw Exception(QString::fromUtf8("O desconto da indenização não pode ser zero."));
  // The total is made equal to the discount, which brings the net to zero. It must be stored
  // before VLRUNIT is derived from it: a VLRDESC of 50 with a quantity of 4 gives VLRTOT 50,
  // VLRUNIT 12.50 and PERCDESC 100. A zero quantity leaves VLRUNIT as it was.
  PoeDec("VLRTOT", Dec("VLRDESC"));
  const Decimal qtd = Dec("QTDNEG").Abs();
  if (!qtd.Zero()) PoeDec("VLRUNIT", (Dec("VLRTOT") / qtd).Arredonda(2));
  PoeDec("PERCDESC", Decimal::Inteiro(100));
}

// ---- flex balance ------------------------------------------------------------------------------

namespace {
namespace frmNotaItensLimites {
// The product's quantity step that QTDNEG reaches (the last whose QTD is
// not above it): the column's value, or nullopt when no step is reached;
// `temDegraus` tells whether the product has steps at all.
std::optional<Decimal> Degrau(db::Connection& c, qint64 produto, Decimal qtd, const char* coluna, bool& temDegraus) {
  db::Query q(nullptr, &c);
  // The column name is joined into the SQL text because a parameter cannot stand for a column. It
  // must be a constant from the code, as both callers pass.
  q.SQL = {QStringLiteral("SELECT QTD, ") + QLatin1String(coluna) +
           QStringLiteral(" AS VALOR FROM TGFPRF WHERE CODPROD = :CODPROD ORDER BY QTD")};
  q.ParamByName(QStringLiteral("CODPROD")).SetValue(produto);
  q.Open();
  // Set before the loop so that the caller can tell "no steps" from "steps, but none reached";
  // both return nullopt.
  temDegraus = !q.IsEmpty();
  std::optional<Decimal> r;
  for (; !q.Eof(); q.Next()) {
    // Stopping early relies on the ascending ORDER BY. With steps 10 (value 2) and 50 (value 5), a
    // quantity of 30 gives 2, 50 gives 5, and 5 gives nullopt.
    if (Decimal::De(q.FieldByName(QStringLiteral("QTD")).AsFloat()) > qtd) break;
    r = Decimal::De(q.FieldByName(QStringLiteral("VALOR")).AsFloat());
  }
  return r;
}
}  // namespace frmNotaItensLimites
}  // namespace

Decimal TfrmNotaItensGrade::DescontoFlexPorQuantidade() {
  bool temDegraus = false;
  // Here a product without steps and a quantity below the first step mean the same: no quantity
  // discount.
  return frmNotaItensLimites::Degrau(dsetSingle->Database(), ProdutoAtual(), Dec("QTDNEG"), "DESCPRECO", temDegraus)
      .value_or(Decimal());
}

bool TfrmNotaItensGrade::LinhaDeBonificacao() {
  const QString uso = Campo("USOPROD").AsString().trimmed();
  // Either the TOP marks the operation as a bonus, or the product's use begins with B or F.
  return CampoTOP("BONIFICACAO") == QLatin1String("S") || uso.startsWith(QLatin1Char('B')) ||
         uso.startsWith(QLatin1Char('F'));
}

void TfrmNotaItensGrade::CalculaFlexItem() {
  const Decimal qtd = Dec("QTDNEG");
  const bool planDeruvote = Ligado(QStringLiteral("PLANDERUVOTE"));
  if (LinhaDeBonificacao() && !planDeruvote) {
    // The whole cost of the bonus is charged as a flex discount: a VLRCUS of 20 for 3 units gives
    // -60.00. PRECOBASEQTD is not touched on this path.
    PoeDec("VLRACRESCDESC", -(Dec("VLRCUS") * qtd).Arredonda(2));
  } else {
    // The net unit value (the item's calculated VLRLIQ) of the values as
    // they are now, not as they were when the row was last calculated.
    Decimal liquido = Dec("VLRTOT") - Dec("VLRDESC");
    // The field is optional in the dataset, so its presence is tested before it is read.
    if (dsetSingle->FindField(QStringLiteral("VLRREPRED"))) liquido -= Dec("VLRREPRED");
    if (TDmTSI* dm = DmAtivo(); dm && dm->ChavesDV.RegraTabela == 9 && !EhCompra)
      liquido += Dec("VLRIPI") + Dec("VLRSUBST");
    const Decimal linha = valoresItem::ValorLiquidoUnitario(liquido, qtd) * qtd;
    Decimal base = Dec("PRECOBASE");
    if (Ligado(QStringLiteral("MULTVLRPRC")) && EhUnidadeAlternativa()) {
      const valoresItem::TUnidadeItem u = UnidadeItem();
      // PRECOBASE is brought to the unit being sold: a base of 10 with a multiplier of 12 becomes
      // 120.
      if (u.multipVlr != Decimal::Inteiro(1)) base = (u.multipVlr * base).Arredonda(CasasComerciais());
    }
    const Decimal cem = Decimal::Inteiro(100);
    // Must be stored before the flex below, which reads it back rounded, as ValidaLimitesFlex also
    // does. A base of 100 with a quantity discount of 5% gives 95.00.
    PoeDec("PRECOBASEQTD", ((Decimal::Inteiro(1) - DescontoFlexPorQuantidade() / cem) * base).Arredonda(DecVlr()));
    // Selling above the base earns flex and selling below spends it: with 10 units at 95.00, a net
    // line of 1000 gives 50 and one of 900 gives -50. A bonus line under PLANDERUVOTE spends its
    // entire net value.
    Decimal flex = planDeruvote && LinhaDeBonificacao() ? -linha.Abs().Arredonda(2)
                                                        : (linha - qtd * Dec("PRECOBASEQTD")).Arredonda(2);
    const Decimal desagio = Decimal::De(
        DataSetTPV && DataSetTPV->Active() && DataSetTPV->FindField(QStringLiteral("PERCDESAGFLEX"))
            ? DataSetTPV->FieldByName(QStringLiteral("PERCDESAGFLEX")).AsFloat()
            : 0);
    // Only a gain is reduced: a flex of 50 with a rate of 10 becomes 45. A rate above 100 is
    // ignored, so the reduction cannot turn a gain into a discount.
    if (flex > Decimal() && desagio > Decimal() && desagio <= cem) flex -= (flex * desagio / cem).Arredonda(2).Abs();
    PoeDec("VLRACRESCDESC", flex);
  }
  // The checks read VLRACRESCDESC from the row, so it has to be stored first.
  ValidaLimitesFlex();
}

void TfrmNotaItensGrade::ValidaLimitesFlex() {
  db::Connection& c = dsetSingle->Database();
  const Decimal flex = Dec("VLRACRESCDESC");
  const Decimal qtd = Dec("QTDNEG");
  const Decimal cem = Decimal::Inteiro(100);
  const qint64 vendedor = CampoCab("CODVEND").toLongLong();
  // The seller's row, with the note's own flex sums when they count.
  db::Query ven(nullptr, &c);
  // Increases and discounts are summed apart because the balance test uses them separately. The
  // sums come from the rows of TGFITE, not from the dataset. The left join keeps the seller's row
  // when the partner is not found.
  ven.SQL = {QStringLiteral("SELECT VEN.DESCMAX, VEN.ACRESCMAX, VEN.SALDODISP, VEN.GRUPORETENCAO, VEN.CODFORMFLEX,"),
             QStringLiteral(" PAR.SALDODISP AS SALDOPARC"),
             QStringLiteral(" , (SELECT SUM(VLRACRESCDESC) FROM TGFITE WHERE NUNOTA = :NUNOTA AND VLRACRESCDESC > 0 "
                            "AND SEQUENCIA > 0) AS TOTACREPED"),
             QStringLiteral(" , (SELECT SUM(VLRACRESCDESC) FROM TGFITE WHERE NUNOTA = :NUNOTA AND VLRACRESCDESC < 0 "
                            "AND SEQUENCIA > 0) AS TOTDESCPED"),
             QStringLiteral("FROM TGFVEN VEN LEFT JOIN TGFPAR PAR ON PAR.CODPARC = :CODPARC"),
             QStringLiteral("WHERE VEN.CODVEND = :CODVEND")};
  ven.ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
  ven.ParamByName(QStringLiteral("CODPARC")).SetValue(CampoCab("CODPARC").toLongLong());
  ven.ParamByName(QStringLiteral("CODVEND")).SetValue(vendedor);
  ven.Open();
  const auto valor = [&ven](const char* campo) {
    // Without a seller row each balance and limit reads as zero, so a larger discount finds no
    // balance of the owner to draw on.
    return ven.IsEmpty() ? Decimal() : Decimal::De(ven.FieldByName(QLatin1String(campo)).AsFloat());
  };
  // 1. A larger discount than before is paid by the owner's balance.
  if (flex < ValoresIniciais.vlrAcrescDesc) {
    // Only the growth has to be paid: going from -20 to -50 needs 30, since the first 20 was there
    // when the edit began.
    const Decimal d = (flex - ValoresIniciais.vlrAcrescDesc).Abs();
    // The seller's retention group decides whether the partner's or the seller's balance pays, and
    // the error message names the same owner.
    const bool doParceiro =
        !ven.IsEmpty() && ven.FieldByName(QStringLiteral("GRUPORETENCAO")).AsString().trimmed() == QLatin1String("PARCEIRO");
    const Decimal saldo = valor(doParceiro ? "SALDOPARC" : "SALDODISP");
    Decimal s = saldo;
    bool coberto = false;
    if (Ligado(QStringLiteral("SALDOFLEXPEDIDO"))) {
      // The note's own increases pay first.
      s = valor("TOTACREPED") - valor("TOTDESCPED").Abs();
      coberto = s >= d;
      if (!coberto) s = valor("TOTACREPED") + saldo;
    }
    if (!coberto && s < d)
      throw Exception(QString::fromUtf8("O Valor do Desconto Excedeu o Saldo Disponível do ") +
                      (doParceiro ? QStringLiteral("Parceiro.") : QStringLiteral("Vendedor.")));
  }
  // 2. A bonus line.
  const bool bonificacao = LinhaDeBonificacao();
  // These rules hold for a bonus whatever the sign of its flex. The unit price may not be below
  // PRECOBASE nor, unless PLANDERUVOTE is on, above VLRCUS, and no discount may be typed.
  if (bonificacao) {
    if (!Ligado(QStringLiteral("PLANDERUVOTE")) && Dec("VLRCUS") < Dec("VLRUNIT"))
      throw Exception(QString::fromUtf8("O valor da bonificação não pode ser Maior que o preço."));
    if (Dec("PRECOBASE") > Dec("VLRUNIT"))
      throw Exception(QString::fromUtf8("O valor da bonificação não pode ser Menor que o preço base."));
    if (!Dec("VLRDESC").Zero())
      throw Exception(QString::fromUtf8("Em bonificações não é permitido informar desconto no produto."));
  }
  const int produto = ProdutoAtual();
  const auto doProduto = [this, produto](const char* campo) {
    return Decimal::De(Cadastro(QStringLiteral("SELECT ") + QLatin1String(campo) +
                                    QStringLiteral(" FROM TGFPRO WHERE CODPROD = :C"),
                                produto)
                           .toDouble());
  };
  // 3. A flex discount within the product's or the seller's limit.
  if (flex < Decimal()) {
    // A bonus is negative by nature, so the percentage limits do not apply to it; it has already
    // passed the balance test and the bonus rules.
    if (bonificacao) return;
    Decimal limite;
    QString mensagem;
    bool temDegraus = false;
    const std::optional<Decimal> degrau =
        frmNotaItensLimites::Degrau(dsetSingle->Database(), produto, qtd, "DESCMAXFLEX", temDegraus);
    // The most specific limit wins: quantity steps, then the product, then the seller. A product
    // with steps of which none is reached gets a limit of zero, so any flex discount throws. Steps
    // are applied to PRECOBASEQTD, the other two to PRECOBASE.
    if (temDegraus) {
      limite = (qtd * Dec("PRECOBASEQTD") * degrau.value_or(Decimal()) / cem).Arredonda(2);
      mensagem = QString::fromUtf8("O Desconto Flex excedeu o Limite Quantitativo do Produto.");
    } else if (const Decimal maxProd = doProduto("DESCMAXFLEX"); !maxProd.Zero()) {
      // For 10 units with a base of 100 and a limit of 5%, this allows 50.00.
      limite = (qtd * Dec("PRECOBASE") * maxProd / cem).Arredonda(2);
      mensagem = QString::fromUtf8("O Desconto Flex excedeu o Limite do Produto.");
    } else {
      limite = (qtd * Dec("PRECOBASE") * valor("DESCMAX") / cem).Arredonda(2);
      mensagem = QString::fromUtf8("O Desconto Flex excedeu o Limite do Vendedor.");
    }
    // Rounds the limit per unit, so that it matches a discount typed by unit. With two decimals,
    // 100.00 over 3 units becomes 33.33 each and 99.99 in all. A zero quantity is skipped to avoid
    // the division.
    if (Ligado(QStringLiteral("ARREDDESCITE")) && !qtd.Zero())
      limite = ((limite / qtd).Arredonda(DecVlr()) * qtd).Arredonda(2);
    if (limite < flex.Abs()) throw Exception(mensagem);
    return;
  }
  // 4. A flex increase within its limit, and the retention on it.
  if (flex > Decimal()) {
    Decimal limite;
    QString mensagem;
    // Increases have no quantity steps: a product limit other than zero is used, and otherwise the
    // seller's.
    if (const Decimal maxProd = doProduto("ACRESCMAX"); !maxProd.Zero()) {
      limite = (qtd * Dec("PRECOBASE") * maxProd / cem).Arredonda(2);
      mensagem = QString::fromUtf8("O Acréscimo Flex excedeu o Limite do Produto.");
    } else {
      limite = (qtd * Dec("PRECOBASE") * valor("ACRESCMAX") / cem).Arredonda(2);
      mensagem = QString::fromUtf8("O Acréscimo Flex excedeu o Limite do Vendedor.");
    }
    if (flex > limite) throw Exception(mensagem);
    // Calculated only once the increase has been accepted: 10% retention on a flex of 50.00 stores
    // 5.00.
    PoeDec("VLRRETENCAO", (flex * Decimal::De(ParamDecimal(QStringLiteral("PERCRETENCAO"))) / cem).Arredonda(2));
  }
}
