#pragma once
// "Situação do Pedido (Ótica/Lab.)": the lab steps recorded for an optical
// order, and its cancellation together with every note generated from it.
// Each note gets its cancelled-note record (series moved on when its number
// was already cancelled) and is undone by the note-cancellation module with
// its checks, all in one transaction: a note that cannot be cancelled stops
// the whole cancellation, nothing kept.
#include <QString>
#include <functional>

#include "base/TovOkCan.h"

class QCheckBox;
class QPushButton;
class TTovGrade;
class TTovQuery;

class TfrmSituacaoPedidoOtica : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmSituacaoPedidoOtica(QWidget* parent = nullptr);

  TTovQuery* queTGFSTA = nullptr;
  TTovGrade* griEtapas = nullptr;
  QPushButton* btnCancelarPedido = nullptr;         // "&Cancelar o Pedido..."
  QCheckBox* chkPreservarPedidoCancel = nullptr;    // "&Preservar o Pedido no Cancelamento?"
  qint64 NuNota = 0;
  bool TemEtapas = false, CancelamentoBloqueado = true;
  QString Motivo;
  bool Cancelado = false;  // the order was cancelled by this window

  // Lists the order's steps and shows the window modally (Mostra answers
  // in tests); the modal result.
  int MostraSituacao(qint64 nuNota);
  std::function<int(TfrmSituacaoPedidoOtica&)> Mostra;
  // Cancels the order and its generated notes after the two questions.
  void btnCancelarPedidoClick();
  // The cancelled-note record of one note (numbered and confirmed only).
  void CancelaNota(qint64 nuNota);
  // The series of the record: the own one, or the next number after the
  // series already recorded for that company, number and date.
  QString SerieCancelamento(qint64 codEmp, qint64 numNota, const QVariant& dtNeg, const QString& serie);
  // Lists the steps of an order and sets the button state.
  void AbreEtapas(qint64 nuNota);
};
