// Dataset and form helpers: opening with a parameter, reopening in place,
// setting values only when they change, finding and duplicating records,
// errors, accents, and the keyed column cache.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>

#include "base/dadosforms.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

using db::FieldType;

TEST(DadosForms, BoolToIntETiraAcentos) {
  EXPECT_EQ(BoolToInt(true), 1);
  EXPECT_EQ(BoolToInt(false), 0);
  EXPECT_EQ(TiraAcentos(QString::fromUtf8("Ação é ÓTIMA à VÔO Ü ç õ")), QStringLiteral("Acao e OTIMA a VOO U c o"));
  EXPECT_EQ(TiraAcentos(QString::fromUtf8("è ñ")), QString::fromUtf8("è ñ"));  // only the listed letters
}

TEST(DadosForms, ProcuraFormAbertoPelaClasse) {
  // The dialog is never shown, yet it is found, and the class name is matched without regard to
  // case. Once it is destroyed the search must return null, which holds only while no other
  // QDialog is alive in the test program.
  auto dialogo = std::make_unique<QDialog>();
  EXPECT_EQ(ProcuraFormAberto(QStringLiteral("qdialog")), dialogo.get());
  dialogo.reset();
  EXPECT_EQ(ProcuraFormAberto(QStringLiteral("QDialog")), nullptr);
}

TEST(DadosForms, GeraErro) {
  // The script stands in for the user and records the messages, so the second part can check what
  // was shown without a box waiting for a click.
  ui::ScopedScript script;
  // With true as second argument the error travels as an ordinary exception carrying the text, and
  // nothing is shown. The EAbort handler stands first so that a silent abort fails the test
  // instead of being taken for that exception.
  try {
    GeraErro(QStringLiteral("Falhou."), true);
    FAIL();
  } catch (const EAbort&) {
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Falhou."));
  }
  EXPECT_TRUE(script.script.shown.empty());
  bool continuou = false;
  try {
    // With false the message is shown first and EAbort is thrown afterwards, so control does not
    // return to the caller and the flag stays false.
    GeraErro(QStringLiteral("Mostrado."), false);
    continuou = true;
  } catch (const EAbort&) {
  }
  EXPECT_FALSE(continuou);
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Mostrado."));
  EXPECT_EQ(script.script.Last().type, ui::MsgDlgType::Error);
}

// An in-memory table of partners with a note's electronic-invoice columns.
class Tabela {
 public:
  Tabela() {
    t.setObjectName(QStringLiteral("rxmNota"));
    t.FieldDefs = {{QStringLiteral("CODPARC"), FieldType::Integer, 0, false},
                   {QStringLiteral("DTNEG"), FieldType::Date, 0, false},
                   {QStringLiteral("OBS"), FieldType::String, 20, false},
                   {QStringLiteral("CHAVENFE"), FieldType::String, 44, false},
                   {QStringLiteral("STATUSNFE"), FieldType::String, 1, false}};
    t.Open();
  }
  // The partner number is also used as the day of May 2024, so it has to lie between 1 and 31.
  void Linha(int parc, const QString& obs) {
    t.Append();
    t.FieldByName("CODPARC").SetAsInteger(parc);
    t.FieldByName("DTNEG").SetAsDateTime(os::EncodeDate(2024, 5, parc));
    t.FieldByName("OBS").SetAsString(obs);
    // Four characters repeated 11 times fill the 44 places of the column exactly.
    t.FieldByName("CHAVENFE").SetAsString(QStringLiteral("3524").repeated(11));
    t.FieldByName("STATUSNFE").SetAsString(QStringLiteral("A"));
    t.Post();
  }
  db::MemoryTable t;
};

TEST(DadosForms, EmEdicao) {
  Tabela tab;
  EXPECT_FALSE(EmEdicao(nullptr));
  EXPECT_FALSE(EmEdicao(&tab.t));
  tab.Linha(1, QStringLiteral("a"));
  tab.t.Edit();
  EXPECT_TRUE(EmEdicao(&tab.t));
  // Cancel takes the table back to browsing, so the next check depends on Append alone and not on
  // the edit before it.
  tab.t.Cancel();
  tab.t.Append();
  EXPECT_TRUE(EmEdicao(&tab.t));
}

