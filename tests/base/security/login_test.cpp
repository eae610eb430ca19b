// The login dialog against a real database: the road to a logged-in user,
// refusals, attempt limits and blocks, absence, access date, the version
// warning, the first user of an empty database, database-user switches,
// aliases that ask for the database login.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include "base/security/avisoBloqueio.h"
#include "base/security/frmSenha.h"
#include "base/servicos/AberturaCaixaLogin.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Errors.h"
#include "platform/os/SettingsStore.h"
#include "tests/support/Fotos.h"
#include "tests/base/security/SegurancaTest.h"

namespace {

// Drives the login dialog without a person at it: rows and parameters are written first, a dialog
// is built, name and password are put into its fields and the OK handler is called directly. What
// came of it is then read from the dialog's result and Terminar, from the data module dm, from the
// scripted messages and from the rows in TSILAC and TSILOG. A dialog counts its own tries and the
// fourth ends it, so longer scenarios build a new one to go on. Hooks, the application version and
// the stored notices outlive a dialog, so the tests clear them or put them back.
const QString kInvalidos = QStringLiteral("Usuário/Senha inválidos!");

class LoginTest : public SegurancaTest {
 protected:
  // The notices are kept outside the fixture, behind EnvioAvisoMemoria(), so they are emptied
  // here. Otherwise the tests that expect exactly one notice would also count those of an earlier
  // test.
  void SetUp() override {
    SegurancaTest::SetUp();
    EnvioAvisoMemoria().Limpa();
  }
  // PedeLoginBanco is static, and one test replaces it with a lambda that captures its locals by
  // reference. Putting the saved function back keeps a later login from calling into variables
  // that are gone.
  void TearDown() override {
    TfrmSenha::PedeLoginBanco = pedeLoginPadrao_;
    SegurancaTest::TearDown();
  }
  // Host and IP are set after construction, so the constructor's own work cannot depend on the
  // values given here. Two empty strings make a machine of which neither is known. In "dlg =
  // Dialogo()" the new dialog is built before the old one is destroyed.
  std::unique_ptr<TfrmSenha> Dialogo(const QString& host = QStringLiteral("ESTACAO1"),
                                     const QString& ip = QStringLiteral("10.0.0.9")) {
    auto dlg = std::make_unique<TfrmSenha>();
    dlg->HostName = host;
    dlg->IP = ip;
    return dlg;
  }
  // The handler is called directly, with no event loop and no button click, so an exception it
  // throws reaches the test. That is what the EXPECT_THROW checks and the try block rely on. A
  // refused login leaves result() at 0 until something closes the dialog.
  static void Entra(TfrmSenha& dlg, const QString& nome, const QString& senha) {
    dlg.ediNomeUsu->setText(nome);
    dlg.ediSenha->setText(senha);
    dlg.btnOKClick();
  }
  // Gives an empty string when no message was shown, so it can also be streamed into the failure
  // text of a login that was expected to pass silently.
  QString UltimaMensagem() const { return script.script.shown.empty() ? QString() : script.script.Last().text; }
  // The floor drops the time of day before the days are taken off, so the result is a whole date:
  // Data(0) is today and Data(1) yesterday, in the form the SQL literals use.
  QString Data(int diasAtras) {
    return os::ToQDate(std::floor(Agora()) - diasAtras).toString(QStringLiteral("yyyy-MM-dd"));
  }
  // The company's address becomes the sender of a block notice and LOGEMAIL its recipient, as the
  // checks on Remetente and Destinatario show.
  void EmailEmpresa() {
    Db().ExecSQL(QStringLiteral("UPDATE TSIEMP SET EMAIL = 'empresa@exemplo.com' WHERE CODEMP = 1"));
    ParametroTexto(QStringLiteral("LOGEMAIL"), QStringLiteral("gerente@exemplo.com"));
  }

