// Two users invoice the same order from their selection hubs at the same
// moment (two workstations on the same PostgreSQL database): one sale is
// made, the other user gets the refusal, the order is never billed twice.
#include <gtest/gtest.h>

#include <QSet>

#include "base/security/senha.h"
#include "commercial/central/frmSelecao.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace selecao_estacoes_test {

// Races two stations against one seeded database. Each test writes its rows through the inherited
// helpers, adds user CAIXA1, then has RodaEstacoes run one named operation twice with identical
// arguments. It reads each station's exit code, output and error text first and the tables
// afterwards, so a run that reports success but leaves wrong rows still fails. Billing,
// renumbering and transferring must end with one success and one refusal; counting and answering
// must succeed on both stations.
class SelecaoDuasEstacoes : public MotorNotasTest {
 protected:
  // Used in two forms that must agree: its digest, made together with the user name, goes into
  // TSIUSU, and the plain text goes to the stations for their login.
  const QString kSenha = QStringLiteral("senha de teste");
};

TEST_P(SelecaoDuasEstacoes, MesmoPedidoUmaVenda) {
  ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
  // CODTIPOPERDESTINO ties this order type to sales type 20, so both definitions have to keep that
  // code in step.
  TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"MARCARNAOPENDENTE", "S"}, {"CODTIPOPERDESTINO", 20}});
  TOP(20, QStringLiteral("V"),
      {{"ATUALEST", "B"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "G"},
       {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"EMITENOTA", "N"}});
  Contador(QStringLiteral("VENDA"), 1, 41);
  Parceiro(5);
  Produto(100);
  // Three rounds sell 2 units each, 6 in all, so a stock of 1000 cannot be what makes a station
  // lose.
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 100}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"CODPARC", 0},
                                    {"STATUSLOTE", "N"}, {"ESTOQUE", 1000.0}, {"RESERVADO", 0.0}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  // The first round is also both users' first opening of the hub: the
  // row of its filters is made once.
  const QSet<QString> recusas{
      QStringLiteral("Este Pedido/Nota foi alterado neste momento, outra pessoa pode estar faturando."),
      QStringLiteral("Este Pedido/Nota foi alterado neste segundo, outra pessoa pode estar faturando neste momento."),
      QStringLiteral("Para faturar, o pedido deve estar pendente."),
      // The other user's billing took the items first: nothing left to bill.
      QStringLiteral("Não encontramos produtos. Cancelando a operação.")};
  // Nothing is cleaned between rounds: the orders are 11, 12 and 13, and the sales pile up in
  // TGFCAB.
  for (int rodada = 1; rodada <= 3; ++rodada) {
    SCOPED_TRACE(rodada);
    const qint64 pedido = 10 + rodada;
    // The stations receive only "5", not the order's number, so earlier orders are taken out of
    // the pending ones before this round's order is added.
    Exec(QStringLiteral("UPDATE TGFCAB SET PENDENTE = 'N' WHERE TIPMOV = 'P'"));
    Nota(pedido, 10, QStringLiteral("P"),
         {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 20.0}, {"DTMOV", Dt(2026, 12, 1)}});
    Item(pedido, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
    const QStringList args{QStringLiteral("5")};
    const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                        QStringLiteral("FaturaSelecao"), {args, args}, 120000);
    // An assertion rather than an expectation, because r[0] and r[1] are indexed below; on failure
    // it leaves the test at once.
    ASSERT_EQ(r.size(), 2u);
    int ok = 0;
    for (const auto& e : r) {
      if (e.codigo == 0) {
        ++ok;
        // toLongLong gives 0 for empty or non-numeric text, so this also rejects a winner that
        // printed no number.
        EXPECT_GT(e.saida.trimmed().toLongLong(), 0);
      } else {
        EXPECT_EQ(e.codigo, 1);
        // Only the last line of the error text is compared. The first trim drops the final line
        // break, which would otherwise make that last line empty. Which of the four refusals
        // appears depends on how far the other station had got.
        EXPECT_TRUE(recusas.contains(e.erro.trimmed().split(QLatin1Char('\n')).last().trimmed()))
            << e.erro.toStdString();
      }
    }
    // 0 would mean that both stations refused each other, 2 that the order was billed twice.
    EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
    const QString n = QString::number(pedido);
    // The count covers every round so far: 1, then 2, then 3.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")).toLongLong(), rodada);
    // The order has a single item, so one billing leaves one TGFVAR row; a second row would mean
    // the item was billed again.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTAORIG = ") + n).toLongLong(), 1);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE PENDENTE = 'S' AND NUNOTA = ") + n).toLongLong(), 0);
  }
}

