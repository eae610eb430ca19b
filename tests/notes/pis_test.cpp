/*
 * Checks the contributions PIS, COFINS and CSSL computed per item, and the spreading of header
 * values such as freight, insurance or the total discount over the items' taxes. A test writes
 * TOP, products, rate rows (TGFIFE), note 700 and its items, runs the engine and reads TGFDIN,
 * whose rows are told apart by item, tax (CODIMP) and incidence (CODINC). Incidence 0 holds the
 * contributions' own rows and 3 to 8 the spread ones. The spread builds on tax rows the items
 * already have, so these must exist before CalculaImpostosAcessorios runs. Rows with DIGITADO "S"
 * were typed and must survive both calculations.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/DmTSI.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "platform/db/Catalogue.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Expected messages and case names contain accented letters; decoding them as UTF-8 keeps
// comparisons and traces right, which a Latin-1 conversion would not.
QString PisU(const char* s) { return QString::fromUtf8(s); }

// A note of company 1 on TOP 100, products with their tax groups, and the
// contributions switched on in the company.
class ImpostoPISTest : public MotorNotasTest {
 protected:
  // The reading helpers below look at this note alone. Loops reuse the number and therefore have
  // to delete the note's rows between cases.
  static constexpr qint64 kNota = 700;

  // The base setup has to run first, because the UPDATE needs the row of company 1 to be there.
  // Tests that want a contribution off change the company again afterwards.
  void SetUp() override {
    MotorNotasTest::SetUp();
    Exec(QStringLiteral("UPDATE TGFEMP SET TEMPIS = 'S', TEMCOFINS = 'S', TEMCSSL = 'S', TRABCOMIPI = 'S' "
                        "WHERE CODEMP = 1"));
    Parceiro(10);
  }
  void TopCom(int codTipOper, const char* tipMov, const QVariantMap& extra = {}) {
    // Values in extra replace these defaults, so a caller names just what differs, for example
    // TEMPIS "N" for a TOP without PIS.
    QVariantMap c{{"TEMPIS", "S"}, {"TEMCOFINS", "S"}, {"TEMCSL", "S"}, {"ATUALLIVFIS", "S"}};
    c.insert(extra);
    TOP(codTipOper, QString::fromLatin1(tipMov), c);
  }
  // A rate row of a group (tax PIS unless given).
  void Aliquota(const QVariantMap& colunas) {
    // The defaults make the most general row: 0 in company, partner and TOP fits whatever the note
    // has, and ENTSAI "A" serves entries and exits. A test narrows it through colunas. The counter
    // gives each row its own NUIFE.
    QVariantMap c{{"NUIFE", ++nuIfe_}, {"NOMEIMP", "PIS"}, {"GRUPOIMP", 1}, {"ENTSAI", "A"}, {"CODEMP", 0},
                  {"CODPARC", 0},      {"CODTIPOPER", 0},  {"PERCVLR", "P"}, {"ALIQ", 1.65}, {"IPIINCBASE", "N"}};
    c.insert(colunas);
    Insere(QStringLiteral("TGFIFE"), c);
  }
  // The three groups decide which rate rows apply, matched against GRUPOIMP. With 1 in all of them
  // the product fits the default row of Aliquota.
  void ProdutoGrupo(int codProd, const QVariantMap& extra = {}) {
    QVariantMap c{{"GRUPOPIS", 1}, {"GRUPOCOFINS", 1}, {"GRUPOCSSL", 1}};
    c.insert(extra);
    Produto(codProd, c);
  }
  // TGFDIN column of one row (null reads as -1, an absent row as -2).
  double Din(int seq, int codImp, int codInc, const char* coluna) {
    // The column name is put into the text because a bind parameter cannot stand for a column.
    // Telling null from an absent row lets a test prove that nothing was written, which a plain 0
    // could not show; a stored -1 would look like null.
    const QVariant v = Valor(QStringLiteral("SELECT COALESCE(%1, -1) FROM TGFDIN WHERE NUNOTA = :N AND SEQUENCIA = :S "
                                            "AND CODIMP = :I AND CODINC = :C")
                                 .arg(QLatin1String(coluna)),
                             {{QStringLiteral("N"), {kNota, db::FieldType::Integer}},
                              {QStringLiteral("S"), {seq, db::FieldType::Integer}},
                              {QStringLiteral("I"), {codImp, db::FieldType::Integer}},
                              {QStringLiteral("C"), {codInc, db::FieldType::Integer}}});
    return v.isValid() && !v.isNull() ? v.toDouble() : -2;
  }
  // Counts over the note's items, so a spread over two items gives 2.
  qint64 Linhas(int codImp, int codInc) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = :N AND CODIMP = :I AND CODINC = :C"),
                 {{QStringLiteral("N"), {kNota, db::FieldType::Integer}},
                  {QStringLiteral("I"), {codImp, db::FieldType::Integer}},
                  {QStringLiteral("C"), {codInc, db::FieldType::Integer}}})
        .toLongLong();
  }
  // Gives 0 for no rows as well as for rows that cancel out; use Linhas where the absence of rows
  // is the point.
  double Soma(int codImp, int codInc, const char* coluna) {
    return Valor(QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM TGFDIN WHERE NUNOTA = :N AND CODIMP = :I "
                                "AND CODINC = :C")
                     .arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), {kNota, db::FieldType::Integer}},
                  {QStringLiteral("I"), {codImp, db::FieldType::Integer}},
                  {QStringLiteral("C"), {codInc, db::FieldType::Integer}}})
        .toDouble();
  }
  // Reads the stored header, not a row being edited, and takes null as 0.
  double Cab(const char* coluna) {
    return Valor(QStringLiteral("SELECT COALESCE(%1, 0) FROM TGFCAB WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), {kNota, db::FieldType::Integer}}})
        .toDouble();
  }
  // Writes a tax row past the engine. With DIGITADO "N" it looks like a computed one, which a
  // later calculation may replace; pass "S" to make it a typed one.
  void DinLinha(int seq, int codImp, int codInc, const QVariantMap& extra) {
    QVariantMap c{{"NUNOTA", kNota}, {"SEQUENCIA", seq}, {"CODIMP", codImp}, {"CODINC", codInc},
                  {"BASE", 0},       {"BASERED", 0},     {"ALIQUOTA", 0},    {"VALOR", 0},
                  {"DIGITADO", "N"}};
    c.insert(extra);
    Insere(QStringLiteral("TGFDIN"), c);
  }

  // Keeps counting when a test empties TGFIFE, so numbers are not reused within a test.
  int nuIfe_ = 0;
};

// ---- contributions by group --------------------------------------------------------------

struct CasoGrupo {
  const char* nome;
  const char* tipMov;      // of the TOP and the note
  QVariantMap aliquota;    // TGFIFE columns over the defaults
  QVariantMap item;        // TGFITE columns over 10 x 10.00
  const char* trabComIPI;  // the company's
  bool suframa;
  double vlrRepRedDin;  // an ICMS row's VLRREPRED (0: none)
  // Expected values in the order of TGFDIN's BASE, BASERED, ALIQUOTA, VALOR, VLRCRED and PAUTA;
  // the initialisers below rely on this order.
  double base, baseRed, aliq, valor, vlrCred, pauta;
};

class ImpostoPISGrupoTest : public ImpostoPISTest {};

TEST_P(ImpostoPISGrupoTest, BasesReducoesIVAECreditos) {
  // The item is worth 10 x 10.00 = 100. A reduction of 20 % gives 80 and an IVA of 10 % on top
  // gives 88; 1.65 % of it is 1.452, stored as 1.45. Charged by value, the base is the quantity:
  // 10 x 0.50 = 5.00. On the entry with a credit rate, ALIQUOTA shows 1.0, while VALOR still uses
  // 1.65 (110 gives 1.82) and VLRCRED uses the credit rate (1.10).
  const std::vector<CasoGrupo> casos = {
      {"por valor: 0.50 x 10 unidades", "V", {{"PERCVLR", "V"}, {"ALIQ", 0.5}}, {}, "S", false, 0,
       10, 10, 0.5, 5.00, 0, 0},
      {"percentual sobre o valor menos o desconto", "V", {}, {{"VLRDESC", 10.0}}, "S", false, 0,
       90, 90, 1.65, 1.49, 0, 0},
      {"redução de base", "V", {{"REDBASE", 20.0}}, {}, "S", false, 0, 100, 80, 1.65, 1.32, 0, 0},
      {"IVA", "V", {{"IVA", 10.0}}, {}, "S", false, 0, 100, 110, 1.65, 1.82, 0, 0},
      {"redução e IVA", "V", {{"REDBASE", 20.0}, {"IVA", 10.0}}, {}, "S", false, 0, 100, 88, 1.65, 1.45, 0, 0},
      {"ICMS repassado sai da base", "V", {}, {{"VLRREPRED", 5.0}}, "S", false, 0, 95, 95, 1.65, 1.57, 0, 0},
      {"com SUFRAMA o repasse fica", "V", {}, {{"VLRREPRED", 5.0}}, "S", true, 0, 100, 100, 1.65, 1.65, 0, 0},
      {"repasse dos impostos do item antes do item", "V", {}, {{"VLRREPRED", 5.0}}, "S", false, 3, 97, 97, 1.65,
       1.60, 0, 0},
      {"IPI na base pela alíquota", "V", {{"IPIINCBASE", "S"}}, {{"VLRIPI", 10.0}}, "S", false, 0,
       110, 110, 1.65, 1.82, 0, 0},
      {"saída sem IPI na base", "V", {}, {{"VLRIPI", 10.0}}, "N", false, 0, 100, 100, 1.65, 1.65, 0, 0},
      {"entrada de empresa sem IPI: IPI na base, crédito pela alíquota de crédito", "C", {{"ALIQCRED", 1.0}},
       {{"VLRIPI", 10.0}}, "N", false, 0, 110, 110, 1.0, 1.82, 1.10, 0},
      {"entrada sem alíquota de crédito credita a alíquota", "C", {}, {}, "S", false, 0, 100, 100, 1.65, 1.65, 1.65,
       0},
      {"item sem valor", "V", {}, {{"VLRTOT", 0.0}, {"QTDNEG", 0.0}}, "S", false, 0, 0, 0, 1.65, 0, 0, 0},
  };
  int n = 0;
  for (const CasoGrupo& c : casos) {
    SCOPED_TRACE(PisU(c.nome).toStdString());
    // TOPs and products are not deleted between cases, so each case takes new codes. The note
    // tables are emptied and keep using number 700.
    const int top = 100 + (++n), prod = 2000 + n;
    const qint64 nota = kNota;
    // Taxes and items go before the header they belong to. TGFIFE is emptied so that an earlier
    // case's rate cannot be chosen, and TGFCPL so that a SUFRAMA code does not carry over.
    Exec(QStringLiteral("DELETE FROM TGFDIN"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFIFE"));
    Exec(QStringLiteral("DELETE FROM TGFCPL"));
    // The company's row outlives the case, so the flag is written each time, also when it is the
    // usual "S".
    Exec(QStringLiteral("UPDATE TGFEMP SET TRABCOMIPI = :T WHERE CODEMP = 1"),
         {{QStringLiteral("T"), {QString::fromLatin1(c.trabComIPI), db::FieldType::String}}});
    if (c.suframa) Insere(QStringLiteral("TGFCPL"), {{"CODPARC", 10}, {"CODSUFRAMA", "123"}});
    // Purchases book entries only; sales exits only.
    TopCom(top, c.tipMov, {{"ATUALLIVFIS", *c.tipMov == 'C' ? "E" : "S"}});
    ProdutoGrupo(prod);
    Aliquota(c.aliquota);
    Nota(nota, top, QString::fromLatin1(c.tipMov), {{"CODPARC", 10}});
    Item(nota, 1, prod, 10, 10, c.item);
    // An ICMS row of the same item with 3 while the item itself says 5: the base of 97 proves that
    // the tax row's amount is taken, and that the two are not added up.
    if (c.vlrRepRedDin != 0) DinLinha(1, 1, 1, {{"VLRREPRED", c.vlrRepRedDin}});
    Motor().CalculaPIS(nota);
    EXPECT_DOUBLE_EQ(Din(1, 6, 0, "BASE"), c.base);
    EXPECT_DOUBLE_EQ(Din(1, 6, 0, "BASERED"), c.baseRed);
    EXPECT_DOUBLE_EQ(Din(1, 6, 0, "ALIQUOTA"), c.aliq);
    EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VALOR"), c.valor);
    EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VLRCRED"), c.vlrCred);
    EXPECT_DOUBLE_EQ(Din(1, 6, 0, "PAUTA"), c.pauta);
  }
}

TEST_P(ImpostoPISGrupoTest, BasePelaTabelaDePreco) {
  TopCom(100, "V");
  ProdutoGrupo(2000);
  // A group of its own gives this product its own rate row, and with it price table 6, which has
  // no version in force yet.
  ProdutoGrupo(2001, {{"GRUPOPIS", 2}});
  // Table 5: the version in force and a later one; table 6 only later.
  const QDate hoje = QDate::currentDate();
  // The dates are relative to today, so one version is in force and the others are still to come
  // whenever the test runs.
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 51}, {"CODTAB", 5}, {"DTVIGOR", QVariant(hoje.addDays(-30))}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 52}, {"CODTAB", 5}, {"DTVIGOR", QVariant(hoje.addDays(30))}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 61}, {"CODTAB", 6}, {"DTVIGOR", QVariant(hoje.addDays(30))}});
  // The future versions carry 99.00; choosing one by mistake would give a base of 990 instead of
  // 123.45 and show at once.
  for (int nuTab : {51, 52, 61})
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", nuTab}, {"CODPROD", 2000}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"VLRVENDA", nuTab == 51 ? 12.345 : 99.0}});
  // The rate asks for IPI in the base, and the item has 10.00 of it. That holds for the item's
  // value but not for a price from the table, which this product uses.
  Aliquota({{"CODTAB", 5}, {"IPIINCBASE", "S"}});
  Aliquota({{"GRUPOIMP", 2}, {"CODTAB", 6}, {"IPIINCBASE", "S"}});
  Nota(kNota, 100, QStringLiteral("V"), {{"CODPARC", 10}});
  Item(kNota, 1, 2000, 10, 10, {{"VLRIPI", 10.0}});
  Item(kNota, 3, 2001, 10, 10, {{"VLRIPI", 10.0}});
  Motor().CalculaPIS(kNota);
  // The price in force gives the base; the IPI stays out of it.
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "PAUTA"), 12.345);
  // 10 units x 12.345 = 123.45, and 1.65 % of that is 2.0369, stored as 2.04.
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "BASE"), 123.45);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VALOR"), 2.04);
  // No version in force: the item's value, with its IPI.
  EXPECT_DOUBLE_EQ(Din(3, 6, 0, "PAUTA"), 0);
  EXPECT_DOUBLE_EQ(Din(3, 6, 0, "BASE"), 110);
}

TEST_P(ImpostoPISGrupoTest, RegistroLevaOsDadosDaAliquota) {
  TopCom(100, "V");
  ProdutoGrupo(2000);
  // The rate's attributes are copied to the tax row along with the amounts, so the row can be read
  // later without going back to TGFIFE.
  Aliquota({{"REDBASE", 20.0}, {"IVA", 10.0}, {"RETEMFIN", "S"}, {"CST", 1}, {"PERCVLR", "P"}});
  Nota(kNota, 100, QStringLiteral("V"), {{"CODPARC", 10}});
  Item(kNota, 1, 2000, 10, 10);
  Motor().CalculaPIS(kNota);
  // The letters stand for RETEMFIN "S", COMIVA "S", PERCVLR "P" and DIGITADO "N". COMIVA is not
  // given by the rate row as such; it goes with its IVA of 10.
  EXPECT_EQ(Valor(QStringLiteral("SELECT RETEMFIN || COMIVA || PERCVLR || DIGITADO FROM TGFDIN WHERE CODIMP = 6"))
                .toString(),
            QStringLiteral("SSPN"));
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "CST"), 1);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "IVA"), 10);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "PERCREDBASE"), 20);
}

TEST_P(ImpostoPISGrupoTest, TOPParceiroEmpresaNestaOrdem) {
  TopCom(100, "V");
  Parceiro(11);
  ProdutoGrupo(2000);
  Nota(kNota, 100, QStringLiteral("V"), {{"CODPARC", 10}});
  Item(kNota, 1, 2000, 10, 10);
  // The rates rise with the priority of the row that should win: 1 general, 2 company, 3 partner,
  // 4 TOP. Rows with 9 do not fit the note and must lose, however specific they are.
  Aliquota({{"ALIQ", 1.0}});
  Aliquota({{"ALIQ", 2.0}, {"CODEMP", 1}});
  Aliquota({{"ALIQ", 9.0}, {"CODEMP", 2}});
  // Names the note's TOP, the strongest criterion, but is for entries; the note is a sale, so the
  // direction rules it out first.
  Aliquota({{"ALIQ", 9.0}, {"ENTSAI", "E"}, {"CODTIPOPER", 100}});
  Motor().CalculaPIS(kNota);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "ALIQUOTA"), 2) << "the company's row beats the row of every company";
  Aliquota({{"ALIQ", 3.0}, {"CODPARC", 10}});
  // The TOP fits but the partner is 11, not the note's 10: a row must fit in every column it fills
  // before priority counts.
  Aliquota({{"ALIQ", 9.0}, {"CODPARC", 11}, {"CODTIPOPER", 100}});
  Motor().CalculaPIS(kNota);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "ALIQUOTA"), 3) << "the partner's row beats the company's";
  // Company and partner are 0 here, and still this row beats the partner's: a match on the TOP
  // weighs more than one on the partner.
  Aliquota({{"ALIQ", 4.0}, {"CODTIPOPER", 100}});
  Motor().CalculaPIS(kNota);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "ALIQUOTA"), 4) << "the TOP's row beats the partner's";
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VALOR"), 4);
}

TEST_P(ImpostoPISGrupoTest, CadaImpostoPeloSeuGrupo) {
  TopCom(100, "V");
  ProdutoGrupo(2000, {{"GRUPOPIS", 1}, {"GRUPOCOFINS", 2}, {"GRUPOCSSL", 3}});
  Nota(kNota, 100, QStringLiteral("V"), {{"CODPARC", 10}});
  Item(kNota, 1, 2000, 10, 10);
  // Worth 50.00, half of item 1, so 1.65 % gives 0.825, stored as 0.83.
  Item(kNota, 2, 2000, 1, 50);
  Aliquota({{"ALIQ", 1.65}});
  Aliquota({{"NOMEIMP", "COFINS"}, {"GRUPOIMP", 2}, {"ALIQ", 7.6}});
  Aliquota({{"NOMEIMP", "CSSL"}, {"GRUPOIMP", 3}, {"ALIQ", 1.0}});
  Motor().CalculaPIS(kNota);
  // The second argument limits the calculation to that item. Item 1 must have no COFINS row at
  // all, which Din reports as -2.
  Motor().CalculaCOFINS(kNota, 2);
  Motor().CalculaCSLL(kNota);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VALOR"), 1.65);
  EXPECT_DOUBLE_EQ(Din(2, 6, 0, "VALOR"), 0.83);
  EXPECT_DOUBLE_EQ(Din(1, 7, 0, "VALOR"), -2) << "only the item asked for";
  EXPECT_DOUBLE_EQ(Din(2, 7, 0, "VALOR"), 3.80);
  EXPECT_DOUBLE_EQ(Din(1, 9, 0, "VALOR"), 1.00);
  EXPECT_DOUBLE_EQ(Din(2, 9, 0, "VALOR"), 0.50);
}

// A purchase TOP that books both directions finds an entry and an exit rate, but the item has room
// for one row. The exit result stays: rate 2 and no credit, where the entry alone would have given
// 1 with a credit of 1.
TEST_P(ImpostoPISGrupoTest, SaidaSubstituiEntradaNaTOPDeCompraComLivroAmbos) {
  TopCom(100, "C", {{"ATUALLIVFIS", "A"}});
  ProdutoGrupo(2000);
  Nota(kNota, 100, QStringLiteral("C"), {{"CODPARC", 10}});
  Item(kNota, 1, 2000, 10, 10);
  Aliquota({{"ENTSAI", "E"}, {"ALIQ", 1.0}});
  Aliquota({{"ENTSAI", "S"}, {"ALIQ", 2.0}});
  Motor().CalculaPIS(kNota);
  EXPECT_EQ(Linhas(6, 0), 1);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "ALIQUOTA"), 2);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VALOR"), 2);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VLRCRED"), 0);
}

TEST_P(ImpostoPISGrupoTest, SemImpostoNaTOPOuNaEmpresaApagaSoOCalculado) {
  struct Caso {
    const char* nome;
    QVariantMap top;
    const char* temEmpresa;
  };
  // Three ways to have no PIS: by the TOP's flag, by a TOP of movement "T" that books nothing, and
  // by the company. All must end in the same clean-up. The test writes no rate row, so it does not
  // rely on one being found.
  const std::vector<Caso> casos = {
      {"TOP sem PIS", {{"TEMPIS", "N"}}, "S"},
      {"TOP de outro movimento sem livro fiscal", {{"ATUALLIVFIS", "N"}}, "S"},
      {"empresa sem PIS", {}, "N"},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const int top = 300 + (++n);
    Exec(QStringLiteral("DELETE FROM TGFDIN"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("UPDATE TGFEMP SET TEMPIS = :T WHERE CODEMP = 1"),
         {{QStringLiteral("T"), {QString::fromLatin1(c.temEmpresa), db::FieldType::String}}});
    TopCom(top, "T", c.top);
    // Products are not deleted between cases, so the product is created in the first one and then
    // reused.
    if (n == 1) ProdutoGrupo(2000);
    Nota(kNota, top, QStringLiteral("T"), {{"CODPARC", 10}});
    Item(kNota, 1, 2000, 10, 10);
    Item(kNota, 2, 2000, 10, 10);
    // One row for each outcome: a computed PIS row that must go, a typed one that must stay, and a
    // COFINS row that the PIS calculation must not touch.
    DinLinha(1, 6, 0, {{"VALOR", 5.0}});
    DinLinha(2, 6, 0, {{"VALOR", 7.0}, {"DIGITADO", "S"}});
    DinLinha(1, 7, 0, {{"VALOR", 3.0}});
    Motor().CalculaPIS(kNota);
    EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VALOR"), -2);
    EXPECT_DOUBLE_EQ(Din(2, 6, 0, "VALOR"), 7) << "typed rows stay";
    EXPECT_DOUBLE_EQ(Din(1, 7, 0, "VALOR"), 3) << "other taxes stay";
  }
}

// The operation type's row, kept from one operation on notes to the next
// of the same version, is read again once the table was written.
TEST_P(ImpostoPISGrupoTest, TOPAlteradaEntreOperacoesLidaDeNovo) {
  TopCom(100, "V");
  ProdutoGrupo(2000);
  Aliquota({});
  Nota(kNota, 100, QStringLiteral("V"), {{"CODPARC", 10}});
  Item(kNota, 1, 2000, 10, 10);
  // Going back to "S" shows that the new reading works in both directions, not just when the tax
  // is switched off.
  for (const char* temPIS : {"S", "N", "S"}) {
    SCOPED_TRACE(temPIS);
    Exec(QStringLiteral("UPDATE TGFTOP SET TEMPIS = :T WHERE CODTIPOPER = 100"),
         {{QStringLiteral("T"), {QString::fromLatin1(temPIS), db::FieldType::String}}});
    // Stands for one operation on notes and ends with the loop's turn, after the check. The UPDATE
    // above is outside it, so the change falls between two operations.
    TContextoNota operacao(Motor());
    Motor().CalculaPIS(kNota, 0);
    EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VALOR"), qstrcmp(temPIS, "S") == 0 ? 1.65 : -2);
  }
}

TEST_P(ImpostoPISGrupoTest, LinhaDigitadaNuncaRecalculada) {
  TopCom(100, "V");
  ProdutoGrupo(2000);
  Aliquota({});
  Nota(kNota, 100, QStringLiteral("V"), {{"CODPARC", 10}});
  Item(kNota, 1, 2000, 10, 10);
  Item(kNota, 2, 2000, 10, 10);
  // Base 1 and value 99 are far from the 100 and 1.65 a calculation would give, so a recalculated
  // row could not pass unnoticed.
  DinLinha(1, 6, 0, {{"BASE", 1.0}, {"VALOR", 99.0}, {"DIGITADO", "S"}});
  Motor().CalculaPIS(kNota);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VALOR"), 99);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "BASE"), 1);
  EXPECT_DOUBLE_EQ(Din(2, 6, 0, "VALOR"), 1.65);
}

TEST_P(ImpostoPISGrupoTest, SemAliquotaRecusaComOsDados) {
  TopCom(100, "V");
  ProdutoGrupo(2000, {{"GRUPOPIS", 7}});
  // The group exists but just for entries. The sale asks for type "S", so the search must fail and
  // name the values it used.
  Aliquota({{"ENTSAI", "E"}, {"GRUPOIMP", 7}});
  Nota(kNota, 100, QStringLiteral("V"), {{"CODPARC", 10}});
  Item(kNota, 1, 2000, 10, 10);
  // A computed row, which a successful run would replace. It must survive: the missing rate has to
  // be noticed before the old rows are removed, or the removal undone.
  DinLinha(1, 6, 0, {{"VALOR", 5.0}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().CalculaPIS(kNota); }),
            PisU("Alíquota de \"PIS\" não foi encontrada.\n\r"
                 "Grupo: \"7\", Tipo: \"S\", Empresa: \"1\", Parceiro: \"10\", TOP: \"100.\"\n\r"
                 "Verifique se nos cadastros de alíquota e de produto não existe espaço em branco no início ou no "
                 "final do campo Grupo PIS."));
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VALOR"), 5) << "nothing written";
}

// A transfer has two sides with rates of their own: item 1 is the sending one, and the item with
// sequence -1 the receiving one. The rows with rate 9 fit the note at first sight and must not be
// chosen.
TEST_P(ImpostoPISGrupoTest, TransferenciaEntreEmpresas) {
  // Links company 2 to partner 30. The sending side looks for its rate under this partner, not
  // under partner 10 of the note.
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"CODPARC", 30}});
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"NFE", "N"}, {"NFSE", "N"}, {"TEMPIS", "S"}, {"TRABCOMIPI", "S"}});
  Parceiro(30);
  TopCom(100, "T", {{"ATUALLIVFIS", "A"}});
  ProdutoGrupo(2000);
  Aliquota({{"ENTSAI", "S"}, {"CODPARC", 30}, {"ALIQ", 2.0}});
  Aliquota({{"ENTSAI", "S"}, {"ALIQ", 9.0}});
  Aliquota({{"ENTSAI", "E"}, {"CODEMP", 2}, {"ALIQ", 1.65}, {"ALIQCRED", 1.0}});
  Aliquota({{"ENTSAI", "E"}, {"CODEMP", 2}, {"CODPARC", 10}, {"ALIQ", 9.0}});
  Nota(kNota, 100, QStringLiteral("T"), {{"CODPARC", 10}, {"CODEMPNEGOC", 2}});
  Item(kNota, 1, 2000, 10, 10);
  Item(kNota, -1, 2000, 10, 10);
  Motor().CalculaPIS(kNota);
  // The sending side: the negotiating company's partner, exit.
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "ALIQUOTA"), 2);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "VALOR"), 2);
  // The receiving side: its company, no partner, entry with credit.
  EXPECT_DOUBLE_EQ(Din(-1, 6, 0, "ALIQUOTA"), 1);
  // The value follows ALIQ, 1.65 % of 100, while the rate shown and the credit follow ALIQCRED, 1
  // %. The row for partner 10 with rate 9 is left out because this side is looked up without a
  // partner.
  EXPECT_DOUBLE_EQ(Din(-1, 6, 0, "VALOR"), 1.65);
  EXPECT_DOUBLE_EQ(Din(-1, 6, 0, "VLRCRED"), 1);

  // A destination partner is the rate partner; one item alone leaves the
  // receiving side as it was.
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARCDEST = 30, CODPARC = 99 WHERE NUNOTA = 700"));
  Exec(QStringLiteral("UPDATE TGFIFE SET ALIQ = 3 WHERE CODPARC = 30"));
  Exec(QStringLiteral("UPDATE TGFIFE SET ALIQ = 5 WHERE CODEMP = 2 AND CODPARC = 0"));
  // Asks for item 1 alone. The 3 now stored for partner 30 must be found through CODPARCDEST,
  // since the note's own partner has become 99.
  Motor().CalculaPIS(kNota, 1);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "ALIQUOTA"), 3);
  EXPECT_DOUBLE_EQ(Din(-1, 6, 0, "ALIQUOTA"), 1);

  // Without the contribution in the receiving company only the sending side
  // is computed.
  Exec(QStringLiteral("UPDATE TGFEMP SET TEMPIS = 'N' WHERE CODEMP = 2"));
  // Removes the receiving side's row of the earlier run, so that a row found afterwards could only
  // come from this calculation.
  Exec(QStringLiteral("DELETE FROM TGFDIN"));
  Motor().CalculaPIS(kNota);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "ALIQUOTA"), 3);
  EXPECT_DOUBLE_EQ(Din(-1, 6, 0, "VALOR"), -2);
}

TEST_P(ImpostoPISGrupoTest, ReducaoPelaAquisicaoDoLote) {
  // Names TOP 100 as one whose base is reduced by the acquisition. It must be written before
  // Motor() is first called, because settings are read when the engine is created.
  ParamInteiro(QStringLiteral("TOPPISREDAQUIS"), 100);
  TopCom(100, "V");
  TopCom(50, "C");
  ProdutoGrupo(2000, {{"CLASSUBTRIB", 11}});
  Aliquota({});
  Aliquota({{"NOMEIMP", "CSSL"}});
  // Two purchases of the lot: the later entry counts; an open purchase does not.
  Nota(601, 50, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"DTENTSAI", Dt(2026, 1, 1)}});
  Item(601, 1, 2000, 10, 5, {{"CONTROLE", "L1"}, {"ATUALESTOQUE", 1}});
  Nota(602, 50, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"DTENTSAI", Dt(2026, 2, 1)}});
  // The entry that counts: 10 x 6 less a discount of 2 is 58. The older purchase would give 50 and
  // the open one 10, so the reduced base of 42 identifies the purchase taken.
  Item(602, 1, 2000, 10, 6, {{"CONTROLE", "L1"}, {"ATUALESTOQUE", 1}, {"VLRDESC", 2.0}});
  Nota(603, 50, QStringLiteral("C"), {{"STATUSNOTA", "A"}, {"DTENTSAI", Dt(2026, 3, 1)}});
  Item(603, 1, 2000, 10, 1, {{"CONTROLE", "L1"}, {"ATUALESTOQUE", 1}});
  Nota(kNota, 100, QStringLiteral("V"), {{"CODPARC", 10}});
  Item(kNota, 1, 2000, 10, 10, {{"CONTROLE", "L1"}});
  // The acquisition is subtracted in full, not per unit: 10 - 58 is below zero and is stored as 0.
  Item(kNota, 2, 2000, 1, 10, {{"CONTROLE", "L1"}});
  Motor().CalculaPIS(kNota);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "BASE"), 100);
  EXPECT_DOUBLE_EQ(Din(1, 6, 0, "BASERED"), 42);
  EXPECT_DOUBLE_EQ(Din(2, 6, 0, "BASERED"), 0) << "a negative base is 0";
  Motor().CalculaCSLL(kNota);
  EXPECT_DOUBLE_EQ(Din(1, 9, 0, "BASERED"), 100) << "CSSL is never reduced";

  // Lot L2 has no purchase. The calculation refuses with a message instead of going on with the
  // full base.
  Item(kNota, 3, 2000, 1, 10, {{"CONTROLE", "L2"}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().CalculaPIS(kNota); }),
            PisU("Não encontramos a nota de Compra para calcular o PIS/COFINS reduzido pela aquisição."));
}

DV_DB_TEST_SUITE(ImpostoPISGrupoTest);

// ---- accessory values ----------------------------------------------------------------------

// Two items of 60.00 and 40.00 with their own ICMS (18%), IPI (10%) and
// PIS (1.65%) rows.
class ImpostoPISAcessoriosTest : public ImpostoPISTest {
 protected:
  // Sets up the note in dependency order and ends with the PIS calculation, so that ICMS, IPI and
  // PIS rows are there to spread over. ST and COFINS rows are left out; a test that needs them
  // adds them. The note is inserted with the accessory values from cab, but nothing is spread yet.
  void Prepara(const QVariantMap& top, const QVariantMap& cab) {
    TopCom(100, "V", top);
    ProdutoGrupo(2000);
    Aliquota({});
    Nota(kNota, 100, QStringLiteral("V"), cab);
    Item(kNota, 1, 2000, 1, 60);
    Item(kNota, 2, 2000, 1, 40);
    for (int seq = 1; seq <= 2; ++seq) {
      const double v = seq == 1 ? 60 : 40;
      // ICMS and IPI use incidence 1 for the item's own row, unlike the contributions, which use
      // 0. Item 1 gets 10.80 of ICMS and 6.00 of IPI.
      DinLinha(seq, 1, 1, {{"BASE", v}, {"BASERED", v}, {"ALIQUOTA", 18.0}, {"VALOR", v * 0.18}});
      DinLinha(seq, 3, 1, {{"BASE", v}, {"BASERED", v}, {"ALIQUOTA", 10.0}, {"VALOR", v * 0.10}});
    }
    Motor().CalculaPIS(kNota);
  }
};

TEST_P(ImpostoPISAcessoriosTest, CadaAcessorioPelaSuaMarcaDaTOP) {
  struct Caso {
    const char* coluna;
    const char* palavra;  // of the TOP flags
    int incidencia;
    QVariantMap condicao;  // header columns the accessory needs
  };
  // Incidence codes of the spread rows: 3 freight, 4 insurance, 5 DESTAQUE, 6 packaging, 7
  // interest. Packaging and freight also need a header type that lets them count; the next test
  // shows other types giving no rows.
  const std::vector<Caso> casos = {
      {"VLREMB", "EMBALAGEM", 6, {{"TIPIPIEMB", "I"}}}, {"VLRFRETE", "FRETE", 3, {{"TIPFRETE", "S"}}},
      {"VLRSEG", "SEG", 4, {}},                         {"VLRDESTAQUE", "DESTAQUE", 5, {}},
      {"VLRJURO", "JURO", 7, {}},
  };
  for (const Caso& c : casos) {
    for (const char* imposto : {"IPI", "ICMS", "ST", "PIS", "COFINS"}) {
      SCOPED_TRACE(std::string(c.coluna) + " " + imposto);
      Exec(QStringLiteral("DELETE FROM TGFDIN"));
      Exec(QStringLiteral("DELETE FROM TGFITE"));
      Exec(QStringLiteral("DELETE FROM TGFCAB"));
      // Prepara uses TOP 100 and product 2000 each time, so these tables are emptied too, and the
      // TOP starts without the flag of the previous turn.
      Exec(QStringLiteral("DELETE FROM TGFTOP"));
      Exec(QStringLiteral("DELETE FROM TGFPRO"));
      Exec(QStringLiteral("DELETE FROM TGFIFE"));
      QVariantMap cab = c.condicao;
      cab.insert(QString::fromLatin1(c.coluna), 10.0);
      // Builds the TOP column from its parts: "PIS", "PROP" and "FRETE" give PISPROPFRETE.
      const QString marca = QString::fromLatin1(imposto) + QStringLiteral("PROP") + QString::fromLatin1(c.palavra);
      Prepara({{marca, "S"}}, cab);
      // Without its own ST rows the items would have nothing to spread over and the case would end
      // like COFINS, with no rows.
      if (QLatin1String(imposto) == QLatin1String("ST")) {
        DinLinha(1, 2, 1, {{"BASE", 60.0}, {"BASERED", 60.0}, {"ALIQUOTA", 18.0}, {"VALOR", 1.0}});
        DinLinha(2, 2, 1, {{"BASE", 40.0}, {"BASERED", 40.0}, {"ALIQUOTA", 18.0}, {"VALOR", 1.0}});
      }
      // All five taxes are asked for, so the TOP's single flag alone decides which one receives
      // the accessory.
      Motor().CalculaImpostosAcessorios(kNota, true, true, true, true, true);
      const int codImp = QLatin1String(imposto) == QLatin1String("IPI")    ? 3
                         : QLatin1String(imposto) == QLatin1String("ICMS") ? 1
                         : QLatin1String(imposto) == QLatin1String("ST")   ? 2
                         : QLatin1String(imposto) == QLatin1String("PIS")  ? 6
                                                                           : 7;
      if (codImp == 7) {
        EXPECT_EQ(Linhas(7, c.incidencia), 0) << "the items have no COFINS rows to spread over";
      } else {
        EXPECT_EQ(Linhas(codImp, c.incidencia), 2);
        // Shares follow the item values: 10 x 60 / 100 = 6 and 10 x 40 / 100 = 4.
        EXPECT_DOUBLE_EQ(Din(1, codImp, c.incidencia, "BASE"), 6);
        EXPECT_DOUBLE_EQ(Din(2, codImp, c.incidencia, "BASE"), 4);
      }
      // No other tax took the accessory.
      qint64 outras = Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE CODINC >= 3 AND CODIMP <> :I"),
                            {{QStringLiteral("I"), {codImp, db::FieldType::Integer}}})
                          .toLongLong();
      // Incidences 0 and 1 are the items' own rows and are left out of this count, so a single row
      // would mean that the value reached a tax without the flag.
      EXPECT_EQ(outras, 0);
    }
  }
}

TEST_P(ImpostoPISAcessoriosTest, CondicoesEPedidos) {
  const QVariantMap todas{{"PISPROPEMBALAGEM", "S"}, {"PISPROPFRETE", "S"}, {"PISPROPSEG", "S"}};
  // Freight outside the note and packaging not counted: no rows.
  Prepara(todas, {{"VLRFRETE", 10.0}, {"TIPFRETE", "C"}, {"VLREMB", 10.0}, {"TIPIPIEMB", "N"}});
  Motor().CalculaImpostosAcessorios(kNota, true, true, true, true, true);
  EXPECT_EQ(Linhas(6, 3), 0);
  EXPECT_EQ(Linhas(6, 6), 0);
  // Insurance flagged but PIS not asked for.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRSEG = 10 WHERE NUNOTA = 700"));
  // The fourth switch is PIS. The TOP's flag and the header value are both there, so the missing
  // rows come from the request; the call below asks for PIS and gets them.
  Motor().CalculaImpostosAcessorios(kNota, true, true, true, false, true);
  EXPECT_EQ(Linhas(6, 4), 0);
  Motor().CalculaImpostosAcessorios(kNota, false, false, false, true, false);
  EXPECT_DOUBLE_EQ(Soma(6, 4, "BASE"), 10);
  // Freight rounded to cents; its rate row is asked for.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRSEG = 0, TIPFRETE = 'S', VLRFRETE = 10.004 WHERE NUNOTA = 700"));
  int pedidos = 0;
  // The hook may supply a rate for the freight. Returning nullopt makes the spread fall back to
  // the item's rate, which the last check confirms.
  Motor().AliquotaFreteNota = [&](qint64 n) -> std::optional<TdmNumeracaoMotor::TAliquotaFrete> {
    EXPECT_EQ(n, kNota);
    ++pedidos;
    return std::nullopt;
  };
  Motor().CalculaImpostosAcessorios(kNota, false, false, false, true, false);
  // The function refers to local variables of this test, so it is taken out before they go out of
  // scope.
  Motor().AliquotaFreteNota = {};
  // The hook is called once for the note, not once per item, although the freight goes to two
  // items.
  EXPECT_EQ(pedidos, 1);
  EXPECT_EQ(Linhas(6, 4), 0) << "the earlier spreads are replaced";
  // 10.004 is rounded before it is shared out, so the parts add up to exactly 10.00.
  EXPECT_DOUBLE_EQ(Soma(6, 3, "BASE"), 10);
  EXPECT_DOUBLE_EQ(Din(1, 6, 3, "ALIQUOTA"), 1.65) << "the item's own rate";
}

TEST_P(ImpostoPISAcessoriosTest, DescontoTotalSemMarcasENuncaNoIPI) {
  // The TOP has no PROP flags at all: unlike the accessories above, the total discount needs none.
  // The header totals are given by hand so that a change to them would show.
  Prepara({}, {{"VLRDESCTOT", 10.0}, {"BASEICMS", 100.0}, {"VLRICMS", 18.0}, {"BASEIPI", 100.0}, {"VLRIPI", 10.0}});
  DinLinha(1, 2, 1, {{"BASE", 60.0}, {"BASERED", 60.0}, {"ALIQUOTA", 18.0}, {"VALOR", 1.0}});
  DinLinha(2, 2, 1, {{"BASE", 40.0}, {"BASERED", 40.0}, {"ALIQUOTA", 18.0}, {"VALOR", 1.0}});
  Motor().CalculaImpostosAcessorios(kNota, true, true, true, true, false);
  EXPECT_DOUBLE_EQ(Soma(1, 8, "BASE"), -10);
  EXPECT_DOUBLE_EQ(Soma(2, 8, "BASE"), -10);
  EXPECT_DOUBLE_EQ(Soma(6, 8, "BASE"), -10);
  // The shares are negative: -10 x 60 / 100 = -6. Likewise the ICMS over both items is -10 x 18 %
  // = -1.80.
  EXPECT_DOUBLE_EQ(Din(1, 6, 8, "BASE"), -6);
  EXPECT_EQ(Linhas(3, 8), 0);
  EXPECT_EQ(Linhas(7, 8), 0) << "COFINS not asked for";
  EXPECT_DOUBLE_EQ(Soma(1, 8, "VALOR"), -1.80);
  // The discount's rows give the items their share and stay out of the
  // header totals, however often the spread runs: the header values lower
  // the header's ICMS by the discount themselves.
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    EXPECT_DOUBLE_EQ(Cab("BASEICMS"), 100);
    EXPECT_DOUBLE_EQ(Cab("VLRICMS"), 18);
    EXPECT_DOUBLE_EQ(Cab("BASESUBSTIT"), 0);  // nor the ST's: the header values lower it by the discount
    EXPECT_DOUBLE_EQ(Cab("BASEIPI"), 100);
    // Runs after the checks, so the second turn looks at the totals after a repeated spread; a
    // discount applied twice would show there.
    Motor().CalculaImpostosAcessorios(kNota, true, true, true, true, false);
  }
  // Without the discount its rows go.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRDESCTOT = 0 WHERE NUNOTA = 700"));
  Motor().CalculaImpostosAcessorios(kNota, true, true, true, true, false);
  EXPECT_DOUBLE_EQ(Cab("BASEICMS"), 100);
  EXPECT_DOUBLE_EQ(Cab("VLRICMS"), 18);
  EXPECT_EQ(Linhas(1, 8), 0);
}

TEST_P(ImpostoPISAcessoriosTest, NotaSemValorNosItensNadaRateia) {
  TopCom(100, "V", {{"PISPROPSEG", "S"}, {"ICMSPROPSEG", "S"}});
  ProdutoGrupo(2000);
  Aliquota({});
  Nota(kNota, 100, QStringLiteral("V"), {{"VLRSEG", 10.0}, {"VLRDESCTOT", 5.0}});
  Item(kNota, 1, 2000, 0, 0);
  // Gives the item an ICMS row with a rate, so that the absence of spread rows comes from the zero
  // value and not from a missing tax.
  DinLinha(1, 1, 1, {{"ALIQUOTA", 18.0}});
  Motor().CalculaPIS(kNota);
  Motor().CalculaImpostosAcessorios(kNota, true, true, true, true, true);
  // With items worth 0 there is no proportion to share by. Nothing is spread, neither the
  // insurance nor the discount, and no division by zero may occur.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE CODINC >= 3")).toLongLong(), 0);
}

TEST_P(ImpostoPISAcessoriosTest, IPINaBaseDoICMSPelaTOPParceiroEEmpresa) {
  struct Caso {
    const char *top, *parceiro, *empresa;
    double baseIcms;  // item 1's share of 10.00 freight, plus its freight IPI when IPI enters
  };
  // TOP "S" lets IPI in whatever the partner says, "A" follows the partner, and "N" keeps it out.
  // A company with "N" blocks it in each case tried. An empty TOP value with partner and company
  // on lets it in as well.
  const std::vector<Caso> casos = {
      {"S", "N", "S", 6.6}, {"S", "S", "N", 6}, {"A", "S", "S", 6.6}, {"A", "N", "S", 6},
      {"", "S", "S", 6.6},  {"N", "S", "S", 6}, {"A", "S", "N", 6},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string("TOP ") + c.top + " parceiro " + c.parceiro + " empresa " + c.empresa);
    Exec(QStringLiteral("DELETE FROM TGFDIN"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFTOP"));
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    Exec(QStringLiteral("DELETE FROM TGFIFE"));
    // Partners are not deleted between cases, so each case creates a new one with its own flag.
    const int parc = 20 + (++n);
    Parceiro(parc, {{"IPIINCICMS", QString::fromLatin1(c.parceiro)}});
    Exec(QStringLiteral("UPDATE TGFEMP SET IPIINCICMS = :E WHERE CODEMP = 1"),
         {{QStringLiteral("E"), {QString::fromLatin1(c.empresa), db::FieldType::String}}});
    QVariantMap top{{"IPIPROPFRETE", "S"}, {"ICMSPROPFRETE", "S"}};
    // An empty string in the table means a null column, not an empty text.
    top.insert(QStringLiteral("IPIINCICMS"), *c.top ? QVariant(QString::fromLatin1(c.top)) : QVariant());
    Prepara(top, {{"VLRFRETE", 10.0}, {"TIPFRETE", "S"}, {"CODPARC", parc}});
    // IPI and ICMS are asked for together because the ICMS base may include the freight's IPI.
    // Item 1 has 6.00 of the freight and 10 % IPI on it, 0.60, so the base is 6.6 with IPI and 6
    // without.
    Motor().CalculaImpostosAcessorios(kNota, true, true, false, false, false);
    EXPECT_DOUBLE_EQ(Din(1, 3, 3, "VALOR"), 0.6);
    EXPECT_DOUBLE_EQ(Din(1, 1, 3, "BASE"), c.baseIcms);
  }
}

TEST_P(ImpostoPISAcessoriosTest, CabecalhoEmEdicaoEGravadoEVoltaAEdicao) {
  // The header's IPI follows its spread (10,00 at 10 %): with the
  // insurance's ICMS not spread, the note's totals leave its IPI out. Its
  // ICMS is left as it was.
  Prepara({{"IPIPROPSEG", "S"}},
          {{"BASEICMS", 100.0}, {"VLRICMS", 18.0}, {"BASEIPI", 100.0}, {"VLRIPI", 10.0}});
  TdmNumeracaoMotor& m = Motor();
  m.CarregaNota(kNota);
  m.queTGFCAB->Edit();
  // The value exists just in the row being edited. The spread works on the stored note, so the
  // call below has to post the row first.
  m.queTGFCAB->FieldByName(QStringLiteral("VLRSEG")).SetAsFloat(10);
  // Takes the open row, posts it, spreads, and hands it back in edit state with the new totals, so
  // a caller can go on editing without loading the note again.
  m.CalculaImpostosAcessoriosCab(*m.queTGFCAB, true, true, false, false, false);
  EXPECT_EQ(m.queTGFCAB->State(), db::DataSetState::Edit);
  EXPECT_DOUBLE_EQ(Cab("VLRSEG"), 10) << "the edited header was posted";
  EXPECT_DOUBLE_EQ(Soma(1, 4, "BASE"), 0);
  EXPECT_DOUBLE_EQ(Soma(3, 4, "BASE"), 10);
  // The header had 10.00 of IPI; the insurance adds 10 x 10 % = 1.00.
  EXPECT_DOUBLE_EQ(Cab("VLRIPI"), 11);
  EXPECT_DOUBLE_EQ(m.queTGFCAB->FieldByName(QStringLiteral("VLRIPI")).AsFloat(), 11) << "the row shows the totals";
  EXPECT_DOUBLE_EQ(Cab("VLRICMS"), 18);
  // Leaves the edit state that the call restored, so no unfinished change remains on the header.
  m.queTGFCAB->Cancel();
}

TEST_P(ImpostoPISAcessoriosTest, LinhaDigitadaDoAcessorioFica) {
  Prepara({{"PISPROPSEG", "S"}}, {{"VLRSEG", 10.0}});
  // Typed with base 1 where the calculation would give 6. Item 2 must still get its own share of
  // 4, not the 9 that would remain of the insurance after the typed row.
  DinLinha(1, 6, 4, {{"BASE", 1.0}, {"VALOR", 0.5}, {"DIGITADO", "S"}});
  Motor().CalculaImpostosAcessorios(kNota, false, false, false, true, false);
  EXPECT_DOUBLE_EQ(Din(1, 6, 4, "BASE"), 1);
  EXPECT_DOUBLE_EQ(Din(2, 6, 4, "BASE"), 4);
}

DV_DB_TEST_SUITE(ImpostoPISAcessoriosTest);

}  // namespace
