// Item variables of note documents: names, discounts, units, masks, serial
// numbers, the ICMS rate slots, the note accumulators, the values filled
// only when the template names them, the prices and costs of purchases, the
// quotation items and the IPI classification list.
#include <gtest/gtest.h>

#include "base/servicos/IDmEst.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/print/ImpressaoTest.h"

namespace {
// The commercial module as the purchase prices read it: one price-table
// version, one price, one internal ICMS row and an average term.
class ItensDmEstTeste : public TDmEst {
 public:
  using TDmEst::TDmEst;
  // Table 0 resolves to version 7 and no other table has a version. ObtemPreco answers for version
  // 7 alone, so a printed price of 25,00 shows that the version found here was passed on to the
  // price lookup.
  std::optional<int> VersaoTabelaPreco(int codTab, TDateTime) override {
    return codTab == 0 ? std::optional<int>(7) : std::nullopt;
  }
  // A price of zero for any other version or product makes a wrong lookup visible as 0,00 instead
  // of as a plausible price.
  double ObtemPreco(int nuTab, int codProd, const QString&, TDateTime, int) override {
    return nuTab == 7 && codProd == 10 ? 25.0 : 0.0;
  }
  // Gives the same single row whatever the arguments, so the expected internal ICMS does not
  // depend on what the caller passes.
  QList<TAliquotaInterna> AbreAliquotaInterna(const QString&, int, int, int) override {
    TAliquotaInterna a;
    a.Aliq = 20;
    a.RedBase = 50;
    return {a};
  }
  // A term of 30 days leaves the monthly rate as it is in the expected financial rate: 2 x 30 / 30
  // = 2.
  int PrazoMedio(qint64) override { return 30; }
};
}  // namespace

// Fixture for the item variables. A test stores products and items as rows, lets imp load them,
// and compares the resulting variables as text, padding included, or the sums kept in imp. Most
// tests work on note 1, whose header SetUp creates. They run against the real item methods, so the
// rows must carry whatever columns a tested value is derived from.
class ItemVariablesNotePrintE2E : public ImpressaoTest {
 protected:
  // The base SetUp runs first because Executa already needs dm. The operation type and the note
  // header carry the same timestamp: Imprime hands the header's DHTIPOPER to AbreTOP together with
  // code 900, and the pair has to match the TGFTOP row.
  void SetUp() override {
    ImpressaoTest::SetUp();
    Executa({QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (900, '2024-01-01 00:00:00', 'V')"),
             QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                            "VALUES (1, 1, 900, '2024-01-01 00:00:00', 'V', 1000)")});
  }
  // Runs even when an assertion has ended the test early, so a commercial module registered by one
  // test is not left behind for the next. The registry is emptied before the base class takes down
  // its own objects.
  void TearDown() override {
    RegistroDmEst::Registra({});
    ImpressaoTest::TearDown();
  }
  // A negative result from ExecSQL counts as failure, while zero is accepted. ASSERT_GE leaves
  // only this helper: the remaining statements of the list are skipped and the test is marked
  // failed, but the calling test goes on.
  void Executa(const QStringList& sqls) {
    for (const QString& s : sqls) ASSERT_GE(dm->dba.ExecSQL(s), 0) << qPrintable(s);
  }
  // extra and valores are pasted behind the fixed columns and values, so each begins with a comma
  // and both must list the same columns in the same order. Text values bring their own SQL quotes,
  // as in ", TIPCONTEST" with ", 'E'".
  void Produto(int cod, const QString& descr, const QString& extra = QString(), const QString& valores = QString()) {
    Executa({QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD%1) VALUES (%2, '%3'%4)")
                 .arg(extra)
                 .arg(cod)
                 .arg(descr, valores)});
  }
  // One item line; the remaining values are zero.
  void Item(int seq, int prod, double qtd, double unit, double desc = 0, double aliq = 0, double base = 0,
            double icms = 0) {
    // VLRTOT is quantity times price before the discount: Item(2, 11, 4, 1.5, 0.6) stores a total
    // of 6 and a discount of 0.6. Columns left out here, such as CODCFO, CODTRIB or OBSERVACAO,
    // are set by an UPDATE in the test that needs them.
    Executa({QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, CODVOL, QTDNEG, "
                            "QTDENTREGUE, VLRUNIT, VLRTOT, VLRDESC, VLRIPI, BASEIPI, VLRSUBST, BASESUBSTIT, VLRCUS, "
                            "ALIQICMS, BASEICMS, VLRICMS, CODLOCALORIG) "
                            "VALUES (1, %1, 1, %2, 'R', 'UN', %3, 0, %4, %5, %6, 0, 0, 0, 0, 0, %7, %8, %9, 0)")
                  .arg(seq)
                  .arg(prod)
                  .arg(qtd)
                  .arg(unit)
                  .arg(qtd * unit)
                  .arg(desc)
                  .arg(aliq)
                  .arg(base)
                  .arg(icms)});
  }
  // Fills the item variables of every item of note 1 in sequence order and
  // keeps each item's values of the named variables.
  QList<QStringList> Imprime(const QStringList& nomes,
                             const QString& sql = QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 1 ORDER BY SEQUENCIA")) {
    // Closing first makes a second call within one test read the header again.
    // PricesAndCostsOfPurchases relies on this when it changes TIPMOV between two runs.
    imp->TGFCAB->Close();
    imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(1);
    imp->TGFCAB->Open();
    // Must follow the opening of TGFCAB, since the version date of the operation type is taken
    // from the header row.
    imp->AbreTOP(900, imp->TGFCAB->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
    db::Query itens(nullptr, &dm->dba);
    itens.SQL = QStringList{sql};
    itens.Open();
    QList<QStringList> linhas;
    // The order matters for each row: the reset removes what the previous item left,
    // TGFITEAfterScroll points the dependent queries at the current row, and CarregaItem then
    // fills the variables. The values are copied inside the loop because the next reset blanks
    // many of them. Sums in imp->Acumulados continue across the rows, and a test that checks them
    // after a second call assigns a fresh TAcumuladosNota first.
    for (; !itens.Eof(); itens.Next()) {
      imp->LimpaVariaveisItem();
      imp->TGFITEAfterScroll(itens);
      imp->CarregaItem(itens, false);
      QStringList valores;
      for (const QString& n : nomes) valores << Valor(n);
      linhas << valores;
    }
    return linhas;
  }
  // Reads the value as it stands now, so after Imprime it shows the state left by the last item.
  QString Valor(const QString& nome) { return imp->Variaveis.Consulta(nome).ComoTexto(); }
  void Parametro(const char* chave, const char* coluna, const QString& valor) {
    const QString c = QLatin1String(coluna);
    const QString tipo = c == QLatin1String("LOGICO")    ? QStringLiteral("L")
                         : c == QLatin1String("INTEIRO") ? QStringLiteral("I")
                                                         : QStringLiteral("D");
    // All four texts are filled in by one arg call, so a percent sign followed by a digit inside a
    // value would not be taken for another placeholder.
    Executa({QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, %1) VALUES ('%2', 0, '%3', %4)")
                 .arg(c, QLatin1String(chave), tipo, valor)});
  }
};

