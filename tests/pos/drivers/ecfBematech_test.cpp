// Brand 1: return codes, models, settings, the PAF file name, the extended
// error texts and the thermal printers' fiscal-memory reading.
#include <QFile>

#include "platform/os/Codec.h"
#include "pos/drivers/ecfMensagens.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"

using dvtest::MensagemDe;
using dvtest::Utf8;

namespace {


class EcfBematech : public dvtest::EcfTeste {};

TEST(EcfBematechTabelas, CodigosDeRetorno) {
  struct Caso {
    int codigo;
    int classe;  // 0 nothing, 1 notice, 2 fatal, 3 communication
    const char* texto;
  } casos[] = {{1, 0, ""},
               {0, 3, "Erro de Comunicação com a Impressora Fiscal."},
               {3, 2, "Função não suportada pelo modelo de ECF utilizado."},
               {9, 3, "Tampa Aberta"},
               {217, 3, "Detectada a abertura do equipamento"},
               {-2, 2, "Parâmetro Inválido !"},
               {-4, 1, "Arquivo BemaFI32.INI não encontrado. Verifique!"},
               {-6, 3, "Impressora Desligada ou Desconectada"},
               {-8, 2, "Erro ao Criar ou Gravar no Arquivo Retorno.txt ou Status.txt"},
               {-24, 1, "Forma de pagamento não programada."},
               {-28, 1, "Não há Informações para serem Impressas !"},
               {-27, 0, ""}};
  for (const Caso& c : casos) {
    QString texto;
    EXPECT_EQ(TEcfBematech::ClasseRetorno(c.codigo, texto), c.classe) << c.codigo;
    EXPECT_EQ(texto, Utf8(c.texto)) << c.codigo;
  }
}

TEST(EcfBematechTabelas, Modelos) {
  struct Caso {
    const char* texto;
    int codigo;
    const char* letra;
    int colunas;
  } casos[] = {{"MP-20 FI", 0, "6", 48},      {"MP-25 FI", 2, "B", 48},      {"MP-40 FI", 3, "8", 40},
               {"MP-50 FI", 4, "C", 48},      {"MP-2000 TH FI", 5, "D", 48}, {"EMULADOR", 5, "D", 48},
               {"MP-2100 TH FI", 6, "E", 48}, {"MP-3000 TH FI", 7, "F", 48}, {"MP-4000 TH FI", 8, "J", 48},
               {"MP-6000 TH FI", 9, "G", 48}, {"MP-6100 TH FI", 10, "H", 48}, {"MP-7000 TH FI", 11, "", 48}};
  for (const Caso& c : casos) {
    TEcfBematech::TModelo m;
    ASSERT_TRUE(TEcfBematech::ProcuraModelo(QString::fromLatin1(c.texto), m)) << c.texto;
    EXPECT_EQ(m.codigo, c.codigo) << c.texto;
    EXPECT_EQ(m.letra, QString::fromLatin1(c.letra)) << c.texto;
    EXPECT_EQ(m.colunas, c.colunas) << c.texto;
  }
  TEcfBematech::TModelo m;
  EXPECT_FALSE(TEcfBematech::ProcuraModelo(QStringLiteral("MP-20 fi"), m));
}

TEST(EcfBematechTabelas, MensagensEstendidas) {
  EXPECT_EQ(TextoErroEstendidoMFD(0), QString());
  EXPECT_EQ(TextoErroEstendidoMFD(1), Utf8("COMANDO INVÁLIDO"));
  EXPECT_EQ(TextoErroEstendidoMFD(113), Utf8("PARÂMETRO DE ACRÉSCIMO OU DESCONTO INVÁLIDO"));
  EXPECT_EQ(TextoErroEstendidoMFD(165), Utf8("DESCRIÇÃO DO PRIMEIRO ÍTEM DO BILHETE DE PASSAGEM DIFERENTE DE \"TARIFA\""));
  EXPECT_EQ(TextoErroEstendidoMFD(215), Utf8("USUÁRIO JÁ PROGRAMADO"));
  EXPECT_EQ(TextoErroEstendidoMFD(216), QString());
  for (int c = 1; c <= 215; ++c) EXPECT_FALSE(TextoErroEstendidoMFD(c).isEmpty()) << c;
}

TEST_F(EcfBematech, ModeloAntigoESeusDados) {
  auto ecf = Cria();
  EXPECT_EQ(ecf->ModeloTexto, QStringLiteral("MP-20 FI"));
  EXPECT_EQ(ecf->Modelo(), 0);
  EXPECT_EQ(ecf->MarcaTexto, QStringLiteral("BEMATECH"));
  EXPECT_FALSE(ecf->Mfd);
  EXPECT_FALSE(ecf->ControlaPorta);
  EXPECT_FALSE(Chamadas().contains(QStringLiteral("Bematech_FI_AbrePortaSerial")));
  // A printer without MFD: the settings file asks for the RFD files.
  EXPECT_EQ(os::IniFile(QDir(Sistema()).filePath(QStringLiteral("BEMAFI32.INI")))
                .ReadString(QStringLiteral("Sistema"), QStringLiteral("GerarRFD"), QString()),
            QStringLiteral("1"));
}

TEST_F(EcfBematech, ConfiguracaoDaPortaEDoModelo) {
  Ini(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("1"));
  Ini(QStringLiteral("Sistema"), QStringLiteral("ControlePorta"), QStringLiteral("0"));
  sim.Modelo = QStringLiteral("MP-40 FI");
  auto ecf = Cria();
  EXPECT_TRUE(ecf->Mfd);
  EXPECT_TRUE(ecf->ControlaPorta);
  EXPECT_TRUE(ecf->PortaAberta);
  EXPECT_EQ(ecf->ColunasRelatorio, 40);
  EXPECT_TRUE(Chamadas().contains(QStringLiteral("Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD")));
  ecf.reset();
  EXPECT_EQ(Chamadas().last(), QStringLiteral("Bematech_FI_FechaPortaSerial"));
  sim.Modelo = QStringLiteral("MP-99 FI");
  EXPECT_EQ(MensagemDe([&] { Cria(); }), Utf8("Sistema não preparado para este modelo de impressora fiscal."));
  QFile::remove(QDir(Sistema()).filePath(QStringLiteral("BEMAFI32.INI")));
  EXPECT_EQ(MensagemDe([&] { Cria(); }),
            Utf8("Arquivo de configurações BEMAFI32.INI não foi encontrado no diretório ") + Sistema() + u'.');
}

TEST_F(EcfBematech, AvisoContinuaEComunicacaoLevanta) {
  auto ecf = Cria();
  sim.Programa(QStringLiteral("LeituraX"), -4);
  EXPECT_FALSE(ecf->LeituraX());
  EXPECT_EQ(telas.script.Last().text, Utf8("Arquivo BemaFI32.INI não encontrado. Verifique!"));
  sim.Programa(QStringLiteral("LeituraX"), -6);
  EXPECT_THROW(ecf->LeituraX(), EComunicationErrorEcf);
  // The status is read after the report, also when it raised.
  EXPECT_EQ(Chamadas().last(), QStringLiteral("Bematech_FI_RetornoImpressora"));
  // A printer that is off: three tries, then the call itself fails.
  sim.Ligada = false;
  const qsizetype antes = sim.Chamadas.size();
  EXPECT_THROW(ecf->NumeroCupom(), EComunicationErrorEcf);
  EXPECT_EQ(Chamadas(antes).count(QStringLiteral("Bematech_FI_VerificaImpressoraLigada")), 3);
}

TEST_F(EcfBematech, NomeDoArquivoPAF) {
  sim.Modelo = QStringLiteral("MP-4000 TH FI");
  sim.NumeroSerie = QStringLiteral("BE0910101000112");
  sim.NumeroSerie += QStringLiteral("12345");
  Ini(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("1"));
  auto ecf = Cria();
  EXPECT_EQ(ecf->NomeArquivoPAF(QStringLiteral("31/12/2010")), Comandos() + QStringLiteral("BEJ12345.VCA"));
  EXPECT_EQ(ecf->NomeArquivoPAF(QStringLiteral("09/10/2035")), Comandos() + QStringLiteral("BEJ12345.9AZ"));
}

TEST_F(EcfBematech, ReducaoZPendentePelaDataDoMovimento) {
  auto ecf = Cria();
  EXPECT_FALSE(ecf->ReducaoZPendente());
  sim.DataMovimento = QDate(2024, 2, 1);
  EXPECT_FALSE(ecf->ReducaoZPendente());
  sim.DataMovimento = QDate(2024, 1, 31);
  EXPECT_TRUE(ecf->ReducaoZPendente());
}

TEST_F(EcfBematech, LeituraDaMemoriaFiscalTermica) {
  Ini(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("1"));
  sim.Modelo = QStringLiteral("MP-2000 TH FI");
  sim.LeituraMemoriaFiscal =
      os::ReadTextLines(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("ecf/leitura_mp2000.txt"))).join(u'\n');
  auto ecf = Cria();
  EXPECT_EQ(MensagemDe([&] { ecf->LeReducoesZ(5, 3); }), Utf8("A redução final deve ser maior ou igual a redução inicial."));
  const auto z = ecf->LeReducoesZ(1, 2);
  EXPECT_EQ(Ultima(QStringLiteral("Bematech_FI_LeituraMemoriaFiscalSerialReducaoMFD"))->textos,
            (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("s")}));
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[0]->NumeroReducao, 1);
  EXPECT_EQ(z[0]->COO, 15);
  EXPECT_EQ(z[0]->Data, QDate(2024, 1, 30));
  EXPECT_EQ(z[0]->ContadorReducoes, 2);
  EXPECT_EQ(z[0]->ContadorReinicio, 1);
  auto valor = [](const TRegistroZ& r, const char* nome) {
    const int i = r.IndiceTotalizador(QString::fromLatin1(nome));
    return i < 0 ? QStringLiteral("-") : r.Totalizadores[static_cast<size_t>(i)].Valor.Texto(2);
  };
  EXPECT_EQ(valor(*z[0], "CANC"), QStringLiteral("12.34"));  // the later of two on one line
  EXPECT_EQ(valor(*z[0], "T1800"), QStringLiteral("100.00"));
  EXPECT_EQ(valor(*z[0], "I"), QStringLiteral("5.00"));
  EXPECT_EQ(z[1]->NumeroReducao, 2);
  EXPECT_EQ(z[1]->COO, 31);
  EXPECT_EQ(valor(*z[1], "T1200"), QStringLiteral("40.50"));
  EXPECT_EQ(valor(*z[1], "CANC"), QStringLiteral("0.00"));
  // Another firmware is refused.
  sim.LeituraMemoriaFiscal.replace(QStringLiteral("01.03.02"), QStringLiteral("01.09.09"));
  EXPECT_EQ(MensagemDe([&] { ecf->LeReducoesZ(1, 2); }),
            Utf8("Versão do FirmWare da Impressora Fiscal é Incompatível.\r\nVersão da Impressora.: 01.09.09\r\n"
              "Versão Compatível....: 01.03.02/01.03.03"));
}

