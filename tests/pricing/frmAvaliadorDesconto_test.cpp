// Maximum-discount formulas of a negotiation type over a note and over one
// item, and the supplier, answer, item and note formulas.
#include <gtest/gtest.h>

#include "pricing/frmAvaliador.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/DateTime.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using ParamsDesconto = QList<QPair<QString, db::BoundValue>>;

// Fixture with one note, number 1000, and all that its formulas draw on: partner, region, price
// tables, seller, user, products and negotiation type. Tests add the items themselves and usually
// replace formula 1 or 2, so the expected sums can be worked out from the few values below.
class FormulasDescontoCostsE2E : public ModuloComercialTest {
 protected:
  // The amounts are chosen so that each source can be recognised in a sum: seller commission 3,
  // user 77, partner 100, note 1000, prices 8.5 and 4.25. Changing one of them shifts the expected
  // results of several tests.
  void SetUp() override {
    ModuloComercialTest::SetUp();
    // Region 1 has a minimum table (50) with a version before the note's
    // date and one after it; region 2 has none; region 3's table (60) only
    // starts after the note.
    Exec("INSERT INTO TSIREG (CODREG, NOMEREG, CODTABMIN) VALUES (1, 'SUL', 50)");
    Exec("INSERT INTO TSIREG (CODREG, NOMEREG) VALUES (2, 'NORTE')");
    Exec("INSERT INTO TSIREG (CODREG, NOMEREG, CODTABMIN) VALUES (3, 'LESTE', 60)");
    Exec("INSERT INTO TSICID (CODCID, NOMECID, UF, CODREG) VALUES (10, 'PELOTAS', 1, 1)");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG, CODCID, FORNECEDOR) VALUES (100, 'ALFA', 1, 10, 'S')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG, FORNECEDOR) VALUES (200, 'BETA', 2, 'N')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG) VALUES (300, 'GAMA', 3)");
    Exec("INSERT INTO TGFVEN (CODVEND, COMVENDA, COMGER) VALUES (5, 3, 1)");
    // INTERNO and SENHASMTP are filled so that UserSourceHoldsNoSecret can prove they stay out of
    // reach even when they hold a value.
    Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, SENHASMTP) VALUES (77, 'ANA', 'DIGESTO', 'SEGREDO')");
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (10, 'BEBIDAS')");
    // The commissions 2 and 0.5 feed CPROV and CPROG. PROMOCAO 'N' makes this the ordinary
    // product; product 2 below is the one in promotion.
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, COMVEND, COMGER, PROMOCAO) "
         "VALUES (1, 'SUCO', 10, 2, 0.5, 'N')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, COMVEND, COMGER, PROMOCAO) "
         "VALUES (2, 'CHA', 10, 4, 1, 'S')");
    // Ties the type to its formulas: CODFORMDESCMAX 1 serves the whole note, CODFORMDESCMAXITENS 2
    // a single item. DHALTER must equal the note's DHTIPVENDA, which is why both come from DhTipo.
    Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, CODFORMDESCMAX, CODFORMDESCMAXITENS) "
         "VALUES (5, :DH, 'PRAZO', 1, 2)",
         {{QStringLiteral("DH"), {os::ToQDateTime(DhTipo()), db::FieldType::DateTime}}});
    Formula(1, "TAB");
    Formula(2, "LIQ");
    Versao(500, 50, os::EncodeDate(2024, 1, 1));
    Versao(501, 50, os::EncodeDate(2024, 6, 1));
    Versao(600, 60, os::EncodeDate(2024, 12, 1));
    Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, VLRVENDA) VALUES (500, 1, 8.5)");
    Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, VLRVENDA) VALUES (500, 2, 4.25)");
    // A price of 99 that should never appear: version 501 starts in June, after the note of 10
    // March, and would spoil the sum at once if it were picked.
    Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, VLRVENDA) VALUES (501, 1, 99)");
    Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, VLRVENDA) VALUES (600, 1, 7)");
    // The note's date, 10/03/2024, decides which price version applies. Note value and discount
    // start at 0, so no share of a note discount is taken off the items until a test sets them.
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, CODVEND, CODUSU, CODTIPVENDA, "
         "DHTIPVENDA, DTNEG, VLRNOTA, VLRDESCTOT) VALUES (1000, 1, 1, :DH, 100, 5, 77, 5, :DH, :DTNEG, 0, 0)",
         {{QStringLiteral("DH"), {os::ToQDateTime(DhTipo()), db::FieldType::DateTime}},
          {QStringLiteral("DTNEG"), {os::ToQDateTime(os::EncodeDate(2024, 3, 10)), db::FieldType::Date}}});
  }
  void Exec(const char* sql, const ParamsDesconto& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  // One moment shared by the negotiation type's version and the note that refers to it.
  static TDateTime DhTipo() { return os::EncodeDate(2024, 2, 1) + os::EncodeTime(8, 0, 0, 0); }
  // Replaces the formula of that code, deleting the old row first so that a test may call it
  // repeatedly. Formula 1 acts on DescontoNota, formula 2 on CalculaDescontoMaximoItem.
  void Formula(int codForm, const char* formula) {
    Exec("DELETE FROM TGFFDM WHERE CODFORM = :C", {{QStringLiteral("C"), {codForm}}});
    Exec("INSERT INTO TGFFDM (CODFORM, DESCRFORM, FORMULA) VALUES (:C, 'F', :F)",
         {{QStringLiteral("C"), {codForm}}, {QStringLiteral("F"), {QString::fromUtf8(formula)}}});
  }
  // Adds a version of a price table that is valid from vigor on; its prices go to TGFEXC under
  // nuTab.
  void Versao(int nuTab, int codTab, TDateTime vigor) {
    Exec("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR) VALUES (:N, :T, :D)",
         {{QStringLiteral("N"), {nuTab}},
          {QStringLiteral("T"), {codTab}},
          {QStringLiteral("D"), {os::ToQDateTime(vigor), db::FieldType::Date}}});
  }
  // An item of note 1000.
  struct Item {
    // Filled by position, so the order of the fields matters: {1, 1, 100, 10, 5, 15} is item 1 of
    // product 1 with total 100, IPI 10, substitution 5 and discount 15. Whatever is left out stays
    // 0.
    int seq, codProd;
    double vlrTot, vlrIpi = 0, vlrSubst = 0, vlrDesc = 0, vlrCus = 0;
    int codPromo = 0, nuPromocao = 0;
  };
  void Insere(const Item& i) {
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, VLRTOT, VLRIPI, VLRSUBST, VLRDESC, VLRCUS, "
         "CODPROMO, NUPROMOCAO, CODCFO) VALUES (1000, :S, 1, :P, :T, :I, :ST, :D, :C, :CP, :NP, 5102)",
         {{QStringLiteral("S"), {i.seq}},
          {QStringLiteral("P"), {i.codProd}},
          {QStringLiteral("T"), {i.vlrTot}},
          {QStringLiteral("I"), {i.vlrIpi}},
          {QStringLiteral("ST"), {i.vlrSubst}},
          {QStringLiteral("D"), {i.vlrDesc}},
          {QStringLiteral("C"), {i.vlrCus}},
          {QStringLiteral("CP"), {i.codPromo}},
          {QStringLiteral("NP"), {i.nuPromocao}}});
  }
  // Replaces the VALDESCMAX parameter and reloads the commercial parameters, since a changed row
  // alone would leave the values already loaded in force.
  void ValDescMax(int valor) {
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'VALDESCMAX'");
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('VALDESCMAX', 0, 'I', :V)",
         {{QStringLiteral("V"), {valor}}});
    CarregarParamComerciais(true);
  }
  // The total starts at -1, so an expected 0 shows that the method really wrote its result.
  double DescontoNota(TfrmAvaliador& a) {
    double total = -1;
    a.CalculaDescontoMaximo(1000, total);
    return total;
  }
  // The caller's own item row, as a screen holds it.
  void ItemTela(db::MemoryTable& t, int codProd, double vlrTot, int codPromo) {
    // The name is part of the test: formulas address the row as QUEITENS, yet the caller must find
    // its dataset under its own name afterwards.
    t.setObjectName(QStringLiteral("rxmItens"));
    for (const char* nome : {"NUNOTA", "CODPROD", "CODPROMO", "CODLOCALORIG"})
      t.FieldDefs.push_back({QString::fromLatin1(nome), db::FieldType::Integer});
    t.FieldDefs.push_back({QStringLiteral("CONTROLE"), db::FieldType::String, 20});
    for (const char* nome : {"VLRCUS", "VLRTOT", "VLRIPI", "VLRSUBST", "VLRDESC"})
      t.FieldDefs.push_back({QString::fromLatin1(nome), db::FieldType::Float});
    t.Open();
    t.Append();
    // Links the loose row to the stored note, from which the item formula takes the date, partner,
    // seller and discount.
    t.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(1000);
    t.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    t.FieldByName(QStringLiteral("CODPROMO")).SetAsInteger(codPromo);
    t.FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(0);
    t.FieldByName(QStringLiteral("CONTROLE")).SetAsString(QStringLiteral(" "));
    for (const char* nome : {"VLRCUS", "VLRIPI", "VLRSUBST", "VLRDESC"})
      t.FieldByName(QString::fromLatin1(nome)).SetAsFloat(0);
    t.FieldByName(QStringLiteral("VLRTOT")).SetAsFloat(vlrTot);
    // Leaves the row posted; a test that wants to change it has to call Edit and Post again.
    t.Post();
  }
};

