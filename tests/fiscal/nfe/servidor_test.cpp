// The link to the NF-e server against the simulated server: framing,
// replies in pieces, pauses, silence, host list, error lists, size limits
// and a request written against a server that reads one byte at a time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include "fiscal/nfe/ligacaoServidor.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using devices::TServidorNFeSimulado;

// A port nothing listens on (taken and given back).
quint16 PortaLivre() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 p = s.serverPort();
  s.close();
  return p;
}

class NfeCoreServidor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(servidor.Ouvindo());
    ligacao.Servidores = QStringLiteral("127.0.0.1:%1").arg(servidor.Porta());
    ligacao.TempoLimiteMs = 20000;
  }
  QString Status(bool contaVazias = true) {
    return ligacao.Executa(QStringLiteral("nfeStatusServicoNF:uf=RS;cnpj=11222333000181;tipoAmbiente=2@<x/>\r\n"),
                           contaVazias);
  }
  TServidorNFeSimulado servidor;
  TLigacaoServidorNFe ligacao;
};

TEST_F(NfeCoreServidor, RespostaInteiraEEmPedacos) {
  QStringList linhas = LinhasResposta(Status());
  EXPECT_EQ(ValorResposta(linhas, QStringLiteral("retConsStatServ.cStat")), QStringLiteral("107"));
  EXPECT_EQ(ValorResposta(linhas, QStringLiteral("retConsStatServ.cUF")), QStringLiteral("RS"));
  ASSERT_EQ(servidor.Pedidos().size(), 1);
  EXPECT_EQ(servidor.Pedidos().first().servico, QStringLiteral("nfeStatusServicoNF"));
  EXPECT_EQ(servidor.Pedidos().first().chaves.value(QStringLiteral("cnpj")), QStringLiteral("11222333000181"));
  EXPECT_FALSE(ligacao.ServidorConectado());  // closed after the request

  // Pieces with pauses shorter than a pass: the whole reply.
  const QString completa = QStringLiteral("retConsStatServ.cStat=107\r\nretConsStatServ.xMotivo=Servico em Operacao");
  servidor.DefineResposta(QStringLiteral("nfeStatusServicoNF"), completa);
  servidor.DefineModo(TServidorNFeSimulado::Modo::EmPedacos, 150, 4);
  EXPECT_EQ(Status(), completa);
  // A pause longer than a pass after the first bytes ends the reply there
  // (the real server relies on it).
  ligacao.PassoMs = 200;
  servidor.DefineModo(TServidorNFeSimulado::Modo::EmPedacos, 800, 2);
  EXPECT_EQ(Status(), completa.left((completa.size() + 1) / 2));
  servidor.DefineResposta(QStringLiteral("nfeStatusServicoNF"), QString());
  // A slow first byte is waited for.
  servidor.DefineModo(TServidorNFeSimulado::Modo::Lenta, 700);
  EXPECT_EQ(ValorResposta(LinhasResposta(Status()), QStringLiteral("retConsStatServ.cStat")), QStringLiteral("107"));
}

TEST_F(NfeCoreServidor, SilencioTemLimite) {
  servidor.DefineModo(TServidorNFeSimulado::Modo::Silencio);
  ligacao.PassoMs = 50;
  QElapsedTimer relogio;
  relogio.start();
  // Counting empty passes: 51 of them.
  EXPECT_EQ(Status(true), QString());
  EXPECT_GE(relogio.elapsed(), 51 * 50 - 100);
  EXPECT_LT(relogio.elapsed(), 15000);
  // Without counting, the first wait is bounded by the time-out.
  ligacao.TempoLimiteMs = 1500;
  relogio.restart();
  EXPECT_EQ(Status(false), QString());
  EXPECT_GE(relogio.elapsed(), 1400);
  EXPECT_LT(relogio.elapsed(), 15000);
  // A server that closes without a word: nothing, at once.
  servidor.DefineModo(TServidorNFeSimulado::Modo::FechaCalado);
  relogio.restart();
  EXPECT_EQ(Status(false), QString());
  EXPECT_LT(relogio.elapsed(), 1400);
}

