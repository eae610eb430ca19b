/*
 * Turns condition lines such as "( :Idade: >= 18) .E." into WHERE lines with bound parameters and
 * puts them into a query. SubstituiMarcadores fills the markers in Condicao first; AtualizaQuery
 * then runs MontaFiltros, which reads each line, finds its column and fills Filtros and
 * Parametros. Next it cuts the grouping and ordering lines off the SQL, removes the filters of the
 * previous run, adds the new ones and puts the tail back. Values travel as parameters, whereas
 * column names and dictionary expressions become part of the statement text. EscreveLinhaFiltro is
 * the counterpart of LeLinhaFiltro.
 */
#include "base/montaWhere.h"

#include <QRegularExpression>

#include "base/sqltexto.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {

[[noreturn]] void MalFormado(const QString& linha) {
  throw Exception(QStringLiteral("Filtros mal formados!\r") + linha);
}

// Changes s only on success, and trims it then, so the reader can test the next token at once or
// try another one on the untouched text.
bool TiraPrefixo(QString& s, const QString& p) {
  if (!s.startsWith(p, Qt::CaseInsensitive)) return false;
  s = s.mid(p.size()).trimmed();
  return true;
}

bool TiraSufixo(QString& s, const QString& p) {
  if (!s.endsWith(p, Qt::CaseInsensitive)) return false;
  s.chop(p.size());
  s = s.trimmed();
  return true;
}

// A date (and time) written between "#", in the regional short format.
bool LeData(const QString& texto, QDateTime& out) {
  TDateTime v = 0;
  // Date with time is tried first, then the date alone.
  if (os::TryStrToDateTime(texto.trimmed(), v) || os::TryStrToDate(texto.trimmed(), v)) {
    out = os::ToQDateTime(v);
    return true;
  }
  return false;
}

// Accepts a plain identifier with at most one qualifier: "CLIENTES.NOME" passes, "A B" does not.
// The column is written into the SQL text and cannot be bound like a value, so its form is
// checked.
const QRegularExpression& ColunaValida() {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
  return re;
}

}  // namespace

// LeLinhaFiltro raises on such lines, so they have to be filtered out before it is called.
bool LinhaIgnorada(const QString& linha) {
  const QString t = linha.trimmed();
  return t.isEmpty() || t.startsWith(QLatin1String("//"));
}

