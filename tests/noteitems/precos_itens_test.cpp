// The item arithmetic on the decimal type, and an item of the products tab
// chosen, priced, discounted and typed into: the price lookup's sources,
// the discount policies of the negotiation type, the whole-unit discount,
// alternative units, refused texts, the net value, the item's progressive
// discount and the partner formula's allowed functions; on both engines.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>

#include "base/DmTSI.h"
#include "base/frmPesq.h"
#include "commercial/noteheader/filDimensoes.h"
#include "commercial/noteheader/frmDescontoProgressivo.h"
#include "commercial/noteitems/valoresItem.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace precos_itens_test {

using num::Decimal;
using valoresItem::TUnidadeItem;

// The optional is dereferenced without a check, so the text must be a valid number with a decimal
// point. Expected values built from text are exact, which lets the tests compare with EXPECT_EQ
// and no tolerance.
Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// ---- the arithmetic alone ----------------------------------------------------------------------

TEST(NoteItemsPricingArithmetic, UnidadesAlternativasEmAmbosOsSentidos) {
  // The box multiplies and the gram unit divides. Quantity and price go opposite ways: 2 boxes x
  // 12 = 24 pieces while 120 / 12 = 10 a piece; 500 g / 1000 = 0.5 kg while 0.02 x 1000 = 20 a
  // kilogram. A default TUnidadeItem changes nothing.
  TUnidadeItem caixa;
  caixa.alternativa = true;
  caixa.quantidade = Decimal::Inteiro(12);
  TUnidadeItem gramas;
  gramas.alternativa = true;
  gramas.quantidade = Decimal::Inteiro(1000);
  gramas.divide = true;
  struct Caso {
    const char* nome;
    TUnidadeItem u;
    const char *digitadaQtd, *armazenadaQtd, *digitadoPreco, *armazenadoPreco;
  } casos[] = {
      {"caixa de 12", caixa, "2", "24", "120", "10"},
      {"gramas de um quilo", gramas, "500", "0.5", "0.02", "20"},
      {"unidade do produto", TUnidadeItem{}, "3", "3", "7.5", "7.5"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(valoresItem::QtdDaUnidadeItem(D(c.digitadaQtd), c.u, 2), D(c.armazenadaQtd));
    // Each conversion is also run backwards and must give the typed value again. The grid depends
    // on this, since it stores in the product's unit and shows the item's unit.
    EXPECT_EQ(valoresItem::QtdParaUnidadeItem(D(c.armazenadaQtd), c.u, 2), D(c.digitadaQtd));
    EXPECT_EQ(valoresItem::PrecoDaUnidadeItem(D(c.digitadoPreco), c.u, 2), D(c.armazenadoPreco));
    EXPECT_EQ(valoresItem::PrecoParaUnidadeItem(D(c.armazenadoPreco), c.u, 2), D(c.digitadoPreco));
  }
  // 30 is no whole count of boxes of 12; 24 is.
  EXPECT_FALSE(valoresItem::QuantidadeCabeNaUnidade(Decimal::Inteiro(30), caixa, 0));
  EXPECT_TRUE(valoresItem::QuantidadeCabeNaUnidade(Decimal::Inteiro(24), caixa, 0));
}

TEST(NoteItemsPricingArithmetic, DescontoBaseLiquidoEDivisoesGuardadas) {
  // ARREDDESCITE: 10 % of 100.00 over 3 units is 3.33 a unit, 9.99 in all.
  EXPECT_EQ(*valoresItem::ValorDesconto(D("100"), D("10"), D("3"), false, 4, true, 2), D("9.99"));
  // The same discount without rounding by unit is taken on the whole value: 10 % of 100 is 10.00,
  // one cent more than the rounded unit discount times 3.
  EXPECT_EQ(*valoresItem::ValorDesconto(D("100"), D("10"), D("3"), false, 4, false, 2), D("10"));
  // The purchase side keeps the cost decimals.
  EXPECT_EQ(*valoresItem::ValorDesconto(D("33.3333"), D("10"), D("1"), true, 4, false, 2), D("3.3333"));
  // A percentage with no quantity leaves the value as it is.
  EXPECT_FALSE(valoresItem::ValorDesconto(D("100"), D("10"), Decimal(), false, 4, false, 2).has_value());
  // The net unit value keeps four decimals, 100 / 3 = 33.3333. A quantity of 0 gives 0 instead of
  // a division by zero.
  EXPECT_EQ(valoresItem::ValorLiquidoUnitario(D("100"), D("3")), D("33.3333"));
  EXPECT_EQ(valoresItem::ValorLiquidoUnitario(D("100"), Decimal()), Decimal());
  // Bases of 0 give 0 %.
  EXPECT_EQ(valoresItem::PercentualDoDesconto(D("10"), D("200")), D("5"));
  EXPECT_EQ(valoresItem::PercentualDoDesconto(D("10"), Decimal()), Decimal());
  EXPECT_EQ(valoresItem::PercentualProgressivo(D("29"), D("200")), D("14.5"));
  EXPECT_EQ(valoresItem::PercentualProgressivo(D("29"), Decimal()), Decimal());
  // The fixed price percentage follows the same rule: when the first value is 0 the result is 0,
  // whatever the second one is.
  EXPECT_EQ(valoresItem::PercentualPrecoFixo(Decimal(), D("8")), Decimal());
  // The transfer price of the sales-line installations: (1 - 10 %) x 0.4 x 100.
  EXPECT_EQ(valoresItem::PrecoTransferencia(D("10"), D("100")), D("36"));
  EXPECT_EQ(valoresItem::PesoSacas(D("2.5"), D("60")), D("150"));
  EXPECT_EQ(valoresItem::PesoSacas(D("2.5"), Decimal()), Decimal());
  // Typed texts: the thousands mark goes, anything else is no number.
  EXPECT_EQ(*valoresItem::TextoParaNumero(QStringLiteral("1.234,5")), D("1234.5"));
  // A refused text comes back as an empty optional and nothing is thrown. Callers have to test the
  // result before they dereference it, and a null string counts as refused too.
  EXPECT_FALSE(valoresItem::TextoParaNumero(QStringLiteral("1.2x3")).has_value());
  EXPECT_FALSE(valoresItem::TextoParaNumero(QString()).has_value());
}

TEST(NoteItemsPricingArithmetic, ParticipacaoNoPeDaNota) {
  // With just the base set the product total is still 0, and the share is 0 instead of a division
  // by zero. With the totals filled in, 4000 / 440 = 9.0909... is rounded to two decimals.
  valoresItem::TPe pe;
  pe.base = D("100");
  EXPECT_EQ(valoresItem::ParticipacaoPe(pe), Decimal()) << "no product total on the header";
  pe.totProd = D("400");
  pe.vlrDescTot = D("40");
  // -(100 x -40) / (400 + 40) = 9.09
  EXPECT_EQ(valoresItem::ParticipacaoPe(pe), D("9.09"));
}

TEST(NoteItemsPricingArithmetic, DimensoesMantemORestoDaObservacao) {
  // The old text holds free words and two measures from an earlier choice. The new measures are
  // thickness 2, width 3 and length 4, so Largura must go from 9 to 3 and Espessura must be
  // replaced, not written a second time.
  const QString antes = QStringLiteral("Entregar cedo\r\nLargura=9\r\nEspessura=1");
  const QString depois = ObservacaoDasDimensoes({2, 3, 4}, antes);
  EXPECT_TRUE(depois.contains(QStringLiteral("Entregar cedo")));
  EXPECT_TRUE(depois.contains(QStringLiteral("Largura=3")));
  EXPECT_FALSE(depois.contains(QStringLiteral("Largura=9")));
  EXPECT_EQ(depois.count(QStringLiteral("Espessura=")), 1);
  // Reading the text back closes the circle: what ObservacaoDasDimensoes writes,
  // DimensoesDaObservacao has to understand.
  const TDimensoesItem lido = DimensoesDaObservacao(depois);
  EXPECT_EQ(lido.espessura, 2);
  EXPECT_EQ(lido.comprimento, 4);
}

// ---- an item of a sale in the products tab -------------------------------------------------------

class NoteItemsPricing : public ItensNotaTest {
 protected:
  // Both hooks are static and may hold lambdas that refer to locals of a finished test, so they go
  // back to the real exec. The negotiation type query uses the module's connection and is freed
  // before the base class tears that module down.
  void TearDown() override {
    TfrmDescontoProgressivo::ExecutaModal = [](TfrmDescontoProgressivo& d) { return d.exec(); };
    TfrmNotaItensGrade::MostraListaTabelas = [](TfrmPesq& p) { return p.exec(); };
    tpv.reset();
    ItensNotaTest::TearDown();
  }
  // A sale (TOP 1) of product 100 (unit UN, 2 decimals) to partner 50 under
  // negotiation type 1; the TOP, negotiation type and product take extra
  // columns.
  void Venda(const QVariantMap& top = {}, const QVariantMap& tipoNeg = {}, const QVariantMap& prod = {},
             const QVariantMap& nota = {}, const QString& tipMov = QStringLiteral("V")) {
    // A TOP that prices from the price table unless the case says otherwise.
    QVariantMap o{{"USARPRECOCUSTO", "T"}};
    // Inserting a map overwrites the keys already there, so the case's columns win over the
    // defaults: USARPRECOCUSTO R replaces T. The same order, defaults first and the case second,
    // is kept for each map below.
    o.insert(top);
    TOP(1, tipMov, o);
    QVariantMap t{{"CODTIPVENDA", 1},    {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "TPV 1"},
                  {"ATIVO", "S"},        {"DESCPROM", "N"},             {"TIPJURO", "N"},
                  {"TAXAJURO", 0},       {"DESCMAX", 0}};
    t.insert(tipoNeg);
    Insere(QStringLiteral("TGFTPV"), t);
    QVariantMap p{{"CODVOL", "UN"}, {"DECVLR", 2}, {"DECQTD", 2}};
    p.insert(prod);
    Produto(100, p);
    Parceiro(50);
    // DHTIPVENDA repeats the DHALTER of the negotiation type inserted above, so the note points at
    // that very version. Seller 7 matters as well: the price rules below bind it as CODVEND.
    QVariantMap n{{"CODPARC", 50}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"CODVEND", 7}};
    n.insert(nota);
    Nota(10, 1, tipMov, n);
  }
  // A price-table version with the product's price.
  void Tabela(int codTab, int nuTab, double preco, int codProd = 100) {
    // The version row is added once per nuTab, so a second call with the same number adds just
    // another product's price. Rule 8 uses this: Tabela(7, 5, 0) and Tabela(7, 5, 1, 999) leave a
    // version that exists but has no price for product 100.
    if (!Valor(QStringLiteral("SELECT NUTAB FROM TGFTAB WHERE NUTAB = :N"), {{QStringLiteral("N"), db::BoundValue{nuTab}}})
             .isValid())
      Insere(QStringLiteral("TGFTAB"), {{"NUTAB", nuTab}, {"CODTAB", codTab}, {"DTVIGOR", Dt(2020, 1, 1)}});
    // A price of 0 means no price row at all, which is not the same as a row with the price 0.
    if (preco > 0)
      Insere(QStringLiteral("TGFEXC"), {{"NUTAB", nuTab}, {"CODPROD", codProd}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                         {"VLRVENDA", preco}});
  }
  // The products tab of note 10 with its negotiation type.
  TfrmNotaItensGrade& AbaVenda() {
    // The tab receives a bare pointer to the query while the fixture keeps the ownership. The
    // query therefore has to live as long as the tab uses it, and it is replaced whenever this
    // method is called.
    TfrmNotaItensGrade& a = Aba(10);
    tpv = std::make_unique<TTovQuery>(nullptr, &dm->dba);
    tpv->SQL = {QStringLiteral("SELECT * FROM TGFTPV WHERE CODTIPVENDA = 1")};
    tpv->Open();
    a.DataSetTPV = tpv.get();
    return a;
  }
  // A new item of the product.
  TfrmNotaItensGrade& NovoItem(int codProd = 100) {
    // The tab is opened here if the test has not done so, and is otherwise used again. Setting
    // CODPROD starts the product's fill-in and the price lookup, so prices, rules and parameters
    // must be in place before the call.
    TfrmNotaItensGrade& a = aba ? *aba : AbaVenda();
    a.dsetSingle->Append();
    a.dsetSingle->FieldByName(QStringLiteral("CODPROD")).SetValue(codProd);
    return a;
  }
  // Reads the stored value, in the product's unit. T reads the text shown in the grid, which may
  // be in the item's unit: after typing 2 boxes of 12, F gives 24 and T gives "2".
  double F(const char* campo) { return aba->dsetSingle->FieldByName(QString::fromLatin1(campo)).AsFloat(); }
  QString T(const char* campo) { return aba->dsetSingle->FieldByName(QString::fromLatin1(campo)).Text(); }
  // SetText takes the route of a typed text, with its parsing, unit conversion and refusals,
  // whereas SetValue passes the value itself. Texts use the decimal comma, as in "66,67".
  void Digita(const char* campo, const QString& texto) {
    aba->dsetSingle->FieldByName(QString::fromLatin1(campo)).SetText(texto);
  }
  // A fresh database and module for the next case of a table.
  void Recria() {
    // A case that leaves rows, parameters or an open tab behind would change the next one. After
    // this call the database is fresh, so the case has to call Venda again, and hooks set earlier
    // are back to their defaults.
    tpv.reset();
    TearDown();
    SetUp();
  }
  std::unique_ptr<TTovQuery> tpv;
};

