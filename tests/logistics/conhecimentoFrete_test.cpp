// A carrier's freight bill over several notes: apportionment, the one
// payable title with its links, and the refusals that commit nothing.
#include <gtest/gtest.h>

#include "logistics/freight/conhecimentoFrete.h"
#include "platform/Exception.h"
#include "tests/logistics/FreteTest.h"

namespace conhecimentoFrete_test {

// Takes freight notes through TConhecimentoFrete, first directly and then through its window,
// against a seeded database. Notes are loaded, the bill's value is set, the shares are worked out
// by value or by weight, and Confirma writes the title, its links and the share on each note. The
// order matters, since apportioning needs both the notes and Valor. The fixtures build on one
// seeding, in which the notes carry carrier 21 and bill number 77, and what was stored is read
// back by SQL.
class ConhecimentoTest : public FreteTest {
 protected:
  void SetUp() override {
    FreteTest::SetUp();
    // Seeds the last number used for TGFFIN, from which a new title gets its key.
    Exec(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFFIN', 0, 1000)"));
    Exec(QStringLiteral("UPDATE TGFCAB SET CODPARCTRANSP = 21, NUMCF = 77"));
  }
  // The title's fields without an amount: VLRDESDOB is left out because Confirma fills it from
  // Valor. CODPARC and NUMNOTA repeat the carrier and bill number that SetUp puts on the notes.
  static QVariantMap Titulo() {
    return {{"CODEMP", 1},          {"NUMNOTA", 77},    {"CODPARC", 21},          {"RECDESP", -1},
            {"ORIGEM", "E"},        {"CODNAT", 0},      {"DTNEG", QDate(2026, 12, 1)},
            {"DTVENC", QDate(2026, 12, 31)}, {"DHMOV", QDateTime(QDate(2026, 12, 1), QTime(8, 0))}};
  }
};

// Adds nothing to its base; it only gives these tests a suite name of their own, which needs its
// own instantiation below.
class FreightE2EConhecimento : public ConhecimentoTest {};

// With RECALCCUSTOFRET the bill's confirmed notes that price their items
// have their costs computed again after the bill is written, with progress.
TEST_P(FreightE2EConhecimento, CustosDepoisDaConta) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'RECALCCUSTOFRET'"));
  // Note 102 is loaded and gets a share but is not confirmed, so it must be missing from the cost
  // texts. PRECIFICA is switched on for all operations, which leaves the status as the only
  // difference.
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA IN (101, 103)"));
  Exec(QStringLiteral("UPDATE TGFTOP SET PRECIFICA = 'S'"));
  TConhecimentoFrete cf(*dm);
  cf.CarregaNotas({101, 102, 103});
  cf.Valor = num::Decimal::Inteiro(90);
  cf.RateiaPorValor();
  QStringList textos;
  // Starts non-empty so that the final check passes only if the callback was really called with an
  // empty text.
  QString ultimo = QStringLiteral("-");
  cf.ProgressoCusto = [&](const QString& t) {
    if (t.startsWith(QStringLiteral("Custo"))) textos << t;
    ultimo = t;
  };
  cf.Confirma(Titulo());
  EXPECT_EQ(textos, (QStringList{QStringLiteral("Custo da nota: 101"), QStringLiteral("Custo da nota: 103")}));
  EXPECT_TRUE(ultimo.isEmpty()) << "the display is cleared at the end";
}

TEST_P(FreightE2EConhecimento, ContaDeFreteSobreTresNotas) {
  TConhecimentoFrete cf(*dm);
  // Given out of order on purpose: loading sorts by note number, which decides the note that takes
  // the rounding remainder.
  cf.CarregaNotas({103, 101, 102});
  ASSERT_EQ(cf.Notas.size(), 3);
  EXPECT_EQ(cf.Notas.first().NuNota, 101);
  EXPECT_EQ(cf.TotalNota, num::Decimal::Inteiro(300));
  cf.Valor = num::Decimal::Inteiro(100);
  cf.RateiaPorValor();
  EXPECT_EQ(cf.Notas[0].VlrFrete.Texto(2), QStringLiteral("33.33"));
  EXPECT_EQ(cf.Notas[1].VlrFrete.Texto(2), QStringLiteral("33.33"));
  // 100 over three equal notes gives 33.33 each; the last takes 100 - 66.66 = 33.34, so the shares
  // add up to the bill exactly.
  EXPECT_EQ(cf.Notas[2].VlrFrete.Texto(2), QStringLiteral("33.34"));
  const qint64 nuFin = cf.Confirma(Titulo());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")).toLongLong(), 1);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN")), 100);
  EXPECT_EQ(Valor(QStringLiteral("SELECT RECDESP FROM TGFFIN")).toLongLong(), -1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFNF WHERE NUFIN = :F"), {{"F", db::BoundValue{nuFin}}})
                .toLongLong(),
            3);
  // The share is kept twice, on the link and on the note, and both must agree.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFFNF WHERE NUNOTA = 103")), 33.34);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 103")), 33.34);
  // Summed over the whole table, so freight written to a note outside the bill would show up here.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRFRETE) FROM TGFCAB")), 100);
  // Opened again, the notes find their title.
  TConhecimentoFrete outra(*dm);
  // Two of the three linked notes are enough to find the title.
  outra.CarregaNotas({101, 102});
  EXPECT_EQ(outra.NuFinExistente, nuFin);
}

