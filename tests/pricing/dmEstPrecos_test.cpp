// Payment terms, default-table prices with the product's rounding step,
// prices per location and lot, table versions by the price-table rule,
// currency quotes, costs, ICMS rate rows and alternative units of the shared
// commercial module.
#include <gtest/gtest.h>

#include <memory>

#include "base/datas.h"
#include "base/servicos/IDmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using Params = QList<QPair<QString, db::BoundValue>>;

// Dates travel through these tests as TDateTime. They are built from year, month and day, so
// D(2024, 3, 1) is the 1st of March.
TDateTime D(int a, int m, int d) { return os::EncodeDate(a, m, d); }
// The field type is bound with the value: Data for date columns such as DTVIGOR, DataHora for
// columns that carry a time, such as DHTIPOPER.
db::BoundValue Data(TDateTime d) { return {os::ToQDateTime(d), db::FieldType::Date}; }
db::BoundValue DataHora(TDateTime d) { return {os::ToQDateTime(d), db::FieldType::DateTime}; }

// Common base of the suites below. Its helpers insert rows straight through dm->dba, and the tests
// then read them back through the module est, so a test depends on nothing but the rows it writes
// and the parameters it sets.
class ModuloComercial : public ModuloComercialTest {
 protected:
  void Exec(const QString& sql, const Params& p = {}) { dm->dba.ExecSQL(sql, p); }
  // A general parameter row (logical, integer or text by the kind).
  void Par(const char* chave, const QVariant& valor) {
    // A key may be set several times in one test, so its row for user 0 is deleted before the new
    // one goes in and just one row per key remains.
    const QString c = QString::fromLatin1(chave);
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = :C AND CODUSU = 0"), {{QStringLiteral("C"), {c}}});
    // The C++ type of the value picks the column: QVariant(4) holds an int and goes to INTEIRO,
    // while the text "S" goes to LOGICO. An integer parameter passed as text would land in the
    // wrong column.
    const char* coluna = valor.typeId() == QMetaType::Int ? "INTEIRO" : "LOGICO";
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, %1) VALUES (:C, 0, :V)").arg(QLatin1String(coluna)),
         {{QStringLiteral("C"), {c}}, {QStringLiteral("V"), {valor}}});
    // The forced reload makes the new value count for the next call on est. Without it the tests
    // that change a parameter halfway could go on with the values loaded before.
    CarregarParamComerciais(true);
  }
  // The rounding step comes as text so that a test can also print it. No step given is stored as
  // 0, which leaves the price as it is.
  void Produto(int cod, const char* arred = nullptr) {
    Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, ARREDPRECO) VALUES (:P, 'PRODUTO', :A)"),
         {{QStringLiteral("P"), {cod}}, {QStringLiteral("A"), {arred ? QVariant(QString::fromLatin1(arred).toDouble())
                                                                      : QVariant(0.0)}}});
  }
  // NUTAB numbers one version and CODTAB the table it belongs to. Prices hang on the version, so
  // the same product may have a different price in each version of table 0.
  void Versao(int nuTab, int codTab, TDateTime vigor) {
    Exec(QStringLiteral("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR) VALUES (:N, :C, :D)"),
         {{QStringLiteral("N"), {nuTab}}, {QStringLiteral("C"), {codTab}}, {QStringLiteral("D"), Data(vigor)}});
  }
  // The defaults, location 0 and a lot of one blank, make the general price row, the one read when
  // prices are not kept by location or lot.
  void Preco(int nuTab, int codProd, double valor, int local = 0, const char* controle = " ") {
    Exec(QStringLiteral("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, VLRVENDA) VALUES (:N, :P, :L, :C, :V)"),
         {{QStringLiteral("N"), {nuTab}},
          {QStringLiteral("P"), {codProd}},
          {QStringLiteral("L"), {local}},
          {QStringLiteral("C"), {QString::fromLatin1(controle)}},
          {QStringLiteral("V"), {valor}}});
  }
};

// ---- the default table's price and its rounding step --------------------------------------

class PrecosPricingE2E : public ModuloComercial {};

