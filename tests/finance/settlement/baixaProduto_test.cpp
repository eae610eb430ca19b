// Write-off by product: what each item of the note still has unpaid, the
// value and quantity that follow each other, the spreading of a payment,
// the checks of OK and the TGFREC rows written once by the posting; the
// dialog over the same rules.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "finance/settlement/baixaProduto.h"
#include "finance/settlement/frmBaixaProduto.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"

namespace {

using num::Decimal;
// Builds an exact decimal from text, so expected values such as 333.34 carry no binary rounding.
// The parse result is dereferenced unchecked, so the literal must be a valid number.
Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// Each test starts with four products and no note. Nota and Titulo then add rows that meet through
// note number 50, which both write as a fixed value.
class WriteoffFeaturesProduto : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    db::Connection& c = dm->dba;
    for (int p : {1, 2, 3, 4}) c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (%1, 'PRODUTO %1')").arg(p));
  }
  // Note 50 worth `vlrNota` with items (product, quantity, value, batch).
  struct Item {
    int codProd;
    double qtd, valor;
    const char* controle;
  };
  // The note value is passed apart from the items, so a test can make it differ from their sum.
  // Call it once per test, because the number 50 is fixed.
  void Nota(double vlrNota, std::initializer_list<Item> itens) {
    db::Connection& c = dm->dba;
    c.ExecSQL("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, VLRNOTA) VALUES (50, 1, 1, '2026-01-01', :V)",
              {{QStringLiteral("V"), {vlrNota, db::FieldType::Float}}});
    int seq = 0;
    // Sequences run from 1 in list order. VLRUNIT is stored as 0, so a unit value seen after
    // loading was derived from value and quantity.
    for (const Item& i : itens)
      c.ExecSQL("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT)"
                " VALUES (50, :S, 1, :P, 0, :C, :Q, 0, :V)",
                {{QStringLiteral("S"), {++seq, db::FieldType::Integer}},
                 {QStringLiteral("P"), {i.codProd, db::FieldType::Integer}},
                 {QStringLiteral("C"), {QString::fromLatin1(i.controle), db::FieldType::String}},
                 {QStringLiteral("Q"), {i.qtd, db::FieldType::Float}},
                 {QStringLiteral("V"), {i.valor, db::FieldType::Float}}});
  }
  // Only number, origin and value vary; the origin decides whether LeTitulo accepts the title.
  void Titulo(qint64 nuFin, const char* origem, double valor) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB, ORIGEM, NUNOTA)"
                                   " VALUES (:N, 1, 1, 5, '2026-01-10', '2026-02-10', '2026-01-10 09:00:00', :V, :O, 50)"),
                    {{QStringLiteral("N"), {nuFin, db::FieldType::Integer}},
                     {QStringLiteral("V"), {valor, db::FieldType::Float}},
                     {QStringLiteral("O"), {QString::fromLatin1(origem), db::FieldType::String}}});
  }
};

TEST_P(WriteoffFeaturesProduto, TituloForaDoEstoqueRecusado) {
  Nota(100, {{1, 1, 100, " "}});
  Titulo(7, "F", 100);
  // EXPECT_THROW would not check the text, so the message is compared in the catch. FAIL ends the
  // test if nothing is thrown.
  try {
    baixaProduto::LeTitulo(dm->dba, 7);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("A baixa por produto só pode ser efetuada para títulos com origem no estoque."));
  }
  Titulo(8, "E", 100);
  EXPECT_EQ(baixaProduto::LeTitulo(dm->dba, 8).NuNota, 50);
}

TEST_P(WriteoffFeaturesProduto, ValorDaNotaRepartidoComORestoNoMaior) {
  // Items of 999.99 for a note of 1,000.00: the rest goes to the first of the largest.
  Nota(1000, {{1, 3, 333.33, " "}, {2, 3, 333.33, " "}, {3, 1, 333.33, " "}});
  const auto itens = baixaProduto::CarregaItens(dm->dba, 50);
  ASSERT_EQ(itens.size(), 3u);
  // Each share is 333.33 × 1000 / 999.99, which rounds to 333.33. The three add up to 999.99, and
  // the missing 0.01 makes the first 333.34.
  EXPECT_EQ(itens[0].VlrTot, D("333.34"));
  // The unit value follows the adjusted total: 333.34 / 3 = 111.113333 at six places, not 333.33 /
  // 3 = 111.11.
  EXPECT_EQ(itens[0].VlrUnit, D("111.113333"));
  EXPECT_EQ(itens[1].VlrTot, D("333.33"));
  EXPECT_EQ(itens[2].VlrTot, D("333.33"));
  Decimal soma;
  for (const auto& i : itens) soma += i.VlrTot;
  EXPECT_EQ(soma, D("1000"));
}

