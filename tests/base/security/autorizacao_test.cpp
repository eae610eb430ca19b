// The password checks outside the main login: the secondary login, the
// manager's authorisation and the seller functions, the central data
// module's user check, the password change, and the data-sync parameters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include "base/security/frmAltSenha.h"
#include "base/security/frmSenha2.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "platform/os/SettingsStore.h"
#include "tests/base/security/SegurancaTest.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

// Drives the password dialogs and the data module's own checks against a test database, then
// compares the message, the dialog result and the state left in dm. SetUp creates ANA and BIA,
// both with the password segredo, gives the station a fixed name and address, and makes ANA the
// current user, so an unchanged CodUsuLogado reads 1. The login tests type into the fields and
// call btnOKClick through Clica without showing a window; the seller functions open a modal dialog
// themselves, so their answers are queued beforehand. The hook that ends the program is replaced
// by a counter, and TearDown puts it back.
class AutorizacaoTest : public SegurancaTest {
 protected:
  void SetUp() override {
    SegurancaTest::SetUp();
    // The hook is static and outlives the fixture. Left as it was, a refused login would run the
    // previous hook inside the test process; the lambda holds this, so it is valid only while this
    // fixture lives.
    TfrmSenha2::TerminaAplicacao = [this] { ++terminos; };
    CriaUsuario({1, QStringLiteral("ANA"), QStringLiteral("segredo"), QStringLiteral("NOMEUSUCPLT='ANA MARIA'")});
    CriaUsuario({2, QStringLiteral("BIA"), QStringLiteral("segredo"), {}});
    dm->HostName = QStringLiteral("ESTACAO1");
    dm->IP = QStringLiteral("10.0.0.9");
    dm->SetaUsuarioLogado(1);
  }
  void TearDown() override {
    // Must happen before the fixture is destroyed, or the static hook would keep a lambda pointing
    // at a dead object and the next test would save that one as the default.
    TfrmSenha2::TerminaAplicacao = terminaPadrao_;
    SegurancaTest::TearDown();
  }
  // floor drops the time of day before the days are taken off, so Data(0) is today and Data(1)
  // yesterday whatever the hour. With Agora() at 45000.75, Data(1) converts day 44999.
  QString Data(int diasAtras) {
    return os::ToQDate(std::floor(Agora()) - diasAtras).toString(QStringLiteral("yyyy-MM-dd"));
  }
  // A template because it serves two dialog classes with the same field names. The OK handler is
  // called directly, so no event loop is needed. The result is the text of the error raised, empty
  // when there is none; a message the dialog shows by itself does not come back here and is read
  // from script.script.
  template <class Dlg>
  static QString Clica(Dlg& dlg, const QString& nome, const QString& senha) {
    dlg.ediNomeUsu->setText(nome);
    dlg.ediSenha->setText(senha);
    return MensagemDe([&] { dlg.btnOKClick(); });
  }
  int terminos = 0;

 private:
  // Initialised when the fixture is constructed, which is before SetUp replaces the hook, so it
  // holds the previous value.
  std::function<void()> terminaPadrao_ = TfrmSenha2::TerminaAplicacao;
};

// ---- secondary login ----------------------------------------------------------------

