// A month of the digital fiscal book file from the database, with blocks 0
// and 9 configured, against the hand-written file; and two companies
// written at once by two sessions into one folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "base/conversoes.h"
#include "fiscal/efd/documentos.h"
#include "fiscal/efd/fonteBloco0Banco.h"
#include "fiscal/efd/geradorEFD.h"
#include "platform/os/Codec.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Barreira.h"
#include "tests/support/Fixtures.h"

namespace arquivoEFD_test {

using namespace efd;

QByteArray Le(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

const QStringList kRegistros{"0000", "0001", "0005", "0100", "0150", "0175", "0190",
                             "0200", "0990", "9001", "9900", "9990", "9999"};

class EfdArquivo : public MotorNotasTest {
 protected:
  // Company `codemp` as in the hand-written file: a partner whose name and
  // district changed in July 2012, a product, the accountant.
  void Empresa(int codemp) {
    if (codemp != 1)
      Insere("TSIEMP", {{"CODEMP", codemp}, {"RAZAOABREV", "E"}, {"CODEMPMATRIZ", 0}, {"SIMPLES", "N"}});
    Exec(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = 'Empresa Teste Ltda', CGC = '12345678000195', "
                        "INSCESTAD = '110.042.490.114', INSCMUN = '123', NOMEFANTASIA = :F, CEP = '1310100', "
                        "CODEND = 1, NUMEND = '1000', CODBAI = 1, CODCID = 1, TELEFONE = '001132345678', "
                        "EMAIL = 'a@b.com' WHERE CODEMP = :E"),
         {{"F", conv::Txt(QStringLiteral("Têxtil"))}, {"E", conv::Int(codemp)}});
    Exec(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP = :E"), {{"E", conv::Int(codemp)}});
    Insere("TGFEMP", {{"CODEMP", codemp}, {"PERFILEFD", "A"}, {"TIPOATIVIDADE", "1"},
                      {"NOMECONTADOR", "Joao Contador"}, {"CPFCONTADOR", "123456789"}, {"CRCCONTADOR", "SP1234"},
                      {"TELCONTADOR", "1133334444"}, {"EMAILCONTADOR", "c@d.com"}, {"CODPARCCTB", 8}});
    for (const QString& r : kRegistros)
      Insere("TGFEFR", {{"CODEMP", codemp}, {"BLOCO", r.left(1)}, {"REGISTRO", r}, {"TIPO", 0},
                        {"GERARREGISTRO", "S"}, {"GERARENTRADA", "S"}, {"GERARSAIDA", "S"}});
    for (const char* b : {"0", "9"})
      Insere("TGFEFB", {{"CODEMP", codemp}, {"BLOCO", b}, {"TIPO", 0}, {"GERARBLOCO", "S"}});
  }
  void SetUp() override {
    MotorNotasTest::SetUp();
    Insere("TSICID", {{"CODCID", 1}, {"NOMECID", "SAO PAULO"}, {"UF", 35}, {"CODMUNFIS", 3550308}});
    Insere("TSICID", {{"CODCID", 2}, {"NOMECID", "RIO DE JANEIRO"}, {"UF", 33}, {"CODMUNFIS", 3304557}});
    Insere("TSIEND", {{"CODEND", 1}, {"NOMEEND", "Paulista"}, {"TIPO", "Av"}});
    Insere("TSIEND", {{"CODEND", 2}, {"NOMEEND", "Direita"}, {"TIPO", "R"}});
    Insere("TSIBAI", {{"CODBAI", 1}, {"NOMEBAI", "Bela Vista"}, {"CODREG", 0}});
    Insere("TSIBAI", {{"CODBAI", 2}, {"NOMEBAI", "Centro"}, {"CODREG", 0}});
    Insere("TSIBAI", {{"CODBAI", 7}, {"NOMEBAI", "Vila Nova"}, {"CODREG", 0}});
    Parceiro(5, {{"RAZAOSOCIAL", "Cliente | Um"}, {"TIPPESSOA", "J"}, {"CGC_CPF", "1234567000100"},
                 {"IDENTINSCESTAD", "Isento"}, {"CODCID", 2}, {"CODEND", 2}, {"NUMEND", "10"},
                 {"COMPLEMENTO", "sala 2"}, {"CODBAI", 2}});
    Parceiro(8, {{"TIPPESSOA", "F"}, {"CGC_CPF", "11122233344"}, {"CODCID", 1}});
    auto alt = [&](const char* campo, QDateTime dh, const char* conteudo) {
      Insere("TSIALT", {{"NOMETAB", "TGFPAR"}, {"CHAVE", "5"}, {"CAMPO", campo}, {"DHACAO", dh}, {"CONTEUDO", conteudo}});
    };
    alt("RAZAOSOCIAL", QDateTime(QDate(2012, 6, 1), QTime(8, 0)), "Cliente Antigo");
    alt("RAZAOSOCIAL", QDateTime(QDate(2012, 7, 20), QTime(23, 59)), "Cliente | Um");
    alt("CODBAI", QDateTime(QDate(2012, 5, 1), QTime(8, 0)), "7");
    alt("CODBAI", QDateTime(QDate(2012, 7, 15), QTime(10, 0)), "2");
    alt("IDENTINSCESTAD", QDateTime(QDate(2012, 1, 1), QTime(8, 0)), "ISENTO");
    alt("IDENTINSCESTAD", QDateTime(QDate(2012, 7, 16), QTime(9, 0)), "Isento");
    // A change after the period is not the period's.
    alt("NUMEND", QDateTime(QDate(2012, 8, 1), QTime(0, 0)), "11");
    Exec(QStringLiteral("DELETE FROM TGFVOL WHERE CODVOL = 'UN'"));
    Insere("TGFVOL", {{"CODVOL", "UN"}, {"DESCRVOL", "Unidade"}});
    Produto(10, {{"DESCRPROD", "Produto A"}, {"CODVOL", "UN"}, {"NCM", "12345678"}, {"CODGENERO", 12},
                 {"ALIQICMSINTEFD", 18}});
  }

  OpcoesEFD Julho(const QString& pasta) {
    OpcoesEFD o;
    o.empresa = "1";
    o.inicio = QDate(2012, 7, 1);
    o.fim = QDate(2012, 7, 31);
    o.pasta = pasta;
    o.arquivo = "efd.txt";
    o.codPaisBrasil = 1;
    return o;
  }

  // The month of one company: the documents named partners 5 and 6 (6 no
  // longer exists) and product 10 as item A1.
  ResultadoEFD Gera(db::Connection& c, int codemp, const OpcoesEFD& o) {
    const ConfiguracaoEFD cfg = CarregaConfiguracao(c, codemp);
    FonteBloco0Banco fonte(c, codemp);
    return GeraEmpresaComListas(cfg, fonte, o, codemp);
  }
  static ResultadoEFD GeraEmpresaComListas(const ConfiguracaoEFD& cfg, FonteBloco0& fonte, const OpcoesEFD& o,
                                           int codemp) {
    return GeraEmpresa(cfg, fonte, o, codemp, {}, [](EscritorEFD& w) {
      w.IncluiParticipante(6);
      w.IncluiParticipante(5);
      w.IncluiProduto(10, "A1");
    });
  }
};

// The month with documents: an NF-e purchase with an adjustment, an own
// NF-e sale, a CT-e and a telecom bill.
class EfdArquivoMes : public EfdArquivo {
 protected:
  void DocumentosDoMes() {
    Empresa(1);
    for (const char* r : {"C001", "C100", "C170", "C190", "C195", "C197", "C990", "D001", "D100", "D190", "D500", "D590",
                          "D990"})
      Insere("TGFEFR", {{"CODEMP", 1}, {"BLOCO", QString(QLatin1Char(r[0]))}, {"REGISTRO", r}, {"TIPO", 0},
                        {"GERARREGISTRO", "S"}, {"GERARENTRADA", "S"}, {"GERARSAIDA", "S"}});
    for (const char* b : {"C", "D"}) Insere("TGFEFB", {{"CODEMP", 1}, {"BLOCO", b}, {"TIPO", 0}, {"GERARBLOCO", "S"}});
    TOP(100, "C", {{"ATUALLIVFIS", "E"}, {"BASENUMERACAO", "P"}, {"ATUALFIN", 1}});
    TOP(200, "V", {{"ATUALLIVFIS", "S"}, {"BASENUMERACAO", "V"}, {"ATUALFIN", 0}});
    struct Doc {
      qint64 nunota;
      const char* entsai;
      int top, modelo, numnota;
      double qtd, valor, aliquota, icms;
      int cfop;
      QDate dia, entrada;
      const char* cif;
      QVariantMap livro;
    };
    const Doc docs[] = {
        {1001, "E", 100, 55, 123, 2, 50, 12, 12, 1102, QDate(2012, 7, 3), QDate(2012, 7, 4), "C",
         {{"CHAVENFE", "35120705123456000100550010000001231000001231"}}},
        {2001, "S", 200, 55, 456, 1, 80, 12, 9.6, 6102, QDate(2012, 7, 10), QDate(2012, 7, 10), "F",
         {{"CHAVENFE", "35120712345678000195550010000004561000004562"}}},
        {3001, "E", 100, 57, 789, 1, 30, 12, 3.6, 1353, QDate(2012, 7, 15), QDate(2012, 7, 16), "F",
         {{"CHAVECTE", "35120705123456000100570010000007891000007893"}}},
        {4001, "E", 100, 22, 321, 1, 40, 25, 10, 1303, QDate(2012, 7, 20), QDate(2012, 7, 20), "F", {}},
    };
    for (const Doc& d : docs) {
      const double total = d.qtd * d.valor;
      const bool entrada = QString::fromLatin1(d.entsai) == "E";
      Nota(d.nunota, d.top, entrada ? "C" : "V",
           {{"CODPARC", 5}, {"NUMNOTA", d.numnota}, {"SERIENOTA", "1"}, {"VLRNOTA", total}, {"CIF_FOB", d.cif},
            {"STATUSNOTA", "L"}, {"DTNEG", QVariant(d.dia)}});
      Item(d.nunota, 1, 10, d.qtd, d.valor,
           {{"CODCFO", d.cfop}, {"CODTRIB", 0}, {"BASEICMS", total}, {"ALIQICMS", d.aliquota}, {"VLRICMS", d.icms},
            {"ATUALESTOQUE", 1}, {"SEQUENCIAFISCAL", 0}});
      QVariantMap l{{"NUNOTA", d.nunota}, {"SEQUENCIA", 1}, {"ORIGEM", "E"}, {"CODEMP", 1}, {"NUMNOTA", d.numnota},
                    {"SERIENOTA", "1"}, {"DTDOC", QVariant(QDateTime(d.dia, QTime(0, 0)))},
                    {"DHMOV", QVariant(QDateTime(d.entrada, QTime(8, 0)))}, {"ENTSAI", d.entsai}, {"EMPPARC", "P"},
                    {"CODPARC", 5}, {"UFORIGEM", entrada ? "RJ" : "SP"}, {"UFDESTINO", entrada ? "SP" : "RJ"},
                    {"CODCFO", d.cfop}, {"CODMODDOC", d.modelo}, {"CODTRIB", 0}, {"BASEICMS", total},
                    {"ALIQICMS", d.aliquota}, {"VLRICMS", d.icms}, {"VLRCTB", total}};
      l.insert(d.livro);
      Insere("TGFLIV", l);
    }
    Insere("TGFOBS", {{"CODOBSPADRAO", 7}, {"OBSERVACAO", "Ajuste"}, {"GERAREFD", "O"}});
    Insere("TGFAJD", {{"NUAJD", 1}, {"CODEMP", 1}, {"ORIGEM", "E"}, {"NUNOTA", 1001}, {"SEQUENCIA", 1},
                      {"CODOBSPADRAO", 7}, {"COMPOBSPADRAO", "Estorno"}, {"CODAJUSTE", "50000001"},
                      {"COMPAJUSTE", QString::fromUtf8("Estorno de crédito")}, {"BASEICMS", 100}, {"ALIQICMS", 12},
                      {"VLRICMS", 12}});
  }
};

TEST_P(EfdArquivo, MonthMatchesGoldenFile) {
  Empresa(1);
  QTemporaryDir pasta;
  const ResultadoEFD r = Gera(dm->dba, 1, Julho(pasta.path()));
  EXPECT_EQ(r.arquivo, pasta.filePath("efd.txt"));
  EXPECT_TRUE(r.temErros);
  const QString golden = dvtest::PastaFixtures() + "/efd/bloco0_bloco9.txt";
  EXPECT_EQ(Le(r.arquivo), Le(golden));
  EXPECT_EQ(Le(r.arquivo + ".erro"), Le(golden + ".erro"));
}

TEST_P(EfdArquivo, SeveralCompaniesGetTheirOwnFiles) {
  Empresa(7);
  Empresa(12);
  QTemporaryDir pasta;
  OpcoesEFD o = Julho(pasta.path());
  o.multiEmpresa = true;
  const QString golden = dvtest::PastaFixtures() + "/efd/bloco0_bloco9.txt";
  for (int codemp : {7, 12}) {
    const ResultadoEFD r = Gera(dm->dba, codemp, o);
    EXPECT_EQ(QFileInfo(r.arquivo).fileName(), QStringLiteral("efd%1.txt").arg(codemp, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(Le(r.arquivo), Le(golden));
  }
}

// The month with documents against the hand-written file.
TEST_P(EfdArquivoMes, MonthWithDocumentsMatchesGoldenFile) {
  DocumentosDoMes();
  QTemporaryDir pasta;
  const OpcoesEFD o = Julho(pasta.path());
  const ConfiguracaoEFD cfg = CarregaConfiguracao(dm->dba, 1);
  FonteBloco0Banco fonte(dm->dba, 1);
  const ResultadoEFD r = GeraEmpresa(cfg, fonte, o, 1, {}, {}, [&](EscritorEFD& w) {
    return std::make_unique<DocumentosEFD>(*dm, dm->dba, w, 1, o.inicio, o.fim, o.uf,
                                           CarregaParametrosDocumentos(*dm, dm->dba, 1));
  });
  EXPECT_FALSE(r.temErros);
  EXPECT_EQ(Le(r.arquivo), Le(dvtest::PastaFixtures() + "/efd/documentos_mes.txt"));
}

// A ten-day company closes the same month: three ICMS groups, the
// substituted ICMS of its state per part, the IPI of the month, an asset
// in its fifth month of credit and the inventory at the month's end.
TEST_P(EfdArquivoMes, TenDayCompanyClosesTheMonth) {
  DocumentosDoMes();
  Exec(QStringLiteral("UPDATE TGFEMP SET SALDOLIVQUINZ = 'D', SALDOLIVQUINZIPI = 'M' WHERE CODEMP = 1"));
  for (const char* r : {"E001", "E100", "E110", "E200", "E210", "E500", "E510", "E520", "E990", "G001", "G110",
                        "G125", "G990", "H001", "H005", "H010", "H990"})
    Insere("TGFEFR", {{"CODEMP", 1}, {"BLOCO", QString(QLatin1Char(r[0]))}, {"REGISTRO", r}, {"TIPO", 0},
                      {"GERARREGISTRO", "S"}, {"GERARENTRADA", "S"}, {"GERARSAIDA", "S"}});
  for (const char* b : {"E", "G", "H"}) Insere("TGFEFB", {{"CODEMP", 1}, {"BLOCO", b}, {"TIPO", 0}, {"GERARBLOCO", "S"}});
  Insere("TCIBEM", {{"CODPROD", 10}, {"CODBEM", "BEM1"}, {"CODEMP", 1}, {"DTCOMPRA", QDate(2012, 2, 20)},
                    {"DTINIREFCIAP", QDate(2012, 3, 1)}, {"DTFIMREFCIAP", QDate(2016, 2, 1)}, {"QTDMESESCIAP", 48},
                    {"VLRICMSCIAP", 480}, {"VLRICMSSTCIAP", 0}, {"VLRICMSFRTCIAP", 0}});
  Insere("TGFCTE", {{"DTCONTAGEM", QDateTime(QDate(2012, 7, 31), QTime())}, {"CODEMP", 1}, {"CODPROD", 10},
                    {"CODLOCAL", 0}, {"CONTROLE", " "}, {"QTDEST", 2}, {"TIPO", "P"}, {"CODPARC", 0}});
  Insere("TGFCUS", {{"CODPROD", 10}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                    {"DTATUAL", QDateTime(QDate(2012, 7, 1), QTime())}, {"CUSMEDICM", 5}});
  QTemporaryDir pasta;
  OpcoesEFD o = Julho(pasta.path());
  o.inventario = QDate(2012, 7, 31);
  const ConfiguracaoEFD cfg = CarregaConfiguracao(dm->dba, 1);
  FonteBloco0Banco fonte(dm->dba, 1);
  const ResultadoEFD r = GeraEmpresa(cfg, fonte, o, 1, {}, {}, [&](EscritorEFD& w) {
    auto d = std::make_unique<DocumentosEFD>(*dm, dm->dba, w, 1, o.inicio, o.fim, o.uf,
                                             CarregaParametrosDocumentos(*dm, dm->dba, 1));
    d->DefineInventario(o.inventario, QString());
    return d;
  });
  // Nothing typed in the assessment: the listing names E110's debits and
  // credits against the documents' ICMS (exit 9,60; entries 12,00 + 3,60 + 10,00).
  const QStringList erros = os::FromCp1252(Le(r.arquivo + ".erro")).split(QStringLiteral("\r\n"));
  EXPECT_EQ(erros.filter(QStringLiteral("REGISTRO:")),
            QStringList({QString::fromUtf8("REGISTRO: E110    MENSAGEM: VL_TOT_DEBITOS do E110 (0,00) difere do total "
                                           "dos documentos do período (9,60: ICMS das saídas em C190, C390, C490, C590, "
                                           "D190 e D590)."),
                         QString::fromUtf8("REGISTRO: E110    MENSAGEM: VL_TOT_CREDITOS do E110 (0,00) difere do total "
                                           "dos documentos do período (25,60: ICMS das entradas em C190, C590, D190 e "
                                           "D590).")}));
  EXPECT_EQ(Le(r.arquivo), Le(dvtest::PastaFixtures() + "/efd/apuracao_mes.txt"));
}

// A month of consumer notes, a printer's Z reduction and an electricity
// bill: a model-02 note and a cancelled number (C300 to C390), the
// reduction with one coupon at 17 % (C400, C405, C420 "01T1700", C425,
// C460, C470, C490) and the bill (C500, C590), against the hand-written file.
TEST_P(EfdArquivoMes, ConsumerPrinterAndUtilityMonthMatchesGoldenFile) {
  Empresa(1);
  for (const char* r : {"C001", "C300", "C310", "C320", "C321", "C350", "C370", "C390", "C400", "C405", "C410", "C420",
                        "C425", "C460", "C470", "C490", "C500", "C590", "C990"})
    Insere("TGFEFR", {{"CODEMP", 1}, {"BLOCO", "C"}, {"REGISTRO", r}, {"TIPO", 0}, {"GERARREGISTRO", "S"},
                      {"GERARENTRADA", "S"}, {"GERARSAIDA", "S"}});
  Insere("TGFEFB", {{"CODEMP", 1}, {"BLOCO", "C"}, {"TIPO", 0}, {"GERARBLOCO", "S"}});
  TOP(100, "C", {{"ATUALLIVFIS", "E"}, {"BASENUMERACAO", "P"}});
  TOP(200, "V", {{"ATUALLIVFIS", "S"}, {"BASENUMERACAO", "V"}});
  auto livro = [&](qint64 nunota, const char* origem, const char* entsai, int modelo, const char* serie, int numnota,
                   int cfop, double aliq, double valor, double icms) {
    Insere("TGFLIV", {{"NUNOTA", nunota}, {"SEQUENCIA", 1}, {"ORIGEM", origem}, {"CODEMP", 1}, {"NUMNOTA", numnota},
                      {"SERIENOTA", serie}, {"DTDOC", QVariant(QDateTime(QDate(2012, 7, 5), QTime(0, 0)))},
                      {"DHMOV", QVariant(QDateTime(QDate(2012, 7, 5), QTime(10, 0)))}, {"ENTSAI", entsai},
                      {"EMPPARC", "P"}, {"CODPARC", 5}, {"UFORIGEM", "SP"}, {"UFDESTINO", "SP"}, {"CODCFO", cfop},
                      {"CODMODDOC", modelo}, {"CODTRIB", 0}, {"BASEICMS", valor}, {"ALIQICMS", aliq},
                      {"VLRICMS", icms}, {"VLRCTB", valor}});
  };
  const QVariant dia(QDateTime(QDate(2012, 7, 5), QTime(0, 0)));
  Nota(501, 200, "V", {{"CODPARC", 5}, {"NUMNOTA", 15}, {"SERIENOTA", "1"}, {"STATUSNOTA", "L"}, {"DTNEG", dia},
                       {"VLRNOTA", 10}});
  Item(501, 1, 10, 1, 10, {{"CODCFO", 5102}, {"CODTRIB", 0}, {"SEQUENCIAFISCAL", 0}});
  livro(501, "E", "S", 2, "1", 15, 5102, 18, 10, 1.8);
  livro(-502, "C", "S", 2, "1", 12, 0, 0, 0, 0);
  // The printer, its 17 % index, the reduction and one coupon.
  Insere("TGFMAQ", {{"CODMAQ", 1}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROSERIE", "BE0001"}, {"MODELO", "MP-4000"},
                    {"NROCAIXA", 3}});
  Insere("TGFTIE", {{"CODMAQ", 1}, {"INDTRIB", 1}, {"TIPOTRIB", "T"}, {"ALIQUOTA", 17}, {"ALIQUOTARED", 17}});
  Insere("TGFECF", {{"NUECF", 9001}, {"CODEMP", 1}, {"CODMAQ", 1}, {"CONTZ", 10}, {"CONTREINICIO", 1},
                    {"COOREDZ", 500}, {"TOTFIM", 1000}});
  livro(9001, "Z", "S", 2, "CF", 10, 5102, 17, 10, 1.7);
  Nota(601, 200, "V", {{"NUMNOTA", 100}, {"SERIENOTA", "CF"}, {"STATUSNOTA", "L"}, {"DTNEG", dia}, {"VLRNOTA", 10},
                       {"CODMAQ", 1}, {"NROREDZ", 10}, {"NROCAIXA", 3}});
  Item(601, 1, 10, 1, 10, {{"CODCFO", 5102}, {"CODTRIB", 0}, {"ALIQICMS", 17}});
  // The electricity bill.
  Nota(801, 100, "C", {{"CODPARC", 5}, {"NUMNOTA", 321}, {"SERIENOTA", "1"}, {"STATUSNOTA", "L"}, {"DTNEG", dia},
                       {"VLRNOTA", 100}, {"TPLIGACAO", 1}, {"CODGRUPOTENSAO", "03"}, {"CLASCONS", "01"}});
  livro(801, "E", "E", 6, "1", 321, 1252, 25, 100, 25);
  QTemporaryDir pasta;
  const OpcoesEFD o = Julho(pasta.path());
  const ConfiguracaoEFD cfg = CarregaConfiguracao(dm->dba, 1);
  FonteBloco0Banco fonte(dm->dba, 1);
  const ResultadoEFD r = GeraEmpresa(cfg, fonte, o, 1, {}, {}, [&](EscritorEFD& w) {
    return std::make_unique<DocumentosEFD>(*dm, dm->dba, w, 1, o.inicio, o.fim, o.uf,
                                           CarregaParametrosDocumentos(*dm, dm->dba, 1));
  });
  EXPECT_FALSE(r.temErros) << Le(r.arquivo + ".erro").toStdString();
  EXPECT_EQ(Le(r.arquivo), Le(dvtest::PastaFixtures() + "/efd/consumidor_ecf_mes.txt"));
}

// A service's list code shows through the service-list mask (levels
// zero-filled), as a plain number without one.
TEST_P(EfdArquivo, CodigoDaListaDeServicos) {
  Exec(QStringLiteral("UPDATE TGFPRO SET CODLST = 701 WHERE CODPROD = 10"));
  FonteBloco0Banco fonte(dm->dba, 1);
  EXPECT_EQ(fonte.Produto(10)->codLst, QStringLiteral("701"));
  fonte.MascaraListaServico = QStringLiteral("99.99");
  fonte.LarguraListaServico = 4;
  EXPECT_EQ(fonte.Produto(10)->codLst, QStringLiteral("07.01"));
  Exec(QStringLiteral("UPDATE TGFPRO SET CODLST = 0 WHERE CODPROD = 10"));
  EXPECT_TRUE(fonte.Produto(10)->codLst.isEmpty());
}

DV_DB_TEST_SUITE(EfdArquivo);
DV_DB_TEST_SUITE(EfdArquivoMes);

// Two sessions write two companies' files into one folder at the same time;
// each run keeps its lists to itself, so each file equals its single run.
class EfdArquivoDuasSessoes : public EfdArquivo {};

TEST_P(EfdArquivoDuasSessoes, TwoCompaniesAtOnce) {
  Empresa(7);
  Empresa(12);
  QTemporaryDir pasta;
  OpcoesEFD o = Julho(pasta.path());
  o.multiEmpresa = true;
  QTemporaryDir encontro;
  const dvtest::Barreira barreira(encontro.path(), 2);
  auto roda = [&](db::Connection& c, int codemp) {
    const ConfiguracaoEFD cfg = CarregaConfiguracao(c, codemp);
    FonteBloco0Banco fonte(c, codemp);
    return GeraEmpresa(cfg, fonte, o, codemp, {}, [&](EscritorEFD& w) {
      w.IncluiParticipante(6);
      w.IncluiParticipante(5);
      // Both runs hold their lists when the other starts block 0.
      barreira.Espera(QString::number(codemp));
      w.IncluiProduto(10, "A1");
    });
  };
  ResultadoEFD r12;
  std::thread t([&] {
    // The second session is opened in the thread that uses it.
    auto outra = Outra();
    r12 = roda(*outra, 12);
  });
  const ResultadoEFD r7 = roda(dm->dba, 7);
  t.join();
  const QString golden = dvtest::PastaFixtures() + "/efd/bloco0_bloco9.txt";
  EXPECT_EQ(Le(pasta.filePath("efd007.txt")), Le(golden));
  EXPECT_EQ(Le(pasta.filePath("efd012.txt")), Le(golden));
  EXPECT_EQ(Le(pasta.filePath("efd012.txt.erro")), Le(golden + ".erro"));
}

DV_DB_TEST_SUITE_POSTGRES(EfdArquivoDuasSessoes);

}  // namespace arquivoEFD_test
