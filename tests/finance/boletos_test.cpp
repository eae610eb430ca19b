// Boletos of the banks: bank numbers, free fields, bar codes and typeable
// lines against values worked out apart (tests/fixtures/boleto/*.py), and
// the bank-document module's counters, storage, duplicate numbers and print
// queue on the database.
#include <gtest/gtest.h>

#include <QSet>

#include "base/ean13.h"
#include "base/security/senha.h"
#include "finance/collection/bankslip/dmNossoNumero.h"
#include "finance/collection/bankslip/regrasBoleto.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fixtures.h"

namespace boletos_test {

using boleto::TContaBoleto;

// Server date handed to the rules. It settles which cycle a due-date factor belongs to and gives
// the year that goes into some bank numbers: bank 748's expected 262000426 begins with the 26 of
// 2026.
const QDate kServidor(2026, 12, 18);
// A date just past the restart of the due-date factor, which went back to 1000 on 2025-02-22.
// Seven days later gives factor 1007, the value written into the expected bar codes below.
const QDate kVencimento(2025, 3, 1);

// Builds an account in memory, so the rule tests need no database. Classe and CodCorrBco keep
// their defaults here, and a case that depends on them sets them afterwards.
TContaBoleto Conta(int banco, int carteira, const char* agencia, const char* conta, qint64 convenio = 0) {
  TContaBoleto c;
  c.Banco = banco;
  c.Carteira = carteira;
  c.Agencia = QString::fromUtf8(agencia);
  c.ContaBanco = QString::fromUtf8(conta);
  c.Convenio = convenio;
  return c;
}

// One numbering case: sequencia is the number drawn from a counter, esperado the complete bank
// number with its prefix and check digit.
struct CasoNossoNumero {
  const char* nome;
  int banco, carteira;
  qint64 convenio;
  const char* agencia;
  const char* conta;
  qint64 sequencia;
  const char* esperado;
  const char* digSafra;  // "" none
  const char* classe;
};

// One row per rule of every bank, and the cases at the edges of the rules.
TEST(BoletosRegras, NossoNumeroDeCadaBanco) {
  // Some rows by hand. Bank 1: 20471800042 weighted 9 down to 2 from the right sums to 149,
  // remainder 6, hence the final 6; with sequence 6 the sum is 153, remainder 10, written X. Bank
  // 341, wallet 126: doubling alternate digits of 12600000042 sums to 15, and 5 completes 20;
  // wallet 109 also counts agency and account, so the same sequence ends in 1. Bank 479: 12345678
  // weighted 2 to 9 sums to 156, remainder 2, digit 9.
  const CasoNossoNumero casos[] = {
      {"1 carteira 17 convênio 204718", 1, 17, 204718, "1234", "12345", 42, "204718000426", "", ""},
      {"1 carteira 1835", 1, 1835, 204718, "1234", "12345", 42, "0000000042", "", ""},
      {"1 convênio de 7 dígitos", 1, 18, 1234567, "1234", "12345", 42, "0000000042", "", ""},
      {"1 carteira 1621", 1, 1621, 204718, "1234", "12345", 42, "718000000042", "", ""},
      {"1 resto 10 dá X", 1, 17, 204718, "1234", "12345", 6, "20471800006X", "", ""},
      {"104 carteira 12 resto 10 dá 0", 104, 12, 204718, "1234", "12345", 6, "204718000060", "", ""},
      {"4", 4, 1, 0, "1234", "12345", 42, "00000426", "", ""},
      {"33 resto 0 dá 1", 33, 101, 0, "1234", "12345", 14, "000000000141", "", ""},
      {"33 carteira negativa resto 0 dá 0", 33, -101, 0, "1234", "12345", 14, "000000000140", "", ""},
      {"33", 33, 101, 0, "1234", "12345", 42, "000000000426", "", ""},
      {"48", 48, 1, 0, "1234", "12345", 42, "00000422", "", ""},
      {"69", 69, 5, 0, "1234", "12345", 42, "000000000424", "", ""},
      {"70", 70, 1, 0, "123", "12345", 42, "100004207093", "", ""},
      {"70 resto 1 sobe o primeiro dígito", 70, 1, 0, "123", "12345", 12, "100001207068", "", ""},
      {"104 carteira 9", 104, 9, 0, "1234", "12345", 42, "90000000421", "", ""},
      {"104 carteira 24 cortada em 12", 104, 24, 0, "1234", "12345", 42, "000000000420", "", ""},
      {"104 carteira 80", 104, 80, 0, "1234", "12345", 42, "80000000424", "", ""},
      {"104 carteira 870", 104, 870, 0, "1234", "12345", 42, "000000000428", "", ""},
      {"104 carteira 872", 104, 872, 0, "1234", "12345", 42, "000000000425", "", ""},
      {"104 carteira 812", 104, 812, 0, "1234", "12345", 42, "81200000426", "", ""},
      {"104 outra carteira", 104, 2, 0, "1234", "12345", 42, "00000000426", "", ""},
      {"151", 151, 17, 0, "1234", "12345", 42, "0000000429", "", ""},
      {"215", 215, 1, 0, "1234", "12345", 42, "000000000426", "", ""},
      {"230", 230, 1, 0, "123", "12345", 42, "000429", "", ""},
      {"231", 231, 1, 0, "1234", "12345", 42, "600000000424", "", ""},
      {"237", 237, 9, 0, "1234", "12345", 42, "012300000429", "", ""},
      {"275", 275, 1, 0, "1234", "12345", 42, "0000042", "", ""},
      {"291", 291, 1, 0, "1234", "12345", 42, "00000426", "", ""},
      {"302", 302, 1, 17, "1234", "12345", 42, "00170000421", "", ""},
      {"320 carteira 6", 320, 6, 345, "1234", "12345", 42, "003450000424", "", ""},
      {"320 outra carteira", 320, 1, 0, "1234", "12345", 42, "0000425", "", ""},
      {"334", 334, 1, 0, "1234", "12345", 42, "00000426", "", ""},
      {"341", 341, 109, 0, "1234", "12345", 42, "109000000421", "", ""},
      {"341 carteira sem agência", 341, 126, 0, "1234", "12345", 42, "126000000425", "", ""},
      {"347", 347, 1, 0, "1234", "12345", 42, "0000429", "", ""},
      {"353 carteira -5", 353, -5, 0, "1234", "12345", 42, "000000000426", "", ""},
      {"353 outra carteira", 353, 20, 0, "1234", "12345", 42, "0000428", "", ""},
      {"389", 389, 6, 7, "1234", "12345", 42, "07060000424", "", ""},
      {"389 sem convênio", 389, 6, 0, "1234", "12345", 42, "01060000425", "", ""},
      {"399 carteira 8804", 399, 8804, 1234567, "1234", "12345", 42, "000000042640", "", ""},
      {"399 carteira 8805 sem data", 399, 8805, 1234567, "1234", "12345", 42, "000000042657", "", ""},
      {"399 outra carteira", 399, 1, 12345, "1234", "12345", 42, "12345000427", "", ""},
      {"409 carteira 20", 409, 20, 0, "1234", "12345", 42, "000000000426", "", ""},
      {"409 carteira -20 resto 0", 409, -20, 0, "1234", "12345", 14, "000000000140", "", ""},
      {"409 carteira 6", 409, 6, 3, "1234", "12345", 42, "300000004280", "", ""},
      {"409 outra carteira", 409, 1, 123456, "1234", "12345", 42, "123456004212", "", ""},
      {"422 carteira 9", 422, 9, 0, "1234", "12345", 42, "000000426", "4", ""},
      {"424 carteira 2", 424, 2, 0, "1234", "12345", 123456, "00001234561", "", ""},
      {"424 outra carteira", 424, 1, 0, "1234", "12345", 42, "000000004251", "", ""},
      {"453 correspondente", 453, 3, 0, "1234", "12345", 42, "000300000429", "3", ""},
      {"453 sem correspondente", 453, 3, 0, "1234", "12345", 42, "00000423", "", ""},
      {"479", 479, 1, 0, "1234", "12345", 42, "000000426", "", ""},
      {"479 oitavo dígito pesa 9", 479, 1, 0, "1234", "12345", 12345678, "123456789", "", ""},
      {"641", 641, 1, 77, "1234", "12345", 42, "000004250", "", ""},
      {"653", 653, 9, 0, "1234", "12345", 42, "000000000429", "", ""},
      {"745", 745, 1, 0, "1234", "12345", 42, "000000000426", "", ""},
      {"748 convênio 0 é 7", 748, 1, 0, "1234", "12345", 42, "262000426", "", ""},
      {"756", 756, 1, 1234, "1234", "12345", 42, "00000422", "", ""},
      {"CLASSE X", 237, 9, 0, "1234", "12345", 42, "0000042", "", "X"},
      {"CLASSE Z sem banco", 999, 9, 0, "1234", "12345", 42, "0000042", "", "Z"},
  };
  for (const CasoNossoNumero& c : casos) {
    TContaBoleto conta = Conta(c.banco, c.carteira, c.agencia, c.conta, c.convenio);
    conta.Classe = QString::fromUtf8(c.classe);
    // The row's name switches the correspondent bank on. Renaming that row would send it down the
    // other path of bank 453, which gives 00000423 instead of 000300000429.
    if (QByteArray(c.nome).startsWith("453 correspondente")) conta.CodCorrBco = 5;
    boleto::TDadosNossoNumero d;
    d.Sequencia = c.sequencia;
    // The agreement goes in twice, in the account and in the numbering data, because a partner's
    // own agreement can differ from the account's; here both are equal.
    d.Convenio = c.convenio;
    d.Vencimento = kVencimento;
    d.DataServidor = kServidor;
    const boleto::TNossoNumero n = boleto::MontaNossoNumero(conta, d, QStringLiteral("Suporte"));
    EXPECT_EQ(n.Numero.toStdString(), std::string(c.esperado)) << c.nome;
    // Twelve places are the ceiling for every bank; rows such as 204718000426 fill them exactly.
    EXPECT_LE(n.Numero.size(), 12) << c.nome;
    // DigSafra is optional, and value_or turns a missing digit into the empty text that the table
    // uses for none. For bank 422 the 4 belongs to the text 0926000000426: wallet 09, server year
    // 26, then the number.
    EXPECT_EQ(n.DigSafra.value_or(QString()).toStdString(), std::string(c.digSafra)) << c.nome;
  }
}

// Numbers that cannot be built raise an error instead of being cut or padded into a wrong one. The
// same d is reused, so the sequence set before a check matters to the checks after it.
TEST(BoletosRegras, RecusasDoNossoNumero) {
  boleto::TDadosNossoNumero d;
  d.DataServidor = kServidor;
  d.Sequencia = 12345678;
  // Bank 4 has seven places for the sequence, so the eight digits of 12345678 are refused rather
  // than truncated.
  EXPECT_EQ(dvtest::MensagemDe([&] { boleto::MontaNossoNumero(Conta(4, 1, "1234", "12345"), d, QStringLiteral("S")); }),
            QStringLiteral("Valor \"12345678\" maior que o número permitido (9999999)."));
  d.Sequencia = 42;
  // Bank 999 has no digit rule and the account has no Classe, so it is refused with the support
  // name given by the caller. The table above shows the same bank accepted with Classe Z, which
  // needs no bank rule.
  EXPECT_EQ(dvtest::MensagemDe([&] { boleto::MontaNossoNumero(Conta(999, 1, "1234", "12345"), d, QStringLiteral("Empresa X")); }),
            QStringLiteral("Cálculo do dígito para esse banco não implementado.\r\nEntre em contato com a Empresa X!"));
  // A hyphen in the agency, or a blank in bank 424's six places, is not a digit.
  EXPECT_THROW(boleto::MontaNossoNumero(Conta(341, 109, "1234-5", "12345"), d, QString()), EConvertError);
  // The sequence is still 42 here, which leaves blanks in the six places; the table's row for this
  // wallet uses 123456, which fills them.
  EXPECT_THROW(boleto::MontaNossoNumero(Conta(424, 2, "1234", "12345"), d, QString()), EConvertError);
}

// One bar code case. nossoNumero is the finished bank number, check digit included, and centavos
// is the value in cents, so the table itself holds no rounded amounts.
struct CasoCodigo {
  const char* nome;
  int banco, carteira;
  qint64 convenio;
  const char* agencia;
  const char* conta;
  const char* nossoNumero;
  qint64 centavos;
  const char* codigo;
  const char* linha;
};

// Bar codes and lines due 2025-03-01 (factor 1007, past the restart).
TEST(BoletosRegras, CodigoDeBarrasELinhaDigitavel) {
  // A code has 44 digits: bank, currency 9, general digit, four of factor, ten of value in cents,
  // 25 of free field. Bank 341 splits into 341, 9, 2, 1007, 0000012345 and
  // 1090000004241234012345000. The line regroups them: 3419 and 10900 take their own digit 8 to
  // make 34191.09008, and the general digit stands alone before factor and value. Bank 320 with
  // wallet 6 is coded under 237.
  const CasoCodigo casos[] = {
      {"1 carteira 17", 1, 17, 204718, "12345", "123456", "204718000426", 12345,
       "00197100700000123452047180004212340001234517", "00192.04718  80004.212348  00012.345179  7 10070000012345"},
      {"33", 33, 101, 1234567, "1234", "12345", "000000000426", 12345, "03391100700000123459123456700000000004260101",
       "03399.12347  56700.000005  00042.601013  1 10070000012345"},
      {"104 outra carteira", 104, 2, 123456, "1234", "12345", "00000000426", 12345,
       "10492100700000123451123456900000000000000426", "10491.12343  56900.000003  00000.004267  2 10070000012345"},
      {"237", 237, 9, 0, "12345", "12345", "012300000429", 12345, "23792100700000123451234090123000004200012340",
       "23791.23405  90123.000003  42000.123408  2 10070000012345"},
      {"341", 341, 109, 0, "1234", "12345", "109000000424", 12345, "34192100700000123451090000004241234012345000",
       "34191.09008  00004.241238  40123.450005  2 10070000012345"},
      {"320 carteira 6 sob o 237", 320, 6, 345, "1234", "123456", "003450000424", 12345,
       "23791100700000123451234060034500004200123450", "23791.23405  60034.500003  42001.234501  1 10070000012345"},
      {"38 campo livre de 22", 38, 1, 0, "123", "12345", "0000042", 12345, "03897100700000123451123001234500000004200000",
       "03891.12301  01234.500005  00042.000000  7 10070000012345"},
      {"151", 151, 17, 0, "1234", "12345", "000000429", 12345, "15195100700000123459000004290123700123415126",
       "15199.00003  04290.123704  01234.151262  5 10070000012345"},
      {"151 resto 1 sobe o primeiro dígito", 151, 17, 0, "1234", "12345", "0000000140", 12345,
       "15195100700000123459000000140123700123415138", "15199.00003  00140.123704  01234.151387  5 10070000012345"},
      {"0,29 dá 29 centavos", 341, 109, 0, "1234", "12345", "109000000424", 29,
       "34191100700000000291090000004241234012345000", "34191.09008  00004.241238  40123.450005  1 10070000000029"},
  };
  // Computed from the date rather than typed, so the module's factor is tested too. The assertion
  // stops the test if it is wrong, since every expected code below contains 1007 and would fail
  // for that one reason.
  const int fator = TDMNossoNumero::FatorVencimento(kVencimento);
  ASSERT_EQ(fator, 1007);
  // The 29-cent row starts from the double 0.29, because 0.29 times 100 in binary is slightly
  // under 29 and plain truncation would print 28. The other rows are built from whole cents.
  for (const CasoCodigo& c : casos) {
    const TContaBoleto conta = Conta(c.banco, c.carteira, c.agencia, c.conta, c.convenio);
    // The value as stored (four places) comes to its cents as printed.
    const num::Decimal valor = c.centavos == 29 ? num::Decimal::De(0.29) : num::Decimal::DeUnidades(c.centavos, 2);
    // The wallet, agency and account come from conta, while the agreement is passed apart from it,
    // as the caller may have taken it from the partner.
    const boleto::TCodigoBoleto b =
        boleto::MontaCodigoBarras(conta, c.convenio, 0, QString::fromUtf8(c.nossoNumero), fator, valor, kServidor, false);
    // Code and line are compared separately: both carry the general digit, factor and value, but
    // the line also has a digit for each of its first three groups, which the code lacks.
    EXPECT_EQ(b.Codigo.toStdString(), std::string(c.codigo)) << c.nome;
    EXPECT_EQ(b.Linha.toStdString(), std::string(c.linha)) << c.nome;
    // 33 blanks, start, 22 pairs of 18 units (two wide of three, three narrow), stop.
    EXPECT_EQ(b.Padrao.size(), 33 + 4 + 22 * 18 + 5) << c.nome;
  }
  // A factor counted past 9999 is the same boleto.
  const TContaBoleto c341 = Conta(341, 109, "1234", "12345");
  // Factors run from 1000 to 9999, a cycle of 9000, so 10007 becomes 1007 and the code equals that
  // of the bank 341 row above.
  EXPECT_EQ(boleto::MontaCodigoBarras(c341, 0, 0, QStringLiteral("109000000424"), 10007, num::Decimal::De(123.45),
                                      kServidor, false)
                .Codigo,
            QStringLiteral("34192100700000123451090000004241234012345000"));
  // No free field: all three empty (CLASSE "X", bank 104 wallet 12, a bank
  // without one).
  TContaBoleto x = c341;
  // Only the copy x gets the Classe; c341 stays usable for the overflow check at the end.
  x.Classe = QStringLiteral("X");
  // The three accounts lack a free field for different reasons: the Classe, the wallet, and the
  // bank itself. Bank 48 still has a numbering rule, so having a bank number does not imply having
  // a bar code.
  for (const TContaBoleto& sem : {x, Conta(104, 12, "1234", "12345"), Conta(48, 1, "1234", "12345")}) {
    const boleto::TCodigoBoleto b =
        boleto::MontaCodigoBarras(sem, 1, 0, QStringLiteral("00000426"), fator, num::Decimal::De(10), kServidor, false);
    // All three results must be empty together; a filled pattern or line beside an empty code
    // could be printed as if it were valid.
    EXPECT_TRUE(b.Codigo.isEmpty() && b.Linha.isEmpty() && b.Padrao.isEmpty()) << sem.Banco;
  }
  // A value of 100,000,000.00 does not fit its ten places.
  EXPECT_EQ(dvtest::MensagemDe([&] {
              // In cents the value is 10000000000, eleven digits. Letting it through would push
              // the free field out of place, so it is refused with the value and the limit in
              // cents.
              boleto::MontaCodigoBarras(c341, 0, 0, QStringLiteral("109000000424"), fator,
                                        num::Decimal::Inteiro(100000000), kServidor, false);
            }),
            QStringLiteral("Valor \"10000000000\" maior que o número permitido (9999999999)."));
}

// The banks whose boletos print are those with a free field (for a wallet
// that has one): the others are refused before a number is drawn.
TEST(BoletosRegras, BancosQueImprimem) {
  // Wallet 1 is used for banks not listed here. These two need a particular wallet to reach a free
  // field.
  const QMap<int, int> carteira{{104, 2}, {653, 9}};
  // The loop reads the module's own list, so a bank added there without a free field fails here
  // without this test being touched.
  for (int banco : BancosComRegraBoleto()) {
    int sob = 0;
    const QString livre = boleto::CampoLivre(Conta(banco, carteira.value(banco, 1), "123", "12345", 1), 1, 1,
                                             QStringLiteral("000000000426"), 1007, kServidor, false, sob);
    // Twenty-two is the shortest free field, that of bank 38; the others go up to the full 25.
    EXPECT_GE(livre.size(), 22) << banco;
  }
  // The opposite direction: apart from 999, these banks have numbering rules in the table above
  // but no free field. If one entered the list, a number would be drawn from the counter for a
  // boleto that cannot be printed.
  for (int banco : {48, 230, 302, 334, 424, 999}) {
    EXPECT_FALSE(BancosComRegraBoleto().contains(banco));
    int sob = 0;
    EXPECT_TRUE(boleto::CampoLivre(Conta(banco, 1, "123", "12345"), 1, 1, QStringLiteral("1"), 1007, kServidor, false, sob)
                    .isEmpty())
        << banco;
  }
}

// The general digit: remainders 0 and 1 give 1, 2 gives 9 (values in cents
// that give each remainder with the free field of bank 341 above).
TEST(BoletosRegras, DigitoGeral) {
  // Weights 2 to 9 run from the right over the code without its general digit. Bank, currency,
  // factor and this free field contribute 439, and the last digit of the value weighs 3.
  const QString livre = QStringLiteral("1090000004241234012345000");
  // 439 + 4 x 3 = 451, which is 41 x 11, remainder 0. Eleven minus 0 is no single digit, so the
  // result is 1.
  EXPECT_EQ(boleto::DigitoGeral(341, 1007, livre, num::Decimal::DeUnidades(4, 2)), QStringLiteral("1"));
  // 439 + 8 x 3 = 463, remainder 1. Eleven minus 1 would be 10, again replaced by 1.
  EXPECT_EQ(boleto::DigitoGeral(341, 1007, livre, num::Decimal::DeUnidades(8, 2)), QStringLiteral("1"));
  // 439 + 1 x 3 = 442, remainder 2, and 11 - 2 = 9, the first remainder that follows the plain
  // subtraction.
  EXPECT_EQ(boleto::DigitoGeral(341, 1007, livre, num::Decimal::DeUnidades(1, 2)), QStringLiteral("9"));
}

// Banks 399 and 409 read the due date back from the factor, past the
// restart: 2025-03-01 (factor 1007) is not 2000-07-10.
TEST(BoletosRegras, VencimentoDoFatorDepoisDoRecomeco) {
  // A factor alone is ambiguous after the restart, so the server date picks the cycle: seen from
  // 2026, 1007 is in the cycle that began on 2025-02-22.
  EXPECT_EQ(boleto::VencimentoDoFator(1007, kServidor), kVencimento);
  // Seen from 2001 the same factor falls in the earlier cycle, seven days after 2000-07-03.
  EXPECT_EQ(boleto::VencimentoDoFator(1007, QDate(2001, 1, 1)), QDate(2000, 7, 10));
  TContaBoleto c = Conta(409, 1, "1234", "12345");
  int banco = 0;
  // The due date stands in the free field as 250301, year, month and day. Taken from the earlier
  // cycle it would read 000710 and the bank would get a wrong date.
  EXPECT_EQ(boleto::CampoLivre(c, 0, 0, QStringLiteral("123456004212"), 1007, kServidor, false, banco),
            QStringLiteral("04250301") + QStringLiteral("01234") + QStringLiteral("123456004212"));
  // 399 wallet 8804: day 060 of 2025, year digit 5.
  c = Conta(399, 8804, "1234", "12345");
  // The number loses its last three characters and is widened to 13 places, so 000000042640
  // becomes 0000000000042. Day 060 is 31 + 28 + 1.
  EXPECT_EQ(boleto::CampoLivre(c, 1234567, 0, QStringLiteral("000000042640"), 1007, kServidor, false, banco),
            QStringLiteral("1234567") + QStringLiteral("0000000000042") + QStringLiteral("060") + QStringLiteral("52"));
}

// The pattern of a text printer against a file drawn by hand: 33 blanks,
// start, the 22 pairs of the code and stop, a bar as the byte B3.
TEST(BoletosRegras, PadraoDeBarrasConfereComOArquivo) {
  // The fixture must open before anything is compared, otherwise a missing file would look like a
  // wrong pattern.
  QFile f(dvtest::PastaFixtures() + QStringLiteral("/boleto/padrao_barras.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString esperado = QString::fromLatin1(f.readAll()).trimmed();
  const QString padrao = boleto::PadraoBarras(QStringLiteral("34192100700000123451090000004241234012345000"));
  // Both sides are trimmed, so blanks at the ends of the file do not matter. The leading blanks
  // and the start mark are therefore checked on their own in the next statement.
  EXPECT_EQ(QString::fromLatin1(padrao.toLatin1()).trimmed().toStdString(), esperado.toStdString());
  EXPECT_TRUE(padrao.startsWith(QString(33, QLatin1Char(' ')) + QChar(0xB3) + QLatin1Char(' ') + QChar(0xB3) + QLatin1Char(' ')));
}

// Digits weigh 1 and 3 in turn from the left. 750102003004 sums to 46, and 4 completes 50;
// 400765008002 sums to 60, already a multiple of ten, so its digit is 0 and not 10.
TEST(BoletosRegras, DigitoEAN13) {
  EXPECT_EQ(DigitoEAN13(QStringLiteral("750102003004")), 4);
  EXPECT_EQ(DigitoEAN13(QStringLiteral("400765008002")), 0);
}

// ---- the module on the database -------------------------------------------------------

class BoletosModulo : public DmTSITest {
 protected:
  // The base SetUp comes first, as dm is used right after it. The support name is fixed so
  // messages do not depend on the installation.
  void SetUp() override {
    DmTSITest::SetUp();
    dm->NomeSuporte = QStringLiteral("Suporte");
  }
  // A fatal assertion inside a helper ends the helper, not the test that called it. Zero rows
  // affected also passes, so an UPDATE that matches nothing goes unnoticed here.
  void Exec(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) {
    ASSERT_GE(dm->dba.ExecSQL(sql, p), 0) << sql.toStdString();
  }
  // NULL and empty text both come back as an empty string, and padding of fixed-width columns is
  // trimmed, so one comparison serves both engines.
  QString Valor(const QString& sql) { return dm->dba.SelectValue(sql).toString().trimmed(); }
  // Creates an account with fixed agency and account number. The counter column is left to its
  // default, from which the first number drawn is 1. extra is pasted as the SET list of a second
  // statement and must not be a null pointer.
  void ContaBanco(int conta, int banco, const char* carteira, double convenio = 0, const char* extra = "") {
    Exec(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CODAGE, CODCTABCO, CARTEIRA, CONVENIO) "
                        "VALUES (%1, 1, %2, '1234', '12345', '%3', %4)")
             .arg(conta)
             .arg(banco)
             .arg(QLatin1String(carteira))
             .arg(convenio));
    if (*extra) Exec(QStringLiteral("UPDATE TSICTA SET %1 WHERE CODCTABCOINT = %2").arg(QLatin1String(extra)).arg(conta));
  }
  // The due date matches kVencimento. The title's bank stays 341 even when its account belongs to
  // another bank, so the tests show that the account's row decides the rule.
  void Titulo(int nufin, int conta = 5, int nunota = 0) {
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, NUNOTA, RECDESP, CODPARC, CODBCO, CODCTABCOINT, DHMOV, "
                        "DTNEG, DTVENC, VLRDESDOB) VALUES (%1, 1, 1, %2, 1, 0, 341, %3, '2025-01-02 00:00:00', "
                        "'2025-01-02', '2025-03-01', 10)")
             .arg(nufin)
             .arg(nunota)
             .arg(conta));
  }
  // Draws and builds one number, dropping the raw sequence. The helper takes the title before the
  // partner, while the module's method takes the partner first; keep the swap when changing
  // either.
  QString Numero(TDMNossoNumeroFinanceiro& m, int conta, qint64 nuFin = 0, int codParc = 0) {
    qint64 s = 0;
    QString n;
    m.MontaNossoNumero(conta, s, n, codParc, nuFin, kVencimento);
    return n;
  }
};