TEST_P(AutorizacaoTest, SecondaryLoginSwitchesUserOnTheSameConnection) {
  // ANA sends by her own account; BIA has none.
  Db().ExecSQL(QStringLiteral("UPDATE TSIUSU SET SERVIDORSMTP = 'smtp.ana.com', TIPOSMTP = 'N' WHERE CODUSU = 1"));
  ParametroTexto(QStringLiteral("EMAILSERVSMTP"), QStringLiteral("smtp.empresa.com"));
  dm->SetaUsuarioSMTP();
  // Checks that ANA's own server is really loaded; otherwise finding the field empty after the
  // switch would prove nothing.
  ASSERT_EQ(dm->ConfigSMTP.ServidorSMTP, QStringLiteral("smtp.ana.com"));
  const quint64 geracao = dm->dba.Generation();
  // An entry left over from ANA's session, so that the empty list after the login shows it was
  // cleared.
  dm->ListaAcessos << QStringLiteral("TFRMX=111111");
  TfrmSenha2 dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Acesso ao  Datavarro"));
  EXPECT_EQ(dm->dba.Generation(), geracao) << "opening the dialog leaves the connection alone";
  EXPECT_EQ(Clica(dlg, QStringLiteral("BIA"), QStringLiteral("segredo")), QString());
  EXPECT_EQ(dlg.result(), ui::mrOk);
  EXPECT_EQ(dm->CodUsuLogado, 2);
  EXPECT_EQ(dm->SenhaUsuLogado, QStringLiteral("segredo"));
  EXPECT_TRUE(dm->ListaAcessos.isEmpty());
  EXPECT_TRUE(dm->ConfigSMTP.ServidorSMTP.isEmpty()) << "nothing of ANA's e-mail account stays";
  // BIA has no server of her own, so the client falls back to the general EMAILSERVSMTP parameter.
  EXPECT_EQ(dm->SmtpClient.Host, QStringLiteral("smtp.empresa.com"));
  EXPECT_EQ(dm->dba.Generation(), geracao) << "same alias: same connection";
  EXPECT_EQ(terminos, 0);
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("VEX"), QStringLiteral("USUARIO")), QStringLiteral("BIA"));
}

TEST_P(AutorizacaoTest, SecondaryLoginRefusalsAndItsEnd) {
  // The limit date is yesterday, so CAIO's access has already run out although his password is
  // right.
  CriaUsuario({3, QStringLiteral("CAIO"), QStringLiteral("segredo"), QStringLiteral("DTLIMACESSO='%1'").arg(Data(1))});
  TfrmSenha2 dlg;
  // An unknown name and a wrong password give the same wording, so the message does not tell which
  // of the two was wrong.
  EXPECT_EQ(Clica(dlg, QStringLiteral("NINGUEM"), QStringLiteral("segredo")),
            QStringLiteral("Usuário/Senha \"NINGUEM\" com senha inválida!"));
  EXPECT_EQ(Clica(dlg, QStringLiteral("BIA"), QStringLiteral("errada")),
            QStringLiteral("Usuário/Senha \"BIA\" com senha inválida!"));
  // The expired user counts as an attempt too: NINGUEM, BIA and CAIO make three refusals, and the
  // next OK is the fourth.
  EXPECT_EQ(Clica(dlg, QStringLiteral("CAIO"), QStringLiteral("segredo")), QStringLiteral("Data Limite de acesso expirada!"));
  EXPECT_EQ(dm->CodUsuLogado, 1);
  // The result is still the initial 0: a refusal leaves the dialog open for another try.
  EXPECT_EQ(dlg.result(), 0);
  // The fourth OK is turned down even with the right password. Clica returns an empty text because
  // the notice is shown by the dialog and not raised as an error, hence the look at the script
  // below.
  EXPECT_EQ(Clica(dlg, QStringLiteral("BIA"), QStringLiteral("segredo")), QString());
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Número de tentativas excedido! Seu GERENTE será notificado."));
  EXPECT_EQ(dlg.result(), ui::mrCancel);
  EXPECT_EQ(dm->CodUsuLogado, 1);
  EXPECT_EQ(terminos, 1) << "closing before a successful login ends the program";

  // A dialog dismissed without a single attempt also ends the program, which takes the counter
  // from 1 to 2.
  TfrmSenha2 outro;
  outro.reject();
  EXPECT_EQ(terminos, 2);
}

