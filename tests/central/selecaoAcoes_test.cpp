// The selection hub's actions on marked notes, on both engines
// (HubActionsE2E): deleting several rows where one is refused, the
// requisition orders' not-pending mark by a TOP set, copy and paste with the
// copied note's validity date, cancel's refusals, and the pop-up's state
// table per letter and status.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/servicos/IDmAdmPedidos.h"
#include "base/servicos/IDmCancelNota.h"
#include "commercial/notes/ports/armazemNota.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/central/exportaNota.h"
#include "commercial/central/frmInsu001.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/central/frmSelecaoVariantes.h"
#include "commercial/central/selecaoRegras.h"
#include "commercial/notes/dmFaturamento.h"
#include "platform/db/Query.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace selecaoAcoes_test {

// The cancellation module as the hub sees it: deletes the header and items
// of a note, and refuses the NF-e deletion check of the notes listed.
class ExcluiGravado : public TdmCancelNota {
 public:
  using TdmCancelNota::TdmCancelNota;
  static inline QList<qint64> excluidas, canceladas;
  static inline QSet<qint64> recusaNFe;
  bool ValidaExclusaoNFe(qint64 nuNota, bool) override {
    if (recusaNFe.contains(nuNota)) throw Exception(QStringLiteral("NF-e já autorizada."));
    return true;
  }
  void CancelaExcluiNota(qint64 nuNota, bool cancelar, bool, bool) override {
    if (cancelar) return;
    for (const char* t : {"TGFITE", "TGFCAB"})
      DmTSI().dba.ExecSQL(QStringLiteral("DELETE FROM %1 WHERE NUNOTA = :NUNOTA").arg(QLatin1String(t)),
                          conv::Nota(nuNota));
    excluidas << nuNota;
  }
  void CancelaNota(qint64 nuNota, bool) override { canceladas << nuNota; }
};

// The preparation dialog as a person who keeps the origin's TOP.
class PrepMesmaTOP : public TfrmPrepNota {
 public:
  bool Prepara(TdmFaturamento& fat, const QString&, const QString&, int topOrigem, bool, bool, int) override {
    fat.DefineTOPDestino(topOrigem);
    return true;
  }
};

class HubActionsE2E : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    dm->CodUsuLogado = 0;
    ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
    delete &DmFaturamento(*dm);
    TOP(1, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"ALTNFCONF", "S"}});
    TOP(10, QStringLiteral("P"),
        {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"ALTNFCONF", "S"}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"},
         {"CALCICMS", "G"}, {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"},
         {"EMITENOTA", "N"}});
    Contador(QStringLiteral("VENDA"), 1, 41);
    TOP(11, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"ALTNFCONF", "N"}});
    Parceiro(5);
    Parceiro(6, {{"CLIENTE", "N"}, {"FORNECEDOR", "S"}});
    Produto(100);
    ExcluiGravado::excluidas.clear();
    ExcluiGravado::canceladas.clear();
    ExcluiGravado::recusaNFe.clear();
    RegistroDmCancelNota::Registra([] { return new ExcluiGravado; });
    RegistroPrepNota::Registra([] { return new PrepMesmaTOP; });
    dm->CopiaNuNota = 0;
    dm->CopiaDtVal = 0;
  }
  void TearDown() override {
    delete &DmFaturamento(*dm);
    RegistroDmCancelNota::Registra({});
    RegistroPrepNota::Registra({});
    ResumoTest::TearDown();
  }
  void Pedido(qint64 n, int top, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPARC", 5}, {"CODTIPVENDA", 0}, {"DTNEG", Dt(2026, 12, 1)}, {"DTMOV", Dt(2026, 12, 1)},
                  {"NUMNOTA", n}, {"APROVADO", "S"}};
    c.insert(extra);
    Nota(n, top, QStringLiteral("P"), c);
    Item(n, 1, 100, 2, 10, {{"STATUSNOTA", c.value(QStringLiteral("STATUSNOTA"), QStringLiteral("A"))},
                            {"PENDENTE", "S"}});
  }
  std::unique_ptr<TfrmSelecao> Hub() {
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    auto h = std::make_unique<TfrmSelecao>(nullptr, QLatin1Char('P'));
    h->btnAplicarClick();
    return h;
  }
  int Linha(TfrmSelecao& h, qint64 nuNota) {
    for (int l = 0; l < h.queSel->RecordCount(); ++l)
      if (h.NuNotaDaLinha(l) == nuNota) return l;
    ADD_FAILURE() << "nota " << nuNota << " fora da lista";
    return -1;
  }
  qint64 Num(const QString& sql) { return Valor(sql).toLongLong(); }
  ui::ScriptedInteraction& Ui() { return ui_.script; }
  QStringList Mostradas(const char* tipo) {
    QStringList r;
    for (const auto& s : Ui().shown)
      if (s.kind == QLatin1String(tipo)) r << s.text;
    return r;
  }
};

