/*
 * Runs the base forms against a test database, calling FormCreate and FormShow directly instead of
 * showing the forms. Creation writes an opening record and reads the logged user's preference, so
 * the tests that need either fill in the login data first. The master-detail form is checked for
 * its layout, and its detail navigator for following the state of the dataset it is given.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QSplitter>
#include <QToolButton>

#include "base/f1DBSD.h"
#include "base/forms/f1DBS.h"
#include "base/frmFiltros.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

class FormsBase : public DmTSITest {
 protected:
  // User 5 set here is the key under which the tests store preferences; without this login
  // FormCreate writes no opening record.
  void Login() {
    dm->CodUsuLogado = 5;
    dm->NomeUsuLogado = QStringLiteral("ANA");
    dm->HostName = QStringLiteral("ESTACAO1");
    dm->IP = QStringLiteral("10.0.0.7");
    dm->Terminal = QStringLiteral("TTY1");
    dm->SID = 1;
  }
  int Linhas() { return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILAC")).toInt(); }
};

TEST_P(FormsBase, CreationLogsTheOpeningOnceAfterLogin) {
  {
    Tf1DBS semLogin;
    semLogin.FormCreate();
  }
  EXPECT_EQ(Linhas(), 0);
  Login();
  Tf1DBS f;
  // The title must be set before FormCreate, because the record's MODULO joins it to the class
  // name: "Cadastro" and "Tf1DBS" give "Cadastro-Tf1DBS".
  f.setWindowTitle(QStringLiteral("Cadastro"));
  f.FormCreate();
  EXPECT_EQ(Linhas(), 1);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT MODULO FROM TSILAC")).toString(), QStringLiteral("Cadastro-Tf1DBS"));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT USUARIO FROM TSILAC")).toString(), QStringLiteral("ANA"));
}

TEST_P(FormsBase, ContinuousInsertFollowsTheUsersPreference) {
  Login();
  struct Caso {
    const char* nome;
    QString chave;  // empty: nothing stored
    QStringList lista;
    bool marcado;
  };
  // Preferences are found under the class name plus "P" or under the older form name. With nothing
  // stored the option ends up off.
  const QList<Caso> casos = {
      {"nada guardado", QString(), {}, false},
      {"S na chave da classe", QStringLiteral("Tf1DBSP"), {QStringLiteral("Recarga=N"), QStringLiteral("InclusaoContinua=S")}, true},
      {"N na chave da classe", QStringLiteral("Tf1DBSP"), {QStringLiteral("InclusaoContinua=N")}, false},
      {"chave antiga: nome do form", QStringLiteral("f1DBS"), {QStringLiteral("InclusaoContinua=S")}, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case starts from an empty table; otherwise the "S" saved by one case could decide the
    // next.
    Db().ExecSQL(QStringLiteral("DELETE FROM TSICONF"));
    if (!c.chave.isEmpty()) dm->SalvarConfiguracao(5, c.chave, c.lista);
    Tf1DBS f;
    // Starting from the opposite state proves that FormCreate sets the option both ways, even when
    // nothing is stored.
    f.popInclusaoContinua->setChecked(!c.marcado);
    f.FormCreate();
    EXPECT_EQ(f.popInclusaoContinua->isChecked(), c.marcado);
    EXPECT_EQ(f.popInclusaoContinua->text(), QStringLiteral("Inclusão contínua"));
  }
  // Another user's preference is not read.
  Db().ExecSQL(QStringLiteral("DELETE FROM TSICONF"));
  dm->SalvarConfiguracao(6, QStringLiteral("Tf1DBSP"), {QStringLiteral("InclusaoContinua=S")});
  Tf1DBS f;
  f.FormCreate();
  EXPECT_FALSE(f.popInclusaoContinua->isChecked());
}

TEST_P(FormsBase, ShowHandsTheTableToTheFilterEditor) {
  Tf1DBS f;
  TforFiltros filtros;
  filtros.TabelaAdicionais = QStringLiteral("TGFPRO");
  f.Tabela = QStringLiteral("TSIUSU");
  f.FormShow();  // without a filter editor nothing happens
  f.Filtros = &filtros;
  f.FormShow();
  EXPECT_EQ(filtros.TabelaAdicionais, QStringLiteral("TSIUSU"));
}

TEST_P(FormsBase, MasterDetailLayoutAndNoContinuousInsert) {
  Login();
  // The stored "S" would tick the option on the plain form; here it has to stay unticked and
  // hidden in spite of it.
  dm->SalvarConfiguracao(5, QStringLiteral("Tf1DBSDP"), {QStringLiteral("InclusaoContinua=S")});
  Tf1DBSD f;
  f.FormCreate();
  EXPECT_FALSE(f.popInclusaoContinua->isChecked());
  EXPECT_FALSE(f.popInclusaoContinua->isVisible());
  EXPECT_EQ(Linhas(), 1);  // the base's creation ran

  auto* pnlDBS1 = f.findChild<QFrame*>(QStringLiteral("pnlDBS1"));
  ASSERT_NE(pnlDBS1, nullptr);
  // Searching inside pnlDBS1 also proves the nesting. A vertical splitter stacks its widgets, so
  // index 0 is the upper panel and index 1 the lower one.
  auto* spl1 = pnlDBS1->findChild<QSplitter*>(QStringLiteral("spl1"));
  ASSERT_NE(spl1, nullptr);
  EXPECT_EQ(spl1->orientation(), Qt::Vertical);
  EXPECT_EQ(spl1->handleWidth(), 10);
  ASSERT_EQ(spl1->count(), 2);
  EXPECT_EQ(spl1->widget(0)->objectName(), QStringLiteral("pnldbs11"));
  EXPECT_EQ(spl1->widget(1)->objectName(), QStringLiteral("pnlDBS2"));
  auto* ferramentas = f.pnlDBS2->findChild<QFrame*>(QStringLiteral("pnlFerramentas2"));
  ASSERT_NE(ferramentas, nullptr);
  EXPECT_EQ(ferramentas->maximumHeight(), 26);
  EXPECT_NE(ferramentas->findChild<TDBNavegador*>(QStringLiteral("dbn3")), nullptr);
}

TEST_P(FormsBase, DetailNavigatorMovesAndEditsItsDataset) {
  // Two rows ordered by CODUSU give known positions: 1 is the first record and 2 the one reached
  // by nbNext.
  dm->SalvarConfiguracao(1, QStringLiteral("A"), {QStringLiteral("x=1")});
  dm->SalvarConfiguracao(2, QStringLiteral("B"), {QStringLiteral("x=2")});
  Tf1DBSD f;
  TDBNavegador& nav = *f.dbn3;
  auto botao = [&](const char* n) { return nav.findChild<QToolButton*>(QString::fromLatin1(n)); };
  nav.BtnClick(QStringLiteral("nbNext"));  // without a dataset: nothing
  EXPECT_FALSE(botao("nbNext")->isEnabled());

  db::Query q(nullptr, &dm->dba);
  q.RequestLive = true;
  q.SQL = QStringList{QStringLiteral("SELECT * FROM TSICONF ORDER BY CODUSU")};
  q.Open();
  nav.SetDataSet(&q);
  // On the first record in browse state there is nowhere to go back to and nothing to post, so
  // only nbNext of these three is enabled.
  EXPECT_FALSE(botao("nbFirst")->isEnabled());
  EXPECT_TRUE(botao("nbNext")->isEnabled());
  EXPECT_FALSE(botao("nbPost")->isEnabled());
  botao("nbNext")->click();
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 2);
  nav.BtnClick(QStringLiteral("nbEdit"));
  EXPECT_EQ(q.State(), db::DataSetState::Edit);
  EXPECT_TRUE(botao("nbCancel")->isEnabled());
  // Record 2 does have a prior one, so it is the edit state that disables the button, not the
  // position.
  EXPECT_FALSE(botao("nbPrior")->isEnabled());
  nav.BtnClick(QStringLiteral("nbCancel"));
  EXPECT_EQ(q.State(), db::DataSetState::Browse);
  nav.BtnClick(QStringLiteral("nbFirst"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 1);
}

DV_DB_TEST_SUITE(FormsBase);

}  // namespace
