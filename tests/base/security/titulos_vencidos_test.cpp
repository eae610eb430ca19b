// The partner's maximum of overdue titles: what counts as overdue, the
// count against the maximum and the delay against the tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "base/security/dmQuantTitVenc.h"
#include "tests/base/DmTSITest.h"

namespace {

// Each case gets a partner with its own maximum and tolerance, then titles placed relative to the
// server's date, and reads back what the check reports.
class TitulosVencidosTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // Cut to the start of the server's day, so that a title due "today" is a whole number of days
    // away and the delays in the messages come out exact.
    hoje_ = std::floor(dm->DataServidor());
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, VALIDAQTDMAXTITVENCIDOS) VALUES (1, 'BOLETO', 'S')"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, VALIDAQTDMAXTITVENCIDOS) VALUES (2, 'CHEQUE', 'N')"));
  }
  // Without a value, maximo is stored as NULL, meaning no maximum; 0 is a real maximum that
  // tolerates no overdue title.
  void Parceiro(qint64 cod, std::optional<int> maximo, int tolerancia) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, QTDMAXTITVENCIDOS, TOLERINADIMP) "
                                "VALUES (:C, 'P', :M, :T)"),
                 {{"C", {cod, db::FieldType::Integer}},
                  {"M", {maximo ? QVariant(*maximo) : QVariant(), db::FieldType::Integer}},
                  {"T", {tolerancia, db::FieldType::Integer}}});
  }
  // The defaults describe a title that counts once it is late, so a case changes just the field it
  // is about.
  struct Titulo {
    int diasAtraso;  // due that many days before today
    int tipo = 1;
    int recDesp = 1;
    const char* provisao = "N";
    bool baixado = false;
  };
  void Titulos(qint64 parc, std::initializer_list<Titulo> titulos) {
    for (const Titulo& t : titulos) {
      const TDateTime venc = hoje_ - t.diasAtraso;
      Db().ExecSQL(
          QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG, DTVENC, DHMOV, "
                         "VLRDESDOB, DHBAIXA) VALUES (:N, 1, :R, :P, :C, :T, :V, :V, :V, 10, :B)"),
          {{"N", {++nufin_, db::FieldType::Integer}},
           {"R", {t.recDesp, db::FieldType::Integer}},
           {"P", {QLatin1String(t.provisao), db::FieldType::String}},
           {"C", {parc, db::FieldType::Integer}},
           {"T", {t.tipo, db::FieldType::Integer}},
           {"V", {os::ToQDate(venc), db::FieldType::Date}},
           {"B", {t.baixado ? QVariant(os::ToQDateTime(hoje_)) : QVariant(), db::FieldType::DateTime}}});
    }
  }
  // Starting at -1 proves that the check itself writes the zeros expected when there is nothing to
  // report.
  struct Resultado {
    double maxima = -1, vencidos = -1;
    QString mensagem;
  };
  Resultado Verifica(qint64 parc) {
    Resultado r;
    DmQuantTitVenc().VerificaTitulosVencidos(parc, r.maxima, r.vencidos, r.mensagem);
    return r;
  }
  TDateTime hoje_ = 0;
  int nufin_ = 0;
};
DV_DB_TEST_SUITE(TitulosVencidosTest);

TEST_P(TitulosVencidosTest, CountDelayAndTolerance) {
  struct Caso {
    const char* nome;
    std::optional<int> maximo;
    int tolerancia;
    std::initializer_list<Titulo> titulos;
    double maxima, vencidos;
    const char* mensagem;
  };
  // The two numbers depend on which test fails. Three titles over a maximum of 2 report 2 and 3,
  // even with the delay tolerated. Two titles within that maximum but 10 days late against a
  // tolerance of 5 report 5 and 10, tolerance and delay. The row of ignored titles has, in order,
  // another type, another RECDESP, a provision, a settled one, one due today and one due in three
  // days.
  const Caso casos[] = {
      {"limite 0, um vencido", 0, 0, {{1}}, 0, 1,
       "Parceiro com 1 título(s) vencido(s) no Financeiro. Seu limite é de 0. Maior atraso é 1. A tolerância é 0."},
      {"limite 2, dois vencidos, atraso 10 dentro da tolerância 15", 2, 15, {{10}, {3}}, 2, 2, ""},
      {"limite 2, dois vencidos, atraso 10 além da tolerância 5", 2, 5, {{3}, {10}}, 5, 10,
       "Parceiro com 2 título(s) vencido(s) no Financeiro. Seu limite é de 2. Maior atraso é 10. A tolerância é 5."},
      {"limite 2, três vencidos", 2, 30, {{1}, {2}, {3}}, 2, 3,
       "Parceiro com 3 título(s) vencido(s) no Financeiro. Seu limite é de 2. Maior atraso é 3. A tolerância é 30."},
      {"títulos que não contam", 0, 0,
       {{5, 2}, {5, 1, -1}, {5, 1, 1, "S"}, {5, 1, 1, "N", true}, {0}, {-3}}, 0, 0, ""},
      {"sem limite", std::nullopt, 0, {{40}, {41}}, 0, 0, ""},
  };
  qint64 parc = 100;
  for (const Caso& c : casos) {
    // A fresh partner for each case keeps the titles of earlier cases out of its count.
    ++parc;
    Parceiro(parc, c.maximo, c.tolerancia);
    Titulos(parc, c.titulos);
    const Resultado r = Verifica(parc);
    EXPECT_EQ(r.mensagem, QString::fromUtf8(c.mensagem)) << c.nome;
    EXPECT_EQ(r.maxima, c.maxima) << c.nome;
    EXPECT_EQ(r.vencidos, c.vencidos) << c.nome;
  }
  // Partner 0 and a partner that does not exist: nothing to check.
  for (qint64 p : {0, 999}) {
    const Resultado r = Verifica(p);
    EXPECT_TRUE(r.mensagem.isEmpty());
    EXPECT_EQ(r.maxima, 0);
    EXPECT_EQ(r.vencidos, 0);
  }
}

}  // namespace
