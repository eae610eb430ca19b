#pragma once
// The data grid of the library: a table view over a dataset's grid model.
// Over a TTovQuery it shows the columns in the query's field order and with
// the fields' display widths, and a column the user moves or resizes
// changes the query's order or the field's width, so that the query can
// remember them.
//
// A column without a width of its own (no display width, or one the grid
// chose itself) is sized to show its title and its values, up to a limit for
// long texts. Numbers with decimals show in the regional format with the
// field's decimal places ("1.000,00"), unless the field formats itself
// (display format or text handler); texts never wrap inside a cell.
//
// The query's control-type list picks the editor of some columns: a check
// box that stores one of two values (checked when the field holds the first
// one), or a list copied from a combo box of the grid's form, found by its
// object name, which stores the chosen item's data (the key of a lookup
// combo) or, without data, its text. A lookup field edited through such a
// list gets the key in its key field.
#include <QPointer>
#include <QSet>
#include <QTableView>

#include "platform/db/DataSet.h"

namespace db {
class GridModel;
class Query;
}
class TTovQuery;
class QComboBox;

class TTovGrade : public QTableView {
  Q_OBJECT
 public:
  explicit TTovGrade(QWidget* parent = nullptr);

  void SetDataSet(db::DataSet* dataSet);
  db::DataSet* DataSet() const { return dataSet_; }
  db::GridModel* Modelo() const { return modelo_; }
  // The field of a column (model order).
  db::Field* CampoDaColuna(int coluna) const;
  // The field of the current cell.
  db::Field* CampoAtual() const;

  // Pixels of a width in characters, and back.
  int PixelsDe(int caracteres) const;
  int CaracteresDe(int pixels) const;

  // Follows the query's order and widths.
  void AplicaLayout();
  // Cells of read-only fields are painted in the button face (the grid's
  // cell style; a form that needs more colours sets its own).
  void FundoSomenteLeitura();

  // The text a cell shows (see above).
  QString TextoCelula(const QModelIndex& indice) const;
  // The decimal places a number field shows: the scale of its column, or
  // the currency's places when the column gives none.
  static int CasasDecimais(const db::Field& campo);
  // The width that shows the column's title and its values.
  int LarguraIdeal(int coluna) const;

  // The control-type parts of a column's field ("CheckBox", "S", "N" or
  // "CustomEdit", name); empty for a plain column.
  QStringList TipoControle(int coluna) const;
  bool EhCheckBox(int coluna) const;
  // The combo box a CustomEdit column names, among the children of the
  // grid's window; nullptr when there is none.
  QComboBox* ComboDaColuna(int coluna) const;
  // Whether a check-box cell shows checked.
  bool Marcado(const QModelIndex& indice) const;
  // Clicking a check-box cell: stores the other value (the checked one when
  // the field holds neither). Nothing on a cell that cannot be edited.
  void AlternaCheckBox(const QModelIndex& indice);
  // Stores a choice of a CustomEdit list: the key when given, else the text.
  void GravaEscolha(const QModelIndex& indice, const QVariant& chave, const QString& texto);

 private:
  void SecaoMovida();
  void SecaoRedimensionada(int secao, int tamanho);
  void LinhaAtual();
  // The header grows to the lines of its longest wrapped title.
  void AjustaAlturaTitulos();
  QPointer<db::DataSet> dataSet_;
  db::GridModel* modelo_ = nullptr;
  QList<QMetaObject::Connection> conexoes_;
  bool aplicando_ = false;
  // Fields whose width this grid chose from their contents: sized again
  // whenever the rows change, until the user sizes them.
  QSet<QString> automaticas_;
};

// Sorting a query's grid by a clicked column title: the first click on a
// column sorts by it ascending, the next click on the same column
// descending (" Desc"). Lookup, calculated, blob and memo columns are
// refused with "Impossível ordenar por este campo !"; with `recusaEmEdicao`
// a query being edited is refused with "É proibido reordenar enquanto em
// edição!". The query is reopened with its parameters.
void OrdenaPeloTitulo(TTovGrade& grade, db::Query& consulta, int coluna, bool recusaEmEdicao);
// Connects the grid's column titles to OrdenaPeloTitulo.
void LigaOrdenacaoPorTitulo(TTovGrade& grade, db::Query& consulta, bool recusaEmEdicao);

