// The header's totals, field rules and discount lock, and the item walks
// the header asks for after a change (repricing, discount spreads, costs and
// sale prices), on both engines.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScopeGuard>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/valoresItem.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/devices/LeitorDigital.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace note_repricing_test {

using num::Decimal;

Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// ---- the arithmetic of the walks ----------------------------------------------------------------

TEST(NoteRepricingArithmetic, DivisoesGuardadasEEspalhamentos) {
  // The bonus per unit: 4.00 over 2 units off a cost of 10.00; no quantity,
  // no bonus per unit.
  EXPECT_EQ(valoresItem::PrecoBonificado(D("10"), D("4"), D("2"), 2), D("8"));
  EXPECT_EQ(valoresItem::PrecoBonificado(D("10"), D("4"), Decimal(), 2), D("10"));
  // A cost of 10.00 with a margin of 25 % sells at 12.50.
  EXPECT_EQ(valoresItem::PrecoPelaMargem(D("10"), D("25"), 2), D("12.5"));
  EXPECT_EQ(valoresItem::PrecoPelaMargem(D("3.33"), D("10"), 2), D("3.66"));
  const struct {
    const char* caso;
    const char *p, *h;
    std::optional<Decimal> maximo;
    bool cem;
    const char* esperado;
  } casos[] = {
      {"8 % + 5 % held to a maximum of 10", "8", "5", D("10"), false, "10"},
      {"within the maximum", "2", "5", D("10"), false, "7"},
      {"never above 100", "98", "5", std::nullopt, true, "100"},
      {"no maximum", "8", "5", std::nullopt, true, "13"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_EQ(valoresItem::PercentualComCabecalho(D(c.p), D(c.h), c.maximo, c.cem), D(c.esperado));
  }
}

// ---- a sale with a header and its products tab ---------------------------------------------------

class NoteRepricing : public ItensNotaTest {
 protected:
  void TearDown() override {
    TfrmNotaItensGrade::PassoReprecificacao = nullptr;
    dispositivos::FabricaLeitorDigital() = nullptr;
    tpv.reset();
    ItensNotaTest::TearDown();
  }
  // A sale (TOP 1, movement V) to partner 50 under negotiation type 1;
  // product 100 is entered by quantity, product 200 otherwise; the price
  // table (code 0, version 1) sells both at 12.00.
  void Venda(const QVariantMap& top = {}) {
    QVariantMap o{{"USARPRECOCUSTO", "T"}};
    o.insert(top);
    TOP(1, QStringLiteral("V"), o);
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 1}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "TPV 1"},
                                       {"ATIVO", "S"}, {"DESCPROM", "N"}, {"TIPJURO", "N"}, {"TAXAJURO", 0},
                                       {"DESCMAX", 0}});
    Produto(100, {{"CODVOL", "UN"}, {"DECVLR", 2}, {"DECQTD", 2}, {"TIPLANCNOTA", "Q"}});
    Produto(200, {{"CODVOL", "UN"}, {"DECVLR", 2}, {"DECQTD", 2}, {"TIPLANCNOTA", "A"}});
    Parceiro(50);
    Nota(10, 1, QStringLiteral("V"), {{"CODPARC", 50}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", Dt(2020, 1, 1)}});
    for (int p : {100, 200})
      Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 1}, {"CODPROD", p}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VLRVENDA", 12}});
    // Items priced at 10.00 from the table; the third has no table.
    Item(10, 1, 100, 2, 10, {{"NUTAB", 1}});
    Item(10, 2, 200, 2, 10, {{"NUTAB", 1}});
    Item(10, 3, 100, 1, 10);
    CarregarParamComerciais(true);
  }
  TfrmNotaItensGrade& AbaVenda() {
    TfrmNotaItensGrade& a = Aba(10);
    tpv = std::make_unique<TTovQuery>(nullptr, &dm->dba);
    tpv->SQL = {QStringLiteral("SELECT * FROM TGFTPV WHERE CODTIPVENDA = 1")};
    tpv->Open();
    a.DataSetTPV = tpv.get();
    return a;
  }
  double Unitario(int seq) {
    return Valor(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = :S"),
                 {{QStringLiteral("S"), db::BoundValue{static_cast<qint64>(seq)}}})
        .toDouble();
  }
  std::unique_ptr<TTovQuery> tpv;
};

