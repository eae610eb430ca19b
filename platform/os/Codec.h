#pragma once
// Text files of the program: Windows-1252 bytes, lines ending in CR LF.
// Reading accepts LF alone as a line end too.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QFileDevice;

namespace os {

enum class OperacaoArquivo { Abrir, Ler, Gravar };
// The message of a file operation that failed on `arquivo` (the path as the
// person gave it), in Portuguese: "Não foi possível abrir o arquivo "x": o
// arquivo não existe."
QString MensagemErroArquivo(OperacaoArquivo operacao, const QString& caminho, const QFileDevice& arquivo);

// Windows-1252 bytes to text. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same
// number, so that any byte string comes back unchanged through ToCp1252.
QString FromCp1252(const QByteArray& bytes);
QString FromCp1252(const char* bytes, qsizetype size);
// Text to Windows-1252 bytes; a character the code page lacks becomes "?".
QByteArray ToCp1252(const QString& text);

// The lines of a text file; a last line without a line end counts, a line end
// at the very end adds no empty line. Throws Exception when the file cannot
// be read.
QStringList ReadTextLines(const QString& path);
// Replaces the file by the lines, each followed by CR LF. Throws Exception
// when the file cannot be written.
void WriteTextLines(const QString& path, const QStringList& lines);
// Adds one line and CR LF at the end of the file, creating it when missing.
void AppendTextLine(const QString& path, const QString& line);

}  // namespace os
