// What the release frame does after the releases: which notes may be
// confirmed, the findings file of a note that the commercial checks stop,
// and entries that stay off while their service is absent.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "base/security/fraLiberacao.h"
#include "base/servicos/IDmAtraso.h"
#include "base/servicos/IDmNumeracao.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "tests/base/security/LiberacoesTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Records confirmations instead of carrying them out. Its state is static because a factory
// creates the object and the tests never hold it; SetUp clears the two lists.
class MotorConfirma : public TdmNumeracao {
 public:
  using TdmNumeracao::TdmNumeracao;
  void ConfirmaNota(qint64 nuNota) override {
    // Noted before the possible throw, so a failed confirmation also leaves its flag, while
    // confirmadas lists only those that succeeded.
    interativo.append(DmTSI().Interativo);
    if (falha) throw Exception(QStringLiteral("Nota sem itens."));
    confirmadas.append(nuNota);
  }
  static inline QList<qint64> confirmadas;
  static inline QList<bool> interativo;  // the central module's flag during each confirmation
  // Not reset by SetUp: the test that turns it on turns it off again.
  static inline bool falha = false;
};

// Reports one finding of each kind for every note, so any note that reaches the checks is stopped.
class ChecagemComAchados : public TdmAtraso {
 public:
  using TdmAtraso::TdmAtraso;
  void ValidarNota(qint64, QStringList& avisos, QStringList& pendentes, QStringList& erros) override {
    // Counted so that tests can tell a note that passed the checks from one that never went
    // through them.
    ++chamadas;
    pendentes << QStringLiteral("  Aguardando Liberação: prazo");
    avisos << QStringLiteral("  Aviso: cliente novo");
    erros << QStringLiteral("  Erro: sem estoque");
  }
  static inline int chamadas = 0;
};

// Sets up a requester (user 1), a releaser (user 2) with limits for events 3 and 8, and the
// document type and partner used by the notes.
class AcoesLiberacaoTest : public LiberacoesTest {
 protected:
  void SetUp() override {
    LiberacoesTest::SetUp();
    Usu(1, QStringLiteral("ANA"));
    Usu(2, QStringLiteral("BETO"));
    for (int e : {3, 8}) Limite(2, 0, e, QStringLiteral("V"), QStringLiteral("E"), 1000);
    Top(10);
    Parceiro(500, QStringLiteral("MERCADO BOM PRECO"));
    // ANA is the logged-in user, while Frame signs in as BETO inside the frame, so the two roles
    // stay apart.
    LogaComo(1);
    MotorConfirma::confirmadas.clear();
    MotorConfirma::interativo.clear();
    ChecagemComAchados::chamadas = 0;
  }
  void TearDown() override {
    // An empty factory takes the service away again, so that the next test starts without an
    // engine.
    RegistroDmNumeracao::Registra({});
    RegistroDmAtraso::Registra({});
    // The question set by a test may refer to its local variables, which no longer exist here, so
    // the default has to return.
    TfraLiberacao::PerguntaArquivoAchados = padrao_;
    LiberacoesTest::TearDown();
  }
  // A released (or pending) request of a note.
  void Pedido(qint64 nuNota, int evento, bool liberado) {
    // A released request carries the full 1100 asked for, user 2 and a release time; a pending one
    // carries 0, 0 and a null time. Both exceed the limit of 1000.
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, CODUSUSOLICIT, DHSOLICIT, VLRLIMITE, VLRATUAL,"
                                " VLRLIBERADO, CODUSULIB, DHLIB, REPROVADO) VALUES (:N, 'TGFCAB', :E, 1, :D, 1000, 1100,"
                                " :L, :U, :DL, 'N')"),
                 {{"N", I(nuNota)}, {"E", I(evento)}, {"D", {QDateTime::currentDateTime(), db::FieldType::DateTime}},
                  {"L", F(liberado ? 1100 : 0)}, {"U", I(liberado ? 2 : 0)},
                  {"DL", {liberado ? QVariant(QDateTime::currentDateTime()) : QVariant(), db::FieldType::DateTime}}});
  }
  // Opens the frame with BETO's login and the pending-only filter off, so that released requests
  // are listed too. Call it after the notes and requests are inserted, since btnAplicarClick loads
  // the list.
  std::unique_ptr<TfraLiberacao> Frame() {
    auto f = std::make_unique<TfraLiberacao>();
    f->Prepara(0, true);
    f->chkPendentes->setChecked(false);
    f->edtUsuario->setText(QStringLiteral("BETO"));
    f->edtSenha->setText(QStringLiteral("senha"));
    f->btnAplicarClick();
    return f;
  }
  // Taken when the fixture is constructed, before a test can replace the question.
  std::function<bool(QString&, QString&)> padrao_ = TfraLiberacao::PerguntaArquivoAchados;
};
DV_DB_TEST_SUITE(AcoesLiberacaoTest);

