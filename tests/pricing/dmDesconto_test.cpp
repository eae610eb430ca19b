// Discount rules of sales: which rule a search finds, the discount it gives,
// quantity steps, bonuses and promotions by company and location.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "pricing/dmDesconto.h"
#include "pricing/dmProd.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using DesBinds = QList<QPair<QString, db::BoundValue>>;
// Top writes this as the version date of an operation type and Nota as the one its header refers
// to; the two must stay equal for a note to match its type.
const QDateTime kDesDhTop(QDate(2020, 1, 1), QTime(0, 0));
// Likewise for negotiation types: the version rows and the argument of the quantity search share
// it.
const QDateTime kDesDhTpv(QDate(2024, 1, 1), QTime(8, 0));

// Day first, as the tests write dates; EncodeDate takes the year first.
TDateTime Dia(int d, int m, int a = 2024) { return os::EncodeDate(a, m, d); }

// Picks the bind type from the type of the C++ value, so a literal matters: 15.0 binds as Float,
// 15 as Integer. A QDateTime would fall through to String, which is why Top and Nota pair theirs
// with FieldType::DateTime by hand.
db::BoundValue DesValor(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
      return {v, db::FieldType::Integer};
    case QMetaType::Double:
      return {v, db::FieldType::Float};
    case QMetaType::QDate:
      return {v, db::FieldType::Date};
    default:
      return {v, db::FieldType::String};
  }
}

