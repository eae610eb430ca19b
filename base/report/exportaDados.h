#pragma once
// Writing a dataset's rows to a text file: comma-separated ("CSV") or fixed
// width ("TXT"), and fitting a text to a width.
#include <QChar>
#include <QHash>
#include <QString>
#include <Qt>

namespace db {
class DataSet;
class Field;
}  // namespace db

// Table type codes exchanged with the export target dialog.
constexpr int kTipoTabelaParadox = 1;
constexpr int kTipoTabelaDBase = 2;
constexpr int kTipoTabelaASCII = 4;

// Fits a text to a width: exactly that width unchanged; longer, cut to its
// first `largura` characters; shorter, padded with blanks on the right (left
// aligned), on the left (right aligned) or on both sides (centred: half of
// the missing blanks, rounded down, on the left). Any other alignment returns
// the shorter text unpadded.
QString AjustaLargura(const QString& texto, int largura, Qt::Alignment alinhamento);

// Writes the dataset into pasta/nome. Type 4 with the extension (the text
// after the last ".") "CSV" writes one separated line per record, "TXT" one
// fixed-width line per record. At most `limite` records from the first (0:
// all). The dataset's controls are disabled and its position kept; both are
// restored at the end, also after an error. Secret fields are left out.
// Raises "Nome de Arquivo inválido!" for an empty name; the engine's own
// table kinds (Paradox, dBase, anything else) are not offered here and are
// refused. `alinhamentos` gives a field (by name) another alignment than its
// kind's in a fixed-width file.
void ExportaDataSet(db::DataSet& ds, const QString& pasta, const QString& nome, int limite, QChar separador,
                    int tipo, const QHash<QString, Qt::Alignment>& alinhamentos = {});

// Whether a field goes into an export: visible, not secret, of a known kind
// other than raw bytes and large text.
bool CampoExportavel(const db::Field& f);
// The alignment a field's values take in a fixed-width file: numbers to the
// right, everything else to the left.
Qt::Alignment AlinhamentoCampo(const db::Field& f);
// The width a field takes in a fixed-width file: its display width, else
// the text size of a text field, else a width for the kind of value.
int LarguraCampo(const db::Field& f);
// One value of a separated line: a text value is quoted; any value holding
// the separator, a quote or a line break is quoted as well; quotes inside a
// quoted value are doubled.
QString ValorSeparado(const QString& valor, bool texto, QChar separador);
