/*
 * Paints the floating message from the state kept by the tef module, which calls Mostra after each
 * change. When the timer fires, the window does not close itself: it calls FechaMensagemTEF, which
 * resets the state and then comes back through Destroi.
 */
#include "pos/tef/forms/frmMensagemTEF.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TfrmMensagemTEF::TfrmMensagemTEF(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmMensagemTEF"));
  setWindowTitle(QApplication::applicationName());
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  QFont arial(QStringLiteral("Arial"));
  setFont(arial);
  pnlFundo = new QFrame(this);
  pnlFundo->setObjectName(QStringLiteral("pnlFundo"));
  pnlFundo->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlMensagem = new QFrame(pnlFundo);
  pnlMensagem->setObjectName(QStringLiteral("pnlMensagem"));
  lblMensagem = new QLabel(pnlMensagem);
  lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
  lblMensagem->setWordWrap(true);
  auto* l1 = new QVBoxLayout(this);
  l1->setContentsMargins(0, 0, 0, 0);
  l1->addWidget(pnlFundo);
  auto* l2 = new QVBoxLayout(pnlFundo);
  l2->setContentsMargins(2, 2, 2, 2);
  l2->addWidget(pnlMensagem);
  auto* l3 = new QVBoxLayout(pnlMensagem);
  l3->setContentsMargins(8, 8, 8, 8);
  l3->addWidget(lblMensagem);
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, [] { tef::FechaMensagemTEF(); });
  resize(442, 116);
}

void TfrmMensagemTEF::Mostra(const tef::EstadoMensagemTEF& e) {
  QFont f(QStringLiteral("Arial"));
  if (e.Temporizada) {
    // Changing a window flag hides a visible widget in Qt; the show() at the end brings it back.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    f.setPointSize(10);
    lblMensagem->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    resize(e.Largura, height());
  } else {
    f.setBold(true);
    f.setPixelSize(16);
    lblMensagem->setAlignment(Qt::AlignCenter);
  }
  lblMensagem->setFont(f);
  lblMensagem->setText(e.Texto);
  // Centred on the desktop when timed, else on the main window.
  QWidget* principal = QApplication::activeWindow();
  // This window is ruled out as its own reference, and the fixed rectangle serves when there is no
  // screen.
  const QRect area = (!e.Temporizada && principal && principal != this) ? principal->frameGeometry()
                     : screen()                                         ? screen()->availableGeometry()
                                                                        : QRect(0, 0, 1024, 768);
  // In a 1024 x 768 area at the origin, a 442 x 116 window goes to (511 - 220, 383 - 57) = (291,
  // 326).
  move(area.center() - rect().center());
  // Contagens is 1 at the first show, which differs from the initial 0 and starts the timer. A new
  // text with the count still 1 is painted without postponing the closing.
  if (contagens_ != e.Contagens) {
    contagens_ = e.Contagens;
    Timer->start(e.IntervaloMs);
  }
  show();
  raise();
}

// This can run inside the timer's own signal, so deletion waits for the event loop. Stopping the
// timer first keeps a late timeout from closing a newer message.
void TfrmMensagemTEF::Destroi() {
  Timer->stop();
  hide();
  deleteLater();
}
