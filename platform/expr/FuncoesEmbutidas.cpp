// The evaluator's own functions. Each checks its argument count and kinds and
// answers an error result rather than raising. Groups and argument codes
// follow the expression builder's convention: the first digit names the group
// (1 date and time, 2 mathematics, 3 statistics, 5 logic, 7 other), then one
// letter per argument (N number, S text, B logical, V any value).
#include "platform/expr/FuncoesEmbutidas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace expr::detalhe {

namespace {

using Args = QList<Resultado>;

// A logical value is no number here: a Logico argument fails this test and is refused. So does an
// Erro argument, which the functions that use this check then report as a wrong kind rather than
// passing its own message on.
bool EhNumero(const Resultado& r) {
  return r.tipo == TipoResultado::Inteiro || r.tipo == TipoResultado::Decimal;
}
bool EhTexto(const Resultado& r) { return r.tipo == TipoResultado::Texto; }

// A numeric argument as a whole number (a decimal is truncated), kept within
// the 64-bit range.
qint64 Inteiro(const Resultado& r) {
  // Callers test EhNumero first; for any other kind this would read the decimal field, whatever it
  // holds. Integers return before the conversion to double, which would lose digits above 2^53.
  if (r.tipo == TipoResultado::Inteiro) return r.inteiro;
  const double d = std::trunc(r.decimal);
  // Converting NaN to an integer is undefined, and NaN fails both comparisons below, so it has to
  // be caught here.
  if (std::isnan(d)) return 0;
  // The limit lies a little under 2^63 (about 9.223e18), so the cast below can never go out of
  // range. The price is that values between the two snap to the end of the range: 9.21e18 gives
  // 9223372036854775807.
  if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(d);
}

// A whole decimal number as an integer result when it fits, else as a decimal.
Resultado InteiroOuDecimal(double d) {
  // The caller must have truncated d already, since the cast would silently drop a fraction. NaN
  // and infinities fail the finite test and stay decimal, as does a large value such as 1e19.
  if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) return Resultado::DeInteiro(static_cast<qint64>(d));
  return Resultado::DeDecimal(d);
}

// Text functions: one text argument.
CorpoFuncao Texto1(const QString& nome, QString (*f)(const QString&)) {
  // The name and the function pointer are captured by value because the body is stored and called
  // long after this call returns. A plain pointer is enough, as the lambdas passed in capture
  // nothing.
  return [nome, f](const Args& a) {
    if (a.size() != 1) return ErroNumeroArgumentos(nome);
    // Numbers are not converted on the way in: UPPER(5) is an error, and the expression has to say
    // UPPER(STR(5)).
    if (!EhTexto(a[0])) return ErroTipoArgumento(nome);
    return Resultado::DeTexto(f(a[0].texto));
  };
}

// Trims blanks and control characters at both ends.
QString Apara(const QString& s) {
  qsizetype ini = 0, fim = s.size();
  while (ini < fim && s[ini].unicode() <= ' ') ++ini;
  while (fim > ini && s[fim - 1].unicode() <= ' ') --fim;
  // When the text is all blanks, ini has reached fim, the second loop does not run and the length
  // is 0, giving an empty text. The test covers codes up to U+0020, so a no-break space (U+00A0)
  // is kept.
  return s.mid(ini, fim - ini);
}

Resultado Copy(const Args& a) {
  const QString nome = QStringLiteral("COPY");
  if (a.size() != 3) return ErroNumeroArgumentos(nome);
  if (!EhTexto(a[0]) || !EhNumero(a[1]) || !EhNumero(a[2])) return ErroTipoArgumento(nome);
  const QString& s = a[0].texto;
  // As the classic Copy: a start before the first character counts from the
  // first, a start past the end or a negative count give an empty text.
  qint64 inicio = std::max<qint64>(Inteiro(a[1]), 1);
  const qint64 quantos = Inteiro(a[2]);
  // Must come before the subtraction below: past this point inicio is between 1 and the size, so
  // resto is at least 1. An empty text also ends here, because inicio is never below 1.
  if (inicio > s.size() || quantos <= 0) return Resultado::DeTexto(QString());
  const qint64 resto = s.size() - (inicio - 1);
  // The count is cut to what is left, and the 1-based start becomes a 0-based one.
  // COPY('ABCDEF',5,10) has resto = 6 - 4 = 2 and gives 'EF'. A start of -1 was raised to 1
  // without shortening the count, so COPY('ABC',-1,2) gives 'AB'.
  return Resultado::DeTexto(s.mid(inicio - 1, std::min(quantos, resto)));
}