TEST_P(ItemVariablesNotePrintE2E, NamesDiscountsUnitsAndSerials) {
  Produto(10, QStringLiteral("PARAFUSO"));
  Produto(11, QStringLiteral("PORCA"), QStringLiteral(", DECVLR, TIPCONTEST"), QStringLiteral(", 3, 'N'"));
  Produto(12, QStringLiteral("MOTOR"), QStringLiteral(", TIPCONTEST"), QStringLiteral(", 'E'"));
  // The negative quantity is what turns this line into a return.
  Item(1, 10, -2, 5);
  // The discount of 0.6 on 4 x 1.5 = 6 is the source of the 10,00 percent expected in vdes01.
  Item(2, 11, 4, 1.5, 0.6);
  Item(3, 12, 3, 100);
  // Serials of a product not controlled by serial never print.
  Executa({QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE) VALUES (1, 2, '999')"),
           QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE) VALUES (1, 3, '1002')"),
           QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE) VALUES (1, 3, '1001')"),
           QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE) VALUES (1, 3, '1003')")});
  const auto l = Imprime({QStringLiteral("vnom01"), QStringLiteral("vdes01"), QStringLiteral("vpde01"),
                          QStringLiteral("vqta01"), QStringLiteral("vqtd01"), QStringLiteral("vvlx01"),
                          QStringLiteral("vser01"), QStringLiteral("vnoc01")});
  ASSERT_EQ(l.size(), 3);
  // The prefix counts towards the width: vnom01 is padded to 36 places and vnoc01 to 30, with
  // DEVOLUÇÃO included in both.
  EXPECT_EQ(l[0][0], QStringLiteral("DEVOLUÇÃO PARAFUSO").leftJustified(36));
  EXPECT_EQ(l[0][7], QStringLiteral("DEVOLUÇÃO PARAFUSO").leftJustified(30));
  EXPECT_EQ(l[0][1], QStringLiteral(" 0,00"));
  // Without a discount vpde01 keeps its percent sign behind five blanks, whereas vdes01 prints a
  // zero.
  EXPECT_EQ(l[0][2], QStringLiteral("     %"));
  // Without an alternative unit the converted quantity is the item's own.
  EXPECT_EQ(l[0][3], l[0][4]);
  EXPECT_EQ(l[1][1], QStringLiteral("10,00"));
  // DECVLR 3: the price under ##,##0.000, right-aligned in 10 places.
  EXPECT_EQ(l[1][5], QStringLiteral("     1,500"));
  // Item 2 does have serial 999 stored, but its product has TIPCONTEST 'N'. The field is still
  // written at its full width of 84 blanks rather than left empty.
  EXPECT_EQ(l[1][6], QString(84, QLatin1Char(' ')));
  // The serials were stored as 1002, 1001, 1003, so this also fixes the ascending order of the
  // list.
  EXPECT_EQ(l[2][6], QStringLiteral(" SERIE:1001,1002,1003").leftJustified(84));
}

TEST_P(ItemVariablesNotePrintE2E, AlternativeUnitConvertsQuantityAndPrice) {
  Produto(10, QStringLiteral("CAIXA"), QStringLiteral(", DECQTD, DECVLR"), QStringLiteral(", 2, 2"));
  // The unit row has to match the item's product, its unit UN and the blank CONTROLE. With 'M' and
  // a factor of 12, the quantity is divided and the price multiplied, which keeps the line total:
  // 24 x 2 = 48 and 2 x 24 = 48.
  Executa({QStringLiteral("INSERT INTO TGFVOA (CODPROD, CODVOL, CONTROLE, QUANTIDADE, DIVIDEMULTIPLICA) "
                          "VALUES (10, 'UN', ' ', 12, 'M')")});
  Item(1, 10, 24, 2);
  const auto l = Imprime({QStringLiteral("vqta01"), QStringLiteral("vqtd01"), QStringLiteral("vvla01")});
  ASSERT_EQ(l.size(), 1);
  // The converted quantity is 24 / 12 = 2. Trimming leaves the field widths out of this test.
  EXPECT_EQ(l[0][0].trimmed(), QStringLiteral("2,00"));
  EXPECT_EQ(l[0][1].trimmed(), QStringLiteral("24,00"));
  // This 24,00 is the converted price, 2 x 12, and only happens to equal the item's own quantity
  // above.
  EXPECT_EQ(l[0][2].trimmed(), QStringLiteral("24,00"));
}

