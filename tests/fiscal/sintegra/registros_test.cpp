// The item, fiscal-printer, transport, inventory and export registers of
// the state file against lines worked out by hand from the fixed layout.
#include <gtest/gtest.h>

#include "base/servicos/IDmEst.h"
#include "base/servicos/IDmSuvinil.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "tests/fiscal/sintegra/SintegraTest.h"
#include "tests/support/ErrosDoTeste.h"

// Lines shown as text when they differ.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace registros_test {

using namespace sintegra;
using namespace sintegra_teste;

// Checks the routines that turn stored values into fields of a line, called directly and without a
// run.
TEST(SintegraRegistrosRotinas, CamposERegrasDosRegistros) {
  // Printer totalisers to their classes, first match wins.
  const struct {
    // On the left the totaliser as the printer names it, on the right the class it is written
    // under: a rate in four digits or a short word or letter.
    const char *trib, *classe;
  } classes[] = {{"Can-S", "ISS"}, {"Can-T", "CANC"}, {"CANC", "CANC"}, {"DS", "ISS"},   {"DT", "DESC"},
                 {"DESC", "DESC"}, {"IS1", "ISS"},    {"NS1", "ISS"},   {"01S0500", "ISS"}, {"01T1700", "1700"},
                 {"1800", "1800"}, {"I1", "I"},        {"N1", "N"},      {"F1", "F"},       {"XYZ", "XYZ"}};
  // The order of the rules matters: "Can-S" and "DS" go to ISS although they begin like a
  // cancellation and a discount, and "01S0500" is ISS while "01T1700" keeps its rate. A name that
  // fits no rule, such as XYZ, comes back unchanged.
  for (const auto& c : classes)
    EXPECT_EQ(ClasseTotalizador(QLatin1String(c.trib)), QLatin1String(c.classe)) << c.trib;
  // Situation 0 writes the rate times 100, 17 as "1700". Situations 1 and 3 write a letter padded
  // to four places, and 1 does so even with a rate of 17. An unknown one such as 7 gives four
  // blanks instead of failing.
  EXPECT_EQ(SituacaoAliquota60(0, D("17")), QStringLiteral("1700"));
  EXPECT_EQ(SituacaoAliquota60(1, D("17")), QStringLiteral("F   "));
  EXPECT_EQ(SituacaoAliquota60(3, D("0")), QStringLiteral("N   "));
  EXPECT_EQ(SituacaoAliquota60(7, D("0")), B(4));
  EXPECT_EQ(LetraSituacao60(2), QStringLiteral("I"));
  // "N" gives "0000" whatever the parts hold. With "S" an empty first part counts as "01", so "01"
  // and "03" make "0103".
  EXPECT_EQ(CodigoPRODEPE(QStringLiteral("N"), QStringLiteral("02"), QStringLiteral("03")), QStringLiteral("0000"));
  EXPECT_EQ(CodigoPRODEPE(QStringLiteral("S"), QString(), QStringLiteral("03")), QStringLiteral("0103"));
  // The text code is trimmed first; when nothing is left, the product's number takes its place.
  EXPECT_EQ(CodigoProdutoItem(QStringLiteral("  "), 42), QStringLiteral("42"));
  EXPECT_EQ(CodigoProdutoItem(QStringLiteral(" AB-1 "), 42), QStringLiteral("AB-1"));
  EXPECT_EQ(DataOuZeros(0), QStringLiteral("00000000"));
  // Eight whole and three decimal digits without a separator: 1.5 is 1500 thousandths, padded to
  // 11 places.
  EXPECT_EQ(Mascara(D("1.5"), 8, 3), QStringLiteral("00000001500"));
  // The sign is dropped and the last six of the seven digits stay.
  EXPECT_EQ(Numero6(-1234567), QStringLiteral("234567"));
  // Hierarchy: day and printer first, M A D I inside, 60R after the days.
  QList<TLinha60> l{{QStringLiteral("60R032010P1"), {}},
                    {QStringLiteral("60I20100302SERIE2"), {}},
                    {QStringLiteral("60A20100302SERIE1"), {}},
                    {QStringLiteral("60M20100302SERIE1"), {}},
                    {QStringLiteral("60M20100301SERIE1"), {}}};
  OrdenaRegistros60(l, true);
  QStringList chaves;
  for (const TLinha60& r : l) chaves << r.Chave;
  EXPECT_EQ(chaves, (QStringList{QStringLiteral("60M20100301SERIE1"), QStringLiteral("60M20100302SERIE1"),
                                 QStringLiteral("60A20100302SERIE1"), QStringLiteral("60I20100302SERIE2"),
                                 QStringLiteral("60R032010P1")}));
}

// Internal rates of every product: 18 %, tax code 20, base reduction 100 %.
class EstTeste : public TDmEst {
 public:
  // The arguments are ignored, so each product gets the same rate. That is why the 75 lines can
  // expect "020", "1800" and, for a full base, a reduction of "0000".
  QList<TAliquotaInterna> AbreAliquotaInterna(const QString&, int, int, int) override {
    TAliquotaInterna a;
    a.CodTrib = 20;
    a.Aliq = 18;
    a.RedBase = 100;
    return {a};
  }
};

// Adds the internal rates of EstTeste to the base fixture and asks for both entries and exits. The
// tests store notes and book rows, call Gera and compare the lines of one type. Several call it
// again after changing a parameter or row, so a change that must not reach the next case is undone
// first.
class SintegraRegistros : public SintegraTest {
 protected:
  void SetUp() override {
    SintegraTest::SetUp();
    // A factory is registered, not an object: the code under test creates the service itself.
    RegistroDmEst::Registra([] { return new EstTeste; });
    o.Entradas = o.Saidas = true;
  }
  void TearDown() override {
    // The registration is kept outside the test object; unless it is emptied here, later tests
    // would still be given EstTeste.
    RegistroDmEst::Registra({});
    SintegraTest::TearDown();
  }
  // An exit of partner 20 (CFOP 6102, 12 %) with three items of 100, the
  // third of quantity 0, and the given header columns.
  void NotaTresItens(qint64 nuNota, const QVariantMap& cab) {
    // Number and date are defaults: cab is inserted after them and replaces equal keys.
    QVariantMap c{{"NUMNOTA", 1234}, {"DTNEG", Dt(2010, 3, 5)}};
    c.insert(cab);
    NotaLivro(nuNota, 30, "V", 20, c);
    for (int s = 1; s <= 3; ++s) {
      QVariantMap i{{"CODCFO", 6102}, {"ALIQICMS", 12}, {"BASEICMS", 100}};
      // The total is given outright, so that the item without quantity still weighs a third when
      // header amounts are shared out.
      if (s == 3) i.insert(QVariantMap{{"QTDNEG", 0}, {"VLRTOT", 100}});
      ItemLivro(nuNota, s, 100, i);
    }
    // The book row is the same whatever cab holds: 290 at 12 % is 34.80.
    Livro(nuNota, 1, {{"VLRCTB", 300}, {"BASEICMS", 290}, {"VLRICMS", 34.8}, {"VLRIPI", 0}, {"BASEIPI", 0}});
  }
  // The first 27 positions of a 54 line: type, CNPJ, model, series and number. After them come the
  // CFOP at 27, tax situation at 31, item number at 34, product at 37, quantity at 51, value at
  // 62, discount at 74, base at 86, ST at 98, IPI at 110 and rate at 122, ending at 126. The mid
  // calls of the tests rely on these offsets.
  QString Inicio54(const char* numero = "001234") const {
    return QStringLiteral("54") + par20.left(14) + QStringLiteral("551  ") + QLatin1String(numero);
  }
};

