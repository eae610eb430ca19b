// "Gravar" of the supplier NF-e import into the note screen's own item tab:
// every item goes through the tab's rules and store (its batch mark on), the
// lots become items of their own and the tab shows what was written.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "commercial/purchasing/frmImportXML.h"
#include "platform/db/Field.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Fixtures.h"
#include "platform/db/MemoryTable.h"

namespace {

// Runs the supplier invoice import with the note screen's item tab attached and checks the rows
// that reach TGFITE. SetUp seeds towns, company, supplier, carrier, products, an empty note 500
// and two titles. Each test then sets the control parameter, opens the tab, reopens the header for
// editing, binds the import form to both, reads the file and clicks "Gravar". The tab and the form
// share the inherited header query, so it has to be reopened before AbreNota receives it.
class SupplierNfeImportGrid : public ItensNotaTest {
 protected:
  void SetUp() override {
    ItensNotaTest::SetUp();
    Exec(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (1, 'SÃO PAULO', 35), (2, 'BELO HORIZONTE', 31),"
                        " (3, 'CAMPINAS', 35)"));
    Exec(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = 'COMERCIAL DESTINO SA', NOMEFANTASIA = 'DESTINO',"
                        " CGC = '98765432000155', INSCESTAD = '0620001', CODCID = 2 WHERE CODEMP = 1"));
    Parceiro(7, {{"NOMEPARC", QString::fromUtf8("AÇAÍ")}, {"RAZAOSOCIAL", QString::fromUtf8("DISTRIBUIDORA AÇAÍ LTDA")},
                 {"CGC_CPF", "12345678000199"}, {"IDENTINSCESTAD", "111222333444"}, {"CODCID", 1}, {"CEP", "01001000"}});
    Parceiro(8, {{"NOMEPARC", "RAPIDOS"}, {"RAZAOSOCIAL", QString::fromUtf8("TRANSPORTES RÁPIDOS")},
                 {"CGC_CPF", "55666777000188"}, {"CODCID", 3}, {"TRANSPORTADORA", "S"}});
    // EXIGECOTACAO is "N" because this fixture has no purchase orders to link.
    TOP(100, QStringLiteral("C"), {{"CALCICMS", "D"}, {"TIPATUALFIN", "I"}, {"EXIGECOTACAO", "N"}, {"ATUALEST", "N"}});
    Produto(100, {{"DESCRPROD", "REMEDIO"}, {"REFERENCIA", "7891000000017"}, {"CODVOL", "CX"}, {"TIPCONTEST", "L"}});
    // No REFERENCIA here: this product can only be matched by its description, while product 100
    // carries the GTIN.
    Produto(101, {{"DESCRPROD", "Produto Sem Gtin"}, {"CODVOL", "UN"}});
    // Company and supplier start at 0, so the values they end up with come from the file.
    Nota(500, 100, QStringLiteral("C"), {{"CODEMP", 0}, {"CODPARC", 0}});
    // The note's titles before the file's instalments adjust them.
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, DESDOBRAMENTO, RECDESP, DTNEG, DHMOV, DTVENC, VLRDESDOB, CODPARC)"
                        " VALUES (1, 500, 1, '1', -1, '2011-02-15', '2011-02-15 10:00:00', '2011-03-20', 75, 7),"
                        " (2, 500, 1, '2', -1, '2011-02-15', '2011-02-15 10:00:00', '2011-04-20', 75, 7)"));
    Exec(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD, ULTNOTATALAO) VALUES ('TGFFIN', 0, 100, 999999999)"));
  }
  // An installation whose items carry lots in their control, or not.
  void Controles(const char* usa) {
    // The parameter is stored before the commercial parameters are loaded again; both tests do
    // this before opening the tab.
    ParamLogico(QStringLiteral("UTILIZACONTROLE"), usa);
    CarregarParamComerciais(true);
  }
};

