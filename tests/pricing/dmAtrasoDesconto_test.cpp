// The discount checks of a note: the largest discount of an item (product,
// group, sales-type rate, promotions and quantity steps), the modes of
// VALDESCMAX over the item, note-total and negotiation-type checks, the
// interstate ICMS allowance and the item formula with the fiscal-coupon stop,
// on both engines. The liberation requests they leave in TSILIB tell what
// each check measured: VLRLIMITE is the allowed value, VLRATUAL the discount.
#include <gtest/gtest.h>

#include <QDate>
#include <tuple>

#include "base/servicos/IDmNumeracao.h"
#include "pricing/dmAtrasoComercial.h"
#include "platform/os/DateTime.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using ParamsDsc = QList<QPair<QString, db::BoundValue>>;

// The note engine as far as the discount checks ask it: whether the sale
// crosses state borders and the ICMS rate of an item.
class MotorDescontoTeste : public TdmNumeracao {
 public:
  using TdmNumeracao::TdmNumeracao;
  static inline bool interestadual = false;
  static inline double aliquota = 0;
  static inline bool grandeCarga = false;
  bool EhInterestadual(int, int, int, int, int, int, const QString&) override { return interestadual; }
  bool BuscaAliquotaICMS(int, int, TDateTime, const QString&, int, int) override { return aliquota != 0; }
  double AliquotaAtual() override { return aliquota; }
  bool GrandeCargaConfirmada(qint64) override { return grandeCarga; }
};

const QDateTime kDscDh(QDate(2024, 2, 1), QTime(8, 0));
const QDate kDscDtNeg(2024, 3, 10);

// The negotiation type 5 (one version).
struct TipoNeg {
  const char* descProm = "N";
  const char* tipJuro = "N";
  double descMax = 0;
  int formula = 0, formulaItens = 0;
};

