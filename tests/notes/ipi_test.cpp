/*
 * Runs IPI, item CFOP, origin link, negotiation type and boleto fee rules of TdmNumeracaoMotor
 * against a real database. The fixtures insert company, partner, product, TOP and note rows in
 * SetUp; a test then adds items, calls the motor and compares what SQL reads back from the tables,
 * so a result counts only once it is written. Table-driven tests reuse the same note numbers, so
 * each case has to clear or roll back its rows before the next. The motor keeps queries open
 * between calls, which is why the tests close or reopen them after changing a row by SQL.
 */
#include <gtest/gtest.h>

#include "pricing/dmProd.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Company 1 works with IPI; partner 7 bears IPI; product 100 has IPI on
// purchase and sale in class 1 (10 %, entry CST 0, exit CST 50). Sale TOP
// 10 (exit book, CST 99) and purchase TOP 20 (entry book, CST 49).
class ImpostoIPITest : public MotorNotasTest {
 protected:
  // The CST differs at each level, so the number that ends up in CSTIPI tells which row supplied
  // it. On exit: rate 50, partner 51, company 52, product 53, TOP 99. On entry: rate 0, partner 2,
  // company 3, product 4, TOP 49. Keep them distinct when adding rows, or the CST checks stop
  // telling the levels apart.
  void SetUp() override {
    MotorNotasTest::SetUp();
    // NF-e starts switched off here and in both TOPs, so its refusals apply only to the cases that
    // turn it on.
    Exec(QStringLiteral("UPDATE TGFEMP SET TRABCOMIPI = 'S', CSTIPIENT = 3, CSTIPISAI = 52, NFE = 'N' WHERE CODEMP = 1"));
    Parceiro(7, {{"TEMIPI", "S"}, {"CSTIPIENT", 2}, {"CSTIPISAI", 51}});
    Produto(100, {{"TEMIPIVENDA", "S"}, {"TEMIPICOMPRA", "S"}, {"CODIPI", 1}, {"CSTIPIENT", 4}, {"CSTIPISAI", 53}});
    Insere(QStringLiteral("TGFIPI"), {{"CODIPI", 1}, {"PERCENTUAL", 10}, {"VLRPAUTA", 0}, {"CSTIPIENT", 0},
                                      {"CSTIPISAI", 50}});
    TOP(10, QStringLiteral("V"), {{"ATUALLIVFIS", "S"}, {"TEMIPI", "S"}, {"CSTIPISAI", 99}, {"NFE", "N"}});
    TOP(20, QStringLiteral("C"), {{"ATUALLIVFIS", "E"}, {"TEMIPI", "S"}, {"CSTIPIENT", 49}, {"NFE", "N"}});
    Nota(500, 10, QStringLiteral("V"), {{"CODPARC", 7}});
    Nota(600, 20, QStringLiteral("C"), {{"CODPARC", 7}});
  }
  void NFe() {
    Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1' WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFTOP SET NFE = 'N'"));
  }
  // Runs the item's IPI as the item ICMS would and posts the item.
  void Calcula(qint64 nuNota, bool entrada, bool livroEntrada, TdmNumeracaoMotor::TReducaoICMSIPI reducao = {}) {
    TdmNumeracaoMotor& m = Motor();
    m.queTGFTOP->Close();  // the cases change the TOP
    m.CarregaNota(nuNota);
    db::Query item(nullptr, &dm->dba);
    // The live query lets CalculaIPIItem write its results into the fields of the item; nothing
    // reaches TGFITE until the Post below.
    item.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = 1")};
    item.RequestLive = true;
    item.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    item.Open();
    try {
      m.CalculaIPIItem(entrada, item, true, 0, 7, 1, livroEntrada, reducao);
    } catch (...) {
      // Drops the half-computed edit before the exception goes on to the caller, where the refusal
      // cases compare its text.
      item.Cancel();
      throw;
    }
    item.Post();
  }
  // Reads from the table rather than from the query Calcula used, so it sees only posted values.
  // The column name is put into the text because SQL cannot bind an identifier as a parameter;
  // pass literals only.
  QVariant Coluna(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = :N AND SEQUENCIA = 1").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}});
  }
  // Reads the tax record, under CODIMP 3, that goes with item 1. Tests ask isValid() of this
  // result to learn whether a record is there, but isNull() of Coluna, since the item row stays
  // even when its IPI is cleared.
  QVariant Registro(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFDIN WHERE NUNOTA = :N AND SEQUENCIA = 1 AND CODIMP = 3")
                     .arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}});
  }
};
DV_DB_TEST_SUITE(ImpostoIPITest);