// Each source of the price lookup on a fresh note.
TEST_P(NoteItemsPricing, BuscaPrecoPorOrigem) {
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    double vlrUnit, vlrCus, percDesc;
    int nuTab;  // 0: none expected
  };
  // The preparations are stored as functions because each has to run after Recria, which would
  // wipe anything inserted while the table is built. The numbers after them are VLRUNIT, VLRCUS,
  // PERCDESC and NUTAB.
  const std::vector<Caso> casos = {
      {"custo da letra R",
       [this] {
         // With the letter R the price is the product's CUSREP of 7.5, and no price table is
         // involved.
         Venda({{"USARPRECOCUSTO", "R"}});
         Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 100}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                             {"DTATUAL", DtHr(2020, 1, 1)}, {"CUSREP", 7.5}});
       },
       7.5, 7.5, 0, 0},
      {"moeda do contrato",
       [this] {
         // The price comes by way of the contract: contract 5 names currency 3, whose quotation is
         // 5.25. It goes to the unit price alone, and the price/cost column stays 0.
         Venda({{"USARPRECOCUSTO", "D"}}, {}, {}, {{"NUMCONTRATO", 5}}, QStringLiteral("8"));
         Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 5}, {"CODMOEDA", 3}});
         Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 3}, {"DTMOV", Dt(2026, 12, 1)}, {"COTACAO", 5.25}});
       },
       5.25, 0, 0, 0},
      {"tabela padrao da regra 0",
       [this] {
         Venda();
         Tabela(0, 1, 100);
       },
       100, 100, 0, 1},
      {"regra 1 tabela do vendedor",
       [this] {
         // The rule's SQL binds the note's seller 7 and so finds table 7. Table 0 is filled with
         // 100 as well, so an expected 80 proves that the rule was used and not the default table.
         Venda();
         Tabela(0, 1, 100);
         Tabela(7, 5, 80);
         dm->ChavesDV.RegraTabela = 1;
         dm->ChavesDV.RegraTabelaSql = QStringLiteral("SELECT DISTINCT CODTAB FROM TGFTAB WHERE CODTAB = :CODVEND");
       },
       80, 80, 0, 5},
      {"regra 8 segunda tabela",
       [this] {
         // Table 7 comes first in the order but has no price for product 100, since its one price
         // belongs to product 999. The lookup has to go on to table 8 and its 70.
         Venda();
         Tabela(7, 5, 0);
         Tabela(7, 5, 1, 999);
         Tabela(8, 6, 70);
         dm->ChavesDV.RegraTabela = 8;
         // The casts make the statement use three bound values of the note: 50 + 1 + 7 = 58 is
         // above 0, so the filter holds once partner, negotiation type and seller are all filled
         // in.
         dm->ChavesDV.RegraTabelaSql = QStringLiteral(
             "SELECT DISTINCT CODTAB FROM TGFTAB WHERE CODTAB IN (7, 8) AND CAST(:CODPARC AS INTEGER) + CAST(:CODTIPVENDA AS INTEGER) + "
             "CAST(:CODVEND AS INTEGER) > 0 "
             "ORDER BY CODTAB");
       },
       70, 70, 0, 6},
      {"regra 9 formula do parceiro",
       [this] {
         // The partner's table 7 gives 100 and the partner's formula for company 1 turns it into
         // 100 x 1.1 = 110. The formula changes the unit price, while VLRCUS keeps the table
         // price.
         Venda();
         Exec(QStringLiteral("UPDATE TGFPAR SET CODTAB = 7 WHERE CODPARC = 50"));
         Tabela(7, 5, 100);
         Insere(QStringLiteral("TGFPAEM"), {{"CODPARC", 50}, {"CODEMP", 1}, {"FORMULA", "dsetSingle.VLRCUS * 1.1"}});
         dm->ChavesDV.RegraTabela = 9;
         dm->ChavesDV.RegraTabelaSql = QStringLiteral("SELECT CODTAB FROM TGFPAR WHERE CODPARC = :CODPARC AND :CODEMP = 1");
       },
       110, 100, 0, 5},
      {"tabela com IPI incluso",
       [this] {
         // The table price already contains the IPI, so it is taken out: 110 / 1.10 = 100.
         Venda({{"IPIEMBUT", "S"}}, {}, {{"TEMIPIVENDA", "S"}, {"CODIPI", 1}});
         Insere(QStringLiteral("TGFIPI"), {{"CODIPI", 1}, {"PERCENTUAL", 10}});
         Tabela(0, 1, 110);
       },
       100, 100, 0, 1},
      {"taxa E com I reduz o preco",
       [this] {
         // Type E takes the rate off the price, 100 - 10 % = 90, and type U in the next case adds
         // it, 110. With TIPJURO O, two cases below, the price stays 100 and the 10 becomes the
         // item's discount percentage.
         Venda({}, {{"TAXAJURO", 10}, {"TIPTAXA", "E"}, {"TIPJURO", "I"}});
         Tabela(0, 1, 100);
       },
       90, 90, 0, 1},
      {"taxa U com I aumenta o preco",
       [this] {
         Venda({}, {{"TAXAJURO", 10}, {"TIPTAXA", "U"}, {"TIPJURO", "I"}});
         Tabela(0, 1, 100);
       },
       110, 110, 0, 1},
      {"taxa E com O vira desconto",
       [this] {
         Venda({}, {{"TAXAJURO", 10}, {"TIPTAXA", "E"}, {"TIPJURO", "O"}});
         Tabela(0, 1, 100);
       },
       100, 100, 10, 1},
      {"desconto FOB por peso, linha do produto antes da do grupo",
       [this] {
         // The two rows differ in VLRDESC so that the result tells which one was used. The general
         // row of 200 is inserted first, yet the product's own row of 100 has to win, which brings
         // the price to 95.
         ParamLogico(QStringLiteral("DESCFOB"), "S");
         Venda({}, {}, {{"PESOBRUTO", 50}}, {{"CIF_FOB", "F"}});
         Insere(QStringLiteral("TGFDFO"), {{"CODEMP", 1}, {"CODGRUPOPROD", 0}, {"CODPROD", 0}, {"VLRDESC", 200}});
         Insere(QStringLiteral("TGFDFO"), {{"CODEMP", 1}, {"CODGRUPOPROD", 0}, {"CODPROD", 100}, {"VLRDESC", 100}});
         Tabela(0, 1, 100);
       },
       95, 95, 0, 1},
      {"desconto FOB da regiao",
       [this] {
         // This discount is a percentage of the partner's region: region 3 gives 10 %, so 100
         // becomes 90. The note has to be FOB, which is CIF_FOB F.
         ParamLogico(QStringLiteral("PERCDESCFOB"), "S");
         Venda({}, {}, {}, {{"CIF_FOB", "F"}});
         Insere(QStringLiteral("TSIREG"), {{"CODREG", 3}, {"NOMEREG", "SUL"}, {"PERCDESCFOB", 10}});
         Exec(QStringLiteral("UPDATE TGFPAR SET CODREG = 3 WHERE CODPARC = 50"));
         Tabela(0, 1, 100);
       },
       90, 90, 0, 1},
      {"moeda do produto",
       [this] {
         // The table price is in the product's currency and is multiplied by the quotation: 100 x
         // 2 = 200.
         Venda({}, {}, {{"CODMOEDA", 3}});
         Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 3}, {"DTMOV", Dt(2026, 12, 1)}, {"COTACAO", 2}});
         Tabela(0, 1, 100);
       },
       200, 200, 0, 1},
      {"preco da TOP O nao busca",
       [this] {
         // A price exists in table 0, so the expected zeros show that the lookup was left out and
         // not that it found nothing.
         Venda({{"USARPRECOCUSTO", "O"}});
         Tabela(0, 1, 100);
       },
       0, 0, 0, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    c.prepara();
    NovoItem();
    EXPECT_DOUBLE_EQ(F("VLRUNIT"), c.vlrUnit);
    EXPECT_DOUBLE_EQ(F("VLRCUS"), c.vlrCus);
    EXPECT_DOUBLE_EQ(F("PERCDESC"), c.percDesc);
    EXPECT_DOUBLE_EQ(F("PRECOBASE"), c.vlrCus) << "the stored base price is the price/cost column";
    // An nuTab of 0 asks for an empty NUTAB. The case of the letter R, known by its VLRCUS of 7.5,
    // is exempt from this check.
    if (c.nuTab == 0)
      EXPECT_TRUE(aba->dsetSingle->FieldByName(QStringLiteral("NUTAB")).IsNull() || c.vlrCus == 7.5);
    else
      EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("NUTAB")).AsInteger(), c.nuTab);
    aba->dsetSingle->Cancel();
  }
}

