/*
 * Turns RTF markup into plain text in one pass from left to right. An opening brace pushes a copy
 * of the current group's state and a closing brace pops it, so a setting made inside a group ends
 * with that group. Whatever may become output goes through one lambda, which drops it while
 * fallback characters are being skipped or the group is ignored. The two helpers recognise
 * destination words and read hex digits for that loop.
 */
#include "print/frmRich.h"

#include <QList>
#include <QSet>

#include "platform/os/Codec.h"

namespace {
struct RichGrupo {
  bool ignora = false;  // a destination whose text is not the document's
  int uc = 1;           // fallback characters after a \u character
};

bool RichDestinoIgnorado(const QString& palavra) {
  static const QSet<QString> destinos{
      QStringLiteral("fonttbl"),    QStringLiteral("colortbl"),  QStringLiteral("stylesheet"),
      QStringLiteral("info"),       QStringLiteral("pict"),      QStringLiteral("header"),
      QStringLiteral("headerl"),    QStringLiteral("headerr"),   QStringLiteral("headerf"),
      QStringLiteral("footer"),     QStringLiteral("footerl"),   QStringLiteral("footerr"),
      QStringLiteral("footerf"),    QStringLiteral("object"),    QStringLiteral("themedata"),
      QStringLiteral("colorschememapping"), QStringLiteral("latentstyles"), QStringLiteral("datastore"),
      QStringLiteral("listtable"),  QStringLiteral("listoverridetable"), QStringLiteral("rsidtbl"),
      QStringLiteral("generator"),  QStringLiteral("xmlnstbl"),  QStringLiteral("fldinst"),
      QStringLiteral("filetbl"),    QStringLiteral("revtbl"),    QStringLiteral("pgdsctbl"),
      QStringLiteral("operator"),   QStringLiteral("author"),    QStringLiteral("title")};
  return destinos.contains(palavra);
}

// Answers -1 for a character that is no hex digit, so the caller can tell it from the digit 0.
int RichHex(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}
}  // namespace

QString TextoDeRtf(const QString& rtf) {
  QString saida;
  // The first entry stands for text outside any brace, so last() always has an entry to read.
  QList<RichGrupo> pilha{RichGrupo()};
  int pular = 0;  // fallback characters still to skip after \u
  auto emite = [&](const QString& texto) {
    if (pular > 0) {
      --pular;
      return;
    }
    if (!pilha.last().ignora) saida += texto;
  };
  const qsizetype n = rtf.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = rtf.at(i);
    if (c == QLatin1Char('{')) {
      pilha.append(pilha.last());
      // A brace ends the skip, so a short fallback does not swallow text beyond its group.
      pular = 0;
      continue;
    }
    if (c == QLatin1Char('}')) {
      if (pilha.size() > 1) pilha.removeLast();
      pular = 0;
      continue;
    }
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) continue;
    if (c != QLatin1Char('\\')) {
      emite(QString(c));
      continue;
    }
    if (++i >= n) break;
    const QChar d = rtf.at(i);
    if (d == QLatin1Char('\\') || d == QLatin1Char('{') || d == QLatin1Char('}')) {
      emite(QString(d));
    } else if (d == QLatin1Char('\'')) {
      // For "\'e9" the digits are 14 and 9, and 14 * 16 + 9 = 233, which is "é" in Windows-1252.
      const int alto = i + 1 < n ? RichHex(rtf.at(i + 1)) : -1;
      const int baixo = i + 2 < n ? RichHex(rtf.at(i + 2)) : -1;
      if (alto >= 0 && baixo >= 0) {
        i += 2;
        emite(os::FromCp1252(QByteArray(1, static_cast<char>(alto * 16 + baixo))));
      }
    } else if (d == QLatin1Char('*')) {
      // Nested groups copy the flag; the closing brace brings back the outer state.
      pilha.last().ignora = true;
    } else if (d == QLatin1Char('~')) {
      emite(QStringLiteral(" "));
    } else if (d == QLatin1Char('_')) {
      emite(QStringLiteral("-"));
    } else if (d == QLatin1Char('\r') || d == QLatin1Char('\n')) {
      emite(QStringLiteral("\r\n"));
    } else if (d.isLetter() && d.unicode() < 128) {
      qsizetype j = i;
      while (j < n && rtf.at(j).unicode() < 128 && rtf.at(j).isLetter()) ++j;
      const QString palavra = rtf.mid(i, j - i);
      qsizetype k = j;
      if (k < n && rtf.at(k) == QLatin1Char('-')) ++k;
      while (k < n && rtf.at(k).isDigit()) ++k;
      bool temNumero = k > j && rtf.at(k - 1).isDigit();
      const int numero = temNumero ? rtf.mid(j, k - j).toInt() : 0;
      if (k < n && rtf.at(k) == QLatin1Char(' ')) ++k;  // the delimiter belongs to the word
      // The loop's own ++i then lands on the first character after the word.
      i = k - 1;
      if (palavra == QLatin1String("par") || palavra == QLatin1String("line")) emite(QStringLiteral("\r\n"));
      else if (palavra == QLatin1String("tab")) emite(QStringLiteral("\t"));
      else if (palavra == QLatin1String("emdash")) emite(QString(QChar(0x2014)));
      else if (palavra == QLatin1String("endash")) emite(QString(QChar(0x2013)));
      else if (palavra == QLatin1String("bullet")) emite(QString(QChar(0x2022)));
      else if (palavra == QLatin1String("lquote")) emite(QString(QChar(0x2018)));
      else if (palavra == QLatin1String("rquote")) emite(QString(QChar(0x2019)));
      else if (palavra == QLatin1String("ldblquote")) emite(QString(QChar(0x201C)));
      else if (palavra == QLatin1String("rdblquote")) emite(QString(QChar(0x201D)));
      else if (palavra == QLatin1String("uc")) pilha.last().uc = numero;
      else if (palavra == QLatin1String("u") && temNumero) {
        // RTF writes N as a signed 16-bit number: -4064 becomes -4064 + 65536 = 61472.
        emite(QString(QChar(static_cast<char16_t>(numero < 0 ? numero + 65536 : numero))));
        // Set after the call above, which would otherwise skip the Unicode character itself.
        pular = pilha.last().uc;
      } else if (RichDestinoIgnorado(palavra)) pilha.last().ignora = true;
    }
  }
  while (saida.endsWith(QLatin1String("\r\n"))) saida.chop(2);
  return saida;
}
