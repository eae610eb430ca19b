// Goals and budgets on both engines: the realised values of a monthly
// commercial goal recomputed twice give the same rows, an apportioned note
// is counted once, the period starts the queries group by match the
// program's own, and a billed note is checked against its approved
// commitments; the pure rules by tables; two recomputations posting to the
// same goal row at once on the server.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "base/periodos.h"
#include "base/security/metasSQL.h"
#include "base/security/senha.h"
#include "pricing/dmMargem.h"
#include "platform/Exception.h"
#include "services/goals/forms/filAcum.h"
#include "services/goals/metas.h"
#include "services/goals/resultadoOrcamento.h"
#include "tests/support/Fotos.h"

#include <QLabel>
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace metas_test {

using namespace metasReal;

// The result of DeTexto is dereferenced without a check, so the argument must be a well-formed
// decimal. Reading expected values from text keeps them exact, which lets the tests compare money
// with EXPECT_EQ instead of a tolerance.
num::Decimal D(const char* t) { return *num::Decimal::DeTexto(QString::fromUtf8(t)); }

// The first table pins the sign and the rounding of one posting. Sign 1 adds the value to the
// revenue, sign -1 adds it to the expense as a positive amount and makes the quantity negative,
// and sign 0 adds nothing, the quantity included. The values sit on either side of half a cent:
// 10.005 becomes 10.01 and 10.004 becomes 10.
TEST(GoalsRules, SomasDoRealizado) {
  struct Caso {
    int recDesp;
    double qtd;
    const char *valor, *rec, *desp;
    double qtdReal;
  } casos[] = {{1, 2, "10.005", "10.01", "0", 2},
               {-1, 2, "10.004", "0", "10", -2},
               {0, 2, "10", "0", "0", 0}};
  for (const Caso& c : casos) {
    TSomaMeta s;
    SomaRealizado(s, c.recDesp, c.qtd, D(c.valor));
    EXPECT_EQ(s.realRec, D(c.rec)) << c.recDesp;
    EXPECT_EQ(s.realDesp, D(c.desp)) << c.recDesp;
    EXPECT_DOUBLE_EQ(s.qtdReal, c.qtdReal) << c.recDesp;
  }
  // DIA of a goal row by period kind.
  EXPECT_EQ(DiaDaLinha(0, QDate(2026, 5, 17)), 17);
  // Kind 10, the single interval, gives 1 whatever the date, here the 17th. Kind 0 is daily and
  // gives the day of the month, while the monthly kind 4 gives 0.
  EXPECT_EQ(DiaDaLinha(10, QDate(2026, 5, 17)), 1);
  EXPECT_EQ(DiaDaLinha(4, QDate(2026, 5, 1)), 0);
}

// The tolerance is 0.03 in both directions. Against 100.00 approved, 100.03 passes and 100.04 is
// refused; 99.97 is close enough to leave the commitment alone, while 99.90 returns the index
// 99.90 / 100.00 = 0.999 to scale it by. An index and a message do not come together in these
// cases.
TEST(GoalsRules, CompromissoComTolerancia) {
  struct Caso {
    const char *aprovado, *atual;
    bool erro;
    const char* indice;  // null: not scaled
  } casos[] = {{"100.00", "100.02", false, nullptr}, {"100.00", "100.03", false, nullptr},
               {"100.00", "100.04", true, nullptr},  {"100.00", "99.90", false, "0.999"},
               {"100.00", "99.97", false, nullptr}};
  for (const Caso& c : casos) {
    const TComparaCompromisso r = ComparaCompromisso(D(c.aprovado), D(c.atual));
    EXPECT_EQ(!r.mensagem.isEmpty(), c.erro) << c.atual;
    if (c.erro) EXPECT_EQ(r.mensagem, QStringLiteral("Valor aprovado no compromisso menor que o informado atualmente."));
    EXPECT_EQ(r.indice.has_value(), c.indice != nullptr) << c.atual;
    // The index is tested again before it is read because the EXPECT above does not stop the loop,
    // and an empty optional must not be dereferenced.
    if (c.indice && r.indice) EXPECT_EQ(*r.indice, D(c.indice));
  }
  // The product index adds the share to one, 1 + 10 / 200 = 1.05, and the service index takes it
  // off, 1 - 5 / 50 = 0.9. A zero base of products gives 1 instead of a division by zero, so the
  // items keep their value.
  EXPECT_EQ(IndiceProdutos(D("10"), D("200")), D("1.05"));
  EXPECT_EQ(IndiceProdutos(D("10"), D("0")), D("1"));
  EXPECT_EQ(IndiceServicos(D("5"), D("50")), D("0.9"));
  EXPECT_EQ(IndiceServicos(D("0"), D("50")), D("1"));
}

// The base row is a monthly commercial goal by value with no dimension chosen. Entries in v
// replace the defaults of the same key, so each test names just what differs, and a dimension is
// used when its column is given a position.
QVariantMap Cfg(std::initializer_list<std::pair<const char*, QVariant>> v) {
  QVariantMap m{{"CODMETA", 1}, {"TIPMETA", "C"}, {"TIPODATA", "N"}, {"PERIODO", 4}, {"TIPVLR", "V"}, {"INCCOMP", "S"}};
  for (const auto& [k, x] : v) m[QString::fromLatin1(k)] = x;
  return m;
}

// Stands in for the database's column catalogue, so the dimension rules can be tested with no
// connection. It knows three columns and compares with case, so a substitution typed in lower case
// passes only if MontaDimensoes has raised it to upper case and turned the alias PAR into TGFPAR
// before asking.
bool Existe(const QString& t, const QString& c) {
  return (t == QLatin1String("TGFPAR") && (c == QLatin1String("CODREG") || c == QLatin1String("CODCID"))) ||
         (t == QLatin1String("TGFCAB") && c == QLatin1String("CODNAT"));
}

// The number stored under each dimension is its position, not a flag. EMPRESA has 1 and so comes
// out as d[0] although VENDEDOR is written first, and UF with 6 comes out as d[5].
TEST(GoalsRules, DimensoesESubstituicoes) {
  bool reg = false;
  const QVector<TDimensao> d =
      MontaDimensoes(1, Cfg({{"VENDEDOR", 2}, {"EMPRESA", 1}, {"VENDITEM", 3}, {"EXECUTANTE", 4}, {"CODGER", 5}, {"UF", 6}}), {},
                     Existe, reg);
  ASSERT_EQ(d.size(), 6);
  EXPECT_EQ(d[0].select, QStringLiteral("ITE.CODEMP"));
  EXPECT_EQ(d[1].resultado, QStringLiteral("CODVEND"));
  EXPECT_EQ(d[3].resultado, QStringLiteral("CODEXEC"));
  // With seller and executor both chosen, the manager takes two columns, one for the manager of
  // each. The alias GEREXEC stands in the select alone; the grouping text repeats the bare
  // expressions, since an alias definition is not valid in a GROUP BY.
  EXPECT_EQ(d[4].select, QStringLiteral("TGFVEN.CODGER, VEX.CODGER AS GEREXEC"));
  EXPECT_EQ(d[4].grupo, QStringLiteral("TGFVEN.CODGER, VEX.CODGER"));
  EXPECT_EQ(d[4].resultado, QStringLiteral("CODGER"));
  EXPECT_EQ(NomeColunaMeta(d[5].resultado), QStringLiteral("CODUF"));
  // The executor alone is read as the seller.
  const QVector<TDimensao> e = MontaDimensoes(1, Cfg({{"EXECUTANTE", 1}}), {}, Existe, reg);
  // The alias CODVEND lets the posting code treat the executor as the seller, so the sums land in
  // the seller's column of the goal row.
  EXPECT_EQ(e[0].select, QStringLiteral("ITE.CODEXEC AS CODVEND"));
  EXPECT_EQ(e[0].grupo, QStringLiteral("ITE.CODEXEC"));
  // A substitution by a known column; anything else is refused.
  const QVector<TDimensao> s =
      MontaDimensoes(1, Cfg({{"CIDADE", 1}}), {{QStringLiteral("CIDADE"), QStringLiteral("par.codreg"), 0}}, Existe, reg);
  // The replaced column keeps the dimension's own name as its alias. The values come from
  // PAR.CODREG, yet they are still posted as CODCID.
  EXPECT_EQ(s[0].select, QStringLiteral("PAR.CODREG AS CODCID"));
  // A substitution goes into the SQL as text and cannot be bound as a parameter, so its form is
  // checked strictly. The cases are a second statement, a subquery, an unknown column of a known
  // table, an unknown alias and a column with no alias. The message carries the goal number, 7,
  // and the text exactly as it was typed.
  for (const char* ruim : {"PAR.CODREG; DELETE FROM TGMMET", "(SELECT 1)", "PAR.NAOEXISTE", "XYZ.CODREG", "CODREG"}) {
    try {
      MontaDimensoes(7, Cfg({{"CIDADE", 1}}), {{QStringLiteral("CIDADE"), QString::fromUtf8(ruim), 0}}, Existe, reg);
      ADD_FAILURE() << ruim;
    } catch (const Exception& ex) {
      EXPECT_EQ(ex.Message(), QStringLiteral("Substituição inválida na meta 7: ") + QString::fromUtf8(ruim));
    }
  }
  // A substitution of a dimension not used changes nothing.
  EXPECT_TRUE(MontaDimensoes(1, Cfg({}), {{QStringLiteral("CIDADE"), QStringLiteral("X; Y"), 0}}, Existe, reg).isEmpty());
}

// The texts of the realised queries, worked out by hand for a monthly
// commercial goal by seller on SQLite.
TEST(GoalsRules, ConsultaComercialMensal) {
  TPedidoRealizado p;
  p.cfg = Cfg({{"VENDEDOR", 1}});
  bool reg = false;
  p.dimensoes = MontaDimensoes(1, p.cfg, {}, Existe, reg);
  // The filter's value does not appear in the expected text. It becomes the parameter :F0, and the
  // column is qualified with TGFCAB because CODEMP alone could be ambiguous among the joined
  // tables.
  p.filtros = {{QStringLiteral("CODEMP"), QStringLiteral("="), 1}};
  const QList<TConsultaRealizado> q = ConsultasRealizado(p);
  ASSERT_EQ(q.size(), 1);
  // Each column has its own COALESCE, because in SQL one null operand would turn the whole item's
  // value into null and SUM would then skip the item.
  const QString item =
      "(COALESCE(ITE.VLRTOT, 0) - COALESCE(ITE.VLRDESC, 0) - COALESCE(ITE.VLRREPRED, 0) + COALESCE(ITE.VLRSUBST, 0) + "
      "COALESCE(ITE.VLRIPI, 0))";
  // A link with RECDESP 1 or -1 forces the sign. With another value, a reserved item counts as 1
  // and the rest take the opposite of their stock movement: an item leaving stock has ATUALESTOQUE
  // -1 and counts as 1, one coming back has 1 and counts as -1.
  const QString sinal =
      "CASE WHEN TME.RECDESP = 1 OR TME.RECDESP = -1 THEN TME.RECDESP WHEN ITE.RESERVA = 'S' THEN 1 ELSE "
      "(ITE.ATUALESTOQUE * -1) END";
  // DATA is the start of the period, not the note's date, so the notes of one month and seller
  // fall in one group. The join to TGFTOP uses the code and DHALTER together: joined by the code
  // alone, a TOP with several dated rows would multiply the items and inflate the sums.
  const QString esperado =
      "SELECT " + sinal + " AS RECDESP, date(TGFCAB.DTNEG, 'start of month') AS DATA, SUM(ITE.QTDNEG) AS QTD, SUM((" + item +
      " * VCA.INDITENS)) AS VALOR, TGFCAB.CODVEND\n"
      "FROM TGFCAB, VGFCAB VCA, TGMTME TME, TGFITE ITE, TGFTOP\n"
      "WHERE TGFCAB.DTNEG BETWEEN :DATINI AND :DATFIM\n"
      "AND TGFCAB.CODTIPOPER = TME.CODTIPOPER\n"
      "AND TME.COMPROMISSO = 'N'\n"
      "AND TGFCAB.CODTIPOPER = TGFTOP.CODTIPOPER\n"
      "AND TGFCAB.DHTIPOPER = TGFTOP.DHALTER\n"
      "AND TME.CODMETA = :CODMETA\n"
      "AND TGFCAB.NUNOTA = ITE.NUNOTA\n"
      "AND TGFCAB.STATUSNOTA = 'L'\n"
      "AND TGFCAB.NUNOTA = VCA.NUNOTA\n"
      "AND (TGFCAB.CODEMP = :F0)\n"
      "GROUP BY date(TGFCAB.DTNEG, 'start of month'), " + sinal + ", TGFCAB.CODVEND";
  // The whole text is compared, line breaks and clause order included. A change to how the query
  // is put together therefore has to be worked out again by hand in the text above.
  EXPECT_EQ(q[0].sql, esperado);
}

// Goals by nature: the note's own apportionment and the automatic criteria
// each get a pass of their own; a financial goal by due date reads titles
// and then the notes of TOPs without titles.
TEST(GoalsRules, PassesDeRateioEFinanceira) {
  TPedidoRealizado p;
  p.cfg = Cfg({{"NATUREZA", 1}});
  bool reg = false;
  p.dimensoes = MontaDimensoes(1, p.cfg, {}, Existe, reg);
  // With criteria in use the goal by nature needs three passes: notes without any apportionment,
  // notes split by an automatic criterion, and notes split by their own rows.
  p.criterios = true;
  QList<TConsultaRealizado> q = ConsultasRealizado(p);
  ASSERT_EQ(q.size(), 3);
  // These two exclusions keep the plain pass from counting a note that a later pass splits.
  // Without them such a note would be posted once in full under its own nature and again in parts.
  EXPECT_TRUE(q[0].sql.contains("AND NOT EXISTS (SELECT R2.NUFIN FROM TGFRAT R2 WHERE R2.ORIGEM = 'E' AND R2.NUFIN = TGFCAB.NUNOTA)"));
  EXPECT_TRUE(q[0].sql.contains("AND NOT EXISTS (SELECT 1 FROM TGFCRI C1"));
  EXPECT_TRUE(q[1].sql.contains("FROM TGFCAB, VGFCAB VCA, TGMTME TME, TGFITE ITE, TGFTOP, TGFRAT RAT, TGFCRI CRI\n"));
  EXPECT_TRUE(q[1].sql.contains("RAT.CODNAT\nFROM"));
  // The divisor is written 100.00 because two integers divide to an integer on both engines: 60 /
  // 100 would give 0 and lose the whole share, where 60 / 100.00 gives 0.6.
  EXPECT_TRUE(q[1].sql.contains("SUM(RAT.PERCRATEIO / 100.00 * ITE.QTDNEG)"));
  EXPECT_TRUE(q[2].sql.contains("AND (RAT.ORIGEM = 'E' AND TGFCAB.NUNOTA = RAT.NUFIN)\nGROUP BY"));
  EXPECT_FALSE(q[2].sql.contains("TGFCRI"));

  // The same request is reused with criterios still true. By seller the financial goal gives two
  // queries and no apportionment pass.
  p.cfg = Cfg({{"TIPMETA", "F"}, {"TIPODATA", "V"}, {"VENDEDOR", 1}});
  p.dimensoes = MontaDimensoes(1, p.cfg, {}, Existe, reg);
  q = ConsultasRealizado(p);
  ASSERT_EQ(q.size(), 2);
  // Titles carry no quantity, so QTD is a constant zero. The sign is the title's own RECDESP, or
  // the sign of NURENEG when that is 0.
  EXPECT_TRUE(q[0].sql.startsWith("SELECT CASE WHEN FIN.RECDESP = 0 THEN SIGN(FIN.NURENEG) ELSE FIN.RECDESP END AS RECDESP, "
                                  "date(FIN.DTVENC, 'start of month') AS DATA, 0.00 AS QTD, SUM(FIN.VLRDESDOB) AS VALOR, "
                                  "FIN.CODVEND\nFROM TGFFIN FIN, TGFNAT, TSICUS, TGMTME TME\n"));
  EXPECT_TRUE(q[0].sql.contains("AND FIN.RECDESP <> 0\nAND FIN.CODTIPOPER = TME.CODTIPOPER\n"));
  // The notes are read under the alias FIN, the one used for titles in the first query. The
  // condition ATUALFIN = 0 restricts this pass to TOPs that generate no titles, so that a note and
  // its own titles are not both counted.
  EXPECT_TRUE(q[1].sql.contains("FROM TGFCAB FIN, TGFNAT, TSICUS, TGMTME TME\n"));
  EXPECT_TRUE(q[1].sql.contains("T.ATUALFIN = 0)\nAND FIN.STATUSNOTA = 'L'"));
  // The manager as a filter needs the manager among the dimensions.
  p.filtros = {{QStringLiteral("CODGER"), QStringLiteral("="), 3}};
  // The refusal comes while the text is being built, before anything could run on the database.
  // The doubled apostrophes are part of the message and are compared as they stand.
  try {
    ConsultasRealizado(p);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não é possível utilizar o Filtro ''Gerente de Vendedor'', em metas do tipo Financeira."));
  }
}

// ---- on the database --------------------------------------------------------------------

class CommissionsGoalsE2EMetas : public MotorNotasTest {
 protected:
  // Every test starts from goal 1, a monthly commercial goal by seller and by value, linked to TOP
  // 10, and changes it with UPDATE. The base SetUp has to run first because the inserts go through
  // the database it prepares.
  void SetUp() override {
    MotorNotasTest::SetUp();
    Produto(1);
    Produto(2);
    Parceiro(10);
    TOP(10, QStringLiteral("V"), {{"ATUALFIN", 0}});
    Insere(QStringLiteral("TGMCFG"), {{"CODMETA", 1}, {"DESCRMETA", "VENDAS"}, {"ATIVO", "S"}, {"TIPMETA", "C"},
                                      {"TIPODATA", "N"}, {"PERIODO", 4}, {"VENDEDOR", 1}, {"TIPVLR", "V"}});
    // RECDESP 1 forces revenue, so the notes of TOP 10 add to the goal whatever their items do to
    // the stock.
    Insere(QStringLiteral("TGMTME"), {{"CODMETA", 1}, {"CODTIPOPER", 10}, {"RECDESP", 1}, {"COMPROMISSO", "N"}});
  }
  // Creates a confirmed sale with one item of quantity 1, so the expected quantities are simply
  // counts of notes. Entries in extra replace the header's defaults, which lets a test give
  // VLRNOTA a value different from the item's; the item keeps valor.
  void Venda(qint64 nuNota, int codVend, const QDate& dtNeg, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODVEND", codVend}, {"CODPARC", 10}, {"VLRNOTA", valor}, {"DTNEG", dtNeg}, {"STATUSNOTA", "L"}};
    c.insert(extra);
    Nota(nuNota, 10, QStringLiteral("V"), c);
    Item(nuNota, 1, 1, 1, valor, {{"ATUALESTOQUE", -1}, {"STATUSNOTA", "L"}});
  }
  // A null value converts to 0, so an expected result other than 0 is what proves that a row was
  // found and filled.
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  qint64 Int(const QString& sql) { return Valor(sql).toLongLong(); }
  // Turns the goal table into one string, each row being date, seller, nature, quantity, revenue,
  // expense and DIA. The ORDER BY makes the text independent of the order in which an engine
  // returns rows. Neither the goal nor the product group is printed, so tests that depend on those
  // query the table directly.
  QString Linhas() {
    QStringList l;
    for (const QVariantMap& r : conv::Linhas(dm->dba, QStringLiteral("SELECT DTREF, CODVEND, CODNAT, QTDREAL, REALREC, REALDESP, "
                                                                     "DIA FROM TGMMET ORDER BY DTREF, CODVEND, CODNAT")))
      l << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
               .arg(conv::DiaDe(r.value(QStringLiteral("DTREF"))).toString(Qt::ISODate))
               .arg(conv::Inteiro(r, "CODVEND"))
               .arg(conv::Inteiro(r, "CODNAT"))
               .arg(conv::Numero(r, "QTDREAL"))
               .arg(conv::Numero(r, "REALREC"))
               .arg(conv::Numero(r, "REALDESP"))
               .arg(conv::Inteiro(r, "DIA"));
    return l.join(QStringLiteral("; "));
  }
};

TEST_P(CommissionsGoalsE2EMetas, MetaMensalDuasVezesComLimpeza) {
  Venda(1, 1, QDate(2026, 6, 10), 300);
  Venda(2, 1, QDate(2026, 6, 30), 100);
  Venda(3, 2, QDate(2026, 6, 20), 50);
  Venda(4, 1, QDate(2026, 7, 1), 40);  // next month
  Nota(5, 10, QStringLiteral("V"), {{"CODVEND", 1}, {"VLRNOTA", 70}, {"DTNEG", Dt(2026, 6, 5)}});  // not confirmed
  Item(5, 1, 1, 1, 70, {{"ATUALESTOQUE", -1}});
  TCalculoMetas metas(*dm);
  // The end of the window is passed before its start. Seller 1 gets 300 + 100 = 400 with quantity
  // 2 and seller 2 gets 50 with quantity 1, which makes the two rows returned. The July note is
  // outside the window and note 5 has no STATUSNOTA of L.
  EXPECT_EQ(metas.CalculaMetas(1, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1)), 2);
  const QString uma = Linhas();
  EXPECT_EQ(uma, QStringLiteral("2026-06-01 1 0 2 400 0 0; 2026-06-01 2 0 1 50 0 0"));
  // Goal 0 names no single goal and still recomputes goal 1. The earlier sums have to be cleared
  // first, otherwise seller 1 would reach 800 here.
  metas.CalculaMetas(0, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1));
  EXPECT_EQ(Linhas(), uma);
  // Through the one goals module of the program.
  RegistraMetas(*dm);
  // CriaDmMETAS takes no argument and gets its database from the registration just made, so
  // RegistraMetas must come first.
  CriaDmMETAS()->RecalculaRealizado(1, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1));
  EXPECT_EQ(Linhas(), uma);
  // Empties the registry again, because it is shared by the whole program and must not keep
  // pointing at this test's database after the test ends.
  RegistroDmMETAS::Registra({});
  // Stopped at its first row: the recomputation keeps nothing, the
  // clearing included.
  metas.Progresso = [](int) { return false; };
  // A false from Progresso ends the run with an exception. The old rows are still there
  // afterwards, which shows that clearing and posting share one transaction; if the clearing were
  // committed apart, the table would be left empty.
  EXPECT_THROW(metas.CalculaMetas(1, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1)), Exception);
  EXPECT_EQ(Linhas(), uma);
  // The callback has to be removed, or the next recomputation would be stopped as well.
  metas.Progresso = {};
  // A return of the month (TOP forcing expense) lowers the quantity.
  Exec("UPDATE TGMTME SET RECDESP = -1");
  // The same notes now post as expense: seller 1 goes from 2 and 400 of revenue to -2 and 400 of
  // expense. The revenue must read 0, so the clearing has to reset both columns and not just the
  // one being posted.
  metas.CalculaMetas(1, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1));
  EXPECT_EQ(Linhas(), QStringLiteral("2026-06-01 1 0 -2 0 400 0; 2026-06-01 2 0 -1 0 50 0"));
}

