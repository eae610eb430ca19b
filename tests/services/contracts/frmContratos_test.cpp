// The contracts window opened from the main window's menu with the user's
// right and driven as a person drives it: its main tabs, the copy of
// products, the closing plan page and the partner card's road to one
// contract.
#include <gtest/gtest.h>

#include <tuple>

#include <QTest>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QItemSelectionModel>
#include <QToolButton>

#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "platform/db/GridModel.h"
#include "base/componentes/TovGrade.h"
#include "base/frmAnexos.h"
#include "base/frmFiltros.h"
#include "base/frmPesq.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmConsPreEst.h"
#include "base/servicos/IFrmContratos.h"
#include "commercial/partners/frmFCNota.h"
#include "finance/titles/frmParcelar.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "services/contracts/contratos.h"
#include "services/contracts/forms/frmContratos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"

namespace frmContratos_test {

// Seeds a small contracts database and drives the contracts window and its closing plan, search
// and dialog classes against it. SetUp writes a partner, three products and two contracts, hangs
// the detail rows on the first contract and registers the window with a menu model; each test then
// opens a window or frame, acts through its buttons, menus and datasets, and compares labels,
// messages and table contents. Modal dialogs and searches are replaced through static function
// members that a test must put back, and message boxes take their answers from the scripted queue.
class ContractsE2ETela : public DmTSITest {
 protected:
  void SetUp() override {
    // The base SetUp must come first: Exec and the contract data module below both work through
    // dm.
    DmTSITest::SetUp();
    // Products 1 and 2 have USOPROD 'S' and product 4 has 'M'. The contract's product list uses
    // the first two and the closing plan uses the third. Partner 10 has no FORNECEDOR value here,
    // which later keeps it out of the supplier search.
    for (const char* s : {"INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (10, 'CLIENTE UM')",
                          "INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, CODGRUPOPROD) VALUES (1, 'MONITORAMENTO', 'S', 0)",
                          "INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, CODGRUPOPROD) VALUES (2, 'INSTALACAO', 'S', 0)",
                          "INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, CODGRUPOPROD) VALUES (4, 'CAMERA', 'M', 0)"})
      Exec(s);
    contratos::TDmTCS tcs(*dm);
    // Contracts go through the module's own defaults and save instead of a raw INSERT, and the
    // numbers it returns are kept for the tests. They are dated 10 and 11 March 2026, one day
    // apart, so a date filter can separate them, and each asks for 3 instalments.
    for (int i = 0; i < 2; ++i) {
      QVariantMap r = tcs.NovoContrato();
      r[QStringLiteral("DTCONTRATO")] = QDate(2026, 3, 10 + i);
      r[QStringLiteral("CODEMP")] = 1;
      r[QStringLiteral("CODPARC")] = 10;
      r[QStringLiteral("PARCELAQTD")] = 3;
      r[QStringLiteral("CODCONTATO")] = 1;
      contrato[i] = tcs.GravaContrato(r);
    }
    // From here on the detail rows belong to contrato[0] alone. contrato[1] stays without products
    // or prices, so the copy test can count what arrives there.
    Exec(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD) VALUES (%1, 1, 'A')").arg(contrato[0]));
    Exec(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD) VALUES (%1, 2, 'A')").arg(contrato[0]));
    // This single price is the source of the "100,00" totals expected later and of the 100 the
    // copy test looks for in the other contract.
    Exec(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, REFERENCIA, VALOR) VALUES (%1, 1, '2026-03-10', 100)").arg(contrato[0]));
    // The group allows 2 sites while a single site is entered below. The closing plan test adds
    // the second one and then tries to bring the limit down to 1.
    Exec(QStringLiteral("INSERT INTO TCSCGR (NUMCONTRATO, GRUPO, QTDPARC) VALUES (%1, 1, 2)").arg(contrato[0]));
    Exec(QStringLiteral("INSERT INTO TCSCPR (NUMCONTRATO, GRUPO, CODPROD, CODFORN, QTDNEG, VALOR) VALUES (%1, 1, 4, 10, 3, 2.5)")
             .arg(contrato[0]));
    Exec(QStringLiteral("INSERT INTO TCSCPA (NUMCONTRATO, SEQUENCIA, GRUPO, CODPARC, DTPREVINST) VALUES (%1, 1, 1, 10, '2026-09-01')")
             .arg(contrato[0]));
    modelo = std::make_unique<TModeloMenu>();
    // The partner card's test expects a registered contracts window without registering one
    // itself.
    RegistraTelasContratos(*modelo);
  }
  void TearDown() override {
    // The registry is reached through a global instance and outlives the test, so it is emptied
    // before the menu model and the database go away.
    RegistroContratos::Registra(nullptr);
    modelo.reset();
    DmTSITest::TearDown();
  }
  // The literal is decoded as UTF-8, which matters for statements carrying accented text such as
  // 'Instalação prevista'.
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  // A null or non-numeric result becomes 0, so an expected 0 does not tell a missing value from a
  // stored zero. Some tests pack two codes into one number to compare both at once.
  qint64 Int(const QString& sql) { return dm->dba.SelectValue(sql).toLongLong(); }
  // Looks the page up by its title, so the tests do not depend on the order of the tabs. A title
  // that matches no tab leaves the current page as it was and reports nothing. The events are run
  // afterwards so that what the page change has queued is done before the caller checks.
  void Pagina(TfrmContratosJanela& j, const QString& titulo) {
    for (int i = 0; i < j.pagDBN1->count(); ++i)
      if (j.pagDBN1->tabText(i) == titulo) j.pagDBN1->setCurrentIndex(i);
    QApplication::processEvents();
  }
  // The titles of the columns a grid shows.
  static QStringList Titulos(TTovGrade* g) {
    // Columns come in the order of the model, not in the order the user sees after moving them.
    // The grid must already have a model; callers that scan unknown grids check that first.
    QStringList t;
    for (int c = 0; c < g->model()->columnCount(); ++c)
      if (!g->horizontalHeader()->isSectionHidden(c)) t << g->model()->headerData(c, Qt::Horizontal).toString();
    return t;
  }
  // Contract numbers as saved by SetUp: [0] carries the products, prices and closing plan, [1] is
  // the bare one.
  qint64 contrato[2] = {0, 0};
  // The main window receives this as a raw pointer. It is a local of the test body, so it is gone
  // before TearDown releases the model.
  std::unique_ptr<TModeloMenu> modelo;
};

// One long walk through a single open window on the first contract. Later sections build on rows
// written by earlier ones, and several rows are inserted straight into the database just before
// their page is opened, so the order of the sections matters.
TEST_P(ContractsE2ETela, AbertaPeloMenuComSuasAbas) {
  // User and rights are set before the main window is built, because its menu entries are read
  // right after and must already reflect them.
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMCONTRATOS=111111")};
  TfrmPrincipal principal(nullptr, modelo.get());
  principal.resize(1366, 768);
  principal.show();
  QAction* entrada = nullptr;
  QStringList classes;
  // Entries are recognised by the class name kept in their property, not by the caption, which is
  // checked separately below.
  for (QAction* a : principal.EntradasDeTela()) {
    classes << a->property("NomeClasse").toString();
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmContratos")) entrada = a;
  }
  // Only the window the user has a right to is offered.
  EXPECT_EQ(classes, QStringList{QStringLiteral("TfrmContratos")});
  ASSERT_NE(entrada, nullptr);
  // The ampersand marks the keyboard mnemonic in Qt menu texts, so it is dropped before comparing
  // the caption.
  EXPECT_EQ(entrada->text().remove(QLatin1Char('&')), QStringLiteral("Contratos..."));
  entrada->trigger();
  QApplication::processEvents();
  // The window opened by the menu is found as a descendant of the main window.
  auto* j = principal.findChild<TfrmContratosJanela*>();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->windowTitle(), QStringLiteral("Contratos"));
  EXPECT_EQ(j->dsetSingle->RecordCount(), 2);
  // Hidden tabs still count in the tab widget, so the list is built from the visible ones; the
  // absence checks below would otherwise find the pages the settings hide.
  QStringList abas;
  for (int i = 0; i < j->pagDBN1->count(); ++i)
    if (j->pagDBN1->isTabVisible(i)) abas << j->pagDBN1->tabText(i);
  EXPECT_EQ(abas.first(), QStringLiteral("Propriedades"));
  EXPECT_TRUE(abas.contains(QStringLiteral("Gerência de Negócios")));
  EXPECT_FALSE(abas.contains(QStringLiteral("Veículos")));  // imports off
  EXPECT_FALSE(abas.contains(QStringLiteral("Parcelas Adicionais")));
  EXPECT_FALSE(j->mnuImportarPedido->isVisible());
  EXPECT_FALSE(j->mnuAbreDravo->isVisible());

  j->dsetSingle->First();
  Pagina(*j, QStringLiteral("Propriedades"));
  // The first contract has one price of 100, shown with a decimal comma and two places.
  EXPECT_EQ(j->lblTotalContrato->text(), QStringLiteral("100,00"));
  dvtest::Foto(principal, "contratos_propriedades.png");