// Under formula TAB an item contributes its VLRCUS, so the sum tells which items took part. The
// costs are 1.5, 2.25, 3 and later 0.125, and no two subsets of them give the same sum.
TEST_P(FormulasDescontoCostsE2E, PromotionalItemsLeaveTheSumOnlyWithValDescMax3) {
  // A promotion code, a promotion rule step, a product in promotion; then an
  // ordinary item.
  Insere({1, 1, 10, 0, 0, 0, 1.5, 9, 0});
  Insere({2, 1, 10, 0, 0, 0, 2.25, 0, 4});
  Insere({3, 2, 10, 0, 0, 0, 3, 0, 0});
  TfrmAvaliador a(*dm);
  ValDescMax(3);
  EXPECT_DOUBLE_EQ(DescontoNota(a), 0.0) << "every item is promotional";
  ValDescMax(1);
  // With VALDESCMAX 1 the promotional items count again: 1.5 + 2.25 + 3.
  EXPECT_DOUBLE_EQ(DescontoNota(a), 6.75);
  Insere({4, 1, 10, 0, 0, 0, 0.125, 0, 0});
  ValDescMax(3);
  // Only the ordinary item 4 is left, so being promotional is judged item by item and not for the
  // note as a whole.
  EXPECT_DOUBLE_EQ(DescontoNota(a), 0.125);
}

