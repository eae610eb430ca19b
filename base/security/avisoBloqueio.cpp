#include "base/security/avisoBloqueio.h"

namespace {
IEnvioAvisoBloqueio* g_envio = nullptr;
}  // namespace

void TEnvioAvisoMemoria::EnviaAvisoBloqueio(const TAvisoBloqueio& aviso) {
  avisos_.append(aviso);
  while (avisos_.size() > Maximo) avisos_.removeFirst();
}

TEnvioAvisoMemoria& EnvioAvisoMemoria() {
  static TEnvioAvisoMemoria padrao;
  return padrao;
}

IEnvioAvisoBloqueio& EnvioAvisoBloqueio() { return g_envio ? *g_envio : EnvioAvisoMemoria(); }

void SetEnvioAvisoBloqueio(IEnvioAvisoBloqueio* envio) { g_envio = envio; }
