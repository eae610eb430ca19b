// The financial movement window's popup menu driven offscreen: the entries'
// enabled state, duplicate, the selection handed to the automatic
// write-off, the collector, the extra columns of the selected titles, the
// budget approvals, the currency rule of the selection and the two
// commission receipts against golden files.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "base/report/qrPrev.h"
#include "tests/support/Modal.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/DBInsp.h"
#include "base/servicos/IExtenso.h"
#include "base/servicos/IFrmCmc7.h"
#include "base/security/metdreal.h"
#include "finance/collection/forms/frmCmc7.h"
#include "finance/frmConsultaReneg.h"
#include "finance/titles/filCamposAdicAltSel.h"
#include "finance/titles/frmMovFinFilho.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Fotos.h"

namespace {

// What the automatic write-off received.
struct Recebido {
  QVariantList nufins;
  bool receitas = false, despesas = false;
  int vezes = 0;
};
Recebido recebido;

}  // namespace

namespace movimento_popup {

// Stands in for the automatic write-off window of other work.
class TfrmBaixaAut : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  // Q_INVOKABLE puts the method in the meta-object, so it can be called by name on a plain QWidget
  // pointer; a changed name or parameter type would break such a call.
  Q_INVOKABLE void CarregaTitulosSelecionados(const QVariantList& nufins, bool receitas, bool despesas) {
    recebido.nufins = nufins;
    recebido.receitas = receitas;
    recebido.despesas = despesas;
    ++recebido.vezes;
  }
};

// Stand in for the cheque return and the transfers list of other work.
class TfilDevolucaoCheque : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  Q_INVOKABLE void ExibeDevolucaoIndividual(qint64 nuBco, qint64 nuFin, const QString& valor) {
    // The order is bank movement, title, value, and BandaEJanelasDeOutros compares the list
    // element by element in that order.
    recebido.nufins = {nuBco, nuFin, valor};
    ++recebido.vezes;
  }
};

class TfilTransfCheques : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  Q_INVOKABLE void ExibeTransferencias(qint64 nuFin) {
    recebido.nufins = {nuFin};
    ++recebido.vezes;
  }
};

}  // namespace movimento_popup

using movimento_popup::TfilDevolucaoCheque;
using movimento_popup::TfilTransfCheques;
using movimento_popup::TfrmBaixaAut;

