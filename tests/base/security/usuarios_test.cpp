// The users screen's rules: the letters and manager views a save writes, the
// refusals of a save, the copies between users (what a copy may give and
// what a failed copy leaves), the sheets' row rules and the warehouse copy
// dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/security/TSIUsu.h"
#include "base/security/copiaUsuarios.h"
#include "base/security/frmCopiarPersonalizacao.h"
#include "base/security/senha.h"
#include "base/security/frmVolUsu.h"
#include "base/security/usuarios.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {

// Fixture for the users screen. It leaves two users in the table, 0 (SUP) and 8 (ANA), both in
// group 3. The tests count on this: the active-users test expects a list of exactly two, so a
// further user added here would break it.
class UsuariosTest : public DmTSITest {
 protected:
  // The base SetUp goes first because the inserts already run through Db().
  void SetUp() override {
    DmTSITest::SetUp();
    Sql("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (3, 'BALCAO')");
    Sql("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (0, 'SUP', 'x', 3)");
    // ANA's letters are chosen for their edge cases. In CONTACESSO, 9 has no box on the screen and
    // 5 has a hidden one. CONTAKEP lists the views that are switched off, so 'TO' means T and O
    // unticked.
    Sql("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO, CONTACESSO, CONTAKEP) "
        "VALUES (8, 'ANA', 'x', 3, '9E5H', 'TO')");
  }
  void Sql(const char* sql) { Db().ExecSQL(QString::fromUtf8(sql)); }
  QVariant Valor(const char* sql) { return Db().SelectValue(QString::fromUtf8(sql)); }
  // A missing value also reads as 0, so an expected 0 cannot tell a zero from an absent row. The
  // checks that a row is gone therefore use COUNT(*).
  int Conta(const char* sql) { return Valor(sql).toInt(); }
  // The screen on the user, in editing.
  static void EditaUsuario(TfTSIUsu& f, int codUsu) {
    // ASSERT_TRUE returns from this helper and not from the calling test, so after a failed Locate
    // the caller goes on with the record not in editing.
    ASSERT_TRUE(f.dsetSingle->Locate({QStringLiteral("CODUSU")}, {codUsu}));
    f.dsetSingle->Edit();
  }
};
// The suite's parameter is the database engine, so a TEST_P below must hold on whichever engine it
// is given. SQL added here has to stay portable.
DV_DB_TEST_SUITE(UsuariosTest);

// A plain TEST, without the fixture, since these conversions need no database.
TEST(UsuariosTabelas, SmtpCodeTablesAndTheirFallbacks) {
  using namespace usuarios;
  const struct {
    const char *letra, *texto;
  } tipos[] = {{"N", "Não Requer Autorização"},
               {"P", "Autorização Simples"},
               {"C", "Autorização Digest MD5"},
               {"L", "Meu Servidor Requer Autorização"},
               {"X", "Não Requer Autorização"}};
  // The last row is the fallback: an unknown letter such as X reads as the text of N, no
  // authorisation.
  for (const auto& c : tipos) EXPECT_EQ(TextoTipoSMTP(QLatin1String(c.letra)), QString::fromUtf8(c.texto)) << c.letra;
  const struct {
    const char *letra, *texto;
  } segs[] = {{"N", "Não"}, {"D", "TLS, se disponível"}, {"T", "TLS"}, {"S", "SSL"}, {"", "SSL"}};
  // Here the fallback is the strict end: an empty letter reads as SSL, not as "Não".
  for (const auto& c : segs)
    EXPECT_EQ(TextoSegurancaSMTP(QLatin1String(c.letra)), QString::fromUtf8(c.texto)) << c.letra;
  EXPECT_EQ(LetraTipoSMTP(QString::fromUtf8("Autorização Digest MD5")), QStringLiteral("C"));
  // Back from text to letter the fallbacks match those above: unknown text gives N for the
  // authorisation type and S for the security.
  EXPECT_EQ(LetraTipoSMTP(QStringLiteral("qualquer")), QStringLiteral("N"));
  EXPECT_EQ(LetraSegurancaSMTP(QString::fromUtf8("TLS, se disponível")), QStringLiteral("D"));
  EXPECT_EQ(LetraSegurancaSMTP(QStringLiteral("qualquer")), QStringLiteral("S"));
}

// Each decimal digit of an access type is its own set of three flags, and the copy intersects
// digit by digit. For 55 and 36, 5 and 3 share 1, 5 and 6 share 4, so the result is 14. A binary
// AND of the whole numbers would give 36 instead.
TEST(UsuariosTabelas, TipoAcessoIntersectsFlagByFlag) {
  const struct {
    int a, b, esperado;
  } casos[] = {{77, 11, 11}, {77, 0, 0}, {55, 36, 14}, {7, 70, 0}, {0, 77, 0}, {73, 75, 71}};
  // 7 with 70 gives 0 because the flags sit in different digits (07 and 70), and 73 with 75 gives
  // 71 because 3 and 5 share just the flag 1.
  for (const auto& c : casos) EXPECT_EQ(copiausuarios::IntersecaoTipoAcesso(c.a, c.b), c.esperado) << c.a << " " << c.b;
}

