#include <gtest/gtest.h>

#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/db/Connection.h"
#include "tests/notes/CorteTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class BillingExtensionsE2E_Corte : public CorteBaseTest {
 protected:
  // A confirmed sale 50 (TOP 20, stock out) of partner 5 to the recipient
  // 7, two items; TOP 20 ships with TOP 40 (a sales movement that moves
  // neither stock nor finance) whose model note 90 gives company 1, nature
  // 8 and series "2".
  void VendaComRemessa(const QVariantMap& topRemessa = {}) {
    TOP(20, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 0}, {"CODTIPOPERREM", 40}});
    QVariantMap r{{"ATUALEST", "N"},        {"ATUALFIN", 0},         {"NUNOTAMODELO", 90},
                  {"BASENUMERACAO", "V"},   {"TIPONUMERACAO", "F"},  {"CALCICMS", "N"},
                  {"ATUALLIVFIS", "N"},     {"PRECIFICA", "N"},      {"TRAVAFIMIMP", "N"},
                  {"CUPOMFISCAL", "N"}};
    r.insert(topRemessa);
    TOP(40, QStringLiteral("V"), r);
    Contador(QStringLiteral("VENDA"), 1, 70);
    Parceiro(5);
    Parceiro(7);
    Produto(100);
    Produto(101);
    Nota(90, 40, QStringLiteral("V"), {{"CODPARC", 9}, {"CODNAT", 8}, {"SERIENOTA", "2"}, {"PENDENTE", "N"}});
    Nota(50, 20, QStringLiteral("V"),
         {{"CODPARC", 5}, {"CODPARCDEST", 7}, {"STATUSNOTA", "L"}, {"NUMNOTA", 12}, {"VLRNOTA", 50.0}});
    Item(50, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"ATUALESTOQUE", -1}});
    Item(50, 2, 101, 3, 10, {{"STATUSNOTA", "L"}, {"ATUALESTOQUE", -1}});
  }
};

