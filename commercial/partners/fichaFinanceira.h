#pragma once
// What the partner card's financial sheet computes, free of widgets: the
// statements of its lists (titles, receivable and payable summaries,
// settled values, pending counts, per-due-date totals, sales total), each
// built from the sheet's options with every value bound; the per-title
// estimate of interest and fine, net value and discount; the footer sums;
// the row colours; the due-date interval of the user's preference; and the
// sort columns the lists accept.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"
#include "platform/ui/CoresVcl.h"

class TAgendaFinPref;
namespace db {
class Field;
class Query;
}  // namespace db

namespace fichaFin {

using num::Decimal;
using TParametros = QList<QPair<QString, db::BoundValue>>;

// A statement and the values of its parameters.
struct TSql {
  QStringList Linhas;
  TParametros Params;
};
// Puts the statement and its values in the query (closed), certified for
// the logged user's companies.
void Vincula(db::Query& q, const TSql& s);
// A money or quantity column as read (to 4 places; 0 when null).
Decimal ValorCampo(const db::Field& f);

// What the sheet shows: whose titles (a partner, every partner of a head
// office, or a contract), which kinds and states, the due-date interval,
// the user's filter conditions and the sort.
struct TOpcoes {
  enum class Modo { Parceiro, Matriz, Contrato };
  Modo modo = Modo::Parceiro;
  qint64 Codigo = 0;  // the partner, the head office or the contract
  bool Receitas = true, Despesas = true, MostReneg = false, Real = true, Provisao = false, Pendentes = true,
       Baixados = false, BaixaFutura = false, MostrarAlinea = false;
  QDate DtInicio, DtFim;  // null: open
  QDateTime FimDoDia;     // the end of the server's day (future settlements)
  qint64 CodParcUsu = 0;  // the logged user's partner (0: none)
  bool TemProjetos = true;
  // The filter editor's conditions (already with their bound values).
  QStringList Filtros;
  TParametros ParamsFiltros;
  QString Ordem = QStringLiteral("DTNEG");
  bool Ascendente = true;
  // Select items of the user-defined extra columns of TGFFIN.
  QStringList Extras;
};

// The titles list (queFinan).
TSql SqlTitulos(const TOpcoes& o);
// The receivable (1) or payable (-1) summary: one row per negotiation date,
// due date, settlement and settled value, with the values and the pending
// part (SomaResumo turns it into totals, average term and average delay).
TSql SqlResumo(const TOpcoes& o, int recDesp);
// The settled value and count of one kind (queValorRecebido, queValorPago).
TSql SqlValorBaixado(const TOpcoes& o, int recDesp);
// The count of one kind's titles under the pending rule (queTotARecb,
// queTotAPag).
TSql SqlContagem(const TOpcoes& o, int recDesp);
// The rows of the per-due-date totals: one per due date, settlement,
// settled value, tolerance and kind (SomaTotais groups them by due date).
TSql SqlTotais(const TOpcoes& o);
// The sales total of the partner or of the head office (confirmed sales).
TSql SqlVendas(bool porMatriz, qint64 codigo);

// The condition of the title kinds in the titles list.
QString CondicaoTipo(bool receitas, bool despesas, bool mostReneg);

// ---- summaries ------------------------------------------------------------------------
struct TLinhaResumo {
  QDate DtNeg, DtVenc;
  QDateTime DhBaixa;  // null: not settled
  Decimal VlrBaixa, Valor, Pendente;
};
struct TResumo {
  Decimal TotalGeral, Total;
  Decimal PrazoMedio, AtrasoMedio;  // days, to two places
};
// The totals, the average term (days from negotiation to due date) and the
// average delay (days from the due date to the settlement, or to today for
// what has no settled value), each weighted by the values.
TResumo SomaResumo(const QList<TLinhaResumo>& linhas, const QDate& hoje);

struct TLinhaTotais {
  QDate DtVenc;
  QDateTime DhBaixa;  // null: not settled
  int RecDesp = 0;
  bool Provisao = false;
  qint64 Tolerancia = 0;  // the partner's days of tolerance
  Decimal Valor, VlrBaixa, ValorSemBaixa;  // ValorSemBaixa: of the titles without a settled value
};
struct TTotalDia {
  QDate DtVenc;
  Decimal TotalDia, TotalPendente, TotalPago, TotalPagoAnt, TotalPagoAtraso;
};
// The per-due-date totals, newest due date first. With the future
// settlement on, a real title settled after fimDoDia counts as pending and
// not as settled.
QList<TTotalDia> SomaTotais(const QList<TLinhaTotais>& linhas, bool baixaFutura, const QDateTime& fimDoDia);

// ---- per-title estimate -----------------------------------------------------------
struct TParametrosEstimativa {
  bool JuroSimples = true;
  Decimal PercMulta, TaxaDiaAtraso;  // general rates, in percent (a day, for interest)
  bool UsaTaxasTipoTitulo = false;   // RENEGTIPTIT
};
struct TTaxasTipo {
  Decimal PercMulta, PercJuros;  // PERCJUROS: percent a month
  qint64 CodMoeda = 0;
};
struct TTitulo {
  int RecDesp = 0;
  QDate DtNeg, DtVenc, DtVencInic;
  QDateTime DhBaixa;
  Decimal VlrDesdob, VlrBaixa, VlrJuro, VlrMulta, VlrMultaNegoc, VlrJuroNegoc, VlrMultaLib, VlrJuroLib, VlrDesc;
  // The amount due of the finance module (value and additions less the
  // deductions).
  Decimal ValorLiquido;
};
struct TCalculo {
  int Prazo = 0, Atraso = 0;
  std::optional<int> PrazoInic, AtrasoInic;
  Decimal JuroMulta, VlrLiquido;
  std::optional<Decimal> PercDesc;
};
// taxas: the title type's rates (nullptr: the type has none, rates 0);
// fator: the index correction of the type's currency (1 without one).
TCalculo Calcula(const TTitulo& t, const QDate& hoje, const TParametrosEstimativa& p, const TTaxasTipo* taxas,
                 Decimal fator);

struct TCotacao {
  QDate DtMov;
  Decimal Cotacao;  // percent
};
// The correction of an index currency from the quotes up to the date (newest
// first): each quote of a month not before the due date's multiplies by
// (1 + quote/100), stopping at the first older one; 8 places.
Decimal FatorCorrecaoMoeda(const QList<TCotacao>& cotacoesRecentesPrimeiro, const QDate& vencimento);

// ---- footer sums -----------------------------------------------------------------------
// The footer columns, in the order the sums keep them.
extern const char* const kColunasRodape[11];
struct TSomasRodape {
  Decimal Soma[11];
  // Adds one title's values (in kColunasRodape order): times RECDESP when
  // both kinds are shown, else as they are.
  void Adiciona(const Decimal (&valores)[11], int recDesp, bool ambosTipos);
  Decimal Valor(const QString& coluna) const;
};

// ---- row colours ---------------------------------------------------------------------
struct TCoresLinha {
  ui::TCor Fundo, Fonte;
};
TCoresLinha CoresLinha(const TAgendaFinPref& pref, int recDesp, qint64 nuReneg, bool provisao,
                       const QDateTime& dhBaixa, const QDate& dtVenc, const QDate& hoje);

// ---- due-date interval ---------------------------------------------------------------
// 0 today, 1 the current week (Sunday to Saturday), 2 the current month,
// 3 no bounds, 4 today less `ultimos` to today plus `proximos` days.
QPair<QDate, QDate> IntervaloVencimento(int tipo, const QDate& hoje, int ultimos, int proximos);

// ---- sorting ----------------------------------------------------------------------------
// The sort column of the titles: a column of the list or one of the extra
// columns' fields (its name, as the settings keep it), else DTNEG.
QString OrdemValida(const QString& coluna, const QStringList& extras = {});
// The ORDER BY expression of an accepted column name.
QString ExpressaoOrdem(const QString& coluna, const QStringList& extras = {});
// The expression of the extra column's select item ("FIN.AD_X AS FINAD_X")
// whose field is named `coluna`; empty when none is.
QString ExpressaoExtra(const QString& coluna, const QStringList& extras);

}  // namespace fichaFin