namespace {

// The cheque band dialog answered without a person.
class BandaLida : public TfrmCmc7 {
 public:
  using TfrmCmc7::TfrmCmc7;
  // Static, because the dialog is created by the registered factory and the test never holds the
  // instance; the values stay readable after LeCMC7 returns.
  static inline QDate dataVista;
  static inline qint64 parceiroVisto = 0;
  bool Executa() override {
    // DataPadrao and CodParc have to be set by the caller before Executa; copying them here is how
    // the test sees what was offered.
    dataVista = DataPadrao;
    parceiroVisto = CodParc;
    // Accepts at once with a fixed band, so the caller goes on to store it as if it had been read.
    Banda = QStringLiteral("<34100010<0180001235>123456789012:");
    return true;
  }
};

// Fixture of all the tests below: SetUp writes the base records, Titulo adds titles, Abre opens
// the window and loads them, and Vai or Seleciona puts the cursor or the selection in place before
// an entry is run. The titles must be inserted before Abre, or the list has to be reloaded with
// btnAplicarClick.
class MovementPopup : public DmTSITest {
 protected:
  void SetUp() override {
    // The base class comes first, since the inserts below go through dm.
    DmTSITest::SetUp();
    recebido = {};
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, ATIVO, CGC_CPF) VALUES (5, 'CLIENTE', 'CLIENTE SA', 'S', '12345678909')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, ATIVO, CGC_CPF) VALUES (8, 'CORRETOR', 'CORRETOR LTDA', 'S', '98765432100')");
    // The operation type is keyed with its DHALTER; Titulo writes the same code 100 and the same
    // timestamp as DHTIPOPER, so the two must be changed together.
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, VALNUM) VALUES (100, '2020-01-01 00:00:00', 'I', 'FIN', 'N')");
    dm->SalvarConfiguracao(0, QStringLiteral("FinMov"), {QStringLiteral("TipoVencto=3")});
    // The write-off window is there: the button, and with it the selection,
    // is enabled.
    ui::RegistraClasse(QStringLiteral("TfrmBaixa"), [](QWidget* p) -> QWidget* { return new QDialog(p); });
  }
  void TearDown() override {
    // The window goes before the base TearDown, while dm and its database are still there for its
    // datasets.
    janela.reset();
    ui::RemoveClasse(QStringLiteral("TfrmBaixa"));
    // SelecaoParaBaixaAutomatica registers this class and does not remove it; left in the
    // registry, it would enable the automatic write-off in later tests.
    ui::RemoveClasse(TfrmMovFinFilho::ClasseBaixaAut());
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  QVariant Valor(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)); }
  // Inserts a title of 100.00 for partner 5, due on 2026-03-10; baixado fills DHBAIXA with
  // 2026-03-05. Extra columns come as two matching lists, each starting with its own comma: ",
  // CODMOEDA, NURENEG" with ", 2, 7" ends the statement in "NULL, 2, 7)".
  void Titulo(qint64 nuFin, int recDesp, const char* extras = "", const char* valores = "", bool baixado = false) {
    // Each arg call replaces the lowest numbered marker left, not the first in the text: nuFin
    // goes to %1, extras to %2, recDesp to %3, and the last call fills %4 and %5. The calls must
    // keep that order.
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, ORIGEM, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
                        " CODTIPOPER, DHTIPOPER, DHBAIXA%2) VALUES (%1, 1, %3, 'N', 'F', 5, '2026-03-01', '2026-03-10',"
                        " '2026-03-01 00:00:00', 100, 100, '2020-01-01 00:00:00', %4%5)")
             .arg(nuFin)
             .arg(QString::fromUtf8(extras))
             .arg(recDesp)
             .arg(baixado ? QStringLiteral("'2026-03-05 10:00:00'") : QStringLiteral("NULL"), QString::fromUtf8(valores)));
  }
  TfrmMovFinFilho& Abre() {
    // A second Abre in the same test destroys the previous window, so references returned earlier
    // must not be used after it.
    janela = std::make_unique<TfrmMovFin>();
    TfrmMovFinFilho& j = *janela->Filho;
    // Written-off titles have to be listed too: several tests move to one with Vai and assert that
    // it was found.
    j.chkBaixados->setChecked(true);
    j.chkProvisao->setChecked(true);
    // The whole of 2026 covers the negotiation, due and write-off dates that Titulo writes, so no
    // title drops out whichever of them the period is applied to.
    j.calInicio->setText(QStringLiteral("01/01/2026"));
    j.calTermino->setText(QStringLiteral("31/12/2026"));
    j.btnAplicarClick();
    return j;
  }
  // Moves the cursor and refreshes the button and the menu by hand, so the checks need no event
  // loop. The refresh runs even when the title is not found; the tests assert the returned value
  // before trusting the cursor.
  bool Vai(TfrmMovFinFilho& j, qint64 nuFin) {
    const bool achou = j.dsetSingle->Locate(QStringLiteral("NUFIN"), {nuFin});
    // The button comes before the menu because the selection entries depend on its state.
    j.AtualizaBotaoBaixa();
    j.AtualizaMenu();
    return achou;
  }
  // Turns on one of the two selection modes and selects the rows of the given titles. A number
  // that is not in the list is skipped without an error, and an empty list only turns the mode on.
  void Seleciona(TfrmMovFinFilho& j, QAction* selecao, std::initializer_list<qint64> nufins) {
    // On an open title: the write-off button on.
    j.dsetSingle->Locate(QStringLiteral("NUFIN"), {10});
    j.AtualizaBotaoBaixa();
    // setChecked does not emit triggered, so the click handler is called by hand next; its second
    // argument is the opposite selection entry.
    selecao->setChecked(true);
    j.popSelecaoClick(selecao, selecao == j.popSelecaoBaixa ? j.popSelecaoAdicionais : j.popSelecaoBaixa);
    // The rows are matched by value, taking row r of the grid's model as row r of the dataset;
    // Select without Clear adds each match to those already selected.
    const int campo = j.dsetSingle->FieldByName(QStringLiteral("NUFIN")).Index();
    for (qint64 n : nufins)
      for (int r = 0; r < j.gri1->model()->rowCount(); ++r)
        if (j.dsetSingle->ValueAt(r, campo).toLongLong() == n)
          j.gri1->selectionModel()->select(j.gri1->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Text of the last message shown, or an empty string when there was none, since Last needs at
  // least one entry.
  QString Ultima() const { return script.script.shown.empty() ? QString() : script.script.Last().text; }
  std::unique_ptr<TfrmMovFin> janela;
};

// Each title is built to switch on certain entries: 1 has a partner apportionment and a budget
// approval, 2 a bank movement that accepts returns and a transfer, 3 a movement that refuses them,
// 4 a currency and a renegotiation.
TEST_P(MovementPopup, EntradasHabilitadasPeloTitulo) {
  Exec("INSERT INTO TGFHBC (CODLANC, DESCRLANCBCO, ACEITADEV) VALUES (50, 'DEPOSITO', 'S')");
  Exec("INSERT INTO TGFHBC (CODLANC, DESCRLANCBCO, ACEITADEV) VALUES (51, 'OUTRO', 'N')");
  Exec("INSERT INTO TGFMBC (NUBCO, CODLANC, CODCTABCOINT, DTLANC, VLRLANC, RECDESP) VALUES (900, 50, 1, '2026-03-05', 100, 1)");
  Exec("INSERT INTO TGFMBC (NUBCO, CODLANC, CODCTABCOINT, DTLANC, VLRLANC, RECDESP) VALUES (901, 51, 1, '2026-03-05', 100, 1)");
  Titulo(1, 1);
  Titulo(2, 1, ", NUBCO, NUDEV", ", 900, 0", true);
  Titulo(3, 1, ", NUBCO, NUDEV", ", 901, 0", true);
  Titulo(4, 1, ", CODMOEDA, NURENEG", ", 2, 7");
  Exec("INSERT INTO TGFRAP (NURATEIO, NUFIN, RECDESP, TIPO) VALUES (1, 1, -1, 'R')");
  Exec("INSERT INTO TGFTRC (NUFIN, NUBCOORIG, NUBCODEST) VALUES (2, 900, 901)");
  Exec("INSERT INTO TGMTRA (NUMTRANSF, SEQUENCIA, NUFIN) VALUES (1, 1, 1)");
  Exec("INSERT INTO TGMTRA (NUMTRANSF, SEQUENCIA, NUFIN) VALUES (1, 2, 2)");
  Exec("UPDATE TSIUSU SET EXCLIBORC = 'S'");
  // Plain dialogs are enough here, because only the presence of the class matters for the enabled
  // state and these entries are never clicked.
  ui::RegistraClasse(TfrmMovFinFilho::ClasseDevCheque(), [](QWidget* p) -> QWidget* { return new QDialog(p); });
  ui::RegistraClasse(TfrmMovFinFilho::ClasseTransfCheques(), [](QWidget* p) -> QWidget* { return new QDialog(p); });
  TfrmMovFinFilho& j = Abre();
  // Set straight on the form, which has already been built; the entry also depends on the title,
  // as the cases show.
  j.ExcluiLibOrc = true;
  // One row per title and right: the first two columns are the input, the rest the expected state
  // of each entry. Title 2 appears twice, and only the cheque return changes when the special
  // right is taken away.
  const struct {
    qint64 nuFin;
    bool especiais;
    bool dev, transf, rateio, cotacao, excluiLib;
  } casos[] = {
      {1, true, false, false, true, false, true},
      {2, true, true, true, false, false, false},  // written off: its approvals stay
      {2, false, false, true, false, false, false},  // a cheque return needs the special right
      {3, true, false, false, false, false, false},  // the bank history refuses returns
      {4, true, false, false, false, true, false},
  };
  for (const auto& c : casos) {
    j.SetPodeEspeciais(c.especiais);
    ASSERT_TRUE(Vai(j, c.nuFin));
    // Names the failing case in the output, since all the rows share the same expectations.
    const QString caso = QStringLiteral("NUFIN %1 especiais %2").arg(c.nuFin).arg(c.especiais);
    EXPECT_EQ(j.popDevCheque->isEnabled(), c.dev) << caso.toStdString();
    EXPECT_EQ(j.popTransfCheques->isEnabled(), c.transf) << caso.toStdString();
    EXPECT_EQ(j.popRateioParceiros->isEnabled(), c.rateio) << caso.toStdString();
    EXPECT_EQ(j.popCotacoes->isEnabled(), c.cotacao) << caso.toStdString();
    EXPECT_EQ(j.popExcluiLibOrc->isEnabled(), c.excluiLib) << caso.toStdString();
    EXPECT_TRUE(j.popDuplicar->isEnabled());
    // No rows are selected and no automatic write-off window is registered, so this stays off in
    // each case.
    EXPECT_FALSE(j.popBaixaAutomatica->isEnabled());
  }
  EXPECT_TRUE(j.popExcluiLibOrc->isVisible());
  // The entries of another work's window stay off until it is there.
  ui::RemoveClasse(TfrmMovFinFilho::ClasseDevCheque());
  ui::RemoveClasse(TfrmMovFinFilho::ClasseTransfCheques());
  ASSERT_TRUE(Vai(j, 2));
  EXPECT_FALSE(j.popDevCheque->isEnabled());
  EXPECT_FALSE(j.popTransfCheques->isEnabled());
  // The renegotiation is shown only where its window is registered.
  ASSERT_TRUE(Vai(j, 4));
  EXPECT_FALSE(j.popRenegociacao->isEnabled());
  RegistraConsultaReneg();
  // The cursor has not moved since the check above, so the menu must be refreshed for the new
  // registration to show.
  j.AtualizaMenu();
  EXPECT_TRUE(j.popRenegociacao->isEnabled());
  ASSERT_TRUE(Vai(j, 1));
  EXPECT_FALSE(j.popRenegociacao->isEnabled());
  // An empty registration undoes RegistraConsultaReneg, so the window is not left available to
  // later tests.
  RegistroConsultaReneg::Registra({});
  // Removing the budget approvals of the open title.
  ASSERT_TRUE(Vai(j, 1));
  // trigger does nothing on a disabled action, so the message that follows also proves the entry
  // was enabled.
  j.popExcluiLibOrc->trigger();
  EXPECT_EQ(Ultima(), QStringLiteral("1 Liberações/Negações excluídas."));
  // Two approvals were inserted, one for title 1 and one for title 2; the one that remains is
  // title 2's.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGMTRA").toInt(), 1);
  EXPECT_FALSE(dm->dba.InTransaction());
  // The two selections exclude each other.
  Seleciona(j, j.popSelecaoBaixa, {});
  j.AtualizaMenu();
  EXPECT_FALSE(j.popSelecaoAdicionais->isEnabled());
}

TEST_P(MovementPopup, Duplicar) {
  // The source carries an invoice, a bank movement, a write-off, an authorisation, a renegotiation
  // and released interest, so that each of these can be seen to be left out of the copy.
  Titulo(1, 1, ", NUNOTA, NUBCO, VLRBAIXA, AUTORIZADO, NURENEG, VLRJUROLIB", ", 77, 900, 100, 'S', 3, 5", true);
  Titulo(2, 1, ", DESDOBDUPL, NUMDUPL", ", 'ZZ', 1");
  TfrmMovFinFilho& j = Abre();
  ASSERT_TRUE(Vai(j, 2));
  EXPECT_EQ(dvtest::MensagemDe([&] { j.mnuDuplicarClick(); }),
            QStringLiteral("Adiantamento/Empréstimo não pode ser Duplicado."));
  // The refusal must come before the insert starts, leaving the dataset as it was.
  EXPECT_EQ(j.dsetSingle->State(), db::DataSetState::Browse);
  ASSERT_TRUE(Vai(j, 1));
  j.mnuDuplicarClick();
  ASSERT_EQ(j.dsetSingle->State(), db::DataSetState::Insert);
  j.dsetSingle->Post();
  // Leaving out the two known titles makes the query reach the copy whatever number it received;
  // %1 takes the column to read.
  const QString novo = QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUFIN NOT IN (1, 2)");
  auto valor = [&](const char* c) { return dm->dba.SelectValue(novo.arg(QLatin1String(c))); };
  EXPECT_TRUE(valor("NUNOTA").isNull());
  EXPECT_TRUE(valor("DHBAIXA").isNull());
  EXPECT_TRUE(valor("NUBCO").isNull());
  EXPECT_TRUE(valor("NURENEG").isNull());
  EXPECT_EQ(valor("AUTORIZADO").toString(), QStringLiteral("N"));
  EXPECT_EQ(valor("ORIGEM").toString(), QStringLiteral("F"));
  EXPECT_DOUBLE_EQ(valor("VLRJUROLIB").toDouble(), 0);
  EXPECT_DOUBLE_EQ(valor("VLRDESDOB").toDouble(), 100);
  // The source was moved on 2026-03-01; the copy needs a date of its own, and the test only asks
  // that it differ.
  EXPECT_NE(valor("DHMOV").toDateTime().date(), QDate(2026, 3, 1));
  // Two sources and one copy: the refused duplicate stored nothing.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 3);
  // Hidden by PERDUPLFIN "N".
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('PERDUPLFIN', 0, 'L', 'N')");
  // The parameter is stored first and a new window opened after it; from here on j refers to a
  // destroyed form.
  TfrmMovFinFilho& k = Abre();
  k.AtualizaMenu();
  EXPECT_FALSE(k.popDuplicar->isVisible());
}

// The titles cover the filter of the write-off: 10 is an open receivable, 11 starts as
// provisional, 12 is a payable, 13 is already written off and 14 is in a foreign currency.
TEST_P(MovementPopup, SelecaoParaBaixaAutomatica) {
  Titulo(10, 1);
  Titulo(11, 1);
  Titulo(12, -1);
  Titulo(13, 1, "", "", true);
  Exec("UPDATE TGFFIN SET PROVISAO = 'S' WHERE NUFIN = 11");
  Titulo(14, 1, ", CODMOEDA", ", 3");
  TfrmMovFinFilho& j = Abre();
  ASSERT_TRUE(Vai(j, 10));
  ASSERT_TRUE(j.btnBaixa->isEnabled());
  // Only provisional or written-off titles: nothing to write off.
  Seleciona(j, j.popSelecaoBaixa, {11, 13});
  // The handler is called directly because the entry is still disabled without its window, and
  // trigger would do nothing.
  j.popBaixaAutomaticaClick();
  EXPECT_EQ(Ultima(), QStringLiteral("Nenhum título para baixar."));
  EXPECT_EQ(recebido.vezes, 0);
  // A title in a foreign currency never joins the selection.
  ASSERT_TRUE(j.dsetSingle->Locate(QStringLiteral("NUFIN"), {14}));
  EXPECT_EQ(dvtest::MensagemDe([&] { j.PodeSelecionarLinha(j.dsetSingle->CurrentRow()); }),
            QStringLiteral("Só é permitido selecionar financeiro com código moeda igual a ZERO."));
  // A Ctrl click on it in the grid is swallowed with the message.
  janela->resize(900, 500);
  janela->show();
  // The row is taken while the cursor is still on title 14, because the click needs the cell's
  // position in the grid.
  const int linha14 = j.dsetSingle->CurrentRow();
  const QRect celula = j.gri1->visualRect(j.gri1->model()->index(linha14, 1));
  QTest::mouseClick(j.gri1->viewport(), Qt::LeftButton, Qt::ControlModifier, celula.center());
  EXPECT_FALSE(j.gri1->selectionModel()->isRowSelected(linha14, {}));
  EXPECT_EQ(Ultima(), QStringLiteral("Só é permitido selecionar financeiro com código moeda igual a ZERO."));
  // Without the automatic write-off window the entry stays off.
  Exec("UPDATE TGFFIN SET PROVISAO = 'N' WHERE NUFIN = 11");
  // The update went straight to the database, so the list is reloaded for title 11 to count as no
  // longer provisional.
  j.btnAplicarClick();
  Seleciona(j, j.popSelecaoBaixa, {10, 11, 12, 13});
  j.AtualizaMenu();
  EXPECT_FALSE(j.popBaixaAutomatica->isEnabled());
  ui::RegistraClasse(TfrmMovFinFilho::ClasseBaixaAut(), [](QWidget* p) -> QWidget* { return new TfrmBaixaAut(p); });
  Vai(j, 10);
  Seleciona(j, j.popSelecaoBaixa, {10, 11, 12, 13});
  j.AtualizaMenu();
  ASSERT_TRUE(j.popBaixaAutomatica->isEnabled());
  j.popBaixaAutomatica->trigger();
  QList<qint64> lista;
  for (const QVariant& v : recebido.nufins) lista << v.toLongLong();
  // The order in which the titles are handed over is not part of the check. Of the four selected,
  // 13 is left out because it is already written off.
  std::sort(lista.begin(), lista.end());
  EXPECT_EQ(lista, (QList<qint64>{10, 11, 12}));
  // Both flags are on because the list mixes receivables (10 and 11) with a payable (12); the
  // second run, with 10 alone, leaves despesas off.
  EXPECT_TRUE(recebido.receitas);
  EXPECT_TRUE(recebido.despesas);
  // The handover closes the dataset, which is why the second run starts by applying the filter
  // again.
  EXPECT_FALSE(j.dsetSingle->Active());
  // A second run reuses the open window.
  j.btnAplicarClick();
  Seleciona(j, j.popSelecaoBaixa, {10});
  j.popBaixaAutomaticaClick();
  EXPECT_EQ(recebido.vezes, 2);
  // The braces build a list with the single element 10; QVariant compares integers by value, so
  // int against qint64 is still equal.
  EXPECT_EQ(recebido.nufins, (QVariantList{10}));
  EXPECT_FALSE(recebido.despesas);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TfrmBaixaAut*>(w)) delete w;
}

