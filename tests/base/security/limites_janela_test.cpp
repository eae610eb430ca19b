// The limits window: the events it offers, the rules a row passes before it
// is stored, the limit kinds of event 29, and the copy of another user's
// limits.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "base/security/frmDuplUsu.h"
#include "base/security/frmLimite.h"
#include "base/security/telasLimites.h"
#include "platform/ui/ClassRegistry.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/f1DBSD.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "tests/base/security/LimitesTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Checks the limits window through its own controls and query: tests write TSILIM rows, call
// PreparaLimites for a user or a group, and read back the combo, the grid and the stored rows.
// Most of them never show the window; they edit its dataset directly, because the rules hang on
// that dataset's posting, scrolling and field changes. The copy dialog is driven the same way,
// through its OK handler, and judged by the rows and the transaction state it leaves. The events
// come from a list shared between windows, which has to be forgotten before changed parameters are
// tried.
class LimitesJanelaTest : public LimitesTest {
 protected:
  // The events the combo offers, as numbers.
  static QList<int> Oferecidos(const TfrmLimite& j) {
    QList<int> n;
    // Each combo text is turned back into its number, so the tests compare events without
    // depending on their descriptions.
    for (int i = 0; i < j.cbEvento->count(); ++i) n << NumeroEventoLiberacao(j.cbEvento->itemText(i));
    return n;
  }
  static QList<int> EventosDaGrade(TfrmLimite& j) {
    QList<int> n;
    // Walks the window's own query and so leaves its cursor on the last row; the order of the
    // result is the order of the grid.
    for (j.queLimites->First(); !j.queLimites->Eof(); j.queLimites->Next())
      n << static_cast<int>(j.queLimites->FieldByName(QStringLiteral("EVENTO")).AsInteger());
    return n;
  }
  // findText gives -1 when the text is absent, and 0 is a valid position, hence the >= 0.
  static bool OfereceMensal(const TfrmLimite& j) { return j.cbTipoLimite->findText(QStringLiteral("Mensal")) >= 0; }
};
DV_DB_TEST_SUITE(LimitesJanelaTest);

TEST_P(LimitesJanelaTest, EventsOfferedFollowTheParametersAndLeaveTheSharedListWhole) {
  // All five limits are stored, so an event missing from the grid later was filtered out by the
  // window and not absent from the table.
  for (int evento : {3, 22, 50, 51, 64}) Limite(5, 0, evento, "V", "E", 10);
  {
    // The inner block destroys this window before the shared list is forgotten and a second window
    // is built on the new one.
    TfrmLimite j;
    j.PreparaLimites(0, 5, QStringLiteral("ANA"));
    const QList<int> n = Oferecidos(j);
    // The shared list has 64 lines; without 50, 51 and 64 there remain 61. Event 22 takes nothing
    // off this count, since it is not among the 64 lines offered below either.
    EXPECT_EQ(n.size(), 61);
    for (int fora : {22, 50, 51, 64}) EXPECT_FALSE(n.contains(fora)) << fora;
    EXPECT_EQ(EventosDaGrade(j), QList<int>{3});
    // The shared list keeps the lines the window left out.
    EXPECT_EQ(ListaEventosLiberacao().size(), 64);
    EXPECT_EQ(TextoEventoLiberacao(50), QStringLiteral("50-Desconto de Grande Carga"));
  }
  // Drops the shared list built under the old parameters; the window made after the two settings
  // must work from a new one.
  EsqueceEventosLiberacao();
  Logico("UTILIZALIBCORTE", "S");
  Logico("USADESCGRDCAR", "S");
  TfrmLimite j;
  j.PreparaLimites(0, 5, QStringLiteral("ANA"));
  const QList<int> n = Oferecidos(j);
  EXPECT_EQ(n.size(), 64);
  EXPECT_FALSE(n.contains(22));
  for (int dentro : {50, 51, 64}) EXPECT_TRUE(n.contains(dentro)) << dentro;
  // The rows are the same as before; 50, 51 and 64 now appear because the parameters allow them,
  // while 22 stays hidden.
  EXPECT_EQ(EventosDaGrade(j), (QList<int>{3, 50, 51, 64}));
}

