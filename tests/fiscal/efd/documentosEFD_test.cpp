// The documents of the digital fiscal book file: the rules of a document and
// an item as plain functions, then blocks C and D built from book rows,
// notes and items in the database, line by line against hand-worked lines.
#include <gtest/gtest.h>

#include "fiscal/efd/documentos.h"
#include "platform/Exception.h"
#include "tests/notes/MotorNotasTest.h"

namespace documentosEFD_test {

using namespace efd;
using num::Decimal;

std::string S(const QString& s) { return s.toStdString(); }
std::string S(const QStringList& l) { return l.join("\n").toStdString(); }

Decimal D(const char* texto) { return *Decimal::DeTexto(QString::fromLatin1(texto)); }

// ---- rules without a database ------------------------------------------------------

TEST(EfdDocumentosRegras, SituationOfTheDocument) {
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
    EXPECT_EQ(IndicadorFrete(cif, 3), antes) << cif;
    EXPECT_EQ(IndicadorFrete(cif, 4), depois) << cif;
  }
  // Payment: without finance "9" up to index 4, "2" from 5.
  EXPECT_EQ(IndicadorPagamento(false, "", 4), "9");
  EXPECT_EQ(IndicadorPagamento(false, "", 5), "2");
  EXPECT_EQ(IndicadorPagamento(true, "1", 5), "0");
  EXPECT_EQ(IndicadorPagamento(true, "2", 5), "1");
  // Issuer: exits are the company's; a transfer's entry side is a partner's.
  EXPECT_EQ(IndicadorEmitente("S", "P", "V", "S"), "0");
  EXPECT_EQ(IndicadorEmitente("E", "V", "T", "A"), "1");
  EXPECT_EQ(IndicadorEmitente("E", "D", "D", "E"), "0");
  EXPECT_EQ(IndicadorEmitente("E", "P", "C", "E"), "1");
  EXPECT_EQ(SequenciaPositiva("E", "T"), "N");
  EXPECT_EQ(SequenciaPositiva("S", "T"), "S");
  // D100: financial documents and entries, then the parties.
  EXPECT_EQ(IndicadorFreteD100("F", "S", 1, 2, 3, D("10"), 4), "2");
  EXPECT_EQ(IndicadorFreteD100("F", "S", 1, 2, 3, D("10"), 5), "1");
  EXPECT_EQ(IndicadorFreteD100("E", "S", 1, 2, 3, D("0"), 5), "9");
  EXPECT_EQ(IndicadorFreteD100("E", "S", 3, 2, 3, D("10"), 5), "1");
  EXPECT_EQ(IndicadorFreteD100("E", "S", 1, 3, 3, D("10"), 4), "1");
  EXPECT_EQ(IndicadorFreteD100("E", "S", 1, 2, 3, D("10"), 5), "2");
}

TEST(EfdDocumentosRegras, AdjustmentClassesAndSmallRules) {
  const QList<QPair<const char*, int>> casos{{"SP10000001", 0}, {"SP23000001", 0}, {"SP40000001", 1},
                                             {"SP60000001", 2}, {"SP72000001", 3}, {"SP01000001", 4},
                                             {"SP51000001", 5}, {"SP61000001", 6}, {"SP71000001", 7},
                                             {"SP62000001", -1}, {"SP82000001", -1}, {"SP1", -1}};
  for (const auto& c : casos) EXPECT_EQ(ClasseAjuste(c.first), c.second) << c.first;
  EXPECT_TRUE(CFOPDevolucaoST(1411));
  EXPECT_FALSE(CFOPDevolucaoST(1102));
  EXPECT_EQ(CFOPEntrada(5102), 1102);
  EXPECT_EQ(CFOPEntrada(6949), 2949);
  EXPECT_EQ(CFOPEntrada(512), 112);
  EXPECT_EQ(CstIcms("0", "60", 0), "060");
  EXPECT_EQ(CstIcms("", "0", 0), "000");
  EXPECT_EQ(CstIcms("2", "10", 102), "102");
  EXPECT_EQ(ReducaoBase(D("100"), D("60")), D("40"));
  EXPECT_EQ(ReducaoBase(D("100"), D("100")), Decimal());
}