TEST_P(NoteRepricing, ReprecificacaoPorRECPRECOTPV) {
  // 0: only the items entered by quantity; 1: every item with a table; 2:
  // none. An item without a table keeps its price in every case.
  const struct {
    qint64 recPreco;
    double item1, item2;
  } casos[] = {{0, 12, 10}, {1, 12, 12}, {2, 10, 10}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.recPreco);
    Recria();
    ParamInteiro(QStringLiteral("RECPRECOTPV"), c.recPreco);
    Venda();
    AbaVenda().ReprecificaItens();
    EXPECT_DOUBLE_EQ(Unitario(1), c.item1);
    EXPECT_DOUBLE_EQ(Unitario(2), c.item2);
    EXPECT_DOUBLE_EQ(Unitario(3), 10);
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toDouble(),
                     c.item1 * 2);
    EXPECT_FALSE(dm->dba.InTransaction());
    // The store rules are back on the dataset.
    EXPECT_TRUE(static_cast<bool>(aba->dsetSingle->BeforePost));
  }
}

// A purchase from a supplier priced by its purchase table (code 5, version
// 2, 7.00): the header hands the table to the tab, whose unit price is then
// not typed, and the forced repricing prices the item from that table, not
// from the ordinary default table (12.00), even with RECPRECOTPV 2.
TEST_P(NoteRepricing, TabelaDoFornecedorPrecificaACompra) {
  ParamInteiro(QStringLiteral("RECPRECOTPV"), 2);
  Venda();
  TOP(2, QStringLiteral("C"), {{"USARPRECOCUSTO", "T"}});
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 2, TIPMOV = 'C' WHERE NUNOTA = 10"));
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 2}, {"CODTAB", 5}, {"DTVIGOR", Dt(2020, 1, 1)}});
  Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 2}, {"CODPROD", 100}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VLRVENDA", 7}});
  TfrmNotaItensGrade& a = AbaVenda();
  a.DefineTabelaFornecedor(5, true);
  EXPECT_TRUE(a.dsetSingle->FieldByName(QStringLiteral("VLRUNIT")).ReadOnly);
  a.RepreciacaoForcada = true;
  a.ReprecificaItens();
  a.RepreciacaoForcada = false;
  EXPECT_DOUBLE_EQ(Unitario(1), 7);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUTAB FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toInt(), 2);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toDouble(), 14);
  // The table no longer applies: the unit price is typed again.
  a.DefineTabelaFornecedor(-1, false);
  EXPECT_FALSE(a.dsetSingle->FieldByName(QStringLiteral("VLRUNIT")).ReadOnly);
}

TEST_P(NoteRepricing, RecusaNoMeioDesfazAReprecificacao) {
  // A refusal at the second item leaves the first item's price as it was.
  ParamInteiro(QStringLiteral("RECPRECOTPV"), 1);
  Venda();
  TfrmNotaItensGrade& a = AbaVenda();
  TfrmNotaItensGrade::PassoReprecificacao = [](qint64 seq) {
    if (seq == 2) throw Exception(QStringLiteral("Recusado."));
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { a.ReprecificaItens(); }), QStringLiteral("Recusado."));
  EXPECT_DOUBLE_EQ(Unitario(1), 10);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(a.dsetSingle->State(), db::DataSetState::Browse);
  EXPECT_TRUE(static_cast<bool>(a.dsetSingle->BeforePost));
}

// A tab that counts the recomputations a linked tab asks of it.
class AbaLigada : public TfrmNotaItens {
 public:
  void RecalculaImpostos(TfrmNotaItens* ligado, bool calculaICMS) override {
    EXPECT_EQ(ligado, nullptr);
    EXPECT_TRUE(calculaICMS);
    ++vezes;
  }
  int vezes = 0;
};