TEST_P(LimitesJanelaTest, RowRulesBeforePosting) {
  const QString soPercentual = QStringLiteral(
      "Somente os eventos abaixo podem ser do tipo Percentual:\n1-Desconto Tipo Negociação\n2-Desconto Produto\n"
      "19-Lucro Mínimo\n21-Fórmula Desc.Máx.Tipo Negociação\n25-Desconto por Item da Nota\n"
      "27-Fórmula Desc.Máx.Tipo Negoc. por Item\n29-Desconto na Baixa\n30-Liberação de Multa na Baixa\n"
      "31-Liberação de Juro na Baixa\n43-Desconto em Medição de Contrato\n48-Margem Mínima.\n"
      "49-Desconto de Frete.\n58-Variação na quantidade Pedido/Nota\n65-Variação no valor Pedido/Nota\n"
      "Alterado para a forma correta.");
  const QString mensalParaEvento =
      QStringLiteral("Eventos do tipo Percentual não podem ser mensais.\nAlterado para a forma correta.");
  // The fields up to limite are typed into a new row; the rest say how its Post must end. A row
  // can be stored and still show a message, when the window corrects a kind instead of refusing
  // it.
  struct Caso {
    int evento;
    const char* tipoEvento;
    const char* tipoLimite;
    double limite;
    // Null means that the row is stored. A text is the message of the exception; an empty text
    // means an EAbort, whose explanation was already shown and is expected in mensagem.
    const char* erro;        // raised; nothing stored
    QString mensagem;        // shown
    const char* guardado;    // "TIPOEVENTO TIPOLIMITE LIMITE" stored
  };
  // The cases pin the edges. A percentage of 100 passes and 100.01 does not. Event 17 turns 5 into
  // -5 but keeps -3 as it is. Events 19 and 48 accept 0 and event 13 accepts -2, while events 2
  // and 3 need a value above zero. A monthly percentage for event 2 is stored as a limit per
  // event.
  const Caso casos[] = {
      {3, "P", "E", 50, nullptr, soPercentual, "V E 50"},
      {3, "P", "M", 150, nullptr, soPercentual, "V M 150"},  // a value limit after the change: no 100 check
      {2, "P", "E", 100, nullptr, QString(), "P E 100"},
      {2, "P", "E", 100.01, "Percentual não pode ultrapassar a 100", QString(), nullptr},
      {2, "P", "M", 10, nullptr, mensalParaEvento, "P E 10"},
      {29, "P", "E", 5, nullptr, QString(), "P E 5"},
      {17, "V", "E", 5, nullptr, QString(), "V E -5"},
      {17, "V", "E", -3, nullptr, QString(), "V E -3"},
      {19, "V", "E", 0, nullptr, QString(), "V E 0"},
      {13, "V", "E", -2, nullptr, QString(), "V E -2"},
      {48, "V", "E", 0, nullptr, QString(), "V E 0"},
      {2, "V", "E", 0, "Valor Limite deve ser maior que zero.", QString(), nullptr},
      {3, "V", "M", -1, "Valor Limite deve ser maior que zero.", QString(), nullptr},
      {3, "X", "E", 10, "", QStringLiteral("Informe um Tipo Evento da lista."), nullptr},
      {3, "V", "X", 10, "", QStringLiteral("Informe um Tipo Limite da lista."), nullptr},
  };
  TfrmLimite j;
  j.PreparaLimites(0, 5, QStringLiteral("ANA"));
  db::DataSet& q = *j.queLimites;
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.evento << " " << c.tipoEvento << " " << c.tipoLimite << " " << c.limite);
    // One window serves all the cases, so the table is emptied and the list read again; a row left
    // by the previous case would spoil the counts below.
    Db().ExecSQL(QStringLiteral("DELETE FROM TSILIM"));
    j.AtualizaLista();
    // Reads and discards the messages shown so far, so that the check at the end of the loop sees
    // those of this case.
    Mensagens();
    q.Append();
    // A new row starts as a value limit per event, before the test sets any field.
    EXPECT_EQ(q.FieldByName(QStringLiteral("TIPOEVENTO")).AsString(), QStringLiteral("V"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("TIPOLIMITE")).AsString(), QStringLiteral("E"));
    q.FieldByName(QStringLiteral("EVENTO")).SetAsInteger(c.evento);
    q.FieldByName(QStringLiteral("TIPOEVENTO")).SetAsString(QLatin1String(c.tipoEvento));
    q.FieldByName(QStringLiteral("TIPOLIMITE")).SetAsString(QLatin1String(c.tipoLimite));
    q.FieldByName(QStringLiteral("LIMITE")).SetAsFloat(c.limite);
    if (c.erro) {
      if (*c.erro) EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }), QString::fromUtf8(c.erro));
      else EXPECT_THROW(q.Post(), EAbort);  // cancelled after its message
      // A refused Post keeps the row in insert state with its values, so it has to be cancelled
      // before the next case appends another.
      EXPECT_EQ(q.State(), db::DataSetState::Insert);
      q.Cancel();
      EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIM")), 0);
    } else {
      q.Post();
      db::Query g(nullptr, &Db());
      g.SQL << QStringLiteral("SELECT CODUSU, CODGRU, TIPOEVENTO, TIPOLIMITE, LIMITE FROM TSILIM");
      g.Open();
      ASSERT_EQ(g.RecordCount(), 1);
      // The test never sets CODUSU or CODGRU; the window fills them from the user 5 and group 0
      // given to PreparaLimites.
      EXPECT_EQ(g.Fields(0).AsInteger(), 5);
      EXPECT_EQ(g.Fields(1).AsInteger(), 0);
      EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(g.Fields(2).AsString(), g.Fields(3).AsString()).arg(g.Fields(4).AsFloat()),
                QLatin1String(c.guardado));
    }
    // Checked for stored and refused rows alike: a correction shows exactly one message, and an
    // exception with its own text shows none.
    EXPECT_EQ(Mensagens(), c.mensagem.isEmpty() ? QStringList() : QStringList{c.mensagem});
  }
}