// Sales discount rules in TGFDES against a small set of products, partners and sellers. Tests
// insert rules with Regra and query them through a TdmDesconto of their own. That module keeps its
// last search open, so a test that changes rules needs a new module or other search parameters to
// see them.
class DescontoTaxesE2E : public DmTSITest {
 protected:
  // Products 1 and 2 share a group and 3 is a service. Partner 10 is on price table 0 and 11 on
  // table 4, each with a group; 12 has no TGFCPL row and so no group. Seller 7 has a group, 8 has
  // none.
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, GRUPODESCPROD) VALUES (1, 'ARROZ', 'CEREAIS')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, GRUPODESCPROD) VALUES (2, 'FEIJAO', 'CEREAIS')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD) VALUES (3, 'FRETE', 'S')");
    // DESCFIN 3 is the partner discount that the bonus test subtracts from the rule's percentage.
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODTAB, DESCFIN) VALUES (10, 'MERCADO', 0, 3)");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODTAB) VALUES (11, 'ATACADO', 4)");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (12, 'SEM COMPLEMENTO')");
    Exec("INSERT INTO TGFCPL (CODPARC, GRUPODESCPARC) VALUES (10, 'VAREJO')");
    Exec("INSERT INTO TGFCPL (CODPARC, GRUPODESCPARC) VALUES (11, 'ATACADO')");
    Exec("INSERT INTO TGFVEN (CODVEND, GRUPODESCVEND) VALUES (7, 'INTERNOS')");
    Exec("INSERT INTO TGFVEN (CODVEND) VALUES (8)");
  }
  void Exec(const char* sql, const DesBinds& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  // A rule valid through March 2024 for product 1 and anyone, with the
  // columns given replacing those defaults.
  void Regra(const QVariantMap& colunas) {
    // A rule for a product group has to pass CODPROD 0, or the default product 1 stays in it.
    QVariantMap c{{"DTINICIAL", QDate(2024, 3, 1)}, {"DTFINAL", QDate(2024, 3, 31)}, {"CODPROD", 1}};
    for (auto it = colunas.begin(); it != colunas.end(); ++it) c[it.key()] = it.value();
    QStringList nomes, marcas;
    DesBinds p;
    // Names, markers and binds are filled in one pass over the map, so they cannot get out of
    // step.
    for (auto it = c.begin(); it != c.end(); ++it) {
      nomes << it.key();
      marcas << QLatin1Char(':') + it.key();
      p << qMakePair(it.key(), DesValor(it.value()));
    }
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFDES (%1) VALUES (%2)").arg(nomes.join(','), marcas.join(',')), p);
  }
  // Stock counts per company, product and location; the tests vary the location to show that the
  // rule's own is the one checked.
  void Estoque(int codEmp, int codProd, int codLocal, double estoque) {
    Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, ESTOQUE) VALUES (:E, :P, :L, :Q)",
         {{"E", DesValor(codEmp)}, {"P", DesValor(codProd)}, {"L", DesValor(codLocal)}, {"Q", DesValor(estoque)}});
  }
  // NUPROMOCAO of the rule a sale search finds (rules carry it as their tag).
  int Regra1(int codParc, int codProd, int codVend, bool semLocal, int codLocal, int codEmp, TDateTime data) {
    // A fresh module for each call, since an open search would answer with the rules of the case
    // before. The location the search writes back ends in the by-value parameter and is dropped.
    TdmDesconto d(*dm);
    return d.PromocaoAplicavel(codParc, codProd, codVend, semLocal, codLocal, codEmp, data);
  }
  // An order (note 1, partner 10, 15/03) with an item of 1,000.00 and a bonus
  // rule of 15 %.
  void PreparaBonificacao() {
    // Type 100 is the order's and 200, with BONIFICACAO 'S', that of the bonus notes. Both must
    // exist before notes refer to them.
    Top(100, "N");
    Top(200, "S");
    Nota(1, 100, 10, QDate(2024, 3, 15), 1000);
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT) "
         "VALUES (1, 1, 1, 1, 10, 100, 1000)");
    Regra({{"PERCDESCBONIF", 15.0}});
  }
  void Top(int codTop, const char* bonif) {
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, BONIFICACAO) VALUES (:T, :D, 'P', :B)",
         {{"T", DesValor(codTop)}, {"D", {kDesDhTop, db::FieldType::DateTime}}, {"B", DesValor(bonif)}});
  }
  // Each note is of company 1 and movement 'P'; bonus and order differ by operation type alone.
  void Nota(qint64 nuNota, int codTop, int codParc, QDate dtNeg, double vlrNota) {
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, DTNEG, VLRNOTA) "
         "VALUES (:N, 1, :T, :D, 'P', :P, :DN, :V)",
         {{"N", DesValor(nuNota)}, {"T", DesValor(codTop)}, {"D", {kDesDhTop, db::FieldType::DateTime}},
          {"P", DesValor(codParc)}, {"DN", DesValor(dtNeg)}, {"V", DesValor(vlrNota)}});
  }
  // Links item 1 of a note to item 1 of its origin, the path by which a bonus finds the order it
  // draws on.
  void Liga(qint64 nuNota, qint64 origem) {
    Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (:N, 1, :O, 1)",
         {{"N", DesValor(nuNota)}, {"O", DesValor(origem)}});
  }
  // Promotion 5 through March 2024: product 1 at companies 1 and 3, every
  // location, negotiation types 20 and 21, 12.5 % off.
  void PreparaPromocao() {
    Exec("INSERT INTO TGFPROM (CODPROMO, DTINICIAL, DTFINAL, ATIVO) VALUES (5, :I, :F, 'S')",
         {{"I", DesValor(QDate(2024, 3, 1))}, {"F", DesValor(QDate(2024, 3, 31))}});
    // All three amounts are filled, 12.5 %, price 7 and 3.00 off, so that the result tells which
    // one TIPO selected.
    Exec("INSERT INTO TGFPROI (CODPROMO, CODPROD, LISEMPRESA, LISLOCAL, LISTIPNEG, TIPO, PERCENTUAL, PRECOPROM, VLRDESC) "
         "VALUES (5, 1, '1,3', 'TODOS', '20,21', 'D', 12.5, 7, 3)");
  }
  // "applies code price of-the-type" of a promotion query.
  QString Promo(const char* tipMov, int codEmp, int codLocal, int tipNeg, double preco, TDateTime data = Dia(15, 3),
                int codProd = 1) {
    TdmDesconto d(*dm);
    // Start values that no expected answer contains: "0 0 0 0" then proves that a promotion that
    // does not apply clears all its outputs.
    int codPromo = -1;
    double precoPromo = -1;
    bool doTipo = true;
    const bool aplica = d.PromocaoEmpresaLocal(QString::fromLatin1(tipMov), codProd, data, codEmp, codLocal, tipNeg,
                                               preco, codPromo, precoPromo, doTipo);
    return QStringLiteral("%1 %2 %3 %4").arg(aplica ? 1 : 0).arg(codPromo).arg(precoPromo).arg(doTipo ? 1 : 0);
  }
};

