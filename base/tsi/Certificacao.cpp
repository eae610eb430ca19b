// Certification of queries (the company-visibility rules of each user are
// written between the marker lines of a query's SQL) and adaptation of
// fields to the column types and widths of the connected database.
#include "base/tsi/Certificacao.h"

#include <QHash>
#include <QRegularExpression>
#include <QtGlobal>

#include "base/DmTSI.h"
#include "base/certificacao.h"
#include "base/componentes/CalculadoraEdit.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace {

// Limits queries to the rows a user may see, by writing conditions between two marker lines of
// their SQL, and fits fields to the column types and widths of the connected database.
// CertificaQuery reads table=alias pairs from the start marker, takes each table's rules from
// RegrasPorTabela and has InsereRegra turn the user's rule codes into AND conditions. A failure on
// the way blanks the query through RecusaQuery, so it cannot run unfiltered. ProvaColunas must run
// before the field adaptation, because it measures what the Adapta methods read from the data
// module.
const QLatin1String kInicio("/* INICIO CERTIFICACAO");
const QLatin1String kFim("/* FIM CERTIFICACAO */");

// Set on a query whose certification failed: its SQL is blanked and opening
// it raises the failure.
const char *const kRecusada = "dvCertificacaoRecusada";

// Lists the active filtering rules given to one user for one kind of data. DISTINCT keeps a rule
// that is assigned twice from entering the code list twice. InsereRegra reads the columns TIPO and
// CODREGRA by name.
QStringList SqlRegras() {
  return {QStringLiteral("SELECT DISTINCT REG.TIPO, CER.CODREGRA"),
          QStringLiteral("FROM TGFCER CER"),
          QStringLiteral(", TGFREG REG"),
          QStringLiteral("WHERE (CER.TIPO = 'U' AND CER.CHAVE = :CODUSU)"),
          QStringLiteral("AND CER.ATIVO = 'S'"),
          QStringLiteral("AND CER.CODREGRA = REG.CODREGRA"),
          QStringLiteral("AND REG.INSTPRINC = :INSTPRINC"),
          QStringLiteral("AND (REG.INSTSEC IS NULL OR REG.INSTSEC = '')"),
          QStringLiteral("AND CER.FILTRAR = 'S'"),
          QStringLiteral("ORDER BY 1, 2")};
}

// The markers stand on lines of their own, with nothing between them until the rules are written.
// The WHERE before them is needed because each inserted condition starts with AND. TGFEMP=TGFEMP
// uses the table's name as its alias, since the query gives it none.
QStringList SqlEmpCertificacao() {
  return {QStringLiteral("SELECT CODEMP"),          QStringLiteral("FROM TGFEMP"),
          QStringLiteral("WHERE CODEMP > 0"),       QStringLiteral("/* INICIO CERTIFICACAO TGFEMP=TGFEMP */"),
          QStringLiteral("/* FIM CERTIFICACAO */"), QStringLiteral("ORDER BY CODEMP")};
}

// The marker may stand anywhere in a line, but its case must match. Only the first one counts, so
// a query has one certified block.
int LinhaInicio(const QStringList &linhas) {
  for (int i = 0; i < linhas.size(); ++i)
    if (linhas[i].contains(kInicio)) return i;
  return -1;
}

// The search begins at the line desde itself; a negative value starts at the first line.
int LinhaFim(const QStringList &linhas, int desde) {
  for (int i = qMax(desde, 0); i < linhas.size(); ++i)
    if (linhas[i].contains(kFim)) return i;
  return -1;
}

// Table aliases and column names are joined into the SQL as plain text, so this test keeps blanks,
// quotes, parentheses and dots out of them.
bool EhIdentificador(const QString &texto) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re.match(texto).hasMatch();
}

// A column as alias.COLUMN or COLUMN, each part a plain identifier.
bool EhColuna(const QString &texto) {
  const QStringList partes = texto.split(QLatin1Char('.'));
  if (partes.size() > 2) return false;
  for (const QString &p : partes)
    if (!EhIdentificador(p)) return false;
  return true;
}

// Fills the "%s" places of a model in order (the values are identifiers and
// integer lists, never text from outside).
QString Preenche(const QString &modelo, const QStringList &valores) {
  QString r;
  int desde = 0;
  for (const QString &v : valores) {
    const int pos = modelo.indexOf(QLatin1String("%s"), desde);
    if (pos < 0) break;
    r += modelo.mid(desde, pos - desde) + v;
    desde = pos + 2;
  }
  return r + modelo.mid(desde);
}

// Leaves a query that could not be certified unable to run: no SQL text (the
// line count is kept for code that rewrites single lines) and an open that
// raises the reason.
void RecusaQuery(db::Query &query, const QString &erro) {
  Ignora("RecusaQuery", "the query is refused whatever its close reports", [&] { query.Close(); });
  // The markers go with the text, so certifying the query again returns at once without lifting
  // the refusal; BeforeOpen still raises.
  for (QString &linha : query.SQL) linha.clear();
  const QString mensagem =
      QStringLiteral("Não foi possível aplicar as regras de acesso da consulta %1: %2").arg(query.Name(), erro);
  // The message is captured by copy because the handler outlives this function.
  query.BeforeOpen = [mensagem](db::DataSet &) { throw Exception(mensagem); };
  query.setProperty(kRecusada, true);
}

[[noreturn]] void IdentificadorInvalido(const db::Query &query, const QString &texto) {
  throw Exception(
      QStringLiteral("Identificador inválido na certificação da consulta %1: \"%2\".").arg(query.Name(), texto));
}