// Peels the line from the outside in. "NOT(( :Idade: >= 18)) .E." loses ".E.", then "NOT(" with
// its own closing parenthesis, then the inner pair. What remains gives the label "Idade", the
// operator ">=" and the integer 18. With abertos, values still to be filled in are accepted.
CondicaoFiltro LeLinhaFiltro(const QString& linha, bool abertos) {
  CondicaoFiltro c;
  QString s = linha.trimmed();
  if (TiraSufixo(s, QStringLiteral(".E."))) c.conector = QStringLiteral("E");
  else if (TiraSufixo(s, QStringLiteral(".OU."))) c.conector = QStringLiteral("OU");
  if (TiraPrefixo(s, QStringLiteral("NOT("))) {
    if (!TiraSufixo(s, QStringLiteral(")"))) MalFormado(linha);
    c.nega = true;
  }
  if (!TiraPrefixo(s, QStringLiteral("(")) || !TiraSufixo(s, QStringLiteral(")"))) MalFormado(linha);
  if (!TiraPrefixo(s, QStringLiteral(":"))) MalFormado(linha);
  const int fim = s.indexOf(QLatin1Char(':'));
  // Catches both a missing second colon and an empty label.
  if (fim <= 0) MalFormado(linha);
  c.rotulo = s.left(fim).trimmed();
  s = s.mid(fim + 1).trimmed();
  // The order matters, since the first match wins: with ">" ahead of ">=", the text ">= 5" would
  // be read as ">" with the value "= 5".
  static const QStringList ops = {QStringLiteral("IS NULL"), QStringLiteral("LIKE"), QStringLiteral(">="),
                                  QStringLiteral("<="), QStringLiteral("<>"), QStringLiteral(">"),
                                  QStringLiteral("<"), QStringLiteral("=")};
  for (const QString& op : ops) {
    if (TiraPrefixo(s, op)) {
      c.operador = op;
      break;
    }
  }
  if (c.operador.isEmpty()) MalFormado(linha);
  if (c.operador == QLatin1String("IS NULL")) {
    // IS NULL takes no value, so anything after it is an error.
    if (!s.isEmpty()) MalFormado(linha);
    return c;
  }
  if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\''))) {
    // Everything between the first and the last quote is the value: a quote
    // typed inside a value stays part of it.
    const QString v = s.mid(1, s.size() - 2);
    // One "?" anywhere in the quotes makes the value open. A text wrapped in "#" is a marker that
    // SubstituiMarcadores has not replaced.
    c.variavel = v.contains(QLatin1Char('?'));
    const bool marcador = v.size() >= 2 && v.startsWith(QLatin1Char('#')) && v.endsWith(QLatin1Char('#'));
    if ((marcador || c.variavel) && !abertos) MalFormado(linha);  // a value never given
    c.valor = v;
    c.tipo = db::FieldType::String;
    return c;
  }
  // Past this point the value is unquoted, and LIKE works only with a quoted text.
  if (c.operador == QLatin1String("LIKE")) MalFormado(linha);
  if (s == QLatin1String("?")) {
    if (!abertos) MalFormado(linha);
    // The value stays invalid, which is how EscreveLinhaFiltro knows to write "?" again.
    c.variavel = true;
    return c;
  }
  if (s.size() >= 2 && s.startsWith(QLatin1Char('#')) && s.endsWith(QLatin1Char('#'))) {
    QDateTime d;
    const QString texto = s.mid(1, s.size() - 2);
    if (!LeData(texto, d))
      throw Exception(QStringLiteral("Na linha '%1'\r\n'%2' não é uma data válida.").arg(linha, texto));
    c.valor = d;
    // The text as typed is kept beside the parsed date, because MontaFiltros lists it in Datas.
    c.textoData = texto;
    c.tipo = db::FieldType::DateTime;
    return c;
  }
  bool ok = false;
  const double n = s.toDouble(&ok);
  if (!ok || s.contains(QLatin1Char('e'), Qt::CaseInsensitive)) MalFormado(linha);
  // The point alone decides the type: "18" is an integer, "18.0" a float.
  if (!s.contains(QLatin1Char('.'))) {
    c.valor = static_cast<qlonglong>(s.toLongLong());
    c.tipo = db::FieldType::Integer;
  } else {
    c.valor = n;
    c.tipo = db::FieldType::Float;
  }
  return c;
}

// Writes a line that LeLinhaFiltro can read back: label Idade, ">=", 18 and connector E give "(
// :Idade: >= 18) .E.".
QString EscreveLinhaFiltro(const CondicaoFiltro& c) {
  QString valor;
  // An open value that has a text, such as 'A?', is written as that text.
  if (c.variavel && !c.valor.isValid()) {
    valor = QStringLiteral("?");
  } else if (c.tipo == db::FieldType::DateTime || c.tipo == db::FieldType::Date) {
    const QDateTime d = c.valor.toDateTime();
    const TDateTime v = os::FromQDateTime(d);
    // Midnight is written as a date alone; LeData accepts both forms.
    valor = QLatin1Char('#') + (d.time() == QTime(0, 0) ? os::DateToStr(v) : os::DateTimeToStr(v)) + QLatin1Char('#');
  } else if (c.tipo == db::FieldType::String) {
    valor = QLatin1Char('\'') + c.valor.toString() + QLatin1Char('\'');
  } else {
    valor = c.valor.toString();
  }
  QString linha = QStringLiteral("( :") + c.rotulo + QStringLiteral(": ");
  if (c.operador == QLatin1String("IS NULL")) linha += QStringLiteral("is null ");
  else if (c.operador == QLatin1String("LIKE")) linha += QStringLiteral("Like ") + valor;
  else linha += c.operador + QLatin1Char(' ') + valor;
  // The condition's own parenthesis is closed here, and the one added at the end then closes the
  // NOT.
  if (c.nega) linha = QStringLiteral("NOT(") + linha + QLatin1Char(')');
  if (c.conector == QLatin1String("E")) return linha + QStringLiteral(") .E.");
  if (c.conector == QLatin1String("OU")) return linha + QStringLiteral(") .OU.");
  return linha + QStringLiteral(") ");
}

void TMontaWhere::SetQuery(db::Query* q) {
  query_ = q;
  // Zero means that the SQL has not been measured yet. Putting another statement into the same
  // query calls for SetQuery again, or AtualizaQuery would cut it at the old line count.
  linhasSemFiltro_ = 0;
}