// The price comes from the newest version already valid on the date that has a row for the
// product, and it is then rounded to the product's step. The version found is reported through the
// field passed in.
TEST_P(PrecosPricingE2E, DefaultTablePriceRoundedToTheProductStep) {
  Versao(1, 0, D(2024, 1, 1));
  Versao(2, 0, D(2024, 2, 1));  // holds none of these products: version 1 stays theirs
  Versao(3, 0, D(2024, 5, 1));  // not yet valid
  struct Caso {
    int produto;
    const char* arred;
    double vlrVenda;
    double esperado;
  } casos[] = {
      {1, "0.50", 10.25, 10.00},  // an exact half goes down
      {2, "0.50", 10.26, 10.50},
      {3, "0.50", 10.74, 10.50},
      {4, "0.50", 10.76, 11.00},
      {5, "0.10", 3.33, 3.30},
      {6, "0", 10.26, 10.26},  // no step: the price as stored
  };
  // Each product also gets the price 99 in version 3, so a version picked too early shows at once
  // as a wrong price.
  for (const Caso& c : casos) {
    Produto(c.produto, c.arred);
    Preco(1, c.produto, c.vlrVenda);
    Preco(3, c.produto, 99);
  }
  Produto(9);
  Preco(2, 9, 1);  // a product of version 2 keeps others on version 1

  db::MemoryTable item;
  item.FieldDefs = {{QStringLiteral("NUTAB"), db::FieldType::Integer}};
  item.Open();
  // The field needs a current record to be written to. The calls below all write to this one row,
  // each replacing the version left by the call before.
  item.Append();
  db::Field& nuTab = item.FieldByName(QStringLiteral("NUTAB"));
  for (const Caso& c : casos) {
    // With a step of 0.50, 10.25 is 20.5 steps and goes down to 20, giving 10.00, while 10.26 is
    // 20.52 steps and goes up to 21, giving 10.50. The tolerance is there because multiples of
    // 0.10 have no exact binary form.
    EXPECT_NEAR(est->PrecoTabelaPadrao(c.produto, 0, &nuTab, QString(), D(2024, 3, 1)), c.esperado, 1e-9)
        << c.produto << " " << c.vlrVenda << " step " << c.arred;
    EXPECT_EQ(nuTab.AsInteger(), 1);
  }
  // Same date as in the loop, yet version 2 answers here: the version is chosen product by
  // product, not once for the whole table.
  EXPECT_DOUBLE_EQ(est->PrecoTabelaPadrao(9, 0, &nuTab, QString(), D(2024, 3, 1)), 1);
  EXPECT_EQ(nuTab.AsInteger(), 2);
  // From May the newer version rules.
  EXPECT_DOUBLE_EQ(est->PrecoTabelaPadrao(6, 0, &nuTab, QString(), D(2024, 5, 2)), 99);
  EXPECT_EQ(nuTab.AsInteger(), 3);
  // Before any version: no price, the version field cleared.
  EXPECT_DOUBLE_EQ(est->PrecoTabelaPadrao(1, 0, &nuTab, QString(), D(2023, 12, 31)), 0);
  // The field still held 3 from the call before, so a null here proves that a failed search clears
  // it rather than leaving an old version behind.
  EXPECT_TRUE(nuTab.IsNull());
}

