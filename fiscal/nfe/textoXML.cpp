// The text routines with which the NF-e XML is written.
#include "base/dadosforms.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"

// Turns values of a note into text the XML can carry: it filters and escapes text, formats numbers
// and dates, wraps long lines and maps codes. The optional-tag methods take a pattern with a
// placeholder and give an empty string when there is no value, so that a caller can append the
// result unchecked. LimpaTextoCodigo and TagTextoOpcional pass their text through EscapaXML, which
// must run once per text, because a second pass would turn "&amp;" into "&amp;amp;".
// TagValorOpcional changes the shared regional settings while it formats and puts them back on
// both ways out.
QString TdmNFEFiscal::EscapaXML(const QString& texto) {
  QString t = TiraAcentos(texto.trimmed());
  // The ampersand goes first: replaced after "<", it would also catch the "&" of "&lt;" and give
  // "&amp;lt;".
  t.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  t.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  t.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  t.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
  t.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
  QString r;
  r.reserve(t.size());
  for (QChar c : t) {
    const char16_t u = c.unicode();
    // Signs the documents may not carry, and the control characters, which
    // would make the XML invalid (tab stays; line breaks become blanks).
    if (u == 0xB9 || u == 0xB2 || u == 0xB3 || u == 0xA3 || u == 0xA2 || u == 0xAC || u == 0xA7) continue;
    if (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') continue;
    if (u == 0xAA || u == 0xBA || u == 0xB0) {
      r += QLatin1Char('.');
      continue;
    }
    // CR LF gives two blanks here; the loop after this one joins runs of blanks into one.
    if (u == u'\r' || u == u'\n') {
      r += QLatin1Char(' ');
      continue;
    }
    r += c;
  }
  while (r.contains(QStringLiteral("  "))) r.replace(QStringLiteral("  "), QStringLiteral(" "));
  return r;
}

// With code 0 the angle brackets are dropped before escaping, with another code they are escaped:
// "<A>" gives "A" for 0 and "&lt;A&gt;" for 5.
QString TdmNFEFiscal::LimpaTextoCodigo(qint64 codigo, const QString& texto) {
  QString t = texto;
  if (codigo == 0) t.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
  return EscapaXML(t);
}

QString TdmNFEFiscal::TagTextoOpcional(const QString& formato, const QString& texto) {
  if (texto.trimmed().isEmpty()) return QString();
  return QString(formato).replace(QStringLiteral("%s"), EscapaXML(texto));
}

QString TdmNFEFiscal::TagValorOpcional(const QString& formato, const QString& mascara, double valor) {
  // Written as a negation so that a NaN is left out too, together with zero and negative values.
  if (!(valor > 0)) return QString();
  // Numbers in the XML use "." as decimal separator.
  os::FormatSettings& regional = os::Regional();
  // Must be a copy, since the next lines change the settings through the reference.
  const os::FormatSettings antes = regional;
  regional.DecimalSeparator = QLatin1Char('.');
  regional.ThousandSeparator = QLatin1Char(',');
  QString numero;
  try {
    numero = os::FormatFloat(mascara, valor);
  } catch (...) {
    // Without this, a failed format would leave the rest of the program writing numbers with the
    // XML separators.
    regional = antes;
    throw;
  }
  regional = antes;
  return QString(formato).replace(QStringLiteral("%s"), numero);
}

QString TdmNFEFiscal::TagInteiroOpcional(const QString& formato, qint64 valor) {
  if (valor <= 0) return QString();
  QString f = formato;
  // A pattern may hold "%d" or "%s"; when it has a "%d", only that placeholder is filled.
  if (f.contains(QStringLiteral("%d"))) return f.replace(QStringLiteral("%d"), QString::number(valor));
  return f.replace(QStringLiteral("%s"), QString::number(valor));
}

QString TdmNFEFiscal::SoDigitos(const QString& texto) {
  QString r;
  for (QChar c : texto)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) r += c;
  return r;
}

