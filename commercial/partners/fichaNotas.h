#pragma once
// What the partner card's notes sheet asks of the database, free of
// widgets: the movement kinds chosen, the notes list, its totals and the
// date of its largest note, the items of a note, each built from the
// sheet's options with every value bound; the consignment operation lists
// read as numbers; and the sort columns the lists accept.
#include <QDate>
#include <QList>
#include <QStringList>
#include <optional>

#include "commercial/partners/fichaFinanceira.h"

namespace fichaNotas {

using fichaFin::TParametros;
using fichaFin::TSql;

struct TOpcoesNotas {
  enum class Modo { Parceiro, Matriz, Contrato };
  Modo modo = Modo::Parceiro;
  qint64 Codigo = 0;  // the partner, the head office or the contract
  bool Venda = true, PedVenda = false, PedVendaN = false, DevVenda = true;
  bool Compra = true, PedCompra = false, PedCompraN = false, DevCompra = true;
  QDate DtRef;  // notes negotiated after this day (null: no look-back limit)
  QDate DtInicio, DtFim;
  QList<qint64> TopsConsignacao;  // empty: no consignment condition
  qint64 CodUsuInc = 0;           // the user who sees only the notes he included (0: every note)
  QStringList Filtros;
  TParametros ParamsFiltros;
  QString Ordem = QStringLiteral("DTNEG");
  bool Ascendente = false;
  QString OrdemFixa;  // replaces the sort when set
};

// The movement letters of the ticked boxes, in the order P, V, D, O, C, E.
QStringList MontaTipMov(const TOpcoesNotas& o);
// A comma list of operation codes; nothing when a part is not a whole
// number (an empty text gives an empty list).
std::optional<QList<qint64>> LeListaTops(const QString& texto);

TSql SqlNotas(const TOpcoesNotas& o);
TSql SqlTotaisNotas(const TOpcoesNotas& o);
TSql SqlDataMaior(const TOpcoesNotas& o, double maior);
TSql SqlItens(qint64 nuNota, const QString& ordem, bool ascendente);

// The sort columns: a column of the list, else the default.
QString OrdemNotasValida(const QString& coluna);
QString OrdemItensValida(const QString& coluna);
QString ExpressaoOrdemNotas(const QString& coluna);
QString ExpressaoOrdemItens(const QString& coluna);

}  // namespace fichaNotas
