// The note discounts dialog: the arithmetic of its chain of values (the
// progressive cascade, the spread over items and instalments, the average
// term and the interest) and the dialog on a stored sale: opening checks,
// the progressive rows, saving and a confirmation refused by the general
// validations. With DV_SCREENSHOT_DIR set the dialog is saved there
// (descontos.png).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "base/TovQuery.h"
#include "base/servicos/IDmAtraso.h"
#include "commercial/noteheader/descontosNota.h"
#include "commercial/noteheader/frmDescGrandeCarga.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Fotos.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace descontos_dialogo_test {

namespace dn = descontos_nota;
using Binds = QList<QPair<QString, db::BoundValue>>;

// ---- arithmetic ------------------------------------------------------------------------

num::Decimal D(double v) { return num::Dec(v); }

TEST(HeaderDialogsDescontosCalculo, PercentualEValorDoGrandeCarga) {
  EXPECT_EQ(dn::ValorDoPercentual(D(10), D(1000)), D(100.00));
  EXPECT_EQ(dn::PercentualDoValor(D(33.33), D(1000)), D(3.333));
  EXPECT_EQ(dn::ValorDoPercentual(D(3.3333), D(100)), D(3.33));  // cut, never rounded up
  // Guards the division: an empty base must not fail.
  EXPECT_EQ(dn::PercentualDoValor(D(10), D(0)), D(0));           // a base of 0 gives no percentage
  // A three-place percentage of an amount: 2.675 % of 100.00 is 2.67 cut
  // (not a hair below 2.675 rounded away), 0.1 + 0.2 % of 1000.00 is 3.00.
  EXPECT_EQ(dn::ValorDoPercentual(D(2.675), D(100)), D(2.67));
  EXPECT_EQ(dn::ValorDoPercentual(D(0.1) + D(0.2), D(1000)), D(3.00));
  EXPECT_EQ(dn::PercentualDoValor(D(0.3), D(0.1) + D(0.2)), D(100));
}

// Only the percentages are given; the function fills in base and value. Each row works on what the
// rows before it left, so 10 % and 5 % take 145.00 off 1,000.00 and not 150.00.
TEST(HeaderDialogsDescontosCalculo, ProgressivosEmCascata) {
  QVector<dn::Progressivo> l{{D(10), {}, {}}, {D(5), {}, {}}};
  dn::RecalculaProgressivos(l, D(1000.00));
  EXPECT_EQ(l[0].base, D(1000.00));
  EXPECT_EQ(l[0].valor, D(100.00));
  EXPECT_EQ(l[1].base, D(900.00));
  EXPECT_EQ(l[1].valor, D(45.00));
  EXPECT_EQ(l[0].valor + l[1].valor, D(145.00));
}

// The days beyond whole months earn simple interest first, then each month of 30 days compounds.
// 45 days: 1000 x 1.01 x 1.02 = 1030.20. 29 days: 2 % x 29 / 30 = 1.9333 %, which gives 1019.33.
// 60 days: 1000 x 1.02 x 1.02 = 1040.40.
TEST(HeaderDialogsDescontosCalculo, JurosSimplesNosDiasECompostoNosMeses) {
  struct Caso {
    int dias;
    double esperado;
  } casos[] = {{45, 1030.20}, {30, 1020.00}, {29, 1019.33}, {60, 1040.40}, {0, 1000.00}};
  for (const auto& c : casos) EXPECT_EQ(dn::ComJuros(D(1000.00), D(2), c.dias), D(c.esperado)) << c.dias;
}

// Builds an instalment whose loaded and current values are equal. A test then changes vlrDesdob
// alone to stand for a value typed by the user. Without a due date the term is 0 days.
dn::Parcela P(double original, QDate venc = {}) {
  dn::Parcela p;
  p.vlrOriginal = p.vlrDesdob = D(original);
  p.dtNeg = QDate(2026, 12, 1);
  p.dtVenc = venc.isValid() ? venc : QDate(2026, 12, 1);
  return p;
}

