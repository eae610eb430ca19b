// The ST stock records of the state file and the ICMS-ST restitution
// table, against lines and listings worked out by hand.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "tests/fiscal/sintegra/SintegraTest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fixtures.h"

namespace registros88_test {

using namespace sintegra;
using namespace sintegra_teste;

class Sintegra88 : public SintegraTest {
 protected:
  void SetUp() override {
    SintegraTest::SetUp();
    Produto(7, {{"TIPSUBST", "S"}});
    Produto(8, {{"TIPSUBST", "S"}});
    o.Entradas = true;
    o.DataInventario = Data(2010, 2, 28);
  }
  void Conta(int prod, double qtd, int local = 0) {
    Insere(QStringLiteral("TGFCTE"), {{"DTCONTAGEM", DtHr(2010, 2, 28)}, {"CODEMP", 1}, {"CODPROD", prod},
                                      {"CODLOCAL", local}, {"CONTROLE", " "}, {"QTDEST", qtd}});
  }
  // A purchase of partner 10 booked on a day of February 2010: one item of
  // the product with its ST and own ICMS.
  void Entrada(qint64 nuNota, int dia, int prod, double qtd, double st, double icms, const QVariantMap& extra = {}) {
    NotaLivro(nuNota, 40, "C", 10);
    QVariantMap i{{"CODPROD", prod}, {"QTDNEG", qtd},   {"VLRSUBST", st},      {"BASESUBSTIT", st * 5},
                  {"VLRICMS", icms}, {"ALIQICMS", 12}, {"ATUALESTOQUE", 1}, {"CODCFO", 1403}};
    i.insert(extra);
    ItemLivro(nuNota, 1, 100, i);
    Livro(nuNota, 1,
          {{"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1403}, {"DHMOV", DtHr(2010, 2, dia)},
           {"DTDOC", DtHr(2010, 2, dia)}, {"DTFILT", DtHr(2010, 2, dia)}, {"VLRICMS", icms}});
  }
  QString Linha88(const char* prod, const QString& qtd, const QString& st, const QString& icms) {
    return QStringLiteral("88STES") + cnpjEmp + QStringLiteral("20100228") + AlinhaEsquerda(QLatin1String(prod), 14) +
           qtd + st + icms + B(47);
  }
  QList<QVariantMap> CB001() {
    return conv::Linhas(dm->dba, QStringLiteral("SELECT CODPROD, QTD, VLRST, TOTALICMS FROM CB001 ORDER BY CODPROD"));
  }
};

// A stock of 10 covered newest first by 6 units (whole) and 4 of 8 units
// (ST and ICMS proportional, rounded to 2 places, halves up); a stock with
// no entries goes to the differences listing, with or without its line.
TEST_P(Sintegra88, EstoqueSTRastreadoPelasEntradas) {
  Conta(7, 4);
  Conta(7, 6, 1);  // two locations of one product are summed
  Conta(8, 1234.5);
  Entrada(701, 20, 7, 6, 12, 7.2);
  Entrada(702, 10, 7, 8, 10.01, 9.03);
  Entrada(703, 5, 7, 8, 99, 99);  // older: not needed
  o.Reg74 = true;
  o.Reg88STES = true;
  struct Caso {
    const char* hauni;
    int linhas;
  };
  for (const Caso& c : {Caso{"N", 2}, Caso{"S", 1}}) {
    SCOPED_TRACE(c.hauni);
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = '%1' WHERE CHAVE = 'HAUNI' AND CODUSU = 0").arg(QLatin1String(c.hauni)));
    const QStringList l = Tipo(Gera(), "88STES");
    ASSERT_EQ(l.size(), c.linhas);
    EXPECT_EQ(l[0], Linha88("7", QStringLiteral("0000000010000"), QStringLiteral("000000001701"),
                            QStringLiteral("000000001172")));
    if (c.linhas == 2)
      EXPECT_EQ(l[1], Linha88("8", QStringLiteral("0000001234500"), Z(12), Z(12)));
    EXPECT_EQ(contagens[QStringLiteral("88")], c.linhas);
    const QByteArray erro = [&] {
      QFile f(caminho + QStringLiteral(".erro"));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_EQ(os::FromCp1252(erro),
              livros_teste::U("88STES - Produtos com diferença no levantamento\r\n"
                "Produto             Qtd Estoque        Qtd Notas         Qtd Dif.\r\n"
                "8                     1.234,500            0,000        1.234,500\r\n"));
  }
}

// The restitution file holds 10, 11, the ST stock and one 90; CB001 is
// created by the data model and each run replaces its rows, a product of
// the period's entries without stock included.
TEST_P(Sintegra88, RestituicaoGravaCB001) {
  Conta(7, 10);
  Conta(8, 2);
  Entrada(701, 20, 7, 6, 12, 7.2);
  Entrada(702, 10, 7, 8, 10.01, 9.03);
  Exec(QStringLiteral("INSERT INTO CB001 (CODPROD, QTD, VLRST, TOTALICMS) VALUES (99, 1, 1, 1)"));
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'HAUNI' AND CODUSU = 0"));
  Livro(801, 1);  // a sale of the period: not in the restitution file
  o.Restituicao88 = true;
  const QStringList l = Gera();
  ASSERT_EQ(l.size(), 6);
  EXPECT_TRUE(l[0].startsWith(QLatin1String("10")));
  EXPECT_TRUE(l[1].startsWith(QLatin1String("11")));
  EXPECT_EQ(l[2], Linha88("7", QStringLiteral("0000000010000"), QStringLiteral("000000001701"),
                          QStringLiteral("000000001172")));
  // The two older notes that covered the stock share number 1234, partner
  // and series: one item numbering. Restitution: the own base as the item
  // has it (0), ST base, "1800", rate 12.
  const QString nota = QStringLiteral("88STITNF") + QStringLiteral("11222333000181") + QStringLiteral("55") +
                       QStringLiteral("1  ") + QStringLiteral("001234") + QStringLiteral("1403000");
  EXPECT_EQ(l[3], nota + QStringLiteral("001") + QStringLiteral("20100220") + AlinhaEsquerda(QStringLiteral("7"), 14) +
                      QStringLiteral("00000006000") + QStringLiteral("000000010000") + Z(12) + Z(12) +
                      QStringLiteral("000000006000") + QStringLiteral("1800") + QStringLiteral("1200") + Z(12));
  EXPECT_EQ(l[4], nota + QStringLiteral("002") + QStringLiteral("20100210") + AlinhaEsquerda(QStringLiteral("7"), 14) +
                      QStringLiteral("00000008000") + QStringLiteral("000000010000") + Z(12) + Z(12) +
                      QStringLiteral("000000005005") + QStringLiteral("1800") + QStringLiteral("1200") + Z(12));
  EXPECT_EQ(l[5], QStringLiteral("90") + cnpjEmp + ieEmp + AlinhaEsquerda(QStringLiteral("8800000003") +
                                                                           QStringLiteral("9900000006"), 95) +
                      QStringLiteral("1"));
  const QList<QVariantMap> cb = CB001();
  ASSERT_EQ(cb.size(), 1);
  EXPECT_EQ(conv::Inteiro(cb[0], "CODPROD"), 7);
  EXPECT_EQ(conv::Quantia(cb[0].value(QStringLiteral("QTD"))), D("10"));
  EXPECT_EQ(conv::Quantia(cb[0].value(QStringLiteral("VLRST"))), D("17.01"));
  EXPECT_EQ(conv::Quantia(cb[0].value(QStringLiteral("TOTALICMS"))), D("11.72"));
  // A second run starts from an empty table.
  Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 702"));
  Gera();
  const QList<QVariantMap> cb2 = CB001();
  ASSERT_EQ(cb2.size(), 1);
  EXPECT_EQ(conv::Quantia(cb2[0].value(QStringLiteral("QTD"))), D("6"));
  // An ST product entered in the period without stock: its item line and
  // a CB001 row at zero.
  Produto(9, {{"TIPSUBST", "S"}});
  NotaLivro(810, 40, "C", 10);
  ItemLivro(810, 1, 30, {{"CODPROD", 9}, {"QTDNEG", 3}, {"CODCFO", 1102}});
  Livro(810, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1102}, {"NUMNOTA", 810}});
  const QStringList l3 = Tipo(Gera(), "88STITNF");
  ASSERT_EQ(l3.size(), 2);
  EXPECT_EQ(l3[0].mid(27, 6) + l3[0].mid(51, 14).trimmed(), QStringLiteral("000810") + QStringLiteral("9"));
  const QList<QVariantMap> cb3 = CB001();
  ASSERT_EQ(cb3.size(), 2);
  EXPECT_EQ(conv::Inteiro(cb3[1], "CODPROD"), 9);
  for (const char* c : {"QTD", "VLRST", "TOTALICMS"})
    EXPECT_EQ(conv::Quantia(cb3[1].value(QLatin1String(c))), D("0")) << c;
  o.DataInventario = 0;
  EXPECT_THROW(Gera(), Exception);
}

// The items with ST of an entry note of the period: the header discount
// spread by item totals, the ST base less its share of the header's
// difference, quantities cut to 3 places; products without substitution
// and items without ST left out. The 2002 layout: five-wide series,
// three-digit CFOP, 13-digit quantity, still 144 characters.
TEST_P(Sintegra88, ItensDeNotasComSTDoPeriodo) {
  o.Reg88STITNF = true;
  struct Caso {
    int ano, cfop;
    QString serieCfop, qtd;
  };
  for (const Caso& c : {Caso{2010, 1403, QStringLiteral("1  ") + QStringLiteral("001234") + QStringLiteral("1403000"),
                             QStringLiteral("00000002000")},
                        Caso{2002, 112, QStringLiteral("1    ") + QStringLiteral("001234") + QStringLiteral("112"),
                             QStringLiteral("0000000002000")}}) {
    SCOPED_TRACE(c.ano);
    const qint64 nn = 900 + c.ano % 100;
    NotaLivro(nn, 40, "C", 10, {{"VLRDESCTOT", 10}, {"BASESUBSTIT", 110}});
    ItemLivro(nn, 1, 100, {{"CODPROD", 7}, {"QTDNEG", 2.0005}, {"VLRSUBST", 12}, {"BASESUBSTIT", 60}, {"BASEICMS", 100},
                           {"ALIQICMS", 12}, {"CODTRIB", 0}, {"VLRDESC", 1}, {"CODCFO", c.cfop}});
    ItemLivro(nn, 2, 100, {{"CODPROD", 1}, {"VLRSUBST", 12}, {"BASESUBSTIT", 60}, {"CODCFO", c.cfop}});
    ItemLivro(nn, 3, 50, {{"CODPROD", 8}, {"CODCFO", c.cfop}});
    Livro(nn, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", c.cfop}, {"DHMOV", DtHr(c.ano, 3, 10)},
                  {"DTDOC", DtHr(c.ano, 3, 10)}, {"DTFILT", DtHr(c.ano, 3, 10)}, {"BASERETENCAO", 110},
                  {"ICMSRETENCAO", 24}});
    o.Inicio = Data(c.ano, 3, 1);
    o.Fim = Data(c.ano, 3, 31);
    const QStringList l = Tipo(Gera(), "88STITNF");
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0], QStringLiteral("88STITNF") + QStringLiteral("11222333000181") + QStringLiteral("55") + c.serieCfop +
                        QStringLiteral("001") + QStringLiteral("%1").arg(c.ano) + QStringLiteral("0310") +
                        AlinhaEsquerda(QStringLiteral("7"), 14) + c.qtd + QStringLiteral("000000010000") +
                        QStringLiteral("000000000500") + QStringLiteral("000000009600") +
                        QStringLiteral("000000005500") + QStringLiteral("1800") + QStringLiteral("1200") + Z(12));
  }
}

