#pragma once
// The window "Variação de Preços de Produtos": the sale-price changes of a
// note's products. The purchasing subsystem registers its window; the
// default finds no change.
#include <QDate>
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmVarPrecoCentral : public QObject {
 public:
  explicit TfrmVarPrecoCentral(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmVarPrecoCentral"));
  }
  // Computes the variations of the note's products as of the date; true
  // when there are any.
  virtual bool CalculaVariacoes(qint64 nuNota, const QDate& data) { Q_UNUSED(nuNota); Q_UNUSED(data); return false; }
  // Shows the variations modally.
  virtual void Exibe() {}
};
using RegistroFrmVarPrecoCentral = TRegistroServico<TfrmVarPrecoCentral>;