// Two users reprint the same note at the same moment, both agreeing to give
// up its number: it is given up once; the other user is told the note
// changed meanwhile.
TEST_P(SelecaoDuasEstacoes, MesmaNotaRenumeradaUmaVez) {
  TOP(11, QStringLiteral("V"), {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}});
  // The counter stands at 41, so the first number drawn is 42, the value expected from the winner
  // and in the note.
  Contador(QStringLiteral("VENDA"), 1, 41);
  Parceiro(5);
  Nota(60, 11, QStringLiteral("V"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"NUMNOTA", 7}, {"DTNEG", Dt(2026, 12, 1)}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  const QStringList args{QStringLiteral("60")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha, QStringLiteral("RenumeraNota"),
                                      {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  int ok = 0;
  for (const auto& e : r) {
    if (e.codigo == 0) {
      ++ok;
      EXPECT_EQ(e.saida.trimmed(), QStringLiteral("42"));
    } else {
      // Unlike the billing race, a single refusal text is accepted here.
      EXPECT_EQ(e.erro.trimmed().split(QLatin1Char('\n')).last().trimmed(),
                QStringLiteral("Nota não encontrada, Alguém alterou enquanto você digitava."));
    }
  }
  EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 60")).toLongLong(), 42);
  // One row holding the old number 7 shows that the loser recorded no second cancellation.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")).toLongLong(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAN")).toLongLong(), 7);
}

// Two counters scan the same note at the same moment: every count is kept
// under the note's one conference number, with distinct sequences.
TEST_P(SelecaoDuasEstacoes, DuasContagensDaMesmaNota) {
  TOP(30, QStringLiteral("C"));
  Contador(QStringLiteral("TGFCON"), 0, 500);
  Parceiro(5);
  Produto(7);
  Nota(100, 30, QStringLiteral("C"), {{"CODPARC", 5}});
  Item(100, 1, 7, 40, 1);
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  const QStringList args{QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("10")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                      QStringLiteral("IncluiConferencia"), {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  // Two stations, each given 10 as the last argument, must leave 20 rows; fewer means a count was
  // lost.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCON WHERE NUNOTA = 100")).toInt(), 20);
  // Equal to the row count above, so no two rows share a sequence.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT SEQUENCIA) FROM TGFCON WHERE NUNOTA = 100")).toInt(), 20);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT NUCONF) FROM TGFCON WHERE NUNOTA = 100")).toInt(), 1);
}

// Two users generate transfers from the same order at the same moment: the
// order's items never serve more than they have pending.
TEST_P(SelecaoDuasEstacoes, DuasTransferenciasDasMesmasOrigens) {
  ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
  TOP(20, QStringLiteral("P"));
  TOP(40, QStringLiteral("T"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  Contador(QStringLiteral("TGFCAB"), 0, 100);
  Parceiro(5);
  Produto(7, {{"USALOCAL", "S"}});
  Nota(50, 20, QStringLiteral("P"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}});
  // The two items offer 6 + 4 = 10 units. One transfer of 7 fits and leaves 3, so a second 7 must
  // be refused.
  Item(50, 1, 7, 6, 3, {{"CODLOCALORIG", 1}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
  Item(50, 2, 7, 4, 3, {{"CODLOCALORIG", 1}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
  // Stock of 100 would cover both transfers, which leaves the order's own quantities as the limit
  // under test.
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 7}, {"CODLOCAL", 1}, {"CONTROLE", " "},
                                    {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 100}, {"RESERVADO", 0}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  const QStringList args{QStringLiteral("7"), QStringLiteral("50")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                      QStringLiteral("GeraTransferencia"), {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  int ok = 0;
  for (const auto& e : r) {
    if (e.codigo == 0) {
      ++ok;
      continue;
    }
    EXPECT_EQ(e.erro.trimmed().split(QLatin1Char('\n')).last().trimmed(),
              QStringLiteral("Quantidade a transferir não pode ser maior que a quantidade."));
  }
  EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  // How the 7 units are split is left open, for example 6 + 1 or 3 + 4; each origin is only held
  // to its own quantity. An item with no rows sums to null, which reads as 0 and passes.
  for (int seq : {1, 2})
    EXPECT_LE(Valor(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTAORIG = 50 AND SEQUENCIAORIG = %1")
                        .arg(seq))
                  .toDouble(),
              seq == 1 ? 6 : 4);
  // The exact total completes the upper limits above: 0 would mean nothing was transferred, 14
  // that both were.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTAORIG = 50")).toDouble(), 7);
}

// Two users answer the same supplier question at the same moment: every
// answer is kept with a number of its own.
TEST_P(SelecaoDuasEstacoes, DuasRespostasDeFornecedor) {
  TOP(30, QStringLiteral("C"));
  Parceiro(5);
  Nota(100, 30, QStringLiteral("C"), {{"CODPARC", 5}});
  Contador(QStringLiteral("TGVRES"), 0, 0);
  // These rows link question 1 to partner 5 through partner type 1, and to the note through its
  // type 30.
  for (const char* sql : {"INSERT INTO TGFPPA (CODPARC, CODTIPPARC) VALUES (5, 1)",
                          "INSERT INTO TGVPERG (CODPERG, DESCRPERG, TIPORESP, REGRESP) VALUES (1, 'PRAZO', 'M', 'C')",
                          "INSERT INTO TGVPETP (CODPERG, CODTIPPARC) VALUES (1, 1)",
                          "INSERT INTO TGVAVP (CODAVAL, CODPERG) VALUES (1, 1)",
                          "INSERT INTO TGVPET (CODPERG, CODTIPOPER) VALUES (1, 30)"})
    Exec(QString::fromUtf8(sql));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  // Completes the links with user 5, the account both stations log in with.
  Exec(QStringLiteral("INSERT INTO TGVPEU (CODPERG, CODUSU) VALUES (1, 5)"));
  const QStringList args{QStringLiteral("100"), QStringLiteral("10")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                      QStringLiteral("RespondeCabecalho"), {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  // Two runs given 10 each must yield 20 different numbers; one number drawn by both stations
  // would lower the count.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT NURES) FROM TGVRES")).toInt(), 20);
}

// TEST_P cases run only once their suite is instantiated, so another fixture in this namespace
// would need its own line.
DV_DB_TEST_SUITE_POSTGRES(SelecaoDuasEstacoes);

}  // namespace selecao_estacoes_test
