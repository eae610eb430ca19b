// The conference of the warehouse (both engines): the terminal's counts of
// a separation and of a receiving turned into divergences and the
// conference state, written only when it changes; the invoicing and
// confirmation guards reading the state and running the checks without
// writing.
#include <gtest/gtest.h>

#include "base/clienteWeb.h"
#include "base/servicos/IDmNFE.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "logistics/wms/dmWMSConferencia.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "tests/logistics/TerminalWms.h"
#include "tests/logistics/WmsTest.h"
#include "tests/support/ServidorHttps.h"

namespace conferencia_test {

QString U(const char* t) { return QString::fromUtf8(t); }
using Contagem = dvtest::TerminalWms::Contagem;

class ConfArmazem : public WmsTest {
 protected:
  void SetUp() override {
    WmsTest::SetUp();
    Endereco(103, "01.S1", {{"EXPEDICAO", "N"}});
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 3}, {"DESCRICAO", "SAIDA 1"}, {"CODEND", 103}, {"TIPDOCA", "S"}});
    DadosDocaTeste::escolha = TDadosDoca{3, Data(2026, 12, 2), 0, 0};
    Produto(3, {{"UTILIZAWMS", "S"}, {"CODVOL", "UN"}, {"REFERENCIA", "7890003"}});
    terminal = std::make_unique<dvtest::TerminalWms>(dm->dba);
  }
  qint64 Num(const QString& sql) { return Conta(sql); }
  QString Erro(const std::function<void()>& f) { return dvtest::MensagemDe(f); }
  // The divergences as "product:text:expected:counted:action" lines.
  QStringList Erros() {
    QStringList l;
    for (const TErroConferencia& e : Wms().Conferencia().ErrosConferencia())
      l << QStringLiteral("%1:%2:%3:%4:%5")
               .arg(e.Produto(), e.Erro, e.QtdeNota.Texto(), e.QtdeContada.Texto(), e.Comando);
    return l;
  }
  // Two orders of load order 9 sent to the warehouse: one separation of
  // product 1 (5 + 5).
  qint64 Separacao() {
    Pedido(600, {{"ORDEMCARGA", 9}});
    Pedido(601, {{"ORDEMCARGA", 9}});
    Wms().EnviaSelecaoExpedicao({600, 601}, QStringLiteral("P"));
    return Num(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP"));
  }
  qint64 Recebimento() {
    DadosDocaTeste::escolha = TDadosDoca{1, Data(2026, 12, 2), 7, 5};
    Compra(500);
    Wms().EnviaSelecaoRecebimento({500});
    return Num(QStringLiteral("SELECT NURECEBIMENTO FROM TGWREC"));
  }
  QString Guarda(qint64 nuNota, const QString& letra, const QString& tipAtual) {
    return Erro([&] {
      if (Wms().NotaEnviadaWMS(nuNota, tipAtual)) Wms().ValidaLiberacaoWMS(nuNota, letra, tipAtual);
    });
  }
  QVariant StatusSep(qint64 nuSep) {
    return Valor(QStringLiteral("SELECT STATUSCONF FROM TGWSEP WHERE NUSEPARACAO = :S"),
                 {{QStringLiteral("S"), conv::Int(nuSep)}});
  }
  std::unique_ptr<dvtest::TerminalWms> terminal;
};

// The terminal counts a separation short; the guard refuses invoicing with
// the divergence and writes nothing; the check writes state 1; a recount
// asked makes it 3 and the guard tells so; once the recount is done and
// the rest counted the conference is clean (0) and only the closing of the
// conference is missing.
TEST_P(ConfArmazem, ExpedicaoContadaPeloTerminal) {
  const qint64 nuSep = Separacao();
  ASSERT_NE(nuSep, 0);
  terminal->IniciaSeparacao(70, nuSep);
  // Units scanned by the product's reference.
  terminal->Conta(70, Contagem{QStringLiteral("7890001"), 1, 8});
  terminal->EncerraSeparacao(70, nuSep);
  const QString prefixo =
      U("Pedido nro único: 600 não está liberado para faturamento. Separação: %1").arg(nuSep);
  EXPECT_EQ(Guarda(600, QStringLiteral("P"), QStringLiteral("B")), prefixo + U(". Conferência no WMS com divergências."));
  EXPECT_TRUE(StatusSep(nuSep).isNull());

  EXPECT_FALSE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 70));
  EXPECT_EQ(Erros(), QStringList{U("1:Quantidade da contagem menor que quantidade informada na Nota Fiscal:10:8:Recontar")});
  EXPECT_EQ(StatusSep(nuSep).toInt(), 1);
  // The same state is not written again.
  EXPECT_FALSE(Wms().Conferencia().GravaStatusConferencia(QStringLiteral("S"), nuSep, 1));

  const qint64 nuTarefa = terminal->PedeRecontagem(70, 1, 1);
  EXPECT_FALSE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 70));
  EXPECT_EQ(StatusSep(nuSep).toInt(), 3);
  EXPECT_EQ(Guarda(600, QStringLiteral("P"), QStringLiteral("B")), prefixo + U(" aguardando recontagem no WMS."));

  terminal->ExecutaItem(nuTarefa, 1);
  terminal->Conta(70, Contagem{QStringLiteral("7890001"), 1, 2});
  EXPECT_TRUE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 70));
  EXPECT_TRUE(Wms().Conferencia().ErrosConferencia().isEmpty());
  EXPECT_EQ(StatusSep(nuSep).toInt(), 0);
  EXPECT_EQ(Guarda(600, QStringLiteral("P"), QStringLiteral("B")), prefixo + U(". Conferência no WMS não foi finalizada."));
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 6"));
  EXPECT_EQ(Guarda(600, QStringLiteral("P"), QStringLiteral("B")), QString());
}

