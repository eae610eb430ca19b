// The fiscal-book rows of notes (both engines): the header columns and
// saving rules of a row, the rows skipped or discarded, the book values of
// a note's item groups with the closing adjustment, the ICMS split by the
// company's settings and by the classic treatment, and the TARE,
// presumed-credit and special-regime rows.
#include <gtest/gtest.h>

#include "tests/fiscal/books/LivrosTest.h"

namespace livros_test {

using namespace livros_teste;

TEST_P(LivroFiscal, CFOPNaDirecaoDoLivroEColunasDoCabecalho) {
  const struct {
    const char* entSai;
    int top;
    const char* tipMov;
    int cfopItem, esperado;
  } casos[] = {{"E", 40, "C", 5102, 1102}, {"S", 30, "V", 2403, 6403}, {"E", 40, "C", 7101, 7101}};
  qint64 nuNota = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cfopItem);
    NotaLivro(++nuNota, c.top, c.tipMov, 10, {{"VLRNOTA", 100}, {"DTENTSAI", Dt(2026, 12, 3)}});
    ItemLivro(nuNota, 1, 100, {{"CODCFO", c.cfopItem}});
    Gera(nuNota, c.entSai);
    EXPECT_EQ(Liv(nuNota, 1, "CODCFO").toInt(), c.esperado);
    EXPECT_EQ(LivT(nuNota, 1, "ENTSAI"), QString::fromLatin1(c.entSai));
    EXPECT_EQ(LivT(nuNota, 1, "UFORIGEM"), QStringLiteral("SP"));
    EXPECT_EQ(LivT(nuNota, 1, "SERIENOTA"), QStringLiteral("1"));
    EXPECT_EQ(LivT(nuNota, 1, "CODANTECIPST"), QStringLiteral("N"));
    EXPECT_EQ(Liv(nuNota, 1, "CODEMPORIG").toInt(), 1);
    // Entries are dated by the entry date, exits by the negotiation date.
    EXPECT_EQ(Liv(nuNota, 1, "DTFILT").toDate(), *c.entSai == 'E' ? QDate(2026, 12, 3) : QDate(2026, 12, 1));
  }
  // A CFOP missing from the table stops the generation with its message.
  NotaLivro(110, 30, "V", 10, {{"VLRNOTA", 100}});
  ItemLivro(110, 1, 100, {{"CODCFO", 5999}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(110, "S"); }),
            U("A nota de Número Único: 110\n\rNúmero Nota: 1110\n\rEntrada/Saída: S\n\rterá o código de CFOP 5999 e o "
              "mesmo não está cadastrado na tabela de CFOP."));
}

