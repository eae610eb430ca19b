/*
 * Tests the checks that decide whether a note or order may go on or first needs a liberation, kept
 * as a row in TSILIB. The base fixture replaces the request dialog with a callback that records
 * what was asked and stores a waiting row, so a later call meets that request as a stored one.
 * Derived fixtures add builders for their scenario; a test then calls Motor() and compares the
 * result or the raised message, the recorded requests and the stored rows. Loops over cases empty
 * the tables they fill first, because a row left behind would change the next answer.
 */
#include <gtest/gtest.h>

#include <optional>

#include "base/rotinas.h"
#include "platform/os/DateTime.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Requests are filed by a stand-in of the request dialog that records them
// and writes the waiting TSILIB row the dialog would write.
class RegrasLiberacoesTest : public MotorNotasTest {
 protected:
  // Derived fixtures rely on this base data: partner 7, products 1 and 2, and the recording
  // callback. A fixture that overrides SetUp has to call this one first, or its updates of partner
  // 7 would find no row.
  void SetUp() override {
    MotorNotasTest::SetUp();
    // Cost checking is switched on for company 1 here and, in Compra, on the TOP of the purchase.
    Exec(QStringLiteral("UPDATE TGFEMP SET VALCST = 'S', CSTVAL = 0 WHERE CODEMP = 1"));
    Parceiro(7);
    // The 5 is the tolerance that ToleranciaEstrita probes at 105 and 105.01, and QTDCST 3 sets
    // how many history rows HistoricoEMensagens averages. Product 2 gets no such settings, so it
    // can share a note without bringing a cost history of its own.
    Produto(1, {{"QTDCST", 3}, {"DIASCST", 30}, {"PERCTOLVARCST", 5}});
    Produto(2);
    // The callback captures this and fills the fixture's lists, so it is valid as long as the
    // fixture lives. It inserts without looking for an older row; a count of one after a renewal
    // therefore proves that the check itself removed the previous request.
    Motor().SolicitaLiberacao = [this](const TSolicitacaoLiberacao& s, const QString& titulo, bool trava) {
      pedidos << s;
      titulos << titulo;
      travas << trava;
      // CODUSULIB 0 with REPROVADO "N" is the waiting state. The text is cut to 255 characters for
      // the row, while pedidos keeps it whole, which is why the tests compare messages with
      // pedidos and not with the table.
      Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", s.NuChave},
                                        {"TABELA", s.Tabela},
                                        {"EVENTO", s.Evento},
                                        {"VLRATUAL", s.VlrAtual.Valor()},
                                        {"VLRLIMITE", s.VlrLimite.Valor()},
                                        {"VLRTOTAL", s.VlrTotal.Valor()},
                                        {"OBSERVACAO", s.Observacao.left(255)},
                                        {"CODUSULIB", 0},
                                        {"REPROVADO", "N"}});
    };
  }
  // A decided or waiting request already stored.
  void Lib(qint64 chave, int evento, const char* reprovado, int codUsuLib, double atual = 1, double liberado = 0,
           const char* tabela = "TGFCAB", const QString& obs = QString()) {
    // The three states come from two arguments: reprovado "S" is refused, whatever the user; "N"
    // with user 0 is waiting; "N" with a user is liberated, up to the value in liberado.
    QVariantMap c{{"NUCHAVE", chave},        {"TABELA", QString::fromLatin1(tabela)},
                  {"EVENTO", evento},        {"REPROVADO", QString::fromLatin1(reprovado)},
                  {"CODUSULIB", codUsuLib},  {"VLRATUAL", atual},
                  {"VLRLIBERADO", liberado}, {"OBSERVACAO", obs}};
    // A waiting request has no decision date, so DHLIB is left out for user 0.
    if (codUsuLib != 0) c.insert(QStringLiteral("DHLIB"), DtHr(2026, 12, 1));
    Insere(QStringLiteral("TSILIB"), c);
  }
  // Counts by key and event without looking at TABELA, so rows of TGFCAB, TGFITE and TGFADG with
  // the same key would be added together.
  int Libs(qint64 chave, int evento) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :N AND EVENTO = :E"),
                 {{QStringLiteral("N"), {chave}}, {QStringLiteral("E"), {evento}}})
        .toInt();
  }
  // A cost history row of product 1, company 1, so many days ago.
  void Custo(int diasAtras, double cusRep) {
    // Dated back from the current day because Compra dates its note today; fixed dates would drift
    // out of the product's 30 days as time passes.
    const TDateTime d = os::Date() - diasAtras;
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 1},
                                      {"CODEMP", 1},
                                      {"CODLOCAL", 0},
                                      {"CONTROLE", " "},
                                      {"DTATUAL", os::ToQDateTime(d)},
                                      {"CUSREP", cusRep}});
  }
  // These three lists grow together, one entry for each call of the callback, so the same index
  // describes the same request. They live in memory: a database rollback does not shorten them.
  QList<TSolicitacaoLiberacao> pedidos;
  QStringList titulos;
  QList<bool> travas;
};
// gtest instantiates TEST_P tests by fixture class, so each derived fixture below needs a line of
// its own; tests of a fixture without one would not run.
DV_DB_TEST_SUITE(RegrasLiberacoesTest);

