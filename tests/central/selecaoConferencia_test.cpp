// The hub's checking, transfer, cut and grouped-boleto actions, and the
// conference window, on both engines: approval without checking, a
// transfer written from the marked orders, cuts of a note's items, and the
// ungrouping of a note's boleto before its cancellation.
#include <gtest/gtest.h>

#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTemporaryDir>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/frmPesq.h"
#include "base/servicos/IDmCancelNota.h"
#include "base/servicos/IDmNossoNumero.h"
#include "finance/collection/bankslip/dmNossoNumero.h"
#include "tests/support/Fixtures.h"
#include "commercial/central/conferenciaNota.h"
#include "commercial/central/frmConfereDesmenb.h"
#include "commercial/central/frmGeraTransf.h"
#include "commercial/central/frmLigacaoTroca.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "base/servicos/IFrmNotaItens.h"
#include <QScopeGuard>
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"
#include "tests/central/HubTest.h"
#include "tests/noteheader/ResumoTest.h"
#include "base/security/senha.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/UmaEstacaoGrava.h"
#include "tests/support/Fotos.h"

namespace selecao_conferencia_test {

// Fixture of the hub tests below. It seeds two operation types, 10 of kind P and 40 of kind T, a
// counter for TGFCAB, partner 5 and product 100, so a test adds only the rows it is about. Rows
// written by one test are not expected by another.
class TransferConferenceE2EHub : public HubTest {
 protected:
  // The base set-up comes first; the seeding helpers called after it are used on what it prepares.
  void SetUp() override {
    HubTest::SetUp();
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    TOP(40, QStringLiteral("T"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    Contador(QStringLiteral("TGFCAB"), 0, 100);
    Parceiro(5);
    Produto(100);
  }
  // Writes order n with one item: sequence 1, product 100, quantity 10 at price 2, which gives the
  // default VLRNOTA of 20. The values in extra reach the header only, so an order made with
  // STATUSNOTA "A" still has an item with "L".
  void Pedido(qint64 n, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 20.0}, {"NUMNOTA", n},
                  {"APROVADO", "N"}, {"DTNEG", Dt(2026, 12, 1)}, {"DTMOV", Dt(2026, 12, 1)}};
    // Inserting one map into another replaces the keys they share, so extra must go in after the
    // defaults. With {"STATUSNOTA", "A"} the "L" above is overwritten.
    c.insert(extra);
    Nota(n, 10, QStringLiteral("P"), c);
    Item(n, 1, 100, 10, 2, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
  }
};

// The checked total is compared with the negotiated quantity of 10. A count of 12 is refused and
// leaves APROVADO at "N"; a count of exactly 10 passes, so only a greater total is an error.
TEST_P(TransferConferenceE2EHub, AprovacaoSemConferencia) {
  Pedido(10);
  Pedido(11, {{"STATUSNOTA", "A"}});
  Insere(QStringLiteral("TGFCOL"), {{"NUCONF", 1}});
  Insere(QStringLiteral("TGFCOI"), {{"NUCONF", 1}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 1}, {"QTD", 12}});
  auto h = Hub();
  Posiciona(*h, 10);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popAprovarFatSemConfClick(); }),
            QStringLiteral("Total Conferido maior que Quantidade Negociada."));
  EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 10")), QStringLiteral("N"));
  // No WHERE is needed, as TGFCOI holds just the one row inserted above. The count now equals the
  // item's quantity, which is the highest value accepted.
  Exec(QStringLiteral("UPDATE TGFCOI SET QTD = 10"));
  h->popAprovarFatSemConfClick();
  EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 10")), QStringLiteral("S"));
  // The approval must leave the hub on the note it approved, so that the user does not lose the
  // current row.
  EXPECT_EQ(conv::Inteiro(*h->queSel, "NUNOTA"), 10);
  // A transaction left open here would carry over into the actions that follow on the same
  // connection.
  EXPECT_FALSE(dm->dba.InTransaction());
  // A note not confirmed is not approved; without the stock manager nothing
  // happens; with CONFMULTCODBAR on the approval is refused.
  Posiciona(*h, 11);
  h->popAprovarFatSemConfClick();
  EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 11")), QStringLiteral("N"));
  // The hub is still on note 11, which the previous call passed over without an error. Getting the
  // message for that same note shows that the parameter is tested whatever the note's status.
  ParamLogico(QStringLiteral("CONFMULTCODBAR"), "S");
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popAprovarFatSemConfClick(); }),
            QStringLiteral("Não é possivel Aprovar Faturamento Sem Conferência com parâmetro CONFMULTCODBAR ligado."));
}