// A goal by nature: a note with its own apportionment is counted once,
// split by its percentages; a note whose nature has an automatic criterion
// is split by the criterion.
TEST_P(CommissionsGoalsE2EMetas, NotaRateadaContadaUmaVez) {
  // Period kind 9 is the year, so notes of March, April and May all post on 1 January and differ
  // by nature alone.
  Exec("UPDATE TGMCFG SET VENDEDOR = 0, NATUREZA = 1, PERIODO = 9");
  Venda(1, 1, QDate(2026, 3, 10), 100, {{"CODNAT", 100}});
  Venda(2, 1, QDate(2026, 4, 10), 200, {{"CODNAT", 100}});
  // For ORIGEM E the column NUFIN holds the note's number, here 2. The 200 splits into 120 for
  // nature 100 and 80 for nature 200, and the quantity into 0.6 and 0.4.
  Insere(QStringLiteral("TGFRAT"), {{"ORIGEM", "E"}, {"NUFIN", 2}, {"CODNAT", 100}, {"PERCRATEIO", 60}});
  Insere(QStringLiteral("TGFRAT"), {{"ORIGEM", "E"}, {"NUFIN", 2}, {"CODNAT", 200}, {"PERCRATEIO", 40}});
  Venda(3, 1, QDate(2026, 5, 10), 50, {{"CODNAT", 300}});
  Insere(QStringLiteral("TGFCRI"), {{"CODCRITERIO", 7}, {"AUTOMATICO", "S"}, {"CODNAT", 300}});
  // For ORIGEM C the column NUFIN holds the criterion's code, 7. Note 3 has nature 300, which
  // selects the criterion, and its whole value goes to nature 400.
  Insere(QStringLiteral("TGFRAT"), {{"ORIGEM", "C"}, {"NUFIN", 7}, {"CODNAT", 400}, {"PERCRATEIO", 100}});
  TCalculoMetas metas(*dm);
  metas.CalculaMetas(1, true, true, false, false, Data(2026, 12, 31), Data(2026, 1, 1));
  // Nature 100 adds note 1 in full to 60 percent of note 2: 100 + 120 = 220 and 1 + 0.6 = 1.6.
  // Nature 300 has no row because its note was moved entirely to 400.
  EXPECT_EQ(Linhas(), QStringLiteral("2026-01-01 0 100 1.6 220 0 0; 2026-01-01 0 200 0.4 80 0 0; 2026-01-01 0 400 1 50 0 0"));
}