// ---- cost against its history (event 56) -------------------------------------------------

// Purchase 500 of product 1 at the given unit price under a TOP that
// validates costs; the compared cost is the replacement cost, which for an
// item without formulas is its unit price.
class RegrasCustoMedioTest : public RegrasLiberacoesTest {
 protected:
  // Quantity 1 makes the item's total equal to its unit price. The purchase stores its own TOP 30,
  // so a test that calls this in a loop has to clear TGFTOP as well as the note.
  void Compra(double vlrUnit) {
    TOP(30, QStringLiteral("C"), {{"VALCST", "S"}});
    Nota(500, 30, QStringLiteral("C"), {{"CODPARC", 7}, {"DTNEG", QVariant(os::ToQDate(os::Date()))}});
    Item(500, 1, 1, 1, vlrUnit);
  }
};
DV_DB_TEST_SUITE(RegrasCustoMedioTest);

// Only a rise strictly above the tolerance asks; a fall never does.
TEST_P(RegrasCustoMedioTest, ToleranciaEstrita) {
  // Against a history cost of 100 with 5 % tolerance, 105 is exactly 5 % and passes, 105.01 is
  // just beyond it and asks. 40 is a 60 % fall, far outside the tolerance in size, which shows
  // that the direction counts.
  const struct {
    double vlrUnit;
    bool pede;
  } casos[] = {{105, false}, {105.01, true}, {40, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.vlrUnit);
    Exec(QStringLiteral("DELETE FROM TGFCUS"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFTOP"));
    // A request stored by the case before would be taken as this case's own, and a decided one
    // would silence the check.
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    pedidos.clear();
    Custo(2, 100);
    Compra(c.vlrUnit);
    // The result is true when a request was filed, not when the purchase is in order; the size of
    // pedidos confirms it.
    EXPECT_EQ(Motor().ValidaLiberacoesCompra(500), c.pede);
    EXPECT_EQ(pedidos.size(), c.pede ? 1 : 0);
  }
}

// QTDCST 3 reads the newest four rows (the fifth, much older cost stays
// out of the average); one row shows its date, more say "pela média".
TEST_P(RegrasCustoMedioTest, HistoricoEMensagens) {
  // Were the fifth row read, the average would be (4 x 100 + 1000) / 5 = 280 and the price of 120
  // would be a fall that asks nothing. With four rows it is 100, and (120 - 100) / 100 gives the
  // 20,00% of the message.
  Custo(1, 100);
  Custo(2, 100);
  Custo(3, 100);
  Custo(4, 100);
  Custo(5, 1000);
  Compra(120);
  ASSERT_TRUE(Motor().ValidaLiberacoesCompra(500));
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 56);
  EXPECT_EQ(pedidos[0].Tabela, QStringLiteral("TGFCAB"));
  EXPECT_EQ(pedidos[0].Observacao,
            QString::fromUtf8("Variação percentual do custo pela média: 20,00%\r\nProduto 1 PRODUTO 1\r\n"
                              "Custo histórico R$ 100,00\r\nCusto desta negociação R$ 120,00\r\n"));

  // The note stays as it is and the history shrinks to one row, so the change of wording comes
  // from the number of rows alone. The percentage is again 20, as the single cost is also 100.
  Exec(QStringLiteral("DELETE FROM TGFCUS"));
  Exec(QStringLiteral("DELETE FROM TSILIB"));
  Custo(3, 100);
  pedidos.clear();
  ASSERT_TRUE(Motor().ValidaLiberacoesCompra(500));
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Observacao, QString::fromUtf8("Variação percentual do custo: 20,00%\r\nData ") +
                                       os::ToQDate(os::Date() - 3).toString(QStringLiteral("dd/MM/yyyy")) +
                                       QString::fromUtf8("\r\nProduto 1 PRODUTO 1\r\nCusto histórico R$ 100,00\r\n"
                                                         "Custo desta negociação R$ 120,00\r\n"));
}

