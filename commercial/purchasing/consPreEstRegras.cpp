/*
 * Builds the SQL text, bound parameters and calculations behind a product lookup with stock,
 * prices, promotions and detail lists. Filter functions turn typed fields into condition lines
 * plus named parameters. The lines are appended to the open WHERE of a base statement such as the
 * one from SQLProduto, and Vincula later copies the parameters to the query. Typed values travel
 * as parameters, and LIKE patterns go through PadraoContem so that wildcards in them are taken
 * literally. The remaining functions are calculations on their arguments and keep no state between
 * calls. Text that should be a number either throws, is ignored or falls back to a default,
 * depending on the function.
 */
#include "commercial/purchasing/consPreEstRegras.h"

#include <cmath>

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include "pricing/unidadesAlternativas.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/TextosConversao.h"

namespace consPreEst {

namespace {
namespace consPreEstRegras {

db::BoundValue Texto(const QString& t) { return {t, db::FieldType::String}; }
db::BoundValue Inteiro(qint64 v) { return {v, db::FieldType::Integer}; }

// Adds one "AND (...)" condition whose LIKE pattern is bound as `nome`.
void Contem(TCondicoes& c, const QString& nome, const QString& expressao, const QString& valor) {
  // The expression and the parameter name are pasted into the SQL, so both must come from code;
  // only `valor` is user text, and it travels as a bound parameter.
  c.Linhas << QStringLiteral(" AND (%1 LIKE :%2 ESCAPE '!')").arg(expressao, nome);
  c.Params.append({nome, Texto(PadraoContem(valor))});
}

// The cast gives UPPER and LIKE a plain text value. On PostgreSQL it also cuts the text to 4000
// characters, so a match beyond that point is not found.
QString ExprCaracteristicas() { return QStringLiteral("UPPER(CAST(CARACTERISTICAS AS VARCHAR(4000)))"); }

// Surrounding spaces are accepted, so " 12 " gives 12. Empty text, "12,5" or a number too large
// for 64 bits gives no value, and the caller decides what that means: FiltroRapidoPadrao throws,
// FiltroRapidoAlternativo just leaves the code out.
std::optional<qint64> InteiroDe(const QString& texto) {
  bool ok = false;
  const qint64 v = texto.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A number as the regional short form: "12", "2,5".
QString NumeroCurto(num::Decimal v) {
  QString t = v.Texto(-1);
  t.replace(QLatin1Char('.'), QLatin1Char(','));
  return t;
}

// One row per column of the stock query. SQLEstoque walks the table once to build the select list,
// the group keys and the sort terms, so a column added here reaches all three.
struct ColunaEstoque {
  const char* nome;
  const char* expressao;  // as selected, before the sums
  // True for amounts, which SQLEstoque wraps in SUM when grouping. The other columns become GROUP
  // BY keys instead, so a wrong flag makes the grouped statement invalid or splits its rows.
  bool quantidade;
};

// The select list of the stock, in its order.
const ColunaEstoque kColunasEstoque[] = {
    {"CODEMP", "EST.CODEMP", false},
    {"CODLOCAL", "EST.CODLOCAL", false},
    {"DESCRLOCAL", "LOC.DESCRLOCAL", false},
    {"CONTROLE", "EST.CONTROLE", false},
    {"ESTOQUE", "EST.ESTOQUE", true},
    {"RESERVADO", "EST.RESERVADO", true},
    {"WMSBLOQUEADO", "COALESCE(EST.WMSBLOQUEADO, 0)", true},
    {"DISPONIVEL", "EST.ESTOQUE - EST.RESERVADO - COALESCE(EST.WMSBLOQUEADO, 0)", true},
    {"CODBARRA", "EST.CODBARRA", false},
    {"DTVAL", "EST.DTVAL", false},
    {"ATIVO", "EST.ATIVO", false},
    {"TIPO", "CASE WHEN EST.TIPO = 'T' THEN 'Terceiros' ELSE 'Próprio' END", false},
    {"PODER", "CASE WHEN EST.CODPARC <> 0 AND EST.TIPO = 'P' THEN 'Terceiros' ELSE 'Próprio' END", false},
    {"NOMEPARC", "PAR.NOMEPARC", false},
    {"RAZAOSOCIAL", "PAR.RAZAOSOCIAL", false},
    {"PERCPUREZA", "EST.PERCPUREZA", false},
    {"PERCGERMIN", "EST.PERCGERMIN", false},
    {"DTFABRICACAO", "EST.DTFABRICACAO", false},
    {"STATUSLOTE", "EST.STATUSLOTE", false},
    {"CODPARC", "PAR.CODPARC", false},
};

}  // namespace consPreEstRegras
}  // namespace

using namespace consPreEstRegras;

// Parameters are looked up by name on the query, so its SQL text must already be set and must
// contain every name in `params`. A condition's lines and its parameters therefore have to be
// added or dropped together.
void Vincula(db::Query& q, const Parametros& params) {
  for (const auto& p : params) {
    db::Param& par = q.ParamByName(p.first);
    par.SetValue(p.second.value);
    par.DataType = p.second.type;
  }
}

// Wraps bare conditions in one parenthesis, so that an OR among them cannot escape the rest of the
// WHERE. From the second on, each brings its own connector: "A = 1" and "OR B = 2" give " AND (A =
// 1", " OR B = 2", " )". Lines of a TCondicoes already start with AND and must be appended
// directly, not passed through here.
QStringList LinhasFiltro(const QStringList& condicoes) {
  QStringList l;
  if (condicoes.isEmpty()) return l;
  // The opening parenthesis is closed by the last line added below; an empty list returns earlier,
  // so no empty pair is produced.
  l << QStringLiteral(" AND (") + condicoes.first();
  for (int i = 1; i < condicoes.size(); ++i) l << QLatin1Char(' ') + condicoes.at(i);
  l << QStringLiteral(" )");
  return l;
}

// ---- product list ----------------------------------------------------------------------

QStringList SQLProduto(bool estoqueAtivo, int componente) {
  // The statement ends inside its WHERE, so the caller can append lines that start with AND and
  // then an ORDER BY. The pseudo-columns are selected as copies of DESCRPROD, which gives them a
  // name in the result; conditions on them need SubstituiPseudoColunas.
  QStringList sql{
      QStringLiteral("SELECT DESCRPROD, REFERENCIA, CODPROD, DECVLR, DECQTD, MARCA, CODVOL, ATIVO, CODGRUPOPROD,"),
      QStringLiteral("  DESCMAX, PESOLIQ, PESOBRUTO, AGRUPMIN, COMPLDESC, PROMOCAO, CARACTERISTICAS, TIPCONTEST,"),
      QStringLiteral("  TITCONTEST, USOPROD, CODMOEDA, LOCALIZACAO, ENDIMAGEM, DESCRPROD AS TUDO, DESCRPROD AS AUTOR,"),
      QStringLiteral("  DESCRPROD AS TIPOAUTOR, DESCRPROD AS PERFIL, DESCRPROD AS CODLOCALEST,"),
      QStringLiteral("  DESCRPROD AS CODPROPARC, REFFORN, QTDEMB, TEMIPICOMPRA, TEMIPIVENDA,"),
      QStringLiteral("  (SELECT IPI.PERCENTUAL FROM TGFIPI IPI WHERE IPI.CODIPI = TGFPRO.CODIPI) AS PERCIPI,"),
      QStringLiteral("  (SELECT IPI.CODFISIPI FROM TGFIPI IPI WHERE IPI.CODIPI = TGFPRO.CODIPI) AS CODFISIPI,"),
      QStringLiteral("  PRINCATIVO, (SELECT DIG.DESCRDIG FROM TGADIG DIG WHERE DIG.TIPO = 'P'"),
      QStringLiteral("    AND CAST(DIG.NUDIG AS VARCHAR(20)) = TGFPRO.PRINCATIVO) AS DESCRPRINCATIVO,"),
      QStringLiteral("  DOSAGEM, DOSAGEMPOR, VOLDOSAGEM, LISTALPM, ONEROSO, REFMERCMED, TERMOLABIL,"),
      QStringLiteral("  CONTROLADO, IDENPORTARIA, IDENOTC, IDENCORRELATO, IDENCOSME, PRODFALTA, STATUSMED,"),
      QStringLiteral("  CORFONTCONSPRECO, CORFUNDOCONSPRECO, NCM, CODPRODINNATURA, ORDEMMEDIDA"),
      QStringLiteral("FROM TGFPRO"),
      QStringLiteral("WHERE ATIVO = 'S'"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFPRO=TGFPRO */"),
      QStringLiteral("/* FIM CERTIFICACAO */")};
  // One stock row with something available is enough. The rows are not summed, so a product with 5
  // available in one place and -8 in another is still listed.
  if (estoqueAtivo)
    sql << QStringLiteral(
        " AND CODPROD IN (SELECT EST.CODPROD FROM TGFEST EST WHERE EST.ATIVO = 'S'"
        " AND EST.ESTOQUE - EST.RESERVADO - COALESCE(EST.WMSBLOQUEADO, 0) > 0)");
  // A nonzero component adds :CODPRODCOMPONENTE to the text, which the caller must then bind; with
  // zero the parameter does not exist.
  if (componente != 0)
    sql << QStringLiteral(
               " AND CODPROD IN (SELECT ICP.CODMATPRIMA FROM TGFICP ICP WHERE ICP.CODPROD = :CODPRODCOMPONENTE"
               " AND ICP.CODLOCAL = 0 AND ICP.CONTROLE = ' ' AND ICP.VARIACAO = 30000)");
  return sql;
}

// The same six names appear as aliases in SQLProduto and in the expression of
// SubstituiPseudoColunas. A name added only here would make its conditions fail there as invalid
// filters.
const QStringList& PseudoColunas() {
  static const QStringList l{QStringLiteral("TUDO"),   QStringLiteral("AUTOR"),       QStringLiteral("TIPOAUTOR"),
                             QStringLiteral("PERFIL"), QStringLiteral("CODLOCALEST"), QStringLiteral("CODPROPARC")};
  return l;
}

// Makes a "contains" pattern in which typed wildcards count as plain characters: "50%_" becomes
// "%50!%!_%". It works only with ESCAPE '!' in the condition. Empty text gives "%%", which matches
// every non-null value, so callers test for blank text first.
QString PadraoContem(const QString& texto) {
  QString t;
  t.reserve(texto.size() + 4);
  for (const QChar ch : texto) {
    // The escape character itself is escaped too; otherwise a typed "!" would change the meaning
    // of the character after it.
    if (ch == QLatin1Char('!') || ch == QLatin1Char('%') || ch == QLatin1Char('_')) t += QLatin1Char('!');
    t += ch;
  }
  return QLatin1Char('%') + t + QLatin1Char('%');
}

// Gives the highest code below a group in a hierarchy whose levels are laid out by the mask. With
// "99.99.99", code 10000 reads as 01.00.00, its two zero levels become nines and the result is
// 19999. Code 10203 has a nonzero last level and returns unchanged, which tells the caller that it
// has no subgroups. A mask without a 9 gives 0.
qint64 LimiteGrupoHierarquico(const QString& mascara, qint64 codigo) {
  const int lugares = static_cast<int>(mascara.count(QLatin1Char('9')));
  if (lugares == 0) return 0;
  // Leading zeros restore the levels that the number has lost: 10000 has five digits, and without
  // the padding to six they would be split as 10.00.0.
  const QString digitos = QString::number(codigo).rightJustified(lugares, QLatin1Char('0'));
  QString formatado;
  int k = 0;
  for (const QChar ch : mascara) {
    if (ch == QLatin1Char('9'))
      formatado += k < digitos.size() ? digitos.at(k++) : QLatin1Char('0');
    else
      formatado += ch;
  }
  // From the right: each level of zeros becomes nines, until a level holds
  // a digit.
  int fim = static_cast<int>(formatado.size());
  // The first level has no separator before it, so the loop never turns it into nines, even when
  // it is zero.
  for (int i = fim - 1; i >= 0; --i) {
    if (formatado.at(i).isDigit()) continue;
    const QString nivel = formatado.mid(i + 1, fim - i - 1);
    bool zeros = true;
    for (const QChar ch : nivel) zeros = zeros && ch == QLatin1Char('0');
    // A level with a digit is where the code itself sits. The levels to its left identify its
    // parents and must stay as they are.
    if (!zeros) break;
    for (int j = i + 1; j < fim; ++j) formatado[j] = QLatin1Char('9');
    // The separator just handled becomes the exclusive end of the next level to the left.
    fim = i;
  }
  QString so;
  for (const QChar ch : formatado)
    if (ch.isDigit()) so += ch;
  return so.toLongLong();
}

// Text of spaces only counts as empty. MascaraGrupo is not tested, since it restricts nothing
// without a group.
bool FiltroPadraoVazio(const TFiltroPadrao& f) {
  for (const QString* s : {&f.Codigo, &f.Descricao, &f.Referencia, &f.Marca, &f.Complemento, &f.Localizacao,
                           &f.Caracteristicas, &f.RefForn})
    if (!s->trimmed().isEmpty()) return false;
  return f.Grupo == 0 && f.RestricaoGrupo == 0;
}

// The filled fields are joined by AND, each as its own line. Parameter names start with Q here,
// with A in the alternative filter, QO in the optical one and ML in the local mode, so that the
// sets can share a statement without clashing.
TCondicoes FiltroRapidoPadrao(const TFiltroPadrao& f) {
  TCondicoes c;
  std::optional<qint64> codigo;
  if (!f.Codigo.trimmed().isEmpty()) {
    // The code is read before any condition is built, so invalid text throws without producing a
    // partial filter.
    codigo = InteiroDe(f.Codigo);
    if (!codigo) throw Exception(QStringLiteral("Código inválido."));
  }
  // The restriction wins over the chosen group and matches that one code exactly, without its
  // subgroups.
  if (f.RestricaoGrupo != 0) {
    c.Linhas << QStringLiteral(" AND (CODGRUPOPROD = :QGRUPO)");
    c.Params.append({QStringLiteral("QGRUPO"), Inteiro(f.RestricaoGrupo)});
  } else if (f.Grupo != 0) {
    const qint64 limite = LimiteGrupoHierarquico(f.MascaraGrupo, f.Grupo);
    // An unchanged limit means the group is at the deepest filled level, so equality is enough.
    // Otherwise the range covers the group and its descendants, as 10000 to 19999 in the mask
    // example. A limit of 0 means that the mask gave no levels, and no group condition is added.
    if (limite == f.Grupo) {
      c.Linhas << QStringLiteral(" AND (CODGRUPOPROD = :QGRUPO)");
      c.Params.append({QStringLiteral("QGRUPO"), Inteiro(f.Grupo)});
    } else if (limite != 0) {
      c.Linhas << QStringLiteral(" AND (CODGRUPOPROD >= :QGRUPO AND CODGRUPOPROD <= :QGRUPOFIM)");
      c.Params.append({QStringLiteral("QGRUPO"), Inteiro(f.Grupo)});
      c.Params.append({QStringLiteral("QGRUPOFIM"), Inteiro(limite)});
    }
  }
  if (codigo) {
    c.Linhas << QStringLiteral(" AND (CODPROD = :QCODPROD)");
    c.Params.append({QStringLiteral("QCODPROD"), Inteiro(*codigo)});
  }
  // Trimming only decides whether the field is blank; spaces typed around the text stay in the
  // pattern. `maiusculas` must be true exactly when the expression uses UPPER, because a
  // lower-case pattern would not match an upper-cased column.
  auto como = [&](const QString& valor, const char* nome, const char* expr, bool maiusculas) {
    const QString v = valor.trimmed();
    if (v.isEmpty()) return;
    Contem(c, QLatin1String(nome), QLatin1String(expr), maiusculas ? valor.toUpper() : valor);
  };
  como(f.Descricao, "QDESCR", "DESCRPROD", false);
  como(f.Referencia, "QREF", "REFERENCIA", false);
  como(f.Marca, "QMARCA", "UPPER(MARCA)", true);
  como(f.Complemento, "QCOMPL", "UPPER(COMPLDESC)", true);
  como(f.Localizacao, "QLOCALIZ", "UPPER(LOCALIZACAO)", true);
  if (!f.Caracteristicas.trimmed().isEmpty())
    Contem(c, QStringLiteral("QCARACT"), ExprCaracteristicas(), f.Caracteristicas.toUpper());
  como(f.RefForn, "QREFFORN", "REFFORN", false);
  return c;
}

bool TFiltroAlternativo::AlgumMarcado() const {
  return Codigo || Descricao || Referencia || Marca || Complemento || Localizacao || Caracteristicas || RefForn ||
         ProdEquivalente;
}

// One text is searched in every marked field, and the parts are joined by OR inside a single AND.
// Codigo and Descricao marked with "12" give " AND ( (CODPROD = :ACODPROD) OR (DESCRPROD LIKE
// :ADESCR ESCAPE '!'))". Blank text, or no usable part, gives no condition.
TCondicoes FiltroRapidoAlternativo(const TFiltroAlternativo& f) {
  TCondicoes c;
  if (f.Texto.trimmed().isEmpty()) return c;
  QStringList partes;
  const QString texto = f.Texto;
  const QString maiusculo = f.Texto.toUpper();
  auto liga = [&](const char* nome, const QString& expr, const QString& valor) {
    partes << QStringLiteral(" (%1 LIKE :%2 ESCAPE '!')").arg(expr, QLatin1String(nome));
    c.Params.append({QLatin1String(nome), Texto(PadraoContem(valor))});
  };
  if (f.Codigo) {
    // Text that is not a number cannot be a product code, so this part is skipped instead of
    // throwing and the other marked fields still search.
    if (const auto cod = InteiroDe(texto)) {
      partes << QStringLiteral(" (CODPROD = :ACODPROD)");
      c.Params.append({QStringLiteral("ACODPROD"), Inteiro(*cod)});
    }
  }
  if (f.Descricao) liga("ADESCR", QStringLiteral("DESCRPROD"), texto);
  if (f.Referencia) liga("AREF", QStringLiteral("REFERENCIA"), texto);
  if (f.Marca) liga("AMARCA", QStringLiteral("UPPER(MARCA)"), maiusculo);
  if (f.Complemento) liga("ACOMPL", QStringLiteral("UPPER(COMPLDESC)"), maiusculo);
  if (f.Localizacao) liga("ALOCALIZ", QStringLiteral("UPPER(LOCALIZACAO)"), maiusculo);
  if (f.Caracteristicas) liga("ACARACT", ExprCaracteristicas(), maiusculo);
  if (f.RefForn) liga("AREFFORN", QStringLiteral("REFFORN"), texto);
  if (f.ProdEquivalente) {
    partes << QStringLiteral(
        " EXISTS (SELECT PAP.CODPROD FROM TGFPAP PAP WHERE PAP.CODPROD = TGFPRO.CODPROD AND"
        " (UPPER(PAP.CODPROPARC) LIKE :AEQUIV ESCAPE '!' OR UPPER(PAP.DESCRPROPARC) LIKE :AEQUIV ESCAPE '!'))");
    // The name occurs twice in the condition but is listed once, since both places take the same
    // pattern.
    c.Params.append({QStringLiteral("AEQUIV"), Texto(PadraoContem(maiusculo))});
  }
  // Each part begins with a space, which is why the separator is " OR" without one at its end. The
  // outer parentheses keep the alternatives from loosening the other conditions.
  if (!partes.isEmpty()) c.Linhas << QStringLiteral(" AND (") + partes.join(QStringLiteral(" OR")) + QLatin1Char(')');
  return c;
}

// Replaces conditions such as "__PERFIL LIKE :P1" with subqueries on the tables that hold the
// data, keeping the operator and parameter name typed by the filter. It works in two passes over
// `sql` and edits the lines in place. It must run before the parameters are bound, because it may
// append one of its own to `params`.
void SubstituiPseudoColunas(QStringList& sql, Parametros& params, qint64 codParc) {
  static const QRegularExpression condicao(
      QStringLiteral("__(TUDO|AUTOR|TIPOAUTOR|PERFIL|CODLOCALEST|CODPROPARC) (=|<>|>=|<=|>|<|LIKE) :([A-Za-z0-9_]+)"));
  // The author and author-kind conditions meet in one EXISTS when both are
  // there.
  QString autor, tipoAutor;
  // This pass must see all lines first, since the author and author-kind conditions can be on
  // different lines and in either order. If one of them occurs several times, the last one is
  // kept.
  for (const QString& l : sql) {
    for (auto it = condicao.globalMatch(l); it.hasNext();) {
      const auto m = it.next();
      const QString operando = m.captured(2) + QStringLiteral(" UPPER(:") + m.captured(3) + QLatin1Char(')');
      if (m.captured(1) == QLatin1String("AUTOR")) autor = operando;
      if (m.captured(1) == QLatin1String("TIPOAUTOR")) tipoAutor = operando;
    }
  }
  bool usaParceiro = false;
  for (QString& l : sql) {
    // Lines without the marker are left exactly as they are, which also spares them the check at
    // the end.
    if (!l.contains(QLatin1String("__"))) continue;
    QString novo;
    qsizetype desde = 0;
    for (auto it = condicao.globalMatch(l); it.hasNext();) {
      const auto m = it.next();
      // Copies the text between the previous match and this one, so connectors and parentheses
      // around the conditions survive.
      novo += l.mid(desde, m.capturedStart() - desde);
      desde = m.capturedEnd();
      const QString tipo = m.captured(1);
      // `x` compares with the value as given and `u` with its upper case. Each must be paired with
      // a column written the same way, plain or inside UPPER.
      const QString x = m.captured(2) + QStringLiteral(" :") + m.captured(3);
      const QString u = m.captured(2) + QStringLiteral(" UPPER(:") + m.captured(3) + QLatin1Char(')');
      if (tipo == QLatin1String("TUDO")) {
        novo += QStringLiteral("(DESCRPROD %1 OR REFERENCIA %1 OR UPPER(COMPLDESC) %2 OR UPPER(MARCA) %2"
                               " OR UPPER(LOCALIZACAO) %2 OR %3 %2)")
                    .arg(x, u, ExprCaracteristicas());
      } else if (tipo == QLatin1String("AUTOR")) {
        // When an author kind is also filtered, its EXISTS carries both tests, so that the same
        // author link satisfies them. This place then needs only a neutral condition, to leave the
        // surrounding AND or OR valid.
        novo += !tipoAutor.isEmpty()
                    ? QStringLiteral("1 = 1")
                    : QStringLiteral("EXISTS (SELECT 1 FROM TGFPRA PRA, TGFAUT AUT WHERE TGFPRO.CODPROD = PRA.CODPROD"
                                     " AND PRA.CODAUTOR = AUT.CODAUTOR AND (UPPER(AUT.NOMEAUTOR) %1"
                                     " OR UPPER(AUT.APELIDO) %1))")
                          .arg(u);
      } else if (tipo == QLatin1String("TIPOAUTOR")) {
        // `autor` already holds an operator and an upper-cased parameter, such as "LIKE
        // UPPER(:P1)", so it fits directly after either author column.
        novo += !autor.isEmpty()
                    ? QStringLiteral("EXISTS (SELECT 1 FROM TGFPRA PRA, TGFAUT AUT, TGFTAU TAU WHERE TGFPRO.CODPROD ="
                                     " PRA.CODPROD AND PRA.CODAUTOR = AUT.CODAUTOR AND PRA.CODTIPAUTOR ="
                                     " TAU.CODTIPAUTOR AND (UPPER(AUT.NOMEAUTOR) %1 OR UPPER(AUT.APELIDO) %1)"
                                     " AND UPPER(TAU.DESCRTIPAUTOR) %2)")
                          .arg(autor, u)
                    : QStringLiteral("EXISTS (SELECT 1 FROM TGFPRA PRA, TGFTAU TAU WHERE TGFPRO.CODPROD = PRA.CODPROD"
                                     " AND PRA.CODTIPAUTOR = TAU.CODTIPAUTOR AND (UPPER(TAU.DESCRTIPAUTOR) %1))")
                          .arg(u);
      } else if (tipo == QLatin1String("PERFIL")) {
        novo += QStringLiteral("EXISTS (SELECT 1 FROM TGFGRA GRA, TGFTPP TPP WHERE TGFPRO.CODPROD = GRA.CODPROD"
                               " AND GRA.CODTIPPARC = TPP.CODTIPPARC AND (UPPER(TPP.DESCRTIPPARC) %1))")
                    .arg(u);
      } else if (tipo == QLatin1String("CODLOCALEST")) {
        novo += QStringLiteral("EXISTS (SELECT 1 FROM TGFEST EST WHERE TGFPRO.CODPROD = EST.CODPROD"
                               " AND (CAST(EST.CODLOCAL AS VARCHAR(20)) %1))")
                    .arg(x);
      } else {
        // The last branch stands for CODPROPARC, the only name in the expression not tested above.
        // A new pseudo-column needs its own branch before this one, or it would be searched as a
        // partner's product code.
        usaParceiro = true;
        novo += QStringLiteral("EXISTS (SELECT 1 FROM TGFPAP PAP WHERE TGFPRO.CODPROD = PAP.CODPROD"
                               " AND PAP.CODPARC = :PSCODPARC AND (UPPER(PAP.CODPROPARC) %1))")
                    .arg(u);
      }
    }
    novo += l.mid(desde);
    // Anything of a pseudo-column left over is a condition that did not
    // read as origin, operator and value.
    for (const QString& p : PseudoColunas())
      if (novo.contains(QStringLiteral("__") + p)) throw Exception(QStringLiteral("Filtros inválidos."));
    l = novo;
  }
  // Added once however many conditions use it, and only when the text contains :PSCODPARC.
  if (usaParceiro) params.append({QStringLiteral("PSCODPARC"), Inteiro(codParc)});
}

// Builds the terms after ORDER BY, with ORDEMMEDIDA as the tie-breaker. "MARCA" descending gives
// "MARCA Desc, ORDEMMEDIDA". The names go into the SQL as text, so they must come from known
// columns and not from typed input.
QString OrdemProduto(const QString& coluna, const QString& origem, bool ascendente) {
  QString termo;
  if (coluna.isEmpty() || coluna == QLatin1String("DESCRPROD, REFERENCIA") || coluna == QLatin1String("DESCRPROD"))
    termo = QStringLiteral("DESCRPROD");
  else if (coluna == QLatin1String("ORDEMMEDIDA"))
    termo = QStringLiteral("DESCRPROD, ORDEMMEDIDA");
  else
    termo = origem.isEmpty() || origem.startsWith(QLatin1String("__")) ? coluna : origem;
  // Desc applies only to the last term: ordering by ORDEMMEDIDA descending gives "DESCRPROD,
  // ORDEMMEDIDA Desc", with the description still ascending.
  if (!ascendente) termo += QStringLiteral(" Desc");
  if (!termo.contains(QLatin1String("ORDEMMEDIDA"))) termo += QStringLiteral(", ORDEMMEDIDA");
  return termo;
}

// Codes are wrapped in commas so that a text search for ",1," does not hit ",11,". Company 7 gets
// ",507," as its pair; from 500 upwards there is no pair and ",," marks that.
TEmpresasUsuario EmpresasUsuario(int codEmp) {
  TEmpresasUsuario u;
  u.Lista = QStringLiteral(",%1,").arg(codEmp);
  u.Gemea = codEmp < 500 ? QStringLiteral(",%1,").arg(codEmp + 500) : QStringLiteral(",,");
  return u;
}

bool EstoqueEmPromocao(const QString& empresas, const QString& locais, int codEmp, int codLocal,
                       const TEmpresasUsuario& usuario) {
  const QString todos = QStringLiteral(",TODOS,");
  const QString empresa = QStringLiteral(",%1,").arg(codEmp);
  if (empresas != todos && !empresas.contains(empresa)) return false;
  // When the promotion names companies, the row must also belong to the user's company or its
  // pair, unless the user's list is the unrestricted ",,". With user company 7, a row of company 8
  // is refused even if the promotion lists 8.
  if (empresas != todos && usuario.Lista != QLatin1String(",,") && empresa != usuario.Lista && empresa != usuario.Gemea)
    return false;
  return locais == todos || locais.contains(QStringLiteral(",%1,").arg(codLocal));
}

// Unlike EstoqueEmPromocao, this looks at the user's companies and not at a stock row. The pair is
// tested against ",," first, so that the marker for "no pair" is not searched for as if it were a
// company.
bool PromocaoDoUsuario(const QString& empresas, const TEmpresasUsuario& usuario) {
  return empresas == QLatin1String(",TODOS,") || usuario.Lista == QLatin1String(",,") ||
         empresas.contains(usuario.Lista) || (usuario.Gemea != QLatin1String(",,") && empresas.contains(usuario.Gemea));
}

// A promotion takes precedence over the product's own colours and leaves the font colour unset.
// Without one, an absent value gives an invalid QColor, which differs from black, the colour of
// the stored number 0.
TCoresLinha CoresProduto(bool emPromocao, const QVariant& corFonte, const QVariant& corFundo) {
  TCoresLinha c;
  if (emPromocao) {
    c.Fundo = QColor(Qt::yellow);
    return c;
  }
  auto cor = [](const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QColor();
    const qint64 n = v.toLongLong();
    // The stored number keeps red in the lowest byte and blue in the third, the reverse of the
    // usual RGB order: 255 is red and 16711680 is blue.
    return QColor(static_cast<int>(n & 0xff), static_cast<int>((n >> 8) & 0xff), static_cast<int>((n >> 16) & 0xff));
  };
  c.Fonte = cor(corFonte);
  c.Fundo = cor(corFundo);
  return c;
}

// ---- stock -----------------------------------------------------------------------------

TSQLEstoque SQLEstoque(const TAgrupamentoEstoque& a, const QStringList& filtros, const QString& ordem,
                       bool ascendente) {
  // The grouping flags are settled first, since the filter check, the expressions and the HAVING
  // below all depend on `Agrupado`. Leaving out any of company, partner, place or control turns
  // the query into a grouped one.
  TSQLEstoque r;
  QSet<QString> fora;
  if (!a.EmpresaSoma && !a.Empresa) {
    fora << QStringLiteral("CODEMP");
    r.Agrupado = true;
  }
  // Summing by EMPSOMA keeps the CODEMP column but changes what it holds, so the rows must be
  // grouped even when no column is dropped.
  if (a.EmpresaSoma) r.Agrupado = true;
  if (!a.Parceiro) {
    fora << QStringLiteral("NOMEPARC") << QStringLiteral("RAZAOSOCIAL") << QStringLiteral("CODPARC");
    r.Agrupado = true;
  }
  if (!a.Local) {
    fora << QStringLiteral("CODLOCAL") << QStringLiteral("DESCRLOCAL");
    r.Agrupado = true;
  }
  if (!a.Controle) {
    fora << QStringLiteral("CONTROLE");
    r.Agrupado = true;
  }
  if (r.Agrupado) {
    const QString todos = filtros.join(QLatin1Char(' '));
    const char* const proibidos[][2] = {
        {"EST.ESTOQUE", "ESTOQUE"},
        {"EST.RESERVADO", "RESERVADO"},
        {"EST.WMSBLOQUEADO", "WMSBLOQUEADO"},
        {"EST.ESTOQUE - EST.RESERVADO", "DISPONÍVEL"},
    };
    // Filters go into the WHERE, which is applied to single rows before the sums. A condition on a
    // quantity would therefore test the parts and not the total shown, so it is refused with the
    // name of the field.
    for (const auto& p : proibidos)
      if (todos.contains(QLatin1String(p[0])))
        throw Exception(QStringLiteral("O campo %1 não pode ser usado no filtro quando agrupando estoque.")
                            .arg(QString::fromUtf8(p[1])));
  }

  // Gives the expression for the select list, the group keys and the sorting, so that the three
  // agree. When grouped, DISPONIVEL becomes SUM(EST.ESTOQUE) - SUM(EST.RESERVADO) -
  // COALESCE(SUM(EST.WMSBLOQUEADO), 0).
  auto expressao = [&](const ColunaEstoque& c) {
    QString e = QString::fromUtf8(c.expressao);
    if (a.EmpresaSoma && QLatin1String(c.nome) == QLatin1String("CODEMP")) e = QStringLiteral("EMP.EMPSOMA");
    if (r.Agrupado && c.quantidade) {
      e.replace(QStringLiteral("EST.ESTOQUE"), QStringLiteral("SUM(EST.ESTOQUE)"));
      e.replace(QStringLiteral("EST.RESERVADO"), QStringLiteral("SUM(EST.RESERVADO)"));
      e.replace(QStringLiteral("COALESCE(EST.WMSBLOQUEADO, 0)"), QStringLiteral("COALESCE(SUM(EST.WMSBLOQUEADO), 0)"));
    }
    return e;
  };
  QStringList itens, grupo;
  QHash<QString, int> posicao;
  QHash<QString, QString> origem;
  for (const ColunaEstoque& c : kColunasEstoque) {
    const QString nome = QLatin1String(c.nome);
    if (fora.contains(nome)) continue;
    const QString e = expressao(c);
    itens << e + QStringLiteral(" AS ") + nome;
    // Taken after the append, so positions start at 1 as ORDER BY counts them.
    posicao.insert(nome, static_cast<int>(itens.size()));
    origem.insert(nome, e);
    r.Colunas << nome;
    r.ColunasEmOrdem << nome;
    // The whole expression is the key, so partners that give the same TIPO and PODER text can
    // merge once the partner columns are gone. Bar code, dates and lot status remain keys, so rows
    // that differ in them stay apart even when the control is left out.
    if (!c.quantidade) grupo << e;
  }
  r.Linhas << QStringLiteral("SELECT ") + itens.join(QStringLiteral(",\n  "));
  QString de = QStringLiteral("FROM TGFEST EST, TGFEMP EMP");
  // The place and partner tables are joined only when their columns are selected. A filter naming
  // LOC or PAR without them would refer to a table that is not in the FROM.
  if (a.Local) de += QStringLiteral(", TGFLOC LOC");
  if (a.Parceiro) de += QStringLiteral(", TGFPAR PAR");
  r.Linhas << de;
  r.Linhas << QStringLiteral("WHERE EST.CODPROD = :CODPROD")
           << QStringLiteral("  AND EST.ATIVO = 'S'")
           << QStringLiteral("  AND EST.CODEMP BETWEEN :EMPINI AND :EMPFIM")
           << QStringLiteral("  AND EST.CODEMP = EMP.CODEMP");
  if (a.Local) r.Linhas << QStringLiteral("  AND EST.CODLOCAL = LOC.CODLOCAL");
  if (a.Parceiro) r.Linhas << QStringLiteral("  AND EST.CODPARC = PAR.CODPARC");
  r.Linhas << QStringLiteral("/* INICIO CERTIFICACAO TGFEST=EST */") << QStringLiteral("/* FIM CERTIFICACAO */");
  r.Linhas << LinhasFiltro(filtros);
  // MaiorZero and TotalMaiorZero are read only here; an ungrouped statement is not limited by
  // them.
  if (r.Agrupado) {
    r.Linhas << QStringLiteral("GROUP BY ") + grupo.join(QStringLiteral(", "));
    const QString total = QStringLiteral(
        "(SUM(EST.ESTOQUE) - SUM(EST.RESERVADO) - SUM(COALESCE(EST.WMSBLOQUEADO, 0))) > 0");
    if (a.MaiorZero && a.TotalMaiorZero)
      r.Linhas << QStringLiteral("HAVING SUM(EST.ESTOQUE) > 0 AND ") + total;
    else if (a.MaiorZero)
      r.Linhas << QStringLiteral("HAVING SUM(EST.ESTOQUE) > 0");
    else if (a.TotalMaiorZero)
      r.Linhas << QStringLiteral("HAVING ") + total;
  }
  QString termo;
  const QString col = ordem.isEmpty() ? QStringLiteral("CODEMP") : ordem.toUpper();
  if (col == QLatin1String("ESTOQUE") || col == QLatin1String("RESERVADO") || col == QLatin1String("WMSBLOQUEADO") ||
      col == QLatin1String("DISPONIVEL"))
    termo = QString::number(posicao.value(col));
  else if (origem.contains(col))
    termo = origem.value(col);
  else
    termo = QStringLiteral("1");
  r.Linhas << QStringLiteral("ORDER BY ") + termo + (ascendente ? QString() : QStringLiteral(" Desc"));
  return r;
}

num::Decimal Disponivel(num::Decimal estoque, num::Decimal reservado, num::Decimal bloqueado) {
  return estoque - reservado - bloqueado;
}

// A zero or negative balance suggests zero, so an overdrawn stock never proposes a negative
// quantity.
num::Decimal QuantidadeLevar(bool levarEstoque, num::Decimal disponivel) {
  return levarEstoque && disponivel > num::Decimal() ? disponivel : num::Decimal();
}

// Writes one "title=value" line per attribute after the lot, choosing the value field by Tipo. An
// unrecognised type falls back to the text field, and an invalid date leaves its value empty.
QString HintLote(const QString& controle, const QList<TAtributoLote>& atributos) {
  QString h = QStringLiteral("Lote=") + controle;
  for (const TAtributoLote& a : atributos) {
    const QString tipo = a.Tipo.trimmed();
    QString valor;
    if (tipo == QLatin1String("I"))
      valor = QString::number(a.Inteiro.toLongLong());
    else if (tipo == QLatin1String("L"))
      valor = a.Logico.toString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
    else if (tipo == QLatin1String("N"))
      valor = num::Decimal::De(a.Numero.toDouble()).TextoRegional(2);
    else if (tipo == QLatin1String("D"))
      valor = a.Data.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    else
      valor = a.Texto.toString();
    h += QLatin1Char('\n') + a.Titulo + QLatin1Char('=') + valor;
  }
  return h;
}

// Negative once the date has passed: from the 10th to the 15th of a month gives 5, the other way
// round -5. Qt returns 0 when either date is invalid, the same result as a product that expires
// today.
int DiasParaVencimento(const QDate& hoje, const QDate& validade) {
  return static_cast<int>(hoje.daysTo(validade));
}

QString RotuloControle(const QString& tipContEst, const QString& titContEst) {
  const QString t = tipContEst.trimmed();
  if (t == QLatin1String("I") || t == QLatin1String("S"))
    return titContEst.trimmed().isEmpty() ? QStringLiteral("Controle") : titContEst.trimmed();
  if (t == QLatin1String("L")) return QStringLiteral("Lote");
  if (t == QLatin1String("P")) return QStringLiteral("Parceiros");
  if (t == QLatin1String("V")) return QStringLiteral("Data");
  return QStringLiteral("Controle");
}

// ---- prices and promotions -------------------------------------------------------------

TPromocaoPreco PromocaoTabela(num::Decimal preco, int codTab, const QList<TRegraDesconto>& regras,
                              const TPromocaoProduto& produto) {
  TPromocaoPreco r;
  const num::Decimal zero;
  const num::Decimal cem = num::Decimal::Inteiro(100);
  if (regras.isEmpty()) {
    if (produto.Valor > zero)
      r.Promocao = preco - produto.Valor;
    else if (produto.Perc > zero)
      r.Promocao = ((cem - produto.Perc) * preco / cem).Arredonda(2);
    else if (produto.VlrVenda > zero)
      r.Promocao = produto.VlrVenda.Arredonda(2);
    return r;
  }
  // The table's own rule; without one, a rule for every table.
  const TRegraDesconto* regra = nullptr;
  // The first rule in list order wins, so the caller's sorting decides between several rules of
  // the same table.
  for (const TRegraDesconto& g : regras)
    if (g.CodTab && *g.CodTab == codTab) {
      regra = &g;
      break;
    }
  if (!regra)
    for (const TRegraDesconto& g : regras)
      if (!g.CodTab) {
        regra = &g;
        break;
      }
  if (!regra) return r;
  // A rule by quantity gives no price here, because no quantity is known at this point; it is only
  // reported through RegraUsada and NuPromocao.
  if (!regra->PorQuantidade) {
    if (regra->VlrDesc > zero)
      r.Promocao = preco - regra->VlrDesc;
    else if (regra->Percentual > zero)
      r.Promocao = ((cem - regra->Percentual) * preco / cem).Arredonda(2);
    else if (regra->VlrVenda > zero)
      r.Promocao = regra->VlrVenda.Arredonda(2);
  }
  // A chosen rule with no positive value leaves RegraUsada unset, so the caller does not see it as
  // applied.
  if (r.Promocao || regra->PorQuantidade) {
    r.RegraUsada = true;
    r.NuPromocao = regra->NuPromocao;
  }
  return r;
}

// D takes a percentage off, V an amount off, and P uses the given price. Only the percentage is
// rounded, to the product's decimals. Any other type returns no value, which is different from a
// price of zero.
std::optional<num::Decimal> PromocaoPorTipo(const QString& tipo, int decVlr, num::Decimal preco, num::Decimal perc,
                                            num::Decimal valor, num::Decimal precoPromocao) {
  const num::Decimal cem = num::Decimal::Inteiro(100);
  const QString t = tipo.trimmed();
  if (t == QLatin1String("D")) return ((cem - perc) * preco / cem).Arredonda(decVlr);
  if (t == QLatin1String("V")) return preco - valor;
  if (t == QLatin1String("P")) return precoPromocao;
  return std::nullopt;
}

// One step of a chain of discounts: the caller feeds the returned price into the next step.
TPassoDesconto PassoDesconto(num::Decimal percDesc, num::Decimal preco) {
  TPassoDesconto p;
  p.VlrDesc = preco.Percentual(percDesc).Arredonda(2);
  // The price is derived from the rounded discount, so with a two-decimal price the discount and
  // the new price add up to it exactly.
  p.Preco = (preco - p.VlrDesc).Arredonda(2);
  return p;
}

// "12,5" gives Percentual 12.5 and Fator 0.875, the number to multiply a price by. Text that is
// not a number, or a value outside 0 to 100, leaves the factor at 1 so that the price does not
// change.
TDescontoDigitado DescontoDigitado(const QString& texto) {
  TDescontoDigitado d;
  d.Fator = num::Decimal::Inteiro(1);
  const auto v = num::Decimal::DeTextoRegional(texto.trimmed());
  if (!v || *v < num::Decimal() || *v > num::Decimal::Inteiro(100)) return d;
  d.Percentual = *v;
  d.Fator = num::Decimal::Inteiro(1) - *v / num::Decimal::Inteiro(100);
  return d;
}

// ---- alternative units -----------------------------------------------------------------

TEstoqueAlternativo EstoqueNaUnidade(const QString& unidadeProduto, const QString& unidadeAlternativa,
                                     num::Decimal quantidade, const QString& divideMultiplica,
                                     num::Decimal estoque, num::Decimal reservado, num::Decimal bloqueado) {
  // The same quantity and direction convert all four amounts. The available amount is computed in
  // the product's unit first and converted once, not rebuilt from the converted parts.
  const unidades::TUnidadeAlternativa u{quantidade, divideMultiplica, {}};
  TEstoqueAlternativo r;
  r.Disponivel = unidades::QtdNaUnidade(Disponivel(estoque, reservado, bloqueado), u);
  r.Estoque = unidades::QtdNaUnidade(estoque, u);
  r.Reservado = unidades::QtdNaUnidade(reservado, u);
  r.Bloqueado = unidades::QtdNaUnidade(bloqueado, u);
  const QString q = NumeroCurto(quantidade);
  // The larger unit is named first. Product unit CX divided into 12 UN, and product unit UN with
  // an alternative CX of 12, both read "CX contendo 12  UN".
  r.Texto = unidades::Divide(divideMultiplica)
                ? unidadeProduto + QStringLiteral(" contendo ") + q + QStringLiteral("  ") + unidadeAlternativa
                : unidadeAlternativa + QStringLiteral(" contendo ") + q + QStringLiteral("  ") + unidadeProduto;
  return r;
}

// ---- pending entries ---------------------------------------------------------------------

num::Decimal VariacaoCusto(num::Decimal vlrUnitPedido, num::Decimal vlrUltimaCompra) {
  // The change is measured against the order's price, not the last purchase: last 80 and order 100
  // gives 20, while last 100 and order 80 gives -25.
  const num::Decimal zero;
  // Guards the division and also treats a missing last purchase as no change, instead of a rise of
  // 100 percent.
  if (vlrUnitPedido <= zero || vlrUltimaCompra <= zero) return zero;
  return (num::Decimal::Inteiro(1) - vlrUltimaCompra / vlrUnitPedido) * num::Decimal::Inteiro(100);
}

// The period can be lengthened but not shortened: 90 gives 360 and 400 stays 400.
int DiasPendencias(qint64 nroDiasNota) { return static_cast<int>(qMax<qint64>(360, nroDiasNota)); }

// ---- chosen products -------------------------------------------------------------------

TTotaisCarrinho TotaisCarrinho(const QList<TLinhaCarrinho>& linhas) {
  // DescontoTotal adds only lines sold below their price, while PercDesc compares the overall
  // totals, so lines sold above their price offset it. Two units at 10 sold for 8 and one at 10
  // sold for 12 give totals of 30 and 28, a discount of 4 but only about 6.67 percent.
  TTotaisCarrinho t;
  for (const TLinhaCarrinho& l : linhas) {
    const num::Decimal precoTotal = l.Qtd * l.Preco;
    const num::Decimal valorTotal = l.Qtd * l.Valor;
    t.PrecoTotal += precoTotal;
    t.ValorTotal += valorTotal;
    if (valorTotal < precoTotal) t.DescontoTotal += precoTotal - valorTotal;
  }
  // When the value reaches or exceeds the price there is no percentage. With totals that are not
  // negative this also keeps the divisor above zero.
  if (t.PrecoTotal > t.ValorTotal)
    t.PercDesc = (t.PrecoTotal - t.ValorTotal) / t.PrecoTotal * num::Decimal::Inteiro(100);
  return t;
}

// Each end falls back on its own: blank or invalid text gives 0 for the first company and 999 for
// the last, so two blank fields select 0 to 999.
QPair<int, int> FaixaEmpresas(const QString& inicial, const QString& final) {
  bool ok1 = false, ok2 = false;
  const int i = inicial.trimmed().toInt(&ok1);
  const int f = final.trimmed().toInt(&ok2);
  return {ok1 ? i : 0, ok2 ? f : 999};
}

// ---- detail tabs ---------------------------------------------------------------------------

const QStringList& ColunasSerie() {
  // If this list is passed to OrdemLista, its order must be that of the select list, because names
  // become positions: NUMNOTA is 5. Moving a name here alone would sort by another column.
  static const QStringList c{QStringLiteral("SERIE"),       QStringLiteral("ATUALESTOQUE"), QStringLiteral("DTNEG"),
                             QStringLiteral("DTENTSAI"),    QStringLiteral("NUMNOTA"),      QStringLiteral("DESCROPER"),
                             QStringLiteral("NOMEPARC"),    QStringLiteral("CODTIPOPER"),   QStringLiteral("CODPARC"),
                             QStringLiteral("CODTIPVENDA"), QStringLiteral("DESCRTIPVENDA"), QStringLiteral("CODLOCAL"),
                             QStringLiteral("CODEMP")};
  return c;
}

const QStringList& ColunasCotacao() {
  static const QStringList c{QStringLiteral("NUMCOTACAO"), QStringLiteral("DHINIC"),    QStringLiteral("REQUISITANTE"),
                             QStringLiteral("RESPONSAVEL"), QStringLiteral("CODEMP"),   QStringLiteral("CODNAT"),
                             QStringLiteral("CODCENCUS"),  QStringLiteral("CODPROJ"),   QStringLiteral("CODLOCAL"),
                             QStringLiteral("CONTROLE"),   QStringLiteral("QTDCOTADA"), QStringLiteral("CODVOL"),
                             QStringLiteral("OBS"),        QStringLiteral("SITUACAO"),  QStringLiteral("OBSERVACAO")};
  return c;
}

// The sorted column is followed by the tie-breakers. With ColunasSerie, "numnota" ascending and
// "DTNEG DESC" give "ORDER BY 5, 3 Desc". An unknown name becomes position 1. The clicked column
// is matched in any case, but the tie-breakers must be written in upper case.
QString OrdemLista(const QStringList& colunas, const QString& coluna, bool ascendente, const QStringList& desempate) {
  // By position in the select list: only a selected column reaches the
  // statement, and no name can be ambiguous among the joined tables.
  auto posicao = [&](const QString& nome) { return QString::number(std::max<qsizetype>(colunas.indexOf(nome), 0) + 1); };
  QStringList termos{posicao(coluna.toUpper()) + (ascendente ? QString() : QStringLiteral(" Desc"))};
  for (const QString& d : desempate) {
    const bool desc = d.endsWith(QLatin1String(" DESC"));
    // Five characters are removed, the length of " DESC", leaving the bare name to look up.
    termos << posicao(desc ? d.chopped(5) : d) + (desc ? QStringLiteral(" Desc") : QString());
  }
  return QStringLiteral("ORDER BY ") + termos.join(QStringLiteral(", "));
}

// A second click on the same column reverses the order; a click on another column starts ascending
// again.
bool DirecaoClique(const QString& atual, const QString& clicada, bool ascendente) {
  return atual.compare(clicada, Qt::CaseInsensitive) == 0 ? !ascendente : true;
}

// Lists planned production by expected date, the planning date plus the product's cycle. Plans
// tied to an order are kept only while a matching item has ATUALESTOQUE null or zero.
QStringList SQLPlanejamento(db::Engine engine) {
  // The production cycle in days; no cycle adds nothing.
  const QString dias = QStringLiteral(
      "COALESCE(CASE FCP.UNIDCICLO WHEN 'S' THEN FCP.CICLOPRODUCAO / 86400.0 WHEN 'M' THEN FCP.CICLOPRODUCAO / 1440.0"
      " WHEN 'H' THEN FCP.CICLOPRODUCAO / 24.0 WHEN 'D' THEN FCP.CICLOPRODUCAO ELSE FCP.CICLOPRODUCAO * 30 END, 0)");
  // Each engine has its own way to add fractional days: PostgreSQL multiplies an interval, while
  // the other form is a SQLite date modifier such as "+1.500000 days" for a 36-hour cycle. The
  // divisors carry a decimal point so that whole-number division does not drop the fraction.
  const QString data = engine == db::Engine::PostgreSQL
                           ? QStringLiteral("(PPL.DTMOV + (") + dias + QStringLiteral(") * INTERVAL '1 day')")
                           : QStringLiteral("datetime(PPL.DTMOV, printf('%+.6f days', ") + dias + QStringLiteral("))");
  return {QStringLiteral("SELECT ") + data + QStringLiteral(" AS DTPROGRAMADA, PPL.QTD, PPL.NUPLANEJ, PPL.CODLOCAL,"),
          QStringLiteral("  LOC.DESCRLOCAL, PPL.CONTROLE, PPL.VARIACAO"),
          QStringLiteral("FROM TGFPPL PPL"),
          QStringLiteral("LEFT JOIN TGFFCP FCP ON FCP.CODPROD = PPL.CODPROD AND FCP.VARIACAO = PPL.VARIACAO"),
          QStringLiteral("  AND FCP.CODLOCAL = PPL.CODLOCAL AND FCP.CONTROLE = PPL.CONTROLE"),
          QStringLiteral("LEFT JOIN TGFLOC LOC ON LOC.CODLOCAL = PPL.CODLOCAL"),
          QStringLiteral("WHERE PPL.CODPROD = :CODPROD AND PPL.QTD > 0"),
          QStringLiteral("  AND (COALESCE(PPL.NUNOTA, 0) = 0 OR EXISTS (SELECT 1 FROM TGFITE ITE"),
          QStringLiteral("    WHERE ITE.NUNOTA = PPL.NUNOTA AND ITE.CODPROD = PPL.CODPROD AND ITE.CODLOCALORIG = PPL.CODLOCAL"),
          QStringLiteral("      AND ITE.CONTROLE = PPL.CONTROLE AND COALESCE(ITE.ATUALESTOQUE, 0) = 0))"),
          QStringLiteral("  AND ") + data + QStringLiteral(" >= :DTINI"),
          QStringLiteral("ORDER BY 1, PPL.NUPLANEJ")};
}

// Counts the units of a product that have not been written off, judging each by its item in the
// highest-numbered NUNOTA. The conditions on company, place and control apply to that last
// movement, so a unit is counted where it is now and not where it has been.
QStringList SQLTotalVinculado(bool porEmpresa, bool porLocal, bool porControle) {
  // The outer query and the search for the latest movement must use the same list. If the inner
  // one accepted more kinds, the latest could be a movement that the outer one rejects, and the
  // unit would vanish from the count.
  const QString movimentos = QStringLiteral("('C', 'B', 'T', 'D', 'E')");
  QStringList sql{
      QStringLiteral("SELECT COUNT(1) AS QTD FROM TCIBEM BEM"),
      QStringLiteral("JOIN TCIIBE IBE ON IBE.CODPROD = BEM.CODPROD AND IBE.CODBEM = BEM.CODBEM"),
      QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = IBE.NUNOTA"),
      QStringLiteral("JOIN TGFITE ITE ON ITE.NUNOTA = IBE.NUNOTA AND ITE.SEQUENCIA = IBE.SEQUENCIA"),
      QStringLiteral("WHERE BEM.CODPROD = :CODPROD AND BEM.CODBEM <> '<TODOS>' AND BEM.DTBAIXA IS NULL"),
      QStringLiteral("  AND (IBE.ATUALBEM IS NULL OR IBE.ATUALBEM IN ") + movimentos + QLatin1Char(')'),
      // The latest movement of the unit.
      QStringLiteral("  AND IBE.NUNOTA = (SELECT MAX(ULT.NUNOTA) FROM TCIIBE ULT"),
      QStringLiteral("    WHERE ULT.CODPROD = BEM.CODPROD AND ULT.CODBEM = BEM.CODBEM"),
      QStringLiteral("      AND (ULT.ATUALBEM IS NULL OR ULT.ATUALBEM IN ") + movimentos + QStringLiteral("))"),
      // A transfer's origin side (positive sequences) leaves the unit.
      QStringLiteral("  AND NOT (CAB.TIPMOV = 'T' AND ITE.SEQUENCIA > 0)")};
  // Each flag adds one parameter, so the caller binds CODEMP, CODLOCAL and CONTROLE only for the
  // flags it set. For a transfer the destination company counts, with the note's own company used
  // when none is given.
  if (porEmpresa)
    sql << QStringLiteral(
        "  AND CASE WHEN CAB.TIPMOV = 'T' THEN COALESCE(CAB.CODEMPNEGOC, CAB.CODEMP) ELSE CAB.CODEMP END = :CODEMP");
  if (porLocal) sql << QStringLiteral("  AND ITE.CODLOCALORIG = :CODLOCAL");
  if (porControle) sql << QStringLiteral("  AND ITE.CONTROLE = :CONTROLE");
  return sql;
}

// ---- module options ------------------------------------------------------------------

bool TFiltroOticas::Vazio() const {
  for (const QString* t : {&TipoProduto, &TipoLente, &TipoMaterial, &Cor, &Base, &Diametro, &Adicao, &Olho, &Esferico,
                           &Cilindrico, &Descricao, &Marca})
    if (!t->trimmed().isEmpty()) return false;
  return true;
}

// Reads a measure with either decimal mark: "1,25" and "1.25" both give 1.25. The C locale makes
// the result independent of the machine's settings. Blank text is not a number and throws, so
// callers test for it first.
double MedidaLente(const QString& texto) {
  QString t = texto.trimmed();
  const qsizetype virgula = t.indexOf(QLatin1Char(','));
  if (virgula >= 0) t[virgula] = QLatin1Char('.');
  bool ok = false;
  const double v = QLocale::c().toDouble(t, &ok);
  if (!ok) throw EConvertError(os::TextoNumeroInvalido(texto.trimmed()));
  return v;
}

// Combines lens attributes, measures and plain product fields by AND. An unreadable measure throws
// EConvertError, so the caller gets no partial filter.
TCondicoes FiltroRapidoOticas(const TFiltroOticas& f) {
  TCondicoes c;
  auto lente = [&](const QString& valor, const char* coluna, const char* nome) {
    if (valor.trimmed().isEmpty()) return;
    c.Linhas << QStringLiteral(
                    " AND EXISTS (SELECT LEN.CODPROD FROM TOTLEN LEN WHERE TGFPRO.CODPROD = LEN.CODPROD"
                    " AND UPPER(LEN.%1) LIKE :%2 ESCAPE '!')")
                    .arg(QLatin1String(coluna), QLatin1String(nome));
    c.Params.append({QLatin1String(nome), Texto(PadraoContem(valor.toUpper()))});
  };
  lente(f.TipoProduto, "TIPPROD", "QOTIPPROD");
  lente(f.TipoLente, "TIPLENTE", "QOTIPLENTE");
  lente(f.TipoMaterial, "TIPMATERIAL", "QOTIPMAT");
  lente(f.Cor, "COR", "QOCOR");
  // Base and spherical share the BASE column, and addition and cylindrical share ADICAO; the lens
  // group tells which meaning a row has. Without the group test, a base of 4 would also find
  // lenses whose spherical value is 4.
  auto medida = [&](const QString& valor, const char* grupos, const char* coluna, const char* nome) {
    if (valor.trimmed().isEmpty()) return;
    const double v = MedidaLente(valor);
    c.Linhas << QStringLiteral("AND EXISTS (SELECT LEN.CODPROD FROM TOTLEN LEN, TOTCON CON WHERE TGFPRO.CODPROD = LEN.CODPROD")
             << QStringLiteral("AND LEN.GRUPOLENTE %1 AND CON.CODPROD = LEN.CODPROD").arg(QLatin1String(grupos))
             << QStringLiteral("AND CON.%1 = :%2)").arg(QLatin1String(coluna), QLatin1String(nome));
    c.Params.append({QLatin1String(nome), {v, db::FieldType::Float}});
  };
  medida(f.Base, "IN ('A','D')", "BASE", "QOBASE");
  if (!f.Diametro.trimmed().isEmpty()) {
    const double v = MedidaLente(f.Diametro);
    c.Linhas << QStringLiteral(
        "AND EXISTS (SELECT CON.CODPROD FROM TOTCON CON WHERE TGFPRO.CODPROD = CON.CODPROD AND CON.DIAMETRO = :QODIAM)");
    c.Params.append({QStringLiteral("QODIAM"), {v, db::FieldType::Float}});
  }
  medida(f.Adicao, "IN ('A','C','D')", "ADICAO", "QOADICAO");
  if (!f.Olho.trimmed().isEmpty()) {
    c.Linhas << QStringLiteral(
        "AND EXISTS (SELECT CON.CODPROD FROM TOTCON CON WHERE TGFPRO.CODPROD = CON.CODPROD AND CON.OLHO = :QOOLHO)");
    c.Params.append({QStringLiteral("QOOLHO"), Texto(f.Olho)});
  }
  medida(f.Esferico, "IN ('B','C')", "BASE", "QOESF");
  medida(f.Cilindrico, "= 'B'", "ADICAO", "QOCIL");
  if (!f.Descricao.trimmed().isEmpty()) Contem(c, QStringLiteral("QODESCR"), QStringLiteral("DESCRPROD"), f.Descricao);
  if (!f.Marca.trimmed().isEmpty()) Contem(c, QStringLiteral("QOMARCA"), QStringLiteral("UPPER(MARCA)"), f.Marca.toUpper());
  return c;
}

// Builds the LIKE pattern for a lens control, whose text is the diameter, two measures in
// hundredths and the eye, at fixed widths. For group B, diameter 70, spherical -2,25, cylindrical
// -1,50 and no eye give "70-0225150%". A blank field becomes as many "_" as it has positions, so
// the parts after it stay aligned.
QString PadraoControleLente(const QString& grupo, const TFiltroOticas& f) {
  const QString g = grupo.trimmed().toUpper();
  const bool b = g == QLatin1String("B");
  // Rounding absorbs the error of binary fractions: 2.3 * 100 is slightly under 230 and would
  // become 229 if cut. The sign comes in addition to `digitos`, which the callers allow for.
  auto formata = [](double v, int digitos) {
    // As a number format of zeros: the sign, then the digits padded.
    const qint64 n = qRound64(v);
    const QString d = QString::number(n < 0 ? -n : n).rightJustified(digitos, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + d : d;
  };
  QString padrao;
  if (f.Diametro.trimmed().isEmpty()) {
    padrao = QStringLiteral("__");
  } else {
    bool ok = false;
    // The diameter takes two positions without decimals, so it must be a whole number; other text
    // throws.
    const qint64 d = f.Diametro.trimmed().toLongLong(&ok);
    if (!ok) throw EConvertError(os::TextoInteiroInvalido(f.Diametro.trimmed()));
    padrao = formata(static_cast<double>(d), 2);
  }
  // The first value: base (A, D) or spherical (B, C); the second: addition
  // (A, C, D) or cylindrical (B); other groups count both as 0.
  const bool conhecido = g == QLatin1String("A") || b || g == QLatin1String("C") || g == QLatin1String("D");
  const QString& primeiro = (g == QLatin1String("A") || g == QLatin1String("D")) ? f.Base : f.Esferico;
  const QString& segundo = b ? f.Cilindrico : f.Adicao;
  if (conhecido && primeiro.trimmed().isEmpty()) {
    padrao += b ? QStringLiteral("_____") : QStringLiteral("____");
  } else {
    const double v = conhecido ? MedidaLente(primeiro) : 0.0;
    // In group B the spherical value fills five positions whichever its sign: 2,25 is "00225" and
    // -2,25 is "-0225", the minus sign taking the place of one digit.
    padrao += formata(v * 100, b && v >= 0 ? 5 : 4);
  }
  if (conhecido && segundo.trimmed().isEmpty()) {
    padrao += b ? QStringLiteral("___") : QStringLiteral("____");
  } else {
    const double v = conhecido ? MedidaLente(segundo) : 0.0;
    // The cylindrical value has only three positions and no room for a sign, so its magnitude is
    // used: -1,50 becomes "150".
    padrao += b ? formata(std::abs(v) * 100, 3) : formata(v * 100, 4);
  }
  padrao += f.Olho.trimmed().isEmpty() ? QStringLiteral("%") : f.Olho.trimmed();
  return padrao;
}

// Adds the lens controls from the catalogue that have no stock row for the product. A UNION needs
// the same number of columns on both sides, so `colunas` must follow the stock select list and
// `extras` must equal the number of columns added after it. The caller binds CODPROD and
// PADRAOLENTE, the latter in the form made by PadraoControleLente.
QStringList UniaoCatalogoLentes(const QStringList& colunas, int extras) {
  QStringList valores;
  for (const QString& c : colunas) {
    if (c == QLatin1String("CONTROLE"))
      valores << QStringLiteral("TOTCON.CONTROLE");
    else if (c == QLatin1String("ATIVO"))
      valores << QStringLiteral("'S'");
    else
      valores << QStringLiteral("NULL");
  }
  for (int i = 0; i < extras; ++i) valores << QStringLiteral("NULL");
  return {QStringLiteral("UNION SELECT ") + valores.join(QStringLiteral(", ")), QStringLiteral("FROM TOTCON"),
          QStringLiteral("WHERE TOTCON.CODPROD = :CODPROD"),
          QStringLiteral("  AND NOT EXISTS (SELECT 1 FROM TGFEST E2 WHERE E2.CODPROD = :CODPROD AND E2.CONTROLE = TOTCON.CONTROLE)"),
          QStringLiteral("  AND TOTCON.CONTROLE LIKE :PADRAOLENTE")};
}

// Empty text and zero mean "not filtered", so a block or place numbered 0 cannot be selected. The
// conditions use the alias EST and fit a statement that reads TGFEST under it, such as the one
// from SQLEstoque.
TCondicoes FiltroModoLocal(const TFiltroModoLocal& f) {
  TCondicoes c;
  if (!f.Tipo.isEmpty()) {
    c.Linhas << QStringLiteral(" AND EST.AD_TIPO = :MLTIPO");
    c.Params.append({QStringLiteral("MLTIPO"), Texto(f.Tipo)});
  }
  if (!f.Coloracao.isEmpty()) {
    c.Linhas << QStringLiteral(" AND EST.AD_COLORACAO = :MLCOR");
    c.Params.append({QStringLiteral("MLCOR"), Texto(f.Coloracao)});
  }
  if (f.Bloco != 0) {
    c.Linhas << QStringLiteral(" AND EST.AD_BLOCO = :MLBLOCO");
    c.Params.append({QStringLiteral("MLBLOCO"), Inteiro(f.Bloco)});
  }
  if (f.CodLocal != 0) {
    c.Linhas << QStringLiteral(" AND EST.CODLOCAL = :MLLOCAL");
    c.Params.append({QStringLiteral("MLLOCAL"), Inteiro(f.CodLocal)});
  }
  return c;
}

QStringList OpcoesCombo(const QString& opcoes) {
  QStringList r;
  // The two-character line end is tried first, so it counts as one break. Blank lines are dropped
  // and the order is kept.
  for (const QString& l : opcoes.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
    if (!l.trimmed().isEmpty()) r << l.trimmed();
  // The closing empty entry lets the user choose no option. It is present even when there are no
  // options, so the list is never empty.
  r << QString();
  return r;
}

// Splits a control into lot and year by fixed widths. With four lot digits and two year digits,
// "012324-7" gives lot 123 and year 24, and whatever follows is ignored. Another product, a short
// control or a non-digit in either part gives no key.
std::optional<TChaveGalao> ChaveGalao(const TRegraGalao& r, int codProd, int codLocal, const QString& controle) {
  if (codProd != r.CodProd || controle.trimmed().isEmpty()) return std::nullopt;
  if (controle.size() < r.DigitosLote + r.DigitosAno) return std::nullopt;
  static const QRegularExpression digitos(QStringLiteral("^[0-9]+$"));
  const QString lote = controle.left(r.DigitosLote), ano = controle.mid(r.DigitosLote, r.DigitosAno);
  // Tested on the text because toInt would also accept a sign or surrounding spaces. A width of
  // zero fails here too, since an empty part has no digit.
  if (!digitos.match(lote).hasMatch() || !digitos.match(ano).hasMatch()) return std::nullopt;
  TChaveGalao k;
  k.Lote = lote.toInt();
  k.Ano = ano.toInt();
  // The two configured places rank 1 and 2 and any other place 3; if both settings are the same
  // place, the first one wins.
  k.Classificacao = codLocal == r.Local1 ? 1 : codLocal == r.Local2 ? 2 : 3;
  return k;
}

}  // namespace consPreEst
