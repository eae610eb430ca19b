/*
 * Keeps one replaceable factory for these modules and falls back to the plain TdmNFE while none is
 * set.
 */
#include "base/servicos/dmNFE.h"
#include "platform/Exception.h"

QPointer<TdmNFE> dmNFE;

namespace {
TFabricaDmNFE& Fabrica() {
  // Being local to the function, it is constructed on first use, even when registration runs
  // during static initialisation.
  static TFabricaDmNFE fabrica;
  return fabrica;
}
}  // namespace

TdmNFE::TdmNFE(QObject* dono) : QObject(dono) { setObjectName(QStringLiteral("dmNFE")); }

void RegistraFabricaDmNFE(TFabricaDmNFE fabrica) { Fabrica() = std::move(fabrica); }

TdmNFE* CriaInstanciaDmNFE(QObject* dono) {
  if (Fabrica()) return Fabrica()(dono);
  return new TdmNFE(dono);
}

bool TdmNFE::LeRetornoCTRC(qint64 nuNota) {
  Q_UNUSED(nuNota);
  throw Exception(QStringLiteral("Arquivo de Retorno e-CTRC não localizado."));
}