// Checks the item variables in one weighted sum, then the rounding of each item before the results
// are added.
TEST_P(FormulasDescontoCostsE2E, ItemVariablesAndFourPlaceRounding) {
  Insere({1, 1, 100, 0, 0, 0, 1.5});
  Formula(1, "CPROV * 100 + CPROG * 10 + TAB + CTIP + CVGP");
  TfrmAvaliador a(*dm);
  // Product 1 gives 2 x 100 + 0.5 x 10, and the item's cost adds 1.5, which makes 206.5. CTIP and
  // CVGP therefore add nothing here.
  EXPECT_DOUBLE_EQ(DescontoNota(a), 206.5);
  // Each item's result is a currency amount before it is added: 1.5 / 3
  // and 1 / 3 give 0.5 + 0.3333.
  Insere({2, 1, 100, 0, 0, 0, 1});
  Formula(1, "TAB / 3");
  // Rounding matters at this tolerance: the unrounded sum 0.83333... lies about 0.00003 away and
  // would fail.
  EXPECT_NEAR(DescontoNota(a), 0.8333, 1e-9);
}

// Moves the same note from partner to partner, as the partner's region decides which minimum table
// is used.
TEST_P(FormulasDescontoCostsE2E, MinimumPriceFromTheRegionsVersionAtTheNoteDate) {
  Insere({1, 1, 10});
  Insere({2, 2, 10});
  Formula(1, "MIN");
  // Region 4's table starts on the note's date itself.
  Exec("INSERT INTO TSIREG (CODREG, NOMEREG, CODTABMIN) VALUES (4, 'OESTE', 70)");
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG) VALUES (400, 'DELTA', 4)");
  Versao(700, 70, os::EncodeDate(2024, 3, 10));
  // Product 1 alone gets a price here, so item 2 finds none and the note's sum stays at 6.
  Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, VLRVENDA) VALUES (700, 1, 6)");
  TfrmAvaliador a(*dm);
  const struct {
    int parceiro;
    double esperado;
    const char* caso;
  } casos[] = {
      {100, 12.75, "version 500 (8.50 + 4.25), not the later 501"},
      {200, 0, "the region has no minimum table"},
      {300, 0, "the table has no version valid at the note's date"},
      {400, 6, "a version of the note's date counts; a product without a price gives 0"},
  };
  for (const auto& c : casos) {
    // The evaluator stays the same throughout, so each call must read the note and its partner
    // afresh rather than keep those of the previous case.
    Exec("UPDATE TGFCAB SET CODPARC = :P WHERE NUNOTA = 1000", {{QStringLiteral("P"), {c.parceiro}}});
    EXPECT_DOUBLE_EQ(DescontoNota(a), c.esperado) << c.caso;
  }
}