// The counterpart of the previous test: the same count of 12 against a quantity of 10, but with
// the hub opened in mode 'T'. There the caption speaks of confirmation and the excess does not
// stop the approval.
TEST_P(TransferConferenceE2EHub, AprovacaoDeTransferenciaSemTesteDeConferencia) {
  Nota(20, 40, QStringLiteral("T"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"APROVADO", "N"}, {"DTNEG", Dt(2026, 12, 1)},
                                     {"DTMOV", Dt(2026, 12, 1)}, {"NUMNOTA", 20}});
  Item(20, 1, 100, 10, 2, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
  // This excess would be refused for an order. Without it the test would pass even if the mode
  // made no difference.
  Insere(QStringLiteral("TGFCOI"), {{"NUCONF", 1}, {"NUNOTAORIG", 20}, {"SEQUENCIAORIG", 1}, {"QTD", 12}});
  auto h = Hub('T');
  EXPECT_EQ(h->popAprovarFatSemConf->text(), QStringLiteral("Aprovar Confirmação Sem Conferência"));
  Posiciona(*h, 20);
  h->popAprovarFatSemConfClick();
  EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 20")), QStringLiteral("S"));
}

// Three item rows of two orders become two rows in the transfer window, because product 100 of
// orders 10 and 11 is summed: 10 + 10 = 20, beside 4 of product 101. The transferred quantities
// are then traced back to the orders they came from through TGFVAR.
TEST_P(TransferConferenceE2EHub, TransferenciaDasLinhasMarcadas) {
  // The note's items go through the item tab, in an installation that
  // keeps stock by location.
  RegistraNotaItens();
  // The factory is global to the test program. The guard resets it on every way out, including the
  // early return of a failed ASSERT_GT, so that later tests do not find the item tab registered.
  const auto semAba = qScopeGuard([] { FabricaNotaItens() = nullptr; });
  ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
  Produto(101, {{"USALOCAL", "S"}});
  Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 1}, {"DESCRLOCAL", "PRATELEIRA"}});
  Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 2}, {"DESCRLOCAL", "DEPOSITO"}});
  Pedido(10);
  // The only item with a location of its own. CODLOCALORIG 1 is what makes the window show
  // PRATELEIRA as the origin.
  Item(10, 2, 101, 4, 5, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}, {"CODLOCALORIG", 1}});
  Pedido(11);
  // Stock has to exist where each item takes it from: product 100 at location 0, product 101 at
  // location 1. The 50 units of each cover the 15 and 4 transferred later.
  for (int p : {100, 101})
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", p}, {"CODLOCAL", p == 100 ? 0 : 1}, {"CONTROLE", " "},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 50}, {"RESERVADO", 0}});
  Motor();
  auto h = Hub();
  for (int i = 0; i < h->queSel->RecordCount(); ++i) h->MarcaLinha(i);
  qint64 nova = 0;
  // Takes the place of showing the window. It runs inside popGerarTransfClick, and the new note's
  // number is copied to nova because the window is used only within this call.
  h->MostraGeraTransf = [&](TfrmGeraTransf& d) {
    EXPECT_EQ(d.queItens->RecordCount(), 2);
    // The destination header is filled and posted before the item rows are touched. Type 40 is the
    // T operation seeded by the fixture, unlike the type 10 of the marked orders.
    d.memDestino->Edit();
    d.memDestino->FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    d.memDestino->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(5);
    d.memDestino->FieldByName(QStringLiteral("CODTIPOPER")).SetAsInteger(40);
    d.memDestino->Post();
    // The destination location of a row from the search window.
    d.MostraPesquisaLocal = [&](TfrmPesq&) {
      // Stands for the user picking DEPOSITO: the location query is moved to code 2 and the search
      // reports OK. The button's handler then takes the description from that current row.
      d.quelTGFLOC->Locate({QStringLiteral("CODLOCAL")}, {2});
      return ui::mrOk;
    };
    for (d.queItens->First(); !d.queItens->Eof(); d.queItens->Next()) {
      const bool usaLocal = d.queItens->FieldByName(QStringLiteral("CODPROD")).AsInteger() == 101;
      if (usaLocal) {
        EXPECT_EQ(d.queItens->FieldByName(QStringLiteral("DESCRLOCORIG")).AsString(), QStringLiteral("PRATELEIRA"));
        d.btnPesqLocalDestClick();
        EXPECT_EQ(d.queItens->FieldByName(QStringLiteral("DESCRlOCDEST")).AsString(), QStringLiteral("DEPOSITO"));
      }
      // Choosing the location can already have put the row in edit state, so Edit is called only
      // from browse state.
      if (d.queItens->State() == db::DataSetState::Browse) d.queItens->Edit();
      // All 4 of product 101 are transferred, but only 15 of the 20 of product 100. The partial
      // quantity is what later shows how a summed row is shared between its orders.
      d.queItens->FieldByName(QStringLiteral("QTDETRANSF")).SetAsFloat(usaLocal ? 4 : 15);
      d.queItens->Post();
    }
    // A row beyond its pending quantity is refused as it is posted.
    d.queItens->First();
    d.queItens->Edit();
    // One more than the 20 pending on the summed row. A limit taken from a single order would be
    // 10 and would have refused the 15 above as well.
    d.queItens->FieldByName(QStringLiteral("QTDETRANSF")).SetAsFloat(21);
    EXPECT_EQ(dvtest::MensagemDe([&] { d.queItens->Post(); }),
              QStringLiteral("Quantidade a transferir não pode ser maior que a quantidade."));
    // The refused Post leaves the row in edit state, so the valid quantity can be set without
    // another Edit. Posting it also leaves no pending change for the OK button.
    d.queItens->FieldByName(QStringLiteral("QTDETRANSF")).SetAsFloat(15);
    d.queItens->Post();
    d.show();
    dvtest::Foto(d, "frmGeraTransf.png");
    d.btnOKClick();
    nova = d.NovaNota;
    return d.result();
  };
  h->popGerarTransfClick();
  // Fatal on purpose: the queries below are built with this number and would mean nothing for a
  // note that was not created.
  ASSERT_GT(nova, 0);
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Transferência realizada com sucesso.\nNuNota: %1.").arg(nova));
  // The sum of both rows: 15 of product 100 and 4 of product 101.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = %1").arg(nova)).toDouble(), 19);
  // The 15 units use up order 10 first and take only the rest from order 11: 15 - 10 = 5. The
  // other 14 units belong to order 10, made up of 10 of product 100 and 4 of product 101.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = %1 AND NUNOTAORIG = 11")
                             .arg(nova))
                       .toDouble(),
                   5);
}