// Expedition cases: a product not counted is a divergence unless it was cut
// entirely; damaged goods; an accepted difference; a product not ordered.
TEST_P(ConfArmazem, CasosDaExpedicao) {
  const qint64 nuSep = Separacao();
  terminal->IniciaSeparacao(71, nuSep);
  terminal->EncerraSeparacao(71, nuSep);
  // Not counted, though only part of an order came to this separation.
  Exec(QStringLiteral("UPDATE TGWITE SET QTDWMS = 3 WHERE NUNOTA = 600"));
  EXPECT_FALSE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 71));
  EXPECT_EQ(Erros(), QStringList{U("1:Produto não foi contado:8:0:Recontar")});
  // Cut entirely: nothing left to count.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = 5 WHERE NUNOTA IN (600, 601)"));
  Exec(QStringLiteral("UPDATE TGWITE SET QTDWMS = 0"));
  EXPECT_TRUE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 71));
  EXPECT_EQ(StatusSep(nuSep).toInt(), 0);
  Exec(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = 0 WHERE NUNOTA IN (600, 601)"));
  Exec(QStringLiteral("UPDATE TGWITE SET QTDWMS = 5"));

  // Ten counted, two of them damaged; a product not ordered; an unknown
  // code; a difference accepted at the terminal gives no row.
  terminal->Conta(71, Contagem{QStringLiteral("17890001"), 1, 10, 2});
  terminal->Conta(71, Contagem{QStringLiteral("7890003"), 3, 1});
  terminal->Conta(71, Contagem{QStringLiteral("999"), 0, 4});
  EXPECT_FALSE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 71));
  EXPECT_EQ(Erros(), (QStringList{U("999:Cód. de Barras: 999 do produto não está cadastrado:0:4:"),
                                  U("1:Existem itens avariados:10:10:Recontar"),
                                  U("3:Produto contado não consta na Nota Fiscal:0:1:Recontar")}));
  EXPECT_EQ(Wms().Conferencia().ErrosConferencia().at(1).QtdeAvariada.Texto(), QStringLiteral("2"));
  EXPECT_EQ(Wms().Conferencia().ErrosConferencia(QStringLiteral("Recontar")).size(), 2);
  Exec(QStringLiteral("UPDATE TGWCOI SET IGNORAR = 'S' WHERE CODPROD <> 1"));
  Exec(QStringLiteral("UPDATE TGWCOI SET ACEITARDIF = 'S', QTDAVARIA = 0, QTDECONF = 7"));
  EXPECT_TRUE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 71));

  // Order 601 cancelled out of the separation by a task taking back a box:
  // counting more than what is left shows the quantity cancelled.
  Exec(QStringLiteral("UPDATE TGWCOI SET ACEITARDIF = 'N'"));
  Exec(QStringLiteral("UPDATE TGWSXN SET STATUSNOTA = 'C', NUTAREFACAN = 60 WHERE NUNOTA = 601"));
  Insere(QStringLiteral("TGWTAR"), {{"NUTAREFA", 60}, {"CODTAREFA", 2}, {"SITUACAO", "A"}});
  Insere(QStringLiteral("TGWITT"), {{"NUTAREFA", 60}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CODPROD", 1},
                                    {"CONTROLE", " "}, {"CODVOLORIG", "CX"}, {"QTDORIG", 1}, {"SITUACAO", "A"},
                                    {"TIPTAREFA", "A"}});
  EXPECT_FALSE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 71));
  EXPECT_EQ(Erros(), QStringList{U("1:Quantidade da contagem maior que quantidade informada na Nota Fiscal:5:7:Recontar")});
  EXPECT_EQ(Wms().Conferencia().ErrosConferencia().at(0).QtdeCancelada.Texto(), QStringLiteral("12"));
  EXPECT_EQ(Wms().Conferencia().ErrosConferencia().at(0).PermiteDevolucao, QStringLiteral("S"));
}

