// The Filtros, Layout, Grade and Query pages of the report definition
// editor, on a family of user rows (TSIUSU) with one field of every kind.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "base/TovQuery.h"
#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/GridModel.h"
#include "base/dmEmail.h"
#include "base/montaWhere.h"
#include "base/report/defRelatorio.h"
#include "base/report/designer.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/relFormCadastro.h"
#include "base/report/relFormCadastroPaginas.h"
#include "base/security/frmExportacao.h"
#include "base/security/frmMail.h"
#include "platform/os/Codec.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Modal.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/support/ErrosDoTeste.h"

namespace relformpaginas_test {

using dvtest::MensagemDe;

// An unreadable or absent file yields the marker "<nenhum>" instead of an empty array, so a
// comparison tells "never written" apart from "written empty".
QByteArray Conteudo(const QString& arquivo) {
  QFile f(arquivo);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nenhum>");
}

// ASSERT_TRUE leaves only this helper, not the calling test. The QFile is closed as it goes out of
// scope, so the bytes are on disk before the caller hands the path to the editor.
void Grava(const QString& arquivo, const QByteArray& dados) {
  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(dados);
}

// Saves a picture of a page when DV_SCREENSHOT_DIR names a folder.
void SalvaTela(QWidget& editor, QWidget* pagina, const char* nome) {
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  // With the variable unset this returns before touching the editor, so an ordinary run neither
  // switches the page nor shows a window. When it is set, the tab control stays on the
  // photographed page, and later steps must choose their own page.
  if (pasta.isEmpty() || !pagina) return;
  auto* pgc = editor.findChild<QTabWidget*>();
  if (pgc) pgc->setCurrentWidget(pagina);
  editor.resize(900, 600);
  editor.show();
  dvtest::Foto(editor, QLatin1String(nome));
}

using dvtest::QuandoModal;

// Fixture behind every test here. SetUp stores one report family, seven users and one report
// definition; a test then calls Abre() to get the editor, works through P() and the small readers
// below, and queues dialog answers in the base class's script before the call that opens the
// dialog.
class EditorPaginas : public DmTSITest {
 protected:
  // The base SetUp has to run first, because the inserts go through dm->dba.
  void SetUp() override {
    DmTSITest::SetUp();
    int cod = 0;
    // code | parent | title | label | kind | total | expression
    for (const char* l : {"10|1|S|Usuários|S|N|", "11|10|N|Código|I|N|USU.CODUSU", "12|10|N|Nome|S|N|USU.NOMEUSU",
                          "13|10|N|E-mail|S|N|USU.EMAIL", "14|10|N|Valor|F|S|USU.CODUSU * 1.5",
                          "15|10|N|Data Neg.|D|N|USU.DTLIMACESSO", "16|10|N|Ativo|L|N|USU.CAIXA",
                          "17|10|N|Situação|L|N|USU.TEMECF", "18|10|N|Chave|S|N|USU.INTERNO",
                          "19|10|N|Foto|B|N|USU.NOMEFILA", "20|10|N|Apelido|S|X|USU.NOMEUSUCPLT",
                          "21|10|N|Dinheiro|$|S|USU.CODUSU", "22|10|N|Momento|T|N|USU.DTULTIMASENHA",
                          "23|10|N|Número|N|N|USU.NIVEL", "24|10|N|Observação|M|N|USU.NOMEUSUCPLT"}) {
      // split keeps empty parts, so the title row "10|1|S|Usuários|S|N|" still gives seven items
      // and c[6] is an empty expression rather than an index past the end.
      const QStringList c = QString::fromUtf8(l).split(QLatin1Char('|'));
      // :U fills both CODUNI and CODCAMPO, so one number serves as the row's key and as the field
      // code the tests search by. Every row names the same table and the same condition,
      // USU.CODUSU >= 100, which the users inserted below all meet.
      Exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, TIPO, "
                          "TAMANHO, ALINHAMENTO, TOTALIZA, EXPRESSAO, TABELAS, LIGACAO) VALUES (:U, 'FAMPAG', :U, :P, "
                          ":S, :D, :T, 20, 0, :TOT, :E, 'TSIUSU USU', 'USU.CODUSU >= 100')"),
           {{QStringLiteral("U"), {c[0].toInt()}}, {QStringLiteral("P"), {c[1].toInt()}},
            {QStringLiteral("S"), {c[2]}}, {QStringLiteral("D"), {c[3]}}, {QStringLiteral("T"), {c[4]}},
            {QStringLiteral("TOT"), {c[5]}}, {QStringLiteral("E"), {c[6]}}});
      ++cod;
    }
    // Seven users, 101 to 107, are the basis of every row count in the tests. User 104 carries an
    // apostrophe to try the quoting of values, the address contains the code so a recipient can be
    // traced to its row, and INTERNO holds a fixed word that exports and mails are searched for.
    for (int u = 101; u <= 107; ++u)
      Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, EMAIL) VALUES (:C, :N, 'segredo', :E)"),
           {{QStringLiteral("C"), {u}},
            {QStringLiteral("N"), {u == 104 ? QStringLiteral("O'BRIEN") : QStringLiteral("USUARIO %1").arg(u)}},
            {QStringLiteral("E"), {QStringLiteral("u%1@x.com.br").arg(u)}}});
    // The chosen labels are stored as one text with a CRLF between them. "Chave" is among them on
    // purpose: the secret column must really be in the query for the tests to show that the grid,
    // the files and the mail composer leave it out. The D in RESUMO is its fifth character, which
    // the stored layout test blanks later.
    Exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, RESUMO, ORIENTACAO, TAMFONTE, TIPOFONTE, "
                        "PERSONALIZADO, ESCOLHIDOS, ORDEM) VALUES ('FAMPAG', 1, 9001, 'Usuários por código', "
                        "'    DTC', 'Retrato', 8, 'Courier New', 'N', :E, 'Código')"),
         {{QStringLiteral("E"), {QStringLiteral("Código\r\nNome\r\nE-mail\r\nChave")}}});
    // The factory is a static member shared by the whole process, so its value is kept here and
    // put back in TearDown.
    antesDialogo = TdmRelatImpressao::NovoDialogoVariaveis;
  }
  // Order matters: the editor goes first because its Copia may point at the query owned by copia
  // and it was opened on def. The queries go next, while dm->dba still exists, and the base class
  // is torn down last.
  void TearDown() override {
    ed.reset();
    copia.reset();
    def.reset();
    TdmRelatImpressao::NovoDialogoVariaveis = antesDialogo;
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) { dm->dba.ExecSQL(sql, p); }
  // Reads the first column of the first row directly from the database, bypassing the editor's
  // working copy, so it shows what was really stored. No row gives an empty string.
  QString Escalar(const QString& sql) {
    db::Query q(nullptr, &dm->dba);
    q.SQL << sql;
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
  }

  // The editor on the definition, as the launcher opens it in edit mode.
  // Where the frame does not yet make the working copy, the test makes it.
  void Abre() {
    // Assigning here destroys any earlier definition query, so a test that calls Abre() a second
    // time must reset ed and copia beforehand.
    def = std::make_unique<TTovQuery>(nullptr, &dm->dba);
    def->SQL << QStringLiteral("SELECT * FROM TSIIMP WHERE CODREL = 9001 AND CODEMP = 1");
    def->RequestLive = true;
    def->Open();
    def->Edit();
    ed = std::make_unique<TrelFormCadastro>(*dm);
    ed->EditaRelatorio(*def, QStringLiteral("Usuários"), false, QString(), QStringLiteral("FAMPAG"));
    // The editor's own working copy is used when EditaRelatorio has made one. Otherwise the
    // fixture keeps ownership in copia and lends the editor a bare pointer, which must stay valid
    // until ed is gone.
    if (!ed->Copia) {
      copia = std::make_unique<TTovQuery>(nullptr, &dm->dba);
      copia->SQL = def->SQL;
      copia->RequestLive = true;  // never posted: the launcher's row is
      copia->Open();
      copia->Edit();
      ed->Copia = copia.get();
    }
    if (ed->NomeRelatorio.isEmpty()) ed->NomeRelatorio = QStringLiteral("Usuários por código");
    // The four pages are built before EntraFiltros, so the filter page is entered with its widgets
    // in place and a test can read the tree as soon as Abre() returns.
    ed->MontaPaginaFiltros();
    ed->MontaPaginaLayout();
    ed->MontaPaginaGrade();
    ed->MontaPaginaQuery();
    ed->EntraFiltros();
  }
  // Usable only after Abre(); before that ed is null.
  TPaginasCadastro& P() { return *ed->Paginas; }
  // Blank lines are skipped here, so this reader can't show whether the memo holds any. Tests that
  // care about the exact text compare Filtros() as well.
  QStringList Linhas() { return P().memFiltros->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
  // The text held in the working copy, not in the table; edits are visible here before anything is
  // posted.
  QString Filtros() { return ed->Copia->FieldByName(QStringLiteral("FILTROS")).AsString(); }

  // Builds the report's query: "&Montar" where the Detalhes page lists the
  // chosen fields; otherwise the engine builds it from the stored ones.
  db::Query& Monta() {
    if (!ed->CamposEscolhidos().isEmpty()) {
      ed->btnMontarClick();
    } else {
      // The engine gets the labels from ESCOLHIDOS, the current filter lines and a fixed order by
      // "Código". That order is what lets the tests expect users 101 to 107 in sequence.
      db::Query& q = ed->Motor().MontaConsulta(*ed->Copia, LinhasMemo(ed->Copia->FieldByName(QStringLiteral("ESCOLHIDOS")).AsString()),
                                               true, 0, false, ed->LinhasFiltro(), {QStringLiteral("Código")});
      // Handing the query to the editor makes ConsultaMontada() return it, so both branches end in
      // the same state.
      ed->LigaConsulta(q);
    }
    // EXPECT rather than ASSERT, because the fatal macros can only be used in functions that
    // return void.
    EXPECT_NE(ed->ConsultaMontada(), nullptr);
    return *ed->ConsultaMontada();
  }

  // Declared before ed, so that even without TearDown the editor would be destroyed ahead of the
  // queries it refers to.
  std::unique_ptr<TTovQuery> def, copia;
  std::unique_ptr<TrelFormCadastro> ed;
  std::function<std::unique_ptr<TfrmFRVar>()> antesDialogo;
};

