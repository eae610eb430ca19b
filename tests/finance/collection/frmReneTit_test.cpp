// The renegotiation window opened from the main window's menu and run as
// a person runs it: filter a partner's titles, plan them into instalments,
// create the renegotiation, show it again by its number and undo it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>

#include "base/componentes/TovGrade.h"
#include "base/frmPesq.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmCmc7.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/report/Motor.h"
#include "tests/support/ErrosDoTeste.h"
#include "finance/collection/forms/frmReneTit.h"
#include "finance/titles/frmParcelar.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"

namespace frmReneTit_test {

// Gives each test one partner with three open titles of 40, 30 and 30, 100 in all, and answers the
// instalment dialog without showing it. The tests then drive the real window through its buttons
// and check both what it shows and what reaches the database.
class RenegociacaoTela : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE DA RENEGOCIACAO')");
    Exec("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, PERCJUROS, PERCMULTA) VALUES (1, 'BOLETO', 0, 0)");
    for (int i = 1; i <= 3; ++i)
      Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG, DTVENC,"
                          " DHMOV, VLRDESDOB, HISTORICO, DESDOBRAMENTO, CODTIPOPERBAIXA, CODTIPOPER)"
                          " VALUES (%1, 1, %1, 1, 'N', 5, 1, '2026-01-10', '2030-01-10', '2026-01-10 08:00:00', %2,"
                          " 'VENDA', '1', 0, 0)")
               .arg(i)
               .arg(i == 1 ? 40 : 30));
    // ExecutaModal is shared by the whole process, so the original is kept here and put back in
    // TearDown; otherwise later tests would get this answer as well.
    parcelarPadrao_ = TfrmParcelar::ExecutaModal;
    TfrmParcelar::ExecutaModal = [](TfrmParcelar& d) {
      // The radio choices are picked by position, so a change in the order of the dialog's items
      // changes the plan these tests get.
      d.radTipo->SetItemIndex(0);
      d.spiParcelas->setValue(3);
      d.radVencto->SetItemIndex(0);
      d.radJuros->SetItemIndex(1);
      return int(QDialog::Accepted);
    };
  }
  void TearDown() override {
    TfrmParcelar::ExecutaModal = parcelarPadrao_;
    DmTSITest::TearDown();
  }
  // Plain literals are decoded as UTF-8, which the accented column names of the report test depend
  // on; the other overload takes text already built as QString.
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  qint64 Int(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)).toLongLong(); }
  std::function<int(TfrmParcelar&)> parcelarPadrao_;
};

