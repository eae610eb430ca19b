#include "app/frmImportador.h"

#include <QCoreApplication>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>

#include "base/DmTSI.h"
#include "platform/db/Aliases.h"

std::function<bool(TfrmImportador&)> TfrmImportador::Login = [](TfrmImportador&) {
  const QStringList aliases = db::EnsureEmbeddedAlias();
  if (aliases.isEmpty()) return false;
  DmTSI().ConectaAlias(aliases.first());
  return true;
};

TfrmImportador::TfrmImportador(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmImportador"));
  setWindowTitle(QStringLiteral("Importador"));
  auto* label = new QLabel(this);
  label->setObjectName(QStringLiteral("labEstado"));
  label->setAlignment(Qt::AlignCenter);
  setCentralWidget(label);
  resize(520, 300);
  if (DmTSIExiste()) DmTSI().JanelaPrincipal = this;
}

void TfrmImportador::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TfrmImportador::FormShow() {
  bool ok = false;
  try {
    ok = Login && Login(*this);
  } catch (...) {
    // The error box shows the reason; without a connection the program ends.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    throw;
  }
  if (!ok) {
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return;
  }
  auto* label = findChild<QLabel*>(QStringLiteral("labEstado"));
  if (label)
    label->setText(QStringLiteral("Conectado ao banco de dados."));
}
