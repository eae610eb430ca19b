// The first checks of an item's store, in their order: a DAV already
// printed, card series against the quantity, an order with a production
// plan, locations barred from transfers; on both engines.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <QMessageBox>
#include <QTableView>
#include <QVBoxLayout>

#include "commercial/noteheader/frmProvEntrega.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "tests/support/Fotos.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/ErrosDoTeste.h"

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

// The first checks on the item's own columns: the trapezium of a group that
// asks for it, a promotional discount keeping the price, the lot that
// LOTAUTCENT demands where the group does not check stock, a date typed as
// zero stored as no date.
TEST_P(NoteItemsStoreChecagens, ChecagensDasColunasDoItem) {
  struct Caso {
    const char* nome;
    QVariantMap logicos, prod, valores;
    const char* mensagem;
  } casos[] = {
      {"trapézio sem valor", {}, {{"CODGRUPOPROD", 5}}, {{"AD_TRAPEZIO", 0}}, "Informe o valor do Trapézio."},
      {"trapézio com valor", {}, {{"CODGRUPOPROD", 5}}, {{"AD_TRAPEZIO", 2}}, ""},
      {"desconto promocional com outro preço", {}, {}, {{"AD_TEMDESCPROM", "S"}, {"VLRCUS", 9}},
       "Produto com desconto Promocional, não pode alterar valor unitário."},
      {"desconto promocional no preço", {}, {}, {{"AD_TEMDESCPROM", "S"}, {"VLRCUS", 10}}, ""},
      {"lote exigido pelo LOTAUTCENT", {{"LOTAUTCENT", "S"}}, {{"CODGRUPOPROD", 5}, {"TIPCONTEST", "L"}},
       {{"CONTROLE", " "}, {"AD_TRAPEZIO", 1}},
       "Não é possível inserir o produto sem informar o lote quando o parâmetro LOTAUTCENT estiver ligado e o grupo "
       "de produtos não estiver validando estoque."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    for (auto it = c.logicos.cbegin(); it != c.logicos.cend(); ++it)
      ParamLogico(it.key(), it.value().toString().toLatin1().constData());
    // AD_TRAPEZIO comes with the data model (the production lots read it).
    Exec(QStringLiteral("ALTER TABLE TGFITE ADD COLUMN AD_TEMDESCPROM CHAR(1)"));
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 5}, {"DESCRGRUPOPROD", "GRUPO 5"}, {"VALEST", "N"},
                                       {"INFTRAPEZIO", "S"}});
    Prepara(QStringLiteral("V"), {}, c.prod);
    EXPECT_EQ(GravaItem(c.valores), QString::fromUtf8(c.mensagem));
  }
  Recria();
  Prepara(QStringLiteral("V"));
  EXPECT_EQ(GravaItem({{"DTINICIO", QDateTime(QDate(1899, 12, 30), QTime(0, 0))}}), QString());
  EXPECT_TRUE(Valor(QStringLiteral("SELECT DTINICIO FROM TGFITE WHERE NUNOTA = 10")).isNull());
}

