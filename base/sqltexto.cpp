/*
 * Edits SQL kept as a list of lines, renders a query as a debugging dump and turns lists of codes
 * into bound IN conditions. The editing routines match plain text one line at a time, so a keyword
 * pair split over two lines is not found. DespejaSQL gathers parameters and fields from a live
 * query, and MontaDespejoSQL turns them into text without touching the database.
 * CondicaoListaCodigos returns the condition together with its placeholder values, which
 * VinculaCodigos or ValoresCodigos then hand on under the same names.
 */
#include "base/sqltexto.h"

#include "base/rotinas.h"

namespace {

bool TemOrderBy(const QString& linha) {
  return linha.toUpper().contains(QStringLiteral("ORDER BY"));
}

}  // namespace

void TrocaTextoLista(const QString& procura, QStringList& sql, const QString& troca) {
  // An empty search text would count as found in every line, so it is turned away before the loop.
  if (procura.isEmpty() || procura == troca) return;
  for (QString& linha : sql)
    if (linha.contains(procura, Qt::CaseSensitive)) linha = TrocaTexto(procura, linha, troca);
}

void SeparaOrderBy(QStringList& sql, QStringList& cauda) {
  cauda.clear();
  for (qsizetype i = 0; i < sql.size(); ++i) {
    const QString maiusculas = sql.at(i).toUpper();
    if (maiusculas.contains(QStringLiteral("ORDER BY")) || maiusculas.contains(QStringLiteral("GROUP BY"))) {
      // The tail is copied before the erase drops those lines. One cut at the first match carries
      // a GROUP BY and the ORDER BY after it together, so a condition appended to sql lands before
      // both.
      cauda = sql.mid(i);
      sql.erase(sql.begin() + i, sql.end());
      return;
    }
  }
}

void RemoveOrderBy(QStringList& sql) {
  // Searching from the bottom leaves an ORDER BY on an earlier line, such as one inside a
  // subquery, in place. The cut takes whole lines, so anything standing before the keyword on its
  // line goes too.
  for (qsizetype i = sql.size() - 1; i >= 0; --i) {
    if (TemOrderBy(sql.at(i))) {
      sql.erase(sql.begin() + i, sql.end());
      return;
    }
  }
}

void SetaOrderBy(QStringList& sql, const QString& campos) {
  if (TemOrderBy(sql.join(QStringLiteral("\r\n")))) RemoveOrderBy(sql);
  // The leading space keeps the clause apart from the previous line even when the lines are joined
  // without a separator.
  sql << QStringLiteral(" ORDER BY ") + campos;
}

void ConverteDialetoSQL(QStringList& sql, bool paraOracle) {
  for (QString& linha : sql) {
    if (paraOracle) {
      // The plus signs must go first: the "(+)" appended below would otherwise become "(||)". For
      // the same reason a text that already holds "(+)" must not pass through this branch.
      linha.replace(QLatin1Char('+'), QStringLiteral("||"));
      linha.replace(QStringLiteral("ISNULL"), QStringLiteral("NVL"));
      // The marker goes to the end of the line, so the outer-join condition has to close its line:
      // "A.ID *= B.ID" becomes "A.ID = B.ID (+)".
      if (linha.contains(QStringLiteral("*="))) {
        linha.replace(QStringLiteral("*="), QStringLiteral("="));
        linha += QStringLiteral(" (+)");
      }
    } else {
      linha.replace(QStringLiteral("||"), QStringLiteral("+"));
      linha.replace(QStringLiteral("(+) ="), QStringLiteral("*="));
      linha.replace(QStringLiteral("NVL("), QStringLiteral("ISNULL("));
      // A marker still present here follows the right-hand column: "A.ID = B.ID (+)" becomes "A.ID
      // *= B.ID". Each "=" of the line is changed, so such a line should hold a single condition.
      if (linha.contains(QStringLiteral("(+)"))) {
        linha.replace(QLatin1Char('='), QStringLiteral("*="));
        linha.remove(QStringLiteral("(+)"));
      }
    }
  }
}

QStringList MontaDespejoSQL(const QStringList& sql, const QList<ParametroDespejo>& params, bool aberta,
                            const QList<CampoDespejo>& campos) {
  QStringList linhas;
  linhas << QStringLiteral("/*** [SQL] ***/") << QString();
  linhas << sql;
  // Parameters are replaced in order and by plain text, so a name that begins
  // a longer one also hits the longer one.
  for (const ParametroDespejo& p : params) {
    const QString valor = p.textoOuData ? QLatin1Char('\'') + p.valorTexto + QLatin1Char('\'') : p.valorTexto;
    // Without a name the mark would be a bare colon, and every colon in the dump would be
    // replaced.
    if (p.nome.isEmpty()) continue;
    const QString marca = QLatin1Char(':') + p.nome;
    for (QString& linha : linhas) linha.replace(marca, valor, Qt::CaseSensitive);
  }
  // The field values are added after the parameters were replaced, so a value that happens to
  // contain ":NAME" is shown as it is.
  if (aberta) {
    linhas << QString() << QStringLiteral("/*** [VALUES] ***/") << QString()
           << QStringLiteral("       FIELDNAME          |        DISPLAYNAME        |  VALUE");
    for (const CampoDespejo& c : campos)
      linhas << PreencheDireita(c.nome, 25, QLatin1Char('.')) + QStringLiteral(".: ") +
                    PreencheDireita(c.rotulo, 25, QLatin1Char('.')) + QStringLiteral(".: ") + c.valor;
  }
  return linhas;
}

