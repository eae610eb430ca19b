// The ICMS and the substitution tax of one note item: base, reduction,
// granted credit, zeroing row, values without ICMS, tax situation, the ST
// margin, price-list bases, ST inside the price, the CAT 137 entry rule,
// refusals, and the ST taken out of item totals.
#include <gtest/gtest.h>

#include "pricing/dmCusto.h"
#include "pricing/dmProd.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

const char* const kSTNegativa = "Valor da substituição não pode ficar negativo. Produto: 100";

// Company 1 in city 10 (state 35) computes ICMS; partner 7 in the same
// city. Product 100 has ICMS, no substitution. Sale TOP 10 and purchase TOP
// 20 compute from the rate row (CALCICMS "C"); the one rate row of 35 -> 35
// (18 %, unrestricted) takes each case's columns. Price table 5 (version of
// 2020) sells product 100 at 12.00.
class IcmsItemTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Insere(QStringLiteral("TSICID"), {{"CODCID", 10}, {"NOMECID", "CIDADE 10"}, {"UF", 35}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFEMP SET CALCICMS = 'S', NFE = 'N' WHERE CODEMP = 1"));
    Parceiro(7, {{"CODCID", 10}});
    Produto(100);
    Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "S"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 1}});
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 50}, {"CODTAB", 5}, {"DTVIGOR", Dt(2020, 1, 1)}});
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 50}, {"CODPROD", 100}, {"VLRVENDA", 12.0}});
    TOP(10, QStringLiteral("V"), {{"CALCICMS", "C"}, {"ATUALLIVFIS", "S"}, {"NFE", "N"}});
    TOP(20, QStringLiteral("C"), {{"CALCICMS", "C"}, {"ATUALLIVFIS", "E"}, {"NFE", "N"}});
    Nota(500, 10, QStringLiteral("V"), {{"CODPARC", 7}});
    Nota(600, 20, QStringLiteral("C"), {{"CODPARC", 7}});
  }
  // The one rate row, with the case's columns.
  void Linha(const QVariantMap& extra) {
    Exec(QStringLiteral("DELETE FROM TGFICM"));
    QVariantMap c{{"CODUFORIG", 35}, {"CODUFDEST", 35}, {"TIPRESTRICAO", "S"}, {"CODRESTRICAO", 0},
                  {"TIPRESTRICAO2", "S"}, {"CODRESTRICAO2", 0}, {"ALIQUOTA", 18.0}, {"CODTRIB", 0}};
    c.insert(extra);
    Insere(QStringLiteral("TGFICM"), c);
  }
  // One item of the note (sequence 1), the earlier one removed.
  void UmItem(qint64 nuNota, double qtd, double vlrTot, const QVariantMap& extra = {}) {
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFDIN"));
    QVariantMap c{{"VLRTOT", vlrTot}, {"VLRDESC", 0.0}};
    c.insert(extra);
    Item(nuNota, 1, 100, qtd, qtd != 0 ? vlrTot / qtd : 0, c);
  }
  // The item's ICMS as the note recomputation runs it (a fresh engine, so
  // that the settings and rate queries of the case hold), then posted.
  void Calcula(qint64 nuNota, bool stEmbut = false, bool novoMotor = true) {
    if (novoMotor) RegistroDmNumeracao::Registra({});
    CriarDmProd().LimparCache();
    TdmNumeracaoMotor& m = Motor();
    m.CarregaNota(nuNota);
    const bool entrada = nuNota == 600;
    db::Query item(nullptr, &dm->dba);
    item.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = 1")};
    item.RequestLive = true;
    item.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    item.Open();
    item.Edit();
    try {
      m.CalculaICMSItem(true, entrada, true, 0, m.queTGFCAB->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime(), 0,
                        0, 7, 0, 1, entrada ? 20 : 10, entrada ? QStringLiteral("C") : QStringLiteral("V"),
                        QStringLiteral("R"), m.queTGFTOP->FieldByName(QStringLiteral("CALCICMS")).AsString(), item,
                        stEmbut, QStringLiteral("N"));
    } catch (...) {
      item.Cancel();
      throw;
    }
    item.Post();
  }
  QVariant Ite(const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFITE WHERE SEQUENCIA = 1").arg(QLatin1String(coluna)));
  }
  double Num(const char* coluna) { return Ite(coluna).toDouble(); }
  // A column of the item's tax record (1 ICMS, 2 ST); invalid when none.
  QVariant Din(int codImp, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFDIN WHERE SEQUENCIA = 1 AND CODINC = 1 AND CODIMP = :I")
                     .arg(QLatin1String(coluna)),
                 {{QStringLiteral("I"), {codImp, db::FieldType::Integer}}});
  }
};
DV_DB_TEST_SUITE(IcmsItemTest);