TEST_P(UsuariosTest, SaveKeepsBoxLettersAndWritesUntickedManagerViews) {
  TfTSIUsu f;
  ASSERT_TRUE(f.dsetSingle->Locate({QStringLiteral("CODUSU")}, {8}));
  // Shown without entering editing: T and O unticked, the others ticked.
  EXPECT_EQ(f.dsetSingle->State(), db::DataSetState::Browse);
  // The manager views are stored inverted: a letter present in CONTAKEP shows as an unticked box.
  // V is absent from 'TO' and so appears ticked.
  EXPECT_FALSE(f.CaixaKep(QLatin1Char('T'))->isChecked());
  EXPECT_FALSE(f.CaixaKep(QLatin1Char('O'))->isChecked());
  EXPECT_TRUE(f.CaixaKep(QLatin1Char('V'))->isChecked());
  EXPECT_TRUE(f.CaixaAcesso(QLatin1Char('5'))->isChecked());
  // isVisibleTo asks whether the box would show if the form did. The form is never shown in this
  // test, so isVisible would be false for the other boxes too and prove nothing.
  EXPECT_FALSE(f.CaixaAcesso(QLatin1Char('5'))->isVisibleTo(&f));
  // Unticking a box puts the record into editing.
  f.CaixaKep(QLatin1Char('V'))->setChecked(false);
  // The change of state comes from the box itself; nothing here calls Edit. Without it the Post
  // below would have no pending change to write.
  EXPECT_EQ(f.dsetSingle->State(), db::DataSetState::Edit);
  f.dsetSingle->Post();
  // 9 has no box and goes; 5 has a hidden one and stays.
  EXPECT_EQ(Valor("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = 8").toString(), QStringLiteral("EH5"));
  // The letters are written in the screen's own order and not in the order of clicking: V was
  // unticked last, yet 'TO' becomes 'TVO'. The access letters are reordered in the same way, from
  // '9E5H' to 'EH5'.
  EXPECT_EQ(Valor("SELECT CONTAKEP FROM TSIUSU WHERE CODUSU = 8").toString(), QStringLiteral("TVO"));
}

TEST_P(UsuariosTest, SaveRefusals) {
  // One partner has user 8 as his collector, which gives the 1 in the expected refusal. The title
  // below carries no DHBAIXA and so counts as open.
  Sql("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODUSUCOBR) VALUES (30, 'DEVEDOR', 8)");
  Sql("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB) "
      "VALUES (1, 1, 1, 30, '2024-01-05', '2024-02-01', '2024-01-05 10:00:00', 100)");
  Sql("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_COBRPORPARC', 0, 'S')");
  // Each case names the user to open, the change to make and the exact message that Post must
  // raise. The change itself has to go through; the refusal belongs to the save.
  const struct {
    const char* nome;
    int usuario;
    std::function<void(TfTSIUsu&)> muda;
    const char* mensagem;
  } casos[] = {
      {"J without H", 0, [](TfTSIUsu& f) { f.CaixaAcesso(QLatin1Char('J'))->setChecked(true); },
       "Apenas usuário cobrador pode aceitar novos títulos na distribuição p/Cobrança."},
      {"collector with open titles", 8, [](TfTSIUsu& f) { f.CaixaAcesso(QLatin1Char('H'))->setChecked(false); },
       "Existem 1 parceiros associados a este usuário como cobrador."},
      {"user 0 as collector", 0, [](TfTSIUsu& f) { f.CaixaAcesso(QLatin1Char('H'))->setChecked(true); },
       "Usuário zero não pode ser Cobrador."},
      {"user 0 releasing", 0,
       [](TfTSIUsu& f) { f.dsetSingle->FieldByName(QStringLiteral("EMAILSOLLIB")).SetAsString(QStringLiteral("a@b.com")); },
       "Usuário zero não pode liberar limites, então não pode preencher \"E-Mail p/Solicitação de Liberação\"."},
      {"renamed without password", 8,
       [](TfTSIUsu& f) { f.dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).SetAsString(QStringLiteral("ANAS")); },
       "Ao alterar o nome do usuário, informe uma nova senha."},
      {"the maker's name by another operator", 8,
       [this](TfTSIUsu& f) {
         // The captured this is needed to reach dm. The operator changed here outlives the case,
         // so the loop puts user 0 back before each one.
         dm->CodUsuLogado = 5;
         f.dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).SetAsString(QStringLiteral("TOVRELA"));
         // A new password goes with the new name, otherwise the refusal of a rename without a
         // password could answer in place of the one under test.
         f.dsetSingleINTERNOSetText(QStringLiteral("Pedra123"));
       },
       "Somente o usuário zero pode dar a um usuário o nome TOVRELA."},
  };
  for (const auto& c : casos) {
    dm->CodUsuLogado = 0;
    // A fresh screen for each case keeps the boxes and the typed password of one refusal out of
    // the next.
    TfTSIUsu f;
    EditaUsuario(f, c.usuario);
    c.muda(f);
    EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Post(); }), QString::fromUtf8(c.mensagem)) << c.nome;
    // A refused Post leaves the record in editing, so the change is dropped here before the form
    // goes.
    f.dsetSingle->Cancel();
  }
  // Paid titles do not hold a collector.
  Sql("UPDATE TGFFIN SET DHBAIXA = DHMOV");
  // The last case left user 5 as the operator; the save below is made as user 0 again.
  dm->CodUsuLogado = 0;
  TfTSIUsu f;
  EditaUsuario(f, 8);
  f.CaixaAcesso(QLatin1Char('H'))->setChecked(false);
  f.dsetSingle->Post();
  // H is gone because it was unticked and 9 because it has no box, so '9E5H' ends as 'E5'.
  EXPECT_EQ(Valor("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = 8").toString(), QStringLiteral("E5"));
}