TEST_P(MovementPopup, BandaEJanelasDeOutros) {
  Exec("INSERT INTO TGFHBC (CODLANC, DESCRLANCBCO, ACEITADEV) VALUES (50, 'DEPOSITO', 'S')");
  Exec("INSERT INTO TGFMBC (NUBCO, CODLANC, CODCTABCOINT, DTLANC, VLRLANC, RECDESP) VALUES (900, 50, 1, '2026-03-05', 100, 1)");
  Exec("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, INFCMC7) VALUES (7, 'CHEQUE', 'S')");
  Titulo(1, 1, ", CODTIPTIT", ", 7");
  // Titles 2 and 3 have the same written-off value, 250; only the cheque value differs, 0 against
  // 300, which decides the value sent to the return.
  Titulo(2, 1, ", NUBCO, NUDEV, VLRBAIXA, VLRCHEQUE", ", 900, 0, 250, 0", true);
  Titulo(3, 1, ", NUBCO, NUDEV, VLRBAIXA, VLRCHEQUE", ", 900, 0, 250, 300", true);
  TfrmMovFinFilho& j = Abre();
  // The band goes to the title's CODBARRA; the date offered is DHBAIXA,
  // or DTVENC with CMC7DTCHEQUE 1.
  RegistroFrmCmc7::Registra([]() -> TfrmCmc7* { return new BandaLida(QCoreApplication::instance()); });
  ASSERT_TRUE(Vai(j, 1));
  ASSERT_TRUE(j.popCMC7->isEnabled());
  j.LeCMC7();
  EXPECT_EQ(Valor("SELECT CODBARRA FROM TGFFIN WHERE NUFIN = 1").toString(), QStringLiteral("<34100010<0180001235>123456789012:"));
  // Title 1 is open, so its DHBAIXA is null and the date offered is invalid.
  EXPECT_FALSE(BandaLida::dataVista.isValid());
  EXPECT_EQ(BandaLida::parceiroVisto, 5);
  EXPECT_TRUE(j.dsetSingle->FieldByName(QStringLiteral("DHBAIXA")).Visible);
  // Any existing row of the parameter is removed first, so the value inserted next is the only
  // one.
  Exec("DELETE FROM TSIPAR WHERE CHAVE = 'CMC7DTCHEQUE'");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('CMC7DTCHEQUE', 0, 'I', 1)");
  j.LeCMC7();
  // With the parameter at 1 the date comes from DTVENC, which Titulo sets to 2026-03-10.
  EXPECT_EQ(BandaLida::dataVista, QDate(2026, 3, 10));
  RegistroFrmCmc7::Registra({});
  // The cheque return receives the bank movement, the title and the
  // cheque's value (the written-off value when there is none).
  ui::RegistraClasse(TfrmMovFinFilho::ClasseDevCheque(), [](QWidget* p) -> QWidget* { return new TfilDevolucaoCheque(p); });
  ui::RegistraClasse(TfrmMovFinFilho::ClasseTransfCheques(), [](QWidget* p) -> QWidget* { return new TfilTransfCheques(p); });
  const struct {
    qint64 nuFin;
    const char* valor;
  } casos[] = {{2, "250.00"}, {3, "300.00"}};
  for (const auto& c : casos) {
    ASSERT_TRUE(Vai(j, c.nuFin));
    j.popDevChequeClick();
    // The value arrives as text with a decimal point and two places: title 2 sends "250.00" and
    // title 3 "300.00".
    EXPECT_EQ(recebido.nufins, (QVariantList{qint64(900), c.nuFin, QString::fromLatin1(c.valor)})) << c.nuFin;
  }
  EXPECT_EQ(recebido.vezes, 2);
  j.popTransfChequesClick();
  // The cursor is still on title 3, the last case of the loop.
  EXPECT_EQ(recebido.nufins, (QVariantList{qint64(3)}));
  ui::RemoveClasse(TfrmMovFinFilho::ClasseDevCheque());
  ui::RemoveClasse(TfrmMovFinFilho::ClasseTransfCheques());
}