 private:
  // Initialised while the fixture is constructed, before any test body can replace the hook, so it
  // holds the function that was there before the test.
  std::function<bool(QString&, QString&)> pedeLoginPadrao_ = TfrmSenha::PedeLoginBanco;
};

TEST_P(LoginTest, SuccessfulLoginMakesTheUserCurrentAndLogsIt) {
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"),
               QStringLiteral("MINUTOSFIN=5;SERVIDORSMTP='smtp.ana.com';TIPOSMTP='N'")});
  Db().ExecSQL(QStringLiteral("INSERT INTO TSDPAR (CHAVE, CODUSU, TEXTO) VALUES ('DATASYNCNOMENO', 0, 'NO1')"));
  // Leftovers of an earlier session are planted here: a mail server, an open register, an account
  // and a right. The checks after the login would prove nothing if these started out empty or
  // zero.
  dm->ConfigSMTP.ServidorSMTP = QStringLiteral("smtp.anterior.com");
  dm->CaixaAberto = 3;
  dm->ContaCaixa = 4;
  dm->ListaAcessos << QStringLiteral("TFRMOUTRO=111111");

  auto dlg = Dialogo();
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Acesso ao Datavarro"));
  EXPECT_FALSE(dm->dba.Connected()) << "choosing the alias closes the connection";
  EXPECT_FALSE(dlg->lisAlias->isEnabled()) << "a single alias cannot be changed";
  // The password is typed with a blank on either side. The login passes and SenhaUsuLogado holds
  // it without them, so the outer blanks are dropped before it is used.
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral(" segredo "));

  ASSERT_EQ(dlg->result(), ui::mrOk) << UltimaMensagem().toStdString();
  EXPECT_FALSE(dlg->Terminar);
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_TRUE(dm->dba.Connected());
  EXPECT_EQ(dm->CodUsuLogado, 7);
  EXPECT_EQ(dm->NomeUsuLogado, QStringLiteral("ANA"));
  EXPECT_EQ(dm->SenhaUsuLogado, QStringLiteral("segredo"));
  EXPECT_EQ(dm->dba.SessionValue(QStringLiteral("CODUSU")), QStringLiteral("7"));
  EXPECT_EQ(dm->NoDataSync, QStringLiteral("NO1"));
  EXPECT_EQ(dm->CaixaAberto, 0);
  EXPECT_EQ(dm->ContaCaixa, 0);
  EXPECT_TRUE(dm->ListaAcessos.isEmpty()) << "no rights carried over from an earlier user";
  EXPECT_EQ(dm->HostName, QStringLiteral("ESTACAO1"));
  EXPECT_EQ(dm->IP, QStringLiteral("10.0.0.9"));
  EXPECT_EQ(dm->UsuarioBanco, db::AliasParam(QLatin1String(kAlias), QStringLiteral("USER NAME")));
  // MINUTOSFIN is in minutes and the timer in milliseconds: 5 * 60000 = 300000.
  EXPECT_EQ(dm->TimerFinalizaApp->interval(), 5 * 60000);
  EXPECT_TRUE(dm->TimerFinalizaApp->isActive());
  // The user's e-mail settings came with the login.
  EXPECT_EQ(dm->ConfigSMTP.ServidorSMTP, QStringLiteral("smtp.ana.com"));
  EXPECT_EQ(dm->SmtpClient.Host, QStringLiteral("smtp.ana.com"));

  EXPECT_EQ(Linhas(QStringLiteral("ANA"), QStringLiteral("Datavarro"), QStringLiteral("S")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILAC")), 1);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT TERMINAL FROM TSILAC")).toString(), QStringLiteral("ESTACAO1"));
  // This comparison alone would also pass with 0 on both sides, since toInt() turns a missing
  // value into 0. The next check rules that out.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT SID FROM TSILAC")).toInt(), dm->SID);
  EXPECT_NE(dm->SID, 0);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT IP FROM TSILAC")).toString(), QStringLiteral("10.0.0.9"));

  // The next login offers the same user and alias.
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("VEX"), QStringLiteral("USUARIO")), QStringLiteral("ANA"));
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("VEX"), QStringLiteral("BD")), QLatin1String(kAlias));
  dlg.reset();
  auto outro = Dialogo();
  // Dialogo() sets only host and IP, so the name must have been filled in by the constructor from
  // the stored setting.
  EXPECT_EQ(outro->ediNomeUsu->text(), QStringLiteral("ANA"));
}

