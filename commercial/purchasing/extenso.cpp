/*
 * Writes an amount in Portuguese words. Both public routines go through Escreve, which has
 * Normaliza bring the text to 15 digits and then reads them as five groups of three: billions,
 * millions, thousands, units and hundredths. The two differ only in the table of group names and
 * in whether the currency is written. RegistraExtenso hands them to the extenso service.
 */
#include "commercial/purchasing/extenso.h"

#include "base/servicos/IExtenso.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "platform/os/TextosConversao.h"

namespace compras {

namespace {
namespace extenso {

const char* const kUnidades[] = {"",      "UM",     "DOIS",     "TRES",      "QUATRO",    "CINCO",    "SEIS",
                                 "SETE",  "OITO",   "NOVE",     "DEZ",       "ONZE",      "DOZE",     "TREZE",
                                 "QUATORZE", "QUINZE", "DEZESSEIS", "DEZESSETE", "DEZOITO", "DEZENOVE"};
const char* const kDezenas[] = {"", "", "VINTE", "TRINTA", "QUARENTA", "CINQUENTA", "SESSENTA", "SETENTA",
                                "OITENTA", "NOVENTA"};
// "CENTO" serves 101 to 199; an exact 100 is written "CEM" in Escreve.
const char* const kCentenas[] = {"",           "CENTO",      "DUZENTOS",   "TREZENTOS", "QUATROCENTOS",
                                 "QUINHENTOS", "SEISCENTOS", "SETECENTOS", "OITOCENTOS", "NOVECENTOS"};

struct NomeGrupo {
  const char* singular;
  const char* plural;
};
// Billions, millions, thousands, units, hundredths.
const NomeGrupo kGruposValor[] = {
    {"BILHÃO", "BILHÕES"}, {"MILHÃO", "MILHÕES"}, {"MIL", "MIL"}, {"REAL", "REAIS"}, {"CENTAVO", "CENTAVOS"}};
// Must keep the same five positions as the money table, since both are indexed by the group
// number; units and hundredths have empty names.
const NomeGrupo kGruposNumero[] = {{"BILHÃO", "BILHÕES"}, {"MILHÃO", "MILHÕES"}, {"MIL", "MIL"}, {"", ""}, {"", ""}};

QString U(const char* s) { return QString::fromUtf8(s); }

// The amount as 15 characters: twelve integer digits, "0" in place of the
// separator, two decimals.
QString Normaliza(const QString& valor) {
  QString s = valor;
  s.replace(QLatin1Char(' '), QLatin1Char('0'));
  const qsizetype tamanho = s.size();
  const qsizetype p = s.indexOf(os::Regional().DecimalSeparator) + 1;  // 0 when absent
  // Twelve integer digits hold everything below a trillion; a larger amount
  // would lose its leading digits, so it is refused.
  const qsizetype inteiros = p == 0 ? tamanho : p - 1;
  // Leading zeros, including those that came from blanks, do not count towards the limit of twelve
  // digits.
  qsizetype primeiro = 0;
  while (primeiro < inteiros && s[primeiro] == QLatin1Char('0')) ++primeiro;
  if (inteiros - primeiro > 12) throw Exception(QStringLiteral("Valor fora do limite do extenso."));
  // Brings the text to two decimals. The "." need not match the regional separator, because that
  // position is overwritten below.
  if (p == 0) s += QStringLiteral(".00");
  else if (p == tamanho) s += QStringLiteral("00");
  else if (tamanho - p == 1) s += QStringLiteral("0");
  else if (tamanho - p > 2) s.truncate(p + 2);
  if (s.size() > 15) s = s.right(15);
  else s = QString(15 - s.size(), QLatin1Char('0')) + s;
  // With two decimals the separator is at index 12. With a decimal comma, "1234,5" becomes
  // "000000001234,50" and then "000000001234050", so the decimals form the group "050".
  s[12] = QLatin1Char('0');
  for (int grupo = 0; grupo < 5; ++grupo) {
    const QString g = s.mid(grupo * 3, 3);
    // A minus sign, a thousands separator or any other stray character is caught here, group by
    // group.
    for (QChar c : g)
      if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        throw EConvertError(os::TextoInteiroInvalido(g));
  }
  return s;
}

// As money, 1234.50 gives "HUM MIL DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA CENTAVOS ". Below
// one unit no currency is written: 0.50 gives "CINQUENTA CENTAVOS ".
QString Escreve(const QString& valor, bool moeda) {
  const QString s = Normaliza(valor);
  const NomeGrupo* nomes = moeda ? kGruposValor : kGruposNumero;
  const bool inteiroZero = s.left(12) == QStringLiteral("000000000000");
  QString r;
  for (int i = 0; i < 5; ++i) {
    const QString grupo = s.mid(i * 3, 3);
    if (i == 4 && !inteiroZero) {
      // The currency after a whole number of millions or billions ("DE
      // REAIS") or of thousands, then the connector before the decimals.
      if (s.mid(6, 6) == QStringLiteral("000000")) r += moeda ? QStringLiteral("DE REAIS ") : QStringLiteral(" ");
      else if (s.mid(9, 3) == QStringLiteral("000")) r += moeda ? QStringLiteral("REAIS ") : QStringLiteral(" ");
      if (s.mid(13, 2) != QStringLiteral("00")) r += QStringLiteral("E ");
    }
    // This skip has to come after the currency block: 2000000.00 has an empty decimals group and
    // still needs its "DE REAIS".
    if (grupo == QStringLiteral("000")) continue;
    const int h = grupo[0].digitValue(), t = grupo[1].digitValue(), u = grupo[2].digitValue();
    if (h > 0) {
      // The exact hundred takes no connector, while 120 goes on to "CENTO E VINTE".
      if (grupo == QStringLiteral("100")) {
        r += QStringLiteral("CEM ");
      } else {
        r += U(kCentenas[h]) + QLatin1Char(' ');
        if (grupo.mid(1) != QStringLiteral("00")) r += QStringLiteral("E ");
      }
    }
    if (t < 2) {
      const int n = t * 10 + u;
      if (n > 0) {
        // "HUM" only for a 1 that opens the whole text.
        if (n == 1 && r.isEmpty()) r = QStringLiteral("HUM ");
        else r += U(kUnidades[n]) + QLatin1Char(' ');
      }
    } else {
      r += U(kDezenas[t]) + QLatin1Char(' ');
      if (u > 0) r += QStringLiteral("E ") + U(kUnidades[u]) + QLatin1Char(' ');
    }
    // The singular needs the group to be exactly 001, so 21 still takes the plural.
    r += U(grupo == QStringLiteral("001") ? nomes[i].singular : nomes[i].plural) + QLatin1Char(' ');
  }
  return r;
}

}  // namespace extenso
}  // namespace

QString ValorPorExtenso(const QString& valor) { return extenso::Escreve(valor, true); }

QString NumeroPorExtenso(const QString& valor) { return extenso::Escreve(valor, false); }

void RegistraExtenso() { RegistraServicoExtenso({&compras::ValorPorExtenso, &compras::NumeroPorExtenso}); }

}  // namespace compras
