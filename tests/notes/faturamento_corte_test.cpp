#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/servicos/IDmAtraso.h"
#include "base/servicos/IDmGeraFin.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "tests/notes/CorteTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// ---- cut orders -----------------------------------------------------------------------------

class FaturamentoCorteTest : public CorteBaseTest {};

// The ways a cut order is refused or not made, and the order that becomes
// its own cut order when everything was checked.
TEST_P(FaturamentoCorteTest, RecusasESemCorte) {
  struct Caso {
    const char* nome;
    const char* prepara;  // the statement that sets the case up
    bool usaTOPCorte;
    const char* erro;
    bool corte;
  };
  const Caso casos[] = {
      {"itens de outra empresa",
       "UPDATE TGFITE SET CODEMP = 2", true,
       "A Empresa 1 do Pedido está diferente da Empresa 2 dos Produtos", false},
      {"nada conferido",
       "UPDATE TGFITE SET QTDCONFERIDA = 0", true, "", false},
      {"conferido sem faturar",
       "UPDATE TGFITE SET FATURAR = 'N'", true, "", false},
      {"empresa fora de EMPUSAWIS",
       "UPDATE TSIPAR SET TEXTO = '7' WHERE CHAVE = 'EMPUSAWIS'",
       true, "", false},
      {"sem TOP de corte", "DELETE FROM TGFREP", true,
       "Não foi encontrado uma TOP destino para os pedidos de corte.", false},
      {"TOP de corte inativa",
       "UPDATE TGFTOP SET ATIVO = 'N' WHERE CODTIPOPER = 30",
       true, "Não foi encontrado uma TOP destino para os pedidos de corte.", false},
      {"TOP do próprio pedido", "DELETE FROM TGFREP", false,
       "", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TearDown();
    SetUp();
    PedidoCorte();
    Exec(QString::fromUtf8(c.prepara));
    Motor();
    bool r = false;
    EXPECT_EQ(dvtest::MensagemDe([&] { r = Fat().GeraPedidoCorte(10, c.usaTOPCorte, false); }),
              QString::fromUtf8(c.erro));
    EXPECT_EQ(r, c.corte);
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")), c.corte ? 2 : 1);
    if (c.corte) EXPECT_EQ(Num(QStringLiteral("SELECT MAX(CODTIPOPER) FROM TGFCAB")), 10);
  }
}

// Every quantity checked: the order itself takes the cut TOP and its items
// the cut TOP's stock rule, unchecked; no new order.
TEST_P(FaturamentoCorteTest, TudoConferidoViraOProprioCorte) {
  PedidoCorte();
  Exec(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = QTDNEG"));
  Motor();
  ASSERT_TRUE(Fat().GeraPedidoCorte(10, true, false));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = 10")), 30);
  EXPECT_EQ(Num(QStringLiteral("SELECT ORDEMCARGA FROM TGFCAB WHERE NUNOTA = 10")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10 AND QTDCONFERIDA = 0"
                               " AND ATUALESTOQUE = 0 AND RESERVA = 'N' AND FATURAR = 'S'")),
            2);
  EXPECT_EQ(Num(QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = 10")), 10);
}

// Starting prices: the item's starting row gives the price of both parts
// (and its discount per unit); a starting row of price 0 is not used.
TEST_P(FaturamentoCorteTest, PrecoInicialDoItem) {
  for (double inicial : {9.0, 0.0}) {
    SCOPED_TRACE(inicial);
    TearDown();
    SetUp();
    PedidoCorte();
    Exec(QStringLiteral("UPDATE TGFITE SET VLRDESC = 6 WHERE SEQUENCIA = 2"));
    Insere(QStringLiteral("TGFITE_START"),
           {{"NUNOTA", 10}, {"SEQUENCIA", 2}, {"VLRUNIT", inicial}, {"VLRDESC", 3.0}, {"VLRACRESCDESC", 1.2}});
    Motor();
    ASSERT_TRUE(Fat().GeraPedidoCorte(10, true, false));
    const double preco = inicial != 0 ? inicial : 10.0;
    const double descUnit = inicial != 0 ? 0.5 : 1.0;
    const QString nova = QStringLiteral("(SELECT MAX(NUNOTA) FROM TGFCAB WHERE NUNOTA <> 10)");
    EXPECT_EQ(Num("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = " + nova + " AND SEQUENCIA = 2"), preco);
    EXPECT_DOUBLE_EQ(Num("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = " + nova + " AND SEQUENCIA = 2"), descUnit);
    EXPECT_EQ(Num(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 2")), preco);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 2")), 5 * preco);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 2")),
                     5 * descUnit);
  }
}

// WMS shortage mode: the new order carries the shortage text and links each
// new item to its order item (serving nothing); the order stays as it is.
TEST_P(FaturamentoCorteTest, FaltaNoWMS) {
  PedidoCorte();
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '7' WHERE CHAVE = 'EMPUSAWIS'"));
  Motor();
  ASSERT_TRUE(Fat().GeraPedidoCorte(10, false, true));
  const qint64 nova = Valor(QStringLiteral("SELECT MAX(NUNOTA) FROM TGFCAB WHERE NUNOTA <> 10")).toLongLong();
  ASSERT_GT(nova, 0);
  const QString n = QString::number(nova);
  EXPECT_EQ(Txt("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = " + n),
            QString::fromUtf8("Pedido gerado por falta de produtos no WMS do pedido: 10"));
  EXPECT_EQ(Num("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = " + n), 10);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = " + n + " AND NUNOTAORIG = 10 AND QTDATENDIDA = 0"), 2);
  EXPECT_EQ(Num(QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = 10")), 10);
  EXPECT_EQ(Num(QStringLiteral("SELECT SUM(QTDCONFERIDA) FROM TGFITE WHERE NUNOTA = 10")), 5);
}

// A failure after the new order was written (the finance module refuses
// the order's titles) rolls everything back.
TEST_P(FaturamentoCorteTest, FalhaDesfazOCorte) {
  PedidoCorte();
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALFIN = 1 WHERE CODTIPOPER = 10"));
  class GeraFinRecusa : public TDMGeraFin {
   public:
    using TDMGeraFin::TDMGeraFin;
    void GeraFinanceiro(qint64, int, int, const QString&) override { throw Exception(QStringLiteral("sem títulos")); }
  };
  RegistroDmGeraFin::Registra([] { return new GeraFinRecusa(QCoreApplication::instance()); });
  struct Limpa {
    ~Limpa() { RegistroDmGeraFin::Registra({}); }
  } limpa;
  Motor();
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().GeraPedidoCorte(10, true, false); }), QString::fromUtf8("sem títulos"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10")), 2);
  EXPECT_EQ(Num(QStringLiteral("SELECT SUM(QTDCONFERIDA) FROM TGFITE WHERE NUNOTA = 10")), 5);
}

// Billing with GERARPDCORTE: the checked quantities first go into an order
// of the cut TOP, then the rest of the order is billed.
TEST_P(FaturamentoCorteTest, FaturamentoGeraOCorteAntes) {
  PedidoCorte();
  ParamLogico(QStringLiteral("GERARPDCORTE"), "S");
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 10"));
  Exec(QStringLiteral("UPDATE TGFITE SET STATUSNOTA = 'L', PENDENTE = 'S'"));
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALEST = 'N' WHERE CODTIPOPER = 10"));
  TOP(20, QStringLiteral("V"), {{"ATUALEST", "B"},      {"ATUALFIN", 0},      {"BASENUMERACAO", "V"},
                                {"TIPONUMERACAO", "F"}, {"CALCICMS", "G"},    {"ATUALLIVFIS", "N"},
                                {"PRECIFICA", "N"},     {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}});
  Contador(QStringLiteral("VENDA"), 1, 41);
  for (int p : {100, 101})
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", p}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 100.0}, {"RESERVADO", 0.0}});
  Motor();
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  const qint64 nova =
      f.FaturaPedido(10, false, false, false, QStringLiteral("V"), QStringLiteral("P"), false, false, 0);
  ASSERT_GT(nova, 0) << f.Erros.join("\n").toStdString();
  EXPECT_FALSE(dm->dba.InTransaction());
  auto outra = Outra();
  EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 30")).toInt(), 1);
  EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT SUM(I.QTDNEG) FROM TGFITE I JOIN TGFCAB C ON C.NUNOTA = I.NUNOTA"
                                              " WHERE C.CODTIPOPER = 30"))
                .toDouble(),
            5);
  EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = %1").arg(nova)).toDouble(),
            5);
}

