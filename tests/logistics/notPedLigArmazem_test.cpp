// The notes and orders linked to a storage note: origins, the note and the
// generated documents, each once with its signed quantity, by the
// EXIBENFPEDLIG setting; the movement type's texts and the window the note
// header opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>

#include "base/servicos/IFrmNotPedLigArmazem.h"
#include "logistics/storage/forms/frmNotPedLigArmazem.h"
#include "logistics/storage/notPedLigArmazem.h"
#include "tests/logistics/ArmazemTest.h"
#include "tests/support/Fotos.h"

namespace notPedLigArmazem_test {

// For type N the operation code picks the text from the three lists of tops; a code in none of
// them falls back to N-Entradas. The other types are checked with code 0 and have a text of their
// own, and an unknown or empty type gives an empty text rather than an error.
TEST(TruckWeighingNotasLigadas, TextoDoTipoDeMovimento) {
  TopsArmazem tops;
  tops.transporte = notPedLigArmazem::Codigos(QStringLiteral("10, 21"));
  tops.romaneio = {41};
  // The entry that is not a number must not spoil the list: 42 is still recognised in the cases
  // below.
  tops.impurezas = notPedLigArmazem::Codigos(QStringLiteral("42,x"));
  struct {
    const char* tipMov;
    qint64 top;
    const char* texto;
  } casos[] = {{"N", 1, "N-Entradas"},  // 1 is not in "10,21"
               {"N", 21, "N-NF Transporte"},
               {"N", 41, "N-Romaneio Entrada"},
               {"N", 42, "N-Ent.Impurezas"},
               {"1", 0, "1-NF Depósito"},
               {"2", 0, "2-PD Devol. / Procuração / Warrant"},
               {"M", 0, "M-Devolução de Transf."},
               {"V", 0, "V-Venda"},
               {"Z", 0, ""},
               {"", 0, ""}};
  for (const auto& c : casos)
    EXPECT_EQ(notPedLigArmazem::TextoTipMov(QString::fromLatin1(c.tipMov), c.top, tops), QString::fromUtf8(c.texto))
        << c.tipMov << c.top;
}

// Note 100 came from order 90 (500 attended) and made note 700 over two
// items (300 and 200 delivered); order 90 is also linked back from 100.
class TruckWeighingNotasLigadasBanco : public ArmazemTest {
 protected:
  // The base fixture runs first because the updates here change rows it has already created, such
  // as note 100. The quantities are chosen so that each source column gives a different total,
  // which shows which one the list used.
  void SetUp() override {
    ArmazemTest::SetUp();
    ParamTexto(QStringLiteral("TOPSNFTRANSP"), QStringLiteral("40"));
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 42 WHERE CHAVE = 'TOPIMPUREZAE'"));
    Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'N' WHERE NUNOTA = 100"));
    Exec(QStringLiteral("UPDATE TGFITE SET QTDENTREGUE = 30000, ATUALESTOQUE = 1 WHERE NUNOTA = 100"));
    Nota(90, 40, QStringLiteral("O"), {{"CODPARC", 5}, {"NUMNOTA", 9}});
    // The item has 800 but only 500 of it went to note 100. The list must show -500: the attended
    // quantity of the link, with the sign taken from ATUALESTOQUE.
    Item(90, 1, 7, 800, 1, {{"ATUALESTOQUE", -1}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 100}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 90}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 500}});
    // This closes a cycle between 90 and 100. With both sides shown, 90 must still appear once, as
    // an origin; with origins hidden it appears as a generated document with quantity 0, not the 1
    // attended here.
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 90}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 100}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 1}});
    Nota(700, 41, QStringLiteral("N"), {{"CODPARC", 5}, {"NUMNOTA", 55}});
    Item(700, 1, 7, 300, 1, {{"QTDENTREGUE", 300}, {"ATUALESTOQUE", 1}});
    Item(700, 2, 7, 200, 1, {{"QTDENTREGUE", 200}, {"ATUALESTOQUE", 1}});
    // Both items point to the same source item, so note 700 is reached twice and must come out as
    // one line of 300 + 200 = 500.
    for (int seq : {1, 2})
      Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 700}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 100}, {"SEQUENCIAORIG", 1},
                                        {"QTDATENDIDA", seq == 1 ? 300 : 200}});
  }
  // The registry is shared by the whole process, so the window registered by a test is cleared
  // before the next one runs.
  void TearDown() override {
    RegistroFrmNotPedLigArmazem::Registra({});
    ArmazemTest::TearDown();
  }
  // Each entry reads order:note:quantity, where order is -1 for an origin, 1 for the note itself
  // and 1001 for a generated document. Comparing whole lists also checks the sequence.
  QStringList Lista() {
    QStringList l;
    for (const NotaLigadaArmazem& n : notPedLigArmazem::NotasLigadas(*dm, 100))
      l << QStringLiteral("%1:%2:%3").arg(n.ordem).arg(n.nuNota).arg(n.quantidade.Texto());
    return l;
  }
};