// The taxes of every item again through the shared walk: a stale IPI goes,
// and the linked tab recomputes after each item; a TOP whose taxes are typed
// (CALCICMS "A"), or computed only at confirmation ("G") on an open note,
// leaves the items alone.
TEST_P(NoteRepricing, ImpostosDeTodosOsItensDeNovo) {
  const struct {
    const char* calcIcms;
    double ipi;
    int ligadas;
  } casos[] = {{"N", 0, 3}, {"A", 7, 0}, {"G", 7, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.calcIcms);
    Recria();
    Venda({{"CALCICMS", c.calcIcms}});
    Exec(QStringLiteral("UPDATE TGFITE SET VLRIPI = 7 WHERE NUNOTA = 10"));
    TfrmNotaItensGrade& a = AbaVenda();
    AbaLigada ligada;
    a.RecalculaImpostos(&ligada, true);
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(VLRIPI) FROM TGFITE WHERE NUNOTA = 10")).toDouble(), c.ipi * 3);
    EXPECT_EQ(ligada.vezes, c.ligadas);
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_TRUE(static_cast<bool>(a.dsetSingle->BeforePost));
    EXPECT_EQ(a.dsetSingle->State(), db::DataSetState::Browse);
  }
}

// A refusal inside the retaxing walk undoes the items retaxed before it.
TEST_P(NoteRepricing, RecusaNoMeioDesfazOsImpostos) {
  Venda({{"CALCICMS", "N"}});
  Exec(QStringLiteral("UPDATE TGFITE SET VLRIPI = 7 WHERE NUNOTA = 10"));
  TfrmNotaItensGrade& a = AbaVenda();
  class Recusa : public TfrmNotaItens {
   public:
    void RecalculaImpostos(TfrmNotaItens*, bool) override {
      if (++vezes == 2) throw Exception(QStringLiteral("Recusado."));
    }
    int vezes = 0;
  } recusa;
  EXPECT_EQ(dvtest::MensagemDe([&] { a.RecalculaImpostos(&recusa, true); }), QStringLiteral("Recusado."));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(VLRIPI) FROM TGFITE WHERE NUNOTA = 10")).toDouble(), 21);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(a.dsetSingle->State(), db::DataSetState::Browse);
  EXPECT_TRUE(static_cast<bool>(a.dsetSingle->BeforePost));
}

TEST_P(NoteRepricing, DescontoDoCabecalhoEspalhadoNosItens) {
  // 8 % on the item, 5 % on the header: held to the product's 10 %, or 13 %
  // without a hold; a product on promotion keeps its discount in the
  // limited spread.
  const struct {
    int modo;
    bool promocao;
    double esperado;
  } casos[] = {{0, false, 13}, {1, false, 10}, {1, true, 8}, {2, true, 13}, {2, false, 10}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.modo << (c.promocao ? " promocao" : ""));
    Recria();
    Venda();
    Exec(QStringLiteral("UPDATE TGFPRO SET DESCMAX = 10, PROMOCAO = :P WHERE CODPROD = 100"),
         {{QStringLiteral("P"), db::BoundValue{QString(c.promocao ? "S" : "N")}}});
    Exec(QStringLiteral("UPDATE TGFITE SET PERCDESC = 8 WHERE NUNOTA = 10 AND SEQUENCIA = 1"));
    Exec(QStringLiteral("UPDATE TGFCAB SET PERCDESC = 5 WHERE NUNOTA = 10"));
    CarregarParamComerciais(true);
    TfrmNotaItensGrade& a = AbaVenda();
    if (c.modo == 0) a.AplicaDescontoCabecalho();
    if (c.modo == 1) a.AplicaDescontoCabecalhoLimitado();
    if (c.modo == 2) a.AplicaDescontoCabecalhoTodos();
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT PERCDESC FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toDouble(),
                     c.esperado);
  }
}