// How a condition finds the value to test. Simples tests the column itself; Analitica does too,
// but lets through rows whose ANALITICO or ANALITICA is 'N'. PorTitulo tests the VGFFINRAT rows of
// the NUFIN. PorNota tests the TGFRAT rows of the NUNOTA and falls back on the column when there
// are none.
enum class Forma { Simples, Analitica, PorTitulo, PorNota };

// One condition of a certified table: tabelaRegra selects the kind of rule and coluna names the
// column tested. The two names may differ, as when CODPARCFORN of TGFPRO is tested by the TGFPAR
// rules.
struct Regra {
  const char *tabelaRegra;
  const char *coluna;
  Forma forma;
  bool usuarioLogado;  // false: the user given to CertificaQuery
};

// Built once, at the first call. The keys are upper case, so a lookup must convert the table name
// first. A table that is missing here gets no condition at all.
const QHash<QString, std::vector<Regra>> &RegrasPorTabela() {
  static const QHash<QString, std::vector<Regra>> mapa = [] {
    constexpr Forma S = Forma::Simples, A = Forma::Analitica, T = Forma::PorTitulo, N = Forma::PorNota;
    // G follows the user passed to CertificaQuery, L the logged user. The A entries below are all
    // G, because the path for the logged user passes no prefix and would lose their exception for
    // ANALITICO = 'N'.
    constexpr bool G = false, L = true;
    QHash<QString, std::vector<Regra>> m;
    auto poe = [&m](std::initializer_list<const char *> tabelas, std::vector<Regra> regras) {
      for (const char *t : tabelas) m.insert(QString::fromLatin1(t), regras);
    };
    poe({"VGFFINRAT"}, {{"TGFEMP", "CODEMP", S, G},
                        {"TSICUS", "CODCENCUS", T, G},
                        {"TGFNAT", "CODNAT", T, G},
                        {"TCSPRJ", "CODPROJ", T, G},
                        {"TGFPAR", "CODPARC", S, G},
                        {"TGFTOP", "CODTIPOPER", S, G}});
    poe({"TGFFIN", "VGFFIN"}, {{"TGFEMP", "CODEMP", S, G},
                               {"TSICUS", "CODCENCUS", T, G},
                               {"TGFNAT", "CODNAT", T, G},
                               {"TCSPRJ", "CODPROJ", T, G},
                               {"TSICTA", "CODCTABCOINT", S, G},
                               {"TGFPAR", "CODPARC", S, G},
                               {"TGFTOP", "CODTIPOPER", S, G}});
    // An invoice header can have its cost centre, nature and project split over several TGFRAT
    // rows, so these three use N; the other columns are tested directly.
    poe({"TGFCAB", "VGFCAB"}, {{"TGFEMP", "CODEMP", S, G},
                               {"TSICUS", "CODCENCUS", N, G},
                               {"TGFNAT", "CODNAT", N, G},
                               {"TCSPRJ", "CODPROJ", N, G},
                               {"TGFPAR", "CODPARC", S, G},
                               {"TGFTOP", "CODTIPOPER", S, G}});
    poe({"TGFITE"}, {{"TGFLOC", "CODLOCALORIG", S, L}, {"TGFEMP", "CODEMP", S, L}});
    poe({"TGFMBC"}, {{"TGFTOP", "CODTIPOPER", S, G}, {"TSICTA", "CODCTABCOINT", S, G}});
    poe({"TGFGRU"}, {{"TSICUS", "CODCENCUS", S, L},
                     {"TGFNAT", "CODNAT", S, L},
                     {"TCSPRJ", "CODPROJ", S, L},
                     {"TGFGRU", "CODGRUPOPROD", A, G}});
    poe({"TGFPRO"}, {{"TSICUS", "CODCENCUS", S, L},
                     {"TGFNAT", "CODNAT", S, L},
                     {"TCSPRJ", "CODPROJ", S, L},
                     {"TGFPAR", "CODPARCFORN", S, L},
                     {"TGFPRO", "CODPROD", S, L},
                     {"TGFGRU", "CODGRUPOPROD", S, L}});
    poe({"TGFEST"}, {{"TGFLOC", "CODLOCAL", S, L}, {"TGFEMP", "CODEMP", S, L}, {"TGFPAR", "CODPARC", S, L}});
    poe({"TGFLOC"}, {{"TGFLOC", "CODLOCAL", A, G}});
    poe({"TSICUS"}, {{"TSICUS", "CODCENCUS", A, G}});
    poe({"TCSPRJ"}, {{"TCSPRJ", "CODPROJ", A, G}});
    poe({"TGFNAT"}, {{"TSICUS", "CODCENCUS", S, L}, {"TGFNAT", "CODNAT", A, G}});
    poe({"TGFEMP", "TSIEMP", "TGFORD", "TGFLIV", "TGFAJA", "TGFGUI", "TGFMAQ", "TGFECF", "TGFLOU", "TGFLIT", "TGFE340",
         "TGFE350", "TGFIAA", "TGFOIR", "TGFLIS"},
        {{"TGFEMP", "CODEMP", S, L}});
    poe({"TGFPAR"}, {{"TGFPAR", "CODPARC", S, L},
                     {"TGFEMP", "CODEMP", S, L},
                     {"TGFPAR", "CODPARCMATRIZ", S, L},
                     {"TSICTA", "CODCTABCOINT", S, L}});
    poe({"TGFCTT"}, {{"TGFPAR", "CODPARC", S, L}});
    poe({"TGFTOP"}, {{"TGFTOP", "CODTIPOPER", S, L},
                     {"TGFTOP", "CODTIPOPERDESTINO", S, L},
                     {"TGFTOP", "CODTIPOPERSEPARACAO", S, L}});
    poe({"TSICTA"}, {{"TGFEMP", "CODEMP", S, L},
                     {"TSICTA", "CODCTABCOINT", S, L},
                     {"TSICTA", "CODCTABCOINTREM", S, L},
                     {"TGFPAR", "CODPARC", S, L}});
    poe({"TCSCON"}, {{"TGFEMP", "CODEMP", S, G},
                     {"TGFPAR", "CODPARC", S, G},
                     {"TGFNAT", "CODNAT", S, G},
                     {"TCSPRJ", "CODPROJ", S, G},
                     {"TSICUS", "CODCENCUS", S, G}});
    poe({"TGMTRA", "TGMMET"}, {{"TGFEMP", "CODEMP", S, G},
                               {"TGFNAT", "CODNAT", S, G},
                               {"TCSPRJ", "CODPROJ", S, G},
                               {"TSICUS", "CODCENCUS", S, G}});
    poe({"TFPFUN", "TRSREQ"}, {{"TFPDEP", "CODDEP", S, L}, {"TFPEMP", "CODEMP", S, L}});
    poe({"TFPDEP"}, {{"TFPDEP", "CODDEP", S, L}});
    poe({"TFPEMP"}, {{"TFPEMP", "CODEMP", S, L}});
    return m;
  }();
  return mapa;
}

