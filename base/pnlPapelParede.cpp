#include "base/pnlPapelParede.h"

#include <QPainter>

TWallpaper::TWallpaper(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Wallpaper"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setAttribute(Qt::WA_AlwaysShowToolTips);
}

void TWallpaper::SetWallpaper(const QPixmap& figura) {
  wallpaper_ = figura.copy();
  update();
}

QRect TWallpaper::RetanguloInterno() const {
  int margem = BorderWidth;
  if (BevelOuter != Bevel::None) margem += BevelWidth;
  if (BevelInner != Bevel::None) margem += BevelWidth;
  return rect().adjusted(margem, margem, -margem, -margem);
}

QList<QPoint> TWallpaper::Ladrilhos() const {
  QList<QPoint> pontos;
  if (wallpaper_.isNull() || wallpaper_.width() <= 0 || wallpaper_.height() <= 0) return pontos;
  const QRect r = RetanguloInterno();
  const int colunas = r.width() / wallpaper_.width() + 1;
  const int linhas = r.height() / wallpaper_.height() + 1;
  for (int c = 0; c < colunas; ++c)
    for (int l = 0; l < linhas; ++l)
      pontos << QPoint(r.left() + c * wallpaper_.width(), r.top() + l * wallpaper_.height());
  return pontos;
}

void TWallpaper::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (wallpaper_.isNull()) return;
  QPainter p(this);
  p.setClipRect(RetanguloInterno());
  for (const QPoint& pt : Ladrilhos()) p.drawPixmap(pt, wallpaper_);
}