TEST_P(NoteItemsPricing, VendaSemPrecoDeTabelaAvisaESegue) {
  // No price table is created, so the lookup finds nothing. The message is then shown to the user
  // and read from the UI script; it is not an exception, and NovoItem returns normally.
  ParamLogico(QStringLiteral("ACEITARUNITZERO"), "N");
  Venda();
  NovoItem();
  ASSERT_FALSE(ui_.script.shown.empty());
  EXPECT_EQ(ui_.script.Last().text, QString::fromUtf8("Produto sem preço de tabela, não pode ser vendido."));
  EXPECT_DOUBLE_EQ(F("VLRCUS"), 0);
  EXPECT_TRUE(aba->dsetSingle->FieldByName(QStringLiteral("NUTAB")).IsNull());
}

// The negotiation type's promotion policy against a typed 5 % and a rule of 3 %.
TEST_P(NoteItemsPricing, PoliticaDescpromNDOML) {
  // With 5 % typed, a rule of 3 % and a DESCMAX of 7, N and L keep 5, D gives 7, which is the
  // DESCMAX, O adds 5 + 3 = 8 even though that is above 7, and M takes the larger of typed and
  // rule.
  struct Caso {
    const char* descProm;
    double esperado;
    const char* marca;
  } casos[] = {{"N", 5, "N"}, {"D", 7, "N"}, {"O", 8, "S"}, {"M", 5, "N"}, {"L", 5, "N"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.descProm);
    Recria();
    Venda({}, {{"DESCPROM", c.descProm}, {"DESCMAX", 7}});
    Tabela(0, 1, 100);
    // A rule of a promotion (the rule's percentage applies to promotions).
    Insere(QStringLiteral("TGFDES"), {{"DTINICIAL", Dt(2020, 1, 1)}, {"DTFINAL", Dt(2030, 1, 1)}, {"CODPROD", 100},
                                       {"PERCENTUAL", 3}, {"NUPROMOCAO", 4}});
    NovoItem();
    // The policy is called directly with a base of 100 and the typed 5 %, so the result does not
    // depend on what the choice of the product put into the item.
    const Decimal r = aba->CalculaDescontoPromocao(100, false, Decimal::Inteiro(100), Decimal::Inteiro(5));
    EXPECT_EQ(r, Decimal::De(c.esperado));
    // A larger rule wins under "M".
    if (QLatin1String(c.descProm) == QLatin1String("M")) {
      EXPECT_EQ(aba->CalculaDescontoPromocao(100, false, Decimal::Inteiro(100), Decimal::Inteiro(2)), Decimal::Inteiro(3));
    }
    aba->dsetSingle->Cancel();
  }
}

TEST_P(NoteItemsPricing, DescontoArredondadoPorUnidade) {
  ParamLogico(QStringLiteral("ARREDDESCITE"), "S");
  ParamLogico(QStringLiteral("DESCPRO"), "S");
  Venda();
  NovoItem();
  Digita("QTDNEG", QStringLiteral("3"));
  Digita("VLRTOT", QStringLiteral("100"));
  // 100 / 3 is rounded to 33.33 by the product's two decimals, while the typed total stays at 100
  // during the edit. Product and total agree again when the item is stored.
  EXPECT_DOUBLE_EQ(F("VLRUNIT"), 33.33);
  EXPECT_DOUBLE_EQ(F("VLRTOT"), 100);
  Digita("PERCDESC", QStringLiteral("10"));
  // With ARREDDESCITE the discount of one unit is rounded first: 10 % of 33.33 is 3.33, and 3.33 x
  // 3 = 9.99. Without it the discount would be 10.
  EXPECT_DOUBLE_EQ(F("VLRDESC"), 9.99);
  // The stored item's total is its quantity times its unit price (99.99);
  // its net unit value (99.99 - 9.99) / 3.
  aba->dsetSingle->Post();
  EXPECT_DOUBLE_EQ(F("VLRTOT"), 99.99);
  EXPECT_DOUBLE_EQ(F("VLRLIQ"), 30);
}

TEST_P(NoteItemsPricing, ValorLiquidoTextosRecusadosEBaseZero) {
  Venda();
  NovoItem();
  Digita("QTDNEG", QStringLiteral("3"));
  Digita("VLRTOT", QStringLiteral("100"));
  // Stored, the total is the quantity times the unit price.
  aba->dsetSingle->Post();
  EXPECT_DOUBLE_EQ(F("VLRTOT"), 99.99);
  EXPECT_DOUBLE_EQ(F("VLRLIQ"), 33.33);
  // A text that is no number keeps the old total.
  aba->dsetSingle->Edit();
  // The refusal is an exception, whose text MensagemDe returns. The field keeps the value it had,
  // so the total stays 99.99, and after the next refusal, of an empty text, the quantity stays 3.
  EXPECT_EQ(dvtest::MensagemDe([&] { Digita("VLRTOT", QStringLiteral("1.2x3")); }),
            QString::fromUtf8("Valor não foi informado."));
  EXPECT_DOUBLE_EQ(F("VLRTOT"), 99.99);
  EXPECT_EQ(dvtest::MensagemDe([&] { Digita("QTDNEG", QString()); }), QString::fromUtf8("Valor não foi informado."));
  EXPECT_DOUBLE_EQ(F("QTDNEG"), 3);
  // A discount typed on a base of 0 leaves the percentage at 0.
  Digita("VLRUNIT", QStringLiteral("0"));
  // 3 x 0 makes the base 0. The discount typed next has no percentage that could be worked out,
  // and the division has to be avoided.
  EXPECT_DOUBLE_EQ(F("VLRTOT"), 0);
  Digita("VLRDESC", QStringLiteral("10"));
  EXPECT_DOUBLE_EQ(F("PERCDESC"), 0);
  // On a base of 200 it is 5 %.
  Digita("VLRUNIT", QStringLiteral("66,67"));
  // The discount is typed again because the percentage is worked out when it is entered. The new
  // base is 3 x 66.67 = 200.01, and 10 / 200.01 = 4.9998 % is rounded to 5.
  Digita("VLRDESC", QStringLiteral("10"));
  EXPECT_DOUBLE_EQ(F("VLRTOT"), 200.01);
  EXPECT_DOUBLE_EQ(F("PERCDESC"), 5.0);
}