TEST_P(LivroFiscal, RegrasDeGravacaoDaLinha) {
  NotaLivro(200, 30, "V", 10, {{"VLRNOTA", 100}, {"SERIENOTA", " "}, {"OBSERVACAO", "entrega urgente"}});
  Abre(200, "S");
  auto grava = [&](int cfop, auto preenche) {
    Exec(QStringLiteral("DELETE FROM TGFLIV"));
    G().Grupo = livros::TGrupoItens();
    G().Grupo.CODCFO = cfop;
    G().Sequencia = 1;
    G().PreencheInsercao();
    preenche(G().Reg);
    return G().InsereRegistroLivro();
  };
  // Rows without amounts: only the listed CFOPs are written.
  EXPECT_FALSE(grava(5102, [](livros::TRegistroLivro&) {}));
  EXPECT_TRUE(grava(5949, [](livros::TRegistroLivro&) {}));
  EXPECT_EQ(LivT(200, 1, "OBSERVACAO"), QStringLiteral("VENDA"));  // the TOP's description of a 5949
  // Series: "U" when the company keeps none, " " when it does.
  EXPECT_TRUE(grava(5102, [](livros::TRegistroLivro& r) { r.VLRCTB = D("10"); }));
  EXPECT_EQ(LivT(200, 1, "SERIENOTA"), QStringLiteral("U"));
  G().GravaSerieNota = true;
  grava(5102, [](livros::TRegistroLivro& r) { r.VLRCTB = D("10"); });
  EXPECT_EQ(Liv(200, 1, "SERIENOTA").toString(), QStringLiteral(" "));
  // The kinds follow the amounts.
  grava(5102, [](livros::TRegistroLivro& r) { r.OUTRASICMS = D("120"); r.VLRCTB = D("120"); });
  EXPECT_EQ(LivT(200, 1, "TIPICMS"), QStringLiteral("3"));
  grava(5102, [](livros::TRegistroLivro& r) { r.TIPICMS = QStringLiteral("5"); r.BASEICMS = D("100"); });
  EXPECT_EQ(LivT(200, 1, "TIPICMS"), QStringLiteral("1"));
  // IPI compensation.
  G().CompensaIPI = true;
  grava(5102, [](livros::TRegistroLivro& r) { r.VLRCTB = D("1150"); r.BASEIPI = D("1000"); });
  EXPECT_EQ(LivD(200, 1, "ISENTASIPI"), D("150"));
  EXPECT_EQ(LivT(200, 1, "TIPIPI"), QStringLiteral("2"));
  grava(5102, [](livros::TRegistroLivro& r) { r.VLRCTB = D("900"); r.BASEIPI = D("1000"); });
  EXPECT_EQ(LivD(200, 1, "ISENTASIPI"), D("0"));
  // The note's observation in upper case, once.
  G().GravaObsNota = true;
  grava(5102, [](livros::TRegistroLivro& r) { r.VLRCTB = D("10"); r.OBSERVACAO = QStringLiteral("ENTREGA URGENTE"); });
  EXPECT_EQ(LivT(200, 1, "OBSERVACAO"), QStringLiteral("ENTREGA URGENTE"));
  grava(5102, [](livros::TRegistroLivro& r) { r.VLRCTB = D("10"); r.OBSERVACAO = QStringLiteral("X"); });
  EXPECT_EQ(LivT(200, 1, "OBSERVACAO"), QStringLiteral("X; ENTREGA URGENTE"));
  // Live rows: a row without number or amount is discarded, but for 1949.
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  G().CFOPItemSuprimido = true;
  ASSERT_TRUE(G().AbreRegistroLivro());
  G().Reg.CODCFO = 5949;
  EXPECT_FALSE(G().GravaOuDescarta());
  G().CFOPItemSuprimido = true;
  ASSERT_TRUE(G().AbreRegistroLivro());
  G().Reg.CODCFO = 1949;
  EXPECT_TRUE(G().GravaOuDescarta());
  EXPECT_EQ(Liv(200, 1, "CODCFO").toInt(), 5949);  // an exit row
  EXPECT_FALSE(G().AbreRegistroLivro());             // exists: left as it is
  // A return observation row keeps CFOP 0 (no such CFOP in the table).
  G().OrigemAtual = QStringLiteral("D");
  G().CFOPItemSuprimido = true;
  ASSERT_TRUE(G().AbreRegistroLivro());
  G().Reg.VLRCTB = D("5");
  EXPECT_TRUE(G().GravaOuDescarta());
  EXPECT_EQ(Liv(200, 1, "CODCFO", "D").toInt(), 0);
  G().OrigemAtual = QStringLiteral("E");
  // A group row written twice inside a transaction: the second insert meets
  // the key and is left out; the transaction goes on (both engines).
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  auto t = dm->dba.StartTransaction();
  EXPECT_TRUE(grava(5102, [](livros::TRegistroLivro& r) { r.VLRCTB = D("10"); }));
  G().PreencheInsercao();
  G().Reg.VLRCTB = D("20");
  EXPECT_TRUE(G().InsereRegistroLivro());
  dm->dba.Commit(t);
  EXPECT_EQ(Linhas(200), 1);
  EXPECT_EQ(LivD(200, 1, "VLRCTB"), D("10"));
  // A CFOP of the company's IN 572 list carries the group's ICMS.
  Insere(QStringLiteral("TGFIN572"), {{"CODEMP", 1}, {"CODCFO", 5102}});
  NotaLivro(201, 30, "V", 10, {{"VLRNOTA", 100}, {"BASEICMS", 100}, {"VLRICMS", 18}});
  ItemLivro(201, 1, 100, {{"ALIQICMS", 18}, {"BASEICMS", 100}, {"VLRICMS", 18}});
  g_.reset();
  Gera(201, "S");
  EXPECT_EQ(LivD(201, 1, "VLRICMSTARE"), D("18"));
}

