#pragma once
// Hierarchical codes: integers whose decimal digits pack the levels of a
// tree (product groups, cost centres, stock places, natures, projects, ...),
// shown through a mask whose digit places are "9" or "a" and whose other
// characters separate levels ("9.99.9999;0": levels of 1, 2 and 4 digits;
// after ";" the options of the edit-mask formatter). 1020003 in width 7 shows
// as 1.02.0003, and 1020000 as 1.02 (empty trailing levels are not shown).
#include <QList>
#include <QString>

// Display text of a code: "0" for 0; otherwise the code zero-padded to the
// width (a longer number stays whole), masked and cut after its last filled
// level.
QString FormataCodigoHierarquico(qint64 codigo, int largura, const QString& mascara);
// With `soDigitos`, the code text filled on the right with "0" up to the
// mask's "9" places (cut when longer); otherwise the text through the edit
// mask, normalised keeping the separators.
QString AplicaMascaraCodigo(const QString& codigo, const QString& mascara, bool soDigitos);
// Rewrites a masked text level by level: each level as its number padded to
// the level's width. Without separators the plain digits come back; keeping
// them, an empty level is blanks, empty levels above a filled one become
// zeros, and a filled level below an empty one is zeroed.
QString NormalizaCodigoNiveis(const QString& texto, bool mantemSeparadores);
// The text up to the first "." followed by a blank.
QString TiraNiveisVazios(const QString& texto);
// Entry k (0 to `ultimo`) becomes 10 raised to the digits of level k and all
// deeper levels: the divisor that cuts a code to its level k-1 ancestor.
// Raises when the mask holds more than 9 digit places.
void CalculaDivisoresMascara(const QString& mascara, QList<qint64>& divisores, int ultimo);
// The "9" and "a" places of the mask.
int ContaDigitosMascara(const QString& mascara);
// The integer a user typed into a hierarchical code edit: with a one-digit
// first level the text is read whole; otherwise a short text is taken as the
// leading levels and filled with zeros up to the width, and a text longer
// than the levels allow is taken as a whole code.
qint64 CodigoDigitado(const QString& texto, const QString& mascara, int largura);
// The edit-mask formatter: the value's characters placed on the mask's input
// places, literals inserted, missing places blank ("!" in the mask fills from
// the right; ";0" means the value holds no literals).
QString FormataTextoMascara(const QString& mascara, const QString& valor);
