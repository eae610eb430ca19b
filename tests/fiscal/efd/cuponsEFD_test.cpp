// Block C of the digital fiscal book file for consumer sales notes (model
// 02), the fiscal printers' reductions and coupons, and utility bills: the
// rules as plain functions, then each family from book rows, notes, coupons
// and reduction records in the database, line by line against hand-worked
// lines.
#include <gtest/gtest.h>

#include "base/servicos/IDmReducaoZ.h"
#include "fiscal/efd/documentos.h"
#include "platform/Exception.h"
#include "pos/paf/dmReducaoZ.h"
#include "tests/notes/MotorNotasTest.h"

namespace cuponsEFD_test {

using namespace efd;
using num::Decimal;

// Joins the lines into one std::string, so a failed EXPECT_EQ prints text that can be compared
// line by line instead of a Qt container.
std::string S(const QStringList& l) { return l.join("\n").toStdString(); }
// Exact decimals keep binary rounding out of the expected values. The result of DeTexto is
// dereferenced unchecked, so the literal has to be a number it accepts, with a point before the
// decimals.
Decimal D(const char* texto) { return *Decimal::DeTexto(QString::fromLatin1(texto)); }

// The tax code comes before the rate: 41 gives N1 even with both rates at 18, while code 0 gives
// N1 at rate zero and "***" at 18 %. That mark stands for a taxed item whose name has to come from
// a numbered index.
TEST(EfdCuponsRegras, TotalizersCfopsAndValues) {
  // `servico` picks the branch. Goods are named by `codtrib` and the first two rates, services by
  // `codtribIss` and the ISS rate: ISS code 6 gives IS1 even at 5 %, while code 0 at the same rate
  // stays unnamed.
  struct Caso {
    bool servico;
    int codtrib, codtribIss;
    const char *aliq, *red, *iss, *esperado;
  } casos[] = {
      {false, 40, 0, "0", "0", "0", "I1"},  {false, 30, 0, "0", "0", "0", "I1"},  {false, 3, 0, "0", "0", "0", "I1"},
      {false, 60, 0, "0", "0", "0", "F1"},  {false, 6, 0, "0", "0", "0", "F1"},   {false, 41, 0, "18", "18", "0", "N1"},
      {false, 0, 0, "0", "0", "0", "N1"},   {false, 0, 0, "18", "0", "0", "***"}, {true, 0, 6, "0", "0", "5", "IS1"},
      {true, 0, 0, "0", "0", "0", "NS1"},   {true, 0, 0, "0", "0", "5", "***"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(TotalizadorSemAliquota(c.servico, c.codtrib, c.codtribIss, D(c.aliq), D(c.red), D(c.iss)), c.esperado)
        << c.codtrib << " " << c.aliq;
  // The name is the index in two digits, the letter and the rate times one hundred in four digits,
  // so 2.5 becomes 250 and is padded to 0250.
  EXPECT_EQ(TotalizadorDoIndice(1, "T", D("17")), "01T1700");
  EXPECT_EQ(TotalizadorDoIndice(12, "S", D("2.5")), "12S0250");
  QString descricao;
  // The way back from a name to its index. The description is filled through the pointer, which
  // may be null when the caller needs the number alone, as below.
  EXPECT_EQ(NumeroTotalizador("01T1700", &descricao), 1);
  EXPECT_EQ(descricao, QStringLiteral("Alíquota 17,00"));
  // Index 00 and a name without leading digits both give 0, the value for "no numbered totalizer".
  EXPECT_EQ(NumeroTotalizador("00T1700", nullptr), 0);
  EXPECT_EQ(NumeroTotalizador("Can-T", nullptr), 0);
  // These totals stay out of the gross sale of C405. Cancellations differ by their letter: Can-T
  // and Can-S count as sales, Can-O does not. In the reductions test OPNF's 5,00 is therefore
  // missing from the 85,00.
  for (const char* c : {"OPNF", "DO", "AO", "Can-O", "IOF", "AT", "AS"}) EXPECT_TRUE(ForaDaVendaBruta(c)) << c;
  for (const char* c : {"DT", "DS", "Can-T", "Can-S", "F1", "01T1700"}) EXPECT_FALSE(ForaDaVendaBruta(c)) << c;
  // Interstate CFOPs on a coupon read as internal ones.
  EXPECT_EQ(CFOPCupom(6102, 60), 5405);
  // The tax code chooses between the two internal CFOPs: code 0 gives 5102, codes 10, 60 and 70
  // give 5405.
  EXPECT_EQ(CFOPCupom(6102, 0), 5102);
  EXPECT_EQ(CFOPCupom(6102, 10), 5405);
  EXPECT_EQ(CFOPCupom(6405, 70), 5405);
  // An internal CFOP is kept as it is, even with code 60, which would turn 6102 into 5405.
  EXPECT_EQ(CFOPCupom(5102, 60), 5102);
  // C490's base: none for exempt and substituted codes, the whole value for 20.
  EXPECT_EQ(BaseC490(20, D("30"), D("18")), D("30"));
  // The second argument is the item's value and the third its base, so an ordinary code keeps the
  // base of 18 and ignores the 30.
  EXPECT_EQ(BaseC490(0, D("30"), D("18")), D("18"));
  EXPECT_EQ(BaseC490(60, D("30"), D("18")), Decimal());
  // The header discount comes off in proportion: 10 over 90 + 10.
  EXPECT_EQ(ValorItemCupom(D("100"), D("0"), D("10"), D("90")), D("90"));
  // The item's own discount comes off directly, 40 less 4. Header discount and note value are both
  // zero here, so the proportion has a zero divisor and must still leave 36.
  EXPECT_EQ(ValorItemCupom(D("40"), D("4"), D("0"), D("0")), D("36"));
  EXPECT_EQ(PreencheEsquerda("0", 1), "0");
  EXPECT_EQ(PreencheEsquerda("20", 2), "20");
  EXPECT_EQ(PreencheEsquerda("6", 3), "006");
  // The width is a limit as well as a minimum: a longer text is cut from the right, "123" in two
  // places giving "12".
  EXPECT_EQ(PreencheEsquerda("123", 2), "12");
}

// Common data for the coupon tests. The helpers write notes and book rows for July 2012, Bloco
// runs the generator over that month, and the writer it leaves in `w` answers for counters and
// listed errors.
class EfdCupons : public MotorNotasTest {
 protected:
  // The base set-up has to run first: the UPDATE below expects company 1 to exist already.
  void SetUp() override {
    MotorNotasTest::SetUp();
    Insere("TSICID", {{"CODCID", 1}, {"NOMECID", "SAO PAULO"}, {"UF", 35}, {"CODMUNFIS", 3550308}});
    Exec("UPDATE TSIEMP SET CODCID = 1 WHERE CODEMP = 1");
    Parceiro(5, {{"TIPPESSOA", "J"}, {"CGC_CPF", "1234567000100"}, {"CODCID", 1}});
    // The two products differ in their unit, UN and PC, so the item summaries show which of them
    // was read.
    Produto(10, {{"CODVOL", "UN"}, {"ORIGPROD", "0"}});
    Produto(11, {{"CODVOL", "PC"}, {"ORIGPROD", "0"}});
    TOP(100, "C", {{"ATUALLIVFIS", "E"}, {"BASENUMERACAO", "P"}});
    TOP(200, "V", {{"ATUALLIVFIS", "S"}, {"BASENUMERACAO", "V"}});
  }
  void TearDown() override {
    // The factory is registered for the whole process. Clearing it here keeps the one set by the
    // reductions fixture from reaching a later test.
    RegistroDmReducaoZ::Registra({});
    MotorNotasTest::TearDown();
  }

  // A book row of July 2012 (dated `dia`, moved the same day at 10:00).
  void Livro(qint64 nunota, int seq, const char* origem, const char* entsai, int modelo, const char* serie,
             int numnota, int dia, int cst, int cfop, double aliq, double base, double icms, double vlrctb) {
    // Base, rate and ICMS are stored as given, with no calculation, so the caller has to keep them
    // consistent. Partner 5 and the SP to SP route are fixed.
    Insere("TGFLIV", {{"NUNOTA", nunota}, {"SEQUENCIA", seq}, {"ORIGEM", origem}, {"CODEMP", 1},
                      {"NUMNOTA", numnota}, {"SERIENOTA", serie}, {"DTDOC", DtHr(2012, 7, dia)},
                      {"DHMOV", QDateTime(QDate(2012, 7, dia), QTime(10, 0))}, {"ENTSAI", entsai},
                      {"EMPPARC", "P"}, {"CODPARC", 5}, {"UFORIGEM", "SP"}, {"UFDESTINO", "SP"}, {"CODCFO", cfop},
                      {"CODMODDOC", modelo}, {"CODTRIB", cst}, {"BASEICMS", base}, {"ALIQICMS", aliq},
                      {"VLRICMS", icms}, {"VLRCTB", vlrctb}});
  }
  // A consumer note of model 02 with one item of product `prod`.
  void NotaConsumidor(qint64 nunota, const char* serie, int numnota, int prod, double qtd, double valor) {
    // `valor` is the unit price. Note, item and book row have to agree for the expected lines to
    // hold: 2 units at 10 give a note of 20, a book value of 20 and an ICMS of 3.60.
    Nota(nunota, 200, "V", {{"CODPARC", 5}, {"NUMNOTA", numnota}, {"SERIENOTA", serie}, {"STATUSNOTA", "L"},
                            {"DTNEG", Dt(2012, 7, 5)}, {"VLRNOTA", qtd * valor}});
    Item(nunota, 1, prod, qtd, valor, {{"CODCFO", 5102}, {"CODTRIB", 0}, {"SEQUENCIAFISCAL", 0}});
    const double total = qtd * valor;
    Livro(nunota, 1, "E", "S", 2, serie, numnota, 5, 0, 5102, 18, total, total * 0.18, total);
  }

  // `ajuste` runs after Configura because it edits the record entries that call sets up. A new
  // writer is made for each run, so counters and errors start again from nothing.
  QStringList Bloco(const QStringList& regs, const ParametrosDocumentos& p = {},
                    std::function<void(ConfiguracaoEFD&)> ajuste = {}) {
    ConfiguracaoEFD cfg;
    cfg.Configura(regs);
    if (ajuste) ajuste(cfg);
    w = std::make_unique<EscritorEFD>(cfg, 5);
    DocumentosEFD d(*dm, dm->dba, *w, 1, QDate(2012, 7, 1), QDate(2012, 7, 31), " TODAS", p);
    d.GeraBloco("C");
    QStringList l = w->Linhas();
    // A line begins with a bar and the block letter, so characters 2 to 4 hold the record's
    // number. Opening and closing records are dropped to leave the documents alone.
    l.removeIf([](const QString& s) { return s.mid(2, 3) == "001" || s.mid(2, 3) == "990"; });
    return l;
  }
  // The writer of the last Bloco call. The next call replaces it, so its counters and errors have
  // to be read before that.
  std::unique_ptr<EscritorEFD> w;
};

// The same notes feed two views: C300 sums them by series and day, C350 writes them one by one.
// Series 1 adds 10 and 20 to 30,00, while C350 keeps 15 and 18 apart.
TEST_P(EfdCupons, ConsumerNotesBySeriesAndOneByOne) {
  // With empty books nothing may be written, not even a C300 of zeros, and the counter stays at
  // zero.
  EXPECT_TRUE(Bloco({"C300", "C310", "C320", "C321", "C350", "C370", "C390"}).isEmpty());
  EXPECT_EQ(w->Contador("C300"), 0);
  NotaConsumidor(501, "1", 15, 10, 1, 10);
  NotaConsumidor(503, "1", 18, 10, 2, 10);
  NotaConsumidor(506, "ABC", 40, 11, 1, 10);
  // Number 12 cancelled (also in the cancellation table with 20), an
  // entry numbered 5 whose direction is not configured, a financial
  // document of another series.
  Livro(-502, 0, "C", "S", 2, "1", 12, 5, 0, 0, 0, 0, 0, 0);
  Livro(504, 1, "E", "E", 2, "1", 5, 5, 0, 1102, 18, 10, 1.8, 10);
  Livro(7001, 0, "F", "S", 2, "F", 30, 6, 90, 5949, 0, 0, 0, 50);
  // Number 12 stands in the book and in the cancellation table but gives one C310. Number 20 is
  // known from the table alone and is listed too, without widening the C300 range of 12 to 18.
  for (int n : {12, 20})
    Insere("TGFCAN", {{"NUMNOTA", n}, {"CODEMP", 1}, {"SERIENOTA", "1"}, {"DTNEG", DtHr(2012, 7, 5)},
                      {"NUNOTA", 900 + n}, {"CODMODDOC", 2}});
  // Stored with 13 digits and expected unchanged in C350, with no zero put in front.
  const QString cnpj = "1234567000100";
  EXPECT_EQ(S(Bloco({"C300", "C310", "C320", "C321", "C350", "C370", "C390"}, {},
                    [](ConfiguracaoEFD& c) {
                      // Switching entries off for both parent records is what keeps note 504 out.
                      // Otherwise its number 5 would belong to series 1 as well.
                      c.registros["C300"].entrada = false;
                      c.registros["C350"].entrada = false;
                    })),
            S({"|C300|02|1||12|18|05072012|30,00|0,00|0,00||", "|C310|12|", "|C310|20|",
               "|C320|000|5102|18,00|30,00|30,00|5,40|0,00||",
               "|C321|10|3,000|UN|30,00|0,00|30,00|5,40|0,00|0,00|",
               "|C300|02|ABC||40|40|05072012|10,00|0,00|0,00||",
               "|C320|000|5102|18,00|10,00|10,00|1,80|0,00||",
               "|C321|11|1,000|PC|10,00|0,00|10,00|1,80|0,00|0,00|",
               "|C300|02|F||30|30|06072012|50,00|0,00|0,00||",
               "|C350|1||12|05072012|" + cnpj + "|0,00|0,00|0,00|0,00|0,00||",
               "|C350|1||15|05072012|" + cnpj + "|10,00|10,00|0,00|0,00|0,00||", "|C370|1|10|1,000|UN|10,00|0,00|",
               "|C390|000|5102|18,00|10,00|10,00|1,80|0,00||",
               "|C350|1||18|05072012|" + cnpj + "|20,00|20,00|0,00|0,00|0,00||", "|C370|1|10|2,000|UN|20,00|0,00|",
               "|C390|000|5102|18,00|20,00|20,00|3,60|0,00||",
               "|C350|AB||40|05072012|" + cnpj + "|10,00|10,00|0,00|0,00|0,00||", "|C370|1|11|1,000|PC|10,00|0,00|",
               "|C390|000|5102|18,00|10,00|10,00|1,80|0,00||",
               "|C350|F||30|06072012|" + cnpj + "|50,00|50,00|0,00|0,00|0,00||"}));
  // Three series make three C300. C350 has five because the cancelled number 12 and the financial
  // document 30 get a line too, though neither has items for C370.
  const QMap<QString, int> contagem{{"C300", 3}, {"C310", 2}, {"C320", 2}, {"C321", 2},
                                     {"C350", 5}, {"C370", 3}, {"C390", 3}};
  for (auto it = contagem.cbegin(); it != contagem.cend(); ++it)
    EXPECT_EQ(w->Contador(it.key()), it.value()) << it.key().toStdString();
  // The cut series is listed for the clerk.
  EXPECT_EQ(w->ListagemErros().mid(3), QStringList({"REGISTRO: C350    NUNOTA: 506    MENSAGEM: Série ABC com mais "
                                                    "de 2 caracteres: escrita como AB."}));
}

// The printers' reductions: printer 1 with two reductions (the first with a
// coupon at 17 %, a cancelled item, a substituted item with an interstate
// CFOP, a coupon cancelled whole and an item of CST 20), printer 2 with a
// reduction without coupons.
class EfdCuponsReducoes : public EfdCupons {
 protected:
  void SetUp() override {
    EfdCupons::SetUp();
    // With the module registered, a rate the printer lacks can be added to TGFTIE during the run.
    // One test below clears it again to see the other path.
    paf::RegistraDmReducaoZ();
    TOP(300, "V", {{"ATUALLIVFIS", "S"}});
    Insere("TGFMAQ", {{"CODMAQ", 1}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROSERIE", "BE0001"}, {"MODELO", "MP-4000"},
                      {"NROCAIXA", 3}});
    // Printer 2 has no coupons, and its C400 is expected with cash register 0, not with the 4
    // stored here.
    Insere("TGFMAQ", {{"CODMAQ", 2}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROSERIE", "EL0002"}, {"MODELO", "IF-2"},
                      {"NROCAIXA", 4}});
    // `contz` is the key between the tables: the reduction's number here, the book row's document
    // number, and the NROREDZ by which a coupon names its reduction.
    struct Z {
      int nuecf, codmaq, contz, dia, coo;
      double totfim;
    } zs[] = {{9001, 1, 10, 5, 500, 1000}, {9002, 1, 11, 6, 520, 1050}, {9003, 2, 4, 6, 80, 300}};
    for (const Z& z : zs) {
      Insere("TGFECF", {{"NUECF", z.nuecf}, {"CODEMP", 1}, {"CODMAQ", z.codmaq}, {"CONTZ", z.contz},
                        {"CONTREINICIO", z.codmaq == 1 ? 1 : 0}, {"COOREDZ", z.coo}, {"TOTFIM", z.totfim}});
      Livro(z.nuecf, 1, "Z", "S", 2, "CF", z.contz, z.dia, 0, 5102, 17, 10, 1.7, 10);
    }
    auto iec = [&](int nuecf, int seq, const char* trib, double valor) {
      Insere("TGFIEC", {{"NUECF", nuecf}, {"SEQUENCIA", seq}, {"TRIBUTACAO", trib}, {"VLRACUM", valor}});
    };
    // The 25 equals the cancelled item of 10 plus the coupon of 15 cancelled whole, both stored
    // further down.
    iec(9001, 1, "Can-T", 25);
    iec(9001, 2, "OPNF", 5);
    // The second reduction brings its own name for 17 %. Coupon 605 must therefore land in 05T1700
    // and not in the index registered for the first one.
    iec(9002, 1, "05T1700", 50);
    // Stored as DESC, written to the file as DT.
    iec(9003, 1, "DESC", 2);
    // One coupon with a single item of product 10 on printer 1. `extra` is inserted last, so it
    // can add or replace header fields.
    auto cupom = [&](qint64 nunota, int numnota, int contz, int dia, double valor, int codtrib, int cfop,
                     double aliq, const QVariantMap& extra = {}) {
      QVariantMap c{{"NUMNOTA", numnota}, {"SERIENOTA", "CF"}, {"STATUSNOTA", "L"}, {"DTNEG", DtHr(2012, 7, dia)},
                    {"VLRNOTA", valor},   {"CODMAQ", 1},       {"NROREDZ", contz},  {"NROCAIXA", 3}};
      c.insert(extra);
      Nota(nunota, 300, "V", c);
      Item(nunota, 1, 10, 1, valor, {{"CODCFO", cfop}, {"CODTRIB", codtrib}, {"ALIQICMS", aliq}});
    };
    cupom(601, 100, 10, 5, 10, 0, 5102, 17, {{"CPFCNPJADQUIRENTE", "11122233344"}, {"NOMEADQUIRENTE", "Maria"}});
    Insere("TGFITE_EXC", {{"NUNOTA", 601}, {"SEQUENCIA", 2}, {"CODPROD", 10}, {"USOPROD", "R"}, {"QTDNEG", 1},
                          {"VLRTOT", 10}, {"CODTRIB", 0}, {"ALIQICMS", 17}});
    cupom(602, 101, 10, 5, 20, 60, 6102, 0);
    // A coupon cancelled whole lives in three tables: the cancellation, the removed header and the
    // removed item. It gives a C460 of situation 02 with its number and no amounts.
    Insere("TGFCAN", {{"NUMNOTA", 102}, {"CODEMP", 1}, {"SERIENOTA", "CF"}, {"DTNEG", DtHr(2012, 7, 5)},
                      {"NUNOTA", 603}, {"CODMODDOC", 2}, {"CODMAQ", 1}, {"NROREDZ", 10}, {"VLRNOTA", 15}});
    Insere("TGFCAB_EXC", {{"NUNOTA", 603}, {"TIPMOV", "V"}, {"CODTIPOPER", 300}, {"DHTIPOPER", DtHr(2020, 1, 1)}});
    Insere("TGFITE_EXC", {{"NUNOTA", 603}, {"SEQUENCIA", 1}, {"CODPROD", 10}, {"USOPROD", "R"}, {"QTDNEG", 1},
                          {"VLRTOT", 15}, {"CODTRIB", 0}, {"ALIQICMS", 17}});
    cupom(604, 103, 10, 5, 30, 20, 5102, 17);
    cupom(605, 104, 11, 6, 50, 0, 5102, 17);
  }
  // C495 is left out here; the profile B test adds it.
  static QStringList Registros() {
    return {"C400", "C405", "C410", "C420", "C425", "C460", "C470", "C490"};
  }
  // The fixture stores no index, so this count is what the run itself registered.
  int IndicesTGFTIE() { return dm->dba.SelectValue("SELECT COUNT(*) FROM TGFTIE WHERE CODMAQ = 1").toInt(); }
};

// First reduction: coupons 601 and 604 give 10 + 30 = 40,00 under 01T1700, coupon 602 gives 20,00
// under F1, and Can-T adds 25,00, together the 85,00 of C405. OPNF is written but not summed.
TEST_P(EfdCuponsReducoes, ReductionsCouponsAndTotals) {
  EXPECT_EQ(S(Bloco(Registros())),
            S({"|C400|2D|MP-4000|BE0001|3|", "|C405|05072012|1|10|500|1000,00|85,00|",
               "|C420|01T1700|40,00|1|Alíquota 17,00|", "|C425|10|2,000|UN|40,00|0,00|0,00|",
               "|C420|F1|20,00|||", "|C425|10|1,000|UN|20,00|0,00|0,00|", "|C420|Can-T|25,00|||",
               "|C420|OPNF|5,00|||",
               "|C460|2D|00|100|05072012|10,00|0,00|0,00|11122233344|Maria|",
               "|C470|10|1,000|0,000|UN|10,00|000|5102|17,00|0,00|0,00|",
               "|C460|2D|00|101|05072012|20,00|0,00|0,00|||",
               "|C470|10|1,000|0,000|UN|20,00|060|5405|0,00|0,00|0,00|", "|C460|2D|02|102|||||||",
               "|C460|2D|00|103|05072012|30,00|0,00|0,00|||",
               "|C470|10|1,000|0,000|UN|30,00|020|5102|17,00|0,00|0,00|",
               "|C490|000|5102|17|10,00|10,00|1,70||", "|C490|020|5102|17|30,00|30,00|5,10||",
               "|C490|060|5405|0|20,00|0,00|0,00||",
               // The second reduction names its 17 % totalizer itself.
               "|C405|06072012|1|11|520|1050,00|50,00|", "|C420|05T1700|50,00|5|Alíquota 17,00|",
               "|C425|10|1,000|UN|50,00|0,00|0,00|", "|C460|2D|00|104|06072012|50,00|0,00|0,00|||",
               "|C470|10|1,000|0,000|UN|50,00|000|5102|17,00|0,00|0,00|", "|C490|000|5102|17|50,00|50,00|8,50||",
               "|C400|2D|IF-2|EL0002|0|", "|C405|06072012|0|4|80|300,00|2,00|", "|C420|DT|2,00|||"}));
  // The 17 % the printer lacked was registered once, as its first index.
  EXPECT_EQ(IndicesTGFTIE(), 1);
  EXPECT_EQ(dm->dba.SelectValue("SELECT INDTRIB FROM TGFTIE WHERE CODMAQ = 1").toInt(), 1);
  EXPECT_EQ(w->Contador("C400"), 2);
  EXPECT_EQ(w->Contador("C405"), 3);
  // Four in the first reduction (01T1700, F1, Can-T, OPNF) and one in each of the other two.
  EXPECT_EQ(w->Contador("C420"), 6);
  EXPECT_EQ(w->Contador("C425"), 3);
  // The cancelled coupon has a C460 but no C470, hence five here against four below.
  EXPECT_EQ(w->Contador("C460"), 5);
  EXPECT_EQ(w->Contador("C470"), 4);
  EXPECT_EQ(w->Contador("C490"), 4);
  // The interstate CFOP rewritten for the file only and listed.
  EXPECT_EQ(dm->dba.SelectValue("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 602").toInt(), 6102);
  EXPECT_TRUE(w->ListagemErros().join("\n").contains("CFOP 6102 do cupom escrito como 5405."));
}

TEST_P(EfdCuponsReducoes, UnnamedTotalizerIsListedNotWritten) {
  // Without the module that registers rates, a taxed item at 12 % has no
  // totalizer: "***", listed, forming no C420 and adding nothing.
  RegistroDmReducaoZ::Registra({});
  // The printer's own name covers 17 %, so an item at 12 % finds nothing to match.
  Exec("UPDATE TGFITE SET ALIQICMS = 12 WHERE NUNOTA = 605");
  const QStringList l = Bloco(Registros());
  for (const QString& s : l) EXPECT_FALSE(s.contains("***")) << s.toStdString();
  // The 50,00 of the unnamed item is missing from the gross sale, which falls to 0,00, yet the
  // coupon item itself is still written with its 12 %.
  EXPECT_TRUE(l.contains("|C405|06072012|1|11|520|1050,00|0,00|")) << S(l);
  EXPECT_TRUE(l.contains("|C470|10|1,000|0,000|UN|50,00|000|5102|12,00|0,00|0,00|")) << S(l);
  EXPECT_TRUE(w->ListagemErros().join("\n").contains(
      "REGISTRO: C460    NUNOTA: 605    SEQUENCIA: 1    ORIGEM: Z    MENSAGEM:  TABELAS: TGFCAB e TGFITE   Nome do "
      "Totalizador COD_TOT_PAR do C420 ficou com \"***\":   ALIQ.NORMAL: 12,00   ALIQ.REDUZ.: 12,00   ALIQ.ISS.: 0,00"
      "   CODTRIB PROD.: 0   CODTRIB ISS: 0"))
      << w->ListagemErros().join("\n").toStdString();
  EXPECT_EQ(IndicesTGFTIE(), 0);
}

// The detail records stay out although they are configured, and the gross sale reads 0,00 where
// the run without this profile has 85,00. C490 keeps its four lines.
TEST_P(EfdCuponsReducoes, ProfileBSummarisesTheMonth) {
  ParametrosDocumentos p;
  p.perfilEFD = "B";
  const QStringList l = Bloco(Registros() + QStringList{"C495"}, p);
  for (const QString& s : l)
    for (const char* r : {"C420", "C425", "C460", "C470"}) EXPECT_FALSE(s.startsWith(QStringLiteral("|%1|").arg(r)));
  EXPECT_TRUE(l.contains("|C405|05072012|1|10|500|1000,00|0,00|")) << S(l);
  EXPECT_EQ(l.filter("|C490|").size(), 4) << S(l);
  // C495 groups the month by product and rate. Coupon 602 stands alone at 0 %; 601, 604 and 605
  // give 10 + 30 + 50 = 90,00 at 17 %, an ICMS of 15,30.
  EXPECT_EQ(l.filter("|C495|"),
            QStringList({"|C495|0,00|10|1,000|0,000|UN|20,00|0,00|0,00|0,00|20,00|0,00|0,00|0,00|0,00|",
                         "|C495|17,00|10|3,000|0,000|UN|90,00|0,00|0,00|0,00|90,00|15,30|0,00|0,00|0,00|"}));
}

TEST_P(EfdCuponsReducoes, CardTitleWithoutAdministratorStopsTheFile) {
  // A card title whose administrator is partner 0, that is, none. Its code 7 is what the message
  // lists at the end.
  Insere("TGFTIT", {{"CODTIPTIT", 7}, {"DESCRTIPTIT", "Cartão"}, {"FASTUSA", "S"}, {"SUBTIPOVENDA", "7"},
                    {"CODPARCTEF", 0}, {"ATIVO", "S"}});
  try {
    Bloco(Registros());
    // Reached when Bloco raises nothing, so a missing check fails the test instead of passing in
    // silence.
    FAIL() << "sem erro";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("Conforme determinação da SRF, as transações realizadas com cartão de crédito/débito "
                             "devem constar as informações da administradora do cartão.\r\nPara os tipos de títulos "
                             "abaixo, preencha o campo \"Parc.Administradora\" para cartão de crédito/débito.\r\n\r\n7"));
  }
}

TEST_P(EfdCupons, UtilityBills) {
  auto conta = [&](qint64 nunota, int modelo, int numnota, double valor, const QVariantMap& extra) {
    QVariantMap c{{"CODPARC", 5}, {"NUMNOTA", numnota}, {"SERIENOTA", "1"}, {"STATUSNOTA", "L"},
                  {"DTNEG", Dt(2012, 7, 5)}, {"VLRNOTA", valor}};
    c.insert(extra);
    Nota(nunota, 100, "C", c);
  };
  conta(801, 6, 321, 100, {{"TPLIGACAO", 1}, {"CODGRUPOTENSAO", "03"}, {"CLASCONS", "01"}});
  // Two book rows of one bill with the same tax code, CFOP and rate become one C590: 60 + 40 =
  // 100,00 and 15 + 10 = 25,00.
  Livro(801, 1, "E", "E", 6, "1", 321, 5, 0, 1252, 25, 60, 15, 60);
  Livro(801, 2, "E", "E", 6, "1", 321, 5, 0, 1252, 25, 40, 10, 40);
  // This bill of model 28 has a connection type, yet the last two fields of its C500 are expected
  // empty. The model 06 bill fills them with 1 and 03.
  conta(802, 28, 322, 50, {{"TPLIGACAO", 2}, {"CLASCONS", "02"}});
  Livro(802, 1, "E", "E", 28, "1", 322, 5, 0, 1253, 12, 50, 6, 50);
  conta(803, 29, 323, 20, {});
  Livro(803, 1, "E", "E", 29, "1", 323, 5, 0, 1253, 0, 0, 0, 20);
  // A financial document has no note behind it. Its C500 takes the 30,00 from the book value and
  // leaves the consumption class empty.
  Livro(7002, 0, "F", "E", 6, "1", 324, 5, 90, 1253, 0, 0, 0, 30);
  const QStringList regs{"C500", "C590"};
  EXPECT_EQ(S(Bloco(regs)),
            S({"|C500|0|1|000000005|06|00|1||01|000000321|05072012|05072012|100,00|0,00|100,00|0,00|0,00|0,00|100,00|"
               "25,00|0,00|0,00||0,00|0,00|1|03|",
               "|C590|000|1252|25,00|100,00|100,00|25,00|0,00|0,00|0,00||",
               "|C500|0|1|000000005|28|00|1||02|000000322|05072012|05072012|50,00|0,00|50,00|0,00|0,00|0,00|50,00|"
               "6,00|0,00|0,00||0,00|0,00|||",
               "|C590|000|1253|12,00|50,00|50,00|6,00|0,00|0,00|0,00||",
               "|C500|0|1|000000005|06|00|1|||000000324|05072012|05072012|30,00|0,00|30,00|0,00|0,00|0,00|0,00|0,00|"
               "0,00|0,00||0,00|0,00|||",
               "|C590|090|1253|0,00|30,00|0,00|0,00|0,00|0,00|0,00||"}));
  // Bills 801, 802 and the financial document 7002. The water bill 803 is reported in the listing
  // instead of being written.
  EXPECT_EQ(w->Contador("C500"), 3);
  EXPECT_EQ(w->Contador("C590"), 3);
  EXPECT_TRUE(w->ListagemErros().join("\n").contains("Conta de água (modelo 29) número 323 não gera o registro C500."));
  // Exits only: the entry bills are left out.
  EXPECT_TRUE(Bloco(regs, {}, [](ConfiguracaoEFD& c) {
                for (const char* r : {"C500", "C590"}) c.registros[r].entrada = false;
              }).isEmpty());
}

// TEST_P cases run through an instantiation of their suite, so each fixture needs its own line
// here.
DV_DB_TEST_SUITE(EfdCupons);
DV_DB_TEST_SUITE(EfdCuponsReducoes);

}  // namespace cuponsEFD_test
