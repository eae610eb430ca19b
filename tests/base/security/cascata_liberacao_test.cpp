// The next level of a released cascade request: one request per rule of
// the next level in the value range, the addresses of those who take
// e-mail, liberators who already released the document skipped with
// LIBNOTAUNICAVEZ, and a silent end when no rule is left.
#include <gtest/gtest.h>

#include "base/security/regrasLiberador.h"
#include "tests/base/security/LiberacoesTest.h"

namespace {

class CascataLiberacaoTest : public LiberacoesTest {
 protected:
  void SetUp() override {
    LiberacoesTest::SetUp();
    Usu(1, QStringLiteral("ANA"));
    Usu(2, QStringLiteral("BETO"), QStringLiteral("beto.lib@x.com.br"));
    Usu(3, QStringLiteral("CAIO"), QStringLiteral("caio.lib@x.com.br"));
    Usu(4, QStringLiteral("DUDA"), QStringLiteral("duda.lib@x.com.br"));
    Usu(5, QStringLiteral("EDU"), QStringLiteral("edu.lib@x.com.br"));
    for (int u : {3, 4, 5}) Limite(u, 0, 3, QStringLiteral("V"), QStringLiteral("E"), 5000);
    Top(10);
    Nota(100, 10, 0, 5000);
    // Level 1 released by B.
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQCASCATA, CODUSUSOLICIT, VLRLIMITE,"
                                " VLRATUAL, VLRLIBERADO, CODUSULIB, DHLIB, REPROVADO, CODTIPOPER, ORDEM, OBSLIB)"
                                " VALUES (100, 'TGFCAB', 3, 1, 1, 1000, 1100, 1100, 2, CURRENT_TIMESTAMP, 'N', 10, 1, 'ok')"));
  }
  TProximoNivel Proximo() {
    TChaveLiberacao c;
    c.NuChave = 100;
    c.Tabela = QStringLiteral("TGFCAB");
    c.Evento = 3;
    c.SeqCascata = 1;
    const db::TransactionTicket tChamador = dm->dba.StartTransaction();
    TProximoNivel p = CriaProximoNivel(*dm, c);
    dm->dba.Commit(tChamador);
    return p;
  }
};
DV_DB_TEST_SUITE(CascataLiberacaoTest);

TEST_P(CascataLiberacaoTest, NextLevelGetsOneRequestPerRuleAndOneAddressListForThoseWhoTakeEmail) {
  Regra(10, 3, 2, QStringLiteral("U"), 3, 0, 9000, QStringLiteral("S"));
  Regra(10, 3, 2, QStringLiteral("U"), 4, 0, 9000, QStringLiteral("N"));
  Regra(10, 3, 3, QStringLiteral("U"), 5, 0, 9000, QStringLiteral("S"));
  const TProximoNivel p = Proximo();
  EXPECT_EQ(p.Criadas, 2);
  EXPECT_EQ(p.Destinatarios, QStringList{QStringLiteral("caio.lib@x.com.br")});
  EXPECT_EQ(p.Remetente, QStringLiteral("caio@empresa.com.br"));
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 100, 2).toInt(), 3);
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 100, 3).toInt(), 4);
  for (int seq : {2, 3}) {
    EXPECT_EQ(Lib(QStringLiteral("ORDEM"), 100, seq).toInt(), 2);
    EXPECT_TRUE(Lib(QStringLiteral("DHLIB"), 100, seq).isNull());
    EXPECT_TRUE(Lib(QStringLiteral("OBSLIB"), 100, seq).isNull());
    EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRLIBERADO"), 100, seq).toDouble(), 0);
    EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRATUAL"), 100, seq).toDouble(), 1100);
  }
}

TEST_P(CascataLiberacaoTest, LiberatorWhoAlreadyReleasedIsSkippedAndNoRuleEndsSilently) {
  Regra(10, 3, 2, QStringLiteral("U"), 3);
  Regra(10, 3, 2, QStringLiteral("U"), 4);
  Regra(10, 3, 3, QStringLiteral("U"), 5, 0, 500);  // out of the value range
  // C already released this document for the value.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRATUAL, VLRLIBERADO, CODUSULIB,"
                              " DHLIB, REPROVADO) VALUES (100, 'TGFCAB', 3, 9, 1100, 1100, 3, CURRENT_TIMESTAMP, 'N')"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('LIBNOTAUNICAVEZ', 0, 'L', 'S')"));
  TProximoNivel p = Proximo();
  EXPECT_EQ(p.Criadas, 1);
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 100, 2).toInt(), 4);

  // Level 2 released: level 3's only rule does not cover the value.
  Db().ExecSQL(QStringLiteral("UPDATE TSILIB SET DHLIB = CURRENT_TIMESTAMP, VLRLIBERADO = 1100 WHERE SEQCASCATA = 2"));
  TChaveLiberacao c;
  c.NuChave = 100;
  c.Tabela = QStringLiteral("TGFCAB");
  c.Evento = 3;
  c.SeqCascata = 2;
  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  p = CriaProximoNivel(*dm, c);
  dm->dba.Commit(tChamador);
  EXPECT_EQ(p.Criadas, 0);
  EXPECT_TRUE(p.Destinatarios.isEmpty());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE SEQUENCIA = 0")), 2);
}

}  // namespace
