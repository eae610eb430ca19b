#pragma once
// Automatic compensation of a note's titles by the settlement of titles.
// The settlement subsystem registers its service; the default finds no
// title of the compensation type and compensates nothing.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"
#include "platform/num/Decimal.h"

class TfrmCompFDev : public QObject {
 public:
  explicit TfrmCompFDev(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmCompFDev")); }
  // True when the note has a title of the compensation title type; its
  // our-number is given back.
  virtual bool BuscaTituloCompensacao(qint64 nuNota, QString& nossoNum) {
    Q_UNUSED(nuNota); nossoNum.clear(); return false;
  }
  // Compensates the note's titles without showing the form.
  virtual void CompensaAutomaticamente(qint64 nuNota, const QString& nossoNum) { Q_UNUSED(nuNota); Q_UNUSED(nossoNum); }
  // Loads the titles to offset against the note (movement type, bank
  // number) and shows the window modally.
  virtual void ExibeCompensacao(qint64 nuNota, const QString& tipMov, const QString& nossoNum) {
    Q_UNUSED(nuNota); Q_UNUSED(tipMov); Q_UNUSED(nossoNum);
  }
  // The window "Compensação do Financeiro de Devolução" of a return note.
  virtual void ExibeCompensacaoDevolucao(qint64 nuNota, const QString& tipMov) { Q_UNUSED(nuNota); Q_UNUSED(tipMov); }
  // The partner's open balance of compensation titles (optionally in one
  // company) that runs against a note of the given financial direction, as
  // a positive amount; 0 when there is none.
  virtual num::Decimal SaldoCompensavel(qint64 codParc, int atualFin, int codEmp) {
    Q_UNUSED(codParc); Q_UNUSED(atualFin); Q_UNUSED(codEmp); return {};
  }
};
using RegistroFrmCompFDev = TRegistroServico<TfrmCompFDev>;
