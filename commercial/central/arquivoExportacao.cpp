/*
 * Turns column values into the tagged lines of an export file and such lines back into column
 * values. On the way out TextoValor makes the text of one value, the caller gathers the texts in
 * blocks, and Arquivo joins the blocks into bytes. On the way in LinhasArquivo decodes and splits
 * the bytes, LeLinhas rebuilds the blocks and ValorColuna converts each text, for which it needs
 * the FormaAtual that LeLinhas found. A null QString stands for a null column throughout the
 * writing side, while an empty one is a real value, so the two must not be mixed up.
 */
#include "commercial/central/arquivoExportacao.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QTime>

#include "platform/Exception.h"
#include "platform/num/Decimal.h"
#include "platform/os/Codec.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace {
namespace arquivoExportacao {

// Writer and reader share these markers, so a change here also changes which existing files can be
// read. The field marker is 13 characters long, the number LeLinhas uses as the start of a name.
const QString kAbreTabela = QStringLiteral("<TABELA name=\"");
const QString kFechaTabela = QStringLiteral("</TABELA>");
const QString kCampo = QStringLiteral("<CAMPO name=\"");
const QString kMarcaValor = QStringLiteral("\" value=\"");
const QString kFimCampo = QStringLiteral("\"/>");

// Escaping the quote keeps a value from closing its own field: a"/>b is written as a&quot;/&gt;b.
// Line breaks must become references because the reader splits the file at LF before it looks for
// fields.
QString Escapa(const QString& v) {
  QString r;
  r.reserve(v.size());
  for (const QChar c : v) {
    switch (c.unicode()) {
      case '&': r += QStringLiteral("&amp;"); break;
      case '<': r += QStringLiteral("&lt;"); break;
      case '>': r += QStringLiteral("&gt;"); break;
      case '"': r += QStringLiteral("&quot;"); break;
      case '\'': r += QStringLiteral("&apos;"); break;
      case '\r': r += QStringLiteral("&#13;"); break;
      case '\n': r += QStringLiteral("&#10;"); break;
      case '\t': r += QStringLiteral("&#9;"); break;
      default: r += c;
    }
  }
  return r;
}

// One pass from left to right, so decoded text is not decoded again: &amp;lt; becomes &lt; and
// stays that way.
QString Desescapa(const QString& v) {
  if (!v.contains(QLatin1Char('&'))) return v;
  QString r;
  r.reserve(v.size());
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (v[i] != QLatin1Char('&')) {
      r += v[i];
      continue;
    }
    const qsizetype fim = v.indexOf(QLatin1Char(';'), i);
    if (fim < 0) {
      r += v.mid(i);
      break;
    }
    const QString ent = v.mid(i + 1, fim - i - 1);
    QString c;
    if (ent == QLatin1String("amp")) c = QStringLiteral("&");
    else if (ent == QLatin1String("lt")) c = QStringLiteral("<");
    else if (ent == QLatin1String("gt")) c = QStringLiteral(">");
    else if (ent == QLatin1String("quot")) c = QStringLiteral("\"");
    else if (ent == QLatin1String("apos")) c = QStringLiteral("'");
    else if (ent.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      // Both decimal and hexadecimal references are read, although Escapa writes decimal ones.
      const uint cp = ent.startsWith(QLatin1String("#x")) ? ent.mid(2).toUInt(&ok, 16) : ent.mid(1).toUInt(&ok, 10);
      if (ok) c = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
    }
    if (c.isNull()) {  // not an entity of ours: kept as it stands
      // Just the ampersand is copied and the scan goes on behind it. In "a & b &lt;" the first
      // ampersand pairs with the far semicolon and is no entity, yet the &lt; after it is still
      // decoded.
      r += v[i];
      continue;
    }
    r += c;
    i = fim;
  }
  return r;
}

bool Numerico(db::FieldType t) {
  return t == db::FieldType::Float || t == db::FieldType::BCD;
}
bool Inteiro(db::FieldType t) {
  return t == db::FieldType::SmallInt || t == db::FieldType::Integer || t == db::FieldType::LargeInt;
}

// Being noreturn, it lets callers use the parsed value right after their check. The message quotes
// the text as it stood in the file, blanks included.
[[noreturn]] void Invalido(const QString& texto) {
  throw Exception(QStringLiteral("Valor inválido no arquivo: \"%1\".").arg(texto));
}

}  // namespace arquivoExportacao
}  // namespace

namespace exportacao {

using namespace arquivoExportacao;

// Names match in any letter case, and when a column is repeated in the block the first one wins.
QString TBloco::Valor(const QString& nome) const {
  for (const TCampo& c : Campos)
    if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0) return c.Valor;
  return QString();
}

