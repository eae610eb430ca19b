// The checks an item passes before it is stored, in their order: company
// and billing origin, a printed DAV, card series, the partner's purchase
// table, unit after deliveries, locations barred from transfers, an order's
// production plan, crop entries' price, fiscal coupon limits, promotions,
// measures and executor rights.
#include <QScopeGuard>
#include <QTableView>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/dadosforms.h"
#include "commercial/noteheader/dmNotaConf.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmProvEntrega.h"
#include "commercial/noteheader/frmResumo.h"
#include "pricing/dmDadosImpostos.h"
#include "base/servicos/IDmArm.h"
#include "platform/os/DateTime.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"

using num::Decimal;

namespace {
namespace frmNotaItensChecagens {
const char kLoteDestino[] = "Lote de Destino tem que ser igual ao Lote de Origem na Transferência.";
}  // namespace frmNotaItensChecagens
}  // namespace

void TfrmNotaItensGrade::VerificaItemAntesDeGravar() {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  // 1. and 2.
  ValidaEmpresaItem();
  if (CampoTOP("BASENUMERACAO") == QLatin1String("A")) ValidaAlteracaoDAV(NuNota(), true);
  // 3. Lots get their validity from today's server date; the raw product's
  // stock to take is counted anew by the stock check.
  DataValidadeLote = dm ? dm->DataServidor() : 0;
  QtdBaixaProdutoBruto = Decimal();
  // 4.
  ValidaSerieCartao();
  // 5. Items under the partner's purchase table come from that table.
  if (PrecoUnitarioTravado && Campo("NUTAB").IsNull())
    throw Exception(
        QString::fromUtf8("Não foi encontrado o produto/serviço na tabela de preço para este parceiro/CR"));
  const int produto = ProdutoAtual();
  // 6. The trapezium of a group that asks for it.
  if (db::Field* trapezio = dsetSingle->FindField(QStringLiteral("AD_TRAPEZIO"));
      trapezio && dmProd && produto > 0 && Dec("AD_TRAPEZIO").Zero()) {
    db::Field* grupo = dsetSingle->FindField(QStringLiteral("CODGRUPOPROD"));
    const int codGrupo = grupo && !grupo->IsNull() ? static_cast<int>(grupo->AsInteger()) : dmProd->CodGrupoProd(produto);
    if (dmProd->InfTrapezio(codGrupo).trimmed() == QLatin1String("S"))
      throw Exception(QString::fromUtf8("Informe o valor do Trapézio."));
  }
  // 7. and 8.
  ValidaAlteracaoUnidade();
  ValidaLocalBloqueadoTransf();
  if (CampoCab("TIPMOV") == QLatin1String("P") && TemPlanejamento(NuNota()))
    throw Exception(QString::fromUtf8("Para alterar itens deste Pedido, deve-se excluir o Planejamento."));
  const bool porLote = dmProd && produto > 0 && dmProd->TipContEst(produto).trimmed() == QLatin1String("L");
  // 9. A lot product's transfer cannot wait for the confirmation to move
  // stock when lots carry validity dates.
  if (EhTransferencia && porLote && Ligado(QStringLiteral("LOTEDTVAL")) &&
      CampoTOP("ADIARATUALEST") == QLatin1String("S"))
    throw Exception(QString::fromUtf8("Em uma transferência não é possível utilizar uma TOP que atualiza estoque na "
                                      "confirmação\rpois este produto utiliza controle por lote e o parâmetro "
                                      "\"LOTEDTVAL\" está ligado."));
  // 10. The expected delivery is not before the negotiation.
  if (db::Field* entrega = dsetSingle->FindField(QStringLiteral("DTINICIO"));
      entrega && entrega->Visible && Dec("M3") > Decimal() && !entrega->IsNull() && Cabecalho &&
      std::floor(entrega->AsDateTime()) < std::floor(Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime()))
    throw Exception(entrega->DisplayName() + QString::fromUtf8(" não pode ser menor que a data de negociação."));
  // 11. Automatic lots of the central need the lot where the group does
  // not check stock.
  if (Campo("CONTROLE").AsString().trimmed().isEmpty() && Ligado(QStringLiteral("LOTAUTCENT")) && porLote &&
      dmProd->ValEst(produto).trimmed() == QLatin1String("N"))
    throw Exception(QString::fromUtf8("Não é possível inserir o produto sem informar o lote quando o parâmetro "
                                      "LOTAUTCENT estiver ligado e o grupo de produtos não estiver validando "
                                      "estoque."));
  // 12. A date typed as zero is no date.
  for (int i = 0; i < dsetSingle->FieldCount(); ++i) {
    db::Field& f = dsetSingle->Fields(i);
    if (f.IsCalculated() || f.ReadOnly || f.IsNull()) continue;
    if (f.DataType() != db::FieldType::DateTime && f.DataType() != db::FieldType::Date) continue;
    if (f.AsDateTime() == 0) f.Clear();
  }
  // 13. A promotional discount keeps the unit price.
  if (db::Field* prom = dsetSingle->FindField(QStringLiteral("AD_TEMDESCPROM"));
      prom && prom->AsString().trimmed() == QLatin1String("S") && Dec("VLRUNIT") != Dec("VLRCUS"))
    throw Exception(QString::fromUtf8("Produto com desconto Promocional, não pode alterar valor unitário."));
  // 14. Crop and storage entries need their price.
  if (CampoTOP("USARPRECOCUSTO") != QLatin1String("O") && CampoCab("TIPMOV") == QLatin1String("N") &&
      Dec("VLRUNIT").Zero())
    throw Exception(QString::fromUtf8("Informe o valor unitário."));
  // 15. The purchase request flag: only where the TOP and the product
  // make requests.
  if (Campo("SOLCOMPRA").AsString() == QLatin1String("S")) {
    if (Tags.value(QStringLiteral("SOLCOMPRA")) == 1) {
      Poe("SOLCOMPRA", QStringLiteral("N"));
    } else if (CampoTOP("SOLCOMPRA") == QLatin1String("N")) {
      throw Exception(QString::fromUtf8("O Campo Solicitação de Compra só pode ser\r\nmarcado se a TOP gerar "
                                        "solicitação de compra."));
    } else if (dmProd && produto > 0 && !dmProd->TemSolCompra(produto)) {
      throw Exception(QString::fromUtf8("O Campo Solicitação de Compra só pode ser\r\nmarcado se o Produto/Serviço "
                                        "permitir gerar solicitação de compra."));
    }
  }
  // 16. What a fiscal printer can print.
  if (EhCupomFiscal()) {
    if (Dec("QTDNEG") <= Decimal() || Dec("VLRUNIT") <= Decimal())
      throw Exception(QString::fromUtf8("Quantidade Negociada e Valor Unitário NÃO pode ser\r\nZERO ou NEGATIVO."));
    if (dmProd && produto > 0 && (dmProd->DecVlr(produto) > 3 || dmProd->DecQtd(produto) > 3))
      throw Exception(QString::fromUtf8("Impressora fiscal permite no máximo 3 casas decimais na \r\nquantidade e no "
                                        "valor unitário do produto/serviço."));
  }
  // 17. Promotions: not below the promotional price, no discount.
  if (Campo("CODPROMO").AsInteger() < 1) {
    Poe("VLRPROMO", 0);
  } else {
    if (Dec("VLRUNIT") < Dec("VLRPROMO"))
      throw Exception(QString::fromUtf8("Valor unitário não pode ser inferior ao preço Promocional."));
    if (!Dec("VLRDESC").Zero()) throw Exception(QString::fromUtf8("Não pode aplicar desconto em promoção."));
  }
  // 18. What follows from the use, brought up to date: the handler takes
  // the stored code (it reads a code as itself), not the text shown.
  if (db::Field* uso = dsetSingle->FindField(QStringLiteral("USOPROD")); uso && uso->Visible)
    dsetSingleUSOPRODSetText(*uso, uso->AsString());
  // 19. The quantity of a sale item in measures follows them.
  if (ItemComMedidas && EhVenda) CalculaQuantidadeM3();
  // 20. An order already in the outside warehouse keeps product, quantity
  // and unit.
  if (CampoCab("TIPMOV") == QLatin1String("P") &&
      !(Campo("CODPROD").AsInteger() == ValoresIniciais.codProd &&
        Dec("QTDNEG").Arredonda(0) == ValoresIniciais.qtdNeg.Arredonda(0) &&
        Campo("CODVOL").AsString() == ValoresIniciais.codVol))
    ValidaPedidoEnviadoWis(static_cast<int>(CampoCab("CODEMP").toLongLong()), CampoCab("ORDEMCARGA").toLongLong());
  // 21. The indemnity line of the raw-material tab takes its discount as its total.
  AplicaDescontoIndenizacao();
  // 22. Alternatives are offered by the stock check only when some exist.
  if (!AlternativosLidos) {
    HaProdutosAlternativos =
        dsetSingle->Database().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPAL")).toLongLong() > 0;
    AlternativosLidos = true;
  }
  // 23. A seller's table by negotiation type must price the item.
  if (dm && dm->ChavesDV.RegraTabela == 7 && EhVenda && Campo("NUTAB").IsNull() &&
      (CampoTOP("USARPRECOCUSTO") == QLatin1String("P") || CampoTOP("USARPRECOCUSTO") == QLatin1String("D")) &&
      TipMov != QLatin1Char('D') && Dec("VLRCUS").Zero())
    throw Exception(QString::fromUtf8("Preço não encontrado para este Vendedor/Tipo de Negociação."));
  // 24. (the note's row is read again under its lock before the write)
  if (Cabecalho && Cabecalho->Active() && !Cabecalho->IsEmpty() && Cabecalho->FindField(QStringLiteral("STATUSNOTA")))
    VerificaNotaConfirmada(*Cabecalho);
  // 25. A product the server knows; everything after reads its data.
  if (produto == 0 || (dmProd && !dmProd->PosicionaProduto(produto)))
    GeraErro(NomeItem + QString::fromUtf8(" não existe no Servidor de Dados."), false);
  // 26. and 27.
  ValidaUsoNaAba(false);
  if (TdmNumeracaoMotor* motor = MotorNumeracao(); AbaServicos && motor)
    motor->ValidaServicosNFSe(NuNota(), produto);
  // 28.
  if (Ligado(QStringLiteral("EXECEXCL"))) VerificaAlteracaoExecutante();
  ChecaLocaisEValores();
}

