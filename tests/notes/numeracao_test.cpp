#include <gtest/gtest.h>

#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Erros.h"

namespace {

class NumeracaoNotasTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    TOP(10, QStringLiteral("V"), {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}});
  }
  // A numbered note of the sale TOP (NUNOTA from 9000 on).
  void Numerada(qint64 numNota, const QVariant& dtNeg = Dt(2026, 12, 1), int codEmp = 1) {
    Nota(9000 + numNota, 10, QStringLiteral("V"), {{"NUMNOTA", numNota}, {"DTNEG", dtNeg}, {"CODEMP", codEmp}});
  }
  qint64 Proximo(qint64 numNota = 0, const char* validaData = "N", const char* base = "V", const char* tipo = "F",
                 const QString& serie = QStringLiteral(" "), int codModDoc = 0) {
    return Motor().ProximoNumeroNota(numNota, QString::fromLatin1(base), QString::fromLatin1(tipo),
                                     QStringLiteral("10"), QString::fromLatin1(validaData), serie, 1, 0, 0, codModDoc,
                                     Data(2026, 12, 1));
  }
  qint64 UltCod(const char* arquivo = "VENDA") {
    return Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = :A"),
                 {{QStringLiteral("A"), {QString::fromLatin1(arquivo)}}})
        .toLongLong();
  }
};

// The pad limits: none (0), a pad of 100 that is used up, a cyclic pad
// (back to 1 after its last number, with or without numbers per date).
TEST_P(NumeracaoNotasTest, LimitesDoTalao) {
  struct Caso {
    qint64 talao, ultCod;
    const char* validaData;
    qint64 esperado;  // 0: numbers used up
  };
  const Caso casos[] = {{0, 41, "N", 42}, {0, 999999998, "N", 999999999}, {100, 99, "N", 100},
                        {100, 100, "N", 0}, {-100, 100, "S", 1}, {-100, 100, "N", 1}, {-100, 41, "N", 42}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.talao).arg(c.ultCod).arg(QLatin1String(c.validaData)).toStdString());
    Exec(QStringLiteral("DELETE FROM TGFNUM"));
    Contador(QStringLiteral("VENDA"), 1, c.ultCod, {{"ULTNOTATALAO", c.talao}});
    RegistroDmNumeracao::Libera();
    if (c.esperado == 0) {
      EXPECT_EQ(dvtest::MensagemDe([&] { Proximo(0, c.validaData); }), QStringLiteral("Números disponíveis para numeração automática acabaram!\r\nAvise o seu gerente!"));
      EXPECT_EQ(UltCod(), c.ultCod);
    } else {
      EXPECT_EQ(Proximo(0, c.validaData), c.esperado);
      EXPECT_EQ(UltCod(), c.esperado);
    }
  }
}

// Used numbers are skipped; only notes of the same base count, and base V
// looks back 730 days.
TEST_P(NumeracaoNotasTest, PulaNumerosUsados) {
  Contador(QStringLiteral("VENDA"), 1, 41);
  Numerada(42);
  Numerada(43);
  Numerada(45);
  EXPECT_EQ(Proximo(), 44);
  // A note older than 730 days does not hold its number.
  Exec(QStringLiteral("UPDATE TGFNUM SET ULTCOD = 49"));
  Numerada(50, Dt(2020, 1, 1));
  EXPECT_EQ(Proximo(), 50);
  // Another base's notes do not hold numbers of this counter.
  TOP(11, QStringLiteral("P"), {{"BASENUMERACAO", "P"}});
  Nota(9100, 11, QStringLiteral("P"), {{"NUMNOTA", 51}});
  EXPECT_EQ(Proximo(), 51);
}

// Numbers restarting every date: the first of a date is 1, then the
// greatest of the date + 1.
TEST_P(NumeracaoNotasTest, NumeracaoPorData) {
  Contador(QStringLiteral("VENDA"), 1, 70);
  Numerada(70, Dt(2026, 11, 30));
  EXPECT_EQ(Proximo(0, "S"), 1);
  Numerada(1);
  Numerada(5);
  EXPECT_EQ(Proximo(0, "S"), 6);
}

