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
  // The user-defined extra columns of the items (line by line only): each
  // select item ("ITE.AD_X AS ITEAD_X") with the placeholder the profile
  // grade selects in its place ("0.00 AS ITEAD_X"), and the field names of
  // those the list may be sorted by.
  QList<QPair<QString, QString>> Extras;
  QStringList ExtrasOrdem;
  // The profile grade: with Perfil, a partner and his profile (TGFPAR.
  // CODTIPPARC, 0: none), the profile's products the partner never moved
  // in the selection, as rows of kind "G" dated `Hoje`.
  qint64 CodTipParc = 0;
  QDate Hoje;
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

// A column of the list, or a sortable extra column's field; else TIPMOV.
QString OrdemValida(const QString& coluna, bool agrupado, const QStringList& extras = {});
// The ORDER BY of an accepted column: its place in the select list (the
// extra columns, `campos` the fields of all of them, follow the fixed ones
// in the order the statement selects them).
QString ExpressaoOrdem(const QString& coluna, bool agrupado, bool porVendedor, const QStringList& extras = {},
                       const QStringList& campos = {});

// ---- the lot input -------------------------------------------------------------------------
// The lot editor a product's control kind (TIPCONTEST) asks for.
enum class TEditorControle { Texto, Desabilitado, Parceiro, Lista, Data };
struct TControleProduto {
  TEditorControle Editor = TEditorControle::Texto;
  QString Rotulo;  // the label, ":" included
};
// L free text "Lote:"; I free text under the title (else "Controle:"); N or
// an empty kind disabled "Controle:"; P a partner code "Parceiros:"; S a
// list under the title; V a date "Data:". Without a product (kind null)
// free text "Controle:", so that a lot typed first still counts.
TControleProduto ControleDoProduto(const QString& tipContEst, const QString& titContEst, bool temProduto);
// The lot the conditions use: the trimmed text; none for a disabled editor.
QString ControleUsado(TEditorControle editor, const QString& texto);

// ---- lot attributes in the list's hint -------------------------------------------------------
struct TAtributoLote {
  QString Titulo;
  QString Tipo;  // I integer, L logical, N number, D date, others text
  QVariant Valor;
};
// The attributes of a lot of a product at a location (TGFLOT by TCIEST).
TSql SqlAtributosLote(qint64 codProd, qint64 codLocal, const QString& controle);
// "Lote=" the lot, then one line per attribute: title "=" its value.
QString DicaLote(const QString& controle, const QList<TAtributoLote>& atributos);

}  // namespace fichaProdutos