TEST_P(NoteRepricing, CustoEPrecoDeVendaDaNota) {
  // A purchase that prices its products: a cost of 10.00 and a margin of
  // 25 % give a sale price of 12.50; PRECIFICA "N" writes nothing.
  for (const char* precifica : {"S", "N"}) {
    SCOPED_TRACE(precifica);
    Recria();
    TOP(2, QStringLiteral("C"), {{"PRECIFICA", precifica}, {"ATUALEST", "E"}});
    Produto(300, {{"CODVOL", "UN"}, {"DECVLR", 2}, {"DECQTD", 2}, {"MARGLUCRO", 25}});
    Parceiro(50);
    Nota(20, 2, QStringLiteral("C"), {{"CODPARC", 50}, {"DTMOV", Dt(2026, 12, 1)}});
    ResumoTest::Item(20, 1, 300, 1, 10, {{"CODVOL", "UN"}});
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", Dt(2020, 1, 1)}});
    CarregarParamComerciais(true);
    TfrmNotaItensGrade& a = Aba(20);
    a.CalculaCustosPrecos();
    const QVariant preco =
        Valor(QStringLiteral("SELECT MAX(VLRVENDA) FROM TGFEXC WHERE CODPROD = 300"));
    if (QLatin1String(precifica) == QLatin1String("S")) {
      EXPECT_DOUBLE_EQ(preco.toDouble(), 12.5);
    } else {
      EXPECT_TRUE(preco.isNull());
      EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCUS WHERE CODPROD = 300")).toInt(), 0);
    }
  }
}

TEST_P(NoteRepricing, DataDoCustoVazia) {
  ParamInteiro(QStringLiteral("DTPATUCUST"), 3);
  TOP(2, QStringLiteral("C"), {{"PRECIFICA", "S"}});
  Produto(300, {{"CODVOL", "UN"}});
  Parceiro(50);
  Nota(20, 2, QStringLiteral("C"), {{"CODPARC", 50}});
  ResumoTest::Item(20, 1, 300, 1, 10, {{"CODVOL", "UN"}});
  TfrmNotaItensGrade& a = Aba(20);
  EXPECT_EQ(dvtest::MensagemDe([&] { a.CalculaCustosPrecos(); }), QStringLiteral("A DTFATUR deve ser informada."));
}

// ---- the header -------------------------------------------------------------------------------

class NoteRepricingHeader : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
    Parceiro(1);
    Produto(1);
  }
  void TearDown() override {
    dispositivos::FabricaLeitorDigital() = nullptr;
    ResumoTest::TearDown();
  }
  // Sale 3 of two units at 50.00, stored with the value given.
  std::unique_ptr<TfrmResumo> Venda(double vlrNota, const QVariantMap& top = {}) {
    TOP(10, QStringLiteral("P"), top);
    Nota(3, 10, QStringLiteral("P"), {{"VLRNOTA", vlrNota}});
    Item(3, 1, 1, 2, 50);
    Motor();
    auto f = Cria('P');
    f->AbrirNota(3, QLatin1Char('P'));
    return f;
  }
  static double N(TfrmResumo& f, const char* campo) { return f.queTGFCAB->FieldByName(QLatin1String(campo)).AsFloat(); }
  // A fresh database for the next case of a table.
  void Recria() {
    TearDown();
    SetUp();
  }
};

TEST_P(NoteRepricingHeader, TotalizarNaoDeixaOCabecalhoEmEdicao) {
  // A browsed header stays browsed: stored when the total changed, left as
  // it was when nothing did.
  auto f = Venda(0);
  ASSERT_EQ(f->queTGFCAB->State(), db::DataSetState::Browse);
  f->RecalculaTotais(true, true);
  EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 3")).toDouble(), 100);
  f->RecalculaTotais(true, true);
  EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(NoteRepricingHeader, TrocoEAliquotaDoIRF) {
  auto f = Venda(100);
  db::DataSet& cab = *f->queTGFCAB;
  cab.Edit();
  const struct {
    const char* recebido;
    double troco;
  } casos[] = {{"150,00", 50}, {"", 0}, {"100", 0}, {"120,5", 20.5}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.recebido);
    cab.FieldByName(QStringLiteral("TOTALREC")).SetText(QString::fromLatin1(c.recebido));
    EXPECT_DOUBLE_EQ(N(*f, "TROCO"), c.troco);
  }
  // ALIQIRF: no base clears it; 15 of 1,000 is 1.5 %.
  cab.FieldByName(QStringLiteral("BASEIRF")).SetAsFloat(0);
  EXPECT_TRUE(cab.FieldByName(QStringLiteral("ALIQIRF")).IsNull());
  {
    // The value as the totals left it (its own rule recomputes them).
    db::Field& irf = cab.FieldByName(QStringLiteral("VLRIRF"));
    auto regra = std::move(irf.OnChange);
    irf.OnChange = nullptr;
    irf.SetAsFloat(15);
    irf.OnChange = std::move(regra);
  }
  cab.FieldByName(QStringLiteral("BASEIRF")).SetAsFloat(1000);
  EXPECT_DOUBLE_EQ(N(*f, "ALIQIRF"), 1.5);
  // An amount is stored to two places; the same amount again changes
  // nothing.
  cab.FieldByName(QStringLiteral("VLRSEG")).SetText(QStringLiteral("10,456"));
  EXPECT_DOUBLE_EQ(N(*f, "VLRSEG"), 10.46);
  cab.Cancel();
}