// The flag that tells the type of an integer field, by its upper-cased
// name; nullptr when the name follows none.
const bool *FlagDoCampo(const TDmTSI &dm, const QString &nome) {
  if (nome.contains(QLatin1String("COD"))) {
    if (nome.contains(QLatin1String("CODUSU"))) return &dm.CodUsuSmallint;
    if (nome.contains(QLatin1String("CODCID"))) return &dm.CodCidSmallint;
    if (nome.contains(QLatin1String("CODBAI"))) return &dm.CodBaiSmallint;
    if (nome.contains(QLatin1String("CODLOCAL"))) return &dm.CodLocalSmallint;
    if (nome.contains(QLatin1String("CODCONTATO")) || nome.contains(QLatin1String("CODIMPLANT")))
      return &dm.CodContatoSmallint;
    return nullptr;
  }
  if (nome.contains(QLatin1String("NUTAB"))) return &dm.NuTabSmallint;
  if (nome.contains(QLatin1String("RAMAL"))) return &dm.RamalSmallint;
  return nullptr;
}

// Gives a text field the width of its column in the connected database.
// A field declared without a width (0) takes the column's width when its
// dataset opens; db::Field cannot be resized, so a field declared with
// another width keeps it.
void AjustaTamanhoCampo(db::Field &campo, int largura) {
  // A width of zero or less is taken as not measured and changes nothing.
  if (largura > 0 && campo.Size() != largura) campo.SetSize(largura);
}

// Only the width of the first column is taken and no value is read, so the callers' conditions
// need not match a row.
int LarguraSonda(db::Connection &conexao, const QStringList &sql) {
  db::Query q(nullptr, &conexao);
  q.setObjectName(QStringLiteral("queTamanho"));
  q.SQL = sql;
  q.Open();
  const int largura = q.Fields(0).Size();
  q.Close();
  return largura;
}

}  // namespace

// Both queries belong to the data module. queRegras keeps its SQL for good, while queDiversos gets
// a new text for each probe of ProvaColunas.
tsi::TCertificacao::TCertificacao(TDmTSI &dm) : dm_(dm) {
  queRegras = new db::Query(&dm, &dm.dba);
  queRegras->setObjectName(QStringLiteral("queRegras"));
  queRegras->SQL = SqlRegras();
  queDiversos = new db::Query(&dm, &dm.dba);
  queDiversos->setObjectName(QStringLiteral("queDiversos"));
}

// ---- certification
// --------------------------------------------------------------

// Created on first use; a query refused by an earlier failed certification
// gets its definition back so that it can be certified again.
db::Query &tsi::TCertificacao::QueryEmpresas(bool restauraRecusada) {
  if (!queEmpCertificacao) {
    queEmpCertificacao = new db::Query(&dm_, &dm_.dba);
    queEmpCertificacao->setObjectName(QStringLiteral("queEmpCertificacao"));
  }
  db::Query &q = *queEmpCertificacao;
  if (restauraRecusada && q.property(kRecusada).toBool()) {
    q.BeforeOpen = nullptr;
    q.setProperty(kRecusada, false);
    // A refused query still has its blank lines, so the list must be emptied before the test below
    // sees it as undefined and writes the definition again.
    q.SQL.clear();
  }
  if (q.SQL.isEmpty()) q.SQL = SqlEmpCertificacao();
  return q;
}