TEST_P(DescontoTaxesE2E, TheMostRecentAndMostSpecificRuleIsTheRuleOfTheSearch) {
  // Each case lists the rules to insert and the tag of the one that must win.
  const struct {
    const char* caso;
    QList<QVariantMap> regras;
    int codParc, codProd, codVend, codLocal, codEmp;
    // Stands after the numbers here but before the location in the call of Regra1.
    bool semLocal;
    // 0 means that no rule was found.
    int esperado;
  } casos[] = {
      {"10/03 beats 01/03",
       {{{"CODPARC", 10}, {"NUPROMOCAO", 1}},
        {{"CODPARC", 10}, {"DTINICIAL", QDate(2024, 3, 10)}, {"NUPROMOCAO", 2}}},
       10, 1, 0, 0, 1, false, 2},
      {"a rule not yet valid does not match",
       {{{"CODPARC", 10}, {"NUPROMOCAO", 1}}, {{"CODPARC", 10}, {"DTINICIAL", QDate(2024, 3, 16)}, {"NUPROMOCAO", 2}}},
       10, 1, 0, 0, 1, false, 1},
      {"the product before its group",
       {{{"CODPROD", 0}, {"GRUPODESCPROD", "CEREAIS"}, {"NUPROMOCAO", 1}}, {{"NUPROMOCAO", 2}}},
       0, 1, 0, 0, 1, false, 2},
      {"the group serves the other products of it",
       {{{"CODPROD", 0}, {"GRUPODESCPROD", "CEREAIS"}, {"NUPROMOCAO", 1}}, {{"NUPROMOCAO", 2}}},
       0, 2, 0, 0, 1, false, 1},
      {"the partner before its group, the group before nobody",
       {{{"NUPROMOCAO", 1}}, {{"GRUPODESCPARC", "VAREJO"}, {"NUPROMOCAO", 2}}, {{"CODPARC", 10}, {"NUPROMOCAO", 3}}},
       10, 1, 0, 0, 1, false, 3},
      {"a partner group before a rule for nobody",
       {{{"NUPROMOCAO", 1}}, {{"GRUPODESCPARC", "VAREJO"}, {"NUPROMOCAO", 2}}},
       10, 1, 0, 0, 1, false, 2},
      {"another partner's group does not match",
       {{{"NUPROMOCAO", 1}}, {{"GRUPODESCPARC", "ATACADO"}, {"NUPROMOCAO", 2}}},
       10, 1, 0, 0, 1, false, 1},
      {"a partner without a group matches no group rule",
       {{{"NUPROMOCAO", 1}}, {{"GRUPODESCPARC", ""}, {"NUPROMOCAO", 2}}},
       12, 1, 0, 0, 1, false, 1},
      {"the seller's group",
       {{{"NUPROMOCAO", 1}}, {{"GRUPODESCVEND", "INTERNOS"}, {"NUPROMOCAO", 2}}},
       12, 1, 7, 0, 1, false, 2},
      {"the seller before a seller group",
       {{{"GRUPODESCVEND", "INTERNOS"}, {"NUPROMOCAO", 1}}, {{"CODVEND", 7}, {"NUPROMOCAO", 2}}},
       12, 1, 7, 0, 1, false, 2},
      {"a seller group rule needs a seller of the group",
       {{{"NUPROMOCAO", 1}}, {{"GRUPODESCVEND", "INTERNOS"}, {"NUPROMOCAO", 2}}},
       12, 1, 8, 0, 1, false, 1},
      {"the company before every company; another company does not match",
       {{{"NUPROMOCAO", 1}}, {{"CODEMP", 1}, {"NUPROMOCAO", 2}}, {{"CODEMP", 2}, {"NUPROMOCAO", 3}}},
       10, 1, 0, 0, 1, false, 2},
      {"a sale at a location sees that location and location 0 only",
       {{{"NUPROMOCAO", 1}}, {{"CODLOCAL", 5}, {"NUPROMOCAO", 2}}},
       10, 1, 0, 6, 1, false, 1},
      {"the location before every location",
       {{{"NUPROMOCAO", 1}}, {{"CODLOCAL", 5}, {"NUPROMOCAO", 2}}},
       10, 1, 0, 5, 1, false, 2},
      {"a location-free sale sees every location",
       {{{"NUPROMOCAO", 1}}, {{"CODLOCAL", 5}, {"NUPROMOCAO", 2}}},
       10, 1, 0, 6, 1, true, 2},
      {"nothing matches",
       {{{"CODPROD", 2}, {"NUPROMOCAO", 1}}},
       10, 1, 0, 0, 1, false, 0},
  };
  // The rules are emptied for each case; the search date is 15/03 throughout, so a rule from 16/03
  // is not yet valid.
  for (const auto& c : casos) {
    Exec("DELETE FROM TGFDES");
    for (const auto& r : c.regras) Regra(r);
    EXPECT_EQ(Regra1(c.codParc, c.codProd, c.codVend, c.semLocal, c.codLocal, c.codEmp, Dia(15, 3)), c.esperado)
        << c.caso;
  }
}

