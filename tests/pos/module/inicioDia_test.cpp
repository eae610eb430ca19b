// The point of sale's start over the simulated printer and a database (both
// engines): printer registration, grand total, the signed file list, the
// document records of a coupon's closing; the retry bounds, the monthly
// readings, the clock rule, file signing and the retail helpers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include "base/rotinas.h"
#include "platform/os/DateTime.h"
#include "platform/os/IniFile.h"
#include "base/servicos/IDmCancelNota.h"
#include "base/servicos/IDmEcfVex.h"
#include "base/servicos/RelTrocoCartao.h"
#include "base/servicos/ValidaCaixaComEcf.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "pos/module/dmAssinaturaDigital.h"
#include "pos/module/dmEcfPonto.h"
#include "pos/module/dmEcfVexPDV.h"
#include "pos/module/forms/frmChaveAplicativo.h"
#include "pos/paf/senhaEAD.h"
#include "pos/retail/dmNotas.h"
#include "pos/tef/mensagemTEF.h"
#include "tests/base/DmTSITest.h"
#include "tests/pos/PdvTeste.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace inicioDia_test {

using dvtest::MensagemDe;
using dvtest_pdv::EstacaoPdv;

dispositivos::TEcfSimulado& Simulador() { return dispositivos::TEcfSimulado::Padrao(); }

// Whether openssl accepts the file's last line as the signature of the
// lines before it, with the fixtures' public key.
bool AssinaturaConfere(const QString& arquivo, const QString& pasta,
                       const QString& chavePublica = dvtest_pdv::Fixture("chavepub.pem")) {
  const QStringList linhas = os::ReadTextLines(arquivo);
  if (linhas.isEmpty() || !linhas.last().startsWith(QLatin1String("EAD"))) return false;
  os::WriteTextLines(pasta + QStringLiteral("/conteudo.txt"), linhas.mid(0, linhas.size() - 1));
  QFile sig(pasta + QStringLiteral("/assinatura.bin"));
  sig.open(QIODevice::WriteOnly);
  sig.write(QByteArray::fromHex(linhas.last().mid(3).toLatin1()));
  sig.close();
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-md5"), QStringLiteral("-verify"),
                                            chavePublica, QStringLiteral("-signature"),
                                            pasta + QStringLiteral("/assinatura.bin"), pasta + QStringLiteral("/conteudo.txt")});
  openssl.waitForFinished();
  return openssl.exitCode() == 0 && openssl.readAllStandardOutput().contains("Verified OK");
}

// A card payment that approves at once and leaves its receipt.
class CartaoRoteiro : public ICartaoPdv {
 public:
  explicit CartaoRoteiro(QString pasta) : pasta_(std::move(pasta)) {}
  bool Transacao(TEcfPagamento& p, QStringList&) override {
    os::WriteTextLines(pasta_ + QStringLiteral("/COMPROVANTE.") + IntToStrZero(p.Sequencia, 3),
                       {QStringLiteral("COMPROVANTE DE TESTE"), QStringLiteral("VALOR APROVADO")});
    return true;
  }
  void Confirma() override { ++confirmadas; }
  void Desfaz() override {}
  int confirmadas = 0;

 private:
  QString pasta_;
};

class InicioDia : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    ASSERT_TRUE(pasta.isValid());
    estacao = std::make_unique<EstacaoPdv>(pasta.path());
    pos::RegistraModuloEcf();
    dm->UsaECF = true;
  }
  void TearDown() override {
    RegistraDmEcfVex({});
    RegistroDmPAF::Registra({});
    RegistraServicoCaixaEcf({});
    estacao.reset();
    DmTSITest::TearDown();
  }
  QVariant Valor(const QString& s) { return dm->dba.SelectValue(s); }
  void Sql(const QString& s) { dm->dba.ExecSQL(s); }
  QTemporaryDir pasta;
  std::unique_ptr<EstacaoPdv> estacao;
};

TEST_P(InicioDia, PegaDmEcfRegistraAImpressoraEAssinaAListaDeArquivos) {
  EstacaoPdv::Cadastra(dm->dba);
  tef::RegistroMensagemTEF().clear();
  Simulador().GrandeTotal = *num::Decimal::DeTexto(QStringLiteral("1234.56"));
  auto* ecf = dynamic_cast<TdmEcfVexPDV*>(dm->PegaDmEcf());
  ASSERT_NE(ecf, nullptr) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(dm->PegaDmEcf(), ecf);
  EXPECT_EQ(ecf->CodMaquina, 1);
  EXPECT_EQ(ecf->NroCaixa, 3);
  // A stored 0 takes the printer's total.
  EXPECT_EQ(Valor(QStringLiteral("SELECT VLRGRANDETOTAL FROM TGFMAQ WHERE CODMAQ = 1")).toDouble(), 1234.56);

  // The list as worked out by hand, then the signature line openssl accepts.
  const QString arquivo = pasta.filePath(QStringLiteral("MD5_PAF.TXT"));
  const QStringList linhas = os::ReadTextLines(arquivo);
  ASSERT_EQ(linhas.size(), 6);
  EXPECT_EQ(linhas.mid(0, 5), os::ReadTextLines(dvtest_pdv::Fixture("MD5_PAF.TXT")));
  EXPECT_EQ(linhas.last().size(), 3 + 256);
  EXPECT_TRUE(AssinaturaConfere(arquivo, pasta.path()));
  EXPECT_EQ(Valor(QStringLiteral("SELECT MD5TXT FROM TGFPAF")).toString(), MD5Arquivo(arquivo).toUpper());
  EXPECT_EQ(Valor(QStringLiteral("SELECT MD5 FROM TGFPAF")).toString(),
            MD5Arquivo(QCoreApplication::applicationFilePath()).toUpper());
  EXPECT_FALSE(Valor(QStringLiteral("SELECT MD5PAF FROM TGFPAF")).toString().isEmpty());

  // No message without certification; with it, 7 seconds in the floating
  // window.
  EXPECT_FALSE(tef::RegistroMensagemTEF().join(QLatin1Char('|')).contains(QStringLiteral("MD5_PAF.TXT")));
  ecf->GeraListaMD5(true);
  EXPECT_TRUE(tef::RegistroMensagemTEF().join(QLatin1Char('|')).contains(QStringLiteral("tempo:7:500")));
  EXPECT_TRUE(tef::RegistroMensagemTEF().join(QLatin1Char('|')).contains(
      QStringLiteral("Arquivo texto (MD5_PAF.TXT), que contém a lista de arquivos executáveis e seus respectivos "
                     "códigosMD-5 do PAF-ECF foi criado em:\n")));

  // Signing again changes nothing.
  const QStringList assinado = os::ReadTextLines(arquivo);
  ecf->AssinaArquivoEAD(arquivo);
  EXPECT_EQ(os::ReadTextLines(arquivo), assinado);
}