TEST_P(NoteRepricingHeader, TextosDosCamposCodificados) {
  auto f = Venda(100);
  db::DataSet& cab = *f->queTGFCAB;
  cab.Edit();
  db::Field& emb = cab.FieldByName(QStringLiteral("TIPIPIEMB"));
  emb.SetText(QStringLiteral("Extra nota"));
  EXPECT_EQ(emb.AsString(), QStringLiteral("N"));
  emb.SetText(QStringLiteral("qualquer"));
  EXPECT_EQ(emb.AsString(), QStringLiteral("I"));
  EXPECT_EQ(emb.Text(), QStringLiteral("Incluso"));
  db::Field& emis = cab.FieldByName(QStringLiteral("TPEMISNFE"));
  emis.SetAsInteger(5);
  EXPECT_EQ(emis.Text(), QString());
  emis.SetText(QString::fromUtf8("Danfe de Segurança"));
  EXPECT_EQ(emis.AsInteger(), 2);
  emis.SetText(QStringLiteral("outro"));
  EXPECT_TRUE(emis.IsNull());
  db::Field& tag = cab.FieldByName(QStringLiteral("TIPOPTAGJNFE"));
  tag.SetText(QStringLiteral("Venda direta"));
  tag.SetText(QStringLiteral("outro"));
  EXPECT_EQ(tag.AsInteger(), 3);
  cab.Cancel();
}

TEST_P(NoteRepricingHeader, MargensDaEmpresaEDaOutraEscrita) {
  EXPECT_EQ(TfrmResumo::ParEmpresasMargem(3), (QPair<int, int>{3, 503}));
  EXPECT_EQ(TfrmResumo::ParEmpresasMargem(503), (QPair<int, int>{3, 503}));
  // The two rows over a net value of 100.00, the company's and the one
  // 500 apart, whichever of the two the note is of.
  for (int empresa : {3, 503}) {
    SCOPED_TRACE(empresa);
    Recria();
    Exec(QStringLiteral("CREATE TABLE TMARGEMTESTE (NUNOTA INTEGER, CODEMP INTEGER, MARGEMCONTRIB DECIMAL(12, 2))"));
    for (auto [emp, margem] : {std::pair{3, 20.0}, {503, 5.0}, {4, 99.0}})
      Insere(QStringLiteral("TMARGEMTESTE"), {{"NUNOTA", 3}, {"CODEMP", emp}, {"MARGEMCONTRIB", margem}});
    TOP(10, QStringLiteral("P"));
    Nota(3, 10, QStringLiteral("P"), {{"CODEMP", empresa}, {"VLRNOTA", 100.0}});
    Item(3, 1, 1, 2, 50);
    Motor();
    auto f = Cria('P');
    f->AbrirNota(3, QLatin1Char('P'));
    f->queRentabilidade = new TTovQuery(f.get(), &dm->dba);
    f->queRentabilidade->SQL = {QStringLiteral(
        "SELECT CODEMP, MARGEMCONTRIB FROM TMARGEMTESTE WHERE NUNOTA = :NUNOTA AND CODEMP IN (:CODEMP1, :CODEMP2)")};
    const TfrmResumo::TMargensNota m = f->CalculaMargens();
    ASSERT_TRUE(m.Margem1 && m.Margem2);
    EXPECT_DOUBLE_EQ(*m.Margem1, 20);
    EXPECT_DOUBLE_EQ(*m.Margem2, 5);
  }
}

