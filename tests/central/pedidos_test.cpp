// The order selection on both engines: direct invoicing after the overdue
// titles check with its release of event 22, marking orders not pending
// (TOP list parameter, one DTALTER for header and items), the validation
// run with its log, and the plain rules of the order screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>

#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/security/frmLiberacoesPendentes.h"
#include "base/security/frmNomeArqTexto.h"
#include "base/servicos/IDmAtraso.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IDmPesagem.h"
#include "base/servicos/IFrmFCAcompNF.h"
#include "base/servicos/IFrmNotaCaixa.h"
#include "base/forms/dualList.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/central/frmSelPed.h"
#include "commercial/central/frmSelVen.h"
#include "commercial/central/frmCabGerGarantia.h"
#include "base/componentes/CalendarioEdit.h"
#include <QComboBox>
#include <QKeyEvent>
#include <QHeaderView>
#include <QToolButton>
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovEdit.h"
#include "base/f1DBSD.h"
#include "commercial/central/frmSituacaoPedidoOtica.h"
#include "commercial/central/frmPedidoOtica.h"
#include "commercial/central/dmCancelNota.h"
#include "pricing/dmEstComercial.h"
#include <QCheckBox>
#include "commercial/central/frmNotPedLigados.h"
#include "commercial/central/frmCentral.h"
#include "commercial/central/frmVendaCasadaPedidos.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/TovQuery.h"
#include "commercial/central/oticaRegras.h"
#include "commercial/central/pedidosRegras.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "tests/central/PedidosFixture.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/central/CentralGravada.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace pedidos_test {

// The preparation dialog as a person who confirms the destination TOP 20.
class PrepVenda : public TfrmPrepNota {
 public:
  bool Prepara(TdmFaturamento& fat, const QString&, const QString&, int, bool, bool, int) override {
    fat.DefineTOPDestino(20);
    return true;
  }
};

// Commercial checks that find nothing, so that a validation run depends on
// the stored releases alone.
class AtrasoLimpo : public TdmAtraso {
 public:
  void ValidarNota(qint64 nuNota, QStringList&, QStringList&, QStringList&) override { Validadas << nuNota; }
  static inline QList<qint64> Validadas;
};

class PedidosTest : public PedidosFixture<ResumoTest> {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    dm->CodUsuLogado = 0;
    delete &DmFaturamento(*dm);
    CenarioPedidos();
    RegistroPrepNota::Registra([] { return new PrepVenda; });
  }
  void TearDown() override {
    delete &DmFaturamento(*dm);
    RegistroPrepNota::Registra({});
    RegistroDmAtraso::Registra({});
    ResumoTest::TearDown();
  }
  std::unique_ptr<TfrmSelPed> Tela() {
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    Motor();
    delete &DmFaturamento(*dm);
    DmFaturamento(*dm).Espera = [](int) {};
    auto t = std::make_unique<TfrmSelPed>(nullptr, QLatin1Char('P'));
    t->DireitoFaturar = true;
    t->resize(1100, 700);
    t->btnAplicarClick();
    return t;
  }
  qint64 Num(const QString& sql) { return Valor(sql).toLongLong(); }
  ui::ScriptedInteraction& Ui() { return ui_.script; }
  // Overdue receivable titles of partner 5, and its maximum of them.
  void TitulosVencidos(int quantos, int maximo) {
    Exec(QStringLiteral("UPDATE TGFPAR SET QTDMAXTITVENCIDOS = :M WHERE CODPARC = 5"), {{"M", {maximo, db::FieldType::Integer}}});
    Exec(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, VALIDAQTDMAXTITVENCIDOS) VALUES (1, 'BOLETO', 'S')"));
    const TDateTime venc = std::floor(dm->DataServidor()) - 30;
    for (int i = 1; i <= quantos; ++i)
      Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG, DTVENC,"
                          " DHMOV, VLRDESDOB) VALUES (:N, 1, 1, 'N', 5, 1, :V, :V, :V, 10)"),
           {{"N", {9000 + i, db::FieldType::Integer}}, {"V", {os::ToQDate(venc), db::FieldType::Date}}});
  }
  // A release of event 22 for an order: decided (value released) or still
  // waiting (no DHLIB).
  void Liberacao(qint64 nuNota, double atual, double liberado, bool decidida) {
    Exec(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRATUAL, VLRLIMITE, VLRLIBERADO,"
                        " DHLIB, CODUSULIB) VALUES (:N, 'TGFCAB', 22, 0, :A, 1, :L, :D, 1)"),
         {{"N", {nuNota, db::FieldType::Integer}},
          {"A", {atual, db::FieldType::Float}},
          {"L", {liberado, db::FieldType::Float}},
          {"D", {decidida ? QVariant(os::ToQDateTime(dm->DataHoraServidor())) : QVariant(), db::FieldType::DateTime}}});
  }
};

// The whole road of the order screen: invoicing held back by the overdue
// titles until a release above the count exists, a listed TOP refused when
// marking not pending, marking with one DTALTER, and the validation run.
class OrdersOpticsE2E : public PedidosTest {};

TEST_P(OrdersOpticsE2E, FaturamentoDiretoComTitulosVencidosLiberados) {
  ParamLogico(QString::fromLatin1(dv::kModuloLiberacaoLimites), "S");
  ParamLogico(QStringLiteral("VALQTDTITVENC"), "S");
  TitulosVencidos(2, 1);
  Pedido(10);
  Pedido(11);
  auto t = Tela();
  ASSERT_EQ(t->queSel->RecordCount(), 2);
  EXPECT_EQ(t->windowTitle(), QStringLiteral("Seleção de Pedido"));
  EXPECT_TRUE(t->btnFaturamento->isEnabled());
  QList<std::tuple<qint64, num::Decimal, num::Decimal>> pedidas;
  t->SolicitaLiberacao = [&](qint64 n, num::Decimal lim, num::Decimal venc) { pedidas.append({n, lim, venc}); };
  t->ExibePendentes = [](const QString& chaves) {
    TfrmLiberacoesPendentes w;
    return w.AbrePendentes(chaves);
  };
  // Without a release: the request of event 22 for the first order, with
  // the partner's limit and the count, and the invoicing stops.
  t->MarcaLinha(0);
  t->MarcaLinha(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { t->popFaturamentoClick(); }), QStringLiteral("Aguardando Liberação de Limites."));
  ASSERT_EQ(pedidas.size(), 1);
  EXPECT_EQ(std::get<1>(pedidas.first()).Texto(), QStringLiteral("1"));
  EXPECT_EQ(std::get<2>(pedidas.first()).Texto(), QStringLiteral("2"));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 0);
  EXPECT_TRUE(t->btnFaturamento->isEnabled());  // refreshed after the refusal

  // Released above the count for both orders: the two become one confirmed sale.
  Liberacao(10, 2, 3, true);
  Liberacao(11, 2, 3, true);
  pedidas.clear();
  t->MarcaLinha(0);
  t->MarcaLinha(1);
  Ui().Push(ui::mrNo);  // "Uma nota para cada?"
  t->popFaturamentoClick();
  EXPECT_TRUE(pedidas.isEmpty());
  ASSERT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE TIPMOV = 'V'")).toString(), QStringLiteral("L"));
  EXPECT_FALSE(dm->dba.InTransaction());
}

// An invoiced order records what its sale delivered, with the sale: its
// items stop being pending and a second invoicing finds nothing to invoice.
// Deleting the sale gives the order back what it delivered, and the order is
// invoiced again.
TEST_P(OrdersOpticsE2E, VendaRegistraOEntregueEExclusaoDevolve) {
  Pedido(10);
  Item(10, 2, 100, 3, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 1}});  // 1 of 3 delivered before
  auto t = Tela();
  auto estado = [&] {
    QStringList r;
    for (const auto& l : conv::Linhas(dm->dba, QStringLiteral("SELECT I.SEQUENCIA, I.QTDENTREGUE, I.PENDENTE, C.PENDENTE AS CAB"
                                                              " FROM TGFITE I, TGFCAB C WHERE C.NUNOTA = I.NUNOTA"
                                                              " AND I.NUNOTA = 10 ORDER BY I.SEQUENCIA")))
      r << QStringLiteral("%1:%2:%3:%4").arg(conv::Inteiro(l, "SEQUENCIA")).arg(conv::Numero(l, "QTDENTREGUE"))
               .arg(conv::Texto(l, "PENDENTE"), conv::Texto(l, "CAB"));
    return r.join(QLatin1Char(' '));
  };
  ASSERT_EQ(t->queSel->RecordCount(), 1);
  t->MarcaLinha(0);
  t->popFaturamentoClick();
  ASSERT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 1);
  const qint64 venda = Num(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE TIPMOV = 'V'"));
  EXPECT_EQ(Num(QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = %1").arg(venda)), 4);
  EXPECT_EQ(estado(), QStringLiteral("1:2:N:S 2:3:N:S"));
  // A moment later (the lock refuses an order changed in this very second).
  auto momentoDepois = [&] {
    Exec(QStringLiteral("UPDATE TGFCAB SET DTALTER = :D WHERE NUNOTA = 10"),
         {{QStringLiteral("D"), {QDateTime(QDate(2026, 11, 10), QTime(8, 0)), db::FieldType::DateTime}}});
  };
  momentoDepois();
  DmFaturamento(*dm).DefineTOPDestino(20);
  EXPECT_EQ(dvtest::MensagemDe([&] {
              DmFaturamento(*dm).FaturaPedido(10, false, false, false, QStringLiteral("V"), QStringLiteral("P"), false,
                                              true, 0);
            }),
            QStringLiteral("Não encontramos produtos. Cancelando a operação."));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 1);

  // The sale deleted: each item gets back what the sale's links delivered.
  TdmCancelNotaCentral cancela(*dm);
  cancela.CancelaExcluiNota(venda, false, false, false);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 0);
  EXPECT_EQ(estado(), QStringLiteral("1:0:S:S 2:1:S:S"));
  momentoDepois();
  t->btnAplicarClick();
  ASSERT_EQ(t->queSel->RecordCount(), 1);
  t->MarcaLinha(0);
  t->popFaturamentoClick();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 1);
  EXPECT_EQ(estado(), QStringLiteral("1:2:N:S 2:3:N:S"));
}

