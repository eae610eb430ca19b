// The data-entry screen base on a register of cities: rights, automatic
// codes, preferences, sorting, continuous insert, failures of post and
// delete; the paged variant and the sub-form.
#include <gtest/gtest.h>

#include <QAction>
#include <QTabWidget>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/f1DBN.h"
#include "base/forms/f1DBS.h"
#include "base/forms/tovrSubForm.h"
#include "base/menuEdicao.h"
#include "platform/db/Conflito.h"
#include "platform/db/Errors.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "base/security/senha.h"

namespace {

// A register screen on TSICID, as a module of the suite would write it.
class TfCidadesTeste : public Tf1DBS {
  Q_OBJECT
 public:
  // The SQL, table and sort column are in place before FormCreate runs, while the key field and
  // the numbering flag are set after it. Passing false turns the numbering off, so a test can post
  // a code of its own or work off-line without the counter in TGFNUM being involved.
  explicit TfCidadesTeste(bool numeracao = true) {
    setObjectName(QStringLiteral("fCidadesTeste"));
    setWindowTitle(QStringLiteral("Cidades"));
    // The query starts ordered by CODCID although OrdemAtual names NOMECID. The preferences test
    // finds ORDER BY DDD in this text straight after construction, so the ORDER BY written here is
    // only a starting point that the base class rewrites.
    dsetSingle->SQL = QStringList{QStringLiteral("SELECT CODCID, NOMECID, UF, DDD FROM TSICID"),
                                  QStringLiteral("ORDER BY CODCID")};
    Tabela = QStringLiteral("TSICID");
    OrdemAtual = QStringLiteral("NOMECID");
    FormCreate();
    CamposChave[0] = QStringLiteral("CODCID");
    UsaNumeracao = numeracao;
  }
};

// P2 and P3 are added behind the base's own page before FormCreate, which gives the paging test
// the indexes 0, 1 and 2 to move between.
class TfPaginasTeste : public Tf1DBN {
  Q_OBJECT
 public:
  TfPaginasTeste() {
    for (int i = 2; i <= 3; ++i) pagDBN1->addTab(new QWidget, QStringLiteral("P%1").arg(i));
    FormCreate();
  }
};

// The movement type is set before FormCreate because it is part of the preference key: V makes
// fItens into fItensV. The sub-form test expects the stored choices to be in effect as soon as the
// constructor returns, so a type set later would come too late for them.
class TfItensTeste : public TfTovrSubForm {
  Q_OBJECT
 public:
  explicit TfItensTeste(QChar tipMov) {
    setObjectName(QStringLiteral("fItens"));
    dsetSingle->SQL = QStringList{QStringLiteral("SELECT CODCID, NOMECID, UF FROM TSICID")};
    Tabela = QStringLiteral("TSICID");
    SetTipMov(tipMov);
    FormCreate();
  }
};

// Seeds one state and two cities whose code order and name order are opposite: 10 CAMPINAS, 11
// AMPARO. The first record after a sort therefore tells which column and direction were used.
class Cadastro : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIUFS (CODUF, UF, DESCRICAO) VALUES (1, 'SP', 'SAO PAULO')"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (10, 'CAMPINAS', 1)"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (11, 'AMPARO', 1)"));
    // User 5 is also the owner under which the preferences test stores and reads its settings, so
    // the two numbers must agree.
    dm->CodUsuLogado = 5;
    dm->ListaAcessos = QStringList{QStringLiteral("TFCIDADESTESTE=111111"), QStringLiteral("TFPAGINASTESTE=111111"),
                                   QStringLiteral("TFITENSTESTE=111111")};
  }
  // Replaces the whole access list, so after the call only the given class has an entry. The name
  // is upper-cased to match the form of the entries in SetUp.
  void Direitos(const char* classe, const char* flags) {
    dm->ListaAcessos = QStringList{QString::fromLatin1(classe).toUpper() + QLatin1Char('=') + QLatin1String(flags)};
  }
  // The old counter row is deleted first, so a test can call this again to change mode halfway.
  // ultimo is the last code already used: with 100 the next city gets 101.
  void Automatica(bool sim, int ultimo = 100) {
    Db().ExecSQL(QStringLiteral("DELETE FROM TGFNUM WHERE ARQUIVO = 'TSICID'"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, AUTOMATICO, ULTCOD) VALUES ('TSICID', 1, '%1', %2)")
                     .arg(sim ? QLatin1Char('S') : QLatin1Char('N'))
                     .arg(ultimo));
  }
  // Leaves the dataset in insert state with CODCID untouched. The caller decides whether to type a
  // code, and must then post or cancel.
  static void NovaCidade(TfTovr1DB& f, const char* nome) {
    f.dsetSingle->Append();
    f.dsetSingle->FieldByName(QStringLiteral("NOMECID")).SetAsString(QString::fromLatin1(nome));
    f.dsetSingle->FieldByName(QStringLiteral("UF")).SetAsInteger(1);
  }
};