TEST_P(RenegociacaoTela, FiltraParcelaCriaEDesfazPeloMenu) {
  TModeloMenu modelo;
  // The entries must be registered before the main window is created, because it builds its menus
  // from this model. The model is passed by address and declared first, so it outlives the window.
  RegistraTelasRenegociacao(modelo);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  QAction* entrada = nullptr;
  // The entry is found by the class name kept in its property, not by its caption, which is
  // checked separately after removing the '&' of the shortcut key.
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmReneTit")) entrada = a;
  ASSERT_NE(entrada, nullptr);
  EXPECT_EQ(entrada->text().remove(QLatin1Char('&')), QStringLiteral("Renegociação de Títulos"));
  entrada->trigger();
  QApplication::processEvents();
  auto* j = principal.findChild<TfrmReneTit*>();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->windowTitle(), QStringLiteral("Renegociação de Títulos"));
  EXPECT_FALSE(j->btnCriar->isEnabled());
  EXPECT_FALSE(j->btnParcelar->isEnabled());

  // Filter: the partner's three open titles.
  j->pesParceiro->setText(QStringLiteral("5"));
  // setText does not emit editingFinished, so the signal is sent by hand, as leaving the field
  // would do, to make the window look up the partner's name.
  emit j->pesParceiro->editingFinished();
  EXPECT_EQ(j->lblNomeParceiro->text(), QStringLiteral("CLIENTE DA RENEGOCIACAO"));
  j->btnAplicar->click();
  // On failure the texts of the dialogs shown so far are printed, because a refusal by the window
  // appears there and not in the list.
  ASSERT_EQ(j->Candidatos.size(), 3) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(j->btnParcelar->isEnabled());
  EXPECT_TRUE(j->btnCriar->isEnabled());
  EXPECT_FALSE(j->btnDesfazer->isEnabled());
  // The dates show whole, under a short title too.
  for (int c = 0; c < j->griFiltros->model()->columnCount(); ++c) {
    const QString titulo = j->griFiltros->model()->headerData(c, Qt::Horizontal).toString();
    if (titulo != QLatin1String("Vencto") && titulo != QLatin1String("Negociação")) continue;
    const QString data = j->griFiltros->model()->index(0, c).data().toString();
    // A date is shown with 10 characters. Its width in the grid's own font must leave more than 4
    // pixels of the column free, so that it is not cut short even when the title is narrower than
    // the date.
    EXPECT_EQ(data.size(), 10) << titulo.toStdString();
    EXPECT_LT(j->griFiltros->fontMetrics().horizontalAdvance(data), j->griFiltros->columnWidth(c) - 4) << titulo.toStdString();
  }
  // Only the list's own columns show: the other columns of the titles
  // (the note's number, the duplicate's) stay out.
  QStringList colunas;
  for (int c = 0; c < j->griFiltros->model()->columnCount(); ++c)
    colunas << j->griFiltros->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_TRUE(colunas.contains(QStringLiteral("Número Único"))) << colunas.join(QLatin1Char('|')).toStdString();
  for (const char* fora : {"Nro. Único", "NUMDUPL", "RECDESP", "DHTIPOPER"})
    EXPECT_FALSE(colunas.contains(QLatin1String(fora))) << fora;
  j->griFiltros->selectAll();
  // Plan: three instalments of the 100.00.
  j->btnParcelar->click();
  // The plan divides the 100.00 of the selected titles, not each title: three rows come out. Since
  // 100 does not divide evenly by 3, the zero difference shows that the odd cent was not lost.
  ASSERT_EQ(j->queResult->RecordCount(), 3) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(j->lblTotalOriginal->text(), QStringLiteral("Total Original: 100,00"));
  EXPECT_EQ(j->lblTotRenegociado->text(), QStringLiteral("Tot.Renegociado: 100,00"));
  EXPECT_EQ(j->lblDiferenca->text(), QStringLiteral("Diferença: 0,00"));
  QApplication::processEvents();
  dvtest::Foto(principal, "renegociacao_plano.png");

  // Create: the replaced titles leave the list; the window applies again.
  j->btnCriar->click();
  // An empty result converts to 0, so the assertion below stops the test when no renegotiation was
  // written.
  const qint64 n = Int("SELECT MAX(NURENEG) FROM TGFFIN");
  ASSERT_GT(n, 0) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 0"), 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 1"), 3);
  EXPECT_EQ(Int("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE RECDESP = 1"), 100);
  // Creating applies the filter again. The old titles are replaced and the new ones belong to a
  // renegotiation, so nothing is listed and the window says so.
  EXPECT_TRUE(script.script.Texts().contains(QStringLiteral("Não há registros para este filtro.")));

  // Shown again by its number: replaced titles above, new titles below.
  j->pesNumReneg->setText(QString::number(n));
  j->btnAplicar->click();
  ASSERT_EQ(j->Candidatos.size(), 3);
  EXPECT_EQ(j->queResult->RecordCount(), 3);
  // The buttons are the reverse of those for open titles: an existing renegotiation can be undone
  // or altered, but not created again.
  EXPECT_TRUE(j->btnDesfazer->isEnabled());
  EXPECT_TRUE(j->btnAlterar->isEnabled());
  EXPECT_FALSE(j->btnCriar->isEnabled());
  QApplication::processEvents();
  dvtest::Foto(principal, "renegociacao_numero.png");

  // "Alterar": an edit of a new title is written.
  j->queResult->First();
  j->queResult->Edit();
  j->queResult->FieldByName(QStringLiteral("HISTORICO")).SetValue(QStringLiteral("ACORDO"));
  j->queResult->Post();
  j->btnAlterar->click();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE HISTORICO = 'ACORDO' AND RECDESP = 1"), 1)
      << script.script.Texts().join(QLatin1Char('|')).toStdString();

  // Undo: the titles are open again.
  j->btnDesfazer->click();
  // Undoing removes the three new titles, from 6 rows back to 3, and gives the old ones their
  // RECDESP and an empty NURENEG again. The window also clears the number and lists the open
  // titles without another click.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN"), 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 1 AND NURENEG IS NULL"), 3);
  EXPECT_TRUE(j->pesNumReneg->text().isEmpty());
  EXPECT_EQ(j->Candidatos.size(), 3);
  j->close();
}

