#pragma once
// The simulated vendor library of brand 4 ("CONVECF.dll", functions named
// "ECF_" + the generic name) over the simulated printer core: brand 1's
// generic functions under the brand's prefix, with the brand's own pending
// reduction query, whole-memory download and SINTEGRA report.
#include <memory>

#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/devices/EcfSimulado.h"

namespace dispositivos {

std::unique_ptr<TBibliotecaSimulada> CriaSwedaSimulada(TEcfSimulado& ecf = TEcfSimulado::Padrao());

}  // namespace dispositivos