TEST_P(LivroFiscal, DiferencaDeICMSDeCompraInterestadual) {
  // An observation in the Brazilian form whatever the workstation's.
  os::Regional().DecimalSeparator = QLatin1Char('.');
  os::Regional().ThousandSeparator = QLatin1Char(',');
  NotaLivro(300, 40, "C", 20,
            {{"VLRNOTA", 1000}, {"BASEICMS", 1000}, {"VLRICMS", 120}, {"BASESUBSTIT", 0}, {"VLRSUBST", 0}});
  ItemLivro(300, 1, 1000, {{"CODCFO", 6102}, {"ALIQICMS", 12}, {"BASEICMS", 1000}, {"VLRICMS", 120}});
  Gera(300, "E");
  EXPECT_EQ(Liv(300, 1, "CODCFO").toInt(), 2102);
  EXPECT_EQ(LivT(300, 1, "UFORIGEM"), QStringLiteral("RJ"));
  EXPECT_EQ(LivD(300, 1, "DIFICMS"), D("60"));  // 18 % of 1,000.00 less 120.00
  EXPECT_EQ(Liv(300, 1, "OBSERVACAO").toString(), U(" Diferença ICMS: 60,00"));
  G().GravaObsDifICMS(QStringLiteral("E"), 300);
  EXPECT_EQ(Liv(300, 1, "OBSERVACAO").toString(), U(" Diferença ICMS: 60,00"));
}

TEST_P(LivroFiscal, TransferenciaEntreEmpresas) {
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"NOMEFANTASIA", "EMPRESA 2"},
                                    {"RAZAOABREV", "EMPRESA 2"}, {"CODEMPMATRIZ", 1}, {"SIMPLES", "N"}, {"CODCID", 2}});
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}});
  TOP(50, QStringLiteral("T"), {{"ATUALLIVFIS", "A"}, {"TIPICMS", "1"}, {"TIPIPI", "1"}});
  NotaLivro(400, 50, "T", 0, {{"VLRNOTA", 100}, {"CODEMPNEGOC", 2}});
  ItemLivro(400, 1, 100, {{"CODCFO", 6152}});
  ItemLivro(400, -1, 100, {{"CODCFO", 2152}});
  Insere(QStringLiteral("TGFCFO"), {{"CODCFO", 6152}});
  Insere(QStringLiteral("TGFCFO"), {{"CODCFO", 2152}});
  Gera(400, "S");
  Gera(400, "E");
  EXPECT_EQ(Liv(400, 1, "CODEMP").toInt(), 1);
  EXPECT_EQ(Liv(400, 1, "CODPARC").toInt(), 2);
  EXPECT_EQ(LivT(400, 1, "EMPPARC"), QStringLiteral("E"));
  EXPECT_EQ(LivT(400, 1, "UFDESTINO"), QStringLiteral("RJ"));
  EXPECT_EQ(Liv(400, -1, "CODEMP").toInt(), 2);
  EXPECT_EQ(Liv(400, -1, "CODPARC").toInt(), 1);
  EXPECT_EQ(LivT(400, -1, "EMPPARC"), QStringLiteral("E"));
  EXPECT_EQ(Liv(400, -1, "CODCFO").toInt(), 2152);
  EXPECT_EQ(Linhas(400), 2);
  // A listed TOP's transfer exits are not booked.
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  ParamTexto(QStringLiteral("TOPTRATAPLIVENT"), QStringLiteral("7, 50"));
  g_.reset();
  Gera(400, "S");
  EXPECT_EQ(Linhas(400), 0);
}

TEST_P(LivroFiscal, ValoresDosGruposEFreteNaNota) {
  // 1,000.00 of goods in two groups and 100.00 of freight in the note.
  NotaLivro(500, 30, "V", 10, {{"VLRNOTA", 1100}, {"VLRFRETE", 100}, {"TIPFRETE", "S"}});
  ItemLivro(500, 1, 600);
  ItemLivro(500, 2, 400, {{"CODCFO", 5405}});
  Gera(500, "S");
  EXPECT_EQ(G().Fatores.Mercadorias, D("1.1"));
  EXPECT_EQ(LivD(500, 1, "VLRCTB"), D("660"));
  EXPECT_EQ(LivD(500, 2, "VLRCTB"), D("440"));
  // With the freight booked apart: its own row 9998, the goods as they are.
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  G().FreteSeparado = true;
  Abre(500, "S");
  G().AbreGrupos();
  G().Sequencia = 9998;
  G().GravaFrete();
  G().Sequencia = 1;
  G().GeraGruposNota(D("100"));
  EXPECT_EQ(LivD(500, 9998, "VLRCTB"), D("100"));
  EXPECT_EQ(LivD(500, 9998, "ISENTASICMS"), D("100"));  // no freight base
  EXPECT_EQ(Liv(500, 9998, "CODCFO").toInt(), 5102);   // two groups: the TOP's CFOP
  EXPECT_EQ(LivD(500, 1, "VLRCTB"), D("600"));
  EXPECT_EQ(LivD(500, 2, "VLRCTB"), D("400"));
  EXPECT_EQ(Linhas(500), 3);
}