// Callers that authorise on the current connection hide the alias row; the
// dialog loses exactly the row's height and gets it back.
TEST_P(AutorizacaoTest, SecondaryLoginHidesAndShowsTheAliasRow) {
  TfrmSenha2 dlg;
  const int altura = dlg.height();
  const int linha = dlg.pnlAlias->sizeHint().height();
  // With a row height of 0 the height comparisons below would hold even if nothing shrank.
  ASSERT_GT(linha, 0);
  dlg.MostraAlias(false);
  // isHidden is asked because the dialog itself is never shown: isVisible would be false for its
  // children in either state.
  EXPECT_TRUE(dlg.pnlAlias->isHidden());
  EXPECT_TRUE(dlg.labBD->isHidden());
  EXPECT_TRUE(dlg.lisAlias->isHidden());
  EXPECT_EQ(dlg.height(), altura - linha);
  dlg.MostraAlias(false);
  EXPECT_EQ(dlg.height(), altura - linha) << "hiding twice shrinks once";
  dlg.MostraAlias(true);
  EXPECT_FALSE(dlg.pnlAlias->isHidden());
  EXPECT_EQ(dlg.height(), altura);
}

TEST_P(AutorizacaoTest, SecondaryLoginCountsFailuresAndHonoursBlocks) {
  // With LOGMAX at 1, the two wrong passwords below go one past the limit, which is enough for the
  // user's row to be marked as blocked.
  Parametro(QStringLiteral("LOGMAX"), 1);
  Parametro(QStringLiteral("LOGBLOQ"), 1);
  TfrmSenha2 dlg;
  Clica(dlg, QStringLiteral("BIA"), QStringLiteral("errada"));
  Clica(dlg, QStringLiteral("BIA"), QStringLiteral("errada"));
  EXPECT_EQ(Linhas(QStringLiteral("BIA"), QStringLiteral("BLOQUEADO"), QStringLiteral("S")), 1);
  // Both failures are recorded with the station's HostName, the one set in SetUp.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILAC WHERE HOSTNAME = 'ESTACAO1' AND SUCESSO = 'N'")), 2);
  // The right password does not lift the block, and ANA stays the current user.
  EXPECT_TRUE(Clica(dlg, QStringLiteral("BIA"), QStringLiteral("segredo"))
                  .startsWith(QStringLiteral("BIA - ESTACAO1 - 10.0.0.9 Bloqueado!\r\nO bloqueio vale até o fim do dia ")));
  EXPECT_EQ(dm->CodUsuLogado, 1);
}

// ---- manager's authorisation ------------------------------------------------------------

