#pragma once
// The weekly-limit dialog ("Limite Zuvo"): lists, for the week (Sunday to
// Saturday) of a date, a partner's consumption per product group against the
// group's weekly limit. The default shows nothing, as an absent dialog would.
#include <QDate>
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmLimiteVodeDuzu : public QObject {
 public:
  explicit TfrmLimiteVodeDuzu(QObject* dono = nullptr) : QObject(dono) {}
  virtual void ExibeLimite(qint64 nuNota, int codParc, const QDate& data) {
    Q_UNUSED(nuNota);
    Q_UNUSED(codParc);
    Q_UNUSED(data);
  }
};
using RegistroLimiteVodeDuzu = TRegistroServico<TfrmLimiteVodeDuzu>;
