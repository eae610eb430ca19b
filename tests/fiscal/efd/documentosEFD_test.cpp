// The documents of the digital fiscal book file: the rules of a document and
// an item as plain functions, then blocks C and D built from book rows,
// notes and items in the database, line by line against hand-worked lines.
#include <gtest/gtest.h>

#include "base/servicos/IDmSuvinil.h"
#include "fiscal/efd/documentos.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "tests/notes/MotorNotasTest.h"

namespace documentosEFD_test {

using namespace efd;
using num::Decimal;

// Both overloads turn Qt text into std::string, which gtest can print when a comparison fails.
std::string S(const QString& s) { return s.toStdString(); }
std::string S(const QStringList& l) { return l.join("\n").toStdString(); }

// The literal must be a number DeTexto accepts, as its result is dereferenced without a check.
Decimal D(const char* texto) { return *Decimal::DeTexto(QString::fromLatin1(texto)); }

// ---- rules without a database ------------------------------------------------------

TEST(EfdDocumentosRegras, SituationOfTheDocument) {
  // The rows fix the precedence. Denied wins over a cancelled origin; CFOPs 5929, 6929, 1604 and
  // 2604 give "08", the last two even on a complement; after that a complement gives "06", whether
  // told by origin A or by the flag.
  struct Caso {
    const char *origem, *status, *complemento;
    int cfop;
    const char* esperado;
  } casos[] = {
      {"E", "D", "N", 5102, "04"},  // denied, whatever the origin
      {"C", "D", "N", 5102, "04"},  {"C", "", "N", 5102, "02"},  {"A", "", "N", 5102, "06"},
      {"E", "", "N", 5929, "08"},   {"E", "", "N", 6929, "08"},  {"E", "", "N", 5102, "00"},
      {"E", "", "A", 1604, "08"},   {"E", "", "A", 2604, "08"},  {"E", "", "A", 1102, "06"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(SituacaoDocumento(c.origem, c.status, c.complemento, c.cfop), c.esperado)
        << c.origem << " " << c.status << " " << c.complemento << " " << c.cfop;
}

TEST(EfdDocumentosRegras, IndicatorsFollowTheLayout) {
  // Freight: the codes changed with layout index 4.
  for (const auto& [cif, antes, depois] : {std::tuple{"C", "1", "0"}, std::tuple{"T", "0", "2"},
                                            std::tuple{"S", "9", "9"}, std::tuple{"F", "2", "1"}}) {
    // Index 3 is the last with the old codes and index 4 the first with the new ones, so both
    // sides of the change are checked.
    EXPECT_EQ(IndicadorFrete(cif, 3), antes) << cif;
    EXPECT_EQ(IndicadorFrete(cif, 4), depois) << cif;
  }
  // Payment: without finance "9" up to index 4, "2" from 5.
  EXPECT_EQ(IndicadorPagamento(false, "", 4), "9");
  EXPECT_EQ(IndicadorPagamento(false, "", 5), "2");
  // With finance, "1" becomes "0" and "2" becomes "1". The layout matters for the case without
  // finance above.
  EXPECT_EQ(IndicadorPagamento(true, "1", 5), "0");
  EXPECT_EQ(IndicadorPagamento(true, "2", 5), "1");
  // Issuer: exits are the company's; a transfer's entry side is a partner's.
  EXPECT_EQ(IndicadorEmitente("S", "P", "V", "S"), "0");
  EXPECT_EQ(IndicadorEmitente("E", "V", "T", "A"), "1");
  // An entry can still be the company's own document: the arguments D, D and E give "0", where the
  // purchase below gives "1".
  EXPECT_EQ(IndicadorEmitente("E", "D", "D", "E"), "0");
  EXPECT_EQ(IndicadorEmitente("E", "P", "C", "E"), "1");
  // The entry side of a transfer is the exception, answered with "N"; its exit side gets "S".
  EXPECT_EQ(SequenciaPositiva("E", "T"), "N");
  EXPECT_EQ(SequenciaPositiva("S", "T"), "S");
  // D100: financial documents and entries, then the parties.
  EXPECT_EQ(IndicadorFreteD100("F", "S", 1, 2, 3, D("10"), 4), "2");
  // For a financial document the parties do not count, only the layout: "2" up to index 4, "1"
  // from 5.
  EXPECT_EQ(IndicadorFreteD100("F", "S", 1, 2, 3, D("10"), 5), "1");
  // A zero value is decided before the parties are looked at and gives "9".
  EXPECT_EQ(IndicadorFreteD100("E", "S", 1, 2, 3, D("0"), 5), "9");
  // The payer is the third party number. It matches the first here and the second in the next
  // line, and both give "1"; when it matches neither, the answer is "2".
  EXPECT_EQ(IndicadorFreteD100("E", "S", 3, 2, 3, D("10"), 5), "1");
  EXPECT_EQ(IndicadorFreteD100("E", "S", 1, 3, 3, D("10"), 4), "1");
  EXPECT_EQ(IndicadorFreteD100("E", "S", 1, 2, 3, D("10"), 5), "2");
}

TEST(EfdDocumentosRegras, AdjustmentClassesAndSmallRules) {
  // The expected number is a position in the eight totals that TotaisAjusteC197 returns, or -1 for
  // a code that feeds none of them. It depends on the characters after the state, and a text too
  // short to hold them, such as "SP1", must give -1 as well.
  const QList<QPair<const char*, int>> casos{{"SP10000001", 0}, {"SP23000001", 0}, {"SP40000001", 1},
                                             {"SP60000001", 2}, {"SP72000001", 3}, {"SP01000001", 4},
                                             {"SP51000001", 5}, {"SP61000001", 6}, {"SP71000001", 7},
                                             {"SP62000001", -1}, {"SP82000001", -1}, {"SP1", -1}};
  for (const auto& c : casos) EXPECT_EQ(ClasseAjuste(c.first), c.second) << c.first;
  EXPECT_TRUE(CFOPDevolucaoST(1411));
  EXPECT_FALSE(CFOPDevolucaoST(1102));
  // The exit's first digit drops by four: 5102 becomes 1102 and 6949 becomes 2949. Old three-digit
  // codes follow the same rule, 512 becoming 112.
  EXPECT_EQ(CFOPEntrada(5102), 1102);
  EXPECT_EQ(CFOPEntrada(6949), 2949);
  EXPECT_EQ(CFOPEntrada(512), 112);
  // Origin and tax code are put together, the code filled to two digits and an empty origin read
  // as 0. A third argument other than zero replaces both: "2" and "10" would give 210, but 102 is
  // returned.
  EXPECT_EQ(CstIcms("0", "60", 0), "060");
  EXPECT_EQ(CstIcms("", "0", 0), "000");
  EXPECT_EQ(CstIcms("2", "10", 102), "102");
  EXPECT_EQ(ReducaoBase(D("100"), D("60")), D("40"));
  // A base equal to the value means no reduction, so the result is zero.
  EXPECT_EQ(ReducaoBase(D("100"), D("100")), Decimal());
}

TEST(EfdDocumentosRegras, HeaderDiscountSpreadOverItems) {
  // 10,00 over three items of 10,00: shares of 3,33 and the cent left over
  // goes to the first item.
  const QVector<Decimal> valores{D("10"), D("10"), D("10")};
  // Each share is 10 × 10 / 30, cut to 3.33. Three of them make 9.99, and the 0.01 missing from
  // the 10.00 is returned here.
  Decimal resto = RestoDescontoRateio(valores, D("30"), D("10"));
  EXPECT_EQ(resto, D("0.01"));
  QStringList partes;
  for (int i = 0; i < 3; ++i) {
    // A new item for each turn, so nothing calculated for one can reach the next.
    ItemValores it;
    it.vlrtot = D("10");
    it.baseLivro = D("10");
    it.aliquotaLivro = D("18");
    // `resto` is handed over to be changed: the first call adds the cent to its share and leaves
    // zero for the others. The result depends on the items being passed in the document's order.
    partes << ValoresItem(it, false, false, D("10"), D("30"), resto).parte.Texto(2);
  }
  // The three shares add up to 10.00 exactly, which is what the rest is for.
  EXPECT_EQ(partes, QStringList({"3.34", "3.33", "3.33"}));
  EXPECT_TRUE(resto.Zero());

  // A negative discount is added to the value; CST 60 carries no base.
  ItemValores negativo;
  negativo.vlrtot = D("50");
  // A discount of -2 acts as a surcharge: the value grows from 50 to 52 and the discount column
  // becomes zero.
  negativo.vlrdesc = D("-2");
  // The book offers a base of 50 and a rate of 18 for this item, and the code alone sets both to
  // zero.
  negativo.codtrib = 60;
  negativo.baseLivro = D("50");
  negativo.aliquotaLivro = D("18");
  Decimal semResto;
  const ValoresCalculados v = ValoresItem(negativo, false, false, Decimal(), Decimal(), semResto);
  EXPECT_EQ(v.valor, D("52"));
  EXPECT_EQ(v.desconto, Decimal());
  EXPECT_EQ(v.base, Decimal());
  EXPECT_EQ(v.aliquota, Decimal());
  // The net item value of an NF-e moves the discount into the value.
  ItemValores liquido;
  liquido.vlrtot = D("50");
  liquido.vlrdesc = D("5");
  // The third argument asks for the net value: 50 less 5 is shown as 45 and the discount column is
  // emptied, so the 5 is not taken off twice.
  const ValoresCalculados l = ValoresItem(liquido, false, true, Decimal(), Decimal(), semResto);
  EXPECT_EQ(l.valor, D("45"));
  EXPECT_EQ(l.desconto, Decimal());
}

// ---- blocks from the database -------------------------------------------------------

const QString kChave = QStringLiteral("35120712345678000195550010000001231000001230");

// Fixture for blocks C and D. NotaLivro stores a note with its items and matching book rows, Bloco
// runs the generator for July 2012, and `w` and `ajustes` keep what that run left behind.
class EfdDocumentos : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    // Company and partner 5 sit in different states, so movements between them are interstate and
    // the place codes of block D show which side was written.
    Insere("TSICID", {{"CODCID", 1}, {"NOMECID", "SAO PAULO"}, {"UF", 35}, {"CODMUNFIS", 3550308}});
    Insere("TSICID", {{"CODCID", 2}, {"NOMECID", "RIO DE JANEIRO"}, {"UF", 33}, {"CODMUNFIS", 3304557}});
    // Partner 9 stands for the company itself. Block D takes its CNPJ and city as the sender when
    // the note names none.
    Exec("UPDATE TSIEMP SET CODCID = 1, CODPARC = 9 WHERE CODEMP = 1");
    // The base fixture's settings row is removed first, so that the insert below replaces it
    // instead of adding a second one for the company.
    Exec("DELETE FROM TGFEMP WHERE CODEMP = 1");
    // The fixture's book rows are written one per item.
    Insere("TGFEMP", {{"CODEMP", 1}, {"NFE", "S"}, {"LIVRO1PARA1TGFITE", "S"}});
    // This CNPJ has 13 digits on purpose: D160 fills it to 14 with a zero, while D161 writes it as
    // stored.
    Parceiro(5, {{"TIPPESSOA", "J"}, {"CGC_CPF", "1234567000100"}, {"IDENTINSCESTAD", "123"}, {"CODCID", 2}});
    // A state registration of ISENTO leaves that field empty in D160.
    Parceiro(9, {{"TIPPESSOA", "J"}, {"CGC_CPF", "12345678000195"}, {"IDENTINSCESTAD", "ISENTO"}, {"CODCID", 1}});
    Produto(10, {{"CODVOL", "UN"}, {"ORIGPROD", "0"}});
    // The purchase operation creates finance and the sale does not. This is why C100 shows payment
    // indicator 1 on these entries and 2 on these exits at layout index 5.
    TOP(100, "C", {{"ATUALLIVFIS", "E"}, {"BASENUMERACAO", "P"}, {"ATUALFIN", 1}});
    TOP(200, "V", {{"ATUALLIVFIS", "S"}, {"BASENUMERACAO", "V"}, {"ATUALFIN", 0}});
  }

  // A note of July 2012 with its book rows, one per item (CFOP, CST, base,
  // rate, ICMS and book value of each).
  struct ItemNota {
    // One item together with its book row. The plain fields go to both; `extraItem` and
    // `extraLivro` change one side alone, which is how tests make item and book disagree.
    int sequencia;
    double valor;
    int cfop = 1102;
    int cst = 0;
    double base = 0, aliquota = 0, icms = 0, vlrctb = 0;
    QVariantMap extraItem = {}, extraLivro = {};
  };
  // Stores the header, then an item and a book row for each entry of the list. An "E" picks
  // operation 100 and the route RJ to SP; other values pick sale 200 and the opposite route.
  void NotaLivro(qint64 nunota, const char* entsai, int codmod, int numnota, const QVariantMap& cabecalho,
                 const QList<ItemNota>& itens, const QVariantMap& livro = {}) {
    const bool entrada = QString::fromLatin1(entsai) == "E";
    QVariantMap c{{"CODPARC", 5}, {"NUMNOTA", numnota}, {"SERIENOTA", "1"}, {"DTNEG", Dt(2012, 7, 5)},
                  {"STATUSNOTA", "L"}, {"CIF_FOB", "F"}};
    // Inserted after the defaults because QMap's insert replaces the value of a key already
    // present; the other way round the caller's fields would be lost.
    c.insert(cabecalho);
    Nota(nunota, entrada ? 100 : 200, entrada ? "C" : "V", c);
    for (const ItemNota& i : itens) {
      // A fiscal sequence of 0 leaves the numbering of C170 to the generator. Tests that need
      // fixed numbers override it.
      QVariantMap e{{"CODCFO", i.cfop}, {"CODTRIB", i.cst}, {"BASEICMS", i.base}, {"ALIQICMS", i.aliquota},
                    {"VLRICMS", i.icms}, {"ATUALESTOQUE", 1}, {"SEQUENCIAFISCAL", 0}};
      e.insert(i.extraItem);
      // Product 10 and quantity 1 are defaults; CODPROD and QTDNEG in `extraItem` take their
      // place.
      Item(nunota, i.sequencia, 10, 1, i.valor, e);
      // The movement is dated one day after the document, so the two dates of C100 and D100 can be
      // told apart: 05072012 and 06072012.
      QVariantMap l{{"NUNOTA", nunota}, {"SEQUENCIA", i.sequencia}, {"ORIGEM", "E"}, {"CODEMP", 1},
                    {"NUMNOTA", numnota}, {"SERIENOTA", "1"}, {"DTDOC", DtHr(2012, 7, 5)},
                    {"DHMOV", QDateTime(QDate(2012, 7, 6), QTime(10, 0))}, {"ENTSAI", entsai}, {"EMPPARC", "P"},
                    {"CODPARC", 5}, {"UFORIGEM", entrada ? "RJ" : "SP"}, {"UFDESTINO", entrada ? "SP" : "RJ"},
                    {"CODCFO", i.cfop}, {"CODMODDOC", codmod}, {"CODTRIB", i.cst}, {"BASEICMS", i.base},
                    {"ALIQICMS", i.aliquota}, {"VLRICMS", i.icms}, {"VLRCTB", i.vlrctb}};
      // From the general to the particular: `livro` holds for every row of the note, and the
      // item's own `extraLivro` comes last and wins.
      l.insert(livro);
      l.insert(i.extraLivro);
      Insere("TGFLIV", l);
    }
  }
  // A tax row for one item. Tax 6 fills the PIS fields of C170 and tax 7 those of COFINS. `codinc`
  // allows a second row of the same tax on one item.
  void Imposto(qint64 nunota, int seq, int codimp, int cst, double aliquota, double base, double valor,
               int codinc = 0) {
    Insere("TGFDIN", {{"NUNOTA", nunota}, {"SEQUENCIA", seq}, {"CODIMP", codimp}, {"CODINC", codinc}, {"CST", cst},
                      {"ALIQUOTA", aliquota}, {"PERCVLR", "P"}, {"BASE", base}, {"BASERED", base}, {"VALOR", valor}});
  }

  // The default set covers the document, its items, the summary and the adjustments. Tests for
  // other records pass their own list, with the opening and closing records in it.
  ConfiguracaoEFD Configuracao(const QStringList& regs = {"C001", "C100", "C170", "C190", "C195", "C197", "C990"}) {
    ConfiguracaoEFD cfg;
    cfg.Configura(regs);
    return cfg;
  }
  // Built by hand instead of being read from the database, so these tests do not depend on system
  // parameters. The test on stock locations loads the real ones.
  ParametrosDocumentos Parametros() {
    ParametrosDocumentos p;
    p.ufEmpresa = "SP";
    p.nfeEmpresa = "S";
    return p;
  }
  // The block's lines (without the opening and closing records).
  QStringList Bloco(const QString& bloco, const ConfiguracaoEFD& cfg, int indice = 5,
                    std::optional<ParametrosDocumentos> p = std::nullopt) {
    // A new writer for each run, so counters, participants and errors belong to the last call
    // alone.
    w = std::make_unique<EscritorEFD>(cfg, indice);
    DocumentosEFD d(*dm, dm->dba, *w, 1, QDate(2012, 7, 1), QDate(2012, 7, 31), " TODAS", p ? *p : Parametros());
    d.GeraBloco(bloco);
    // Copied now, because the generator holding these totals ends with this function.
    ajustes = d.TotaisAjusteC197();
    QStringList l = w->Linhas();
    l.removeIf([](const QString& s) { return s.mid(2, 3) == "001" || s.mid(2, 3) == "990"; });
    return l;
  }
  // A run of n bars closes n empty fields; records that carry identification only end in one.
  static QString Vazios(int n) { return QString(n, QLatin1Char('|')); }

  std::unique_ptr<EscritorEFD> w;
  // One total for each class from 0 to 7 that ClasseAjuste can return.
  std::array<Decimal, 8> ajustes{};
};

// One purchase through all the default records. Each 10,00 item loses a third of the header
// discount, so C170 shows 3,34, 3,33 and 3,33, and the book values 6.67 + 6.67 + 6.66 come to the
// 20,00 of C190.
TEST_P(EfdDocumentos, PurchaseWithItemsSummaryAndAdjustments) {
  // The freight of 5 is marked with TIPFRETE "N", and the freight value of C100 is expected as
  // 0,00.
  NotaLivro(1001, "E", 55, 123,
            {{"VLRNOTA", 20}, {"VLRDESCTOT", 10}, {"VLRDESCTOTITEM", 0}, {"TIPFRETE", "N"}, {"VLRFRETE", 5}},
            {{1, 10, 1102, 0, 10, 18, 1.8, 6.67}, {2, 10, 1102, 0, 10, 18, 1.8, 6.67}, {3, 10, 1102, 0, 10, 18, 1.8, 6.66}},
            {{"CHAVENFE", kChave}});
  // Taxes are stored for item 1 alone. Items 2 and 3 have to show an empty situation code with
  // zero amounts, and C100 sums just the 0,17 and 0,76.
  Imposto(1001, 1, 6, 50, 1.65, 10, 0.17);
  Imposto(1001, 1, 7, 50, 7.6, 10, 0.76);
  // GERAREFD "O" sends the observation to the list behind C195. The tests with "I" find theirs
  // under C110 instead.
  Insere("TGFOBS", {{"CODOBSPADRAO", 7}, {"OBSERVACAO", "Obs 7"}, {"GERAREFD", "O"}});
  Insere("TGFAJD", {{"NUAJD", 1}, {"CODEMP", 1}, {"ORIGEM", "E"}, {"NUNOTA", 1001}, {"SEQUENCIA", 0},
                    {"CODOBSPADRAO", 7}, {"COMPOBSPADRAO", "Ajuste\r\nda nota"}, {"CODAJUSTE", "00000000"}});
  // This adjustment belongs to item 2, so C197 carries that item's product. The company's state is
  // put before the stored code, giving SP10000001, which is class 0.
  Insere("TGFAJD", {{"NUAJD", 2}, {"CODEMP", 1}, {"ORIGEM", "E"}, {"NUNOTA", 1001}, {"SEQUENCIA", 2},
                    {"CODOBSPADRAO", 7}, {"COMPOBSPADRAO", "Ajuste\r\nda nota"}, {"CODAJUSTE", "10000001"},
                    {"COMPAJUSTE", "Crédito"}, {"BASEICMS", 10}, {"ALIQICMS", 18}, {"VLRICMS", 1.8}});
  const QString pisCofins1 = "50|10,00|1,6500||0,0000|0,17|50|10,00|7,6000||0,0000|0,76||";
  const QString semPisCofins = "|0,00|0,0000||0,0000|0,00||0,00|0,0000||0,0000|0,00||";
  // Base and ICMS of C190 are three times 10,00 and 1,80. Its document value is 20,00 and not
  // 30,00, as it comes from the book values after the discount.
  EXPECT_EQ(S(Bloco("C", Configuracao())),
            S(QStringList({
                "|C100|0|1|000000005|55|00|1|123|" + kChave +
                    "|05072012|06072012|20,00|1|10,00|0,00|30,00|1|0,00|0,00|0,00|30,00|5,40|0,00|0,00|0,00|0,17|0,76|"
                    "0,00|0,00|",
                "|C170|1|10||1,00000|UN|10,00|3,34|0|000|1102|100|10,00|18,00|1,80|0,00|0,00|0,00|0|49||0,00|0,00|0,00|" +
                    pisCofins1,
                "|C170|2|10||1,00000|UN|10,00|3,33|0|000|1102|100|10,00|18,00|1,80|0,00|0,00|0,00|0|49||0,00|0,00|0,00|" +
                    semPisCofins,
                "|C170|3|10||1,00000|UN|10,00|3,33|0|000|1102|100|10,00|18,00|1,80|0,00|0,00|0,00|0|49||0,00|0,00|0,00|" +
                    semPisCofins,
                "|C190|000|1102|18,00|20,00|30,00|5,40|0,00|0,00|0,00|0,00||",
                "|C195|7|Ajusteda nota|",  // observation once, line breaks removed; 00000000 gives no adjustment
                "|C197|SP10000001|Crédito|10|10,00|18,00|1,80|0,00|",
            })));
  EXPECT_EQ(w->Contador("C170"), 3);
  EXPECT_EQ(w->Contador("C197"), 1);
  // The 1.80 of the single C197 has to arrive in class 0, the class ClasseAjuste gives to a code
  // beginning SP10.
  EXPECT_EQ(S(ajustes[0].Texto(2)), "1.80");
  // Partner and observation are handed on for the tables of block 0, each once although several
  // records refer to them.
  EXPECT_EQ(w->Participantes(), QVector<qint64>({5}));
  EXPECT_EQ(w->Observacoes(), QVector<qint64>({7}));
}

TEST_P(EfdDocumentos, VoidedCancelledAndDeniedCarryOnlyTheirIdentification) {
  Insere("TGFINU", {{"CODEMP", 1}, {"SERIENOTA", "1"}, {"NUMNOTA", 50}, {"DTMOV", DtHr(2012, 7, 3)}, {"CODMODDOC", 55}});
  // Voided on August 1, the first day after the period, so number 51 must not appear.
  Insere("TGFINU", {{"CODEMP", 1}, {"SERIENOTA", "1"}, {"NUMNOTA", 51}, {"DTMOV", DtHr(2012, 8, 1)}, {"CODMODDOC", 55}});
  // Keys made of one repeated digit show at a glance which note lent its key to which line.
  const QString chaveCancelada = QString(44, QLatin1Char('2')), chaveNegada = QString(44, QLatin1Char('3')),
                chaveEntrada = QString(44, QLatin1Char('4'));
  auto livro = [&](qint64 nunota, const char* origem, const char* entsai, int numnota, int dia) {
    Insere("TGFLIV", {{"NUNOTA", nunota}, {"SEQUENCIA", 1}, {"ORIGEM", origem}, {"CODEMP", 1}, {"NUMNOTA", numnota},
                      {"SERIENOTA", "1"}, {"DTDOC", DtHr(2012, 7, dia)}, {"DHMOV", DtHr(2012, 7, dia)},
                      {"ENTSAI", entsai}, {"EMPPARC", "P"}, {"CODPARC", 5}, {"CODCFO", 5102}, {"CODMODDOC", 55},
                      {"VLRCTB", 10}});
  };
  // A cancelled sale: the removed note lends its key.
  livro(-2001, "C", "S", 77, 10);
  // The cancelled book row is stored under -2001 and the removed header under 2001. The sign has
  // to be dropped to find the key.
  Insere("TGFCAB_EXC", {{"NUNOTA", 2001}, {"CODTIPOPER", 200}, {"DHTIPOPER", DtHr(2020, 1, 1)}, {"TIPMOV", "V"},
                        {"CHAVENFE", chaveCancelada}});
  // A denied NF-e.
  livro(2002, "E", "S", 78, 11);
  // The book row looks like an ordinary sale; the status D on the note is what turns the situation
  // into 04.
  Nota(2002, 200, "V", {{"CODPARC", 5}, {"NUMNOTA", 78}, {"STATUSNFE", "D"}, {"CHAVENFE", chaveNegada}});
  // A cancelled purchase the partner issued.
  livro(-2003, "C", "E", 79, 12);
  Insere("TGFCAB_EXC", {{"NUNOTA", 2003}, {"CODTIPOPER", 100}, {"DHTIPOPER", DtHr(2020, 1, 1)}, {"TIPMOV", "C"},
                        {"CHAVENFE", chaveEntrada}});
  // Situations 05, 02 and 04 stop after the identification: neither partner nor date nor amount is
  // written, although the book rows hold a partner and a value of 10. Only the voided number has
  // no key, so it ends in one more bar.
  EXPECT_EQ(S(Bloco("C", Configuracao())),
            S(QStringList({"|C100|1|0||55|05|1|50|" + Vazios(21),
                           "|C100|1|0||55|02|1|77|" + chaveCancelada + "|" + Vazios(20),
                           "|C100|1|0||55|04|1|78|" + chaveNegada + "|" + Vazios(20),
                           "|C100|0|1||55|02|1|79|" + chaveEntrada + "|" + Vazios(20)})));
  EXPECT_EQ(w->Contador("C100"), 4);
  // Configured for entries only: no voided number, no exit; before layout
  // index 4 a partner's document has no key.
  ConfiguracaoEFD entradas = Configuracao();
  // The pair is entries, then exits. The voided number goes along with the exits, as it is the
  // company's own.
  entradas.registros["C100"] = ConfiguracaoEFD::Registro{true, false};
  // At index 3 the key gives way to one more empty field, hence 21 bars instead of 20.
  EXPECT_EQ(S(Bloco("C", entradas, 3)), S(QStringList({"|C100|0|1||55|02|1|79|" + Vazios(21)})));
}

TEST_P(EfdDocumentos, EntryNotesOfOnePaperDocumentMakeOneC100) {
  // Both notes carry number 500 of partner 5, so the file shows one document: 100 + 50 = 150,00
  // and 12 + 6 = 18,00.
  for (const auto& [nunota, valor, icms, ajuste] : {std::tuple{3001, 100.0, 12.0, 1.0}, std::tuple{3002, 50.0, 6.0, 2.0}}) {
    NotaLivro(nunota, "E", 55, 500, {{"VLRNOTA", valor}}, {{1, valor, 1102, 0, valor, 12, icms, valor}});
    // Both adjustments have the same code, product and rate, and meet in one C197 with a base of
    // 150,00 and an amount of 1 + 2 = 3,00.
    Insere("TGFAJD", {{"NUAJD", nunota}, {"CODEMP", 1}, {"ORIGEM", "E"}, {"NUNOTA", nunota}, {"SEQUENCIA", 1},
                      {"CODOBSPADRAO", 7}, {"COMPOBSPADRAO", "Ajuste"}, {"CODAJUSTE", "10000001"},
                      {"COMPAJUSTE", "Crédito"}, {"BASEICMS", valor}, {"ALIQICMS", 12}, {"VLRICMS", ajuste}});
  }
  Insere("TGFOBS", {{"CODOBSPADRAO", 7}, {"OBSERVACAO", "Obs 7"}, {"GERAREFD", "O"}});
  const QString semPisCofins = "|0,00|0,0000||0,0000|0,00||0,00|0,0000||0,0000|0,00||";
  // Each item is number 1 in its own note. In the joined document they have to be numbered again
  // as 1 and 2, or C170 would repeat a key.
  EXPECT_EQ(S(Bloco("C", Configuracao())),
            S(QStringList({
                "|C100|0|1|000000005|55|00|1|500||05072012|06072012|150,00|1|0,00|0,00|150,00|1|0,00|0,00|0,00|150,00|"
                "18,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|",
                "|C170|1|10||1,00000|UN|100,00|0,00|0|000|1102|100|100,00|12,00|12,00|0,00|0,00|0,00|0|49||0,00|0,00|"
                "0,00|" + semPisCofins,
                "|C170|2|10||1,00000|UN|50,00|0,00|0|000|1102|100|50,00|12,00|6,00|0,00|0,00|0,00|0|49||0,00|0,00|"
                "0,00|" + semPisCofins,
                "|C190|000|1102|12,00|150,00|150,00|18,00|0,00|0,00|0,00|0,00||",
                // Both notes' adjustments, not told apart by item.
                "|C195|7|Ajuste|",
                "|C197|SP10000001|Crédito||150,00|12,00|3,00|0,00|",
            })));
  EXPECT_EQ(w->Contador("C100"), 1);
}

// C110 and C170 are configured, yet the company's own NF-e gets neither here: its lines are C100
// and C190 alone.
TEST_P(EfdDocumentos, OwnNFeGetsItsSummaryOnlyAndTheSpecialRegimeNoAmounts) {
  Insere("TGFOBS", {{"CODOBSPADRAO", 8}, {"OBSERVACAO", "Info"}, {"GERAREFD", "I"}, {"COMPLEMENTOEFD", "S"}});
  NotaLivro(4001, "S", 55, 900, {{"VLRNOTA", 100}, {"CODOBSPADRAO", 8}, {"OBSERVACAO", "Texto da nota"}},
            {{1, 100, 5102, 0, 100, 18, 18, 100}}, {{"CHAVENFE", kChave}});
  // CFOP 5929 makes the situation 08. C100 then ends after the document date, and C190 keeps the
  // value of 50,00 with rate, base and ICMS at zero, although the book holds 18 % and 9,00.
  NotaLivro(4002, "S", 55, 901, {{"VLRNOTA", 50}}, {{1, 50, 5929, 0, 50, 18, 9, 50}});
  EXPECT_EQ(S(Bloco("C", Configuracao({"C001", "C100", "C110", "C170", "C190", "C990"}))),
            S(QStringList({
                "|C100|1|0|000000005|55|00|1|900|" + kChave +
                    "|05072012|06072012|100,00|2|0,00|0,00|100,00|1|0,00|0,00|0,00|100,00|18,00|0,00|0,00|0,00|0,00|"
                    "0,00|0,00|0,00|",
                "|C190|000|5102|18,00|100,00|100,00|18,00|0,00|0,00|0,00|0,00||",
                "|C100|1|0|000000005|55|08|1|901||05072012|" + Vazios(19),
                "|C190|000|5929|0,00|50,00|0,00|0,00|0,00|0,00|0,00|0,00||",
            })));
}

TEST_P(EfdDocumentos, TitlesOfTwoKindsAndTheirInstalments) {
  NotaLivro(5001, "S", 1, 950, {{"VLRNOTA", 150}}, {{1, 150, 5102, 0, 150, 18, 27, 150}});
  // The two kinds differ in INDTIT. One C140 has to cover both, so it falls back to the indicator
  // 99 and joins the kinds' names in its description.
  Insere("TGFTIT", {{"CODTIPTIT", 1}, {"DESCRTIPTIT", "Dup"}, {"INDTIT", 0}});
  Insere("TGFTIT", {{"CODTIPTIT", 2}, {"DESCRTIPTIT", "Chq"}, {"INDTIT", 1}});
  int nufin = 0;
  // `venc` is a day counted from August 1, so 5 is August 5 and 35 is September 4. The first two
  // titles fall due together and become one instalment of 60 + 40 = 100,00.
  for (const auto& [tipo, venc, valor] :
       {std::tuple{1, 5, 60.0}, std::tuple{2, 5, 40.0}, std::tuple{1, 35, 50.0}})
    Insere("TGFFIN", {{"NUFIN", ++nufin}, {"CODEMP", 1}, {"NUNOTA", 5001}, {"NUMNOTA", 950}, {"RECDESP", 1},
                      {"CODPARC", 5}, {"CODTIPTIT", tipo}, {"DTNEG", Dt(2012, 7, 5)},
                      {"DTVENC", QVariant(QDate(2012, 8, 1).addDays(venc - 1))}, {"DHMOV", DtHr(2012, 7, 5)},
                      {"VLRDESDOB", valor}});
  // Two due dates make two C141 lines, although three titles were stored, and C140 counts 2.
  QStringList titulos = Bloco("C", Configuracao({"C001", "C100", "C140", "C141", "C990"}));
  titulos.removeIf([](const QString& l) { return !l.startsWith("|C14"); });
  EXPECT_EQ(S(titulos), S(QStringList({"|C140|0|99|Cheque/Duplicata|000000950|2|150,00|", "|C141|1|05082012|100,00|",
                                       "|C141|2|04092012|50,00|"})));
  try {
    // C140 without C141 would announce instalments that are not in the file, so the generator
    // refuses the configuration.
    Bloco("C", Configuracao({"C001", "C100", "C140", "C990"}));
    ADD_FAILURE() << "sem exceção";
  } catch (const Exception& e) {
    EXPECT_EQ(S(e.Message()), "Registro C140 marcado e C141 desmarcado.");
  }
}

TEST_P(EfdDocumentos, ItemsWithSubstitutionSituationsAndNumbering) {
  // The description has spaces in front to show that C170 trims it.
  Produto(11, {{"CODVOL", "UN"}, {"ORIGPROD", "0"}, {"COMPLDESC", "  Descrição complementar do item 11 lida"}});
  // Item 1 has retained ST in the book but CFOP 1102, so its ST columns stay at zero and the 10
  // shows only in the book value of 110. Item 2 has CFOP 1411, which CFOPDevolucaoST accepts, and
  // shows 20,00 and 4,00. Item 3 has code 60 and loses base and rate.
  NotaLivro(6001, "E", 55, 600, {{"VLRNOTA", 164}, {"CIF_FOB", "C"}},
            {{1, 100, 1102, 0, 100, 18, 18, 110, {{"SEQUENCIAFISCAL", 3}, {"CODPROD", 11}},
              {{"BASERETENCAO", 50}, {"ICMSRETENCAO", 10}}},
             {2, 20, 1411, 0, 20, 18, 3.6, 24, {{"SEQUENCIAFISCAL", 7}}, {{"BASERETENCAO", 20}, {"ICMSRETENCAO", 4}}},
             {3, 30, 1102, 60, 30, 18, 5.4, 30, {{"SEQUENCIAFISCAL", 9}}}},
            {{"CHAVENFE", kChave}});
  // For PIS situation 3 the 30 is written in the quantity column, as 30,000, and the base stays at
  // 0,00.
  Imposto(6001, 3, 6, 3, 0, 30, 0.5);
  // At index 3 the PIS and COFINS percentages have two decimals; the lines at index 5 have four.
  const QString semPisCofins = "|0,00|0,00||0,0000|0,00||0,00|0,00||0,0000|0,00||";
  // The ST rate of item 2 is not stored but worked out: 4 over 20 gives 20,00. C100 takes the ST
  // of that item alone, while its ICMS base of 150,00 still includes the 30 of the item with code
  // 60.
  EXPECT_EQ(S(Bloco("C", Configuracao(), 3)),
            S(QStringList({
                // Layout index 3: the partner's key is left out, the old freight codes.
                "|C100|0|1|000000005|55|00|1|600||05072012|06072012|164,00|1|0,00|0,00|150,00|1|0,00|0,00|0,00|150,00|"
                "27,00|20,00|4,00|0,00|0,50|0,00|0,00|0,00|",
                "|C170|3|11|Descrição complementar do item 11 lida|1,00000|UN|100,00|0,00|0|000|1102|100|100,00|18,00|"
                "18,00|0,00|0,00|0,00|0|49||0,00|0,00|0,00|" + semPisCofins,
                "|C170|7|10||1,00000|UN|20,00|0,00|0|000|1411|100|20,00|18,00|3,60|20,00|20,00|4,00|0|49||0,00|0,00|"
                "0,00|" + semPisCofins,
                "|C170|9|10||1,00000|UN|30,00|0,00|0|060|1102|100|0,00|0,00|0,00|0,00|0,00|0,00|0|49||0,00|0,00|0,00|"
                "03|0,00|0,00|30,000|0,0000|0,50||0,00|0,00||0,0000|0,00||",
                "|C190|000|1102|18,00|110,00|100,00|18,00|0,00|0,00|0,00|0,00||",
                "|C190|000|1411|18,00|24,00|20,00|3,60|20,00|4,00|0,00|0,00||",
                "|C190|060|1102|0,00|30,00|0,00|0,00|0,00|0,00|0,00|0,00||",
            })));
  // Block 0 gets the items' unit.
  EXPECT_EQ(w->Unidades(), QStringList({"UN"}));
}

TEST_P(EfdDocumentos, MedicineWithoutManufactureDateStops) {
  // Genus 30 is what makes the product a medicine, and with C173 configured its batch dates are
  // looked up.
  Produto(12, {{"CODVOL", "UN"}, {"ORIGPROD", "0"}, {"CODGENERO", 30}});
  NotaLivro(7001, "E", 55, 700, {{"VLRNOTA", 10}}, {{1, 10, 1102, 0, 10, 18, 1.8, 10, {{"CODPROD", 12}}}});
  ParametrosDocumentos p = Parametros();
  // A price table has to be named here; the second medicine test sets the same value.
  p.codTabPMC = 1;
  try {
    Bloco("C", Configuracao({"C001", "C100", "C170", "C173", "C990"}), 5, p);
    ADD_FAILURE() << "sem exceção";
  } catch (const Exception& e) {
    // The item has no location and no control, so the message prints 0 and a single blank between
    // the quotes.
    EXPECT_EQ(S(e.Message()),
              "Nota de número único: 7001.\n\rEmpresa: 1 Produto: 12 Local: 0 Controle: \" \",\n\r"
              "Data de fabricação do medicamento não foi encontrada.");
  }
}

TEST_P(EfdDocumentos, MedicineBatchAtTheItemsLocationOnlyWhereStockIsKeptByLocation) {
  Produto(12, {{"CODVOL", "UN"}, {"ORIGPROD", "0"}, {"CODGENERO", 30}});
  NotaLivro(7001, "E", 55, 700, {{"VLRNOTA", 10}},
            {{1, 10, 1102, 0, 10, 18, 1.8, 10, {{"CODPROD", 12}, {"CODLOCALORIG", 3}, {"CONTROLE", "L1"}}}});
  // The batch's manufacture date is kept at location 0; no validity anywhere.
  Insere("TGFLOT", {{"CODPROD", 12}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", "L1"}, {"TITULO", "FABRICACAO"}, {"DATA", Dt(2012, 1, 2)}});
  // Both cases fail on the same item, so they share this beginning. The missing date named after
  // it tells how far the search got.
  const QString cabecalho = "Nota de número único: 7001.\n\rEmpresa: 1 Produto: 12 Local: 3 Controle: \"L1\",\n\r";
  struct Caso {
    // With "N" the location is ignored: the date kept at location 0 is found and the search fails
    // later, on the validity. With "S" location 3 is asked for, has no row, and the search fails
    // at once on the manufacture date.
    const char* utilizaLocal;
    QString mensagem;
  } casos[] = {{"N", cabecalho + "Data de validade do medicamento não foi encontrada."},
               {"S", cabecalho + "Data de fabricação do medicamento não foi encontrada."}};
  for (const Caso& c : casos) {
    // The parameter has to be stored before the next line reads it; afterwards the change would
    // not reach `p`.
    ParamLogico("UTILIZALOCAL", c.utilizaLocal);
    ParametrosDocumentos p = CarregaParametrosDocumentos(*dm, dm->dba, 1);
    // State and price table are set by hand after loading, so that the loaded values cannot
    // replace them.
    p.ufEmpresa = "SP";
    p.codTabPMC = 1;
    try {
      Bloco("C", Configuracao({"C001", "C100", "C170", "C173", "C990"}), 5, p);
      ADD_FAILURE() << "sem exceção";
    } catch (const Exception& e) {
      EXPECT_EQ(S(e.Message()), S(c.mensagem)) << c.utilizaLocal;
    }
  }
}

// The search for the last entry may not be reused blindly from one sale to the next. The sale of
// July 5 finds the June entry; the one of July 10 has to search again and find the entry of July
// 8.
TEST_P(EfdDocumentos, LastSubstitutionEntryIsSearchedAgainWhenANewerOneCameBefore) {
  auto dia = [](int mes, int d) { return QVariant(QDateTime(QDate(2012, mes, d), QTime(9, 0))); };
  // Entries of the product from the partner: June (10 units) and July 8 (5 units).
  NotaLivro(100, "E", 55, 11, {}, {{1, 10, 1403, 10, 0, 0, 0, 100, {{"QTDNEG", 10}}, {{"BASERETENCAO", 130}}}},
            {{"DHMOV", dia(6, 10)}, {"DTDOC", dia(6, 10)}});
  // C176 gives the ST base per unit: 130 over 10 units is 13,000 for the June entry, and 80 over 5
  // units is 16,000 for this one.
  NotaLivro(300, "E", 55, 12, {}, {{1, 12, 1403, 10, 0, 0, 0, 60, {{"QTDNEG", 5}}, {{"BASERETENCAO", 80}}}},
            {{"DHMOV", dia(7, 8)}, {"DTDOC", dia(7, 8)}});
  // Interstate sales on July 5 and 10.
  NotaLivro(200, "S", 55, 21, {}, {{1, 100, 6403, 0, 100, 18, 18, 100}});
  // Only the document date is moved. The movement date stays at July 6, before the newer entry, so
  // the expected result rests on the document date.
  NotaLivro(400, "S", 55, 22, {}, {{1, 100, 6403, 0, 100, 18, 18, 100}}, {{"DTDOC", dia(7, 10)}});
  // The first sale's item has two PIS situations: the last is written.
  Imposto(200, 1, 6, 1, 1.65, 50, 0.83);
  // The last argument makes this a second PIS row of the same item. Situation 06 has to win over
  // 01, with a message for the clerk.
  Imposto(200, 1, 6, 6, 0, 50, 0, 1);
  ConfiguracaoEFD cfg = Configuracao({"C001", "C100", "C170", "C176", "C990"});
  const QStringList linhas = Bloco("C", cfg);
  QStringList c176, pis;
  for (const QString& l : linhas) {
    if (l.startsWith("|C176|")) c176 << l;
    // A line starts with a bar, so section n is the record's nth field: 11 is the CFOP and 25 the
    // PIS situation. The CFOP filter keeps the sales and leaves out the entries' items.
    if (l.startsWith("|C170|") && l.section('|', 11, 11) == "6403") pis << l.section('|', 25, 25);
  }
  EXPECT_EQ(S(c176), S(QStringList({"|C176|55|11|1|10062012|000000005|10|10|13,000|",
                                    "|C176|55|12|1|08072012|000000005|5|12|16,000|"})));
  // The second sale has no tax rows, so its situation stays empty instead of taking over the first
  // one's.
  EXPECT_EQ(S(pis), S(QStringList({"06", ""})));
  EXPECT_EQ(S(w->ListagemErros().mid(3)),
            S(QStringList({"REGISTRO: C170    NUNOTA: 200    SEQUENCIA: 1    ORIGEM: E    MENSAGEM: Item com mais de um "
                           "CST de PIS: escrito o último (06)."})));
}

TEST_P(EfdDocumentos, ComplementsOfTheDocuments) {
  // The purchase operation is marked as referring to an earlier note, and its model is set to 55.
  // Note 1100 has no book row, yet C113 is expected to show that model.
  Exec("UPDATE TGFTOP SET REFNFE = 'S', CODMODDOC = 55 WHERE CODTIPOPER = 100");
  // The process number and its origin on the observation are what give the C111 under C110.
  Insere("TGFOBS", {{"CODOBSPADRAO", 8}, {"OBSERVACAO", "Info"}, {"GERAREFD", "I"}, {"COMPLEMENTOEFD", "S"},
                    {"NROPROCESSO", "123/2012"}, {"ORIGPROCESSO", "1"}});
  // A partner's NF-e that refers to an earlier note, with an import declaration.
  Nota(1100, 100, "C", {{"CODPARC", 5}, {"NUMNOTA", 9}, {"SERIENOTA", "1"}, {"DTNEG", Dt(2012, 6, 30)}, {"STATUSNOTA", "L"}});
  // Note and item use the same observation code, so there is one C110, whose text joins both with
  // a slash.
  NotaLivro(1101, "E", 55, 110, {{"VLRNOTA", 10}, {"CODOBSPADRAO", 8}, {"OBSERVACAO", "Texto da nota"}},
            {{1, 10, 1102, 0, 10, 18, 1.8, 10, {{"CODOBSPADRAO", 8}, {"OBSERVACAO", "Item A"}}}});
  // Links item 1 of the NF-e to item 1 of note 1100. Number and date in C113 are those of the
  // earlier note.
  Insere("TGFVAR", {{"NUNOTA", 1101}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 1100}, {"SEQUENCIAORIG", 1}});
  Insere("TGFIDI", {{"NUNOTA", 1101}, {"SEQUENCIA", 1}, {"SEQDI", 1}, {"DOCIMP", "0"}, {"NRODOCUMENTO", "DI123"},
                    {"VLRPISIMP", 1.5}, {"VLRCOFINSIMP", 7}});
  // A model-1 sale carried by the partner's vehicle, with a service item
  // and an item of IPI per unit.
  Insere("TGFIPI", {{"CODIPI", 1}, {"DESCRICAO", "Pauta"}, {"VLRPAUTA", 2}});
  // The product's IPI is a fixed amount per unit. It gives a C178 with 2,00 and the quantity 1,000
  // beneath the item.
  Produto(13, {{"CODVOL", "UN"}, {"ORIGPROD", "0"}, {"CODIPI", 1}});
  // The hyphen leaves the plate, and the weights are rounded to whole units: 12.6 becomes 13,00
  // and 10.4 becomes 10,00.
  NotaLivro(1201, "S", 1, 120,
            {{"VLRNOTA", 65}, {"CODPARCTRANSP", 5}, {"PLACA", "ABC-1234"}, {"UFVEICULO", 35}, {"QTDVOL", 3},
             {"PESOBRUTO", 12.6}, {"PESO", 10.4}},
            {{1, 10, 5102, 0, 10, 18, 1.8, 15, {{"CODPROD", 13}, {"VLRIPI", 5}}},
             {2, 50, 5933, 0, 0, 0, 0, 50, {{"USOPROD", "S"}}}});
  // The service's ISS appears twice, as the document's total in C130 and beneath its item in C172:
  // 5 % of 50 is 2,50.
  Insere("TGFLIS", {{"NUNOTA", 1201}, {"SEQUENCIA", 2}, {"BASEISS", 50}, {"ALIQISS", 5}, {"VLRISS", 2.5}});
  QStringList complementos = Bloco("C", Configuracao({"C001", "C100", "C110", "C111", "C113", "C120", "C130", "C160",
                                                       "C170", "C172", "C178", "C990"}));
  complementos.removeIf([](const QString& l) { return l.startsWith("|C100|"); });
  // Records of the whole document, C130 and C160, come before the first C170, while C178 and C172
  // follow directly after the item they belong to. The IPI situation also differs by direction: 49
  // on the entry, 99 on the exits.
  EXPECT_EQ(S(complementos),
            S(QStringList({
                "|C110|8|Texto da nota / Item A|",
                "|C111|123/2012|1|",
                "|C113|0|1|000000005|55|1||9|30062012|",
                "|C120|0|DI123|1,50|7,00||",
                "|C170|1|10||1,00000|UN|10,00|0,00|0|000|1102|100|10,00|18,00|1,80|0,00|0,00|0,00|0|49||0,00|0,00|0,00|"
                "|0,00|0,0000||0,0000|0,00||0,00|0,0000||0,0000|0,00||",
                "|C130|0,00|50,00|2,50|0,00|0,00|0,00|0,00|",
                // Weights in whole units.
                "|C160|000000005|ABC1234|3|13,00|10,00|SP|",
                "|C170|1|13||1,00000|UN|10,00|0,00|0|000|5102|200|10,00|18,00|1,80|0,00|0,00|0,00|0|99||0,00|0,00|5,00|"
                "|0,00|0,0000||0,0000|0,00||0,00|0,0000||0,0000|0,00||",
                "|C178||2,00|1,000|",
                "|C170|2|10||1,00000|UN|50,00|0,00|0|000|5933|200|0,00|0,00|0,00|0,00|0,00|0,00|0|99||0,00|0,00|0,00|"
                "|0,00|0,0000||0,0000|0,00||0,00|0,0000||0,0000|0,00||",
                "|C172|50,00|5,00|2,50|",
            })));
  // GERAREFD "I" puts code 8 in the list of informations, not in that of observations. It stands
  // there once, although note and item both use it.
  EXPECT_EQ(w->Informacoes(), QVector<qint64>({8}));
}

TEST_P(EfdDocumentos, PaidTaxGuideAndDeliveryPlaceOfASale) {
  // The flag VINCDOCARREC ties the observation to payment documents, which C112 then lists under
  // its C110.
  Insere("TGFOBS", {{"CODOBSPADRAO", 9}, {"OBSERVACAO", "Guia"}, {"GERAREFD", "I"}, {"VINCDOCARREC", "S"}});
  NotaLivro(1401, "S", 1, 140, {{"VLRNOTA", 10}, {"CODOBSPADRAO", 9}}, {{1, 10, 5102, 0, 10, 18, 1.8, 10}});
  // The ST guide paid for the note, and a title of another type.
  for (const auto& [nufin, tipo] : {std::pair{11, 4}, std::pair{12, 3}}) {
    // Two titles alike but for number and kind. Kind 4 is the guide named in the parameters below
    // and kind 3 is neither of the two, so one C112 is expected.
    Insere("TGFFIN", {{"NUFIN", nufin}, {"CODEMP", 1}, {"NUMNOTA", 0}, {"RECDESP", -1}, {"CODPARC", 5},
                      {"CODTIPTIT", tipo}, {"DTNEG", Dt(2012, 7, 5)}, {"DTVENC", Dt(2012, 7, 9)},
                      {"DHMOV", DtHr(2012, 7, 5)}, {"DHBAIXA", DtHr(2012, 7, 7)}, {"VLRDESDOB", 12.5},
                      {"VLRBAIXA", 12.5}, {"HISTORICO", "AUT123"}});
    // This link is the only way from the note to its guide, as the titles carry document number 0
    // and no NUNOTA.
    Insere("TGFNDA", {{"NUNOTA", 1401}, {"NUFIN", nufin}});
  }
  // Delivered to a person who is not a partner.
  Insere("TGFNCE", {{"NUNOTA", 1401}, {"SEQUENCIA", 1}, {"TIPO", "E"}, {"TIPOTRANSP", "1"}, {"CODPARC", 0},
                    {"CGC_CPF", "12345678901"}, {"CODMUNFIS", 3304557}});
  ParametrosDocumentos p = Parametros();
  // The guide is recognised by these two title kinds, so they have to be set before the block is
  // built.
  p.tipTitGNREST = 4;
  p.tipTitDAE = 5;
  QStringList linhas = Bloco("C", Configuracao({"C001", "C100", "C110", "C112", "C115", "C990"}), 5, p);
  linhas.removeIf([](const QString& l) { return l.startsWith("|C100|"); });
  // C112 takes the history text as the authentication, then the due date of July 9 and the payment
  // date of July 7. C115 fills the delivery side with the stored CPF, because partner 0 has no
  // record to read from.
  EXPECT_EQ(S(linhas), S(QStringList({"|C110|9||", "|C112|1|RJ||AUT123|12,50|09072012|07072012|",
                                      "|C115|1|||||||12345678901|3304557|"})));
}

TEST(EfdDocumentosOpcoes, TheRunsChoicesReachTheDocuments) {
  // The ends of 2002 and 2003 and the months after them fix the limits: up to 2002 is band 0, the
  // year 2003 is band 1, and 2004 onwards is band 2.
  struct Caso {
    QDate fim;
    int faixa;
  } casos[] = {{QDate(2002, 12, 31), 0}, {QDate(2003, 1, 31), 1}, {QDate(2003, 12, 31), 1}, {QDate(2004, 1, 31), 2},
               {QDate(2012, 7, 31), 2}};
  for (const Caso& c : casos) EXPECT_EQ(FaixaAno(c.fim), c.faixa) << c.fim.year();
  OpcoesEFD o;
  o.fim = QDate(2012, 7, 31);
  o.tirarISS = true;
  o.modeloExportacao = true;
  o.custoInventario = 3;
  ParametrosDocumentos p;
  // The year band is not an option itself but follows from the end date, here 2012, so `fim` has
  // to be set before this call. The inventory cost arrives under another name, as `tipoCusto`.
  AplicaOpcoes(p, o);
  EXPECT_EQ(p.faixaAno, 2);
  EXPECT_TRUE(p.tirarISS);
  EXPECT_TRUE(p.modeloExportacao);
  EXPECT_EQ(p.tipoCusto, 3);
}

// One instantiation serves the whole suite, including the TEST_P cases for this fixture further
// down the file.
DV_DB_TEST_SUITE(EfdDocumentos);

// ---- items from the book groups -------------------------------------------------------

class EfdDocumentosAgrupados : public EfdDocumentos {
 protected:
  // `empresaVestarimo` switches to the other builder of C170, which starts from the groups of book
  // rows and looks for the items of each. Code 5 is the observation that marks guaranteed ST.
  ParametrosDocumentos Agrupados() {
    ParametrosDocumentos p = Parametros();
    p.empresaVestarimo = true;
    p.codObsGarantido = 5;
    return p;
  }
  // The lines of one record whose text holds `marca`.
  static QStringList Com(const QStringList& linhas, const QString& inicio) {
    // Lines are chosen by how they begin and stay in the block's order. A longer beginning such as
    // "|C190|000|5102" picks a single group.
    QStringList r;
    for (const QString& l : linhas)
      if (l.startsWith(inicio)) r << l;
    return r;
  }
};

TEST_P(EfdDocumentosAgrupados, HeaderDiscountLowersTheItemBasesOfTheGroup) {
  // The 10 is shared over 30 and 70 as 3 and 7, which lowers the items' bases to 27 and 63. Those
  // are the book's bases, so no difference is left to report.
  NotaLivro(8001, "E", 55, 800, {{"VLRNOTA", 90}, {"VLRDESCTOT", 10}},
            {{1, 30, 1102, 0, 27, 18, 4.86, 27, {{"BASEICMS", 30}}}, {2, 70, 1102, 0, 63, 18, 11.34, 63, {{"BASEICMS", 70}}}});
  const QString semPisCofins = "|0,00|0,0000||0,0000|0,00||0,00|0,0000||0,0000|0,00||";
  // The header discount stays visible in C100 as 10,00, and C190 shows 100,00 as its value against
  // a base of 90,00.
  EXPECT_EQ(S(Bloco("C", Configuracao(), 5, Agrupados())),
            S(QStringList({
                "|C100|0|1|000000005|55|00|1|800||05072012|06072012|90,00|1|10,00|0,00|100,00|1|0,00|0,00|0,00|90,00|"
                "16,20|0,00|0,00|0,00|0,00|0,00|0,00|0,00|",
                // VL_DESC shows only the item's own discount.
                "|C170|1|10||1,00000|UN|30,00|0,00|0|000|1102|100|27,00|18,00|4,86|0,00|0,00|0,00|0|49||0,00|0,00|"
                "0,00|" + semPisCofins,
                "|C170|2|10||1,00000|UN|70,00|0,00|0|000|1102|100|63,00|18,00|11,34|0,00|0,00|0,00|0|49||0,00|0,00|"
                "0,00|" + semPisCofins,
                "|C190|000|1102|18,00|100,00|90,00|16,20|0,00|0,00|0,00|0,00||",
            })));
  // An empty listing proves that the bases were lowered before they were compared with the book.
  EXPECT_FALSE(w->TemErros());
}

TEST_P(EfdDocumentosAgrupados, TintedPaintIsWrittenAsItsRawMaterials) {
  // One group: a tinted paint, a base paint and the paint's raw material.
  auto nota = [&] {
    // Kept in a lambda so that the note is stored after the products its items name.
    NotaLivro(8101, "E", 55, 810, {{"VLRNOTA", 30}},
              {{1, 10, 1102, 0, 10, 18, 1.8, 10, {{"CODPROD", 31}}},
               {2, 10, 1102, 0, 10, 18, 1.8, 10, {{"CODPROD", 32}}},
               {3, 10, 1102, 0, 10, 18, 1.8, 10, {{"CODPROD", 33}, {"USOPROD", "D"}}}});
  };
  auto itens = [&] {
    QStringList r;
    // Field 3 is the product code, all this test needs to know about each line.
    for (const QString& l : Com(Bloco("C", Configuracao(), 5, Agrupados()), "|C170|")) r << l.section('|', 3, 3);
    return r;
  };
  // The paint and the base carry a paint formula code; "0" counts as none.
  Produto(31, {{"DESCRPROD", "TINTA ACRILICA AZUL"}, {"AD_CODSUVINI", "5"}});
  // This product has a formula code as well and still has to stay; it differs from 31 in its
  // description and in the code's value.
  Produto(32, {{"DESCRPROD", "BASE BRANCA"}, {"AD_CODSUVINI", "6"}});
  Produto(33, {{"DESCRPROD", "CORANTE"}, {"AD_CODSUVINI", "0"}});
  nota();
  // The tinted paint goes out (its raw material stands for it), the base stays.
  EXPECT_EQ(itens(), QStringList({"32", "33"}));
}

namespace documentosEFD_test {
// Stands in for the paint module and reports it as available, which lets the test reach the step
// that hands the paint's values to its raw materials.
class TintasDisponiveis : public TdmSuvinil {
 public:
  bool VerificaDisponivel() override { return true; }
};
}  // namespace documentosEFD_test

TEST_P(EfdDocumentosAgrupados, TintedPaintRawMaterialsTakeThePaintsValuesInTheFileOnly) {
  // A tinted paint of 100,00 (ICMS 18 % and a discount of 5,00) made of two
  // raw materials of 60,00 and 40,00 that carry no tax and no CFOP: in the
  // file they take the paint's CFOP, code and rate and its amounts by their
  // share; the note's items stay as they are.
  Produto(31, {{"DESCRPROD", "TINTA ACRILICA AZUL"}, {"AD_CODSUVINI", "5"}});
  Produto(33, {{"DESCRPROD", "CORANTE"}, {"AD_CODSUVINI", "0"}});
  Produto(34, {{"DESCRPROD", "PIGMENTO"}});
  // The only book row belongs to the paint. Its CFOP, code and rate are what the raw materials
  // have to borrow.
  NotaLivro(8102, "E", 55, 811, {{"VLRNOTA", 95}},
            {{1, 100, 1102, 0, 100, 18, 18, 95, {{"CODPROD", 31}, {"VLRDESC", 5}}}});
  // The raw materials are added without NotaLivro, so they have no book rows, and their CFOP is 0.
  Item(8102, 2, 33, 1, 60, {{"USOPROD", "D"}, {"CODCFO", 0}, {"SEQUENCIAFISCAL", 0}, {"ATUALESTOQUE", 1}});
  Item(8102, 3, 34, 1, 40, {{"USOPROD", "D"}, {"CODCFO", 0}, {"SEQUENCIAFISCAL", 0}, {"ATUALESTOQUE", 1}});
  for (int seq : {2, 3})
    Insere("TGFVAR", {{"NUNOTA", 8102}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 8102}, {"SEQUENCIAORIG", 1}});
  auto c170 = [&] {
    QStringList r;
    // Keeps product, value, discount and the fields from CFOP to ST base, the ones the materials
    // take from the paint or must keep as their own.
    for (const QString& l : Com(Bloco("C", Configuracao(), 5, Agrupados()), "|C170|"))
      r << QStringList({l.section('|', 3, 3), l.section('|', 7, 8), l.section('|', 11, 16)}).join('|');
    return r;
  };
  // The qualified name resolves to the nested namespace above, not to the outer one of the same
  // name.
  RegistroDmSuvinil::Registra([] { return new documentosEFD_test::TintasDisponiveis; });
  const QStringList comTintas = c170();
  // Cleared right after the run and before the checks, since a factory left in place would change
  // later tests.
  RegistroDmSuvinil::Registra({});
  // The shares are 60 % and 40 % of the paint: 3,00 and 2,00 of the 5,00 discount, 10,80 and 7,20
  // of the 18,00 ICMS. The paint itself gets no line.
  EXPECT_EQ(comTintas, QStringList({"33|60,00|3,00|1102|100|60,00|18,00|10,80|0,00",
                                    "34|40,00|2,00|1102|100|40,00|18,00|7,20|0,00"}));
  // The borrowed values may exist in the file alone: both material rows still have CFOP 0 and
  // neither ICMS nor discount.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 8102 AND CODCFO = 0 AND COALESCE(VLRICMS, 0) = 0 "
                  "AND COALESCE(VLRDESC, 0) = 0").toInt(), 2);
}

