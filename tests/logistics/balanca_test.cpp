// The road scale: each model's frames, the TCP replies, the display rules,
// the settings file, the vendor library's calls, and a live connection to a
// serial scale on a pseudo-terminal and to a TCP scale server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include "logistics/weighing/balanca.h"
#include "platform/devices/BalancaSimulada.h"
#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/os/SettingsStore.h"

namespace balanca_test {

using balanca::Leitura;
using num::Decimal;

QString Mostra(const Leitura& l) {
  switch (l.tipo) {
    case Leitura::Nada: return QStringLiteral("nada");
    case Leitura::Falha: return QStringLiteral("falha");
    case Leitura::Repete: return QStringLiteral("repete");
    default: return l.peso.Texto();
  }
}

TEST(BalancaQuadros, CadaModeloEDigitos) {
  struct Caso {
    const char* quadro;
    bool sbr140, saturno;
    int digitos;
    const char* esperado;
  } casos[] = {
      {"P000123450000\r\n", false, false, 6, "123"},
      {"P000123450000", false, false, 0, "123"},  // 0 reads as six
      {"P000123450000", false, false, 8, "12345"},
      {"xx P12345678901234 yy", false, false, 6, "123456"},  // the first run of twelve
      {"P00012345000", false, false, 6, "nada"},               // eleven digits: no frame
      {"   \r\n", false, false, 6, "nada"},
      {"ST,GS,+001234kg", true, false, 6, "1234"},
      {"ST,GS,+01234kg", true, false, 6, "repete"},  // no six digits: the last reading again
      {"a12345", false, true, 4, "1234"},              // the mark skipped, four taken
      {"a00500", false, true, 6, "500"},
      {"aXY12", false, true, 4, "falha"},  // not a number is a failed read, never a zero
  };
  for (const Caso& c : casos) {
    const Leitura l = balanca::LeQuadroSerial(QString::fromLatin1(c.quadro), {c.sbr140, c.saturno, c.digitos});
    EXPECT_EQ(Mostra(l), QString::fromLatin1(c.esperado)) << c.quadro;
  }
}

TEST(BalancaQuadros, RespostasTCP) {
  // The first model: eight digits, then three and a line end, joined.
  balanca::TRespostaTCP toledo(balanca::TRespostaTCP::kPrimeiroModelo, 5);
  toledo.Recebe("00032000");
  EXPECT_EQ(toledo.Liquido(), QString());
  toledo.Recebe("000\r\n");
  EXPECT_EQ(toledo.Liquido(), QStringLiteral("00032"));
  EXPECT_EQ(balanca::LeTextoPeso(toledo.Liquido()).peso, Decimal::Inteiro(32));
  // The last of several runs wins; a partial run keeps the last weight.
  toledo.Recebe("1111111111122222222222\r\n333");
  EXPECT_EQ(toledo.Liquido(), QStringLiteral("22222"));
  toledo.Recebe("44");
  EXPECT_EQ(toledo.Liquido(), QStringLiteral("22222"));
  // Garbage without a run keeps only its last 512 characters.
  toledo.Recebe(QByteArray(2000, 'x'));
  EXPECT_EQ(toledo.Acumulada().size(), 512);

  balanca::TRespostaTCP outras(QStringLiteral("Outras"), 5);
  outras.Recebe("reg 83 :  18450 \r\n");
  EXPECT_EQ(outras.Liquido(), QStringLiteral("18450"));
  outras.Recebe("reg 84 : 1");
  EXPECT_EQ(outras.Liquido(), QString());
  EXPECT_EQ(Mostra(balanca::LeTextoPeso(outras.Liquido())), QStringLiteral("falha"));
  EXPECT_EQ(Mostra(balanca::LeTextoPeso(QStringLiteral("ERRO"))), QStringLiteral("falha"));
}

TEST(BalancaExibicao, ZeroUnicoEFalhas) {
  balanca::TExibicaoPeso e;
  std::vector<std::optional<QString>> vistos;
  for (int p : {500, 0, 0, 700}) vistos.push_back(e.Exibe(Leitura::DePeso(Decimal::Inteiro(p))));
  ASSERT_EQ(vistos.size(), 4u);
  EXPECT_EQ(vistos[0], QStringLiteral("500"));
  EXPECT_FALSE(vistos[1].has_value());  // one zero after a weight shows nothing
  EXPECT_EQ(vistos[2], QStringLiteral("0"));
  EXPECT_EQ(vistos[3], QStringLiteral("700"));

  std::optional<QString> ultimo;
  for (int i = 1; i <= 25; ++i) ultimo = e.Exibe(Leitura::DeFalha());
  EXPECT_EQ(ultimo, QStringLiteral("Lendo..."));
  EXPECT_EQ(e.Exibe(Leitura::DeFalha()), QStringLiteral("Erro"));
  EXPECT_EQ(e.Exibe(Leitura::DePeso(Decimal::Inteiro(12))), QStringLiteral("12"));
  EXPECT_EQ(e.Falhas(), 0);
  EXPECT_EQ(e.Exibe({Leitura::Repete, {}}), QStringLiteral("12"));
}

class BalancaConfig : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString Caminho(const char* nome = "TvlCarga.ini") { return dir.filePath(QLatin1String(nome)); }
  QByteArray Bytes(const QString& c) {
    QFile f(c);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void Grava(const QString& c, const QByteArray& b) {
    QFile f(c);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
  }
};

TEST_F(BalancaConfig, CadaModoIdaEVolta) {
  balanca::ConfigBalanca tcp;
  tcp.ip = QStringLiteral("10.0.0.5");
  balanca::SalvaConfig(Caminho(), balanca::AcessoTCP, tcp);
  EXPECT_EQ(Bytes(Caminho()), QByteArray("balanca=Toledo 8540\r\nip=10.0.0.5\r\nportaIP=1002\r\ndigitos=5\r\n"));

  // Saving the direct mode keeps the TCP keys; the parity goes out in Windows-1252.
  balanca::ConfigBalanca direta;
  direta.porta = QStringLiteral("COM2");
  direta.velocidade = QStringLiteral("115200");
  direta.paridade = QStringLiteral("Ímpar");
  balanca::SalvaConfig(Caminho(), balanca::AcessoDireto, direta);
  EXPECT_EQ(Bytes(Caminho()), QByteArray("balanca=Toledo 8540\r\nip=10.0.0.5\r\nportaIP=1002\r\ndigitos=5\r\n"
                                         "porta=COM2\r\nvelocidade=115200\r\ndados=7\r\nparidade=\xCDmpar\r\n"
                                         "parada=2\r\nfluxo=Xon/Xoff\r\n"));
  balanca::ConfigBalanca lida;
  lida.porta.clear();
  ASSERT_TRUE(balanca::CarregaConfig(Caminho(), balanca::AcessoDireto, lida));
  EXPECT_EQ(lida.porta, QStringLiteral("COM2"));
  EXPECT_EQ(lida.paridade, QStringLiteral("Ímpar"));
  EXPECT_EQ(lida.velocidade, QStringLiteral("115200"));
  ASSERT_TRUE(balanca::CarregaConfig(Caminho(), balanca::AcessoTCP, lida));
  EXPECT_EQ(lida.ip, QStringLiteral("10.0.0.5"));

  balanca::ConfigBalanca dll;
  dll.portaDLL = QStringLiteral("COM3");
  balanca::SalvaConfig(Caminho("tvlexped.ini"), balanca::AcessoDLL, dll);
  Grava(Caminho("tvlexped.ini"), "porta=com3\r\n");
  balanca::ConfigBalanca lidaDll;
  ASSERT_TRUE(balanca::CarregaConfig(Caminho("tvlexped.ini"), balanca::AcessoDLL, lidaDll));
  EXPECT_EQ(lidaDll.PortaSerial(), 3);

  EXPECT_FALSE(balanca::CarregaConfig(Caminho("falta.ini"), balanca::AcessoTCP, lida));
}

TEST_F(BalancaConfig, PortaIPVelocidadeAntigaEEscolhasVazias) {
  struct Caso {
    QByteArray linha;
    int porta;
  } casos[] = {{"", 1002}, {"portaIP=0\r\n", 1002}, {"portaIP=1002\r\n", 1002}, {"portaIP=4001\r\n", 4001},
               {"portaIP=abc\r\n", 1002}};
  for (const Caso& c : casos) {
    Grava(Caminho(), "balanca=Outras\r\nip= \r\n" + c.linha);
    balanca::ConfigBalanca lida;
    ASSERT_TRUE(balanca::CarregaConfig(Caminho(), balanca::AcessoTCP, lida));
    EXPECT_EQ(lida.portaIP, c.porta) << c.linha.constData();
    EXPECT_EQ(lida.ip, QStringLiteral("localhost"));
    EXPECT_EQ(lida.digitos, 5);
    EXPECT_EQ(lida.modelo, QStringLiteral("Outras"));
  }
  Grava(Caminho(), "porta=COM1\r\nvelocidade=115000\r\ndados=8\r\nparidade=Nenhuma\r\nparada=1\r\nfluxo=Nenhum\r\n");
  balanca::ConfigBalanca lida;
  ASSERT_TRUE(balanca::CarregaConfig(Caminho(), balanca::AcessoDireto, lida));
  EXPECT_EQ(lida.velocidade, QStringLiteral("115200"));
  // A TCP file read for direct access leaves the choices empty: only the
  // barcode reader's file brings the dialog back.
  Grava(Caminho(), "balanca=Outras\r\n");
  EXPECT_TRUE(balanca::CarregaConfig(Caminho(), balanca::AcessoDireto, lida));
  EXPECT_TRUE(lida.velocidade.isEmpty());
  Grava(Caminho("LeBarraFast.ini"), "balanca=Outras\r\n");
  EXPECT_FALSE(balanca::CarregaConfig(Caminho("LeBarraFast.ini"), balanca::AcessoDireto, lida));
  balanca::TConexaoBalanca semVelocidade(balanca::AcessoDireto, lida, {});
  EXPECT_THROW(semVelocidade.Conecta(), Exception);
}

TEST(BalancaDLL, ChamadasFalhasEFechamento) {
  dispositivos::TBalancaDLLSimulada simulada;
  auto lib = simulada.Biblioteca();
  balanca::TBalancaDLL dll(*lib);
  dll.Abre(2);
  simulada.liquido = QStringLiteral(" 18450 ");
  EXPECT_EQ(dll.Le(), QStringLiteral("18450"));
  simulada.falhaLeitura = true;
  EXPECT_EQ(dll.Le(), QString());
  EXPECT_EQ(dll.Estado, QStringLiteral("ERRO"));
  dll.Fecha();
  EXPECT_EQ(simulada.chamadas.first(), QStringLiteral("W9091Serial(2)"));
  EXPECT_EQ(simulada.chamadas.mid(simulada.chamadas.size() - 2),
            (QStringList{QStringLiteral("Close_Canal(3)"), QStringLiteral("Deleta_Canal(3)")}));

  simulada.canal = -1;
  balanca::TBalancaDLL semCanal(*lib);
  try {
    semCanal.Abre(1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Balança via porta serial:\nNão foi possível realizar leitura."));
  }
  lib->Remove(QStringLiteral("Net_Canal"));
  try {
    balanca::TBalancaDLL incompleta(*lib);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Método Net_Canal não encontrada na PCLINK6.DLL."));
  }
  balanca::TConexaoBalanca naoConfigurada(balanca::AcessoNaoConfigurado, {}, {});
  EXPECT_THROW(naoConfigurada.Conecta(), Exception);
}

// The vendor's library loaded by the native loader from the system folder
// (or the simulated one under the simulator switch):
// the text calls answer a pointer to their text, read whole (a 64-bit
// pointer read as an integer would lose the weight).
TEST(BalancaDLL, BibliotecaNativaDaPastaDoSistema) {
  QTemporaryDir sistema;
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/libdv_balanca_nativa.so"),
                          sistema.filePath(balanca::kBibliotecaBalanca)));
  const QString antes = os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("PastaSistema"));
  os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("PastaSistema"), sistema.path());
  balanca::DefineBibliotecaBalanca(nullptr);
  {
    balanca::TBalancaDLL dll(balanca::BibliotecaBalanca());
    dll.Abre(2);
    EXPECT_EQ(dll.Le(), QStringLiteral("20000"));
    EXPECT_EQ(dll.Bruto, QStringLiteral("32000"));
    EXPECT_EQ(dll.Tara, QStringLiteral("12000"));
    EXPECT_EQ(dll.EmMovimento, QStringLiteral("N"));
    EXPECT_EQ(dll.Estado, QString());  // a null text reads as empty
    dll.Fecha();
  }
  // With the simulator switched on no file is looked for.
  balanca::DefineBibliotecaBalanca(nullptr);
  os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("PastaSistema"), antes);
  os::SettingsStore::WriteString(QStringLiteral("Balanca"), QStringLiteral("Simulador"), QStringLiteral("S"));
  {
    balanca::TBalancaDLL simulada(balanca::BibliotecaBalanca());
    simulada.Abre(1);
    EXPECT_EQ(simulada.Le(), QStringLiteral("0"));
    EXPECT_EQ(simulada.Estado, QStringLiteral("OK"));
    simulada.Fecha();
  }
  os::SettingsStore::DeleteValue(QStringLiteral("Balanca"), QStringLiteral("Simulador"));
  balanca::DefineBibliotecaBalanca(nullptr);
}

