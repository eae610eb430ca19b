// The engine reads a note once per operation (TContextoNota): inside one,
// loading the same note again costs no statement while nothing was written,
// and is read again after any write (this session's or another connection's
// of this process) and at a transaction boundary; outside one, and at the
// start of each operation, it is always read afresh.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "tests/notes/MotorNotasTest.h"

namespace {

class ContextoNotaTest : public MotorNotasTest {
 protected:
  void Prepara() {
    TOP(10, QStringLiteral("V"), {{"ATUALEST", "B"}});
    Nota(500, 10, QStringLiteral("V"));
    Nota(501, 10, QStringLiteral("V"));
  }
  QString Observacao() { return Motor().queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO")).AsString(); }
  quint64 Comandos() { return dm->dba.StatementCount(); }
};

TEST_P(ContextoNotaTest, InsideAnOperationTheNoteIsReadAgainOnlyAfterAWrite) {
  Prepara();
  TdmNumeracaoMotor& m = Motor();
  TContextoNota contexto(m);
  m.CarregaNota(500);
  quint64 antes = Comandos();
  m.CarregaNota(500);
  m.CarregaNota(500);
  EXPECT_EQ(Comandos(), antes) << "nothing written: the loaded note stands";

  // This session's write, another connection's write, another note, a
  // transaction: each makes the next load read the note.
  Exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = 'PRIMEIRA' WHERE NUNOTA = 500"));
  m.CarregaNota(500);
  EXPECT_EQ(Observacao(), QStringLiteral("PRIMEIRA"));
  Outra()->ExecSQL(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = 'SEGUNDA' WHERE NUNOTA = 500"));
  m.CarregaNota(500);
  EXPECT_EQ(Observacao(), QStringLiteral("SEGUNDA"));
  m.CarregaNota(501);
  EXPECT_EQ(m.queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 501);
  m.CarregaNota(500);
  EXPECT_EQ(m.queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 500);
  antes = Comandos();
  {
    db::Transaction t(dm->dba);
    m.CarregaNota(500);
    t.Commit();
  }
  EXPECT_GT(Comandos(), antes + 2) << "begin, the note read under the transaction, commit";

  // A change cancelled leaves the note as read.
  m.queTGFCAB->Edit();
  m.queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("NAO GRAVADA"));
  m.queTGFCAB->Cancel();
  m.CarregaNota(500);
  EXPECT_EQ(Observacao(), QStringLiteral("SEGUNDA"));
}

TEST_P(ContextoNotaTest, EachOperationAndEveryLoadOutsideOneReadTheNote) {
  Prepara();
  TdmNumeracaoMotor& m = Motor();
  m.CarregaNota(500);
  quint64 antes = Comandos();
  m.CarregaNota(500);
  EXPECT_GT(Comandos(), antes) << "outside an operation every load reads";

  // A change made between two operations by another program (written here
  // past the connection layer, so that no write of this process shows):
  // the next operation reads the note regardless.
  auto outra = Outra();
  {
    TContextoNota contexto(m);
    m.CarregaNota(500);
    EXPECT_EQ(Observacao(), QString());
  }
  {
    QSqlQuery direta(outra->Handle());
    ASSERT_TRUE(direta.exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = 'ENTRE' WHERE NUNOTA = 500")));
  }
  {
    TContextoNota contexto(m);
    antes = Comandos();
    m.CarregaNota(500);
    EXPECT_GT(Comandos(), antes) << "an operation starts from a fresh read";
    EXPECT_EQ(Observacao(), QStringLiteral("ENTRE"));
    {
      TContextoNota aninhado(m);  // a step that is an operation of its own
      antes = Comandos();
      m.CarregaNota(500);
      EXPECT_EQ(Comandos(), antes) << "a nested operation reuses its caller's read";
    }
  }
}

DV_DB_TEST_SUITE(ContextoNotaTest);

}  // namespace