// Three marked rows, the second a confirmed note of a TOP that forbids
// changing confirmed notes, the user without letter A: the first and third
// go, the second is reported and stays; the basket-plan lines of the
// deleted notes are released in the same transaction.
TEST_P(HubActionsE2E, ExclusaoDeVariasRecusaSoANotaVedada) {
  ParamLogico("UTILPLANCESTAS", "S");
  Pedido(20, 10);
  Pedido(21, 11, {{"STATUSNOTA", "L"}});
  Pedido(22, 10);
  Insere(QStringLiteral("TGFPLI"), {{"NUPLANO", 1}, {"SEQUENCIA", 1}, {"NUNOTA", 20}});
  Insere(QStringLiteral("TGFPLI"), {{"NUPLANO", 1}, {"SEQUENCIA", 2}, {"NUNOTA", 21}});
  dm->AlteraNotaConfirmada = false;
  auto h = Hub();
  ASSERT_EQ(h->queSel->RecordCount(), 3);
  for (qint64 n : {20, 21, 22}) h->MarcaLinha(Linha(*h, n));
  const QString rotulo = h->queSel->FieldByName(QStringLiteral("NUMNOTA")).DisplayLabel;
  Ui().Push(ui::mrYes);
  h->popExcluirClick();
  EXPECT_EQ(Ui().shown.front().text, QStringLiteral("Excluir as linhas selecionadas?"));
  EXPECT_EQ(ExcluiGravado::excluidas, (QList<qint64>{20, 22}));
  EXPECT_EQ(Mostradas("ShowMessage"),
            QStringList{QStringLiteral("O ") + rotulo +
                        QStringLiteral(" 21 não pode ser excluído. O Tipo de Operação (TOP) não permite.")});
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFPLI WHERE NUNOTA IS NULL")), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT NUNOTA FROM TGFPLI WHERE SEQUENCIA = 2")), 21);
  EXPECT_TRUE(h->Marcadas().isEmpty());
  EXPECT_TRUE(h->griSel->isEnabled());
  EXPECT_FALSE(dm->dba.InTransaction());
}

// With letter A the confirmed note asks; No ends the run before the notes
// after it. An NF-e refusal is reported with its reason and the run goes on.
TEST_P(HubActionsE2E, ExclusaoPerguntaConfirmadaERelataRecusaNFe) {
  Pedido(30, 10);
  Pedido(31, 11, {{"STATUSNOTA", "L"}});
  Pedido(32, 10);
  dm->AlteraNotaConfirmada = true;
  ExcluiGravado::recusaNFe = {30};
  auto h = Hub();
  const QString rotulo = h->queSel->FieldByName(QStringLiteral("NUMNOTA")).DisplayLabel;
  for (qint64 n : {30, 31, 32}) h->MarcaLinha(Linha(*h, n));
  Ui().Push(ui::mrYes);
  Ui().Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popExcluirClick(); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_TRUE(ExcluiGravado::excluidas.isEmpty());
  EXPECT_TRUE(Mostradas("MessageDlg").contains(QStringLiteral("O ") + rotulo +
                                               QStringLiteral(" 31 já está confirmado. Continua com a exclusão?")));
  EXPECT_EQ(Mostradas("ShowMessage"),
            QStringList{QStringLiteral("O ") + rotulo + QStringLiteral(" 30 não pode ser excluído. NF-e já autorizada.")});
  EXPECT_TRUE(h->griSel->isEnabled());
  // Answered Yes, the confirmed note goes too.
  Ui().shown.clear();
  for (qint64 n : {31, 32}) h->MarcaLinha(Linha(*h, n));
  Ui().Push(ui::mrYes);
  Ui().Push(ui::mrYes);
  h->popExcluirClick();
  EXPECT_EQ(ExcluiGravado::excluidas, (QList<qint64>{31, 32}));
}

// TOPALTPENDEN as a set of numbers: "10,20" lets TOP 10 pass and not TOP 1.
TEST_P(HubActionsE2E, NaoPendentePorConjuntoDeTOPs) {
  const struct {
    const char* texto;
    QList<qint64> dentro, fora;
  } casos[] = {{"10,20", {10, 20}, {1, 2, 0}}, {"10; 20\r\n30", {10, 20, 30}, {1, 3}}, {" 7 ", {7}, {77}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const QSet<qint64> s = selecao::ConjuntoTOPs(QStringLiteral("TOPALTPENDEN"), QString::fromLatin1(c.texto));
    for (qint64 t : c.dentro) EXPECT_TRUE(s.contains(t)) << t;
    for (qint64 t : c.fora) EXPECT_FALSE(s.contains(t)) << t;
  }
  EXPECT_EQ(dvtest::MensagemDe([] { selecao::ConjuntoTOPs(QStringLiteral("TOPALTPENDEN"), QStringLiteral("10,2x")); }),
            QStringLiteral("Verifique as informações do parâmetro \"TOPALTPENDEN\", pois nem todas são números inteiros."));

  ParamTexto(QStringLiteral("TOPALTPENDEN"), QStringLiteral("10,20"));
  Pedido(40, 1, {{"STATUSNOTA", "L"}});
  Pedido(41, 10, {{"STATUSNOTA", "L"}});
  Pedido(42, 10);  // not confirmed: the header stays pending
  auto h = Hub();
  for (qint64 n : {40, 41, 42}) h->MarcaLinha(Linha(*h, n));
  Ui().Push(ui::mrYes);
  h->MarcaComoNaoPendente();
  EXPECT_EQ(Mostradas("ShowMessage"),
            QStringList{QStringLiteral("Atenção ! Movimento de número 40 tem operação não permitida pelo parâmetro "
                                       "TOPALTPENDEN")});
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFCAB WHERE NUNOTA = 40")).toString(), QStringLiteral("S"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFCAB WHERE NUNOTA = 41")).toString(), QStringLiteral("N"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = 41")).toString(), QStringLiteral("N"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFCAB WHERE NUNOTA = 42")).toString(), QStringLiteral("S"));
  // Its items change only with it: they stay pending.
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = 42")).toString(), QStringLiteral("S"));
}