// Where the rights table holds the opening's general row, the login opens
// the cashier's register: a register not opened keeps the login open.
TEST_P(LoginTest, CashRegisterOpeningAtLogin) {
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), QString()});
  // Collects the user code of each call to the hook, so an empty list means the login did not ask
  // for a register at all.
  QList<int> pedidos;
  bool abre = false;
  AberturaCaixaLogin() = [&](int codUsu) {
    pedidos << codUsu;
    return abre;
  };
  auto dlg = Dialogo();
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(dlg->result(), ui::mrOk) << "no opening row: not asked";
  EXPECT_TRUE(pedidos.isEmpty());
  // The row is for group 0 and user 0, not for user 7, and still makes the login ask. The hook is
  // then called with the code of the user logging in, 7.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO) VALUES (0, 0, '405850')"));
  auto fica = Dialogo();
  Entra(*fica, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_NE(fica->result(), ui::mrOk);
  EXPECT_EQ(pedidos, QList<int>{7});
  // The lambda captured abre by reference, so this changes the answer of the hook already
  // installed.
  abre = true;
  auto entra = Dialogo();
  Entra(*entra, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(entra->result(), ui::mrOk);
  // The hook is global and refers to pedidos and abre, which end with this test, so it has to be
  // emptied before they go.
  AberturaCaixaLogin() = nullptr;
}

TEST_P(LoginTest, WrongPasswordAndUnknownUserAreRefusedAlike) {
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), {}});
  auto dlg = Dialogo();
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("errada"));
  EXPECT_EQ(dlg->result(), 0) << "the dialog stays open";
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text, kInvalidos);
  EXPECT_EQ(script.script.Last().type, ui::MsgDlgType::Error);
  // Here the password exists but the name does not. The text must equal the one for a wrong
  // password, so that the message does not tell which names are registered.
  Entra(*dlg, QStringLiteral("NINGUEM"), QStringLiteral("segredo"));
  EXPECT_EQ(UltimaMensagem(), kInvalidos);
  EXPECT_EQ(dm->CodUsuLogado, 0);
  // LOGMAX 0 (missing): failures leave no access rows; the error log has
  // both, without the password.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILAC")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILOG")), 2);
  // MAX is just a way to read one value out of the two rows. The logged text is the message, the
  // IP and the program name joined together, with no blank before "IP:".
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT MAX(DESCRICAO) FROM TSILOG")).toString(),
            QStringLiteral("Usuário/Senha inválidos!IP: 10.0.0.9 Datavarro"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT MAX(COMPUTADOR) FROM TSILOG")).toString(), QStringLiteral("ESTACAO1"));

  // The third try fails too; the fourth ends the dialog whatever it holds.
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("errada"));
  // The right password no longer helps, so the number of tries is checked before the credentials.
  // The unknown name counted as well: ANA, NINGUEM and ANA make three, and this is the fourth.
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(UltimaMensagem(), QStringLiteral("Número de tentativas excedido! Seu GERENTE será notificado."));
  EXPECT_EQ(dlg->result(), ui::mrCancel);
  EXPECT_TRUE(dlg->Terminar);
  EXPECT_EQ(dm->CodUsuLogado, 0);
}

TEST_P(LoginTest, AccessDateLimitIsToldOnlyAfterTheRightPassword) {
  // ANA's limit was yesterday and BIA's is today, which puts the two users on either side of the
  // boundary.
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), QStringLiteral("DTLIMACESSO='%1'").arg(Data(1))});
  CriaUsuario({8, QStringLiteral("BIA"), QStringLiteral("segredo"), QStringLiteral("DTLIMACESSO='%1'").arg(Data(0))});
  // One dialog serves all three logins below, which is as many tries as it takes. Another try
  // added before BIA's would end the dialog instead of letting her in.
  auto dlg = Dialogo();
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("errada"));
  EXPECT_EQ(UltimaMensagem(), kInvalidos);
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(UltimaMensagem(), QStringLiteral("Usuário \"ANA\" com data limite de acesso expirada!"));
  EXPECT_EQ(dlg->result(), 0);
  EXPECT_EQ(dm->CodUsuLogado, 0);
  // The last allowed day still lets the user in.
  Entra(*dlg, QStringLiteral("BIA"), QStringLiteral("segredo"));
  EXPECT_EQ(dlg->result(), ui::mrOk);
  EXPECT_EQ(dm->CodUsuLogado, 8);
}

