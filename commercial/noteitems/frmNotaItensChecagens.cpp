// The checks an item passes before it is stored, in their order: company
// and billing origin, a printed DAV, card series, the partner's purchase
// table, unit after deliveries, locations barred from transfers, an order's
// production plan, crop entries' price, fiscal coupon limits, promotions,
// measures and executor rights.
#include <QTableView>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"

using num::Decimal;

void TfrmNotaItensGrade::VerificaItemAntesDeGravar() {
  // 1. and 2.
  ValidaEmpresaItem();
  if (CampoTOP("BASENUMERACAO") == QLatin1String("A")) ValidaAlteracaoDAV(NuNota(), true);
  // 4.
  ValidaSerieCartao();
  // 5. Items under the partner's purchase table come from that table.
  if (PrecoUnitarioTravado && Campo("NUTAB").IsNull())
    throw Exception(
        QString::fromUtf8("Não foi encontrado o produto/serviço na tabela de preço para este parceiro/CR"));
  // 7. and 8.
  ValidaAlteracaoUnidade();
  ValidaLocalBloqueadoTransf();
  if (CampoCab("TIPMOV") == QLatin1String("P") && TemPlanejamento(NuNota()))
    throw Exception(QString::fromUtf8("Para alterar itens deste Pedido, deve-se excluir o Planejamento."));
  const int produto = ProdutoAtual();
  // 9. A lot product's transfer cannot wait for the confirmation to move
  // stock when lots carry validity dates.
  if (EhTransferencia && dmProd && produto > 0 && dmProd->TipContEst(produto).trimmed() == QLatin1String("L") &&
      Ligado(QStringLiteral("LOTEDTVAL")) && CampoTOP("ADIARATUALEST") == QLatin1String("S"))
    throw Exception(QString::fromUtf8("Em uma transferência não é possível utilizar uma TOP que atualiza estoque na "
                                      "confirmação\rpois este produto utiliza controle por lote e o parâmetro "
                                      "\"LOTEDTVAL\" está ligado."));
  // 10. The expected delivery is not before the negotiation.
  if (db::Field* entrega = dsetSingle->FindField(QStringLiteral("DTINICIO"));
      entrega && entrega->Visible && Dec("M3") > Decimal() && !entrega->IsNull() && Cabecalho &&
      std::floor(entrega->AsDateTime()) < std::floor(Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime()))
    throw Exception(entrega->DisplayName() + QString::fromUtf8(" não pode ser menor que a data de negociação."));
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
  // 19. The quantity of a sale item in measures follows them.
  if (ItemComMedidas && EhVenda) CalculaQuantidadeM3();
  // 28.
  if (Ligado(QStringLiteral("EXECEXCL"))) VerificaAlteracaoExecutante();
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