TEST_P(EfdDocumentosAgrupados, DifferencesToTheBookOwnNFeAndGuaranteedST) {
  // Book bases 0,30 and 0,50 above the items'.
  NotaLivro(8002, "E", 55, 802, {{"VLRNOTA", 100}}, {{1, 100, 1102, 0, 100.3, 18, 18, 100, {{"BASEICMS", 100}}}});
  // A difference of 0,50 is listed but left out of the item, whereas 0,30 is added to the last
  // item and listed as such. The pair shows that a tolerance lies between the two amounts.
  NotaLivro(8003, "E", 55, 803, {{"VLRNOTA", 100}}, {{1, 100, 1102, 0, 100.5, 18, 18, 100, {{"BASEICMS", 100}}}});
  // An own NF-e: its items feed C190 only.
  NotaLivro(8004, "S", 55, 804, {{"VLRNOTA", 40}}, {{1, 40, 5102, 0, 40, 18, 7.2, 40}});
  // An item under the guaranteed-ST observation raises the document's ST.
  NotaLivro(8005, "E", 55, 805, {{"VLRNOTA", 50}, {"BASESUBSTIT", 5}, {"VLRSUBST", 1}},
            {{1, 50, 1102, 0, 50, 18, 9, 50, {{"CODOBSPADRAO", 5}, {"BASESUBSTIT", 40}, {"VLRSUBST", 7.2}}}},
            {{"BASERETENCAO", 40}, {"ICMSRETENCAO", 7.2}});
  // One run covers the four notes, so the checks below also show that a difference in one does not
  // spill into the next.
  const QStringList linhas = Bloco("C", Configuracao(), 5, Agrupados());
  QStringList bases;
  for (const QString& l : Com(linhas, "|C170|")) bases << l.section('|', 13, 13);
  // Three bases for four notes, as the own NF-e 8004 gets no C170.
  EXPECT_EQ(S(bases), S(QStringList({"100,30", "100,00", "50,00"})));
  EXPECT_EQ(S(Com(linhas, "|C190|000|5102")), "|C190|000|5102|18,00|40,00|40,00|7,20|0,00|0,00|0,00|0,00||");
  // value(0) gives an empty text when no line matches, so a missing C100 fails the comparison
  // instead of reading outside the list.
  const QString c100Garantido = Com(linhas, "|C100|0|1|000000005|55|00|1|805|").value(0);
  // Fields 23 and 24 are the ST base and amount: the header's 5 and 1 plus the item's 40 and 7.2
  // make 45,00 and 8,20.
  EXPECT_EQ(S(c100Garantido.section('|', 23, 24)), "45,00|8,20");
  EXPECT_EQ(S(w->ListagemErros().mid(3)),
            S(QStringList({"REGISTRO: C170    NUNOTA: 8002    ORIGEM: E    MENSAGEM: Diferença na \"Base de ICMS\", "
                           "ITENS: 100,00 LIVRO: 100,30 CODCFO: 1102   CODTRIB: 0   ALIQICMS: 18 (diferença de 0,30 "
                           "somada ao último item)",
                           "REGISTRO: C170    NUNOTA: 8003    ORIGEM: E    MENSAGEM: Diferença na \"Base de ICMS\", "
                           "ITENS: 100,00 LIVRO: 100,50 CODCFO: 1102   CODTRIB: 0   ALIQICMS: 18"})));
}

