// The note-model dialog of purchasing: the models by code and description,
// the chosen model's template file on OK, none on Cancel.
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include "base/componentes/TovGrade.h"
#include "commercial/purchasing/frmModelosNota.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace {

// Checks the choice of a note model at two levels: on TdlgModelosNota itself, with its grid,
// captions and chosen path, and through TfrmModelosNotaCompras, whose Escolhe returns whether OK
// was pressed and hands the path back in its argument. Both read TGFMON, which SetUp fills after
// the base SetUp has run. The service cases set up the click through QuandoModal before they call
// Escolhe, which returns only after the dialog has closed.
class ModelosNotaCompras : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // Code 20 goes in before code 10, and its path ends in a blank, so the checks below can tell
    // ordering by code from insertion order and a trimmed path from the stored one.
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFMON (CODMODNF, DESCRICAO, CAMINHO) VALUES "
                                "(20, 'DUPLICATA', '/modelos/dup.txt '), (10, 'NOTA FISCAL', '/modelos/nf.txt')"));
  }
};

TEST_P(ModelosNotaCompras, EscolheUmModeloComOk) {
  TdlgModelosNota dlg(*dm);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Modelos de Nota Fiscal/Duplicatas/Boletos"));
  db::GridModel* m = dlg.griModelos->Modelo();
  ASSERT_EQ(m->rowCount(), 2);
  ASSERT_EQ(m->columnCount(), 3) << "code, name and path";
  EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Código"));
  EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Nome"));
  EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Caminho"));
  auto* titulo = dlg.findChild<QLabel*>(QStringLiteral("labTitulo"));
  ASSERT_TRUE(titulo);
  EXPECT_EQ(titulo->text(), QStringLiteral("Escolha um modelo para impressão:"));
  EXPECT_TRUE(titulo->font().bold());
  EXPECT_EQ(dlg.btnOK->text(), QStringLiteral("&OK"));
  EXPECT_EQ(m->data(m->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("NOTA FISCAL")) << "by code";

  dlg.show();
  // Row 1 holds code 20, since row 0 is code 10; the path expected from it has lost its trailing
  // blank.
  dlg.griModelos->setCurrentIndex(m->index(1, 1));
  dvtest::Foto(dlg, "modelos_nota.png");
  dlg.btnOK->click();
  EXPECT_EQ(dlg.result(), ui::mrOk);
  EXPECT_EQ(dlg.queTGFMON->FieldByName(QStringLiteral("CODMODNF")).AsInteger(), 20)
      << "OK leaves the chosen model as the current row";
  EXPECT_EQ(dlg.CaminhoEscolhido(), QStringLiteral("/modelos/dup.txt"));
}

// An empty list: OK answers OK with an empty path; the close box gives no
// model.
TEST_P(ModelosNotaCompras, ListaVaziaEFechar) {
  Db().ExecSQL(QStringLiteral("DELETE FROM TGFMON"));
  TfrmModelosNotaCompras servico(*dm);
  for (bool ok : {true, false}) {
    auto t = dvtest::QuandoModal<TdlgModelosNota>([&](TdlgModelosNota& d) {
      if (ok)
        d.btnOK->click();
      else
        d.close();
    });
    // Starting from a non-empty text separates the two outcomes: OK on the empty list overwrites
    // it with an empty path, while closing leaves "antes" as it was.
    QString caminho = QStringLiteral("antes");
    EXPECT_EQ(servico.Escolhe(caminho), ok);
    EXPECT_EQ(caminho, ok ? QString() : QStringLiteral("antes"));
  }
}

// The service as the template printer calls it: modal, OK gives the path,
// Cancel gives none.
TEST_P(ModelosNotaCompras, ServicoModal) {
  TfrmModelosNotaCompras servico(*dm);
  struct Caso {
    bool ok;
    // No row is selected before OK, so the expected path is that of the first row by code, 10.
    const char* caminho;
  } casos[] = {{true, "/modelos/nf.txt"}, {false, ""}};
  for (const Caso& c : casos) {
    auto t = dvtest::QuandoModal<TdlgModelosNota>([&](TdlgModelosNota& d) {
      if (c.ok)
        d.btnOK->click();
      else
        d.btnCancela->click();
    });
    QString caminho;
    EXPECT_EQ(servico.Escolhe(caminho), c.ok);
    EXPECT_EQ(caminho, QLatin1String(c.caminho));
  }
}

}  // namespace

DV_DB_TEST_SUITE(ModelosNotaCompras);