// Item 1 has quantity 10 with 3 delivered, item 2 has quantity 4 of an inactive product with none
// delivered. Each action is checked by the QTDCONFERIDA it leaves in the two items, which here
// holds the quantity cut.
TEST_P(TransferConferenceE2EHub, CortesDosItensDaNota) {
  Pedido(10);
  // Must run before item 2 is added: without a WHERE it would also mark 3 units of that item as
  // delivered, and its cut would no longer be 4.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDENTREGUE = 3"));
  Produto(102, {{"ATIVO", "N"}});
  Item(10, 2, 102, 4, 1, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
  auto h = Hub();
  EXPECT_EQ(h->popFaturarTudo->text(), QStringLiteral("Faturar Tudo"));
  Posiciona(*h, 10);
  // Returns both items' cuts as one text, "item 1/item 2". The inner cast to integer drops the
  // decimals, so the text is the same on both engines however they print a sum.
  auto cortes = [&] {
    return Texto(QStringLiteral("SELECT CAST(CAST(SUM(CASE WHEN SEQUENCIA = 1 THEN QTDCONFERIDA ELSE 0 END) AS INTEGER)"
                                " AS VARCHAR(5)) || '/' || CAST(CAST(SUM(CASE WHEN SEQUENCIA = 2 THEN QTDCONFERIDA"
                                " ELSE 0 END) AS INTEGER) AS VARCHAR(5)) FROM TGFITE WHERE NUNOTA = 10"));
  };
  // Only the inactive product is cut, by its whole pending quantity of 4. Item 1 is active and
  // stays at 0.
  h->popCortarInativosClick();
  EXPECT_EQ(cortes(), QStringLiteral("0/4"));
  // What is cut is the undelivered part: 10 - 3 = 7 for item 1 and 4 - 0 = 4 for item 2.
  h->popCortarTudoClick();
  EXPECT_EQ(cortes(), QStringLiteral("7/4"));
  // Billing everything takes back the cuts of both items, the inactive product's included.
  h->popFaturarTudoClick();
  EXPECT_EQ(cortes(), QStringLiteral("0/0"));
}

// A cancellation service that records the note it was asked to cancel.
class CancelaRegistra : public TdmCancelNota {
 public:
  // Only notes the number and changes no data, so what the tests then find in TGFFIN and AGRUPBOL
  // is the work of the hub alone.
  void CancelaNota(qint64 nuNota, bool) override { Canceladas << nuNota; }
  // Static because the registered factory makes the instances and the test never holds one. It
  // outlives a test, so a test that reads it has to clear it first.
  static inline QList<qint64> Canceladas;
};

// Notes 30 and 31 share bank number 555 and note 32 has 777. The hub works in two calls:
// ConfirmaDesagruparBoletos decides and leaves its answer in DesagruparAoCancelar, then
// CancelaNotaBoletoAgrupado acts on it, so the order of the calls matters.
TEST_P(TransferConferenceE2EHub, DesagrupaBoletoAoCancelar) {
  RegistroDmCancelNota::Registra([] { return new CancelaRegistra; });
  CancelaRegistra::Canceladas.clear();
  for (int n : {30, 31, 32}) {
    Pedido(n, {{"AGRUPBOL", "A"}});
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", n}, {"NUNOTA", n}, {"CODEMP", 1}, {"CODPARC", 5}, {"RECDESP", 1},
                                      {"VLRDESDOB", 20}, {"DTNEG", Dt(2026, 12, 1)}, {"DHMOV", DtHr(2026, 12, 1)}, {"DTVENC", Dt(2027, 1, 10)},
                                      {"NOSSONUM", n == 32 ? "777" : "555"}, {"CODIGOBARRA", "CB"},
                                      {"LINHADIGITAVEL", "LD"}});
  }
  auto h = Hub();
  // No title of the group is settled yet, so ungrouping is chosen with no answer queued for a
  // question.
  h->ConfirmaDesagruparBoletos(30);
  EXPECT_TRUE(h->DesagruparAoCancelar);
  h->CancelaNotaBoletoAgrupado(30);
  // Note 31 loses its bank number with the group but is not itself cancelled.
  EXPECT_EQ(CancelaRegistra::Canceladas, QList<qint64>{30});
  // Both notes of bank number 555 lose it and are marked; 777 stays.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NOSSONUM IS NULL AND CODIGOBARRA IS NULL AND"
                                 " LINHADIGITAVEL IS NULL")).toInt(), 2);
  EXPECT_EQ(Texto(QStringLiteral("SELECT AGRUPBOL FROM TGFCAB WHERE NUNOTA = 31")), QStringLiteral("I"));
  EXPECT_EQ(Texto(QStringLiteral("SELECT AGRUPBOL FROM TGFCAB WHERE NUNOTA = 32")), QStringLiteral("A"));
  // A settled title of the group: No stops the cancellation, Yes cancels
  // without ungrouping.
  Exec(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = '888', DHBAIXA = :D WHERE NUNOTA IN (30, 31)"),
       {{QStringLiteral("D"), {QDateTime(QDate(2026, 12, 2), QTime(0, 0)), db::FieldType::DateTime}}});
  // Leaves only the title of note 31 settled. The question must therefore come from looking at the
  // whole group, not just at the note being cancelled.
  Exec(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = NULL WHERE NUNOTA = 30"));
  // Answers are queued before the call that asks, because the question is answered inside it.
  Ui().Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->ConfirmaDesagruparBoletos(30); }), QStringLiteral("Cancelado a pedido do usuário."));
  Ui().Push(ui::mrYes);
  h->ConfirmaDesagruparBoletos(30);
  // The flag was true from the first cancellation, so Yes has to set it back to false; a stale
  // value would ungroup the settled title.
  EXPECT_FALSE(h->DesagruparAoCancelar);
  h->CancelaNotaBoletoAgrupado(30);
  // Both titles keep number 888: the note was cancelled and the group left as it was.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NOSSONUM = '888'")).toInt(), 2);
  // The registry is global, so the recording service is taken out before other tests run.
  RegistroDmCancelNota::Registra({});
}