// Amounts of an item that bears IPI: percentage and per unit, the discount
// in or out of the base by book side, and the ICMS base reduction.
TEST_P(ImpostoIPITest, BaseValorEAliquota) {
  // Fields up to repRedBase2 are the input of a case and the rest is what it expects.
  // pautaRegistro is the per-unit value in the tax record, which stays 0 when the percentage was
  // used.
  struct Caso {
    const char* nome;
    bool entrada;
    double qtd, vlrTot, vlrDesc, pauta, percentual;
    bool entSemDesc, saiSemDesc, redBaseIPIICMS;
    double redBase;
    const char* repRedBase2;
    double base, valor, aliquota, pautaRegistro;
    int cst;
  };
  // Worked rows: 100 less a discount of 10 gives base 90, and 10 % of it is 9. Per unit, 10 × 1.5
  // = 15, and the rate becomes 15 because 15 is 15 % of 100. A 20 % ICMS reduction brings the base
  // to 80 only when both redBaseIPIICMS is on and repRedBase2 is "S"; with either missing it stays
  // 100. 33.33 × 7.5 % = 2.49975 is stored as 2.50. Each discount switch acts on its own book side
  // only, so the exit switch leaves the entry base at 90.
  const Caso casos[] = {
      {"percentual com desconto", false, 10, 100, 10, 0, 10, false, false, false, 0, "", 90, 9, 10, 0, 50},
      {"por unidade", false, 10, 100, 0, 1.5, 10, false, false, false, 0, "", 100, 15, 15, 1.5, 50},
      {"por unidade com base zero usa o percentual", false, 10, 0, 0, 1.5, 10, false, false, false, 0, "", 0, 0, 10,
       0, 50},
      {"entrada sem desconto na base", true, 10, 100, 10, 0, 10, true, false, false, 0, "", 100, 10, 10, 0, 0},
      {"entrada com desconto (chave de saída não vale)", true, 10, 100, 10, 0, 10, false, true, false, 0, "", 90, 9,
       10, 0, 0},
      {"saída sem desconto na base", false, 10, 100, 10, 0, 10, false, true, false, 0, "", 100, 10, 10, 0, 50},
      {"redução do ICMS passa ao IPI", false, 10, 100, 0, 0, 10, false, false, true, 20, "S", 80, 8, 10, 0, 50},
      {"redução sem repasse", false, 10, 100, 0, 0, 10, false, false, true, 20, "N", 100, 10, 10, 0, 50},
      {"redução sem a chave", false, 10, 100, 0, 0, 10, false, false, false, 20, "S", 100, 10, 10, 0, 50},
      {"arredonda meio centavo para cima", false, 1, 33.33, 0, 0, 7.5, false, false, false, 0, "", 33.33, 2.5, 7.5, 0,
       50},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Note 600 carries the purchase TOP and 500 the sale TOP, so the choice of note also chooses
    // the book side.
    const qint64 nota = c.entrada ? 600 : 500;
    // The cases share one database state without a rollback, and each inserts sequence 1 of the
    // note again, so the rows of the previous case have to go first.
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFDIN"));
    // No WHERE is needed as long as the fixture's single rate row is the one in use; a second row
    // in TGFIPI would be changed too.
    Exec(QStringLiteral("UPDATE TGFIPI SET VLRPAUTA = :P, PERCENTUAL = :A"),
         {{QStringLiteral("P"), {c.pauta, db::FieldType::Float}}, {QStringLiteral("A"), {c.percentual, db::FieldType::Float}}});
    Item(nota, 1, 100, c.qtd, c.qtd ? c.vlrTot / c.qtd : 0, {{"VLRTOT", c.vlrTot}, {"VLRDESC", c.vlrDesc}});
    // All three switches are set in every case, false included, so none carries over from the case
    // before.
    Motor().Param.EntIPISemDesc = c.entSemDesc;
    Motor().Param.SaiIPISemDesc = c.saiSemDesc;
    Motor().Param.RedBaseIPIICMS = c.redBaseIPIICMS;
    Calcula(nota, c.entrada, c.entrada, {c.redBase, QString::fromLatin1(c.repRedBase2)});
    EXPECT_EQ(Coluna(nota, "CSTIPI").toInt(), c.cst);
    // A zero base leaves the amounts null and writes no tax record, even with a per-unit value: 10
    // units at 1.5 do not yield 15. The CST is still set, which is why it is checked before this
    // branch.
    if (c.base == 0) {
      EXPECT_TRUE(Coluna(nota, "BASEIPI").isNull());
      EXPECT_FALSE(Registro(nota, "BASE").isValid());
      continue;
    }
    EXPECT_DOUBLE_EQ(Coluna(nota, "BASEIPI").toDouble(), c.base);
    EXPECT_DOUBLE_EQ(Coluna(nota, "VLRIPI").toDouble(), c.valor);
    // The rate gets a tolerance because in the per-unit case it is worked back from value and
    // base, where a division can leave a tiny binary error.
    EXPECT_NEAR(Coluna(nota, "ALIQIPI").toDouble(), c.aliquota, 1e-9);
    EXPECT_DOUBLE_EQ(Registro(nota, "BASE").toDouble(), c.base);
    // BASE and BASERED both hold the base after any reduction: in the reduced case both are 80,
    // not 100 and 80.
    EXPECT_DOUBLE_EQ(Registro(nota, "BASERED").toDouble(), c.base);
    EXPECT_DOUBLE_EQ(Registro(nota, "VALOR").toDouble(), c.valor);
    EXPECT_NEAR(Registro(nota, "ALIQUOTA").toDouble(), c.aliquota, 1e-9);
    EXPECT_DOUBLE_EQ(Registro(nota, "PAUTA").toDouble(), c.pautaRegistro);
  }
}