// A typed number: free is taken as is, used is refused; the counter stays.
TEST_P(NumeracaoNotasTest, NumeroInformado) {
  Contador(QStringLiteral("VENDA"), 1, 41);
  Numerada(42);
  EXPECT_EQ(dvtest::MensagemDe([&] { Proximo(42); }), QStringLiteral("Já existe uma nota com esta numeração!"));
  EXPECT_EQ(Proximo(77), 77);
  EXPECT_EQ(UltCod(), 41);
  // Manual base.
  EXPECT_EQ(dvtest::MensagemDe([&] { Proximo(0, "N", "S"); }), QStringLiteral("Base de Numeração da TOP \"10\" marcada para Manual e o número não foi informado."));
  EXPECT_EQ(Proximo(12, "N", "S"), 12);
}

// A missing counter: the multi-line message (the series line empty for a
// blank series); the DAV counter is made with a pad of 999999.
TEST_P(NumeracaoNotasTest, ContadorInexistente) {
  EXPECT_EQ(dvtest::MensagemDe([&] { Proximo(); }), QStringLiteral("Numeração não configurada.\rTop: 10\rEmpresa: 1\r\rCodModDoc: 0 ou 0\r"
                   "Verifique a tabela TGFNUM (controle de numeração): importe nela a linha com ARQUIVO \"VENDA\", CODEMP, SERIE e CODMODDOC desta numeração."));
  EXPECT_EQ(dvtest::MensagemDe([&] { Proximo(0, "N", "V", "S", QStringLiteral("2"), 55); }), QStringLiteral("Numeração não configurada.\rTop: 10\rEmpresa: 1\rSérie: \"2\"\rCodModDoc: 0 ou 55\r"
                   "Verifique a tabela TGFNUM (controle de numeração): importe nela a linha com ARQUIVO \"VENDA\", CODEMP, SERIE e CODMODDOC desta numeração."));
  EXPECT_EQ(Proximo(0, "N", "A"), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTNOTATALAO FROM TGFNUM WHERE ARQUIVO = 'DAV'")).toLongLong(), 999999);
  EXPECT_EQ(UltCod("DAV"), 1);
}

// The counter row of the TOP's document model wins over the row of model 0;
// the accessors read the row found.
TEST_P(NumeracaoNotasTest, ContadorDoModeloPreferido) {
  Contador(QStringLiteral("VENDA"), 1, 10, {{"IMPNOTA", "laser"}, {"TIPOIMPRESSORA", "x"}});
  Contador(QStringLiteral("VENDA"), 1, 500, {{"CODMODDOC", 55}, {"IMPNOTA", "bematech"}, {"TIPOIMPRESSORA", "3"},
                                             {"TOTITENSNOTA", 30}});
  EXPECT_EQ(Proximo(0, "N", "V", "F", QStringLiteral(" "), 55), 501);
  EXPECT_EQ(Motor().ImpressoraNota(), QStringLiteral("BEMATECH"));
  EXPECT_EQ(Motor().TipoImpressora(), 3);
  EXPECT_EQ(Motor().TotalItensNota(), 30);
  EXPECT_EQ(Proximo(), 11);
  EXPECT_EQ(Motor().TipoImpressora(), 0);
}

// Warnings of a pad that ends soon or is out of date do not stop numbering.
TEST_P(NumeracaoNotasTest, AvisosDoTalao) {
  Contador(QStringLiteral("VENDA"), 1, 45, {{"ULTNOTATALAO", 50}, {"QTDAVISO", 10}, {"DIASAVISO", 5}});
  Exec(QStringLiteral("UPDATE TGFNUM SET DTVAL = :D"), {{QStringLiteral("D"), {QDateTime(QDate(2000, 1, 1), QTime())}}});
  EXPECT_EQ(Proximo(), 46);
  QStringList textos;
  for (const auto& s : script.script.shown) textos << s.text;
  EXPECT_TRUE(textos.contains(QStringLiteral("O Talão de notas está acabando. Resta(m) 4 nota(s).")));
  EXPECT_TRUE(textos.contains(QStringLiteral("A validade do Talão de notas já acabou.")));
}

// The number is written in the caller's transaction (a rollback gives it
// back); without one, numbering commits its own.
TEST_P(NumeracaoNotasTest, TransacaoDaNumeracao) {
  db::TransactionTicket tx;
  Contador(QStringLiteral("VENDA"), 1, 41);
  tx = dm->dba.StartTransaction();
  EXPECT_EQ(Proximo(), 42);
  EXPECT_TRUE(dm->dba.InTransaction());
  dm->dba.Rollback(tx);
  EXPECT_EQ(Proximo(), 42);
  EXPECT_FALSE(dm->dba.InTransaction());
  auto outra = Outra();
  EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA'")).toLongLong(), 42);
}

DV_DB_TEST_SUITE(NumeracaoNotasTest);

}  // namespace