TEST_P(NoteRepricingHeader, DescontoDoCabecalhoTravadoComDescontoProgressivo) {
  ParamLogico(QStringLiteral("DESCPROG"), "S");
  ParamLogico(QStringLiteral("DESCTOT"), "S");
  TOP(10, QStringLiteral("P"));
  Nota(3, 10, QStringLiteral("P"), {{"VLRNOTA", 1000.0}});
  Nota(4, 10, QStringLiteral("P"), {{"VLRNOTA", 1000.0}});
  Insere(QStringLiteral("TGFIDA"), {{"NUNOTA", 3}, {"SEQUENCIA", 0}, {"ORDEM", 1}, {"PERCENTUAL", 10}});
  Insere(QStringLiteral("TGFIDA"), {{"NUNOTA", 4}, {"SEQUENCIA", 1}, {"ORDEM", 1}, {"PERCENTUAL", 10}});
  Motor();
  auto f = Cria('P');
  auto travado = [&f] {
    return f->queTGFCAB->FieldByName(QStringLiteral("VLRDESCTOT")).ReadOnly &&
           f->queTGFCAB->FieldByName(QStringLiteral("PercDesc")).ReadOnly;
  };
  auto livre = [&f] {
    return !f->queTGFCAB->FieldByName(QStringLiteral("VLRDESCTOT")).ReadOnly &&
           !f->queTGFCAB->FieldByName(QStringLiteral("PercDesc")).ReadOnly;
  };
  f->AbrirNota(3, QLatin1Char('P'));
  EXPECT_TRUE(travado()) << "the note's own progressive rows";
  f->resize(900, 600);
  dvtest::Foto(*f, "frmResumo_desconto_progressivo.png");
  f->AbrirNota(4, QLatin1Char('P'));
  EXPECT_TRUE(livre()) << "an item's rows do not lock the header";
  // A failed read is shown and keeps the discount locked; the next scroll
  // reads again.
  Exec(QStringLiteral("ALTER TABLE TGFIDA RENAME TO TGFIDAX"));
  const size_t antes = ui_.script.shown.size();
  f->AbrirNota(4, QLatin1Char('P'));
  EXPECT_TRUE(travado());
  EXPECT_GT(ui_.script.shown.size(), antes);
  if (ui_.script.shown.size() > antes)
    EXPECT_TRUE(ui_.script.shown.back().text.startsWith(QString::fromUtf8("Não foi possível ler os descontos progressivos")));
  Exec(QStringLiteral("ALTER TABLE TGFIDAX RENAME TO TGFIDA"));
  f->AbrirNota(4, QLatin1Char('P'));
  EXPECT_TRUE(livre());
}

TEST_P(NoteRepricingHeader, DescontoDoCabecalhoSemAOpcaoFicaTravado) {
  ParamLogico(QStringLiteral("DESCPROG"), "S");
  // The option is on unless it says "N".
  ParamLogico(QStringLiteral("DESCTOT"), "N");
  TOP(10, QStringLiteral("P"));
  Nota(4, 10, QStringLiteral("P"), {{"VLRNOTA", 1000.0}});
  Motor();
  auto f = Cria('P');
  f->AbrirNota(4, QLatin1Char('P'));
  EXPECT_TRUE(f->queTGFCAB->FieldByName(QStringLiteral("VLRDESCTOT")).ReadOnly);
}

// Item tabs and titles that count what the negotiation-type change asks.
class ItensContados : public TfrmNotaItens {
 public:
  using TfrmNotaItens::TfrmNotaItens;
  void ReprecificaItens() override {
    *passos << QStringLiteral("itens");
    if (recusa) throw Exception(QStringLiteral("Recusado."));
  }
  QStringList* passos = nullptr;
  bool recusa = false;
};
class TitulosContados : public TfrmNotaFinanceiro {
 public:
  void ExcluiTitulos() override { *passos << QStringLiteral("titulos"); }
  QStringList* passos = nullptr;
};