// Other taxes flagged to add to the IPI base enter it before rounding.
TEST_P(ImpostoIPITest, OutrosImpostosNaBase) {
  // Only CODIMP 5 has ACUMBASEIPI 'S'. The base is 100 + 5.555 = 105.555, stored as 105.56, and 10
  // % of it gives 10.56. Were the 7 of CODIMP 6 added as well, the base would be 112.56.
  Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 5}, {"NOMEIMP", "TAXA"}, {"ATIVO", "S"}, {"ACUMBASEIPI", "S"}});
  Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 6}, {"NOMEIMP", "OUTRA"}, {"ATIVO", "S"}, {"ACUMBASEIPI", "N"}});
  Item(500, 1, 100, 10, 10);
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 5}, {"VALOR", 5.555}});
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 6}, {"VALOR", 7}});
  Calcula(500, false, false);
  EXPECT_DOUBLE_EQ(Coluna(500, "BASEIPI").toDouble(), 105.56);
  EXPECT_DOUBLE_EQ(Coluna(500, "VLRIPI").toDouble(), 10.56);
}

// The CST chosen when the item bears no IPI, and the NF-e refusals.
TEST_P(ImpostoIPITest, SituacaoSemIPIEChecagensNFe) {
  db::TransactionTicket tx;
  struct Caso {
    const char* nome;
    bool entrada, nfe;
    const char* sql;  // the change of the case
    const char* usoProd;
    // For a refused case this is a filler 0 that is not compared. A service expects -1, which is
    // no CST from the setup rows.
    int cst;          // expected when accepted
    const char* erro;  // expected refusal, "" when none
  };
  // Whichever level lacks IPI supplies the CST: TOP 99, product 53 or 4, company 52, partner 51.
  // Under NF-e, 50 and 0 are refused on exit and 0 on entry, while 50 on entry passes; outside
  // NF-e even 0 on entry is kept. The refusal names the level at issue, except that a CST taken
  // from the TOP is reported against the product.
  const Caso casos[] = {
      {"serviço", false, true, "", "S", -1, ""},
      {"TOP sem IPI", false, false, "UPDATE TGFTOP SET TEMIPI = 'N'", "R", 99, ""},
      {"TOP sem IPI em NF-e com C.S.T. da TOP", false, true, "UPDATE TGFTOP SET TEMIPI = 'N', CSTIPISAI = 50", "R",
       0, "Produto 100 com C.S.T. IPI de Saída definido incorretamente."},
      {"produto sem IPI na venda", false, false, "UPDATE TGFPRO SET TEMIPIVENDA = 'N'", "R", 53, ""},
      {"produto sem IPI na venda, NF-e C.S.T. 50", false, true, "UPDATE TGFPRO SET TEMIPIVENDA = 'N', CSTIPISAI = 50",
       "R", 0, "Produto 100 com C.S.T. IPI de Saída definido incorretamente."},
      {"produto sem IPI na compra", true, false, "UPDATE TGFPRO SET TEMIPICOMPRA = 'N'", "R", 4, ""},
      {"produto sem IPI na compra, NF-e C.S.T. 0", true, true,
       "UPDATE TGFPRO SET TEMIPICOMPRA = 'N', CSTIPIENT = 0", "R", 0,
       "Produto 100 com C.S.T. IPI de Entrada definido incorretamente."},
      {"produto sem IPI na compra, C.S.T. 0 fora da NF-e", true, false,
       "UPDATE TGFPRO SET TEMIPICOMPRA = 'N', CSTIPIENT = 0", "R", 0, ""},
      {"empresa sem IPI", false, false, "UPDATE TGFEMP SET TRABCOMIPI = 'N'", "R", 52, ""},
      {"empresa sem IPI, NF-e C.S.T. 50", false, true, "UPDATE TGFEMP SET TRABCOMIPI = 'N', CSTIPISAI = 50", "R", 0,
       "Empresa 1 com C.S.T. IPI de Saída definido incorretamente."},
      {"empresa sem IPI, NF-e C.S.T. 0", false, true, "UPDATE TGFEMP SET TRABCOMIPI = 'N', CSTIPISAI = 0", "R", 0,
       "Empresa 1 com C.S.T. IPI de Saída definido incorretamente."},
      {"parceiro sem IPI", false, true, "UPDATE TGFPAR SET TEMIPI = 'N'", "R", 51, ""},
      {"parceiro sem IPI, NF-e C.S.T. 0 de saída", false, true, "UPDATE TGFPAR SET TEMIPI = 'N', CSTIPISAI = 0", "R",
       0, "Parceiro 7 com C.S.T. IPI de Saída definido incorretamente."},
      {"parceiro sem IPI, NF-e C.S.T. 0 de entrada", true, true, "UPDATE TGFPAR SET TEMIPI = 'N', CSTIPIENT = 0", "R",
       0, "Parceiro 7 com C.S.T. IPI de Entrada definido incorretamente."},
      {"parceiro sem IPI, C.S.T. 50 de entrada aceito", true, true,
       "UPDATE TGFPAR SET TEMIPI = 'N', CSTIPIENT = 50", "R", 50, ""},
  };
  // Called once up front so that whatever the motor sets up on first use happens outside the
  // transactions rolled back below.
  Motor();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const qint64 nota = c.entrada ? 600 : 500;
    // The cases change company, partner, product and TOP rows, so each runs in a transaction whose
    // rollback restores the fixture. The exception of a refusal is caught by MensagemDe and the
    // checks are EXPECT, not ASSERT, so the loop reaches the rollback even when a case fails.
    tx = dm->dba.StartTransaction();
    Exec(QStringLiteral("UPDATE TGFEMP SET NFE = :N WHERE CODEMP = 1"),
         {{QStringLiteral("N"), {QString::fromLatin1(c.nfe ? "1" : "N"), db::FieldType::String}}});
    // With the TOPs at 'N', the company flag set just above is what decides whether a case is
    // NF-e.
    Exec(QStringLiteral("UPDATE TGFTOP SET NFE = 'N'"));
    if (*c.sql) Exec(QString::fromLatin1(c.sql));
    // Products are changed by plain SQL and then rolled back, so product data cached in an earlier
    // case must not answer for this one.
    CriarDmProd().LimparCache();
    // A stale IPI from an earlier computation must go.
    Item(nota, 1, 100, 10, 10,
         {{"USOPROD", QString::fromLatin1(c.usoProd)}, {"BASEIPI", 100}, {"ALIQIPI", 10}, {"VLRIPI", 10}});
    Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", nota}, {"SEQUENCIA", 1}, {"CODIMP", 3}, {"CODINC", 1},
                                      {"BASE", 100}, {"VALOR", 10}, {"DIGITADO", "N"}});
    // An empty message means the computation went through, which is what the accepted cases
    // compare against.
    const QString erro = dvtest::MensagemDe([&] { Calcula(nota, c.entrada, c.entrada); });
    if (*c.erro) {
      EXPECT_EQ(erro, QString::fromUtf8(c.erro));
    } else {
      EXPECT_EQ(erro, QString());
      EXPECT_EQ(Coluna(nota, "CSTIPI").toInt(), c.cst);
      // The item was inserted with 100, 10 and 10 in these columns, so a null proves they were
      // cleared and not merely left unset.
      EXPECT_TRUE(Coluna(nota, "BASEIPI").isNull());
      EXPECT_TRUE(Coluna(nota, "VLRIPI").isNull());
      EXPECT_TRUE(Coluna(nota, "ALIQIPI").isNull());
      EXPECT_FALSE(Registro(nota, "BASE").isValid());
    }
    dm->dba.Rollback(tx);
  }
}

