#include "pricing/funcoesFormula.h"

#include <cmath>
#include <limits>

#include "platform/Exception.h"

namespace formulas {

const QSet<QString>& FuncoesPermitidas() {
  static const QSet<QString> permitidas = [] {
    QSet<QString> s;
    for (const char* n :
         {// the evaluator's own
          "IF", "UPPER", "LOWER", "PRETTY", "TYPEOF", "TRIM", "COPY", "LENGTH", "POS", "STR", "FORMATNUMERIC", "INT",
          "FRAC", "ROUND", "ABS", "SQRT", "DIV", "MAX", "MIN", "DATE", "TIME",
          // the report library's pure functions
          "SIMNAO", "CTOD", "DTOC", "DDMMYYYY", "RIGHT", "LEFT", "SUBSTR", "EXTENSO", "EXTENSONRO", "DIAEXT", "MESEXT",
          "DIA", "MES", "ANO", "TROCAESP", "PAD", "PAE", "SUBSTITUI", "REMOVERENTER", "VAL", "ESPACATEXTO",
          "FORMATATEXTO", "TRUNC", "FLOOR", "STRZERO", "SEMENOR",
          // business reads of prices, stock, units and taxes
          "PRECO", "ULTVLR", "SALDOEST", "MOVTOEST", "UNIDADES", "PESODESCONTAR", "IMPOSTONOTA", "DESCPROGRESSVALOR",
          "DESCPROGRESSPERC", "DESCPROGRESSBASE"})
      s.insert(QString::fromLatin1(n));
    return s;
  }();
  return permitidas;
}

namespace {
namespace funcoesFormula {
// The currency columns the formulas feed hold a fixed-point amount with
// four decimals in 64 bits: at most this many ten-thousandths.
constexpr qint64 kMaiorEmDezMilesimos = std::numeric_limits<qint64>::max();
constexpr int kDezMilesimosPorUnidade = 10000;
}  // namespace funcoesFormula
}  // namespace

double NoIntervalo(double v) {
  // The formula's result is still the evaluator's double here: the check only
  // keeps out what no amount column could hold.
  if (!std::isfinite(v) || std::fabs(v) * funcoesFormula::kDezMilesimosPorUnidade >
                               static_cast<double>(funcoesFormula::kMaiorEmDezMilesimos))
    throw Exception(QString::fromUtf8("Erro na fórmula: resultado fora do intervalo dos valores (") +
                    QString::number(v, 'g', 6) + QStringLiteral(")."));
  return v;
}

}  // namespace formulas
