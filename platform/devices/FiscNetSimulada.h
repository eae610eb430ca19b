#pragma once
// The simulated vendor library of brand 6 ("DLLG2.DLL", the named-command
// protocol) over the simulated printer core: a handle from
// "DLLG2_IniciaDriver", a parameter list filled by name, value and type,
// commands executed by name, the returns of the last command as one text of
// Nome=valor items, the error code, name and circumstance of the last
// command, the named registers (counters, totals, texts, dates, indicators)
// and the printed texts of the readings.
//
// Each executed command is recorded as a call named after the command, its
// texts the parameters in effect as "Nome=valor"; the raw library calls are
// recorded too. A command scripted with `TEcfSimulado::Programa` answers:
// 0 or -1, the printer was not reached; any other code but 1, the command
// was taken and failed with that error code. Registers listed in
// `TEcfSimulado::Indices` by their name (with "[n]" for a reduction's
// register) answer that text instead of the computed one; a Z report's
// detail-tape copy is `Indices` "FitaDetalhe[<COO>]".
#include <memory>

#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/devices/EcfSimulado.h"

namespace dispositivos {

std::unique_ptr<TBibliotecaSimulada> CriaFiscNetSimulada(TEcfSimulado& ecf = TEcfSimulado::Padrao());

}  // namespace dispositivos