TEST(HeaderDialogsDescontosCalculo, PrimeiraParcelaFixaEProporcional) {
  QVector<dn::Parcela> ps{P(300), P(300), P(400)};
  ps[0].vlrDesdob = D(100.00);
  // The fixed 100.00 is kept, and the other two share the rest equally in spite of their 300.00
  // and 400.00: 900.00 / 2 = 450.00. The first carries no freight, so the 30.00 splits into 15.00
  // and 15.00.
  dn::DistribuiParcelas(ps, D(1000.00), D(30.00), true);
  EXPECT_EQ(ps[0].vlrDesdob, D(100.00));
  EXPECT_EQ(ps[1].vlrDesdob, D(450.00));
  EXPECT_EQ(ps[2].vlrDesdob, D(450.00));
  EXPECT_EQ(ps[0].vlrFrete, D(0));
  EXPECT_EQ(ps[1].vlrFrete, D(15.00));
  EXPECT_EQ(ps[2].vlrFrete, D(15.00));
  EXPECT_EQ(ps[1].totalParcela, D(465.00));

  // Without the fixed first: by the loaded values, the last takes the rest.
  QVector<dn::Parcela> q{P(1), P(1), P(1)};
  // Each share is cut, 100 / 3 = 33.33, and the last instalment takes what is missing: 100.00 -
  // 66.66 = 33.34. The freight closes in the same way, with 3.34 at the end.
  dn::DistribuiParcelas(q, D(100.00), D(10.00), false);
  EXPECT_EQ(q[0].vlrDesdob, D(33.33));
  EXPECT_EQ(q[2].vlrDesdob, D(33.34));
  EXPECT_EQ(q[2].vlrFrete, D(3.34));
  // Instalments of 0.10, 0.20 and 0.30 share 0.60 of products exactly.
  QVector<dn::Parcela> c{P(0.10), P(0.20), P(0.30)};
  // The weights and the total are exact decimals, so no cent moves from one instalment to another.
  dn::DistribuiParcelas(c, D(0.10) + D(0.20) + D(0.30), D(0), false);
  EXPECT_EQ(c[0].vlrDesdob, D(0.10));
  EXPECT_EQ(c[1].vlrDesdob, D(0.20));
  EXPECT_EQ(c[2].vlrDesdob, D(0.30));

  // One instalment takes everything, fixed or not.
  QVector<dn::Parcela> u{P(500)};
  u[0].vlrDesdob = D(100);
  // There is no other instalment to take the remainder, so the typed 100.00 is replaced by the
  // full amount, and the freight goes on it as well.
  dn::DistribuiParcelas(u, D(1000.00), D(30.00), true);
  EXPECT_EQ(u[0].vlrDesdob, D(1000.00));
  EXPECT_EQ(u[0].vlrFrete, D(30.00));
}

// The average term weighs each instalment's days by its products value and rounds to whole days.
// It is then compared with the limit to choose between the inside rate, 2 %, and the outside rate,
// 3 %.
TEST(HeaderDialogsDescontosCalculo, PrazoMedioETaxa) {
  // Due on or before the negotiation date counts 0 days.
  QVector<dn::Parcela> ps{P(100, QDate(2026, 11, 20)), P(100, QDate(2026, 12, 1)), P(200, QDate(2027, 1, 15))};
  // The 22.5 days round to 23, one above the limit of 22, so the outside rate applies.
  auto r = dn::CalculaPrazoMedio(ps, 22, D(2), D(3));
  EXPECT_EQ(ps[0].prazo, 0);
  EXPECT_EQ(ps[1].prazo, 0);
  EXPECT_EQ(ps[2].prazo, 45);
  EXPECT_EQ(r.somaProdutos, D(400));
  EXPECT_EQ(r.prazoMedio, 23);  // 45 x 200 / 400 = 22.5
  EXPECT_EQ(r.taxa, D(3));
  r = dn::CalculaPrazoMedio(ps, 23, D(2), D(3));  // equal to the limit: the inside rate
  EXPECT_EQ(r.taxa, D(2));
  QVector<dn::Parcela> vazias{P(0)};
  vazias[0].vlrDesdob = D(0);
  // With nothing to weigh by, the average would divide by zero; the result is 0 days and no rate,
  // not even the inside one.
  r = dn::CalculaPrazoMedio(vazias, 0, D(2), D(3));
  EXPECT_EQ(r.prazoMedio, 0);
  EXPECT_EQ(r.taxa, D(0));
}