TEST_P(EfdDocumentosAgrupados, ComplementaryDocumentItemsInBothBuilders) {
  // An ICMS complement: the rate comes from the amounts, no discount share,
  // IPI situation 00 and no period indicator.
  NotaLivro(1301, "E", 55, 130, {{"VLRNOTA", 3}},
            {{1, 5, 1102, 0, 20, 0, 3, 3, {{"VLRDESC", 1}}}}, {{"ORIGEM", "A"}});
  // Kept apart because both builders have to give this same line. The rate is 3 over 20, or 15,00,
  // although item and book both store 0, and the discount is the item's own 1,00.
  const QString c170 = "|C170|1|10||1,00000|UN|5,00|1,00|0|000|1102|100|20,00|15,00|3,00|0,00|0,00|0,00||00||0,00|"
                       "0,00|0,00||0,00|0,0000||0,0000|0,00||0,00|0,0000||0,0000|0,00||";
  // Origin A makes the situation 06 in C100, and C190 groups under the calculated 15,00 instead of
  // the stored zero.
  EXPECT_EQ(S(Bloco("C", Configuracao())),
            S(QStringList({"|C100|0|1|000000005|55|06|1|130||05072012|06072012|3,00|1|0,00|0,00|5,00|1|0,00|0,00|0,00|"
                           "20,00|3,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|",
                           c170, "|C190|000|1102|15,00|3,00|20,00|3,00|0,00|0,00|0,00|0,00||"})));
  // The same note again through the grouped builder, so that the two ways cannot drift apart on
  // complements.
  EXPECT_EQ(S(Com(Bloco("C", Configuracao(), 5, Agrupados()), "|C170|")), S(c170));
}

