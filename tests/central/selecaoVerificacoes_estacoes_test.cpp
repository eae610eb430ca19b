// Two users ask for the purchase request of the same order from their
// selection hubs at the same moment (two workstations on the same
// PostgreSQL database): one quotation is made and written on the order, the
// other user is refused.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace selecao_verificacoes_estacoes_test {

class HubChecksDuasEstacoes : public MotorNotasTest {
 protected:
  const QString kSenha = QStringLiteral("senha de teste");
};

TEST_P(HubChecksDuasEstacoes, MesmoPedidoUmaSolicitacaoDeCompra) {
  ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
  TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  Parceiro(5);
  Produto(100);
  Insere(QStringLiteral("TGFNUM"), {{"ARQUIVO", "TGFCOT"}, {"CODEMP", 1}, {"SERIE", " "}, {"CODMODDOC", 0}, {"ULTCOD", 0},
                                    {"ULTNOTATALAO", 0}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  for (int rodada = 1; rodada <= 3; ++rodada) {
    SCOPED_TRACE(rodada);
    const qint64 pedido = 10 + rodada;
    Exec(QStringLiteral("UPDATE TGFCAB SET CODPARC = 0 WHERE TIPMOV = 'P'"));
    Nota(pedido, 10, QStringLiteral("P"),
         {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 20.0}, {"DTNEG", Dt(2026, 12, 1)},
          {"DTMOV", Dt(2026, 12, 1)}, {"PENDENTE", "S"}});
    Item(pedido, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
    const QStringList args{QStringLiteral("5")};
    const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                        QStringLiteral("SolicitacaoCompraHub"), {args, args}, 120000);
    ASSERT_EQ(r.size(), 2u);
    int ok = 0;
    for (const auto& e : r) {
      if (e.codigo == 0) {
        ++ok;
      } else {
        EXPECT_EQ(e.codigo, 1);
        EXPECT_TRUE(e.erro.contains(QStringLiteral("Já existe cotação para este Número Único: %1.").arg(pedido)))
            << e.erro.toStdString();
      }
    }
    EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
    const QString n = QString::number(pedido);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCOT WHERE NUNOTAORIG = ") + n).toLongLong(), 1);
    EXPECT_EQ(Valor(QStringLiteral("SELECT NUMCOTACAO FROM TGFCAB WHERE NUNOTA = ") + n).toLongLong(),
              Valor(QStringLiteral("SELECT NUMCOTACAO FROM TGFCOT WHERE NUNOTAORIG = ") + n).toLongLong());
  }
}

DV_DB_TEST_SUITE_POSTGRES(HubChecksDuasEstacoes);

}  // namespace selecao_verificacoes_estacoes_test
