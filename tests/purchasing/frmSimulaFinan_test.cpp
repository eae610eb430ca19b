// The financing simulation: the instalments of a coefficient table, the
// option closest to a wanted instalment, the reverse calculation, and the
// financing of a note stored, locked, and deleted by a finance manager
// (both engines); the price query opens it on the price row's price.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <thread>

#include "base/servicos/IFrmSimulaFinan.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "commercial/purchasing/frmConsPreEst.h"
#include "commercial/purchasing/frmSimulaFinan.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmEst.h"
#include "platform/db/Dialect.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace {
namespace frmSimulaFinan_test {

using num::Decimal;
using simulaFinan::TCoeficiente;

// Takes point-decimal text, so a coefficient such as 0.102907 never passes through a double. The
// parse result is dereferenced unchecked, so the literal must be a valid number.
Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// The same fees that SetUp stores for table 1, so the figures worked out for the rules also hold
// for the dialog tests. A change on one side needs the same change on the other.
simulaFinan::TTabela Tabela() {
  simulaFinan::TTabela t;
  t.CodTcf = 1;
  t.VlrTac = D("50");
  t.VlrSeg = D("10");
  t.VlrBol = D("2.5");
  return t;
}

TEST(SimulaFinanRegras, InstalmentsOfTheTable) {
  // The fees are financed with the amount: (800 + 50 + 10) x 0.10 = 86. The 2.50 of VlrBol is
  // added to each instalment afterwards, giving 88.50, and 12 x 88.50 = 1062.
  const simulaFinan::TOpcao o = simulaFinan::Opcao(D("800"), Tabela(), {12, D("0.10")});
  EXPECT_EQ(o.VlrParcela, D("86"));
  EXPECT_EQ(o.VlrComBol, D("88.5"));
  EXPECT_EQ(o.VlrPrazo, D("1062"));
}

// The option closest to the wanted instalment is chosen and the list sorted
// by instalment; of two equally close, the first in the table's order.
TEST(SimulaFinanRegras, ClosestToTheWantedInstalment) {
  const struct {
    // With 800 financed, 0.102907 gives 860 x 0.102907 = 88.50002, which is 88.50 in cents and
    // 91.00 with VlrBol. The distances in the cases are measured on the instalment that includes
    // VlrBol. A wanted value of 0 means no choice: the chosen count stays 0 and nothing is sorted.
    const char* nome;
    QList<TCoeficiente> coefs;
    const char* pretendida;
    int escolhida;
    QList<int> ordem;
  } casos[] = {
      {"closer", {{10, D("0.102907")}, {12, D("0.10")}}, "90", 10, {12, 10}},  // 91.00 and 88.50: 1.00 < 1.50
      {"tie", {{12, D("0.10")}, {10, D("0.102907")}}, "89.75", 12, {12, 10}},  // 1.25 each: the first returned
      {"no wish", {{10, D("0.102907")}, {12, D("0.10")}}, "0", 0, {10, 12}},    // the table's order
  };
  for (const auto& c : casos) {
    const simulaFinan::TCalculo r = simulaFinan::Calcula(D("800"), Tabela(), c.coefs, D(c.pretendida));
    EXPECT_EQ(r.QtdEscolhida, c.escolhida) << c.nome;
    QList<int> ordem;
    for (const auto& o : r.Opcoes) ordem << o.QtdParcelas;
    EXPECT_EQ(ordem, c.ordem) << c.nome;
  }
}

TEST(SimulaFinanRegras, ReverseAndZeroCoefficients) {
  // The instalment is undone step by step: 88.50 - 2.50 = 86, 86 / 0.10 = 860, less the fees of 50
  // and 10 leaves 800. The down payment of 200 is then added to reach the total of 1000.
  const simulaFinan::TReverso r = simulaFinan::Reverso(D("88.5"), D("200"), Tabela(), {12, D("0.10")});
  EXPECT_EQ(r.Financiado, D("800"));
  EXPECT_EQ(r.Total, D("1000"));
  EXPECT_EQ(r.Opcao.VlrParcela, D("86"));
  EXPECT_EQ(r.Opcao.VlrPrazo, D("1062"));
  // A coefficient of 0 or less is refused, never divided by.
  for (const char* coef : {"0", "-0.1"}) {
    EXPECT_EQ(dvtest::MensagemDe([&] { simulaFinan::Reverso(D("88.5"), D("0"), Tabela(), {12, D(coef)}); }),
              QStringLiteral("O coeficiente de 12 parcelas da financeira deve ser maior que zero."));
    // The direct calculation multiplies by the coefficient, yet it must refuse the same values as
    // the reverse one.
    EXPECT_ANY_THROW(simulaFinan::Calcula(D("800"), Tabela(), {{12, D(coef)}}, D("0")));
  }
}

// Fixture for the dialog tests, run once per database engine. It works on the data module and
// connection inherited from DmTSITest, and adds the coefficient tables that the dialog offers.
class SimulaFinan : public DmTSITest {
 protected:
  // The base set-up comes first because the inserts go through dm->dba.
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFTCF (CODTCF, NOMETAB, VLRTAC, VLRBOL, VLRSEG, TAXAJUR, ATIVO)"
         " VALUES (1, 'FINANCEIRA UM', 50, 2.5, 10, 2.99, 'S')");
    // The inactive table exists only to be left out of the dialog's list.
    Exec("INSERT INTO TGFTCF (CODTCF, NOMETAB, VLRTAC, VLRBOL, VLRSEG, TAXAJUR, ATIVO)"
         " VALUES (2, 'INATIVA', 0, 0, 0, 0, 'N')");
    // A grace period of 30 days has two counts, 12 and 10, and 60 days has one. A search by wanted
    // instalment at 30 therefore finds two options, while 45 days finds none. Changing these rows
    // changes the record counts expected below.
    Exec("INSERT INTO TGFICF (CODTCF, CARENCIA, QTDPARCELAS, COEFICIENTE) VALUES (1, 30, 12, 0.10)");
    Exec("INSERT INTO TGFICF (CODTCF, CARENCIA, QTDPARCELAS, COEFICIENTE) VALUES (1, 30, 10, 0.102907)");
    Exec("INSERT INTO TGFICF (CODTCF, CARENCIA, QTDPARCELAS, COEFICIENTE) VALUES (1, 60, 12, 0.11)");
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  // Stores a note header with negotiation type 5. The dialog is given its type separately through
  // Dialogo, so a test can open the same note with type 0. The parameter D is bound once and used
  // for both dates.
  void Nota(int nunota) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODTIPVENDA,"
                                   " DHTIPVENDA) VALUES (:N, 1, 10, :D, 'V', 5, :D)"),
                    {{QStringLiteral("N"), {nunota}}, {QStringLiteral("D"), {dh_, db::FieldType::DateTime}}});
  }
  // Opens the dialog the way a caller does: the public fields are filled first and
  // CarregaFinanciamento runs last, since the title, the table and the locks checked afterwards
  // depend on them. The dialog is never shown, and the caller owns it.
  std::unique_ptr<compras::TfrmSimulaFinan> Dialogo(qint64 nuNota, int codTipVenda, double total) {
    auto d = std::make_unique<compras::TfrmSimulaFinan>();
    d->NUNOTA = nuNota;
    d->CODTIPVENDA = codTipVenda;
    d->DHTIPVENDA = os::FromQDateTime(dh_);
    d->ValorTotal = Decimal::De(total);
    d->CarregaFinanciamento();
    return d;
  }
  // Overwrites every input, so one dialog can be reused for several cases without values left over
  // from the last one. Amounts are typed with a decimal comma, as in 88,50.
  static void Preenche(compras::TfrmSimulaFinan& d, int codTcf, const char* entrada, const char* carencia,
                       const char* qtd, const char* pretendida) {
    // A code that is not in the list makes findData return -1, which leaves the combo box without
    // a selection.
    d.looFinanceira->setCurrentIndex(d.looFinanceira->findData(codTcf));
    d.ediVlrEntrada->setText(QLatin1String(entrada));
    // Setting text from code does not raise Qt's signals for user editing, so the financed amount
    // is recalculated explicitly.
    d.AtualizaFinanciado();
    d.ediCarencia->setText(QLatin1String(carencia));
    d.ediQtdParcelas->setText(QLatin1String(qtd));
    d.ediVlrParcela->setText(QLatin1String(pretendida));
  }
  // Reads the field as the user sees it, so the expected texts include the thousands point and the
  // decimal comma.
  static QString T(db::DataSet& ds, const char* campo) { return ds.FieldByName(QLatin1String(campo)).DisplayText(); }
  // One fixed moment serves the note, the negotiation type version and the dialog. The version is
  // looked up by type and date, so these must stay equal.
  const QDateTime dh_{QDate(2024, 1, 1), QTime(0, 0)};
};

