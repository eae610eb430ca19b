#pragma once
// "Geração de Garantia": the guarantee of a partner's exchange orders
// (TGAGAR), with its currency, property, crop, delivery period, due date and
// kind; confirming writes the guarantee and stamps its number on every
// order, all in one transaction.
#include <QList>

#include "base/TovOkCan.h"

class QComboBox;
class QLineEdit;
class TCalendarioEdit;

class TfrmCabGerGarantia : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmCabGerGarantia(QWidget* parent = nullptr);

  QLineEdit *pesParceiro = nullptr, *pesProduto = nullptr, *pesMoeda = nullptr;
  QComboBox *pesPropriedade = nullptr, *pesSafra = nullptr, *comTipo = nullptr;
  TCalendarioEdit *intEntregaIni = nullptr, *intEntregaFim = nullptr, *calVencimento = nullptr;
  qint64 CodParc = 0, CodProdPermuta = 0;
  QList<qint64> Notas;
  qint64 NroGar = 0;  // the number given by the last confirmation

  // Prepares the dialog for the partner, the exchange product and the
  // orders ("n1,n2,..."); the caller then shows it.
  void PreparaGarantia(qint64 codParc, qint64 codProdPermuta, const QString& notas);
  // "&Confirmar": the checks, then the guarantee and the orders' number.
  void btnOKClick();
};