TEST_P(NoteItemsPricing, UnidadesAlternativasNaGrade) {
  // Whole units: 30 is two boxes and a half.
  Venda({}, {}, {{"DECQTD", 0}});
  Produto(200, {{"CODVOL", "KG"}, {"DECVLR", 2}, {"DECQTD", 3}});
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 100}, {"CODVOL", "CX"}, {"CONTROLE", " "}, {"QUANTIDADE", 12},
                                     {"DIVIDEMULTIPLICA", "M"}});
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 200}, {"CODVOL", "G"}, {"CONTROLE", " "}, {"QUANTIDADE", 1000},
                                     {"DIVIDEMULTIPLICA", "D"}});
  // A box of 12: 2 boxes store 24, a box price of 120 stores 10.
  NovoItem();
  // The unit comes before the quantity and the price, because typed numbers are converted with the
  // unit the item has at that moment.
  aba->dsetSingle->FieldByName(QStringLiteral("CODVOL")).SetValue(QStringLiteral("CX"));
  Digita("QTDNEG", QStringLiteral("2"));
  Digita("VLRUNIT", QStringLiteral("120"));
  // Stored are 2 x 12 = 24 pieces at 120 / 12 = 10, and the total of 240 is the same in either
  // unit. The shown texts are converted back to boxes.
  EXPECT_DOUBLE_EQ(F("QTDNEG"), 24);
  EXPECT_DOUBLE_EQ(F("VLRUNIT"), 10);
  EXPECT_DOUBLE_EQ(F("VLRTOT"), 240);
  EXPECT_EQ(T("QTDNEG"), QStringLiteral("2"));
  EXPECT_EQ(T("VLRUNIT"), QStringLiteral("120,00"));
  // Screenshot: the item chosen in the box with its calculated columns.
  aba->dsetSingle->Post();
  // The calculated net value follows the same split: 10 a piece in the field, 120,00 a box on the
  // screen.
  EXPECT_DOUBLE_EQ(F("VLRLIQ"), 10);
  EXPECT_EQ(T("VLRLIQ"), QStringLiteral("120,00"));
  pagina->resize(1800, 160);
  aba->gri1->resizeColumnsToContents();
  dvtest::Foto(*pagina, QStringLiteral("itens_unidade_alternativa.png"));
  aba->dsetSingle->Edit();
  // Back in the product's unit 24 stays; into boxes again from 30 it starts over.
  aba->dsetSingle->FieldByName(QStringLiteral("CODVOL")).SetValue(QStringLiteral("UN"));
  EXPECT_DOUBLE_EQ(F("QTDNEG"), 24);
  Digita("QTDNEG", QStringLiteral("30"));
  // 30 / 12 = 2.5 is no whole number of boxes and the product has no decimals in its quantity. The
  // quantity and the total therefore go to 0 and have to be typed again; nothing is rounded.
  aba->dsetSingle->FieldByName(QStringLiteral("CODVOL")).SetValue(QStringLiteral("CX"));
  EXPECT_DOUBLE_EQ(F("QTDNEG"), 0);
  EXPECT_DOUBLE_EQ(F("VLRTOT"), 0);
  aba->dsetSingle->Cancel();
  // Grams of a kilogram product: 500 stores 0.5.
  NovoItem(200);
  aba->dsetSingle->FieldByName(QStringLiteral("CODVOL")).SetValue(QStringLiteral("G"));
  Digita("QTDNEG", QStringLiteral("500"));
  EXPECT_DOUBLE_EQ(F("QTDNEG"), 0.5);
  aba->dsetSingle->Cancel();
}

TEST_P(NoteItemsPricing, DescontoProgressivoDoItem) {
  Venda();
  NovoItem();
  Digita("QTDNEG", QStringLiteral("1"));
  Digita("VLRUNIT", QStringLiteral("200"));
  aba->dsetSingle->Post();
  // The item is stored first, so that it has a sequence number under which the steps of the
  // discount can be found afterwards.
  const qint64 seq = aba->dsetSingle->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
  // The hook runs in place of the dialog's exec and does what a user would: it adds the two
  // percentages, confirms, and returns the result. Any captured reference must outlive the call,
  // and TearDown puts exec back.
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    for (double p : {10.0, 5.0}) {
      f.queTGFIDA->Append();
      f.queTGFIDA->FieldByName(QStringLiteral("PERCENTUAL")).SetAsFloat(p);
      f.queTGFIDA->Post();
    }
    f.resize(500, 350);
    dvtest::Foto(f, QStringLiteral("itens_desconto_progressivo.png"));
    f.btnOKClick();
    return f.result();
  };
  aba->comDescontoCustomDlg();
  // 200 - 10 % = 180; - 5 % = 171: 29.00 off, 14.5 %.
  EXPECT_DOUBLE_EQ(F("VLRDESC"), 29.0);
  EXPECT_DOUBLE_EQ(F("PERCDESC"), 14.5);
  // Both steps are stored under the item's key. The percentages apply one after the other; added
  // up, 15 % of 200 would be 30 and not 29.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIDA WHERE NUNOTA = 10 AND SEQUENCIA = :S"),
                  {{QStringLiteral("S"), db::BoundValue{seq}}})
                .toInt(),
            2);
  // The discount is also read from the table, since the dialog has to store it by itself: the test
  // does not post the item again.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = :S"),
                         {{QStringLiteral("S"), db::BoundValue{seq}}})
                       .toDouble(),
                   29.0);
}

TEST_P(NoteItemsPricing, FormulaDoParceiroSoComFuncoesPermitidas) {
  Venda();
  Tabela(0, 1, 100);
  NovoItem();
  // The formula reads fields of the current item: 100 / 3 rounded to 33.33, with ALIQ adding
  // nothing here. A formula of blanks gives 0 and is no error.
  EXPECT_EQ(aba->AvaliaFormulaPreco(QStringLiteral("ROUND(dsetSingle.VLRUNIT / 3, 2) + ALIQ")), D("33.33"));
  EXPECT_EQ(aba->AvaliaFormulaPreco(QStringLiteral("  ")), Decimal());
  // These formulas must fail with a message instead of giving a price: tax and relation lookups,
  // the date and text functions are not among the functions a partner's formula may use.
  for (const char* f : {"VALORIMPOSTO(1, 'V')", "TOVRELA(1)", "DATE + 1", "COPY('1', 1, 1)"}) {
    SCOPED_TRACE(f);
    const QString msg = dvtest::MensagemDe([&] { aba->AvaliaFormulaPreco(QString::fromLatin1(f)); });
    EXPECT_TRUE(msg.startsWith(QString::fromUtf8("Erro na fórmula: "))) << msg.toStdString();
  }
  aba->dsetSingle->Cancel();
}

TEST_P(NoteItemsPricing, TextosDosCamposCodificados) {
  // CODTRIB is typed on TOPs of typed ICMS.
  Venda({{"CALCICMS", "D"}});
  NovoItem();
  db::DataSet& ds = *aba->dsetSingle;
  // Typing one of the list's texts stores its code and setting a code shows its text. The match is
  // on the exact text, so the spelling here has to stay the one of the list.
  ds.FieldByName(QStringLiteral("CODTRIB")).SetText(QString::fromUtf8("Com reduçåo de base de cálculo"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("CODTRIB")).AsInteger(), 20);
  ds.FieldByName(QStringLiteral("CODTRIB")).SetValue(30);
  EXPECT_EQ(T("CODTRIB"), QString::fromUtf8("Isenta e nåo tribut.e c/cobrança por subst."));
  // The column is unlocked before it is changed. A null code and the code -1 are different things:
  // null shows an empty text, while -1 has a line of its own.
  aba->SomenteLeitura("CSTIPI", false);
  ds.FieldByName(QStringLiteral("CSTIPI")).Clear();
  EXPECT_EQ(T("CSTIPI"), QString());
  ds.FieldByName(QStringLiteral("CSTIPI")).SetValue(-1);
  EXPECT_EQ(T("CSTIPI"), QString::fromUtf8("(-1)-Não sujeita ao IPI"));
  // A text that is not in the list does not raise an error for this column; it falls back to the
  // code N.
  ds.FieldByName(QStringLiteral("CODANTECIPST")).SetText(QStringLiteral("qualquer"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("CODANTECIPST")).AsString(), QStringLiteral("N"));
  EXPECT_EQ(T("CODANTECIPST"), QString::fromUtf8("N-(Não Usa) Operação não envolve ST"));
  ds.FieldByName(QStringLiteral("ALTPRECO")).SetText(QStringLiteral("Atualiza menor"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("ALTPRECO")).AsString(), QStringLiteral("B"));
  ds.FieldByName(QStringLiteral("USOPROD")).SetValue(QStringLiteral("F"));
  EXPECT_EQ(T("USOPROD"), QStringLiteral("Separar na mesma empresa"));
  ds.Cancel();
}

TEST_P(NoteItemsPricing, ServicoRecusadoNaAbaDeProdutos) {
  Venda({}, {}, {{"USOPROD", "S"}});
  NovoItem();
  ASSERT_FALSE(ui_.script.shown.empty());
  EXPECT_EQ(ui_.script.Last().text, QString::fromUtf8("Serviço não pode ser usado nesta aba. Operação cancelada."));
  // The refusal also cancels the insert: the dataset is back in Browse and no half-filled item is
  // left. A test that goes on after such a refusal needs a new NovoItem.
  EXPECT_EQ(aba->dsetSingle->State(), db::DataSetState::Browse);
}

