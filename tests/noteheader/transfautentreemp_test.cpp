#include <gtest/gtest.h>

#include <memory>

#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/dmTransfAutEntreEmp.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// A confirmed sale 10 of company 1 (TOP 20, fiscal books on) whose items
// belong to company 2, and the transfer TOP 50 numbered by its own counter
// "TOP-50" of company 2. Costs are read by replacement cost (CUSREP) of
// company 1 unless a test changes the TOP.
class TransfAutEntreEmpTest : public MotorNotasTest {
 protected:
  void TearDown() override {
    transf_.reset();
    MotorNotasTest::TearDown();
  }
  void Cenario(int limiteItens = 0, const QVariantMap& topTransf = {}) {
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
    Exec(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'S' WHERE CODEMP = 1"));
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"GERARLIVROS", "S"}});
    Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"NOMEFANTASIA", "EMPRESA 2"},
                                      {"RAZAOABREV", "EMPRESA 2"}, {"CODEMPMATRIZ", 0}, {"SIMPLES", "N"}});
    TOP(20, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALLIVFIS", "S"}});
    QVariantMap t{{"ATUALEST", "N"},      {"ATUALFIN", 0},       {"CALCICMS", "G"},   {"BASENUMERACAO", "T"},
                  {"TIPONUMERACAO", "F"}, {"ATUALLIVFIS", "S"},  {"USARPRECOCUSTO", "R"},
                  {"CODCFO_SAIDA", 5152}, {"CODTRIB", 41},       {"PRECIFICA", "N"},  {"CUPOMFISCAL", "N"}};
    t.insert(topTransf);
    TOP(50, QStringLiteral("T"), t);
    ParamInteiro(QStringLiteral("TOPTRANSFIE"), 50);
    Contador(QStringLiteral("TOP-50"), 2, 100, {{"TOTITENSNOTA", limiteItens}});
    Nota(10, 20, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"CODPARC", 0}});
  }
  // An item of the sale (company 2 unless given) moving stock out.
  void ItemVenda(int seq, int codProd, double qtd, const QVariantMap& extra = {}) {
    QVariantMap e{{"CODEMP", 2}, {"ATUALESTOQUE", -1}, {"STATUSNOTA", "L"}};
    e.insert(extra);
    Item(10, seq, codProd, qtd, 99, e);
  }
  void Custo(int codProd, double cusRep) {
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", codProd}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"DTATUAL", DtHr(2026, 1, 1)}, {"CUSREP", cusRep}});
  }
  TdmTransfAutEntreEmp& Transf() {
    Motor();
    if (!transf_) transf_ = std::make_unique<TdmTransfAutEntreEmp>(*dm);
    return *transf_;
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  // What a refused run must leave: no transfer note, item or link, the
  // counter as it was and no transaction open.
  void NadaGravado() {
    EXPECT_FALSE(dm->dba.InTransaction());
    auto outra = Outra();
    EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'T'")).toInt(), 0);
    EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA <> 10")).toInt(), 0);
    EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")).toInt(), 0);
    EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TOP-50'")).toInt(), 100);
  }
  std::unique_ptr<TdmTransfAutEntreEmp> transf_;
};

// Which items of a note are to be transferred.
TEST_P(TransfAutEntreEmpTest, ItensATransferir) {
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    bool esperado;
  };
  const std::vector<Caso> casos{
      {"item de outra empresa", [] {}, true},
      {"itens da própria empresa", [this] { Exec("UPDATE TGFITE SET CODEMP = 1"); }, false},
      {"nota não confirmada", [this] { Exec("UPDATE TGFCAB SET STATUSNOTA = 'A'"); }, false},
      {"item reserva", [this] { Exec("UPDATE TGFITE SET RESERVA = 'S'"); }, false},
      {"item sem estoque", [this] { Exec("UPDATE TGFITE SET ATUALESTOQUE = 0"); }, false},
      {"empresa sem livros", [this] { Exec("UPDATE TGFEMP SET GERARLIVROS = 'N'"); }, false},
      {"TOP sem livro fiscal",
       [this] { Exec("UPDATE TGFTOP SET ATUALLIVFIS = 'N' WHERE CODTIPOPER = 20"); }, false},
      {"já transferido na data da nota",
       [this] {
         Nota(90, 50, QStringLiteral("T"), {{"DTNEG", Dt(2026, 12, 1)}});
         Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 90}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 1}});
       },
       false},
      {"transferência anterior à nota",
       [this] {
         Nota(90, 50, QStringLiteral("T"), {{"DTNEG", Dt(2026, 11, 30)}});
         Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 90}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 1}});
       },
       true},
  };
  Produto(100);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Exec("DELETE FROM TGFVAR");
    Exec("DELETE FROM TGFITE");
    Exec("DELETE FROM TGFCAB");
    Exec("DELETE FROM TGFEMP WHERE CODEMP = 2");
    Exec("DELETE FROM TSIEMP WHERE CODEMP = 2");
    Exec("DELETE FROM TGFTOP");
    Exec("DELETE FROM TGFNUM");
    Exec("DELETE FROM TSIPAR");
    Cenario();
    ItemVenda(1, 100, 3);
    caso.prepara();
    EXPECT_EQ(Transf().TemItensATransferir(10), caso.esperado);
  }
}