// Unit, quantity, total and price: an item in a unit of its product, with a
// quantity (unless the TOP of TOPQTDZERO), a total (unless ACEITARVLRZERO),
// a price on a sale (unless ACEITARUNITZERO or a storage product), in
// multiples of the product's minimum grouping.
TEST_P(NoteItemsStoreChecagens, QuantidadesEPrecos) {
  struct Caso {
    const char* nome;
    QVariantMap logicos, inteiros, top, prod, valores;
    const char* mensagem;
  } casos[] = {
      {"preço zero recusado", {{"ACEITARVLRZERO", "S"}, {"ACEITARUNITZERO", "N"}}, {}, {}, {},
       {{"VLRUNIT", 0}, {"VLRTOT", 0}}, "Produto sem preço de tabela, não pode ser vendido."},
      {"preço zero do produto de armazenagem", {{"ACEITARVLRZERO", "S"}, {"ACEITARUNITZERO", "N"}},
       {{"CODPRODARMCLI", 100}}, {}, {}, {{"VLRUNIT", 0}, {"VLRTOT", 0}}, ""},
      {"preço zero aceito", {{"ACEITARVLRZERO", "S"}}, {}, {}, {}, {{"VLRUNIT", 0}, {"VLRTOT", 0}}, ""},
      {"total zero", {}, {}, {}, {}, {{"VLRUNIT", 0}, {"VLRTOT", 0}}, "Total deve ser diferente de zero."},
      {"quantidade zero", {}, {}, {}, {}, {{"QTDNEG", 0}}, "Quantidade deve ser informada."},
      {"quantidade e total zero na TOP de TOPQTDZERO", {}, {{"TOPQTDZERO", 1}}, {}, {},
       {{"QTDNEG", 0}, {"VLRTOT", 0}}, ""},
      {"preço negativo", {}, {}, {}, {}, {{"VLRUNIT", -1}, {"VLRTOT", -10}},
       "Valor unitário não pode ser menor que zero."},
      {"unidade de outro produto", {}, {}, {}, {}, {{"CODVOL", "CX"}}, "Unidade inválida."},
      {"múltiplo de 0,5", {}, {}, {{"VALIDAAGRUPMIN", "S"}}, {{"AGRUPMIN", 0.5}}, {{"QTDNEG", 1.5}, {"VLRTOT", 15}},
       ""},
      {"fora do múltiplo de 0,5", {}, {}, {{"VALIDAAGRUPMIN", "S"}}, {{"AGRUPMIN", 0.5}},
       {{"QTDNEG", 1.2}, {"VLRTOT", 12}}, "Deve ser negociado em múltiplos de 0,50."},
      {"agrupamento sem validar", {}, {}, {}, {{"AGRUPMIN", 0.5}}, {{"QTDNEG", 1.2}, {"VLRTOT", 12}}, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    for (auto it = c.logicos.cbegin(); it != c.logicos.cend(); ++it)
      ParamLogico(it.key(), it.value().toString().toLatin1().constData());
    for (auto it = c.inteiros.cbegin(); it != c.inteiros.cend(); ++it) ParamInteiro(it.key(), it.value().toLongLong());
    Prepara(QStringLiteral("V"), c.top, c.prod);
    EXPECT_EQ(GravaItem(c.valores), QString::fromUtf8(c.mensagem));
  }
}

// Locations, list controls, seller and executor, a repeated product, bonus
// and freight services.
TEST_P(NoteItemsStoreChecagens, LocaisControlesERepeticoes) {
  struct Caso {
    const char* nome;
    QVariantMap logicos, top, prod, valores;
    const char* mensagem;
  } casos[] = {
      {"produto por local sem local", {{"UTILIZALOCAL", "S"}}, {}, {{"USALOCAL", "S"}}, {{"CODLOCALORIG", 0}},
       "Local deve ser informado."},
      {"produto por local com local", {{"UTILIZALOCAL", "S"}}, {}, {{"USALOCAL", "S"}}, {{"CODLOCALORIG", 3}}, ""},
      {"local em produto sem local", {}, {}, {}, {{"CODLOCALORIG", 3}}, "Local não pode ser informado."},
      {"controle fora da lista", {}, {}, {{"TIPCONTEST", "S"}, {"LISCONTEST", "AZUL\r\nVERDE"}},
       {{"CONTROLE", "ROSA"}}, "Controle: \"ROSA\" não existe na lista."},
      {"controle da lista", {}, {}, {{"TIPCONTEST", "S"}, {"LISCONTEST", "AZUL\r\nVERDE"}}, {{"CONTROLE", "VERDE"}},
       ""},
      {"vendedor exigido", {}, {{"VENDITE", "S"}}, {}, {{"CODVEND", 0}}, "O vendedor deve ser informado para este item."},
      {"executante exigido", {}, {{"EXECITE", "S"}}, {}, {}, "O Executante deve ser informado para este item."},
      {"produto repetido", {}, {{"PRODREP", "N"}}, {}, {}, "Já existe na sequência 2."},
      {"repetido com outro controle", {}, {{"PRODREP", "N"}}, {}, {{"CONTROLE", "L2"}}, ""},
      {"repetido em outro local", {{"UTILIZALOCAL", "S"}}, {{"PRODREP", "N"}}, {{"USALOCAL", "S"}},
       {{"CODLOCALORIG", 3}}, ""},
      {"repetido permitido pela TOP", {}, {{"PRODREP", "S"}}, {}, {}, ""},
      {"serviço de frete", {}, {{"PEDFRETE", "S"}}, {}, {}, ""},
      {"bonificação proibida ao parceiro", {{"DESCBONIF", "S"}}, {}, {}, {{"VLRCUS", 10}, {"VLRDESCBONIF", 5}},
       "Bonificação proibida pelo cadastro de parceiro."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    for (auto it = c.logicos.cbegin(); it != c.logicos.cend(); ++it)
      ParamLogico(it.key(), it.value().toString().toLatin1().constData());
    ParamTexto(QStringLiteral("SERVFRET"), QStringLiteral("7\r\n100"));
    Prepara(QStringLiteral("V"), c.top, c.prod);
    Exec(QStringLiteral("UPDATE TGFPAR SET DESCBONIF = 'S' WHERE CODPARC = 50"));
    // A second item of the product where the TOP decides on repetitions.
    if (c.top.contains(QStringLiteral("PRODREP"))) Item(10, 2, 100, 1, 10, {{"VLRTOT", 10}});
    EXPECT_EQ(GravaItem(c.valores), QString::fromUtf8(c.mensagem));
  }
  // A freight order's item must be one of the freight services.
  Recria();
  ParamTexto(QStringLiteral("SERVFRET"), QStringLiteral("7"));
  Prepara(QStringLiteral("V"), {{"PEDFRETE", "S"}});
  EXPECT_EQ(GravaItem({{"QTDNEG", 2}}),
            QString::fromUtf8("A TOP é de \"Pedido de Frete\", deve-se usar somente o serviço informado no parâmetro "
                              "SERVFRET."));
  // An empty control is stored as one blank.
  Recria();
  Prepara(QStringLiteral("V"));
  EXPECT_EQ(GravaItem({{"CONTROLE", ""}}), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 10")).toString(), QStringLiteral(" "));
}

// Fiscal fields of the store: third parties' CFOP in and out of the state,
// CODTRIB 60 under a CFOP of other operations, the transgenic group of the
// lot, the unit the parameter forbids, fractional pieces, purchases of
// products that may not be bought.
TEST_P(NoteItemsStoreChecagens, CamposFiscaisNaGravacao) {
  struct Caso {
    const char* nome;
    const char* tipMov;
    QVariantMap top, prod, valores;
    bool interestadual;
    const char* campo;
    QVariant esperado;
    const char* mensagem;
  } casos[] = {
      {"terceiros interestadual", "V", {{"CODCFO_TERC", 5102}}, {}, {{"TERCEIROS", "S"}}, true, "CODCFO", 6102, ""},
      {"terceiros no estado", "V", {{"CODCFO_TERC", 5102}}, {}, {{"TERCEIROS", "S"}}, false, "CODCFO", 5102, ""},
      {"terceiros 6102 no estado", "V", {{"CODCFO_TERC", 6102}}, {}, {{"TERCEIROS", "S"}}, false, "CODCFO", 5102, ""},
      {"60 com 5999", "V", {}, {}, {{"CODTRIB", 60}, {"CODCFO", 5999}}, false, "CODTRIB", 90, ""},
      {"60 com 5405", "V", {}, {}, {{"CODTRIB", 60}, {"CODCFO", 5405}}, false, "CODTRIB", 60, ""},
      {"grupo transgênico do lote", "V", {{"ATUALTRANSG", 1}}, {}, {{"CONTROLE", "L1"}}, false, "GRUPOTRANSG", 4, ""},
      {"grupo transgênico sem a TOP", "V", {}, {}, {{"GRUPOTRANSG", 4}}, false, "GRUPOTRANSG", QVariant(), ""},
      {"peças fracionadas", "V", {}, {}, {{"QTDPECA", 1.5}}, false, nullptr, {},
       "O produto nro [100] não permite quantidades fracionadas no campo \"Qtd.Peças\"."},
      {"peças fracionadas permitidas", "V", {}, {{"QTDPECAFRAC", "S"}}, {{"QTDPECA", 1.5}}, false, nullptr, {}, ""},
      {"compra proibida", "C", {}, {{"PERMCOMPPROD", "N"}}, {{"QTDNEG", 2}}, false, nullptr, {},
       "Produto 100 não permite compra."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    Insere(QStringLiteral("TGAGTP"), {{"CODPROD", 100}, {"CONTROLE", "L1"}, {"GRUPOTRANSG", 4}});
    Prepara(QString::fromLatin1(c.tipMov), c.top, c.prod);
    aba->NotaInterestadual = c.interestadual;
    EXPECT_EQ(GravaItem(c.valores), QString::fromUtf8(c.mensagem));
    if (c.campo)
      EXPECT_EQ(Valor(QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = 10").arg(QLatin1String(c.campo))).toInt(),
                c.esperado.toInt());
    if (c.campo && !c.esperado.isValid())
      EXPECT_TRUE(Valor(QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = 10").arg(QLatin1String(c.campo))).isNull());
  }
  // The unit of parameter CODVOLPROIB, for a partner without a billing unit.
  Recria();
  ParamTexto(QStringLiteral("CODVOLPROIB"), QStringLiteral("UN"));
  Prepara(QStringLiteral("V"));
  EXPECT_EQ(GravaItem({{"QTDNEG", 2}}), QString::fromUtf8("Unidade não pode ser a mesma do parâmetro \"CODVOLPROIB\"."));
}

// On line, an edited item of a TOP with typed ICMS: unchanged values write
// no tax row; changed ones update the ICMS row and write the ST row, in the
// store's transaction.
TEST_P(NoteItemsStoreChecagens, ICMSDigitadoNaGravacao) {
  Prepara(QStringLiteral("C"), {{"CALCICMS", "D"}}, {},
          {{"BASEICMS", 100}, {"VLRICMS", 18}, {"ALIQICMS", 18}, {"CSOSN", 0}, {"BASESUBSTIT", 0}, {"VLRSUBST", 0}});
  Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 10}, {"SEQUENCIA", 1}, {"CODIMP", 1}, {"CODINC", 1}, {"BASERED", 100},
                                     {"VALOR", 18}, {"ALIQUOTA", 18}});
  EXPECT_EQ(GravaItem({{"OBSERVACAO", "sem mudança"}}), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = 10")).toInt(), 1);
  // Only the ST changed: its row is written, the ICMS row stays.
  EXPECT_EQ(GravaItem({{"BASESUBSTIT", 150}, {"VLRSUBST", 9}}), QString());
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR FROM TGFDIN WHERE NUNOTA = 10 AND CODIMP = 2")).toDouble(), 9);
  // ST rate (18 + 9) / 150 = 18 %, IVA 150 / 100.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ALIQUOTA FROM TGFDIN WHERE NUNOTA = 10 AND CODIMP = 2")).toDouble(), 18);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT IVA FROM TGFDIN WHERE NUNOTA = 10 AND CODIMP = 2")).toDouble(), 1.5);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = 10")).toInt(), 2);
  // The typed ICMS updates its row.
  EXPECT_EQ(GravaItem({{"VLRICMS", 12}, {"ALIQICMS", 12}}), QString());
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR FROM TGFDIN WHERE NUNOTA = 10 AND CODIMP = 1")).toDouble(), 12);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ALIQUOTA FROM TGFDIN WHERE NUNOTA = 10 AND CODIMP = 1")).toDouble(), 12);
  // A refusal after the rows were written takes them back with the item.
  Exec(QStringLiteral("UPDATE TGFPRO SET PERMCOMPPROD = 'N' WHERE CODPROD = 100"));
  aba->cadastro.clear();
  EXPECT_EQ(GravaItem({{"VLRICMS", 5}, {"ALIQICMS", 5}}), QString::fromUtf8("Produto 100 não permite compra."));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR FROM TGFDIN WHERE NUNOTA = 10 AND CODIMP = 1")).toDouble(), 12);
}

// With the use column shown (SEPARARITEMCAB on a sale), the store runs the
// use's rule again with the stored code: the item's own use passes, the
// same use of the product twice does not.
TEST_P(NoteItemsStoreChecagens, UsoDoItemNaGravacao) {
  ParamLogico(QStringLiteral("SEPARARITEMCAB"), "S");
  ParamLogico(QStringLiteral("ACEITARPRODREP"), "S");
  Prepara(QStringLiteral("V"));
  ASSERT_TRUE(aba->dsetSingle->FieldByName(QStringLiteral("USOPROD")).Visible);
  EXPECT_EQ(GravaItem({{"QTDNEG", 2}}), QString());
  Item(10, 2, 100, 1, 10, {{"VLRTOT", 10}, {"USOPROD", "F"}});
  EXPECT_EQ(GravaItem({{"QTDNEG", 3}}), QString());
  Exec(QStringLiteral("UPDATE TGFITE SET USOPROD = 'R' WHERE NUNOTA = 10 AND SEQUENCIA = 2"));
  EXPECT_EQ(GravaItem({{"QTDNEG", 4}}), QString::fromUtf8("Uso não pode ser repetido."));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toDouble(), 3);
}

// A transfer within one company from location 1 to location 1 of a product
// without control is refused only for a product kept by location.
TEST_P(NoteItemsStoreChecagens, TransferenciaParaOMesmoLocal) {
  struct Caso {
    const char* nome;
    const char* usaLocal;
    int origem, destino;
    const char* mensagem;
  } casos[] = {
      {"por local, mesmo local", "S", 1, 1, "Local de Destino não pode ser o mesmo da Origem."},
      {"por local, outro local", "S", 1, 2, ""},
      {"sem local", "N", 0, 0, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
    Prepara(QStringLiteral("T"), {}, {{"USALOCAL", c.usaLocal}}, {{"CODLOCALORIG", c.origem}});
    Exec(QStringLiteral("UPDATE TGFCAB SET CODEMPNEGOC = 1 WHERE NUNOTA = 10"));
    Item(10, -1, 100, 10, 10, {{"VLRTOT", 100}, {"CODLOCALORIG", c.destino}});
    Aba(10);
    ASSERT_TRUE(aba->EhTransferencia);
    EXPECT_EQ(GravaItem({{"QTDNEG", 10}, {"CODLOCALDEST", c.destino}}), QString::fromUtf8(c.mensagem));
  }
}

// With the note engine at hand, a stored item's ICMS is computed again by
// it (here a product without ICMS: no base, no value).
TEST_P(NoteItemsStoreChecagens, ICMSCalculadoPeloMotor) {
  Prepara(QStringLiteral("V"), {{"CALCICMS", "S"}}, {{"TEMICMS", "N"}}, {{"BASEICMS", 50}, {"VLRICMS", 9}});
  Motor();
  EXPECT_EQ(GravaItem({{"QTDNEG", 2}, {"VLRTOT", 20}}), QString());
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRICMS FROM TGFITE WHERE NUNOTA = 10")).toDouble(), 0);
}

// A sale under TOPTRANSFIE of a product kept by location: the item's
// company follows its location's company in the header's stock book, and
// the product must have stock there in either book.
TEST_P(NoteItemsStoreChecagens, EmpresaDoLocal) {
  struct Caso {
    const char* nome;
    int empresaCab, empresaLocal, empresaEstoque;
    qint64 esperada;
    const char* mensagem;
  } casos[] = {
      {"local 3, nota 503", 503, 3, 3, 503, ""},
      {"local 503, nota 3", 3, 503, 3, 3, ""},
      {"local 4, nota 3", 3, 4, 504, 4, ""},
      {"sem estoque no local", 3, 4, 7, 0, "Produto não encontrado p/este Local/Controle na tabela de Estoque."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
    ParamInteiro(QStringLiteral("TOPTRANSFIE"), 99);
    Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 5}, {"DESCRLOCAL", "LOCAL 5"}, {"AD_CODEMP", c.empresaLocal}});
    Estoque(100, 5, QStringLiteral(" "), 10, {{"CODEMP", c.empresaEstoque}});
    Prepara(QStringLiteral("V"), {{"ATUALEST", "B"}}, {{"USALOCAL", "S"}}, {{"CODEMP", c.empresaCab}, {"CODLOCALORIG", 5}});
    Exec(QStringLiteral("UPDATE TGFCAB SET CODEMP = :E WHERE NUNOTA = 10"), {{QStringLiteral("E"), db::BoundValue{c.empresaCab}}});
    Aba(10);
    EXPECT_EQ(GravaItem({{"QTDNEG", 2}}), QString::fromUtf8(c.mensagem));
    if (c.esperada != 0)
      EXPECT_EQ(Valor(QStringLiteral("SELECT CODEMP FROM TGFITE WHERE NUNOTA = 10")).toLongLong(), c.esperada);
  }
}

