// State registration check through its library seam, and the insert and
// modify statements built for queries with user-defined columns.
#include <gtest/gtest.h>

#include "base/inscricao.h"
#include "base/montasql.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Replaces the registration library with a small function, so the rules around the check can be
// tested without the library file. Every call is logged, which lets a test prove that a number was
// accepted without being checked.
class InscricaoEstadual : public ::testing::Test {
 protected:
  void SetUp() override {
    // Return codes drive the cases: 0 accepts the number, 1 rejects it, and 7, given for state XX,
    // stands for any other code, which is reported as bad parameters. The function captures this,
    // so TearDown must remove it before the fixture goes away.
    DefineConsisteIE([this](const QByteArray& numero, const QByteArray& uf) {
      chamadas << QString::fromLatin1(numero + "/" + uf);
      if (uf == "XX") return 7;
      return numero == "110042490114" ? 0 : 1;
    });
  }
  void TearDown() override {
    // Both settings outlive a single test, so the function and the library path are cleared to
    // keep them from leaking into the next one.
    DefineConsisteIE({});
    DefineBibliotecaIE(QString());
  }
  QStringList chamadas;
  ui::ScopedScript script;
};

// An empty state is accepted without asking the library. A plain rejection returns false silently;
// only the bad-parameter code raises erros and may open a dialog.
TEST_F(InscricaoEstadual, ConsisteIE) {
  int erros = 0;
  EXPECT_TRUE(ConsisteIE(QStringLiteral("qualquer"), QString(), true, erros));
  EXPECT_TRUE(chamadas.isEmpty());
  EXPECT_TRUE(ConsisteIE(QStringLiteral("110042490114"), QStringLiteral("SP"), true, erros));
  EXPECT_FALSE(ConsisteIE(QStringLiteral("123"), QStringLiteral("SP"), true, erros));
  EXPECT_EQ(erros, 0);
  EXPECT_TRUE(script.script.shown.empty());
  // The third argument controls only the dialog. The error is counted either way, so the two XX
  // calls bring erros to 2 while a single message is shown.
  EXPECT_FALSE(ConsisteIE(QStringLiteral("123"), QStringLiteral("XX"), false, erros));
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_FALSE(ConsisteIE(QStringLiteral("123"), QStringLiteral("XX"), true, erros));
  EXPECT_EQ(erros, 2);
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text, U("Parâmetros inválidos para a \"DllInscE32.Dll\"."));
  EXPECT_EQ(script.script.Last().type, ui::MsgDlgType::Error);
}

TEST_F(InscricaoEstadual, BibliotecaAusenteOuForaDeCaminhoAbsoluto) {
  // With no replacement function the check has to look for the real library, which is the path
  // under test here.
  DefineConsisteIE({});
  int erros = 0;
  // The three paths are empty, relative and absolute but nonexistent. All of them end in the same
  // message, so a bare file name is not enough to load a library.
  for (const QString& caminho : {QString(), QStringLiteral("DllInscE32.Dll"), QStringLiteral("/nao/existe/libie.so")}) {
    DefineBibliotecaIE(caminho);
    // The log is cleared on each round because every path must produce exactly one dialog of its
    // own.
    script.script.shown.clear();
    EXPECT_FALSE(ConsisteIE(QStringLiteral("1"), QStringLiteral("SP"), true, erros)) << caminho.toStdString();
    ASSERT_EQ(script.script.shown.size(), 1u);
    EXPECT_EQ(script.script.Last().text, U("DllInscE32 não carregada."));
  }
  // A library that can't be loaded is not a parameter error, so the counter stays at zero although
  // each call returned false.
  EXPECT_EQ(erros, 0);
  // A missing library counts as an invalid number: mode 1 refuses.
  EXPECT_EQ(MensagemDe([] { ValidaInscricaoEstadual(QStringLiteral("1"), QStringLiteral("SP"), QStringLiteral("J"), 1, true,
                                              true, QString()); }),
            U("Inscrição Estadual inválida para esta UF."));
}