// Interest is cut per instalment and the last one takes the difference, so the parts always add up
// to the 10.00 given.
TEST(HeaderDialogsDescontosCalculo, JurosNasParcelasFechamNoTotal) {
  QVector<dn::Parcela> ps{P(1), P(1), P(1)};
  dn::DistribuiParcelas(ps, D(100), D(0), false);
  dn::DistribuiJuros(ps, D(10.00), D(0), false);
  EXPECT_EQ(ps[0].juroProduto, D(3.33));
  EXPECT_EQ(ps[2].juroProduto, D(3.34));
  EXPECT_EQ(ps[2].totalParcela, D(33.34) + D(3.34));
  // The second call works on the same instalments and replaces the interest of the first call
  // instead of adding to it.
  dn::DistribuiJuros(ps, D(10.00), D(0), true);  // first fixed: no interest on the first
  EXPECT_EQ(ps[0].juroProduto, D(0));
  EXPECT_EQ(ps[1].juroProduto, D(5.00));
  EXPECT_EQ(ps[2].juroProduto, D(5.00));
}

TEST(HeaderDialogsDescontosCalculo, DescontoNosItensPeloValorDosItens) {
  // Shares by VLRTOT over the items' sum (not the note value); the parts
  // add up exactly to the totals.
  const auto partes = dn::DistribuiDescontosItens({D(100), D(200), D(300.01)}, D(10.00), D(1.00));
  num::Decimal d, j;
  for (const auto& p : partes) d += p.desconto, j += p.juros;
  EXPECT_EQ(d, D(10.00));
  EXPECT_EQ(j, D(1.00));
  EXPECT_EQ(partes[0].desconto, D(1.66));
  EXPECT_EQ(partes[1].desconto, D(3.33));
  EXPECT_EQ(partes[2].desconto, D(5.01));
  // A discount equal to the item's value, reached as 0.10 + 0.20 against an
  // item of 0.30, is no more than the item.
  EXPECT_EQ(dn::DistribuiDescontosItens({D(0.30)}, D(0.10) + D(0.20), D(0))[0].desconto, D(0.30));

  // The first item's share is 101 x 100 / 100.5 = 100.49, above its 100.00. The message counts
  // items from 1.
  EXPECT_EQ(dvtest::MensagemDe([] { dn::DistribuiDescontosItens({D(100), D(0.5)}, D(101.00), D(0)); }),
            QStringLiteral("Desconto maior que o valor do item 1."));
  // Items worth nothing give no basis for sharing, so a discount on them is refused; with nothing
  // to share, the call below returns two parts without an error.
  EXPECT_EQ(dvtest::MensagemDe([] { dn::DistribuiDescontosItens({D(0), D(0)}, D(5), D(0)); }),
            QStringLiteral("Quantidade zero."));
  EXPECT_TRUE(dn::DistribuiDescontosItens({D(0), D(0)}, D(0), D(0)).size() == 2);
}

// ---- the dialog ------------------------------------------------------------------------