// A requisition of protective equipment: the equipment's rule for the
// employee is checked with the item's suffix, and an edited item keeps its
// product.
TEST_P(NoteItemsStoreChecagens, RequisicaoDeEPI) {
  Prepara(QStringLiteral("J"), {{"ATUALEST", "B"}});
  Produto(101);
  // The requisition takes stock out: both products are in stock.
  Estoque(100, 0, QStringLiteral(" "), 50);
  Estoque(101, 0, QStringLiteral(" "), 50);
  Insere(QStringLiteral("TGFEPI"), {{"CODEMP", 1}, {"CODPROD", 100}, {"CODFUNCAO", 1}, {"CODCENCUSINICIAL", 0},
                                     {"CODCENCUSFINAL", 999}});
  const QString msg = GravaItem({{"QTDNEG", 2}});
  EXPECT_TRUE(msg.startsWith(QStringLiteral("E.P.I: 100 "))) << msg.toStdString();
  EXPECT_TRUE(msg.endsWith(QString::fromUtf8("Este item não será efetivado."))) << msg.toStdString();
  // Another product in the requisition's item.
  Insere(QStringLiteral("TGFEPI"), {{"CODEMP", 1}, {"CODPROD", 101}, {"CODFUNCAO", 1}, {"CODCENCUSINICIAL", 0},
                                     {"CODCENCUSFINAL", 999}});
  EXPECT_EQ(GravaItem({{"CODPROD", 101}}), QString::fromUtf8("Não é permitido alteração de Produto em uma Requisição de "
                                                              "E.P.I."));
}