// A TOP with typed taxes keeps a typed IPI as it stands and records it.
TEST_P(ImpostoIPITest, IPIDigitadoFicaComoEsta) {
  // USOPROD 'S' would clear the amounts, as the service case above shows, and a computation would
  // give base 100 and value 10. Typed 70, 5 % and 3.5 surviving in both item and tax record shows
  // that the 'D' of the TOP comes before both.
  Exec(QStringLiteral("UPDATE TGFTOP SET CALCICMS = 'D' WHERE CODTIPOPER = 10"));
  Item(500, 1, 100, 10, 10, {{"BASEIPI", 70}, {"ALIQIPI", 5}, {"VLRIPI", 3.5}, {"USOPROD", "S"}});
  Calcula(500, false, false);
  EXPECT_DOUBLE_EQ(Coluna(500, "BASEIPI").toDouble(), 70);
  EXPECT_DOUBLE_EQ(Coluna(500, "VLRIPI").toDouble(), 3.5);
  EXPECT_DOUBLE_EQ(Registro(500, "BASE").toDouble(), 70);
  EXPECT_DOUBLE_EQ(Registro(500, "VALOR").toDouble(), 3.5);
  EXPECT_DOUBLE_EQ(Registro(500, "ALIQUOTA").toDouble(), 5);
}

