// What the write-off decides before showing a title: open titles only, the
// write-off operation types allowed by the title's own, the default account.
#include <gtest/gtest.h>

#include "finance/settlement/preparaBaixa.h"
#include "tests/base/DmTSITest.h"

namespace preparaBaixaTest {

class WriteoffValuesPreparacao : public DmTSITest {
 protected:
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
};

TEST_P(WriteoffValuesPreparacao, TituloAbertoEContaPadrao) {
  Exec("INSERT INTO TGFFIN (NUFIN, DHMOV, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, VLRDESDOB) VALUES (1, '2026-01-01 00:00:00', 1, 0, 1, '2026-01-01', '2026-01-01', 10)");
  Exec("INSERT INTO TGFFIN (NUFIN, DHMOV, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, VLRDESDOB) VALUES (2, '2026-01-01 00:00:00', 1, 0, 0, '2026-01-01', '2026-01-01', 10)");
  Exec("INSERT INTO TGFFIN (NUFIN, DHMOV, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, VLRDESDOB, DHBAIXA) VALUES (3, '2026-01-01 00:00:00', 1, 0, -1, '2026-01-01',"
       " '2026-01-01', 10, '2026-01-02 00:00:00')");
  EXPECT_TRUE(preparaBaixa::TituloParaBaixa(dm->dba, 1));
  EXPECT_FALSE(preparaBaixa::TituloParaBaixa(dm->dba, 2));  // no direction
  EXPECT_FALSE(preparaBaixa::TituloParaBaixa(dm->dba, 3));  // written off
  EXPECT_FALSE(preparaBaixa::TituloParaBaixa(dm->dba, 4));

  Exec("UPDATE TSIPAR SET INTEIRO = 12 WHERE CHAVE = 'CONTAPADRAO' AND CODUSU = 0");
  dm->CodUsuLogado = 5;
  preparaBaixa::TContaPadrao c = preparaBaixa::ContaPadrao(*dm);
  EXPECT_EQ(c.conta, 12);
  EXPECT_FALSE(c.travada);
  // The user's own row: its account, locked by LOGICO "N".
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO, LOGICO) VALUES ('CONTAPADRAO', 5, 'I', 33, 'N')");
  c = preparaBaixa::ContaPadrao(*dm);
  EXPECT_EQ(c.conta, 33);
  EXPECT_TRUE(c.travada);
  // An open cash register imposes its account.
  Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'CONTAPADRAO' AND CODUSU = 5");
  dm->CaixaAberto = 7;
  dm->ContaCaixa = 44;
  c = preparaBaixa::ContaPadrao(*dm);
  EXPECT_EQ(c.conta, 44);
  EXPECT_TRUE(c.travada);
}

// The write-off operation types a title's operation type leaves in the
// list: the list's own query run with the condition.
TEST_P(WriteoffValuesPreparacao, RestricaoDeTOPIndependeDaOrdem) {
  for (int top : {300, 301, 302, 303})
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (%1,"
                                   " '2026-01-01 00:00:00', 'R', 'BAIXA', 'S')")
                        .arg(top));
  const auto oferecidas = [&](int top, const char* tipMov) {
    QList<int> l;
    for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral("SELECT T1.CODTIPOPER FROM TGFTOP T1 WHERE T1.TIPMOV = 'R' ") +
                                                  preparaBaixa::RestricaoTOP(dm->dba, top, QLatin1String(tipMov)) +
                                                  QStringLiteral(" ORDER BY T1.CODTIPOPER")))
      l << v.toInt();
    return l;
  };
  const QList<int> todas{300, 301, 302, 303};
  EXPECT_EQ(oferecidas(100, "R"), todas);
  // Operation type 100 refuses 301 and allows 302 and 303; inserted in both
  // orders for 100 and 101 the same two are offered.
  Exec("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (100, 'N', 'D', 301)");
  Exec("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (100, 'S', 'D', 302)");
  Exec("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (100, 'S', 'D', 303)");
  Exec("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (101, 'S', 'D', 303)");
  Exec("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (101, 'S', 'D', 302)");
  Exec("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (101, 'N', 'D', 301)");
  EXPECT_EQ(oferecidas(100, "R"), (QList<int>{302, 303}));
  EXPECT_EQ(oferecidas(101, "R"), (QList<int>{302, 303}));
  // Only refusals: every other operation type stays.
  Exec("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (102, 'N', 'D', 300)");
  EXPECT_EQ(oferecidas(102, "R"), (QList<int>{301, 302, 303}));
  // The rows of another movement kind do not count.
  EXPECT_EQ(oferecidas(100, "G"), todas);
}

DV_DB_TEST_SUITE(WriteoffValuesPreparacao);

}  // namespace preparaBaixaTest