TEST_P(OrdersOpticsE2E, MarcarNaoPendenteComListaDeTOPs) {
  Pedido(10);
  Pedido(11, QStringLiteral("A"));
  ParamTexto(QStringLiteral("TOPALTPENDEN"), QStringLiteral("30,10"));
  auto t = Tela();
  t->queSel->First();
  Ui().Push(ui::mrYes);
  t->mnuMarcacomonopendenteClick();
  const QString recusa = QStringLiteral("Atenção ! movimento de numero [ %1 ] tem Cód.TOP não permitido pelo parâmetro TOPALTPENDEN")
                             .arg(t->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  EXPECT_TRUE(Ui().Texts().contains(recusa)) << Ui().Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE PENDENTE = 'N'")), 0);

  // A list that names TOP 1 only (the text "10" holds "1", the set does not).
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '100,1' WHERE CHAVE = 'TOPALTPENDEN'"));
  t->btnAplicarClick();
  // Several marked: only the confirmed order (10) qualifies.
  t->MarcaLinha(0);
  t->MarcaLinha(1);
  Ui().Push(ui::mrYes);
  t->mnuMarcacomonopendenteClick();
  EXPECT_TRUE(Ui().Texts().contains(
      QStringLiteral("Marcar como NÃO pendente as linhas selecionadas?\rATENÇÃO:\rNOTAS NÃO CONFIRMADAS NÃO SERÃO MARCADAS")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFCAB WHERE NUNOTA = 10")).toString(), QStringLiteral("N"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = 10")).toString(), QStringLiteral("N"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFCAB WHERE NUNOTA = 11")).toString(), QStringLiteral("S"));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                               " WHERE CAB.NUNOTA = 10 AND ITE.DTALTER = CAB.DTALTER")),
            1);
  // One marked order of status A qualifies alone.
  ASSERT_TRUE(t->queSel->Active());
  for (t->queSel->First(); !t->queSel->Eof(); t->queSel->Next())
    if (t->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger() == 11) break;
  Ui().Push(ui::mrYes);
  t->mnuMarcacomonopendenteClick();
  EXPECT_TRUE(Ui().Texts().contains(QStringLiteral("Marcar como NÃO pendente a linha selecionada?")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = 11")).toString(), QStringLiteral("N"));
  // Without the invoicing right nobody marks, the creator neither.
  Exec(QStringLiteral("UPDATE TGFCAB SET PENDENTE = 'S', CODUSUINC = 0"));
  t->btnAplicarClick();
  t->DireitoFaturar = false;
  t->popItemPopup();
  EXPECT_FALSE(t->mnuMarcacomonopendente->isEnabled());
  EXPECT_FALSE(dvtest::MensagemDe([&] { t->mnuMarcacomonopendenteClick(); }).isEmpty());
  t->DireitoFaturar = true;
  t->popItemPopup();
  EXPECT_TRUE(t->mnuMarcacomonopendente->isEnabled());
}

TEST_P(OrdersOpticsE2E, ValidacaoConfirmaOsLimposEGravaOLog) {
  ParamLogico(QString::fromLatin1(dv::kModuloLiberacaoLimites), "S");
  RegistroDmAtraso::Registra([] { return new AtrasoLimpo; });
  AtrasoLimpo::Validadas.clear();
  Pedido(10, QStringLiteral("A"));
  Pedido(11, QStringLiteral("A"));
  Pedido(12, QStringLiteral("A"));
  Pedido(13);  // confirmed and pending: not processed
  Liberacao(11, 5, 0, false);
  QTemporaryDir pasta;
  auto t = Tela();
  t->mnuSelecTodosClick();
  t->MostraNomeArquivo = [&](TfrmNomeArqTexto& d) {
    d.SetDiretorio(pasta.path());
    d.SetArquivo(QStringLiteral("validacao.txt"));
    return true;
  };
  const QString caminho = t->ValidarPedidosSelecionados();
  EXPECT_EQ(caminho, QDir(pasta.path()).filePath(QStringLiteral("validacao.txt")));
  EXPECT_EQ(AtrasoLimpo::Validadas.size(), 3);
  for (const auto& [n, status] : {std::pair{10, "L"}, {11, "A"}, {12, "L"}})
    EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(n)).toString(),
              QString::fromLatin1(status))
        << n;
  QFile f(caminho);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString log = QString::fromLatin1(f.readAll());
  EXPECT_TRUE(log.startsWith(QStringLiteral("Início: ")));
  EXPECT_TRUE(log.contains(QStringLiteral("Pedido: 11 Parceiro: 5-")));
  EXPECT_TRUE(log.contains(QStringLiteral(" Nro Único: 11\nAguardando Outras Liberações.\n")));
  EXPECT_EQ(log.count(QStringLiteral("  Confirmado.")), 2);
  EXPECT_TRUE(log.contains(QStringLiteral("\n3 pedidos processados.\n2 pedidos Confirmados.\nTérmino: ")));
  EXPECT_TRUE(Ui().openedDocuments.contains(caminho));
  // The folder and file are kept for the next run.
  EXPECT_EQ(t->ArquivoLog, QStringLiteral("validacao.txt"));
  auto outra = std::make_unique<TfrmSelPed>(nullptr, QLatin1Char('P'));
  EXPECT_EQ(outra->ArquivoLog, QStringLiteral("validacao.txt"));
  // Cancelled file dialog, and the run without the limit-release option.
  t->MostraNomeArquivo = [](TfrmNomeArqTexto&) { return false; };
  EXPECT_EQ(dvtest::MensagemDe([&] { t->ValidarPedidosSelecionados(); }), QStringLiteral("Cancelado a pedido do usuário."));
  t->LiberacaoLimites = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { t->ValidarPedidosSelecionados(); }),
            QStringLiteral("Não pode ser usado sem liberação por alçada."));
  dvtest::Foto(*t, "selecao_pedidos.png");
}

TEST_P(OrdersOpticsE2E, CapacidadeDeAtendimentoComPedidoSemValor) {
  ParamLogico(QStringLiteral("VENDACASADA"), "S");
  Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 0}, {"DESCRGRUPOPROD", "GERAL"}, {"VALEST", "E"}});
  Produto(101);
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 101}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 3.0}, {"RESERVADO", 1.0}});
  Pedido(10);  // 2 of product 100 at 10.00: all of it
  Nota(11, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"NUMNOTA", 11}, {"DTNEG", Dt(2026, 11, 10)},
                                     {"DTMOV", Dt(2026, 11, 10)}});
  Item(11, 1, 101, 5, 0, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});  // worth nothing
  Nota(12, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"NUMNOTA", 12}, {"DTNEG", Dt(2026, 11, 10)},
                                     {"DTMOV", Dt(2026, 11, 10)}});
  // 3 of 4 in stock (the reserved unit counts as available here): 7.50 of
  // 10.00; a delivered item is left out of the item list.
  Item(12, 1, 101, 4, 2.5, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
  Item(12, 2, 101, 1, 2.5, {{"STATUSNOTA", "L"}, {"PENDENTE", "N"}, {"QTDENTREGUE", 1}});
  auto t = Tela();
  ASSERT_TRUE(t->popVendasCasadas->isEnabled());
  TfrmVendaCasadaPedidos* vista = nullptr;
  QList<QPair<qint64, double>> listadas;
  t->MostraVendasCasadas = [&](TfrmVendaCasadaPedidos& j) {
    vista = &j;
    for (j.queSel->First(); !j.queSel->Eof(); j.queSel->Next())
      listadas.append({j.queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(),
                       j.queSel->FieldByName(QStringLiteral("PERCAATENDER")).AsFloat()});
    EXPECT_TRUE(j.DireitoFaturar);
    EXPECT_TRUE(j.btnFaturar->isEnabled());
    EXPECT_FALSE(j.chkAgrupar->isVisible());
    // The item rows of order 12: what the stock serves of each.
    ASSERT_TRUE(j.queSel->Locate(QStringLiteral("NUNOTA"), {12}));
    j.popVerProdutos->setChecked(true);
    j.MontaGradeItens();
    ASSERT_TRUE(j.queGri->Active());
    EXPECT_EQ(j.queGri->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(j.queGri->FieldByName(QStringLiteral("VLRTOTAL")).AsFloat(), 10.0);
    EXPECT_DOUBLE_EQ(j.queGri->FieldByName(QStringLiteral("VLRATENDER")).AsFloat(), 7.5);
    EXPECT_DOUBLE_EQ(j.queGri->FieldByName(QStringLiteral("PERCAATENDER")).AsFloat(), 75.0);
    j.resize(1000, 500);
    dvtest::Foto(j, "capacidade_atendimento.png");
  };
  t->mnuSelecTodosClick();
  t->popVendasCasadasClick();
  ASSERT_NE(vista, nullptr);
  // The zero-value order is worth 0 %, so it is not listed; the others in
  // the fixed order, the best served first.
  EXPECT_EQ(listadas, (QList<QPair<qint64, double>>{{10, 100.0}, {12, 75.0}}));
  TfrmVendaCasadaPedidos janela(nullptr);
  const pedidos::TAtendimento zero = janela.CalculaAtendimento(11);
  EXPECT_TRUE(zero.Total.Zero());
  EXPECT_TRUE(zero.Percentual.Zero());
  // The window's rows went with it; another session's rows stay.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFPED_TEMP")), 0);
  ASSERT_TRUE(janela.GeraPedidosAtender({10, 11, 12}, 0));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFPED_TEMP")), 2);
  {
    TfrmVendaCasadaPedidos outra(nullptr);
    outra.GeraPedidosAtender({10}, 0);
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFPED_TEMP")), 3);
  }
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFPED_TEMP")), 2);
}

// A group D lens of brand "XPTO", far spherical +2.00 and no typed base:
// the computed base 4.50 picks the first base of the brand's limit at or
// above it, within the ranges; a typed base ignores the ranges.
TEST_P(OrdersOpticsE2E, BaseDaLenteNaTabelaDoLimite) {
  using otica::Valor;
  auto d = [](const char* t) { return *num::Decimal::DeTexto(QString::fromLatin1(t)); };
  Produto(300, {{"COMPLDESC", "XPTO"}});
  Produto(301, {{"COMPLDESC", "OUTRA"}});
  Insere(QStringLiteral("TOTLEN"), {{"CODPROD", 300}, {"GRUPOLENTE", "D"}, {"CODLIMITE", 7}});
  Insere(QStringLiteral("TOTLEN"), {{"CODPROD", 301}, {"GRUPOLENTE", "D"}, {"CODLIMITE", 8}});
  auto base = [&](int lim, double b, double cilIni, double cilFim, double esfIni, double esfFim) {
    Insere(QStringLiteral("TOTBAS"), {{"CODLIMITE", lim}, {"BASE", b}, {"CILINICIO", cilIni}, {"CILFIM", cilFim},
                                      {"ESFINICIO", esfIni}, {"ESFFIM", esfFim}});
  };
  base(7, 4.0, -4, 0, 0, 6);    // below the computed base
  base(7, 6.0, -4, 0, 0, 6);    // the first at or above it within the ranges
  base(7, 5.0, -4, 0, 3, 6);    // lower, but the spherical 2.00 is out of its range
  base(7, 8.0, -4, 0, 0, 6);
  base(8, 4.5, -4, 0, 0, 6);    // another brand
  const Valor esf = d("2"), cil;
  const num::Decimal calculada = otica::BaseCalculada(esf, cil);
  EXPECT_EQ(calculada, d("4.5"));
  const auto r = otica::ProcuraBase(dm->dba, QStringLiteral("XPTO"), calculada, esf, cil, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Base, d("6"));
  EXPECT_EQ(r->CodLimite, 7);
  EXPECT_EQ(r->CodProd, 300);
  // Typed base 4.75: ranges ignored, so 5.00 qualifies; 9.00: none, the save stops.
  EXPECT_EQ(otica::ProcuraBase(dm->dba, QStringLiteral("XPTO"), d("4.75"), esf, cil, true)->Base, d("5"));
  EXPECT_FALSE(otica::ProcuraBase(dm->dba, QStringLiteral("XPTO"), d("9"), esf, cil, true).has_value());
  // Values that would change the statement are only ever bound.
  EXPECT_FALSE(otica::ProcuraBase(dm->dba, QStringLiteral("X' OR '1'='1"), calculada, esf, cil, true).has_value());
}


// An order served by two sales notes lists both; either note lists the
// order; a note without links lists nothing; the chosen row opens in the
// central of its family. The header's entry opens the window.
TEST_P(OrdersOpticsE2E, NotasEPedidosLigados) {
  Pedido(10);
  for (qint64 v : {20, 21}) {
    Nota(v, 20, QStringLiteral("V"), {{"CODPARC", 5}, {"NUMNOTA", v + 100}, {"DTNEG", Dt(2026, 11, 12)}});
    Item(v, 1, 100, 1, 10);
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", v}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 1.0}});
  }
  Pedido(30);
  RegistraNotPedLig();
  struct Limpa {
    ~Limpa() { RegistroFrmNotPedLig::Registra({}); }
  } limpa;
  auto lista = [&](qint64 n) {
    auto* j = new TfrmNotPedLigados;
    j->exibir(n);
    QList<qint64> r;
    for (j->queNotPedLigados->First(); !j->queNotPedLigados->Eof(); j->queNotPedLigados->Next())
      r << j->queNotPedLigados->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    std::sort(r.begin(), r.end());
    return std::pair{std::unique_ptr<TfrmNotPedLigados>(j), r};
  };
  auto [janela, doPedido] = lista(10);
  EXPECT_EQ(doPedido, (QList<qint64>{20, 21}));
  EXPECT_EQ(lista(21).second, QList<qint64>{10});
  EXPECT_TRUE(lista(30).second.isEmpty());
  EXPECT_EQ(janela->queNotPedLigados->FieldByName(QStringLiteral("TIPMOV")).DisplayLabel,
            QStringLiteral("Tipo de Movimento"));
  janela->queNotPedLigados->First();
  EXPECT_TRUE(janela->queNotPedLigados->FieldByName(QStringLiteral("TIPMOV")).DisplayText().startsWith(
      QStringLiteral("V-")));
  janela->setAttribute(Qt::WA_DeleteOnClose, false);
  dvtest::Foto(*janela, "notas_pedidos_ligados.png");
  for (const auto& [letra, codigo] :
       {std::pair{'P', 1}, {'O', 1}, {'V', 2}, {'C', 2}, {'D', 3}, {'E', 3}, {'J', 13}, {'Q', 6}, {'L', 14}, {'T', 0}})
    EXPECT_EQ(TfrmNotPedLigados::CodigoEntrada(QLatin1Char(letra)), codigo) << letra;
  // "&Posicionar" on the first sale: the sales central gets 1039 with code 2.
  CentralGravada central(nullptr, QLatin1Char('P'));
  janela->queNotPedLigados->First();
  janela->griSelDblClick();
  ASSERT_FALSE(central.Recebidas.isEmpty());
  EXPECT_EQ(central.Recebidas.last(), std::make_tuple(int(ui::MSG_ABRE_NOTA), qint64(2), qint64(20)));
  // The header's entry opens the window on its note.
  auto resumo = std::make_unique<TfrmResumo>(nullptr, QLatin1Char('P'));
  resumo->AbrirNota(10, QLatin1Char('P'));
  resumo->popResumoPopup();
  EXPECT_TRUE(resumo->Entrada(QStringLiteral("Exibir Notas/Pedidos Ligados..."))->isEnabled());
  resumo->popExibNotPedLigadosClick();
  auto* aberta = resumo->findChild<TfrmNotPedLigados*>();
  ASSERT_NE(aberta, nullptr);
  EXPECT_EQ(aberta->queNotPedLigados->RecordCount(), 2);
}

// The "Devolver" hub of sales notes: the origin order column, the return
// button, consignment only with its TOP parameter, the purchase note only
// for an intercompany sale; purchases with BTNFATCPA invoice through it.
TEST_P(OrdersOpticsE2E, HubDevolverDeNotas) {
  CarregarParamComerciais(true);
  dm->CarregaChavesDV();
  Pedido(10);
  Pedido(11);
  Nota(20, 20, QStringLiteral("V"), {{"CODPARC", 5}, {"NUMNOTA", 120}, {"STATUSNOTA", "L"}, {"DTNEG", Dt(2026, 11, 12)},
                                     {"DTMOV", Dt(2026, 11, 12)}, {"CODEMPNEGOC", 1}});
  Item(20, 1, 100, 1, 10);
  for (qint64 o : {11, 10})
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 20}, {"SEQUENCIA", 1}, {"NUNOTAORIG", o}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 1.0}});
  auto v = std::unique_ptr<TfrmSelecao>(CriaSelecaoPedidos(nullptr, QLatin1Char('V'), nullptr));
  auto* h = qobject_cast<TfrmSelVen*>(v.get());
  ASSERT_NE(h, nullptr);
  h->DireitoFaturar = true;
  h->btnFaturar->setProperty("Tag", 0);
  EXPECT_EQ(h->windowTitle(), QStringLiteral("Seleção de Notas"));
  EXPECT_EQ(h->Tag, 2);
  EXPECT_EQ(h->btnFaturar->text(), QStringLiteral("Devo&lver"));
  EXPECT_TRUE(h->btnConsignacao->isHidden());  // no TOPCONSIGV
  h->btnAplicarClick();
  ASSERT_EQ(h->queSel->RecordCount(), 1);
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("PEDORIGEM")).AsInteger(), 10);
  EXPECT_EQ(h->queSel->FieldByName(QStringLiteral("PEDORIGEM")).DisplayLabel, QStringLiteral("Ped.Origem"));
  EXPECT_TRUE(h->btnFaturar->isEnabled());
  h->popItemPopup();
  EXPECT_FALSE(h->popGerarNotaCompra->isEnabled());  // negotiating company = company
  h->resize(1100, 600);
  dvtest::Foto(*h, "hub_devolver.png");
  ParamTexto(QStringLiteral("TOPCONSIGV"), QStringLiteral("30"));
  TfrmSelVen comConsignacao(nullptr, QLatin1Char('V'));
  EXPECT_EQ(comConsignacao.btnConsignacao->isHidden(), !comConsignacao.PodeIncluir);
  ParamLogico(QStringLiteral("BTNFATCPA"), "S");
  TfrmSelVen compras(nullptr, QLatin1Char('C'));
  EXPECT_TRUE(compras.ConsignacaoFatura);
  EXPECT_EQ(compras.btnConsignacao->text(), QStringLiteral("Faturar"));
  EXPECT_FALSE(compras.btnConsignacao->isHidden());
}

