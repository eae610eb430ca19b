// The first checks of an item's store, in their order: a DAV already
// printed, card series against the quantity, an order with a production
// plan, locations barred from transfers; on both engines.
#include <gtest/gtest.h>

#include "platform/db/Field.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Erros.h"

namespace checagens_itens_test {

class NoteItemsStoreChecagens : public ItensNotaTest {
 protected:
  // Note 10 of movement `tipMov` with item 1 of product 100 (10 units).
  void Prepara(const QString& tipMov, const QVariantMap& top = {}, const QVariantMap& prod = {},
               const QVariantMap& item = {}) {
    TOP(1, tipMov, top);
    TPV(1);
    QVariantMap p{{"CODVOL", "UN"}, {"DECVLR", 2}, {"DECQTD", 2}};
    p.insert(prod);
    Produto(100, p);
    Parceiro(50);
    Nota(10, 1, tipMov, {{"CODPARC", 50}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
    QVariantMap i{{"VLRTOT", 100}};
    i.insert(item);
    Item(10, 1, 100, 10, 10, i);
    Aba(10);
  }
};

// Cards: control and both series typed, within the product's lengths, and
// as many cards as the quantity (1001 to 1010 needs 10).
TEST_P(NoteItemsStoreChecagens, SerieDeCartoes) {
  struct Caso {
    const char* nome;
    QVariantMap valores;
    const char* mensagem;
  } casos[] = {
      {"1001 a 1010 com 10", {{"SERIEINICIAL", "1001"}, {"SERIEFINAL", "1010"}}, ""},
      {"1001 a 1010 com 9", {{"SERIEINICIAL", "1001"}, {"SERIEFINAL", "1010"}, {"QTDNEG", 9}},
       "Valores informados nos intervalos da série inicial e série final diverge da quantidade."},
      {"sem série final", {{"SERIEINICIAL", "1001"}, {"SERIEFINAL", " "}}, "Informe a Série Final do Cartão."},
      {"sem controle", {{"CONTROLE", " "}, {"SERIEINICIAL", "1001"}, {"SERIEFINAL", "1010"}},
       "Informe o Controle do Cartão."},
      {"série longa", {{"SERIEINICIAL", "10001"}, {"SERIEFINAL", "10010"}},
       "O tamanho da Série Inicial deve conter entre 1 e 4 dígitos. "},
      {"controle longo", {{"CONTROLE", "LOTE123"}, {"SERIEINICIAL", "1001"}, {"SERIEFINAL", "1010"}},
       "O tamanho do Controle deve conter entre 1 e 5 dígitos. "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    Prepara(QStringLiteral("V"), {}, {{"TIPCONTEST", "C"}, {"TAMLOTE", 5}, {"TAMSERIE", 4}}, {{"CONTROLE", "C1"}});
    EXPECT_EQ(GravaItem(c.valores), QString::fromUtf8(c.mensagem));
  }
}

TEST_P(NoteItemsStoreChecagens, DAVImpressoEPlanejamento) {
  // A DAV (TOP numbered as "A") printed once may not change.
  Prepara(QStringLiteral("V"), {{"BASENUMERACAO", "A"}});
  EXPECT_EQ(GravaItem({{"QTDNEG", 2}}), QString());
  Insere(QStringLiteral("TGFACT"),
         {{"NUNOTA", 10}, {"SEQUENCIA", 1}, {"OCORRENCIAS", QString::fromUtf8("IMPRESSÃO DE PEDIDO 10")}});
  EXPECT_EQ(GravaItem({{"QTDNEG", 3}}),
            QString::fromUtf8("A alteração de DAV após a impressão é vedada, conforme determinação da SEF."));
  // An order with a production plan.
  Recria();
  Prepara(QStringLiteral("P"));
  EXPECT_EQ(GravaItem({{"QTDNEG", 2}}), QString());
  Insere(QStringLiteral("TGFPPL"), {{"NUPLANEJ", 1}, {"NUNOTAORIG", 10}});
  EXPECT_EQ(GravaItem({{"QTDNEG", 3}}),
            QString::fromUtf8("Para alterar itens deste Pedido, deve-se excluir o Planejamento."));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 10")).toDouble(), 2);
}

// Price rules of the store: crop entries need a price, a fiscal coupon
// prints positive values with at most 3 decimals, a promotion keeps its
// price and takes no discount, a purchase-table item needs its table.
TEST_P(NoteItemsStoreChecagens, PrecosNaGravacao) {
  struct Caso {
    const char* nome;
    const char* tipMov;
    QVariantMap top, prod, valores;
    bool travado;
    const char* mensagem;
  } casos[] = {
      {"entrada de safra sem preço", "N", {}, {}, {{"VLRUNIT", 0}}, false, "Informe o valor unitário."},
      {"entrada de safra com preço", "N", {}, {}, {{"VLRUNIT", 5}}, false, ""},
      {"cupom com quantidade zero", "V", {{"CUPOMFISCAL", "S"}}, {}, {{"QTDNEG", 0}}, false,
       "Quantidade Negociada e Valor Unitário NÃO pode ser\r\nZERO ou NEGATIVO."},
      {"cupom com 4 casas no valor", "V", {{"CUPOMFISCAL", "S"}}, {{"DECVLR", 4}}, {{"QTDNEG", 2}}, false,
       "Impressora fiscal permite no máximo 3 casas decimais na \r\nquantidade e no valor unitário do "
       "produto/serviço."},
      {"abaixo do preço promocional", "V", {}, {}, {{"CODPROMO", 3}, {"VLRPROMO", 12}}, false,
       "Valor unitário não pode ser inferior ao preço Promocional."},
      {"desconto em promoção", "V", {}, {}, {{"CODPROMO", 3}, {"VLRPROMO", 8}, {"VLRDESC", 1}}, false,
       "Não pode aplicar desconto em promoção."},
      {"promoção no preço", "V", {}, {}, {{"CODPROMO", 3}, {"VLRPROMO", 10}}, false, ""},
      {"tabela do parceiro sem tabela", "C", {}, {}, {{"QTDNEG", 2}}, true,
       "Não foi encontrado o produto/serviço na tabela de preço para este parceiro/CR"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    Prepara(QString::fromLatin1(c.tipMov), c.top, c.prod);
    aba->PrecoUnitarioTravado = c.travado;
    EXPECT_EQ(GravaItem(c.valores), QString::fromUtf8(c.mensagem));
  }
  // Without a promotion its price is cleared.
  Recria();
  Prepara(QStringLiteral("V"), {}, {}, {{"VLRPROMO", 9}});
  EXPECT_EQ(GravaItem({{"QTDNEG", 2}}), QString());
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRPROMO FROM TGFITE WHERE NUNOTA = 10")).toDouble(), 0);
}

// The purchase request flag needs a TOP and a product that make requests;
// an order's expected delivery is not before its negotiation.
TEST_P(NoteItemsStoreChecagens, SolicitacaoDeCompraEEntrega) {
  struct Caso {
    const char* nome;
    QVariantMap top, prod;
    const char* mensagem;
  } casos[] = {
      {"TOP sem solicitação", {{"SOLCOMPRA", "N"}}, {{"SOLCOMPRA", "S"}},
       "O Campo Solicitação de Compra só pode ser\r\nmarcado se a TOP gerar solicitação de compra."},
      {"produto sem solicitação", {{"SOLCOMPRA", "S"}}, {{"SOLCOMPRA", "N"}},
       "O Campo Solicitação de Compra só pode ser\r\nmarcado se o Produto/Serviço permitir gerar solicitação de "
       "compra."},
      {"ambos com solicitação", {{"SOLCOMPRA", "S"}}, {{"SOLCOMPRA", "S"}}, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    Prepara(QStringLiteral("V"), c.top, c.prod);
    EXPECT_EQ(GravaItem({{"SOLCOMPRA", "S"}}), QString::fromUtf8(c.mensagem));
  }
  Recria();
  ParamLogico(QStringLiteral("VALM3DTENT"), "S");
  Prepara(QStringLiteral("P"), {}, {}, {{"M3", 1}});
  ASSERT_TRUE(aba->dsetSingle->FieldByName(QStringLiteral("DTINICIO")).Visible);
  EXPECT_EQ(GravaItem({{"DTINICIO", QDateTime(QDate(2000, 1, 1), QTime())}}),
            QString::fromUtf8("Dt.Prev.Entrega não pode ser menor que a data de negociação."));
}

// A location listed (one a line) as barred from transfers.
TEST_P(NoteItemsStoreChecagens, LocalBloqueadoEmTransferencias) {
  ParamTexto(QStringLiteral("LOCAISBLOQTRANS"), QStringLiteral("7\r\n12"));
  Prepara(QStringLiteral("V"), {}, {}, {{"CODLOCALORIG", 12}});
  aba->EhTransferencia = true;
  aba->dsetSingle->First();
  EXPECT_EQ(dvtest::MensagemDe([&] { aba->ValidaLocalBloqueadoTransf(); }),
            QString::fromUtf8("Não é permitido incluir/alterar/excluir item com local [12] em transferências."));
  aba->EhTransferencia = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { aba->ValidaLocalBloqueadoTransf(); }), QString());
}

DV_DB_TEST_SUITE(NoteItemsStoreChecagens);

}  // namespace checagens_itens_test