// A decided request is final; a waiting one is renewed while the deviation
// lasts and deleted when it is gone.
TEST_P(RegrasCustoMedioTest, VidaDaSolicitacao) {
  // A price of 150 against 100 is a 50 % rise, well past the tolerance, so a false result below
  // can come only from the stored request.
  Custo(2, 100);
  Compra(150);
  // Refused although no user is set: REPROVADO "S" is enough to make the request final. The check
  // returns false, files nothing and leaves the row; false therefore does not mean that the cost
  // was accepted.
  Lib(500, 56, "S", 0);
  EXPECT_FALSE(Motor().ValidaLiberacoesCompra(500));
  EXPECT_TRUE(pedidos.isEmpty());
  EXPECT_EQ(Libs(500, 56), 1);

  Exec(QStringLiteral("DELETE FROM TSILIB"));
  // Liberated by user 2, with the value covered: final as well, so nothing is asked again.
  Lib(500, 56, "N", 2, 1, 1);
  EXPECT_FALSE(Motor().ValidaLiberacoesCompra(500));
  EXPECT_TRUE(pedidos.isEmpty());
  EXPECT_EQ(Libs(500, 56), 1);

  Exec(QStringLiteral("DELETE FROM TSILIB"));
  // The old text marks the row. After the call there is still one row but with another text, so
  // the waiting request was replaced and not merely kept or doubled.
  Lib(500, 56, "N", 0, 1, 0, "TGFCAB", QStringLiteral("antigo"));
  EXPECT_TRUE(Motor().ValidaLiberacoesCompra(500));
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(Libs(500, 56), 1);
  EXPECT_NE(Valor(QStringLiteral("SELECT OBSERVACAO FROM TSILIB WHERE NUCHAVE = 500")).toString(),
            QStringLiteral("antigo"));

  // At 100 the price equals the history and the deviation is gone, which removes the waiting
  // request. The liberated one stored next stays under the same conditions: decisions are kept
  // even when their reason has disappeared.
  Exec(QStringLiteral("UPDATE TGFITE SET VLRUNIT = 100, VLRTOT = 100"));
  EXPECT_FALSE(Motor().ValidaLiberacoesCompra(500));
  EXPECT_EQ(Libs(500, 56), 0);
  Lib(500, 56, "N", 2, 1, 1);
  EXPECT_FALSE(Motor().ValidaLiberacoesCompra(500));
  EXPECT_EQ(Libs(500, 56), 1);
}

// ---- purchase against its order (events 57, 58, 59, 65) ------------------------------------

class RegrasPedidoNotaTest : public RegrasLiberacoesTest {
 protected:
  // Order 800 (TOP 40) with two items of 100; purchase 500 (TOP 30) linked
  // to them with the given quantities and unit prices.
  void PedidoENota(double qtd1, double qtd2, double vlr1 = 10, const QVariantMap& topCompra = {}) {
    // The two validation flags go to the order's TOP; the purchase's TOP gets just what the test
    // passes in topCompra. Tests of events 59 and 65 pass nothing there and still get their
    // request.
    TOP(40, QStringLiteral("O"), {{"VALCST", "S"}, {"VALPRZMEDCPA", "S"}});
    TOP(30, QStringLiteral("C"), topCompra);
    Nota(800, 40, QStringLiteral("O"), {{"CODPARC", 7}, {"VLRNOTA", 2000}});
    Item(800, 1, 1, 100, 10);
    Item(800, 2, 2, 100, 10);
    Nota(500, 30, QStringLiteral("C"), {{"CODPARC", 7}});
    Item(500, 1, 1, qtd1, vlr1);
    Item(500, 2, 2, qtd2, 10);
    // The links pair equal sequences, item 1 with item 1 and item 2 with item 2. The checks
    // against the order have no other connection between 500 and 800.
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 800}, {"SEQUENCIAORIG", 1}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 500}, {"SEQUENCIA", 2}, {"NUNOTAORIG", 800}, {"SEQUENCIAORIG", 2}});
  }
  // Issue and movement share one fixed day and the due date lies dias days later, so dias is the
  // title's term whatever day the test runs.
  void Titulo(int nuFin, qint64 nuNota, int dias, double valor) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin},
                                      {"CODEMP", 1},
                                      {"NUNOTA", nuNota},
                                      {"RECDESP", -1},
                                      {"CODPARC", 7},
                                      {"DTNEG", Dt(2026, 12, 1)},
                                      {"DTVENC", QVariant(QDate(2026, 12, 1).addDays(dias))},
                                      {"DHMOV", DtHr(2026, 12, 1)},
                                      {"VLRDESDOB", valor}});
  }
};
DV_DB_TEST_SUITE(RegrasPedidoNotaTest);

// Both rows beyond the tolerance are listed; the request carries the
// values of the row with the greatest variation (-30 %).
TEST_P(RegrasPedidoNotaTest, VariacaoDeQuantidade) {
  // 110 against 100 is +10 % and 70 against 100 is -30 %, both beyond 5 %. Unlike the cost check,
  // a shortfall counts here too, and the rows are ranked by the size of the variation without its
  // sign.
  PedidoENota(110, 70, 10, {{"PERCTOLVARQTD", 5}});
  EXPECT_TRUE(Motor().ValidaLiberacoesCompra(500));
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 58);
  // VlrTotal is the ordered quantity and VlrAtual the difference as a positive number: |70 - 100|
  // = 30. The text keeps the sign and lists the rows in item order, not by size.
  EXPECT_EQ(pedidos[0].VlrTotal, num::Dec(100));
  EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(30));
  EXPECT_EQ(pedidos[0].Observacao,
            QString::fromUtf8("Quantidade da nota acima da variação permitida sobre o pedido: 10,00%\r\n"
                              "Produto     1 PRODUTO 1\r\nQtde Pedido 100\r\nQtde Nota   110\r\n\r\n"
                              "Quantidade da nota acima da variação permitida sobre o pedido: -30,00%\r\n"
                              "Produto     2 PRODUTO 2\r\nQtde Pedido 100\r\nQtde Nota   70\r\n"));
}

