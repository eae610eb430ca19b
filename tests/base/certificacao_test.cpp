// Certification of queries (access rules written between marker lines) and
// adaptation of fields to the connected database, on both engines.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QObject>
#include <QRegularExpression>
#include <functional>

#include "base/certificacao.h"
#include "base/componentes/CalculadoraEdit.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

const QString kInicio = QStringLiteral("/* INICIO CERTIFICACAO ");
const QString kFim = QStringLiteral("/* FIM CERTIFICACAO */");

// Without a connection the query serves the text-only tests, which never open it. When a parent is
// given too, the returned pointer and the parent both own the query, so the pointer must be
// destroyed, or the query detached, before the parent goes.
std::unique_ptr<db::Query> NovaQuery(const QStringList& sql, db::Connection* c = nullptr,
                                     const QString& nome = QStringLiteral("queTeste"), QObject* dono = nullptr) {
  auto q = std::make_unique<db::Query>(dono, c);
  q->setObjectName(nome);
  q->SQL = sql;
  return q;
}

// ---- text helpers (no database) ---------------------------------------------------

TEST(CertificacaoTexto, LimpaCertificacaoRemovesOnlyTheLinesOfTheFirstPair) {
  // Two rule lines stand between the markers here. Cleaning must take out just those two and leave
  // the markers in place, since they tell a later certification where to write.
  const QStringList base = {"SELECT CODEMP", "FROM TGFEMP", "WHERE CODEMP > 0", kInicio + "TGFEMP=TGFEMP */",
                            "AND (1 = 1)", "AND (2 = 2)", kFim, "ORDER BY CODEMP"};
  auto q = NovaQuery(base);
  TDmTSI::LimpaCertificacao(*q);
  EXPECT_EQ(q->SQL, (QStringList{"SELECT CODEMP", "FROM TGFEMP", "WHERE CODEMP > 0", kInicio + "TGFEMP=TGFEMP */",
                                 kFim, "ORDER BY CODEMP"}));

  // A second pair keeps its lines.
  q->SQL = QStringList{kInicio + "A=B */", "X", kFim, kInicio + "C=D */", "Y", kFim};
  TDmTSI::LimpaCertificacao(*q);
  // Only the first pair is emptied: X goes and Y stays, although both stand between well-formed
  // markers.
  EXPECT_EQ(q->SQL, (QStringList{kInicio + "A=B */", kFim, kInicio + "C=D */", "Y", kFim}));

  // Either marker missing (or the end marker only before the start): nothing.
  for (const QStringList& semPar : {QStringList{kInicio + "A=B */", "X"}, QStringList{"X", kFim},
                                    QStringList{kFim, "X", kInicio + "A=B */", "Y"}}) {
    q->SQL = semPar;
    TDmTSI::LimpaCertificacao(*q);
    EXPECT_EQ(q->SQL, semPar);
  }
}

// The pairs are read from the first start marker only, with the blanks around the line ignored, so
// TSICUS=CUS in the second marker is not reported. A query without a marker gives an empty text
// instead of an error.
TEST(CertificacaoTexto, TabelasCertificacaoIsTheTrimmedStartMarker) {
  auto q = NovaQuery({"SELECT 1", "  /* INICIO CERTIFICACAO TGFCAB=CAB, TGFPAR=PAR */  ", kFim,
                      "/* INICIO CERTIFICACAO TSICUS=CUS */"});
  EXPECT_EQ(TDmTSI::TabelasCertificacao(*q), QStringLiteral("TGFCAB=CAB, TGFPAR=PAR"));
  q->SQL = QStringList{"SELECT 1"};
  EXPECT_EQ(TDmTSI::TabelasCertificacao(*q), QString());
}

TEST(CertificacaoTexto, TabelaCertificavelAndEntityNames) {
  // Names are compared whole and in any case: tgfcab passes, while TGFCABX, TGFCA and a name
  // followed by its alias are refused. A familiar prefix is not enough either, as VGFFIN is
  // accepted and VGFCAB is not.
  for (const char* t : {"TGFCAB", "TGFFIN", "VGFFIN", "VGFFINRAT", "TCSPSC", "TSIEMP", "TGFE340", "TGFE350",
                        "TGMMET", "TRSREQ", "tgfcab"})
    EXPECT_TRUE(TDmTSI::TabelaCertificavel(QString::fromLatin1(t))) << t;
  for (const char* t : {"TGFITE", "TGFORD", "TFPEMP", "VGFCAB", "", "TGFCABX", "TGFCA", "TGFCAB CAB"})
    EXPECT_FALSE(TDmTSI::TabelaCertificavel(QString::fromLatin1(t))) << t;

  // Having an entity name and being certifiable are separate questions. TFPEMP has the entity
  // Empresa but was refused above, while TSIEMP was accepted above and has no entity name. Several
  // tables may share one entity, as TFPEMP and TGFEMP do.
  EXPECT_EQ(TDmTSI::InstanciaCertificacao("TSICTA"), QStringLiteral("Conta Bancária"));
  EXPECT_EQ(TDmTSI::InstanciaCertificacao("TFPEMP"), QStringLiteral("Empresa"));
  EXPECT_EQ(TDmTSI::InstanciaCertificacao("TGFEMP"), QStringLiteral("Empresa"));
  EXPECT_EQ(TDmTSI::InstanciaCertificacao("TGFGRU"), QStringLiteral("Grupo de Produto"));
  EXPECT_EQ(TDmTSI::InstanciaCertificacao("TSIEMP"), QString());
  EXPECT_EQ(TDmTSI::InstanciaCertificacao("TGFITE"), QString());
}