// What the product fills in: quantity from the minimum grouping, the local
// from the partner before the product, the control of a product without
// stock control, a price that waits for the local.
TEST_P(NoteItemsPricing, EscolhaDoProdutoPreencheOItem) {
  // The expected values come after the preparation: quantity, local, control and unit price. The
  // product carries no control setting in any of the cases, so the expected control is a single
  // blank each time.
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    double qtd;
    int local;
    QString controle;
    double vlrUnit;
  };
  const std::vector<Caso> casos = {
      {"agrupamento minimo quando a quantidade nao e digitada",
       [this] {
         // The minimum grouping of 12 becomes the starting quantity. The next case has the same
         // TOP with a grouping of 0, and the item starts with 1 instead.
         Venda({{"VALIDAAGRUPMIN", "S"}}, {}, {{"TIPLANCNOTA", "T"}, {"AGRUPMIN", 12}});
         Tabela(0, 1, 5);
       },
       12, 0, QStringLiteral(" "), 5},
      {"sem agrupamento comeca com 1",
       [this] {
         Venda({{"VALIDAAGRUPMIN", "S"}}, {}, {{"TIPLANCNOTA", "T"}, {"AGRUPMIN", 0}});
         Tabela(0, 1, 5);
       },
       1, 0, QStringLiteral(" "), 5},
      {"local padrao do fornecedor antes do local do produto",
       [this] {
         // Partner and product both have a default local, 20 and 30. With SUGERELOCALPARC the
         // partner's wins. The case after it has the same data without that flag and expects the
         // product's 30. Both are purchases, which start with quantity 0.
         ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
         Venda({{"SUGERELOCALPARC", "S"}}, {}, {{"USALOCAL", "S"}, {"CODLOCALPADRAO", 30}}, {}, QStringLiteral("C"));
         Exec(QStringLiteral("UPDATE TGFPAR SET CODLOCALPADRAO = 20 WHERE CODPARC = 50"));
       },
       0, 20, QStringLiteral(" "), 0},
      {"local do produto sem sugestao do parceiro",
       [this] {
         ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
         Venda({}, {}, {{"USALOCAL", "S"}, {"CODLOCALPADRAO", 30}}, {}, QStringLiteral("C"));
         Exec(QStringLiteral("UPDATE TGFPAR SET CODLOCALPADRAO = 20 WHERE CODPARC = 50"));
       },
       0, 30, QStringLiteral(" "), 0},
      {"produto sem controle de estoque ignora o controle entregue",
       [this] {
         Venda();
         Tabela(0, 1, 5);
         // Set below through the hand-over of a lookup.
       },
       1, 0, QStringLiteral(" "), 5},
      {"preco por local espera o local",
       [this] {
         // With PRECOPORLOC the price depends on the local, and this item has none yet. The unit
         // price stays 0 although table 0 has a price for local 0.
         ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
         ParamLogico(QStringLiteral("PRECOPORLOC"), "S");
         Venda({}, {}, {{"USALOCAL", "S"}});
         Tabela(0, 1, 5);
       },
       1, 0, QStringLiteral(" "), 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    c.prepara();
    AbaVenda();
    // The control is handed over as a lookup would do it, before the product is chosen. The tab
    // has to be open for that, which is why AbaVenda is called ahead of NovoItem. L1 must not
    // reach the item.
    aba->ControlePendente = QStringLiteral("L1");
    NovoItem();
    EXPECT_DOUBLE_EQ(F("QTDNEG"), c.qtd);
    EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger(), c.local);
    EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("CONTROLE")).AsString(), c.controle);
    EXPECT_DOUBLE_EQ(F("VLRUNIT"), c.vlrUnit);
    aba->dsetSingle->Cancel();
  }
}

// The local, unit, use and company rules of an item being edited.
TEST_P(NoteItemsPricing, LocalUsoEPrecoDoItem) {
  ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
  ParamLogico(QStringLiteral("PRECOPORLOC"), "S");
  ParamLogico(QStringLiteral("SEPARARITEMCAB"), "S");
  ParamLogico(QStringLiteral("DESCPRO"), "S");
  Venda({}, {}, {{"USALOCAL", "S"}, {"TIPLANCNOTA", "A"}});
  CarregarParamComerciais(true);
  // The price of 0 creates the version without a general price. The two rows that follow carry the
  // prices, 40 at local 5 and 60 at local 6, so the unit price tells which local was used.
  Tabela(0, 1, 0);
  Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 1}, {"CODPROD", 100}, {"CODLOCAL", 5}, {"CONTROLE", " "}, {"VLRVENDA", 40}});
  Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 1}, {"CODPROD", 100}, {"CODLOCAL", 6}, {"CONTROLE", " "}, {"VLRVENDA", 60}});
  NovoItem();
  EXPECT_DOUBLE_EQ(F("VLRUNIT"), 0) << "no price before the local";
  Digita("QTDNEG", QStringLiteral("2"));
  Digita("CODLOCALORIG", QStringLiteral("5"));
  // Choosing the local starts the lookup again and the total follows: 2 x 40 = 80. Another local
  // replaces the price found before.
  EXPECT_DOUBLE_EQ(F("VLRUNIT"), 40);
  EXPECT_DOUBLE_EQ(F("VLRTOT"), 80);
  Digita("CODLOCALORIG", QStringLiteral("6"));
  EXPECT_DOUBLE_EQ(F("VLRUNIT"), 60);
  // A gift use is refused on an item with a discount.
  Digita("VLRDESC", QStringLiteral("5"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Digita("USOPROD", QStringLiteral("Separar na mesma empresa")); }),
            QString::fromUtf8("Desconto não pode ser usado com Brinde."));
  // The refused change leaves the use at R, the value it had, and the edit goes on.
  EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("USOPROD")).AsString(), QStringLiteral("R"));
  aba->dsetSingle->Cancel();
}

// A product sold by size asks its measures; the observation keeps the rest.
TEST_P(NoteItemsPricing, DimensoesDoProdutoNaObservacao) {
  Venda({}, {}, {{"DIMENSOES", "S"}});
  // The counter proves that one choice of a product asks for the measures once. The hook fills in
  // the three values and confirms in the user's place.
  int vezes = 0;
  TfilDimensoes::ExecutaModal = [&](TfilDimensoes& d) {
    ++vezes;
    d.edtEspessura->setValue(2);
    d.edtLargura->setValue(3);
    d.edtComprimento->setValue(4);
    d.btnOKClick();
    return d.result();
  };
  AbaVenda();
  aba->dsetSingle->Append();
  // The observation is written before the product, because setting CODPROD opens the dialog and
  // merges the measures into the text that is there at that moment.
  aba->dsetSingle->FieldByName(QStringLiteral("OBSERVACAO")).SetValue(QStringLiteral("Entregar cedo"));
  aba->dsetSingle->FieldByName(QStringLiteral("CODPROD")).SetValue(100);
  // The hook is put back here because this fixture's TearDown does not reset the one of
  // TfilDimensoes. It also refers to the local counter, which is gone after the test.
  TfilDimensoes::ExecutaModal = [](TfilDimensoes& d) { return d.exec(); };
  EXPECT_EQ(vezes, 1);
  const QString obs = aba->dsetSingle->FieldByName(QStringLiteral("OBSERVACAO")).AsString();
  EXPECT_TRUE(obs.contains(QStringLiteral("Entregar cedo"))) << obs.toStdString();
  const TDimensoesItem d = DimensoesDaObservacao(obs);
  EXPECT_EQ(d.espessura, 2);
  EXPECT_EQ(d.largura, 3);
  EXPECT_EQ(d.comprimento, 4);
  aba->dsetSingle->Cancel();
}

// The net unit value typed: the discount follows; a fiscal coupon refuses a
// negative one.
TEST_P(NoteItemsPricing, ValorLiquidoDigitado) {
  ParamLogico(QStringLiteral("EDITVLRUNITLIQ"), "S");
  ParamLogico(QStringLiteral("DESCPRO"), "S");
  Venda({{"CUPOMFISCAL", "S"}});
  NovoItem();
  // The net value can be typed just when the parameters allow it. Were the field locked, the
  // checks below would say nothing about the calculation.
  ASSERT_FALSE(aba->dsetSingle->FieldByName(QStringLiteral("VLRLIQ")).ReadOnly);
  Digita("QTDNEG", QStringLiteral("2"));
  Digita("VLRUNIT", QStringLiteral("50"));
  // The discount is the difference for the whole quantity: (50 - 45) x 2 = 10, which is 10 % of
  // the gross 100.
  Digita("VLRLIQ", QStringLiteral("45"));
  EXPECT_DOUBLE_EQ(F("VLRDESC"), 10);
  EXPECT_DOUBLE_EQ(F("PERCDESC"), 10);
  // A net value of 55 above the price of 50 would mean a discount of -10. The fiscal coupon TOP
  // refuses it and the earlier discount stays.
  EXPECT_EQ(dvtest::MensagemDe([&] { Digita("VLRLIQ", QStringLiteral("55")); }),
            QString::fromUtf8("TOP de Cupon Fiscal não pode ter Desconto negativo."));
  EXPECT_DOUBLE_EQ(F("VLRDESC"), 10);
  aba->dsetSingle->Cancel();
}

// The calculated columns of stored items.
TEST_P(NoteItemsPricing, CamposCalculadosDoItem) {
  struct Caso {
    const char* nome;
    const char* status;
    double vlrSacaDolar, totDesc, sacas;
  } casos[] = {{"pedido aberto: sem a ST", "A", 0, 100, 0}, {"confirmada: com a ST", "L", 0, 110, 0},
               {"sacas pelo dolar da saca", "A", 25, 100, 4}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    Venda({}, {}, {}, {{"STATUSNOTA", c.status}, {"VLRSACADOLAR", c.vlrSacaDolar}});
    // The unit price is not a round number, so the columns show their rounding: 3 x 33.3333 =
    // 99.9999 is expected as 100. The 10 of VLRSUBST enters Tot-Desc in the confirmed note, 110,
    // and not in the open one, 100.
    Item(10, 1, 100, 3, 100.0 / 3, {{"VLRTOT", 100}, {"VLRSUBST", 10}, {"VLRUNITDOLAR", 33.3333}});
    AbaVenda();
    EXPECT_DOUBLE_EQ(F("Tot-Desc"), c.totDesc);
    EXPECT_DOUBLE_EQ(F("VLRLIQ"), 33.3333);
    EXPECT_DOUBLE_EQ(F("VLRTOTDOLAR"), 100);
    // The sacks are the dollar total divided by the sack's price, 100 / 25 = 4. A sack price of 0
    // gives 0 sacks.
    EXPECT_DOUBLE_EQ(F("QTDSACAS"), c.sacas);
  }
}

