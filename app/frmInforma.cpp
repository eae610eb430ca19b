/*
 * Builds and paints a small modeless progress window: a turning wheel on the left, a text naming
 * the table and a bar from 0 to 100 on the right. The text is set through setInformacao and the
 * window is put on screen by Mostra; both paint at once instead of waiting for the event loop. The
 * wheel is driven by a timer that runs between its show and hide events, so it turns only while
 * events are processed. The bar starts at 0 and is not moved again here.
 */
#include "app/frmInforma.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

TAnimacao::TAnimacao(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedWidth(64);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] {
    // Twelve steps of 100 ms make one turn in 1.2 seconds.
    passo_ = (passo_ + 1) % 12;
    update();
  });
}

void TAnimacao::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centro(width() / 2.0, height() / 2.0);
  const double raio = std::min(width(), height()) / 2.0 - 6;
  for (int i = 0; i < 12; ++i) {
    // Steps since spoke i was the leading one; adding 12 keeps the remainder from going negative.
    // With passo_ 2 and i 5 it is 9, giving alpha 75; the oldest, 11, still gives 35.
    const int idade = (passo_ - i + 12) % 12;
    QColor cor = palette().color(QPalette::Highlight);
    cor.setAlpha(255 - idade * 20);
    p.save();
    p.translate(centro);
    p.rotate(i * 30.0);
    p.setPen(Qt::NoPen);
    p.setBrush(cor);
    p.drawRoundedRect(QRectF(raio * 0.5, -2.5, raio * 0.5, 5), 2, 2);
    p.restore();
  }
}

void TAnimacao::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  timer_->start();
}

void TAnimacao::hideEvent(QHideEvent* e) {
  timer_->stop();
  QWidget::hideEvent(e);
}

TfrmInforma::TfrmInforma(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmInforma"));
  setWindowTitle(QStringLiteral("Informações"));
  // Single fixed border without border icons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  setModal(false);

  RxGIFAnimator1 = new TAnimacao(this);
  RxGIFAnimator1->setObjectName(QStringLiteral("RxGIFAnimator1"));
  labInfo = new QLabel(QStringLiteral("Aguarde! Importando dados da Tabela ...."), this);
  labInfo->setObjectName(QStringLiteral("labInfo"));
  QFont fonte = labInfo->font();
  if (QFontDatabase::hasFamily(QStringLiteral("Arial"))) fonte.setFamily(QStringLiteral("Arial"));
  fonte.setBold(true);
  fonte.setPixelSize(21);
  labInfo->setFont(fonte);
  Gauge = new QProgressBar(this);
  Gauge->setObjectName(QStringLiteral("Gauge"));
  Gauge->setFixedSize(450, 25);
  Gauge->setRange(0, 100);
  Gauge->setValue(0);
  Gauge->setTextVisible(false);

  auto* direita = new QVBoxLayout;
  direita->addWidget(labInfo);
  direita->addWidget(Gauge, 0, Qt::AlignHCenter);
  auto* principal = new QHBoxLayout(this);
  principal->setContentsMargins(0, 4, 8, 4);
  principal->addWidget(RxGIFAnimator1);
  principal->addLayout(direita, 1);
  setFixedSize(538, 91);
}

void TfrmInforma::setInformacao(const QString& tabela) {
  labInfo->setText(QStringLiteral("Aguarde! Importando dados da Tabela %1...").arg(tabela));
  // The whole text fits: the window grows beyond its 538 pixels when needed.
  const QMargins m = layout()->contentsMargins();
  const int largura = m.left() + RxGIFAnimator1->width() + layout()->spacing() + labInfo->sizeHint().width() + m.right() + 8;
  // The minimum also brings the window back to 538 when a shorter name follows a long one.
  setFixedSize(std::max(538, largura), 91);
  labInfo->repaint();
}

void TfrmInforma::Mostra() {
  if (QWidget* principal = parentWidget() ? parentWidget()->window() : nullptr) {
    // The parent's window is normally a dialog, so its own parent is preferred for centring;
    // without one, the dialog itself serves.
    QWidget* centro = principal->parentWidget() ? principal->parentWidget()->window() : principal;
    move(centro->frameGeometry().center() - rect().center());
  }
  show();
  raise();
  repaint();
  // Pending events, input included, are handled here, so other handlers may run before Mostra
  // returns.
  QCoreApplication::processEvents();
}

// Any point of the window drags it while the left button is held down.
void TfrmInforma::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    arrastando_ = true;
    // Grabbing at (130,110) a frame placed at (100,100) keeps (30,10); a cursor at (150,140) then
    // moves the frame to (120,130).
    origem_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
    e->accept();
    return;
  }
  QDialog::mousePressEvent(e);
}

void TfrmInforma::mouseMoveEvent(QMouseEvent* e) {
  if (arrastando_ && (e->buttons() & Qt::LeftButton)) {
    move(e->globalPosition().toPoint() - origem_);
    e->accept();
    return;
  }
  QDialog::mouseMoveEvent(e);
}

void TfrmInforma::mouseReleaseEvent(QMouseEvent* e) {
  arrastando_ = false;
  QDialog::mouseReleaseEvent(e);
}