// Title 1 carries an apportionment of 60 and 40 percent; title 2 has value 0 and 40.00 waiting for
// release.
TEST_P(MovementPopup, DuplicarComRateio) {
  Titulo(1, -1, ", RATEADO, VLRALIBERAR", ", 'S', 0");
  Titulo(2, -1, ", VLRALIBERAR", ", 40");
  Exec("UPDATE TGFFIN SET VLRDESDOB = 0 WHERE NUFIN = 2");
  Exec("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO) VALUES ('F', 1, 10, 20, 0, 60)");
  Exec("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO) VALUES ('F', 1, 11, 20, 0, 40)");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('ABRERATDUPFIN', 0, 'L', 'S')");
  TfrmMovFinFilho& j = Abre();
  // "Deseja copiar o rateio também?": No, then Yes.
  const struct {
    int resposta;
    int linhasCopiadas;
    const char* rateado;
  } casos[] = {{ui::mrNo, 0, "N"}, {ui::mrYes, 2, "S"}};
  for (const auto& c : casos) {
    ASSERT_TRUE(Vai(j, 1));
    // The answer is queued before the click, because the question is asked and answered inside
    // mnuDuplicarClick.
    script.script.Push(c.resposta);
    j.mnuDuplicarClick();
    EXPECT_EQ(Ultima(), QStringLiteral("Deseja copiar o rateio também?"));
    j.dsetSingle->Post();
    // The copy just posted is taken to be the title with the highest number.
    const qint64 novo = Valor("SELECT MAX(NUFIN) FROM TGFFIN").toLongLong();
    EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE NUFIN = %1").arg(novo)).toInt(),
              c.linhasCopiadas);
    // RATEADO must agree with the rows copied: answering No gives "N" and no rows, although the
    // source has "S" and two.
    EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT RATEADO FROM TGFFIN WHERE NUFIN = %1").arg(novo)).toString(),
              QLatin1String(c.rateado));
    j.btnAplicarClick();
  }
  // A value parked for release becomes the copy's value.
  ASSERT_TRUE(Vai(j, 2));
  j.mnuDuplicarClick();
  EXPECT_DOUBLE_EQ(j.dsetSingle->FieldByName(QStringLiteral("VLRDESDOB")).AsFloat(), 40);
  EXPECT_DOUBLE_EQ(j.dsetSingle->FieldByName(QStringLiteral("VLRALIBERAR")).AsFloat(), 0);
  // Only the values prepared for the copy matter here, so it is dropped; the count of 4 below is
  // the two sources and the two copies of the loop.
  j.dsetSingle->Cancel();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 4);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// A payable duplicated with its source's apportionment is checked against
