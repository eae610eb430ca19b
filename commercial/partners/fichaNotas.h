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
  // Select items of the user-defined extra columns of TGFCAB, and those of
  // them the list may be sorted by (memos and long texts left out).
  QStringList Extras, ExtrasOrdem;
};

// The movement letters of the ticked boxes, in the order P, V, D, O, C, E.
QStringList MontaTipMov(const TOpcoesNotas& o);
// A comma list of operation codes; nothing when a part is not a whole
// number (an empty text gives an empty list).
std::optional<QList<qint64>> LeListaTops(const QString& texto);

TSql SqlNotas(const TOpcoesNotas& o);
TSql SqlTotaisNotas(const TOpcoesNotas& o);
TSql SqlDataMaior(const TOpcoesNotas& o, double maior);
// extras: select items of the user-defined extra columns of TGFITE;
// extrasOrdem: those the items may be sorted by.
TSql SqlItens(qint64 nuNota, const QString& ordem, bool ascendente, const QStringList& extras = {},
              const QStringList& extrasOrdem = {});

// ---- items in an alternative unit ----------------------------------------------
// An item's unit against the product's: the factor of the alternative unit
// (TGFVOA) and its direction ("D": the stored quantity counts factor units).
struct TFatorUnidade {
  num::Decimal Quantidade = num::Decimal::Inteiro(1);
  bool Multiplica = false;  // DIVIDEMULTIPLICA "D"
};
// The quantity shown: divided by the factor (multiplied when "D"), to the
// given places.
num::Decimal QuantidadeNaUnidade(num::Decimal qtd, const TFatorUnidade& f, int casas);
// The unit value shown: multiplied by the factor (divided when "D"), to the
// given places.
num::Decimal ValorNaUnidade(num::Decimal vlr, const TFatorUnidade& f, int casas);
// The decimal places of a display mask ("###,##0.000": 3).
int CasasDaMascara(const QString& mascara);

// The sort columns: a column of the list or the field of one of the
// sortable extra columns (select items "CAB.AD_X AS CABAD_X"), else the
// default.
QString OrdemNotasValida(const QString& coluna, const QStringList& extras = {});
QString OrdemItensValida(const QString& coluna, const QStringList& extras = {});
QString ExpressaoOrdemNotas(const QString& coluna, const QStringList& extras = {});
QString ExpressaoOrdemItens(const QString& coluna, const QStringList& extras = {});

}  // namespace fichaNotas
