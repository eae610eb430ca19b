#pragma once
// "Resposta TEF": the window shown while the card-payment manager's reply
// is awaited. The operator may stop waiting with "Cancelar" (the
// transaction is then not done).
#include <QDialog>

#include "pos/tef/tef.h"

class QLabel;
class QPushButton;

class TfrmTelaTEF : public QDialog, public tef::IJanelaRespostaTEF {
  Q_OBJECT
 public:
  explicit TfrmTelaTEF(QWidget* parent = nullptr);
  QLabel* lblMensagem = nullptr;
  QPushButton* btnCancelar = nullptr;

  void Mostra(const QString& texto) override;
  bool Cancelado() override { return cancelado_; }
  void Fecha() override;

 private:
  bool cancelado_ = false;
};
