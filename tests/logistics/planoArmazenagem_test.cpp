// Storage planning of goods standing at the exit dock (both engines): the
// lines in whole packing units, a pallet never split, what fits nowhere
// reported, a larger unit at the origin broken into the destination's, a
// picking past its maximum with corrective replenishment but never past its
// volume; and a cancelled note's separated goods going back through a new
// storage task.
#include <gtest/gtest.h>

#include "logistics/wms/dmWMSArmazenagem.h"
#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "tests/logistics/WmsTest.h"

namespace planoArmazenagem_test {

QString U(const char* t) { return QString::fromUtf8(t); }

class PlanoArmazenagem : public WmsTest {
 protected:
  void SetUp() override {
    WmsTest::SetUp();
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'WMSVALENTSAIPEN'"));
    Endereco(103, "01.S1", {{"EXPEDICAO", "N"}});
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 3}, {"DESCRICAO", "SAIDA 1"}, {"CODEND", 103}, {"TIPDOCA", "S"}});
    DadosDocaTeste::escolha = TDadosDoca{3, Data(2026, 12, 2), 0, 0};
    // Product 3: units only, 0.05 m3 each.
    Produto(3, {{"UTILIZAWMS", "S"}, {"CODVOL", "UN"}, {"M3", 0.05}});
  }
  static TArmazenagemWMS::TLinhaArmazenar Linha(int codProd, const char* codVol, double qtd) {
    TArmazenagemWMS::TLinhaArmazenar l;
    l.CodEmpWMS = 1;
    l.CodEndWMS = 100;
    l.CodProd = codProd;
    l.Controle = QStringLiteral(" ");
    l.CodVol = QString::fromLatin1(codVol);
    l.Qtde = num::Decimal::De(qtd);
    return l;
  }
  // The storage lines, and the plan of storing them from the dock.
  QString Planeja(const QList<TArmazenagemWMS::TLinhaArmazenar>& linhas) {
    Wms().Tarefas().AbreTarefas();
    Wms().Enderecos().LimpaEstoquePlanejado();
    Wms().Armazenagem().MontaProdutosArmazenar(linhas, 103);
    Wms().Armazenagem().PlanejaArmazenagem(103, Data(2026, 12, 2));
    QStringList r;
    for (const TItemTarefa& i : Wms().Tarefas().ItensTarefa())
      r << QStringLiteral("%1:%2>%3 %4%5").arg(i.CodTarefa).arg(i.CodEndOrigem).arg(i.CodEndDestino).arg(i.QtdDest.Texto(), i.CodVolDest);
    return r.join(QStringLiteral("; "));
  }
  QString Linhas() {
    QStringList r;
    for (const auto& l : Wms().Armazenagem().ProdutosArmazenar())
      r << QStringLiteral("%1 %2%3%4").arg(l.CodProd).arg(l.Qtde.Texto(), l.CodVol,
                                           l.IdPalete != 0 ? QStringLiteral(" P%1").arg(l.IdPalete) : QString());
    return r.join(QStringLiteral("; "));
  }
};

// 2.5 boxes of 12 become 2 boxes and 6 units; a single-product address
// takes one unit of the product in a run, so the units go to the next.
TEST_P(PlanoArmazenagem, CaixasEUnidades) {
  Endereco(300, "01.B1");
  Endereco(301, "01.B2");
  Estoque(103, 1, "CX", 2, {{"ESTOQUEVOLPAD", 24}});
  Estoque(103, 1, "UN", 6);
  EXPECT_EQ(Planeja({Linha(1, "CX", 2.5)}), QStringLiteral("2:103>300 2CX; 2:103>301 6UN"));
  EXPECT_EQ(Linhas(), QStringLiteral("1 2CX; 1 6UN"));
  EXPECT_EQ(Wms().Armazenagem().ErroArmazenagem(), QString());
}

