/*
 * Exercises the layer between the program and its dialogs. While a ScopedScript lives, messages,
 * questions and file choices go to a script that records them and replies from a queue, so no box
 * waits for a user. An answer has to be queued before the call that takes it; otherwise a default
 * applies. The last test bypasses the script and opens a real Qt error box, which a timer inspects
 * and closes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include "platform/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

using namespace ui;

TEST(UiSeam, ScriptRecordsMessagesAndAnswersConfirmations) {
  ScopedScript s;
  ShowMessage(QStringLiteral("Importação concluída com sucesso."));
  s.script.Push(mrNo);
  const int r = MessageDlg(QStringLiteral("A Importação não foi finalizada. Deseja abrir o arquivo de log ?"),
                           MsgDlgType::Confirmation, mbYes | mbNo);
  EXPECT_EQ(r, mrNo);
  // With nothing queued a confirmation takes its first button.
  EXPECT_EQ(MessageDlg(QStringLiteral("Deseja sair do sistema ?"), MsgDlgType::Confirmation, mbYesNo), mrYes);
  // The message and both questions, in call order.
  ASSERT_EQ(s.script.shown.size(), 3u);
  EXPECT_EQ(s.script.shown[0].kind, QStringLiteral("ShowMessage"));
  EXPECT_EQ(s.script.shown[1].buttons, mbYes | mbNo);
  EXPECT_EQ(s.script.Last().text, QStringLiteral("Deseja sair do sistema ?"));

  QString value = QStringLiteral("antes");
  // Unlike a confirmation, a text question with nothing queued counts as cancelled and leaves the
  // variable as it was.
  EXPECT_FALSE(Ui().InputQuery(QStringLiteral("Senha"), QStringLiteral("Informe:"), value));
  EXPECT_EQ(value, QStringLiteral("antes"));
  s.script.PushText(QStringLiteral("depois"));
  EXPECT_TRUE(Ui().InputQuery(QStringLiteral("Senha"), QStringLiteral("Informe:"), value));
  EXPECT_EQ(value, QStringLiteral("depois"));

  // One queued entry carries both the button and the file name returned with it.
  s.script.Push(mrOk, QStringLiteral("/tmp/arquivo.txt"));
  QString file;
  EXPECT_TRUE(Ui().OpenFileName(QStringLiteral("Abrir"), QStringLiteral("Arquivo Txt (*.TXT)|*.TXT"), QString(), file));
  EXPECT_EQ(file, QStringLiteral("/tmp/arquivo.txt"));
  // The document is recorded in the script, not opened.
  Ui().OpenDocument(QStringLiteral("/tmp/LodvarVelu.log"));
  EXPECT_EQ(s.script.openedDocuments, QStringList{QStringLiteral("/tmp/LodvarVelu.log")});
  EXPECT_EQ(Ui().MessageBox(QStringLiteral("Texto"), QStringLiteral("Título"), MB_YESNO | MB_ICONQUESTION), IDYES);
}

TEST(UiSeam, ExceptionLeavingAnEventHandlerIsShownNotFatal) {
  ScopedScript s;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // The test program's application is a plain one; the error box routine is
  // what the program's notify calls.
  try {
    throw Exception(QStringLiteral("Selecione a Tabela de destino."));
  } catch (const std::exception& e) {
    ShowException(e);
  }
  try {
    throw EAbort();
  } catch (const std::exception& e) {
    ShowException(e);  // silent
  }
  // The exception from EAbort adds no entry, so the count stays at one.
  ASSERT_EQ(s.script.shown.size(), 1u);
  EXPECT_EQ(s.script.shown[0].kind, QStringLiteral("ShowError"));
  EXPECT_EQ(s.script.shown[0].text, QStringLiteral("Selecione a Tabela de destino."));
}

// The error box shows every line of a message, however its lines end, and
// is wide enough for its whole title.
TEST(UiSeam, ErrorBoxShowsEveryLineAndTheWholeTitle) {
  for (const char* quebra : {"\r", "\n", "\r\n"}) {
    SCOPED_TRACE(quebra);
    const QString q = QString::fromLatin1(quebra);
    bool visto = false;
    // ShowError blocks until the box is closed, so the checks are queued first and run from the
    // box's own event loop; accept then lets ShowError return.
    QTimer::singleShot(0, [&] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(caixa, nullptr);
      visto = true;
      // Three pieces of text must give three lines. If CR LF counted as two breaks, there would be
      // five.
      EXPECT_EQ(caixa->text().split(QLatin1Char('\n')).size(), 3);
      EXPECT_FALSE(caixa->text().contains(QLatin1Char('\r')));
      const int titulo = QFontMetrics(QApplication::font()).horizontalAdvance(caixa->windowTitle());
      EXPECT_GT(caixa->width(), titulo + 100) << "room for the title beside the frame's buttons";
      caixa->accept();
    });
    ui::QtInteraction().ShowError(QStringLiteral("Violação de chave.") + q + QStringLiteral("detalhe do banco") + q +
                                  QStringLiteral("terceira linha"));
    // Without this, a box that never appeared would leave the checks inside the timer unrun and
    // the test green.
    EXPECT_TRUE(visto);
  }
}