// In the simple-and-compound mode, a due date changed in the grid works
// the instalment's interest out again: 33.33 at 2% a month for 60 days.
// "Visualizar" lists the candidate titles, and only them, through the
// report that COBTITVISU names.
TEST_P(RenegociacaoTela, VisualizarListaOsCandidatos) {
  // A title of another partner makes the test meaningful: if the report ignored the filter, number
  // 9 would appear in the list.
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (6, 'OUTRO CLIENTE')");
  Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
       " HISTORICO, DESDOBRAMENTO, CODTIPOPERBAIXA, CODTIPOPER) VALUES (9, 1, 9, 1, 'N', 6, 1, '2026-01-10', '2030-01-10',"
       " '2026-01-10 08:00:00', 77, 'VENDA', '1', 0, 0)");
  int cod = 0;
  for (const char* l : {"Nro Único|I|10|N||FIN.NUFIN|TGFFIN FIN", "Valor|F|12|S|#,##0.00|FIN.VLRDESDOB|TGFFIN FIN"}) {
    // Each text holds seven parts: description, type, size, total flag, mask, expression and
    // tables. The first has an empty mask, and split keeps empty parts by default, so the later
    // positions do not shift.
    const QStringList c = QString::fromUtf8(l).split(QLatin1Char('|'));
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, TIPO,"
                                   " TAMANHO, ALINHAMENTO, TOTALIZA, MASCARA, EXPRESSAO, TABELAS, LIGACAO) VALUES (:U, 'FAMENG',"
                                   " :U, 1, 'N', :D, :T, :TAM, 0, :TOT, :M, :E, :TB, '')"),
                    {{QStringLiteral("U"), {++cod}}, {QStringLiteral("D"), {c[0]}}, {QStringLiteral("T"), {c[1]}},
                     {QStringLiteral("TAM"), {c[2].toInt()}}, {QStringLiteral("TOT"), {c[3]}}, {QStringLiteral("M"), {c[4]}},
                     {QStringLiteral("E"), {c[5]}}, {QStringLiteral("TB"), {c[6]}}});
  }
  // The chosen columns are named by the descriptions stored above, one to a line, and must match
  // them exactly. The first one, "Nro Único", is also the order of the report.
  Exec("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, RESUMO, ORIENTACAO, TAMFONTE, PERSONALIZADO, ESCOLHIDOS, ORDEM,"
       " FILTROS) VALUES ('FAMENG', 1, 7100, 'Titulos', 'D', 'Retrato', 8, 'N', 'Nro Único\r\nValor', 'Nro Único', '')");
  Exec("UPDATE TSIPAR SET INTEIRO = 7100 WHERE CHAVE = 'COBTITVISU' AND CODUSU = 0");
  QStringList listados;
  const auto antes = TdmRelatImpressao::ExibePreview;
  // Instead of opening a preview, this walks the report's data and notes the first column of each
  // row, the title number.
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    for (r.dados->First(); !r.dados->Eof(); r.dados->Next()) listados << r.dados->Fields(0).AsString();
  };
  // Puts the preview back when the test ends, including when an ASSERT leaves it early. It must
  // not be skipped, since the function set above holds a reference to a local list.
  struct Volta {
    std::function<void(rel::Relatorio&)> antes;
    ~Volta() { TdmRelatImpressao::ExibePreview = antes; }
  } volta{antes};
  TfrmReneTit j;
  // The window is never shown here, so isVisible would be false for each button; isVisibleTo tells
  // whether it would appear if the window were opened.
  EXPECT_TRUE(j.btnImp->isVisibleTo(&j));
  j.pesParceiro->setText(QStringLiteral("5"));
  j.btnAplicar->click();
  ASSERT_EQ(j.Candidatos.size(), 3);
  EXPECT_TRUE(j.btnImp->isEnabled());
  j.btnImpClick();
  EXPECT_EQ(listados, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
  // A report code without its definition says so.
  Exec("DELETE FROM TSIIMP WHERE CODREL = 7100");
  // The parameter still names 7100 after the definition is gone. The handler is called directly so
  // that its error can be caught and compared here.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnImpClick(); }), QStringLiteral("Relatório não encontrado."));
}

