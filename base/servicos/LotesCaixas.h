#pragma once
// The drum lots of an order, as the invoicing module splits them: whether
// drums are linked to the order, and the split of its single item into one
// item per drum lot. The note engine registers its module; the default
// finds no drums and splits nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TLotesCaixas : public QObject {
 public:
  explicit TLotesCaixas(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("LotesCaixas")); }
  virtual bool TemLotesCaixas(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  virtual void ExplodeLotesCaixas(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroLotesCaixas = TRegistroServico<TLotesCaixas>;
