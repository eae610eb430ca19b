#pragma once
// "Vendas do Período": for a period, the point of sale's fiscal books
// (regenerated only for a user with the special right of the book
// generation), then its SINTEGRA and EFD files in the program's folder,
// each signed with the EAD line; no window of those runs is shown.
#include <QDate>

#include "fiscal/forms/frmPeriodoFiscal.h"

class TfrmVendaPeriodo : public TfrmPeriodoFiscal {
  Q_OBJECT
 public:
  explicit TfrmVendaPeriodo(QWidget* parent = nullptr);

  QString ArquivoSintegra, ArquivoEFD;
  bool LivrosGerados = false;

  void FormCreate() override;
  void btnOKClick();
  // The three steps; the message of the run.
  QString Gera();

 private:
  QDate dataServidor_;
};
