// Whole-note tax recomputation against values worked by hand: fixture notes
// go through CalculaICMS(nuNota, 1) and every item, header, tax-detail and
// guaranteed-tax value listed in tests/notes/golden/tax_golden.csv must come
// out to the cent. The working of each value is kept beside the CSV in
// tax_golden_calculo.md.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cmath>

#include "tests/support/Fixtures.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// The fixture notes by the names the CSV uses.
const QHash<QString, qint64>& NotasFixas() {
  static const QHash<QString, qint64> notas{
      {QStringLiteral("venda_interna"), 1001},  {QStringLiteral("venda_st_mva"), 1002},
      {QStringLiteral("compra_pauta"), 1003},   {QStringLiteral("entrada_cat137"), 1004},
      {QStringLiteral("simples_nacional"), 1005}, {QStringLiteral("servico_iss_retido"), 1006},
      {QStringLiteral("inss_contrato"), 1007},  {QStringLiteral("frete_icmsprop"), 1008},
      {QStringLiteral("st_garantido"), 1009},   {QStringLiteral("cupom_desconto"), 1010},
      {QStringLiteral("repasse_frete"), 1011},  {QStringLiteral("st_frete_prop"), 1012},
      {QStringLiteral("stembut_venda"), 1013},  {QStringLiteral("indenizacao_debito"), 1014},
      {QStringLiteral("ipi_fora_valor"), 1015}, {QStringLiteral("pauta_venda_desconto"), 1016},
      {QStringLiteral("reducao_outorga"), 1017}, {QStringLiteral("acessorios_ipi"), 1018},
      {QStringLiteral("item_zero_frete"), 1019}, {QStringLiteral("kit_componentes"), 1020},
      {QStringLiteral("indenizacao_credito"), 1021}, {QStringLiteral("irf_desconto_servico"), 1022},
      {QStringLiteral("empate_prioridade"), 1023}, {QStringLiteral("devolucao_indenizacao"), 1024},
  };
  return notas;
}

// The tables a row may name and how its key picks the row (after NUNOTA).
struct Tabela {
  QStringList chaves;
};
const QHash<QString, Tabela>& TabelasConferidas() {
  static const QHash<QString, Tabela> t{
      {QStringLiteral("TGFCAB"), {{}}},
      {QStringLiteral("TGFITE"), {{QStringLiteral("SEQUENCIA")}}},
      {QStringLiteral("TGFDIN"),
       {{QStringLiteral("SEQUENCIA"), QStringLiteral("CODIMP"), QStringLiteral("CODINC")}}},
      {QStringLiteral("TGFIMN"), {{QStringLiteral("CODIMP")}}},
  };
  return t;
}

struct Linha {
  int numero = 0;
  QString nota, tabela, chave, coluna, valor;
};

QList<Linha> LeGolden(QString& erro) {
  QList<Linha> linhas;
  QFile f((dvtest::PastaFixtures() + QStringLiteral("/../notes/golden/tax_golden.csv")));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    erro = QStringLiteral("cannot open ") + f.fileName();
    return linhas;
  }
  QTextStream in(&f);
  int n = 0;
  bool cabecalho = true;
  while (!in.atEnd()) {
    const QString texto = in.readLine().trimmed();
    ++n;
    if (texto.isEmpty() || texto.startsWith(QLatin1Char('#'))) continue;
    if (cabecalho) {  // note,table,key,column,value
      cabecalho = false;
      continue;
    }
    const QStringList p = texto.split(QLatin1Char(','));
    if (p.size() != 5) {
      erro += QStringLiteral("line %1: five fields expected\n").arg(n);
      continue;
    }
    linhas.append({n, p[0].trimmed(), p[1].trimmed().toUpper(), p[2].trimmed(), p[3].trimmed().toUpper(),
                   p[4].trimmed()});
  }
  return linhas;
}