TEST(CertificacaoTexto, SeparaTabelasFromAndTerms) {
  // The hints mark where one table ends and the next begins, and they are dropped from the entries
  // together with the comma that follows them.
  EXPECT_EQ(TDmTSI::SeparaTabelasFrom({"TGFCAB CAB (nolock), TGFPAR PAR (nolock)"}),
            (QStringList{"TGFCAB CAB", "TGFPAR PAR"}));
  // Every table of a line with hints is an entry, hints in any case.
  EXPECT_EQ(TDmTSI::SeparaTabelasFrom({"  TGFCAB CAB (NOLOCK), TGFPAR PAR (nolock), TGFPRO PRO ", "TGFFIN FIN"}),
            (QStringList{"TGFCAB CAB", "TGFPAR PAR", "TGFPRO PRO", "TGFFIN FIN"}));
  // A line without hints is one entry.
  EXPECT_EQ(TDmTSI::SeparaTabelasFrom({" TGFCAB CAB, TGFPAR PAR "}), (QStringList{"TGFCAB CAB, TGFPAR PAR"}));

  // Blanks and a comma both separate the terms, and extra blanks are ignored. A single term comes
  // back from both functions, so TGFCAB without an alias answers to its own name; an empty entry
  // gives two empty texts.
  struct Caso {
    const char* entrada;
    const char* primeiro;
    const char* resto;
  };
  const Caso casos[] = {{"TGFCAB CAB", "TGFCAB", "CAB"},  {"  TGFCAB   CAB  ", "TGFCAB", "CAB"},
                        {"TGFCAB,CAB", "TGFCAB", "CAB"},  {"TGFCAB", "TGFCAB", "TGFCAB"},
                        {" TGFCAB ", "TGFCAB", "TGFCAB"}, {"", "", ""}};
  for (const Caso& c : casos) {
    EXPECT_EQ(TDmTSI::PrimeiroTermo(c.entrada), QString::fromLatin1(c.primeiro)) << c.entrada;
    EXPECT_EQ(TDmTSI::RestoTermo(c.entrada), QString::fromLatin1(c.resto)) << c.entrada;
  }
}

// ---- rules on the database ----------------------------------------------------------

// How a rule is bound to a user (TGFCER) and whether it has a second entity.
struct Vinculo {
  // The defaults describe a binding that takes effect for user 5, the one logged in by the
  // fixture. The tests fill this struct by position, as in Vinculo{5, "U", "N"}, so the order of
  // the fields must not change.
  int usuario = 5;
  QString tipoCer = QStringLiteral("U");
  QString ativo = QStringLiteral("S");
  QString filtrar = QStringLiteral("S");
  // Left unset, the rule has no second entity. Setting one takes the rule out of the
  // certification, as the case with comSecundaria shows.
  QVariant instSec;
};

class Certificacao : public DmTSITest {
 protected:
  // User 5 is the one whose rules apply when a test passes user 0 to CertificaQuery, and it
  // matches the default binding in Vinculo.
  void SetUp() override {
    DmTSITest::SetUp();
    dm->CodUsuLogado = 5;
  }