TEST_P(SimulaFinan, SimulationOfATotal) {
  // Note 0 means a plain simulation: there is nothing to store the result in, so the confirm
  // button stays hidden.
  auto d = Dialogo(0, 0, 1000);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Simulação de Financiamento"));
  // isVisible would be false for any child of a dialog that was never shown; isVisibleTo tells
  // whether the button itself was hidden.
  EXPECT_FALSE(d->btnConfirmar->isVisibleTo(d.get()));
  EXPECT_EQ(d->looFinanceira->count(), 2);  // blank and the active table
  EXPECT_EQ(d->ediVlrTotal->text(), QStringLiteral("1.000,00"));

  // The refusals, each with its focus.
  const struct {
    // Each case departs from the valid input 200 / 30 / 12 in one respect. In the third, a down
    // payment of 1000 on a total of 1000 leaves 0 to finance.
    int codTcf;
    const char *entrada, *carencia, *qtd, *pretendida, *mensagem;
  } recusas[] = {
      {0, "200", "30", "12", "", "Informe a financeira."},
      {1, "200", "0", "12", "", "Informe a quantidade de dias de carência."},
      {1, "1000", "30", "12", "", "Valor Financiado não pode ser menor ou igual a zero."},
      {1, "200", "30", "", "", "Informe a quantidade de parcelas ou\r\no valor pretendido para a parcela."},
      {1, "200", "30", "12", "90",
       "Informe somente um dos dois: quantidade de parcelas ou\r\no valor pretendido para a parcela."},
      {1, "200", "45", "12", "", "Não existe um índice cadastrado que atenda estes valores."},
  };
  for (const auto& r : recusas) {
    Preenche(*d, r.codTcf, r.entrada, r.carencia, r.qtd, r.pretendida);
    EXPECT_EQ(dvtest::MensagemDe([&] { d->btnCalcularClick(); }), QString::fromUtf8(r.mensagem)) << r.mensagem;
  }

  Preenche(*d, 1, "200", "30", "12", "");
  EXPECT_EQ(d->ediVlrFinanciado->text(), QStringLiteral("800,00"));
  EXPECT_EQ(d->ediVlrBol->text(), QStringLiteral("2,50"));
  d->btnCalcularClick();
  // An assertion rather than an expectation, because the checks after it read the current record.
  ASSERT_EQ(d->RxItens->RecordCount(), 1);
  EXPECT_EQ(T(*d->RxItens, "VLRPARCELA"), QStringLiteral("86,00"));
  EXPECT_EQ(T(*d->RxItens, "VLRCOMBOL"), QStringLiteral("88,50"));
  EXPECT_EQ(T(*d->RxItens, "VLRPRAZO"), QStringLiteral("1.062,00"));
  EXPECT_TRUE(d->btnConfirmar->isEnabled());

  // Every count, the closest to 90,00 chosen.
  Preenche(*d, 1, "200", "30", "", "90");
  d->btnCalcularClick();
  EXPECT_EQ(d->RxItens->RecordCount(), 2);
  // The list is sorted by instalment, so 12 (88.50) comes before 10 (91.00). Reading 10 here shows
  // that the cursor was moved to the chosen option and not left on the first row.
  EXPECT_EQ(d->RxItens->FieldByName(QStringLiteral("QTDPARCELAS")).AsInteger(), 10);
  dvtest::Foto(*d, "simulacao_financiamento.png");

  // Backwards from 88,50 in 12.
  Preenche(*d, 1, "200", "30", "12", "88,50");
  d->btnReversoClick();
  EXPECT_EQ(d->ediVlrFinanciado->text(), QStringLiteral("800,00"));
  EXPECT_EQ(d->ediVlrTotal->text(), QStringLiteral("1.000,00"));
  Preenche(*d, 1, "200", "30", "", "88,50");
  // The direct calculation accepts a wanted instalment without a count, but the reverse one needs
  // the count to pick a single coefficient.
  EXPECT_EQ(dvtest::MensagemDe([&] { d->btnReversoClick(); }), QStringLiteral("Informe a quantidade de parcelas"));
}