// The digest is made from the name and the password together, which is why a rename needs a new
// password: the old digest would no longer match the new name.
TEST_P(UsuariosTest, RenamedUserGetsThePasswordMadeWithTheNewName) {
  TfTSIUsu f;
  EditaUsuario(f, 8);
  // The password is given before the name on purpose. A digest made at this moment would use ANA;
  // the one expected below uses ANABELA, so it has to follow the name that is finally saved.
  f.dsetSingleINTERNOSetText(QStringLiteral("Pedra123"));
  f.dsetSingle->FieldByName(QStringLiteral("NOMEUSU")).SetText(QStringLiteral("anabela"));
  f.dsetSingle->Post();
  EXPECT_EQ(Valor("SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = 8").toString(), QStringLiteral("ANABELA"));
  EXPECT_EQ(Valor("SELECT INTERNO FROM TSIUSU WHERE CODUSU = 8").toString(),
            DigestSenha(QStringLiteral("ANABELA"), QStringLiteral("Pedra123")));
  // Blanks count as no password, and the refusal comes while the text is being set, before any
  // Post.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingleINTERNOSetText(QStringLiteral("  ")); }),
            QStringLiteral("A Senha deve ser informada."));
}

// Personal report layouts carry their owner in the last four digits of TIPO, so copying from user
// 12 to user 7 turns VENDAS0012 into VENDAS0007. The rows below give the target something to lose,
// something to keep and something to gain in each table.
TEST_P(UsuariosTest, PersonalisationsReplaceTheTargetsRowsButItsPersonalKeys) {
  // The copied layout takes its report code from this counter: the last one used is 500, so the
  // copy gets 501.
  Sql("INSERT INTO TGFNUM (ARQUIVO, CODEMP, AUTOMATICO, ULTCOD) VALUES ('TSIIMP', 1, 'S', 500)");
  Sql("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, FILTROS) VALUES ('VENDAS0012', 1, 40, 'VENDAS', 'F')");
  Sql("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME) VALUES ('ANTIGO0007', 1, 41, 'ANTIGO')");
  // DIASFUTURO is one of the keys a copy leaves alone. The target's 1 must survive although the
  // source holds 5, whereas OUTRA goes from 1 to 2.
  Sql("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('DIASFUTURO', 7, 1)");
  Sql("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('OUTRA', 7, 1)");
  Sql("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('DIASFUTURO', 12, 5)");
  Sql("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('OUTRA', 12, 2)");
  Sql("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('NOVA', 12, 3)");
  Sql("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('GERAL', 0, 4)");
  Sql("INSERT INTO TSICONF (CODUSU, FORM, CONF) VALUES (7, 'VELHA', 'x')");
  Sql("INSERT INTO TSICONF (CODUSU, FORM, CONF) VALUES (12, 'TELA', 'a=1')");
  // A form name beginning with an exclamation mark is not copied, so the target ends with TELA
  // alone.
  Sql("INSERT INTO TSICONF (CODUSU, FORM, CONF) VALUES (12, '!PRIVADA', 'b=2')");

  copiausuarios::CopiaPersonalizacoes(*dm, 12, 7);

  // The target's old layouts go even when the source has none of the same name.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = 'ANTIGO0007'"), 0);
  EXPECT_EQ(Valor("SELECT CODREL FROM TSIIMP WHERE TIPO = 'VENDAS0007'").toInt(), 501);
  EXPECT_EQ(Valor("SELECT FILTROS FROM TSIIMP WHERE TIPO = 'VENDAS0007'").toString(), QStringLiteral("F"));
  EXPECT_EQ(Valor("SELECT INTEIRO FROM TSIPAR WHERE CODUSU = 7 AND CHAVE = 'DIASFUTURO'").toInt(), 1);
  EXPECT_EQ(Valor("SELECT INTEIRO FROM TSIPAR WHERE CODUSU = 7 AND CHAVE = 'OUTRA'").toInt(), 2);
  EXPECT_EQ(Valor("SELECT INTEIRO FROM TSIPAR WHERE CODUSU = 7 AND CHAVE = 'NOVA'").toInt(), 3);
  // User 0 holds the general parameters, which belong to neither side of the copy.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIPAR WHERE CODUSU = 0 AND CHAVE = 'GERAL'"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 7 AND FORM = 'TELA'"), 1);
  // A count of one proves two things at once: VELHA was removed and !PRIVADA was not brought over.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 7"), 1);
  // The source keeps all it had.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = 'VENDAS0012' AND CODREL = 40"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIPAR WHERE CODUSU = 12"), 3);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 12"), 2);
  // The copy must close the transaction it works in, on success here and after the failure further
  // down.
  EXPECT_FALSE(dm->dba.InTransaction());

  // A copy that fails halfway (no report code left) changes nothing.
  Sql("UPDATE TGFNUM SET ULTCOD = 600, ULTNOTATALAO = 600 WHERE ARQUIVO = 'TSIIMP'");
  Sql("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME) VALUES ('OUTROS0012', 1, 42, 'OUTRO')");
  // The test asks just for some message, not for its wording; what matters is the state checked
  // after it.
  EXPECT_FALSE(dvtest::MensagemDe([&] { copiausuarios::CopiaPersonalizacoes(*dm, 12, 7); }).isEmpty());
  EXPECT_FALSE(dm->dba.InTransaction());
  // Six underscores stand for the six letters before the user's digits. The one row is VENDAS0007
  // from the first copy: had its removal been kept, the count would be 0, and a half-made copy
  // could leave more.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIIMP WHERE TIPO LIKE '______0007'"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 7"), 1);
}