// A daily goal by product group: a group without a row of its own posts on
// the nearest parent group that has one (DIA the day); a single-interval
// goal posts on its interval's start with DIA 1.
TEST_P(CommissionsGoalsE2EMetas, GrupoPaiDiaEIntervalo) {
  Exec("UPDATE TGMCFG SET VENDEDOR = 0, GRUPO = 1, PERIODO = 0");
  // The groups form a chain in which 10101 is under 10100 and that one under 10000. The product
  // sold is placed in the lowest, so the search for a parent has two levels to climb.
  for (const auto& [g, pai, grau] : {std::tuple<int, int, int>{10000, 0, 1}, {10100, 10000, 2}, {10101, 10100, 3}})
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", g}, {"CODGRUPAI", pai}, {"GRAU", grau}});
  Exec("UPDATE TGFPRO SET CODGRUPOPROD = 10101 WHERE CODPROD = 1");
  // The budget row exists for the 10th alone. It must still be there after the clearing, since its
  // presence is what draws the sale of that day up from group 10101 to 10100.
  Insere(QStringLiteral("TGMMET"), {{"CODMETA", 1}, {"DTREF", Dt(2026, 6, 10)}, {"CODGRUPOPROD", 10100}, {"PREVREC", 500}});
  Venda(1, 1, QDate(2026, 6, 10), 300);
  Venda(2, 1, QDate(2026, 6, 11), 70);
  TCalculoMetas metas(*dm);
  metas.CalculaMetas(1, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1));
  // The 10th lands on the parent's row; the 11th has none: a new row of
  // the item's own group.
  EXPECT_DOUBLE_EQ(Num("SELECT REALREC FROM TGMMET WHERE DTREF = '2026-06-10' AND CODGRUPOPROD = 10100"), 300);
  EXPECT_DOUBLE_EQ(Num("SELECT REALREC FROM TGMMET WHERE DTREF = '2026-06-11' AND CODGRUPOPROD = 10101"), 70);
  EXPECT_EQ(Int("SELECT DIA FROM TGMMET WHERE DTREF = '2026-06-11'"), 11);
  // Two rows in total show that the sale of the 10th created none of its own and that nothing was
  // posted on the top group 10000.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGMMET"), 2);

  // The rows by group have to go first: their budget and their dates would otherwise stay in the
  // table and show up in Linhas.
  Exec("DELETE FROM TGMMET");
  Exec("UPDATE TGMCFG SET PERIODO = 10, GRUPO = 0, VENDEDOR = 1");
  Insere(QStringLiteral("TGMCFGI"), {{"CODMETA", 1}, {"DTINIC", Dt(2026, 6, 5)}, {"DTFIM", Dt(2026, 6, 10)}});
  // The window is the whole year, yet the goal's interval from 5 to 10 June is what decides. The
  // sale of the 10th counts, so the last day is included, and the 70 of the 11th does not.
  metas.CalculaMetas(1, true, true, false, false, Data(2026, 12, 31), Data(2026, 1, 1));
  EXPECT_EQ(Linhas(), QStringLiteral("2026-06-05 1 0 1 300 0 1"));
  // With a TOP of titles among its links, the interval's titles that do
  // not come from notes count too.
  TOP(40, QStringLiteral("I"));
  Insere(QStringLiteral("TGMTME"), {{"CODMETA", 1}, {"CODTIPOPER", 40}, {"RECDESP", 1}, {"COMPROMISSO", "N"}});
  // Title 1 counts. Title 2 has origin E, meaning it came from a note, and would repeat a value
  // already read from notes; title 3 is dated after the interval. The revenue becomes 300 + 25 =
  // 325 and the quantity stays 1.
  for (const auto& [nuFin, origem, dia] : {std::tuple<int, const char*, QDate>{1, "F", QDate(2026, 6, 7)},
                                           {2, "E", QDate(2026, 6, 7)}, {3, "F", QDate(2026, 6, 20)}})
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin}, {"CODEMP", 1}, {"NUMNOTA", 0}, {"RECDESP", 1}, {"PROVISAO", "N"},
                                      {"CODPARC", 10}, {"CODVEND", 1}, {"CODTIPOPER", 40}, {"DTNEG", dia}, {"DTVENC", dia},
                                      {"DHMOV", QDateTime(dia, QTime(8, 0))}, {"VLRDESDOB", 25}, {"ORIGEM", origem}});
  metas.CalculaMetas(1, true, true, false, false, Data(2026, 12, 31), Data(2026, 1, 1));
  EXPECT_EQ(Linhas(), QStringLiteral("2026-06-05 1 0 1 325 0 1"));
}