TEST(DadosForms, SetaValorCampoSoQuandoMuda) {
  Tabela tab;
  tab.Linha(1, QStringLiteral("a"));
  db::Field& obs = tab.t.FieldByName("OBS");
  int mudancas = 0;
  obs.OnChange = [&](db::Field&) { ++mudancas; };
  tab.t.Edit();
  SetaValorCampo(obs, QStringLiteral("a"));
  // The comparison is by value: 1.0 equals the stored integer 1, so the field is not written and
  // the record stays unmodified.
  SetaValorCampo(tab.t.FieldByName("CODPARC"), 1.0);  // the same number in another type
  EXPECT_EQ(mudancas, 0);
  EXPECT_FALSE(tab.t.Modified());
  SetaValorCampo(obs, QStringLiteral("b"));
  EXPECT_EQ(mudancas, 1);
  // A read-only field takes the value and stays read-only, also on a failure.
  db::Field& parc = tab.t.FieldByName("CODPARC");
  parc.ReadOnly = true;
  SetaValorCampo(parc, 7);
  EXPECT_EQ(parc.AsInteger(), 7);
  EXPECT_TRUE(parc.ReadOnly);
  EXPECT_THROW(SetaValorCampo(parc, QStringLiteral("sete")), EConvertError);
  EXPECT_TRUE(parc.ReadOnly);
  // An invalid QVariant counts as a change to null and clears the field.
  SetaValorCampo(obs, QVariant());
  EXPECT_TRUE(obs.IsNull());
}

TEST(DadosForms, LocalizaRegistro) {
  Tabela tab;
  for (int i = 1; i <= 3; ++i) tab.Linha(i, QStringLiteral("x%1").arg(i));
  EXPECT_TRUE(LocalizaRegistro(tab.t, QStringLiteral("OBS"), QStringLiteral("x2")));
  EXPECT_EQ(tab.t.RecNo(), 2);
  // A null value or an empty field name is refused before the search starts, so the current record
  // is kept.
  EXPECT_FALSE(LocalizaRegistro(tab.t, QStringLiteral("OBS"), QVariant()));
  EXPECT_FALSE(LocalizaRegistro(tab.t, QString(), QStringLiteral("x1")));
  EXPECT_EQ(tab.t.RecNo(), 2);  // neither moved
  EXPECT_TRUE(LocalizaRegistro(tab.t, QStringLiteral("CODPARC"), 3));
  EXPECT_EQ(tab.t.RecNo(), 3);
  // A search that finds nothing does move the cursor and leaves it at the end. Callers must test
  // the result before using the current record or expecting the old one.
  EXPECT_FALSE(LocalizaRegistro(tab.t, QStringLiteral("CODPARC"), 9));
  EXPECT_TRUE(tab.t.Eof());
  tab.t.Close();
  EXPECT_FALSE(LocalizaRegistro(tab.t, QStringLiteral("CODPARC"), 1));
}

TEST(DadosForms, DuplicaRegistroSemChavesDoDocumento) {
  Tabela tab;
  tab.Linha(4, QStringLiteral("original"));
  // A read-only column must still be copied to the new record and must be read-only again
  // afterwards.
  tab.t.FieldByName("OBS").ReadOnly = true;
  // The copy is left in insert state, so the caller can change it and decides whether to post or
  // cancel. The two electronic-invoice columns were filled in the source row and must be null in
  // the copy, as they belong to the original document.
  DuplicaRegistro(tab.t);
  EXPECT_EQ(tab.t.State(), db::DataSetState::Insert);
  EXPECT_EQ(tab.t.FieldByName("CODPARC").AsInteger(), 4);
  EXPECT_EQ(tab.t.FieldByName("DTNEG").AsDateTime(), os::EncodeDate(2024, 5, 4));
  EXPECT_EQ(tab.t.FieldByName("OBS").AsString(), QStringLiteral("original"));
  EXPECT_TRUE(tab.t.FieldByName("OBS").ReadOnly);
  EXPECT_TRUE(tab.t.FieldByName("CHAVENFE").IsNull());
  EXPECT_TRUE(tab.t.FieldByName("STATUSNFE").IsNull());
  tab.t.Post();
  EXPECT_EQ(tab.t.RecordCount(), 2);
}