// Event 65: rises above 0.1 % ask; 0.1 % or less, and falls, do not.
TEST_P(RegrasPedidoNotaTest, VariacaoDeCustoDoPedido) {
  // On the order's price of 10, 10.01 is exactly 0.1 % and passes, while 10.02 is 0.2 % and asks.
  // Quantities equal the ordered ones, so the quantity check has nothing to add to the count.
  const struct {
    double vlrUnit;
    bool pede;
  } casos[] = {{10.01, false}, {10.02, true}, {9, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.vlrUnit);
    for (const char* t : {"TGFVAR", "TGFITE", "TGFCAB", "TGFTOP", "TSILIB"})
      Exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    pedidos.clear();
    PedidoENota(100, 100, c.vlrUnit);
    EXPECT_EQ(Motor().ValidaLiberacoesCompra(500), c.pede);
    // ASSERT and not EXPECT, since the lines below read pedidos[0], which must exist.
    ASSERT_EQ(pedidos.size(), c.pede ? 1 : 0);
    if (!c.pede) continue;
    EXPECT_EQ(pedidos[0].Evento, 65);
    // Here the total is the order's unit price and the current value the rise per unit, 10.02 - 10
    // = 0.02.
    EXPECT_EQ(pedidos[0].VlrTotal, num::Dec(10));
    EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(0.02));
    EXPECT_TRUE(pedidos[0].Observacao.startsWith(
        QString::fromUtf8("Custo da nota diverge do custo do pedido: 0,20%\r\nProduto 1 PRODUTO 1\r\n")))
        << pedidos[0].Observacao.toStdString();
  }
}

// Average term: the titles' weighted term is kept on the note; the
// history of the partner's notes asks when it is longer beyond the
// tolerance; a purchase whose orders carry a term takes theirs.
TEST_P(RegrasPedidoNotaTest, PrazoMedio) {
  // The partner asks for two notes within 90 days, and the loop below supplies exactly two, each
  // with a term of 60.
  Exec(QStringLiteral("UPDATE TGFPAR SET QTDPEDPRZMED = 2, DIASPEDPRZMED = 90 WHERE CODPARC = 7"));
  TOP(40, QStringLiteral("O"), {{"VALPRZMEDCPA", "S"}, {"DIASTOLPRZMED", 5}});
  const QVariant hoje = QVariant(os::ToQDate(os::Date()));
  for (int n : {601, 602})
    Nota(n, 40, QStringLiteral("O"),
         {{"CODPARC", 7}, {"STATUSNOTA", "L"}, {"PRZMED", 60}, {"VLRNOTA", 100}, {"DTNEG", hoje}});
  Nota(500, 40, QStringLiteral("O"), {{"CODPARC", 7}, {"DTNEG", hoje}});
  // Equal values of 100 weigh the terms equally: (20 x 100 + 40 x 100) / 200 = 30. The note is
  // dated today but the titles carry their own fixed date, so the term has to be counted from the
  // titles' dates.
  Titulo(1, 500, 20, 100);
  Titulo(2, 500, 40, 100);
  // With true the call stores the term on the note but returns 0 and files nothing. With false,
  // below, it returns the term and asks, as 60 - 30 = 30 days is more than the tolerance of 5.
  EXPECT_EQ(Motor().ValidaPrazoMedioCompra(500, true), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT PRZMED FROM TGFCAB WHERE NUNOTA = 500")).toInt(), 30);
  EXPECT_TRUE(pedidos.isEmpty());
  EXPECT_EQ(Motor().ValidaPrazoMedioCompra(500, false), 30);
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 57);
  EXPECT_EQ(pedidos[0].Observacao,
            QString::fromUtf8("Variação do prazo pela média:\r\nPrazo médio fornecedor 60 dias.\r\n"
                              "Prazo desta negociação 30 dias."));

  // A purchase of orders with a term of their own skips the history.
  TOP(30, QStringLiteral("C"), {{"VALPRZMEDCPA", "S"}, {"DIASTOLPRZMED", 5}});
  Nota(510, 30, QStringLiteral("C"), {{"CODPARC", 7}, {"DTNEG", hoje}});
  Titulo(3, 510, 10, 100);
  // The order's term becomes 45 while the purchase's own title runs 10 days. Returning 45 shows
  // that the order wins over the title, and no request shows that the shorter title was not held
  // against the history. Neither note has items; the TGFVAR link is enough.
  Exec(QStringLiteral("UPDATE TGFCAB SET PRZMED = 45, VLRNOTA = 100 WHERE NUNOTA = 601"));
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 510}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 601}, {"SEQUENCIAORIG", 1}});
  pedidos.clear();
  EXPECT_EQ(Motor().ValidaPrazoMedioCompra(510, false), 45);
  EXPECT_TRUE(pedidos.isEmpty());
}