// A financial goal by write-off date sums what was paid on its day, by the
// write-off's TOP; a title with sign 0 and no renegotiation is not posted.
TEST_P(CommissionsGoalsE2EMetas, FinanceiraPorBaixa) {
  Exec("UPDATE TGMCFG SET TIPMETA = 'F', TIPODATA = 'B', VENDEDOR = 1");
  // The link moves to TOP 40, which the titles below carry as CODTIPOPERBAIXA while their own
  // CODTIPOPER is 10, so a match can come from the write-off alone. RECDESP 0 forces no sign and
  // leaves each title its own.
  Exec("UPDATE TGMTME SET CODTIPOPER = 40, RECDESP = 0");
  // The query joins TGFNAT and TSICUS directly, so titles without a nature or cost centre need the
  // rows of code 0. Without them the join would drop every title.
  Insere(QStringLiteral("TGFNAT"), {{"CODNAT", 0}, {"DESCRNAT", "SEM"}});
  Insere(QStringLiteral("TSICUS"), {{"CODCENCUS", 0}, {"DESCRCENCUS", "SEM"}});
  int nuFin = 0;
  // The posted amount is 80 + 20 = 100. The 5 has sign 0 and no renegotiation to take a sign from,
  // and the 7 was paid in July. VLRDESDOB is 100 in each title, so a sum of that column instead of
  // VLRBAIXA would give 200.
  for (const auto& [recDesp, baixa, valor] :
       {std::tuple<int, QDate, double>{1, QDate(2026, 6, 3), 80}, {1, QDate(2026, 6, 20), 20}, {0, QDate(2026, 6, 4), 5},
        {1, QDate(2026, 7, 1), 7}})
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", ++nuFin}, {"CODEMP", 1}, {"NUMNOTA", 0}, {"RECDESP", recDesp}, {"PROVISAO", "N"},
                                      {"CODPARC", 10}, {"CODVEND", 1}, {"CODTIPOPER", 10}, {"CODTIPOPERBAIXA", 40},
                                      {"DTNEG", Dt(2026, 5, 1)}, {"DTVENC", Dt(2026, 6, 1)}, {"DHMOV", DtHr(2026, 5, 1)},
                                      {"DHBAIXA", QDateTime(baixa, QTime(10, 0))}, {"VLRDESDOB", 100}, {"VLRBAIXA", valor},
                                      {"ORIGEM", "F"}});
  TCalculoMetas metas(*dm);
  EXPECT_EQ(metas.CalculaMetas(1, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1)), 1);
  EXPECT_EQ(Linhas(), QStringLiteral("2026-06-01 1 0 0 100 0 0"));
}

