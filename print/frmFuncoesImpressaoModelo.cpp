// Loading a print template: the marker line and its option words, the
// section readers, line compilation, the item queries in the order and
// grouping the template asks for, the kit printing rule, the group key and
// the page count.
#include <QFileInfo>
#include <functional>

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"
#include "print/filtroModelo.h"
#include "print/frmFuncoesImpressao.h"

namespace {

// Escape character of printer commands. A line that holds it is handed back by CompilaLinha with
// nothing but its trailing blanks cut, so control sequences are not split into quoted text.
const QChar kModEsc(27);

// The SQL of the item queries as the module defines them.
const QStringList& ModSqlItens() {
  static const QStringList sql = {
      QStringLiteral("SELECT I.*"),
      QStringLiteral("FROM TGFITE I"),
      QStringLiteral("WHERE I.NUNOTA = :NUNOTA"),
      QStringLiteral("AND (:SEQUENCIA = -1 OR I.SEQUENCIA = :SEQUENCIA)"),
      QStringLiteral("AND I.SEQUENCIA > 0"),
      QStringLiteral("AND I.USOPROD <> 'S'"),
  };
  return sql;
}

const QStringList& ModSqlServicos() {
  // Service counterpart of ModSqlItens: the same note and sequence conditions, but restricted to
  // use S. When the template groups by product or control, this text gives way to one derived from
  // the grouped item query.
  static const QStringList sql = {
      QStringLiteral("SELECT I.*"),
      QStringLiteral("FROM TGFITE I"),
      QStringLiteral("WHERE I.NUNOTA = :NUNOTA"),
      QStringLiteral("AND (-1 = :SEQUENCIA OR I.SEQUENCIA = :SEQUENCIA)"),
      QStringLiteral("AND I.SEQUENCIA > 0"),
      QStringLiteral("AND I.USOPROD = 'S'"),
  };
  return sql;
}

// The three grouped queries share their select list but for a few columns
// (plain or aggregated) and their grouping.
enum class ModGrupo { Produto, Local, Controle };

QStringList ModSqlAgrupada(ModGrupo g) {
  const bool local = g == ModGrupo::Local, controle = g == ModGrupo::Controle;
  QStringList sql;
  sql << QStringLiteral("SELECT") << QStringLiteral("I.CODPROD,") << QStringLiteral("I.NUNOTA,")
      << QStringLiteral("MIN(I.SEQUENCIA) AS SEQUENCIA,") << QStringLiteral("I.CODEMP,")
      << (local ? QStringLiteral("I.CODLOCALORIG,") : QStringLiteral("MIN(I.CODLOCALORIG) AS CODLOCALORIG,"))
      << (controle ? QStringLiteral("I.CONTROLE,") : QStringLiteral("MIN(I.CONTROLE) AS CONTROLE,"))
      << QStringLiteral("I.USOPROD,") << QStringLiteral("I.CODCFO,") << QStringLiteral("SUM(I.QTDNEG) AS QTDNEG,")
      << QStringLiteral("SUM(I.QTDENTREGUE) AS QTDENTREGUE,")
      << QStringLiteral("SUM(I.QTDCONFERIDA) AS QTDCONFERIDA,")
      << (controle ? QStringLiteral("I.VLRUNIT, /* alt.fonte 1 */") : QStringLiteral("I.VLRUNIT,"))
      << QStringLiteral("SUM(I.VLRTOT) AS VLRTOT,") << QStringLiteral("MAX(I.VLRCUS) AS VLRCUS,")
      << QStringLiteral("SUM(I.BASEIPI) AS BASEIPI,") << QStringLiteral("SUM(I.VLRIPI) AS VLRIPI,")
      << QStringLiteral("SUM(I.BASEICMS) AS BASEICMS,") << QStringLiteral("SUM(I.VLRICMS) AS VLRICMS,")
      << QStringLiteral("SUM(I.VLRDESC) AS VLRDESC,") << QStringLiteral("SUM(I.BASESUBSTIT) AS BASESUBSTIT,")
      << QStringLiteral("SUM(I.VLRSUBST) AS VLRSUBST,") << QStringLiteral("MIN(I.PENDENTE) AS PENDENTE,")
      << QStringLiteral("I.CODVOL,") << QStringLiteral("I.CODTRIB,") << QStringLiteral("I.ATUALESTOQUE,")
      << QStringLiteral("I.RESERVA,") << QStringLiteral("I.STATUSNOTA,") << QStringLiteral("I.CODOBSPADRAO,");
  // CODVEND and CODEXEC are plain columns for the location and control groupings, which also list
  // them in GROUP BY; the product grouping takes their maximum, so rows that differ only there
  // still merge.
  if (local)
    sql << QStringLiteral("I.CODVEND,") << QStringLiteral("I.CODEXEC,");
  else if (controle)
    sql << QStringLiteral("I.CODVEND, /* alt.fonte 1 */") << QStringLiteral("I.CODEXEC, /* alt.fonte 1 */");
  else
    sql << QStringLiteral("MAX(I.CODVEND) AS CODVEND,") << QStringLiteral("MAX(I.CODEXEC) AS CODEXEC,");
  sql << QStringLiteral("MAX(I.ALIQICMS) AS ALIQICMS,") << QStringLiteral("MAX(I.ALIQIPI) AS ALIQIPI,")
      << QStringLiteral("SUM(I.VLRDESCBONIF) AS VLRDESCBONIF");
  // Adds FROM, WHERE and the conditions of the plain item query, so the grouped queries pick the
  // same items as it does.
  sql << ModSqlItens().mid(1);
  // %1 is the place of I.VLRUNIT. The product and location groupings fill it; the control grouping
  // leaves it empty and adds the price on a line of its own, which can then be removed without
  // touching the rest.
  const QString base = QStringLiteral(
      "GROUP BY I.CODPROD, I.NUNOTA, I.CODEMP, I.USOPROD, I.CODCFO%1, I.CODVOL, I.CODTRIB, I.ATUALESTOQUE, "
      "I.RESERVA, I.STATUSNOTA, I.CODOBSPADRAO");
  if (local) {
    sql << base.arg(QStringLiteral(", I.VLRUNIT")) + QStringLiteral(", I.CODLOCALORIG, I.CODVEND, I.CODEXEC");
  } else if (controle) {
    // The parts after the first start with a comma and sit on separate tagged lines, so dropping
    // one of them still leaves a valid grouping list.
    sql << base.arg(QString()) + QStringLiteral(", I.CONTROLE") << QStringLiteral(", I.VLRUNIT /* alt.fonte 2 */")
        << QStringLiteral(", I.CODVEND /* alt.fonte 2 */") << QStringLiteral(", I.CODEXEC /* alt.fonte 2 */");
  } else {
    sql << base.arg(QStringLiteral(", I.VLRUNIT"));
  }
  return sql;
}

const QStringList& ModSqlMateriaPrima() {
  // Raw material query, for uses M and D. It joins TGFPRO itself, so no product join is added
  // later when a filter names a product column. MIN(I.SEQUENCIA) must stay the third column,
  // because the order by sequence refers to it by that position.
  static const QStringList sql = {
      QStringLiteral("SELECT"),
      QStringLiteral("I.CODPROD,"),
      QStringLiteral("I.NUNOTA,"),
      QStringLiteral("MIN(I.SEQUENCIA) AS SEQUENCIA,"),
      QStringLiteral("I.CODEMP,"),
      QStringLiteral("I.CODLOCALORIG,"),
      QStringLiteral("I.CONTROLE,"),
      QStringLiteral("I.USOPROD,"),
      QStringLiteral("I.CODCFO,"),
      QStringLiteral("I.CODVOL,"),
      QStringLiteral("I.CODTRIB,"),
      QStringLiteral("I.ATUALESTOQUE,"),
      QStringLiteral("I.RESERVA,"),
      QStringLiteral("I.STATUSNOTA,"),
      QStringLiteral("I.CODOBSPADRAO,"),
      QStringLiteral("I.CODEXEC,"),
      QStringLiteral("P.DESCRPROD,"),
      QStringLiteral("P.CODGRUPOPROD,"),
      QStringLiteral("P.LOCALIZACAO,"),
      QStringLiteral("P.DESCMAX,"),
      QStringLiteral("SUM(I.QTDNEG) AS QTDNEG,"),
      QStringLiteral("SUM(I.QTDENTREGUE) AS QTDENTREGUE,"),
      QStringLiteral("SUM(I.QTDCONFERIDA) AS QTDCONFERIDA,"),
      QStringLiteral("SUM(I.VLRTOT) AS VLRTOT,"),
      QStringLiteral("MAX(I.VLRCUS) AS VLRCUS,"),
      QStringLiteral("SUM(I.BASEIPI) AS BASEIPI,"),
      QStringLiteral("SUM(I.VLRIPI) AS VLRIPI,"),
      QStringLiteral("SUM(I.BASEICMS) AS BASEICMS,"),
      QStringLiteral("SUM(I.VLRICMS) AS VLRICMS,"),
      QStringLiteral("SUM(I.VLRDESC) AS VLRDESC,"),
      QStringLiteral("SUM(I.BASESUBSTIT) AS BASESUBSTIT,"),
      QStringLiteral("SUM(I.VLRSUBST) AS VLRSUBST,"),
      QStringLiteral("MIN(I.PENDENTE) AS PENDENTE,"),
      QStringLiteral("MIN(I.CODVEND) AS CODVEND,"),
      QStringLiteral("MAX(I.ALIQICMS) AS ALIQICMS,"),
      QStringLiteral("MAX(I.ALIQIPI) AS ALIQIPI,"),
      QStringLiteral("SUM(I.VLRDESCBONIF) AS VLRDESCBONIF"),
      QStringLiteral("FROM TGFITE I, TGFPRO P"),
      QStringLiteral("WHERE I.NUNOTA = :NUNOTA"),
      QStringLiteral("AND I.SEQUENCIA > 0"),
      QStringLiteral("AND I.USOPROD IN ('M', 'D')"),
      QStringLiteral("AND I.CODPROD = P.CODPROD"),
      QStringLiteral("GROUP BY I.CODPROD, I.NUNOTA, I.CODEMP, I.CODLOCALORIG, I.CONTROLE, I.USOPROD, I.CODCFO, "
                     "I.CODVOL, I.CODTRIB, I.ATUALESTOQUE, I.RESERVA, I.STATUSNOTA, I.CODOBSPADRAO, I.CODEXEC, "
                     "P.DESCRPROD, P.CODGRUPOPROD, P.LOCALIZACAO, P.DESCMAX"),
  };
  return sql;
}

// The item order keys, 0 to 9.
QString ModChaveOrdem(int ordem) {
  // Keys that name a P. column need the product join, which AplicaOrdemAgrupamento adds for orders
  // 1, 2, 4, 8 and 9; a new key with such a column must be added to its lists too. Order 0 and
  // numbers outside the range sort by sequence.
  switch (ordem) {
    case 1: return QStringLiteral("P.DESCRPROD");
    case 2: return QStringLiteral("P.LOCALIZACAO, P.DESCRPROD");
    case 3: return QStringLiteral("I.CODPROD");
    case 4: return QStringLiteral("P.CODGRUPOPROD, I.CODPROD");
    case 5: return QStringLiteral("I.CODLOCALORIG, I.CODPROD");
    case 6: return QStringLiteral("I.CODEXEC, I.SEQUENCIA");
    case 7: return QStringLiteral("I.CODLOCALORIG, I.SEQUENCIA");
    // Items with a promotion count as 100 here, the others take the product's DESCMAX. The alias
    // lets ChaveGrupo read the result by name; it has to be stripped before the key goes into
    // GROUP BY or ORDER BY.
    case 8: return QStringLiteral("CASE WHEN I.CODPROMO <> 0 THEN 100 ELSE P.DESCMAX END AS DESCMAXQUEBRA, P.DESCRPROD");
    case 9: return QStringLiteral("P.CODGRUPOPROD, P.DESCRPROD");
    default: return QStringLiteral("I.SEQUENCIA");
  }
}

bool ModEm(int v, std::initializer_list<int> lista) {
  for (int x : lista)
    if (x == v) return true;
  return false;
}

// Plain text replacement on each line. When the text is not found nothing happens and nothing is
// reported, so the searched strings must match the SQL builders above character by character.
void ModTroca(QStringList& sql, const QString& de, const QString& para) {
  for (QString& l : sql) l.replace(de, para);
}

// Adds to the grouping list (the line that starts it).
void ModAgrupaTambem(QStringList& sql, const QString& texto) {
  // The text goes at the end of the line that opens the list. In the control grouping further
  // lines follow, but they start with a comma, so the list remains valid; callers must start their
  // text with a comma as well.
  for (QString& l : sql)
    if (l.startsWith(QLatin1String("GROUP BY"))) {
      l += texto;
      return;
    }
}

// Inserts lines, in their order, right after the last line holding WHERE.
void ModInsereAposWhere(QStringList& sql, const QStringList& linhas) {
  int pos = -1;
  for (int i = 0; i < sql.size(); ++i)
    if (sql[i].toUpper().contains(QLatin1String("WHERE"))) pos = i;
  if (pos < 0) return;
  for (int k = 0; k < linhas.size(); ++k) sql.insert(pos + 1 + k, linhas[k]);
}

void ModJuntaProduto(QStringList& sql) {
  // Both replacements write two blanks where the searched text has one, so a second call finds
  // nothing to replace and the join is not added twice.
  ModTroca(sql, QStringLiteral("FROM TGFITE I"), QStringLiteral("FROM TGFITE  I, TGFPRO P"));
  ModTroca(sql, QStringLiteral("SEQUENCIA > 0"), QStringLiteral("SEQUENCIA >  0 AND I.CODPROD = P.CODPROD"));
}

QString ModSemFimBrancos(QString s) {
  int n = s.size();
  while (n > 0 && s[n - 1].isSpace()) --n;
  s.truncate(n);
  return s;
}

// A whole-line marker (trailing blanks do not count).
bool ModLinha(const QString& linha, const char* marcador) {
  // Leading blanks do count, so an indented marker is not recognised and is treated as ordinary
  // text.
  return ModSemFimBrancos(linha) == QLatin1String(marcador);
}

bool ModComeca(const QString& linha, const char* marcador) { return linha.startsWith(QLatin1String(marcador)); }

// The two characters after "WORD=" on a section start line, trimmed; they
// must form a number (0 when the word is absent).
int ModLimite(const QString& linha, const QString& palavra) {
  // Two characters are read, so the limit is at most 99: "ITEMAX=5 " gives 5 and "ITEMAX=120"
  // gives 12. The "=" in the word keeps ITEMAX apart from ITEMAXBR.
  const int p = linha.indexOf(palavra);
  if (p < 0) return 0;
  return static_cast<int>(os::StrToInt(linha.mid(p + palavra.size(), 2).trimmed()));
}

// The count written after a section end marker (five characters from col).
int ModContagem(const QString& linha, int coluna) {
  // The column is the length of the marker, 17 for "*** FIM ITENS ***", so "*** FIM ITENS *** 12"
  // gives 12. Missing or unreadable text gives 0 instead of an error.
  return static_cast<int>(os::StrToIntDef(linha.mid(coluna, 5).trimmed(), 0));
}

bool ModEhMarcador(const QString& l) {
  // These markers must be the entire line, while the ones in the second list may be followed by
  // options or counts. CompilaLinha uses the answer to leave marker lines untouched even when they
  // hold an "&".
  static const char* const inteiros[] = {"*** INICIO POSICIONAL ***", "*** FIM POSICIONAL ***",
                                         "*** INICIO CAB GRUPO ***",  "*** FIM CAB GRUPO ***",
                                         "*** INICIO TOT GRUPO ***",  "*** FIM TOT GRUPO ***",
                                         "*** FIM PRTULTPAG ***"};
  for (const char* m : inteiros)
    if (l == QLatin1String(m)) return true;
  static const char* const prefixos[] = {"*** NORUX ***",         "*** INICIO PRTULTPAG ***",
                                         "*** FIM ITENS ***",     "*** INICIO MP ***",
                                         "*** FIM MP ***",        "*** INICIO SERVICOS ***",
                                         "*** FIM SERVICOS ***"};
  for (const char* m : prefixos)
    if (l.startsWith(QLatin1String(m))) return true;
  return false;
}

}  // namespace

