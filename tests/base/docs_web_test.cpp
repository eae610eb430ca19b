#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPushButton>

#include "base/componentes/TovEdit.h"
#include "base/fraWeb.h"
#include "base/pnlPapelParede.h"

namespace {

TEST(FrameWeb, ShowsOnlyWebAddressesAndTogglesStop) {
  TfrmWeb f;
  EXPECT_FALSE(f.btnParar->isEnabled());
  EXPECT_EQ(f.findChild<QPushButton*>(QStringLiteral("btnExibe"))->text(), QStringLiteral("Exibir"));
  EXPECT_EQ(f.HomePage->DataField(), QStringLiteral("HOMEPAGE"));
  EXPECT_EQ(f.WebBrowser->focusPolicy(), Qt::NoFocus);
  int inicios = 0, fins = 0;
  QObject::connect(f.WebBrowser, &TNavegadorWeb::DownloadBegin, [&] { ++inicios; });
  QObject::connect(f.WebBrowser, &TNavegadorWeb::DownloadComplete, [&] { ++fins; });

  f.btnExibeClick();  // empty address: nothing
  EXPECT_EQ(inicios, 0);
  EXPECT_TRUE(f.WebBrowser->LocationURL().isEmpty());

  struct Caso {
    const char* endereco;
    const char* resultado;  // empty: refused
  };
  const Caso casos[] = {
      {"https://www.exemplo.com.br/a?b=1", "https://www.exemplo.com.br/a?b=1"},
      {"www.exemplo.com.br", "http://www.exemplo.com.br"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"ftp://exemplo.com.br", ""},
  };
  for (const Caso& c : casos) {
    f.LimpaPagina();
    f.HomePage->setText(QString::fromLatin1(c.endereco));
    f.btnExibeClick();
    EXPECT_EQ(f.WebBrowser->LocationURL(), QString::fromLatin1(*c.resultado ? c.resultado : "about:blank"))
        << c.endereco;
  }
  EXPECT_EQ(inicios, fins);
  EXPECT_FALSE(f.btnParar->isEnabled());
  f.btnParar->setEnabled(true);
  f.btnPararClick();
  EXPECT_FALSE(f.btnParar->isEnabled());
}

QPixmap Quadro(QColor cor) {
  QPixmap p(100, 100);
  p.fill(cor);
  return p;
}

TEST(PapelParede, TilesThePictureColumnByColumnClippedToThePanel) {
  TWallpaper w;
  w.BevelOuter = TWallpaper::Bevel::None;
  w.setFrameStyle(QFrame::NoFrame);
  w.resize(250, 120);
  w.SetWallpaper(Quadro(Qt::red));
  const QList<QPoint> esperado{{0, 0}, {0, 100}, {100, 0}, {100, 100}, {200, 0}, {200, 100}};
  EXPECT_EQ(w.Ladrilhos(), esperado);
  const QImage img = w.grab().toImage();
  EXPECT_EQ(QColor(img.pixel(249, 119)), QColor(Qt::red));
  EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(Qt::red));

  // Border and raised bevel move the tiles inside by their widths.
  w.BevelOuter = TWallpaper::Bevel::Raised;
  w.BorderWidth = 2;
  EXPECT_EQ(w.RetanguloInterno(), QRect(3, 3, 244, 114));
  EXPECT_EQ(w.Ladrilhos().first(), QPoint(3, 3));
  EXPECT_EQ(w.Ladrilhos().size(), 6);
}

TEST(PapelParede, WithoutPictureItIsAPlainPanel) {
  TWallpaper w;
  w.resize(50, 40);
  EXPECT_TRUE(w.Ladrilhos().isEmpty());
  QFrame plain;
  plain.setFrameStyle(w.frameStyle());
  plain.setLineWidth(w.lineWidth());
  plain.resize(50, 40);
  EXPECT_EQ(w.grab().toImage(), plain.grab().toImage());
  // Assigning copies: changing the source afterwards does not reach the panel.
  QPixmap p = Quadro(Qt::blue);
  w.SetWallpaper(p);
  p.fill(Qt::green);
  EXPECT_EQ(QColor(w.Wallpaper().toImage().pixel(0, 0)), QColor(Qt::blue));
}

}  // namespace