TEST_P(RenegociacaoTela, VencimentoAlteradoRecalculaAParcela) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('JUROSIMPLESCP', 0, 'I', 1)");
  // Replaces the answer set by the fixture with one that charges 2 as interest; TearDown still
  // restores the original, because it was saved before either of them.
  TfrmParcelar::ExecutaModal = [](TfrmParcelar& d) {
    d.radTipo->SetItemIndex(1);
    d.spiParcelas->setValue(3);
    d.calJuro->setText(QStringLiteral("2"));
    d.radVencto->SetItemIndex(0);
    d.radJuros->SetItemIndex(1);
    return int(QDialog::Accepted);
  };
  TfrmReneTit j;
  j.pesParceiro->setText(QStringLiteral("5"));
  j.btnAplicar->click();
  j.griFiltros->selectAll();
  j.btnParcelar->click();
  ASSERT_EQ(j.queResult->RecordCount(), 3) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  // The server's date is the base for the term, so the new due date is counted from it and not
  // from the clock of the machine running the test.
  const QDate hoje = os::ToQDate(dm->DataServidor());
  j.queResult->First();
  j.queResult->Next();
  j.queResult->Edit();
  j.queResult->FieldByName(QStringLiteral("DTVENC")).SetValue(hoje.addDays(60));
  j.queResult->Post();
  // The recalculation follows the Post through the event loop, so pending events are handled
  // before reading. The cursor is then placed on the second row again, as it may have moved.
  QApplication::processEvents();
  j.queResult->First();
  j.queResult->Next();
  EXPECT_EQ(j.queResult->FieldByName(QStringLiteral("DTVENC")).AsString(), hoje.addDays(60).toString(QStringLiteral("dd/MM/yyyy")));
  // 60 days count as two months, compounded: 33.33 x (1.02 x 1.02 - 1) = 1.3465, which rounds to
  // 1.35. Simple interest would give 1.3332, or 1.33. The interest stays in its own field and the
  // 33.33 is not changed.
  EXPECT_DOUBLE_EQ(j.queResult->FieldByName(QStringLiteral("VLRJURO")).AsFloat(), 1.35);
  EXPECT_DOUBLE_EQ(j.queResult->FieldByName(QStringLiteral("VLRDESDOB")).AsFloat(), 33.33);
  j.btnCancelar->click();
  EXPECT_EQ(j.queResult->RecordCount(), 0);
  EXPECT_TRUE(j.btnParcelar->isEnabled());
}