TEST_P(EfdDocumentosAgrupados, HeaderDiscountIsSpreadOnceOverSeveralGroups) {
  // Two groups (rates 12 and 18): each item's base loses its own share of
  // the 10,00, and no group takes the other's.
  NotaLivro(8101, "E", 55, 810, {{"VLRNOTA", 90}, {"VLRDESCTOT", 10}},
            {{1, 30, 1102, 0, 27, 18, 4.86, 27, {{"BASEICMS", 30}}}, {2, 70, 1102, 0, 63, 12, 7.56, 63, {{"BASEICMS", 70}}}});
  QStringList bases;
  // The first part is the line's number in the file. The group at 12 % is written first, so the
  // note's second item becomes number 1.
  for (const QString& l : Com(Bloco("C", Configuracao(), 5, Agrupados()), "|C170|"))
    bases << l.section('|', 2, 2) + ":" + l.section('|', 13, 14);
  // The shares are 3 of 30 and 7 of 70 over the whole note. Spread inside each group instead, the
  // full 10 would come off twice and give 60 and 20.
  EXPECT_EQ(S(bases), S(QStringList({"1:63,00|12,00", "2:27,00|18,00"})));
  EXPECT_FALSE(w->TemErros());
}

TEST_P(EfdDocumentosAgrupados, BookGroupsWithoutTheirItemsAreListed) {
  // A book row whose note lost its items gets no C170; a two-item note
  // whose items are both at 18 % but whose books hold a group at 12 % too
  // gets the two items under its 18 % group and none under the 12 % one.
  // The listing names each book row left without items.
  NotaLivro(8201, "E", 55, 820, {{"VLRNOTA", 50}}, {{1, 50, 1102, 0, 50, 18, 9, 50}});
  // The items are removed after the note is stored, which leaves the book row standing alone.
  Exec("DELETE FROM TGFITE WHERE NUNOTA = 8201");
  // Item 1 changes only its book row, which covers both items with a base of 60. Item 2 changes
  // only the item, moved to 18 % while its book row stays at 12 %.
  NotaLivro(8202, "E", 55, 821, {{"VLRNOTA", 60}},
            {{1, 30, 1102, 0, 30, 18, 5.4, 30, {}, {{"BASEICMS", 60}, {"VLRICMS", 10.8}, {"VLRCTB", 60}}},
             {2, 30, 1102, 0, 30, 12, 3.6, 30, {{"ALIQICMS", 18}, {"VLRICMS", 5.4}}}});
  const QStringList linhas = Bloco("C", Configuracao(), 5, Agrupados());
  QStringList itens;
  for (const QString& l : Com(linhas, "|C170|")) itens << l.section('|', 13, 14);
  // The two 18 % lines both belong to note 8202. Neither may be repeated under the 12 % group.
  EXPECT_EQ(S(itens), S(QStringList({"30,00|18,00", "30,00|18,00"})));
  // The wording tells two causes apart: note 8201 has no items at all, so no combination is named,
  // while 8202 has items and the message names the CFOP, code and rate that matched none.
  EXPECT_EQ(S(w->ListagemErros().mid(3)),
            S(QStringList({QString::fromUtf8("REGISTRO: C170    NUNOTA: 8201    ORIGEM: E    MENSAGEM: Linha encontrada "
                                             "na TGFLIV e não existe na TGFITE"),
                           QString::fromUtf8("REGISTRO: C170    NUNOTA: 8202    ORIGEM: E    MENSAGEM: Linha encontrada "
                                             "na TGFLIV e não existe na TGFITE com a combinação CODCFO: 1102   "
                                             "CODTRIB: 0   ALIQICMS: 12")})));
}

