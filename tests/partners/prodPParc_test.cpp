// "Produtos por parceiro": a partner's linked products and the components
// of the current one, sorted by title clicks, the sort columns kept per user
// and accepted only when they are columns of the lists. Both engines.
#include <gtest/gtest.h>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/partners/frmProdPParc.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {

// Exec wraps its text in QLatin1String, so SQL passed to it must stay within Latin-1.
class PartnerProductsDialog : public DmTSITest {
 protected:
  void Exec(const char* sql) { Db().ExecSQL(QLatin1String(sql)); }
};

TEST_P(PartnerProductsDialog, ProdutosComponentesEOrdem) {
  Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (10, 'TINTAS')");
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (5, 'CLIENTE', 'C'), (6, 'FORNECEDOR', 'F')");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, CODVOL, CODPARCFORN) VALUES "
       "(100, 'TINTA AZUL', 10, 'LT', 6), (200, 'BASE', 10, 'LT', NULL), (300, 'CORANTE', 10, 'ML', NULL)");
  // Product 300 is deliberately not linked to partner 5: it exists only as a component, so the
  // product list must come back with two rows, not three.
  Exec("INSERT INTO TGFPAP (CODPARC, CODPROD) VALUES (5, 100), (5, 200)");
  Exec("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL) VALUES (1, 'DEPOSITO')");
  Exec("INSERT INTO TGFETA (CODETAPA, DESCRETAPA, NOMEETAPA) VALUES (2, 'MISTURA', 'MISTURA')");
  // Both component rows belong to product 100 and none to 200, which lets the test tell whether
  // the component list follows the current product.
  Exec("INSERT INTO TGFICP (CODPROD, CODLOCAL, CONTROLE, VARIACAO, CODMATPRIMA, CODETAPA, CODVOL) VALUES "
       "(100, 1, ' ', 0, 200, 2, 'LT'), (100, 1, ' ', 0, 300, 2, 'ML')");
  // Has to be stored before the dialog is built, since the sort columns are checked straight after
  // construction with no load call between.
  dm->SalvarConfiguracao(0, QStringLiteral("frmcprc"),
                         {QStringLiteral("colunap=DESCRPROD; DROP TABLE TGFPAP"), QStringLiteral("colunac=DESCRPROD")});
  TfrmProdPParc d;
  EXPECT_EQ(d.ColunaProd, QStringLiteral("CODPROD"));  // the hostile column is refused
  EXPECT_EQ(d.ColunaComp, QStringLiteral("DESCRPROD"));
  // No partner 7 was inserted, so both lists must be empty rather than fail.
  d.CarregaProdutos(7);
  EXPECT_EQ(d.queProd->RecordCount(), 0);
  EXPECT_EQ(d.queComp->RecordCount(), 0);
  dm->HierGrupoProd.Mascara = QStringLiteral("9.9");
  dm->HierGrupoProd.Largura = 2;
  d.CarregaProdutos(5);
  // ASSERT stops the test here on a wrong count, because the lines below read fields of the
  // current record.
  ASSERT_EQ(d.queProd->RecordCount(), 2);
  EXPECT_EQ(d.queProd->FieldByName(QStringLiteral("CODGRUPOPROD")).Text(), QStringLiteral("1"));  // 1.0, empty level cut
  // The name comes from the product's CODPARCFORN (6), not from partner 5, whose list is loaded.
  EXPECT_EQ(d.queProd->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("FORNECEDOR"));
  ASSERT_EQ(d.queComp->RecordCount(), 2);
  EXPECT_EQ(d.queComp->FieldByName(QStringLiteral("DESCRPROD")).AsString(), QStringLiteral("BASE"));
  dvtest::Foto(d, "produtos_por_parceiro.png");
  // Moves from product 100 to 200; the component list must refresh by itself, with no load call.
  d.queProd->Next();
  EXPECT_EQ(d.queComp->RecordCount(), 0);
  d.griProdTitleClick(QStringLiteral("CODPROD"));  // the same column: descending
  EXPECT_EQ(d.queProd->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 200);
  // CorTitulo gives 0 for the sort column in descending order, 1 in ascending order and -1 for a
  // column that is not the sort one.
  EXPECT_EQ(d.CorTitulo(d.queProd->FieldByName(QStringLiteral("CODPROD")), d.ColunaProd, d.AscProd), 0);
  d.griCompTitleClick(QStringLiteral("CODMATPRIMA"));
  EXPECT_TRUE(d.AscComp);
  EXPECT_EQ(d.CorTitulo(d.queComp->FieldByName(QStringLiteral("CODMATPRIMA")), d.ColunaComp, d.AscComp), 1);
  EXPECT_EQ(d.CorTitulo(d.queComp->FieldByName(QStringLiteral("DESCRPROD")), d.ColunaComp, d.AscComp), -1);
  // The products' column order is kept per user under its own key.
  d.queProd->SetPosicaoCampo(d.queProd->FieldByName(QStringLiteral("DESCRPROD")), 0);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.griProdTitleClick(QStringLiteral("NADA")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  // One save feeds both checks below: the sort columns go under frmcprc, the column layout under
  // fprpp, where C0 is the position 0 given to DESCRPROD above.
  d.SalvaConfiguracao();
  QStringList l;
  dm->CarregarConfiguracao(0, QStringLiteral("frmcprc"), l);
  EXPECT_TRUE(l.contains(QStringLiteral("colunac=CODMATPRIMA")));
  const QString colunas =
      Db().SelectValue(QStringLiteral("SELECT CONF FROM TSICONF WHERE CODUSU = 0 AND FORM = 'fprpp'")).toString();
  EXPECT_TRUE(colunas.contains(QStringLiteral("C0=DESCRPROD"))) << colunas.toStdString();
  // Resets the mask and width set on dm earlier in the test.
  dm->HierGrupoProd = {};
}

DV_DB_TEST_SUITE(PartnerProductsDialog);

}  // namespace