void TfrmNotaItensGrade::ChecaLocaisEValores() {
  const int produto = ProdutoAtual();
  const QString tipCont = dmProd ? dmProd->TipContEst(produto).trimmed() : QStringLiteral("N");
  const bool porLote = tipCont == QLatin1String("L");
  // 29. and 30.
  ValidaAlteracaoWMS();
  CalculaPrecoPureza();
  // 31.
  if (Campo("CONTROLE").AsString().isEmpty()) Poe("CONTROLE", QStringLiteral(" "));
  // 32. The destination lot of a transfer with lot validity.
  db::Field* controleDest = dsetSingle->FindField(QStringLiteral("CONTROLEDEST"));
  if (controleDest && controleDest->Visible && EhTransferencia && Ligado(QStringLiteral("LOTEDTVAL"))) {
    if (!controleDest->AsString().trimmed().isEmpty()) {
      if (porLote && Campo("CONTROLE").AsString() != controleDest->AsString())
        GeraErro(QString::fromUtf8(frmNotaItensChecagens::kLoteDestino), false);
    } else if (!controleDest->IsCalculated()) {
      Poe("CONTROLEDEST", Campo("CONTROLE").AsString());
    }
  }
  // 33. Controls taken from the product's list.
  if (tipCont == QLatin1String("S")) {
    ListaControle = Cadastro(QStringLiteral("SELECT LISCONTEST FROM TGFPRO WHERE CODPROD = :C"), produto)
                        .toString()
                        .split(QRegularExpression(QStringLiteral("\r?\n")));
    const QString titulo = dmProd->TitContEst(produto);
    const auto naLista = [this](const QString& v) { return ListaControle.contains(v.trimmed()); };
    for (QString& l : ListaControle) l = l.trimmed();
    if (!naLista(Campo("CONTROLE").AsString()))
      GeraErro(QString::fromUtf8("%1: \"%2\" não existe na lista.").arg(titulo, Campo("CONTROLE").AsString()), false);
    if (controleDest && controleDest->Visible && !naLista(controleDest->AsString()))
      GeraErro(QString::fromUtf8("%1: \"%2\" não existe na lista.")
                   .arg(titulo + QStringLiteral(" Destino"), controleDest->AsString()),
               false);
  }
  // 34. Locations: required of products kept by location, refused of the
  // others.
  const bool usaLocal = dmProd && dmProd->UsaLocal(produto) && Ligado(QStringLiteral("UTILIZALOCAL"));
  db::Field* localDest = dsetSingle->FindField(QStringLiteral("CODLOCALDEST"));
  if (usaLocal) {
    const qint64 topBenef = Inteiro(QStringLiteral("TOPPEDBENEF"));
    if (topBenef != 0 && CampoCab("CODTIPOPER").toLongLong() == topBenef) {
      if (db::Field* safra = dsetSingle->FindField(QStringLiteral("AD_SAFRA")); safra && safra->AsString().trimmed().isEmpty())
        throw Exception(QString::fromUtf8("Safra deve ser informada."));
      if (db::Field* v = dsetSingle->FindField(QStringLiteral("AD_VARIEDADE")); v && v->AsString().trimmed().isEmpty())
        throw Exception(QString::fromUtf8("Variedade deve ser informada."));
      Poe("CODLOCALORIG", LocalDoParceiro(CampoCab("CODPARC").toLongLong()));
    }
    if (Campo("CODLOCALORIG").AsInteger() == 0) GeraErro(QString::fromUtf8("Local deve ser informado."), false);
    if (EhTransferencia && localDest && localDest->AsInteger() == 0)
      GeraErro(QString::fromUtf8("Local de Destino deve ser informado."), false);
  } else {
    if (Campo("CODLOCALORIG").IsNull()) {
      // The price lookup and the unit rule wait while the empty local
      // becomes 0.
      PreenchendoLocal = true;
      try {
        Poe("CODLOCALORIG", 0);
      } catch (...) {
        PreenchendoLocal = false;
        throw;
      }
      PreenchendoLocal = false;
    }
    if (Campo("CODLOCALORIG").AsInteger() != 0 && !(AbaMateriaPrima && DescIndenizacao))
      GeraErro(QString::fromUtf8("Local não pode ser informado."), false);
    if (EhTransferencia && localDest) {
      if (localDest->IsNull()) Poe("CODLOCALDEST", 0);
      if (localDest->AsInteger() != 0) GeraErro(QString::fromUtf8("Local de Destino não pode ser informado."), false);
    }
  }
  if (EhTransferencia && localDest && CampoCab("CODEMP") == CampoCab("CODEMPNEGOC")) {
    const bool mesmoLocal = Campo("CODLOCALORIG").AsInteger() == localDest->AsInteger();
    const bool mesmoControle = controleDest && Campo("CONTROLE").AsString() == controleDest->AsString();
    if (usaLocal) {
      if (tipCont != QLatin1String("N") && mesmoLocal && mesmoControle)
        GeraErro(QString::fromUtf8("Local/Controle de Destino não podem ser os mesmos da Origem."), false);
      if (tipCont == QLatin1String("N") && mesmoLocal)
        GeraErro(QString::fromUtf8("Local de Destino não pode ser o mesmo da Origem."), false);
    } else if (tipCont != QLatin1String("N") && mesmoControle) {
      GeraErro(QString::fromUtf8("Controle de Destino não pode ser o mesmo da Origem."), false);
    }
  }
  // 35. and 36. Seller and executor where the TOP asks for them.
  if (Campo("CODVEND").IsNull()) Poe("CODVEND", 0);
  if (CampoTOP("VENDITE") == QLatin1String("S") && Campo("CODVEND").AsInteger() == 0)
    GeraErro(QString::fromUtf8("O vendedor deve ser informado para este item."), false);
  if (Campo("CODEXEC").IsNull()) Poe("CODEXEC", 0);
  if (CampoTOP("EXECITE") == QLatin1String("S") && Campo("CODEXEC").AsInteger() == 0)
    GeraErro(QStringLiteral("O ") + RotuloExecutante + QString::fromUtf8(" deve ser informado para este item."), false);
  UltimoExecutante = Campo("CODEXEC").AsInteger();
  // 37. Sold in multiples of the product's minimum grouping.
  if (CampoTOP("VALIDAAGRUPMIN") == QLatin1String("S") && dmProd) {
    const Decimal agrup = Decimal::De(dmProd->AgrupMin(produto));
    if (!agrup.Zero()) {
      const Decimal qtd = Dec("QTDNEG");
      const Decimal n = (qtd / agrup).ArredondaPar(0);
      if (!(qtd - n * agrup).Arredonda(3).Zero())
        GeraErro(QString::fromUtf8("Deve ser negociado em múltiplos de %1.").arg(agrup.TextoRegional(2, false)), false);
    }
  }
  // 38. and 39.
  if (Campo("VLRDESC").IsNull()) Poe("VLRDESC", 0);
  if (EhTransferencia)
    Poe("PENDENTE", CampoTOP("PENDENTE"));
  else if (dsetSingle->State() == db::DataSetState::Insert)
    Poe("PENDENTE", CampoCab("PENDENTE"));
  ChecaUnidadeEQuantidades();
}