TEST(EfdDocumentosRegras, HeaderDiscountSpreadOverItems) {
  // 10,00 over three items of 10,00: shares of 3,33 and the cent left over
  // goes to the first item.
  const QVector<Decimal> valores{D("10"), D("10"), D("10")};
  Decimal resto = RestoDescontoRateio(valores, D("30"), D("10"));
  EXPECT_EQ(resto, D("0.01"));
  QStringList partes;
  for (int i = 0; i < 3; ++i) {
    ItemValores it;
    it.vlrtot = D("10");
    it.baseLivro = D("10");
    it.aliquotaLivro = D("18");
    partes << ValoresItem(it, false, false, D("10"), D("30"), resto).parte.Texto(2);
  }
  EXPECT_EQ(partes, QStringList({"3.34", "3.33", "3.33"}));
  EXPECT_TRUE(resto.Zero());

  // A negative discount is added to the value; CST 60 carries no base.
  ItemValores negativo;
  negativo.vlrtot = D("50");
  negativo.vlrdesc = D("-2");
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
  const ValoresCalculados l = ValoresItem(liquido, false, true, Decimal(), Decimal(), semResto);
  EXPECT_EQ(l.valor, D("45"));
  EXPECT_EQ(l.desconto, Decimal());
}

// ---- blocks from the database -------------------------------------------------------

const QString kChave = QStringLiteral("35120712345678000195550010000001231000001230");

class EfdDocumentos : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Insere("TSICID", {{"CODCID", 1}, {"NOMECID", "SAO PAULO"}, {"UF", 35}, {"CODMUNFIS", 3550308}});
    Insere("TSICID", {{"CODCID", 2}, {"NOMECID", "RIO DE JANEIRO"}, {"UF", 33}, {"CODMUNFIS", 3304557}});
    Exec("UPDATE TSIEMP SET CODCID = 1, CODPARC = 9 WHERE CODEMP = 1");
    Exec("DELETE FROM TGFEMP WHERE CODEMP = 1");
    Insere("TGFEMP", {{"CODEMP", 1}, {"NFE", "S"}});
    Parceiro(5, {{"TIPPESSOA", "J"}, {"CGC_CPF", "1234567000100"}, {"IDENTINSCESTAD", "123"}, {"CODCID", 2}});
    Parceiro(9, {{"TIPPESSOA", "J"}, {"CGC_CPF", "12345678000195"}, {"IDENTINSCESTAD", "ISENTO"}, {"CODCID", 1}});
    Produto(10, {{"CODVOL", "UN"}, {"ORIGPROD", "0"}});
    TOP(100, "C", {{"ATUALLIVFIS", "E"}, {"BASENUMERACAO", "P"}, {"ATUALFIN", 1}});
    TOP(200, "V", {{"ATUALLIVFIS", "S"}, {"BASENUMERACAO", "V"}, {"ATUALFIN", 0}});
  }

  // A note of July 2012 with its book rows, one per item (CFOP, CST, base,
  // rate, ICMS and book value of each).
  struct ItemNota {
    int sequencia;
    double valor;
    int cfop = 1102;
    int cst = 0;
    double base = 0, aliquota = 0, icms = 0, vlrctb = 0;
    QVariantMap extraItem = {}, extraLivro = {};
  };
  void NotaLivro(qint64 nunota, const char* entsai, int codmod, int numnota, const QVariantMap& cabecalho,
                 const QList<ItemNota>& itens, const QVariantMap& livro = {}) {
    const bool entrada = QString::fromLatin1(entsai) == "E";
    QVariantMap c{{"CODPARC", 5}, {"NUMNOTA", numnota}, {"SERIENOTA", "1"}, {"DTNEG", Dt(2012, 7, 5)},
                  {"STATUSNOTA", "L"}, {"CIF_FOB", "F"}};
    c.insert(cabecalho);
    Nota(nunota, entrada ? 100 : 200, entrada ? "C" : "V", c);
    for (const ItemNota& i : itens) {
      QVariantMap e{{"CODCFO", i.cfop}, {"CODTRIB", i.cst}, {"BASEICMS", i.base}, {"ALIQICMS", i.aliquota},
                    {"VLRICMS", i.icms}, {"ATUALESTOQUE", 1}, {"SEQUENCIAFISCAL", 0}};
      e.insert(i.extraItem);
      Item(nunota, i.sequencia, 10, 1, i.valor, e);
      QVariantMap l{{"NUNOTA", nunota}, {"SEQUENCIA", i.sequencia}, {"ORIGEM", "E"}, {"CODEMP", 1},
                    {"NUMNOTA", numnota}, {"SERIENOTA", "1"}, {"DTDOC", DtHr(2012, 7, 5)},
                    {"DHMOV", QDateTime(QDate(2012, 7, 6), QTime(10, 0))}, {"ENTSAI", entsai}, {"EMPPARC", "P"},
                    {"CODPARC", 5}, {"UFORIGEM", entrada ? "RJ" : "SP"}, {"UFDESTINO", entrada ? "SP" : "RJ"},
                    {"CODCFO", i.cfop}, {"CODMODDOC", codmod}, {"CODTRIB", i.cst}, {"BASEICMS", i.base},
                    {"ALIQICMS", i.aliquota}, {"VLRICMS", i.icms}, {"VLRCTB", i.vlrctb}};
      l.insert(livro);
      l.insert(i.extraLivro);
      Insere("TGFLIV", l);
    }
  }
  void Imposto(qint64 nunota, int seq, int codimp, int cst, double aliquota, double base, double valor) {
    Insere("TGFDIN", {{"NUNOTA", nunota}, {"SEQUENCIA", seq}, {"CODIMP", codimp}, {"CODINC", codimp}, {"CST", cst},
                      {"ALIQUOTA", aliquota}, {"PERCVLR", "P"}, {"BASE", base}, {"BASERED", base}, {"VALOR", valor}});
  }

  ConfiguracaoEFD Configuracao(const QStringList& regs = {"C001", "C100", "C170", "C190", "C195", "C197", "C990"}) {
    ConfiguracaoEFD cfg;
    cfg.Configura(regs);
    return cfg;
  }
  ParametrosDocumentos Parametros() {
    ParametrosDocumentos p;
    p.ufEmpresa = "SP";
    p.nfeEmpresa = "S";
    return p;
  }
  // The block's lines (without the opening and closing records).
  QStringList Bloco(const QString& bloco, const ConfiguracaoEFD& cfg, int indice = 5,
                    std::optional<ParametrosDocumentos> p = std::nullopt) {
    w = std::make_unique<EscritorEFD>(cfg, indice);
    DocumentosEFD d(*dm, dm->dba, *w, 1, QDate(2012, 7, 1), QDate(2012, 7, 31), " TODAS", p ? *p : Parametros());
    d.GeraBloco(bloco);
    ajustes = d.TotaisAjusteC197();
    QStringList l = w->Linhas();
    l.removeIf([](const QString& s) { return s.mid(2, 3) == "001" || s.mid(2, 3) == "990"; });
    return l;
  }
  static QString Vazios(int n) { return QString(n, QLatin1Char('|')); }

  std::unique_ptr<EscritorEFD> w;
  std::array<Decimal, 8> ajustes{};
};

