// A month of the digital fiscal book file from the database, with blocks 0
// and 9 configured, against the hand-written file; and two companies
// written at once by two sessions into one folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "base/conversoes.h"
#include "fiscal/efd/fonteBloco0Banco.h"
#include "fiscal/efd/geradorEFD.h"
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
                        "INSCESTAD = '110042490114', INSCMUN = '123', NOMEFANTASIA = :F, CEP = '1310100', "
                        "CODEND = 1, NUMEND = '1000', CODBAI = 1, CODCID = 1, TELEFONE = '001132345678', "
                        "EMAIL = 'a@b.com' WHERE CODEMP = :E"),
         {{"F", conv::Txt(QStringLiteral("Têxtil"))}, {"E", conv::Int(codemp)}});
    Exec(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP = :E"), {{"E", conv::Int(codemp)}});
    Insere("TGFEMP", {{"CODEMP", codemp}, {"PERFILEFD", "A"}, {"TIPOATIVIDADE", "1"},
                      {"NOMECONTADOR", "Joao Contador"}, {"CPFCONTADOR", "123456789"}, {"CRCCONTADOR", "SP1234"},
                      {"TELCONTADOR", "1132345678"}, {"EMAILCONTADOR", "c@d.com"}, {"CODPARCCTB", 8}});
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