// A discount rule that ties the promotion to a local keeps that local.
TEST_P(NoteItemsPricing, LocalDaPromocaoNaoMuda) {
  ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
  Venda({}, {{"DESCPROM", "S"}}, {{"USALOCAL", "S"}});
  Tabela(0, 1, 100);
  // The stock is at local 5, the one the rule names. The item then starts with that local without
  // the user typing it.
  Estoque(100, 5, QStringLiteral(" "), 10);
  Insere(QStringLiteral("TGFDES"), {{"DTINICIAL", Dt(2020, 1, 1)}, {"DTFINAL", Dt(2030, 1, 1)}, {"CODPROD", 100},
                                     {"CODLOCAL", 5}, {"NUPROMOCAO", 9}, {"PERCENTUAL", 10}});
  NovoItem();
  ASSERT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger(), 5) << "the rule's local";
  EXPECT_DOUBLE_EQ(F("PERCDESC"), 10);
  EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("NUPROMOCAO")).AsInteger(), 9);
  // Messages shown while the product was chosen are dropped, so that the count of one below stands
  // for the refused change of local alone.
  ui_.script.shown.clear();
  Digita("CODLOCALORIG", QStringLiteral("6"));
  EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger(), 5);
  ASSERT_EQ(ui_.script.shown.size(), 1u);
  EXPECT_EQ(ui_.script.Last().text, QString::fromUtf8("Este local é de promoção não pode ser alterado."));
  aba->dsetSingle->Cancel();
}

// The flexible price: the region's table prices the item, while the stored
// base price stays the price/cost column.
TEST_P(NoteItemsPricing, PrecoFlexDaRegiao) {
  // The flexible price is switched on in several places: the parameter names negotiation type 1,
  // and the type, the product, the partner and the company each carry FLEX S, with ATUALACDC on
  // the TOP.
  ParamTexto(QStringLiteral("TPVFLEX"), QStringLiteral("1"));
  Venda({{"ATUALACDC", "S"}}, {{"FLEX", "S"}}, {{"FLEX", "S"}});
  Exec(QStringLiteral("UPDATE TGFPAR SET FLEX = 'S', CODREG = 3 WHERE CODPARC = 50"));
  // The company row may already exist in the prepared database, so it is inserted or updated as
  // needed. A plain insert could run into a duplicate key.
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"FLEX", "S"}});
  else
    Exec(QStringLiteral("UPDATE TGFEMP SET FLEX = 'S' WHERE CODEMP = 1"));
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 7}, {"GRUPORETENCAO", "G1"}});
  Insere(QStringLiteral("TSIREG"), {{"CODREG", 3}, {"NOMEREG", "SUL"}, {"CODTAB", 20}});
  // Table 0 holds 100 and table 20, the one of region 3, holds 80. The two amounts let the checks
  // tell apart where the unit price and the base price come from.
  Tabela(0, 1, 100);
  Tabela(20, 9, 80);
  NovoItem();
  EXPECT_DOUBLE_EQ(F("VLRUNIT"), 80);
  EXPECT_DOUBLE_EQ(F("VLRCUS"), 100);
  EXPECT_DOUBLE_EQ(F("PRECOBASE"), 100);
  aba->dsetSingle->Cancel();
}

// With INFMINLOC the first local with free stock in the TOP's order.
TEST_P(NoteItemsPricing, LocalComEstoqueNaOrdemDaTOP) {
  ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
  ParamLogico(QStringLiteral("INFMINLOC"), "S");
  Venda({}, {}, {{"USALOCAL", "S"}});
  // Local 3 is first in the order but has no stock, so it is passed over. Local 4 has stock but no
  // place in the TOP's order, and 8, second in that order, is the one expected.
  Estoque(100, 3, QStringLiteral(" "), 0);
  Estoque(100, 4, QStringLiteral(" "), 5);
  Estoque(100, 8, QStringLiteral(" "), 9);
  Insere(QStringLiteral("TGFOSL"), {{"CODTIPOPER", 1}, {"CODLOCAL", 8}, {"ORDEM", 1}});
  Insere(QStringLiteral("TGFOSL"), {{"CODTIPOPER", 1}, {"CODLOCAL", 3}, {"ORDEM", 0}});
  NovoItem();
  EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger(), 8);
  aba->dsetSingle->Cancel();
}

// Several tables of the seller and negotiation type: the user picks one,
// and it stays for the next items; a cancel refuses the lookup.
TEST_P(NoteItemsPricing, TabelaEscolhidaEntreAsDoVendedor) {
  Venda();
  Insere(QStringLiteral("TGFNTA"), {{"CODTAB", 7}, {"NOMETAB", "ATACADO"}});
  Insere(QStringLiteral("TGFNTA"), {{"CODTAB", 8}, {"NOMETAB", "VAREJO"}});
  // Seller 7 and negotiation type 1 are the ones Venda puts on the note. Two rows for this pair
  // make the choice ambiguous, and that is why a list is offered.
  Insere(QStringLiteral("TGFNPV"), {{"CODVEND", 7}, {"CODTIPVENDA", 1}, {"CODTAB", 7}});
  Insere(QStringLiteral("TGFNPV"), {{"CODVEND", 7}, {"CODTIPVENDA", 1}, {"CODTAB", 8}});
  Tabela(7, 5, 70);
  Tabela(8, 6, 80);
  dm->ChavesDV.RegraTabela = 1;
  // By itself this rule would find table 7 and the price 70. The expected 80 therefore shows that
  // the user's choice comes before the rule.
  dm->ChavesDV.RegraTabelaSql = QStringLiteral("SELECT DISTINCT CODTAB FROM TGFTAB WHERE CODTAB = :CODVEND");
  AbaVenda().NPVMultipla = true;
  // The list window shows both tables; the user takes the second.
  QStringList vistas;
  TfrmNotaItensGrade::MostraListaTabelas = [&vistas](TfrmPesq& p) {
    db::DataSet& l = *p.Lista();
    for (l.First(); !l.Eof(); l.Next())
      vistas << l.FieldByName(QStringLiteral("CODTAB")).AsString() + QLatin1Char(' ') +
                    l.FieldByName(QStringLiteral("NOMETAB")).AsString();
    // The walk above leaves the list at its end, so the wanted row is located afterwards. The row
    // that is current when the hook returns is the one taken as the choice.
    EXPECT_TRUE(l.Locate({QStringLiteral("CODTAB")}, {8}));
    p.resize(520, 300);
    p.show();
    dvtest::Foto(p, QStringLiteral("itens_tabelas_do_vendedor.png"));
    p.hide();
    return int(ui::mrOk);
  };
  NovoItem();
  EXPECT_DOUBLE_EQ(F("VLRUNIT"), 80);
  EXPECT_EQ(aba->TabelaEscolhida, 8);
  EXPECT_EQ(vistas, (QStringList{QStringLiteral("7 ATACADO"), QStringLiteral("8 VAREJO")}));
  aba->dsetSingle->Cancel();
  // The choice stays: no list for the next item.
  vistas.clear();
  // The empty list of rows seen shows that the hook was not called again: the second item uses the
  // table kept in TabelaEscolhida.
  NovoItem();
  EXPECT_DOUBLE_EQ(F("VLRUNIT"), 80);
  EXPECT_TRUE(vistas.isEmpty());
  aba->dsetSingle->Cancel();
  // A new note starts over; closing the list without OK refuses the lookup.
  aba->InicializaNota();
  // InicializaNota has dropped the kept table, so the list comes up again. Closing it without OK
  // raises an exception out of the choice of the product, which MensagemDe catches.
  TfrmNotaItensGrade::MostraListaTabelas = [](TfrmPesq&) { return int(ui::mrCancel); };
  EXPECT_EQ(dvtest::MensagemDe([&] { NovoItem(); }), QString::fromUtf8("Cancelado a pedido do usuário."));
}

