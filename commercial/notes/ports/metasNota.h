#pragma once
// Goals and budget commitments as the note engine and the header reach
// them: the one goals module of base/servicos (RegistroDmMETAS).
#include "base/servicos/dmMETAS.h"
