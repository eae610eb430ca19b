// A live dataset's update or delete writes only while the row is as the
// dataset read it; what another user saved in between is never overwritten
// (a statement run beside the dataset stands for that user).
#include <gtest/gtest.h>

#include "platform/db/Conflito.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace {

class DbAsRead : public dvtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Db().ExecSQL(QStringLiteral(
        "CREATE TABLE TESTE (COD INTEGER NOT NULL, NOME VARCHAR(10), VALOR DECIMAL(15,2), "
        "FATOR DOUBLE PRECISION, DHCAD TIMESTAMP, PRIMARY KEY (COD))"));
    Db().ExecSQL(QStringLiteral(
        "CREATE TABLE TESTECARIMBO (COD INTEGER NOT NULL, NOME VARCHAR(10), DTALTER TIMESTAMP, PRIMARY KEY (COD))"));
    Db().Catalog().Invalidate();
    Semeia();
  }
  void Semeia() {
    Db().ExecSQL(QStringLiteral("DELETE FROM TESTE"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME, VALOR, FATOR, DHCAD) VALUES "
                                "(1, 'A', 1234567.89, 0.1, '2026-12-01 10:20:30.125')"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TESTE (COD, NOME) VALUES (2, NULL)"));
  }
  QVariant Valor(const QString& col, int cod = 1) {
    return Db().SelectValue(QStringLiteral("SELECT %1 FROM TESTE WHERE COD = %2").arg(col).arg(cod));
  }
  // Another user's committed change.
  void Outro(const QString& sql) { Db().ExecSQL(sql); }
  static std::unique_ptr<Query> Vivo(const QString& sql) {
    auto q = std::make_unique<Query>();
    q->SQL << sql;
    q->RequestLive = true;
    q->Open();
    return q;
  }
  static QString Recusa(const std::function<void()>& f) {
    try {
      f();
    } catch (const ERecordNotFound& e) {
      return QString::fromUtf8(e.what());
    }
    return QStringLiteral("gravou");
  }
};

const QString kConflito = db::MensagemRegistroAlterado();

// Per changed column: another user's change of the same column refuses the
// post (nothing written, the row read again after the message); a change of
// another column is kept beside this user's.
TEST_P(DbAsRead, UpdateChecksTheChangedColumnsAsRead) {
  struct Caso {
    const char* campo;
    QVariant novo;
    const char* outroMesma;  // another user's change of the same column
  };
  const std::vector<Caso> casos{
      {"NOME", QStringLiteral("B"), "UPDATE TESTE SET NOME = 'X' WHERE COD = 1"},
      {"VALOR", 10.0, "UPDATE TESTE SET VALOR = 1234567.88 WHERE COD = 1"},
      {"FATOR", 2.0, "UPDATE TESTE SET FATOR = 0.2 WHERE COD = 1"},
      {"DHCAD", QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC), "UPDATE TESTE SET DHCAD = '2026-12-01 10:20:31' WHERE COD = 1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.campo);
    // Unchanged since read: stored, and another column another user changed stays.
    {
      auto q = Vivo(QStringLiteral("SELECT * FROM TESTE WHERE COD = 1"));
      q->Edit();
      q->FieldByName(QString::fromLatin1(c.campo)).SetValue(c.novo);
      const QString outroCampo = QLatin1String(c.campo) == QLatin1String("NOME") ? QStringLiteral("FATOR") : QStringLiteral("NOME");
      const QVariant antes = Valor(outroCampo);
      Outro(QStringLiteral("UPDATE TESTE SET %1 = %2 WHERE COD = 1")
                .arg(outroCampo, outroCampo == QLatin1String("NOME") ? QStringLiteral("'OUTRO'") : QStringLiteral("7")));
      EXPECT_EQ(Recusa([&] { q->Post(); }), QStringLiteral("gravou"));
      EXPECT_NE(Valor(outroCampo), antes);  // not written back
    }
    Semeia();
    // Changed by another user since read: refused, nothing written, read again.
    {
      auto q = Vivo(QStringLiteral("SELECT * FROM TESTE WHERE COD = 1"));
      q->Edit();
      q->FieldByName(QString::fromLatin1(c.campo)).SetValue(c.novo);
      Outro(QString::fromLatin1(c.outroMesma));
      const QVariant outro = Valor(QString::fromLatin1(c.campo));
      EXPECT_EQ(Recusa([&] { q->Post(); }), kConflito);
      EXPECT_EQ(Valor(QString::fromLatin1(c.campo)), outro);
      Query::ReadAgainAfterConflicts();
      EXPECT_EQ(q->State(), DataSetState::Browse);
      EXPECT_EQ(q->FieldByName(QString::fromLatin1(c.campo)).Value().toString(),
                q->FieldByName(QString::fromLatin1(c.campo)).Coerce(outro).toString());
    }
    Semeia();
  }
}