  // A rule with one range of codes, bound to a user.
  void Regra(int cod, const QString& tipo, const QString& entidade, int de, int ate, const Vinculo& v = Vinculo()) {
    // A working rule needs three rows: the rule itself in TGFREG, at least one range in TGFITR and
    // the binding to the user in TGFCER. The range takes sequence 1, so a test that adds another
    // to the same rule starts at 2.
    db::Connection& c = dm->dba;
    c.ExecSQL(QStringLiteral("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, INSTSEC, DESCRREGRA) "
                             "VALUES (:R, :T, :I, :S, 'REGRA')"),
              {{"R", {cod, db::FieldType::Integer}},
               {"T", {tipo, db::FieldType::String}},
               {"I", {entidade, db::FieldType::String}},
               {"S", {v.instSec, db::FieldType::String}}});
    Faixa(cod, 1, de, ate);
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCER (TIPO, CHAVE, CODREGRA, ATIVO, FILTRAR) VALUES (:T, :C, :R, :A, :F)"),
              {{"T", {v.tipoCer, db::FieldType::String}},
               {"C", {v.usuario, db::FieldType::Integer}},
               {"R", {cod, db::FieldType::Integer}},
               {"A", {v.ativo, db::FieldType::String}},
               {"F", {v.filtrar, db::FieldType::String}}});
  }
  // The rule lines compare with BETWEEN, so both ends belong to the range: 100 to 199 covers 100
  // and 199 too. Only ranges whose ATIVO is 'S' are read by them.
  void Faixa(int cod, int seq, int de, int ate, const QString& ativo = QStringLiteral("S")) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITR (CODREGRA, SEQUENCIA, ATIVO, CODINSTPRINC, CODINSTPRINCFIN) "
                                   "VALUES (:R, :Q, :A, :D, :T)"),
                    {{"R", {cod, db::FieldType::Integer}},
                     {"Q", {seq, db::FieldType::Integer}},
                     {"A", {ativo, db::FieldType::String}},
                     {"D", {de, db::FieldType::Integer}},
                     {"T", {ate, db::FieldType::Integer}}});
  }
  // NUFIN holds a note number when the origin is E and a title number when it is F. The same
  // number can therefore appear under both origins without the rows being related. The percentage
  // plays no part in the rules.
  void Rateio(const QString& origem, int nufin, int codCenCus) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO) "
                                   "VALUES (:O, :N, 0, :C, 0, 50)"),
                    {{"O", {origem, db::FieldType::String}},
                     {"N", {nufin, db::FieldType::Integer}},
                     {"C", {codCenCus, db::FieldType::Integer}}});
  }
  // Titles are real rows, unlike the notes and places of the tests, because the title rule looks
  // up their cost centres in the view VGFFINRAT by title number.
  void Titulo(int nufin, int codCenCus) {
    const QDate d(2024, 3, 1);
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, CODCENCUS, DTNEG, DTVENC, "
                                   "DHMOV, VLRDESDOB) VALUES (:N, 1, 1, 0, :C, :D, :D, :H, 10)"),
                    {{"N", {nufin, db::FieldType::Integer}},
                     {"C", {codCenCus, db::FieldType::Integer}},
                     {"D", {d, db::FieldType::Date}},
                     {"H", {QDateTime(d, QTime(8, 0)), db::FieldType::DateTime}}});
  }

  std::unique_ptr<db::Query> Consulta(const QStringList& sql, const QString& nome = QStringLiteral("queTeste"),
                                      QObject* dono = nullptr) {
    return NovaQuery(sql, &dm->dba, nome, dono);
  }
  // A query over a derived table, certified by `pares`.
  std::unique_ptr<db::Query> Sobre(const QString& derivada, const QString& alias, const QString& pares,
                                   const QString& coluna) {
    // The derived table lets a test choose its rows and columns without filling the real tables.
    // WHERE 1 = 1 is needed because the rule lines written between the markers begin with AND.
    return Consulta({QStringLiteral("SELECT %1.%2 AS VALOR").arg(alias, coluna),
                     QStringLiteral("FROM (%1) %2").arg(derivada, alias), QStringLiteral("WHERE 1 = 1"),
                     kInicio + pares + QStringLiteral(" */"), kFim});
  }
  // Gives the lines strictly between the first start marker and the next end marker; both must be
  // there. Matching a string list against a regular expression compares the whole line, which is
  // why the patterns have .* on both sides. Adjacent markers give an empty list.
  static QStringList Certificadas(const db::Query& q) {
    const int s = q.SQL.indexOf(QRegularExpression(QStringLiteral(".*INICIO CERTIFICACAO.*")));
    const int e = q.SQL.indexOf(QRegularExpression(QStringLiteral(".*FIM CERTIFICACAO.*")), s);
    return q.SQL.mid(s + 1, e - s - 1);
  }
  // The sorted values of the first column ("NULL" for a null).
  static QStringList Valores(db::Query& q) {
    // Closing first makes the query run again with its present SQL. The values are sorted as text
    // because the queries have no ORDER BY, so expected lists must follow text order: "120",
    // "150", "50", "NULL".
    QStringList r;
    q.Close();
    q.Open();
    for (; !q.Eof(); q.Next()) r << (q.Fields(0).IsNull() ? QStringLiteral("NULL") : q.Fields(0).AsString());
    q.Close();
    r.sort();
    return r;
  }
};

// Every column any rule of the cases below writes, in one row.
const QString kLinhaTudo = QStringLiteral(
    "SELECT 1 AS NUNOTA, 1 AS NUFIN, 1 AS CODEMP, 1 AS CODCENCUS, 1 AS CODNAT, 1 AS CODPROJ, 1 AS CODPARC, "
    "1 AS CODTIPOPER, 1 AS CODCTABCOINT, 1 AS CODLOCALORIG, 'S' AS ANALITICO, 'S' AS ANALITICA");