// Two notes' titles grouped under one bank number from the hub, and the
// grouping undone when one of the notes is cancelled.
TEST_P(TransferConferenceE2EHub, AgrupaEDesagrupaBoletos) {
  // The real numbering service and the layout of bank 341 are registered here, since the bank
  // number is produced by the action instead of being inserted. The cancellation stays replaced by
  // the recording one.
  RegistraDmNossoNumero();
  RegistraLeiauteBoletoBanco(341);
  RegistroDmCancelNota::Registra([] { return new CancelaRegistra; });
  // Holds the printed output: the account's IMPBOLETA names a file in this folder. The folder is
  // removed when the test ends.
  QTemporaryDir pasta;
  Exec(QStringLiteral("UPDATE TGFPAR SET AGRUPBOLEMPDIF = 'S' WHERE CODPARC = 5"));
  // Template 7 is the one the account refers to in MODBOLETA, so the two codes have to stay equal.
  Exec(QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO) VALUES (7, :CAMINHO)"),
       {{QStringLiteral("CAMINHO"),
         {dvtest::PastaFixtures() + QStringLiteral("/print/boleto/boleto_modelo.txt"), db::FieldType::String}}});
  Exec(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CODAGE, CODCTABCO, CARTEIRA, CONVENIO,"
                      " EMITEBOLETA, MODBOLETA, IMPBOLETA) VALUES (5, 1, 341, '1234', '12345', '109', 0, 'S', 7, :D)"),
       {{QStringLiteral("D"), {pasta.filePath(QStringLiteral("boleto.txt")), db::FieldType::String}}});
  ParamLogico(QStringLiteral("TAXBOLNOT"), "N");
  for (int n : {30, 31}) {
    Pedido(n);
    // The titles start with no NOSSONUM, so any number found later was given by the grouped
    // printing.
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", n}, {"NUNOTA", n}, {"CODEMP", 1}, {"CODPARC", 5}, {"RECDESP", 1},
                                      {"CODBCO", 341}, {"CODCTABCOINT", 5}, {"CODNAT", 0}, {"CODCENCUS", 0},
                                      {"CODPROJ", 0}, {"VLRDESDOB", 20}, {"VLRJURO", 0}, {"VLRDESC", 0},
                                      {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2027, 1, 10)},
                                      {"DHMOV", DtHr(2026, 12, 1)}, {"NUMNOTA", n}, {"DESDOBRAMENTO", "1"}});
  }
  auto h = Hub();
  for (int i = 0; i < h->queSel->RecordCount(); ++i) h->MarcaLinha(i);
  h->mnuImpBoletaAgrupandoClick();
  EXPECT_FALSE(dm->dba.InTransaction());
  const QString numero = Texto(QStringLiteral("SELECT NOSSONUM FROM TGFFIN WHERE NUFIN = 30"));
  // Needed before the comparison below: two titles left without a number would compare equal and
  // hide that nothing was grouped.
  ASSERT_FALSE(numero.isEmpty());
  EXPECT_EQ(Texto(QStringLiteral("SELECT NOSSONUM FROM TGFFIN WHERE NUFIN = 31")), numero);
  EXPECT_EQ(Texto(QStringLiteral("SELECT AGRUPBOL FROM TGFCAB WHERE NUNOTA = 31")), QStringLiteral("A"));
  h->ConfirmaDesagruparBoletos(30);
  // Cancelling note 30 also ungroups note 31, whose AGRUPBOL goes from "A" to "I".
  h->CancelaNotaBoletoAgrupado(30);
  // Each note's title is back without bank number, bar code or line.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NOSSONUM IS NULL AND CODIGOBARRA IS NULL AND"
                                 " LINHADIGITAVEL IS NULL AND VLRDESDOB = 20")).toInt(), 2);
  EXPECT_EQ(Texto(QStringLiteral("SELECT AGRUPBOL FROM TGFCAB WHERE NUNOTA = 31")), QStringLiteral("I"));
  // Undoes the three registrations made at the start, which are global to the test program.
  RegistroDmCancelNota::Registra({});
  RegistraFabricaNossoNumero({});
  RegistraLeiauteBoletoBanco(341, false);
}