TEST_P(AcoesLiberacaoTest, WhichNotesMayBeConfirmed) {
  Nota(100, 10, 0, 5000, 500);  // released credit request: confirmable
  Pedido(100, 3, true);
  Nota(101, 10, 0, 5000, 500);  // another request still pending
  Pedido(101, 3, true);
  Pedido(101, 8, false);
  Nota(102, 10, 0, 5000, 500, QStringLiteral("L"));  // already confirmed
  Pedido(102, 3, true);
  auto f = Frame();
  struct Caso {
    qint64 nota;
    bool pode;
  };
  for (const Caso& c : {Caso{100, true}, Caso{101, false}, Caso{102, false}}) {
    // PodeConfirmarNota takes no argument and judges the current row, so the cursor has to be on
    // the note first.
    ASSERT_TRUE(f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {c.nota}));
    EXPECT_EQ(f->PodeConfirmarNota(), c.pode) << c.nota;
  }
  // Without a note engine the entries stay off; with one, "Confirmar todas"
  // tries each note once and confirms only the one without pendencies.
  f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {100});
  f->AtualizaAcoes();
  // Note 100 qualifies, so only the absent engine keeps the entry off.
  EXPECT_FALSE(f->mnuConfirmarNota->isEnabled());
  EXPECT_FALSE(f->btnRentabilidade->isEnabled());
  // Registering alone does not change the buttons; AtualizaAcoes has to run again.
  RegistroDmNumeracao::Registra([] { return new MotorConfirma(QCoreApplication::instance()); });
  f->AtualizaAcoes();
  EXPECT_TRUE(f->mnuConfirmarNota->isEnabled());
  f->ConfirmarTodasClick();
  EXPECT_EQ(MotorConfirma::confirmadas, QList<qint64>{100});
  // The engine runs without dialogs, and the flag is back on afterwards,
  // also when the engine fails.
  MotorConfirma::falha = true;
  // The engine's own message has to come through, not a general one.
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ConfirmaNotaLiberada(100); }), QStringLiteral("Nota sem itens."));
  MotorConfirma::falha = false;
  // One entry from "Confirmar todas" and one from the failed call: notes 101 and 102 never reached
  // the engine.
  EXPECT_EQ(MotorConfirma::interativo, (QList<bool>{false, false}));
  EXPECT_TRUE(DmTSI().Interativo);
}

