// Transfers from a purchase note, end to end through the dialog: the
// distribution among partners, the notes written per partner with the
// purchase value split among them, and a refusal that leaves nothing of the
// run.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include "base/componentes/PesqEdit.h"
#include "commercial/noteheader/frmTransferenciaDaCompra.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Purchase 100 under TOP 10, whose destination restriction names the
// transfer TOP 40 (stock out). Its one item: 10 units of product 500 in
// location 1, VLRTOT 100.10, VLRDESC 0.50, VLRSUBST 3.33, VLRIPI 1.11,
// VLRICMS 12.01, VLRREPRED 0.77; so VLRNOTA 104.04. LOCCOMPRATRANSF is
// location 9. Partners 1, 2 and 3.
class BillingExtensionsE2E_Transf : public FaturamentoBaseTest {
 protected:
  // Sets up the one purchase the tests split. Its note value follows from the item: 100.10 - 0.50
  // + 3.33 + 1.11 = 104.04, so changing one of these amounts means changing VLRNOTA and the
  // expected shares with it.
  void SetUp() override {
    FaturamentoBaseTest::SetUp();
    ParamInteiro(QStringLiteral("LOCCOMPRATRANSF"), 9);
    TOP(10, QStringLiteral("C"), {{"ATUALEST", "E"}});
    TOP(40, QStringLiteral("T"),
        {{"ATUALEST", "B"}, {"PENDENTE", "N"}, {"CALCICMS", "N"}, {"ATUALLIVFIS", "N"}, {"ATUALFIN", 0}});
    // This restriction row is the only link from TOP 10 to the transfer TOP 40. Without it the
    // dialog refuses the purchase, as the last test shows with TOP 11.
    Insere(QStringLiteral("TGFREP"),
           {{"CODTIPOPER", 10}, {"RESTRICAO", "S"}, {"TIPREST", "D"}, {"CODCOLREST", 40}, {"SERIE", ""}});
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 0}, {"DHALTER", DtHr(1998, 1, 1)}});
    for (int p : {1, 2, 3}) Parceiro(p);
    Produto(500, {{"USALOCAL", "S"}});
    // Products 501 and 502 are not on purchase 100 at this point; the refusal test adds an item of
    // each in turn.
    Produto(501, {{"USALOCAL", "S"}});
    Produto(502, {{"USALOCAL", "N"}});
    Nota(100, 10, QStringLiteral("C"),
         {{"CODPARC", 1}, {"STATUSNOTA", "L"}, {"VLRNOTA", 104.04}, {"VLRICMS", 12.01}, {"VLRREPREDTOT", 0.77}});
    Item(100, 1, 500, 10, 10.01,
         {{"VLRTOT", 100.10}, {"VLRDESC", 0.50}, {"VLRSUBST", 3.33}, {"VLRIPI", 1.11}, {"VLRICMS", 12.01},
          {"VLRREPRED", 0.77}, {"CODLOCALORIG", 1}, {"CODVOL", "UN"}, {"STATUSNOTA", "L"}});
    Motor();
  }
  void TearDown() override {
    // The hook is static and still holds the last test's lambda, whose references died with
    // Executa. Putting the real exec back keeps a later test from calling it.
    TfrmTransferenciaDaCompra::ExecutaModal = [](TfrmTransferenciaDaCompra& d) { return d.exec(); };
    FaturamentoBaseTest::TearDown();
  }
  // Runs the dialog for a purchase with the person's steps.
  int Executa(qint64 nuNota, const std::function<void(TfrmTransferenciaDaCompra&)>& pessoa) {
    // Replaces the modal loop, so the steps run synchronously on a dialog that is never shown. The
    // lambda refers to pessoa and is therefore valid only while this method runs.
    TfrmTransferenciaDaCompra::ExecutaModal = [&](TfrmTransferenciaDaCompra& d) {
      pessoa(d);
      // The result is whatever the steps left behind: unless a step accepts the dialog through
      // btnOKClick, this is not mrOk.
      return d.result();
    };
    TfrmTransferenciaDaCompra frm(*dm);
    return frm.Executa(nuNota);
  }
  // Fills the three inputs and calls the click handler directly, so the rules of the handler run
  // without a mouse event. A refusal leaves as an exception, which callers that expect one catch
  // with MensagemDe.
  static void Inclui(TfrmTransferenciaDaCompra& d, int parceiro, int produto, const char* quantidade) {
    d.pesParceiro->SetText(QString::number(parceiro));
    d.pesProduto->SetText(QString::number(produto));
    d.edtQuantidade->setText(QString::fromLatin1(quantidade));
    d.btnIncluirClick();
  }
  // The items of the transfer notes: partner, VLRUNIT, VLRTOT, VLRDESC,
  // VLRDESCBONIF, QTDNEG, location, ATUALESTOQUE, linked quantity.
  QStringList ItensTransferencia() {
    // Gives one string per item, ordered by partner code, so expectations don't depend on note
    // numbers or on the order in which partners were entered. The left join keeps an item in the
    // list even when its link to the purchase item is absent.
    QStringList r;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{
        QStringLiteral("SELECT CAB.CODPARC, ITE.VLRUNIT, ITE.VLRTOT, ITE.VLRDESC, ITE.VLRDESCBONIF, ITE.QTDNEG,"),
        QStringLiteral("  ITE.CODLOCALORIG, ITE.ATUALESTOQUE, VAR.QTDATENDIDA"),
        QStringLiteral("FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"),
        QStringLiteral("LEFT JOIN TGFVAR VAR ON VAR.NUNOTA = ITE.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA"),
        QStringLiteral("  AND VAR.NUNOTAORIG = 100 AND VAR.SEQUENCIAORIG = 1"),
        QStringLiteral("WHERE CAB.TIPMOV = 'T' ORDER BY CAB.CODPARC, ITE.SEQUENCIA")};
    q.Open();
    for (; !q.Eof(); q.Next()) {
      QStringList c;
      for (int i = 0; i < q.FieldCount(); ++i) {
        const double v = q.Fields(i).AsFloat();
        // Columns 1 to 4 are the money values and get two places; codes and quantities get none,
        // as in "1 10.40 31.20 3.83 0.23 3 1 -1 3".
        c << QString::number(v, 'f', i >= 1 && i <= 4 ? 2 : 0);
      }
      r << c.join(QLatin1Char(' '));
    }
    return r;
  }
  int Conta(const char* sql) { return Valor(QString::fromLatin1(sql)).toInt(); }
};
DV_DB_TEST_SUITE(BillingExtensionsE2E_Transf);