  Pagina(*j, QStringLiteral("Produtos/Serviços"));
  EXPECT_EQ(j->queProdutos->RecordCount(), 2);
  EXPECT_EQ(j->quePrecos->RecordCount(), 1);
  // A page in view is chosen without the strip scrolling (the pages the
  // settings hide come last).
  EXPECT_EQ(j->pagDBN1->tabBar()->tabRect(0).x(), 0);
  dvtest::Foto(principal, "contratos_produtos.png");
  // The product as a record and back to the grid.
  auto* modo = j->findChild<QPushButton*>(QStringLiteral("btnModoProdutos"));
  ASSERT_NE(modo, nullptr);
  // The same button switches both ways: the first click hides the grid and shows the current
  // product in edits named "reg" plus the column name; its caption then offers the way back.
  modo->click();
  EXPECT_FALSE(j->griProdutos->isVisible());
  auto* codigo = j->findChild<QLineEdit*>(QStringLiteral("regCODPROD"));
  ASSERT_NE(codigo, nullptr);
  EXPECT_EQ(codigo->text(), QStringLiteral("1"));
  // The record shows the status as its description: the stored 'A' reads "Ativo".
  EXPECT_EQ(j->findChild<QLineEdit*>(QStringLiteral("regSITPROD"))->text(), QStringLiteral("Ativo"));
  // The contract number gets no edit in the product record, so the lookup must find nothing.
  EXPECT_EQ(j->findChild<QLineEdit*>(QStringLiteral("regNUMCONTRATO")), nullptr);
  // Columns other subsystems keep in the products' table stay out.
  for (const QString& t : Titulos(j->griProdutos) + Titulos(j->griOcorrencias))
    EXPECT_NE(t, t.toUpper()) << t.toStdString();
  EXPECT_EQ(modo->text(), QStringLiteral("Modo Grid"));
  modo->click();
  EXPECT_TRUE(j->griProdutos->isVisible());
  // A price range is checked before it is written.
  j->queFaixas->Append();
  // The range 10 to 5 is inverted, so Post throws. The row stays in insert with its values, so
  // changing the end to 20 is enough for the second Post, and exactly one range reaches the table.
  j->queFaixas->FieldByName(QStringLiteral("QTDINICIAL")).SetValue(10);
  j->queFaixas->FieldByName(QStringLiteral("QTDFINAL")).SetValue(5);
  j->queFaixas->FieldByName(QStringLiteral("PRECOUNIT")).SetValue(2);
  EXPECT_THROW(j->queFaixas->Post(), Exception);
  j->queFaixas->FieldByName(QStringLiteral("QTDFINAL")).SetValue(20);
  j->queFaixas->Post();
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSPPF WHERE NUMCONTRATO = %1 AND CODPROD = 1").arg(contrato[0])), 1);

  // An occurrence of cancellation typed in the grid sets the product's status.
  Exec("INSERT INTO TCSOCO (CODOCOR, DESCRICAO, SITPROD) VALUES (2, 'CANCELAMENTO', 'C')");
  // Occurrence type 2 carries SITPROD 'C'. Posting an occurrence of that type for the current
  // product, number 1, also writes 'C' over the 'A' the product was seeded with.
  j->queOcorrencias->Append();
  j->queOcorrencias->FieldByName(QStringLiteral("DTOCOR")).SetValue(QDateTime(QDate(2026, 3, 11), QTime(9, 0)));
  j->queOcorrencias->FieldByName(QStringLiteral("CODCONTATO")).SetValue(1);
  j->queOcorrencias->FieldByName(QStringLiteral("CODOCOR")).SetValue(2);
  j->queOcorrencias->FieldByName(QStringLiteral("DESCRICAO")).SetValue(QStringLiteral("CANCELADO PELO CLIENTE"));
  j->queOcorrencias->Post();
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT SITPROD FROM TCSPSC WHERE NUMCONTRATO = %1 AND CODPROD = 1").arg(contrato[0]))
                .toString(),
            QStringLiteral("C"));

  Pagina(*j, QStringLiteral("Gerência de Negócios"));
  // The three lists open together on the seeded plan: one group, one product and one site.
  EXPECT_EQ(j->fraPlano->queTCSCGR->RecordCount(), 1);
  EXPECT_EQ(j->fraPlano->queTCSCPR->RecordCount(), 1);
  EXPECT_EQ(j->fraPlano->queTCSCPA->RecordCount(), 1);
  // Read once: the groups show their own labels, not the contract's number.
  EXPECT_EQ(Titulos(j->fraPlano->griGrupos), (QStringList{QStringLiteral("Grupo"), QStringLiteral("Qtd.Parc.")}));
  for (TTovGrade* g : {j->fraPlano->griProdutos, j->fraPlano->griSites})
    EXPECT_FALSE(Titulos(g).contains(QStringLiteral("NUMCONTRATO"))) << Titulos(g).join(QLatin1Char('|')).toStdString();
  dvtest::Foto(principal, "contratos_plano_fechamento.png");

  // The attachments of the contract: kind "C", code the contract number.
  Exec(QStringLiteral("INSERT INTO TSIATA (TIPO, CODATA, DESCRICAO, ARQUIVO) VALUES ('C', %1, 'PROPOSTA', '/tmp/proposta.pdf')")
           .arg(contrato[0]));
  Exec(QStringLiteral("INSERT INTO TSIATA (TIPO, CODATA, DESCRICAO, ARQUIVO) VALUES ('C', %1, 'OUTRO', '/tmp/outro.pdf')")
           .arg(contrato[1]));
  // Each contract now has one document, so a count of 1 shows that the list is limited by CODATA
  // to the contract in view.
  Pagina(*j, QStringLiteral("Anexos"));
  ASSERT_NE(j->Anexos, nullptr);
  EXPECT_EQ(j->Anexos->queAnexos->RecordCount(), 1);
  // A new document needs its file and its description.
  j->Anexos->queAnexos->Append();
  // Both cases use the same pending row and set both fields each round, so the first error cannot
  // leak into the second. The blank " " in the description counts as missing just like the empty
  // file name.
  for (const auto& [arquivo, descricao, erro] :
       {std::tuple{"", "PLANTA", "Arquivo deve ser informado."}, std::tuple{"/tmp/planta.pdf", " ", "Descrição deve ser informada."}}) {
    j->Anexos->queAnexos->FieldByName(QStringLiteral("ARQUIVO")).SetValue(QString::fromUtf8(arquivo));
    j->Anexos->queAnexos->FieldByName(QStringLiteral("DESCRICAO")).SetValue(QString::fromUtf8(descricao));
    // A Post that goes through is reported as a failure; otherwise the message has to match
    // exactly, since it tells the user which field is missing.
    try {
      j->Anexos->queAnexos->Post();
      ADD_FAILURE() << erro;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(erro));
    }
  }
  // The refused posts leave the new row pending, so it is dropped before the walk moves to another
  // page.
  j->Anexos->queAnexos->Cancel();

  // Orders issued under the contract, by operation type.
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (30, '2020-01-01 00:00:00', 'O', 'COMPRA CONTRATO')");
  // The order repeats the code and the date of the operation type inserted just above (30,
  // 2020-01-01) and points to the first contract through NUMCONTRATO.
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, TIPMOV, NUMNOTA, DTNEG, NUMCONTRATO)"
                      " VALUES (800, 1, 30, '2020-01-01 00:00:00', 10, 'O', 0, '2026-03-12', %1)")
           .arg(contrato[0]));
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT) VALUES (800, 1, 1, 4, 6, 2.5, 15)");
  Pagina(*j, QStringLiteral("Pedidos/Notas"));
  EXPECT_EQ(j->fraConsContrato->queTipos->RecordCount(), 1);
  EXPECT_EQ(j->fraConsContrato->queItens->RecordCount(), 1);
  dvtest::Foto(principal, "contratos_pedidos_notas.png");
  // Each of these pages is opened once and must become the current one. The loop ends on "Comissão
  // Parceiros", which is what the check of open and closed lists further down relies on.
  for (const char* aba : {"Provisões Financeiras", "Execução", "Impostos", "Cláusulas", "Comissão Parceiros"}) {
    Pagina(*j, QString::fromUtf8(aba));
    EXPECT_EQ(j->pagDBN1->tabText(j->pagDBN1->currentIndex()), QString::fromUtf8(aba));
  }
  // No list of the pages visited shows a raw column name as a title.
  {
    // Matches titles of at least four characters made of capitals, digits and underscores,
    // starting with a letter. "CODPROD" would be caught, while "Grupo" passes for its small
    // letters and a three-letter abbreviation passes for its length.
    const QRegularExpression cru(QStringLiteral("^[A-Z][A-Z0-9_]{3,}$"));
    for (TTovGrade* g : j->findChildren<TTovGrade*>())
      if (g->model())
        for (const QString& t : Titulos(g))
          EXPECT_FALSE(cru.match(t).hasMatch()) << g->objectName().toStdString() << ": " << t.toStdString();
  }
  // Each list is read only while its page is shown.
  EXPECT_TRUE(j->queComissoes->Active());
  // The provisions page was visited first in the loop and then left, so its list must have been
  // closed again.
  EXPECT_FALSE(j->queProvisoes->Active());

  Pagina(*j, QStringLiteral("Observações"));
  j->dsetSingle->Edit();
  // Typed text is stored as typed, not as the editor's HTML; an emptied
  // memo stores nothing.
  j->memObservacoes->setFocus();
  // The text arrives as key events, the way a person enters it, while the clauses below are set at
  // once. Both paths must end up as plain text in the record.
  QTest::keyClicks(j->memObservacoes, QStringLiteral("Atendimento 24h"));
  j->memClausulas->setPlainText(QStringLiteral("  "));
  // A date inside the month is brought to its first day on the way to the table: 17 May 2026 is
  // stored as 1 May 2026.
  j->dsetSingle->FieldByName(QStringLiteral("DTREFPROXFAT")).SetValue(QDate(2026, 5, 17));
  j->dsetSingle->Post();
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT DTREFPROXFAT FROM TCSCON WHERE NUMCONTRATO = %1").arg(contrato[0])).toDate(),
            QDate(2026, 5, 1));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT OBSERVACOES FROM TCSCON WHERE NUMCONTRATO = %1").arg(contrato[0])).toString(),
            QStringLiteral("Atendimento 24h"));
  // The two blanks set in the clauses memo count as empty, so the column is null instead of
  // holding spaces.
  EXPECT_TRUE(dm->dba.SelectValue(QStringLiteral("SELECT CLAUSCONTRATO FROM TCSCON WHERE NUMCONTRATO = %1").arg(contrato[0])).isNull());
  dvtest::Foto(principal, "contratos_observacoes.png");
  j->close();
}

