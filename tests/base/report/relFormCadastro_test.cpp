// The report definition editor: the working copy and its editing gate,
// validation and saving, rights per page, the Detalhes tree and the order
// candidates, breaks and summary options, the dictionary maintenance and the
// bank-account page of the bank editors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include "base/TovQuery.h"
#include "base/forms/dualList.h"
#include "base/report/contasBancarias.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/relFormCadastro.h"
#include "platform/db/UpdateSQL.h"
#include "platform/report/Motor.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using Params = QList<QPair<QString, db::BoundValue>>;

// Family FAMED: a title "Usuário" (10) holding two fields and a nested title
// (13) with a memo and a number; top-level fields beside it, one of each
// kind that never orders (image, memo, not filtered), and C01 to C17.
class EditorRelatorio : public DmTSITest {
 protected:
  // ExibePreview and ExecutaDualList are static hooks shared by the whole process, so the values
  // found here are saved and TearDown puts them back. The preview hook runs the real engine into a
  // document that is thrown away: a test can check that a run completes, and count it in previas,
  // without a window waiting for the user.
  void SetUp() override {
    DmTSITest::SetUp();
    antesPreview = TdmRelatImpressao::ExibePreview;
    antesDual = TrelFormCadastro::ExecutaDualList;
    TdmRelatImpressao::ExibePreview = [this](rel::Relatorio& r) {
      rel::Documento nada;  // the pages are made, as a preview closed at once
      rel::Motor(r).Imprime(nada);
      ++previas;
    };
    // codigo | pai | titulo | descricao | tipo | totaliza | expressao
    for (const char* l : {"10|1|S|Usuário|S|N|", "11|10|N|Código|I|N|USU.CODUSU", "12|10|N|Nome|S|N|USU.NOMEUSU",
                          "13|10|S|Detalhe|S|N|", "14|13|N|Observação|M|N|USU.NOMEUSU",
                          "15|13|N|Nível|F|S|USU.NIVEL", "20|1|N|Grupo|I|N|USU.CODGRUPO",
                          "21|1|N|Foto|B|N|USU.NOMEUSU", "22|1|N|Interno|S|X|USU.INTERNO"}) {
      // The default split keeps empty parts, so the row of a title, which ends in "|", still
      // yields seven pieces and c[6] is an empty expression. The literals hold accented labels,
      // hence fromUtf8 and not a Latin-1 conversion.
      const QStringList c = QString::fromUtf8(l).split(QLatin1Char('|'));
      Campo(c[0].toInt(), c[1].toInt(), c[2], c[3], c[4], c[5], c[6]);
    }
    // The number is padded to two digits, so i = 1 gives field code 101 labelled "C01" and i = 17
    // gives 117 labelled "C17". Seventeen is one more than the sixteen order fields the validation
    // accepts.
    for (int i = 1; i <= 17; ++i)
      Campo(100 + i, 1, QStringLiteral("N"), QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')),
            QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("USU.NOMEUSU"));
    // Users 3 and 4 share group 10. The rights test relies on this: there user 3 gets a row of its
    // own while user 4 has to fall back on the row of the group.
    Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (3, 'ANA', 'x', 10)"));
    Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (4, 'TOVRELA', 'x', 10)"));
    // Report 500 orders by one field and its summary starts with "1", so it opens with break level
    // 1 ticked. "Outra=1" is a parameter the editor has no control for, put there to see that a
    // save carries it along.
    Relatorio(500, QStringLiteral("Usuários"), QStringLiteral("Código\r\nNome\r\nGrupo"), QStringLiteral("Grupo"),
              QStringLiteral("1  DTC"), QStringLiteral("MargemSuperior=7\r\nOutra=1"));
    // Report 501 is there for its name, which the duplicate check must find.
    Relatorio(501, QStringLiteral("Oculto"), QStringLiteral("Nome"), QString(), QStringLiteral("    DTC"), QString());
  }
  // The editor was handed *def, so it goes before the query, and both go before the base class
  // winds down because they work on dm.
  void TearDown() override {
    TdmRelatImpressao::ExibePreview = antesPreview;
    TrelFormCadastro::ExecutaDualList = antesDual;
    editor.reset();
    def.reset();
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql, const Params& p = {}) { dm->dba.ExecSQL(sql, p); }
  // One code fills both CODUNI and CODCAMPO: :C stands twice in the statement and is bound once by
  // name. The width of 10, the alignment and the table list are the same for all the fields made
  // here, so a test varies just the arguments.
  void Campo(int cod, int pai, const QString& titulo, const QString& descricao, const QString& tipo,
             const QString& totaliza, const QString& expressao, const QString& tovrela = QStringLiteral("N")) {
    Exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, TIPO, "
                        "TAMANHO, ALINHAMENTO, TOTALIZA, EXPRESSAO, TABELAS, TOVRELA) "
                        "VALUES (:C, 'FAMED', :C, :P, :S, :D, :T, 10, 0, :X, :E, 'TSIUSU USU', :TOV)"),
         {{QStringLiteral("C"), {cod}}, {QStringLiteral("P"), {pai}}, {QStringLiteral("S"), {titulo}},
          {QStringLiteral("D"), {descricao}}, {QStringLiteral("T"), {tipo}}, {QStringLiteral("X"), {totaliza}},
          {QStringLiteral("E"), {expressao}}, {QStringLiteral("TOV"), {tovrela}}});
  }
  // TIPO 'FAMED' and CODEMP 1 have to agree with the WHERE of NovaDefinicao, or Abre would find no
  // row. PERSONALIZADO 'N' is what keeps the layout page disabled in the rights test.
  void Relatorio(int cod, const QString& nome, const QString& escolhidos, const QString& ordem, const QString& resumo,
                 const QString& paramsGen) {
    Exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, RESUMO, ORIENTACAO, TIPOFONTE, TAMFONTE, "
                        "PERSONALIZADO, ESCOLHIDOS, ORDEM, PARAMSGEN, CODGRUPOREL, TOVRELA) VALUES ('FAMED', 1, :C, "
                        ":N, :R, 'Retrato', 'Courier New', 8, 'N', :E, :O, :P, 0, 'N')"),
         {{QStringLiteral("C"), {cod}}, {QStringLiteral("N"), {nome}}, {QStringLiteral("R"), {resumo}},
          {QStringLiteral("E"), {escolhidos}}, {QStringLiteral("O"), {ordem}}, {QStringLiteral("P"), {paramsGen}}});
  }
  // The old row is deleted first, so a test can switch the setting on and later off without
  // leaving two rows for the same key.
  void Seguranca(bool ligada) {
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'RELSEGUR'"));
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('RELSEGUR', 0, 'L', :L)"),
         {{QStringLiteral("L"), {ligada ? QStringLiteral("S") : QStringLiteral("N")}}});
  }
  // Gives the first column of the first row. When no row is found the result is a null QString,
  // which compares equal to an empty one, so a missing row and an empty column look the same to
  // the caller.
  QString Escalar(const QString& sql, const Params& p = {}) {
    db::Query q(nullptr, &dm->dba);
    q.SQL << sql;
    for (const auto& par : p) q.ParamByName(par.first).SetValue(par.second.value);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
  }
  // The launcher's definition row: cached updates through its update object.
  void NovaDefinicao() {
    def = std::make_unique<TTovQuery>(nullptr, &dm->dba);
    def->SQL << QStringLiteral("SELECT CODREL, TIPO, NOME, RESUMO, ORIENTACAO, TIPOFONTE, TAMFONTE, PERSONALIZADO, "
                               "CODEMP, ESCOLHIDOS, ORDEM, FILTROS, PARAMSGEN, LISTA1, LISTA2, LISTA3, LISTA4, TOVRELA, "
                               "CODGRUPOREL FROM TSIIMP WHERE TIPO = :TIPO AND CODEMP = 1 AND CODREL = :CODREL");
    // The update object is built with def as its owner and then named as its UpdateObject, so no
    // test has to delete it.
    auto* upd = new db::UpdateSQL(def.get());
    const QString colunas = QStringLiteral(
        "NOME = :NOME, RESUMO = :RESUMO, ORIENTACAO = :ORIENTACAO, TIPOFONTE = :TIPOFONTE, TAMFONTE = :TAMFONTE, "
        "PERSONALIZADO = :PERSONALIZADO, ESCOLHIDOS = :ESCOLHIDOS, ORDEM = :ORDEM, FILTROS = :FILTROS, "
        "PARAMSGEN = :PARAMSGEN, LISTA1 = :LISTA1, LISTA2 = :LISTA2, LISTA3 = :LISTA3, LISTA4 = :LISTA4, "
        "TOVRELA = :TOVRELA, CODGRUPOREL = :CODGRUPOREL");
    // OLD_CODREL is the key as the row was read, so the statement finds its row whatever the
    // current value of the field is. CODREL, TIPO and CODEMP are absent from the SET list and are
    // written by the insert alone.
    upd->ModifySQL << QStringLiteral("UPDATE TSIIMP SET ") + colunas + QStringLiteral(" WHERE CODREL = :OLD_CODREL");
    upd->InsertSQL << QStringLiteral(
        "INSERT INTO TSIIMP (CODREL, TIPO, CODEMP, TOVRELA, NOME, RESUMO, ORIENTACAO, TIPOFONTE, TAMFONTE, "
        "PERSONALIZADO, ESCOLHIDOS, ORDEM, FILTROS, PARAMSGEN, LISTA1, LISTA2, LISTA3, LISTA4, CODGRUPOREL) VALUES "
        "(:CODREL, :TIPO, :CODEMP, :TOVRELA, :NOME, :RESUMO, :ORIENTACAO, :TIPOFONTE, :TAMFONTE, :PERSONALIZADO, "
        ":ESCOLHIDOS, :ORDEM, :FILTROS, :PARAMSGEN, :LISTA1, :LISTA2, :LISTA3, :LISTA4, :CODGRUPOREL)");
    upd->DeleteSQL << QStringLiteral("DELETE FROM TSIIMP WHERE CODREL = :OLD_CODREL");
    def->UpdateObject = upd;
    // With cached updates a Post stays in memory and the table is written at ApplyUpdates. The
    // tests depend on that gap when they check that the table still holds the old name.
    def->SetCachedUpdates(true);
    def->ParamByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("FAMED"));
  }
  // Opens the editor as the launcher does: on a report being edited, on a
  // new one, or (emEdicao false) on a report the launcher only shows.
  template <typename Editor = TrelFormCadastro>
  Editor& Abre(int codRel, bool emEdicao = true, QWidget* janela = nullptr) {
    // This replaces def, so an editor opened earlier must be gone before Abre is called again;
    // tests that open several reset or release the old one first.
    NovaDefinicao();
    def->ParamByName(QStringLiteral("CODREL")).SetAsInteger(codRel);
    def->Open();
    // Code 0 stands for a new report. The query then finds no row, and Append makes one with the
    // type and company that the insert statement needs. CODREL is not set here: it gets its value
    // in the course of the save.
    const bool novo = codRel == 0;
    if (novo) {
      def->Append();
      def->FieldByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("FAMED"));
      def->FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    } else if (emEdicao) {
      def->Edit();
    }
    // The local reference keeps the concrete type, for instance TrelFormCadastroMovBanc, so the
    // caller can reach members such as fraContas, while the fixture holds the object as the base
    // class and controls its life.
    auto e = std::make_unique<Editor>(*dm, janela);
    Editor& r = *e;
    editor = std::move(e);
    r.EditaRelatorio(*def, QStringLiteral("Formatador"), novo, QString(), QStringLiteral("FAMED"));
    return r;
  }
  // The launcher's post: the editor validates and copies, the row is written.
  void Grava() {
    // This comes first because it throws when the definition is refused, and then nothing is
    // posted. After it the order matters: Post fills the cache, ApplyUpdates writes it inside the
    // transaction, and CommitUpdates drops the cached changes once the database has committed.
    // AposGravacao comes last, when the stored row can be relied on.
    editor->PreparaGravacao();
    def->Post();
    const db::TransactionTicket t = dm->dba.StartTransaction();
    def->ApplyUpdates();
    dm->Commit(t);
    def->CommitUpdates();
    editor->AposGravacao();
  }
  // A column name cannot be a bound parameter, so it is put into the text with arg, while the
  // report code is bound as usual.
  QString Coluna(const char* coluna, int codRel) {
    return Escalar(QStringLiteral("SELECT %1 FROM TSIIMP WHERE CODREL = :C").arg(QLatin1String(coluna)),
                   {{QStringLiteral("C"), {codRel}}});
  }
  static QStringList Itens(const QListWidget* l) {
    QStringList r;
    for (int i = 0; i < l->count(); ++i) r << l->item(i)->text();
    return r;
  }
  // Searches nested titles too and returns the first node with exactly this label, or null when
  // there is none.
  QTreeWidgetItem* No(const QString& rotulo) {
    const auto achados = editor->tvDisponiveis->findItems(rotulo, Qt::MatchExactly | Qt::MatchRecursive);
    return achados.isEmpty() ? nullptr : achados.first();
  }
  // Fills the list widget directly, without the include buttons or the editing gate, so a test can
  // set up a choice in one step. The labels need not exist in the dictionary.
  void Escolhe(const QStringList& rotulos) {
    editor->lstEscolhidos->clear();
    editor->lstEscolhidos->addItems(rotulos);
  }
  // Asks whether the page is enabled, which is not the same as visible: the security page can be
  // shown and still be disabled.
  bool Aba(QWidget* w) const { return editor->pgcRelatorio->isTabEnabled(editor->pgcRelatorio->indexOf(w)); }
  // Does nothing unless DV_SCREENSHOT_DIR is set. The events are processed after show so that the
  // page is laid out and painted at its new size before the picture is taken.
  void Foto(QWidget* w, QWidget* pagina, const QString& nome) {
    const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
    if (pasta.isEmpty()) return;
    editor->pgcRelatorio->setCurrentWidget(pagina);
    w->resize(820, 620);
    w->show();
    QApplication::processEvents();
    dvtest::Foto(*w, nome);
  }

  // Members are destroyed in reverse order, so def is declared before the editor that refers to it
  // and outlives it even without TearDown.
  std::unique_ptr<TTovQuery> def;
  std::unique_ptr<TrelFormCadastro> editor;
  std::function<void(rel::Relatorio&)> antesPreview;
  std::function<int(TfTovDualList&)> antesDual;
  int previas = 0;
};

