// Supplier-evaluation answers of a purchase note's header and item, on both
// engines: every answer a new TGVRES row with its own number, the first
// header answer dated with the note, formula answers computed on arrival and
// not written again while they do not change.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QLineEdit>
#include <QStyleOptionViewItem>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "commercial/purchasing/frmRespPgtFornec.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace resp_pgt_fornec_test {

// Opens the question form for a note's header or item, answers through its queTGVPERG dataset, and
// checks the stored TGVRES rows along with the form's rights, answer editor and sorting. Each test
// starts from the note, item, product and two questions written by SetUp, then calls
// AbrirPerguntas, which picks the questions and loads their latest answers. Question 1 takes a
// free answer on the header, and question 2 is a formula on the item. A later call to
// AbrirPerguntas on the same form reads the stored state again.
class SupplierAnswers : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->CodUsuLogado = 0;
    // Both questions are tied to partner type 1, evaluation 1 and operation 30, matching supplier
    // 5 and note 100. They differ in REGRESP, 'C' or 'I', and question 2 is also tied to product
    // group 2, the group of product 7. The TGVRES counter stands at 10, so the first answer gets
    // number 11.
    for (const char* sql : {
             "INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'FORNECEDOR')",
             "INSERT INTO TGFPPA (CODPARC, CODTIPPARC) VALUES (5, 1)",
             "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (30, '2020-01-01 00:00:00', 'C',"
             " 'COMPRA', 'S')",
             "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, DTNEG, STATUSNOTA) VALUES (100,"
             " 1, 30, '2020-01-01 00:00:00', 'C', 5, '2026-12-01', 'A')",
             "INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO) VALUES (7, 'GRAO', 2, 'R', 'S')",
             "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT) VALUES (100, 1, 1, 7, 10, 1,"
             " 10)",
             "INSERT INTO TGVPERG (CODPERG, DESCRPERG, OBRIGATORIA, COTACAO, VALIDADE, TIPORESP, REGRESP) VALUES (1,"
             " 'ENTREGA NO PRAZO?', 'S', 'N', 0, 'M', 'C')",
             "INSERT INTO TGVPERG (CODPERG, DESCRPERG, OBRIGATORIA, COTACAO, VALIDADE, TIPORESP, REGRESP, LISTARESP) VALUES"
             " (2, 'PONTOS DO ITEM', 'N', 'N', 0, 'F', 'I', '2 + 3')",
             "INSERT INTO TGVPETP (CODPERG, CODTIPPARC) VALUES (1, 1)", "INSERT INTO TGVPETP (CODPERG, CODTIPPARC) VALUES (2, 1)",
             "INSERT INTO TGVAVP (CODAVAL, CODPERG) VALUES (1, 1)", "INSERT INTO TGVAVP (CODAVAL, CODPERG) VALUES (1, 2)",
             "INSERT INTO TGVPET (CODPERG, CODTIPOPER) VALUES (1, 30)", "INSERT INTO TGVPET (CODPERG, CODTIPOPER) VALUES (2, 30)",
             "INSERT INTO TGVPEG (CODPERG, CODGRUPOPROD) VALUES (2, 2)",
             "INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, ULTCOD, ULTNOTATALAO) VALUES ('TGVRES', 0, ' ', 0, 10, 0)"})
      Db().ExecSQL(QString::fromUtf8(sql));
  }
  // Reads the single value of a query as an integer, for the COUNT and MIN checks.
  qint64 Conta(const char* sql) { return Db().SelectValue(QString::fromUtf8(sql)).toLongLong(); }
  ui::ScopedScript ui_;
};

TEST_P(SupplierAnswers, RespostasDoCabecalhoEDoItem) {
  TfrmRespPgtFornec f;
  f.AbrirPerguntas(QStringLiteral("C"), 100, 0, 0, 0);
  ASSERT_EQ(f.queTGVPERG->RecordCount(), 1);
  EXPECT_EQ(f.queTGVPERG->FieldByName(QStringLiteral("TIPORESP")).Text(), QStringLiteral("Livre"));
  EXPECT_EQ(f.lblNota->text(), QStringLiteral("Nro Único - 100"));
  // Both passes edit the same dataset row, yet the second must add a TGVRES row instead of
  // overwriting the first, which keeps the earlier answer.
  for (const char* r : {"SIM", "NAO"}) {
    f.queTGVPERG->Edit();
    f.queTGVPERG->FieldByName(QStringLiteral("RESPOSTA")).SetAsString(QLatin1String(r));
    f.queTGVPERG->Post();
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGVRES WHERE CODPERG = 1 AND NUNOTA = 100 AND CODPARC = 5"), 2);
  // Numbers from the counter; the first answer dated with the note.
  EXPECT_EQ(Conta("SELECT MIN(NURES) FROM TGVRES"), 11);
  // The note's DTNEG is 2026-12-01; answer 11 takes that date and answer 12 does not.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT DHRES FROM TGVRES WHERE NURES = 11")).toDate(), QDate(2026, 12, 1));
  EXPECT_NE(Db().SelectValue(QStringLiteral("SELECT DHRES FROM TGVRES WHERE NURES = 12")).toDate(), QDate(2026, 12, 1));
  // Opened again: the later answer is shown.
  f.AbrirPerguntas(QStringLiteral("C"), 100, 0, 0, 0);
  EXPECT_EQ(f.queTGVPERG->FieldByName(QStringLiteral("RESPOSTA")).AsString(), QStringLiteral("NAO"));

  // The item's formula question is answered on arrival, once.
  TfrmRespPgtFornec i;
  // Nothing is edited here: opening the item's questions computes '2 + 3' and stores the answer
  // "5".
  i.AbrirPerguntas(QStringLiteral("I"), 100, 1, 0, 0);
  ASSERT_EQ(i.queTGVPERG->RecordCount(), 1);
  EXPECT_EQ(i.queTGVPERG->FieldByName(QStringLiteral("RESPOSTA")).AsString(), QStringLiteral("5"));
  i.show();
  dvtest::Foto(i, "frmRespPgtFornec.png");
  // The formula gives 5 again, equal to the stored answer, so this second opening must leave one
  // row and not two.
  i.AbrirPerguntas(QStringLiteral("I"), 100, 1, 0, 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGVRES WHERE CODPERG = 2 AND SEQUENCIA = 1 AND CODPROD = 7"), 1);
}

TEST_P(SupplierAnswers, SemDireitoNaoResponde) {
  dm->CodUsuLogado = 9;
  TfrmRespPgtFornec f;
  // Both general rights are granted, and the edit is still refused, because user 9 has no TGVPEU
  // row for question 1 and Especial is off.
  f.PodeIncluir = f.PodeAlterar = true;
  f.Especial = false;
  f.AbrirPerguntas(QStringLiteral("C"), 100, 0, 0, 0);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queTGVPERG->Edit(); }),
            QStringLiteral("Alteração proibida pelo controle de acesso."));
  f.Especial = true;
  // Together with Especial, this row opens question 1 to user 9. The edit succeeds without another
  // AbrirPerguntas, so the right is not fixed when the questions are loaded.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGVPEU (CODPERG, CODUSU) VALUES (1, 9)"));
  f.queTGVPERG->Edit();
  f.queTGVPERG->Cancel();
}