void TfrmFuncoesImpressao::CriaConsultasModelo() {
  // The object name becomes the key under which SqlCarregado keeps the query's SQL, so the names
  // must be distinct and must not change later.
  auto nova = [this](const char* nome, const QStringList& sql) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    q->SQL = sql;
    return q;
  };
  TGFCAB = nova("TGFCAB", {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFCAB"),
                           QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  TGFTOP = nova("TGFTOP", {QStringLiteral("SELECT T.*"), QStringLiteral("FROM TGFTOP T"),
                           QStringLiteral("WHERE T.CODTIPOPER = :CODTIPOPER"),
                           QStringLiteral("AND T.DHALTER = :DHALTER")});
  TGFITE = nova("TGFITE", ModSqlItens());
  TGFITEAux = nova("TGFITEAux", ModSqlAgrupada(ModGrupo::Produto));
  TGFITELocal = nova("TGFITELocal", ModSqlAgrupada(ModGrupo::Local));
  TGFITECont = nova("TGFITECont", ModSqlAgrupada(ModGrupo::Controle));
  TGFSER = nova("TGFSER", ModSqlServicos());
  TGFMP = nova("TGFMP", ModSqlMateriaPrima());
  // Counts the items of use D with a quantity. It gets no BeforeOpen handler, which lets
  // TGFITEBeforeOpen run it through ContaItensProducao without calling itself again.
  queTemProd = nova("queTemProd", {QStringLiteral("SELECT COUNT(1) AS CONT"), QStringLiteral("FROM TGFITE"),
                                   QStringLiteral("WHERE NUNOTA = :NUNOTA"), QStringLiteral("AND USOPROD = 'D'"),
                                   QStringLiteral("AND QTDNEG <> 0")});
  // Untouched copies of the SQL. CarregarModelo puts them back at the start of a load and
  // AplicaOrdemAgrupamento builds on them, so the order and grouping of one template do not leak
  // into the next.
  SqlTGFITE = TGFITE->SQL;
  SqlTGFITEAux = TGFITEAux->SQL;
  SqlTGFITELocal = TGFITELocal->SQL;
  SqlTGFITECont = TGFITECont->SQL;
  SqlTGFSER = TGFSER->SQL;
  SqlTGFMP = TGFMP->SQL;
  // The SQL that really runs is put together at opening time: the handlers add the filter lines
  // and, for TGFITE and its grouped forms, the order by product group.
  for (db::Query* q : {TGFITE, TGFITEAux, TGFITELocal, TGFITECont})
    q->BeforeOpen = [this](db::DataSet& ds) { TGFITEBeforeOpen(ds); };
  for (db::Query* q : {TGFSER, TGFMP}) q->BeforeOpen = [this](db::DataSet& ds) { TGFSERBeforeOpen(ds); };
}

db::Query* TfrmFuncoesImpressao::ConsultaItens() const { return TGFITE; }

// ---- line compilation ----------------------------------------------------------------------

QString TfrmFuncoesImpressao::CompilaLinha(const QString& linhaOriginal) {
  // Turns a template line into an expression: plain text becomes quoted pieces joined by " + ",
  // and references lose their "&". "Nota &nunota" becomes "'Nota ' + nunota", and "&nunota de
  // &serie" becomes "nunota + ' de ' + serie".
  QString linha = ModSemFimBrancos(linhaOriginal);
  // Lines without "&", lines with HTML entities such as "&nbsp" or "&ccedil;", printer commands
  // and markers are not expressions; they come back as text. One such entity is enough to leave
  // the references of the same line uncompiled.
  if (!linha.contains(QLatin1Char('&')) || linha.contains(QLatin1String("&nbsp")) ||
      linha.contains(QLatin1String("acute;")) || linha.contains(QLatin1String("circ;")) ||
      linha.contains(QLatin1String("tilde;")) || linha.contains(QLatin1String("cedil;")) ||
      linha.contains(QLatin1String("ordm;")) || linha.contains(kModEsc) || ModEhMarcador(linha))
    return linha;

  // Must come after the entity test: "&amp;" is not on its list, so a reference written as
  // "&amp;nunota" in an HTML template still compiles.
  linha.replace(QLatin1String("&amp;"), QLatin1String("&"));
  static const char* const operadores[][2] = {{" = ", "="}, {" # ", "#"},   {" < ", "<"},
                                              {" > ", ">"}, {" <= ", "<="}, {" >= ", ">="}};
  // A blank opens a quoted piece in the loop below, so "&a = 5" would be cut after "&a". Without
  // the blanks the comparison stays in one piece as "&a=5".
  for (const auto& o : operadores) linha.replace(QLatin1String(o[0]), QLatin1String(o[1]));

  // Functions whose call ends a piece of quoted text. A new function has to be listed here with
  // its "(", or its call in the middle of a line is printed as text.
  static const char* const funcoes[] = {
      "IF(",      "SUBSTR(",      "LEFT(",       "CTOD(",   "COPY(",         "PADL(",
      "LINHA(",   "EXTENSO(",     "EXTENSONRO(", "DIAEXT(", "MESEXT(",       "STRZERO(",
      "BUSCATSIPAR(", "SUVINILCOLORANTE(", "SUVINILBASE(", "LOTEINFO(", "TROCAESP(", "IMPOSTOS(",
      "BUSCALAUDO(", "GRAU1GRUPO(", "FORMATFLOAT(", "FORMATNUMERIC("};
  const bool temParenteses = linha.contains(QLatin1Char('('));
  const int n = linha.size();
  QString saida;
  bool literal = false;
  for (int i = 0; i < n; ++i) {
    const QChar c = linha[i];
    const QChar anterior = i > 0 ? linha[i - 1] : QChar();
    // Text starts at a blank or at a first character other than "&". The character itself is
    // appended further down, so the blank ends up inside the quotes.
    if (c == QLatin1Char(' ') || (i == 0 && c != QLatin1Char('&'))) {
      if (!literal) {
        saida += i == 0 ? QStringLiteral("'") : QStringLiteral(" + '");
        literal = true;
      }
    } else if (literal) {
      // Quoted text ends where a reference or a known function call begins: "Obs: LEFT(&obs,10)"
      // becomes "'Obs: ' + LEFT(obs,10)".
      bool sai = c == QLatin1Char('&') && anterior != kModEsc;
      if (!sai && temParenteses) {
        // 17 characters is the length of the longest entry, "SUVINILCOLORANTE("; a longer function
        // name needs a wider window here. The comparison ignores case.
        QString adiante = linha.mid(i, 17).toUpper();
        if (!adiante.contains(QLatin1Char('('))) adiante.clear();
        for (const char* f : funcoes)
          if (!adiante.isEmpty() && adiante.startsWith(QLatin1String(f))) {
            sai = true;
            break;
          }
      }
      if (sai) {
        saida += QStringLiteral("' + ");
        literal = false;
      }
    }
    if (c == QLatin1Char('\'')) {
      // A quoted run: written as it is; a quote right before "&" vanishes
      // with its closing quote.
      const bool descarta = i + 1 < n && linha[i + 1] == QLatin1Char('&');
      if (!descarta) saida += c;
      // Copies up to the closing quote without looking at blanks, "&" or "#", so these have no
      // special effect inside a quoted run. A run without a closing quote extends to the end of
      // the line.
      int j = i + 1;
      while (j < n && linha[j] != QLatin1Char('\'')) saida += linha[j++];
      if (j < n && !descarta) saida += QLatin1Char('\'');
      // j is on the closing quote, which the loop's own ++i then steps over.
      i = j;
      continue;
    }
    // The template writes "not equal" as "#"; the expression needs "<>".
    if (c == QLatin1Char('#') && anterior != kModEsc)
      saida += QStringLiteral("<>");
    else
      saida += c;
  }
  if (literal) saida += QLatin1Char('\'');
  // Growth by exactly two characters is taken to mean that the line was merely wrapped in one pair
  // of quotes, so the unwrapped line is used instead.
  if (saida.size() == linha.size() + 2) saida = linha;

  // References written back to back are joined with "+" (unless the first
  // ends with "=": a comparison).
  for (int p = saida.indexOf(QLatin1Char('&')); p >= 0; p = saida.indexOf(QLatin1Char('&'), p + 1)) {
    // A reference extends to the next blank, "&", quote, ")" or ",". When it stops at another "&"
    // a plus goes between them: "&a&b" becomes "&a+&b", whereas "&a=&b" stays a comparison.
    int q = p + 1;
    while (q < saida.size() && !QStringLiteral(" &'),").contains(saida[q])) ++q;
    if (q < saida.size() && saida[q] == QLatin1Char('&') && !saida.mid(p + 1, q - p - 1).endsWith(QLatin1Char('='))) {
      saida.insert(q, QLatin1Char('+'));
      p = q;  // the "+": the next search finds the following "&"
    }
  }
  static const char* const renomeadas[] = {"codnat", "codcfo", "vlripi", "vlrirf",   "vlriss",
                                           "vlremb", "ipiemb", "outros", "baseinss", "vlrinss"};
  // These names get an "e" in place of the "&": "&vlripi" becomes "evlripi". The match respects
  // case and looks at the start of the name only, so a longer name beginning with one of them is
  // changed too. It must run before the remaining "&" are removed.
  for (const char* r : renomeadas)
    saida.replace(QLatin1Char('&') + QLatin1String(r), QLatin1Char('e') + QLatin1String(r));
  saida.remove(QLatin1Char('&'));
  return saida;
}

// ---- loading ---------------------------------------------------------------------------------

void TfrmFuncoesImpressao::CarregarModelo(const QString& arquivo, QStringList& linhas, int sequencia,
                                          qint64 nuNota) {
  // Loads a template in a fixed order: header query, reset of the settings, options of the first
  // line, order and grouping of the SQL, the sections, and finally the opening of the item queries
  // and the page count. The later steps read what the earlier ones set, so the order matters.
  if (!QFileInfo::exists(arquivo))
    throw Exception(QStringLiteral("O arquivo de modelo \"%1\" não existe!!!").arg(arquivo));
  Rastro().append(QStringLiteral("CarregarModelo: ") + arquivo);
  epocaCabecalho_ = 0;

  if (nuNota != 0) {
    // The header is not read again when the query already stands on this note, so several
    // templates can be loaded for it with one read. With note 0 the header query is left as it
    // was.
    const bool mesmaNota = TGFCAB->Active() && TGFCAB->FindField(QStringLiteral("NUNOTA")) &&
                           TGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger() == nuNota;
    if (!mesmaNota) {
      TGFCAB->Close();
      TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      TGFCAB->Open();
    }
  }

  // Every setting of the template loaded before goes back to its default.
  ArquivoModelo = arquivo;
  linhas.clear();
  Formatador = Flexivel = ImprimirTudo = VerHTML = SuvinilProd = SuvinilNota = false;
  Contrato = Academico = Compilado = ImprimeDireto = false;
  TamanhoFonteHTML = 2;
  Copias = 1;
  QtdParcFin = 12;
  // Starts from the configured order; ORDEM= on the first line may override it.
  OrdemItens = Param.OrdItens;
  Agrupamento = TAgrupamentoItens::Nenhum;
  AgrupamentoProducao = false;
  PorQtd = Producao = DesprezaLinhaBranco = TemSecaoMP = false;
  ItemMax = ItemMaxBR = SerMax = SerMaxBR = MPMax = 0;
  QtdLinhasItens = QtdLinhasServicos = QtdLinhasMP = 0;
  Posicional = false;
  Posicionais.clear();
  CabGrupo.clear();
  TotGrupo.clear();
  ListaUltimaPagina.clear();
  CaracterUltimaPagina = QLatin1Char('*');
  LinhasFiltro.clear();
  LinhasOrdem.clear();
  ParametrosFiltro.clear();
  FiltroUsaProduto = false;
  OutroModelo.clear();
  OutraImpressora.clear();
  ModeloLaudo.clear();
  ImpressoraLaudo.clear();
  Paginas = 1;
  ItensBrancoUltimaPagina = 0;
  QtdPorControle = false;
  FonteTerminal = false;
  TGFITE->Close();
  TGFSER->Close();
  TGFMP->Close();
  TGFITE->SQL = SqlTGFITE;
  TGFITEAux->SQL = SqlTGFITEAux;
  TGFITELocal->SQL = SqlTGFITELocal;
  TGFITECont->SQL = SqlTGFITECont;
  TGFSER->SQL = SqlTGFSER;
  TGFMP->SQL = SqlTGFMP;
  // The BeforeOpen handlers start from the SQL recorded here. For note 0 these plain texts remain
  // in force; for a real note AplicaOrdemAgrupamento records its own versions over them.
  SqlCarregado.clear();
  for (db::Query* q : {TGFITE, TGFSER, TGFITEAux, TGFITELocal, TGFITECont, TGFMP})
    SqlCarregado.insert(q->objectName(), q->SQL);

  const QStringList arq = os::ReadTextLines(arquivo);
  // value(0) gives an empty string for an empty file, which then fails the marker test below
  // instead of reading outside the list.
  const QString linha1 = arq.value(0);
  if (!linha1.startsWith(QLatin1String("*** NORUX ***")))
    throw Exception(QStringLiteral("O modelo não pertence ao Vex!!!"));
  // A formatter template keeps nothing but its marker line. The load ends here with the defaults
  // set above, and the item queries stay closed.
  if (linha1.toUpper().contains(QLatin1String("#FORMATADOR"))) {
    Formatador = true;
    linhas << linha1;
    return;
  }

  // The options tested through this helper are found anywhere on the first line and must match in
  // case; FORMATADOR and ORDEMESPECIAL are compared in upper case and accept either.
  auto tem = [&linha1](const char* palavra) { return linha1.contains(QLatin1String(palavra)); };
  Flexivel = tem("FLEXIVEL");
  ImprimirTudo = tem("IMPRIMIRTUDO");
  VerHTML = tem("VERHTML");
  SuvinilProd = tem("SUVINILPROD");
  SuvinilNota = tem("SUVINILNOTA");
  db::Catalogue& catalogo = dm_.dba.Catalog();
  // The ORDEM section is collected before the main pass because the SQL is built ahead of it.
  // Without the word ORDEMESPECIAL the section has no effect, since the main pass merely skips it.
  if (linha1.toUpper().contains(QLatin1String("ORDEMESPECIAL"))) {
    bool dentro = false;
    for (int i = 1; i < arq.size(); ++i) {
      if (!dentro) {
        dentro = ModLinha(arq[i], "*** INICIO ORDEM ***");
      } else if (ModLinha(arq[i], "*** FIM ORDEM ***")) {
        dentro = false;
      } else {
        LinhasOrdem << arq[i].toUpper();
      }
    }
    // The order keys must be columns of the item query.
    impressao::CompilaOrdem(LinhasOrdem, catalogo);
  }

  if (nuNota != 0) {
    const int pOrdem = linha1.indexOf(QLatin1String("ORDEM="));
    if (pOrdem >= 0) {
      // A missing digit gives a null character, which is below '0' and so is refused like a wrong
      // one. Order 9 cannot be asked for here; it can come from the configured default.
      const QChar c = linha1.mid(pOrdem + 6, 1).isEmpty() ? QChar() : linha1[pOrdem + 6];
      if (c < QLatin1Char('0') || c > QLatin1Char('8'))
        throw Exception(QStringLiteral("A ORDEM no modelo deve ser de 0 a 8."));
      OrdemItens = c.digitValue();
    }
    // AGRUPA= takes precedence over the AGRUPAPROD parameter, so "AGRUPA=N" switches off grouping
    // that the parameter would turn on. A missing or different letter is an error, not a fallback.
    const int pAgrupa = linha1.indexOf(QLatin1String("AGRUPA="));
    if (pAgrupa >= 0) {
      const QChar c = pAgrupa + 7 < linha1.size() ? linha1[pAgrupa + 7] : QChar();
      if (c == QLatin1Char('S'))
        Agrupamento = TAgrupamentoItens::Produto;
      else if (c == QLatin1Char('N'))
        Agrupamento = TAgrupamentoItens::Nenhum;
      else if (c == QLatin1Char('L'))
        Agrupamento = TAgrupamentoItens::ProdutoLocal;
      else if (c == QLatin1Char('C'))
        Agrupamento = TAgrupamentoItens::ProdutoControle;
      else if (c == QLatin1Char('V'))
        Agrupamento = TAgrupamentoItens::ProdutoControleMedia;
      else
        throw Exception(QStringLiteral("O AGRUPA no modelo deve ser S, N, L, C ou V."));
    } else if (dm_.ParamLogico(QStringLiteral("AGRUPAPROD")) == QLatin1String("S")) {
      Agrupamento = TAgrupamentoItens::Produto;
    }
    // Needs the order, the grouping, the special order lines and SuvinilProd already set, and has
    // to run before TGFITE is opened at the end of the load.
    AplicaOrdemAgrupamento();
  }

  const int pCopias = linha1.indexOf(QLatin1String("COPIAS="));
  // One digit is read: "COPIAS=3" gives 3, "COPIAS=12" gives 1, and a non-digit gives 1. A
  // document of more than one page brings the value back to 1 later on.
  if (pCopias >= 0) Copias = static_cast<int>(os::StrToIntDef(linha1.mid(pCopias + 7, 1), 1));
  const int pParc = linha1.indexOf(QLatin1String("QTDPARCFIN="));
  if (pParc >= 0) QtdParcFin = static_cast<int>(os::StrToIntDef(linha1.mid(pParc + 11, 2), 12));
  Contrato = tem("CONTRATO");
  Academico = tem("ACADEMICO");
  Compilado = tem("COMPILADO");
  ImprimeDireto = tem("IMPRIMEDIRETO");
  // Sizes run from 0 to 4. The tests go in this sequence and the first word found wins when a line
  // holds several.
  if (tem("FONTE_PEQUENA"))
    TamanhoFonteHTML = 0;
  else if (tem("FONTE_MEDIA"))
    TamanhoFonteHTML = 1;
  else if (tem("FONTE_MAIOR"))
    TamanhoFonteHTML = 3;
  else if (tem("FONTE_GRANDE"))
    TamanhoFonteHTML = 4;
  else if (tem("FONTE_NORMAL"))
    TamanhoFonteHTML = 2;
  if (tem("NUFINPOSITIVO")) Preenchedor()->VariaveisParcelas(true);

  // A template marked COMPILADO already holds expressions; compiling it again would quote them as
  // text, so its lines are taken as they are.
  auto compila = [this](const QString& l) { return Compilado ? l : CompilaLinha(l); };
  const QString nomeProprio = QFileInfo(arquivo).fileName().toUpper();
  // True when a name points back to the template being loaded, by bare file name or full path,
  // ignoring case. Such a name is dropped, so a template does not chain to itself.
  auto ehProprio = [&](const QString& nome) {
    return nome.toUpper() == nomeProprio || nome.toUpper() == arquivo.toUpper();
  };
  // Starts at 1 because the first line, with the options, has been dealt with.
  int i = 1;
  // Reads the lines of a section up to its end marker (or the end of the
  // file); i is left on the end marker.
  auto secao = [&](const char* fim, const std::function<void(const QString&)>& cadaLinha) {
    // Steps off the start marker first. The end marker is then passed by the ++i of the main loop,
    // so it does not reach the compiled lines. If it is missing, the section takes the rest of the
    // file.
    for (++i; i < arq.size() && !ModLinha(arq[i], fim); ++i) cadaLinha(arq[i]);
  };
  for (; i < arq.size(); ++i) {
    const QString& l = arq[i];
    if (l.isEmpty()) {
      linhas << l;
    } else if (ModLinha(l, "*** INICIO POSICIONAL ***")) {
      Posicionais.clear();
      Posicional = true;
      secao("*** FIM POSICIONAL ***", [&](const QString& p) {
        if (Posicionais.size() >= 20)
          throw Exception(QStringLiteral("Aceitamos no máximo %1 linhas na parte POSICIONAL do modelo de nota.").arg(20));
        TTextoPosicional t;
        t.Linha = qMax<int>(1, static_cast<int>(os::StrToInt(p.mid(1, 2))));
        t.Coluna = qMax<int>(1, static_cast<int>(os::StrToInt(p.mid(4, 3))));
        t.Texto = compila(p.mid(8));
        Posicionais << t;
      });
    } else if (ModLinha(l, "*** INICIO CAB GRUPO ***") || ModLinha(l, "*** INICIO TOT GRUPO ***")) {
      const bool cab = ModLinha(l, "*** INICIO CAB GRUPO ***");
      // Header and total share this reader; destino selects the list. The number of lines kept
      // here is what ContaPaginas adds per group.
      QStringList& destino = cab ? CabGrupo : TotGrupo;
      destino.clear();
      secao(cab ? "*** FIM CAB GRUPO ***" : "*** FIM TOT GRUPO ***", [&](const QString& g) {
        if (destino.size() >= 9)
          throw Exception(QStringLiteral("Aceitamos no máximo %1 linhas na parte %2 do modelo de nota.")
                              .arg(9)
                              .arg(cab ? QStringLiteral("CAB GRUPO") : QStringLiteral("TOT GRUPO")));
        destino << compila(g);
      });
    } else if (ModComeca(l, "*** INICIO PRTULTPAG ***")) {
      ListaUltimaPagina.clear();
      const int p = l.indexOf(QLatin1String("CARACTER="));
      CaracterUltimaPagina = p >= 0 && p + 9 < l.size() ? l[p + 9] : QLatin1Char('*');
      // The names are stored in one string, each closed by "#": two lines "A" and "B" give "A#B#".
      secao("*** FIM PRTULTPAG ***", [&](const QString& nome) { ListaUltimaPagina += nome.trimmed() + QLatin1Char('#'); });
    } else if (ModLinha(l, "*** INICIO FILTRO ***")) {
      // A filter line becomes an SQL condition plus named values. Numbering continues from the
      // values already collected, so if the first line binds two the next one starts at 3 and the
      // names do not clash. The conditions enter the SQL when the queries open.
      secao("*** FIM FILTRO ***", [&](const QString& f) {
        if (f.trimmed().isEmpty()) return;
        const impressao::FiltroSql filtro = impressao::CompilaFiltro(f.trimmed(), catalogo, QStringLiteral("FILTRO"),
                                                                    ParametrosFiltro.size() + 1);
        LinhasFiltro << filtro.sql;
        for (int k = 0; k < filtro.nomes.size(); ++k) ParametrosFiltro.insert(filtro.nomes[k], filtro.valores[k]);
        FiltroUsaProduto = FiltroUsaProduto || filtro.usaProduto;
      });
    } else if (ModLinha(l, "*** INICIO ORDEM ***")) {
      // Read earlier, if at all; passing over it here keeps the key lines out of the printed text.
      secao("*** FIM ORDEM ***", [](const QString&) {});
    } else if (ModComeca(l, "*** OUTRO MODELO ***")) {
      const QString nome = l.mid(20, 80).trimmed();
      if (!ehProprio(nome)) OutroModelo = nome;
    } else if (ModComeca(l, "*** OUTRA IMPRESSORA ***")) {
      // The marker takes 24 characters and reading starts at 25, so the printer name must be
      // separated from it by a blank.
      OutraImpressora = l.mid(25, 80).trimmed();
    } else if (ModComeca(l, "*** LAUDO/LOTE MODELO ***")) {
      const QString nome = l.mid(25, 80).trimmed();
      if (!ehProprio(nome)) ModeloLaudo = nome;
    } else if (ModComeca(l, "*** LAUDO/LOTE IMPRESSORA ***")) {
      ImpressoraLaudo = l.mid(29, 80).trimmed();
    } else if (ModComeca(l, "*** INICIO ITENS ***")) {
      PorQtd = l.contains(QLatin1String("POR QTD"));
      Producao = l.contains(QLatin1String("PRODUCAO"));
      // Once one of the item, service or raw material sections asks for it, the option stays on
      // for the whole template.
      DesprezaLinhaBranco = DesprezaLinhaBranco || l.contains(QLatin1String("DESPREZARLINHABRANCO"));
      ItemMax = ModLimite(l, QStringLiteral("ITEMAX="));
      ItemMaxBR = ModLimite(l, QStringLiteral("ITEMAXBR="));
      // The bare marker is stored, without the options, so whatever reads the lines later can
      // compare it exactly.
      linhas << QStringLiteral("*** INICIO ITENS ***");
    } else if (ModComeca(l, "*** INICIO SERVICOS ***")) {
      DesprezaLinhaBranco = DesprezaLinhaBranco || l.contains(QLatin1String("DESPREZARLINHABRANCO"));
      SerMax = ModLimite(l, QStringLiteral("SERMAX="));
      SerMaxBR = ModLimite(l, QStringLiteral("SERMAXBR="));
      linhas << QStringLiteral("*** INICIO SERVICOS ***");
    } else if (ModComeca(l, "*** INICIO MP ***")) {
      DesprezaLinhaBranco = DesprezaLinhaBranco || l.contains(QLatin1String("DESPREZARLINHABRANCO"));
      MPMax = ModLimite(l, QStringLiteral("MPMAX="));
      // Having this section changes the item list as well: TGFITEBeforeOpen then leaves out the
      // items of use M, and PulaItemImpressao skips them.
      TemSecaoMP = true;
      linhas << QStringLiteral("*** INICIO MP ***");
    } else if (ModComeca(l, "*** FIM ITENS ***")) {
      QtdLinhasItens = ModContagem(l, 17);
      linhas << l;
    } else if (ModComeca(l, "*** FIM SERVICOS ***")) {
      QtdLinhasServicos = ModContagem(l, 20);
      linhas << l;
    } else if (ModComeca(l, "*** FIM MP ***")) {
      QtdLinhasMP = ModContagem(l, 14);
      linhas << l;
    } else {
      linhas << compila(l);
    }
  }

  // For a contract template, products that the contract marks with IMPRNOTA = 'N' are left out.
  // The condition travels with the filter lines, so it applies to items, services and raw
  // materials, and it must be added before those queries open.
  if (Contrato && TGFCAB->Active() && !TGFCAB->IsEmpty()) {
    db::Field* contrato = TGFCAB->FindField(QStringLiteral("NUMCONTRATO"));
    if (contrato && !contrato->IsNull() && contrato->AsInteger() != 0) {
      LinhasFiltro << QStringLiteral(
          "AND I.CODPROD NOT IN (SELECT CODPROD FROM TCSPSC WHERE NUMCONTRATO = :NUMCONTRATO AND IMPRNOTA = 'N')");
      ParametrosFiltro.insert(QStringLiteral("NUMCONTRATO"), static_cast<qlonglong>(contrato->AsInteger()));
    }
  }

  // Has to come before the page count, because PulaItemImpressao reads the kit printing type from
  // TGFTOP.
  if (nuNota != 0) AbreTOPModelo();

  // Production counts only when the note has items of use D with a quantity.
  if (Producao) Producao = ContaItensProducao(nuNota) > 0;
  // Opening runs TGFITEBeforeOpen, which completes the SQL with the filters gathered above.
  // ContaPaginas walks this open query, so it comes after.
  TGFITE->Close();
  TGFITE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  TGFITE->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  TGFITE->Open();
  ItensBrancoUltimaPagina = 0;
  ContaPaginas(nuNota, sequencia);
  if (Paginas > 1) Copias = 1;

  // Looks for the name VQTC01, in either case, in the printed lines; positional and group lines
  // are not searched.
  QtdPorControle = linhas.join(QLatin1Char('\n')).toUpper().contains(QLatin1String("VQTC01"));
  // The accepted orders are those for which ChaveGrupo returns a key. Without a key no change of
  // group could be detected, so the two lists must be kept in step.
  if ((!CabGrupo.isEmpty() || !TotGrupo.isEmpty()) && !ModEm(OrdemItens, {2, 4, 5, 6, 7, 8, 9}))
    throw Exception(QStringLiteral("Para quebrar por Grupo é necessário que a ordem escolhida seja 2, 4, 5 ou 6!"));
  if (!OutroModelo.isEmpty() && OutraImpressora.isEmpty()) OutraImpressora = Destino;
}

void TfrmFuncoesImpressao::AbreTOPModelo() {
  // Opens the operation type of the note in the version the note was made with: the header's
  // DHTIPOPER is matched to DHALTER, not just the code. Without a header row it does nothing.
  if (!TGFCAB->Active() || TGFCAB->IsEmpty()) return;
  const qint64 codTipOper = TGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger();
  const db::Field& dh = TGFCAB->FieldByName(QStringLiteral("DHTIPOPER"));
  // The same version is already open, so notes of one type do not repeat the query.
  if (TGFTOP->Active() && !TGFTOP->IsEmpty() &&
      TGFTOP->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger() == codTipOper &&
      TGFTOP->FieldByName(QStringLiteral("DHALTER")).AsDateTime() == dh.AsDateTime())
    return;
  TGFTOP->Close();
  TGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  TGFTOP->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dh.AsDateTime());
  TGFTOP->Open();
  if (TGFTOP->IsEmpty()) throw Exception(QStringLiteral("TOP [%1] inexistente.").arg(codTipOper));
}