// Covers where the reduction passed to the computation comes from: a rate query gives the
// percentage and the flag, and a null query means no reduction.
TEST_P(ImpostoIPITest, ReducaoLidaDaLinhaDeAliquota) {
  EXPECT_DOUBLE_EQ(TdmNumeracaoMotor::ReducaoICMSParaIPI(nullptr).RedBase, 0);
  db::Query q(nullptr, &dm->dba);
  // A select without a table serves as the rate row; only the column names REDBASE and REPREDBASE2
  // have to match.
  q.SQL = {QStringLiteral("SELECT CAST(12.5 AS FLOAT) AS REDBASE, 'S' AS REPREDBASE2")};
  q.Open();
  const auto r = TdmNumeracaoMotor::ReducaoICMSParaIPI(&q);
  EXPECT_DOUBLE_EQ(r.RedBase, 12.5);
  EXPECT_EQ(r.RepRedBase2, QStringLiteral("S"));
}

// ---- item CFOP ---------------------------------------------------------------------------

// Sale TOP 10 with base CFOP 5102 inside the state, 5949 for third-party
// items.
class ImpostoIPICFOPTest : public MotorNotasTest {
 protected:
  // The product starts without substitution, so the plain 5102 is the result unless a test changes
  // the item, the product or the TOP.
  void SetUp() override {
    MotorNotasTest::SetUp();
    Produto(100, {{"TIPSUBST", "N"}});
    TOP(10, QStringLiteral("V"), {{"ATUALLIVFIS", "S"}, {"CODCFO_SAIDA", 5102}, {"CODCFO_SAIDA_FORA", 6102},
                                  {"CODCFO_TERC", 5949}});
    Nota(500, 10, QStringLiteral("V"));
  }
};
DV_DB_TEST_SUITE(ImpostoIPICFOPTest);

TEST_P(ImpostoIPICFOPTest, CFOPDosItens) {
  db::TransactionTicket tx;
  struct Caso {
    const char* nome;
    const char* sqlTOP;  // change of the TOP, "" when none
    QVariantMap item;
    int cfop;
  };
  // Own manufacture turns 5102 into 5101. A bonus counts as full from 99.99 %, giving 5910, while
  // 99.98 % keeps 5102. A third-party CFOP of 0 counts as not set and falls back to the base one.
  // In the last two cases the motor must leave the item alone, so the 1234 it was inserted with
  // has to survive.
  const Caso casos[] = {
      {"revenda", "", {}, 5102},
      {"fabricação própria", "", {{"USOPROD", "V"}}, 5101},
      {"bonificação de 100 %", "", {{"PERCDESCBONIF", 100}}, 5910},
      {"bonificação de 99,99 %", "", {{"PERCDESCBONIF", 99.99}}, 5910},
      {"desconto de 99,98 % não é bonificação", "", {{"PERCDESCBONIF", 99.98}}, 5102},
      {"terceiros", "", {{"TERCEIROS", "S"}}, 5949},
      {"terceiros sem CFOP de terceiros", "UPDATE TGFTOP SET CODCFO_TERC = 0", {{"TERCEIROS", "S"}}, 5102},
      {"TOP fora dos livros fiscais", "UPDATE TGFTOP SET ATUALLIVFIS = 'N'", {{"CODCFO", 1234}}, 1234},
      {"sem CFOP base", "UPDATE TGFTOP SET CODCFO_SAIDA = 0", {{"CODCFO", 1234}}, 1234},
  };
  Motor();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    tx = dm->dba.StartTransaction();
    if (*c.sqlTOP) Exec(QString::fromLatin1(c.sqlTOP));
    // Inserted inside the transaction, so the rollback also frees sequence 1 for the next case.
    Item(500, 1, 100, 1, 10, c.item);
    // The TOP was just changed, or restored by the last rollback, through SQL; closing its query
    // keeps the motor from using the row it read before.
    Motor().queTGFTOP->Close();
    Motor().AtualizaCFOPItens(500);
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 500")).toInt(), c.cfop);
    dm->dba.Rollback(tx);
  }
}

