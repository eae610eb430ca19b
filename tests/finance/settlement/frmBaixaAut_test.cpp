// The automatic write-off windows as a user sees them: opened by class name
// with the movement window's selection, the totals in the user's number
// format, removing titles, the run with its question, the window by seller
// and the early-settlement preferences.
#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "base/componentes/TovGrade.h"
#include "base/frmPesq.h"
#include "finance/dmTGF.h"
#include "platform/db/GridModel.h"
#include "finance/settlement/antecipacaoPreferencias.h"
#include "base/componentes/corTituloOrdem.h"
#include "finance/settlement/frmBaixaAut.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"

namespace frmBaixaAutTest {

// Seeds partners, operation types, bank entries, an account and five titles, then drives the
// write-off windows by calling their handlers directly and reading back labels, the Motor query
// and the tables. Tests that load titles choose the account first, then load, then act on the
// list. Questions are answered from the shared script, so an answer has to be pushed before the
// click that asks. Receipt sending and the group search go through static hooks on TfrmBaixaAut,
// which a test replaces and puts back.
class WriteoffBatchTela : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    RegistraBaixaAutomatica();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (50, 'CLIENTE', 'CLIENTE LTDA')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (51, 'VENDEDOR', 'VENDEDOR LTDA')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (900, '2026-01-01 00:00:00', 'R', 'BAIXA REC', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (901, '2026-01-01 00:00:00', 'G', 'BAIXA DESP', 'S')");
    Exec("INSERT INTO TGFHBC (CODLANC, DESCRLANCBCO, TIPLANC) VALUES (1, 'RECEBIMENTO', 1)");
    Exec("INSERT INTO TGFHBC (CODLANC, DESCRLANCBCO, TIPLANC) VALUES (2, 'PAGAMENTO', -1)");
    Exec("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, DESCRICAO, ATIVA) VALUES (1, 1, 'CAIXA', 'S')");
    // RECDESP gives the sign of a value, 1 adding and -1 subtracting, and the expected totals rest
    // on it: titles 1 and 2 make 500 - 200 = 300. Changing a value here changes the totals
    // asserted below.
    const struct {
      int nuFin, recDesp, parc;
      double valor;
    } titulos[] = {{1, 1, 50, 500}, {2, -1, 50, 200}, {3, 1, 50, 80}, {4, -1, 51, 100}, {5, 1, 51, 30}};
    // Each arg() fills the lowest placeholder left, wherever it occurs, so the order of the calls
    // decides the columns: the partner goes in before RECDESP, and %1 serves as NUFIN, NUMNOTA and
    // the number in HISTORICO.
    for (const auto& t : titulos)
      Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, NUMNOTA, HISTORICO)"
                          " VALUES (%1, 1, %2, %3, '2026-03-01', '2026-04-01', '2026-03-01 00:00:00', %4, %1, 'PARCELA %1')")
               .arg(t.nuFin)
               .arg(t.parc)
               .arg(t.recDesp)
               .arg(t.valor));
  }
  // Undoes SetUp in reverse: the factory registered there outlives a single test, so it is cleared
  // while the base fixture still stands.
  void TearDown() override {
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  // A code missing from the list makes findData return -1, which clears the combo instead of
  // failing here; the test then fails later, at the step that needed the choice.
  static void Escolhe(QComboBox* c, int codigo) { c->setCurrentIndex(c->findData(codigo)); }
};