TEST_P(SupplierAnswers, EditorDaRespostaCamposEOrdem) {
  // The list text ends with a line break, which must not add an empty third choice: only BOM and
  // RUIM are expected.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGVPERG (CODPERG, DESCRPERG, OBRIGATORIA, COTACAO, VALIDADE, TIPORESP,"
                              " REGRESP, LISTARESP) VALUES (3, 'AVALIACAO', 'N', 'N', 0, 'L', 'C', 'BOM\r\nRUIM\r\n')"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGVPETP (CODPERG, CODTIPPARC) VALUES (3, 1)"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGVAVP (CODAVAL, CODPERG) VALUES (1, 3)"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGVPET (CODPERG, CODTIPOPER) VALUES (3, 30)"));
  TfrmRespPgtFornec f;
  f.AbrirPerguntas(QStringLiteral("C"), 100, 0, 0, 0);
  ASSERT_EQ(f.queTGVPERG->RecordCount(), 2);
  EXPECT_EQ(f.edtFornecedor->text(), QStringLiteral("5 - FORNECEDOR"));
  // The form is never shown in this test, so isVisible would be false for every control;
  // isVisibleTo tells whether the product edit itself is hidden for a header.
  EXPECT_FALSE(f.edtProduto->isVisibleTo(&f));
  // A list question's answer is chosen among its lines.
  ASSERT_TRUE(f.queTGVPERG->Locate({QStringLiteral("CODPERG")}, {3}));
  EXPECT_EQ(f.OpcoesResposta(), (QStringList{QStringLiteral("BOM"), QStringLiteral("RUIM")}));
  const int coluna = f.queTGVPERG->FieldByName(QStringLiteral("RESPOSTA")).Index();
  // The editor is asked straight from the column's delegate, at row 1, where question 3 follows
  // question 1. As the grid did not open it, the test deletes it itself.
  QWidget* editor = f.griPerguntas->itemDelegateForColumn(coluna)->createEditor(
      &f, QStyleOptionViewItem(), f.griPerguntas->model()->index(1, coluna));
  ASSERT_NE(qobject_cast<QComboBox*>(editor), nullptr);
  EXPECT_EQ(qobject_cast<QComboBox*>(editor)->count(), 2);
  delete editor;
  // Sorting by a title, reversed by a second click; never while editing.
  f.griPerguntasTitleClick(QStringLiteral("DESCRPERG"));
  f.queTGVPERG->First();
  EXPECT_EQ(f.queTGVPERG->FieldByName(QStringLiteral("CODPERG")).AsInteger(), 3);
  f.griPerguntasTitleClick(QStringLiteral("DESCRPERG"));
  f.queTGVPERG->First();
  EXPECT_EQ(f.queTGVPERG->FieldByName(QStringLiteral("CODPERG")).AsInteger(), 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.griPerguntasTitleClick(QStringLiteral("LISTARESP")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  // CODPERG is asked for only while the row is in edit, so the refusal comes from the edit state;
  // Cancel then drops the edit without storing an answer.
  f.queTGVPERG->Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { f.griPerguntasTitleClick(QStringLiteral("CODPERG")); }),
            QStringLiteral("É proibido reordenar enquanto em edição!"));
  f.queTGVPERG->Cancel();
  // An item shows its product.
  TfrmRespPgtFornec i;
  i.AbrirPerguntas(QStringLiteral("I"), 100, 1, 0, 0);
  EXPECT_EQ(i.edtProduto->text(), QStringLiteral("7 - GRAO"));
}

DV_DB_TEST_SUITE(SupplierAnswers);

}  // namespace resp_pgt_fornec_test