// The CFOP of the item's finished product wins; every item gets its own.
TEST_P(ImpostoIPICFOPTest, CFOPDeOrigemEVariosItens) {
  Item(500, 1, 100, 1, 10);
  Item(500, 2, 100, 1, 10, {{"USOPROD", "V"}});
  Item(500, 3, 100, 1, 10);
  // Items 1 and 3 are alike apart from this hook, so 5405 on item 3 can only come from it.
  // Returning 0 means there is no origin CFOP, and the normal rule gives 5102 and 5101 to the
  // others.
  Motor().CFOPOrigemParaCFOP = [](qint64, int sequencia) { return sequencia == 3 ? 5405 : 0; };
  Motor().AtualizaCFOPItens(500);
  Motor().CFOPOrigemParaCFOP = nullptr;
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1")).toInt(), 5102);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 2")).toInt(), 5101);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 3")).toInt(), 5405);
}

// An item under the guaranteed-ST observation is taken as without
// substitution, unless the CFOP is recalculated for it (RECALCCFOGAR); the
// observation must exist.
TEST_P(ImpostoIPICFOPTest, SubstituicaoGarantida) {
  // With substitution on, the normal result is 5405, which item 2 shows; item 1 differs only in
  // its observation, the one named by CodObsGarantido.
  Exec(QStringLiteral("UPDATE TGFPRO SET TIPSUBST = 'S'"));
  Item(500, 1, 100, 1, 10, {{"CODOBSPADRAO", 9}});
  Item(500, 2, 100, 1, 10, {{"CODOBSPADRAO", 0}});
  TdmNumeracaoMotor& m = Motor();
  m.Param.CodObsGarantido = 9;
  const QString semObservacao = QString::fromUtf8(
      "O conteúdo 9 do param.CODOBSGARANTIDO,\ncódigo da observação padrão para o Garantido,\n"
      "não existe no cadastro de Observações para Notas.");
  // Runs before the observation is inserted, so the missing row must stop the update with this
  // message; after the insert the same call succeeds.
  EXPECT_EQ(dvtest::MensagemDe([&] { m.AtualizaCFOPItens(500); }), semObservacao);
  Insere(QStringLiteral("TGFOBS"), {{"CODOBSPADRAO", 9}, {"OBSERVACAO", "GARANTIDO"}});
  auto cfop = [&](int seq) {
    return Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = :S"),
                 {{QStringLiteral("S"), {seq, db::FieldType::Integer}}})
        .toInt();
  };
  m.AtualizaCFOPItens(500);
  EXPECT_EQ(cfop(1), 5102);
  EXPECT_EQ(cfop(2), 5405);
  // Item 1 now gets 5405 like item 2. The setting is switched back right after the call so that it
  // does not stay on for what runs next.
  ParamComerciais.RecalcCFOGar = true;
  m.AtualizaCFOPItens(500);
  ParamComerciais.RecalcCFOGar = false;
  EXPECT_EQ(cfop(1), 5405);
}

