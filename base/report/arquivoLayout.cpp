/*
 * Turns layout text into file bytes and back, and does the file access around that. Reading picks
 * the encoding by looking at the bytes, while writing goes straight to Windows-1252, so a UTF-8
 * layout that is read and then saved ends up in the code page.
 */
#include "base/report/arquivoLayout.h"

#include <QFile>
#include <QStringDecoder>

#include "platform/Exception.h"
#include "platform/os/Codec.h"

QString TextoDeBytesLayout(const QByteArray& bytes) {
  bool alto = false;
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) {
      alto = true;
      break;
    }
  if (alto) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString texto = utf8.decode(bytes);
    // A Windows-1252 "é" (0xE9) between plain letters is an error in UTF-8, which sends the whole
    // text to the code page.
    if (!utf8.hasError()) return texto;
  }
  return os::FromCp1252(bytes);
}

QString LeTextoModelo(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Não foi possível abrir o modelo ") + caminho);
  return TextoDeBytesLayout(f.readAll());
}

QByteArray BytesDeTextoLayout(const QString& texto) { return os::ToCp1252(texto); }

void GravaTextoArquivoLayout(const QString& caminho, const QString& texto) {
  const QByteArray dados = BytesDeTextoLayout(texto);
  QFile f(caminho);
  // Opening already empties an existing file; a short write then raises the same error as a failed
  // open.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(caminho));
}
