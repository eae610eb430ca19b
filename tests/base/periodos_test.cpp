// Periods of a date, the extension of a file name, and working days of a
// company with its rest days and holidays.
#include <gtest/gtest.h>

#include "base/periodos.h"
#include "platform/os/Regional.h"
#include "tests/base/DmTSITest.h"

namespace {

using db::FieldType;

TDateTime D(int ano, int mes, int dia) { return os::EncodeDate(ano, mes, dia); }

TEST(Periodos, InicioEFimDeCadaTipo) {
  struct Caso {
    int tipo;
    TDateTime data, inicio, fim;
  } casos[] = {
      {1, D(2024, 8, 14), D(2024, 8, 11), D(2024, 8, 17)},  // Wednesday: Sunday to Saturday
      {1, D(2024, 8, 11), D(2024, 8, 11), D(2024, 8, 17)},
      {2, D(2024, 8, 10), D(2024, 8, 1), D(2024, 8, 10)},
      {2, D(2024, 8, 11), D(2024, 8, 11), D(2024, 8, 20)},
      {2, D(2024, 8, 25), D(2024, 8, 21), D(2024, 8, 31)},  // the last ten days run to the 31st
      {2, D(2024, 2, 21), D(2024, 2, 21), D(2024, 2, 29)},
      {3, D(2024, 8, 15), D(2024, 8, 1), D(2024, 8, 15)},
      {3, D(2024, 8, 16), D(2024, 8, 16), D(2024, 8, 31)},
      {3, D(2023, 2, 20), D(2023, 2, 16), D(2023, 2, 28)},  // not into March
      {4, D(2024, 2, 10), D(2024, 2, 1), D(2024, 2, 29)},
      {5, D(2024, 4, 30), D(2024, 3, 1), D(2024, 4, 30)},
      {6, D(2024, 8, 14), D(2024, 7, 1), D(2024, 9, 30)},
      {7, D(2024, 12, 1), D(2024, 9, 1), D(2024, 12, 31)},
      {8, D(2024, 6, 30), D(2024, 1, 1), D(2024, 6, 30)},
      {9, D(2024, 6, 30), D(2024, 1, 1), D(2024, 12, 31)},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(InicioPeriodo(c.tipo, c.data + 0.5), c.inicio) << c.tipo << " " << os::DateToStr(c.data).toStdString();
    EXPECT_EQ(FimPeriodo(c.tipo, c.data + 0.5), c.fim) << c.tipo << " " << os::DateToStr(c.data).toStdString();
  }
  // Any other kind gives the date back as it is.
  EXPECT_EQ(InicioPeriodo(0, D(2024, 8, 14) + 0.5), D(2024, 8, 14) + 0.5);
  EXPECT_EQ(FimPeriodo(10, D(2024, 8, 14) + 0.5), D(2024, 8, 14) + 0.5);
}

TEST(Periodos, TrocaExtensao) {
  struct Caso {
    const char* nome;
    const char* esperado;
  } casos[] = {
      {"dados.txt", "dados.log"},
      {"dados", "dados.log"},
      {"/tmp/exp.2024/dados", "/tmp/exp.2024/dados.log"},  // a "." of a folder is no extension
      {"C:\\exp.v1\\dados.txt", "C:\\exp.v1\\dados.log"},
      {"arquivo.tar.gz", "arquivo.tar.log"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(TrocaExtensao(QString::fromUtf8(c.nome), QStringLiteral("log")), QString::fromUtf8(c.esperado)) << c.nome;
}

class DiasUteis : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // Company 1 in city 10 of Minas Gerais (state 31, country 1).
    Db().ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (10, 'UBERABA', 31)"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (20, 'CAMPINAS', 35)"));
    Db().ExecSQL(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
  }
  void Feriado(TDateTime data, const char* recorrente, int pais, int uf, int cid, const char* nacional) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIFER (DTFERIADO, CODPAIS, CODUF, CODCID, RECORRENTE, NACIONAL) "
                                "VALUES (:D, :P, :U, :C, :R, :N)"),
                 {{QStringLiteral("D"), {os::ToQDateTime(data), FieldType::Date}},
                  {QStringLiteral("P"), {pais, FieldType::Integer}},
                  {QStringLiteral("U"), {uf, FieldType::Integer}},
                  {QStringLiteral("C"), {cid, FieldType::Integer}},
                  {QStringLiteral("R"), {QString::fromLatin1(recorrente), FieldType::String}},
                  {QStringLiteral("N"), {QString::fromLatin1(nacional), FieldType::String}}});
  }
  void Folga(const char* chave, const char* valor) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES (:K, 0, 'L', :V)"),
                 {{QStringLiteral("K"), {QString::fromLatin1(chave), FieldType::String}},
                  {QStringLiteral("V"), {QString::fromLatin1(valor), FieldType::String}}});
  }
};