// The receiving check, case by case on a purchase of 10 units of product 1.
TEST_P(ConfArmazem, CasosDoRecebimento) {
  const qint64 nuRec = Recebimento();
  ASSERT_NE(nuRec, 0);
  terminal->IniciaRecebimento(72, nuRec);
  terminal->EncerraRecebimento(72, nuRec);
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    QStringList erros;
    int status;
  };
  const QString menor = U("Quantidade da contagem menor que quantidade informada na Nota Fiscal");
  const QString maior = U("Quantidade da contagem maior que quantidade informada na Nota Fiscal");
  const QString lote = U("Lote informado na conferência diferente do lote informado na Nota Fiscal");
  auto conta = [&](const char* codigo, int prod, double q, double avaria = 0, const char* ctrl = " ") {
    Contagem k{QString::fromLatin1(codigo), prod, q, avaria};
    k.Controle = QString::fromLatin1(ctrl);
    terminal->Conta(72, k);
  };
  auto loteL1 = [&] {
    Exec(QStringLiteral("UPDATE TGFPRO SET TIPCONTEST = 'L', TIPCONTESTWMS = 'S' WHERE CODPROD = 1"));
    Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'L1' WHERE NUNOTA = 500 AND CODPROD = 1"));
  };
  const Caso casos[] = {
      {"exato", [&] { conta("7890001", 1, 10); }, {}, 0},
      {"codigo de outro produto", [&] { conta("17890001", 3, 10); }, {}, 0},
      {"nao contado", [] {}, {U("1:Produto não foi contado:10:0:Recontar")}, 1},
      {"em recontagem", [&] { terminal->PedeRecontagem(72, 1, 1); }, {U("1:Produto enviado para recontagem:10:0:")}, 3},
      {"menor", [&] { conta("7890001", 1, 8); }, {QStringLiteral("1:%1:10:8:Recontar").arg(menor)}, 1},
      {"maior", [&] { conta("7890001", 1, 12); }, {QStringLiteral("1:%1:10:12:Recontar").arg(maior)}, 1},
      {"avariado", [&] { conta("7890001", 1, 10, 2); }, {U("1:Existem itens avariados.:10:10:Devolver avaria")}, 1},
      {"avariado na devolucao de venda",
       [&] {
         Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'D' WHERE NUNOTA = 500"));
         conta("7890001", 1, 10, 2);
       },
       {U("1:Existem itens avariados.:10:10:Registrar avaria")},
       1},
      {"diferenca aceita",
       [&] {
         conta("7890001", 1, 7);
         Exec(QStringLiteral("UPDATE TGWCOI SET ACEITARDIF = 'S'"));
       },
       {},
       0},
      {"lote errado", [&] { loteL1(); conta("7890001", 1, 10, 0, "L2"); }, {QStringLiteral("1:%1:10:10:Recontar").arg(lote)}, 1},
      {"lote errado e menor",
       [&] { loteL1(); conta("7890001", 1, 8, 0, "L2"); },
       {QStringLiteral("1:%1:10:8:Recontar").arg(menor), QStringLiteral("1:%1:10:8:Recontar").arg(lote)},
       1},
      {"produto fora da nota",
       [&] {
         conta("7890001", 1, 10);
         conta("7890003", 3, 2);
       },
       {U("3:Produto contado não consta na Nota Fiscal:0:2:Recontar")},
       1},
      {"codigo desconhecido", [&] { conta("7890001", 1, 10); conta("555", 0, 1); },
       {U("555:Cód. de Barras: 555 do produto não está cadastrado:0:1:")}, 1},
      {"codigo cadastrado depois",
       [&] {
         conta("7890001", 1, 10);
         conta("555", 0, 1);
         Exec(QStringLiteral("UPDATE TGFPRO SET REFERENCIA = '555' WHERE CODPROD = 3"));
       },
       {U("3:Cód. de Barras: 555 atualizado no cadastro de produtos após a contagem:0:1:")},
       1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGWCOI"));
    Exec(QStringLiteral("DELETE FROM TGWITT"));
    Exec(QStringLiteral("DELETE FROM TGWTAR"));
    Exec(QStringLiteral("UPDATE TGWREC SET STATUSCONF = NULL"));
    Exec(QStringLiteral("UPDATE TGFPRO SET TIPCONTEST = 'N', TIPCONTESTWMS = 'N', REFERENCIA = '7890003' WHERE CODPROD "
                        "IN (1, 3)"));
    Exec(QStringLiteral("UPDATE TGFPRO SET REFERENCIA = '7890001' WHERE CODPROD = 1"));
    Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = ' ' WHERE NUNOTA = 500"));
    Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'C' WHERE NUNOTA = 500"));
    NovoModulo();
    c.prepara();
    EXPECT_EQ(Wms().Conferencia().ConferenciaRecebimentoOk(nuRec), c.erros.isEmpty());
    EXPECT_EQ(Erros(), c.erros);
    EXPECT_EQ(Num(QStringLiteral("SELECT STATUSCONF FROM TGWREC")), c.status);
  }
  // The damaged goods of a sales return are proposed for acceptance; the
  // purchase unit of the counted rows comes from the note's item.
  Exec(QStringLiteral("DELETE FROM TGWCOI"));
  Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'D' WHERE NUNOTA = 500"));
  Exec(QStringLiteral("UPDATE TGFITE SET CODVOL = 'UN' WHERE NUNOTA = 500"));
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALEST = 'E' WHERE CODTIPOPER = 30"));
  conta("7890001", 1, 10, 2);
  NovoModulo();
  EXPECT_FALSE(Wms().Conferencia().ConferenciaRecebimentoOk(nuRec));
  EXPECT_EQ(Wms().Conferencia().ErrosConferencia().at(0).ReceberAvaria, QStringLiteral("S"));
  EXPECT_EQ(Wms().Conferencia().ErrosConferencia().at(0).PermiteDevolucao, QStringLiteral("S"));
  // A receiving whose operation moves no stock offers no return.
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALEST = 'N' WHERE CODTIPOPER = 30"));
  EXPECT_FALSE(Wms().Conferencia().ConferenciaRecebimentoOk(nuRec));
  EXPECT_EQ(Wms().Conferencia().ErrosConferencia().at(0).PermiteDevolucao, QStringLiteral("N"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT MAX(CODVOLCOMPRA) FROM TGWCOI")).toString().trimmed(), QStringLiteral("UN"));
}

// A production note may take a count within its main formula's deviation.
TEST_P(ConfArmazem, ToleranciaDaProducao) {
  const qint64 nuRec = Recebimento();
  terminal->IniciaRecebimento(73, nuRec);
  Insere(QStringLiteral("TGFEAC"), {{"NUACOMP", 1}, {"NUNOTA", 500}, {"NUPROD", 9}});
  Exec(QStringLiteral("UPDATE TGFITE SET VLRIPI = 2 WHERE NUNOTA = 500"));
  Insere(QStringLiteral("TGFFCP"), {{"CODPROD", 1}, {"VARIACAO", 2}, {"CODFORMPREC", 1}, {"FORMPRINCIPAL", "S"},
                                    {"DESVIOINF", 25}, {"DESVIO", 10}});
  Insere(QStringLiteral("TGFFCP"), {{"CODPROD", 1}, {"VARIACAO", 0}, {"CODFORMPREC", 2}, {"FORMPRINCIPAL", "S"},
                                    {"DESVIOINF", 0}, {"DESVIO", 50}});
  const struct {
    double contada;
    const char* ajusta;
  } casos[] = {{8, "S"}, {7.5, "S"}, {7.4, "N"}, {11, "S"}, {12, "N"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.contada);
    Exec(QStringLiteral("DELETE FROM TGWCOI"));
    terminal->Conta(73, Contagem{QStringLiteral("7890001"), 1, c.contada});
    EXPECT_FALSE(Wms().Conferencia().ConferenciaRecebimentoOk(nuRec));
    ASSERT_EQ(Wms().Conferencia().ErrosConferencia().size(), 1);
    EXPECT_EQ(Wms().Conferencia().ErrosConferencia().at(0).PermiteAjustarOrigem, QString::fromLatin1(c.ajusta));
  }
}

// The guards' texts by state: separations for invoicing (a letter without
// prefix too), receivings for invoicing and for confirmation; a receiving
// waiting for its check without a conference goes back to 0 only when the
// check may write.
TEST_P(ConfArmazem, GuardasPorEstado) {
  const qint64 nuSep = Separacao();
  terminal->IniciaSeparacao(74, nuSep, QStringLiteral("N"));
  terminal->Conta(74, Contagem{QStringLiteral("7890001"), 1, 10});
  const QString s = U("Separação: %1").arg(nuSep);
  const struct {
    int situacao;
    QVariant status;
    const char* texto;
  } seps[] = {{0, {}, " aguardando separação no WMS."},
              {1, {}, " em processo de Separação no WMS."},
              {2, {}, " aguardando conferência no WMS."},
              {3, {}, " em processo de conferência no WMS."},
              {4, 3, " aguardando recontagem no WMS."},
              {4, 1, ". Conferência no WMS não foi finalizada."},
              {5, {}, ". Conferência no checkout ainda não foi enviada para Doca."},
              {6, {}, ""},
              {7, {}, ". Aguardando conferência de Volumes."},
              {8, {}, ""},
              {9, {}, ""}};
  for (const auto& c : seps) {
    SCOPED_TRACE(c.situacao);
    Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = :S, STATUSCONF = :C"),
         {{QStringLiteral("S"), conv::Int(c.situacao)}, {QStringLiteral("C"), {c.status, db::FieldType::Integer}}});
    const QString esperado = *c.texto ? s + U(c.texto) : QString();
    EXPECT_EQ(Guarda(601, QStringLiteral("X"), QStringLiteral("B")), esperado);
    if (!esperado.isEmpty())
      EXPECT_EQ(Guarda(601, QStringLiteral("J"), QStringLiteral("B")),
                U("Pedido nro único: 601 não está liberado para entrega. ") + esperado);
  }
  // Counted short: the guard's check finds the divergence, writes nothing.
  Exec(QStringLiteral("UPDATE TGWCOI SET QTDECONF = 9"));
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 4, STATUSCONF = 0"));
  EXPECT_EQ(Guarda(601, QStringLiteral("X"), QStringLiteral("B")), s + U(". Conferência no WMS com divergências."));
  EXPECT_EQ(StatusSep(nuSep).toInt(), 0);
  // A separation at the dock whose conference reached its destination
  // passes.
  Exec(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 5"));
  Exec(QStringLiteral("UPDATE TGWCON SET DESTFINAL = 'S'"));
  EXPECT_EQ(Guarda(601, QStringLiteral("X"), QStringLiteral("B")), QString());

  const qint64 nuRec = Recebimento();
  const QString r = QString::number(nuRec);
  const struct {
    int situacao;
    QVariant status;
    QString fatura, confirma;
  } recs[] = {
      {0, {}, U("Recebimento: ") + r + U(" no WMS aguardando conferência."),
       U("Nota não pode ser confirmada. Recebimento: ") + r + U(" ainda não passou pelo processo de conferência.")},
      {1, {}, U("Recebimento: ") + r + U(" no WMS em processo de conferência."),
       U("Nota não pode ser confirmada. Recebimento: ") + r + U(" está em processo de conferência.")},
      {2, 3, U("Recebimento: ") + r + U(" no WMS aguardando recontagem."),
       U("Nota não pode ser confirmada. Processo de conferência do Recebimento: ") + r + U(" com divergências.")},
      {3, {}, U("Recebimento: ") + r + U(" no WMS aguardando armazenagem."), QString()},
      {4, {}, U("Recebimento: ") + r + U(". Armazenagem das mercadorias no WMS ainda não foi concluído."), QString()},
      {5, {}, QString(), QString()},
  };
  for (const auto& c : recs) {
    SCOPED_TRACE(c.situacao);
    Exec(QStringLiteral("UPDATE TGWREC SET SITUACAO = :S, STATUSCONF = :C"),
         {{QStringLiteral("S"), conv::Int(c.situacao)}, {QStringLiteral("C"), {c.status, db::FieldType::Integer}}});
    EXPECT_EQ(Guarda(500, QStringLiteral("C"), QStringLiteral("E")),
              c.fatura.isEmpty() ? QString() : U("Nota nro único: 500 não está liberada para devolução. ") + c.fatura);
    EXPECT_EQ(Erro([&] { Wms().ValidaConfirmacaoRecebimento(500); }), c.confirma);
  }
  // Waiting for its check without a conference: the guard's check leaves
  // the receiving as it is, the check proper sends it back to 0.
  Exec(QStringLiteral("UPDATE TGWREC SET SITUACAO = 2, STATUSCONF = 1, NUCONFERENCIA = NULL"));
  EXPECT_EQ(Guarda(500, QStringLiteral("C"), QStringLiteral("E")),
            U("Nota nro único: 500 não está liberada para devolução. Conferência do Recebimento: ") + r +
                U(" no WMS com divergências."));
  EXPECT_EQ(Num(QStringLiteral("SELECT SITUACAO FROM TGWREC")), 2);
  EXPECT_FALSE(Wms().Conferencia().ConferenciaRecebimentoOk(nuRec));
  EXPECT_EQ(Num(QStringLiteral("SELECT SITUACAO FROM TGWREC")), 0);
  // Counted in full, the guard says the conference was not closed.
  terminal->IniciaRecebimento(75, nuRec);
  terminal->Conta(75, Contagem{QStringLiteral("7890001"), 1, 10});
  Exec(QStringLiteral("UPDATE TGWREC SET SITUACAO = 2"));
  EXPECT_EQ(Guarda(500, QStringLiteral("Z"), QStringLiteral("E")),
            U("Conferência do Recebimento: ") + r + U(" no WMS não foi finalizada."));
  EXPECT_EQ(Num(QStringLiteral("SELECT STATUSCONF FROM TGWREC")), 1);
}

// A flow-rack separation compares the counted boxes with the picked
// pallet-rack volumes (converted to the standard unit): an empty
// conference is refused; short, not counted, not picked and the box count;
// an accepted difference and a separation without a box count give no row.
TEST_P(ConfArmazem, PortaPalete) {
  const qint64 nuSep = Separacao();
  const conv::Binds sb{{QStringLiteral("S"), conv::Int(nuSep)}};
  Exec(QStringLiteral("UPDATE TGWSEP SET FLOWRACK = 'S', QTDCXSFLOWRACK = 4 WHERE NUSEPARACAO = :S"), sb);
  Insere(QStringLiteral("TGWTAR"), {{"NUTAREFA", 50}, {"CODTAREFA", 3}, {"SITUACAO", "F"}});
  auto item = [&](int seq, int prod, const char* vol, double qtde) {
    Insere(QStringLiteral("TGWITT"), {{"NUTAREFA", 50}, {"SEQUENCIA", seq}, {"CODEMP", 1}, {"CODLOCAL", 0},
                                      {"CODPROD", prod}, {"CONTROLE", " "}, {"CODVOLDEST", vol}, {"QTDDEST", qtde},
                                      {"SITUACAO", "F"}, {"TIPTAREFA", "A"}});
    Insere(QStringLiteral("TGWCCX"), {{"NUSEPARACAO", nuSep}, {"CODVOLUME", seq}, {"SEQUENCIA", 1}, {"NUTAREFA", 50},
                                      {"SEQTAREFA", seq}, {"TIPOVOLUME", "P"}, {"QTDE", qtde}});
  };
  item(1, 1, "CX", 1);
  item(2, 1, "UN", 3);
  item(3, 3, "UN", 2);
  terminal->IniciaSeparacao(76, nuSep);
  EXPECT_EQ(Erro([&] { Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 76); }),
            U("Não existe registro de conferência para nenhum produto desta Expedição: ( %1).").arg(nuSep));

  // Product 2 by its stock bar code, never picked; three boxes of four.
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 2}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"CODBARRA", "222"}});
  terminal->Conta(76, Contagem{QStringLiteral("17890001"), 1, 14});
  terminal->Conta(76, Contagem{QStringLiteral("222"), 2, 1});
  terminal->Conta(76, Contagem{QStringLiteral("FLOWRACK"), 0, 3});
  EXPECT_FALSE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 76));
  EXPECT_EQ(Erros(), (QStringList{U("1:Quantidade da contagem menor que quantidade no Porta Palete:15:14:Recontar"),
                                  U("3:Produto não foi contado:2:0:Recontar"),
                                  U("2:Produto contado não existe no Porta Palete:0:1:"),
                                  U(":Erro na contagem dos volumes FlowRack.:4:3:Recontar FlowRack")}));
  EXPECT_EQ(Wms().Conferencia().ErrosConferencia().at(3).DescrProd, QStringLiteral("Caixas FlowRack"));
  EXPECT_EQ(StatusSep(nuSep).toInt(), 1);

  // Accepted at the terminal, no box count asked, product 3 in a recount
  // of the separation's company.
  Exec(QStringLiteral("UPDATE TGWCOI SET ACEITARDIF = 'S' WHERE CODPROD IN (1, 2)"));
  Exec(QStringLiteral("UPDATE TGWSEP SET QTDCXSFLOWRACK = 0"));
  terminal->PedeRecontagem(76, 1, 3);
  EXPECT_FALSE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 76));
  EXPECT_EQ(Erros(), QStringList{U("3:Produto enviado para recontagem:2:0:")});
  EXPECT_EQ(StatusSep(nuSep).toInt(), 3);
  terminal->Conta(76, Contagem{QStringLiteral("7890003"), 3, 2});
  EXPECT_TRUE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 76));
  EXPECT_EQ(StatusSep(nuSep).toInt(), 0);

  // A third of a unit picked by a dividing unit is compared at the
  // product's three decimals.
  Exec(QStringLiteral("UPDATE TGWCOI SET ACEITARDIF = 'N', QTDECONF = 15 WHERE CODPROD = 1"));
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 1}, {"CODVOL", "FD"}, {"QUANTIDADE", 3}, {"DIVIDEMULTIPLICA", "D"},
                                    {"ATIVO", "S"}});
  item(4, 1, "FD", 1);
  terminal->Conta(76, Contagem{QStringLiteral("7890001"), 1, 0.333});
  EXPECT_TRUE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 76));
}