// Note 41 is the reference and 42 its equal; 43 differs in result centre, 44 in note number, 45 in
// destination partner, and 40 has no destination partner. Each refused pair thus has a distinct
// reason.
TEST_P(TransferConferenceE2EHub, AgrupamentoPorDestinatario) {
  Pedido(40, {{"CODPARCDEST", 0}});
  Pedido(41, {{"CODPARCDEST", 5}, {"CODCENCUS", 1}, {"NUMNOTA", 7}});
  Pedido(42, {{"CODPARCDEST", 5}, {"CODCENCUS", 1}, {"NUMNOTA", 7}});
  Pedido(43, {{"CODPARCDEST", 5}, {"CODCENCUS", 2}, {"NUMNOTA", 7}});
  Pedido(44, {{"CODPARCDEST", 5}, {"CODCENCUS", 1}, {"NUMNOTA", 8}});
  Pedido(45, {{"CODPARCDEST", 6}, {"CODCENCUS", 1}, {"NUMNOTA", 7}});
  auto h = Hub();
  auto marca = [&](const QList<qint64>& notas) {
    // Marks add up from call to call, so those of the previous case have to be cleared first.
    h->mnuDesmarcarTodosClick();
    // Rows are found by note number, so the cases do not depend on the order in which the hub
    // lists them.
    for (qint64 n : notas)
      for (int i = 0; i < h->queSel->RecordCount(); ++i)
        if (h->NuNotaDaLinha(i) == n) h->MarcaLinha(i);
    return dvtest::MensagemDe([&] { h->ValidaAgrupamentoDestinatario(); });
  };
  struct Caso {
    QList<qint64> notas;
    const char* msg;
  };
  // An empty text means the pair is accepted. The texts are compared whole, so the double space in
  // the note number message counts.
  const Caso casos[] = {
      {{40, 41}, "Pedido sem parceiro de destino."},
      {{41, 45}, "Programa não está preparado para agrupar Parceiros Destinatários diferentes."},
      {{41, 43}, "Programa não está preparado para agrupar Centros de Resultados diferentes."},
      {{41, 44}, "Programa não está preparado para agrupar Números de Notas  diferentes."},
      {{41, 42}, ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(marca(c.notas), QString::fromUtf8(c.msg));
  // The pair 41 and 42 was accepted just before; the one new fact is a TGFVAR row with 42 as its
  // origin, which makes it count as billed.
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 90}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 42}, {"SEQUENCIAORIG", 1}});
  EXPECT_EQ(marca({41, 42}), QStringLiteral("Número Único: 42 já foi faturado."));
}

TEST_P(TransferConferenceE2EHub, ImpressaoAgrupandoRecusas) {
  Pedido(30, {{"AGRUPBOL", "A"}});
  Pedido(31);
  auto h = Hub();
  h->MarcaLinha(0);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuImpBoletaAgrupandoClick(); }),
            QStringLiteral("Para impressão de Boleto agrupando nota é necessário selecionar mais de uma linha."));
  // Adds to the first mark, so both notes are now marked and the count is enough. The refusal that
  // remains comes from note 30, whose AGRUPBOL is already "A".
  h->MarcaLinha(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuImpBoletaAgrupandoClick(); }),
            QStringLiteral("Não é possível agrupar boleto de notas já agrupadas."));
  EXPECT_FALSE(dm->dba.InTransaction());
  Posiciona(*h, 31);
  // With the marks cleared, the reprint is left with the current note, 31. It has no title in
  // TGFFIN and so no bank number to reprint.
  h->mnuDesmarcarTodosClick();
  EXPECT_EQ(dvtest::MensagemDe([&] { h->mnuReimprimirBoletaClick(); }),
            QStringLiteral("Não é possivel a reimpressão da Boleta. Campo Nosso Numero no Financeiro da Nota não está "
                           "preenchido."));
}