TEST_P(LimitesJanelaTest, NewRowReopensTheListAndOkWaitsForTheRow) {
  Limite(5, 0, 3, "V", "E", 10);
  Limite(5, 7, 2, "V", "E", 10);  // another CODGRU: not this list
  TfrmLimite j;
  j.PreparaLimites(0, 5, QStringLiteral("ANA"));
  db::DataSet& q = *j.queLimites;
  q.Append();
  // Goes in as the text the combo offers and is stored as the number 2, as the grid's order
  // confirms below.
  q.FieldByName(QStringLiteral("EVENTO")).SetText(QStringLiteral("02-Desconto Produto"));
  q.FieldByName(QStringLiteral("LIMITE")).SetAsFloat(7);
  // OK is refused while a row is being inserted, and again below while one is being edited; the
  // window gets its result after the row is posted or cancelled.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnOKClick(); }), QStringLiteral("Confirme ou cancele as informações primeiro."));
  q.Post();
  // Reopened in the list's order.
  EXPECT_EQ(EventosDaGrade(j), (QList<int>{2, 3}));
  q.Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnOKClick(); }), QStringLiteral("Confirme ou cancele as informações primeiro."));
  q.Cancel();
  j.btnOKClick();
  EXPECT_EQ(j.result(), ui::mrOk);

  // The navigator's refresh reads the rows written meanwhile.
  Limite(5, 0, 4, "V", "E", 10);
  j.dbnLimites->findChild<QToolButton*>(QStringLiteral("nbRefresh"))->click();
  EXPECT_EQ(EventosDaGrade(j), (QList<int>{2, 3, 4}));
}

// The choices of the limit combo follow the current row: they must change when the cursor moves,
// when EVENTO is edited in place, and when a Cancel brings event 3 back. The window opens on event
// 3, the first in order.
TEST_P(LimitesJanelaTest, Event29NeverOffersMonthly) {
  Limite(5, 0, 3, "V", "M", 10);
  Limite(5, 0, 29, "P", "E", 5);
  TfrmLimite j;
  j.PreparaLimites(0, 5, QStringLiteral("ANA"));
  db::DataSet& q = *j.queLimites;
  EXPECT_TRUE(OfereceMensal(j));
  q.Next();
  EXPECT_FALSE(OfereceMensal(j));
  q.Prior();
  EXPECT_TRUE(OfereceMensal(j));
  q.Edit();
  q.FieldByName(QStringLiteral("EVENTO")).SetAsInteger(29);
  EXPECT_FALSE(OfereceMensal(j));
  q.Cancel();
  EXPECT_TRUE(OfereceMensal(j));
  // Texts of the kind columns.
  EXPECT_EQ(q.FieldByName(QStringLiteral("TIPOLIMITE")).DisplayText(), QStringLiteral("Mensal"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("ENVIAREMAIL")).DisplayText(), QStringLiteral("Não"));
  q.Edit();
  q.FieldByName(QStringLiteral("TIPOLIMITE")).SetText(QStringLiteral("Evento"));
  // The field shows words but keeps one letter: Evento is stored as E and Mensal as M.
  EXPECT_EQ(q.FieldByName(QStringLiteral("TIPOLIMITE")).AsString(), QStringLiteral("E"));
  q.FieldByName(QStringLiteral("TIPOLIMITE")).SetText(QStringLiteral("Mensal"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("TIPOLIMITE")).AsString(), QStringLiteral("M"));
  q.Cancel();
}