// Event 59: a purchase whose term is shorter than its order's asks.
TEST_P(RegrasPedidoNotaTest, PrazoDaNotaAbaixoDoPedido) {
  PedidoENota(100, 100);
  // The title's 30 days equal the order's term, so the first check passes. Moving the due date to
  // ten days after issue makes the note shorter than its order and triggers the request.
  Exec(QStringLiteral("UPDATE TGFCAB SET PRZMED = 30 WHERE NUNOTA = 800"));
  Titulo(1, 500, 30, 100);
  EXPECT_FALSE(Motor().ValidaLiberacoesCompra(500));
  Exec(QStringLiteral("UPDATE TGFFIN SET DTVENC = :D"), {{QStringLiteral("D"), {Dt(2026, 12, 11)}}});
  EXPECT_TRUE(Motor().ValidaLiberacoesCompra(500));
  // The check also writes the newly calculated term to the note, replacing the 30 of the first
  // call.
  EXPECT_EQ(Valor(QStringLiteral("SELECT PRZMED FROM TGFCAB WHERE NUNOTA = 500")).toInt(), 10);
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 59);
  EXPECT_EQ(pedidos[0].Observacao,
            QString::fromUtf8("Validação Prazo Pedido/Nota: \r\nNota 500 com prazo inferior ao do Pedido de nro único "
                              "800\r\nPrazo do pedido 30 dias.\r\nPrazo da nota   10 dias.\r\n"));
}

// Events 18 and 44 pass on a liberation that covers them; a reproved one
// refuses.
TEST_P(RegrasLiberacoesTest, LiberacoesExigidasPelaTOP) {
  TOP(10, QStringLiteral("P"));
  Nota(500, 10, QStringLiteral("P"), {{"VLRNOTA", 500}});
  // For event 44 the liberated 500 matches the note's value of 500. The later update leaves user
  // and value untouched and changes REPROVADO alone, so a reproval outweighs a liberated value
  // that would cover the note.
  Lib(500, 18, "N", 2, 1, 1);
  Lib(500, 44, "N", 2, 500, 500);
  EXPECT_TRUE(Motor().ValidaLiberacaoConfirmacao(500));
  EXPECT_TRUE(Motor().ValidaLiberacaoTOP(500));
  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'S' WHERE EVENTO = 44"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().ValidaLiberacaoTOP(500); }),
            QString::fromUtf8("Solicitação de Liberação reprovada."));
}

// ---- pending purchase orders (event 60) ----------------------------------------------------

TEST_P(RegrasLiberacoesTest, PedidosPendentes) {
  // The limit is 100 units pending for product 2, and the order under test counts towards it.
  Exec(QStringLiteral("UPDATE TGFPRO SET QTDPEDPEND = 100 WHERE CODPROD = 2"));
  TOP(40, QStringLiteral("O"), {{"QTDPENDVAL", "S"}});
  // Another open order of 80 with 10 already served: 70 pending.
  Nota(600, 40, QStringLiteral("O"));
  Item(600, 1, 2, 80, 1, {{"PENDENTE", "S"}});
  // Note 700 is not created; the link alone, with QTDATENDIDA 10, lowers what is pending on order
  // 600 from 80 to 70.
  Insere(QStringLiteral("TGFVAR"),
         {{"NUNOTA", 700}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 600}, {"SEQUENCIAORIG", 1}, {"QTDATENDIDA", 10}});
  Nota(500, 40, QStringLiteral("O"), {{"PENDENTE", "N"}});
  Item(500, 1, 2, 30, 1);
  // 70 + 30 = 100 reaches the limit and passes; with 40 the sum is 110 and the request is filed,
  // so the limit itself is still allowed.
  EXPECT_FALSE(Motor().ValidaLiberacoesCompra(500));
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 40 WHERE NUNOTA = 500"));
  EXPECT_TRUE(Motor().ValidaLiberacoesCompra(500));
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 60);
  EXPECT_EQ(pedidos[0].Observacao,
            QString::fromUtf8("Pedidos pendentes para o produto 2 PRODUTO 2 superior ao estipulado\r\n"
                              "Qtde máxima pendente 100\r\nQtde pendente com esta negociação 110\r\n\r\n"));
}

// ---- payment type's authorisation group (event 55) -----------------------------------------

class RegrasTipNegocTest : public RegrasLiberacoesTest {
 protected:
  // The note repeats the type's DHALTER in DHTIPVENDA, so code and date together match the TGFTPV
  // row. Partner 7 already exists and is updated, not inserted, which lets a loop call this again
  // once note, type and TOP are deleted.
  void Venda(const QVariant& grupoTipo, const QString& grupoParceiro, const char* valida = "S") {
    TOP(10, QStringLiteral("P"), {{"VALTIPNEGOCCONF", QString::fromLatin1(valida)}});
    Insere(QStringLiteral("TGFTPV"),
           {{"CODTIPVENDA", 3}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "PRAZO"}, {"GRUPOAUTOR", grupoTipo}});
    Exec(QStringLiteral("UPDATE TGFPAR SET GRUPOAUTOR = :G WHERE CODPARC = 7"),
         {{QStringLiteral("G"), {grupoParceiro}}});
    Nota(500, 10, QStringLiteral("P"), {{"CODPARC", 7}, {"CODTIPVENDA", 3}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  }
};
DV_DB_TEST_SUITE(RegrasTipNegocTest);

// The payment type's group must be one of the partner's one-character
// groups; an empty partner set holds none; a type without group never asks.
TEST_P(RegrasTipNegocTest, GrupoDoParceiro) {
  // The partner's text is read character by character: "10" holds the groups 1 and 0. Type group 1
  // is therefore found in it, but type group 10 is not, even though the texts are equal. The last
  // case would ask for group 2 but has the TOP's validation switched off.
  const struct {
    QVariant grupoTipo;
    const char* grupoParceiro;
    const char* valida;
    bool pede;
  } casos[] = {{1, "10", "S", false}, {1, "1", "S", false},          {10, "1", "S", true}, {10, "10", "S", true},
               {2, "", "S", true},    {QVariant(), "1", "S", false}, {2, "1", "N", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.grupoParceiro) + "/" + c.grupoTipo.toString().toStdString() + c.valida);
    for (const char* t : {"TGFCAB", "TGFTPV", "TGFTOP", "TSILIB"})
      Exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    pedidos.clear();
    Venda(c.grupoTipo, QString::fromLatin1(c.grupoParceiro), c.valida);
    // With nullptr for the error list the check files a request itself; the next test covers the
    // call with a list.
    EXPECT_EQ(Motor().ValidarTipNegoc(500, nullptr), c.pede);
    EXPECT_EQ(pedidos.size(), c.pede ? 1 : 0);
  }
}