TEST_P(DescontoTaxesE2E, TheLocationFreeSearchGivesTheRuleLocation) {
  Regra({{"CODLOCAL", 5}, {"NUPROMOCAO", 9}, {"PERCENTUAL", 4.0}});
  TdmDesconto d(*dm);
  // Deliberately not the rule's location: the search bound to a location finds nothing and leaves
  // 6 in place, the free one finds the rule and replaces 6 with 5.
  int local = 6;
  EXPECT_EQ(d.PromocaoAplicavel(10, 1, 0, false, local, 1, Dia(15, 3)), 0);
  EXPECT_EQ(local, 6);
  EXPECT_EQ(d.PromocaoAplicavel(10, 1, 0, true, local, 1, Dia(15, 3)), 9);
  EXPECT_EQ(local, 5);
  // Its location has no stock: no discount; with stock there, the rule's.
  EXPECT_DOUBLE_EQ(d.PercentualDesconto(10, 1, 0, true, local, 10.0, 1, Dia(15, 3)), 0.0);
  // Stock at company 1 and location 5, exactly where the rule applies.
  Estoque(1, 1, 5, 3);
  // Reset, so that the 5 checked below must come from this call.
  local = 0;
  EXPECT_DOUBLE_EQ(d.PercentualDesconto(10, 1, 0, true, local, 10.0, 1, Dia(15, 3)), 4.0);
  EXPECT_EQ(local, 5);
}

TEST_P(DescontoTaxesE2E, PercentageIsTheLargestOfTheRules) {
  // Both ways of giving a discount on one rule: which one counts depends on the price, since 5.00
  // is 10 % of 50.00 but 3.33 % of 150.00.
  Regra({{"VLRDESC", 5.0}, {"PERCENTUAL", 3.0}});
  Regra({{"CODPARC", 10}, {"PERCENTUAL", 7.555}});
  TdmDesconto d(*dm);
  int local = 0;
  // 5.00 on 50.00 counts as 10 %; on a price of 0 the rule counts its 3 %.
  EXPECT_DOUBLE_EQ(d.PercentualDesconto(10, 1, 0, false, local, 50.0, 1, Dia(15, 3)), 10.0);
  // No percentage can be taken of a price of 0, so the 5.00 is left out and 7.555 wins, rounded to
  // 7.56.
  EXPECT_DOUBLE_EQ(d.PercentualDesconto(10, 1, 0, false, local, 0.0, 1, Dia(15, 3)), 7.56);
  EXPECT_DOUBLE_EQ(d.PercentualDesconto(10, 1, 0, false, local, 150.0, 1, Dia(15, 3)), 7.56);
  // 5.00 of 30.00 comes back unrounded, unlike the percentage of a rule, hence the tolerance.
  EXPECT_NEAR(d.PercentualDesconto(10, 1, 0, false, local, 30.0, 1, Dia(15, 3)), 16.666667, 1e-9);
  // 1 April is the day after the rules end.
  EXPECT_DOUBLE_EQ(d.PercentualDesconto(10, 1, 0, false, local, 50.0, 1, Dia(1, 4)), 0.0);
  // A partner on price table 4 is not served by rules of table 0.
  EXPECT_DOUBLE_EQ(d.PercentualDesconto(11, 1, 0, false, local, 50.0, 1, Dia(15, 3)), 0.0);
  // The table is that of the rule of the search; then every matching rule counts.
  Regra({{"CODPARC", 11}, {"CODTAB", 4}, {"PERCENTUAL", 2.0}});
  // A new module, so that no search opened before the new rule is reused.
  TdmDesconto outro(*dm);
  // Partner 11's own rule wins the search and settles table 4; the 3 % of the general rule then
  // beats its 2 %. The price of 0 keeps the 5.00 of that rule out of the comparison.
  EXPECT_DOUBLE_EQ(outro.PercentualDesconto(11, 1, 0, false, local, 0.0, 1, Dia(15, 3)), 3.0);
}

