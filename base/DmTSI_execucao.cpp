// Run-time services of the central data module: idle close, Windows version
// name, folder for work files. (Filled in by the GUI base library.)
#include "base/DmTSI.h"

void TDmTSI::TimerFinalizaAppIdle() {}
void TDmTSI::InstalaFiltroOcioso() {}
QString TDmTSI::VersaoWindows() { return QStringLiteral("wvUnknown"); }
QString TDmTSI::DiretorioTemporario() { return DiretorioTemp; }