// Walks one item of 10 units through the window: read by bar code, counted as 4, deleted, counted
// again as 4 and then 6, and concluded. The order of the steps matters, as each missing quantity
// checked builds on the count before it.
TEST_P(TransferConferenceE2EHub, JanelaDeConferencia) {
  TOP(30, QStringLiteral("C"));
  Produto(7, {{"REFERENCIA", "789A"}});
  Nota(100, 30, QStringLiteral("C"), {{"CODPARC", 5}, {"NUMNOTA", 4512}, {"DTENTSAI", Dt(2026, 12, 1)}});
  Item(100, 1, 7, 10, 3.33, {{"CODVOL", "UN"}, {"CONTROLE", "L1"}});
  // The validity is ten days from today, inside the 30 set below, so the warning appears on
  // whatever day the test runs.
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 7}, {"CODLOCAL", 0}, {"CONTROLE", "L1"}, {"CODPARC", 0},
                                    {"STATUSLOTE", "N"}, {"ESTOQUE", 0}, {"RESERVADO", 0},
                                    {"DTVAL", QDate::currentDate().addDays(10)}});
  Contador(QStringLiteral("TGFCON"), 0, 1);
  ParamInteiro(QStringLiteral("MINDIASVALENT"), 30);
  TfrmConfereDesmenbJanela j;
  int vezes = 0;
  // Replaces showing the window; its result becomes what ConfereNota returns.
  j.Exibe = [&](TfrmConfereDesmenbJanela& w) {
    ++vezes;
    EXPECT_FALSE(w.btnIncluirConferencia->isEnabled());
    w.edtCodBarra->setText(QStringLiteral("789A"));
    w.btnConferirClick();
    EXPECT_TRUE(w.btnIncluirConferencia->isEnabled());
    EXPECT_EQ(w.memConferencia->RecordCount(), 1);
    EXPECT_EQ(w.memConferencia->FieldByName(QStringLiteral("LOTE")).AsString(), QStringLiteral("L1"));
    EXPECT_EQ(w.lblFalta->text(), QStringLiteral("Falta: 10"));
    // A second batch row typed: the title click sorts the counting rows.
    w.memConferencia->Append();
    w.memConferencia->FieldByName(QStringLiteral("LOTE")).SetAsString(QStringLiteral("A0"));
    // The first click sorts upwards, putting A0 before L1, and the second click on the same title
    // reverses it.
    w.griConferenciaTitleClick(QStringLiteral("LOTE"));
    w.memConferencia->First();
    EXPECT_EQ(w.memConferencia->FieldByName(QStringLiteral("LOTE")).AsString(), QStringLiteral("A0"));
    w.griConferenciaTitleClick(QStringLiteral("LOTE"));
    w.memConferencia->First();
    EXPECT_EQ(w.memConferencia->FieldByName(QStringLiteral("LOTE")).AsString(), QStringLiteral("L1"));
    // After the downward sort the typed A0 is the last row, so this deletes it and keeps the real
    // batch. It had no count, so 10 are still missing.
    w.memConferencia->Last();
    w.memConferencia->Delete();
    EXPECT_EQ(w.lblFalta->text(), QStringLiteral("Falta: 10"));
    w.memConferencia->First();
    w.memConferencia->Edit();
    w.memConferencia->FieldByName(QStringLiteral("QTDCONFERIDA")).SetAsFloat(4);
    w.memConferencia->Post();
    // The stock validity is within MINDIASVALENT: a warning, the row stays.
    EXPECT_TRUE(Ui().Last().text.contains(QStringLiteral("MINDIASVALENT")));
    EXPECT_EQ(w.lblFalta->text(), QStringLiteral("Falta: 6"));
    // Typed again: the earlier count goes back to the missing quantity.
    w.memConferencia->Edit();
    // The missing quantity goes 6 + 4 - 3 = 7. Taking off 3 without giving back the 4 would show
    // 3.
    w.memConferencia->FieldByName(QStringLiteral("QTDCONFERIDA")).SetAsFloat(3);
    w.memConferencia->Post();
    EXPECT_EQ(w.lblFalta->text(), QStringLiteral("Falta: 7"));
    // Back to 4, the count that the stored totals below rely on.
    w.memConferencia->Edit();
    w.memConferencia->FieldByName(QStringLiteral("QTDCONFERIDA")).SetAsFloat(4);
    w.memConferencia->Post();
    w.show();
    dvtest::Foto(w, "frmConfereDesmenb.png");
    // The pop-up's entries and their keys; the layout switch.
    auto* f12 = w.findChild<QAction*>(QStringLiteral("mnuConfirma"));
    EXPECT_EQ(f12 ? f12->shortcut() : QKeySequence(), QKeySequence(Qt::Key_F12));
    EXPECT_EQ(w.findChild<QAction*>(QStringLiteral("mnuGridForm"))->text(), QStringLiteral("Alternar Grid/Formulário"));
    w.findChild<QAction*>(QStringLiteral("mnuGridForm"))->trigger();
    // isVisible is true only for a widget whose window is shown, so these checks need the show()
    // above.
    EXPECT_FALSE(w.griConferencia->isVisible());
    EXPECT_TRUE(w.pnlEdicao->isVisible());
    dvtest::Foto(w, "frmConfereDesmenb_edicao.png");
    w.btnLayout->toggle();
    EXPECT_TRUE(w.griConferencia->isVisible());
    w.btnIncluirConferenciaClick();
    EXPECT_EQ(w.lblQtdConferida->text(), QStringLiteral("4"));
    EXPECT_EQ(w.lblFaltaConferir->text(), QStringLiteral("6"));
    // A stored count deleted from its navigator; the product chosen from
    // the list shows its batches again.
    w.griItensNotaClick();
    EXPECT_EQ(w.queConferidos->RecordCount(), 1);
    w.ExcluiConferido();
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCON WHERE NUNOTA = 100")).toInt(), 0);
    EXPECT_EQ(w.queConferidos->RecordCount(), 0);
    // With the stored count gone, the batch row offers the full 10 again instead of the remaining
    // 6.
    EXPECT_DOUBLE_EQ(w.memConferencia->FieldByName(QStringLiteral("QTDNOTA")).AsFloat(), 10);
    w.memConferencia->Edit();
    w.memConferencia->FieldByName(QStringLiteral("QTDCONFERIDA")).SetAsFloat(4);
    w.memConferencia->Post();
    w.btnIncluirConferenciaClick();
    // Only 4 of 10 are stored, so concluding is refused. Just the first 30 characters are
    // compared; the rest of the message is not checked.
    EXPECT_EQ(dvtest::MensagemDe([&] { w.btnConcluirClick(); }).left(30),
              QStringLiteral("Para concluir a conferência, todos").left(30));
    w.edtCodBarra->setText(QStringLiteral("789A"));
    w.btnConferirClick();
    w.memConferencia->Edit();
    // Completes the item: 4 + 6 = 10, after which concluding is accepted.
    w.memConferencia->FieldByName(QStringLiteral("QTDCONFERIDA")).SetAsFloat(6);
    w.memConferencia->Post();
    w.btnIncluirConferenciaClick();
    w.btnConcluirClick();
    return w.result();
  };
  EXPECT_EQ(j.ConfereNota(100), QDialog::Accepted);
  // Guards the expectations inside the callback, which would pass unnoticed if the window were
  // never shown.
  EXPECT_EQ(vezes, 1);
  EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 100")), QStringLiteral("S"));
  // The note started with one item; its two stored counts, 4 and 6, leave it with two.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 100")).toInt(), 2);
}