// The orders and notes of a contract: by operation type, then product group
// (the contract's own notes and the notes that served its order, each
// counted once), then the group's items.
TEST_P(ContractsE2ETela, PedidosENotasPorTipoEGrupo) {
  // TGFVAR links a serving item to the order item it serves: item 1 of note 801 serves 4 and item
  // 1 of note 802 serves 2, both against item 1 of order 800.
  for (const char* s : {
           "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (30, '2020-01-01 00:00:00', 'O', 'PEDIDO CONTRATO')",
           "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (31, '2020-01-01 00:00:00', 'C', 'COMPRA')",
           "INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (1, 'CAMERAS')",
           "INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (2, 'CABOS')",
           "INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, CODGRUPOPROD, MARCA) VALUES (5, 'CAMERA IP', 'M', 1, 'ACME')",
           "INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, CODGRUPOPROD) VALUES (6, 'CABO', 'M', 2)",
           "INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) VALUES (801, 1, 800, 1, 4)",
           "INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) VALUES (802, 1, 800, 1, 2)",
       })
    Exec(s);
  // The order of the contract; a purchase of another contract serving it;
  // a purchase of the contract serving it too (its own quantity counts).
  const struct {
    // Each entry becomes one TGFCAB row. Note 801 has contract 0, so it can reach this contract's
    // lists through its TGFVAR link alone. The status 'L' or 'P' decides what the "Confirmada"
    // column shows later.
    int nota, top;
    const char *tipMov, *status;
    qint64 contrato;
  } notas[] = {{800, 30, "O", "P", contrato[0]}, {801, 31, "C", "L", 0}, {802, 31, "C", "P", contrato[0]}};
  // QString::arg fills the lowest remaining marker in each call, so the order of the arguments is
  // fixed. The note number fills both places of %1, as NUNOTA and as NUMNOTA.
  for (const auto& n : notas)
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, TIPMOV, STATUSNOTA, NUMNOTA, DTNEG,"
                        " NUMCONTRATO) VALUES (%1, 1, %2, '2020-01-01 00:00:00', 10, '%3', '%4', %1, '2026-03-12', %5)")
             .arg(n.nota)
             .arg(n.top)
             .arg(QLatin1String(n.tipMov), QLatin1String(n.status))
             .arg(n.contrato));
  // Note 801 holds 5 cameras although it serves just 4 of the order. The difference lets the test
  // tell the served quantity from the note's own.
  for (const char* s : {
           "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, PENDENTE) VALUES (800, 1, 1, 5, 6, 1, 6, 'S')",
           "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, PENDENTE) VALUES (800, 2, 1, 6, 10, 1, 10, 'S')",
           "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, PENDENTE) VALUES (801, 1, 1, 5, 5, 1, 5, 'N')",
           "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, PENDENTE) VALUES (802, 1, 1, 5, 2, 1, 2, 'N')",
       })
    Exec(s);
  // This parameter gives the brand column its title, checked below as "Fabricante". It is written
  // before the frame is created and opened.
  Exec("UPDATE TSIPAR SET TEXTO = 'Fabricante' WHERE CHAVE = 'DESCRMARCA' AND CODUSU = 0");

  // The frame is used on its own, without the contracts window: it needs the contract number from
  // Inicializa before Abre reads the lists.
  TfraConsContrato f;
  f.Inicializa(contrato[0]);
  f.Abre();
  // Joins two columns of every row as displayed, for example "30/PEDIDO CONTRATO", and then
  // returns to the first row. The return matters because groups and items depend on the row where
  // the lists stand.
  const auto linhas = [](db::Query* q, const char* a, const char* b) {
    QStringList r;
    for (q->First(); !q->Eof(); q->Next())
      r << q->FieldByName(QLatin1String(a)).DisplayText() + QLatin1Char('/') + q->FieldByName(QLatin1String(b)).DisplayText();
    q->First();
    return r;
  };
  EXPECT_EQ(linhas(f.queTipos, "CODTIPOPER", "DESCROPER"), (QStringList{"30/PEDIDO CONTRATO", "31/COMPRA"}));
  // Under the order type the quantities are those of order 800 itself: 6 cameras and 10 of the
  // cable.
  EXPECT_EQ(linhas(f.queGrupos, "DESCRGRUPOPROD", "QTD"), (QStringList{"CAMERAS/6", "CABOS/10"}));
  EXPECT_EQ(Titulos(f.griGrupos), (QStringList{"Grupo Produto", "Qtd"}));
  // The items are those of the current group, cameras, so the cable line of the same order is left
  // out.
  EXPECT_EQ(linhas(f.queItens, "NUNOTA", "QTDNEG"), (QStringList{"800/6"}));
  // The purchases: 4 served by the other contract's note, 2 of its own.
  f.queTipos->Next();
  // The scroll handler is run here explicitly, so the groups and items checked below are those of
  // operation type 31. It is tested first because a dataset may have no handler assigned.
  if (f.queTipos->AfterScroll) f.queTipos->AfterScroll(*f.queTipos);
  // Cameras come to 4 served by note 801 plus 2 from the contract's own note 802, 6 in all. Taking
  // note 801 in full would give 7, and counting note 802 again through its link would give 8.
  EXPECT_EQ(linhas(f.queGrupos, "DESCRGRUPOPROD", "QTD"), (QStringList{"CAMERAS/6"}));
  // The received quantity shows the part served by the foreign note, 4 of its 5. The contract's
  // own note shows 0 here, as its quantity is already counted as its own.
  EXPECT_EQ(linhas(f.queItens, "NUNOTA", "QTDRECEBIDA"), (QStringList{"801/4", "802/0"}));
  // Status 'L' reads as confirmed and 'P' as not confirmed, and the stored 'N' of PENDENTE is
  // shown as "Não".
  EXPECT_EQ(linhas(f.queItens, "STATUSNOTA", "PENDENTE"), (QStringList{"Sim/Não", "Não/Não"}));
  const QStringList titulos = Titulos(f.griItens);
  for (const char* t : {"Descrição do Produto", "Qtd.Recebida", "Confirmada", "Fabricante", "Destinatário"})
    EXPECT_TRUE(titulos.contains(QString::fromUtf8(t))) << t << " " << titulos.join(QLatin1Char('|')).toStdString();
  f.Fecha();
  EXPECT_FALSE(f.queGrupos->Active());
}