TEST_P(ItemVariablesNotePrintE2E, EveryDistinctRateGetsASlot) {
  Produto(10, QStringLiteral("ITEM"));
  // Eleven distinct rates, one of them repeated, one only given by the value
  // over the base (12.5 / 100, printed with its decimals) and one with decimals.
  const double aliq[] = {1, 2, 3, 4, 5, 7, 12.6, 17, 18, 25, 27, 7};
  int seq = 0;
  for (double a : aliq) {
    ++seq;
    Item(seq, 10, 1, 100, 0, a, 100, a);
  }
  // With ALIQICMS at zero the rate has to be worked out from the value and the base: 12.5 / 100
  // gives 12.5 %, a twelfth distinct rate.
  Item(++seq, 10, 1, 100, 0, 0, 100, 12.5);
  const auto l = Imprime({QStringLiteral("vicm01")});
  ASSERT_EQ(l.size(), 13);
  EXPECT_EQ(l[6][0], QStringLiteral("12,60%"));
  EXPECT_EQ(l[12][0], QStringLiteral("12,50%"));
  int comTaxa = 0;
  double soma = 0;
  // The base is summed over all slots, including those without a rate, so a base booked under rate
  // zero would still enter the sum but be missing from the count.
  for (const TFaixaICMS& f : imp->FaixasICMS) {
    if (f.Aliquota != 0) ++comTaxa;
    soma += f.Base;
  }
  EXPECT_EQ(comTaxa, 12);
  // Thirteen items with a base of 100 each give 1300, so no item is lost or counted twice.
  EXPECT_DOUBLE_EQ(soma, 1300.0);
  for (const TFaixaICMS& f : imp->FaixasICMS)
    if (f.Aliquota == 7) {
      // Rate 7 occurs in items 6 and 12. They share one slot, with a base of 100 + 100 and a value
      // of 7 + 7.
      EXPECT_DOUBLE_EQ(f.Base, 200.0);
      EXPECT_DOUBLE_EQ(f.Valor, 14.0);
    }
}

TEST_P(ItemVariablesNotePrintE2E, AccumulatorsOfTwoItems) {
  Produto(10, QStringLiteral("A"), QStringLiteral(", PESOLIQ, PESOBRUTO"), QStringLiteral(", 1.5, 2"));
  Produto(11, QStringLiteral("B"), QStringLiteral(", PESOLIQ, PESOBRUTO"), QStringLiteral(", 0.25, 0.5"));
  Item(1, 10, 3, 10, 3);
  Item(2, 11, 4, 2.5);
  const auto l = Imprime({QStringLiteral("qtdite"), QStringLiteral("vpes01")});
  ASSERT_EQ(l.size(), 2);
  // qtdite is a running count, so each item sees the number of items loaded so far, right-aligned
  // in three places.
  EXPECT_EQ(l[0][0], QStringLiteral("  1"));
  EXPECT_EQ(l[1][0], QStringLiteral("  2"));
  const TAcumuladosNota& a = imp->Acumulados;
  EXPECT_EQ(a.QtdItens, 2);
  // The product weights are multiplied by the quantity: net 3 x 1.5 + 4 x 0.25 = 5.5, and gross 3
  // x 2 + 4 x 0.5 = 8.
  EXPECT_DOUBLE_EQ(a.PesoLiquido, 5.5);
  EXPECT_DOUBLE_EQ(a.PesoBruto, 8.0);
  EXPECT_DOUBLE_EQ(a.QtdConvertida, 7.0);
  // The gross total is 30 + 10 = 40. The discount of 3 on the first item brings the net total to
  // 37, and with no substitution tax the total without it is the same.
  EXPECT_DOUBLE_EQ(a.TotalProdutos, 40.0);
  EXPECT_DOUBLE_EQ(a.LiquidoProdutos, 37.0);
  EXPECT_DOUBLE_EQ(a.TotalItensSemSubst, 37.0);
  EXPECT_DOUBLE_EQ(a.TotalServicos, 0.0);
}

// The note's totals and its ICMS slot add the items as decimals: 0.10 +
// 0.20 + 0.30 is 0.60 exactly, where a binary sum lands a hair above it.
TEST_P(ItemVariablesNotePrintE2E, NoteTotalsAreExactSumsOfTheItems) {
  Produto(10, QStringLiteral("A"));
  Item(1, 10, 1, 0.1, 0, 7, 0.1, 0.01);
  Item(2, 10, 1, 0.2, 0, 7, 0.2, 0.01);
  Item(3, 10, 1, 0.3, 0, 7, 0.3, 0.01);
  ASSERT_EQ(Imprime({QStringLiteral("qtdite")}).size(), 3);
  const TAcumuladosNota& a = imp->Acumulados;
  // EXPECT_EQ is deliberate here: EXPECT_DOUBLE_EQ tolerates a few units in the last place and
  // would also accept the binary sum 0.6000000000000001.
  EXPECT_EQ(a.TotalProdutos, 0.6);
  EXPECT_EQ(a.LiquidoProdutos, 0.6);
  EXPECT_EQ(a.TotalItensSemSubst, 0.6);
  // Protects the index 0 used below. All three items have rate 7, so the first slot receives all
  // of them.
  ASSERT_FALSE(imp->FaixasICMS.isEmpty());
  EXPECT_EQ(imp->FaixasICMS[0].Aliquota, 7.0);
  EXPECT_EQ(imp->FaixasICMS[0].Base, 0.6);
  EXPECT_EQ(imp->FaixasICMS[0].Valor, 0.03);
}