// An older note that covered the stock of two products, one of them on
// two items: its ST items of those products each once, numbered in one
// sequence, the other product's item left out; a period note's item of
// quantity 0 written as 0.001.
TEST_P(Sintegra88, NotaAntigaDeDoisProdutosNumaSequencia) {
  Conta(7, 5);
  Conta(8, 2);
  NotaLivro(710, 40, "C", 10);
  const auto item = [&](qint64 nu, int seq, int prod, double qtd, double st) {
    ItemLivro(nu, seq, 10 * qtd, {{"CODPROD", prod}, {"QTDNEG", qtd}, {"VLRSUBST", st}, {"BASESUBSTIT", st * 5},
                                  {"ATUALESTOQUE", 1}, {"CODCFO", 1403}});
  };
  item(710, 1, 7, 2, 4);
  item(710, 2, 1, 1, 3);
  item(710, 3, 8, 2, 6);
  item(710, 4, 7, 3, 6);
  Livro(710, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1403}, {"NUMNOTA", 710}, {"DHMOV", DtHr(2010, 2, 20)},
                 {"DTDOC", DtHr(2010, 2, 20)}, {"DTFILT", DtHr(2010, 2, 20)}});
  NotaLivro(720, 40, "C", 10);
  item(720, 1, 8, 0, 2);
  Livro(720, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1403}, {"NUMNOTA", 720}, {"BASERETENCAO", 10},
                 {"ICMSRETENCAO", 2}});
  o.Reg74 = true;
  o.Reg88STES = true;
  o.Reg88STITNF = true;
  const QStringList l = Gera();
  const QStringList es = Tipo(l, "88STES");
  ASSERT_EQ(es.size(), 2);
  EXPECT_EQ(es[0].mid(55, 12), QStringLiteral("000000001000"));
  EXPECT_EQ(es[1].mid(55, 12), QStringLiteral("000000000600"));
  // Number, item number, product and quantity of each line.
  QStringList campos;
  for (const QString& x : Tipo(l, "88STITNF"))
    campos << x.mid(27, 6) + QLatin1Char('|') + x.mid(40, 3) + QLatin1Char('|') + x.mid(51, 14).trimmed() +
                  QLatin1Char('|') + x.mid(65, 11);
  EXPECT_EQ(campos, (QStringList{QStringLiteral("000710|001|7|00000002000"), QStringLiteral("000710|002|7|00000003000"),
                                 QStringLiteral("000710|003|8|00000002000"), QStringLiteral("000720|001|8|00000000001")}));
}

