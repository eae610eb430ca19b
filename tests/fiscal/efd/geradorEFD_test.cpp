// The run of the digital fiscal book file: the checks of the choices, file
// names, the block order and the company's configuration read from the
// database.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/conversoes.h"
#include "fiscal/efd/geradorEFD.h"
#include "platform/Exception.h"
#include "platform/os/Codec.h"
#include "tests/support/TestDb.h"

namespace geradorEFD_test {

using namespace efd;

// A source that knows only the company: enough for 0000.
class SoEmpresa : public FonteBloco0 {
 public:
  std::optional<EmpresaEFD> Empresa() override {
    EmpresaEFD e;
    e.razaoSocial = "Empresa";
    e.cgc = "12345678000195";
    e.inscEstad = "110042490114";
    e.uf = "SP";
    return e;
  }
  std::optional<ContadorEFD> Contador() override { return std::nullopt; }
  std::optional<ParceiroEFD> Parceiro(qint64) override { return std::nullopt; }
  QVector<AlteracaoEFD> AlteracoesParceiro(qint64, const QDate&, const QDate&) override { return {}; }
  std::optional<CidadeEFD> Cidade(qint64) override { return std::nullopt; }
  std::optional<QString> Endereco(qint64) override { return std::nullopt; }
  std::optional<QString> Bairro(qint64) override { return std::nullopt; }
  std::optional<QString> Unidade(const QString&) override { return std::nullopt; }
  std::optional<ProdutoEFD> Produto(qint64) override { return std::nullopt; }
  std::optional<DescricaoAnteriorEFD> DescricaoAnterior(qint64, const QDate&, const QDate&) override {
    return std::nullopt;
  }
  num::Decimal AliquotaConsumidor(const ProdutoEFD&) override { return {}; }
  std::optional<QPair<QString, QString>> Natureza(qint64, const QDate&) override { return std::nullopt; }
  std::optional<QString> Observacao(qint64) override { return std::nullopt; }
  QVector<ContaEFD> Conta(qint64, const QDate&, const QDate&) override { return {}; }
  std::optional<QPair<QString, QDate>> CentroCusto(qint64, const QDate&, const QDate&) override {
    return std::nullopt;
  }
  std::optional<BemEFD> Bem(qint64, const QString&, const QDate&) override { return std::nullopt; }
};

OpcoesEFD Opcoes(const QString& pasta) {
  OpcoesEFD o;
  o.empresa = "7";
  o.inicio = QDate(2012, 12, 1);
  o.fim = QDate(2012, 12, 31);
  o.pasta = pasta;
  o.arquivo = "efd.txt";
  return o;
}

TEST(EfdCore, ChoicesChecked) {
  struct Caso {
    const char* nome;
    std::function<void(OpcoesEFD&)> muda;
    const char* mensagem;  // nullptr: accepted
  };
  const Caso casos[] = {
      {"dezembro inteiro", [](OpcoesEFD&) {}, nullptr},
      {"uf minuscula", [](OpcoesEFD& o) { o.uf = "sp"; }, nullptr},
      {"uf em branco", [](OpcoesEFD& o) { o.uf = " "; }, nullptr},
      {"sem empresa", [](OpcoesEFD& o) { o.empresa = " "; }, "A empresa deve ser informada."},
      {"uf XX", [](OpcoesEFD& o) { o.uf = "XX"; }, "Informe uma UF válida na lista de UFs."},
      {"dois meses",
       [](OpcoesEFD& o) {
         o.inicio = QDate(2012, 11, 25);
         o.fim = QDate(2012, 12, 5);
       },
       "Período inválido."},
      {"sem data", [](OpcoesEFD& o) { o.fim = QDate(); }, "Período inválido."},
      {"invertido", [](OpcoesEFD& o) { o.inicio = QDate(2012, 12, 31), o.fim = QDate(2012, 12, 1); },
       "Período inválido."},
      {"sem pasta", [](OpcoesEFD& o) { o.pasta = "  "; }, "O diretório deve ser informado."},
      {"sem arquivo", [](OpcoesEFD& o) { o.arquivo = ""; }, "O arquivo deve ser informado."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    OpcoesEFD o = Opcoes("/tmp");
    c.muda(o);
    try {
      ValidaFiltros(o);
      EXPECT_EQ(c.mensagem, nullptr);
    } catch (const Exception& e) {
      ASSERT_NE(c.mensagem, nullptr) << e.Message().toStdString();
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem));
    }
  }
  OpcoesEFD o = Opcoes("/tmp");
  o.uf = "sp";
  ValidaFiltros(o);
  EXPECT_EQ(o.uf, "SP");
  o.uf = "";
  ValidaFiltros(o);
  EXPECT_EQ(o.uf, " TODAS");
}