TEST_P(ConhecimentoTest, RecusasNaoGravamNada) {
  // Weight basis, typed shares, a mismatch by one cent.
  TConhecimentoFrete cf(*dm);
  cf.CarregaNotas({101, 102, 103});
  cf.Valor = *num::Decimal::DeTexto(QStringLiteral("10"));
  cf.RateiaPorPeso();
  EXPECT_EQ(cf.Notas[2].VlrFrete.Texto(2), QStringLiteral("3.34"));
  // The other two shares add up to 6.66, so the total becomes 9.99 against a bill of 10.
  cf.Notas[2].VlrFrete = *num::Decimal::DeTexto(QStringLiteral("3.33"));
  try {
    cf.Confirma(Titulo());
    // Reached only if Confirma did not throw; FAIL then ends the test.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              QString::fromUtf8("Total de frete das notas não corresponde ao total do Conhecimento de Frete."));
  }
  // A note linked to another title: title, links and notes rolled back.
  Exec(QStringLiteral("INSERT INTO TGFFNF (NUFIN, NUNOTA, VLRFRETE) VALUES (5, 103, 1)"));
  // Puts the total back to 10, so that the next refusal can only come from the link just inserted
  // and not from the sum check.
  cf.Notas[2].VlrFrete = *num::Decimal::DeTexto(QStringLiteral("3.34"));
  cf.NuFinExistente = 0;
  try {
    cf.Confirma(Titulo());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Programa não preparado para Múltiplas Notas X Múltiplos Fretes."));
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")).toLongLong(), 0);
  // The one row left is the link to title 5 that the test inserted itself.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFNF")).toLongLong(), 1);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRFRETE) FROM TGFCAB")), 0);
  // Included freight is never loaded; a first note without carrier is refused.
  Exec(QStringLiteral("UPDATE TGFCAB SET TIPFRETE = 'S' WHERE NUNOTA = 101"));
  // With 101 skipped for its freight type, 102 becomes the first note loaded and the one whose
  // carrier is checked.
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARCTRANSP = 0 WHERE NUNOTA = 102"));
  try {
    cf.CarregaNotas({101, 102, 103});
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("A nota 102 precisa ter uma transportadora."));
  }
  // The refusal comes after the list is filled: 102 and 103 stay in Notas although CarregaNotas
  // threw.
  EXPECT_EQ(cf.Notas.size(), 2);
}

DV_DB_TEST_SUITE(FreightE2EConhecimento);
DV_DB_TEST_SUITE(ConhecimentoTest);

}  // namespace conhecimentoFrete_test

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "logistics/freight/forms/filSimularCalcFrete.h"
#include "base/TovQuery.h"
#include "finance/titles/frmMovFinVariantes.h"
#include "logistics/freight/forms/frmConhecFrete.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Fotos.h"