class HeaderDialogsDescontosDb : public MotorNotasTest {
 protected:
  // Stores a sale of 1,000.00 with items of 600.00 and 400.00, on which each test puts its own
  // titles and discounts. Type 3 is inactive, for the refusal of a type that exists but may not be
  // used.
  void SetUp() override {
    MotorNotasTest::SetUp();
    TOP(10, QStringLiteral("P"), {{"BASENUMERACAO", "A"}});
    Parceiro(1);
    Produto(1);
    Nota(100, 10, QStringLiteral("P"), {{"VLRNOTA", 1000.0}, {"CODPARC", 1}, {"CODTIPVENDA", 0}});
    Item(100, 1, 1, 10, 60);
    Item(100, 2, 1, 10, 40);
    Insere(QStringLiteral("TGFTDP"), {{"CODTIPDESC", 1}, {"DESCRICAO", "VOLUME"}, {"ATIVO", "S"}, {"ORDEM", 1},
                                      {"PERCDESCMAX", 20.0}});
    Insere(QStringLiteral("TGFTDP"), {{"CODTIPDESC", 2}, {"DESCRICAO", "PONTUALIDADE"}, {"ATIVO", "S"},
                                      {"ORDEM", 2}, {"PERCDESCMAX", 6.0}});
    Insere(QStringLiteral("TGFTDP"), {{"CODTIPDESC", 3}, {"DESCRICAO", "INATIVO"}, {"ATIVO", "N"}, {"ORDEM", 3},
                                      {"PERCDESCMAX", 50.0}});
    Parametro(QStringLiteral("JUROSDENTROPM"), {{"NUMDEC", 2.0}});
    Parametro(QStringLiteral("JUROSFORAPM"), {{"NUMDEC", 3.0}});
    // The average terms in these tests stay within 60 days, so the interest runs at 2 % a month.
    ParamInteiro(QStringLiteral("DIASPRAZOMEDIO"), 60);
  }
  void TearDown() override {
    RegistroDmAtraso::Registra({});
    // ExecutaModal is static and the tests replace it with lambdas that capture their locals. It
    // must be put back, or a later dialog would call a lambda whose captures no longer exist.
    TfrmDescGrandeCarga::ExecutaModal = [](QDialog& d) { return d.exec(); };
    MotorNotasTest::TearDown();
  }
  void Titulo(qint64 nuFin, double valor, const QVariant& venc) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin}, {"NUNOTA", 100}, {"CODEMP", 1}, {"CODPARC", 1},
                                      {"RECDESP", 1}, {"VLRDESDOB", valor}, {"DTNEG", Dt(2026, 12, 1)},
                                      {"DTVENC", venc}, {"DHMOV", DtHr(2026, 12, 1)}, {"PROVISAO", "N"},
                                      {"DESDOBRAMENTO", QString::number(nuFin)}});
  }
  int Conta(const char* tabela) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NUNOTA = 100").arg(QLatin1String(tabela))).toInt();
  }
  // An opening that is refused throws out of Carrega, so the caller gets no dialog; the tests of
  // refused openings read the message of that error.
  std::unique_ptr<TfrmDescGrandeCarga> Abre() {
    auto f = std::make_unique<TfrmDescGrandeCarga>();
    f->Carrega(100, 0);
    return f;
  }
  // Collects the messages that the dialog only shows, as opposed to those it throws.
  ui::ScopedScript ui_;
};