// The search of renegotiations puts the chosen number and partner in the
// filter and applies it; pending new titles are offered for saving first,
// and "No" drops them. The window's choices come back the next time.
TEST_P(RenegociacaoTela, PesquisaPendenciasEPreferencias) {
  const auto padrao = TfrmReneTit::ExecutaPesquisa();
  {
    // This first window lives in an inner block and is closed before another is created, so what
    // the second one shows can come only from the stored choices.
    TfrmReneTit j;
    j.pesParceiro->setText(QStringLiteral("5"));
    j.btnAplicar->click();
    j.griFiltros->selectAll();
    j.btnParcelar->click();
    ASSERT_EQ(j.queResult->RecordCount(), 3);
    j.btnCriar->click();
    const qint64 n = Int("SELECT MAX(NURENEG) FROM TGFFIN");
    ASSERT_GT(n, 0);
    // A plan left unsaved: the search asks first; "No" drops it.
    j.btnAplicar->click();
    EXPECT_TRUE(j.Candidatos.isEmpty());
    // Without this box the new titles, which already belong to a renegotiation, stay out of the
    // list; with it there is a row again to plan from.
    j.chkMostrarReneg->setChecked(true);
    j.btnAplicar->click();
    j.griFiltros->clearSelection();
    j.griFiltros->selectRow(0);
    j.btnParcelar->click();
    ASSERT_EQ(j.queResult->RecordCount(), 3);
    // The dialogs already shown are cleared so that the first one recorded is the question asked
    // by the search. The answer "No" has to be queued before the search starts.
    script.script.shown.clear();
    script.script.Push(ui::mrNo);
    TfrmReneTit::ExecutaPesquisa() = [](TfrmPesq& p) {
      p.Lista()->First();
      return int(QDialog::Accepted);
    };
    j.btnConsultaClick(false);
    ASSERT_FALSE(script.script.shown.empty());
    EXPECT_EQ(script.script.shown.front().text,
              QStringLiteral("Janela Renegociação de Títulos:\n\rDeseja gravar as alterações ?"));
    // The number comes from the row chosen in the search. The filter is applied by itself and
    // brings the three replaced titles and the three new ones, in place of the plan that was
    // dropped.
    EXPECT_EQ(j.pesNumReneg->text(), QString::number(n));
    EXPECT_EQ(j.Candidatos.size(), 3);
    EXPECT_EQ(j.queResult->RecordCount(), 3);
    EXPECT_TRUE(j.btnDesfazer->isEnabled());
    EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN"), 6);  // the dropped plan wrote nothing
    // Choices kept for the user.
    j.popParcelarDescMultas->trigger();
    j.popEMailParc->trigger();
    // Closing is what stores the choices. The checks after it cover the partner, the box and, in
    // the two menus, the option chosen together with one that must stay unchecked.
    j.FormClose();
  }
  TfrmReneTit::ExecutaPesquisa() = padrao;
  TfrmReneTit k;
  EXPECT_EQ(k.pesParceiro->text(), QStringLiteral("5"));
  EXPECT_TRUE(k.chkMostrarReneg->isChecked());
  EXPECT_TRUE(k.popParcelarDescMultas->isChecked());
  EXPECT_FALSE(k.popZerarDescontoJurosMultas->isChecked());
  EXPECT_TRUE(k.popEMailParc->isChecked());
  EXPECT_FALSE(k.popNaoEmail->isChecked());
}

// A band reader that reads one cheque.
class BandaLida : public TfrmCmc7 {
 public:
  explicit BandaLida(QObject* dono) : TfrmCmc7(dono) {}
  // Notes the partner the window passed in, then fills in the fields the window reads after a
  // successful reading. Returning true stands for a cheque accepted by the user.
  bool Executa() override {
    parceiro = CodParc;
    Banda = QStringLiteral("<23712345<0010000055>123456789012:");
    NumeroCheque = QStringLiteral("000055");
    ValorCheque = num::Decimal::Inteiro(25);
    DataCheque = QDate(2030, 5, 4);
    CodTipTitCheque = 1;
    return true;
  }
  // Static because the window gets its reader from the registry and the test has no instance to
  // ask. The initial -1 tells a reader never run from one run with a partner.
  static inline qint64 parceiro = -1;
};

