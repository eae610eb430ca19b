// The about box: program, alias, engine and data model versions.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include "base/security/frmAutoria.h"
#include "platform/db/Dialect.h"
#include "tests/support/Fotos.h"
#include "tests/base/security/SegurancaTest.h"

namespace autoria_test {

// Replaces the application version, which is global to the process, with a known one and restores
// it afterwards so that other tests see the real value.
class Autoria : public SegurancaTest {
 protected:
  void SetUp() override {
    SegurancaTest::SetUp();
    versao_ = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0.5"));
  }
  void TearDown() override {
    QCoreApplication::setApplicationVersion(versao_);
    SegurancaTest::TearDown();
  }
  QString versao_;
};

TEST_P(Autoria, ShowsTheAliasTheEngineAndTheVersions) {
  // The number holds the version in pairs of digits from the right: 1020304 becomes 1.02.03.04.
  Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1020304 WHERE CHAVE = 'VERSAOATUALDB' AND CODUSU = 0"));
  // The computer name and the cache line come from the alias entry, so they are written before the
  // box is shown.
  os::IniFile ini(db::AliasesFile());
  ini.WriteString(QLatin1String(kAlias), QStringLiteral("HOST NAME"), QStringLiteral("ESTACAO7"));
  ini.WriteString(QLatin1String(kAlias), QStringLiteral("ENABLE SCHEMA CACHE"), QStringLiteral("TRUE"));
  const db::ConnectionParams& p = fresh_->Params();

  // Created with new because the OK button releases the form itself; the constructor also sets the
  // global frmAutoria.
  auto* a = new TfrmAutoria;
  EXPECT_EQ(frmAutoria, a);
  EXPECT_EQ(a->windowTitle(), QStringLiteral("Autoria"));
  EXPECT_EQ(a->ProductName->text(), QStringLiteral("Datavarro"));
  // Already filled by the constructor; the labels checked after FormShow depend on that call.
  EXPECT_EQ(a->labverbco->text(), QStringLiteral("Versão atual do banco de  dados: 1.02.03.04"));
  a->FormShow();
  EXPECT_EQ(a->VersionLabel1->text(), QStringLiteral("Versão:2.1.0.5"));
  EXPECT_TRUE(a->labData->text().startsWith(QStringLiteral("Data: ")));
  // "Data: " takes six characters, so more than ten must follow.
  EXPECT_GT(a->labData->text().size(), 16);
  EXPECT_EQ(TfrmAutoria::AliasDaConexao(dm->dba.Params()), QLatin1String(kAlias));
  // The embedded engine has neither host nor user, which leaves those parts empty.
  EXPECT_EQ(a->labServidor->text(), QStringLiteral("Servidor: ") + (Pg() ? p.host : QString()));
  EXPECT_EQ(a->labDB->text(), QStringLiteral("Banco de dados: ") + p.database + QLatin1Char(' ') + (Pg() ? p.user : QString()));
  EXPECT_EQ(a->labComp->text(), QStringLiteral("Computador: ESTACAO7"));
  EXPECT_EQ(a->labCache->text(), QStringLiteral("ENABLE SCHEMA CACHE=TRUE"));
  const QString versaoMotor = Db().SelectValue(Db().GetDialect().EngineVersionSql()).toString();
  EXPECT_FALSE(versaoMotor.isEmpty());
  EXPECT_TRUE(versaoMotor.at(0).isDigit()) << versaoMotor.toStdString();
  EXPECT_EQ(a->labBDE->text(), QStringLiteral("BDE: ") + versaoMotor);

  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  if (!pasta.isEmpty()) {
    a->show();
    dvtest::Foto(*a, QStringLiteral("autoria.png"));
  }
  a->OKButtonClick();
  // No event loop is running, so the deferred deletion has to be delivered by hand; the global
  // pointer is null only after it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frmAutoria, nullptr);
}

// When the alias names one user and the connection uses another, the box shows both.
TEST_P(Autoria, AnotherConnectionUserIsShownAsRedirected) {
  os::IniFile(db::AliasesFile()).WriteString(QLatin1String(kAlias), QStringLiteral("USER NAME"), QStringLiteral("OUTRO"));
  if (!Pg()) {
    // The embedded engine has no users: the connection only carries the name.
    db::ConnectionParams p = fresh_->Params();
    p.user = QStringLiteral("REAL");
    // Reconnects under a name that differs from the alias, which the embedded engine would
    // otherwise not have.
    dm->Conecta(p);
  }
  TfrmAutoria a;
  a.FormShow();
  EXPECT_EQ(a.labDB->text(), QStringLiteral("Banco de dados: ") + fresh_->Params().database +
                                 QStringLiteral(" OUTRO redirecionado para ") + dm->dba.Params().user);
  // This test writes no cache setting to the alias, so the line stays empty.
  EXPECT_TRUE(a.labCache->text().isEmpty());
}

TEST_P(Autoria, WithoutAnOpenDatabaseTheDesignTextsStay) {
  // Closed before the form is created, since the constructor already reads the data model version.
  dm->dba.Close();
  TfrmAutoria a;
  a.FormShow();
  EXPECT_EQ(a.labServidor->text(), QStringLiteral("Servidor: "));
  EXPECT_EQ(a.labDB->text(), QStringLiteral("Banco de dados: "));
  EXPECT_EQ(a.labComp->text(), QStringLiteral("Computador: "));
  EXPECT_EQ(a.labverbco->text(), QStringLiteral("Versão atual do banco de  dados: "));
  // Comes from the application and not from the database, so it is filled even now.
  EXPECT_EQ(a.VersionLabel1->text(), QStringLiteral("Versão:2.1.0.5"));
}

DV_DB_TEST_SUITE(Autoria);

}  // namespace autoria_test