// Follows the progressive rows from the search to the tables: added out of order, sorted by the
// ORDEM of their type, recalculated as a cascade, checked, saved and read back.
TEST_P(HeaderDialogsDescontosDb, ProgressivosOrdenadosEmCascataEGravados) {
  Titulo(1, 1000, Dt(2027, 1, 15));  // 45 days
  auto f = Abre();
  EXPECT_EQ(f->lblTitulo->text(), QStringLiteral("Pedido/Nota de Número Único 100"));
  // Type 2 chosen in the search, its percentage typed in the new row.
  TfrmDescGrandeCarga::ExecutaModal = [&](QDialog&) {
    // Replaces the modal search window: the lambda places the query on type 2 and answers OK,
    // which the dialog takes as the user's choice.
    f->queTGFTDP->Locate({QStringLiteral("CODTIPDESC")}, {2});
    return int(ui::mrOk);
  };
  f->btnPesqTipoDesc->click();
  ASSERT_EQ(f->grdTGFNDP->rowCount(), 1);
  EXPECT_EQ(f->grdTGFNDP->item(0, 2)->text(), QStringLiteral("PONTUALIDADE"));
  // Filling in the percentage completes the row, so no type is left pending in tipoNovo.
  f->grdTGFNDP->item(0, 3)->setText(QStringLiteral("5"));
  EXPECT_EQ(f->tipoNovo, 0);
  // Added second but sorted first. The row of type 2 therefore moves from a base of 1,000.00 to
  // 900.00, and its 5 % from 50.00 to 45.00.
  f->IncluiProgressivo(1, num::Dec(10));
  ASSERT_EQ(f->ndp.size(), 2);
  EXPECT_EQ(f->ndp[0].codTipDesc, 1);  // by ORDEM of the type
  EXPECT_EQ(f->ndp[0].vlrDesc, num::Dec(100.00));
  EXPECT_EQ(f->ndp[1].baseDesc, num::Dec(900.00));
  EXPECT_EQ(f->ndp[1].vlrDesc, num::Dec(45.00));
  EXPECT_EQ(f->ediTotalValorDescProg->text(), QStringLiteral("145,00"));
  // The percentages are simply added, 10 + 5, although the cascade takes 14.5 % of the value.
  EXPECT_EQ(f->ediTotalPercDescProg->text(), QStringLiteral("15,00"));
  EXPECT_EQ(f->ediValorProdutos2->text(), QStringLiteral("855,00"));
  // 2 % a month over 45 days on 855.00: 855.00 x 1.01 = 863.55, x 1.02 = 880.82.
  EXPECT_EQ(f->prazo.prazoMedio, 45);
  EXPECT_EQ(f->juroProdutos, num::Dec(25.82));

  // The percentage has to lie within 0 and 100 and within the ceiling of its type. The last case
  // passes both but comes to less than one cent, 1000 x 0.0001 / 100 = 0.001, which is cut to
  // zero.
  struct Caso {
    int tipo;
    double perc;
    const char* msg;
  } recusas[] = {
      {3, 5, "Tipo Desc.Prog. não existe no banco de dados ou não está ativo."},
      {1, 0, "% Desconto deve ser maior que 0 e menor ou igual a 100."},
      {1, 101, "% Desconto deve ser maior que 0 e menor ou igual a 100."},
      {2, 7, "% Desconto não pode ser maior que o valor definido no cadastro."},
      {1, 0.0001, "Valor Desconto deve ser maior que zero."},
  };
  for (const auto& c : recusas)
    EXPECT_EQ(dvtest::MensagemDe([&] { f->IncluiProgressivo(c.tipo, num::Dec(c.perc)); }), QString::fromUtf8(c.msg));
  EXPECT_EQ(f->ndp.size(), 2);

  // A repeated type is shown after the post and refused at saving.
  f->IncluiProgressivo(1, num::Dec(2));
  ASSERT_FALSE(ui_.script.shown.empty());
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Tipo Desc.Prog. 1 está repetido e isto não é permitido."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->Gravar(false); }),
            QStringLiteral("Tipo Desc.Prog. 1 está repetido e isto não é permitido."));
  EXPECT_EQ(Conta("TGFNDP"), 0);
  f->ExcluiProgressivo(0);  // rows sorted by ORDEM, then PERCDESC: the 2 % row first
  // A value typed in the grid gives the percentage on the row's base.
  f->grdTGFNDP->item(1, 4)->setText(QStringLiteral("45,00"));
  EXPECT_EQ(f->ndp[1].percDesc, num::Dec(5));
  EXPECT_EQ(f->ediTotalValorDescProg->text(), QStringLiteral("145,00"));
  f->DefinePercDesc(num::Dec(10));    // big-load 10 % on 1000.00
  EXPECT_EQ(f->dgc.vlrDesc, num::Dec(100.00));

  ASSERT_TRUE(f->Gravar(false));
  EXPECT_EQ(Conta("TGFNDP"), 2);
  EXPECT_EQ(Conta("TGFNFI"), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRDESC FROM TGFDGC WHERE NUNOTA = 100")).toDouble(), 100.00);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONFIRMADO FROM TGFDGC WHERE NUNOTA = 100")).toString(), QStringLiteral("N"));
  // The big-load discount comes first and lowers the base of the cascade: 10 % of 900.00 is 90.00
  // and 5 % of 810.00 is 40.50, which leaves 769.50.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(VLRDESC) FROM TGFNDP WHERE NUNOTA = 100")).toDouble(), 90.00 + 40.50);

  // An extra progressive percentage needs more progressive discount than the
  // parameter (0 here: 15 % passes); the extra value is cut from Valor Produtos 2.
  Parametro(QStringLiteral("PERCDESCPROGEXT"), {{"NUMDEC", 20.0}});
  {
    auto h = Abre();
    h->DefinePercDescProgExt(num::Dec(1));
    EXPECT_EQ(h->ediVLRDESCPROGEXT->text(), QStringLiteral("7,70"));  // 1 % of 769.50, rounded
    EXPECT_EQ(dvtest::MensagemDe([&] { h->Gravar(false); }),
              QStringLiteral("\"Perc.Desc.Prog.Extra\", não pode ser informado, \"Desconto progressivo\" não "
                             "ultrapassou o limite."));
    // The stored row is still the one from the earlier save, with no extra percentage.
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT PERCDESCPROGEXT FROM TGFDGC WHERE NUNOTA = 100")).toDouble(), 0);
  }

  // Reopened, the stored rows come back.
  auto g = Abre();
  EXPECT_EQ(g->ndp.size(), 2);
  EXPECT_EQ(g->dgc.percDesc, num::Dec(10));
  // 90.00 + 40.50, the cascade recalculated on the 900.00 left by the big-load discount.
  EXPECT_EQ(g->ediTotalValorDescProg->text(), QStringLiteral("130,50"));

  if (!qEnvironmentVariableIsEmpty("DV_SCREENSHOT_DIR") && !Pg()) {
    g->resize(1100, 600);
    g->show();
    // The pending layout and paint events must run before the window is captured.
    QCoreApplication::processEvents();
    dvtest::Foto(*g, QStringLiteral("descontos.png"));
  }
}