// the budget after its post, share by share of the copied apportionment
// (the check before its post is skipped: it would ask "Existe orçamento
// para esta TOP, deseja ratear ?" and check the title's own centre). The
// 700.00 copy exceeds the 500.00 of centre 102: a release is requested for
// that centre, the user is told, and the copy is stored with its value
// parked for release.
// The band window itself from the movement window's cheque entry: a zero
// value keeps it open; OK hands the band as read to the title; the
// partner's name and document are offered as the issuer.
TEST_P(MovementPopup, BandaPelaJanelaDoCheque) {
  Exec("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, INFCMC7) VALUES (7, 'CHEQUE', 'S')");
  Titulo(1, 1, ", CODTIPTIT", ", 7");
  TfrmMovFinFilho& j = Abre();
  RegistraBandaCheque();
  // Copied out of the dialog while it is open, because the checks run after LeCMC7 has returned.
  QString mensagens, nome;
  bool abertaComZero = false;
  // Takes the place of the modal loop: the steps run in line on the real window, and the result
  // returned is what the caller would get from exec.
  TfrmCmc7Janela::ExecutaModal = [&](TfrmCmc7Janela& d) {
    d.show();
    nome = d.ediNome->text();
    d.eBanda->setText(QStringLiteral("<34112341<0180001235>200123456782:"));
    d.btnValidar->click();
    d.edtValor->setText(QStringLiteral("0,00"));
    d.btnOK->click();
    // Still visible and with result 0 means that OK neither accepted nor closed the window.
    abertaComZero = d.isVisible() && d.result() == 0;
    mensagens = script.script.Texts().join(QLatin1Char('|'));
    dvtest::Foto(d, "banda_cheque_movimento.png");
    d.edtValor->setText(QStringLiteral("150,00"));
    d.btnOK->click();
    return d.result();
  };
  ASSERT_TRUE(Vai(j, 1));
  j.LeCMC7();
  // The lambda above holds references to locals of this test, so the default must be back before
  // they go out of scope.
  TfrmCmc7Janela::ExecutaModal = [](TfrmCmc7Janela& d) { return d.exec(); };
  RegistroFrmCmc7::Registra({});
  EXPECT_TRUE(abertaComZero);
  EXPECT_TRUE(mensagens.contains(QStringLiteral("Valor do Cheque não pode ser igual a zero"))) << mensagens.toStdString();
  EXPECT_EQ(nome, QStringLiteral("CLIENTE"));
  EXPECT_EQ(Valor("SELECT CODBARRA FROM TGFFIN WHERE NUFIN = 1").toString(), QStringLiteral("<34112341<0180001235>200123456782:"));
}