TEST_P(SintegraRegistros, Registro54RateiaOCabecalhoEFechaANota) {
  // Discount and base of the header are shared among the items, while freight and insurance get
  // closing lines of their own: three items, 991 and 992 make five lines.
  NotaTresItens(501, {{"VLRDESCTOT", 10}, {"BASEICMS", 290}, {"TIPFRETE", "S"}, {"VLRFRETE", 15}, {"VLRSEG", 5}});
  // A second book row of the note at another rate: its items were written.
  Livro(501, 2, {{"ALIQICMS", 18}, {"VLRCTB", 0}, {"BASEICMS", 0}, {"VLRICMS", 0}, {"VLRIPI", 0}, {"BASEIPI", 0}});
  const QStringList l = Tipo(Gera(), "54");
  const QString prod = QStringLiteral("1") + B(13);
  // Discount 10 over 300: 3.33 each, the 0.01 left on the first item; the
  // header base 290 over 300: 96.67 each, -0.01 on the first.
  ASSERT_EQ(l.size(), 5) << l.join(QLatin1Char('\n')).toStdString();
  // The shared amounts must add up to the header again: 3.34 + 3.33 + 3.33 = 10.00 and 96.66 +
  // 96.67 + 96.67 = 290.00.
  EXPECT_EQ(l[0], Inicio54() + QStringLiteral("6102000001") + prod + QStringLiteral("00000001000") +
                      QStringLiteral("000000010000000000000334000000009666") + Z(24) + QStringLiteral("1200"));
  EXPECT_EQ(l[1].mid(62, 36), QStringLiteral("000000010000000000000333000000009667"));
  // Quantity 0 is written as 0.001.
  EXPECT_EQ(l[2].mid(34, 3) + l[2].mid(51, 11), QStringLiteral("00300000000001"));
  // A closing line has a blank tax situation and product, a code such as 991 in place of the item
  // number, and its amount in the discount field, here the freight of 15.00.
  EXPECT_EQ(l[3], Inicio54() + QStringLiteral("6102") + B(3) + QStringLiteral("991") + B(14) + Z(11) + Z(12) +
                      QStringLiteral("000000001500") + Z(36) + QStringLiteral("0000"));
  EXPECT_EQ(l[4].mid(34, 3) + l[4].mid(74, 12), QStringLiteral("992000000000500"));
  for (const QString& x : l) EXPECT_EQ(x.size(), 126);
  EXPECT_EQ(contagens["54"], 5);
  // The three items are the same product, which is described once.
  EXPECT_EQ(contagens["75"], 1);
}

// With the frame product set, the optics products stay out of the items.
TEST_P(SintegraRegistros, Registro54SemProdutosOticos) {
  NotaTresItens(504, {});
  // The run without the parameter proves that the three items are normally written; otherwise the
  // empty list after the update would prove nothing.
  ASSERT_EQ(Tipo(Gera(), "54").size(), 3);
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'CODPRODARMCLI' AND CODUSU = 0"));
  EXPECT_TRUE(Tipo(Gera(), "54").isEmpty());
  // With no item left in the 54 lines there is no product to describe in 75.
  EXPECT_EQ(contagens["75"], 0);
}

TEST_P(SintegraRegistros, Registro54CasosDaNota) {
  // The header's substitution in a 997 line when the company asks for it.
  // Interest and packing of the header as other expenses (999). A second
  // book row differing only in its ICMS kind repeats the first: the note's
  // closing lines still follow it.
  NotaTresItens(502, {{"VLRSUBST", 30}, {"BASEICMS", 300}, {"VLRJURO", 7}, {"TIPIPIEMB", "I"}, {"VLREMB", 2},
                      {"IPIEMB", 0.5}});
  Livro(502, 2, {{"TIPICMS", "2"}, {"VLRCTB", 0}, {"BASEICMS", 0}, {"VLRICMS", 0}, {"VLRIPI", 0}, {"BASEIPI", 0}});
  Exec(QStringLiteral("UPDATE TGFEMP SET REG54SEQ997ST = 'S' WHERE CODEMP = 1"));
  QStringList l = Tipo(Gera(), "54");
  // Three items, 997 with the substitution of 30.00, and 999 with 7 + 2 + 0.50 = 9.50. Without
  // freight there is no 991.
  ASSERT_EQ(l.size(), 5);
  EXPECT_EQ(l[3].mid(34, 3) + l[3].mid(74, 12), QStringLiteral("997000000003000"));
  EXPECT_EQ(l[4].mid(34, 3) + l[4].mid(74, 12), QStringLiteral("999000000000950"));
  // A consumption operation writes nothing.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '7, 30' WHERE CHAVE = 'TOPSCONSUMO' AND CODUSU = 0"));
  // The note's operation, 30, is the second of a list with a blank after the comma, so the list
  // has to be read number by number.
  EXPECT_TRUE(Tipo(Gera(), "54").isEmpty());
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '' WHERE CHAVE = 'TOPSCONSUMO' AND CODUSU = 0"));
  // The 54 lines start from the book rows, so emptying the book is enough for the next case,
  // although the note and its items stay stored.
  Exec(QStringLiteral("DELETE FROM TGFLIV"));

  // A cancelled document: no items, only its closing line with zero amounts.
  Livro(-5, 1, {{"ORIGEM", "C"}, {"NUMNOTA", 77}, {"VLRCTB", 0}, {"BASEICMS", 0}, {"VLRICMS", 0}, {"VLRIPI", 0},
                {"BASEIPI", 0}, {"ALIQICMS", 0}});
  l = Tipo(Gera(), "54");
  ASSERT_EQ(l.size(), 1);
  // No note is stored under -5, so the line rests on the book row. The quantity is written as
  // 1.000 while the amounts and the rate are zero.
  EXPECT_EQ(l[0], Inicio54("000077") + QStringLiteral("6102") + B(3) + QStringLiteral("997") + B(14) +
                      QStringLiteral("00000001000") + Z(60) + QStringLiteral("0000"));
  Exec(QStringLiteral("DELETE FROM TGFLIV"));

  // A 1604 credit complement: left out in 2010, a row line and 994 in 2003.
  NotaLivro(503, 40, "C", 10, {{"NUMNOTA", 88}, {"DTNEG", Dt(2003, 3, 5)}});
  ItemLivro(503, 1, 50, {{"CODCFO", 1604}});
  // Kept in a variable because the same row goes in twice, first with the fixture's 2010 dates and
  // then with dates of 2003.
  const QVariantMap complemento{{"ORIGEM", "A"}, {"NUMNOTA", 88}, {"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1604},
                          {"VLRCTB", 50}, {"BASEICMS", 0}, {"VLRICMS", 0}, {"VLRIPI", 0}, {"BASEIPI", 0},
                          {"ALIQICMS", 0}, {"UFDESTINO", "SP"}};
  Livro(503, 1, complemento);
  EXPECT_TRUE(Tipo(Gera(), "54").isEmpty());
  QVariantMap em2003 = complemento;
  // The three dates of the row move together; the note behind it already has its DTNEG in 2003.
  em2003.insert(QVariantMap{{"DTDOC", DtHr(2003, 3, 5)}, {"DHMOV", DtHr(2003, 3, 5)}, {"DTFILT", DtHr(2003, 3, 5)}});
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  Livro(503, 1, em2003);
  // The period has to move with the row, or the run would not find it.
  o.Inicio = Data(2003, 3, 1);
  o.Fim = Data(2003, 3, 31);
  l = Tipo(Gera(), "54");
  ASSERT_EQ(l.size(), 2);
  const QString ini = QStringLiteral("54") + par10.left(14) + QStringLiteral("551  000088");
  EXPECT_EQ(l[0], ini + QStringLiteral("1604000001") + QStringLiteral("1") + B(13) + QStringLiteral("00000001000") +
                      QStringLiteral("000000005000") + Z(12) + Z(36) + QStringLiteral("0000"));
  // 994 repeats the 50.00 of the item line in the value field, with the tax situation and product
  // left blank.
  EXPECT_EQ(l[1], ini + QStringLiteral("1604") + B(3) + QStringLiteral("994") + B(14) + QStringLiteral("00000001000") +
                      QStringLiteral("000000005000") + Z(48) + QStringLiteral("0000"));
}

TEST_P(SintegraRegistros, Registro54ValorImportacaoERetidos) {
  // One item of 100 with a discount of 10 (rate 12, base 100).
  NotaLivro(507, 30, "V", 20, {{"NUMNOTA", 1234}, {"BASEICMS", 100}, {"VLRLIQITEMNFE", "S"}});
  // The cases below change one rule at a time around this single item, so each difference in its
  // fields comes from that rule.
  ItemLivro(507, 1, 100, {{"CODCFO", 6102}, {"ALIQICMS", 12}, {"BASEICMS", 100}, {"VLRDESC", 10}});
  Livro(507, 1, {{"VLRCTB", 90}, {"BASEICMS", 100}, {"VLRICMS", 12}, {"VLRIPI", 0}, {"BASEIPI", 0}});
  // Value, discount, base, ST, IPI and rate of the item line.
  const auto campos = [&] {
    const QStringList l = Tipo(Gera(), "54");
    // The fields start at the value, index 62. When the run does not give exactly one line, an
    // empty text comes back and the comparison fails instead of reading past the list.
    return l.size() == 1 ? l[0].mid(62) : QString();
  };
  EXPECT_EQ(campos(), QStringLiteral("000000010000") + QStringLiteral("000000001000") + QStringLiteral("000000010000") +
                          Z(24) + QStringLiteral("1200"));
  // An NF-e operation whose note asks for net item values: no discount.
  Exec(QStringLiteral("UPDATE TGFTOP SET CODMODDOC = 55 WHERE CODTIPOPER = 30"));
  // 100 - 10 = 90.00 goes to the value and the discount becomes zero. The note asked for net
  // values in the first case too; it is the operation's model 55 that brings the rule in.
  EXPECT_EQ(campos().left(24), QStringLiteral("000000009000") + Z(12));
  // Undone so that the next case has a discount to add to.
  Exec(QStringLiteral("UPDATE TGFTOP SET CODMODDOC = 0 WHERE CODTIPOPER = 30"));
  // Taxes withheld from a SUFRAMA partner join the discount.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '4' WHERE CHAVE = 'CODIMPRETREG54' AND CODUSU = 0"));
  Insere(QStringLiteral("TGFCPL"), {{"CODPARC", 20}, {"CODSUFRAMA", "123456"}});
  // Tax 4 is the one listed in the parameter and the partner has a SUFRAMA code, so its 7 joins
  // the item's discount: 10 + 7 = 17.00.
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 507}, {"SEQUENCIA", 1}, {"CODIMP", 4}, {"VALOR", 7}});
  EXPECT_EQ(campos().mid(12, 12), QStringLiteral("000000001700"));
  // With the list empty again, the withheld tax still stored for this item no longer counts.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '' WHERE CHAVE = 'CODIMPRETREG54' AND CODUSU = 0"));
  // An import: rate and reduced base of the item's ICMS detail, the IPI of
  // its IPI detail.
  Exec(QStringLiteral("UPDATE TGFTOP SET TEMII = 'S' WHERE CODTIPOPER = 30"));
  Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 507}, {"SEQUENCIA", 1}, {"CODIMP", 1}, {"CODINC", 1}, {"ALIQUOTA", 18},
                                    {"BASERED", 150}});
  Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 507}, {"SEQUENCIA", 1}, {"CODIMP", 3}, {"CODINC", 1}, {"VALOR", 15}});
  // Read from the base on: 150.00 and 18 % take the place of the item's own 100.00 and 12 %, ST
  // stays zero and the IPI is the 15.00 of the second detail.
  EXPECT_EQ(campos().mid(24), QStringLiteral("000000015000") + Z(12) + QStringLiteral("000000001500") +
                                  QStringLiteral("1800"));
}