// The marker is replaced together with its quotes, so an option has to bring its own:
// "@CIDADE='Recife'" turns '#cidade#' into 'Recife', and "@IDADE=18" gives a bare number. Upper
// and lower case do not matter in the name.
void TMontaWhere::SubstituiMarcadores(const QStringList& opcoes) {
  static const QRegularExpression marcador(QStringLiteral("'#([^#']*)#'"));
  for (QString& linha : Condicao) {
    QString saida;
    int pos = 0;
    auto it = marcador.globalMatch(linha);
    while (it.hasNext()) {
      const auto m = it.next();
      saida += linha.mid(pos, m.capturedStart() - pos);
      const QString chave = QLatin1Char('@') + m.captured(1).toUpper() + QLatin1Char('=');
      QString troca = m.captured(0);
      for (const QString& op : opcoes) {
        const int i = op.toUpper().indexOf(chave);
        if (i >= 0) {
          // An empty value keeps the marker in place, and the first option with the name ends the
          // search either way. At most 200 characters are taken.
          const QString valor = op.mid(op.indexOf(QLatin1Char('=')) + 1).left(200);
          if (!valor.isEmpty()) troca = valor;
          break;
        }
      }
      saida += troca;
      pos = m.capturedEnd();
    }
    linha = saida + linha.mid(pos);
  }
}

void TMontaWhere::ValidaDatas(const QStringList& linhas) {
  for (const QString& linha : linhas) {
    // The quoted value (first to last quote, as the line reader takes it) is
    // text: a "#" inside it opens no date.
    const int q1 = linha.indexOf(QLatin1Char('\''));
    const int q2 = linha.lastIndexOf(QLatin1Char('\''));
    QList<int> cerquilhas;
    for (int i = 0; i < linha.size(); ++i)
      if (linha.at(i) == QLatin1Char('#') && !(q1 >= 0 && q2 > q1 && i > q1 && i < q2)) cerquilhas << i;
    // The signs are taken in pairs; an odd one at the end is left to the line reader.
    for (int k = 0; k + 1 < cerquilhas.size(); k += 2) {
      const QString texto = linha.mid(cerquilhas[k] + 1, cerquilhas[k + 1] - cerquilhas[k] - 1);
      QDateTime d;
      if (!LeData(texto, d))
        throw Exception(QStringLiteral("Na linha '%1'\r\n'%2' não é uma data válida.").arg(linha, texto));
    }
  }
}

// Finds the column behind a label, from the dictionary when there is one, otherwise from the
// query's fields. An empty result makes MontaFiltros raise an error.
QString TMontaWhere::NomeCampo(const QString& rotulo) const {
  if (DataSetPesquisa) {
    // Opened on first use and left open for the following lines.
    if (!DataSetPesquisa->Active()) DataSetPesquisa->Open();
    if (!DataSetPesquisa->Locate(QStringLiteral("DESCRICAO"), {rotulo}, db::loCaseInsensitive)) return QString();
    return DataSetPesquisa->FieldByName(QStringLiteral("EXPRESSAO")).AsString().trimmed();
  }
  if (!query_) throw Exception(QStringLiteral("Query não informada"));
  QString coluna;
  for (int f = 0; f < query_->FieldCount(); ++f) {
    db::Field& campo = query_->Fields(f);
    // A calculated field has no column in the database to filter on.
    if (campo.IsCalculated()) continue;
    if (campo.DisplayName().toUpper() != rotulo.toUpper()) continue;
    // The column of the field's table; the table's own name could clash
    // with an alias the statement gives it.
    coluna = Colunas.value(campo.FieldName().toUpper());
    if (coluna.isEmpty())
      coluna = campo.Origin.isEmpty() ? campo.FieldName() : campo.Origin.section(QLatin1Char('.'), -1);
  }
  if (!coluna.isEmpty() && !ColunaValida().match(coluna).hasMatch()) return QString();
  return coluna;
}

