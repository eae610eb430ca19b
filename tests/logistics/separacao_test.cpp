// The separations of an outbound send (both engines): one separation for
// the list at the chosen dock, or one per load order at the load order's
// dock, with their notes and items and the orders' quantities now in the
// warehouse; a send that needs its separation task at once stops before it
// writes; the closing question of load orders already sent.
#include <gtest/gtest.h>

#include "tests/logistics/WmsTest.h"

namespace separacao_test {

QString U(const char* t) { return QString::fromUtf8(t); }

class WmsSeparacao : public WmsTest {
 protected:
  void SetUp() override {
    WmsTest::SetUp();
    Endereco(103, "01.S1", {{"EXPEDICAO", "N"}});
    Endereco(104, "01.S2", {{"EXPEDICAO", "N"}});
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 3}, {"DESCRICAO", "SAIDA 1"}, {"CODEND", 103}, {"TIPDOCA", "S"}});
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 4}, {"DESCRICAO", "SAIDA 2"}, {"CODEND", 104}, {"TIPDOCA", "S"}});
    DadosDocaTeste::escolha = TDadosDoca{3, Data(2026, 12, 2), 0, 0};
  }
  qint64 Num(const QString& sql) { return Conta(sql); }
};

TEST_P(WmsSeparacao, UmaSeparacaoParaALista) {
  Pedido(600, {{"ORDEMCARGA", 9}});
  Pedido(601, {{"ORDEMCARGA", 9}});
  Wms().EnviaSelecaoExpedicao({600, 601}, QStringLiteral("P"));
  const QVariantMap sep = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGWSEP"));
  ASSERT_FALSE(sep.isEmpty());
  EXPECT_EQ(conv::Inteiro(sep, "SITUACAO"), 0);
  EXPECT_EQ(conv::Inteiro(sep, "CODDOCA"), 3);
  EXPECT_EQ(conv::Inteiro(sep, "CODENDDOCA"), 103);
  EXPECT_TRUE(conv::Nulo(sep.value(QStringLiteral("PRIORIDADE"))));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWSXN")), 2);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWITE WHERE QTDWMS = 5")), 2);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA IN (600, 601) AND QTDWMS = 5")), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 3")).toString(), QStringLiteral("R"));
  EXPECT_TRUE(Wms().NotaEnviadaWMS(600, QStringLiteral("B")));
  // Sent: nothing is left, and the guards read the separation's state.
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({600, 601}, QStringLiteral("P")); }),
            U("Não existem itens pendentes para envio para o WMS nesta Seleção."));
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().ValidaLiberacaoWMS(600, QStringLiteral("P"), QStringLiteral("B")); }),
            U("Pedido nro único: 600 não está liberado para faturamento. Separação: %1 aguardando separação no WMS.")
                .arg(conv::Inteiro(sep, "NUSEPARACAO")));
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 5"));
  Wms().ValidaLiberacaoWMS(600, QStringLiteral("P"), QStringLiteral("B"));
}

// With separation by area, a load order's orders go to the warehouse per
// order; orders without a per-order area are reported for the send by load
// order, and the load orders keep their docks.
TEST_P(WmsSeparacao, OrdensDeCargaSemAreaPorPedido) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'SEPAREACONFWMS'"));
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 9}, {"CODDOCA", 4}});
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 10}});
  Pedido(600, {{"ORDEMCARGA", 9}});
  Pedido(601, {{"ORDEMCARGA", 10}});
  Pedido(602, {{"ORDEMCARGA", 9}});
  Wms().EnviaSelecaoExpedicao({600, 601, 602}, QStringLiteral("P"));
  // Load order 9 at its own dock without asking; 10 at the chosen one.
  EXPECT_EQ(DadosDocaTeste::vezes, 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWSEP")), 0);
  EXPECT_EQ(script.script.Last().text,
            U("Os pedidos enviados não tem separação por pedido, logo deve ser enviado pela opção: Enviar para expedição "
              "por OC:\rOrdem de Carga: 9 / Pedidos: 600,602\rOrdem de Carga: 10 / Pedidos: 601\r"));
  EXPECT_EQ(Num(QStringLiteral("SELECT CODDOCA FROM TGFORD WHERE ORDEMCARGA = 10")), 3);
  EXPECT_EQ(Num(QStringLiteral("SELECT CODDOCA FROM TGFCAB WHERE NUNOTA = 601")), 3);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWDCA WHERE SITUACAO = 'R'")), 0);
}

