/*
 * Checks how a parameter row becomes display text, and how the list window and the edit dialog
 * behave over TSIPAR rows in a test database. The fixture inserts the rows and finds leaves in the
 * tree. Two subclasses override Mostra so that no test waits for a user: one returns at once, and
 * the other runs a function that plays the user's part. A test sets that function, calls Edita,
 * then compares the result with what the database holds.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QTreeWidget>

#include "base/frmParametros.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

// Needs no database: each case builds its own one-row table in memory, so nothing carries over
// from one case to the next.
TEST(ParametrosTexto, ValorPorTipo) {
  // Each case fills just the columns its type reads. For C, inteiro is a zero-based index into the
  // lines of texto: with "Um\r\nDois", 1 gives "Dois", while 2 is past the end and gives
  // INDEFINIDO. T keeps the first line, cut at 70 characters, so 80 become 70. F prints two
  // decimals with a comma. Q, a type with no rendering of its own, leaves the value empty.
  struct Caso {
    const char* tipo;
    const char* logico;
    qint64 inteiro;
    double numdec;
    QString texto;
    QString esperado;
  } casos[] = {
      {"L", "S", 0, 0, {}, QStringLiteral("D = SIM")},
      {"L", "X", 0, 0, {}, QStringLiteral("D = INDEFINIDO")},
      {"I", "", 42, 0, {}, QStringLiteral("D = 42")},
      {"F", "", 0, 1.5, {}, QStringLiteral("D = 1,50")},
      {"T", "", 0, 0, QString(80, QLatin1Char('x')), QStringLiteral("D = ") + QString(70, QLatin1Char('x'))},
      {"T", "", 0, 0, QStringLiteral("abc\r\ndef"), QStringLiteral("D = abc")},
      {"T", "", 0, 0, QStringLiteral("abc\ndef"), QStringLiteral("D = abc")},  // a bare line feed ends the line too
      {"C", "", 1, 0, QStringLiteral("Um\r\nDois"), QStringLiteral("D = Dois")},
      {"C", "", 2, 0, QStringLiteral("Um\r\nDois"), QStringLiteral("D = INDEFINIDO")},
      {"Q", "", 0, 0, {}, QStringLiteral("D = ")}};
  for (const Caso& c : casos) {
    db::MemoryTable t;
    for (const char* n : {"DESCRICAO", "TIPO", "LOGICO", "TEXTO"}) t.FieldDefs.push_back({QString::fromLatin1(n), db::FieldType::String, 0, false});
    t.FieldDefs.push_back({QStringLiteral("INTEIRO"), db::FieldType::Integer, 0, false});
    t.FieldDefs.push_back({QStringLiteral("NUMDEC"), db::FieldType::Float, 0, false});
    // DATA is declared but given no value, so it stays null in every case.
    t.FieldDefs.push_back({QStringLiteral("DATA"), db::FieldType::DateTime, 0, false});
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("D"));
    t.FieldByName(QStringLiteral("TIPO")).SetAsString(QString::fromLatin1(c.tipo));
    t.FieldByName(QStringLiteral("LOGICO")).SetAsString(QString::fromLatin1(c.logico));
    t.FieldByName(QStringLiteral("TEXTO")).SetAsString(c.texto);
    t.FieldByName(QStringLiteral("INTEIRO")).SetValue(c.inteiro);
    t.FieldByName(QStringLiteral("NUMDEC")).SetValue(c.numdec);
    t.Post();
    EXPECT_EQ(TextoValorParametro(t), c.esperado) << c.tipo << " " << c.texto.toStdString();
  }
}

// Mostra returns 0 at once, so a test can call ExibeParametros and go on to inspect the filled
// tree and the buttons.
class JanelaSemModal : public TfrmManutParametros {
 public:
  using TfrmManutParametros::TfrmManutParametros;

 protected:
  int Mostra() override { return 0; }
};

// Runs acao in place of showing the dialog, while Edita is still in progress. Set acao before each
// Edita that reaches Mostra, since calling an empty std::function throws std::bad_function_call.
class EdicaoRespondida : public TfrmManutParamIndiv {
 public:
  using TfrmManutParamIndiv::TfrmManutParamIndiv;
  std::function<void(TfrmManutParamIndiv&)> acao;

 protected:
  int Mostra() override {
    // An Exception from acao ends here, so Edita still returns normally and the test can read both
    // its result and the message.
    try {
      acao(*this);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    // The dialog's own result code, which acao changes by confirming or cancelling; after an
    // exception it is whatever the dialog had by then.
    return result();
  }

 public:
  // Written only when acao throws, so an earlier message stays until the test clears it.
  QString erro;
};

class ParametrosManut : public DmTSITest {
 protected:
  // Inserts one parameter, with usu 0 for the general row or a user code for that user's own row.
  // The description is the key plus " desc", which is why leaves can be found by key. An omitted
  // inteiro or texto is stored as NULL, while an empty but non-null texto goes in as a value.
  void Par(const QString& chave, int usu, const QString& modulo, const QString& classe, const QString& tipo,
           const QVariant& inteiro = QVariant(), const QString& texto = QString()) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, INTEIRO, TEXTO) "
                                   "VALUES (:K, :U, :D, :T, :M, :C, 'Geral', :I, :X)"),
                    {{QStringLiteral("K"), {chave, db::FieldType::String}},
                     {QStringLiteral("U"), {usu, db::FieldType::Integer}},
                     {QStringLiteral("D"), {chave + QStringLiteral(" desc"), db::FieldType::String}},
                     {QStringLiteral("T"), {tipo, db::FieldType::String}},
                     {QStringLiteral("M"), {modulo, db::FieldType::String}},
                     {QStringLiteral("C"), {classe, db::FieldType::String}},
                     {QStringLiteral("I"), {inteiro, db::FieldType::Integer}},
                     {QStringLiteral("X"), {texto.isNull() ? QVariant() : QVariant(texto), db::FieldType::Memo}}});
  }
  // Leaves in the order the tree shows them, so a comparison with the result checks order as well
  // as content.
  QStringList Folhas(QTreeWidget* t) {
    QStringList r;
    for (QTreeWidgetItemIterator it(t); *it; ++it)
      if ((*it)->childCount() == 0 && (*it)->text(0).startsWith(QLatin1Char('K'))) r << (*it)->text(0);  // not the seeds
    return r;
  }
  // Returns the first leaf whose text starts with inicio, or nullptr if there is none. Being a
  // prefix match, "K1" would also find a key such as K10, so keys in a test should not begin with
  // one another.
  QTreeWidgetItem* Folha(QTreeWidget* t, const QString& inicio) {
    for (QTreeWidgetItemIterator it(t); *it; ++it)
      if ((*it)->childCount() == 0 && (*it)->text(0).startsWith(inicio)) return *it;
    return nullptr;
  }
};

// K1 has a general row with 1 and a row of user 5 with 2; one leaf is expected, with the user's
// value. K3 is expected to be absent from this user's tree.
TEST_P(ParametrosManut, LinhaPropriaDireitosEBuscaLigada) {
  Par(QStringLiteral("K1"), 0, QStringLiteral("E"), QStringLiteral("Diversas"), QStringLiteral("I"), 1);
  Par(QStringLiteral("K1"), 5, QStringLiteral("E"), QStringLiteral("Diversas"), QStringLiteral("I"), 2);
  Par(QStringLiteral("K2"), 0, QStringLiteral("E"), QStringLiteral("Saídas"), QStringLiteral("I"), 3);
  Par(QStringLiteral("K3"), 0, QStringLiteral("B"), QStringLiteral("Diversas"), QStringLiteral("I"), 4);
  Par(QStringLiteral("K4"), 0, QStringLiteral("X"), QStringLiteral("Outra"), QStringLiteral("I"), 5);
  dm->CodUsuLogado = 5;
  dm->CodGrupoUsu = 2;
  // Group 2 may alter E/Diversas (flag 2 of "2" set); the user's own row
  // takes E/Saídas away again ("5" has bit 1 off).
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO) VALUES (2, 0, '466300', 20)"));
  // The first digit of 77 is 7, binary 111, so the group alone could alter E/Saídas. The first
  // digit of the user's 50 is 5, binary 101, where the bit worth 2 is off, and the user's row
  // prevails over the group's.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO) VALUES (2, 0, '466400', 77)"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPER (CODGRUPO, CODUSU, PERMISSAO, TIPOACESSO) VALUES (0, 5, '466400', 50)"));
  JanelaSemModal w;
  w.ExibeParametros();
  EXPECT_EQ(Folhas(w.treTudo), (QStringList{QStringLiteral("K1 desc = 2"), QStringLiteral("K2 desc = 3"),
                                            QStringLiteral("K4 desc = 5")}));
  // The modules by name (the seeded finance keys bring theirs beside).
  QStringList modulos;
  for (int i = 0; i < w.treTudo->topLevelItemCount(); ++i) modulos << w.treTudo->topLevelItem(i)->text(0);
  EXPECT_EQ(modulos.first(), QStringLiteral("Comercial"));
  EXPECT_TRUE(modulos.contains(QStringLiteral("Não Definido")));
  QStringList ordenados = modulos;
  ordenados.sort();
  EXPECT_EQ(modulos, ordenados);
  const QList<QPair<QString, bool>> casos = {{QStringLiteral("K1"), true}, {QStringLiteral("K2"), false},
                                             {QStringLiteral("K4"), false}};
  for (const auto& c : casos) {
    // Selecting the leaf is all that happens before the button is read, so the button must follow
    // the selection.
    w.treTudo->setCurrentItem(Folha(w.treTudo, c.first));
    EXPECT_EQ(w.btnAlterar->isEnabled(), c.second) << c.first.toStdString();
  }
  // The current item is still K4, the last of the loop, which user 5 could not alter. Calling
  // treTudoChange works out the button again for user 0, who can.
  dm->CodUsuLogado = 0;
  w.treTudoChange();
  EXPECT_TRUE(w.btnAlterar->isEnabled());
  // A quote in the search is a value, and the search wins over a key list.
  const QStringList chaves = {QStringLiteral("K2")};
  // Pasted into the SQL text, this would match every row; bound as a value it matches none, hence
  // the exception.
  w.ediPesq->setText(QStringLiteral("k1' OR '1'='1"));
  EXPECT_THROW(w.btnAplicarClick(), Exception);  // "Não encontrou preferências."
  // K2 is listed even though the failed search text was still in ediPesq when the call was made.
  // The click below then finds K4, which is not in chaves, from a lower-case "k4".
  w.ExibeParametros(&chaves);
  EXPECT_EQ(Folhas(w.treTudo), QStringList{QStringLiteral("K2 desc = 3")});
  w.ediPesq->setText(QStringLiteral("k4"));
  w.btnAplicarClick();
  EXPECT_EQ(Folhas(w.treTudo), QStringList{QStringLiteral("K4 desc = 5")});
}

// TIPTABPRECOS starts at index 0, "Produto", so switching MLPORREGIAO on is refused; at index 1,
// "Parceiro", it is accepted.
TEST_P(ParametrosManut, EdicaoGravaERegraMLPORREGIAO) {
  Par(QStringLiteral("K1"), 0, QStringLiteral("E"), QStringLiteral("Diversas"), QStringLiteral("C"), 0,
      QStringLiteral("Um\r\nDois"));
  Par(QStringLiteral("TIPTABPRECOS"), 0, QStringLiteral("E"), QStringLiteral("Diversas"), QStringLiteral("C"), 0,
      QStringLiteral("Produto\r\nParceiro"));
  Par(QStringLiteral("MLPORREGIAO"), 0, QStringLiteral("E"), QStringLiteral("Diversas"), QStringLiteral("I"), 0);
  EdicaoRespondida e;
  e.acao = [](TfrmManutParamIndiv& d) {
    // Confirming is possible only after a change: the list opens at index 0, and moving to 1
    // enables the button.
    EXPECT_FALSE(d.btnOK->isEnabled());
    d.cmbLista->setCurrentIndex(1);
    EXPECT_TRUE(d.btnOK->isEnabled());
    d.btnOKClick();
  };
  // The lower-case key finds the row stored as K1.
  EXPECT_TRUE(e.Edita(QStringLiteral("k1"), 0));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'K1'")).toInt(), 1);
  e.acao = [](TfrmManutParamIndiv& d) {
    d.spiINTEIRO->setValue(1);
    d.btnOKClick();
  };
  // The rule is raised inside btnOKClick, before anything is written: Edita returns false and
  // INTEIRO stays 0.
  EXPECT_FALSE(e.Edita(QStringLiteral("MLPORREGIAO"), 0));
  EXPECT_EQ(e.erro, QStringLiteral("Este parâmetro somente poderá ser ligado se o parâmetro TIPTABPRECOS estiver "
                                   "configurado para Parceiro."));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'MLPORREGIAO'")).toInt(), 0);
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'TIPTABPRECOS'"));
  e.erro.clear();
  // Runs the same acao again; only the TIPTABPRECOS row has changed since the refusal.
  EXPECT_TRUE(e.Edita(QStringLiteral("MLPORREGIAO"), 0));
  EXPECT_TRUE(e.erro.isEmpty());
}

// A text edited in the memo is stored with CR LF line ends and read back
// into the memo without the CR; the tree shows its first line.
TEST_P(ParametrosManut, TextoGravadoComCRLF) {
  Par(QStringLiteral("KTEXTO"), 0, QStringLiteral("E"), QStringLiteral("Diversas"), QStringLiteral("T"), QVariant(),
      QStringLiteral("velho\r\ntexto"));
  EdicaoRespondida d;
  d.acao = [](TfrmManutParamIndiv& dlg) {
    EXPECT_EQ(dlg.memTEXTO->toPlainText(), QStringLiteral("velho\ntexto"));
    EXPECT_EQ(dlg.height(), 210);
    // The final line feed counts too: two line feeds here become two CR LF pairs in the stored
    // text.
    dlg.memTEXTO->setPlainText(QStringLiteral("linha um\nlinha dois\n"));
    dlg.btnOKClick();
  };
  ASSERT_TRUE(d.Edita(QStringLiteral("KTEXTO"), 0));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT TEXTO FROM TSIPAR WHERE CHAVE = 'KTEXTO'")).toString(),
            QStringLiteral("linha um\r\nlinha dois\r\n"));
  // TextoValorParametro reads the current row of an open query just as it reads a MemoryTable.
  db::Query q(nullptr, &dm->dba);
  q.SQL << QStringLiteral("SELECT * FROM TSIPAR WHERE CHAVE = 'KTEXTO'");
  q.Open();
  EXPECT_EQ(TextoValorParametro(q), QStringLiteral("KTEXTO desc = linha um"));
}

// Both windows are dialogs of the base chain: their opening is logged, the
// list window has only "&Sair", Enter confirms the edit and Esc cancels it.
TEST_P(ParametrosManut, DialogosDaCadeiaBase) {
  Par(QStringLiteral("K1"), 0, QStringLiteral("E"), QStringLiteral("Diversas"), QStringLiteral("I"), 1);
  // The windows below are constructed but not shown, and log rows are still expected, so the
  // session fields must be set before the first constructor runs.
  dm->CodUsuLogado = 5;
  dm->NomeUsuLogado = QStringLiteral("ANA");
  dm->HostName = QStringLiteral("ESTACAO1");
  dm->IP = QStringLiteral("10.0.0.7");
  dm->Terminal = QStringLiteral("TTY1");
  dm->SID = 1;
  {
    JanelaSemModal w;
    EXPECT_TRUE(w.btnOK->isHidden());
    EXPECT_EQ(w.btnCancela->text(), QStringLiteral("&Sair"));
    // Both names point to one button, so its text and behaviour are shared.
    EXPECT_EQ(w.btnSair, w.btnCancela);
    EXPECT_EQ(w.frmIndiv->btnOK->text(), QStringLiteral("C&onfirmar"));
    EXPECT_EQ(w.frmIndiv->btnCancela->text(), QStringLiteral("&Cancelar"));
    EXPECT_TRUE(w.frmIndiv->btnOK->isDefault());
  }
  // The edit dialog on its own (the one the list window made was logged in
  // the same second under the same session, a duplicate the log ignores).
  dm->SID = 2;
  { TfrmManutParamIndiv d; }
  // Counts log rows of one module in one session. MODULO joins a title and a class name with a
  // hyphen, and the row for JanelaSemModal carries the name of its base class.
  auto linhas = [&](const char* modulo, int sid) {
    return dm->dba
        .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILAC WHERE MODULO = :M AND SID = :S"),
                     {{QStringLiteral("M"), {QString::fromUtf8(modulo), db::FieldType::String}},
                      {QStringLiteral("S"), {sid, db::FieldType::Integer}}})
        .toInt();
  };
  EXPECT_EQ(linhas("Todas Preferências-TfrmManutParametros", 1), 1);
  EXPECT_EQ(linhas("Preferências-TfrmManutParamIndiv", 2), 1);

  // Keys in the real dialog: Enter presses "C&onfirmar", Esc "&Cancelar".
  dm->CodUsuLogado = 0;
  // gravado is the value in the database after the dialog closes. Return saves 7; Escape then
  // discards 9, so 7 is still there. The second case therefore depends on the first having run.
  struct Caso {
    Qt::Key tecla;
    bool confirmado;
    int gravado;
  };
  for (const Caso& c : {Caso{Qt::Key_Return, true, 7}, Caso{Qt::Key_Escape, false, 7}}) {
    EdicaoRespondida d;
    d.acao = [&c](TfrmManutParamIndiv& dlg) {
      dlg.spiINTEIRO->setValue(c.confirmado ? 7 : 9);
      // Must be queued before exec, which blocks in its own event loop. The zero timer fires
      // inside that loop, so the key reaches a running dialog and exec can return.
      QTimer::singleShot(0, &dlg, [&dlg, &c] { QTest::keyClick(&dlg, c.tecla); });
      // Calls exec directly, because Mostra is overridden to run this same function and would
      // recurse.
      dlg.exec();
    };
    EXPECT_EQ(d.Edita(QStringLiteral("K1"), 0), c.confirmado);
    EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'K1'")).toInt(), c.gravado);
  }
}

// TEST_P bodies run only once their fixture is instantiated; ValorPorTipo is a plain TEST and does
// not depend on this line.
DV_DB_TEST_SUITE(ParametrosManut);

}  // namespace
