// A failed credit rule asks for a release, the liberators of the note's
// operation type decide it level by level in the release window, and the
// note is confirmed once the last level releases; a refusal and a decision
// taken on a stale list are shown too.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "base/dmEmail.h"
#include "base/security/fraLiberacao.h"
#include "base/security/frmLibera.h"
#include "base/security/frmSolicitLibLimite.h"
#include "base/servicos/IDmNumeracao.h"
#include "platform/db/Query.h"
#include "tests/support/Fotos.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/base/security/LiberacoesTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// The note engine of the test: it records the notes it confirms.
class MotorNotasTeste : public TdmNumeracao {
 public:
  using TdmNumeracao::TdmNumeracao;
  // Replaces the real confirmation without calling the base class: it notes the number for the
  // checks and marks the note with status L in the database.
  void ConfirmaNota(qint64 nuNota) override {
    confirmadas.append(nuNota);
    DmTSI().dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = :N"),
                        {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}});
  }
  // Static because the registered factory creates the engine and the tests hold no pointer to it.
  // The list therefore outlives a case, and SetUp has to clear it.
  static inline QList<qint64> confirmadas;
};

// Sets the stage for both cases: ANA is the logged requester, BETO and CAIO are the two levels of
// the credit rule of operation type 10, and DUDA has a limit but belongs to no level. Helpers
// raise a request, open a release frame as a given liberator and find a request in its list.
class ReleasesE2E : public LiberacoesTest {
 protected:
  void SetUp() override {
    LiberacoesTest::SetUp();
    Usu(1, QStringLiteral("ANA"));
    Usu(2, QStringLiteral("BETO"), QStringLiteral("beto.lib@empresa.com.br"));
    Usu(3, QStringLiteral("CAIO"), QStringLiteral("caio.lib@empresa.com.br"));
    Usu(4, QStringLiteral("DUDA"), QStringLiteral("duda.lib@empresa.com.br"));
    // BETO's 100 equals the excess raised by RegraFalha, 1,100 needed less the limit of 1,000, so
    // the exact request passes and one cent more is refused.
    Limite(2, 0, 3, QStringLiteral("V"), QStringLiteral("E"), 100);
    Limite(3, 0, 3, QStringLiteral("V"), QStringLiteral("E"), 1000);
    Limite(4, 0, 3, QStringLiteral("V"), QStringLiteral("E"), 1000);
    Top(10);
    Parceiro(500, QStringLiteral("MERCADO BOM PRECO"));
    // Third argument is the level, last one the user who decides it: BETO first, then CAIO.
    Regra(10, 3, 1, QStringLiteral("U"), 2);
    Regra(10, 3, 2, QStringLiteral("U"), 3);
    MotorNotasTeste::confirmadas.clear();
    // The application object is the Qt parent, so it owns each engine the factory makes.
    RegistroDmNumeracao::Registra([] { return new MotorNotasTeste(QCoreApplication::instance()); });
    LogaComo(1);
  }
  void TearDown() override {
    // An empty factory takes the test engine out of the registry, so suites that run later do not
    // confirm notes through it.
    RegistroDmNumeracao::Registra({});
    LiberacoesTest::TearDown();
  }
  // Points the mail settings at the test server on this machine. The limit of 5,000 ms keeps a
  // stuck exchange from hanging the run.
  void Smtp(quint16 porta) {
    dm->ConfigSMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
    dm->ConfigSMTP.PortaSMTP = porta;
    dm->ConfigSMTP.SegurancaSMTP = QStringLiteral("N");
    dm->ConfigSMTP.TipoSMTP = QStringLiteral("N");
    DmEmail(*dm).TempoLimiteMs = 5000;
  }
  // A credit rule of a note fails: limit 1,000, 1,100 needed, no dialog.
  void RegraFalha(qint64 nuNota) {
    TfrmSolicitLibLimite dlg;
    dlg.RegistrarSolicitacao(nuNota, 3, QStringLiteral("TGFCAB"), num::Dec(1100), num::Dec(1000), num::Dec(5000), false);
  }
  // A release frame where the liberator applied.
  std::unique_ptr<TfraLiberacao> Frame(const QString& nome) {
    auto f = std::make_unique<TfraLiberacao>();
    f->Prepara(0, true);
    f->edtUsuario->setText(nome);
    f->edtSenha->setText(QStringLiteral("senha"));
    // The click handler is called directly, so the list is loaded when the frame is returned. Each
    // frame keeps its own list, which lets two liberators hold different reads of one request.
    f->btnAplicarClick();
    return f;
  }
  // Moves the list to the note's row, because the decision buttons act on the current one; false
  // means the request is not listed.
  bool Localiza(TfraLiberacao& f, qint64 nuChave) {
    return f.queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {nuChave});
  }
};
DV_DB_TEST_SUITE(ReleasesE2E);

