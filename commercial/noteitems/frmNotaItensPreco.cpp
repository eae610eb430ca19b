// The price lookup of an item (cost rule, contract currency, price table
// with its corrections, partner formula, flexible base price) and the
// discount policy that follows it (promotions, negotiation type, discount
// rules, maximum discount, discount base and value, progressive discount).
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/frmPesq.h"
#include "base/TovQuery.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmDescontoProgressivo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/dmTPVTaxas.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

// Held in a replaceable std::function so that the modal list can be answered without a user.
// NuTabItem compares the result with ui::mrOk and then reads CODTAB from the row the query stands
// on, so a substitute has to return ui::mrOk to accept that row.
std::function<int(TfrmPesq&)> TfrmNotaItensGrade::MostraListaTabelas = [](TfrmPesq& p) { return p.exec(); };

namespace {
namespace frmNotaItensPreco {


QVariant Valor(db::Connection& c, const QString& sql, const QList<QPair<QString, db::BoundValue>>& p) {
  return c.SelectValue(sql, p);
}

// A comma list framed by commas holds the code framed likewise.
bool NaLista(const QString& lista, qint64 codigo) {
  // Framing both sides keeps a code from matching part of a longer one: "1, 20,30" becomes
  // ",1,20,30,", where ",20," is found and ",2," is not. An empty list becomes ",,", which holds
  // no code.
  const QString l = QLatin1Char(',') + QString(lista).remove(QLatin1Char(' ')) + QLatin1Char(',');
  return l.contains(QLatin1Char(',') + QString::number(codigo) + QLatin1Char(','));
}

}  // namespace frmNotaItensPreco
}  // namespace

namespace fip = frmNotaItensPreco;

// DataPreco wins when it is set, and 0 means that it is not. NuTabItem, PrecoTabela and
// AplicaDescontoTabelaParceiro take their date here, so they read table versions for the same day.
// The result is 0 when the header is closed. Currency quotes and the flexible base price use DTNEG
// directly instead.
TDateTime TfrmNotaItensGrade::DataDoPreco() const {
  if (DataPreco != 0) return DataPreco;
  return Cabecalho && Cabecalho->Active() ? Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime() : 0;
}

// The first letter of USARPRECOCUSTO decides, and the empty test has to precede at(0). "O", "N"
// and "D" are outside the set because BuscaPreco treats them itself. While PrecoUnitarioTravado is
// set the answer is false, which sends BuscaPreco on past the cost branch.
bool TfrmNotaItensGrade::UsaPrecoCusto() {
  const QString usar = CampoTOP("USARPRECOCUSTO");
  return !usar.isEmpty() && QStringLiteral("EGLMRSVZ").contains(usar.at(0)) && !PrecoUnitarioTravado;
}

// The result goes to CustoProduto as the company whose cost is read. It comes from the header, not
// from the item's own CODEMP.
int TfrmNotaItensGrade::EmpresaCusto() {
  // Without CUSTOPOREMP the cost is asked for company 1, whatever company the note belongs to.
  if (!Ligado(QStringLiteral("CUSTOPOREMP"))) return 1;
  // A transfer can be valued at the cost of the company in CODEMPNEGOC; without EMPCSTTRANS it
  // uses the header's CODEMP like the other movements.
  if (CampoCab("TIPMOV") == QLatin1String("T") && Ligado(QStringLiteral("EMPCSTTRANS")))
    return static_cast<int>(CampoCab("CODEMPNEGOC").toLongLong());
  return static_cast<int>(CampoCab("CODEMP").toLongLong());
}

// The current cost that BuscaPreco stores in CUSTO, by the item's company, location and control. A
// movement outside the listed kinds gives 0, so CUSTO is reset for it instead of keeping an
// earlier value. This is separate from VLRCUS, which follows the unit price.
Decimal TfrmNotaItensGrade::CustoItem() {
  if (!(EhVenda || EhTransferencia || QStringLiteral("JLQ").contains(TipMov))) return {};
  if (!TfrmNotaItensGrade::DmAtivo()) return {};
  return Decimal::De(DmEst().CustoAtualProduto(static_cast<int>(Campo("CODEMP").AsInteger()),
                                               static_cast<int>(Campo("CODLOCALORIG").AsInteger()),
                                               Campo("CONTROLE").AsString(), ProdutoAtual()));
}

// True when the item's CODVOL differs from the product's own unit and an alternative volume exists
// for that product, unit and control. A blank unit, or one without such a row, gives false, so it
// is handled like the product's own unit.
bool TfrmNotaItensGrade::EhUnidadeAlternativa() {
  const int produto = ProdutoAtual();
  if (produto <= 0 || !TfrmNotaItensGrade::DmAtivo() || !dsetSingle->FindField(QStringLiteral("CODVOL"))) return false;
  const QString vol = Campo("CODVOL").AsString().trimmed();
  // The product module answers when it exists; otherwise the registry is asked, so the test also
  // works without dmProd.
  const QString propria = dmProd ? dmProd->CodVol(produto).trimmed() : RegistroDmEst::Instancia().UnidadeProduto(produto);
  if (vol.isEmpty() || vol == propria) return false;
  return RegistroDmEst::Instancia().LocalizaVolumeAlternativo(produto, vol, Campo("CONTROLE").AsString()).has_value();
}

// Returns the NUTAB in force on the price date, trying the sources in a fixed order. The first
// source that applies decides: when its table has no version for the date, the result is null and
// the later sources are not tried. The call may open a selection list and may throw when the user
// cancels it.
QVariant TfrmNotaItensGrade::NuTabItem() {
  const TDateTime data = DataDoPreco();
  TDmEstComercial& est = DmEst();
  // Turns "no version in force" into an invalid QVariant, which callers store as a null NUTAB and
  // later test with IsNull.
  auto versao = [](std::optional<int> v) { return v ? QVariant(*v) : QVariant(); };
  // 1. The partner's purchase table the header applies.
  if (PrecoUnitarioTravado) return versao(est.NuTabVigente(TabelaCompraParceiro, data));
  // 2. The cost centre's table.
  db::Connection& c = dsetSingle->Database();
  const qint64 cenCus = CampoCab("CODCENCUS").toLongLong();
  if (cenCus != 0) {
    const QVariant tab = Cadastro(QStringLiteral("SELECT CODTAB FROM TSICUS WHERE CODCENCUS = :C"), cenCus);
    // A cost centre without a CODTAB passes the search on to the seller's tables. One with a
    // CODTAB ends it here, even when that table has no version for the date.
    if (tab.isValid() && !tab.isNull()) return versao(est.NuTabVigente(tab.toInt(), data));
  }
  // 3. One of the seller's tables for the negotiation type.
  if (NPVMultipla) {
    // -1 means that no table has been chosen yet. Once it holds a code, the query and the list are
    // skipped, so items priced later use the same table without asking again.
    if (TabelaEscolhida == -1) {
      db::Query q(nullptr, &c);
      q.SQL = {QStringLiteral("SELECT NTA.CODTAB, NTA.NOMETAB"), QStringLiteral("FROM TGFNTA NTA"),
               QStringLiteral(", TGFNPV NPV"), QStringLiteral("WHERE NTA.CODTAB = NPV.CODTAB"),
               QStringLiteral("AND NPV.CODVEND = :CODVEND"), QStringLiteral("AND NPV.CODTIPVENDA = :CODTIPVENDA"),
               QStringLiteral("ORDER BY NTA.CODTAB")};
      q.ParamByName(QStringLiteral("CODVEND")).SetValue(CampoCab("CODVEND").toLongLong());
      q.ParamByName(QStringLiteral("CODTIPVENDA")).SetValue(CampoCab("CODTIPVENDA").toLongLong());
      q.Open();
      // With no table for this seller and negotiation type the choice stays at -1, so the next
      // lookup runs the query again.
      if (q.IsEmpty()) return {};
      if (q.RecordCount() == 1) {
        TabelaEscolhida = static_cast<int>(q.FieldByName(QStringLiteral("CODTAB")).AsInteger());
      } else {
        // The user picks one of the listed tables; anything but OK cancels.
        q.FieldByName(QStringLiteral("CODTAB")).DisplayLabel = QStringLiteral("Tabela");
        q.FieldByName(QStringLiteral("NOMETAB")).DisplayLabel = QStringLiteral("Descrição");
        TfrmPesq lista(gri1);
        lista.setWindowTitle(QString::fromUtf8("Tabela de Preço"));
        lista.SetaDataSet(&q);
        // Cancelling leaves TabelaEscolhida at -1, so the next lookup asks again. The exception
        // also ends the BuscaPreco that led here, after it has cleared VLRCUS and refreshed CUSTO
        // but before a unit price is written.
        if (MostraListaTabelas(lista) != ui::mrOk || q.IsEmpty())
          throw Exception(QString::fromUtf8("Cancelado a pedido do usuário."));
        TabelaEscolhida = static_cast<int>(q.FieldByName(QStringLiteral("CODTAB")).AsInteger());
      }
    }
    return versao(est.NuTabVigente(TabelaEscolhida, data));
  }
  // 4. The price-table rule.
  const bool porItem = est.PedidoComPrecoParceiro(CampoCab("TIPMOV"), static_cast<int>(CampoCab("CODTIPOPER").toLongLong()));
  // When PedidoComPrecoParceiro says so, the company comes from the item, so items of one note can
  // resolve to tables of different companies. Otherwise the header's company serves the whole
  // note.
  const int empresa = porItem ? static_cast<int>(Campo("CODEMP").AsInteger()) : static_cast<int>(CampoCab("CODEMP").toLongLong());
  return versao(est.ObtemNuTab(empresa, static_cast<int>(CampoCab("CODPARC").toLongLong()), data,
                               static_cast<int>(Campo("CODLOCALORIG").AsInteger()),
                               static_cast<int>(CampoCab("CODTIPVENDA").toLongLong()),
                               static_cast<int>(CampoCab("CODVEND").toLongLong())));
}

