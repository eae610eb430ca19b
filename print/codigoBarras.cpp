#include "print/codigoBarras.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace codbar {

namespace {

// Narrow/wide pattern of each digit (5 elements).
const char* const kCbPadraoDigito[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                         "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};

}  // namespace

QString ElementosI2de5(const QString& digitos) {
  if (digitos.isEmpty()) return QString();
  for (QChar c : digitos)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QString();
  const QString d = digitos.size() % 2 ? QLatin1Char('0') + digitos : digitos;
  QString out = QStringLiteral("nnnn");
  out.reserve(4 + d.size() * 5 + 3);
  for (int i = 0; i < d.size(); i += 2) {
    const char* barras = kCbPadraoDigito[d.at(i).unicode() - '0'];
    const char* espacos = kCbPadraoDigito[d.at(i + 1).unicode() - '0'];
    for (int k = 0; k < 5; ++k) {
      out += QLatin1Char(barras[k]);
      out += QLatin1Char(espacos[k]);
    }
  }
  out += QStringLiteral("wnn");
  return out;
}

QString ModulosI2de5(const QString& digitos, int modulo, double razao) {
  const QString elementos = ElementosI2de5(digitos);
  if (elementos.isEmpty() || modulo < 1) return QString();
  const int estreito = modulo;
  const int largo = std::max(1, static_cast<int>(std::lround(modulo * razao)));
  QString out;
  for (int i = 0; i < elementos.size(); ++i) {
    const QChar cor = i % 2 == 0 ? QLatin1Char('1') : QLatin1Char('0');
    out += QString(elementos.at(i) == QLatin1Char('w') ? largo : estreito, cor);
  }
  return out;
}

QImage ImagemI2de5(const QString& digitos, int modulo, double razao, int altura) {
  const QString modulos = ModulosI2de5(digitos, modulo, razao);
  if (modulos.isEmpty() || altura < 1) return QImage();
  QImage img(modulos.size(), altura, QImage::Format_Mono);
  img.setColorCount(2);
  img.setColor(0, QColor(Qt::white).rgb());
  img.setColor(1, QColor(Qt::black).rgb());
  img.fill(0);
  for (int x = 0; x < modulos.size(); ++x) {
    if (modulos.at(x) != QLatin1Char('1')) continue;
    for (int y = 0; y < altura; ++y) img.setPixel(x, y, 1);
  }
  return img;
}

bool GravaBmpI2de5(const QString& digitos, const QString& arquivo, int modulo, double razao, int altura) {
  const QImage img = ImagemI2de5(digitos, modulo, razao, altura);
  if (img.isNull()) return false;
  return img.save(arquivo, "BMP");
}

}  // namespace codbar