// A record in edit that takes the values its own process stored meanwhile
// (KeepStoredValue): the value as read moves with it, so the post is not
// refused for that write; a field the user changed keeps the user's value.
TEST_P(DbAsRead, RecordInEditTakesItsOwnStoredValues) {
  auto q = Vivo(QStringLiteral("SELECT * FROM TESTE WHERE COD = 1"));
  q->Edit();
  q->FieldByName("NOME").SetAsString(QStringLiteral("MEU"));
  Outro(QStringLiteral("UPDATE TESTE SET VALOR = 5, NOME = 'Z' WHERE COD = 1"));
  q->KeepStoredValue(QStringLiteral("VALOR"), 5);
  q->KeepStoredValue(QStringLiteral("NOME"), QStringLiteral("Z"));
  EXPECT_EQ(q->FieldByName("VALOR").AsFloat(), 5.0);
  EXPECT_EQ(q->FieldByName("NOME").AsString(), QStringLiteral("MEU"));
  q->FieldByName("VALOR").SetAsFloat(7);
  EXPECT_EQ(Recusa([&] { q->Post(); }), QStringLiteral("gravou"));
  EXPECT_EQ(Valor(QStringLiteral("NOME")).toString(), QStringLiteral("MEU"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("VALOR")).toDouble(), 7);
}

// A column read as null is checked as null: another user's first value
// refuses the post, an untouched null lets it through.
TEST_P(DbAsRead, NullAsReadIsComparedAsNull) {
  auto q = Vivo(QStringLiteral("SELECT * FROM TESTE WHERE COD = 2"));
  q->Edit();
  q->FieldByName("NOME").SetAsString(QStringLiteral("MEU"));
  q->Post();
  EXPECT_EQ(Valor(QStringLiteral("NOME"), 2).toString(), QStringLiteral("MEU"));
  Outro(QStringLiteral("UPDATE TESTE SET NOME = NULL WHERE COD = 2"));
  q->Refresh();
  q->Edit();
  q->FieldByName("NOME").SetAsString(QStringLiteral("MEU2"));
  Outro(QStringLiteral("UPDATE TESTE SET NOME = 'DELE' WHERE COD = 2"));
  EXPECT_EQ(Recusa([&] { q->Post(); }), kConflito);
  EXPECT_EQ(Valor(QStringLiteral("NOME"), 2).toString(), QStringLiteral("DELE"));
}