TEST_P(TransferConferenceE2EHub, LigacaoDePedidosDeTroca) {
  // Names operation type 50 as the exchange type. Orders 60 and 62 override the default type 10
  // with it, which is what sets them apart from their candidates.
  ParamTexto(QStringLiteral("TOPSUSATROCA"), QStringLiteral("50"));
  TOP(50, QStringLiteral("P"));
  Parceiro(6);
  // Exchange orders 60 (one candidate: 61) and 62 (two: 63 and 64); 65 is
  // not an exchange order.
  Pedido(60, {{"CODVEND", 1}, {"CODTIPOPER", 50}, {"VLRNOTA", 10.0}, {"PENDENTE", "S"}});
  Pedido(61, {{"CODVEND", 1}, {"PENDENTE", "S"}});
  Pedido(62, {{"CODVEND", 1}, {"CODTIPOPER", 50}, {"CODPARC", 6}, {"PENDENTE", "S"}});
  Pedido(63, {{"CODVEND", 1}, {"CODPARC", 6}, {"PENDENTE", "S"}});
  Pedido(64, {{"CODVEND", 1}, {"CODPARC", 6}, {"PENDENTE", "S"}});
  Motor();
  auto h = Hub();
  ASSERT_TRUE(h->popLigacaoTroca->isEnabled());
  int vezes = 0;
  h->MostraLigacaoTroca = [&](TfrmLigacaoTroca& d) {
    ++vezes;
    EXPECT_EQ(d.queTroca->RecordCount(), 2);
    d.show();
    dvtest::Foto(d, "frmLigacaoTroca.png");
    EXPECT_EQ(d.queTroca->FieldByName(QStringLiteral("STATUSNOTA")).DisplayText(), QStringLiteral("Sim"));
    EXPECT_EQ(d.queTroca->FieldByName(QStringLiteral("DESCROPER")).DisplayLabel, QStringLiteral("Descrição Top"));
    // Order 60 has one candidate: moving to it leaves no candidate to click.
    d.queTroca->Locate({QStringLiteral("NUNOTA")}, {60});
    EXPECT_TRUE(d.quePedido->IsEmpty());
    // Order 62 has two candidates: listed below, no link by its row.
    d.queTroca->Locate({QStringLiteral("NUNOTA")}, {62});
    EXPECT_EQ(d.quePedido->RecordCount(), 2);
    EXPECT_EQ(dvtest::MensagemDe([&] { d.griDadosDblClick(); }),
              QStringLiteral("Pedido de troca possui mais de um pedido, faça a ligação pela grade de Pedidos."));
    // Links the orders that have exactly one candidate, here 60 to 61. Order 62 stays in the list
    // because its choice between 63 and 64 is the user's.
    d.btnLigarTodos1Click();
    EXPECT_EQ(d.queTroca->RecordCount(), 1);
    EXPECT_EQ(d.queTroca->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 62);
    EXPECT_EQ(d.quePedido->RecordCount(), 2);
    // The candidate 60 went with its link: 20 / (20 - 0) x 100.
    EXPECT_DOUBLE_EQ(d.quePedido->FieldByName(QStringLiteral("PERCTROCACALC")).AsFloat(), 100);
    // Links the candidate on the current row, which is 63, as the query after the window confirms.
    d.griPedidoDblClick();
    EXPECT_TRUE(d.queTroca->IsEmpty());
    // The links are found in TGFVAR although the window returns 0, so they are written by its
    // actions and not on closing.
    return 0;
  };
  for (int i = 0; i < h->queSel->RecordCount(); ++i) h->MarcaLinha(i);
  h->popLigacaoTrocaClick();
  EXPECT_EQ(vezes, 1);
  // A link between whole orders has sequence 0 on both sides, which keeps it apart from the links
  // between items.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE SEQUENCIA = 0 AND SEQUENCIAORIG = 0")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = 60 AND SEQUENCIA = 0")).toInt(), 61);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = 62 AND SEQUENCIA = 0")).toInt(), 63);
  // Linked already: nothing to show.
  h->MarcaLinha(0);
  h->popLigacaoTrocaClick();
  EXPECT_EQ(Ui().Last().text,
            QStringLiteral("Os pedidos selecionadas não se encaixam nas regras de ligação ou já estão ligados."));
  EXPECT_EQ(vezes, 1);
  // Removing the links of the marked orders (one of them has none).
  Posiciona(*h, 60);
  for (int i = 0; i < h->queSel->RecordCount(); ++i) h->MarcaLinha(i);
  // Answers the confirmation that the removal asks for.
  Ui().Push(ui::mrYes);
  h->popRetirarLigacaoClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE SEQUENCIA = 0")).toInt(), 0);
  // The ledger rows must go together with the links; otherwise the exchange would stay debited
  // with no link behind it.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMST")).toInt(), 0);
}