// Base, value and reduced rate from the rate row, with the base reduction
// (above 100 the rate is charged on that share of the full base), the
// granted credit of a deferred item and the passed-on reduction.
TEST_P(IcmsItemTest, BaseValorEReducao) {
  struct Caso {
    const char* nome;
    QVariantMap linha;
    double vlrDesc;
    double base, valor, aliqRed, repassado;
    int codTrib;
  } casos[] = {
      {"cheia", {}, 0, 100, 18, 18, 0, 0},
      {"desconto sai da base", {}, 10, 90, 16.2, 18, 0, 0},
      {"redução de 20 %", {{"REDBASE", 20.0}, {"CODTRIB", 20}}, 0, 80, 14.4, 14.4, 0, 20},
      {"redução 120: base cheia, imposto sobre 120 %", {{"REDBASE", 120.0}}, 0, 100, 21.6, 0, 0, 0},
      {"diferido com outorga igual à alíquota", {{"CODTRIB", 51}, {"OUTORGA", 18.0}}, 0, 100, 0, 18, 0, 90},
      {"diferido com outorga menor", {{"CODTRIB", 51}, {"OUTORGA", 10.0}}, 0, 100, 8, 18, 0, 90},
      {"diferido sem outorga", {{"CODTRIB", 51}}, 0, 100, 18, 18, 0, 51},
      // 18 % of 100 less 14.40, plus 100 - 80, plus 5 % of 80.
      {"repasses da redução",
       {{"REDBASE", 20.0}, {"REPREDBASE", "S"}, {"REPREDBASE2", "S"}, {"REPPERCBASEICMS", 5.0}},
       0, 80, 14.4, 14.4, 3.6 + 20 + 4, 0},
      {"repasse do ICMS", {{"REPICMS", "S"}}, 0, 100, 18, 18, 18, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Linha(c.linha);
    UmItem(500, 10, 100, {{"VLRDESC", c.vlrDesc}});
    Calcula(500);
    EXPECT_EQ(Ite("CODTRIB").toInt(), c.codTrib);
    EXPECT_DOUBLE_EQ(Num("ALIQICMS"), 18);
    EXPECT_DOUBLE_EQ(Num("BASEICMS"), c.base);
    EXPECT_DOUBLE_EQ(Num("VLRICMS"), c.valor);
    EXPECT_DOUBLE_EQ(Num("ALIQICMSRED"), c.aliqRed);
    EXPECT_NEAR(Num("VLRREPRED"), c.repassado, 1e-9);
    EXPECT_DOUBLE_EQ(Din(1, "BASERED").toDouble(), c.base);
    EXPECT_DOUBLE_EQ(Din(1, "VALOR").toDouble(), c.valor);
    EXPECT_DOUBLE_EQ(Din(1, "BASE").toDouble(), 100 - c.vlrDesc);
  }
}

// The ICMS list base (10 x the table's price) replaces the value base, unless
// MAIORBASEICMS keeps a value base at least as great (modality 3).
TEST_P(IcmsItemTest, PautaDoICMS) {
  struct Caso {
    const char* maior;
    double preco;
    double base;
    QVariant modalidade;
  } casos[] = {
      {"S", 12, 120, 1},
      {"S", 8, 100, 3},
      {"N", 8, 80, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.maior)).arg(c.preco).toStdString());
    Exec(QStringLiteral("UPDATE TGFEXC SET VLRVENDA = :P"), {{QStringLiteral("P"), {c.preco, db::FieldType::Float}}});
    Linha({{"CODTABICMS", 5}, {"MAIORBASEICMS", QString::fromLatin1(c.maior)}, {"BASICMMOD", 1}});
    UmItem(500, 10, 100);
    Calcula(500);
    EXPECT_DOUBLE_EQ(Num("BASEICMS"), c.base);
    EXPECT_EQ(Ite("BASICMMOD"), c.modalidade);
    EXPECT_DOUBLE_EQ(Din(1, "BASE").toDouble(), c.base);
  }
}