// ---- Filtros ---------------------------------------------------------------------------------

TEST_P(EditorPaginas, FilterTreeListsFilterableFieldsUnderTheirTitle) {
  Abre();
  QTreeWidget* t = P().trvFiltros;
  ASSERT_EQ(t->topLevelItemCount(), 1);
  QTreeWidgetItem* titulo = t->topLevelItem(0);
  EXPECT_EQ(titulo->text(0), QStringLiteral("Usuários"));
  QStringList filhos;
  // Collected in tree order, so the comparison below checks the alphabetical sorting as well as
  // which fields are listed.
  for (int i = 0; i < titulo->childCount(); ++i) filhos << titulo->child(i)->text(0);
  // Images ("B") and fields that are not filtered ("X") stay out; by label.
  EXPECT_EQ(filhos, (QStringList{"Ativo", "Chave", "Código", "Data Neg.", "Dinheiro", "E-mail", "Momento", "Nome",
                                 "Número", "Observação", "Situação", "Valor"}));
  // The "Campo:" search by code or label; moving copies the label and hides
  // the value editors until the tree is left.
  ed->SelecionaCampoFiltro(QStringLiteral("15"));
  EXPECT_EQ(P().edtCampo->text(), QStringLiteral("Data Neg."));
  // The search accepts the beginning of a label in any case: "nom" lands on "Nome", just as the
  // code "15" landed on "Data Neg." above.
  ed->SelecionaCampoFiltro(QStringLiteral("nom"));
  EXPECT_EQ(t->currentItem()->text(0), QStringLiteral("Nome"));
  EXPECT_FALSE(P().edtValor->isHidden());
  // The first child is "Ativo", whose value editor is the cbxMarcador list. Changing the current
  // item hides the editors, and only MostraEditorValor or a tick change brings one back.
  t->setCurrentItem(titulo->child(0));
  EXPECT_TRUE(P().edtValor->isHidden() && P().cbxMarcador->isHidden());
  P().chkVariavel->setChecked(true);
  // With Variável ticked there is no value to type, so asking for the editor must leave the list
  // hidden.
  ed->MostraEditorValor();
  EXPECT_TRUE(P().cbxMarcador->isHidden());
  P().chkVariavel->setChecked(false);  // unticking shows the field's editor again
  EXPECT_FALSE(P().cbxMarcador->isHidden());
  SalvaTela(*ed, ed->tbsFiltros, "relFormCadastro_filtros.png");
}