// The account's counter: numbered in turn, restarted at 1 past its highest
// number with ZERARAUT "S", refused with "N" (the counter kept).
TEST_P(BoletosModulo, ContadorDaContaEReinicio) {
  ContaBanco(5, 341, "109", 0, "REMBCO = 998, REMBCOMAX = 999, ZERARAUT = 'S'");
  TDMNossoNumeroFinanceiro m(*dm);
  // The counter holds the last number used, so 998 gives 999, still allowed because the limit
  // itself is usable.
  EXPECT_EQ(Numero(m, 5), QStringLiteral("109000009992"));
  // Characters 3 to 10 are the eight-digit sequence between the wallet 109 and the check digit.
  EXPECT_EQ(Numero(m, 5).mid(3, 8), QStringLiteral("00000001"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT REMBCO FROM TSICTA WHERE CODCTABCOINT = 5")), QStringLiteral("1"));
  // Puts the counter back on its limit, as the restart has just left it at 1.
  Exec(QStringLiteral("UPDATE TSICTA SET REMBCO = 999, ZERARAUT = 'N' WHERE CODCTABCOINT = 5"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Numero(m, 5); }),
            QStringLiteral("Números disponíveis para impressão de boletos da conta \"12345\" esgotaram.\n\r"
                           "Verifique cadastro de contas, aba Intercâmbio Eletrônico de Dados (EDI)"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT REMBCO FROM TSICTA WHERE CODCTABCOINT = 5")), QStringLiteral("999"));
  // The refusal is raised after the counter was read, so the module must have closed the
  // transaction it opened; one left open would hold the account's row for other users.
  EXPECT_FALSE(dm->dba.InTransaction());
}

// A partner's own agreement numbers on its agreement's counter, and a
// caller's transaction keeps every number it drew until it ends.
TEST_P(BoletosModulo, ConvenioDoParceiroETransacaoDoChamador) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'USARCONVPAR' AND CODUSU = 0"));
  // The account's agreement 111111 differs from the partner's 204718, so the first six digits of a
  // number tell which of the two was used.
  ContaBanco(5, 1, "17", 111111);
  Exec(QStringLiteral("INSERT INTO TGFCPC (CODPARC, CODCTABCOINT, CONVENIO) VALUES (9, 5, 204718)"));
  Exec(QStringLiteral("INSERT INTO TGFCOC (CONVENIO, CODCTABCOINT, REMBCO) VALUES (204718, 5, 41)"));
  TDMNossoNumeroFinanceiro m(*dm);
  // Partner 9 has an agreement for account 5, whose counter goes from 41 to 42.
  EXPECT_EQ(Numero(m, 5, 0, 9), QStringLiteral("204718000426"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT REMBCO FROM TGFCOC")), QStringLiteral("42"));
  // Partner 8 has no agreement, so the account's agreement and counter serve. The 9 follows from
  // 11111100001 weighted as in the rules: sum 42, remainder 9.
  EXPECT_EQ(Numero(m, 5, 0, 8), QStringLiteral("111111000019"));  // the account's counter, from 0

  // With a transaction already open, the module must join it: number 43 is drawn, the transaction
  // stays open, and the rollback returns the counter to 42.
  db::Transaction t(dm->dba);
  Numero(m, 5, 0, 9);
  EXPECT_TRUE(dm->dba.InTransaction());
  t.Rollback();
  EXPECT_EQ(Valor(QStringLiteral("SELECT REMBCO FROM TGFCOC")), QStringLiteral("42"));
}

// Bank 422 with wallet 9 marks the title (DIGSAFRA) from the server year.
TEST_P(BoletosModulo, MarcaDoBanco422NoTitulo) {
  ContaBanco(7, 422, "9");
  Titulo(70, 7);
  TDMNossoNumeroFinanceiro m(*dm);
  const QString n = Numero(m, 7, 70);
  EXPECT_EQ(n, QStringLiteral("000000019"));
  // The digit of "09", the server's year and the number.
  const QString ano = QString::number(QDate::currentDate().year() % 100).rightJustified(2, QLatin1Char('0'));
  // The expected digit is computed and not typed because it changes with the year in which the
  // test runs.
  EXPECT_EQ(Valor(QStringLiteral("SELECT DIGSAFRA FROM TGFFIN WHERE NUFIN = 70")),
            boleto::digito::E(QStringLiteral("09") + ano + n));
}

// The print queue: its account replaces the title's, its counter numbers;
// REMFINAL 0 never ends; its messages.
TEST_P(BoletosModulo, FilaDoUsuario) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'FILABOLETA' AND CODUSU = 0"));
  // Account 5 is the title's and account 6 the queue's. Different banks make it visible in the
  // number which account was used.
  ContaBanco(5, 341, "109");
  ContaBanco(6, 237, "9");
  // The blanks around F1 are deliberate: the user's queue name must still find the queue stored as
  // F1.
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, NOMEFILA, INTERNO) VALUES (7, 'FILA', ' F1 ', 'x')"));
  Exec(QStringLiteral("INSERT INTO TSIFIL (NOMEFILA, CODCTABCOINT, REMBCO, REMFINAL, IMPRESSORA, TIPOIMPRESSORA) "
                      "VALUES ('F1', 6, 5000, 0, 'LPT9', 2)"));
  dm->CodUsuLogado = 7;
  TDMNossoNumeroFinanceiro m(*dm);
  EXPECT_TRUE(m.TemFilaImpressao());
  EXPECT_EQ(m.ImpressoraFila(), QStringLiteral("LPT9"));
  EXPECT_EQ(m.TipoImpressoraFila(), 2);
  int conta = 5;
  qint64 s = 0;
  // conta goes in as the title's account and comes back as the queue's, so the caller must build
  // the number with the returned value.
  ASSERT_TRUE(m.ProximoNumeroFila(conta, s));
  EXPECT_EQ(conta, 6);
  EXPECT_EQ(s, 5001);
  // Bank 237's rule on the queue's account and number.
  EXPECT_EQ(Numero(m, 5).mid(4, 7), QStringLiteral("0005002"));
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTALTER FROM TSIFIL")).isEmpty());
  // The title's account is bypassed, and its own counter must not advance.
  EXPECT_EQ(Valor(QStringLiteral("SELECT REMBCO FROM TSICTA WHERE CODCTABCOINT = 5")), QStringLiteral("0"));

  // Two numbers were drawn, so the counter stands at 5002 and equals the new limit; the next one
  // would pass it.
  Exec(QStringLiteral("UPDATE TSIFIL SET REMFINAL = 5002"));
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ProximoNumeroFila(conta, s); }),
            QStringLiteral("Números disponíveis para impressão de boletos na Fila \"F1\" esgotaram."));
  // The queue is still exhausted at this point, so getting the account message shows that the
  // account is checked before the limit.
  Exec(QStringLiteral("UPDATE TSIFIL SET CODCTABCOINT = 0"));
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ProximoNumeroFila(conta, s); }),
            QStringLiteral("Conta Bancária da Fila \"F1\" não informada."));
  Exec(QStringLiteral("DELETE FROM TSIFIL"));
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ProximoNumeroFila(conta, s); }), QStringLiteral("Fila não encontrada."));
  // The same module object follows the change of user, so the queue is looked up again and not
  // remembered from its creation.
  dm->CodUsuLogado = 0;
  EXPECT_FALSE(m.TemFilaImpressao());
}

