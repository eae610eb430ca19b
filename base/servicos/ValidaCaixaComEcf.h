#pragma once
// What the finance asks of the point of sale for a user who works at a cash
// register with a fiscal printer: the check of the open register against
// the connected printer, and the cash-conference window ("Conferência de
// Caixa").
//
// Until the point of sale registers its routines (RegistraServicoCaixaEcf),
// the check passes and there is no window to open, as an absent service
// would answer.
#include <functional>
#include <utility>

struct TServicoCaixaEcf {
  // Checks the logged user's open register against the connected printer;
  // with `levanta` a failure raises, else it is shown as a warning.
  std::function<void(bool levanta)> ValidaCaixaComEcf;
  // Shows the cash conference of the user's register, modally.
  std::function<void()> ConfereCaixa;
};

namespace servicos_caixaecf {
inline TServicoCaixaEcf& Servico() {
  static TServicoCaixaEcf servico;
  return servico;
}
}  // namespace servicos_caixaecf

inline void RegistraServicoCaixaEcf(TServicoCaixaEcf servico) { servicos_caixaecf::Servico() = std::move(servico); }

inline void ValidaCaixaComEcf(bool levanta) {
  if (servicos_caixaecf::Servico().ValidaCaixaComEcf) servicos_caixaecf::Servico().ValidaCaixaComEcf(levanta);
}
inline void AbreConferenciaCaixa() {
  if (servicos_caixaecf::Servico().ConfereCaixa) servicos_caixaecf::Servico().ConfereCaixa();
}
