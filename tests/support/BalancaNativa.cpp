// A scale library shaped as the vendor's, for the native loader of the scale
// tests: the channel calls answer integers, the text calls a pointer to a
// zero-terminated text kept by the library.
#define BALANCA_EXPORTA extern "C" __attribute__((visibility("default")))

namespace BalancaNativa {
int canalAberto = -1;
}  // namespace BalancaNativa

BALANCA_EXPORTA int W9091Serial(int porta) {
  BalancaNativa::canalAberto = porta + 10;
  return BalancaNativa::canalAberto;
}
BALANCA_EXPORTA int Select_Canal(int canal) { return canal == BalancaNativa::canalAberto ? 1 : 0; }
BALANCA_EXPORTA int Update_NoMotion(int canal, int espera) {
  return canal == BalancaNativa::canalAberto && espera == 5000 ? 0 : 1;
}
BALANCA_EXPORTA const char* Gross_Canal(int) { return " 32000 "; }
BALANCA_EXPORTA const char* Tare_Canal(int) { return "12000"; }
BALANCA_EXPORTA const char* Net_Canal(int) { return "20000"; }
BALANCA_EXPORTA const char* Estado_EmMovimento(int) { return "N"; }
BALANCA_EXPORTA const char* Estado_Canal(int) { return nullptr; }
BALANCA_EXPORTA int Close_Canal(int) {
  BalancaNativa::canalAberto = -1;
  return 0;
}
BALANCA_EXPORTA int Deleta_Canal(int) { return 0; }