Resultado Length(const Args& a) {
  const QString nome = QStringLiteral("LENGTH");
  if (a.size() != 1) return ErroNumeroArgumentos(nome);
  if (!EhTexto(a[0])) return ErroTipoArgumento(nome);
  // Counts UTF-16 units, so a character outside the basic plane counts as two. COPY and POS use
  // the same units, which keeps the three consistent when combined.
  return Resultado::DeInteiro(a[0].texto.size());
}

Resultado Pos(const Args& a) {
  const QString nome = QStringLiteral("POS");
  if (a.size() != 2) return ErroNumeroArgumentos(nome);
  if (!EhTexto(a[0]) || !EhTexto(a[1])) return ErroTipoArgumento(nome);
  // indexOf finds an empty text at index 0, which would be answered as position 1; here it counts
  // as not found.
  if (a[0].texto.isEmpty()) return Resultado::DeInteiro(0);
  // Adding 1 turns the index into a 1-based position and the -1 of a failed search into 0:
  // POS('C','ABC') is 3, POS('X','ABC') is 0. The search is case-sensitive.
  return Resultado::DeInteiro(a[1].texto.indexOf(a[0].texto) + 1);
}

Resultado Str(const Args& a) {
  const QString nome = QStringLiteral("STR");
  if (a.size() != 1) return ErroNumeroArgumentos(nome);
  if (!EhNumero(a[0])) return ErroTipoArgumento(nome);
  return Resultado::DeTexto(a[0].ComoTexto());
}

Resultado Int(const Args& a) {
  const QString nome = QStringLiteral("INT");
  if (a.size() != 1) return ErroNumeroArgumentos(nome);
  if (!EhNumero(a[0])) return ErroTipoArgumento(nome);
  // Returned untouched, so large integers keep digits that a trip through double would lose.
  if (a[0].tipo == TipoResultado::Inteiro) return a[0];
  // Truncates towards zero, so INT(-2.7) is -2. A result beyond the 64-bit range stays decimal.
  return InteiroOuDecimal(std::trunc(a[0].decimal));
}

Resultado Frac(const Args& a) {
  const QString nome = QStringLiteral("FRAC");
  if (a.size() != 1) return ErroNumeroArgumentos(nome);
  if (!EhNumero(a[0])) return ErroTipoArgumento(nome);
  // Still a decimal, so that FRAC gives the same kind for either kind of number.
  if (a[0].tipo == TipoResultado::Inteiro) return Resultado::DeDecimal(0);
  // The fraction keeps the sign of the value: FRAC(-2.75) is -2.75 - (-2) = -0.75.
  return Resultado::DeDecimal(a[0].decimal - std::trunc(a[0].decimal));
}

Resultado Round(const Args& a) {
  const QString nome = QStringLiteral("ROUND");
  if (a.size() != 1 && a.size() != 2) return ErroNumeroArgumentos(nome);
  if (!EhNumero(a[0]) || (a.size() == 2 && !EhNumero(a[1]))) return ErroTipoArgumento(nome);
  // Clamped before it is narrowed to int below, where a huge count could wrap round. The limits
  // lie beyond the cut-offs in ArredondaMeioAfastado (-308 and 15), so clamping never changes the
  // result. Without a second argument it rounds to a whole number.
  const qint64 casas = a.size() == 2 ? std::clamp<qint64>(Inteiro(a[1]), -400, 400) : 0;
  // The result is decimal even for an integer argument; INT turns it into an integer when one is
  // needed.
  return Resultado::DeDecimal(ArredondaMeioAfastado(a[0].ComoNumero(), static_cast<int>(casas)));
}

Resultado Abs(const Args& a) {
  const QString nome = QStringLiteral("ABS");
  if (a.size() != 1) return ErroNumeroArgumentos(nome);
  if (!EhNumero(a[0])) return ErroTipoArgumento(nome);
  if (a[0].tipo == TipoResultado::Decimal) return Resultado::DeDecimal(std::fabs(a[0].decimal));
  // The lowest 64-bit integer has no positive counterpart, so negating it would overflow; the
  // answer is given as a decimal instead.
  if (a[0].inteiro == std::numeric_limits<qint64>::min())
    return Resultado::DeDecimal(-static_cast<double>(a[0].inteiro));
  return Resultado::DeInteiro(a[0].inteiro < 0 ? -a[0].inteiro : a[0].inteiro);
}

