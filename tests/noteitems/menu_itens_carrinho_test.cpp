// The item menu's cart entry (the price and stock window's chosen products
// become items), the fixed-asset entries while their module is absent and
// the fiscal-code columns edited through their lists, on both engines.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QMenu>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTableView>

#include "base/conversoes.h"
#include "base/servicos/BensDaNota.h"
#include "base/servicos/frmConsPreEst.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Fotos.h"

namespace menu_itens_carrinho_test {

// The price and stock window's cart as the item tab reads it.
class CarrinhoFalso : public TfrmConsPreEst {
 public:
  using TfrmConsPreEst::TfrmConsPreEst;
  // The rows sit in a static list because the window is created by the registered factory, so a
  // test has no instance to fill. The list is handed over by value, and rows assigned later are
  // seen at the next call.
  QList<TLinhaCarrinhoConsulta> Carrinho() const override { return Linhas(); }
  void ReabreCarrinho() override { ++Reaberturas(); }
  static QList<TLinhaCarrinhoConsulta>& Linhas() {
    static QList<TLinhaCarrinhoConsulta> l;
    return l;
  }
  // Counts calls of ReabreCarrinho over all instances. It is static like the rows, so it outlives
  // a test, and SetUp has to put it back to 0 before a test may expect an exact count.
  static int& Reaberturas() {
    static int n = 0;
    return n;
  }
};

class NoteItemsCarrinho : public ItensNotaTest {
 protected:
  void SetUp() override {
    ItensNotaTest::SetUp();
    // The factory is registered after the base SetUp and before any test opens its tab with Aba.
    // The window gets the application object as its constructor argument, not the page, and the
    // test keeps no pointer to it.
    RegistroFrmConsPreEst::Registra([] { return new CarrinhoFalso(QCoreApplication::instance()); });
    CarrinhoFalso::Linhas().clear();
    CarrinhoFalso::Reaberturas() = 0;
    TOP(10, QStringLiteral("P"));
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
    Produto(2, {{"TIPLANCNOTA", "A"}, {"CODVOL", "CX"}});
    Parceiro(3);
  }
  // The empty factory takes the double out of the registry, so that later tests in the same
  // process do not get this cart. It goes before the base class tears down the module.
  void TearDown() override {
    RegistroFrmConsPreEst::Registra({});
    ItensNotaTest::TearDown();
  }
  QAction* Entrada(const char* caption) { return aba->EntradaItem(QString::fromUtf8(caption)); }
};

TEST_P(NoteItemsCarrinho, ProdutosDoCarrinhoViramItens) {
  Nota(1, 10, QStringLiteral("P"), {{"CODPARC", 3}});
  Aba(1);
  QAction* entrada = Entrada("Incluir os Produtos do Carrinho de Compras");
  ASSERT_NE(entrada, nullptr);
  // An empty cart: the entry is off, and the command says why.
  aba->popPropPopup();
  EXPECT_FALSE(entrada->isEnabled());
  // The command is called directly because triggering a disabled QAction does nothing. This way
  // the command's own check of the empty cart is tested apart from the menu state.
  EXPECT_EQ(Mensagem([&] { aba->popIncluirCarrinhoClick(); }), QStringLiteral("Não existe produto no carrinho de compras."));
  // Of each row the test later checks the product, the unit, the quantity and the unit price: 2 UN
  // of product 1 at 12.5 and 3 CX of product 2 at 4. The entry's state is refreshed by the next
  // popPropPopup, not by this assignment.
  CarrinhoFalso::Linhas() = {{1, QStringLiteral("UN"), 0, QStringLiteral(" "), 2, true, 12.5},
                             {2, QStringLiteral("CX"), 0, QStringLiteral(" "), 3, true, 4}};
  aba->popPropPopup();
  ASSERT_TRUE(entrada->isEnabled());
  pagina->resize(900, 500);
  pagina->show();
  // popup does not block as exec would, so events are processed once to let the menu paint before
  // the screenshot. The menu is hidden again before the entry is triggered.
  aba->popProp->popup(pagina->mapToGlobal(QPoint(30, 30)));
  QCoreApplication::processEvents();
  dvtest::Foto(*aba->popProp, "itens_menu_carrinho.png");
  aba->popProp->hide();
  entrada->trigger();
  // No transaction may be left open once the command returns. The items are then read back with
  // SQL instead of from the tab's dataset, which shows that they were stored and in which order.
  EXPECT_FALSE(dm->dba.InTransaction());
  const auto itens = conv::Linhas(dm->dba, QStringLiteral("SELECT CODPROD, CODVOL, QTDNEG, VLRUNIT FROM TGFITE"
                                                          " WHERE NUNOTA = 1 ORDER BY SEQUENCIA"));
  ASSERT_EQ(itens.size(), 2);
  EXPECT_EQ(conv::Inteiro(itens[0], "CODPROD"), 1);
  EXPECT_DOUBLE_EQ(conv::Numero(itens[0], "QTDNEG"), 2);
  EXPECT_DOUBLE_EQ(conv::Numero(itens[0], "VLRUNIT"), 12.5);
  EXPECT_EQ(conv::Inteiro(itens[1], "CODPROD"), 2);
  EXPECT_EQ(conv::Texto(itens[1], "CODVOL"), QStringLiteral("CX"));
  EXPECT_DOUBLE_EQ(conv::Numero(itens[1], "QTDNEG"), 3);
  EXPECT_DOUBLE_EQ(conv::Numero(itens[1], "VLRUNIT"), 4);
  // The cart is reopened once for the whole command, not once for each of the two items.
  EXPECT_EQ(CarrinhoFalso::Reaberturas(), 1);
}

TEST_P(NoteItemsCarrinho, CarrinhoPedeParceiro) {
  Nota(1, 10, QStringLiteral("P"), {{"CODPARC", 0}});
  // The cart holds a product on purpose. With an empty one the empty-cart message could appear
  // instead, and the missing partner would not be what is tested.
  CarrinhoFalso::Linhas() = {{1, QStringLiteral("UN"), 0, QStringLiteral(" "), 2, true, 12.5}};
  Aba(1);
  EXPECT_EQ(Mensagem([&] { aba->popIncluirCarrinhoClick(); }), QStringLiteral("O parceiro deve ser informado primeiro."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")).toInt(), 0);
}

TEST_P(NoteItemsCarrinho, BensSemOModuloDeAtivos) {
  // The six asset entries stay off and say why until the fixed-asset module
  // registers its dialogs, even where the TOP's rule would enable one.
  TOP(11, QStringLiteral("C"), {{"ATUALBEM", "C"}});
  Produto(5, {{"TIPLANCNOTA", "A"}, {"USOPROD", "I"}});
  Nota(2, 11, QStringLiteral("C"), {{"CODPARC", 3}});
  Item(2, 1, 5, 1, 100, {{"USOPROD", "I"}});
  Aba(2);
  aba->dsetSingle->First();
  aba->popPropPopup();
  for (const char* c : {"Compra de Bens...", "Baixa de Bens...", "Retorno de Bens...", "Devolução de Venda de Bens...",
                        "Faturamento..."}) {
    SCOPED_TRACE(c);
    QAction* a = Entrada(c);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(a->toolTip(), QStringLiteral("Disponível quando o módulo de ativo imobilizado existir"));
  }
  RegistroBensDaNota::Registra([] { return new TBensDaNota(); });
  // The guard empties the registry even when a failed assertion leaves the test early, so the next
  // test starts without the module again. The menu state is worked out anew by the popPropPopup
  // that follows.
  const auto volta = qScopeGuard([] { RegistroBensDaNota::Registra({}); });
  aba->popPropPopup();
  EXPECT_EQ(Entrada("Compra de Bens...")->isEnabled(), aba->OnLine());
}

TEST_P(NoteItemsCarrinho, CodigosFiscaisPelasListas) {
  // The IPI situation, the CSOSN and the ST anticipation are chosen from
  // their lists and stored as codes.
  Nota(1, 10, QStringLiteral("P"), {{"CODPARC", 3}});
  Item(1, 1, 1, 1, 10);
  Aba(1);
  // EditorCodigoFiscal gives the name of the combo that edits a column and an empty string for a
  // column without a code list, as QTDNEG shows below. The same name is compared with the created
  // editor further down.
  EXPECT_EQ(aba->EditorCodigoFiscal(QStringLiteral("CSTIPI")), QStringLiteral("looCSTIPI"));
  const QStringList ipi = aba->ItensCodigoFiscal(QStringLiteral("CSTIPI"));
  EXPECT_TRUE(ipi.contains(QStringLiteral("50-Saída c/Recuperação de Crédito")));
  EXPECT_FALSE(ipi.contains(QStringLiteral("00-Entrada c/Recuperação de Crédito")));
  EXPECT_EQ(aba->ItensCodigoFiscal(QStringLiteral("CSOSN")).value(1),
            QStringLiteral("101-Tributada pelo Simples Nacional com permissão de crédito"));
  EXPECT_EQ(aba->ItensCodigoFiscal(QStringLiteral("CODANTECIPST")).value(0),
            QStringLiteral("N-(Não Usa) Operação não envolve ST"));
  EXPECT_TRUE(aba->EditorCodigoFiscal(QStringLiteral("QTDNEG")).isEmpty());
  // Through the grid's editor: the combo offers the lines, the choice is
  // stored as its code.
  db::DataSet& ds = *aba->dsetSingle;
  ds.First();
  QTableView* grade = aba->gri1;
  ASSERT_NE(grade, nullptr);
  db::GridModel* modelo = aba->modelo;
  ASSERT_NE(modelo, nullptr);
  // Each choice is the full list line and the stored value is the part before its first dash:
  // "102-Tributada..." is stored as 102. Both sides are compared as text, so number and text
  // columns share one check.
  const struct {
    const char* campo;
    const char* escolha;
    QVariant codigo;
  } casos[] = {{"CSOSN", "102-Tributada pelo Simples Nacional sem permissão de crédito", 102},
               {"CODANTECIPST", "6-ICMS pago na importação", QStringLiteral("6")},
               {"CSTIPI", "53-Saída Não Tributada", 53}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    int coluna = -1;
    for (int i = 0; i < modelo->columnCount(); ++i)
      if (modelo->FieldAt(i) && modelo->FieldAt(i)->FieldName() == QLatin1String(c.campo)) coluna = i;
    if (coluna < 0) {
      // A column the layout hides is edited by its field alone.
      db::Field& f = ds.FieldByName(QLatin1String(c.campo));
      // The cases share one row, so from the second one on the dataset may already be in edit.
      // Edit is called just when it is not.
      if (!conv::EmEdicao(ds)) ds.Edit();
      // The note's rules may lock the column, which is not what this test is about. The lock is
      // lifted for the one write and then put back to what it was.
      const bool somenteLeitura = f.ReadOnly;
      f.ReadOnly = false;
      f.SetText(QString::fromUtf8(c.escolha));
      f.ReadOnly = somenteLeitura;
      EXPECT_EQ(f.AsString().trimmed(), c.codigo.toString());
      continue;
    }
    const QModelIndex indice = modelo->index(0, coluna);
    auto* delegado = grade->itemDelegateForIndex(indice);
    // The parent owns the editor and, living on the stack, deletes it at the end of each pass. The
    // combo must not be used after that.
    QWidget pai;
    QWidget* editor = delegado->createEditor(&pai, QStyleOptionViewItem(), indice);
    auto* combo = qobject_cast<QComboBox*>(editor);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->objectName(), aba->EditorCodigoFiscal(QLatin1String(c.campo)));
    // findText gives -1 for a line that is not in the list, and the index is then checked, so a
    // missing line stops the test before anything is written.
    combo->setCurrentIndex(combo->findText(QString::fromUtf8(c.escolha)));
    ASSERT_GE(combo->currentIndex(), 0);
    const bool somenteLeitura = modelo->FieldAt(coluna)->ReadOnly;
    modelo->FieldAt(coluna)->ReadOnly = false;
    delegado->setModelData(combo, modelo, indice);
    modelo->FieldAt(coluna)->ReadOnly = somenteLeitura;
    EXPECT_EQ(ds.FieldByName(QLatin1String(c.campo)).AsString().trimmed(), c.codigo.toString());
  }
  if (conv::EmEdicao(ds)) ds.Cancel();
}

DV_DB_TEST_SUITE(NoteItemsCarrinho);

}  // namespace menu_itens_carrinho_test