TEST_P(Cadastro, RightsRefuseByNameAndDriveTheEditMenu) {
  struct Caso {
    const char* flags;  // INSERIR ALTERAR EXCLUIR CONSULTAR PROPRIEDADES ESPECIAIS
    bool inc, alt, exc, prop, esp;
  };
  // Each position of the string is one right, in the order given above. In 000101 only the fourth
  // and sixth are granted, so inserting is refused and the special right holds. The string 0
  // covers just the first position: inserting is refused and the positions left out count as
  // granted.
  for (const Caso& c : {Caso{"000101", false, false, false, false, true}, Caso{"111010", true, true, true, true, false},
                        Caso{"0", false, true, true, true, true}}) {
    SCOPED_TRACE(c.flags);
    // The rights go in before the screen is built, because the checks that follow read them from a
    // freshly constructed form.
    Direitos("TfCidadesTeste", c.flags);
    TfCidadesTeste f;
    EXPECT_EQ(f.PodeIncluir(), c.inc);
    EXPECT_EQ(f.PodeAlterar(), c.alt);
    EXPECT_EQ(f.PodeExcluir(), c.exc);
    EXPECT_EQ(f.PodeProp(), c.prop);
    EXPECT_EQ(f.PodeEspeciais(), c.esp);
    EXPECT_EQ(f.mnuDB->PodeIncluir(), c.inc);
    EXPECT_EQ(f.mnuProp->isEnabled(), c.prop);
    f.dsetSingle->Open();
    // An empty message stands for a call that was let through, so one comparison covers both the
    // granted and the refused case.
    EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Append(); }),
              c.inc ? QString() : QStringLiteral("Inclusão proibida pelo controle de acesso."));
    // A granted Append leaves a blank record open. It is dropped here so that the Edit below
    // starts from browse state.
    if (c.inc) f.dsetSingle->Cancel();
    EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Edit(); }),
              c.alt ? QString() : QStringLiteral("Alteração proibida pelo controle de acesso."));
    if (c.alt) f.dsetSingle->Cancel();
    // Delete is tried only where it must be refused; a granted one would really remove a city.
    if (!c.exc)
      EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Delete(); }),
                QStringLiteral("Exclusão proibida pelo controle de acesso."));
  }
}