TEST_P(DescontoTaxesE2E, AnOpenSearchIsReusedOnlyForTheSameParameters) {
  Regra({{"PERCENTUAL", 3.0}});
  TdmDesconto d(*dm);
  int local = 0;
  EXPECT_DOUBLE_EQ(d.PercentualDesconto(10, 1, 0, false, local, 50.0, 1, Dia(15, 3)), 3.0);
  // Starts a day later than the first rule, so a new search would prefer it. The call below still
  // answers 3 % because nothing in its parameters changed.
  Regra({{"DTINICIAL", QDate(2024, 3, 2)}, {"PERCENTUAL", 5.0}});
  EXPECT_DOUBLE_EQ(d.PercentualDesconto(10, 1, 0, false, local, 50.0, 1, Dia(15, 3)), 3.0) << "same search";
  EXPECT_DOUBLE_EQ(d.PercentualDesconto(10, 1, 0, false, local, 50.0, 1, Dia(16, 3)), 5.0) << "another date";
}

TEST_P(DescontoTaxesE2E, QuantitySteps) {
  // DESCPROM 'Q' lets a negotiation type take quantity discounts, 'N' does not.
  Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCPROM) VALUES (1, :D, 'Q')", {{"D", {kDesDhTpv, db::FieldType::DateTime}}});
  Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCPROM) VALUES (2, :D, 'N')", {{"D", {kDesDhTpv, db::FieldType::DateTime}}});
  // The one rule with steps also has a table and a location, so the cases can miss on the table
  // and check the location returned.
  Regra({{"NUPROMOCAO", 40}, {"USADESCQTD", "S"}, {"CODTAB", 3}, {"CODLOCAL", 5}});
  Regra({{"CODPROD", 2}, {"NUPROMOCAO", 41}, {"USADESCQTD", "S"}});
  Regra({{"CODPARC", 10}, {"NUPROMOCAO", 42}, {"USADESCQTD", "N"}});
  // Inserted with the larger step first, so the search has to order them itself. QTDE is the upper
  // end of a step: 10 still gets 2 %, 10.5 already 5 %.
  Exec("INSERT INTO TGFDPQ (NUPROMOCAO, QTDE, PERCDESC) VALUES (40, 50, 5)");
  Exec("INSERT INTO TGFDPQ (NUPROMOCAO, QTDE, PERCDESC) VALUES (40, 10, 2)");
  // Must equal the DHALTER of the version rows, or the type would not be found.
  const TDateTime dh = os::FromQDateTime(kDesDhTpv);
  const struct {
    int promocao, tipVenda, tabela;
    double qtd;
    bool aplica;
    double perc;
  } casos[] = {
      {40, 1, -1, 5, true, 2},    {40, 1, 3, 10, true, 2},   {40, 1, 3, 10.5, true, 5},
      {40, 1, 3, 100, true, 5},   // past every step: the last
      {40, 1, 4, 5, false, 0},    // another table
      {40, 2, 3, 5, false, 0},    // the type version does not take quantity discounts
      {40, 1, 3, 5, true, 2},
      {41, 1, 4, 5, true, 0},     // no table on the rule, no steps: applies with 0 %
      {42, 1, -1, 5, false, 0},   // steps not used by the rule
      {0, 1, -1, 5, false, 0},    {99, 1, -1, 5, false, 0},
  };
  TdmDesconto d(*dm);
  for (const auto& c : casos) {
    // -1 shows that the percentage is written even where the discount does not apply.
    double perc = -1;
    int local = 0;
    EXPECT_EQ(d.DescontoPorQuantidade(c.promocao, c.tipVenda, dh, c.tabela, c.qtd, true, perc, local), c.aplica)
        << c.promocao << " " << c.qtd;
    EXPECT_DOUBLE_EQ(perc, c.perc) << c.promocao << " " << c.qtd;
    // The location comes back from rule 40 when it applies; otherwise it stays 0.
    EXPECT_EQ(local, c.aplica && c.promocao == 40 ? 5 : 0);
  }
}