class DadosFormsBanco : public DmTSITest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the query and the inserts below use the module and
    // the connection it provides.
    DmTSITest::SetUp();
    q = std::make_unique<db::Query>(nullptr, &dm->dba);
    q->setObjectName(QStringLiteral("queEmp"));
    // The >= makes the number of rows reveal which parameter was used: 2 gives two companies and 3
    // gives one.
    q->SQL << QStringLiteral("SELECT CODEMP, RAZAOSOCIAL FROM TSIEMP WHERE CODEMP >= :CODEMP ORDER BY CODEMP");
    q->BeforeOpen = [this](db::DataSet&) { ++aberturas; };
    for (int e = 2; e <= 3; ++e)
      Db().ExecSQL(QStringLiteral("INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL, SIMPLES) VALUES (:E, :R, 'N')"),
                   {{QStringLiteral("E"), {e, FieldType::Integer}},
                    {QStringLiteral("R"), {QStringLiteral("EMPRESA %1").arg(e), FieldType::String}}});
  }
  std::unique_ptr<db::Query> q;
  int aberturas = 0;
};

TEST_P(DadosFormsBanco, AbreComParametroSoQuandoMuda) {
  AbreComParametro(*q, 2);
  AbreComParametro(*q, 2);
  // The second call had the same value on an open query, so it must not run the query again.
  // ReabreComParametro further down opens it even then, for when the data itself may have changed.
  EXPECT_EQ(aberturas, 1);
  EXPECT_EQ(q->RecordCount(), 2);
  AbreComParametro(*q, 3);
  EXPECT_EQ(aberturas, 2);
  EXPECT_EQ(q->RecordCount(), 1);
  ReabreComParametro(*q, 3);
  EXPECT_EQ(aberturas, 3);
  q->Close();
  AbreComParametro(*q, 3);  // closed: opened even with the same value
  EXPECT_EQ(aberturas, 4);
}

TEST_P(DadosFormsBanco, ReabreDataSetNoMesmoRegistro) {
  AbreComParametro(*q, 1);
  QList<qint64> rolagens;
  // The handler is set after the first opening, so the list holds just the scrolls of the
  // reopening. One entry, 2, means the move to the first record was kept silent before the key was
  // located.
  q->AfterScroll = [&](db::DataSet& ds) { rolagens << ds.FieldByName("CODEMP").AsInteger(); };
  Db().ExecSQL(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = 'NOVA' WHERE CODEMP = 2"));
  ReabreDataSet(q.get(), QStringLiteral("CODEMP"), {2});
  EXPECT_EQ(q->FieldByName("RAZAOSOCIAL").AsString(), QStringLiteral("NOVA"));
  EXPECT_EQ(rolagens, (QList<qint64>{2}));  // only the located record
  EXPECT_FALSE(q->ControlsDisabled());
  EXPECT_TRUE(static_cast<bool>(q->AfterScroll));
  EXPECT_ANY_THROW(ReabreDataSet(q.get(), QStringLiteral("NAOEXISTE"), {1}));
  EXPECT_FALSE(q->ControlsDisabled());  // re-enabled after the failure
  ReabreQuery(q.get());
  EXPECT_EQ(q->RecNo(), 1);
  // A null dataset is accepted and ignored.
  ReabreDataSet(nullptr);
}

TEST_P(DadosFormsBanco, CompositeCampoGuardaCadaChave) {
  // The names are given in lower case on purpose: the check against the catalogue must not depend
  // on case.
  TCompositeCampo razao(QStringLiteral("tsiemp"), QStringLiteral("codemp"), QStringLiteral("razaosocial"));
  EXPECT_EQ(razao.Valor(2), QStringLiteral("EMPRESA 2"));
  EXPECT_EQ(razao.Valor(9), QString());
  // Later changes are not seen: each key is read once.
  Db().ExecSQL(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = 'OUTRA' WHERE CODEMP = 2"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL, SIMPLES) VALUES (9, 'NOVE', 'N')"));
  EXPECT_EQ(razao.Valor(2), QStringLiteral("EMPRESA 2"));
  // A key that was not found is remembered too. Company 9 exists by now, but its first lookup
  // returned an empty text and that answer is kept. Key 3 is first asked for below, so it is read
  // then.
  EXPECT_EQ(razao.Valor(9), QString());
  EXPECT_EQ(razao.Valor(3), QStringLiteral("EMPRESA 3"));
  // Names that are not in the catalogue never reach the SQL text.
  EXPECT_ANY_THROW(TCompositeCampo(QStringLiteral("TSIEMP; DROP TABLE TSIEMP"), QStringLiteral("CODEMP"),
                                   QStringLiteral("RAZAOSOCIAL")));
  EXPECT_ANY_THROW(TCompositeCampo(QStringLiteral("TSIEMP"), QStringLiteral("CODEMP"), QStringLiteral("1 OR 1=1")));
}

DV_DB_TEST_SUITE(DadosFormsBanco);

}  // namespace