// Copy: one row only; the paste checks the partner's side and compares the
// server date with the copied note's own validity date, whatever row is
// current when it pastes.
TEST_P(HubActionsE2E, CopiaEColaComValidadeDaNotaCopiada) {
  ParamLogico("DTVALRECPRECO", "S");
  const TDateTime hoje = std::floor(dm->DataServidor());
  const QDate ontem = os::ToQDate(hoje - 1), amanha = os::ToQDate(hoje + 1);
  Pedido(50, 10, {{"DTVAL", ontem}});
  Pedido(51, 10, {{"DTVAL", amanha}});
  Pedido(52, 10, {{"CODPARC", 6}, {"DTVAL", amanha}});
  Motor();
  delete &DmFaturamento(*dm);
  DmFaturamento(*dm).Espera = [](int) {};
  auto h = Hub();
  ASSERT_TRUE(h->ValidadePreco);
  h->MarcaLinha(0);
  h->MarcaLinha(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popCopiarClick(); }),
            QStringLiteral("Selecione apenas uma linha para Copiar/Colar"));
  h->mnuDesmarcarTodosClick();
  const struct {
    qint64 copiada;
    bool atualiza;
  } casos[] = {{50, true}, {51, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.copiada);
    h->queSel->First();
    while (h->NuNotaDaLinha(h->queSel->RecNo() - 1) != c.copiada) h->queSel->Next();
    Ui().Push(ui::mrYes);
    h->popCopiarClick();
    EXPECT_EQ(dm->CopiaNuNota, c.copiada);
    // The current row now is another note, with the other validity date.
    h->queSel->First();
    while (h->NuNotaDaLinha(h->queSel->RecNo() - 1) == c.copiada) h->queSel->Next();
    DmFaturamento(*dm).AtualizarPreco = false;
    const qint64 antes = Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB"));
    h->popColarClick();
    EXPECT_GT(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")), antes);
    EXPECT_EQ(DmFaturamento(*dm).AtualizarPreco, c.atualiza);
  }
  // A supplier's note pasted into the sales-order hub.
  h->queSel->First();
  while (h->NuNotaDaLinha(h->queSel->RecNo() - 1) != 52) h->queSel->Next();
  Ui().Push(ui::mrYes);
  h->popCopiarClick();
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popColarClick(); }), QStringLiteral("O Parceiro precisa ser Cliente!!!"));
}

// Cancel: one note at a time, DAV numbering refused, otherwise handed to
// the cancellation module.
TEST_P(HubActionsE2E, CancelamentoNotaANota) {
  TOP(12, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "A"}});
  Pedido(60, 10, {{"STATUSNOTA", "L"}});
  Pedido(61, 12, {{"STATUSNOTA", "L"}});
  auto h = Hub();
  h->MarcaLinha(0);
  h->MarcaLinha(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popCancelarClick(); }),
            QStringLiteral("O cancelamento deve ser feito nota a nota."));
  h->mnuDesmarcarTodosClick();
  h->MarcaLinha(Linha(*h, 61));
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popCancelarClick(); }),
            QStringLiteral("Por determinação da SEFAZ é vedado o cancelamento de DAV."));
  h->mnuDesmarcarTodosClick();
  h->MarcaLinha(Linha(*h, 60));
  h->popCancelarClick();
  EXPECT_EQ(ExcluiGravado::canceladas, QList<qint64>{60});
}

// The warehouses as the hub sees them: the WMS refuses the deletion of one
// note and the cancellation of another; the outside warehouse already holds
// the orders of load order 9.
class WMSRecusa : public TdmWMS {
 public:
  bool NotaEnviadaWMS(qint64 nuNota, const QString&) override { return nuNota == 81; }
  void ValidaExclusaoNota(qint64 nuNota, const QString&) override {
    throw Exception(QStringLiteral("Nota %1 em uso no WMS.").arg(nuNota));
  }
  bool ValidaCancelamentoNota(qint64 nuNota, const QString&) override { return nuNota != 83; }
};
class WisGravado : public TdmAdmPedidos {
 public:
  bool JaEnviadoWis(int, int, qint64 numero, bool) override { return numero == 9; }
};

// Deleting with the WMS on: a note the WMS received and refuses stops the
// run after the notes before it went; the outside warehouse refuses an
// order it already holds. Cancelling: the WMS's refusal cancels, a grouped
// boleto goes through the grouped-boleto path.
TEST_P(HubActionsE2E, ArmazensNaExclusaoENoCancelamento) {
  Pedido(80, 10);
  Pedido(81, 10);
  Pedido(82, 10);
  Pedido(83, 10, {{"STATUSNOTA", "L"}});
  Pedido(84, 10, {{"STATUSNOTA", "L"}, {"AGRUPBOL", "A"}});
  Pedido(85, 10, {{"ORDEMCARGA", 9}});
  RegistroDmWMS::Registra([] { return new WMSRecusa; });
  RegistroDmAdmPedidos::Registra([] { return new WisGravado; });
  struct Volta {
    ~Volta() {
      RegistroDmWMS::Registra({});
      RegistroDmAdmPedidos::Registra({});
    }
  } volta;
  CarregarParamComerciais(true);
  dm->CarregaChavesDV();
  dm->ChavesDV.Modulos.WMS = true;
  auto h = std::make_unique<TfrmSelecao>(nullptr, QLatin1Char('P'));
  h->btnAplicarClick();
  ASSERT_TRUE(h->WMSAtivo);
  for (qint64 n : {80, 81, 82}) h->MarcaLinha(Linha(*h, n));
  Ui().Push(ui::mrYes);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popExcluirClick(); }), QStringLiteral("Nota 81 em uso no WMS."));
  EXPECT_EQ(ExcluiGravado::excluidas, QList<qint64>{80});
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (81, 82)")), 2);
  EXPECT_FALSE(dm->dba.InTransaction());

  dm->ChavesDV.Modulos.Wis = true;
  h->MarcaLinha(Linha(*h, 85));
  Ui().Push(ui::mrYes);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popExcluirClick(); }),
            QStringLiteral("Pedido enviado ao Wis não pode ser Cancelado/Excluido."));
  EXPECT_EQ(ExcluiGravado::excluidas, QList<qint64>{80});

  h->MarcaLinha(Linha(*h, 83));
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popCancelarClick(); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_TRUE(ExcluiGravado::canceladas.isEmpty());
  dm->ChavesDV.Modulos.AgrupaBoleto = true;
  h->mnuDesmarcarTodosClick();
  h->MarcaLinha(Linha(*h, 84));
  h->popCancelarClick();
  EXPECT_EQ(ExcluiGravado::canceladas, QList<qint64>{84});
  EXPECT_FALSE(dm->dba.InTransaction());
}