// In TSIACI a group's row has CODUSU 0 and a user's own row has CODGRUPO 0. The user's own row
// overrides the group's, so operator 5 may pass on report 100 alone.
TEST_P(UsuariosTest, ReportRightsCopiedOnlyWhereTheOperatorHoldsSecurity) {
  // The operator's group holds security on 100 and 200, but his own row on
  // 200 takes it away; he has nothing on 300.
  Sql("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, SEGURANCA) VALUES (0, 3, 100, 'S', 'S')");
  Sql("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, SEGURANCA) VALUES (0, 3, 200, 'S', 'S')");
  Sql("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, SEGURANCA) VALUES (5, 0, 200, 'S', 'N')");
  for (int rel : {100, 200, 300})
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA) VALUES (6, 0, :R, 'S', 'S')"),
                 {{QStringLiteral("R"), {rel, db::FieldType::Integer}}});
  // The target already has a right on 300, which the operator does not control and the source also
  // holds.
  Sql("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS) VALUES (7, 0, 300, 'S')");
  dm->CodUsuLogado = 5;
  dm->CodGrupoUsu = 3;
  copiausuarios::CopiaAcessosRelatorios(*dm, 6, 7);
  // Just the row on 100 is left: 200 and 300 are not given, and the target's earlier row on 300 is
  // removed as well. The copy replaces, it does not merge.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIACI WHERE CODUSU = 7"), 1);
  EXPECT_EQ(Valor("SELECT ALTERA FROM TSIACI WHERE CODUSU = 7 AND CODREL = 100").toString(), QStringLiteral("S"));
  // User 0 copies everything.
  dm->CodUsuLogado = 0;
  copiausuarios::CopiaAcessosRelatorios(*dm, 6, 7);
  // All three of the source's reports arrive, and the row on 100 copied before is not doubled.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIACI WHERE CODUSU = 7"), 3);

  // Operation-type restrictions and web pairs replace the target's rows.
  Sql("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (1, 'S', 'U', 6)");
  Sql("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (2, 'S', 'U', 7)");
  // CODCOLREST 7 with TIPREST 'G' is another kind of owner that happens to share the number of
  // user 7. The copy has to leave it.
  Sql("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (3, 'S', 'G', 7)");
  copiausuarios::CopiaRestricoesTop(*dm, 6, 7);
  EXPECT_EQ(Valor("SELECT CODTIPOPER FROM TGFREP WHERE CODCOLREST = 7 AND TIPREST = 'U'").toInt(), 1);
  // The two rows are the copied restriction on type 1 and the untouched 'G' row on type 3; the
  // target's own row on type 2 is gone.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFREP WHERE CODCOLREST = 7"), 2);
  Sql("INSERT INTO TGFSEU (CODPROD, CODSERV, CODUSU) VALUES (1, 2, 6)");
  Sql("INSERT INTO TGFSEU (CODPROD, CODSERV, CODUSU) VALUES (3, 4, 7)");
  copiausuarios::CopiaServicosWeb(*dm, 6, 7);
  // Service 2 comes from the source's pair (1, 2), and the target's former pair (3, 4) has been
  // replaced.
  EXPECT_EQ(Valor("SELECT CODSERV FROM TGFSEU WHERE CODUSU = 7").toInt(), 2);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFSEU WHERE CODUSU = 7"), 1);
}

// MostraDialogoCopia stands in for showing the dialog: it may fill the fields and returns the
// button pressed. The handlers are called directly, so the answer can be checked without a window
// waiting for the user.
TEST_P(UsuariosTest, CopyRefusesACancelledDialogAndAPendingInsertion) {
  TfTSIUsu f;
  ASSERT_TRUE(f.dsetSingle->Locate({QStringLiteral("CODUSU")}, {8}));
  f.MostraDialogoCopia = [](TfrmCopiarPersonalizacao&) { return static_cast<int>(ui::mrCancel); };
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnCopiarAcClick(); }), QStringLiteral("Operação cancelada pelo usuário."));
  f.MostraDialogoCopia = [](TfrmCopiarPersonalizacao& d) {
    // The dialog is confirmed this time, but x is no user code, so the handler itself must refuse
    // it.
    d.PesUSU->SetText(QStringLiteral("x"));
    return static_cast<int>(ui::mrOk);
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnCopiarRestTopClick(); }), QStringLiteral("Usuário informado inválido."));
  f.dsetSingle->Append();
  EXPECT_FALSE(f.btnCopiar->isEnabled());
  // The handler is called although its button is disabled, because it keeps the rule on its own.
  // The two refusals differ by their final stop, and the comparison is exact.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnCopiarClick(); }), QStringLiteral("Confirme a inclusão primeiro."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnAcessosClick(); }), QStringLiteral("Confirme a inclusão primeiro"));
  f.dsetSingle->Cancel();
  // User 0 can be given neither rights nor limits, so both buttons refuse before opening anything.
  ASSERT_TRUE(f.dsetSingle->Locate({QStringLiteral("CODUSU")}, {0}));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnAcessosClick(); }), QStringLiteral("Usuário zero tem acesso total."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnLimitesClick(); }), QStringLiteral("Usuário zero não pode ser limitado."));
}