TEST(EfdCore, FileNamesOfSeveralCompanies) {
  OpcoesEFD o = Opcoes("/saida");
  EXPECT_EQ(NomeArquivo(o, 7), "/saida/efd.txt");
  o.multiEmpresa = true;
  EXPECT_EQ(NomeArquivo(o, 7), "/saida/efd007.txt");
  EXPECT_EQ(NomeArquivo(o, 12), "/saida/efd012.txt");
  EXPECT_EQ(NomeArquivo(o, 1234), "/saida/efd1234.txt");
  o.arquivo = "sem_extensao";
  EXPECT_EQ(NomeArquivo(o, 5), "/saida/sem_extensao005");
}

QStringList LinhasDe(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly)) return {"<sem arquivo>"};
  QString t = QString::fromLatin1(f.readAll());
  t.chop(2);
  return t.split("\r\n");
}

TEST(EfdCore, BlockOrderAndConfiguration) {
  QTemporaryDir pasta;
  SoEmpresa fonte;
  {
    // Blocks G and E not configured, but E001/E990 are: block E is written;
    // a period of 2010 has no block G.
    ConfiguracaoEFD cfg;
    cfg.Configura({"0000", "0990", "E001", "E990", "G001", "G990", "9999"});
    cfg.blocos.remove("E");
    OpcoesEFD o = Opcoes(pasta.path());
    o.inicio = QDate(2010, 12, 1);
    o.fim = QDate(2010, 12, 31);
    const ResultadoEFD r = GeraEmpresa(cfg, fonte, o, 7);
    const QStringList l = LinhasDe(r.arquivo);
    ASSERT_EQ(l.size(), 5);
    EXPECT_TRUE(l[0].startsWith("|0000|003|0|01122010|31122010|Empresa|"));
    EXPECT_EQ(l.mid(1), QStringList({"|0990|2|", "|E001|1|", "|E990|2|", "|9999|5|"}));
    // From 2011 block G is written.
    o.inicio = QDate(2011, 1, 1);
    o.fim = QDate(2011, 1, 31);
    EXPECT_EQ(LinhasDe(GeraEmpresa(cfg, fonte, o, 7).arquivo).mid(4, 2), QStringList({"|G001|1|", "|G990|2|"}));
  }
  {
    // Nothing configured: a message and no file.
    ConfiguracaoEFD cfg;
    cfg.blocos.insert("0");
    const ResultadoEFD r = GeraEmpresa(cfg, fonte, Opcoes(pasta.path()), 12);
    // The message says where the blocks are configured and which starter
    // files configure them.
    EXPECT_EQ(r.mensagem,
              QString::fromUtf8(
                  "Não existem Blocos e/ou Registros configurados para a empresa: 12.\n"
                  "Os blocos e os registros do arquivo de cada empresa ficam nas tabelas TGFEFB (blocos) e TGFEFR "
                  "(registros), com GERARBLOCO e GERARREGISTRO = 'S'. Os dados iniciais (pasta dados-iniciais, arquivos "
                  "20_TGFEFB.txt e 21_TGFEFR.txt) trazem os da empresa 1; para outra empresa, importe esses arquivos com "
                  "o código dela em CODEMP."));
    EXPECT_TRUE(r.arquivo.isEmpty());
  }
  {
    // G126 configured: the run stops and writes nothing.
    ConfiguracaoEFD cfg;
    cfg.Configura({"0000", "G126"});
    OpcoesEFD o = Opcoes(pasta.path());
    o.arquivo = "g126.txt";
    EXPECT_THROW(GeraEmpresa(cfg, fonte, o, 7), Exception);
    EXPECT_FALSE(QFile::exists(pasta.filePath("g126.txt")));
  }
  {
    // A run stopped in block 0 leaves neither the earlier file nor a
    // temporary one behind; its timing list ends with the step it began.
    ConfiguracaoEFD cfg;
    cfg.Configura({"0000", "0990", "9999"});
    OpcoesEFD o = Opcoes(pasta.path());
    o.arquivo = "parado.txt";
    o.usarTemporario = true;
    o.tempos = true;
    os::WriteTextLines(pasta.filePath("parado.txt"), {"antigo"});
    EXPECT_THROW(GeraEmpresa(cfg, fonte, o, 7,
                             [](const QString& reg, const QString&) {
                               if (reg == "Bloco 0") throw Exception("Cancelado");
                             }),
                 Exception);
    EXPECT_FALSE(QFile::exists(pasta.filePath("parado.txt")));
    EXPECT_EQ(QDir(pasta.path()).entryList(QStringList{"*.tmp", "efd_*"}, QDir::Files | QDir::Hidden),
              QStringList());
    const QStringList tempos = LinhasDe(pasta.filePath("tempos_parado.txt"));
    ASSERT_FALSE(tempos.isEmpty());
    EXPECT_TRUE(tempos.last().startsWith(QString::fromUtf8("Início Bloco 0: "))) << tempos.last().toStdString();
  }
  {
    // A killed run leaves no spool in the output folder: the child may
    // write files of 64 bytes only, so the system kills it while it writes
    // the file (the spool holds a line of a few bytes, block 0 more).
    ConfiguracaoEFD cfg;
    cfg.Configura({"0000", "9999"});
    QTemporaryDir saida;
    OpcoesEFD o = Opcoes(saida.path());
    o.arquivo = "morto.txt";
    o.usarTemporario = true;
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
      const rlimit semCore{0, 0}, tamanho{64, 64};
      setrlimit(RLIMIT_CORE, &semCore);
      setrlimit(RLIMIT_FSIZE, &tamanho);
      try {
        GeraEmpresa(cfg, fonte, o, 7);
      } catch (...) {
      }
      _exit(0);
    }
    int estado = 0;
    ASSERT_EQ(waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the run was not cut short";
    EXPECT_EQ(QDir(saida.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  }
  {
    // A company without CNPJ or state registration is refused before any
    // file is written.
    struct Caso {
      const char* cgc;
      const char* ie;
      const char* mensagem;
    } casos[] = {{"", "110042490114", "A empresa 7 está sem CNPJ no cadastro de empresas: o arquivo não foi gerado."},
                 {"12345678000195", " ",
                  "A empresa 7 está sem inscrição estadual no cadastro de empresas: o arquivo não foi gerado."}};
    for (const Caso& c : casos) {
      struct SemIdentificacao : SoEmpresa {
        QString cgc, ie;
        std::optional<EmpresaEFD> Empresa() override {
          auto e = SoEmpresa::Empresa();
          e->cgc = cgc;
          e->inscEstad = ie;
          return e;
        }
      } sem;
      sem.cgc = QString::fromLatin1(c.cgc);
      sem.ie = QString::fromLatin1(c.ie);
      ConfiguracaoEFD cfg;
      cfg.Configura({"0000", "0990", "9999"});
      OpcoesEFD o = Opcoes(pasta.path());
      o.arquivo = "sem.txt";
      try {
        GeraEmpresa(cfg, sem, o, 7);
        ADD_FAILURE() << "accepted: " << c.mensagem;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem));
      }
      EXPECT_FALSE(QFile::exists(pasta.filePath("sem.txt")));
    }
  }
  {
    // Inventory record of layout 105, and the temporary file gives the same bytes.
    ConfiguracaoEFD cfg;
    cfg.Configura({"0000", "H001", "H005", "H990", "9900"});
    OpcoesEFD o = Opcoes(pasta.path());
    o.inventario = QDate(2012, 12, 31);
    o.arquivo = "memoria.txt";
    const QString a = GeraEmpresa(cfg, fonte, o, 7).arquivo;
    o.arquivo = "temporario.txt";
    o.usarTemporario = true;
    o.tempos = true;
    const QString b = GeraEmpresa(cfg, fonte, o, 7).arquivo;
    EXPECT_EQ(LinhasDe(a), LinhasDe(b));
    EXPECT_TRUE(LinhasDe(a).contains("|H005|31122012|0|01|"));
    EXPECT_TRUE(QFile::exists(pasta.filePath("tempos_temporario.txt")));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(pasta.path()).entryList(QStringList{"*.tmp", "efd_*"}, QDir::Files | QDir::Hidden),
              QStringList());
  }
}

