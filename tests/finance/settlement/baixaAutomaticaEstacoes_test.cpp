// Two users writing off overlapping lists of titles at once: each title is
// written off once, with one bank movement for each run or title that
// stands, and the user who comes second is stopped.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"

namespace baixaAutomaticaEstacoesTest {

constexpr const char* kSenha = "bxaut-95";

class WriteoffAutomatic : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    db::Connection& c = dm->dba;
    // A user who may write off both kinds.
    c.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, BAIXAREC, BAIXADESP) VALUES (5, 'FINANC1', :I, 'S', 'S')"),
              {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FINANC1"), QString::fromLatin1(kSenha))}}});
    c.ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE')");
    c.ExecSQL("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (900, '2026-01-01 00:00:00', 'R', 'BAIXA REC', 'S')");
    c.ExecSQL("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (901, '2026-01-01 00:00:00', 'G', 'BAIXA DESP', 'S')");
    c.ExecSQL("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, DESCRICAO, ATIVA) VALUES (1, 1, 'CAIXA', 'S')");
    for (int n = 1; n <= 9; ++n)
      c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, NUMNOTA)"
                               " VALUES (%1, 1, 50, %2, '2026-03-01', '2026-04-01', '2026-03-01 00:00:00', %3, %1)")
                    .arg(n)
                    .arg(n % 2 ? -1 : 1)
                    .arg(10 * n));
  }
  std::vector<dvtest::ResultadoEstacao> Roda(const std::vector<QStringList>& args) {
    return dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("FINANC1"), QString::fromLatin1(kSenha),
                                QStringLiteral("BaixaAutomatica"), args, 120000);
  }
  int Conta(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)).toInt(); }
};

TEST_P(WriteoffAutomatic, SeparadasSobreosMesmosTitulos) {
  const auto r = Roda({{"S", "1", "2", "3", "4", "5", "6"}, {"S", "4", "5", "6", "7", "8", "9"}});
  ASSERT_EQ(r.size(), 2u);
  int interrompidos = 0, baixados = 0;
  for (const auto& e : r) {
    if (e.codigo == 0) baixados += e.saida.trimmed().toInt();
    if (e.codigo == 1 && e.erro.contains(QStringLiteral("Processo interrompido com")) &&
        e.erro.contains(QStringLiteral("Financeiro já está baixado!")))
      ++interrompidos;
  }
  EXPECT_GE(interrompidos, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  // Every title written off has its own movement, and no movement is left
  // without its title.
  const int titulos = Conta("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL");
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFMBC"), titulos);
  EXPECT_EQ(Conta("SELECT COUNT(DISTINCT NUBCO) FROM TGFFIN WHERE DHBAIXA IS NOT NULL"), titulos);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFMBC M WHERE NOT EXISTS (SELECT 1 FROM TGFFIN F WHERE F.NUBCO = M.NUBCO)"), 0);
  // Titles 4 to 6 are in both lists and were written off once.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (4, 5, 6) AND DHBAIXA IS NOT NULL"), 3);
  EXPECT_GE(titulos, baixados);
}

TEST_P(WriteoffAutomatic, AgrupadasSobreOsMesmosTitulos) {
  const auto r = Roda({{"G", "1", "2", "3", "4", "5", "6"}, {"G", "4", "5", "6", "7", "8", "9"}});
  ASSERT_EQ(r.size(), 2u);
  int feitas = 0, recusadas = 0;
  for (const auto& e : r) {
    if (e.codigo == 0) ++feitas;
    if (e.codigo == 1 && e.erro.contains(QStringLiteral("Financeiro já está baixado!"))) ++recusadas;
  }
  EXPECT_EQ(feitas, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(recusadas, 1);
  // The run that stood wrote its six titles and its one movement; the other
  // left nothing.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL"), 6);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFMBC"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(DISTINCT NUBCO) FROM TGFFIN WHERE DHBAIXA IS NOT NULL"), 1);
}

TEST_P(WriteoffAutomatic, ImpostosMensaisGravadosSoPelaBaixaQueFica) {
  // 1.5 % withheld on the payables (the odd titles) of company 1.
  dm->dba.ExecSQL("INSERT INTO TGFIMC (CODIMP, DESCRICAO, ATIVO, REGRA, VLRMIN, CALCBASEMENSAL) VALUES (10, 'MENSAL', 'S', 'S', 0, 'S')");
  dm->dba.ExecSQL("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR, ALIQUOTA, TIPIMP) VALUES (10, 'E', 1, 'S', 1.5, -1)");
  for (const char* modo : {"S", "G"}) {
    SCOPED_TRACE(modo);
    const auto r = Roda({{modo, "1", "2", "3", "4", "5", "6"}, {modo, "4", "5", "6", "7", "8", "9"}});
    ASSERT_EQ(r.size(), 2u);
    // Each written-off payable carries its tax once; no open title carries any.
    EXPECT_GE(Conta("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = -1 AND DHBAIXA IS NOT NULL"), 3)
        << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFIMF"), Conta("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = -1 AND DHBAIXA IS NOT NULL"));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFIMF I, TGFFIN F WHERE F.NUFIN = I.NUFIN AND F.DHBAIXA IS NULL"), 0);
    // The value written off is the net of the tax.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN F, TGFIMF I WHERE F.NUFIN = I.NUFIN AND F.VLRBAIXA <> F.VLRDESDOB - I.VALOR"), 0);
    dm->dba.ExecSQL("DELETE FROM TGFIMF");
    dm->dba.ExecSQL("DELETE FROM TGFMBC");
    dm->dba.ExecSQL("UPDATE TGFFIN SET DHBAIXA = NULL, VLRBAIXA = 0, NUBCO = NULL, TIPMARCCHEQ = NULL");
  }
}

DV_DB_TEST_SUITE_POSTGRES(WriteoffAutomatic);

}  // namespace baixaAutomaticaEstacoesTest