// Invoicing from stock and by branch partner switch the billing module's
// mode for their run only; services total takes one order.
TEST_P(OrdersOpticsE2E, EntradasDeFaturamentoDosPedidos) {
  Pedido(10);
  Pedido(11);
  auto t = Tela();
  TdmFaturamento& fat = DmFaturamento(*dm);
  // A refusal inside the run still leaves the modes off.
  ParamLogico(QStringLiteral("VALQTDTITVENC"), "S");
  t->ValQtdTitVenc = true;
  TitulosVencidos(2, 1);
  for (auto entrada : {&TfrmSelPed::popFatEmEstoqueClick, &TfrmSelPed::popFatAgrupParcDivClick}) {
    t->MarcaLinha(0);
    EXPECT_FALSE(dvtest::MensagemDe([&] { (t.get()->*entrada)(); }).isEmpty());
    EXPECT_FALSE(fat.FaturandoProdutosEstoque);
    EXPECT_FALSE(fat.AgruparParceiroDiv);
    EXPECT_TRUE(t->btnFaturamento->isEnabled());
  }
  t->MarcaLinha(0);
  t->MarcaLinha(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { t->popFatServTotalClick(); }), QStringLiteral("Não preparado para mais de um pedido."));
  EXPECT_TRUE(t->btnFaturar->isEnabled());
  // Entries whose billing modes do not exist yet are shown disabled.
}

// "Fat.Direto como DANFE de Segurança...": captioned after the button; the
// confirmed notes go to the NF-e batch with the security-DANFE flag, which
// is off again afterwards.
class NFeLote : public TdmNFE {
 public:
  void EnviaNotasEmLote(const QStringList& notas, bool danfeSeguranca, bool) override {
    Enviadas = notas;
    Seguranca = danfeSeguranca;
  }
  QStringList Enviadas;
  bool Seguranca = false;
};
TEST_P(OrdersOpticsE2E, FaturarComoDanfeSeguranca) {
  Pedido(10);
  auto t = Tela();
  auto* nfe = new NFeLote;
  dmNFE = nfe;
  struct Limpa {
    NFeLote* n;
    ~Limpa() {
      dmNFE = nullptr;
      delete n;
    }
  } limpa{nfe};
  t->MarcaLinha(0);
  t->popItemPopup();
  EXPECT_EQ(t->popFaturarDiretoComoDanfeSeguranca->text(), t->btnFaturamento->text() + QStringLiteral(" como DANFE de Segurança..."));
  t->popFaturarDiretoComoDanfeSegurancaClick();
  EXPECT_EQ(nfe->Enviadas.size(), 1);
  EXPECT_TRUE(nfe->Seguranca);
  EXPECT_FALSE(t->DanfeSeguranca);
}

// Direct invoicing grouping boletos: the other invoicing entries step aside;
// two marked orders are billed each by itself without the "one note for
// each" question, and the mode is off again.
TEST_P(OrdersOpticsE2E, FaturarAgrupandoBoleto) {
  ParamLogico(QString::fromLatin1(dv::kModuloAgrupaBoleto), "S");
  Pedido(10);
  Pedido(11);
  auto t = Tela();
  t->MarcaLinha(0);
  t->MarcaLinha(1);
  t->popItemPopup();
  ASSERT_TRUE(t->popFaturarAgrupandoBoleto->isVisible());
  EXPECT_TRUE(t->popFaturarAgrupandoBoleto->isEnabled());
  EXPECT_FALSE(t->popFaturamento->isVisible() || t->popFaturarPedido->isVisible() || t->popFatEmEstoque->isVisible());
  t->popFaturarAgrupandoBoletoClick();
  for (const QString& texto : Ui().Texts()) EXPECT_NE(texto, QStringLiteral("Uma nota para cada?"));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 2);
  EXPECT_FALSE(DmFaturamento(*dm).AgrupandoBoleto);
}

// From stock leaving pending: refused at the first marked order whose TOP
// closes orders invoiced with cut, also when the other marked order would
// qualify; the billing modes are off again and nothing was billed.
TEST_P(OrdersOpticsE2E, FaturarPeloEstoqueDeixandoPendente) {
  TOP(12, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"CODTIPOPERDESTINO", 20}, {"MARCARNAOPENDENTE", "N"}});
  Pedido(10);
  Pedido(11);
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 12 WHERE NUNOTA = 11"));
  Exec(QStringLiteral("UPDATE TGFTOP SET MARCARNAOPENDENTE = 'S' WHERE CODTIPOPER = 10"));
  auto t = Tela();
  t->DialogoData = [](TDateTime&) { return true; };
  ASSERT_TRUE(t->popFatEmEstoqueDeixandoPendente->isEnabled());
  TdmFaturamento& fat = DmFaturamento(*dm);
  ASSERT_TRUE(t->queSel->Locate({QStringLiteral("NUNOTA")}, {11}));
  t->MarcaLinha(t->queSel->RecNo() - 1);
  ASSERT_TRUE(t->queSel->Locate({QStringLiteral("NUNOTA")}, {10}));
  t->MarcaLinha(t->queSel->RecNo() - 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { t->popFatEmEstoqueDeixandoPendenteClick(); }),
            QStringLiteral("Pedido número único: 10. Top marcada para marcar pedido não pendente ao faturar com corte. "
                           "Não permitido faturar por esta opção: \"Faturar pelo Estoque deixando pendente...\"."));
  EXPECT_FALSE(fat.FaturandoProdutosEstoque);
  EXPECT_FALSE(fat.DeixandoPendente);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 0);
  EXPECT_TRUE(t->btnFaturamento->isEnabled());
  // The qualifying order alone: billed, and it stays pending.
  t->mnuDesmarcarTodosClick();
  ASSERT_TRUE(t->queSel->Locate({QStringLiteral("NUNOTA")}, {11}));
  t->MarcaLinha(t->queSel->RecNo() - 1);
  t->popFatEmEstoqueDeixandoPendenteClick();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'V'")), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = 11")).toString(), QStringLiteral("S"));
  EXPECT_FALSE(fat.DeixandoPendente);
}

// "Faturar Destinatário...": offered with TOPFATCPAVDA, enabled only when
// every marked order's TOP is listed (as a set of codes: "100" does not list
// TOP 10); the recipient checks come first.
TEST_P(OrdersOpticsE2E, FaturarDestinatario) {
  Pedido(10);
  Pedido(11);
  for (const auto& [lista, habilitado] : {std::pair{"10,20", true}, {"100", false}}) {
    ParamTexto(QStringLiteral("TOPFATCPAVDA"), QString::fromLatin1(lista));
    auto t = Tela();
    ASSERT_TRUE(t->popFaturarDestinatario->isVisible());
    t->MarcaLinha(0);
    t->MarcaLinha(1);
    t->popItemPopup();
    EXPECT_EQ(t->popFaturarDestinatario->isEnabled(), habilitado) << lista;
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'TOPFATCPAVDA'"));
  }
  auto t = Tela();
  EXPECT_FALSE(t->popFaturarDestinatario->isVisible());
  t->MarcaLinha(0);
  EXPECT_EQ(dvtest::MensagemDe([&] { t->popFaturarDestinatarioClick(); }), QStringLiteral("Pedido sem parceiro de destino."));
}