// A delete checks the whole row, the change stamp included where the table
// keeps one.
TEST_P(DbAsRead, DeleteChecksTheRowOrItsStamp) {
  {
    auto q = Vivo(QStringLiteral("SELECT * FROM TESTE WHERE COD = 1"));
    Outro(QStringLiteral("UPDATE TESTE SET FATOR = 3 WHERE COD = 1"));
    EXPECT_EQ(Recusa([&] { q->Delete(); }), kConflito);
    EXPECT_EQ(Valor(QStringLiteral("COUNT(*)")).toInt(), 1);
    Query::ReadAgainAfterConflicts();
    EXPECT_DOUBLE_EQ(q->FieldByName("FATOR").AsFloat(), 3);
    q->Delete();
    EXPECT_EQ(Valor(QStringLiteral("COUNT(*)")).toInt(), 0);
  }
  Outro(QStringLiteral("INSERT INTO TESTECARIMBO (COD, NOME, DTALTER) VALUES (1, 'A', '2026-12-01 08:00:00')"));
  auto q = Vivo(QStringLiteral("SELECT * FROM TESTECARIMBO"));
  Outro(QStringLiteral("UPDATE TESTECARIMBO SET DTALTER = '2026-12-01 08:00:01'"));
  EXPECT_EQ(Recusa([&] { q->Delete(); }), kConflito);
  Query::ReadAgainAfterConflicts();
  EXPECT_EQ(Recusa([&] { q->Delete(); }), QStringLiteral("gravou"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TESTECARIMBO")).toInt(), 0);
}

// A record this dataset inserted takes the columns the database filled
// (defaults) as stored, so deleting or editing it right after is not taken
// for another user's change; another user's change after the insert still is.
TEST_P(DbAsRead, InsertedRecordTakesTheDefaultsAsStored) {
  Db().ExecSQL(QStringLiteral("CREATE TABLE TESTEPADRAO (COD INTEGER NOT NULL, NOME VARCHAR(10), "
                              "ATIVO CHAR(1) DEFAULT 'S', PRIMARY KEY (COD))"));
  Db().Catalog().Invalidate();
  auto q = Vivo(QStringLiteral("SELECT * FROM TESTEPADRAO"));
  for (int cod : {1, 2}) {
    q->Append();
    q->FieldByName("COD").SetAsInteger(cod);
    q->FieldByName("NOME").SetAsString(QStringLiteral("N"));
    q->Post();
    EXPECT_EQ(q->FieldByName("ATIVO").AsString(), QStringLiteral("S"));
  }
  ASSERT_TRUE(q->Locate(QStringLiteral("COD"), {1}));
  EXPECT_EQ(Recusa([&] { q->Delete(); }), QStringLiteral("gravou"));
  ASSERT_TRUE(q->Locate(QStringLiteral("COD"), {2}));
  Outro(QStringLiteral("UPDATE TESTEPADRAO SET ATIVO = 'N' WHERE COD = 2"));
  EXPECT_EQ(Recusa([&] { q->Delete(); }), kConflito);
  Query::ReadAgainAfterConflicts();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TESTEPADRAO")).toInt(), 1);
}

// A screen's own statements keyed by the old key alone get the same check,
// and write only the columns the user changed.
TEST_P(DbAsRead, UpdateObjectStatementsCheckAsReadToo) {
  UpdateSQL upd;
  upd.ModifySQL << QStringLiteral("UPDATE TESTE SET NOME = :NOME, VALOR = :VALOR, FATOR = :FATOR")
                << QStringLiteral("WHERE COD = :OLD_COD");
  upd.DeleteSQL << QStringLiteral("DELETE FROM TESTE WHERE COD = :OLD_COD");
  Query q;
  q.SQL << QStringLiteral("SELECT T.COD, T.NOME, T.VALOR, T.FATOR, 1 AS EXTRA FROM TESTE T WHERE T.COD = 1");
  q.UpdateObject = &upd;
  q.Open();
  q.Edit();
  q.FieldByName("VALOR").SetAsFloat(5);
  Outro(QStringLiteral("UPDATE TESTE SET NOME = 'OUTRO' WHERE COD = 1"));
  q.Post();
  EXPECT_EQ(Valor(QStringLiteral("NOME")).toString(), QStringLiteral("OUTRO"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("VALOR")).toDouble(), 5);
  q.Edit();
  q.FieldByName("VALOR").SetAsFloat(6);
  Outro(QStringLiteral("UPDATE TESTE SET VALOR = 7 WHERE COD = 1"));
  EXPECT_EQ(Recusa([&] { q.Post(); }), kConflito);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("VALOR")).toDouble(), 7);
  Query::ReadAgainAfterConflicts();
  EXPECT_EQ(q.FieldByName("NOME").AsString(), QStringLiteral("OUTRO"));
  Outro(QStringLiteral("UPDATE TESTE SET FATOR = 9 WHERE COD = 1"));
  EXPECT_EQ(Recusa([&] { q.Delete(); }), kConflito);
  EXPECT_EQ(Valor(QStringLiteral("COUNT(*)")).toInt(), 1);
  Query::ReadAgainAfterConflicts();
  q.Delete();
  EXPECT_EQ(Valor(QStringLiteral("COUNT(*)")).toInt(), 0);
}

// A dataset that opts out writes by its key alone.
TEST_P(DbAsRead, OptedOutDatasetWritesByKeyAlone) {
  auto q = Vivo(QStringLiteral("SELECT * FROM TESTE WHERE COD = 1"));
  q->VerifyAsRead = false;  // the test's own row
  q->Edit();
  q->FieldByName("NOME").SetAsString(QStringLiteral("B"));
  Outro(QStringLiteral("UPDATE TESTE SET NOME = 'X' WHERE COD = 1"));
  q->Post();
  EXPECT_EQ(Valor(QStringLiteral("NOME")).toString(), QStringLiteral("B"));
}

DV_DB_TEST_SUITE(DbAsRead);

}  // namespace