TEST_P(RenegociacaoTela, BandaDoChequeEPesquisasDoTituloNovo) {
  Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'RENEGPARCDIF' AND CODUSU = 0");
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (6, 'OUTRO PAGADOR')");
  Exec("INSERT INTO TCSPRJ (CODPROJ, IDENTIFICACAO) VALUES (7, 'OBRA NOVA')");
  RegistroFrmCmc7::Registra([] { return new BandaLida(nullptr); });
  const auto padrao = TfrmReneTit::ExecutaPesquisa();
  // Undoes both process-wide replacements even if an ASSERT ends the test early. It is declared
  // before the main window, so it is destroyed after it, when no window can still ask for the
  // reader.
  struct Limpa {
    std::function<int(TfrmPesq&)> p;
    ~Limpa() {
      RegistroFrmCmc7::Registra({});
      TfrmReneTit::ExecutaPesquisa() = p;
    }
  } limpa{padrao};
  TModeloMenu modelo;
  RegistraTelasRenegociacao(modelo);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  QAction* entrada = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmReneTit")) entrada = a;
  ASSERT_NE(entrada, nullptr);
  entrada->trigger();
  QApplication::processEvents();
  auto* janela = principal.findChild<TfrmReneTit*>();
  ASSERT_NE(janela, nullptr);
  TfrmReneTit& j = *janela;
  EXPECT_TRUE(j.btnPesqParceiro->isVisibleTo(&j));
  EXPECT_TRUE(j.btnPesqProjeto->isVisibleTo(&j));
  bool f4 = false;
  for (QShortcut* a : j.griResult->findChildren<QShortcut*>()) f4 = f4 || a->key() == QKeySequence(Qt::Key_F4);
  EXPECT_TRUE(f4);
  j.pesParceiro->setText(QStringLiteral("5"));
  j.btnAplicar->click();
  j.griFiltros->selectAll();
  j.btnParcelar->click();
  ASSERT_EQ(j.queResult->RecordCount(), 3);
  j.queResult->First();
  // The reading applies to the current row, so the cursor is placed on the first one beforehand.
  // The row takes the cheque's number and its value of 25 in place of the planned instalment.
  j.LeBandaCheque();
  EXPECT_EQ(BandaLida::parceiro, 5);
  EXPECT_EQ(j.queResult->FieldByName(QStringLiteral("NOSSONUM")).AsString(), QStringLiteral("000055"));
  EXPECT_EQ(j.queResult->FieldByName(QStringLiteral("VLRDESDOB")).AsFloat(), 25.0);
  QApplication::processEvents();  // the row's total follows
  j.queResult->First();
  EXPECT_EQ(j.queResult->FieldByName(QStringLiteral("TOTAL")).AsFloat(), 25.0);
  // Both search buttons go through this same function and each takes the last row of its own list:
  // partner 6 for the first and project 7 for the second.
  TfrmReneTit::ExecutaPesquisa() = [](TfrmPesq& p) {
    p.Lista()->Last();
    return int(QDialog::Accepted);
  };
  j.btnPesqParceiro->click();
  EXPECT_EQ(j.queResult->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 6);
  EXPECT_EQ(j.queResult->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("OUTRO PAGADOR"));
  j.btnPesqProjeto->click();
  EXPECT_EQ(j.queResult->FieldByName(QStringLiteral("CODPROJ")).AsInteger(), 7);
  QApplication::processEvents();
  dvtest::Foto(principal, "renegociacao_banda_pesquisas.png");
  // The three values no longer add up: the person evens the last one.
  j.queResult->Last();
  j.queResult->Edit();
  // The last instalment becomes 41.67, so that 25 + 33.33 + 41.67 makes up the 100 being
  // renegotiated.
  j.queResult->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(100.0 - 25.0 - 33.33);
  j.queResult->Post();
  j.btnCriar->click();
  ASSERT_GT(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 0"), 0) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  // The cheque's number is the key to find the created title. The band must be stored exactly as
  // it was read, and the checks below follow the other changes to the row: partner, project, title
  // type and the cheque's date as due date.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT CODBARRA FROM TGFFIN WHERE NOSSONUM = '000055'")).toString(),
            QStringLiteral("<23712345<0010000055>123456789012:"));
  EXPECT_EQ(Int("SELECT CODPARC FROM TGFFIN WHERE NOSSONUM = '000055'"), 6);
  EXPECT_EQ(Int("SELECT CODPROJ FROM TGFFIN WHERE NOSSONUM = '000055'"), 7);
  EXPECT_EQ(Int("SELECT CODTIPTIT FROM TGFFIN WHERE NOSSONUM = '000055'"), 1);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT DTVENC FROM TGFFIN WHERE NOSSONUM = '000055'")).toDate(), QDate(2030, 5, 4));
}

