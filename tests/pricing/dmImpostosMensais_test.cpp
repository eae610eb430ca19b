// Taxes due on a partner's month: withheld on settlement once the month
// reaches the minimum, capped by what the settlement pays, never in a past
// month; on notes; and a self-employed partner's IRF and INSS by brackets.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/DmTSI.h"
#include "base/datas.h"
#include "base/security/senha.h"
#include "pricing/dmImpostos.h"
#include "finance/dmTGF.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"

namespace {

using ParamsMes = QList<QPair<QString, db::BoundValue>>;

// Sets up one partner, one monthly tax and the dates of the current month. The dates are taken
// from the server's day, because withholding depends on the month of the settlement and fixed
// dates would soon lie in the past.
class RetencaoBase : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();  // the amount due of a title comes from the finance module
    hoje = dm->DataServidor();
    iniMes = PrimeiroDiaMes(hoje);
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'PRESTADOR')");
    // Monthly tax 10: minimum 5,000.00, 1.5 % for company 1, withheld.
    Exec("INSERT INTO TGFIMC (CODIMP, DESCRICAO, ATIVO, REGRA, VLRMIN, CALCBASEMENSAL) "
         "VALUES (10, 'MENSAL', 'S', 'S', 5000, 'S')");
    // TIPIMP -1 marks the tax as withheld. VALOR in TGFIMF stays positive, and the sign shows in
    // the amount returned, which is negative for settlements.
    Exec("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR, ALIQUOTA, TIPIMP) VALUES (10, 'E', 1, 'S', 1.5, -1)");
  }
  void Exec(const char* sql, const ParamsMes& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  // A payable title of partner 50 negotiated today; settled at `baixa` when
  // given (0: open), with a bank movement of its own.
  void Titulo(int nuFin, double valor, TDateTime baixa = 0, int codParc = 50) {
    // The bank movement takes the title's number as its own, so a test can read TGFMBC with the
    // same key as TGFFIN. An open title has a null settlement date, bound with its type.
    Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, CODTIPOPER, DTNEG, DTVENC, DHMOV, VLRDESDOB, "
         "DHBAIXA, NUBCO) VALUES (:N, 1, -1, :P, 7, :D, :D, :H, :V, :B, :N)",
         {{QStringLiteral("N"), {nuFin}},
          {QStringLiteral("P"), {codParc}},
          {QStringLiteral("D"), {os::ToQDate(hoje), db::FieldType::Date}},
          {QStringLiteral("H"), {os::ToQDateTime(hoje), db::FieldType::DateTime}},
          {QStringLiteral("V"), {valor}},
          {QStringLiteral("B"), baixa == 0 ? db::BoundValue{QVariant(), db::FieldType::DateTime}
                                           : db::BoundValue{os::ToQDateTime(baixa), db::FieldType::DateTime}}});
    Exec("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES (:N, 1, :H, -1, :V)",
         {{QStringLiteral("N"), {nuFin}},
          {QStringLiteral("H"), {os::ToQDateTime(hoje), db::FieldType::DateTime}},
          {QStringLiteral("V"), {valor}}});
  }
  // CalculaRetencaoMensal does not settle the title itself in these tests. This marks it settled
  // today, so that the next calculation counts it in the month.
  void Baixado(int nuFin) {
    Exec("UPDATE TGFFIN SET DHBAIXA = :B WHERE NUFIN = :N",
         {{QStringLiteral("B"), {os::ToQDateTime(hoje), db::FieldType::DateTime}}, {QStringLiteral("N"), {nuFin}}});
  }
  // Base, value and type of the tax 10 row as one text. No row gives an empty string, which is how
  // the tests check that nothing was withheld.
  QString Imf(int nuFin) {
    const QVariant v = dm->dba.SelectValue(
        QStringLiteral("SELECT CAST(BASE AS VARCHAR(30)) || '/' || CAST(VALOR AS VARCHAR(30)) || '/' || "
                       "CAST(TIPIMP AS VARCHAR(5)) FROM TGFIMF WHERE NUFIN = :N AND CODIMP = 10"),
        {{QStringLiteral("N"), {nuFin}}});
    return v.toString();
  }
  // The key is bound as :N whatever column it is compared with. A missing row also reads as 0, so
  // an expected 0 alone does not prove that a row exists.
  double Num(const char* sql, int chave) {
    return dm->dba.SelectValue(QString::fromLatin1(sql), {{QStringLiteral("N"), {chave}}}).toDouble();
  }
  // Counts the messages shown so far that begin with the given text. An empty text matches each
  // message, so Avisos("") counts them all.
  int Avisos(const char* inicio) {
    int n = 0;
    for (const auto& s : script.script.shown)
      if (s.text.startsWith(QString::fromUtf8(inicio))) ++n;
    return n;
  }
  TDateTime hoje = 0, iniMes = 0;
};