TEST_P(NoteRepricingHeader, TrocaDoTipoDeNegociacao) {
  // Type 1 plain; type 2 charges its rate on prices (TIPTAXA "E").
  for (auto [tipo, taxa] : {std::pair{1, 0.0}, {2, 2.0}})
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", tipo}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "TPV"},
                                       {"ATIVO", "S"}, {"TIPJURO", "N"}, {"TIPTAXA", taxa != 0 ? "E" : "N"},
                                       {"TAXAJURO", taxa}});
  auto f = Venda(100);
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPVENDA = 1, DHTIPVENDA = :DH WHERE NUNOTA = 3"),
       {{QStringLiteral("DH"), db::BoundValue{DtHr(2020, 1, 1), db::FieldType::DateTime}}});
  f->AbrirNota(3, QLatin1Char('P'));
  QStringList passos;
  auto* itens = new ItensContados(TfrmNotaItens::TTipoAba::Produtos, f.get());
  itens->passos = &passos;
  f->ItensProdutos = itens;
  TitulosContados titulos;
  titulos.passos = &passos;
  TfrmNotaFinanceiro* financeiro = f->NotaFinanceiro;
  f->NotaFinanceiro = &titulos;
  const auto volta = qScopeGuard([&] { f->NotaFinanceiro = financeiro; });
  db::DataSet& cab = *f->queTGFCAB;
  // A stored note: its titles go, then its items are repriced (the header's
  // store that follows regenerates the titles).
  cab.Edit();
  cab.FieldByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(2);
  EXPECT_EQ(passos.mid(0, 2), (QStringList{QStringLiteral("titulos"), QStringLiteral("itens")}));
  if (cab.State() != db::DataSetState::Browse) cab.Cancel();
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODTIPVENDA FROM TGFCAB WHERE NUNOTA = 3")).toInt(), 2);
  // A refusal brings the type the edit began with back.
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPVENDA = 1 WHERE NUNOTA = 3"));
  f->AbrirNota(3, QLatin1Char('P'));
  itens->recusa = true;
  cab.Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { cab.FieldByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(2); }),
            QStringLiteral("Recusado."));
  EXPECT_EQ(cab.FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger(), 1);
  cab.Cancel();
  // A note being inserted never loses titles, even with a rate type.
  itens->recusa = false;
  passos.clear();
  f->AbrirNota(0, QLatin1Char('P'));
  ASSERT_EQ(cab.State(), db::DataSetState::Insert);
  cab.FieldByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(2);
  EXPECT_FALSE(passos.contains(QStringLiteral("titulos")));
  EXPECT_EQ(os::ToQDateTime(cab.FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime()).date(), QDate(2020, 1, 1));
  cab.Cancel();
}

// A reader that only answers.
class LeitorDeTeste : public dispositivos::TLeitorDigital {
 public:
  void Abre() override {}
  QString Captura() override { return QString(); }
  int Identifica(const QString&, const QStringList&) override { return -1; }
};

TEST_P(NoteRepricingHeader, BotaoDaAutorizacaoDigital) {
  ParamLogico(QStringLiteral("AUTDIGITAL"), "S");
  auto f = Venda(100, {{"AUTDIGITAL", "S"}});
  f->ConfiguraAutorizacaoDigital();
  EXPECT_TRUE(!f->btnAutDigital || f->btnAutDigital->isHidden()) << "no reader installed";
  dispositivos::FabricaLeitorDigital() = [] { return std::make_shared<LeitorDeTeste>(); };
  f->btnRelatorio->hide();
  f->btnAprovacao->hide();
  if (f->btnRecalculaCustos) f->btnRecalculaCustos->hide();
  f->btnRateio->setVisible(true);
  f->ConfiguraAutorizacaoDigital();
  ASSERT_TRUE(f->btnAutDigital);
  EXPECT_FALSE(f->btnAutDigital->isHidden());
  EXPECT_TRUE(f->LeitorDigital);
  // Right after "Rateio" when the report and approval buttons are hidden.
  auto* topo = f->btnRateio->parentWidget()->layout()->itemAt(0)->layout();
  EXPECT_EQ(topo->indexOf(f->btnAutDigital), topo->indexOf(f->btnRateio) + 1);
}

DV_DB_TEST_SUITE(NoteRepricing);
DV_DB_TEST_SUITE(NoteRepricingHeader);

}  // namespace note_repricing_test