// The order of the code lookups (stock codes, unit codes, the reference)
// and the control each gives; an empty code resolves nothing.
TEST_P(ConfArmazem, CodigosDeBarras) {
  Exec(QStringLiteral("UPDATE TGFPRO SET TIPCONTEST = 'L', TIPCONTESTWMS = 'S' WHERE CODPROD = 1"));
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", "LX"}, {"CODBARRA", "E1"}});
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 3}, {"CODVOL", "PC"}, {"QUANTIDADE", 2}, {"DIVIDEMULTIPLICA", "M"},
                                    {"ATIVO", "S"}, {"CODBARRA", "E1"}});
  const struct {
    const char* codigo;
    int entra;
    int sai;
    const char* controle;
  } casos[] = {{"E1", 1, 1, "L9"},       {"E1", 3, 1, "LX"}, {"17890001", 0, 1, "L9"},
               {"7890001", 0, 1, "L9"},  {"7890003", 1, 3, " "}, {"", 1, 0, " "}, {"nada", 1, 0, " "}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    int prod = c.entra;
    EXPECT_EQ(Wms().Conferencia().LocalizaProdutoCodBarra(QString::fromLatin1(c.codigo), prod, QStringLiteral("L9")),
              c.sai != 0);
    EXPECT_EQ(prod, c.sai);
    EXPECT_EQ(Wms().Conferencia().ControleLocalizado(), QString::fromLatin1(c.controle));
    EXPECT_EQ(Wms().Conferencia().LocalLocalizado(), 0);
  }
}