// Partner 3 is entered first and still receives the remainder, so "last" goes by partner code and
// not by order of entry.
TEST_P(BillingExtensionsE2E_Transf, ThreePartnersShareTenUnitsAndTheLastTakesTheRemainder) {
  QList<bool> okHabilitado;
  const int r = Executa(100, [&](TfrmTransferenciaDaCompra& d) {
    okHabilitado << d.btnOK->isEnabled();
    Inclui(d, 3, 500, "4");
    okHabilitado << d.btnOK->isEnabled();
    Inclui(d, 1, 500, "3");
    Inclui(d, 2, 500, "3");
    okHabilitado << d.btnOK->isEnabled();
    d.btnOKClick();
  });
  EXPECT_EQ(r, ui::mrOk);
  // OK opens only once the purchased quantity is fully distributed: 0 of 10, then 4 of 10, then 10
  // of 10.
  EXPECT_EQ(okHabilitado, (QList<bool>{false, false, true}));
  EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Transferências geradas com sucesso."));
  EXPECT_FALSE(dm->dba.InTransaction());

  // 104.04 / 10 = 10.404 a unit (2 places): 31.20 for three units; the last
  // partner takes 104.04 - 62.40 + 0.77. ICMS 12.01 and VLRREPRED 0.77 are
  // shared the same way and make up VLRDESC.
  EXPECT_EQ(ItensTransferencia(), (QStringList{QStringLiteral("1 10.40 31.20 3.83 0.23 3 1 -1 3"),
                                               QStringLiteral("2 10.40 31.20 3.83 0.23 3 1 -1 3"),
                                               QStringLiteral("3 10.60 42.41 5.12 0.31 4 1 -1 4")}));
  // 31.20 + 31.20 + 42.41 = 104.81, which is the purchase value plus VLRREPRED. The discounts,
  // 3.83 + 3.83 + 5.12 = 12.78, take back that 0.77 and the ICMS of 12.01, leaving 92.03 net.
  EXPECT_NEAR(Valor(QStringLiteral("SELECT SUM(ITE.VLRTOT) FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
                                   " WHERE CAB.TIPMOV = 'T'"))
                  .toDouble(),
              104.04 + 0.77, 1e-9);
  // One unconfirmed note per partner, of the transfer TOP, without series.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'T' AND CODTIPOPER = 40 AND STATUSNOTA = 'A'"
                  " AND SERIENOTA IS NULL AND CODTIPVENDA = 0 AND CODEMP = 1 AND CODEMPNEGOC = 1"),
            3);
}