TEST_P(AutorizacaoTest, ManagerModesDecideWhoMayAuthorise) {
  CriaUsuario({0, QStringLiteral("ZERO"), QStringLiteral("segredo"), {}});
  // XE shows that the letter E is found inside CONTACESSO and need not stand alone. E opens the
  // stock mode and, in the next user, Y opens the cashier mode; neither serves for the other.
  CriaUsuario({10, QStringLiteral("GE"), QStringLiteral("segredo"), QStringLiteral("CONTACESSO='XE'")});
  CriaUsuario({11, QStringLiteral("GC"), QStringLiteral("segredo"), QStringLiteral("CONTACESSO='Y'")});
  CriaUsuario({12, QStringLiteral("VEND"), QStringLiteral("segredo"), QStringLiteral("CODFUNC=40")});
  CriaUsuario({13, QStringLiteral("FUNC"), QStringLiteral("segredo"), QStringLiteral("CODFUNC=41")});
  CriaUsuario({14, QStringLiteral("NOFUNC"), QStringLiteral("segredo"), QStringLiteral("CODFUNC=0")});
  // Links employee 40, who is VEND, to seller 3. Employee 41 gets no row here, so FUNC has an
  // employee but is no seller and is refused in seller mode.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFVEN (CODVEND, CODFUNC) VALUES (3, 40)"));
  const QString nao = QStringLiteral("Usuário não autorizado! Informando a GERÊNCIA.");
  const QString naoVend = QStringLiteral("Usuário não autorizado (VENDEDOR)! Informando a GERÊNCIA.");
  enum Modo { Estoque, Caixa, Vendedor };
  // An empty erro means the user is authorised. codVend is what the dialog must hand back: 3 for
  // VEND, found through his employee code, and 0 in the other cases, accepted or not.
  struct Caso {
    Modo modo;
    QString usuario, senha, erro;
    qint64 codVend;
  } casos[] = {
      {Estoque, QStringLiteral("ZERO"), QStringLiteral("segredo"), {}, 0},
      {Estoque, QStringLiteral("GE"), QStringLiteral("segredo"), {}, 0},
      {Estoque, QStringLiteral("GC"), QStringLiteral("segredo"), nao, 0},
      // Rights are told only to whoever knows the password.
      {Estoque, QStringLiteral("GC"), QStringLiteral("errada"), QStringLiteral("Usuário/Senha \"GC\" com senha inválida!"), 0},
      {Estoque, QStringLiteral("NINGUEM"), QStringLiteral("x"), QStringLiteral("Usuário/Senha \"NINGUEM\" com senha inválida!"), 0},
      {Caixa, QStringLiteral("GC"), QStringLiteral("segredo"), {}, 0},
      {Caixa, QStringLiteral("ZERO"), QStringLiteral("segredo"), nao, 0},
      {Caixa, QStringLiteral("GE"), QStringLiteral("segredo"), nao, 0},
      {Vendedor, QStringLiteral("VEND"), QStringLiteral("segredo"), {}, 3},
      {Vendedor, QStringLiteral("ZERO"), QStringLiteral("segredo"), {}, 0},
      {Vendedor, QStringLiteral("FUNC"), QStringLiteral("segredo"), naoVend, 0},
      // A user without an employee passes, with no seller code.
      {Vendedor, QStringLiteral("NOFUNC"), QStringLiteral("segredo"), {}, 0},
  };
  const quint64 geracao = dm->dba.Generation();
  for (const Caso& c : casos) {
    // A new dialog for each case, so neither the mode nor the number of tries carries over. The
    // stock cases call no setter because that is the mode a new dialog starts in.
    TfrmSenhaGerenteEstoque dlg;
    if (c.modo == Caixa) dlg.SetGerenteCaixa(true);
    if (c.modo == Vendedor) dlg.SetVendedor(true);
    // Called by hand since the dialog is never shown. It comes after the mode is set, as the
    // caption depends on the mode, and before the fields are filled, as it empties the user name.
    dlg.FormShow();
    EXPECT_EQ(Clica(dlg, c.usuario, c.senha), c.erro) << c.usuario.toStdString() << " mode " << c.modo;
    EXPECT_EQ(dlg.result(), c.erro.isEmpty() ? ui::mrOk : 0) << c.usuario.toStdString();
    EXPECT_EQ(dlg.CodVend, c.codVend) << c.usuario.toStdString();
  }
  EXPECT_EQ(dm->CodUsuLogado, 1) << "the current user stays";
  EXPECT_EQ(dm->dba.Generation(), geracao) << "the connection stays";
  EXPECT_EQ(terminos, 0);
}

TEST_P(AutorizacaoTest, ManagerDialogCaptionsShowAndTries) {
  CriaUsuario({10, QStringLiteral("GE"), QStringLiteral("segredo"), QStringLiteral("CONTACESSO='E'")});
  TfrmSenhaGerenteEstoque dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Gerente Estoque Datavarro"));
  EXPECT_FALSE(dlg.lisAlias->isVisibleTo(&dlg));
  dlg.SetGerenteCaixa(true);
  // Text left in the field on purpose, to see FormShow empty it.
  dlg.ediNomeUsu->setText(QStringLiteral("X"));
  dlg.FormShow();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Gerente de Caixa"));
  EXPECT_TRUE(dlg.ediNomeUsu->text().isEmpty());
  dlg.SetGerenteCaixa(false);  // switching one mode off turns the others on
  EXPECT_TRUE(dlg.GerenteEstoque && dlg.Vendedor && !dlg.GerenteCaixa);

  TfrmSenhaGerenteEstoque tres;
  tres.FormShow();
  // Three wrong passwords use up the tries. Unlike the secondary login, the fourth OK then shows
  // no notice and does not end the program, and the right password no longer helps.
  for (int i = 0; i < 3; ++i) Clica(tres, QStringLiteral("GE"), QStringLiteral("errada"));
  // Taken after the three refusals, so that a message shown by the fourth OK would change the
  // count.
  const size_t mostrados = script.script.shown.size();
  EXPECT_EQ(Clica(tres, QStringLiteral("GE"), QStringLiteral("segredo")), QString());
  EXPECT_EQ(tres.result(), ui::mrCancel) << "the fourth OK cancels, silently";
  EXPECT_EQ(script.script.shown.size(), mostrados);
  EXPECT_EQ(terminos, 0);
}

