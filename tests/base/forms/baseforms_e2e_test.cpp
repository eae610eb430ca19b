// A register screen of cities, end to end: the rights a group lacks, the
// administrator granting them in the rights tree, a new login, the code of a
// new city from the counters, the off-line refusal, the user's preferences,
// an obligatory extra column, a duplicate key and the wait window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include "base/TovQuery.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/f1DBN.h"
#include "base/forms/f1DBS.h"
#include "base/forms/frmCamposAdicionais.h"
#include "base/forms/frmMensagemPadrao.h"
#include "base/menuEdicao.h"
#include "base/componentes/TovGrade.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/JanelaPrincipal.h"
#include "base/security/frmAcesso.h"
#include "base/security/modeloMenu.h"
#include "base/security/permissoes.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

constexpr int kCodigoTela = 4991;  // last digit 1: insert, alter, delete, query

// Q_OBJECT gives the class the name that the preferences and qobject_cast work with. As the class
// is defined in a .cpp, the moc output is included at the end of the file.
class TfCidadesE2E : public Tf1DBS {
  Q_OBJECT
 public:
  TfCidadesE2E() {
    setObjectName(QStringLiteral("fCidadesE2E"));
    setWindowTitle(QStringLiteral("Cidades"));
    // AD_OBS is not selected here, yet the case uses it as a field: the base form brings in the
    // extra columns that the dictionary lists for Tabela. The SQL and Tabela are therefore set
    // before FormCreate.
    dsetSingle->SQL = QStringList{QStringLiteral("SELECT CODCID, NOMECID, UF"), QStringLiteral("FROM TSICID"),
                                  QStringLiteral("ORDER BY CODCID")};
    Tabela = QStringLiteral("TSICID");
    FormCreate();
    CamposChave[0] = QStringLiteral("CODCID");
    // Lets a new record leave CODCID empty, to be filled from the TGFNUM counter when it is
    // posted.
    UsaNumeracao = true;
  }
};

// The paged variant: the extra columns become a page with a record panel.
class TfCidadesPaginasE2E : public Tf1DBN {
  Q_OBJECT
 public:
  TfCidadesPaginasE2E() {
    setObjectName(QStringLiteral("fCidadesPaginasE2E"));
    setWindowTitle(QStringLiteral("Cidades"));
    dsetSingle->SQL = QStringList{QStringLiteral("SELECT CODCID, NOMECID, UF"), QStringLiteral("FROM TSICID")};
    Tabela = QStringLiteral("TSICID");
    // Page 0 belongs to the form itself; the extra columns are expected as page 1.
    pagDBN1->setTabText(0, QStringLiteral("Geral"));
    FormCreate();
  }
};

