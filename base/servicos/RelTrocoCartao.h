#pragma once
// The change-on-card report ("TROCO_CARTAO.TXT" next to the program) that
// the point of sale writes after a Z reduction. The fiscal menu registers
// its window; until it does, the step is skipped with a log line.
#include <QDate>
#include <QDebug>
#include <functional>
#include <utility>

using GeraRelTrocoCartao = std::function<void(const QDate& inicio, const QDate& fim)>;

namespace servicos_reltrococartao {
inline GeraRelTrocoCartao& Gerador() {
  static GeraRelTrocoCartao g;
  return g;
}
}  // namespace servicos_reltrococartao

inline void RegistraRelTrocoCartao(GeraRelTrocoCartao g) { servicos_reltrococartao::Gerador() = std::move(g); }

inline void GeraRelatorioTrocoCartao(const QDate& inicio, const QDate& fim) {
  if (servicos_reltrococartao::Gerador()) {
    servicos_reltrococartao::Gerador()(inicio, fim);
    return;
  }
  qInfo("Relatório de troco em cartão não disponível nesta instalação: passo ignorado.");
}