// A guarantee for two confirmed exchange orders of one partner and product
// on an indexing TOP: one TGAGAR row and both orders numbered, in one go;
// every refusal before anything is written.
TEST_P(OrdersOpticsE2E, GarantiaDePedidosDePermuta) {
  ParamLogico(QString::fromLatin1(dv::kModuloGarantia), "S");
  Exec(QStringLiteral("UPDATE TGFTOP SET TEMINDEX = 'S' WHERE CODTIPOPER = 10"));
  Parceiro(6);
  Produto(200);
  Insere(QStringLiteral("TGASAF"), {{"CODSAF", 25}, {"DESCRICAO", "SAFRA 25/26"}});
  Insere(QStringLiteral("TGAARE"), {{"CODPARC", 5}, {"CODAREA", 1}, {"NOME", "FAZENDA BOA VISTA"}});
  for (qint64 n : {10, 11, 12, 13, 14}) Pedido(n);
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPRODPERMUTA = 200"));
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARC = 6 WHERE NUNOTA = 12"));
  Exec(QStringLiteral("UPDATE TGFCAB SET NROGAR = 77 WHERE NUNOTA = 13"));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'A' WHERE NUNOTA = 14"));
  auto t = Tela();
  ASSERT_TRUE(t->popGerarGarantia->isVisible());
  auto linha = [&](qint64 n) {
    for (int i = 0; i < t->queSel->RecordCount(); ++i)
      if (t->NuNotaDaLinha(i) == n) return i;
    return -1;
  };
  const struct {
    qint64 outra;
    const char* erro;
  } recusas[] = {{12, "A geração de garantia não pode ser feita para múltiplos parceiros simultâneamente."},
                 {13, "A nota nro 13 já possui garantia."},
                 {14, "A nota nro 14 não esta confirmada."}};
  for (const auto& r : recusas) {
    t->mnuDesmarcarTodosClick();
    t->MarcaLinha(linha(10));
    t->MarcaLinha(linha(r.outra));
    EXPECT_EQ(dvtest::MensagemDe([&] { t->popGerarGarantiaClick(); }), QString::fromUtf8(r.erro));
  }
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGAGAR")), 0);
  t->mnuDesmarcarTodosClick();
  t->MarcaLinha(linha(10));
  t->MarcaLinha(linha(11));
  int vezes = 0;
  t->MostraGarantia = [&](TfrmCabGerGarantia& d) {
    ++vezes;
    d.pesMoeda->setText(QStringLiteral("1"));
    d.pesPropriedade->setCurrentIndex(0);
    d.pesSafra->setCurrentIndex(0);
    d.calVencimento->SetValue(Data(2027, 3, 31));
    d.intEntregaIni->SetValue(Data(2027, 2, 1));
    // No end of the period: the dialog stays, nothing written.
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Informe o fim do período."));
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGAGAR")), 0);
    d.intEntregaFim->SetValue(Data(2027, 1, 1));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("A data inicial não pode ser maior que a final."));
    d.intEntregaFim->SetValue(Data(2027, 2, 28));
    d.resize(480, 320);
    dvtest::Foto(d, "geracao_garantia.png");
    d.btnOKClick();
    return d.result() == ui::mrOk;
  };
  t->popGerarGarantiaClick();
  EXPECT_EQ(vezes, 1);
  ASSERT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGAGAR")), 1);
  const qint64 nro = Num(QStringLiteral("SELECT NROGAR FROM TGAGAR"));
  EXPECT_GT(nro, 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NROGAR = %1 AND NUNOTA IN (10, 11)").arg(nro)), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT TIPOGAR FROM TGAGAR")).toString(), QStringLiteral("0"));
  EXPECT_EQ(Num(QStringLiteral("SELECT CODAREA FROM TGAGAR")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT CODSAF FROM TGAGAR")), 25);
}

// A cancellation module that refuses one note.
class CancelaRecusa : public TdmCancelNota {
 public:
  void CancelaExcluiNota(qint64 nuNota, bool, bool, bool) override {
    if (nuNota == 20) throw Exception(QStringLiteral("Nota 20 com título baixado."));
  }
};

// The lab steps of an optical order and its cancellation with the notes
// generated from it: blocked without steps or with step 8; with the order
// preserved the two sales get their records (the second one's series moved
// on) and go; a note that cannot be cancelled keeps everything.
TEST_P(OrdersOpticsE2E, SituacaoECancelamentoDoPedidoOtica) {
  ParamLogico(QString::fromLatin1(dv::kModuloOtica), "S");
  TDmEstComercial est(*dm);
  Pedido(10);
  Exec(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = 500 WHERE NUNOTA = 10"));
  // Sale 20 is an own fiscal note (its TOP updates the fiscal book) that
  // took one unit out of stock and left an open title.
  TOP(21, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 1}, {"BASENUMERACAO", "V"}, {"ATUALLIVFIS", "S"}});
  for (qint64 v : {20, 21}) {
    Nota(v, v == 20 ? 21 : 20, QStringLiteral("V"), {{"CODPARC", 5}, {"NUMNOTA", v + 100}, {"STATUSNOTA", "L"},
                                      {"DTNEG", Dt(2026, 11, int(v) - 8)}, {"VLRNOTA", 10.0}});
    Item(v, 1, 100, 1, 10, {{"STATUSNOTA", "L"}, {"ATUALESTOQUE", v == 20 ? -1 : 0}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", v}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 1.0}});
  }
  // Note 21's number was cancelled before with series 1.
  Insere(QStringLiteral("TGFCAN"), {{"CODEMP", 1}, {"NUMNOTA", 121}, {"SERIENOTA", "1"}, {"DTNEG", DtHr(2026, 11, 13)},
                                    {"NUNOTA", 99}});
  Exec(QStringLiteral("UPDATE TGFEST SET ESTOQUE = 99999 WHERE CODPROD = 100"));
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 700}, {"CODEMP", 1}, {"NUNOTA", 20}, {"RECDESP", 1}, {"PROVISAO", "N"},
                                    {"CODPARC", 5}, {"DTNEG", Dt(2026, 11, 12)}, {"DTVENC", Dt(2026, 12, 12)}, {"DHMOV", DtHr(2026, 11, 12)},
                                    {"VLRDESDOB", 10.0}});
  Insere(QStringLiteral("TGFETA"), {{"CODETAPA", 1}, {"NOMEETAPA", "SURFAÇAGEM"}});
  Insere(QStringLiteral("TGFETA"), {{"CODETAPA", 2}, {"NOMEETAPA", "ENTREGUE"}});
  auto tela = Tela();
  ASSERT_TRUE(tela->VerStatusPedidoOtica->isVisible());
  tela->queSel->First();
  TfrmSituacaoPedidoOtica* vista = nullptr;
  tela->MostraSituacaoOtica = [&](TfrmSituacaoPedidoOtica& j) {
    vista = &j;
    EXPECT_FALSE(j.btnCancelarPedido->isEnabled());  // no steps yet
    return int(ui::mrOk);
  };
  tela->VerStatusPedidoOticaClick();
  ASSERT_NE(vista, nullptr);

  TfrmSituacaoPedidoOtica j;
  auto etapa = [&](int nu, int cod, int seq) {
    Insere(QStringLiteral("TGFSTA"), {{"CODETAPA", cod}, {"NUNOTAORIG", 10}, {"NUNOTA", 20},
                                      {"CODUSU", 0}, {"DTALTER", DtHr(2026, 11, 10 + nu)}, {"SEQOTICA", seq}});
  };
  etapa(1, 1, 3);
  j.AbreEtapas(10);
  EXPECT_TRUE(j.btnCancelarPedido->isEnabled());
  EXPECT_EQ(j.queTGFSTA->FieldByName(QStringLiteral("NOMEETAPA")).DisplayLabel, QStringLiteral("Movimento"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOMEETAPA FROM VETAPAATUAL WHERE NUNOTAORIG = 10")).toString(),
            QStringLiteral("SURFAÇAGEM"));
  j.resize(820, 300);
  dvtest::Foto(j, "situacao_pedido_otica.png");

  // A refused note: nothing written, the refusal reaches the user.
  RegistroDmCancelNota::Registra([] { return new CancelaRecusa; });
  j.chkPreservarPedidoCancel->setChecked(true);
  Ui().Push(ui::mrYes);
  Ui().PushText(QStringLiteral("cliente desistiu"));
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnCancelarPedidoClick(); }), QStringLiteral("Nota 20 com título baixado."));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (10, 20, 21)")), 3);
  EXPECT_FALSE(dm->dba.InTransaction());

  // The real module: a 26-character reason is asked about and cut to 25.
  RegistraDmCancelNota();
  Ui().Push(ui::mrYes);
  Ui().PushText(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
  Ui().Push(ui::mrOk);
  j.btnCancelarPedidoClick();
  EXPECT_TRUE(Ui().Texts().contains(
      QStringLiteral("O motivo excedeu 25 caracteres.\r\nFicará assim:\r\n\"abcdefghijklmnopqrstuvwxy\".")));
  EXPECT_TRUE(j.Cancelado);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (20, 21)")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 10")), 1);  // preserved
  EXPECT_EQ(Valor(QStringLiteral("SELECT MOTCANCEL FROM TGFCAN WHERE NUNOTA = 20")).toString(),
            QStringLiteral("abcdefghijklmnopqrstuvwxy PEDIDO: 10"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT SERIENOTA FROM TGFCAN WHERE NUNOTA = 21")).toString().trimmed(),
            QStringLiteral("2"));
  // One record per note, the window's: the module only gave back what the
  // own fiscal note moved (its unit of stock, its title, its links).
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")), 3);
  EXPECT_EQ(Num(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 100")), 100000);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 20")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA IN (20, 21)")), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
  RegistroDmCancelNota::Registra({});

  // A step of sequence 8 blocks the cancellation.
  etapa(2, 2, 8);
  j.AbreEtapas(10);
  EXPECT_FALSE(j.btnCancelarPedido->isEnabled());
}

// Cutting order items in the item grid: a cut above the pending quantity
// refused with the old value kept, a component refused, the pending flag
// aligned with the TOP's MARCARNAOPENDENTE, the cut written when posted, a
// load order with its freight apportioned locking the items, and the item's
// observation.
TEST_P(OrdersOpticsE2E, CorteDosItensDoPedido) {
  Pedido(10);
  Item(10, 2, 100, 1, 5, {{"STATUSNOTA", "L"}, {"USOPROD", "D"}});
  Exec(QStringLiteral("UPDATE TGFITE SET QTDENTREGUE = 0.5, FATURAR = 'S' WHERE NUNOTA = 10"));
  Exec(QStringLiteral("UPDATE TGFTOP SET MARCARNAOPENDENTE = 'S' WHERE CODTIPOPER = 10"));
  auto tela = Tela();
  ASSERT_TRUE(tela->PermiteCorte);
  if (!tela->popVerProdutos->isChecked()) {
    tela->popVerProdutos->setChecked(true);
    tela->popVerProdutosClick();
  }
  db::DataSet& q = *tela->queGri;
  ASSERT_TRUE(q.Locate({QStringLiteral("SEQUENCIA")}, {1}));
  q.Edit();
  EXPECT_EQ(q.FieldByName(QStringLiteral("FATURAR")).AsString(), QStringLiteral("N"));  // MARCARNAOPENDENTE "S"
  db::Field& corte = q.FieldByName(QStringLiteral("QTDCONFERIDA"));
  EXPECT_EQ(dvtest::MensagemDe([&] { corte.SetAsFloat(1.6); }), QStringLiteral("Corte acima da quantidade pendente."));
  EXPECT_TRUE(corte.IsNull() || corte.AsFloat() == 0);
  corte.SetAsFloat(1.5);  // exactly what is pending
  q.Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT QTDCONFERIDA FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toDouble(), 1.5);
  EXPECT_EQ(Valor(QStringLiteral("SELECT FATURAR FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toString(),
            QStringLiteral("N"));
  EXPECT_FALSE(dm->dba.InTransaction());

  ASSERT_TRUE(q.Locate({QStringLiteral("SEQUENCIA")}, {2}));
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Edit(); }), QStringLiteral("Não é permitido alterar componente."));

  // The order's load order has its freight apportioned: no change.
  Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 7}, {"FRETECALC", "S"}});
  Exec(QStringLiteral("UPDATE TGFCAB SET ORDEMCARGA = 7 WHERE NUNOTA = 10"));
  tela->TravaFatRatFre = true;
  ASSERT_TRUE(q.Locate({QStringLiteral("SEQUENCIA")}, {1}));
  q.Edit();
  q.FieldByName(QStringLiteral("QTDCONFERIDA")).SetAsFloat(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }),
            QStringLiteral("Ordem de Carga Finalizada/Frete Rateado. Não pode sofrer alterações."));
  q.Cancel();
  EXPECT_EQ(Valor(QStringLiteral("SELECT QTDCONFERIDA FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toDouble(), 1.5);

  // "Fica pendente" is offered only for a TOP that does not mark items not
  // pending; the observation of the item.
  tela->popCortePopup();
  EXPECT_FALSE(tela->popFicaPendente->isVisible());
  Exec(QStringLiteral("UPDATE TGFTOP SET MARCARNAOPENDENTE = 'N' WHERE CODTIPOPER = 10"));
  tela->popCortePopup();
  EXPECT_TRUE(tela->popFicaPendente->isVisible());
  tela->popVerObsClick();
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Sem observação"));
  Exec(QStringLiteral("UPDATE TGFITE SET OBSERVACAO = 'LENTE COM PRESSA' WHERE NUNOTA = 10 AND SEQUENCIA = 1"));
  tela->popVerObsClick();
  EXPECT_EQ(Ui().Last().text, QStringLiteral("LENTE COM PRESSA"));
}

// The item panel: two marked orders grouped by product with the stock and
// balance; one marked order, or the box unticked, shows the order's own
// items; "Ver Produtos" unticked hides the panel and closes its items.
TEST_P(OrdersOpticsE2E, PainelDeItensAgrupado) {
  Pedido(10);
  Pedido(11);
  Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 0}, {"DESCRGRUPOPROD", "GERAL"}, {"VALEST", "E"}});
  auto tela = Tela();
  if (!tela->popVerProdutos->isChecked()) {
    tela->popVerProdutos->setChecked(true);
    tela->popVerProdutosClick();
  }
  ASSERT_EQ(tela->queSel->RecordCount(), 2);
  EXPECT_TRUE(tela->chkAgrupar->isChecked());
  tela->MarcaLinha(0);
  tela->MontaGradeItens();
  EXPECT_FALSE(tela->Agrupado);  // one order: its own items
  EXPECT_TRUE(tela->queGri->Active());
  tela->MarcaLinha(1);
  tela->griSelMouseUp();
  ASSERT_TRUE(tela->Agrupado);
  db::DataSet& g = *tela->queGriAgrupado;
  ASSERT_EQ(g.RecordCount(), 1);
  EXPECT_DOUBLE_EQ(g.FieldByName(QStringLiteral("QTDNEGOCIADA")).AsFloat(), 4.0);
  const double estoque = g.FieldByName(QStringLiteral("ESTOQUE")).AsFloat();
  EXPECT_DOUBLE_EQ(estoque, 100000.0);
  EXPECT_DOUBLE_EQ(g.FieldByName(QStringLiteral("SALDO")).AsFloat(), estoque - 4.0);
  EXPECT_TRUE(g.FieldByName(QStringLiteral("QTDNEGOCIADA")).ReadOnly);
  // Both item grids keep the user's column layout under "SELPED" and the
  // letter: a column moved in the grouped grid is stored there.
  for (TTovQuery* q : {tela->queGri, tela->queGriAgrupado}) {
    EXPECT_TRUE(q->Salva);
    EXPECT_EQ(q->Chave(), QStringLiteral("SELPEDP"));
    EXPECT_EQ(q->CodUsuario, dm->CodUsuLogado);
  }
  tela->queGriAgrupado->SetPosicaoCampo(g.FieldByName(QStringLiteral("SALDO")), 0);
  tela->queGriAgrupado->SalvarLista();
  EXPECT_TRUE(Valor(QStringLiteral("SELECT CONF FROM TSICONF WHERE FORM = 'SELPEDP' AND CODUSU = :U"),
                    {{QStringLiteral("U"), {dm->CodUsuLogado, db::FieldType::Integer}}})
                  .toString()
                  .contains(QStringLiteral("C0=SALDO")));
  // Nothing is typed in the grouped items: every cell has the button face.
  const QModelIndex celula = tela->griAP->model()->index(0, 0);
  EXPECT_EQ(tela->griAP->model()->data(celula, Qt::BackgroundRole).value<QColor>(),
            tela->griAP->palette().color(QPalette::Button));
  dvtest::Foto(*tela, "selecao_pedido_itens_agrupados.png");
  // No sorting by title while grouped, and no sort column's title colour.
  const QString ordem = tela->OrdemItens.Coluna;
  emit tela->griAP->horizontalHeader()->sectionClicked(3);
  EXPECT_EQ(tela->OrdemItens.Coluna, ordem);
  QColor fundo, fonte;
  EXPECT_FALSE(tela->griAPCalcTitleAttributes(ordem, fundo, fonte));
  // The control column follows the product's control kind.
  ParamLogico(QStringLiteral("UTILIZACONTROLE"), "S");
  Exec(QStringLiteral("UPDATE TGFPRO SET TIPCONTEST = 'L' WHERE CODPROD = 100"));
  g.First();
  EXPECT_EQ(g.FieldByName(QStringLiteral("CONTROLE")).DisplayLabel, QStringLiteral("Lote"));
  tela->chkAgrupar->setChecked(false);
  tela->chkAgruparClick();
  EXPECT_FALSE(tela->Agrupado);
  EXPECT_FALSE(g.Active());
  EXPECT_TRUE(tela->queGri->Active());
  // Not grouped: the sort column's title in the active caption ascending,
  // the button shadow once a click turns it descending; other titles plain.
  const QPalette& pal = tela->griAP->palette();
  ASSERT_TRUE(tela->griAPCalcTitleAttributes(tela->OrdemItens.Coluna, fundo, fonte));
  EXPECT_EQ(fundo, pal.color(QPalette::Highlight));
  EXPECT_EQ(fonte, pal.color(QPalette::HighlightedText));
  EXPECT_FALSE(tela->griAPCalcTitleAttributes(QStringLiteral("CODPROD") == tela->OrdemItens.Coluna
                                                  ? QStringLiteral("DESCRPROD")
                                                  : QStringLiteral("CODPROD"),
                                              fundo, fonte));
  tela->griAPTitleButtonClick(tela->OrdemItens.Coluna);
  ASSERT_TRUE(tela->OrdemItens.Desc);
  ASSERT_TRUE(tela->griAPCalcTitleAttributes(tela->OrdemItens.Coluna, fundo, fonte));
  EXPECT_EQ(fundo, pal.color(QPalette::Dark));
  tela->popVerProdutos->setChecked(false);
  tela->popVerProdutosClick();
  EXPECT_FALSE(tela->queGri->Active());
  EXPECT_FALSE(tela->pnlProdutos->isVisibleTo(tela.get()));
}

