/*
 * Adapts the station's TdmEcfVexPDV to the interface the fiscal files work with, by forwarding
 * each call to the module it refers to. It does not own that module, which must outlive it.
 */
#include "pos/module/moduloPAF.h"

#include <QScopeGuard>

#include "base/DmTSI.h"
#include "pos/module/dmEcfVexPDV.h"

TEcf& pos::TModuloPAF::Driver() { return modulo_.Driver(); }

QDate pos::TModuloPAF::DataMovimento() { return modulo_.DataMovimento(); }

QString pos::TModuloPAF::UFEmpresa() const { return modulo_.UFEmpresa; }

int pos::TModuloPAF::CodMaquina() const { return modulo_.CodMaquina; }

void pos::TModuloPAF::ComChavesEAD(const std::function<void(const QString&, const QString&)>& uso) {
  modulo_.PreparaChavesEAD();
  // Releases the keys even when the callback throws; callers must not count on them after it
  // returns.
  const auto libera = qScopeGuard([this] { modulo_.LiberaChavesEAD(); });
  uso(modulo_.ChavePublica, QString::fromLatin1(modulo_.ChavePrivada));
}

void pos::TModuloPAF::AssinaArquivoEAD(const QString& arquivo) { modulo_.AssinaArquivoEAD(arquivo); }

void pos::RegistraModuloPAF() {
  paf::RegistraModuloPDV([]() -> std::unique_ptr<paf::IModuloPDV> {
    // Any other kind of module gives a null pointer, which callers must expect.
    auto* modulo = dynamic_cast<TdmEcfVexPDV*>(DmTSI().PegaDmEcf());
    if (!modulo) return nullptr;
    return std::make_unique<TModuloPAF>(*modulo);
  });
}
