#pragma once
// Layout files of reports and labels (the editor's ".QR" file, its ".TXT"
// copy, label models "*.Prt"): the layout text form in Windows-1252, as the
// program's other text files. The text form writes every character from 256
// up as its code, so the code page holds a layout whole.
//
// Files written as UTF-8 by earlier versions of the program are still read:
// a file that is valid UTF-8 and holds a byte above 127 is read as UTF-8,
// any other as Windows-1252.
#include <QByteArray>
#include <QString>

// The text of a layout file's bytes.
QString TextoDeBytesLayout(const QByteArray& bytes);
// The text of a print's template file; throws Exception naming the file
// when it cannot be opened.
QString LeTextoModelo(const QString& caminho);
// The bytes a layout text is written as.
QByteArray BytesDeTextoLayout(const QString& texto);
// Writes a layout file (created or replaced); throws Exception when it
// cannot be written.
void GravaTextoArquivoLayout(const QString& caminho, const QString& texto);