// A release split by a ratio: moved = value x ratio in cents, kept = the
// rest; the two add up to the value whatever the ratio.
TEST_P(FaturamentoCorteTest, LiberacaoDivididaSemGanharCentavo) {
  struct Caso {
    double valor, razao, movido, mantido;
  };
  const Caso casos[] = {{100.00, 0.5, 50.00, 50.00},
                        {100.01, 0.5, 50.01, 50.00},
                        {0.03, 1.0 / 3.0, 0.01, 0.02},
                        {80.00, 0.0, 0.00, 80.00},
                        {80.00, 1.0, 80.00, 0.00}};
  PedidoCorte();
  TdmFaturamento& f = Fat();
  f.NuNotaPedidoCorte = 10;
  qint64 nova = 100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.valor << " x " << c.razao);
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    Liberacao(10, "TGFCAB", 3, 0, c.valor);
    f.CopiaLiberacoesCorte(QStringLiteral("TGFCAB"), ++nova, c.razao, 0, 0);
    const QString sql = QStringLiteral("SELECT %1 FROM TSILIB WHERE NUCHAVE = %2");
    EXPECT_NEAR(Num(sql.arg("VLRATUAL").arg(nova)), c.movido, 1e-9);
    EXPECT_NEAR(Num(sql.arg("VLRLIBERADO").arg(nova)), c.movido, 1e-9);
    EXPECT_NEAR(Num(sql.arg("VLRATUAL").arg(10)), c.mantido, 1e-9);
    EXPECT_NEAR(Num(sql.arg("VLRLIBERADO").arg(10)), c.mantido, 1e-9);
    EXPECT_NEAR(Num(sql.arg("VLRTOTAL").arg(10)), c.mantido, 1e-9);
    EXPECT_NEAR(Num(sql.arg("VLRATUAL").arg(10)) + Num(sql.arg("VLRATUAL").arg(nova)), c.valor, 1e-9);
  }
}

