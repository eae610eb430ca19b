#pragma once
// "Solicitação de Liberação de Orçamento": the requester describes the
// budget release of his document's movements (TGMTRA) before it is
// requested: the kind of each movement (TIPO, through a list) and its
// observation. The caller's query is shown and edited in place.
#include "base/TovOkCan.h"

class QComboBox;
class TDBNavegador;
class TTovGrade;
class TTovQuery;

class TfilLibOrcamento : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilLibOrcamento(TTovQuery& movimentos, QWidget* parent = nullptr);

  TDBNavegador* dbnMovimentos = nullptr;  // first, prior, next, last, edit, post, cancel
  TTovGrade* grdMovimentos = nullptr;
  // "Antecipação" A, "Suplementação" S, "Transferência" T, "Indefinido" I.
  QComboBox* looTipo = nullptr;

  // Shows the dialog over the caller's open query of movements (only TIPO
  // and OBSERVACAO editable); true when it is closed with OK.
  static bool ConfirmaSolicitacao(TTovQuery& movimentos, QWidget* parent = nullptr);
  void btnOKClick();

 private:
  TTovQuery& movimentos_;
};
