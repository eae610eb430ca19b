// The users screen end to end: a new user with his password, letters and
// SMTP password; rights copied from a user who holds more than the
// operator; his partner moved; the user deleted with everything of his own.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovEdit.h"
#include "base/dmEmail.h"
#include "base/security/TSIUsu.h"
#include "base/security/frmCopiarPersonalizacao.h"
#include "base/security/senha.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Erros.h"

namespace {

class UsersBudgetsE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // The installation's key of e-mail passwords goes to a folder of the test.
    qputenv("XDG_CONFIG_HOME", configuracao_.path().toUtf8());
    Exec("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (3, 'BALCAO')");
    Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, AUTOMATICO, ULTCOD) VALUES ('TSIUSU', 1, 'S', 6)");
    Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (5, 'OPERADOR', 'x', 3)");
    Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (6, 'MODELO', 'x', 3)");
    for (int parc : {10, 20})
      Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (:C, 'PARCEIRO')"),
                   {{QStringLiteral("C"), {parc, db::FieldType::Integer}}});
  }
  void TearDown() override {
    qunsetenv("XDG_CONFIG_HOME");
    DmTSITest::TearDown();
  }
  QTemporaryDir configuracao_;
  void Exec(const char* sql) { Db().ExecSQL(QString::fromUtf8(sql)); }
  QVariant Valor(const char* sql) { return Db().SelectValue(QString::fromUtf8(sql)); }
  int Conta(const char* sql) { return Valor(sql).toInt(); }
  void FotoUsuarios(QWidget& w) {
    const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
    if (pasta.isEmpty() || GetParam() != db::Engine::SQLite) return;
    QDir().mkpath(pasta);
    w.resize(1100, 760);
    dvtest::Foto(w, QStringLiteral("usuarios.png"));
  }
};
DV_DB_TEST_SUITE(UsersBudgetsE2E);