// EMPUSAWIS: one company per line; a line that is not a number is refused
// when asked.
TEST_P(FaturamentoCorteTest, EmpresaUsaWis) {
  TdmFaturamento& f = Fat();
  ParamTexto(QStringLiteral("EMPUSAWIS"), QStringLiteral("3\r\n\r\n12\n"));
  EXPECT_TRUE(f.EmpresaUsaWis(12));
  EXPECT_TRUE(f.EmpresaUsaWis(3));
  EXPECT_FALSE(f.EmpresaUsaWis(1));
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '3\r\nX1' WHERE CHAVE = 'EMPUSAWIS'"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.EmpresaUsaWis(3); }),
            QString::fromUtf8("Parâmetro EMPUSAWIS tem valores inválidos."));
}

DV_DB_TEST_SUITE(FaturamentoCorteTest);

// ---- order multiplication -------------------------------------------------------------------

class MultiplicaPedidoTest : public CorteBaseTest {};

// The refusals, each before anything is written; the rules of the new
// note's datasets are attached again after a refusal as after a run.
TEST_P(MultiplicaPedidoTest, RecusasEReataRegras) {
  PedidoMultiplicar();
  Nota(21, 10, QStringLiteral("P"), {{"STATUSNOTA", "L"}});
  Item(21, 1, 100, 1, 10);
  Nota(22, 10, QStringLiteral("P"));
  Item(22, 0, 100, 1, 10);
  TdmFaturamento& f = Fat();
  int chamadas = 0;
  f.queTGFCAB->BeforePost = [&](db::DataSet&) { ++chamadas; };
  struct Caso {
    qint64 nuNota;
    const char* erro;
  };
  for (const Caso& c : {Caso{99, "Pedido não encontrado."}, Caso{21, "Pedido já confirmado."},
                        Caso{22, "Não encontramos produtos. Cancelando a operação."}}) {
    SCOPED_TRACE(c.nuNota);
    EXPECT_EQ(dvtest::MensagemDe([&] { f.MultiplicaPedido(c.nuNota, 3, 0); }), QString::fromUtf8(c.erro));
    ASSERT_TRUE(static_cast<bool>(f.queTGFCAB->BeforePost));
  }
  // Without the insert right of the order's header form.
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMRESUMOP=0")};
  EXPECT_EQ(dvtest::MensagemDe([&] { f.MultiplicaPedido(20, 3, 0); }),
            QString::fromUtf8("Inclusão proibida pelo controle de acesso."));
  EXPECT_FALSE(dm->dba.InTransaction()) << "a refused run undoes its own transaction";
  ASSERT_TRUE(static_cast<bool>(f.queTGFCAB->BeforePost));
  dm->ListaAcessos = {QStringLiteral("TFRMRESUMOP=1")};
  f.MultiplicaPedido(20, 2, 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODUSU = 5")), 1);
  ASSERT_TRUE(static_cast<bool>(f.queTGFCAB->BeforePost));
  EXPECT_EQ(chamadas, 0) << "the header rule stays out of the copies";
}

// With commit at end off the copies stay in the transaction the
// multiplication began, handed over to the caller, who ends it.
TEST_P(MultiplicaPedidoTest, SemCommitNoFim) {
  PedidoMultiplicar();
  TdmFaturamento& f = Fat();
  f.ComitarAoFinal = false;
  f.MultiplicaPedido(20, 4, 0);
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")), 4);
  EXPECT_EQ(Outra()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toInt(), 1);
  const db::TransactionTicket aberta = f.EntregaTransacao();
  ASSERT_TRUE(aberta.Valid());
  dm->Rollback(aberta);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")), 1);
}

// Inside a caller's transaction the copies are a savepoint released into
// it: the multiplication never commits the caller's work, and a refused run
// takes back its own copies only (the caller's writes and the copies of an
// earlier run stay, for the caller to commit).
TEST_P(MultiplicaPedidoTest, DentroDaTransacaoDoChamador) {
  PedidoMultiplicar();
  TdmFaturamento& f = Fat();
  const QString pedidos = QStringLiteral("SELECT COUNT(*) FROM TGFCAB");
  {
    db::Transaction t(dm->dba);
    Exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = 'DO CHAMADOR' WHERE NUNOTA = 20"));
    f.MultiplicaPedido(20, 3, 0);
    EXPECT_EQ(dm->dba.TransactionDepth(), 1);
    EXPECT_EQ(Num(pedidos), 3);
    EXPECT_EQ(Outra()->SelectValue(pedidos).toInt(), 1) << "the caller's transaction is not committed";

    dm->CodUsuLogado = 5;
    dm->ListaAcessos = {QStringLiteral("TFRMRESUMOP=0")};
    EXPECT_EQ(dvtest::MensagemDe([&] { f.MultiplicaPedido(20, 2, 0); }),
              QString::fromUtf8("Inclusão proibida pelo controle de acesso."));
    EXPECT_EQ(dm->dba.TransactionDepth(), 1) << "the caller's transaction stays open";
    EXPECT_EQ(Num(pedidos), 3);
    EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 20")).toString(),
              QStringLiteral("DO CHAMADOR"));
    t.Commit();
  }
  EXPECT_EQ(Outra()->SelectValue(pedidos).toInt(), 3);
}