// With VORDALINE, a TOP that warns of compositions shows the product's
// composition once the item passes its checks; the item is stored.
TEST_P(NoteItemsStoreChecagens, AvisoDeComposicao) {
  ParamLogico(QStringLiteral("VORDALINE"), "S");
  Prepara(QStringLiteral("V"), {{"AVISARCOMP", "S"}});
  Produto(200, {{"DESCRPROD", "ACABAMENTO"}});
  Insere(QStringLiteral("TGFICP"), {{"CODPROD", 100}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 30000},
                                     {"CODMATPRIMA", 200}, {"QTDMISTURA", 2}, {"CODVOL", "UN"}});
  QStringList mostrados;
  const auto anterior = TfrmAviso::ExecutaModal;
  TfrmAviso::ExecutaModal = [&mostrados](TfrmAviso& a) {
    for (a.queComposicao->First(); !a.queComposicao->Eof(); a.queComposicao->Next())
      mostrados << a.queComposicao->FieldByName(QStringLiteral("DESCRPROD")).AsString();
    a.show();
    dvtest::Foto(a, "itens_aviso_composicao.png");
    a.hide();
    return 1;
  };
  const QString msg = GravaItem({{"QTDNEG", 2}});
  TfrmAviso::ExecutaModal = anterior;
  EXPECT_EQ(msg, QString());
  EXPECT_EQ(mostrados, QStringList{QStringLiteral("ACABAMENTO")});
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 10")).toDouble(), 2);
}