// The closing plan's rules on its lists: a site's services, a group never
// below its sites, the rights handed over, a released contract.
TEST_P(ContractsE2ETela, PlanoDeFechamentoServicosDireitosELiberacao) {
  // Turns a refusal into its message so that it can be compared in one line. When nothing is
  // thrown it returns "(nada)", and a rule that failed to act then shows up as a plain mismatch.
  const auto msg = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QStringLiteral("(nada)");
  };
  // The parameter's text becomes a column title in the products grid, so it is written before the
  // first frame is built.
  Exec("UPDATE TSIPAR SET TEXTO = 'Instalação prevista' WHERE CHAVE = 'DESCRDTVALPCPA' AND CODUSU = 0");
  {
    TfraPlanFechamentoJOVK f;
    // The three flags are the rights handed over by the window. All are granted here; the block
    // further down grants just the last one, deletion.
    f.Inicializa(contrato[0], true, true, true);
    f.Abre();
    ASSERT_TRUE(f.queTCSCSE->Active());
    for (const char* t : {"Cód.Produto", "Valor", "Instalação prevista"})
      EXPECT_TRUE(Titulos(f.griProdutos).contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(Titulos(f.griSites).contains(QStringLiteral("Obs 1")));
    // Several products are chosen only while none is edited.
    f.griProdutos->selectAll();
    EXPECT_TRUE(f.popSelProdutos->isChecked());
    // Starting the edit both clears the chosen rows and unchecks the menu option. Cancel checks
    // the option again.
    f.queTCSCPR->Edit();
    EXPECT_FALSE(f.popSelProdutos->isChecked());
    EXPECT_TRUE(f.griProdutos->selectionModel()->selectedRows().isEmpty());
    f.queTCSCPR->Cancel();
    EXPECT_TRUE(f.popSelProdutos->isChecked());
    // The supplier chosen in the search of suppliers goes into the product.
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, FORNECEDOR) VALUES (30, 'FORNECEDOR X', 'S')");
    QStringList vistas;
    const auto padrao = TfraPlanFechamentoJOVK::MostraPesquisa;
    // Plays the user: notes down the first column of the rows offered, stands on code 30 and
    // answers OK. The cast makes the return type int instead of the enumeration.
    TfraPlanFechamentoJOVK::MostraPesquisa = [&](TfrmPesq& p) {
      QStringList linhas;
      for (p.Lista()->First(); !p.Lista()->Eof(); p.Lista()->Next()) linhas << p.Lista()->Fields(0).AsString();
      vistas << linhas.join(QLatin1Char(','));
      p.Lista()->Locate(p.Lista()->Fields(0).FieldName(), {30});
      return int(ui::mrOk);
    };
    f.findChild<QPushButton*>(QStringLiteral("btnPesFornecedor"))->click();
    TfraPlanFechamentoJOVK::MostraPesquisa = padrao;
    // Partner 10 exists too but is not marked as a supplier, so the search offers 30 alone.
    EXPECT_EQ(vistas, QStringList{QStringLiteral("30")});
    // Choosing in the search puts the product in edit but does not post it; the supplier changes
    // from 10 to 30 in the table after the Post below.
    ASSERT_EQ(f.queTCSCPR->State(), db::DataSetState::Edit);
    f.queTCSCPR->Post();
    EXPECT_EQ(Int(QStringLiteral("SELECT CODFORN FROM TCSCPR WHERE NUMCONTRATO = %1 AND CODPROD = 4").arg(contrato[0])), 30);
    EXPECT_EQ(f.lblProduto->text(), QStringLiteral("CAMERA   Fornecedor: FORNECEDOR X"));
    EXPECT_EQ(Titulos(f.griServicos), (QStringList{"Cód.Serviço", "Parcelas", "Valor"}));
    // A service of the site: up to 60 instalments, its value required.
    f.queTCSCSE->Append();
    f.queTCSCSE->FieldByName(QStringLiteral("CODSERV")).SetValue(7);
    // One more than the limit of 60. The refused row stays pending, and the next attempts correct
    // it field by field.
    f.queTCSCSE->FieldByName(QStringLiteral("PARCELAS")).SetValue(61);
    f.queTCSCSE->FieldByName(QStringLiteral("VALOR")).SetValue(50);
    EXPECT_EQ(msg([&] { f.queTCSCSE->Post(); }), QStringLiteral("Parcelas deve estar entre 1 e 60."));
    f.queTCSCSE->FieldByName(QStringLiteral("PARCELAS")).SetValue(12);
    // An empty QVariant stands for a null value, so this reaches the check for a required value
    // now that the instalments are valid.
    f.queTCSCSE->FieldByName(QStringLiteral("VALOR")).SetValue(QVariant());
    EXPECT_EQ(msg([&] { f.queTCSCSE->Post(); }), QStringLiteral("Campo 'Valor' deve ter um valor."));
    f.queTCSCSE->FieldByName(QStringLiteral("VALOR")).SetValue(50);
    f.queTCSCSE->Post();
    // The row is filed under SEQUENCIA 1, the site the list stands on, although the test never
    // typed it.
    EXPECT_EQ(Int(QStringLiteral("SELECT PARCELAS FROM TCSCSE WHERE NUMCONTRATO = %1 AND SEQUENCIA = 1 AND CODSERV = 7").arg(contrato[0])),
              12);
    // Two sites entered: the group cannot come down to one.
    f.queTCSCPA->Append();
    // The new site brings the group to its limit of 2, which makes the reduction below impossible.
    // Raising the limit to 3 remains allowed.
    f.queTCSCPA->FieldByName(QStringLiteral("CODPARC")).SetValue(10);
    f.queTCSCPA->FieldByName(QStringLiteral("DTPREVINST")).SetValue(QDate(2026, 9, 2));
    f.queTCSCPA->Post();
    f.queTCSCGR->Edit();
    f.queTCSCGR->FieldByName(QStringLiteral("QTDPARC")).SetValue(1);
    EXPECT_EQ(msg([&] { f.queTCSCGR->Post(); }), QStringLiteral("Quantidade de Parceiros (Sites) digitada maior do que a informada."));
    f.queTCSCGR->FieldByName(QStringLiteral("QTDPARC")).SetValue(3);
    f.queTCSCGR->Post();
    EXPECT_EQ(Int(QStringLiteral("SELECT QTDPARC FROM TCSCGR WHERE NUMCONTRATO = %1").arg(contrato[0])), 3);
  }
  {
    // Only the right to delete: nothing is changed.
    TfraPlanFechamentoJOVK f;
    // The right to delete does not open the rows for change: Edit itself is refused on all three
    // lists, before a value could be typed. The fresh frame starts from the same saved plan with
    // other rights.
    f.Inicializa(contrato[0], false, false, true);
    f.Abre();
    for (db::Query* q : {f.queTCSCGR, f.queTCSCPR, f.queTCSCPA})
      EXPECT_EQ(msg([&] { q->Edit(); }), QStringLiteral("Alteração proibida pelo controle de acesso.")) << q->objectName().toStdString();
  }
  // Released: the group stays as it is, the product's quantity and price too.
  Exec(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, SEQCASCATA, NUCLL, CODUSUSOLICIT, DHSOLICIT,"
                      " VLRLIMITE, VLRATUAL, VLRLIBERADO, DHLIB) VALUES (%1, 'TCSCON', 20, 0, 0, 0, 0, '2026-03-10 00:00:00', 1, 1, 1,"
                      " '2026-03-10 10:00:00')")
           .arg(contrato[0]));
  TfraPlanFechamentoJOVK f;
  f.Inicializa(contrato[0], true, true, true);
  f.Abre();
  // The release row above carries the contract number as its key and a release date. The frame is
  // created after it and must find the contract released on opening; the checks below mean nothing
  // otherwise.
  ASSERT_TRUE(f.Liberado);
  EXPECT_EQ(msg([&] { f.queTCSCGR->Edit(); }), QStringLiteral("Negócio já foi Liberado, não pode ser modificado."));
  // After the release the product can still be edited in part: the negotiated quantity is locked
  // while QTDPEDIR stays open.
  EXPECT_TRUE(f.queTCSCPR->FieldByName(QStringLiteral("QTDNEG")).ReadOnly);
  EXPECT_FALSE(f.queTCSCPR->FieldByName(QStringLiteral("QTDPEDIR")).ReadOnly);
}

// The price and stock query as the closing plan asks for it.
class ConsultaEstoqueFalsa : public TfrmConsPreEst {
 public:
  using TfrmConsPreEst::TfrmConsPreEst;
  // Keeps who asked for the query so that the test can compare it; the number passed along is
  // ignored.
  void DefineSolicitante(QObject* subForm, qint64) override { solicitante = subForm; }
  // Counts the request instead of showing a window.
  void Exibe() override { ++exibida; }
  // Both records are static because the factory creates the object inside the frame's click and
  // the test never holds a pointer to it.
  static inline QObject* solicitante = nullptr;
  static inline int exibida = 0;
};

// "Compras/Vendas" shows the contract's notes in the partner card's notes
// sheet; "Consultar Estoque" the price and stock query.
TEST_P(ContractsE2ETela, PlanoDeFechamentoComprasVendasEEstoque) {
  // The frame is created with this widget as its parent, which deletes it at the end of the test.
  // The parent also turns out to be the requester expected at the end.
  QWidget janela;
  auto* f = new TfraPlanFechamentoJOVK(&janela);
  f->Inicializa(contrato[0], true, true, true);
  f->Abre();
  f->findChild<QPushButton*>(QStringLiteral("btnCompraVenda"))->click();
  TfrmFCNota* notas = nullptr;
  // The notes sheet opens as a window of its own, so it is looked for among the application's top
  // level widgets. Hidden ones are passed over, since a closed sheet may still exist.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* n = qobject_cast<TfrmFCNota*>(w); n && n->isVisible()) notas = n;
  ASSERT_NE(notas, nullptr);
  EXPECT_EQ(notas->windowTitle(), QStringLiteral("Consulta de Notas - Contrato %1").arg(contrato[0]));
  notas->close();
  QApplication::processEvents();

  RegistroFrmConsPreEst::Registra([] { return new ConsultaEstoqueFalsa(QCoreApplication::instance()); });
  // The counter is static and the test runs again for each parameter of the suite, so it starts
  // from zero every time.
  ConsultaEstoqueFalsa::exibida = 0;
  f->findChild<QPushButton*>(QStringLiteral("btnEstoque"))->click();
  // The factory is emptied before the checks, so the false query cannot serve another test.
  RegistroFrmConsPreEst::Registra({});
  EXPECT_EQ(ConsultaEstoqueFalsa::exibida, 1);
  // The frame names its parent window as the requester, not itself.
  EXPECT_EQ(ConsultaEstoqueFalsa::solicitante, &janela);
}

TEST_P(ContractsE2ETela, CopiaDeProdutosPeloDialogo) {
  TfrmContratosJanela j;
  j.resize(1200, 700);
  j.show();
  // The window stands on the contract that receives the products; the dialog asks for the one they
  // come from.
  ASSERT_TRUE(j.dsetSingle->Locate({QStringLiteral("NUMCONTRATO")}, {contrato[1]}));
  const auto padrao = TfrmCopyServProd::ExecutaModal;
  // Replaces the modal loop: the dialog is filled with the source contract, shown for the picture
  // and confirmed through its real OK button, so its own checks run and its own result is
  // returned.
  TfrmCopyServProd::ExecutaModal = [this](TfrmCopyServProd& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Cópia de Produtos/Serviços"));
    d.edtContrato->setText(QString::number(contrato[0]));
    d.show();
    QApplication::processEvents();
    dvtest::Foto(d, "contratos_copia.png");
    d.btnOK->click();
    return d.result();
  };
  j.mnuCopiarProdutos->trigger();
  TfrmCopyServProd::ExecutaModal = padrao;
  // Before the copy this contract had no products and no price, so the two products and the value
  // 100 both come from the first contract.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSPSC WHERE NUMCONTRATO = %1").arg(contrato[1])), 2);
  EXPECT_EQ(Int(QStringLiteral("SELECT VALOR FROM TCSPRE WHERE NUMCONTRATO = %1").arg(contrato[1])), 100);
}

