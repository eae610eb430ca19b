#pragma once
// The note export file: tagged text, one element per line, one block per
// table row with its non-null columns in the row's column order:
//   <TABELA name="TGFPAR">
//   <CAMPO name="CODPARC" value="5"/>
//   </TABELA>
// Files written here start with an XML declaration, are UTF-8 with CR LF
// line ends, escape values as XML entities (line breaks included, so a value
// stays on its line) and write dates as ISO text and numbers with a point.
// Files of the older form (no declaration) are read as Windows-1252 text,
// values taken as they stand, dates and numbers in the regional format.
//
// Widget-free and database-free: values in, lines out; lines in, blocks out.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/db/Field.h"

namespace exportacao {

struct TCampo {
  QString Nome;
  QString Valor;  // the text in the file, unescaped
};
struct TBloco {
  QString Tabela;
  QList<TCampo> Campos;
  // The value of a column, or a null QString when the block lacks it.
  QString Valor(const QString& nome) const;
};

// ---- writing ----------------------------------------------------------------------------

// The text form of a column's value in the current form: null stays null
// (no line); dates and moments as ISO text ("2026-12-01", "2026-12-01T10:20:30");
// numbers with a point and no exponent (decimal columns through the decimal
// type); texts as stored.
QString TextoValor(const QVariant& valor, db::FieldType tipo);
// The lines of one block; a field whose value text is null is left out.
QStringList LinhasBloco(const TBloco& bloco);
// The whole file: the declaration, then the blocks, CR LF ends, UTF-8.
QByteArray Arquivo(const QList<TBloco>& blocos);
QString Declaracao();

// ---- reading ----------------------------------------------------------------------------

struct TLeitura {
  bool FormaAtual = false;  // the file began with the declaration
  QList<TBloco> Blocos;
};
// The file's bytes as lines: UTF-8 after a declaration, Windows-1252
// otherwise; CR LF or LF alone.
QStringList LinhasArquivo(const QByteArray& bytes);
// The blocks of the lines, in file order. A field line is one starting with
// "<CAMPO" at its first character (leading blanks make it an ignored line);
// the name runs from the fourteenth character to the first "\" value=\"",
// the value from there to the first "\"/>" after it. Other lines inside a
// block are ignored; a block ends at "</TABELA>" or the end of the lines.
// `formaAtual` unescapes the values.
TLeitura LeLinhas(const QStringList& linhas);
// A value text turned into a column's value: ISO text and point numbers in
// the current form, the regional format in the older one. An empty text of a
// non-text column is null. Raises for a text that is not of the column's kind.
QVariant ValorColuna(const QString& texto, db::FieldType tipo, bool formaAtual);

}  // namespace exportacao