// Three prices for one product, from the general row to the one for location 3 and lot L1. The
// same call is repeated while the parameters are switched on, so only the keying can change the
// answer.
TEST_P(PrecosPricingE2E, DefaultTablePriceByLocationAndLotOnlyWhenKeyed) {
  Produto(1);
  Versao(1, 0, D(2024, 1, 1));
  Preco(1, 1, 5.0, 0, " ");
  Preco(1, 1, 7.0, 3, " ");
  Preco(1, 1, 8.0, 3, "L1");
  // Not keyed: location and lot given are not looked at.
  EXPECT_DOUBLE_EQ(est->PrecoTabelaPadrao(1, 3, nullptr, QStringLiteral("L1"), D(2024, 3, 1)), 5.0);
  Par("PRECOPORLOC", QStringLiteral("S"));
  // With only the location keyed, lot L1 is left out and the row of location 3 with the blank lot
  // answers: 7.00, not 8.00.
  EXPECT_DOUBLE_EQ(est->PrecoTabelaPadrao(1, 3, nullptr, QStringLiteral("L1"), D(2024, 3, 1)), 7.0);
  Par("PRECOPORCONT", QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(est->PrecoTabelaPadrao(1, 3, nullptr, QStringLiteral("L1"), D(2024, 3, 1)), 8.0);
  // With both keyed, an empty lot is looked up as the blank lot, so location 3 answers 7.00 again.
  EXPECT_DOUBLE_EQ(est->PrecoTabelaPadrao(1, 3, nullptr, QString(), D(2024, 3, 1)), 7.0);
}

DV_DB_TEST_SUITE(PrecosPricingE2E);

// ---- payment terms -------------------------------------------------------------------------

class Prazos : public ModuloComercial {};

// The cases show that what counts is the day before the due date. If that is a Sunday or a
// holiday, the date goes back past the whole run of such days. A due date that is itself a Sunday
// stays, since a Saturday comes before it.
TEST_P(Prazos, DueDateMovesBackOverSundaysAndHolidays) {
  Exec(QStringLiteral("INSERT INTO TSIFER (DTFERIADO, DESCRFERIADO) VALUES (:D, 'FERIADO')"),
       {{QStringLiteral("D"), Data(D(2024, 3, 11))}});  // a Monday
  const struct {
    TDateTime vencimento, esperado;
    const char* caso;
  } casos[] = {
      {D(2024, 3, 4), D(2024, 3, 2), "Monday: the Saturday before"},
      {D(2024, 3, 5), D(2024, 3, 5), "Tuesday: itself"},
      {D(2024, 3, 3), D(2024, 3, 3), "Sunday: itself"},
      {D(2024, 3, 12), D(2024, 3, 9), "after a Monday holiday: back over it and the Sunday"},
      {D(2024, 3, 13), D(2024, 3, 13), "two days after the holiday: itself"},
  };
  for (const auto& c : casos) EXPECT_EQ(est->VencimentoUtil(c.vencimento), c.esperado) << c.caso;
}

// Terms are counted from the negotiation date, 1 March, to the due date after it has moved back
// over Sundays and holidays. The average is weighted by the value of each title.
TEST_P(Prazos, AverageAndLongestTermOfTheNoteTitles) {
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, DTNEG) "
                      "VALUES (10, 1, 1, :DH, 'V', :DN)"),
       {{QStringLiteral("DH"), DataHora(D(2024, 1, 1))}, {QStringLiteral("DN"), Data(D(2024, 3, 1))}});
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, DTNEG) "
                      "VALUES (11, 1, 1, :DH, 'V', :DN)"),
       {{QStringLiteral("DH"), DataHora(D(2024, 1, 1))}, {QStringLiteral("DN"), Data(D(2024, 3, 1))}});
  int nuFin = 0;
  // Inserts one title and numbers it from the captured counter, so calls need no number of their
  // own. A null desdob is bound as a null with the string type, which an untyped QVariant would
  // not carry.
  auto titulo = [&](int nuNota, double valor, TDateTime venc, const char* desdob) {
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUNOTA, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB, "
                        "DESDOBDUPL) VALUES (:F, 1, :N, 1, 1, :DN, :DV, :DH, :V, :K)"),
         {{QStringLiteral("F"), {++nuFin}},
          {QStringLiteral("N"), {nuNota}},
          {QStringLiteral("DN"), Data(D(2024, 3, 1))},
          {QStringLiteral("DV"), Data(venc)},
          {QStringLiteral("DH"), DataHora(D(2024, 3, 1))},
          {QStringLiteral("V"), {valor}},
          {QStringLiteral("K"), {desdob ? QVariant(QString::fromLatin1(desdob)) : QVariant(), db::FieldType::String}}});
  };
  EXPECT_EQ(est->PrazoMedio(10), 0) << "no titles";
  EXPECT_EQ(est->PrazoMax(10), 0);
  // Large values and a far date on purpose: were the K and F titles counted, they would pull both
  // the average and the longest term well above the figures expected further down.
  titulo(10, 1000, D(2024, 6, 29), "K");
  titulo(10, 1000, D(2024, 6, 29), "F");
  EXPECT_EQ(est->PrazoMedio(10), 0) << "only grouped or invoiced titles";
  EXPECT_EQ(est->PrazoMax(10), 0);
  titulo(10, 100, D(2024, 3, 31), nullptr);  // a Sunday: 30 days
  titulo(10, 300, D(2024, 4, 15), "");       // a Monday: the Saturday, 43 days
  // (100 x 30 + 300 x 43) / 400 = 39.75
  EXPECT_EQ(est->PrazoMedio(10), 39);
  EXPECT_EQ(est->PrazoMax(10), 43);
  titulo(11, 0, D(2024, 4, 1), nullptr);
  // The values add up to 0 here, so a weighted average has no divisor. The expected answer is 0
  // days, not an error.
  EXPECT_EQ(est->PrazoMedio(11), 0) << "titles of no value";
}

DV_DB_TEST_SUITE(Prazos);

// ---- prices by version, table versions and the price-table rule ------------------------------

class TabelasPreco : public ModuloComercial {};

