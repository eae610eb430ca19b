// Two users at once on the order selection (two workstations on the same
// PostgreSQL database): both invoice the same order directly, and one sale
// is made; both compute the service capacity of the same orders, and each
// keeps his own rows.
#include <gtest/gtest.h>

#include <QSet>

#include "base/security/senha.h"
#include "tests/central/PedidosFixture.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace pedidos_estacoes_test {

class PedidosDuasEstacoes : public PedidosFixture<MotorNotasTest> {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    CenarioPedidos();
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 0}, {"DESCRGRUPOPROD", "GERAL"}, {"VALEST", "E"}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  }
  const QString kSenha = QStringLiteral("senha de teste");
};

TEST_P(PedidosDuasEstacoes, MesmoPedidoFaturadoDiretoUmaVenda) {
  Pedido(11);
  const QStringList args{QStringLiteral("5")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                      QStringLiteral("FaturaPedidoDireto"), {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  int ok = 0;
  for (const auto& e : r) ok += e.codigo == 0;
  EXPECT_GE(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")).toLongLong(), 1)
      << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTAORIG = 11")).toLongLong(), 1);
}

TEST_P(PedidosDuasEstacoes, CapacidadeCalculadaAoMesmoTempoCadaUmComAsSuas) {
  Pedido(11);
  Pedido(12);
  const QStringList args{QStringLiteral("11,12")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                      QStringLiteral("CapacidadePedidos"), {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("2"));  // neither emptied the other's rows
  }
  // Each window took its own rows away when it closed.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPED_TEMP")).toLongLong(), 0);
}

DV_DB_TEST_SUITE_POSTGRES(PedidosDuasEstacoes);

}  // namespace pedidos_estacoes_test