TEST_P(SintegraRegistros, Registro54Pernambuco5929SemValores) {
  Insere(QStringLiteral("TSICID"), {{"CODCID", 4}, {"NOMECID", "RECIFE"}, {"UF", 26}});
  // Moving the company to the Recife row, UF 26, is what brings in the extra Pernambuco positions.
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 4 WHERE CODEMP = 1"));
  NotaLivro(504, 30, "V", 20, {{"NUMNOTA", 55}, {"DTNEG", Dt(2010, 3, 5)}});
  ItemLivro(504, 1, 80, {{"CODCFO", 5929}, {"ALIQICMS", 17}, {"BASEICMS", 80}, {"VLRDESC", 5}});
  // Note, item and book row carry real amounts, so the zeros expected below come from the rule for
  // CFOP 5929 and not from empty data.
  Livro(504, 1, {{"NUMNOTA", 55}, {"CODCFO", 5929}, {"ALIQICMS", 17}, {"VLRCTB", 80}, {"BASEICMS", 80}});
  const QStringList l = Tipo(Gera(), "54");
  ASSERT_EQ(l.size(), 1);
  // The common 126 positions and 28 more, which end with the date, the partner's state and four
  // zeros.
  EXPECT_EQ(l[0].size(), 154);
  // Value, discount, base, ST and IPI are five fields of 12 zeros, while the rate of 17 % is kept.
  EXPECT_EQ(l[0].mid(62, 64), Z(60) + QStringLiteral("1700"));
  EXPECT_EQ(l[0].mid(126), QStringLiteral("81234567      ") + QStringLiteral("20100305RJ0000"));
}

// Replaces just the availability check, so that the paint rule can run in the test; the rest of
// the behaviour is the base class's own.
class TintasTeste : public TdmSuvinil {
 public:
  bool VerificaDisponivel() override { return true; }
};

TEST_P(SintegraRegistros, Registro54TintaPelosComponentes) {
  // A tinted paint (product 6) made of a base (7) and a colorant (8): the
  // file carries the components with the paint's CFOP, code, rate and taxes
  // in proportion to their values; the note's items stay as they are.
  Produto(6, {{"DESCRPROD", "TINTA AZUL"}, {"AD_CODSUVINI", "9"}});
  Produto(7, {{"DESCRPROD", "BASE ACRILICA"}, {"AD_CODSUVINI", "9"}});
  Produto(8, {{"DESCRPROD", "CORANTE"}, {"AD_CODSUVINI", "0"}});
  NotaLivro(505, 30, "V", 20, {{"NUMNOTA", 1234}, {"BASEICMS", 100}});
  ItemLivro(505, 1, 100, {{"CODPROD", 6}, {"CODCFO", 6102}, {"CODTRIB", 20}, {"ALIQICMS", 12}, {"BASEICMS", 100},
                          {"VLRICMS", 12}});
  // The components are items of the same note with use "D" and no CFOP. The TGFVAR rows below tie
  // items 2 and 3 to item 1, the paint.
  ItemLivro(505, 2, 60, {{"CODPROD", 7}, {"USOPROD", "D"}, {"CODCFO", 0}});
  ItemLivro(505, 3, 40, {{"CODPROD", 8}, {"USOPROD", "D"}, {"CODCFO", 0}});
  for (int seq : {2, 3})
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 505}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 505}, {"SEQUENCIAORIG", 1}});
  Livro(505, 1, {{"VLRCTB", 100}, {"BASEICMS", 100}, {"VLRICMS", 12}, {"CODTRIB", 20}, {"VLRIPI", 0}, {"BASEIPI", 0}});
  // Registered around the run alone and taken back before the assertions: a failed ASSERT leaves
  // the test at once and would keep the registration for later tests.
  RegistroDmSuvinil::Registra([] { return new TintasTeste; });
  const QStringList l = Tipo(Gera(), "54");
  RegistroDmSuvinil::Registra({});
  ASSERT_EQ(l.size(), 2);
  // The paint's base of 100 is split by the components' values, 60 and 40, so this line gets 60.00
  // and the next 40.00. CFOP 6102, situation 020 and the 12 % come from the paint, which has no
  // line of its own.
  EXPECT_EQ(l[0], Inicio54() + QStringLiteral("6102020001") + QStringLiteral("7") + B(13) +
                      QStringLiteral("00000001000") + QStringLiteral("000000006000") + Z(12) +
                      QStringLiteral("000000006000") + Z(24) + QStringLiteral("1200"));
  EXPECT_EQ(l[1].mid(37, 14).trimmed() + l[1].mid(86, 12) + l[1].right(4), QStringLiteral("8") + QStringLiteral("000000004000") + QStringLiteral("1200"));
  // The replacement is made for the file alone: the two components must still have CFOP 0 in the
  // database.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 505 AND CODCFO = 0")).toInt(), 2);
}