// The version number is passed in directly, so no version row is needed. The product has a general
// price, a price for location 5, and one for location 5 with lot L1.
TEST_P(TabelasPreco, PricePerLocationAndLotGoesThroughTheRoutines) {
  Produto(1);
  Preco(1, 1, 3.0, 0, " ");
  Preco(1, 1, 7.0, 5, " ");
  Preco(1, 1, 9.0, 5, "L1");
  const TDateTime data = D(2024, 3, 1);
  EXPECT_DOUBLE_EQ(est->ObtemPreco(1, 1, QStringLiteral("L1"), data, 5), 3.0) << "not keyed";
  // A price that is not found comes back as 0.0, so a caller cannot tell it from a stored price of
  // zero.
  EXPECT_DOUBLE_EQ(est->ObtemPreco(1, 2, QString(), data, 0), 0.0) << "no row";
  Par("PRECOPORLOC", QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(est->ObtemPreco(1, 1, QStringLiteral("L1"), data, 5), 7.0) << "by location: lot \" \"";
  Par("PRECOPORCONT", QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(est->ObtemPreco(1, 1, QStringLiteral("L1"), data, 5), 9.0);
  EXPECT_DOUBLE_EQ(est->ObtemPreco(1, 1, QString(), 0, 5), 7.0) << "blank lot, today";
  // Both keys are still on, yet the price expected is the 3.00 of location 0 and the blank lot,
  // not one of the prices of location 5.
  EXPECT_DOUBLE_EQ(est->ObtemPrecoProduto(1, 1, 0), 3.0);
}

// First the version in force, which is the newest one of a table starting on or before the date.
// Then the rule, which first decides the table and then takes that table's version in force.
TEST_P(TabelasPreco, VersionInForceAndTheRuleThatPicksTheTable) {
  Versao(1, 0, D(2024, 1, 1));
  Versao(2, 0, D(2024, 3, 1));
  Versao(5, 7, D(2024, 2, 1));
  const TDateTime data = D(2024, 3, 15);
  EXPECT_EQ(est->NuTabVigente(0, data), std::optional<int>(2));
  // Version 2 starts on 1 March, so on 29 February version 1 is still the one in force.
  EXPECT_EQ(est->NuTabVigente(0, D(2024, 2, 29)), std::optional<int>(1));
  EXPECT_EQ(est->NuTabVigente(7, D(2024, 1, 31)), std::nullopt) << "no version yet";
  EXPECT_EQ(est->VersaoTabelaPreco(7, data), std::optional<int>(5));

  dm->ChavesDV.RegraTabela = 0;
  // Under rule 0 the seller code 7 in the last argument has no effect: table 0 is used, whose
  // version on 15 March is 2.
  EXPECT_EQ(est->ObtemNuTab(1, 20, data, 0, 0, 7), std::optional<int>(2));
  // Rule 1: the seller's table.
  dm->ChavesDV.RegraTabela = 1;
  // The query simply hands the seller code back as the table code. Seller 7 leads to table 7,
  // whose version in force is 5.
  dm->ChavesDV.RegraTabelaSql = QStringLiteral("SELECT DISTINCT CODTAB FROM TGFTAB WHERE CODTAB = :CODVEND");
  EXPECT_EQ(est->ObtemNuTab(1, 20, data, 0, 0, 7), std::optional<int>(5));
  // Rule 9: the partner's table, with the company as its second value.
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODTAB) VALUES (20, 'CLIENTE', 7)"));
  dm->ChavesDV.RegraTabela = 9;
  // Comparing :CODEMP with 1 makes the company decide whether a row comes back. Company 1 finds
  // the partner's table 7, and company 2 finds nothing. The line break inside the text shows that
  // a query over several lines is accepted.
  dm->ChavesDV.RegraTabelaSql =
      QStringLiteral("SELECT CODTAB FROM TGFPAR\nWHERE CODPARC = :CODPARC AND :CODEMP = 1");
  EXPECT_EQ(est->ObtemNuTab(1, 20, data, 0, 0, 0), std::optional<int>(5));
  EXPECT_EQ(est->ObtemNuTab(2, 20, data, 0, 0, 0), std::optional<int>(2)) << "no row: table 0";
  // Rule 7 with an empty rule query: no version.
  dm->ChavesDV.RegraTabela = 7;
  dm->ChavesDV.RegraTabelaSql =
      QStringLiteral("SELECT CODTAB FROM TGFPAR WHERE CODPARC = :CODTIPVENDA AND CODPARC = :CODVEND");
  EXPECT_EQ(est->ObtemNuTab(1, 20, data, 0, 3, 4), std::nullopt);
}

// The rule query is text taken from the settings, so it is checked before it runs. The texts tried
// are a DELETE, a SELECT followed by a second statement, an UPDATE and an empty text, and each
// must end in the same message.
TEST_P(TabelasPreco, RuleQueryRunsOnlyAsOneReadOnlySelect) {
  Versao(1, 0, D(2024, 1, 1));
  dm->ChavesDV.RegraTabela = 2;
  // The second text begins with SELECT, so a look at the first word alone would let it through.
  // The UPDATE would hit version 1, because the partner passed below is 1.
  for (const char* sql : {"DELETE FROM TGFTAB WHERE CODTAB = :CODPARC",
                          "SELECT 0 AS CODTAB; DELETE FROM TGFTAB",
                          "UPDATE TGFTAB SET CODTAB = 9 WHERE NUTAB = :CODPARC", ""}) {
    dm->ChavesDV.RegraTabelaSql = QString::fromLatin1(sql);
    EXPECT_EQ(dvtest::MensagemDe([&] { est->ObtemNuTab(1, 1, D(2024, 3, 1), 0, 0, 0); }),
              QStringLiteral("A consulta da regra de tabela de preço deve ser um único SELECT."))
        << sql;
  }
  // The message alone does not prove that nothing ran. Had the second text's DELETE run, the row
  // would be gone, and had the UPDATE run, the table code would read 9 instead of 0.
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODTAB FROM TGFTAB WHERE NUTAB = 1")};
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Fields(0).AsInteger(), 0) << "the table was not touched";
}

