// The Pernambuco and Paraíba records of the state file, against lines
// worked out by hand from the fixture's book rows and adjustments.
#include <gtest/gtest.h>

#include "fiscal/sintegra/Sintegra.h"
#include "platform/Exception.h"
#include "tests/fiscal/sintegra/SintegraTest.h"

namespace registros88pe_test {

using namespace sintegra;
using namespace sintegra_teste;

// An amount of 13 digits from its cents.
QString A(qint64 centavos) { return QString::number(centavos).rightJustified(13, QLatin1Char('0')); }
// The eleven amounts of a book total, in cents.
QString Onze(std::initializer_list<qint64> v) {
  // Values are joined in the order given and the places left are filled with zeros, so a case
  // stops at its last nonzero amount: Onze({40000, 40000, 4800}) is three amounts and eight zeros,
  // 143 characters. A zero in the middle has to be written out. More than eleven values are not
  // cut.
  QString r;
  for (qint64 c : v) r += A(c);
  for (qsizetype i = static_cast<qsizetype>(v.size()); i < 11; ++i) r += A(0);
  return r;
}
// The sequence takes nine digits right after "88", so in a Pernambuco line the record's own code
// starts at index 11. The tests below cut the lines by that offset.
QString S(int n) { return QString::number(n).rightJustified(9, QLatin1Char('0')); }

// Prepares one company, number 1, which each test moves to Pernambuco or Paraíba through Estado.
// The helpers store book rows, adjustments and name changes, the options in o choose the state's
// records, and the run's lines are then reduced to those of type 88.
class Sintegra88Estados : public SintegraTest {
 protected:
  // The base fixture has to run first, since the updates below change rows of company 1, of
  // partners 10 and 20 and of a parameter. The two cities are used once Estado points the company
  // at one of them.
  void SetUp() override {
    SintegraTest::SetUp();
    Insere(QStringLiteral("TSICID"), {{"CODCID", 4}, {"NOMECID", "RECIFE"}, {"UF", 26}});
    Insere(QStringLiteral("TSICID"), {{"CODCID", 5}, {"NOMECID", "JOAO PESSOA"}, {"UF", 25}});
    Exec(QStringLiteral("UPDATE TSIEMP SET EMAIL = 'fiscal@empresa.com', PRINCTITULAR = 'MARIA TITULAR', "
                        "CPFRESP = '11144477735' WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFEMP SET NOMECONTADOR = 'JOAO CONTADOR', CPFCONTADOR = '12345678909', "
                        "UFCRCCONTADOR = 'SP', CRCCONTADOR = '123456', TELCONTADOR = '1133334444', "
                        "EMAILCONTADOR = 'c@x.com' WHERE CODEMP = 1"));
    // These are the current names. Partner 10's reaches the file because it has no recorded
    // change; partner 20's does not appear in the Pernambuco month, where its changes cover the
    // whole period.
    Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'FORNECEDOR SP LTDA' WHERE CODPARC = 10"));
    Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'CLIENTE RJ SA' WHERE CODPARC = 20"));
    // An UPDATE changes nothing when no row matches, so the parameter's row for user 0 must
    // already be in the database.
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'SINTDESPITENS' AND CODUSU = 0"));
  }
  // The company's state follows from its city: 4 is the row with UF 26 and 5 the one with UF 25.
  // Call it before Gera.
  void Estado(int cidade) { Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = %1 WHERE CODEMP = 1").arg(cidade)); }
  // An entry of partner 10 in March 2010 without IPI.
  void Entrada(qint64 nuNota, int cfop, const char* ufOrigem, double ctb, double base, double icms,
               const QVariantMap& extra = {}) {
    // UFDESTINO stays PE unless the caller replaces it, and the entry of the Paraíba test keeps it
    // so.
    QVariantMap c{{"ENTSAI", "E"},   {"CODPARC", 10},     {"UFORIGEM", ufOrigem}, {"UFDESTINO", "PE"},
                  {"CODCFO", cfop},  {"VLRCTB", ctb},     {"BASEICMS", base},     {"VLRICMS", icms},
                  {"BASEIPI", 0},    {"VLRIPI", 0},       {"NUMNOTA", nuNota}};
    // Inserting a map into another replaces the keys already there, so the caller's values win
    // over the defaults. Swapping the two would undo them.
    c.insert(extra);
    Livro(nuNota, 1, c);
  }
  // The kind goes to TIPAPURACAO and decides where the value lands in the assessment. Tax "C" and
  // the closing day are defaults, which extra may replace.
  void Ajuste(int nuAja, int tipo, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUAJA", nuAja},     {"CODEMP", 1},        {"DTREF", Dt(2010, 3, 31)}, {"CODUF", 0},
                  {"TIPIMPOSTO", "C"},  {"TIPAPURACAO", tipo}, {"SEQUENCIA", 1},          {"CODOBSPADRAO", 0},
                  {"VLRAJUSTE", valor}};
    c.insert(extra);
    Insere(QStringLiteral("TGFAJA"), c);
  }
  // The changed record's key is stored as text, hence the conversion of the partner's number.
  // CONTEUDO holds the name the 1040 intervals are expected to show.
  void Alteracao(int parc, const QDateTime& quando, const char* nome) {
    Insere(QStringLiteral("TSIALT"), {{"NOMETAB", "TGFPAR"},
                                      {"CHAVE", QString::number(parc)},
                                      {"CAMPO", "RAZAOSOCIAL"},
                                      {"DHACAO", quando},
                                      {"CONTEUDO", nome}});
  }
  QStringList Linhas88(const QStringList& l) { return Tipo(l, "88"); }
};

// A Pernambuco company's month: the company records, the partners' name
// intervals, the added value, the adjustments, the book totals by class
// and CFOP, the assessment and the observations, numbered in one sequence.
TEST_P(Sintegra88Estados, PernambucoDoMes) {
  Estado(4);
  // Entries: interstate from SP (also a south/southeast total), one from BA
  // outside the added value, an import CFOP from a state (only in 8010).
  Entrada(802, 2102, "SP", 400, 400, 48);
  // These exempt 70.00 must show in the 2551 line and in the 800101 total, but not in the
  // south/southeast total 800102.
  Entrada(803, 2551, "BA", 70, 0, 0, {{"ISENTASICMS", 70}});
  // No class total takes this row: 800201 stays zero and 800101 stops at 400 + 70 = 470.00, while
  // 8010 reaches 570.00. The added value does count its 100.00.
  Entrada(804, 3102, "SP", 100, 0, 0, {{"OUTRASICMS", 100}});
  Livro(801, 1, {{"UFORIGEM", "PE"}});  // exit to partner 20 (RJ): 1000, ICMS 120, IPI 50 on 1000
  // Partner 20's name changed twice on the 5th and again on the 20th.
  Alteracao(20, QDateTime(QDate(2010, 3, 5), QTime(10, 0)), "NOME A");
  // Two changes on one day test the order by time: 15:00 beats 10:00, so NOME A appears in no
  // interval.
  Alteracao(20, QDateTime(QDate(2010, 3, 5), QTime(15, 0)), "NOME B");
  Alteracao(20, QDateTime(QDate(2010, 3, 20), QTime(9, 0)), "NOME C");
  Alteracao(20, QDateTime(QDate(2010, 4, 2), QTime(9, 0)), "DEPOIS");  // after the period
  // The adjustment's code, process number and origin are copied to its 7700 line. Its text gets
  // number 00001, which closes that line and is repeated in the 8900 line that holds the text.
  Ajuste(1, 2, 10, {{"CODAJUSTE", 5}, {"OBSERVACAO", "ESTORNO DE CREDITO"}, {"NUMPROCESSO", "123"},
                    {"ORIGPROCESSO", 1}});
  // Kind 9 enters 8510 with 15.00 but has no 7700 line, and its text takes no number, so DEDUCAO
  // is still observation 00002.
  Ajuste(2, 9, 15, {{"OBSERVACAO", "SEM LINHA"}});
  Ajuste(3, 12, 7, {{"CODAJUSTE", 4}, {"OBSERVACAO", "DEDUCAO"}});
  // Without a text the 7700 line closes with observation 00000 and no 8900 follows. Though stored
  // after kind 12, it is written before it.
  Ajuste(4, 6, 5, {{"CODAJUSTE", 3}});
  // If this row were read, the 10.00 of kind 2 would become 109.00.
  Ajuste(5, 2, 99, {{"TIPIMPOSTO", "I"}});  // IPI: not read
  o.Pernambuco88 = true;
  o.Finalidade = 1;
  const QStringList l = Linhas88(Gera());
  const QString mes = QStringLiteral("201003");
  // The sequence runs through every kind of record without restarting, so one extra or absent line
  // shifts all the numbers after it. In the book totals the first three amounts are the accounting
  // value, base and ICMS; exempt is the sixth, other the seventh, and the IPI base and IPI the
  // eighth and ninth.
  const QStringList esperadas{
      QStringLiteral("88") + S(1) + QStringLiteral("1000") + mes + QStringLiteral("SSN"),
      QStringLiteral("88") + S(2) + QStringLiteral("1010") + AlinhaEsquerda(QStringLiteral("EMPRESA TESTE LTDA"), 35) +
          ieEmp + cnpjEmp + QStringLiteral("001132224444") + QStringLiteral("001133334444") + QStringLiteral("000000") +
          QStringLiteral("01310100") + AlinhaEsquerda(QStringLiteral("fiscal@empresa.com"), 50),
      QStringLiteral("88") + S(3) + QStringLiteral("1020") + AlinhaEsquerda(QStringLiteral("MARIA TITULAR"), 40) +
          QStringLiteral("11144477735") + QStringLiteral("001132224444") + B(50),
      QStringLiteral("88") + S(4) + QStringLiteral("1030") + AlinhaEsquerda(QStringLiteral("JOAO CONTADOR"), 50) +
          QStringLiteral("12345678909") + QStringLiteral("SP123456  ") + QStringLiteral("001133334444") + Z(12) +
          Z(12) + Z(6) + AlinhaEsquerda(QStringLiteral("c@x.com"), 50),
      // Partner 10 (third-party documents, no changes), partner 20 (own
      // documents): the 5th's last name up to the 19th, then the 20th's.
      QStringLiteral("88") + S(5) + QStringLiteral("1040") + par10 + QStringLiteral("SP") +
          AlinhaEsquerda(QStringLiteral("FORNECEDOR SP LTDA"), 35) + QStringLiteral("2010030120100331") +
          QStringLiteral("2"),
      QStringLiteral("88") + S(6) + QStringLiteral("1040") + par20 + QStringLiteral("RJ") +
          AlinhaEsquerda(QStringLiteral("NOME B"), 35) + QStringLiteral("2010030120100319") + QStringLiteral("1"),
      QStringLiteral("88") + S(7) + QStringLiteral("1040") + par20 + QStringLiteral("RJ") +
          AlinhaEsquerda(QStringLiteral("NOME C"), 35) + QStringLiteral("2010032020100331") + QStringLiteral("1"),
      // Added value: exits 1000 - entries (400 + 100; 2551 left out).
      QStringLiteral("88") + S(8) + QStringLiteral("1500") + QStringLiteral("20091231") + Z(6) + A(50000),
      // Adjustments by kind: 2, 6, (9 only adds), 12 as "13".
      QStringLiteral("88") + S(9) + QStringLiteral("7700") + QStringLiteral("02") + QStringLiteral("5") + A(1000) + mes +
          AlinhaEsquerda(QStringLiteral("123"), 30) + AlinhaEsquerda(QStringLiteral("1"), 30) + QStringLiteral("00") +
          QStringLiteral("00001"),
      QStringLiteral("88") + S(10) + QStringLiteral("7700") + QStringLiteral("06") + QStringLiteral("3") + A(500) + mes +
          B(30) + B(30) + QStringLiteral("00") + QStringLiteral("00000"),
      QStringLiteral("88") + S(11) + QStringLiteral("7700") + QStringLiteral("13") + QStringLiteral("4") + A(700) + mes +
          B(30) + B(30) + QStringLiteral("00") + QStringLiteral("00002"),
      // Entries.
      QStringLiteral("88") + S(12) + QStringLiteral("800001") + QStringLiteral("0000") + Onze({}),
      QStringLiteral("88") + S(13) + QStringLiteral("800100") + QStringLiteral("2102") + Onze({40000, 40000, 4800}),
      QStringLiteral("88") + S(14) + QStringLiteral("800100") + QStringLiteral("2551") + Onze({7000, 0, 0, 0, 0, 7000}),
      QStringLiteral("88") + S(15) + QStringLiteral("800101") + QStringLiteral("0000") +
          Onze({47000, 40000, 4800, 0, 0, 7000}),
      QStringLiteral("88") + S(16) + QStringLiteral("800102") + QStringLiteral("0000") + Onze({40000, 40000, 4800}),
      QStringLiteral("88") + S(17) + QStringLiteral("800201") + QStringLiteral("0000") + Onze({}),
      QStringLiteral("88") + S(18) + QStringLiteral("8010") + Onze({57000, 40000, 4800, 0, 0, 7000, 10000}),
      // Exits.
      QStringLiteral("88") + S(19) + QStringLiteral("820001") + QStringLiteral("0000") + Onze({}),
      QStringLiteral("88") + S(20) + QStringLiteral("820100") + QStringLiteral("6102") +
          Onze({100000, 100000, 12000, 0, 0, 0, 0, 100000, 5000}),
      QStringLiteral("88") + S(21) + QStringLiteral("820101") + QStringLiteral("0000") +
          Onze({100000, 100000, 12000, 0, 0, 0, 0, 100000, 5000}),
      QStringLiteral("88") + S(22) + QStringLiteral("820201") + QStringLiteral("0000") + Onze({}),
      QStringLiteral("88") + S(23) + QStringLiteral("8210") + Onze({100000, 100000, 12000, 0, 0, 0, 0, 100000, 5000}),
      // Debits 120 + A2 10 = 130; credits 48 + A6 5 + A9 15 = 68; due 62,
      // less A12 7: 55 to pay.
      QStringLiteral("88") + S(24) + QStringLiteral("8500") + A(12000) + A(1000) + A(0) + A(13000),
      QStringLiteral("88") + S(25) + QStringLiteral("8510") + A(4800) + A(500) + A(0) + A(5300) + A(1500) + A(6800),
      QStringLiteral("88") + S(26) + QStringLiteral("8520") + A(0) + A(6200) + A(700) + A(5500),
      QStringLiteral("88") + S(27) + QStringLiteral("8530") + A(0) + A(0) + A(0) + A(0) + A(0) + A(5500),
      QStringLiteral("88") + S(28) + QStringLiteral("8900") + mes + QStringLiteral("00001") + QStringLiteral("40") +
          B(14) + Z(12) + B(2) + QStringLiteral("20100331") + B(20) + Z(5) + B(20) + Z(4) + B(30) +
          AlinhaEsquerda(QStringLiteral("ESTORNO DE CREDITO"), 70),
      QStringLiteral("88") + S(29) + QStringLiteral("8900") + mes + QStringLiteral("00002") + QStringLiteral("57") +
          B(14) + Z(12) + B(2) + QStringLiteral("20100331") + B(20) + Z(5) + B(20) + Z(4) + B(30) +
          AlinhaEsquerda(QStringLiteral("DEDUCAO"), 70),
  };
  // The loop indexes both lists with one counter, so ASSERT leaves the test here when their sizes
  // differ.
  ASSERT_EQ(l.size(), esperadas.size());
  for (qsizetype i = 0; i < l.size(); ++i) EXPECT_EQ(l[i], esperadas[i]) << "line " << i + 1;
  // The run's own count covers each 88 record whatever its code, and so equals the last sequence
  // number.
  EXPECT_EQ(contagens[QStringLiteral("88")], 29);
}

// Exits below entries write thirteen eights; the year before the period's;
// no inventory of the run writes no 887400 and takes no sequence number.
TEST_P(Sintegra88Estados, ValorAdicionadoNegativoESemInventario) {
  Estado(4);
  // With no exit the added value is 0 - 400. Partner 10 alone has a book row and gets one 1040
  // line, so 4 + 1 lines come before 1500, which sits at index 5 with sequence 6.
  Entrada(802, 2102, "SP", 400, 400, 48);
  o.Pernambuco88 = true;
  const QStringList l = Linhas88(Gera());
  ASSERT_GE(l.size(), 7);
  EXPECT_EQ(l[5], QStringLiteral("88") + S(6) + QStringLiteral("1500") + QStringLiteral("20091231") + Z(6) +
                      QString(13, QLatin1Char('8')));
  // The entries follow at once with sequence 7; a left-out summary that still used a number would
  // make it 8.
  EXPECT_EQ(l[6].mid(11, 6), QStringLiteral("800001"));
  EXPECT_EQ(l[6].left(11), QStringLiteral("88") + S(7));
}

// The inventory summary of the run's register 74: by item kind, by NCM,
// by possession and the whole, each group's cost summed.
TEST_P(Sintegra88Estados, ResumoDoInventario887400) {
  Estado(4);
  // Products 3 and 5 share the use "R" while 4 and 5 share an NCM, so each grouping adds up a
  // different pair.
  Produto(3, {{"USOPROD", "R"}, {"NCM", "12345678"}});
  Produto(4, {{"USOPROD", "M"}, {"NCM", "87654321"}});
  Produto(5, {{"USOPROD", "R"}, {"NCM", "87654321"}});
  // Stores a count and, dated before it, a cost for the same product, company and location. A
  // group adds quantity times this cost: 3 x 1.5 = 4.50 for product 5.
  const auto conta = [&](int prod, double qtd, double custo, const QVariantMap& extra) {
    QVariantMap c{{"DTCONTAGEM", DtHr(2010, 3, 31)}, {"CODEMP", 1}, {"CODPROD", prod}, {"CODLOCAL", 0},
                  {"CONTROLE", " "}, {"QTDEST", qtd}};
    c.insert(extra);
    Insere(QStringLiteral("TGFCTE"), c);
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", prod}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"DTATUAL", DtHr(2010, 3, 1)}, {"CUSMEDICM", custo}});
  };
  conta(3, 2, 10, {{"TIPO", "P"}});                      // own: 20.00
  conta(4, 1, 5, {{"TIPO", "P"}, {"CODPARC", 20}});      // own, held by 20: 5.00
  conta(5, 3, 1.5, {{"TIPO", "T"}, {"CODPARC", 10}});    // of partner 10: 4.50
  o.Pernambuco88 = true;
  // The summary is made from the inventory of register 74, so this option and a date equal to the
  // counts' DTCONTAGEM are needed along with Pernambuco88.
  o.Reg74 = true;
  o.DataInventario = Data(2010, 3, 31);
  const QStringList l = Linhas88(Gera());
  // Four company lines, the added value, eight summary lines, then the
  // assessment (from sequence 14).
  ASSERT_EQ(l.size(), 26);
  // After the sequence and code come the possession, the NCM in eight positions, the item kind,
  // the grouping (1 by kind, 2 by NCM, 3 by possession, 9 the whole) and the amount. What a
  // grouping does not use is zero, or blank for the NCM.
  const auto linha = [](int seq, const char* posse, const QString& ncm, const char* item, const char* grupo,
                        qint64 centavos) {
    return QStringLiteral("88") + S(seq) + QStringLiteral("7400") + QLatin1String(posse) + ncm + QLatin1String(item) +
           QLatin1String(grupo) + A(centavos);
  };
  // Kind 1 joins products 3 and 5, 20.00 + 4.50 = 24.50; NCM 87654321 joins 4 and 5, 5.00 + 4.50 =
  // 9.50. Each grouping must add up to the same 29.50.
  const QStringList esperadas{linha(6, "0", B(8), "1", "1", 2450),
                              linha(7, "0", B(8), "2", "1", 500),
                              linha(8, "0", QStringLiteral("12345678"), "0", "2", 2000),
                              linha(9, "0", QStringLiteral("87654321"), "0", "2", 950),
                              linha(10, "1", B(8), "0", "3", 2000),
                              linha(11, "2", B(8), "0", "3", 500),
                              linha(12, "3", B(8), "0", "3", 450),
                              linha(13, "0", B(8), "0", "9", 2950)};
  // Five lines come before these: without book rows there is no 1040 line, not even for partners
  // 10 and 20 of the counts.
  EXPECT_EQ(l.mid(5, 8), esperadas);
  EXPECT_EQ(l[13].left(17), QStringLiteral("88") + S(14) + QStringLiteral("800001"));
}

// The assessment's closing lines: a balance to carry, the ICMS to pay
// floored at zero, and ST deductions above the ICMS to pay written as the
// absolute value of the difference.
TEST(Sintegra88EstadosApuracao, SaldosEDeducoes) {
  // A plain TEST under a suite name of its own: it calls the two routines directly and is not
  // repeated for each engine.
  const auto d = [](const char* t) { return livros_teste::D(t); };
  // l8520 is the whole 8520 line after its code, ultima8530 just the last amount of 8530.
  struct Caso {
    const char* nome;
    TApuracaoPE a;
    QString l8520, ultima8530;
  };
  // Credits of 150 + 10 against debits of 100 leave 60.00 to carry, the first amount of 8520.
  // Fields not set count as zero.
  TApuracaoPE credor;
  credor.Debitos = d("100");
  credor.Creditos = d("150");
  credor.A6 = d("10");
  // 100 less 130 would be negative, so the last amount of 8520 is held at zero, and the excess of
  // 30.00 does not reach 8530 either.
  TApuracaoPE deducao;
  deducao.Debitos = d("100");
  deducao.A12 = d("130");
  // BD is taken off after 8520, which still shows 100.00 to pay; 8530 then closes with |100 -
  // 130.50| = 30.50.
  TApuracaoPE bd;
  bd.Debitos = d("100");
  bd.BD = d("130.50");
  for (const Caso& c : {Caso{"credor", credor, A(6000) + A(0) + A(0) + A(0), A(0)},
                        Caso{"A12 acima do saldo", deducao, A(0) + A(10000) + A(13000) + A(0), A(0)},
                        Caso{"BD acima do ICMS", bd, A(0) + A(10000) + A(0) + A(10000), A(3050)}}) {
    SCOPED_TRACE(c.nome);
    const QStringList l = LinhasApuracaoPE(c.a);
    // The lines come as 8500, 8510, 8520 and 8530 and begin with that code: "88" and the sequence
    // are not in them yet.
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[2], QStringLiteral("8520") + c.l8520);
    EXPECT_EQ(l[3].right(13), c.ultima8530);
    // The code and six amounts of 13: 4 + 78 = 82.
    EXPECT_EQ(l[3].size(), 82);
  }
  // One interval without changes; a change on the first day.
  const QList<TIntervaloNome> um = IntervalosNome(os::EncodeDate(2010, 3, 1),
                                                  os::EncodeDate(2010, 3, 31), QStringLiteral("ATUAL"), {});
  ASSERT_EQ(um.size(), 1);
  EXPECT_EQ(um[0].Nome, QStringLiteral("ATUAL"));
  // Half a day added means noon of the 1st. No earlier day is left for a first interval, so X
  // takes the whole month, and the start must be the plain date without the half day.
  const QList<TIntervaloNome> dia1 =
      IntervalosNome(os::EncodeDate(2010, 3, 1), os::EncodeDate(2010, 3, 31), QStringLiteral("ATUAL"),
                     {{os::EncodeDate(2010, 3, 1) + 0.5, QStringLiteral("X")}});
  ASSERT_EQ(dia1.size(), 1);
  EXPECT_EQ(dia1[0].Inicio, os::EncodeDate(2010, 3, 1));
  EXPECT_EQ(dia1[0].Fim, os::EncodeDate(2010, 3, 31));
  EXPECT_EQ(dia1[0].Nome, QStringLiteral("X"));
}

