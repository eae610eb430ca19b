#pragma once
// The simulated vendor library of brand 5 ("DARUMAFRAMEWORK.DLL") over the
// simulated printer core: the port, version and product functions, every
// printer value by its information index (from the printer's state, or from
// the answers it is given by index), the tables of rates, payment methods,
// non-fiscal totalisers and reports separated by ";", and the programming of
// a value of a kind ("confCadastrarPadrao").
#include <memory>

#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/devices/EcfSimulado.h"

namespace dispositivos {

std::unique_ptr<TBibliotecaSimulada> CriaDarumaSimulada(TEcfSimulado& ecf = TEcfSimulado::Padrao());

}  // namespace dispositivos