// A codUsu of 0 stands for the logged user. A marker with "TGFCAB=CAB, TGFPAR=PAR" adds the rules
// of TGFCAB on the alias CAB and those of TGFPAR on PAR. Conditions from an earlier call are not
// removed, so LimpaCertificacao must come first when a query is certified again.
void tsi::TCertificacao::CertificaQuery(db::Query &query, int codUsu) {
  const int inicio = LinhaInicio(query.SQL);
  // A query without the start marker does not ask for rules and stays as it is.
  if (inicio < 0) return;
  try {
    // A query that asks for its rules but has no end marker cannot take them.
    if (LinhaFim(query.SQL, inicio) < 0)
      throw Exception(QStringLiteral("falta a linha \"/* FIM CERTIFICACAO */\" na consulta %1.").arg(query.Name()));
    const int usuario = codUsu == 0 ? dm_.CodUsuLogado : codUsu;
    const auto &mapa = RegrasPorTabela();
    // The list of pairs is a copy taken before the first insertion, so rewriting the query's SQL
    // inside the loop does not disturb it.
    for (const QString &par : TabelasCertificacao(query).split(QLatin1Char(','))) {
      const int igual = par.indexOf(QLatin1Char('='));
      if (igual < 0) continue;
      const auto it = mapa.constFind(par.left(igual).trimmed().toUpper());
      // Entries without "=" and tables without rules are skipped without an error.
      if (it == mapa.constEnd()) continue;
      const QString alias = par.mid(igual + 1).trimmed();
      if (!EhIdentificador(alias)) IdentificadorInvalido(query, alias);
      for (const Regra &r : *it) {
        const QString tabela = QString::fromLatin1(r.tabelaRegra);
        const QString coluna = alias + QLatin1Char('.') + QString::fromLatin1(r.coluna);
        const bool porTitulo = r.forma == Forma::PorTitulo;
        const bool porNota = r.forma == Forma::PorNota;
        // The key links the certified row to its apportionment rows: for the alias CAB and the
        // form PorNota it is "CAB.NUNOTA". The other two forms need no key.
        const QString chave = porTitulo ? alias + QLatin1String(".NUFIN")
                              : porNota ? alias + QLatin1String(".NUNOTA")
                                        : QString();
        QString prefixo;
        // Rows marked 'N' pass whatever the rules say. The column is spelled ANALITICA in TGFNAT
        // and ANALITICO in the other tables, so the alias NAT gives "(NAT.ANALITICA = 'N') OR ".
        if (r.forma == Forma::Analitica)
          prefixo = QStringLiteral("(") + alias +
                    (tabela == QLatin1String("TGFNAT") ? QLatin1String(".ANALITICA = 'N') OR ")
                                                       : QLatin1String(".ANALITICO = 'N') OR "));
        if (r.usuarioLogado)
          InsereRegraUsuarioLogado(query, tabela, chave, porTitulo, porNota, coluna);
        else
          InsereRegra(query, tabela, prefixo, chave, porTitulo, porNota, usuario, coluna);
      }
    }
  } catch (const std::exception &e) {
    // Some rules may already be in the SQL, and a query with only part of them would show too
    // much. It is refused before the error goes on to the caller.
    RecusaQuery(query, MensagemDe(e));
    throw;
  } catch (...) {
    RecusaQuery(query, QStringLiteral("erro desconhecido"));
    throw;
  }
}

void tsi::TCertificacao::CertificaFilhos(QObject *dono) {
  if (!dono) return;
  // findChildren also goes down through nested objects, so the queries of inner components are
  // certified too.
  for (db::Query *q : dono->findChildren<db::Query *>()) {
    // A query that fails is already refused; the others still get their rules.
    Ignora("CertificaFilhos", "the failed query is left refused; the others still get their rules",
           [&] { CertificaQuery(*q, 0); });
  }
}

void tsi::TCertificacao::CertificaForm(QObject *form) { CertificaFilhos(form); }
void tsi::TCertificacao::CertificaDataModule(QObject *dataModule) { CertificaFilhos(dataModule); }

