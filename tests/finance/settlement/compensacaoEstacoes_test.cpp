// Two users at once on the same titles: one cheque returned twice gives one
// return and one refusal; two notes compensated against the one credit of
// their partner write it off once.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "base/security/senha.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"

namespace compensacaoEstacoesTest {

constexpr const char* kSenhaComp = "comp-96";

class CompensationChequesEstacoes : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    db::Connection& c = dm->dba;
    c.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FINANC1', :I)"),
              {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FINANC1"), QString::fromLatin1(kSenhaComp))}}});
    c.ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE')");
    c.ExecSQL("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFFIN', 0, 1000)");
    c.ExecSQL("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (900, '2026-01-01 00:00:00', 'I', 'BAIXA', 'S')");
    c.ExecSQL("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (901, '2026-01-01 00:00:00', 'I', 'NOVO', 'S')");
    c.ExecSQL("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALFIN) VALUES (10, '2026-01-01 00:00:00', 'V', 'VENDA', 'S', 1)");
  }
  std::vector<dvtest::ResultadoEstacao> Roda(const char* cenario, const std::vector<QStringList>& args) {
    return dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("FINANC1"), QString::fromLatin1(kSenhaComp),
                                QString::fromLatin1(cenario), args, 120000);
  }
  int Conta(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)).toInt(); }
};

TEST_P(CompensationChequesEstacoes, ChequeDevolvidoDuasVezesAoMesmoTempo) {
  db::Connection& c = dm->dba;
  c.ExecSQL("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES (70, 1, '2026-03-01 00:00:00', 1, 500)");
  c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, VLRBAIXA,"
                           " DHBAIXA, NUBCO) VALUES (5, 1, 50, 1, '2026-02-01', '2026-02-20', '2026-02-01 00:00:00', 500, 500,"
                           " :HOJE, 70)"),
            {{QStringLiteral("HOJE"), conv::DataHora(dm->DataServidor())}});
  const auto r = Roda("DevolveCheque", {{"70", "5", "1"}, {"70", "5", "1"}});
  ASSERT_EQ(r.size(), 2u);
  int feitas = 0, recusadas = 0;
  for (const auto& e : r) {
    if (e.codigo == 0) ++feitas;
    if (e.codigo == 1 && e.erro.contains(QStringLiteral("já foi devolvido"))) ++recusadas;
  }
  EXPECT_EQ(feitas, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(recusadas, 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFMDC"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN"), 3);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFMBC"), 2);
}

TEST_P(CompensationChequesEstacoes, DuasCompensacoesDeUmCredito) {
  db::Connection& c = dm->dba;
  c.ExecSQL("UPDATE TSIPAR SET INTEIRO = 900 WHERE CHAVE = 'TOPBAIRECDEV'");
  c.ExecSQL("UPDATE TSIPAR SET INTEIRO = 901 WHERE CHAVE = 'TOPBAIDESPDEV'");
  c.ExecSQL("UPDATE TSIPAR SET INTEIRO = 7 WHERE CHAVE = 'TIPTITCREDCLI'");
  for (int nota : {20, 21}) {
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, VLRNOTA, DTNEG,"
                             " STATUSNOTA, NUMNOTA) VALUES (%1, 1, 10, '2026-01-01 00:00:00', 'V', 50, 50, '2026-03-01', 'L', %1)")
                  .arg(nota));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, NUNOTA,"
                             " CODTIPTIT) VALUES (%1, 1, 50, 1, '2026-03-01', '2026-04-01', '2026-03-01 00:00:00', 50, %1, 7)")
                  .arg(nota));
  }
  c.ExecSQL("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, CODTIPTIT)"
            " VALUES (30, 1, 50, -1, '2026-03-01', '2026-03-10', '2026-03-01 00:00:00', 50, 7)");
  const auto r = Roda("CompensaCredito", {{"20"}, {"21"}});
  ASSERT_EQ(r.size(), 2u);
  // The credit is written off once, by one of the notes; the other note's
  // title stays open (refused, or finding no credit left).
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 30 AND DHBAIXA IS NOT NULL"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (20, 21) AND DHBAIXA IS NOT NULL"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN"), 3);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN F WHERE F.NUFIN = 30 AND F.NUDEV IN (-20, -21)"), 1);
  int feitas = 0;
  for (const auto& e : r) feitas += e.codigo == 0 ? 1 : 0;
  EXPECT_GE(feitas, 1);
}

DV_DB_TEST_SUITE_POSTGRES(CompensationChequesEstacoes);

}  // namespace compensacaoEstacoesTest