// The decree rule (GRUPODECR5510 = 7): on a purchase, the substitution item
// whose product group is of ICMS group 7 keeps the CFOP of taxed goods; an
// item of another group takes the substitution CFOP.
TEST_P(ImpostoIPICFOPTest, GrupoDoDecreto5510) {
  ParamInteiro(QStringLiteral("GRUPODECR5510"), 7);
  // The parameter is compared with GRUPOICMS, not with the product group code: group 5 matches
  // because its GRUPOICMS is 7.
  Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 5}, {"DESCRGRUPOPROD", "DECRETO"}, {"GRUPOICMS", 7}});
  Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 6}, {"DESCRGRUPOPROD", "OUTRO"}, {"GRUPOICMS", 8}});
  Produto(105, {{"TIPSUBST", "S"}, {"CODGRUPOPROD", 5}});
  Produto(106, {{"TIPSUBST", "S"}, {"CODGRUPOPROD", 6}});
  // The CFOP is 1102 both inside and outside the state, so the partner's state cannot affect the
  // result.
  TOP(20, QStringLiteral("C"), {{"ATUALLIVFIS", "E"}, {"CODCFO_ENTRADA", 1102}, {"CODCFO_ENTRADA_FORA", 1102}});
  Nota(600, 20, QStringLiteral("C"));
  // Both items carry the same ICMS and substitution bases; only the product group separates 1102
  // from 1403.
  Item(600, 1, 105, 1, 10, {{"BASEICMS", 100}, {"BASESUBSTIT", 50}});
  Item(600, 2, 106, 1, 10, {{"BASEICMS", 100}, {"BASESUBSTIT", 50}});
  Motor().AtualizaCFOPItens(600);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 600 AND SEQUENCIA = 1")).toInt(), 1102);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 600 AND SEQUENCIA = 2")).toInt(), 1403);
}

// ---- origin links, negotiation type, boleto fee ------------------------------------------

class ImpostoIPIConsultasTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Produto(100);
    TOP(10, QStringLiteral("V"));
  }
  // Links an item to the same sequence of note 1. The tests depend on the link existing for the
  // note and sequence, not on its origin.
  void Ligacao(qint64 nuNota, int sequencia) {
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", nuNota}, {"SEQUENCIA", sequencia}, {"NUNOTAORIG", 1},
                                      {"SEQUENCIAORIG", sequencia}, {"QTDATENDIDA", 1}});
  }
  // Account and value are what the fee cases vary; the dates and the other columns are the same in
  // all titles.
  void Titulo(qint64 nuFin, qint64 nuNota, int conta, double valor) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin},         {"NUNOTA", nuNota},
                                      {"CODEMP", 1},            {"CODPARC", 1},
                                      {"RECDESP", 1},           {"VLRDESDOB", valor},
                                      {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2026, 12, 31)},
                                      {"DHMOV", DtHr(2026, 12, 1)}, {"CODCTABCOINT", conta}});
  }
};
DV_DB_TEST_SUITE(ImpostoIPIConsultasTest);

TEST_P(ImpostoIPIConsultasTest, ItensComOrigem) {
  Nota(500, 10, QStringLiteral("V"));  // no item
  Nota(501, 10, QStringLiteral("V"));  // no link
  Nota(502, 10, QStringLiteral("V"));  // one of two linked
  Nota(503, 10, QStringLiteral("V"));  // both linked
  for (qint64 n : {501, 502, 503}) {
    Item(n, 1, 100, 1, 1);
    Item(n, 2, 100, 1, 1);
  }
  Ligacao(502, 2);
  Ligacao(503, 1);
  Ligacao(503, 2);
  // A link of another note with the same sequence does not count.
  Ligacao(999, 1);
  TdmNumeracaoMotor& m = Motor();
  const struct {
    qint64 nota;
    bool todos, algum;
  } casos[] = {{500, true, false}, {501, false, false}, {502, false, true}, {503, true, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nota);
    EXPECT_EQ(m.TodosItensComOrigem(c.nota), c.todos);
    EXPECT_EQ(m.TemItensComOrigem(c.nota), c.algum);
  }
}

