#pragma once
// The evaluator's own functions (text, number, date and time helpers and IF),
// put into the function registry the first time the registry is used. Other
// subsystems may replace any of them by registering the same name.
#include <QList>

#include "platform/expr/Avaliador.h"

namespace expr::detalhe {

QList<DefinicaoFuncao> FuncoesEmbutidas();

// Rounds to `decimais` places, halves away from zero, on the value's decimal
// representation (the rounding of the number pictures); a negative count
// rounds to tens, hundreds, ...
double ArredondaMeioAfastado(double valor, int decimais);

// Messages shared by the evaluator and the functions.
Resultado ErroNumeroArgumentos(const QString& funcao);
Resultado ErroTipoArgumento(const QString& funcao);
Resultado ErroDivisaoPorZero();

}  // namespace expr::detalhe