// Other taxes flagged to add to the ICMS base enter it before rounding.
TEST_P(IcmsItemTest, OutrosImpostosNaBase) {
  Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 5}, {"NOMEIMP", "TAXA"}, {"ATIVO", "S"}, {"ACUMBASEICMS", "S"}});
  Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 6}, {"NOMEIMP", "OUTRA"}, {"ATIVO", "S"}, {"ACUMBASEICMS", "N"}});
  Linha({});
  UmItem(500, 10, 100);
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 5}, {"VALOR", 5.555}});
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 6}, {"VALOR", 7}});
  Calcula(500);
  EXPECT_DOUBLE_EQ(Num("BASEICMS"), 105.56);
  EXPECT_DOUBLE_EQ(Num("VLRICMS"), 19);  // 19.0008
}

// Entries keep DECVLRFISCALCPA decimals of the base (0 reads 9), exits 2.
TEST_P(IcmsItemTest, DecimaisDaBaseNaEntrada) {
  Linha({{"REDBASE", 33.33}});
  UmItem(600, 1, 10);
  Calcula(600);
  EXPECT_DOUBLE_EQ(Num("BASEICMS"), 6.667);
  UmItem(500, 1, 10);
  Calcula(500);
  EXPECT_DOUBLE_EQ(Num("BASEICMS"), 6.67);
}

// A zeroing row keeps the values in the observation and zeroes them.
TEST_P(IcmsItemTest, LinhaQueZera) {
  Linha({{"ZERAR", "S"}, {"ALIQUOTA", 12.5}});
  UmItem(500, 10, 100);
  Calcula(500);
  EXPECT_EQ(Ite("OBSERVACAO").toString(), QStringLiteral("Base ICMS: 100 Valor ICMS: 12,5"));
  for (const char* c : {"BASEICMS", "VLRICMS", "ALIQICMS", "VLRREPRED"}) EXPECT_EQ(Num(c), 0) << c;
  EXPECT_DOUBLE_EQ(Din(1, "VALOR").toDouble(), 0);
  EXPECT_DOUBLE_EQ(Din(1, "BASE").toDouble(), 0);
}

// A TOP whose values carry no ICMS grosses the base up and rewrites the
// unit price; an item without quantity keeps its price.
TEST_P(IcmsItemTest, TOPComValoresSemICMS) {
  ParamTexto(QStringLiteral("TOPVLRSEMICM"), QStringLiteral("10"));
  Linha({});
  UmItem(500, 4, 82);
  Calcula(500);
  EXPECT_DOUBLE_EQ(Num("BASEICMS"), 100);
  EXPECT_DOUBLE_EQ(Num("VLRICMS"), 18);
  EXPECT_DOUBLE_EQ(Num("VLRUNIT"), 25);
  EXPECT_DOUBLE_EQ(Num("VLRTOT"), 100);
  UmItem(500, 0, 82, {{"VLRUNIT", 3.0}});
  Calcula(500);
  EXPECT_DOUBLE_EQ(Num("BASEICMS"), 100);
  EXPECT_DOUBLE_EQ(Num("VLRUNIT"), 3);
  EXPECT_DOUBLE_EQ(Num("VLRTOT"), 82);
}

