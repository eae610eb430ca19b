// Whether a liberator may release a value: per event, per month, as a
// percentage, with negative limits, and through the users he substitutes
// today or his group.
#include <gtest/gtest.h>

#include "base/security/limiteLiberacao.h"
#include "tests/base/security/LiberacoesTest.h"

namespace {

class LimiteLiberacaoTest : public LiberacoesTest {
 protected:
  void SetUp() override {
    LiberacoesTest::SetUp();
    Usu(2, QStringLiteral("BETO"), QString(), QStringLiteral("CODGRUPO=7"));
    Usu(3, QStringLiteral("CAIO"));
    hoje = dm->DataServidor();
  }
  bool Dentro(int codUsu, int evento, double l, double v, double t = 0, double perc = 0, double* limite = nullptr) {
    TChaveLiberacao c;
    c.NuChave = 999;
    c.Tabela = QStringLiteral("TGFCAB");
    c.Evento = evento;
    TValoresLiberacao valores{l, v, t, perc};
    const int grupo = Db().SelectValue(QStringLiteral("SELECT CODGRUPO FROM TSIUSU WHERE CODUSU = :U"), {{"U", I(codUsu)}}).toInt();
    return DentroDoLimite(*dm, codUsu, grupo, c, valores, hoje, limite);
  }
  // A request of the event released (or refused) by the user at a time;
  // reprovado: "N", "S", or empty for a row written without the flag.
  void Liberada(int codUsuLib, int evento, double limitante, double liberado, TDateTime quando, int chave,
                const QString& reprovado = QStringLiteral("N")) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, VLRLIMITE, VLRATUAL, VLRLIBERADO, CODUSULIB,"
                                " DHLIB, REPROVADO) VALUES (:N, 'TGFCAB', :E, :V, :L, :L, :U, :D, :R)"),
                 {{"N", I(chave)}, {"E", I(evento)}, {"V", F(limitante)}, {"L", F(liberado)}, {"U", I(codUsuLib)},
                  {"D", {os::ToQDateTime(quando), db::FieldType::DateTime}},
                  {"R", {reprovado.isEmpty() ? QVariant() : QVariant(reprovado), db::FieldType::String}}});
  }
  TDateTime hoje = 0;
};
DV_DB_TEST_SUITE(LimiteLiberacaoTest);

TEST_P(LimiteLiberacaoTest, ValueAndPercentageLimitsPerEvent) {
  Limite(2, 0, 3, QStringLiteral("V"), QStringLiteral("E"), 100);
  Limite(2, 0, 1, QStringLiteral("P"), QStringLiteral("E"), 10);
  Limite(2, 0, 19, QStringLiteral("V"), QStringLiteral("E"), -50);
  struct Caso {
    int evento;
    double l, v, t, perc;
    bool dentro;
  };
  for (const Caso& c : {Caso{3, 1100, 1000, 0, 0, true}, Caso{3, 1100.01, 1000, 0, 0, false},
                        Caso{3, 900, 1000, 0, 0, true},
                        // percentage of the total; a total of 0 counts as 100%
                        Caso{1, 100, 0, 1000, 0, true}, Caso{1, 101, 0, 1000, 0, false}, Caso{1, 1, 0, 0, 0, false},
                        // without a total the base comes from the limiting value and its percentage
                        Caso{1, 100, 200, 0, 20, true}, Caso{1, 150, 200, 0, 20, false},
                        // a negative limit lets the value go below the limiting one by its amount
                        Caso{19, 950, 1000, 0, 0, true}, Caso{19, 949.99, 1000, 0, 0, false},
                        // no limit for the event
                        Caso{5, 1, 0, 0, 0, false}}) {
    double limite = 0;
    EXPECT_EQ(Dentro(2, c.evento, c.l, c.v, c.t, c.perc, &limite), c.dentro) << c.evento << " " << c.l;
    if (c.evento == 19) EXPECT_LT(limite, 0);
  }
}

TEST_P(LimiteLiberacaoTest, MonthlyLimitCountsThisMonthsReleases) {
  Limite(2, 0, 3, QStringLiteral("V"), QStringLiteral("M"), 500);
  int a = 0, m = 0, d = 0;
  os::DecodeDate(hoje, a, m, d);
  Liberada(2, 3, 1000, 1300, os::EncodeDate(a, m, 1) + 0.5, 1);  // 300 this month
  Liberada(2, 3, 1000, 1150, hoje + 0.25, 2);                     // 150 this month
  Liberada(2, 3, 1000, 1900, os::EncodeDate(a, m, 1) - 0.5, 3);   // last month
  Liberada(3, 3, 1000, 1900, hoje, 4);                            // someone else
  EXPECT_FALSE(Dentro(2, 3, 1060, 1000));
  EXPECT_TRUE(Dentro(2, 3, 1050, 1000));
}

// Rows whose REPROVADO was never written are releases like the others; a
// refused request (released value 0) gives no room back.
TEST_P(LimiteLiberacaoTest, MonthlyLimitCountsReleasesWithoutTheRefusalFlag) {
  Limite(2, 0, 3, QStringLiteral("V"), QStringLiteral("M"), 500);
  Liberada(2, 3, 1000, 1300, hoje, 1);                     // 300
  Liberada(2, 3, 1000, 1150, hoje, 2, QString());          // 150, flag null
  Liberada(2, 3, 1000, 0, hoje, 3, QStringLiteral("S"));   // refused
  EXPECT_TRUE(Dentro(2, 3, 1050, 1000));
  EXPECT_FALSE(Dentro(2, 3, 1050.01, 1000));
}

TEST_P(LimiteLiberacaoTest, SubstitutesTodayAndGroupsLendTheirLimits) {
  Limite(2, 0, 3, QStringLiteral("V"), QStringLiteral("E"), 100);
  Limite(0, 7, 4, QStringLiteral("V"), QStringLiteral("E"), 30);
  EXPECT_FALSE(Dentro(3, 3, 1050, 1000));
  auto substitui = [this](TDateTime inicio, TDateTime fim) {
    Db().ExecSQL(QStringLiteral("DELETE FROM TSISUPL"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TSISUPL (CODUSU, CODUSUSUPL, DTINICIO, DTFIM) VALUES (2, 3, :I, :F)"),
                 {{"I", {os::ToQDate(inicio), db::FieldType::Date}}, {"F", {os::ToQDate(fim), db::FieldType::Date}}});
  };
  substitui(hoje - 10, hoje - 1);
  EXPECT_FALSE(Dentro(3, 3, 1050, 1000));
  substitui(hoje - 1, hoje);
  EXPECT_TRUE(Dentro(3, 3, 1050, 1000));
  // The substituted user's group limit comes along; the own group's too.
  EXPECT_TRUE(Dentro(3, 4, 1030, 1000));
  EXPECT_TRUE(Dentro(2, 4, 1030, 1000));
  EXPECT_FALSE(Dentro(2, 4, 1031, 1000));
}

}  // namespace
