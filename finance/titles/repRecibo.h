#pragma once
// The receipt the automatic write-off prints for the partner: a text report
// on roll paper, 45 columns, whose one header band holds the receipt's text
// with the finance module's nine receipt variables in brackets.
#include <QString>
#include <memory>

class TdmTGF;
namespace rel {
class Relatorio;
}

namespace repRecibo {

inline constexpr int kColunas = 45;

// The layout; its bracketed names are resolved by the module's receipt
// variable handler (a name it does not know stays as written).
std::unique_ptr<rel::Relatorio> Cria(TdmTGF& modulo);
// The receipt printed as text (CR LF line ends).
QString ImprimeTexto(TdmTGF& modulo);
// Breaks each line of the text at blanks so that none passes `colunas`
// (a word longer than that is cut).
QString QuebraPalavras(const QString& texto, int colunas);

}  // namespace repRecibo