TEST_P(LoginTest, FailuresBeyondTheLimitBlockTheUserAndTheMachine) {
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), {}});
  CriaUsuario({8, QStringLiteral("BIA"), QStringLiteral("segredo"), {}});
  // The limit is the number of failures tolerated, so the block comes with the one that exceeds
  // it: 2 are let through and the 3rd gives 3 > 2. LOGBLOQ is the length of the block in days, as
  // the notice says.
  Parametro(QStringLiteral("LOGMAX"), 2);
  Parametro(QStringLiteral("LOGBLOQ"), 1);
  EmailEmpresa();

  auto dlg = Dialogo();
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("errada"));
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("errada"));
  EXPECT_EQ(Linhas(QStringLiteral("ANA"), QStringLiteral("Datavarro"), QStringLiteral("N")), 2);
  EXPECT_EQ(Linhas(QStringLiteral("ANA"), QStringLiteral("BLOQUEADO"), QStringLiteral("S")), 0) << "two failures are tolerated";
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("errada"));
  // The failure that triggers the block is still logged as a failure of its own, so the third try
  // adds two rows: one "N" for the program and one BLOQUEADO.
  EXPECT_EQ(Linhas(QStringLiteral("ANA"), QStringLiteral("Datavarro"), QStringLiteral("N")), 3);
  EXPECT_EQ(Linhas(QStringLiteral("ANA"), QStringLiteral("BLOQUEADO"), QStringLiteral("S")), 1);
  // The try that causes the block still gets the ordinary refusal. The block is told only at the
  // next login.
  EXPECT_EQ(UltimaMensagem(), kInvalidos);

  const auto& avisos = EnvioAvisoMemoria().Avisos();
  // An ASSERT, because the lines below index the list. Three failures must give a single notice,
  // sent when the block is written and not for each failure.
  ASSERT_EQ(avisos.size(), 1);
  EXPECT_EQ(avisos[0].Remetente, QStringLiteral("empresa@exemplo.com"));
  EXPECT_EQ(avisos[0].Destinatario, QStringLiteral("gerente@exemplo.com"));
  EXPECT_EQ(avisos[0].Assunto, QStringLiteral("Usuário Bloqueado - Número Máximo de Tentativas de Acesso"));
  ASSERT_EQ(avisos[0].Linhas.size(), 7);
  // The notice prints the limit of 2, not the 3 failures counted. The period reads 0 minutes in
  // this setup, and the failures were still added up.
  EXPECT_EQ(avisos[0].Linhas[0], QStringLiteral(" Usuário ANA excedeu o limite de 2 tentativa(s) num período de 0 minuto(s)"));
  EXPECT_EQ(avisos[0].Linhas[1], QStringLiteral(" e seu acesso ao Sistema está bloqueado por 1 dia(s)."));
  EXPECT_EQ(avisos[0].Linhas[2], QStringLiteral(" Host Name: ESTACAO1"));
  EXPECT_EQ(avisos[0].Linhas[3], QStringLiteral(" IP       : 10.0.0.9"));
  EXPECT_EQ(avisos[0].Linhas[4], QStringLiteral(" Módulo   : Datavarro"));
  EXPECT_EQ(avisos[0].Linhas[5], QStringLiteral(" Programa : 0"));
  // Only the start is compared, because the rest of the line holds the moment of the access.
  EXPECT_TRUE(avisos[0].Linhas[6].startsWith(QStringLiteral(" Dt.Acesso: ")));

  // Anyone on that machine is refused, and the program ends.
  dlg = Dialogo();
  // BIA has no failure of her own and types the right password. She is refused because she shares
  // the host and IP of ANA's block.
  Entra(*dlg, QStringLiteral("BIA"), QStringLiteral("segredo"));
  // Just the first line is compared: the lines after it tell how long the block lasts and so
  // depend on the date.
  EXPECT_EQ(UltimaMensagem().section(QStringLiteral("\r\n"), 0, 0), QStringLiteral("BIA - ESTACAO1 - 10.0.0.9 Bloqueado!"));
  // The machine's block is ANA's: lifting hers frees it.
  EXPECT_TRUE(UltimaMensagem().endsWith(QStringLiteral("\"Liberar Bloqueio\" no usuário ANA."))) << UltimaMensagem().toStdString();
  EXPECT_EQ(dlg->result(), ui::mrCancel);
  EXPECT_TRUE(dlg->Terminar);
  EXPECT_EQ(dm->CodUsuLogado, 0);
  // So is the user on any machine; another user elsewhere is not.
  dlg = Dialogo(QStringLiteral("OUTRA"), QStringLiteral("10.1.1.1"));
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(UltimaMensagem().section(QStringLiteral("\r\n"), 0, 0), QStringLiteral("ANA - OUTRA - 10.1.1.1 Bloqueado!"));
  EXPECT_EQ(dlg->result(), ui::mrCancel);
  // The same other machine, just after ANA was refused there. BIA gets in, so a refusal by an
  // existing block neither blocks the machine it happened on nor marks BIA.
  dlg = Dialogo(QStringLiteral("OUTRA"), QStringLiteral("10.1.1.1"));
  Entra(*dlg, QStringLiteral("BIA"), QStringLiteral("segredo"));
  EXPECT_EQ(dlg->result(), ui::mrOk);
}

TEST_P(LoginTest, LongNamesAreCountedAsStoredAndBlocksNeedLOGBLOQ) {
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), {}});
  // With a limit of 1 the second failure blocks, 2 > 1. LOGBLOQ is left unset on purpose for the
  // last login of this test.
  Parametro(QStringLiteral("LOGMAX"), 1);
  // Neither host nor IP known: only the user name is counted, cut to the
  // log's 30 characters as it is stored.
  const QString longo = QString(40, QLatin1Char('X'));
  auto dlg = Dialogo(QString(), QString());
  Entra(*dlg, longo, QStringLiteral("errada"));
  Entra(*dlg, longo, QStringLiteral("errada"));
  EXPECT_EQ(Linhas(longo.left(30), QStringLiteral("BLOQUEADO"), QStringLiteral("S")), 1);
  // With no IP known the "IP:" part is left out of the text altogether, and the computer column
  // gets "-" in place of a name.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT MAX(DESCRICAO) FROM TSILOG")).toString(),
            QStringLiteral("Usuário/Senha inválidos! Datavarro"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT MAX(COMPUTADOR) FROM TSILOG")).toString(), QStringLiteral("-"));
  // LOGBLOQ 0: block rows refuse nobody.
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(dlg->result(), ui::mrOk);
}

