// Cancelling outbound notes the warehouse holds (both engines): the
// untouched separation loses the note with its share of the separation
// task, the pending stock and the replenishment waiting for it; a
// separation serving other notes keeps them and its dock; separations
// already worked on ask or refuse before anything is written; an
// occurrence note's stock goes back to its address and unit once.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "tests/logistics/WmsTest.h"
#include "tests/support/Estacoes.h"

namespace cancelamentoSeparacao_test {

QString U(const char* t) { return QString::fromUtf8(t); }

class WmsCancelamento : public WmsTest {
 protected:
  void SetUp() override {
    WmsTest::SetUp();
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'WMSVALENTSAIPEN'"));
    Endereco(103, "01.S1", {{"EXPEDICAO", "N"}});
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 3}, {"DESCRICAO", "SAIDA 1"}, {"CODEND", 103}, {"TIPDOCA", "S"}});
    DadosDocaTeste::escolha = TDadosDoca{3, Data(2026, 12, 2), 0, 0};
  }
  // A counter sale of 30 units separated at once: 2 boxes from 240 and 6
  // units from 241 to the dock's address.
  qint64 VendaBalcao(qint64 nuNota) {
    TOP(41, QStringLiteral("P"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}, {"SEPBALCAO", "S"}});
    Endereco(240, "01.P1");
    Endereco(241, "01.P2");
    Estoque(240, 1, "CX", 3, {{"ESTOQUEVOLPAD", 36}});
    Estoque(241, 1, "UN", 10);
    Nota(nuNota, 41, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
    Item(nuNota, 1, 1, 30, 2, {{"PENDENTE", "S"}});
    Wms().EnviaSelecaoExpedicao({nuNota}, QStringLiteral("P"));
    return Conta(QStringLiteral("SELECT NUTAREFA FROM TGWSEP"));
  }
  QString Pendentes() {
    QStringList r;
    for (const QVariantMap& l : conv::Linhas(dm->dba, QStringLiteral("SELECT CODEND, CODVOL, SAIDASPEND, ENTRADASPEND FROM "
                                                                     "TGWEST WHERE SAIDASPEND <> 0 OR ENTRADASPEND <> 0 "
                                                                     "ORDER BY CODEND, CODVOL")))
      r << QStringLiteral("%1 %2 -%3 +%4")
               .arg(conv::Texto(l, "CODEND"), conv::Texto(l, "CODVOL"))
               .arg(conv::Numero(l, "SAIDASPEND"))
               .arg(conv::Numero(l, "ENTRADASPEND"));
    return r.join(QStringLiteral("; "));
  }
};

// The only note of an untouched counter-sale separation: the task, its
// items and the replenishment one of them waits for go with their pending
// stock; the separation goes and its dock is free again.
TEST_P(WmsCancelamento, VendaBalcaoDesfeitaComTarefaEReabastecimento) {
  const qint64 tarefa = VendaBalcao(600);
  ASSERT_NE(tarefa, 0);
  Endereco(242, "01.A1");
  Estoque(242, 1, "UN", 50);
  // A corrective replenishment 242 -> 241 that item 2 waits for.
  Insere(QStringLiteral("TGWTAR"), {{"NUTAREFA", 900}, {"CODTAREFA", 15}, {"SITUACAO", "A"}});
  Insere(QStringLiteral("TGWITT"), {{"NUTAREFA", 900}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 1},
                                    {"CODENDORIGEM", 242}, {"CODENDDESTINO", 241}, {"QTDORIG", 8}, {"QTDDEST", 8},
                                    {"CODVOLORIG", "UN"}, {"CODVOLDEST", "UN"}});
  Insere(QStringLiteral("TGWTDP"), {{"NUTAREFA", 900}, {"SEQUENCIA", 1}, {"NUTAREFADEP", tarefa}, {"SEQUENCIADEP", 2},
                                    {"QTDDEP", 8}});
  Wms().Estoque().ReservaSaidaPendente(1, 0, QStringLiteral("UN"), QStringLiteral(" "), 1, 242,
                                       num::Decimal::Inteiro(8));
  Wms().Estoque().ReservaEntradaPendente(1, 0, QStringLiteral("UN"), QStringLiteral(" "), 1, 241,
                                         num::Decimal::Inteiro(8));
  EXPECT_EQ(Pendentes(), QStringLiteral("103 CX -0 +2; 103 UN -0 +6; 240 CX -2 +0; 241 UN -6 +8; 242 UN -8 +0"));
  EXPECT_TRUE(Wms().ValidaCancelamentoNota(600, QStringLiteral("B")));
  EXPECT_TRUE(script.script.shown.empty());
  Wms().CancelaSeparacoesNota(600);
  EXPECT_EQ(Pendentes(), QString());
  for (const char* t : {"TGWSEP", "TGWSXN", "TGWITE", "TGWTAR", "TGWITT", "TGWTDP"})
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))), 0) << t;
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 3")).toString(), QStringLiteral("L"));
  // The stock itself never moved.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 241")).toDouble(), 10.0);
}