// Only with the first instalment fixed may its products value be typed, and only its own: the
// others are always derived from the rest.
TEST_P(HeaderDialogsDescontosDb, PrimeiraParcelaFixaNoDialogo) {
  Titulo(1, 300, Dt(2026, 12, 31));
  Titulo(2, 300, Dt(2027, 1, 30));
  Titulo(3, 400, Dt(2027, 3, 1));
  auto f = Abre();
  EXPECT_FALSE(f->VlrParcelaEditavel(0));  // PRIPARFIXA 'N'
  EXPECT_EQ(f->fin[2].p.vlrDesdob, num::Dec(400.00));
  f->DefinePriParFixa(true);
  EXPECT_TRUE(f->VlrParcelaEditavel(0));
  EXPECT_FALSE(f->VlrParcelaEditavel(1));
  // Zero is refused before anything is redistributed, so the instalments keep their values for the
  // entry typed next.
  EXPECT_EQ(dvtest::MensagemDe([&] { f->DefineVlrParcela(0, num::Dec(0)); }),
            QStringLiteral("\"Vlr.Produto\" tem que ser maior que zero."));
  // Typed in the grid: only the first instalment's products value is open.
  EXPECT_FALSE(f->grdTGFFIN->item(1, 4)->flags() & Qt::ItemIsEditable);
  f->grdTGFFIN->item(0, 4)->setText(QStringLiteral("100,00"));
  EXPECT_EQ(f->fin[0].p.vlrDesdob, num::Dec(100.00));
  // 1,000.00 less the typed 100.00, in two equal parts; the total below does not move.
  EXPECT_EQ(f->fin[1].p.vlrDesdob, num::Dec(450.00));
  EXPECT_EQ(f->fin[2].p.vlrDesdob, num::Dec(450.00));
  EXPECT_EQ(f->ediValorProdutos4->text(), QStringLiteral("1.000,00"));
}

// The check on the freight belongs to an editable opening. The same header is opened twice, first
// without and then with a confirmed discount row.
TEST_P(HeaderDialogsDescontosDb, AberturaRecusadaEConsulta) {
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = 1000, TIPFRETE = 'S' WHERE NUNOTA = 100"));
  // Freight of type 'S' is taken from the note value, and 1,000.00 - 1,000.00 leaves nothing to
  // discount.
  EXPECT_EQ(dvtest::MensagemDe([&] { Abre(); }),
            QStringLiteral("Total da nota menos o valor do frete ficou menor ou igual a zero."));
  // A confirmed discount row opens read-only and counts no freight.
  Insere(QStringLiteral("TGFDGC"), {{"NUNOTA", 100}, {"SEQUENCIA", 0}, {"CONFIRMADO", "S"}, {"VLRDESC", 50.0}});
  auto f = Abre();
  EXPECT_TRUE(f->somenteLeitura);
  EXPECT_FALSE(f->btnOK->isEnabled());
  EXPECT_FALSE(f->btnSalvarSair->isEnabled());
  // With the freight counted as 0 the opening passes, and the products value is 1,000.00 - 50.00.
  EXPECT_EQ(f->frete, num::Dec(0));
  EXPECT_EQ(f->ediValorProdutos1->text(), QStringLiteral("950,00"));
}