class BaseFormsE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // Both the access list made at login and the nodes of the rights tree come from this model, so
    // the screen has to be registered before either is built.
    modelo.RegistraTela(4, kCodigoTela, {QStringLiteral("Cadastros"), QStringLiteral("Cidades...")},
                        QStringLiteral("TfCidadesE2E"));
    Exec("INSERT INTO TSIUFS (CODUF, UF, DESCRICAO) VALUES (1, 'SP', 'SAO PAULO')");
    Exec("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (10, 'CAMPINAS', 1)");
    Exec("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (3, 'BALCAO')");
    Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (7, 'MARIA', 'x', 3)");
    // The group may only look at the screen: CONSULTAR alone is "01".
    Exec("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO) VALUES (3, 0, '4991', 1)");
    // The last code used is 500, so the next automatic one is 501.
    Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, AUTOMATICO, ULTCOD) VALUES ('TSICID', 1, 'S', 500)");
    // An obligatory extra column of the customer's.
    Exec("ALTER TABLE TSICID ADD AD_OBS VARCHAR(40)");
    // The new column must also be described in the dictionary: these two rows give the screen its
    // label, its size and the fact that it is obligatory.
    Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB, CODCHAVE) VALUES (1, 'TSICID', 'Cidades', 'CODCID')");
    Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, OBRIGATORIO, ORDEM) "
         "VALUES (1, 'AD_OBS', 'Observação', 40, 'T', 'S', 1)");
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('OBRIGCAMPOADI', 0, 'S')");
  }
  void Exec(const char* sql) { Db().ExecSQL(QString::fromUtf8(sql)); }
  // What the login does once the password is right.
  void Entra(int codUsu, int codGrupo) {
    // The list is built from the rights as they stand at this moment, which is why the case calls
    // Entra again after changing them.
    dm->ListaAcessos = MontaListaAcessos(*dm, codUsu, codGrupo, modelo);
    dm->SetaUsuarioLogado(codUsu);
  }
  // Compares the whole text, ampersand included, and returns null when no action has it.
  static QAction* ItemMenu(TMenuEdicao& menu, const QString& texto) {
    for (QAction* a : menu.findChildren<QAction*>())
      if (a->text() == texto) return a;
    return nullptr;
  }
  // Asks for the parent's text too, because a right such as INSERIR can stand under more than one
  // screen. Top-level nodes are skipped, and the result is null when nothing fits.
  static QTreeWidgetItem* No(TfrmAcesso& a, const QString& texto, const QString& pai) {
    for (QTreeWidgetItem* n : a.Nos())
      if (n->text(0) == texto && n->parent() && n->parent()->text(0) == pai) return n;
    return nullptr;
  }
  // Takes a picture only if DV_SCREENSHOT_DIR is set, and only in the SQLite run, so that the
  // other engines do not write the same file names again.
  void Foto(QWidget& w, const char* nome) {
    const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
    if (pasta.isEmpty() || GetParam() != db::Engine::SQLite) return;
    QDir().mkpath(pasta);
    dvtest::Foto(w, QString::fromLatin1(nome));
  }
  TModeloMenu modelo;
};

