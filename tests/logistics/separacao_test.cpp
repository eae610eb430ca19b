// The separations of an outbound send (both engines): one separation for
// the list at the chosen dock, or one per load order at the load order's
// dock, with their notes and items and the orders' quantities now in the
// warehouse; a send that needs its separation task at once stops before it
// writes; the closing question of load orders already sent.
#include <gtest/gtest.h>

#include "logistics/wms/dmWMSEnvio.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "logistics/wms/janelasWMS.h"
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

// The send of a load order counts its orders; stopped after the first,
// nothing of it stays: no separation, the orders not sent, the dock free.
TEST_P(WmsSeparacao, EnvioParadoEntrePedidos) {
  struct Parar : TProgressoWMS {
    QStringList passos;
    void Inicia(const QString& t, int total) override { passos << QStringLiteral("%1 %2").arg(t).arg(total); }
    bool Passo(int feitos, int total) override {
      passos << QStringLiteral("%1/%2").arg(feitos).arg(total);
      return true;
    }
  };
  auto* p = new Parar;
  RegistroProgressoWMS::Registra([p] { return p; });
  struct Volta {
    ~Volta() { RegistroProgressoWMS::Registra({}); }
  } volta;
  Pedido(600, {{"ORDEMCARGA", 9}});
  Pedido(601, {{"ORDEMCARGA", 9}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({600, 601}, QStringLiteral("P")); }),
            U("Cancelado a pedido do usuário."));
  EXPECT_EQ(p->passos, (QStringList{U("Enviando para o WMS (Separação) 2"), QStringLiteral("1/2")}));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWSEP")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA IN (600, 601) AND COALESCE(QTDWMS, 0) <> 0")), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 3")).toString(), QStringLiteral("L"));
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

// A counter sale is separated with its task at once: whole boxes from the
// box address, the rest in units, each to the dock, with the pending stock
// booked; what the stock cannot give stops the send and nothing stays.
TEST_P(WmsSeparacao, VendaBalcaoComTarefaDeSeparacao) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'WMSVALENTSAIPEN'"));
  TOP(41, QStringLiteral("P"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}, {"SEPBALCAO", "S"}});
  Endereco(240, "01.P1");
  Endereco(241, "01.P2");
  Estoque(240, 1, "CX", 3, {{"ESTOQUEVOLPAD", 36}});
  Estoque(241, 1, "UN", 10);
  Nota(600, 41, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Item(600, 1, 1, 30, 2, {{"PENDENTE", "S"}});
  Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P"));
  const QVariantMap sep = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGWSEP"));
  EXPECT_EQ(conv::Inteiro(sep, "PRIORIDADE"), 1);
  const qint64 t = conv::Inteiro(sep, "NUTAREFA");
  ASSERT_NE(t, 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT CODTAREFA FROM TGWTAR")), 3);
  QStringList itens;
  for (const QVariantMap& i : conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, CODENDORIGEM, CODENDDESTINO, "
                                                                   "CODVOLORIG, QTDORIG FROM TGWITT ORDER BY SEQUENCIA")))
    itens << QStringLiteral("%1:%2>%3 %4 %5")
                 .arg(conv::Texto(i, "SEQUENCIA"), conv::Texto(i, "CODENDORIGEM"), conv::Texto(i, "CODENDDESTINO"),
                      conv::Texto(i, "CODVOLORIG"))
                 .arg(conv::Numero(i, "QTDORIG"));
  EXPECT_EQ(itens, (QStringList{"1:240>103 CX 2", "2:241>103 UN 6"}));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SAIDASPEND FROM TGWEST WHERE CODEND = 240")).toDouble(), 2.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SAIDASPEND FROM TGWEST WHERE CODEND = 241")).toDouble(), 6.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(ENTRPENDVOLPAD) FROM TGWEST WHERE CODEND = 103")).toDouble(), 30.0);
  // Four units left for five, and no picking to replenish from the box:
  // the send stops and writes nothing, not even for the other item, which
  // the stock covers.
  Produto(3, {{"UTILIZAWMS", "S"}, {"REFERENCIA", "7890003"}, {"CODVOL", "UN"}});
  Endereco(242, "01.P3");
  Estoque(242, 3, "UN", 8);
  DadosDocaTeste::escolha.CodDoca = 4;
  Nota(601, 41, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Item(601, 1, 1, 5, 2, {{"PENDENTE", "S"}});
  Item(601, 2, 3, 2, 2, {{"PENDENTE", "S"}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({601}, QStringLiteral("P")); }),
            U("Separação por Ordem de Carga \rNão existe endereço disponível para reabastecer o Produto: 1 na unidade: "
              "UN.\rFaltou 1 UN do produto 1 - PRODUTO 1 para Separação (WMS).\r\r\r"));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWSEP")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWITT")), 2);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWITE WHERE NUNOTA = 601")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT SUM(COALESCE(QTDWMS, 0)) FROM TGFITE WHERE NUNOTA = 601")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT SAIDASPEND FROM TGWEST WHERE CODEND = 242")), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 4")).toString(), QStringLiteral("L"));
}