TEST_P(LivroFiscal, FreteApartadoEAliquotaPadrao) {
  const struct {
    const char* aliq;
    const char* esperada;
  } aliquotas[] = {{"7", "7"}, {"12.5", "12"}, {"16.9", "17"}, {"19", "18"}, {"25", "25"}, {"10.5", "10"}, {"5.4", "5"}};
  for (const auto& a : aliquotas) EXPECT_EQ(TDmGeracao::AliquotaPadrao(D(a.aliq)), D(a.esperada)) << a.aliq;
  // A freight base of 100.00 beside goods of base 1,000.00 and ICMS 170.00
  // expects 17.00 of ICMS: one cent apart stays in the note.
  auto separa = [&](qint64 nuNota, double icmsFrete, double valorItem) {
    NotaLivro(nuNota, 30, "V", 10,
              {{"VLRNOTA", valorItem + 100}, {"VLRFRETE", 100}, {"TIPFRETE", "S"}, {"BASEICMSFRETE", 100},
               {"ICMSFRETE", icmsFrete}, {"BASEICMS", 1100}, {"VLRICMS", 170 + icmsFrete}});
    ItemLivro(nuNota, 1, valorItem, {{"ALIQICMS", 17}, {"BASEICMS", valorItem}, {"VLRICMS", valorItem * 0.17}});
    Abre(nuNota, "S");
    G().AbreGrupos();
    return G().SeparaFrete();
  };
  EXPECT_FALSE(separa(1200, 17.01, 1000));
  EXPECT_TRUE(separa(1201, 12, 1000));
  // Without goods the freight stays inside the note (nothing to divide by).
  EXPECT_FALSE(separa(1202, 12, 0));
}

TEST_P(LivroFiscal, FechamentoDaNota) {
  // Three exempt groups of 33.33 in a note of 100.00: each spread to 33.33,
  // and the last row takes the cent (within 0.03).
  NotaLivro(600, 31, "V", 10, {{"VLRNOTA", 100}});
  ItemLivro(600, 1, 33.33, {{"CODTRIB", 40}});
  ItemLivro(600, 2, 33.33, {{"CODTRIB", 41}});
  ItemLivro(600, 3, 33.33, {{"CODTRIB", 50}});
  Gera(600, "S");
  EXPECT_EQ(LivD(600, 3, "VLRCTB"), D("33.34"));
  EXPECT_EQ(LivD(600, 3, "ISENTASICMS"), D("33.34"));
  EXPECT_EQ(LivT(600, 3, "TIPICMS"), QStringLiteral("2"));
  EXPECT_EQ(Linhas(600), 3);
  // Ten items of 0.01 booked one row each in a note of 0.14: 0.04 apart,
  // beyond the tolerance, goes to a closing-difference row.
  Exec(QStringLiteral("UPDATE TGFEMP SET LIVRO1PARA1TGFITE = 'S' WHERE CODEMP = 1"));
  NotaLivro(601, 31, "V", 10, {{"VLRNOTA", 0.14}});
  for (int i = 1; i <= 10; ++i) ItemLivro(601, i, 0.01);
  G().LivroPorItem = true;
  Gera(601, "S");
  EXPECT_EQ(LivD(601, 10, "VLRCTB"), D("0.01"));
  EXPECT_EQ(LivD(601, 9999, "VLRCTB"), D("0.04"));
  EXPECT_EQ(LivD(601, 9999, "ISENTASICMS"), D("0.04"));
  EXPECT_EQ(LivT(601, 9999, "TIPICMS"), QStringLiteral("2"));
  EXPECT_EQ(G().QtdeDiferencas, 1);
  // With HAUNI the row absorbs up to 1.00.
  ParamLogico(QStringLiteral("HAUNI"), "S");
  g_.reset();
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  G().LivroPorItem = true;
  Gera(601, "S");
  EXPECT_EQ(LivD(601, 10, "VLRCTB"), D("0.05"));
  EXPECT_EQ(Linhas(601), 10);
}