TEST_P(Cadastro, AutomaticCodeAtPostAndRefusedOffLine) {
  // The counter stands at 100, so the first post must store 101.
  Automatica(true, 100);
  TfCidadesTeste f;
  f.dsetSingle->Open();
  NovaCidade(f, "JUNDIAI");
  EXPECT_TRUE(f.dsetSingle->FieldByName(QStringLiteral("CODCID")).ReadOnly) << "automatic: typed by nobody";
  f.dsetSingle->Post();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CODCID FROM TSICID WHERE NOMECID = 'JUNDIAI'")).toInt(), 101);
  EXPECT_FALSE(dm->dba.InTransaction()) << "each post is committed";

  // Off-line the code can't come from the counters.
  f.popOnLine->trigger();
  EXPECT_FALSE(f.OnLine());
  // The save command appears only once the screen has left on-line mode, as posts then need a
  // separate step to reach the database.
  EXPECT_TRUE(f.popSalvar->isVisible());
  NovaCidade(f, "ITU");
  EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Post(); }),
            QStringLiteral("A geração de código só pode ser automática no modo On-line."));
  // ITU was refused and is still in insert state; cancelling discards it.
  f.dsetSingle->Cancel();

  // Manual numbering: the typed code stays, an empty one still comes from the counter.
  Automatica(false, 200);
  // This second screen is built after the counter row was replaced. The first one is still
  // off-line and isn't used again.
  TfCidadesTeste m;
  m.dsetSingle->Open();
  NovaCidade(m, "SALTO");
  EXPECT_FALSE(m.dsetSingle->FieldByName(QStringLiteral("CODCID")).ReadOnly);
  m.dsetSingle->FieldByName(QStringLiteral("CODCID")).SetAsInteger(55);
  m.dsetSingle->Post();
  // No code is typed this time, so the counter supplies 200 + 1 = 201. The 55 typed for SALTO has
  // not moved it.
  NovaCidade(m, "PORTO FELIZ");
  m.dsetSingle->Post();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CODCID FROM TSICID WHERE NOMECID = 'SALTO'")).toInt(), 55);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CODCID FROM TSICID WHERE NOMECID = 'PORTO FELIZ'")).toInt(), 201);
}

// Checks through a direct SELECT, not through the dataset, when an off-line change really reaches
// the table. Numbering is off, so the refusal of automatic codes off-line plays no part.
TEST_P(Cadastro, OffLineEditsWaitForSalvar) {
  TfCidadesTeste f(false);
  f.dsetSingle->Open();
  f.popOnLine->trigger();
  ASSERT_TRUE(f.dsetSingle->Locate(QStringLiteral("CODCID"), {10}));
  f.dsetSingle->Edit();
  f.dsetSingle->FieldByName(QStringLiteral("NOMECID")).SetAsString(QStringLiteral("CAMPINAS NOVA"));
  f.dsetSingle->Post();
  // The post has ended without an error, yet the table still has the old name: off-line, the
  // change stays in the dataset until popSalvar is triggered.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT NOMECID FROM TSICID WHERE CODCID = 10")).toString(),
            QStringLiteral("CAMPINAS"));
  f.popSalvar->trigger();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT NOMECID FROM TSICID WHERE CODCID = 10")).toString(),
            QStringLiteral("CAMPINAS NOVA"));
  EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("CODCID")).AsInteger(), 10) << "back on the same record";
}

TEST_P(Cadastro, PreferencesOlderKeyReadNewKeyWritten) {
  // These are stored under the screen's object name, the older key, and before construction, since
  // the constructor is what applies them.
  dm->SalvarConfiguracao(5, QStringLiteral("fCidadesTeste"),
                         {QStringLiteral("Recarga=S"), QStringLiteral("InclusaoContinua=S"), QStringLiteral("Ordem=DDD")});
  {
    TfCidadesTeste f;
    EXPECT_TRUE(f.popRecarga->isChecked());
    EXPECT_TRUE(f.popInclusaoContinua->isChecked());
    EXPECT_EQ(f.OrdemAtual, QStringLiteral("DDD"));
    EXPECT_TRUE(f.dsetSingle->SQL.join(QLatin1Char(' ')).contains(QStringLiteral("ORDER BY DDD")));
    // One setting is changed so that the values written can be told from those read: Recarga goes
    // from S to N while the other two stay.
    f.popRecarga->trigger();  // off
    f.close();
  }
  // The new key holds the whole set, not just the change: InclusaoContinua and Ordem were carried
  // over from the older key along with the new Recarga=N.
  QStringList lista;
  dm->CarregarConfiguracao(5, QStringLiteral("TfCidadesTesteP"), lista);
  EXPECT_TRUE(lista.contains(QStringLiteral("Recarga=N")));
  EXPECT_TRUE(lista.contains(QStringLiteral("InclusaoContinua=S")));
  EXPECT_TRUE(lista.contains(QStringLiteral("Ordem=DDD")));

  // Nothing stored: the module's reload default, continuous insert off.
  Db().ExecSQL(QStringLiteral("DELETE FROM TSICONF"));
  // The default is set before g is built, because it is taken over during construction when the
  // user has nothing stored.
  dm->RecargaAutomatica = true;
  TfCidadesTeste g;
  EXPECT_TRUE(g.popRecarga->isChecked());
  EXPECT_FALSE(g.popInclusaoContinua->isChecked());
}