// Two orders in one separation: cancelling one takes only its link and
// items; the separation and its dock stay for the other.
TEST_P(WmsCancelamento, SeparacaoDeDuasNotasPerdeSoUma) {
  Pedido(600, {{"ORDEMCARGA", 9}});
  Pedido(601, {{"ORDEMCARGA", 9}});
  Wms().EnviaSelecaoExpedicao({600, 601}, QStringLiteral("P"));
  Wms().CancelaSeparacoesNota(600);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSEP")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUNOTA FROM TGWSXN")), 601);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITE WHERE NUNOTA = 600")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITE WHERE NUNOTA = 601")), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 3")).toString(), QStringLiteral("R"));
  // Cancelled again: the note is no longer there, nothing changes.
  Wms().CancelaSeparacoesNota(600);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSXN")), 1);
}

// Deleting an order of an untouched separation that serves another order
// takes only its link and items; the separation, the other order and the
// dock stay. Once the separation is worked on, deleting is refused.
TEST_P(WmsCancelamento, ExclusaoDeUmPedidoDaSeparacao) {
  Pedido(600, {{"ORDEMCARGA", 9}});
  Pedido(601, {{"ORDEMCARGA", 9}});
  Wms().EnviaSelecaoExpedicao({600, 601}, QStringLiteral("P"));
  const qint64 sep = Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP"));
  Wms().ValidaExclusaoNota(600, QStringLiteral("B"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSEP")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUNOTA FROM TGWSXN")), 601);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITE WHERE NUNOTA = 600")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITE WHERE NUNOTA = 601")), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 3")).toString(), QStringLiteral("R"));
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 1"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().ValidaExclusaoNota(601, QStringLiteral("B")); }),
            U("Nota/Pedido utilizado no WMS, não pode ser excluído. Separação: %1.").arg(sep));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUNOTA = 601")), 1);
  // The last order of an untouched separation takes the separation along
  // and frees the dock.
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 0"));
  Wms().ValidaExclusaoNota(601, QStringLiteral("B"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSEP")), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 3")).toString(), QStringLiteral("L"));
}

// A separation worked on: the question (No keeps the note), then the
// cancellation refuses before it writes, or leaves a finished one alone.
TEST_P(WmsCancelamento, SeparacaoEmAndamentoPerguntaOuRecusa) {
  struct Caso {
    int situacao;
    bool porPedido;
    const char* recusa;  // nullptr: nothing happens
  };
  const Caso casos[] = {
      // Nowhere to put the separated goods back: refused as a whole.
      {2, false, "Não existem endereços disponíveis para armazenar os itens deste Cancelamento.\rProdutos que não "
                 "foram possível armazenar:\r- Empresa: 1 - Produto: 1"},
      {3, true, "Nota/Pedido não pode ser cancelado. Conferência no checkout em andamento, aguarde a conclusão."},
      {6, false,
       "Nota não pode ser cancelada após liberação da Doca. Esta operação deixaria o Estoque negativo. Faça nota de "
       "Devolução."},
      {8, false, nullptr},
  };
  Pedido(600, {{"ORDEMCARGA", 9}});
  Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P"));
  const qint64 sep = Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP"));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.situacao);
    Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = %1, NUNOTA = %2").arg(c.situacao).arg(c.porPedido ? 600 : 0));
    if (!c.porPedido) Exec(QStringLiteral("UPDATE TGWSEP SET NUNOTA = NULL"));
    script.script.Push(ui::mrNo);
    EXPECT_FALSE(Wms().ValidaCancelamentoNota(600, QStringLiteral("B")));
    EXPECT_EQ(script.script.Last().text, U("Separação no WMS já está em andamento. Prossegue com o cancelamento ?"));
    if (c.recusa)
      EXPECT_TRUE(dvtest::MensagemDe([&] { Wms().CancelaSeparacoesNota(600); })
                      .startsWith(U(c.recusa).replace(QStringLiteral("%1"), QString::number(sep))));
    else
      Wms().CancelaSeparacoesNota(600);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUNOTA = 600")), 1);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITE WHERE NUNOTA = 600")), 1);
  }
  // A conference open on the separation is waited for.
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 3, NUCONFERENCIA = 77"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().ValidaCancelamentoNota(600, QStringLiteral("B")); }),
            U("Separação: %1. Conferência no WMS em andamento neste momento. Aguarde finalização.\r").arg(sep));
}

