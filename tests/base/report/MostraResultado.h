#pragma once
// An evaluator result as "kind:value" (numbers as the evaluator's text), so
// tables of expressions compare kind and value in one string.
#include <QString>

#include "platform/expr/Avaliador.h"

inline QString MostraResultado(const expr::Resultado& r) {
  switch (r.tipo) {
    case expr::TipoResultado::Inteiro: return QStringLiteral("I:") + QString::number(r.inteiro);
    case expr::TipoResultado::Decimal: return QStringLiteral("N:") + QString::number(r.decimal, 'g', 15);
    case expr::TipoResultado::Texto: return QStringLiteral("T:") + r.texto;
    case expr::TipoResultado::Logico: return QStringLiteral("L:") + (r.logico ? QStringLiteral("1") : QStringLiteral("0"));
    case expr::TipoResultado::Erro: return QStringLiteral("E:") + r.erro;
  }
  return QString();
}
