// EAN-13 numbering of products and the CFOP of a note item.
#include <gtest/gtest.h>

#include "base/ean13.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

// Checks two sets of rules that share only the data module: the numbering of products with EAN-13
// codes, and the choice of a note item's CFOP. The numbering tests keep a single EAN13 parameter
// row, holding a prefix and a counter, and compare both the code made and the counter left behind.
// The CFOP tests first run AjustaCFOP over tables of cases, then use a fixture with companies,
// partners and notes in two states to check the code taken from the operation type and the test
// for interstate operations.
QString U(const char* s) { return QString::fromUtf8(s); }

class RegrasEAN13 : public DmTSITest {
 protected:
  void Sql(const QString& s) { ASSERT_GE(dm->dba.ExecSQL(s), 0) << s.toStdString(); }
  // NUMDEC holds the prefix and INTEIRO the last reference used. The prefix comes as text and is
  // put into the SQL without quotes, so it must be made of digits.
  void Parametro(const QString& numDec, qint64 inteiro) {
    Sql(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO, NUMDEC) VALUES ('EAN13', 0, 'I', %1, %2)")
            .arg(inteiro)
            .arg(numDec));
  }
  // Reads the first row without testing for Eof, so the parameter has to exist before this is
  // called.
  qint64 Contador() {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'EAN13'")};
    q.Open();
    return q.Fields(0).AsInteger();
  }
  // Expects exactly twelve digits; for any other length DigitoEAN13 gives -1 and the text would
  // end in "-1".
  static QString Ean(const QString& doze) { return doze + QString::number(DigitoEAN13(doze)); }
};

TEST(DigitoEAN13, RegraGS1) {
  // Weights 1 and 3 alternate from the left: 4+0+3+1+3+9 = 20, and 3 x (0+6+8+3+3+3) = 69. The sum
  // is 89, and 1 is missing to reach 90.
  EXPECT_EQ(DigitoEAN13(QStringLiteral("400638133393")), 1);  // 4006381333931
  EXPECT_EQ(DigitoEAN13(QStringLiteral("789100031550")), 7);  // 7891000315507
  // A sum that is already a multiple of ten gives 0, not 10.
  EXPECT_EQ(DigitoEAN13(QStringLiteral("000000000000")), 0);
  // Any length other than twelve is answered with -1 instead of an error.
  EXPECT_EQ(DigitoEAN13(QStringLiteral("12345")), -1);
}

