/*
 * Drives the filter editor TforFiltros and the edit menu TMenuEdicao against a test database. The
 * fixture fills TSIPAR with three rows, describes columns in TSITAB and TSICOL, and opens the
 * query that the editor is to filter. The cases then pick a field, build lines in the memo, and
 * check the text, the stored TSIIMP row or the rows the query returns. The query has to exist
 * before the editor gets its address, and the editor is destroyed first at the end. The menu cases
 * trigger actions and check which of them are enabled as the dataset changes state.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>

#include "base/frmFiltros.h"
#include "base/menuEdicao.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

// Each case starts with an editor bound to the query but not initialised. The case sets
// TabelaAdicionais and calls Inicializa itself, because the order of the two decides whether the
// options are read at once or at FormShow.
class FiltrosAdicionais : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // Each entry is key and description, split at the bar: "A1|O'Brien" gives CHAVE A1 and
    // DESCRICAO O'Brien. The quoting checks depend on that apostrophe.
    for (const char* k : {"A1|O'Brien", "A2|Outro", "A3|Mais"}) {
      const QStringList p = QString::fromUtf8(k).split(QLatin1Char('|'));
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO) VALUES (:K, 0, :D)"),
                      {{QStringLiteral("K"), {p[0], db::FieldType::String}},
                       {QStringLiteral("D"), {p[1], db::FieldType::String}}});
    }
    // TSIPAR: DESCRICAO is a multiple-choice column, CHAVE a text one; the
    // other table's LOGICO must not leak into TSIPAR's options.
    Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (1, 'TSIPAR', 'TSIPAR')");
    Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (2, 'OUTRA', 'OUTRA')");
    // The options text mixes CR LF, bare LF, a blank line and padding, and the first case expects
    // exactly O'Brien, Outro and Mais from it. The column code is in lower case while the expected
    // key is DESCRICAO, so case must not matter.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, TIPO, OPCOESCOMBO) VALUES (1, 'descricao', "
                                   "'M', :O)"),
                    {{QStringLiteral("O"), {QStringLiteral("O'Brien\r\nOutro\n\n Mais \r\n"), db::FieldType::Memo}}});
    // CHAVE has options text as well, so its type T is what has to keep it out of the expected
    // keys.
    Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, TIPO, OPCOESCOMBO) VALUES (1, 'CHAVE', 'T', 'X')");
    Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, TIPO, OPCOESCOMBO) VALUES (2, 'LOGICO', 'M', 'S')");
    q = std::make_unique<db::Query>(nullptr, &dm->dba);
    q->SQL << QStringLiteral("SELECT CHAVE, DESCRICAO, LOGICO FROM TSIPAR") << QStringLiteral("ORDER BY CHAVE");
    q->Open();
    // This label, not the column name, is shown in the field list and stands between the colons of
    // a line, so it is set before any Inicializa.
    q->FieldByName(QStringLiteral("DESCRICAO")).DisplayLabel = QStringLiteral("Descrição");
    f = std::make_unique<TforFiltros>();
    f->Query1 = q.get();
  }
  void TearDown() override {
    f.reset();
    q.reset();
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  // The space after the label keeps it from matching a longer label that begins the same way. With
  // no match the current row stays as it was and the handler still runs. The handler is called by
  // hand because selecting a row from code is not a click.
  void Escolhe(const QString& rotulo) {
    for (int i = 0; i < f->lisCampos->count(); ++i)
      if (f->lisCampos->item(i)->text().startsWith(rotulo + QLatin1Char(' '))) f->lisCampos->setCurrentRow(i);
    f->lisCamposClick();
  }
  QStringList Itens(QComboBox* c) {
    QStringList r;
    for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
    return r;
  }
  // Closes and reopens the query so that the SQL text it holds now is what runs.
  QStringList Chaves() {
    QStringList r;
    q->Close();
    for (q->Open(); !q->Eof(); q->Next()) r << q->FieldByName(QStringLiteral("CHAVE")).AsString();
    return r;
  }
  // Reads the stored lines from the table, so a check does not depend on what the memo shows.
  QVariant Filtros(const char* tipo) {
    return dm->dba.SelectValue(QStringLiteral("SELECT FILTROS FROM TSIIMP WHERE TIPO = :T AND CODEMP = 1"),
                               {{QStringLiteral("T"), {QString::fromLatin1(tipo), db::FieldType::String}}});
  }
  // Declared before f, so that f is destroyed first even if TearDown has not reset them.
  std::unique_ptr<db::Query> q;
  std::unique_ptr<TforFiltros> f;
};

TEST_P(FiltrosAdicionais, OpcoesDaTabelaViramValorLigado) {
  f->TabelaAdicionais = QStringLiteral("TSIPAR");
  f->Inicializa(QStringLiteral("ADIC"), QStringLiteral("t"), nullptr);
  ASSERT_EQ(f->OpcoesAdicionais.keys(), QStringList{QStringLiteral("DESCRICAO")});
  const QStringList esperadas = {QStringLiteral("O'Brien"), QStringLiteral("Outro"), QStringLiteral("Mais")};
  EXPECT_EQ(f->OpcoesAdicionais.value(QStringLiteral("DESCRICAO")), esperadas);
  Escolhe(QStringLiteral("Descrição"));
  EXPECT_FALSE(f->cmbVariavel->isHidden());
  EXPECT_TRUE(f->ediOperando->isHidden());
  EXPECT_EQ(Itens(f->cmbVariavel), esperadas);
  // A Like sign does not fit a choice.
  f->comSinal->setCurrentText(QStringLiteral("contendo"));
  f->cmbVariavel->setCurrentIndex(0);
  // The refused attempt must leave no line behind; the exact PegaFiltros text below would show it.
  EXPECT_THROW(f->btnOkClick(), Exception);
  f->comSinal->setCurrentText(QStringLiteral("= igual a"));
  f->cmbVariavel->setCurrentIndex(0);
  f->btnOkClick();
  // The option is the value itself, not a marker, and goes to the query bound.
  EXPECT_EQ(f->PegaFiltros(), QStringLiteral("( :Descrição: = 'O'Brien') "));
  f->btnAplicarClick();
  ASSERT_TRUE(f->MontaFiltro());
  // MontaFiltro has rewritten q->SQL by now. The name missing from the text and the single row A1
  // together show that the value travels as a parameter.
  EXPECT_FALSE(q->SQL.join(QLatin1Char(' ')).contains(QStringLiteral("Brien")));
  EXPECT_EQ(Chaves(), QStringList{QStringLiteral("A1")});
  // A column of another table keeps its ordinary input.
  Escolhe(QStringLiteral("LOGICO"));
  EXPECT_TRUE(f->cmbVariavel->isHidden());
  EXPECT_FALSE(f->ediOperando->isHidden());
}

// An empty name, an unknown table and a name with quotes in it all give no options, and the field
// falls back to the plain edit box. The third must be compared as an ordinary name: as part of the
// SQL text, its OR would match existing tables.
TEST_P(FiltrosAdicionais, SemTabelaOuTabelaDesconhecidaNaoHaOpcoes) {
  for (const QString& tabela : {QString(), QStringLiteral("NENHUMA"), QStringLiteral("X' OR '1'='1")}) {
    f->TabelaAdicionais = tabela;
    f->Inicializa(QStringLiteral("ADIC"), QStringLiteral("t"), nullptr);
    EXPECT_TRUE(f->OpcoesAdicionais.isEmpty()) << tabela.toStdString();
    Escolhe(QStringLiteral("Descrição"));
    EXPECT_TRUE(f->cmbVariavel->isHidden());
    EXPECT_FALSE(f->ediOperando->isHidden());
  }
  // The base form sets the table later: showing the editor reads its options.
  f->TabelaAdicionais = QStringLiteral("TSIPAR");
  f->FormShow();
  EXPECT_EQ(f->OpcoesAdicionais.size(), 1);
}

// Takes one TSIIMP row through the whole menu cycle. The steps build on each other: the line
// stored by the first Ok is what the later Cancel has to bring back.
TEST_P(FiltrosAdicionais, MenuDeEdicaoSobreALinhaGravada) {
  f->Inicializa(QStringLiteral("MENU"), QStringLiteral("t"), nullptr);
  TMenuEdicao* m = f->mnuDB;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->DataSource(), f->queTSIIMP.get());
  // Inicializa has already created the row, so there is a record to alter or delete, while Ok and
  // Cancel have no pending change to act on.
  EXPECT_TRUE(m->mnuEditar->isEnabled());
  EXPECT_TRUE(m->actIncluir->isEnabled());
  EXPECT_TRUE(m->actAlterar->isEnabled());
  EXPECT_TRUE(m->actExcluir->isEnabled());
  EXPECT_FALSE(m->actOk->isEnabled());
  EXPECT_FALSE(m->actCancelar->isEnabled());

  // Alter, type, Ok: the memo's lines are stored.
  m->actAlterar->trigger();
  EXPECT_EQ(f->queTSIIMP->State(), db::DataSetState::Edit);
  EXPECT_FALSE(m->actAlterar->isEnabled());
  EXPECT_FALSE(m->actExcluir->isEnabled());
  EXPECT_TRUE(m->actOk->isEnabled());
  f->memFiltros->setPlainText(QStringLiteral("( :Descrição: = 'Outro')\n\n"));
  m->actOk->trigger();
  // The two line breaks typed at the end are not stored.
  EXPECT_EQ(Filtros("MENU").toString(), QStringLiteral("( :Descrição: = 'Outro')"));
  EXPECT_TRUE(f->TemFiltro());

  // Alter and cancel: the stored lines come back.
  m->actAlterar->trigger();
  f->memFiltros->setPlainText(QStringLiteral("( :Descrição: = 'Mais')"));
  m->actCancelar->trigger();
  EXPECT_EQ(f->PegaFiltros(), QStringLiteral("( :Descrição: = 'Outro')"));
  EXPECT_EQ(Filtros("MENU").toString(), QStringLiteral("( :Descrição: = 'Outro')"));

  // A line that is not a condition is refused on posting.
  m->actAlterar->trigger();
  f->memFiltros->setPlainText(QStringLiteral("1=1; DROP TABLE TSIPAR"));
  EXPECT_THROW(m->actOk->trigger(), Exception);
  // Drops the refused text, so that the delete step starts from the stored row again.
  m->actCancelar->trigger();

  // Delete asks first; No keeps the row.
  script.script.Push(ui::mrNo);
  // The answer is queued before the trigger because the question is asked while the action runs.
  m->actExcluir->trigger();
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = 'MENU'")).toInt(), 1);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Exclui o registro?"));
  script.script.Push(ui::mrYes);
  m->actExcluir->trigger();
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = 'MENU'")).toInt(), 0);
  EXPECT_FALSE(f->TemFiltro());
  // With the only row gone there is nothing left to alter or delete.
  EXPECT_FALSE(m->actAlterar->isEnabled());
  EXPECT_FALSE(m->actExcluir->isEnabled());

  // Include gives a new row with the editor's defaults.
  m->actIncluir->trigger();
  f->memFiltros->setPlainText(QStringLiteral("( :Descrição: = 'Mais')"));
  m->actOk->trigger();
  EXPECT_EQ(Filtros("MENU").toString(), QStringLiteral("( :Descrição: = 'Mais')"));
  // Only the memo was filled in, so the font name has to come from the defaults given to an
  // included row.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT TIPOFONTE FROM TSIIMP WHERE TIPO = 'MENU'")).toString(),
            QStringLiteral("Courier New"));
}

// Uses the menu without the editor: what is enabled depends on the bound dataset, on whether it is
// open and can be changed, and on the three rights flags.
TEST_P(FiltrosAdicionais, MenuSegueDireitosEDataset) {
  TMenuEdicao m;
  EXPECT_FALSE(m.mnuEditar->isEnabled());  // nothing bound
  db::Query vivo(nullptr, &dm->dba);
  vivo.SQL << QStringLiteral("SELECT CHAVE, CODUSU, DESCRICAO FROM TSIPAR");
  vivo.RequestLive = true;
  m.SetDataSource(&vivo);
  EXPECT_FALSE(m.mnuEditar->isEnabled());  // closed
  m.actIncluir->trigger();                  // does nothing on a closed dataset
  vivo.Open();
  // The menu follows the opening by itself; SetDataSource is not called again.
  EXPECT_TRUE(m.mnuEditar->isEnabled());
  // The rights are taken away while the query is open and live, so the dataset cannot be what
  // disables the items.
  m.SetPodeIncluir(false);
  m.SetPodeAlterar(false);
  m.SetPodeExcluir(false);
  EXPECT_FALSE(m.actIncluir->isEnabled());
  EXPECT_FALSE(m.actAlterar->isEnabled());
  EXPECT_FALSE(m.actExcluir->isEnabled());
  m.SetPodeAlterar(true);
  EXPECT_TRUE(m.actAlterar->isEnabled());
  // A read-only query cannot be changed through the menu.
  db::Query leitura(nullptr, &dm->dba);
  leitura.SQL << QStringLiteral("SELECT CHAVE FROM TSIPAR");
  leitura.Open();
  m.SetDataSource(&leitura);
  // RequestLive is not set on this query. The menu stays on because the dataset is open, yet alter
  // is off although SetPodeAlterar(true) from above still holds.
  EXPECT_TRUE(m.mnuEditar->isEnabled());
  EXPECT_FALSE(m.actAlterar->isEnabled());
  EXPECT_FALSE(m.actOk->isEnabled());
}

// TEST_P cases run only when instantiated with a parameter; here the parameter is the database
// engine.
DV_DB_TEST_SUITE(FiltrosAdicionais);

}  // namespace
