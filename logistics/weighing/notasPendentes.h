#pragma once
// The trucks weighed once that wait for their second weighing, for the
// companies of the scale (EMPFUNCBAL: one company code per line, the
// user's row before the general one).
#include <QList>
#include <QString>
#include <QVariantMap>

class TDmTSI;

// The codes joined by commas; "Parâmetro EMPFUNCBAL não foi configurado."
// without a line, "Parâmetro EMPFUNCBAL tem valores inválidos." for a line
// that is not a whole number.
QString EmpresasBalanca(const QString& parametro);
QString EmpresasBalanca(TDmTSI& dm);
// The notes of the movement ("N" entries, "3" exits) with an open weighing
// row, of those companies.
QList<QVariantMap> NotasPendentes(TDmTSI& dm, QChar tipMov, const QString& empresas);

// Deletes a pending weighing: the delete right of the weighing window is
// required, the deletion is logged, and only the note's open row goes, in
// one transaction. "Não foi possível excluir a pesagem." when there was none.
void ExcluiPesagemPendente(TDmTSI& dm, qint64 nuNota);