// A note's financing: confirmed into TGFMFO, shown locked when opened again,
// deleted only by a finance manager; "&Sair" answers OK after a deletion.
TEST_P(SimulaFinan, FinancingOfANote) {
  Nota(7);
  auto d = Dialogo(7, 0, 1000);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Cálculo de Financiamento"));
  EXPECT_TRUE(d->btnExcluir->isHidden());
  Preenche(*d, 1, "200", "30", "12", "");
  d->btnCalcularClick();
  d->btnConfirmarClick();
  EXPECT_EQ(d->result(), ui::mrOk);
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_EQ(script.script.shown.back().text, QStringLiteral("Financiamento gerado com sucesso."));
  db::Query mfo(nullptr, &dm->dba);
  mfo.SQL = {QStringLiteral("SELECT VLRFINANCIADO, VLRENTRADA, QTDPARCELAS, COEFICIENTE, CARENCIA, CODTCF, VLRTAC,"
                            " VLRSEG, VLRBOL FROM TGFMFO WHERE NUNOTA = 7")};
  mfo.Open();
  ASSERT_FALSE(mfo.Eof());
  QList<double> valores;
  // Fields are read by position, so the expected list must follow the column order of the SELECT.
  for (int i = 0; i < 9; ++i) valores << mfo.Fields(i).AsFloat();
  EXPECT_EQ(valores, (QList<double>{800, 200, 12, 0.1, 30, 1, 50, 10, 2.5}));

  // A second dialog on the same note has to rebuild everything from the stored row, since nothing
  // is typed or calculated in it.
  d = Dialogo(7, 0, 1000);
  EXPECT_FALSE(d->btnExcluir->isHidden());
  EXPECT_FALSE(d->btnCalcular->isEnabled());
  EXPECT_FALSE(d->ediVlrEntrada->isEnabled());
  EXPECT_EQ(d->ediVlrTotal->text(), QStringLiteral("1.000,00"));
  EXPECT_EQ(T(*d->RxItens, "VLRCOMBOL"), QStringLiteral("88,50"));
  // The same open dialog is refused and then allowed, so the manager flag must be read at the
  // click and not when the dialog loads.
  dm->GerenteFinanceiro = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { d->btnExcluirClick(); }),
            QStringLiteral("Somente o gerente do financeiro pode excluir um financiamento."));
  dm->GerenteFinanceiro = true;
  d->btnExcluirClick();
  EXPECT_TRUE(d->FinanciamentoExcluido());
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFMFO")).toInt(), 0);
  EXPECT_TRUE(d->btnCalcular->isEnabled());
  EXPECT_TRUE(d->btnExcluir->isHidden());
  d->btnSairClick();
  EXPECT_EQ(d->result(), ui::mrOk);
  // Control case: leaving without having deleted anything answers Cancel, so the OK above comes
  // from the deletion and not from the button.
  d = Dialogo(7, 0, 1000);
  d->btnSairClick();
  EXPECT_EQ(d->result(), ui::mrCancel);
}