class DescontosNotaNoteChecksE2E : public ModuloComercialTest {
 protected:
  void SetUp() override {
    ModuloComercialTest::SetUp();
    MotorDescontoTeste::interestadual = false;
    MotorDescontoTeste::aliquota = 0;
    MotorDescontoTeste::grandeCarga = false;
    RegistroDmNumeracao::Registra([] { return new MotorDescontoTeste(QCoreApplication::instance()); });
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, CUPOMFISCAL) VALUES (10, :DH, 'V', 'N')", {Dh()});
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (100, 'MERCADO')");
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (10, 'CEREAIS')");
    Tipo(TipoNeg{});
    Nota();
  }
  void TearDown() override {
    RegistroDmNumeracao::Registra({});
    ModuloComercialTest::TearDown();
  }
  void Exec(const char* sql, const ParamsDsc& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  static QPair<QString, db::BoundValue> Dh() { return {QStringLiteral("DH"), {kDscDh, db::FieldType::DateTime}}; }

  void Tipo(const TipoNeg& t) {
    Exec("DELETE FROM TGFTPV WHERE CODTIPVENDA = 5");
    Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, DESCPROM, TIPJURO, DESCMAX, CODFORMDESCMAX, "
         "CODFORMDESCMAXITENS) VALUES (5, :DH, 'PRAZO', :DP, :TJ, :DM, :F, :FI)",
         {Dh(),
          {QStringLiteral("DP"), {QString::fromLatin1(t.descProm)}},
          {QStringLiteral("TJ"), {QString::fromLatin1(t.tipJuro)}},
          {QStringLiteral("DM"), {t.descMax}},
          {QStringLiteral("F"), {t.formula}},
          {QStringLiteral("FI"), {t.formulaItens}}});
  }
  // Note 1000 of partner 100 under type 5 and TOP 10.
  void Nota(double vlrDescTot = 0, double vlrNota = 1000, const char* serie = "1") {
    Exec("DELETE FROM TGFCAB WHERE NUNOTA = 1000");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, CODTIPVENDA, DHTIPVENDA, "
         "DTNEG, VLRNOTA, VLRDESCTOT, VLRDESCSERV, SERIENOTA, STATUSNOTA) "
         "VALUES (1000, 1, 10, :DH, 'V', 100, 5, :DH, :DT, :VN, :DT2, 0, :S, 'A')",
         {Dh(),
          {QStringLiteral("DT"), {kDscDtNeg, db::FieldType::Date}},
          {QStringLiteral("VN"), {vlrNota}},
          {QStringLiteral("DT2"), {vlrDescTot}},
          {QStringLiteral("S"), {QString::fromLatin1(serie)}}});
  }
  void Produto(int cod, const char* descr, double descMax = 0, const char* promocao = "N") {
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, DESCMAX, PROMOCAO) VALUES (:C, :D, 10, :M, :P)",
         {{QStringLiteral("C"), {cod}},
          {QStringLiteral("D"), {QString::fromLatin1(descr)}},
          {QStringLiteral("M"), {descMax}},
          {QStringLiteral("P"), {QString::fromLatin1(promocao)}}});
  }
  // An item of note 1000: quantity times unit price, less the discount.
  struct Item {
    int seq, codProd;
    double qtd, vlrUnit, vlrDesc = 0;
    double aliqIcms = 0;
    int nuTab = 0;
  };
  void Insere(const Item& i) {
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, VLRDESC, VLRCUS, "
         "ALIQICMS, NUTAB, USOPROD, CODLOCALORIG) VALUES (1000, :S, 1, :P, :Q, :U, :T, :D, 0, :A, :N, 'R', 0)",
         {{QStringLiteral("S"), {i.seq}},
          {QStringLiteral("P"), {i.codProd}},
          {QStringLiteral("Q"), {i.qtd}},
          {QStringLiteral("U"), {i.vlrUnit}},
          {QStringLiteral("T"), {i.qtd * i.vlrUnit}},
          {QStringLiteral("D"), {i.vlrDesc}},
          {QStringLiteral("A"), {i.aliqIcms}},
          {QStringLiteral("N"), {i.nuTab}}});
  }
  void Liberacao(int evento, int seq, double liberado, const char* tabela) {
    Exec("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRLIBERADO, REPROVADO) "
         "VALUES (1000, :T, :E, :S, :L, 'N')",
         {{QStringLiteral("T"), {QString::fromLatin1(tabela)}},
          {QStringLiteral("E"), {evento}},
          {QStringLiteral("S"), {seq}},
          {QStringLiteral("L"), {liberado}}});
  }
  // The liberation rows of the note as "event/sequence limit current
  // liberated", in key order (of one event when given).
  QStringList Liberacoes(int evento = 0) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT EVENTO, SEQUENCIA, VLRLIMITE, VLRATUAL, VLRLIBERADO FROM TSILIB"),
                        QStringLiteral("WHERE NUCHAVE = 1000 AND (EVENTO = :EVENTO OR :EVENTO = 0)"),
                        QStringLiteral("ORDER BY EVENTO, SEQUENCIA")};
    q.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
    q.Open();
    QStringList l;
    for (; !q.Eof(); q.Next())
      l << QStringLiteral("%1/%2 %3 %4 %5")
               .arg(q.FieldByName(QStringLiteral("EVENTO")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("VLRLIMITE")).AsFloat(), 0, 'f', 2)
               .arg(q.FieldByName(QStringLiteral("VLRATUAL")).AsFloat(), 0, 'f', 2)
               .arg(q.FieldByName(QStringLiteral("VLRLIBERADO")).AsFloat(), 0, 'f', 2);
    return l;
  }
  // A module made afresh: it keeps the partner, the note and the discount
  // rules it read.
  void Novo() { RegistroDmAtraso::Libera(); }
  // The checks of note 1000 under the discount mode.
  TdmAtrasoComercial& Modulo(int valDescMax) {
    TdmAtrasoComercial& m = DmAtraso();
    m.Param.ValDescMax = valDescMax;
    return m;
  }
  void Valida(int valDescMax) {
    avisos.clear();
    pendentes.clear();
    erros.clear();
    Modulo(valDescMax).ValidarNota(1000, avisos, pendentes, erros);
  }
  QStringList avisos, pendentes, erros;
};
DV_DB_TEST_SUITE(DescontosNotaNoteChecksE2E);

}  // namespace

