/*
 * Turns an EAN-13 code into bar-code font text and offers it to report expressions as EAN13. The
 * registered function accepts text or an integer and hands both to TextoEAN13, which answers bad
 * codes with an empty text.
 */
#include "base/report/funcoesEtiqueta.h"

#include "base/ean13.h"
#include "base/report/funcoesRelatorio.h"
#include "platform/expr/Avaliador.h"

QString TextoEAN13(const QString& codigo) {
  if (codigo.size() != 13) return QString();
  for (const QChar c : codigo)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QString();
  if (DigitoEAN13(codigo) != codigo.at(12).unicode() - '0') return QString();
  // Sets of the six left-hand digits by the first digit ('B': set B).
  static const char* const paridade[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                           "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
  auto digito = [&codigo](int i) { return codigo.at(i).unicode() - '0'; };
  const int primeiro = digito(0);
  QString t;
  t += QChar(primeiro + 35);
  t += QLatin1Char('!');
  // For 4006381333931 the first digit 4 picks ABAABB, so 006381 becomes 0A63IB; the right half
  // 333931 becomes dddjdb.
  for (int i = 1; i <= 6; ++i)
    t += QChar('0' + digito(i) + (paridade[primeiro][i - 1] == 'B' ? 17 : 0));
  t += QLatin1Char('-');
  for (int i = 7; i <= 12; ++i) t += QChar('0' + digito(i) + 49);
  t += QLatin1Char('!');
  return t;
}

void RegistraFuncoesEtiqueta() {
  static bool registradas = false;
  if (registradas) return;
  registradas = true;
  RegistraFuncoesRelatorio();
  expr::RegistraFuncao({QStringLiteral("EAN13"), QStringLiteral("Outra"),
                        QStringLiteral("EAN13(<Código>)|Texto do código de barras EAN-13 para a fonte de etiquetas."),
                        QStringLiteral("7S"), [](const QList<expr::Resultado>& a) {
                          if (a.size() != 1) return expr::Resultado::DeTexto(QString());
                          // An integer carries no leading zeros, so a code that starts with 0 must
                          // come as text to keep its 13 digits.
                          if (a[0].tipo == expr::TipoResultado::Inteiro)
                            return expr::Resultado::DeTexto(TextoEAN13(QString::number(a[0].inteiro)));
                          if (a[0].tipo != expr::TipoResultado::Texto) return expr::Resultado::DeTexto(QString());
                          return expr::Resultado::DeTexto(TextoEAN13(a[0].texto));
                        }});
}
