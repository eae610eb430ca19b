/*
 * Converts hierarchical codes between their integer form and the text shown through an edit mask.
 * For display, the number is zero-padded, its digits are laid on the parsed mask, the levels are
 * normalised so that empty ones turn blank, and the text is cut at the first blank level. In the
 * other direction, typed text is filled up to a whole code. Separately, the mask's digit runs give
 * the powers of ten that cut a code to its ancestors. The functions keep no state between calls,
 * though separators come from the regional settings.
 */
#include "base/hierarquia.h"

#include <algorithm>

#include "base/datas.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"

namespace {

struct ItemMascara {
  bool entrada = false;  // an input place; otherwise a literal
  QChar literal;
  int caixa = 0;         // 1 upper case, -1 lower case
};

struct MascaraEdicao {
  QList<ItemMascara> itens;
  bool salvaLiterais = true;
  bool reversa = false;
};

// Parses in two passes: first the end of the mask proper, then one item per place or literal. Only
// the first option after ";" is read, and "0" there means the value comes without literals; a mask
// with no options expects them.
MascaraEdicao LeMascara(const QString& mascara) {
  MascaraEdicao m;
  // The mask itself ends at the first ";" that is not escaped.
  qsizetype fim = -1;
  for (qsizetype i = 0; i < mascara.size(); ++i) {
    if (mascara[i] == QLatin1Char('\\')) {
      ++i;
      continue;
    }
    if (mascara[i] == QLatin1Char(';')) {
      fim = i;
      break;
    }
  }
  const QString corpo = fim < 0 ? mascara : mascara.left(fim);
  if (fim >= 0) {
    const QStringList opcoes = mascara.mid(fim + 1).split(QLatin1Char(';'));
    if (!opcoes.isEmpty() && opcoes[0].trimmed() == QLatin1String("0")) m.salvaLiterais = false;
  }
  int caixa = 0;
  for (qsizetype i = 0; i < corpo.size(); ++i) {
    const QChar c = corpo[i];
    switch (c.unicode()) {
      case '\\':
        // An escaped character is a literal even if it is a mask symbol; a lone backslash at the
        // end adds nothing.
        if (i + 1 < corpo.size()) m.itens.append({false, corpo[++i], 0});
        break;
      case '!':
        m.reversa = true;
        break;
      case '>':
        caixa = 1;
        break;
      case '<':
        // "<>" switches case conversion off, so it must be told apart from a plain "<", which
        // starts lower case.
        if (i + 1 < corpo.size() && corpo[i + 1] == QLatin1Char('>')) {
          caixa = 0;
          ++i;
        } else {
          caixa = -1;
        }
        break;
      // The kind of place is not kept: letters, digits and optional places all take whatever
      // character comes next.
      case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#':
        m.itens.append({true, QChar(), caixa});
        break;
      case ':':
        m.itens.append({false, os::Regional().TimeSeparator, 0});
        break;
      case '/':
        m.itens.append({false, os::Regional().DateSeparator, 0});
        break;
      case '_':
        m.itens.append({false, QLatin1Char(' '), 0});
        break;
      default:
        m.itens.append({false, c, 0});
    }
  }
  return m;
}

QChar Caixa(QChar c, int caixa) { return caixa > 0 ? c.toUpper() : caixa < 0 ? c.toLower() : c; }

// Blank or non-numeric levels count as 0, which the normaliser treats as empty. Trimming lets a
// half-filled level such as "2 " count as 2 and come back as "02".
qint64 NumeroNivel(const QString& nivel) {
  qint64 n = 0;
  return os::TryStrToInt(nivel.trimmed(), n) ? n : 0;
}

}  // namespace