// The note engine answering that operation type 50 is listed.
class NumeracaoListada : public TdmNumeracao {
 public:
  using TdmNumeracao::TdmNumeracao;
  // Replaces the real answer, so the test needs no setup of operation types: 50 is listed, and 51
  // or another is not.
  bool TOPListadaSPDSemFat(int codTipOper) override { return codTipOper == 50; }
};

TEST_P(TabelasPreco, OrderWithPartnerPriceOnlyForListedOrdersUnderRuleNine) {
  RegistroDmNumeracao::Registra([] { return new NumeracaoListada(); });
  struct Restaura {
    ~Restaura() { RegistroDmNumeracao::Registra({}); }
  } restaura;
  // Three conditions must hold together: rule 9, movement type P and a listed operation type. Each
  // refusal below breaks just one of them.
  dm->ChavesDV.RegraTabela = 9;
  EXPECT_TRUE(est->PedidoComPrecoParceiro(QStringLiteral("P"), 50));
  EXPECT_FALSE(est->PedidoComPrecoParceiro(QStringLiteral("P"), 51));
  EXPECT_FALSE(est->PedidoComPrecoParceiro(QStringLiteral("V"), 50));
  dm->ChavesDV.RegraTabela = 8;
  EXPECT_FALSE(est->PedidoComPrecoParceiro(QStringLiteral("P"), 50));
}

DV_DB_TEST_SUITE(TabelasPreco);

// ---- currency quotes -----------------------------------------------------------------------

class Moedas : public ModuloComercial {
 protected:
  // One quote of a currency on one day. Days without a row are what the inexact rule has to
  // bridge.
  void Cotacao(int moeda, TDateTime data, double valor) {
    Exec(QStringLiteral("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO) VALUES (:M, :D, :C)"),
         {{QStringLiteral("M"), {moeda}}, {QStringLiteral("D"), Data(data)}, {QStringLiteral("C"), {valor}}});
  }
};

// The parameter PROCMOEINEX says what to do on a day without a quote: 0 takes the last earlier
// one, 1 the next later one, and 2 the average of both or the only one there is. With 3 the result
// is 0, meaning no quote.
TEST_P(Moedas, MissingQuoteTakenByTheInexactRule) {
  Cotacao(2, D(2024, 3, 1), 5.0);
  Cotacao(2, D(2024, 3, 10), 6.0);
  const struct {
    int inexata;
    TDateTime data;
    double cotacao;
  } casos[] = {
      {0, D(2024, 3, 1), 5.0},   {1, D(2024, 3, 1), 5.0},  // the day's own quote
      {0, D(2024, 3, 5), 5.0},   {1, D(2024, 3, 5), 6.0},   {2, D(2024, 3, 5), 5.5},
      {2, D(2024, 2, 20), 5.0},  // only a later one
      {2, D(2024, 3, 20), 6.0},  // only an earlier one
      {0, D(2024, 2, 20), 0.0},  {3, D(2024, 3, 5), 0.0},
  };
  for (const auto& c : casos) {
    Par("PROCMOEINEX", QVariant(c.inexata));
    // Starts at -1 so that an expected 0.0 proves the call wrote to the variable. An initial 0
    // would hide a call that left it alone.
    double cotacao = -1;
    const double convertido = est->ConverteMoeda(2, cotacao, 10.0, c.data);
    EXPECT_DOUBLE_EQ(cotacao, c.cotacao) << c.inexata << " " << c.data;
    EXPECT_DOUBLE_EQ(convertido, c.cotacao == 0 ? 10.0 : 10.0 * c.cotacao) << "no quote: the value unchanged";
    EXPECT_DOUBLE_EQ(est->CotacaoMoeda(2, c.data), c.cotacao);
  }
  double cotacao = -1;
  EXPECT_DOUBLE_EQ(est->ConverteMoeda(3, cotacao, 10.0, D(2024, 3, 5)), 10.0) << "a currency without quotes";
  EXPECT_DOUBLE_EQ(cotacao, 0.0);
}