class RetencaoMensalTaxesE2E : public RetencaoBase {};
class RetencaoMensal : public RetencaoBase {};

TEST_P(RetencaoMensalTaxesE2E, MonthReachesTheMinimumThenEachNewTitle) {
  Titulo(1, 3000, iniMes + 0.5);
  Titulo(2, 2500);
  Titulo(3, 1000);
  TdmImpostos imp(*dm);
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(true, QString(), hoje, 0, 2500, 2), -82.5);
  EXPECT_NEAR(Num("SELECT BASE FROM TGFIMF WHERE NUFIN = :N", 2), 5500, 1e-9) << "the whole month";
  EXPECT_NEAR(Num("SELECT VALOR * TIPIMP FROM TGFIMF WHERE NUFIN = :N", 2), -82.5, 1e-9);
  // The tax is taken off both the title's settled value and its bank movement: 2,500.00 - 82.50 =
  // 2,417.50.
  EXPECT_NEAR(Num("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = :N", 2), 2417.5, 1e-9);
  EXPECT_NEAR(Num("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = :N", 2), 2417.5, 1e-9);
  Baixado(2);

  // The 5,500.00 have already been taxed, so only the new 1,000.00 is the base now: 15.00 withheld
  // and 985.00 paid. This time the title comes in the list, with 0 as the single title number.
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(true, QStringLiteral("3"), hoje, 0, 1000, 0), -15);
  EXPECT_NEAR(Num("SELECT BASE FROM TGFIMF WHERE NUFIN = :N", 3), 1000, 1e-9);
  EXPECT_NEAR(Num("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = :N", 3), 985, 1e-9);

  // Title 3 got its tax row in the call above. A second calculation is refused, so the same title
  // is not withheld from twice.
  EXPECT_EQ(dvtest::MensagemDe([&] { imp.CalculaRetencaoMensal(false, QString(), hoje, 0, 1000, 3); }),
            QStringLiteral("Já existe Imposto Mensal calculado para este(s) título(s)\r\nou está(ão) sendo usado(s) em "
                           "outra operação."));
  EXPECT_EQ(Avisos(""), 0);
}

// Two workstations settle two titles of one partner-month at the same
// moment: the partner's row is locked while a settlement withholds, so the
// second sees the first and the month is withheld once: 1.5 % of 8,000.00.
TEST_P(RetencaoMensalTaxesE2E, TwoWorkstationsSettlingOneMonthWithholdOnce) {
  const QString senha = QStringLiteral("senha de teste");
  // The other stations log on as this user, so the row must hold the digest made from the same
  // name and password that are handed to them below.
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)",
       {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  Titulo(1, 3000, iniMes + 0.5);
  Titulo(2, 2500);
  Titulo(3, 2500);
  // Each station runs the same operation with its own title number and the value paid, and returns
  // the amount withheld as its output.
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("RetencaoMensal"),
                                      {{QStringLiteral("2"), QStringLiteral("2500")},
                                       {QStringLiteral("3"), QStringLiteral("2500")}});
  ASSERT_EQ(r.size(), 2u);
  QList<double> retidos;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    retidos << e.saida.toDouble();
  }
  // Which station gets the lock first is open, so the amounts are sorted before they are compared.
  std::sort(retidos.begin(), retidos.end());
  EXPECT_EQ(retidos, (QList<double>{-82.5, -37.5})) << "the first reaches the minimum with the whole month";
  // The first withholds 1.5 % of 3,000.00 + 2,500.00 = 82.50, the second 1.5 % of its own 2,500.00
  // = 37.50, 120.00 together. If both had seen only title 1, each would have withheld 82.50,
  // 165.00 in all.
  EXPECT_NEAR(dm->dba.SelectValue(QStringLiteral("SELECT SUM(VALOR) FROM TGFIMF WHERE CODIMP = 10")).toDouble(), 120,
              1e-9);
}