// The rewritten unit price of a two-place product sold in another unit keeps
// the product's places (100.00 over 3 is 33.33, the total 99.99); the
// installation's places of unit values (DV_DECVLRUNALT) when set.
TEST_P(IcmsItemTest, TOPComValoresSemICMSCasasDoProduto) {
  ParamTexto(QStringLiteral("TOPVLRSEMICM"), QStringLiteral("10"));
  Exec(QStringLiteral("UPDATE TGFPRO SET DECVLR = 2, CODVOL = 'UN' WHERE CODPROD = 100"));
  Linha({});
  UmItem(500, 3, 82, {{"CODVOL", "CX"}});
  Calcula(500);
  EXPECT_DOUBLE_EQ(Num("BASEICMS"), 100);
  EXPECT_DOUBLE_EQ(Num("VLRUNIT"), 33.33);
  EXPECT_DOUBLE_EQ(Num("VLRTOT"), 99.99);
  ParamInteiro(QStringLiteral("DV_DECVLRUNALT"), 3);
  CarregarParamComerciais(true);
  UmItem(500, 3, 82, {{"CODVOL", "CX"}});
  Calcula(500);
  EXPECT_DOUBLE_EQ(Num("VLRUNIT"), 33.333);
  EXPECT_DOUBLE_EQ(Num("VLRTOT"), 100);
}

// The tax situation: no ICMS, ST paid before on an exit, the rate row's,
// a typed one kept (CALCICMS "D").
TEST_P(IcmsItemTest, SituacaoTributaria) {
  struct Caso {
    const char* nome;
    const char* tipSubst;
    const char* temICMS;
    const char* calcICMS;
    QVariant codTribItem;
    int codTrib;
  } casos[] = {
      {"produto sem ICMS", "N", "N", "C", QVariant(), 41},
      {"ST já retida na saída", "C", "S", "C", QVariant(), 60},
      {"da linha", "N", "S", "C", QVariant(), 20},
      {"digitada fica", "N", "S", "D", 10, 10},
  };
  Linha({{"CODTRIB", 20}});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("UPDATE TGFPRO SET TEMICMS = :T, TIPSUBST = :S"),
         {{QStringLiteral("T"), {QString::fromLatin1(c.temICMS), db::FieldType::String}},
          {QStringLiteral("S"), {QString::fromLatin1(c.tipSubst), db::FieldType::String}}});
    Exec(QStringLiteral("UPDATE TGFTOP SET CALCICMS = :C WHERE CODTIPOPER = 10"),
         {{QStringLiteral("C"), {QString::fromLatin1(c.calcICMS), db::FieldType::String}}});
    UmItem(500, 10, 100, {{"CODTRIB", c.codTribItem}});
    Calcula(500);
    EXPECT_EQ(Ite("CODTRIB").toInt(), c.codTrib);
  }

  // Situation 60 on an exit: the ICMS goes and the standard observation is
  // put.
  ParamInteiro(QStringLiteral("OBSST"), 77);
  Exec(QStringLiteral("UPDATE TGFPRO SET TEMICMS = 'S', TIPSUBST = 'C'"));
  Exec(QStringLiteral("UPDATE TGFTOP SET CALCICMS = 'C'"));
  UmItem(500, 10, 100, {{"BASEICMS", 50.0}, {"VLRICMS", 9.0}});
  Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 1}, {"CODINC", 1}, {"BASE", 50},
                                    {"VALOR", 9}, {"DIGITADO", "N"}});
  Calcula(500);
  EXPECT_EQ(Ite("CODTRIB").toInt(), 60);
  EXPECT_EQ(Ite("CODOBSPADRAO").toInt(), 77);
  EXPECT_TRUE(Ite("VLRICMS").isNull());
  EXPECT_FALSE(Din(1, "VALOR").isValid());

  // A fiscal coupon refuses a deferred situation.
  Exec(QStringLiteral("UPDATE TGFPRO SET TIPSUBST = 'N'"));
  Exec(QStringLiteral("UPDATE TGFCAB SET SERIENOTA = 'CF' WHERE NUNOTA = 500"));
  Linha({{"CODTRIB", 51}});
  UmItem(500, 10, 100);
  EXPECT_EQ(dvtest::MensagemDe([&] { Calcula(500); }),
            QString::fromUtf8("Cálculo do ICMS: Cupom Fiscal não pode ter \"Cód.Tributação(CST)\" igual a 50 ou 51."));
}

