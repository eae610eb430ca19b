#include <gtest/gtest.h>

#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Exchange TOP 20 (sale order); origin order 800 of TOP 10; seller 5 with
// partner 7.
class RegrasTrocaTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    TOP(10, QStringLiteral("P"));
    TOP(20, QStringLiteral("P"));
    Parceiro(7);
    Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 5}, {"PERCTROCA", 10}});
    Motor().Param.TopsTroca = QStringLiteral(",20,");
    Motor().Param.ValBonifTroca = 2;
  }
  void Origem(double vlrNota, const char* pendente) {
    Nota(800, 10, QStringLiteral("P"),
         {{"CODPARC", 7}, {"CODVEND", 5}, {"VLRNOTA", vlrNota}, {"PENDENTE", QString::fromLatin1(pendente)}});
  }
  void Troca(double vlrNota) {
    Nota(900, 20, QStringLiteral("P"), {{"CODPARC", 7}, {"CODVEND", 5}, {"VLRNOTA", vlrNota}});
  }
  void Credito(int numSt, double valor) {
    Insere(QStringLiteral("TGFMST"),
           {{"NUMST", numSt}, {"NUNOTA", 1}, {"CODVEND", 5}, {"CODPARC", 7}, {"VALOR", valor}, {"SINAL", 1}});
  }
  int Conta(const QString& sql) { return Valor(sql).toInt(); }
};
DV_DB_TEST_SUITE(RegrasTrocaTest);

// VALBONIFTROCA 2 checks at confirmation and "Sempre" only: without a link
// those moments refuse, the others pass.
TEST_P(RegrasTrocaTest, MomentoDaVerificacao) {
  Troca(50);
  const QString semLigacao = QString::fromUtf8("Nro.Único: 900. Pedido de troca não possui a ligação.");
  const struct {
    const char* momento;
    bool verifica;
  } casos[] = {{"Confirmacao", true}, {"Sempre", true}, {"Ligacao", false}, {"Faturamento", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.momento);
    EXPECT_EQ(dvtest::MensagemDe([&] { Motor().ValidaTroca(900, 0, 0, 0, QString::fromLatin1(c.momento)); }),
              c.verifica ? semLigacao : QString());
  }
  Motor().Param.ValBonifTroca = 0;
  EXPECT_TRUE(Motor().ValidaTroca(900, 0, 0, 0, QStringLiteral("Sempre")));
}

// The balance must cover the exchange value: equal passes, one cent short
// is refused with the balance in the message.
TEST_P(RegrasTrocaTest, SaldoIgualPassaUmCentavoAMenosRecusa) {
  Origem(1000, "S");
  Credito(1, 60);
  Credito(2, 40);
  Nota(900, 20, QStringLiteral("P"), {{"CODPARC", 7}, {"CODVEND", 5}, {"VLRNOTA", 100.0}});
  Exec(QStringLiteral("UPDATE TGFVEN SET PERCTROCA = 100 WHERE CODVEND = 5"));
  ASSERT_TRUE(Motor().LigaTroca(900, 800));
  // The link's own ledger row takes the exchange out of the balance: put
  // the credit back so that the balance is the exchange value.
  Credito(100, 100);
  EXPECT_DOUBLE_EQ(Motor().SaldoTroca(900), 100);
  EXPECT_TRUE(Motor().ValidaTroca(900, 0, 0, 0, QStringLiteral("Confirmacao")));
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 100.01 WHERE NUNOTA = 900"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().ValidaTroca(900, 0, 0, 0, QStringLiteral("Confirmacao")); }),
            QString::fromUtf8("Nro.Único: 900. Valor da troca é maior que o saldo disponível [100,00] para o "
                              "cliente."));
}