TEST_P(WriteoffBatchTela, AbertaPelaSelecaoDaMovimentacao) {
  std::unique_ptr<QWidget> w(ui::CriaPorNome(QStringLiteral("TfrmBaixaAut")));
  auto* j = qobject_cast<TfrmBaixaAut*>(w.get());
  ASSERT_NE(j, nullptr);
  // The unique_ptr owns the window, so a close must not delete it as well. The windows built on
  // the stack below need the same setting.
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_EQ(j->windowTitle(), QStringLiteral("Baixa Automática"));
  Escolhe(j->ediConta, 1);
  // Setting the property is enough to load the titles; the blank after the comma is accepted.
  w->setProperty("ListaNUFIN", QStringLiteral("1, 2"));
  EXPECT_EQ(j->Motor->queTGFFIN->RecordCount(), 2);
  EXPECT_TRUE(j->grpReceitas->isChecked());
  EXPECT_TRUE(j->grpDespesas->isChecked());
  EXPECT_FALSE(j->btnFiltrar->isEnabled());
  EXPECT_EQ(j->lblTotal->text(), QStringLiteral("Total Devido: 300,00"));
  EXPECT_EQ(j->lblQtde->text(), QStringLiteral("Qtde de Títulos: 2"));
  w->resize(1100, 600);
  dvtest::Foto(*w, "baixa_automatica.png");
  // Removing the current title totals again.
  j->Motor->queTGFFIN->Last();
  // The cursor stands on title 2, a payable, so removing it takes away -200 and the total rises
  // from 300 to 500.
  j->btnExcluiClick();
  EXPECT_EQ(j->lblTotal->text(), QStringLiteral("Total Devido: 500,00"));
  // Anything but whole numbers is refused and lists nothing new.
  w->setProperty("ListaNUFIN", QStringLiteral("1 OR 1=1"));
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("ShowError"));
  // One row is what the removal above left: the refused text neither emptied the list nor added to
  // it.
  EXPECT_EQ(j->Motor->queTGFFIN->RecordCount(), 1);
  // The movement window's menu hands its selection by name.
  ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "CarregaTitulosSelecionados", Qt::DirectConnection,
                                        Q_ARG(QVariantList, (QVariantList{1, 2})), Q_ARG(bool, true), Q_ARG(bool, false)));
  // The direct connection runs the method before invokeMethod returns, so the count is ready.
  // Title 1 was still listed and title 2 had been removed; two rows, not three, show that a load
  // replaces the list.
  EXPECT_EQ(j->Motor->queTGFFIN->RecordCount(), 2);
}