TEST_P(MovementPopup, DuplicadoComRateioConfereOrcamentoAposGravar) {
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (30, 'CAIO', 'CAIO')");
  Exec("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS, CODUSURESP, CODCENCUSPAI, GRAU) VALUES (102, 'OBRAS', 30, 0, 1)");
  Exec("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS, CODUSURESP, CODCENCUSPAI, GRAU) VALUES (200, 'ADMIN', 30, 0, 1)");
  Exec("INSERT INTO TGMCFG (CODMETA, ATIVO, TIPOMSG, TIPODATA, PERIODO, CENTRORESULTADO) VALUES (1, 'S', 'L', 'N', 4, 1)");
  Exec("INSERT INTO TGMTME (CODMETA, CODTIPOPER, RECDESP) VALUES (1, 100, -1)");
  // The budgets are chosen to tell the centres apart: 700 exceeds the 500 of centre 102 but fits
  // in the 5000 of centre 200, the title's own. A check against the wrong centre would request
  // nothing.
  Exec("INSERT INTO TGMMET (CODMETA, DTREF, CODCENCUS, PREVDESP) VALUES (1, '2026-03-01', 102, 500)");
  Exec("INSERT INTO TGMMET (CODMETA, DTREF, CODCENCUS, PREVDESP) VALUES (1, '2026-03-01', 200, 5000)");
  Titulo(1, -1, ", CODCENCUS, RATEADO", ", 200, 'S'");
  Exec("UPDATE TGFFIN SET VLRDESDOB = 700 WHERE NUFIN = 1");
  // A single share of 100 percent sends the whole 700.00 to centre 102.
  Exec("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO) VALUES ('F', 1, 0, 102, 0, 100)");
  int pedidos = 0;
  const auto confirmaAntes = TdmMetasONLine::ConfirmaSolicitacao();
  // Stands in for the confirmation of the release request: it counts the calls and accepts each
  // one.
  TdmMetasONLine::ConfirmaSolicitacao() = [&](TTovQuery&) {
    ++pedidos;
    return true;
  };
  // Restores the hook in the destructor, so it also happens when a failed ASSERT leaves the test
  // early; the hook refers to the local pedidos and must not outlive it.
  struct Restaura {
    std::function<bool(TTovQuery&)> f;
    ~Restaura() { TdmMetasONLine::ConfirmaSolicitacao() = f; }
  } restaura{confirmaAntes};
  TfrmMovFinFilho& j = Abre();
  ASSERT_TRUE(j.ControlaOrcamento);
  ASSERT_TRUE(Vai(j, 1));
  // Forgets the messages of the opening, so that only those of the duplicate and its post are
  // examined.
  script.script.shown.clear();
  j.mnuDuplicarClick();
  j.dsetSingle->Post();
  const QStringList vistos = script.script.Texts();
  EXPECT_FALSE(vistos.contains(QStringLiteral("Existe orçamento para esta TOP, deseja ratear ?")))
      << vistos.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(vistos.contains(QStringLiteral("Aguardando Liberação de Limites p/Meta/Orçamento.")))
      << vistos.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(pedidos, 1);
  const qint64 novo = Valor("SELECT MAX(NUFIN) FROM TGFFIN").toLongLong();
  // Without a copy, MAX would return the source title, and the checks below would read the wrong
  // row.
  ASSERT_GT(novo, 1);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'F' AND NUFIN = %1").arg(novo)).toInt(), 1);
  // The value moves from VLRDESDOB to VLRALIBERAR: the copy is stored with 0 and has 700 waiting
  // for release.
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = %1").arg(novo)).toDouble(), 0);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue(QStringLiteral("SELECT VLRALIBERAR FROM TGFFIN WHERE NUFIN = %1").arg(novo)).toDouble(), 700);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGMTRA WHERE NUFIN = %1 AND CODCENCUS = 102").arg(novo)).toInt(), 1);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGMTRA WHERE NUFIN = %1 AND CODCENCUS = 200").arg(novo)).toInt(), 0);
  EXPECT_EQ(j.dsetSingle->State(), db::DataSetState::Browse);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Each title is linked to a contact through TGFREF: title 1 to a pending one of user 40, title 2
