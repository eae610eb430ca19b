#pragma once
// A yes/no setting read as a flag: on only when its value is "S".
#include "base/DmTSI.h"

inline bool ParametroSim(TDmTSI& dm, const char* chave) {
  return dm.ParamLogico(QString::fromLatin1(chave)) == QLatin1String("S");
}
