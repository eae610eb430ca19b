#pragma once
// The bonus limits (TSILBO, event 23) a liberator may use for a note: the
// one whose available amount covers the value is taken by itself; among
// several the liberator chooses ("Escolha").
#include <functional>

#include "base/TovOkCan.h"
#include "platform/os/DateTime.h"

class QComboBox;
class TDmTSI;

// What is still available on a bonus limit: its value less what the other
// notes' items released on it still take.
double DisponivelLimiteBonificacao(TDmTSI& dm, int nuLbo, qint64 nuNotaAtual);

class TfrmEscolhaLimiteBonif : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmEscolhaLimiteBonif(QWidget* parent = nullptr);
  // The limit to use: the only one covering the value, 0 when none does,
  // the chosen one among several (raises "Cancelado a pedido do usuário."
  // when the choice is cancelled).
  static int EscolheLimite(int codUsu, qint64 nuChave, double valor, TDateTime dtNeg);
  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmEscolhaLimiteBonif&)> ExecutaModal;
  QComboBox* cmbLimite = nullptr;  // "Limite Liberação de Bonificação"
  void btnOKClick();
};