DV_DB_TEST_SUITE(MultiplicaPedidoTest);

// ---- shipment notes and stocked products ----------------------------------------------------

class RemessaTest : public CorteBaseTest {
 protected:
  void Venda(const QVariantMap& topVenda, const QVariantMap& nota) {
    QVariantMap v{{"ATUALEST", "B"}, {"ATUALFIN", 0}, {"CODTIPOPERREM", 40}};
    v.insert(topVenda);
    TOP(20, QStringLiteral("V"), v);
    TOP(40, QStringLiteral("V"), {{"ATUALEST", "N"},      {"ATUALFIN", 0},       {"NUNOTAMODELO", 90},
                                  {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "N"},
                                  {"ATUALLIVFIS", "N"},   {"PRECIFICA", "N"},    {"TRAVAFIMIMP", "N"},
                                  {"NAOINCCONF", "S"}});
    Contador(QStringLiteral("VENDA"), 1, 70);
    Parceiro(5);
    Parceiro(7);
    Produto(100);
    Nota(90, 40, QStringLiteral("V"), {{"CODPARC", 0}, {"PENDENTE", "N"}});
    QVariantMap n{{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"VLRNOTA", 20.0}};
    n.insert(nota);
    Nota(50, 20, QStringLiteral("V"), n);
    Item(50, 1, 100, 2, 10, {{"STATUSNOTA", "L"}});
  }
};