int TfrmFuncoesImpressao::ContaItensProducao(qint64 nuNota) {
  // The query is closed again, so each call sees the items as they are now. It is called both by
  // the load and from inside the opening of TGFITE.
  queTemProd->Close();
  queTemProd->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTemProd->Open();
  const int n = static_cast<int>(queTemProd->FieldByName(QStringLiteral("CONT")).AsInteger());
  queTemProd->Close();
  return n;
}

// ---- item order and grouping -------------------------------------------------------------

void TfrmFuncoesImpressao::AplicaOrdemAgrupamento() {
  // Rewrites the SQL of the six queries for the chosen order and grouping. It works on copies of
  // the original texts in three steps: make the sort keys available as columns, add ORDER BY, then
  // choose which of the results TGFITE and TGFSER will run.
  const int ordem = OrdemItens;
  const QString chave = ModChaveOrdem(ordem);
  QString chaveSemAs = chave;
  // Only a select list may carry the alias, so the key without it is the one used for GROUP BY and
  // ORDER BY.
  chaveSemAs.remove(QStringLiteral(" AS DESCMAXQUEBRA"));

  // Raw materials: the sequence is their third column; order 8 names a
  // promotion column they lack, so they go by description.
  QString chaveMP = ordem == 8 ? QStringLiteral("P.DESCRPROD") : chave;
  chaveMP.replace(QStringLiteral("I.SEQUENCIA"), QStringLiteral("3"));
  QStringList mp = SqlTGFMP;
  mp << QStringLiteral("ORDER BY ") + chaveMP;

  QStringList ite = SqlTGFITE, ser = SqlTGFSER, aux = SqlTGFITEAux, local = SqlTGFITELocal,
              cont = SqlTGFITECont;
  // cinco are the texts that may need the product join; grupos are the grouped ones, where a new
  // sort column must also enter the GROUP BY.
  const QList<QStringList*> cinco = {&ite, &ser, &aux, &local, &cont};
  const QList<QStringList*> grupos = {&aux, &local, &cont};
  const bool especial = !LinhasOrdem.isEmpty();
  impressao::OrdemSql ordemEspecial;
  if (especial) ordemEspecial = impressao::CompilaOrdem(LinhasOrdem, dm_.dba.Catalog());

  if (ModEm(ordem, {1, 2, 4, 8, 9}) || ordemEspecial.usaProduto)
    for (QStringList* q : cinco) ModJuntaProduto(*q);
  // Sorting by location needs it as a real column in place of the MIN. The location grouping
  // already has it, so just the other two change, with the effect that rows from different
  // locations no longer merge.
  if (ModEm(ordem, {5, 7}))
    for (QStringList* q : {&aux, &cont}) {
      ModTroca(*q, QStringLiteral("MIN(I.CODLOCALORIG) AS CODLOCALORIG"), QStringLiteral("I.CODLOCALORIG"));
      ModAgrupaTambem(*q, QStringLiteral(",I.CODLOCALORIG"));
    }
  // The item sequence is a sort key or tie-break here, so it joins the grouping, and items with
  // different sequences stay on separate rows even under a grouping.
  if (ModEm(ordem, {0, 6, 7})) {
    for (QStringList* q : grupos) {
      ModTroca(*q, QStringLiteral("MIN(I.SEQUENCIA) AS SEQUENCIA"), QStringLiteral("I.SEQUENCIA"));
      ModAgrupaTambem(*q, QStringLiteral(",I.SEQUENCIA"));
    }
    // The product grouping alone has the executor as a MAX; the other two already group by it.
    if (ordem == 6) {
      ModTroca(aux, QStringLiteral("MAX(I.CODEXEC) AS CODEXEC"), QStringLiteral("I.CODEXEC"));
      ModAgrupaTambem(aux, QStringLiteral(",I.CODEXEC"));
    }
  }
  // The key is also selected, which lets ChaveGrupo read LOCALIZACAO, CODGRUPOPROD or
  // DESCMAXQUEBRA from the row instead of querying the product. In orders 4 and 9 the grouped
  // texts select just the group code.
  if (ModEm(ordem, {1, 2, 4, 8, 9})) {
    ite[0] = QStringLiteral("SELECT I.*, ") + chave;
    ser[0] = QStringLiteral("SELECT I.*, ") + chave;
    for (QStringList* q : grupos) {
      if (ModEm(ordem, {4, 9})) {
        (*q)[0] = QStringLiteral("SELECT P.CODGRUPOPROD,");
        // Order 9 sorts by the description as well, which grouped rows can
        // only do when it is part of their grouping.
        ModAgrupaTambem(*q, ordem == 9 ? QStringLiteral(",P.CODGRUPOPROD, P.DESCRPROD") : QStringLiteral(",P.CODGRUPOPROD"));
      } else {
        (*q)[0] = QStringLiteral("SELECT ") + chave + QLatin1Char(',');
        ModAgrupaTambem(*q, QLatin1Char(',') + chaveSemAs);
      }
    }
  }
  if (!especial) {
    ite << QStringLiteral("ORDER BY ") + chaveSemAs;
    // The location and control forms add their own column as a tie-break unless the key has it:
    // order 3 gives "I.CODPROD, I.CODLOCALORIG", while order 5 already starts with the location
    // and gets nothing more.
    if (ordem != 0) {
      aux << QStringLiteral("ORDER BY ") + chaveSemAs;
      local << QStringLiteral("ORDER BY ") + chaveSemAs +
                   (chaveSemAs.contains(QLatin1String("CODLOCAL")) ? QString() : QStringLiteral(", I.CODLOCALORIG"));
      cont << QStringLiteral("ORDER BY ") + chaveSemAs +
                  (chaveSemAs.contains(QLatin1String("CONTROLE")) ? QString() : QStringLiteral(", I.CONTROLE"));
    } else {
      aux << QStringLiteral("ORDER BY I.SEQUENCIA");
      local << QStringLiteral("ORDER BY I.CODPROD, I.CODLOCALORIG");
      cont << QStringLiteral("ORDER BY I.CODPROD, I.CONTROLE");
    }
    ser << QStringLiteral("ORDER BY ") + chaveSemAs;
  } else {
    // No blank is put between the SQL words and the compiled order texts for the grouped SELECT
    // and the ORDER BY, so those texts must bring their own leading blank.
    ite[0] += QLatin1Char(',') + ordemEspecial.colunas;
    ser[0] += QLatin1Char(',') + ordemEspecial.colunas;
    for (QStringList* q : grupos) {
      (*q)[0] += ordemEspecial.colunas + QLatin1Char(',');
      ModAgrupaTambem(*q, QLatin1Char(',') + ordemEspecial.colunas);
    }
    for (QStringList* q : cinco) *q << QStringLiteral("ORDER BY") + ordemEspecial.ordem;
  }

  // Makes a service query from a grouped item query by reversing the use condition. The parameter
  // is a copy, so the item text keeps its own condition.
  auto servicos = [](QStringList sql) {
    ModTroca(sql, QStringLiteral("USOPROD <> 'S'"), QStringLiteral("USOPROD = 'S'"));
    return sql;
  };
  // This query replaces the item text altogether, so neither the order nor the grouping of the
  // template affects the items; services keep the text built above.
  if (SuvinilProd) {
    // The tinted-paint code is a text column: it is compared with the text
    // "0" so that both engines accept the comparison.
    ite = QStringList{QStringLiteral(
        "SELECT I.* FROM TGFITE I, TGFPRO P WHERE I.NUNOTA = :NUNOTA AND (:SEQUENCIA = -1 OR I.SEQUENCIA = "
        ":SEQUENCIA)AND I.SEQUENCIA > 0 AND I.USOPROD <> 'S' AND I.CODPROD = P.CODPROD AND P.AD_CODSUVINI <> '0' AND "
        "P.DESCRPROD NOT LIKE 'BASE%' AND P.DESCRPROD NOT LIKE 'VERNIZ%' AND I.USOPROD <> 'D'")};
  } else {
    switch (Agrupamento) {
      case TAgrupamentoItens::ProdutoLocal:
        // Services are not grouped by location and keep their plain query.
        ite = local;
        break;
      // Grouping by control with an average price: 2 units for 10 and 3 units for 20 become one
      // row of 5 units at 30 / 5 = 6. The price and the seller turn into aggregates, so they must
      // also leave the GROUP BY, which the loop below does by removing the tagged lines.
      case TAgrupamentoItens::ProdutoControleMedia: {
        QStringList media = cont;
        // A zero quantity gives a zero average instead of a division error.
        ModTroca(media, QStringLiteral("I.VLRUNIT, /* alt.fonte 1 */"),
                 QStringLiteral("CASE WHEN SUM(I.QTDNEG) = 0 THEN 0 ELSE SUM(I.VLRTOT) / SUM(I.QTDNEG) END AS VLRUNIT,"));
        ModTroca(media, QStringLiteral("I.CODVEND, /* alt.fonte 1 */"), QStringLiteral("MIN(I.CODVEND) AS CODVEND,"));
        // Order 6 sorts by the executor, which then stays a grouped column.
        if (ordem != 6)
          ModTroca(media, QStringLiteral("I.CODEXEC, /* alt.fonte 1 */"), QStringLiteral("MIN(I.CODEXEC) AS CODEXEC,"));
        // Runs backwards because removing a line shifts the ones after it, which have been visited
        // already.
        for (int k = media.size() - 1; k >= 0; --k)
          if (media[k].contains(QLatin1String("/* alt.fonte 2 */")) &&
              !(ordem == 6 && media[k].contains(QLatin1String("I.CODEXEC"))))
            media.removeAt(k);
        ite = media;
        // Services are grouped by control but keep the unit price as a grouping column, not an
        // average.
        ser = servicos(cont);
        break;
      }
      case TAgrupamentoItens::ProdutoControle:
        ite = cont;
        ser = servicos(cont);
        break;
      case TAgrupamentoItens::Produto:
        // Order 5 sorts by location, which is the job of the location grouping, so the combination
        // is refused.
        if (ordem == 5) throw Exception(QStringLiteral("Use AGRUPA=L no seu txt ou outra ordem."));
        ite = aux;
        ser = servicos(aux);
        break;
      case TAgrupamentoItens::Nenhum:
        break;
    }
  }
  // Whatever the grouping, the chosen items end up in TGFITE, so the code that walks the items
  // needs to know one query only.
  TGFITE->SQL = ite;
  TGFSER->SQL = ser;
  TGFITEAux->SQL = aux;
  TGFITELocal->SQL = local;
  TGFITECont->SQL = cont;
  TGFMP->SQL = mp;
  // Must follow the assignments above: the BeforeOpen handlers rebuild from these texts, and
  // without this step they would bring back the SQL without order or grouping.
  for (db::Query* q : {TGFITE, TGFSER, TGFITEAux, TGFITELocal, TGFITECont, TGFMP})
    SqlCarregado.insert(q->objectName(), q->SQL);
}