// The variants made by the central's factory: requisitions without seller,
// negotiation or partner filters; the requisition order's not-pending item
// by its rule; models listed at once, of any date.
TEST_P(HubActionsE2E, VariantesDoHub) {
  TOP(70, QStringLiteral("J"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  TOP(71, QStringLiteral("Z"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  Nota(70, 70, QStringLiteral("J"), {{"STATUSNOTA", "L"}, {"DTMOV", Dt(2026, 12, 1)}, {"NUMNOTA", 70}});
  Nota(71, 71, QStringLiteral("Z"), {{"DTMOV", Dt(2001, 1, 1)}, {"PENDENTE", "N"}});
  CarregarParamComerciais(true);
  dm->CarregaChavesDV();
  std::unique_ptr<TfrmSelecao> req(CriaSelecao(nullptr, QLatin1Char('Q'), nullptr));
  EXPECT_EQ(req->Tag, 6);
  EXPECT_EQ(req->windowTitle(), QStringLiteral("Seleção de Requisição"));
  EXPECT_EQ(req->btnFaturar->text(), QStringLiteral("Devo&lver"));
  EXPECT_EQ(req->pesPedido->text(), QStringLiteral(" Número da Requisição: "));
  for (QWidget* w : req->IntervaloParceiro) EXPECT_TRUE(w->isHidden());
  EXPECT_TRUE(req->ColunasOcultas.contains(QStringLiteral("APELIDO")));

  std::unique_ptr<TfrmSelecao> ped(CriaSelecao(nullptr, QLatin1Char('J'), nullptr));
  auto* pedReq = dynamic_cast<TfrmSelPedReq*>(ped.get());
  ASSERT_NE(pedReq, nullptr);
  EXPECT_EQ(ped->Tag, 13);
  EXPECT_EQ(ped->btnFaturar->text(), QStringLiteral("Entregar (F2)"));
  ped->DireitoFaturar = true;
  ped->btnAplicarClick();
  ASSERT_EQ(ped->queSel->RecordCount(), 1);
  EXPECT_EQ(ped->queSel->FieldByName(QStringLiteral("NUMNOTA")).DisplayLabel, QStringLiteral("Nro Requisição"));
  pedReq->popItemPopup();
  EXPECT_TRUE(pedReq->popMarcaComoNaoPendente->isEnabled());
  // The delivery from stock leaving the requisition order pending, for a
  // pending confirmed row with the invoicing right.
  ASSERT_TRUE(pedReq->popFatEmEstoqueDeixandoPendente->isEnabled());
  ped->DireitoFaturar = false;
  pedReq->popItemPopup();
  EXPECT_FALSE(pedReq->popFatEmEstoqueDeixandoPendente->isEnabled());
  ped->DireitoFaturar = true;
  Ui().Push(ui::mrYes);
  pedReq->popMarcaComoNaoPendenteClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFCAB WHERE NUNOTA = 70")).toString(), QStringLiteral("N"));
  // A rejected order not confirmed would stay pending: the entry is off.
  Nota(72, 70, QStringLiteral("J"), {{"STATUSNOTA", "A"}, {"DTMOV", Dt(2026, 12, 1)}, {"NUMNOTA", 72}, {"PENDENTE", "S"}});
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 72}, {"TABELA", "TGFCAB"}, {"EVENTO", 13}, {"REPROVADO", "S"}});
  ped->btnAplicarClick();
  ASSERT_TRUE(ped->queSel->Locate({QStringLiteral("NUNOTA")}, {72}));
  ASSERT_EQ(ped->queSel->FieldByName(QStringLiteral("LIBERACAO")).AsString().trimmed(), QStringLiteral("REPROVADO"));
  pedReq->popItemPopup();
  EXPECT_FALSE(pedReq->popMarcaComoNaoPendente->isEnabled());

  std::unique_ptr<TfrmSelecao> mod(CriaSelecao(nullptr, QLatin1Char('Z'), nullptr));
  EXPECT_EQ(mod->Tag, 5);
  ASSERT_TRUE(mod->queSel->Active());
  EXPECT_EQ(mod->queSel->RecordCount(), 1);
  EXPECT_FALSE(mod->popCopiar->isVisible());
  EXPECT_FALSE(mod->queSel->FieldByName(QStringLiteral("DTNEG")).Visible);

  std::unique_ptr<TfrmSelecao> tra(CriaSelecao(nullptr, QLatin1Char('T'), nullptr));
  EXPECT_EQ(tra->Tag, 4);
  EXPECT_EQ(tra->pesPedido->text(), QStringLiteral(" Número da Transferência: "));
  if (!dvtest::PastaFotos().isEmpty()) {
    ped->resize(1100, 600);
    ped->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(*ped, "hub_variante_pedido_requisicao.png"));
    ped->queSel->First();
    pedReq->popItemPopup();
    ped->popItemPopup();
    ped->popItem->popup(ped->mapToGlobal(QPoint(40, 40)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(*ped->popItem, "hub_popup_pedido_requisicao.png"));
    ped->popItem->hide();
  }
}

// The NF-e module as the hub sees it: records each lot it is given.
class NFeGravada : public TdmNFE {
 public:
  using TdmNFE::TdmNFE;
  static inline QList<QPair<qint64, QList<qint64>>> lotes;
  void EnviaLoteNFe(qint64 nuLote, const QList<qint64>& notas) override { lotes.append({nuLote, notas}); }
};

// The NF-e module on, made by `fabrica` while the test runs.
struct ModuloNFeDoTeste {
  ModuloNFeDoTeste(TDmTSI& dm, TFabricaDmNFE fabrica) {
    delete dmNFE.data();
    RegistraFabricaDmNFE(std::move(fabrica));
    CarregarParamComerciais(true);
    dm.CarregaChavesDV();
    dm.ChavesDV.Modulos.NFe = true;
  }
  ~ModuloNFeDoTeste() {
    delete dmNFE.data();
    RegistraFabricaDmNFE({});
  }
};

// 60 marked NF-e notes, every sixth of company 2: the lot takes the first
// 50 notes of company 1 (one question for the other company), claims them
// under its number; a second run takes what is left of company 1 only.
TEST_P(HubActionsE2E, LoteNFeDeUmaEmpresaAteCinquenta) {
  TOP(80, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"NFE", "N"}});
  TOP(81, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"NFE", "S"}});
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1'"));
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"NOMEFANTASIA", "EMPRESA 2"}});
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"NFE", "1"}});
  for (int i = 1; i <= 60; ++i)
    Nota(100 + i, 80, QStringLiteral("V"),
         {{"CODEMP", i % 6 == 0 ? 2 : 1}, {"STATUSNOTA", "L"}, {"NUMNOTA", i}, {"DTMOV", Dt(2026, 12, 1)}});
  Nota(200, 81, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"DTMOV", Dt(2026, 12, 1)}});  // TOP without NF-e
  NFeGravada::lotes.clear();
  const ModuloNFeDoTeste nfe(*dm, [](QObject* dono) -> TdmNFE* { return new NFeGravada(dono); });
  TfrmSelecao h(nullptr, QLatin1Char('V'));
  h.btnAplicarClick();
  ASSERT_EQ(h.queSel->RecordCount(), 61);
  h.griSelTitleButtonClick(QStringLiteral("NUNOTA"));
  h.mnuSelecTodosClick();
  Ui().Push(ui::mrYes);  // more than 50
  Ui().Push(ui::mrYes);  // company 2, asked once
  h.popGerarLoteNFeClick();
  ASSERT_EQ(NFeGravada::lotes.size(), 1);
  EXPECT_EQ(NFeGravada::lotes[0].second.size(), 50);
  EXPECT_EQ(Mostradas("MessageDlg").filter(QStringLiteral("Empresas diferentes")).size(), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODEMP = 1 AND NULOTENFE = %1").arg(NFeGravada::lotes[0].first)), 50);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODEMP = 2 AND NULOTENFE IS NOT NULL")), 0);
  // Again over every note: the claimed ones stay out without a question,
  // the lot is company 2's; the TOP without NF-e is asked about.
  Ui().shown.clear();
  h.mnuSelecTodosClick();
  Ui().Push(ui::mrYes);  // more than 50
  Ui().Push(ui::mrYes);  // TOP 81
  h.popGerarLoteNFeClick();
  ASSERT_EQ(NFeGravada::lotes.size(), 2);
  EXPECT_EQ(NFeGravada::lotes[1].second.size(), 10);
  EXPECT_NE(NFeGravada::lotes[1].first, NFeGravada::lotes[0].first);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODEMP = 2 AND NULOTENFE = %1").arg(NFeGravada::lotes[1].first)), 10);
  EXPECT_EQ(Mostradas("MessageDlg").filter(QStringLiteral("TOP 81")).size(), 1);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFLNF")), 2);
  // Nothing left: every note refused.
  h.mnuSelecTodosClick();
  Ui().Push(ui::mrYes);
  Ui().Push(ui::mrYes);
  EXPECT_EQ(dvtest::MensagemDe([&] { h.popGerarLoteNFeClick(); }),
            QStringLiteral("Todas as notas selecionadas foram desprezadas na montagem do lote."));
}

