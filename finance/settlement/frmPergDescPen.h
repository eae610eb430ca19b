#pragma once
// "Confirmação": how a short payment of one title is split over its
// components, and whether the rest is a discount or a new pending title. The
// window edits the current column; the model keeps the pending column and
// the totals.
#include <array>

#include "base/TovOkCan.h"
#include "finance/settlement/modelosBaixa.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;

class TfrmPergDescPen : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmPergDescPen(QWidget* parent = nullptr);
  void Carrega(const modelosBaixa::TTituloPendencia& titulo, num::Decimal total, num::Decimal valorBaixa,
               num::Decimal ajusteDesconto, num::Decimal impostosMensais);
  void ModoProporcional() { Modelo.ModoProporcional(); }
  // What showing does: the current column, the totals, the two messages of a
  // payment that does not cover the extras.
  void FormShow();
  void rdbEscolhaClick();
  void btnOKClick();

  modelosBaixa::TPergDescPen Modelo;
  using Linha = modelosBaixa::TPergDescPen::Linha;
  std::array<QLineEdit*, modelosBaixa::TPergDescPen::kLinhas> ediOriginal{}, ediCorrente{}, ediPendente{};
  QLineEdit* ediVenctoOriginal = nullptr;
  QLineEdit* ediVenctoCorrente = nullptr;
  QDateEdit* datVencto = nullptr;
  QLineEdit* ediTotalOriginal = nullptr;
  QLineEdit* ediTotalBaixa = nullptr;
  QLineEdit* ediTotalPendente = nullptr;
  QLabel* lblCabecalho = nullptr;
  QRadioButton* rdbDesconto = nullptr;
  QRadioButton* rdbPendencia = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Atualiza();
  void Digitado(Linha l, bool pendente);
  bool mostrado_ = false;
};