// ---- opening the item queries --------------------------------------------------------------

namespace {

// The query's SQL as the load left it, with the product join when a filter
// line names a product column, the extra lines after its WHERE and the
// filter values bound.
void ModAbreComFiltros(TfrmFuncoesImpressao& m, db::Query& q, QStringList sql, const QStringList& extras) {
  // sql starts from the recorded text, not from what the last opening left in the query, so
  // reopening does not pile up joins or filter lines. The raw material text already names TGFPRO
  // and gets no second join.
  if (m.FiltroUsaProduto && !sql.join(QLatin1Char(' ')).contains(QLatin1String("TGFPRO"))) ModJuntaProduto(sql);
  ModInsereAposWhere(sql, extras + m.LinhasFiltro);
  q.SQL = sql;
  // A value whose parameter does not occur in this query is passed over.
  for (auto it = m.ParametrosFiltro.cbegin(); it != m.ParametrosFiltro.cend(); ++it)
    if (db::Param* p = q.Params().FindParam(it.key())) p->SetValue(it.value());
}

}  // namespace

void TfrmFuncoesImpressao::TGFITEBeforeOpen(db::DataSet& ds) {
  auto* q = qobject_cast<db::Query*>(&ds);
  if (!q) return;
  // Falls back to the query's present SQL when nothing was recorded under its name.
  QStringList sql = SqlCarregado.value(q->objectName(), q->SQL);
  // Under the product group orders, the presence of production items decides the kind of break.
  // With them, ChaveGrupo separates use D from the rest and the loaded ORDER BY stays; without
  // them, rows break by product group and the sort is rewritten to match. The count is repeated at
  // each opening, for the note bound at that moment.
  if (OrdemItens == 4 || OrdemItens == 9) {
    db::Param* nota = q->Params().FindParam(QStringLiteral("NUNOTA"));
    AgrupamentoProducao = ContaItensProducao(nota ? nota->AsInteger() : 0) > 0;
    if (!AgrupamentoProducao) {
      QString ordem;
      if (OrdemItens == 4) {
        ordem = QStringLiteral("ORDER BY P.CODGRUPOPROD, I.CODPROD");
      } else {
        // Sorts by the leading digits of the group code: with 3 digits, groups 10203 and 10299
        // both sort as "102" and their products mix by description. ChaveGrupo cuts the code to
        // the same length, so the two must agree or a group would be split.
        const int digitos = Param.QtdDigOrdGruPro;
        const QString grupo = digitos < 1 ? QStringLiteral("P.CODGRUPOPROD")
                                          : QStringLiteral("SUBSTR(CAST(P.CODGRUPOPROD AS VARCHAR(10)),1,%1)").arg(digitos);
        ordem = QStringLiteral("ORDER BY ") + grupo + QStringLiteral(" , P.DESCRPROD");
      }
      // The entire line is replaced, including a tie-break column added for a grouped query.
      for (QString& l : sql)
        if (l.contains(QLatin1String("ORDER BY "))) {
          l = ordem;
          break;
        }
    }
  }
  QStringList extras;
  if (TemSecaoMP) extras << QStringLiteral("AND I.USOPROD <> 'M'");
  ModAbreComFiltros(*this, *q, sql, extras);
}