// The NF-e module sending a lot: its notes await authorisation, and each
// case may change more of them.
class NFeQueAltera : public TdmNFE {
 public:
  using TdmNFE::TdmNFE;
  static inline QString mais;
  void EnviaLoteNFe(qint64, const QList<qint64>& notas) override {
    QStringList n;
    for (qint64 x : notas) n << QString::number(x);
    DmTSI().dba.ExecSQL(
        QStringLiteral("UPDATE TGFCAB SET STATUSNFE = 'E'%1 WHERE NUNOTA IN (%2)").arg(mais, n.join(QLatin1Char(','))));
  }
};

// After a lot the list reads as opening it again would: the lot's notes
// with their new state where they stand, moved when a value the list is
// sorted by changed, gone when they no longer pass its conditions; the
// first row is the current one.
TEST_P(HubActionsE2E, ListaAposLoteComoAbertaDeNovo) {
  TOP(80, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"NFE", "N"}});
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1'"));
  for (int i = 1; i <= 8; ++i) Nota(100 + i, 80, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"DTMOV", Dt(2026, 12, 1)}});
  const ModuloNFeDoTeste nfe(*dm, [](QObject* dono) -> TdmNFE* { return new NFeQueAltera(dono); });
  const auto linhas = [](TfrmSelecao& h) {
    QStringList l;
    for (int r = 0; r < h.queSel->RecordCount(); ++r) {
      QStringList c;
      for (const char* f : {"NUNOTA", "NUMNOTA", "STATUSNFE", "PENDENTE"})
        c << h.queSel->ValueAt(r, h.queSel->FieldByName(QLatin1String(f)).Index()).toString();
      l << c.join(QLatin1Char('|'));
    }
    return l.join(QLatin1Char('\n')).toStdString();
  };
  struct Caso {
    const char* nome;
    const char* ordem;
    const char* mais;
    bool soPendentes;
  };
  for (const Caso& c : {Caso{"state only, by note", "NUNOTA", "", false},
                        Caso{"renumbered, by number", "NUMNOTA", ", NUMNOTA = 100 - NUMNOTA", false},
                        Caso{"no longer pending", "NUNOTA", ", PENDENTE = 'N'", true}}) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = NULL, NULOTENFE = NULL, PENDENTE = 'S', NUMNOTA = NUNOTA - 100"));
    NFeQueAltera::mais = QLatin1String(c.mais);
    const auto abre = [&c](TfrmSelecao& h) {
      if (c.soPendentes) h.chkNaoPendentes->setChecked(false);
      h.btnAplicarClick();
      h.griSelTitleButtonClick(QLatin1String(c.ordem));
    };
    TfrmSelecao h(nullptr, QLatin1Char('V'));
    abre(h);
    ASSERT_EQ(h.queSel->RecordCount(), 8);
    for (int l : {2, 3, 5}) h.MarcaLinha(l);
    h.queSel->SetRecNo(7);
    h.popGerarLoteNFeClick();
    ASSERT_EQ(h.NotasUltimoLote.size(), 3);
    TfrmSelecao nova(nullptr, QLatin1Char('V'));
    abre(nova);
    EXPECT_EQ(linhas(h), linhas(nova));
    EXPECT_EQ(h.queSel->RecNo(), 1);
    EXPECT_TRUE(h.Marcadas().isEmpty());
  }
}