// Company 1 (state 35, not in the Simples regime) and company 2 (state 35,
// Simples Nacional); partners 100 to 104 in state 35, 200 in state 41. The
// ICMS rate table has unrestricted rows per pair of states (priority 99)
// and product and group rows (priority 1) where the rules differ. One note
// per case; the CSV names them.
class TaxGoldenE2ETest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    for (auto [cid, uf] : {std::pair{10, 35}, {20, 41}})
      Insere(QStringLiteral("TSICID"),
             {{"CODCID", cid}, {"NOMECID", QStringLiteral("CIDADE %1").arg(cid)}, {"UF", uf}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10, SIMPLES = 'N' WHERE CODEMP = 1"));
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
    Exec(QStringLiteral("UPDATE TGFEMP SET CALCICMS = 'S', TRABCOMIPI = 'S', IPIINCICMS = 'N', CALCISS = 'S', "
                        "NFE = 'N', NFSE = 'N', CALCIRRF = 'S', MAXCREDINDENIZ = 3 WHERE CODEMP = 1"));
    Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"CODEMPMATRIZ", 0},
                                      {"SIMPLES", "S"}, {"CODREGTRIB", 1}, {"CODCID", 10}});
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"NFE", "N"}, {"NFSE", "N"}, {"CALCICMS", "S"},
                                      {"TRABCOMIPI", "S"}, {"IPIINCICMS", "N"}});
    Insere(QStringLiteral("TGFEMPSN"), {{"CODEMP", 2}, {"DTREF", Dt(2020, 1, 1)}, {"NUPARTILHA", 1}});
    Insere(QStringLiteral("TGFPSN"), {{"NUPARTILHA", 1}, {"TIPOSN", 1}, {"ALIQICMS", 2.5}, {"ALIQISS", 0}});

    Parceiro(100, {{"CODCID", 10}, {"CLASSIFICMS", "R"}, {"TEMIPI", "S"}});
    Parceiro(101, {{"CODCID", 10}, {"CLASSIFICMS", "R"}, {"CALCINSS", "S"}});
    Parceiro(102, {{"CODCID", 10}, {"CLASSIFICMS", "R"}, {"MAXDEBINDENIZ", 2}, {"SALDOINDENIZ", 5}});
    Parceiro(200, {{"CODCID", 20}, {"CLASSIFICMS", "R"}, {"TEMIPI", "S"}});
    Parceiro(103, {{"CODCID", 10}, {"CLASSIFICMS", "R"}});            // no own credit limit
    Parceiro(104, {{"CODCID", 10}, {"CLASSIFICMS", "R"}, {"RETEMINSS", "S"}});  // IRF withheld

    Insere(QStringLiteral("TGFIPI"), {{"CODIPI", 1}, {"PERCENTUAL", 10}, {"CSTIPISAI", 50}});
    Insere(QStringLiteral("TGFIPI"), {{"CODIPI", 2}, {"PERCENTUAL", 0}, {"VLRPAUTA", 1.5}, {"CSTIPISAI", 50}});
    Produto(1, {{"TIPSUBST", "N"}});
    Produto(2, {{"TIPSUBST", "N"}, {"TEMIPIVENDA", "S"}, {"CODIPI", 1}});
    Produto(3, {{"TIPSUBST", "P"}});
    Produto(4, {{"TIPSUBST", "P"}, {"CODTAB", 5}, {"MVAAJUSTADO", 50}});
    Produto(5, {{"TIPSUBST", "P"}, {"MVAAJUSTADO", 40}});
    Produto(6, {{"TIPSUBST", "N"}});
    Produto(7, {{"USOPROD", "S"}, {"TEMICMS", "N"}, {"TEMISS", "S"}});
    Produto(8, {{"USOPROD", "S"}, {"TEMICMS", "N"}, {"TEMINSS", "S"}, {"PERCINSS", 11}, {"REDBASEINSS", 0}});
    Produto(10, {{"TEMICMS", "N"}});
    Produto(11, {{"TIPSUBST", "P"}});
    Produto(13, {{"TIPSUBST", "P"}});
    Produto(14, {{"TIPSUBST", "N"}});
    Produto(15, {{"TIPSUBST", "N"}, {"TEMIPIVENDA", "S"}, {"CODIPI", 2}});
    Produto(16, {{"TIPSUBST", "P"}, {"CODTAB", 7}});
    for (int p : {17, 18, 19, 20}) Produto(p, {{"TIPSUBST", "N"}});
    for (int p : {21, 22}) Produto(p, {{"TIPSUBST", "N"}, {"USOPROD", "D"}});
    Produto(24, {{"TIPSUBST", "N"}, {"CODGRUPOPROD", 9}});
    Produto(23, {{"USOPROD", "S"}, {"TEMICMS", "N"}, {"TEMIRF", "S"}, {"PERCIRF", 1.5}, {"REDBASEIRF", 0}});
    // ST price lists: table 5 (product 4 at 90.00), table 6 (product 5 at
    // 60.00), both in force since 2020.
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 50}, {"CODTAB", 5}, {"DTVIGOR", Dt(2020, 1, 1)}});
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 60}, {"CODTAB", 6}, {"DTVIGOR", Dt(2020, 1, 1)}});
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 50}, {"CODPROD", 4}, {"VLRVENDA", 90}});
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 60}, {"CODPROD", 5}, {"VLRVENDA", 60}});
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 70}, {"CODTAB", 7}, {"DTVIGOR", Dt(2020, 1, 1)}});
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 70}, {"CODPROD", 16}, {"VLRVENDA", 150}});

    Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "S"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 99}});
    Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "P"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 1}});
    Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "G"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 1}});
    Icm(35, 35, "S", 0, {{"ALIQUOTA", 18}, {"CODTRIB", 0}});
    Icm(35, 41, "S", 0, {{"ALIQUOTA", 12}, {"CODTRIB", 10}, {"MARGLUCRO", 40}, {"ALIQSUBTRIB", 18}});
    Icm(41, 35, "S", 0, {{"ALIQUOTA", 12}, {"CODTRIB", 10}});
    Icm(41, 35, "P", 5, {{"ALIQUOTA", 12}, {"CODTRIB", 10}, {"REDBASEST", 10}, {"CODTAB", 6}, {"STCAT137SP", "S"}});
    Icm(35, 35, "P", 6, {{"ALIQUOTA", 18}, {"CODTRIB", 0}, {"CSOSN", 101}});
    Icm(35, 41, "P", 11,
        {{"ALIQUOTA", 12}, {"CODTRIB", 10}, {"MARGLUCRO", 40}, {"ALIQSUBTRIB", 18}, {"CODOBSPADRAO", 7}});
    Icm(35, 35, "P", 13, {{"ALIQUOTA", 18}, {"CODTRIB", 10}, {"MARGLUCRO", 40}});
    Icm(35, 35, "P", 14, {{"ALIQUOTA", 18}, {"CODTRIB", 20}, {"REDBASE", 40}, {"REPICMS", "S"}});
    Icm(35, 35, "P", 16, {{"ALIQUOTA", 18}, {"CODTRIB", 10}, {"MARGLUCRO", 40}, {"MAIORBASEST", "S"}});
    Icm(35, 35, "P", 17, {{"ALIQUOTA", 12}, {"CODTRIB", 20}, {"REDBASE", 120}});
    Icm(35, 35, "P", 18, {{"ALIQUOTA", 18}, {"CODTRIB", 51}, {"OUTORGA", 18}});
    Icm(35, 35, "P", 19, {{"ALIQUOTA", 18}, {"CODTRIB", 51}, {"OUTORGA", 12}});
    Icm(35, 35, "P", 21, {{"ALIQUOTA", 12}, {"CODTRIB", 0}});
    // Product 24 of group 9 matches both rows of priority 1: the row key
    // decides ("G" before "P").
    Icm(35, 35, "P", 24, {{"ALIQUOTA", 12}, {"CODTRIB", 0}});
    Icm(35, 35, "G", 9, {{"ALIQUOTA", 7}, {"CODTRIB", 20}});

    // ISS of city 10 for product 7; the INSS contract and its input.
    Insere(QStringLiteral("TGFISS"),
           {{"CODCID", 10}, {"CODPROD", 7}, {"CODEMP", 0}, {"CODTRIBISS", 0}, {"PERCINSS", 5}});
    Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 5}, {"CODPROJ", 3}});
    // Guaranteed ST: observation 7, tax 30.
    Insere(QStringLiteral("TGFOBS"), {{"CODOBSPADRAO", 7}, {"OBSERVACAO", "GARANTIDO"}});
    Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 30}, {"DESCRICAO", "ST GARANTIDO"}});

    ParamInteiro(QStringLiteral("PAUTACOMPRA"), 2);
    Parametro(QStringLiteral("PERCSTCAT137SP"), {{QStringLiteral("NUMDEC"), 70}});
    ParamInteiro(QStringLiteral("CODOBSGARANTIDO"), 7);
    ParamInteiro(QStringLiteral("CODIMPGARANTIDO"), 30);
    ParamTexto(QStringLiteral("TOPSREQCON"), QStringLiteral("40"));
    // Kits sold with their components: the components' ICMS goes into the
    // kit item and stays out of the header.
    ParamLogico(QStringLiteral("EDITMPSOMAICMS"), "S");
    CarregarParamComerciais(true);

    // Operation types: no fiscal book (no CFOP rewrite), ICMS calculated.
    const QVariantMap base{{"ATUALLIVFIS", "N"}, {"CALCICMS", "S"}, {"TEMICMS", "S"}};
    auto top = [&](int cod, const char* tipMov, const QVariantMap& extra) {
      QVariantMap c = base;
      c.insert(extra);
      TOP(cod, QString::fromLatin1(tipMov), c);
    };
    top(10, "V", {{"TEMIPI", "S"}, {"SOMASUBST", "N"}});
    top(11, "V", {{"SOMASUBST", "S"}});
    top(12, "V", {{"TEMIPI", "S"}, {"ICMSPROPFRETE", "S"}, {"IPIPROPFRETE", "N"}});
    top(13, "V", {{"SOMASUBST", "S"}, {"CUPOMFISCAL", "S"}});
    top(20, "C", {{"SOMASUBST", "S"}});
    top(30, "V", {{"TEMISS", "S"}});
    top(31, "V", {{"TEMVAVTCON", "S"}, {"TEMFUNRURAL", "S"}});
    top(40, "C", {});
    top(14, "V", {{"ICMSPROPFRETE", "S"}, {"STPROPFRETE", "S"}, {"VALORICMSFRETECALCST", "S"}, {"SOMASUBST", "S"}});
    top(15, "V", {{"TEMIPI", "S"}, {"SOMARIPI", "N"}});
    top(16, "V", {{"ATUALINDENIZ", -1}});
    top(17, "V",
        {{"TEMIPI", "S"}, {"IPIPROPEMBALAGEM", "S"}, {"ICMSPROPEMBALAGEM", "S"}, {"ICMSPROPSEG", "S"},
         {"IPIPROPDESTAQUE", "S"}, {"ICMSPROPDESTAQUE", "S"}});
    top(18, "V", {{"CODCFO_SAIDA", 5102}});
    top(19, "V", {{"ATUALINDENIZ", 1}});
    top(32, "V", {{"TEMIRF", "S"}});
    top(33, "D", {{"ATUALINDENIZ", 1}});

    // venda_interna: 10 x 100.00 of product 1; 2 x 250.00 less 50.00 of
    // product 2 (IPI 10 %).
    Nota(1001, 10, QStringLiteral("V"), {{"CODPARC", 100}});
    Item(1001, 1, 1, 10, 100);
    Item(1001, 2, 2, 2, 250, {{"VLRDESC", 50}});
    // venda_st_mva: interstate sale of 10 x 100.00, ST by the row's MVA.
    Nota(1002, 11, QStringLiteral("V"), {{"CODPARC", 200}});
    Item(1002, 1, 3, 10, 100);
    // compra_pauta: purchase of 10 x 50.00 from state 41, ST base from the
    // price list.
    Nota(1003, 20, QStringLiteral("C"), {{"CODPARC", 200}});
    Item(1003, 1, 4, 10, 50);
    // entrada_cat137: two entries of product 5, above and below the limit.
    Nota(1004, 20, QStringLiteral("C"), {{"CODPARC", 200}});
    Item(1004, 1, 5, 10, 50);
    Item(1004, 2, 5, 10, 35);
    // simples_nacional: company 2 sells 4 x 250.00 of product 6.
    Nota(1005, 10, QStringLiteral("V"), {{"CODPARC", 100}, {"CODEMP", 2}});
    Item(1005, 1, 6, 4, 250, {{"CODEMP", 2}});
    // servico_iss_retido: one service of 2,000.00, ISS retained.
    Nota(1006, 30, QStringLiteral("V"), {{"CODPARC", 100}, {"CODCID", 10}, {"ISSRETIDO", "S"}});
    Item(1006, 1, 7, 1, 2000, {{"USOPROD", "S"}});
    // inss_contrato: services of 1,000.00 and 500.00 under contract 5, whose
    // confirmed input of November (100.00) is deducted; INSS retained.
    Nota(1040, 40, QStringLiteral("C"),
         {{"STATUSNOTA", "L"}, {"NUMCONTRATO", 5}, {"DTNEG", Dt(2026, 11, 10)}, {"VLRNOTA", 100}});
    Nota(1007, 31, QStringLiteral("V"),
         {{"CODPARC", 101}, {"NUMCONTRATO", 5}, {"DTREF2", Dt(2026, 11, 15)}, {"IRFRETIDO", "S"}});
    Item(1007, 1, 8, 1, 1000, {{"USOPROD", "S"}});
    Item(1007, 2, 8, 1, 500, {{"USOPROD", "S"}});
    // frete_icmsprop: goods 800.00, 200.00 with IPI and 250.00 without ICMS;
    // freight 100.00 in the note with proportional ICMS.
    Nota(1008, 12, QStringLiteral("V"), {{"CODPARC", 100}, {"TIPFRETE", "S"}, {"VLRFRETE", 100}});
    Item(1008, 1, 1, 10, 80);
    Item(1008, 2, 2, 2, 100);
    Item(1008, 3, 10, 1, 250);
    // st_garantido: interstate ST sale, the first item's ST guaranteed.
    Nota(1009, 11, QStringLiteral("V"), {{"CODPARC", 200}});
    Item(1009, 1, 11, 10, 100);
    Item(1009, 2, 3, 5, 100);
    // cupom_desconto: fiscal coupon of 600.00 plus 400.00 with ST, header
    // discount 33.33.
    Nota(1010, 13, QStringLiteral("V"), {{"CODPARC", 100}, {"VLRDESCTOT", 33.33}});
    Item(1010, 1, 1, 6, 100);
    Item(1010, 2, 13, 4, 100);
    // repasse_frete: 1,000.00 with a 40 % base reduction whose ICMS is passed
    // on to the buyer; freight 100.00 in the note, proportional ICMS.
    Nota(1011, 12, QStringLiteral("V"), {{"CODPARC", 100}, {"TIPFRETE", "S"}, {"VLRFRETE", 100}});
    Item(1011, 1, 14, 10, 100);
    // st_frete_prop: interstate 1,000.00 with ST and 500.00 without; freight
    // 150.00 in the note with proportional ICMS and ST.
    Nota(1012, 14, QStringLiteral("V"), {{"CODPARC", 200}, {"TIPFRETE", "S"}, {"VLRFRETE", 150}});
    Item(1012, 1, 3, 10, 100);
    Item(1012, 2, 1, 5, 100);
    // stembut_venda: ST inside the price (STEMBUT on for this note).
    Nota(1013, 11, QStringLiteral("V"), {{"CODPARC", 100}});
    Item(1013, 1, 13, 10, 100);
    // indenizacao_debito: 2 % debit indemnity, partner balance 5.00.
    Nota(1014, 16, QStringLiteral("V"), {{"CODPARC", 102}, {"VLRINDENIZ", 0}});
    Item(1014, 1, 1, 10, 100);
    // ipi_fora_valor: IPI by rate and by a fixed value per unit, left out of
    // the note value (SOMARIPI "N").
    Nota(1015, 15, QStringLiteral("V"), {{"CODPARC", 100}});
    Item(1015, 1, 2, 10, 100);
    Item(1015, 2, 15, 10, 50);
    // pauta_venda_desconto: price-list ST on a sale (list 150.00 a unit) and
    // a plain item; header discount 50.00 spread into the ST.
    Nota(1016, 11, QStringLiteral("V"), {{"CODPARC", 100}, {"VLRDESCTOT", 50}});
    Item(1016, 1, 16, 10, 100);
    Item(1016, 2, 1, 5, 100);
    // reducao_outorga: a base "reduction" of 120 %, and two deferred items
    // with a granted credit equal to and below the rate.
    Nota(1017, 10, QStringLiteral("V"), {{"CODPARC", 100}});
    Item(1017, 1, 17, 10, 100);
    Item(1017, 2, 18, 5, 100);
    Item(1017, 3, 19, 4, 100);
    // acessorios_ipi: packaging in the note (50.00), insurance (20.00) and
    // highlighted expenses (30.00) spread over the IPI and ICMS bases.
    Nota(1018, 17, QStringLiteral("V"),
         {{"CODPARC", 100}, {"VLREMB", 50}, {"TIPIPIEMB", "I"}, {"VLRSEG", 20}, {"VLRDESTAQUE", 30}});
    Item(1018, 1, 2, 10, 100);
    Item(1018, 2, 1, 5, 100);
    // item_zero_frete: a single item of quantity 0 and freight in the note:
    // no ratio can be formed.
    Nota(1019, 12, QStringLiteral("V"), {{"CODPARC", 100}, {"TIPFRETE", "S"}, {"VLRFRETE", 100}});
    Item(1019, 1, 1, 0, 100);
    // kit_componentes: kit item 300.00 with two components of the same note
    // (200.00 at 12 %, 100.00 at 18 %), sale CFOP 5102.
    Nota(1020, 18, QStringLiteral("V"), {{"CODPARC", 100}});
    Item(1020, 1, 20, 1, 300, {{"CODCFO", 5102}});
    Item(1020, 2, 21, 2, 100, {{"CODCFO", 5102}, {"USOPROD", "D"}});
    Item(1020, 3, 22, 1, 100, {{"CODCFO", 5102}, {"USOPROD", "D"}});
    for (int seq : {2, 3})
      Insere(QStringLiteral("TGFVAR"),
             {{"NUNOTA", 1020}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 1020}, {"SEQUENCIAORIG", 1}});
    // indenizacao_credito: credit indemnity at the company's 3 %.
    Nota(1021, 19, QStringLiteral("V"), {{"CODPARC", 103}});
    Item(1021, 1, 1, 10, 100);
    // irf_desconto_servico: services of 1,000.00 and 500.00 with IRF at
    // 1.5 % and a service discount of 150.00 on the header.
    Nota(1022, 32, QStringLiteral("V"), {{"CODPARC", 104}, {"VLRDESCSERV", 150}});
    Item(1022, 1, 23, 1, 1000, {{"USOPROD", "S"}});
    Item(1022, 2, 23, 1, 500, {{"USOPROD", "S"}});
    // empate_prioridade: 10 x 100.00 of product 24.
    Nota(1023, 10, QStringLiteral("V"), {{"CODPARC", 100}});
    Item(1023, 1, 24, 10, 100);
    // devolucao_indenizacao: return of 980.00 from note 1090 (value 950.00
    // after an indemnity of 50.00), under a TOP that credits indemnities.
    Nota(1090, 10, QStringLiteral("V"),
         {{"CODPARC", 100}, {"STATUSNOTA", "L"}, {"VLRNOTA", 950}, {"VLRINDENIZ", 50}});
    Nota(1024, 33, QStringLiteral("D"), {{"CODPARC", 100}});
    Item(1024, 1, 1, 98, 10);
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 1024}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 1090}, {"SEQUENCIAORIG", 1}});
  }

  void TearDown() override {
    ParamComerciais.StEmBut = false;
    MotorNotasTest::TearDown();
  }

  void Icm(int ufOrig, int ufDest, const char* tipo, int codigo, const QVariantMap& extra) {
    QVariantMap c{{"CODUFORIG", ufOrig}, {"CODUFDEST", ufDest}, {"TIPRESTRICAO", tipo}, {"CODRESTRICAO", codigo},
                  {"TIPRESTRICAO2", "S"}, {"CODRESTRICAO2", 0}};
    c.insert(extra);
    Insere(QStringLiteral("TGFICM"), c);
  }

  // The stored value of one CSV row (invalid QVariant when the row is
  // missing; a null QVariant for a NULL column).
  QVariant Armazenado(const Linha& l, qint64 nuNota, QString& erro) {
    const auto t = TabelasConferidas().constFind(l.tabela);
    if (t == TabelasConferidas().constEnd()) {
      erro = QStringLiteral("table not checked here");
      return {};
    }
    // The column must be one of the table's own.
    static const QRegularExpression nome(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    if (!nome.match(l.coluna).hasMatch() || !dm->dba.Catalog().ColumnExists(l.tabela, l.coluna)) {
      erro = QStringLiteral("no such column");
      return {};
    }
    const QStringList partes = l.chave.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (partes.size() != t->chaves.size() && !(t->chaves.isEmpty() && l.chave == QLatin1String("-"))) {
      erro = QStringLiteral("key has %1 parts, %2 expected").arg(partes.size()).arg(t->chaves.size());
      return {};
    }
    db::Query q(nullptr, &dm->dba);
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE NUNOTA = :NUNOTA").arg(l.coluna, l.tabela);
    for (const QString& k : t->chaves) sql += QStringLiteral(" AND %1 = :%1").arg(k);
    q.SQL = QStringList{sql};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    for (int i = 0; i < t->chaves.size(); ++i) q.ParamByName(t->chaves[i]).SetAsInteger(partes[i].toInt());
    q.Open();
    if (q.Eof()) {
      erro = QStringLiteral("row not found");
      return {};
    }
    const db::Field& f = q.Fields(0);
    return f.IsNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(f.AsFloat());
  }
};
DV_DB_TEST_SUITE(TaxGoldenE2ETest);