void TfrmFuncoesImpressao::TGFSERBeforeOpen(db::DataSet& ds) {
  // Serves both TGFSER and TGFMP, told apart by the object name. Nothing but the template's
  // filters is added.
  auto* q = qobject_cast<db::Query*>(&ds);
  if (!q) return;
  ModAbreComFiltros(*this, *q, SqlCarregado.value(q->objectName(), q->SQL), {});
}

// ---- kit printing rule and group key -------------------------------------------------------

bool TfrmFuncoesImpressao::PulaItemImpressao(db::DataSet& itens) {
  // True means the row is not printed. ContaPaginas applies it while counting, so a change here
  // changes the page count too. An unopened TGFTOP leaves the kit type empty.
  QString tipoImpKit;
  if (TGFTOP->Active() && !TGFTOP->IsEmpty())
    if (db::Field* f = TGFTOP->FindField(QStringLiteral("TIPOIMPKIT"))) tipoImpKit = f->AsString().trimmed();
  const QString uso = itens.FieldByName(QStringLiteral("USOPROD")).AsString();
  // A kit type that is not the standard one decides alone; ImprimirTudo and the production
  // settings below are then not consulted.
  if (!TDmTSI::TipoImpKitPadrao(tipoImpKit))
    return dm_.PulaItemKit(itens.FieldByName(QStringLiteral("NUNOTA")).AsInteger(),
                           static_cast<int>(itens.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()), tipoImpKit, uso);
  if (ImprimirTudo) return false;
  const bool usoD = uso == QLatin1String("D"), usoM = uso == QLatin1String("M");
  // With production items present, rows of other uses print. Those of use D print when the
  // template asks for production and their quantity is not zero.
  if (AgrupamentoProducao)
    return usoD && (!Producao || itens.FieldByName(QStringLiteral("QTDNEG")).AsFloat() == 0);
  if (!Param.IcmsPanasMps || Param.VOrdAline) {
    // A production section prints use D and nothing else. Otherwise use D is skipped, and use M
    // too when it has a section of its own.
    if (Producao) return !usoD;
    return usoD || (usoM && TemSecaoMP);
  }
  return usoM && TemSecaoMP;
}

