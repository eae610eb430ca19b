#pragma once
// The panel frame of the dialogs: a framed client area (pnlTudo holding
// pnlCentro inside four 4-pixel margins) above a bottom button bar
// (pnlBotoes, first in tab order). Derived dialogs put their controls on
// pnlCentro (it has no layout: the derived dialog gives it one) and their
// buttons on pnlBotoes.
#include "base/tovT1Mod.h"

class QFrame;
class QWidget;

class TfTovPnl : public TfTovr1Mod {
  Q_OBJECT
 public:
  explicit TfTovPnl(QWidget* parent = nullptr);

  QFrame* pnlTudo = nullptr;
  QFrame* pnlCentro = nullptr;
  QWidget* pnlMargemTop = nullptr;
  QWidget* pnlMargemRight = nullptr;
  QWidget* pnlMargemBottom = nullptr;
  QWidget* pnlMargemLeft = nullptr;
  QFrame* pnlBotoes = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool ordemTab_ = false;
};