TEST_P(BillingExtensionsE2E_Transf, IcmsKeptBackWhenNotPassedOnAndPreferencesStayWithTheUser) {
  const int r = Executa(100, [&](TfrmTransferenciaDaCompra& d) {
    EXPECT_TRUE(d.popRepassaICMS->isChecked());  // on without stored preferences
    // Turns the option off, so ICMS no longer enters VLRDESC.
    d.popRepassaICMSClick();
    d.edtSerie->setText(QStringLiteral("T1"));
    Inclui(d, 1, 500, "5");
    Inclui(d, 2, 500, "5");
    d.btnOKClick();
  });
  ASSERT_EQ(r, ui::mrOk);
  // Five units at 10.40 make 52.00, and the last partner takes 104.04 - 52.00 + 0.77 = 52.81, or
  // 10.56 a unit. VLRREPRED splits into 0.385, rounded to 0.39, and the remaining 0.38. With no
  // ICMS share, VLRDESC equals VLRDESCBONIF.
  EXPECT_EQ(ItensTransferencia(), (QStringList{QStringLiteral("1 10.40 52.00 0.39 0.39 5 1 -1 5"),
                                               QStringLiteral("2 10.56 52.81 0.38 0.38 5 1 -1 5")}));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'T' AND SERIENOTA = 'T1'"), 2);
  // A second dialog is only constructed, never executed, so the stored preferences must already be
  // loaded by its constructor.
  TfrmTransferenciaDaCompra outra(*dm);
  EXPECT_FALSE(outra.popRepassaICMS->isChecked());
  EXPECT_EQ(outra.edtSerie->text(), QStringLiteral("T1"));
}

TEST_P(BillingExtensionsE2E_Transf, ARefusedItemLeavesNoTransferNoteOfTheRun) {
  struct Caso {
    const char* nome;
    int produto;
    // Columns merged over the common item values below; the location decides which refusal is
    // reached.
    QVariantMap item;
    QString mensagem;
  };
  const QList<Caso> casos{
      {"purchase item already in the destination location", 501, {{"CODLOCALORIG", 9}},
       QStringLiteral("Produto 501 possui Local igual ao Local Destino definido no parâmetro LOCCOMPRATRANSF.")},
      {"product that uses no location", 502, {{"CODLOCALORIG", 1}},
       QStringLiteral("Produto 502 está cadastrado com a marcação de \"Usa Local\" igual a \"Não\".")},
  };
  // Sequence 1 is the item of product 500, so added items start at 2.
  int sequencia = 2;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QVariantMap item{{"VLRTOT", 50.0}, {"CODVOL", "UN"}, {"STATUSNOTA", "L"}};
    item.insert(c.item);
    Item(100, sequencia++, c.produto, 5, 10, item);
    QString erro;
    int linhas = 0;
    const int r = Executa(100, [&](TfrmTransferenciaDaCompra& d) {
      // Partner 1's note is written before partner 2's item is refused.
      Inclui(d, 1, 500, "10");
      Inclui(d, 2, c.produto, "5");
      // The refusal is caught inside the steps, while the dialog still exists. Its memory tables
      // can then be read on the next line, before Executa destroys it.
      erro = dvtest::MensagemDe([&] { d.btnOKClick(); });
      linhas = d.Dados->queMemParceiros->RecordCount();
    });
    EXPECT_NE(r, ui::mrOk);
    EXPECT_EQ(erro, c.mensagem);
    EXPECT_EQ(linhas, 2);  // the distribution stays for another attempt
    EXPECT_FALSE(dm->dba.InTransaction());
    // Partner 1's note was already written when the refusal came, so a count of zero shows that
    // the whole run was rolled back and not just the failing item.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA <> 100"), 0);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA <> 100"), 0);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFVAR"), 0);
    // Removes the added item so that the next case meets only its own refused product.
    Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA > 1"));
  }
}