// One row of the table below: what the person enters on the filter page and the line or message
// that must come out of AdicionaFiltro.
struct CasoFiltro {
  const char* campo;
  // Text placed in the sign box. For entries such as "> maior que" only the symbol reaches the
  // line, while worded ones such as "contendo" or "VAZIO" turn into Like or is null.
  const char* sinal;
  const char* valor;     // typed into the editor the field's kind shows
  const char* editor;    // the value editor shown
  // An empty string leaves all three boxes unticked, and the expected line then ends in a blank
  // after the parenthesis.
  const char* marcas;    // "V" Variável, "E" .E., "O" .OU.
  const char* esperado;  // the line, or "!" followed by the message
};

TEST_P(EditorPaginas, FilterLinesBySignFieldKindAndConnector) {
  Abre();
  // First row traced: "1,5" typed for Valor becomes 1.5 with a decimal point, "> maior que"
  // shrinks to ">", and the .E. tick adds the connector, giving "( :Valor: > 1.5) .E.". Text is
  // quoted, dates stand between # signs and the list's choice becomes '#Sim#'. Ativo and Situação
  // are both of kind L yet show different editors, so the kind alone doesn't decide which one
  // appears.
  const CasoFiltro casos[] = {
      {"Valor", "> maior que", "1,5", "edtNumero", "E", "( :Valor: > 1.5) .E."},
      {"Código", "< menor que", "7", "edtNumero", "O", "( :Código: < 7) .OU."},
      {"Dinheiro", "= igual a", "10,25", "edtNumero", "", "( :Dinheiro: = 10.25) "},
      {"Número", ">= maior igual a", "3", "edtNumero", "", "( :Número: >= 3) "},
      {"Código", "<= menor igual a", "?", "edtNumero", "V", "( :Código: <= ?) "},
      {"Nome", "<> diferente de", "abc", "edtValor", "", "( :Nome: <> 'abc') "},
      {"Nome", "contendo", "abc", "edtValor", "", "( :Nome: Like '%abc%') "},
      {"Nome", "começando com", "abc", "edtValor", "E", "( :Nome: Like 'abc%') .E."},
      {"Nome", "terminando com", "?", "edtValor", "V", "( :Nome: Like '%?') "},
      {"Nome", "VAZIO", "", "edtValor", "E", "( :Nome: is null ) .E."},
      {"Nome", "= igual a", "O'BRIEN", "edtValor", "", "( :Nome: = 'O'BRIEN') "},
      {"Observação", "= igual a", "x", "edtValor", "", "( :Observação: = 'x') "},
      {"Data Neg.", "< menor que", "05/03/2024", "edtData", "", "( :Data Neg.: < #05/03/2024#) "},
      {"Momento", "= igual a", "31/12/2023", "edtData", "", "( :Momento: = #31/12/2023#) "},
      {"Data Neg.", "contendo", "05/03/2024", "edtData", "", "!Sinal inválido para campos deste tipo."},
      {"Ativo", "= igual a", "Sim", "cbxMarcador", "", "( :Ativo: = '#Sim#') "},
      {"Ativo", "começando com", "Não", "cbxMarcador", "", "!Sinal inválido para campos deste tipo."},
      {"Situação", "= igual a", "X", "edtValor", "", "( :Situação: = 'X') "},
      {"Nome", "LIKE", "abc", "edtValor", "", "!Filtros mal formados!\r( :Nome: LIKE ) "},
      {"Valor", "> maior que", "", "edtNumero", "", "!Filtros mal formados!\r( :Valor: > ) "},
      {"Usuários", "= igual a", "x", "edtValor", "",
       "!Este valor é apenas um título\r\nnão pode ser usado para filtro"},
  };
  for (const CasoFiltro& c : casos) {
    SCOPED_TRACE(std::string(c.campo) + " " + c.sinal);
    // Each case starts from an empty list; a line left by the previous case would change the
    // result, since a new line also completes the connector of the one before it.
    ed->LimpaFiltros();
    ed->SelecionaCampoFiltro(QString::fromUtf8(c.campo));
    const QString editor = QString::fromUtf8(c.editor);
    // Exactly the named editor may be shown. isHidden is used because the window itself is
    // normally never shown, and isVisible would then be false for every widget in it.
    for (QWidget* w : {static_cast<QWidget*>(P().edtValor), static_cast<QWidget*>(P().edtNumero),
                       static_cast<QWidget*>(P().edtData), static_cast<QWidget*>(P().cbxMarcador)})
      EXPECT_EQ(w->isHidden(), w->objectName() != editor) << w->objectName().toStdString();
    // setEditText enters the sign as typed text instead of selecting a list item, so the table can
    // use any wording, including the bare "LIKE" that is refused.
    P().cbxSinal->setEditText(QString::fromUtf8(c.sinal));
    const QString valor = QString::fromUtf8(c.valor);
    const QString marcas = QString::fromUtf8(c.marcas);
    // For a variable nothing is typed: the tick alone must produce the "?" in the line, as in "(
    // :Código: <= ?) ".
    if (marcas.contains(QLatin1Char('V'))) P().chkVariavel->setChecked(true);
    else if (editor == QLatin1String("edtValor")) P().edtValor->setText(valor);
    else if (editor == QLatin1String("edtNumero")) P().edtNumero->setText(valor);
    else if (editor == QLatin1String("cbxMarcador")) P().cbxMarcador->setCurrentText(valor);
    else {
      TDateTime d = 0;
      // The editor takes a date value, not text, so the table's day/month/year string is converted
      // first, and a string that can't be converted stops the test.
      ASSERT_TRUE(os::TryStrToDate(valor, d));
      P().edtData->SetValue(d);
    }
    P().chkE->setChecked(marcas.contains(QLatin1Char('E')));
    P().chkOU->setChecked(marcas.contains(QLatin1Char('O')));
    const QString esperado = QString::fromUtf8(c.esperado);
    // MensagemDe runs the action and returns the text of the error it raised, or an empty string
    // when there was none.
    const QString erro = MensagemDe([&] { ed->AdicionaFiltro(); });
    if (esperado.startsWith(QLatin1Char('!'))) {
      EXPECT_EQ(erro, esperado.mid(1));
      // A refused entry must not leave a half-made line behind.
      EXPECT_TRUE(Linhas().isEmpty());
      continue;
    }
    EXPECT_EQ(erro, QString());
    // The list holds this single line, and the next check shows that it also reached FILTROS at
    // once, without a separate store step.
    ASSERT_EQ(Linhas(), QStringList{esperado});
    EXPECT_EQ(Filtros(), esperado);
    // Every line reads back in the filter builder's grammar.
    EXPECT_EQ(MensagemDe([&] { LeLinhaFiltro(esperado, true); }), QString());
    // The entry is cleared for the next line.
    EXPECT_TRUE(P().edtCampo->text().isEmpty() && P().cbxSinal->currentText().isEmpty());
    EXPECT_FALSE(P().chkE->isChecked() || P().chkOU->isChecked() || P().chkVariavel->isChecked());
  }
}

