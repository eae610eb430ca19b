#pragma once
// Rules of the order selection that need no widget: TOP lists held in a
// parameter as sets of codes, the texts of the freight-apportionment refusal
// and the key lists of the pending-releases window, and the lines of the
// validation log.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace pedidos {

// True when the TOP is a member of the parameter's list of codes ("10,20":
// TOP 1 is not a member). An empty list holds nothing; a list holding
// anything but codes is refused ("Lista de códigos inválida: ...").
bool TOPNaLista(const QString& lista, qint64 codTipOper);

// The refusal when load orders still lack their freight apportionment: one
// order by itself, several as a list separated by ", " with a line break
// before the 10th, 20th, ... number. Empty when the list is empty.
QString MensagemRateioFrete(const QList<qint64>& ordens);

// The NUNOTAs as the pending-releases window takes them: numbers separated
// by commas, a new group begun with ") OR NUCHAVE IN (" before the 1000th,
// 2000th, ... number.
QString ListaChavesLiberacao(const QList<qint64>& notas);

// The first line of an order in the validation log.
QString LinhaPedidoLog(qint64 numNota, qint64 codParc, const QString& nomeParc, qint64 nuNota);
// The server moment as the log writes it ("dd/MM/yyyy hh:nn").
QString MomentoLog(TDateTime momento);
// The closing lines of the log (after the orders).
QStringList RodapeLog(int processados, int confirmados, TDateTime termino);

// A cut typed on an order item, checked against what is pending (negotiated
// less delivered) and, for a sales order under the WMS, against what was not
// yet sent to the WMS. With the crop option a cut above the pending quantity
// raises the item's negotiated quantity for the letter 8 (RD-8) and is
// refused for the others.
struct TCorteItem {
  num::Decimal Corte, Negociada, Entregue;
  std::optional<num::Decimal> EnviadaWMS;  // set: a sales order under the WMS
  bool Safra = false;
  QChar Letra;
};
struct TResultadoCorte {
  QString Recusa;                          // empty: accepted
  std::optional<num::Decimal> NovaNegociada;  // RD-8: the item's new QTDNEG
};
TResultadoCorte ValidaCorte(const TCorteItem& c);

// The FATURAR flag of an item when its edit starts: with the TOP's
// MARCARNAOPENDENTE "S" an item marked "S" becomes "N"; with "N" it follows
// "Fica pendente" (unticked: "S" becomes "N"; ticked: "N" becomes "S").
QString FaturarAlinhado(const QString& faturar, const QString& marcarNaoPendente, bool ficaPendente);

// The caption of an item's control column after its product's control kind
// (TIPCONTEST): I and S the product's control title (I: "Controle" when it
// has none), L "Lote", N "Controle", P "Parceiros", V "Data".
QString RotuloControle(const QString& tipContest, const QString& titContest);

// One pending item of an order as the service capacity sees it.
struct TItemAtendimento {
  num::Decimal Quantidade, VlrUnit, Estoque;
};
// How much of an order the stock can serve: its total value, the value to
// serve and the percentage (0 when the order is worth nothing).
struct TAtendimento {
  num::Decimal Total, AAtender, Percentual;
};
TAtendimento CalculaAtendimento(const QList<TItemAtendimento>& itens);

}  // namespace pedidos
