// The selection hub of sales with the NF-e module and the simulated NF-e
// server (both engines): the central of sales opened from the main window's
// menu, a lot of two notes generated and sent, its return fetched, and the
// DANFE of an approved note previewed, with screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTreeWidget>

#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "commercial/central/frmCentral.h"
#include "commercial/noteheader/resumoLetras.h"
#include "commercial/purchasing/extenso.h"
#include "fiscal/nfe/danfe/danfeNFe.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "tests/central/HubNFeTest.h"
#include "tests/support/Fotos.h"

namespace hubNFe_test {

class HubNFeE2E : public HubNFeTest {};

TEST_P(HubNFeE2E, LoteRetornoEDanfePeloMenu) {
  const dvtest::PastaFotosGarantida fotos;
  Motores();
  CarregarParamComerciais(true);
  TModeloMenu modelo;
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
  // The selection page of notes, chosen in the central's tree.
  auto* arvore = central->findChild<QTreeWidget*>();
  ASSERT_NE(arvore, nullptr);
  for (QTreeWidgetItem* item : arvore->findItems(QStringLiteral("Sele"), Qt::MatchStartsWith | Qt::MatchRecursive))
    if (item->parent() && item->parent()->text(0).startsWith(QStringLiteral("Nota"))) arvore->setCurrentItem(item);
  QApplication::processEvents();
  TfrmSelecao* hub = central->Selecao(QLatin1Char('V'));
  hub->btnAplicarClick();
  Marca(*hub, {2001, 2002});
  hub->popGerarLoteNFeClick();
  ASSERT_NE(hub->UltimoLoteNFe, 0);
  EXPECT_EQ(Status(2001), QStringLiteral("E"));
  EXPECT_EQ(Status(2002), QStringLiteral("E"));
  dvtest::Foto(principal, "hub_nfe_lote_enviado.png");

  Marca(*hub, {2001, 2002});
  hub->BuscarAutorizacaoNotasLoteClick();
  EXPECT_EQ(Status(2001), QStringLiteral("A"));
  EXPECT_EQ(Status(2002), QStringLiteral("A"));
  dvtest::Foto(principal, "hub_nfe_retorno.png");

  // The DANFE of an approved note: no printer on its numbering row, so it
  // is previewed (written as PDF and opened).
  Posiciona(*hub, 2001);
  Marca(*hub, {2001});
  hub->mnuImpNotaClick();
  ASSERT_FALSE(Ui().openedDocuments.isEmpty());
  EXPECT_TRUE(Ui().openedDocuments.last().endsWith(QStringLiteral("DANFE_2001.pdf")));
  auto* nfe = qobject_cast<TdmNFEFiscal*>(dmNFE.data());
  ASSERT_NE(nfe, nullptr);
  rel::Documento documento;
  nfe->ImprimeRelatorioDanfe(documento);
  ASSERT_FALSE(documento.paginas.isEmpty());
  QImage imagem(nfe->DANFE().RelatorioDanfe.first()->TamanhoPagina(), QImage::Format_RGB32);
  imagem.fill(Qt::white);
  {
    QPainter p(&imagem);
    rel::DesenhaPagina(p, documento.paginas.first());
  }
  EXPECT_TRUE(dvtest::Foto(QPixmap::fromImage(imagem), QStringLiteral("hub_nfe_danfe.png")));
}

INSTANTIATE_TEST_SUITE_P(Engines, HubNFeE2E, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace hubNFe_test