TEST_P(RegrasTipNegocTest, PedidoEEstadosDaSolicitacao) {
  Venda(2, QStringLiteral("1"));
  QStringList erros;
  // Given a list, the check adds its message there with the prefix "Erro: " and files nothing, so
  // the result is false although the type is not authorised. Callers have to look at the list and
  // not at the result alone.
  EXPECT_FALSE(Motor().ValidarTipNegoc(500, &erros));
  EXPECT_EQ(erros, QStringList{QString::fromUtf8("Erro: Tip. Negociação não autorizado para o parceiro, solicite "
                                                 "autorização.")});
  EXPECT_TRUE(pedidos.isEmpty());

  // Without a list the same state files the request. The callback stores it as waiting, and the
  // calls below work on that row.
  ASSERT_TRUE(Motor().ValidarTipNegoc(500, nullptr));
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 55);
  EXPECT_EQ(pedidos[0].Observacao,
            QString::fromUtf8("Tip. Negoc.: 3 - PRAZO não autorizado para o Parceiro: 7 - PARCEIRO 7"));
  EXPECT_EQ(titulos[0], QString::fromUtf8("Solicitação de Autorização para Tip. Negoc."));
  EXPECT_TRUE(travas[0]);

  // Waiting, reproved, liberated.
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().ValidarTipNegoc(500, nullptr); }),
            QString::fromUtf8("Aguardando Liberação para o Tipo de Negociação."));
  // The stored request is changed in place to pass through its states. While it is reproved, a
  // call with a list reports the text with its prefix and a call without one raises the same text.
  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'S'"));
  erros.clear();
  EXPECT_FALSE(Motor().ValidarTipNegoc(500, &erros));
  EXPECT_EQ(erros, QStringList{QString::fromUtf8("Erro: Solicitação de Liberação para Tip. Negoc. não autorizado "
                                                 "reprovada.")});
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().ValidarTipNegoc(500, nullptr); }),
            QString::fromUtf8("Solicitação de Liberação para Tip. Negoc. não autorizado reprovada."));
  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'N', CODUSULIB = 2, DHLIB = :D"),
       {{QStringLiteral("D"), {DtHr(2026, 12, 2)}}});
  // Liberated: nothing is raised and nothing filed, so false now means that the note may pass. The
  // count stays at the one request from before.
  EXPECT_FALSE(Motor().ValidarTipNegoc(500, nullptr));
  EXPECT_EQ(pedidos.size(), 1);
}

// ---- pending, reproved and orphan liberations ------------------------------------------------

TEST_P(RegrasLiberacoesTest, PendentesReprovadasEItensExcluidos) {
  TOP(10, QStringLiteral("P"));
  Nota(500, 10, QStringLiteral("P"));
  Item(500, 1, 1, 1, 1);
  EXPECT_TRUE(Motor().SemLiberacaoPendente(500));
  // Liberated for the full 100 asked, so it is not pending; the next row, liberated for 90 of 100,
  // still is, even though a user decided it.
  Lib(500, 3, "N", 2, 100, 100);
  EXPECT_TRUE(Motor().SemLiberacaoPendente(500));
  Lib(500, 4, "N", 2, 100, 90);  // liberated below the value asked
  EXPECT_FALSE(Motor().SemLiberacaoPendente(500));
  Exec(QStringLiteral("DELETE FROM TSILIB"));
  // A request of the item table with the note's key holds the note back as well. It is waiting and
  // not reproved, so VerificaLiberacaoReprovada lets it pass until the reproved row is added.
  Lib(500, 5, "N", 0, 1, 0, "TGFITE");
  EXPECT_FALSE(Motor().SemLiberacaoPendente(500));
  EXPECT_NO_THROW(Motor().VerificaLiberacaoReprovada(500));
  Lib(500, 6, "S", 0);
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().VerificaLiberacaoReprovada(500); }),
            QString::fromUtf8("Solicitação de Liberação reprovada."));

  Exec(QStringLiteral("DELETE FROM TSILIB"));
  // The note has item 1 but no item 2. The event 10 row of sequence 2 is removed as an orphan,
  // while the event 11 row of the same sequence stays: the clean-up goes by event as well as by
  // missing item.
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 500}, {"TABELA", "TGFCAB"}, {"EVENTO", 10}, {"SEQUENCIA", 1}});
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 500}, {"TABELA", "TGFCAB"}, {"EVENTO", 10}, {"SEQUENCIA", 2}});
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 500}, {"TABELA", "TGFCAB"}, {"EVENTO", 11}, {"SEQUENCIA", 2}});
  Motor().ExcluiLiberacoesItensExcluidos(500);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE EVENTO = 10 AND SEQUENCIA = 1")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE EVENTO = 10 AND SEQUENCIA = 2")).toInt(), 0);
  EXPECT_EQ(Libs(500, 11), 1);
}