TEST_P(EditorPaginas, LinesChainFilterTheQueryAndClear) {
  Abre();
  // Adds one line as a person would. It serves text and number fields only: whichever of the two
  // boxes the field shows receives the text, and .OU. is never ticked.
  auto adiciona = [&](const char* campo, const char* sinal, const QString& texto, bool e = false) {
    ed->SelecionaCampoFiltro(QString::fromUtf8(campo));
    P().cbxSinal->setEditText(QString::fromUtf8(sinal));
    if (!P().edtValor->isHidden()) P().edtValor->setText(texto);
    else P().edtNumero->setText(texto);
    P().chkE->setChecked(e);
    ed->AdicionaFiltro();
  };
  // Nothing happens without a sign.
  ed->SelecionaCampoFiltro(QStringLiteral("Nome"));
  P().edtValor->setText(QStringLiteral("x"));
  ed->AdicionaFiltro();
  EXPECT_TRUE(Linhas().isEmpty());
  // "Apaga" clears the entry only.
  P().cbxSinal->setEditText(QStringLiteral("= igual a"));
  P().btnApagaFiltro->click();
  EXPECT_TRUE(P().edtCampo->text().isEmpty() && P().edtValor->text().isEmpty());

  // The first line is stored without a connector and ends in a blank, "( :Código: > 102) ". Adding
  // the second appends " .E.", which is why two blanks are expected there, while the second line,
  // ticked by hand, has just one.
  adiciona("Código", "> maior que", QStringLiteral("102"));
  adiciona("Nome", "<> diferente de", QStringLiteral("O'BRIEN"), true);
  adiciona("Código", "<= menor igual a", QStringLiteral("106"));
  // A line added after one without a connector joins it with ".E.".
  EXPECT_EQ(Linhas(), (QStringList{"( :Código: > 102)  .E.", "( :Nome: <> 'O'BRIEN') .E.", "( :Código: <= 106) "}));
  // Blank lines typed between them are dropped when the screen is stored.
  P().memFiltros->setPlainText(P().memFiltros->toPlainText().replace(QStringLiteral(".E.\n("), QStringLiteral(".E.\n   \n\n(")));
  // Carries the memo to the working copy. Text typed straight into the memo is not yet cleaned of
  // blank lines until this runs.
  ed->FiltrosParaRegistro();
  EXPECT_EQ(Filtros(), QStringLiteral("( :Código: > 102)  .E.\r\n( :Nome: <> 'O'BRIEN') .E.\r\n( :Código: <= 106) "));

  // The quote typed in the value is part of the compared value.
  db::Query& q = Monta();
  QStringList codigos;
  // Above 102 and up to 106 leaves 103 to 106, and the <> condition removes 104, O'BRIEN. The
  // result 103, 105, 106 shows that all three lines were joined with AND and that the apostrophe
  // didn't break the SQL.
  for (q.First(); !q.Eof(); q.Next()) codigos << q.Fields(0).AsString();
  EXPECT_EQ(codigos, (QStringList{"103", "105", "106"}));
  EXPECT_TRUE(P().memSQL->toPlainText().contains(QLatin1String("WHERE")));

  ed->LimpaFiltros();
  EXPECT_TRUE(Linhas().isEmpty());
  // Clearing has to store null, not an empty text.
  EXPECT_TRUE(ed->Copia->FieldByName(QStringLiteral("FILTROS")).IsNull());
  EXPECT_TRUE(ed->Alterado);
}