namespace {

// ARROZ allows 10 % and is sold at 20 % off; FEIJAO allows 10 % and is sold
// at 5 % off. The header discount decides whether the note total is checked
// outside mode 4.
TEST_P(DescontosNotaNoteChecksE2E, ModosDoDescontoMaximoNosItensENoTotal) {
  Produto(1, "ARROZ", 10);
  Produto(2, "FEIJAO", 10);
  Insere({1, 1, 10, 10, 20});
  Insere({2, 2, 10, 10, 5});
  const QString item = QStringLiteral("Desconto acima do permitido no cadastro \"ARROZ\".");
  const QString total = QStringLiteral("Desconto acima do permitido no cadastro.");
  const QString espera = QStringLiteral("  Aguardando Liberação: ");
  const struct {
    int modo;
    double descCab;
    QStringList liberacoes, pendentes, avisos;
  } casos[] = {
      // Items over their maximum ask event 25; without a header discount the
      // total is not checked.
      {2, 0, {"25/1 10.00 20.00 0.00"}, {espera + item}, {}},
      // Mode 4: no item check, the total checked even without a header
      // discount (maximums 20 against discounts 25).
      {4, 0, {"2/0 20.00 25.00 0.00"}, {espera + total}, {}},
      // Mode 1 only warns.
      {1, 0, {}, {}, {QStringLiteral("  ") + item}},
      // A header discount brings the total in: 20 against 35.
      {2, 10, {"2/0 20.00 35.00 0.00", "25/1 10.00 20.00 0.00"}, {espera + item, espera + total}, {}},
      {1, 10, {}, {}, {QStringLiteral("  ") + item, QStringLiteral("  ") + total}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(QStringLiteral("modo %1, desconto do cabeçalho %2").arg(c.modo).arg(c.descCab).toStdString());
    Exec("DELETE FROM TSILIB");
    Nota(c.descCab);
    Valida(c.modo);
    EXPECT_EQ(Liberacoes(), c.liberacoes);
    EXPECT_EQ(pendentes, c.pendentes);
    EXPECT_EQ(avisos, c.avisos);
    EXPECT_EQ(erros, QStringList());
  }
}

// A request that no longer applies goes at the next run; an approved one
// stays.
TEST_P(DescontosNotaNoteChecksE2E, PedidoQueDeixouDeValerSaiEAprovadoFica) {
  Produto(1, "ARROZ", 10);
  Insere({1, 1, 10, 10, 20});
  Valida(2);
  ASSERT_EQ(Liberacoes(), QStringList{"25/1 10.00 20.00 0.00"});
  Exec("UPDATE TGFITE SET VLRDESC = 5 WHERE NUNOTA = 1000");
  Liberacao(2, 0, 50, "TGFCAB");
  Valida(2);
  EXPECT_EQ(Liberacoes(), QStringList{"2/0 0.00 0.00 50.00"});
  EXPECT_EQ(pendentes, QStringList());
}

// Under mode 3 a promotional product has no maximum; under mode 2 it keeps
// the product's.
TEST_P(DescontosNotaNoteChecksE2E, ProdutoPromocionalSemLimiteNoModo3) {
  Produto(1, "OFERTA", 10, "S");
  Insere({1, 1, 1, 100, 90});
  Valida(3);
  EXPECT_EQ(Liberacoes(), QStringList());
  EXPECT_EQ(pendentes, QStringList());
  Valida(2);
  EXPECT_EQ(Liberacoes(), QStringList{"25/1 10.00 90.00 0.00"});
}

}  // namespace

namespace {

// Promotions of March 2024 (rules of the discount module).
void RegraDsc(db::Connection& c, int codProd, int nuPromocao, double percentual, double vlrVenda, const char* usaQtd) {
  c.ExecSQL(QStringLiteral("INSERT INTO TGFDES (DTINICIAL, DTFINAL, CODPROD, NUPROMOCAO, PERCENTUAL, VLRVENDA, "
                           "USADESCQTD) VALUES (:I, :F, :P, :N, :PC, :V, :U)"),
            {{QStringLiteral("I"), {QDate(2024, 3, 1), db::FieldType::Date}},
             {QStringLiteral("F"), {QDate(2024, 3, 31), db::FieldType::Date}},
             {QStringLiteral("P"), {codProd}},
             {QStringLiteral("N"), {nuPromocao}},
             {QStringLiteral("PC"), {percentual}},
             {QStringLiteral("V"), {vlrVenda}},
             {QStringLiteral("U"), {QString::fromLatin1(usaQtd)}}});
}

class MaximoItemNoteChecksE2E : public DescontosNotaNoteChecksE2E {
 protected:
  void SetUp() override {
    DescontosNotaNoteChecksE2E::SetUp();
    // A sales-type rate of 5 % against the product's 20 %.
    Produto(1, "TAXADO", 20);
    Exec("INSERT INTO TGFTAX (CODTIPVENDA, CODPROD, TAXAJURO) VALUES (5, 1, 5)");
    // A rule of 30 % without a promotion number.
    Produto(2, "COMUM", 10);
    RegraDsc(dm->dba, 2, 0, 30, 0, "N");
    // Quantity steps: up to 10 units 5 %, up to 20 units 8 %.
    Produto(3, "ESCALONADO");
    RegraDsc(dm->dba, 3, 40, 0, 0, "S");
    Exec("INSERT INTO TGFDPQ (NUPROMOCAO, QTDE, PERCDESC) VALUES (40, 10, 5)");
    Exec("INSERT INTO TGFDPQ (NUPROMOCAO, QTDE, PERCDESC) VALUES (40, 20, 8)");
    // A promotion at a fixed price of 8 for a unit price of 10.
    Produto(4, "PRECO FIXO");
    RegraDsc(dm->dba, 4, 41, 0, 8, "N");
    // A promotion of 15 % for a product of 10 %.
    Produto(5, "PERCENTUAL", 10);
    RegraDsc(dm->dba, 5, 42, 15, 0, "N");
    // No maximum of its own: the group's of price table 7 (12 % in force, 15 %
    // from another start, 30 % for another table).
    Produto(6, "GRUPO");
    Exec("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR) VALUES (70, 7, :D)",
         {{QStringLiteral("D"), {QDate(2024, 1, 1), db::FieldType::Date}}});
    for (const auto& [codTab, inicio, descMax] :
         {std::tuple{7, QDate(2024, 1, 1), 12.0}, {7, QDate(2024, 2, 1), 15.0}, {8, QDate(2024, 1, 1), 30.0}})
      Exec("INSERT INTO TGFDMG (CODEMP, CODGRUPOPROD, CODTAB, DTINICIAL, DTFINAL, DESCMAX) "
           "VALUES (1, 10, :T, :I, :F, :M)",
           {{QStringLiteral("T"), {codTab}},
            {QStringLiteral("I"), {inicio, db::FieldType::Date}},
            {QStringLiteral("F"), {QDate(2024, 12, 31), db::FieldType::Date}},
            {QStringLiteral("M"), {descMax}}});
    // Every item is sold at half its value, over any maximum.
    for (const Item& i : {Item{1, 1, 10, 10}, Item{2, 2, 10, 10}, Item{3, 3, 5, 10}, Item{4, 3, 15, 10},
                          Item{5, 3, 25, 10}, Item{6, 4, 10, 10}, Item{7, 5, 10, 10}, Item{8, 6, 10, 10, 0, 0, 70}}) {
      Item metade = i;
      metade.vlrDesc = i.qtd * i.vlrUnit / 2;
      Insere(metade);
    }
  }
  // The allowed discount of each item, as the item requests recorded it.
  QStringList Maximos() {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA, VLRLIMITE FROM TSILIB"),
                        QStringLiteral("WHERE NUCHAVE = 1000 AND EVENTO = 25 AND TABELA = 'TGFITE' ORDER BY SEQUENCIA")};
    q.Open();
    QStringList l;
    for (; !q.Eof(); q.Next())
      l << QStringLiteral("%1: %2")
               .arg(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("VLRLIMITE")).AsFloat(), 0, 'f', 2);
    return l;
  }
};
DV_DB_TEST_SUITE(MaximoItemNoteChecksE2E);