TEST_P(DescontoTaxesE2E, PriceQuery) {
  // This rule and the next overlap on 15/03. The newer one is bound to company 1 and location 5,
  // the older one to no location.
  Regra({{"CODEMP", 1}, {"CODLOCAL", 5}, {"PERCENTUAL", 4.0}, {"VLRVENDA", 9.5}});
  Regra({{"DTINICIAL", QDate(2024, 2, 1)}, {"VLRDESC", 6.0}});
  Regra({{"CODPROD", 3}, {"VLRDESC", 1.25}});
  TdmDesconto d(*dm);
  // Left without values, so each query has to fill all three.
  double perc, desc, venda;
  // With the fourth argument true the query turns the rules into one percentage, the largest, and
  // leaves amount and price at 0.
  d.DescontoConsultaPreco(10, 1, false, true, 40.0, 1, Dia(15, 3), perc, desc, venda);
  EXPECT_DOUBLE_EQ(perc, 15.0);  // 6.00 of 40.00 beats 4 %
  EXPECT_DOUBLE_EQ(desc + venda, 0.0);
  // The query closes its rule search when done.
  EXPECT_FALSE(d.queRegras->Active());
  // The first rule needs stock at its company and location.
  d.DescontoConsultaPreco(10, 1, false, false, 40.0, 1, Dia(15, 3), perc, desc, venda);
  EXPECT_DOUBLE_EQ(perc + desc + venda, 0.0);
  Estoque(1, 1, 6, 8);
  d.DescontoConsultaPreco(10, 1, false, false, 40.0, 1, Dia(15, 3), perc, desc, venda);
  EXPECT_DOUBLE_EQ(perc + desc + venda, 0.0) << "stock at another location";
  // Now the rule's own location has stock, and its 4 % and price of 9.50 are returned as stored.
  Estoque(1, 1, 5, 2);
  d.DescontoConsultaPreco(10, 1, false, false, 40.0, 1, Dia(15, 3), perc, desc, venda);
  EXPECT_EQ(QStringLiteral("%1/%2/%3").arg(perc).arg(desc).arg(venda), QStringLiteral("4/0/9.5"));
  // "F" keeps to rules of location 0.
  d.DescontoConsultaPreco(10, 1, true, false, 40.0, 1, Dia(15, 3), perc, desc, venda);
  EXPECT_EQ(QStringLiteral("%1/%2/%3").arg(perc).arg(desc).arg(venda), QStringLiteral("0/6/0"));
  // A service needs no stock.
  d.DescontoConsultaPreco(10, 3, false, false, 40.0, 1, Dia(15, 3), perc, desc, venda);
  EXPECT_DOUBLE_EQ(desc, 1.25);
}

TEST_P(DescontoTaxesE2E, RuleCountIsReadOnceAndAFailureIsNotAnAnswer) {
  // Asked while the table is empty, this module keeps its "no" after a rule is added.
  TdmDesconto vazio(*dm);
  EXPECT_FALSE(vazio.ExisteDesconto());
  Regra({{"PERCENTUAL", 3.0}});
  EXPECT_FALSE(vazio.ExisteDesconto()) << "read once per module";
  TdmDesconto d(*dm);
  // Makes the count fail. The error has to reach the caller and must not be stored as "no
  // discounts".
  Exec("ALTER TABLE TGFDES RENAME TO TGFDES_FORA");
  EXPECT_FALSE(dvtest::MensagemDe([&] { d.ExisteDesconto(); }).isEmpty());
  // The name is put back before the second attempt; the same module then reads the count and finds
  // the rule.
  Exec("ALTER TABLE TGFDES_FORA RENAME TO TGFDES");
  EXPECT_TRUE(d.ExisteDesconto());
}

