#pragma once
// "Digitação de Dados Complementares ECF": the Z reductions of a printer
// for a range of Z counters, completed by hand in a grid (rows are neither
// added nor removed); OK writes the changes with their audit rows and
// digests in a transaction of its own.
#include "base/TovOkCan.h"

class QTableWidget;

class TfrmComplementoECF : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmComplementoECF(QWidget* parent = nullptr);

  QTableWidget* grdECF = nullptr;

  // Loads the rows of the range; "Não foram encontrados registros no
  // intervalo (%d à %d)" when there are none. Refused without the screen's
  // right.
  void Carrega(int contZInicial, int contZFinal, int codMaq, int codEmp);
  // Loads and shows the dialog modally.
  int Mostra(int contZInicial, int contZFinal, int codMaq, int codEmp);
  // Writes the changed cells; the number of columns changed.
  int Grava();
  void btnOKClick();

 private:
  QList<qint64> nuEcf_;
  QList<QStringList> originais_;
};