TEST_P(ContractsE2ETela, ParcelamentoComAQuantidadeDoContrato) {
  // One open provision of 100 for the first contract, the title that the dialog later splits into
  // instalments.
  Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG, DTVENC, DHMOV,"
                      " VLRDESDOB, HISTORICO, DESDOBRAMENTO, CODTIPOPERBAIXA, CODTIPOPER, NUMCONTRATO, ORIGEM, DESDOBDUPL)"
                      " VALUES (500, 1, 0, 1, 'S', 10, 0, '2026-03-10', '2026-04-10', '2026-03-10 08:00:00', 100, 'PROVISAO',"
                      " '1', 0, 0, %1, 'F', 'T')")
           .arg(contrato[0]));
  TfrmContratosJanela j;
  j.show();
  j.dsetSingle->First();
  for (int i = 0; i < j.pagDBN1->count(); ++i)
    if (j.pagDBN1->tabText(i) == QStringLiteral("Provisões Financeiras")) j.pagDBN1->setCurrentIndex(i);
  ASSERT_EQ(j.queProvisoes->RecordCount(), 1);
  // The title's nature in the configured mask of natures.
  dm->HierNatureza.Mascara = QStringLiteral("9.99.999");
  // The six digits fill the mask from left to right as one, two and three, so 102003 is shown as
  // 1.02.003.
  dm->HierNatureza.Largura = 6;
  Exec(QStringLiteral("UPDATE TGFFIN SET CODNAT = 102003 WHERE NUFIN = 500"));
  // The code was changed directly in the table, so the list is closed and opened to read it.
  j.queProvisoes->Close();
  j.queProvisoes->Open();
  EXPECT_EQ(j.queProvisoes->FieldByName(QStringLiteral("CODNAT")).DisplayText(), QStringLiteral("1.02.003"));
  // The nature goes back to 0 before the split, so the new instalments do not start from a changed
  // title.
  Exec(QStringLiteral("UPDATE TGFFIN SET CODNAT = 0 WHERE NUFIN = 500"));
  j.queProvisoes->Close();
  j.queProvisoes->Open();
  const auto padrao = TfrmParcelar::ExecutaModal;
  // The number of instalments comes from the contract (3, set in SetUp) and cannot be changed in
  // the dialog, so accepting it must produce three provisions.
  TfrmParcelar::ExecutaModal = [](TfrmParcelar& d) {
    EXPECT_EQ(d.spiParcelas->value(), 3);
    EXPECT_FALSE(d.spiParcelas->isEnabled());
    d.radTipo->SetItemIndex(0);
    return int(QDialog::Accepted);
  };
  j.popParcelamento->trigger();
  TfrmParcelar::ExecutaModal = padrao;
  EXPECT_EQ(j.queProvisoes->RecordCount(), 3);
  // 100 does not divide evenly by 3, yet the pending total remains 100,00: the split must not lose
  // or add a cent.
  EXPECT_EQ(j.lblTotalPendente->text(), QStringLiteral("100,00"));
  j.popVerificaParcelas->trigger();
  // The whole message is compared as one text of the list, so each of the four figures and the
  // line breaks must match.
  EXPECT_TRUE(script.script.Texts().contains(
      QStringLiteral("Parcelas Faturadas: 0\nParcela Atual: 0\nQtd Provisões: 3\nQtd Parcelas: 3")))
      << script.script.Texts().join(QLatin1Char('|')).toStdString();
}

// Provisions typed into the list, settled and reversed from its menu and
// deleted, on the page opened from the main window's menu; the detail
// navigator follows the page shown.
TEST_P(ContractsE2ETela, ProvisoesEONavegadorDaPagina) {
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMCONTRATOS=111111")};
  TfrmPrincipal principal(nullptr, modelo.get());
  principal.resize(1366, 768);
  principal.show();
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmContratos")) a->trigger();
  QApplication::processEvents();
  auto* j = principal.findChild<TfrmContratosJanela*>();
  ASSERT_NE(j, nullptr);
  j->dsetSingle->First();
  // The contract number is taken from the window itself and used in the queries below, so they
  // follow the row the window stands on.
  const qint64 n = j->ContratoAtual();

  // On the contract's own pages the navigator is greyed.
  Pagina(*j, QStringLiteral("Propriedades"));
  EXPECT_EQ(j->dbn3->DataSet(), nullptr);
  // The buttons are looked up once and kept, because the same navigator is attached to another
  // dataset as the page changes.
  auto* proximo = j->dbn3->findChild<QToolButton*>(QStringLiteral("nbNext"));
  auto* incluir = j->dbn3->findChild<QToolButton*>(QStringLiteral("nbInsert"));
  ASSERT_TRUE(proximo && incluir);
  EXPECT_FALSE(proximo->isEnabled());
  // On the products it moves through the products.
  Pagina(*j, QStringLiteral("Produtos/Serviços"));
  EXPECT_EQ(j->dbn3->DataSet(), j->queProdutos);
  EXPECT_TRUE(proximo->isEnabled());
  proximo->click();
  // The list starts on product 1, so one step forward must land on product 2.
  EXPECT_EQ(j->queProdutos->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 2);
  Pagina(*j, QStringLiteral("Pedidos/Notas"));
  // Tested with isHidden, which tells whether the button itself was hidden, apart from the
  // visibility of the widgets around it.
  EXPECT_TRUE(incluir->isHidden());  // a list only read here

  Pagina(*j, QStringLiteral("Provisões Financeiras"));
  EXPECT_EQ(j->dbn3->DataSet(), j->queProvisoes);
  EXPECT_FALSE(incluir->isHidden());
  ASSERT_TRUE(incluir->isEnabled());
  // A new provision from the navigator: the contract's fields, part "1".
  incluir->click();
  // The rest of the test works on this reference to the window's own list, so typed values and
  // navigator clicks act on the same row.
  db::DataSet& p = *j->queProvisoes;
  EXPECT_EQ(p.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString(), QStringLiteral("1"));
  EXPECT_EQ(p.FieldByName(QStringLiteral("CODPARC")).AsInteger(), 10);
  p.FieldByName(QStringLiteral("VLRDESDOB")).SetValue(120.5);
  p.FieldByName(QStringLiteral("DTVENC")).SetValue(QDate(2026, 4, 10));
  p.FieldByName(QStringLiteral("HISTORICO")).SetValue(QStringLiteral("MENSALIDADE"));
  j->dbn3->findChild<QToolButton*>(QStringLiteral("nbPost"))->click();
  // The next one copies it with the next part.
  p.Append();
  EXPECT_EQ(p.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString(), QStringLiteral("2"));
  EXPECT_EQ(p.FieldByName(QStringLiteral("HISTORICO")).AsString(), QStringLiteral("MENSALIDADE"));
  p.FieldByName(QStringLiteral("DTVENC")).SetValue(QDate(2026, 5, 10));
  p.Post();
  // PROVISAO and ORIGEM were not typed in this test, so finding both rows under these values shows
  // that the list fills them in.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUMCONTRATO = %1 AND PROVISAO = 'S' AND ORIGEM = 'F'").arg(n)), 2);
  EXPECT_EQ(p.RecordCount(), 2);
  // The second provision received a new due date and nothing else, so its 120.50 was copied from
  // the first: 120.50 twice gives 241,00.
  EXPECT_EQ(j->lblTotalPendente->text(), QStringLiteral("241,00"));

  // Settle the row the list stands on, at its due date.
  p.First();
  // The menu is never opened on screen, so its refresh is called by hand. It has to be repeated
  // after each change of row, selection or state, or the captions would be those of the previous
  // situation.
  j->AtualizaMenuProvisoes();
  EXPECT_EQ(j->popBaixarEstornar->text(), QStringLiteral("Baixar"));
  EXPECT_TRUE(j->popBaixarEstornar->isEnabled());
  // The answer must be queued before the action is triggered, because the confirmation is asked
  // while the action runs.
  script.script.Push(ui::mrYes);
  j->popBaixarEstornar->trigger();
  // One row is settled, on 10 April 2026, its due date, and for its full value of 120.50.
  const QVariantMap baixada = conv::Linha(
      dm->dba, QStringLiteral("SELECT DHBAIXA, VLRBAIXA FROM TGFFIN WHERE NUMCONTRATO = %1 AND DHBAIXA IS NOT NULL").arg(n));
  EXPECT_EQ(conv::DiaDe(baixada.value(QStringLiteral("DHBAIXA"))), QDate(2026, 4, 10));
  EXPECT_EQ(baixada.value(QStringLiteral("VLRBAIXA")).toDouble(), 120.5);
  EXPECT_EQ(j->lblTotalFaturado->text(), QStringLiteral("120,50"));
  j->AtualizaMenuProvisoes();
  EXPECT_EQ(j->popBaixarEstornar->text(), QStringLiteral("Estornar"));
  dvtest::Foto(principal, "contratos_provisoes.png");

  // Several rows: both chosen, the caption says both; "No" writes nothing.
  j->popSelecionarVarias->setChecked(true);
  // Rows extends the chosen cell to its whole line, and Select adds to the selection instead of
  // replacing it, so both lines end up chosen. One is settled and the other open, which gives the
  // combined caption below.
  for (int linha : {0, 1})
    j->griProvisoes->selectionModel()->select(j->griProvisoes->model()->index(linha, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
  j->AtualizaMenuProvisoes();
  EXPECT_EQ(j->popBaixarEstornar->text(), QStringLiteral("Baixar/Estornar"));
  script.script.Push(ui::mrNo);
  j->popExcluirSelecionados->trigger();
  // The refusal leaves both rows. The same action with "Yes" then removes both, including the one
  // already settled.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUMCONTRATO = %1").arg(n)), 2);
  script.script.Push(ui::mrYes);
  j->popExcluirSelecionados->trigger();
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUMCONTRATO = %1").arg(n)), 0);
  EXPECT_EQ(p.RecordCount(), 0);
  j->AtualizaMenuProvisoes();
  // With the list empty there is nothing to split or delete, so both actions must be off.
  EXPECT_FALSE(j->popParcelamento->isEnabled());
  EXPECT_FALSE(j->popExcluirSelecionados->isEnabled());
  // Cancelling the contract's edit drops a provision being typed.
  p.Append();
  p.FieldByName(QStringLiteral("VLRDESDOB")).SetValue(5);
  // The provision is still in insert when the contract itself is edited and cancelled. The cancel
  // has to reach the detail list, leaving it in browse with no row on screen or in the table.
  j->dsetSingle->Edit();
  j->dsetSingle->Cancel();
  EXPECT_EQ(p.State(), db::DataSetState::Browse);
  EXPECT_EQ(p.RecordCount(), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUMCONTRATO = %1").arg(n)), 0);
}

// The list's filter: without one the user may open the window empty; a
// filter typed in the editor narrows the list (the fixed options of the
// financial type included), is kept for the user and loads the list at
// once the next time.
TEST_P(ContractsE2ETela, FiltroDaLista) {
  // RECDESP -1 is the value shown as "Despesa", so the filter on the financial type can pick out
  // the second contract.
  Exec(QStringLiteral("UPDATE TCSCON SET RECDESP = -1 WHERE NUMCONTRATO = %1").arg(contrato[1]));
  {
    // The answer is queued before the window is declared because the question is asked during its
    // construction.
    script.script.Push(ui::mrCancel);
    TfrmContratosJanela j;
    EXPECT_TRUE(script.script.Texts().contains(QString::fromUtf8(
        "Você não tem filtros ativos. Pode demorar muito.\r\nOk continuará a abertura, \r\nCancela abrirá a tela e você poderá "
        "definir um filtro.")));
    // Cancel keeps the window but leaves the list closed, and the filter editor must exist already
    // for the user to define a filter.
    EXPECT_FALSE(j.dsetSingle->Active());
    ASSERT_NE(j.Filtros, nullptr);
    EXPECT_EQ(j.Filtros->windowTitle(), QStringLiteral("Filtros para Contratos"));
    EXPECT_FALSE(j.btnFiltrar->isChecked());
    j.btnFiltrar->click();
    // A condition names the field by its title between colons. Here the fixed option is written by
    // its text between # signs, and the filter has to turn it into the stored -1.
    j.Filtros->memFiltros->setPlainText(QStringLiteral("( :Tipo Financeiro (*): = '#Despesa#')"));
    j.Filtros->btnAplicarClick();
    ASSERT_TRUE(j.dsetSingle->Active());
    ASSERT_EQ(j.dsetSingle->RecordCount(), 1);
    EXPECT_EQ(j.ContratoAtual(), contrato[1]);
    EXPECT_TRUE(j.btnFiltrar->isChecked());
    j.show();
    dvtest::Foto(j, "contratos_filtro.png");
    EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("RECDESP")).DisplayText(), QStringLiteral("Despesa"));
    // No contract listed: the financial type and the periodicity show
    // nothing (an empty value would read "Renegociado" and "Mensal").
    j.Filtros->memFiltros->setPlainText(QStringLiteral("( :Data Contrato: <= #01/01/2000#)"));
    j.Filtros->btnAplicarClick();
    // Both contracts date from March 2026, so the limit of 1 January 2000 leaves the list open but
    // empty.
    ASSERT_EQ(j.dsetSingle->RecordCount(), 0);
    EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("RECDESP")).DisplayText(), QString());
    EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("TIPO")).DisplayText(), QString());
    // A date condition; "A&plicar" reads again with it.
    j.Filtros->memFiltros->setPlainText(QStringLiteral("( :Data Contrato: <= #10/03/2026#)"));
    j.Filtros->btnAplicarClick();
    // The date is read with the day first: 10 March keeps the first contract and drops the one
    // dated 11 March. Read with the month first, the limit would fall in October and both would
    // remain.
    ASSERT_EQ(j.dsetSingle->RecordCount(), 1);
    EXPECT_EQ(j.ContratoAtual(), contrato[0]);
    j.btnAplicar->click();
    EXPECT_EQ(j.dsetSingle->RecordCount(), 1);
  }
  // Kept for the user: the next window loads at once, filtered.
  const int perguntas = script.script.Texts().size();
  TfrmContratosJanela j;
  // An unchanged number of messages shows that the kept filter spares the user the question.
  EXPECT_EQ(script.script.Texts().size(), perguntas);
  ASSERT_TRUE(j.dsetSingle->Active());
  EXPECT_EQ(j.dsetSingle->RecordCount(), 1);
  EXPECT_EQ(j.ContratoAtual(), contrato[0]);
}