TEST_P(WriteoffFeaturesProduto, PagosAntesSaemOuDiminuemLoteNuloIgualAoBranco) {
  Nota(300, {{1, 10, 100, " "}, {2, 10, 100, "L1"}, {3, 10, 100, " "}});
  Titulo(7, "E", 100);
  // An earlier title paid item 1 whole (its batch stored as null), and half of item 2.
  dm->dba.ExecSQL("INSERT INTO TGFREC (NUFIN, SEQUENCIA, CODPROD, CODLOCALORIG, CONTROLE, QTDPAG, VLRPAG) VALUES"
                  " (7, 1, 1, 0, NULL, 10, 100), (7, 2, 2, 0, 'L1', 5, 50)");
  const auto itens = baixaProduto::CarregaItens(dm->dba, 50);
  // Item 1 is left with 100 - 100 = 0 and drops out. That needs its blank batch to match the NULL
  // in TGFREC; otherwise three items would come back.
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[0].CodProd, 2);
  // Quantity and value go down separately: 10 - 5 = 5 and 100 - 50 = 50.
  EXPECT_EQ(itens[0].QtdNeg, D("5"));
  EXPECT_EQ(itens[0].VlrTot, D("50"));
  EXPECT_EQ(itens[1].CodProd, 3);
}

TEST(WriteoffFeaturesProdutoRegras, QuantidadeEValorSeSeguem) {
  baixaProduto::TItem it;
  it.QtdNeg = D("3");
  it.VlrTot = D("100");
  it.VlrUnit = D("33.333333");
  struct Caso {
    const char* qtd;
    const char* valor;
  };
  // A quantity near the whole takes the whole value, and back.
  for (const Caso& k : {Caso{"1", "33.33"}, Caso{"3", "100"}, Caso{"2.9995", "100"}, Caso{"0", "0"}}) {
    SCOPED_TRACE(k.qtd);
    EXPECT_EQ(baixaProduto::ValorDaQuantidade(it, D(k.qtd)), D(k.valor));
  }
  // Plain division would give 99.5 / 33.333333 = 2.985, yet the whole quantity 3 is expected,
  // while 50 is far enough from the total to stay at 1.5.
  for (const Caso& k : {Caso{"1", "33.33"}, Caso{"3", "99.99"}, Caso{"3", "99.5"}, Caso{"1.5", "50"}}) {
    SCOPED_TRACE(k.valor);
    EXPECT_EQ(baixaProduto::QuantidadeDoValor(it, D(k.valor)), D(k.qtd));
  }
  // The whole itself is accepted by the conversions above; these limits are passed by the smallest
  // step, 100.01 over 100 and 3.01 over 3.
  EXPECT_THROW(baixaProduto::ValidaValor(it, D("100.01")), Exception);
  EXPECT_THROW(baixaProduto::ValidaQuantidade(it, D("3.01")), Exception);
  // A default item has a zero unit value, so the quantity must come back as zero instead of
  // dividing by it.
  baixaProduto::TItem semUnitario;
  EXPECT_EQ(baixaProduto::QuantidadeDoValor(semUnitario, D("5")), Decimal());
}