TEST_P(SintegraRegistros, Registros54E75DoArquivoROI) {
  // The ROI file: the item's code after the product's ROI code ("03": its
  // CODPRODROI for an interstate exit), register 75 from the period's notes
  // with the ROI code and the tax situation.
  NotaLivro(506, 30, "V", 20, {{"NUMNOTA", 1234}, {"BASEICMS", 100}});
  ItemLivro(506, 1, 100, {{"CODCFO", 6102}, {"ALIQICMS", 12}, {"BASEICMS", 100}});
  Livro(506, 1, {{"VLRCTB", 100}, {"BASEICMS", 100}, {"VLRICMS", 12}, {"VLRIPI", 0}, {"BASEIPI", 0}});
  o.ModoROI = true;
  o.Entradas = false;
  const QStringList l = Gera();
  const QStringList r54 = Tipo(l, "54");
  ASSERT_EQ(r54.size(), 1);
  // The ROI code stands directly before the product's number, within the same 14 positions.
  EXPECT_EQ(r54[0].mid(37, 14), QStringLiteral("031") + B(11));
  const QStringList r75 = Tipo(l, "75");
  ASSERT_EQ(r75.size(), 1);
  // The product takes 12 positions here instead of 14; the two saved hold the ROI code ahead of
  // the tax situation, so the line keeps its 126.
  EXPECT_EQ(r75[0], QStringLiteral("75") + QStringLiteral("2010030120100331") + QStringLiteral("1") + B(11) + Z(8) +
                        AlinhaEsquerda(QStringLiteral("PRODUTO 1"), 53) + B(6) + QStringLiteral("03") +
                        QStringLiteral("020") + QStringLiteral("0000") + QStringLiteral("1800") +
                        QStringLiteral("0000") + Z(12));
  // CFOPNAOROI lists the CFOPs whose items stay out of the ROI 75, as
  // whole numbers only.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '5102, 6102' WHERE CHAVE = 'CFOPNAOROI' AND CODUSU = 0"));
  // The note's CFOP is the second of the list, so its one item drops out and no 75 is left.
  EXPECT_TRUE(Tipo(Gera(), "75").isEmpty());
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '6102) OR (1=1' WHERE CHAVE = 'CFOPNAOROI' AND CODUSU = 0"));
  // The text is judged as a whole: the valid 6102 at its start does not save it, and the run ends
  // with this message.
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(); }),
            livros_teste::U("O parâmetro CFOPNAOROI deve ser uma lista de números inteiros separados por vírgula."));
}

TEST_P(SintegraRegistros, PernambucoNos60M74E75) {
  Insere(QStringLiteral("TSICID"), {{"CODCID", 4}, {"NOMECID", "RECIFE"}, {"UF", 26}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 4 WHERE CODEMP = 1"));
  Insere(QStringLiteral("TGFMAQ"), {{"CODMAQ", 3}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROSERIE", "BE0912"},
                                    {"NROCAIXA", 1}});
  // The day's gross sale is the difference of the two totals, 1300 - 1000 = 300.
  Insere(QStringLiteral("TGFECF"), {{"NUECF", 1}, {"CODEMP", 1}, {"CODMAQ", 3}, {"CONTZ", 7},
                                    {"DTMOV", DtHr(2010, 3, 2)}, {"DTEMISSAO", Dt(2010, 3, 2)}, {"CONTINI", 1},
                                    {"CONTFIM", 9}, {"TOTINI", 1000}, {"TOTFIM", 1300}, {"CONTREINICIO", 0}});
  // The taxed totaliser holds 200, yet the 60M below expects 240 of net sales: the figure is the
  // gross 300 less cancellations, discounts and service, not the sum of the taxed totalisers.
  for (auto [seq, trib, valor, icms] : {std::tuple{1, "01T1700", 200, 34}, std::tuple{2, "CANC", 30, 0},
                                        std::tuple{3, "DESC", 20, 0}, std::tuple{4, "IS1", 10, 0}})
    Insere(QStringLiteral("TGFIEC"), {{"NUECF", 1}, {"SEQUENCIA", seq}, {"TRIBUTACAO", trib}, {"VLRACUM", valor},
                                      {"VLRICMS", icms}});
  Produto(9, {{"USOPROD", "M"}, {"NCM", "12345678"}});
  Insere(QStringLiteral("TGFCTE"), {{"DTCONTAGEM", DtHr(2010, 3, 31)}, {"CODEMP", 1}, {"CODPROD", 9}, {"CODLOCAL", 0},
                                    {"CONTROLE", " "}, {"QTDEST", 3}});
  // 3 x 3.333 = 9.999, the 10.00 from which the unit cost below is worked out.
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 9}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"DTATUAL", DtHr(2010, 3, 1)}, {"CUSMEDICM", 3.333}});
  o.ImpFiscal = true;
  o.Reg74 = true;
  o.DataInventario = Data(2010, 3, 31);
  const QStringList l = Gera();
  // 60M: initial total, the net taxable sales 300 - 30 - 20 - 10 and the
  // reduction's ICMS.
  const QStringList m = Tipo(l, "60M");
  ASSERT_EQ(m.size(), 1);
  EXPECT_EQ(m[0].size(), 170);
  // The state's 44 positions after the common 126: three amounts of 13 digits and five zeros.
  EXPECT_EQ(m[0].mid(126), QStringLiteral("0000000100000") + QStringLiteral("0000000024000") +
                               QStringLiteral("0000000003400") + QStringLiteral("00000"));
  // 74: own goods without owner data, the item kind "2" of a raw material,
  // the unit cost truncated (10.00 / 3 = 3.33).
  const QStringList i = Tipo(l, "74");
  ASSERT_EQ(i.size(), 1);
  // For own goods the owner's CNPJ is zeros, and registration and state are blank. Companies
  // outside Pernambuco write their own state there, as Registros74E75 expects.
  EXPECT_EQ(i[0].mid(50, 31), QStringLiteral("1") + Z(14) + B(16));
  EXPECT_EQ(i[0].mid(126), QStringLiteral("2") + QStringLiteral("00000000000333") + QStringLiteral("00000"));
  const QStringList p = Tipo(l, "75");
  ASSERT_EQ(p.size(), 1);
  EXPECT_EQ(p[0].size(), 146);
  // Like the 74, the 75 grows by 20 positions, 126 to 146; for this product they hold blanks and
  // zeros.
  EXPECT_EQ(p[0].mid(126), B(14) + QStringLiteral("000000"));
}

