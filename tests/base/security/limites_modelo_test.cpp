// The attempt limits a new data model comes with: the fifth failed login of
// a user within the window blocks the user and the machine, through the
// login dialog itself.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <cmath>

#include "base/security/TSIUsu.h"
#include "base/security/avisoBloqueio.h"
#include "base/security/frmSenha.h"
#include "platform/os/Regional.h"
#include "schema/Schema.h"
#include "tests/base/security/SegurancaTest.h"
#include "base/TovQuery.h"

namespace {

class LimitesModeloTest : public SegurancaTest {
 protected:
  LimitesModeloTest() { limitesDoModelo_ = true; }
  void SetUp() override {
    SegurancaTest::SetUp();
    EnvioAvisoMemoria().Limpa();
  }
  std::unique_ptr<TfrmSenha> Dialogo() {
    auto dlg = std::make_unique<TfrmSenha>();
    dlg->HostName = QStringLiteral("ESTACAO1");
    dlg->IP = QStringLiteral("10.0.0.9");
    return dlg;
  }
  static void Entra(TfrmSenha& dlg, const QString& senha) {
    dlg.ediNomeUsu->setText(QStringLiteral("ANA"));
    dlg.ediSenha->setText(senha);
    dlg.btnOKClick();
  }
  qint64 Bloqueios() { return Linhas(QStringLiteral("ANA"), QStringLiteral("BLOQUEADO"), QStringLiteral("S")); }
};
DV_DB_TEST_SUITE(LimitesModeloTest);

TEST_P(LimitesModeloTest, TheFifthFailureBlocksOnAFreshDataModel) {
  EXPECT_EQ(dm->ParamInteiro(QStringLiteral("LOGMAX")), 4);
  EXPECT_EQ(dm->ParamInteiro(QStringLiteral("LOGTEMP")), 15);
  EXPECT_EQ(dm->ParamInteiro(QStringLiteral("LOGBLOQ")), 1);
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), {}});

  // The dialog itself ends after three tries; the person opens it again.
  auto dlg = Dialogo();
  for (int i = 0; i < 3; ++i) Entra(*dlg, QStringLiteral("errada"));
  dlg = Dialogo();
  Entra(*dlg, QStringLiteral("errada"));
  EXPECT_EQ(Bloqueios(), 0) << "four failures are tolerated";
  Entra(*dlg, QStringLiteral("errada"));
  EXPECT_EQ(Linhas(QStringLiteral("ANA"), QStringLiteral("Datavarro"), QStringLiteral("N")), 5);
  EXPECT_EQ(Bloqueios(), 1);

  // Now the right password is refused too, and the program ends. The
  // person learns until when (the end of the next day) and who may lift it.
  dlg = Dialogo();
  Entra(*dlg, QStringLiteral("segredo"));
  const QString amanha = os::DateToStr(std::floor(dm->DataServidor()) + 1);
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("ANA - ESTACAO1 - 10.0.0.9 Bloqueado!\r\nO bloqueio vale até o fim do dia %1.\r\n"
                           "Antes disso, só um administrador (usuário que pode alterar o cadastro de Usuários, em "
                           "Segurança > Usuários) pode liberar o acesso, com o botão \"Liberar Bloqueio\" no "
                           "usuário ANA.")
                .arg(amanha));
  EXPECT_EQ(dlg->result(), ui::mrCancel);
  EXPECT_TRUE(dlg->Terminar);
  EXPECT_EQ(dm->CodUsuLogado, 0);
  // The error log keeps the refusal as it was.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILOG WHERE DESCRICAO = "
                                            "'ANA - ESTACAO1 - 10.0.0.9 Bloqueado!IP: 10.0.0.9 Datavarro'"))
                .toInt(),
            1);
}

// An administrator lifts the block in the users screen: the user logs in at
// once, from the machine where the block was written too, and has his full
// number of attempts again. Whoever may not alter users cannot lift it.
TEST_P(LimitesModeloTest, AnAdministratorLiftsTheBlockInTheUsersScreen) {
  CriaUsuario({7, QStringLiteral("ANA"), QStringLiteral("segredo"), {}});
  auto dlg = Dialogo();
  for (int i = 0; i < 3; ++i) Entra(*dlg, QStringLiteral("errada"));
  dlg = Dialogo();
  for (int i = 0; i < 2; ++i) Entra(*dlg, QStringLiteral("errada"));
  ASSERT_EQ(Bloqueios(), 1);

  TfTSIUsu usuarios;
  ASSERT_TRUE(usuarios.dsetSingle->Locate({QStringLiteral("CODUSU")}, {7}));
  usuarios.SetPodeAlterar(false);
  usuarios.AtualizaControles();
  EXPECT_FALSE(usuarios.btnLiberarBloqueio->isEnabled());
  EXPECT_THROW(usuarios.btnLiberarBloqueioClick(), Exception);
  EXPECT_EQ(Bloqueios(), 1);

  usuarios.SetPodeAlterar(true);
  usuarios.AtualizaControles();
  ASSERT_TRUE(usuarios.btnLiberarBloqueio->isEnabled());
  usuarios.btnLiberarBloqueio->click();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Bloqueio do usuário ANA liberado."));
  EXPECT_EQ(Bloqueios(), 0);
  // The rows stay in the log, marked.
  EXPECT_EQ(Linhas(QStringLiteral("ANA"), QStringLiteral("DESBLOQUEADO"), QStringLiteral("S")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("ANA"), QStringLiteral("DESBLOQUEADO"), QStringLiteral("N")), 5);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILOG WHERE DESCRICAO LIKE "
                                            "'Bloqueio do usuário ANA liberado%'"))
                .toInt(),
            1);
  usuarios.btnLiberarBloqueio->click();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("O usuário ANA não está bloqueado."));

  // One wrong password does not block again: the count starts over.
  dlg = Dialogo();
  Entra(*dlg, QStringLiteral("errada"));
  EXPECT_EQ(Bloqueios(), 0);
  Entra(*dlg, QStringLiteral("segredo"));
  EXPECT_EQ(dlg->result(), ui::mrOk);
  EXPECT_EQ(dm->CodUsuLogado, 7);
}

// A database that had its own limits before the model brought them keeps
// them, and takes the model's file without a conflict.
TEST_P(LimitesModeloTest, AnInstallationsOwnLimitsAreKept) {
  Db().ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE IN ('LOGMAX', 'LOGTEMP', 'LOGBLOQ')"));
  Db().ExecSQL(QStringLiteral("DELETE FROM DVSCHEMA WHERE ARQUIVO = '190_limites_acesso.sql'"));
  Parametro(QStringLiteral("LOGMAX"), 9);
  EXPECT_EQ(schema::UpdateDataModel(Db()), 1);
  EXPECT_EQ(dm->ParamInteiro(QStringLiteral("LOGMAX")), 9);
  EXPECT_EQ(dm->ParamInteiro(QStringLiteral("LOGTEMP")), 15);
  EXPECT_EQ(dm->ParamInteiro(QStringLiteral("LOGBLOQ")), 1);
}

}  // namespace