// ---- big-load discount -------------------------------------------------------------------

// Order 500 of net value 1,000.00 for partner 7 (validated); company
// thresholds 100 (10 %) and 200 (5 %).
class RegrasGrandeCargaTest : public RegrasLiberacoesTest {
 protected:
  // The base SetUp comes first because the updates below need its partner 7.
  void SetUp() override {
    RegrasLiberacoesTest::SetUp();
    ParamComerciais.UsaDescGrdCar = true;
    Exec(QStringLiteral("UPDATE TGFEMP SET PESOLIM01 = 100, PERCDESC01 = 10, PESOLIM02 = 200, PERCDESC02 = 5"));
    Exec(QStringLiteral("UPDATE TGFPAR SET VALDESCGRDCAR = 'S' WHERE CODPARC = 7"));
    TOP(10, QStringLiteral("P"));
  }
  // The load is passed as quantity. VLRTOT is set to 1000 explicitly so that the net value stays
  // exact when the unit price does not divide evenly, as with 1000 / 60.
  void Pedido(qint64 nuNota, double carga, double vlrDesc, double percProgExt = 0) {
    Nota(nuNota, 10, QStringLiteral("P"), {{"CODPARC", 7}});
    Item(nuNota, 1, 1, carga, 1000.0 / carga, {{"VLRTOT", 1000}});
    Insere(QStringLiteral("TGFDGC"),
           {{"NUNOTA", nuNota}, {"SEQUENCIA", 0}, {"VLRDESC", vlrDesc}, {"PERCDESCPROGEXT", percProgExt}});
  }
  // The refusal of the check (empty when it passes).
  std::optional<ELiberacaoPendente> Pendente(qint64 nuNota) {
    // Catches the pending refusal alone; another error, such as that of a reproved request, goes
    // on to the caller. The exception is returned by value, so its requests can still be read and
    // filed after the handler has ended.
    try {
      Motor().ValidaDescontoGrandeCarga(nuNota, 0);
    } catch (const ELiberacaoPendente& e) {
      return e;
    }
    return std::nullopt;
  }
};
DV_DB_TEST_SUITE(RegrasGrandeCargaTest);

// The allowed discount by load: strictly above each threshold, the second
// step on what the first left.
TEST_P(RegrasGrandeCargaTest, DescontoPermitidoPelaCarga) {
  // A load of 100 is not above the first threshold and allows 0. 150 allows 10 % of 1000 = 100.
  // 250 adds 5 % of the remaining 900 = 45, giving 145 and not the 150 that two steps on the full
  // value would give.
  const struct { double carga, permitido; } casos[] = {{100, 0}, {150, 100}, {250, 145}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.carga);
    for (const char* t : {"TGFDGC", "TGFITE", "TGFCAB", "TSILIB"})
      Exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    // The discount starts exactly at the limit, which passes, and one cent more is refused. The
    // request carries both figures, the allowed discount as limit and the given one as current
    // value.
    Pedido(500, c.carga, c.permitido);
    EXPECT_FALSE(Pendente(500).has_value());
    Exec(QStringLiteral("UPDATE TGFDGC SET VLRDESC = VLRDESC + 0.01"));
    const auto e = Pendente(500);
    ASSERT_TRUE(e.has_value());
    ASSERT_EQ(e->Solicitacoes.size(), 1);
    EXPECT_EQ(e->Solicitacoes[0].Evento, 50);
    EXPECT_EQ(e->Solicitacoes[0].VlrLimite, num::Dec(c.permitido));
    EXPECT_EQ(e->Solicitacoes[0].VlrAtual, num::Dec(c.permitido + 0.01));
  }
}

// The check leaves the caller's transaction and work alone and only
// raises; the owner rolls back and files the request afterwards.
TEST_P(RegrasGrandeCargaTest, PendenteNaoDesfazOTrabalhoDoChamador) {
  db::TransactionTicket tx;
  // Two refusals at once: 150 is above the 145 allowed for a load of 250 (event 50), and the extra
  // progressive percentage of 2 asks for event 51. The order is stored before the transaction
  // starts, so the rollback below leaves it in place.
  Pedido(500, 250, 150, 2);
  tx = dm->dba.StartTransaction();
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 777 WHERE NUNOTA = 500"));
  const auto e = Pendente(500);
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 500")).toDouble(), 777);
  EXPECT_TRUE(pedidos.isEmpty());
  EXPECT_EQ(::MensagemDe(*e),
            QString::fromUtf8("Validação de Grande Carga. \n\r50-Desconto de Grande Carga. \n\r51-Desconto Progressivo "
                              "Extra.\n\rAguardando Liberação de Limites."));
  ASSERT_EQ(e->Solicitacoes.size(), 2);
  EXPECT_EQ(e->Solicitacoes[1].Evento, 51);
  // The rollback has to come before the filing; requests written inside this transaction would be
  // undone with it.
  dm->Rollback(tx);
  Motor().ArquivaLiberacoesPendentes(*e);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(pedidos.size(), 2);
  EXPECT_EQ(Libs(500, 50), 1);
  EXPECT_EQ(Libs(500, 51), 1);
  // An approval that covers the discount lets the order pass.
  Exec(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = VLRATUAL, CODUSULIB = 2"));
  EXPECT_FALSE(Pendente(500).has_value());
  Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'S' WHERE EVENTO = 50"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().ValidaDescontoGrandeCarga(500, 0); }),
            QString::fromUtf8("Desconto de Grande Carga: Solicitação de Liberação reprovada."));
}