TEST_P(AutorizacaoTest, SellerFunctionsAskOnlyForSellers) {
  CriaUsuario({12, QStringLiteral("VEND"), QStringLiteral("segredo"), QStringLiteral("CODFUNC=40")});
  CriaUsuario({15, QStringLiteral("SUPORTE"), QStringLiteral("segredo"), QStringLiteral("CODFUNC=42;EMAIL='x@tovrela.com'")});
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFVEN (CODVEND, CODFUNC) VALUES (3, 40)"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFVEN (CODVEND, CODFUNC) VALUES (4, 42)"));
  // Answers the dialog once it runs modally.
  auto responde = [](const QString& nome, const QString& senha) {
    // Queued before the call under test, because that call blocks in the modal dialog's event loop
    // and the timer fires from inside it. The name and password are captured by value, as responde
    // has returned by then.
    QTimer::singleShot(0, [nome, senha] {
      auto* dlg = qobject_cast<TfrmSenhaGerenteEstoque*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      // An empty name stands for a user who dismisses the dialog.
      if (nome.isEmpty()) {
        dlg->reject();
        return;
      }
      dlg->ediNomeUsu->setText(nome);
      dlg->ediSenha->setText(senha);
      dlg->btnOKClick();
    });
  };
  dm->SetaUsuarioLogado(0);
  // No answer is queued for this call or the next: a dialog opened here would wait with nothing to
  // close it.
  EXPECT_EQ(AutorizaVendedorUsuario(), 0) << "user 0 is never asked";
  dm->SetaUsuarioLogado(1);
  EXPECT_EQ(AutorizaVendedorUsuario(), 0) << "a user who is no seller is not asked";
  // Being a seller is decided by TGFVEN alone, whatever the user's e-mail.
  dm->SetaUsuarioLogado(15);
  responde(QStringLiteral("SUPORTE"), QStringLiteral("segredo"));
  // Employee 42 belongs to seller 4 in TGFVEN.
  EXPECT_EQ(AutorizaVendedorUsuario(), 4);
  dm->SetaUsuarioLogado(12);
  responde(QStringLiteral("VEND"), QStringLiteral("segredo"));
  EXPECT_EQ(AutorizaVendedorUsuario(), 3);
  responde(QString(), QString());
  // Dismissal gives -1, which callers must keep apart from 0: 0 means the action may go on without
  // a seller code.
  EXPECT_EQ(AutorizaVendedorUsuario(), -1);
  responde(QString(), QString());
  EXPECT_EQ(AutorizaVendedor(), -1);
  CriaUsuario({14, QStringLiteral("NOFUNC"), QStringLiteral("segredo"), QStringLiteral("CODFUNC=0")});
  responde(QStringLiteral("NOFUNC"), QStringLiteral("segredo"));
  EXPECT_EQ(AutorizaVendedor(), 0) << "a user without an employee authorises as seller 0";
}

// ---- the central data module's user check ----------------------------------------------