// The no-filter question belongs to the opening: moving between the window
// and another one in the main area never asks it again, and a new opening
// asks it once more.
TEST_P(ContractsE2ETela, PerguntaSemFiltroUmaVezPorAbertura) {
  const QString pergunta = QString::fromUtf8("Você não tem filtros ativos. Pode demorar muito.");
  // Counts the messages that contain the opening sentence; the full question goes on after it, so
  // an exact comparison would find none.
  const auto perguntas = [&] { return script.script.Texts().filter(pergunta).size(); };
  QMdiArea area;
  area.resize(1000, 700);
  area.show();
  // The question is already counted before the window is placed in the area or shown, so it comes
  // from the construction.
  auto* j = new TfrmContratosJanela;
  EXPECT_EQ(perguntas(), 1);
  QMdiSubWindow* subContratos = area.addSubWindow(j);
  QMdiSubWindow* outra = area.addSubWindow(new QWidget);
  subContratos->show();
  outra->show();
  for (int i = 0; i < 3; ++i) {
    // Each activation reaches the window (its activation clears this mark).
    j->ForamIncluidos = true;
    area.setActiveSubWindow(subContratos);
    QApplication::processEvents();
    EXPECT_FALSE(j->ForamIncluidos) << i;
    // Activating the other window makes the next round a real return to the contracts window
    // instead of a repeated call on the active one.
    area.setActiveSubWindow(outra);
    QApplication::processEvents();
  }
  area.setActiveSubWindow(subContratos);
  QApplication::processEvents();
  EXPECT_EQ(area.activeSubWindow(), subContratos);
  EXPECT_EQ(perguntas(), 1);
  subContratos->close();
  // The subwindow owns the contracts window, so deleting it removes both and j must not be used
  // afterwards. The window declared next is a new opening and raises the count to 2.
  delete subContratos;
  TfrmContratosJanela reaberta;
  EXPECT_EQ(perguntas(), 2);
}

// The products grid of the user: the kept columns, widths and sort column
// are applied (a bad entry and a sort column that is no column skipped); a
// title click sorts and turns the direction, refused while a product is
// edited; the grid as left is kept for the next window.
TEST_P(ContractsE2ETela, LayoutDaGradeDeProdutosDoUsuario) {
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMCONTRATOS=111111")};
  const auto primeiraColuna = [](TfrmContratosJanela& j) {
    // Logical index 0 of the header is asked by visual position, so this is the column the user
    // sees first, whatever its place in the model.
    QHeaderView* h = j.griProdutos->horizontalHeader();
    return j.griProdutos->Modelo()->FieldAt(h->logicalIndex(0))->FieldName().toUpper();
  };
  const auto produtos = [](TfrmContratosJanela& j) {
    // Collects the codes in the order of the list. It leaves the dataset at its end, so a caller
    // that needs a given row has to move there first.
    QList<qint64> l;
    for (j.queProdutos->First(); !j.queProdutos->Eof(); j.queProdutos->Next())
      l << j.queProdutos->FieldByName(QStringLiteral("CODPROD")).AsInteger();
    return l;
  };
  // campoN names the column at position N, WcampoN its width and ORDEM the sort. Entry 1 has no
  // column and a width of "x", the bad entry to be skipped. The last option is not touched by the
  // test and has to survive the saving of the layout.
  dm->SalvarConfiguracao(5, QStringLiteral("SERUCONT"),
                         {QStringLiteral("campo0=SITPROD"), QStringLiteral("Wcampo0=17"), QStringLiteral("campo1="),
                          QStringLiteral("Wcampo1=x"), QStringLiteral("campo2=CODPROD"), QStringLiteral("Wcampo2=9"),
                          QStringLiteral("ORDEM=CODPROD Desc"), QStringLiteral("mnuMostrarApenasEquipamentos=S")});
  {
    TfrmContratosJanela j;
    j.show();
    j.dsetSingle->Locate(QStringLiteral("NUMCONTRATO"), {contrato[0]});
    Pagina(j, QStringLiteral("Produtos/Serviços"));
    EXPECT_EQ(primeiraColuna(j), QStringLiteral("SITPROD"));
    EXPECT_EQ(j.queProdutos->FieldByName(QStringLiteral("SITPROD")).DisplayWidth, 17);
    // The kept order is descending by code, hence 2 before 1.
    EXPECT_EQ(produtos(j), (QList<qint64>{2, 1}));
    // The same title again: ascending; while editing: refused.
    const int colCodProd = j.griProdutos->horizontalHeader()->logicalIndex(1);
    // With entry 1 skipped, CODPROD stands in second place. It is already the sort column, so the
    // click turns descending into ascending.
    j.griProdutosTituloClick(colCodProd);
    EXPECT_EQ(produtos(j), (QList<qint64>{1, 2}));
    j.queProdutos->Edit();
    try {
      j.griProdutosTituloClick(colCodProd);
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8("Não é possível ordenar a Tabela, pois está em Edição."));
    }
    j.queProdutos->Cancel();
    // CODPROD is moved to the front. The layout is written when the window is destroyed at the end
    // of this block, and the settings are read back just after it.
    j.griProdutos->horizontalHeader()->moveSection(1, 0);
    dvtest::Foto(j, "contratos_produtos_layout.png");
  }
  QStringList conf;
  dm->CarregarConfiguracao(5, QStringLiteral("SERUCONT"), conf);
  // The saved entries follow the new order: CODPROD first, SITPROD second with its width of 17
  // still attached. The sort has lost its "Desc" after the title click.
  EXPECT_TRUE(conf.contains(QStringLiteral("campo0=CODPROD"))) << conf.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(conf.contains(QStringLiteral("campo1=SITPROD")));
  EXPECT_TRUE(conf.contains(QStringLiteral("Wcampo1=17")));
  EXPECT_TRUE(conf.contains(QStringLiteral("ORDEM=CODPROD")));
  EXPECT_TRUE(conf.contains(QStringLiteral("mnuMostrarApenasEquipamentos=S")));
  // A sort column that is no column of the products falls back to CODPROD.
  dm->SalvarConfiguracao(5, QStringLiteral("SERUCONT"), {QStringLiteral("ORDEM=CODPROD; DELETE FROM TCSPSC")});
  TfrmContratosJanela j;
  j.dsetSingle->Locate(QStringLiteral("NUMCONTRATO"), {contrato[0]});
  Pagina(j, QStringLiteral("Produtos/Serviços"));
  // The kept text as a whole names no column, so the products come by code, and both rows are
  // still there.
  EXPECT_EQ(produtos(j), (QList<qint64>{1, 2}));
}