// The fallback of rule 8, used when the first table gave a price of 0. It takes the table in the
// second row of queObtemNutab, moves the item's NUTAB to that table's version and returns its
// price. The result is 0 when there is no second row, when both rows name the same table, or when
// no other version is found.
Decimal TfrmNotaItensGrade::PrecoSegundaTabela(TDateTime data) {
  TDmEstComercial& est = DmEst();
  // The rows come from an earlier table search; when that query is not open, the search is run
  // here and its returned version is ignored.
  if (!est.queObtemNutab->Active()) NuTabItem();
  db::Query& q = *est.queObtemNutab;
  if (!q.Active() || q.RecordCount() < 2 || q.FieldCount() == 0) return {};
  q.First();
  const qint64 primeira = q.Fields(0).AsInteger();
  q.Next();
  const int segunda = static_cast<int>(q.Fields(0).AsInteger());
  // The cursor goes back to the first row before the tables are compared, so the exits below leave
  // the query where this method's own reading started.
  q.First();
  if (segunda == primeira) return {};
  const std::optional<int> versao = est.NuTabVigente(segunda, data);
  // NUTAB is cleared along with the 0 result. BuscaPreco tests NUTAB after the lookup, and with
  // null it leaves VLRUNIT as it was instead of writing a price of 0.
  if (!versao) {
    Poe("NUTAB", QVariant());
    return {};
  }
  // When the item already carries this version, its price has just been read as 0, so it is not
  // asked again. For example, with NUTAB 70 and a second table in version 71, NUTAB becomes 71 and
  // the price of 71 is returned.
  if (Campo("NUTAB").IsNull() || Campo("NUTAB").AsInteger() != *versao) {
    Poe("NUTAB", *versao);
    return Decimal::De(est.ObtemPreco(*versao, ProdutoAtual(), Campo("CONTROLE").AsString(), data,
                                      static_cast<int>(Campo("CODLOCALORIG").AsInteger())));
  }
  return {};
}

// Returns the item's table price and, while the row is being edited, also settles NUTAB, so a call
// can change the record. The order matters: base price first, then one FOB discount, then the
// product's currency, which means the discount is measured in the currency of the table. Outside
// an edit, when the default table does not apply, the stored NUTAB is used as it stands.
Decimal TfrmNotaItensGrade::PrecoTabela() {
  const TDateTime data = DataDoPreco();
  TDmEstComercial& est = DmEst();
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  const int regra = dm ? dm->ChavesDV.RegraTabela : 0;
  const int produto = ProdutoAtual();
  const int local = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
  const QString controle = Campo("CONTROLE").AsString();
  const bool editando = conv::EmEdicao(*dsetSingle);
  // 2. The default table; never while the supplier's purchase table
  // applies, which then prices the item whatever the price-table rule.
  const bool padrao = !PrecoUnitarioTravado && ((!NPVMultipla && regra == 0) || CarrinhoTNS);
  Decimal preco;
  if (padrao) {
    db::Field& nuTab = Campo("NUTAB");
    const bool ro = nuTab.ReadOnly;
    nuTab.ReadOnly = false;
    // The NUTAB field is handed over only while the row is in edit; otherwise a null pointer goes
    // in and just the price is wanted. ReadOnly is lifted around the call because the field may be
    // locked for the user.
    preco = Decimal::De(est.PrecoTabelaPadrao(produto, local, editando ? &nuTab : nullptr, controle, data));
    nuTab.ReadOnly = ro;
  } else if (editando) {
    const QVariant nuTab = NuTabItem();
    Poe("NUTAB", nuTab);
  }
  // Without a table version the corrections below are skipped. The default lookup's price is still
  // returned as it came, while the other paths give 0.
  if (Campo("NUTAB").IsNull()) return padrao ? preco : Decimal();
  // 4.
  if (!padrao && (regra != 0 || PrecoUnitarioTravado)) {
    preco = Decimal::De(est.ObtemPreco(static_cast<int>(Campo("NUTAB").AsInteger()), produto, controle, data, local));
    // Rule 8 tries the second table when the first one has no price. A purchase table that locks
    // the unit price rules this out, so its 0 stands.
    if (regra == 8 && !PrecoUnitarioTravado && preco.Zero()) preco = PrecoSegundaTabela(data);
  }
  const bool fob = CampoCab("CIF_FOB") == QLatin1String("F");
  db::Connection& c = dsetSingle->Database();
  // The two FOB discounts exclude each other. Once DESCFOB applies, the region's percentage is not
  // tried, even when TGFDFO has no row for the company and group.
  if (Ligado(QStringLiteral("DESCFOB")) && fob && dmProd) {
    // The FOB discount by weight: the product's own row before its group's.
    db::Query q(nullptr, &c);
    q.SQL = {QStringLiteral("SELECT CODPROD, VLRDESC"), QStringLiteral("FROM TGFDFO"),
             QStringLiteral("WHERE CODEMP = :CODEMP"), QStringLiteral("AND CODGRUPOPROD = :CODGRUPOPROD"),
             QStringLiteral("AND (CODPROD = 0 OR CODPROD = :CODPROD)"), QStringLiteral("ORDER BY CODPROD DESC")};
    q.ParamByName(QStringLiteral("CODEMP")).SetValue(CampoCab("CODEMP").toLongLong());
    q.ParamByName(QStringLiteral("CODGRUPOPROD")).SetValue(dmProd->CodGrupoProd(produto));
    q.ParamByName(QStringLiteral("CODPROD")).SetValue(produto);
    q.Open();
    const Decimal desc = q.Eof() ? Decimal() : Decimal::De(q.FieldByName(QStringLiteral("VLRDESC")).AsFloat());
    if (desc > Decimal()) preco = valoresItem::DescontoFOBPeso(preco, desc, Decimal::De(dmProd->PesoBruto(produto)));
  } else if (Ligado(QStringLiteral("PERCDESCFOB")) && fob) {
    const Decimal perc = Decimal::De(
        fip::Valor(c, QStringLiteral("SELECT REG.PERCDESCFOB FROM TGFPAR PAR, TSIREG REG WHERE PAR.CODPARC = :CODPARC "
                                     "AND REG.CODREG = PAR.CODREG"),
                   {{QStringLiteral("CODPARC"), db::BoundValue{CampoCab("CODPARC").toLongLong()}}})
            .toDouble());
    // A region without a percentage reads as 0 and leaves the price unchanged.
    if (!perc.Zero()) preco = valoresItem::DescontoFOBRegiao(preco, perc);
  }
  // A currency code of 0 means that the price needs no conversion. The quote is taken for DTNEG,
  // even when DataPreco set another date for the table.
  if (dmProd && dmProd->CodMoeda(produto) != 0) {
    double cotacao = 0;
    preco = Decimal::De(est.ConverteMoeda(dmProd->CodMoeda(produto), cotacao, preco.Valor(),
                                          Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime()));
  }
  return preco;
}

