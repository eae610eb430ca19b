// The header's entries to the note's small dialogs: progressive discount
// steps, agronomic prescriptions, the seller's balance and the health-plan
// card of a new sale.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "commercial/noteheader/filConsSaldAcresc.h"
#include "commercial/noteheader/filRecAgron.h"
#include "commercial/noteheader/frmConvenioRududo.h"
#include "commercial/noteheader/frmDescontoProgressivo.h"
#include "base/TovQuery.h"
#include "platform/db/Query.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace resumo_dialogos_test {

// Runs `passo` on the next modal dialog the call shows.
template <class Janela>
void NaProximaJanela(std::function<void(Janela&)> passo) {
  // The zero timer fires inside the event loop of the modal call, so the step must be armed before
  // the call that blocks. A modal widget of another type is closed instead, which keeps the test
  // from hanging; with no modal widget nothing happens.
  QTimer::singleShot(0, [passo] {
    if (auto* j = qobject_cast<Janela*>(QApplication::activeModalWidget()))
      passo(*j);
    else if (QWidget* w = QApplication::activeModalWidget())
      w->close();
  });
}

// Tests replace the dialogs' static hooks with lambdas that capture locals by reference. The
// originals are copied when the fixture is constructed, before a test body runs, and put back in
// TearDown so that no later test calls a dead lambda.
class HeaderDialogsEntradas : public ResumoTest {
 protected:
  void TearDown() override {
    TfrmDescontoProgressivo::ExecutaModal = executaDesconto_;
    TfilRecAgron::ExecutaModal = executaReceita_;
    TfilConsSaldAcresc::IdentificaVendedor = identifica_;
    ResumoTest::TearDown();
  }
  const decltype(TfrmDescontoProgressivo::ExecutaModal) executaDesconto_ = TfrmDescontoProgressivo::ExecutaModal;
  const decltype(TfilRecAgron::ExecutaModal) executaReceita_ = TfilRecAgron::ExecutaModal;
  const decltype(TfilConsSaldAcresc::IdentificaVendedor) identifica_ = TfilConsSaldAcresc::IdentificaVendedor;
  // Posts one discount step into the dialog's own dataset, as a user typing a row would; whether
  // it reaches TGFIDA depends on how the dialog ends.
  static void Passo(TfrmDescontoProgressivo& d, double p) {
    d.queTGFIDA->Append();
    d.queTGFIDA->FieldByName(QStringLiteral("PERCENTUAL")).SetAsFloat(p);
    d.queTGFIDA->Post();
  }
};

TEST_P(HeaderDialogsEntradas, DescontoProgressivoDaNotaViraPercentualDoCabecalho) {
  ParamLogico(QStringLiteral("DESCPROG"), "S");
  TOP(10, QStringLiteral("P"));
  Parceiro(1);
  Produto(1);
  Nota(100, 10, QStringLiteral("P"), {{"VLRNOTA", 1000.0}});
  Item(100, 1, 1, 10, 100);
  auto f = Cria('P');
  f->AbrirNota(100, QLatin1Char('P'));
  // Stays at -1 if the dialog never opens, so the later comparison also proves the hook ran.
  qint64 valorRecebido = -1;
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& d) {
    // Turns the Brazilian format into cents: "1.000,00" loses its point, the comma becomes a
    // point, and 1000.00 times 100 gives 100000.
    valorRecebido = qRound64(d.edtValor->text().remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'))
                                 .toDouble() * 100);
    Passo(d, 10);
    Passo(d, 5);
    // Runs the real OK handler and returns the result it set, so the hook does not decide the
    // outcome itself.
    d.btnOKClick();
    return d.result();
  };
  // Reached from the sub-form's menu, which the header's commands extend.
  QAction* entrada = f->Entrada(QStringLiteral("Desconto Progressivo..."));
  // Must stop the test on failure, since the next line dereferences the action.
  ASSERT_TRUE(entrada && f->popProp->actions().contains(entrada));
  entrada->trigger();
  EXPECT_EQ(valorRecebido, 100000);
  // 10 % then 5 % of 1,000.00 remove 145.00: 14.5 % of the note.
  EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRDESCTOT FROM TGFCAB WHERE NUNOTA = 100")).toDouble(), 145.0);
  // SEQUENCIA 0 marks the steps of the whole note, as opposed to those of item 1.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIDA WHERE NUNOTA = 100 AND SEQUENCIA = 0")).toInt(), 2);
  EXPECT_TRUE(f->TemDescontoProgressivo(100, 0));
  // The automatic transfer is offered only for a note with items to transfer.
  emit f->popProp->aboutToShow();
  EXPECT_FALSE(f->Entrada(QStringLiteral("Gerar Transf.Aut.Entre Empresas"))->isEnabled());

  // Cancelled: nothing changes.
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& d) {
    // Were this step kept, 855.00 would halve to 427.50, the discount would become 572.50 and a
    // third row would appear.
    Passo(d, 50);
    return int(QDialog::Rejected);
  };
  f->popDescProgClick();
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRDESCTOT FROM TGFCAB WHERE NUNOTA = 100")).toDouble(), 145.0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIDA WHERE NUNOTA = 100")).toInt(), 2);

  // Closed by the window, the steps stay pending with the header; a
  // cancelled header edit drops them.
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& d) {
    Passo(d, 50);
    return int(QDialog::Rejected);
  };
  f->popDescProgClick();
  // The dialog is still found as a child of the header after its modal call ended, which is how
  // its pending steps can outlive the window.
  auto* dlg = f->findChild<TfrmDescontoProgressivo*>();
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(dlg->queTGFIDA->UpdatesPending());
  // The dialog is not touched here: cancelling the header's own edit is what must empty the
  // dialog's pending updates.
  f->queTGFCAB->Edit();
  f->queTGFCAB->Cancel();
  EXPECT_FALSE(dlg->queTGFIDA->UpdatesPending());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIDA WHERE NUNOTA = 100")).toInt(), 2);
}