// PROCMOE replaces the date asked for before the quote is looked up: 3 takes the first day of the
// server's month, 4 its last day, and 1 keeps the date given.
TEST_P(Moedas, QuoteDateRuleUsesTheServerMonth) {
  const TDateTime hoje = dm->DataServidor();
  Cotacao(2, PrimeiroDiaMes(hoje), 4.0);
  Cotacao(2, UltimoDiaMes(hoje), 4.5);
  Par("PROCMOEINEX", QVariant(9));  // no fallback: only the exact day counts
  Par("PROCMOE", QVariant(3));
  // No quote exists for January 2001, and the fallback is off. A result of 4.0 can therefore only
  // come from the first day of the current month.
  EXPECT_DOUBLE_EQ(est->CotacaoMoeda(2, D(2001, 1, 15)), 4.0);
  Par("PROCMOE", QVariant(4));
  EXPECT_DOUBLE_EQ(est->CotacaoMoeda(2, D(2001, 1, 15)), 4.5);
  Par("PROCMOE", QVariant(1));
  EXPECT_DOUBLE_EQ(est->CotacaoMoeda(2, PrimeiroDiaMes(hoje)), 4.0) << "a given date kept";
}

// The value is divided by the quote of the date it comes from and multiplied by the quote of the
// date it goes to. The target date is the argument that comes first.
TEST_P(Moedas, ValueCarriedBetweenDatesByTheirQuotes) {
  Cotacao(2, D(2024, 3, 1), 5.0);
  Cotacao(2, D(2024, 3, 10), 6.0);
  EXPECT_DOUBLE_EQ(est->AtualizaValorMoeda(0, D(2024, 3, 10), D(2024, 3, 1), 100.0), 100.0) << "currency 0";
  // From 1 March at 5.0 to 10 March at 6.0: 100.00 / 5.0 x 6.0 = 120.00.
  EXPECT_DOUBLE_EQ(est->AtualizaValorMoeda(2, D(2024, 3, 10), D(2024, 3, 1), 100.0), 120.0);
  // Here a missing quote raises an error, whereas ConverteMoeda leaves the value unchanged. The
  // message names the date the value comes from, written day first: 05/02/2024 is 5 February.
  EXPECT_EQ(dvtest::MensagemDe([&] { est->AtualizaValorMoeda(3, D(2024, 3, 10), D(2024, 2, 5), 100.0); }),
            QStringLiteral("Valor para conversão de moeda na data \"05/02/2024\" não foi encontrado."));
}

DV_DB_TEST_SUITE(Moedas);

// ---- costs ---------------------------------------------------------------------------------

class Custos : public ModuloComercial {
 protected:
  // Costs base + 1 (CUSREP) to base + 8 (CUSVARIAVEL) in the letters' order.
  void Custo(int emp, TDateTime quando, int base) {
    QStringList v;
    // Each cost column gets its own number, so a letter that reads the wrong column fails. With
    // base 10 the columns run from 11 to 18.
    for (int i = 1; i <= 8; ++i) v << QString::number(base + i);
    Exec(QStringLiteral("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSREP, ENTRADACOMICMS, "
                        "CUSMED, CUSMEDICM, CUSGER, CUSSEMICM, ENTRADASEMICMS, CUSVARIAVEL) "
                        "VALUES (1, :E, 0, ' ', :D, %1)")
             .arg(v.join(QStringLiteral(", "))),
         {{QStringLiteral("E"), {emp}}, {QStringLiteral("D"), DataHora(quando)}});
  }
};

// A letter chooses the column, and the newest row by DTATUAL chooses the record. An unknown
// letter, X, costs 0.
TEST_P(Custos, CostOfEachLetterFromTheNewestRowUnderTheKeying) {
  Custo(1, D(2024, 1, 1), 0);
  Custo(1, D(2024, 2, 1), 10);  // the newest row of company 1
  Custo(2, D(2024, 3, 1), 20);
  const struct {
    const char* letra;
    double valor;
  } casos[] = {{"R", 11}, {"E", 12}, {"G", 13}, {"M", 14}, {"L", 15}, {"Z", 16}, {"S", 17}, {"V", 18}, {"X", 0}};
  // Company 2 is asked for and even has a newer row, with 21 for R. While costs are not kept per
  // company, the row of company 1 answers with 11.
  for (const auto& c : casos)
    EXPECT_DOUBLE_EQ(est->CustoProduto(QString::fromLatin1(c.letra), QString(), 1, 0, 2), c.valor)
        << c.letra << ": costs not per company read company 1";
  EXPECT_DOUBLE_EQ(est->CustoProduto(QStringLiteral("R"), QString(), 2, 0, 1), 0) << "no row";
  EXPECT_EQ(est->EmpresaCusto(2), 1);
  Par("CUSTOPOREMP", QStringLiteral("S"));
  EXPECT_EQ(est->EmpresaCusto(2), 2);
  EXPECT_DOUBLE_EQ(est->CustoProduto(QStringLiteral("R"), QString(), 1, 0, 2), 21);
  // Once costs are per company, company 3 has no row and gets 0: there is no falling back to
  // company 1.
  EXPECT_DOUBLE_EQ(est->CustoProduto(QStringLiteral("R"), QString(), 1, 0, 3), 0);
}