// A counter of 2 items per note and 5 products give 3 transfer notes, each
// confirmed and numbered in turn, issued by the items' company towards the
// note's, priced at cost, every item linked to the sale item it transfers;
// lines of one product and lot join in one item. Run again, nothing is left.
TEST_P(TransfAutEntreEmpTest, LimiteDeItensGeraTresNotas) {
  Produto(100);
  Produto(101);
  Produto(102);
  Produto(103);
  Produto(104);
  Cenario(2);
  ItemVenda(1, 100, 2);
  ItemVenda(2, 101, 3);
  ItemVenda(3, 102, 1);
  ItemVenda(4, 103, 4, {{"QTDENTREGUE", 1.0}});  // 3 still to deliver
  ItemVenda(5, 104, 5);
  ItemVenda(6, 100, 1);  // joins the first product's item
  for (int p = 100; p <= 104; ++p) Custo(p, 1.25 + p - 100);

  TdmTransfAutEntreEmp& t = Transf();
  t.GeraTransferenciaNota(10);
  EXPECT_FALSE(dm->dba.InTransaction());
  ASSERT_EQ(t.NotasTransferencia.size(), 3);
  EXPECT_EQ(t.NotasGeradas, 3);
  auto outra = Outra();
  auto n = [&](const QString& sql) { return outra->SelectValue(sql).toDouble(); };
  EXPECT_EQ(n("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'T' AND STATUSNOTA = 'L' AND CODEMP = 2 "
              "AND CODEMPNEGOC = 1 AND CODTIPOPER = 50"),
            3);
  EXPECT_EQ(n("SELECT COUNT(DISTINCT NUMNOTA) FROM TGFCAB WHERE TIPMOV = 'T' AND NUMNOTA IN (101, 102, 103)"), 3);
  EXPECT_EQ(n("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TOP-50'"), 103);
  EXPECT_EQ(n("SELECT COUNT(*) FROM TGFITE I INNER JOIN TGFCAB C ON C.NUNOTA = I.NUNOTA WHERE C.TIPMOV = 'T'"), 5);
  const QString primeira = QString::number(t.NotasTransferencia.at(0));
  // Product 100: 2 + 1 at 1.25, with both sale lines linked.
  EXPECT_EQ(n("SELECT QTDNEG FROM TGFITE WHERE CODPROD = 100 AND NUNOTA = " + primeira), 3);
  EXPECT_DOUBLE_EQ(n("SELECT VLRTOT FROM TGFITE WHERE CODPROD = 100 AND NUNOTA = " + primeira), 3.75);
  EXPECT_EQ(n("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTAORIG = 10 AND NUNOTA = " + primeira + " AND SEQUENCIA = 1"),
            2);
  EXPECT_EQ(n("SELECT QTDNEG FROM TGFITE I INNER JOIN TGFCAB C ON C.NUNOTA = I.NUNOTA "
              "WHERE C.TIPMOV = 'T' AND I.CODPROD = 103"),
            3);
  // (the engine's tax recalculation sets the CFOP of each item)
  EXPECT_EQ(n("SELECT COUNT(*) FROM TGFITE I INNER JOIN TGFCAB C ON C.NUNOTA = I.NUNOTA WHERE C.TIPMOV = 'T' "
              "AND (I.CODTRIB <> 41 OR I.VLRCUS <> I.VLRUNIT OR I.ATUALESTOQUE <> 0)"),
            0);
  // Each note's value is its items' total (product 102: 1 x 3.25, 103: 3 x 4.25).
  const QString segunda = QString::number(t.NotasTransferencia.at(1));
  EXPECT_DOUBLE_EQ(n("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = " + segunda), 3.25 + 12.75);
  EXPECT_EQ(n("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTAORIG = 10"), 6);

  EXPECT_FALSE(t.TemItensATransferir(10));
  t.GeraTransferenciaNota(10);
  EXPECT_EQ(t.NotasGeradas, 0);
  EXPECT_EQ(n("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'T'"), 3);
}