// The sheets hang on the user located below, and their queries fill in his code: the rows are
// counted under user 8 though the test never sets it.
TEST_P(UsuariosTest, SheetRowRules) {
  Sql("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, INSTSEC) VALUES (1, 'U', 'A', ' ')");
  Sql("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, INSTSEC) VALUES (2, 'U', 'A', 'B')");
  TfTSIUsu f;
  ASSERT_TRUE(f.dsetSingle->Locate({QStringLiteral("CODUSU")}, {8}));

  // Instalments: 0 to 60.
  db::DataSet& qpr = *f.queTGFQPR;
  // The two values just outside the range and the two on its edges: 61 and -1 are refused, 0 and
  // 60 are stored.
  for (int n : {61, -1, 0, 60}) {
    qpr.Append();
    // The two accepted rows get different companies, 1 for 0 instalments and 2 for 60, so that
    // they do not compete for the same key.
    qpr.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(n == 0 ? 1 : 2);
    qpr.FieldByName(QStringLiteral("QTDPARC")).SetAsInteger(n);
    if (n < 0 || n > 60) {
      EXPECT_EQ(dvtest::MensagemDe([&] { qpr.Post(); }),
                QString::fromUtf8("O intervalo aceito no campo Qtde. Parcela é de 0 a 60"))
          << n;
      // The refused row is still pending and must be dropped before the next Append.
      qpr.Cancel();
    } else {
      qpr.Post();
    }
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFQPR WHERE CODUSU = 8"), 2);
  // Once a row is stored its company is locked; it can be chosen just while inserting.
  EXPECT_TRUE(qpr.FieldByName(QStringLiteral("CODEMP")).ReadOnly);

  // Substitutes: an end before the start is refused; equal dates pass.
  db::DataSet& supl = *f.queTSISUPL;
  // One pending row is corrected step by step, since a refused Post keeps it in editing.
  supl.Append();
  supl.FieldByName(QStringLiteral("CODUSUSUPL")).SetAsInteger(0);
  supl.FieldByName(QStringLiteral("DTINICIO")).SetAsDateTime(os::EncodeDate(2024, 1, 10));
  supl.FieldByName(QStringLiteral("DTFIM")).SetAsDateTime(os::EncodeDate(2024, 1, 9));
  // The dates are wrong too (the 10th to the 9th), so this also fixes the order of the checks: the
  // substitute first, then the dates.
  EXPECT_EQ(dvtest::MensagemDe([&] { supl.Post(); }), QStringLiteral("Usuário zero não pode ser suplente."));
  supl.FieldByName(QStringLiteral("CODUSUSUPL")).SetAsInteger(5);
  EXPECT_EQ(dvtest::MensagemDe([&] { supl.Post(); }), QStringLiteral("Data Inicio deve ser menor ou igual a data Fim."));
  supl.FieldByName(QStringLiteral("DTFIM")).SetAsDateTime(os::EncodeDate(2024, 1, 10));
  supl.Post();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSISUPL WHERE CODUSU = 8 AND CODUSUSUPL = 5"), 1);

  // Validations: a rule with a blank INSTSEC keeps "Não Visualizar" read-only.
  db::DataSet& cer = *f.queTGFCER;
  cer.Append();
  // The three states of the rule code are taken in turn: empty, not registered (9) and registered.
  // Each refused Post leaves the row pending for the next value.
  EXPECT_EQ(dvtest::MensagemDe([&] { cer.Post(); }), QStringLiteral("Informe o Cód.Regra."));
  cer.FieldByName(QStringLiteral("CODREGRA")).SetAsInteger(9);
  EXPECT_EQ(dvtest::MensagemDe([&] { cer.Post(); }), QString::fromUtf8("Cód.Regra informado não cadastrado."));
  cer.FieldByName(QStringLiteral("CODREGRA")).SetAsInteger(1);
  EXPECT_TRUE(cer.FieldByName(QStringLiteral("FILTRAR")).ReadOnly);
  // The lock on FILTRAR follows the rule currently typed, so changing from 1 to 2 has to lift it
  // again before the row is saved.
  cer.FieldByName(QStringLiteral("CODREGRA")).SetAsInteger(2);
  EXPECT_FALSE(cer.FieldByName(QStringLiteral("FILTRAR")).ReadOnly);
  cer.Post();
  // CHAVE and TIPO were not set by the test; the sheet supplies the user's code and 'U' itself.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCER WHERE CHAVE = 8 AND TIPO = 'U' AND CODREGRA = 2"), 1);

  // No sheet row while the user himself is being edited.
  f.dsetSingle->Edit();
  // The refusal comes at Append, before a row exists, so the substitutes sheet has nothing to
  // cancel.
  EXPECT_EQ(dvtest::MensagemDe([&] { supl.Append(); }), QStringLiteral("Confirme o usuário primeiro."));
  f.dsetSingle->Cancel();

  // Numbering: one row per registered table, then "Incluir" waits for "Excluir".
  EXPECT_TRUE(f.btnIncluir->isEnabled());
  f.btnIncluirClick();
  const int linhas = f.queTGFNUM->RecordCount();
  EXPECT_GT(linhas, 0);
  // A user's counters are named by a three-character table prefix and his code in seven digits, so
  // user 8 matches '___0000008'. The database count must agree with what the sheet shows.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFNUM WHERE ARQUIVO LIKE '___0000008'"), linhas);
  EXPECT_FALSE(f.btnIncluir->isEnabled());
  EXPECT_TRUE(f.btnExcluir->isEnabled());
  f.btnExcluirClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFNUM WHERE ARQUIVO LIKE '___0000008'"), 0);
  EXPECT_TRUE(f.btnIncluir->isEnabled());
  // Including and excluding the counters must leave no transaction open behind them.
  EXPECT_FALSE(dm->dba.InTransaction());
}

// User 8 is the model and user 9 the target, who already has CX. The dialogs just choose; the rows
// are written by the functions called with the selection.
TEST_P(UsuariosTest, WarehouseCopyDialogs) {
  Sql("INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('UN', 'UNIDADE')");
  Sql("INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('CX', 'CAIXA')");
  Sql("INSERT INTO TGWUXU (CODUSU, CODVOL) VALUES (8, 'UN')");
  Sql("INSERT INTO TGWUXU (CODUSU, CODVOL) VALUES (8, 'CX')");
  Sql("INSERT INTO TGWUXU (CODUSU, CODVOL) VALUES (9, 'CX')");
  {
    TfrmVolUsu dlg;
    EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnAplicarClick(); }), QStringLiteral("Selecione um usuário."));
    dlg.pesUsu->setText(QStringLiteral("0"));
    // A user without units is refused as well, and confirming stays disabled because there is
    // nothing to tick.
    EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnAplicarClick(); }),
              QString::fromUtf8("Não existe unidade registrada para o usuário selecionado."));
    EXPECT_FALSE(dlg.btnConfirmar->isEnabled());
    dlg.pesUsu->setText(QStringLiteral("8"));
    dlg.btnAplicarClick();
    EXPECT_TRUE(dlg.btnConfirmar->isEnabled());
    // Applying a user ticks everything he has. The list comes ordered by code, CX before UN,
    // although UN was inserted first.
    EXPECT_EQ(dlg.Selecionados(), (QStringList{QStringLiteral("CX"), QStringLiteral("UN")}));
    dlg.popLimparSelecaoClick();
    dlg.btnConfirmarClick();
    // An empty selection is reported by a message box instead of an error, so it is read from the
    // script of answered dialogs. The dialog must also stay unaccepted.
    EXPECT_EQ(script.script.Last().text, QStringLiteral("Selecione pelo menos uma unidade."));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    dlg.popSelecionarTodosClick();
    // Both units are passed but the result is 1: user 9 already has CX, so just UN is inserted.
    // The result counts rows added, not units chosen.
    EXPECT_EQ(AdicionaUnidadesUsuario(9, dlg.Selecionados()), 1);
    // The ticks stayed in memory.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGWUXU WHERE CODUSU = 8"), 2);
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGWUXU WHERE CODUSU = 9"), 2);

  Sql("INSERT INTO TGWTTR (CODTAREFA, DESCRTAREFA) VALUES (4, 'SEPARAR')");
  Sql("INSERT INTO TGWUSU (CODUSU, CODTAREFA) VALUES (8, 4)");
  TfrmTarefaUsu tarefas;
  tarefas.pesUsu->setText(QStringLiteral("0"));
  // The task dialog follows the same rules as the one for units, with its own wording.
  EXPECT_EQ(dvtest::MensagemDe([&] { tarefas.btnAplicarClick(); }),
            QString::fromUtf8("Não existe tarefa registrada para o usuário selecionado."));
  tarefas.pesUsu->setText(QStringLiteral("8"));
  tarefas.btnAplicarClick();
  // User 9 has no task yet, so the single task chosen is the one row added.
  EXPECT_EQ(AdicionaTarefasUsuario(9, tarefas.Selecionados()), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGWUSU WHERE CODUSU = 9 AND CODTAREFA = 4"), 1);
}

}  // namespace