TEST_P(Cadastro, SortByTitleTogglesAndRefusesWhatCantSort) {
  TfCidadesTeste f(false);
  f.dsetSingle->Open();
  // This reference serves the first click only. The later steps look the field up by name again,
  // so nothing depends on it outliving a re-sort.
  db::Field& nome = f.dsetSingle->FieldByName(QStringLiteral("NOMECID"));
  // NOMECID is already the current column in ascending order, so the click turns it round and
  // CAMPINAS comes before AMPARO.
  f.gri1TitleButtonClick(nome);  // the default column: toggles to descending
  EXPECT_FALSE(f.OrdemAscendente);
  EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("NOMECID")).AsString(), QStringLiteral("CAMPINAS"));
  f.gri1TitleButtonClick(f.dsetSingle->FieldByName(QStringLiteral("NOMECID")));
  EXPECT_TRUE(f.OrdemAscendente);
  EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("NOMECID")).AsString(), QStringLiteral("AMPARO"));
  // A different column becomes the current one in ascending order; only a second click on the same
  // title reverses it.
  f.gri1TitleButtonClick(f.dsetSingle->FieldByName(QStringLiteral("CODCID")));
  EXPECT_TRUE(f.OrdemAscendente);
  EXPECT_EQ(f.OrdemAtual, QStringLiteral("CODCID"));
  // The sort column is one of the stored preferences, the Ordem entry, so changing it marks them
  // as altered.
  EXPECT_TRUE(f.PreferenciasAlteradas);

  // Sorting is refused while a record is open; the Cancel below returns the dataset to browse
  // state.
  f.dsetSingle->Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { f.gri1TitleButtonClick(f.dsetSingle->FieldByName(QStringLiteral("DDD"))); }),
            QStringLiteral("É proibido reordenar enquanto em edição!"));
  f.dsetSingle->Cancel();

  TfCidadesTeste c(false);
  // The fields are declared before Open because CALCULADO isn't in the SELECT. It has no column in
  // the table, so no ORDER BY could name it and the click must be refused.
  c.dsetSingle->AddField(QStringLiteral("CODCID"), db::FieldType::Integer);
  c.dsetSingle->AddCalcField(QStringLiteral("CALCULADO"), db::FieldType::String, 10);
  c.dsetSingle->Open();
  EXPECT_EQ(dvtest::MensagemDe([&] { c.gri1TitleButtonClick(c.dsetSingle->FieldByName(QStringLiteral("CALCULADO"))); }),
            QStringLiteral("Impossível ordenar por este campo !"));
}

// Posts twice with continuous insert on. The first post opens a new blank record; the second
// follows an Up key and ends in browse state, which lets the user leave the insert loop by moving
// up.
TEST_P(Cadastro, ContinuousInsertUnlessTheLastKeyWasUp) {
  Automatica(true, 300);
  TfCidadesTeste f;
  f.popInclusaoContinua->setChecked(true);
  f.dsetSingle->Open();
  NovaCidade(f, "A1");
  f.dsetSingle->Post();
  EXPECT_EQ(f.dsetSingle->State(), db::DataSetState::Insert) << "a blank record follows";
  // Removes the blank record that the first post opened, so that A2 starts from a clean append.
  f.dsetSingle->Cancel();
  NovaCidade(f, "A2");
  // The key handler is called directly and before the post, because the post is where the last key
  // is looked at.
  f.gri1KeyDown(Qt::Key_Up);
  f.dsetSingle->Post();
  EXPECT_EQ(f.dsetSingle->State(), db::DataSetState::Browse);
}