class EfdConfiguracao : public dvtest::DbTest {};

TEST_P(EfdConfiguracao, ReadsConfiguredBlocksAndRecordsOfTheIcmsFile) {
  db::Connection& c = Db();
  c.ExecSQL(
      "INSERT INTO TGFEFB (CODEMP, BLOCO, TIPO, GERARBLOCO) VALUES (1, '0', 0, 'S'), (1, 'C', 0, 'N'), "
      "(1, 'D', 1, 'S'), (2, '9', 0, 'S')");
  c.ExecSQL(
      "INSERT INTO TGFEFR (CODEMP, BLOCO, REGISTRO, TIPO, GERARREGISTRO, GERARENTRADA, GERARSAIDA) VALUES "
      "(1, '0', '0000', 0, 'S', 'N', 'N'), (1, 'C', 'C100', 0, 'S', 'S', 'N'), (1, 'C', 'C170', 0, 'N', 'S', 'S'), "
      "(1, 'D', 'D100', 1, 'S', 'S', 'S')");
  const ConfiguracaoEFD cfg = CarregaConfiguracao(c, 1);
  EXPECT_EQ(cfg.blocos, QSet<QString>({"0"}));
  EXPECT_EQ(QSet<QString>(cfg.registros.keyBegin(), cfg.registros.keyEnd()), QSet<QString>({"0000", "C100"}));
  EXPECT_TRUE(cfg.registros["C100"].entrada);
  EXPECT_FALSE(cfg.registros["C100"].saida);
}

INSTANTIATE_TEST_SUITE_P(Engines, EfdConfiguracao, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace geradorEFD_test