// No entries in the period (a coupon row and a CFOP 5929 exit do not
// count either): 88SME and 88SMS (none when register 60 wrote lines),
// with the IE only for a company of MS.
TEST_P(Sintegra88, SemMovimento) {
  Livro(960, 1, {{"OBSERVACAO", "CUPOM FISCAL 12"}});
  Livro(961, 1, {{"CODCFO", 5929}});
  o.Reg88SME = true;
  o.Reg88SMS = true;
  QStringList l = Tipo(Gera(), "88SM");
  ASSERT_EQ(l.size(), 2);
  EXPECT_EQ(l[0], AlinhaEsquerda(QStringLiteral("88SME") + cnpjEmp + QStringLiteral("Sem Movimento de Entradas"), 126));
  EXPECT_EQ(l[1], AlinhaEsquerda(QStringLiteral("88SMS") + cnpjEmp + livros_teste::U("Sem Movimento de Saídas"), 126));
  // A register-60 line of the period: the exits were on the fiscal printer.
  Insere(QStringLiteral("TGFMAQ"), {{"CODMAQ", 3}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROSERIE", "BE0912"},
                                    {"NROCAIXA", 1}});
  Insere(QStringLiteral("TGFECF"), {{"NUECF", 1}, {"CODEMP", 1}, {"CODMAQ", 3}, {"CONTZ", 7},
                                    {"DTMOV", DtHr(2010, 3, 2)}, {"DTEMISSAO", Dt(2010, 3, 2)}, {"CONTINI", 1},
                                    {"CONTFIM", 9}, {"TOTINI", 0}, {"TOTFIM", 100}, {"CONTREINICIO", 0}});
  Insere(QStringLiteral("TGFIEC"), {{"NUECF", 1}, {"SEQUENCIA", 1}, {"TRIBUTACAO", "01T1800"}, {"VLRACUM", 100},
                                    {"VLRICMS", 18}});
  o.ImpFiscal = true;
  l = Gera();
  EXPECT_FALSE(Tipo(l, "60M").isEmpty());
  EXPECT_EQ(Tipo(l, "88SM"), QStringList{AlinhaEsquerda(QStringLiteral("88SME") + cnpjEmp + QStringLiteral("Sem Movimento de Entradas"), 126)});
  o.ImpFiscal = false;
  // A goods exit of the period; a company of MS.
  Livro(962, 1);
  Insere(QStringLiteral("TSICID"), {{"CODCID", 5}, {"NOMECID", "CAMPO GRANDE"}, {"UF", 50}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 5 WHERE CODEMP = 1"));
  l = Tipo(Gera(), "88SM");
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(l[0], AlinhaEsquerda(QStringLiteral("88SME") + cnpjEmp + ieEmp + QStringLiteral("Sem Movimento de Entradas"),
                                 126));
}

// Goods entries: an interstate note split by the listed ICMS groups
// (benefit "1" and "2" adding up to the note), the state's internal rate,
// a seven-digit number cut to six; an internal entry and an import with
// benefit "0".
// Transport documents: freight by the note's CIF/FOB; restitution entries
// of CFOP 1603 with the situation code.
TEST_P(Sintegra88, EntradasDeSubstituicao) {
  Exec(QStringLiteral("UPDATE TGFPRO SET GRUPOICMS = 5 WHERE CODPROD = 1"));
  NotaLivro(950, 40, "C", 20);
  ItemLivro(950, 1, 300, {{"CODPROD", 1}});
  ItemLivro(950, 2, 100, {{"CODPROD", 2}});
  const QVariantMap inter{{"ENTSAI", "E"}, {"CODPARC", 20}, {"UFORIGEM", "RJ"}, {"UFDESTINO", "SP"},
                          {"CODCFO", 2102}, {"NUMNOTA", 1234567}, {"BASEIPI", 0}, {"VLRIPI", 0}};
  QVariantMap a = inter, b = inter;
  a.insert({{"VLRCTB", 300}, {"BASEICMS", 300}, {"VLRICMS", 36}});
  b.insert({{"VLRCTB", 100}, {"BASEICMS", 100}, {"VLRICMS", 12}});
  Livro(950, 1, a);
  Livro(950, 2, b);
  NotaLivro(951, 40, "C", 10);
  Livro(951, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"UFORIGEM", "SP"}, {"UFDESTINO", "SP"}, {"CODCFO", 1102},
                 {"NUMNOTA", 77}, {"DHMOV", DtHr(2010, 3, 6)}, {"DTDOC", DtHr(2010, 3, 4)}});
  // An import: no benefit, internal rate or micro-company either.
  NotaLivro(955, 40, "C", 10);
  Livro(955, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"UFORIGEM", "EX"}, {"UFDESTINO", "SP"}, {"CODCFO", 3102},
                 {"NUMNOTA", 78}, {"DHMOV", DtHr(2010, 3, 7)}, {"DTDOC", DtHr(2010, 3, 7)}});
  o.Reg88SP3 = true;
  o.GruposICMS88SP3 = {5};
  const QStringList l = Tipo(Gera(), "88SP03");
  ASSERT_EQ(l.size(), 4);
  const QString nota = QStringLiteral("88SP03") + par20 + QStringLiteral("20100305") + QStringLiteral("RJ") +
                       QStringLiteral("55") + QStringLiteral("1  ") + QStringLiteral("234567") + QStringLiteral("2102");
  const QString fim = QStringLiteral("1800") + QStringLiteral("20100305") + QStringLiteral("2");
  EXPECT_EQ(l[0], nota + QStringLiteral("T") + QStringLiteral("0000000030000") + QStringLiteral("0000000030000") +
                      QStringLiteral("0000000003600") + Z(13) + Z(13) + QStringLiteral("1200") + QStringLiteral("N") +
                      QStringLiteral("1") + fim);
  EXPECT_EQ(l[1], nota + QStringLiteral("T") + QStringLiteral("0000000010000") + QStringLiteral("0000000010000") +
                      QStringLiteral("0000000001200") + Z(13) + Z(13) + QStringLiteral("1200") + QStringLiteral("N") +
                      QStringLiteral("2") + fim);
  EXPECT_EQ(l[2].mid(6, 53), par10 + QStringLiteral("20100306") + QStringLiteral("SP") + QStringLiteral("55") +
                                 QStringLiteral("1  ") + QStringLiteral("000077") + QStringLiteral("1102"));
  EXPECT_EQ(l[2].mid(129), QStringLiteral("N") + QStringLiteral("0") + QStringLiteral("0000") + QStringLiteral("20100304") + QStringLiteral("0"));
  EXPECT_EQ(l[3].mid(6, 53).right(10), QStringLiteral("000078") + QStringLiteral("3102"));
  EXPECT_EQ(l[3].mid(129), QStringLiteral("N") + QStringLiteral("0") + QStringLiteral("0000") + QStringLiteral("20100307") + QStringLiteral("0"));

  // Transport documents: CIF ("C") and FOB notes entered here.
  o.Reg88SP3 = false;
  o.Reg88SP4 = true;
  o.Reg88SP5 = true;
  o.SituacaoSP5 = 1;
  o.VistoSP5 = Data(2010, 4, 10);
  NotaLivro(952, 40, "C", 20, {{"CIF_FOB", "C"}});
  NotaLivro(953, 40, "C", 20, {{"CIF_FOB", "F"}});
  for (qint64 n : {952, 953})
    Livro(n, 1, {{"ENTSAI", "E"}, {"CODPARC", 20}, {"UFORIGEM", "RJ"}, {"UFDESTINO", "SP"}, {"CODCFO", 2352},
                 {"CODMODDOC", 57}, {"NUMNOTA", n}, {"VLRCTB", 50}, {"BASEICMS", 50}, {"VLRICMS", 6}});
  Livro(954, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1603}, {"NUMNOTA", 88}, {"UFORIGEM", "SP"},
                 {"UFDESTINO", "SP"}});
  const QStringList g = Gera();
  const QStringList t = Tipo(g, "88SP04");
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t[0].mid(59), QStringLiteral("0000000005000") + QStringLiteral("00000000005000") +
                              QStringLiteral("00000000000600") + Z(14) + Z(14) + QStringLiteral("1") +
                              QStringLiteral("N") + QStringLiteral("1200") + QStringLiteral("1800") +
                              QStringLiteral("20100305") + QStringLiteral("2"));
  EXPECT_EQ(t[1].mid(59 + 13 + 56, 1), QStringLiteral("2"));
  const QStringList r = Tipo(g, "88SP05");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0], QStringLiteral("88SP05") + par10 + QStringLiteral("20100305") + QStringLiteral("SP") +
                      QStringLiteral("55") + QStringLiteral("1  ") + QStringLiteral("000088") +
                      QStringLiteral("1603") + QStringLiteral("1") + QStringLiteral("20100305") + B(58));
}