// ---- opening, the gate, the log ----------------------------------------------------------------------

TEST_P(EditorRelatorio, OpensTheReportOnACopyThatNeverReachesTheTable) {
  Exec(QStringLiteral("INSERT INTO TSILRE (NUREL, CLASSNAME, DTALTER, CODUSU, TIPO) VALUES "
                      "(500, 'FAMED', '2026-01-02 08:00:00', 3, 'C'), (500, 'FAMED', '2026-02-01 09:00:00', 4, 'A'), "
                      "(500, 'FAMED', '2026-03-01 10:00:00', 3, 'A'), (500, 'FAMED', '2026-03-02 10:00:00', 3, 'I')"));
  auto& e = Abre(500);
  EXPECT_EQ(e.edtCodigo->text(), QStringLiteral("500"));
  EXPECT_EQ(e.edtNome->text(), QStringLiteral("Usuários"));
  EXPECT_EQ(e.CamposEscolhidos(), (QStringList{"Código", "Nome", "Grupo"}));
  EXPECT_EQ(e.CamposOrdem(), QStringList{"Grupo"});
  // The candidates are the chosen fields less those already in the order: Código, Nome and Grupo
  // without Grupo.
  EXPECT_EQ(e.odOrdem->Disponiveis(), (QStringList{"Código", "Nome"}));
  EXPECT_EQ(e.spnMargemSuperior->value(), 7);
  // The "1" in the summary ticks level 1, and the label of a level is the order field at the same
  // position, here the first and only one.
  EXPECT_TRUE(e.chkQuebra[0]->isChecked());
  EXPECT_EQ(e.chkQuebra[0]->text(), QStringLiteral("Grupo"));
  EXPECT_EQ(e.pgcRelatorio->currentWidget(), e.tbsTitulo);
  EXPECT_FALSE(e.pgcRelatorio->isTabVisible(e.pgcRelatorio->indexOf(e.tbsQuery)));
  e.lblNomeRelatorioClick();
  EXPECT_TRUE(e.pgcRelatorio->isTabVisible(e.pgcRelatorio->indexOf(e.tbsQuery)));
  // The report log: creation, the last alteration and the counts.
  EXPECT_EQ(e.edtUsuarioCriacao->text(), QStringLiteral("ANA"));
  EXPECT_EQ(e.edtUsuarioAlteracao->text(), QStringLiteral("ANA"));
  EXPECT_TRUE(e.edtDataAlteracao->text().startsWith(QStringLiteral("01/03/2026")));
  EXPECT_EQ(e.edtQtdImpressao->text(), QStringLiteral("1"));
  EXPECT_EQ(e.edtQtdVisualizacao->text(), QStringLiteral("0"));

  // A preview runs the copy as it is on screen and counts in the log.
  e.edtNome->setText(QStringLiteral("Usuários novos"));
  // The tests call the change handler themselves after setText. It is the handler that passes the
  // editing gate and writes the name to the copy.
  e.edtNomeChange();
  e.Executa(false, false, false);
  EXPECT_EQ(previas, 1);
  EXPECT_EQ(e.edtQtdVisualizacao->text(), QStringLiteral("1"));
  // Nothing reached the table; the copy refuses deletion; cancelling reverts.
  EXPECT_EQ(Coluna("NOME", 500), QStringLiteral("Usuários"));
  // The row count after the refusal shows that the copy still has its single row, which Cancela
  // needs in order to bring the old values back.
  EXPECT_THROW(e.Copia->Delete(), EAbort);
  EXPECT_EQ(e.Copia->RecordCount(), 1);
  e.Cancela();
  EXPECT_EQ(e.edtNome->text(), QStringLiteral("Usuários"));
  EXPECT_EQ(e.Copia->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Usuários"));
  e.FechaEditor();
  EXPECT_FALSE(e.Copia->UpdatesPending());
}

TEST_P(EditorRelatorio, ChangingWhileTheLauncherBrowsesNeedsEditModeUnlessItEntersByItself) {
  for (bool automatica : {false, true}) {
    SCOPED_TRACE(automatica);
    dm->EdicaoAutomatica = automatica;
    // The window lives for one pass of the loop and is the parent of the editor, so both are
    // destroyed before the next pass replaces def.
    auto janela = std::make_unique<QWidget>();  // the family window
    // With emEdicao false the definition stays in Browse, the one state in which the gate has
    // something to decide: refuse the change, or put the row into edit mode first.
    auto& e = Abre(500, false, janela.get());
    e.edtNome->setText(QStringLiteral("Outro nome"));
    if (!automatica) {
      EXPECT_EQ(dvtest::MensagemDe([&] { e.edtNomeChange(); }),
                QStringLiteral("Antes de alterar, coloque em modo de edição."));
      // A refusal also undoes what was typed. Otherwise the screen would show a name that the copy
      // does not have.
      EXPECT_EQ(e.edtNome->text(), QStringLiteral("Usuários"));
      EXPECT_EQ(e.Copia->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Usuários"));
      EXPECT_EQ(def->State(), db::DataSetState::Browse);
      // A choice through the gate without raising shows the message instead.
      EXPECT_FALSE(e.PodeEditarTSIIMP(false));
      EXPECT_EQ(script.script.Last().text, QStringLiteral("Antes de alterar, coloque em modo de edição."));
    } else {
      e.edtNomeChange();
      EXPECT_EQ(def->State(), db::DataSetState::Edit);
      EXPECT_EQ(e.Copia->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Outro nome"));
      EXPECT_EQ(e.edtNome->text(), QStringLiteral("Outro nome"));
    }
    editor.release();  // the window owns it
  }
}

// ---- validation and saving -----------------------------------------------------------------------

TEST_P(EditorRelatorio, ValidationRefusesDuplicateNamesMissingFieldsAndLongOrders) {
  auto& e = Abre(500);
  auto nome = [&](const QString& n) {
    e.edtNome->setText(n);
    e.edtNomeChange();
  };
  QStringList dezesseis;
  for (int i = 1; i <= 16; ++i) dezesseis << QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
  // The cases run one after the other on the same editor, so each sets the title, the chosen
  // fields and the order anew. An empty erro means that the definition passes. "own name" is there
  // because the duplicate check has to leave out the report being edited, and the sixteen and
  // seventeen field cases stand on either side of the limit.
  struct Caso {
    const char* nome;
    QString titulo;
    QStringList escolhidos, ordem;
    QString erro;
  } casos[] = {
      {"another report's name, hidden or not", QStringLiteral("Oculto"), {"Nome"}, {},
       QStringLiteral("O título do relatório já foi usado!\n\nSe ele não estiver aparecendo na sua lista de "
                      "relatórios,\né porque ele foi usado por outro usuário.")},
      {"own name", QStringLiteral("Usuários"), {"Nome"}, {}, QString()},
      {"no fields", QStringLiteral("Usuários"), {}, {},
       QStringLiteral("Nenhum campo foi escolhido em \"Detalhes\" para o relatório.")},
      {"sixteen order fields", QStringLiteral("Usuários"), dezesseis, dezesseis, QString()},
      {"seventeen order fields", QStringLiteral("Usuários"), dezesseis + QStringList{"C17"},
       dezesseis + QStringList{"C17"},
       QStringLiteral("O banco de dados não aceita mais de dezesseis campos para ordenação.")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    nome(c.titulo);
    Escolhe(c.escolhidos);
    e.odOrdem->SetEscolhidos(c.ordem);
    EXPECT_EQ(dvtest::MensagemDe([&] { e.ValidaDefinicao(); }), c.erro);
  }
  // A title of blanks counts as empty. PreparaGravacao is called here instead of ValidaDefinicao
  // to show that it validates before it copies anything to the launcher's row.
  nome(QStringLiteral("  "));
  EXPECT_EQ(dvtest::MensagemDe([&] { e.PreparaGravacao(); }),
            QStringLiteral("O título do relatório deve ser preenchido."));
  // A refused save leaves the launcher's row untouched.
  EXPECT_EQ(def->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Usuários"));
}

TEST_P(EditorRelatorio, NewReportGetsItsDefaultsACodeAndItsMakersAccess) {
  Seguranca(true);
  dm->CodUsuLogado = 3;
  dm->CodGrupoUsu = 10;
  auto& e = Abre(0);
  EXPECT_EQ(e.pgcRelatorio->currentWidget(), e.tbsTitulo);
  EXPECT_EQ(e.spnMargemInferior->value(), 15);
  EXPECT_EQ(e.spnAltura->value(), 45);
  EXPECT_TRUE(e.chkDetalhes->isChecked());
  EXPECT_FALSE(e.chkTovrela->isEnabled());
  // Rights are stored per report code and a new report has none yet, so the security page stays
  // disabled until the save; the last line of the test finds it enabled.
  EXPECT_FALSE(Aba(e.tbsSeguranca));
  // The trailing blank is typed on purpose: the copy must receive the name trimmed.
  e.edtNome->setText(QStringLiteral("Novo relatório "));
  e.edtNomeChange();
  EXPECT_EQ(e.Copia->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Novo relatório"));
  EXPECT_EQ(dvtest::MensagemDe([&] { e.PreparaGravacao(); }),
            QStringLiteral("Nenhum campo foi escolhido em \"Detalhes\" para o relatório."));
  Escolhe({"Nome"});
  e.edtNome->setText(QStringLiteral("Novo relatório"));
  Grava();
  // The code is assigned during the save and read back from the launcher's row. Without a valid
  // one the queries below would find nothing, hence the ASSERT that follows.
  const int cod = static_cast<int>(def->FieldByName(QStringLiteral("CODREL")).AsInteger());
  ASSERT_GT(cod, 0);
  // The summary is written at a fixed twelve characters: four for the break levels, blank here,
  // then D, T and C, and five more blanks for options that are off.
  EXPECT_EQ(Coluna("RESUMO", cod), QStringLiteral("    DTC     "));
  EXPECT_EQ(Coluna("TIPOFONTE", cod), QStringLiteral("Courier New"));
  EXPECT_EQ(Coluna("TAMFONTE", cod), QStringLiteral("8"));
  EXPECT_EQ(Coluna("ORIENTACAO", cod), QStringLiteral("Retrato"));
  EXPECT_EQ(Coluna("PERSONALIZADO", cod), QStringLiteral("N"));
  EXPECT_EQ(Coluna("TOVRELA", cod), QStringLiteral("N"));
  EXPECT_EQ(Coluna("ESCOLHIDOS", cod), QStringLiteral("Nome"));
  // The text is split into lines so that whole lines are compared. A plain substring search for
  // "MargemSuperior=10" would also accept a margin of 100.
  const QString params = Coluna("PARAMSGEN", cod);
  for (const char* l : {"MargemSuperior=10", "MargemInferior=15", "MargemEsquerda=10", "MargemDireita=15",
                        "AlturaLogomarca=45", "LarguraLogomarca=45", "DistanciaLogomarca=2", "SaltaPagina1=N"})
    EXPECT_TRUE(params.split(QStringLiteral("\r\n")).contains(QLatin1String(l))) << l << "\n" << params.toStdString();
  // The new report is the maker's at once (report security on, user 3).
  EXPECT_EQ(Escalar(QStringLiteral("SELECT CONS FROM TSIACI WHERE CODREL = :C AND CODUSU = 3"),
                    {{QStringLiteral("C"), {cod}}}),
            QStringLiteral("S"));
  // After the post the editor works on the stored row.
  EXPECT_FALSE(e.Inserindo);
  EXPECT_EQ(e.edtCodigo->text(), QString::number(cod));
  EXPECT_EQ(e.NomeRelatorio, QStringLiteral("Novo relatório"));
  EXPECT_TRUE(Aba(e.tbsSeguranca));
}

TEST_P(EditorRelatorio, SavingAnEditedReportCopiesOnlyWhatChangedAndKeepsForeignParams) {
  auto& e = Abre(500);
  e.cbTamanho->setCurrentText(QStringLiteral("12"));
  e.cbTamanhoChange();
  e.spnMargemEsquerda->setValue(22);
  // setChecked does not emit clicked, so it sets just the starting state. The two clicks then take
  // the box from ticked to unticked and back, and the saved value is chkFrenteVerso=S.
  e.chkFrenteVerso->setChecked(true);
  e.chkFrenteVerso->click();  // a user click: unticks and passes the gate
  e.chkFrenteVerso->click();
  Grava();
  EXPECT_EQ(Coluna("TAMFONTE", 500), QStringLiteral("12"));
  // Three kinds of line must be there: one the editor does not know (Outra), one it knows but
  // nobody touched (MargemSuperior=7), and the changed ones. Rebuilding the list from the controls
  // alone would lose the first kind.
  const QStringList params = Coluna("PARAMSGEN", 500).split(QStringLiteral("\r\n"));
  EXPECT_TRUE(params.contains(QStringLiteral("Outra=1")));
  EXPECT_TRUE(params.contains(QStringLiteral("MargemSuperior=7")));
  EXPECT_TRUE(params.contains(QStringLiteral("MargemEsquerda=22")));
  EXPECT_TRUE(params.contains(QStringLiteral("chkFrenteVerso=S")));
  // The fixture stored the shorter "1  DTC". Saving writes the same choices in the full
  // twelve-character form.
  EXPECT_EQ(Coluna("RESUMO", 500), QStringLiteral("1   DTC     "));
  EXPECT_EQ(e.spnMargemEsquerda->value(), 22);
}

// ---- rights per page -----------------------------------------------------------------------------

TEST_P(EditorRelatorio, RightsPerPage) {
  Seguranca(true);
  // The two rows are nearly opposite, so the result tells which one was used. User 3 also belongs
  // to group 10, whose row allows ALTERA, yet its own row with ALTERA 'N' decides.
  Exec(QStringLiteral("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA) "
                      "VALUES (3, 0, 500, 'S', 'N', 'S', 'S', 'N'), (0, 10, 500, 'S', 'S', 'N', 'N', 'S')"));
  // ALTERA governs the title panel, Detalhes and Ordem together, while FILTRO, RESUMO and
  // SEGURANCA each govern one page. User 4 has no row of its own and takes that of the group:
  // ALTERA 'S' opens the first three, FILTRO and RESUMO 'N' close two, and SEGURANCA 'S' opens the
  // last. User 0 has no row at all and gets everything.
  struct Caso {
    const char* nome;
    int usuario, rel;
    bool titulo, detalhes, ordem, filtros, resumo, seguranca;
  } casos[] = {
      {"new report", 3, 0, true, true, true, true, true, false},
      {"user 0", 0, 500, true, true, true, true, true, true},
      {"own row ALTERA N", 3, 500, false, false, false, true, true, false},
      {"group row", 4, 500, true, true, true, false, false, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    dm->CodUsuLogado = c.usuario;
    dm->CodGrupoUsu = 10;
    auto& e = Abre(c.rel);
    EXPECT_EQ(e.pnlTitulo->isEnabled(), c.titulo);
    EXPECT_EQ(Aba(e.tbsDetalhes), c.detalhes);
    EXPECT_EQ(Aba(e.tbsOrdem), c.ordem);
    EXPECT_EQ(Aba(e.tbsFiltros), c.filtros);
    EXPECT_EQ(Aba(e.tbsResumo), c.resumo);
    EXPECT_EQ(Aba(e.tbsSeguranca), c.seguranca);
    EXPECT_FALSE(Aba(e.tbsLayout));  // not personalised
    EXPECT_TRUE(e.pgcRelatorio->isTabVisible(e.pgcRelatorio->indexOf(e.tbsSeguranca)));
    // Without the right to change, the report still previews.
    const int antes = previas;
    if (c.rel) e.Executa(false, false, false);
    if (c.rel) EXPECT_EQ(previas, antes + 1);
    editor.reset();
  }
  // With report security off the rows in TSIACI no longer count: user 3 still has ALTERA 'N' on
  // report 500 but may edit the title, and the security page is hidden instead of disabled.
  Seguranca(false);
  dm->CodUsuLogado = 3;
  auto& e = Abre(500);
  EXPECT_FALSE(e.pgcRelatorio->isTabVisible(e.pgcRelatorio->indexOf(e.tbsSeguranca)));
  EXPECT_TRUE(e.pnlTitulo->isEnabled());
}

// ---- Detalhes and Ordem --------------------------------------------------------------------------

TEST_P(EditorRelatorio, ChoosingATitleAddsItsFieldsAndOrderKeepsOnlySortableOnes) {
  auto& e = Abre(500);
  e.btnExcluiTodosClick();
  EXPECT_FALSE(e.btnExclui->isEnabled());
  // A title with a nested title: only the fields, in tree order.
  e.tvDisponiveis->setCurrentItem(No(QStringLiteral("Usuário")));
  e.btnIncluiClick();
  EXPECT_EQ(e.CamposEscolhidos(), (QStringList{"Código", "Nível", "Observação", "Nome"}));
  // ">>" adds the top-level fields only.
  e.btnIncluiTodosClick();
  EXPECT_TRUE(e.CamposEscolhidos().contains(QStringLiteral("Foto")));
  EXPECT_FALSE(e.CamposEscolhidos().contains(QStringLiteral("Usuário")));
  EXPECT_TRUE(e.btnExclui->isEnabled());
  // Memo, image and not-filtered fields never order; an ordered field that
  // leaves the details leaves the order at the next rebuild.
  e.odOrdem->SetEscolhidos({"Grupo", "Nome"});
  e.AtualizaCamposOrdem();
  const QStringList disponiveis = e.odOrdem->Disponiveis();
  // The five are missing for two reasons. Observação is a memo, Foto an image and Interno has
  // TOTALIZA 'X', so they never qualify; Grupo and Nome could order but are already in the order
  // list.
  for (const char* nunca : {"Observação", "Foto", "Interno", "Grupo", "Nome"})
    EXPECT_FALSE(disponiveis.contains(QString::fromUtf8(nunca))) << nunca;
  EXPECT_TRUE(disponiveis.contains(QStringLiteral("Nível")));
  e.lstEscolhidos->clearSelection();
  for (QListWidgetItem* i : e.lstEscolhidos->findItems(QStringLiteral("Nome"), Qt::MatchExactly)) i->setSelected(true);
  e.btnExcluiClick();
  // The page is first set to Detalhes because the rebuild happens on leaving it. Going to Ordem
  // from any other page would not drop Nome from the order.
  e.pgcRelatorio->setCurrentWidget(e.tbsDetalhes);
  e.pgcRelatorio->setCurrentWidget(e.tbsOrdem);  // leaving Detalhes rebuilds
  EXPECT_EQ(e.CamposOrdem(), QStringList{"Grupo"});
  // One order field is left, so level 2 has no field to break on and its label is blank.
  EXPECT_EQ(e.chkQuebra[1]->text(), QString());

  // Moving chosen items: up keeps the order of the rest; a drop below the
  // end moves the selection to the end, in its order.
  Escolhe({"A", "B", "C", "D"});
  // B and C are selected and remain so through the three moves. Up takes A,B,C,D to B,C,A,D; the
  // drop at -1, below the last item, gives A,D,B,C; the drop at row 0 gives B,C,A,D again.
  e.lstEscolhidos->item(1)->setSelected(true);
  e.lstEscolhidos->item(2)->setSelected(true);
  e.btnSobeClick();
  EXPECT_EQ(Itens(e.lstEscolhidos), (QStringList{"B", "C", "A", "D"}));
  e.SoltaEscolhidos(-1);
  EXPECT_EQ(Itens(e.lstEscolhidos), (QStringList{"A", "D", "B", "C"}));
  e.SoltaEscolhidos(0);
  EXPECT_EQ(Itens(e.lstEscolhidos), (QStringList{"B", "C", "A", "D"}));
  // The search positions the tree by code or label.
  e.LocalizaCampo(QStringLiteral("15"));
  EXPECT_EQ(e.tvDisponiveis->currentItem()->text(0), QStringLiteral("Nível"));
  // The label is typed in lower case and still finds "Grupo", so the search ignores case.
  e.LocalizaCampo(QStringLiteral("grupo"));
  EXPECT_EQ(e.tvDisponiveis->currentItem()->text(0), QStringLiteral("Grupo"));
}

// ---- breaks and options ---------------------------------------------------------------------------

TEST_P(EditorRelatorio, BreakCascadeOutputRuleAndBreakFields) {
  // The stored row is inconsistent on purpose: the summary asks for three break levels with two
  // order fields, and LISTA1 holds Grupo, which is an order field. Loading has to put both right.
  Exec(QStringLiteral("UPDATE TSIIMP SET ESCOLHIDOS = :E, ORDEM = :O, RESUMO = '123 DTC', LISTA1 = :L1, "
                      "PARAMSGEN = 'SaltaPagina2=T' WHERE CODREL = 500"),
       {{QStringLiteral("E"), {QStringLiteral("Código\r\nNome\r\nGrupo\r\nNível\r\nC01")}},
        {QStringLiteral("O"), {QStringLiteral("Grupo\r\nCódigo")}},
        {QStringLiteral("L1"), {QStringLiteral("Nível\r\nGrupo\r\nNome")}}});
  auto& e = Abre(500);
  // Two ordering fields: levels 3 and 4 blank, disabled, and "3" ignored.
  EXPECT_TRUE(e.chkQuebra[0]->isChecked());
  EXPECT_TRUE(e.chkQuebra[1]->isChecked());
  EXPECT_FALSE(e.chkQuebra[2]->isChecked());
  EXPECT_FALSE(e.chkQuebra[2]->isEnabled());
  EXPECT_EQ(e.chkQuebra[2]->text(), QString());
  EXPECT_EQ(e.chkQuebra[1]->text(), QStringLiteral("Código"));
  // The widget arrays count from 0, while levels count from 1 in the parameters, in ListaQuebra
  // and in the click handlers. chkSalta[1] is therefore level 2, ticked by SaltaPagina2=T.
  EXPECT_TRUE(e.chkSalta[1]->isChecked());
  // Break fields: an ordered label ("Grupo") is no break field.
  EXPECT_EQ(e.ListaQuebra(1), (QStringList{"Nível", "Nome"}));
  EXPECT_EQ(e.lblQtdQuebra[0]->text(), QStringLiteral("2"));

  // A label of level 1 is not offered to level 2; after level 1 is unticked it is.
  QStringList oferecidos;
  // The hook stands in for the dialog: it notes what was offered, adds C01 to the chosen side and
  // answers mrOk. Of the five chosen fields, Grupo and Código are in the order and Nível and Nome
  // belong to level 1, so C01 is the one left to offer.
  TrelFormCadastro::ExecutaDualList = [&](TfTovDualList& d) {
    oferecidos = Itens(d.SrcList);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Quebra 2"));
    d.DstList->addItem(QStringLiteral("C01"));
    return int(ui::mrOk);
  };
  e.EscolheCamposQuebra(2);
  EXPECT_EQ(oferecidos, QStringList{"C01"});
  EXPECT_EQ(e.ListaQuebra(2), QStringList{"C01"});

  // The steps build on each other and must stay in this order. Level 2 cannot stand without level
  // 1, so unticking 1 clears both and ticking 2 sets both. Details, totals and counter can all be
  // off while a break still prints something; when the last break goes too, details ticks itself
  // so that the report is not left without output.
  struct Passo {
    const char* nome;
    std::function<void()> faz;
    bool q1, q2, detalhes;
  } passos[] = {
      {"untick 1 cascades", [&] { e.chkQuebra[0]->setChecked(false); e.chkQuebraClick(1); }, false, false, true},
      {"tick 2 ticks 1", [&] { e.chkQuebra[1]->setChecked(true); e.chkQuebraClick(2); }, true, true, true},
      {"details off with a break", [&] { e.chkDetalhes->setChecked(false); e.chkSaidaClick(); }, true, true, false},
      {"totals and counter off", [&] { e.chkTotais->setChecked(false); e.chkContador->setChecked(false);
                                       e.chkSaidaClick(); }, true, true, false},
      {"last output off ticks details", [&] { e.chkQuebra[0]->setChecked(false); e.chkQuebraClick(1); },
       false, false, true},
  };
  for (const Passo& p : passos) {
    SCOPED_TRACE(p.nome);
    p.faz();
    EXPECT_EQ(e.chkQuebra[0]->isChecked(), p.q1);
    EXPECT_EQ(e.chkQuebra[1]->isChecked(), p.q2);
    EXPECT_EQ(e.chkDetalhes->isChecked(), p.detalhes);
    EXPECT_EQ(e.btnQuebra[1]->isEnabled(), p.q2);
    EXPECT_EQ(e.chkSalta[1]->isEnabled(), p.q2);
  }
  // Unticking a level drops its list of break fields and its page-skip tick, and ticking it again
  // does not bring them back. The count label is then blank, not "0".
  EXPECT_TRUE(e.ListaQuebra(1).isEmpty());
  EXPECT_TRUE(e.ListaQuebra(2).isEmpty());
  EXPECT_FALSE(e.chkSalta[1]->isChecked());
  EXPECT_EQ(e.lblQtdQuebra[0]->text(), QString());

  // Another first ordering field unticks level 1 and the levels below it.
  e.chkQuebra[1]->setChecked(true);
  e.chkQuebraClick(2);
  e.SetListaQuebra(2, {"C01"});
  // The two fields swap places, so level 1 would now break on Código instead of Grupo. Its tick
  // was given for the old field and is dropped, which takes level 2 and its list along.
  e.odOrdem->SetEscolhidos({"Código", "Grupo"});
  e.odOrdem->SetAlterado(true);
  EXPECT_EQ(e.chkQuebra[0]->text(), QStringLiteral("Código"));
  EXPECT_FALSE(e.chkQuebra[0]->isChecked());
  EXPECT_FALSE(e.chkQuebra[1]->isChecked());
  EXPECT_TRUE(e.ListaQuebra(2).isEmpty());
  // The four level positions are blank and D is set. T and C are blank because an earlier step
  // switched totals and counter off.
  EXPECT_EQ(e.ResumoDaTela(), QStringLiteral("    D       "));
}

TEST_P(EditorRelatorio, SummaryLettersAndTheSavePageTick) {
  auto& e = Abre(500);
  e.chkFicha->setChecked(true);
  e.chkDistinct->setChecked(true);
  e.chkReimprime->setChecked(true);
  // The tick alone is not enough: P, the twelfth character, appears once the box is shown,
  // although its tick has not changed in between.
  e.chkSalvaPagina->setChecked(true);  // hidden outside ESTRCTE
  EXPECT_EQ(e.ResumoDaTela(), QStringLiteral("1   DTC AIQ "));
  EXPECT_TRUE(e.DistinctMarcado());
  e.chkSalvaPagina->show();
  EXPECT_EQ(e.ResumoDaTela(), QStringLiteral("1   DTC AIQP"));
  e.chkSalvaPagina->hide();
  // The logo controls follow their tick.
  e.chkLogomarca->setChecked(true);
  e.chkLogomarcaClick();
  EXPECT_TRUE(e.spnAltura->isEnabled());
  e.chkLogomarca->setChecked(false);
  e.chkLogomarcaClick();
  EXPECT_FALSE(e.edtLogomarca->isEnabled());
  // The row limit shows only when the database takes one.
  dm->AceitaLimiteLinhas = false;
  e.EditaRelatorio(*def, QStringLiteral("F"), false, QString(), QStringLiteral("ESTRCTE"));
  EXPECT_TRUE(e.spnQtdLinhas->isHidden());
  EXPECT_FALSE(e.chkSalvaPagina->isHidden());
}

// ---- dictionary maintenance ------------------------------------------------------------------------

TEST_P(EditorRelatorio, MaintenanceNeedsTheRightAndKeepsMakerFieldsForTheMaker) {
  Campo(30, 10, QStringLiteral("N"), QStringLiteral("Do fabricante"), QStringLiteral("S"), QStringLiteral("N"),
        QStringLiteral("USU.NOMEUSU"), QStringLiteral("S"));
  dm->CodUsuLogado = 3;
  auto& e = Abre(500);
  e.ManutencaoClick();  // outside a family window only user 0 may
  EXPECT_FALSE(e.EmManutencao());
  // The class name is in mixed case and the access list has it in capitals, so the two have to be
  // matched without regard to case.
  e.ClasseJanelaFamilia = QStringLiteral("TrelFamEd");
  dm->ListaAcessos = QStringList{QStringLiteral("TRELFAMED=111110")};
  e.ManutencaoClick();  // every right but the specials
  EXPECT_FALSE(e.EmManutencao());
  // The last digit of the six is the one that opens maintenance: 111110 is refused although the
  // other five are granted, and 100001 is accepted.
  dm->ListaAcessos = QStringList{QStringLiteral("TRELFAMED=100001")};
  // The current item is set before entering, since maintenance opens on the record of that field.
  // It also decides the parent of the new row below: Nome lies under Usuário, code 10.
  e.tvDisponiveis->setCurrentItem(No(QStringLiteral("Nome")));
  e.ManutencaoClick();
  ASSERT_TRUE(e.EmManutencao());
  EXPECT_TRUE(e.pgcRelatorio->isTabEnabled(e.pgcRelatorio->indexOf(e.tbsDetalhes)));
  EXPECT_EQ(e.edtMDescricao->text(), QStringLiteral("Nome"));
  EXPECT_FALSE(e.edtMDescricao->isEnabled());
  // A new row under the current field's title gets that title as parent.
  e.btnMIncluir->click();
  EXPECT_EQ(e.queManutencao->State(), db::DataSetState::Insert);
  EXPECT_EQ(e.edtMCodPai->text(), QStringLiteral("10"));
  // The new row takes one code for both keys, as the rows of the fixture do.
  EXPECT_EQ(e.edtMCodCampo->text(), e.edtMCodUni->text());
  EXPECT_TRUE(e.edtMDescricao->isEnabled());
  e.edtMDescricao->setText(QStringLiteral("Título novo"));
  // A row marked as a title prints nothing of its own, so saving sets TOTALIZA to 'X' and the
  // typed width of 9 to 0.
  e.chkMSoHierarquia->setChecked(true);
  e.edtMTamanho->setText(QStringLiteral("9"));
  e.btnMGravar->click();
  const QString novo = e.edtMCodUni->text();
  EXPECT_EQ(Escalar(QStringLiteral("SELECT TOTALIZA FROM TSIRHI WHERE CODUNI = :C"),
                    {{QStringLiteral("C"), {novo.toInt()}}}),
            QStringLiteral("X"));
  EXPECT_EQ(Escalar(QStringLiteral("SELECT TAMANHO FROM TSIRHI WHERE CODUNI = :C"),
                    {{QStringLiteral("C"), {novo.toInt()}}}),
            QStringLiteral("0"));
  // The maker's field: neither changed nor deleted by another user.
  e.btnMAtualizar->click();
  e.tvDisponiveis->setCurrentItem(No(QStringLiteral("Do fabricante")));
  // Edit and Delete are called on the query itself, not through buttons, so the rule is seen to
  // hold whichever way a change is started.
  EXPECT_EQ(dvtest::MensagemDe([&] { e.queManutencao->Edit(); }),
            QStringLiteral("Somente o usuário Tovrela pode alterar este campo."));
  EXPECT_EQ(dvtest::MensagemDe([&] { e.queManutencao->Delete(); }),
            QStringLiteral("Somente o usuário Tovrela pode excluir este campo."));
  // "Dup" copies all but the keys and the label.
  e.btnMDup->click();
  EXPECT_EQ(e.queManutencao->FieldByName(QStringLiteral("CODCAMPOPAI")).AsInteger(), 10);
  EXPECT_EQ(e.queManutencao->FieldByName(QStringLiteral("EXPRESSAO")).AsString(), QStringLiteral("USU.NOMEUSU"));
  EXPECT_TRUE(e.queManutencao->FieldByName(QStringLiteral("DESCRICAO")).IsNull());
  // The source row has TOVRELA 'S'. A copy that kept it would be closed to user 3 by the rule
  // checked just above, so it starts as an ordinary field.
  EXPECT_EQ(e.queManutencao->FieldByName(QStringLiteral("TOVRELA")).AsString(), QStringLiteral("N"));
  e.btnMCancelar->click();
  e.EscolhidosClick();
  EXPECT_FALSE(e.EmManutencao());
  EXPECT_EQ(e.stkDetalhes->currentIndex(), 0);
}

// ---- bank accounts -----------------------------------------------------------------------------

TEST_P(EditorRelatorio, BankEditorsShowAndStoreTheAccountsOfTheirOwnKeys) {
  Exec(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODAGE, CODCTABCO, DESCRICAO, ATIVA) VALUES "
                      "(10, 1, '1', '11', 'Movimento', 'S'), (20, 1, '1', '22', 'Aplicação', 'S')"));
  dm->CodUsuLogado = 3;
  // The key has to match the one the editor uses, or the stored choice would not be found. It is
  // twenty characters long and equals the start of the editor's class name without the T, in
  // capitals; the key of the financial editor further down follows the same pattern.
  dm->SalvarConfiguracao(3, QStringLiteral("RELFORMCADASTROMOVBA"), {"20"});
  auto& mb = Abre<TrelFormCadastroMovBanc>(500);
  EXPECT_EQ(mb.windowTitle(), QStringLiteral("Formatador"));
  EXPECT_TRUE(mb.pgcRelatorio->isTabVisible(mb.pgcRelatorio->indexOf(mb.tbsContas)));
  // The selection is read through a free function and not from the page, which is how code outside
  // the editor gets at it.
  EXPECT_EQ(ListaContasSelecionadas(), QStringList{"20"});
  // A move is stored at once: a run from the open editor uses it.
  mb.fraContas->lstDisponiveis->item(0)->setSelected(true);
  mb.fraContas->btnIncluiClick();
  QStringList guardado;
  dm->CarregarConfiguracao(3, QStringLiteral("RELFORMCADASTROMOVBA"), guardado);
  EXPECT_EQ(guardado, (QStringList{"20", "10"}));
  mb.FechaEditor();
  editor.reset();

  // The two accounts stored for the other editor must not show up here, since each editor keeps
  // its choice under its own key.
  auto& fin = Abre<TrelFormCadastroFinanceiro>(500);
  EXPECT_TRUE(fin.fraContas->lstSelecionadas->count() == 0);
  fin.fraContas->btnIncluiTodosClick();
  fin.FechaEditor();
  dm->CarregarConfiguracao(3, QStringLiteral("RELFORMCADASTROFINAN"), guardado);
  EXPECT_EQ(guardado.size(), 2);
  editor.reset();

  // With no account to choose from, the page is hidden altogether.
  Exec(QStringLiteral("DELETE FROM TSICTA"));
  auto& vazio = Abre<TrelFormCadastroMovBanc>(500);
  EXPECT_FALSE(vazio.pgcRelatorio->isTabVisible(vazio.pgcRelatorio->indexOf(vazio.tbsContas)));
}

// ---- pictures ----------------------------------------------------------------------------------------

TEST_P(EditorRelatorio, PagesPictures) {
  // Foto would return early by itself, but then the test would count as passed. Skipping makes the
  // report say that no pictures were taken.
  if (qEnvironmentVariable("DV_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "DV_SCREENSHOT_DIR";
  auto& e = Abre(500);
  Foto(&e, e.tbsTitulo, QStringLiteral("editor_relatorio_titulo.png"));
  Foto(&e, e.tbsDetalhes, QStringLiteral("editor_relatorio_detalhes.png"));
  Foto(&e, e.tbsOrdem, QStringLiteral("editor_relatorio_ordem.png"));
  Foto(&e, e.tbsResumo, QStringLiteral("editor_relatorio_resumo.png"));
}

// A TEST_P runs only when its suite is instantiated, so the tests above depend on this line.
DV_DB_TEST_SUITE(EditorRelatorio);

}  // namespace