// No recipient: a TOP that ships to the recipient does nothing; otherwise
// the model note must give the partner. A recipient gives an open shipment
// when the shipment TOP is not included confirmed.
TEST_P(RemessaTest, ParceiroDaRemessa) {
  struct Caso {
    const char* nome;
    const char* gerarParcDest;
    int codParcDest;
    const char* erro;
    bool nota;
  };
  const Caso casos[] = {
      {"destinatário exigido e ausente", "S", 0, "", false},
      {"sem destinatário nem parceiro modelo", "N", 0, "Parceiro p/gerar Remessa indefinido.", false},
      {"destinatário", "N", 7, "", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TearDown();
    SetUp();
    Venda({{"GERARPARCDEST", c.gerarParcDest}}, {{"CODPARCDEST", c.codParcDest}});
    Motor();
    EXPECT_EQ(dvtest::MensagemDe([&] { Fat().GeraRemessa(50, 40); }), QString::fromUtf8(c.erro));
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA NOT IN (50, 90)")), c.nota ? 1 : 0);
    EXPECT_EQ(script.script.shown.size(), c.nota ? 1u : 0u);
    if (c.nota)
      EXPECT_EQ(Txt(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA NOT IN (50, 90)")), QStringLiteral("A"));
    EXPECT_FALSE(Fat().FaturandoRemessa);
    EXPECT_FALSE(Fat().RemessaAtual.has_value());
  }
}

// A note whose TOP prices at the origin's cost passes the links of its own
// origin (an entry that served it) on to the shipment's items.
TEST_P(RemessaTest, CustoDaOrigemPassaLigacoes) {
  Venda({{"USARPRECOCUSTO", "O"}}, {{"CODPARCDEST", 7}});
  Nota(60, 20, QStringLiteral("V"), {{"STATUSNOTA", "L"}});
  Item(60, 1, 100, 5, 10, {{"STATUSNOTA", "L"}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 50}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 60}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 2.0}, {"STATUSNOTA", "L"}});
  Motor();
  Fat().GeraRemessa(50, 40);
  EXPECT_FALSE(dm->dba.InTransaction());
  const qint64 nova = Valor(QStringLiteral("SELECT NUREM FROM TGFCAB WHERE NUNOTA = 50")).toLongLong();
  ASSERT_GT(nova, 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = %1 AND NUNOTAORIG = 60"
                               " AND SEQUENCIAORIG = 1").arg(nova)),
            2);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = %1").arg(nova)), 2);
}