// A note exported with its dependencies: the header first, a product sold in
// two items written once, the partner once, a description holding a quote,
// "/>" and a line break read back unchanged from the file, parameters that
// may hold secrets left out.
TEST_P(HubActionsE2E, ExportacaoDaNotaComDependencias) {
  const QString descr = QStringLiteral("Parafuso 3/8\" fecha /> e\r\nsegue");
  Exec(QStringLiteral("UPDATE TGFPRO SET DESCRPROD = :D WHERE CODPROD = 100"), {{QStringLiteral("D"), conv::Txt(descr)}});
  Pedido(90, 10);
  Item(90, 2, 100, 1, 10);
  ParamTexto(QStringLiteral("SENHAEMAILNFE"), QStringLiteral("segredo"));
  ParamTexto(QStringLiteral("TOPALTPENDEN"), QStringLiteral("10"));
  TExportaNota e(dm->dba);
  const QList<exportacao::TBloco> blocos = e.ExportaNotas({90});
  ASSERT_FALSE(blocos.isEmpty());
  EXPECT_EQ(blocos.first().Tabela, QStringLiteral("TGFCAB"));
  auto conta = [&](const char* t) {
    int n = 0;
    for (const auto& b : blocos) n += b.Tabela == QLatin1String(t);
    return n;
  };
  EXPECT_EQ(conta("TGFITE"), 2);
  EXPECT_EQ(conta("TGFPRO"), 1);
  EXPECT_EQ(conta("TGFPAR"), 1);
  EXPECT_EQ(conta("TGFTOP"), 1);
  const exportacao::TLeitura lida = exportacao::LeLinhas(exportacao::LinhasArquivo(exportacao::Arquivo(blocos)));
  ASSERT_EQ(lida.Blocos.size(), blocos.size());
  bool viuProduto = false, viuSegredo = false, viuParametro = false;
  for (const auto& b : lida.Blocos) {
    if (b.Tabela == QLatin1String("TGFPRO")) {
      viuProduto = true;
      EXPECT_EQ(b.Valor(QStringLiteral("DESCRPROD")), descr);
    }
    if (b.Tabela == QLatin1String("TSIPAR")) {
      viuSegredo |= b.Valor(QStringLiteral("CHAVE")).contains(QStringLiteral("SENHA"));
      viuParametro |= b.Valor(QStringLiteral("CHAVE")) == QLatin1String("TOPALTPENDEN");
    }
  }
  EXPECT_TRUE(viuProduto);
  EXPECT_FALSE(viuSegredo);
  EXPECT_TRUE(viuParametro);
  EXPECT_TRUE(TExportaNota::ParametroSecreto(QStringLiteral("certificado_password")));

  // From the hub: the marked note in the window, its number locked; saving
  // over an existing file only when the user agrees.
  auto h = Hub();
  h->MarcaLinha(Linha(*h, 90));
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("nota.xml"));
  {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("antigo");
  }
  h->MostraExportacao = [&](TfrmInsu001& f) {
    EXPECT_EQ(f.ediNuNota->text(), QStringLiteral("90"));
    EXPECT_FALSE(f.ediNuNota->isEnabled());
    EXPECT_FALSE(f.btnLerBanco->isEnabled());
    EXPECT_TRUE(f.memExport->toPlainText().contains(QStringLiteral("<TABELA name=\"TGFCAB\">")));
    f.ediArquivo->setText(arquivo);
    Ui().Push(ui::mrNo);
    f.btnSalvarClick();
    EXPECT_TRUE(Mostradas("ShowMessage").isEmpty());
    Ui().Push(ui::mrYes);
    f.btnSalvarClick();
    EXPECT_EQ(Mostradas("ShowMessage"), QStringList{QStringLiteral("Arquivo gravado com sucesso.")});
    if (!dvtest::PastaFotos().isEmpty()) {
      f.show();
      QCoreApplication::processEvents();
      EXPECT_TRUE(dvtest::Foto(f, "exportacao_nota.png"));
    }
  };
  h->popExportImpNotadepClick();
  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const exportacao::TLeitura doArquivo = exportacao::LeLinhas(exportacao::LinhasArquivo(f.readAll()));
  EXPECT_TRUE(doArquivo.FormaAtual);
  EXPECT_EQ(doArquivo.Blocos.size(), blocos.size());
}

