#pragma once
// Costs after a change of the notes' freight: the cost rows of the notes
// that price their items are computed again, then the running average
// costs of the period their cost dates open, up to the server's date.
#include <QList>
#include <QString>
#include <functional>

class TDmTSI;

namespace custoFrete {

// The confirmed notes among `notas` whose operation type prices its items
// (PRECIFICA neither "N" nor "A"), in the given order.
QList<qint64> NotasComCusto(TDmTSI& dm, const QList<qint64>& notas);

// Recomputes the cost rows of those notes and, from the earliest cost date
// they give, the average costs of their company ("0", every company, when
// they are of several). Each computation owns its transaction: run it after
// the freight is committed. `progresso` receives the walk's texts.
void RecalculaCustos(TDmTSI& dm, const QList<qint64>& notas,
                     const std::function<void(const QString&)>& progresso = {});

}  // namespace custoFrete