TEST_P(Cadastro, DuplicateKeyNamesTheKeyFieldsAndDeleteFailureRollsBack) {
  // Numbering is off so that the typed code 10 reaches the database and collides with CAMPINAS.
  TfCidadesTeste f(false);
  f.dsetSingle->Open();
  // The message shows the label the user sees as well as the column name, so a label different
  // from CODCID proves that both are used.
  f.dsetSingle->FieldByName(QStringLiteral("CODCID")).DisplayLabel = QStringLiteral("Código");
  NovaCidade(f, "REPETIDA");
  f.dsetSingle->FieldByName(QStringLiteral("CODCID")).SetAsInteger(10);
  const QString msg = dvtest::MensagemDe([&] { f.dsetSingle->Post(); });
  EXPECT_EQ(msg, QStringLiteral("Já existe uma linha no Banco de Dados com esta Chave.\nCódigo=10 Nome do campo na "
                                "tabela:CODCID"));
  EXPECT_EQ(f.dsetSingle->State(), db::DataSetState::Insert) << "the record stays for correction";
  f.dsetSingle->Cancel();
  // A failed post must not leave its transaction open, or the next operation would run inside it.
  EXPECT_FALSE(dm->dba.InTransaction());

  // A row deleted by someone else: the delete fails and nothing stays open.
  ASSERT_TRUE(f.dsetSingle->Locate(QStringLiteral("CODCID"), {10}));
  // The row is removed by a direct statement, behind the dataset, which still stands on city 10
  // when Delete is called.
  Db().ExecSQL(QStringLiteral("DELETE FROM TSICID WHERE CODCID = 10"));
  f.popRecarga->setChecked(false);
  const QString erro = dvtest::MensagemDe([&] { f.dsetSingle->Delete(); });
  // Only the opening of the message is compared; on a mismatch the full text is printed.
  EXPECT_TRUE(erro.startsWith(QStringLiteral("Para excluir um registro que acaba de ser incluído"))) << erro.toStdString();
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(Cadastro, DuplicateCopiesTheRecordWithoutItsCode) {
  TfCidadesTeste f(false);
  f.dsetSingle->Open();
  ASSERT_TRUE(f.dsetSingle->Locate(QStringLiteral("CODCID"), {10}));
  // The popup handler works out which commands are enabled, so it is called before each check of
  // the menu.
  f.popPropPopup();
  EXPECT_TRUE(f.mnuDuplicar->isEnabled());
  EXPECT_TRUE(f.popExportarpExcel->isEnabled());
  // Duplicating opens an insert filled from the current record, with the key left null: the name
  // CAMPINAS is copied, the code 10 is not.
  f.mnuDuplicarClick();
  EXPECT_EQ(f.dsetSingle->State(), db::DataSetState::Insert);
  EXPECT_TRUE(f.dsetSingle->FieldByName(QStringLiteral("CODCID")).IsNull());
  EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("NOMECID")).AsString(), QStringLiteral("CAMPINAS"));
  // The enabled states date from the last popup, so it runs again to see that a record being
  // inserted can't be duplicated.
  f.popPropPopup();
  EXPECT_FALSE(f.mnuDuplicar->isEnabled());
  f.dsetSingle->Cancel();
}

// Answers the save question first with Cancel, then with Yes. Cancel refuses the close and keeps
// the record in edit state, which the second attempt relies on; Yes posts the record and lets the
// screen close.
TEST_P(Cadastro, CloseAsksAboutTheRecordBeingEdited) {
  TfCidadesTeste f(false);
  f.dsetSingle->Open();
  ASSERT_TRUE(f.dsetSingle->Locate(QStringLiteral("CODCID"), {10}));
  f.dsetSingle->Edit();
  f.dsetSingle->FieldByName(QStringLiteral("DDD")).SetAsString(QStringLiteral("19"));
  // The answer is queued before the call, since the question is asked inside FormCloseQuery.
  script.script.Push(ui::mrCancel);
  EXPECT_FALSE(f.FormCloseQuery());
  EXPECT_EQ(f.dsetSingle->State(), db::DataSetState::Edit);
  EXPECT_TRUE(script.script.Texts().last().contains(QStringLiteral("Janela Cidades:\n\rDeseja gravar as alterações ?")));
  script.script.Push(ui::mrYes);
  EXPECT_TRUE(f.FormCloseQuery());
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT DDD FROM TSICID WHERE CODCID = 10")).toString(),
            QStringLiteral("19"));
}

