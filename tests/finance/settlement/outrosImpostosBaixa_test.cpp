// Other taxes of a write-off without its window: taxes taken off and put
// back with their kind's sign, monthly taxes deleted, split over the
// payment titles and written, the master's values spread; and the
// other-taxes window.
#include <gtest/gtest.h>

#include <QTableView>

#include "finance/settlement/frmOutrosImpostosFin.h"
#include "finance/settlement/outrosImpostosBaixa.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"

namespace {

using num::Decimal;
namespace oib = outrosImpostosBaixa;
// Exact decimals let the cents be compared with EXPECT_EQ. The text must be a valid number, since
// the parsed result is dereferenced at once.
Decimal DecOib(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// Gives each database test the same four taxes and three titles; tax rows are left to the tests,
// which add them with Imposto and count them with Linhas.
class WriteoffFeaturesImpostos : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    db::Connection& c = dm->dba;
    // Only tax 2 has CALCBASEMENSAL 'S', which makes it the monthly one that the deletion, the
    // split and the window's post check treat apart.
    c.ExecSQL("INSERT INTO TGFIMC (CODIMP, NOMEIMP, ATIVO, CALCBASEMENSAL) VALUES (1, 'ISS', 'S', 'N'), (2, 'PIS', 'S', 'S'),"
              " (3, 'IRRF', 'S', 'N'), (4, 'INATIVO', 'N', 'N')");
    // Each title starts at a VLRDESDOB of 100, the base of the 105, 110 and 100.01 expected after
    // the monthly taxes are written.
    for (int n : {101, 102, 103})
      c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB)"
                               " VALUES (%1, 1, -1, 5, '2026-01-10', '2026-02-10', '2026-01-10 09:00:00', 100)")
                    .arg(n));
  }
  // Inserts the row directly, with DIGITADO 'N', so that a count on 'S' finds only what was
  // entered through the window. The rate is a fixed 1.5 and need not agree with base and value.
  void Imposto(qint64 nuFin, int codImp, int tipImp, double base, double valor) {
    dm->dba.ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, TIPIMP, BASE, VALOR, ALIQUOTA, DIGITADO) VALUES (:N, :C, :T, :B, :V, 1.5, 'N')",
                    {{QStringLiteral("N"), {nuFin, db::FieldType::Integer}},
                     {QStringLiteral("C"), {codImp, db::FieldType::Integer}},
                     {QStringLiteral("T"), {tipImp, db::FieldType::Integer}},
                     {QStringLiteral("B"), {base, db::FieldType::Float}},
                     {QStringLiteral("V"), {valor, db::FieldType::Float}}});
  }
  // The condition is pasted into the SQL as it stands, so pass only literals written in the test.
  int Linhas(const char* onde) {
    return dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFIMF WHERE ") + QLatin1String(onde)).toInt();
  }
};

TEST_P(WriteoffFeaturesImpostos, ImpostosAbatidosESomadosComOSinalDoTipo) {
  struct Caso {
    int tipImp;
    const char* abatido;  // the row's write-off value after the taxes are taken off
  };
  // Withheld lowers what is paid, added raises it, included changes nothing.
  for (const Caso& k : {Caso{-1, "95"}, Caso{1, "105"}, Caso{0, "100"}}) {
    SCOPED_TRACE(k.tipImp);
    // Clears the row of the previous kind, which would otherwise still be there for title 101 in
    // this pass.
    dm->dba.ExecSQL("DELETE FROM TGFIMF");
    Imposto(101, 1, k.tipImp, 100, 5);
    // Title 102 has no tax row and must stay at 100, which shows that a tax reaches only its own
    // title.
    std::vector<oib::TLinha> linhas{{101, -1, DecOib("100"), DecOib("100")}, {102, -1, DecOib("100"), DecOib("100")}};
    const QList<qint64> lista = oib::MontaListaTitulos(linhas, -1);
    oib::AbateOutrosImpostos(dm->dba, linhas, lista);
    EXPECT_EQ(linhas[0].VlrBaixa, DecOib(k.abatido));
    EXPECT_EQ(linhas[1].VlrBaixa, DecOib("100"));
    // Adding back must undo the step before it exactly: for the withheld kind 100 - 5 = 95, then
    // 95 + 5 = 100.
    oib::SomaOutrosImpostos(dm->dba, linhas, lista);
    EXPECT_EQ(linhas[0].VlrBaixa, DecOib("100"));
  }
}

// Needs no database, so it is a plain TEST; it has its own suite name because gtest does not let
// one suite mix fixture classes.
TEST(WriteoffFeaturesImpostosRegras, ListaDeTitulosPorDirecao) {
  const std::vector<oib::TLinha> linhas{{101, 1, {}, {}}, {102, -1, {}, {}}, {103, 1, {}, {}}};
  EXPECT_EQ(oib::TextoLista(oib::MontaListaTitulos(linhas, 1)), QStringLiteral("101,103"));
  EXPECT_EQ(oib::TextoLista(oib::MontaListaTitulos(linhas, 0)), QString());
}