// The validations can refuse after the confirmation has started writing, so each table it touches
// is compared with its state before: the discount tables empty, the title and the items unchanged.
TEST_P(HeaderDialogsDescontosDb, ValidacoesGeraisFalhamMantemDialogoENadaGravam) {
  class AtrasoErro : public TdmAtraso {
   public:
    using TdmAtraso::TdmAtraso;
    void ValidarNota(qint64, QStringList&, QStringList&, QStringList& erros) override {
      erros << QStringLiteral("  Erro: bloqueado");
    }
  };
  RegistroDmAtraso::Registra([] { return new AtrasoErro(QCoreApplication::instance()); });
  Titulo(1, 1000, Dt(2027, 1, 15));
  auto f = Abre();
  f->IncluiProgressivo(1, num::Dec(10));
  // The error is caught here instead of ending the test, so the dialog can be examined afterwards.
  const QString msg = dvtest::MensagemDe([&] { f->btnOKClick(); });
  EXPECT_EQ(msg, QStringLiteral("Realizando validações gerais.\r\n Nro Único: 100\r\n  Erro: bloqueado"));
  EXPECT_NE(f->result(), QDialog::Accepted);
  // Only the database goes back; the rows in the dialog remain, so the user can correct the note
  // and try again.
  EXPECT_EQ(f->ndp.size(), 1);  // the user's entries stay
  EXPECT_EQ(Conta("TGFDGC"), 0);
  EXPECT_EQ(Conta("TGFNDP"), 0);
  EXPECT_EQ(Conta("TGFNFI"), 0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 1")).toDouble(), 1000.00);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT COALESCE(SUM(VLRDESC), 0) FROM TGFITE WHERE NUNOTA = 100")).toDouble(), 0);
  // A transaction left open would hold back whatever is written next on this connection.
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(HeaderDialogsDescontosDb, ConfirmaEspalhaDescontoEJurosNosItensETitulos) {
  Titulo(1, 1000, Dt(2027, 1, 15));  // 45 days
  auto f = Abre();
  f->DefinePercDesc(num::Dec(10));  // 100.00 on 1000.00
  // 900.00 at 2 % a month over 45 days: 909.00, then 927.18.
  EXPECT_EQ(f->juroProdutos, num::Dec(27.18));
  EXPECT_EQ(f->ediValorFinal->text(), QStringLiteral("927,18"));
  f->btnOKClick();
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONFIRMADO FROM TGFDGC WHERE NUNOTA = 100")).toString(), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 1")).toDouble(), 927.18);
  // Items of 600.00 and 400.00: discount 60.00 / 40.00, interest 16.30 / 10.88.
  struct Caso {
    int seq;
    double desc, juros;
  } casos[] = {{1, 60.00 - 16.30, 16.30}, {2, 40.00 - 10.88, 10.88}};
  // The interest of the first item is 27.18 x 600 / 1000 = 16.308, cut to 16.30, and the second
  // takes the remaining 10.88.
  for (const auto& c : casos) {
    const Binds b{{QStringLiteral("S"), {c.seq, db::FieldType::Integer}}};
    EXPECT_NEAR(Valor(QStringLiteral("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = :S"), b).toDouble(),
                c.desc, 1e-9);
    EXPECT_NEAR(Valor(QStringLiteral("SELECT VLRJUROS FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = :S"), b).toDouble(),
                c.juros, 1e-9);
  }
  // Reopened, the confirmed discounts are read only.
  EXPECT_TRUE(Abre()->somenteLeitura);
}

// A stored promotional discount is held against the limit at opening, and a typed one when it is
// entered.
TEST_P(HeaderDialogsDescontosDb, PromocionalAcimaDoLimiteRecusaAbrir) {
  // The negotiation type gives no promotions: the limit is 0.
  Insere(QStringLiteral("TGFDGC"), {{"NUNOTA", 100}, {"SEQUENCIA", 0}, {"CONFIRMADO", "N"}, {"VLRDESCPROM", 10.0}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Abre(); }), QStringLiteral("O valor limite para o \"Desconto Promocional\" é 0,00."));
  Exec(QStringLiteral("UPDATE TGFDGC SET VLRDESCPROM = 0"));
  auto f = Abre();
  EXPECT_EQ(f->limitePromocional, num::Dec(0));
  // The value already equals the limit, since both are 0, so there is nothing left to fill in.
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ColocaValorIntegral(); }),
            QStringLiteral("O campo \"Desconto Promocional\" já está com o valor integral."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->DefineVlrDescProm(num::Dec(0.01)); }),
            QStringLiteral("O valor limite para o \"Desconto Promocional\" é 0,00."));
  // The refused 0.01 was not kept.
  EXPECT_EQ(f->dgc.vlrDescProm, num::Dec(0));
}