// Returns whether the partner's table governs the discount, not whether PERCDESC changed.
// BuscaPreco and the quantity handler skip CalculaDescontoPromocao on true, so true with a
// percentage of 0 keeps the PERCDESC already there.
bool TfrmNotaItensGrade::AplicaDescontoTabelaParceiro() {
  const qint64 parceiro = CampoCab("CODPARC").toLongLong();
  const int tabParc = Cadastro(QStringLiteral("SELECT CODTAB FROM TGFPAR WHERE CODPARC = :C"), parceiro).toInt();
  const QString descProm = TPV("DESCPROM");
  if (tabParc == 0 || TPV("TIPJURO") != QLatin1String("I") ||
      (descProm != QLatin1String("S") && descProm != QLatin1String("O")) || !dmDescontoItens)
    return false;
  const int produto = ProdutoAtual();
  const TDateTime data = DataDoPreco();
  const int origem = dmDescontoItens->TabelaOrigem(tabParc);
  Decimal referencia;
  if (origem != 0)
    referencia = Decimal::De(DmEst().ObtemPreco(dmDescontoItens->NuTabAtual(origem), produto, Campo("CONTROLE").AsString(),
                                                data, static_cast<int>(Campo("CODLOCALORIG").AsInteger())));
  // The item's own unit price stands in when the partner's table has no table of origin or that
  // table has no price for the product.
  if (referencia.Zero()) referencia = Dec("VLRUNIT");
  double perc = 0, vlrDesc = 0, vlrVenda = 0;
  dmDescontoItens->DescontoConsultaPreco(static_cast<int>(parceiro), produto, false, false, referencia.Valor(),
                                         static_cast<int>(CampoCab("CODEMP").toLongLong()), data, perc, vlrDesc,
                                         vlrVenda);
  if (perc != 0) {
    // The discount on the reference price is restated as a percentage of the item's unit price.
    // With a reference of 100, a discount of 10 and a unit price of 95, the net price is 90 and
    // PERCDESC becomes (95 - 90) / 95 * 100, about 5.26. A unit price of 90 or less is already at
    // the net price and keeps its PERCDESC.
    const Decimal liquido = (referencia - referencia.Percentual(Decimal::De(perc))).Arredonda(DecVlr());
    const Decimal unit = Dec("VLRUNIT");
    if (unit > liquido) PoeDec("PERCDESC", (unit - liquido) / unit * Decimal::Inteiro(100));
  }
  return true;
}