TEST_P(WriteoffFeaturesImpostos, ImpostosMensaisExcluidosDoTituloOuDaLista) {
  for (int n : {101, 102, 103}) {
    Imposto(n, 1, -1, 100, 5);
    Imposto(n, 2, -1, 100, 1);
  }
  // With an empty list the single title counts: of the three rows of tax 2 only that of 101 goes,
  // leaving two.
  oib::ExcluiImpostosMensais(dm->dba, 101, {});
  EXPECT_EQ(Linhas("CODIMP = 2"), 2);
  // Now the list names the titles to clear. Title 101 has no monthly row left by this point, so
  // the zero speaks for 102 and 103 only.
  oib::ExcluiImpostosMensais(dm->dba, 101, {102, 103});
  EXPECT_EQ(Linhas("CODIMP = 2"), 0);
  EXPECT_EQ(Linhas("CODIMP = 1"), 3);  // the typed ones stay
}

TEST_P(WriteoffFeaturesImpostos, ImpostosMensaisRateadosEGravados) {
  // 15.00 of monthly tax on 1,000.00 paid by two titles of 333.33 and 666.67.
  Imposto(101, 2, -1, 1000, 15);
  const std::vector<oib::TLinha> linhas{{102, -1, DecOib("333.33"), DecOib("333.33")}, {103, -1, DecOib("666.67"), DecOib("666.67")}};
  db::Transaction t(dm->dba);
  // The split follows each title's share of the total: 15 x 333.33 / 1000 = 4.99995, rounded to
  // 5.00, and the other title gets 10.00. It also deletes the master's rows, so until they are
  // written the result is the only place that holds these taxes.
  const auto r = oib::RateiaImpostosMensais(dm->dba, 101, DecOib("1000"), linhas);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Base, DecOib("333.33"));
  EXPECT_EQ(r[1].Base, DecOib("666.67"));
  EXPECT_EQ(r[0].Valor, DecOib("5"));
  EXPECT_EQ(r[1].Valor, DecOib("10"));
  EXPECT_EQ(Linhas("NUFIN = 101"), 0);  // the master's rows went
  oib::GravaImpostosMensais(dm->dba, r, {102, 103});
  EXPECT_TRUE(dm->dba.InTransaction());  // the caller's transaction is left to the caller
  t.Commit();
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VALOR FROM TGFIMF WHERE NUFIN = 103").toDouble(), 10.0);
  // Writing a withheld tax also raises the title's own value by it, from the stored 100 and not
  // from the 333.33 of the split row: 100 + 5 here, 100 + 10 for title 103.
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 102").toDouble(), 105.0);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 103").toDouble(), 110.0);
}

// The share of 102 is 0.01 x 1 / 1000, which rounds to zero. Its entry stays in the result, but
// writing it adds no tax row and leaves the title at 100.
TEST_P(WriteoffFeaturesImpostos, ValorQueArredondaAZeroNaoEhGravado) {
  Imposto(101, 2, -1, 1000, 0.01);
  const std::vector<oib::TLinha> linhas{{102, -1, DecOib("1"), DecOib("1")}, {103, -1, DecOib("999"), DecOib("999")}};
  const auto r = oib::RateiaImpostosMensais(dm->dba, 101, DecOib("1000"), linhas);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Valor, Decimal());
  EXPECT_EQ(r[1].Valor, DecOib("0.01"));
  oib::GravaImpostosMensais(dm->dba, r, {102, 103});
  EXPECT_EQ(Linhas("NUFIN = 102"), 0);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 102").toDouble(), 100.0);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 103").toDouble(), 100.01);
}

// Each row but the last gets its rounded share, 10 x 100 / 300 = 3.33, and the last gets what is
// left, 10 - 6.66 = 3.34, so the sum always equals the master's value.
TEST(WriteoffFeaturesImpostosRegras, ValoresDoMestreEspalhadosORestoNaUltima) {
  QMap<QString, Decimal> mestre{{QStringLiteral("VLRDESC"), DecOib("10")}, {QStringLiteral("VLRJURO"), DecOib("1")}};
  const auto r = oib::DistribuiValoresMestre(mestre, DecOib("300"), {DecOib("100"), DecOib("100"), DecOib("100")});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].value(QStringLiteral("VLRDESC")), DecOib("3.33"));
  EXPECT_EQ(r[1].value(QStringLiteral("VLRDESC")), DecOib("3.33"));
  EXPECT_EQ(r[2].value(QStringLiteral("VLRDESC")), DecOib("3.34"));
  EXPECT_EQ(r[2].value(QStringLiteral("VLRJURO")), DecOib("0.34"));
  // The master has no VLRMULTA; value() yields a zero Decimal whether the key is absent or holds
  // zero.
  EXPECT_EQ(r[0].value(QStringLiteral("VLRMULTA")), Decimal());
  // A master without value: the last row takes everything.
  const auto z = oib::DistribuiValoresMestre(mestre, Decimal(), {DecOib("100"), DecOib("100")});
  EXPECT_EQ(z[0].value(QStringLiteral("VLRDESC")), Decimal());
  EXPECT_EQ(z[1].value(QStringLiteral("VLRDESC")), DecOib("10"));
}