TEST_P(BillingExtensionsE2E_Transf, DistributionRulesAndOkFollowTheTotals) {
  QStringList recusas;
  QList<bool> ok;
  Executa(100, [&](TfrmTransferenciaDaCompra& d) {
    auto tenta = [&](int parceiro, int produto, const char* quantidade) {
      // An accepted inclusion adds an empty string, so the list keeps one entry per attempt, in
      // order.
      recusas << dvtest::MensagemDe([&] { Inclui(d, parceiro, produto, quantidade); });
    };
    tenta(1, 500, "0");
    tenta(99, 500, "1");
    // The first accepted row, 6 of 10 units. The repeat of partner 1 and product 500 is then
    // refused without adding to the total, and partner 2's 4 units complete the 10.
    tenta(1, 500, "6");
    tenta(1, 500, "4");
    tenta(2, 500, "4");
    ok << d.btnOK->isEnabled();
    // Editing in the grid runs the same rules and totals.
    db::MemoryTable& m = *d.Dados->queMemParceiros;
    m.Locate(QStringLiteral("CODPARC"), {2});
    m.Edit();
    m.FieldByName(QStringLiteral("QUANTIDADE")).SetAsFloat(0);
    recusas << dvtest::MensagemDe([&] { m.Post(); });
    // The refused Post leaves the row in edit; cancelling restores the quantity of 4, so the total
    // is 10 again and OK stays enabled.
    m.Cancel();
    ok << d.btnOK->isEnabled();
    // Removing a row takes its quantity off the product's total.
    m.Locate(QStringLiteral("CODPARC"), {2});
    m.Delete();
    ok << d.btnOK->isEnabled();
    d.Dados->queMemProdutos->First();
    // 10 - 4 = 6 units remain distributed, which is also why OK has just closed.
    recusas << QString::number(d.Dados->queMemProdutos->FieldByName(QStringLiteral("QUANTIDADE")).AsFloat());
  });
  EXPECT_EQ(recusas, (QStringList{QStringLiteral("Quantidade deve ser maior que zero."),
                                  QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"),
                                  QString(), QStringLiteral("Parceiro e Produto já estão incluídos."), QString(),
                                  QStringLiteral("Quantidade deve ser maior que zero."), QStringLiteral("6")}));
  EXPECT_EQ(ok, (QList<bool>{true, true, false}));
}

TEST_P(BillingExtensionsE2E_Transf, PurchasesThatCannotBeSplitAreRefusedBeforeTheDialog) {
  // Each note fails one check further on: 101 has no items, 102 has an item but its TOP has no
  // destination restriction, and 103 has a restriction whose TOP is no longer a transfer.
  Nota(101, 10, QStringLiteral("C"));
  TOP(11, QStringLiteral("C"));
  Nota(102, 11, QStringLiteral("C"));
  Item(102, 1, 500, 1, 1);
  // TOP 42 was a transfer TOP, but its latest version is a sale.
  TOP(12, QStringLiteral("C"));
  TOP(42, QStringLiteral("T"), {{"DHALTER", DtHr(2019, 1, 1)}});
  TOP(42, QStringLiteral("V"));
  Insere(QStringLiteral("TGFREP"),
         {{"CODTIPOPER", 12}, {"RESTRICAO", "S"}, {"TIPREST", "D"}, {"CODCOLREST", 42}, {"SERIE", ""}});
  Nota(103, 12, QStringLiteral("C"));
  Item(103, 1, 500, 1, 1);
  const QList<QPair<qint64, QString>> casos{
      {999, QStringLiteral("Nota de Compra não encontrada.")},
      {101, QStringLiteral("Produtos da Nota de Compra não foram encontrados.")},
      {102, QStringLiteral("TOP da Nota de Compra não possui TOP de Transferência definida nas Restrições de TOP de "
                           "Destino.")},
      {103, QStringLiteral("TOP de Transferência não encontrada.")},
  };
  for (const auto& c : casos) {
    // Set only if the modal hook is reached, so it proves that the refusal came before the dialog
    // would have opened.
    bool mostrado = false;
    EXPECT_EQ(dvtest::MensagemDe([&] { Executa(c.first, [&](TfrmTransferenciaDaCompra&) { mostrado = true; }); }),
              c.second)
        << c.first;
    EXPECT_FALSE(mostrado);
  }
}

}  // namespace