Resultado Sqrt(const Args& a) {
  const QString nome = QStringLiteral("SQRT");
  if (a.size() != 1) return ErroNumeroArgumentos(nome);
  if (!EhNumero(a[0])) return ErroTipoArgumento(nome);
  const double v = a[0].ComoNumero();
  if (v < 0) return Resultado::DeErro(QStringLiteral("Raiz quadrada de número negativo."));
  return Resultado::DeDecimal(std::sqrt(v));
}

Resultado Div(const Args& a) {
  const QString nome = QStringLiteral("DIV");
  if (a.size() != 2) return ErroNumeroArgumentos(nome);
  if (!EhNumero(a[0]) || !EhNumero(a[1])) return ErroTipoArgumento(nome);
  // Tested for both kinds before dividing, because an integer division by zero is undefined rather
  // than an infinity.
  if (a[1].ComoNumero() == 0) return ErroDivisaoPorZero();
  if (a[0].tipo == TipoResultado::Inteiro && a[1].tipo == TipoResultado::Inteiro) {
    // The one integer quotient that does not fit in 64 bits, so it is answered as a decimal.
    if (a[0].inteiro == std::numeric_limits<qint64>::min() && a[1].inteiro == -1)
      return Resultado::DeDecimal(-static_cast<double>(a[0].inteiro));
    // Integer division drops the fraction towards zero: DIV(-7,2) is -3. Staying in integers also
    // keeps every digit of large operands.
    return Resultado::DeInteiro(a[0].inteiro / a[1].inteiro);
  }
  // With a decimal on either side the quotient is truncated the same way: DIV(7.5,2) is 3.75,
  // giving the integer 3.
  return InteiroOuDecimal(std::trunc(a[0].ComoNumero() / a[1].ComoNumero()));
}

// MAX and MIN over any number of numbers (an integer when all are integers,
// else a decimal) or of texts.
CorpoFuncao Extremo(const QString& nome, bool maior) {
  return [nome, maior](const Args& a) {
    if (a.isEmpty()) return ErroNumeroArgumentos(nome);
    // The first argument decides the mode; every later one must match it, so mixing texts and
    // numbers is an error.
    if (EhTexto(a[0])) {
      QString melhor = a[0].texto;
      for (const Resultado& r : a) {
        if (!EhTexto(r)) return ErroTipoArgumento(nome);
        // Compares by character code, not by the regional alphabet: 'a' ranks above 'B', and
        // accented letters above all the plain ones.
        if (maior ? r.texto > melhor : r.texto < melhor) melhor = r.texto;
      }
      return Resultado::DeTexto(melhor);
    }
    bool inteiros = true;
    for (const Resultado& r : a) {
      if (!EhNumero(r)) return ErroTipoArgumento(nome);
      // One decimal among the arguments makes the whole result decimal, even when an integer wins:
      // MAX(3,2.5) is 3 as a decimal.
      inteiros = inteiros && r.tipo == TipoResultado::Inteiro;
    }
    if (inteiros) {
      // A separate integer pass, since comparing through double could confuse neighbouring values
      // above 2^53.
      qint64 melhor = a[0].inteiro;
      for (const Resultado& r : a) melhor = maior ? std::max(melhor, r.inteiro) : std::min(melhor, r.inteiro);
      return Resultado::DeInteiro(melhor);
    }
    double melhor = a[0].ComoNumero();
    for (const Resultado& r : a)
      melhor = maior ? std::max(melhor, r.ComoNumero()) : std::min(melhor, r.ComoNumero());
    return Resultado::DeDecimal(melhor);
  };
}

Resultado Date(const Args& a) {
  if (!a.isEmpty()) return ErroNumeroArgumentos(QStringLiteral("DATE"));
  // The result kinds include no date, so the answer is text and compares as text. The os:: prefix
  // is needed: a bare Date here would name this function.
  return Resultado::DeTexto(os::DateToStr(os::Date()));
}

Resultado Time(const Args& a) {
  if (!a.isEmpty()) return ErroNumeroArgumentos(QStringLiteral("TIME"));
  return Resultado::DeTexto(os::TimeToStr(os::Now()));
}