// The damaged goods of a separation's conference go to the company's
// damage address by a transfer task; without that address the transfer is
// refused.
TEST_P(ConfArmazem, AvariasTransferidas) {
  const qint64 nuSep = Separacao();
  terminal->IniciaSeparacao(77, nuSep);
  Contagem k{QStringLiteral("7890001"), 1, 10, 2};
  k.ReceberAvaria = QStringLiteral("S");
  terminal->Conta(77, k);
  EXPECT_TRUE(Wms().Conferencia().ConferenciaTemAvariaRecebida(77));
  EXPECT_FALSE(Wms().Conferencia().ConferenciaTemAvariaRecebida(78));
  EXPECT_EQ(
      Erro([&] { Wms().Conferencia().TransfereAvarias(nuSep, 103); }),
      U("Impossível transferir produtos avariados. Existem itens avariados e o endereço de avaria não foi definido "
        "no cadastro de empresas."));
  Endereco(105, "01.AV");
  Exec(QStringLiteral("UPDATE TGFEMP SET CODENDAVARIA = 105 WHERE CODEMP = 1"));
  Estoque(103, 1, "UN", 10);
  const qint64 nuTarefa = Wms().Conferencia().TransfereAvarias(nuSep, 103);
  ASSERT_NE(nuTarefa, 0);
  const QVariantMap it = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGWITT WHERE NUTAREFA = :T"),
                                     {{QStringLiteral("T"), conv::Int(nuTarefa)}});
  EXPECT_EQ(conv::Inteiro(it, "CODENDORIGEM"), 103);
  EXPECT_EQ(conv::Inteiro(it, "CODENDDESTINO"), 105);
  EXPECT_DOUBLE_EQ(conv::Numero(it, "QTDORIG"), 2.0);
  EXPECT_EQ(conv::Texto(it, "CODVOLDEST"), QStringLiteral("UN"));
  EXPECT_EQ(Num(QStringLiteral("SELECT CODTAREFA FROM TGWTAR WHERE NUTAREFA = %1").arg(nuTarefa)), 5);
}