// A product without cost stops the run after the engine confirmed the first
// note (limit 2): the message names the product and nothing of the run
// stays, not even the first confirmed note or its number.
TEST_P(TransfAutEntreEmpTest, SemCustoNadaFica) {
  Produto(100);
  Produto(101);
  Produto(102);
  Cenario(2);
  ItemVenda(1, 100, 1);
  ItemVenda(2, 101, 1);
  ItemVenda(3, 102, 1);
  Custo(100, 5);
  Custo(101, 5);
  EXPECT_EQ(dvtest::MensagemDe([&] { Transf().GeraTransferenciaNota(10); }), QStringLiteral("Produto 102 sem Custo."));
  NadaGravado();
  EXPECT_TRUE(Motor().FazCommit) << "the engine's flag is put back";
}

// An item already delivered in full comes to nothing: the item is
// dropped, and the header left without items is deleted instead of being
// confirmed empty.
TEST_P(TransfAutEntreEmpTest, ItemSemQuantidadeNaoGeraNota) {
  Produto(100);
  Cenario();
  ItemVenda(1, 100, 2, {{"QTDENTREGUE", 2.0}});
  Custo(100, 5);
  TdmTransfAutEntreEmp& t = Transf();
  t.GeraTransferenciaNota(10);
  EXPECT_EQ(t.NotasGeradas, 0);
  EXPECT_TRUE(t.NotasTransferencia.isEmpty());
  NadaGravado();
}

// The transfer TOP's checks, in their order, each refusing before anything
// is written.
TEST_P(TransfAutEntreEmpTest, TOPDeTransferenciaRecusada) {
  struct Caso {
    QVariantMap top;
    const char* mensagem;
  };
  const std::vector<Caso> casos{
      {{{"TIPMOV", "V"}}, "A TOP 50 deve ser do tipo Transferência."},
      {{{"ATUALEST", "B"}}, "A TOP 50 não pode atualizar ou reservar estoque."},
      {{{"ATUALFIN", 1}}, "A TOP 50 não pode atualizar o financeiro."},
      {{{"CALCICMS", "N"}}, "A TOP 50 deve calcular impostos na confirmação."},
      {{{"BASENUMERACAO", "S"}}, "A TOP 50 base de numeração não pode ser manual."},
      {{{"DHALTER", DtHr(2099, 1, 1)}}, "A TOP 50 não existe."},
  };
  Produto(100);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.mensagem);
    Exec("DELETE FROM TGFITE");
    Exec("DELETE FROM TGFCAB");
    Exec("DELETE FROM TGFEMP WHERE CODEMP = 2");
    Exec("DELETE FROM TSIEMP WHERE CODEMP = 2");
    Exec("DELETE FROM TGFTOP");
    Exec("DELETE FROM TGFNUM");
    Exec("DELETE FROM TSIPAR");
    Cenario(0, caso.top);
    ItemVenda(1, 100, 1);
    Custo(100, 5);
    EXPECT_EQ(dvtest::MensagemDe([&] { Transf().GeraTransferenciaNota(10); }),
              QString::fromUtf8(caso.mensagem));
    NadaGravado();
    Exec("DELETE FROM TGFCUS");
  }
  // Without the parameter there is no TOP at all.
  Exec("DELETE FROM TSIPAR");
  EXPECT_EQ(dvtest::MensagemDe([&] { Transf().GeraTransferenciaNota(10); }),
            QStringLiteral("Parâmetro \"TOPTRANSFIE\" não foi informado."));
}

// Priced at the price table (a TOP without cost letter): the table's price
// as it is, or, with VORDALINE, (1 - whole maximum discount / 100) x price
// x 0.4, and the table version stored on the item.
TEST_P(TransfAutEntreEmpTest, PrecoDeTabelaEVordaline) {
  for (const bool vordaline : {false, true}) {
    SCOPED_TRACE(vordaline ? "VORDALINE" : "padrão");
    Exec("DELETE FROM TGFVAR");
    Exec("DELETE FROM TGFITE");
    Exec("DELETE FROM TGFCAB");
    Exec("DELETE FROM TGFEMP WHERE CODEMP = 2");
    Exec("DELETE FROM TSIEMP WHERE CODEMP = 2");
    Exec("DELETE FROM TGFTOP");
    Exec("DELETE FROM TGFNUM");
    Exec("DELETE FROM TSIPAR");
    Exec("DELETE FROM TGFPRO");
    Exec("DELETE FROM TGFTAB");
    Exec("DELETE FROM TGFEXC");
    transf_.reset();
    Produto(100, {{"DESCMAX", 10.7}});
    Cenario(0, {{"USARPRECOCUSTO", "N"}});
    if (vordaline) ParamLogico(QStringLiteral("VORDALINE"), "S");
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 7}, {"CODTAB", 0}, {"DTVIGOR", Dt(2020, 1, 1)}});
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 7}, {"CODPROD", 100}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"VLRVENDA", 50.0}});
    ItemVenda(1, 100, 2);
    Transf().GeraTransferenciaNota(10);
    ASSERT_EQ(Transf().NotasTransferencia.size(), 1);
    const QString nota = QString::number(Transf().NotasTransferencia.first());
    const double esperado = vordaline ? (1 - 10.0 / 100) * 50 * 0.4 : 50;
    EXPECT_DOUBLE_EQ(Num("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = " + nota), esperado);
    EXPECT_EQ(Num("SELECT NUTAB FROM TGFITE WHERE NUNOTA = " + nota), 7);
    EXPECT_DOUBLE_EQ(Num("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = " + nota), esperado * 2);
  }
}