void TfrmNotaItensGrade::ChecaUnidadeEQuantidades() {
  const int produto = ProdutoAtual();
  const qint64 topQtdZero = Inteiro(QStringLiteral("TOPQTDZERO"));
  const bool topAceitaZero = topQtdZero != 0 && CampoCab("CODTIPOPER").toLongLong() == topQtdZero;
  // 40. The unit is the product's or one of its alternatives.
  const QString unidade = Campo("CODVOL").AsString().trimmed();
  if (dmProd && TfrmNotaItensGrade::DmAtivo() && unidade != dmProd->CodVol(produto).trimmed() &&
      !DmEst().LocalizaVolumeAlternativo(produto, unidade, Campo("CONTROLE").AsString()))
    GeraErro(QString::fromUtf8("Unidade inválida."), false);
  if (Dec("QTDNEG").Zero() && !topAceitaZero) GeraErro(QString::fromUtf8("Quantidade deve ser informada."), false);
  // step 40: the raw-material sums of the item are done by the raw-material routine
  if (!Ligado(QStringLiteral("ACEITARVLRZERO")) && Dec("VLRTOT").Zero() && !topAceitaZero)
    GeraErro(QString::fromUtf8("Total deve ser diferente de zero."), false);
  if (Dec("VLRUNIT") < Decimal()) GeraErro(QString::fromUtf8("Valor unitário não pode ser menor que zero."), false);
  // 41. A sale without a table price, except the storage products.
  if (EhVenda && !Ligado(QStringLiteral("ACEITARUNITZERO")) && Dec("VLRUNIT").Zero() &&
      produto != Inteiro(QStringLiteral("CODPRODARMCLI")) && produto != Inteiro(QStringLiteral("CODPRODBLOCLI")))
    GeraErro(QString::fromUtf8("Produto sem preço de tabela, não pode ser vendido."), false);
  // 42. A raw material is not its own finished product.
  if (AbaMateriaPrima && EditaMP && produto == ProdutoPrincipal())
    GeraErro(QString::fromUtf8("Matéria Prima não pode ser igual ao produto principal."), false);
  // 43. and 44. Bonuses.
  db::Field* uso = dsetSingle->FindField(QStringLiteral("USOPROD"));
  const QString codUso = Campo("USOPROD").AsString().trimmed();
  if (uso && uso->Visible && (codUso == QLatin1String("F") || codUso == QLatin1String("B")))
    PoeDec("VLRDESCBONIF", Dec("VLRTOT") + Dec("VLRIPI") + Dec("VLRSUBST"));
  if (EhVenda && Ligado(QStringLiteral("DESCBONIF")) && Dec("VLRCUS") > Decimal()) {
    const Decimal bonif = Dec("VLRDESCBONIF");
    if (!bonif.Zero()) {
      const QString doParceiro =
          Cadastro(QStringLiteral("SELECT DESCBONIF FROM TGFPAR WHERE CODPARC = :C"), CampoCab("CODPARC").toLongLong())
              .toString()
              .trimmed();
      if (doParceiro == QLatin1String("P") || doParceiro == QLatin1String("S"))
        throw Exception(QString::fromUtf8("Bonificação proibida pelo cadastro de parceiro."));
      if (!Campo("VLRUNIT").ReadOnly)
        throw Exception(QString::fromUtf8("Bonificação é incompatível com digitação de preço."));
    }
    const Decimal qtd = Dec("QTDNEG");
    const Decimal porUnidade = qtd.Zero() ? Decimal() : (bonif / qtd).Arredonda(2);
    if ((Dec("VLRCUS") - porUnidade).Arredonda(6) < Decimal())
      GeraErro(QString::fromUtf8("Bonificação não pode ser maior que o total do item."), false);
  }
  // 45. to 47.
  if (const QString repetido = VerificaProdutoRepetido(); !repetido.isEmpty()) GeraErro(repetido, false);
  ValidaRestricoesItem();
  if (CampoTOP("PEDFRETE") == QLatin1String("S")) {
    bool servico = false;
    for (const QString& l : Texto(QStringLiteral("SERVFRET")).split(QRegularExpression(QStringLiteral("[\r\n,]+"))))
      servico = servico || (!l.trimmed().isEmpty() && l.trimmed().toLongLong() == produto);
    if (!servico)
      GeraErro(QString::fromUtf8("A TOP é de \"Pedido de Frete\", deve-se usar somente o serviço informado no "
                                 "parâmetro SERVFRET."),
               false);
  }
  ChecaImpostos();
}

