// The NF-e windows of one note as the selection hub opens them from the
// central of sales in the main window's menu, against the simulated NF-e
// server (both engines): the services window fetching a batch's result,
// whose summary shows in the messages window, then the correction letter
// and the events of the approved note, with screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "commercial/central/frmCentral.h"
#include "commercial/noteheader/resumoLetras.h"
#include "commercial/purchasing/extenso.h"
#include "fiscal/forms/frmEventosNFE.h"
#include "fiscal/forms/frmExportacaoNFE.h"
#include "fiscal/forms/frmServicosNFE.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "tests/central/HubNFeTest.h"
#include "tests/support/Fotos.h"

namespace hubServicosNFe_test {

// Runs one approved-note scenario per engine, with the test body and a repeating timer working in
// turn. The body opens the central, sends a batch with one note and then calls the hub's popup
// actions, which stay inside modal windows. While each call waits, the timer's callback looks up
// the active modal window, fills it in, photographs it and closes it, so that the call can return.
// The list of windows seen is shared by both sides: it tells the callback how far it has got and
// gives the body the final order to check.
class HubNFeServicosE2E : public HubNFeTest {};

TEST_P(HubNFeServicosE2E, ServicosMensagensCartaEEventosPeloMenu) {
  const dvtest::PastaFotosGarantida fotos;
  Motores();
  CarregarParamComerciais(true);
  TModeloMenu modelo;
  fiscalforms::RegistraTelasNFe(modelo);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  const QString classe = ClasseResumo(QLatin1Char('V'));
  TfrmCentral* central = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString().compare(classe, Qt::CaseInsensitive) == 0) {
      a->trigger();
      QApplication::processEvents();
      if (QMdiSubWindow* sub = principal.mdiArea->activeSubWindow()) central = qobject_cast<TfrmCentral*>(sub->widget());
      break;
    }
  ASSERT_NE(central, nullptr);
  dm->ChavesDV.Modulos.NFe = true;
  auto* arvore = central->findChild<QTreeWidget*>();
  ASSERT_NE(arvore, nullptr);
  // Several branches may hold an entry starting with "Sele", so the parent's text, starting with
  // "Nota", picks the one for notes.
  for (QTreeWidgetItem* item : arvore->findItems(QStringLiteral("Sele"), Qt::MatchStartsWith | Qt::MatchRecursive))
    if (item->parent() && item->parent()->text(0).startsWith(QStringLiteral("Nota"))) arvore->setCurrentItem(item);
  QApplication::processEvents();
  TfrmSelecao* hub = central->Selecao(QLatin1Char('V'));
  hub->btnAplicarClick();
  Marca(*hub, {2001});
  hub->popGerarLoteNFeClick();
  ASSERT_EQ(Status(2001), QStringLiteral("E"));

  // The services window of the note: the batch's result, its summary in
  // the messages window.
  QStringList vistas;
  QTimer vigia;
  // Each tick handles whichever window is modal at that moment; a window that stays open is met
  // again on later ticks, hence the checks on vistas.
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* s = qobject_cast<TfrmServicosNFEletronica*>(modal)) {
      if (vistas.contains(QStringLiteral("servicos"))) {
        // The services window is modal again once the messages window closes; until "mensagens" is
        // listed, ticks leave it alone so the result can arrive.
        if (vistas.contains(QStringLiteral("mensagens"))) {
          dvtest::Foto(*s, "hub_nfe_servicos.png");
          s->btnOK->click();
        }
        return;
      }
      vistas << QStringLiteral("servicos");
      s->SelecionaServico(6);
      // Clicked after this callback returns: a direct click would open the messages window inside
      // the callback, and the timer does not fire again until its own handler has finished, so
      // nobody would close that window.
      QTimer::singleShot(0, s->btnEnviar, &QPushButton::click);
    } else if (auto* m = qobject_cast<TfrmMensagensNFE*>(modal)) {
      vistas << QStringLiteral("mensagens");
      EXPECT_TRUE(m->memMensagens->toPlainText().contains(QStringLiteral("Total de Notas Autorizadas: 1")))
          << m->memMensagens->toPlainText().toStdString();
      // Every note approved: not on red.
      EXPECT_NE(m->memMensagens->palette().color(QPalette::Base), QColor(Qt::red));
      dvtest::Foto(*m, "hub_nfe_mensagens.png");
      m->btnOK->click();
    } else if (auto* c = qobject_cast<TfrmCartaCorrecaoNFE*>(modal)) {
      // A tick arriving before the window closes must not queue a second answer or list the window
      // twice.
      if (vistas.contains(QStringLiteral("carta"))) return;
      vistas << QStringLiteral("carta");
      c->memTextoCorrecao->setPlainText(QStringLiteral("Complemento do endereco do destinatario: fundos"));
      dvtest::Foto(*c, "hub_nfe_carta_correcao.png");
      // The Yes has to be queued before the click that asks for it.
      Ui().Push(ui::mrYes);
      QTimer::singleShot(0, c->btnOK, &QPushButton::click);
    } else if (auto* e = qobject_cast<TfrmAcompEventosNFE*>(modal)) {
      vistas << QStringLiteral("eventos");
      EXPECT_EQ(e->queTGFENFE->RecordCount(), 1);
      dvtest::Foto(*e, "hub_nfe_eventos.png");
      e->btnCancela->click();
    }
  });
  vigia.start(20);
  Posiciona(*hub, 2001);
  hub->popNotaFiscalEletronicaNFEClick();
  // Reached only after the callback has closed the services window, so the status can be read
  // without waiting.
  EXPECT_EQ(Status(2001), QStringLiteral("A"));
  Posiciona(*hub, 2001);
  hub->popCartaCorrecaoClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT PROCESSADO FROM TGFENFE WHERE NUNOTA = 2001 AND SEQEVENTO = 1")).toString(),
            QStringLiteral("S"));
  Posiciona(*hub, 2001);
  hub->popAcompEventoCartaCorrecaoClick();
  vigia.stop();
  // Comparing the whole list catches a window that is missing, repeated or out of order.
  EXPECT_EQ(vistas, (QStringList{QStringLiteral("servicos"), QStringLiteral("mensagens"), QStringLiteral("carta"),
                                 QStringLiteral("eventos")}));
  // These are static and outlive the test, so they are cleared before the next engine's run.
  TdmNFEFiscal::JanelaServicos = nullptr;
  TdmNFEFiscal::JanelaMensagens = nullptr;
  TdmNFEFiscal::JanelaCartaCorrecao = nullptr;
  TdmNFEFiscal::JanelaEventos = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Engines, HubNFeServicosE2E, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace hubServicosNFe_test