// The new-title grid keeps the user's arrangement of its columns.
TEST_P(RenegociacaoTela, ColunasDosTitulosNovosPorUsuario) {
  // Moving a column changes its visual position while its logical index stays the same, so the
  // field shown at a position is found by going from visual to logical first.
  auto campoNa = [](TfrmReneTit& j, int visual) {
    return j.griResult->CampoDaColuna(j.griResult->horizontalHeader()->logicalIndex(visual))->FieldName();
  };
  {
    TfrmReneTit j;
    EXPECT_EQ(campoNa(j, 0), QStringLiteral("CODEMP"));
    j.pesParceiro->setText(QStringLiteral("5"));
    j.btnAplicar->click();
    j.griFiltros->selectAll();
    j.btnParcelar->click();
    ASSERT_EQ(j.queResult->RecordCount(), 3);
    QHeaderView* h = j.griResult->horizontalHeader();
    int valor = -1;
    for (int c = 0; c < j.griResult->model()->columnCount(); ++c)
      if (j.griResult->CampoDaColuna(c)->FieldName() == QLatin1String("VLRDESDOB")) valor = c;
    // moveSection works with visual positions, whereas the loop found a logical index, hence the
    // conversion.
    h->moveSection(h->visualIndex(valor), 0);
    QApplication::processEvents();
    j.btnCancelar->click();  // the list filled again keeps it
    EXPECT_EQ(campoNa(j, 0), QStringLiteral("VLRDESDOB"));
    j.FormClose();
  }
  QStringList conf;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("RenegResult"), conf);
  // The arrangement is stored for the logged user as position and field name, so C0 is the first
  // column on screen.
  EXPECT_TRUE(conf.contains(QStringLiteral("C0=VLRDESDOB"))) << conf.join(QLatin1Char('|')).toStdString();
  TfrmReneTit k;
  EXPECT_EQ(campoNa(k, 0), QStringLiteral("VLRDESDOB"));
  // Another user has his own.
  dm->CodUsuLogado = 9;
  TfrmReneTit outro;
  EXPECT_EQ(campoNa(outro, 0), QStringLiteral("CODEMP"));
}

// The entry is listed only for a user with the right to the window.
TEST_P(RenegociacaoTela, EntradaSoComODireito) {
  TModeloMenu modelo;
  RegistraTelasRenegociacao(modelo);
  dm->CodUsuLogado = 5;
  // The right is keyed by the window's class name in capitals. The exact comparison below shows
  // that no other registered entry is listed for this user.
  dm->ListaAcessos = {QStringLiteral("TFRMRENETIT=000100")};
  TfrmPrincipal principal(nullptr, &modelo);
  QStringList classes;
  for (QAction* a : principal.EntradasDeTela()) classes << a->property("NomeClasse").toString();
  EXPECT_EQ(classes, QStringList{QStringLiteral("TfrmReneTit")});
  dm->ListaAcessos = {};
  // The menus are built from the rights at the time of the call, so they must be built again after
  // the rights change.
  principal.MontaMenus();
  EXPECT_TRUE(principal.EntradasDeTela().isEmpty());
}

DV_DB_TEST_SUITE(RenegociacaoTela);

}  // namespace frmReneTit_test