// A goal by contribution margin posts the note's margin as the margin
// settings compute it.
TEST_P(CommissionsGoalsE2EMetas, MetaPorMargem) {
  Exec("UPDATE TGMCFG SET TIPVLR = 'M'");
  Exec("UPDATE TGFTOP SET KEPDEV = 1 WHERE CODTIPOPER = 10");
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 10}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "A VISTA"}});
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 1}, {"APELIDO", "ANA"}});
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"DTATUAL", DtHr(2026, 1, 1)}, {"CUSGER", 30}, {"CUSREP", 30}});
  // The note repeats the code and the DHALTER of the payment type inserted above, since together
  // they identify that row.
  Venda(1, 1, QDate(2026, 6, 10), 100, {{"CODTIPVENDA", 10}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  TdmMargem m(*dm);
  const double margem = m.MargemContribNota(1);
  // A margin of 0 would make the final comparison prove nothing, so the test stops here in that
  // case. The expected value is taken from TdmMargem itself, so the goal is held to the same
  // calculation rather than to a fixed number.
  ASSERT_NE(margem, 0);
  TCalculoMetas metas(*dm);
  EXPECT_EQ(metas.CalculaMetas(1, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1)), 1);
  // The goal row holds a value rounded to cents, so it may differ from the unrounded margin by up
  // to half a cent.
  EXPECT_NEAR(Num("SELECT REALREC FROM TGMMET WHERE CODVEND = 1"), margem, 0.005);
}

// A goal by gross value raises the items to the note's value before its
// withheld taxes; the same goal by net value reads the items as they are.
TEST_P(CommissionsGoalsE2EMetas, MetaPorValorBruto) {
  // The note's value before withheld taxes is 95 + 10 + 5 = 110, the 10 from its header and the 5
  // from TGFIMN. The item stays at 100, so the net run shows 100 and not 95, and the gross run
  // raises the item by 110 / 100.
  Venda(1, 1, QDate(2026, 6, 10), 100, {{"VLRNOTA", 95}, {"VLRIRF", 10}});
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 1}, {"CODIMP", 9}, {"VALOR", 5}, {"TIPIMP", -1}});
  TCalculoMetas metas(*dm);
  metas.CalculaMetas(1, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1));
  EXPECT_EQ(Linhas(), QStringLiteral("2026-06-01 1 0 1 100 0 0"));
  Exec("UPDATE TGMCFG SET VALORBRUTO = 'S'");
  metas.CalculaMetas(1, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1));
  EXPECT_EQ(Linhas(), QStringLiteral("2026-06-01 1 0 1 110 0 0"));
}

// A financial goal by profit or margin reads the values of the titles of
// registered sellers.
TEST_P(CommissionsGoalsE2EMetas, FinanceiraPorLucroOuMargem) {
  Exec("UPDATE TGMCFG SET TIPMETA = 'F', TIPODATA = 'V', VENDEDOR = 1");
  Insere(QStringLiteral("TGFNAT"), {{"CODNAT", 0}, {"DESCRNAT", "SEM"}});
  Insere(QStringLiteral("TSICUS"), {{"CODCENCUS", 0}, {"DESCRCENCUS", "SEM"}});
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 1}, {"APELIDO", "ANA"}});
  // Seller 9 is not in TGFVEN, so the 5 is left out and 80 + 20 = 100 remains.
  for (const auto& [nuFin, codVend, valor] : {std::tuple<int, int, double>{1, 1, 80}, {2, 1, 20}, {3, 9, 5}})
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin}, {"CODEMP", 1}, {"NUMNOTA", 0}, {"RECDESP", 1}, {"PROVISAO", "N"},
                                      {"CODPARC", 10}, {"CODVEND", codVend}, {"CODTIPOPER", 10}, {"DTNEG", Dt(2026, 6, 1)},
                                      {"DTVENC", Dt(2026, 6, 15)}, {"DHMOV", DtHr(2026, 6, 1)}, {"VLRDESDOB", valor},
                                      {"ORIGEM", "F"}});
  TCalculoMetas metas(*dm);
  // Both kinds must give the titles' own values. The second pass also has to replace the first
  // one's sums, or it would show 200.
  for (const char* tipo : {"L", "M"}) {
    Exec(QStringLiteral("UPDATE TGMCFG SET TIPVLR = '%1'").arg(QLatin1String(tipo)));
    EXPECT_EQ(metas.CalculaMetas(1, true, true, false, false, Data(2026, 6, 30), Data(2026, 6, 1)), 1) << tipo;
    EXPECT_EQ(Linhas(), QStringLiteral("2026-06-01 1 0 0 100 0 0")) << tipo;
  }
}