TEST_P(AutorizacaoTest, UserCheckAcceptsOnlyTheRightPassword) {
  CriaUsuario({3, QStringLiteral("CAIO"), QStringLiteral("segredo"), QStringLiteral("DTLIMACESSO='%1'").arg(Data(1))});
  // The limit is today. DUDA still passes below, so the limit date itself is the last day of
  // access, while CAIO's, one day earlier, is over.
  CriaUsuario({4, QStringLiteral("DUDA"), QStringLiteral("segredo"), QStringLiteral("DTLIMACESSO='%1'").arg(Data(0))});
  const QString invalidos = QStringLiteral("Usuário/Senha inválidos!");
  // Blanks around the name and the password are ignored.
  EXPECT_EQ(MensagemDe([&] { dm->ValidaUsuarioSenha(QStringLiteral(" BIA "), QStringLiteral(" segredo")); }), QString());
  EXPECT_EQ(Q("queSenha").FieldByName(QStringLiteral("CODUSU")).AsInteger(), 2) << "the user's row stays current";
  EXPECT_EQ(MensagemDe([&] { dm->ValidaUsuarioSenha(QStringLiteral("BIA"), QStringLiteral("errada")); }), invalidos);
  EXPECT_EQ(MensagemDe([&] { dm->ValidaUsuarioSenha(QStringLiteral("NINGUEM"), QStringLiteral("segredo")); }), invalidos);
  // CAIO has expired as well, but with a wrong password he gets the general refusal; the expiry is
  // told only once the password is right.
  EXPECT_EQ(MensagemDe([&] { dm->ValidaUsuarioSenha(QStringLiteral("CAIO"), QStringLiteral("errada")); }), invalidos);
  EXPECT_EQ(MensagemDe([&] { dm->ValidaUsuarioSenha(QStringLiteral("CAIO"), QStringLiteral("segredo")); }),
            QStringLiteral("Usuário \"CAIO\" com data limite de acesso expirada!"));
  EXPECT_EQ(MensagemDe([&] { dm->ValidaUsuarioSenha(QStringLiteral("DUDA"), QStringLiteral("segredo")); }), QString());
  EXPECT_EQ(dm->CodUsuLogado, 1) << "the check changes no current user";
}

TEST_P(AutorizacaoTest, UserCheckIsLimitedLikeTheLogin) {
  Parametro(QStringLiteral("LOGMAX"), 2);
  Parametro(QStringLiteral("LOGBLOQ"), 1);
  // Three failures against a LOGMAX of 2. They are counted by user in the data module, with no
  // dialog involved, and the right password that follows meets the block.
  for (int i = 0; i < 3; ++i) EXPECT_THROW(dm->ValidaUsuarioSenha(QStringLiteral("BIA"), QStringLiteral("x")), Exception);
  EXPECT_EQ(MensagemDe([&] { dm->ValidaUsuarioSenha(QStringLiteral("BIA"), QStringLiteral("segredo")); }),
            QStringLiteral("BIA - ESTACAO1 - 10.0.0.9 Bloqueado!"));
}

// ---- password change --------------------------------------------------------------------