TEST_P(Cadastro, PagedScreenSkipsDisabledPages) {
  TfPaginasTeste f;
  EXPECT_EQ(f.pagDBN1->currentIndex(), 0);
  // Index 1 is disabled, so of the pages 0, 1 and 2 only the two outer ones can be reached:
  // forward goes from 0 to 2, backward from 2 to 0.
  f.pagDBN1->setTabEnabled(1, false);
  f.popProxPagClick();
  EXPECT_EQ(f.pagDBN1->currentIndex(), 2) << "forward past the disabled page";
  f.popPagAntClick();
  EXPECT_EQ(f.pagDBN1->currentIndex(), 0) << "backward past it too";
  EXPECT_EQ(f.popProxPag->shortcut(), QKeySequence(Qt::Key_F7));
}

TEST_P(Cadastro, SubFormKeepsPreferencesPerMovementType) {
  {
    // The inner block destroys this screen before the next ones are built, so the checked state
    // seen later must come from storage.
    TfItensTeste v(QLatin1Char('V'));
    // Vazio is true for a dataset not yet opened, and false once it is open with the seeded
    // cities.
    EXPECT_TRUE(v.Vazio());
    v.dsetSingle->Open();
    EXPECT_FALSE(v.Vazio());
    v.popInclusaoContinua->trigger();
    EXPECT_EQ(v.ChavePreferencias(), QStringLiteral("fItensV"));
  }
  TfItensTeste v(QLatin1Char('V'));
  // Type C has a key of its own, so the choice stored for V must not show here.
  TfItensTeste c(QLatin1Char('C'));
  EXPECT_TRUE(v.popInclusaoContinua->isChecked());
  EXPECT_FALSE(c.popInclusaoContinua->isChecked());
  // A null character is turned into a blank, and a blank adds nothing to the key, which leaves
  // plain fItens.
  TfItensTeste sem{QChar()};
  EXPECT_EQ(sem.TipMov(), QLatin1Char(' '));
  EXPECT_EQ(sem.ChavePreferencias(), QStringLiteral("fItens"));
}


// One city renamed on a plain register screen by two users, each holding
// the row before either saves: one stores, the other is told another user
// saved first and sees the row as stored.
TEST_P(Cadastro, CidadeSalvaPorDois) {
  // Creates the user both stations log in with. INTERNO holds a digest made from name and password
  // together, so both must match what is passed to the stations below.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (6, 'CAIXA6', :I)"),
               {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA6"), QStringLiteral("senha"))}}});
  // Each station receives the city code and its new name. Both get code 10, so they hold the same
  // row and must collide.
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA6"), QStringLiteral("senha"),
                                                 QStringLiteral("AlteraCidade"),
                                                 {{QStringLiteral("10"), QStringLiteral("VINHEDO")},
                                                  {QStringLiteral("10"), QStringLiteral("VALINHOS")}},
                                                 180000);
  ASSERT_EQ(r.size(), 2u);
  // A refused save is an expected outcome that the station prints, so both must end with code 0.
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  // Either station may win. ok is the index of the one that saved and 1 - ok the other: if the
  // first printed ok, the winner is 0 and the loser 1.
  const int ok = r[0].saida.trimmed() == QLatin1String("ok") ? 0 : 1;
  const QString gravado = ok == 0 ? QStringLiteral("VINHEDO") : QStringLiteral("VALINHOS");
  EXPECT_EQ(r[ok].saida.trimmed(), QStringLiteral("ok"));
  // The loser's screen must show the winner's name, not the one it tried to save.
  EXPECT_EQ(r[1 - ok].saida.trimmed(), QStringLiteral("recusado: ") + db::MensagemRegistroAlterado() +
                                           QStringLiteral(" | na tela: ") + gravado);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT NOMECID FROM TSICID WHERE CODCID = 10")).toString(), gravado);
}

// TEST_P cases run only when their suite is instantiated, so the fixture has to be named here.
DV_DB_TEST_SUITE(Cadastro);

}  // namespace

#include "cadastro_test.moc"