TEST_P(LivroFiscal, DescontoTotalPequenoEIPIRestante) {
  // A total discount of 0.05 is the only difference: the chosen row loses it.
  NotaLivro(700, 30, "V", 10, {{"VLRNOTA", 99.95}, {"BASEICMS", 100}, {"VLRICMS", 18}, {"VLRDESCTOT", 0.05}});
  ItemLivro(700, 1, 100, {{"CODTRIB", 0}, {"ALIQICMS", 18}, {"BASEICMS", 100}, {"VLRICMS", 18}});
  Gera(700, "S");
  EXPECT_EQ(LivD(700, 1, "VLRCTB"), D("99.95"));
  EXPECT_EQ(LivD(700, 1, "BASEICMS"), D("99.95"));
  EXPECT_EQ(Linhas(700), 1);
  // Two IPI groups spread past the note: the last one with IPI gives back.
  NotaLivro(701, 30, "V", 10, {{"VLRNOTA", 73.37}, {"BASEIPI", 66.70}, {"VLRIPI", 6.67}});
  ItemLivro(701, 1, 33.35, {{"BASEIPI", 33.30}, {"VLRIPI", 3.33}, {"ALIQIPI", 10}});
  ItemLivro(701, 2, 33.35, {{"BASEIPI", 33.30}, {"VLRIPI", 3.33}, {"ALIQIPI", 10}, {"CODCFO", 5405}});
  Gera(701, "S");
  EXPECT_EQ(LivD(701, 1, "VLRIPI"), D("3.34"));
  EXPECT_EQ(LivD(701, 2, "VLRIPI"), D("3.33"));
}

TEST_P(LivroFiscal, TratamentoPelaEmpresaEClassico) {
  auto cst = [&](qint64 nuNota, int codTrib, const livros::TOpcoesEmpresa& o, const char* tipSubst = "N") {
    Exec(QStringLiteral("UPDATE TGFPRO SET TIPSUBST = :T WHERE CODPROD = 1"), {{QStringLiteral("T"), {tipSubst}}});
    NotaLivro(nuNota, 30, "V", 10, {{"VLRNOTA", 1000}, {"BASEICMS", codTrib == 20 ? 600 : 0}});
    ItemLivro(nuNota, 1, 1000, {{"CODTRIB", codTrib}, {"BASEICMS", codTrib == 20 ? 600 : 0}});
    Gera(nuNota, "S", o);
  };
  livros::TOpcoesEmpresa porEmpresa;
  porEmpresa.TRATARTRIBUTDEFEMP = true;
  // Every setting must be filled.
  EXPECT_EQ(dvtest::MensagemDe([&] { cst(800, 20, porEmpresa); }),
            U("Tratamento por cód.trib.imconpleto, corrija em Preferências/Empresa."));
  Exec(QStringLiteral("DELETE FROM TGFCAB"));
  Exec(QStringLiteral("DELETE FROM TGFITE"));
  Exec(QStringLiteral("UPDATE TGFEMP SET CODTRIB20RED = 'I', CODTRIB30 = 'O', CODTRIB40ISENT = 'I', "
                      "CODTRIB41NAOTRIB = 'O', CODTRIB50SUSP = 'O', CODTRIB51DIF = 'O', CODTRIB60STANT = 'O', "
                      "CODTRIB70REDST = 'O', CODTRIB90OUT = 'O', IPINAOINCID = 'O', STINCLUSA = 'O'"));
  g_.reset();
  cst(801, 20, porEmpresa);
  EXPECT_EQ(LivD(801, 1, "ISENTASICMS"), D("400"));
  EXPECT_EQ(LivT(801, 1, "TIPICMS"), QStringLiteral("1"));
  cst(802, 40, porEmpresa);
  EXPECT_EQ(LivD(802, 1, "ISENTASICMS"), D("1000"));
  EXPECT_EQ(LivT(802, 1, "TIPICMS"), QStringLiteral("2"));
  Exec(QStringLiteral("UPDATE TGFEMP SET CODTRIB20RED = 'O', CODTRIB40ISENT = 'O'"));
  g_.reset();
  cst(803, 20, porEmpresa);
  EXPECT_EQ(LivD(803, 1, "OUTRASICMS"), D("400"));
  cst(804, 40, porEmpresa);
  EXPECT_EQ(LivD(804, 1, "OUTRASICMS"), D("1000"));
  EXPECT_EQ(LivT(804, 1, "TIPICMS"), QStringLiteral("3"));
  // The classic treatment (TOP "1"): 41 is other; 40 and 51 are exempt
  // only with their switches (an "A" product puts the rest in other).
  const livros::TOpcoesEmpresa classico;
  livros::TOpcoesEmpresa comTratar;
  comTratar.TRATARTRIBUT = true;
  livros::TOpcoesEmpresa difParc;
  difParc.TRATARDIFPARC = true;
  cst(810, 41, classico);
  EXPECT_EQ(LivD(810, 1, "OUTRASICMS"), D("1000"));
  cst(811, 40, comTratar, "A");
  EXPECT_EQ(LivD(811, 1, "ISENTASICMS"), D("1000"));
  cst(812, 40, classico, "A");
  EXPECT_EQ(LivD(812, 1, "OUTRASICMS"), D("1000"));
  cst(813, 51, classico, "A");
  EXPECT_EQ(LivD(813, 1, "ISENTASICMS"), D("1000"));
  cst(814, 51, difParc, "A");
  EXPECT_EQ(LivD(814, 1, "OUTRASICMS"), D("1000"));
}