TEST_P(MaximoItemNoteChecksE2E, DescontoMaximoDeCadaItem) {
  const struct {
    const char *descProm, *tipJuro;
    bool descFob;
    QStringList maximos;
  } casos[] = {
      // The rate wins over the product (5 of 100); a rule without promotion
      // number leaves the product's 10; steps of 10 and 20 units give 5 %,
      // 8 %, 8 % to 5, 15 and 25 units; the fixed price 8 of 10 gives 20 %;
      // the promotion's 15 % replaces the product's 10 %; the group's 12 %.
      {"Q", "N", true, {"1: 5.00", "2: 10.00", "3: 2.50", "4: 12.00", "5: 20.00", "6: 20.00", "7: 15.00", "8: 12.00"}},
      // No rate for "I" interest; steps only for promotions by quantity;
      // "O" adds the promotion's percentage; no group maximum without DESCFOB.
      {"O", "I", false, {"1: 20.00", "2: 10.00", "3: 0.00", "4: 0.00", "5: 0.00", "6: 20.00", "7: 25.00", "8: 0.00"}},
      // "M" keeps the larger of the two.
      {"M", "N", false, {"1: 5.00", "2: 10.00", "3: 0.00", "4: 0.00", "5: 0.00", "6: 20.00", "7: 15.00", "8: 0.00"}},
      // "N": no promotion is looked at.
      {"N", "N", false, {"1: 5.00", "2: 10.00", "3: 0.00", "4: 0.00", "5: 0.00", "6: 0.00", "7: 10.00", "8: 0.00"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("DESCPROM ") + c.descProm + ", TIPJURO " + c.tipJuro);
    Exec("DELETE FROM TSILIB");
    Novo();
    TipoNeg t;
    t.descProm = c.descProm;
    t.tipJuro = c.tipJuro;
    Tipo(t);
    Modulo(2).Param.DescFOB = c.descFob;
    Valida(2);
    EXPECT_EQ(Maximos(), c.maximos);
  }
}

// Every item under a quantity promotion with a step: the negotiation type's
// maximum is not enforced; one item without a promotion brings it back.
TEST_P(MaximoItemNoteChecksE2E, PromocaoPorQuantidadeEmTodosOsItens) {
  Exec("DELETE FROM TGFITE");
  TipoNeg t;
  t.descProm = "Q";
  t.descMax = 5;
  Tipo(t);
  // 12 of 150 and 20 of 250: within the steps' 8 %, over 5 % of 400.
  Insere({1, 3, 15, 10, 12});
  Insere({2, 3, 25, 10, 20});
  Valida(2);
  EXPECT_EQ(Liberacoes(), QStringList());
  EXPECT_EQ(pendentes, QStringList());

  Insere({3, 2, 10, 10, 0});
  const QString texto = QStringLiteral(
      "Desconto:    32,00 Máximo no tipo de negociação:    25,00 Desconto acima do permitido no tipo de negociação!!");
  Valida(2);
  EXPECT_EQ(Liberacoes(), QStringList{"1/0 25.00 32.00 0.00"});
  EXPECT_EQ(pendentes, QStringList{QStringLiteral("  Aguardando Liberação: ") + texto});
  Valida(1);
  EXPECT_EQ(avisos, QStringList{QStringLiteral("  ") + texto});
  EXPECT_EQ(Liberacoes(), QStringList()) << "the open request goes when only a warning is due";
}

// The ICMS allowance of an interstate sale widens the negotiation type's
// maximum: gross 1000, type maximum 10 %, item rate 12 %, engine rate 18 %:
// v = 0.9 x 1000 x 0.82 = 738; allowance = 1000 - 738 / 0.88 - 100 = 61.36.
TEST_P(DescontosNotaNoteChecksE2E, AbatimentoICMSInterestadual) {
  Produto(7, "IMPORTADO", 100);
  Insere({1, 7, 1, 1000, 0, 12});
  TipoNeg t;
  t.descMax = 10;
  Tipo(t);
  Nota(161.37);
  const struct {
    int aliqDesc;
    bool interestadual;
    double aliquota;
    const char *classifTop, *classifParc;
    const char* limite;
  } casos[] = {
      {1, true, 18, "", "", "161.36"},
      {0, true, 18, "", "", "100.00"},   // ALIQDESC 0: no allowance
      {1, false, 18, "", "", "100.00"},  // within the state
      {1, true, 18, "C", "", "100.00"},  // the TOP classifies as "C"
      {1, true, 18, "A", "C", "100.00"}, // "A" on the TOP: the partner's
      {1, true, 18, "A", "R", "161.36"},
      // No engine rate: the allowance is negative and counts as 0.
      {1, true, 0, "", "", "100.00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("caso com limite ") + c.limite);
    Exec("DELETE FROM TSILIB");
    Novo();
    Exec("UPDATE TGFTOP SET CLASSIFICMS = :C", {{QStringLiteral("C"), {QString::fromLatin1(c.classifTop)}}});
    Exec("UPDATE TGFPAR SET CLASSIFICMS = :C", {{QStringLiteral("C"), {QString::fromLatin1(c.classifParc)}}});
    MotorDescontoTeste::interestadual = c.interestadual;
    MotorDescontoTeste::aliquota = c.aliquota;
    Modulo(2).Param.AliqDesc = c.aliqDesc;
    Valida(2);
    EXPECT_EQ(Liberacoes(), QStringList{QStringLiteral("1/0 %1 161.37 0.00").arg(QLatin1String(c.limite))});
  }
  EXPECT_EQ(pendentes, QStringList{QStringLiteral("  Aguardando Liberação: Desconto:   161,37 Máximo no tipo de "
                                                  "negociação:   100,00 Desconto acima do permitido no tipo de "
                                                  "negociação!!")});
}

class FormulasDescontoNoteChecksE2E : public DescontosNotaNoteChecksE2E {
 protected:
  void SetUp() override {
    DescontosNotaNoteChecksE2E::SetUp();
    // The note formula allows 5 per item, the item formula 5 per item.
    Exec("INSERT INTO TGFFDM (CODFORM, DESCRFORM, FORMULA) VALUES (1, 'NOTA', '5')");
    Exec("INSERT INTO TGFFDM (CODFORM, DESCRFORM, FORMULA) VALUES (2, 'ITEM', '5')");
    Produto(1, "ARROZ", 50);
  }
  void Formulas(int nota, int itens) {
    TipoNeg t;
    t.formula = nota;
    t.formulaItens = itens;
    Tipo(t);
  }
};
DV_DB_TEST_SUITE(FormulasDescontoNoteChecksE2E);

TEST_P(FormulasDescontoNoteChecksE2E, FormulaDoTipoDeNegociacao) {
  Formulas(1, 0);
  Insere({1, 1, 10, 10, 6});
  Insere({2, 1, 10, 10, 6});
  // 12 against the formula's 10.
  Valida(2);
  EXPECT_EQ(Liberacoes(), QStringList{"21/0 10.00 12.00 0.00"});
  EXPECT_EQ(pendentes, QStringList{QStringLiteral(
                           "  Aguardando Liberação: Desconto acima do permitido na fórmula do Tipo de Negociação.")});
  Valida(1);
  EXPECT_EQ(avisos, QStringList{QStringLiteral("  Aviso: Desconto acima do permitido na fórmula do Tipo de Negociação!")});
  EXPECT_EQ(Liberacoes(), QStringList());
  Valida(2);
  Exec("UPDATE TGFITE SET VLRDESC = 4");
  Valida(2);
  EXPECT_EQ(Liberacoes(), QStringList()) << "the formula allows 8";
  EXPECT_EQ(pendentes, QStringList());
}

// With VALDESCMAX 0 the open requests of events 1, 2, 21 and 25 go (an
// approved one stays) and no discount is measured, while the item formula
// still asks event 27 and a fiscal coupon stops at a negative item discount.
TEST_P(FormulasDescontoNoteChecksE2E, Modo0ECupomFiscal) {
  Formulas(1, 2);
  Liberacao(1, 0, 0, "TGFCAB");
  Liberacao(2, 0, 0, "TGFCAB");
  Liberacao(21, 0, 0, "TGFCAB");
  Liberacao(25, 1, 0, "TGFITE");
  Liberacao(25, 3, 30, "TGFITE");
  Insere({1, 1, 10, 10, 10});
  Insere({2, 1, 1, 10, -1});
  Insere({3, 1, 10, 10, 10});
  Nota(50, 1000, "CF");
  Valida(0);
  EXPECT_EQ(erros, QStringList{QStringLiteral("  TOP de Cupon Fiscal não pode ter Desconto negativo.")});
  EXPECT_EQ(pendentes,
            QStringList{QStringLiteral("  Aguardando Liberação: Desconto acima do máximo da fórmula no item 1")});
  EXPECT_EQ(Liberacoes(), (QStringList{"25/3 0.00 0.00 30.00", "27/1 5.00 10.00 0.00"}));

  // Not a coupon: the loop goes on past the negative discount.
  Nota(50, 1000, "1");
  Valida(0);
  EXPECT_EQ(erros, QStringList());
  EXPECT_EQ(pendentes,
            (QStringList{QStringLiteral("  Aguardando Liberação: Desconto acima do máximo da fórmula no item 1"),
                         QStringLiteral("  Aguardando Liberação: Desconto acima do máximo da fórmula no item 3")}));
  EXPECT_EQ(Liberacoes(), (QStringList{"25/3 0.00 0.00 30.00", "27/1 5.00 10.00 0.00", "27/3 5.00 10.00 0.00"}));
}

// An approved item request keeps its liberated value run after run and
// covers its item; an item over the formula without one stops the note.
TEST_P(FormulasDescontoNoteChecksE2E, ItemAprovadoMantemLiberacao) {
  Formulas(0, 2);
  Liberacao(27, 1, 20, "TGFITE");
  Insere({1, 1, 10, 10, 10});
  Insere({2, 1, 10, 10, 10});
  Insere({3, 1, 10, 10, 5});
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    Valida(2);
    EXPECT_EQ(Liberacoes(), (QStringList{"27/1 0.00 0.00 20.00", "27/2 5.00 10.00 0.00"}));
    EXPECT_EQ(pendentes,
              QStringList{QStringLiteral("  Aguardando Liberação: Desconto acima do máximo da fórmula no item 2")});
  }
  Valida(1);
  EXPECT_EQ(avisos,
            QStringList(2, QStringLiteral("  Desconto do item acima do permitido na fórmula do Tipo de Negociação!!")));
  EXPECT_EQ(Liberacoes(), QStringList{"27/1 0.00 0.00 20.00"});
  EXPECT_EQ(pendentes, QStringList());
}

}  // namespace