// Three ways to withhold nothing: a month below the minimum, which leaves no tax row either, a
// negative settlement value, and a list that is refused with an error.
TEST_P(RetencaoMensal, BelowTheMinimumAndRefusedLists) {
  Titulo(1, 3000, iniMes + 0.5);
  Titulo(2, 1000);
  TdmImpostos imp(*dm);
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(true, QString(), hoje, 0, 1000, 2), 0) << "4,000.00 < 5,000.00";
  EXPECT_TRUE(Imf(2).isEmpty());
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(true, QString(), hoje, 0, -1, 2), 0);
  // The list holds one title number per line, and each line must be a whole number. The second
  // line is not, so the call fails instead of using the part that is valid.
  EXPECT_EQ(dvtest::MensagemDe([&] { imp.CalculaRetencaoMensal(true, QStringLiteral("2\n2 OR 1=1"), hoje, 0, 1, 0); }),
            QStringLiteral("Nem todos os elementos da lista são números inteiros."));
}

TEST_P(RetencaoMensal, TitlesAlreadyWithheldElsewhere) {
  Titulo(1, 5000, iniMes + 0.5);
  Titulo(2, 1000);
  Titulo(3, 1000);
  // Title 3 comes from a note that already withheld the tax.
  Exec("UPDATE TGFFIN SET NUNOTA = 300 WHERE NUFIN = 3");
  Exec("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP) VALUES (300, 0, 10, 1000, 15, 1.5, -1)");
  {
    TdmImpostos imp(*dm);
    EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(false, QStringLiteral("3"), hoje, 0, 1000, 0), 0);
    // Title 1's 5,000.00 and this 1,000.00 reach the minimum together, so the base is the whole
    // 6,000.00 and 90.00 is withheld.
    EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(false, QStringLiteral("2"), hoje, 0, 1000, 0), -90) << "6,000.00 at 1.5 %";
  }
  // Under CALCMENSALREC the rows already there are the answer, and a note's
  // withholding does not stop the title's.
  Exec("DELETE FROM TSIPAR WHERE CHAVE = 'CALCMENSALREC'");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('CALCMENSALREC', 0, 'S')");
  // A new object is created after the parameter has changed. The repeated call for title 2 then
  // returns the stored 90.00, where without CALCMENSALREC a title that already has the tax is
  // refused.
  TdmImpostos imp(*dm);
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(false, QStringLiteral("2"), hoje, 0, 1000, 0), -90);
  Baixado(2);
  // The month has been taxed up to title 2, so only title 3's own 1,000.00 counts: 15.00, although
  // its note has withheld before.
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(false, QStringLiteral("3"), hoje, 0, 1000, 0), -15);
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensalNota(300, 1, 1000, 7, 50), 0) << "withholding on notes is off";
}