TEST_P(ItemVariablesNotePrintE2E, ResetBlanksThePartnerProductCode) {
  imp->SetaVariavel(QStringLiteral("codproparc"), QStringLiteral("X1"));
  imp->SetaVariavel(QStringLiteral("descrpropar"), QStringLiteral("PECA DO CLIENTE"));
  imp->SetaVariavel(QStringLiteral("qtdite"), QStringLiteral("  4"));
  // No item is loaded in this test, so everything checked below is the work of the reset alone.
  imp->LimpaVariaveisItem();
  EXPECT_EQ(imp->Variaveis.Consulta(QStringLiteral("codproparc")).ComoTexto(), QString());
  EXPECT_EQ(imp->Variaveis.Consulta(QStringLiteral("descrpropar")).ComoTexto(), QString());
  // The running item count belongs to the note, not to the item, and must survive the reset for
  // the count to go on with the next line.
  EXPECT_EQ(imp->Variaveis.Consulta(QStringLiteral("qtdite")).ComoTexto(), QStringLiteral("  4"));
  // Some variables are reset to a default text instead of an empty one: marvol was never set here
  // and still reads S/M padded to five places.
  EXPECT_EQ(imp->Variaveis.Consulta(QStringLiteral("marvol")).ComoTexto(), QStringLiteral("S/M  "));
}

TEST_P(ItemVariablesNotePrintE2E, CodeCfopAndIpiClassForms) {
  Executa({QStringLiteral("INSERT INTO TGFIPI (CODIPI, CODFISIPI, PERCENTUAL) VALUES (3, '84713012', 5)")});
  Produto(12345, QStringLiteral("ROLAMENTO"), QStringLiteral(", CODIPI"), QStringLiteral(", 3"));
  Produto(7, QStringLiteral("ARRUELA"));
  Item(1, 12345, 1, 10);
  Item(2, 7, 1, 10);
  // One four-digit and one three-digit CFOP, to show how the shorter one is aligned.
  Executa({QStringLiteral("UPDATE TGFITE SET CODCFO = 5102 WHERE SEQUENCIA = 1"),
           QStringLiteral("UPDATE TGFITE SET CODCFO = 512 WHERE SEQUENCIA = 2")});
  const auto l = Imprime({QStringLiteral("vcod01"), QStringLiteral("vcfo01"), QStringLiteral("vcfi01"),
                          QStringLiteral("vpif01")});
  ASSERT_EQ(l.size(), 2);
  // The last digit of the product code is split off by a dash and the part before it is
  // right-aligned in four places: 12345 gives 1234-5 and 7 gives four blanks, then -7.
  EXPECT_EQ(l[0][0], QStringLiteral("1234-5"));
  EXPECT_EQ(l[1][0], QStringLiteral("    -7"));
  // The dash follows the first digit and the result is right-aligned in five places, so 5102
  // becomes 5-102 and 512 becomes 5-12 behind one blank.
  EXPECT_EQ(l[0][1], QStringLiteral("5-102"));
  EXPECT_EQ(l[1][1], QStringLiteral(" 5-12"));
  // In vcfi01 the eight digits are grouped in pairs, with fixed blanks around them; the
  // classification list groups the same kind of code as 4, 2 and 2 digits.
  EXPECT_EQ(l[0][2], QStringLiteral("   84.71.30.12 "));
  EXPECT_EQ(l[0][3], QStringLiteral("05%"));
}

TEST_P(ItemVariablesNotePrintE2E, LookupValuesOnlyWhenTheTemplateNamesThem) {
  Produto(10, QStringLiteral("PARAFUSO"));
  Item(1, 10, 2, 50);
  // Sets up one source row or more for each looked-up value: order 1001 linked through TGFVAR, two
  // conferences of 1.5 and 0.5, a stock row with bar code and expiry date, and two different
  // sellers so that CODVEND and CODEXEC cannot be confused.
  Executa({QStringLiteral("UPDATE TGFITE SET VLRCUS = 40, CODVEND = 5, CODEXEC = 6"),
           QStringLiteral("INSERT INTO TGFVEN (CODVEND, APELIDO) VALUES (5, 'JOAO')"),
           QStringLiteral("INSERT INTO TGFVEN (CODVEND, APELIDO) VALUES (6, 'PEDRO')"),
           QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) "
                          "VALUES (2, 1001, 1, 900, '2024-01-01 00:00:00', 'P')"),
           QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) "
                          "VALUES (1, 1, 2, 1, 2)"),
           QStringLiteral("INSERT INTO TGFCOI (NUCONF, NUNOTAORIG, SEQUENCIAORIG, QTD) VALUES (1, 1, 1, 1.5)"),
           QStringLiteral("INSERT INTO TGFCOI (NUCONF, NUNOTAORIG, SEQUENCIAORIG, QTD) VALUES (2, 1, 1, 0.5)"),
           QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODBARRA, DTVAL) "
                          "VALUES (1, 10, 0, ' ', '7891234567890', '2026-03-05 00:00:00')")});
  const QStringList nomes{QStringLiteral("vped01"), QStringLiteral("vqtc01"), QStringLiteral("vpdg01"),
                          QStringLiteral("vbar01"), QStringLiteral("vdvl01"), QStringLiteral("execut"),
                          QStringLiteral("codexe"), QStringLiteral("apelid")};
  // vped01 and vpdg01 outlive the item reset: a template without them keeps
  // whatever they held.
  imp->SetaVariavel(QStringLiteral("vped01"), QStringLiteral("X"));
  imp->SetaVariavel(QStringLiteral("vpdg01"), QStringLiteral("X"));
  // apelid also survives the item reset, so its X must still be there after the first run.
  imp->SetaVariavel(QStringLiteral("apelid"), QStringLiteral("X"));
  auto l = Imprime(nomes);
  ASSERT_EQ(l.size(), 1);
  // The variables that are blanked by the reset come back empty even though their source rows
  // exist, because no template text has been set yet.
  EXPECT_EQ(l[0], (QStringList{QStringLiteral("X"), QString(), QStringLiteral("X"), QString(), QString(), QString(),
                               QString(), QStringLiteral("X")}));

  // The names are written in capitals because the search runs over the upper-case copy of the
  // template. CODEXE and APELID are not listed, yet both are expected to be filled below, so
  // naming one variable can bring in others.
  imp->ModeloNotaMaiusculo = QStringLiteral("<VPED01> <VQTC01> <VPDG01> <VBAR01> <VDVL01> <EXECUT>");
  l = Imprime(nomes);
  ASSERT_EQ(l.size(), 1);
  // The order number 1001 is padded with zeros to six places.
  EXPECT_EQ(l[0][0], QStringLiteral("001001"));
  // The quantities of both conferences are added: 1.5 + 0.5 = 2.
  EXPECT_EQ(l[0][1], QStringLiteral("     2,000"));
  // (40 - 100 x 1.0 / 2) / 40 x 100
  EXPECT_EQ(l[0][2], QStringLiteral("-25,00%"));
  EXPECT_EQ(l[0][3], QStringLiteral("7891234567890").leftJustified(25));
  EXPECT_EQ(l[0][4], QStringLiteral("05/03/2026"));
  EXPECT_EQ(l[0][5], QStringLiteral("PEDRO").leftJustified(15));
  EXPECT_EQ(l[0][6], QStringLiteral("  6"));
  EXPECT_EQ(l[0][7], QStringLiteral("JOAO").leftJustified(15));

  // Without a link to an order, and without a paid cost.
  Executa({QStringLiteral("DELETE FROM TGFVAR"), QStringLiteral("UPDATE TGFITE SET VLRCUS = 0")});
  l = Imprime(nomes);
  // Since vped01 is not blanked by the item reset, the missing link has to write six blanks
  // itself; otherwise 001001 from the previous run would still be printed.
  EXPECT_EQ(l[0][0], QStringLiteral("      "));
  // A cost of zero cannot serve as the divisor of the percentage, so a fixed text is printed, with
  // a decimal point and no percent sign.
  EXPECT_EQ(l[0][2], QStringLiteral(" 0.00 "));
}