// With separation by area, an order of a per-order area is separated on
// its own to the area's first free checkout, with its task; without a free
// checkout the send is reported and nothing stays.
TEST_P(WmsSeparacao, SeparacaoPorPedidoAteOCheckout) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'SEPAREACONFWMS'"));
  Insere(QStringLiteral("TGWARS"), {{"CODAREASEP", 1}, {"NOMEAREASEP", "PEDIDO"}, {"TIPOSEP", "P"}, {"CODAREACONF", 5}});
  Exec(QStringLiteral("UPDATE TGFPRO SET CODAREASEP = 1 WHERE CODPROD = 1"));
  Endereco(250, "01.C1", {{"EXCLCONF", "S"}});
  Endereco(251, "01.C2", {{"EXCLCONF", "S"}});
  Insere(QStringLiteral("TGWEAC"), {{"CODAREACONF", 5}, {"CODENDINI", 250}, {"CODENDFIM", 251}});
  Estoque(250, 2, "UN", 1);
  Endereco(241, "01.P2");
  Estoque(241, 1, "UN", 10);
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 9}, {"CODDOCA", 3}});
  Pedido(601, {{"ORDEMCARGA", 9}, {"NUMNOTA", 71}});
  Wms().EnviaSelecaoExpedicao({601}, QStringLiteral("P"));
  const QVariantMap sep = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGWSEP"));
  EXPECT_EQ(conv::Inteiro(sep, "NUNOTA"), 601);
  EXPECT_EQ(conv::Inteiro(sep, "NUMNOTA"), 71);
  EXPECT_EQ(conv::Inteiro(sep, "CODAREASEP"), 1);
  EXPECT_EQ(conv::Inteiro(sep, "CODAREACONF"), 5);
  EXPECT_EQ(conv::Inteiro(sep, "ORDEMCARGA"), 9);
  EXPECT_NE(conv::Inteiro(sep, "NUTAREFA"), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE CODENDORIGEM = 241 AND CODENDDESTINO = 251 AND QTDORIG = 5")),
            1);
  // Both checkouts hold goods now: the next order is reported, nothing of
  // its send stays.
  Pedido(602, {{"ORDEMCARGA", 9}, {"NUMNOTA", 72}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({602}, QStringLiteral("P")); }),
            U("Foram encontrados erros na separação. Separação cancelada."));
  EXPECT_EQ(script.script.Last().text,
            U("Separação por pedido - Área de Separação: 1\rSeparação não foi concluída, pois, não existem endereços de "
              "área de conferência disponíveis:\rPedido: 72 / Área de Conferência: 5 não pode ser enviado para o WMS, "
              "pois, não possui endereço de checkout disponível.\r\r"));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWSEP")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COALESCE(QTDWMS, 0) FROM TGFITE WHERE NUNOTA = 602")), 0);
}