// Runs the event loop until the condition holds (or two seconds pass).
template <class F>
bool Espera(F condicao) {
  QDeadlineTimer prazo(2000);
  while (!condicao() && !prazo.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condicao();
}

TEST(BalancaConexao, SerialNumTerminal) {
  dispositivos::TBalancaSerialSimulada escala;
  os::SettingsStore::WriteString(QStringLiteral("Balanca"), QStringLiteral("COM1"), escala.Dispositivo());
  balanca::TConexaoBalanca conexao(balanca::AcessoDireto, {}, {false, false, 6});
  balanca::TExibicaoPeso exibicao;
  QStringList vistos;
  conexao.aoLer = [&](const Leitura& l) {
    if (auto t = exibicao.Exibe(l)) vistos.append(*t);
  };
  conexao.Conecta();
  auto envia = [&](const char* q, int total) {
    escala.Envia(q);
    return Espera([&] { return conexao.Log().size() >= total; });
  };
  EXPECT_TRUE(envia("P000123450000\r\n", 1));
  EXPECT_TRUE(envia("P000500000000\r\n", 2));
  EXPECT_TRUE(envia("P000000000000\r\n", 3));
  EXPECT_TRUE(envia("P000000000000\r\n", 4));
  EXPECT_EQ(vistos, (QStringList{QStringLiteral("123"), QStringLiteral("500"), QStringLiteral("0")}));
  conexao.Desconecta();
  os::SettingsStore::DeleteValue(QStringLiteral("Balanca"), QStringLiteral("COM1"));
}

TEST(BalancaConexao, ServidorTCPESilencio) {
  dispositivos::TServidorBalancaSimulado servidor;
  balanca::ConfigBalanca config;
  config.ip = QStringLiteral("127.0.0.1");
  config.portaIP = servidor.Porta();
  config.modelo = QStringLiteral("Outras");
  balanca::TConexaoBalanca conexao(balanca::AcessoTCP, config, {});
  conexao.intervaloMs = 3600000;  // the test polls by hand
  QList<Leitura> lidas;
  conexao.aoLer = [&](const Leitura& l) { lidas.append(l); };
  conexao.Conecta();
  servidor.Responde({"reg 83 : 32000\r\n"});
  ASSERT_TRUE(Espera([&] {
    conexao.Poll();
    return !servidor.pedidos.isEmpty();
  }));
  EXPECT_EQ(servidor.pedidos.first(), QByteArray("Outras"));
  // The reply is shown by the poll after it arrives.
  auto pesou = [&] {
    return std::any_of(lidas.begin(), lidas.end(), [](const Leitura& l) { return l.tipo == Leitura::Peso; });
  };
  ASSERT_TRUE(Espera([&] {
    conexao.Poll();
    return pesou();
  }));
  const auto peso = std::find_if(lidas.begin(), lidas.end(), [](const Leitura& l) { return l.tipo == Leitura::Peso; });
  EXPECT_EQ(peso->peso, Decimal::Inteiro(32000));
  // A server that stops answering leaves no weight behind.
  conexao.Poll();
  conexao.Poll();
  EXPECT_EQ(lidas.last().tipo, Leitura::Falha);
}

}  // namespace balanca_test
