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

// Both workstations list the order and invoice it directly. At the same
// moment, the second waits for the first one's lock and finds the order
// changed; when the second pauses between its listing and its invoicing, it
// reads the order after the first one's commit and finds nothing left to
// invoice. Either
// way one sale is made, the other workstation is refused with a message,
// and the order's item records what the sale delivered.
TEST_P(PedidosDuasEstacoes, MesmoPedidoFaturadoDiretoUmaVenda) {
  const QStringList recusas{
      QStringLiteral("Não encontramos produtos. Cancelando a operação."),
      QStringLiteral("Para faturar, o pedido deve estar pendente."),
      QStringLiteral("Este Pedido/Nota foi alterado neste momento, outra pessoa pode estar faturando."),
      QStringLiteral("Este Pedido/Nota foi alterado neste segundo, outra pessoa pode estar faturando neste momento.")};
  const struct {
    const char* nome;
    int pedido, parceiro, pausaPrimeira, pausaSegunda;
  } casos[] = {{"ao mesmo tempo", 11, 5, 0, 0}, {"a segunda fatura o que listou antes", 12, 6, 0, 2500}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.parceiro != 5) Parceiro(c.parceiro);
    Pedido(c.pedido);
    Exec(QStringLiteral("UPDATE TGFCAB SET CODPARC = :P WHERE NUNOTA = :N"),
         {{QStringLiteral("P"), {c.parceiro, db::FieldType::Integer}}, {QStringLiteral("N"), {c.pedido, db::FieldType::Integer}}});
    const QString parc = QString::number(c.parceiro);
    const auto r = dvtest::RodaEstacoes(
        fresh_->Params(), QStringLiteral("CAIXA1"), kSenha, QStringLiteral("FaturaPedidoDireto"),
        {{parc, QString::number(c.pausaPrimeira)}, {parc, QString::number(c.pausaSegunda)}}, 120000);
    ASSERT_EQ(r.size(), 2u);
    const QString falas = r[0].erro + QStringLiteral(" / ") + r[1].erro;
    int ok = 0;
    for (const auto& e : r) {
      if (e.codigo == 0) {
        ++ok;
        continue;
      }
      EXPECT_EQ(e.codigo, 1) << e.erro.toStdString();
      bool conhecida = false;
      for (const QString& m : recusas) conhecida = conhecida || e.erro.contains(m);
      EXPECT_TRUE(conhecida) << "recusa sem a mensagem do sistema: " << e.erro.toStdString();
    }
    EXPECT_EQ(ok, 1) << falas.toStdString();
    const QList<QPair<QString, db::BoundValue>> n{{QStringLiteral("N"), {c.pedido, db::FieldType::Integer}}};
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V' AND CODPARC = :P"),
                    {{QStringLiteral("P"), {c.parceiro, db::FieldType::Integer}}})
                  .toLongLong(),
              1)
        << falas.toStdString();
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTAORIG = :N"), n).toLongLong(), 1);
    // The order's item: delivered whole, no longer pending.
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDENTREGUE FROM TGFITE WHERE NUNOTA = :N"), n).toDouble(), 2.0);
    EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = :N"), n).toString(), QStringLiteral("N"));
  }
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