TEST_P(SintegraRegistros, Registros61E70E71) {
  // Two documents of model 2 on one day; seven-digit numbers in six.
  for (auto [nu, num] : {std::pair{601, 1234567}, std::pair{602, 1234570}})
    Livro(nu, 1, {{"CODMODDOC", 2}, {"SERIENOTA", "D"}, {"NUMNOTA", num}, {"CODCFO", 5102}, {"VLRCTB", 10},
                  {"BASEICMS", 10}, {"VLRICMS", 1.2}, {"VLRIPI", 0}, {"BASEIPI", 0}});
  // A transport document cancelled (negative NUNOTA) of seven digits.
  Livro(-603, 1, {{"CODMODDOC", 8}, {"NUMNOTA", 7654321}, {"CODCFO", 6352}, {"VLRCTB", 50}, {"BASEICMS", 50},
                  {"VLRICMS", 6}, {"VLRIPI", 0}, {"BASEIPI", 0}});
  o.ImpFiscal = true;
  QStringList l = Gera();
  const QStringList r61 = Tipo(l, "61");
  ASSERT_EQ(r61.size(), 1);
  // Documents of the same day, model, series and rate share one line with the first and last
  // number and summed amounts: 10 + 10 = 20.00 and 1.2 + 1.2 = 2.40. The numbers between them,
  // 1234568 and 1234569, are not in the book and do not split the range.
  EXPECT_EQ(r61[0], QStringLiteral("61") + B(28) + QStringLiteral("2010030502D    234567234570") +
                        QStringLiteral("0000000002000") + QStringLiteral("0000000002000") +
                        QStringLiteral("000000000240") + Z(26) + QStringLiteral("1200 "));
  const QStringList r70 = Tipo(l, "70");
  ASSERT_EQ(r70.size(), 1);
  // The closing S marks the cancellation. The amounts are still written in full, 50.00 and 6.00,
  // and the number keeps its last six digits.
  EXPECT_EQ(r70[0], QStringLiteral("70") + par20 + QStringLiteral("20100305RJ081  6543216352") +
                        QStringLiteral("0000000005000") + QStringLiteral("00000000005000") +
                        QStringLiteral("00000000000600") + Z(28) + QStringLiteral("2S"));
  // No 71 while the company's partner is not a carrier; no 75 without
  // product lines.
  EXPECT_TRUE(Tipo(l, "71").isEmpty());
  EXPECT_TRUE(Tipo(l, "75").isEmpty());
  // Together with the next update this makes partner 30 the company's own partner and a carrier,
  // the condition for register 71.
  Exec(QStringLiteral("UPDATE TSIEMP SET CODPARC = 30 WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFPAR SET TRANSPORTADORA = 'S' WHERE CODPARC = 30"));
  // The note takes the same negative number as its book row. Its sender and addressee are what the
  // choice of the other party works on.
  NotaLivro(-603, 30, "V", 20, {{"NUMNOTA", 7654321}, {"CODPARCREMETENTE", 10}, {"CODPARCDEST", 20}});
  // The carried invoice: its date, number and value fill the second half of the 71 line, 99.5 as
  // 9950 cents in 14 digits.
  Insere(QStringLiteral("TGFNCT"), {{"NUNOTA", -603}, {"NUMERO", 4321}, {"SERIE", "1"}, {"DTEMISSAO", Dt(2010, 3, 4)},
                                    {"VLRNOTA", 99.5}, {"CODMODDOC", 55}, {"SEQUENCIA", 1}});
  const QStringList r71 = Tipo(Gera(), "71");
  ASSERT_EQ(r71.size(), 1);
  // The contracting party is the note's partner (20); being the addressee
  // too, the other party is the sender (10).
  EXPECT_EQ(r71[0], QStringLiteral("71") + par20 + QStringLiteral("20100305RJ081  654321SP") + par10 +
                        QStringLiteral("20100304551  004321") + QStringLiteral("00000000009950") + B(12));
  // A freight bill booked from a title: the company contracts and receives,
  // the partner of the title's note sends.
  Livro(950, 1, {{"ORIGEM", "F"}, {"CODMODDOC", 8}, {"NUMNOTA", 79}, {"CODCFO", 1352}, {"VLRCTB", 12}});
  // The model 55 expected for the carried note 960 comes from its operation, 40.
  Exec(QStringLiteral("UPDATE TGFTOP SET CODMODDOC = 55 WHERE CODTIPOPER = 40"));
  NotaLivro(960, 40, "C", 10, {{"NUMNOTA", 555}, {"DTNEG", Dt(2010, 3, 3)}, {"VLRNOTA", 321}});
  // The title's number is that of the book row of origin "F", and its NUNOTA names note 960: the
  // way to the goods goes from book row to title to note.
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 950}, {"CODEMP", 1}, {"RECDESP", -1}, {"CODPARC", 30}, {"NUNOTA", 960},
                                    {"DESDOBDUPL", "F"}, {"DTNEG", Dt(2010, 3, 5)}, {"DTVENC", Dt(2010, 4, 5)},
                                    {"DHMOV", DtHr(2010, 3, 5)}, {"VLRDESDOB", 12}});
  const QStringList r71b = Tipo(Gera(), "71");
  // The transport document from before is still in the book, hence two lines; the title's comes
  // first.
  ASSERT_EQ(r71b.size(), 2);
  EXPECT_EQ(r71b[0], QStringLiteral("71") + cnpjEmp + ieEmp + QStringLiteral("20100305SP081  000079SP") + par10 +
                         QStringLiteral("20100303551  000555") + QStringLiteral("00000000032100") + B(12));

  // 2002: three-position CFOP and a 14-position total; a four-digit CFOP
  // stops the run naming the note.
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  // Dates and CFOP both belong to the older layout: 612 has the three digits that fit it.
  const QVariantMap em2002{{"CODMODDOC", 8}, {"NUMNOTA", 9}, {"CODCFO", 612}, {"VLRCTB", 50}, {"BASEICMS", 50},
                           {"VLRICMS", 6}, {"VLRIPI", 0}, {"BASEIPI", 0}, {"DTDOC", DtHr(2002, 3, 5)},
                           {"DHMOV", DtHr(2002, 3, 5)}, {"DTFILT", DtHr(2002, 3, 5)}};
  Livro(604, 1, em2002);
  o.Inicio = Data(2002, 3, 1);
  o.Fim = Data(2002, 3, 31);
  o.ImpFiscal = false;
  l = Tipo(Gera(), "70");
  ASSERT_EQ(l.size(), 1);
  // Number, CFOP and total take 6 + 3 + 14 = 23 positions, as many as the 6 + 4 + 13 of later
  // files, which is how the line stays at 126.
  EXPECT_EQ(l[0].mid(45, 23), QStringLiteral("000009") + QStringLiteral("612") + QStringLiteral("00000000005000"));
  EXPECT_EQ(l[0].size(), 126);
  // Cutting 6352 to three digits would write another CFOP without notice, so the run has to stop
  // instead.
  Exec(QStringLiteral("UPDATE TGFLIV SET CODCFO = 6352"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(); }),
            livros_teste::U("Registro 70 da nota 000009: o CFOP 6352 não cabe nas três posições do leiaute de 2002. "
                            "O arquivo não foi gerado."));
}

