#include <gtest/gtest.h>

#include "commercial/noteheader/dmNotaConf.h"
#include "commercial/notes/qtdVol.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Note 500 with items in several units and packings, two origin notes with
// their volumes, and the item uses that never count.
class QtdVolTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    TOP(20, QStringLiteral("V"));
    Produto(1, {{"CODVOL", "UN"}, {"QTDEMB", 12}, {"CODGRUPOPROD", 10}});
    Produto(2, {{"CODVOL", "UN"}, {"QTDEMB", 0}, {"CODGRUPOPROD", 20}});
    Produto(3, {{"CODVOL", "UN"}, {"QTDEMB", 12}, {"CODGRUPOPROD", 10}});
    // A box of product 3 holds 12 units.
    Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 3}, {"CODVOL", "CX"}, {"CONTROLE", " "}, {"QUANTIDADE", 12},
                                      {"DIVIDEMULTIPLICA", "D"}, {"ATIVO", "S"}});
    Nota(400, 20, QStringLiteral("P"), {{"QTDVOL", 3}});
    Nota(401, 20, QStringLiteral("P"), {{"QTDVOL", 4}});
    Nota(500, 20, QStringLiteral("V"));
    Item(500, 1, 1, 5, 1, {{"CODVOL", "UN"}});
    Item(500, 2, 1, 8, 1, {{"CODVOL", "UN"}});
    Item(500, 3, 2, 2.5, 1, {{"CODVOL", "UN"}});
    Item(500, 4, 3, 2, 1, {{"CODVOL", "CX"}});
    Item(500, 5, 1, 100, 1, {{"CODVOL", "UN"}, {"USOPROD", "D"}});
    Item(500, 6, 2, 7, 1, {{"CODVOL", "UN"}, {"USOPROD", "S"}});
    // A unit without a conversion row.
    Item(500, 7, 2, 1.2, 1, {{"CODVOL", "KG"}});
    for (auto [seq, orig] : {std::pair{1, 400}, std::pair{2, 400}, std::pair{3, 401}})
      Insere(QStringLiteral("TGFVAR"),
             {{"NUNOTA", 500}, {"SEQUENCIA", seq}, {"NUNOTAORIG", orig}, {"SEQUENCIAORIG", 1}, {"QTDATENDIDA", 1}});
  }
};

TEST_P(QtdVolTest, FiveCountingModes) {
  struct Caso {
    int modo;
    double volumes;
  };
  // 0: 5 + 8 + 2.5 + 2 + 1.2; 1: each item in whole units of its product
  // (the box as 24 units, the unit without conversion as its own
  // quantity); 2: group 10 has 15 units in packings of 12, group 20 3.7
  // without packing; 3: the same per product (13/12, 3.7, 2/12); 4: the
  // origin notes' volumes, each note once.
  const Caso casos[] = {{0, 18.7}, {1, 42}, {2, 6}, {3, 7}, {4, 7}, {9, 18.7}};
  {
    TQtdVol semParametro(nullptr, &dm->dba);
    EXPECT_EQ(semParametro.Modo(), 0);
    EXPECT_DOUBLE_EQ(semParametro.Soma(500), 18.7);
  }
  ParamInteiro(QStringLiteral("SOMAQTDVOL"), 0);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.modo);
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = :I WHERE CHAVE = 'SOMAQTDVOL'"),
         {{QStringLiteral("I"), {c.modo, db::FieldType::Integer}}});
    TQtdVol q(nullptr, &dm->dba);
    EXPECT_DOUBLE_EQ(q.Soma(500), c.volumes);
    EXPECT_DOUBLE_EQ(q.Soma(999), 0) << "a note without items";
  }
}

TEST_P(QtdVolTest, WholePackingsNotFooledByBinaryFractions) {
  // Thirty items of 0.4 make 12 units, exactly one packing of 12.
  Nota(600, 20, QStringLiteral("V"));
  for (int s = 1; s <= 30; ++s) Item(600, s, 1, 0.4, 1, {{"CODVOL", "UN"}});
  ParamInteiro(QStringLiteral("SOMAQTDVOL"), 3);
  TQtdVol q(nullptr, &dm->dba);
  EXPECT_DOUBLE_EQ(q.Soma(600), 1);
}

DV_DB_TEST_SUITE(QtdVolTest);

// A note edited on this screen while its stored status may change.
class NotaConfirmadaTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    TOP(20, QStringLiteral("V"));
    Nota(500, 20, QStringLiteral("V"), {{"OBSERVACAO", "ANTES"}});
    cab = std::make_unique<db::Query>(nullptr, &dm->dba);
    cab->SQL = QStringList{QStringLiteral("SELECT NUNOTA, STATUSNOTA, OBSERVACAO FROM TGFCAB WHERE NUNOTA = 500")};
    cab->RequestLive = true;
    cab->Open();
  }
  void TearDown() override {
    cab.reset();
    MotorNotasTest::TearDown();
  }
  void ConfirmaNoBanco() { Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 500")); }
  std::unique_ptr<db::Query> cab;
};

const QString kConfirmadaMeanwhile = QString::fromUtf8("A nota foi CONFIRMADA enquanto você digitava.");

TEST_P(NotaConfirmadaTest, ConfirmedMeanwhileCancelsTheEdit) {
  cab->Edit();
  cab->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("DEPOIS"));
  EXPECT_NO_THROW(VerificaNotaConfirmada(*cab)) << "nobody confirmed it";
  ConfirmaNoBanco();
  EXPECT_EQ(dvtest::MensagemDe([&] { VerificaNotaConfirmada(*cab); }), kConfirmadaMeanwhile);
  EXPECT_EQ(cab->State(), db::DataSetState::Browse);
  EXPECT_EQ(cab->FieldByName(QStringLiteral("OBSERVACAO")).AsString(), QStringLiteral("ANTES"));
}

TEST_P(NotaConfirmadaTest, InsertingOrAlreadyConfirmedNeverRaises) {
  ConfirmaNoBanco();
  // A row being inserted, even for a note confirmed meanwhile.
  cab->Append();
  cab->FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(500);
  cab->FieldByName(QStringLiteral("STATUSNOTA")).SetAsString(QStringLiteral("A"));
  EXPECT_NO_THROW(VerificaNotaConfirmada(*cab));
  cab->Cancel();
  // The screen already shows it confirmed.
  cab->Close();
  cab->Open();
  EXPECT_NO_THROW(VerificaNotaConfirmada(*cab));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'A' WHERE NUNOTA = 500"));
  EXPECT_NO_THROW(VerificaNotaConfirmada(*cab)) << "a status 'L' on the screen is not checked";
}

DV_DB_TEST_SUITE(NotaConfirmadaTest);

}  // namespace