void TMontaWhere::MontaFiltros() {
  // Cleared ahead of the early returns, so an empty Condicao also removes the filters of the last
  // call.
  Filtros.clear();
  Datas.clear();
  Parametros.clear();
  if (Condicao.isEmpty()) return;
  ValidaDatas(Condicao);
  QStringList linhas;
  for (const QString& linha : Condicao)
    if (!LinhaIgnorada(linha)) linhas << linha;
  if (linhas.isEmpty()) return;
  // Done after blank and comment lines are gone, so that the last real condition is the one that
  // loses its connector.
  RemoveConectorFinal(linhas);
  int nData = 0, nValor = 0;
  for (int i = 0; i < linhas.size(); ++i) {
    // "( :Idade: >= 18) .E." with the column IDADE becomes "(IDADE >= :FLT1) AND" when another
    // condition follows. Dates are numbered apart, as DAT1, DAT2 and so on.
    CondicaoFiltro c = LeLinhaFiltro(linhas[i]);
    const QString coluna = NomeCampo(c.rotulo);
    if (coluna.isEmpty())
      throw Exception(QStringLiteral("Filtros mal formados!\r") + c.rotulo + QStringLiteral("\rNão foi informado um campo!"));
    QString texto = coluna + QLatin1Char(' ');
    if (c.operador == QLatin1String("IS NULL")) {
      texto += QStringLiteral("IS NULL");
    } else {
      QString nome;
      if (c.tipo == db::FieldType::DateTime) {
        nome = QStringLiteral("DAT%1").arg(++nData);
        Datas << c.textoData;
      } else {
        nome = QStringLiteral("FLT%1").arg(++nValor);
      }
      if (c.tipo == db::FieldType::String) {
        // The yes/no words of the filters, only as the whole value.
        const QString v = c.valor.toString();
        if (v == QLatin1String("SIM") || v == QLatin1String("sim")) c.valor = QStringLiteral("S");
        else if (v == QLatin1String("NAO") || v == QLatin1String("nao")) c.valor = QStringLiteral("N");
      }
      // Filtros holds the placeholder and Parametros the value under the same name;
      // AplicaFiltrosQuery joins them by it.
      Parametros.append({nome, db::BoundValue{c.valor, c.tipo}});
      texto += c.operador + QStringLiteral(" :") + nome;
    }
    texto = QLatin1Char('(') + texto + QLatin1Char(')');
    if (c.nega) texto = QStringLiteral("NOT ") + texto;
    // A line without a connector is joined by AND; the last one gets nothing.
    if (i + 1 < linhas.size()) texto += c.conector == QLatin1String("OU") ? QStringLiteral(" OR") : QStringLiteral(" AND");
    if (texto.size() > 255)
      throw Exception(QStringLiteral("A linha \"%1\"\r\nQuando resolvida deu mais que 255 bytes.").arg(linhas[i]));
    Filtros << texto;
  }
}

void TMontaWhere::AtualizaQuery() {
  MontaFiltros();
  // Without a query the lists are still filled, so a caller can use Filtros and Parametros itself.
  if (!query_) return;
  SeparaOrdem(query_->SQL, Ordem);
  // Measured once, after the tail is cut and before any filter is added. A base of 3 lines with 2
  // filters has 5 on the next call, and the loop below takes it back to 3.
  if (linhasSemFiltro_ == 0) linhasSemFiltro_ = query_->SQL.size();
  while (query_->SQL.size() > linhasSemFiltro_) query_->SQL.removeLast();
  AplicaFiltrosQuery(*query_, Filtros, Parametros);
  AdicionaLinhasSQL(query_->SQL, Ordem);
  // Dictionary expressions are SQL from a table: the statement they end up
  // in must still be one read-only SELECT.
  if (DataSetPesquisa && TemFiltros() && !ComandoSomenteLeitura(query_->SQL.join(QLatin1Char('\n'))))
    throw Exception(QStringLiteral("Filtros mal formados!"));
}

void AdicionaLinhasSQL(QStringList& sql, const QStringList& lista) { sql << lista; }

// Moves the lines that must follow the filters into cauda. With WHERE, GROUP BY and ORDER BY on
// lines of their own, the last two go. Whole lines are moved, so a clause sharing its line takes
// the rest along. The first line never starts the tail.
void SeparaOrdem(QStringList& sql, QStringList& cauda) {
  cauda.clear();
  int ordem = -1, grupo = -1, onde = -1;
  for (int i = sql.size() - 1; i >= 1; --i) {
    const QString l = sql.at(i).toUpper();
    if (ordem < 0 && l.contains(QLatin1String("ORDER BY"))) ordem = i;
    if (grupo < 0 && l.contains(QLatin1String("GROUP"))) grupo = i;
    if (onde < 0 && l.contains(QLatin1String("WHERE"))) onde = i;
    // The scan runs from the end, so a GROUP behind the last WHERE has been seen by now; an
    // earlier one does not count.
    if (ordem >= 0 && onde >= 0) break;
  }
  int inicio = -1;
  // A GROUP after the last WHERE opens the tail, because conditions have to stand before it.
  // Otherwise ORDER BY does.
  if (grupo >= 0 && (onde < 0 || grupo > onde)) inicio = grupo;
  else if (ordem >= 0) inicio = ordem;
  if (inicio < 0) return;
  cauda = sql.mid(inicio);
  sql.erase(sql.begin() + inicio, sql.end());
}