// The cost type in the parameter is turned into a column name, which the goals cost is then read
// from. Type 4 is CUSMEDICM, the fourth cost, so base 10 gives 14.
TEST_P(Custos, GoalsCostColumnFromItsCostType) {
  Custo(1, D(2024, 2, 1), 10);
  Par("KEP-TIPOCUSTO", QVariant(4));
  EXPECT_EQ(est->CampoCustoMetas(), QStringLiteral("CUSMEDICM"));
  EXPECT_DOUBLE_EQ(est->CustoMetas(1, 0, QString(), 1), 14);
  Par("KEP-TIPOCUSTO", QVariant(6));
  EXPECT_EQ(est->CampoCustoMetas(), QStringLiteral("CUSMEDICM")) << "kept for the life of the module";
  // The column is remembered per object, so a change of the parameter is only seen by a module
  // created afterwards.
  TDmEstComercial outro(*dm);
  EXPECT_EQ(outro.CampoCustoMetas(), QStringLiteral("ENTRADACOMICMS"));
  Par("KEP-TIPOCUSTO", QVariant(7));
  TDmEstComercial semTipo(*dm);
  EXPECT_EQ(semTipo.CampoCustoMetas(), QString());
  // Type 7 has no column, so the name is empty and the cost is 0 rather than an error.
  EXPECT_DOUBLE_EQ(semTipo.CustoMetas(1, 0, QString(), 1), 0);
}

DV_DB_TEST_SUITE(Custos);

// ---- ICMS rate rows, references and alternative units ----------------------------------------

class CadastrosPreco : public ModuloComercial {};

// A rate row applies only if both of its restrictions fit the product, its group, its ICMS groups
// or the city. TGFPRI then gives each pair of restriction types its place in the list.
TEST_P(CadastrosPreco, InternalRatesMatchBothRestrictionsInPriorityOrder) {
  Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, GRUPOICMS) VALUES (10, 'G', 77)"));
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, GRUPOICMS) VALUES (1, 'P', 10, 55)"));
  for (const char* pri : {"('P', 'S', 1)", "('G', 'S', 3)", "('S', 'S', 9)", "('I', 'C', 2)", "('J', 'S', 4)"})
    Exec(QStringLiteral("INSERT INTO TGFPRI (TIPRESTRICAO, TIPRESTRICAO2, PRIORIDADE) VALUES ") + QLatin1String(pri));
  // The same state is stored as origin and destination, which makes the rate internal.
  // CODOBSPADRAO 3 and REPREDBASE S are the same in each row and are checked on the first result.
  auto icm = [&](int uf, const char* tip, int cod, const char* tip2, int cod2, double aliq) {
    Exec(QStringLiteral("INSERT INTO TGFICM (CODUFORIG, CODUFDEST, TIPRESTRICAO, CODRESTRICAO, TIPRESTRICAO2, "
                        "CODRESTRICAO2, CODTRIB, ALIQUOTA, CODOBSPADRAO, REPREDBASE) "
                        "VALUES (:U, :U, :T, :C, :T2, :C2, 0, :A, 3, 'S')"),
         {{QStringLiteral("U"), {uf}},
          {QStringLiteral("T"), {QString::fromLatin1(tip)}},
          {QStringLiteral("C"), {cod}},
          {QStringLiteral("T2"), {QString::fromLatin1(tip2)}},
          {QStringLiteral("C2"), {cod2}},
          {QStringLiteral("A"), {aliq}}});
  };
  // The rows go in with the least urgent first, so insertion order cannot pass for priority order.
  icm(35, "S", 0, "S", 0, 18);
  icm(35, "G", 10, "S", 0, 12);
  icm(35, "P", 1, "S", 0, 7);
  icm(35, "P", 2, "S", 0, 99);    // another product
  icm(35, "I", 55, "C", 100, 4);  // product ICMS group and the city
  icm(35, "I", 55, "C", 101, 98);  // another city
  icm(35, "J", 77, "S", 0, 5);    // the group's ICMS group
  icm(41, "S", 0, "S", 0, 17);    // another state
  auto aliquotas = [&](const QString& uf) {
    QList<double> r;
    for (const auto& a : est->AbreAliquotaInterna(uf, 1, 100, 10)) r << a.Aliq;
    return r;
  };
  // By priority: product (1) gives 7, ICMS group with city (2) gives 4, product group (3) gives
  // 12, the group's ICMS group (4) gives 5, and the general row (9) gives 18. The 99, 98 and 17 of
  // the other product, city and state must not appear.
  const QList<double> esperado{7, 4, 12, 5, 18};
  EXPECT_EQ(aliquotas(QStringLiteral("SP")), esperado) << "state by its letters";
  EXPECT_EQ(aliquotas(QStringLiteral("35")), esperado) << "state by its code";
  const auto linhas = est->AbreAliquotaInterna(QStringLiteral("SP"), 1, 100, 10);
  ASSERT_FALSE(linhas.isEmpty());
  EXPECT_EQ(linhas.first().Prioridade, 1);
  EXPECT_EQ(linhas.first().CodObs, 3);
  EXPECT_EQ(linhas.first().RepRedBase, QStringLiteral("S"));
  EXPECT_TRUE(est->queAliq->Active()) << "left open for the caller";
}

