#pragma once
// The simulated vendor library of brand 2 ("ELGIN.DLL", functions named
// "Elgin_" + the generic name) over the simulated printer core: brand 1's
// generic functions under the brand's prefix, with the brand's model and
// serial answers, its pending-reduction flag, its status functions and the
// fiscal record file ("GeraRFDBinario").
#include <memory>

#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/devices/EcfSimulado.h"

namespace dispositivos {

std::unique_ptr<TBibliotecaSimulada> CriaElginSimulada(TEcfSimulado& ecf = TEcfSimulado::Padrao());

}  // namespace dispositivos