TEST_P(WriteoffBatchTela, OrdenacaoEListagem) {
  TfrmBaixaAut j;
  j.setAttribute(Qt::WA_DeleteOnClose, false);
  try {
    // Nothing is loaded yet, so printing has to throw. FAIL() ends the test if it does not, and
    // the catch compares the message, which EXPECT_THROW would not do.
    j.ImprimeLista(false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não existem registros a serem impressos."));
  }
  Escolhe(j.ediConta, 1);
  j.CarregaTitulosSelecionados({1, 2, 3});
  // Refused with three titles loaded, so an empty list is not the reason.
  EXPECT_THROW(j.griTitulosTitleButtonClick(QStringLiteral("VALORLIQ")), Exception);
  // Moves the cursor to the first row as a side effect and returns its NUFIN, which shows the
  // order the rows are really in.
  const auto primeiro = [&] {
    j.Motor->queTGFFIN->First();
    return j.Motor->queTGFFIN->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  };
  // The sort column's title shows the direction: active caption ascending,
  // button shadow descending; the other titles keep their colour.
  auto* cor = j.griTitulos->horizontalHeader()->findChild<TCorTituloOrdem*>();
  ASSERT_NE(cor, nullptr);
  // Returns -2 when no column shows the field, apart from the -1 of a column that is not sorted,
  // so a missing column cannot pass for an unsorted one. Columns without a field are skipped.
  auto corDe = [&](const char* campo) {
    for (int c = 0; c < j.griTitulos->horizontalHeader()->count(); ++c)
      if (db::Field* f = j.griTitulos->CampoDaColuna(c); f && f->FieldName() == QLatin1String(campo)) return cor->Cor(c);
    return -2;
  };
  j.griTitulosTitleButtonClick(QStringLiteral("NUFIN"));
  EXPECT_EQ(primeiro(), 1);
  EXPECT_EQ(corDe("NUFIN"), 1);
  EXPECT_EQ(corDe("NUMNOTA"), -1);
  // A second click on the same title reverses the order: titles 1, 2, 3 become 3, 2, 1.
  j.griTitulosTitleButtonClick(QStringLiteral("NUFIN"));
  EXPECT_EQ(primeiro(), 3);
  EXPECT_EQ(corDe("NUFIN"), 0);
  // A name that is no column of the list is refused, never put in the text.
  EXPECT_THROW(j.griTitulosTitleButtonClick(QStringLiteral("NUFIN; DELETE FROM TGFFIN")), Exception);
  // The five seeded titles are still there, so the text after the semicolon was not run.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")).toInt(), 5);
}

TEST_P(WriteoffBatchTela, BaixarPerguntaEBaixa) {
  TfrmBaixaAut j;
  j.setAttribute(Qt::WA_DeleteOnClose, false);
  // With separate movements off, both titles go into one bank movement, which is why VLRLANC can
  // be read below without a filter and be 500 - 200 = 300.
  j.chkSeparada->setChecked(false);
  Escolhe(j.ediConta, 1);
  Escolhe(j.cmbTopRec, 900);
  Escolhe(j.cmbLancRec, 1);
  Escolhe(j.cmbTopDesp, 901);
  Escolhe(j.cmbLancDesp, 2);
  j.CarregaTitulosSelecionados({1, 2});
  // Answering No makes btnOkClick throw rather than return, and no bank movement may be left
  // behind.
  script.script.Push(ui::mrNo);
  EXPECT_THROW(j.btnOkClick(), Exception);
  EXPECT_EQ(script.script.shown.back().text,
            QStringLiteral("Serão baixados 2 títulos no valor total de 300,00.\r\n\r\nConfirma a baixa?"));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")).toInt(), 0);
  script.script.Push(ui::mrYes);
  // The titles are not loaded again: the list survives the refusal and the same click now writes
  // off both.
  j.btnOkClick();
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL")).toInt(), 2);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue(QStringLiteral("SELECT VLRLANC FROM TGFMBC")).toDouble(), 300);
  // After a run the list is closed and the button goes off, so the same titles cannot be confirmed
  // twice without a new load.
  EXPECT_FALSE(j.Motor->queTGFFIN->Active());
  EXPECT_FALSE(j.btnOk->isEnabled());
}

TEST_P(WriteoffBatchTela, PorVendedor) {
  // Makes partner 51 a seller; this row is what lets titles 4 and 5 through the window's choice
  // below.
  Exec("INSERT INTO TGFVEN (CODVEND, CODPARC) VALUES (1, 51)");
  TfrmBaixaVend j;
  j.setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_EQ(j.windowTitle(), QStringLiteral("Baixa Automática por Vendedor"));
  EXPECT_FALSE(j.grpAntecipacao->isVisible());
  Escolhe(j.ediConta, 1);
  j.chkSeparada->setChecked(false);
  j.CarregaTitulosSelecionados({1, 2, 3, 4, 5});
  // Only the seller's titles: his payable of 100,00 less his receivable.
  EXPECT_EQ(j.Motor->queTGFFIN->RecordCount(), 2);
  // By sign the two titles make 30 - 100 = -70, yet the label shows what is owed to the seller as
  // a positive 70,00.
  EXPECT_EQ(j.lblTotal->text(), QStringLiteral("Total Devido: 70,00"));
  j.resize(1100, 600);
  dvtest::Foto(j, "baixa_automatica_vendedor.png");
}

TEST_P(WriteoffBatchTela, PreferenciasDaAntecipacao) {
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (950, '2026-01-01 00:00:00', 'I', 'TAXA ANTECIPACAO', 'S')");
  TfrmPrefAntecipacaoBaixa d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Preferências p/ Antecipação de Baixa"));
  try {
    d.btnOKClick();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Informe a TOP."));
  }
  Escolhe(d.cmbTop, 950);
  // Takes whichever code is second in the list, so the test does not depend on a particular title
  // type.
  Escolhe(d.cmbTipTit, d.cmbTipTit->itemData(1).toInt());
  dvtest::Foto(d, "antecipacao_preferencias.png");
  // A TOP and a title type are not enough: the click still throws. The message is not compared
  // here.
  EXPECT_THROW(d.btnOKClick(), Exception);
}

TEST_P(WriteoffBatchTela, ReciboDaAntecipacao) {
  // Set before the window is built, which then shows the early-settlement group.
  Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'USAANTECIPBAIX'");
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (950, '2026-01-01 00:00:00', 'I', 'TAXA', 'S')");
  Exec("UPDATE TSIEMP SET RAZAOSOCIAL = 'EMPRESA MODELO LTDA', NOMEFANTASIA = 'MODELO' WHERE CODEMP = 1");
  // The preferences are stored as name=value lines under the logged user; Impressora is the
  // printer name expected back when the receipt is sent.
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FINUPANT"),
                         {QStringLiteral("Top=950"), QStringLiteral("TipTit=4"), QStringLiteral("Natureza=10"),
                          QStringLiteral("ContaBaixa=1"), QStringLiteral("TopBaixa=900"), QStringLiteral("LancBaixa=1"),
                          QStringLiteral("Impressora=RECIBOS")});
  Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, NUMNOTA)"
       " VALUES (20, 1, 50, -1, '2026-03-01', '2026-04-01', '2026-03-01 00:00:00', 1000, 20)");
  Exec("INSERT INTO TGFABF (NUANTECIPA, NUFIN, VLRTAXA) VALUES (3, 20, 12.5)");
  TfrmBaixaAut j;
  j.setAttribute(Qt::WA_DeleteOnClose, false);
  // isHidden tells whether the group itself was hidden, so it can be asked before the window is
  // shown, when isVisible would be false either way.
  ASSERT_FALSE(j.grpAntecipacao->isHidden());
  Escolhe(j.ediConta, 1);
  Escolhe(j.cmbTopDesp, 901);
  Escolhe(j.cmbLancDesp, 2);
  j.ediNumeroAntecipacao->setText(QStringLiteral("3"));
  // Loads the titles of group 3, here title 20 alone.
  j.btnAplicarClick();
  ASSERT_EQ(j.Motor->Qtde, 1);
  // A group is paid as listed: picking a title is refused and the remove
  // buttons stay off.
  const int antes = static_cast<int>(script.script.shown.size());
  j.griTitulos->selectRow(0);
  // Lets pending events run before counting. Exactly one more message is expected, so clearing the
  // selection must not raise the refusal again.
  QCoreApplication::processEvents();
  EXPECT_EQ(static_cast<int>(script.script.shown.size()), antes + 1);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Antecipação de Baixa não permite selecionar títulos."));
  EXPECT_FALSE(j.griTitulos->selectionModel()->hasSelection());
  EXPECT_FALSE(j.btnExclui->isEnabled());
  EXPECT_FALSE(j.btnExcluiNao->isEnabled());
  EXPECT_EQ(j.Motor->Qtde, 1);
  QString impressora, recibo;
  const auto envia = TfrmBaixaAut::EnviaRecibo;
  // Catches the printer and the text instead of printing. The lambda holds references to locals of
  // this test, so the former hook is put back right after the click.
  TfrmBaixaAut::EnviaRecibo = [&](const QString& i, const QString& t) {
    impressora = i;
    recibo = t;
  };
  script.script.Push(ui::mrYes);  // the write-off
  script.script.Push(ui::mrYes);  // the receipt
  j.btnOkClick();
  TfrmBaixaAut::EnviaRecibo = envia;
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Confirma a impressão do recibo referente A ANTECIPAÇÃO DE TÍTULOS?"));
  EXPECT_EQ(impressora, QStringLiteral("RECIBOS"));
  // Dots fill the gap between label and amount so that the amounts end in the same column. The
  // total is the title less the group's fee: 1.000,00 - 12,50 = 987,50.
  EXPECT_TRUE(recibo.contains(QStringLiteral("Valor ...............................1.000,00\r\n"))) << recibo.toStdString();
  EXPECT_TRUE(recibo.contains(QStringLiteral("Desconto ...............................12,50\r\n")));
  EXPECT_TRUE(recibo.contains(QStringLiteral("Total .................................987,50\r\n")));
  EXPECT_TRUE(recibo.contains(QStringLiteral("EMPRESA MODELO LTDA")));
  // Serves the picture alone; a fixed-width font keeps the receipt's columns aligned.
  QPlainTextEdit vista;
  vista.setFont(QFont(QStringLiteral("Monospace"), 9));
  vista.setPlainText(recibo);
  vista.resize(420, 420);
  dvtest::Foto(vista, "antecipacao_recibo.png");
}

