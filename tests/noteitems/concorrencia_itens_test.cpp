// Two users on one note (PostgreSQL): one confirms the note while the other
// edits an item of it. The item's store locks the note's row and reads its
// status again inside its transaction: the edit is refused with the guard's
// message and the stored item stays as it was.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "tests/noteitems/NotaItensTest.h"

namespace concorrencia_itens_test {

class NoteItemsSetupConcorrencia : public ItensNotaTest {};

TEST_P(NoteItemsSetupConcorrencia, ConfirmacaoDeOutroUsuarioRecusaEdicaoDoItem) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1, {{"TIPLANCNOTA", "A"}});
  Item(1, 1, 1, 2, 10);
  TfrmNotaItensGrade& a = Aba(1);
  db::DataSet& ds = *a.dsetSingle;
  ds.First();
  ds.Edit();
  ds.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(5);
  // The other user confirms the note: he holds its row until he commits.
  auto outra = Outra();
  const db::TransactionTicket t = outra->StartTransaction();
  outra->SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1 FOR UPDATE"));
  outra->ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 1"));
  // Meanwhile the store waits for the row (here: gives up after a moment).
  dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = '300ms'"));
  EXPECT_THROW(ds.Post(), std::exception);
  EXPECT_FALSE(dm->dba.InTransaction());
  outra->Commit(t);
  // Once he committed, the store reads the confirmed note and refuses.
  dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = 0"));
  if (ds.State() == db::DataSetState::Browse) {
    ds.Edit();
    ds.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(5);
  }
  try {
    ds.Post();
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("A nota foi CONFIRMADA enquanto você digitava."));
  }
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")).toDouble(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1")).toString(), QStringLiteral("L"));
  ds.Cancel();
}

// Two workstations add items to one note: the other one holds the note's
// row while it stores its item 1; this store waits for the row and only
// then takes the next sequence, so both items are kept, as 1 and 2.
class NoteItemsStoreConcorrencia : public ItensNotaTest {};

TEST_P(NoteItemsStoreConcorrencia, DuasEstacoesIncluemItensNaMesmaNota) {
  // Items without a price may be stored.
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1, {{"TIPLANCNOTA", "A"}});
  TfrmNotaItensGrade& a = Aba(1);
  db::DataSet& ds = *a.dsetSingle;
  auto outra = Outra();
  const db::TransactionTicket t = outra->StartTransaction();
  outra->SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1 FOR UPDATE"));
  outra->ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT) "
                                "VALUES (1, 1, 1, 1, 1, 10, 10)"));
  ds.Append();
  ds.FieldByName(QStringLiteral("CODPROD")).SetValue(1);
  ds.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(2);
  dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = '300ms'"));
  EXPECT_THROW(ds.Post(), std::exception) << "the store waits for the other's note row";
  EXPECT_FALSE(dm->dba.InTransaction());
  outra->Commit(t);
  dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = 0"));
  if (ds.State() == db::DataSetState::Browse) {
    ds.Append();
    ds.FieldByName(QStringLiteral("CODPROD")).SetValue(1);
    ds.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(2);
  }
  ds.Post();
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQUENCIA FROM TGFITE WHERE NUNOTA = 1 AND QTDNEG = 2")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")).toInt(), 2);
  // The key refuses a second row of one sequence on either engine.
  EXPECT_THROW(dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD) "
                                               "VALUES (1, 2, 1, 1)")),
               std::exception);
}

DV_DB_TEST_SUITE_POSTGRES(NoteItemsSetupConcorrencia);
DV_DB_TEST_SUITE_POSTGRES(NoteItemsStoreConcorrencia);

}  // namespace concorrencia_itens_test