// The note's value is taken as already net of its discount. With 25 off and 100 left, the share
// kept is 100 / (100 + 25) = 0.8, not 0.75.
TEST_P(FormulasDescontoCostsE2E, NetValueSharesTheNoteDiscountByValue) {
  // 100 + 10 + 5 - 15 and 50: with no note discount the items' own net
  // values.
  Insere({1, 1, 100, 10, 5, 15});
  Insere({2, 1, 50});
  Formula(1, "LIQ");
  TfrmAvaliador a(*dm);
  EXPECT_DOUBLE_EQ(DescontoNota(a), 150.0);
  // A discount of 25 on a note of 100 leaves 80 % of every item.
  Exec("UPDATE TGFCAB SET VLRDESCTOT = 25, VLRNOTA = 100 WHERE NUNOTA = 1000");
  // The items' own net values, 100 and 50, add up to 150, and 150 x 0.8 gives 120.
  EXPECT_DOUBLE_EQ(DescontoNota(a), 120.0);
  // The same share for one item on the screen: 50 x 0.8.
  db::MemoryTable item;
  // Product 1 without a promotion code, evaluated by formula 2, which SetUp leaves as LIQ. The row
  // itself is not stored in TGFITE.
  ItemTela(item, 1, 50, 0);
  double valor = -1;
  a.CalculaDescontoMaximoItem(item, valor);
  EXPECT_DOUBLE_EQ(valor, 40.0);
}

// The item operation works on a dataset that belongs to the caller. The steps build on each other:
// a promotional row, a failing formula, a working one, and last a query in place of the memory
// table.
TEST_P(FormulasDescontoCostsE2E, ItemOperationOnTheCallersDataset) {
  db::MemoryTable item;
  ItemTela(item, 1, 30, 7);
  TfrmAvaliador a(*dm);
  // A formula that cannot be evaluated: the promotion code answers 0 first.
  Formula(2, "1 +");
  double valor = -1;
  a.CalculaDescontoMaximoItem(item, valor);
  // Had the broken formula been evaluated, an error would have been raised instead of this 0.
  EXPECT_DOUBLE_EQ(valor, 0.0);
  EXPECT_EQ(item.objectName(), QStringLiteral("rxmItens"));

  item.Edit();
  // Without the promotion code the shortcut no longer applies, and the same broken formula is now
  // reached.
  item.FieldByName(QStringLiteral("CODPROMO")).SetAsInteger(0);
  item.Post();
  EXPECT_TRUE(dvtest::MensagemDe([&] { a.CalculaDescontoMaximoItem(item, valor); })
                  .startsWith(QStringLiteral("Erro na fórmula: ")));
  EXPECT_EQ(item.objectName(), QStringLiteral("rxmItens")) << "the name comes back on failure too";

  // The formula reads the caller's row as queItens, and the note's sources.
  Formula(2, "QUEITENS.VLRTOT + MIN + QUEVENDDM.COMVENDA + QUEUSUARIO.CODUSU");
  a.CalculaDescontoMaximoItem(item, valor);
  // The caller's total 30, the minimum price 8.5 of product 1 in version 500, the seller's
  // commission 3 and the user's code 77: 118.5 in all.
  EXPECT_DOUBLE_EQ(valor, 30 + 8.5 + 3 + 77);
  EXPECT_EQ(item.objectName(), QStringLiteral("rxmItens"));

  // A query of the caller's serves the same way.
  Insere({1, 1, 45});
  // Unlike the memory table, this one reads a stored item, so its row has the columns of TGFITE.
  // The total 45 instead of 30 shows that the new dataset is being read and not the former one.
  db::Query tela(nullptr, &dm->dba);
  tela.setObjectName(QStringLiteral("queTelaItens"));
  tela.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 1000")};
  tela.Open();
  a.CalculaDescontoMaximoItem(tela, valor);
  EXPECT_DOUBLE_EQ(valor, 45 + 8.5 + 3 + 77);
  EXPECT_EQ(tela.objectName(), QStringLiteral("queTelaItens"));
}