DV_DB_TEST_SUITE(OrdersOpticsE2E);

// The optical prescription of order 50: brand "XPTO" of lens 300 (group D,
// limit 7) with batches of diameters 63, 64 and 70 at base 6.00.
class ReceitaOticaTest : public OrdersOpticsE2E {
 protected:
  void Catalogo() {
    Pedido(50);
    Parametro(QStringLiteral("OTICAMARGSEG"), {{QStringLiteral("NUMDEC"), 2.0}});
    ParamTexto(QStringLiteral("DESCRCOMPL"), QStringLiteral("Marca"));
    Produto(300, {{"COMPLDESC", "XPTO"}, {"TIPCONTEST", "O"}});
    Insere(QStringLiteral("TOTLIM"), {{"CODLIMITE", 7}, {"DESCRLIMITE", "LIMITE XPTO"}});
    Insere(QStringLiteral("TOTLEN"),
           {{"CODPROD", 300}, {"GRUPOLENTE", "D"}, {"CODLIMITE", 7}, {"CODPRODIND", 310}, {"CODSERV", 402}});
    // The lens's manufactured product 310 takes services 401 and 402 and a
    // raw material 403 that is no service.
    for (int p : {401, 402, 403}) {
      Produto(p, {{"USOPROD", p == 403 ? "R" : "S"}});
      Insere(QStringLiteral("TGFICP"), {{"CODPROD", 310}, {"CODMATPRIMA", p}});
    }
    for (double b : {4.0, 6.0, 8.0})
      Insere(QStringLiteral("TOTBAS"), {{"CODLIMITE", 7}, {"BASE", b}, {"CILINICIO", -4}, {"CILFIM", 0},
                                        {"ESFINICIO", 0}, {"ESFFIM", 6}});
    for (int diam : {63, 64, 70})
      Insere(QStringLiteral("TOTCON"), {{"CODPROD", 300}, {"CONTROLE", QStringLiteral("LOTE%1D").arg(diam)},
                                        {"DIAMETRO", diam}, {"BASE", 6.0}, {"ADICAO", 0.0}, {"OLHO", "D"}});
  }
  // A dialog on the order with a right eye the save accepts.
  std::unique_ptr<TfrmPedidoOtica> Dialogo() {
    auto dlg = std::make_unique<TfrmPedidoOtica>(resultado);
    dlg->Mostra = [](TfrmPedidoOtica&) { return int(ui::mrOk); };
    dlg->AbreReceituario(50);
    dlg->Edita();
    Poe(*dlg, {{"MARCA", "XPTO"}, {"LODESFERICO", 2.0}, {"PODESFERICO", 2.0}, {"ODADICAO", 0.0}, {"ARO", 52.0}, {"PONTE", 18.0}, {"ODDNP", 32.0},
               {"OEDNP", 31.0}, {"DIAGMAIOR", 55.0}});
    return dlg;
  }
  static void Poe(TfrmPedidoOtica& dlg, const QVariantMap& v) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      db::Field& f = dlg.dsetSingle->FieldByName(it.key());
      if (it.value().isNull()) f.Clear();
      else f.SetValue(it.value());
    }
  }
  static double D(TfrmPedidoOtica& dlg, const char* c) {
    return dlg.dsetSingle->FieldByName(QString::fromLatin1(c)).AsFloat();
  }
  TResultadoReceituario resultado;
};

// Leaving the far axis transposes a positive cylindrical once; axis 90
// turns to 0 and 0 to 90; a stored positive row only passed through stays.
TEST_P(ReceitaOticaTest, TransposicaoAoSairDoEixo) {
  Catalogo();
  auto dlg = Dialogo();
  struct Caso {
    double esf, cil, eixo, esfT, cilT, eixoT;
  };
  for (const Caso& c : {Caso{1, 2, 30, 3, -2, 120}, Caso{0.5, 1, 90, 1.5, -1, 0}, Caso{0.5, 1, 0, 1.5, -1, 90}}) {
    Poe(*dlg, {{"LODESFERICO", c.esf}, {"LODCILINDRICO", c.cil}, {"LODEIXO", c.eixo}});
    dlg->SaiEixo(QLatin1Char('D'), true);
    dlg->SaiEixo(QLatin1Char('D'), true);  // a transposed group is never transposed again
    EXPECT_DOUBLE_EQ(D(*dlg, "LODESFERICO"), c.esfT) << c.eixo;
    EXPECT_DOUBLE_EQ(D(*dlg, "LODCILINDRICO"), c.cilT) << c.eixo;
    EXPECT_DOUBLE_EQ(D(*dlg, "LODEIXO"), c.eixoT) << c.eixo;
  }
  dlg->dsetSingle->Cancel();
  Insere(QStringLiteral("TOTREC"), {{"NUNOTA", 51}, {"LODESFERICO", 1.0}, {"LODCILINDRICO", 2.0}, {"LODEIXO", 30.0}});
  dlg->AbreReceituario(51);
  dlg->Edita();
  dlg->SaiEixo(QLatin1Char('D'), true);
  EXPECT_DOUBLE_EQ(D(*dlg, "LODCILINDRICO"), 2.0);
  dlg->dsetSingle->Cancel();
}

// The addition fills the missing one of far spherical, near spherical and
// addition; leaving the addition with only the near values typed gives the
// far ones (then transposed); a typed diameter empties the frame measures.
TEST_P(ReceitaOticaTest, AdicaoEDiametroAoSairDosCampos) {
  Catalogo();
  auto dlg = Dialogo();
  const QVariant nulo;
  Poe(*dlg, {{"LODESFERICO", 0.5}, {"PODESFERICO", 2.5}, {"ODADICAO", nulo}});
  dlg->SaiAdicao(QLatin1Char('D'));
  EXPECT_DOUBLE_EQ(D(*dlg, "ODADICAO"), 2.0);
  Poe(*dlg, {{"LOEESFERICO", nulo}, {"POEESFERICO", 3.0}, {"POECILINDRICO", 1.0}, {"POEEIXO", 30.0}, {"OEADICAO", 2.0}});
  dlg->SaiAdicao(QLatin1Char('E'));
  EXPECT_DOUBLE_EQ(D(*dlg, "LOEESFERICO"), 2.0);  // 3.00 - 2.00, then 1.00 + 1.00 transposed
  EXPECT_DOUBLE_EQ(D(*dlg, "LOECILINDRICO"), -1.0);
  EXPECT_DOUBLE_EQ(D(*dlg, "LOEEIXO"), 120.0);
  Poe(*dlg, {{"PODESFERICO", nulo}, {"ODADICAO", 1.5}});
  dlg->SaiEsferico(QLatin1Char('D'), false);
  EXPECT_DOUBLE_EQ(D(*dlg, "PODESFERICO"), 2.0);  // 0.50 + 1.50
  Poe(*dlg, {{"DIAMETRO", 64}});
  dlg->SaiDiametro();
  for (const char* c : {"PONTE", "ARO", "DIAGMAIOR", "ODDNP", "OEDNP"})
    EXPECT_TRUE(dlg->dsetSingle->FieldByName(QString::fromLatin1(c)).IsNull()) << c;
  dlg->dsetSingle->Cancel();
}

// A batch chosen by the user wins over the derived one: 11 characters ending
// in "I" serve either eye. A block the customer supplies takes the block
// product and no batch.
TEST_P(ReceitaOticaTest, LoteEscolhidoEBlocoFornecido) {
  Catalogo();
  Insere(QStringLiteral("TOTCON"), {{"CODPROD", 300}, {"CONTROLE", "LENTE00064I"}, {"DIAMETRO", 64}, {"BASE", 6.0},
                                    {"ADICAO", 0.0}, {"OLHO", "I"}});
  {
    auto dlg = Dialogo();
    Poe(*dlg, {{"CODPRODOD", 300}, {"CONTROLEOD", "LENTE00064I"}});
    dlg->Grava();
    EXPECT_EQ(resultado.ControleOD, QStringLiteral("LENTE00064I"));
    EXPECT_TRUE(resultado.ControleIndiferenteOD);
  }
  Exec(QStringLiteral("DELETE FROM TOTREC"));
  ParamInteiro(QStringLiteral("CODPRODBLOCLI"), 900);
  auto dlg = Dialogo();
  Poe(*dlg, {{"BLOCOFORNECIDOOD", "S"}});
  dlg->Grava();
  EXPECT_TRUE(resultado.BlocoFornecidoOD);
  EXPECT_EQ(resultado.ProdutoOD, 900);
  EXPECT_EQ(resultado.ControleOD, QStringLiteral(" "));
  EXPECT_EQ(Num(QStringLiteral("SELECT CODPRODOD FROM TOTREC WHERE NUNOTA = 50")), 900);
}

// A brand of no lens product is refused and emptied; the right eye's brand
// fills the empty left one; the prism directions; no closing while editing.
TEST_P(ReceitaOticaTest, MarcaPrismaEFechamento) {
  Catalogo();
  auto dlg = Dialogo();
  Poe(*dlg, {{"MARCA", "NADA"}});
  dlg->SaiMarca(QLatin1Char('D'));
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Marca OD - NADA não cadastrada!"));
  EXPECT_TRUE(dlg->dsetSingle->FieldByName(QStringLiteral("MARCA")).IsNull());
  Poe(*dlg, {{"MARCA", "XPTO"}});
  dlg->SaiMarca(QLatin1Char('D'));
  EXPECT_EQ(dlg->dsetSingle->FieldByName(QStringLiteral("OEMARCA")).AsString(), QStringLiteral("XPTO"));
  for (const auto& [letra, texto] : {std::pair{"N", "Nasal"}, {"S", "Superior"}, {"I", "Inferior"}, {"T", "Temporal"}}) {
    EXPECT_EQ(TfrmPedidoOtica::TextoPrisma(QLatin1String(letra)), QLatin1String(texto));
    EXPECT_EQ(TfrmPedidoOtica::LetraPrisma(QLatin1String(texto)), QLatin1String(letra));
  }
  EXPECT_EQ(TfrmPedidoOtica::TextoPrisma(QStringLiteral("X")), QStringLiteral("X"));
  EXPECT_TRUE(TfrmPedidoOtica::LetraPrisma(QStringLiteral("Lateral")).isEmpty());
  EXPECT_FALSE(dlg->close());
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Confirme ou cancele as informações."));
  dlg->dsetSingle->Cancel();
}