// A started separation task (an item in execution) counts as work in
// progress even while the separation is still in situation 1: the open
// item is cancelled with its pending stock, the item in execution gets its
// way back in a new storage task that waits for it, and the note is marked
// cancelled with that task.
TEST_P(WmsCancelamento, TarefaIniciadaVoltaPelaArmazenagem) {
  const qint64 tarefa = VendaBalcao(600);
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 1"));
  Exec(QStringLiteral("UPDATE TGWITT SET SITUACAO = 'E' WHERE NUTAREFA = %1 AND SEQUENCIA = 1").arg(tarefa));
  script.script.Push(ui::mrYes);
  EXPECT_TRUE(Wms().ValidaCancelamentoNota(600, QStringLiteral("B")));
  Wms().CancelaSeparacoesNota(600);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWITT WHERE NUTAREFA = %1 AND SEQUENCIA = 1").arg(tarefa)).toString(),
            QStringLiteral("E"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWITT WHERE NUTAREFA = %1 AND SEQUENCIA = 2").arg(tarefa)).toString(),
            QStringLiteral("C"));
  const qint64 volta = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWTAR WHERE CODTAREFA = 2"));
  ASSERT_NE(volta, 0);
  const QVariantMap r = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGWITT WHERE NUTAREFA = %1").arg(volta));
  EXPECT_EQ(conv::Inteiro(r, "CODENDORIGEM"), 103);
  EXPECT_EQ(conv::Inteiro(r, "CODENDDESTINO"), 240);
  EXPECT_EQ(conv::Texto(r, "CODVOLDEST"), QStringLiteral("CX"));
  EXPECT_DOUBLE_EQ(conv::Numero(r, "QTDDEST"), 2.0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWTDP WHERE NUTAREFA = %1 AND SEQUENCIA = 1 AND NUTAREFADEP = %2 "
                                 "AND QTDDEP = 2")
                      .arg(tarefa)
                      .arg(volta)),
            1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUTAREFACAN FROM TGWSXN WHERE NUNOTA = 600 AND STATUSNOTA = 'C'")), volta);
  // The open item's booking is gone; the item in execution and its way
  // back are both booked.
  EXPECT_EQ(Pendentes(), QStringLiteral("103 CX -2 +2; 240 CX -2 +2"));
}

