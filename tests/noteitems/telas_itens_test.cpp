// The three item tabs of the note header (products, services, raw
// materials) for an order, a sale and a purchase: each lists the note's items
// of its kind; with DV_SCREENSHOT_DIR set each tab is saved there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTabWidget>

#include "commercial/noteitems/frmNotaItensGrade.h"
#include "platform/db/GridModel.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Fotos.h"

namespace telas_itens_test {

// Registration goes through FabricaNotaItens(), which is global state, so the fixture sets it up
// after the base SetUp and clears it before the base TearDown, leaving nothing registered for
// later tests.
class NoteItemsSetupTelas : public ItensNotaTest {
 protected:
  void SetUp() override {
    ItensNotaTest::SetUp();
    RegistraNotaItens();
  }
  void TearDown() override {
    FabricaNotaItens() = nullptr;
    ItensNotaTest::TearDown();
  }
};

TEST_P(NoteItemsSetupTelas, AbasDeProdutosServicosEMateriasPrimas) {
  // Turns on six logical parameters, the key being prefix plus side: TEMSERV and VENDA give
  // TEMSERVVENDA.
  for (const char* lado : {"VENDA", "COMPRA"})
    for (const char* chave : {"TEMSERV", "TEMPROD", "TEMMP"}) ParamLogico(QLatin1String(chave) + QLatin1String(lado), "S");
  Produto(1, {{"DESCRPROD", "PARAFUSO"}, {"TIPLANCNOTA", "A"}});
  Produto(2, {{"DESCRPROD", "INSTALAÇÃO"}, {"TIPLANCNOTA", "A"}, {"USOPROD", "S"}});
  Produto(3, {{"DESCRPROD", "AÇO"}, {"TIPLANCNOTA", "A"}, {"USOPROD", "M"}});
  Parceiro(3);
  qint64 nuNota = 0;
  for (const char letra : {'P', 'V', 'C'}) {
    SCOPED_TRACE(letra);
    // Note number and TOP code advance together, so P uses note 1 with TOP 11, V 2 with 12 and C 3
    // with 13.
    ++nuNota;
    TOP(static_cast<int>(10 + nuNota), QString(QLatin1Char(letra)));
    Nota(nuNota, static_cast<int>(10 + nuNota), QString(QLatin1Char(letra)), {{"CODPARC", 3}});
    Item(nuNota, 1, 1, 2, 10.5, {{"USOPROD", "R"}});
    Item(nuNota, 2, 2, 1, 80.0, {{"USOPROD", "S"}});
    Item(nuNota, 3, 3, 4, 1.25, {{"USOPROD", "M"}});
    auto h = Cria(letra);
    h->resize(1100, 700);
    h->AbrirNota(nuNota, QLatin1Char(letra));
    // Fatal on purpose: the table below relies on all three tabs being there.
    ASSERT_EQ(h->pagItens->count(), 3);
    h->show();
    const struct {
      TfrmNotaItens* aba;
      QWidget* pagina;
      const char* nome;
      // Expected CODPROD values in row order. Product 3, the raw material, is listed under both
      // products and raw materials, while service 2 appears only in its own tab.
      QList<int> produtos;
    } abas[] = {{h->ItensProdutos, h->tbsProdutos, "produtos", {1, 3}},
                {h->ItensServicos, h->tbsServicos, "servicos", {2}},
                {h->ItensMateriasPrimas, h->tbsMP, "materias_primas", {3}}};
    for (const auto& a : abas) {
      SCOPED_TRACE(a.nome);
      auto* g = dynamic_cast<TfrmNotaItensGrade*>(a.aba);
      ASSERT_NE(g, nullptr);
      QList<int> lidos;
      // Walks the tab's own dataset, so the check covers what was loaded, not what is painted.
      for (g->dsetSingle->First(); !g->dsetSingle->Eof(); g->dsetSingle->Next())
        lidos << static_cast<int>(g->dsetSingle->FieldByName(QStringLiteral("CODPROD")).AsInteger());
      EXPECT_EQ(lidos, a.produtos);
      // The loop left the cursor at Eof; going back to the first row gives the picture a defined
      // current row.
      g->dsetSingle->First();
      h->pagItens->setCurrentWidget(a.pagina);
      // Lets pending layout and paint events run after the page switch, before the picture is
      // taken.
      QCoreApplication::processEvents();
      dvtest::Foto(*h, QStringLiteral("itens_%1_%2.png").arg(QLatin1Char(letra)).arg(QLatin1String(a.nome)));
    }
    h->hide();
  }
}

DV_DB_TEST_SUITE(NoteItemsSetupTelas);

}  // namespace telas_itens_test