// The ST inventory: own goods at home, and goods held by a person
// (CPF written as "000" + CPF) with the holder's state.
TEST_P(Sintegra88, InventarioSP02) {
  Exec(QStringLiteral("UPDATE TGFPAR SET CGC_CPF = '12345678909', TIPPESSOA = 'F', IDENTINSCESTAD = 'ISENTO' "
                      "WHERE CODPARC = 20"));
  Exec(QStringLiteral("UPDATE TGFPRO SET DESCRPROD = 'AGUA', CODVOL = 'UN' WHERE CODPROD = 7"));
  Conta(7, 3);
  Insere(QStringLiteral("TGFCTE"), {{"DTCONTAGEM", DtHr(2010, 2, 28)}, {"CODEMP", 1}, {"CODPROD", 7},
                                    {"CODLOCAL", 1}, {"CONTROLE", " "}, {"QTDEST", 2}, {"CODPARC", 20}, {"TIPO", "P"}});
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 7}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"DTATUAL", DtHr(2010, 2, 1)}, {"CUSMEDICM", 2.5}});
  o.Reg88SP2 = true;
  const QStringList l = Tipo(Gera(), "88SP02");
  ASSERT_EQ(l.size(), 2);
  const QString prod = QStringLiteral("88SP02") + QStringLiteral("20100228") + AlinhaEsquerda(QStringLiteral("7"), 14) +
                       AlinhaEsquerda(QStringLiteral("AGUA"), 53) + AlinhaEsquerda(QStringLiteral("UN"), 6);
  EXPECT_EQ(l[0], prod + QStringLiteral("0000000003000") + QStringLiteral("0000000000250") +
                      QStringLiteral("0000000000750") + QStringLiteral("1") + Z(14) + B(14) + QStringLiteral("SP"));
  EXPECT_EQ(l[1].mid(prod.size() + 13 * 3), QStringLiteral("2") + QStringLiteral("00012345678909") +
                                                AlinhaEsquerda(QStringLiteral("ISENTO"), 14) + QStringLiteral("RJ"));
}