TEST_P(EditorPaginas, FilterFilesLoadOnlyLinesThatRead) {
  Abre();
  QTemporaryDir pasta;
  const QString entrada = QDir(pasta.path()).filePath(QStringLiteral("entrada.fil"));
  // Good lines, a comment, a blank line, a line with SQL after the
  // condition and one with a date that does not exist.
  os::WriteTextLines(entrada, {QStringLiteral("( :Código: > 102) .E."), QStringLiteral("// comentário"), QString(),
                               QStringLiteral("( :Nome: = 'x') OR 1 = 1 --"), QStringLiteral("( :Nome: Like '%AB%') "),
                               QStringLiteral("( :Data Neg.: < #31/02/2024#) ")});
  // The path is queued before the call, because the file dialog takes its answer from the script
  // while AbrirFiltros is running.
  script.script.PushText(entrada);
  ed->AbrirFiltros();
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("OpenFile"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Abrir filtros"));
  // Of six lines three survive: two conditions and the comment. The blank line, the condition
  // followed by OR 1 = 1 and the date 31/02/2024 are dropped without stopping the load.
  const QStringList lidas{QStringLiteral("( :Código: > 102) .E."), QStringLiteral("// comentário"),
                          QStringLiteral("( :Nome: Like '%AB%') ")};
  EXPECT_EQ(Linhas(), lidas);
  EXPECT_EQ(Filtros(), lidas.join(QStringLiteral("\r\n")));

  // Saved without an extension: ".fil", one line per text line.
  const QString saida = QDir(pasta.path()).filePath(QStringLiteral("saida"));
  script.script.PushText(saida);
  ed->SalvarFiltros();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Salvar filtros"));
  EXPECT_EQ(os::ReadTextLines(saida + QStringLiteral(".fil")), lidas);
  // Cancelling the dialog changes nothing.
  ed->AbrirFiltros();
  // No path was queued for this second dialog, so it ends as cancelled and the list stays as it
  // was.
  EXPECT_EQ(Linhas(), lidas);
}

// ---- Layout ----------------------------------------------------------------------------------

TEST_P(EditorPaginas, LayoutTextFilesRoundTrip) {
  Abre();
  // The layout is generated here because the definition row inserted in SetUp has none stored.
  ed->GeraLayoutPadrao();
  TQRTovrelaEditor& editor = *P().qreLayout;
  ASSERT_FALSE(editor.Relatorio().bandas.empty());
  const QString texto = rel::EscreveLayout(editor.Relatorio());
  // The text of the same layout once read back (the text layer writes a
  // control's zero top after reading it).
  rel::Relatorio copiaLida;
  rel::CarregaLayout(copiaLida, texto);
  const QString lido = rel::EscreveLayout(copiaLida);
  QTemporaryDir pasta;
  const QDir dir(pasta.path());

  // The extra dot checks that only the last extension is exchanged: the pair must be
  // relatorio.v1.QR and relatorio.v1.TXT, not relatorio.TXT.
  script.script.PushText(dir.filePath(QStringLiteral("relatorio.v1.QR")));
  ed->SalvaLayoutTexto();
  // Both files hold the same text in code page 1252, so accented labels take one byte each and a
  // UTF-8 comparison would differ.
  EXPECT_EQ(Conteudo(dir.filePath(QStringLiteral("relatorio.v1.QR"))), os::ToCp1252(texto));
  EXPECT_EQ(Conteudo(dir.filePath(QStringLiteral("relatorio.v1.TXT"))), os::ToCp1252(texto));
  // A name without ".QR" gets it: the editor reads such a name as a file.
  script.script.PushText(dir.filePath(QStringLiteral("outro.qr")));
  ed->SalvaLayoutTexto();
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("outro.QR"))));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("outro.TXT"))));

  // Loading the text file writes the layout file beside it and loads it.
  QFile::remove(dir.filePath(QStringLiteral("relatorio.v1.QR")));
  // An empty layout takes the place of the generated one; the equality checked below can then only
  // come from the file.
  editor.DefineRelatorio(std::make_unique<rel::Relatorio>());
  script.script.PushText(dir.filePath(QStringLiteral("relatorio.v1.TXT")));
  ed->CarregaLayoutTexto();
  EXPECT_EQ(rel::EscreveLayout(editor.Relatorio()), lido);
  EXPECT_EQ(Conteudo(dir.filePath(QStringLiteral("relatorio.v1.QR"))), os::ToCp1252(texto));
  EXPECT_TRUE(ed->Alterado);

  // A malformed text file is refused and writes no layout file.
  Grava(dir.filePath(QStringLiteral("ruim.TXT")), "object X: TQuickRep\r\n  Left = \r\n");
  script.script.PushText(dir.filePath(QStringLiteral("ruim.TXT")));
  EXPECT_FALSE(MensagemDe([&] { ed->CarregaLayoutTexto(); }).isEmpty());
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ruim.QR"))));
  // The refusal must also leave the layout already in the editor untouched.
  EXPECT_EQ(rel::EscreveLayout(editor.Relatorio()), lido);
}

