// The warehouse's screens (both engines): from the selection hub of
// purchases the send entry opens once the module is registered, the dock
// dialog offers the free entry docks and refuses what is wrong before it
// closes, and the receiving is made; the errors dialog offers Cancel only
// for errors.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "commercial/central/frmCentral.h"
#include "commercial/noteheader/resumoLetras.h"
#include "logistics/forms/frmDadosRecExp.h"
#include "logistics/forms/frmErrosWMS.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSEnvio.h"
#include "tests/central/HubTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace telas_test {

// Plays the user in the warehouse dialogs and checks what a send leaves in the database. Each test
// replaces a dialog's static ExecutaModal hook with a lambda that fills fields, presses Confirma
// or reads the text, and returns the modal result, so no dialog waits for input. The fixture seeds
// a purchase note, two docks and a schedule row and registers the windows; the tests then go
// through the hub's send entry or call TdmWMSArmazem directly. Hooks and registries are static and
// outlive a test, so they have to be put back afterwards.
QString U(const char* t) { return QString::fromUtf8(t); }

class WmsTelas : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    // Clears a company 1 row that the base SetUp may have left, so the insert below cannot collide
    // with it.
    Exec(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP = 1"));
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"UTILIZAWMS", "S"}});
    TOP(30, QStringLiteral("C"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "E"}, {"EXIGEAGENDAWMS", "S"}});
    Produto(1, {{"UTILIZAWMS", "S"}, {"REFERENCIA", "7890001"}, {"CODVOL", "UN"}});
    Parceiro(5, {{"TRANSPORTADORA", "S"}});
    Parceiro(8);
    Insere(QStringLiteral("TGWEND"), {{"CODEND", 101}, {"ENDERECO", "01.D1"}, {"EXPEDICAO", "N"}});
    // Docks 1 and 3 share address 101 and differ in TIPDOCA, so a list that ignored the type would
    // show both; the receiving dialog is expected to offer dock 1 alone.
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 1}, {"DESCRICAO", "DOCA 1"}, {"CODEND", 101}, {"TIPDOCA", "E"}});
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 3}, {"DESCRICAO", "SAIDA"}, {"CODEND", 101}, {"TIPDOCA", "S"}});
    // The row starts without a dock. Its carrier, 5, is the one the tests later type in the
    // dialog, and the send is expected to write dock 1 here.
    Insere(QStringLiteral("TGWAGE"), {{"NUAGENDA", 1}, {"CODPARCTRANSP", 5}, {"DHPREVISTA", DtHr(2026, 12, 1)},
                                      {"MOTIVO", "D"}});
    Nota(500, 30, QStringLiteral("C"),
         {{"STATUSNOTA", "L"}, {"NUMNOTA", 500}, {"CODPARC", 8}, {"DTNEG", Dt(2026, 12, 1)}, {"DTMOV", Dt(2026, 12, 1)}});
    Item(500, 1, 1, 10, 2, {{"STATUSNOTA", "L"}});
    RegistraDmWMSArmazem(*dm);
    RegistraJanelasWMS();
  }
  // The registries are emptied while the base fixture still stands, because what was registered in
  // SetUp was built on its dm.
  void TearDown() override {
    RegistroDmWMS::Registra({});
    RegistroFrmDadosRecExp::Registra({});
    RegistroFrmErrosWMS::Registra({});
    RegistroFrmVolumesWMS::Registra({});
    RegistroProgressoWMS::Registra({});
    // Test lambdas capture locals by reference; left installed, they would touch dead variables
    // when a later test opened the dialog. The plain exec() goes back in their place.
    TfrmDadosRecExpJanela::ExecutaModal = [](TfrmDadosRecExpJanela& d) { return d.exec(); };
    TfrmErrosWMSDialogo::ExecutaModal = [](TfrmErrosWMSDialogo& d) { return d.exec(); };
    HubTest::TearDown();
  }
};

