// The wait window and the opening of a dataset behind it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "base/forms/frmMensagemPadrao.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Fotos.h"
#include "tests/support/TestDb.h"

namespace {

// Opens and closes the wait window, first by hand and then around datasets that open slowly, fail,
// or read inside a transaction. The window is reached through Instancia, which is null while none
// is open, so that null also serves as the check that it was closed. An empty message opens no
// window. AbreDataSetAguardando returns with the query open, or closed after one error message,
// and a timer started before the call observes what happens meanwhile.
TEST(JanelaAguarde, MensagemVaziaNaoMostraNadaEABarraRecomeca) {
  MostraMensagemPadrao(QString());
  EXPECT_EQ(TfrmMensagemPadrao::Instancia(), nullptr);

  MostraMensagemProgresso(QStringLiteral("Gerando..."));
  TfrmMensagemPadrao* janela = TfrmMensagemPadrao::Instancia();
  ASSERT_NE(janela, nullptr);
  EXPECT_TRUE(janela->isVisible());
  EXPECT_TRUE(janela->pBar->isVisible());
  EXPECT_EQ(janela->lblMensagem->text(), QStringLiteral("Gerando..."));
  EXPECT_EQ(janela->Timer->interval(), 250);
  // Ten steps reach the maximum; the next starts over.
  for (int i = 0; i < 10; ++i) janela->AvancaBarra();
  // Ten steps end at 100, so a step is worth 10; the eleventh returns to 0 instead of stopping at
  // the maximum.
  EXPECT_EQ(janela->pBar->value(), 100);
  janela->AvancaBarra();
  EXPECT_EQ(janela->pBar->value(), 0);
  // Esc and the close box leave it open: only the routine closes it.
  janela->close();
  EXPECT_TRUE(janela->isVisible());
  FechaMensagemPadrao();
  EXPECT_EQ(TfrmMensagemPadrao::Instancia(), nullptr);
  FechaMensagemPadrao();  // nothing to close
}

class AbreAguardando : public dvtest::DbTest {
 protected:
  // A query that takes about a second on either engine.
  QString ConsultaLenta() const {
    // The pause sits in a subquery, so the outer SELECT can still return one row with N at 7.
    if (Pg()) return QStringLiteral("SELECT 7 AS N FROM (SELECT pg_sleep(0.8)) S");
    // Spends the time counting instead: six million generated rows divided by 6000000 and
    // multiplied by 7 also give 7, so one expectation serves both engines.
    return QStringLiteral(
        "WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C WHERE X < 6000000) "
        "SELECT COUNT(*) / 6000000 * 7 AS N FROM C");
  }
  ui::ScopedScript script;
};

TEST_P(AbreAguardando, ConsultaLentaAbreComAJanelaBloqueandoAEntrada) {
  db::Query q;
  q.setObjectName(QStringLiteral("queLenta"));
  q.SQL << ConsultaLenta();
  QStringList eventos;
  q.BeforeOpen = [&](db::DataSet&) { eventos << QStringLiteral("antes"); };
  // The flag is written as a number, so "depois 1" means that the dataset was already active when
  // the handler ran.
  q.AfterOpen = [&](db::DataSet& d) { eventos << QStringLiteral("depois %1").arg(d.Active()); };

  // While the rows are read the interface keeps running: a timer sees the
  // wait window, modal for the whole program.
  int vistas = 0;
  // Starts true and is combined at each sighting, so one sighting without modality turns it false
  // for good. The count in vistas guards against passing without having looked.
  bool modal = true;
  QTimer relogio;
  relogio.setInterval(40);
  QObject::connect(&relogio, &QTimer::timeout, [&] {
    TfrmMensagemPadrao* j = TfrmMensagemPadrao::Instancia();
    // A tick may come before the window opens; it is not counted.
    if (!j || !j->isVisible()) return;
    ++vistas;
    modal = modal && j->windowModality() == Qt::ApplicationModal;
    EXPECT_EQ(j->lblMensagem->text(), QStringLiteral("Carregando os dados, aguarde... "));
    const QString fotos = qEnvironmentVariable("DV_SCREENSHOT_DIR");
    if (vistas == 1 && !fotos.isEmpty() && !Pg())
      dvtest::Foto(*j, QStringLiteral("janela_aguarde.png"));
  });
  relogio.start();
  AbreDataSetAguardando(q);
  relogio.stop();

  ASSERT_TRUE(q.Active());
  EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsInteger(), 7);
  // With a tick every 40 ms and a query of about a second many sightings are possible. Two are
  // enough to show that events kept running, without tying the test to the machine's speed.
  EXPECT_GE(vistas, 2);
  EXPECT_TRUE(modal);
  EXPECT_EQ(eventos, (QStringList{"antes", "depois 1"}));
  EXPECT_EQ(TfrmMensagemPadrao::Instancia(), nullptr);
  EXPECT_TRUE(script.script.shown.empty());
  // The query is back on the program's connection.
  EXPECT_EQ(&q.Database(), &Db());
  // Runs a second statement on the same query object to show that it works normally after the
  // wait.
  q.Close();
  q.SQL.clear();
  q.SQL << QStringLiteral("SELECT COUNT(*) AS N FROM TSIUFS");
  q.Open();
  EXPECT_GT(q.FieldByName(QStringLiteral("N")).AsInteger(), 0);
}

TEST_P(AbreAguardando, FalhaMostradaUmaVezEOConjuntoFicaFechado) {
  db::Query q;
  q.setObjectName(QStringLiteral("queFalha"));
  q.SQL << QStringLiteral("SELECT X FROM TABELA_QUE_NAO_EXISTE");
  AbreDataSetAguardando(q);
  EXPECT_FALSE(q.Active());
  // Stops here if no message was recorded, since the lines below read the last one.
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("ShowError"));
  EXPECT_TRUE(script.script.Last().text.contains(QStringLiteral("TABELA_QUE_NAO_EXISTE"), Qt::CaseInsensitive))
      << script.script.Last().text.toStdString();
  EXPECT_EQ(TfrmMensagemPadrao::Instancia(), nullptr);
  // Nothing of the failed connection stays with the query.
  q.SQL.clear();
  q.SQL << QStringLiteral("SELECT COUNT(*) AS N FROM TSIUFS");
  AbreDataSetAguardando(q);
  EXPECT_TRUE(q.Active());
  // Still the one message from the failure: the successful opening added none.
  EXPECT_EQ(script.script.shown.size(), 1u);
}

TEST_P(AbreAguardando, DentroDeUmaTransacaoVeAsLinhasAindaNaoGravadas) {
  // The inserted row is not committed, so another connection would not see it. Finding it shows
  // that the query was read on the connection that holds the transaction.
  const db::TransactionTicket t = Db().StartTransaction();
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIUFS (CODUF, UF, DESCRICAO) VALUES (99, 'ZZ', 'NOVO')"));
  db::Query q;
  q.SQL << QStringLiteral("SELECT DESCRICAO FROM TSIUFS WHERE CODUF = 99");
  AbreDataSetAguardando(q);
  ASSERT_TRUE(q.Active());
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("NOVO"));
  EXPECT_TRUE(Db().InTransaction());
  // Closed before the rollback takes away the row it shows.
  q.Close();
  Db().Rollback(t);
  EXPECT_TRUE(script.script.shown.empty());
}

DV_DB_TEST_SUITE(AbreAguardando);

}  // namespace
