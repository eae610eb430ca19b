// Two workstations multiplying two orders at the same moment on the
// database server: every copy gets a NUNOTA of its own from the one
// counter, with its items and its internal link.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/notes/CorteTest.h"
#include "tests/support/Estacoes.h"

namespace {

class MultiplicaDuasEstacoes : public CorteBaseTest {};

TEST_P(MultiplicaDuasEstacoes, NumerosDistintos) {
  DV_SOMENTE_POSTGRES();
  const QString senha = QStringLiteral("senha de teste");
  PedidoMultiplicar();
  Nota(21, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"VLRNOTA", 10.0}});
  Item(21, 1, 100, 1, 10);
  Item(21, 2, 101, 1, 10);
  // The link joins item 2 to item 1 inside order 21, so NUNOTA equals NUNOTAORIG. A copy whose
  // link still named 21 as its origin would fail that equality and drop out of the TGFVAR count
  // below.
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 21}, {"SEQUENCIA", 2}, {"NUNOTAORIG", 21}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 1.0}, {"STATUSNOTA", "A"}});
  // Starting at 100 keeps the new numbers, from 101 on, apart from the orders 20 and 21.
  Contador(QStringLiteral("TGFCAB"), 0, 100);
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("MultiplicaPedido"),
                                      {{QStringLiteral("20"), QStringLiteral("50")},
                                       {QStringLiteral("21"), QStringLiteral("50")}},
                                      120000);
  ASSERT_EQ(r.size(), 2u);
  // ASSERT stops here with the station's error text, since the counts below say nothing after a
  // failed run.
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  // The 50 includes the original order: 49 new notes from 20 and 49 from 21 give 98.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA NOT IN (20, 21)")), 98);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(DISTINCT NUNOTA) FROM TGFCAB")), 100);
  EXPECT_EQ(Num(QStringLiteral("SELECT MIN(NUNOTA) FROM TGFCAB WHERE NUNOTA NOT IN (20, 21)")), 101);
  // 98 distinct numbers between 101 and 198 leave no gap: 101 + 98 - 1 = 198.
  EXPECT_EQ(Num(QStringLiteral("SELECT MAX(NUNOTA) FROM TGFCAB WHERE NUNOTA NOT IN (20, 21)")), 198);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODUSU = 5")), 98);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE")), 200);
  // Each order (copies included) has its own kit link.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(DISTINCT NUNOTA) FROM TGFVAR WHERE NUNOTA = NUNOTAORIG")), 100);
  // A total of 200 items would also fit one note with three and another with one, so the items are
  // counted per note.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB C WHERE (SELECT COUNT(*) FROM TGFITE I"
                               " WHERE I.NUNOTA = C.NUNOTA) <> 2")),
            0);
}

DV_DB_TEST_SUITE(MultiplicaDuasEstacoes);

}  // namespace