// Writes at most two conditions for one column: one hides the ranges of the forbidding rules, the
// other demands a range of the permitting rules. A kind without rules adds nothing, so a user with
// no rules for this table sees every row. With both kinds, a row must satisfy the two.
void tsi::TCertificacao::InsereRegra(db::Query &query, const QString &tabelaRegra, const QString &prefixo,
                                     const QString &chave, bool porTitulo, bool porNota, int codUsu,
                                     const QString &coluna) {
  QStringList linhas = query.SQL;
  const int s = LinhaInicio(linhas);
  if (s < 0 || LinhaFim(linhas, s) < 0) return;
  // Checked before any text is built, because both names go into the SQL unquoted.
  if (!EhColuna(coluna)) IdentificadorInvalido(query, coluna);
  if ((porTitulo || porNota) && !EhColuna(chave)) IdentificadorInvalido(query, chave);

  // Codes of the forbidding (F) and permitting (P) rules, each list closed
  // by ")" for the IN of the condition.
  QString f, p;
  {
    db::Query *regras = queRegras;
    // The query is shared by all calls, so it is closed before it takes new parameters and again
    // after the reading.
    regras->Close();
    regras->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
    regras->ParamByName(QStringLiteral("INSTPRINC")).SetAsString(InstanciaCertificacao(tabelaRegra));
    regras->Open();
    while (!regras->Eof()) {
      const QString tipo = regras->FieldByName(QStringLiteral("TIPO")).AsString().trimmed();
      const QString codigo = QString::number(regras->FieldByName(QStringLiteral("CODREGRA")).AsInteger());
      // TIPO "R" forbids and "P" permits; a rule of another type is ignored.
      if (tipo == QLatin1String("R"))
        f += codigo + QLatin1Char(',');
      else if (tipo == QLatin1String("P"))
        p += codigo + QLatin1Char(',');
      regras->Next();
    }
    regras->Close();
  }
  // The last comma becomes the closing parenthesis: rules 3 and 7 build "3,7," and end as "3,7)".
  // The models below therefore open "IN (" without closing it.
  if (!f.isEmpty()) f[f.size() - 1] = QLatin1Char(')');
  if (!p.isEmpty()) p[p.size() - 1] = QLatin1Char(')');

  const QString &c = coluna;
  const int ponto = c.indexOf(QLatin1Char('.'));
  // The bare column name, CODCENCUS for "CAB.CODCENCUS", because the subqueries read the same
  // column under aliases of their own, RT and VRT.
  const QString b = ponto < 0 ? c : c.mid(ponto + 1);
  const QString &k = chave;
  // In the simple form a row whose column is null passes both kinds of rule.
  const QString n = QStringLiteral("(") + c + QStringLiteral(" IS NULL)");

  QString proibe, permite;
  // The values follow the order of the "%s" places, so a change to a model must change its list
  // too. When the invoice has TGFRAT rows of origin 'E', one of them in a forbidden range hides
  // it, and one in a permitted range, or with a null column, is enough to show it. Otherwise the
  // header's own column decides.
  if (porNota) {
    if (!f.isEmpty())
      proibe = Preenche(QStringLiteral("AND CASE WHEN EXISTS (SELECT 1 FROM TGFRAT "
                                       "RT WHERE RT.ORIGEM = 'E' AND RT.NUFIN = %s) "
                                       "THEN (SELECT COUNT(*) FROM TGFITR ITR, "
                                       "TGFRAT RT WHERE ITR.ATIVO = 'S' AND "
                                       "ITR.CODREGRA IN (%s  AND RT.ORIGEM = 'E'  "
                                       "AND RT.NUFIN = %s  AND (RT.%s BETWEEN "
                                       "ITR.CODINSTPRINC AND ITR.CODINSTPRINCFIN)) "
                                       "ELSE (SELECT COUNT(*) FROM TGFITR ITR "
                                       "WHERE ITR.ATIVO = 'S' AND ITR.CODREGRA IN "
                                       "(%s  AND (%s BETWEEN ITR.CODINSTPRINC AND "
                                       "ITR.CODINSTPRINCFIN))END"),
                        {k, f, k, b, f, c}) +
               QStringLiteral(" = 0");
    if (!p.isEmpty())
      permite = Preenche(QStringLiteral("AND CASE WHEN EXISTS (SELECT 1 FROM TGFRAT RT WHERE "
                                        "RT.ORIGEM = 'E' AND RT.NUFIN = %s) "
                                        "THEN (SELECT COUNT(*) FROM TGFITR ITR, TGFRAT RT WHERE "
                                        "ITR.ATIVO = 'S' AND "
                                        "ITR.CODREGRA IN (%s  AND RT.ORIGEM = 'E'  AND RT.NUFIN = %s "
                                        " AND ((RT.%s IS NULL) OR "
                                        "(RT.%s BETWEEN ITR.CODINSTPRINC AND ITR.CODINSTPRINCFIN))) "
                                        "ELSE (SELECT COUNT(*) FROM "
                                        "TGFITR ITR WHERE ITR.ATIVO = 'S' AND ITR.CODREGRA IN (%s  "
                                        "AND ((%s IS NULL) OR (%s "
                                        "BETWEEN ITR.CODINSTPRINC AND ITR.CODINSTPRINCFIN)))END"),
                         {k, p, k, b, b, p, c, c}) +
                QStringLiteral(" <> 0");
  } else if (porTitulo) {
    if (!f.isEmpty())
      proibe =
          QStringLiteral("AND ") + Preenche(QStringLiteral("NOT EXISTS (SELECT ITR.CODREGRA FROM TGFITR ITR, "
                                                           "VGFFINRAT VRT WHERE "
                                                           "ITR.ATIVO = 'S' AND ITR.CODREGRA IN (%s  AND VRT.NUFIN "
                                                           "= %s  AND (VRT.%s "
                                                           "BETWEEN ITR.CODINSTPRINC AND ITR.CODINSTPRINCFIN))"),
                                            {f, k, b});
    if (!p.isEmpty())
      permite = QStringLiteral("AND ") +
                Preenche(QStringLiteral("EXISTS (SELECT ITR.CODREGRA FROM TGFITR ITR, VGFFINRAT VRT "
                                        "WHERE "
                                        "ITR.ATIVO = 'S' AND ITR.CODREGRA IN (%s  AND VRT.NUFIN = %s "
                                        " AND "
                                        "((VRT.%s IS NULL) OR (VRT.%s BETWEEN ITR.CODINSTPRINC AND "
                                        "ITR.CODINSTPRINCFIN)))"),
                         {p, k, b, b});
  } else {
    // True when the column lies in an active range of one of the listed rules. Both ends belong to
    // the range: with 10 to 19, the codes 10 and 19 match and 20 does not.
    auto existe = [&c](const QString &x) {
      return Preenche(QStringLiteral("EXISTS (SELECT ITR.CODREGRA FROM TGFITR ITR WHERE ITR.ATIVO = "
                                     "'S' AND "
                                     "ITR.CODREGRA IN (%s AND (%s BETWEEN ITR.CODINSTPRINC AND "
                                     "ITR.CODINSTPRINCFIN))"),
                      {x, c});
    };
    // The prefix already ends in "OR", so it joins the null test inside the same parentheses. For
    // CAB.CODEMP without a prefix the line starts "AND ((CAB.CODEMP IS NULL) OR (NOT EXISTS".
    if (!f.isEmpty())
      proibe = QStringLiteral("AND (") + prefixo + n + QStringLiteral(" OR (NOT ") + existe(f) + QStringLiteral("))");
    if (!p.isEmpty())
      permite = QStringLiteral("AND (") + prefixo + n + QStringLiteral(" OR (") + existe(p) + QStringLiteral("))");
  }
  // Both lines go directly below the start marker and push the end marker down, so they stay
  // inside the block that LimpaCertificacao empties. Their order does not matter, as both are
  // joined by AND.
  if (!proibe.isEmpty()) linhas.insert(s + 1, proibe);
  if (!permite.isEmpty()) linhas.insert(s + 1, permite);
  query.Close();
  query.SQL = linhas;
}