TEST_P(EfdDocumentosAgrupados, EachGroupTakesTheItemsItsConditionsName) {
  // Two notes read together. The first: an interstate item under 6102
  // booked as 2102, an item without a tax code in the group of code 0, and
  // an item without a rate, which the group at rate 0 does not take (it
  // is listed); the second note's item stays its own.
  NotaLivro(8301, "E", 55, 830, {{"VLRNOTA", 60}},
            {{1, 20, 2102, 0, 20, 12, 2.4, 20, {{"CODCFO", 6102}}},
             {2, 30, 1102, 0, 30, 18, 5.4, 30, {{"CODTRIB", QVariant()}}},
             {3, 10, 1102, 0, 10, 0, 0, 10, {{"ALIQICMS", QVariant()}}}});
  // Its group shares the rate of 12 % with an item of the first note, so a search that forgot the
  // note number would mix them.
  NotaLivro(8302, "E", 55, 831, {{"VLRNOTA", 40}}, {{1, 40, 1102, 0, 40, 12, 4.8, 40}});
  const QStringList linhas = Bloco("C", Configuracao(), 5, Agrupados());
  QStringList itens;
  // The item's value in front identifies it, since 20, 30, 10 and 40 are all different. The item
  // of 10 without a rate must not show up.
  for (const QString& l : Com(linhas, "|C170|")) itens << l.section('|', 7, 7) + ":" + l.section('|', 13, 14);
  // In the groups' order: CFOP, then tax code and rate.
  EXPECT_EQ(S(itens), S(QStringList({"30,00:30,00|18,00", "20,00:20,00|12,00", "40,00:40,00|12,00"})));
  // One message for the group at rate 0. An empty tax code was read as code 0, but an empty rate
  // was not read as rate 0.
  EXPECT_EQ(S(w->ListagemErros().mid(3)),
            S(QStringList({QString::fromUtf8("REGISTRO: C170    NUNOTA: 8301    ORIGEM: E    MENSAGEM: Linha encontrada "
                                             "na TGFLIV e não existe na TGFITE com a combinação CODCFO: 1102   "
                                             "CODTRIB: 0   ALIQICMS: 0")})));
}