// A refused item stays in the grid with the values typed; the box shows the
// refusal.
TEST_P(NoteItemsStoreChecagens, ItemRecusadoComSuaMensagem) {
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  ParamLogico(QStringLiteral("ACEITARUNITZERO"), "N");
  Prepara(QStringLiteral("V"));
  aba->gri1->resize(900, 200);
  aba->dsetSingle->First();
  aba->dsetSingle->Edit();
  aba->Poe("VLRUNIT", 0);
  aba->Poe("VLRTOT", 0);
  const QString msg = Mensagem([this] { aba->dsetSingle->Post(); });
  EXPECT_EQ(msg, QString::fromUtf8("Produto sem preço de tabela, não pode ser vendido."));
  EXPECT_EQ(aba->dsetSingle->State(), db::DataSetState::Edit);
  EXPECT_FALSE(dm->dba.InTransaction());
  QMessageBox caixa(QMessageBox::Critical, QStringLiteral("Erro"), msg);
  QWidget tela;
  auto* v = new QVBoxLayout(&tela);
  v->addWidget(aba->gri1);
  v->addWidget(&caixa);
  tela.resize(900, 360);
  tela.show();
  QCoreApplication::processEvents();
  dvtest::Foto(tela, "itens_item_recusado.png");
  v->removeWidget(&caixa);
  caixa.setParent(nullptr);
  aba->gri1->setParent(pagina.get());
  aba->dsetSingle->Cancel();
}