// ---- debugging dump of a query ----------------------------------------------

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include "platform/db/Query.h"
#include "platform/Exception.h"
#include <QSet>
#include <algorithm>
#include "platform/os/Codec.h"
#include "platform/os/PrivateFiles.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"

QString PastaDespejoSQL() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath();
  return base + QStringLiteral("/datavarro/sql");
}

QString DespejaSQL(db::Query& query) {
  // The switch is read first, so with it off the query is not examined and no file is written.
  if (!os::SettingsStore::ReadBool(QLatin1String(kSecaoDepuracao), QLatin1String(kChaveDespejaSQL), false))
    return QString();
  QList<ParametroDespejo> params;
  db::Params& ps = query.Params();
  for (int i = 0; i < ps.Count(); ++i) {
    const db::Param& p = ps[i];
    // A parameter of unknown type is quoted only when its value is held as a string; numbers stay
    // bare.
    const bool texto = db::IsTextType(p.DataType) || db::IsDateTimeType(p.DataType) ||
                       (p.DataType == db::FieldType::Unknown && p.Value.typeId() == QMetaType::QString);
    params.append({p.Name, p.AsString(), texto});
  }
  QList<CampoDespejo> campos;
  if (query.Active())
    for (int i = 0; i < query.FieldCount(); ++i) {
      const db::Field& f = query.Fields(i);
      campos.append({f.FieldName(), f.DisplayName(), f.AsString()});
    }
  const QStringList linhas = MontaDespejoSQL(query.SQL, params, query.Active(), campos);
  const QString pasta = PastaDespejoSQL();
  os::MakePrivatePath(pasta);
  // The file name comes from the component name: keep it to a plain name.
  QString nome = query.Name();
  // Separators and dots become underscores, so the name cannot lead out of the folder:
  // "Cad.Item/2" gives "Cad_Item_2". Names that differ only in such characters share one file.
  nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
  if (nome.isEmpty()) nome = QStringLiteral("consulta");
  const QString arquivo = pasta + QLatin1Char('/') + nome + QStringLiteral(".txt");
  os::WriteTextLines(arquivo, linhas);
  ui::Ui().OpenDocument(arquivo);
  return arquivo;
}

TCondicaoCodigos CondicaoListaCodigos(const QString& coluna, const QList<qint64>& codigos, const QString& prefixo,
                                      int porGrupo) {
  // The lower bound also keeps the grouping loop moving: a step of 0 would never reach the end.
  porGrupo = std::clamp(porGrupo, 1, 1000);
  TCondicaoCodigos r;
  QList<qint64> unicos;
  QSet<qint64> vistos;
  // The set answers whether a code was seen, while the list keeps the order of first appearance.
  for (qint64 c : codigos)
    if (!vistos.contains(c)) {
      vistos.insert(c);
      unicos << c;
    }
  if (unicos.isEmpty()) {
    r.Texto = QStringLiteral("(1 = 0)");
    return r;
  }
  QStringList grupos;
  // With 2000 distinct codes and groups of 900, the groups start at 0, 900 and 1800, and the last
  // one holds 200.
  for (int i = 0; i < unicos.size(); i += porGrupo) {
    QStringList marcas;
    for (int j = i; j < std::min<int>(i + porGrupo, unicos.size()); ++j) {
      // The number runs on across the groups, so no name repeats within a condition. Two
      // conditions in one query need different prefixes.
      const QString nome = prefixo + QString::number(j);
      marcas << QLatin1Char(':') + nome;
      r.Valores.append({nome, unicos.at(j)});
    }
    grupos << coluna + QStringLiteral(" IN (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  r.Grupos = grupos.size();
  r.Texto = QLatin1Char('(') + grupos.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  return r;
}

void VinculaCodigos(db::Query& query, const TCondicaoCodigos& condicao) {
  for (const auto& [nome, valor] : condicao.Valores) query.ParamByName(nome).SetAsInteger(valor);
}

QList<QPair<QString, db::BoundValue>> ValoresCodigos(const TCondicaoCodigos& condicao) {
  QList<QPair<QString, db::BoundValue>> valores;
  valores.reserve(condicao.Valores.size());
  for (const auto& [nome, valor] : condicao.Valores) valores.append({nome, {valor, db::FieldType::Integer}});
  return valores;
}

// Takes "(1,2) OR NUNOTA IN (3)" to "(1,2,3)" by turning each group boundary into a comma, then
// strips the outer parentheses and splits. Repeated codes are kept.
QList<qint64> CodigosDoTexto(const QString& texto) {
  // The groups of an older condition text are taken apart first.
  static const QRegularExpression grupo(QStringLiteral("\\)\\s*OR\\s+[A-Z_][A-Z0-9_.]*\\s+IN\\s*\\("),
                                        QRegularExpression::CaseInsensitiveOption);
  QString t = texto;
  t.replace(grupo, QStringLiteral(","));
  t = t.trimmed();
  if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) t = t.mid(1, t.size() - 2);
  QList<qint64> r;
  for (const QString& parte : t.split(QLatin1Char(','))) {
    bool ok = false;
    const QString p = parte.trimmed();
    const qint64 v = p.toLongLong(&ok);
    // An empty piece is refused as well, so "1,,2" and a blank text raise, as does a number beyond
    // 64 bits.
    if (!ok || p.isEmpty()) throw Exception(QStringLiteral("Lista de códigos inválida: %1").arg(texto));
    r << v;
  }
  return r;
}