// The stock an occurrence note took goes back to the very address and
// unit, the missing stock row created; a second cancellation puts nothing
// back twice. A purchase return is left alone (its goods come back
// through a new receiving).
TEST_P(WmsCancelamento, OcorrenciaDevolveEstoque) {
  Endereco(240, "01.P1");
  Endereco(241, "01.P2");
  Estoque(240, 1, "CX", 1, {{"ESTOQUEVOLPAD", 12}});
  Pedido(700);
  Insere(QStringLiteral("TGWENP"), {{"NUNOTA", 700}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 1}, {"CODEND", 240},
                                    {"CODVOL", "CX"}, {"ESTOQUE", 2}, {"ESTOQUEVOLPAD", 24}});
  Insere(QStringLiteral("TGWENP"), {{"NUNOTA", 700}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 1}, {"CODEND", 241},
                                    {"CODVOL", "UN"}, {"ESTOQUE", 2.5}, {"ESTOQUEVOLPAD", 2.5}});
  EXPECT_TRUE(Wms().NotaGeradaPeloWMS(700));
  EXPECT_FALSE(Wms().NotaGeradaPeloWMS(701));
  Wms().EstornaNotaGeradaWMS(700);
  Wms().EstornaNotaGeradaWMS(700);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 240")).toDouble(), 3.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUEVOLPAD FROM TGWEST WHERE CODEND = 240")).toDouble(), 36.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 241 AND CODVOL = 'UN'")).toDouble(),
                   2.5);
  EXPECT_FALSE(Wms().NotaGeradaPeloWMS(700));
  Nota(701, 30, QStringLiteral("E"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Insere(QStringLiteral("TGWENP"), {{"NUNOTA", 701}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 1}, {"CODEND", 240},
                                    {"CODVOL", "CX"}, {"ESTOQUE", 1}, {"ESTOQUEVOLPAD", 12}});
  Wms().EstornaNotaGeradaWMS(701);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 240")).toDouble(), 3.0);
}

// A cancelled purchase return brings its goods back in a new receiving
// of the origin items at the chosen dock, with the returned quantities'
// decimals; without origins, or with the dock taken, nothing is written.
TEST_P(WmsCancelamento, DevolucaoDeCompraCanceladaGeraRecebimento) {
  Compra(500);
  Nota(510, 30, QStringLiteral("E"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 510}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 500}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 2.5}});
  Nota(511, 30, QStringLiteral("E"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  DadosDocaTeste::cancela = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().PedeDadosRecebimento(); }), U("Cancelado a pedido do usuário."));
  DadosDocaTeste::cancela = false;
  DadosDocaTeste::escolha = TDadosDoca{1, Data(2026, 12, 3), 0, 0};
  Wms().PedeDadosRecebimento();
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().GeraRecebimentoDevolucaoCompra(511); }),
            U("Impossível cancelar. Nota Original não localizada."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWREC")), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 1")).toString(), QStringLiteral("L"));
  Wms().GeraRecebimentoDevolucaoCompra(510);
  const QVariantMap rec = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGWREC"));
  EXPECT_EQ(conv::Inteiro(rec, "NUNOTA"), 500);
  EXPECT_EQ(conv::Inteiro(rec, "CODDOCA"), 1);
  EXPECT_EQ(conv::Texto(rec, "OBSERVACAO"),
            U("Recebimento gerado por Cancelamento/Exclusão de Nota de Devolução de Compra"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUNOTA FROM TGWRXN")), 500);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDWMS FROM TGWITER WHERE SEQUENCIA = 1 AND SEQNOTA = 1")).toDouble(),
                   2.5);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 1")).toString(), QStringLiteral("R"));
  // The same dock again: taken, nothing more is written.
  EXPECT_NE(dvtest::MensagemDe([&] { Wms().GeraRecebimentoDevolucaoCompra(510); }), QString());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWREC")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITER")), 1);
}

DV_DB_TEST_SUITE(WmsCancelamento);

// The office cancels the counter sale while the terminal starts the first
// item of its task (PostgreSQL): the cancellation waits for the terminal,
// sees the task started and refuses; the executed item and its pending
// stock stay.
class WmsCancelamentoDuasEstacoes : public WmsCancelamento {};

