// The note-model dialog of purchasing: the models by code and description,
// the chosen model's template file on OK, none on Cancel.
#include <QDir>
#include <QHeaderView>
#include <QPushButton>

#include "base/componentes/TovGrade.h"
#include "commercial/purchasing/frmModelosNota.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace {

class ModelosNotaCompras : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFMON (CODMODNF, DESCRICAO, CAMINHO) VALUES "
                                "(20, 'DUPLICATA', '/modelos/dup.txt '), (10, 'NOTA FISCAL', '/modelos/nf.txt')"));
  }
};

TEST_P(ModelosNotaCompras, EscolheUmModeloComOk) {
  TdlgModelosNota dlg(*dm);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Modelos de Nota Fiscal/Duplicatas/Boletos"));
  db::GridModel* m = dlg.griModelos->Modelo();
  ASSERT_EQ(m->rowCount(), 2);
  ASSERT_EQ(m->columnCount(), 2) << "code and description only";
  EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Código"));
  EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Descrição"));
  EXPECT_EQ(m->data(m->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("NOTA FISCAL")) << "by code";

  dlg.show();
  dlg.griModelos->setCurrentIndex(m->index(1, 1));
  dvtest::Foto(dlg, "modelos_nota.png");
  dlg.btnOK->click();
  EXPECT_EQ(dlg.result(), ui::mrOk);
  EXPECT_EQ(dlg.queTGFMON->FieldByName(QStringLiteral("CODMODNF")).AsInteger(), 20)
      << "OK leaves the chosen model as the current row";
  EXPECT_EQ(dlg.CaminhoEscolhido(), QStringLiteral("/modelos/dup.txt"));
}

// The service as the template printer calls it: modal, OK gives the path,
// Cancel gives none.
TEST_P(ModelosNotaCompras, ServicoModal) {
  TfrmModelosNotaCompras servico(*dm);
  struct Caso {
    bool ok;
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
