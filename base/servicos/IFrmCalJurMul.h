#pragma once
// "Cálculo de Juros e Multas": the interest and fine calculation window of
// the collection subsystem, which lists receivable titles and recalculates
// them. Screens that show titles open it on one title or on a condition
// over the titles (alias FIN, its values bound). The collection subsystem
// registers the window; the default shows nothing.
#include <QDate>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVariant>

#include "base/servicos/RegistroServico.h"

class TfrmCalJurMul : public QObject {
 public:
  explicit TfrmCalJurMul(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmCalJurMul")); }
  // Whether a window answers (the default: none).
  virtual bool TemJanela() const { return false; }
  // Lists the receivable title, recalculates and shows the window.
  virtual void MostraTitulo(const QString& nuFin) { Q_UNUSED(nuFin); }
  // Lists the receivable titles of the condition (with its bound values)
  // due between the dates (a null date: no bound), recalculates and shows.
  virtual void MostraTitulos(const QString& condicao, const QList<QPair<QString, QVariant>>& parametros,
                             const QDate& fim, const QDate& inicio) {
    Q_UNUSED(condicao); Q_UNUSED(parametros); Q_UNUSED(fim); Q_UNUSED(inicio);
  }
};
using RegistroFrmCalJurMul = TRegistroServico<TfrmCalJurMul>;