// to one that is not pending and has user 0. The first shows code and name, the second the message
// that no collector was found.
TEST_P(MovementPopup, CobradorDoTitulo) {
  Titulo(1, 1);
  Titulo(2, 1);
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (40, 'COBRADORA', 'COBRADORA')");
  Exec("INSERT INTO TGFTEL (NUREL, CODPARC, CODUSU, PENDENTE) VALUES (1, 5, 40, 'S')");
  Exec("INSERT INTO TGFTEL (NUREL, CODPARC, CODUSU, PENDENTE) VALUES (2, 5, 0, 'N')");
  Exec("INSERT INTO TGFREF (NUREL, NUFIN) VALUES (1, 1)");
  Exec("INSERT INTO TGFREF (NUREL, NUFIN) VALUES (2, 2)");
  TfrmMovFinFilho& j = Abre();
  const struct {
    qint64 nuFin;
    const char* mensagem;
  } casos[] = {{1, "40 - COBRADORA"}, {2, "Nenhum cobrador foi localizado para o título."}};
  for (const auto& c : casos) {
    ASSERT_TRUE(Vai(j, c.nuFin));
    j.popCobrTitClick();
    EXPECT_EQ(Ultima(), QString::fromUtf8(c.mensagem));
  }
}

TEST_P(MovementPopup, CamposAdicionaisDosSelecionados) {
  Exec("ALTER TABLE TGFFIN ADD COLUMN AD_OBRA VARCHAR(20)");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA) VALUES (900, 'TGFFIN')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TIPO, TAMCAMPO) VALUES (900, 'AD_OBRA', 'Obra', 'T', 20)");
  // The column was added after the catalogue may have been read, so the catalogue is invalidated
  // for AD_OBRA to be seen.
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  for (qint64 n : {1, 2, 3, 4}) Titulo(n, 1);
  TfrmMovFinFilho& j = Abre();
  // Title 2 is left out on purpose and must keep a null AD_OBRA.
  Seleciona(j, j.popSelecaoAdicionais, {1, 3, 4});
  j.AtualizaMenu();
  ASSERT_TRUE(j.popAltAdicionais->isEnabled());
  // Counts the modal windows: the first call is the choice of columns, the second the typing of
  // values.
  int vez = 0;
  auto anterior = TfilCamposAdicAltSel::ExecutaModal;
  TfilCamposAdicAltSel::ExecutaModal = [&vez](TfilCamposAdicAltSel& s) {
    // The choice takes every column; the typing sets the value.
    if (vez++ == 1) {
      db::DataSet* ds = s.insValores->DataSource();
      ds->Edit();
      // The apostrophe checks that the value reaches the database intact; in the SQL of the check
      // below it is written doubled.
      ds->FieldByName(QStringLiteral("AD_OBRA")).SetValue(QStringLiteral("PONTE'S"));
    }
    s.btnOKClick();
    return s.result();
  };
  j.popAltAdicionaisClick();
  // The replacement holds a reference to vez, so the previous function is put back before the test
  // ends.
  TfilCamposAdicAltSel::ExecutaModal = anterior;
  LiberaCamposAdicionais();
  EXPECT_EQ(Ultima(), QStringLiteral("3 título(s) alterado(s)."));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE AD_OBRA = 'PONTE''S'").toInt(), 3);
  EXPECT_TRUE(Valor("SELECT AD_OBRA FROM TGFFIN WHERE NUFIN = 2").isNull());
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Compares the payer's and the broker's receipts with stored texts, then shows one in the preview
// and checks the case in which printing is refused.
TEST_P(MovementPopup, RecibosDeComissao) {
  Exec("CREATE TABLE TBLCORRETORES (CORCODIGO INTEGER, CORNOME VARCHAR(40))");
  Exec("CREATE TABLE TBLIMOVEIS (IMVCODIGO INTEGER, IMVDESCRICAO VARCHAR(60))");
  Exec("CREATE TABLE TBLCMPRACOMDELANCAMENTOS (CLACODIGO INTEGER, CLADATADAPROPOSTA DATE, CLAIMOVEL INTEGER)");
  Exec("CREATE TABLE TBLCOMLANCRATEIO (RCLIDENTIFICADOR INTEGER, RCLCONTRATO INTEGER, RCLPARCELA INTEGER,"
       " RCLVALOR DECIMAL(15,2), RCLVENCIMENTO DATE, RCLPESSOA INTEGER, RCLCORRETOR INTEGER, RCLNUFIN INTEGER)");
  // The tables were just created by direct SQL, so the catalogue must be read again.
  dm->dba.Catalog().Invalidate();
  Exec("UPDATE TSIEMP SET RAZAOSOCIAL = 'IMOBILIARIA MODELO' WHERE CODEMP = 1");
  Exec("INSERT INTO TBLCORRETORES VALUES (1, 'ANA CORRETORA'), (2, 'BRUNO CORRETOR'), (9, 'ADMINISTRADORA')");
  Exec("INSERT INTO TBLIMOVEIS VALUES (30, 'CASA DA PRAIA')");
  Exec("INSERT INTO TBLCMPRACOMDELANCAMENTOS VALUES (500, '2026-01-15', 30)");
  // The payer's receivable 1 of 1000.00 and the brokers' payables 2 and 3.
  Titulo(1, 1, ", NUMNOTA, SERIENOTA", ", 321, '1'", true);
  Titulo(2, -1, ", NUMNOTA, SERIENOTA", ", 321, '1'", true);
  Exec("UPDATE TGFFIN SET CODPARC = 8 WHERE NUFIN = 2");
  Titulo(3, -1, ", NUMNOTA, SERIENOTA", ", 322, '1'", true);
  // The first three rows are instalment 2 of contract 500: 1000.00 from the payer, then 600.00 and
  // 250.50 to the brokers. The fourth is instalment 3 and points to the same title 1, so the title
  // alone does not single out one row.
  Exec("INSERT INTO TBLCOMLANCRATEIO VALUES (1, 500, 2, 1000.00, '2026-03-10', 7, 9, 1)");
  Exec("INSERT INTO TBLCOMLANCRATEIO VALUES (2, 500, 2, 600.00, '2026-03-10', 1, 1, 2)");
  Exec("INSERT INTO TBLCOMLANCRATEIO VALUES (3, 500, 2, 250.50, '2026-03-10', 1, 2, 3)");
  Exec("INSERT INTO TBLCOMLANCRATEIO VALUES (4, 500, 3, 1000.00, '2026-04-10', 7, 9, 1)");
  // 100 is the operation type that Titulo gives the titles.
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('TOPSBOTMGE', 0, 'T', '100')");
  const TServicoExtenso antes = servicos_extenso::Servico();
  // A predictable replacement for the amount in words: it wraps the text it receives in brackets,
  // so the stored receipts show exactly which value was passed. The previous service is kept in
  // antes and put back further down.
  RegistraServicoExtenso({[](const QString& v) { return QStringLiteral("[") + v + QStringLiteral(" REAIS]"); }, {}});
  TfrmMovFinFilho& j = Abre();
  const struct {
    qint64 nuFin;
    const char* arquivo;
  } casos[] = {{1, "recibo_pagador.txt"}, {2, "recibo_corretor.txt"}};
  for (const auto& c : casos) {
    ASSERT_TRUE(Vai(j, c.nuFin));
    j.AtualizaBotaoRecibo();
    EXPECT_TRUE(j.btnImprimeRecibo->isEnabled());
    const QString texto = c.nuFin == 1 ? j.ImprimeReciboPagador() : j.ImprimeReciboCorretor();
    // With the variable set, the generated text is also written to /tmp, where it can be compared
    // with the stored file or used to renew it; the comparison still runs.
    if (qEnvironmentVariableIsSet("DV_GRAVA_RECIBOS")) {
      QFile g(QStringLiteral("/tmp/") + QLatin1String(c.arquivo));
      g.open(QIODevice::WriteOnly);
      g.write(texto.toUtf8());
    }
    QFile f(dvtest::PastaFixtures() + QStringLiteral("/finance/") + QLatin1String(c.arquivo));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.arquivo;
    // The whole text is compared, so spacing and line ends count as well.
    EXPECT_EQ(texto, QString::fromUtf8(f.readAll())) << c.arquivo;
  }
  // The button shows the receipt in the report preview (no file written).
  ASSERT_TRUE(Vai(j, 1));
  bool mostrado = false;
  // Prepared before the click because the preview is modal: the callback has to close it for
  // btnImprimeReciboClick to return.
  auto previa = dvtest::QuandoModal<TQRStandardPreview>([&mostrado](TQRStandardPreview& p) {
    mostrado = true;
    dvtest::Foto(p, "recibo_pagador_previa.png");
    p.close();
  });
  j.btnImprimeReciboClick();
  EXPECT_TRUE(mostrado);
  RegistraServicoExtenso(antes);
  // A returned cheque prints no receipt.
  Exec("INSERT INTO TGFMDC (NUDEV, NUFINORIG) VALUES (1, 2)");
  ASSERT_TRUE(Vai(j, 2));
  j.AtualizaBotaoRecibo();
  EXPECT_FALSE(j.btnImprimeRecibo->isEnabled());
}