// The reference fills what the prefix leaves of the twelve digits: four places after 8 digits,
// three after 9 and two after 10. With prefix 78912345 and counter 41, the next reference is 42,
// written 0042.
TEST_P(RegrasEAN13, PrefixosDeVariosTamanhos) {
  struct Caso {
    const char* prefixo;
    qint64 inteiro;
    const char* doze;
  } casos[] = {{"78912345", 41, "789123450042"}, {"789123456", 5, "789123456006"}, {"7891234567", 98, "789123456799"}};
  for (const auto& c : casos) {
    // Each case starts from its own parameter row; the last one stays in place for the limit
    // checks after the loop.
    Sql(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'EAN13'"));
    Parametro(QString::fromLatin1(c.prefixo), c.inteiro);
    // The product code 1 does not appear in the result, because a counter of zero or more supplies
    // the reference.
    const QString codigo = dm->GeraEAN13(1);
    EXPECT_EQ(codigo, Ean(QString::fromLatin1(c.doze))) << c.prefixo;
    EXPECT_EQ(codigo.size(), 13);
    EXPECT_EQ(Contador(), c.inteiro + 1);
  }
  // 10 digits and reference 99 used: the next one fails, the counter moves on.
  EXPECT_EQ(MensagemDe([&] { dm->GeraEAN13(1); }), U("Limite de produtos do EAN atingido!"));
  // The table is empty and not even opened, so the error comes from the parameter alone and not
  // from any product.
  EXPECT_EQ(MensagemDe([&] {
              db::MemoryTable t;
              dm->GeraEAN13Produtos(t, false);
            }),
            U("Limite de produtos do EAN atingido!"));
}

TEST_P(RegrasEAN13, ParametroInvalido) {
  EXPECT_EQ(MensagemDe([&] { dm->GeraEAN13(1); }), U("Parâmetro 'EAN13' não encontrado!"));
  // A prefix of 0 counts as not filled in and has its own message, apart from the one about the
  // number of digits.
  Parametro(QStringLiteral("0"), 1);
  EXPECT_EQ(MensagemDe([&] { dm->GeraEAN13(1); }), U("Parâmetro 'EAN13' com código de cadastro na EAN inválido!"));
  Sql(QStringLiteral("UPDATE TSIPAR SET NUMDEC = 7891234 WHERE CHAVE = 'EAN13'"));
  EXPECT_EQ(MensagemDe([&] { dm->GeraEAN13(1); }), U("Parâmetro 'EAN13' deve ter entre 8 e 10 dígitos!"));
  // The prefix is checked before the counter is advanced, so a refused call uses up no reference.
  EXPECT_EQ(Contador(), 1);
  // Eleven digits, and a value too large for 32 bits: it must be read whole to be refused for its
  // length.
  Sql(QStringLiteral("UPDATE TSIPAR SET NUMDEC = 78912345678, INTEIRO = 1 WHERE CHAVE = 'EAN13'"));
  EXPECT_EQ(MensagemDe([&] { dm->GeraEAN13(1); }), U("Parâmetro 'EAN13' deve ter entre 8 e 10 dígitos!"));
}

TEST_P(RegrasEAN13, ReferenciaPeloCodigoDoProduto) {
  // A counter of -1 switches to the product code as the reference: product 1234 gives 78912345
  // followed by 1234, and the counter is left alone.
  Parametro(QStringLiteral("78912345"), -1);
  EXPECT_EQ(dm->GeraEAN13(1234), Ean(QStringLiteral("789123451234")));
  EXPECT_EQ(Contador(), -1);
  // Beyond the highest reference no valid code can be made.
  EXPECT_EQ(MensagemDe([&] { dm->GeraEAN13(10000); }), U("Limite de produtos do EAN atingido!"));
  EXPECT_EQ(Contador(), -1);
  db::MemoryTable t;
  // The batch call takes its references from the counter, so it refuses the negative value that
  // GeraEAN13 accepts.
  EXPECT_EQ(MensagemDe([&] { dm->GeraEAN13Produtos(t, false); }),
            U("Parâmetro 'EAN13', valor do campo 'inteiro' deve ser maior ou igual a zero!"));
}

TEST_P(RegrasEAN13, ProdutosSomenteVazios) {
  Parametro(QStringLiteral("78912345"), 10);
  // Product 7 gets one NULL barcode, one filled and one blank; product 8 has a NULL one but is not
  // in the list handed over.
  Sql(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODBARRA) VALUES (1, 7, 1, ' ', NULL)"));
  Sql(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODBARRA) VALUES (1, 7, 2, ' ', '123')"));
  Sql(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODBARRA) VALUES (1, 7, 3, ' ', ' ')"));
  Sql(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODBARRA) VALUES (1, 8, 1, ' ', NULL)"));
  db::MemoryTable prods;
  prods.FieldDefs = {{QStringLiteral("CODPROD"), db::FieldType::Integer}};
  prods.Open();
  prods.Append();
  prods.FieldByName(QStringLiteral("CODPROD")).SetValue(7);
  prods.Post();
  prods.First();
  // With true, only rows without a barcode are filled, and a blank one counts as such.
  dm->GeraEAN13Produtos(prods, true);
  // From 10 to 12: one reference for each filled stock row, so the same product has a different
  // code in each place.
  EXPECT_EQ(Contador(), 12);
  db::Query q(nullptr, &dm->dba);
  // The order is fixed so that the codes can be compared by position.
  q.SQL = QStringList{QStringLiteral("SELECT CODPROD, CODLOCAL, CODBARRA FROM TGFEST ORDER BY CODPROD, CODLOCAL")};
  q.Open();
  QStringList codigos;
  for (; !q.Eof(); q.Next()) codigos << q.FieldByName(QStringLiteral("CODBARRA")).AsString();
  // The '123' is kept, and the NULL of product 8 reads as an empty text.
  EXPECT_EQ(codigos, (QStringList{Ean(QStringLiteral("789123450011")), QStringLiteral("123"),
                                  Ean(QStringLiteral("789123450012")), QString()}));
}

DV_DB_TEST_SUITE(RegrasEAN13);

// ---- CFOP ---------------------------------------------------------------------

class RegrasCFOP : public DmTSITest {};

// The cases are filled in by position, so the order of these fields must match the rows of the
// table below.
struct CasoCFOP {
  const char* tipSubst;
  const char* classific;
  bool bonif;
  bool iss;
  int classeSubst;
  // The CFOP before any adjustment; 0 stands for none and comes back as 0 even for a bonus.
  int base;
  int codTrib;
  double baseIcms, baseSubst;
  // The same usage acts differently by movement: with "C", "V" and "D" the code is swapped inside
  // its own group of entries or exits.
  const char* tipMov;
  // Decides between the two codes of a pair: for a sale, "V" turns 5102 into 5101 and "R" turns
  // 5101 into 5102.
  const char* uso;
  int esperado;
};

TEST_P(RegrasCFOP, AjustaCFOPTabela) {
  // In each row the result keeps the first digit of the base, so an adjustment never moves a code
  // between entry and exit or between states. For substitution the two tax bases decide: 5102 with
  // "S" becomes 5405 when the substitution base is 0 and 5403 when it is 50, while 5101 stays as
  // it is when the ICMS base is 0.
  const CasoCFOP casos[] = {
      // bonus
      {"N", "", true, false, 0, 5102, 0, 100, 0, "V", "R", 5910},
      {"N", "", true, false, 0, 0, 0, 100, 0, "V", "R", 0},
      // use swap on exits and entries
      {"N", "", false, false, 0, 5102, 0, 100, 0, "V", "R", 5102},
      {"N", "", false, false, 0, 5102, 0, 100, 0, "V", "V", 5101},
      {"N", "", false, false, 0, 5101, 0, 100, 0, "V", "R", 5102},
      {"N", "", false, false, 0, 5117, 0, 100, 0, "V", "P", 5116},
      {"N", "", false, false, 0, 5152, 0, 100, 0, "V", "1", 5151},
      {"N", "", false, false, 0, 5201, 0, 100, 0, "D", "R", 5202},
      {"N", "", false, false, 0, 5252, 0, 100, 0, "D", "M", 5251},
      {"N", "", false, false, 0, 1102, 0, 100, 0, "C", "M", 1101},
      {"N", "", false, false, 0, 1101, 0, 100, 0, "C", "R", 1102},
      {"N", "", false, false, 0, 2117, 0, 100, 0, "C", "C", 2116},
      {"N", "", false, false, 0, 1202, 0, 100, 0, "D", "V", 1201},
      {"N", "", false, false, 0, 1252, 0, 100, 0, "D", "R", 1252},
      // fixed asset
      {"N", "", false, false, 0, 1102, 0, 100, 0, "C", "I", 1551},
      {"N", "", false, false, 0, 1556, 0, 100, 0, "C", "I", 1556},
      // 6109 / 6110
      {"N", "", false, false, 0, 6109, 0, 100, 0, "V", "R", 6110},
      {"N", "", false, false, 0, 6110, 0, 100, 0, "V", "V", 6109},
      // consumption
      {"N", "", false, false, 0, 1102, 0, 100, 0, "C", "C", 1556},
      {"N", "", false, false, 0, 2152, 0, 100, 0, "C", "C", 2557},
      {"N", "", false, false, 6, 1102, 0, 100, 0, "C", "C", 1653},
      // final consumer
      {"N", "C", false, false, 0, 6102, 0, 100, 0, "V", "R", 6108},
      {"N", "C", false, false, 0, 6102, 0, 100, 0, "V", "V", 6107},
      // substitution
      {"S", "", false, false, 0, 5102, 0, 100, 0, "V", "R", 5405},
      {"S", "", false, false, 0, 6102, 0, 100, 0, "V", "R", 6404},
      {"S", "", false, false, 0, 5102, 0, 100, 50, "V", "R", 5403},
      {"S", "", false, false, 0, 5101, 0, 100, 50, "V", "V", 5401},
      {"S", "", false, false, 0, 5101, 0, 0, 50, "V", "V", 5101},
      {"S", "", false, false, 0, 5104, 0, 100, 50, "V", "R", 5405},
      {"S", "", false, false, 0, 1102, 0, 100, 50, "C", "R", 1403},
      {"S", "", false, false, 0, 2101, 0, 100, 50, "C", "M", 2401},
      {"S", "", false, false, 0, 1201, 0, 0, 50, "D", "V", 1201},
      {"S", "", false, false, 0, 1201, 0, 100, 50, "D", "V", 1410},
      {"S", "", false, false, 0, 5152, 0, 100, 50, "T", "R", 5409},
      {"S", "", false, false, 0, 1904, 0, 100, 0, "E", "R", 1415},
      {"N", "", false, false, 0, 5904, 0, 100, 0, "V", "R", 5904},
      {"S", "", false, false, 0, 5949, 0, 100, 0, "V", "R", 5949},
      // retained substitution ("P"): with ICMS base and no substitution base, none
      {"P", "", false, false, 0, 5102, 0, 100, 0, "V", "R", 5102},
      {"P", "", false, false, 0, 5102, 60, 100, 0, "V", "R", 5405},
      {"P", "", false, false, 0, 1102, 60, 100, 0, "C", "R", 1102},
      {"P", "C", false, false, 0, 5102, 0, 100, 0, "V", "R", 5102},
      {"P", "C", false, false, 0, 6102, 0, 100, 0, "V", "R", 6108},
  };
  for (const auto& c : casos) {
    // The group argument is fixed at 0 here, which keeps the decree rule out of these cases;
    // GrupoDoDecreto covers it.
    EXPECT_EQ(dm->AjustaCFOP(QString::fromLatin1(c.tipSubst), QString::fromLatin1(c.classific), c.bonif, c.iss,
                             c.classeSubst, 0, c.base, c.codTrib, c.baseIcms, c.baseSubst, QString::fromLatin1(c.tipMov),
                             QString::fromLatin1(c.uso)),
              c.esperado)
        << c.base << " " << c.tipSubst << " " << c.uso << " " << c.classific;
  }
}

// Codes of three digits have their own mapping. With "S", 511 becomes 571; if the partner is also
// classed "C", it becomes 574 for usage "R" and 572 for "V". Without substitution only 611 and 612
// change, and only for "C", to 618 and 619. An unlisted code such as 599 comes back unchanged.
TEST_P(RegrasCFOP, TabelaAntiga) {
  struct Caso {
    int base;
    const char* subst;
    const char* classific;
    const char* uso;
    int esperado;
  } casos[] = {
      {111, "S", "", "R", 171}, {112, "S", "", "R", 172}, {122, "S", "", "R", 176}, {131, "S", "", "V", 177},
      {132, "S", "", "R", 178}, {211, "S", "", "R", 271}, {212, "S", "", "R", 272}, {222, "S", "", "R", 276},
      {231, "S", "", "V", 277}, {232, "S", "", "R", 278}, {511, "S", "", "R", 571}, {511, "S", "C", "R", 574},
      {511, "S", "C", "V", 572}, {512, "S", "", "R", 573}, {512, "S", "C", "V", 572}, {512, "S", "C", "R", 574},
      {522, "S", "", "R", 576}, {531, "S", "", "V", 577}, {532, "S", "", "R", 578}, {611, "S", "", "R", 671},
      {611, "S", "C", "R", 674}, {611, "S", "C", "V", 672}, {612, "S", "", "R", 673}, {612, "S", "C", "V", 672},
      {612, "S", "C", "R", 674}, {622, "S", "", "R", 676}, {631, "S", "", "V", 677}, {632, "S", "", "R", 678},
      {611, "N", "C", "R", 618}, {612, "N", "C", "R", 619}, {611, "N", "", "R", 611}, {512, "N", "C", "R", 512},
      {599, "S", "", "R", 599},
  };
  // Both tax bases are above zero in each case, so the differences come only from the columns of
  // the table.
  for (const auto& c : casos)
    EXPECT_EQ(dm->AjustaCFOP(QString::fromLatin1(c.subst), QString::fromLatin1(c.classific), false, false, 0, 0, c.base,
                             0, 100, 50, QStringLiteral("V"), QString::fromLatin1(c.uso)),
              c.esperado)
        << c.base << " " << c.subst << " " << c.classific << " " << c.uso;
}

TEST_P(RegrasCFOP, Servicos) {
  // Only the base, the movement and the ISS mark vary; the tax bases are zero and the usage is
  // "S".
  auto servico = [&](int base, const char* tipMov, bool iss = true) {
    return dm->AjustaCFOP(QStringLiteral("N"), QString(), false, iss, 0, 0, base, 0, 0, 0, QString::fromLatin1(tipMov),
                          QStringLiteral("S"));
  };
  EXPECT_EQ(servico(5933, "V"), 5933);  // nothing configured
  // Four settings, picked by movement and by first digit: the PRESERV pair serves "V" for 5 and 6,
  // the AQUSERV pair serves "C" for 1 and 2.
  dm->CFOPPRESERVDEN = 5949;
  dm->CFOPPRESERVFOR = 6949;
  dm->CFOPAQUSERVDEN = 1949;
  dm->CFOPAQUSERVFOR = 2949;
  EXPECT_EQ(servico(5933, "V"), 5949);
  // The base need not be a service code: 5102 is replaced just like 5933, as long as the item has
  // ISS.
  EXPECT_EQ(servico(5102, "V"), 5949);
  EXPECT_EQ(servico(6933, "V"), 6949);
  EXPECT_EQ(servico(1933, "C"), 1949);
  EXPECT_EQ(servico(2102, "C"), 2949);
  // Movements other than sale and purchase have no setting, so the base is kept.
  EXPECT_EQ(servico(5933, "T"), 5933);
  EXPECT_EQ(servico(5933, "Q"), 5933);
  EXPECT_EQ(servico(5933, "V", false), 5933);
  EXPECT_EQ(servico(512, "V"), 512);  // three-digit codes lie in no range
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('CFOPPRESERVDEN', 0, 'I', 5933)"));
  dm->CarregaCFOPServico();
  EXPECT_EQ(dm->CFOPPRESERVDEN, 5933);
  // Loading overwrites all that was set by hand: a setting with no parameter row goes back to 0,
  // here from 6949.
  EXPECT_EQ(dm->CFOPPRESERVFOR, 0);
}

// Goods of the decree's ICMS group (GRUPODECR5510 = 7) enter as taxed goods
// (no substitution CFOP); another group, an exit or a return keep the rule.
TEST_P(RegrasCFOP, GrupoDoDecreto) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('GRUPODECR5510', 0, 'I', 7)"));
  struct Caso {
    int grupo, base;
    const char* tipMov;
    int esperado;
  } casos[] = {
      {7, 1102, "C", 1102}, {7, 2102, "C", 2102}, {7, 1904, "C", 1904}, {0, 1102, "C", 1403},
      {0, 2102, "C", 2403}, {8, 1102, "C", 1403}, {7, 5102, "V", 5403}, {7, 1202, "D", 1411},
  };
  // Both tax bases are filled, so without the exception each entry would get a substitution code:
  // 1102 gives 1403 for groups 0 and 8 but stays 1102 for group 7.
  for (const Caso& c : casos)
    EXPECT_EQ(dm->AjustaCFOP(QStringLiteral("S"), QString(), false, false, 0, c.grupo, c.base, 0, 100, 50,
                             QString::fromLatin1(c.tipMov), QStringLiteral("R")),
              c.esperado)
        << c.grupo << " " << c.base << " " << c.tipMov;
}