namespace {

// A user whose access limit lies in the past is not active, while user 0, who has no limit date,
// is.
TEST_P(UsuariosTest, ActiveUsersFilterLeavesOutExpiredAccess) {
  Sql("UPDATE TSIUSU SET DTLIMACESSO = '2000-01-01' WHERE CODUSU = 8");
  TfTSIUsu f;
  EXPECT_EQ(f.dsetSingle->RecordCount(), 2);
  // The menu action works as a switch: this trigger puts the filter on and the one at the end
  // takes it off.
  f.popFiltrarAtivos->trigger();
  EXPECT_EQ(f.dsetSingle->RecordCount(), 1);
  EXPECT_FALSE(f.dsetSingle->Locate({QStringLiteral("CODUSU")}, {8}));
  // The filtered list still writes back.
  f.dsetSingle->Edit();
  // With user 8 filtered out the cursor can stand just on user 0, which is the row checked after
  // the save.
  f.dsetSingle->FieldByName(QStringLiteral("NOMEUSUCPLT")).SetAsString(QStringLiteral("SUPERVISOR"));
  f.dsetSingle->Post();
  EXPECT_EQ(Valor("SELECT NOMEUSUCPLT FROM TSIUSU WHERE CODUSU = 0").toString(), QStringLiteral("SUPERVISOR"));
  f.popFiltrarAtivos->trigger();
  EXPECT_EQ(f.dsetSingle->RecordCount(), 2);
}

}  // namespace

// The users list prints through the quick listing without the password
// digest, the group code and the SMTP password, and keeps them in the grid.
TEST_P(UsuariosTest, ListingLeavesOutSecretsAndGroup) {
  // Recognisable values are planted in both secret columns, so that a leak would show as plain
  // text in the dump.
  Sql("UPDATE TSIUSU SET INTERNO = 'DIGESTOSECRETO', SENHASMTP = 'SMTPSECRETA' WHERE CODUSU = 8");
  // ExibePreview is shared by the whole program. It is put back after printing, because the
  // replacement writes to a local variable of this test.
  const auto antes = TdmRelatImpressao::ExibePreview;
  QString despejo;
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    // The report is run into a text dump instead of a preview, which makes its contents
    // searchable.
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    despejo = d.resultado;
  };
  TfTSIUsu f;
  f.Imprime(true);
  TdmRelatImpressao::ExibePreview = antes;
  EXPECT_TRUE(despejo.contains(QStringLiteral("Usuários"))) << despejo.toStdString();
  EXPECT_TRUE(despejo.contains(QStringLiteral("ANA")));
  // The column names are looked for as well as the values: an omitted column must not leave an
  // empty heading behind.
  for (const char* nunca : {"DIGESTOSECRETO", "SMTPSECRETA", "CODGRUPO", "INTERNO"})
    EXPECT_FALSE(despejo.contains(QLatin1String(nunca), Qt::CaseInsensitive)) << nunca;
  // Leaving the group out of the listing must not hide it in the grid, so the field's Visible is
  // still set after printing.
  EXPECT_TRUE(f.dsetSingle->FieldByName(QStringLiteral("CODGRUPO")).Visible);
}