// A pallet of 30 at an address that takes 20 is not split: all of it is
// reported; the same 30 without a pallet places 20 and reports 10 in the
// line's unit (no other unit tried).
TEST_P(PlanoArmazenagem, PaleteMaiorQueOEndereco) {
  Endereco(300, "01.B1", {{"PROIBIRPRODUTO", "N"}});
  Insere(QStringLiteral("TGWEXP"), {{"CODEND", 300}, {"CODPROD", 3}, {"CODVOL", "UN"}, {"ESTMAX", 20}, {"ESTMAXVOLPAD", 20}});
  Estoque(103, 3, "UN", 30);
  Insere(QStringLiteral("TGWEPL"), {{"IDPALETE", 77}, {"CODEMP", 1}, {"CODPROD", 3}, {"CODEND", 103}, {"CODVOL", "UN"},
                                    {"QTD", 30}});
  EXPECT_EQ(Planeja({Linha(3, "UN", 30)}), QString());
  EXPECT_EQ(Linhas(), QStringLiteral("3 30UN P77"));
  EXPECT_EQ(Wms().Armazenagem().ErroArmazenagem(),
            U("- Empresa: 1 - Produto: 3 - PRODUTO 3 - 30 UN Volume (1.5) / Peso (0)\r"));
  Exec(QStringLiteral("DELETE FROM TGWEPL"));
  EXPECT_EQ(Planeja({Linha(3, "UN", 30)}), QStringLiteral("2:103>300 20UN"));
  EXPECT_EQ(Wms().Armazenagem().ErroArmazenagem(),
            U("- Empresa: 1 - Produto: 3 - PRODUTO 3 - 10 UN Volume (0.5) / Peso (0)\r"));
}

// Units asked at an origin that holds only a box: one box is broken into
// units there; with nothing there at all the return stops.
TEST_P(PlanoArmazenagem, OrigemSoComUnidadeMaior) {
  Endereco(300, "01.B1");
  Estoque(103, 1, "CX", 1, {{"ESTOQUEVOLPAD", 12}});
  EXPECT_EQ(Planeja({Linha(1, "UN", 6)}), QStringLiteral("2:103>300 6UN"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = 103 AND CODVOL = 'CX' AND ESTOQUE > 0")), 0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 103 AND CODVOL = 'UN'")).toDouble(),
                   12.0);
  EXPECT_EQ(dvtest::MensagemDe([&] { Planeja({Linha(3, "UN", 5)}); }),
            U("Estoque insuficiente para retorno de mercadorias. Produto: 3 Volume: UN Volume da tarefa: UN"));
}

// With corrective replenishment the picking takes past its configured
// maximum (20), but only what its volume holds (1 m3 of 0.05: 20 units);
// the rest goes to storage.
TEST_P(PlanoArmazenagem, PickingAlemDoMaximoNaoDoVolume) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE IN ('PRIORPICKINGWMS', 'REABCORRECAOWMS')"));
  Endereco(240, "01.P1", {{"PICKING", "S"}, {"PROIBIRPRODUTO", "N"}});
  Insere(QStringLiteral("TGWEXP"), {{"CODEND", 240}, {"CODPROD", 3}, {"CODVOL", "UN"}, {"ESTMAX", 10}, {"ESTMAXVOLPAD", 10}});
  Endereco(300, "01.B1");
  Estoque(103, 3, "UN", 30);
  EXPECT_EQ(Planeja({Linha(3, "UN", 25)}), QStringLiteral("2:103>240 25UN"));
  NovoModulo();
  Exec(QStringLiteral("UPDATE TGWEND SET M3MAX = 1 WHERE CODEND = 240"));
  EXPECT_EQ(Planeja({Linha(3, "UN", 25)}), QStringLiteral("2:103>300 5UN; 2:103>240 20UN"));
}

DV_DB_TEST_SUITE(PlanoArmazenagem);

// A cancelled order whose goods were already separated (awaiting
// conference at the dock): they go back through a new storage task from
// the dock, the note's link is marked cancelled with that task, and the
// pending stock of the new task matches its items.
class DevolucaoArmazenagem : public PlanoArmazenagem {};