QVariant TfrmFuncoesImpressao::ChaveGrupo(db::DataSet& itens) {
  // Gives the value whose change from one row to the next starts a new group. Orders without a
  // break (0, 1 and 3) give an invalid value. Rows must arrive sorted by the same key, or a group
  // would open more than once.
  switch (OrdemItens) {
    case 2: {
      if (db::Field* f = itens.FindField(QStringLiteral("LOCALIZACAO"))) return f->Value();
      return dm_.dba.SelectValue(QStringLiteral("SELECT LOCALIZACAO FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                 {{QStringLiteral("CODPROD"),
                                   {itens.FieldByName(QStringLiteral("CODPROD")).Value(), db::FieldType::Integer}}});
    }
    case 4:
    case 9: {
      // Two groups: false for use D, true for the rest.
      if (AgrupamentoProducao) return QVariant(itens.FieldByName(QStringLiteral("USOPROD")).AsString() != QLatin1String("D"));
      QVariant grupo;
      if (db::Field* f = itens.FindField(QStringLiteral("CODGRUPOPROD")))
        grupo = f->Value();
      else
        grupo = dm_.dba.SelectValue(QStringLiteral("SELECT CODGRUPOPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                    {{QStringLiteral("CODPROD"),
                                      {itens.FieldByName(QStringLiteral("CODPROD")).Value(), db::FieldType::Integer}}});
      // A product without a group gives an invalid value instead of the text "0".
      if (!grupo.isValid() || grupo.isNull()) return QVariant();
      const QString texto = QString::number(grupo.toLongLong());
      // With 3 digits, group 10203 gives "102"; with 0 the full code is used.
      return Param.QtdDigOrdGruPro > 0 ? texto.left(Param.QtdDigOrdGruPro) : texto;
    }
    case 5:
    case 7: return itens.FieldByName(QStringLiteral("CODLOCALORIG")).Value();
    case 6: return itens.FieldByName(QStringLiteral("CODEXEC")).Value();
    // This column exists because order 8 puts the aliased key in the select list.
    case 8: return itens.FieldByName(QStringLiteral("DESCMAXQUEBRA")).Value();
    default: return QVariant();
  }
}

