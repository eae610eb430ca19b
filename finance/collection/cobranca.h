#pragma once
// The collection desk, apart from its window: the overdue receivables
// grouped by partner with their totals, the collection calls (TGFTEL) of a
// partner or of all, the call types, the default and the limit of the due
// period, the filtered-desk and collector conditions, the titles handed to
// the renegotiation (a bound list of title numbers), and the deletion of a
// call. Every typed value is bound.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "finance/collection/jurosMultas.h"
#include "platform/num/Decimal.h"

class TDmTSI;
namespace db {
class Connection;
}

namespace cobranca {

using num::Decimal;
using TTitulo = QVariantMap;
using renegociacao::TConsulta;
using TParametrosConsulta = QList<QPair<QString, QVariant>>;

// ---- call types -------------------------------------------------------------------------
// The text of a call type letter ("Nenhum" for any other value).
QString TextoTipoChamada(const QString& letra);
// The letter of a typed text ('P' for any text that is not a type's).
QString LetraTipoChamada(const QString& texto);
// The options of the calls filter: A to P.
QList<QPair<QString, QString>> OpcoesTipoChamada();

// ---- the due period ---------------------------------------------------------------------
// The end of the period: yesterday when not given outside the next-contact mode.
QDate FimPadrao(const QDate& fim, bool proximoContato, const QDate& hoje);
// The filtered desk refuses an end after yesterday outside the next-contact mode.
void ConfereFim(const QDate& fim, bool filtrada, bool proximoContato, const QDate& hoje);

// ---- modes --------------------------------------------------------------------------------
struct TModo {
  bool Filtrada = false;     // FILTGERCOB
  bool Cobrador = false;     // the filtered desk with the collector switch on
  bool UsuarioCobrador = false;  // the user's access letters hold 'H'
  bool VisualizaHistoricos = false;  // VISUALTELHISTGB
  qint64 CodUsu = 0;
};
TModo CarregaModo(TDmTSI& dm, bool chaveCobrador);
// The filtered desk's condition of a collecting user on the title list:
// titles with a pending call of his (empty when it does not apply).
QString CondicaoTitulosCobrador(const TModo& m, TParametrosConsulta& parametros);

// ---- the grouped list -------------------------------------------------------------------
struct TFiltroAgrupado {
  int RecDesp = 1;
  QString Parceiro;                 // as typed
  QDate Inicio, Fim;
  bool ProximoContato = false, ComJurosCalculados = false;
  QString Ordem = QStringLiteral("CODPARC");
  bool Descendente = false;
  // The saved filter's condition and values; a cancelled filter leaves
  // the grouped list unfiltered.
  QString CondicaoFiltro;
  TParametrosConsulta ParametrosFiltro;
  bool FiltroCancelado = false;
  QString CondicaoExtra;
  TParametrosConsulta ParametrosExtra;
};
TConsulta MontaAgrupado(const TFiltroAgrupado& f, const TModo& m);
struct TTotaisAgrupados {
  int Parceiros = 0;
  Decimal Total, ComJuros;
};
TTotaisAgrupados TotaisAgrupados(const QList<QVariantMap>& linhas);
// The title list's condition for the selected partners ("Selecione ao
// menos um parceiro." without any).
QString CondicaoParceiros(const QList<qint64>& parceiros, TParametrosConsulta& parametros);

// ---- calls --------------------------------------------------------------------------------
struct TFiltroChamadas {
  bool PorAtendimento = false;      // the period bounds the call instead of the next contact
  QDate Inicio, Fim;
  bool Pendentes = true, Resolvidos = false;
  qint64 Parceiro = 0;              // 0 with LigaParceiro off: every partner
  bool LigaParceiro = true;
  QString Ordem = QStringLiteral("DHCHAMADA");
  bool Descendente = false;
  QString CondicaoFiltro;
  TParametrosConsulta ParametrosFiltro;
  bool FiltroCancelado = false;     // "Cancelado a pedido do usuário."
};
TConsulta MontaChamadas(const TFiltroChamadas& f, const TModo& m);
// Deletes the call at once, in its own transaction (a savepoint inside a
// caller's).
void ExcluiChamada(TDmTSI& dm, qint64 nuRel);

// ---- the renegotiation link --------------------------------------------------------------
// The titles of one partner in the grouped list.
QList<qint64> TitulosDoParceiro(db::Connection& c, const TFiltroAgrupado& f, const TModo& m, qint64 parceiro);
// The renegotiation's filter for these titles (nothing when empty).
renegociacao::TFiltro FiltroRenegociacao(const QList<qint64>& nufins);

}  // namespace cobranca