// Group D, far and near spherical +2.00, addition 0: the computed base 4.50 takes the limit's
// base 6.00; the diameter 52 + 18 - 32 - 31 + 55 + 2 = 64 picks the batch
// of diameter 64; the row keeps the derived product, batch and limit. A
// typed diameter asks for a strictly larger batch.
TEST_P(ReceitaOticaTest, GravacaoDerivaGrupoBaseLimiteELote) {
  Catalogo();
  auto dlg = Dialogo();
  dlg->Grava();
  EXPECT_EQ(resultado.Olhos, QStringLiteral("D"));
  EXPECT_EQ(resultado.GrupoLenteOD, QStringLiteral("D"));
  EXPECT_EQ(resultado.ProdutoOD, 300);
  ASSERT_TRUE(resultado.BaseOD.has_value());
  EXPECT_EQ(*resultado.BaseOD, num::Decimal::Inteiro(6));
  EXPECT_EQ(resultado.Diametro, num::Decimal::Inteiro(64));
  EXPECT_EQ(resultado.ControleOD, QStringLiteral("LOTE64D"));
  EXPECT_FALSE(resultado.ControleIndiferenteOD);
  EXPECT_EQ(Num(QStringLiteral("SELECT CODPRODOD FROM TOTREC WHERE NUNOTA = 50")), 300);
  EXPECT_EQ(Num(QStringLiteral("SELECT CODLIMITE FROM TOTREC WHERE NUNOTA = 50")), 7);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTROLEOD FROM TOTREC WHERE NUNOTA = 50")).toString(), QStringLiteral("LOTE64D"));
  dlg->Edita();
  Poe(*dlg, {{"DIAMETRO", 64}});
  QString controle;
  EXPECT_TRUE(dlg->ProcuraControleLente(300, QStringLiteral("D"), QStringLiteral("D"), num::Decimal(),
                                        num::Decimal::Inteiro(6), num::Decimal::Inteiro(64), controle));
  EXPECT_EQ(controle, QStringLiteral("LOTE70D"));
  // No batch: the code the batch would have, built by the stock module.
  EXPECT_FALSE(dlg->ProcuraControleLente(300, QStringLiteral("D"), QStringLiteral("D"), num::Decimal(),
                                         num::Decimal::Inteiro(6), num::Decimal::Inteiro(90), controle));
  EXPECT_EQ(controle, TDmEstComercial::MontaControleLente(QStringLiteral("D"), QStringLiteral("D"), 90, 6, 0));
  dlg->dsetSingle->Cancel();
  // The save loaded the lens's services with its default one ticked; "Sair"
  // keeps the ticked ones, refused while the row is being edited.
  ASSERT_EQ(dlg->chkServicoOD->count(), 2);
  EXPECT_EQ(dlg->chkServicoOE->count(), 0);
  dvtest::Foto(*dlg, "receituario_otica.png");
  dlg->Edita();
  EXPECT_EQ(dvtest::MensagemDe([&] { dlg->Sair(); }), QStringLiteral("Confirme ou cancele as informações."));
  dlg->dsetSingle->Cancel();
  dlg->chkServicoOD->item(0)->setCheckState(Qt::Checked);
  dlg->Sair();
  EXPECT_EQ(resultado.ServicosOD, (QList<qint64>{401, 402}));
  EXPECT_TRUE(resultado.ServicosOE.isEmpty());
}

// The per-field form: the brand typed in its combo fills the row and the
// other eye, lists the brand's lens products and a brand of no lens product
// is emptied; a prism direction and a frame type stored as letters; a typed
// diameter closes and greys the frame measures; the base edits grey until a
// base exists; Ctrl+N cancels, Ctrl+E edits, Ctrl+Enter posts; Esc loads the
// services without closing.
TEST_P(ReceitaOticaTest, FormularioPorCampo) {
  Catalogo();
  TfrmPedidoOtica dlg(resultado);
  dlg.Mostra = [](TfrmPedidoOtica&) { return int(ui::mrOk); };
  dlg.AbreReceituario(50);
  auto vis = [&](const char* nome) { return dlg.dbnReceita->findChild<QToolButton*>(QLatin1String(nome))->isVisibleTo(&dlg); };
  EXPECT_TRUE(vis("nbPost") && vis("nbCancel") && vis("nbEdit") && vis("nbDelete"));
  EXPECT_FALSE(vis("nbFirst") || vis("nbInsert") || vis("nbRefresh"));
  EXPECT_FALSE(dlg.Edits.value(QStringLiteral("BASEOD"))->isEnabled());
  auto tecla = [&](QWidget* w, int k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::ControlModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  QWidget* esf = dlg.Edits.value(QStringLiteral("LODESFERICO"));
  tecla(esf, Qt::Key_E);  // no row yet: a new one
  ASSERT_EQ(dlg.dsetSingle->State(), db::DataSetState::Insert);
  dlg.looMarcaOD->setEditText(QStringLiteral("NADA"));
  dlg.SaiMarcaControle(QLatin1Char('D'));
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Marca OD - NADA não cadastrada!"));
  EXPECT_TRUE(dlg.looMarcaOD->currentText().isEmpty());
  dlg.looMarcaOD->setEditText(QStringLiteral("XPTO"));
  dlg.SaiMarcaControle(QLatin1Char('D'));
  EXPECT_EQ(dlg.dsetSingle->FieldByName(QStringLiteral("OEMARCA")).AsString(), QStringLiteral("XPTO"));
  EXPECT_EQ(dlg.looMarcaOE->currentText(), QStringLiteral("XPTO"));
  EXPECT_EQ(dlg.queProdutoOD->RecordCount(), 1);
  EXPECT_EQ(dlg.queProdutoOD->FieldByName(QStringLiteral("USOPROD")).Text(), DescrUsoProd(QStringLiteral("R")));
  QComboBox* prisma = dlg.Prismas.value(QStringLiteral("LODTIPOPRISMA"));
  prisma->setCurrentIndex(prisma->findText(QStringLiteral("Nasal")));
  emit prisma->activated(prisma->currentIndex());
  EXPECT_EQ(dlg.dsetSingle->FieldByName(QStringLiteral("LODTIPOPRISMA")).AsString(), QStringLiteral("N"));
  dlg.Marcas.value(QStringLiteral("METAL"))->click();
  EXPECT_EQ(dlg.dsetSingle->FieldByName(QStringLiteral("METAL")).AsString(), QStringLiteral("S"));
  Poe(dlg, {{"PONTE", 18.0}, {"DIAMETRO", 64}});
  dlg.SaiDiametro();
  EXPECT_TRUE(dlg.dsetSingle->FieldByName(QStringLiteral("PONTE")).IsNull());
  EXPECT_FALSE(dlg.Edits.value(QStringLiteral("ARO"))->isEnabled());
  Poe(dlg, {{"DIAMETRO", QVariant()}});
  dlg.MostraRegistro();
  EXPECT_TRUE(dlg.Edits.value(QStringLiteral("ARO"))->isEnabled());
  tecla(esf, Qt::Key_N);
  EXPECT_EQ(dlg.dsetSingle->State(), db::DataSetState::Browse);
  EXPECT_TRUE(dlg.dsetSingle->IsEmpty());

  // A whole right eye, posted by Ctrl+Enter.
  tecla(esf, Qt::Key_E);
  Poe(dlg, {{"MARCA", "XPTO"}, {"LODESFERICO", 2.0}, {"PODESFERICO", 2.0}, {"ODADICAO", 0.0}, {"ARO", 52.0},
            {"PONTE", 18.0}, {"ODDNP", 32.0}, {"OEDNP", 31.0}, {"DIAGMAIOR", 55.0}});
  tecla(esf, Qt::Key_Return);
  EXPECT_EQ(dlg.dsetSingle->State(), db::DataSetState::Browse);
  EXPECT_EQ(dlg.pesProdutoOD->ComboLookup()->Texto(), QStringLiteral("PRODUTO 300"));
  EXPECT_EQ(dlg.looControleOD->currentText(), QStringLiteral("LOTE64D"));
  EXPECT_EQ(dlg.looLimiteOD->Texto(), QStringLiteral("LIMITE XPTO"));
  // Esc's button loads the services and keeps the dialog.
  dlg.chkServicoOD->clear();
  dlg.btnCancela->click();
  EXPECT_EQ(dlg.chkServicoOD->count(), 2);
  EXPECT_EQ(dlg.result(), 0);
  dlg.resize(980, 720);
  dvtest::Foto(dlg, "receituario_otica_campos.png");
}

// The checks before posting, each refusing the save with its text and
// leaving the row in editing; a row where no eye gets a base is refused.
TEST_P(ReceitaOticaTest, GravacaoRecusada) {
  Catalogo();
  const QVariant nulo;
  const QList<std::pair<QVariantMap, QString>> casos{
      {{{"MARCA", nulo}}, QStringLiteral("Informe a Marca do Olho Direito ou a do Olho Esquerdo!")},
      {{{"PONTE", 11.9}}, QStringLiteral("O valor da Ponte deve estar entre 12 e 28.")},
      {{{"PONTE", 28.1}}, QStringLiteral("O valor da Ponte deve estar entre 12 e 28.")},
      {{{"ARO", 91.0}}, QStringLiteral("O valor do Aro deve estar entre 25 e 90.")},
      {{{"CODPRODOD", 300}, {"CONTROLEOD", "LOTE99D"}}, QStringLiteral("Controle do Olho Direito não é válido!")},
      {{{"OEDNP", nulo}}, QStringLiteral("O valor da coluna DNP, referente ao Olho Esquerdo, deve ser informado!")},
      {{{"POEEIXO", 181.0}},
       QStringLiteral("O valor da coluna Eixo(Perto), referente ao Olho Esquerdo, deve ser MENOR ou IGUAL a 180!")},
      {{{"BLOCOFORNECIDOOD", "S"}},
       QStringLiteral("Bloco Fornecido OD não pode estar marcado, parâmetro CODPRODBLOCLI está com valor inválido!")},
      {{{"CALCBASEPERTOOD", "S"}, {"PODESFERICO", nulo}, {"ODADICAO", nulo}},
       QStringLiteral("Calcula Base Perto OD não pode estar marcado, faltam Esférico e Cilíndrico!")},
      {{{"ODADICAO", 2.0}},
       QStringLiteral("Visão Simples. Os valores Adição e Esférico, referentes ao Olho Direito, estão inconsistentes!")},
      {{{"BASEOD", 9.0}}, QStringLiteral("Visão Simples. Não foi possível encontrar a base para o Olho Direito.")},
      // A brand with only a prism: no lens derived, so no eye has a base.
      {{{"LODESFERICO", nulo}, {"PODESFERICO", nulo}, {"ODADICAO", nulo}, {"LODPRISMA", 1.0}},
       QString::fromUtf8(otica::kMensagemBase)},
  };
  for (const auto& [mudancas, mensagem] : casos) {
    auto dlg = Dialogo();
    Poe(*dlg, mudancas);
    EXPECT_EQ(dvtest::MensagemDe([&] { dlg->Grava(); }), mensagem) << mensagem.toStdString();
    EXPECT_EQ(dlg->dsetSingle->State(), db::DataSetState::Insert) << mensagem.toStdString();
    dlg->dsetSingle->Cancel();
  }
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TOTREC")), 0);
  // A computed base with no limit base above it: the user is asked whether
  // to type the base; yes opens the base edit, the save still stops.
  auto dlg = Dialogo();
  Poe(*dlg, {{"LODESFERICO", 7.0}, {"PODESFERICO", 7.0}});
  Ui().Push(ui::mrYes);
  EXPECT_EQ(dvtest::MensagemDe([&] { dlg->Grava(); }), QString::fromUtf8(otica::kMensagemBase));
  EXPECT_TRUE(Ui().Last().text.endsWith(QStringLiteral("\r\nDeseja informar a Base diretamente no Receituário?")));
  EXPECT_TRUE(dlg->BaseLiberadaOD);
  dlg->dsetSingle->Cancel();
}

// The header's entry runs the registered dialog on its order and leaves the
// lens result on the service.
TEST_P(ReceitaOticaTest, EntradaDoCabecalhoAbreODialogo) {
  Catalogo();
  qint64 aberta = 0;
  RegistraReceitaOtica([&](TfrmPedidoOtica& d) {
    aberta = d.NuNota;
    d.Edita();
    Poe(d, {{"MARCA", "XPTO"}, {"LODESFERICO", 2.0}, {"PODESFERICO", 2.0}, {"ODADICAO", 0.0}, {"ARO", 52.0}, {"PONTE", 18.0}, {"ODDNP", 32.0},
            {"OEDNP", 31.0}, {"DIAGMAIOR", 55.0}});
    d.Grava();
    return int(ui::mrOk);
  });
  struct Limpa {
    ~Limpa() { RegistroReceitaOtica::Registra({}); }
  } limpa;
  auto resumo = std::make_unique<TfrmResumo>(nullptr, QLatin1Char('P'));
  resumo->AbrirNota(50, QLatin1Char('P'));
  resumo->popResumoPopup();
  EXPECT_TRUE(resumo->Entrada(QStringLiteral("Receituário (Óticas)..."))->isEnabled());
  resumo->popReceitaOticaClick();
  EXPECT_EQ(aberta, 50);
  EXPECT_EQ(RegistroReceitaOtica::Instancia().Resultado.ProdutoOD, 300);
}

// After the dialog the header adds the right lens with its batch, the
// ticked services linked to that lens and the customer's own frame to the
// order's products tab; running it again finds the lens there and stops.
TEST_P(ReceitaOticaTest, CabecalhoAdicionaLenteServicosEArmacao) {
  Catalogo();
  ParamInteiro(QStringLiteral("CODPRODARMCLI"), 500);
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");  // the customer's own frame and block cost nothing
  ParamLogico(QStringLiteral("TEMSERVVENDA"), "S");  // the services go to their own tab
  ParamLogico(QStringLiteral("TEMPRODVENDA"), "S");
  Produto(500);
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'A' WHERE NUNOTA = 50"));
  Exec(QStringLiteral("UPDATE TGFITE SET STATUSNOTA = 'A' WHERE NUNOTA = 50"));
  // An order that is no fiscal coupon: items without a price are accepted.
  Exec(QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'V' WHERE CODTIPOPER = 10"));
  RegistraNotaItens();
  RegistraReceitaOtica([&](TfrmPedidoOtica& d) {
    const bool nova = d.dsetSingle->IsEmpty();
    d.Edita();
    if (nova)
      Poe(d, {{"MARCA", "XPTO"}, {"LODESFERICO", 2.0}, {"PODESFERICO", 2.0}, {"ODADICAO", 0.0}, {"ARO", 52.0},
              {"PONTE", 18.0}, {"ODDNP", 32.0}, {"OEDNP", 31.0}, {"DIAGMAIOR", 55.0}});
    d.Grava();
    d.Sair();  // the lens's default service 402 stays ticked
    return int(ui::mrOk);
  });
  struct Limpa {
    ~Limpa() {
      RegistroReceitaOtica::Registra({});
      FabricaNotaItens() = nullptr;
    }
  } limpa;
  auto resumo = std::make_unique<TfrmResumo>(nullptr, QLatin1Char('P'));
  ASSERT_NE(resumo->ItensProdutos, nullptr);
  ASSERT_NE(resumo->ItensServicos, nullptr);
  resumo->AbrirNota(50, QLatin1Char('P'));
  resumo->popReceitaOticaClick();
  const qint64 lente = Num(QStringLiteral("SELECT SEQUENCIA FROM TGFITE WHERE NUNOTA = 50 AND CODPROD = 300"
                                          " AND CONTROLE = 'LOTE64D' AND QTDNEG = 1"));
  const qint64 servico = Num(QStringLiteral("SELECT SEQUENCIA FROM TGFITE WHERE NUNOTA = 50 AND CODPROD = 402"));
  ASSERT_GT(lente, 0);
  ASSERT_GT(servico, 0);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 50 AND CODPROD IN (401, 500)")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 50 AND CODPROD = 500")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT SEQUENCIA FROM TGFVAR WHERE NUNOTA = 50 AND NUNOTAORIG = 50 AND QTDATENDIDA = 0")),
            servico);
  EXPECT_EQ(Num(QStringLiteral("SELECT SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = 50")), lente);

  EXPECT_TRUE(dvtest::MensagemDe([&] { resumo->popReceitaOticaClick(); })
                  .startsWith(QStringLiteral("O produto 300 com controle 'LOTE64D' já existe nos itens do pedido.")));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 50")), 4);  // order's item, lens, service, frame
}