TEST_P(EditorPaginas, StoredLayoutKeepsAMovedControlAndNeverTheLogo) {
  Abre();
  QTemporaryDir pasta;
  const QString logo = QDir(pasta.path()).filePath(QStringLiteral("logo.png"));
  // The bytes need not be a valid image: the test only follows whether they are carried into the
  // picture or kept out of the stored text.
  Grava(logo, "not really a picture");
  const QString params = QStringLiteral("ImprimirLogomarca=S\r\nPathLogomarca=") + logo;
  ed->Copia->FieldByName(QStringLiteral("PERSONALIZADO")).SetAsString(QStringLiteral("S"));
  ed->Copia->FieldByName(QStringLiteral("PARAMSGEN")).SetAsString(params);
  ed->GeraLayoutPadrao();
  TQRTovrelaEditor& editor = *P().qreLayout;
  rel::Banda* det = editor.Relatorio().Primeira(rel::TipoBanda::Detalhe);
  ASSERT_TRUE(det && !det->controles.empty());
  // Name and position are copied by value, since the editor and its layout are destroyed before
  // the final comparison.
  const QString nome = det->controles.front()->nome;
  const int esquerda = det->controles.front()->esquerda, topo = det->controles.front()->topo;
  ASSERT_NE(editor.Relatorio().ProcuraControle(QStringLiteral("Logomarca")), nullptr);
  ed->SalvaLayout();
  // Storing must end its own transaction, whatever state the definition's editing is in.
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_FALSE(ed->LayoutGerado);

  // Move the control and store again; a new editor loads it where it was put.
  rel::Controle* movido = editor.Relatorio().ProcuraControle(nome);
  ASSERT_NE(movido, nullptr);
  editor.Seleciona(movido);
  // Moves 12 to the right and 3 down, the same amounts added to esquerda and topo after reloading.
  editor.Move(12, 3);
  ed->SalvaLayout();
  rel::Relatorio guardado;
  rel::CarregaLayout(guardado, Escalar(QStringLiteral("SELECT GRAFIC FROM TSIIMP WHERE CODREL = 9001")));
  ASSERT_NE(guardado.ProcuraControle(QStringLiteral("Logomarca")), nullptr);
  // The stored control exists but holds neither the image bytes nor the path, so the logo always
  // comes from the report's parameters at load time.
  EXPECT_TRUE(guardado.ProcuraControle(QStringLiteral("Logomarca"))->imagem.isEmpty());
  EXPECT_TRUE(guardado.ProcuraControle(QStringLiteral("Logomarca"))->arquivo.isEmpty());

  // Reset before Abre() replaces def, which the old editor still refers to. The new editor can
  // then know the moved position only from the database.
  ed.reset();
  copia.reset();
  Abre();
  // The parameters were set on the previous working copy, so the new one needs them again for the
  // logo to be found.
  ed->Copia->FieldByName(QStringLiteral("PARAMSGEN")).SetAsString(params);
  ed->CarregaLayout();
  rel::Controle* lido = P().qreLayout->Relatorio().ProcuraControle(nome);
  ASSERT_NE(lido, nullptr);
  EXPECT_EQ(lido->esquerda, esquerda + 12);
  EXPECT_EQ(lido->topo, topo + 3);
  // The logo file goes into the header's picture when the layout is loaded.
  EXPECT_EQ(P().qreLayout->Relatorio().ProcuraControle(QStringLiteral("Logomarca"))->imagem,
            QByteArray("not really a picture"));
  // Loading, including filling in the logo, doesn't count as a change made by the person.
  EXPECT_FALSE(ed->Alterado);
  EXPECT_TRUE(P().qreLayout->Relatorio().Primeira(rel::TipoBanda::Detalhe)->ativa);
  // A logo file that does not exist leaves the picture as stored; without
  // "Imprimir detalhes" the detail band is off.
  QFile::remove(logo);
  // Five blanks instead of four and a D: the fifth character is now empty, which switches the
  // detail band off.
  ed->Copia->FieldByName(QStringLiteral("RESUMO")).SetAsString(QStringLiteral("     TC"));
  ed->CarregaLayout();
  EXPECT_TRUE(P().qreLayout->Relatorio().ProcuraControle(QStringLiteral("Logomarca"))->imagem.isEmpty());
  EXPECT_FALSE(P().qreLayout->Relatorio().Primeira(rel::TipoBanda::Detalhe)->ativa);
  SalvaTela(*ed, ed->tbsLayout, "relFormCadastro_layout.png");
}