void TfrmNotaItensGrade::ChecaImpostos() {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  const int produto = ProdutoAtual();
  // 48. Tax details left pending by an earlier attempt are dropped; the
  // note's budget release must allow changes; a header still being
  // inserted is stored first.
  if (dm) TdmDadosImpostos::Instancia().CancelaAlteracoes();
  if (auto* resumo = dynamic_cast<TfrmResumo*>(Anfitriao)) VerificaLiberacaoOrcamento(*resumo);
  if (Cabecalho && Cabecalho->State() == db::DataSetState::Insert) {
    Cabecalho->Post();
    if (Inteiro(QStringLiteral("EDITMPSOMPRECO")) != 1) Cabecalho->Edit();
  }
  ValidaEmpresaLocal();
  if (dsetSingle->State() == db::DataSetState::Insert) Poe("NUNOTA", NuNota());
  // 49. The item takes the note's company unless items carry their own.
  const qint64 empresaCab = CampoCab("CODEMP").toLongLong();
  if (Cabecalho && empresaCab != Campo("CODEMP").AsInteger()) {
    const bool propria =
        dm && ((dm->ParamLogico(QStringLiteral("HABFLV")).trimmed() == QLatin1String("S") &&
                !dm->ParamTexto(QStringLiteral("TOPSPEDFATFLV")).trimmed().isEmpty()) ||
               !dm->ParamTexto(QStringLiteral("TOPSPDSEMPFAT")).trimmed().isEmpty());
    const bool outraEmpresa = EhVenda && Inteiro(QStringLiteral("TOPTRANSFIE")) != 0 && Campo("CODEMP").AsInteger() != 0;
    if (!propria && !outraEmpresa) Poe("CODEMP", empresaCab);
  }
  // 50. A bonus given on a sale lowers the unit price.
  const QString uso = Campo("USOPROD").AsString().trimmed();
  const bool brinde = uso == QLatin1String("F") || uso == QLatin1String("B");
  if (EhVenda && Ligado(QStringLiteral("DESCBONIF")) && Dec("VLRCUS") > Decimal() && !brinde &&
      Dec("VLRDESCBONIF") != ValoresIniciais.vlrDescBonif && !Dec("QTDNEG").Zero()) {
    PoeDec("VLRUNIT", Dec("VLRCUS") - (Dec("VLRDESCBONIF") / Dec("QTDNEG")).Arredonda(DecVlr()));
    CalculaTotal();
  }
  // 51. The IPI situation from the fiscal product or the TOP.
  const int fiscal = ProdutoFiscal();
  const bool saida = CampoTOP("ATUALLIVFIS") != QLatin1String("E");
  if (CampoTOP("TEMIPI") != QLatin1String("N")) {
    if (dmProd && fiscal > 0) {
      if (saida && !dmProd->TemIPIVenda(fiscal)) Poe("CSTIPI", dmProd->CSTIPISai(fiscal));
      if (!saida && !dmProd->TemIPICompra(fiscal)) Poe("CSTIPI", dmProd->CSTIPIEnt(fiscal));
    }
  } else if (DataSetTOP) {
    Poe("CSTIPI", CampoTOP(saida ? "CSTIPISAI" : "CSTIPIENT").toLongLong());
  }
  if (dmProd && fiscal > 0 && !dmProd->TemIPICompra(fiscal) && !dmProd->TemIPIVenda(fiscal)) LimpaIPI();
  // 52. On line, the item's ICMS and ST.
  if (OnLine()) {
    if (!GravaICMSDigitado() && !(CampoTOP("CALCICMS") == QLatin1String("G") && CampoCab("STATUSNOTA") != QLatin1String("L")))
      CalculaICMS(false);
    const qint64 maxObs = Inteiro(QStringLiteral("QTDOBSITEM"));
    if (!EhCompra && maxObs != 0 && Campo("CODOBSPADRAO").AsInteger() != 0) {
      const qint64 linhas =
          dsetSingle->Database()
              .SelectValue(QStringLiteral("SELECT COALESCE(SUM(O.QTDLINHAS), 0) FROM TGFOBS O WHERE O.CODOBSPADRAO = :OBS"
                                          " OR O.CODOBSPADRAO IN (SELECT I.CODOBSPADRAO FROM TGFITE I WHERE I.NUNOTA ="
                                          " :NUNOTA AND I.SEQUENCIA <> :SEQUENCIA AND I.CODOBSPADRAO IS NOT NULL)"),
                           {{QStringLiteral("OBS"), db::BoundValue{Campo("CODOBSPADRAO").AsInteger()}},
                            {QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
                            {QStringLiteral("SEQUENCIA"), db::BoundValue{Campo("SEQUENCIA").AsInteger()}}})
              .toLongLong();
      if (linhas > maxObs)
        GeraErro(QString::fromUtf8("Número máximo de observações por ") + NomeItem + QString::fromUtf8(" na nota atingido."),
                 false);
    }
  }
  // 53. and 54. The CFOP, and the situation of goods taxed before under a
  // CFOP of other operations.
  AjustaCFOPItem();
  if (Campo("CODTRIB").AsInteger() == 60 && Campo("CODCFO").AsInteger() % 100 == 99) Poe("CODTRIB", 90);
  // 55. to 57. A zero in place of nothing changes no value: the fields'
  // change handlers stay out (a changed IPI clears the item's ICMS, which
  // would wipe the ICMS just computed for an item without IPI).
  for (const char* c : {"BASEICMS", "VLRICMS", "BASEIPI", "VLRIPI", "VLRUNIT", "VLRTOT", "BASESTUFDEST", "VLRICMSUFDEST",
                        "BASESTANT"})
    if (db::Field* f = dsetSingle->FindField(QString::fromLatin1(c)); f && f->IsNull()) {
      const auto aoMudar = f->OnChange;
      f->OnChange = nullptr;
      const auto religa = qScopeGuard([f, aoMudar] { f->OnChange = aoMudar; });
      Poe(c, 0);
    }
  if (db::Field* ant = dsetSingle->FindField(QStringLiteral("CODANTECIPST"))) {
    const QString v = ant->AsString();
    const qint64 trib = Campo("CODTRIB").AsInteger();
    if (!ant->IsNull() && (v.trimmed().isEmpty() || (v.trimmed() != QLatin1String("N") && trib != 10 && trib != 30 &&
                                                      trib != 60)))
      Poe("CODANTECIPST", QVariant());
  }
  if (!Dec("VLRRETENCAO").Zero()) Poe("VLRRETENCAO", 0);
  // 58. The discount within the policy's and the negotiation type's limits.
  ValidaDescontoMaximo();
  // 59. and 60. The stock effect from the TOP; a new item's lot status.
  if (dm && DataSetTOP && Cabecalho) DmEst().DefineAtualEstoque(*DataSetTOP, *dsetSingle, *Cabecalho);
  if (dm && dsetSingle->State() == db::DataSetState::Insert)
    PoeSemEvento("STATUSLOTE", DmEst().getStatusLote(QString(TipMov), NuNota(), produto,
                                                     static_cast<int>(Campo("ATUALESTOQUE").AsInteger()),
                                                     Campo("RESERVA").AsString()));
  // 61. The sampling base of a purchase of a product with lot statuses.
  if ((TipMov == QLatin1Char('C') || TipMov == QLatin1Char('O')) && dmProd &&
      dmProd->UsaStatusLote(produto).trimmed() == QLatin1String("S") && Dec("QTDVOL").Zero()) {
    FocaCampo("QTDVOL");
    throw Exception(QString::fromUtf8("Informe a Base Cálc.Amostragem."));
  }
  // 62. The stock of the item's company.
  ValidaEstoque(0);
  // 63. The extended warranty of an order's item: a plan must fit its net
  // unit value.
  if (TipMov == QLatin1Char('P') && !Dec("QTDNEG").Zero())
    VerificaPlanoGarantia(produto, (Dec("VLRUNIT") - Dec("VLRDESC") / Dec("QTDNEG")).Valor());
  ChecaEPIEFechamento();
}

void TfrmNotaItensGrade::ChecaEPIEFechamento() {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  const int produto = ProdutoAtual();
  // 64. Protective equipment handed to an employee.
  const QString atualEst = CampoTOP("ATUALEST");
  const bool requisicao = (TipMov == QLatin1Char('J') || TipMov == QLatin1Char('Q')) && atualEst == QLatin1String("B");
  const bool devolucao = TipMov == QLatin1Char('L') && atualEst == QLatin1String("E");
  ProdutoEPI = dm && (requisicao || devolucao) && dm->ProdutoEhEPI(produto);
  DiasValidadeEPI = 0;
  if (ProdutoEPI) {
    if (dsetSingle->State() == db::DataSetState::Edit && produto != ValoresIniciais.codProd)
      GeraErro(QString::fromUtf8("Não é permitido alteração de Produto em uma Requisição de E.P.I."), false);
    const int empresa = EmpresaFuncionario(), cenCus = static_cast<int>(CampoCab("CODCENCUS").toLongLong()),
              func = static_cast<int>(CampoCab("CODFUNC").toLongLong());
    const TDateTime dtNeg = Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime();
    bool exigeDevolucao = false, devolvido = true, vencido = true;
    int dias = 0;
    DmEst().DadosEPI(empresa, produto, QString::fromUtf8("Este item não será efetivado."), exigeDevolucao, dias, dtNeg,
                     cenCus, func);
    DmEst().UltimoMovimentoEPI(empresa, produto, devolvido, vencido, exigeDevolucao, dias, dtNeg, cenCus, func);
    if (devolucao) dias = 0;
    DiasValidadeEPI = dias;
    if (requisicao) {
      const double qtd = Campo("QTDNEG").AsFloat();
      const int seq = static_cast<int>(Campo("SEQUENCIA").AsInteger());
      if (!vencido && dias > 0) DmEst().LiberacaoEPI(36, NuNota(), false, qtd, seq, produto);
      if (exigeDevolucao && !devolvido) DmEst().LiberacaoEPI(37, NuNota(), false, qtd, seq, produto);
    }
  }
  // 65. The flex balance of an item that takes part in it.
  if (UsaFlex()) {
    CalculaFlexItem();
  } else if (!Dec("VLRACRESCDESC").Zero()) {
    Poe("VLRACRESCDESC", 0);
  }
  // 66. The transgenic group of the product's lot.
  if (CampoTOP("ATUALTRANSG").toLongLong() != 0) {
    const QVariant grupo = dsetSingle->Database().SelectValue(
        QStringLiteral("SELECT GRUPOTRANSG FROM TGAGTP WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"),
        {{QStringLiteral("CODPROD"), db::BoundValue{static_cast<qint64>(produto)}},
         {QStringLiteral("CONTROLE"), db::BoundValue{Campo("CONTROLE").AsString()}}});
    if (grupo.isValid()) Poe("GRUPOTRANSG", grupo);
  } else if (!Campo("GRUPOTRANSG").IsNull()) {
    Poe("GRUPOTRANSG", QVariant());
  }
  // 67. The unit the parameter forbids, for partners without a billing unit.
  const QString proibida = Texto(QStringLiteral("CODVOLPROIB")).trimmed();
  if (!proibida.isEmpty() && Campo("CODVOL").AsString().trimmed() == proibida &&
      Cadastro(QStringLiteral("SELECT CODVOLFAT FROM TGFCPL WHERE CODPARC = :C"), CampoCab("CODPARC").toLongLong())
          .toString()
          .trimmed()
          .isEmpty())
    throw Exception(QString::fromUtf8("Unidade não pode ser a mesma do parâmetro \"CODVOLPROIB\"."));
  // 68. The composition of the product, shown as a warning.
  if (dm && Ligado(QStringLiteral("VORDALINE")) && CampoTOP("AVISARCOMP") == QLatin1String("S") &&
      dsetSingle->Database()
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFICP WHERE CODPROD = :CODPROD AND CODLOCAL = 0 AND "
                                      "CONTROLE = ' ' AND VARIACAO = 30000"),
                       {{QStringLiteral("CODPROD"), db::BoundValue{static_cast<qint64>(produto)}}})
              .toLongLong() > 0) {
    if (!frmAviso) frmAviso = new TfrmAviso(*dm, gri1);
    frmAviso->Exibe(produto);
  }
  // 69. Dollar-indexed sales are weighed.
  if (EhVenda && CampoTOP("TEMINDEX") == QLatin1String("S")) {
    CalculaPesoSacas();
    if (Dec("PESO").Zero()) throw Exception(QString::fromUtf8("Informe o peso."));
  }
  // 70. Whole pieces unless the product allows fractions.
  const Decimal pecas = Dec("QTDPECA");
  if (pecas != pecas.Trunca(0) && dmProd && dmProd->QtdPecaFrac(produto).trimmed() != QLatin1String("S"))
    throw Exception(
        QString::fromUtf8("O produto nro [%1] não permite quantidades fracionadas no campo \"Qtd.Peças\".").arg(produto));
  // 71. Storage services take the contract's price; every item its total.
  if (QStringLiteral("8234").contains(TipMov))
    if (const std::optional<double> preco = RegistroDmArm::Instancia().ValorUnitarioArmazenagem(NuNota()))
      PoeDec("VLRUNIT", Decimal::De(*preco));
  PoeDec("VLRTOT", valoresItem::ValorTotal(Dec("QTDNEG"), Dec("VLRUNIT"),
                                           EhCupomFiscal() && dm && dm->ChavesDV.TruncaTotalItem));
}