// A separation whose conference accepted damaged goods: writing its task
// moves the damage from where the task brings the goods (the dock) to the
// damage address in the same transaction; without that address nothing of
// the task is written.
TEST_P(ConfArmazem, TarefaDeSeparacaoTransfereAvarias) {
  Endereco(241, "01.P2");
  Estoque(241, 1, "UN", 20);
  const qint64 nuSep = Separacao();
  terminal->IniciaSeparacao(77, nuSep);
  Contagem k{QStringLiteral("7890001"), 1, 10, 2};
  k.ReceberAvaria = QStringLiteral("S");
  terminal->Conta(77, k);
  const auto grava = [&] {
    QString msg;
    ASSERT_TRUE(Wms().Separacao().GeraTarefaSeparacao(msg, 3, nuSep, 0, 0));
    ASSERT_EQ(msg, QString());
    Wms().Separacao().GravaTarefaSeparacao(nuSep, 1, 9);
  };
  EXPECT_EQ(Erro(grava), U("Impossível transferir produtos avariados. Existem itens avariados e o endereço de avaria não "
                           "foi definido no cadastro de empresas."));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWTAR")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWSEP WHERE NUTAREFA IS NOT NULL")), 0);
  Endereco(105, "01.AV");
  Exec(QStringLiteral("UPDATE TGFEMP SET CODENDAVARIA = 105 WHERE CODEMP = 1"));
  NovoModulo();
  grava();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWTAR WHERE CODTAREFA = 3")), 1);
  const QVariantMap it = conv::Linha(dm->dba, QStringLiteral("SELECT I.* FROM TGWITT I JOIN TGWTAR T ON T.NUTAREFA = "
                                                             "I.NUTAREFA WHERE T.CODTAREFA = 5"));
  EXPECT_EQ(conv::Inteiro(it, "CODENDORIGEM"), 103);
  EXPECT_EQ(conv::Inteiro(it, "CODENDDESTINO"), 105);
  EXPECT_DOUBLE_EQ(conv::Numero(it, "QTDORIG"), 2.0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWTRA")), 1);
  // A conference without accepted damage moves nothing.
  Exec(QStringLiteral("UPDATE TGWCOI SET RECEBERAVARIA = 'N'"));
  Exec(QStringLiteral("UPDATE TGWSEP SET NUTAREFA = NULL"));
  NovoModulo();
  grava();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGWTAR WHERE CODTAREFA = 5")), 1);
}