TEST_P(DiasUteis, SemParametrosSabadoEDomingoSaoFolga) {
  EXPECT_EQ(dm->ContaDiasUteis(D(2024, 8, 12), D(2024, 8, 18)), 5);  // Monday to Sunday
  EXPECT_EQ(dm->ContaDiasUteis(D(2024, 8, 12), D(2024, 8, 12) + 0.9), 1);
  EXPECT_EQ(dm->ContaDiasUteis(D(2024, 8, 18), D(2024, 8, 12)), 0);
  EXPECT_EQ(dm->ContaDiasUteis(D(2024, 1, 1), D(2024, 12, 31)), 262);
  EXPECT_EQ(dm->DiasUteis(1, D(2024, 8, 12), D(2024, 8, 18)), 5);
}

TEST_P(DiasUteis, ParametrosDeFolga) {
  Folga("FOLGASAB", "N");  // Saturday is worked
  Folga("FOLGASEX", "S");  // Friday is not
  Folga("FOLGADOM", "S");
  EXPECT_EQ(dm->ContaDiasUteis(D(2024, 8, 12), D(2024, 8, 18)), 5);  // Mon..Thu and Sat
  EXPECT_EQ(dm->ContaDiasUteis(D(2024, 8, 16), D(2024, 8, 17)), 1);
}

TEST_P(DiasUteis, FeriadosUnicosEAnuaisDaEmpresa) {
  // Week of 2024-12-23 (Monday) to 2024-12-29 (Sunday): 5 weekdays.
  Feriado(D(1900, 12, 25), "S", 1, 0, 0, "N");   // Christmas, every year, national
  Feriado(D(2024, 12, 24), "N", 0, 31, 0, "E");  // state holiday of this year
  Feriado(D(2024, 12, 26), "N", 0, 0, 20, "M");  // another city's: not counted
  Feriado(D(2024, 12, 28), "N", 1, 0, 0, "N");   // on a Saturday: already a rest day
  EXPECT_EQ(dm->DiasUteis(1, D(2024, 12, 23), D(2024, 12, 29)), 3);
  // The yearly holiday counts in any year that includes it on a weekday.
  EXPECT_EQ(dm->DiasUteis(1, D(2023, 12, 25), D(2023, 12, 25)), 0);   // Monday
  EXPECT_EQ(dm->DiasUteis(1, D(2022, 12, 25), D(2022, 12, 25)), 0);   // Sunday anyway
  EXPECT_EQ(dm->DiasUteis(1, D(2022, 12, 26), D(2022, 12, 30)), 5);
}

TEST_P(DiasUteis, UmFeriadoNumDiaContaUmaVez) {
  Feriado(D(1900, 12, 25), "S", 1, 0, 0, "N");
  Feriado(D(2024, 12, 25), "N", 1, 0, 0, "N");   // the same day as a one-time row
  Feriado(D(2024, 12, 25), "N", 0, 31, 0, "E");  // and once more for the state
  EXPECT_EQ(dm->DiasUteis(1, D(2024, 12, 23), D(2024, 12, 27)), 4);
}

TEST_P(DiasUteis, FeriadosAnuaisNaViradaDoAno) {
  Feriado(D(1900, 1, 1), "S", 1, 0, 0, "N");
  Feriado(D(1900, 12, 25), "S", 1, 0, 0, "N");
  Feriado(D(1900, 7, 4), "S", 2, 0, 0, "I");  // international: every company
  // 2024-12-23 (Monday) to 2025-01-03 (Friday): 10 weekdays, Christmas
  // (Wednesday) and New Year (Wednesday) off.
  EXPECT_EQ(dm->DiasUteis(1, D(2024, 12, 23), D(2025, 1, 3)), 8);
  // Over several years every yearly holiday counts in each year: New Year
  // 2024 (Monday) and 2025 (Wednesday), Christmas 2023 (Monday) and 2024
  // (Wednesday), 4 July 2023, 2024 and 2025 (Tuesday, Thursday, Friday).
  EXPECT_EQ(dm->ContaDiasUteis(D(2023, 7, 1), D(2025, 7, 31)) - dm->DiasUteis(1, D(2023, 7, 1), D(2025, 7, 31)), 7);
}

TEST_P(DiasUteis, EmpresaSemCidadeSoTemFeriadosInternacionais) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL, SIMPLES) VALUES (2, 'SEM CIDADE', 'N')"));
  Feriado(D(2024, 12, 24), "N", 0, 31, 0, "E");
  Feriado(D(2024, 12, 26), "N", 0, 0, 0, "I");
  EXPECT_EQ(dm->DiasUteis(2, D(2024, 12, 23), D(2024, 12, 27)), 4);
}

DV_DB_TEST_SUITE(DiasUteis);

}  // namespace