namespace {

// The discount of an item: at cost price when the item has one, less the
// bonus discount with DESCBONIF, none for an item sold at its cost price
// with EDITMPSOMPRECO unless it is raw material. With no maximum, each
// discount shows as the current value of its request.
TEST_P(DescontosNotaNoteChecksE2E, DescontoDeCadaItem) {
  Produto(1, "ARROZ");
  const struct {
    int seq;
    double vlrCus, vlrDesc, descBonif;
    const char* usoProd;
  } itens[] = {{1, 12, 0, 0, "R"}, {2, 0, 10, 3, "R"}, {3, 10, 10, 0, "R"}, {4, 10, 10, 0, "D"}};
  for (const auto& i : itens)
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, VLRDESC, VLRCUS, "
         "VLRDESCBONIF, USOPROD, CODLOCALORIG) VALUES (1000, :S, 1, 1, 10, 10, 100, :D, :C, :B, :U, 0)",
         {{QStringLiteral("S"), {i.seq}},
          {QStringLiteral("D"), {i.vlrDesc}},
          {QStringLiteral("C"), {i.vlrCus}},
          {QStringLiteral("B"), {i.descBonif}},
          {QStringLiteral("U"), {QString::fromLatin1(i.usoProd)}}});
  TdmAtrasoComercial& m = Modulo(2);
  m.Param.DescBonif = true;
  m.Param.EditMPSomPreco = true;
  // (DESCBONIF also asks the bonus liberation of the note: event 23.)
  Valida(2);
  EXPECT_EQ(Liberacoes(25), (QStringList{"25/1 0.00 20.00 0.00", "25/2 0.00 7.00 0.00", "25/4 0.00 10.00 0.00"}));

  // A confirmed big-load discount stands for the items.
  ParamComerciais.UsaDescGrdCar = true;
  MotorDescontoTeste::grandeCarga = true;
  Valida(2);
  EXPECT_EQ(Liberacoes(25), QStringList());
  EXPECT_EQ(pendentes.filter(QStringLiteral("cadastro")), QStringList());
}

}  // namespace
