// Two orders of one load order through the warehouse (both engines): the
// shortage cut by the largest line, the separation planned from the
// picking with its corrective replenishment, the terminal's work and
// count, the invoicing guard, and one order cancelled with its separated
// goods going back to storage.
#include <gtest/gtest.h>

#include "logistics/wms/dmWMSConferencia.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "tests/logistics/TerminalWms.h"
#include "tests/logistics/WmsTest.h"

namespace expedicaoCompleta_test {

QString U(const char* t) { return QString::fromUtf8(t); }
using Contagem = dvtest::TerminalWms::Contagem;

class ExpedicaoCompleta : public WmsTest {
 protected:
  void SetUp() override {
    WmsTest::SetUp();
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE IN ('WMSVALENTSAIPEN', 'PRIORPICKINGWMS', "
                        "'REABCORRECAOWMS', 'CORTEFALTAWMS')"));
    Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = 'Maior Qtde' WHERE CHAVE = 'TIPOCORTEWMS'"));
    Endereco(103, "01.S1", {{"EXPEDICAO", "N"}});
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 3}, {"DESCRICAO", "SAIDA 1"}, {"CODEND", 103}, {"TIPDOCA", "S"}});
    DadosDocaTeste::escolha = TDadosDoca{3, Data(2026, 12, 2), 0, 0};
    // The picking of product 1 (maximum 20) holds 4; storage holds 12.
    Endereco(240, "01.P1", {{"PICKING", "S"}, {"PROIBIRPRODUTO", "N"}});
    Insere(QStringLiteral("TGWEXP"), {{"CODEND", 240}, {"CODPROD", 1}, {"CODVOL", "UN"}, {"ESTMAX", 20}, {"ESTMAXVOLPAD", 20}});
    Estoque(240, 1, "UN", 4);
    Endereco(250, "01.A1");
    Estoque(250, 1, "UN", 12);
    terminal = std::make_unique<dvtest::TerminalWms>(dm->dba);
  }
  // The terminal carries out every open item of the task: the stock leaves
  // the origin and reaches the destination, the pending stock with it.
  void Executa(qint64 nuTarefa) {
    for (const QVariantMap& i :
         conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, CODENDORIGEM, CODENDDESTINO, QTDORIG, QTDDEST FROM TGWITT "
                                              "WHERE NUTAREFA = %1 AND SITUACAO = 'A' ORDER BY SEQUENCIA")
                                   .arg(nuTarefa))) {
      const double o = conv::Numero(i, "QTDORIG"), d = conv::Numero(i, "QTDDEST");
      Exec(QStringLiteral("UPDATE TGWEST SET ESTOQUE = ESTOQUE - %1, ESTOQUEVOLPAD = ESTOQUEVOLPAD - %1, SAIDASPEND = "
                          "SAIDASPEND - %1, SAIDPENDVOLPAD = SAIDPENDVOLPAD - %1 WHERE CODEND = %2 AND CODVOL = 'UN'")
               .arg(o)
               .arg(conv::Inteiro(i, "CODENDORIGEM")));
      Exec(QStringLiteral("UPDATE TGWEST SET ESTOQUE = ESTOQUE + %1, ESTOQUEVOLPAD = ESTOQUEVOLPAD + %1, ENTRADASPEND = "
                          "ENTRADASPEND - %1, ENTRPENDVOLPAD = ENTRPENDVOLPAD - %1 WHERE CODEND = %2 AND CODVOL = 'UN'")
               .arg(d)
               .arg(conv::Inteiro(i, "CODENDDESTINO")));
      terminal->ExecutaItem(nuTarefa, static_cast<int>(conv::Inteiro(i, "SEQUENCIA")));
    }
  }
  std::unique_ptr<dvtest::TerminalWms> terminal;
};

