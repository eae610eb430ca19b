/*
 * Shows a file transfer's progress in a small window that announces itself through frmProgresso
 * and advances as the caller reports positions.
 */
#include "base/frmFTP.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TfrmProgresso* frmProgresso = nullptr;

namespace {
// The bar counts in 0..100000 so that files beyond 2 GB still fit an int.
constexpr int kEscala = 100000;
}  // namespace

TfrmProgresso::TfrmProgresso(QWidget* owner, qint64 maximo, const QString& caption)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      maximo_(maximo) {
  setObjectName(QStringLiteral("frmProgresso"));
  setWindowTitle(caption);
  resize(356, 54);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  panProgresso = new QFrame(this);
  panProgresso->setObjectName(QStringLiteral("panProgresso"));
  panProgresso->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  layout->addWidget(panProgresso);
  auto* interno = new QVBoxLayout(panProgresso);
  ProgressBar = new QProgressBar(panProgresso);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  // An unknown size (zero or less) gives a bar that stays at 0.
  ProgressBar->setRange(0, maximo_ > 0 ? kEscala : 100);
  ProgressBar->setValue(0);
  interno->addWidget(ProgressBar);
  if (QScreen* tela = QGuiApplication::primaryScreen()) move(tela->geometry().center() - rect().center());
  frmProgresso = this;
  show();
}

TfrmProgresso::~TfrmProgresso() {
  // A newer window may already have taken the pointer, which must then be kept.
  if (frmProgresso == this) frmProgresso = nullptr;
}

void TfrmProgresso::AtualizaPosicao(qint64 posicao) {
  // The product is computed in 64 bits: 3 GB of 6 GB gives 50000. Positions past the maximum stop
  // at 100000.
  if (maximo_ > 0) ProgressBar->setValue(static_cast<int>(std::min(posicao, maximo_) * kEscala / maximo_));
  // Other pending events run here too, so callers may be re-entered during a transfer.
  QCoreApplication::processEvents();
}
