#pragma once
// Fixture of the note header window tests: the engine fixture plus a header
// of a letter, optionally docked in a named scroll box, and the scripted
// answers of the dialogs it shows.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <memory>

#include "base/forms/frmMsg_F12.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/ui/Dialogs.h"
#include "tests/notes/MotorNotasTest.h"

class ResumoTest : public MotorNotasTest {
 protected:
  // A stored note the header's posting rules accept: a partner, a nature
  // and a result centre unless the case gives its own.
  void Nota(qint64 nuNota, int codTipOper, const QString& tipMov, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPARC", 1}, {"CODNAT", 1}, {"CODCENCUS", 1}};
    c.insert(extra);
    MotorNotasTest::Nota(nuNota, codTipOper, tipMov, c);
  }
  std::unique_ptr<TfrmResumo> Cria(char letra, const QString& nomeScrollBox = QString()) {
    QWidget* caixa = nullptr;
    if (!nomeScrollBox.isEmpty()) {
      scroll = std::make_unique<QScrollArea>();
      scroll->setObjectName(nomeScrollBox);
      caixa = scroll.get();
    }
    return std::make_unique<TfrmResumo>(nullptr, QLatin1Char(letra), caixa);
  }
  void TearDown() override {
    scroll.reset();
    MotorNotasTest::TearDown();
  }
  // Clicks a button; the F12 windows it shows are read into mensagens and
  // closed.
  static void ClicaLendoF12(QAbstractButton* botao, QStringList& mensagens) {
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&mensagens] {
      if (auto* j = qobject_cast<TfrmMsg_F12*>(QApplication::activeModalWidget())) {
        mensagens << j->lblMensagem->text();
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        QCoreApplication::sendEvent(j, &tecla);
      }
    });
    vigia.start(20);
    botao->click();
  }
  std::unique_ptr<QScrollArea> scroll;
  ui::ScopedScript ui_;
};