TEST_P(RetencaoMensal, CapByTheSettlementValueWarnsOnce) {
  Titulo(1, 3000, iniMes + 0.5);
  Titulo(2, 2500);
  Titulo(3, 2500, 0, 51);
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (51, 'OUTRO')");
  // Copies the settled title 1 to partner 51. Both partners then stand at 3,000.00 before their
  // open title of 2,500.00, so the cap is reached twice.
  Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, CODTIPOPER, DTNEG, DTVENC, DHMOV, VLRDESDOB, DHBAIXA) "
       "SELECT 4, CODEMP, RECDESP, 51, CODTIPOPER, DTNEG, DTVENC, DHMOV, 3000, DHBAIXA FROM TGFFIN WHERE NUFIN = 1");
  TdmImpostos imp(*dm);
  // 82.50 due, the settlement pays 50.00: 49.99 is withheld.
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(false, QString(), hoje, 0, 50, 2), -49.99);
  // The base is worked back from the capped tax so that the row stays consistent: 49.99 / 0.015 =
  // 3,332.67 instead of the month's 5,500.00.
  EXPECT_NEAR(Num("SELECT BASE FROM TGFIMF WHERE NUFIN = :N", 2), 3332.67, 1e-9) << "49.99 / 1.5 %";
  EXPECT_NEAR(Num("SELECT VALOR FROM TGFIMF WHERE NUFIN = :N", 2), 49.99, 1e-9);
  ASSERT_EQ(Avisos("Valor da baixa é menor ou igual ao valor dos impostos a reter."), 1);
  EXPECT_TRUE(script.script.shown.back().text.endsWith(QStringLiteral("Será retido somente o valor possível: 49,99")));
  // Again 82.50 is due and 60.00 is paid, so one cent is left over and 59.99 is withheld. The same
  // object has already warned, so no second message appears.
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(false, QString(), hoje, 0, 60, 3), -59.99);
  EXPECT_EQ(Avisos("Valor da baixa"), 1) << "once per run";
}

TEST_P(RetencaoMensal, PastMonthWithholdsNothingAndWarnsOnce) {
  // Ten days before the first of this month is in the previous month, whatever that month's
  // length.
  const TDateTime mesPassado = iniMes - 10;
  Titulo(1, 3000, PrimeiroDiaMes(mesPassado) + 0.5);
  Titulo(2, 2500);
  Titulo(3, 2500);
  TdmImpostos imp(*dm);
  // Last month would reach 5,500.00, so there is tax due, and that is why a warning is shown. The
  // amount returned is 0 and no row is written.
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(false, QString(), mesPassado, 0, 2500, 2), 0);
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensal(false, QString(), mesPassado, 0, 2500, 3), 0);
  EXPECT_TRUE(Imf(2).isEmpty());
  EXPECT_EQ(Avisos("Existe imposto a reter, mas NÃO será retido.\nMotivo: A data da baixa é anterior ao mês corrente."),
            1);
}

// The month of 5,100.00 owes 76.50, but title 2 is worth only 100.00 and another tax has already
// taken part of it. What can still be withheld is the rest less one cent.
TEST_P(RetencaoMensal, RoomLeftOnTheTitle) {
  Titulo(1, 5000, iniMes + 0.5);
  Titulo(2, 100);
  Exec("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO) VALUES (2, 1, 100, 90, 90, -1, 'S')");
  // room on the title after its other tax | withheld | row
  const struct {
    double outro;
    double retido;
    // With 90.00 taken, 10.00 is left: 9.99 is withheld on a base of 9.99 / 0.015 = 666.00. With
    // 99.99 taken only one cent is left, so nothing is withheld and no row is written.
    const char* base;
  } casos[] = {{90, -9.99, "666.00"}, {99.99, 0, ""}};
  for (const auto& c : casos) {
    // The row of tax 10 from the round before has to go first: it would count as already
    // calculated, and the UPDATE below, which filters by title alone, would change it too.
    Exec("DELETE FROM TGFIMF WHERE CODIMP = 10");
    Exec("UPDATE TGFIMF SET VALOR = :V WHERE NUFIN = 2", {{QStringLiteral("V"), {c.outro}}});
    TdmImpostos imp(*dm);
    EXPECT_NEAR(imp.CalculaRetencaoMensal(false, QString(), hoje, 0, 100, 2), c.retido, 1e-9) << c.outro;
    const QVariant base = dm->dba.SelectValue(QStringLiteral("SELECT BASE FROM TGFIMF WHERE NUFIN = 2 AND CODIMP = 10"));
    EXPECT_EQ(base.isValid() ? QString::number(base.toDouble(), 'f', 2) : QString(), QString::fromLatin1(c.base));
  }
}

