// Block 0 of the digital fiscal book file over a source held in memory: a
// whole block against a hand-written file, and the rules of its records.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include "fiscal/efd/bloco0.h"
#include "platform/Exception.h"
#include "tests/support/Fixtures.h"

namespace bloco0_test {

using namespace efd;

QString U8(const char* t) { return QString::fromUtf8(t); }

class FonteMemoria : public FonteBloco0 {
 public:
  std::optional<EmpresaEFD> empresa;
  std::optional<ContadorEFD> contador;
  QHash<qint64, ParceiroEFD> parceiros;
  QHash<qint64, QVector<AlteracaoEFD>> alteracoes;
  QHash<qint64, CidadeEFD> cidades;
  QHash<qint64, QString> bairros;
  QHash<QString, QString> unidades;
  QHash<qint64, ProdutoEFD> produtos;
  QHash<qint64, DescricaoAnteriorEFD> descricoes;
  QHash<qint64, QString> observacoes;
  QHash<qint64, QPair<QString, QDate>> centros;
  QHash<QString, BemEFD> bens;

  std::optional<EmpresaEFD> Empresa() override { return empresa; }
  std::optional<ContadorEFD> Contador() override { return contador; }
  std::optional<ParceiroEFD> Parceiro(qint64 c) override {
    return parceiros.contains(c) ? std::optional(parceiros[c]) : std::nullopt;
  }
  QVector<AlteracaoEFD> AlteracoesParceiro(qint64 c, const QDate&, const QDate&) override { return alteracoes[c]; }
  std::optional<CidadeEFD> Cidade(qint64 c) override {
    return cidades.contains(c) ? std::optional(cidades[c]) : std::nullopt;
  }
  std::optional<QString> Endereco(qint64) override { return std::nullopt; }
  std::optional<QString> Bairro(qint64 c) override {
    return bairros.contains(c) ? std::optional(bairros[c]) : std::nullopt;
  }
  std::optional<QString> Unidade(const QString& u) override {
    return unidades.contains(u) ? std::optional(unidades[u]) : std::nullopt;
  }
  std::optional<ProdutoEFD> Produto(qint64 c) override {
    return produtos.contains(c) ? std::optional(produtos[c]) : std::nullopt;
  }
  std::optional<DescricaoAnteriorEFD> DescricaoAnterior(qint64 c, const QDate&, const QDate&) override {
    return descricoes.contains(c) ? std::optional(descricoes[c]) : std::nullopt;
  }
  num::Decimal AliquotaConsumidor(const ProdutoEFD&) override { return num::Decimal::Inteiro(17); }
  std::optional<QPair<QString, QString>> Natureza(qint64, const QDate&) override { return std::nullopt; }
  std::optional<QString> Observacao(qint64 c) override {
    return observacoes.contains(c) ? std::optional(observacoes[c]) : std::nullopt;
  }
  QVector<ContaEFD> Conta(qint64, const QDate&, const QDate&) override { return {}; }
  std::optional<QPair<QString, QDate>> CentroCusto(qint64 c, const QDate&, const QDate&) override {
    return centros.contains(c) ? std::optional(centros[c]) : std::nullopt;
  }
  std::optional<BemEFD> Bem(qint64, const QString& codbem, const QDate&) override {
    return bens.contains(codbem) ? std::optional(bens[codbem]) : std::nullopt;
  }
};

// The company of the hand-written file (its registration stored with dots,
// its phone with the long-distance zeros, the accountant's without them):
// one partner whose name and district changed in July (and whose
// registration was "ISENTO" before), one product.
FonteMemoria Exemplo() {
  FonteMemoria f;
  EmpresaEFD e;
  e.razaoSocial = "Empresa Teste Ltda";
  e.cgc = "12345678000195";
  e.uf = "SP";
  e.inscEstad = "110.042.490.114";
  e.codMunFis = 3550308;
  e.inscMun = "123";
  e.perfil = "A";
  e.tipoAtividade = "1";
  e.nomeFantasia = QStringLiteral("Têxtil");
  e.cep = "1310100";
  e.tipoEnd = "Av";
  e.nomeEnd = "Paulista";
  e.numEnd = "1000";
  e.nomeBai = "Bela Vista";
  e.telefone = "001132345678";
  e.email = "a@b.com";
  e.inscricoes = {{"SP", "110042490114"}};
  f.empresa = e;
  ContadorEFD c;
  c.nome = "Joao Contador";
  c.cpf = "123456789";
  c.crc = "SP1234";
  c.telefone = "1133334444";
  c.email = "c@d.com";
  c.codMunFis = 3550308;
  f.contador = c;
  ParceiroEFD p;
  p.codparc = 5;
  p.razaoSocial = "Cliente | Um";
  p.tipPessoa = "J";
  p.cgcCpf = "1234567000100";
  p.identInscEstad = "Isento";
  p.codMunFis = 3304557;
  p.codPaisFis = 1058;
  p.codPais = 1;
  p.tipoEnd = "R";
  p.nomeEnd = "Direita";
  p.numEnd = "10";
  p.complemento = "sala 2";
  p.nomeBai = "Centro";
  f.parceiros[5] = p;
  f.alteracoes[5] = {{"CODBAI", QDateTime(QDate(2012, 7, 15), QTime(10, 0)), QStringLiteral("7"), "8"},
                     {"IDENTINSCESTAD", QDateTime(QDate(2012, 7, 16), QTime(9, 0)), QStringLiteral("ISENTO"), ""},
                     {"NUMEND", QDateTime(QDate(2012, 7, 17), QTime(9, 0)), std::nullopt, ""},
                     {"RAZAOSOCIAL", QDateTime(QDate(2012, 7, 20), QTime(23, 59)), QStringLiteral("Cliente Antigo"), ""}};
  f.bairros[7] = "Vila Nova";
  f.unidades["UN"] = "Unidade";
  ProdutoEFD pr;
  pr.codprod = 10;
  pr.descrprod = "Produto A ";
  pr.codvol = "UN";
  pr.usoprod = "R";
  pr.ncm = "12345678";
  pr.codGenero = 12;
  pr.aliqProduto = num::Decimal::Inteiro(18);
  f.produtos[10] = pr;
  return f;
}

const QStringList kRegistros{"0000", "0001", "0005", "0100", "0150", "0175", "0190",
                             "0200", "0990", "9001", "9900", "9990", "9999"};

OpcoesBloco0 Julho() {
  OpcoesBloco0 o;
  o.inicio = QDate(2012, 7, 1);
  o.fim = QDate(2012, 7, 31);
  o.codPaisBrasil = 1;
  return o;
}

QByteArray Le(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

TEST(EfdCore, Block0AndBlock9MatchGoldenFile) {
  FonteMemoria f = Exemplo();
  ConfiguracaoEFD cfg;
  cfg.Configura(kRegistros);
  EscritorEFD w(cfg, IndiceVersao(QDate(2012, 7, 1)));
  w.IncluiParticipante(6);  // no longer exists: an error line
  w.IncluiParticipante(5);
  w.IncluiProduto(10, "A1");
  Bloco0(w, f, Julho()).Gera();
  w.GeraBloco9();
  QTemporaryDir pasta;
  const QString caminho = pasta.filePath("efd007.txt");
  w.GravaArquivo(caminho);
  const QString golden = dvtest::PastaFixtures() + "/efd/bloco0_bloco9.txt";
  EXPECT_EQ(Le(caminho), Le(golden));
  EXPECT_EQ(Le(caminho + ".erro"), Le(golden + ".erro"));
}

// The lines of block 0 for one configuration and source.
QStringList Bloco(FonteMemoria& f, const QStringList& regs, OpcoesBloco0 o = Julho(), int versao = 5) {
  ConfiguracaoEFD cfg;
  cfg.Configura(regs);
  EscritorEFD w(cfg, versao);
  for (qint64 c : f.parceiros.keys()) w.IncluiParticipante(c);
  for (qint64 c : f.produtos.keys()) w.IncluiProduto(c, "I" + QString::number(c));
  for (qint64 c : f.observacoes.keys()) w.IncluiObservacao(c);
  for (qint64 c : f.centros.keys()) w.IncluiCentroCusto(c);
  w.IncluiCentroCusto(99);
  Bloco0(w, f, o).Gera();
  return w.Linhas();
}

TEST(EfdCore, Block0WithoutOpeningRecordHoldsOnly0000And0990) {
  FonteMemoria f = Exemplo();
  const QStringList l = Bloco(f, {"0000", "0005", "0150", "0990"});
  ASSERT_EQ(l.size(), 2);
  EXPECT_TRUE(l[0].startsWith("|0000|006|"));
  EXPECT_EQ(l[1], "|0990|2|");
  // Without 0000 configured there is no block 0 at all.
  EXPECT_TRUE(Bloco(f, {"0001", "0990"}).isEmpty());
}

TEST(EfdCore, PartnerDocumentsAndRegistration) {
  struct Caso {
    const char* nome;
    QString tipPessoa, ie, classificms;
    qint64 codPais;
    bool modeloExportacao;
    const char* documentos;  // CNPJ|CPF|IE
  };
  const Caso casos[] = {
      {"estrangeiro", "J", "123", "", 105, false, "||"},
      {"isento", "J", "Isento", "", 1, false, "01234567000100||"},
      {"isento no modelo de exportacao", "J", "Isento", "", 1, true, "01234567000100||Isento"},
      {"produtor rural", "F", "123.456", "P", 1, false, "|01234567000|123456"},
      {"pessoa fisica", "F", "123.456", "C", 1, false, "|01234567000|"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    FonteMemoria f = Exemplo();
    f.alteracoes.clear();
    ParceiroEFD& p = f.parceiros[5];
    p.tipPessoa = c.tipPessoa;
    p.cgcCpf = c.tipPessoa == "F" ? "1234567000" : "1234567000100";
    p.identInscEstad = c.ie;
    p.classificms = c.classificms;
    p.codPais = c.codPais;
    OpcoesBloco0 o = Julho();
    o.modeloExportacaoIsento = c.modeloExportacao;
    const QStringList l = Bloco(f, {"0000", "0001", "0150"}, o);
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[2].section('|', 5, 7), c.documentos);
  }
  // With no country of Brazil set, every partner is Brazilian.
  FonteMemoria f = Exemplo();
  f.parceiros[5].codPais = 105;
  OpcoesBloco0 o = Julho();
  o.codPaisBrasil = 0;
  EXPECT_EQ(Bloco(f, {"0000", "0001", "0150"}, o)[2].section('|', 5, 5), "01234567000100");
}

TEST(EfdCore, AccountantWithoutCpfStopsTheRun) {
  FonteMemoria f = Exemplo();
  f.contador->cpf = "";
  f.contador->tipPessoa = "J";
  try {
    Bloco(f, {"0000", "0001", "0100"});
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "CPF do contador deve ser informado.");
  }
  // A person as the accountant partner lends its CPF; no phone and no fax
  // leave their fields empty.
  f.contador->tipPessoa = "F";
  f.contador->cgcCpf = "987";
  f.contador->telefone = "";
  for (int versao : {4, 5}) {
    const QString l = Bloco(f, {"0000", "0001", "0100"}, Julho(), versao)[2];
    EXPECT_EQ(l.section('|', 3, 3), "00000000987");
    EXPECT_EQ(l.section('|', 11, 12), "|");
  }
}

// Layout 006: each required field of block 0 written empty is a line of the
// error listing naming the record, whose record it is and the field; the
// registration is its digits.
TEST(EfdCore, RequiredFieldsLeftEmptyAreListed) {
  FonteMemoria f = Exemplo();
  f.parceiros[5].razaoSocial = " ";
  f.parceiros[5].tipoEnd.clear();
  f.parceiros[5].nomeEnd.clear();
  f.parceiros[5].identInscEstad = "123.456.789.012";
  f.empresa->nomeBai.clear();
  ConfiguracaoEFD cfg;
  cfg.Configura({"0000", "0001", "0005", "0150"});
  for (int versao : {4, 5}) {
    SCOPED_TRACE(versao);
    EscritorEFD w(cfg, versao);
    w.IncluiParticipante(5);
    Bloco0(w, f, Julho()).Gera();
    const QStringList l = w.Linhas();
    ASSERT_GE(l.size(), 4);
    EXPECT_EQ(l[3].section('|', 1, 9), "0150|000000005||01058|01234567000100||123456789012|3304557|");
    if (versao == 4) {
      EXPECT_FALSE(w.TemErros());
      continue;
    }
    EXPECT_EQ(w.ListagemErros().mid(3),
              (QStringList{U8("REGISTRO: 0005    ORIGEM: Empresa    MENSAGEM: Campo obrigatório BAIRRO em branco."),
                           U8("REGISTRO: 0150    ORIGEM: Parceiro 5    MENSAGEM: Campo obrigatório NOME em branco."),
                           U8("REGISTRO: 0150    ORIGEM: Parceiro 5    MENSAGEM: Campo obrigatório END em branco.")}));
  }
}

TEST(EfdCore, ItemRecordsByVersion) {
  FonteMemoria f = Exemplo();
  f.descricoes[10] = {"Produto velho", QDateTime(QDate(2012, 5, 2), QTime(8, 0)),
                      QDateTime(QDate(2012, 7, 3), QTime(8, 0))};
  f.produtos[10].codAnp = 320102001;
  f.produtos[10].codExNcmIpi = 2;
  f.produtos[10].usoprodEmpresa = "S";
  f.produtos[10].codLst = "14.01";
  f.produtos[10].aliqProduto.reset();
  f.produtos[11] = f.produtos[10];
  f.produtos[11].codprod = 11;
  f.produtos[11].codExNcmIpi = 0;
  f.produtos[11].codGenero.reset();
  f.produtos[11].tipGtinNfe = 1;
  f.descricoes.remove(11);
  f.produtos[11].codAnp = 0;
  const QStringList regs{"0000", "0001", "0200", "0205", "0206"};
  const QStringList v1 = Bloco(f, regs, Julho(), 1);
  const QStringList v2 = Bloco(f, regs, Julho(), 2);
  ASSERT_EQ(v1.size(), 6);
  EXPECT_EQ(v1[2], "|0200|I10|Produto A|||UN|09|12345678|2|12|1401|17,00|");
  EXPECT_EQ(v1[3], "|0205|Produto velho|02052012|03072012|");
  EXPECT_EQ(v2[3], "|0205|Produto velho|02052012|03072012||");
  EXPECT_EQ(v1[4], "|0206|320102001|");
  // No exception code on either side: EX_IPI stays empty.
  EXPECT_EQ(v1[5], "|0200|I11|Produto A|11||UN|09|12345678|||1401|17,00|");
}

TEST(EfdCore, CodesSortedAsTextAndUnknownCostCentre) {
  FonteMemoria f = Exemplo();
  f.observacoes[9] = "nove\r\n";
  f.observacoes[10] = "dez";
  f.centros[3] = {"Vendas", QDate(2012, 1, 2)};
  const QStringList l = Bloco(f, {"0000", "0001", "0460", "0600"});
  EXPECT_EQ(l.mid(2), QStringList({"|0460|10|dez|", "|0460|9|nove|", "|0600|02012012|3|Vendas|"}));
}

TEST(EfdCore, AssetsWithTheirUseAndAccounts) {
  FonteMemoria f = Exemplo();
  BemEFD a;
  a.codprod = 50;
  a.codbem = "A";
  a.descrbem = "Torno\r\nmecanico ";
  a.qtdMesesCiap = 48;
  a.codcencus = 3;
  a.descrUtilBem = "Usinagem";
  a.vidaUtil = 10;
  BemEFD b = a;
  b.codbem = "B";
  b.descrbem = "";
  b.descrabrev = " ";
  b.descrUtilBem = "";
  f.bens["A"] = a;
  f.bens["B"] = b;
  f.centros[3] = {"Fabrica", QDate(2012, 1, 2)};
  ConfiguracaoEFD cfg;
  cfg.Configura({"0000", "0001", "0300", "0305", "0600"});
  EscritorEFD w(cfg, 5);
  w.IncluiBem("B", 50);
  w.IncluiBem("A", 50);
  Bloco0(w, f, Julho()).Gera();
  EXPECT_EQ(w.Linhas().mid(2), QStringList({"|0300|A|1|Tornomecanico|||48|", "|0305|3|Usinagem|10|",
                                             "|0300|B|1|IMOBILIZADO|||48|", "|0305|3|IMOBILIZADO|10|",
                                             "|0600|02012012|3|Fabrica|"}));
  // The product without an account is listed once.
  EXPECT_EQ(w.ListagemErros().mid(3),
            QStringList({U8("REGISTRO: 0300    MENSAGEM: \"Conta contábil 1\" do Produto 50 não preenchida.")}));
  EXPECT_EQ(w.Contador("0300"), 2);
  EXPECT_EQ(w.Contador("0305"), 2);
}

TEST(EfdCore, TipoItemCodes) {
  const QPair<const char*, int> casos[] = {{"R", 0}, {"M", 1}, {"E", 2}, {"P", 3}, {"V", 4}, {"1", 5},
                                           {"2", 6}, {"C", 7}, {"I", 8}, {"S", 9}, {"O", 10}, {"", 99},
                                           {"X", 99}, {"RM", 99}};
  for (const auto& [uso, tipo] : casos) EXPECT_EQ(TipoItem(uso), tipo) << uso;
}

}  // namespace bloco0_test