TEST_P(WriteoffBatchTela, CoresDasLinhasEDataReaplicaALista) {
  TfrmBaixaAut j;
  j.setAttribute(Qt::WA_DeleteOnClose, false);
  Escolhe(j.ediConta, 1);
  j.CarregaTitulosSelecionados({1, 2});
  ASSERT_EQ(j.Motor->queTGFFIN->RecordCount(), 2);
  // The colours are read from the model by role, so the grid need not be painted.
  db::GridModel* m = j.griTitulos->Modelo();
  ASSERT_NE(m, nullptr);
  // Rows by NUMNOTA: 1 a receivable, 2 a payable.
  EXPECT_EQ(m->data(m->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
  EXPECT_EQ(m->data(m->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_FALSE(m->data(m->index(0, 0), Qt::BackgroundRole).isValid());
  // Leaving the date lists the titles again, without the ones removed.
  j.Motor->queTGFFIN->First();
  j.btnExcluiClick();
  ASSERT_EQ(j.Motor->queTGFFIN->RecordCount(), 1);
  j.ediData->setDate(j.ediData->date().addDays(-1));
  // No focus moves in the test, so the exit handler is called by hand after the date changes.
  j.ediDataExit();
  // The reload brings back title 1, removed just above: two rows again, and the label follows.
  EXPECT_EQ(j.Motor->queTGFFIN->RecordCount(), 2);
  EXPECT_EQ(j.lblQtde->text(), QStringLiteral("Qtde de Títulos: 2"));
}

TEST_P(WriteoffBatchTela, PesquisaDosGruposDeAntecipacao) {
  Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'USAANTECIPBAIX'");
  Exec("INSERT INTO TGFABF (NUANTECIPA, NUFIN, VLRTAXA) VALUES (3, 2, 12.5)");
  Exec("INSERT INTO TGFABF (NUANTECIPA, NUFIN, VLRTAXA) VALUES (7, 4, 5)");
  // A second title for group 3 and the same partner, so that the search has something to sum: fees
  // 12.5 + 2.5 = 15 and values 200 + 300 = 500.
  Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, NUMNOTA)"
       " VALUES (6, 1, 50, -1, '2026-03-01', '2026-04-01', '2026-03-01 00:00:00', 300, 6)");
  Exec("INSERT INTO TGFABF (NUANTECIPA, NUFIN, VLRTAXA) VALUES (3, 6, 2.5)");
  TfrmBaixaAut j;
  j.setAttribute(Qt::WA_DeleteOnClose, false);
  ASSERT_FALSE(j.grpAntecipacao->isHidden());
  ASSERT_TRUE(j.btnConsulta->isEnabled());
  const auto mostra = TfrmBaixaAut::MostraPesquisa;
  QList<QList<QVariant>> linhas;
  int resposta = ui::mrOk;
  // Stands in for the search window: it copies the rows, leaves the cursor on the row to be chosen
  // and returns the button pressed. The answer is captured by reference, so changing it later
  // turns the next search into a cancel.
  TfrmBaixaAut::MostraPesquisa = [&](TfrmPesq& p) {
    db::DataSet* d = p.Lista();
    linhas.clear();
    for (d->First(); !d->Eof(); d->Next())
      linhas << QList<QVariant>{d->FieldByName(QStringLiteral("NUANTECIPA")).AsInteger(),
                                d->FieldByName(QStringLiteral("NOMEPARC")).AsString(),
                                d->FieldByName(QStringLiteral("VLRTAXA")).AsFloat(),
                                d->FieldByName(QStringLiteral("VLRDESDOB")).AsFloat()};
    EXPECT_EQ(d->FieldByName(QStringLiteral("VLRTAXA")).DisplayLabel, QStringLiteral("Total da Taxa"));
    d->Last();  // the group 3
    return resposta;
  };
  // Partner 51 has group 7 alone, yet both groups are listed below: this field does not narrow the
  // search, and it is empty once a group is chosen.
  j.pesParceiroAntecipacao->setText(QStringLiteral("51"));
  j.btnConsultaClick();
  // Per group and partner, the newest number first.
  EXPECT_EQ(linhas, (QList<QList<QVariant>>{{7, QStringLiteral("VENDEDOR"), 5.0, 100.0},
                                            {3, QStringLiteral("CLIENTE"), 15.0, 500.0}}));
  EXPECT_EQ(j.ediNumeroAntecipacao->text().trimmed(), QStringLiteral("3"));
  EXPECT_TRUE(j.pesParceiroAntecipacao->text().isEmpty());
  resposta = ui::mrCancel;
  j.btnConsultaClick();
  TfrmBaixaAut::MostraPesquisa = mostra;
  // Cancelling does not keep the earlier choice: the 3 filled in by the first search is gone.
  EXPECT_TRUE(j.ediNumeroAntecipacao->text().trimmed().isEmpty());
}

// TEST_P bodies are patterns and run once the suite is instantiated, which happens here.
DV_DB_TEST_SUITE(WriteoffBatchTela);

}  // namespace frmBaixaAutTest