TEST_P(LoginTest, UnknownMachineIsNotTiedToOtherUnknownMachines) {
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), {}});
  Parametro(QStringLiteral("LOGBLOQ"), 1);
  // Times are in days, so 1.0 / 24 is one hour. ZECA's block is therefore still running under a
  // LOGBLOQ of 1 day when ANA logs in.
  Acesso(QStringLiteral("ZECA"), Agora() - 1.0 / 24, QStringLiteral("BLOQUEADO"), QStringLiteral("S"), QStringLiteral(""),
         QStringLiteral(""));
  // Neither host nor IP is given, so the dialog has nothing to recognise a machine by, and a block
  // written under another name must not be applied to ANA.
  auto dlg = Dialogo(QString(), QString());
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(dlg->result(), ui::mrOk);
}

TEST_P(LoginTest, AbsenceBeyondTheLimitBlocks) {
  // Gives ANA code 7, BIA 8 and CAIO 9.
  for (int i = 0; i < 3; ++i)
    CriaUsuario({7 + i, QStringList{QStringLiteral("ANA"), QStringLiteral("BIA"), QStringLiteral("CAIO")}[i],
                 QStringLiteral("segredo"), {}});
  // The limit is in days and must be exceeded: ANA was last seen 10 days ago and passes, BIA 11
  // days ago and is blocked, CAIO has no access row to measure from.
  Parametro(QStringLiteral("LOGAUXENCIA"), 10);
  Parametro(QStringLiteral("LOGBLOQ"), 1);
  EmailEmpresa();
  // Read once, so that both rows are counted back from the same instant and differ by exactly one
  // day.
  const TDateTime agora = Agora();
  Acesso(QStringLiteral("ANA"), agora - 10, QStringLiteral("Datavarro"), QStringLiteral("S"));
  Acesso(QStringLiteral("BIA"), agora - 11, QStringLiteral("Datavarro"), QStringLiteral("S"));

  auto dlg = Dialogo();
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(dlg->result(), ui::mrOk) << "exactly the limit passes";
  dlg = Dialogo();
  Entra(*dlg, QStringLiteral("CAIO"), QStringLiteral("segredo"));
  EXPECT_EQ(dlg->result(), ui::mrOk) << "a user never seen is never absent";

  dlg = Dialogo(QStringLiteral("OUTRA"), QStringLiteral("10.1.1.1"));
  Entra(*dlg, QStringLiteral("BIA"), QStringLiteral("segredo"));
  // Unlike the block after wrong passwords, this one takes effect in the same try: the row is
  // written and the login refused in a single click, although the password is right.
  EXPECT_EQ(Linhas(QStringLiteral("BIA"), QStringLiteral("BLOQUEADO"), QStringLiteral("S")), 1);
  EXPECT_EQ(UltimaMensagem().section(QStringLiteral("\r\n"), 0, 0), QStringLiteral("BIA - OUTRA - 10.1.1.1 Bloqueado!"));
  EXPECT_EQ(dlg->result(), ui::mrCancel);
  const auto& avisos = EnvioAvisoMemoria().Avisos();
  ASSERT_EQ(avisos.size(), 1);
  // The subject names the 11 days of actual absence, not the limit of 10.
  EXPECT_EQ(avisos[0].Assunto, QStringLiteral("Usuário Bloqueado - Mais de 11 dias sem acessar o Sistema."));
  EXPECT_EQ(avisos[0].Linhas.first(), QStringLiteral(" Usuário: BIA"));
}

TEST_P(LoginTest, ProgramNewerThanTheDatabaseWarns) {
  // The application version belongs to the whole process, so the old value is kept here and put
  // back at the end of the test.
  const QString versao = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0.5"));
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), {}});
  Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 2010004 WHERE CHAVE = 'VERSAOATUALDB'"));

  auto dlg = Dialogo();
  // The answer has to be queued before the login, because the message box is answered from the
  // script while btnOKClick is still running.
  script.script.Push(ui::IDCANCEL);
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  ASSERT_EQ(script.script.shown.size(), 1u);
  const auto& aviso = script.script.Last();
  EXPECT_EQ(aviso.kind, QStringLiteral("MessageBox"));
  EXPECT_EQ(aviso.caption, QStringLiteral("Atenção"));
  EXPECT_EQ(aviso.buttons, ui::mbOK | ui::mbCancel);
  const QStringList linhas = aviso.text.split(QLatin1Char('\n'));
  ASSERT_EQ(linhas.size(), 6);
  EXPECT_EQ(linhas[0], QString(25, QLatin1Char(' ')) + QStringLiteral("* * * A T E N Ç Ã O ! ! !  * * *"));
  EXPECT_EQ(linhas[2], QStringLiteral("Versão do Sistema...............: 2.01.00.05"));
  EXPECT_EQ(linhas[3], QStringLiteral("Versão do Banco de Dados: 2.01.00.04"));
  EXPECT_EQ(dlg->result(), ui::mrCancel);
  EXPECT_TRUE(dlg->Terminar);

  dlg = Dialogo();
  script.script.Push(ui::IDOK);
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(dlg->result(), ui::mrOk);
  // Going on despite the warning leaves a trace: an access row whose program text carries both
  // versions.
  EXPECT_EQ(Linhas(QStringLiteral("ANA"),
                   QStringLiteral("VERSAO BD INCOMPATIVEL Datavarro EXE: 2.01.00.05 BD: 2.01.00.04"), QStringLiteral("S")),
            1);

  Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 2010005 WHERE CHAVE = 'VERSAOATUALDB'"));
  // The list of messages keeps growing through the test, so a silent login shows as an unchanged
  // size, not as an empty list.
  const size_t mostrados = script.script.shown.size();
  dlg = Dialogo();
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(dlg->result(), ui::mrOk);
  EXPECT_EQ(script.script.shown.size(), mostrados) << "the same version passes without a word";
  QCoreApplication::setApplicationVersion(versao);
}

