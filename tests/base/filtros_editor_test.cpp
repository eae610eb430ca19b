/*
 * Follows the filter editor from typed input to filtered rows, and covers its stored form, its
 * file form and its clear item in the owner's menu. A case picks a field, a sign and an operand,
 * which the editor turns into a text line. MontaFiltro then turns the lines into conditions, asks
 * for a value where a line holds a question mark, and rewrites the SQL of the query with the
 * values bound. Inicializa ties the editor to a TSIIMP row, while InicializaTexto works on the
 * caller's text. The last fixture has two sessions create the same TSIIMP row at the same time.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>
#include <future>
#include <thread>

#include "base/componentes/PesqEdit.h"
#include "base/frmFiltros.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

// The variables dialog answering from a list instead of a person.
class FRVarRespostas : public TfrmFRVar {
 public:
  using TfrmFRVar::TfrmFRVar;
  // Answers go by position. Entries beyond the end of the list keep their text, and surplus
  // answers are ignored.
  QStringList respostas;
  // When set, the entries are still filled in, but the dialog reports that it was rejected.
  bool cancela = false;

 protected:
  // Takes the place of the modal question, so that a case does not hang waiting for input; the
  // result uses the usual QDialog codes.
  int Pergunta() override {
    for (int i = 0; i < Entradas.size() && i < respostas.size(); ++i) Entradas[i]->setText(respostas[i]);
    return cancela ? QDialog::Rejected : QDialog::Accepted;
  }
};

class FiltrosEditor : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // The editor lists the whole table: only the case's rows.
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSIPAR"));
    // Key, description and LOGICO, split at the bars. A2 is the only row with N, which the yes/no
    // case relies on.
    for (const char* k : {"A1|O'Brien|S", "A2|Outro|N", "A3|Mais|S"}) {
      const QStringList p = QString::fromUtf8(k).split(QLatin1Char('|'));
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, LOGICO) VALUES (:K, 0, :D, :L)"),
                      {{QStringLiteral("K"), {p[0], db::FieldType::String}},
                       {QStringLiteral("D"), {p[1], db::FieldType::String}},
                       {QStringLiteral("L"), {p[2], db::FieldType::String}}});
    }
    q = std::make_unique<db::Query>(nullptr, &dm->dba);
    q->SQL << QStringLiteral("SELECT CHAVE, DESCRICAO, LOGICO FROM TSIPAR") << QStringLiteral("ORDER BY CHAVE");
    q->Open();
    q->FieldByName(QStringLiteral("DESCRICAO")).DisplayLabel = QStringLiteral("Descrição");
    // The list and the lines know the column by this label, while SetaTag still takes the column
    // name LOGICO.
    q->FieldByName(QStringLiteral("LOGICO")).DisplayLabel = QStringLiteral("Ativo");
    f = std::make_unique<TforFiltros>();
    f->Query1 = q.get();
  }
  void TearDown() override {
    // The editor goes first, since it was given the address of q.
    f.reset();
    q.reset();
    DmTSITest::TearDown();
  }
  // Picks a field by label and runs the click handler, which shows the input that fits the field.
  // An exception from the handler reaches the caller, and the TSICVT case depends on that.
  void Escolhe(const QString& rotulo) {
    for (int i = 0; i < f->lisCampos->count(); ++i)
      if (f->lisCampos->item(i)->text().startsWith(rotulo + QLatin1Char(' ')))
        f->lisCampos->setCurrentRow(i);
    f->lisCamposClick();
  }
  // Runs the query's present SQL again and returns the keys in row order, so a case can tell which
  // rows a filter lets through.
  QStringList Chaves() {
    QStringList r;
    q->Close();
    for (q->Open(); !q->Eof(); q->Next()) r << q->FieldByName(QStringLiteral("CHAVE")).AsString();
    return r;
  }
  std::unique_ptr<db::Query> q;
  std::unique_ptr<TforFiltros> f;
};

TEST_P(FiltrosEditor, LinhasMontadasGravadasEAplicadasComValoresLigados) {
  // The key is given in lower case and the row is found under TSTPA0012, so the editor stores it
  // in upper case.
  f->Inicializa(QStringLiteral("tstpa0012"), QStringLiteral("Parâmetros"), nullptr);
  // The row exists at once, before anything is typed.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT NOME FROM TSIIMP WHERE TIPO = 'TSTPA0012'")).toString(),
            QStringLiteral("Parâmetros"));
  Escolhe(QStringLiteral("Descrição"));
  f->comSinal->setCurrentText(QStringLiteral("contendo"));
  f->ediOperando->setText(QStringLiteral("O'B"));
  f->btnOkClick();
  f->chkOU->setChecked(false);
  Escolhe(QStringLiteral("Ativo"));
  f->comSinal->setCurrentText(QStringLiteral("não vazio"));
  f->chkOU->setChecked(true);
  f->btnOkClick();
  // "contendo" puts percent signs round the operand, and "não vazio" becomes a negated is null.
  // The apostrophe inside the value is not doubled. The last line keeps its .OU. with nothing
  // after it, and MontaFiltro must still build valid SQL from that.
  EXPECT_EQ(f->PegaFiltros().toStdString(),
            QStringLiteral("( :Descrição: Like '%O'B%') .E.\nNOT(( :Ativo: is null )) .OU.").toStdString());
  f->btnAplicarClick();
  // The memo separates lines with LF; the stored text uses CR LF.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT FILTROS FROM TSIIMP WHERE TIPO = 'TSTPA0012'")).toString(),
            QStringLiteral("( :Descrição: Like '%O'B%') .E.\r\nNOT(( :Ativo: is null )) .OU."));
  ASSERT_TRUE(f->MontaFiltro());
  EXPECT_FALSE(q->SQL.join(QLatin1Char(' ')).contains(QStringLiteral("O'B")));
  // Only A1 contains O'B, and all three rows have LOGICO filled in. Joined by .E. the two lines
  // leave one row; joined by .OU. they would give three.
  EXPECT_EQ(Chaves(), QStringList{QStringLiteral("A1")}) << q->SQL.join(QLatin1Char('\n')).toStdString();
  // A second editor on the same key reads the stored lines.
  TforFiltros outro;
  outro.Query1 = q.get();
  outro.Inicializa(QStringLiteral("TSTPA0012"), QStringLiteral("x"), nullptr);
  EXPECT_TRUE(outro.TemFiltro());
  // This key has eleven characters and is refused, where the nine of TSTPA0012 are accepted.
  EXPECT_THROW(outro.Inicializa(QStringLiteral("CHAVE123456"), QString(), nullptr), Exception);
}

TEST_P(FiltrosEditor, VariavelComAspaLigadaECancelamento) {
  f->InicializaTexto(QStringLiteral("BANREMCO"), QStringLiteral("t"), QStringLiteral("( :Descrição: = ?)"), nullptr);
  auto* v = new FRVarRespostas(f.get());
  // Has to be in place before MontaFiltro, which asks this dialog for the value of the ? in the
  // line.
  f->frVar = v;
  v->respostas << QStringLiteral("O'Brien");
  ASSERT_TRUE(f->MontaFiltro());
  EXPECT_EQ(Chaves(), QStringList{QStringLiteral("A1")});
  // Never stored: the text belongs to the caller.
  EXPECT_FALSE(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = 'BANREMCO'")).toInt());
  v->cancela = true;
  const QStringList antes = q->SQL;
  // A cancelled question returns false and leaves the SQL as the earlier call built it.
  // PreparaFiltro reports the same cancel as an exception.
  EXPECT_FALSE(f->MontaFiltro());
  EXPECT_EQ(q->SQL, antes);
  EXPECT_THROW(f->PreparaFiltro(), Exception);
}

// The built conditions go into another query after a given line, before its
// ORDER BY, with their values bound.
TEST_P(FiltrosEditor, CondicoesAplicadasAOutraConsulta) {
  f->InicializaTexto(QStringLiteral("X"), QStringLiteral("t"), QStringLiteral("( :Descrição: = ?)"), nullptr);
  auto* v = new FRVarRespostas(f.get());
  f->frVar = v;
  v->respostas << QStringLiteral("O'Brien");
  ASSERT_TRUE(f->MontaFiltro());
  db::Query outra(nullptr, &dm->dba);
  outra.SQL << QStringLiteral("SELECT CHAVE FROM TSIPAR") << QStringLiteral("WHERE CODUSU = 0")
            << QStringLiteral("AND 1 = 2") << QStringLiteral("ORDER BY CHAVE");
  // The 2 keeps the first two SQL lines, SELECT and WHERE. What follows them up to the ORDER BY,
  // here AND 1 = 2, gives way to the conditions. That line would let no row through, so the A1
  // found below also proves that it is gone.
  f->AplicaFiltroQuery(outra, 2);
  f->SetaDatas(outra);
  EXPECT_FALSE(outra.SQL.join(QLatin1Char(' ')).contains(QStringLiteral("1 = 2")));
  EXPECT_FALSE(outra.SQL.join(QLatin1Char(' ')).contains(QStringLiteral("O'Brien")));
  EXPECT_EQ(outra.SQL.last(), QStringLiteral("ORDER BY CHAVE"));
  outra.Open();
  QStringList chaves;
  for (; !outra.Eof(); outra.Next()) chaves << outra.FieldByName(QStringLiteral("CHAVE")).AsString();
  EXPECT_EQ(chaves, QStringList{QStringLiteral("A1")}) << outra.SQL.join(QLatin1Char('\n')).toStdString();
}

TEST_P(FiltrosEditor, OpcaoSimNaoViraValor) {
  f->InicializaTexto(QStringLiteral("X"), QStringLiteral("t"), QString(), nullptr);
  // Set before the field is picked, because the click decides which input is shown; with this tag
  // it is the combo box.
  f->SetaTag(QStringLiteral("LOGICO"), 9);
  Escolhe(QStringLiteral("Ativo"));
  ASSERT_FALSE(f->cmbVariavel->isHidden());
  f->comSinal->setCurrentText(QStringLiteral("= igual a"));
  f->cmbVariavel->setCurrentText(QStringLiteral("Não"));
  f->btnOkClick();
  // The line holds the marker #Não#, not the stored N. MontaFiltro translates it, and so A2, the
  // row with N, comes back.
  EXPECT_EQ(f->PegaFiltros(), QStringLiteral("( :Ativo: = '#Não#') "));
  ASSERT_TRUE(f->MontaFiltro());
  EXPECT_EQ(Chaves(), QStringList{QStringLiteral("A2")});
}

TEST_P(FiltrosEditor, ArquivoComSQLLivreRecusado) {
  QTemporaryDir dir;
  const QString nome = dir.path() + QStringLiteral("/a.fil");
  QFile a(nome);
  ASSERT_TRUE(a.open(QIODevice::WriteOnly));
  // The first line is well formed and the second is not. The file must be refused as a whole,
  // without the good line being kept, which the SemFiltro check confirms.
  a.write("( :Ativo: = 'S') .E.\r\n1=1) OR (1=1\r\n");
  a.close();
  f->InicializaTexto(QStringLiteral("X"), QStringLiteral("t"), QString(), nullptr);
  // Queued in advance as the answer to the file name question that popAbrirClick asks.
  script.script.PushText(nome);
  EXPECT_THROW(f->popAbrirClick(), Exception);
  EXPECT_TRUE(f->SemFiltro());
}

// "Salvar..." writes the lines with CR LF and the default extension; "Abrir..."
// brings them back.
TEST_P(FiltrosEditor, FiltroSalvoEAbertoDeArquivo) {
  QTemporaryDir dir;
  f->InicializaTexto(QStringLiteral("X"), QStringLiteral("t"), QStringLiteral("( :Ativo: = 'S') .E.\n( :Descrição: = ?)"),
                     nullptr);
  script.script.PushText(dir.path() + QStringLiteral("/meu"));
  f->popSalvarClick();
  QFile a(dir.path() + QStringLiteral("/meu.fil"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  // CR LF stands between the lines and not after the last one.
  EXPECT_EQ(a.readAll(), QByteArray("( :Ativo: = 'S') .E.\r\n( :Descrição: = ?)"));
  // Empties the memo, so that the lines compared at the end can only have come from the file.
  f->btnLixoClick();
  ASSERT_TRUE(f->SemFiltro());
  script.script.PushText(a.fileName());
  f->popAbrirClick();
  EXPECT_EQ(f->PegaFiltros(), QStringLiteral("( :Ativo: = 'S') .E.\n( :Descrição: = ?)"));
}

TEST_P(FiltrosEditor, PesquisaDaTSICVTSoComSelect) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICVT (COLCON, COLRET, CONSULTA) VALUES ('CHAVE', 'CHAVE', "
                                 "'SELECT CHAVE FROM TSIPAR')"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICVT (COLCON, COLRET, CONSULTA) VALUES ('DESCRICAO', 'X', "
                                 "'DELETE FROM TSIPAR')"));
  f->InicializaTexto(QStringLiteral("X"), QStringLiteral("t"), QString(), nullptr);
  // This column was given no label, so the list shows it under its own name.
  Escolhe(QStringLiteral("CHAVE"));
  ASSERT_FALSE(f->pesVariavel->isHidden());
  f->comSinal->setCurrentText(QStringLiteral("= igual a"));
  f->pesVariavel->setText(QStringLiteral("A3"));
  f->btnOkClick();
  EXPECT_EQ(f->PegaFiltros(), QStringLiteral("( :CHAVE: = 'A3') "));
  ASSERT_TRUE(f->MontaFiltro());
  EXPECT_EQ(Chaves(), QStringList{QStringLiteral("A3")});
  // The lookup stored for this column is a DELETE. Picking the field must throw before the
  // statement runs, and the count of three below shows that no row was lost.
  EXPECT_THROW(Escolhe(QStringLiteral("Descrição")), Exception);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE LIKE 'A%'")).toInt(), 3);
}

TEST_P(FiltrosEditor, ItemLimparFiltroNoMenuDoDono) {
  QWidget tela;
  QPushButton botao(&tela);
  // Made on the heap so that the case can delete it while tela and its menu are still alive.
  auto* editor = new TforFiltros(&tela);
  editor->Query1 = q.get();
  editor->Inicializa(QStringLiteral("LIMPA"), QStringLiteral("t"), &botao);
  editor->memFiltros->setPlainText(QStringLiteral("( :CHAVE: = 'A2') "));
  editor->btnAplicarClick();
  ASSERT_TRUE(editor->MontaFiltro());
  EXPECT_EQ(Chaves(), QStringList{QStringLiteral("A2")});
  // Declared after tela, so it is destroyed before the parent it was given.
  TforFiltros segundo(&tela);
  segundo.Query1 = q.get();
  segundo.Inicializa(QStringLiteral("LIMPA2"), QStringLiteral("t"), &botao);
  auto* menu = tela.findChild<QMenu*>(QStringLiteral("PopupMenu"));
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 2);  // one separator and one item, however many editors
  EXPECT_EQ(menu->actions()[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
  menu->actions()[1]->trigger();
  // The clear item empties the editor, sets the stored column to NULL and takes the condition out
  // of the query, so A1 shows up again beside A2.
  EXPECT_FALSE(editor->TemFiltro());
  EXPECT_TRUE(dm->dba.SelectValue(QStringLiteral("SELECT FILTROS FROM TSIIMP WHERE TIPO = 'LIMPA'")).isNull());
  EXPECT_EQ(Chaves().size(), q->RecordCount());
  EXPECT_TRUE(Chaves().contains(QStringLiteral("A1")));
  delete editor;
  // The entries leave the menu together with this editor, although segundo is still alive and was
  // given the same button.
  EXPECT_TRUE(menu->actions().isEmpty());
  // An editor initialised without the clear item adds nothing to the menu.
  QWidget outraTela;
  QPushButton outroBotao(&outraTela);
  TforFiltros semLimpar(&outraTela);
  semLimpar.Query1 = q.get();
  semLimpar.InicializaLimpar(QStringLiteral("LIMPA3"), QStringLiteral("t"), false, &outroBotao);
  auto* outroMenu = outraTela.findChild<QMenu*>(QStringLiteral("PopupMenu"));
  // Either outcome will do: no menu was made at all, or it is there without entries.
  EXPECT_TRUE(!outroMenu || outroMenu->actions().isEmpty());
}

// Runs each TEST_P case of this fixture on the engines the macro supplies.
DV_DB_TEST_SUITE(FiltrosEditor);

// Two users opening a screen's filters for the first time at once: the other
// session has inserted the screen's row and not yet committed when this one
// finds no row; this one's insert waits for it and then takes its row, where
// it used to fail with a key violation.
class FiltrosDuasSessoes : public DmTSITest {};

TEST_P(FiltrosDuasSessoes, PrimeiraAberturaSimultaneaFicaComALinhaDaOutraSessao) {
  // Tells the main thread that the other session's INSERT has run but is not committed yet.
  std::promise<void> inseriu;
  std::future<void> inseriuF = inseriu.get_future();
  std::thread outra([&] {
    auto c = Outra();
    const db::TransactionTicket t = c->Begin();
    c->ExecSQL(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, TAMFONTE, TIPOFONTE, ORIENTACAO) "
                              "VALUES ('TSTCORRE', 1, 990001, 'Corrida', 8, 'Courier New', 'Retrato')"));
    inseriu.set_value();
    QThread::msleep(800);  // this session's insert is waiting on the row by now
    c->Commit(t);
  });
  // Without this wait Inicializa could get in first and insert the row itself, and the case would
  // no longer test the situation it describes.
  inseriuF.wait();
  TforFiltros f;
  QString erro;
  // The error is kept for later instead of leaving the test body: destroying outra before join
  // would call std::terminate and end the whole run.
  try {
    f.Inicializa(QStringLiteral("TSTCORRE"), QStringLiteral("Corrida"), nullptr);
  } catch (const std::exception& e) {
    erro = QString::fromUtf8(e.what());
  }
  // Joined before the checks, so the other session has committed and its thread no longer uses
  // anything local to this case.
  outra.join();
  EXPECT_EQ(erro, QString());
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = 'TSTCORRE'")).toInt(), 1);
  // The editor works on the row the other session made.
  f.memFiltros->setPlainText(QStringLiteral("( :Descrição: is null )"));
  f.btnAplicarClick();
  // Looks the row up by the CODREL that the other session wrote. Finding the text there proves
  // that the editor took over that row and did not make its own.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT FILTROS FROM TSIIMP WHERE CODREL = 990001")).toString(),
            QStringLiteral("( :Descrição: is null )"));
}

// PostgreSQL makes a second insert of the same unique key wait until the first transaction ends,
// and the case is built on that wait.
DV_DB_TEST_SUITE_POSTGRES(FiltrosDuasSessoes);

}  // namespace