// Passes an empty prefix, so no row is exempt by its ANALITICO or ANALITICA value.
void tsi::TCertificacao::InsereRegraUsuarioLogado(db::Query &query, const QString &tabelaRegra, const QString &chave,
                                                  bool porTitulo, bool porNota, const QString &coluna) {
  InsereRegra(query, tabelaRegra, QString(), chave, porTitulo, porNota, dm_.CodUsuLogado, coluna);
}

void tsi::TCertificacao::LimpaCertificacao(db::Query &query) {
  const int s = LinhaInicio(query.SQL);
  if (s < 0) return;
  const int e = LinhaFim(query.SQL, s);
  if (e < 0 || e - s < 2) return;
  query.Close();
  query.SQL.erase(query.SQL.begin() + s + 1, query.SQL.begin() + e);
}

QString tsi::TCertificacao::TabelasCertificacao(const db::Query &query) {
  const int s = LinhaInicio(query.SQL);
  if (s < 0) return QString();
  QString texto = query.SQL[s];
  texto.remove(kInicio);
  texto.remove(QLatin1String("*/"));
  return texto.trimmed();
}

// Only answers the question, in any case of letters. CertificaQuery does not ask it and goes by
// RegrasPorTabela alone.
bool tsi::TCertificacao::TabelaCertificavel(const QString &tabela) {
  static const QStringList tabelas = {
      QStringLiteral("TGFCAB"), QStringLiteral("TGFFIN"),  QStringLiteral("VGFFIN"),  QStringLiteral("VGFFINRAT"),
      QStringLiteral("TCSCON"), QStringLiteral("TGFMBC"),  QStringLiteral("TGFGRU"),  QStringLiteral("TGFPRO"),
      QStringLiteral("TGFEST"), QStringLiteral("TGFLOC"),  QStringLiteral("TSICUS"),  QStringLiteral("TCSPRJ"),
      QStringLiteral("TGFNAT"), QStringLiteral("TGFEMP"),  QStringLiteral("TSIEMP"),  QStringLiteral("TGFPAR"),
      QStringLiteral("TGFCTT"), QStringLiteral("TGFTOP"),  QStringLiteral("TCSPSC"),  QStringLiteral("TSICTA"),
      QStringLiteral("TFPFUN"), QStringLiteral("TFPDEP"),  QStringLiteral("TGFLIV"),  QStringLiteral("TGFAJA"),
      QStringLiteral("TGFGUI"), QStringLiteral("TGFMAQ"),  QStringLiteral("TGFECF"),  QStringLiteral("TGFLOU"),
      QStringLiteral("TGFLIT"), QStringLiteral("TGFE340"), QStringLiteral("TGFE350"), QStringLiteral("TGFIAA"),
      QStringLiteral("TGFOIR"), QStringLiteral("TGFLIS"),  QStringLiteral("TGMTRA"),  QStringLiteral("TGMMET"),
      QStringLiteral("TRSREQ")};
  return tabelas.contains(tabela, Qt::CaseInsensitive);
}

// The names are compared with REG.INSTPRINC in the database, so a changed spelling here would find
// no rules and leave the queries unfiltered. TGFEMP and TFPEMP share one name and so share their
// rules.
QString tsi::TCertificacao::InstanciaCertificacao(const QString &tabela) {
  static const QHash<QString, QString> nomes = {{QStringLiteral("TSICUS"), QStringLiteral("Centro de Resultado")},
                                                {QStringLiteral("TGFNAT"), QStringLiteral("Natureza")},
                                                {QStringLiteral("TCSPRJ"), QStringLiteral("Projeto")},
                                                {QStringLiteral("TSICTA"), QStringLiteral("Conta Bancária")},
                                                {QStringLiteral("TGFPAR"), QStringLiteral("Parceiro")},
                                                {QStringLiteral("TGFTOP"), QStringLiteral("TOP")},
                                                {QStringLiteral("TGFEMP"), QStringLiteral("Empresa")},
                                                {QStringLiteral("TFPEMP"), QStringLiteral("Empresa")},
                                                {QStringLiteral("TGFGRU"), QStringLiteral("Grupo de Produto")},
                                                {QStringLiteral("TGFPRO"), QStringLiteral("Produto")},
                                                {QStringLiteral("TGFLOC"), QStringLiteral("Local")},
                                                {QStringLiteral("TFPDEP"), QStringLiteral("Departamento")}};
  return nomes.value(tabela.toUpper());
}