TEST_P(DescontoTaxesE2E, BonusNoteWithinItsOrigins) {
  PreparaBonificacao();
  TdmDesconto d(*dm);
  EXPECT_DOUBLE_EQ(d.PercentualBonificacao(10, 1, Dia(15, 3)), 15.0);
  // The rule covers March, so a date in April gives 0.
  EXPECT_DOUBLE_EQ(d.PercentualBonificacao(10, 1, Dia(15, 4)), 0.0);
  // 15 % less the partner's 3 % of 1,000.00: 120.00.
  Nota(2, 200, 10, QDate(2024, 3, 20), 120.00);
  Liga(2, 1);
  Liga(2, 2);  // a link inside the note itself is no origin
  // The limit itself is still allowed; the next check refuses one cent more.
  EXPECT_TRUE(d.ValidaBonificacao(2));
  Exec("UPDATE TGFCAB SET VLRNOTA = 120.01 WHERE NUNOTA = 2");
  EXPECT_FALSE(d.ValidaBonificacao(2));
  // Without a rule at the order's date nothing is allowed.
  Exec("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 1", {{"D", DesValor(QDate(2024, 4, 2))}});
  // Even one cent is too much now. The bonus note's own date, 20/03, is still within the rule, so
  // it is the order's date that counts.
  Exec("UPDATE TGFCAB SET VLRNOTA = 0.01 WHERE NUNOTA = 2");
  EXPECT_FALSE(d.ValidaBonificacao(2));
  // A second bonus of the same order is refused.
  Exec("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 1", {{"D", DesValor(QDate(2024, 3, 15))}});
  // 10.00 would fit within the 120.00, so what stops this note is that note 2 already draws on the
  // order. That raises an error, where an excess value just returns false.
  Nota(3, 200, 10, QDate(2024, 3, 21), 10.00);
  Liga(3, 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.ValidaBonificacao(3); }),
            QStringLiteral("Origem da Bonificação já usada em outra bonificação."));
}

TEST_P(DescontoTaxesE2E, PromotionByCompanyAndLocation) {
  PreparaPromocao();
  // 100.00 less 12.5 % is 87.5; the final 1 says that negotiation type 20 is on the promotion's
  // list.
  EXPECT_EQ(Promo("V", 3, 9, 20, 100.0), QStringLiteral("1 5 87.5 1"));
  EXPECT_EQ(Promo("V", 3, 9, 20, 9.99), QStringLiteral("1 5 8.74 1"));  // 12.5 % of 9.99 is 1.25 to the cent
  // Type 22 is not on the list "20,21", yet the promotion applies: the list decides the last flag
  // alone. Movement 'P' counts like 'V'.
  EXPECT_EQ(Promo("P", 1, 9, 22, 100.0), QStringLiteral("1 5 87.5 0"));
  EXPECT_EQ(Promo("V", 13, 9, 20, 100.0), QStringLiteral("0 0 0 0"));  // "1,3" is not 13
  // A purchase takes no sales promotion, and company 0 below matches no entry of the list.
  EXPECT_EQ(Promo("C", 3, 9, 20, 100.0), QStringLiteral("0 0 0 0"));
  EXPECT_EQ(Promo("V", 0, 9, 20, 100.0), QStringLiteral("0 0 0 0"));
  EXPECT_EQ(Promo("V", 3, 9, 20, 100.0, Dia(1, 4)), QStringLiteral("0 0 0 0"));
  // The date is the first day of the promotion, so it is product 2 that rules it out.
  EXPECT_EQ(Promo("V", 3, 9, 20, 100.0, Dia(1, 3), 2), QStringLiteral("0 0 0 0"));
  Exec("UPDATE TGFPROI SET LISLOCAL = '4'");
  EXPECT_EQ(Promo("V", 3, 9, 20, 100.0), QStringLiteral("0 0 0 0"));
  EXPECT_EQ(Promo("V", 3, 4, 20, 100.0), QStringLiteral("1 5 87.5 1"));
  // 'P' answers with the promotional price of 7, whatever the price passed in.
  Exec("UPDATE TGFPROI SET TIPO = 'P'");
  EXPECT_EQ(Promo("V", 3, 4, 20, 100.0), QStringLiteral("1 5 7 1"));
  // 'V' takes the fixed 3.00 off: 97 from 100.00.
  Exec("UPDATE TGFPROI SET TIPO = 'V'");
  EXPECT_EQ(Promo("V", 3, 4, 20, 100.0), QStringLiteral("1 5 97 1"));
  EXPECT_EQ(Promo("V", 3, 4, 20, 2.0), QStringLiteral("1 5 0 1"));  // never below 0
  // A promotion without an end lasts until now, not into the future.
  Exec("UPDATE TGFPROM SET DTFINAL = NULL");
  // The same date was refused above while the promotion ended on 31/03.
  EXPECT_EQ(Promo("V", 3, 4, 20, 100.0, Dia(1, 4)), QStringLiteral("1 5 97 1"));
  EXPECT_EQ(Promo("V", 3, 4, 20, 100.0, os::Date() + 30), QStringLiteral("0 0 0 0"));
  // An inactive promotion does not apply.
  Exec("UPDATE TGFPROM SET ATIVO = 'N'");
  EXPECT_EQ(Promo("V", 3, 4, 20, 100.0), QStringLiteral("0 0 0 0"));
}