// The accountant's record, and the software house's from the installation
// settings (refused while they are empty).
TEST_P(Sintegra88, ContadorESoftwareHouse) {
  Exec(QStringLiteral("UPDATE TGFEMP SET NOMECONTADOR = 'JOAO CONTADOR', CPFCONTADOR = '12345678909', "
                      "UFCRCCONTADOR = 'SP', CRCCONTADOR = '123456', TELCONTADOR = '1133334444', "
                      "EMAILCONTADOR = 'c@x.com' WHERE CODEMP = 1"));
  o.Reg88EC = true;
  o.Reg88SF = true;
  EXPECT_THROW(Gera(), Exception);
  EXPECT_FALSE(sintegra::SoftwareHouse88Definida(*dm));
  for (const auto& [chave, valor] : {std::pair{"DV_SINT88SFNOM", "SOFT LTDA"}, {"DV_SINT88SFCGC", "11.222.333/0001-81"},
                                     {"DV_SINT88SFTEL", "1234"}, {"DV_SINT88SFCON", "sf@soft.com"}})
    Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '%1' WHERE CHAVE = '%2' AND CODUSU = 0")
             .arg(QLatin1String(valor), QLatin1String(chave)));
  const QStringList l = Gera();
  const QStringList ec = Tipo(l, "88EC"), sf = Tipo(l, "88SF");
  ASSERT_EQ(ec.size(), 1);
  ASSERT_EQ(sf.size(), 1);
  EXPECT_EQ(ec[0], QStringLiteral("88EC") + AlinhaEsquerda(QStringLiteral("JOAO CONTADOR"), 39) +
                       QStringLiteral("12345678909") + QStringLiteral("SP123456  ") + QStringLiteral("1133334444 ") +
                       AlinhaEsquerda(QStringLiteral("c@x.com"), 50) + QStringLiteral("1"));
  EXPECT_EQ(sf[0], QStringLiteral("88SF") + AlinhaEsquerda(QStringLiteral("SOFT LTDA"), 35) +
                       QStringLiteral("11222333000181") + Z(18) + QStringLiteral("1234") +
                       AlinhaEsquerda(QStringLiteral("sf@soft.com"), 50) + QStringLiteral("1"));
}