TEST_P(LoginTest, FirstLoginOfAnEmptyDatabaseCreatesTheSystemUser) {
  auto dlg = Dialogo();
  // With no user in the table the first OK creates nothing. It only brings up the confirmation
  // field, and the next OK does the work.
  Entra(*dlg, QStringLiteral("admin"), QStringLiteral("Segredo1"));
  EXPECT_EQ(dlg->result(), 0);
  // The dialog is not shown in this test, so isVisible() would be false whatever happened.
  // isVisibleTo() asks whether the field would appear if the dialog did.
  EXPECT_TRUE(dlg->ediConfirmaSenha->isVisibleTo(dlg.get()));
  EXPECT_EQ(script.script.Last().type, ui::MsgDlgType::Information);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSIUSU")), 0);

  dlg->ediConfirmaSenha->setText(QStringLiteral("Segredo2"));
  // Caught by hand instead of with EXPECT_THROW, so that the text of the message can be compared.
  try {
    dlg->btnOKClick();
    ADD_FAILURE() << "a confirmation that differs is refused";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("A sua confirmação está incorreta."));
  }
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSIUSU")), 0);

  dlg->ediConfirmaSenha->setText(QStringLiteral("Segredo1"));
  // Name and password are still in their fields from the first call, so only the confirmation had
  // to be corrected.
  dlg->btnOKClick();
  ASSERT_EQ(dlg->result(), ui::mrOk) << UltimaMensagem().toStdString();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = 0")).toString(), QStringLiteral("ADMIN"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT BAIXAREC || BAIXADESP FROM TSIUSU WHERE CODUSU = 0")).toString(),
            QStringLiteral("SS"));
  // The digest is made from the name in capitals, as it is stored, not from the "admin" that was
  // typed.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT INTERNO FROM TSIUSU WHERE CODUSU = 0")).toString(),
            DigestSenha(QStringLiteral("ADMIN"), QStringLiteral("Segredo1")));
  // The system user's code is 0, the same value dm holds when nobody is logged in. The name on the
  // next line is what shows that the login took place.
  EXPECT_EQ(dm->CodUsuLogado, 0);
  EXPECT_EQ(dm->NomeUsuLogado, QStringLiteral("ADMIN"));
  EXPECT_EQ(Linhas(QStringLiteral("ADMIN"), QStringLiteral("Datavarro"), QStringLiteral("S")), 1);
}

TEST_P(LoginTest, FirstUserPasswordFollowsTheFormationRules) {
  Parametro(QStringLiteral("TAMMINSENHA"), 6);
  auto dlg = Dialogo();
  // This first call only asks for the confirmation. The confirmation then matches, so the
  // exception below comes from the length: 3 characters where at least 6 are required.
  Entra(*dlg, QStringLiteral("ADMIN"), QStringLiteral("abc"));
  dlg->ediConfirmaSenha->setText(QStringLiteral("abc"));
  EXPECT_THROW(dlg->btnOKClick(), Exception);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSIUSU")), 0);
}