// Product 1 does not carry RECEITUARIO, so the first click ends in a message and the hook is not
// called. Once an item of product 2 exists, the dialog opens with that item alone, although the
// note has two.
TEST_P(HeaderDialogsEntradas, ReceituarioSoComItensQueOExigem) {
  TOP(20, QStringLiteral("V"));
  Parceiro(1);
  Produto(1);
  Produto(2, {{"RECEITUARIO", "S"}});
  Nota(200, 20, QStringLiteral("V"));
  Item(200, 1, 1, 1, 10);
  auto f = Cria('V');
  f->AbrirNota(200, QLatin1Char('V'));
  int aberturas = 0;
  TfilRecAgron::ExecutaModal = [&](TfilRecAgron& d) {
    ++aberturas;
    EXPECT_EQ(d.itens.size(), 1);
    return int(QDialog::Rejected);
  };
  f->popRecAgronClick();
  EXPECT_EQ(aberturas, 0);
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Nenhum produto Exige Receituário Agronômico."));
  // Inserted while the header stays open, so the second click must notice an item that was not
  // there when the note was opened.
  Item(200, 2, 2, 1, 10);
  f->popRecAgronClick();
  EXPECT_EQ(aberturas, 1);
}

// Covers the three answers of the identification hook: -1 for cancelled, 0 for a user who is no
// seller, and a positive seller code, here 7.
TEST_P(HeaderDialogsEntradas, SaldoDoProprioVendedor) {
  TOP(10, QStringLiteral("P"));
  Parceiro(1);
  Nota(100, 10, QStringLiteral("P"));
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 7}, {"APELIDO", "JOCA"}, {"SALDODISP", 12.5}});
  auto f = Cria('P');
  f->AbrirNota(100, QLatin1Char('P'));

  // Cancelled identification: no window.
  bool mostrada = false;
  TfilConsSaldAcresc::IdentificaVendedor = [] { return -1; };
  NaProximaJanela<TfilConsSaldAcresc>([&](TfilConsSaldAcresc& d) { mostrada = true; d.accept(); });
  f->popVerSaldoClick();
  // Lets the armed timer fire now. Otherwise it would still be waiting when the check below runs,
  // and would go off during the next dialog.
  QCoreApplication::processEvents();
  EXPECT_FALSE(mostrada);

  TfilConsSaldAcresc::IdentificaVendedor = [] { return 0; };
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popVerSaldoClick(); }), QStringLiteral("Usuário não é vendedor."));

  TfilConsSaldAcresc::IdentificaVendedor = [] { return 7; };
  QString titulo, saldo;
  NaProximaJanela<TfilConsSaldAcresc>([&](TfilConsSaldAcresc& d) {
    titulo = d.windowTitle();
    saldo = d.edtSaldoDisp->text();
    d.accept();
  });
  // Blocks until the step accepts the window, so both strings are filled when it returns: the
  // title from APELIDO, and 12.5 shown with a comma and two decimals.
  f->popVerSaldoClick();
  EXPECT_EQ(titulo, QStringLiteral("JOCA"));
  EXPECT_EQ(saldo, QStringLiteral("12,50"));
}

// Appending a sale opens the card window. The typed code finds partner 3 through CODRUDUDO, and
// only the OK button also brings the negotiation type from RUDUDOTNS.
TEST_P(HeaderDialogsEntradas, ConvenioPreencheParceiroETipoDeNegociacao) {
  ParamInteiro(QStringLiteral("RUDUDOTNS"), 5);
  TOP(10, QStringLiteral("P"));
  Parceiro(1);
  Parceiro(3, {{"CODRUDUDO", "12345678901234567"}});
  Nota(100, 10, QStringLiteral("P"));
  auto f = Cria('P');
  f->AbrirNota(100, QLatin1Char('P'));

  struct Caso {
    const char* nome;
    bool aPrazo;
    QVariant tipVenda;
  } casos[] = {{"venda a prazo", true, 5}, {"outras", false, QVariant()}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Armed before Append, because Append does not return until the window it shows has been
    // closed.
    NaProximaJanela<TfrmConvenioRududo>([&](TfrmConvenioRududo& d) {
      d.edtCodigo->setText(QStringLiteral("12345678901234567"));
      (c.aPrazo ? d.btnOK : d.btnSemConvenio)->click();
    });
    f->queTGFCAB->Append();
    EXPECT_EQ(f->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 3);
    const QVariant tipVenda = f->queTGFCAB->FieldByName(QStringLiteral("CODTIPVENDA")).Value();
    // A null expectation means only "not the type from RUDUDOTNS"; whatever default the new note
    // gets is left open.
    if (c.tipVenda.isNull())
      EXPECT_NE(tipVenda.toInt(), 5);
    else
      EXPECT_EQ(tipVenda.toInt(), 5);
    // Leaves insert mode, so the next round's Append starts a new record and shows the window
    // again.
    f->queTGFCAB->Cancel();
  }

  // Cancelled: the partner stays empty.
  NaProximaJanela<TfrmConvenioRududo>([](TfrmConvenioRududo& d) { d.reject(); });
  f->queTGFCAB->Append();
  EXPECT_NE(f->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 3);
  f->queTGFCAB->Cancel();
}

DV_DB_TEST_SUITE(HeaderDialogsEntradas);

}  // namespace resumo_dialogos_test