// One long story in which each step works on the database as the step before left it, so the steps
// cannot be reordered or run alone.
TEST_P(BaseFormsE2E, RegisterScreenFromRightsToNewCity) {
  // 1. The group lacks INSERIR: the screen refuses and the menu item is off.
  Entra(7, 3);
  {
    // Each screen lives in its own block and is gone before the next login, so the next one starts
    // with the new rights.
    TfCidadesE2E f;
    f.dsetSingle->Open();
    EXPECT_FALSE(f.PodeIncluir());
    QAction* incluir = ItemMenu(*f.mnuDB, QStringLiteral("&Incluir"));
    ASSERT_NE(incluir, nullptr);
    EXPECT_FALSE(incluir->isEnabled());
    // Append is called on the dataset directly, past the disabled menu item, so the refusal has to
    // come from the screen's own check.
    EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Append(); }),
              QStringLiteral("Inclusão proibida pelo controle de acesso."));
  }

  // 2. The administrator ticks INSERIR (CONSULTAR is the group's already).
  dm->CodUsuLogado = 0;
  {
    TfrmAcesso a(nullptr, &modelo);
    // Loads the rights of group 3 itself, with user 0, the same pair as the TSIPER row from SetUp.
    a.CarregaPermissoes(3, 0, true, QString());
    QTreeWidgetItem* inserir = No(a, QStringLiteral("INSERIR"), QStringLiteral("Cidades..."));
    QTreeWidgetItem* consultar = No(a, QStringLiteral("CONSULTAR"), QStringLiteral("Cidades..."));
    ASSERT_NE(inserir, nullptr);
    ASSERT_NE(consultar, nullptr);
    EXPECT_TRUE(TfrmAcesso::NoMarcado(consultar));
    EXPECT_FALSE(TfrmAcesso::NoMarcado(inserir));
    a.AlternaNo(inserir);
    Foto(a, "direitos.png");
    a.btnOKClick();
  }
  // Each right has its own decimal digit: CONSULTAR is the 1 already there and INSERIR adds 10,
  // which gives 11.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT TIPOACESSO FROM TSIPER WHERE CODGRUPO = 3 AND PERMISSAO = '4991'"))
                .toInt(),
            11);

  // 3. The user logs in again; a new city gets its code from TGFNUM at post.
  Entra(7, 3);
  {
    TfCidadesE2E f;
    f.dsetSingle->Open();
    EXPECT_TRUE(f.PodeIncluir());
    // The administrator ticked INSERIR alone, so deleting is still refused.
    EXPECT_FALSE(f.PodeExcluir());
    EXPECT_TRUE(ItemMenu(*f.mnuDB, QStringLiteral("&Incluir"))->isEnabled());
    ASSERT_NE(f.JanelaCamposAdicionais, nullptr) << "the table has an extra column";
    f.FormShow();  // obligatory extra columns: the window shows itself
    EXPECT_TRUE(f.JanelaCamposAdicionais->isVisible());
    Foto(*f.JanelaCamposAdicionais, "campos_adicionais.png");

    f.dsetSingle->Append();
    f.dsetSingle->FieldByName(QStringLiteral("NOMECID")).SetAsString(QStringLiteral("VALINHOS"));
    f.dsetSingle->FieldByName(QStringLiteral("UF")).SetAsInteger(1);
    // The empty obligatory extra column stops the post.
    EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Post(); }), QStringLiteral("Campo 'Observação' deve ter um valor"));
    // The refused post leaves the new record open, so the missing value can be filled in and the
    // same record posted again.
    f.dsetSingle->FieldByName(QStringLiteral("AD_OBS")).SetAsString(QStringLiteral("SERRA"));
    f.dsetSingle->Post();
    // The counter stood at 500 and now gives 501. ULTCOD below is 501 as well, so the refused
    // first post did not use up a number.
    EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CODCID FROM TSICID WHERE NOMECID = 'VALINHOS'")).toInt(), 501);
    EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TSICID'")).toInt(), 501);

    // 4. Off-line the automatic code is refused.
    f.popOnLine->trigger();
    f.dsetSingle->Append();
    f.dsetSingle->FieldByName(QStringLiteral("NOMECID")).SetAsString(QStringLiteral("VINHEDO"));
    f.dsetSingle->FieldByName(QStringLiteral("UF")).SetAsInteger(1);
    f.dsetSingle->FieldByName(QStringLiteral("AD_OBS")).SetAsString(QStringLiteral("X"));
    EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Post(); }),
              QStringLiteral("A geração de código só pode ser automática no modo On-line."));
    // The new record is still pending after the refusal, so it is dropped before the screen goes
    // back on-line.
    f.dsetSingle->Cancel();
    f.popOnLine->trigger();

    // 5. A preference changed is stored under the class name + "P".
    f.popInclusaoContinua->trigger();
    f.close();
  }
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 7 AND FORM = 'TFCIDADESE2EP'"))
                .toInt(),
            1);

  // 6. A duplicate key names the key fields (manual numbering).
  Exec("UPDATE TGFNUM SET AUTOMATICO = 'N' WHERE ARQUIVO = 'TSICID'");
  {
    TfCidadesE2E f;
    f.dsetSingle->Open();
    f.dsetSingle->Append();
    // With AUTOMATICO at N the code is typed by hand, and 10 already belongs to the city inserted
    // in SetUp.
    f.dsetSingle->FieldByName(QStringLiteral("CODCID")).SetAsInteger(10);
    f.dsetSingle->FieldByName(QStringLiteral("NOMECID")).SetAsString(QStringLiteral("OUTRA"));
    f.dsetSingle->FieldByName(QStringLiteral("UF")).SetAsInteger(1);
    f.dsetSingle->FieldByName(QStringLiteral("AD_OBS")).SetAsString(QStringLiteral("X"));
    const QString msg = dvtest::MensagemDe([&] { f.dsetSingle->Post(); });
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Já existe uma linha no Banco de Dados com esta Chave.\n"))) << msg.toStdString();
    // Checks the key's value and its column name; the text before the equals sign is left open.
    EXPECT_TRUE(msg.contains(QStringLiteral("=10 Nome do campo na tabela:CODCID"))) << msg.toStdString();
    f.dsetSingle->Cancel();
  }
}

