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
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "tests/central/HubTest.h"
#include "tests/support/Fotos.h"

namespace hubNFe_test {

class HubNFeE2E : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    compras::RegistraExtenso();
    Insere(QStringLiteral("TSICID"), {{"CODCID", 10}, {"NOMECID", "PORTO ALEGRE"}, {"UF", 43}, {"CODMUNFIS", 4314902}});
    Insere(QStringLiteral("TSIEND"), {{"CODEND", 100}, {"NOMEEND", "DA PRAIA"}, {"TIPO", "R"}});
    Insere(QStringLiteral("TSIBAI"), {{"CODBAI", 5}, {"NOMEBAI", "CENTRO"}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CGC = '11222333000181', RAZAOSOCIAL = 'ALFA COMERCIO LTDA', NOMEFANTASIA = "
                        "'ALFA', INSCESTAD = '0961234567', CODEND = 100, NUMEND = '10', CODBAI = 5, CODCID = 10, "
                        "CEP = '90010000', TELEFONE = '(51)3222-1234', CODREGTRIB = 3 WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1', VERSAONFE = 401 WHERE CODEMP = 1"));
    ParamInteiro(QStringLiteral("CODPAISBRASIL"), 1);
    ParamTexto(QStringLiteral("IPSERVNFE"), QStringLiteral("127.0.0.1:%1").arg(servidor.Porta()));
    Parceiro(7, {{"RAZAOSOCIAL", "BETA COMERCIO SA"}, {"NOMEPARC", "BETA"}, {"TIPPESSOA", "J"},
                 {"CGC_CPF", "33444555000170"}, {"IDENTINSCESTAD", "0960000001"}, {"CODEND", 100}, {"NUMEND", "5"},
                 {"CODBAI", 5}, {"CODCID", 10}, {"CEP", "90010001"}, {"CLASSIFICMS", "C"}});
    Insere(QStringLiteral("TGFCFO"), {{"CODCFO", 5102}, {"DESCRCFO", "VENDA DE MERCADORIA"}});
    TOP(60, QStringLiteral("V"), {{"NFE", "N"}, {"CODMODDOC", 55}, {"ATUALEST", "N"}, {"ATUALFIN", 0},
                                  {"NATOPERSPED", "VENDA DE MERCADORIA"}, {"BASENUMERACAO", "V"},
                                  {"TIPONUMERACAO", "S"}, {"VALIDADATA", "N"}, {"EMITENOTA", "N"}});
    Contador(QStringLiteral("VENDA"), 1, 300, {{"SERIE", "1"}});
    Produto(31, {{"DESCRPROD", "CANETA AZUL"}, {"CODVOL", "UN"}, {"NCM", "96081000"}, {"ORIGPROD", "0"}});
    for (qint64 n : {2001, 2002}) {
      Nota(n, 60, QStringLiteral("V"),
           {{"CODPARC", 7}, {"STATUSNOTA", "L"}, {"SERIENOTA", "1"}, {"DTMOV", Dt(2026, 12, 1)}, {"BASEICMS", 15},
            {"VLRICMS", 2.55}, {"VLRNOTA", 15}});
      Item(n, 1, 31, 10, 1.5,
           {{"PRODUTONFE", "31"}, {"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 0}, {"CSTIPI", -1}, {"ALIQICMS", 17}});
      for (const auto& [imp, aliq, valor] : std::vector<std::tuple<int, double, double>>{{1, 17, 2.55}, {6, 1.65, 0.25}, {7, 7.6, 1.14}})
        Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", n}, {"SEQUENCIA", 1}, {"CODIMP", imp}, {"CODINC", 1}, {"BASE", 15},
                                          {"BASERED", 15}, {"ALIQUOTA", aliq}, {"VALOR", valor}, {"DIGITADO", "N"},
                                          {"CST", imp == 1 ? QVariant() : QVariant(1)}});
    }
    delete dmNFE.data();
    RegistraDmNFEFiscal();
    RegistraCentral();
  }
  void TearDown() override {
    delete dmNFE.data();
    RegistraFabricaDmNFE({});
    HubTest::TearDown();
  }
  QString Status(qint64 n) {
    return Valor(QStringLiteral("SELECT STATUSNFE FROM TGFCAB WHERE NUNOTA = :N"), {{QStringLiteral("N"), {n}}})
        .toString()
        .trimmed();
  }
  devices::TServidorNFeSimulado servidor;
};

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
  QImage imagem(nfe->RelatorioDanfe.first()->TamanhoPagina(), QImage::Format_RGB32);
  imagem.fill(Qt::white);
  {
    QPainter p(&imagem);
    rel::DesenhaPagina(p, documento.paginas.first());
  }
  EXPECT_TRUE(dvtest::Foto(QPixmap::fromImage(imagem), QStringLiteral("hub_nfe_danfe.png")));
}

INSTANTIATE_TEST_SUITE_P(Engines, HubNFeE2E, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace hubNFe_test