void TfrmNotaItensGrade::VerificaItemNaTransacao(bool iniciouTransacao) {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  const int produto = ProdutoAtual();
  // The typed ICMS and ST rows of step 52, inside the store's transaction.
  EscreveImpostosDigitados();
  // 73. A raw material's lot numbered by the store that opened the
  // transaction.
  if (TdmNumeracaoMotor* motor = MotorNumeracao();
      motor && iniciouTransacao && CampoTOP("ADIARATUALEST") == QLatin1String("N") &&
      CampoTOP("MPNUMAUTLOTE") == QLatin1String("S") && dmProd &&
      dmProd->TipContEst(produto).trimmed() == QLatin1String("L") && dmProd->UsoProd(produto).trimmed() == QLatin1String("M") &&
      Campo("CONTROLE").AsString().trimmed().isEmpty() && Campo("ATUALESTOQUE").AsInteger() == 1) {
    QString lote;
    motor->ProximoLoteMP(lote);
    Poe("CONTROLE", lote);
    GuardaLoteGerado();
  }
  // 74. A lot chosen from the stock when automatic lots apply.
  if (UsaLoteAutomatico()) AtribuiLoteAutomatico();
  // 75. The destination lot again.
  if (db::Field* dest = dsetSingle->FindField(QStringLiteral("CONTROLEDEST")); dest && EhTransferencia) {
    // (Where the destination lot is the mirror item's, shown beside the
    // item, the steps after the store write it.)
    if (dest->AsString().trimmed().isEmpty() && !dest->IsCalculated()) Poe("CONTROLEDEST", Campo("CONTROLE").AsString());
    if (!dest->AsString().trimmed().isEmpty() && dmProd &&
        dmProd->TipContEst(produto).trimmed() == QLatin1String("L") && dest->AsString() != Campo("CONTROLE").AsString())
      GeraErro(QString::fromUtf8(frmNotaItensChecagens::kLoteDestino), false);
  }
  // 76. and 77.
  if (Campo("BASEIPI").IsNull()) Poe("BASEIPI", 0);
  if (dm) {
    Poe("DTALTER", os::ToQDateTime(dm->DataHoraServidor()));
    Poe("CODUSU", dm->CodUsuLogado);
  }
  if (Ligado(QStringLiteral("INDUSTVID"))) UltimoCavalete = Campo("CODCAV").AsInteger();
  UltimoProduto = produto;
  // 78. Purchases of products that may be bought.
  if (EhCompra &&
      Cadastro(QStringLiteral("SELECT PERMCOMPPROD FROM TGFPRO WHERE CODPROD = :C"), produto).toString().trimmed() ==
          QLatin1String("N"))
    throw Exception(QStringLiteral("Produto ") + QString::number(produto) + QString::fromUtf8(" não permite compra."));
}