// The limit is the sum of each item's own promotion, here 4 % of 600.00 and 4 % of 400.00.
TEST_P(HeaderDialogsDescontosDb, PromocoesDosItensFormamOLimite) {
  // A promotion rule of 4 % on product 1 for December 2026.
  Insere(QStringLiteral("TGFDES"), {{"DTINICIAL", Dt(2026, 12, 1)}, {"DTFINAL", Dt(2026, 12, 31)}, {"CODPROD", 1},
                                    {"NUPROMOCAO", 9}, {"PERCENTUAL", 4.0}});
  auto f = Abre();
  EXPECT_EQ(f->limitePromocional, num::Dec(24.00 + 16.00));
  EXPECT_EQ(f->dgc.vlrDescProm, num::Dec(40.00));  // a new row takes the whole limit
  EXPECT_EQ(f->ediValorProdutos1->text(), QStringLiteral("960,00"));
  f->DefineVlrDescProm(num::Dec(10.00));  // the user may take part of it
  EXPECT_EQ(f->ediValorProdutos1->text(), QStringLiteral("990,00"));
  // Goes back from the partial 10.00 to the whole limit.
  f->ColocaValorIntegral();
  EXPECT_EQ(f->dgc.vlrDescProm, num::Dec(40.00));

  // A negotiation type without promotions gives none.
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCPROM", "N"}});
  // DHTIPVENDA gets the same moment as the DHALTER of the row stored above, so that code and date
  // together point to it.
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPVENDA = 5, DHTIPVENDA = :D WHERE NUNOTA = 100"),
       {{QStringLiteral("D"), {DtHr(2020, 1, 1), db::FieldType::DateTime}}});
  EXPECT_EQ(Abre()->limitePromocional, num::Dec(0));
}

TEST_P(HeaderDialogsDescontosDb, RegistradoPeloNome) {
  RegistraFrmDescGrandeCarga();
  std::unique_ptr<QWidget> w(ui::CriaPorNome(QStringLiteral("TfrmDescGrandeCarga")));
  // The cast checks the real class behind the QWidget pointer. The title is already there although
  // no note was loaded.
  ASSERT_NE(dynamic_cast<TfrmDescGrandeCarga*>(w.get()), nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Descontos: Promocional/Grande Carga/Progressivo"));
  // Takes the name out again, so the registration does not remain for later tests.
  ui::RemoveClasse(QStringLiteral("TfrmDescGrandeCarga"));
}

DV_DB_TEST_SUITE(HeaderDialogsDescontosDb);

// ---- the header's entry ----------------------------------------------------------------

class HeaderDialogsDescontosCabecalho : public ResumoTest {
 protected:
  void TearDown() override {
    // The test's lambda writes to one of its locals, so it must not stay installed after the test
    // ends.
    TfrmDescGrandeCarga::ExecutaModal = [](QDialog& d) { return d.exec(); };
    ResumoTest::TearDown();
  }
};

TEST_P(HeaderDialogsDescontosCabecalho, RecusaCabecalhoEmEdicaoEAbreANota) {
  TOP(10, QStringLiteral("P"));
  Parceiro(1);
  Produto(1);
  Nota(100, 10, QStringLiteral("P"), {{"VLRNOTA", 1000.0}});
  Item(100, 1, 1, 10, 100);
  auto f = Cria('P');
  f->AbrirNota(100, QLatin1Char('P'));
  // An edit in progress on the header is enough for the refusal; cancelling it clears the way for
  // the second click.
  f->queTGFCAB->Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popDescGrandeCargaClick(); }),
            QStringLiteral("Confirme o Cabeçalho da nota primeiro."));
  f->queTGFCAB->Cancel();
  QString titulo;
  // Runs in place of the modal loop, after the note is loaded, and reads the title to prove which
  // note was passed on. Rejected closes the dialog without confirming; had it never opened, titulo
  // would stay empty.
  TfrmDescGrandeCarga::ExecutaModal = [&](QDialog& d) {
    titulo = static_cast<TfrmDescGrandeCarga&>(d).lblTitulo->text();
    return int(QDialog::Rejected);
  };
  f->popDescGrandeCargaClick();
  EXPECT_EQ(titulo, QStringLiteral("Pedido/Nota de Número Único 100"));
}

DV_DB_TEST_SUITE(HeaderDialogsDescontosCabecalho);

}  // namespace descontos_dialogo_test