QString FormataTextoMascara(const QString& mascara, const QString& valor) {
  const MascaraEdicao m = LeMascara(mascara);
  const QChar branco = QLatin1Char(' ');
  if (m.salvaLiterais) {
    // The value carries the literals: keep its characters place by place.
    QString saida;
    qsizetype v = 0;
    for (const ItemMascara& it : m.itens) {
      if (!it.entrada) {
        // A literal is skipped in the value only if it is really there, so with the mask "9.99"
        // both "1.02" and "102" give "1.02".
        if (v < valor.size() && valor[v] == it.literal) ++v;
        saida += it.literal;
      } else {
        saida += v < valor.size() ? Caixa(valor[v++], it.caixa) : branco;
      }
    }
    return saida + valor.mid(v);
  }
  if (!m.reversa) {
    QString saida;
    qsizetype v = 0;
    for (const ItemMascara& it : m.itens) {
      if (!it.entrada) saida += it.literal;
      else saida += v < valor.size() ? Caixa(valor[v++], it.caixa) : branco;
    }
    // Characters beyond the last place are appended, not lost: "1023" through "9.99;0" gives
    // "1.023".
    return saida + valor.mid(v);
  }
  QString saida;  // built from the right
  // Value and mask are both walked from their ends, so missing characters leave blanks on the
  // left: "12" through "!9.99;0" gives " .12". Surplus characters go in front of the result.
  qsizetype v = valor.size() - 1;
  for (qsizetype i = m.itens.size() - 1; i >= 0; --i) {
    const ItemMascara& it = m.itens[i];
    if (!it.entrada) saida += it.literal;
    else saida += v >= 0 ? Caixa(valor[v--], it.caixa) : branco;
  }
  std::reverse(saida.begin(), saida.end());
  return valor.left(v + 1) + saida;
}

QString NormalizaCodigoNiveis(const QString& texto, bool mantemSeparadores) {
  if (texto.isEmpty()) return QString();
  const QStringList niveis = texto.split(QLatin1Char('.'));
  QString r;
  for (qsizetype i = 0; i + 1 < niveis.size(); ++i) {
    const QString& nivel = niveis[i];
    const int largura = static_cast<int>(nivel.size());
    const qint64 numero = NumeroNivel(nivel);
    if (!mantemSeparadores) {
      r += IntToStrZero(numero, largura);
    } else if (numero != 0) {
      r += IntToStrZero(numero, largura) + QLatin1Char('.');
      // Works on everything built so far, so "0.02.0000" first gives " ." and, once level two
      // proves filled, "0.02.".
      r.replace(QLatin1Char(' '), QLatin1Char('0'));  // empty levels above a filled one
    } else {
      r += Espacos(largura) + QLatin1Char('.');
    }
  }
  const QString& ultimo = niveis.last();
  if (!ultimo.isEmpty()) {
    const int largura = static_cast<int>(ultimo.size());
    const qint64 numero = NumeroNivel(ultimo);
    // Blanks are what marks the last level as empty for the later cut: "1.02.0000" becomes "1.02."
    // and four blanks.
    if (!mantemSeparadores || numero != 0) r += IntToStrZero(numero, largura);
    else r += Espacos(largura);
  }
  // Leading blanks become zeros (the last character stays as it is).
  for (qsizetype i = 0; i + 1 < r.size(); ++i) {
    if (r[i] == QLatin1Char(' ')) r[i] = QLatin1Char('0');
    else if (r[i] != QLatin1Char('.')) break;
  }
  // A code has no digits below an empty level.
  const qsizetype vazio = r.indexOf(QStringLiteral(". "));
  // Example: "1.00.0003" stands here as "1.", two blanks and ".0003". A digit follows the blank
  // level, so everything from there on is zeroed, giving "1.00.0000". With no digit after it, the
  // blanks stay for the cut.
  if (vazio >= 0) {
    bool temDigito = false;
    for (qsizetype i = vazio + 1; i < r.size() && !temDigito; ++i) temDigito = r[i].isDigit();
    if (temDigito)
      for (qsizetype i = vazio; i < r.size(); ++i)
        if (r[i] != QLatin1Char('.')) r[i] = QLatin1Char('0');
  }
  return r;
}