TEST_P(EfdDocumentos, PurchaseWithItemsSummaryAndAdjustments) {
  NotaLivro(1001, "E", 55, 123,
            {{"VLRNOTA", 20}, {"VLRDESCTOT", 10}, {"VLRDESCTOTITEM", 0}, {"TIPFRETE", "N"}, {"VLRFRETE", 5}},
            {{1, 10, 1102, 0, 10, 18, 1.8, 6.67}, {2, 10, 1102, 0, 10, 18, 1.8, 6.67}, {3, 10, 1102, 0, 10, 18, 1.8, 6.66}},
            {{"CHAVENFE", kChave}});
  Imposto(1001, 1, 6, 50, 1.65, 10, 0.17);
  Imposto(1001, 1, 7, 50, 7.6, 10, 0.76);
  Insere("TGFOBS", {{"CODOBSPADRAO", 7}, {"OBSERVACAO", "Obs 7"}, {"GERAREFD", "O"}});
  Insere("TGFAJD", {{"NUAJD", 1}, {"CODEMP", 1}, {"ORIGEM", "E"}, {"NUNOTA", 1001}, {"SEQUENCIA", 0},
                    {"CODOBSPADRAO", 7}, {"COMPOBSPADRAO", "Ajuste\r\nda nota"}, {"CODAJUSTE", "00000000"}});
  Insere("TGFAJD", {{"NUAJD", 2}, {"CODEMP", 1}, {"ORIGEM", "E"}, {"NUNOTA", 1001}, {"SEQUENCIA", 2},
                    {"CODOBSPADRAO", 7}, {"COMPOBSPADRAO", "Ajuste\r\nda nota"}, {"CODAJUSTE", "10000001"},
                    {"COMPAJUSTE", "Crédito"}, {"BASEICMS", 10}, {"ALIQICMS", 18}, {"VLRICMS", 1.8}});
  const QString pisCofins1 = "50|10,00|1,6500||0,0000|0,17|50|10,00|7,6000||0,0000|0,76||";
  const QString semPisCofins = "|0,00|0,0000||0,0000|0,00||0,00|0,0000||0,0000|0,00||";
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
  EXPECT_EQ(S(ajustes[0].Texto(2)), "1.80");
  EXPECT_EQ(w->Participantes(), QVector<qint64>({5}));
  EXPECT_EQ(w->Observacoes(), QVector<qint64>({7}));
}

DV_DB_TEST_SUITE(EfdDocumentos);

}  // namespace documentosEFD_test