TEST_P(WriteoffFeaturesImpostos, JanelaDeOutrosImpostos) {
  dm->CodUsuLogado = 8;
  Imposto(101, 3, -1, 50, 2);
  Imposto(102, 1, -1, 80, 4);
  TfrmOutrosImpostosFin f;
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Financeiro - Outros Impostos"));
  // An empty list with a title number opens that title alone, so the row of 102 is not counted
  // below.
  f.AbreImpostos(QString(), 101, true);
  EXPECT_TRUE(f.PesquisaDeImposto());
  db::Query& q = *f.queTGFIMF;
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("Imposto")).AsString(), QStringLiteral("IRRF"));
  // Text() gives the label shown for the kind, while the stored value is the number -1.
  EXPECT_EQ(q.FieldByName(QStringLiteral("TIPIMP")).Text(), QStringLiteral("Retido"));
  // A new row: withheld, typed; 5.00 % of 1,234.56 is 61.73.
  q.Append();
  EXPECT_EQ(q.FieldByName(QStringLiteral("TIPIMP")).AsInteger(), -1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("DIGITADO")).AsString(), QStringLiteral("S"));
  // SetText takes the number as a user types it, with a decimal comma. Once base and rate are both
  // set, VALOR follows: 1234.56 x 5 / 100 = 61.728, rounded to 61.73.
  q.FieldByName(QStringLiteral("BASE")).SetText(QStringLiteral("1234,56"));
  q.FieldByName(QStringLiteral("ALIQUOTA")).SetText(QStringLiteral("5"));
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VALOR")).AsFloat(), 61.73);
  // This rate is refused on assignment, before any post, and VALOR keeps the 61.73 that is found
  // again after sorting.
  EXPECT_THROW(q.FieldByName(QStringLiteral("ALIQUOTA")).SetAsFloat(100), Exception);
  // The checks of a post, in their order.
  try {
    // The row has no tax code yet. A refused post leaves it in edit, so the lines below correct
    // the same row and post it again.
    q.Post();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Código Imposto inválido."));
  }
  q.FieldByName(QStringLiteral("CODIMP")).SetAsInteger(2);  // a monthly tax typed by its code
  EXPECT_THROW(q.Post(), Exception);
  q.FieldByName(QStringLiteral("CODIMP")).SetAsInteger(1);
  q.Post();
  EXPECT_EQ(Linhas("NUFIN = 101 AND CODIMP = 1 AND DIGITADO = 'S'"), 1);
  // Sorting: the same title twice descends; the lookup column cannot sort.
  f.griImpostoTitleButtonClick(QStringLiteral("VALOR"));
  f.griImpostoTitleButtonClick(QStringLiteral("VALOR"));
  EXPECT_TRUE(f.OrdemDescendente());
  // Title 101 now has the values 2 and 61.73, so the larger one comes first in descending order.
  q.First();
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VALOR")).AsFloat(), 61.73);
  EXPECT_THROW(f.griImpostoTitleButtonClick(QStringLiteral("Imposto")), Exception);
  f.show();
  dvtest::Foto(f, "outros_impostos_financeiro.png");
  // Called by hand because f is still alive when g is built; the column g starts on cannot come
  // from f's destructor.
  f.FormClose();
  // The next window starts on the last column, ascending.
  TfrmOutrosImpostosFin g;
  EXPECT_EQ(g.ColunaOrdem(), QStringLiteral("VALOR"));
  EXPECT_FALSE(g.OrdemDescendente());
  // A list of titles: read-only unless asked, without the tax search.
  g.AbreImpostos(QStringLiteral("101,102"), 0, false);
  EXPECT_FALSE(g.PesquisaDeImposto());
  // Two rows of title 101, the seeded one and the one posted above, plus one of title 102.
  EXPECT_EQ(g.queTGFIMF->RecordCount(), 3);
  EXPECT_FALSE(g.queTGFIMF->RequestLive);
  // A text that would close the list and add a condition of its own raises an exception instead of
  // opening the query.
  EXPECT_THROW(g.AbreImpostos(QStringLiteral("101) OR (1=1"), 0, false), Exception);
}

// TEST_P cases run only once their suite is instantiated; the plain TEST cases above do not depend
// on this line.
DV_DB_TEST_SUITE(WriteoffFeaturesImpostos);

}  // namespace