Resultado FormatNumeric(const Args& a) {
  const QString nome = QStringLiteral("FORMATNUMERIC");
  if (a.size() != 2) return ErroNumeroArgumentos(nome);
  if (!EhTexto(a[0]) || !EhNumero(a[1])) return ErroTipoArgumento(nome);
  return Resultado::DeTexto(os::FormatFloat(a[0].texto, a[1].ComoNumero()));
}

// IF is evaluated by the evaluator itself (only the chosen value is
// computed); this entry serves builders and direct calls of the registry.
Resultado If(const Args& a) {
  if (a.size() != 3) return ErroNumeroArgumentos(QStringLiteral("IF"));
  if (a[0].tipo != TipoResultado::Logico)
    return Resultado::DeErro(QStringLiteral("A condição da função IF deve ser um valor lógico."));
  // Both values were already computed when this runs. An error in the one not chosen is dropped;
  // an error in the chosen one is returned as the result. The two may differ in kind.
  return a[0].logico ? a[1] : a[2];
}

// The first character in upper case, the rest in lower case.
QString Bonito(const QString& s) {
  if (s.isEmpty()) return s;
  // Only the very first character is raised, not each word: 'maria SILVA' becomes 'Maria silva'.
  return s.left(1).toUpper() + s.mid(1).toLower();
}

// The kind of a value, by its name.
Resultado TipoDe(const Args& a) {
  if (a.size() != 1) return ErroNumeroArgumentos(QStringLiteral("TYPEOF"));
  switch (a[0].tipo) {
    case TipoResultado::Inteiro: return Resultado::DeTexto(QStringLiteral("INTEGER"));
    case TipoResultado::Decimal: return Resultado::DeTexto(QStringLiteral("FLOAT"));
    case TipoResultado::Texto: return Resultado::DeTexto(QStringLiteral("STRING"));
    case TipoResultado::Logico: return Resultado::DeTexto(QStringLiteral("BOOLEAN"));
    // An error argument is answered with the text ERROR instead of being passed on. With no
    // default case, the compiler can warn when a new kind is missing from this switch.
    case TipoResultado::Erro: break;
  }
  return Resultado::DeTexto(QStringLiteral("ERROR"));
}

DefinicaoFuncao Def(const char* nome, const char* grupo, const QString& ajuda, const char* argumentos,
                    CorpoFuncao funcao) {
  // The group is read as UTF-8 because names such as "Lógica" carry accents; the name and the
  // argument code are plain ASCII.
  return DefinicaoFuncao{QString::fromLatin1(nome), QString::fromUtf8(grupo), ajuda,
                         QString::fromLatin1(argumentos), std::move(funcao)};
}

}  // namespace

// Rounds by formatting the value with a fixed number of decimals and reading the text back, so the
// treatment of halves is that of os::FormatFloat. A negative count rounds to tens, hundreds and so
// on. Whenever a step cannot give a usable number, the value comes back unchanged.
double ArredondaMeioAfastado(double valor, int decimais) {
  if (!std::isfinite(valor)) return valor;
  if (decimais < 0) {
    // 10^309 does not fit in a double, and every finite double is less than half of it, so the
    // rounded value is 0.
    if (decimais < -308) return 0;
    const double escala = std::pow(10.0, -decimais);
    // Scales down, rounds to a whole number and scales back: 1270 with -2 becomes 12.7, then 13,
    // then 1300. The inner call has 0 decimals, so the recursion goes one level deep.
    const double r = ArredondaMeioAfastado(valor / escala, 0) * escala;
    // Rounding up near the top of the range can overflow: 1.7e308 with -308 becomes 2 times 1e308,
    // an infinity, so the original value is kept.
    return std::isfinite(r) ? r : valor;
  }
  // Beyond these the value has no digits left to round at that place.
  if (decimais > 15 || std::fabs(valor) >= 1e15) return valor;
  QString mascara = QStringLiteral("0");
  // Two decimals give the mask 0.00. The mask takes a point whatever the regional settings; only
  // the formatted text uses the regional separator.
  if (decimais > 0) mascara += QLatin1Char('.') + QString(decimais, QLatin1Char('0'));
  QString texto = os::FormatFloat(mascara, valor);
  texto.replace(os::Regional().DecimalSeparator, QLatin1Char('.'));
  bool ok = false;
  const double r = texto.toDouble(&ok);
  return ok ? r : valor;
}