TEST_P(ItemVariablesNotePrintE2E, ConferencePartnerCodeCompositionAndAssets) {
  Produto(10, QStringLiteral("CAMISA"));
  Produto(11, QStringLiteral("CALCA"));
  Item(1, 10, 1, 10);
  Item(2, 11, 1, 10);
  // Compositions, images and assets of product 10 are stored in reverse order, so the expected
  // lists also prove the sorting. ATUALBEM on the operation type and USOPROD 'I' on item 1 are the
  // settings behind the asset list.
  Executa({QStringLiteral("UPDATE TGFCAB SET CODPARC = 3"),
           QStringLiteral("UPDATE TGFTOP SET ATUALBEM = 'C'"),
           QStringLiteral("UPDATE TGFITE SET USOPROD = 'I' WHERE SEQUENCIA = 1"),
           QStringLiteral("INSERT INTO TGFPAP (CODPARC, CODPROD, CODPROPARC, DESCRPROPARC) "
                          "VALUES (3, 10, 'X-10', 'CAMISA DO CLIENTE')"),
           QStringLiteral("INSERT INTO TGFCPD (CODCOMPOSICAO, SIGLACOMPOSICAO) VALUES (1, 'CO')"),
           QStringLiteral("INSERT INTO TGFCPD (CODCOMPOSICAO, SIGLACOMPOSICAO) VALUES (2, 'PE')"),
           QStringLiteral("INSERT INTO TGFCPD (CODCOMPOSICAO, SIGLACOMPOSICAO) VALUES (3, 'EL')"),
           QStringLiteral("INSERT INTO TGFPCO (CODPROD, SEQUENCIA, CODCOMPOSICAO, PERCCOMPOSICAO) VALUES (10, 2, 2, 20)"),
           QStringLiteral("INSERT INTO TGFPCO (CODPROD, SEQUENCIA, CODCOMPOSICAO, PERCCOMPOSICAO) VALUES (10, 1, 1, 80)"),
           QStringLiteral("INSERT INTO TGFPCO (CODPROD, SEQUENCIA, CODCOMPOSICAO, PERCCOMPOSICAO) VALUES (11, 1, 3, 0)"),
           QStringLiteral("INSERT INTO TGFIMG (CODGRUPOIMAGEM, REFERENCIAGRUPO) VALUES (1, 'R1')"),
           QStringLiteral("INSERT INTO TGFIMG (CODGRUPOIMAGEM, REFERENCIAGRUPO) VALUES (2, 'R2')"),
           QStringLiteral("INSERT INTO TGFPIM (CODPROD, CODGRUPOIMAGEM) VALUES (10, 2)"),
           QStringLiteral("INSERT INTO TGFPIM (CODPROD, CODGRUPOIMAGEM) VALUES (10, 1)"),
           QStringLiteral("INSERT INTO TCIIBE (NUNOTA, SEQUENCIA, CODPROD, CODBEM) VALUES (1, 1, 10, 'B2')"),
           QStringLiteral("INSERT INTO TCIIBE (NUNOTA, SEQUENCIA, CODPROD, CODBEM) VALUES (1, 1, 10, 'B1')"),
           QStringLiteral("INSERT INTO TCIIBE (NUNOTA, SEQUENCIA, CODPROD, CODBEM) VALUES (1, 2, 11, 'B9')")});
  const QStringList nomes{QStringLiteral("vqtdconf01"), QStringLiteral("codproparc"), QStringLiteral("descrpropar"),
                          QStringLiteral("vncp01"),     QStringLiteral("vnsb01"),     QStringLiteral("bensitem01")};
  auto l = Imprime(nomes);
  ASSERT_EQ(l.size(), 2);
  // The plain item query has no QTD__CONF column, which yields ten blanks instead of an error or a
  // zero.
  EXPECT_EQ(l[0][0], QString(10, QLatin1Char(' ')));
  EXPECT_EQ(l[0][1], QStringLiteral("X-10").leftJustified(40));
  EXPECT_EQ(l[0][2], QStringLiteral("CAMISA DO CLIENTE").leftJustified(80));
  // The shares follow SEQUENCIA, not the order of insertion: composition 1 with 80 comes before
  // composition 2 with 20.
  EXPECT_EQ(l[0][3], QStringLiteral("80%CO 20%PE").leftJustified(50));
  EXPECT_EQ(l[0][4], QStringLiteral("R1/R2").leftJustified(15));
  EXPECT_EQ(l[0][5], QStringLiteral("B1/ B2"));
  // The next item has no partner code (nothing carried over), a part
  // without a share and no assets: it is not a fixed-asset item.
  EXPECT_EQ(l[1][1], QString());
  // The partner names of item 1 are gone because the reset cleared them; with no TGFPAP row for
  // product 11 nothing is written, not even padding.
  EXPECT_EQ(l[1][2], QString());
  // A share of zero leaves out the percentage and prints just the symbol.
  EXPECT_EQ(l[1][3], QStringLiteral("EL").leftJustified(50));
  EXPECT_EQ(l[1][4], QString(15, QLatin1Char(' ')));
  // TCIIBE does hold asset B9 for this item, but its USOPROD is still 'R', so the row is not
  // listed.
  EXPECT_EQ(l[1][5], QString());

  // A conference sheet's lines carry the conferred quantity.
  l = Imprime(nomes, QStringLiteral("SELECT I.*, 5.5 AS QTD__CONF FROM TGFITE I WHERE I.NUNOTA = 1 ORDER BY I.SEQUENCIA"));
  // The mere presence of the QTD__CONF column in the item query switches this value on; it prints
  // with two decimals in ten places.
  EXPECT_EQ(l[0][0], QStringLiteral("      5,50"));
}

