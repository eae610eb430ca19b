#pragma once
// The point of sale's floating message window: no focus taken, closes by
// its timer.
#include <QWidget>

#include "pos/tef/mensagemTEF.h"

class QFrame;
class QLabel;
class QTimer;

class TfrmMensagemTEF : public QWidget, public tef::IJanelaMensagemTEF {
  Q_OBJECT
 public:
  explicit TfrmMensagemTEF(QWidget* parent = nullptr);
  QFrame* pnlFundo = nullptr;
  QFrame* pnlMensagem = nullptr;
  QLabel* lblMensagem = nullptr;
  QTimer* Timer = nullptr;

  void Mostra(const tef::EstadoMensagemTEF& estado) override;
  void Destroi() override;

 private:
  int contagens_ = 0;
};