// A company that does not compute ICMS: nothing, unless it is in the
// Simples Nacional regime, which must compute it.
TEST_P(IcmsItemTest, EmpresaSemCalculoDeICMS) {
  Linha({});
  Exec(QStringLiteral("UPDATE TGFEMP SET CALCICMS = 'N'"));
  UmItem(500, 10, 100);
  Calcula(500);
  EXPECT_EQ(Num("BASEICMS"), 0);
  EXPECT_TRUE(Ite("ALIQICMS").isNull());
  Exec(QStringLiteral("UPDATE TSIEMP SET SIMPLES = 'S', CODREGTRIB = 1"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Calcula(500); }),
            QString::fromUtf8("Cálculo do ICMS: Empresa do Simples Nacional tem que estar com \"Calcular ICMS ?\" "
                              "marcado nas preferências da empresa."));
}

// ---- substitution tax ---------------------------------------------------------------------

// Product 100 pays ST on its exit (kind "P") with the case's margin.
class IcmsItemSTTest : public IcmsItemTest {
 protected:
  void SetUp() override {
    IcmsItemTest::SetUp();
    Exec(QStringLiteral("UPDATE TGFPRO SET TIPSUBST = 'P', MVAAJUSTADO = 40"));
  }
  void MVA(double mva) {
    Exec(QStringLiteral("UPDATE TGFPRO SET MVAAJUSTADO = :M"), {{QStringLiteral("M"), {mva, db::FieldType::Float}}});
  }
};
DV_DB_TEST_SUITE(IcmsItemSTTest);

// The margin factor: 0.02 or less counts as none; the record's IVA.
TEST_P(IcmsItemSTTest, MargemDeValorAgregado) {
  struct Caso {
    double mva;
    double base, st, iva;
  } casos[] = {
      {40, 140, 7.2, 1.4},
      {0.02, 100, 0, 0},
      {-5, 100, 0, 0},
      {0.03, 100.03, 0.01, 1.0003},  // 18.0054 - 18
  };
  Linha({{"CODTRIB", 10}});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mva);
    MVA(c.mva);
    UmItem(500, 10, 100);
    Calcula(500);
    EXPECT_DOUBLE_EQ(Num("BASESUBSTIT"), c.base);
    EXPECT_DOUBLE_EQ(Num("BASESUBSTSEMRED"), c.base);
    EXPECT_DOUBLE_EQ(Num("VLRSUBST"), c.st);
    EXPECT_EQ(Ite("BASICMSTMOD").toInt(), 4);
    EXPECT_DOUBLE_EQ(Din(2, "IVA").toDouble(), c.iva);
    EXPECT_DOUBLE_EQ(Din(2, "ALIQUOTA").toDouble(), 18);
    EXPECT_DOUBLE_EQ(Din(2, "VALOR").toDouble(), c.st);
  }
  // No margin at all (product and row): no ST.
  MVA(0);
  UmItem(500, 10, 100);
  Calcula(500);
  EXPECT_TRUE(Ite("BASESUBSTIT").isNull());
  EXPECT_FALSE(Din(2, "VALOR").isValid());
}

