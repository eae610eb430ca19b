#pragma once
// The note side of truck weighing: whether a note was weighed, the
// romaneio note that turns a weighed transport note into a storage entry,
// the impurity note of the classification's impurity, the spreading of a
// weighed quantity over the origin orders of a return note, the completion
// of a weighing shared by several notes, and the deletion of a weighing
// with the notes it generated (refused once the romaneio is confirmed or a
// generated note went to the tax authority). Registered behind
// base/servicos/IDmPesagem.h. The generation routines run inside the
// caller's transaction (a savepoint of their own, undone on failure); only
// the deletion runs a transaction of its own, after its questions.
#include <QList>
#include <QString>
#include <functional>

#include "base/servicos/IDmPesagem.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class Connection;
}

class TdmPesagemArmazem : public TdmPesagem {
 public:
  explicit TdmPesagemArmazem(TDmTSI& dm, QObject* dono = nullptr);
  TDmTSI& Dm() const { return dm_; }

  // Settings read at creation.
  int GeracaoRomaneio = 0;        // GERACAOROMANEIO: 1 at the weighing, 0 never, 2 other
  bool ConfirmaRomaneio = true;   // CONFROMANEIO (only "N" leaves it open)
  qint64 TopRomaneio = 0;         // TOPROMANEIO
  qint64 CodImpureza = 0;         // CODIMPUREZA

  // The several-orders dialog (the screens' library sets it): shows the
  // notes of the list with the weight when some note has several origin
  // orders; false when the user did not confirm.
  static inline std::function<bool(const QList<qint64>&, num::Decimal)> JanelaVariosPedidos;

  // Called after the deletion's questions, before its transaction begins.
  std::function<void()> AntesDaExclusao;

  // ---- the interface -----------------------------------------------------------------
  bool NotaTemPesagem(qint64 nuNota) override;
  void ExcluiPesagem(qint64 nuNota) override;

  // ---- operations --------------------------------------------------------------------
  qint64 GeraRomaneio(qint64 nuNota, int sequencia, num::Decimal liquido, num::Decimal tara, num::Decimal bruto);
  // The romaneio's deposit movement (TGAMOV) under its contract.
  void RegistraMovimentoDeposito(qint64 romaneio, num::Decimal liquido, TDateTime dia);
  // The kit note's mirror entry notes; the settlements its generation made.
  QList<qint64> NotasEspelhoDoKit(qint64 kit);
  void DesfazBaixasDoKit(qint64 nuNota);
  // The impurity note of a weighed note; 0 when there is no impurity.
  qint64 GeraNotaImpureza(qint64 nuNota);
  num::Decimal PesoImpureza(qint64 nuNota);
  num::Decimal SaldoPedidos(const QList<qint64>& notas);
  num::Decimal SaldoPedidosNota(qint64 nuNota) { return SaldoPedidos({nuNota}); }
  void DistribuiPesoPedidos(qint64 nuNota, num::Decimal peso);
  void ConfirmaDistribuicao(const QList<qint64>& notas, num::Decimal peso);
  void RateiaPesagemNotas(qint64 nuPesagem);
  num::Decimal PesoLiquidoNota(qint64 nuNota);
  // The several-notes dialogs' writes. The quantity a note may still take
  // from its origin orders: their items' balance, as the writes read it.
  num::Decimal DisponivelNota(qint64 nuNota);
  // A return note's weighed share spread over its origin order items, in
  // the order of the note's date and the orders: its items' quantities and
  // its links' attended quantities rewritten; refused when the orders
  // cannot take it all.
  void DistribuiPesoNota(qint64 nuNota, num::Decimal pesado);
  // A quantity of the note taken from one origin order: only the links
  // change; refused when the order cannot take it all. Links left at 0 go.
  void DistribuiPedido(qint64 nuNota, qint64 pedido, num::Decimal quantidade);
  void ExcluiLigacoesVazias(qint64 nuNota);
  // Asks the reason and records the note as cancelled (TGFCAN).
  void RegistraCancelamento(qint64 nuNota);
  // The reason asked of the user: refused when cancelled or empty; one
  // longer than 45 characters is cut after the user agrees.
  static QString PedeMotivo();
  void GravaCancelamento(qint64 nuNota, const QString& motivo);

 private:
  db::Connection& C() const;
  TDmTSI& dm_;
};

void RegistraDmPesagemArmazem(TDmTSI& dm);
