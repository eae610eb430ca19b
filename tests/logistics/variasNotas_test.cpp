// The several-notes dialogs driven without a person: return notes of one
// truck found, ticked and refused with one; the weighed quantity spread
// over the ticked notes; a note's quantity spread over its origin orders,
// by hand and automatically.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "logistics/weighing/dmPesagem.h"
#include "logistics/weighing/forms/frmVariasNotas.h"
#include "logistics/weighing/forms/frmVariosPedidos.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"
#include "tests/logistics/ArmazemTest.h"
#include "tests/support/Fotos.h"

namespace variasNotas_test {

// Return notes 800 and 801 on vehicle 7 (802 on another truck); each item
// linked to its own order (300 pending 20,000; 301 pending 15,000); note
// 803 takes from orders 310 (300) and 311 (400).
class StorageServicesVariasNotas : public ArmazemTest {
 protected:
  // The base SetUp runs first because the inserts and pesagem below need its database and dm. The
  // rows are ready before pesagem is built over *dm.
  void SetUp() override {
    ArmazemTest::SetUp();
    Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 7}, {"PLACA", "ABC1234"}});
    Motor();
    pesagem = std::make_unique<TdmPesagemArmazem>(*dm);
    const struct {
      int nota, pedido, veiculo;
      double qtd, pendente;
      int dia;
    } notas[] = {{800, 300, 7, 18000, 20000, 1}, {801, 301, 7, 12000, 15000, 2}, {802, 302, 8, 5000, 5000, 3},
                 {803, 310, 0, 500, 300, 4}};
    // One row makes one order and one note with a link between them. Row one gives order 300 with
    // 20,000 pending, dated 1 November 2026, and note 800 with 18,000 at 0.5 on vehicle 7, linked
    // item 1 to item 1. The 0.5 price is what the 6,000 total is checked against later.
    for (const auto& n : notas) {
      Nota(n.pedido, 40, QStringLiteral("P"), {{"CODPARC", 5}, {"DTNEG", Dt(2026, 11, n.dia)}});
      Item(n.pedido, 1, 7, n.pendente, 1, {{"QTDENTREGUE", 0}, {"QTDCONFERIDA", 0}});
      Nota(n.nota, 40, QStringLiteral("3"), {{"CODPARC", 5}, {"CODVEICULO", n.veiculo}, {"NUMCONTRATO", 10}});
      Item(n.nota, 1, 7, n.qtd, 0.5);
      Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", n.nota}, {"SEQUENCIA", 1}, {"NUNOTAORIG", n.pedido}, {"SEQUENCIAORIG", 1}});
    }
    // Order 311 is dated one day after 310, so the automatic distribution has a clear older order
    // to take from first. Its link is the second one on the same item of note 803.
    Nota(311, 40, QStringLiteral("P"), {{"CODPARC", 5}, {"DTNEG", Dt(2026, 11, 5)}});
    Item(311, 1, 7, 400, 1, {{"QTDENTREGUE", 0}, {"QTDCONFERIDA", 0}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 803}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 311}, {"SEQUENCIAORIG", 1}});
  }
  // pesagem was built over *dm, so it goes before the base class takes its own objects down.
  void TearDown() override {
    pesagem.reset();
    ArmazemTest::TearDown();
  }
  std::unique_ptr<TdmPesagemArmazem> pesagem;
};