// The list base (10 x 12.00 = 120.00) against the margin base (140.00):
// MAIORBASEST "S" takes the greater, "N" the list base whenever it exists.
TEST_P(IcmsItemSTTest, MaiorBaseST) {
  struct Caso {
    const char* maior;
    double preco;
    double base, semRed, pauta;
    int modalidade;
  } casos[] = {
      {"S", 12, 140, 140, 0, 4},
      {"N", 12, 120, 120, 12, 0},
      {"S", 15, 150, 150, 15, 0},
      {"N", 15, 150, 150, 15, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.maior)).arg(c.preco).toStdString());
    Exec(QStringLiteral("UPDATE TGFEXC SET VLRVENDA = :P"), {{QStringLiteral("P"), {c.preco, db::FieldType::Float}}});
    Linha({{"CODTRIB", 10}, {"CODTAB", 5}, {"MAIORBASEST", QString::fromLatin1(c.maior)}, {"BASICMSTMOD", 0}});
    UmItem(500, 10, 100);
    Calcula(500);
    EXPECT_DOUBLE_EQ(Num("BASESUBSTIT"), c.base);
    EXPECT_DOUBLE_EQ(Num("BASESUBSTSEMRED"), c.semRed);
    EXPECT_EQ(Ite("BASICMSTMOD").toInt(), c.modalidade);
    EXPECT_NEAR(Num("VLRSUBST"), c.base * 0.18 - 18, 1e-9);
    EXPECT_DOUBLE_EQ(Din(2, "PAUTA").toDouble(), c.pauta);
  }
}

// The product's table (and the partner's ST table with USATABSTPARC) when
// the row has none; a table without a version in force gives no list base.
TEST_P(IcmsItemSTTest, TabelaDaPauta) {
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 60}, {"CODTAB", 6}, {"DTVIGOR", Dt(2020, 1, 1)}});
  Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 60}, {"CODPROD", 100}, {"VLRVENDA", 13.0}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 90}, {"CODTAB", 9}, {"DTVIGOR", Dt(2099, 1, 1)}});
  Exec(QStringLiteral("UPDATE TGFPRO SET CODTAB = 5"));
  Exec(QStringLiteral("UPDATE TGFPAR SET CODTABST = 6"));
  Linha({{"CODTRIB", 10}, {"MAIORBASEST", "N"}});
  UmItem(500, 10, 100);
  Calcula(500);
  EXPECT_DOUBLE_EQ(Num("BASESUBSTIT"), 120);
  ParamLogico(QStringLiteral("USATABSTPARC"), "S");
  CarregarParamComerciais(true);
  UmItem(500, 10, 100);
  Calcula(500);
  EXPECT_DOUBLE_EQ(Num("BASESUBSTIT"), 130);
  Linha({{"CODTRIB", 10}, {"MAIORBASEST", "N"}, {"CODTAB", 9}});
  UmItem(500, 10, 100);
  Calcula(500);
  EXPECT_DOUBLE_EQ(Num("BASESUBSTIT"), 140);
}

// With the ST inside the price the ST comes out of the value before the
// bases: q = 0.18 x 1.4 - 0.18 = 0.072; S = 100 x q / (1 + q) = 6.72.
TEST_P(IcmsItemSTTest, STEmbutidaNoPreco) {
  Linha({{"CODTRIB", 10}});
  UmItem(500, 10, 100);
  Calcula(500, true);
  EXPECT_DOUBLE_EQ(Num("BASEICMS"), 93.28);
  EXPECT_DOUBLE_EQ(Num("VLRICMS"), 16.79);
  EXPECT_DOUBLE_EQ(Num("BASESUBSTIT"), 130.59);  // 93.28 x 1.4
  EXPECT_DOUBLE_EQ(Num("VLRSUBST"), 6.72);       // 23.5062 - 16.79
  EXPECT_DOUBLE_EQ(Din(2, "ALIQUOTA").toDouble(), 18);
}

// The item discount returns to the ST base when the partner says so
// (DESCSTIVA "N"); otherwise the ST starts from the discounted value.
TEST_P(IcmsItemSTTest, DescontoNaBaseST) {
  Linha({{"CODTRIB", 10}});
  for (auto [descSTIVA, base] : {std::pair{"N", 140.0}, {"S", 126.0}}) {
    SCOPED_TRACE(descSTIVA);
    Exec(QStringLiteral("UPDATE TGFPAR SET DESCSTIVA = :D"),
         {{QStringLiteral("D"), {QString::fromLatin1(descSTIVA), db::FieldType::String}}});
    UmItem(500, 10, 100, {{"VLRDESC", 10.0}});
    Calcula(500);
    EXPECT_DOUBLE_EQ(Num("BASEICMS"), 90);
    EXPECT_DOUBLE_EQ(Num("BASESUBSTIT"), base);
  }
}