// A counter sale and an order of a per-order area need their separation
// task at once: the send stops and writes nothing.
TEST_P(WmsSeparacao, TarefaImediataParaOSend) {
  TOP(41, QStringLiteral("P"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}, {"SEPBALCAO", "S"}});
  Pedido(600, {{"CODTIPOPER", 41}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P")); }),
            U("Geração de tarefas de separação do WMS não preparada."));
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'SEPAREACONFWMS'"));
  NovoModulo();
  Insere(QStringLiteral("TGWARS"), {{"CODAREASEP", 1}, {"NOMEAREASEP", "PEDIDO"}, {"TIPOSEP", "P"}});
  Exec(QStringLiteral("UPDATE TGFPRO SET CODAREASEP = 1 WHERE CODPROD = 1"));
  Pedido(601, {{"ORDEMCARGA", 9}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({601}, QStringLiteral("P")); }),
            U("Geração de tarefas de separação do WMS não preparada."));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWSEP")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE COALESCE(QTDWMS, 0) <> 0")), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 3")).toString(), QStringLiteral("L"));
}

// Every order already in the warehouse and its load order still open: the
// closing question; No writes nothing.
TEST_P(WmsSeparacao, EncerraOrdemDeCargaJaEnviada) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'SEPAREACONFWMS'"));
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 9}, {"ENVIOWMS", "N"}});
  Pedido(600, {{"ORDEMCARGA", 9}, {"PENDENTE", "N"}});
  Exec(QStringLiteral("UPDATE TGFITE SET QTDWMS = 5 WHERE NUNOTA = 600"));
  TdmWMSArmazem& w = Wms();
  w.SemOrdemCarga = true;
  script.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { w.EnviaSelecaoExpedicao({600}, QStringLiteral("P")); }),
            U("Cancelado a pedido do usuário."));
  EXPECT_EQ(script.script.Last().text,
            U(" Itens da seleção já foram enviados para Expedição no WMS e a OC [9] não foi encerrada.\r Deseja encerrar a "
              "expedição para esta Ordem de Carga?"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT ENVIOWMS FROM TGFORD")).toString(), QStringLiteral("N"));
  script.script.Push(ui::mrYes);
  w.EnviaSelecaoExpedicao({600}, QStringLiteral("P"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT ENVIOWMS FROM TGFORD")).toString(), QStringLiteral("S"));
  // The load order is closed: it cannot be sent again.
  EXPECT_TRUE(w.OCEnviada(1, 9));
}

// A guarantee shipment needs its address blocked: the send asks first and
// blocks it only on Yes (never inside a check).
TEST_P(WmsSeparacao, EnderecoDeGarantiaBloqueadoComConfirmacao) {
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 300 WHERE CHAVE = 'WMSCODENDGAR'"));
  Endereco(300, "01.G1");
  Exec(QStringLiteral("UPDATE TGFTOP SET ENVGARANTIA = 'S' WHERE CODTIPOPER = 40"));
  Pedido(600);
  Wms().ValidaEnvioExpedicao({600});
  EXPECT_TRUE(Wms().ModoGarantia());
  EXPECT_EQ(Valor(QStringLiteral("SELECT BLOQUEADO FROM TGWEND WHERE CODEND = 300")).toString(), QStringLiteral("N"));
  script.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P")); }),
            U("Cancelado a pedido do usuário."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT BLOQUEADO FROM TGWEND WHERE CODEND = 300")).toString(), QStringLiteral("N"));
  script.script.Push(ui::mrYes);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P")); }),
            U("Geração de tarefas de separação do WMS não preparada."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT BLOQUEADO FROM TGWEND WHERE CODEND = 300")).toString(), QStringLiteral("S"));
}

DV_DB_TEST_SUITE(WmsSeparacao);

}  // namespace separacao_test
