#include "print/codigoBarras.h"

#include <QBuffer>
#include <QColor>
#include <algorithm>
#include <cmath>

#include "base/ean13.h"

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

namespace codbar {

namespace {

// Bar and space widths of the Code 128 values 0 to 105; the stop apart.
const char* const kCbCode128[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
const char kCbCode128Parada[] = "2331112";
constexpr int kCbInicioB = 104;
constexpr int kCbInicioC = 105;

QString CbLarguras(const char* larguras) {
  QString r;
  for (int i = 0; larguras[i]; ++i) r += QString(larguras[i] - '0', i % 2 == 0 ? QLatin1Char('1') : QLatin1Char('0'));
  return r;
}

// EAN-13 digit sets: A (odd parity), and C; B is C read backwards.
const char* const kCbEanA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                 "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kCbEanC[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                 "1001110", "1010000", "1000100", "1001000", "1110100"};
// The left half's sets by the leading digit.
const char* const kCbEanParidade[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                        "ABBAAB", "ABBBAB", "ABABAB", "ABABBA", "ABBABA"};

}  // namespace

QString ModulosCode128C(const QString& digitos) {
  if (digitos.isEmpty() || digitos.size() % 2 != 0) return QString();
  QString r = CbLarguras(kCbCode128[kCbInicioC]);
  int soma = kCbInicioC;
  for (int i = 0; i < digitos.size(); i += 2) {
    const QChar a = digitos.at(i), b = digitos.at(i + 1);
    if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9') return QString();
    const int valor = (a.unicode() - '0') * 10 + (b.unicode() - '0');
    soma += valor * (i / 2 + 1);
    r += CbLarguras(kCbCode128[valor]);
  }
  r += CbLarguras(kCbCode128[soma % 103]);
  r += CbLarguras(kCbCode128Parada);
  return r;
}

QString ModulosCode128B(const QString& texto) {
  if (texto.isEmpty()) return QString();
  QString r = CbLarguras(kCbCode128[kCbInicioB]);
  int soma = kCbInicioB;
  for (int i = 0; i < texto.size(); ++i) {
    const int c = texto.at(i).unicode();
    if (c < 32 || c > 126) return QString();
    soma += (c - 32) * (i + 1);
    r += CbLarguras(kCbCode128[c - 32]);
  }
  r += CbLarguras(kCbCode128[soma % 103]);
  r += CbLarguras(kCbCode128Parada);
  return r;
}

QString ModulosEAN13(const QString& digitos) {
  if (digitos.size() != 12 && digitos.size() != 13) return QString();
  for (QChar c : digitos)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QString();
  const int dv = DigitoEAN13(digitos);
  if (dv < 0) return QString();
  QString d = digitos;
  if (d.size() == 12)
    d += QChar('0' + dv);
  else if (d.at(12).digitValue() != dv)
    return QString();
  const char* paridade = kCbEanParidade[d.at(0).digitValue()];
  QString r = QStringLiteral("101");
  for (int i = 1; i <= 6; ++i) {
    const QString c = QLatin1String(kCbEanC[d.at(i).digitValue()]);
    if (paridade[i - 1] == 'A') {
      r += QLatin1String(kCbEanA[d.at(i).digitValue()]);
    } else {
      QString b = c;
      std::reverse(b.begin(), b.end());
      r += b;
    }
  }
  r += QStringLiteral("01010");
  for (int i = 7; i <= 12; ++i) r += QLatin1String(kCbEanC[d.at(i).digitValue()]);
  r += QStringLiteral("101");
  return r;
}

QImage ImagemModulos(const QString& modulos, int altura, int largura) {
  if (modulos.isEmpty() || altura < 1 || largura < 1) return QImage();
  QImage img(static_cast<int>(modulos.size()) * largura, altura, QImage::Format_Mono);
  img.setColorCount(2);
  img.setColor(0, QColor(Qt::white).rgb());
  img.setColor(1, QColor(Qt::black).rgb());
  img.fill(0);
  for (int x = 0; x < img.width(); ++x) {
    if (modulos.at(x / largura) != QLatin1Char('1')) continue;
    for (int y = 0; y < altura; ++y) img.setPixel(x, y, 1);
  }
  return img;
}

QByteArray PngModulos(const QString& modulos, int altura, int largura) {
  const QImage img = ImagemModulos(modulos, altura, largura);
  if (img.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

}  // namespace codbar
