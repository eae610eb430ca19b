#include "tests/support/LeitorBarras.h"

#include <zbar.h>

namespace dvtest {

QStringList LeCodigosBarras(const QImage& imagem) {
  using namespace zbar;
  const QImage cinza = imagem.convertToFormat(QImage::Format_Grayscale8);
  const int largura = cinza.width(), altura = cinza.height();
  // zbar takes a packed 8-bit grey picture, one byte per pixel.
  QByteArray dados;
  dados.reserve(largura * altura);
  for (int y = 0; y < altura; ++y)
    dados.append(reinterpret_cast<const char*>(cinza.constScanLine(y)), largura);
  zbar_image_scanner_t* leitor = zbar_image_scanner_create();
  zbar_image_scanner_set_config(leitor, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* figura = zbar_image_create();
  zbar_image_set_format(figura, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(figura, static_cast<unsigned>(largura), static_cast<unsigned>(altura));
  zbar_image_set_data(figura, dados.constData(), static_cast<unsigned long>(dados.size()), nullptr);
  QStringList lidos;
  if (zbar_scan_image(leitor, figura) > 0)
    for (const zbar_symbol_t* s = zbar_image_first_symbol(figura); s; s = zbar_symbol_next(s))
      lidos << QString::fromLatin1(zbar_get_symbol_name(zbar_symbol_get_type(s))) + QLatin1Char(':') +
                   QString::fromLatin1(zbar_symbol_get_data(s));
  zbar_image_destroy(figura);
  zbar_image_scanner_destroy(leitor);
  return lidos;
}

}  // namespace dvtest