TEST_P(DevolucaoArmazenagem, SeparadosVoltamPorTarefaDeArmazenagem) {
  Endereco(300, "01.B1");
  Pedido(600, {{"ORDEMCARGA", 9}});
  Pedido(601, {{"ORDEMCARGA", 9}});
  Wms().EnviaSelecaoExpedicao({600, 601}, QStringLiteral("P"));
  const qint64 sep = Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP"));
  // Separated: the goods of both orders stand at the dock.
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 2"));
  Estoque(103, 1, "UN", 10);
  Wms().CancelaSeparacoesNota(600);
  const qint64 volta = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWTAR WHERE CODTAREFA = 2"));
  ASSERT_NE(volta, 0);
  const QVariantMap i = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGWITT WHERE NUTAREFA = %1").arg(volta));
  EXPECT_EQ(conv::Inteiro(i, "CODENDORIGEM"), 103);
  EXPECT_EQ(conv::Inteiro(i, "CODENDDESTINO"), 300);
  EXPECT_DOUBLE_EQ(conv::Numero(i, "QTDDEST"), 5.0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUTAREFACAN FROM TGWSXN WHERE NUNOTA = 600 AND STATUSNOTA = 'C'")), volta);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUNOTA = 601 AND STATUSNOTA = 'N'")), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SAIDASPEND FROM TGWEST WHERE CODEND = 103")).toDouble(), 5.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ENTRADASPEND FROM TGWEST WHERE CODEND = 300")).toDouble(), 5.0);
  // The other order keeps the separation and its dock.
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 3")).toString(), QStringLiteral("R"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP")), sep);
  // Cancelled again: already marked, nothing more.
  Wms().CancelaSeparacoesNota(600);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWTAR WHERE CODTAREFA = 2")), 1);
}

// Two orders whose separation task a terminal is carrying out, the dock
// already holding 5: the cancelled order's 5 go back to storage from the
// dock, and the storage task waits for the separation item still bringing
// goods there. Once that item is finished, the other order's way back
// waits for nothing.
TEST_P(DevolucaoArmazenagem, VoltaEsperaATarefaDeSeparacao) {
  Endereco(241, "01.P2");
  Endereco(300, "01.B1");
  Estoque(241, 1, "UN", 20);
  Pedido(600, {{"ORDEMCARGA", 9}});
  Pedido(601, {{"ORDEMCARGA", 9}});
  Wms().EnviaSelecaoExpedicao({600, 601}, QStringLiteral("P"));
  const qint64 sep = Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP"));
  QString msg;
  ASSERT_TRUE(Wms().Separacao().GeraTarefaSeparacao(msg, 3, sep, 0, 0));
  const qint64 tarefa = Wms().Separacao().GravaTarefaSeparacao(sep, 1, 9);
  ASSERT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = %1 AND CODENDDESTINO = 103 AND QTDDEST = "
                                 "10")
                      .arg(tarefa)),
            1);
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 1"));
  Exec(QStringLiteral("UPDATE TGWITT SET SITUACAO = 'E' WHERE NUTAREFA = %1").arg(tarefa));
  Exec(QStringLiteral("UPDATE TGWEST SET ESTOQUE = 5, ESTOQUEVOLPAD = 5 WHERE CODEND = 103"));
  Wms().CancelaSeparacoesNota(600);
  const qint64 volta = Conta(QStringLiteral("SELECT NUTAREFACAN FROM TGWSXN WHERE NUNOTA = 600 AND STATUSNOTA = 'C'"));
  ASSERT_NE(volta, 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = %1 AND CODENDORIGEM = 103").arg(volta)), 1);
  const auto esperas = [&] {
    QStringList r;
    for (const QVariantMap& l : conv::Linhas(dm->dba, QStringLiteral("SELECT NUTAREFA, SEQUENCIA, NUTAREFADEP, "
                                                                     "SEQUENCIADEP, QTDDEP FROM TGWTDP ORDER BY 3, 4")))
      r << QStringLiteral("%1(%2)<-%3(%4) %5")
               .arg(conv::Inteiro(l, "NUTAREFA") == tarefa ? QStringLiteral("sep") : conv::Texto(l, "NUTAREFA"))
               .arg(conv::Inteiro(l, "SEQUENCIA"))
               .arg(conv::Texto(l, "NUTAREFADEP"))
               .arg(conv::Inteiro(l, "SEQUENCIADEP"))
               .arg(conv::Numero(l, "QTDDEP"));
    return r.join(QStringLiteral("; "));
  };
  EXPECT_EQ(esperas(), QStringLiteral("sep(1)<-%1(1) 5").arg(volta));
  // The separation item finished: the goods stand at the dock.
  Exec(QStringLiteral("UPDATE TGWITT SET SITUACAO = 'F' WHERE NUTAREFA = %1").arg(tarefa));
  Exec(QStringLiteral("UPDATE TGWEST SET ESTOQUE = ESTOQUE - 10, ESTOQUEVOLPAD = ESTOQUEVOLPAD - 10, SAIDASPEND = 0, "
                      "SAIDPENDVOLPAD = 0 WHERE CODEND = 241"));
  Exec(QStringLiteral("UPDATE TGWEST SET ESTOQUE = ESTOQUE + 10, ESTOQUEVOLPAD = ESTOQUEVOLPAD + 10, ENTRADASPEND = 0, "
                      "ENTRPENDVOLPAD = 0 WHERE CODEND = 103"));
  Wms().CancelaSeparacoesNota(601);
  EXPECT_NE(Conta(QStringLiteral("SELECT NUTAREFACAN FROM TGWSXN WHERE NUNOTA = 601 AND STATUSNOTA = 'C'")), 0);
  EXPECT_EQ(esperas(), QStringLiteral("sep(1)<-%1(1) 5").arg(volta));
}