// Evaluates the formula against the item's record plus five ICMS variables. It is not a pure
// calculation: ALIQIPI may be written to the record first, because the evaluator is given that
// record. A blank formula returns 0 before anything is touched.
Decimal TfrmNotaItensGrade::AvaliaFormulaPreco(const QString& formula) {
  if (formula.trimmed().isEmpty()) return {};
  const int produto = ProdutoAtual();
  db::Connection& c = dsetSingle->Database();
  // The IPI rate of the item when the note carries IPI.
  if (Dec("ALIQIPI").Zero() && CampoTOP("TEMIPI") == QLatin1String("S") && dmProd) {
    const QString trab = fip::Valor(c, QStringLiteral("SELECT TRABCOMIPI FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                    {{QStringLiteral("CODEMP"), db::BoundValue{Campo("CODEMP").AsInteger()}}})
                             .toString()
                             .trimmed();
    const QString temIpi = fip::Valor(c, QStringLiteral("SELECT TEMIPI FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                      {{QStringLiteral("CODPARC"), db::BoundValue{CampoCab("CODPARC").toLongLong()}}})
                               .toString()
                               .trimmed();
    const bool temNoProduto = EhCompra ? dmProd->TemIPICompra(produto) : dmProd->TemIPIVenda(produto);
    if (trab == QLatin1String("S") && temIpi == QLatin1String("S") && temNoProduto)
      PoeDec("ALIQIPI", Decimal::De(fip::Valor(c, QStringLiteral("SELECT PERCENTUAL FROM TGFIPI WHERE CODIPI = :CODIPI"),
                                               {{QStringLiteral("CODIPI"), db::BoundValue{dmProd->CodIPI(produto)}}})
                                        .toDouble()));
  }
  // The ICMS rate row of the item (through the note engine when it is made).
  double aliq = 0, redBase = 0;
  QString repRedImposto, repICMS, repRedBase;
  const QString calc = CampoTOP("CALCICMS");
  // With CALCICMS "A" or "B", or without a registered module, the rate stays 0 and the texts stay
  // empty. The variables are still passed, so a formula that names them finds a value.
  if (calc != QLatin1String("B") && calc != QLatin1String("A") && RegistroDmNumeracao::Registrado() && dmProd) {
    // Just the engine class offers the base reduction and the REP columns; another registered
    // module supplies the rate alone, and REDBASE stays 0.
    auto* motor = dynamic_cast<TdmNumeracaoMotor*>(&RegistroDmNumeracao::Instancia());
    const TDateTime dhTipOper = Cabecalho->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime();
    const int empresa = static_cast<int>(Campo("CODEMP").AsInteger());
    const int top = static_cast<int>(CampoCab("CODTIPOPER").toLongLong());
    if (motor) {
      if (motor->BuscaAliquotaICMS(produto, dmProd->CodGrupoProd(produto), dhTipOper, CampoCab("TIPMOV"),
                                   static_cast<int>(CampoCab("CODPARCREMETENTE").toLongLong()),
                                   static_cast<int>(CampoCab("CODPARCDEST").toLongLong()),
                                   static_cast<int>(CampoCab("CODPARC").toLongLong()),
                                   static_cast<int>(CampoCab("CODEMPNEGOC").toLongLong()), empresa, top) &&
          motor->TemAliquotaAtual()) {
        aliq = motor->AliquotaAtual();
        redBase = motor->RedBaseAtual();
        // Column and variable names cross here: the column REPREDBASE feeds the variable
        // REPREDIMPOSTO, while REPREDBASE2 feeds the variable REPREDBASE. A change to either list
        // has to keep these pairs.
        repRedImposto = motor->CampoAliquota(QStringLiteral("REPREDBASE")).AsString();
        repICMS = motor->CampoAliquota(QStringLiteral("REPICMS")).AsString();
        repRedBase = motor->CampoAliquota(QStringLiteral("REPREDBASE2")).AsString();
      }
    } else if (RegistroDmNumeracao::Instancia().BuscaAliquotaICMS(produto, dmProd->CodGrupoProd(produto), dhTipOper,
                                                                  CampoCab("TIPMOV"), empresa, top)) {
      aliq = RegistroDmNumeracao::Instancia().AliquotaAtual();
    }
  }
  const QList<QPair<QString, QVariant>> variaveis{{QStringLiteral("ALIQ"), aliq},
                                                  {QStringLiteral("REDBASE"), redBase},
                                                  {QStringLiteral("REPREDIMPOSTO"), repRedImposto},
                                                  {QStringLiteral("REPICMS"), repICMS},
                                                  {QStringLiteral("REPREDBASE"), repRedBase}};
  return Decimal::De(TfrmAvaliador::AvaliaFormulaParceiro(formula, *dsetSingle, variaveis));
}

namespace {
namespace frmNotaItensPreco {
// The partner's price formula for the item's company.
QString FormulaParceiro(TfrmNotaItensGrade& f) {
  // Read again only when the partner or the company changes.
  return f.Cadastro(QStringLiteral("SELECT FORMULA FROM TGFPAEM WHERE CODPARC = :C AND CODEMP = :D"),
                    f.CampoCab("CODPARC").toLongLong(), f.Campo("CODEMP").AsInteger())
      .toString();
}
}  // namespace frmNotaItensPreco
}  // namespace

// A single "N" in the TOP, the negotiation type, the company, the partner or the product switches
// the flexible price off. The seller works the other way round and must have a non-blank
// GRUPORETENCAO.
bool TfrmNotaItensGrade::UsaFlex() {
  if (CampoTOP("ATUALACDC") == QLatin1String("N") || TPV("FLEX") == QLatin1String("N")) return false;
  // Anything but "N" counts as on, including a blank field or a missing row, since both read as
  // empty text.
  auto flex = [this](const QString& sql, qint64 chave) {
    return Cadastro(sql, chave).toString().trimmed() != QLatin1String("N");
  };
  if (!flex(QStringLiteral("SELECT FLEX FROM TGFEMP WHERE CODEMP = :C"), Campo("CODEMP").AsInteger()) ||
      !flex(QStringLiteral("SELECT FLEX FROM TGFPAR WHERE CODPARC = :C"), CampoCab("CODPARC").toLongLong()) ||
      !flex(QStringLiteral("SELECT FLEX FROM TGFPRO WHERE CODPROD = :C"), ProdutoAtual()))
    return false;
  return !Cadastro(QStringLiteral("SELECT GRUPORETENCAO FROM TGFVEN WHERE CODVEND = :C"), CampoCab("CODVEND").toLongLong())
              .toString()
              .trimmed()
              .isEmpty();
}

// Prices the item being edited and stores the result. One source supplies the unit price: cost,
// contract currency or price table. The discount comes after it because the policy reads VLRUNIT
// and may replace it, and the total comes last because it depends on both. Outside an edit, or
// without a product, nothing happens.
void TfrmNotaItensGrade::BuscaPreco() {
  if (PreenchendoLocal || !conv::EmEdicao(*dsetSingle) || ProdutoAtual() <= 0 || !TfrmNotaItensGrade::DmAtivo()) return;
  const int produto = ProdutoAtual();
  // 1.
  SomenteLeitura("CODPROMO", !((TipMov == QLatin1Char('P') || TipMov == QLatin1Char('V')) &&
                               Ligado(QStringLiteral("VORDALINE")) && Campo("CODPROMO").AsInteger() != 0));
  // 2. The product's fill looks the price up once, at its end.
  if (CarregandoProduto) return;
  TDmEstComercial& est = DmEst();
  TDmTSI& dm = *TfrmNotaItensGrade::DmAtivo();
  // 3. and 4.
  PoeDec("VLRCUS", Decimal());
  const QString usar = CampoTOP("USARPRECOCUSTO");
  if (usar == QLatin1String("O")) return;
  PoeDec("CUSTO", CustoItem());
  if (usar == QLatin1String("N")) return;
  // Kept from before the lookup. Step 10 compares them, as money, with the new percentage and
  // price to tell CalculaTotal whether the item really changed.
  const Decimal percAntes = Dec("PERCDESC"), unitAntes = Dec("VLRUNIT");
  const TDateTime dhTipVenda = Cabecalho->FindField(QStringLiteral("DHTIPVENDA"))
                                   ? Cabecalho->FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime()
                                   : 0;
  const int tipVenda = static_cast<int>(CampoCab("CODTIPVENDA").toLongLong());
  const bool tpvAberto = DataSetTPV && DataSetTPV->Active();
  const bool custo = UsaPrecoCusto();
  // Applies the negotiation type's fee, which writes to the unit price and the discount fields
  // directly. Both may be locked for the user, so ReadOnly is lifted and put back on the error
  // path as well; otherwise a failed fee would leave them open. The fee starts from the price
  // passed in, before rounding.
  auto aplicaTaxa = [&](int casas, Decimal preco) {
    db::Field& unit = Campo("VLRUNIT");
    db::Field& perc = Campo("PERCDESC");
    const bool ru = unit.ReadOnly, rp = perc.ReadOnly;
    unit.ReadOnly = perc.ReadOnly = false;
    try {
      TdmTPVTaxas::Instancia().AplicarTaxa(produto, casas, &perc, unit, preco.Valor(), dhTipVenda, tipVenda);
    } catch (...) {
      unit.ReadOnly = ru;
      perc.ReadOnly = rp;
      throw;
    }
    unit.ReadOnly = ru;
    perc.ReadOnly = rp;
  };
  Decimal preco;
  if (custo) {
    // 5. The cost of the TOP's letter.
    preco = Decimal::De(est.CustoProduto(usar.left(1), Campo("CONTROLE").AsString(), produto,
                                         static_cast<int>(Campo("CODLOCALORIG").AsInteger()), EmpresaCusto()));
    // The rounded cost is stored first, so it remains the unit price when no fee applies.
    PoeDec("VLRUNIT", preco.Arredonda(DecVlr()));
    if (Ligado(QStringLiteral("TAXINCCUST")) && preco > Decimal() && tpvAberto) aplicaTaxa(CustoDec(), preco);
    // Copied after the fee, so VLRCUS holds the cost with the fee included.
    PoeDec("VLRCUS", Dec("VLRUNIT"));
  } else if (usar == QLatin1String("D") && (TipMov == QLatin1Char('8') || TipMov == QLatin1Char('N')) &&
             CampoCab("NUMCONTRATO").toLongLong() != 0) {
    // 6. The quote of the contract's currency.
    const int moeda = dsetSingle->Database()
                          .SelectValue(QStringLiteral("SELECT CODMOEDA FROM TCSCON WHERE NUMCONTRATO = :N"),
                                       {{QStringLiteral("N"), db::BoundValue{CampoCab("NUMCONTRATO").toLongLong()}}})
                          .toInt();
    // The quote itself becomes the unit price. This branch does not write VLRCUS, which keeps the
    // 0 set above.
    preco = Decimal::De(est.CotacaoMoeda(moeda, Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime()));
    PoeDec("VLRUNIT", preco.Arredonda(DecVlr()));
  } else {
    // 7. The price table.
    preco = PrecoTabela();
    if (EhVenda && CampoTOP("IPIEMBUT") == QLatin1String("S") && dmProd && dmProd->TemIPIVenda(produto)) {
      const Decimal perc = Decimal::De(dsetSingle->Database()
                                           .SelectValue(QStringLiteral("SELECT PERCENTUAL FROM TGFIPI WHERE CODIPI = :C"),
                                                        {{QStringLiteral("C"), db::BoundValue{dmProd->CodIPI(produto)}}})
                                           .toDouble());
      preco = valoresItem::PrecoSemIPI(preco, perc);
    }
    // With no table version the unit price keeps its earlier value and VLRCUS stays 0, which is
    // what the missing-price message below looks for.
    if (!Campo("NUTAB").IsNull()) {
      PoeDec("VLRUNIT", preco.Arredonda(DecVlr()));
      if (preco > Decimal() && tpvAberto) aplicaTaxa(DecVlr(), preco);
      const Decimal descMax = Decimal::De(dmProd ? dmProd->DescMax(produto) : 0);
      if (!EhCompra && dmProd && dmProd->EmPromocao(produto)) {
        db::Query* taxa = TdmTPVTaxas::Instancia().queTPVTaxa;
        const bool comTaxa = taxa && taxa->Active() && !taxa->IsEmpty() && taxa->FindField(QStringLiteral("TAXA")) &&
                             taxa->FieldByName(QStringLiteral("TAXA")).AsFloat() != 0;
        // An item on promotion outside purchases has its discount cut to the product's maximum,
        // compared to three decimals. With a maximum of 5 and a PERCDESC of 8 it becomes 5; when
        // the fee row has a TAXA other than 0, the 8 stays.
        if (descMax.Arredonda(3) < Dec("PERCDESC").Arredonda(3) && !comTaxa) PoeDec("PERCDESC", descMax);
      }
      if (TipMov == QLatin1Char('T') && Ligado(QStringLiteral("VORDALINE")))
        PoeDec("VLRUNIT", valoresItem::PrecoTransferencia(descMax, preco));
      // Taken before the partner's formula, so VLRCUS keeps the table-based price even when rule 9
      // replaces VLRUNIT just below.
      PoeDec("VLRCUS", Dec("VLRUNIT"));
      if (dm.ChavesDV.RegraTabela == 9 && !EhCompra) {
        const QString formula = fip::FormulaParceiro(*this);
        if (!formula.trimmed().isEmpty()) {
          // AD_PRECO is stored before the evaluation because the formula reads the item's record.
          // It holds the table price without the negotiation type's fee.
          PoeDec("AD_PRECO", preco);
          PoeDec("VLRUNIT", AvaliaFormulaPreco(formula).Arredonda(DecVlr()));
        }
      }
    }
    const qint64 armCli = Inteiro(QStringLiteral("CODPRODARMCLI")), bloCli = Inteiro(QStringLiteral("CODPRODBLOCLI"));
    // This informs without stopping: the discount, the base price and the total are still worked
    // out after the message. The two products held in CODPRODARMCLI and CODPRODBLOCLI are exempt,
    // and so are movements that are not sales.
    if (!Ligado(QStringLiteral("ACEITARUNITZERO")) && EhVenda && Dec("VLRCUS").Zero() && produto != armCli &&
        produto != bloCli)
      ui::MessageDlg(QString::fromUtf8("Produto sem preço de tabela, não pode ser vendido."),
                     ui::MsgDlgType::Information, ui::mbOK);
  }
  // 8.
  if (TemPrecoIndustria) PoeDec("AD_PRECO_INDUS", Dec("VLRUNIT"));
  // 9. The discount policy.
  if (!custo && !AplicaDescontoTabelaParceiro())
    PoeDec("PERCDESC", CalculaDescontoPromocao(produto, false, preco, Dec("PERCDESC")));
  // 10.
  MarcaAlteracao = num::ParaMoeda(Dec("PERCDESC")) != num::ParaMoeda(percAntes) ||
                   num::ParaMoeda(Dec("VLRUNIT")) != num::ParaMoeda(unitAntes);
  // 11. The flexible base price.
  if (UsaFlex()) {
    db::Connection& c = dsetSingle->Database();
    const TDateTime dtNeg = Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime();
    const Decimal unit = Dec("VLRUNIT"), perc = Dec("PERCDESC");
    // The discount in money per unit, to two decimals. A unit price of 50 with 10 percent gives
    // 5.00, so the base starts at 45 when the flex table is the item's own.
    const Decimal d = unit.Percentual(perc).Arredonda(2);
    db::Query q(nullptr, &c);
    q.SQL = {QStringLiteral("SELECT NTA.CODTABFLEX"), QStringLiteral(", NTA.CODTAB"),
             QStringLiteral("FROM TGFNTA NTA"),
             QStringLiteral("WHERE CODTAB = (SELECT CODTAB FROM TGFTAB WHERE NUTAB = :NUTAB)")};
    q.ParamByName(QStringLiteral("NUTAB")).SetValue(Campo("NUTAB").AsInteger());
    q.Open();
    const bool comFlex = !q.Eof() && !q.FieldByName(QStringLiteral("CODTABFLEX")).IsNull();
    if (comFlex) {
      Decimal base = unit - d;
      const int tabFlex = static_cast<int>(q.FieldByName(QStringLiteral("CODTABFLEX")).AsInteger());
      if (tabFlex != q.FieldByName(QStringLiteral("CODTAB")).AsInteger()) {
        // If the flex table has no version on DTNEG, the base stays at the unit price less the
        // discount.
        if (const auto versao = est.NuTabVigente(tabFlex, dtNeg)) {
          base = Decimal::De(est.ObtemPrecoProduto(*versao, produto, dtNeg));
          if (TPV("TIPJURO") == QLatin1String("I"))
            base = valoresItem::AplicaTaxa(base, Decimal::De(DataSetTPV->FieldByName(QStringLiteral("TAXAJURO")).AsFloat()),
                                           TPV("TIPTAXA") == QLatin1String("U"), 2);
          if (!perc.Zero() && base > d) base = unit - d;
        }
      }
      PoeDec("PRECOBASE", base);
    } else if (!fip::NaLista(Texto(QStringLiteral("TOPFLEX")), CampoCab("CODTIPOPER").toLongLong())) {
      const int tabRegiao = c.SelectValue(QStringLiteral("SELECT REG.CODTAB FROM TGFPAR PAR, TSIREG REG WHERE "
                                                         "PAR.CODPARC = :CODPARC AND REG.CODREG = PAR.CODREG"),
                                          {{QStringLiteral("CODPARC"), db::BoundValue{CampoCab("CODPARC").toLongLong()}}})
                                .toInt();
      int tabela = tabRegiao;
      if (!fip::NaLista(Texto(QStringLiteral("TPVFLEX")), CampoCab("CODTIPVENDA").toLongLong()))
        tabela += CodTabItem();
      const auto versao = est.NuTabVigente(tabela, dtNeg);
      // Without a version in force the current unit price serves as the base, so the writes below
      // leave VLRUNIT as it was.
      const Decimal base = versao ? Decimal::De(est.ObtemPrecoProduto(*versao, produto, dtNeg)) : unit;
      PoeDec("PRECOBASE", base);
      // This branch changes the price of the item itself, and the total calculated at the end uses
      // the new value.
      PoeDec("VLRUNIT", base);
    } else {
      PoeDec("PRECOBASE", unit);
    }
  } else {
    PoeDec("PRECOBASE", Dec("VLRUNIT"));
  }
  // 12. The stored base price is the price/cost column (the flex limits
  // already stored are measured against it).
  PoeDec("PRECOBASE", Dec("VLRCUS"));
  // 13.
  CalculaTotal(MarcaAlteracao);
}

namespace {
namespace frmNotaItensPreco {
// The value typed into AD_PERCDESC or AD_PRECO, then the partner formula's
// price, the base-of-ICMS rule and the taxes cleared.
void AplicaFormulaParceiro(TfrmNotaItensGrade& f, db::Field& campo, Decimal v) {
  // One routine serves both fields, so the name comes from the field that was typed into. The
  // value must be on the record before the formula runs, because the evaluator reads the record.
  f.PoeDec(campo.FieldName().toLatin1().constData(), v, false);
  const QString formula = FormulaParceiro(f);
  if (!formula.trimmed().isEmpty()) {
    f.PoeDec("VLRUNIT", f.AvaliaFormulaPreco(formula).Arredonda(f.DecVlr()));
    f.CalculaTotal(false);
  }
  // A typed 0 turns an ICMS base of 0 into null, so that the base counts as not given rather than
  // as a real zero. CALCICMS "B" keeps its 0.
  if (f.CampoTOP("CALCICMS") != QLatin1String("B") && f.Dec("BASEICMS").Zero() && v.Zero())
    f.Poe("BASEICMS", QVariant());
  f.LimpaImpostos();
}
}  // namespace frmNotaItensPreco
}  // namespace

void TfrmNotaItensGrade::dsetSingleADPercDescSetText(db::Field& campo, const QString& texto) {
  // Clearing the percentage counts as typing 0. The price handler below refuses blank text
  // instead.
  const Decimal v = texto.trimmed().isEmpty() ? Decimal() : TextoParaNumero(texto);
  fip::AplicaFormulaParceiro(*this, campo, v);
}

void TfrmNotaItensGrade::dsetSingleADPrecoSetText(db::Field& campo, const QString& texto) {
  if (texto.trimmed().isEmpty()) throw Exception(QString::fromUtf8("Valor não foi informado."));
  Decimal v = TextoParaNumero(texto).Arredonda(DecVlr());
  // The price is typed for the item's unit, so it is rounded as entered and then converted before
  // it is stored.
  v = valoresItem::PrecoDaUnidadeItem(v, UnidadeItem(), CasasComerciais());
  fip::AplicaFormulaParceiro(*this, campo, v);
}

// ---- the discount policy ---------------------------------------------------------------------------

int TfrmNotaItensGrade::CodTabItem() {
  // NUTAB names a version and CODTAB the table it belongs to. An item without a version gives 0,
  // which the discount lookups receive as its table.
  if (!dsetSingle->Active() || Campo("NUTAB").IsNull()) return 0;
  return dsetSingle->Database()
      .SelectValue(QStringLiteral("SELECT CODTAB FROM TGFTAB WHERE NUTAB = :NUTAB"),
                   {{QStringLiteral("NUTAB"), db::BoundValue{Campo("NUTAB").AsInteger()}}})
      .toInt();
}

// The group's maximum discount, as a percentage, for the header's company and the item's table on
// DTNEG; both ends of the period count. Where several rows apply, the ascending order makes the
// smallest win: 10 and 15 give 10. The result is 0 when no row applies.
Decimal TfrmNotaItensGrade::DescMaxGrupo() {
  if (!dmProd || ProdutoAtual() <= 0) return {};
  db::Query q(nullptr, &dsetSingle->Database());
  q.SQL = {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFDMG"), QStringLiteral("WHERE CODEMP = :CODEMP"),
           QStringLiteral("AND CODGRUPOPROD = :CODGRUPOPROD"),
           QStringLiteral("AND CODTAB = (SELECT MIN(CODTAB) FROM TGFTAB WHERE NUTAB = :NUTAB)"),
           QStringLiteral("AND DTINICIAL <= :DTNEG"), QStringLiteral("AND DTFINAL >= :DTNEG"),
           QStringLiteral("ORDER BY DESCMAX")};
  q.ParamByName(QStringLiteral("CODEMP")).SetValue(CampoCab("CODEMP").toLongLong());
  q.ParamByName(QStringLiteral("CODGRUPOPROD")).SetValue(dmProd->CodGrupoProd(ProdutoAtual()));
  q.ParamByName(QStringLiteral("NUTAB")).SetValue(Campo("NUTAB").AsInteger());
  q.ParamByName(QStringLiteral("DTNEG")).SetAsDate(Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime());
  q.Open();
  return q.Eof() ? Decimal() : Decimal::De(q.FieldByName(QStringLiteral("DESCMAX")).AsFloat());
}

// Returns the percentage and leaves it to the caller to store. Its other results go straight to
// the record: the promotion fields, the marker, and sometimes the unit price and location. With
// manter, used when the quantity changes, the present percentage is held unless DESCPROM "D", a
// quantity step or a fixed sale price decides otherwise.
Decimal TfrmNotaItensGrade::CalculaDescontoPromocao(qint64 produto, bool manter, Decimal preco, Decimal percentual) {
  Decimal resultado = percentual;
  QString marca = QStringLiteral("N");
  const QString descProm = TPV("DESCPROM");
  const int p = static_cast<int>(produto);
  const TDateTime dtNeg = Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime();
  const int tipVenda = static_cast<int>(CampoCab("CODTIPVENDA").toLongLong());
  bool achouTaxa = false;
  // 1. A promotion by company and local.
  if (EhVenda && descProm != QLatin1String("N") && dmDescontoItens) {
    int codPromo = 0;
    double precoPromo = 0;
    bool listado = false;
    if (dmDescontoItens->PromocaoEmpresaLocal(CampoCab("TIPMOV"), p, dtNeg, static_cast<int>(Campo("CODEMP").AsInteger()),
                                              static_cast<int>(Campo("CODLOCALORIG").AsInteger()), tipVenda,
                                              preco.Valor(), codPromo, precoPromo, listado)) {
      // Holding the percentage leaves here before the writes, so the promotional price and
      // CODPROMO already on the item remain.
      if (manter) return Dec("PERCDESC");
      Decimal promo = Decimal::De(precoPromo);
      if (!(listado && DataSetTPV && DataSetTPV->Active())) {
        // The TAXAJURO fee goes on the promotional price only when no percentage came in; with
        // one, the fee counts as 0. It also needs TIPJURO "I", and TIPTAXA "U" or "E" selects how
        // it is applied.
        const Decimal taxa = percentual.Zero() ? Decimal::De(DataSetTPV ? DataSetTPV->FieldByName(QStringLiteral("TAXAJURO")).AsFloat() : 0)
                                               : Decimal();
        if (!taxa.Zero() && TPV("TIPJURO") == QLatin1String("I")) {
          if (TPV("TIPTAXA") == QLatin1String("U")) promo = valoresItem::AplicaTaxa(promo, taxa, true, CustoDec());
          if (TPV("TIPTAXA") == QLatin1String("E")) promo = valoresItem::AplicaTaxa(promo, taxa, false, CustoDec());
        }
      }
      Poe("CODPROMO", codPromo);
      PoeDec("VLRPROMO", promo);
      PoeDec("VLRUNIT", promo);
      // The promotion is already in the unit price, so the percentage goes to 0; otherwise the
      // item would be discounted twice.
      return {};
    }
  }
  // 2.
  Poe("CODPROMO", QVariant());
  // Cleared together with CODPROMO, so that a promotion from an earlier lookup does not linger.
  // ValidaDescontoFormulaTPV exempts items with a CODPROMO, so a stale one would switch off their
  // limit.
  PoeDec("VLRPROMO", Decimal());
  if (Ligado(QStringLiteral("DESCFOB")) && CampoTOP("BONIFICACAO") == QLatin1String("S")) {
    // 3.
    resultado = manter ? Dec("PERCDESC") : DescMaxGrupo();
    achouTaxa = !resultado.Zero();
  } else if (descProm != QLatin1String("N") && EhVenda && dmDescontoItens && dmDescontoItens->ExisteDesconto()) {
    // 4. The discount rules.
    int empresa = static_cast<int>(Campo("CODEMP").AsInteger());
    if (empresa == 0) empresa = static_cast<int>(CampoCab("CODEMP").toLongLong());
    const int parceiro = static_cast<int>(CampoCab("CODPARC").toLongLong());
    const int vendedor = static_cast<int>(CampoCab("CODVEND").toLongLong());
    int local = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
    const int promocao = dmDescontoItens->PromocaoAplicavel(parceiro, p, vendedor, true, local, empresa, dtNeg);
    // Stored provisionally: the last step removes it again when the promotion yields no discount.
    Poe("NUPROMOCAO", promocao != 0 ? QVariant(promocao) : QVariant());
    // The location is written when the rule names one and it differs from the item's, which avoids
    // a needless change of the field.
    auto poeLocal = [&](int l) {
      if (l != 0 && l != Campo("CODLOCALORIG").AsInteger()) Poe("CODLOCALORIG", l);
    };
    // The rule's percentage under the negotiation type's policy: added ("O"),
    // the larger one ("M"), the typed one left ("L") or the rule's.
    auto politica = [&](Decimal pr, int localRegra) {
      if (descProm == QLatin1String("O")) {
        resultado = percentual + pr;
        marca = QStringLiteral("S");
      } else if (descProm == QLatin1String("M")) {
        if (pr > percentual) {
          resultado = pr;
          marca = QStringLiteral("S");
        }
      } else if (descProm != QLatin1String("L")) {
        resultado = pr;
        marca = QStringLiteral("S");
      }
      poeLocal(localRegra);
    };
    // "D" takes the negotiation type's DESCMAX as the discount itself. The quantity step, the
    // fixed price and the rule's percentage are then not consulted.
    if (descProm == QLatin1String("D")) {
      resultado = Decimal::De(DataSetTPV->FieldByName(QStringLiteral("DESCMAX")).AsFloat());
      achouTaxa = true;
    } else if (!ParamComerciais.UsaDescGrdCar && promocao != 0) {
      double percQtd = 0;
      int localQtd = 0;
      const TDateTime dhTipVenda = Cabecalho->FindField(QStringLiteral("DHTIPVENDA"))
                                       ? Cabecalho->FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime()
                                       : 0;
      // Tried first and also under manter, because a new quantity can move the item to another
      // step.
      if (dmDescontoItens->DescontoPorQuantidade(promocao, tipVenda, dhTipVenda, CodTabItem(),
                                                 Campo("QTDNEG").AsFloat(), true, percQtd, localQtd)) {
        resultado = Decimal::De(percQtd);
        marca = QStringLiteral("S");
        achouTaxa = true;
        poeLocal(localQtd);
      } else {
        const db::Query* regra = dmDescontoItens->queRegras;
        // The rule's sale price is read only when the rule query is open, has a row and knows the
        // field. The 0 used otherwise means no fixed price and lets the percentage path run.
        const Decimal precoFixo = regra && regra->Active() && !regra->IsEmpty() &&
                                          regra->FindField(QStringLiteral("VLRVENDA"))
                                      ? Decimal::De(regra->FieldByName(QStringLiteral("VLRVENDA")).AsFloat())
                                      : Decimal();
        if (!precoFixo.Zero()) {
          // A fixed sale price: the percentage that reaches it (0 for a
          // unit price of 0); the net unit value follows from it.
          resultado = valoresItem::PercentualPrecoFixo(Dec("VLRUNIT"), precoFixo);
          achouTaxa = true;
        } else if (!manter) {
          int localRegra = local;
          const Decimal pr = Decimal::De(dmDescontoItens->PercentualDesconto(parceiro, p, vendedor, true, localRegra,
                                                                             Campo("VLRUNIT").AsFloat(), empresa, dtNeg));
          // A rule that yields 0 leaves achouTaxa false, which makes the last step drop the
          // promotion number.
          if (!pr.Zero()) {
            achouTaxa = true;
            const Decimal vlrDescRegra = regra && regra->Active() && !regra->IsEmpty() &&
                                                 regra->FindField(QStringLiteral("VLRDESC"))
                                             ? Decimal::De(regra->FieldByName(QStringLiteral("VLRDESC")).AsFloat())
                                             : Decimal();
            // Here the rule's amount comes off the unit price and its percentage is not added.
            // With a unit price of 50, a VLRDESC of 4 and 3 percent passed in, VLRUNIT becomes 46
            // and the result stays 3.
            if (TPV("TIPJURO") == QLatin1String("I") && descProm == QLatin1String("O") && !vlrDescRegra.Zero()) {
              PoeDec("VLRUNIT", Dec("VLRUNIT") - vlrDescRegra);
              marca = QStringLiteral("S");
              poeLocal(localRegra);
            } else {
              politica(pr, localRegra);
            }
          }
        } else {
          resultado = Dec("PERCDESC");
        }
      }
    }
  }
  // 5.
  Poe("AD_TEMDESCPROM", marca);
  // A promotion number that led to no discount is removed. Under manter it stays, because
  // achouTaxa is also false there when the percentage was simply held.
  if (!manter && !achouTaxa && !Campo("NUPROMOCAO").IsNull()) Poe("NUPROMOCAO", QVariant());
  return resultado;
}

// Returns the limit as a fraction, so 0.10 stands for 10 percent; the percentages read here are
// divided by 100 for that reason. While the row is in edit it also updates NUPROMOCAO, so asking
// for the limit can change the record.
Decimal TfrmNotaItensGrade::DescontoMaximo() {
  const int produto = ProdutoAtual();
  if (produto <= 0 || !dmProd) return {};
  const Decimal cem = Decimal::Inteiro(100);
  const Decimal descMaxProd = Decimal::De(dmProd->DescMax(produto));
  // 1 is the whole value, so the limit no longer restrains the discount of a product on promotion.
  if (dmProd->EmPromocao(produto) && Inteiro(QStringLiteral("VALDESCMAX")) == 3) return Decimal::Inteiro(1);
  // Purchases stop at the product's own maximum; fees, groups and sales rules play no part.
  if (EhCompra) return descMaxProd / cem;
  const QString descProm = TPV("DESCPROM");
  Decimal r;
  if (TPV("TIPJURO") != QLatin1String("I"))
    r = Decimal::De(TdmTPVTaxas::Instancia().TaxaProduto(produto, static_cast<int>(CampoCab("CODTIPVENDA").toLongLong())));
  if (r.Zero() && descProm == QLatin1String("M") && DataSetTPV && DataSetTPV->Active())
    r = Decimal::De(DataSetTPV->FieldByName(QStringLiteral("TAXAJURO")).AsFloat()) / cem;
  // The first source with a value wins: the rate found above, the product's maximum, then the
  // group's maximum under DESCFOB. With no rate and a product maximum of 12 the limit starts at
  // 0.12. The sales rules below may still replace or raise it.
  Decimal maximo = !r.Zero() ? r : descMaxProd > Decimal() ? descMaxProd / cem
                                : Ligado(QStringLiteral("DESCFOB")) ? DescMaxGrupo() / cem
                                                                    : Decimal();
  if (EhVenda && descProm != QLatin1String("N") && dmDescontoItens && dmDescontoItens->ExisteDesconto()) {
    const int parceiro = static_cast<int>(CampoCab("CODPARC").toLongLong());
    const int vendedor = static_cast<int>(CampoCab("CODVEND").toLongLong());
    const int empresa = static_cast<int>(CampoCab("CODEMP").toLongLong());
    const TDateTime dtNeg = Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime();
    int local = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
    const int promocao = dmDescontoItens->PromocaoAplicavel(parceiro, produto, vendedor, false, local, empresa, dtNeg);
    const bool editando = conv::EmEdicao(*dsetSingle);
    // Writing needs an open edit; on a row that is merely being viewed the limit is worked out
    // without touching the promotion number.
    if (editando) Poe("NUPROMOCAO", promocao != 0 ? QVariant(promocao) : QVariant());
    bool achou = false;
    // The negotiation type's DESCMAX counts when the product has no maximum of its own. With one,
    // the steps below decide.
    if (descProm == QLatin1String("D") && descMaxProd.Zero() && DataSetTPV && DataSetTPV->Active()) {
      maximo = Decimal::De(DataSetTPV->FieldByName(QStringLiteral("DESCMAX")).AsFloat()) / cem;
      achou = true;
    }
    // The promotion's quantity step, else the rule's fixed sale price, else
    // the rule's percentage under the negotiation type's policy.
    double percQtd = 0;
    int localQtd = 0;
    const TDateTime dhTipVenda = Cabecalho->FindField(QStringLiteral("DHTIPVENDA"))
                                     ? Cabecalho->FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime()
                                     : 0;
    int localRegra = local;
    // Divided by 100 at once, so that it can be added to or compared with maximo. Its location
    // argument is a copy, and unlike the discount policy this method does not move the item to the
    // rule's location.
    const Decimal q = Decimal::De(dmDescontoItens->PercentualDesconto(parceiro, produto, vendedor, false, localRegra,
                                                                      Campo("VLRUNIT").AsFloat(), empresa, dtNeg)) /
                      cem;
    const db::Query* regra = dmDescontoItens->queRegras;
    const Decimal precoFixo = regra && regra->Active() && !regra->IsEmpty() && regra->FindField(QStringLiteral("VLRVENDA"))
                                  ? Decimal::De(regra->FieldByName(QStringLiteral("VLRVENDA")).AsFloat())
                                  : Decimal();
    if (achou) {
      // DESCPROM "D" keeps the negotiation type's maximum.
    } else if (!ParamComerciais.UsaDescGrdCar && promocao != 0 &&
        dmDescontoItens->DescontoPorQuantidade(promocao, static_cast<int>(CampoCab("CODTIPVENDA").toLongLong()),
                                               dhTipVenda, CodTabItem(), Campo("QTDNEG").AsFloat(), false, percQtd,
                                               localQtd)) {
      maximo = Decimal::De(percQtd) / cem;
      achou = true;
    } else if (!precoFixo.Zero()) {
      maximo = valoresItem::PercentualPrecoFixo(Dec("VLRUNIT"), precoFixo) / cem;
      achou = true;
    } else if (!q.Zero()) {
      // Starting from 0.10 with a rule of 0.05, "O" gives 0.15 and "M" keeps 0.10, while the other
      // values give 0.05, even though that lowers the limit. "L" belongs to these others here,
      // whereas the discount policy lets the typed percentage stand.
      achou = true;
      if (descProm == QLatin1String("O"))
        maximo = maximo + q;
      else if (descProm == QLatin1String("M"))
        maximo = q > maximo ? q : maximo;
      else
        maximo = q;
    }
    if (!achou && editando && !Campo("NUPROMOCAO").IsNull()) Poe("NUPROMOCAO", QVariant());
  }
  return maximo;
}

// IPI counts unless SOMARIPI is exactly "N", so a blank setting includes it.
Decimal TfrmNotaItensGrade::IPISomado() {
  return CampoTOP("SOMARIPI") != QLatin1String("N") ? Dec("VLRIPI") : Decimal();
}

// Gathers the item's amounts and switches, and leaves the arithmetic to valoresItem::BaseDesconto.
// CalculaValorDesconto and the progressive discount both measure from this base, so they agree on
// what the percentage refers to.
Decimal TfrmNotaItensGrade::BaseDesconto() {
  valoresItem::TBaseDesconto b;
  const int produto = ProdutoAtual();
  if (MPPrecoPe && !AbaMateriaPrima && !AbaServicos && produto > 0 && TfrmNotaItensGrade::DmAtivo() &&
      RegistroImpostosProdutoEmpresa::Instancia().UsoProduto(static_cast<int>(CampoCab("CODEMP").toLongLong()),
                                                             produto) == QLatin1String("D")) {
    // Sums the items of the same note with USOPROD "S" that TGFVAR links back to this item. Items
    // of other uses in those links count as 0.
    b.servicos = Decimal::De(dsetSingle->Database()
                                 .SelectValue(QStringLiteral("SELECT SUM(CASE WHEN USOPROD = 'S' THEN VLRTOT ELSE 0 END) "
                                                             "FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA IN "
                                                             "(SELECT SEQUENCIA FROM TGFVAR WHERE NUNOTA = :NUNOTA AND "
                                                             "NUNOTAORIG = :NUNOTA AND SEQUENCIAORIG = :SEQUENCIA)"),
                                              {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
                                               {QStringLiteral("SEQUENCIA"), db::BoundValue{Campo("SEQUENCIA").AsInteger()}}})
                                 .toDouble());
  }
  b.vlrTot = Dec("VLRTOT");
  b.vlrIpiSomado = IPISomado();
  b.vlrSubst = Dec("VLRSUBST");
  b.vlrRepred = Dec("VLRREPRED");
  b.percSemImpostos = Ligado(QStringLiteral("PERCSEMIMP"));
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  b.regra9Venda = dm && dm->ChavesDV.RegraTabela == 9 && !EhCompra;
  b.somaSubst = CampoTOP("SOMASUBST") != QLatin1String("N");
  return valoresItem::BaseDesconto(b);
}

void TfrmNotaItensGrade::CalculaValorDesconto() {
  if (!conv::EmEdicao(*dsetSingle)) return;
  const auto desconto = valoresItem::ValorDesconto(BaseDesconto(), Dec("PERCDESC"), Dec("QTDNEG"), EhCompra, CustoDec(),
                                                   Ligado(QStringLiteral("ARREDDESCITE")), DecVlr());
  // No value means that there is nothing to store, and VLRDESC keeps what it has.
  if (!desconto) return;
  {
    db::Field& f = Campo("VLRDESC");
    // The handler for typed text is detached while the calculated amount is written, so this write
    // cannot run it. It is put back on the error path too, or the field would stop reacting to
    // typing.
    const auto texto = f.OnSetText;
    f.OnSetText = nullptr;
    try {
      PoeDec("VLRDESC", *desconto);
    } catch (...) {
      f.OnSetText = texto;
      throw;
    }
    f.OnSetText = texto;
  }
  if (CampoTOP("TEMINDEX") == QLatin1String("S")) CalculaValorDolar();
}

void TfrmNotaItensGrade::dsetSingleQTDNEGChange(db::Field&) {
  if (!conv::EmEdicao(*dsetSingle)) return;
  // Weight and sacks depend on the quantity alone, so they are updated before the exits that
  // concern the discount.
  CalculaPesoSacas();
  if (UsaPrecoCusto() || ProdutoAtual() <= 0 || !DataSetTPV) return;
  if (AplicaDescontoTabelaParceiro()) return;
  // manter is true: a new quantity may bring a new step or fixed price, but a percentage the user
  // typed is otherwise preserved.
  PoeDec("PERCDESC", CalculaDescontoPromocao(ProdutoAtual(), true, Decimal(), Dec("PERCDESC")));
}

void TfrmNotaItensGrade::comDescontoCustomDlg() {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  if (!dm || !dsetSingle->Active()) return;
  // Measured before the row is posted, so the dialog works on the amounts the user was looking at.
  const Decimal base = BaseDesconto();
  // A new item is posted first, so that it is stored and its SEQUENCIA can be read below to
  // identify it in the dialog. Cancelling the dialog does not undo this.
  if (dsetSingle->State() == db::DataSetState::Insert) dsetSingle->Post();
  if (!frmDescontoProgressivoItem) frmDescontoProgressivoItem = new TfrmDescontoProgressivo(*dm, pagina_);
  const qint64 valor = num::ParaMoeda(base);
  if (!frmDescontoProgressivoItem->InformarPercentuais(NuNota(), static_cast<int>(Campo("SEQUENCIA").AsInteger()), valor))
    return;
  // The discount as a percentage of the base (0 for a base of 0).
  const Decimal desconto = num::DecimalDeMoeda(frmDescontoProgressivoItem->Desconto());
  // Posting above ended the edit, and CalculaValorDesconto does nothing outside one.
  if (!conv::EmEdicao(*dsetSingle)) dsetSingle->Edit();
  {
    db::Field& f = Campo("PERCDESC");
    const auto texto = f.OnSetText;
    f.OnSetText = nullptr;
    // A discount of 15 on a base of 200 is stored as 7.5 percent. The typed-text handler is
    // detached for this write, so the taxes and the discount amount are handled explicitly
    // afterwards, before the row is posted.
    PoeDec("PERCDESC", valoresItem::PercentualProgressivo(desconto, base), false);
    f.OnSetText = texto;
  }
  LimpaImpostos();
  CalculaValorDesconto();
  dsetSingle->Post();
}

// ---- the negotiation type's maximum-discount formula -------------------------------------------

void TfrmNotaItensGrade::ValidaDescontoFormulaTPV() {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  if (!dm) return;
  // The item's unanswered request goes; an approved one lapses when the
  // item's product, location or control changed in this edit.
  LiberacaoDoItemAntesDoLimite(27);
  // The release clean-up above comes first on purpose: it also has to happen for items that turn
  // out to have no limit to check.
  if (!DataSetTPV || !DataSetTPV->Active() || DataSetTPV->IsEmpty()) return;
  const Decimal qtd = Dec("QTDNEG");
  // Returns, movements outside L, P and V, and items priced by a promotion are not held to the
  // formula.
  if (qtd < Decimal() || !QStringLiteral("LPV").contains(TipMov) || Campo("CODPROMO").AsInteger() != 0) return;
  db::Field* formula = DataSetTPV->FindField(QStringLiteral("CODFORMDESCMAXITENS"));
  if (!formula || formula->AsInteger() == 0) return;
  if (!avaliadorItens) avaliadorItens = new TfrmAvaliador(*dm, this);
  double m = 0;
  // The result is an amount of money for the whole item, not a percentage, and is compared with
  // the discount given in money.
  avaliadorItens->CalculaDescontoMaximoItem(*dsetSingle, m);
  const Decimal maximo = Decimal::De(m);
  // The unit price the discount is measured from.
  Decimal preco;
  if (!Campo("NUTAB").IsNull()) preco = !Dec("VLRCUS").Zero() ? Dec("VLRCUS") : PrecoTabela();
  // NUTAB is tested again because PrecoTabela can clear it during an edit. The item's own price
  // then serves, and a lowered unit price no longer counts as a discount.
  if (preco.Zero() || Campo("NUTAB").IsNull()) preco = Dec("VLRUNIT");
  // The discount covers both a lowered price and VLRDESC. With 10 units at a reference price of 20
  // the gross is 200; a VLRTOT of 190 less a VLRDESC of 15 leaves 175, so 25 was given. A formula
  // maximum of 20 is then exceeded.
  const Decimal bruto = (qtd * preco).Abs();
  const Decimal liquido = Dec("VLRTOT").Abs() - Dec("VLRDESC");
  const Decimal dado = (bruto - liquido).Arredonda(2);
  if (maximo >= dado) return;
  // With VALDESCMAX 1 the limit is advisory: the user is told and the item goes through.
  if (Inteiro(QStringLiteral("VALDESCMAX")) == 1) {
    ui::MessageDlg(QString::fromUtf8("Desconto do item acima do permitido na fórmula do Tipo de Negociação!!"),
                   ui::MsgDlgType::Information, ui::mbOK);
    return;
  }
  // Goes in as the formula's maximum and may come back higher when a release covers the item. The
  // final comparison uses the returned value, not the maximum.
  double liberado = maximo.Valor();
  const bool temLiberacao =
      DmEst().VerificaLiberacao(NuNota(), 27, liberado, dado.Valor(), bruto.Valor(), Campo("DESCRICAO").AsString(),
                                static_cast<int>(Campo("SEQUENCIA").AsInteger()), QStringLiteral("Prod"), true);
  // A request just asked leaves the allowed value at the given discount:
  // the item is stored while the request waits.
  if (Decimal::De(liberado) < dado)
    throw Exception(temLiberacao
                        ? QString::fromUtf8("Desconto acima do permitido na liberação.")
                        : QString::fromUtf8("Desconto do item acima do permitido na fórmula do Tipo de Negociação."));
}

void TfrmNotaItensGrade::RevalidaDescontoMaximo(int evento) {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  db::Field* formula = DataSetTPV && DataSetTPV->Active() ? DataSetTPV->FindField(QStringLiteral("CODFORMDESCMAXITENS"))
                                                          : nullptr;
  if (!formula || formula->AsInteger() == 0) {
    // Without a formula the item's release of the event goes, answered or not.
    dsetSingle->Database().ExecSQL(
        QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUNOTA AND TABELA = 'TGFITE' AND SEQUENCIA = :SEQUENCIA "
                       "AND EVENTO = :EVENTO"),
        {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
         {QStringLiteral("SEQUENCIA"), db::BoundValue{Campo("SEQUENCIA").AsInteger()}},
         {QStringLiteral("EVENTO"), db::BoundValue{evento}}});
    return;
  }
  dsetSingle->DisableControls();
  // The walk moves the cursor, so the row is remembered and restored once each item has passed. If
  // one fails, the cursor stays on that item.
  const int linha = dsetSingle->RecNo();
  try {
    // Each row is made current because the validation reads the current record. The first item
    // over its limit ends the walk with its exception.
    for (dsetSingle->First(); !dsetSingle->Eof(); dsetSingle->Next()) ValidaDescontoFormulaTPV();
  } catch (...) {
    // DisableControls has to be matched on the error path too, or the grid would stay frozen after
    // a refused item.
    dsetSingle->EnableControls();
    throw;
  }
  if (linha > 0) dsetSingle->SetRecNo(linha);
  dsetSingle->EnableControls();
}

// Reads one value and remembers it, which spares repeated queries while items are priced. The
// statement must name its first key :C and its second :D. A remembered value is not refreshed when
// the table changes; that takes removing its entry from cadastro.
QVariant TfrmNotaItensGrade::Cadastro(const QString& sql, qint64 chave, qint64 chave2) {
  // The statement is part of the key, so the same code looked up in two tables gives two entries.
  const QString chaveCache = sql + QLatin1Char('|') + QString::number(chave) + QLatin1Char('|') + QString::number(chave2);
  const auto it = cadastro.constFind(chaveCache);
  // An entry counts as found even when its value is null, so a missing row is not queried again
  // either.
  if (it != cadastro.cend()) return it.value();
  QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("C"), db::BoundValue{chave}}};
  // The second key is bound when the text ":D" occurs in the statement. The test looks for those
  // characters alone, so a parameter whose name merely begins with D would also trigger it.
  if (sql.contains(QLatin1String(":D"))) p.append({QStringLiteral("D"), db::BoundValue{chave2}});
  const QVariant v = dsetSingle->Database().SelectValue(sql, p);
  cadastro.insert(chaveCache, v);
  return v;
}