TEST_P(SintegraRegistros, Registro61RERegistro70Pernambuco) {
  NotaLivro(611, 30, "V", 20, {{"NUMNOTA", 5}});
  // Three units of product 2 for 30 in all, which the 61R line shows as 3.000 and 30.00.
  ItemLivro(611, 1, 30, {{"QTDNEG", 3}, {"CODPROD", 2}});
  Livro(611, 1, {{"CODMODDOC", 2}, {"NUMNOTA", 5}, {"VLRCTB", 30}, {"BASEICMS", 30}, {"ALIQICMS", 18}});
  o.Reg61R = true;
  // Fills the product code with zeros to 14 positions. It has to act on 61R and 75 alike, because
  // the code is what joins the two.
  o.CodigoProdutoZeros = true;
  QStringList l = Gera();
  const QStringList r = Tipo(l, "61R");
  ASSERT_EQ(r.size(), 1);
  // Month and year, product, quantity with three decimals, two amounts of 16 digits, rate and 54
  // blanks: 9 + 14 + 13 + 32 + 4 + 54 = 126.
  EXPECT_EQ(r[0], QStringLiteral("61R032010") + Z(13) + QStringLiteral("2") + QStringLiteral("0000000003000") +
                      QStringLiteral("00000000000030000000000000003000") + QStringLiteral("1800") + B(54));
  EXPECT_EQ(contagens["61"], 1);
  ASSERT_EQ(Tipo(l, "75").size(), 1);
  EXPECT_EQ(Tipo(l, "75")[0].mid(18, 14), Z(13) + QStringLiteral("2"));

  Insere(QStringLiteral("TSICID"), {{"CODCID", 4}, {"NOMECID", "RECIFE"}, {"UF", 26}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 4 WHERE CODEMP = 1"));
  Livro(612, 1, {{"CODMODDOC", 8}, {"NUMNOTA", 6}, {"VLRCTB", 50}});
  o.Reg61R = false;
  l = Tipo(Gera(), "70");
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(l[0].size(), 155);
  // The 29 positions added for the state, 126 + 29 = 155; for this document the rate of 12 % is
  // the one part with content.
  EXPECT_EQ(l[0].mid(126), QStringLiteral("00000000") + B(12) + QStringLiteral("1200") + QStringLiteral("00000"));
}

TEST_P(SintegraRegistros, Registros74E75) {
  // Products of group 9 are given by their raw materials. Product 4 belongs to it and so has no
  // line under its own number.
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 9 WHERE CHAVE = 'SINTGRUPMP' AND CODUSU = 0"));
  Produto(3);
  Produto(4, {{"CODGRUPOPROD", 9}});
  Produto(5, {{"DESCRPROD", livros_teste::U("AÇÚCAR CRISTAL")}, {"CODVOL", "KG"}, {"NCM", "17019900"}});
  // One count per location, all of the same day; extra adds the partner holding the goods and the
  // type.
  const auto conta = [&](int prod, int local, double qtd, const QVariantMap& extra = {}) {
    QVariantMap c{{"DTCONTAGEM", DtHr(2010, 3, 31)}, {"CODEMP", 1}, {"CODPROD", prod}, {"CODLOCAL", local},
                  {"CONTROLE", " "}, {"QTDEST", qtd}};
    c.insert(extra);
    Insere(QStringLiteral("TGFCTE"), c);
  };
  // The costs are stored at location 0 while the counts are at 1 and 2, so a cost has to be found
  // whatever the location of the count.
  const auto custo = [&](int prod, double medio, double rep) {
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", prod}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"DTATUAL", DtHr(2010, 3, 1)}, {"CUSMEDICM", medio}, {"CUSREP", rep}});
  };
  // Product 1 in two locations; product 2 counted 0; product 3 held by
  // partner 20; product 4 made of product 5 (2 of 5 per 5 produced, latest
  // production note only).
  conta(1, 1, 2);
  conta(1, 2, 3);
  conta(2, 1, 0);
  conta(3, 1, 1, {{"CODPARC", 20}, {"TIPO", "P"}});
  conta(4, 1, 10);
  custo(1, 10.555, 0);
  custo(3, 4, 0);
  custo(5, 1.5, 2);
  // Both notes make 5 of product 4, and the TGFVAR row ties the material to it. The older one uses
  // 99 of product 5, so taking it by mistake would give 10 x 99 / 5 = 198 instead of 10 x 2 / 5 =
  // 4.
  for (auto [nu, dia, qtdMP] : {std::tuple{620, 10, 99.0}, std::tuple{621, 20, 2.0}}) {
    Nota(nu, 40, QStringLiteral("F"), {{"DTNEG", Dt(2010, 3, dia)}, {"NUMNOTA", nu}});
    Item(nu, 1, 4, 5, 1);
    Item(nu, 2, 5, qtdMP, 1);
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", nu}, {"SEQUENCIA", 2}, {"NUNOTAORIG", nu}, {"SEQUENCIAORIG", 1}});
  }
  o.Reg74 = true;
  o.DataInventario = Data(2010, 3, 31);
  // The period is of 2003 while the count is of 2010: register 74 carries the inventory date and
  // 75 the dates of the period.
  o.Inicio = Data(2003, 3, 1);
  o.Fim = Data(2003, 3, 31);
  QStringList l = Gera();
  QStringList r74 = Tipo(l, "74");
  ASSERT_EQ(r74.size(), 3) << r74.join(QLatin1Char('\n')).toStdString();
  // Own goods have no holder's CNPJ or registration, but the company's state is written.
  const QString dono = Z(14) + B(14) + QStringLiteral("SP") + B(45);
  // The two locations are added before the cost is applied: 5 x 10.555 = 52.775, rounded to 52.78.
  EXPECT_EQ(r74[0], QStringLiteral("7420100331") + QStringLiteral("1") + B(13) + QStringLiteral("0000000005000") +
                        QStringLiteral("0000000005278") + QStringLiteral("1") + dono);
  // Possession 2, own goods in the hands of another, is the case where the holder's CNPJ,
  // registration and state are filled in.
  EXPECT_EQ(r74[1], QStringLiteral("7420100331") + QStringLiteral("3") + B(13) + QStringLiteral("0000000001000") +
                        QStringLiteral("0000000000400") + QStringLiteral("2") + par20 + QStringLiteral("RJ") + B(45));
  // The material's average cost is used, 4 x 1.5 = 6.00; its replacement cost of 2 would give
  // 8.00.
  EXPECT_EQ(r74[2].mid(10, 44), QStringLiteral("5") + B(13) + QStringLiteral("0000000004000") +
                                    QStringLiteral("0000000000600") + QStringLiteral("1") + Z(14).left(3));
  // Register 75 of a 2003 file: each product once, "0000" for a full
  // reduction.
  QStringList r75 = Tipo(l, "75");
  // Products 1, 3 and 5, the ones in the 74 lines. Product 2, counted as zero, and product 4,
  // replaced by its material, have none.
  ASSERT_EQ(r75.size(), 3);
  // Accented letters are written as plain ones, so AÇÚCAR keeps its number of positions.
  EXPECT_EQ(r75[2], QStringLiteral("75") + QStringLiteral("2003030120030331") + QStringLiteral("5") + B(13) +
                        QStringLiteral("17019900") + AlinhaEsquerda(QStringLiteral("ACUCAR CRISTAL"), 53) +
                        QStringLiteral("KG    ") + QStringLiteral("020") + QStringLiteral("0000") +
                        QStringLiteral("1800") + QStringLiteral("0000") + Z(12));

  // Checked before the failing case, so that the single warning expected there is known to come
  // from it.
  EXPECT_TRUE(avisos.isEmpty());
  // A production note without a produced quantity gives no raw material
  // and a line in the side file.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 0 WHERE NUNOTA = 621 AND SEQUENCIA = 1"));
  l = Gera();
  // The lines of products 1 and 3 remain. The quantity per unit cannot be worked out from a
  // production of 0, and the older note 620 is not used in its place.
  EXPECT_EQ(Tipo(l, "74").size(), 2);
  ASSERT_EQ(avisos.size(), 1);
  EXPECT_EQ(avisos[0], livros_teste::U("Registro 74: a nota de produção 621 do produto 4 não tem quantidade produzida; "
                                       "a matéria-prima 5 não foi informada."));
  // The side file has the name of the state file with .erro added.
  EXPECT_TRUE(QFile::exists(caminho + QStringLiteral(".erro")));
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 5 WHERE NUNOTA = 621 AND SEQUENCIA = 1"));

  // Zero counts only with the box.
  o.Reg74Zero = true;
  r74 = Tipo(Gera(), "74");
  // The zero count of product 2 takes its place in product order, second, with quantity and value
  // at zero.
  ASSERT_EQ(r74.size(), 4);
  EXPECT_EQ(r74[1].mid(10, 40), QStringLiteral("2") + B(13) + Z(26));
}

TEST_P(SintegraRegistros, Registro74PeloCustoEscolhido) {
  // One unit counted on 31/03; costs of 01/03 and of 10/04 (after the
  // count, before the server's date).
  Insere(QStringLiteral("TGFCTE"), {{"DTCONTAGEM", DtHr(2010, 3, 31)}, {"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0},
                                    {"CONTROLE", " "}, {"QTDEST", 1}});
  // Four columns on two dates hold eight different values, so the amount alone tells which column
  // and which date were used.
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"DTATUAL", DtHr(2010, 3, 1)}, {"CUSMEDICM", 1}, {"CUSSEMICM", 2}, {"CUSGER", 3},
                                    {"CUSREP", 4}});
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"DTATUAL", DtHr(2010, 4, 10)}, {"CUSMEDICM", 10}, {"CUSSEMICM", 20},
                                    {"CUSGER", 30}, {"CUSREP", 40}});
  o.Reg74 = true;
  o.DataInventario = Data(2010, 3, 31);
  // Options 0 and 1 take CUSMEDICM and CUSSEMICM as of the count, 2 and 3 take CUSGER and CUSREP
  // from the later row of April, and 4 and 5 take those same two as of the count.
  const char* const valores[] = {"0000000000100", "0000000000200", "0000000003000",
                                 "0000000004000", "0000000000300", "0000000000400"};
  for (int tipo = 0; tipo < 6; ++tipo) {
    o.CustoInventario = tipo;
    const QStringList l = Tipo(Gera(), "74");
    ASSERT_EQ(l.size(), 1);
    // Index 37 is the value field; with one unit counted it equals the unit cost.
    EXPECT_EQ(l[0].mid(37, 13), QLatin1String(valores[tipo])) << tipo;
  }
}