// With the operation type of the ST collection notes: entries up to the
// first collection note (15/02) are left for the notes, which cover what
// the later entries leave (4 of 5 units: ST and ICMS in proportion); a
// product first collected after the period's start is left out.
TEST_P(Sintegra88, NotasDeRecolhimentoST) {
  TOP(77, QStringLiteral("C"), {{"ATUALLIVFIS", "N"}, {"DESCROPER", "RECOLHIMENTO ST"}});
  Conta(7, 10);
  Conta(8, 2);
  Entrada(701, 20, 7, 6, 12, 7.2);
  Entrada(702, 10, 7, 8, 10.01, 9.03);  // before the first collection note
  const auto recolhimento = [&](qint64 nu, const QVariant& dia, int prod, double qtd, double st, double icms) {
    NotaLivro(nu, 77, "C", 10, {{"DTNEG", dia}});
    ItemLivro(nu, 1, 100, {{"CODPROD", prod}, {"QTDNEG", qtd}, {"VLRSUBST", st}, {"VLRICMS", icms},
                           {"ATUALESTOQUE", 0}});
  };
  recolhimento(771, Dt(2010, 2, 15), 7, 5, 20, 3);
  recolhimento(772, Dt(2010, 3, 5), 8, 2, 4, 1);
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'HAUNI' AND CODUSU = 0"));
  o.Reg74 = true;
  o.Reg88STES = true;
  o.Reg88STITNF = true;
  o.TopNotasST = 77;
  const QStringList l = Gera();
  const QStringList es = Tipo(l, "88STES");
  ASSERT_EQ(es.size(), 1);
  EXPECT_EQ(es[0], Linha88("7", QStringLiteral("0000000010000"), QStringLiteral("000000002800"),
                           QStringLiteral("000000000960")));
  // The entry that covered the stock is the only ST item.
  const QStringList it = Tipo(l, "88STITNF");
  ASSERT_EQ(it.size(), 1);
  EXPECT_EQ(it[0].mid(27, 6), QStringLiteral("001234"));
  EXPECT_EQ(it[0].mid(43, 8), QStringLiteral("20100220"));
  EXPECT_TRUE(avisos.isEmpty());
}