// The searches behind the record's codes: the chosen row's code goes into
// the record put in edit; a new partner clears the contact; the contacts,
// the contracts it may amend and the free rental orders are the partner's
// and the setting's; the rental order brings the rental defaults.
// A partner's commission: the product and the partner chosen in their
// searches start the row.
TEST_P(ContractsE2ETela, ComissaoPelasPesquisas) {
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMCONTRATOS=111111")};
  TfrmContratosJanela j;
  j.show();
  j.dsetSingle->Locate(QStringLiteral("NUMCONTRATO"), {contrato[0]});
  Pagina(j, QStringLiteral("Comissão Parceiros"));
  QVariant escolha;
  const auto padrao = TfrmContratosJanela::MostraPesquisa;
  TfrmContratosJanela::MostraPesquisa = [&](TfrmPesq& p) {
    p.Lista()->Locate(p.Lista()->Fields(0).FieldName(), {escolha});
    return int(ui::mrOk);
  };
  escolha = 2;
  j.findChild<QPushButton*>(QStringLiteral("btnPesComProduto"))->click();
  escolha = 10;
  j.findChild<QPushButton*>(QStringLiteral("btnPesComParceiro"))->click();
  TfrmContratosJanela::MostraPesquisa = padrao;
  // The first choice started the new row and the second one filled the same row, which is still
  // waiting for its percentage.
  ASSERT_EQ(j.queComissoes->State(), db::DataSetState::Insert);
  j.queComissoes->FieldByName(QStringLiteral("PERCCOM")).SetValue(5);
  j.queComissoes->Post();
  // Both codes in one number: product 2 times 100 plus partner 10 gives 210.
  EXPECT_EQ(Int(QStringLiteral("SELECT CODPROD * 100 + CODPARC FROM TCSCOM WHERE NUMCONTRATO = %1").arg(contrato[0])), 210);
  // The names beside the codes; the corporate name under NOMERAZAOPARC.
  const auto nomes = [&] {
    return j.queComissoes->FieldByName(QStringLiteral("NOMEPARC")).AsString() + QStringLiteral(" | ") +
           j.queComissoes->FieldByName(QStringLiteral("DESCRPROD")).AsString();
  };
  const QString parceiro = dm->dba.SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 10")).toString().trimmed();
  const QString razao = dm->dba.SelectValue(QStringLiteral("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = 10")).toString().trimmed();
  const QString produto = dm->dba.SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = 2")).toString().trimmed();
  // Guards the comparison below: two empty names would match without proving that the lookup
  // works.
  ASSERT_FALSE(parceiro.isEmpty());
  ASSERT_FALSE(produto.isEmpty());
  EXPECT_EQ(nomes(), parceiro + QStringLiteral(" | ") + produto);
  EXPECT_EQ(j.queComissoes->FieldByName(QStringLiteral("DESCRPROD")).DisplayLabel, QStringLiteral("Produto/Serviço"));
  EXPECT_EQ(j.queComissoes->FieldByName(QStringLiteral("NOMEPARC")).DisplayLabel, QStringLiteral("Nome Parceiro"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'NOMERAZAOPARC' AND CODUSU = 0"));
  // The name column depends on the parameter just changed, so the list is opened again to pick it
  // up.
  j.queComissoes->Close();
  j.queComissoes->Open();
  EXPECT_EQ(nomes(), razao + QStringLiteral(" | ") + produto);
}

TEST_P(ContractsE2ETela, PesquisasDoRegistro) {
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMCONTRATOS=111111")};
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (20, 'CLIENTE DOIS')");
  // Partner 10 has an active contact 1 and an inactive contact 2, and partner 20 has contact 7.
  // Each later search must offer exactly one of them.
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, ATIVO) VALUES (10, 1, 'ANA', 'S')");
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, ATIVO) VALUES (10, 2, 'BIA', 'N')");
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, ATIVO) VALUES (20, 7, 'CAIO', 'S')");
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (40, '2020-01-01 00:00:00', 'P', 'LOCACAO')");
  // Order 900 has operation type 40, the one TOPLOCAC is set to just below, so the rental search
  // has one order to offer.
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, TIPMOV, STATUSNOTA, DTNEG, NUMNOTA)"
       " VALUES (900, 1, 40, '2020-01-01 00:00:00', 10, 'P', 'L', '2026-03-01', 5)");
  Exec("UPDATE TSIPAR SET INTEIRO = 40 WHERE CHAVE = 'TOPLOCAC' AND CODUSU = 0");
  Exec("UPDATE TSIPAR SET INTEIRO = 4 WHERE CHAVE = 'QTDPARCPGCOM' AND CODUSU = 0");
  Exec("UPDATE TSIPAR SET NUMDEC = 2.5 WHERE CHAVE = 'PERCLOCAC' AND CODUSU = 0");
  TfrmContratosJanela j;
  j.show();
  j.dsetSingle->Locate(QStringLiteral("NUMCONTRATO"), {contrato[1]});
  j.dsetSingle->Edit();
  // The contact is stored first so that clearing it, when the partner changes, can be observed.
  j.dsetSingle->FieldByName(QStringLiteral("CODCONTATO")).SetValue(1);
  j.dsetSingle->Post();
  QStringList vistas;
  QVariant escolha;
  const auto padrao = TfrmContratosJanela::MostraPesquisa;
  // Records the codes offered by each search and then answers for the user. While no choice is set
  // it cancels, which serves the first search below.
  TfrmContratosJanela::MostraPesquisa = [&](TfrmPesq& p) {
    QStringList linhas;
    for (p.Lista()->First(); !p.Lista()->Eof(); p.Lista()->Next()) linhas << p.Lista()->Fields(0).AsString();
    vistas << linhas.join(QLatin1Char(','));
    if (!escolha.isValid()) return int(ui::mrCancel);
    p.Lista()->Locate(p.Lista()->Fields(0).FieldName(), {escolha});
    return int(ui::mrOk);
  };
  // Only the partner's active contacts; a cancelled search changes nothing.
  j.findChild<QToolButton*>(QStringLiteral("btnPesCODCONTATO"))->click();
  EXPECT_EQ(vistas.last(), QStringLiteral("1"));
  EXPECT_EQ(j.dsetSingle->State(), db::DataSetState::Browse);
  // The contracts it may amend: the partner's, newest first.
  escolha = contrato[0];
  j.PesquisaCampo(QStringLiteral("NUMCONTRATOORIGEM"));
  // The list holds both contracts of partner 10, the one in edit included, with the later one
  // first.
  EXPECT_EQ(vistas.last(), QStringLiteral("%1,%2").arg(contrato[1]).arg(contrato[0]));
  EXPECT_EQ(j.dsetSingle->State(), db::DataSetState::Edit);
  EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("NUMCONTRATOORIGEM")).AsInteger(), contrato[0]);
  // The free rental order with the rental defaults.
  escolha = 900;
  j.PesquisaCampo(QStringLiteral("NUNOTAPEDLOC"));
  EXPECT_EQ(vistas.last(), QStringLiteral("900"));
  EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("NUNOTAPEDLOC")).AsInteger(), 900);
  // The defaults come from the parameters set above, 4 instalments and 2.5 percent, and are
  // brought in by choosing the order.
  EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("QTDPARCPGCOM")).AsInteger(), 4);
  EXPECT_DOUBLE_EQ(j.dsetSingle->FieldByName(QStringLiteral("PERCLOC")).AsFloat(), 2.5);
  // Another partner: its code written, the other partner's contact cleared.
  escolha = 20;
  j.findChild<QToolButton*>(QStringLiteral("btnPesCODPARC"))->click();
  EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 20);
  EXPECT_TRUE(j.dsetSingle->FieldByName(QStringLiteral("CODCONTATO")).IsNull());
  escolha = 7;
  j.findChild<QToolButton*>(QStringLiteral("btnPesCODCONTATO"))->click();
  // The search follows the partner of the record in edit, although the change from 10 to 20 has
  // not been posted yet.
  EXPECT_EQ(vistas.last(), QStringLiteral("7"));
  EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("CODCONTATO")).AsInteger(), 7);
  dvtest::Foto(j, "contratos_pesquisas.png");
  TfrmContratosJanela::MostraPesquisa = padrao;
  j.dsetSingle->Post();
  // Both codes in one number: partner 20 times 1000 plus contact 7 gives 20007.
  EXPECT_EQ(Int(QStringLiteral("SELECT CODPARC * 1000 + CODCONTATO FROM TCSCON WHERE NUMCONTRATO = %1").arg(contrato[1])), 20007);
}