// Storing: a used bank number of the account and agreement is refused also
// without queue numbering; the same number on another account is not; a
// reprint by bank number touches only the titles of its account.
TEST_P(BoletosModulo, GuardaNumeroLinhaECodigo) {
  ContaBanco(5, 341, "109");
  ContaBanco(6, 237, "9");
  for (int n : {10, 11}) Titulo(n, 5);
  Titulo(12, 6);
  TDMNossoNumeroFinanceiro m(*dm);
  {
    // Storing inside the caller's transaction must not commit by itself; the discarded text would
    // otherwise remain in title 10.
    db::Transaction t(dm->dba);
    m.GravaNossoNumero(10, 5, 0, QStringLiteral("ABC109000000424"));
    t.Rollback();
  }
  EXPECT_TRUE(Valor(QStringLiteral("SELECT NOSSONUM FROM TGFFIN WHERE NUFIN = 10")).isEmpty());
  m.GravaNossoNumero(10, 5, 0, QStringLiteral("109000000424"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOSSONUM FROM TGFFIN WHERE NUFIN = 10")), QStringLiteral("109000000424"));
  // Title 11 is on the same account and agreement as title 10. The check happens before writing,
  // so its number stays empty.
  EXPECT_EQ(dvtest::MensagemDe([&] { m.GravaNossoNumero(11, 5, 0, QStringLiteral("109000000424")); }),
            QStringLiteral("Já existe no financeiro um registro para a conta 5, Convênio 0,00 e Nosso Número 109000000424."));
  EXPECT_TRUE(Valor(QStringLiteral("SELECT NOSSONUM FROM TGFFIN WHERE NUFIN = 11")).isEmpty());
  m.GravaNossoNumero(12, 6, 0, QStringLiteral("109000000424"));

  m.GravaLinhaDigitavel(10, QStringLiteral("L10"), QStringLiteral("C10"));
  m.GravaLinhaDigitavel(12, QStringLiteral("L12"), QStringLiteral("C12"));
  // Titles 10 and 12 now hold the same bank number on different accounts. A search by number alone
  // would overwrite title 12 as well, whose code must remain C12.
  m.GravaLinhaDigitavelPorNossoNumero(5, 0, QStringLiteral("109000000424"), QStringLiteral("NOVA"), QStringLiteral("NOVO"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT LINHADIGITAVEL FROM TGFFIN WHERE NUFIN = 10")), QStringLiteral("NOVA"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODIGOBARRA FROM TGFFIN WHERE NUFIN = 12")), QStringLiteral("C12"));
}

// Duplicate numbers: a note's number is reused; the company's first is 1
// (its counter row made); a caller's transaction decides.
TEST_P(BoletosModulo, NumeroDeDuplicata) {
  ContaBanco(5, 341, "109");
  // Titles 20 and 21 share note 300, while 22 belongs to note 301, which has no duplicate number
  // yet.
  Titulo(20, 5, 300);
  Titulo(21, 5, 300);
  Titulo(22, 5, 301);
  Exec(QStringLiteral("UPDATE TGFFIN SET NUMDUPL = 57 WHERE NUFIN = 20"));
  TDMNossoNumeroFinanceiro m(*dm);
  EXPECT_EQ(m.DefineNumeroDuplicata(300, 21, 1), 57);
  // Reusing 57 must not touch the counter, whose row does not even exist so far.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNUM WHERE ARQUIVO = 'DUPLICATAS'")), QStringLiteral("0"));
  {
    db::Transaction t(dm->dba);
    EXPECT_EQ(m.DefineNumeroDuplicata(301, 22, 1), 1);
    t.Rollback();
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNUM WHERE ARQUIVO = 'DUPLICATAS'")), QStringLiteral("0"));
  // The rolled-back draw left neither a row nor a used number, so the company's first number is 1
  // again.
  EXPECT_EQ(m.DefineNumeroDuplicata(301, 22, 1), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMDUPL FROM TGFFIN WHERE NUFIN = 22")), QStringLiteral("1"));
}

// The bar code of a stored title read from the account's row.
TEST_P(BoletosModulo, CodigoDeBarrasDaConta) {
  ContaBanco(5, 341, "109");
  TDMNossoNumeroFinanceiro m(*dm);
  QString linha, codigo, padrao;
  m.MontaCodigoBarras(5, 1007, linha, 0, 0, codigo, padrao, QStringLiteral("109000000424"), num::Decimal::De(123.45));
  EXPECT_EQ(codigo, QStringLiteral("34192100700000123451090000004241234012345000"));
  EXPECT_EQ(linha, QStringLiteral("34191.09008  00004.241238  40123.450005  2 10070000012345"));
  // Account 99 does not exist. The three texts still hold the previous result, so this also shows
  // that they are cleared and no old code can be printed for another title.
  m.MontaCodigoBarras(99, 1007, linha, 0, 0, codigo, padrao, QStringLiteral("1"), num::Decimal::De(1));
  EXPECT_TRUE(codigo.isEmpty() && linha.isEmpty() && padrao.isEmpty());
}

// Bank 237 from the correspondents' bank file: agency and account of its
// row (CODAR 98765, CODPACB 43210, its first 13 characters as a number); a
// number without a row is refused.
TEST_P(BoletosModulo, Banco237PeloArquivoDoBanco) {
  ContaBanco(5, 237, "9");
  // NOSSONUM is numeric here, without the leading zero of 012300000429, so the search compares the
  // value and not the text.
  Exec(QStringLiteral("INSERT INTO POLICB (NOSSONUM, CODAR, CODPACB) VALUES (12300000429, '98765', '43210')"));
  TDMNossoNumeroFinanceiro m(*dm);
  QString linha, codigo, padrao;
  m.MontaCodigoBarras(5, 1007, linha, 1, 0, codigo, padrao, QStringLiteral("012300000429"), num::Decimal::De(123.45));
  // The free field is 9876, 09, 01230000042, 0043210 and 0: the agency 98765 without its last
  // digit and the account filled to seven places. The account row's own 1234 does not appear.
  EXPECT_EQ(codigo, QStringLiteral("23799100700000123459876090123000004200432100"));
  EXPECT_EQ(linha, QStringLiteral("23799.87601  90123.000003  42004.321008  9 10070000012345"));
  // There is no fallback to the agency and account of the account's row when the file lacks the
  // number.
  EXPECT_EQ(dvtest::MensagemDe([&] {
              m.MontaCodigoBarras(5, 1007, linha, 1, 0, codigo, padrao, QStringLiteral("012300000437"),
                                  num::Decimal::De(1));
            }),
            QStringLiteral("Não existe registro com o nosso número 012300000437 na tabela Policb."));
}

DV_DB_TEST_SUITE(BoletosModulo);

// ---- two workstations at once ----------------------------------------------------------

class BoletosDuasEstacoes : public DmTSITest {
 protected:
  // The stations are separate logins, so the user needs a digest made from the same name and
  // password that they will present.
  void SetUp() override {
    DmTSITest::SetUp();
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
  }
  // Both draw N numbers at once after the barrier: all distinct, none lost.
  QSet<qint64> Duas(const QStringList& a, const QStringList& b, int n) {
    // The barrier releases both stations together so that their draws really overlap; started one
    // after the other, they could pass without competing for the counter.
    const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                                   QStringLiteral("NumerosBoleto"), {a, b}, 180000);
    // A set drops repeated numbers, so a number drawn twice shows up as a total below 2 * n: one
    // repetition among 80 leaves 79.
    QSet<qint64> todos;
    for (const auto& e : r) {
      EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
      const QStringList l = e.saida.split(QLatin1Char(','), Qt::SkipEmptyParts);
      EXPECT_EQ(l.size(), n);
      for (const QString& x : l) todos.insert(x.toLongLong());
    }
    EXPECT_EQ(todos.size(), 2 * n);
    return todos;
  }
  QString Valor(const QString& sql) { return dm->dba.SelectValue(sql).toString().trimmed(); }
  const QString kSenha = QStringLiteral("senha de teste");
};

TEST_P(BoletosDuasEstacoes, ContaFilaEDuplicatas) {
  const int n = 40;
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CODAGE, CODCTABCO, CARTEIRA) "
                                 "VALUES (5, 1, 341, '1234', '12345', '109')"));
  QSet<qint64> conta = Duas({QStringLiteral("conta"), QStringLiteral("5"), QString::number(n)},
                            {QStringLiteral("conta"), QStringLiteral("5"), QString::number(n)}, n);
  // Eighty distinct numbers with the counter at 80, and both 1 and 80 among them, mean that no
  // draw was overwritten or skipped.
  EXPECT_EQ(Valor(QStringLiteral("SELECT REMBCO FROM TSICTA WHERE CODCTABCOINT = 5")), QString::number(2 * n));
  EXPECT_TRUE(conta.contains(1) && conta.contains(2 * n));

  // Each station gets its own 40 titles, 1000 to 1039 and 2000 to 2039. They are given no note,
  // because titles of one note would share a duplicate number and the set would fall short of 80.
  for (int nufin : {1000, 2000})
    for (int i = 0; i < n; ++i)
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, CODPARC, DHMOV, DTNEG, DTVENC, "
                                     "VLRDESDOB) VALUES (:N, 1, 1, 1, 0, '2025-01-02 00:00:00', '2025-01-02', "
                                     "'2025-02-02', 10)"),
                      {{QStringLiteral("N"), {nufin + i, db::FieldType::Integer}}});
  Duas({QStringLiteral("duplicata"), QStringLiteral("1000"), QString::number(n), QStringLiteral("1")},
       {QStringLiteral("duplicata"), QStringLiteral("2000"), QString::number(n), QStringLiteral("1")}, n);
  // The counter belongs to company 1, the last argument of both stations. Its row does not exist
  // beforehand, so the race includes creating it.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'DUPLICATAS' AND CODEMP = 1")),
            QString::number(2 * n));

  // The queue is switched on only now, so the account draws above were made on the account's own
  // counter.
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'FILABOLETA' AND CODUSU = 0"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIUSU SET NOMEFILA = 'F1' WHERE CODUSU = 5"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIFIL (NOMEFILA, CODCTABCOINT, REMBCO, REMFINAL) VALUES ('F1', 5, 7000, 0)"));
  const QSet<qint64> fila = Duas({QStringLiteral("fila"), QStringLiteral("5"), QString::number(n)},
                                 {QStringLiteral("fila"), QStringLiteral("5"), QString::number(n)}, n);
  // The queue starts at 7000, far from the account's 1 to 80, so a number taken from the wrong
  // counter would stand out.
  EXPECT_TRUE(fila.contains(7001) && fila.contains(7000 + 2 * n));
  EXPECT_EQ(Valor(QStringLiteral("SELECT REMBCO FROM TSIFIL")), QString::number(7000 + 2 * n));
}

DV_DB_TEST_SUITE_POSTGRES(BoletosDuasEstacoes);

}  // namespace boletos_test