// Turns the lines of a FROM clause into table entries. "TGFCAB CAB (nolock), TGFPAR PAR (nolock)"
// gives "TGFCAB CAB" and "TGFPAR PAR". A line without that hint is kept as one entry, even when it
// has commas.
QStringList tsi::TCertificacao::SeparaTabelasFrom(const QStringList &linhas) {
  QStringList entradas;
  for (const QString &original : linhas) {
    QString linha = original.trimmed();
    if (!linha.contains(QLatin1String("(nolock)"), Qt::CaseInsensitive)) {
      entradas << linha;
      continue;
    }
    // Hints in parentheses go; every comma ends a table entry.
    int inicio = 0;
    int i = 0;
    while (i < linha.size()) {
      const QChar ch = linha[i];
      if (ch == QLatin1Char('(')) {
        const int fecha = linha.indexOf(QLatin1Char(')'), i);
        // An unclosed parenthesis removes the rest of the line. The index stays where it is,
        // because the next character has moved into its place; commas inside the parentheses go
        // with them and split nothing.
        linha.remove(i, fecha < 0 ? linha.size() - i : fecha - i + 1);
        continue;
      }
      if (ch == QLatin1Char(',')) {
        entradas << linha.mid(inicio, i - inicio).trimmed();
        inicio = i + 1;
      }
      ++i;
    }
    // The text after the last comma is an entry too, so a line that ends in a comma adds an empty
    // one.
    entradas << linha.mid(inicio).trimmed();
  }
  return entradas;
}

// "TGFCAB CAB" gives "TGFCAB"; a blank or a comma ends the term.
QString tsi::TCertificacao::PrimeiroTermo(const QString &entrada) {
  const QString e = entrada.trimmed();
  for (int i = 0; i < e.size(); ++i)
    if (e[i].isSpace() || e[i] == QLatin1Char(',')) return e.left(i);
  return e;
}

// "TGFCAB CAB" gives "CAB". An entry of one word comes back whole, so a table without an alias
// serves as its own alias.
QString tsi::TCertificacao::RestoTermo(const QString &entrada) {
  const QString e = entrada.trimmed();
  for (int i = 0; i < e.size(); ++i)
    if (e[i].isSpace() || e[i] == QLatin1Char(',')) return e.mid(i + 1).trimmed();
  return e;
}

// Runs the company query with the conditions it holds at the moment and writes none itself. Before
// a certification it therefore finds every company with a code above 0, and after a refused one
// the open raises.
bool tsi::TCertificacao::EmpresaCertificada(int codEmp) {
  db::Query &q = QueryEmpresas(false);
  q.Close();
  q.Open();
  bool achou = false;
  while (!q.Eof() && !achou) {
    achou = q.FieldByName(QStringLiteral("CODEMP")).AsInteger() == codEmp;
    q.Next();
  }
  q.Close();
  return achou;
}

// Compares the company count without rules with the count under the logged user's rules. With 5
// companies of which only 1 and 3 are visible, lista is "1, 3" and the result true; with equal
// counts lista stays empty and the result is false.
bool tsi::TCertificacao::ListaEmpresasCertificadas(QString &lista) {
  lista.clear();
  db::Query &q = QueryEmpresas(true);
  // Conditions left by an earlier call would make the full count too small and would be added a
  // second time.
  LimpaCertificacao(q);
  q.Close();
  q.Open();
  const int todas = q.RecordCount();
  q.Close();
  CertificaQuery(q, 0);
  q.Open();
  // Rules that hide every company leave the list empty and still answer
  // true, so that a caller never takes them for no restriction.
  const bool restringe = q.RecordCount() != todas;
  if (restringe) {
    QStringList codigos;
    for (q.First(); !q.Eof(); q.Next()) codigos << QString::number(q.FieldByName(QStringLiteral("CODEMP")).AsInteger());
    lista = codigos.join(QStringLiteral(", "));
  }
  q.Close();
  return restringe;
}

// ---- field adaptation
// ------------------------------------------------------------

void tsi::TCertificacao::AdaptaCamposDataSet(db::DataSet &dataSet) {
  const bool aberto = dataSet.Active();
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    db::Field &campo = dataSet.Fields(i);
    const db::FieldType tipo = campo.DataType();
    const QString nome = campo.FieldName().toUpper();
    if (tipo == db::FieldType::SmallInt || tipo == db::FieldType::Integer) {
      const bool *smallint = FlagDoCampo(dm_, nome);
      // A name that follows no flag has no measured type, so the field keeps the one it was
      // declared with.
      if (!smallint) continue;
      const db::FieldType alvo = *smallint ? db::FieldType::SmallInt : db::FieldType::Integer;
      if (tipo == alvo) continue;
      dataSet.Close();  // a field changes type only with its dataset closed
      campo.ChangeDataType(alvo);
    } else if ((tipo == db::FieldType::String || tipo == db::FieldType::FixedChar) && nome == QLatin1String("MARCA")) {
      AjustaTamanhoCampo(campo, dm_.TamanhoMarca);
    }
  }
  if (aberto && !dataSet.Active()) dataSet.Open();
}

void tsi::TCertificacao::AdaptaFilhos(QObject *dono) {
  if (!dono) return;
  // Includes the datasets of nested objects, not only the direct children.
  for (db::DataSet *ds : dono->findChildren<db::DataSet *>()) AdaptaCamposDataSet(*ds);
}

void tsi::TCertificacao::AdaptaCamposForm(QObject *form) { AdaptaFilhos(form); }
void tsi::TCertificacao::AdaptaCamposDataModule(QObject *dataModule) { AdaptaFilhos(dataModule); }

void tsi::TCertificacao::AjustaTamanhoControle(db::Field &campo) { AjustaTamanhoCampo(campo, dm_.TamanhoControle); }
void tsi::TCertificacao::AjustaTamanhoNomeUsu(db::Field &campo) { AjustaTamanhoCampo(campo, dm_.TamanhoNomeUsu); }

