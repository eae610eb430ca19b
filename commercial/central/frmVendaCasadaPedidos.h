#pragma once
// The linked-sales window: the order selection shown as a modal dialog that
// lists the confirmed pending orders the current stock can serve, with the
// value and percentage to serve, the orders to invoice first on top. It
// opens for the marked orders of the order selection ("Exibir capacidade de
// atendimento...") and, through the service of base/servicos/IFrmVendaCasada.h,
// after a purchase note is confirmed, for the orders that wait for its
// products.
//
// The computed rows live in TGFPED_TEMP under this window's own session, so
// that two users computing at once never see or delete each other's rows.
#include <functional>

#include "base/servicos/IFrmVendaCasada.h"
#include "commercial/central/frmSelPed.h"
#include "commercial/central/pedidosRegras.h"

class TfrmVendaCasadaPedidos : public TfrmSelPed {
  Q_OBJECT
 public:
  explicit TfrmVendaCasadaPedidos(QWidget* dono, QChar letra = QLatin1Char('P'));
  ~TfrmVendaCasadaPedidos() override;

  // The key of this window's rows in TGFPED_TEMP.
  const QString Sessao;

  // With `compra` the text is a purchase note's NUNOTA, else a list
  // "(n1,n2,...)" of orders. Computes the orders to serve and, with at least
  // one, lists them and shows the window; answers whether it was shown.
  bool ExibirVendasCasadas(const QString& texto, bool compra);
  // Fills this session's rows; true when at least one order can be served.
  bool GeraPedidosAtender(const QList<qint64>& pedidos, qint64 nuNotaCompra);
  // The service capacity of one order over its pending items.
  pedidos::TAtendimento CalculaAtendimento(qint64 nuNota);
  // How the window is shown (tests answer it); by default modally.
  std::function<void(TfrmVendaCasadaPedidos&)> Mostra;
  // "Faturar": the current order from stock leaving it pending, then the
  // list computed again.
  void btnFaturarClick() override;

 private:
  QList<qint64> pedidos_;
  qint64 compra_ = 0;
};

// The service offered to the note engine and header: the orders tied to a
// confirmed purchase.
class TfrmVendaCasadaCentral : public TfrmVendaCasada {
 public:
  using TfrmVendaCasada::TfrmVendaCasada;
  void ExibirVendasCasadas(qint64 nuNota, bool modal) override;
};
void RegistraVendaCasada();
