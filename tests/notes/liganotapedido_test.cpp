/*
 * Tests how a note's items are linked to the earlier notes they fulfil, such as sales to orders.
 * SetUp seeds orders of partner 5, the tests add the note to be linked, call TdmLigaNotaPedido on
 * it and read the resulting TGFVAR rows back through Links. Most expectations rest on one rule:
 * the oldest open order gives its quantity first and the next one covers the rest. The tests also
 * compare the shortage message of VerificaAtendimento literally and check that linking respects a
 * transaction the caller already opened.
 */
#include <gtest/gtest.h>

#include "commercial/notes/dmLigaNotaPedido.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

const QString kExige = QStringLiteral("A TOP Exige atendimento completo do pedido:");

// Partner 5 with liberated, pending orders of product 1: order 102 of 4
// (older) and order 101 of 8 (newer), plus orders that must never be taken
// (not liberated, another partner, header not pending, fully delivered,
// another product).
class LigaNotaPedidoTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Parceiro(5);
    Parceiro(6);
    Produto(1, {{"CODVOL", "UN"}, {"DESCRPROD", "PARAFUSO"}});
    Produto(2, {{"CODVOL", "UN"}});
    // Types P, V, O and C get two TOPs each, so a test can tell a choice made by type from one
    // made by TOP. The valid orders 102 and 101 use TOPs 10 and 11 for that reason.
    for (int t : {10, 11}) TOP(t, QStringLiteral("P"));
    for (int t : {20, 30}) TOP(t, QStringLiteral("V"));
    for (int t : {40, 41}) TOP(t, QStringLiteral("O"));
    for (int t : {50, 51}) TOP(t, QStringLiteral("C"));
    TOP(60, QStringLiteral("D"));
    Origem(102, 10, "P", 4, Dt(2026, 9, 1));
    // Discount and tax make this item worth 76 instead of 80. A value taken in proportion, 57 for
    // 6 of the 8 units, therefore differs from quantity times price, which would give 60.
    Origem(101, 11, "P", 8, Dt(2026, 10, 1), {{"VLRTOT", 80}, {"VLRDESC", 8}, {"VLRIPI", 4}});
    // Orders 103 to 107 are older than the two valid ones and hold 100 units each. If one slipped
    // through it would be served first and cover the whole note: a 10-unit sale would show
    // "103:10" instead of "101:6" and "102:4".
    Origem(103, 10, "P", 100, Dt(2026, 8, 1), {}, {{"STATUSNOTA", "A"}});
    Origem(104, 10, "P", 100, Dt(2026, 8, 1), {}, {{"CODPARC", 6}});
    Origem(105, 10, "P", 100, Dt(2026, 8, 1), {}, {{"PENDENTE", "N"}});
    Origem(106, 10, "P", 100, Dt(2026, 8, 1), {{"QTDENTREGUE", 100}});
    Origem(107, 10, "P", 100, Dt(2026, 8, 1), {{"CODPROD", 2}});
  }
  // A liberated, pending origin note of partner 5 with one item of product 1.
  void Origem(qint64 nuNota, int top, const char* tipMov, double qtd, const QVariant& dtNeg,
              const QVariantMap& item = {}, const QVariantMap& cab = {}) {
    QVariantMap c{{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"DTNEG", dtNeg}};
    // QMap::insert with a map overwrites keys already present, so the caller's values replace the
    // defaults above.
    c.insert(cab);
    Nota(nuNota, top, QString::fromLatin1(tipMov), c);
    // The item carries its own PENDENTE and STATUSNOTA. Orders 103 and 105 change the header
    // alone, so their exclusion has to come from the header's values.
    QVariantMap i{{"PENDENTE", "S"}, {"QTDENTREGUE", 0}, {"STATUSNOTA", "L"}, {"CODVOL", "UN"}};
    i.insert(item);
    Item(nuNota, 1, i.value(QStringLiteral("CODPROD"), 1).toInt(), qtd, 10, i);
  }
  // The note being linked, with one item of product 1.
  void Nova(qint64 nuNota, int top, const char* tipMov, double qtd) {
    Nota(nuNota, top, QString::fromLatin1(tipMov), {{"CODPARC", 5}});
    Item(nuNota, 1, 1, qtd, 10, {{"CODVOL", "UN"}});
  }
  // "origin:quantity" of the links of the note's item, in origin order.
  QStringList Links(qint64 nuNota, int seq = 1) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT NUNOTAORIG, QTDATENDIDA, STATUSNOTA FROM TGFVAR"
                                       " WHERE NUNOTA = :N AND SEQUENCIA = :S ORDER BY NUNOTAORIG")};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(nuNota);
    q.ParamByName(QStringLiteral("S")).SetAsInteger(seq);
    q.Open();
    QStringList r;
    // QString::arg writes a double in its short form, so a quantity of 4 reads "102:4" with no
    // decimals.
    for (; !q.Eof(); q.Next())
      r << QStringLiteral("%1:%2").arg(q.Fields(0).AsInteger()).arg(q.Fields(1).AsFloat());
    return r;
  }
};