// A counter sale whose task a terminal started: the item it finished (two
// boxes now at the dock) goes back to storage, the item still open is
// cancelled with its pending stock, the task ends.
TEST_P(DevolucaoArmazenagem, ExecutadosVoltamAbertosCancelados) {
  TOP(41, QStringLiteral("P"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}, {"SEPBALCAO", "S"}});
  Endereco(240, "01.P1");
  Endereco(241, "01.P2");
  Endereco(300, "01.B1");
  Estoque(240, 1, "CX", 3, {{"ESTOQUEVOLPAD", 36}});
  Estoque(241, 1, "UN", 10);
  Nota(600, 41, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Item(600, 1, 1, 30, 2, {{"PENDENTE", "S"}});
  Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P"));
  const qint64 tarefa = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWSEP"));
  ASSERT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = %1 AND SEQUENCIA = 1 AND CODVOLORIG = "
                                 "'CX'")
                      .arg(tarefa)),
            1);
  // The terminal moved the two boxes to the dock.
  Exec(QStringLiteral("UPDATE TGWITT SET SITUACAO = 'F' WHERE NUTAREFA = %1 AND SEQUENCIA = 1").arg(tarefa));
  Exec(QStringLiteral("UPDATE TGWEST SET ESTOQUE = ESTOQUE - 2, ESTOQUEVOLPAD = ESTOQUEVOLPAD - 24, SAIDASPEND = 0, "
                      "SAIDPENDVOLPAD = 0 WHERE CODEND = 240"));
  Exec(QStringLiteral("UPDATE TGWEST SET ESTOQUE = ESTOQUE + 2, ESTOQUEVOLPAD = ESTOQUEVOLPAD + 24, ENTRADASPEND = 0, "
                      "ENTRPENDVOLPAD = 0 WHERE CODEND = 103 AND CODVOL = 'CX'"));
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 1"));
  Wms().CancelaSeparacoesNota(600);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWITT WHERE NUTAREFA = %1 AND SEQUENCIA = 2").arg(tarefa)).toString(),
            QStringLiteral("C"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWTAR WHERE NUTAREFA = %1").arg(tarefa)).toString(),
            QStringLiteral("F"));
  const qint64 volta = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWTAR WHERE CODTAREFA = 2"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = %1 AND CODENDORIGEM = 103 AND "
                                 "CODENDDESTINO = 300 AND CODVOLDEST = 'CX' AND QTDDEST = 2")
                      .arg(volta)),
            1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUTAREFACAN FROM TGWSXN WHERE NUNOTA = 600 AND STATUSNOTA = 'C'")), volta);
  // Only the way back is booked.
  QStringList pend;
  for (const QVariantMap& l : conv::Linhas(dm->dba, QStringLiteral("SELECT CODEND, CODVOL, SAIDASPEND, ENTRADASPEND FROM "
                                                                   "TGWEST WHERE SAIDASPEND <> 0 OR ENTRADASPEND <> 0 "
                                                                   "ORDER BY CODEND, CODVOL")))
    pend << QStringLiteral("%1 %2 -%3 +%4")
                .arg(conv::Texto(l, "CODEND"), conv::Texto(l, "CODVOL"))
                .arg(conv::Numero(l, "SAIDASPEND"))
                .arg(conv::Numero(l, "ENTRADASPEND"));
  EXPECT_EQ(pend.join(QStringLiteral("; ")), QStringLiteral("103 CX -2 +0; 300 CX -0 +2"));
}