// The periods the queries group by are the program's own period starts, for
// every kind, across month ends and leap days.
TEST_P(CommissionsGoalsE2EMetas, InicioDosPeriodosComoOPrograma) {
  // The dates sit at the edges where period arithmetic goes wrong: a leap day and the day after
  // it, the last and first days of a year, the two halves of May, the 21st of a month and a
  // Sunday.
  const QDate dias[] = {QDate(2024, 2, 29), QDate(2024, 3, 1), QDate(2025, 12, 31), QDate(2026, 1, 1),
                        QDate(2026, 5, 15), QDate(2026, 5, 16), QDate(2026, 8, 21), QDate(2026, 6, 7)};
  qint64 n = 10;
  for (const QDate& d : dias) {
    Nota(n, 10, QStringLiteral("V"), {{"DTNEG", d}});
    ++n;
  }
  // Kind 10 is left out because its start comes from the goal's own interval and not from the
  // calendar.
  for (int tipo = 0; tipo <= 9; ++tipo) {
    // The first two characters of the returned text are not part of the expression and have to be
    // cut before it can follow a SELECT. The text depends on the engine, so the one in use is
    // passed.
    const QString expr = ExpressaoInicioPeriodo(tipo, QStringLiteral("DTNEG"), dm->dba.GetEngine()).mid(2);
    // The note numbers restart at 10 so that n again follows the dates in the order in which they
    // were inserted.
    n = 10;
    for (const QDate& d : dias) {
      const QDate sql = conv::DiaDe(Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = %2").arg(expr).arg(n)));
      EXPECT_EQ(sql, InicioDoPeriodo(tipo, d)) << tipo << " " << d.toString(Qt::ISODate).toStdString();
      ++n;
    }
  }
}

// A billed order against its approved commitment of 100.00: 100.04 is
// refused, 100.02 passes, 99.90 scales the commitment by 0.999.
TEST_P(CommissionsGoalsE2EMetas, NotaContraCompromissoAprovado) {
  TOP(20, QStringLiteral("J"), {{"ATUALFIN", 0}});
  Insere(QStringLiteral("TGMCFG"), {{"CODMETA", 2}, {"DESCRMETA", "ORCAMENTO"}, {"ATIVO", "S"}, {"TIPMETA", "F"},
                                    {"TIPODATA", "N"}, {"PERIODO", 4}, {"NATUREZA", 1}, {"TIPVLR", "V"}});
  Insere(QStringLiteral("TGMTME"), {{"CODMETA", 2}, {"CODTIPOPER", 20}, {"RECDESP", -1}, {"COMPROMISSO", "S"}});
  // A commitment needs a budget row for its nature and period, and the rebuild is refused without
  // one. This is the row for nature 500 in June.
  Insere(QStringLiteral("TGMMET"), {{"CODMETA", 2}, {"DTREF", Dt(2026, 6, 1)}, {"CODNAT", 500}, {"PREVDESP", 1000}});
  Contador(QStringLiteral("TGMTRA"), 1, 0);
  Nota(50, 20, QStringLiteral("J"), {{"CODNAT", 500}, {"DTNEG", Dt(2026, 6, 12)}, {"VLRNOTA", 100}});
  Item(50, 1, 1, 1, 100, {{"PENDENTE", "S"}});
  TCalculoMetas metas(*dm);
  metas.RefazCompromissos(50);
  // A new commitment starts as pending. Its date is the start of the note's month, 1 June,
  // although the note is of the 12th.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGMTRA WHERE NUNOTA = 50 AND TIPO = 'C' AND STATUS = 'P'"), 1);
  EXPECT_DOUBLE_EQ(Num("SELECT VALOR FROM TGMTRA WHERE NUNOTA = 50"), 100);
  EXPECT_EQ(conv::DiaDe(Valor("SELECT DTREF FROM TGMTRA WHERE NUNOTA = 50")), QDate(2026, 6, 1));
  // Approved elsewhere; the rebuild then leaves it as it is.
  Exec("UPDATE TGMTRA SET STATUS = 'A'");
  Exec("UPDATE TGFITE SET VLRTOT = 90 WHERE NUNOTA = 50");
  // The item now says 90, but an approved commitment is not rebuilt and stays at 100. Differences
  // after approval are dealt with by AtualizaMetasNota instead.
  metas.RefazCompromissos(50);
  EXPECT_DOUBLE_EQ(Num("SELECT VALOR FROM TGMTRA WHERE NUNOTA = 50"), 100);
  // Returns the text of the refusal, or an empty string when the note is accepted, so both
  // outcomes can be checked with the same comparison.
  const auto Msg = [&] {
    try {
      metas.AtualizaMetasNota(50);
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  };
  Exec("UPDATE TGFITE SET VLRTOT = 100.04 WHERE NUNOTA = 50");
  EXPECT_EQ(Msg(), QStringLiteral("Valor aprovado no compromisso menor que o informado atualmente."));
  Exec("UPDATE TGFITE SET VLRTOT = 100.02 WHERE NUNOTA = 50");
  EXPECT_EQ(Msg(), QString());
  // An excess within the tolerance is accepted without raising the commitment, which stays at the
  // 100 that was approved.
  EXPECT_DOUBLE_EQ(Num("SELECT VALOR FROM TGMTRA WHERE NUNOTA = 50"), 100);
  Exec("UPDATE TGFITE SET VLRTOT = 99.9 WHERE NUNOTA = 50");
  EXPECT_EQ(Msg(), QString());
  // The index is 99.9 / 100 = 0.999, and 100 times 0.999 gives 99.9. From here on the stored
  // commitment is the lower value.
  EXPECT_DOUBLE_EQ(Num("SELECT VALOR FROM TGMTRA WHERE NUNOTA = 50"), 99.9);
  // Moved to July: the commitment follows the note's period.
  Exec("UPDATE TGFCAB SET DTNEG = '2026-07-03' WHERE NUNOTA = 50");
  EXPECT_EQ(Msg(), QString());
  EXPECT_EQ(conv::DiaDe(Valor("SELECT DTREF FROM TGMTRA WHERE NUNOTA = 50")), QDate(2026, 7, 1));
  // Another nature than the approved one.
  Exec("UPDATE TGFCAB SET CODNAT = 501 WHERE NUNOTA = 50");
  EXPECT_EQ(Msg(), QStringLiteral("Natureza aprovada no compromisso diferente da informada atualmente."));
}

// A pending order rebuilt with nothing changed keeps its rows as they were,
// its other budget movements included; a changed value rebuilds.
TEST_P(CommissionsGoalsE2EMetas, RefazSemMudancaDesfeito) {
  TOP(20, QStringLiteral("J"), {{"ATUALFIN", 0}});
  Insere(QStringLiteral("TGMCFG"), {{"CODMETA", 2}, {"DESCRMETA", "ORCAMENTO"}, {"ATIVO", "S"}, {"TIPMETA", "F"},
                                    {"TIPODATA", "N"}, {"PERIODO", 4}, {"NATUREZA", 1}, {"TIPVLR", "V"}});
  Insere(QStringLiteral("TGMTME"), {{"CODMETA", 2}, {"CODTIPOPER", 20}, {"RECDESP", -1}, {"COMPROMISSO", "S"}});
  Insere(QStringLiteral("TGMMET"), {{"CODMETA", 2}, {"DTREF", Dt(2026, 6, 1)}, {"CODNAT", 500}, {"PREVDESP", 1000}});
  Contador(QStringLiteral("TGMTRA"), 1, 0);
  Nota(50, 20, QStringLiteral("J"), {{"CODNAT", 500}, {"DTNEG", Dt(2026, 6, 12)}, {"VLRNOTA", 100}});
  Item(50, 1, 1, 1, 100, {{"PENDENTE", "S"}});
  TCalculoMetas metas(*dm);
  metas.RefazCompromissos(50);
  // A movement of another type for the same note. A rebuild that deleted and inserted again
  // without need would lose it, so it reveals one that the commitment's value alone would not
  // show.
  Insere(QStringLiteral("TGMTRA"), {{"NUMTRANSF", 99}, {"SEQUENCIA", 1}, {"CODMETA", 2}, {"DTREF", Dt(2026, 6, 1)},
                                    {"CODNAT", 500}, {"VALOR", 5}, {"TIPO", "S"}, {"STATUS", "P"}, {"NUNOTA", 50}});
  const qint64 numTransf = Int("SELECT NUMTRANSF FROM TGMTRA WHERE NUNOTA = 50 AND TIPO = 'C'");
  metas.RefazCompromissos(50);
  // The transfer number is what tells the two cases apart: an equal number means that the row was
  // kept and not inserted again with the same value.
  EXPECT_EQ(Int("SELECT NUMTRANSF FROM TGMTRA WHERE NUNOTA = 50 AND TIPO = 'C'"), numTransf);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGMTRA WHERE NUNOTA = 50"), 2);
  Exec("UPDATE TGFITE SET VLRTOT = 120 WHERE NUNOTA = 50");
  metas.RefazCompromissos(50);
  EXPECT_NE(Int("SELECT NUMTRANSF FROM TGMTRA WHERE NUNOTA = 50 AND TIPO = 'C'"), numTransf);
  EXPECT_DOUBLE_EQ(Num("SELECT VALOR FROM TGMTRA WHERE NUNOTA = 50 AND TIPO = 'C'"), 120);
  // When the value changes, the rebuild removes every movement of the note, the one of type S
  // included, and leaves the new commitment of 120 alone.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGMTRA WHERE NUNOTA = 50"), 1);
  // A note no longer pending keeps none.
  Exec("UPDATE TGFCAB SET PENDENTE = 'N' WHERE NUNOTA = 50");
  // The header's PENDENTE is enough: the item is still marked S, and the note loses its commitment
  // all the same.
  metas.RefazCompromissos(50);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGMTRA WHERE NUNOTA = 50"), 0);
}

// A commitment without a budget row is refused naming the nature; an order
// linked to an approved item inherits approval only up to its value.
TEST_P(CommissionsGoalsE2EMetas, CompromissoSemPrevisaoEAprovacaoHerdada) {
  TOP(20, QStringLiteral("J"), {{"ATUALFIN", 0}});
  Insere(QStringLiteral("TGMCFG"), {{"CODMETA", 2}, {"DESCRMETA", "ORCAMENTO"}, {"ATIVO", "S"}, {"TIPMETA", "F"},
                                    {"TIPODATA", "N"}, {"PERIODO", 4}, {"NATUREZA", 1}, {"TIPVLR", "V"}});
  Insere(QStringLiteral("TGMTME"), {{"CODMETA", 2}, {"CODTIPOPER", 20}, {"RECDESP", -1}, {"COMPROMISSO", "S"}});
  Contador(QStringLiteral("TGMTRA"), 1, 0);
  Nota(60, 20, QStringLiteral("J"), {{"CODNAT", 600}, {"DTNEG", Dt(2026, 6, 12)}, {"VLRNOTA", 80}});
  Item(60, 1, 1, 1, 80, {{"PENDENTE", "S"}});
  TCalculoMetas metas(*dm);
  try {
    metas.RefazCompromissos(60);
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The message names the goal and then the dimension that has no budget, separated by a
    // carriage return. The count that follows shows that the refused rebuild left nothing behind.
    EXPECT_EQ(e.Message(), QStringLiteral("Não há previsão no orçamento 2 para\rNatureza: 600"));
  }
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGMTRA"), 0);
  Insere(QStringLiteral("TGMMET"), {{"CODMETA", 2}, {"DTREF", Dt(2026, 6, 1)}, {"CODNAT", 600}, {"PREVDESP", 1000}});
  metas.RefazCompromissos(60);
  Exec("UPDATE TGMTRA SET STATUS = 'A' WHERE NUNOTA = 60");
  // An order of 100.00 from the approved 80.00.
  Nota(61, 20, QStringLiteral("J"), {{"CODNAT", 600}, {"DTNEG", Dt(2026, 6, 15)}, {"VLRNOTA", 100}});
  Item(61, 1, 1, 1, 100, {{"PENDENTE", "S"}});
  // Links item 1 of order 61 to item 1 of order 60. It must be there before the rebuild, which
  // follows it to find the approved value.
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 61}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 60}, {"SEQUENCIAORIG", 1}});
  metas.RefazCompromissos(61);
  // The order of 100 is split in two: 80 is covered by the approval of order 60 and the remaining
  // 20 waits for its own.
  EXPECT_DOUBLE_EQ(Num("SELECT VALOR FROM TGMTRA WHERE NUNOTA = 61 AND STATUS = 'A'"), 80);
  EXPECT_DOUBLE_EQ(Num("SELECT VALOR FROM TGMTRA WHERE NUNOTA = 61 AND STATUS = 'P'"), 20);
  // A single-interval budget: the commitment falls on the interval's start.
  Exec("UPDATE TGMCFG SET PERIODO = 10 WHERE CODMETA = 2");
  Insere(QStringLiteral("TGMCFGI"), {{"CODMETA", 2}, {"DTINIC", Dt(2026, 5, 20)}, {"DTFIM", Dt(2026, 8, 31)}});
  // With the single interval the reference date is 20 May, so the budget row of 1 June no longer
  // serves and one on the interval's start is needed.
  Insere(QStringLiteral("TGMMET"), {{"CODMETA", 2}, {"DTREF", Dt(2026, 5, 20)}, {"CODNAT", 600}, {"PREVDESP", 1000}});
  Nota(62, 20, QStringLiteral("J"), {{"CODNAT", 600}, {"DTNEG", Dt(2026, 6, 15)}, {"VLRNOTA", 10}});
  Item(62, 1, 1, 1, 10, {{"PENDENTE", "S"}});
  metas.RefazCompromissos(62);
  EXPECT_EQ(conv::DiaDe(Valor("SELECT DTREF FROM TGMTRA WHERE NUNOTA = 62")), QDate(2026, 5, 20));
  EXPECT_EQ(Int("SELECT DIA FROM TGMTRA WHERE NUNOTA = 62"), 1);
}