TEST_P(ItemVariablesNotePrintE2E, TintedPaintPrintsItsBaseNames) {
  Produto(20, QStringLiteral("TINTA AZUL"), QStringLiteral(", MARCA"), QStringLiteral(", 'MARCA T'"));
  Produto(21, QStringLiteral("BASE ACRILICA"), QStringLiteral(", MARCA"), QStringLiteral(", 'MARCA B'"));
  Produto(22, QStringLiteral("CORANTE AZUL"));
  Item(1, 20, 1, 100);
  Item(2, 22, 1, 0);
  Item(3, 21, 1, 0);
  // The two parts, USOPROD 'D', are tied to item 1 as their origin. The colorant has the lower
  // sequence, so the base expected below is not simply the first linked part.
  Executa({QStringLiteral("UPDATE TGFITE SET USOPROD = 'D' WHERE SEQUENCIA > 1"),
           QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (1, 2, 1, 1)"),
           QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (1, 3, 1, 1)")});
  // Only the finished paint is loaded; its parts are reached through TGFVAR and not as items of
  // their own.
  const QString sql = QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1");
  const QStringList nomes{QStringLiteral("vnom01"), QStringLiteral("vmar01"), QStringLiteral("vcd701")};
  auto l = Imprime(nomes, sql);
  EXPECT_EQ(l[0], (QStringList{QStringLiteral("TINTA AZUL").leftJustified(36), QStringLiteral("MARCA T   "),
                               QStringLiteral("     20")}));
  // The flag swaps the name and the brand for those of the base, while the printed product code
  // stays that of the paint sold.
  imp->SuvinilNota = true;
  l = Imprime(nomes, sql);
  EXPECT_EQ(l[0], (QStringList{QStringLiteral("BASE ACRILICA").leftJustified(36), QStringLiteral("MARCA B   "),
                               QStringLiteral("     20")}));
  // Looking up the base must leave TGFPRO on the item's own product, or values read from it later
  // would belong to product 21.
  EXPECT_EQ(imp->TGFPRO->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 20);
}

TEST_P(ItemVariablesNotePrintE2E, PricesAndCostsOfPurchases) {
  // The double has to be registered before items are loaded. TearDown removes it again.
  RegistroDmEst::Registra([] { return new ItensDmEstTeste(QCoreApplication::instance()); });
  Parametro("PERCCUSFIXO", "NUMDEC", QStringLiteral("10"));
  Parametro("TAXAFINCPA", "NUMDEC", QStringLiteral("10"));
  Parametro("TAXAJURO", "NUMDEC", QStringLiteral("2"));
  Produto(10, QStringLiteral("PARAFUSO"), QStringLiteral(", MARGLUCRO"), QStringLiteral(", 30"));
  Item(1, 10, 2, 12);
  // TIPMOV 'C' makes the note a purchase. The second cost row is dated after DTNEG, so 99
  // appearing anywhere would mean that the newest cost was taken instead of the one in force.
  Executa({QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'C', DTNEG = '2024-05-10 00:00:00'"),
           QStringLiteral("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSGER) "
                          "VALUES (10, 1, 0, ' ', '2024-05-01 00:00:00', 10)"),
           QStringLiteral("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSGER) "
                          "VALUES (10, 1, 0, ' ', '2024-06-01 00:00:00', 99)")});
  // tcus01 is the cost times the quantity, 10 x 2 = 20. vtas01 compares the suggested price with
  // the table price: (22 - 25) / 22 x 100 = -13,64. The item's own price of 12 enters none of the
  // expected values.
  const QStringList nomes{QStringLiteral("vtab01"), QStringLiteral("vcus01"), QStringLiteral("tcus01"),
                          QStringLiteral("vsug01"), QStringLiteral("vlur01"), QStringLiteral("taxfin"),
                          QStringLiteral("icmsai"), QStringLiteral("vtas01"), QStringLiteral("cusfix")};
  auto l = Imprime(nomes);
  ASSERT_EQ(l.size(), 1);
  // Cost 10 (the row in force at DTNEG), internal ICMS 20 x 50 % = 10,
  // suggested 10 / (1 - (30 + 10 + 10) / 100) x 1.1 = 22, real margin
  // (1 - 10 / (25 / 1.1)) x 100 - 20 = 36, financial rate 30 x 2 / 30.
  EXPECT_EQ(l[0], (QStringList{QStringLiteral("       25,00"), QStringLiteral("       10,00"),
                               QStringLiteral("       20,00"), QStringLiteral("       22,00"),
                               QStringLiteral("  36,00"), QStringLiteral("  2,00"), QStringLiteral(" 10,00"),
                               QStringLiteral("-13,64"), QStringLiteral(" 10,00")}));
  EXPECT_DOUBLE_EQ(imp->Acumulados.CustoTotal, 20.0);

  // A sale: every price and cost is 0, the total cost stays empty.
  Executa({QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'V'")});
  // The first run left a total cost of 20 here; without a fresh object the check for zero at the
  // end would see that amount.
  imp->Acumulados = TAcumuladosNota();
  l = Imprime(nomes);
  // The module and the cost rows are still in place, so the zeros come from the movement type and
  // not from missing data.
  EXPECT_EQ(l[0], (QStringList{QStringLiteral("        0,00"), QStringLiteral("        0,00"), QString(),
                               QStringLiteral("        0,00"), QStringLiteral("   0,00"), QStringLiteral("  0,00"),
                               QStringLiteral("  0,00"), QStringLiteral("      "), QStringLiteral("  0,00")}));
  EXPECT_DOUBLE_EQ(imp->Acumulados.CustoTotal, 0.0);
}

TEST_P(ItemVariablesNotePrintE2E, QuotationItems) {
  // The product is kept in UN but quoted in CX, so the quoted unit and the product's own unit must
  // end up in different variables.
  Produto(10, QStringLiteral("CAIXA DE PAPEL"), QStringLiteral(", REFERENCIA, CODVOL, DECQTD"),
          QStringLiteral(", 'REF-10', 'UN', 2"));
  Executa({QStringLiteral("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL) VALUES (3, 'DEPOSITO')"),
           QStringLiteral("INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('CX', 'CAIXA')"),
           QStringLiteral("INSERT INTO TGFVOA (CODPROD, CODVOL, CONTROLE, QUANTIDADE, DIVIDEMULTIPLICA) "
                          "VALUES (10, 'CX', ' ', 12, 'M')"),
           QStringLiteral("INSERT INTO TGFITC (NUMCOTACAO, CODPARC, CODPROD, CODLOCAL, CONTROLE, CODVOL, QTDCOTADA, OBS) "
                          "VALUES (1, 0, 10, 3, 'L1', 'CX', 24, 'URGENTE')")});
  db::Query itc(nullptr, &dm->dba);
  itc.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITC WHERE NUMCOTACAO = 1")};
  itc.Open();
  // The steps of Imprime are not used here: a quotation line comes from TGFITC, has no note header
  // and goes through its own loader.
  imp->LimpaVariaveisItem();
  imp->CarregaItemCotacao(itc);
  const QStringList nomes{QStringLiteral("vnom01"), QStringLiteral("vvol01"), QStringLiteral("vvod01"),
                          QStringLiteral("qtdcot"), QStringLiteral("vcod01"), QStringLiteral("vref01"),
                          QStringLiteral("vcon01"), QStringLiteral("varc01"), QStringLiteral("vard01"),
                          QStringLiteral("obs01"),  QStringLiteral("vvoa01"), QStringLiteral("vqta01")};
  QStringList valores;
  for (const QString& n : nomes) valores << Valor(n);
  // The quoted 24 prints unconverted in qtdcot, while vqta01 holds 24 / 12 = 2 with the product's
  // unit UN in vvoa01. Product 10 gives 1-0 by the same split of the last digit as on notes.
  EXPECT_EQ(valores, (QStringList{QStringLiteral("CAIXA DE PAPEL").leftJustified(36), QStringLiteral("CX"),
                                  QStringLiteral("CAIXA").leftJustified(15), QStringLiteral("   24"),
                                  QStringLiteral("   1-0"), QStringLiteral("REF-10").leftJustified(15),
                                  QStringLiteral("L1").leftJustified(11), QStringLiteral("  3"),
                                  QStringLiteral("DEPOSITO").leftJustified(36),
                                  QStringLiteral("URGENTE").leftJustified(imp->LarguraObservacao),
                                  QStringLiteral("UN"), QStringLiteral("      2,00")}));
}

TEST_P(ItemVariablesNotePrintE2E, ClassificationListInLinesOfFourAndOfTheConfiguredWidth) {
  // Each entry takes 13 characters, so a width of 30 holds two (26) and a third would need 39. The
  // fixed lines of 60 take four (52).
  Parametro("TAMCLAS", "INTEIRO", QStringLiteral("30"));
  for (int c = 1; c <= 5; ++c) {
    // Both placeholders are replaced by the same number, so class 1 gets the code 84713011.
    Executa({QStringLiteral("INSERT INTO TGFIPI (CODIPI, CODFISIPI) VALUES (%1, '8471301%1')").arg(c)});
    Produto(30 + c, QStringLiteral("P%1").arg(c), QStringLiteral(", CODIPI"), QStringLiteral(", %1").arg(c));
    Item(c, 30 + c, 1, 1);
  }
  // A class met twice is listed once; a product without a class is left out.
  Produto(40, QStringLiteral("SEM CLASSE"));
  Item(6, 31, 1, 1);
  Item(7, 40, 1, 1);
  // The list is built from the whole note in one call, so the header only has to be open and no
  // item is scrolled through.
  imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(1);
  imp->TGFCAB->Open();
  imp->CarregaClassificacao();
  auto entrada = [](int c) { return QStringLiteral("%1-8471.30.1%1 ").arg(c); };
  EXPECT_EQ(Valor(QStringLiteral("vclas1")), (entrada(1) + entrada(2) + entrada(3) + entrada(4)).leftJustified(60));
  EXPECT_EQ(Valor(QStringLiteral("vclas2")), entrada(5).leftJustified(60));
  // Lines beyond the last entry are filled with blanks at full width, which keeps the layout of
  // the printed page.
  EXPECT_EQ(Valor(QStringLiteral("vclas3")), QString(60, QLatin1Char(' ')));
  EXPECT_EQ(Valor(QStringLiteral("vclas301")), (entrada(1) + entrada(2)).leftJustified(30));
  EXPECT_EQ(Valor(QStringLiteral("vclas302")), (entrada(3) + entrada(4)).leftJustified(30));
  EXPECT_EQ(Valor(QStringLiteral("vclas303")), entrada(5).leftJustified(30));
  EXPECT_EQ(Valor(QStringLiteral("vclas304")), QString(30, QLatin1Char(' ')));
}

TEST_P(ItemVariablesNotePrintE2E, ObservationLinesAndItemKinds) {
  Produto(10, QStringLiteral("A"));
  Produto(11, QStringLiteral("B"), QStringLiteral(", TIPSUBST"), QStringLiteral(", 'C'"));
  Item(1, 10, 1, 1);
  Item(2, 11, 1, 1);
  // 200 characters in two halves, so that each cut can be recognised: the second line of 78 holds
  // the last 22 x and the first 56 y, and 44 y remain for the third.
  const QString obs = QString(100, QLatin1Char('x')) + QString(100, QLatin1Char('y'));
  Executa({QStringLiteral("UPDATE TGFITE SET OBSERVACAO = '%1', CODTRIB = 20 WHERE SEQUENCIA = 1").arg(obs)});
  // The width and the blank line go together; both are set to 78 so that unused lines are as long
  // as filled ones.
  imp->LarguraObservacao = 78;
  imp->LinhaObservacaoBranca = QString(78, QLatin1Char(' '));
  const QStringList nomes{QStringLiteral("obs1"), QStringLiteral("obs2"), QStringLiteral("obs3"),
                          QStringLiteral("obs4"), QStringLiteral("obshtm0"), QStringLiteral("obshtm1")};
  auto l = Imprime(nomes);
  ASSERT_EQ(l.size(), 2);
  EXPECT_EQ(l[0][0], obs.left(78));
  EXPECT_EQ(l[0][1], obs.mid(78, 78));
  EXPECT_EQ(l[0][2], obs.mid(156).leftJustified(78));
  EXPECT_EQ(l[0][3], QString(78, QLatin1Char(' ')));
  // obshtm0 takes the whole text without cutting it into lines, and the next one gets a single
  // blank.
  EXPECT_EQ(l[0][4], obs);
  EXPECT_EQ(l[0][5], QStringLiteral(" "));
  EXPECT_EQ(l[1][0], QString(78, QLatin1Char(' ')));
  // CODTRIB 20 stands on the first item only, so the flag must stay set once a later item without
  // it has been loaded. The second flag comes from TIPSUBST 'C' of product 11.
  EXPECT_TRUE(imp->Acumulados.TemReducaoBase);
  EXPECT_TRUE(imp->Acumulados.TemSubstituicaoC);
  // Grouped items print no observation.
  imp->Agrupamento = TAgrupamentoItens::Produto;
  l = Imprime(nomes);
  // The text is still in the item row; the grouping mode alone suppresses it.
  EXPECT_EQ(l[0][0], QString(78, QLatin1Char(' ')));
}

TEST_P(ItemVariablesNotePrintE2E, BatchAttributesFollowTheItem) {
  // Switches on the batch information that the queTGFLOT parameters below are checked for.
  Parametro("LOTEINFO", "LOGICO", QStringLiteral("'S'"));
  Produto(10, QStringLiteral("SEMENTE"));
  Item(1, 10, 1, 1);
  Executa({QStringLiteral("UPDATE TGFITE SET CONTROLE = 'L7', CODEMP = 2")});
  // The first query offers every column; the second lacks CONTROLE, CODEMP and the location, so
  // the defaults have to step in without a field lookup failing.
  struct Caso {
    const char* sql;
    const char* controle;
    qint64 empresa;
  } casos[] = {{"SELECT * FROM TGFITE WHERE NUNOTA = 1", "L7", 2},
               // Grouped rows without batch and company: a blank batch, company 1.
               {"SELECT NUNOTA, SEQUENCIA, CODPROD FROM TGFITE WHERE NUNOTA = 1", " ", 1}};
  for (const Caso& c : casos) {
    db::Query itens(nullptr, &dm->dba);
    itens.SQL = QStringList{QLatin1String(c.sql)};
    itens.Open();
    // Called on its own, without CarregaItem, because binding the batch query belongs to the
    // scroll step.
    imp->TGFITEAfterScroll(itens);
    db::Query& lot = *imp->queTGFLOT;
    EXPECT_EQ(lot.ParamByName(QStringLiteral("CODPROD")).Value.toLongLong(), 10) << c.sql;
    // In the first case the 0 is the item's stored CODLOCALORIG, in the second it is the default
    // for an absent column.
    EXPECT_EQ(lot.ParamByName(QStringLiteral("CODLOCAL")).Value.toLongLong(), 0) << c.sql;
    EXPECT_EQ(lot.ParamByName(QStringLiteral("CONTROLE")).Value.toString(), QLatin1String(c.controle)) << c.sql;
    EXPECT_EQ(lot.ParamByName(QStringLiteral("CODEMP")).Value.toLongLong(), c.empresa) << c.sql;
  }
}

// TEST_P tests run only once their suite is instantiated, so the name given here must be that of
// the fixture.
DV_DB_TEST_SUITE(ItemVariablesNotePrintE2E);