TEST_P(ReleasesE2E, RequestCascadeAndConfirmation) {
  // Created before Smtp, which needs its port, and kept alive to the end of the case to collect
  // both mails.
  ServidorSmtpTeste servidor;
  Smtp(servidor.Porta());
  Nota(100, 10, 0, 5000, 500);
  RegraFalha(100);

  // The request names B, is committed (another connection sees it) and is
  // mailed to B's release address.
  auto outra = Outra();
  EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT CODUSULIB FROM TSILIB WHERE NUCHAVE = 100")).toInt(), 2);
  // Asserted because first() below needs a message; on failure the texts shown by the scripted
  // dialogs are printed.
  ASSERT_EQ(servidor.Mensagens().size(), 1) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  const auto pedido = servidor.Mensagens().first();
  EXPECT_EQ(pedido.destinatarios, QList<QByteArray>{"<beto.lib@empresa.com.br>"});
  EXPECT_EQ(pedido.remetente, "<ana@empresa.com.br>");
  const QString corpo = QString::fromLatin1(pedido.dados);
  // The body travels as quoted-printable Latin-1, where ú is the byte FA, so it is matched in its
  // encoded form.
  EXPECT_TRUE(corpo.contains(QStringLiteral(" VENDA BALCAO N=FAmero: 100"))) << corpo.toStdString();
  // The subject is a base64 encoded word. Adding 3 skips the marker ?B? itself, and the text runs
  // up to the next ?= mark.
  const qsizetype b64 = corpo.indexOf(QStringLiteral("?B?")) + 3;
  EXPECT_EQ(QString::fromLatin1(QByteArray::fromBase64(corpo.mid(b64, corpo.indexOf(QStringLiteral("?="), b64) - b64).toLatin1())),
            QStringLiteral("Solicitação de Liberação - 03-Limite de Crédito - Número: 100"));
  EXPECT_TRUE(corpo.contains(QStringLiteral(" Limite: 1000,00")));
  EXPECT_TRUE(corpo.contains(QStringLiteral(" Valor Solicitado: 1100,00")));
  EXPECT_TRUE(corpo.contains(QStringLiteral(" Parceiro: 500-MERCADO BOM PRECO")));
  EXPECT_TRUE(corpo.contains(QStringLiteral(" Solicitante: ANA")));

  // B (value limit 100) cannot release 1,100.01 but releases 1,100.
  auto b = Frame(QStringLiteral("BETO"));
  ASSERT_EQ(b->queLiberacoes->RecordCount(), 1);
  // Applying as BETO identifies him to the frame only; the session still belongs to ANA.
  EXPECT_EQ(dm->CodUsuLogado, 1);
  // The module's user row stays on the logged user; the frame keeps B.
  EXPECT_EQ(dm->findChild<db::Query*>(QStringLiteral("queSenha"))->FieldByName(QStringLiteral("NOMEUSU")).AsString(),
            QStringLiteral("ANA"));
  EXPECT_EQ(b->CodUsuLib, 2);
  db::Query& lista = *b->queLiberacoes;
  lista.Edit();
  lista.FieldByName(QStringLiteral("VLRLIBERADO")).SetAsFloat(1100.01);
  EXPECT_EQ(dvtest::MensagemDe([&] { lista.Post(); }), QStringLiteral("Valor acima do permitido."));
  // The refused Post leaves the row in edit with 1100.01; dropping it lets the release below start
  // from the stored request.
  lista.Cancel();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE DHLIB IS NOT NULL")), 0);
  {
    // The checks in this block run even when no picture is wanted; the window is gone before the
    // picture is saved.
    const QPixmap foto = [&] {
      TfrmLibera janela;
      janela.fraLiberacao->edtUsuario->setText(QStringLiteral("BETO"));
      janela.fraLiberacao->edtSenha->setText(QStringLiteral("senha"));
      janela.fraLiberacao->btnAplicarClick();
      // The window is never shown, so isVisible would be false in any case; isVisibleTo tells
      // whether the control itself was hidden.
      EXPECT_FALSE(janela.fraLiberacao->spnTempo->isVisibleTo(&janela));
      EXPECT_EQ(janela.fraLiberacao->mnuLiberado->text(), QStringLiteral("Liberar"));
      janela.resize(1100, 500);
      return janela.grab();
    }();
    const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
    if (!pasta.isEmpty() && !Pg()) dvtest::Foto(foto, QStringLiteral("liberacao_limites.png"));
  }
  b->btnLiberarClick();
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRLIBERADO"), 100, 1).toDouble(), 1100);
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 100, 1).toInt(), 2);

  // Level 2 is created for C and mailed to him.
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 100, 2).toInt(), 3);
  EXPECT_EQ(Lib(QStringLiteral("ORDEM"), 100, 2).toInt(), 2);
  EXPECT_TRUE(Lib(QStringLiteral("DHLIB"), 100, 2).isNull());
  ASSERT_EQ(servidor.Mensagens().size(), 2);
  EXPECT_EQ(servidor.Mensagens().at(1).destinatarios, QList<QByteArray>{"<caio.lib@empresa.com.br>"});
  // This mail writes the amount with a thousands separator, 1.100,00, while the first request
  // wrote 1100,00.
  EXPECT_TRUE(QString::fromLatin1(servidor.Mensagens().at(1).dados).contains(QStringLiteral(" Valor Solicitado: 1.100,00")));
  EXPECT_TRUE(MotorNotasTeste::confirmadas.isEmpty());

  // C releases with automatic confirmation: the note is confirmed.
  auto c = Frame(QStringLiteral("CAIO"));
  ASSERT_EQ(c->queLiberacoes->RecordCount(), 1);
  c->mnuConfirmaAutomatico->setChecked(true);
  // Setting the check from code emits no triggered signal, so the handler is called by hand.
  c->ConfirmaAutomaticoClick();
  c->LiberadoClick();
  EXPECT_EQ(MotorNotasTeste::confirmadas, QList<qint64>{100});
  // Still two rows: level 2 is the last, so CAIO's release confirms the note instead of opening
  // another level.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 100")), 2);
  EXPECT_EQ(servidor.Mensagens().size(), 2);
}