// Filing stops at the first failure and undoes what it filed.
TEST_P(RegrasGrandeCargaTest, ArquivarFalhaDesfazTudo) {
  Pedido(500, 250, 150, 2);
  const auto e = Pendente(500);
  ASSERT_TRUE(e.has_value());
  // Keeps a copy of the recording callback before it is replaced. Event 50 is passed on to it and
  // really inserted; event 51 then fails, so there is a stored row for the filing to undo.
  auto registra = Motor().SolicitaLiberacao;
  Motor().SolicitaLiberacao = [&](const TSolicitacaoLiberacao& s, const QString& t, bool trava) {
    if (s.Evento == 51) throw Exception(QString::fromUtf8("Cancelado a pedido do usuário."));
    registra(s, t, trava);
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().ArquivaLiberacoesPendentes(*e); }),
            QString::fromUtf8("Cancelado a pedido do usuário."));
  EXPECT_FALSE(dm->dba.InTransaction());
  // The table is counted and not pedidos, because the in-memory list still holds the request of
  // event 50 after the rollback.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB")).toInt(), 0);
}

// An associated order sums the loads of its association and always needs
// the association's liberation, for the current value.
TEST_P(RegrasGrandeCargaTest, PedidoAssociado) {
  // Each load of 60 stays below the first threshold of 100, while the two together make 120. The
  // discount is 0, so the refusal comes from the association and not from an excess.
  Pedido(500, 60, 0);
  Pedido(501, 60, 0);
  Insere(QStringLiteral("TGFADG"), {{"NUNOTA", 500}, {"NUASSOC", 9}});
  Insere(QStringLiteral("TGFADG"), {{"NUNOTA", 501}, {"NUASSOC", 9}});
  auto e = Pendente(500);
  ASSERT_TRUE(e.has_value());
  // The refusal carries no requests, so ArquivaLiberacoesPendentes would have nothing to file from
  // it. The liberation is looked up under the association's number 9 and table TGFADG, not under
  // the order.
  EXPECT_TRUE(e->Solicitacoes.isEmpty());
  EXPECT_TRUE(::MensagemDe(*e).contains(QString::fromUtf8("Associação de Pedidos. 50-Desconto de Grande Carga.")));
  Lib(9, 50, "N", 2, 100, 100, "TGFADG");
  EXPECT_FALSE(Pendente(500).has_value());
  // The current value rises to 120 while 100 stays liberated, so the approval no longer covers it
  // and the order is refused again.
  Exec(QStringLiteral("UPDATE TSILIB SET VLRATUAL = 120"));
  EXPECT_TRUE(Pendente(500).has_value());
}

// The confirmation is stored on order 500 alone; sale 600 gets it through its TGFVAR link to the
// order. With the parameter off the answer is false even though the mark is still stored.
TEST_P(RegrasGrandeCargaTest, DescontoConfirmado) {
  Pedido(500, 250, 100);
  TOP(20, QStringLiteral("V"));
  Nota(600, 20, QStringLiteral("V"));
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 600}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 500}, {"SEQUENCIAORIG", 1}});
  EXPECT_FALSE(Motor().GrandeCargaConfirmada(500));
  Exec(QStringLiteral("UPDATE TGFDGC SET CONFIRMADO = 'S'"));
  EXPECT_TRUE(Motor().GrandeCargaConfirmada(500));
  EXPECT_TRUE(Motor().GrandeCargaConfirmada(600));
  ParamComerciais.UsaDescGrdCar = false;
  EXPECT_FALSE(Motor().GrandeCargaConfirmada(500));
  // Without either setting there is no check at all.
  Exec(QStringLiteral("UPDATE TGFDGC SET VLRDESC = 999"));
  EXPECT_FALSE(Pendente(500).has_value());
  // With the parameter back on, 999 is far above the allowed 145 and is refused, although the
  // discount is still marked as confirmed: the mark does not replace the check. Turning off
  // LiberacaoEmTSILIB then stops the check with the parameter still on.
  ParamComerciais.UsaDescGrdCar = true;
  EXPECT_TRUE(Pendente(500).has_value());
  dm->ChavesDV.LiberacaoEmTSILIB = false;
  EXPECT_FALSE(Pendente(500).has_value());
}

}  // namespace