TEST_P(LoginTest, LevelGroupAndUserSwitchTheDatabaseUser) {
  CriaUsuario({1, QStringLiteral("ANA"), QStringLiteral("segredo"), QStringLiteral("NIVEL=101")});
  CriaUsuario({2, QStringLiteral("BIA"), QStringLiteral("segredo"), QStringLiteral("CODGRUPO=5")});
  CriaUsuario({3, QStringLiteral("CAIO"), QStringLiteral("segredo"), QStringLiteral("USER_NAME='CAIO_DB'")});
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO, USER_NAME) VALUES (5, 'G', 'GRUPO_DB')"));
  // The database users of level 101 are settings of the alias.
  auto usuariosDoNivel = [](const QString& sistema, const QString& teste) {
    os::IniFile ini(db::AliasesFile());
    const QString alias = QLatin1String(kAlias);
    if (sistema.isEmpty()) ini.DeleteKey(alias, QLatin1String(db::kAliasUsuarioSistema));
    else ini.WriteString(alias, QLatin1String(db::kAliasUsuarioSistema), sistema);
    if (teste.isEmpty()) ini.DeleteKey(alias, QLatin1String(db::kAliasUsuarioTeste));
    else ini.WriteString(alias, QLatin1String(db::kAliasUsuarioTeste), teste);
  };
  // By default the alias names none: level 101 keeps the connection's user.
  {
    auto dlg = Dialogo();
    Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
    ASSERT_EQ(dlg->result(), ui::mrOk);
    // Without a switch the expected name is the connection's own: the test database's user on the
    // server, none on the other engine.
    EXPECT_EQ(dm->UsuarioBanco, Pg() ? fresh_->Params().user : QString());
    EXPECT_TRUE(dlg->UsuarioConexao.isEmpty());
  }
  if (Pg()) {
    // The server has no such role: the login stops there with the server's
    // error, and the next try starts from a closed connection as before.
    usuariosDoNivel(QStringLiteral("ERP_SIS"), QStringLiteral("ERP_TST"));
    auto dlg = Dialogo();
    EXPECT_THROW(Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo")), db::EDatabaseError);
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_FALSE(dm->dba.Connected());
    EXPECT_TRUE(dlg->UsuarioConexao.isEmpty());
    // The cases below switch to invented database users, which the server would refuse as it did
    // above, so they run only where Pg() is false.
    return;
  }
  // aliasUser is the user the alias connects with, sistema and teste are the two names set for
  // level 101, and esperado is the user the session must end up with. For ANA the alias's user
  // decides: ERP_TESTE leads to the test name, no user to the system name. BIA's name comes from
  // group 5 and CAIO's from his own row.
  struct Caso {
    QString usuario, aliasUser, sistema, teste, esperado;
  } casos[] = {{QStringLiteral("ANA"), QString(), QStringLiteral("ERP_SIS"), QStringLiteral("ERP_TST"), QStringLiteral("ERP_SIS")},
               {QStringLiteral("ANA"), QStringLiteral("ERP_TESTE"), QStringLiteral("ERP_SIS"), QStringLiteral("ERP_TST"),
                QStringLiteral("ERP_TST")},
               // Already one of them (in any case): nothing to switch.
               {QStringLiteral("ANA"), QStringLiteral("erp_sis"), QStringLiteral("ERP_SIS"), QStringLiteral("ERP_TST"),
                QStringLiteral("erp_sis")},
               // A test connection without a test user named stays as it is.
               {QStringLiteral("ANA"), QStringLiteral("ERP_TESTE"), QStringLiteral("ERP_SIS"), QString(),
                QStringLiteral("ERP_TESTE")},
               {QStringLiteral("BIA"), QString(), QString(), QString(), QStringLiteral("GRUPO_DB")},
               {QStringLiteral("CAIO"), QString(), QString(), QString(), QStringLiteral("CAIO_DB")}};
  for (const Caso& c : casos) {
    // The alias and its two keys are written before the dialog is built, and again in every round,
    // so no case depends on the one before it.
    EscreveAlias(QLatin1String(kAlias), c.aliasUser);
    usuariosDoNivel(c.sistema, c.teste);
    auto dlg = Dialogo();
    Entra(*dlg, c.usuario, QStringLiteral("segredo"));
    ASSERT_EQ(dlg->result(), ui::mrOk) << c.usuario.toStdString();
    EXPECT_EQ(dm->UsuarioBanco, c.esperado) << c.usuario.toStdString() << " " << c.aliasUser.toStdString();
    // The new session knows the user too.
    EXPECT_EQ(dm->dba.SessionValue(QStringLiteral("CODUSU")), QString::number(dm->CodUsuLogado));
  }
}

TEST_P(LoginTest, AliasUserWithDollarAsksForTheDatabaseLogin) {
  // On the server the name has to be a real user, since the second login connects with it.
  const QString usuarioBanco = Pg() ? fresh_->Params().user : QStringLiteral("joao");
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), {}});
  QStringList pedidos;
  bool aceita = false;
  // The name goes both ways: it arrives with the text to offer and leaves with the user to connect
  // as. Returning false stands for a cancelled database login.
  TfrmSenha::PedeLoginBanco = [&](QString& usuario, QString& senha) {
    pedidos << usuario;
    if (usuario.isEmpty()) usuario = usuarioBanco;
    senha.clear();
    return aceita;
  };
  EscreveAlias(QLatin1String(kAlias), QStringLiteral("$"));
  auto dlg = Dialogo();
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  // One entry holding an empty string: the question was asked once, with no name to offer because
  // nothing follows the "$".
  EXPECT_EQ(pedidos, QStringList{QString()});
  EXPECT_EQ(dlg->result(), 0) << "a cancelled database login keeps the dialog open";
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_FALSE(dm->dba.Connected());

  EscreveAlias(QLatin1String(kAlias), QLatin1Char('$') + usuarioBanco);
  aceita = true;
  dlg = Dialogo();
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_EQ(pedidos.last(), usuarioBanco) << "prefilled with the alias's name";
  ASSERT_EQ(dlg->result(), ui::mrOk);
  EXPECT_EQ(dm->UsuarioBanco, usuarioBanco);
}