TEST_P(RetencaoMensal, WithholdingOnNotesBySaleMonthOnly) {
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD) VALUES (30, 'SERVICO', 'S')");
  // Adds the setting for operation type 7 beside the company's. Its rate is 0, so the 1.5 % in the
  // result comes from the company row.
  Exec("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR, ALIQUOTA, TIPIMP) VALUES (10, 'T', 7, 'S', 0, -1)");
  // The two notes differ only in TIPMOV, so the different results can have no other cause.
  for (const auto& [nuNota, tipMov] : {std::pair{200, "V"}, std::pair{201, "E"}}) {
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, DTNEG, DTENTSAI, TIPMOV, CODPARC, STATUSNOTA) "
         "VALUES (:N, 1, 7, :H, :D, :D, :T, 50, 'A')",
         {{QStringLiteral("N"), {nuNota}},
          {QStringLiteral("H"), {os::ToQDateTime(hoje), db::FieldType::DateTime}},
          {QStringLiteral("D"), {os::ToQDate(hoje), db::FieldType::Date}},
          {QStringLiteral("T"), {QString::fromLatin1(tipMov)}}});
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, VLRTOT) "
         "VALUES (:N, 1, 1, 30, 'S', 1, 6000, 6000)",
         {{QStringLiteral("N"), {nuNota}}});
  }
  TdmImpostos imp(*dm);
  // 1.5 % of 6,000.00 is 90.00. On notes the amount comes back positive, and the tax goes to
  // TGFIMN under sequence 0, apart from the item, which has sequence 1.
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensalNota(200, 1, 6000, 7, 50), 90);
  EXPECT_NEAR(Num("SELECT BASE FROM TGFIMN WHERE NUNOTA = :N AND SEQUENCIA = 0 AND TIPIMP = -1", 200), 6000, 1e-9);
  EXPECT_DOUBLE_EQ(imp.CalculaRetencaoMensalNota(201, 1, 6000, 7, 50), 0) << "TIPMOV E falls in no month";
  EXPECT_NEAR(Num("SELECT COUNT(*) FROM TGFIMN WHERE NUNOTA = :N", 201), 0, 0);
}

// Tables for one month: dependants of the partner, limits, and the brackets for INSS (I) and IRF
// (R). VLRLIMITE is the upper end of a bracket, so an amount belongs to the first bracket whose
// limit it does not exceed.
class AutonomoIRFINSS : public RetencaoBase {
 protected:
  void SetUp() override {
    RetencaoBase::SetUp();
    const ParamsMes comp{{QStringLiteral("C"), {os::ToQDate(iniMes), db::FieldType::Date}}};
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, TEMIRF, REDBASEIRF, TEMINSS, REDBASEINSS) "
         "VALUES (40, 'AUTONOMO', 'S', 0, 'S', 0)");
    Exec("INSERT INTO TGFPTP (CODPARC, COMPETENCIA, CODPROD, DEPENDENTE) VALUES (50, :C, 40, 1)", comp);
    // 189.59 is deducted from the IRF base per dependant, and 800.00 is the most INSS a partner
    // pays in the month.
    Exec("INSERT INTO TGFPFX (COMPETENCIA, VLRDEPENDENTE, VLRMINIMO, VLRMAXIMO, REGIME) VALUES (:C, 189.59, 0, 800, 'N')",
         comp);
    Exec("INSERT INTO TGFFAI (COMPETENCIA, TIPTABELA, VLRLIMITE, ALIQUOTA, VLRDEDUCAO) VALUES (:C, 'I', 2000, 9, 0)", comp);
    Exec("INSERT INTO TGFFAI (COMPETENCIA, TIPTABELA, VLRLIMITE, ALIQUOTA, VLRDEDUCAO) VALUES (:C, 'I', 99999, 11, 0)",
         comp);
    Exec("INSERT INTO TGFFAI (COMPETENCIA, TIPTABELA, VLRLIMITE, ALIQUOTA, VLRDEDUCAO) VALUES (:C, 'R', 1903.98, 0, 0)",
         comp);
    Exec("INSERT INTO TGFFAI (COMPETENCIA, TIPTABELA, VLRLIMITE, ALIQUOTA, VLRDEDUCAO) "
         "VALUES (:C, 'R', 2826.65, 7.5, 142.80)",
         comp);
    Exec("INSERT INTO TGFFAI (COMPETENCIA, TIPTABELA, VLRLIMITE, ALIQUOTA, VLRDEDUCAO) "
         "VALUES (:C, 'R', 99999, 27.5, 869.36)",
         comp);
  }
  // INSS and IRF of a title as one text with two decimals, so a failed check shows both values
  // together.
  QString Retencoes(int nuFin) {
    return QStringLiteral("%1/%2")
        .arg(Num("SELECT VLRINSS FROM TGFFIN WHERE NUFIN = :N", nuFin), 0, 'f', 2)
        .arg(Num("SELECT VLRIRF FROM TGFFIN WHERE NUFIN = :N", nuFin), 0, 'f', 2);
  }
};