// The normal file states an ST product that entered in the period without
// being counted, with no stock (HAUNI "N"), after the no-movement
// statements; with HAUNI "S" it has no ST found and no line; the
// restitution file leaves it out.
TEST_P(Sintegra88, ProdutoComEntradaSemInventario) {
  Conta(1, 3);  // counted, but not under substitution
  NotaLivro(950, 40, "C", 10);
  ItemLivro(950, 1, 100, {{"CODPROD", 8}, {"QTDNEG", 3}, {"VLRSUBST", 9}, {"BASESUBSTIT", 45}, {"CODCFO", 1403}});
  Livro(950, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1403}, {"BASERETENCAO", 45}, {"ICMSRETENCAO", 9}});
  o.Reg74 = true;
  o.Reg88STES = true;
  struct Caso {
    const char* hauni;
    bool restituicao;
    int linhas;
  };
  for (const Caso& c : {Caso{"N", false, 1}, Caso{"S", false, 0}, Caso{"N", true, 0}}) {
    SCOPED_TRACE(std::string(c.hauni) + (c.restituicao ? " restituicao" : ""));
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = '%1' WHERE CHAVE = 'HAUNI' AND CODUSU = 0").arg(QLatin1String(c.hauni)));
    o.Restituicao88 = c.restituicao;
    o.Reg88SMS = true;  // no exits: the statement comes before the ST stock
    const QStringList todas = Gera();
    const QStringList l = Tipo(todas, "88STES");
    ASSERT_EQ(l.size(), c.linhas);
    if (c.linhas == 1) {
      EXPECT_EQ(l[0], Linha88("8", Z(13), Z(12), Z(12)));
      ASSERT_EQ(Tipo(todas, "88SMS").size(), 1);
      EXPECT_LT(todas.indexOf(Tipo(todas, "88SMS")[0]), todas.indexOf(l[0]));
    }
    EXPECT_TRUE(avisos.isEmpty());
  }
}