QString TdmNFEFiscal::FormataIE(const QString& inscricao, const QString& tipo) {
  const QString t = inscricao.trimmed();
  // An exempt registration is returned as typed, in any letter case, before the filter and the
  // length checks below.
  if (t.toUpper().contains(QStringLiteral("ISENTO"))) return t;
  QString r;
  for (QChar c : t)
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('P') || c == QLatin1Char('R') ||
        c == QLatin1Char('p') || c == QLatin1Char('r'))
      r += c;
  // The issuer's rule differs from the others: an empty registration becomes "0" and a single
  // character is accepted.
  if (tipo == QLatin1String("EMIT")) {
    if (r.isEmpty()) r = QStringLiteral("0");
    if (r.size() > 14)
      throw Exception(
          QStringLiteral("Inscrição Estadual do Emitente está inválida, deve ser vazia ou possuir de 1 a 14 caracteres."));
    return r;
  }
  // An empty registration is valid here; a single character or more than 14 is not. For a tipo
  // other than the three tested below, the text is returned whatever its length.
  const bool invalida = r.size() == 1 || r.size() > 14;
  if (!invalida) return r;
  if (tipo == QLatin1String("DEST"))
    throw Exception(QStringLiteral(
        "Inscrição Estadual do Destinatário está inválida, deve ser vazia ou possuir de 2 a 14 caracteres."));
  if (tipo == QLatin1String("TRANSP"))
    throw Exception(QStringLiteral(
        "Inscrição Estadual da Transportadora está inválida, deve ser vazia ou possuir de 2 a 14 caracteres."));
  if (tipo == QLatin1String("ST"))
    throw Exception(QStringLiteral("Inscrição Estadual da substituição tributária está inválida, deve ser vazia ou "
                                   "possuir de 2 a 14 caracteres."));
  return r;
}

// Replaces the lines kept in LinhasQuebradas; the width is the sum of the two width fields.
void TdmNFEFiscal::QuebraLinhas(const QStringList& linhas) {
  LinhasQuebradas = QuebraTexto(linhas, LarguraDescricao + LarguraExtra);
}

// Wraps each line at blanks and cuts inside a word only when no blank fits. With width 10,
// "PARAFUSO SEXTAVADO" gives "PARAFUSO" and "SEXTAVADO". A width of zero or less means no
// wrapping.
QStringList TdmNFEFiscal::QuebraTexto(const QStringList& linhas, int largura) {
  QStringList r;
  for (const QString& linha : linhas) {
    if (linha.isEmpty()) continue;
    QString texto = linha;
    do {
      texto = texto.trimmed();
      if (largura <= 0 || texto.size() <= largura) {
        r << texto;
        break;
      }
      qsizetype corte = largura;
      // The text is longer than the width here, so this index exists. A blank right after the
      // width means that the last word ends exactly there and no search for an earlier blank is
      // needed.
      if (texto.at(largura) != QLatin1Char(' ')) {
        const qsizetype branco = texto.left(largura).lastIndexOf(QLatin1Char(' '));
        if (branco > 0) corte = branco;
      }
      r << texto.left(corte).trimmed();
      // The cut is at least 1, so the rest gets shorter on each turn and the loop ends.
      texto = texto.mid(corte);
    } while (!texto.trimmed().isEmpty());
  }
  return r;
}

QString TdmNFEFiscal::IndicadorPagamento(int subTipoVenda) {
  if (subTipoVenda == 1) return QStringLiteral("0");
  if (subTipoVenda == 2) return QStringLiteral("1");
  return QStringLiteral("2");
}

QString TdmNFEFiscal::FinalidadeNFe(const QString& nfeTop) {
  // Blanks around the letter are ignored but its case is not: "n" gives an empty string, like an
  // unknown letter.
  const QString t = nfeTop.trimmed();
  if (t == QLatin1String("N")) return QStringLiteral("1");
  if (t == QLatin1String("C")) return QStringLiteral("2");
  if (t == QLatin1String("A")) return QStringLiteral("3");
  return QString();
}

QDateTime TdmNFEFiscal::DataHoraRecebimento(const QString& texto) {
  // Characters 9-10, 6-7, 1-4 and 12-19: day, month, year and the time.
  if (texto.size() < 19) return QDateTime();
  // Whatever follows character 19, such as a zone offset, is ignored: the result is the clock time
  // as written. Text that is not a number becomes 0 and fails the validity check.
  const QDate d(texto.mid(0, 4).toInt(), texto.mid(5, 2).toInt(), texto.mid(8, 2).toInt());
  const QTime t = QTime::fromString(texto.mid(11, 8), QStringLiteral("HH:mm:ss"));
  if (!d.isValid() || !t.isValid()) return QDateTime();
  return QDateTime(d, t);
}

QString TdmNFEFiscal::TextoDataHora(const QDateTime& dh) {
  return dh.isValid() ? os::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), os::FromQDateTime(dh)) : QString();
}