DV_DB_TEST_SUITE(ReceitaOticaTest);


// ---- plain rules -------------------------------------------------------------------------------

// The checks of a cut: the pending quantity, the crop option (RD-8 raises
// the negotiated quantity, other letters refuse) and the WMS; the pending
// flag after the TOP and "Fica pendente".
TEST(PedidosRegras, CorteEFicaPendente) {
  auto d = [](const char* v) { return num::Decimal::DeTextoSimples(QString::fromLatin1(v), QLatin1Char('.')).value(); };
  const struct {
    const char *corte, *neg, *ent;
    const char* wms;  // nullptr: no WMS
    bool safra;
    char letra;
    const char* recusa;
    const char* novaNeg;
  } casos[] = {
      {"3", "5", "2", nullptr, false, 'P', "", nullptr},
      {"3.001", "5", "2", nullptr, false, 'P', "Corte acima da quantidade pendente.", nullptr},
      {"4", "5", "2", nullptr, true, '8', "", "6"},
      {"4", "5", "2", nullptr, true, '1', "Quantidade à transportar acima da quantidade pendente.", nullptr},
      {"3", "5", "0", "3", false, 'P', "Corte acima da quantidade pendente no WMS.", nullptr},
      {"2", "5", "0", "3", false, 'P', "", nullptr},
  };
  for (const auto& c : casos) {
    pedidos::TCorteItem item;
    item.Corte = d(c.corte);
    item.Negociada = d(c.neg);
    item.Entregue = d(c.ent);
    if (c.wms) item.EnviadaWMS = d(c.wms);
    item.Safra = c.safra;
    item.Letra = QLatin1Char(c.letra);
    const pedidos::TResultadoCorte r = pedidos::ValidaCorte(item);
    EXPECT_EQ(r.Recusa, QString::fromUtf8(c.recusa)) << c.corte;
    EXPECT_EQ(r.NovaNegociada.has_value(), c.novaNeg != nullptr) << c.corte;
    if (c.novaNeg && r.NovaNegociada) EXPECT_EQ(*r.NovaNegociada, d(c.novaNeg));
  }
  const struct {
    const char *tip, *tit, *rotulo;
  } rotulos[] = {{"I", "", "Controle"}, {"I", "Série", "Série"}, {"S", "Nº Série", "Nº Série"}, {"L", "x", "Lote"},
                 {"N", "x", "Controle"}, {"P", "", "Parceiros"}, {"V", "", "Data"}};
  for (const auto& r : rotulos)
    EXPECT_EQ(pedidos::RotuloControle(QString::fromUtf8(r.tip), QString::fromUtf8(r.tit)), QString::fromUtf8(r.rotulo))
        << r.tip;
  using pedidos::FaturarAlinhado;
  EXPECT_EQ(FaturarAlinhado(QStringLiteral("S"), QStringLiteral("S"), true), QStringLiteral("N"));
  EXPECT_EQ(FaturarAlinhado(QStringLiteral("N"), QStringLiteral("S"), true), QStringLiteral("N"));
  EXPECT_EQ(FaturarAlinhado(QStringLiteral("S"), QStringLiteral("N"), false), QStringLiteral("N"));
  EXPECT_EQ(FaturarAlinhado(QStringLiteral("N"), QStringLiteral("N"), true), QStringLiteral("S"));
  EXPECT_EQ(FaturarAlinhado(QStringLiteral("S"), QString(), false), QStringLiteral("S"));
}

TEST(PedidosRegras, ListasDeTOPsSaoConjuntos) {
  const struct {
    const char* lista;
    qint64 top;
    bool membro;
  } casos[] = {{"10,20", 1, false}, {"10,20", 10, true}, {"10, 20", 20, true}, {"", 0, false}, {"(5)", 5, true}};
  for (const auto& c : casos) EXPECT_EQ(pedidos::TOPNaLista(QString::fromLatin1(c.lista), c.top), c.membro) << c.lista;
  EXPECT_THROW(pedidos::TOPNaLista(QStringLiteral("10;x"), 10), Exception);
}

TEST(PedidosRegras, MensagensDeRateioEChavesDeLiberacao) {
  EXPECT_EQ(pedidos::MensagemRateioFrete({}), QString());
  EXPECT_EQ(pedidos::MensagemRateioFrete({7}),
            QStringLiteral("Ainda não foi feita a Finalização/Rateio do Frete da Ordem de Carga: 7"));
  QList<qint64> ordens;
  for (int i = 1; i <= 11; ++i) ordens << i;
  EXPECT_EQ(pedidos::MensagemRateioFrete(ordens),
            QStringLiteral("Ainda não foi feita a Finalização/Rateio do Frete das Ordens de Carga: \r\n"
                           "1, 2, 3, 4, 5, 6, 7, 8, 9\r\n10, 11"));
  QList<qint64> notas;
  for (int i = 1; i <= 1001; ++i) notas << i;
  const QString chaves = pedidos::ListaChavesLiberacao(notas);
  EXPECT_TRUE(chaves.startsWith(QStringLiteral("1,2,")));
  EXPECT_TRUE(chaves.contains(QStringLiteral("998,999) OR NUCHAVE IN (1000,1001")));
  EXPECT_EQ(chaves.count(QStringLiteral("OR NUCHAVE")), 1);
}

TEST(PedidosRegras, CapacidadeDeAtendimento) {
  using num::Decimal;
  auto d = [](const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); };
  const struct {
    const char *qtd, *unit, *est, *total, *atender, *perc;
  } casos[] = {
      {"2", "10", "5", "20", "20", "100"},           // stock above the quantity: all of it
      {"2", "10", "2", "20", "20", "100"},           // stock equal: stock x price, the same amount
      {"4", "2.5", "3", "10", "7.5", "75"},          // part of it
      {"3", "3.333", "1", "10", "3.33", "33.3"},     // values rounded to cents, then the percentage
      {"2", "10", "0", "20", "0", "0"},              // no stock
      {"2", "10", "-1", "20", "0", "0"},             // negative stock
      {"5", "0", "9", "0", "0", "0"},                // worth nothing: 0 %, never a division by zero
  };
  for (const auto& c : casos) {
    const auto r = pedidos::CalculaAtendimento({{d(c.qtd), d(c.unit), d(c.est)}});
    EXPECT_EQ(r.Total, d(c.total)) << c.qtd << " " << c.unit << " " << c.est;
    EXPECT_EQ(r.AAtender, d(c.atender)) << c.qtd << " " << c.unit << " " << c.est;
    EXPECT_EQ(r.Percentual, d(c.perc)) << c.qtd << " " << c.unit << " " << c.est;
  }
  EXPECT_TRUE(pedidos::CalculaAtendimento({}).Percentual.Zero());
}

TEST(OticaRegras, TransposicaoBaseDiametroEAdicao) {
  using otica::Valor;
  auto d = [](const char* t) -> Valor { return *num::Decimal::DeTexto(QString::fromLatin1(t)); };
  // Transposition: a positive cylindrical is written as a negative one.
  const struct {
    const char *esf, *cil, *eixo, *esfT, *cilT, *eixoT;
  } grau[] = {{"1", "2", "30", "3", "-2", "120"},     // +1.00/+2.00/30 -> +3.00/-2.00/120
              {"-1.25", "0.5", "90", "-0.75", "-0.5", "0"},
              {"-1.25", "0.5", "180", "-0.75", "-0.5", "90"},
              {"3", "-2", "120", "3", "-2", "120"}};  // already negative: unchanged
  for (const auto& g : grau) {
    const otica::TGrau t = otica::Transpoe({d(g.esf), d(g.cil), d(g.eixo)});
    EXPECT_EQ(t.Esferico, d(g.esfT)) << g.esf << "/" << g.cil << "/" << g.eixo;
    EXPECT_EQ(t.Cilindrico, d(g.cilT)) << g.esf << "/" << g.cil << "/" << g.eixo;
    EXPECT_EQ(t.Eixo, d(g.eixoT)) << g.esf << "/" << g.cil << "/" << g.eixo;
  }
  EXPECT_FALSE(otica::Transpoe({d("1"), d("2"), std::nullopt}).Cilindrico < d("0"));  // no axis: untouched
  // Computed base: k 3.5 inside [1, 4] and [-2, -1], else 5.
  const struct {
    const char *esf, *cil, *base;
  } bases[] = {{"2", nullptr, "4.5"},   {"0.5", nullptr, "5.25"}, {"4", nullptr, "5.5"},   {"4.25", nullptr, "7.13"},
               {"-1", nullptr, "3"},    {"-2.5", nullptr, "3.75"}, {nullptr, "-3", "3.5"}, {nullptr, nullptr, "5"}};
  for (const auto& b : bases)
    EXPECT_EQ(otica::BaseCalculada(b.esf ? d(b.esf) : Valor(), b.cil ? d(b.cil) : Valor()), *d(b.base))
        << (b.esf ? b.esf : "-") << " " << (b.cil ? b.cil : "-");
  // Diameter from the frame: 55 + (52 + 18 - 32 - 31) + 2 = 64; a typed one wins.
  EXPECT_EQ(otica::Diametro({}, d("52"), d("18"), d("32"), d("31"), d("55"), d("2")), *d("64"));
  EXPECT_EQ(otica::Diametro(d("70"), d("52"), d("18"), d("32"), d("31"), d("55"), d("2")), *d("70"));
  // Addition: only with both sphericals, and near - far except for group B.
  EXPECT_FALSE(otica::AdicaoConsistente(QStringLiteral("B"), d("2"), {}, d("2")));
  EXPECT_FALSE(otica::AdicaoConsistente(QStringLiteral("C"), d("1"), d("3"), d("2.25")));
  EXPECT_TRUE(otica::AdicaoConsistente(QStringLiteral("C"), d("1"), d("3"), d("2")));
  EXPECT_FALSE(otica::AdicaoConsistente(QStringLiteral("D"), d("1"), {}, {}));
  EXPECT_TRUE(otica::AdicaoConsistente(QStringLiteral("B"), d("1"), {}, {}));
  EXPECT_EQ(otica::MensagemAdicao(QStringLiteral("C"), QStringLiteral("Direito")),
            QStringLiteral("Lente Pronta Bi/Multifocal. Os valores Adição e Esférico, referentes ao Olho Direito, estão "
                           "inconsistentes!"));
  // Eyes with a base; none is refused with the base message.
  EXPECT_EQ(otica::Olhos(true, true), QStringLiteral("A"));
  EXPECT_EQ(otica::Olhos(true, false), QStringLiteral("D"));
  EXPECT_EQ(otica::Olhos(false, true), QStringLiteral("E"));
  EXPECT_EQ(dvtest::MensagemDe([] { otica::Olhos(false, false); }),
            QStringLiteral("Informe a Base ou Corrija as informações do receituário."));
}

}  // namespace pedidos_test