// With VORDALINE the separation key of a company marked AD_TRANSFSEP is
// the note itself: the lines of one note still join into one item.
TEST_P(TransfAutEntreEmpTest, ChaveDeSeparacaoComVordaline) {
  Produto(100);
  Cenario();
  ParamLogico(QStringLiteral("VORDALINE"), "S");
  Exec("UPDATE TGFEMP SET AD_TRANSFSEP = 'S' WHERE CODEMP = 2");
  ItemVenda(1, 100, 1);
  ItemVenda(2, 100, 2);
  Custo(100, 4);
  TdmTransfAutEntreEmp& t = Transf();
  EXPECT_TRUE(t.TextoItensTransferir().contains(QLatin1String("THEN ITE.NUNOTA")));
  t.GeraTransferenciaNota(10);
  ASSERT_EQ(t.NotasTransferencia.size(), 1);
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + QString::number(t.NotasTransferencia.first())), 3);
}

// A return note transfers under TOPTRANSFIEDEV, issued by the note's
// company towards the items' company, with the returned quantity.
TEST_P(TransfAutEntreEmpTest, DevolucaoUsaTOPDeDevolucao) {
  Produto(100);
  Cenario();
  TOP(60, QStringLiteral("T"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"CALCICMS", "G"}, {"BASENUMERACAO", "T"},
                                {"TIPONUMERACAO", "F"}, {"USARPRECOCUSTO", "R"}, {"PRECIFICA", "N"}});
  TOP(30, QStringLiteral("D"), {{"ATUALEST", "E"}, {"ATUALLIVFIS", "S"}});
  ParamInteiro(QStringLiteral("TOPTRANSFIEDEV"), 60);
  Contador(QStringLiteral("TOP-60"), 1, 7);
  Exec("UPDATE TGFCAB SET CODTIPOPER = 30, TIPMOV = 'D' WHERE NUNOTA = 10");
  ItemVenda(1, 100, 4, {{"ATUALESTOQUE", 1}});
  Custo(100, 2);
  TdmTransfAutEntreEmp& t = Transf();
  t.GeraTransferenciaNota(10);
  ASSERT_EQ(t.NotasTransferencia.size(), 1);
  const QString nota = QString::number(t.NotasTransferencia.first());
  EXPECT_EQ(Num("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = " + nota), 1);
  EXPECT_EQ(Num("SELECT CODEMPNEGOC FROM TGFCAB WHERE NUNOTA = " + nota), 2);
  EXPECT_EQ(Num("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = " + nota), 60);
  EXPECT_EQ(Num("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = " + nota), 8);
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + nota), 4);
  EXPECT_FALSE(t.ModoDevolucao);
}

// A sale item some return of the item's company brought back transfers its
// whole quantity; one only a return of another company links, or none,
// transfers what is still to deliver (the returns of the sale are read for
// all its items at once).
TEST_P(TransfAutEntreEmpTest, ItemDevolvidoTransfereTudo) {
  Produto(100);
  Produto(101);
  Produto(102);
  Cenario();
  TOP(30, QStringLiteral("D"), {{"ATUALEST", "E"}, {"ATUALLIVFIS", "S"}});
  ItemVenda(1, 100, 4, {{"QTDENTREGUE", 3.0}});
  ItemVenda(2, 101, 5, {{"QTDENTREGUE", 2.0}});
  ItemVenda(3, 102, 6, {{"QTDENTREGUE", 1.0}});
  for (int p = 100; p <= 102; ++p) Custo(p, 2);
  Nota(90, 30, QStringLiteral("D"), {{"CODEMP", 2}, {"STATUSNOTA", "L"}});
  Nota(91, 30, QStringLiteral("D"), {{"CODEMP", 1}, {"STATUSNOTA", "L"}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 90}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 1}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 91}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 2}});
  TdmTransfAutEntreEmp& t = Transf();
  t.GeraTransferenciaNota(10);
  ASSERT_EQ(t.NotasTransferencia.size(), 1);
  const QString nota = QString::number(t.NotasTransferencia.first());
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE CODPROD = 100 AND NUNOTA = " + nota), 4);
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE CODPROD = 101 AND NUNOTA = " + nota), 3);
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE CODPROD = 102 AND NUNOTA = " + nota), 5);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTAORIG = 10 AND NUNOTA = " + nota), 3);
}

DV_DB_TEST_SUITE(TransfAutEntreEmpTest);

}  // namespace