TEST_P(LigaNotaPedidoTest, OldestOrderFirst) {
  Nova(200, 20, "V", 10);
  TdmLigaNotaPedido liga(*dm);
  liga.LigaItensPedidos(200, 0, 5, QStringLiteral("V"), false, false);
  // The note needs 10: order 102 is older and gives its 4, order 101 gives the other 6 of its 8.
  // Links sorts by origin number, so 101 is listed first although it was served second.
  EXPECT_EQ(Links(200), (QStringList{"101:6", "102:4"}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 200 AND STATUSNOTA = 'A'"
                                 " AND CUSATEND IS NULL AND ORDEMPROD IS NULL")).toInt(), 2);
  // With no transaction open beforehand, the linking must also leave none open behind it.
  EXPECT_FALSE(dm->dba.InTransaction());
  // A complete item is not linked again.
  liga.LigaItensPedidos(200, 0, 5, QStringLiteral("V"), false, false);
  EXPECT_EQ(Links(200), (QStringList{"101:6", "102:4"}));
  EXPECT_NO_THROW(liga.VerificaAtendimento(200, 0, false, TdmLigaNotaPedido::TiposOrigem(QStringLiteral("V"))));
  // Order 102 whole (40), 6 of the 8 of order 101 (80 - 8 + 4 = 76 x 6/8).
  EXPECT_DOUBLE_EQ(liga.ValorAtendido(200, 1, QStringLiteral("P")), 40 + 57);
  // The origin types are accepted as a bare letter or as a quoted list. This note is linked to
  // orders only, so types O and C add up to 0.
  EXPECT_DOUBLE_EQ(liga.ValorAtendido(200, 1, QStringLiteral("'O', 'C'")), 0);
  EXPECT_TRUE(liga.ItemTemLigacao(200, 1));
  EXPECT_FALSE(liga.ItemTemLigacao(200, 2));
}

TEST_P(LigaNotaPedidoTest, GrownItemAddsToItsLinksWithoutServingTwice) {
  Nova(200, 20, "V", 3);
  TdmLigaNotaPedido liga(*dm);
  liga.LigaItensPedidos(200, 1, 5, QStringLiteral("V"), false, false);
  EXPECT_EQ(Links(200), QStringList{"102:3"});
  // With 3 linked and 10 wanted, 7 are missing. Order 102 has only 1 of its 4 left, so its link
  // grows from 3 to 4 and order 101 supplies 6. Ignoring the note's own earlier link would take
  // order 102 twice.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 10 WHERE NUNOTA = 200"));
  liga.LigaItensPedidos(200, 1, 5, QStringLiteral("V"), false, false);
  EXPECT_EQ(Links(200), (QStringList{"101:6", "102:4"}));
}

