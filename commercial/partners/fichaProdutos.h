#pragma once
// What the partner card's products sheet asks of the database, free of
// widgets: the products moved with a partner, grouped or line by line, the
// monthly turnover of one product, its stock, and the price of its previous
// negotiation; each statement built from the sheet's options with every
// value bound (the typed lot, the operation-type groups and the codes
// included); the start of the monthly window; and the sort columns.
#include <QDate>
#include <QStringList>

#include "commercial/partners/fichaFinanceira.h"

namespace fichaProdutos {

using fichaFin::TParametros;
using fichaFin::TSql;

// The movement kinds of the sheet, in list order: caption and letter
// (empty letter: the profile grade).
struct TTipoMovimento {
  const char* legenda;
  const char* letra;
  int direito;  // 1 sales, 2 purchases, 0 always
};
extern const TTipoMovimento kTiposMovimento[18];

struct TOpcoesProdutos {
  QStringList TipMov;  // letters ticked
  bool Perfil = false;
  QStringList Grupos;  // ticked operation-type groups; "SEM GRUPO" for the empty group
  int TotalGrupos = 0;  // how many groups the list offers
  bool Agrupar = true, PorVendedor = true;
  QDate DtInicio, DtFim;  // null: open
  qint64 CodProd = 0, CodLocal = -1;  // -1: no location given
  QString Controle;  // empty: no lot given
  bool PorMatriz = false;
  qint64 CodParc = 0, CodMatriz = 0;  // 0: no partner
  qint64 CodUsuInc = 0;
  // The stock directions of the monthly turnover the user may see: 0 both,
  // 1 entries only (purchases), -1 exits only (sales), 2 none.
  int DirecaoGiro = 0;
  QString Ordem = QStringLiteral("TIPMOV");
  bool Ascendente = true;
};

// Raises "É obrigatória a escolha de pelo menos um Tipo de Movimento."
// when neither a kind nor the profile is ticked.
TSql SqlLista(const TOpcoesProdutos& o);
// The rows of the monthly turnover of a product from a day on (grouped by
// negotiation day and stock direction; SomaMensal turns them into months).
TSql SqlGiro(const TOpcoesProdutos& o, qint64 codProd, const QDate& inicio);
// The stock of a product: own stock held by the company (pp), own stock
// held by others (pt), others' stock held by the company (tp).
TSql SqlEstoque(qint64 codProd, bool pp, bool pt, bool tp);
// The average price of the product's latest negotiation of the kind before
// the date (for the partner, or any when 0).
TSql SqlPrecoAnterior(qint64 codProd, const QString& tipMov, qint64 codParc, const QDate& antes);

// The first day of the month `meses` - 1 months before the final date's.
QDate InicioGiro(const QDate& fim, int meses);

struct TLinhaGiro {
  QDate Dia;
  int AtualEstoque = 0;
  num::Decimal Qtd, Valor;
};
struct TMes {
  QDate Mes;  // first day
  int AtualEstoque = 0;
  num::Decimal Qtd, Valor;
};
// Per month and direction, entries first, newest month first.
QList<TMes> SomaMensal(const QList<TLinhaGiro>& linhas);

// (valor / anterior - 1) x 100 to two places; 0 without a previous price.
num::Decimal Variacao(num::Decimal valor, num::Decimal anterior);

QString OrdemValida(const QString& coluna, bool agrupado);
// The ORDER BY of an accepted column: its place in the select list.
QString ExpressaoOrdem(const QString& coluna, bool agrupado, bool porVendedor);

}  // namespace fichaProdutos