// TEST_P cases run only for a suite that is instantiated, so the derived suite at the end needs a
// call of its own.
DV_DB_TEST_SUITE(TransferConferenceE2EHub);

// Two users link the same exchange order at once from their link windows,
// each held after the window listed the order and before the link: one link
// and one ledger debit; the second user is told the order is linked. By a
// double click on the order and by "&Ligar todos c/ Qtd 1".
class TransferConferenceE2EHubDuasEstacoes : public TransferConferenceE2EHub {};

TEST_P(TransferConferenceE2EHubDuasEstacoes, DoisUsuariosLigamOMesmoPedidoDeTroca) {
  ParamTexto(QStringLiteral("TOPSUSATROCA"), QStringLiteral("50"));
  TOP(50, QStringLiteral("P"));
  Pedido(60, {{"CODVEND", 1}, {"CODTIPOPER", 50}, {"VLRNOTA", 10.0}, {"PENDENTE", "S"}});
  Pedido(61, {{"CODVEND", 1}, {"PENDENTE", "S"}});
  const QString senha = QStringLiteral("senha de teste");
  // The stations log in as this user. The digest is made from the name and the password together,
  // so the name given to it has to match NOMEUSU.
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (7, 'TROCAS', :I)"),
       {{QStringLiteral("I"), {DigestSenha(QStringLiteral("TROCAS"), senha)}}});
  for (const char* modo : {"Ligar", "Todos"}) {
    SCOPED_TRACE(modo);
    // Each round needs order 60 unlinked and undebited; otherwise both stations of the second
    // round would be refused because of the first.
    Exec(QStringLiteral("DELETE FROM TGFVAR WHERE SEQUENCIA = 0 AND SEQUENCIAORIG = 0"));
    Exec(QStringLiteral("DELETE FROM TGFMST"));
    const QStringList args{QStringLiteral("60"), QLatin1String(modo)};
    // Both stations receive the same order and mode and work on this test's database, so they
    // compete for one link.
    const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("TROCAS"), senha,
                                                   QStringLiteral("LigaTroca"), {args, args}, 120000);
    ASSERT_EQ(r.size(), 2u);
    dvtest::UmaEstacaoGravaAsOutrasRecusadas(r, QStringLiteral("Pedido de troca já possui ligação."));
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 60 AND SEQUENCIA = 0")).toInt(), 1);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMST WHERE NUNOTA = 60")).toInt(), 1);
  }
  // The key refuses a second link of the order whatever writes it.
  EXPECT_NE(dvtest::MensagemDe([&] {
              Exec(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (60, 0, 64, 0)"));
            }),
            QString());
}

DV_DB_TEST_SUITE(TransferConferenceE2EHubDuasEstacoes);

}  // namespace selecao_conferencia_test
