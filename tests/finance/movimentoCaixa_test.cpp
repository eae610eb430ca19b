// Cash movements of the open register: one row per call with the register's
// next sequence, the server's time and the logged user; a note (origin "E")
// is recorded once, in whichever register; nothing without an open register.
#include <gtest/gtest.h>

#include "base/servicos/dmTGF.h"
#include "finance/dmTGF.h"
#include "tests/base/DmTSITest.h"

namespace {

// Drives RegistraMovimentoCaixa against a test database and reads TGFMCX back to see what it
// wrote. Part of the input is not passed in the call but sits in dm: CaixaAberto picks the
// register and CodUsuLogado the user, so both are set before calling. SetUp registers the module
// before dmTGF() is used, and TearDown removes the factory before the base class cleans up.
class MovimentoCaixaTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    dm->CodUsuLogado = 4;
    // Two registers of the same user, so a test can move between them by changing CaixaAberto
    // alone.
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA) VALUES (7, 4, '2026-01-01 08:00:00'),"
                                " (8, 4, '2026-01-01 08:00:00')"));
  }
  void TearDown() override {
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  int Linhas() { return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFMCX")).toInt(); }
};

TEST_P(MovimentoCaixaTest, SemCaixaAbertoNadaERegistra) {
  dm->CaixaAberto = 0;
  dmTGF().RegistraMovimentoCaixa(10, 1, 0, QStringLiteral("E"), num::Decimal::Inteiro(50));
  EXPECT_EQ(Linhas(), 0);
}

TEST_P(MovimentoCaixaTest, NotaUmaVezOutrasOrigensSempre) {
  dm->CaixaAberto = 7;
  // Two seconds of slack at each end allow for a stored time without fractions of a second, or a
  // server clock slightly off this one.
  const QDateTime antes = QDateTime::currentDateTime().addSecs(-2);
  dmTGF().RegistraMovimentoCaixa(10, 1, 0, QStringLiteral("E"), *num::Decimal::DeTexto(QStringLiteral("50.25")));
  // The amount differs from the first call's 50.25, so an overwritten row would show up in the
  // VALOR check.
  dmTGF().RegistraMovimentoCaixa(10, 1, 0, QStringLiteral("E"), num::Decimal::Inteiro(99));    // the same note: nothing
  dmTGF().RegistraMovimentoCaixa(10, -1, 3, QStringLiteral("F"), num::Decimal::Inteiro(20));   // another origin, same number
  dmTGF().RegistraMovimentoCaixa(10, -1, 3, QStringLiteral("F"), num::Decimal::Inteiro(20));
  dm->CaixaAberto = 8;
  dmTGF().RegistraMovimentoCaixa(10, 1, 0, QStringLiteral("E"), *num::Decimal::DeTexto(QStringLiteral("50.25")));  // another register: the note is there
  dmTGF().RegistraMovimentoCaixa(11, 1, 0, QStringLiteral("E"), num::Decimal::Inteiro(7));
  db::Query q(nullptr, &Db());
  q.SQL = {QStringLiteral("SELECT NUCAIXA, SEQUENCIA, ORIGEM, NROUNICO, DTALTER, VALOR, RECDESP, CODUSU, NUBCO"),
           QStringLiteral("FROM TGFMCX ORDER BY NUCAIXA, SEQUENCIA")};
  q.Open();
  struct Linha {
    int nuCaixa, sequencia, nroUnico;
    const char* origem;
    double valor;
    int recDesp;
    int nuBco;  // 0: empty
  };
  // Register 8 starts again at sequence 1, and the refused note 10 uses up no number there.
  const Linha esperadas[] = {{7, 1, 10, "E", 50.25, 1, 0}, {7, 2, 10, "F", 20, -1, 3}, {7, 3, 10, "F", 20, -1, 3},
                             {8, 1, 11, "E", 7, 1, 0}};
  // Six calls leave four rows, as the second and fifth repeat note 10. ASSERT stops here on a
  // wrong count, before the loop reads rows that may not exist.
  ASSERT_EQ(q.RecordCount(), 4);
  for (const auto& l : esperadas) {
    SCOPED_TRACE(l.sequencia);
    EXPECT_EQ(q.FieldByName(QStringLiteral("NUCAIXA")).AsInteger(), l.nuCaixa);
    EXPECT_EQ(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger(), l.sequencia);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ORIGEM")).AsString(), QLatin1String(l.origem));
    EXPECT_EQ(q.FieldByName(QStringLiteral("NROUNICO")).AsInteger(), l.nroUnico);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VALOR")).AsFloat(), l.valor);
    EXPECT_EQ(q.FieldByName(QStringLiteral("RECDESP")).AsInteger(), l.recDesp);
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 4);
    // A third argument of 0 is stored as null, while 3 is stored as it is.
    EXPECT_EQ(q.FieldByName(QStringLiteral("NUBCO")).IsNull(), l.nuBco == 0);
    if (l.nuBco != 0) EXPECT_EQ(q.FieldByName(QStringLiteral("NUBCO")).AsInteger(), l.nuBco);
    const QDateTime dt = os::ToQDateTime(q.FieldByName(QStringLiteral("DTALTER")).AsDateTime());
    EXPECT_GE(dt, antes);
    EXPECT_LE(dt, QDateTime::currentDateTime().addSecs(2));
    q.Next();
  }
}

DV_DB_TEST_SUITE(MovimentoCaixaTest);

}  // namespace