// Stocked products billed into a note of the destination TOP: items marked
// as purchase requests only with GERSOLCOMPARC; a transfer TOP is refused.
TEST_P(RemessaTest, FaturaProdutosComEstoque) {
  struct Caso {
    const char* gerSolCompArc;
    double qtd;
  };
  for (const Caso& c : {Caso{"N", 2}, Caso{"S", 3}}) {
    SCOPED_TRACE(c.gerSolCompArc);
    TearDown();
    SetUp();
    ParamLogico(QStringLiteral("GERSOLCOMPARC"), c.gerSolCompArc);
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"FATESTCONF", "S"}, {"CODTIPOPERDESTINO", 20}});
    TOP(20, QStringLiteral("V"), {{"ATUALEST", "B"},        {"ATUALFIN", 0},        {"BASENUMERACAO", "V"},
                                  {"TIPONUMERACAO", "F"},   {"CALCICMS", "N"},      {"ATUALLIVFIS", "N"},
                                  {"PRECIFICA", "N"},       {"TRAVAFIMIMP", "N"},   {"CUPOMFISCAL", "N"}});
    TOP(25, QStringLiteral("T"), {{"ATUALEST", "B"}});
    Contador(QStringLiteral("VENDA"), 1, 70);
    Parceiro(5);
    Produto(100);
    Produto(101);
    for (int p : {100, 101})
      Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", p}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                        {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 10.0}, {"RESERVADO", 0.0}});
    Nota(10, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"VLRNOTA", 30.0}});
    Item(10, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"SOLCOMPRA", "N"}});
    Item(10, 2, 101, 1, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"SOLCOMPRA", "S"}});
    Motor();
    EXPECT_EQ(dvtest::MensagemDe([&] { Fat().FaturaProdutosComEstoque(10, 25); }),
              QString::fromUtf8("Não preparado para gerar Transf.na opção \"Faturar Produtos com Estoque na "
                                "Confirmação?\" da TOP."));
    Fat().FaturaProdutosComEstoque(10, 20);
    EXPECT_FALSE(dm->dba.InTransaction());
    const qint64 nova = Valor(QStringLiteral("SELECT MAX(NUNOTA) FROM TGFCAB WHERE NUNOTA <> 10")).toLongLong();
    ASSERT_GT(nova, 0);
    EXPECT_EQ(Num(QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = %1").arg(nova)), c.qtd);
    EXPECT_EQ(Num(QStringLiteral("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = %1").arg(nova)), 20);
    EXPECT_TRUE(script.script.Texts().contains(
        QString::fromUtf8("Produtos com estoque foram faturados conforme a marcação da TOP. Número Único: ") +
        QString::number(nova)));
    EXPECT_FALSE(Fat().FaturandoProdutosEstoque);
    EXPECT_FALSE(Fat().FaturandoSolCompra);
  }
}

// The commercial checks: nothing to say passes; any line is shown under
// the note number and refuses.
TEST_P(RemessaTest, ValidaNotaComercial) {
  class AtrasoAviso : public TdmAtraso {
   public:
    using TdmAtraso::TdmAtraso;
    void ValidarNota(qint64, QStringList& avisos, QStringList&, QStringList& erros) override {
      avisos << QStringLiteral("  Aviso: limite");
      erros << QStringLiteral("  Erro: bloqueado");
    }
  };
  EXPECT_TRUE(Fat().ValidaNotaComercial(50));
  EXPECT_TRUE(script.script.shown.empty());
  RegistroDmAtraso::Registra([] { return new AtrasoAviso(QCoreApplication::instance()); });
  struct Limpa {
    ~Limpa() { RegistroDmAtraso::Registra({}); }
  } limpa;
  EXPECT_FALSE(Fat().ValidaNotaComercial(50));
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text,
            QString::fromUtf8(" Nro Único: 50\r\n  Aviso: limite\r\n  Erro: bloqueado"));
}

DV_DB_TEST_SUITE(RemessaTest);

// ---- price variation and the integration routines ---------------------------------------------

class VariacaoPrecoTest : public CorteBaseTest {};

// Off: no query and no dialog, the scratch record emptied all the same. A
// list that is not of numbers is refused before any query.
TEST_P(VariacaoPrecoTest, DesligadoEListaInvalida) {
  Fat().VerificaVariacaoPreco(QStringLiteral("10, 11"));
  ASSERT_NE(Fat().memTemporario, nullptr);
  EXPECT_EQ(Fat().memTemporario->RecordCount(), 1);
  EXPECT_TRUE(script.script.shown.empty());
  ParamLogico(QStringLiteral("MOSTVARPRELOFAT"), "S");
  EXPECT_FALSE(dvtest::MensagemDe([&] { Fat().VerificaVariacaoPreco(QStringLiteral("10) OR (1=1")); }).isEmpty());
  Fat().VerificaVariacaoPreco(QStringLiteral(""));
  EXPECT_TRUE(script.script.shown.empty());
}