TEST_P(ReleasesE2E, RefusalAndStaleDecision) {
  Nota(101, 10, 0, 5000, 500);
  Nota(102, 10, 0, 5000, 500);
  RegraFalha(101);
  RegraFalha(102);
  auto b = Frame(QStringLiteral("BETO"));
  ASSERT_EQ(b->queLiberacoes->RecordCount(), 2);
  ASSERT_TRUE(Localiza(*b, 101));
  b->btnNegarClick();
  EXPECT_EQ(Lib(QStringLiteral("OBSLIB"), 101).toString(), QStringLiteral("LIBERAÇÃO NEGADA."));
  EXPECT_EQ(Lib(QStringLiteral("REPROVADO"), 101).toString(), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRLIBERADO"), 101).toDouble(), 0);
  // A refusal ends the cascade: no row for level 2 is created, unlike after a release.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 101")), 1);

  // Two liberators read request 102; the second decides on a stale read.
  Db().ExecSQL(QStringLiteral("UPDATE TSILIB SET CODUSULIB = 0 WHERE NUCHAVE = 102"));
  auto d = Frame(QStringLiteral("DUDA"));
  // Both lists must be loaded before either liberator decides, otherwise BETO would not be working
  // on an old read. With no user named in the request, DUDA sees it as well.
  auto b2 = Frame(QStringLiteral("BETO"));
  ASSERT_TRUE(Localiza(*d, 102));
  ASSERT_TRUE(Localiza(*b2, 102));
  d->btnLiberarClick();
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 102).toInt(), 4);
  // BETO's list still has the request undecided, while the row now carries DUDA's decision; the
  // mismatch is reported and her decision stays.
  EXPECT_EQ(dvtest::MensagemDe([&] { b2->btnNegarClick(); }),
            QStringLiteral("A solicitação foi alterada por outro usuário. Aplique novamente."));
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 102).toInt(), 4);
  EXPECT_EQ(Lib(QStringLiteral("REPROVADO"), 102).toString(), QStringLiteral("N"));
  // The rejected decision must close its transaction too, or later work on this connection would
  // run inside it.
  EXPECT_FALSE(dm->dba.InTransaction());
  // The stale list shows the request as it read it until applied again.
  ASSERT_TRUE(Localiza(*b2, 102));
  EXPECT_TRUE(b2->queLiberacoes->FieldByName(QStringLiteral("DHLIB")).IsNull());
}

}  // namespace