namespace {
// Raises for anything but a TCalculadoraDBEdit; the message names the actual class, or "nil" for a
// null pointer. A width of zero or less leaves the edit's limit unchanged.
void AjustaTamanhoEdicao(QObject *componente, int largura, const QString &mensagem) {
  auto *edicao = qobject_cast<TCalculadoraDBEdit *>(componente);
  if (!edicao)
    throw Exception(
        mensagem.arg(componente ? QString::fromLatin1(componente->metaObject()->className()) : QStringLiteral("nil")));
  if (largura > 0) edicao->setMaxLength(largura);
}
}  // namespace

void tsi::TCertificacao::AjustaTamanhoControle(QObject *componente) {
  AjustaTamanhoEdicao(componente, dm_.TamanhoControle, QStringLiteral("Tipo inválido setando tamanho controle. [%1]"));
}

void tsi::TCertificacao::AjustaTamanhoNomeUsu(QObject *componente) {
  AjustaTamanhoEdicao(componente, dm_.TamanhoNomeUsu,
                      QStringLiteral("Tipo inválido setando tamanho do nome de usuário (NOMEUSU). [%1]"));
}

// Looks only at the type of the CODREL column, so a matching row is not needed. It works in one
// direction: a field becomes SmallInt when the column is, and is never widened to Integer.
void tsi::TCertificacao::AjustaTipoCodRel(db::Field *&campo) {
  if (!campo) return;
  db::Query queCodImp(nullptr, &dm_.dba);
  queCodImp.setObjectName(QStringLiteral("queCodImp"));
  queCodImp.SQL = QStringList{QStringLiteral("SELECT CODREL"), QStringLiteral("FROM TSIIMP"),
                              QStringLiteral("WHERE TIPO = 'A'"), QStringLiteral("AND CODEMP = 1")};
  queCodImp.Open();
  const bool smallint = queCodImp.Fields(0).DataType() == db::FieldType::SmallInt;
  queCodImp.Close();
  if (!smallint || campo->DataType() == db::FieldType::SmallInt) return;
  // The field keeps its name, label, flags and place in its dataset.
  campo->Owner().Close();
  campo->ChangeDataType(db::FieldType::SmallInt);
}

int tsi::TCertificacao::TamanhoDescrCLT() {
  return LarguraSonda(
      dm_.dba, {QStringLiteral("SELECT DESCRCLT"), QStringLiteral("FROM TGACLT"), QStringLiteral("WHERE CODCLT = 0")});
}

int tsi::TCertificacao::TamanhoNomeCLC() {
  return LarguraSonda(
      dm_.dba, {QStringLiteral("SELECT NOMECLC"), QStringLiteral("FROM TGACLC"), QStringLiteral("WHERE CODCLC = 0")});
}

// Measures the connected database once for the whole module: which code columns are SmallInt, and
// how wide three text columns are. The results go into fields of the data module, so it must run
// before the forms and data modules are adapted.
void tsi::TCertificacao::ProvaColunas() {
  TDmTSI &dm = dm_;
  struct Sonda {
    const char *sql;
    // A pointer to the member that takes the result, so a new probe needs only one more row in the
    // table.
    bool TDmTSI::*flag;
  };
  static const Sonda sondas[] = {{"SELECT CODUSU FROM TSIUSU WHERE CODUSU = 0", &TDmTSI::CodUsuSmallint},
                                 {"SELECT CODBAI FROM TSIBAI WHERE CODBAI = 0", &TDmTSI::CodBaiSmallint},
                                 {"SELECT CODCID FROM TSICID WHERE CODCID = 0", &TDmTSI::CodCidSmallint},
                                 {"SELECT CODLOCAL FROM TGFLOC WHERE CODLOCAL = 0", &TDmTSI::CodLocalSmallint},
                                 {"SELECT CODCONTATO FROM TGFCTT WHERE CODCONTATO = 0", &TDmTSI::CodContatoSmallint},
                                 {"SELECT NUTAB FROM TGFTAB WHERE NUTAB = 0", &TDmTSI::NuTabSmallint},
                                 {"SELECT RAMAL FROM TGFPAR WHERE CODPARC = 0", &TDmTSI::RamalSmallint}};
  db::Query *diversos = queDiversos;
  for (const Sonda &sonda : sondas) {
    diversos->Close();
    diversos->SQL = QStringList{QString::fromLatin1(sonda.sql)};
    diversos->Open();
    dm.*(sonda.flag) = diversos->Fields(0).DataType() == db::FieldType::SmallInt;
    diversos->Close();
  }
  // Leaves the shared query without the text of the last probe.
  diversos->SQL.clear();

  dm.TamanhoControle = LarguraSonda(
      dm.dba, {QStringLiteral("SELECT CONTROLE"), QStringLiteral("FROM TGFITE"), QStringLiteral("WHERE NUNOTA = 0")});
  dm.TamanhoNomeUsu = LarguraSonda(
      dm.dba, {QStringLiteral("SELECT NOMEUSU"), QStringLiteral("FROM TSIUSU"), QStringLiteral("WHERE CODUSU = 0")});
  dm.TamanhoMarca = LarguraSonda(
      dm.dba, {QStringLiteral("SELECT MARCA"), QStringLiteral("FROM TGFPRO"), QStringLiteral("WHERE CODPROD = 0")});
  // Comes last because it uses the flags and the TamanhoMarca just measured, here on the data
  // module's own datasets.
  AdaptaCamposDataModule(&dm);
}

void ProvaColunas(TDmTSI &dm) { dm.Certificacao().ProvaColunas(); }