TEST_P(LivroFiscal, ImportacaoPorItemEKitDeNFe) {
  // Import under HAUNI: the accounting value is the ICMS base.
  ParamLogico(QStringLiteral("HAUNI"), "S");
  NotaLivro(900, 40, "C", 20, {{"VLRNOTA", 1300}, {"BASEICMS", 1200}, {"VLRICMS", 216}});
  ItemLivro(900, 1, 1300, {{"CODCFO", 3102}, {"ALIQICMS", 18}, {"BASEICMS", 1200}, {"VLRICMS", 216}});
  Gera(900, "E");
  EXPECT_EQ(LivD(900, 1, "VLRCTB"), D("1200"));
  // One row per item, with the item's sequence and anticipation code.
  g_.reset();
  NotaLivro(901, 30, "V", 10, {{"VLRNOTA", 30}});
  ItemLivro(901, 1, 10, {{"CODANTECIPST", "S"}});
  ItemLivro(901, 2, 20);
  G().LivroPorItem = true;
  Gera(901, "S");
  EXPECT_EQ(LivT(901, 1, "CODANTECIPST"), QStringLiteral("S"));
  EXPECT_EQ(LivT(901, 2, "CODANTECIPST"), QStringLiteral("N"));
  EXPECT_EQ(LivD(901, 2, "VLRCTB"), D("20"));
  // A kit on an NF-e with IMPITENSNFE 1: its components are booked, not
  // the kit, and the note value comes from the parts.
  ParamInteiro(QStringLiteral("IMPITENSNFE"), 1);
  g_.reset();
  NotaLivro(902, 30, "V", 10, {{"VLRNOTA", 120}, {"CODMODDOCNOTA", 55}});
  ItemLivro(902, 1, 120);
  ItemLivro(902, 2, 60, {{"USOPROD", "D"}, {"CODPROD", 2}});
  ItemLivro(902, 3, 40, {{"USOPROD", "D"}, {"CODPROD", 2}});
  for (int s : {2, 3})
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 902}, {"SEQUENCIA", s}, {"NUNOTAORIG", 902}, {"SEQUENCIAORIG", 1}});
  Gera(902, "S");
  EXPECT_EQ(LivD(902, 1, "VLRCTB"), D("100"));
  EXPECT_EQ(Linhas(902), 1);
  // A coupon's TOP printing kit and components stops the generation.
  TOP(32, QStringLiteral("V"), {{"ATUALLIVFIS", "S"}, {"TIPOIMPKIT", "T"}});
  NotaLivro(903, 32, "V", 10, {{"VLRNOTA", 10}, {"SERIENOTA", "CF"}});
  ItemLivro(903, 1, 10);
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(903, "S"); }),
            U("TOP de Cupom Fiscal não pode estar configurada para imprimir Kit e Componentes."));
  // A note whose closing needs a row it never wrote.
  NotaLivro(904, 30, "V", 10, {{"VLRNOTA", 10}});
  ItemLivro(904, 1, 0);
  EXPECT_EQ(dvtest::MensagemDe([&] { Gera(904, "S"); }),
            U("Nota : 1904 Tip.Movto: V, não gerou registro no livro. Deve estar errada."));
}