// Takes a picture of the window with its menu open, composed from two captures.
TEST_P(MovementPopup, FotoDoMenu) {
  Titulo(1, 1);
  Titulo(2, -1);
  TfrmMovFinFilho& j = Abre();
  janela->resize(1100, 600);
  janela->show();
  ASSERT_TRUE(Vai(j, 1));
  // popup returns at once, while exec would wait for a choice.
  j.popProp->popup(janela->mapToGlobal(QPoint(200, 120)));
  QApplication::processEvents();
  // The menu is a top-level window of its own and does not appear in the capture of the main one,
  // so each is captured separately.
  QPixmap foto = janela->grab();
  QPixmap menu = j.popProp->grab();
  // Large enough for both: the menu is drawn at (200, 120), the same offset used to open it, and
  // may reach past the window's edges.
  QPixmap tudo(qMax(foto.width(), 200 + menu.width()), qMax(foto.height(), 120 + menu.height()));
  // A new QPixmap has undefined contents, and the area outside the two captures would show them.
  tudo.fill(Qt::white);
  {
    // The block ends the painter before the picture is handed on; a pixmap should not be used
    // elsewhere while it is being painted.
    QPainter p(&tudo);
    p.drawPixmap(0, 0, foto);
    p.drawPixmap(200, 120, menu);
  }
  dvtest::Foto(tudo, "menu_movimentacao_financeira.png");
  j.popProp->hide();
  EXPECT_TRUE(j.popDuplicar->isEnabled());
  EXPECT_TRUE(j.popCobrador->isEnabled());
}

// Tests written with TEST_P run only when their suite is instantiated, so the cases above depend
// on this line.
DV_DB_TEST_SUITE(MovementPopup);

}  // namespace

#include "menuMovFin_test.moc"
