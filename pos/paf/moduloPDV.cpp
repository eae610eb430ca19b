/*
 * Holds the one registered source of the station's module and calls it anew for each request,
 * raising when it is unset or yields null.
 */
#include "pos/paf/moduloPDV.h"

#include "platform/Exception.h"

namespace moduloPDV {

// Built on first use, so registration does not depend on static initialisation order.
paf::FonteModuloPDV& Fonte() {
  static paf::FonteModuloPDV fonte;
  return fonte;
}

}  // namespace moduloPDV

void paf::RegistraModuloPDV(FonteModuloPDV fonte) { moduloPDV::Fonte() = std::move(fonte); }

std::unique_ptr<paf::IModuloPDV> paf::ModuloPDV() {
  std::unique_ptr<IModuloPDV> m = moduloPDV::Fonte() ? moduloPDV::Fonte()() : nullptr;
  if (!m) throw Exception(QStringLiteral("O ponto de venda desta estação não usa a impressora fiscal."));
  return m;
}