// The pop-up's state per letter and status.
TEST(HubActionsMenu, EstadoPorLetraEStatus) {
  selecao::TLinhaMenu base;
  base.ListaAberta = base.TemLinhas = true;
  base.RotuloOrdem = QStringLiteral("Dt. Neg.");
  base.NuNota = 7;
  struct Caso {
    const char* nome;
    std::function<void(selecao::TLinhaMenu&)> muda;
    std::function<void(const selecao::TEstadoMenu&)> confere;
  };
  const Caso casos[] = {
      {"pedido aberto", [](auto& l) { l.Letra = QLatin1Char('P'); },
       [](const auto& e) {
         EXPECT_TRUE(e.Duplicar);
         EXPECT_TRUE(e.ImprimirNota);
         EXPECT_FALSE(e.Colar);
         EXPECT_EQ(e.PesquisarTexto, QStringLiteral("Pesquisar por Dt. Neg...."));
       }},
      {"modelo", [](auto& l) { l.Letra = QLatin1Char('Z'); }, [](const auto& e) { EXPECT_FALSE(e.Duplicar); }},
      {"copiada", [](auto& l) { l.Letra = QLatin1Char('P'); l.NotaCopiada = true; },
       [](const auto& e) { EXPECT_TRUE(e.Colar); }},
      {"venda sem IMPNFCENTRAL", [](auto& l) { l.Letra = QLatin1Char('V'); l.ImpNFCentral = false; },
       [](const auto& e) {
         EXPECT_FALSE(e.ImprimirNota);
         EXPECT_FALSE(e.ReimprimirNota);
       }},
      {"pedido sem IMPNFCENTRAL", [](auto& l) { l.Letra = QLatin1Char('P'); l.ImpNFCentral = false; },
       [](const auto& e) { EXPECT_TRUE(e.ImprimirNota); }},
      {"armazem 8 sem opcao", [](auto& l) { l.Letra = QLatin1Char('8'); l.ImpNFCentral = false; },
       [](const auto& e) { EXPECT_FALSE(e.ImprimirNota); }},
      {"armazem 8 com opcao", [](auto& l) { l.Letra = QLatin1Char('8'); l.ImpNFCentral = false; l.Armazem = true; },
       [](const auto& e) { EXPECT_TRUE(e.ImprimirNota); }},
      {"lista fechada", [](auto& l) { l.Letra = QLatin1Char('P'); l.ListaAberta = l.TemLinhas = false; },
       [](const auto& e) {
         EXPECT_FALSE(e.PesquisarHabilitado);
         EXPECT_EQ(e.PesquisarTexto, QStringLiteral("Pesquisar..."));
         EXPECT_FALSE(e.Exportacao);
         EXPECT_FALSE(e.Etiquetas);
       }},
      {"DANFE", [](auto& l) { l.Letra = QLatin1Char('V'); l.OpcaoNFe = true; l.TopNFe = QStringLiteral("N"); },
       [](const auto& e) {
         EXPECT_EQ(e.ImprimirNotaTexto, QStringLiteral("Imprimir Nota/DANFE..."));
         EXPECT_TRUE(e.NFeVisivel);
         EXPECT_EQ(e.NFeTexto, QStringLiteral("Nota Fiscal Eletrônica - Número Único: 7..."));
       }},
      {"safra: pedidos da letra 2", [](auto& l) { l.Letra = QLatin1Char('2'); l.Safra = true; },
       [](const auto& e) { EXPECT_EQ(e.ImprimirNotaTexto, QStringLiteral("Imprime Pedido...")); }},
      {"safra: outras letras", [](auto& l) { l.Letra = QLatin1Char('V'); l.Safra = true; },
       [](const auto& e) { EXPECT_EQ(e.ImprimirNotaTexto, QStringLiteral("Imprime Nota...")); }},
      {"safra: DANFE", [](auto& l) { l.Letra = QLatin1Char('2'); l.Safra = true; l.OpcaoNFe = true; l.TopNFe = QStringLiteral("A"); },
       [](const auto& e) { EXPECT_EQ(e.ImprimirNotaTexto, QStringLiteral("Imprimir Nota/DANFE...")); }},
      {"sem safra", [](auto& l) { l.Letra = QLatin1Char('2'); },
       [](const auto& e) { EXPECT_EQ(e.ImprimirNotaTexto, QStringLiteral("Imprimir Nota...")); }},
      {"e-mail de pedido sem servidor", [](auto& l) { l.Letra = QLatin1Char('P'); l.ImpNaoConf = QStringLiteral("S"); },
       [](const auto& e) { EXPECT_TRUE(e.EnviaEmail); }},
      {"e-mail de compra sem servidor", [](auto& l) { l.Letra = QLatin1Char('O'); l.ImpNaoConf = QStringLiteral("S"); },
       [](const auto& e) { EXPECT_FALSE(e.EnviaEmail); }},
      {"orcamento aberto", [](auto& l) { l.Letra = QLatin1Char('P'); l.TemOrcamento = true; },
       [](const auto& e) { EXPECT_TRUE(e.ExcLibOrc); }},
      {"orcamento confirmado", [](auto& l) { l.Letra = QLatin1Char('P'); l.TemOrcamento = true; l.StatusNota = QStringLiteral("L"); },
       [](const auto& e) { EXPECT_FALSE(e.ExcLibOrc); }},
      {"orcamento com derivada", [](auto& l) { l.Letra = QLatin1Char('P'); l.TemOrcamento = l.TemDerivada = true; },
       [](const auto& e) { EXPECT_FALSE(e.ExcLibOrc); }},
      {"transferencia confirmada", [](auto& l) { l.Letra = QLatin1Char('T'); l.GerarTransf = QStringLiteral("S"); l.StatusNota = QStringLiteral("L"); },
       [](const auto& e) { EXPECT_TRUE(e.GerarTransferencia); }},
      {"transferencia aberta", [](auto& l) { l.Letra = QLatin1Char('T'); l.GerarTransf = QStringLiteral("S"); },
       [](const auto& e) { EXPECT_FALSE(e.GerarTransferencia); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    selecao::TLinhaMenu l = base;
    c.muda(l);
    c.confere(selecao::EstadoMenu(l));
  }
}

// Letter N lists whether each note's latest lab report is approved and
// whether it was weighed, and filters by both pairs; the box unticked last
// is ticked again.
TEST_P(HubActionsE2E, LaudoEPesadoDasEntradas) {
  TOP(30, QStringLiteral("N"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  ParamInteiro(QStringLiteral("TOPROMANEIO"), 30);
  ParamInteiro(QStringLiteral("TOPIMPUREZAE"), 30);
  ParamTexto(QStringLiteral("TOPSNFTRANSP"), QStringLiteral("30"));
  for (qint64 n : {30, 31, 32})
    Nota(n, 30, QStringLiteral("N"), {{"CODPARC", 5}, {"DTNEG", Dt(2026, 12, 1)}, {"DTMOV", Dt(2026, 12, 1)}, {"NUMNOTA", n}});
  // 30: approved report, weighed; 31: an older report approved, the latest
  // not; 32: neither.
  Insere(QStringLiteral("TGACLL"), {{"NUCLL", 1}, {"NUNOTA", 30}, {"APROVADO", "S"}});
  Insere(QStringLiteral("TGACLL"), {{"NUCLL", 2}, {"NUNOTA", 31}, {"APROVADO", "S"}});
  Insere(QStringLiteral("TGACLL"), {{"NUCLL", 3}, {"NUNOTA", 31}, {"APROVADO", "N"}});
  Insere(QStringLiteral("TGAPCA"), {{"NUPESAGEM", 1}, {"NUNOTA", 30}});
  CarregarParamComerciais(true);
  dm->CarregaChavesDV();
  std::unique_ptr<TfrmSelecao> hub(CriaSelecao(nullptr, QLatin1Char('N'), nullptr));
  EXPECT_FALSE(hub->grpLaudo->isHidden());
  EXPECT_FALSE(hub->grpPesado->isHidden());
  auto lista = [&] {
    hub->btnAplicarClick();
    QStringList l;
    for (hub->queSel->First(); !hub->queSel->Eof(); hub->queSel->Next())
      l << hub->queSel->FieldByName(QStringLiteral("NUNOTA")).AsString() + QLatin1Char(' ') +
               hub->queSel->FieldByName(QStringLiteral("LAUDO")).DisplayText() + QLatin1Char(' ') +
               hub->queSel->FieldByName(QStringLiteral("PESADO")).DisplayText();
    l.sort();
    return l;
  };
  EXPECT_EQ(lista(), (QStringList{QStringLiteral("30 Sim Sim"), QStringLiteral("31 Não Não"), QStringLiteral("32 Não Não")}));
  hub->resize(1200, 700);
  hub->show();
  QCoreApplication::processEvents();
  dvtest::Foto(*hub, "selecao_entradas_laudo_pesado.png");
  EXPECT_TRUE(hub->queSel->FieldByName(QStringLiteral("LAUDO")).Visible);
  EXPECT_EQ(hub->queSel->FieldByName(QStringLiteral("PESADO")).DisplayLabel, QStringLiteral("Pesado"));
  hub->chkLaudo->click();  // only "Não"
  EXPECT_EQ(lista(), (QStringList{QStringLiteral("31 Não Não"), QStringLiteral("32 Não Não")}));
  hub->chkNaoLaudo->click();  // the last one: ticked again
  EXPECT_TRUE(hub->chkNaoLaudo->isChecked());
  hub->chkLaudo->click();
  hub->chkNaoPesado->click();  // only weighed
  EXPECT_EQ(lista(), QStringList{QStringLiteral("30 Sim Sim")});
  // Sorting by the report column runs on its expression.
  hub->griSelTitleButtonClick(QStringLiteral("LAUDO"));
  EXPECT_TRUE(hub->queSel->Active());
  // Other letters have neither.
  std::unique_ptr<TfrmSelecao> outro(CriaSelecao(nullptr, QLatin1Char('P'), nullptr));
  EXPECT_TRUE(outro->grpLaudo->isHidden());
}

DV_DB_TEST_SUITE(HubActionsE2E);

}  // namespace selecaoAcoes_test
