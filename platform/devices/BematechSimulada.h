#pragma once
// The simulated vendor library of brand 1 ("BEMAFI32.DLL", functions named
// "Bematech_FI_" + the generic name) over the simulated printer core.
#include <memory>

#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/devices/EcfSimulado.h"

namespace dispositivos {

std::unique_ptr<TBibliotecaSimulada> CriaBematechSimulada(TEcfSimulado& ecf = TEcfSimulado::Padrao());

}  // namespace dispositivos