TEST_P(AutonomoIRFINSS, BracketsCeilingAndDependants) {
  Titulo(1, 3000);
  TdmImpostos imp(*dm);
  imp.CalculaIRFINSSTitulo(1);
  // INSS 11 % of 3,000.00; IRF base 3,000.00 - 330.00 - 189.59 = 2,480.41 at 7.5 % less 142.80.
  EXPECT_EQ(Retencoes(1), QStringLiteral("330.00/43.23"));
  // Another title of the month already paid 700.00 of INSS: only 100.00 up to the ceiling.
  Exec("UPDATE TGFFIN SET VLRINSS = 700, VLRIRF = 0, VLRDESDOB = 1000 WHERE NUFIN = 1");
  Titulo(2, 3000);
  imp.CalculaIRFINSSTitulo(2);
  // INSS would be 330.00, but 800.00 - 700.00 leaves 100.00. The IRF base adds up the month:
  // 1,000.00 + 3,000.00 less 800.00 of INSS and 189.59 is 3,010.41. 27.5 % of it is 827.86, less
  // than the deduction, so the tax stops at 0.
  EXPECT_EQ(Retencoes(2), QStringLiteral("100.00/0.00")) << "27.5 % of 3,010.41 less 869.36 is below 0";
  // A value already on the title is kept.
  Exec("UPDATE TGFFIN SET VLRINSS = 1 WHERE NUFIN = 2");
  imp.CalculaIRFINSSTitulo(2);
  EXPECT_EQ(Retencoes(2), QStringLiteral("1.00/0.00"));
}

// Partner 50 now has two rows for the same month, one with a dependant and one without. The
// deduction cannot be settled on one of them, so the title is left untouched.
TEST_P(AutonomoIRFINSS, TwoDependantRowsAtTheLatestCompetenceSetNothing) {
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (41, 'OUTRO')");
  Exec("INSERT INTO TGFPTP (CODPARC, COMPETENCIA, CODPROD, DEPENDENTE) VALUES (50, :C, 41, 0)",
       {{QStringLiteral("C"), {os::ToQDate(iniMes), db::FieldType::Date}}});
  Titulo(1, 3000);
  TdmImpostos imp(*dm);
  EXPECT_EQ(dvtest::MensagemDe([&] { imp.CalculaIRFINSSTitulo(1); }), QString()) << "no error, no withholding";
  EXPECT_EQ(Retencoes(1), QStringLiteral("0.00/0.00"));
}

DV_DB_TEST_SUITE(RetencaoMensalTaxesE2E);
DV_DB_TEST_SUITE(RetencaoMensal);
DV_DB_TEST_SUITE(AutonomoIRFINSS);

}  // namespace
