#pragma once
// The shared point-of-sale module as the note header uses it (the header
// makes sure it exists). The point-of-sale subsystem registers its module;
// the default answers as an installation without point of sale: nothing is
// stamped.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TdmPAF : public QObject {
 public:
  explicit TdmPAF(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmPAF")); }
  // Stores the MD5 of the note's header fields in TGFCAB.MD5PAF and
  // refreshes the header and item counters.
  virtual void GravaMD5Nota(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Stores the MD5 of one item's fields (TGFITE.MD5PAF of the note's item of
  // that sequence and product).
  virtual void GravaMD5Item(qint64 nuNota, int codProd, int sequencia) {
    Q_UNUSED(nuNota); Q_UNUSED(codProd); Q_UNUSED(sequencia);
  }
  // The user's IMPAUTCFDAV: above 0 a DAV must be printed on the fiscal
  // printer before it is invoiced. Without point of sale, 0 (it passes).
  virtual int ImpAutCFDav() { return 0; }
};
using RegistroDmPAF = TRegistroServico<TdmPAF>;