// Setting 0 shows both sides, 1 only the origins, 2 only the generated documents and 7 neither;
// the note itself stays in every case.
TEST_P(TruckWeighingNotasLigadasBanco, OrigensANotaEGeradas) {
  struct {
    int exibe;
    QStringList lista;
  } casos[] = {{0, {"-1:90:-500", "1:100:30000", "1001:700:500"}},
               {1, {"-1:90:-500", "1:100:30000"}},
               {2, {"1:100:30000", "1001:90:0", "1001:700:500"}},
               {7, {"1:100:30000"}}};
  for (const auto& c : casos) {
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = %1 WHERE CHAVE = 'EXIBENFPEDLIG'").arg(c.exibe));
    EXPECT_EQ(Lista(), c.lista) << c.exibe;
  }
}

TEST_P(TruckWeighingNotasLigadasBanco, JanelaDoCabecalho) {
  Motor();
  // Registration has to come before Exibir, which reaches the window through the registry.
  RegistraNotPedLigArmazem();
  QWidget dono;
  RegistroFrmNotPedLigArmazem::Instancia().Exibir(100, 10, QStringLiteral("PARCEIRO 5"), 5, &dono);
  QApplication::processEvents();
  // The window is created as a child of the owner passed to Exibir, which is how the test gets
  // hold of it.
  auto* janela = dono.findChild<TfrmNotPedLigArmazemJanela*>();
  ASSERT_NE(janela, nullptr);
  EXPECT_EQ(janela->windowTitle(), QStringLiteral("Notas\\Pedidos Ligados (Armazém)"));
  EXPECT_EQ(janela->ediContrato->text(), QStringLiteral("10"));
  EXPECT_EQ(janela->ediNomeParc->text(), QStringLiteral("PARCEIRO 5"));
  // The rows follow the order of the list: origin 90, note 100, then generated note 700.
  ASSERT_EQ(janela->griSel->rowCount(), 3);
  EXPECT_EQ(janela->griSel->item(0, 4)->text(), QStringLiteral("90"));
  EXPECT_EQ(janela->griSel->item(1, 3)->text(), QStringLiteral("N-NF Transporte"));
  EXPECT_EQ(janela->griSel->item(2, 3)->text(), QStringLiteral("N-Romaneio Entrada"));
  EXPECT_EQ(janela->griSel->item(0, 6)->text(), QStringLiteral("-500,00"));
  dvtest::Foto(*janela, "notas_pedidos_ligados_armazem.png");
  janela->close();
  QApplication::processEvents();
  // A TOP list not configured stops the window.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '' WHERE CHAVE = 'TOPSNFTRANSP'"));
  EXPECT_NE(Erro([&] { RegistroFrmNotPedLigArmazem::Instancia().Exibir(100, 10, QString(), 5, &dono); }), QString());
}

DV_DB_TEST_SUITE(TruckWeighingNotasLigadasBanco);

}  // namespace notPedLigArmazem_test
