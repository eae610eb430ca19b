#pragma once
// The note selection ("Seleção de Notas"): the selection hub for issued
// sales notes (V) and purchase notes (C). Its main button returns the
// marked notes ("Devo&lver": invoiced into their return movement type), the
// sales list shows the origin order number, and it offers consignment
// invoicing and the purchase note of an intercompany sale.
#include "commercial/central/frmSelecao.h"

class QPushButton;

class TfrmSelVen : public TfrmSelecao {
  Q_OBJECT
 public:
  TfrmSelVen(QWidget* dono, QChar letra, QScrollArea* host = nullptr);

  QPushButton* btnConsignacao = nullptr;  // "Fat.Consign."
  QAction *popGerarNotaCompra = nullptr, *popImpNotaAcompCF = nullptr;
  bool ConsignacaoFatura = false;  // BTNFATCPA: the button runs the ordinary invoicing

  // Consignment invoicing of the current note (into the listed letter).
  void btnConsignacaoClick();
  // The purchase note generated from the current intercompany sale.
  void popGerarNotaCompraClick();
  // The pop-up's state for the current note.
  void popItemPopup();
  // The return button and the consignment button after the list opens.
  void AtualizaBotoes();

 private:
  // Invoices the current row into `letra` and restores the generated letter.
  void FaturaComo(QChar letra, const QString& chamador);
};