TEST_P(LivroFiscal, TareDeSaidaEResumo) {
  // A company in the federal district keeping the TARE.
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 3 WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFEMP SET RECMINTARE = 'S' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TSIPAR SET NUMDEC = 1 WHERE CHAVE = 'RECMINTARE'"));
  NotaLivro(1000, 30, "V", 30, {{"VLRNOTA", 1000}, {"BASEICMS", 1000}, {"VLRICMS", 170}});
  ItemLivro(1000, 1, 600, {{"ALIQICMS", 17}, {"BASEICMS", 600}, {"VLRICMS", 102}});
  ItemLivro(1000, 2, 400, {{"ALIQICMS", 17}, {"BASEICMS", 400}, {"VLRICMS", 68}});
  Gera(1000, "S");
  EXPECT_EQ(LivT(1000, 1, "UFORIGEM"), QStringLiteral("DF"));
  EXPECT_EQ(LivD(1000, 1, "VLRTARE"), D("35"));
  EXPECT_EQ(LivD(1000, 1, "VLRCTBTARE"), D("1000"));
  EXPECT_EQ(LivD(1000, 1, "VLRICMSTARE"), D("170"));
  EXPECT_EQ(Liv(1000, 1, "OBSERVACAO").toString(), QStringLiteral("I.03:1.000,00 - 13,50%"));
  const QVariantMap t = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGFLTARE WHERE NUNOTA = 1000 AND SEQUENCIA = 1"));
  EXPECT_EQ(conv::Texto(t, "NUMITEM"), QStringLiteral("03"));
  EXPECT_EQ(conv::Quantia(t.value(QStringLiteral("TARE"))), D("13.5"));
  EXPECT_EQ(conv::Quantia(t.value(QStringLiteral("REDUCAO"))).Arredonda(2), D("81"));
  // Interstate: no 17 % column of kind "E": the TARE is the ICMS.
  NotaLivro(1001, 30, "V", 20, {{"VLRNOTA", 1000}, {"BASEICMS", 1000}, {"VLRICMS", 170}});
  ItemLivro(1001, 1, 1000, {{"CODCFO", 6102}, {"ALIQICMS", 17}, {"BASEICMS", 1000}, {"VLRICMS", 170}});
  Gera(1001, "S");
  EXPECT_EQ(LivD(1001, 1, "VLRTARE"), D("170"));
  // An item of a CFOP of item 90: code "90", no percentage, no totals; a
  // list "102" does not hold 5102.
  ParamTexto(QStringLiteral("CFOPITEM90ROI"), QStringLiteral("6102"));
  livros::TdmTareROI::Libera();
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  Gera(1001, "S");
  EXPECT_EQ(LivD(1001, 1, "VLRTARE"), D("0"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMITEM FROM TGFLTARE WHERE NUNOTA = 1001")).toString(), QStringLiteral("90"));
  auto& tare = livros::TdmTareROI::Instancia(*dm);
  tare.CFOPsItem90 = QStringLiteral("102");
  EXPECT_EQ(tare.CodigoProdutoROI(QStringLiteral("3"), QStringLiteral("N"), 5102, QStringLiteral("C")),
            QStringLiteral("03"));
  EXPECT_EQ(tare.CodigoProdutoROI(QStringLiteral("3"), QStringLiteral("P"), 5102, QStringLiteral("C")),
            QStringLiteral("90"));
  tare.CFOPsTARE = QStringLiteral("5101;5102");
  EXPECT_EQ(tare.CodigoProdutoROI(QStringLiteral("123"), QStringLiteral("P"), 5102, QStringLiteral("C")),
            QStringLiteral("12"));
  EXPECT_EQ(tare.CodigoProdutoROI(QStringLiteral("3"), QStringLiteral("N"), 5102, QStringLiteral("I")),
            QStringLiteral("90"));
}

TEST_P(LivroFiscal, TabelasCreditoPresumidoERea) {
  EXPECT_EQ(livros::TItemPortaria384::Percentual(QStringLiteral("3"), 5102, D("17")), D("13.5"));
  EXPECT_EQ(livros::TItemPortaria384::Percentual(QStringLiteral("03"), 6102, D("17")), D("0"));
  EXPECT_EQ(livros::TItemPortaria384::Percentual(QStringLiteral("11"), 5405, D("25")), D("20.5"));
  EXPECT_EQ(livros::TItemPortaria384::Percentual(QStringLiteral("13"), 6102, D("12")), D("10.5"));
  EXPECT_EQ(livros::TItemIN673::Percentual(QStringLiteral(" c1 "), D("12")), D("19"));
  EXPECT_EQ(livros::TItemIN673::Percentual(QStringLiteral("A"), D("18")), D("0"));
  EXPECT_EQ(livros::TdmTareROI::TextoResumo({{QStringLiteral("01"), D("1234.5"), D("16")},
                                             {QStringLiteral("11"), D("10"), D("20.5")}}),
            QStringLiteral("I.01:1.234,50 - 16%\r\nI.11:10,00 - 20,50%"));

  // Presumed credit: an exit without credit keeps its observation.
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 3 WHERE CODEMP = 1"));
  ParamLogico(QStringLiteral("IN673CREDPRES"), "S");
  Exec(QStringLiteral("UPDATE TGFPRO SET CODPRODROI = 'Z' WHERE CODPROD = 1"));
  NotaLivro(1100, 30, "V", 30, {{"VLRNOTA", 100}, {"BASEICMS", 100}, {"VLRICMS", 17}, {"OBSERVACAO", "obs"}});
  ItemLivro(1100, 1, 100, {{"ALIQICMS", 17}, {"BASEICMS", 100}, {"VLRICMS", 17}});
  livros::TOpcoesEmpresa o;
  o.GRAVAROBSNOTA = true;
  Gera(1100, "S", o);
  EXPECT_EQ(LivT(1100, 1, "OBSERVACAO"), QStringLiteral("OBS"));
  EXPECT_EQ(LivD(1100, 1, "VLRTARE"), D("0"));
  // With a credit: 13 % of the ICMS, appended.
  Exec(QStringLiteral("UPDATE TGFPRO SET CODPRODROI = 'A' WHERE CODPROD = 1"));
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  Gera(1100, "S", o);
  EXPECT_EQ(LivD(1100, 1, "VLRTARE"), D("2.21"));
  EXPECT_EQ(Liv(1100, 1, "OBSERVACAO").toString(), U("OBS\r\nCRÉDITO PRESUMIDO: 2,21"));

  // The special-regime row, and its removal when the item loses its link.
  ParamLogico(QStringLiteral("IN673CREDPRES"), "N");
  dm->ChavesDV.ICMSREA = true;
  Exec(QStringLiteral("UPDATE TGFEMP SET TEMREAICMS = 'S' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFTOP SET TEMREAICMS = 'S' WHERE CODTIPOPER = 30"));
  Exec(QStringLiteral("UPDATE TGFPRO SET NUMITEMREA = 7 WHERE CODPROD = 1"));
  Insere(QStringLiteral("TGFREA"), {{"NUMITEMREA", 7}, {"DHCAD", DtHr(2026, 1, 1)}, {"ALIQEXT", 12}, {"ALIQINT", 17},
                                    {"ATIVO", "S"}});
  g_.reset();
  livros::TdmTareROI::Libera();
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  Gera(1100, "S");
  const QVariantMap rea = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGFLREA WHERE NUNOTA = 1100"));
  ASSERT_FALSE(rea.isEmpty());
  EXPECT_EQ(conv::Quantia(rea.value(QStringLiteral("ALIQUOTA"))), D("17"));
  EXPECT_EQ(conv::Quantia(rea.value(QStringLiteral("VALOR"))).Arredonda(2), D("17"));
  EXPECT_EQ(conv::Inteiro(rea, "ATUALREA"), 1);
  Exec(QStringLiteral("UPDATE TGFPRO SET NUMITEMREA = NULL WHERE CODPROD = 1"));
  Exec(QStringLiteral("DELETE FROM TGFLIV"));
  Gera(1100, "S");
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLREA")).toInt(), 0);
}

TEST_P(LivroFiscal, AliquotaDeConsumidorNoEstadoDaEmpresa) {
  // The consumers' row of the company's state (SP, 25 %); a company of
  // another state without one (RJ) takes its state's own rate.
  Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "S"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 9}});
  Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "N"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 1}});
  Insere(QStringLiteral("TGFICM"),
         {{"CODUFORIG", 35}, {"CODUFDEST", 35}, {"TIPRESTRICAO", "N"}, {"CODRESTRICAO", 0}, {"ALIQUOTA", 25}});
  Insere(QStringLiteral("TGFICM"), {{"CODUFORIG", 33}, {"CODUFDEST", 33}, {"ALIQUOTA", 20}});
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"NOMEFANTASIA", "EMPRESA 2"},
                                    {"RAZAOABREV", "EMPRESA 2"}, {"CODEMPMATRIZ", 1}, {"SIMPLES", "N"}, {"CODCID", 2}});
  EXPECT_DOUBLE_EQ(Motor().AliquotaICMSConsumidor(1, 0, 1), 25);
  EXPECT_DOUBLE_EQ(Motor().AliquotaICMSConsumidor(1, 0, 2), 20);
}

INSTANTIATE_TEST_SUITE_P(Engines, LivroFiscal, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace livros_test
