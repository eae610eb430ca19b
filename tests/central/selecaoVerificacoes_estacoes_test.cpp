// Two users ask for the purchase request of the same order from their
// selection hubs at the same moment (two workstations on the same
// PostgreSQL database): one quotation is made and written on the order, the
// other user is refused.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace selecao_verificacoes_estacoes_test {

// Each test seeds one order through the fixture's own connection, lets RodaEstacoes run the same
// job from two workstations with equal arguments, and then reads the result back from the tables.
// Exit codes and error texts tell who won, while the row counts prove that the loser left nothing
// behind.
class HubChecksDuasEstacoes : public MotorNotasTest {
 protected:
  // One value serves both sides: its digest is stored in TSIUSU and the plain text goes to
  // RodaEstacoes, so the two must stay equal.
  const QString kSenha = QStringLiteral("senha de teste");
};

TEST_P(HubChecksDuasEstacoes, MesmoPedidoUmaSolicitacaoDeCompra) {
  ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
  TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  Parceiro(5);
  Produto(100);
  Insere(QStringLiteral("TGFNUM"), {{"ARQUIVO", "TGFCOT"}, {"CODEMP", 1}, {"SERIE", " "}, {"CODMODDOC", 0}, {"ULTCOD", 0},
                                    {"ULTNOTATALAO", 0}});
  // DigestSenha takes the user name too, so CAIXA1 must be the same here, in NOMEUSU and in the
  // RodaEstacoes call.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  // Every round races for a new order: 11, 12 and 13.
  for (int rodada = 1; rodada <= 3; ++rodada) {
    SCOPED_TRACE(rodada);
    const qint64 pedido = 10 + rodada;
    // Orders of earlier rounds move to partner 0, which leaves the new order as the only one of
    // type P with partner 5.
    Exec(QStringLiteral("UPDATE TGFCAB SET CODPARC = 0 WHERE TIPMOV = 'P'"));
    Nota(pedido, 10, QStringLiteral("P"),
         {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 20.0}, {"DTNEG", Dt(2026, 12, 1)},
          {"DTMOV", Dt(2026, 12, 1)}, {"PENDENTE", "S"}});
    Item(pedido, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
    const QStringList args{QStringLiteral("5")};
    const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                        QStringLiteral("SolicitacaoCompraHub"), {args, args}, 120000);
    // The checks below index r[0] and r[1], so a wrong size has to stop the test.
    ASSERT_EQ(r.size(), 2u);
    int ok = 0;
    for (const auto& e : r) {
      if (e.codigo == 0) {
        ++ok;
      } else {
        // A refusal counts only with code 1 and the message naming this order; a station that
        // fails for another reason fails the test.
        EXPECT_EQ(e.codigo, 1);
        EXPECT_TRUE(e.erro.contains(QStringLiteral("Já existe cotação para este Número Único: %1.").arg(pedido)))
            << e.erro.toStdString();
      }
    }
    // Zero winners is as wrong as two, and both error texts are printed because either station may
    // be the loser.
    EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
    const QString n = QString::number(pedido);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCOT WHERE NUNOTAORIG = ") + n).toLongLong(), 1);
    // The number on the order must be that of the one quotation, so the refused station cannot
    // have overwritten it.
    EXPECT_EQ(Valor(QStringLiteral("SELECT NUMCOTACAO FROM TGFCAB WHERE NUNOTA = ") + n).toLongLong(),
              Valor(QStringLiteral("SELECT NUMCOTACAO FROM TGFCOT WHERE NUNOTAORIG = ") + n).toLongLong());
  }
}

// Two users bill the same check by location at the same moment: the checked
// item goes to one remittance note only.
TEST_P(HubChecksDuasEstacoes, MesmaConferenciaUmaRemessa) {
  ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
  // Remittances get type 30, which the count of TGFCAB rows below relies on.
  ParamInteiro(QStringLiteral("TOPREMCONFLOC"), 30);
  TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  TOP(30, QStringLiteral("P"),
      {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "G"},
       {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"EMITENOTA", "N"}});
  Contador(QStringLiteral("VENDA"), 1, 41);
  Parceiro(5);
  Produto(100);
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  Nota(11, 10, QStringLiteral("P"),
       {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 20.0}, {"DTNEG", Dt(2026, 12, 1)},
        {"DTMOV", Dt(2026, 12, 1)}, {"PENDENTE", "S"}});
  Item(11, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
  Insere(QStringLiteral("TGFCOL"), {{"NUCONF", 7}});
  // Check 7 covers item 1 with quantity 2, all that was ordered.
  Insere(QStringLiteral("TGFCOI"), {{"NUCONF", 7}, {"NUNOTAORIG", 11}, {"SEQUENCIAORIG", 1}, {"QTD", 2}});
  const QStringList args{QStringLiteral("5"), QStringLiteral("7")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                      QStringLiteral("RemessaConferenciaLocal"), {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  // Either code is accepted from both stations here; the rows decide whether the test passes.
  for (const auto& e : r) EXPECT_TRUE(e.codigo == 0 || e.codigo == 1) << e.erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 30")).toLongLong(), 1)
      << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  // Billing the check once gives 2; billing it twice would give 4.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTAORIG = 11")).toDouble(), 2);
}

DV_DB_TEST_SUITE_POSTGRES(HubChecksDuasEstacoes);

}  // namespace selecao_verificacoes_estacoes_test