namespace pedidos_test {

// The box-linking dialog, the weighing module and the follow-up view,
// recording what the screens asked of them.
class CaixasRegistradas : public TfrmNotaCaixa {
 public:
  void AbreNota(qint64 nuNota, qint64 numNota) override { Pedidos() << QStringLiteral("%1/%2").arg(nuNota).arg(numNota); }
  static QStringList& Pedidos() {
    static QStringList p;
    return p;
  }
};
class PesagemRegistrada : public TdmPesagem {
 public:
  void ExcluiPesagem(qint64 nuNota) override { Excluidas() << nuNota; }
  static QList<qint64>& Excluidas() {
    static QList<qint64> e;
    return e;
  }
};
class AcompanhamentoRegistrado : public TfrmFCAcompNF {
 public:
  void AbrirAcompanhamento(qint64 nuNota, qint64 sequencia) override {
    Abertos() << QStringLiteral("%1/%2").arg(nuNota).arg(sequencia);
  }
  static QStringList& Abertos() {
    static QStringList a;
    return a;
  }
};

class OrdersRodada3 : public PedidosTest {
 protected:
  void TearDown() override {
    RegistroFrmNotaCaixa::Registra({});
    RegistroDmPesagem::Registra({});
    RegistroFrmFCAcompNF::Registra({});
    PedidosTest::TearDown();
  }
  static db::Field* Campo(TfrmSelPed& t, const char* nome) { return t.queSel->FindField(QLatin1String(nome)); }
};

// Weight and volume of the orders' items, and the share already delivered:
// shown by their ticks (kept per user), sorted without failing on either
// engine; the weight title sorts by NUNOTA.
TEST_P(OrdersRodada3, ColunasDePesoVolumeEFaturado) {
  Exec(QStringLiteral("UPDATE TGFPRO SET PESOBRUTO = 2.5 WHERE CODPROD = 100"));
  Pedido(10);
  Pedido(11);
  Exec(QStringLiteral("UPDATE TGFITE SET M3 = 0.4, QTDENTREGUE = 1 WHERE NUNOTA = 10"));
  Exec(QStringLiteral("UPDATE TGFITE SET QTDENTREGUE = 0 WHERE NUNOTA = 11"));
  auto t = Tela();
  ASSERT_TRUE(t->popExPeM3->isChecked());
  ASSERT_FALSE(t->popExibPercFaturado->isChecked());
  ASSERT_TRUE(t->queSel->Locate({QStringLiteral("NUNOTA")}, {10}));
  ASSERT_NE(Campo(*t, "PESOBRUTO"), nullptr);
  EXPECT_DOUBLE_EQ(Campo(*t, "PESOBRUTO")->AsFloat(), 5);
  EXPECT_EQ(Campo(*t, "PESOBRUTO")->DisplayLabel, QStringLiteral("Peso Digitado"));
  EXPECT_DOUBLE_EQ(Campo(*t, "M3")->AsFloat(), 0.4);
  EXPECT_EQ(Campo(*t, "M3")->DisplayLabel, QStringLiteral("Metros Cúbicos"));
  EXPECT_FALSE(Campo(*t, "PERCFATURADO")->Visible);
  // The billed share: 1 of 2 at 10.00 delivered of 20.00.
  t->popExibPercFaturadoClick();
  ASSERT_TRUE(t->queSel->Locate({QStringLiteral("NUNOTA")}, {10}));
  EXPECT_TRUE(Campo(*t, "PERCFATURADO")->Visible);
  EXPECT_EQ(Campo(*t, "PERCFATURADO")->DisplayText(), QStringLiteral("50,000"));
  t->show();
  QCoreApplication::processEvents();
  dvtest::Foto(*t, "pedidos_peso_volume_faturado.png");
  // Sorting by the share runs on the expression; by the weight, by NUNOTA.
  t->griSelTitleButtonClick(QStringLiteral("PERCFATURADO"));
  t->griSelTitleButtonClick(QStringLiteral("PERCFATURADO"));
  ASSERT_TRUE(t->queSel->Active());
  t->queSel->First();
  EXPECT_EQ(t->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 10);
  t->btnAplicarClick();
  ASSERT_TRUE(t->queSel->Active());
  t->griSelTitleButtonClick(QStringLiteral("PESOBRUTO"));
  EXPECT_EQ(t->OrdemNotas.Coluna, QStringLiteral("NUNOTA"));
  t->queSel->First();
  EXPECT_EQ(t->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 10);
  // Weight and volume off: the columns leave the list.
  t->popExPeM3Click();
  EXPECT_EQ(Campo(*t, "PESOBRUTO"), nullptr);
  EXPECT_EQ(Campo(*t, "M3"), nullptr);
  // Both ticks come back for the user.
  t->SalvaConfiguracaoPedidos();
  auto u = Tela();
  EXPECT_FALSE(u->popExPeM3->isChecked());
  EXPECT_TRUE(u->popExibPercFaturado->isChecked());
}

// "Vinc.Caixas": off without the box dialog; with it, enabled for an order
// not confirmed, and the list comes back on the order.
TEST_P(OrdersRodada3, VincularCaixasPeloBotao) {
  Pedido(10, QStringLiteral("A"));
  Pedido(11);
  {
    auto t = Tela();
    EXPECT_FALSE(t->btnFatPorCaixa->isHidden());
    EXPECT_EQ(t->btnFatPorCaixa->text(), QStringLiteral("Vinc.Caixas"));
    EXPECT_FALSE(t->btnFatPorCaixa->isEnabled());
  }
  RegistroFrmNotaCaixa::Registra([] { return new CaixasRegistradas(); });
  CaixasRegistradas::Pedidos().clear();
  auto t = Tela();
  ASSERT_TRUE(t->queSel->Locate({QStringLiteral("NUNOTA")}, {11}));
  EXPECT_FALSE(t->btnFatPorCaixa->isEnabled());
  ASSERT_TRUE(t->queSel->Locate({QStringLiteral("NUNOTA")}, {10}));
  ASSERT_TRUE(t->btnFatPorCaixa->isEnabled());
  t->show();
  t->popItem->popup(t->mapToGlobal(QPoint(40, 40)));
  QCoreApplication::processEvents();
  dvtest::Foto(*t->popItem, "pedidos_menu_rodada3.png");
  t->popItem->hide();
  t->btnFatPorCaixa->click();
  EXPECT_EQ(CaixasRegistradas::Pedidos(), QStringList{QStringLiteral("10/10")});
  EXPECT_EQ(t->queSel->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 10);
}

// "Excluir Pesagem...": on the entries' selection with the crop option,
// enabled for a TOP of TOPROMANEIO, one note at a time, through the weighing
// module; the list is read again.
TEST_P(OrdersRodada3, ExcluirPesagemNotaANota) {
  ParamInteiro(QStringLiteral("TOPROMANEIO"), 10);
  Pedido(10);
  Pedido(11);
  RegistroDmPesagem::Registra([] { return new PesagemRegistrada(); });
  PesagemRegistrada::Excluidas().clear();
  auto t = Tela();
  EXPECT_FALSE(t->mnuExcluirPesagem->isVisible());
  dm->ChavesDV.Modulos.Safra = true;
  const auto volta = qScopeGuard([this] { dm->ChavesDV.Modulos.Safra = false; });
  t->Tag = 9;
  t->FormShowPedidos();
  ASSERT_TRUE(t->mnuExcluirPesagem->isVisible());
  ASSERT_TRUE(t->queSel->Locate({QStringLiteral("NUNOTA")}, {11}));
  t->AtualizaAcoesArmazem();
  ASSERT_TRUE(t->mnuExcluirPesagem->isEnabled());
  t->mnuExcluirPesagem->trigger();
  EXPECT_EQ(PesagemRegistrada::Excluidas(), QList<qint64>{11});
  EXPECT_TRUE(t->queSel->Active());
  for (qint64 n : {10, 11}) {
    ASSERT_TRUE(t->queSel->Locate({QStringLiteral("NUNOTA")}, {n}));
    t->MarcaLinha(t->queSel->RecNo() - 1);
  }
  EXPECT_EQ(dvtest::MensagemDe([&] { t->mnuExcluirPesagemClick(); }),
            QStringLiteral("A exclusão de pesagem deve ser feito nota a nota."));
  EXPECT_EQ(PesagemRegistrada::Excluidas().size(), 1);
}

// "Gravar Observação Notas" and "Gerar Sub-Procuração...": hidden on the
// screen; the observation goes to every marked note in one transaction; a
// sub-power of attorney takes one origin only.
TEST_P(OrdersRodada3, ObservacaoDasNotasESubProcuracao) {
  Pedido(10, QStringLiteral("A"));
  Pedido(11, QStringLiteral("A"));
  auto t = Tela();
  EXPECT_FALSE(t->mnuGravarObsNotasTransf->isVisible());
  EXPECT_FALSE(t->mnuGerarSubProcuracao->isVisible());
  for (qint64 n : {10, 11}) {
    ASSERT_TRUE(t->queSel->Locate({QStringLiteral("NUNOTA")}, {n}));
    t->MarcaLinha(t->queSel->RecNo() - 1);
  }
  EXPECT_EQ(dvtest::MensagemDe([&] { t->mnuGerarSubProcuracaoClick(); }),
            QStringLiteral("Sub-procuração não pode ter como origem várias procurações."));
  Ui().PushText(QStringLiteral("ENTREGAR NA PORTARIA"));
  Ui().Push(ui::mrNo);
  t->mnuGravarObsNotasTransfClick();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE OBSERVACAO = 'ENTREGAR NA PORTARIA'")), 2);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE STATUSNOTA = 'L'")), 0);
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Observação atualizada com sucesso."));
  EXPECT_FALSE(dm->dba.InTransaction());
  // An empty observation ends the command.
  Ui().PushText(QString());
  t->mnuGravarObsNotasTransfClick();
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE OBSERVACAO = 'ENTREGAR NA PORTARIA'")), 2);
}

// The hub's "Acompanhamento de Pedido/Nota...": off without the partner
// card's view; with it, the current note's follow-up.
TEST_P(OrdersRodada3, AcompanhamentoDoPedido) {
  Pedido(10);
  {
    auto t = Tela();
    EXPECT_FALSE(t->popAcompanhamento->isEnabled());
    EXPECT_FALSE(t->popAcompanhamento->toolTip().isEmpty());
  }
  RegistroFrmFCAcompNF::Registra([] { return new AcompanhamentoRegistrado(); });
  AcompanhamentoRegistrado::Abertos().clear();
  auto t = Tela();
  ASSERT_TRUE(t->popAcompanhamento->isEnabled());
  t->popAcompanhamento->trigger();
  EXPECT_EQ(AcompanhamentoRegistrado::Abertos(), QStringList{QStringLiteral("10/0")});
}

// "Campos..." of the item grid: the column chooser over the items, for a
// user with the special right only.
TEST_P(OrdersRodada3, CamposDosItens) {
  Pedido(10);
  auto t = Tela();
  int escolhas = 0;
  t->EscolheCampos = [&](TfilCamposVisiveis& d, db::DataSet& ds) {
    ++escolhas;
    EXPECT_EQ(&ds, static_cast<db::DataSet*>(t->queGri));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Campos dos Itens"));
    return true;
  };
  t->DireitoEspecial = false;
  t->popCamposClick();
  EXPECT_EQ(escolhas, 0);
  t->DireitoEspecial = true;
  t->popCamposClick();
  EXPECT_EQ(escolhas, 1);
  EXPECT_EQ(t->popCampos->text(), QStringLiteral("Campos..."));
}

DV_DB_TEST_SUITE(OrdersRodada3);

}  // namespace pedidos_test
