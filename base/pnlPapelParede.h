#pragma once
// A panel that tiles a picture over its background.
#include <QFrame>
#include <QPixmap>

class TWallpaper : public QFrame {
  Q_OBJECT
 public:
  enum class Bevel { None, Lowered, Raised };
  explicit TWallpaper(QWidget* parent = nullptr);

  // Assigning copies the picture; the panel repaints.
  void SetWallpaper(const QPixmap& figura);
  const QPixmap& Wallpaper() const { return wallpaper_; }

  Bevel BevelInner = Bevel::None;
  Bevel BevelOuter = Bevel::Raised;
  int BevelWidth = 1;
  int BorderWidth = 0;
  bool Locked = false;

  // The area the picture covers: the client area less the border and the
  // bevels that are not none.
  QRect RetanguloInterno() const;
  // The top-left corners of the tiles drawn, column by column.
  QList<QPoint> Ladrilhos() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap wallpaper_;
};
