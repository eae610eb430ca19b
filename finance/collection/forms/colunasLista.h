#pragma once
// The columns of the collection windows' lists read into memory (interest
// and fines, the collection desk, duplicate formation): a name, a title
// and a type, and how each becomes a field of the list.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "platform/db/DataSet.h"

class TTovGrade;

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

// Clicking a column title orders the list by that column: the column
// that orders it flips the direction, another orders ascending; `reabre`
// lists again in the new order (a refusal there, such as a column the list
// cannot be ordered by, leaves the order as it was and goes on to
// `protegido`). The title of the ordering column shows its direction.
void LigaOrdenacao(TTovGrade& grade, QString& campo, bool& ascendente, const std::function<void()>& reabre,
                   const std::function<void(const std::function<void()>&)>& protegido);
// Shows the ordering column's direction in the grid's titles.
void MostraOrdem(TTovGrade& grade, const QString& campo, bool ascendente);

// The per-user arrangement of a grid over such a list: the order and the
// widths of its columns, kept in the user's settings row under a key as the
// lines "C<n>=<field>" and "WC<n>=<width in characters>" that the queries'
// own layouts write (other lines of the row stay). Loaded when made (and
// again by Carrega); a column the user moves keeps its place while the list
// is filled again; Salva writes the row when the arrangement changed.
class TLayoutLista : public QObject {
 public:
  TLayoutLista(TTovGrade& grade, const QString& chave);
  const QString& Chave() const { return chave_; }
  void Carrega(const QString& chave);
  void Salva();
  // The visible fields in the grid's order.
  QStringList Ordem() const;

 private:
  void Moveu();
  QPointer<TTovGrade> grade_;
  QString chave_;
  QHash<QString, int> larguras_;  // the fields' own widths, before any arrangement
  QStringList lidas_;  // the column lines as read
};

}  // namespace colunasLista
