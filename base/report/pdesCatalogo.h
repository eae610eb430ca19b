#pragma once
// PDES(<column>, <table>, <condition>) of the templates a user designs for a
// print (the grain analysis report, the weighing ticket): the value of one
// column of a catalogue table, found by a condition "COLUMN = value" joined
// by AND, each value a number or a text in single quotes. Names are checked
// against the catalogue and values are bound, so a template cannot change
// what the statement does.
#include <QList>

#include "platform/expr/Avaliador.h"

namespace db {
class Connection;
}

namespace pdes {

// The error a template gets for a wrong call.
extern const QString kErroArgumentos;

// The value as text: empty when no row or a null; a date as dd/MM/yyyy; a
// fractional number to at most four places.
expr::Resultado Valor(db::Connection& c, const QList<expr::Resultado>& argumentos);

}  // namespace pdes
