// The idle close: the countdown window, the central data module's idle
// handler (keep working, or the forced close that rolls back, logs and
// silences the datasets), the input filter that restarts the idle timer;
// the folder for work files, the Windows version name and the cash window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "base/TovQuery.h"
#include "base/componentes/TovEdit.h"
#include "base/frmFinalizaApp.h"
#include "platform/os/ProgramFolder.h"
#include "tests/base/DmTSITest.h"

namespace {

TEST(FinalizaApp, ContaDe60AZeroEFechaUmSegundoDepois) {
  TfrmFinalizaApp f;
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Finalizando..."));
  EXPECT_EQ(f.labTempo->text(), QStringLiteral("00"));
  EXPECT_TRUE(f.Timer1->isActive());
  EXPECT_EQ(f.Timer1->interval(), 1000);
  EXPECT_TRUE(f.btnOK->isHidden());
  EXPECT_TRUE(f.btnHelp->isHidden());
  EXPECT_TRUE(f.btnCancela->isDefault());
  QStringList mostrados;
  for (int i = 0; i < 61; ++i) {
    f.Timer1Timer();
    mostrados << f.labTempo->text();
  }
  EXPECT_EQ(mostrados.first(), QStringLiteral("60"));
  EXPECT_EQ(mostrados[50], QStringLiteral("10"));
  EXPECT_EQ(mostrados.last(), QStringLiteral("00"));
  EXPECT_EQ(f.result(), 0);  // still open while it shows 0
  f.Timer1Timer();
  EXPECT_EQ(f.result(), ui::mrCancel);
  EXPECT_FALSE(f.Timer1->isActive());
}

TEST(FinalizaApp, EnterContinuaEEscNaoFecha) {
  TfrmFinalizaApp f;
  for (int i = 0; i < 30; ++i) f.Timer1Timer();
  f.show();
  QTest::keyClick(&f, Qt::Key_Escape);
  EXPECT_EQ(f.result(), 0);
  EXPECT_TRUE(f.isVisible());
  QTest::keyClick(&f, Qt::Key_Return);  // Enter presses the one button
  EXPECT_EQ(f.result(), ui::mrOk);
  // A new window starts again from 60.
  TfrmFinalizaApp outra;
  outra.Timer1Timer();
  EXPECT_EQ(outra.labTempo->text(), QStringLiteral("60"));
}

class Ociosidade : public DmTSITest {
 protected:
  // Answers the countdown window once it is up.
  void Responde(bool continuar) {
    QTimer::singleShot(0, [continuar] {
      auto* w = qobject_cast<TfrmFinalizaApp*>(QApplication::activeModalWidget());
      ASSERT_TRUE(w);
      if (continuar) {
        w->btnCancela->click();
      } else {
        while (w->result() == 0) w->Timer1Timer();
      }
    });
  }
};

TEST_P(Ociosidade, ContinuarReiniciaOTimer) {
  dm->TimerFinalizaApp->setInterval(60000);
  Responde(true);
  dm->TimerFinalizaAppIdle();
  EXPECT_TRUE(dm->TimerFinalizaApp->isActive());
  dm->TimerFinalizaApp->stop();
}

TEST_P(Ociosidade, FimDesfazTransacaoRegistraESilenciaOsDataSets) {
  db::TransactionTicket tx;
  dm->HostName = QStringLiteral("ESTACAO9");
  QWidget janela;
  auto* tq = new TTovQuery(&janela);
  tq->setObjectName(QStringLiteral("queGrade"));
  tq->SQL << QStringLiteral("SELECT * FROM TSIPAI");
  tq->Salva = true;
  tq->BeforeClose = [](db::DataSet&) { FAIL() << "regra de negócio ao fechar"; };
  auto* q = new db::Query(dm.get(), &dm->dba);
  q->AfterClose = [](db::DataSet&) { FAIL() << "regra de negócio ao fechar"; };
  tq->Open();
  tx = dm->dba.StartTransaction();
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAI (CODPAIS, DESCRICAO) VALUES (78, 'NA TRANSACAO')"));
  dm->TimerFinalizaApp->start(60000);
  Responde(false);
  dm->TimerFinalizaAppIdle();
  EXPECT_FALSE(dm->TimerFinalizaApp->isActive());
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIPAI WHERE CODPAIS = 78")).toInt(), 0);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT DESCRICAO FROM TSILOG WHERE COMPUTADOR = 'ESTACAO9'")).toString(),
            QStringLiteral("Sistema finalizado por inatividade; transação desfeita."));
  EXPECT_FALSE(tq->Salva);
  EXPECT_FALSE(tq->BeforeClose);
  EXPECT_FALSE(q->AfterClose);
  tq->Close();
  q->Close();
}