// Nowhere to store: the cancellation is refused and writes nothing.
TEST_P(DevolucaoArmazenagem, SemEnderecoNadaEscrito) {
  Pedido(600, {{"ORDEMCARGA", 9}});
  Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P"));
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 2"));
  Estoque(103, 1, "UN", 5);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().CancelaSeparacoesNota(600); }),
            U("Não existem endereços disponíveis para armazenar os itens deste Cancelamento.\rProdutos que não foram "
              "possível armazenar:\r- Empresa: 1 - Produto: 1 - PRODUTO 1 - 5 UN Volume (0) / Peso (0)\r"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWTAR")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE STATUSNOTA = 'N'")), 1);
}

// A per-order separation whose goods stand at its checkout (separation by
// area): the cancelled order's 5 go back to storage from the checkout, and
// the 2 the checkout holds beyond what the separation needed go to the
// company's divergence address at once; without that address the return
// is refused.
TEST_P(DevolucaoArmazenagem, SobraDoCheckoutVaiParaDivergencia) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'SEPAREACONFWMS'"));
  Endereco(280, "01.K1", {{"EXPEDICAO", "N"}});
  Endereco(290, "01.DV", {{"EXPEDICAO", "N"}});
  Endereco(300, "01.B1");
  Nota(600, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Item(600, 1, 1, 5, 2, {{"PENDENTE", "S"}});
  Insere(QStringLiteral("TGWTAR"), {{"NUTAREFA", 800}, {"CODTAREFA", 3}, {"SITUACAO", "F"}});
  Insere(QStringLiteral("TGWITT"), {{"NUTAREFA", 800}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 1},
                                    {"CODENDORIGEM", 240}, {"CODENDDESTINO", 280}, {"QTDORIG", 5}, {"QTDDEST", 5},
                                    {"CODVOLORIG", "UN"}, {"CODVOLDEST", "UN"}, {"SITUACAO", "F"}});
  Insere(QStringLiteral("TGWSEP"), {{"NUSEPARACAO", 50}, {"CODDOCA", 3}, {"CODENDDOCA", 103}, {"SITUACAO", 5},
                                    {"NUNOTA", 600}, {"NUTAREFA", 800}});
  Insere(QStringLiteral("TGWSXN"), {{"NUSEPARACAO", 50}, {"NUNOTA", 600}, {"STATUSNOTA", "N"}});
  Insere(QStringLiteral("TGWITE"),
         {{"NUSEPARACAO", 50}, {"SEQUENCIA", 1}, {"NUNOTA", 600}, {"SEQNOTA", 1}, {"SEQWMS", 1}, {"QTDWMS", 5}});
  Estoque(280, 1, "UN", 7);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().CancelaSeparacoesNota(600); }),
            U("Endereço de Divergência para empresa: 1 não configurado."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWTAR")), 1);
  Exec(QStringLiteral("UPDATE TGFEMP SET CODENDDIVERG = 290 WHERE CODEMP = 1"));
  NovoModulo();
  Wms().CancelaSeparacoesNota(600);
  const qint64 volta = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWTAR WHERE CODTAREFA = 2"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = %1 AND CODENDORIGEM = 280 AND "
                                 "CODENDDESTINO = 300 AND QTDDEST = 5")
                      .arg(volta)),
            1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 290")).toDouble(), 2.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 280")).toDouble(), 5.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SAIDASPEND FROM TGWEST WHERE CODEND = 280")).toDouble(), 5.0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUTAREFACAN FROM TGWSXN WHERE NUNOTA = 600")), volta);
}

DV_DB_TEST_SUITE(DevolucaoArmazenagem);

}  // namespace planoArmazenagem_test