TEST_F(EcfBematech, LeituraDaMemoriaFiscalEmLinhas) {
  Ini(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("1"));
  sim.Modelo = QStringLiteral("MP-25 FI");
  sim.Aliquotas = {QStringLiteral("T1200"), QStringLiteral("T1800"), QStringLiteral("T0700")};
  sim.LeituraMemoriaFiscal =
      os::ReadTextLines(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("ecf/leitura_mp25.txt"))).join(u'\n');
  auto ecf = Cria();
  EXPECT_TRUE(ecf->LeReducoesZ(1, 1).empty());
  // A rate the printer does not hold (15 %) counts at the largest one below
  // it (12 %); the block between dashes and the amount line are left out.
  EXPECT_EQ(ecf->LinhasReducaoZ,
            (QStringList{QStringLiteral("30/01/2024;0001;C;0000000001,50;00,00;0000000000,00"),
                         QStringLiteral("30/01/2024;0001;D;0000000000,25;00,00;0000000000,00"),
                         QStringLiteral("30/01/2024;0001;T;0000000100,00;18,00;0000000018,00"),
                         QStringLiteral("30/01/2024;0001;T;0000000010,00;12,00;0000000001,20")}));
  // No status file: the reading never came.
  QFile::remove(Comandos() + QStringLiteral("STATUS.TXT"));
  sim.PastaArquivos.clear();
  sonos.clear();
  EXPECT_EQ(MensagemDe([&] { ecf->LeReducoesZ(1, 1); }),
            Utf8("Arquivo RETORNO.TXT não foi encontrado na pasta ") + Comandos() +
                Utf8("\r\nVerifique se o caminho está correto e se o arquivo existe."));
  EXPECT_EQ(sonos, QList<int>(31, 1000));
}

}  // namespace
