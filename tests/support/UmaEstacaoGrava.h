#pragma once
// Of workstations that ran one operation on the same rows at once: one
// must have done it and every other one must have been refused with the
// operation's own message.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/Estacoes.h"

namespace dvtest {

inline void UmaEstacaoGravaAsOutrasRecusadas(const std::vector<ResultadoEstacao>& r, const QString& recusa) {
  int gravaram = 0;
  QStringList erros;
  for (const ResultadoEstacao& e : r) {
    erros << e.erro;
    if (e.codigo == 0) {
      ++gravaram;
      continue;
    }
    EXPECT_EQ(e.codigo, 1) << e.erro.toStdString();
    EXPECT_TRUE(e.erro.contains(recusa)) << e.erro.toStdString();
  }
  EXPECT_EQ(gravaram, 1) << erros.join(QStringLiteral(" / ")).toStdString();
}

}  // namespace dvtest