// The negotiation type is the note's version, and reopened when the
// note's type or version changes.
TEST_P(ImpostoIPIConsultasTest, TipoNegociacaoDaVersaoDaNota) {
  // Two versions of type 3 share the code and differ in DHALTER; the note picks one through
  // DHTIPVENDA, so the flag read back tells which version was opened.
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 3}, {"DHALTER", DtHr(2020, 1, 1)}, {"EMITEBOLETA", "N"}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 3}, {"DHALTER", DtHr(2021, 1, 1)}, {"EMITEBOLETA", "S"}});
  Nota(500, 10, QStringLiteral("V"), {{"CODTIPVENDA", 3}, {"DHTIPVENDA", DtHr(2021, 1, 1)}});
  TdmNumeracaoMotor& m = Motor();
  m.AbreTipoNegociacao(500);
  EXPECT_EQ(m.queTGFTPV->FieldByName(QStringLiteral("EMITEBOLETA")).AsString(), QStringLiteral("S"));
  Exec(QStringLiteral("UPDATE TGFCAB SET DHTIPVENDA = :D WHERE NUNOTA = 500"),
       {{QStringLiteral("D"), {DtHr(2020, 1, 1), db::FieldType::DateTime}}});
  // The note row was changed by SQL, so it is reopened first; AbreTipoNegociacao then sees the new
  // version date and moves from the 2021 row to the 2020 one.
  m.AbreNota(500);
  m.AbreTipoNegociacao(500);
  EXPECT_EQ(m.queTGFTPV->FieldByName(QStringLiteral("EMITEBOLETA")).AsString(), QStringLiteral("N"));
}

// Fee of the titles below their account's minimum; with TAXBOLTPV only
// for notes whose negotiation type emits boletos.
TEST_P(ImpostoIPIConsultasTest, TaxaBoleta) {
  // Only account 1 has both a minimum and a fee. Account 2 lacks the minimum and account 3 the
  // fee, so titles on them add nothing.
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 1}, {"VLRMINBOLETA", 50}, {"TAXA", 2.5}});
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 2}, {"VLRMINBOLETA", 0}, {"TAXA", 3}});
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 3}, {"VLRMINBOLETA", 50}, {"TAXA", 0}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 1}, {"DHALTER", DtHr(2020, 1, 1)}, {"EMITEBOLETA", "S"}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 2}, {"DHALTER", DtHr(2020, 1, 1)}, {"EMITEBOLETA", "N"}});
  Nota(500, 10, QStringLiteral("V"), {{"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  Nota(501, 10, QStringLiteral("V"), {{"CODTIPVENDA", 2}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  Titulo(1, 500, 1, 30);     // below the minimum: counts
  Titulo(2, 500, 1, 49.99);  // counts
  Titulo(3, 500, 1, 50);     // not below
  Titulo(4, 500, 2, 10);     // account without minimum
  Titulo(5, 500, 3, 10);     // account without fee
  Titulo(6, 501, 1, 30);

  // The round without the parameter has to come first, because the second one sets TAXBOLTPV and
  // nothing here takes it back.
  for (const bool porTipo : {false, true}) {
    SCOPED_TRACE(porTipo);
    // The registration is reset and the parameter written before Motor() is called, so the round
    // works with its own setting.
    RegistroDmNumeracao::Registra({});
    if (porTipo) ParamLogico(QStringLiteral("TAXBOLTPV"), "S");
    TdmNumeracaoMotor& m = Motor();
    // Titles 1 and 2 are below 50 and add 2.5 each, giving 5; title 3, at exactly 50, is not
    // below. Note 501 has one such title, worth 2.5, which drops to 0 when the negotiation type
    // counts, as type 2 does not emit boletos.
    EXPECT_DOUBLE_EQ(m.TaxaBoletaNota(500), 5);
    EXPECT_DOUBLE_EQ(m.TaxaBoletaNota(501), porTipo ? 0 : 2.5);
    // The query text must carry this marker only when the negotiation type is not considered,
    // which shows that the parameter selects between two texts.
    const QString texto = m.TextoTaxaBoleta().join(QLatin1Char('\n'));
    EXPECT_EQ(texto.contains(QLatin1String("/* ALTERADO NO FONTE")), !porTipo);
  }
}

// Needs no fixture, as both checks work on the letter alone. They are not opposites: "T" and the
// empty string are neither entry nor exit, so a false from one must not be read as a true from the
// other.
TEST(ImpostoIPITipMovTest, Entradas_E_Saidas) {
  for (const char* t : {"C", "O", "E"}) EXPECT_TRUE(TdmNumeracaoMotor::EhTipMovEntrada(QString::fromLatin1(t)));
  for (const char* t : {"V", "P", "D"}) EXPECT_TRUE(TdmNumeracaoMotor::EhTipMovSaida(QString::fromLatin1(t)));
  for (const char* t : {"V", "P", "D", "T", "Q", ""}) EXPECT_FALSE(TdmNumeracaoMotor::EhTipMovEntrada(QString::fromLatin1(t)));
  for (const char* t : {"C", "O", "E", "T", "J", ""}) EXPECT_FALSE(TdmNumeracaoMotor::EhTipMovSaida(QString::fromLatin1(t)));
}

}  // namespace