// Builds a fresh list on each call. The argument codes only describe the usual form and do not
// limit the bodies, which check their own counts: ROUND is coded 2NN yet takes one argument too,
// and MAX and MIN take one or more. For entries made with Texto1 or Extremo the name is written
// twice, the inner one serving the error messages, so both must change together.
QList<DefinicaoFuncao> FuncoesEmbutidas() {
  const char* outra = "Outra";
  const char* mate = "Mate & trig";
  return {
      Def("IF", "Lógica",
          QStringLiteral("IF(<Condição>,<Valor se verdadeiro>,<Valor se falso>)|Retorna um dos dois valores conforme a condição."),
          "5BVV", If),
      Def("UPPER", outra, QStringLiteral("UPPER(<Texto>)|Converte o texto para maiúsculas."), "7S",
          Texto1(QStringLiteral("UPPER"), [](const QString& s) { return s.toUpper(); })),
      Def("LOWER", outra, QStringLiteral("LOWER(<Texto>)|Converte o texto para minúsculas."), "7S",
          Texto1(QStringLiteral("LOWER"), [](const QString& s) { return s.toLower(); })),
      Def("PRETTY", outra,
          QStringLiteral("PRETTY(<Texto>)|Converte a primeira letra para maiúscula e as demais para minúsculas."),
          "7S", Texto1(QStringLiteral("PRETTY"), Bonito)),
      Def("TYPEOF", outra, QStringLiteral("TYPEOF(<Valor>)|Retorna o tipo do valor (STRING, INTEGER, FLOAT, BOOLEAN)."),
          "7V", TipoDe),
      Def("TRIM", outra,
          QStringLiteral("TRIM(<Texto>)|Remove os espaços em branco da esquerda e da direita."), "7S",
          Texto1(QStringLiteral("TRIM"), Apara)),
      Def("COPY", outra,
          QStringLiteral("COPY(<Texto>,<Início>,<Tamanho>)|Retorna parte do texto a partir do início (1 é o primeiro caractere)."),
          "7SNN", Copy),
      Def("LENGTH", outra, QStringLiteral("LENGTH(<Texto>)|Retorna o número de caracteres do texto."),
          "7S", Length),
      Def("POS", outra,
          QStringLiteral("POS(<Procurado>,<Texto>)|Retorna a posição do primeiro texto no segundo (0 quando não está)."),
          "7SS", Pos),
      Def("STR", outra, QStringLiteral("STR(<Valor>)|Converte o valor para texto."), "7N", Str),
      Def("FORMATNUMERIC", outra,
          QStringLiteral("FORMATNUMERIC(<Máscara>,<Valor>)|Formata o número conforme a máscara."), "7SN",
          FormatNumeric),
      Def("INT", mate, QStringLiteral("INT(<Valor>)|Retorna a parte inteira do número."), "2N", Int),
      Def("FRAC", mate, QStringLiteral("FRAC(<Valor>)|Retorna a parte fracionária do número."), "2N", Frac),
      Def("ROUND", mate,
          QStringLiteral("ROUND(<Valor>,<Decimais>)|Arredonda o número nas casas decimais (a metade para longe do zero)."),
          "2NN", Round),
      Def("ABS", mate, QStringLiteral("ABS(<Valor>)|Retorna o valor sem sinal."), "2N", Abs),
      Def("SQRT", mate, QStringLiteral("SQRT(<Valor>)|Retorna a raiz quadrada do número."), "2N", Sqrt),
      Def("DIV", mate, QStringLiteral("DIV(<Dividendo>,<Divisor>)|Retorna o quociente inteiro da divisão."),
          "2NN", Div),
      Def("MAX", "Estatística", QStringLiteral("MAX(<Valor>,<Valor>)|Retorna o maior dos valores."), "3VV",
          Extremo(QStringLiteral("MAX"), true)),
      Def("MIN", "Estatística", QStringLiteral("MIN(<Valor>,<Valor>)|Retorna o menor dos valores."), "3VV",
          Extremo(QStringLiteral("MIN"), false)),
      Def("DATE", "Data & hora", QStringLiteral("DATE|Retorna a data de hoje."), "1", Date),
      Def("TIME", "Data & hora", QStringLiteral("TIME|Retorna a hora atual."), "1", Time),
  };
}

}  // namespace expr::detalhe
