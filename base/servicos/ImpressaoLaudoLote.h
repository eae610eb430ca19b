#pragma once
// The printing of a product's batch reports as the note items screen asks
// for it: the reports of one product and batch of a note. The template
// printing module registers its implementation at program start; until it
// does, the default prints nothing and answers 0 reports printed.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TImpressaoLaudoLote : public QObject {
 public:
  explicit TImpressaoLaudoLote(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("ImpressaoLaudoLote"));
  }
  // Prints the batch reports of the note's item of the product and batch;
  // the number of reports printed.
  virtual int ImprimeLaudoProdutoLote(qint64 nuNota, int codProd, const QString& controle) {
    Q_UNUSED(nuNota);
    Q_UNUSED(codProd);
    Q_UNUSED(controle);
    return 0;
  }
};
using RegistroImpressaoLaudoLote = TRegistroServico<TImpressaoLaudoLote>;