TEST_P(BaseFormsE2E, PagedScreenShowsTheExtraColumnsInARecordPanelPage) {
  Entra(7, 3);
  TfCidadesPaginasE2E f;
  f.resize(640, 420);
  // With pages available the extra columns go there and no separate window is made, hence the null
  // check that follows.
  ASSERT_EQ(f.PaginasCamposAdicionais, f.pagDBN1);
  EXPECT_EQ(f.JanelaCamposAdicionais, nullptr);
  ASSERT_EQ(f.pagDBN1->count(), 2);
  EXPECT_EQ(f.pagDBN1->tabText(1), QStringLiteral("Campos Adicionais"));
  // The page is already there before the dataset opens, so it is built from the dictionary and not
  // from the data.
  f.dsetSingle->Open();
  // The label of an extra column is named "lbl" followed by the column name.
  auto* rotulo = f.pagDBN1->widget(1)->findChild<QLabel*>(QStringLiteral("lblAD_OBS"));
  ASSERT_NE(rotulo, nullptr);
  EXPECT_EQ(rotulo->text(), QStringLiteral("Observação")) << "the column's name from the dictionary";
  f.popCamposAdicionaisClick();
  EXPECT_EQ(f.pagDBN1->currentIndex(), 1);
  Foto(f, "cadastro_inspetor.png");
}

TEST_P(BaseFormsE2E, ScreenOpensByClassNameInTheMainWindowWithItsEditMenu) {
  Entra(7, 3);
  // The registry can outlast one case, and this case runs once for each engine, so the class is
  // registered only if it is not there yet.
  if (!ui::ClasseRegistrada(QStringLiteral("TfCidadesE2E")))
    ui::RegistraClasse(QStringLiteral("TfCidadesE2E"), [](QWidget*) -> QWidget* { return new TfCidadesE2E; });
  ui::TJanelaPrincipalMdi janela;
  janela.resize(900, 600);
  janela.show();
  auto* tela = qobject_cast<TfCidadesE2E*>(janela.AbreTelaPorClasse(QStringLiteral("TfCidadesE2E")));
  ASSERT_NE(tela, nullptr);
  // Activates the window by hand and lets the events run, since maximising and showing the edit
  // menu both hang on the activation.
  janela.mdiArea->setActiveSubWindow(janela.mdiArea->subWindowList().first());
  QCoreApplication::processEvents();
  EXPECT_TRUE(janela.mdiArea->subWindowList().first()->isMaximized()) << "maximised at its first activation";
  QStringList menus;
  for (QAction* a : janela.menuBar()->actions()) menus << a->text();
  // "&Editar" is the menu of the opened screen, which the main window shows in its own bar.
  EXPECT_TRUE(menus.contains(QStringLiteral("&Editar"))) << menus.join(QLatin1Char(',')).toStdString();
  // From here on the lines only put data in the grid for the picture.
  tela->dsetSingle->Open();
  tela->gri1->SetDataSet(tela->dsetSingle);
  tela->gri1->show();
  Foto(janela, "tela_principal.png");
}

TEST_P(BaseFormsE2E, WaitWindowOpensASlowQueryAndShowsAFailureOnce) {
  db::Query lenta(nullptr, &dm->dba);
  // The recursion adds 1 until x reaches 200000, so the count is 200000 and the query has real
  // work to do while the wait window is up.
  lenta.SQL = QStringList{QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200000)"),
                          QStringLiteral("SELECT COUNT(*) AS QTD FROM n")};
  AbreDataSetAguardando(lenta);
  ASSERT_TRUE(lenta.Active());
  EXPECT_EQ(lenta.FieldByName(QStringLiteral("QTD")).AsInteger(), 200000);

  db::Query falha(nullptr, &dm->dba);
  falha.SQL = QStringList{QStringLiteral("SELECT * FROM TABELA_INEXISTENTE")};
  // Messages are counted from here, so that only those of the failing query matter.
  const size_t antes = script.script.shown.size();
  // The failure does not come out as an exception: it is shown as one message, and the query stays
  // closed.
  AbreDataSetAguardando(falha);
  EXPECT_FALSE(falha.Active());
  EXPECT_EQ(script.script.shown.size(), antes + 1) << "the failure is shown once";
  // No wait window may be left over after the failure.
  EXPECT_EQ(TfrmMensagemPadrao::Instancia(), nullptr);
}

// Runs the whole story once for each engine the macro supplies, and SetUp fills in its data anew
// for each case.
DV_DB_TEST_SUITE(BaseFormsE2E);

}  // namespace

#include "baseforms_e2e_test.moc"