// A negative ST is refused unless the row allows zeroing it; the ST rate of
// the row (ALIQSUBTRIB) replaces the state's.
TEST_P(IcmsItemSTTest, STNegativa) {
  MVA(1);
  struct Caso {
    const char* nome;
    QVariantMap linha;
    const char* erro;
  } casos[] = {
      {"recusada", {}, kSTNegativa},
      {"ZERARSTNEG", {{"ZERARSTNEG", "S"}}, ""},
      {"ZERAR", {{"ZERAR", "S"}}, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QVariantMap linha{{"CODTRIB", 10}, {"ALIQSUBTRIB", 7.0}};
    linha.insert(c.linha);
    Linha(linha);
    UmItem(500, 10, 100);
    const QString erro = dvtest::MensagemDe([&] { Calcula(500); });
    EXPECT_EQ(erro, QString::fromUtf8(c.erro));
    if (!*c.erro) {
      EXPECT_DOUBLE_EQ(Num("VLRSUBST"), 0);
      EXPECT_DOUBLE_EQ(Din(2, "ALIQUOTA").toDouble(), 7);
    }
  }
}

// Without the row's ST rate and without an unrestricted internal row of
// the state, the ST is refused.
TEST_P(IcmsItemSTTest, AliquotaSTNaoEncontrada) {
  Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "P"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 0}});
  Linha({{"CODTRIB", 10}, {"TIPRESTRICAO", "P"}, {"CODRESTRICAO", 100}});
  UmItem(500, 10, 100);
  EXPECT_EQ(dvtest::MensagemDe([&] { Calcula(500); }),
            QString::fromUtf8("Alíquota para substituição tributária não encontrada\rpara a UF 35 sem restrição."));
}

// The rate row's situation must suit an ST item: refused (BASEICMS goes),
// or only warned with AVISACODTRIBERR integer 1 (not while quiet).
TEST_P(IcmsItemSTTest, SituacaoDaLinhaParaST) {
  const QString mensagem = QString::fromUtf8(
      "Cadastro de produtos pede para calcular substituição tributária,\r"
      "mas a \"Tributação\" do cadastro de alíquotas de ICMS\r"
      "não foi configurado adequadamente.");
  Linha({{"CODTRIB", 20}});
  UmItem(500, 10, 100);
  EXPECT_EQ(dvtest::MensagemDe([&] { Calcula(500); }), mensagem);

  // Situation 41 passes for a Simples company.
  Linha({{"CODTRIB", 41}});
  Exec(QStringLiteral("UPDATE TSIEMP SET SIMPLES = 'S'"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Calcula(500); }), QString());
  Exec(QStringLiteral("UPDATE TSIEMP SET SIMPLES = 'N'"));

  Linha({{"CODTRIB", 20}});
  Parametro(QStringLiteral("AVISACODTRIBERR"), {{QStringLiteral("INTEIRO"), 1}});
  script.script.shown.clear();
  Calcula(500);
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text, mensagem);
  EXPECT_DOUBLE_EQ(Num("VLRSUBST"), 7.2);
  Motor().Silencioso = true;
  script.script.shown.clear();
  Calcula(500, false, false);
  EXPECT_TRUE(script.script.shown.empty());
}