TEST_P(StorageServicesVariasNotas, SelecaoEDistribuicaoNasNotas) {
  TfrmVariasNotas f(*pesagem);
  f.show();
  // With no filter filled in, the search is refused instead of listing all notes. Vehicle 99,
  // tried next, has no row in TGFVEI.
  EXPECT_EQ(Erro([&] { f.btnAplicarClick(); }), QStringLiteral("Selecione ao menos uma opção para filtrar."));
  f.pesVeiculo->setText(QStringLiteral("99"));
  EXPECT_EQ(Erro([&] { f.btnAplicarClick(); }), QStringLiteral("Veículo não encontrado."));
  f.pesVeiculo->setText(QStringLiteral("7"));
  f.btnAplicarClick();
  // Both notes come already ticked. 802 is on vehicle 8 and 803 on vehicle 0, so the total is
  // 18,000 + 12,000.
  EXPECT_EQ(f.NotasSelecionadas(), (QList<qint64>{800, 801}));
  EXPECT_EQ(f.edtTotal->text(), QStringLiteral("30.000"));
  QApplication::processEvents();
  dvtest::Foto(f, "selecao_notas_pesagem.png");
  // One ticked note is refused.
  f.queNotas->First();
  f.queNotas->Edit();
  f.queNotas->FieldByName(QStringLiteral("SELECIONADO")).SetAsString(QStringLiteral("N"));
  f.queNotas->Post();
  // Posting the tick recalculates the total: 30,000 - 18,000 leaves 12,000, which also shows that
  // the first row is note 800.
  EXPECT_EQ(f.edtTotal->text(), QStringLiteral("12.000"));
  EXPECT_EQ(Erro([&] { f.btnOKClick(); }), QStringLiteral("Deve ser selecionado duas ou mais notas."));
  f.queNotas->First();
  f.queNotas->Edit();
  f.queNotas->FieldByName(QStringLiteral("SELECIONADO")).SetAsString(QStringLiteral("S"));
  f.queNotas->Post();
  f.btnOKClick();
  EXPECT_EQ(f.result(), ui::mrOk);

  // 30,000 weighed over the two notes: 18,000 and 11,000 differ; 18,000
  // and 12,000 are written; more than an order holds is refused.
  f.ModoDistribuicao(num::Decimal::Inteiro(30000));
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Distribuição de Diferença de Peso nas notas"));
  // The ASSERT leaves just this lambda, not the test, when the note is not found.
  auto pesa = [&](qint64 nota, double pesado) {
    ASSERT_TRUE(f.queNotas->Locate(QStringLiteral("NUNOTA"), {nota}));
    f.queNotas->Edit();
    f.queNotas->FieldByName(QStringLiteral("PESADO")).SetAsFloat(pesado);
    f.queNotas->Post();
  };
  // The limit is the 20,000 pending on order 300, not the 18,000 of note 800, so 20,001 is one too
  // many.
  EXPECT_EQ(Erro([&] { pesa(800, 20001); }), QStringLiteral("Peso informado não pode ser maior que o disponível."));
  // Drops the refused value, so that the next Locate does not start from a row still being edited.
  f.queNotas->Cancel();
  pesa(800, 18000);
  pesa(801, 11000);
  // 30,000 - 18,000 - 11,000 leaves 1,000, and OK refuses until the rest reaches zero.
  EXPECT_EQ(f.edtRestante->text(), QStringLiteral("1.000"));
  EXPECT_EQ(Erro([&] { f.btnOKClick(); }), QStringLiteral("Pesado e Total Distribuído devem ser iguais."));
  pesa(801, 12000);
  f.btnOKClick();
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 801")), 12000);
  // The item total follows the new quantity: 12,000 x 0.5 = 6,000.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 801")), 6000);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 800")), 18000);
  f.ModoSelecao();
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Seleção de Notas para Pesagem"));
}

TEST_P(StorageServicesVariasNotas, PedidosDeOrigem) {
  TfrmVariosPedidos umPedido(*pesagem);
  // Note 800 comes from order 300 alone, so there is nothing to choose between.
  umPedido.CarregaNotas({800}, num::Decimal::Inteiro(18000));
  EXPECT_FALSE(umPedido.TemVariosPedidos);

  TfrmVariosPedidos f(*pesagem);
  f.CarregaNotas({803}, num::Decimal::Inteiro(500));
  EXPECT_TRUE(f.TemVariosPedidos);
  EXPECT_EQ(f.quePedidos->RecordCount(), 2);
  f.show();
  QApplication::processEvents();
  dvtest::Foto(f, "distribuicao_pedidos_origem.png");
  // By hand: 250 + 200 leaves a difference.
  auto retira = [&](qint64 pedido, double q) {
    ASSERT_TRUE(f.quePedidos->Locate(QStringLiteral("NUNOTA"), {pedido}));
    f.quePedidos->Edit();
    f.quePedidos->FieldByName(QStringLiteral("QTDRETIRAR")).SetAsFloat(q);
    f.quePedidos->Post();
  };
  // Both values fit their orders (300 and 400), so the refusal comes from the sum: 450 against 500
  // weighed.
  retira(310, 250);
  retira(311, 200);
  EXPECT_EQ(Erro([&] { f.btnManualClick(); }), QString::fromUtf8("Há diferença entre o total distribuído e o total pesado."));
  // Automatic: 300 from the older order, 200 from the other.
  ui::ScopedScript ui;
  // The hand-typed 250 and 200 do not limit the automatic split. Order 310 gives its whole 300 and
  // 311 the missing 200 of its 400. The result message goes to the script, where the next line
  // reads it.
  f.btnAutomaticoClick();
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Distribuição automática efetuada com sucesso."));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 803 AND NUNOTAORIG = 310")), 300);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 803 AND NUNOTAORIG = 311")), 200);
  // More than an order holds is refused.
  EXPECT_EQ(Erro([&] { pesagem->DistribuiPedido(803, 310, num::Decimal::Inteiro(301)); }),
            QStringLiteral("Não foi possível atender a quantidade pesada com\r\no saldo remanescente nos pedidos de origem."));
}

// TEST_P cases need an instantiated suite to run, so the name given here must be that of the
// fixture.
DV_DB_TEST_SUITE(StorageServicesVariasNotas);

}  // namespace variasNotas_test
