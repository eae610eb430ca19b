#pragma once
// The dialogs of the fiscal menu that ask only for a period: two dates side
// by side, the folder their files go to, and OK to run.
#include <QDate>

#include "base/TovOkCan.h"

class TCalendarioEdit;

class TfrmPeriodoFiscal : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmPeriodoFiscal(const QString& nome, const QString& titulo, QWidget* parent = nullptr);

  TCalendarioEdit* calDataInicial = nullptr;
  TCalendarioEdit* calDataFinal = nullptr;
  // The folder the files go to (the program's folder unless changed).
  QString Pasta;

  void DefinePeriodo(const QDate& inicio, const QDate& fim);
};