namespace conhecimentoFrete_test {

class FreteTelaConhecimento : public ConhecimentoTest {
 protected:
  void TearDown() override {
    // The registrations and ExecutaModal are static and outlive the test. The lambda set below
    // captures locals by reference, so leaving it in place would let a later test call it with
    // dangling references.
    RegistroFrmConhecFrete::Registra({});
    RegistroFilSimularCalcFrete::Registra({});
    TfrmConhecFreteDialogo::ExecutaModal = [](TfrmConhecFreteDialogo& d) { return d.exec(); };
    ConhecimentoTest::TearDown();
  }
};

// The window the central's selection opens: the title first, then the
// notes apportioned by value and confirmed; a typed share that misses the
// bill is refused and the window stays open.
TEST_P(FreteTelaConhecimento, ContaDeFreteDigitada) {
  dvtest::PastaFotosGarantida pasta;
  RegistraJanelasFrete();
  QString recusa;
  // Stands in for exec(): the clicks run synchronously with no event loop, and the value returned
  // becomes the result of Exibe.
  TfrmConhecFreteDialogo::ExecutaModal = [&](TfrmConhecFreteDialogo& d) {
    // The title: a new expense of the carrier with the bill's number.
    db::DataSet& titulo = *d.JanelaTitulo->dsetSingle;
    EXPECT_EQ(titulo.State(), db::DataSetState::Insert);
    // Carrier and number are prefilled from the loaded notes; the amount, nature and due date are
    // typed below.
    EXPECT_EQ(titulo.FieldByName(QStringLiteral("CODPARC")).AsInteger(), 21);
    EXPECT_EQ(titulo.FieldByName(QStringLiteral("NUMNOTA")).AsInteger(), 77);
    EXPECT_EQ(titulo.FieldByName(QStringLiteral("RECDESP")).AsInteger(), -1);
    EXPECT_EQ(titulo.FieldByName(QStringLiteral("CODPARC")).DisplayLabel, QStringLiteral("Transportadora (*)"));
    titulo.FieldByName(QStringLiteral("VLRDESDOB")).SetAsFloat(100);
    titulo.FieldByName(QStringLiteral("CODNAT")).SetAsInteger(0);
    titulo.FieldByName(QStringLiteral("DTVENC")).SetValue(QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
    EXPECT_TRUE(dvtest::Foto(d, "frete_conhecimento_titulo.png"));
    d.btnFinOK->click();
    // Checked and numbered, not written until the bill is confirmed.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")).toLongLong(), 0);
    // isHidden tells whether the panel itself was hidden; isVisible would also be false merely
    // because the dialog is not on screen.
    EXPECT_TRUE(d.panFinanceiro->isHidden());
    EXPECT_EQ(d.griCab->rowCount(), 3);
    d.btnRateaValor->click();
    // Row 2 is note 103 and column 5 its share, shown with a decimal comma.
    EXPECT_EQ(d.griCab->item(2, 5)->text(), QStringLiteral("33,34"));
    EXPECT_EQ(d.labTotalFrete->text(), QStringLiteral("100,00"));
    d.griCab->item(2, 5)->setText(QStringLiteral("33,33"));
    // Editing a cell updates the total at once: three times 33.33 is 99.99.
    EXPECT_EQ(d.labTotalFrete->text(), QStringLiteral("99,99"));
    {
      ui::ScopedScript respostas;
      d.btnOK->click();
      // Last() is read only if a message was shown; otherwise recusa stays empty and the
      // comparison after Exibe fails.
      if (!respostas.script.shown.empty()) recusa = respostas.script.Last().text;
    }
    d.griCab->item(2, 5)->setText(QStringLiteral("33,34"));
    EXPECT_TRUE(dvtest::Foto(d, "frete_conhecimento.png"));
    d.btnOK->click();
    // Is mrOk only if the second click on btnOK closed the dialog, since the first was refused.
    return d.result();
  };
  std::unique_ptr<TfrmConhecFrete> j = RegistroFrmConhecFrete::Nova();
  j->CarregaNotas({101, 102, 103});
  EXPECT_EQ(j->Exibe(), static_cast<int>(ui::mrOk));
  EXPECT_EQ(recusa, QString::fromUtf8("Total de frete das notas não corresponde ao total do Conhecimento de Frete."));
  // A count of one also proves that the refused attempt left no title behind.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = -1 AND VLRDESDOB = 100")).toLongLong(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFNF")).toLongLong(), 3);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRFRETE FROM TGFCAB WHERE NUNOTA = 103")), 33.34);
}

DV_DB_TEST_SUITE(FreteTelaConhecimento);

}  // namespace conhecimentoFrete_test