// 88STITNF of a period's note: an item without CFOP takes the one the
// operation type and the product give (1102 under ST: 1403), not the book
// row's; a CST 60 entry takes no own ICMS (base and rate 0). Only the
// inventory's ST products with the option; in the restitution file a CST
// 60 entry booked without base takes the book row's other amounts.
TEST_P(Sintegra88, ItensSemCFOPSemCreditoEOpcoes) {
  Exec(QStringLiteral("UPDATE TGFTOP SET CODCFO_ENTRADA = 1102 WHERE CODTIPOPER = 40"));
  NotaLivro(950, 40, "C", 10);
  ItemLivro(950, 1, 100, {{"CODPROD", 7}, {"VLRSUBST", 9}, {"BASESUBSTIT", 45}, {"BASEICMS", 100}, {"ALIQICMS", 12},
                          {"CODCFO", 0}});
  ItemLivro(950, 2, 50, {{"CODPROD", 8}, {"VLRSUBST", 4}, {"BASESUBSTIT", 20}, {"BASEICMS", 50}, {"ALIQICMS", 12},
                         {"CODTRIB", 60}, {"CODCFO", 1403}});
  Livro(950, 1, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1949}, {"BASERETENCAO", 65}, {"ICMSRETENCAO", 13}});
  Livro(950, 2, {{"ENTSAI", "E"}, {"CODPARC", 10}, {"CODCFO", 1403}, {"CODTRIB", 60}, {"BASEICMS", 0},
                 {"OUTRASICMS", 40}, {"BASERETENCAO", 0}, {"ICMSRETENCAO", 0}});
  o.Reg88STITNF = true;
  // Product, CFOP, own base and rate of each line.
  const auto campos = [](const QStringList& l) {
    QStringList r;
    for (const QString& x : l)
      r << x.mid(51, 14).trimmed() + QLatin1Char('|') + x.mid(33, 4) + QLatin1Char('|') + x.mid(100, 12) +
               QLatin1Char('|') + x.mid(128, 4);
    return r;
  };
  EXPECT_EQ(campos(Tipo(Gera(), "88STITNF")),
            (QStringList{QStringLiteral("7|1403|000000010000|1200"), QStringLiteral("8|1403|000000000000|0000")}));
  // Only the products of the inventory's ST list (8 alone counted).
  Conta(8, 1);
  o.Reg74 = true;
  o.Reg88STES = true;
  o.ColocarNo88STITNF = true;
  EXPECT_EQ(campos(Tipo(Gera(), "88STITNF")), QStringList{QStringLiteral("8|1403|000000000000|0000")});
  // Restitution: the item's base, or with the option the book row's other
  // amounts for the CST 60 entry booked without base.
  o.Reg74 = false;
  o.Reg88STES = false;
  o.ColocarNo88STITNF = false;
  o.Restituicao88 = true;
  for (const auto& [opcao, base] : {std::pair{false, "000000005000"}, std::pair{true, "000000004000"}}) {
    o.CodTrib60 = opcao;
    const QStringList l = campos(Tipo(Gera(), "88STITNF"));
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[1], QStringLiteral("8|1403|") + QLatin1String(base) + QStringLiteral("|1200"));
  }
}

class Sintegra88DuasEstacoes : public Sintegra88 {};

// Two workstations replace the restitution table at the same time, each
// with other products in stock (60 counted on the 27th, 60 others on the
// 28th): the table holds one run's rows, whole.
TEST_P(Sintegra88DuasEstacoes, RestituicoesSimultaneasNaoSeMisturam) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'HAUNI' AND CODUSU = 0"));
  for (int p = 1000; p < 1120; ++p) {
    Produto(p, {{"TIPSUBST", "S"}});
    Insere(QStringLiteral("TGFCTE"), {{"DTCONTAGEM", DtHr(2010, 2, p < 1060 ? 27 : 28)}, {"CODEMP", 1},
                                      {"CODPROD", p}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"QTDEST", 3}});
  }
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FISCAL1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FISCAL1"), senha)}}});
  QTemporaryDir a, b;
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FISCAL1"), senha,
                                                 QStringLiteral("GeraRestituicaoST"),
                                                 {{a.path(), QStringLiteral("27")}, {b.path(), QStringLiteral("28")}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  const QList<QVariantMap> cb = CB001();
  ASSERT_EQ(cb.size(), 60);
  const bool primeira = conv::Inteiro(cb[0], "CODPROD") == 1000;
  EXPECT_EQ(conv::Inteiro(cb[59], "CODPROD"), primeira ? 1059 : 1119);
}

INSTANTIATE_TEST_SUITE_P(Engines, Sintegra88, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);
DV_DB_TEST_SUITE_POSTGRES(Sintegra88DuasEstacoes);

}  // namespace registros88_test