// The outside program: offered with its path, refused without the
// special right, and a missing program is reported; nothing else starts.
TEST_P(ContractsE2ETela, ProgramaExterno) {
  Exec("UPDATE TSIPAR SET TEXTO = '/nao/existe/servico' WHERE CHAVE = 'DRAVOEXECUTAVEL' AND CODUSU = 0");
  TfrmContratosJanela j;
  // A path in the parameter is enough for the menu entry to appear; the path is not checked until
  // the entry is used. In the first test, without it, the entry is hidden.
  EXPECT_TRUE(j.mnuAbreDravo->isVisible());
  j.dsetSingle->First();
  const auto padrao = TfilSenhaDravo::ExecutaModal;
  int perguntas = 0;
  // Counts how often the password dialog is asked for and fills it as a user would. The echo mode
  // is checked inside because the dialog exists just for this call.
  TfilSenhaDravo::ExecutaModal = [&perguntas](TfilSenhaDravo& d) {
    ++perguntas;
    EXPECT_EQ(d.edtSenha->echoMode(), QLineEdit::Password);
    d.edtUsuario->setText(QStringLiteral("7"));
    d.edtSenha->setText(QStringLiteral("segredo"));
    return int(QDialog::Accepted);
  };
  j.SetPodeEspeciais(false);
  j.mnuAbreDravo->trigger();
  // Without the special right the dialog is not even reached, so the count stays at 0. With it,
  // the dialog is asked once and then the missing program is reported.
  EXPECT_EQ(perguntas, 0);
  j.SetPodeEspeciais(true);
  j.mnuAbreDravo->trigger();
  TfilSenhaDravo::ExecutaModal = padrao;
  EXPECT_EQ(perguntas, 1);
  EXPECT_TRUE(script.script.Texts().contains(QStringLiteral("O Programa Dravo não foi encontrado!")))
      << script.script.Texts().join(QLatin1Char('|')).toStdString();
  // The password reaches no message.
  for (const QString& t : script.script.Texts()) EXPECT_FALSE(t.contains(QStringLiteral("segredo")));
}

// Prices by quantity turn imports off for the window, with one warning,
// and the total follows them.
TEST_P(ContractsE2ETela, PrecoPorQuantidadeDesligaImportacao) {
  Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE IN ('HABPRECQTDCONT', 'IMPSERVPED', 'HABMULTSERCONT') AND CODUSU = 0");
  // The price by quantity is 80 while the ordinary price of the same product is 100, so the total
  // shows which of the two tables was used.
  Exec(QStringLiteral("INSERT INTO TCSPREQTD (NUMCONTRATO, CODPROD, REFERENCIA, QUANTIDADE, VALOR, TIPO) VALUES (%1, 1, '2026-03-01', 0, 80, 'V')")
           .arg(contrato[0]));
  TfrmContratosJanela j;
  // All three parameters are on before the window is built; the conflict is found while it is
  // constructed and must be reported exactly once.
  EXPECT_EQ(script.script.Texts().count(QString::fromUtf8("Parâmetro IMPSERVPED não pode ser usado junto com o parâmetro "
                                                          "HABPRECQTDCONT.\nDesligando TEMPORARIAMENTE o parâmetro IMPSERVPED.")),
            1);
  EXPECT_FALSE(j.ImpServPed);
  EXPECT_FALSE(j.mnuImportarPedido->isVisible());
  j.show();
  j.dsetSingle->First();
  Pagina(j, QStringLiteral("Propriedades"));
  EXPECT_EQ(j.lblTotalContrato->text(), QStringLiteral("80,00"));
  Pagina(j, QStringLiteral("Produtos/Serviços"));
  EXPECT_TRUE(j.griSeries->isVisible());
  EXPECT_FALSE(j.griPrecos->isVisible());
  j.queSeries->Append();
  j.queSeries->FieldByName(QStringLiteral("SERIE")).SetValue(QStringLiteral("SN-001"));
  j.queSeries->Post();
  // Just the serial was typed, so the active mark and the date of change were filled in by the
  // list.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT ATIVO FROM TCSPSS WHERE SERIE = 'SN-001'")).toString(), QStringLiteral("S"));
  EXPECT_FALSE(dm->dba.SelectValue(QStringLiteral("SELECT DTALTER FROM TCSPSS WHERE SERIE = 'SN-001'")).isNull());
}

// Vehicles with imports on: the prorated total of the month, and their
// dates changed through the window.
TEST_P(ContractsE2ETela, VeiculosDoContrato) {
  Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'IMPSERVPED' AND CODUSU = 0");
  Exec(QStringLiteral("UPDATE TCSPSC SET QTDEPREVISTA = 1 WHERE NUMCONTRATO = %1 AND CODPROD = 1").arg(contrato[0]));
  Exec("INSERT INTO TGFVEI (CODVEICULO, PLACA) VALUES (1, 'ABC1234')");
  // Installed long before the month to be billed, the vehicle counts for the full month: the
  // product's price of 100 with nothing deducted.
  Exec(QStringLiteral("INSERT INTO TCSCVE (NUMCONTRATO, CODVEICULO, CODSERV, DTINSTAL) VALUES (%1, 1, 1, '2020-01-01')").arg(contrato[0]));
  TfrmContratosJanela j;
  j.show();
  j.dsetSingle->First();
  Pagina(j, QStringLiteral("Veículos"));
  ASSERT_EQ(j.queVeiculos->RecordCount(), 1);
  EXPECT_EQ(j.lblTotalVeiculos->text(), QStringLiteral("Total p/próx.faturamento: 100,00"));
  EXPECT_EQ(j.lblQtdInstalada->text(), QStringLiteral("Qtd Instalada: 1"));
  // With an end date of 1 January 2021 the vehicle falls out of the month to be billed, so the
  // total drops from 100,00 to 0,00 as soon as the dates are written.
  j.edtDtDesinstal->setText(QStringLiteral("01/01/2021"));
  j.btnGravaVeiculo->click();
  EXPECT_FALSE(dm->dba.SelectValue(QStringLiteral("SELECT DTDESINSTAL FROM TCSCVE WHERE CODVEICULO = 1")).isNull());
  EXPECT_EQ(j.lblTotalVeiculos->text(), QStringLiteral("Total p/próx.faturamento: 0,00"));
  // The second contract has no vehicle row, and the call with empty dates must be refused with an
  // exception.
  EXPECT_THROW(contratos::GravaInstalacaoVeiculo(*dm, contrato[1], 1, QDateTime(), QDateTime()), Exception);
}

// A page the user hid stays hidden when the window opens again.
TEST_P(ContractsE2ETela, AbasVisiveisDoUsuario) {
  const auto visivel = [](TfrmContratosJanela& j, const QString& aba) {
    // A title that is not found reads as not visible, so a true result proves both that the page
    // exists and that it is shown.
    for (int i = 0; i < j.pagDBN1->count(); ++i)
      if (j.pagDBN1->tabText(i) == aba) return j.pagDBN1->isTabVisible(i);
    return false;
  };
  {
    TfrmContratosJanela j;
    EXPECT_TRUE(visivel(j, QStringLiteral("Anexos")));
    QStringList entradas;
    // The menu has one entry for each page the settings allow. Unchecking an entry hides its page
    // at once, and the choice is still in force for the window created after this block.
    for (QAction* a : j.mnuAbasVisiveis->actions()) {
      entradas << a->text();
      if (a->text() == QStringLiteral("Anexos")) a->setChecked(false);
    }
    EXPECT_FALSE(entradas.contains(QStringLiteral("Parcelas Adicionais")));  // hidden by the settings
    EXPECT_FALSE(visivel(j, QStringLiteral("Anexos")));
  }
  TfrmContratosJanela k;
  EXPECT_FALSE(visivel(k, QStringLiteral("Anexos")));
  // The page is checked again at the end so that the hidden state is not what the user's settings
  // keep.
  for (QAction* a : k.mnuAbasVisiveis->actions())
    if (a->text() == QStringLiteral("Anexos")) a->setChecked(true);
}

TEST_P(ContractsE2ETela, FichaDoParceiroMostraUmContrato) {
  ASSERT_TRUE(RegistroContratos::Instancia().TemJanela());
  // The card knows the registry and not the window class: it passes a contract number and the
  // registered window opens on it.
  RegistroContratos::Instancia().MostraContrato(contrato[1]);
  QApplication::processEvents();
  TfrmContratosJanela* j = nullptr;
  // The window was not opened inside a main window here, so it is looked for among the top level
  // widgets.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<TfrmContratosJanela*>(w)) j = c;
  ASSERT_NE(j, nullptr);
  // The list holds the requested contract alone, although the database has two.
  EXPECT_EQ(j->dsetSingle->RecordCount(), 1);
  EXPECT_EQ(j->ContratoAtual(), contrato[1]);
  // The mark belongs to the shared data module, so it must be down again after the opening, or it
  // would still be set for the next window.
  EXPECT_FALSE(contratos::TDmTCS::Instancia(*dm).AbrindoContrato);
  j->close();
  QApplication::processEvents();
}

// Tests written with TEST_P run through an instantiation of their suite, which this macro
// supplies.
DV_DB_TEST_SUITE(ContractsE2ETela);

}  // namespace frmContratos_test