// ---- page count ------------------------------------------------------------------------------

void TfrmFuncoesImpressao::ContaPaginas(qint64 nuNota, int sequencia) {
  // Division rounded up: 21 rows at 10 per page give (21 + 9) / 10 = 3, and 0 rows give 0.
  // porPagina must be above zero, which the callers test first.
  auto teto = [](int quantidade, int porPagina) { return (quantidade + porPagina - 1) / porPagina; };
  // A section without a limit counts as one page.
  int paginasItens = 1, paginasServicos = 1, paginasMP = 1;
  db::Query& itens = *TGFITE;
  // Example with 2 header lines, 1 total line and groups of 3 and 2 items: 2+3+1 + 2+2+1 = 11
  // rows. With ITEMAX=5 that is 3 pages and 15 - 11 = 4 blank rows on the last one.
  if (ItemMax > 0) {
    if (nuNota == 0)
      throw Exception(QStringLiteral("Sistema não preparado para ITEMAX no modelo: ") + ArquivoModelo + QLatin1Char('.'));
    // Called before the first row and after each Next, so the loop body sees printable rows only
    // and the look-ahead for totals compares with the next row that will really print.
    auto pulaExcluidos = [&] {
      while (!itens.Eof() && PulaItemImpressao(itens)) itens.Next();
    };
    // Rows as the renderer prints them: a header before the first row and
    // whenever the key changes; a total after the last row of a group
    // (without headers the first row's key opens the first group).
    int contagem = 0;
    QVariant ultima;
    bool temUltima = false;
    itens.First();
    pulaExcluidos();
    while (!itens.Eof()) {
      if (!CabGrupo.isEmpty()) {
        const QVariant chave = ChaveGrupo(itens);
        if (!temUltima || chave != ultima) {
          contagem += CabGrupo.size();
          ultima = AgrupamentoProducao ? QVariant(false) : chave;
          temUltima = true;
        }
      } else if (!TotGrupo.isEmpty() && !temUltima) {
        ultima = ChaveGrupo(itens);
        temUltima = true;
      }
      ++contagem;
      itens.Next();
      pulaExcluidos();
      if (!TotGrupo.isEmpty()) {
        // The query already stands on the next printable row here, so its key tells whether the
        // group just ended. At the end of the rows the last group is closed without reading a key.
        const QVariant proxima = itens.Eof() ? QVariant() : ChaveGrupo(itens);
        if (itens.Eof() || proxima != ultima) {
          contagem += TotGrupo.size();
          // With headers in use, the header branch records the new key; doing it here as well
          // would hide the change from it and lose a header.
          if (CabGrupo.isEmpty()) ultima = proxima;
        }
      }
    }
    paginasItens = teto(contagem, ItemMax);
    ItensBrancoUltimaPagina = ItemMax * paginasItens - contagem;
    // The count moved the query to its end; printing needs it back on the first row.
    itens.First();
  }

  // Opened even without a limit, so the services are ready for printing after the load.
  TGFSER->Close();
  TGFSER->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  TGFSER->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  TGFSER->Open();
  if (SerMax > 0) {
    if (nuNota == 0)
      throw Exception(QStringLiteral("Sistema não preparado para SERMAX no modelo: ") + ArquivoModelo + QLatin1Char('.'));
    int servicos = 0;
    for (TGFSER->First(); !TGFSER->Eof(); TGFSER->Next())
      if (!dm_.ChavesDV.ServicoZeroForaContagem || TGFSER->FieldByName(QStringLiteral("VLRUNIT")).AsFloat() != 0)
        ++servicos;
    paginasServicos = teto(servicos, SerMax);
    TGFSER->First();
  }

  // The raw material query is opened just for templates that have the section; its rows are
  // counted without the kit rule.
  if (TemSecaoMP) {
    TGFMP->Close();
    TGFMP->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    TGFMP->Open();
    if (MPMax > 0) {
      if (nuNota == 0)
        throw Exception(QStringLiteral("Sistema não preparado para MPMAX no modelo: ") + ArquivoModelo + QLatin1Char('.'));
      paginasMP = teto(TGFMP->RecordCount(), MPMax);
    }
  }
  // A document always has a page, even when every limited section is empty.
  Paginas = qMax(1, qMax(paginasItens, qMax(paginasServicos, paginasMP)));
}
