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

class SelecaoDuasEstacoes : public MotorNotasTest {
 protected:
  const QString kSenha = QStringLiteral("senha de teste");
};

TEST_P(SelecaoDuasEstacoes, MesmoPedidoUmaVenda) {
  ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
  TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"MARCARNAOPENDENTE", "S"}, {"CODTIPOPERDESTINO", 20}});
  TOP(20, QStringLiteral("V"),
      {{"ATUALEST", "B"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "G"},
       {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"EMITENOTA", "N"}});
  Contador(QStringLiteral("VENDA"), 1, 41);
  Parceiro(5);
  Produto(100);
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
  for (int rodada = 1; rodada <= 3; ++rodada) {
    SCOPED_TRACE(rodada);
    const qint64 pedido = 10 + rodada;
    Exec(QStringLiteral("UPDATE TGFCAB SET PENDENTE = 'N' WHERE TIPMOV = 'P'"));
    Nota(pedido, 10, QStringLiteral("P"),
         {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 20.0}, {"DTMOV", Dt(2026, 12, 1)}});
    Item(pedido, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
    const QStringList args{QStringLiteral("5")};
    const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                        QStringLiteral("FaturaSelecao"), {args, args}, 120000);
    ASSERT_EQ(r.size(), 2u);
    int ok = 0;
    for (const auto& e : r) {
      if (e.codigo == 0) {
        ++ok;
        EXPECT_GT(e.saida.trimmed().toLongLong(), 0);
      } else {
        EXPECT_EQ(e.codigo, 1);
        EXPECT_TRUE(recusas.contains(e.erro.trimmed().split(QLatin1Char('\n')).last().trimmed()))
            << e.erro.toStdString();
      }
    }
    EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
    const QString n = QString::number(pedido);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")).toLongLong(), rodada);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTAORIG = ") + n).toLongLong(), 1);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE PENDENTE = 'S' AND NUNOTA = ") + n).toLongLong(), 0);
  }
}

// Two users reprint the same note at the same moment, both agreeing to give
// up its number: it is given up once; the other user is told the note
// changed meanwhile.
TEST_P(SelecaoDuasEstacoes, MesmaNotaRenumeradaUmaVez) {
  TOP(11, QStringLiteral("V"), {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}});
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
      EXPECT_EQ(e.erro.trimmed().split(QLatin1Char('\n')).last().trimmed(),
                QStringLiteral("Nota não encontrada, Alguém alterou enquanto você digitava."));
    }
  }
  EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 60")).toLongLong(), 42);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")).toLongLong(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAN")).toLongLong(), 7);
}

DV_DB_TEST_SUITE_POSTGRES(SelecaoDuasEstacoes);

}  // namespace selecao_estacoes_test