TEST_P(WmsTelas, DadosParaRecebimentoPeloHub) {
  dvtest::PastaFotosGarantida pasta;
  Motor();
  CarregarParamComerciais(true);
  dm->CarregaChavesDV();
  // Set after CarregaChavesDV so the load cannot overwrite it, and before the hub is built and
  // applied, which is when WMSAtivo is asserted.
  dm->ChavesDV.Modulos.WMS = true;
  auto h = std::make_unique<TfrmSelecao>(nullptr, QLatin1Char('C'));
  h->resize(1100, 700);
  h->btnAplicarClick();
  ASSERT_TRUE(h->WMSAtivo);
  Posiciona(*h, 500);
  // The menu entry depends on the current row, so the note is positioned first; a purchase gives
  // the "Recebimento" text, while the order 600 further down gives "Expedição".
  h->AjustaMenuConferencia();
  EXPECT_TRUE(h->popEnviarWMS->isEnabled());
  EXPECT_EQ(h->popEnviarWMS->text(), U("Enviar para o WMS (Recebimento)..."));

  // The hook runs inside popEnviarWMSClick, so its findings are gathered here and compared after
  // the click returns.
  QStringList docas, recusas;
  TfrmDadosRecExpJanela::ExecutaModal = [&](TfrmDadosRecExpJanela& j) {
    // Qt reports a child widget as visible only once its window is shown, so show() has to precede
    // the isVisible check.
    j.show();
    EXPECT_EQ(j.windowTitle(), U("Dados para Recebimento"));
    // Index 0 is the entry with no dock chosen, so the count starts at 1; with one free entry dock
    // the list holds two items.
    for (int i = 1; i < j.pesDoca->count(); ++i) docas << j.pesDoca->itemText(i);
    EXPECT_TRUE(j.pesCODPARCTRANSP->isVisible());
    EXPECT_TRUE(dvtest::Foto(j, "wms_dados_recebimento.png"));
    // Nothing chosen yet; an unknown vehicle; no carrier.
    for (const auto& passo : std::initializer_list<std::function<void()>>{
             [] {}, [&] { j.pesDoca->setCurrentIndex(1); j.pesCODVEICULO->setText(QStringLiteral("99")); },
             [&] { j.pesCODVEICULO->clear(); }})
      recusas << (passo(), dvtest::MensagemDe([&] { j.Confirma(); }));
    // The steps above build on the same dialog: dock 1 is chosen, the bad vehicle is cleared, and
    // only the carrier is still missing. With 5 typed, this Confirma passes without a message.
    j.pesCODPARCTRANSP->setText(QStringLiteral("5"));
    j.Confirma();
    // The hook stands in for exec(), so it must itself give the result the caller would have got.
    return static_cast<int>(ui::mrOk);
  };
  h->popEnviarWMSClick();
  EXPECT_EQ(docas, QStringList{QStringLiteral("1 - DOCA 1")});
  EXPECT_EQ(recusas, (QStringList{U("Informe um código válido para a Doca"), U("Informe um código válido para o veículo"),
                                  U("Informe um código válido para transportadora")}));
  // The send writes in three places: the receiving with its dock, the dock on the schedule row,
  // and the carrier on the note header, which was inserted without one.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGWREC WHERE NUNOTA = 500 AND CODDOCA = 1")).toLongLong(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODDOCA FROM TGWAGE WHERE NUAGENDA = 1")).toLongLong(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPARCTRANSP FROM TGFCAB WHERE NUNOTA = 500")).toLongLong(), 5);
}

// One hook serves both calls and tells them apart by the size of cancelavel: the first, from
// MostraErros, has size 1 and answers Cancel; the second, from MostraAviso, has size 2 and answers
// OK. Cancelling the errors raises the user-cancelled message, while the warning just returns.
TEST_P(WmsTelas, ErrosEAvisos) {
  dvtest::PastaFotosGarantida pasta;
  TdmWMSArmazem w(*dm);
  QList<bool> cancelavel;
  TfrmErrosWMSDialogo::ExecutaModal = [&](TfrmErrosWMSDialogo& d) {
    d.show();
    cancelavel << d.btnCancela->isVisible();
    EXPECT_TRUE(d.reErros->toPlainText().startsWith(QStringLiteral("Ordem de Carga: 9")));
    if (cancelavel.size() == 1) EXPECT_TRUE(dvtest::Foto(d, "wms_erros.png"));
    return static_cast<int>(cancelavel.size() == 1 ? ui::mrCancel : ui::mrOk);
  };
  const QString texto = QStringLiteral("Ordem de Carga: 9 / Pedidos: 600,601\rOrdem de Carga: 10 / Pedidos: 602\r");
  EXPECT_EQ(dvtest::MensagemDe([&] { w.MostraErros(texto); }), U("Cancelado a pedido do usuário."));
  w.MostraAviso(texto);
  EXPECT_EQ(cancelavel, (QList<bool>{true, false}));
}

