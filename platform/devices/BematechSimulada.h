#pragma once
// The simulated vendor library of brand 1 ("BEMAFI32.DLL", functions named
// "Bematech_FI_" + the generic name) over the simulated printer core.
#include <functional>
#include <memory>

#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/devices/EcfSimulado.h"

namespace dispositivos {

std::unique_ptr<TBibliotecaSimulada> CriaBematechSimulada(TEcfSimulado& ecf = TEcfSimulado::Padrao());

// Defines one function `prefixo` + `generico`: recorded with its argument
// texts, answered from the printer's script (by the generic name); the
// action runs only when the code is 1.
void DefineEcfSimulada(TBibliotecaSimulada& lib, TEcfSimulado& ecf, const QString& prefixo, const QString& generico,
                       std::function<void(ArgsFornecedor&)> acao);
// Brand 1's generic functions under another library file and name prefix:
// the brands sharing them start from these and add their own.
std::unique_ptr<TBibliotecaSimulada> CriaBibliotecaEcfSimulada(TEcfSimulado& ecf, const QString& arquivo,
                                                                 const QString& prefixo);

}  // namespace dispositivos