TEST(WriteoffFeaturesProdutoRegras, DistribuicaoDoValor) {
  struct Caso {
    const char* valor;
    std::vector<const char*> totais, esperados;
  };
  // The rest can be negative. In the last case 10 over a total of 70 gives 1.43, 4.29 and 4.29,
  // which is 10.01, so the first row of 30 drops to 4.28.
  const Caso casos[] = {
      {"100", {"50", "30", "20"}, {"50", "30", "20"}},
      {"10", {"20", "20", "20"}, {"3.34", "3.33", "3.33"}},  // the first of the equal rows gets the rest
      {"10", {"10", "30", "30"}, {"1.43", "4.28", "4.29"}},  // the first of the largest takes the rest
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.valor);
    std::vector<baixaProduto::TItem> itens(k.totais.size());
    for (size_t i = 0; i < itens.size(); ++i) {
      itens[i].VlrTot = D(k.totais[i]);
      itens[i].QtdNeg = D("10");
      itens[i].VlrUnit = itens[i].VlrTot.Dividido(D("10")).Arredonda(6);
      // Only selected rows take part in the spreading, so each row is marked before the call.
      itens[i].Selecao = true;
    }
    baixaProduto::DistribuiValor(itens, D(k.valor));
    for (size_t i = 0; i < itens.size(); ++i) EXPECT_EQ(itens[i].VlrBaixa, D(k.esperados[i])) << i;
  }
  // Neither row is selected here, so there is nothing to spread over, even though the first has a
  // value of 5, and the call must throw.
  std::vector<baixaProduto::TItem> nenhum(2);
  nenhum[0].VlrTot = D("5");
  EXPECT_THROW(baixaProduto::DistribuiValor(nenhum, D("1")), Exception);
}

TEST(WriteoffFeaturesProdutoRegras, ChecagensDoOk) {
  std::vector<baixaProduto::TItem> itens(2);
  itens[0].VlrTot = D("60");
  itens[1].VlrTot = D("40");
  struct Caso {
    const char* pago0;
    const char* desdob;
    const char* baixa;
    const char* erro;
  };
  // The paid sum is checked for zero, then against each of the two limits. With 60 paid, a limit
  // of 50 fails with its own message, and a sum equal to the write-off value passes.
  const Caso casos[] = {
      {"0", "100", "100", "A somatória do valor da baixa dos produtos não pode ser zero."},
      {"60", "50", "100", "O valor da baixa não pode ser maior que a somatória do valor dos produtos."},
      {"60", "100", "50", "Valor da baixa dos produtos não pode ser maior que o valor da baixa."},
      {"60", "100", "60", ""},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.erro);
    // The second row stays at zero, so the sum under test equals pago0.
    itens[0].VlrBaixa = D(k.pago0);
    // Stays empty when ValidaTotal returns normally, which is what the accepted case expects.
    QString erro;
    try {
      EXPECT_EQ(baixaProduto::ValidaTotal(itens, D(k.desdob), D(k.baixa)), D(k.pago0));
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(erro, QString::fromUtf8(k.erro));
  }
}

TEST_P(WriteoffFeaturesProduto, ConfirmacaoRecusadaENovaTentativaGravamUmaVez) {
  Nota(100, {{1, 1, 60, " "}, {2, 1, 40, " "}});
  Titulo(9, "E", 100);
  auto itens = baixaProduto::CarregaItens(dm->dba, 50);
  // Only the first item is paid; the second keeps its zeros, to show that it is recorded as well.
  itens[0].VlrBaixa = D("60");
  itens[0].QtdBaixa = D("1");
  db::Connection& c = dm->dba;
  // The posting records the rows in its transaction; a refusal undoes them.
  EXPECT_THROW(
      {
        db::Transaction t(c);
        baixaProduto::GravaRecebimentos(c, 9, itens);
        throw Exception(QStringLiteral("Corrija o valor da baixa."));
      },
      Exception);
  // The exception left the block before any Commit, so the rows inserted by GravaRecebimentos are
  // gone and the retry starts from an empty table.
  EXPECT_EQ(c.SelectValue("SELECT COUNT(*) FROM TGFREC").toInt(), 0);
  {
    // This time Commit must be called before the scope ends, or the rows would be undone as in the
    // refused attempt.
    db::Transaction t(c);
    baixaProduto::GravaRecebimentos(c, 9, itens);
    t.Commit();
  }
  // One row per listed item, the unpaid one with zeros.
  EXPECT_EQ(c.SelectValue("SELECT COUNT(*) FROM TGFREC WHERE NUFIN = 9").toInt(), 2);
  EXPECT_DOUBLE_EQ(c.SelectValue("SELECT VLRPAG FROM TGFREC WHERE CODPROD = 1").toDouble(), 60.0);
  EXPECT_DOUBLE_EQ(c.SelectValue("SELECT VLRPAG FROM TGFREC WHERE CODPROD = 2").toDouble(), 0.0);
  // What was paid leaves the next write-off by product.
  const auto depois = baixaProduto::CarregaItens(c, 50);
  // Item 1 has 60 - 60 = 0 left and disappears, while the zero row of item 2 takes nothing off its
  // 40.
  ASSERT_EQ(depois.size(), 1u);
  EXPECT_EQ(depois[0].CodProd, 2);
}