// The event decides the path: a note whose only request has event 8 passes through the commercial
// checks first, one with event 3 does not.
TEST_P(AcoesLiberacaoTest, OverdueOnlyNotesGoThroughTheChecksAndWriteTheirFindings) {
  RegistroDmNumeracao::Registra([] { return new MotorConfirma(QCoreApplication::instance()); });
  RegistroDmAtraso::Registra([] { return new ChecagemComAchados(QCoreApplication::instance()); });
  QTemporaryDir pasta;
  // Answers the file question without a dialog, pointing to a temporary folder that is deleted
  // with the test.
  TfraLiberacao::PerguntaArquivoAchados = [&](QString& dir, QString& arquivo) {
    dir = pasta.path();
    arquivo = QStringLiteral("achados.txt");
    return true;
  };
  Nota(100, 10, 0, 5000, 500);
  Pedido(100, 8, true);
  Nota(103, 10, 0, 5000, 500);
  Pedido(103, 3, true);
  auto f = Frame();
  QString status;
  f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {103});
  // Only answers whether the note may go ahead: confirmadas is still empty at the end although
  // this returns true.
  EXPECT_TRUE(f->TentaConfirmarNota(103, status));
  EXPECT_EQ(ChecagemComAchados::chamadas, 0);

  f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {100});
  // The findings stop the note; the false result comes with a file that is written and opened for
  // the user.
  EXPECT_FALSE(f->TentaConfirmarNota(100, status));
  EXPECT_EQ(ChecagemComAchados::chamadas, 1);
  const QString caminho = pasta.filePath(QStringLiteral("achados.txt"));
  ASSERT_EQ(script.script.openedDocuments, QStringList{caminho});
  const QStringList linhas = os::ReadTextLines(caminho);
  // Guards the indexes up to 6 used below.
  ASSERT_GE(linhas.size(), 7);
  EXPECT_TRUE(linhas[0].startsWith(QStringLiteral("Início: ")));
  EXPECT_EQ(linhas[1], QStringLiteral(" Parceiro: MERCADO BOM PRECO Nro Único: 100"));
  // Errors come first, then warnings, then pending items, although ValidarNota fills them in
  // another order: the frame sets the order of the file.
  EXPECT_EQ(linhas[2], QStringLiteral("  Erro: sem estoque"));
  EXPECT_EQ(linhas[3], QStringLiteral("  Aviso: cliente novo"));
  EXPECT_EQ(linhas[4], QStringLiteral("  Aguardando Liberação: prazo"));
  EXPECT_EQ(linhas[5], QString());
  EXPECT_TRUE(linhas[6].startsWith(QStringLiteral("Término: ")));
  // Confirming runs into the same findings and ends without an exception, but the engine is not
  // called.
  f->ConfirmaNotaLiberada(100);
  EXPECT_TRUE(MotorConfirma::confirmadas.isEmpty());

  // Cancelling the file question aborts; a coupon note is refused first.
  TfraLiberacao::PerguntaArquivoAchados = [](QString&, QString&) { return false; };
  EXPECT_EQ(dvtest::MensagemDe([&] { f->TentaConfirmarNota(100, status); }), QStringLiteral("Cancelado a pedido do usuário."));
  // Note 103 was accepted above, so the refusal can only come from the new series, which is read
  // after the frame was loaded.
  Db().ExecSQL(QStringLiteral("UPDATE TGFCAB SET SERIENOTA = 'CF' WHERE NUNOTA = 103"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ConfirmaNotaLiberada(103); }), QStringLiteral("Cupom fiscal não preparado."));
  EXPECT_TRUE(MotorConfirma::confirmadas.isEmpty());
}

// A request raised after its release returns to the earlier value once the note is confirmed or
// the title paid.
TEST_P(AcoesLiberacaoTest, StaleChangesOfConfirmedNotesAndPaidTitlesGoBack) {
  Limite(2, 0, 24, QStringLiteral("V"), QStringLiteral("E"), 1000);
  Nota(100, 10, 0, 5000, 500, QStringLiteral("L"));
  Nota(101, 10, 0, 5000, 500);
  Pedido(100, 3, true);
  Pedido(101, 3, true);
  // Has no condition and so hits both notes' requests: asked 1100 before, 1300 now. It runs before
  // the title's request is inserted, which keeps its own values.
  Db().ExecSQL(QStringLiteral("UPDATE TSILIB SET VLRANTERIOR = 1100, PERCANTERIOR = 22, VLRATUAL = 1300"));
  // DHBAIXA is filled, which makes this title a paid one.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB, DHBAIXA)"
                              " VALUES (700, 1, -1, 500, :D, :D, :H, 50, :H)"),
               {{"D", {QDate::currentDate(), db::FieldType::Date}},
                {"H", {QDateTime::currentDateTime(), db::FieldType::DateTime}}});
  // Raised from 50 to 80 after the release, so 50 is the value to return to.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, VLRATUAL, VLRLIBERADO, VLRANTERIOR, CODUSULIB,"
                              " DHLIB, REPROVADO) VALUES (700, 'TGFFIN', 24, 80, 50, 50, 2, :H, 'N')"),
               {{"H", {QDateTime::currentDateTime(), db::FieldType::DateTime}}});
  auto f = Frame();
  f->EliminarPendenciasNotasClick();
  // Only the confirmed note's request goes back to the value asked before.
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRATUAL"), 100).toDouble(), 1100);
  // The earlier value is cleared once it is restored, so nothing is left to take back a second
  // time.
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRANTERIOR"), 100).toDouble(), 0);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("PERCANTERIOR"), 100).toDouble(), 0);
  // Note 101 is not confirmed, so its change still counts.
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRATUAL"), 101).toDouble(), 1300);
  f->EliminarPendenciasPagamentosClick();
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRATUAL"), 700).toDouble(), 50);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRANTERIOR"), 700).toDouble(), 0);
}

}  // namespace
