#include "platform/os/Codec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/Exception.h"
#include "platform/os/PrivateFiles.h"

namespace os {

namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page equals
// Latin-1.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char EncodeChar(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

QByteArray CrLf() { return QByteArrayLiteral("\r\n"); }

[[noreturn]] void OpenError(const QString& path, const QFileDevice& file) {
  throw Exception(MensagemErroArquivo(OperacaoArquivo::Abrir, path, file));
}

[[noreturn]] void CreateError(const QString& path, const QFileDevice& file) {
  throw Exception(MensagemErroArquivo(OperacaoArquivo::Gravar, path, file));
}

}  // namespace

QString MensagemErroArquivo(OperacaoArquivo operacao, const QString& caminho, const QFileDevice& arquivo) {
  // The system's own text is English; the reason is told from what the file
  // system shows and the kind of the error.
  const QFileInfo info(caminho);
  QString motivo;
  if (operacao != OperacaoArquivo::Gravar && !info.exists()) motivo = QStringLiteral("o arquivo não existe");
  else if (info.isDir()) motivo = QStringLiteral("o nome é de uma pasta");
  else if (operacao == OperacaoArquivo::Gravar && !info.exists() && !QFileInfo(info.absolutePath()).isDir())
    motivo = QStringLiteral("a pasta não existe");
  else {
    switch (arquivo.error()) {
      case QFileDevice::PermissionsError: motivo = QStringLiteral("permissão negada"); break;
      case QFileDevice::ReadError: motivo = QStringLiteral("erro de leitura"); break;
      case QFileDevice::WriteError: motivo = QStringLiteral("erro de gravação (disco cheio?)"); break;
      case QFileDevice::ResourceError: motivo = QStringLiteral("recursos do sistema insuficientes"); break;
      default:
        if (operacao == OperacaoArquivo::Gravar ? (info.exists() && !info.isWritable()) : !info.isReadable())
          motivo = QStringLiteral("permissão negada");
        else motivo = QStringLiteral("o sistema recusou o acesso");
    }
  }
  const QString verbo = operacao == OperacaoArquivo::Abrir ? QStringLiteral("abrir")
                        : operacao == OperacaoArquivo::Ler ? QStringLiteral("ler")
                                                           : QStringLiteral("gravar");
  return QStringLiteral("Não foi possível %1 o arquivo \"%2\": %3.").arg(verbo, caminho, motivo);
}

QString FromCp1252(const QByteArray& bytes) { return FromCp1252(bytes.constData(), bytes.size()); }

QString FromCp1252(const char* bytes, qsizetype size) {
  QString out(size, Qt::Uninitialized);
  QChar* d = out.data();
  for (qsizetype i = 0; i < size; ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
  }
  return out;
}

QByteArray ToCp1252(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out.append('?');  // one mark for the whole character
      ++i;
      continue;
    }
    out.append(EncodeChar(c.unicode()));
  }
  return out;
}

QStringList ReadTextLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) OpenError(path, file);
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) OpenError(path, file);
  QStringList lines;
  qsizetype start = 0;
  while (start < data.size()) {
    qsizetype end = data.indexOf('\n', start);
    const bool last = end < 0;
    if (last) end = data.size();
    qsizetype stop = end;
    if (!last && stop > start && data[stop - 1] == '\r') --stop;
    lines.append(FromCp1252(data.mid(start, stop - start)));
    start = end + 1;
  }
  return lines;
}

void WriteTextLines(const QString& path, const QStringList& lines) {
  QByteArray data;
  for (const QString& line : lines) {
    data += ToCp1252(line);
    data += CrLf();
  }
  QSaveFile file(path);
  if (!OpenPrivate(file)) CreateError(path, file);
  if (file.write(data) != data.size() || !file.commit()) CreateError(path, file);
}

void AppendTextLine(const QString& path, const QString& line) {
  QFile file(path);
  if (!OpenPrivate(file, QIODevice::WriteOnly | QIODevice::Append)) OpenError(path, file);
  const QByteArray data = ToCp1252(line) + CrLf();
  if (file.write(data) != data.size() || !file.flush()) OpenError(path, file);
}

}  // namespace os