QString AplicaMascaraCodigo(const QString& codigo, const QString& mascara, bool soDigitos) {
  // Only "9" places count here, not "a": "102" with "9.99.9999;0" is filled to "1020000".
  if (soDigitos) return PreencheDireita(codigo, static_cast<int>(mascara.count(QLatin1Char('9'))), QLatin1Char('0'));
  return NormalizaCodigoNiveis(FormataTextoMascara(mascara, codigo), true);
}

QString TiraNiveisVazios(const QString& texto) { return CortaNiveisVazios(texto); }

int ContaDigitosMascara(const QString& mascara) { return ContaPosicoesMascara(mascara); }

QString FormataCodigoHierarquico(qint64 codigo, int largura, const QString& mascara) {
  // Zero needs its own exit: under "9.99.9999;0" the normaliser would turn the leading blanks into
  // "0.00.000 ", where no blank level is left to cut at.
  if (codigo == 0) return QStringLiteral("0");
  return TiraNiveisVazios(AplicaMascaraCodigo(IntToStrZero(codigo, largura), mascara, false));
}

// The list first holds the digit count of each level, then is overwritten from the deepest level
// up. "9.99.9999;0" with `ultimo` 2 gives 1, 2, 4 and then 10000000, 1000000, 10000. Entries past
// the mask's last level become 1, and a negative `ultimo` leaves the list alone.
void CalculaDivisoresMascara(const QString& mascara, QList<qint64>& divisores, int ultimo) {
  if (ultimo < 0) return;
  if (divisores.size() < ultimo + 1) divisores.resize(ultimo + 1);
  for (int i = 0; i <= ultimo; ++i) divisores[i] = 0;
  int indice = 0;
  int corrida = 0;
  auto fecha = [&] {
    // The test for an empty run keeps an escaped separator, two characters in the mask, from
    // counting as an extra level.
    if (corrida > 0 && indice <= ultimo) divisores[indice++] = corrida;
    corrida = 0;
  };
  for (QChar c : mascara) {
    if (c == QLatin1Char('9') || c == QLatin1Char('a')) ++corrida;
    else fecha();
  }
  fecha();
  QString texto = QStringLiteral("1");
  for (int i = ultimo; i >= 0; --i) {
    texto += Replica(QLatin1Char('0'), static_cast<int>(divisores[i]));
    // The text is "1" plus the zeros, so 10 characters are exactly 9 digits. The list is already
    // partly overwritten when this raises.
    if (texto.size() > 10)
      throw Exception(QStringLiteral("Máscara [%1] configurada com valor maior que o permitido.\r\n"
                                     "O máximo permitido são 9 dígitos válidos.\r\n"
                                     "Exemplo válido: \"9\\.999\\.999\\.99;0\"\r\n"
                                     "Exemplo inválido: \"99\\.999\\.999\\.99;0\"")
                          .arg(mascara));
    divisores[i] = texto.toLongLong();
  }
}

qint64 CodigoDigitado(const QString& texto, const QString& mascara, int largura) {
  // Where the first level ends, as the mask shows it (escapes dropped).
  QString visivel = mascara;
  visivel.remove(QLatin1Char('\\'));
  const int p = static_cast<int>(visivel.indexOf(QLatin1Char('.'))) + 1;
  // p is the 1-based place of the first separator: 2 for a one-digit first level, 0 when there is
  // none. Both read the text whole.
  if (p <= 2) return os::StrToInt(texto);
  qint64 valor = 0;
  if (!os::TryStrToInt(texto, valor)) valor = 0;
  const QString n = QString::number(valor);
  // For "99.99.999;0" and width 7 the limit is 7 - 3 + 2 = 6 digits: "1020003" is returned as it
  // is, while "12" goes on to be filled to 1200000.
  if (n.size() > largura - p + 2) return valor;
  if (p == 3) return os::StrToInt(PreencheDireita(n, largura, QLatin1Char('0')));
  // Fills the typed text and not the parsed number, so leading zeros keep their place: with
  // "999.99;0" and width 5, "012" becomes "01200", that is 1200, where "12" would give 12000.
  return os::StrToInt(PreencheDireita(texto, largura, QLatin1Char('0')));
}