void TfrmNotaItensGrade::FocaCampo(const char* campo) {
  if (!gri1 || !modelo) return;
  for (int c = 0; c < modelo->columnCount(); ++c)
    if (db::Field* f = modelo->FieldAt(c); f && f->FieldName() == QLatin1String(campo)) {
      gri1->setCurrentIndex(modelo->index(std::max(0, dsetSingle->CurrentRow()), c));
      return;
    }
}

void TfrmNotaItensGrade::ValidaEmpresaItem() {
  if (!TfrmNotaItensGrade::DmAtivo()) return;
  if (!DmEst().PedidoComPrecoParceiro(CampoCab("TIPMOV"), static_cast<int>(CampoCab("CODTIPOPER").toLongLong())))
    return;
  const qint64 empresa = Campo("CODEMP").AsInteger();
  if (empresa == 0) {
    FocaCampo("CODEMP");
    throw Exception(QString::fromUtf8(" É preciso escolher uma empresa para o item."));
  }
  if (MarcaOrigens != QLatin1String("E") || empresa == CampoCab("CODEMP").toLongLong()) return;
  if (!queOrigFat->Active() || !queOrigFat->Locate(QStringLiteral("CODEMP"), {empresa})) {
    FocaCampo("CODEMP");
    throw Exception(QString::fromUtf8(" Empresa inválida! "));
  }
}

