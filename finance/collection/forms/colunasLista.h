#pragma once
// The columns of the collection windows' lists read into memory (interest
// and fines, the collection desk, duplicate formation): a name, a title
// and a type, and how each becomes a field of the list.

#include <QList>

#include "platform/db/DataSet.h"

namespace colunasLista {

struct TColuna {
  const char* nome;
  const char* rotulo;
  db::FieldType tipo;
};

// Adds each column to the list as a field titled with its title: texts of
// `tamanhoTexto` characters, amounts shown with two decimals, dates as
// day/month/year and date-times with the hour; its width fits the title's
// longest word and is at least `larguraTexto` for texts, 16 for date-times
// and 10 for the rest.
void AdicionaCampos(db::DataSet& lista, const QList<TColuna>& colunas, int tamanhoTexto, int larguraTexto);

}  // namespace colunasLista