TEST_P(InicioDia, FecharCupomRegistraPagamentosVendaEComprovante) {
  EstacaoPdv::Cadastra(dm->dba);
  // A printer with memory of fiscal documents (MFD): it counts the linked
  // receipts.
  QDir().mkpath(pasta.filePath(QStringLiteral("ecf")));
  os::IniMemory ini(pasta.filePath(QStringLiteral("ecf/BEMAFI32.INI")));
  ini.WriteString(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("1"));
  ini.WriteString(QStringLiteral("Sistema"), QStringLiteral("Path"), pasta.filePath(QStringLiteral("ecf")));
  ini.Save();
  Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'IMPFISCALTRUNCA'"));
  Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'CERTIFICACAOPAF'"));
  auto* ecf = dynamic_cast<TdmEcfVexPDV*>(dm->PegaDmEcf());
  ASSERT_NE(ecf, nullptr) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  auto* cartao = new CartaoRoteiro(ecf->PastaTEF);
  ecf->Cartao.reset(cartao);
  ecf->TipoTEF = 1;
  ecf->NuNotaAtual = 55;
  ecf->Driver().AbreCupom(QString(), QString(), QString());
  TEcfItem item;
  item.Codigo = QStringLiteral("1");
  item.Descricao = QStringLiteral("ARROZ");
  item.Unidade = QStringLiteral("UN");
  item.Quantidade = num::Decimal::Inteiro(1);
  item.ValorUnitario = num::Decimal::Inteiro(15);
  item.Aliquota = num::Decimal::Inteiro(18);
  ecf->VendeItem(item);
  TEcfPagamentos pagamentos;
  auto pagamento = [&](int seq, const char* forma, int valor, quint8 tef) {
    auto p = std::make_unique<TEcfPagamento>();
    p->Sequencia = seq;
    p->Descricao = QLatin1String(forma);
    p->Valor = num::Decimal::Inteiro(valor);
    p->TipoTEF = tef;
    pagamentos.Adiciona(std::move(p));
  };
  pagamento(1, "Dinheiro", 10, 0);
  pagamento(2, "Cartao", 5, 3);
  ecf->fecharCupom(false, pagamentos, true, true, num::Decimal(), {QStringLiteral("OBRIGADO")}, QDateTime::currentDateTime(),
                   QStringLiteral("CAIXA"));
  EXPECT_EQ(cartao->confirmadas, 1);
  QStringList tipos;
  for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral("SELECT TIPDOC FROM TGFDEE ORDER BY NUDOCECF"))) tipos << v.toString();
  EXPECT_EQ(tipos, (QStringList{QStringLiteral("MP"), QStringLiteral("MP"), QStringLiteral("RV"), QStringLiteral("CC")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT DESCRFORMAPAGTO FROM TGFDEE WHERE TIPDOC = 'MP' AND VLRPAGO = 10")).toString(),
            QStringLiteral("Dinheiro"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDEE WHERE NUNOTA = 55 AND CODMAQ = 1")).toInt(), 3);
  EXPECT_GT(Valor(QStringLiteral("SELECT NUMCDCDOC FROM TGFDEE WHERE TIPDOC = 'CC'")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'NUMREGDEE'")).toInt(), 4);
  // The receipt files are gone once printed.
  EXPECT_TRUE(QDir(ecf->PastaTEF).entryList({QStringLiteral("COMPROVANTE.*")}, QDir::Files).isEmpty());
}

TEST_P(InicioDia, RegistroPorSerie) {
  // The emulator's serial is found only in the company of the coupon model.
  Simulador().NumeroSerie = QStringLiteral("EMULADOR");
  EstacaoPdv::Cadastra(dm->dba, QStringLiteral("EMULADOR"), 2);
  Sql(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA) "
                     "VALUES (900, 1, 10, '2026-01-01 00:00:00', 3)"));
  Sql(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 900 WHERE CHAVE = 'MODELOCUPOM'"));
  TdmEcfVexPDV ecf(*dm);
  EXPECT_EQ(MensagemDe([&] { ecf.DataModuleCreate(); }),
            QStringLiteral("O número de série ( EMULADOR ) não se encontra no cadastro de ECF para a empresa ( 1 )."));
  Sql(QStringLiteral("UPDATE TGFMAQ SET CODEMP = 1"));
  TdmEcfVexPDV ecf2(*dm);
  ecf2.DataModuleCreate();
  EXPECT_EQ(ecf2.CodEmp, 1);
  // Any other serial in any company; an unknown one is refused.
  Simulador().NumeroSerie = QStringLiteral("BE0000000000000000X1");
  TdmEcfVexPDV ecf3(*dm);
  EXPECT_EQ(MensagemDe([&] { ecf3.DataModuleCreate(); }),
            QStringLiteral("O número de série ( 00000000000000X1 ) não se encontra no cadastro de ECF"));
}

TEST_P(InicioDia, GrandeTotalNaPartida) {
  struct Caso {
    const char* gravado;
    const char* cupomAberto;
    const char* esperado;
    bool aviso;
  };
  // 0 is replaced whatever CUPOMABERTO says; equal stores nothing; a
  // different total with no coupon open is shown and kept.
  const QList<Caso> casos{{"0", "N", "500", false}, {"500", "N", "500", false}, {"321", "N", "321", true},
                          {"321", "S", "500", false}};
  for (const Caso& c : casos) {
    Sql(QStringLiteral("DELETE FROM TGFMAQ"));
    Sql(QStringLiteral("DELETE FROM TGFPAF"));
    EstacaoPdv::Cadastra(dm->dba, EstacaoPdv::kSerie, 1, c.gravado);
    Sql(QStringLiteral("UPDATE TGFMAQ SET CUPOMABERTO = '%1'").arg(QLatin1String(c.cupomAberto)));
    Simulador().GrandeTotal = num::Decimal::Inteiro(500);
    script.script.shown.clear();
    TdmEcfVexPDV ecf(*dm);
    ecf.DataModuleCreate();
    EXPECT_EQ(Valor(QStringLiteral("SELECT VLRGRANDETOTAL FROM TGFMAQ")).toDouble(), QString::fromLatin1(c.esperado).toDouble())
        << c.gravado << c.cupomAberto;
    const bool avisou = script.script.Texts().join(QLatin1Char('|')).contains(QStringLiteral("difere do gravado"));
    EXPECT_EQ(avisou, c.aviso) << c.gravado << c.cupomAberto;
  }
}

TEST(InicioDiaRegras, TextosDeArredondamento) {
  EXPECT_EQ(TdmEcfVexPDV::TextoArredondamento(false, false), QStringLiteral("A impressora está truncando e o Sistema está arredondando!"));
  EXPECT_EQ(TdmEcfVexPDV::TextoArredondamento(true, true), QStringLiteral("A impressora está arredondando e o Sistema está truncando!"));
  EXPECT_EQ(TdmEcfVexPDV::TextoArredondamento(true, false), QString());
  EXPECT_EQ(TdmEcfVexPDV::TextoArredondamento(false, true), QString());
}

// The base module over the simulated printer, without the database.
class ModuloBase : public ::testing::Test {
 protected:
  class Modulo : public TdmEcfPadrao {
   public:
    using TdmEcfPadrao::AteConseguir;
  };
  void SetUp() override {
    ASSERT_TRUE(pasta.isValid());
    estacao = std::make_unique<EstacaoPdv>(pasta.path());
    TEcfParams params;
    params.Marca = 1;
    ecf.CarregaECF(params);
  }
  QTemporaryDir pasta;
  std::unique_ptr<EstacaoPdv> estacao;
  ui::ScopedScript script;
  Modulo ecf;
};

TEST_F(ModuloBase, TentativasLimitadasAntesDePerguntar) {
  int chamadas = 0;
  script.script.Push(ui::mrYes);
  script.script.Push(ui::mrNo);
  EXPECT_FALSE(ecf.AteConseguir([&] {
    ++chamadas;
    return false;
  }));
  // Three attempts, the question (Yes), three more, the question (No).
  EXPECT_EQ(chamadas, 6);
  EXPECT_EQ(script.script.shown.size(), 2u);
  EXPECT_EQ(script.script.shown.front().text,
            QStringLiteral("A impressora fiscal não está respondendo.\r\n\r\nDeseja tentar novamente ?"));
  EXPECT_TRUE(ecf.Interrompido);
  chamadas = 0;
  EXPECT_TRUE(ecf.AteConseguir([&] { return ++chamadas == 2; }));
  EXPECT_EQ(script.script.shown.size(), 2u);
}

TEST_F(ModuloBase, DesistirDaImpressoraNoPagamentoDesfazOCartao) {
  struct Cartao : CartaoRoteiro {
    using CartaoRoteiro::CartaoRoteiro;
    void Desfaz() override { ++desfeitas; }
    int desfeitas = 0;
  };
  auto* cartao = new Cartao(ecf.PastaTEF);
  ecf.Cartao.reset(cartao);
  ecf.TipoTEF = 1;
  ecf.Driver().AbreCupom(QString(), QString(), QString());
  TEcfItem item;
  item.Codigo = QStringLiteral("1");
  item.Descricao = QStringLiteral("ARROZ");
  item.Unidade = QStringLiteral("UN");
  item.Quantidade = num::Decimal::Inteiro(1);
  item.ValorUnitario = num::Decimal::Inteiro(15);
  item.Aliquota = num::Decimal::Inteiro(18);
  ecf.VendeItem(item);
  TEcfPagamentos pagamentos;
  for (int seq : {1, 2}) {
    auto p = std::make_unique<TEcfPagamento>();
    p->Sequencia = seq;
    p->Descricao = seq == 1 ? QStringLiteral("Dinheiro") : QStringLiteral("Cartao");
    p->Valor = num::Decimal::Inteiro(seq == 1 ? 10 : 5);
    p->TipoTEF = seq == 1 ? 0 : 3;
    pagamentos.Adiciona(std::move(p));
  }
  // The printer goes silent at the payments and the operator gives up.
  Simulador().Programa(QStringLiteral("EfetuaFormaPagamento"), -6);
  script.script.Push(ui::mrNo);
  EXPECT_THROW(ecf.fecharCupom(false, pagamentos, true, true, num::Decimal(), {}, QDateTime::currentDateTime(), QString()),
               EAbort);
  EXPECT_EQ(cartao->confirmadas, 0);
  EXPECT_GE(cartao->desfeitas, 1);
  // Only the question was shown, and the receipt was thrown away.
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.shown.front().text,
            QStringLiteral("A impressora fiscal não está respondendo.\r\n\r\nDeseja tentar novamente ?"));
  EXPECT_TRUE(QDir(ecf.PastaTEF).entryList({QStringLiteral("COMPROVANTE.*")}, QDir::Files).isEmpty());
}

TEST_F(ModuloBase, LeiturasMensaisQueFaltam) {
  struct Caso {
    QDate ultima, hoje;
    QStringList inicios;
  };
  const QList<Caso> casos{
      {QDate(2025, 12, 10), QDate(2026, 1, 5), {QStringLiteral("01/12/2025")}},
      {QDate(2026, 1, 2), QDate(2026, 1, 20), {}},
      {QDate(2025, 10, 31), QDate(2026, 1, 5),
       {QStringLiteral("01/10/2025"), QStringLiteral("01/11/2025"), QStringLiteral("01/12/2025")}},
  };
  for (const Caso& c : casos) {
    Simulador().Chamadas.clear();
    ecf.DataUltimaLMF = QDateTime(c.ultima, QTime(9, 0));
    QList<QDateTime> gravadas;
    ecf.OnDataUltimaLMFChange = [&](const QDateTime& d) { gravadas << d; };
    ecf.EmiteLMFMensal(c.hoje);
    QStringList inicios;
    for (const auto& ch : Simulador().Chamadas)
      if (ch.funcao.contains(QLatin1String("LeituraMemoriaFiscalData"))) inicios << ch.textos.value(0);
    EXPECT_EQ(inicios, c.inicios) << c.ultima.toString().toStdString();
    EXPECT_EQ(gravadas.size(), c.inicios.size());
    if (!c.inicios.isEmpty()) EXPECT_EQ(ecf.DataUltimaLMF.date(), c.hoje);
  }
}

TEST_F(ModuloBase, RelogioDaImpressora) {
  const QDateTime micro(QDate(2026, 3, 10), QTime(10, 0, 0));
  Simulador().DataHora = micro.addSecs(59 * 60);
  EXPECT_EQ(ecf.VerificaDataHoraImpressora(micro), micro.addSecs(59 * 60));
  Simulador().DataHora = micro.addSecs(59 * 60 + 1);
  EXPECT_TRUE(MensagemDe([&] { ecf.VerificaDataHoraImpressora(micro); })
                  .startsWith(QStringLiteral("Há uma diferença entre a hora do micro e a hora da impressora.")));
  Simulador().DataHora = micro.addDays(1);
  EXPECT_EQ(MensagemDe([&] { ecf.VerificaDataHoraImpressora(micro); }),
            QStringLiteral("Há uma diferença entre a data do micro e a data da impressora.\r\n\r\n"
                           "Não é permitido emitir cupom com diferença de data.\r\n"
                           "Data do micro........: 10/03/26\r\nData da impressora.: 11/03/26"));
}

TEST(Assinatura, PrecisaAssinatura) {
  QTemporaryDir pasta;
  struct Caso {
    const char* conteudo;
    bool precisa;
  };
  const QList<Caso> casos{{"A\r\nEAD0123\r\n", false}, {"A\r\nEAD", false},  {"A\r\nEAD0123\r\n\r\n", true},
                          {"A\r\nB\r\n", true},         {"", true},           {"A\r\n ead\r\n", true}};
  const QString arquivo = pasta.filePath(QStringLiteral("f.txt"));
  for (const Caso& c : casos) {
    QFile f(arquivo);
    f.open(QIODevice::WriteOnly);
    f.write(c.conteudo);
    f.close();
    EXPECT_EQ(ead::PrecisaAssinatura(arquivo), c.precisa) << c.conteudo;
  }
  EXPECT_FALSE(ead::PrecisaAssinatura(pasta.filePath(QStringLiteral("falta.txt"))));
}

TEST(Assinatura, ArquivoSemQuebraFinalEChaveErrada) {
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("r.txt"));
  QFile f(arquivo);
  f.open(QIODevice::WriteOnly);
  f.write("R01XYZ\r\nR02ABC");
  f.close();
  const QString pub = dvtest_pdv::LeFixture("chavepub.pem"), priv = dvtest_pdv::LeFixture("chavepriv.txt");
  EXPECT_EQ(MensagemDe([&] { ead::AssinaArquivo(arquivo, QStringLiteral("outra senha"), pub, priv); }),
            QStringLiteral("Chave privada do aplicativo inválida."));
  ead::AssinaArquivo(arquivo, QStringLiteral("senha de teste"), pub, priv);
  const QStringList linhas = os::ReadTextLines(arquivo);
  ASSERT_EQ(linhas.size(), 3);
  EXPECT_EQ(linhas.mid(0, 2), (QStringList{QStringLiteral("R01XYZ"), QStringLiteral("R02ABC")}));
  EXPECT_TRUE(AssinaturaConfere(arquivo, pasta.path()));
  // Signing signs what it is given: the file with its line gets another.
  ead::AssinaArquivo(arquivo, QStringLiteral("senha de teste"), pub, priv);
  EXPECT_EQ(os::ReadTextLines(arquivo).size(), 4);
}

TEST_P(InicioDia, SenhaDaChave) {
  // The station file must be the owner's alone.
  QFile::setPermissions(pasta.filePath(QStringLiteral("paf-chave.txt")),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  EXPECT_TRUE(MensagemDe([&] { ead::SenhaChave(*dm); }).startsWith(QStringLiteral("O arquivo da chave de encriptação")));
  QFile::setPermissions(pasta.filePath(QStringLiteral("paf-chave.txt")), QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(ead::SenhaChave(*dm), QStringLiteral("senha de teste"));
  // The parameter only when the installation asks for it, unscrambled.
  Sql(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('DV_PAFCHAVEBCO', 0, 'L', 'S')"));
  EXPECT_EQ(MensagemDe([&] { ead::SenhaChave(*dm); }), QStringLiteral("Chave de encripatação não definida"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET TEXTO = :T WHERE CHAVE = 'ECFCHAVE'"),
                  {{QStringLiteral("T"), {EmbaralhaTexto(QStringLiteral("outra senha"), 24719, 52845, 11719)}}});
  EXPECT_EQ(ead::SenhaChave(*dm), QStringLiteral("outra senha"));
  // The scrambling numbers are the installation's setting, never a default
  // of the program.
  Sql(QStringLiteral("UPDATE TSIPAR SET TEXTO = '' WHERE CHAVE = 'DV_PAFEMBARALHA'"));
  EXPECT_EQ(MensagemDe([&] { ead::SenhaChave(*dm); }),
            QStringLiteral("O parâmetro DV_PAFEMBARALHA não tem os números do embaralhamento (chave;multiplicador;soma): "));
}

TEST_P(InicioDia, PrimeiraPartidaGeraAChaveEAsOutrasEstacoesPedemASenha) {
  // A database without the application record and a station without the
  // passphrase: the first start makes the key under the typed passphrase.
  EstacaoPdv::CadastraImpressora(dm->dba);
  const QString arquivoSenha = pasta.filePath(QStringLiteral("paf-chave.txt"));
  QFile::remove(arquivoSenha);
  QList<bool> pedidos;
  QStringList respostas{QStringLiteral("caixa da loja 1")};
  TdmEcfVexPDV::PedeSenhaChave() = [&](bool nova, QString& senha) {
    pedidos << nova;
    if (respostas.isEmpty()) return false;
    senha = respostas.takeFirst();
    return true;
  };
  auto* ecf = dynamic_cast<TdmEcfVexPDV*>(dm->PegaDmEcf());
  ASSERT_NE(ecf, nullptr) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(pedidos, QList<bool>{true});
  const QString publica = Valor(QStringLiteral("SELECT CHAVEPUB FROM TGFPAF WHERE CODAPLICATIVO = 0")).toString();
  const QString privada = Valor(QStringLiteral("SELECT CHAVEPRIV FROM TGFPAF WHERE CODAPLICATIVO = 0")).toString();
  EXPECT_TRUE(publica.startsWith(QStringLiteral("-----BEGIN PUBLIC KEY-----")));
  // The private key is stored enciphered only, and the passphrase opens it.
  EXPECT_FALSE(privada.contains(QStringLiteral("PRIVATE")));
  EXPECT_FALSE(QByteArray::fromBase64(privada.toLatin1()).contains("PRIVATE"));
  QByteArray aberta = ead::DecifraChavePrivada(QStringLiteral("caixa da loja 1"), privada);
  EXPECT_TRUE(aberta.startsWith("-----BEGIN PRIVATE KEY-----"));
  ead::Apaga(aberta);
  EXPECT_EQ(MensagemDe([&] { ead::DecifraChavePrivada(QStringLiteral("caixa da loja 2"), privada); }),
            QStringLiteral("Chave privada do aplicativo inválida."));
  // The passphrase went to the station file, the owner's alone.
  EXPECT_EQ(os::ReadTextLines(arquivoSenha), QStringList{QStringLiteral("caixa da loja 1")});
  EXPECT_EQ(QFileInfo(arquivoSenha).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
            QFile::ReadOwner | QFile::WriteOwner);
  // The day started with it: the file list is signed with the new key.
  os::WriteTextLines(pasta.filePath(QStringLiteral("chave.pem")), publica.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
  EXPECT_TRUE(AssinaturaConfere(pasta.filePath(QStringLiteral("MD5_PAF.TXT")), pasta.path(),
                                pasta.filePath(QStringLiteral("chave.pem"))));
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOMEAPLICATIVO FROM TGFPAF")).toString(), QCoreApplication::applicationName());

  // A later start asks nothing.
  delete ecf;
  pedidos.clear();
  ASSERT_NE(dm->PegaDmEcf(), nullptr);
  EXPECT_TRUE(pedidos.isEmpty());

  // Another station (no passphrase file): a wrong passphrase is told and
  // asked again; the right one is kept; cancelling leaves the module unmade.
  delete dm->PegaDmEcf();
  QFile::remove(arquivoSenha);
  respostas = {QStringLiteral("caixa da loja 2"), QStringLiteral("caixa da loja 1")};
  pedidos.clear();
  ASSERT_NE(dm->PegaDmEcf(), nullptr) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(pedidos, (QList<bool>{false, false}));
  EXPECT_TRUE(script.script.Texts().contains(QStringLiteral("Chave privada do aplicativo inválida.")));
  EXPECT_EQ(os::ReadTextLines(arquivoSenha), QStringList{QStringLiteral("caixa da loja 1")});
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPAF")).toInt(), 1);
  delete dm->PegaDmEcf();
  QFile::remove(arquivoSenha);
  EXPECT_EQ(MensagemDe([&] { dm->PegaDmEcf(); }), QStringLiteral("Chave de encripatação não definida"));
  EXPECT_FALSE(QFileInfo::exists(arquivoSenha));

  // Cancelled on a database without the record: no record, no module.
  Sql(QStringLiteral("DELETE FROM TGFPAF"));
  EXPECT_EQ(MensagemDe([&] { dm->PegaDmEcf(); }),
            QStringLiteral("Não foi encontrado o registro do Aplicativo no Banco de dados"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPAF")).toInt(), 0);

  // Where the installation keeps the passphrase in ECFCHAVE, the new key's
  // passphrase goes there, scrambled with the setting's numbers.
  Sql(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('DV_PAFCHAVEBCO', 0, 'L', 'S')"));
  respostas = {QStringLiteral("senha do banco")};
  ASSERT_NE(dm->PegaDmEcf(), nullptr) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT TEXTO FROM TSIPAR WHERE CHAVE = 'ECFCHAVE' AND CODUSU = 0")).toString(),
            EmbaralhaTexto(QStringLiteral("senha do banco"), 24719, 52845, 11719));
  EXPECT_FALSE(QFileInfo::exists(arquivoSenha));
  TdmEcfVexPDV::PedeSenhaChave() = {};
}

TEST_P(InicioDia, JanelaDaSenhaDaChave) {
  struct Caso {
    bool nova;
    const char *senha, *confirma, *erro;
  };
  for (const Caso& c : {Caso{true, "", "", "Informe a senha."},
                        Caso{true, "curta12", "curta12", "A senha deve ter pelo menos 8 caracteres."},
                        Caso{true, "senha boa 1", "senha boa 2", "A confirmação não confere com a senha."},
                        Caso{true, "senha \u4e2d\u6587 boa", "senha \u4e2d\u6587 boa", "A senha tem caracteres que não podem ser usados."},
                        Caso{true, "ação à vista", "ação à vista", ""},
                        // The key's passphrase as it was set: no rule of length.
                        Caso{false, "curta", "", ""}}) {
    TfrmChaveAplicativo dlg(c.nova);
    dlg.ediSenha->setText(QString::fromUtf8(c.senha));
    dlg.ediConfirma->setText(QString::fromUtf8(c.confirma));
    EXPECT_EQ(dlg.ediConfirma->isVisibleTo(&dlg), c.nova);
    EXPECT_EQ(MensagemDe([&] { dlg.btnOKClick(); }), QString::fromUtf8(c.erro)) << c.senha;
    EXPECT_EQ(dlg.result() == QDialog::Accepted, *c.erro == '\0') << c.senha;
    EXPECT_EQ(dlg.ediSenha->echoMode(), QLineEdit::Password);
    dlg.show();
    dvtest::Foto(dlg, c.nova ? "pdv_chave_aplicativo_nova.png" : "pdv_chave_aplicativo_estacao.png");
  }
}

TEST_P(InicioDia, AutorizacaoDeCancelamento) {
  TdmNotas notas(*dm);
  int pedidos = 0;
  notas.PedeGerenteCaixa = [&] {
    ++pedidos;
    return false;
  };
  dm->CodUsuLogado = 0;
  EXPECT_EQ(MensagemDe([&] { notas.AutorizaCancelamento(1); }),
            QStringLiteral("Cancelamento não autorizado: nenhum usuário identificado."));
  dm->CodUsuLogado = 7;
  notas.AutorizaCancelamento(1);  // VALCANCCUPOM off: no manager asked
  EXPECT_EQ(MensagemDe([&] { notas.AutorizaCancelamento(2); }), QStringLiteral("Tipo inválido"));
  Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'VALCANCCUPOM'"));
  EXPECT_EQ(MensagemDe([&] { notas.AutorizaCancelamento(1); }), QStringLiteral("Cancelamento de venda não autorizado."));
  EXPECT_EQ(pedidos, 1);
  EXPECT_EQ(MensagemDe([&] { notas.EmpresaModeloCupom(); }),
            QStringLiteral("Não encontrado modelo de cupom para usuário logado."));
  // Change on a card in SC: above 10.00 only.
  Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'TROCOEMCARTAO'"));
  notas.UFEmpresa = QStringLiteral("SC");
  EXPECT_FALSE(notas.PermiteTrocoEmCartao(num::Decimal::Inteiro(10)));
  EXPECT_TRUE(notas.PermiteTrocoEmCartao(*num::Decimal::DeTexto(QStringLiteral("10.01"))));
}

// The note cancellation as the pre-sales reach it: records the notes and
// the reasons and refuses one of them.
class CancelaRoteiro : public TdmCancelNota {
 public:
  using TdmCancelNota::TdmCancelNota;
  void DefineMotivo(const QString& m) override { motivo = m; }
  void CancelaExcluiNota(qint64 nuNota, bool cancelar, bool, bool) override {
    canceladas << QStringLiteral("%1:%2:%3").arg(nuNota).arg(cancelar).arg(motivo);
    if (nuNota == 801) throw Exception(QStringLiteral("Nota em uso."));
  }
  QString motivo;
  static inline QStringList canceladas;
};

TEST_P(InicioDia, CaixaSangriaEReducaoZ) {
  EstacaoPdv::Cadastra(dm->dba);
  Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'CERTIFICACAOPAF'"));
  auto* ecf = dynamic_cast<TdmEcfVexPDV*>(dm->PegaDmEcf());
  ASSERT_NE(ecf, nullptr) << script.script.Texts().join(QLatin1Char('|')).toStdString();

  // The register of the user must exist and be this printer's.
  dm->CaixaAberto = 99;
  dm->ContaCaixa = 5;
  EXPECT_EQ(MensagemDe([&] { ecf->ValidaCaixaECF(true); }),
            QStringLiteral("Erro validando caixa com ECF. Caixa [ 99 ] não encontrado."));
  EXPECT_EQ(dm->CaixaAberto, 0);
  EXPECT_EQ(dm->ContaCaixa, 0);
  Sql(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA, SALDOINICIAL, CODMAQ) VALUES (7, 1, '2026-01-01', 0, 2)"));
  Sql(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA, SALDOINICIAL, CODMAQ) VALUES (8, 1, '2026-01-01', 0, 1)"));
  const QString outroEcf = QStringLiteral("Já existe caixa aberto para este usuário com outro ECF\r\n"
                                          "É preciso fechar o caixa aberto para utilizar este ECF\r\n"
                                          "ECF do caixa aberto [ 2 ]\r\nECF conectado: [ 1 ]");
  dm->CaixaAberto = 7;
  EXPECT_EQ(MensagemDe([&] { ecf->ValidaCaixaECF(true); }), outroEcf);
  dm->CaixaAberto = 7;
  script.script.shown.clear();
  ecf->ValidaCaixaECF(false);
  EXPECT_EQ(script.script.Texts(), QStringList{outroEcf});
  EXPECT_EQ(dm->CaixaAberto, 0);

  // Bleeding the register's own printer, with the stock snapshot of the day.
  dm->CaixaAberto = 8;
  Sql(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, TIPO, ESTOQUE, RESERVADO) "
                     "VALUES (1, 7, 1, ' ', 0, 'P', 10, 0)"));
  ecf->Sangria(*num::Decimal::DeTexto(QStringLiteral("12.5")));
  EXPECT_EQ(Simulador().TotalSangria, *num::Decimal::DeTexto(QStringLiteral("12.5")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEST_TMP WHERE CODPROD = 7")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT DTATUALIZACAO FROM TGFEST_TMP")).toDate(),
            os::ToQDate(dm->DataServidor()));

  // The Z reduction: Cancel does nothing; OK cancels the old pre-sales
  // through the note cancellation (one refusal stops nothing) and reduces.
  const int reducoes = Simulador().CRZ;
  script.script.Push(ui::mrCancel);
  ecf->ReducaoZ();
  EXPECT_EQ(Simulador().CRZ, reducoes);
  for (int n : {800, 801, 802})
    Sql(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA, TIPMOV, SERIENOTA, STATUSNOTA, "
                       "DTNEG, DTMOV, HRMOV) VALUES (%1, 1, 10, '2026-01-01 00:00:00', 3, 'V', 'PV', 'A', '2020-01-01', "
                       "'2020-01-01', %2)")
            .arg(n)
            .arg(n));
  RegistroDmCancelNota::Registra([] { return new CancelaRoteiro(nullptr); });
  CancelaRoteiro::canceladas.clear();
  script.script.Push(ui::mrOk);
  script.script.Push(ui::mrOk);
  ecf->ReducaoZ();
  EXPECT_EQ(Simulador().CRZ, reducoes + 1);
  const QString motivo = QStringLiteral("CANCELAMENTO AUTOMATICO DE PRÉ-VENDA");
  EXPECT_EQ(CancelaRoteiro::canceladas,
            (QStringList{QStringLiteral("800:1:") + motivo, QStringLiteral("801:1:") + motivo, QStringLiteral("802:1:") + motivo}));
  EXPECT_FALSE(ecf->ModoCancelamentoPreVenda);
  RegistroDmCancelNota::Registra({});
}

TEST_P(InicioDia, ListaDeArquivosIncompletaNaoEGravada) {
  EstacaoPdv::Cadastra(dm->dba);
  auto* ecf = dynamic_cast<TdmEcfVexPDV*>(dm->PegaDmEcf());
  ASSERT_NE(ecf, nullptr);
  const QString arquivo = pasta.filePath(QStringLiteral("MD5_PAF.TXT"));
  QFile::remove(arquivo);
  Sql(QStringLiteral("UPDATE TGFPAF SET MD5DEMAIS = 'libpos.so'"));
  EXPECT_EQ(MensagemDe([&] { ecf->GeraListaMD5(false); }),
            QStringLiteral("Linha inválida na lista de arquivos do aplicativo: libpos.so"));
  EXPECT_FALSE(QFileInfo::exists(arquivo));
  // No application record: the start is refused and tried again next time.
  Sql(QStringLiteral("DELETE FROM TGFPAF"));
  EXPECT_EQ(MensagemDe([&] { ecf->GeraListaMD5(false); }),
            QStringLiteral("Não foi encontrado o registro do Aplicativo no Banco de dados"));
  // An empty list of further files gives one N3 line and "000001".
  Sql(QStringLiteral("DELETE FROM TGFMAQ"));
  EstacaoPdv::Cadastra(dm->dba);
  Sql(QStringLiteral("UPDATE TGFPAF SET MD5DEMAIS = NULL"));
  ecf->GeraListaMD5(false);
  const QStringList linhas = os::ReadTextLines(arquivo);
  ASSERT_EQ(linhas.size(), 5);
  EXPECT_EQ(linhas.at(3), QStringLiteral("N91234567800019500000123456789000001"));
  EXPECT_TRUE(linhas.at(4).startsWith(QLatin1String("EAD")));
}

TEST_P(InicioDia, ConsumidorNosEstadosDaLista) {
  struct Caso {
    const char* lista;
    const char* uf;
    const char* titulo;  // empty: not asked
  };
  const QList<Caso> casos{{"SP,DF", "SP", "Nota Fiscal Paulista"}, {"SPDF", "DF", "Dados do Cliente"},
                          {"SP", "RJ", ""}, {"", "SP", ""}};
  TdmEcfVexPDV::JanelaConsumidor antes = TdmEcfVexPDV::PedeConsumidor();
  for (const Caso& c : casos) {
    QString titulo;
    TdmEcfVexPDV::PedeConsumidor() = [&](const QString& t, QString& documento, QString& nome) {
      titulo = t;
      documento = QStringLiteral(" 52998224725 ");
      nome = QStringLiteral(" ANA ");
      return true;
    };
    TdmEcfVexPDV ecf(*dm);
    ecf.UFCapturaCPF = QLatin1String(c.lista);
    ecf.UFEmpresa = QLatin1String(c.uf);
    ecf.DocumentoCliente = QStringLiteral("antigo");
    ecf.InformaConsumidor();
    EXPECT_EQ(titulo, QLatin1String(c.titulo)) << c.lista << c.uf;
    EXPECT_EQ(ecf.DocumentoCliente, titulo.isEmpty() ? QString() : QStringLiteral("52998224725"));
    EXPECT_EQ(ecf.NomeCliente, titulo.isEmpty() ? QString() : QStringLiteral("ANA"));
  }
  TdmEcfVexPDV::PedeConsumidor() = antes;
}

TEST_P(InicioDia, DocumentoComESemData) {
  TdmEcfVexPDV ecf(*dm);
  ecf.CodMaquina = 1;
  ecf.NuNotaAtual = 55;
  TDocumentoEcf d;
  d.Tipo = QStringLiteral("MP");
  d.COO = 5;
  d.CCF = 3;
  d.Nota = -1;
  d.Hora = 101500;
  ecf.RegistraDocumento(d);
  d.Data = QDate(2011, 3, 5);
  d.Nota = 0;
  ecf.RegistraDocumento(d);
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT NUNOTA, DTEMISSAO, HREMISSAO, MD5PAF, ESTORNADO, SUPRIMENTO FROM TGFDEE ORDER BY NUDOCECF")};
  q.Open();
  // md5sum of "50030MP" (no date: empty text) and of "50030MP05/03/2011".
  EXPECT_EQ(q.FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 55);
  EXPECT_TRUE(q.FieldByName(QStringLiteral("DTEMISSAO")).IsNull());
  EXPECT_TRUE(q.FieldByName(QStringLiteral("HREMISSAO")).IsNull());
  EXPECT_EQ(q.FieldByName(QStringLiteral("MD5PAF")).AsString(), QStringLiteral("53dfd56abbc5ad287085f52c1c8c9355"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("ESTORNADO")).AsString(), QStringLiteral("N"));
  q.Next();
  EXPECT_EQ(q.FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 0);
  EXPECT_EQ(q.FieldByName(QStringLiteral("HREMISSAO")).AsInteger(), 101500);
  EXPECT_EQ(q.FieldByName(QStringLiteral("MD5PAF")).AsString(), QStringLiteral("418475db5673026ad3f7702949f3b95a"));
}

TEST_P(InicioDia, TrocoEmCartaoDepoisDaReducaoZSoEmSC) {
  EstacaoPdv::Cadastra(dm->dba);
  auto* ecf = dynamic_cast<TdmEcfVexPDV*>(dm->PegaDmEcf());
  ASSERT_NE(ecf, nullptr);
  QList<QDate> periodos;
  RegistraRelTrocoCartao([&](const QDate& inicio, const QDate& fim) { periodos << inicio << fim; });
  for (const char* uf : {"SP", "SC"}) {
    ecf->UFEmpresa = QLatin1String(uf);
    script.script.Push(ui::mrOk);
    ecf->ReducaoZ();
  }
  // The movement date: the printer's last reduction (today, just issued).
  ASSERT_EQ(periodos.size(), 2);
  EXPECT_EQ(periodos.at(0), ecf->DataMovimento());
  EXPECT_EQ(periodos.at(0), periodos.at(1));
  RegistraRelTrocoCartao({});
}

DV_DB_TEST_SUITE(InicioDia);

}  // namespace inicioDia_test