QString Declaracao() { return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"); }

QString TextoValor(const QVariant& valor, db::FieldType tipo) {
  if (!valor.isValid() || valor.isNull()) return QString();
  switch (valor.typeId()) {
    case QMetaType::QDate: return valor.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return valor.toTime().toString(Qt::ISODateWithMs);
    // Milliseconds are written only when they are not zero, and a Date column drops the time part
    // even if the driver delivered a moment.
    case QMetaType::QDateTime: {
      const QDateTime d = valor.toDateTime();
      if (tipo == db::FieldType::Date) return d.date().toString(Qt::ISODate);
      return d.time().msec() ? d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                             : d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float: return num::Decimal::De(valor.toDouble()).Texto();
    case QMetaType::QByteArray:
      // Base64 applies to Blob columns alone, the counterpart of the decoding in ValorColuna;
      // bytes of another column type go on to the plain text conversion below.
      if (tipo == db::FieldType::Blob) return QString::fromLatin1(valor.toByteArray().toBase64());
      break;
    default: break;
  }
  if (Numerico(tipo)) {
    // Decimal columns may come as text from the driver: kept exact.
    if (const auto d = num::Decimal::DeTexto(valor.toString().trimmed())) return d->Texto();
  }
  QString r = valor.toString();
  // A value that is not null but yields a null string is turned into an empty one, or LinhasBloco
  // would drop the line and the column would seem null.
  return r.isNull() ? QStringLiteral("") : r;
}

QStringList LinhasBloco(const TBloco& bloco) {
  QStringList l;
  l << kAbreTabela + bloco.Tabela + QStringLiteral("\">");
  for (const TCampo& c : bloco.Campos)
    if (!c.Valor.isNull()) l << kCampo + c.Nome + kMarcaValor + Escapa(c.Valor) + kFimCampo;
  l << kFechaTabela;
  return l;
}

QByteArray Arquivo(const QList<TBloco>& blocos) {
  QStringList linhas{Declaracao()};
  for (const TBloco& b : blocos) linhas << LinhasBloco(b);
  return (linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

QStringList LinhasArquivo(const QByteArray& bytes) {
  QByteArray b = bytes;
  // The mark must go before the test for the declaration, or a UTF-8 file that begins with one
  // would be decoded as Windows-1252.
  if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
  const QString texto = b.startsWith("<?xml") ? QString::fromUtf8(b) : os::FromCp1252(b);
  QStringList linhas = texto.split(QLatin1Char('\n'));
  for (QString& l : linhas)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  // Arquivo ends the last line with CR LF too, which leaves one empty piece after the split; just
  // that one is removed.
  if (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();
  return linhas;
}

TLeitura LeLinhas(const QStringList& linhas) {
  TLeitura r;
  r.FormaAtual = !linhas.isEmpty() && linhas.first().startsWith(QLatin1String("<?xml"));
  // Points into r.Blocos, whose elements may move on append; it is set anew straight after each
  // append and so stays valid.
  TBloco* atual = nullptr;
  for (const QString& l : linhas) {
    if (l.startsWith(kAbreTabela) && l.endsWith(QLatin1String("\">"))) {
      // For <TABELA name="TGFPAR"> of 22 characters, the 14 of the marker and the 2 of the ending
      // leave the 6 of the name.
      r.Blocos.append(TBloco{l.mid(kAbreTabela.size(), l.size() - kAbreTabela.size() - 2), {}});
      atual = &r.Blocos.last();
      continue;
    }
    if (!atual) continue;
    if (l == kFechaTabela) {
      atual = nullptr;
      continue;
    }
    if (!l.startsWith(QLatin1String("<CAMPO"))) continue;
    // The name from the fourteenth character, the value after its marker.
    const qsizetype marca = l.indexOf(kMarcaValor, 13);
    if (marca < 0) continue;
    const qsizetype inicio = marca + kMarcaValor.size();
    const qsizetype fim = l.indexOf(kFimCampo, inicio);
    // A field line without its ending gives the rest of the line as the value.
    const QString valor = fim < 0 ? l.mid(inicio) : l.mid(inicio, fim - inicio);
    atual->Campos.append(TCampo{l.mid(13, marca - 13), r.FormaAtual ? Desescapa(valor) : valor});
  }
  return r;
}

// Text columns get their text back untrimmed, as blanks may belong to the value; the other kinds
// are parsed from the trimmed copy.
QVariant ValorColuna(const QString& texto, db::FieldType tipo, bool formaAtual) {
  const QString t = texto.trimmed();
  const bool textual = tipo == db::FieldType::String || tipo == db::FieldType::FixedChar ||
                       tipo == db::FieldType::Memo || tipo == db::FieldType::Unknown;
  if (textual) return texto;
  if (t.isEmpty()) return QVariant();
  if (Inteiro(tipo)) {
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok) Invalido(texto);
    return v;
  }
  if (Numerico(tipo)) {
    const auto d = formaAtual ? num::Decimal::DeTexto(t) : num::Decimal::DeTextoRegional(t);
    if (!d) Invalido(texto);
    // The number is handed on as decimal text, not as a double, so that no digits are lost.
    return d->Texto();
  }
  if (tipo == db::FieldType::Date || tipo == db::FieldType::DateTime || tipo == db::FieldType::Time) {
    QDateTime d;
    if (formaAtual) {
      d = QDateTime::fromString(t, Qt::ISODateWithMs);
      // A date without a time is taken as midnight.
      if (!d.isValid()) d = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
    } else {
      TDateTime v = 0;
      if (os::TryStrToDateTime(t, v)) d = os::ToQDateTime(v);
    }
    if (!d.isValid()) Invalido(texto);
    if (tipo == db::FieldType::Date) return d.date();
    return d;
  }
  // Base64 is expected in the current form; a blob in the older form is passed on as the text it
  // is.
  if (tipo == db::FieldType::Blob) return formaAtual ? QVariant(QByteArray::fromBase64(t.toLatin1())) : QVariant(texto);
  return texto;
}

}  // namespace exportacao