// The sheets' descriptions, their choice windows, sorting by a title and the
// row a new substitute or validation reopens on.
TEST_P(UsuariosTest, SheetDescriptionsChoicesAndTitleSorting) {
  Sql("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, INSTSEC, DESCRREGRA) VALUES (1, 'U', 'A', ' ', 'PRIMEIRA')");
  Sql("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, INSTSEC, DESCRREGRA) VALUES (2, 'U', 'A', 'B', 'SEGUNDA')");
  // The substitute has to exist as a user, since the sheet takes his name from there.
  Sql("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (5, 'BETO', 'x', 3)");
  TfTSIUsu f;
  ASSERT_TRUE(f.dsetSingle->Locate({QStringLiteral("CODUSU")}, {8}));

  // A substitute shows his name and the list reopens on him.
  db::DataSet& supl = *f.queTSISUPL;
  supl.Append();
  supl.FieldByName(QStringLiteral("CODUSUSUPL")).SetAsInteger(5);
  supl.FieldByName(QStringLiteral("DTINICIO")).SetAsDateTime(os::EncodeDate(2024, 1, 10));
  supl.FieldByName(QStringLiteral("DTFIM")).SetAsDateTime(os::EncodeDate(2024, 1, 20));
  supl.Post();
  EXPECT_EQ(supl.State(), db::DataSetState::Browse);
  EXPECT_EQ(supl.FieldByName(QStringLiteral("CODUSUSUPL")).AsInteger(), 5);
  // APELIDO was never set here; it is looked up from the substitute's code when the list reopens
  // after the save.
  EXPECT_EQ(supl.FieldByName(QStringLiteral("APELIDO")).AsString(), QStringLiteral("BETO"));

  // Rules chosen in the choice window, shown by description.
  db::DataSet* escolhida = nullptr;
  int regra = 2;
  const auto antes = TfTSIUsu::EscolheNaLista;
  // This replaces the choice window: moving the list to a row stands for picking it, and false
  // would mean nothing chosen. Since regra is captured by reference, changing it later changes the
  // next pick.
  TfTSIUsu::EscolheNaLista = [&](db::DataSet& lista) {
    escolhida = &lista;
    return lista.Locate({QStringLiteral("CODREGRA")}, {regra});
  };
  TTovQuery& cer = *f.queTGFCER;
  // EscolheCodigo opens the choice on the given list and copies the chosen row's code into the
  // sheet's field. The row is left pending, so the caller still has to Post.
  f.EscolheCodigo(cer, QStringLiteral("CODREGRA"), *f.queListaRegras, QStringLiteral("CODREGRA"));
  EXPECT_EQ(escolhida, f.queListaRegras);
  ASSERT_EQ(cer.State(), db::DataSetState::Insert);  // an empty sheet gets a new row
  EXPECT_EQ(cer.FieldByName(QStringLiteral("CODREGRA")).AsInteger(), 2);
  cer.Post();
  EXPECT_EQ(cer.FieldByName(QStringLiteral("DESCRREGRA")).AsString(), QStringLiteral("SEGUNDA"));
  cer.Append();
  regra = 1;
  f.EscolheCodigo(cer, QStringLiteral("CODREGRA"), *f.queListaRegras, QStringLiteral("CODREGRA"));
  cer.Post();
  EXPECT_EQ(cer.FieldByName(QStringLiteral("CODREGRA")).AsInteger(), 1);  // reopened on the new row

  // A printer queue shows the newest description of its operation type.
  Sql("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, BASENUMERACAO) "
      "VALUES (700, '2024-01-01 00:00:00', 'V', 'VENDA ANTIGA', 'I')");
  // The operation type is versioned by DHALTER: type 700 has two rows, and the one from June must
  // win over the one from January.
  Sql("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, BASENUMERACAO) "
      "VALUES (700, '2024-06-01 00:00:00', 'V', 'VENDA BALCAO', 'I')");
  Sql("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD) VALUES ('IMP-BALCAO', 1, ' ', 0)");
  // The operation types and the queue were inserted by plain SQL after the form was created, so
  // the sheets are opened again before their lists are used.
  f.AbreFichas();
  // One replacement serves both lists below and tells them apart by their first field: ARQUIVO
  // picks the queue, anything else picks type 700. It therefore depends on the code being the
  // first column of each list.
  TfTSIUsu::EscolheNaLista = [](db::DataSet& lista) {
    return lista.Locate({lista.Fields(0).FieldName()}, {lista.Fields(0).FieldName() == QLatin1String("ARQUIVO")
                                                             ? QVariant(QStringLiteral("IMP-BALCAO"))
                                                             : QVariant(700)});
  };
  TTovQuery& filas = *f.queTSIUFI;
  f.EscolheCodigo(filas, QStringLiteral("CODTIPOPER"), *f.queListaTOPs, QStringLiteral("CODTIPOPER"));
  f.EscolheCodigo(filas, QStringLiteral("ARQUIVO"), *f.queListaFilas, QStringLiteral("ARQUIVO"));
  filas.Post();
  EXPECT_EQ(filas.FieldByName(QStringLiteral("DESCROPER")).AsString(), QStringLiteral("VENDA BALCAO"));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIUFI WHERE CODUSU = 8 AND ARQUIVO = 'IMP-BALCAO' AND CODTIPOPER = 700"), 1);
  // The choice hook is static and would otherwise stay in force for the tests that follow.
  TfTSIUsu::EscolheNaLista = antes;

  // Sorting by the rule's title: ascending, then descending; the
  // description (a lookup) and a list being edited are refused.
  int colRegra = -1, colDescr = -1;
  // Columns are found by field name, because their position depends on the grid's layout; -1 marks
  // one not found and is caught by the assertions below.
  for (int c = 0; c < f.grdValidacoes->Modelo()->columnCount(); ++c) {
    const QString nome = f.grdValidacoes->CampoDaColuna(c)->FieldName();
    if (nome == QLatin1String("CODREGRA")) colRegra = c;
    if (nome == QLatin1String("DESCRREGRA")) colDescr = c;
  }
  ASSERT_GE(colRegra, 0);
  ASSERT_GE(colDescr, 0);
  // A first click on a title sorts upwards, so rule 1 leads; the second click on the same title
  // turns the order round and rule 2 leads. First is needed since the cursor may be elsewhere
  // after sorting.
  OrdenaPeloTitulo(*f.grdValidacoes, cer, colRegra, true);
  cer.First();
  EXPECT_EQ(cer.FieldByName(QStringLiteral("CODREGRA")).AsInteger(), 1);
  OrdenaPeloTitulo(*f.grdValidacoes, cer, colRegra, true);
  cer.First();
  EXPECT_EQ(cer.FieldByName(QStringLiteral("CODREGRA")).AsInteger(), 2);
  EXPECT_EQ(dvtest::MensagemDe([&] { OrdenaPeloTitulo(*f.grdValidacoes, cer, colDescr, true); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  // The refusal must come from the pending edit alone: this is the same column that was sorted
  // twice above.
  cer.Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { OrdenaPeloTitulo(*f.grdValidacoes, cer, colRegra, true); }),
            QString::fromUtf8("É proibido reordenar enquanto em edição!"));
  cer.Cancel();
}

namespace {

// Finds a grid column by its field name. An unknown name records a failure but does not stop the
// test, and the caller then goes on with -1.
int ColunaDaGrade(TTovGrade& g, const char* campo) {
  for (int c = 0; c < g.Modelo()->columnCount(); ++c)
    if (g.CampoDaColuna(c)->FieldName() == QLatin1String(campo)) return c;
  ADD_FAILURE() << campo;
  return -1;
}

// The "S"/"N" columns of the sheets are check boxes that write "S" and "N";
// the validations grid keeps its layout for the logged user (here the
// system user 0).
TEST_P(UsuariosTest, SheetCheckBoxesAndLayoutPerUser) {
  // INSTSEC is filled so that FILTRAR is open to change; with a blank one the sheet would keep it
  // read-only and the tick below could not be set.
  Sql("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, INSTSEC, DESCRREGRA) VALUES (2, 'U', 'A', 'B', 'LIMITE DE CREDITO')");
  {
    TfTSIUsu f;
    f.resize(1366, 768);
    ASSERT_TRUE(f.dsetSingle->Locate({QStringLiteral("CODUSU")}, {8}));
    db::DataSet& cer = *f.queTGFCER;
    cer.Append();
    cer.FieldByName(QStringLiteral("CODREGRA")).SetAsInteger(2);
    cer.Post();
    TTovGrade& g = *f.grdValidacoes;
    const int ativo = ColunaDaGrade(g, "ATIVO"), filtrar = ColunaDaGrade(g, "FILTRAR");
    ASSERT_TRUE(g.EhCheckBox(ativo));
    ASSERT_TRUE(g.EhCheckBox(filtrar));
    // A new validation starts active and without the filter, though the test sets neither column.
    EXPECT_TRUE(g.Marcado(g.Modelo()->index(0, ativo)));
    EXPECT_FALSE(g.Marcado(g.Modelo()->index(0, filtrar)));
    // Toggling a box puts the row into editing by itself, so both changes go out in the single
    // Post that follows.
    g.AlternaCheckBox(g.Modelo()->index(0, ativo));
    g.AlternaCheckBox(g.Modelo()->index(0, filtrar));
    cer.Post();
    EXPECT_EQ(Valor("SELECT ATIVO FROM TGFCER WHERE CHAVE = 8").toString(), QStringLiteral("N"));
    EXPECT_EQ(Valor("SELECT FILTRAR FROM TGFCER WHERE CHAVE = 8").toString(), QStringLiteral("S"));
    // The way back is checked too: ticking again must write 'S' and not leave the 'N'.
    g.AlternaCheckBox(g.Modelo()->index(0, ativo));
    cer.Post();
    EXPECT_EQ(Valor("SELECT ATIVO FROM TGFCER WHERE CHAVE = 8").toString(), QStringLiteral("S"));
    f.pagDBN1->setCurrentWidget(f.tbsValidacoes);
    f.show();
    dvtest::Foto(f, "usuarios_validacoes.png");

    // Numbering: "Numeração Automática" is a check box under a two-line title.
    f.btnIncluirClick();
    TTovGrade& num = *f.grdNumeracao;
    const int automatico = ColunaDaGrade(num, "AUTOMATICO");
    EXPECT_TRUE(num.EhCheckBox(automatico));
    EXPECT_TRUE(num.Marcado(num.Modelo()->index(0, automatico)));
    // The line break is part of the title text, and it is what makes the heading two lines high.
    EXPECT_EQ(num.Modelo()->headerData(automatico, Qt::Horizontal).toString(), QString::fromUtf8("Numeração\nAutomática"));
    f.pagDBN1->setCurrentWidget(f.tbsNumeracao);
    dvtest::Foto(f, "usuarios_numeracao.png");
    f.btnExcluirClick();

    // The width is changed on the validations grid, last of all, so that the layout stored when
    // the form closes at the end of this block carries it.
    g.horizontalHeader()->resizeSection(ColunaDaGrade(g, "CODREGRA"), 150);
  }  // closed: the layouts are stored
  // The layout belongs to the operator, user 0, and not to user 8, whose record was on the screen.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 0 AND FORM = 'TSIUSU_VALID'"), 1);
  TfTSIUsu f;
  ASSERT_TRUE(f.dsetSingle->Locate({QStringLiteral("CODUSU")}, {8}));
  TTovGrade& g = *f.grdValidacoes;
  // Widths are kept in characters, not pixels. The 150 pixels go to characters and back, so the
  // reopened column may differ slightly from 150 and is compared with the converted value.
  EXPECT_EQ(g.columnWidth(ColunaDaGrade(g, "CODREGRA")), g.PixelsDe(g.CaracteresDe(150)));
}

}  // namespace
