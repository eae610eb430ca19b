// The trucks waiting for their second weighing: the scale's companies
// setting, and the window opened from the menu listing entries and exits
// of those companies, a double click choosing the note.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>

#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "logistics/weighing/forms/frmNotasPendentes.h"
#include "logistics/weighing/notasPendentes.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "tests/logistics/ArmazemTest.h"
#include "tests/support/Fotos.h"

namespace notasPendentes_test {

// Runs each setting text through EmpresasBalanca and compares either the returned list or the
// error raised. Line breaks become commas, so "1\r\n3\r\n" gives "1,3" with no empty entry from
// the last break, and one entry that is not a number refuses the whole text.
TEST(TruckWeighingEmpresas, ParametroEMPFUNCBAL) {
  struct Caso {
    const char* texto;
    const char* esperado;
  } casos[] = {{"1\n3", "1,3"},
               {"1\r\n3\r\n", "1,3"},
               {" 7 ", "7"},
               {"", "!Parâmetro EMPFUNCBAL não foi configurado."},
               {"1\nA", "!Parâmetro EMPFUNCBAL tem valores inválidos."},
               {"1) OR (1=1", "!Parâmetro EMPFUNCBAL tem valores inválidos."}};
  for (const Caso& c : casos) {
    QString r;
    try {
      r = EmpresasBalanca(QString::fromUtf8(c.texto));
    } catch (const Exception& e) {
      // The "!" marks text that came from an exception, so a returned list can't pass for an
      // expected error.
      r = QLatin1Char('!') + e.Message();
    }
    EXPECT_EQ(r, QString::fromUtf8(c.esperado)) << c.texto;
  }
}

// Prepares notes 100, 102 and 103, each with one open weighing, while the scale's setting names
// companies 1 and 3. Notes 100 and 102 have movement 'N' and 103 has '3', which later puts 100
// among the entries and 103 among the exits.
class TruckWeighingPendentes : public ArmazemTest {
 protected:
  void SetUp() override {
    ArmazemTest::SetUp();
    RegistraTelaNotasPendentes(modelo);
    // Starts from an empty table, so the grids' row counts depend only on the rows inserted below.
    Exec(QStringLiteral("DELETE FROM TGAPCA"));
    Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'N' WHERE NUNOTA = 100"));
    Nota(102, 40, QStringLiteral("C"), {{"CODPARC", 5}, {"CODEMP", 2}, {"NUMNOTA", 4714}});
    Nota(103, 40, QStringLiteral("C"), {{"CODPARC", 5}, {"CODEMP", 3}, {"NUMNOTA", 4715}});
    Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'N' WHERE NUNOTA = 102"));
    Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = '3' WHERE NUNOTA = 103"));
    // These rows have a gross weight but no tare, which keeps them open.
    for (int n : {100, 102, 103})
      Insere(QStringLiteral("TGAPCA"), {{"NUPESAGEM", n}, {"NUNOTA", n}, {"PESOBRUTO", 30000}});
    Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = :T WHERE CHAVE = 'EMPFUNCBAL' AND CODUSU = 0"),
         {{QStringLiteral("T"), {QStringLiteral("1\n3"), db::FieldType::String}}});
  }
  void TearDown() override {
    // Undoes the registration made in SetUp, so that each test registers the class afresh.
    ui::RemoveClasse(QStringLiteral("TfrmNotasPendentes"));
    ArmazemTest::TearDown();
  }
  TModeloMenu modelo;
};

TEST_P(TruckWeighingPendentes, EmpresasDaBalancaEEscolha) {
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1100, 600);
  principal.show();
  TfrmNotasPendentes* f = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmNotasPendentes")) {
      // The window is opened as a user would open it, through the menu entry carrying its class
      // name.
      a->trigger();
      QApplication::processEvents();
      f = qobject_cast<TfrmNotasPendentes*>(principal.mdiArea->activeSubWindow()->widget());
    }
  ASSERT_NE(f, nullptr);
  QApplication::processEvents();
  ASSERT_EQ(f->griEntradas->rowCount(), 1);  // company 2's note is not the scale's
  EXPECT_EQ(f->griEntradas->item(0, 0)->text(), QStringLiteral("100"));
  ASSERT_EQ(f->griSaidas->rowCount(), 1);
  EXPECT_EQ(f->griSaidas->item(0, 0)->text(), QStringLiteral("103"));
  dvtest::Foto(principal, "notas_pendentes.png");
  bool escolhida = false;
  f->aoEscolher = [&] { escolhida = true; };
  f->griSaidas->setCurrentCell(0, 1);
  // Column 1 is clicked although the number stands in column 0: the note is chosen by row,
  // whatever the cell.
  emit f->griSaidas->cellDoubleClicked(0, 1);
  EXPECT_TRUE(escolhida);
  EXPECT_EQ(f->NotaEscolhida, 103);
  EXPECT_TRUE(f->EhSaida);
  // Deleting the exit's open weighing needs the window's delete right.
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMPESAGEM=000100")};
  EXPECT_EQ(Erro([&] { ExcluiPesagemPendente(*dm, 103); }), QStringLiteral("Usuário sem permissão para excluir pesagem."));
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMPESAGEM=111111")};
  // Row 90 has tare and net filled in, so it counts as closed beside the open row of the same
  // note.
  Insere(QStringLiteral("TGAPCA"), {{"NUPESAGEM", 90}, {"NUNOTA", 103}, {"PESOBRUTO", 1}, {"TARA", 1}, {"PESOLIQ", 0}});
  ExcluiPesagemPendente(*dm, 103);
  // Only the open row went; the closed one stays.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = 103")).toInt(), 1);
  // Only the closed row 90 is left, so a second deletion finds nothing open and must raise an
  // error.
  EXPECT_EQ(Erro([&] { ExcluiPesagemPendente(*dm, 103); }), QStringLiteral("Não foi possível excluir a pesagem."));
  // Goes back to user 0, so the next check isn't run under user 5's rights.
  dm->CodUsuLogado = 0;
  dm->ListaAcessos.clear();
  // A letter in the setting is refused.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = 'X' WHERE CHAVE = 'EMPFUNCBAL' AND CODUSU = 0"));
  EXPECT_EQ(Erro([&] { f->AbreNotas(); }), QStringLiteral("Parâmetro EMPFUNCBAL tem valores inválidos."));
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

DV_DB_TEST_SUITE(TruckWeighingPendentes);

}  // namespace notasPendentes_test
