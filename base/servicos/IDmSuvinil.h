#pragma once
// The tinted-paint module as notes, billing and printing see it: whether
// tinted-paint support is available in the database, the formula price of a
// tinted paint, the base and colorant component items of a sold paint, the
// base product and colorant list of a tinted item, and the recomputation of
// a note after its items changed. The note entry registers its module at
// program start; until it does, the default answers as an absent module: not
// available, no formula, price 0, nothing generated, empty descriptions.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

namespace db {
class DataSet;
}  // namespace db

class TdmSuvinil : public QObject {
 public:
  explicit TdmSuvinil(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmSuvinil")); }
  virtual bool VerificaDisponivel() { return false; }
  // The description of the tinted item's base product, padded or cut to 40
  // characters.
  virtual QString DescricaoBase(qint64 nuNota, int sequencia) {
    Q_UNUSED(nuNota); Q_UNUSED(sequencia);
    return QString();
  }
  // Whether the product is a tinted paint made by a formula (the lot, the
  // formula code, does not change the answer).
  virtual bool ProdutoTemFormula(int codProd, const QString& controle) {
    Q_UNUSED(codProd); Q_UNUSED(controle);
    return false;
  }
  // The formula price of one unit of the product in the unit codVol for the
  // formula code `controle`; `quantidade` is the unit's factor
  // (divideMultiplica "D" divides by it, anything else multiplies).
  virtual double PrecoFormula(int codProd, const QString& controle, double quantidade,
                              const QString& divideMultiplica, const QString& codVol) {
    Q_UNUSED(codProd); Q_UNUSED(controle); Q_UNUSED(quantidade); Q_UNUSED(divideMultiplica); Q_UNUSED(codVol);
    return 0;
  }
  // The colorant list of a tinted item as text.
  virtual QString DescricaoColorantes(qint64 nuNota, int sequencia) {
    Q_UNUSED(nuNota); Q_UNUSED(sequencia);
    return QString();
  }
  // Replaces the base and colorant component items of a posted paint item;
  // true when done (nothing to do counts as done).
  virtual bool GeraItensFormula(qint64 nuNota, int sequencia) {
    Q_UNUSED(nuNota); Q_UNUSED(sequencia);
    return true;
  }
  // The description prefix (for LIKE) of the formula's base.
  virtual QString DescricaoBaseFormula(int codProd, const QString& controle) {
    Q_UNUSED(codProd); Q_UNUSED(controle);
    return QString();
  }
  // Whether some item of the note is a tinted paint with generated
  // components.
  virtual bool NotaTemFormula(qint64 nuNota) {
    Q_UNUSED(nuNota);
    return false;
  }
  // The stock check of a component item (current record of the dataset)
  // before it is posted; raises when the item may not pass.
  virtual void ValidaEstoqueComponente(db::DataSet& item) { Q_UNUSED(item); }
  // Recomputes the note after its items changed: item CFOPs, taxes and the
  // header totals.
  virtual void AtualizaTriggersNota(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroDmSuvinil = TRegistroServico<TdmSuvinil>;
