#pragma once
// The template functions of document printing, added to the evaluator's
// function registry under the group "TOVRELA": tinted-paint base and
// colorants, batch attributes, a line of a long text, left padding, the
// note's other taxes and the first-level product group. Each checks how many
// arguments it got and of which kinds (integer, float, text) and answers an
// error result on any mismatch, so the template line prints as written.
#include <QString>
#include <QStringList>

// Registers the functions (again: replaces them).
void RegistraFuncoesImpressao();

// Line `linha` (from 1) of a text broken into lines, padded with blanks or
// cut to `largura`; `largura` blanks when the text has fewer lines. A rich
// text ("{\rtf1") is first turned into plain text. With a separator the
// text breaks at each separator; without one it is word-wrapped at the
// width (a word longer than the width is cut hard). The whole text is used,
// however long.
QString LinhaDoTexto(const QString& texto, int largura, int linha, const QString& separador = QString());

// The SQL text with every column that holds a secret (password columns)
// left out of its select list: "*" and "alias.*" become the listed columns
// of the table but the secret ones, and a secret item becomes NULL under its
// own name, so that a dataset lent to template expressions never carries a
// password.
QStringList SemColunasSecretas(const QStringList& sql, const QStringList& colunasTabela);