// The comparison is by exact text, double blanks included, so a harmless-looking change of spacing
// in the generated SQL fails here. Each certified query is also opened, since matching text alone
// would not show that both engines accept it.
TEST_P(Certificacao, RuleLinesComeOutCharacterForCharacter) {
  const QString exemplo = QStringLiteral(
      "AND ((CUS.ANALITICO = 'N') OR (CUS.CODCENCUS IS NULL) OR (NOT EXISTS (SELECT ITR.CODREGRA FROM TGFITR ITR "
      "WHERE ITR.ATIVO = 'S' AND ITR.CODREGRA IN (7) AND (CUS.CODCENCUS BETWEEN ITR.CODINSTPRINC AND "
      "ITR.CODINSTPRINCFIN))))");
  // For a note the CASE chooses where the cost centre is read: from the apportionment rows if the
  // note has some with origin E, otherwise from the note itself. One match is enough to show the
  // note. The null test is needed because BETWEEN is not true for a null, which would otherwise
  // hide the row.
  const QString notaPermite = QStringLiteral(
      "AND CASE WHEN EXISTS (SELECT 1 FROM TGFRAT RT WHERE RT.ORIGEM = 'E' AND RT.NUFIN = CAB.NUNOTA) THEN (SELECT "
      "COUNT(*) FROM TGFITR ITR, TGFRAT RT WHERE ITR.ATIVO = 'S' AND ITR.CODREGRA IN (3)  AND RT.ORIGEM = 'E'  AND "
      "RT.NUFIN = CAB.NUNOTA  AND ((RT.CODCENCUS IS NULL) OR (RT.CODCENCUS BETWEEN ITR.CODINSTPRINC AND "
      "ITR.CODINSTPRINCFIN))) ELSE (SELECT COUNT(*) FROM TGFITR ITR WHERE ITR.ATIVO = 'S' AND ITR.CODREGRA IN (3)  "
      "AND ((CAB.CODCENCUS IS NULL) OR (CAB.CODCENCUS BETWEEN ITR.CODINSTPRINC AND ITR.CODINSTPRINCFIN)))END <> 0");
  // The forbidding form counts the matches and demands zero, so one apportionment inside a
  // forbidden range hides the whole note. It needs no null test: a null cost centre is not counted
  // by BETWEEN and the note passes.
  const QString notaProibe = QStringLiteral(
      "AND CASE WHEN EXISTS (SELECT 1 FROM TGFRAT RT WHERE RT.ORIGEM = 'E' AND RT.NUFIN = CAB.NUNOTA) THEN (SELECT "
      "COUNT(*) FROM TGFITR ITR, TGFRAT RT WHERE ITR.ATIVO = 'S' AND ITR.CODREGRA IN (7,9)  AND RT.ORIGEM = 'E'  AND "
      "RT.NUFIN = CAB.NUNOTA  AND (RT.CODCENCUS BETWEEN ITR.CODINSTPRINC AND ITR.CODINSTPRINCFIN)) ELSE (SELECT "
      "COUNT(*) FROM TGFITR ITR WHERE ITR.ATIVO = 'S' AND ITR.CODREGRA IN (7,9)  AND (CAB.CODCENCUS BETWEEN "
      "ITR.CODINSTPRINC AND ITR.CODINSTPRINCFIN))END = 0");
  // Titles need no CASE, because a single lookup in VGFFINRAT by title number supplies the cost
  // centres for apportioned titles and for the others.
  const QString tituloPermite = QStringLiteral(
      "AND EXISTS (SELECT ITR.CODREGRA FROM TGFITR ITR, VGFFINRAT VRT WHERE ITR.ATIVO = 'S' AND ITR.CODREGRA IN (3)  "
      "AND VRT.NUFIN = FIN.NUFIN  AND ((VRT.CODCENCUS IS NULL) OR (VRT.CODCENCUS BETWEEN ITR.CODINSTPRINC AND "
      "ITR.CODINSTPRINCFIN)))");
  const QString tituloProibe = QStringLiteral(
      "AND NOT EXISTS (SELECT ITR.CODREGRA FROM TGFITR ITR, VGFFINRAT VRT WHERE ITR.ATIVO = 'S' AND ITR.CODREGRA IN "
      "(7,9)  AND VRT.NUFIN = FIN.NUFIN  AND (VRT.CODCENCUS BETWEEN ITR.CODINSTPRINC AND ITR.CODINSTPRINCFIN))");
  // Builds the line used by the entities that are tested on a single column. The prefix adds an
  // exemption for synthetic rows, and the negation turns permitting into forbidding. Both carry
  // their own trailing blank, since the text around them has none.
  auto simples = [](const QString& prefixo, const QString& col, const QString& neg, const QString& regras) {
    return QStringLiteral("AND (%1(%2 IS NULL) OR (%3EXISTS (SELECT ITR.CODREGRA FROM TGFITR ITR WHERE ITR.ATIVO = "
                          "'S' AND ITR.CODREGRA IN (%4) AND (%2 BETWEEN ITR.CODINSTPRINC AND "
                          "ITR.CODINSTPRINCFIN))))")
        .arg(prefixo, col, neg, regras);
  };
  const QString cus = QStringLiteral("Centro de Resultado");
  // Each of these bindings departs from the default in a single respect, so when its rule is
  // ignored the reason is known.
  const Vinculo outroUsuario{6};
  const Vinculo inativo{5, "U", "N"};
  const Vinculo semFiltro{5, "U", "S", "N"};
  const Vinculo doGrupo{5, "G"};
  const Vinculo comSecundaria{5, "U", "S", "S", QStringLiteral("Produto")};
  // The rules are kept as a function and written only when their case runs, after the tables have
  // been emptied. A user of 0 stands for the logged user. The expected lines are compared in
  // order, from the start marker down.
  struct Caso {
    const char* nome;
    std::function<void()> regras;
    QString pares;
    int usuario;
    QStringList linhas;
  };
  const std::vector<Caso> casos = {
      {"the example of a forbidding cost-centre rule", [&] { Regra(7, "R", cus, 100, 199); }, "TSICUS=CUS", 0,
       {exemplo}},
      {"permitting only, logged user", [&] { Regra(3, "P", "Empresa", 1, 1); }, "TGFEMP=EMP", 0,
       {simples("", "EMP.CODEMP", "", "3")}},
      {"both kinds: permitting line above forbidding",
       [&] {
         // The rules are written out of order on purpose: 9, 4, 7, 3 must come out as "3,4" in the
         // permitting line and "7,9" in the forbidding one.
         Regra(9, "R", "Local", 1, 1);
         Regra(4, "P", "Local", 1, 1);
         Regra(7, "R", "Local", 1, 1);
         Regra(3, "P", "Local", 1, 1);
       },
       "TGFITE=ITE", 0,
       {simples("", "ITE.CODLOCALORIG", "", "3,4"), simples("", "ITE.CODLOCALORIG", "NOT ", "7,9")}},
      {"by note",
       [&] {
         Regra(7, "R", cus, 1, 1);
         Regra(9, "R", cus, 1, 1);
         Regra(3, "P", cus, 1, 1);
       },
       "TGFCAB=CAB", 0, {notaPermite, notaProibe}},
      {"by title",
       [&] {
         Regra(7, "R", cus, 1, 1);
         Regra(9, "R", cus, 1, 1);
         Regra(3, "P", cus, 1, 1);
       },
       "TGFFIN=FIN", 0, {tituloPermite, tituloProibe}},
      {"natures keep their synthetic rows", [&] { Regra(7, "R", "Natureza", 1, 1); }, "TGFNAT=NAT", 0,
       {simples("(NAT.ANALITICA = 'N') OR ", "NAT.CODNAT", "NOT ", "7")}},
      {"the last rule written stands first",
       [&] {
         Regra(7, "R", "Empresa", 1, 1);
         Regra(8, "R", "TOP", 1, 1);
       },
       "TGFCAB=CAB", 0, {simples("", "CAB.CODTIPOPER", "NOT ", "8"), simples("", "CAB.CODEMP", "NOT ", "7")}},
      // TCSCON reads the given user's rules, TGFPAR always the logged user's.
      {"two pairs, the given user", [&] { Regra(7, "R", "Parceiro", 1, 1, outroUsuario); },
       "TCSCON=CON, TGFPAR=PAR", 6, {simples("", "CON.CODPARC", "NOT ", "7")}},
      {"rules the user is not bound to add nothing",
       [&] {
         // Six rules on the same entity, each failing one condition: inactive, not to be filtered,
         // bound with type G, having a second entity, bound to user 6, and of a type that is
         // neither P nor R. None may leave a line.
         Regra(20, "R", "Empresa", 1, 1, inativo);
         Regra(21, "R", "Empresa", 1, 1, semFiltro);
         Regra(22, "R", "Empresa", 1, 1, doGrupo);
         Regra(23, "R", "Empresa", 1, 1, comSecundaria);
         Regra(24, "R", "Empresa", 1, 1, outroUsuario);
         Regra(25, "X", "Empresa", 1, 1);
       },
       "TGFEMP=EMP", 0, {}},
      {"TCSPSC and pairs without a table add nothing", [&] { Regra(7, "R", "Empresa", 1, 1); },
       "TCSPSC=PSC, SEMIGUAL, =EMP", 0, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // All the cases share one database and reuse rule numbers such as 7, so what the previous case
    // wrote must go first. The rows that refer to a rule are deleted before the rule.
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFCER"));
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFITR"));
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFREG"));
    c.regras();
    // The derived table must carry the alias that the rule lines will use, taken from the first
    // pair. From "TCSCON=CON, TGFPAR=PAR" the text after the first equals sign is "CON, TGFPAR",
    // and cutting at the comma leaves CON.
    const QString alias = c.pares.section(QLatin1Char('='), 1, 1).section(QLatin1Char(','), 0, 0).trimmed();
    auto q = Sobre(kLinhaTudo, alias, c.pares, QStringLiteral("CODEMP"));
    dm->CertificaQuery(*q, c.usuario);
    EXPECT_EQ(Certificadas(*q), c.linhas);
    // The certified text runs on the engine.
    EXPECT_NO_THROW(q->Open());
    q->Close();
  }
}

// Certifying does not clear what an earlier pass wrote. The repeated condition does not alter the
// result, but the SQL grows, so code that certifies a query again should call LimpaCertificacao
// before it.
TEST_P(Certificacao, CertifyingTwiceAddsTheLinesTwice) {
  Regra(7, "R", "Local", 100, 199);
  // The place must be analytic: the rule for places exempts synthetic rows, so with 'N' the row
  // would stay visible even though 150 lies in the forbidden range.
  auto q = Sobre(QStringLiteral("SELECT 150 AS CODLOCAL, 'S' AS ANALITICO"), "LOC", "TGFLOC=LOC", "CODLOCAL");
  dm->CertificaQuery(*q, 0);
  const QStringList uma = Certificadas(*q);
  ASSERT_EQ(uma.size(), 1);
  dm->CertificaQuery(*q, 0);
  EXPECT_EQ(Certificadas(*q), (QStringList{uma[0], uma[0]}));
  EXPECT_TRUE(Valores(*q).isEmpty());
  TDmTSI::LimpaCertificacao(*q);
  EXPECT_TRUE(Certificadas(*q).isEmpty());
  EXPECT_EQ(Valores(*q), QStringList{"150"});
}

TEST_P(Certificacao, RulesDecideWhichRowsAreSeen) {
  // Places: 120 is synthetic; a null place always passes.
  const QString locais = QStringLiteral(
      "SELECT 50 AS CODLOCAL, 'S' AS ANALITICO UNION ALL SELECT 120, 'N' UNION ALL SELECT 150, 'S' "
      "UNION ALL SELECT CAST(NULL AS INTEGER), 'S'");
  // Notes by their own cost centre; note 10 is apportioned (ORIGEM E), the
  // title apportionment of number 12 does not count for the note.
  const QString notas = QStringLiteral(
      "SELECT 10 AS NUNOTA, 50 AS CODCENCUS UNION ALL SELECT 11, 150 UNION ALL SELECT 12, 50");
  // Note 10 has 50 as its own cost centre and 150 in its apportionment, so the results show which
  // of the two was used.
  Rateio("E", 10, 150);
  Rateio("F", 12, 150);
  // Titles: 1 by its own cost centre, 2 apportioned (ORIGEM F), 3 with a
  // note apportionment that does not count for the title.
  Titulo(1, 150);
  Titulo(2, 50);
  Rateio("F", 2, 150);
  // Title 2 has one share inside 100 to 199 and one outside. A single share decides both ways: 150
  // hides the title when the range is forbidden and shows it when the range is permitted.
  Rateio("F", 2, 60);
  Titulo(3, 50);
  Rateio("E", 3, 150);
  const QStringList titulos = {"SELECT FIN.NUFIN FROM TGFFIN FIN", "WHERE 1 = 1", kInicio + "TGFFIN=FIN */", kFim};

  struct Caso {
    const char* nome;
    std::function<void()> regras;
    QStringList locais, notas, titulos;
  };
  const QString cus = QStringLiteral("Centro de Resultado");
  const std::vector<Caso> casos = {
      {"no rule", [] {}, {"120", "150", "50", "NULL"}, {"10", "11", "12"}, {"1", "2", "3"}},
      {"forbidding 100-199",
       [&] {
         // Place 150 disappears, while 120 stays for being synthetic. Note 10 goes because of its
         // apportionment and note 11 because of its own 150; titles 1 and 2 go in the same way.
         // Number 12 and title 3 remain, their own cost centre being 50.
         Regra(7, "R", "Local", 100, 199);
         Regra(8, "R", cus, 100, 199);
       },
       {"120", "50", "NULL"}, {"12"}, {"3"}},
      {"permitting 100-199",
       [&] {
         Regra(3, "P", "Local", 100, 199);
         Regra(4, "P", cus, 100, 199);
       },
       {"120", "150", "NULL"}, {"10", "11"}, {"1", "2"}},
      {"permitting 100-199 and forbidding 140-160",
       [&] {
         // Both lines must hold. Place 50 is outside the permitted range, and 150 is inside it but
         // also inside the forbidden one, so only the synthetic and the null places remain. Notes
         // and titles are untouched because these rules concern places alone.
         Regra(3, "P", "Local", 100, 199);
         Regra(7, "R", "Local", 140, 160);
       },
       {"120", "NULL"}, {"10", "11", "12"}, {"1", "2", "3"}},
      {"an inactive range forbids nothing",
       [&] {
         // With no active range the NOT EXISTS of a forbidding rule is true for all rows. A
         // permitting rule in the same state would do the opposite and hide the rows that are
         // neither synthetic nor null.
         Regra(7, "R", "Local", 100, 199);
         dm->dba.ExecSQL(QStringLiteral("UPDATE TGFITR SET ATIVO = 'N'"));
         Faixa(7, 2, 40, 60, QStringLiteral("N"));
       },
       {"120", "150", "50", "NULL"}, {"10", "11", "12"}, {"1", "2", "3"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFCER"));
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFITR"));
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFREG"));
    c.regras();
    auto ql = Sobre(locais, "LOC", "TGFLOC=LOC", "CODLOCAL");
    auto qn = Sobre(notas, "CAB", "TGFCAB=CAB", "NUNOTA");
    auto qt = Consulta(titulos);
    for (db::Query* q : {ql.get(), qn.get(), qt.get()}) dm->CertificaQuery(*q, 0);
    EXPECT_EQ(Valores(*ql), c.locais);
    EXPECT_EQ(Valores(*qn), c.notas);
    EXPECT_EQ(Valores(*qt), c.titulos);
  }
}

TEST_P(Certificacao, CertifiedCompanies) {
  for (int emp : {2, 3})
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP) VALUES (:E)"), {{"E", {emp, db::FieldType::Integer}}});
  // The old text shows that the list is cleared even when the answer is false. Company 9 does not
  // exist, so it is not certified although no rule hides it.
  QString lista = QStringLiteral("velho");
  EXPECT_FALSE(dm->ListaEmpresasCertificadas(lista));
  EXPECT_EQ(lista, QString());
  EXPECT_TRUE(dm->EmpresaCertificada(2));
  EXPECT_FALSE(dm->EmpresaCertificada(9));

  // A rule of another user hides nothing from user 5.
  Regra(8, "R", "Empresa", 1, 3, Vinculo{6});
  EXPECT_FALSE(dm->ListaEmpresasCertificadas(lista));

  Regra(7, "R", "Empresa", 2, 2);
  for (int vez = 0; vez < 2; ++vez) {  // the earlier certification is cleared first
    EXPECT_TRUE(dm->ListaEmpresasCertificadas(lista));
    EXPECT_EQ(lista, QStringLiteral("1, 3"));
  }
  EXPECT_FALSE(dm->EmpresaCertificada(2));
  EXPECT_TRUE(dm->EmpresaCertificada(3));

  // Rules that hide every company: no company in the list, but the answer
  // still says that the rules hide some.
  Regra(9, "R", "Empresa", 1, 3);
  // The list cannot be read without the answer: empty with false means that no company is hidden,
  // empty with true means that none may be seen. A caller that looked only at the list would
  // confuse the two.
  EXPECT_TRUE(dm->ListaEmpresasCertificadas(lista));
  EXPECT_EQ(lista, QString());
  EXPECT_FALSE(dm->EmpresaCertificada(1));
}

// A query whose rules could not be written must not show its rows unfiltered. Certifying a whole
// form or module does not throw, so one bad query does not stop the rest; the error appears when
// that query is opened.
TEST_P(Certificacao, AFailedCertificationRefusesToOpenTheQuery) {
  Regra(7, "R", "Local", 100, 199);
  const QString prefixo = QStringLiteral("Não foi possível aplicar as regras de acesso da consulta queRuim: ");
  struct Caso {
    const char* nome;
    QStringList marcadores;
  };
  // The alias becomes part of the rule's SQL, so it has to be a plain identifier. A start marker
  // without its end is an error here, whereas LimpaCertificacao passes over it silently.
  const Caso casos[] = {
      {"alias that is not an identifier", {kInicio + "TGFLOC=LOC OR 1 = 1 */", kFim}},
      {"empty alias", {kInicio + "TGFLOC= */", kFim}},
      {"no end marker", {kInicio + "TGFLOC=LOC */"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QObject form;
    auto boa = Sobre(QStringLiteral("SELECT 150 AS CODLOCAL, 'S' AS ANALITICO"), "LOC", "TGFLOC=LOC", "CODLOCAL");
    boa->setParent(&form);
    db::Query* ruim = new db::Query(&form, &dm->dba);
    ruim->setObjectName(QStringLiteral("queRuim"));
    ruim->SQL = QStringList{"SELECT LOC.CODLOCAL FROM TGFLOC LOC", "WHERE 1 = 1"} + c.marcadores;
    EXPECT_NO_THROW(dm->CertificaForm(&form));
    EXPECT_EQ(Certificadas(*boa).size(), 1);  // the other query still gets its rules
    try {
      ruim->Open();
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().startsWith(prefixo)) << e.Message().toStdString();
    }
    EXPECT_FALSE(ruim->Active());
    boa->setParent(nullptr);
  }

  // A failing rule query reaches a direct caller, and the query stays shut.
  dm->dba.ExecSQL(QStringLiteral("DROP TABLE TGFCER"));
  auto q = Consulta({"SELECT LOC.CODLOCAL FROM TGFLOC LOC", "WHERE 1 = 1", kInicio + "TGFLOC=LOC */", kFim},
                    QStringLiteral("queRuim"));
  EXPECT_THROW(dm->CertificaQuery(*q, 0), Exception);
  EXPECT_THROW(q->Open(), Exception);
  QObject modulo;
  q->setParent(&modulo);
  // The SQL and the BeforeOpen handler are put back to a clean state, so that the refusal checked
  // below comes from CertificaDataModule and not from the direct call before it.
  q->SQL = QStringList{"SELECT LOC.CODLOCAL FROM TGFLOC LOC", "WHERE 1 = 1", kInicio + "TGFLOC=LOC */", kFim};
  q->BeforeOpen = nullptr;
  EXPECT_NO_THROW(dm->CertificaDataModule(&modulo));
  EXPECT_THROW(q->Open(), Exception);
  // The parent was declared after the query and is destroyed first. Still attached, the query
  // would be deleted by it and then again by its own pointer.
  q->setParent(nullptr);
}

// ---- field adaptation -----------------------------------------------------------------

TEST_P(Certificacao, ColumnProbesReadTypesAndWidths) {
  // The flags start as true and the widths as 0, so the false flags and the widths checked below
  // can only come from the probe.
  dm->CodUsuSmallint = dm->CodCidSmallint = dm->CodBaiSmallint = dm->CodLocalSmallint = dm->CodContatoSmallint =
      dm->NuTabSmallint = dm->RamalSmallint = true;
  dm->TamanhoControle = dm->TamanhoNomeUsu = dm->TamanhoMarca = 0;
  // A dataset of the module with a place field declared smallint.
  auto* ds = new db::Query(dm.get(), &dm->dba);
  ds->SQL = QStringList{"SELECT CODLOCAL AS CODLOCALPADRAO FROM TGFLOC"};
  // The field is declared smallint although the column is an integer. The probe has to correct
  // this too, which shows that it adapts the module's datasets and does not just set the flags.
  ds->AddField(QStringLiteral("CODLOCALPADRAO"), db::FieldType::SmallInt);

  ProvaColunas(*dm);
  if (!Pg()) {
    EXPECT_TRUE(dm->CodUsuSmallint);
    EXPECT_TRUE(dm->CodCidSmallint);
    EXPECT_TRUE(dm->CodBaiSmallint);
    EXPECT_TRUE(dm->RamalSmallint);
  }
  EXPECT_FALSE(dm->CodLocalSmallint);
  EXPECT_FALSE(dm->CodContatoSmallint);
  EXPECT_FALSE(dm->NuTabSmallint);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("CODLOCALPADRAO")).DataType(), db::FieldType::Integer);
  EXPECT_EQ(dm->TamanhoControle, 20);
  EXPECT_EQ(dm->TamanhoNomeUsu, 30);
  EXPECT_EQ(dm->TamanhoMarca, 20);
  EXPECT_EQ(dm->TamanhoDescrCLT(), 40);
  EXPECT_EQ(dm->TamanhoNomeCLC(), 50);
  delete ds;
}

TEST_P(Certificacao, FieldsFollowTheFlagsOfTheirNames) {
  dm->CodUsuSmallint = true;
  dm->CodLocalSmallint = false;
  dm->NuTabSmallint = true;
  dm->RamalSmallint = true;
  dm->CodContatoSmallint = false;
  QObject form;
  auto* aberta = new db::Query(&form, &dm->dba);
  aberta->SQL = QStringList{
      "SELECT 1 AS CODUSUINC, 2 AS CODLOCALPADRAO, 3 AS NUTABORIG, 4 AS XRAMAL, 5 AS CODRAMAL, 6 AS CODIMPLANT, "
      "7 AS CODUSUGRANDE, 8 AS NUMERO"};
  // A set flag turns a matching integer field into smallint and a cleared one does the reverse.
  // The name decides, not the column: CODUSUINC follows CodUsuSmallint, and CODLOCALPADRAO follows
  // CodLocalSmallint. A large integer is left alone even when its name matches, and so is NUMERO,
  // which matches no flag.
  struct Campo {
    const char* nome;
    db::FieldType antes, depois;
  };
  const Campo campos[] = {
      {"CODUSUINC", db::FieldType::Integer, db::FieldType::SmallInt},
      {"CODLOCALPADRAO", db::FieldType::SmallInt, db::FieldType::Integer},
      {"NUTABORIG", db::FieldType::Integer, db::FieldType::SmallInt},
      {"xRamal", db::FieldType::Integer, db::FieldType::SmallInt},  // names compare in upper case
      {"CODRAMAL", db::FieldType::Integer, db::FieldType::Integer},  // a COD name matches no COD flag
      {"CODIMPLANT", db::FieldType::SmallInt, db::FieldType::Integer},
      {"CODUSUGRANDE", db::FieldType::LargeInt, db::FieldType::LargeInt},
      {"NUMERO", db::FieldType::SmallInt, db::FieldType::SmallInt},
  };
  for (const Campo& c : campos) aberta->AddField(QString::fromLatin1(c.nome), c.antes);
  // The reference is taken before the adaptation, and its address is compared afterwards. Code
  // that holds a field must still find the same object, so its type has to change in place.
  db::Field& usu = aberta->FieldByName(QStringLiteral("CODUSUINC"));
  usu.DisplayLabel = QStringLiteral("Usuário");
  usu.OnChange = [](db::Field&) {};
  aberta->Open();
  auto* fechada = new db::Query(&form, &dm->dba);
  fechada->SQL = aberta->SQL;
  fechada->AddField(QStringLiteral("CODUSUINC"), db::FieldType::Integer);

  // Adapting must preserve the state of each dataset: the open one ends open with its value
  // readable, and the closed one is changed without being opened.
  dm->AdaptaCamposForm(&form);

  for (const Campo& c : campos)
    EXPECT_EQ(aberta->FieldByName(QString::fromLatin1(c.nome)).DataType(), c.depois) << c.nome;
  EXPECT_TRUE(aberta->Active());
  EXPECT_FALSE(fechada->Active());
  EXPECT_EQ(fechada->FieldByName(QStringLiteral("CODUSUINC")).DataType(), db::FieldType::SmallInt);
  // The same field, with its label, position, handler and value.
  EXPECT_EQ(&aberta->FieldByName(QStringLiteral("CODUSUINC")), &usu);
  EXPECT_EQ(usu.DisplayLabel, QStringLiteral("Usuário"));
  EXPECT_EQ(usu.Index(), 0);
  EXPECT_TRUE(static_cast<bool>(usu.OnChange));
  EXPECT_EQ(usu.AsInteger(), 1);

  // A second pass changes nothing and leaves the dataset open.
  dm->AdaptaCamposDataSet(*aberta);
  EXPECT_TRUE(aberta->Active());
  EXPECT_EQ(usu.DataType(), db::FieldType::SmallInt);
}

// The report code's field follows the type of TSIIMP.CODREL; the widths
// reach a calculator edit, and any other control is refused by its class.
TEST_P(Certificacao, ReportCodeFieldAndWidthsOfControls) {
  QObject form;
  auto* q = new db::Query(&form, &dm->dba);
  q->SQL = QStringList{QStringLiteral("SELECT CODREL FROM TSIIMP")};
  db::Field* campo = &q->AddField(QStringLiteral("CODREL"), db::FieldType::Integer);
  campo->DisplayLabel = QStringLiteral("Relatório");
  q->Open();
  dm->AjustaTipoCodRel(campo);  // an integer column: nothing changes
  EXPECT_EQ(campo->DataType(), db::FieldType::Integer);
  EXPECT_TRUE(q->Active());
  dm->dba.ExecSQL(QStringLiteral("DROP VIEW VSIIMPGRAF"));  // the layout view reads TSIIMP
  dm->dba.ExecSQL(QStringLiteral("DROP TABLE TSIIMP"));
  dm->dba.ExecSQL(QStringLiteral("CREATE TABLE TSIIMP (TIPO VARCHAR(20) NOT NULL, CODEMP SMALLINT NOT NULL, "
                                 "CODREL SMALLINT NOT NULL, PRIMARY KEY (TIPO, CODEMP, CODREL))"));
  // The table was replaced by direct SQL, so the catalogue has to drop what it knew of it. The
  // next call must find CODREL as a smallint.
  dm->dba.Catalog().Invalidate();
  dm->AjustaTipoCodRel(campo);
  EXPECT_EQ(campo->DataType(), db::FieldType::SmallInt);
  EXPECT_EQ(&q->FieldByName(QStringLiteral("CODREL")), campo);
  EXPECT_EQ(campo->DisplayLabel, QStringLiteral("Relatório"));
  q->Open();
  EXPECT_EQ(campo->DataType(), db::FieldType::SmallInt);

  dm->TamanhoControle = 20;
  dm->TamanhoNomeUsu = 30;
  // The widths reach this class, while the plain TCalculadoraEdit below is refused, even though
  // both are calculator edits.
  TCalculadoraDBEdit calculadora;
  dm->AjustaTamanhoControle(&calculadora);
  EXPECT_EQ(calculadora.maxLength(), 20);
  dm->AjustaTamanhoNomeUsu(&calculadora);
  EXPECT_EQ(calculadora.maxLength(), 30);
  QLineEdit texto;
  TCalculadoraEdit semCampo;
  // Each message names the width being set and ends with the class of the refused control in
  // brackets, so the wrong call can be found from the text alone.
  const struct {
    QObject* componente;
    bool nomeUsu;
    const char* mensagem;
  } recusados[] = {
      {&texto, false, "Tipo inválido setando tamanho controle. [QLineEdit]"},
      {&semCampo, true, "Tipo inválido setando tamanho do nome de usuário (NOMEUSU). [TCalculadoraEdit]"},
  };
  for (const auto& r : recusados) {
    try {
      if (r.nomeUsu) dm->AjustaTamanhoNomeUsu(r.componente);
      else dm->AjustaTamanhoControle(r.componente);
      ADD_FAILURE() << r.mensagem;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(r.mensagem));
    }
  }
}

// Parameterised tests run only once their suite is instantiated. The text tests at the top use
// plain TEST, need no database and do not depend on this line.
DV_DB_TEST_SUITE(Certificacao);

}  // namespace