bool TfrmNotaItensGrade::ValidaAlteracaoDAV(qint64 nuNota, bool verifica) {
  db::Query q(nullptr, &dsetSingle->Database());
  q.SQL = {QStringLiteral("SELECT 1 FROM TGFACT WHERE NUNOTA = :NUNOTA AND OCORRENCIAS LIKE :IMPRESSAO")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
  q.ParamByName(QStringLiteral("IMPRESSAO")).SetValue(QString::fromUtf8("IMPRESSÃO DE PEDIDO%"));
  q.Open();
  if (verifica && !q.IsEmpty())
    throw Exception(QString::fromUtf8("A alteração de DAV após a impressão é vedada, conforme determinação da SEF."));
  return false;
}

void TfrmNotaItensGrade::ValidaSerieCartao() {
  const int produto = ProdutoAtual();
  if (!(EhCompra || EhVenda || EhTransferencia) || produto <= 0 || !dmProd ||
      dmProd->TipContEst(produto).trimmed() != QLatin1String("C"))
    return;
  struct TExigido {
    const char* campo;
    const char* falta;
  };
  for (const TExigido& e : {TExigido{"CONTROLE", "Informe o Controle do Cartão."},
                            TExigido{"SERIEINICIAL", "Informe a Série Inicial do Cartão."},
                            TExigido{"SERIEFINAL", "Informe a Série Final do Cartão."}})
    if (Campo(e.campo).AsString().trimmed().isEmpty()) {
      FocaCampo(e.campo);
      throw Exception(QString::fromUtf8(e.falta));
    }
  const int tamLote = dmProd->TamLote(produto), tamSerie = dmProd->TamSerie(produto);
  if (Campo("CONTROLE").AsString().size() > tamLote) {
    FocaCampo("CONTROLE");
    throw Exception(QString::fromUtf8("O tamanho do Controle deve conter entre 1 e %1 dígitos. ").arg(tamLote));
  }
  if (Campo("SERIEINICIAL").AsString().size() > tamSerie) {
    FocaCampo("SERIEINICIAL");
    throw Exception(QString::fromUtf8("O tamanho da Série Inicial deve conter entre 1 e %1 dígitos. ").arg(tamSerie));
  }
  if (Campo("SERIEFINAL").AsString().size() > tamSerie) {
    FocaCampo("SERIEFINAL");
    throw Exception(QString::fromUtf8("O tamanho da Série Final deve conter entre 1 e %1 dígitos. ").arg(tamSerie));
  }
  // The series read as numbers; a series that is no number counts as 0.
  const auto numero = [this](const char* c) {
    return Decimal::DeTexto(Campo(c).AsString().trimmed()).value_or(Decimal());
  };
  if (numero("SERIEFINAL") - numero("SERIEINICIAL") + Decimal::Inteiro(1) != Dec("QTDNEG").Arredonda(0))
    throw Exception(
        QString::fromUtf8("Valores informados nos intervalos da série inicial e série final diverge da quantidade."));
}

void TfrmNotaItensGrade::ValidaAlteracaoUnidade() {
  if (!TfrmNotaItensGrade::DmAtivo() || dsetSingle->State() != db::DataSetState::Edit) return;
  if (Campo("CODVOL").AsString() == ValoresIniciais.codVol) return;
  if (DmEst().TemEntrega(NuNota(), static_cast<int>(Campo("SEQUENCIA").AsInteger())))
    throw Exception(QString::fromUtf8("Já existe Qtde. Entreque. A Unidade não pode ser alterada."));
}

void TfrmNotaItensGrade::ValidaLocalBloqueadoTransf() {
  if (!EhTransferencia) return;
  const QString local = Campo("CODLOCALORIG").AsString().trimmed();
  for (const QString& linha : Texto(QStringLiteral("LOCAISBLOQTRANS")).split(QRegularExpression(QStringLiteral("\r?\n"))))
    if (!linha.trimmed().isEmpty() && linha.trimmed() == local)
      throw Exception(
          QString::fromUtf8("Não é permitido incluir/alterar/excluir item com local [%1] em transferências.").arg(linha));
}

bool TfrmNotaItensGrade::TemPlanejamento(qint64 nuNota) {
  return dsetSingle->Database()
      .SelectValue(QStringLiteral("SELECT 1 FROM TGFPPL WHERE NUNOTAORIG = :NUNOTA"),
                   {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
      .isValid();
}