// Only text from the last line with FROM onwards counts, so a WHERE in an earlier subselect is not
// taken for the one of the statement. Both words must be in upper case to be found.
bool SQLTemWhere(const QStringList& sql) {
  for (int i = sql.size() - 1; i >= 0; --i) {
    if (!sql.at(i).contains(QLatin1String("FROM"))) continue;
    for (int k = i; k < sql.size(); ++k)
      if (sql.at(k).contains(QLatin1String("WHERE"))) return true;
    return false;
  }
  return false;
}

// "a(bc)d" between "(" and ")" gives "bc" and position 3, the 1-based place just after the opening
// text. Position 0 means that the opening text was not found.
void TextoEntre(const QString& texto, const QString& abre, const QString& fecha, QString& resultado, int& posicao) {
  resultado.clear();
  const int i = texto.indexOf(abre);
  posicao = i + 1;
  if (i < 0) return;
  posicao = i + abre.size() + 1;
  const QString resto = texto.mid(i + abre.size(), 255);
  const int f = resto.indexOf(fecha);
  // The end is looked for within 255 characters. A missing end and an empty content both leave
  // resultado empty.
  if (f > 0) resultado = resto.left(f);
}

void RemoveConectorFinal(QStringList& linhas) {
  if (linhas.isEmpty()) return;
  QString t = linhas.last().trimmed();
  bool cortou = false;
  if (t.right(3).toUpper() == QLatin1String(".E.")) {
    t = t.chopped(3).trimmed();
    cortou = true;
  }
  if (t.right(4).toUpper() == QLatin1String(".OU.")) {
    t = t.chopped(4).trimmed();
    cortou = true;
  }
  // Without a cut the line keeps its original spacing.
  if (cortou) linhas.last() = t;
}

void AplicaFiltrosQuery(db::Query& query, const QStringList& filtros,
                        const QList<QPair<QString, db::BoundValue>>& parametros) {
  query.Close();
  if (!filtros.isEmpty()) {
    // Asked before the loop, since the first filter may itself add a WHERE.
    const bool temWhere = SQLTemWhere(query.SQL);
    for (int i = 0; i < filtros.size(); ++i) {
      // The parentheses hold the filters together behind an existing WHERE. AND binds tighter than
      // OR, so without them the second half of "A OR B" would also return rows outside the
      // original condition.
      if (i == 0) query.SQL << (temWhere ? QStringLiteral(" AND (") : QStringLiteral(" WHERE ")) + filtros[i];
      else query.SQL << QLatin1Char(' ') + filtros[i];
    }
    if (temWhere) query.SQL << QStringLiteral(" )");
  }
  for (const auto& p : parametros) {
    db::Param& par = query.ParamByName(p.first);
    par.SetValue(p.second.value);
    par.DataType = p.second.type;
  }
}

// Text literals go first, so that words or "--" inside them do not count. Trailing semicolons are
// accepted, while one in the middle means a second statement and fails.
bool ComandoSomenteLeitura(const QString& sql) {
  QString s = sql;
  s.remove(QRegularExpression(QStringLiteral("'[^']*'")));          // literals say nothing
  s.remove(QRegularExpression(QStringLiteral("--[^\\n]*")));
  s.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
  s = s.trimmed();
  while (s.endsWith(QLatin1Char(';'))) s = s.chopped(1).trimmed();
  // A statement that opens with WITH is refused as well.
  if (!s.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) return false;
  if (s.contains(QLatin1Char(';'))) return false;
  // Whole words only: a column DATA_UPDATE passes because the underscore belongs to the word, but
  // a call to the REPLACE function is refused. INTO is listed because SELECT INTO writes a table.
  static const QRegularExpression proibido(
      QStringLiteral("\\b(INSERT|UPDATE|DELETE|MERGE|DROP|ALTER|CREATE|TRUNCATE|GRANT|REVOKE|EXEC|EXECUTE|CALL|"
                     "INTO|COPY|ATTACH|DETACH|PRAGMA|VACUUM|REPLACE|LOCK|SET)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  return !proibido.match(s).hasMatch();
}