TEST_P(LoginTest, AccessLogIsCreatedWhenMissing) {
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), {}});
  Db().ExecSQL(QStringLiteral("DROP TABLE TSILAC"));
  // The table was dropped with plain SQL behind the catalogue's back, so what the catalogue
  // remembers is discarded. Otherwise the login could take TSILAC as still there.
  Db().Catalog().Invalidate();
  auto dlg = Dialogo();
  Entra(*dlg, QStringLiteral("ANA"), QStringLiteral("segredo"));
  ASSERT_EQ(dlg->result(), ui::mrOk);
  // Discarded again, so that the next check asks the database and does not answer from what was
  // known before the table was created.
  Db().Catalog().Invalidate();
  EXPECT_TRUE(Db().Catalog().TableExists(QStringLiteral("TSILAC")));
  EXPECT_EQ(Linhas(QStringLiteral("ANA"), QStringLiteral("Datavarro"), QStringLiteral("S")), 1);
}

TEST_P(LoginTest, RowsOfOneProgramNeverShareAKey) {
  // The program's own clock: one machine and one server process write
  // rows a second apart.
  TControleAcesso::CarimboAcesso = padrao_;
  TControleAcesso c(*dm);
  c.Usuario = QStringLiteral("ANA");
  c.HostName = QStringLiteral("ESTACAO1");
  c.IP = QStringLiteral("10.0.0.9");
  EXPECT_TRUE(c.GravaAcesso(QStringLiteral("Datavarro")));
  // Written straight after the first, well within the same second on a real clock. Two distinct
  // DHACESSO values therefore mean that the second stamp was moved on.
  EXPECT_TRUE(c.GravaAcesso(QStringLiteral("Datavarro")));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(DISTINCT DHACESSO) FROM TSILAC")), 2);
}

TEST_P(LoginTest, AliasListAndTheRememberedChoice) {
  EscreveAlias(QStringLiteral("xvexy"));
  EscreveAlias(QStringLiteral("OUTRO"));
  EscreveAlias(QStringLiteral("DATAVARRO"));
  // The remembered name is in capitals and the alias in small letters. It is still found, and the
  // list shows the alias as it is written in the file.
  os::SettingsStore::WriteString(QStringLiteral("VEX"), QStringLiteral("BD"), QStringLiteral("XVEXY"));
  auto dlg = Dialogo();
  QStringList itens;
  for (int i = 0; i < dlg->lisAlias->count(); ++i) itens << dlg->lisAlias->itemText(i);
  EXPECT_EQ(itens, (QStringList{QStringLiteral("DATAVARRO"), QLatin1String(kAlias), QStringLiteral("xvexy")}));
  EXPECT_EQ(dlg->lisAlias->currentText(), QStringLiteral("xvexy"));
  EXPECT_TRUE(dlg->lisAlias->isEnabled());
  dlg.reset();
  // A remembered alias that no longer exists must not leave the list without a choice: the first
  // entry is taken.
  os::SettingsStore::WriteString(QStringLiteral("VEX"), QStringLiteral("BD"), QStringLiteral("SUMIU"));
  dlg = Dialogo();
  EXPECT_EQ(dlg->lisAlias->currentText(), QStringLiteral("DATAVARRO"));
}

TEST_P(LoginTest, Screenshot) {
  os::SettingsStore::WriteString(QStringLiteral("VEX"), QStringLiteral("USUARIO"), QStringLiteral("ANA"));
  auto dlg = Dialogo();
  dlg->show();
  // Lets Qt handle the pending show and layout events before the picture is taken.
  QApplication::processEvents();
  const QPixmap foto = dlg->grab();
  EXPECT_FALSE(foto.isNull());
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  // The picture is saved only when the variable names a folder, and for one engine only, so that
  // the two runs do not write the same file. The grab itself is checked on both.
  if (!pasta.isEmpty() && !Pg()) EXPECT_TRUE(dvtest::Foto(foto, QStringLiteral("login.png")));
  dlg->hide();
}

DV_DB_TEST_SUITE(LoginTest);

}  // namespace