TEST_P(SintegraRegistros, Registros85E86DepoisDo75) {
  // A person with a CPF and a number in IDENTINSCESTAD: register 86 must write ISENTO and not the
  // 123.
  Parceiro(40, {{"CODCID", 1}, {"TIPPESSOA", "F"}, {"CLASSIFICMS", "C"}, {"CGC_CPF", "12345678909"},
                {"IDENTINSCESTAD", "123"}});
  // One exportation is a book row and a TGFEXP row with the same NUNOTA. The map e gives the
  // papers; 702 and 703 leave several out to see how the empty fields are written.
  const auto exportacao = [&](qint64 nu, int num, const QVariantMap& e) {
    Livro(nu, 1, {{"NUMNOTA", num}, {"CODCFO", 7101}, {"DTDOC", DtHr(2010, 3, 2)}});
    QVariantMap c{{"NUNOTA", nu}, {"DTAVERBACAO", Dt(2010, 3, 20)}, {"TIPOCONHEC", 1}};
    c.insert(e);
    Insere(QStringLiteral("TGFEXP"), c);
  };
  // Its declaration is of 30/06/2005, the last day of the older rule, and that of 702 is of the
  // next day, so the two stand on either side of the limit.
  exportacao(701, 1000011, {{"NRODECLARACAO", "2051"}, {"DTDECLARACAO", Dt(2005, 6, 30)}, {"NATUREZA", "1"},
                       {"NROCOMPROVANTE", "123"}, {"DTCOMPROVANTE", Dt(2005, 7, 2)}, {"NRORE", "77"},
                       {"DTRE", Dt(2005, 6, 1)}, {"NROCONHEC", "BL1"}, {"DTCONHEC", Dt(2005, 6, 3)}});
  exportacao(702, 12, {{"NRODECLARACAO", "2052"}, {"DTDECLARACAO", Dt(2005, 7, 1)}, {"NATUREZA", "2"},
                       {"NRORE", "88"}});
  exportacao(703, 13, {{"NRODECLARACAO", "2053"}, {"DTDECLARACAO", Dt(2010, 3, 1)}, {"NATUREZA", "2"},
                       {"NRORE", "88"}});
  // Note 702 exported goods received from a person in note 801.
  NotaLivro(702, 30, "V", 20, {{"NUMNOTA", 12}});
  ItemLivro(702, 1, 10, {{"CODCFO", 7101}});
  // Links the exported item to the received one. A quantity of 0.0004 is smaller than three
  // decimals can show.
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 702}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 801}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 0.0004}});
  Livro(801, 1, {{"NUMNOTA", 31}, {"ENTSAI", "E"}, {"CODPARC", 40}, {"CODCFO", 1102}, {"DTDOC", DtHr(2010, 2, 10)}});
  o.Reg85 = o.Reg86 = true;
  const QStringList l = Gera();
  QStringList tipos;
  for (const QString& x : l) tipos << x.left(2);
  // The last 75 line is the point of reference: after it must come the three 85, the 86 and the
  // closing 90, with nothing between them.
  const qsizetype p75 = tipos.lastIndexOf(QStringLiteral("75"));
  ASSERT_GE(p75, 0);
  EXPECT_EQ(tipos.mid(p75 + 1), (QStringList{QStringLiteral("85"), QStringLiteral("85"), QStringLiteral("85"),
                                            QStringLiteral("86"), QStringLiteral("90")}));
  const QStringList r85 = Tipo(l, "85");
  // Up to 30/06/2005: nature "S" with the proof (a seven-digit note number
  // in its last six); later: its nature, no
  // proof number, the registration date; empty dates as zeros.
  EXPECT_EQ(r85[0], QStringLiteral("85") + QStringLiteral("00000002051") + QStringLiteral("20050630S") +
                        QStringLiteral("000000000077") + QStringLiteral("20050601") + QStringLiteral("BL1") + B(13) +
                        QStringLiteral("20050603") + QStringLiteral("01") + QStringLiteral("1058") +
                        QStringLiteral("00000123") + QStringLiteral("20050702") + QStringLiteral("000011") +
                        QStringLiteral("20100302") + QStringLiteral("551  ") + B(19));
  // The slices are the declaration date and nature at 13, DTRE at 34, DTCONHEC at 58 and the
  // proof's number and date at 72. Papers not given leave zeros, and the last date is DTAVERBACAO,
  // 20/03/2010.
  EXPECT_EQ(r85[1].mid(13, 9) + r85[1].mid(34, 8) + r85[1].mid(58, 8) + r85[1].mid(72, 16),
            QStringLiteral("200507012") + Z(8) + Z(8) + Z(8) + QStringLiteral("20100320"));
  const QStringList r86 = Tipo(l, "86");
  ASSERT_EQ(r86.size(), 1);
  // One line, since of the three exportations 702 alone leads to a received note. The CPF is
  // padded to 14 digits, the quantity is raised to 0.001, and the total of 0.01 agrees with 10.00
  // x 0.001.
  EXPECT_EQ(r86[0], QStringLiteral("86") + QStringLiteral("000000000088") + Z(8) + QStringLiteral("00012345678909") +
                        QStringLiteral("ISENTO") + B(8) + QStringLiteral("SP") + QStringLiteral("000031") +
                        QStringLiteral("20100210") + QStringLiteral("551  ") + QStringLiteral("1") + B(13) +
                        QStringLiteral("00000000001") + QStringLiteral("000000001000") + QStringLiteral("000000000001") +
                        QStringLiteral("1") + B(5));
}

TEST_P(SintegraRegistros, Registros60MEA) {
  // Model in lower case and a cash number of four digits: the lines must show "2D" and the last
  // three digits, "002".
  Insere(QStringLiteral("TGFMAQ"), {{"CODMAQ", 3}, {"CODEMP", 1}, {"MODDOC", "2d"}, {"NROSERIE", "BE0912"},
                                    {"NROCAIXA", 1002}});
  // The coupon numbers follow from z, so 7 gives 70 to 79. Totaliser s holds 100 + s, which lets
  // the 60A lines be traced back to their source by the amount.
  const auto reducao = [&](int nu, int dia, int z, const QStringList& tribs) {
    Insere(QStringLiteral("TGFECF"), {{"NUECF", nu}, {"CODEMP", 1}, {"CODMAQ", 3}, {"CONTZ", z},
                                      {"DTMOV", DtHr(2010, 3, dia)}, {"DTEMISSAO", Dt(2010, 3, dia)},
                                      {"CONTINI", 10 * z}, {"CONTFIM", 10 * z + 9}, {"TOTINI", 1000},
                                      {"TOTFIM", 1500.5}, {"CONTREINICIO", 1}});
    int s = 0;
    for (const QString& t : tribs)
      Insere(QStringLiteral("TGFIEC"), {{"NUECF", nu}, {"SEQUENCIA", ++s}, {"TRIBUTACAO", t}, {"VLRACUM", 100 + s},
                                        {"VLRICMS", 1}});
  };
  // Five totalisers but four classes: OPNF gives no 60A line.
  reducao(1, 2, 7, {QStringLiteral("01T1800"), QStringLiteral("F1"), QStringLiteral("I1"), QStringLiteral("CANC"),
                    QStringLiteral("OPNF")});
  reducao(2, 3, 8, {QStringLiteral("N1")});
  o.ImpFiscal = true;
  QStringList l = Tipo(Gera(), "60");
  // Four classes: one 60M and four 60A; all 60M first without a hierarchy.
  ASSERT_EQ(l.size(), 7);
  // The day's sale, 1500.50 - 1000 = 500.50, comes before the final total, each in 16 digits.
  EXPECT_EQ(l[0], QStringLiteral("60M20100302") + AlinhaEsquerda(QStringLiteral("BE0912"), 20) +
                      QStringLiteral("0022D000070000079000007001") + QStringLiteral("0000000000050050") +
                      QStringLiteral("0000000000150050") + B(37));
  EXPECT_EQ(l[1].left(11), QStringLiteral("60M20100303"));
  QStringList a;
  // Day, class and amount of each 60A. Within the day the classes are in text order, so CANC,
  // stored fourth with 104, comes second.
  for (const QString& x : l.mid(2)) a << x.left(11) + x.mid(31, 16);
  EXPECT_EQ(a, (QStringList{QStringLiteral("60A201003021800000000010100"), QStringLiteral("60A20100302CANC000000010400"),
                            QStringLiteral("60A20100302F   000000010200"), QStringLiteral("60A20100302I   000000010300"),
                            QStringLiteral("60A20100303N   000000010100")}));
  EXPECT_EQ(contagens["60"], 7);
  // Each 60M followed by its own 60A, in the order built.
  o.Hierarquia60MA = true;
  l = Tipo(Gera(), "60");
  QStringList ordem;
  // Index 31 is the class in a 60A line, but in a 60M it is the cash number "002" and the first
  // character of the model, hence "0022".
  for (const QString& x : l) ordem << x.left(3) + x.mid(31, 4).trimmed();
  EXPECT_EQ(ordem, (QStringList{QStringLiteral("60M0022"), QStringLiteral("60A1800"), QStringLiteral("60ACANC"),
                                QStringLiteral("60AF"), QStringLiteral("60AI"), QStringLiteral("60M0022"),
                                QStringLiteral("60AN")}));
  // 2002: order number before a 15-character serial, the initial total and
  // 45 blanks.
  Exec(QStringLiteral("UPDATE TGFECF SET DTMOV = :D"), {{QStringLiteral("D"), {QVariant(QDateTime(QDate(2002, 3, 2), QTime(0, 0)))}}});
  // The update above moved both reductions to 02/03/2002, so the period has to follow them.
  o.Inicio = Data(2002, 3, 1);
  o.Fim = Data(2002, 3, 31);
  o.Hierarquia60MA = false;
  l = Tipo(Gera(), "60M");
  ASSERT_EQ(l.size(), 2);
  // In this layout the first amount is the initial total of 1000.00, where the later one has the
  // day's sale of 500.50. Cash number and serial take 3 + 15 positions, and the 45 blanks bring
  // the line to 126.
  EXPECT_EQ(l[0], QStringLiteral("60M20020302002") + AlinhaEsquerda(QStringLiteral("BE0912"), 15) +
                      QStringLiteral("2D000070000079000007") + QStringLiteral("0000000000100000") +
                      QStringLiteral("0000000000150050") + B(45));
}