// A Paraíba company: the assessment from the adjustments' notes (kind 9
// too), the book's ICMS and retained ICMS, the opening date, the
// accountant, the zero records and the GIM receipt.
TEST_P(Sintegra88Estados, ParaibaDoMes) {
  Estado(5);
  // Dots and dash have to go: the lines carry the nine digits 161234567.
  Exec(QStringLiteral("UPDATE TSIEMP SET INSCESTAD = '16.123.456-7' WHERE CODEMP = 1"));
  Insere(QStringLiteral("TCBEMP"), {{"CODEMP", 1}, {"DTABERTURA", Dt(2001, 2, 3)}});
  Entrada(802, 2102, "SP", 400, 400, 48);
  // An exit inside the state; its retained ICMS of 9 is expected as the seventh amount of 8802.
  Livro(801, 1, {{"UFORIGEM", "PB"}, {"CODCFO", 5102}, {"UFDESTINO", "PB"}, {"ICMSRETENCAO", 9}});
  // The 999 of the three adjustments must not reach the file: the Paraíba amounts add the note
  // rows stored below.
  Ajuste(11, 6, 999);
  Ajuste(12, 9, 999);
  Ajuste(13, 2, 999);
  // NUAJA ties a note to its adjustment and so to its kind: 11 adds 3 + 4.5 = 7.50 for kind 6, 12
  // gives 2.00 for kind 9 and 13 gives 1.25 for kind 2.
  const auto nota = [&](int nuAja, int seq, double v) {
    Insere(QStringLiteral("TGFAJN"), {{"NUAJA", nuAja}, {"NUNOTA", 900 + seq}, {"SEQUENCIA", 0}, {"SEQAJA", seq},
                                      {"VLRAJUSTE", v}});
  };
  nota(11, 1, 3);
  nota(11, 2, 4.5);
  nota(12, 3, 2);
  nota(13, 4, 1.25);
  o.Paraiba88 = true;
  const QString ie = QStringLiteral("161234567") + QStringLiteral("201003") + QStringLiteral("N");
  // An invalid situacao means that no receipt row is stored. fim is the situation digit and the
  // date, day first, as 8830 shows them; without a date eight zeros are expected.
  struct Caso {
    QVariant situacao, momento;
    QString fim;
  };
  for (const Caso& c : {Caso{QVariant(), QVariant(), QString()},
                        Caso{0, QVariant(), QStringLiteral("0") + Z(8)},
                        Caso{12, QDateTime(QDate(2010, 4, 5), QTime(8, 0)), QStringLiteral("2") + QStringLiteral("05042010")}}) {
    // Each round leaves its receipt behind, so the table is emptied before the next.
    Exec(QStringLiteral("DELETE FROM TGFGIM"));
    if (c.situacao.isValid())
      Insere(QStringLiteral("TGFGIM"), {{"CODEMP", 1}, {"DTREF", Dt(2010, 3, 1)}, {"NUMRECIBO", "REC-77"},
                                        {"CODSITUACAO", c.situacao}, {"DHSITUACAO", c.momento}});
    const QStringList l = Linhas88(Gera());
    // For this period the receipt is optional: without it 8830 is left out and the run still gives
    // its six lines.
    ASSERT_EQ(l.size(), c.situacao.isValid() ? 7 : 6);
    // No sequence number here: code, registration, month and "N" are followed by eight amounts and
    // two blanks, 20 + 104 + 2 = 126. The entry's ICMS is the first amount, kind 6 the sixth and
    // kind 9 the eighth.
    EXPECT_EQ(l[0], QStringLiteral("8801") + ie + A(4800) + A(0) + A(0) + A(0) + A(0) + A(750) + A(0) + A(200) + B(2));
    EXPECT_EQ(l[1], QStringLiteral("8802") + ie + A(12000) + A(0) + A(125) + A(0) + A(0) + A(0) + A(900) + A(0) + B(2));
    EXPECT_EQ(l[2], QStringLiteral("8804") + ie + A(0) + A(0) + AlinhaEsquerda(QStringLiteral("fiscal@empresa.com"), 40) +
                        QStringLiteral("20010203") + B(4) + QStringLiteral("1") + B(27));
    EXPECT_EQ(l[3], QStringLiteral("8805") + QStringLiteral("12345678909") + B(3) + QStringLiteral("SP123456  ") +
                        AlinhaEsquerda(QStringLiteral("JOAO CONTADOR"), 40) + QStringLiteral("1133334444  ") +
                        AlinhaEsquerda(QStringLiteral("c@x.com"), 46));
    EXPECT_EQ(l[4], QStringLiteral("8815") + Z(104) + B(18));
    EXPECT_EQ(l[5], QStringLiteral("8816") + Z(65) + B(57));
    if (c.situacao.isValid())
      EXPECT_EQ(l[6], QStringLiteral("8830") + AlinhaEsquerda(QStringLiteral("REC-77"), 32) + c.fim + B(81));
  }
  // From May 2011 the month's receipt is required before anything is written.
  o.Inicio = Data(2011, 5, 1);
  // The March 2010 receipt of the last round is still stored, so the run must look for one of the
  // period and not for any of the company.
  o.Fim = Data(2011, 5, 31);
  // The rounds above were not given this name, so the check for the file at the end speaks of the
  // refused run.
  o.Arquivo = QStringLiteral("pb.txt");
  try {
    Gera();
    // Reached when no exception comes; without it an accepted run would pass the test.
    ADD_FAILURE() << "no GIM receipt accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), livros_teste::U("Registro 88 30. \"GIM - Guia de Informação Mensal (Recibo de Entrega)\" "
                                           "não foi encontrada para esse período."));
  }
  EXPECT_FALSE(QFile::exists(pasta.filePath(QStringLiteral("pb.txt"))));
}

// Repeats each TEST_P above for every value of TestEngines; without it their bodies would not run.
INSTANTIATE_TEST_SUITE_P(Engines, Sintegra88Estados, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace registros88pe_test