// A sale item in measures: its quantity is pieces x width x length x the
// product's M3 when stored, and the three measures are stored with it; a
// product without M3 takes no measures, one with M3 needs all three.
TEST_P(NoteItemsPricing, QuantidadePelasMedidas) {
  // Pieces of the product may be fractional (the quantity is 0.375).
  Venda({}, {}, {{"M3", 0.5}, {"DECQTD", 3}, {"QTDPECAFRAC", "S"}});
  Produto(101, {{"CODVOL", "UN"}, {"DECVLR", 2}, {"M3", 0}});
  Tabela(0, 1, 10);
  // The measures have to be active for this tab, otherwise the quantity below would not be
  // calculated from them.
  ASSERT_TRUE(AbaVenda().ItemComMedidas);
  NovoItem();
  // 2 pieces x 1.5 x 0.25 x an M3 of 0.5 = 0.375. The three decimals of DECQTD are needed to hold
  // this quantity without rounding.
  aba->dsetSingle->FieldByName(QStringLiteral("AD_MQTDE")).SetValue(2);
  aba->dsetSingle->FieldByName(QStringLiteral("AD_MLARG")).SetValue(1.5);
  aba->dsetSingle->FieldByName(QStringLiteral("AD_MCOMP")).SetValue(0.25);
  aba->dsetSingle->Post();
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 10")).toDouble(), 0.375);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT AD_MLARG FROM TGFITE WHERE NUNOTA = 10")).toDouble(), 1.5);
  struct Caso {
    const char* nome;
    int produto;
    double qtde, larg, comp;
    const char* mensagem;
  } casos[] = {
      {"largura zero com M3", 100, 1, 0, 2, "AD_MLARG deve ser diferente de zero."},
      {"quantidade zero com M3", 100, 0, 0, 0, "AD_MQTDE deve ser diferente de zero."},
      {"medida sem M3", 101, 1, 0, 0, "AD_MQTDE deve ser zero."},
      {"comprimento sem M3", 101, 0, 0, 3, "AD_MCOMP deve ser zero."},
  };
  // The check stops at the first wrong measure, in the order quantity, width, length: with all
  // three at 0 the message names AD_MQTDE, and with 1, 0, 2 it names AD_MLARG. Without an M3 the
  // rule is reversed and each measure must be 0.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    NovoItem(c.produto);
    aba->dsetSingle->FieldByName(QStringLiteral("AD_MQTDE")).SetValue(c.qtde);
    aba->dsetSingle->FieldByName(QStringLiteral("AD_MLARG")).SetValue(c.larg);
    aba->dsetSingle->FieldByName(QStringLiteral("AD_MCOMP")).SetValue(c.comp);
    EXPECT_EQ(dvtest::MensagemDe([&] { aba->dsetSingle->Post(); }), QString::fromUtf8(c.mensagem));
    // A refused Post leaves the row in edit, so each case has to cancel it before the next append.
    // The count after the loop confirms that just the first item was stored.
    EXPECT_NE(aba->dsetSingle->State(), db::DataSetState::Browse);
    aba->dsetSingle->Cancel();
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10")).toInt(), 1);
  // A purchase tab has no measures.
  Recria();
  Venda({}, {}, {{"M3", 0.5}}, {}, QStringLiteral("C"));
  EXPECT_FALSE(AbaVenda().ItemComMedidas);
  EXPECT_FALSE(aba->dsetSingle->FieldByName(QStringLiteral("AD_MQTDE")).Visible);
}

// The lookups of the lens control and of the locations show their codes as
// texts: the eye of a lens lot, analytic or synthetic locations; a lens
// product opens its lots, a lens-group product shows its lot built from its
// measures; with stock by location the user's own default local is read.
TEST_P(NoteItemsPricing, TextosDasConsultasDeLenteELocal) {
  ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
  ParamLogico(QStringLiteral("UTILIZACONTROLE"), "S");
  // TIPCONTEST O marks the product as a lens. That is what makes the choice of the product open
  // its lots and switch the control column to its own editor.
  Venda({}, {}, {{"TIPCONTEST", "O"}});
  Insere(QStringLiteral("TOTCON"), {{"CODPROD", 100}, {"CONTROLE", "A1"}, {"OLHO", "D"}});
  Insere(QStringLiteral("TOTCON"), {{"CODPROD", 100}, {"CONTROLE", "A2"}, {"OLHO", "E"}});
  Insere(QStringLiteral("TOTCON"), {{"CODPROD", 100}, {"CONTROLE", "A3"}, {"OLHO", "X"}});
  Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 1}, {"DESCRLOCAL", "GERAL"}, {"ANALITICO", "N"}, {"ATIVO", "S"}});
  Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 101}, {"DESCRLOCAL", "PRATELEIRA"}, {"CODLOCALPAI", 1},
                                     {"GRAU", 2}, {"ANALITICO", "S"}, {"ATIVO", "S"}});
  Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 102}, {"DESCRLOCAL", "INATIVO"}, {"ANALITICO", "S"}, {"ATIVO", "N"}});
  // The general row is seeded by the schema.
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 101 WHERE CHAVE = 'LOCALPADRAO' AND CODUSU = 0"));
  AbaVenda();
  EXPECT_EQ(aba->LocalPadraoUsuario, 101);
  db::Query& loc = *aba->quelTGFLOC;
  ASSERT_TRUE(loc.Active());
  // Three locations were inserted, and 102 is not active, which leaves 1 and 101. The first is
  // shown as synthetic because its ANALITICO is N.
  EXPECT_EQ(loc.RecordCount(), 2) << "only active locations";
  loc.First();
  EXPECT_EQ(loc.FieldByName(QStringLiteral("ANALITICO")).Text(), QString::fromUtf8("Sintético"));
  EXPECT_EQ(loc.FieldByName(QStringLiteral("LOONOME")).AsString(), QStringLiteral("GERAL"));
  loc.Next();
  EXPECT_EQ(loc.FieldByName(QStringLiteral("ANALITICO")).Text(), QString::fromUtf8("Analítico"));
  NovoItem();
  db::Query& lotes = *aba->quelTOTCON;
  ASSERT_TRUE(lotes.Active()) << "a lens product opens its lots";
  EXPECT_EQ(aba->EditorControle, QStringLiteral("looControleOtica"));
  QStringList olhos;
  // Text gives the shown word and not the stored letter: D is Direito, E is Esquerdo and X comes
  // out as Indiferente.
  for (lotes.First(); !lotes.Eof(); lotes.Next()) olhos << lotes.FieldByName(QStringLiteral("OLHO")).Text();
  EXPECT_EQ(olhos, (QStringList{QStringLiteral("Direito"), QStringLiteral("Esquerdo"), QStringLiteral("Indiferente")}));
  EXPECT_EQ(lotes.FieldByName(QStringLiteral("OLHO")).DisplayLabel, QStringLiteral("Olho"));
  aba->dsetSingle->Cancel();
}

// The note engine answering that operation type 1 bills without its own
// company.
class NumeracaoSemFaturamento : public TdmNumeracao {
 public:
  // Answers yes for the TOP of the note that Venda creates, code 1. This sends the item through
  // the search for a billing company that the next test is about.
  bool TOPListadaSPDSemFat(int codTipOper) override { return codTipOper == 1; }
};

// An order priced by partner and company takes the company that bills the
// product in the partner's state; without any origin it is refused.
TEST_P(NoteItemsPricing, EmpresaDeFaturamentoDoProduto) {
  RegistroDmNumeracao::Registra([] { return new NumeracaoSemFaturamento(); });
  Venda({}, {}, {}, {}, QStringLiteral("P"));
  // The partner gets its state through the city: city 5 lies in state 11, the CODUF of the origins
  // inserted below. With another state none of them would match.
  Insere(QStringLiteral("TSICID"), {{"CODCID", 5}, {"NOMECID", "CIDADE"}, {"UF", 11}});
  Exec(QStringLiteral("UPDATE TGFPAR SET CODCID = 5 WHERE CODPARC = 50"));
  for (int e : {1, 3}) {
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TSIEMP WHERE CODEMP = :E"), {{QStringLiteral("E"), db::BoundValue{e}}})
            .toInt() == 0)
      Insere(QStringLiteral("TSIEMP"), {{"CODEMP", e}, {"NOMEFANTASIA", QStringLiteral("EMPRESA %1").arg(e)}});
  }
  dm->ChavesDV.RegraTabela = 9;
  dm->ChavesDV.RegraTabelaSql = QStringLiteral("SELECT CODTAB FROM TGFPAR WHERE CODPARC = :CODPARC AND :CODEMP > 0");
  // Product 100 has no origin, 101 one in the partner's state, 102 two.
  Produto(101, {{"CODVOL", "UN"}, {"DECVLR", 2}});
  Produto(102, {{"CODVOL", "UN"}, {"DECVLR", 2}});
  Insere(QStringLiteral("TGFOFT"), {{"CODPROD", 101}, {"CODUF", 11}, {"CODEMP", 3}});
  Insere(QStringLiteral("TGFOFT"), {{"CODPROD", 102}, {"CODUF", 11}, {"CODEMP", 3}});
  Insere(QStringLiteral("TGFOFT"), {{"CODPROD", 102}, {"CODUF", 11}, {"CODEMP", 1}});
  AbaVenda();
  NovoItem(100);
  ASSERT_FALSE(ui_.script.shown.empty());
  EXPECT_EQ(ui_.script.Last().text,
            QString::fromUtf8("Não está cadastrado para o Produto [100 - PRODUTO 100] a Origem do Faturamento do tipo "
                              "OUTRAS."));
  // A product without an origin is refused like a service in this tab: the message is shown and
  // the insert is cancelled.
  EXPECT_EQ(aba->dsetSingle->State(), db::DataSetState::Browse);
  // One origin: its company, not typed.
  NovoItem(101);
  EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("CODEMP")).AsInteger(), 3);
  EXPECT_TRUE(aba->dsetSingle->FieldByName(QStringLiteral("CODEMP")).ReadOnly);
  // With a single origin there is nothing to choose, so the company is filled in and locked, even
  // though it is 3 and not the company of the header.
  EXPECT_EQ(aba->QtdEmpresasFaturamento, 1);
  aba->dsetSingle->Cancel();
  // Two: the header's company, typed by the user among the origins.
  NovoItem(102);
  EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("CODEMP")).AsInteger(), 1);
  EXPECT_FALSE(aba->dsetSingle->FieldByName(QStringLiteral("CODEMP")).ReadOnly);
  EXPECT_EQ(aba->MarcaOrigens, QStringLiteral("E"));
  EXPECT_EQ(aba->queOrigFat->RecordCount(), 2);
  // The company column lists the two origins; the user takes company 3.
  int coluna = -1;
  for (int c = 0; c < aba->modelo->columnCount(); ++c)
    if (aba->modelo->FieldAt(c)->FieldName() == QLatin1String("CODEMP")) coluna = c;
  ASSERT_GE(coluna, 0);
  const QModelIndex celula = aba->modelo->index(aba->dsetSingle->CurrentRow(), coluna);
  QWidget pai;
  QAbstractItemDelegate* editor = aba->gri1->itemDelegate();
  // The parent widget is declared first and so destroyed last. The editor is deleted by its own
  // pointer, which also takes it off the parent, and is not deleted twice.
  std::unique_ptr<QWidget> w(editor->createEditor(&pai, QStyleOptionViewItem(), celula));
  auto* lista = qobject_cast<QComboBox*>(w.get());
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->objectName(), QStringLiteral("looCodEmpresa"));
  ASSERT_EQ(lista->count(), 2);
  editor->setEditorData(lista, celula);
  // Each line carries the company's code as its data, and its text is made of code and name.
  // setModelData has to store the code, which the check for 3 confirms.
  EXPECT_EQ(lista->currentData().toInt(), 1);
  lista->setCurrentIndex(lista->findData(3));
  EXPECT_EQ(lista->currentText(), QStringLiteral("3 - EMPRESA 3"));
  editor->setModelData(lista, aba->modelo, celula);
  EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("CODEMP")).AsInteger(), 3);
  aba->dsetSingle->Cancel();
  // Without a choice the column is a plain cell.
  std::unique_ptr<QWidget> simples(editor->createEditor(&pai, QStyleOptionViewItem(), celula));
  EXPECT_EQ(qobject_cast<QComboBox*>(simples.get()), nullptr);
  // Reading a stored item of the order refreshes its product's origins.
  Item(10, 1, 102, 1, 10, {{"CODEMP", 3}});
  // The item was written straight to the table, so the tab is opened again to read it. The origins
  // must be found on reading as well, not just when a product is chosen.
  AbaVenda();
  EXPECT_EQ(aba->QtdEmpresasFaturamento, 2);
  EXPECT_EQ(aba->MarcaOrigens, QStringLiteral("E"));
  EXPECT_FALSE(aba->dsetSingle->FieldByName(QStringLiteral("CODEMP")).ReadOnly);
  // Stored only with a company, and one of the origins when it is not the
  // header's.
  for (const auto& [empresa, mensagem] : {std::pair{0, " É preciso escolher uma empresa para o item."},
                                          std::pair{7, " Empresa inválida! "}, std::pair{1, ""}}) {
    SCOPED_TRACE(empresa);
    aba->dsetSingle->Edit();
    aba->Poe("CODEMP", empresa);
    EXPECT_EQ(dvtest::MensagemDe([&] { aba->dsetSingle->Post(); }), QString::fromUtf8(mensagem));
    if (aba->dsetSingle->State() != db::DataSetState::Browse) aba->dsetSingle->Cancel();
  }
}