TEST_P(LigaNotaPedidoTest, IncompleteItemsShownOrRaised) {
  Nova(200, 20, "V", 15);
  TdmLigaNotaPedido liga(*dm);
  liga.LigaItensPedidos(200, 0, 5, QStringLiteral("V"), false, true);
  // The two open orders hold 4 + 8 = 12 units, so an item of 15 lacks 3.
  const QString falta = kExige + QStringLiteral("\r\nProduto: \"PARAFUSO\" falta ligar 3 UN.");
  EXPECT_EQ(script.script.Last().text, falta);
  EXPECT_EQ(dvtest::MensagemDe([&] { liga.VerificaAtendimento(200, 0, false, QStringLiteral("P")); }), falta);
  // Any origin type: the same; a type without links: the whole quantity.
  EXPECT_EQ(dvtest::MensagemDe([&] { liga.VerificaAtendimento(200, 1, false, QStringLiteral("*")); }), falta);
  EXPECT_EQ(dvtest::MensagemDe([&] { liga.VerificaAtendimento(200, 1, false, QStringLiteral("'V'")); }),
            kExige + QStringLiteral("\r\nProduto: \"PARAFUSO\" falta ligar 15 UN."));

  // Note 200 has already linked all 12 units, yet note 201 is still expected to be fully linked:
  // another note's links alone do not use up an order here.
  Nova(201, 20, "V", 2.5);
  liga.LigaItensPedidos(201, 0, 5, QStringLiteral("V"), false, true);
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Todos os ítens estão ligados."));
}

TEST_P(LigaNotaPedidoTest, TwentyLinesAtMost) {
  Nota(800, 20, QStringLiteral("V"), {{"CODPARC", 5}});
  // The 21 items have no links, so each one lacks its whole quantity of 1. The message is cut
  // after 20 of them: heading, 20 item lines and "..." make 22 lines, and index 20 is the last
  // item line.
  for (int s = 1; s <= 21; ++s) Item(800, s, 1, 1, 10, {{"CODVOL", "UN"}});
  TdmLigaNotaPedido liga(*dm);
  const QStringList linhas =
      dvtest::MensagemDe([&] { liga.VerificaAtendimento(800, 0, false, QStringLiteral("*")); })
          .split(QStringLiteral("\r\n"));
  ASSERT_EQ(linhas.size(), 22);
  EXPECT_EQ(linhas.first(), kExige);
  EXPECT_EQ(linhas.at(20), QStringLiteral("Produto: \"PARAFUSO\" falta ligar 1 UN."));
  EXPECT_EQ(linhas.last(), QStringLiteral("..."));
}

TEST_P(LigaNotaPedidoTest, OriginTypeByNoteType) {
  // A sale return links to the sales, not to the orders.
  Origem(110, 20, "V", 5, Dt(2026, 11, 1));
  Nova(300, 60, "D", 2);
  TdmLigaNotaPedido liga(*dm);
  // Orders 101 and 102 are open for the same partner and product but are passed over. Only 2 of
  // the 5 units sold in note 110 are taken.
  liga.LigaItensPedidos(300, 0, 5, QStringLiteral("D"), false, false);
  EXPECT_EQ(Links(300), QStringList{"110:2"});
  // Notes of other types are not linked.
  Nova(301, 20, "T", 2);
  liga.LigaItensPedidos(301, 0, 5, QStringLiteral("T"), false, false);
  EXPECT_TRUE(Links(301).isEmpty());
  // The result is a quoted list ready for an SQL IN clause, or "*" when the note type sets no
  // limit on the origin.
  EXPECT_EQ(TdmLigaNotaPedido::TiposOrigem(QStringLiteral("D")), QStringLiteral("'P', 'V'"));
  EXPECT_EQ(TdmLigaNotaPedido::TiposOrigem(QStringLiteral("C")), QStringLiteral("'O', 'C'"));
  EXPECT_EQ(TdmLigaNotaPedido::TiposOrigem(QStringLiteral("E")), QStringLiteral("'C'"));
  EXPECT_EQ(TdmLigaNotaPedido::TiposOrigem(QStringLiteral("Q")), QStringLiteral("*"));
}