// Looks at the user source from both sides: a formula that names a withheld column fails, and the
// query behind it lacks the column altogether.
TEST_P(FormulasDescontoCostsE2E, UserSourceHoldsNoSecret) {
  Insere({1, 1, 10});
  Formula(1, "QUEUSUARIO.INTERNO");
  TfrmAvaliador a(*dm);
  const QString erro = dvtest::MensagemDe([&] { DescontoNota(a); });
  EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro na fórmula: "))) << erro.toStdString();
  // The evaluator's sources are child objects, found by their object name; renaming one breaks
  // this lookup as well as the formulas that use it.
  auto* usuario = a.findChild<db::Query*>(QStringLiteral("queUsuario"));
  ASSERT_NE(usuario, nullptr);
  // Closed first so that the new parameter value takes effect when the query is opened again.
  usuario->Close();
  usuario->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(77);
  usuario->Open();
  // Proves that the query did return user 77, so the two missing fields below are not merely the
  // result of an empty source.
  EXPECT_EQ(usuario->FieldByName(QStringLiteral("NOMEUSU")).AsString(), QStringLiteral("ANA"));
  EXPECT_EQ(usuario->FindField(QStringLiteral("INTERNO")), nullptr);
  EXPECT_EQ(usuario->FindField(QStringLiteral("SENHASMTP")), nullptr);
}

// The item's cost of 5 would be the result if formula TAB were still applied; with no formula
// assigned, the answer is 0 and not an error.
TEST_P(FormulasDescontoCostsE2E, NegotiationTypeWithoutFormulaGivesZero) {
  Insere({1, 1, 10, 0, 0, 0, 5});
  Exec("UPDATE TGFTPV SET CODFORMDESCMAX = NULL");
  TfrmAvaliador a(*dm);
  EXPECT_DOUBLE_EQ(DescontoNota(a), 0.0);
}