TEST_P(UsersBudgetsE2E, CreateCopyMovePartnerAndDeleteAUser) {
  TfTSIUsu f;
  db::DataSet& d = *f.dsetSingle;

  // 1. JOSE: the default letters, a password stored as its digest, a
  //    five-character SMTP password stored scrambled and never shown.
  d.Append();
  d.FieldByName(QStringLiteral("NOMEUSU")).SetText(QStringLiteral("jose"));
  d.FieldByName(QStringLiteral("CODGRUPO")).SetAsInteger(3);
  d.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(10);
  f.dsetSingleINTERNOSetText(QStringLiteral("Pedra123"));
  f.edtSenha->setText(QStringLiteral("abcde"));
  emit f.edtSenha->textEdited(f.edtSenha->text());
  d.Post();
  FotoUsuarios(f);

  EXPECT_EQ(Valor("SELECT CODUSU FROM TSIUSU WHERE NOMEUSU = 'JOSE'").toInt(), 7);
  EXPECT_EQ(Valor("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = 7").toString(), QStringLiteral("VOCRDXZM"));
  EXPECT_EQ(Valor("SELECT COALESCE(CONTAKEP, '') FROM TSIUSU WHERE CODUSU = 7").toString(), QString());
  const QString interno = Valor("SELECT INTERNO FROM TSIUSU WHERE CODUSU = 7").toString();
  EXPECT_EQ(interno, DigestSenha(QStringLiteral("JOSE"), QStringLiteral("Pedra123")));
  EXPECT_TRUE(SenhaConfere(interno, QStringLiteral("JOSE"), QStringLiteral("Pedra123")));
  // Encrypted with this installation's key (tests/base/email_test.cpp).
  const QString smtp = Valor("SELECT SENHASMTP FROM TSIUSU WHERE CODUSU = 7").toString();
  EXPECT_TRUE(smtp.startsWith(QStringLiteral("DV1:"))) << smtp.toStdString();
  EXPECT_EQ(DesembaralhaSenhaSMTP(smtp), QStringLiteral("abcde"));
  EXPECT_TRUE(f.edtSenha->text().isEmpty());
  EXPECT_EQ(f.labSenhaSMTPGravada->text(), QStringLiteral("Senha gravada"));
  // Neither secret leaves the screen in a listing or an export.
  EXPECT_TRUE(d.FieldByName(QStringLiteral("INTERNO")).Secreto);
  EXPECT_TRUE(d.FieldByName(QStringLiteral("SENHASMTP")).Secreto);
  // The new user's partner is marked as a user's.
  EXPECT_EQ(Valor("SELECT USUARIO FROM TGFPAR WHERE CODPARC = 10").toString(), QStringLiteral("S"));

  // 2. The operator (user 5, group 3) may insert and consult entry 3406 and
  //    has nothing on 4991; the model user 6 holds everything on both.
  Exec("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO) VALUES (3, 0, '3406', 11)");
  Exec("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO) VALUES (0, 6, '3406', 77)");
  Exec("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO) VALUES (0, 6, '4991', 77)");
  dm->CodUsuLogado = 5;
  dm->CodGrupoUsu = 3;
  ASSERT_TRUE(d.Locate({QStringLiteral("CODUSU")}, {7}));
  f.MostraDialogoCopia = [](TfrmCopiarPersonalizacao& dlg) {
    dlg.PesUSU->SetText(QStringLiteral("6"));
    return static_cast<int>(ui::mrOk);
  };
  f.btnCopiarAcClick();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Cópia concluída com sucesso."));
  EXPECT_EQ(Valor("SELECT TIPOACESSO FROM TSIPER WHERE CODUSU = 7 AND PERMISSAO = '3406'").toInt(), 11);
  EXPECT_EQ(Valor("SELECT TIPOACESSO FROM TSIPER WHERE CODUSU = 7 AND PERMISSAO = '4991'").toInt(), 0);
  EXPECT_EQ(Valor("SELECT TIPOACESSO FROM TSIPER WHERE CODUSU = 6 AND PERMISSAO = '4991'").toInt(), 77);

  // 3. JOSE's partner moves from 10 to 20; the control then stays read-only.
  d.Edit();
  d.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(20);
  d.Post();
  EXPECT_EQ(Valor("SELECT USUARIO FROM TGFPAR WHERE CODPARC = 10").toString(), QStringLiteral("N"));
  EXPECT_EQ(Valor("SELECT USUARIO FROM TGFPAR WHERE CODPARC = 20").toString(), QStringLiteral("S"));
  EXPECT_TRUE(f.ediParceiro->isReadOnly());

  // 4. Deleting JOSE removes what was his alone and frees his partner.
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('LOCALPADRAO', 7, 1)");
  Exec("UPDATE TSIPAR SET INTEIRO = 9 WHERE CHAVE = 'DIASFUTURO' AND CODUSU = 0");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('OUTRA', 7, 'S')");
  Exec("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME) VALUES ('RELVEN0007', 1, 900, 'MEU')");
  Exec("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME) VALUES ('RELVEN0070', 1, 901, 'OUTRO')");
  Exec("INSERT INTO TSICONF (CODUSU, FORM, CONF) VALUES (7, 'TFTSIUSUP', 'Ordem=NOMEUSU')");
  Exec("INSERT INTO TGFQPR (CODUSU, CODEMP, QTDPARC) VALUES (7, 1, 12)");
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIPAR WHERE CODUSU = 7 AND CHAVE IN "
                  "('DIASFUTURO', 'DIASRETROACAO', 'PARCF2', 'LOCALPADRAO')"),
            4);
  d.Delete();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIUSU WHERE CODUSU = 7"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIPAR WHERE CODUSU = 7"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIPAR WHERE CODUSU = 0 AND CHAVE = 'DIASFUTURO'"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIPER WHERE CODUSU = 7"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIIMP WHERE CODREL = 900"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIIMP WHERE CODREL = 901"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 7"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFQPR WHERE CODUSU = 7"), 0);
  EXPECT_EQ(Valor("SELECT USUARIO FROM TGFPAR WHERE CODPARC = 20").toString(), QStringLiteral("N"));
  EXPECT_FALSE(dm->dba.InTransaction());
}

}  // namespace

