/*
 * Checks how the main window tracks its open screens: class names and captions go into a table,
 * the menu is rebuilt from it, and a menu item or button opens the class it names. The window
 * tests share a fixture whose data module holds the limit on open screens and whose script records
 * the dialogs shown. The last test covers the window's main data source and event.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/forms/telasAbertas.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"

namespace {

TEST(TelasAbertas, CaptionListado) {
  // A caption is cut at the colon or, when it has an arrow, at a later "v" followed by a digit;
  // the blank before the "v" goes too. "Nota -> Pedido v2.1" loses " v2.1", while "vendas" keeps
  // its "v" because a letter follows.
  const struct {
    const char* caption;
    const char* listado;
  } casos[] = {
      {"Produto: 1234 - PARAFUSO", "Produto"},
      {"Nota -> Pedido: 15", "Nota -> Pedido"},          // the colon wins
      {"Nota -> Pedido v2.1", "Nota -> Pedido"},
      {"Venda de vales -> Pedido v3", "Venda de vales -> Pedido"},  // a "v" before the arrow stays
      {"Nota -> vendas avulsas v10", "Nota -> vendas avulsas"},     // and after it, when no digit follows
      {"Nota -> Pedido", "Nota -> Pedido"},
      {"Resumo v2", "Resumo v2"},                        // no arrow: no version mark is looked for
      {"Ficha de Parceiro", "Ficha de Parceiro"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(CaptionTelaAberta(QString::fromUtf8(c.caption)), QString::fromUtf8(c.listado)) << c.caption;
}

class TelasAbertasJanela : public ::testing::Test {
 protected:
  // The class registry is not part of the fixture, so what is registered here has to be removed in
  // TearDown or later tests would still find it.
  void SetUp() override {
    ui::RegistraClasse(QStringLiteral("TfrmTelaAbertaA"), [](QWidget* p) { return new QLabel(p); });
  }
  void TearDown() override { ui::RemoveClasse(QStringLiteral("TfrmTelaAbertaA")); }
  QStringList Itens() {
    QStringList itens;
    for (QAction* a : janela.MenuTelasAbertas()->actions()) itens << a->text() + QLatin1Char('|') + a->statusTip();
    return itens;
  }
  TDmTSI dm;
  ui::TJanelaPrincipalMdi janela;
  ui::ScopedScript script;
};

TEST_F(TelasAbertasJanela, TabelaFechadaNadaAcrescentaEMenuFicaVazio) {
  // The stale item shows that a rebuild empties the menu even with the table closed.
  janela.mnuTelasAbertas->addAction(QStringLiteral("antigo"));
  janela.TelasAbertas().Close();
  AdicionaTelaAberta(&janela, QStringLiteral("TfrmTelaAbertaA"), QStringLiteral("Produto"));
  MontaMenuTelasAbertas(&janela, QStringLiteral("TfrmTelaAbertaA"));
  EXPECT_TRUE(janela.MenuTelasAbertas()->actions().isEmpty());
  janela.TelasAbertas().Open();
  EXPECT_EQ(janela.TelasAbertas().RecordCount(), 0);
  // Without a main window every routine does nothing.
  AdicionaTelaAberta(nullptr, QStringLiteral("X"), QStringLiteral("Y"));
  MontaMenuTelasAbertas(nullptr, QString());
  EXPECT_EQ(AbreTelaAberta(nullptr, nullptr), nullptr);
}

TEST_F(TelasAbertasJanela, MenuOrdenadoPorCaptionAbreAClasseDaDica) {
  // Added as Produto then Financeiro but listed the other way round, so the caption decides the
  // order. The fixture does not register TfrmFinanceiro, which makes it the unknown class tried
  // below.
  AdicionaTelaAberta(&janela, QStringLiteral("TfrmTelaAbertaA"), QStringLiteral("Produto: 1234"));
  AdicionaTelaAberta(&janela, QStringLiteral("TfrmFinanceiro"), QStringLiteral("Financeiro -> Parceiro v2"));
  MontaMenuTelasAbertas(&janela, QStringLiteral("TfrmTelaAbertaA"));
  EXPECT_EQ(Itens(), (QStringList{"Financeiro -> Parceiro|TfrmFinanceiro", "Produto|TfrmTelaAbertaA"}));
  // Rebuilding clears the old items first.
  MontaMenuTelasAbertas(&janela, QString());
  ASSERT_EQ(janela.MenuTelasAbertas()->actions().size(), 2);

  QAction* produto = janela.MenuTelasAbertas()->actions().at(1);
  // Triggering the item opens one screen and the direct call a second: a class already open is
  // opened again, not reused.
  produto->trigger();
  EXPECT_EQ(janela.QuantidadeTelas(), 1);
  EXPECT_NE(AbreTelaAberta(&janela, produto), nullptr);
  EXPECT_EQ(janela.QuantidadeTelas(), 2);
  // A hidden item opens nothing; an unknown class neither.
  produto->setVisible(false);
  EXPECT_EQ(AbreTelaAberta(&janela, produto), nullptr);
  EXPECT_EQ(AbreTelaAberta(&janela, janela.MenuTelasAbertas()->actions().at(0)), nullptr);
  // A toolbar button names its class itself.
  QPushButton botao;
  botao.setProperty("NomeClasse", QStringLiteral("TfrmTelaAbertaA"));
  EXPECT_NE(AbreTelaAberta(&janela, &botao), nullptr);
  EXPECT_EQ(janela.QuantidadeTelas(), 3);
  EXPECT_TRUE(script.script.shown.empty());
}

TEST_F(TelasAbertasJanela, MaximoAtingidoRecusaAAbertura) {
  QAction item;
  item.setStatusTip(QStringLiteral("TfrmTelaAbertaA"));
  dm.MaximoTelasAbertas = 2;
  ASSERT_NE(AbreTelaAberta(&janela, &item), nullptr);
  ASSERT_NE(AbreTelaAberta(&janela, &item), nullptr);
  EXPECT_EQ(AbreTelaAberta(&janela, &item), nullptr);
  EXPECT_EQ(janela.QuantidadeTelas(), 2);
  // Exactly one message means the two accepted openings showed none and only the third, refused at
  // the limit of 2, did.
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Número máximo de telas abertas excedido."));
  dm.MaximoTelasAbertas = 0;  // no limit
  EXPECT_NE(AbreTelaAberta(&janela, &item), nullptr);
  EXPECT_EQ(janela.QuantidadeTelas(), 3);
}

TEST_F(TelasAbertasJanela, FonteDeDadosEEventoPrincipal) {
  db::MemoryTable registro;
  DefineFonteDadosPrincipal(&janela, &registro);
  EXPECT_EQ(janela.FontePrincipal(), &registro);
  int chamadas = 0;
  QObject cabecalho;
  DefineEventoPrincipal(&janela, [&] { ++chamadas; }, &cabecalho);
  EXPECT_TRUE(janela.ChamaEventoPrincipal());
  DefineEventoPrincipal(&janela, {}, nullptr);
  EXPECT_FALSE(janela.ChamaEventoPrincipal());
  EXPECT_EQ(chamadas, 1);
  // The fixture's window outlives the local table, so the pointer is cleared before the table goes
  // out of scope.
  DefineFonteDadosPrincipal(&janela, nullptr);
  EXPECT_EQ(janela.FontePrincipal(), nullptr);
}

}  // namespace