// The derived fixture is a suite of its own; the instantiation of EfdDocumentos does not cover it.
DV_DB_TEST_SUITE(EfdDocumentosAgrupados);

TEST_P(EfdDocumentos, TransportItemsPlacesAndVehicles) {
  // A model-7 sale with its item, sender (the company's partner), receiver,
  // plate and collection and delivery places.
  NotaLivro(9201, "S", 7, 80, {{"VLRNOTA", 100}, {"CODPARCDEST", 5}, {"PLACA", "XYZ-9876"}, {"UFVEICULO", 35}},
            {{1, 100, 5353, 0, 100, 12, 12, 100}});
  // Type E is the delivery and type C the collection. The delivery names partner 5, whose data are
  // read from its record.
  Insere("TGFNCE", {{"NUNOTA", 9201}, {"SEQUENCIA", 1}, {"TIPO", "E"}, {"TIPOTRANSP", "1"}, {"CODPARC", 5}});
  // The collection names no partner, so CNPJ, registration and city come from the row itself.
  Insere("TGFNCE", {{"NUNOTA", 9201}, {"SEQUENCIA", 2}, {"TIPO", "C"}, {"TIPOTRANSP", "0"}, {"CODPARC", 0},
                    {"CGC_CPF", "11111111000111"}, {"INSCESTAD", "555"}, {"CODMUNFIS", 3550308}});
  // A model-8 bill whose vehicle comes from its load order.
  Insere("TSICID", {{"CODCID", 3}, {"NOMECID", "NITEROI"}, {"UF", 33}, {"CODMUNFIS", 3303302}});
  // The plate's state comes from the vehicle's city, which lies in state 33 and is written as RJ.
  Insere("TGFVEI", {{"CODVEICULO", 3}, {"PLACA", "KKK-1111"}, {"CODCID", 3}});
  Insere("TGFORD", {{"CODEMP", 1}, {"ORDEMCARGA", 4}, {"CODVEICULO", 3}});
  // No plate on the note itself. Following load order 4 to vehicle 3 gives the KKK1111 of D130.
  NotaLivro(9202, "S", 8, 81, {{"VLRNOTA", 40}, {"ORDEMCARGA", 4}, {"CODPARCCONSIGNATARIO", 5}},
            {{1, 40, 5353, 0, 40, 12, 4.8, 40}});
  QStringList linhas = Bloco("D", Configuracao({"D001", "D100", "D110", "D120", "D130", "D160", "D161", "D190", "D990"}));
  linhas.removeIf([](const QString& l) { return l.startsWith("|D100|"); });
  // Model 7 gets its item and route in D110 and D120, model 8 its D130 in their place. Partner 5's
  // CNPJ has 14 digits in D160 and 13 in D161, where it is written as stored.
  EXPECT_EQ(S(linhas), S(QStringList({
                           "|D110|1|10|100,00|0,00|",
                           "|D120|3550308|3304557|XYZ9876|SP|",
                           "|D160||12345678000195||3550308|01234567000100|123|3304557|",
                           "|D161|0|11111111000111|555|3550308|1234567000100|123|3304557|",
                           "|D190|000|5353|12,00|100,00|100,00|12,00|0,00||",
                           "|D130|000000005||0|3550308|3304557|KKK1111|40,00|0,00|0,00|0,00|0,00|40,00|RJ|",
                           "|D160||12345678000195||3550308|01234567000100|123|3304557|",
                           "|D190|000|5353|12,00|40,00|40,00|4,80|0,00||",
                       })));
  EXPECT_FALSE(w->TemErros());
}

