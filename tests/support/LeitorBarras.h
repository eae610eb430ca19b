#pragma once
// The bar codes a scanner reads in a picture, through the zbar library:
// each symbol found as "<kind>:<data>" ("CODE-128:4326...", "I2/5:...").
#include <QImage>
#include <QStringList>

namespace dvtest {

QStringList LeCodigosBarras(const QImage& imagem);

}  // namespace dvtest