// A negotiation type version naming a table imposes it: neither the company
// nor the total can be changed.
TEST_P(SimulaFinan, NegotiationTypeImposesItsTable) {
  // The version carries the same date that Dialogo passes, and names table 1.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, CODTCF) VALUES (5, :D, 1)"),
                  {{QStringLiteral("D"), {dh_, db::FieldType::DateTime}}});
  Nota(8);
  auto d = Dialogo(8, 5, 500);
  EXPECT_EQ(d->looFinanceira->currentData().toInt(), 1);
  EXPECT_FALSE(d->looFinanceira->isEnabled());
  EXPECT_FALSE(d->ediVlrTotal->isEnabled());
  EXPECT_EQ(d->ediVlrTac->text(), QStringLiteral("50,00"));
  // Same note, but opened with type 0: the table is free again, although the note's own row has
  // type 5. What counts is the type given to the dialog.
  auto livre = Dialogo(8, 0, 500);
  EXPECT_TRUE(livre->looFinanceira->isEnabled());
}

// Two users confirm the financing of one note at once: the second waits for
// the note the first one holds, then finds its row and updates it (no second
// row, no key violation).
TEST_P(SimulaFinan, TwoUsersConfirmOneNote) {
  Nota(9);
  auto d = Dialogo(9, 0, 1000);
  Preenche(*d, 1, "200", "30", "12", "");
  d->btnCalcularClick();
  // Copied before the thread starts, so the thread needs nothing from the fixture's connection.
  const db::ConnectionParams params = fresh_->Params();
  // Progress of the other session: 0 not ready, 1 note locked and row inserted, 2 about to commit,
  // -1 failed.
  std::atomic<int> passo{0};
  std::thread t([&] {
    try {
      // A connection belongs to the thread that opens it.
      auto outra = std::make_unique<db::Connection>(QStringLiteral("OUTRA"));
      outra->Open(params);
      const db::TransactionTicket seu = outra->StartTransaction();
      // Holds the note's row with the engine's own lock clause until the commit; this is the row
      // the confirmation has to wait for.
      outra->SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = 9") + outra->GetDialect().RowLockSql());
      // Values of 1 cannot be mistaken for the 800 that the confirmation writes later.
      outra->ExecSQL(QStringLiteral("INSERT INTO TGFMFO (NUNOTA, VLRFINANCIADO, VLRENTRADA, QTDPARCELAS) VALUES (9, 1, 1, 1)"));
      passo = 1;
      // Gives the main thread time to reach the lock. A confirmation that did not wait would
      // return during this pause and find passo still at 1.
      QThread::msleep(400);
      // Set before the commit: the waiting session cannot go on earlier.
      passo = 2;
      outra->Commit(seu);
    } catch (...) {
      // An exception leaving a thread function would end the whole program. The value -1 also
      // releases the loop that waits for a nonzero step.
      passo = -1;
    }
  });
  while (passo.load() == 0) QThread::msleep(5);
  d->btnConfirmarClick();
  // Must be read before the join; afterwards the other session has finished, and the value would
  // say nothing about waiting.
  const int depois = passo.load();
  t.join();
  EXPECT_EQ(depois, 2);  // this confirmation waited for the other one's commit
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFMFO WHERE NUNOTA = 9")).toInt(), 1);
  // 800 instead of 1 shows that the other session's row was updated, not merely left in place.
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue(QStringLiteral("SELECT VLRFINANCIADO FROM TGFMFO WHERE NUNOTA = 9")).toDouble(),
                   800.0);
}

// Runs each TEST_P of the fixture once per engine returned by TestEngines. The SimulaFinanRegras
// tests use no database and run once.
INSTANTIATE_TEST_SUITE_P(Motores, SimulaFinan, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace frmSimulaFinan_test
}  // namespace