// A cost-priced TOP version in force at the order's DHTIPOPER compares with
// the cost even though the TOP changed since; a transfer's cost is taken
// under CODEMPNEGOC with EMPCSTTRANS on, under CODEMP with "N".
TEST_P(VariacaoPrecoTest, CustoDaTransferencia) {
  for (const char* empCstTrans : {"S", "N"}) {
    SCOPED_TRACE(empCstTrans);
    TearDown();
    SetUp();
    ParamLogico(QStringLiteral("MOSTVARPRELOFAT"), "S");
    ParamLogico(QStringLiteral("CUSTOPOREMP"), "S");
    ParamLogico(QStringLiteral("EMPCSTTRANS"), empCstTrans);
    CarregarParamComerciais(true);
    TOP(15, QStringLiteral("T"), {{"USARPRECOCUSTO", "R"}});
    TOP(15, QStringLiteral("T"), {{"DHALTER", DtHr(2026, 6, 1)}, {"USARPRECOCUSTO", "N"}});
    Parceiro(5);
    Produto(100);
    for (int emp : {1, 2})
      Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 100}, {"CODEMP", emp}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                        {"DTATUAL", DtHr(2026, 1, 1)}, {"CUSREP", emp == 2 ? 7.0 : 5.0}});
    Nota(10, 15, QStringLiteral("T"), {{"CODPARC", 5}, {"CODEMPNEGOC", 2}});
    Item(10, 1, 100, 1, 7);
    Fat().VerificaVariacaoPreco(QStringLiteral("10"));
    EXPECT_EQ(script.script.shown.size(), *empCstTrans == 'S' ? 0u : 1u);
  }
}

// Kinds 1 and 2 run their routine (ours answer nothing: success), any
// other kind runs nothing; a routine that answers an error gives the
// message with its name.
TEST_P(VariacaoPrecoTest, ProcedureDeIntegracao) {
  TdmFaturamento& f = Fat();
  QString msg = QStringLiteral("x");
  for (int tipo : {0, 1, 2, 3}) {
    SCOPED_TRACE(tipo);
    f.ChamaProcedureIntegracao(tipo, 123, msg, os::EncodeDate(2026, 12, 1), 20, 50, 12);
    EXPECT_TRUE(msg.isEmpty());
  }
  QVariantMap recebidos;
  db::RegisterRoutine(QStringLiteral("TVL_PATUALIZA_MAILORDER"), [&](db::Connection&, db::Params& p) {
    for (const char* n : {"P_PEDIDO", "P_NUMERO", "P_PED_ORIGEM", "P_REGISTRO", "P_TIPO_OPE"})
      recebidos.insert(QString::fromLatin1(n), p.ParamByName(QString::fromLatin1(n)).Value);
    p.ParamByName(QStringLiteral("P_ERROR")).SetAsString(QStringLiteral("pedido fechado"));
  });
  f.ChamaProcedureIntegracao(2, 123, msg, os::EncodeDate(2026, 12, 1), 20, 50, 12);
  db::RegisterRoutine(QStringLiteral("TVL_PATUALIZA_MAILORDER"),
                      [](db::Connection&, db::Params& p) { p.ParamByName(QStringLiteral("P_ERROR")).Clear(); });
  EXPECT_EQ(msg, QString::fromUtf8("Atenção ! Procedure [TVL_PATUALIZA_MAILORDER] retornou erro pedido fechado"));
  EXPECT_EQ(recebidos.value("P_PEDIDO").toLongLong(), 123);
  EXPECT_EQ(recebidos.value("P_PED_ORIGEM").toLongLong(), 123);
  EXPECT_EQ(recebidos.value("P_NUMERO").toLongLong(), 12);
  EXPECT_EQ(recebidos.value("P_REGISTRO").toLongLong(), 50);
  EXPECT_EQ(recebidos.value("P_TIPO_OPE").toLongLong(), 20);
}

DV_DB_TEST_SUITE(VariacaoPrecoTest);

}  // namespace