// Coupons of the period as the point of sale would give them.
class CuponsTeste : public TdmInfoCF {
 public:
  // The amounts stay as decimal text until D converts them, so a value such as 0.02 does not pass
  // through a double.
  struct TItem {
    int prod;
    const char *qtd, *unit, *total, *aliq, *desc;
    quint8 sit;
  };
  struct TCupom {
    qint64 nu, numero;
    QDate data;
    QList<TItem> itens;
  };
  // Static because the run gets its own CuponsTeste from the registered factory. The test has no
  // hold on that object, so it leaves the coupons here before calling Gera.
  static inline QList<TCupom> cupons;
  static inline int carregados = 0;
  // The period is not used: Cupons returns whatever the test has set, so its coupons must be dated
  // within the period.
  void CarregaPeriodo(int, int, const QDate&, const QDate&) override { ++carregados; }
  QList<qint64> Cupons() const override {
    QList<qint64> r;
    for (const TCupom& c : cupons) r << c.nu;
    return r;
  }
  // Builds a new object on each call and hands its ownership to the caller. A number that is not
  // in the list gives an object without items, not a null one.
  std::unique_ptr<TInfoCF> InfoCupom(qint64 nuNota) override {
    auto r = std::make_unique<TInfoCF>();
    for (const TCupom& c : cupons) {
      if (c.nu != nuNota) continue;
      r->numero = c.numero;
      r->data = c.data;
      r->serieECF = QStringLiteral("BE0912");
      r->modDoc = QStringLiteral("2D");
      for (const TItem& i : c.itens) {
        TItemCF it;
        it.codProd = i.prod;
        it.quantidade = D(i.qtd);
        it.vlrUnitario = D(i.unit);
        it.total = D(i.total);
        it.aliquota = D(i.aliq);
        it.desconto = D(i.desc);
        it.situacao = i.sit;
        r->AdicionaItem(it);
      }
      // Comes after the loop, because the discount is shared among items and each of them has to
      // be in the coupon by then.
      r->RateiaDesconto();
    }
    return r;
  }
};

TEST_P(SintegraRegistros, Registros60DIRDosCupons) {
  Insere(QStringLiteral("TGFMAQ"), {{"CODMAQ", 3}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROSERIE", "BE0912"},
                                    {"NROCAIXA", 2}});
  Insere(QStringLiteral("TGFECF"), {{"NUECF", 1}, {"CODEMP", 1}, {"CODMAQ", 3}, {"CONTZ", 7},
                                    {"DTMOV", DtHr(2010, 3, 2)}, {"DTEMISSAO", Dt(2010, 3, 2)}, {"CONTINI", 1},
                                    {"CONTFIM", 9}, {"TOTINI", 0}, {"TOTFIM", 100}, {"CONTREINICIO", 0}});
  // The reduction is stored too, since it gives the 60M and 60A lines that the coupon lines are
  // expected to follow.
  Insere(QStringLiteral("TGFIEC"), {{"NUECF", 1}, {"SEQUENCIA", 1}, {"TRIBUTACAO", "01T1800"}, {"VLRACUM", 100},
                                    {"VLRICMS", 18}});
  // Product 7 at 18 % and 12 % on one day; product 8 not taxed without a
  // base; a discount that would bring a unit value below 0,01.
  CuponsTeste::cupons = {
      {901, 1234567, QDate(2010, 3, 2),
       {{7, "2", "10", "15", "18", "5", TItemCF::Tributado}, {8, "1", "3", "3", "0", "0", TItemCF::NaoTributado}}},
      {902, 12, QDate(2010, 3, 2),
       {{7, "1", "10", "10", "12", "0", TItemCF::Tributado}, {9, "1", "0.02", "0.01", "18", "0.05", TItemCF::Tributado}}}};
  RegistroDmInfoCF::Registra([] { return new CuponsTeste; });
  o.ImpFiscal = o.Reg60D = o.Reg60I = o.Reg60R = true;
  QStringList l = Tipo(Gera(), "60");
  const QString serie = AlinhaEsquerda(QStringLiteral("BE0912"), 20);
  const QStringList i = Tipo(l, "60I");
  // One 60I line for each item: two coupons with two items each.
  ASSERT_EQ(i.size(), 4);
  // 10 - 5 / 2 = 7,50; base 15 at 18 % = 2,70.
  EXPECT_EQ(i[0], QStringLiteral("60I20100302") + serie + QStringLiteral("2D234567001") + QStringLiteral("7") + B(13) +
                      QStringLiteral("0000000002000") + QStringLiteral("0000000000750") +
                      QStringLiteral("000000001500") + QStringLiteral("1800") + QStringLiteral("000000000270") + B(16));
  // 0.02 - 0.05 would be negative, so the unit value is held at its minimum of 0.01.
  EXPECT_EQ(i[3].mid(69, 13), QStringLiteral("0000000000001"));
  const QStringList d = Tipo(l, "60D");
  ASSERT_EQ(d.size(), 4);
  // The daily lines add by product and rate: product 7 has one for 18 % and one for 12 %, and
  // products 8 and 9 make four. The amounts are the total of 15.00, the base of 15.00 and the ICMS
  // of 2.70.
  EXPECT_EQ(d[0], QStringLiteral("60D20100302") + serie + QStringLiteral("7") + B(13) + QStringLiteral("0000000002000") +
                      QStringLiteral("0000000000001500") + QStringLiteral("0000000000001500") +
                      QStringLiteral("1800") + QStringLiteral("0000000000270") + B(19));
  EXPECT_EQ(d[1].mid(31, 14).trimmed() + d[1].mid(90, 4), QStringLiteral("71200"));
  const QStringList r = Tipo(l, "60R");
  QStringList produtos;
  for (const QString& x : r) produtos << x.mid(9, 14).trimmed() + QLatin1Char('/') + x.mid(68, 4).trimmed();
  // The monthly lines are ordered by product and rate, so 12 % precedes 18 %, while the daily ones
  // above begin with 18 %. Product 8, not taxed and without a base, has no 60R.
  EXPECT_EQ(produtos, (QStringList{QStringLiteral("7/1200"), QStringLiteral("7/1800"), QStringLiteral("9/1800")}));
  // 60M and 60A first, then the coupon lines by kind.
  QStringList tipos;
  for (const QString& x : l) tipos << x.left(3);
  // Leaves each kind once, in the order in which it first appears.
  tipos.removeDuplicates();
  EXPECT_EQ(tipos, (QStringList{QStringLiteral("60M"), QStringLiteral("60A"), QStringLiteral("60D"),
                                QStringLiteral("60I"), QStringLiteral("60R")}));
  // With the full hierarchy the day's coupon lines follow its 60M and 60A,
  // and the 60R lines come last.
  o.Hierarquia60MADI = true;
  l = Tipo(Gera(), "60");
  tipos.clear();
  for (const QString& x : l) tipos << x.left(3);
  EXPECT_EQ(tipos.mid(0, 3), (QStringList{QStringLiteral("60M"), QStringLiteral("60A"), QStringLiteral("60D")}));
  EXPECT_EQ(tipos.last(), QStringLiteral("60R"));
  // The count kept under "60" covers the five kinds together.
  EXPECT_EQ(contagens["60"], l.size());
  // TearDown clears only the registration of EstTeste, so the test that made this one clears it.
  RegistroDmInfoCF::Registra({});
}

// Repeats the TEST_P cases for each value of TestEngines; SintegraRegistrosRotinas is a plain TEST
// and is not repeated.
INSTANTIATE_TEST_SUITE_P(Engines, SintegraRegistros, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace registros_test