TEST_P(Ociosidade, EntradaReiniciaOTimerSoQuandoAtivo) {
  QWidget alvo;
  auto tecla = [&] {
    QKeyEvent k(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&alvo, &k);
  };
  dm->TimerFinalizaApp->setTimerType(Qt::PreciseTimer);
  dm->TimerFinalizaApp->start(5000);
  QTest::qWait(200);
  const int antes = dm->TimerFinalizaApp->remainingTime();
  tecla();
  EXPECT_GT(dm->TimerFinalizaApp->remainingTime(), antes);
  dm->TimerFinalizaApp->stop();
  tecla();
  EXPECT_FALSE(dm->TimerFinalizaApp->isActive());
}

TEST_P(Ociosidade, DiretorioTemporarioEVersao) {
  EXPECT_EQ(dm->VersaoWindows(), QStringLiteral("wvUnknown"));
  const QString programa = os::ProgramFolder();
  // Not configured: the program folder, said once.
  EXPECT_EQ(dm->DiretorioTemporario(), programa);
  EXPECT_EQ(dm->DiretorioTemporario(), programa);
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("Diretório do parâmetro PATHTEMP não foi configurado, usaremos o diretório \"") + programa +
                QStringLiteral("\"."));
  // A folder that does not exist.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('PATHTEMP', 0, 'T', :T)"),
               {{QStringLiteral("T"), {QStringLiteral(" /nao/existe/mesmo "), db::FieldType::String}}});
  dm->DiretorioTemp.clear();
  EXPECT_EQ(dm->DiretorioTemporario(), programa);
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("Não econtramos o diretório do parâmetro PATHTEMP, usaremos o diretório \"") + programa +
                QStringLiteral("\"."));
  // An existing folder, trimmed, without a message.
  QTemporaryDir pasta;
  Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET TEXTO = :T WHERE CHAVE = 'PATHTEMP'"),
               {{QStringLiteral("T"), {QStringLiteral(" ") + pasta.path(), db::FieldType::String}}});
  dm->DiretorioTemp.clear();
  const size_t mensagens = script.script.shown.size();
  EXPECT_EQ(dm->DiretorioTemporario(), pasta.path());
  EXPECT_EQ(script.script.shown.size(), mensagens);
}

TEST_P(Ociosidade, MostraCaixa) {
  // The cash table comes with the cash rules' part of the data model; older
  // builds of the model lack it.
  Db().ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS TGFCAI (NUCAIXA INTEGER, DTABERTURA TIMESTAMP, CODUSU SMALLINT, "
                              "CODCTABCOINT SMALLINT, DTFECHAMENTO TIMESTAMP, SALDOINICIAL FLOAT, RECEITA FLOAT, "
                              "DESPESA FLOAT)"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, CODUSU, CODCTABCOINT, SALDOINICIAL) VALUES (5, 3, 2, 1234.5)"));
  int abertas = 0;
  QString saldo, rotulo;
  auto observa = [&] {
    QTimer::singleShot(0, [&] {
      auto* w = qobject_cast<TfrmMostrarCaixa*>(QApplication::activeModalWidget());
      if (!w) return;
      ++abertas;
      saldo = w->ediSaldoInicial->text();
      rotulo = w->labSaldoInicial->text();
      w->btnOK->click();
    });
  };
  observa();
  MostraCaixa(99, false);
  QCoreApplication::processEvents();
  EXPECT_EQ(abertas, 0);
  observa();
  MostraCaixa(5, true);
  EXPECT_EQ(abertas, 1);
  EXPECT_EQ(saldo, QStringLiteral("1.234,50"));
  EXPECT_EQ(rotulo, QStringLiteral("Adiantamento:"));
}

DV_DB_TEST_SUITE(Ociosidade);

}  // namespace