TEST_P(EfdDocumentos, CouponTopPrintingKitAndComponentsStops) {
  // Sets the sale operation to print both kit and components, the setting the generator refuses
  // for coupons.
  Exec("UPDATE TGFTOP SET TIPOIMPKIT = 'T' WHERE CODTIPOPER = 200");
  // The series CF is set on the note and on its book row, which makes this sale a coupon.
  NotaLivro(9301, "S", 1, 90, {{"VLRNOTA", 10}, {"SERIENOTA", "CF"}}, {{1, 10, 5102, 0, 10, 18, 1.8, 10}},
            {{"SERIENOTA", "CF"}});
  try {
    // The check has to stop the whole block, so the call is expected to raise before giving any
    // lines.
    Bloco("C", Configuracao());
    ADD_FAILURE() << "sem exceção";
  } catch (const Exception& e) {
    EXPECT_EQ(S(e.Message()), "Nota de número único: 9301.\n\rTOP de Cupom Fiscal não pode estar configurada para "
                              "imprimir Kit e Componentes.");
  }
}


// ---- block D ----------------------------------------------------------------------------

TEST_P(EfdDocumentos, TransportDocumentsOfBlockD) {
  // Writes a book row without a note, so a test can decide separately whether a note exists. CFOP
  // and amounts come through `extra`.
  auto livro = [&](qint64 nunota, int seq, const char* origem, const char* entsai, int modelo, int numnota,
                   const QVariantMap& extra) {
    QVariantMap l{{"NUNOTA", nunota}, {"SEQUENCIA", seq}, {"ORIGEM", origem}, {"CODEMP", 1}, {"NUMNOTA", numnota},
                  {"SERIENOTA", "1"}, {"DTDOC", DtHr(2012, 7, 5)}, {"DHMOV", DtHr(2012, 7, 6)}, {"ENTSAI", entsai},
                  {"EMPPARC", "P"}, {"CODPARC", 5}, {"CODMODDOC", modelo}, {"CODTRIB", 0}};
    l.insert(extra);
    Insere("TGFLIV", l);
  };
  Insere("TGFINU", {{"CODEMP", 1}, {"SERIENOTA", "1"}, {"NUMNOTA", 60}, {"DTMOV", DtHr(2012, 7, 2)}, {"CODMODDOC", 57}});
  // A voided number of model 55 belongs to block C and must not appear among the transport
  // documents.
  Insere("TGFINU", {{"CODEMP", 1}, {"SERIENOTA", "1"}, {"NUMNOTA", 61}, {"DTMOV", DtHr(2012, 7, 2)}, {"CODMODDOC", 55}});
  // A cancelled CT-e.
  livro(-9001, 1, "C", "S", 57, 10, {{"CHAVECTE", QString(44, QLatin1Char('7'))}, {"VLRCTB", 30}, {"CODCFO", 5353}});
  // A model-7 note (its items would need D110).
  Nota(9002, 200, "V", {{"CODPARC", 5}, {"NUMNOTA", 20}, {"VLRNOTA", 100}});
  livro(9002, 1, "E", "S", 7, 20, {{"VLRCTB", 100}, {"BASEICMS", 100}, {"VLRICMS", 12}, {"ALIQICMS", 12}, {"CODCFO", 5353}});
  // A financial document of two rows of one situation, operation and rate.
  livro(9003, 1, "F", "E", 57, 30, {{"VLRCTB", 80}, {"BASEICMS", 80}, {"VLRICMS", 9.6}, {"ALIQICMS", 12}, {"CODCFO", 1353}});
  // Both rows share situation, CFOP and rate, so D190 adds them up: 80 + 20 = 100,00 and 9.6 + 2.4
  // = 12,00. D100 shows the same totals once for the document.
  livro(9003, 2, "F", "E", 57, 30, {{"VLRCTB", 20}, {"BASEICMS", 20}, {"VLRICMS", 2.4}, {"ALIQICMS", 12}, {"CODCFO", 1353}});
  // A CT-e without sender or destination: the company's partner sends.
  Nota(9004, 200, "V", {{"CODPARC", 0}, {"NUMNOTA", 40}, {"VLRNOTA", 10}});
  livro(9004, 1, "E", "S", 57, 40, {{"VLRCTB", 10}, {"BASEICMS", 10}, {"VLRICMS", 1.2}, {"ALIQICMS", 12}, {"CODCFO", 5353}});
  const QStringList linhas = Bloco("D", Configuracao({"D001", "D100", "D160", "D190", "D990"}));
  // D100 writes its amounts without filling the decimals, as in 100 or 1,2, while D190 has two
  // places throughout. The receiver's CNPJ and city are filled with zeros when nobody receives.
  EXPECT_EQ(S(linhas),
            S(QStringList({
                "|D100|1|0||57|05|1||60|" + Vazios(14),
                "|D100|1|0||57|02|1||10|" + QString(44, QLatin1Char('7')) + "|" + Vazios(13),
                // Model 7 without D110: no D190. The note's partner receives.
                "|D100|1|0|000000005|07|00|1||20||05072012|06072012|||100|0|2|100|100|12|0|||",
                "|D160||12345678000195||3550308|01234567000100|123|3304557|",
                // A financial document has no note: nobody receives.
                "|D100|0|1|000000005|57|00|1||30||05072012|06072012|0||100|0|1|100|100|12|0|||",
                "|D160||12345678000195||3550308|00000000000000||0000000|",
                "|D190|000|1353|12,00|100,00|100,00|12,00|0,00||",
                // No destination and no partner on the note: the same empty party.
                "|D100|1|0|000000005|57|00|1||40||05072012|06072012|0||10|0|1|10|10|1,2|0|||",
                "|D160||12345678000195||3550308|00000000000000||0000000|",
                "|D190|000|5353|12,00|10,00|10,00|1,20|0,00||",
            })));
  // The voided number, the cancelled CT-e and the three ordinary documents. The first two have
  // neither D160 nor D190.
  EXPECT_EQ(w->Contador("D100"), 5);
  EXPECT_EQ(w->Contador("D190"), 2);
  // Both documents without a receiver are listed, so the clerk can find the zeros. Document 20
  // takes the receiver from its note's partner and is not.
  EXPECT_EQ(S(w->ListagemErros().mid(3)),
            S(QStringList({"REGISTRO: D160    NUNOTA: 9003    ORIGEM: F    MENSAGEM: Documento 30 sem município do "
                           "destinatário: gravados município 0 e CNPJ/CPF zerado.",
                           "REGISTRO: D160    NUNOTA: 9004    ORIGEM: E    MENSAGEM: Documento 40 sem município do "
                           "destinatário: gravados município 0 e CNPJ/CPF zerado."})));
}