TEST_P(LimitesJanelaTest, ShownForAUserWithItsCopyButton) {
  Usuario(5, "ANA");
  Limite(5, 0, 3, "V", "E", 1000);
  Limite(5, 0, 2, "P", "E", 12.5);
  TfrmLimite j;
  bool visto = false;
  // Queued before ExibeLimites, which returns after the window closes, so the checks and the click
  // on btnSair run while it is open.
  QTimer::singleShot(0, [&] {
    visto = true;
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Limites para Liberação - ANA"));
    EXPECT_TRUE(j.btnCopiar->isVisible());
    EXPECT_EQ(j.queLimites->RecordCount(), 2);
    FotoLimites(j, "frmLimite.png");
    j.btnSair->click();
  });
  j.ExibeLimites(0, 5, QStringLiteral("ANA"));
  EXPECT_TRUE(visto);
  EXPECT_EQ(j.result(), ui::mrCancel);
  j.PreparaLimites(3, 0, QStringLiteral("VENDAS"));
  // The window is closed by now and isVisible would be false in any case; isVisibleTo tells
  // whether the button itself was hidden, as it must be for a group.
  EXPECT_FALSE(j.btnCopiar->isVisibleTo(&j));
  EXPECT_EQ(j.CODGRU, 3);
}

TEST_P(LimitesJanelaTest, CopyIsOneTransaction) {
  Usuario(1, "BIA");
  Usuario(2, "CAIO");
  Usuario(5, "ANA");
  Limite(1, 0, 2, "P", "E", 10);
  Limite(1, 4, 3, "V", "M", 900);  // a group row of the user is copied as his own
  // Each call uses a new dialog, so no result is carried over. When the copy throws, the exception
  // passes through and there is no result to return.
  auto copia = [&](int origem) {
    TfrmDuplUsu d;
    d.CODUSUDESTINO = 5;
    d.PesUSU->SetText(QString::number(origem));
    d.btnOKClick();
    return d.result();
  };
  EXPECT_EQ(copia(2), ui::mrOk);  // nothing to copy
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIM WHERE CODUSU = 5")), 0);
  EXPECT_EQ(copia(1), ui::mrOk);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIM WHERE CODUSU = 5 AND CODGRU = 0")), 2);
  // Conta returns the first value of the query, here the copied limit itself and not a number of
  // rows.
  EXPECT_EQ(Conta(QStringLiteral("SELECT LIMITE FROM TSILIM WHERE CODUSU = 5 AND EVENTO = 3 AND TIPOLIMITE = 'M'")), 900);
  EXPECT_FALSE(dm->dba.InTransaction());

  // The target already has event 3: the copy stops there and event 2 of
  // the same copy is undone.
  Db().ExecSQL(QStringLiteral("DELETE FROM TSILIM WHERE CODUSU = 5 AND EVENTO = 2"));
  EXPECT_THROW(copia(1), db::EKeyViolation);
  // The failed copy must close its transaction too, or the next work on this connection would run
  // inside it.
  EXPECT_FALSE(dm->dba.InTransaction());
  // The one row is event 3 from the earlier copy; 2 would mean that event 2 survived the failure.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIM WHERE CODUSU = 5")), 1);

  // A user who does not exist is refused before anything is read.
  TfrmDuplUsu d;
  d.CODUSUDESTINO = 5;
  d.PesUSU->SetText(QStringLiteral("99"));
  EXPECT_THROW(d.btnOKClick(), Exception);
  EXPECT_NE(d.result(), ui::mrOk);
}

}  // namespace

namespace {

// The unnamed namespace opened again is the same one within this source file, so the fixture above
// is visible here.
TEST_P(LimitesJanelaTest, RegisteredForRightsAndByName) {
  TModeloMenu modelo;
  RegistraTelasLimites(modelo);
  EXPECT_TRUE(modelo.ClassesDoCodigo(kCodigoTelaLimites).contains(QStringLiteral("TFRMLIMITE")));
  for (const char* classe : {"TfrmLimite", "TfrmDuplUsu", "TfrmLiberacoesPendentes", "TfrmNomeArqTexto"}) {
    // The created window belongs to the caller; unique_ptr destroys it at the end of each round.
    std::unique_ptr<QWidget> w(ui::CriaPorNome(QLatin1String(classe)));
    // An assertion that stops the test, since the next line reads through the pointer.
    ASSERT_NE(w, nullptr) << classe;
    EXPECT_STRCASEEQ(w->metaObject()->className(), classe);
  }
}

}  // namespace