// Every fixture note is recomputed once; then each CSV row is compared on
// its own so that one run lists every difference.
TEST_P(TaxGoldenE2ETest, NotasContraValoresTrabalhados) {
  QString erro;
  const QList<Linha> linhas = LeGolden(erro);
  ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
  ASSERT_FALSE(linhas.isEmpty());

  TdmNumeracaoMotor& m = Motor();
  QHash<QString, QString> falhas;
  // In NUNOTA order, one engine for all, as a session recomputes note after
  // note.
  QList<qint64> ordem = NotasFixas().values();
  std::sort(ordem.begin(), ordem.end());
  for (qint64 nuNota : ordem) {
    const QString nome = NotasFixas().key(nuNota);
    // The ST-inside-the-price setting is the commercial module's, read at
    // each computation: on for its own note only.
    ParamComerciais.StEmBut = nome == QLatin1String("stembut_venda");
    const QString msg = dvtest::MensagemDe([&] { m.CalculaICMS(nuNota, 1); });
    ParamComerciais.StEmBut = false;
    if (!msg.isEmpty()) {
      falhas.insert(nome, msg);
      ADD_FAILURE() << "note " << nome.toStdString() << " failed: " << msg.toStdString();
      EXPECT_FALSE(dm->dba.InTransaction()) << "a failed recomputation left its transaction open";
    }
  }

  for (const Linha& l : linhas) {
    const std::string nomeLinha = QStringLiteral("line %1: %2,%3,%4,%5")
                                      .arg(l.numero)
                                      .arg(l.nota, l.tabela, l.chave, l.coluna)
                                      .toStdString();
    const auto nota = NotasFixas().constFind(l.nota);
    if (nota == NotasFixas().constEnd()) {
      ADD_FAILURE() << nomeLinha << ": unknown note";
      continue;
    }
    if (falhas.contains(l.nota)) continue;  // reported once above
    QString erroLinha;
    const QVariant v = Armazenado(l, nota.value(), erroLinha);
    if (!erroLinha.isEmpty()) {
      ADD_FAILURE() << nomeLinha << ": " << erroLinha.toStdString();
      continue;
    }
    if (l.valor.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
      EXPECT_TRUE(v.isNull()) << nomeLinha << ": expected NULL, got " << v.toDouble();
      continue;
    }
    bool ok = false;
    const double esperado = l.valor.toDouble(&ok);
    if (!ok) {
      ADD_FAILURE() << nomeLinha << ": value is not a number";
      continue;
    }
    if (v.isNull()) {
      ADD_FAILURE() << nomeLinha << ": expected " << l.valor.toStdString() << ", got NULL";
      continue;
    }
    // Compared in cents, as the columns are stored rounded.
    EXPECT_EQ(std::llround(v.toDouble() * 100), std::llround(esperado * 100))
        << nomeLinha << ": expected " << l.valor.toStdString() << ", got "
        << QString::number(v.toDouble(), 'f', 4).toStdString();
  }
}

}  // namespace