// Companies 1 and 3 and partners 100 and 300 are in state 35; company 2 and partner 200 are in
// state 31. Notes 1 and 2 are sales, 3 and 4 purchases, all of company 1, with one partner of each
// state for each kind.
class RegrasCFOPNota : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    const char* sqls[] = {
        "DELETE FROM TSICID WHERE CODCID IN (10, 11, 20)",
        "INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (10, 'CAMPINAS', 35)",
        "INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (11, 'SANTOS', 35)",
        "INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (20, 'UBERABA', 31)",
        "UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1",
        "INSERT INTO TSIEMP (CODEMP, CODCID) VALUES (2, 20)",
        "INSERT INTO TSIEMP (CODEMP, CODCID) VALUES (3, 11)",
        "INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID) VALUES (100, 'PAULISTA', 11)",
        "INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID) VALUES (200, 'MINEIRO', 20)",
        "INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID) VALUES (300, 'OUTRO PAULISTA', 11)",
        "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, CODCFO_SAIDA, CODCFO_SAIDA_FORA, CODCFO_ENTRADA, "
        "CODCFO_ENTRADA_FORA, ATUALLIVFIS) VALUES (1, '2024-01-01 00:00:00', 'V', 5102, 6102, 1102, 2102, 'S')",
        "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, CODCFO_SAIDA, CODCFO_SAIDA_FORA, CODCFO_ENTRADA, "
        "CODCFO_ENTRADA_FORA, ATUALLIVFIS) VALUES (2, '2024-01-01 00:00:00', 'C', 5102, 6102, 1102, 2102, 'E')",
        "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC) VALUES (1, 1, 1, "
        "'2024-01-01 00:00:00', 'V', 100)",
        "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC) VALUES (2, 1, 1, "
        "'2024-01-01 00:00:00', 'V', 200)",
        "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC) VALUES (3, 1, 2, "
        "'2024-01-01 00:00:00', 'C', 200)",
        "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC) VALUES (4, 1, 2, "
        "'2024-01-01 00:00:00', 'C', 100)",
    };
    // Stops at the first statement that fails and prints it; a fatal failure in SetUp also keeps
    // the test body from running.
    for (const char* s : sqls) ASSERT_GE(dm->dba.ExecSQL(QString::fromLatin1(s)), 0) << s;
  }
};