// The CAT 137 rule of entries: list price 12.00, ST base reduction 10 %
// (PR = 10.80), limit 80 % of 10 x PR = 86.40.
TEST_P(IcmsItemSTTest, EntradaCAT137) {
  Parametro(QStringLiteral("PERCSTCAT137SP"), {{QStringLiteral("NUMDEC"), 80.0}});
  struct Caso {
    const char* nome;
    double mva, vlrTot;
    double base, semRed, st;
    int modalidade;
  } casos[] = {
      // V above the limit, the full list base 120.00 below the margin base 140.00.
      {"lista cheia", 40, 100, 120, 120, 3.6, 1},
      // V within the limit: the reduced list base.
      {"lista reduzida", 40, 80, 108, 108, 19.44 - 14.4, 1},
      // The margin base 110.00 below the full list base: the margin wins.
      {"margem", 10, 100, 110, 110, 1.8, 4},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    MVA(c.mva);
    Linha({{"CODTRIB", 10}, {"CODTAB", 5}, {"STCAT137SP", "S"}, {"REDBASEST", 10.0}});
    UmItem(600, 10, c.vlrTot);
    Calcula(600);
    EXPECT_DOUBLE_EQ(Num("BASESUBSTIT"), c.base);
    EXPECT_DOUBLE_EQ(Num("BASESUBSTSEMRED"), c.semRed);
    EXPECT_NEAR(Num("VLRSUBST"), c.st, 1e-9);
    EXPECT_EQ(Ite("BASICMSTMOD").toInt(), c.modalidade);
    EXPECT_DOUBLE_EQ(Din(2, "PERCREDBASE").toDouble(), 1);
  }
}

// ---- small operations ---------------------------------------------------------------------

// The ST leaves the totals of the items that carry it; a unit price without
// quantity stays; an ST above the total refuses and changes nothing.
TEST_P(IcmsItemTest, RetiraSTDoValor) {
  Item(500, 1, 100, 4, 27.5, {{"VLRSUBST", 10.0}});
  Item(500, 2, 100, 0, 3, {{"VLRTOT", 5.0}, {"VLRSUBST", 1.0}});
  Item(500, 3, 100, 3, 10, {{"VLRSUBST", 0.0}});
  Item(500, 4, 100, 3, 3.3333, {{"VLRTOT", 10.01}, {"VLRSUBST", 0.01}});
  Motor().RetiraSTDoValor(500);
  auto col = [&](int seq, const char* c) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFITE WHERE SEQUENCIA = :S").arg(QLatin1String(c)),
                 {{QStringLiteral("S"), {seq, db::FieldType::Integer}}})
        .toDouble();
  };
  EXPECT_DOUBLE_EQ(col(1, "VLRTOT"), 100);
  EXPECT_DOUBLE_EQ(col(1, "VLRUNIT"), 25);
  EXPECT_DOUBLE_EQ(col(2, "VLRTOT"), 4);
  EXPECT_DOUBLE_EQ(col(2, "VLRUNIT"), 3);
  EXPECT_DOUBLE_EQ(col(3, "VLRTOT"), 30);
  EXPECT_DOUBLE_EQ(col(4, "VLRTOT"), 10);
  EXPECT_DOUBLE_EQ(col(4, "VLRUNIT"), 3.33);

  Exec(QStringLiteral("UPDATE TGFITE SET VLRSUBST = 200 WHERE SEQUENCIA = 3"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().RetiraSTDoValor(500); }),
            QStringLiteral("Erro no calculo da substituição. Valor maior que o total."));
  EXPECT_DOUBLE_EQ(col(1, "VLRTOT"), 100);
}

TEST(IcmsItemOperacaoTributada, Tabela) {
  struct Caso {
    bool entrada;
    const char* calc;
    const char* classif;
    int remetente, destino;
    bool tributada;
  } casos[] = {
      {true, "A", "R", 1, 1, false},  {false, "A", "R", 1, 1, false}, {true, "C", "I", 0, 0, true},
      {false, "C", "R", 0, 0, true},  {false, "C", "I", 0, 0, false}, {false, "C", "I", 1, 0, false},
      {false, "C", "I", 0, 1, false}, {false, "C", "I", 1, 1, true},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(TdmNumeracaoMotor::OperacaoTributada(c.entrada, QString::fromLatin1(c.calc),
                                                   QString::fromLatin1(c.classif), c.remetente, c.destino),
              c.tributada)
        << c.entrada << c.calc << c.classif << c.remetente << c.destino;
}

}  // namespace