TEST_F(InscricaoEstadual, ValidaInscricaoEstadual) {
  const QString refusa = U("Inscrição Estadual inválida para esta UF.");
  // Keeps the fifth argument fixed at true and exposes the others, so each line below shows only
  // what decides the case: number, state, kind of person, mode, check flag and class.
  auto valida = [](const char* num, const char* uf, const char* pessoa, int modo, bool checa, const char* classe) {
    return ValidaInscricaoEstadual(QString::fromLatin1(num), QString::fromLatin1(uf), QString::fromLatin1(pessoa),
                                   modo, true, checa, QString::fromLatin1(classe));
  };
  // Not checked: mode 0, check off, exempt, natural person without a producer number.
  EXPECT_TRUE(valida("123", "SP", "J", 0, true, ""));
  EXPECT_TRUE(valida("123", "SP", "J", 1, false, ""));
  // The exemption word is recognised in lower case and with blanks around it.
  EXPECT_TRUE(valida(" isento ", "SP", "J", 1, true, ""));
  // Class P alone does not trigger the check for a natural person, and neither does a number
  // alone: this line has the class without a number, the next a number with another class.
  EXPECT_TRUE(valida("", "SP", "F", 1, true, "P"));
  EXPECT_TRUE(valida("123", "SP", "F", 1, true, "C"));
  // The true results above could also come from an accepting library; the empty log shows that it
  // was never asked.
  EXPECT_TRUE(chamadas.isEmpty());
  // Checked: a legal person (even empty) and a rural producer with a number.
  EXPECT_EQ(MensagemDe([&] { valida("", "SP", "J", 1, true, ""); }), refusa);
  EXPECT_EQ(MensagemDe([&] { valida("123", "SP", "F", 1, true, "P"); }), refusa);
  EXPECT_TRUE(valida("110042490114", "SP", "J", 1, true, ""));
  // The log must match in content and order, one entry per checked call. The first entry starts
  // with the slash because the empty number of a legal person is passed on as it is.
  EXPECT_EQ(chamadas, (QStringList{QStringLiteral("/SP"), QStringLiteral("123/SP"), QStringLiteral("110042490114/SP")}));
  // Other modes only warn.
  EXPECT_TRUE(valida("123", "SP", "J", 2, true, ""));
  // In mode 2 the same text is shown as a dialog and the function still returns true, whereas mode
  // 1 raises it as an exception.
  EXPECT_EQ(script.script.Last().text, refusa);
  // A bad state: the library error, then the refusal.
  script.script.shown.clear();
  // Two messages reach the user by different ways: the library error as a dialog, then the refusal
  // as an exception. That is why the dialog log on the next line holds only the first.
  EXPECT_EQ(MensagemDe([&] { valida("123", "XX", "J", 1, true, ""); }), refusa);
  EXPECT_EQ(script.script.Texts(), QStringList{U("Parâmetros inválidos para a \"DllInscE32.Dll\".")});
}

// ---- statements with user-defined columns ------------------------------------------

class MontaSQL : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four fields come from TGFORD, one from a joined table and one from CLL, where the field name
    // CLL_AD_COR differs from the column name AD_COR. Those differences decide which fields enter
    // a statement and under what name.
    ordem.FieldDefs = {{QStringLiteral("CODEMP"), db::FieldType::Integer},
                       {QStringLiteral("ORDEMCARGA"), db::FieldType::Integer},
                       {QStringLiteral("DESCRICAO"), db::FieldType::String, 40},
                       {QStringLiteral("AD_OBS"), db::FieldType::String, 40},
                       {QStringLiteral("NOMEPARC"), db::FieldType::String, 40},
                       {QStringLiteral("CLL_AD_COR"), db::FieldType::String, 10}};
    ordem.Open();
    const char* origens[] = {"TGFORD.CODEMP", "TGFORD.ORDEMCARGA", "TGFORD.DESCRICAO", "TGFORD.AD_OBS",
                             "PAR.NOMEPARC", "CLL.AD_COR"};
    // Origins are assigned by position, so the list must keep the order and the length of the
    // field definitions.
    for (int i = 0; i < 6; ++i) ordem.Fields(i).Origin = QString::fromLatin1(origens[i]);
    // AD_OBS and CLL_AD_COR are left null, which the insert test relies on to see them skipped.
    ordem.Append();
    ordem.FieldByName(QStringLiteral("CODEMP")).SetValue(1);
    ordem.FieldByName(QStringLiteral("ORDEMCARGA")).SetValue(10);
    ordem.FieldByName(QStringLiteral("DESCRICAO")).SetValue(QStringLiteral("ROTA SUL"));
    ordem.FieldByName(QStringLiteral("NOMEPARC")).SetValue(QStringLiteral("CLIENTE"));
    ordem.Post();
  }
  // The statement comes from comparing ordem with the copy in espelho. Building it closes espelho,
  // so a test must call CopiaRegistroMemoria again before each further update.
  QString Update() {
    MontaSQLUpdate(QStringLiteral("TGFORD"), QStringLiteral("CODEMP,ORDEMCARGA"), QStringLiteral("TGFORD"), espelho,
                   upd, ordem);
    return upd.ModifySQL.join(QLatin1Char('\n'));
  }
  db::MemoryTable ordem, espelho;
  db::UpdateSQL upd;
};