TEST_P(EditorPaginas, PersonalisedSwitchAndDocumentLayouts) {
  Abre();
  // To "Sim" on a new report is refused.
  ed->Inserindo = true;
  EXPECT_EQ(MensagemDe([&] { ed->AlteraPersonalizado(true); }),
            QStringLiteral("Confirme o relatório antes de personalizar."));
  EXPECT_EQ(MensagemDe([&] { ed->AbreEditorDocumentos(); }),
            QStringLiteral("Confirme ou cancele as informações primeiro."));
  ed->Inserindo = false;
  EXPECT_EQ(ed->Copia->FieldByName(QStringLiteral("PERSONALIZADO")).AsString(), QStringLiteral("N"));

  // Back to "Não": No keeps it personalised, Yes makes it standard.
  ed->Copia->FieldByName(QStringLiteral("PERSONALIZADO")).SetAsString(QStringLiteral("S"));
  // Brings the controls in line with the field just changed by hand; the document layout box is
  // enabled only for a personalised report.
  ed->AjustaPersonalizado();
  EXPECT_TRUE(P().chkLayoutDocumentos->isEnabled());
  script.script.Push(ui::mrNo);
  ed->AlteraPersonalizado(false);
  EXPECT_TRUE(script.script.Last().text.startsWith(QStringLiteral("Atenção !\r\nVocê está prestes a alterar")));
  EXPECT_EQ(ed->Copia->FieldByName(QStringLiteral("PERSONALIZADO")).AsString(), QStringLiteral("S"));
  // Set so that the check after "Yes" can show the switch to standard clearing it.
  ed->SalvarAntesVisualizar = true;
  script.script.Push(ui::mrYes);
  ed->AlteraPersonalizado(false);
  EXPECT_EQ(ed->Copia->FieldByName(QStringLiteral("PERSONALIZADO")).AsString(), QStringLiteral("N"));
  EXPECT_FALSE(ed->SalvarAntesVisualizar);
  EXPECT_FALSE(P().chkLayoutDocumentos->isEnabled());

  // A stored document layout ticks "Usar Layout de Documentos"; it cannot
  // be stored or edited here, but it runs.
  Exec(QStringLiteral("UPDATE TSIIMP SET GRAFIC = 'object prRel: TprReport' WHERE CODREL = 9001"));
  ed->Copia->FieldByName(QStringLiteral("PERSONALIZADO")).SetAsString(QStringLiteral("S"));
  // The table was updated directly, after the working copy had been opened, so the tick has to
  // come from the stored GRAFIC and not from the copy.
  ed->MarcaLayoutDocumentos();
  ed->AjustaPersonalizado();
  EXPECT_TRUE(ed->UsaLayoutDocumentos());
  EXPECT_EQ(P().stkLayout->currentIndex(), 1);
  const QString recusa = QStringLiteral("Layout de documentos não suportado neste relatório.");
  EXPECT_EQ(MensagemDe([&] { ed->SalvaLayout(); }), recusa);
  EXPECT_EQ(MensagemDe([&] { ed->AbreEditorDocumentos(); }), recusa);
  // Run: the engine refuses that unreadable design and renders a document
  // layout, with the document functions.
  {
    // The preview is a static hook. It is replaced by a lambda that captures the local despejo, so
    // it must be restored before this block ends.
    const auto antesPreview = TdmRelatImpressao::ExibePreview;
    QString despejo;
    // Prints the layout to a text dump instead of a window, so the rendered bands and values can
    // be counted.
    TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
      rel::SaidaDespejo d;
      rel::Motor(r).Imprime(d);
      despejo = d.resultado;
    };
    EXPECT_EQ(MensagemDe([&] { ed->Executa(false, false, false); }), recusa);
    rel::Relatorio doc;
    rel::TornaLayoutDeDocumento(doc);
    doc.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("MasterData1"))
        .Adiciona(rel::TipoControle::Expressao, QStringLiteral("Memo1"))
        .expressao = QStringLiteral("FORMATA(1234.5, '#,##0.00')");
    Exec(QStringLiteral("UPDATE TSIIMP SET GRAFIC = :G WHERE CODREL = 9001"), {{QStringLiteral("G"), {rel::EscreveLayout(doc)}}});
    ed->Executa(false, false, false);
    TdmRelatImpressao::ExibePreview = antesPreview;
    // The detail band is printed once for each of the seven users.
    EXPECT_EQ(despejo.count(QStringLiteral(";MasterData1;")), 7) << despejo.toStdString();
    // FORMATA turned 1234.5 into 1.234,50, with a point for thousands and a comma for decimals.
    EXPECT_EQ(despejo.count(QStringLiteral(";1.234,50\n")), 7);
    Exec(QStringLiteral("UPDATE TSIIMP SET GRAFIC = 'object prRel: TprReport' WHERE CODREL = 9001"));
  }
  // Unticked, the standard banded layout takes its place.
  P().chkLayoutDocumentos->setChecked(false);
  // True means a document layout was exchanged for bands. The last line of the test repeats the
  // call when there is none left and expects false.
  EXPECT_TRUE(ed->TrocaLayoutDocumentoPorBandas());
  EXPECT_NE(P().qreLayout->Relatorio().Primeira(rel::TipoBanda::Detalhe), nullptr);
  // Before the post: a generated layout of a personalised report is stored
  // only when the person says so.
  ed->LayoutGerado = true;
  // "No" must leave the document text in the table; only the explicit SalvaLayout afterwards
  // replaces it with the banded layout.
  script.script.Push(ui::mrNo);
  ed->PerguntaSalvarLayout();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Deseja salvar o LAYOUT personalizado"));
  EXPECT_TRUE(Escalar(QStringLiteral("SELECT GRAFIC FROM TSIIMP WHERE CODREL = 9001")).contains(QLatin1String("TprReport")));
  ed->SalvaLayout();
  EXPECT_FALSE(Escalar(QStringLiteral("SELECT GRAFIC FROM TSIIMP WHERE CODREL = 9001")).contains(QLatin1String("TprReport")));
  ed->MarcaLayoutDocumentos();
  EXPECT_FALSE(ed->UsaLayoutDocumentos());
  EXPECT_FALSE(ed->TrocaLayoutDocumentoPorBandas());
}

// ---- Grade, Query, export and e-mail -----------------------------------------------------------