// "Resultados do Orçamento" of an expense note: the budget of its goal row,
// what was realised and committed, the balance, for the quarter of the
// note's date (its whole quarter) and the year; reached through the service
// the note header calls.
TEST_P(CommissionsGoalsE2EMetas, ResultadosDoOrcamento) {
  TOP(30, QStringLiteral("C"), {{"ATUALFIN", -1}});
  Insere(QStringLiteral("TGMCFG"), {{"CODMETA", 3}, {"DESCRMETA", "DESPESAS"}, {"ATIVO", "S"}, {"TIPMETA", "F"},
                                    {"TIPODATA", "N"}, {"PERIODO", 6}, {"NATUREZA", 1}, {"TIPVLR", "V"}});
  Insere(QStringLiteral("TGMTME"), {{"CODMETA", 3}, {"CODTIPOPER", 30}, {"RECDESP", -1}, {"COMPROMISSO", "N"}});
  // The supplement and the transfer are kept apart from the budget: orcado stays 1000, while the
  // balance adds 100 and takes off 50.
  Insere(QStringLiteral("TGMMET"), {{"CODMETA", 3}, {"DTREF", Dt(2026, 4, 1)}, {"CODNAT", 700}, {"PREVDESP", 1000},
                                    {"SUPLEMENTODESP", 100}, {"TRANSFDESP", -50}});
  Insere(QStringLiteral("TGMMET"), {{"CODMETA", 3}, {"DTREF", Dt(2026, 7, 1)}, {"CODNAT", 700}, {"PREVDESP", 500}});
  Insere(QStringLiteral("TGFNAT"), {{"CODNAT", 700}, {"DESCRNAT", "MATERIAL"}});
  Nota(80, 30, QStringLiteral("C"), {{"CODNAT", 700}, {"DTNEG", Dt(2026, 5, 15)}, {"VLRNOTA", 120}});
  // Paid expense titles of April and August, one of another nature.
  int nuFin = 900;
  // The quarter has the 300 of April and the year also the 40 of August. The 999 belongs to nature
  // 701 and must not appear in either, although its date is inside the quarter.
  for (const auto& [dia, nat, valor] : {std::tuple<QDate, int, double>{QDate(2026, 4, 20), 700, 300},
                                        {QDate(2026, 8, 3), 700, 40}, {QDate(2026, 5, 2), 701, 999}}) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", ++nuFin}, {"CODEMP", 1}, {"NUMNOTA", 0}, {"RECDESP", -1}, {"PROVISAO", "N"},
                                      {"CODPARC", 10}, {"CODNAT", nat}, {"CODTIPOPER", 30}, {"DTNEG", dia}, {"DTVENC", dia},
                                      {"DHMOV", QDateTime(dia, QTime(8, 0))}, {"VLRDESDOB", valor}, {"ORIGEM", "F"}});
  }
  // An approved commitment of the quarter.
  Insere(QStringLiteral("TGMTRA"), {{"NUMTRANSF", 1}, {"SEQUENCIA", 1}, {"CODMETA", 3}, {"DTREF", Dt(2026, 4, 1)},
                                    {"CODNAT", 700}, {"VALOR", 200}, {"TIPO", "C"}, {"STATUS", "A"}, {"SINAL", 1},
                                    {"NUNOTA", 81}});
  TResultadosOrcamento calculo(*dm);
  const TResultadoOrcamento r = calculo.Calcula(80);
  EXPECT_EQ(r.codMeta, 3);
  EXPECT_EQ(r.inicio, QDate(2026, 4, 1));
  // The end is the last day of the quarter and not the note's date, 15 May.
  EXPECT_EQ(r.fim, QDate(2026, 6, 30));
  EXPECT_TRUE(r.mostraAno);
  EXPECT_EQ(r.periodo.orcado, D("1000"));
  EXPECT_EQ(r.periodo.realizado, D("300"));
  EXPECT_EQ(r.periodo.compromisso, D("200"));
  EXPECT_EQ(r.periodo.Saldo(), D("550"));  // 1000 + 100 - 50 - 300 - 200
  EXPECT_EQ(r.ano.orcado, D("1500"));
  EXPECT_EQ(r.ano.realizado, D("340"));
  // The year adds the July budget: 1500 + 100 - 50 - 340 - 200 = 1010.
  EXPECT_EQ(r.ano.Saldo(), D("1010"));

  RegistraFilAcum();
  TfilAcumJanela* vista = nullptr;
  // Replaces the modal run so that the test does not wait for a user. The window has to be shown
  // inside the hook because isVisible is false for the children of a hidden one. The lambda holds
  // references to local variables, so it must not stay installed after the test.
  TfilAcumJanela::ExecutaModal = [&](TfilAcumJanela& j) {
    vista = &j;
    j.show();
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Resultados do Orçamento"));
    EXPECT_EQ(j.labVlrPrev->text(), QStringLiteral("1.000,00"));
    EXPECT_EQ(j.labVlrReal->text(), QStringLiteral("(300,00)"));
    EXPECT_EQ(j.labVlrSaldo->text(), QStringLiteral("550,00"));
    // A negative transfer is shown in parentheses and in red. The realised value is stored as a
    // positive 300 and is also shown in parentheses, since it reduces the balance.
    EXPECT_EQ(j.labVlrTransf->text(), QStringLiteral("(50,00)"));
    EXPECT_TRUE(j.labVlrTransf->styleSheet().contains(QStringLiteral("red")));
    EXPECT_TRUE(j.labVlrPrevAno->isVisible());
    dvtest::Foto(j, "resultados_orcamento.png");
    return 0;
  };
  RegistroFilAcum::Instancia().MostraSaldoMetas(80);
  // Proves that the window was opened and the checks inside the hook ran. The pointer is compared
  // but not followed, as the window may no longer exist by now.
  EXPECT_NE(vista, nullptr);
  // Puts back the normal modal run, and the registry is emptied after it, because both outlive
  // this test.
  TfilAcumJanela::ExecutaModal = [](TfilAcumJanela& j) { return j.exec(); };
  RegistroFilAcum::Registra({});

  // A single-interval goal: its interval, no year column.
  Exec("UPDATE TGMCFG SET PERIODO = 10 WHERE CODMETA = 3");
  Insere(QStringLiteral("TGMCFGI"), {{"CODMETA", 3}, {"DTINIC", Dt(2026, 4, 10)}, {"DTFIM", Dt(2026, 9, 30)}});
  const TResultadoOrcamento i = calculo.Calcula(80);
  EXPECT_FALSE(i.mostraAno);
  EXPECT_EQ(i.inicio, QDate(2026, 4, 10));
  // The interval from 10 April to 30 September takes in the titles of April and August: 300 + 40 =
  // 340.
  EXPECT_EQ(i.periodo.realizado, D("340"));
}