TEST_F(MontaSQL, UpdateSoComColunasAlteradas) {
  CopiaRegistroMemoria(ordem, espelho);
  ASSERT_EQ(espelho.RecordCount(), 1);
  EXPECT_EQ(espelho.FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("ROTA SUL"));
  // The record stays in edit mode and is never posted: the comparison has to see the pending
  // values.
  ordem.Edit();
  ordem.FieldByName(QStringLiteral("AD_OBS")).SetValue(QStringLiteral("FRAGIL"));
  ordem.FieldByName(QStringLiteral("NOMEPARC")).SetValue(QStringLiteral("OUTRO"));  // joined table: left out
  EXPECT_EQ(Update(), QStringLiteral("UPDATE TGFORD SET AD_OBS = :AD_OBS WHERE CODEMP = :OLD_CODEMP and ORDEMCARGA = "
                                     ":OLD_ORDEMCARGA"));
  EXPECT_FALSE(espelho.Active());
}

TEST_F(MontaSQL, UpdateComNuloColunaAdicionalESemMudanca) {
  CopiaRegistroMemoria(ordem, espelho);
  // Nothing has changed, but an UPDATE needs at least one assignment, so the first key column is
  // set to its own value.
  EXPECT_EQ(Update(), QStringLiteral("UPDATE TGFORD SET CODEMP = :CODEMP WHERE CODEMP = :OLD_CODEMP and ORDEMCARGA = "
                                     ":OLD_ORDEMCARGA"));
  CopiaRegistroMemoria(ordem, espelho);
  ordem.Edit();
  // A cleared field is written as the literal NULL, not as a parameter.
  ordem.FieldByName(QStringLiteral("DESCRICAO")).Clear();
  // The column name comes from the origin and the parameter name from the field, giving AD_COR =
  // :CLL_AD_COR. Unlike NOMEPARC, this field is included although its origin is not TGFORD.
  ordem.FieldByName(QStringLiteral("CLL_AD_COR")).SetValue(QStringLiteral("AZUL"));
  EXPECT_EQ(Update(), QStringLiteral("UPDATE TGFORD SET DESCRICAO = NULL, AD_COR = :CLL_AD_COR WHERE CODEMP = "
                                     ":OLD_CODEMP and ORDEMCARGA = :OLD_ORDEMCARGA"));
  // The key text before " = " keeps its blanks.
  CopiaRegistroMemoria(ordem, espelho);
  // The copy was taken after the pending edits, so there is again no difference to write. The
  // blank after the comma survives in the column text, giving two blanks after "and", but not in
  // the parameter name.
  MontaSQLUpdate(QStringLiteral("TGFORD"), QStringLiteral("CODEMP, ORDEMCARGA"), QStringLiteral("TGFORD"), espelho,
                 upd, ordem);
  EXPECT_EQ(upd.ModifySQL.join(QString()), QStringLiteral("UPDATE TGFORD SET CODEMP = :CODEMP WHERE CODEMP = "
                                                          ":OLD_CODEMP and  ORDEMCARGA = :OLD_ORDEMCARGA"));
}

TEST_F(MontaSQL, InsertSemColunasNulas) {
  // AD_OBS is left out because it is null, and NOMEPARC because it belongs to a joined table
  // although it has a value.
  MontaSQLInsert(QStringLiteral("TGFORD"), QStringLiteral("TGFORD"), ordem, upd);
  EXPECT_EQ(upd.InsertSQL.join(QString()), QStringLiteral("INSERT INTO TGFORD(CODEMP, ORDEMCARGA, DESCRICAO) values "
                                                          "(:CODEMP, :ORDEMCARGA, :DESCRICAO)"));
  ordem.Edit();
  ordem.FieldByName(QStringLiteral("CLL_AD_COR")).SetValue(QStringLiteral("AZUL"));
  ordem.Post();
  MontaSQLInsert(QStringLiteral("TGFORD"), QStringLiteral("TGFORD"), ordem, upd);
  EXPECT_EQ(upd.InsertSQL.join(QString()),
            QStringLiteral("INSERT INTO TGFORD(CODEMP, ORDEMCARGA, DESCRICAO, AD_COR) values (:CODEMP, :ORDEMCARGA, "
                           ":DESCRICAO, :CLL_AD_COR)"));
  db::MemoryTable vazia;
  vazia.FieldDefs = {{QStringLiteral("X"), db::FieldType::Integer}};
  vazia.Open();
  vazia.Append();
  // With a single null field nothing qualifies, and the result is an empty column list with no
  // values part at all.
  MontaSQLInsert(QStringLiteral("TGFORD"), QStringLiteral("TGFORD"), vazia, upd);
  EXPECT_EQ(upd.InsertSQL.join(QString()), QStringLiteral("INSERT INTO TGFORD()"));
}

}  // namespace
