/*
 * Turns numbers and texts into strings laid out by a picture. ResolveMascara and
 * AplicaMascaraDigitos place a text character by character from the right, while Transforma
 * rewrites a picture as a FormatFloat mask for numbers and hands texts to ResolveMascara.
 * FormataValorLargura sits on top of Transforma and shortens the picture until the number fits. A
 * "*" in the result is the overflow signal between them, so what Transforma returns for a number
 * that is too wide also steers that loop. No state is kept between calls.
 */
#include "base/mascaras.h"

#include <algorithm>
#include <cmath>

#include "base/conversoes.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"

namespace {

const QChar kBranco = QLatin1Char(' ');

// The stored type decides, not the content: a QString holding "12" is a text and takes the text
// path of Transforma.
bool EhNumeroVariant(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

bool EhTextoVariant(const QVariant& v) { return v.typeId() == QMetaType::QString; }

[[noreturn]] void Incompativeis() { throw Exception(QStringLiteral("Tipo de valor e máscara incompatíveis!")); }

}  // namespace

// With "99/99" the value "123" gives "01/23": 3 and 2 fill the right places, the slash is copied,
// 1 follows, and the first "9" shows "0" because v has already dropped below zero.
QString ResolveMascara(const QString& mascara, const QString& valor) {
  qsizetype m = mascara.size() - 1;
  qsizetype v = valor.size() - 1;
  QString saida;  // collected from the right
  while (m >= 0) {
    const QChar c = mascara[m];
    if (v < 0) {
      saida += c == QLatin1Char('9') ? QLatin1Char('0') : kBranco;
      // A quoted literal is one place: its quotes add no blanks.
      m -= c == QLatin1Char('"') ? 3 : 1;
      continue;
    }
    switch (c.unicode()) {
      case ' ':
      case ',':
      case '-':
      case '.':
      case '/':
        saida += c;
        --m;
        break;
      case '!':
      case '9':
        saida += valor[v];
        --v;
        --m;
        break;
      case '"':
        // Closing quote of a one-character literal.
        if (m >= 1) saida += mascara[m - 1];
        // Steps over the closing quote, the character and the opening quote at once.
        m -= 3;
        break;
      default:
        throw Exception(QStringLiteral("Erro na resolução da máscara!"));
    }
  }
  if (v >= 0) return QStringLiteral("*");
  std::reverse(saida.begin(), saida.end());
  return saida;
}

QString MascaraTexto(const QString& valor, const QString& mascara) { return ResolveMascara(mascara, valor); }

QString Transforma(const QVariant& valor, const QString& mascara) {
  if (mascara.contains(QLatin1String("@!"))) {
    // The width is read from the third character on, so "@!" has to open the picture: "@! 10" pads
    // to 10.
    const int largura = static_cast<int>(os::StrToInt(mascara.mid(2).trimmed()));
    if (!EhTextoVariant(valor)) Incompativeis();
    return PreencheEsquerda(valor.toString(), largura, kBranco);
  }
  if (mascara.contains(QLatin1Char('!')) && !mascara.contains(QLatin1Char('@'))) {
    if (!EhTextoVariant(valor)) Incompativeis();
    return PreencheEsquerda(valor.toString(), static_cast<int>(mascara.size()), kBranco);
  }
  const bool europeu = mascara.contains(QLatin1String("@E")) && !mascara.contains(QLatin1String("@EZ"));
  QString figura = mascara;
  // Longer prefixes go first: removing "@E" from "@EZ" would leave a "Z" behind, and a blank left
  // over would count in the width.
  for (const char* prefixo : {"@EZ ", "@E ", "@R ", "@EZ", "@E", "@R"}) figura.remove(QLatin1String(prefixo));
  const int largura = static_cast<int>(figura.size());

  // "@E 999,999.99" becomes "###,##0.00" with a width of 10; "@EZ" over the same figure gives
  // "###,###.##", which forces no digit.
  QString formato;
  bool viuPonto = false;
  for (QChar c : figura) {
    switch (c.unicode()) {
      case '9':
        formato += (europeu && viuPonto) ? QLatin1Char('0') : QLatin1Char('#');
        break;
      case '.':
        if (europeu) {
          // The place before the point is forced, so 0.5 keeps a zero in front of its decimals.
          if (!formato.isEmpty()) formato[formato.size() - 1] = QLatin1Char('0');
          viuPonto = true;
        }
        formato += QLatin1Char('.');
        break;
      case '#':
      case '0':
      case '!':
      case ',':
        formato += c;
        break;
      default:
        // Literals are quoted for FormatFloat and ResolveMascara alike. The width was taken from
        // figura, so these quotes do not count in it.
        formato += QLatin1Char('"');
        formato += c;
        formato += QLatin1Char('"');
    }
  }

  if (EhNumeroVariant(valor)) {
    const QString texto = os::FormatFloat(formato, valor.toDouble());
    // A number wider than its picture would lose digits: mark the field.
    if (texto.size() > largura) return Replica(QLatin1Char('*'), largura);
    return PreencheEsquerda(texto, largura, kBranco);
  }
  // "@R !!/!!" over "ABCD" arrives here as !!"/"!! and gives "AB/CD".
  if (EhTextoVariant(valor)) return PreencheDireita(ResolveMascara(formato, valor.toString()), largura, kBranco);
  // Reached by values that are neither number nor text, such as an invalid variant: the result is
  // empty and not padded.
  return QString();
}

// 1234567 under "9999,999" in width 8 needs nine characters with its two separators. Removing the
// one separator of the picture leaves "9999999", which the number fills exactly. Modes other than
// "S" and "Z" keep the decimals and use no prefix.
QString FormataValorLargura(const QString& mascara, int largura, QChar modo, double valor) {
  if (modo.unicode() == 0) modo = QLatin1Char('S');
  auto corta = [largura](const QString& m) {
    QString r = CopiaDireita(m, largura);
    if (r.startsWith(QLatin1Char(','))) r[0] = kBranco;
    return r;
  };
  QString figura = corta(mascara);
  // The trials carry no "@E", so decimals are optional places and a whole number spends no width
  // on them.
  QString texto = Transforma(valor, figura);
  const bool temFracao = std::trunc(valor) != valor;
  while (texto.contains(QLatin1Char('*'))) {
    int corteDecimal = 0;
    if ((modo == QLatin1Char('S') || modo == QLatin1Char('Z')) && temFracao)
      corteDecimal = static_cast<int>(figura.indexOf(QLatin1Char('.'))) + 1;
    const int separador = UltimaPosicao(QStringLiteral(","), figura);
    // Nothing is left to remove. Every other pass shortens figura by one character, so the loop
    // ends.
    if (corteDecimal == 0 && separador == 0) break;
    if (corteDecimal > 0) figura.chop(1);
    else figura.remove(separador - 1, 1);
    texto = Transforma(valor, figura);
  }
  figura = corta(figura);
  QString prefixo;
  // The prefix can widen the text again: 1234 passes the trial under "999.99", but fixed decimals
  // make it seven characters in six places. Hence the second test for "*" below.
  if (modo == QLatin1Char('S')) prefixo = QStringLiteral("@E ");
  else if (modo == QLatin1Char('Z')) prefixo = QStringLiteral("@EZ ");
  texto = Transforma(valor, prefixo + figura);
  // Still too wide: the whole field shows the overflow.
  if (texto.contains(QLatin1Char('*')) && largura > 0) return Replica(QLatin1Char('*'), largura);
  return texto;
}

int UltimaPosicao(const QString& procura, const QString& texto) {
  // lastIndexOf would find an empty text near the end and report a position.
  if (procura.isEmpty()) return 0;
  return static_cast<int>(texto.lastIndexOf(procura)) + 1;
}

QString FormataNumeroLargura(const QString& mascara, double valor) {
  const QString texto = os::FormatFloat(mascara, valor);
  const int largura = static_cast<int>(mascara.size() - mascara.count(QLatin1Char('"')));
  // Only pads: a wider number is returned whole. "#,0.00" counts six places, so 1.5 gets two
  // blanks in front.
  if (texto.size() < largura) return Espacos(largura - static_cast<int>(texto.size())) + texto;
  return texto;
}

QString MascaraDecimais(int decimais) {
  if (decimais == 0) return QStringLiteral("#,0");
  return QStringLiteral("#,0.") + Replica(QLatin1Char('0'), decimais);
}

QString AplicaMascaraDigitos(const QString& mascara, const QString& texto) {
  // Places that are never filled stay blank, and the result has the length of the mask whatever
  // the text.
  QString saida(mascara.size(), kBranco);
  qsizetype t = texto.size() - 1;
  qsizetype m = mascara.size() - 1;
  while (m >= 0) {
    const QChar c = mascara[m];
    if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('-') || c == QLatin1Char('.')) {
      saida[m] = c;
      --m;
      continue;
    }
    if (t < 0) {
      // The text is used up: "0" places show "0", the others stay blank.
      if (c == QLatin1Char('0')) saida[m] = QLatin1Char('0');
      --m;
      continue;
    }
    const QChar x = texto[t];
    if (c == QLatin1Char('0')) {
      if (conv::EhDigito(x)) {
        saida[m] = x;
        --t;
        --m;
      } else if (x == kBranco) {
        // A blank in the text is skipped without using up the place.
        --t;
      } else {
        // The character is not consumed: it stays current for the next place to the left.
        saida[m] = QLatin1Char('0');
        --m;
      }
    } else if (c == QLatin1Char('9')) {
      if (conv::EhDigito(x)) {
        saida[m] = x;
        --t;
      }
      --m;
    } else {
      saida[m] = x;
      --t;
      --m;
    }
  }
  return saida;
}