// As a user reaches them: the centrals opened from the main window's menu,
// their selection pages, the purchase sent through the dock dialog and an
// order whose stock the warehouse lacks stopped at the errors dialog.
TEST_P(WmsTelas, EnviosPelaJanelaPrincipal) {
  dvtest::PastaFotosGarantida pasta;
  // Changed before CarregarParamComerciais, since a later update would miss that load and the
  // stock check would not be switched on for order 600.
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'VALIDAESTWMS'"));
  TOP(45, QStringLiteral("P"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}});
  Nota(600, 45, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 600}, {"CODPARC", 8}, {"ORDEMCARGA", 9}, {"PENDENTE", "S"},
                                      {"DTNEG", Dt(2026, 12, 1)}, {"DTMOV", Dt(2026, 12, 1)}});
  Item(600, 1, 1, 5, 2, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
  Motor();
  CarregarParamComerciais(true);
  RegistraCentral();
  // Declared before principal, which keeps a pointer to it, so that it is destroyed after the
  // window.
  TModeloMenu modelo;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  dm->ChavesDV.Modulos.WMS = true;
  // The selection page of a central opened from the menu.
  auto selecao = [&](QChar letra, const QString& raiz) -> TfrmSelecao* {
    TfrmCentral* central = nullptr;
    // Entries are matched by the class name kept in a property, not by caption, and the loop stops
    // at the first match so that only one central opens.
    for (QAction* a : principal.EntradasDeTela())
      if (a->property("NomeClasse").toString().compare(ClasseResumo(letra), Qt::CaseInsensitive) == 0) {
        a->trigger();
        // Lets the opening finish, so that activeSubWindow() below returns the new central and not
        // the window that was active before.
        QApplication::processEvents();
        if (QMdiSubWindow* sub = principal.mdiArea->activeSubWindow()) central = qobject_cast<TfrmCentral*>(sub->widget());
        break;
      }
    // No matching entry, or an active window of another type, ends here; the caller's ASSERT_NE
    // then reports it.
    if (!central) return nullptr;
    auto* arvore = central->findChild<QTreeWidget*>();
    // Several branches can have a page starting with "Sele", so the parent's text decides: "Nota"
    // for purchases, "Pedido" for orders. Top-level items have no parent and are skipped.
    for (QTreeWidgetItem* item : arvore->findItems(QStringLiteral("Sele"), Qt::MatchStartsWith | Qt::MatchRecursive))
      if (item->parent() && item->parent()->text(0).startsWith(raiz)) arvore->setCurrentItem(item);
    // Pending events of the page change are delivered before the hub is asked for and applied.
    QApplication::processEvents();
    TfrmSelecao* hub = central->Selecao(letra);
    hub->btnAplicarClick();
    return hub;
  };

  TfrmSelecao* compras = selecao(QLatin1Char('C'), QStringLiteral("Nota"));
  ASSERT_NE(compras, nullptr);
  ASSERT_TRUE(compras->WMSAtivo);
  Posiciona(*compras, 500);
  compras->AjustaMenuConferencia();
  EXPECT_TRUE(compras->popEnviarWMS->isEnabled());
  TfrmDadosRecExpJanela::ExecutaModal = [&](TfrmDadosRecExpJanela& j) {
    j.show();
    j.pesDoca->setCurrentIndex(1);
    j.pesCODPARCTRANSP->setText(QStringLiteral("5"));
    // Taken while the dialog is still open, so the picture shows the main window in the state the
    // user would see behind it.
    EXPECT_TRUE(dvtest::Foto(principal, "wms_central_compras.png"));
    EXPECT_TRUE(dvtest::Foto(j, "wms_dados_recebimento_menu.png"));
    j.Confirma();
    return static_cast<int>(ui::mrOk);
  };
  compras->popEnviarWMSClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGWREC WHERE NUNOTA = 500 AND CODDOCA = 1")).toLongLong(), 1);

  TfrmSelecao* pedidos = selecao(QLatin1Char('P'), QStringLiteral("Pedido"));
  ASSERT_NE(pedidos, nullptr);
  ASSERT_TRUE(pedidos->WMSAtivo);
  Posiciona(*pedidos, 600);
  pedidos->AjustaMenuConferencia();
  EXPECT_TRUE(pedidos->popEnviarWMS->isEnabled());
  EXPECT_EQ(pedidos->popEnviarWMS->text(), U("Enviar para o WMS (Expedição)..."));
  QString erros;
  // The text is copied out because the dialog may be gone once the click returns; the Cancel then
  // has to surface as the message checked below.
  TfrmErrosWMSDialogo::ExecutaModal = [&](TfrmErrosWMSDialogo& d) {
    d.show();
    erros = d.reErros->toPlainText();
    EXPECT_TRUE(dvtest::Foto(d, "wms_erros_menu.png"));
    return static_cast<int>(ui::mrCancel);
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { pedidos->popEnviarWMSClick(); }), U("Cancelado a pedido do usuário."));
  EXPECT_TRUE(erros.contains(U("Não existe estoque suficiente para Separação (WMS) dos produtos:"))) << qPrintable(erros);
  // The cancel must come before the separation is written, so the table stays empty.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGWSEP")).toLongLong(), 0);
}