TEST_F(NfeCoreServidor, ListaDeServidores) {
  // The first host down: the next one.
  ligacao.Servidores = QStringLiteral("127.0.0.1:%1;;localhost:%2").arg(PortaLivre()).arg(servidor.Porta());
  EXPECT_FALSE(Status().isEmpty());
  EXPECT_EQ(servidor.Pedidos().size(), 1);
  // A host name other than localhost ends the attempt, later hosts untried.
  ligacao.Servidores = QStringLiteral("servidor.exemplo;localhost:%1").arg(servidor.Porta());
  EXPECT_EQ(dvtest::MensagemDe([&] { Status(); }),
            QString::fromUtf8("Erro iniciando conexão com o servidor de NFE.\n\rMotivo: IP [servidor.exemplo] é inválido."));
  ligacao.Servidores = QStringLiteral("127.0.0.1:70000");
  EXPECT_EQ(dvtest::MensagemDe([&] { Status(); }),
            QString::fromUtf8("Erro iniciando conexão com o servidor de NFE.\n\rMotivo: Porta [:70000] inválida."));
  ligacao.Servidores = QStringLiteral("127.0.0.1:%1").arg(PortaLivre());
  EXPECT_EQ(dvtest::MensagemDe([&] { Status(); }),
            QString::fromUtf8("Erro iniciando conexão com o servidor de NFE.\n\rMotivo: O servidor de Nota Fiscal "
                              "Eletrônica não está ativo."));
  EXPECT_EQ(servidor.Pedidos().size(), 1);
}

// Without a port the link goes to 2020; an empty list is localhost.
TEST_F(NfeCoreServidor, PortaPadrao) {
  TServidorNFeSimulado padrao(2020);
  ASSERT_TRUE(padrao.Ouvindo()) << "the port 2020 of 127.0.0.1 is taken";
  ligacao.Servidores = QStringLiteral("127.0.0.1:%1;localhost").arg(PortaLivre());
  EXPECT_FALSE(Status().isEmpty());
  EXPECT_EQ(ligacao.PortaConectada(), 0);  // closed again
  EXPECT_EQ(padrao.Pedidos().size(), 1);
  ligacao.Servidores.clear();
  EXPECT_FALSE(Status().isEmpty());
  EXPECT_EQ(padrao.Pedidos().size(), 2);
}

TEST_F(NfeCoreServidor, ErrosELimites) {
  servidor.RespostaUnica(QStringLiteral("nfeStatusServicoNF"), QStringLiteral("erro=a_CRLF_b"));
  QStringList linhas;
  FormataErros(LinhasResposta(Status()), linhas);
  EXPECT_EQ(linhas, (QStringList{QStringLiteral("Erros encontrados:"), QStringLiteral("a"), QStringLiteral("b")}));
  // A reply of 500,000 characters is read whole; one more is refused, never
  // parsed as a shorter reply.
  servidor.RespostaUnica(QStringLiteral("nfeStatusServicoNF"), QStringLiteral("x=") + QString(499998, QLatin1Char('a')));
  EXPECT_EQ(Status().size(), 500000);
  servidor.RespostaUnica(QStringLiteral("nfeStatusServicoNF"), QStringLiteral("x=") + QString(499999, QLatin1Char('a')));
  EXPECT_EQ(dvtest::MensagemDe([&] { Status(); }),
            QString::fromUtf8("A resposta do servidor de Nota Fiscal Eletrônica passou de 500000 caracteres e foi "
                              "recusada."));
  EXPECT_FALSE(ligacao.ServidorConectado());
}

// A server that takes the request one byte at a time and answers one byte
// at a time: the request arrives whole, the reply too.
TEST_F(NfeCoreServidor, LeituraDeUmByte) {
  servidor.DefineModo(TServidorNFeSimulado::Modo::UmByte);
  const QString corpo(300000, QLatin1Char('z'));
  const QString pedido = QStringLiteral("validarNota:uf=RS;cnpj=1;tipoAmbiente=2;idLote=1@") + corpo;
  servidor.DefineResposta(QStringLiteral("validarNota"), QStringLiteral("ok=1"));
  EXPECT_EQ(ligacao.Executa(pedido, false), QStringLiteral("ok=1"));
  ASSERT_EQ(servidor.Pedidos().size(), 1);
  EXPECT_EQ(servidor.Pedidos().first().texto, pedido);
  EXPECT_EQ(servidor.Pedidos().first().bruto.size(), pedido.size() + 1);
}

}  // namespace