TEST_P(DescontoTaxesE2E, NegotiationTypeMayNotEnterOrLeaveAPromotion) {
  PreparaPromocao();
  TdmDesconto d(*dm);
  const QString msg =
      QStringLiteral("Tipo de negociação não pode ser trocado por causa do desconto promocional por empresa/local.");
  // A change is refused when exactly one of the two types is on the list "20,21". 30 to 20 enters
  // and 20 to 30 leaves; 20 to 21 stays inside and 30 to 31 outside. Company 13 and movement 'C'
  // have no promotion, so the same 30 to 20 passes.
  const struct {
    const char* tipMov;
    int codEmp, anterior, novo;
    bool recusa;
  } casos[] = {
      {"V", 1, 30, 20, true},  {"P", 3, 20, 30, true},  {"V", 1, 20, 21, false}, {"V", 1, 30, 31, false},
      {"V", 13, 30, 20, false}, {"C", 1, 30, 20, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(dvtest::MensagemDe([&] {
                d.ValidaTrocaTipoNegociacao(QString::fromLatin1(c.tipMov), c.codEmp, Dia(15, 3), c.anterior, c.novo);
              }),
              c.recusa ? msg : QString())
        << c.tipMov << c.codEmp << " " << c.anterior << "->" << c.novo;
  // After the promotion has ended, the change refused in the first case is free.
  EXPECT_TRUE(dvtest::MensagemDe([&] { d.ValidaTrocaTipoNegociacao(QStringLiteral("V"), 1, Dia(1, 4), 30, 20); }).isEmpty());
}

TEST_P(DescontoTaxesE2E, PriceTableVersionInForceToday) {
  // Dates are counted from the server's day, so the version that starts today does so for the
  // database too.
  const QDate hoje = os::ToQDateTime(dm->DataServidor()).date();
  Exec("INSERT INTO TGFNTA (CODTAB, ATIVO) VALUES (1, 'S')");
  Exec("INSERT INTO TGFNTA (CODTAB, ATIVO) VALUES (2, 'N')");
  const struct {
    // Days from today. Version 11 starts today and already counts, ahead of 10; version 12 is
    // still five days away.
    int nuTab, codTab, dias;
  } versoes[] = {{10, 1, -30}, {11, 1, 0}, {12, 1, 5}, {20, 2, -30}, {30, 3, -30}};
  for (const auto& v : versoes)
    Exec("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR, CODTABORIG) VALUES (:N, :C, :D, 7)",
         {{"N", DesValor(v.nuTab)}, {"C", DesValor(v.codTab)}, {"D", DesValor(hoje.addDays(v.dias))}});
  TdmDesconto d(*dm);
  EXPECT_EQ(d.NuTabAtual(1), 11);
  EXPECT_EQ(d.NuTabAtual(2), 0);  // inactive
  EXPECT_EQ(d.NuTabAtual(3), 0);  // no name row
  // Asked again after two tables that gave 0, to show that those answers do not stick to table 1.
  EXPECT_EQ(d.NuTabAtual(1), 11);
  EXPECT_EQ(d.TabelaOrigem(1), 7);
  // Table 9 has no version, which gives 0 and no error.
  EXPECT_EQ(d.TabelaOrigem(9), 0);
}

DV_DB_TEST_SUITE(DescontoTaxesE2E);

}  // namespace