// The items of an optical prescription on an order's products tab, stored
// through the whole item check: a lens for one eye once per batch (refused
// again with the order's message, nothing left in edit), a lens for either
// eye and a block the customer brings may repeat, the block at zero; the
// customer's own frame only once; a service on the services tab.
TEST_P(NoteItemsStoreChecagens, ItensDoReceituarioOtico) {
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");  // the customer's block and frame cost nothing
  Prepara(QStringLiteral("P"), {{"BASENUMERACAO", "V"}});
  Produto(300, {{"CODVOL", "UN"}, {"TIPCONTEST", "O"}});
  Produto(900, {{"CODVOL", "UN"}});
  Produto(401, {{"CODVOL", "UN"}, {"USOPROD", "S"}});
  Produto(500, {{"CODVOL", "UN"}});
  TfrmNotaItensGrade& a = Aba(10);
  auto linhas = [&](const QString& where) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10 AND ") + where).toLongLong();
  };
  auto adiciona = [&](const std::function<void()>& f) {
    const QString msg = Mensagem(f);
    EXPECT_FALSE(dm->dba.InTransaction());
    return msg;
  };
  EXPECT_EQ(adiciona([&] { a.AdicionaItemReceita(300, QLatin1Char('D'), false, QStringLiteral("LOTE64D"), 1); }), QString());
  EXPECT_EQ(linhas(QStringLiteral("CODPROD = 300 AND CONTROLE = 'LOTE64D' AND QTDNEG = 1 AND CODLOCALORIG = 0")), 1);
  EXPECT_EQ(adiciona([&] { a.AdicionaItemReceita(300, QLatin1Char('E'), false, QStringLiteral("LOTE64D"), 1); }),
            QStringLiteral("O produto 300 com controle 'LOTE64D' já existe nos itens do pedido.\n\rVocê deve excluir "
                           "toda combinação produto/controle antes de alterar o receituário."));
  EXPECT_EQ(a.dsetSingle->State(), db::DataSetState::Browse);
  EXPECT_EQ(adiciona([&] { a.AdicionaItemReceita(300, QLatin1Char('I'), false, QStringLiteral("LOTE64D"), 1); }), QString());
  EXPECT_EQ(linhas(QStringLiteral("CODPROD = 300")), 2);
  for (int vez = 0; vez < 2; ++vez)
    EXPECT_EQ(adiciona([&] { a.AdicionaItemReceita(900, QLatin1Char('D'), true, QStringLiteral(" "), 1); }), QString());
  EXPECT_EQ(linhas(QStringLiteral("CODPROD = 900 AND VLRUNIT = 0 AND VLRTOT = 0")), 2);
  for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(adiciona([&] { a.AdicionaArmacaoCliente(500); }), QString());
  EXPECT_EQ(linhas(QStringLiteral("CODPROD = 500 AND QTDNEG = 1")), 1);
  EXPECT_EQ(a.modelo->rowCount(), 6);  // the order's item and the five of the prescription
  // The ticked service goes on the services tab (the products tab refuses it).
  TfrmNotaItensGrade& s = Aba(10, TfrmNotaItens::TTipoAba::Servicos);
  EXPECT_EQ(adiciona([&] { s.AdicionaServicoReceita(401, 2); }), QString());
  EXPECT_EQ(linhas(QStringLiteral("CODPROD = 401 AND QTDNEG = 2 AND CONTROLE = ' '")), 1);
  EXPECT_EQ(s.modelo->rowCount(), 1);
}

DV_DB_TEST_SUITE(NoteItemsStoreChecagens);

}  // namespace checagens_itens_test