// Two orders of one product compete for the grouped picking stock: the
// second sees only what the first did not take.
TEST_P(WmsSeparacao, EstoqueDePickingAgrupadoAlocado) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'SEPAREACONFWMS'"));
  Insere(QStringLiteral("TGWARS"), {{"CODAREASEP", 1}, {"NOMEAREASEP", "PEDIDO"}, {"TIPOSEP", "P"}, {"CODAREACONF", 5}});
  Insere(QStringLiteral("TGWARS"), {{"CODAREASEP", 2}, {"NOMEAREASEP", "AGRUPADA"}, {"TIPOSEP", "L"}});
  Exec(QStringLiteral("UPDATE TGFPRO SET CODAREASEP = 1 WHERE CODPROD = 1"));
  Endereco(260, "01.L1", {{"PICKING", "S"}});
  Insere(QStringLiteral("TGWEAS"), {{"CODAREASEP", 2}, {"CODENDINI", 260}, {"CODENDFIM", 260}, {"ENDERECOINI", "01.L1"},
                                    {"ENDERECOFIM", "01.L1"}});
  Estoque(260, 1, "CX", 2, {{"ESTOQUEVOLPAD", 24}});
  Nota(601, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Item(601, 1, 1, 30, 2, {{"PENDENTE", "S"}});
  Nota(602, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Item(602, 1, 1, 30, 2, {{"PENDENTE", "S"}});
  Nota(603, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Item(603, 1, 1, 24, 2, {{"PENDENTE", "S"}});
  TdmWMSArmazem& w = Wms();
  EXPECT_EQ(w.Separacao().ItensEnviarArea(601, 1, true).value(0).second, num::Decimal::Inteiro(6));
  EXPECT_EQ(w.Separacao().ItensEnviarArea(602, 1, true).value(0).second, num::Decimal::Inteiro(30));
  EXPECT_EQ(w.Separacao().ItensEnviarArea(602, 1, false).value(0).second, num::Decimal::Inteiro(30));
  // A fresh build: an order the grouped stock serves whole has nothing for
  // its own separation.
  NovoModulo();
  EXPECT_TRUE(Wms().Separacao().ItensEnviarArea(603, 1, true).isEmpty());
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
  EXPECT_TRUE(w.Envio().OCEnviada(1, 9));
}

// A guarantee shipment needs its address blocked: the send asks first and
// blocks it only on Yes (never inside a check).
TEST_P(WmsSeparacao, EnderecoDeGarantiaBloqueadoComConfirmacao) {
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 300 WHERE CHAVE = 'WMSCODENDGAR'"));
  Endereco(300, "01.G1");
  Exec(QStringLiteral("UPDATE TGFTOP SET ENVGARANTIA = 'S' WHERE CODTIPOPER = 40"));
  Pedido(600);
  Wms().Envio().ValidaEnvioExpedicao({600});
  EXPECT_TRUE(Wms().ModoGarantia());
  EXPECT_EQ(Valor(QStringLiteral("SELECT BLOQUEADO FROM TGWEND WHERE CODEND = 300")).toString(), QStringLiteral("N"));
  script.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P")); }),
            U("Cancelado a pedido do usuário."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT BLOQUEADO FROM TGWEND WHERE CODEND = 300")).toString(), QStringLiteral("N"));
  script.script.Push(ui::mrYes);
  // The stock is taken only at the (now blocked) guarantee address.
  Estoque(300, 1, "UN", 5);
  Endereco(301, "01.G2");
  Estoque(301, 1, "UN", 50);
  Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT BLOQUEADO FROM TGWEND WHERE CODEND = 300")).toString(), QStringLiteral("S"));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE CODENDORIGEM = 300 AND QTDORIG = 5")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWITT")), 1);
}

DV_DB_TEST_SUITE(WmsSeparacao);

}  // namespace separacao_test