TEST_P(ConfArmazem, DataPorPeriodo) {
  const TDateTime sexta = Data(2026, 12, 18) + 0.5;
  EXPECT_EQ(TConferenciaWMS::DataPorPeriodo(QStringLiteral("D"), sexta), Data(2026, 12, 18));
  EXPECT_EQ(TConferenciaWMS::DataPorPeriodo(QStringLiteral("S"), sexta), Data(2026, 12, 13));
  EXPECT_EQ(TConferenciaWMS::DataPorPeriodo(QStringLiteral("S"), Data(2026, 12, 13)), Data(2026, 12, 13));
  EXPECT_EQ(TConferenciaWMS::DataPorPeriodo(QStringLiteral("M"), sexta), Data(2026, 12, 1));
  EXPECT_EQ(TConferenciaWMS::DataPorPeriodo(QStringLiteral("N"), sexta), 0);
  EXPECT_EQ(TConferenciaWMS::DataPorPeriodo(QStringLiteral("X"), sexta), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConfArmazem, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

// The volume labels, registered with the company's web services through
// the NF-e module (answered by the scripted HTTPS server).
class ConfArmazemEtiquetas : public ConfArmazem {
 protected:
  void SetUp() override {
    ConfArmazem::SetUp();
    ASSERT_TRUE(servidor.Ativo());
    ParamTexto(QStringLiteral("URLTOVRELAW"), servidor.Endereco());
    Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'ANA', 'dg')"));
    dm->CodUsuLogado = 5;
    dm->NomeUsuLogado = QStringLiteral("ANA");
    dm->SenhaUsuLogado = QStringLiteral(" s3nha ");
    dm->InternoUsuLogado = QStringLiteral("dg");
    nfe = std::make_unique<TdmNFEFiscal>(nullptr);
    nfe->ClienteWeb->ArquivoCA = servidor.ArquivoCertificado();
    dmNFE = nfe.get();
  }
  void TearDown() override {
    dmNFE = nullptr;
    nfe.reset();
    ConfArmazem::TearDown();
  }
  qint64 Pedidos(const char* servico) { return roteiro.Servicos().count(QByteArray(servico)); }
  // A separation in `area`, counted in full at conference 80.
  qint64 SeparacaoContada(int area, int situacao) {
    const qint64 nuSep = Separacao();
    terminal->IniciaSeparacao(80, nuSep);
    terminal->Conta(80, Contagem{QStringLiteral("7890001"), 1, 10});
    Exec(QStringLiteral("UPDATE TGWSEP SET CODAREASEP = :A, NUMNOTA = 600, SITUACAO = :S"),
         {{QStringLiteral("A"), conv::Int(area)}, {QStringLiteral("S"), conv::Int(situacao)}});
    return nuSep;
  }
  dvtest::RoteiroServicosWeb roteiro;
  dvtest::ServidorHttps servidor{roteiro.Atendente()};
  std::unique_ptr<TdmNFEFiscal> nfe;
};

// A clean separation of one order in a per-order area waiting for its
// volumes asks their number and registers the labels of its conference;
// a cancelled question registers nothing; labels already registered ask
// nothing.
TEST_P(ConfArmazemEtiquetas, VolumesDaSeparacaoPorPedido) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'IMPETIQVOLCONF'"));
  Insere(QStringLiteral("TGWARS"), {{"CODAREASEP", 1}, {"NOMEAREASEP", "PEDIDO"}, {"TIPOSEP", "P"}});
  const qint64 nuSep = SeparacaoContada(1, 7);
  EXPECT_EQ(Guarda(600, QStringLiteral("P"), QStringLiteral("B")),
            U("Pedido nro único: 600 não está liberado para faturamento. Separação: %1. Aguardando conferência de Volumes.")
                .arg(nuSep));

  script.script.PushText(QStringLiteral("3"));
  EXPECT_TRUE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 80));
  ASSERT_EQ(Pedidos("VexWmsSP.registraEtiquetasVolume"), 1);
  const dvtest::PedidoHttp p = roteiro.Pedidos().at(roteiro.Servicos().indexOf("VexWmsSP.registraEtiquetasVolume"));
  EXPECT_TRUE(p.Corpo.contains("<NUCONFERENCIA>80</NUCONFERENCIA>\r\n      <QTDEVOLUMES>3</QTDEVOLUMES>"));
  EXPECT_EQ(StatusSep(nuSep).toInt(), 0);

  // Cancelled: no labels (the conference itself stays clean).
  EXPECT_TRUE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 80));
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("InputQuery"));
  EXPECT_EQ(Pedidos("VexWmsSP.registraEtiquetasVolume"), 1);

  Insere(QStringLiteral("TGWREV"), {{"IDREV", 1}, {"NUSEPARACAO", nuSep}, {"NUNOTA", 600}, {"SEQUENCIA", 1}});
  const size_t mostrados = script.script.shown.size();
  EXPECT_TRUE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 80));
  EXPECT_EQ(script.script.shown.size(), mostrados);
  EXPECT_EQ(Pedidos("VexWmsSP.registraEtiquetasVolume"), 1);
}