// Two products share one reference. Product 8 is inserted first, yet 5 is expected: the lowest
// code wins. A reference nobody has gives 0.
TEST_P(CadastrosPreco, ProductOfAReference) {
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA) VALUES (8, 'B', 'REF-1')"));
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA) VALUES (5, 'A', 'REF-1')"));
  EXPECT_EQ(est->ProdutoPorReferencia(QStringLiteral("REF-1")), 5);
  EXPECT_EQ(est->ProdutoPorReferencia(QStringLiteral("REF-2")), 0);
  // The quote is part of the text searched for. If it ended the literal, the condition would match
  // a product and the answer would not be 0.
  EXPECT_EQ(est->ProdutoPorReferencia(QStringLiteral("' OR 1=1 --")), 0);
}

// The search tries the row of the lot itself and, only if there is none, the row with the blank
// lot. Whether the unit is active is judged afterwards, on the row found.
TEST_P(CadastrosPreco, AlternativeUnitOfTheLotElseOfAnyLot) {
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL) VALUES (1, 'P', 'UN')"));
  auto voa = [&](const char* vol, const char* lote, double qtd, const char* ativo) {
    Exec(QStringLiteral("INSERT INTO TGFVOA (CODPROD, CODVOL, CONTROLE, QUANTIDADE, DIVIDEMULTIPLICA, MULTIPVLR, "
                        "ATIVO) VALUES (1, :V, :L, :Q, 'D', 2, :A)"),
         {{QStringLiteral("V"), {QString::fromLatin1(vol)}},
          {QStringLiteral("L"), {QString::fromLatin1(lote)}},
          {QStringLiteral("Q"), {qtd}},
          {QStringLiteral("A"), {QString::fromLatin1(ativo)}}});
  };
  voa("CX", " ", 12, "S");
  voa("CX", "L1", 10, "S");
  voa("FD", "L1", 6, "N");
  voa("FD", " ", 24, "S");
  const struct {
    const char* vol;
    const char* lote;
    double quantidade;  // 0: none
  } casos[] = {{"CX", "L1", 10}, {"CX", "L2", 12}, {"CX", "", 12}, {"FD", "L1", 0}, {"PC", "L1", 0}};
  for (const auto& c : casos) {
    const auto u = est->LocalizaVolumeAlternativo(1, QString::fromLatin1(c.vol), QString::fromLatin1(c.lote));
    EXPECT_EQ(u ? u->Quantidade : 0, c.quantidade) << c.vol << "/" << c.lote;
    if (u) EXPECT_DOUBLE_EQ(u->MultipVlr, 2);
  }
  // The inactive unit of the lot stays current: it is not passed over for
  // the unit of any lot.
  est->LocalizaVolumeAlternativo(1, QStringLiteral("FD"), QStringLiteral("L1"));
  ASSERT_FALSE(est->queTGFVolAlt->IsEmpty());
  EXPECT_EQ(est->queTGFVolAlt->FieldByName(QStringLiteral("ATIVO")).AsString(), QStringLiteral("N"));
  EXPECT_EQ(est->UnidadeProduto(1), QStringLiteral("UN"));
  const auto primeiro = est->PrimeiroVolumeAlternativo(1);
  ASSERT_TRUE(primeiro.has_value());
  EXPECT_EQ(primeiro->DivideMultiplica, QStringLiteral("D"));
  // No alternative unit is stored for product 2, so the optional comes back empty and must be
  // tested before it is used.
  EXPECT_FALSE(est->PrimeiroVolumeAlternativo(2).has_value());
}

DV_DB_TEST_SUITE(CadastrosPreco);

}  // namespace