TEST_P(WriteoffFeaturesProduto, JanelaDistribuiEConfirma) {
  Nota(100, {{1, 2, 60, " "}, {2, 4, 40, "L9"}});
  Titulo(9, "E", 100);
  TfrmBaixaProduto f;
  // Loads the items through the title's note, so it must run before memItens or ediValor is read.
  f.Prepara(9);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Baixa por Produto"));
  ASSERT_EQ(f.memItens->RecordCount(), 2);
  EXPECT_EQ(f.ediValor->text(), QStringLiteral("100,00"));
  // A typed quantity brings its value, a typed value its quantity.
  f.memItens->First();
  f.memItens->Edit();
  f.memItens->FieldByName(QStringLiteral("QTDBAIXA")).SetAsFloat(1);
  // The unit value is 60 / 2 = 30, so a quantity of 1 brings 30.
  EXPECT_DOUBLE_EQ(f.memItens->FieldByName(QStringLiteral("VLRBAIXA")).AsFloat(), 30.0);
  // 59.99 / 30 is just under 2; being so near the total of 60, it brings the whole quantity.
  f.memItens->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(59.99);
  EXPECT_DOUBLE_EQ(f.memItens->FieldByName(QStringLiteral("QTDBAIXA")).AsFloat(), 2.0);
  EXPECT_THROW(f.memItens->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(60.01), Exception);
  // Unselecting a paying row asks whether to clear it.
  f.memItens->FieldByName(QStringLiteral("SELECAO")).SetAsString(QStringLiteral("S"));
  f.memItens->FieldByName(QStringLiteral("SELECAO")).SetAsString(QStringLiteral("N"));
  EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Deseja limpar os campos \"Qtd. Baixa\" e \"Valor Baixa\"?"));
  EXPECT_DOUBLE_EQ(f.memItens->FieldByName(QStringLiteral("VLRBAIXA")).AsFloat(), 0.0);
  f.memItens->FieldByName(QStringLiteral("SELECAO")).SetAsString(QStringLiteral("S"));
  f.memItens->Post();
  f.memItens->Next();
  f.memItens->Edit();
  f.memItens->FieldByName(QStringLiteral("SELECAO")).SetAsString(QStringLiteral("S"));
  f.memItens->Post();
  f.ediValor->setText(QStringLiteral("10,00"));
  f.btnDistribuirClick();
  f.memItens->First();
  // The selected rows total 100, so 10 is shared as 10 × 60 / 100 = 6 and 10 × 40 / 100 = 4. The
  // second quantity is 4 / (40 / 4) = 0.4.
  EXPECT_DOUBLE_EQ(f.memItens->FieldByName(QStringLiteral("VLRBAIXA")).AsFloat(), 6.0);
  f.memItens->Next();
  EXPECT_DOUBLE_EQ(f.memItens->FieldByName(QStringLiteral("VLRBAIXA")).AsFloat(), 4.0);
  EXPECT_DOUBLE_EQ(f.memItens->FieldByName(QStringLiteral("QTDBAIXA")).AsFloat(), 0.4);
  f.show();
  dvtest::Foto(f, "baixa_por_produto.png");
  // OK only gathers the result in the form: the total 6 + 4 = 10 and one entry per item, for the
  // posting to use.
  f.btnOKClick();
  EXPECT_EQ(f.TotalProdutos, D("10"));
  EXPECT_EQ(f.Recebimentos.size(), 2u);
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFREC").toInt(), 0);  // the posting writes them
  // One cent over the 100 available. Setting the text does not leave the field, so the exit
  // handler is called directly.
  f.ediValor->setText(QStringLiteral("100,01"));
  EXPECT_THROW(f.ediValorExit(), Exception);
}

// TEST_P cases run only when their suite is instantiated with parameters; the plain TEST cases of
// WriteoffFeaturesProdutoRegras need neither this nor a database.
DV_DB_TEST_SUITE(WriteoffFeaturesProduto);

}  // namespace