TEST_P(WmsCancelamentoDuasEstacoes, TerminalIniciaTarefaDuranteOCancelamento) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'ARMAZEM1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("ARMAZEM1"), senha)}}});
  const qint64 tarefa = VendaBalcao(600);
  const qint64 sep = Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP"));
  const QString antes = Pendentes();
  auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("ARMAZEM1"), senha,
                                          QStringLiteral("WmsCancelaOuInicia"),
                                          {{"cancela", "600"}, {"inicia", QString::number(tarefa), "1"}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(r.at(1).saida.trimmed(), QStringLiteral("terminal 1"));
  // The cancellation saw the item the terminal started: that item stays
  // in execution and comes back through a storage task; the other item is
  // cancelled. No stock moved and every booking matches an open item.
  EXPECT_EQ(r.at(0).saida.trimmed(), QStringLiteral("ok"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWITT WHERE NUTAREFA = %1 AND SEQUENCIA = 1").arg(tarefa)).toString(),
            QStringLiteral("E"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWITT WHERE NUTAREFA = %1 AND SEQUENCIA = 2").arg(tarefa)).toString(),
            QStringLiteral("C"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUNOTA = %1 AND STATUSNOTA = 'C'").arg(600)), 1);
  EXPECT_NE(antes, Pendentes());
  EXPECT_EQ(Pendentes(), QStringLiteral("103 CX -2 +2; 240 CX -2 +2"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(ESTOQUE) FROM TGWEST")).toDouble(), 13.0);
  Q_UNUSED(sep);
}

// The office cancels an order of a load order while another session plans
// the separation's task, which would cut the half unit no address can give
// (PostgreSQL): the cancellation holds the separation and takes the order
// out; the planning waits for it, finds the separation gone and stops with
// "Separação cancelada.". No task, no pending stock and no cut is left.
TEST_P(WmsCancelamentoDuasEstacoes, PlanejamentoComCorteDuranteOCancelamento) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'ARMAZEM1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("ARMAZEM1"), senha)}}});
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = 'Maior Qtde' WHERE CHAVE = 'TIPOCORTEWMS'"));
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'CORTEFALTAWMS'"));
  Endereco(241, "01.P2");
  Estoque(241, 1, "UN", 10);
  Nota(600, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}, {"ORDEMCARGA", 9}});
  Item(600, 1, 1, 5.5, 2, {{"PENDENTE", "S"}});
  Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P"));
  const qint64 sep = Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP WHERE NUTAREFA IS NULL"));
  ASSERT_NE(sep, 0);
  auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("ARMAZEM1"), senha,
                                          QStringLiteral("WmsCancelaOuInicia"),
                                          {{"cancela", "600"}, {"planeja", QString::number(sep)}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(r.at(0).saida.trimmed(), QStringLiteral("ok"));
  EXPECT_EQ(r.at(1).saida.trimmed(), U("!Separação cancelada."));
  for (const char* t : {"TGWSEP", "TGWSXN", "TGWITE", "TGWTAR", "TGWITT"})
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))), 0) << t;
  EXPECT_EQ(Pendentes(), QString());
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT COALESCE(QTDCONFERIDA, 0) FROM TGFITE WHERE NUNOTA = 600")).toDouble(),
                   0.0);
}

// Two sessions plan the same separation's task (PostgreSQL): the first
// holds the separation it read until the second arrives; the second waits
// for it, finds the task and is refused. One task, the order's 5 units
// booked once.
TEST_P(WmsCancelamentoDuasEstacoes, SeparacaoPlanejadaPorDuasSessoes) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'ARMAZEM1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("ARMAZEM1"), senha)}}});
  Endereco(241, "01.P2");
  Estoque(241, 1, "UN", 10);
  Nota(600, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}, {"ORDEMCARGA", 9}});
  Item(600, 1, 1, 5, 2, {{"PENDENTE", "S"}});
  Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P"));
  const qint64 sep = Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP WHERE NUTAREFA IS NULL"));
  ASSERT_NE(sep, 0);
  auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("ARMAZEM1"), senha,
                                          QStringLiteral("WmsCancelaOuInicia"),
                                          {{"planeja", QString::number(sep), "lido"}, {"planeja", QString::number(sep)}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(r.at(0).saida.trimmed(), QStringLiteral("ok"));
  const qint64 tarefa = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWSEP WHERE NUSEPARACAO = %1").arg(sep));
  EXPECT_EQ(r.at(1).saida.trimmed(), U("!A separação %1 já tem a tarefa %2.").arg(sep).arg(tarefa));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWTAR")), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(SAIDASPEND) FROM TGWEST")).toDouble(), 5.0);
}

DV_DB_TEST_SUITE_POSTGRES(WmsCancelamentoDuasEstacoes);

}  // namespace cancelamentoSeparacao_test
