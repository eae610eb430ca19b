// The import data module: log lines, the key of a table, formulas, value
// translations, the default rule and the editing of a translation.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/frmImpDepara.h"
#include "app/GrupoOpcoes.h"
#include "platform/os/IniFile.h"
#include "platform/os/Regional.h"
#include "tests/app/ImportacaoTest.h"

namespace {

// Drives the import data module through its public calls and compares the results with literal
// texts. The DmLodvarTest cases call it directly: log lines, key lookup, formulas, value
// translation and the default rule. The EditaDeParaTest cases give EditaDePara a memory table and
// a lambda that plays the operator, then check the returned text, the table and the entry written
// to ArqDePara together. Most refusals arrive as an Exception, while an untranslatable value comes
// back as TdmLodvar::MarcaRecusa, so a caller has to compare for it.
class DmLodvarTest : public ImportacaoTest {};
DV_DB_TEST_SUITE(DmLodvarTest);

TEST_P(DmLodvarTest, LogLineIsServerTimeThenTextAndTheFileOnlyGrows) {
  lodvar->GravaLog(ArqLog, QStringLiteral("primeira"));
  lodvar->GravaLog(ArqLog, QStringLiteral("segunda linha"));
  QFile f(ArqLog);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The CR LF is checked on the raw bytes, because ReadTextLines hands back lines already split
  // and would hide a wrong terminator.
  EXPECT_TRUE(bytes.endsWith("segunda linha\r\n"));
  const QStringList linhas = os::ReadTextLines(ArqLog);
  ASSERT_EQ(linhas.size(), 2);
  // "dd/mm/yyyy hh:nn:ss -- text" (the time is left out at midnight).
  const QString data = linhas[0].section(QStringLiteral(" -- "), 0, 0);
  TDateTime lida = 0;
  ASSERT_TRUE(os::TryStrToDateTime(data, lida)) << data.toStdString();
  // A TDateTime counts days, so 60.0 / 86400 is one minute. The server clock is read again here,
  // after the line was written, and exact equality could not hold.
  EXPECT_NEAR(lida, dm->DataHoraServidor(), 60.0 / 86400);
  EXPECT_EQ(Log(), (QStringList{"primeira", "segunda linha"}));
}

TEST_P(DmLodvarTest, PrimaryKeyLookup) {
  lodvar->BuscaChavePrimaria(QStringLiteral("TGFPAR"));
  EXPECT_EQ(lodvar->ChavePrimaria, QStringLiteral("CODPARC"));
  // Composite key, and no key: the earlier value stays.
  try {
    lodvar->BuscaChavePrimaria(QStringLiteral("TGFNUM"));
    // FAIL() records the failure and returns from the test without throwing, so a lookup that
    // wrongly succeeds cannot slip into the catch block.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Este programa não pode ser utilizado para importar tabelas com PK composta."));
  }
  dm->dba.ExecSQL(QStringLiteral("CREATE TABLE TSTSEMPK (A INTEGER)"));
  // The table was created by plain SQL, so the catalogue is told to forget what it knows;
  // otherwise the lookup could work from a state without TSTSEMPK.
  dm->dba.Catalog().Invalidate();
  try {
    lodvar->BuscaChavePrimaria(QStringLiteral("TSTSEMPK"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("A PK da tabela não foi encontrada. Tente Novamente..."));
  }
  EXPECT_EQ(lodvar->ChavePrimaria, QStringLiteral("CODPARC"));
}

TEST_P(DmLodvarTest, FormulasGiveTheirKindAndKeepTheCaseOfLiterals) {
  QVariant r;
  lodvar->AvaliaFormula(QStringLiteral("1 + 1"), nullptr, r);
  // The kind matters as well as the value: arithmetic on whole numbers must give a 64-bit integer,
  // not a floating-point number or a text.
  EXPECT_EQ(r.typeId(), QMetaType::LongLong);
  EXPECT_EQ(r.toLongLong(), 2);
  lodvar->AvaliaFormula(QStringLiteral("'A' + 'B'"), nullptr, r);
  EXPECT_EQ(r.toString(), QStringLiteral("AB"));
  lodvar->AvaliaFormula(QStringLiteral("'abc' + 'Def'"), nullptr, r);
  EXPECT_EQ(r.toString(), QStringLiteral("abcDef"));
  lodvar->AvaliaFormula(QString(), nullptr, r);
  EXPECT_EQ(r.toLongLong(), 0);
  // Line breaks and "&" are dropped from the text.
  lodvar->AvaliaFormula(QStringLiteral("2 *\r\n 3&"), nullptr, r);
  // Without the line break and the "&" the text reads "2 * 3", hence 6.
  EXPECT_EQ(r.toLongLong(), 6);
  try {
    lodvar->AvaliaFormula(QStringLiteral("1 +"), nullptr, r);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Não pode resolver a formula. Erro na fórmula: ")))
        << e.Message().toStdString();
  }
}

TEST_P(DmLodvarTest, FormulaNamesFieldsOfTheRowBeingBuiltWithoutRegardToCase) {
  db::MemoryTable linha;
  // The object name is part of what is tested: the second formula below reaches a field as
  // queinserir.NomeParc, with the table's name as qualifier.
  linha.setObjectName(QStringLiteral("queInserir"));
  linha.FieldDefs = {{QStringLiteral("CODPARC"), db::FieldType::Integer, 0, false},
                     {QStringLiteral("NOMEPARC"), db::FieldType::String, 40, false}};
  linha.Open();
  // The row is appended and never posted, so the formulas must read the pending values of a record
  // still being built.
  linha.Append();
  linha.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(21);
  linha.FieldByName(QStringLiteral("NOMEPARC")).SetAsString(QStringLiteral("Silva"));
  QVariant r;
  lodvar->AvaliaFormula(QStringLiteral("codparc * 2"), &linha, r);
  EXPECT_EQ(r.toLongLong(), 42);
  lodvar->AvaliaFormula(QStringLiteral("queinserir.NomeParc + ' Jr'"), &linha, r);
  EXPECT_EQ(r.toString(), QStringLiteral("Silva Jr"));
}

TEST_P(DmLodvarTest, ValueTranslation) {
  os::IniFile ini(ArqDePara);
  // An entry holds an option and a text, and decides what becomes of a value that no pair matches.
  // Below, "3" turns into "X" under 2|X|, stays "3" under 1, and is refused under 0 or when the
  // column has no entry. The mark "_" stands for an empty text, so 2|_| gives "".
  ini.WriteString(QStringLiteral("TABCvs"), QStringLiteral("COMP2"), QStringLiteral("2|X|"));
  ini.WriteString(QStringLiteral("TABCvs"), QStringLiteral("COMP1"), QStringLiteral("1|_|"));
  ini.WriteString(QStringLiteral("TABCvs"), QStringLiteral("COMP0"), QStringLiteral("0|_|"));
  ini.WriteString(QStringLiteral("TABCvs"), QStringLiteral("VAZIO2"), QStringLiteral("2|_|"));
  const QString marca = TdmLodvar::MarcaRecusa;
  // dePara lists "from>to" pairs separated by ";", with "_" for empty on either side: "_>N;S>_"
  // turns "" into "N" and "S" into "". The entry of coluna comes into play when there are pairs
  // and none matches.
  struct Caso {
    const char* valor;
    const char* dePara;
    const char* coluna;
    QString esperado;
  } casos[] = {
      {"1", "1>A;2>B", "COMP0", "A"},
      {"2", "1>A;2>B", "COMP0", "B"},
      {"3", "1>A;2>B", "COMP2", "X"},
      {"3", "1>A;2>B", "COMP1", "3"},
      {"3", "1>A;2>B", "COMP0", marca},
      {"3", "1>A;2>B", "SEMREGISTRO", marca},
      {"3", "1>A;2>B", "VAZIO2", ""},
      {"", "_>N;S>_", "COMP0", "N"},
      {"S", "_>N;S>_", "COMP0", ""},
      {"s", "S>1", "COMP0", marca},  // exact, case-sensitive
      {"1", "1>ATIVO;1>OUTRO;", "COMP0", "ATIVO"},  // the first pair wins
      {"7", "   ", "COMP0", "7"},                   // no pairs: the value as it came
  };
  for (const Caso& c : casos) {
    const QVariant r = lodvar->ValidaDePara(QString::fromUtf8(c.valor), QString::fromUtf8(c.dePara),
                                            QStringLiteral("TABCvs"), QString::fromUtf8(c.coluna));
    // The result is a text even where it looks like a number, as with "3" and "7".
    EXPECT_EQ(r.typeId(), QMetaType::QString);
    EXPECT_EQ(r.toString(), c.esperado) << c.valor << " " << c.dePara << " " << c.coluna;
  }
  // A number comes in as the text the user reads.
  EXPECT_EQ(lodvar->ValidaDePara(12.5, QStringLiteral("12,5>DOZE"), QStringLiteral("TABCvs"), QStringLiteral("COMP0")),
            QVariant(QStringLiteral("DOZE")));
  // Another section (another import kind) has no behaviour: refused.
  EXPECT_EQ(lodvar->ValidaDePara(QStringLiteral("3"), QStringLiteral("1>A"), QStringLiteral("TABTxt"), QStringLiteral("COMP1")),
            QVariant(marca));
}

TEST_P(DmLodvarTest, DefaultRuleAndCharacterRemoval) {
  // The default applies when the first four arguments give no source for the value and the fifth,
  // the default itself, is not empty. The next calls break one condition at a time.
  EXPECT_TRUE(lodvar->UsaValorPadrao("", "", "", "", "0"));
  EXPECT_FALSE(lodvar->UsaValorPadrao(" ", "", "", "", "0"));  // a blank is a fixed value
  EXPECT_FALSE(lodvar->UsaValorPadrao("", "X", "", "", "0"));
  EXPECT_FALSE(lodvar->UsaValorPadrao("", "", "1+1", "", "0"));
  EXPECT_FALSE(lodvar->UsaValorPadrao("", "", "", "A>B", "0"));
  EXPECT_FALSE(lodvar->UsaValorPadrao("", "", "", "", ""));
  // Blanks count as empty in the second to fourth arguments, unlike in the first, where a blank is
  // a value to store.
  EXPECT_TRUE(lodvar->UsaValorPadrao("", " ", " ", " ", "'N'"));
  EXPECT_EQ(TdmLodvar::RemoveCaracter(QStringLiteral("D'AGUA"), QLatin1Char('\'')), QStringLiteral("DAGUA"));
  EXPECT_EQ(TdmLodvar::RemoveCaracter(QStringLiteral("''"), QLatin1Char('\'')), QString());
}

// Parentheses go only when they enclose the whole text: "((0))" loses both pairs, but "(1)+(2)"
// stays, as its first and last signs belong to different pairs. Once the quotes are removed the
// content is left alone, so "('(A)')" gives "(A)", and a doubled quote inside becomes one.
TEST(ValorPadrao, OnlyTheWrappingNotationGoes) {
  const struct {
    const char* catalogo;
    const char* valor;
  } casos[] = {{"'N'", "N"},         {"((0))", "0"},           {"('S')", "S"},       {"(1)+(2)", "(1)+(2)"},
               {"('(A)')", "(A)"},   {"'D''AGUA'", "D'AGUA"},  {"0", "0"},           {"  'X'  ", "X"},
               {"(getdate())", "getdate()"}, {"'('", "("}};
  for (const auto& c : casos)
    EXPECT_EQ(ValorPadraoSemNotacao(QString::fromUtf8(c.catalogo)), QString::fromUtf8(c.valor)) << c.catalogo;
}

// The value-translation dialog driven without a person: the runner gets the
// dialog, plays the operator's part and answers a result.
class EditaDeParaTest : public ImportacaoTest {
 protected:
  // Gives the table its name and columns but does not open it. The tests pass it on in this state,
  // so opening and filling it is the work of EditaDePara.
  void SetUp() override {
    ImportacaoTest::SetUp();
    pares.setObjectName(QStringLiteral("memDePara"));
    pares.FieldDefs = {{QStringLiteral("ORIGEM"), db::FieldType::String, 20, false},
                       {QStringLiteral("DESTINO"), db::FieldType::String, 20, false}};
  }
  // Shared by the test, its lambda and EditaDePara: rows the lambda adds or changes while the
  // dialog runs are the ones turned back into text.
  db::MemoryTable pares;
};
DV_DB_TEST_SUITE(EditaDeParaTest);

TEST_P(EditaDeParaTest, PairsComeInAsRowsAndGoBackAsTextWithTheBehaviour) {
  QStringList vistos;
  // Must be alive when EditaDePara is called, since this lambda answers in place of a person. It
  // captures locals by reference, which is fine as both end with the test.
  app::ExecutorModalTemporario executor([&](QDialog& d) {
    auto& dlg = dynamic_cast<TfrmImpDepara&>(d);
    // isVisibleTo asks whether the button would appear if the dialog were shown, so the check does
    // not depend on a window being on screen.
    EXPECT_FALSE(dlg.btnCancela->isVisibleTo(&dlg));
    dlg.FormShow();
    // No entry is stored yet for this column, so no option is preselected and the operator has to
    // choose.
    EXPECT_EQ(dlg.rdgComportamento->ItemIndex(), -1);
    for (pares.First(); !pares.Eof(); pares.Next())
      vistos << pares.FieldByName("ORIGEM").AsString() + "/" + pares.FieldByName("DESTINO").AsString();
    pares.Append();
    // ORIGEM is left unset on purpose: an empty side must come back as "_", which gives the pair
    // "_>9" at the end of the text.
    pares.FieldByName("DESTINO").SetAsString(QStringLiteral("9"));
    pares.Post();
    dlg.rdgComportamento->SetItemIndex(0);
    dlg.btnOKClick();
    return dlg.result();
  });
  const QString texto = lodvar->EditaDePara(pares, QStringLiteral("S>1;N>0"), QStringLiteral("TABCvs"), QStringLiteral("ATIVO"));
  EXPECT_EQ(vistos, (QStringList{"S/1", "N/0"}));
  EXPECT_EQ(texto, QStringLiteral("S>1;N>0;_>9"));
  EXPECT_EQ(os::IniFile(ArqDePara).ReadString("TABCvs", "ATIVO", ""), QStringLiteral("0|_|"));
}

TEST_P(EditaDeParaTest, BehaviourOptionsAndTheNotForeseenValue) {
  app::ExecutorModalTemporario executor([&](QDialog& d) {
    auto& dlg = dynamic_cast<TfrmImpDepara&>(d);
    dlg.FormShow();
    // OK without a choice keeps the dialog open and stores nothing.
    dlg.btnOKClick();
    EXPECT_EQ(Mensagens().last(), QStringLiteral("Faz-se necessário escolher o Comportamento do De_Para."));
    EXPECT_FALSE(QFile::exists(ArqDePara));
    // Option 2 is the one that takes a text. Leaving it must clear the "X" as well as disable the
    // edit, so that no stale text stays behind an option that has no use for it.
    dlg.rdgComportamento->SetItemIndex(2);
    EXPECT_TRUE(dlg.edtVlrNaoPrevisto->isEnabled());
    dlg.edtVlrNaoPrevisto->setText(QStringLiteral("X"));
    dlg.rdgComportamento->SetItemIndex(1);
    dlg.rdgComportamento->SetItemIndex(0);
    EXPECT_FALSE(dlg.edtVlrNaoPrevisto->isEnabled());
    EXPECT_TRUE(dlg.edtVlrNaoPrevisto->text().isEmpty());
    dlg.rdgComportamento->SetItemIndex(2);
    dlg.btnOKClick();  // with the edit empty
    return dlg.result();
  });
  lodvar->EditaDePara(pares, QStringLiteral("A>B"), QStringLiteral("TABTxt"), QStringLiteral("COL"));
  EXPECT_EQ(os::IniFile(ArqDePara).ReadString("TABTxt", "COL", ""), QStringLiteral("2|_|"));
  // The next edit of the same column shows the stored behaviour.
  app::ExecutorModalTemporario outro([&](QDialog& d) {
    auto& dlg = dynamic_cast<TfrmImpDepara&>(d);
    dlg.FormShow();
    EXPECT_EQ(dlg.rdgComportamento->ItemIndex(), 2);
    // The edit shows the stored mark "_" itself, not an empty text.
    EXPECT_EQ(dlg.edtVlrNaoPrevisto->text(), QStringLiteral("_"));
    return static_cast<int>(ui::mrCancel);
  });
  lodvar->EditaDePara(pares, QStringLiteral("A>B"), QStringLiteral("TABTxt"), QStringLiteral("COL"));
}

TEST_P(EditaDeParaTest, ClosingWithoutOkKeepsThePairsButNotTheBehaviour) {
  app::ExecutorModalTemporario executor([&](QDialog& d) {
    auto& dlg = dynamic_cast<TfrmImpDepara&>(d);
    dlg.FormShow();
    pares.Last();
    pares.Edit();
    // No Post follows, so the row is still in edit when the dialog is rejected, and "2>NOVO" must
    // be in the result all the same.
    pares.FieldByName("DESTINO").SetAsString(QStringLiteral("NOVO"));
    dlg.rdgComportamento->SetItemIndex(1);
    dlg.reject();
    return dlg.result();
  });
  EXPECT_EQ(lodvar->EditaDePara(pares, QStringLiteral("1>A;2>B"), QStringLiteral("T"), QStringLiteral("C")),
            QStringLiteral("1>A;2>NOVO"));
  EXPECT_FALSE(QFile::exists(ArqDePara));
}

// The data module knows the dialog only through the hook the program sets:
// without it the pairs come back as a dialog closed without OK leaves them,
// and no behaviour is stored.
TEST_P(EditaDeParaTest, WithoutTheDialogThePairsComeBackAsTheyWere) {
  bool aberto = false;
  app::ExecutorModalTemporario executor([&](QDialog&) {
    aberto = true;
    return static_cast<int>(ui::mrOk);
  });
  lodvar->MostraDePara = nullptr;
  EXPECT_EQ(lodvar->EditaDePara(pares, QStringLiteral("S>1;_>0"), QStringLiteral("T"), QStringLiteral("C")),
            QStringLiteral("S>1;_>0"));
  EXPECT_FALSE(aberto);
  EXPECT_FALSE(QFile::exists(ArqDePara));
  // Both pairs passed through the table on the way, the "_" of the second one included, and the
  // rows remain there afterwards.
  EXPECT_EQ(pares.RecordCount(), 2);
}

TEST_P(EditaDeParaTest, AMalformedPairFailsBeforeTheDialogOpens) {
  bool aberto = false;
  app::ExecutorModalTemporario executor([&](QDialog&) {
    aberto = true;
    return static_cast<int>(ui::mrCancel);
  });
  // The second piece, "2", has no ">". The text is split into rows before the dialog is run, so
  // aberto must stay false.
  EXPECT_THROW(lodvar->EditaDePara(pares, QStringLiteral("1>A;2"), QStringLiteral("T"), QStringLiteral("C")), Exception);
  EXPECT_FALSE(aberto);
  // An empty table gives an empty text.
  EXPECT_EQ(lodvar->EditaDePara(pares, QString(), QStringLiteral("T"), QStringLiteral("C")), QString());
}

}  // namespace