// A clean separation of a load-order area goes to the dock (5) with the
// load order's labels; when the service refuses, the separation goes back,
// the person is told and the state is not written. The guard's check
// produces no label.
TEST_P(ConfArmazemEtiquetas, EtiquetasDaOrdemDeCarga) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'IMPETIQSEPOC'"));
  Insere(QStringLiteral("TGWARS"), {{"CODAREASEP", 2}, {"NOMEAREASEP", "OC"}, {"TIPOSEP", "L"}});
  const qint64 nuSep = SeparacaoContada(2, 4);
  EXPECT_EQ(Guarda(600, QStringLiteral("P"), QStringLiteral("B")),
            U("Pedido nro único: 600 não está liberado para faturamento. Separação: %1. Conferência no WMS não foi "
              "finalizada.")
                .arg(nuSep));
  EXPECT_EQ(Pedidos("VexWmsSP.registraEtiquetasConferenciaDoca"), 0);

  roteiro.Responde("VexWmsSP.registraEtiquetasConferenciaDoca", "0", {}, U("Doca sem volumes"));
  EXPECT_FALSE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 80));
  EXPECT_EQ(Pedidos("VexWmsSP.registraEtiquetasConferenciaDoca"), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT SITUACAO FROM TGWSEP")), 4);
  EXPECT_TRUE(StatusSep(nuSep).isNull());
  EXPECT_EQ(script.script.Last().text,
            U("Nro.Separação: %1. Erro na geração das etiquetas de volume por OC.\n\rDoca sem volumes").arg(nuSep));

  EXPECT_TRUE(Wms().Conferencia().ConferenciaExpedicaoOk(nuSep, 80));
  ASSERT_EQ(Pedidos("VexWmsSP.registraEtiquetasConferenciaDoca"), 2);
  EXPECT_TRUE(roteiro.Pedidos()
                  .at(roteiro.Servicos().lastIndexOf("VexWmsSP.registraEtiquetasConferenciaDoca"))
                  .Corpo.contains("<CODDOCA>3</CODDOCA>"));
  EXPECT_EQ(Num(QStringLiteral("SELECT SITUACAO FROM TGWSEP")), 5);
  EXPECT_EQ(StatusSep(nuSep).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConfArmazemEtiquetas, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace conferencia_test