// The note's type picks exit or entry and the partner's state picks inside or outside. Note 3 is a
// purchase from partner 200, in another state, so it takes CODCFO_ENTRADA_FORA, 2102.
TEST_P(RegrasCFOPNota, CFOPDaTOP) {
  EXPECT_EQ(dm->CFOPDaTOP(1), 5102);
  EXPECT_EQ(dm->CFOPDaTOP(2), 6102);
  EXPECT_EQ(dm->CFOPDaTOP(3), 2102);
  EXPECT_EQ(dm->CFOPDaTOP(4), 1102);
}

TEST_P(RegrasCFOPNota, OperacaoInterestadual) {
  // Company 0, no partner, transfers within one company or without one.
  EXPECT_FALSE(dm->OperacaoInterestadual(0, 0, QStringLiteral("V"), 0, 0, 0, 200));
  EXPECT_FALSE(dm->OperacaoInterestadual(1, 0, QStringLiteral("V"), 0, 0, 0, 0));
  // A transfer looks at the second company and not at the partner: partner 200 is in another
  // state, yet the answer is false.
  EXPECT_FALSE(dm->OperacaoInterestadual(1, 0, QStringLiteral("T"), 0, 0, 0, 200));
  EXPECT_FALSE(dm->OperacaoInterestadual(1, 1, QStringLiteral("T"), 0, 0, 0, 200));
  // Transfers between companies: by the companies' states.
  EXPECT_TRUE(dm->OperacaoInterestadual(1, 2, QStringLiteral("T"), 0, 0, 0, 0));
  // Company 3 is in another city but in the same state as company 1; only the state counts.
  EXPECT_FALSE(dm->OperacaoInterestadual(1, 3, QStringLiteral("T"), 0, 0, 0, 0));
  // A transfer with a destination counts as a sale to it.
  EXPECT_TRUE(dm->OperacaoInterestadual(1, 3, QStringLiteral("T"), 200, 0, 0, 100));
  // Sale delivered elsewhere: sender against destination.
  EXPECT_TRUE(dm->OperacaoInterestadual(1, 0, QStringLiteral("V"), 200, 0, 100, 100));
  // The destination takes the partner's place: 300 is in the sender's state, so partner 200 from
  // the other state no longer matters.
  EXPECT_FALSE(dm->OperacaoInterestadual(1, 0, QStringLiteral("V"), 300, 0, 100, 200));
  EXPECT_FALSE(dm->OperacaoInterestadual(1, 0, QStringLiteral("V"), 100, 0, 100, 200));
  // Entries.
  EXPECT_TRUE(dm->OperacaoInterestadual(1, 0, QStringLiteral("C"), 0, 0, 0, 200));
  EXPECT_FALSE(dm->OperacaoInterestadual(1, 0, QStringLiteral("C"), 0, 0, 0, 100));
}

TEST_P(RegrasCFOPNota, RotinaChamadaUmaVezParaAsMesmasEntradas) {
  // Changing the partner's state behind the cache shows whether it is called again.
  EXPECT_TRUE(dm->OperacaoInterestadual(1, 0, QStringLiteral("V"), 0, 0, 0, 200));
  // Moves partner 200 into the company's own state. The same question still answers true after it,
  // so a change of address is not seen while the inputs stay the same.
  ASSERT_GE(dm->dba.ExecSQL(QStringLiteral("UPDATE TGFPAR SET CODCID = 11 WHERE CODPARC = 200")), 0);
  EXPECT_TRUE(dm->OperacaoInterestadual(1, 0, QStringLiteral("V"), 0, 0, 0, 200));
  // Other inputs call it again and see the new state.
  EXPECT_FALSE(dm->OperacaoInterestadual(1, 2, QStringLiteral("V"), 0, 0, 0, 200));
}

// Tests written with TEST_P run only when their fixture is instantiated, so a new fixture needs a
// line of its own here; plain TEST cases need none.
DV_DB_TEST_SUITE(RegrasCFOP);
DV_DB_TEST_SUITE(RegrasCFOPNota);

}  // namespace