// The next item starts with the stored item's local (REPETELOCALANT, on
// unless "N").
TEST_P(NoteItemsPricing, ProximoItemRepeteOLocal) {
  ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
  // Items without a price may be stored.
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  Venda({}, {}, {{"USALOCAL", "S"}});
  NovoItem();
  // Local 12 is typed and the item is stored. The next item takes it over at its product choice,
  // although the product itself has no default local.
  Digita("CODLOCALORIG", QStringLiteral("12"));
  Digita("QTDNEG", QStringLiteral("1"));
  aba->dsetSingle->Post();
  NovoItem();
  EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger(), 12);
  aba->dsetSingle->Cancel();
}

// The maximum discount of an item, as a fraction.
TEST_P(NoteItemsPricing, DescontoMaximoDoItem) {
  // The result is a fraction, so a maximum of 12 % is expected as 0.12 and 1 means that any
  // discount up to the full value is allowed.
  struct Caso {
    const char* nome;
    const char* tipMov;
    QVariantMap prod, tipoNeg;
    bool regra, valDescMax3;
    double maximo;
  };
  // M takes the negotiation type's rate of 4 before the product's 15. D falls back on the type's
  // DESCMAX of 8 because the product has none, even with a rule of 3. O adds the rule to the
  // product's maximum: 10 + 3 = 13 %.
  const std::vector<Caso> casos = {
      {"promocao com VALDESCMAX 3 aceita tudo", "V", {{"PROMOCAO", "S"}, {"DESCMAX", 5}}, {}, false, true, 1},
      {"compra: o do produto", "C", {{"DESCMAX", 12}}, {}, false, false, 0.12},
      {"venda: o do produto", "V", {{"DESCMAX", 15}}, {}, false, false, 0.15},
      {"taxa do tipo de negociacao com M", "V", {{"DESCMAX", 15}}, {{"DESCPROM", "M"}, {"TAXAJURO", 4}}, false, false, 0.04},
      {"DESCPROM D sem maximo do produto", "V", {}, {{"DESCPROM", "D"}, {"DESCMAX", 8}}, true, false, 0.08},
      {"regra somada com O", "V", {{"DESCMAX", 10}}, {{"DESCPROM", "O"}}, true, false, 0.13},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    if (c.valDescMax3) ParamInteiro(QStringLiteral("VALDESCMAX"), 3);
    Venda({}, c.tipoNeg, c.prod, {}, QString::fromLatin1(c.tipMov));
    if (c.regra)
      Insere(QStringLiteral("TGFDES"), {{"DTINICIAL", Dt(2020, 1, 1)}, {"DTFINAL", Dt(2030, 1, 1)}, {"CODPROD", 100},
                                         {"PERCENTUAL", 3}});
    NovoItem();
    EXPECT_EQ(aba->DescontoMaximo(), Decimal::De(c.maximo));
    aba->dsetSingle->Cancel();
  }
}

// The small queries of the tab and the item's description in messages.
TEST_P(NoteItemsPricing, ConsultasPequenasDoItem) {
  Venda();
  // The lot L1 exists with its status and L2 does not. An unknown lot gives an empty status and no
  // error.
  Estoque(100, 4, QStringLiteral("L1"), 5, {{"STATUSLOTE", "Q"}});
  AbaVenda();
  EXPECT_EQ(aba->StatusLoteEstoque(100, QStringLiteral("L1")), QStringLiteral("Q"));
  EXPECT_EQ(aba->StatusLoteEstoque(100, QStringLiteral("L2")), QString());
  db::Query& est = *aba->queTGFEst;
  est.ParamByName(QStringLiteral("CODPROD")).SetValue(100);
  est.ParamByName(QStringLiteral("CODEMP")).SetValue(1);
  est.ParamByName(QStringLiteral("CODLOCAL")).SetValue(4);
  est.ParamByName(QStringLiteral("CONTROLE")).SetValue(QStringLiteral("L2"));
  est.Open();
  EXPECT_TRUE(est.IsEmpty());
  // A row appended to the empty stock query takes its key from the query's parameters and starts
  // with a stock of 0, so code that goes on with it finds the local and the lot already filled in.
  // It is cancelled and never stored.
  est.Append();
  EXPECT_EQ(est.FieldByName(QStringLiteral("CODLOCAL")).AsInteger(), 4);
  EXPECT_EQ(est.FieldByName(QStringLiteral("CONTROLE")).AsString(), QStringLiteral("L2"));
  EXPECT_DOUBLE_EQ(est.FieldByName(QStringLiteral("ESTOQUE")).AsFloat(), 0);
  est.Cancel();
  NovoItem();
  aba->dsetSingle->FieldByName(QStringLiteral("CODLOCALORIG")).SetValue(4);
  EXPECT_EQ(aba->DescricaoItem(0), QStringLiteral("Emp.: 1 Prod.: PRODUTO 100 Local: 4"));
  aba->dsetSingle->Cancel();
}

// The header's re-check of every item against the negotiation type's formula.
TEST_P(NoteItemsPricing, RevalidaDescontoPelaFormulaDoTipoDeNegociacao) {
  ParamInteiro(QStringLiteral("VALDESCMAX"), 1);
  Insere(QStringLiteral("TGFFDM"), {{"CODFORM", 4}, {"DESCRFORM", "MAXIMO"}, {"FORMULA", "5"}});
  Venda({}, {{"CODFORMDESCMAXITENS", 4}});
  // The formula is the constant 5, and both items have a value of 100, so amount and percentage
  // are the same number here: 10 is above the limit and 4 is below it.
  Item(10, 1, 100, 1, 100, {{"VLRDESC", 10}});
  Item(10, 2, 100, 1, 100, {{"VLRDESC", 4}});
  AbaVenda();
  aba->RevalidaDescontoMaximo(27);
  // 10 given against 5 allowed warns once (item 1); 4 passes.
  ASSERT_EQ(ui_.script.shown.size(), 1u);
  EXPECT_EQ(ui_.script.Last().text,
            QString::fromUtf8("Desconto do item acima do permitido na fórmula do Tipo de Negociação!!"));
  // Without a formula the current item's release of the event goes.
  Exec(QStringLiteral("UPDATE TGFTPV SET CODFORMDESCMAXITENS = 0"));
  // The tab reads the negotiation type from this open query, which still holds the old row. It has
  // to be opened again before the removed formula has any effect.
  tpv->Close();
  tpv->Open();
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 10}, {"TABELA", "TGFITE"}, {"EVENTO", 27}, {"SEQUENCIA", 1},
                                     {"VLRLIBERADO", 0}});
  // The release belongs to sequence 1, so the tab must stand on item 1 when the check runs. The
  // argument 27 matches the EVENTO of the row that is expected to go.
  aba->dsetSingle->First();
  aba->RevalidaDescontoMaximo(27);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 10")).toInt(), 0);
}

DV_DB_TEST_SUITE(NoteItemsPricing);

}  // namespace precos_itens_test
