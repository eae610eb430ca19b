// The phone edit's split and join at widths 12 and 13, the control bound to
// a field (a phone it cannot store aborts the post), and the postal-code
// search: city-wide, by neighbourhood, by street with a quote or a "%" in
// its name, by code (leading zeros), and a new code registered.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "commercial/partners/DBFone.h"
#include "commercial/partners/frmCep.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/partners/PartnerRegistrationTest.h"
#include "tests/support/Fotos.h"

namespace {

// Each row is split and then joined again, so the case checks both directions. The area and the
// line take four characters each and the prefix takes what the width leaves: at 13,
// "0011987651234" gives "0011", "98765" and "1234".
TEST(PartnerRegistrationFone, SplitAndJoinRoundTrips) {
  // One case: the stored text, the column width, the three parts the split must give, and the text
  // the join must write back. The last one may differ from the first, as padding is added.
  const struct {
    const char* valor;
    int tamanho;
    const char *area, *prefixo, *linha, *gravado;
  } casos[] = {
      {"001132451234", 12, "0011", "3245", "1234", "001132451234"},
      {"0011987651234", 13, "0011", "98765", "1234", "0011987651234"},
      // An old eight-digit number in a 13-character column: shown with a
      // four-digit prefix, stored back with the prefix padded to five.
      {"001132451234", 13, "0011", "3245", "1234", "00113245 1234"},
      {"", 12, "", "", "", "            "},
      {"  11 345 12", 12, "  11", " 345", " 12", "  11 345 12 "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    const TPartesFone p = SeparaFone(QLatin1String(c.valor), c.tamanho);
    EXPECT_EQ(p.area, QLatin1String(c.area));
    EXPECT_EQ(p.prefixo, QLatin1String(c.prefixo));
    EXPECT_EQ(p.linha, QLatin1String(c.linha));
    // The join gets the parts just split, blanks included. "  11 345 12" has eleven characters, so
    // its line part comes out as " 12" and is padded to " 12 " to fill the twelve.
    EXPECT_EQ(JuntaFone(p, c.tamanho), QLatin1String(c.gravado));
  }
  // An empty area is stored as four blanks; short parts are padded.
  EXPECT_EQ(JuntaFone({QString(), QStringLiteral("345"), QStringLiteral("12")}, 13), QStringLiteral("    345  12  "));
  // A width of 10 has no layout, so the join answers with a null string. isNull() is asked because
  // a null QString also compares equal to an empty one.
  EXPECT_TRUE(JuntaFone({QStringLiteral("11"), QString(), QString()}, 10).isNull());
}

// One posted row in a memory table with both column widths, so the control is tried without a
// database. The controls are locals of the test bodies and therefore go away before the table they
// point to.
class PartnerRegistrationFoneCampo : public ::testing::Test {
 protected:
  void SetUp() override {
    t.AddField(QStringLiteral("TELEFONE"), db::FieldType::String, 13);
    t.AddField(QStringLiteral("FAX"), db::FieldType::String, 12);
    t.Open();
    t.Append();
    t.FieldByName("TELEFONE").SetAsString(QStringLiteral("001132451234"));
    t.FieldByName("FAX").SetAsString(QStringLiteral("001132451234"));
    t.Post();
  }
  db::MemoryTable t;
};

TEST_F(PartnerRegistrationFoneCampo, ShowsTypesAndStoresInTheFixedLayout) {
  TDBFone f;
  f.SetDataSet(&t);
  f.SetDataField(QStringLiteral("TELEFONE"));
  EXPECT_EQ(f.ediArea->displayText(), QStringLiteral("(0011)"));
  // The 13-character column gives the prefix five places, so a four-digit prefix shows a trailing
  // blank. displayText() is read because the parentheses and blanks on screen are part of what is
  // checked.
  EXPECT_EQ(f.ediPrefixo->displayText(), QStringLiteral("3245 "));
  EXPECT_EQ(f.ediLinha->displayText(), QStringLiteral("1234"));
  f.show();
  f.ediPrefixo->setFocus();
  // With the old prefix selected, the five keys replace it; otherwise they would be typed into
  // "3245 ", which has just one free place.
  f.ediPrefixo->selectAll();
  QTest::keyClicks(f.ediPrefixo, QStringLiteral("98765"));
  f.UpdateRecord();
  EXPECT_EQ(t.FieldByName("TELEFONE").AsString(), QStringLiteral("0011987651234"));
  t.Post();
  // Read-only control: typing changes nothing.
  f.SetReadOnly(true);
  f.ediLinha->setFocus();
  QTest::keyClicks(f.ediLinha, QStringLiteral("9"));
  // The Post above left the table in Browse, so a keystroke that had started an edit would be seen
  // here even if the value came out the same.
  EXPECT_EQ(t.State(), db::DataSetState::Browse);
  EXPECT_EQ(t.FieldByName("TELEFONE").AsString(), QStringLiteral("0011987651234"));
}

TEST_F(PartnerRegistrationFoneCampo, APhoneThatCannotBeStoredAbortsThePost) {
  TDBFone f;
  f.SetDataSet(&t);
  f.SetDataField(QStringLiteral("FAX"));
  f.show();
  f.ediArea->setFocus();
  f.ediArea->selectAll();
  QTest::keyClicks(f.ediArea, QStringLiteral("0021"));
  ASSERT_EQ(t.State(), db::DataSetState::Edit);
  // The field is locked after the typing, so the edit starts normally and the failure comes when
  // the control writes its parts during the post.
  t.FieldByName("FAX").ReadOnly = true;
  // The text typed in the control reaches the field just before the row is written. The error
  // raised in this handler is what stops the Post.
  t.BeforePost = [&f](db::DataSet&) { TDBFone::AtualizaFones(&f); };
  EXPECT_EQ(dvtest::MensagemDe([&] { t.Post(); }),
            QString::fromUtf8("Ocorreu um erro tentando salvar Fone no campo especificado!"));
  // The record stays in edit, so what the user typed is not lost and can be corrected.
  EXPECT_EQ(t.State(), db::DataSetState::Edit);
}

// ---- postal codes ----------------------------------------------------------------------------------

class PartnerRegistrationCep : public PartnerRegistrationBase {
 protected:
  // Cities 10 and 11 are told apart by their rows: 11 has a single code with street and
  // neighbourhood 0, and 10 has five codes spread over neighbourhoods 1 and 2.
  void SetUp() override {
    PartnerRegistrationBase::SetUp();
    Exec("INSERT INTO TSICEP (CEP, CODEND, CODBAI, CODCID, INTERVALO) VALUES"
         " ('13000000', 0, 0, 11, NULL),"           // Campinas: one code for the whole city
         " ('01310100', 1, 1, 10, 'ate 1000'),"     // Paulista, Centro, São Paulo
         " ('01310200', 5, 2, 10, NULL),"           // Paulistana, Lapa
         " ('02020000', 2, 1, 10, NULL),"           // D'Avila
         " ('03030000', 3, 2, 10, NULL),"           // Cem 100%
         " ('04040000', 4, 2, 10, NULL)");          // Cem 1000
    // The dialog is not run modally. The test's own steps act on it, and the result left by the
    // button they click is returned as exec() would have done.
    TfrmCep::Executa = [this](TfrmCep& d) {
      if (responde) responde(d);
      return d.result();
    };
  }
  // Both hooks are static and outlive the test, so they are set back to the real exec() for
  // whatever runs next.
  void TearDown() override {
    TfrmCep::Executa = [](TfrmCep& d) { return d.exec(); };
    TfrmCep::ExecutaIncCep = [](TfrmIncCep& d) { return d.exec(); };
    PartnerRegistrationBase::TearDown();
  }
  // Reads the whole search list. The codes are sorted so the comparison does not depend on the
  // query's order, and a closed query counts as an empty list. The walk moves the query's cursor.
  QStringList Ceps(TfrmCep& d) {
    QStringList l;
    if (!d.queTSICEP->Active()) return l;
    for (d.queTSICEP->First(); !d.queTSICEP->Eof(); d.queTSICEP->Next())
      l << d.queTSICEP->FieldByName("CEP").AsString().trimmed();
    l.sort();
    return l;
  }
  std::function<void(TfrmCep&)> responde;
};

TEST_P(PartnerRegistrationCep, ACityWithOneCodeFillsItAndKeepsTheCallersStreet) {
  qint64 rua = 4, bairro = 2, cidade = 0;
  QString cep;
  responde = [this](TfrmCep& d) {
    d.cmbCidade->setEditText(QStringLiteral("CAMPINAS"));
    // Setting the text from code moves no focus, so the handler for leaving the box is called by
    // hand.
    d.cmbCidadeExit();
    EXPECT_TRUE(d.PorCidade);
    EXPECT_EQ(d.ediCEP->text(), QStringLiteral("13000000"));
    EXPECT_EQ(d.lblCidadeCep->text(), QStringLiteral("CEP para a CIDADE."));
    EXPECT_FALSE(d.cmbBairro->isEnabled());
    EXPECT_FALSE(d.ediEndereco->isEnabled());
    d.btnOkClick();
  };
  TfrmCep d;
  ASSERT_TRUE(d.PesquisaCEP(rua, bairro, cep, cidade));
  EXPECT_EQ(cidade, 11);
  EXPECT_EQ(cep, QStringLiteral("13000000"));
  // The row found holds 0 for street and neighbourhood. Those zeros must not replace the 4 and 2
  // the caller came with.
  EXPECT_EQ(rua, 4);
  EXPECT_EQ(bairro, 2);
}

TEST_P(PartnerRegistrationCep, SearchesByNeighbourhoodStreetAndCodeWithTypedTextBound) {
  TfrmCep d;
  qint64 rua = 0, bairro = 0, cidade = 10;
  QString cep;
  responde = [&](TfrmCep& j) {
    // The city alone lists its codes; a neighbourhood narrows them.
    EXPECT_EQ(Ceps(j), (QStringList{"01310100", "01310200", "02020000", "03030000", "04040000"}));
    j.cmbBairro->setEditText(QStringLiteral("LAPA"));
    j.btnPesquisarClick();
    EXPECT_EQ(Ceps(j), (QStringList{"01310200", "03030000", "04040000"}));
    // A "%" typed is a character, not a wildcard; a quote is just text.
    j.cmbBairro->setEditText(QString());
    // With "CEM 100%" a wildcard would also bring 04040000, the street Cem 1000. "PAULISTA" in
    // mode 3 leaves out Paulistana, mode 0 takes both, and mode 1 finds "ANA" inside the name.
    const struct {
      const char* rua;
      int modo;
      QStringList esperado;
    } ruas[] = {{"CEM 100%", 0, {"03030000"}},
                {"D'AV", 0, {"02020000"}},
                {"PAULISTA", 3, {"01310100"}},
                {"PAULISTA", 0, {"01310100", "01310200"}},
                {"ANA", 1, {"01310200"}}};
    for (const auto& r : ruas) {
      SCOPED_TRACE(r.rua);
      j.ediEndereco->setText(QString::fromUtf8(r.rua));
      j.cmbModoEndereco->setCurrentIndex(r.modo);
      j.btnPesquisarClick();
      EXPECT_EQ(Ceps(j), r.esperado);
    }
    // The code alone searches by code.
    j.cmbCidade->setEditText(QString());
    j.ediEndereco->clear();
    j.ediCEP->setText(QStringLiteral("02020000"));
    j.btnPesquisarClick();
    EXPECT_EQ(Ceps(j), QStringList{"02020000"});
    EXPECT_EQ(j.lblLista->text(), QStringLiteral("Lista encontrada para o CEP."));
    j.show();
    dvtest::Foto(j, "frmCep.png");
    // The last search left a single row, so OK hands back that row: street 2, neighbourhood 1,
    // city 10.
    j.btnOkClick();
  };
  ASSERT_TRUE(d.PesquisaCEP(rua, bairro, cep, cidade));
  EXPECT_EQ(rua, 2);
  EXPECT_EQ(bairro, 1);
  EXPECT_EQ(cidade, 10);
  EXPECT_EQ(cep, QStringLiteral("02020000"));
}

TEST_P(PartnerRegistrationCep, SilentLookUpAndANewCode) {
  qint64 rua = 0, bairro = 0, cidade = 0;
  QString cep = QStringLiteral("1310100");  // typed without its leading zero
  ASSERT_TRUE(TfrmCep::LocalizaCEP(rua, bairro, cep, cidade));
  // The code is passed by reference and comes back with its eight digits, so the caller can store
  // it as the table does.
  EXPECT_EQ(cep, QStringLiteral("01310100"));
  EXPECT_EQ(rua, 1);
  EXPECT_EQ(cidade, 10);
  qint64 r2 = 2, b2 = 0, c2 = 10;
  // The quotes are part of the code looked for. No row has such a code, so the answer is false
  // even though 01310100 exists.
  QString outro = QStringLiteral("01310100' OR '1'='1");
  EXPECT_FALSE(TfrmCep::LocalizaCEP(r2, b2, outro, c2));
  // "Cadastrar CEP": a city-wide code of the city refuses; another city
  // takes the new code, which comes back into the search.
  TfrmIncCep inc;
  inc.cmbCidade->setEditText(QStringLiteral("CAMPINAS"));
  EXPECT_EQ(dvtest::MensagemDe([&] { inc.cmbCidadeExit(); }),
            QString::fromUtf8("O CEP é por cidade e já está cadastrado : 13000000"));
  // Answers the registration dialog. City and neighbourhood are left in the order a user would
  // leave them, and the street is given by its code, 1.
  TfrmCep::ExecutaIncCep = [](TfrmIncCep& d) {
    d.cmbCidade->setEditText(QStringLiteral("RIO DE JANEIRO"));
    d.cmbCidadeExit();
    d.cmbBairro->setEditText(QStringLiteral("CENTRO"));
    d.cmbBairroExit();
    d.ediEndereco->setText(QStringLiteral("1"));
    d.ediCEP->setText(QStringLiteral("20040002"));
    d.btnOKClick();
    return d.result();
  };
  TfrmCep d;
  d.btnCadastrarClick();
  EXPECT_EQ(Valor("SELECT CODCID FROM TSICEP WHERE CEP = '20040002' AND CODEND = 1 AND CODBAI = 1").toInt(), 20);
  // The search dialog takes over the city and the code just registered, so the user need not type
  // them again.
  EXPECT_EQ(d.CodCid, 20);
  EXPECT_EQ(d.ediCEP->text(), QStringLiteral("20040002"));
}

// TEST_P bodies need a database parameter to run with; this line supplies it for the whole
// fixture.
DV_DB_TEST_SUITE(PartnerRegistrationCep);

}  // namespace