TEST_P(EfdDocumentos, ExportModelAndTheReferencedCTeOfTheExtraColumns) {
  // Columns a database may add: the product's export code and the note's
  // referenced CT-e.
  Exec(QStringLiteral("ALTER TABLE TGFCAB ADD COLUMN AD_REFCTE VARCHAR(44)"));
  Exec(QStringLiteral("ALTER TABLE TGFPRO ADD COLUMN AD_CODKOVALT INTEGER"));
  // The columns were added directly in the database. The catalogue has to read the tables again,
  // or the new columns would stay unknown to it.
  dm->dba.Catalog().Invalidate();
  // A model-7 sale (its item gives D190) and two entry CT-e, one of them
  // referring to another CT-e; partner 5 (in RJ) sends the first.
  NotaLivro(9401, "S", 7, 91, {{"VLRNOTA", 100}}, {{1, 100, 5353, 0, 100, 12, 12, 100}});
  // Stored after the ALTER statements because the header fills one of the new columns.
  NotaLivro(9402, "E", 57, 92, {{"VLRNOTA", 10}, {"CODPARCREMETENTE", 5}, {"AD_REFCTE", QString(44, QLatin1Char('3'))}},
            {{1, 10, 1353, 0, 10, 12, 1.2, 10}});
  NotaLivro(9403, "E", 57, 93, {{"VLRNOTA", 20}}, {{1, 20, 1353, 0, 20, 12, 2.4, 20}});
  Exec(QStringLiteral("UPDATE TGFPRO SET AD_CODKOVALT = 7 WHERE CODPROD = 10"));
  const ConfiguracaoEFD cfg = Configuracao({"D001", "D100", "D110", "D190", "D990"});
  // Both cases read the same three documents, and only `modeloExportacao` changes between the
  // runs. `d100Fim` holds one entry for each document in the plain model and two in the export
  // model.
  struct Caso {
    bool exportacao;
    QStringList d100Fim, d190;
  } casos[] = {
      // D100 from TP_CTE to the end: the referenced CT-e gives "2".
      {false,
       {"|D100|1|0|000000005|07|00|1||91||05072012|06072012|||100|0|",
        "|D100|0|1|000000005|57|00|1||92||05072012|06072012|2||10|0|",
        "|D100|0|1|000000005|57|00|1||93||05072012|06072012|0||20|0|"},
       {"|D190|000|5353|12,00|100,00|100,00|12,00|0,00||", "|D190|000|1353|12,00|10,00|10,00|1,20|0,00||",
        "|D190|000|1353|12,00|20,00|20,00|2,40|0,00||"}},
      // The export model: five more columns, the sender's state in the last;
      // the item's CFOP carries the product's code, the book's CFOP two zeros.
      {true,
       {"|D100|1|0|000000005|07|00|1||91||05072012|06072012|||100|0|", "||||||",
        "|D100|0|1|000000005|57|00|1||92||05072012|06072012|2||10|0|", "|||||RJ|",
        "|D100|0|1|000000005|57|00|1||93||05072012|06072012|0||20|0|", "||||||"},
       {"|D190|000|535307|12,00|100,00|100,00|12,00|0,00||", "|D190|000|135300|12,00|10,00|10,00|1,20|0,00||",
        "|D190|000|135300|12,00|20,00|20,00|2,40|0,00||"}},
  };
  for (const Caso& c : casos) {
    ParametrosDocumentos p = Parametros();
    p.modeloExportacao = c.exportacao;
    const QStringList linhas = Bloco("D", cfg, 5, p);
    QStringList d100, d190;
    for (const QString& l : linhas) {
      // The bars at both ends of a line add an empty part on either side. The plain D100 has 23
      // fields and splits into 25 parts; five more columns make 30.
      const QStringList f = l.split(QLatin1Char('|'));
      if (f.value(1) == "D100") {
        d100 << f.mid(0, 17).join(QLatin1Char('|')) + QLatin1Char('|');
        // Takes what follows field 23. The five new columns and the closing empty part give six
        // bars when nothing is filled, and RJ stands in the fifth column for the CT-e sent by
        // partner 5.
        if (c.exportacao) d100 << QLatin1Char('|') + f.mid(24).join(QLatin1Char('|'));
        EXPECT_EQ(f.size(), c.exportacao ? 30 : 25) << qPrintable(l);
      }
      if (f.value(1) == "D190") d190 << l;
    }
    EXPECT_EQ(S(d100), S(c.d100Fim)) << c.exportacao;
    // The model 7 sale takes its CFOP from the item, so product code 7 is added in two digits:
    // 5353 becomes 535307. The two CT-e use the book's CFOP and get 135300.
    EXPECT_EQ(S(d190), S(c.d190)) << c.exportacao;
  }
}

TEST_P(EfdDocumentos, TelecomBillWithItemsAndSummary) {
  // The subscriber type is expected near the end of D500. Item and book agree on 50 at 25 %, so
  // D510 and D590 both show an ICMS of 12,50.
  NotaLivro(9101, "S", 22, 70, {{"VLRNOTA", 50}, {"TPASSINANTE", "1"}}, {{1, 50, 5303, 0, 50, 25, 12.5, 50}});
  EXPECT_EQ(S(Bloco("D", Configuracao({"D001", "D500", "D510", "D590", "D990"}))),
            S(QStringList({
                "|D500|1|0|000000005|22|00|1||70|05072012|06072012|50,00|0,00|50,00|0,00|0,00|0,00|50,00|12,50||0,00|"
                "0,00||1|",
                "|D510|1|10|0000|1,000|UN|50,00|0,00|000|5303|50,00|25,00|12,50|0,00|0,00|0||0,00|0,00||",
                "|D590|000|5303|25,00|50,00|50,00|12,50|0,00|0,00|0,00||",
            })));
}


}  // namespace documentosEFD_test