// A send of several notes shows its progress; "Parar" stops it before the
// next note and nothing of it stays. Volumes: Cancel is a cancel.
TEST_P(WmsTelas, ProgressoPodeParar) {
  dvtest::PastaFotosGarantida pasta;
  Nota(501, 30, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 501}, {"CODPARC", 8}});
  Item(501, 1, 1, 4, 2, {{"STATUSNOTA", "L"}});
  auto* p = new TfrmProgressoWMSJanela;
  // The factory hands out this same window on each request, which lets the test press the button
  // of the window the send is using.
  RegistroProgressoWMS::Registra([p] { return p; });
  TdmWMSArmazem w(*dm);
  w.CarregaParametros();
  p->Inicia(QStringLiteral("Enviando para o WMS (Recebimento)"), 2);
  // False means go on: nobody has pressed "Parar" yet.
  EXPECT_FALSE(p->Passo(1, 2));
  EXPECT_EQ(p->lblNota->text(), U("Nota 1 de 2"));
  EXPECT_TRUE(dvtest::Foto(*p->Janela(), "wms_progresso.png"));
  // Closes this trial run, so that the real send below begins its own.
  p->Termina();
  // The person clicks "Parar" during the first note.
  w.VariasNotasPorRecebimento = true;
  // The queued click is only posted here and delivered when events are next processed, after this
  // hook has returned. The first note's write is therefore not interrupted, and the stop is
  // noticed before note 501.
  w.AntesDeGravar = [p] { QMetaObject::invokeMethod(p->btnParar, "click", Qt::QueuedConnection); };
  EXPECT_EQ(dvtest::MensagemDe([&] {
              w.Envio().GeraRecebimento({500, 501}, 1, false, Data(2026, 12, 2), 0, 0);
            }),
            U("Cancelado a pedido do usuário."));
  // Note 500 was already under way when the stop came, so zero rows shows that its work is undone
  // too, not merely that 501 was skipped.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGWREC")).toLongLong(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWDCA WHERE CODDOCA = 1")).toString(), QStringLiteral("L"));

  // After -1 is refused, a valid 3 is typed but the answer is Cancel; Exibe must then give no
  // value, neither 3 nor 0, so callers can tell a cancel from a quantity.
  TfrmVolumesWMSDialogo::ExecutaModal = [](TfrmVolumesWMSDialogo& d) {
    d.calQtdVolumes->setText(QStringLiteral("-1"));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.Confirma(); }), U("Quantidade de Volumes deve ser maior ou igual a zero."));
    d.calQtdVolumes->setText(QStringLiteral("3"));
    return static_cast<int>(ui::mrCancel);
  };
  EXPECT_FALSE(RegistroFrmVolumesWMS::Instancia().Exibe().has_value());
  TfrmVolumesWMSDialogo::ExecutaModal = [](TfrmVolumesWMSDialogo& d) {
    d.calQtdVolumes->setText(QStringLiteral("3"));
    d.Confirma();
    return static_cast<int>(ui::mrOk);
  };
  EXPECT_EQ(RegistroFrmVolumesWMS::Instancia().Exibe(), std::optional<int>(3));
  // TearDown does not restore this hook, so the test does it itself. An ASSERT added above that
  // returned early would skip this line.
  TfrmVolumesWMSDialogo::ExecutaModal = [](TfrmVolumesWMSDialogo& d) { return d.exec(); };
}

// TEST_P bodies run only for an instantiated suite; this line supplies the engines.
DV_DB_TEST_SUITE(WmsTelas);

}  // namespace telas_test