TEST_P(EditorPaginas, GridRowsExportAsCsvAndFixedWidthWithoutSecrets) {
  Abre();
  EXPECT_FALSE(P().mnuExportaTabela->isEnabled());
  // The page is made current before the query exists, so EntraGrade below has a query to bind
  // while the grid is the page in view.
  ed->pgcRelatorio->setCurrentWidget(ed->tbsGrade);
  db::Query& q = Monta();
  ed->EntraGrade();
  EXPECT_TRUE(P().mnuExportaTabela->isEnabled());
  EXPECT_EQ(P().griDados->DataSet(), &q);
  int ocultas = 0;
  // The secret column stays in the model and is only hidden, so each hidden column is checked to
  // be one flagged Secreto.
  for (int c = 0; c < P().griDados->Modelo()->columnCount(); ++c)
    if (P().griDados->isColumnHidden(c)) {
      ++ocultas;
      EXPECT_TRUE(P().griDados->CampoDaColuna(c)->Secreto);
    }
  EXPECT_EQ(ocultas, 1);  // "Chave" reads the stored password
  EXPECT_TRUE(P().memSQL->toPlainText().startsWith(QLatin1String("SELECT")));
  SalvaTela(*ed, ed->tbsGrade, "relFormCadastro_grade.png");
  SalvaTela(*ed, ed->tbsQuery, "relFormCadastro_query.png");
  ed->pgcRelatorio->setCurrentWidget(ed->tbsQuery);
  EXPECT_EQ(P().griDados->DataSet(), nullptr);  // leaving the page unbinds the grid
  // The export menu follows the query's open state, not the page: it goes off on Close and comes
  // back on Open, even though the grid is unbound by now.
  q.Close();
  EXPECT_FALSE(P().mnuExportaTabela->isEnabled());
  q.Open();
  EXPECT_TRUE(P().mnuExportaTabela->isEnabled());

  QTemporaryDir pasta;
  const QString csv = QDir(pasta.path()).filePath(QStringLiteral("usuarios.CSV"));
  // Registered before ExportaTabela, whose dialog is modal: the lambda fills in and confirms the
  // dialog while that call is waiting.
  auto primeira = QuandoModal<TfrmExportacao>([&](TfrmExportacao& d) {
    EXPECT_TRUE(d.edtArquivo->text().endsWith(QStringLiteral("/Exporta.CSV")));
    d.edtArquivo->setText(csv);
    // Switches to a limited number of rows before the quantity is typed; with 4, the file ends at
    // user 104.
    d.rbIniciarClick();
    d.edtQuantidade->setText(QStringLiteral("4"));
    d.btnOK->click();
  });
  ed->ExportaTabela();
  // Numbers are written bare and texts in quotes, each row ends in CRLF, and Chave is left out
  // although it was among the chosen fields.
  EXPECT_EQ(Conteudo(csv), QByteArray("101,\"USUARIO 101\",\"u101@x.com.br\"\r\n"
                                      "102,\"USUARIO 102\",\"u102@x.com.br\"\r\n"
                                      "103,\"USUARIO 103\",\"u103@x.com.br\"\r\n"
                                      "104,\"O'BRIEN\",\"u104@x.com.br\"\r\n"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Tabela %1 criada com sucesso.").arg(csv));

  const QString txt = QDir(pasta.path()).filePath(QStringLiteral("usuarios.TXT"));
  auto segunda = QuandoModal<TfrmExportacao>([&](TfrmExportacao& d) {
    d.chkTamFixo->setChecked(true);
    d.edtArquivo->setText(txt);
    d.btnOK->click();
  });
  ed->ExportaTabela();
  const QList<QByteArray> linhas = Conteudo(txt).split('\n');
  // Seven rows each end in a line feed, so splitting gives an eighth, empty piece.
  ASSERT_EQ(linhas.size(), 8);  // seven rows and the end
  EXPECT_TRUE(linhas.at(0).contains("USUARIO 101"));
  EXPECT_FALSE(Conteudo(txt).contains("segredo"));
  EXPECT_EQ(linhas.at(0).size(), linhas.at(6).size());  // one width for every row
}

TEST_P(EditorPaginas, MailSendsSevenRowsAtThreeAddressesPerMessage) {
  // A server inside the test receives the messages; the settings below point the data module at
  // its address and port, so nothing leaves the machine.
  ServidorSmtpTeste servidor;
  dm->ConfigSMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
  dm->ConfigSMTP.PortaSMTP = servidor.Porta();
  dm->ConfigSMTP.SegurancaSMTP = QStringLiteral("N");
  dm->ConfigSMTP.TipoSMTP = QStringLiteral("N");
  dm->NomeUsuLogado = QStringLiteral("ANA");
  dm->EmailUsuLogado = QStringLiteral("ana@empresa.com.br");
  // The second line of the text, 3, is the number of addresses per message that the test's
  // expectations rest on.
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, TEXTO) VALUES ('MAILSMTP', 0, "
                      "'Envio de e-mails', 'T', :T)"),
       {{QStringLiteral("T"), {QStringLiteral("25\r\n3")}}});
  Abre();
  // The expectations inside the lambda would pass unnoticed if the composer never opened, so this
  // flag is checked after the send.
  bool mostrado = false;
  auto composer = QuandoModal<TfrmMail>([&](TfrmMail& m) {
    mostrado = true;
    // The password column is never offered.
    for (int i = 0; i < m.cmbDestino->count(); ++i) EXPECT_NE(m.cmbDestino->itemText(i), QStringLiteral("Chave"));
    m.cmbEMAIL->setCurrentText(QStringLiteral("E-mail"));
    m.EdSubject->setText(QStringLiteral("Aviso"));
    m.memMensagem->setPlainText(QStringLiteral("Mensagem aos usuários."));
    m.btnOK->click();
  });
  // EnviaEmail loads and builds the query itself, while EnviaEmailConsulta works on one already
  // linked, which is why only the other branch calls Monta() first.
  if (!ed->CamposEscolhidos().isEmpty()) {
    ed->EnviaEmail(*def);  // the launcher's road: load, "&Montar", compose
  } else {
    Monta();
    ed->EnviaEmailConsulta();
  }
  EXPECT_TRUE(mostrado);
  const auto msgs = servidor.Mensagens();
  // Seven addresses in groups of three make 3 + 3 + 1, in the order of the query.
  ASSERT_EQ(msgs.size(), 3);
  EXPECT_EQ(msgs.at(0).destinatarios, (QList<QByteArray>{"<u101@x.com.br>", "<u102@x.com.br>", "<u103@x.com.br>"}));
  EXPECT_EQ(msgs.at(1).destinatarios, (QList<QByteArray>{"<u104@x.com.br>", "<u105@x.com.br>", "<u106@x.com.br>"}));
  EXPECT_EQ(msgs.at(2).destinatarios, QList<QByteArray>{"<u107@x.com.br>"});
  EXPECT_FALSE(msgs.at(0).dados.contains("segredo"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Enviado com sucesso!"));
}

// TEST_P only defines the tests; this is where the suite is instantiated with its parameters, so
// it has to follow the fixture.
DV_DB_TEST_SUITE(EditorPaginas);

}  // namespace relformpaginas_test