// The seller's percentage applies to what is left of a pending origin
// (its value less the cut items); an origin no longer pending counts only
// the amounts passed in.
TEST_P(RegrasTrocaTest, LimiteDoVendedor) {
  Credito(1, 1000);
  Troca(50);
  const QString acima =
      QString::fromUtf8("Nro.Único: 900. Percentual da troca ultrapassou o percentual cadastrado para o vendedor.");
  Origem(1000, "S");
  Produto(1);
  Item(800, 1, 1, 10, 60, {{"QTDCONFERIDA", 2}, {"PENDENTE", "S"}});
  // 10 % of (1000 - 120) = 88 covers 50; after subtracting 500 it is 38.
  Motor().Param.ValBonifTroca = 1;
  EXPECT_TRUE(Motor().ValidaTroca(900, 800, 0, 0, QStringLiteral("Ligacao")));
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().ValidaTroca(900, 800, 0, 500, QStringLiteral("Ligacao")); }), acima);
  Exec(QStringLiteral("UPDATE TGFCAB SET PENDENTE = 'N' WHERE NUNOTA = 800"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().ValidaTroca(900, 800, 0, 0, QStringLiteral("Ligacao")); }), acima);
  EXPECT_TRUE(Motor().ValidaTroca(900, 800, 500, 0, QStringLiteral("Ligacao")));
}

// Linking writes the header link and the ledger row (the exact note value,
// bound as a number); undoing removes both; both sides find the link.
TEST_P(RegrasTrocaTest, LigaEDesfazJuntos) {
  db::TransactionTicket tx;
  Origem(3000, "S");
  Troca(1234.56);
  dm->CodUsuLogado = 3;
  EXPECT_FALSE(Motor().LigaTroca(900, 0));
  ASSERT_TRUE(Motor().LigaTroca(900, 800));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 900 AND NUNOTAORIG = 800"
                                 " AND SEQUENCIA = 0 AND SEQUENCIAORIG = 0")),
            1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR FROM TGFMST WHERE NUNOTA = 900")).toDouble(), 1234.56);
  EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFMST WHERE NUNOTA = 900")).toString(),
            QString::fromUtf8("Incluído pela ligação 800 -> 900"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT SINAL FROM TGFMST WHERE NUNOTA = 900")), -1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODUSU FROM TGFMST WHERE NUNOTA = 900")), 3);
  EXPECT_DOUBLE_EQ(Motor().SaldoTroca(900), -1234.56);
  for (qint64 lado : {800, 900}) {
    qint64 troca = 0, origem = 0;
    EXPECT_TRUE(Motor().BuscaLigacaoTroca(lado, troca, origem));
    EXPECT_EQ(troca, 900);
    EXPECT_EQ(origem, 800);
  }
  qint64 troca = 0, origem = 0;
  ASSERT_TRUE(Motor().DesfazLigacaoTroca(800, troca, origem));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMST")), 0);
  EXPECT_FALSE(Motor().DesfazLigacaoTroca(800, troca, origem));

  // Inside the caller's transaction nothing is committed.
  tx = dm->dba.StartTransaction();
  ASSERT_TRUE(Motor().LigaTroca(900, 800));
  EXPECT_TRUE(dm->dba.InTransaction());
  dm->Rollback(tx);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFMST")), 0);
}

// A ledger write that fails leaves no link behind, and the failure is told.
TEST_P(RegrasTrocaTest, FalhaNoRazaoNaoDeixaLigacao) {
  Origem(3000, "S");
  Troca(10);
  Exec(QStringLiteral("ALTER TABLE TGFMST RENAME TO TGFMSTX"));
  EXPECT_ANY_THROW(Motor().LigaTroca(900, 800));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 0);
}

// A TOP outside the list is no exchange, and is never checked.
TEST_P(RegrasTrocaTest, NotaForaDaListaNaoEhTroca) {
  Origem(100, "S");
  EXPECT_FALSE(Motor().EhTOPTroca(800));
  EXPECT_TRUE(Motor().ValidaTroca(800, 0, 0, 0, QStringLiteral("Sempre")));
  Motor().Param.TopsTroca.clear();
  Troca(10);
  EXPECT_FALSE(Motor().EhTOPTroca(900));
  EXPECT_DOUBLE_EQ(Motor().SaldoTroca(900), 0);
}

}  // namespace