TEST_P(SupplierNfeImportGrid, GravarStoresEveryItemThroughTheItemTab) {
  Controles("S");
  TfrmNotaItensGrade& a = Aba(500);
  cab->Close();
  // The import edits and posts the header while reading the file, so the query must be editable,
  // and that is set while it is closed.
  cab->RequestLive = true;
  cab->Open();
  TfrmImportXML f;
  // Set before the file is read and written, so that the items go through the tab and not only
  // through the dataset given to AbreNota.
  f.AbaProdutos = &a;
  f.AbreNota(cab.get(), a.Itens(), nullptr);
  f.ediArqAfterDialog(dvtest::PastaFixtures() + QStringLiteral("/nfe/nfe_proc_bom.xml"));
  // Still two items in memory: the lots are split on writing, which turns these two into three
  // rows.
  ASSERT_EQ(f.memTGFITE->RecordCount(), 2);
  // The answer is queued first, because a dialog raised inside the click blocks until it is
  // answered.
  ui_.script.Push(ui::mrOk);
  const QString erro = Mensagem([&] { f.btnGravarClick(); });
  // Tax differences may or may not be reported here, so both endings pass; any other message fails
  // and is printed.
  EXPECT_TRUE(erro.isEmpty() || erro == QString::fromUtf8("Gravação realizada com divergências.")) << erro.toStdString();
  EXPECT_FALSE(dm->dba.InTransaction());
  // The lots 3 and 7 of the first item are items of their own, priced by
  // the tab's rules from the file's unit price; the second item follows.
  const QList<QVariantMap> l = conv::Linhas(
      dm->dba, QStringLiteral("SELECT SEQUENCIA, CODPROD, QTDNEG, VLRUNIT, VLRTOT, CONTROLE, CODVOL FROM TGFITE"
                              " WHERE NUNOTA = 500 ORDER BY SEQUENCIA"));
  // Stops the test here on a wrong count, since the lines below index up to l[2].
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(conv::Inteiro(l[0], "CODPROD"), 100);
  EXPECT_DOUBLE_EQ(conv::Numero(l[0], "QTDNEG"), 3);
  // The file's 10 units for 100.00 make 10.00 each: the lot of 3 costs 30.00 and the lot of 7
  // costs 70.00.
  EXPECT_DOUBLE_EQ(conv::Numero(l[0], "VLRTOT"), 30);
  EXPECT_EQ(conv::Texto(l[0], "CONTROLE"), QStringLiteral("L-A"));
  EXPECT_EQ(conv::Texto(l[0], "CODVOL"), QStringLiteral("CX"));
  // The second product sits between the two lots: the first lot keeps the original item's place
  // and the other lot goes after the last item.
  EXPECT_EQ(conv::Inteiro(l[1], "CODPROD"), 101);
  EXPECT_DOUBLE_EQ(conv::Numero(l[1], "QTDNEG"), 5);
  EXPECT_DOUBLE_EQ(conv::Numero(l[1], "VLRTOT"), 50);
  EXPECT_DOUBLE_EQ(conv::Numero(l[2], "QTDNEG"), 7);
  EXPECT_DOUBLE_EQ(conv::Numero(l[2], "VLRTOT"), 70);
  EXPECT_EQ(conv::Texto(l[2], "CONTROLE"), QStringLiteral("L-B"));
  // The tab lists what was written.
  EXPECT_EQ(a.Itens()->RecordCount(), 3);
}

TEST_P(SupplierNfeImportGrid, WithoutControlsTheLotsStillSplitTheItems) {
  Controles("N");
  TfrmNotaItensGrade& a = Aba(500);
  cab->Close();
  cab->RequestLive = true;
  cab->Open();
  TfrmImportXML f;
  f.AbaProdutos = &a;
  f.AbreNota(cab.get(), a.Itens(), nullptr);
  f.ediArqAfterDialog(dvtest::PastaFixtures() + QStringLiteral("/nfe/nfe_proc_bom.xml"));
  ui_.script.Push(ui::mrOk);
  const QString erro = Mensagem([&] { f.btnGravarClick(); });
  EXPECT_TRUE(erro.isEmpty() || erro == QString::fromUtf8("Gravação realizada com divergências.")) << erro.toStdString();
  // Filtered to product 100, so both rows are lots of the same file item.
  const QList<QVariantMap> l = conv::Linhas(
      dm->dba, QStringLiteral("SELECT QTDNEG, CONTROLE FROM TGFITE WHERE NUNOTA = 500 AND CODPROD = 100 ORDER BY SEQUENCIA"));
  ASSERT_EQ(l.size(), 2);
  EXPECT_DOUBLE_EQ(conv::Numero(l[0], "QTDNEG"), 3);
  EXPECT_DOUBLE_EQ(conv::Numero(l[1], "QTDNEG"), 7);
  // The quantities are still split 3 and 7, but the lot code is not kept in CONTROLE.
  EXPECT_EQ(conv::Texto(l[1], "CONTROLE"), QString());
}

DV_DB_TEST_SUITE(SupplierNfeImportGrid);

}  // namespace
