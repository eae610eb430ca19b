#pragma once
// Amounts and numbers written out in upper-case Portuguese words, as the
// purchasing library offers them to the report functions and documents.
//
// The input is the amount as text: digits, at most one decimal separator
// (the regional settings' one), no sign, no thousands separators; blanks
// count as zeros. ValorPorExtenso writes the currency units (REAL/REAIS,
// CENTAVO/CENTAVOS), NumeroPorExtenso the same words without them.
//
// Until the purchasing library registers its routines at program start
// (RegistraExtenso), both answer the empty text, as an absent service would.
#include <QString>
#include <functional>
#include <utility>

struct TServicoExtenso {
  std::function<QString(const QString&)> ValorPorExtenso;
  std::function<QString(const QString&)> NumeroPorExtenso;
};

namespace servicos_extenso {
inline TServicoExtenso& Servico() {
  static TServicoExtenso servico;
  return servico;
}
}  // namespace servicos_extenso

// Installs the routines (an empty one falls back to the empty text).
inline void RegistraServicoExtenso(TServicoExtenso servico) { servicos_extenso::Servico() = std::move(servico); }

inline QString ValorPorExtenso(const QString& valor) {
  const auto& f = servicos_extenso::Servico().ValorPorExtenso;
  return f ? f(valor) : QString();
}

inline QString NumeroPorExtenso(const QString& valor) {
  const auto& f = servicos_extenso::Servico().NumeroPorExtenso;
  return f ? f(valor) : QString();
}
