/*
 * Turns a template's three text arguments into one bound SELECT and gives the value back as text.
 * The column and table are checked against the catalogue first, then LeCondicao adds the WHERE
 * part and collects its values, and the first row is formatted by its type. Wrong arguments end in
 * the same error result, before a statement runs.
 */
#include "base/report/pdesCatalogo.h"

#include <QRegularExpression>

#include "base/conversoes.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/os/Regional.h"

namespace pdes {

const QString kErroArgumentos = QStringLiteral("ERRO: Erro na quantidade ou no tipo dos argumentos.");

namespace {

// Appends the condition to the statement with its values bound; false when
// a part is not "COLUMN = value" or names a column the table lacks.
bool LeCondicao(db::Catalogue& cat, const QString& tabela, const QString& condicao, QString& sql, conv::Binds& binds) {
  // Group 1 is a bare identifier and group 2 a signed number or a quoted text in which '' stands
  // for one quote.
  static const QRegularExpression parte(
      QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*(-?[0-9]+(?:\\.[0-9]+)?|'(?:[^']|'')*')\\s*$"));
  const QStringList partes =
      condicao.split(QRegularExpression(QStringLiteral("\\s+AND\\s+"), QRegularExpression::CaseInsensitiveOption));
  QStringList termos;
  for (const QString& p : partes) {
    const QRegularExpressionMatch m = parte.match(p);
    if (!m.hasMatch()) return false;
    const QString coluna = m.captured(1).toUpper();
    if (!cat.ColumnExists(tabela, coluna)) return false;
    // The marker takes its number from the values already bound: "COD = 12 AND UF = 'SP'" becomes
    // "COD = :P0 AND UF = :P1".
    const QString marca = QStringLiteral("P%1").arg(binds.size());
    QString valor = m.captured(2);
    if (valor.startsWith(QLatin1Char('\'')))
      binds.append(
          {marca, conv::Txt(valor.mid(1, valor.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")))});
    else
      binds.append({marca, db::BoundValue{valor.contains(QLatin1Char('.')) ? QVariant(valor.toDouble())
                                                                           : QVariant(valor.toLongLong())}});
    termos << coluna + QStringLiteral(" = :") + marca;
  }
  // The statement grows only after each part has passed, so a refused condition leaves it as it
  // was.
  sql += termos.join(QStringLiteral(" AND "));
  return !termos.isEmpty();
}

}  // namespace

expr::Resultado Valor(db::Connection& c, const QList<expr::Resultado>& a) {
  if (a.size() != 3) return expr::Resultado::DeErro(kErroArgumentos);
  for (const expr::Resultado& r : a)
    if (r.tipo != expr::TipoResultado::Texto) return expr::Resultado::DeErro(kErroArgumentos);
  // Names cannot be bound like values and go into the SQL as text, hence the identifier test
  // before the catalogue look-up.
  static const QRegularExpression nome(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  const QString coluna = a[0].texto.trimmed().toUpper(), tabela = a[1].texto.trimmed().toUpper();
  if (!nome.match(coluna).hasMatch() || !nome.match(tabela).hasMatch()) return expr::Resultado::DeErro(kErroArgumentos);
  db::Catalogue& cat = c.Catalog();
  if (!cat.TableExists(tabela) || !cat.ColumnExists(tabela, coluna)) return expr::Resultado::DeErro(kErroArgumentos);
  QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(coluna, tabela);
  conv::Binds binds;
  if (!LeCondicao(cat, tabela, a[2].texto, sql, binds)) return expr::Resultado::DeErro(kErroArgumentos);
  const QList<QVariantMap> l = conv::Linhas(c, sql, binds, true);
  if (l.isEmpty()) return expr::Resultado::DeTexto(QString());
  // The map key is case-sensitive, so this relies on the upper-case name made above.
  const QVariant v = l.first().value(coluna);
  if (conv::Nulo(v)) return expr::Resultado::DeTexto(QString());
  if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
    return expr::Resultado::DeTexto(v.toDateTime().toString(QStringLiteral("dd/MM/yyyy")));
  if (v.typeId() == QMetaType::Double)
    return expr::Resultado::DeTexto(os::FormatFloat(QStringLiteral("0.####"), v.toDouble()));
  return expr::Resultado::DeTexto(v.toString());
}

}  // namespace pdes