TEST_P(AutorizacaoTest, PasswordChangeRefusals) {
  // The length rule: nova1 has 5 characters and fails, while xmarx9 has exactly 6 and gets as far
  // as the name rule.
  Parametro(QStringLiteral("TAMMINSENHA"), 6);
  // The name rule: xmarx9 contains MAR, three letters in a row from the full name ANA MARIA, in
  // another case. The login name ANA does not occur in it, so the full name must be compared too.
  Parametro(QStringLiteral("QTDDIGSEQNOME"), 3);
  // Each case breaks one rule and keeps to the others, so the message shows which rule fired. In
  // the first, the new password equals the old one only after its blanks are trimmed.
  struct Caso {
    QString antiga, nova, repete, erro;
  } casos[] = {
      {QStringLiteral("segredo"), QStringLiteral(" segredo "), QStringLiteral("segredo"),
       QStringLiteral("A senha nova deve ser diferente da antiga")},
      {QStringLiteral("segredo"), QStringLiteral("novinha1"), QStringLiteral("novinha2"),
       QStringLiteral("A sua confirmação está incorreta.")},
      {QStringLiteral("errada"), QStringLiteral("novinha1"), QStringLiteral("novinha1"),
       QStringLiteral("Digite a senha antiga corretamente.")},
      {QStringLiteral("segredo"), QStringLiteral("nova1"), QStringLiteral("nova1"),
       QStringLiteral("A Senha deve ser composta de no mínimo 6 dígitos.")},
      {QStringLiteral("segredo"), QStringLiteral("xmarx9"), QStringLiteral("xmarx9"),
       QStringLiteral("Senha contem pedaço do Nome.")},
  };
  // Read once before the loop and compared after it, so a refused change that wrote to the row
  // would show.
  const QString antes = Db().SelectValue(QStringLiteral("SELECT INTERNO FROM TSIUSU WHERE CODUSU = 1")).toString();
  for (const Caso& c : casos) {
    TfrmAltSenha dlg;
    dlg.ediSenhaAnt->setText(c.antiga);
    dlg.ediSenhaNova->setText(c.nova);
    dlg.ediSenhaRep->setText(c.repete);
    EXPECT_EQ(MensagemDe([&] { dlg.btnOKClick(); }), c.erro);
    EXPECT_EQ(dlg.result(), 0);
  }
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT INTERNO FROM TSIUSU WHERE CODUSU = 1")).toString(), antes);
}

TEST_P(AutorizacaoTest, PasswordChangeStoresTheNewDigest) {
  TfrmAltSenha dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Alteração de Senha"));
  dlg.ediSenhaAnt->setText(QStringLiteral("segredo"));
  // The blanks are trimmed before the comparison with the repeated password, and the digest
  // checked below is that of the trimmed text.
  dlg.ediSenhaNova->setText(QStringLiteral(" outra123 "));
  dlg.ediSenhaRep->setText(QStringLiteral("outra123"));
  EXPECT_EQ(MensagemDe([&] { dlg.btnOKClick(); }), QString());
  EXPECT_EQ(dlg.result(), ui::mrOk);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("A sua senha foi alterada !"));
  // The login name goes into the digest together with the password, so the same password gives
  // another value for another user.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT INTERNO FROM TSIUSU WHERE CODUSU = 1")).toString(),
            DigestSenha(QStringLiteral("ANA"), QStringLiteral("outra123")));
  db::Query q(nullptr, &Db());
  q.SQL << QStringLiteral("SELECT DTULTIMASENHA FROM TSIUSU WHERE CODUSU = 1");
  q.Open();
  // The date of the change is stored without a time of day.
  EXPECT_EQ(q.Fields(0).AsDateTime(), std::floor(Agora()));
  // The copy in memory has to follow the table, or the session would go on holding the old digest.
  EXPECT_EQ(dm->InternoUsuLogado, DigestSenha(QStringLiteral("ANA"), QStringLiteral("outra123")));
  EXPECT_NO_THROW(dm->ValidaUsuarioSenha(QStringLiteral("ANA"), QStringLiteral("outra123")));
}

// ---- data-sync parameters ---------------------------------------------------------------

TEST_P(AutorizacaoTest, DataSyncParameterOfTheGeneralRow) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TSDPAR (CHAVE, CODUSU, TEXTO) VALUES ('NOME', 0, 'GERAL')"));
  // SO1 exists only for user 1, who is the one logged in.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSDPAR (CHAVE, CODUSU, TEXTO) VALUES ('SO1', 1, 'DO USUARIO')"));
  EXPECT_EQ(dm->ParamTextoTSDPAR(QStringLiteral("NOME")), QStringLiteral("GERAL"));
  // The user's own row is not looked at: only the row of CODUSU 0 counts, and a key without one
  // raises an error instead of giving an empty text.
  EXPECT_THROW(dm->ParamTextoTSDPAR(QStringLiteral("SO1")), Exception);
  EXPECT_THROW(dm->ParamTextoTSDPAR(QStringLiteral("NADA")), Exception);
}

DV_DB_TEST_SUITE(AutorizacaoTest);

}  // namespace