TEST_P(LigaNotaPedidoTest, ConsignmentTOPsOnlyForTheirCall) {
  ParamTexto(QStringLiteral("TOPCONSIGC"), QStringLiteral("51"));
  Origem(700, 40, "O", 1, Dt(2026, 7, 1));
  Origem(701, 41, "O", 2, Dt(2026, 7, 2));
  Origem(702, 50, "C", 2, Dt(2026, 7, 3));
  Origem(703, 51, "C", 2, Dt(2026, 7, 4));
  TdmLigaNotaPedido liga(*dm);
  Nova(600, 50, "C", 2);
  // With the consignment flag on, the origins are type C notes whose TOP is listed in TOPCONSIGC.
  // Note 702 is older but has TOP 50, so 703 with TOP 51 is used.
  liga.LigaItensPedidos(600, 0, 5, QStringLiteral("C"), true, false);
  EXPECT_EQ(Links(600), QStringList{"703:2"}) << "consignment purchases of TOP 51 only";
  Nova(601, 50, "C", 3);
  // With the flag off, the same note type goes to the O orders: 1 from the older 700, then 2 from
  // 701, whatever their TOPs.
  liga.LigaItensPedidos(601, 0, 5, QStringLiteral("C"), false, false);
  EXPECT_EQ(Links(601), (QStringList{"700:1", "701:2"})) << "purchase orders of every TOP";
}

TEST_P(LigaNotaPedidoTest, TOPListMustHoldCodesOnly) {
  // This value would close a bracketed list and add a condition that is true for every row. The
  // parameter must be refused by name before anything is linked.
  ParamTexto(QStringLiteral("TOPCONSIGV"), QStringLiteral("30) OR (1 = 1"));
  Nova(200, 20, "V", 10);
  TdmLigaNotaPedido liga(*dm);
  EXPECT_EQ(dvtest::MensagemDe([&] { liga.LigaItensPedidos(200, 0, 5, QStringLiteral("V"), true, false); }),
            QString::fromUtf8("Parâmetro TOPCONSIGV tem valores inválidos."));
  EXPECT_TRUE(Links(200).isEmpty());
  EXPECT_FALSE(dvtest::MensagemDe([&] { liga.VerificaAtendimento(200, 0, false, QStringLiteral("P') OR ('1")); })
                   .isEmpty());
}

TEST_P(LigaNotaPedidoTest, NewItemToTheNotesOrigins) {
  db::TransactionTicket tx;
  Nova(200, 20, "V", 10);
  // Gives order 101 a second item of another product, so the link made below has to pick the item
  // by product.
  Item(101, 2, 2, 50, 10, {{"PENDENTE", "S"}, {"CODVOL", "UN"}});
  TdmLigaNotaPedido liga(*dm);
  liga.LigaItensPedidos(200, 0, 5, QStringLiteral("V"), false, false);
  Item(200, 2, 1, 5, 10, {{"CODVOL", "UN"}});
  tx = dm->dba.StartTransaction();
  // Unlike LigaItensPedidos, this call does not split by what is left: item 1 already links 6 of
  // the 8 units of order 101, and the new item's 5 still go there whole.
  liga.LigaItemNotaOrigem(200, 1, 2, 5, QStringLiteral("A"));
  EXPECT_TRUE(dm->dba.InTransaction()) << "the caller's transaction stays the caller's";
  dm->dba.Commit(tx);
  // The lowest origin note first, the product's item only.
  EXPECT_EQ(Links(200, 2), QStringList{"101:5"});
  EXPECT_TRUE(liga.ItemTemLigacao(200, 2));
}

DV_DB_TEST_SUITE(LigaNotaPedidoTest);

}  // namespace