TEST_P(ExpedicaoCompleta, CorteRessuprimentoConferenciaECancelamento) {
  Nota(600, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}, {"ORDEMCARGA", 9}});
  Item(600, 1, 1, 10, 2, {{"PENDENTE", "S"}});
  Nota(601, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}, {"ORDEMCARGA", 9}});
  Item(601, 1, 1, 8, 2, {{"PENDENTE", "S"}});

  // 18 asked, 16 in stock: the largest line loses 2.
  Wms().EnviaSelecaoExpedicao({600, 601}, QStringLiteral("P"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDCONFERIDA FROM TGFITE WHERE NUNOTA = 600")).toDouble(), 2.0);
  EXPECT_TRUE(
      Wms().Separacao().RelatorioEnvio().contains(U("Foram cortados os pedidos e gravados no banco de dados: \r")));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(QTDWMS) FROM TGWITE")).toDouble(), 16.0);
  const qint64 sep = Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP"));
  ASSERT_NE(sep, 0);

  // The load order's task: the picking (4) gets 12 by corrective
  // replenishment and gives the 16; the separation item waits for the 12.
  {
    db::Transaction t(dm->dba);
    QString msg;
    ASSERT_TRUE(Wms().Separacao().GeraTarefaSeparacao(msg, 3, sep, 0, 0));
    EXPECT_EQ(msg, QString());
    Wms().Separacao().GravaTarefaSeparacao(sep, 1, 9);
    t.Commit();
  }
  const qint64 separa = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWSEP"));
  const qint64 reab = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWTAR WHERE CODTAREFA = 15"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = %1 AND CODENDORIGEM = 250 AND "
                                 "CODENDDESTINO = 240 AND QTDDEST = 12")
                      .arg(reab)),
            1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = %1 AND CODENDORIGEM = 240 AND "
                                 "CODENDDESTINO = 103 AND QTDDEST = 16")
                      .arg(separa)),
            1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT QTDDEP FROM TGWTDP WHERE NUTAREFA = %1 AND NUTAREFADEP = %2").arg(reab).arg(separa)),
            12);

  // The terminal brings the replenishment, separates, and counts one short.
  Executa(reab);
  Executa(separa);
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 2"));
  terminal->IniciaSeparacao(70, sep);
  terminal->Conta(70, Contagem{QStringLiteral("7890001"), 1, 15});
  terminal->EncerraSeparacao(70, sep);
  EXPECT_EQ(dvtest::MensagemDe([&] {
              if (Wms().NotaEnviadaWMS(601, QStringLiteral("B")))
                Wms().ValidaLiberacaoWMS(601, QStringLiteral("P"), QStringLiteral("B"));
            }),
            U("Pedido nro único: 601 não está liberado para faturamento. Separação: %1. Conferência no WMS com "
              "divergências.")
                .arg(sep));
  EXPECT_FALSE(Wms().Conferencia().ConferenciaExpedicaoOk(sep, 70));
  EXPECT_EQ(Wms().Conferencia().ErrosConferencia().size(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSCONF FROM TGWSEP")).toInt(), 1);
  // The missing unit found: the conference is clean and done.
  terminal->Conta(70, Contagem{QStringLiteral("7890001"), 1, 1});
  EXPECT_TRUE(Wms().Conferencia().ConferenciaExpedicaoOk(sep, 70));
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSCONF FROM TGWSEP")).toInt(), 0);
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 5"));

  // Order 600 cancelled: its 8 separated units go back from the dock by a
  // new storage task; 601 keeps the separation; the pending stock matches
  // the open items (the check runs inside the cancellation).
  script.script.Push(ui::mrYes);
  EXPECT_TRUE(Wms().ValidaCancelamentoNota(600, QStringLiteral("B")));
  Wms().CancelaSeparacoesNota(600);
  const qint64 volta = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWTAR WHERE CODTAREFA = 2"));
  ASSERT_NE(volta, 0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(QTDDEST) FROM TGWITT WHERE NUTAREFA = %1 AND CODENDORIGEM = 103")
                             .arg(volta))
                       .toDouble(),
                   8.0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUTAREFACAN FROM TGWSXN WHERE NUNOTA = 600 AND STATUSNOTA = 'C'")), volta);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUNOTA = 601 AND STATUSNOTA = 'N'")), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SAIDASPEND FROM TGWEST WHERE CODEND = 103")).toDouble(), 8.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 103")).toDouble(), 16.0);
  Wms().Estoque().ValidaPendentesEstoque();
}

DV_DB_TEST_SUITE(ExpedicaoCompleta);

}  // namespace expedicaoCompleta_test