// An answer is matched by question, partner, product, note and quotation, and the latest match
// wins. Product, note and quotation left at 0 ask for answers that have none, whereas question or
// partner 0 leaves that criterion open.
TEST_P(FormulasDescontoCostsE2E, AnswerFormulaTakesTheLatestMatchingAnswers) {
  const TDateTime d0 = os::EncodeDate(2024, 1, 1), d1 = os::EncodeDate(2024, 2, 1), d2 = os::EncodeDate(2024, 3, 1),
                  d3 = os::EncodeDate(2024, 4, 1);
  // Answer 7 is among the newest but belongs to quotation 40, so it must not win the first two
  // cases. Answer 5 is an older twin of 1, there to test the order by date.
  const struct {
    int nuRes, codPerg, codParc;
    // An empty QVariant is stored as null. Answer 2 holds quotation 0 instead, to show that both
    // count as no quotation.
    QVariant codProd, nuNota, numCotacao;
    TDateTime dhRes;
  } respostas[] = {
      {1, 1, 100, {}, {}, {}, d1},  {2, 1, 100, 1, {}, 0, d1},   {3, 1, 200, {}, {}, {}, d2},
      {4, 1, 100, {}, 1000, {}, d1}, {5, 1, 100, {}, {}, {}, d0}, {6, 2, 100, {}, {}, {}, d3},
      {7, 1, 100, {}, {}, 40, d3},
  };
  for (const auto& r : respostas)
    Exec("INSERT INTO TGVRES (NURES, CODPERG, CODPARC, CODPROD, NUNOTA, NUMCOTACAO, RESPOSTA, DHRES) "
         "VALUES (:N, :Q, :P, :PR, :NT, :C, '8', :D)",
         {{QStringLiteral("N"), {r.nuRes}},
          {QStringLiteral("Q"), {r.codPerg}},
          {QStringLiteral("P"), {r.codParc}},
          {QStringLiteral("PR"), {r.codProd, db::FieldType::Integer}},
          {QStringLiteral("NT"), {r.nuNota, db::FieldType::Integer}},
          {QStringLiteral("C"), {r.numCotacao, db::FieldType::Integer}},
          {QStringLiteral("D"), {os::ToQDateTime(r.dhRes), db::FieldType::DateTime}}});
  // Gives note 1000 the item whose total of 10 is read by the last formula of this test.
  Insere({1, 1, 10});
  TfrmAvaliador a(*dm);
  // question, quotation, product, partner, note -> NURES read by the formula
  const struct {
    int perg, cotacao, prod, parc, nota;
    double nuRes;
    const char* caso;
  } casos[] = {
      {1, 0, 0, 100, 0, 1, "no product, note or quotation; the latest of 1 and 5"},
      {1, 0, 0, 0, 0, 3, "partner 0 takes any partner"},
      {0, 0, 0, 100, 0, 6, "question 0 takes any question"},
      {1, 0, 1, 100, 0, 2, "the product's answer; quotation 0 stored reads as none"},
      {1, 0, 0, 100, 1000, 4, "the note's answer"},
      {1, 40, 0, 100, 0, 7, "the quotation's answer"},
      {1, 0, 2, 100, 0, 0, "no answer for that product: 0"},
  };
  // The formula returns the key of the answer it reads, so the result identifies the chosen row
  // directly.
  for (const auto& c : casos)
    EXPECT_DOUBLE_EQ(a.AvaliaFormulaResposta(c.perg, QStringLiteral("QUERESPOSTA.NURES"), c.cotacao, c.prod, c.parc,
                                             c.nota),
                     c.nuRes)
        << c.caso;
  // A supplier without answers: 0, and the formula is not evaluated.
  EXPECT_DOUBLE_EQ(a.AvaliaFormulaResposta(1, QStringLiteral("1 +"), 0, 0, 300, 0), 0.0);
  // With answers, the supplier, the note with its items and the product are
  // readable.
  EXPECT_DOUBLE_EQ(a.AvaliaFormulaResposta(
                       1, QStringLiteral("QUEFORNECEDOR.CODPARC + QUECAB.NUNOTA + QUEITENS.VLRTOT"), 0, 0, 100, 1000),
                   100 + 1000 + 10.0);
}

// Each item's total is ten times its sequence, which lets the item formula show which row it was
// given.
TEST_P(FormulasDescontoCostsE2E, SupplierItemAndNoteFormulas) {
  Insere({1, 1, 10});
  Insere({2, 2, 20});
  Insere({3, 1, 30});
  TfrmAvaliador a(*dm);
  // The last argument picks the product: 2, with a commission of 4. Product 1 would have added 2.
  EXPECT_DOUBLE_EQ(a.AvaliaFormulaFornecedor(100, 1000, QStringLiteral("QUEFORNECEDOR.CODPARC + QUEPROD.COMVEND + "
                                                                          "QUECAB.NUNOTA"),
                                             2),
                   100 + 4 + 1000);
  // The item formula sees that one item only, whichever it is.
  for (int seq : {2, 3, 1})
    EXPECT_DOUBLE_EQ(a.AvaliaFormulaItem(1000, seq, QStringLiteral("QUEITENS.VLRTOT")), seq * 10.0) << seq;
  // Afterwards the note formula reads all the note's items again.
  EXPECT_DOUBLE_EQ(a.AvaliaFormulaNota(1000, QStringLiteral("QUECAB.NUNOTA + QUEITENS.NUNOTA")), 2000.0);
  auto* itens = a.findChild<db::Query*>(QStringLiteral("queItens"));
  ASSERT_NE(itens, nullptr);
  // Three rows again, so the restriction to a single item made by AvaliaFormulaItem did not stick
  // to the shared query.
  EXPECT_EQ(itens->RecordCount(), 3);
  // A formula of nothing but spaces and line breaks counts as empty and gives 0 instead of a
  // syntax error.
  EXPECT_DOUBLE_EQ(a.AvaliaFormulaNota(1000, QStringLiteral("  \r\n ")), 0.0);
  EXPECT_DOUBLE_EQ(a.AvaliaFormulaNota(0, QString()), 0.0);
}

DV_DB_TEST_SUITE(FormulasDescontoCostsE2E);

}  // namespace