// (c) The checked quantities of order 10 go into a new order of the cut
// TOP: item 1 whole (and gone from the order), item 2 one of six. The new
// order is worth 50 of 100, so the header release of 100.00 moves 50.00
// and keeps 50.00; the item release of 60.00 moves 10.00 (1/6) and keeps
// 50.00. Nothing is gained or lost.
TEST_P(BillingExtensionsE2E_Corte, PedidoDeCorteDivideLiberacoes) {
  PedidoCorte();
  Liberacao(10, "TGFCAB", 3, 0, 100.0);
  Liberacao(10, "TGFITE", 4, 2, 60.0, 10);
  Motor();
  ASSERT_TRUE(Fat().GeraPedidoCorte(10, true, false));
  EXPECT_FALSE(dm->dba.InTransaction());

  auto outra = Outra();
  db::Connection& o = *outra;
  const qint64 nova = o.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA <> 10")).toLongLong();
  ASSERT_GT(nova, 0);
  const QString n = QString::number(nova);
  auto num = [&](const QString& sql) { return o.SelectValue(sql).toDouble(); };
  auto txt = [&](const QString& sql) { return o.SelectValue(sql).toString().trimmed(); };
  // The new order: cut TOP, released (EXIGELIB "N"), load order cleared.
  EXPECT_EQ(num("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = " + n), 30);
  EXPECT_EQ(txt("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = " + n), QStringLiteral("L"));
  EXPECT_EQ(num("SELECT ORDEMCARGA FROM TGFCAB WHERE NUNOTA = " + n), 0);
  EXPECT_EQ(num("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = " + n), 50);
  // Its items: numbered from 1, the checked quantities, the cut TOP's
  // stock rule, nothing checked any more.
  EXPECT_EQ(num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = " + n), 2);
  EXPECT_EQ(num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + n + " AND SEQUENCIA = 1"), 4);
  EXPECT_EQ(num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + n + " AND SEQUENCIA = 2"), 1);
  EXPECT_EQ(num("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = " + n + " AND SEQUENCIA = 2"), 10);
  EXPECT_EQ(num("SELECT SUM(ATUALESTOQUE) FROM TGFITE WHERE NUNOTA = " + n), 0);
  EXPECT_EQ(num("SELECT SUM(QTDCONFERIDA) FROM TGFITE WHERE NUNOTA = " + n), 0);
  // The order keeps what was not checked; the whole item 1 is gone.
  EXPECT_EQ(num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10"), 1);
  EXPECT_EQ(num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 2"), 5);
  EXPECT_EQ(num("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 2"), 50);
  EXPECT_EQ(num("SELECT QTDCONFERIDA FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 2"), 0);
  // The releases.
  const QString lib = QStringLiteral("SELECT %1 FROM TSILIB WHERE NUCHAVE = %2 AND TABELA = '%3'");
  EXPECT_DOUBLE_EQ(num(lib.arg("VLRATUAL", n, "TGFCAB")), 50.00);
  EXPECT_DOUBLE_EQ(num(lib.arg("VLRLIBERADO", n, "TGFCAB")), 50.00);
  EXPECT_DOUBLE_EQ(num(lib.arg("VLRANTERIOR", n, "TGFCAB")), 0);
  EXPECT_DOUBLE_EQ(num(lib.arg("VLRATUAL", "10", "TGFCAB")), 50.00);
  EXPECT_DOUBLE_EQ(num(lib.arg("VLRLIBERADO", "10", "TGFCAB")), 50.00);
  EXPECT_DOUBLE_EQ(num(lib.arg("VLRATUAL", n, "TGFITE")), 10.00);
  EXPECT_DOUBLE_EQ(num(lib.arg("VLRTOTAL", n, "TGFITE")), 10.00);
  EXPECT_DOUBLE_EQ(num(lib.arg("VLRLIMITE", n, "TGFITE")), 1.00);
  EXPECT_EQ(num(lib.arg("SEQUENCIA", n, "TGFITE")), 2);
  EXPECT_DOUBLE_EQ(num(lib.arg("VLRATUAL", "10", "TGFITE")), 50.00);
  EXPECT_DOUBLE_EQ(num(lib.arg("VLRTOTAL", "10", "TGFITE")), 50.00);
}

// (d) The shipment of the confirmed sale 50: a note of TOP 40 to the
// recipient 7 under the model note's nature and series, confirmed and
// numbered; the sale's NUREM names it; a sales-movement shipment serves
// nothing of the sale (links with QTDATENDIDA 0), which stays pending as
// it was.
TEST_P(BillingExtensionsE2E_Corte, RemessaGeradaEConfirmada) {
  VendaComRemessa();
  Motor();
  Fat().GeraRemessa(50, 40);
  EXPECT_FALSE(dm->dba.InTransaction());

  auto outra = Outra();
  db::Connection& o = *outra;
  const qint64 nova = o.SelectValue(QStringLiteral("SELECT NUREM FROM TGFCAB WHERE NUNOTA = 50")).toLongLong();
  ASSERT_GT(nova, 0);
  const QString n = QString::number(nova);
  auto num = [&](const QString& sql) { return o.SelectValue(sql).toDouble(); };
  auto txt = [&](const QString& sql) { return o.SelectValue(sql).toString().trimmed(); };
  EXPECT_EQ(num("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = " + n), 40);
  EXPECT_EQ(num("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = " + n), 7);
  EXPECT_EQ(num("SELECT CODNAT FROM TGFCAB WHERE NUNOTA = " + n), 8);
  EXPECT_EQ(txt("SELECT SERIENOTA FROM TGFCAB WHERE NUNOTA = " + n), QStringLiteral("2"));
  EXPECT_EQ(txt("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = " + n), QStringLiteral("L"));
  EXPECT_EQ(num("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = " + n), 71);
  EXPECT_EQ(num("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = " + n), 5);
  EXPECT_EQ(num("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = " + n + " AND NUNOTAORIG = 50"), 2);
  EXPECT_EQ(num("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = " + n + " AND NUNOTAORIG = 50"), 0);
  EXPECT_TRUE(script.script.Texts().contains(QStringLiteral("Nota de Remessa gerada. Número Único: ") + n))
      << script.script.Texts().join(" | ").toStdString();
  // The module's state is back to its defaults.
  EXPECT_FALSE(Fat().FaturandoRemessa);
  EXPECT_FALSE(Fat().RemessaAtual.has_value());
  EXPECT_FALSE(Fat().LigacaoSemAtendimento);
  EXPECT_EQ(Fat().NuNotaRemessaOrigem, 0);
}

// Multiplying order 20 by 3 makes two copies (header, both items and the
// internal kit link), under the site given; by 1 nothing. Every copy is
// checked: a TOP that forbids product 101 refuses the copy with its
// restriction, and the refused run undoes its own copies: nothing stays and
// no transaction is left open.
TEST_P(BillingExtensionsE2E_Corte, MultiplicacaoDePedido) {
  PedidoMultiplicar();
  TdmFaturamento& f = Fat();
  const QString pedidos = QStringLiteral("SELECT COUNT(*) FROM TGFCAB");
  f.MultiplicaPedido(20, 1, 0);
  EXPECT_EQ(Num(pedidos), 1);
  EXPECT_FALSE(dm->dba.InTransaction());

  f.MultiplicaPedido(20, 3, 4);
  EXPECT_FALSE(dm->dba.InTransaction());
  auto outra = Outra();
  db::Connection& o = *outra;
  auto num = [&](const QString& sql) { return o.SelectValue(sql).toDouble(); };
  EXPECT_EQ(num(pedidos), 3);
  EXPECT_EQ(num("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA <> 20 AND CODSITE = 4 AND CODPARC = 5"
                " AND VLRNOTA = 30 AND SERIENOTA = '1' AND STATUSNOTA = 'A'"),
            2);
  EXPECT_EQ(num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA <> 20"), 4);
  EXPECT_EQ(num("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA <> 20 AND CODPROD = 101"), 4);
  // Each copy links its own component to its own kit line.
  EXPECT_EQ(num("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA <> 20 AND NUNOTAORIG = NUNOTA AND SEQUENCIA = 2"
                " AND SEQUENCIAORIG = 1 AND QTDATENDIDA = 0"),
            2);
  EXPECT_EQ(num("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA <> NUNOTAORIG"), 0);

  // The TOP's item rule now forbids product 101: refused on the copy.
  Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", 10}, {"RESTRICAO", "N"}, {"TIPREST", "P"}, {"CODCOLREST", 101}});
  const QString erro = dvtest::MensagemDe([&] { f.MultiplicaPedido(20, 2, 0); });
  EXPECT_TRUE(erro.contains(QStringLiteral("TOP 10"))) << erro.toStdString();
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Num(pedidos), 3);
}

// The price warning: an order priced 10.00 whose product has no price now
// is told once, however many of its items differ; an order whose items
// still cost what they cost (0) is not.
TEST_P(BillingExtensionsE2E_Corte, AvisoDeVariacaoDePrecoUmaVez) {
  TOP(10, QStringLiteral("P"));
  ParamLogico(QStringLiteral("MOSTVARPRELOFAT"), "S");
  Parceiro(5);
  Produto(100);
  Nota(10, 10, QStringLiteral("P"), {{"CODPARC", 5}});
  Item(10, 1, 100, 1, 0);
  Nota(11, 10, QStringLiteral("P"), {{"CODPARC", 5}});
  Item(11, 1, 100, 1, 10);
  Item(11, 2, 100, 2, 10);
  Item(11, 3, 100, 3, 10);
  const QString aviso = QStringLiteral("Houve variação no preço de venda para alguns produtos.");
  Fat().VerificaVariacaoPreco(QStringLiteral("10"));
  EXPECT_FALSE(script.script.Texts().contains(aviso));
  Fat().VerificaVariacaoPreco(QStringLiteral("10, 11"));
  EXPECT_EQ(script.script.Texts().count(aviso), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT SUM(VLRUNIT) FROM TGFITE WHERE NUNOTA = 11")), 30) << "nothing changes";
}

DV_DB_TEST_SUITE(BillingExtensionsE2E_Corte);

}  // namespace
