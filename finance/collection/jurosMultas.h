#pragma once
// Late interest and fines of open titles as of a base date, apart from its
// window: the list of open titles with every typed value bound, the
// overdue rule shared by the totals, the confirmation and the calculation
// (due strictly before the base date minus the grace days), the per-title
// fine and interest (simple, daily compound, or simple up to a number of
// days and monthly compound after it; titles kept in a fixed currency
// accrue month by month), and the write of the calculated rows in one
// transaction that leaves alone the titles another user settled meanwhile.
//
// Title rows travel as column-name maps (upper case), as the list reads them.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "base/servicos/IDmTGF.h"
#include "finance/collection/renegociacao.h"
#include "platform/num/Decimal.h"

class TDmTSI;

namespace jurosMultas {

using num::Decimal;
using TTitulo = QVariantMap;
using renegociacao::TConsulta;
using TParametros = TdmTGF::TParametrosFinanceiro;

// The finance settings of interest as read at the start of a calculation,
// with the grace days (DIASCARCALCJURO).
TParametros CarregaParametros(TDmTSI& dm);

// ---- the list ---------------------------------------------------------------------------
struct TFiltro {
  int RecDesp = 1;                    // 1 receivables, -1 payables
  QString Parceiro;                   // as typed; empty: every partner
  QDate Inicio, Fim;                  // null: no bound
  bool ProximoContato = false;        // the period bounds the next pending call instead of the due date
  bool ComJurosCalculados = false;    // lists titles whose interest or fine is not zero too
  QString Ordem = QStringLiteral("DTVENC");
  bool Descendente = false;
  // A condition added by the caller (the partner card, the collection desk)
  // and the values it binds.
  QString CondicaoExtra;
  QList<QPair<QString, QVariant>> ParametrosExtra;
  qint64 NuFin = 0;                   // one title only (0: any)
};
// The list's query. A typed partner code that is not a number and an
// order column that is not one of the list are refused.
TConsulta MontaLista(const TFiltro& f);
// The title number of a text (a whole 64-bit number), refused otherwise.
qint64 NumeroTitulo(const QString& texto);
// The list column that orders it ("Impossível ordenar por este campo !" for
// a calculated column or one the list does not have).
QString OrigemOrdem(const QString& campo);

// ---- the overdue rule -------------------------------------------------------------------
// Due strictly before the base date minus the grace days.
bool Vencido(const QDate& vencimento, const QDate& base, qint64 carencia);
// Whole days from the due date to the base date; 0 when not after it.
int DiasAtraso(const QDate& vencimento, const QDate& base);
// VLRDESDOB + VLRJURO + VLRMULTA + DESPCART.
Decimal ValorComJuros(const TTitulo& t);

struct TTotais {
  int Qtde = 0;
  Decimal Total, ComJuros;
};
TTotais Totais(const QList<TTitulo>& lista, const QDate& base, qint64 carencia);
// The confirmation question of a calculation of these totals.
QString Confirmacao(const TTotais& t);

// ---- the calculation --------------------------------------------------------------------
// The base of a title's fine and interest (its value with costs, vendor,
// other and monthly taxes and negotiated amounts, less discount, withheld
// taxes and the card fee).
Decimal BaseCalculo(const TTitulo& t, const Decimal& outrosImpostos, const Decimal& impostosMensais);
// The interest on base b, d whole days late, by the settings.
Decimal Juro(const Decimal& b, int d, const TParametros& p);
Decimal Multa(const Decimal& b, const TParametros& p);

// A question answered Yes (true) or No.
using Pergunta = std::function<bool(const QString&)>;
// Progress of a long run: rows done and the total; false stops the run
// with "Cancelado a pedido do usuário." (a write stopped writes nothing).
using Progresso = std::function<bool(int feito, int total)>;
// Calculates every overdue title of the list in place (VLRJURO, VLRMULTA,
// DIASATRASO, and CALCULADO for those to write) and answers the total with
// interest of the list. "Nenhum título para calcular!" when none is
// overdue; a question answered No changes nothing and answers false.
// Nothing is written: the monthly months of a fixed-currency title are
// worked out in a transaction that is undone.
bool Calcula(TDmTSI& dm, QList<TTitulo>& lista, const QDate& base, const TParametros& p, const Pergunta& pergunta,
             Decimal* totalComJuros = nullptr, const Progresso& progresso = {});

// Writes the calculated rows and the monthly months of their
// fixed-currency titles in one transaction (a savepoint inside a
// caller's). Answers the titles left unchanged because they were settled
// since they were read.
QList<qint64> Grava(TDmTSI& dm, const QList<TTitulo>& lista, const QDate& base, const TParametros& p,
                    const Progresso& progresso = {});
// "Os títulos ... foram baixados por outro usuário e não foram alterados."
QString AvisoBaixados(const QList<qint64>& nufins);

}  // namespace jurosMultas