// Parameterised tests run only once they are instantiated, so a test added with this fixture needs
// no more than this line to run on the engines.
DV_DB_TEST_SUITE(CommissionsGoalsE2EMetas);

// ---- two recomputations at once on the server ---------------------------------------------

class CommissionsGoalsE2EMetasDuasEstacoes : public CommissionsGoalsE2EMetas {};

// Two processes add to one goal row at the same moment. If each read the sum, added its note and
// wrote it back without a lock, one addition would be lost and the row would end at 300 or 50.
TEST_P(CommissionsGoalsE2EMetasDuasEstacoes, DuasNotasNaMesmaLinhaSomamAmbas) {
  Venda(1, 1, QDate(2026, 6, 10), 300);
  Venda(2, 1, QDate(2026, 6, 11), 50);
  // The row exists beforehand, so both stations update it and the test does not depend on which of
  // them would have inserted it.
  Insere(QStringLiteral("TGMMET"), {{"CODMETA", 1}, {"DTREF", Dt(2026, 6, 1)}, {"CODVEND", 1}, {"PREVREC", 500}});
  const QString senha = QStringLiteral("senha de teste");
  // Each station is a process of its own and signs in as this user. The stored digest is made from
  // the user's name as well as the password, so the name here and the one given to the stations
  // must be the same.
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'METAS1', :I)"),
       {{QStringLiteral("I"), {DigestSenha(QStringLiteral("METAS1"), senha)}}});
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("METAS1"), senha, QStringLiteral("MetaDaNota"),
                                                 {{QStringLiteral("1")}, {QStringLiteral("2")}});
  // A station that failed is reported with its own error text, and the test stops before the sums,
  // which would be wrong for that reason and not because of a lost update.
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_DOUBLE_EQ(Num("SELECT REALREC FROM TGMMET WHERE CODMETA = 1 AND CODVEND = 1"), 350);
  EXPECT_DOUBLE_EQ(Num("SELECT QTDREAL FROM TGMMET WHERE CODMETA = 1 AND CODVEND = 1"), 2);
}

// Instantiated for PostgreSQL alone, since two stations writing at once need a database server.
// The derived fixture exists so that this test can have a different set of engines from the
// others.
DV_DB_TEST_SUITE_POSTGRES(CommissionsGoalsE2EMetasDuasEstacoes);

}  // namespace metas_test
