// The movement window's title dialogs: the instalment rows without
// widgets (values, rests, dates, interest kinds, parts), the "Parcelamento"
// dialog's checks and preferences, the split written from the window and
// refused for titles it may not touch, and two workstations splitting the
// same title at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "base/TovQuery.h"
#include "base/frmFiltros.h"
#include "base/frmPesq.h"
#include "base/security/senha.h"
#include "finance/titles/frmMovFinFilho.h"
#include "base/forms/dmCamposAdicionais.h"
#include "finance/titles/filAprovReprov.h"
#include "finance/titles/filCamposAdicAltSel.h"
#include "finance/titles/filDescFinanc.h"
#include "finance/titles/frmCorrespondenteBancario.h"
#include "finance/titles/frmCotMoedas.h"
#include "finance/titles/frmMovFinRateio.h"
#include "finance/titles/frmParcelar.h"
#include "finance/titles/parcelar.h"
#include "finance/titles/rateioParceiros.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace {

using num::Decimal;
using parcelar::TLinha;
using parcelar::TOpcoes;
using parcelar::TTitulo;

// The result is dereferenced at once, so the text must be one that Decimal accepts. Amounts are
// written here with a point ("39.99"), while the texts typed into the dialogs' fields use a comma.
Decimal DecP(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }
QDate DataP(const char* t) { return QDate::fromString(QString::fromLatin1(t), Qt::ISODate); }

// Sets the amount and the two dates and leaves the other fields at their defaults. With the
// default due date of 10 January, monthly instalments fall on 10 February, 10 March and so on.
TTitulo TituloP(const char* valor, const char* venc = "2026-01-10") {
  TTitulo t;
  t.ValorMaisJuros = DecP(valor);
  t.DtVenc = DataP(venc);
  t.DtNeg = DataP("2026-01-02");
  return t;
}

// Values are compared as texts of two places, so a cent in the wrong instalment shows up in the
// list.
QStringList ValoresP(const QList<TLinha>& l) {
  QStringList s;
  for (const TLinha& x : l) s << x.VlrDesdob.Texto(2);
  return s;
}
QStringList VencimentosP(const QList<TLinha>& l) {
  QStringList s;
  for (const TLinha& x : l) s << x.DtVenc.toString(Qt::ISODate);
  return s;
}

// Each case runs with no interest or fine, so the rows show the bare division and the calendar
// steps. The rounding rest goes to the last row: 200 in 3 gives 66.67 twice and then 66.66. A day
// cut in a short month comes back in a longer one: from 31 January the dues are 28 February and
// then 31 March.
TEST(FinanceTitleDialogsParcelas, ValoresEDatas) {
  const struct {
    const char* nome;
    int tipo, parcelas;
    const char* valor;
    const char* venc;
    const char* frequencia;
    QStringList valores, vencimentos;
  } casos[] = {
      {"100 em 3 sem juro", parcelar::JuroSimples, 3, "100", "2026-01-10", "Mensal", {"33.33", "33.33", "33.34"},
       {"2026-02-10", "2026-03-10", "2026-04-10"}},
      {"200 em 3: o resto na última", parcelar::JuroCompostoFixas, 3, "200", "2026-01-10", "Mensal", {"66.67", "66.67", "66.66"},
       {"2026-02-10", "2026-03-10", "2026-04-10"}},
      {"31 de janeiro, ano comum", parcelar::JuroSimples, 4, "100", "2026-01-31", "Mensal", {"25.00", "25.00", "25.00", "25.00"},
       {"2026-02-28", "2026-03-31", "2026-04-30", "2026-05-31"}},
      {"31 de janeiro, ano bissexto", parcelar::JuroSimples, 2, "100", "2028-01-31", "Mensal", {"50.00", "50.00"},
       {"2028-02-29", "2028-03-31"}},
      // 2100 is no leap year: the day is cut to 28.
      {"29 de fevereiro de 2096 até 2100", parcelar::JuroSimples, 4, "100", "2096-02-29", "Anual", {"25.00", "25.00", "25.00", "25.00"},
       {"2097-02-28", "2098-02-28", "2099-02-28", "2100-02-28"}},
      {"quinzenal", parcelar::JuroSimples, 2, "10", "2026-01-10", "Quinzenal", {"5.00", "5.00"}, {"2026-01-25", "2026-02-09"}},
      {"duplicação", parcelar::Duplicacao, 3, "100", "2026-01-10", "Mensal", {"100.00", "100.00", "100.00"},
       {"2026-02-10", "2026-03-10", "2026-04-10"}},
  };
  for (const auto& c : casos) {
    TOpcoes o;
    o.Tipo = c.tipo;
    o.Parcelas = c.parcelas;
    o.Frequencia = QString::fromUtf8(c.frequencia);
    // The date passed last, 5 January, appears in none of the expected dues: with the default
    // options the dates count from the title's own due date.
    const QList<TLinha> l = parcelar::CalculaParcelas(o, TituloP(c.valor, c.venc), 0, DataP("2026-01-05"));
    EXPECT_EQ(ValoresP(l), c.valores) << c.nome;
    EXPECT_EQ(VencimentosP(l), c.vencimentos) << c.nome;
    Decimal soma;
    for (const TLinha& x : l) {
      soma += x.VlrDesdob;
      EXPECT_TRUE(x.VlrJuro.Zero() && x.VlrMulta.Zero()) << c.nome;
    }
    // Duplication repeats the whole value in every row, so three rows of 100.00 add up to 300.00
    // and the sum is not compared with the title.
    if (c.tipo != parcelar::Duplicacao) {
      EXPECT_EQ(soma, DecP(c.valor)) << c.nome;
    }
  }
}

// Parcelas counts the down payment: 3 with 30.00 down leaves 70.00 for two rows of 35.00.
TEST(FinanceTitleDialogsParcelas, Entrada) {
  TOpcoes o;
  o.Tipo = parcelar::JuroSimples;
  o.Parcelas = 3;
  o.ComEntrada = true;
  o.Entrada = DecP("30");
  QList<TLinha> l = parcelar::CalculaParcelas(o, TituloP("100"), 0, {});
  EXPECT_EQ(ValoresP(l), (QStringList{"30.00", "35.00", "35.00"}));
  // The down payment falls on the base date, its initial due date one step
  // later; the others one and two steps after the base.
  EXPECT_EQ(VencimentosP(l), (QStringList{"2026-01-10", "2026-02-10", "2026-03-10"}));
  EXPECT_EQ(l[0].DtVencInic, DataP("2026-02-10"));
  EXPECT_TRUE(l[0].Entrada);
  // A down payment of 0: no down-payment row, the first due on the base
  // date itself, and compound interest counts no period for it.
  o.Entrada = Decimal();
  // ComEntrada stays true from above while its value is now 0; this pair is what moves the first
  // due date to the base date.
  o.Tipo = parcelar::JuroComposto;
  o.Juro = DecP("1");
  l = parcelar::CalculaParcelas(o, TituloP("300"), 0, {});
  EXPECT_EQ(VencimentosP(l), (QStringList{"2026-01-10", "2026-02-10", "2026-03-10"}));
  EXPECT_FALSE(l[0].Entrada);
  EXPECT_EQ(l[0].VlrJuro.Texto(2), QStringLiteral("0.00"));
  // The share is 300 / 3 = 100.00. The first row counts no period and the second counts one, so 1
  // % gives 1.00 here.
  EXPECT_EQ(l[1].VlrJuro.Texto(2), QStringLiteral("1.00"));
  // With a down payment and one instalment left.
  o.Parcelas = 1;
  // The rule looks at ComEntrada and the count, not at the amount: Entrada is still 0 here and the
  // call is refused all the same.
  EXPECT_EQ(dvtest::MensagemDe([&] { parcelar::CalculaParcelas(o, TituloP("300"), 0, {}); }),
            QStringLiteral("Com entrada, o nro de parcelas deve ser maior que 1."));
}

// One options object is carried from block to block, so a setting stays in force until it is set
// again or the object is replaced; moving a block changes what it tests.
TEST(FinanceTitleDialogsParcelas, Juros) {
  TOpcoes o;
  o.Tipo = parcelar::JuroComposto;
  o.Parcelas = 3;
  o.Juro = DecP("1");
  QList<TLinha> l = parcelar::CalculaParcelas(o, TituloP("300"), 0, {});
  QStringList juros;
  for (const TLinha& x : l) juros << x.VlrJuro.Texto(2);
  // Each share of 100.00 is compounded over its own number of months: 1.00, then 100 x 1.01² - 100
  // = 2.01, then 3.03. By default the interest stays beside the value, so the shares remain
  // 100.00.
  EXPECT_EQ(juros, (QStringList{"1.00", "2.01", "3.03"}));
  EXPECT_EQ(ValoresP(l), (QStringList{"100.00", "100.00", "100.00"}));
  // The same interest added to the value.
  o.GravaJuros = parcelar::SomadoAoValor;
  l = parcelar::CalculaParcelas(o, TituloP("300"), 0, {});
  EXPECT_EQ(ValoresP(l), (QStringList{"101.00", "102.01", "103.03"}));
  // Interest added to the value is also kept in JuroEmbut, so the part of 103.03 that is interest
  // can still be told.
  EXPECT_EQ(l[2].JuroEmbut.Texto(2), QStringLiteral("3.03"));
  // The annuity: 1,000.00 at 2 % in 3 pays 346.75 a period (interest of
  // 13.42 over the share of 333.33; the last share 333.34); paid at the
  // start of each period it is 339.96.
  o.Tipo = parcelar::JuroCompostoFixas;
  o.Juro = DecP("2");
  o.GravaJuros = parcelar::SeparadoDoValor;
  l = parcelar::CalculaParcelas(o, TituloP("1000"), 0, {});
  EXPECT_EQ(ValoresP(l), (QStringList{"333.33", "333.33", "333.34"}));
  EXPECT_EQ(l[0].VlrJuro.Texto(2), QStringLiteral("13.42"));
  // The payment is the same in every period, so the interest is what remains of it after the
  // share: 346.75 - 333.33 = 13.42 in the first row and 346.75 - 333.34 = 13.41 in the last.
  EXPECT_EQ(l[2].VlrJuro.Texto(2), QStringLiteral("13.41"));
  o.GravaJuros = parcelar::SomadoAoValor;
  l = parcelar::CalculaParcelas(o, TituloP("1000"), 0, {});
  EXPECT_EQ(l[0].VlrDesdob.Texto(2), QStringLiteral("346.75"));
  o.ComEntrada = true;  // ticked with no value: payments at the start
  l = parcelar::CalculaParcelas(o, TituloP("1000"), 0, {});
  // Paid one period earlier, the same annuity is divided by 1.02: 346.7547 / 1.02 = 339.96.
  EXPECT_EQ(l[0].VlrDesdob.Texto(2), QStringLiteral("339.96"));
  // Simple interest and a fine kept apart.
  o = TOpcoes();
  o.Tipo = parcelar::JuroSimples;
  o.Parcelas = 2;
  o.Juro = DecP("1.5");
  o.Multa = DecP("2");
  l = parcelar::CalculaParcelas(o, TituloP("200"), 0, {});
  // The second row bears the same 1.50 as one month of 1.5 % on 100.00, since simple interest here
  // does not grow with the row's number. The fine of 2 % is likewise taken on the row's share.
  EXPECT_EQ(l[1].VlrJuro.Texto(2), QStringLiteral("1.50"));
  EXPECT_EQ(l[1].VlrMulta.Texto(2), QStringLiteral("2.00"));
  // The routines to four places.
  EXPECT_EQ(parcelar::ValorComJuroSimples(DecP("33.33"), DecP("1.5")).Texto(4), QStringLiteral("33.8300"));
  // The flag takes one period off the count: 2 periods at 3 % give 100 x 1.03 = 103 and not
  // 106.09. Potencia below follows the same rule, so 3 with the flag gives 2² = 4.
  EXPECT_EQ(parcelar::ValorComJuroComposto(2, true, DecP("100"), DecP("3")).Texto(4), QStringLiteral("103.0000"));
  EXPECT_DOUBLE_EQ(parcelar::Potencia(0, false, 2.0), 1.0);
  EXPECT_DOUBLE_EQ(parcelar::Potencia(3, true, 2.0), 4.0);
}

// The first row gets part "1"; row n after it gets the greatest part plus n. With 3 as the
// greatest, rows 2 and 3 become 5 and 6, so one number is left out between the old parts and the
// new ones.
TEST(FinanceTitleDialogsParcelas, PartesDaNota) {
  TOpcoes o;
  o.Parcelas = 3;
  QStringList partes;
  for (const TLinha& x : parcelar::CalculaParcelas(o, TituloP("90"), 3, {})) partes << x.Desdobramento;
  EXPECT_EQ(partes, (QStringList{"1", "5", "6"}));
  // The greatest part is numeric: "10" follows "9", text parts are
  // ignored; the next part is 11, so a split in two numbers its new row 12.
  EXPECT_EQ(parcelar::MaiorDesdobramento({"9", "10", "AB", ""}), 10);
  o.Parcelas = 2;
  partes.clear();
  for (const TLinha& x : parcelar::CalculaParcelas(o, TituloP("90"), 10, {})) partes << x.Desdobramento;
  EXPECT_EQ(partes, (QStringList{"1", "12"}));
  // The limit applies to the part's number and not just to the count: two instalments after part
  // 98 would need 98 + 2 = 100. Below, 100 instalments with no earlier part reach the same number.
  EXPECT_EQ(dvtest::MensagemDe([&] { parcelar::CalculaParcelas(o, TituloP("90"), 98, {}); }),
            QStringLiteral("Desdobramento excede 99 parcelas."));
  o.Parcelas = 100;
  EXPECT_EQ(dvtest::MensagemDe([&] { parcelar::CalculaParcelas(o, TituloP("90"), 0, {}); }),
            QStringLiteral("Desdobramento excede 99 parcelas."));
}

// IncrementaMes changes its argument and also returns it, so both are checked. The day is cut to
// the end of the target month, with 2100 treated as a common year.
TEST(FinanceTitleDialogsParcelas, IncrementaMesEFrequencias) {
  TDateTime d = os::EncodeDate(2096, 2, 29);
  parcelar::IncrementaMes(d, 12);
  EXPECT_EQ(os::ToQDate(d), DataP("2097-02-28"));
  // Noon of 31 December 2099: the half day is there to show that the time is dropped.
  d = os::EncodeDate(2099, 12, 31) + 0.5;
  EXPECT_EQ(os::ToQDate(parcelar::IncrementaMes(d, 2)), DataP("2100-02-28"));
  EXPECT_DOUBLE_EQ(d, os::EncodeDate(2100, 2, 28));  // stored back, time dropped
  const TDateTime base = os::EncodeDate(2026, 1, 31);
  // One step from 31 January for each frequency. "30/60/90/120..." adds 30 days and lands on 2
  // March, while the kinds counted in months keep day 31 or the month's last day. "Personalizada"
  // takes its days from the last argument, 5, and an unknown text steps one day.
  const struct {
    const char* f;
    const char* esperado;
  } casos[] = {{"Diária", "2026-02-01"},     {"Semanal", "2026-02-07"},      {"Dezena", "2026-02-10"},
               {"30/60/90/120...", "2026-03-02"}, {"Bimestral", "2026-03-31"}, {"Trimestral", "2026-04-30"},
               {"Semestral", "2026-07-31"},  {"Personalizada", "2026-02-05"}, {"outra", "2026-02-01"}};
  for (const auto& c : casos)
    EXPECT_EQ(os::ToQDate(parcelar::ProximoVencimento(base, QString::fromUtf8(c.f), 5)), DataP(c.esperado)) << c.f;
  EXPECT_TRUE(parcelar::FrequenciaMensal(QStringLiteral("Quadrimestral")));
  // This frequency is a count of days, so it is not among the monthly ones although its step is
  // close to a month.
  EXPECT_FALSE(parcelar::FrequenciaMensal(QStringLiteral("30/60/90/120...")));
}

// ---- the dialog and the window -------------------------------------------------------------

class FinanceTitleDialogs : public DmTSITest {
 protected:
  // Titulo writes partner 5, operation 100 and the time 2020-01-01 into its rows, so these values
  // must stay equal to the ones there. The FinMov preference is stored before any test opens the
  // movement window.
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (5, 'CLIENTE', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, VALNUM) VALUES (100, '2020-01-01 00:00:00', 'I', 'FIN', 'N')");
    dm->SalvarConfiguracao(0, QStringLiteral("FinMov"), {QStringLiteral("TipoVencto=3")});
  }
  // The dialog hooks are static and outlive a test, and several of the lambdas put there capture
  // the test's locals by reference. Putting the real exec back keeps a later test from calling one
  // whose locals are gone. A new hook replaced in a test needs its line here. The windows are
  // released before the base class takes down what it set up.
  void TearDown() override {
    TfrmParcelar::ExecutaModal = [](TfrmParcelar& d) { return d.exec(); };
    TdlgDescFinanc::ExecutaModal = [](TdlgDescFinanc& d) { return d.exec(); };
    TdlgDescFinanc::ExecutaPesquisa = [](TfrmPesq& p) { return p.exec(); };
    TfrmCotMoedas::ExecutaModal = [](TfrmCotMoedas& d) { return d.exec(); };
    TfrmCorrespondenteBancario::ExecutaModal = [](TfrmCorrespondenteBancario& d) { return d.exec(); };
    TdlgAprovReprov::ExecutaModal = [](TdlgAprovReprov& d) { return d.exec(); };
    TfilCamposAdicAltSel::ExecutaModal = [](TfilCamposAdicAltSel& d) { return d.exec(); };
    TfrmMovFinRateioUnico::ExecutaModal = [](TfrmMovFinRateioUnico& j) { return j.Dialogo->exec(); };
    rateio.reset();
    janela.reset();
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
  QVariant Valor(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)); }
  // Inserts an open receivable of 100.00 for partner 5, due 10 March 2026. extras and valores are
  // further column names and their values; both begin with a comma and must match in number.
  // DTALTER is fixed at 1 March, 08:00, so a test can give the row a later time to act as another
  // user's change.
  void Titulo(qint64 nuFin, const char* extras = "", const char* valores = "", const char* origem = "F") {
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, ORIGEM, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
                        " CODTIPOPER, DHTIPOPER, DTALTER, HISTORICO%2) VALUES (%1, 1, 1, 'N', '%4', 5, '2026-03-01', '2026-03-10',"
                        " '2026-03-01 00:00:00', 100, 100, '2020-01-01 00:00:00', '2026-03-01 08:00:00', 'ALUGUEL'%3)")
             .arg(nuFin)
             .arg(QString::fromUtf8(extras), QString::fromUtf8(valores), QLatin1String(origem)));
  }
  // Opens a new movement window and stands on the given title. Pending and written-off titles are
  // both ticked and the end date is cleared, so a written-off title is found too. The window
  // replaces the one before it: a reference from an earlier call is no longer valid after this
  // one.
  TfrmMovFinFilho& Abre(qint64 nuFin) {
    janela = std::make_unique<TfrmMovFin>();
    TfrmMovFinFilho& j = *janela->Filho;
    j.calInicio->setText(QStringLiteral("01/01/2026"));
    j.calTermino->clear();
    j.chkPendentes->setChecked(true);
    j.chkBaixados->setChecked(true);
    j.btnAplicarClick();
    EXPECT_TRUE(j.dsetSingle->Locate(QStringLiteral("NUFIN"), {nuFin}));
    return j;
  }
  // Turns each row into its fields joined by '|', in the query's order, so a query of several rows
  // needs an ORDER BY to be comparable. Fields come as AsString gives them: decimals with a comma,
  // dates as 10/04/2026 and a null as empty text, as in "-1|5|100|".
  QStringList Linhas(const char* sql) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = {QString::fromUtf8(sql)};
    q.Open();
    QStringList s;
    for (; !q.Eof(); q.Next()) {
      QStringList c;
      for (int k = 0; k < q.FieldCount(); ++k) c << q.Fields(k).AsString();
      s << c.join(QLatin1Char('|'));
    }
    return s;
  }
  // A payable of 100.00 (1) passed on to partners 5 (60.00, title 2) and 8
  // (40.00, title 3) in group 7; partner 9 is inactive.
  void Grupo() {
    // Partner 5 comes from SetUp, so just 8 and 9 are added here.
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (8, 'SOCIO', 'S')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (9, 'INATIVO', 'N')");
    Titulo(1);
    Titulo(2);
    Titulo(3);
    // Titulo makes receivables; title 1 becomes the payable through RECDESP -1, which its row in
    // TGFRAP repeats.
    Exec("UPDATE TGFFIN SET RECDESP = -1 WHERE NUFIN = 1");
    Exec("UPDATE TGFFIN SET VLRDESDOB = 60 WHERE NUFIN = 2");
    Exec("UPDATE TGFFIN SET VLRDESDOB = 40, CODPARC = 8 WHERE NUFIN = 3");
    Exec("INSERT INTO TGFRAP (NURATEIO, NUFIN, RECDESP, TIPO) VALUES (7, 1, -1, 'R')");
    Exec("INSERT INTO TGFRAP (NURATEIO, NUFIN, RECDESP, TIPO) VALUES (7, 2, 1, 'R')");
    Exec("INSERT INTO TGFRAP (NURATEIO, NUFIN, RECDESP, TIPO) VALUES (7, 3, 1, 'R')");
  }
  // Saves the user's FinMoR preference before the window is made, then lists. Pass false to keep
  // the preferences as the test left them, which is how the tests look at what an earlier window
  // stored.
  TfrmMovFinRateio& AbreRateio(bool semPeriodo = true) {
    if (semPeriodo) dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FinMoR"), {QStringLiteral("TipoVencto=3")});
    rateio = std::make_unique<TfrmMovFinRateio>();
    rateio->resize(1000, 620);
    rateio->btnAplicar->click();
    return *rateio;
  }
  // Sets a receivable's value (located by its NUFIN) and posts it.
  void Valor(TfrmMovFinRateio& j, qint64 nuFin, double v) {
    // A failed ASSERT leaves just this helper; the test goes on with the value unchanged.
    ASSERT_TRUE(j.queReceitas->Locate(QStringLiteral("NUFIN"), {nuFin}));
    j.queReceitas->Edit();
    j.queReceitas->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(v);
    j.queReceitas->Post();
  }
  std::unique_ptr<TfrmMovFin> janela;
  std::unique_ptr<TfrmMovFinRateio> rateio;
};

// Walks one dialog through its defaults, the effects of its controls and the checks of its OK
// button, then opens a second one to see the choices again. The steps build on each other:
// duplication chosen for the greyed rates is still chosen when the origin is checked.
TEST_P(FinanceTitleDialogs, DialogoParcelar) {
  TfrmParcelar d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Parcelamento"));
  EXPECT_EQ(d.radTipo->ItemIndex(), 2);
  EXPECT_EQ(d.spiParcelas->value(), 2);
  EXPECT_EQ(d.comFrequencia->currentText(), QStringLiteral("Mensal"));
  EXPECT_TRUE(d.chkCopiarRateio->isHidden());
  EXPECT_TRUE(d.spiDias->isHidden());
  // A count put to 0 comes back to 1 with its message.
  d.spiParcelas->setValue(0);
  // The message is shown by the change of the value itself, before any OK, and script keeps it as
  // the last one shown.
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Número de parcelas não pode ser inferior a 1!"));
  EXPECT_EQ(d.spiParcelas->value(), 1);
  d.comFrequencia->setCurrentText(QStringLiteral("Personalizada"));
  EXPECT_FALSE(d.spiDias->isHidden());
  // Duplication greys the rates and writes nothing apart.
  d.calJuro->setText(QStringLiteral("2,5"));
  d.radTipo->SetItemIndex(parcelar::Duplicacao);
  EXPECT_FALSE(d.calJuro->isEnabled());
  // The 2,5 typed before is cleared as well as locked, so a rate from another kind cannot reach a
  // duplication.
  EXPECT_EQ(d.calJuro->text(), QStringLiteral("0"));
  EXPECT_EQ(d.radJuros->ItemIndex(), parcelar::SomadoAoValor);
  EXPECT_FALSE(d.radMulta->isEnabled());
  // The OK checks in their order.
  d.radVencto->SetItemIndex(3);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Você não informou a data base de vencimento."));
  // From here each step satisfies the check that has just refused, so the next message shows which
  // check follows it.
  d.calVencto->setText(QStringLiteral("15/03/2026"));
  d.chkEntrada->setChecked(true);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Com entrada, o nro de parcelas deve ser maior que 1."));
  d.spiParcelas->setValue(3);
  d.Origem = QStringLiteral("E");
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Só é permitido duplicar título com origem no financeiro."));
  d.Origem = QStringLiteral("F");
  d.ValorParcelar = DecP("100");
  d.calEntrada->setText(QStringLiteral("100,01"));
  // One cent above the value is refused and exactly 100,00 is accepted below, so the limit itself
  // is allowed.
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }),
            QStringLiteral("O valor da entrada do parcelamento não pode ser maior que o valor que deseja parcelar."));
  d.calEntrada->setText(QStringLiteral("100,00"));
  // MensagemDe gives empty text when nothing was raised, which here means that OK went through.
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QString());
  EXPECT_EQ(d.result(), ui::mrOk);
  // The choices are kept for the user and come back.
  TfrmParcelar outro;
  EXPECT_EQ(outro.radTipo->ItemIndex(), parcelar::Duplicacao);
  EXPECT_EQ(outro.spiParcelas->value(), 3);
  EXPECT_EQ(outro.comFrequencia->currentText(), QStringLiteral("Personalizada"));
  EXPECT_EQ(outro.radVencto->ItemIndex(), 3);
  EXPECT_EQ(outro.calVencto->text(), QStringLiteral("15/03/2026"));
  QString letra;
  outro.BaseVencimento(letra);
  // The letter comes back through the argument; "U" goes with item 3 of radVencto, the base date
  // typed by the user.
  EXPECT_EQ(letra, QStringLiteral("U"));
}

// Splits a title from the window's own menu action. The hook plays the user: it sets the dialog's
// controls, presses OK and returns the dialog's result, and the expectations inside it see the
// dialog as the window prepared it.
TEST_P(FinanceTitleDialogs, ParcelaDaJanela) {
  Titulo(1, ", VLRJUROEMBUT, RATEADO", ", 1.00, 'S'");
  Exec("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, PERCRATEIO) VALUES ('F', 1, 10, 20, 100)");
  TfrmMovFinFilho& j = Abre(1);
  TfrmParcelar::ExecutaModal = [](TfrmParcelar& d) {
    EXPECT_FALSE(d.chkCopiarRateio->isHidden());
    EXPECT_EQ(d.ValorParcelar, DecP("100"));
    d.radTipo->SetItemIndex(parcelar::JuroSimples);
    d.spiParcelas->setValue(3);
    d.calJuro->setText(QStringLiteral("0"));
    d.chkHistorico->setChecked(true);
    d.chkCopiarRateio->setChecked(true);
    // Item 0 counts from the title's own due date, 10 March, which puts the first instalment on 10
    // April.
    d.radVencto->SetItemIndex(0);
    dvtest::Foto(d, "parcelamento.png");
    d.btnOKClick();
    return d.result();
  };
  j.popParcelamentoClick();
  // The interest already embedded in the title is divided like its value, with the rest in the
  // last row: 1.00 gives 0,33, 0,33 and 0,34. The history gets "Par. n/3" at its end.
  EXPECT_EQ(Linhas("SELECT VLRDESDOB, DESDOBRAMENTO, DTVENC, HISTORICO, VLRJUROEMBUT, RATEADO FROM TGFFIN ORDER BY DTVENC"),
            (QStringList{"33,33|1|10/04/2026|ALUGUEL Par. 1/3|0,33|S", "33,33|2|10/05/2026|ALUGUEL Par. 2/3|0,33|S",
                         "33,34|3|10/06/2026|ALUGUEL Par. 3/3|0,34|S"}))
      << Linhas("SELECT VLRDESDOB, DESDOBRAMENTO, DTVENC, HISTORICO, VLRJUROEMBUT, RATEADO FROM TGFFIN ORDER BY DTVENC")
             .join(QLatin1Char('\n'))
             .toStdString();
  // The title had one apportionment row of 100 %; copied to every instalment, there are three.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFRAT WHERE PERCRATEIO = 100").toInt(), 3);
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT NUFIN) FROM TGFFIN").toInt(), 3);
  // The list came back on the title.
  EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("NUFIN")).AsInteger(), 1);
}

// Covers refusals at three moments: before the dialog opens, at the dialog's OK, and at the
// writing when the title has changed since it was listed. The stored titles are compared with a
// copy taken at the start.
TEST_P(FinanceTitleDialogs, ParcelamentoRecusado) {
  Titulo(1, ", DHBAIXA", ", '2026-03-05 10:00:00'");
  Titulo(2, ", NURENEG", ", 7");
  Titulo(3);
  // The commission's NUFINORIG points to title 3, which is what ties it to that title.
  Exec("INSERT INTO TGFCOM (NUFIN, NUFINORIG, NUNOTAORIG, VLRCOM) VALUES (90, 3, 0, 1)");
  Titulo(4, "", "", "E");
  const struct {
    qint64 nuFin;
    const char* mensagem;
  } casos[] = {{1, "Este lançamento já foi baixado.\nNão pode ser parcelado."},
               {2, "Este lançamento foi renegociado.\nNão pode ser parcelado."},
               {3, "Não pode Parcelar este título porque existe comissão com origem no financeiro."}};
  // Counts how often the dialog opens; 0 after the three cases shows that the user is stopped
  // before choosing anything.
  int dialogos = 0;
  TfrmParcelar::ExecutaModal = [&dialogos](TfrmParcelar&) {
    ++dialogos;
    return int(ui::mrCancel);
  };
  const QStringList antes = Linhas("SELECT NUFIN, VLRDESDOB, DESDOBRAMENTO, DTVENC FROM TGFFIN ORDER BY NUFIN");
  for (const auto& c : casos) {
    TfrmMovFinFilho& j = Abre(c.nuFin);
    EXPECT_EQ(dvtest::MensagemDe([&] { j.popParcelamentoClick(); }), QString::fromUtf8(c.mensagem)) << c.nuFin;
  }
  EXPECT_EQ(dialogos, 0);
  // A note's title may not be duplicated: the dialog refuses and stays.
  TfrmMovFinFilho& j = Abre(4);
  QString recusa;
  TfrmParcelar::ExecutaModal = [&recusa](TfrmParcelar& d) {
    d.radTipo->SetItemIndex(parcelar::Duplicacao);
    // The message is caught inside the hook because OK is pressed there, while the dialog is still
    // open; the hook then leaves as if cancelled.
    recusa = dvtest::MensagemDe([&] { d.btnOKClick(); });
    return int(ui::mrCancel);
  };
  j.popParcelamentoClick();
  EXPECT_EQ(recusa, QStringLiteral("Só é permitido duplicar título com origem no financeiro."));
  EXPECT_EQ(Linhas("SELECT NUFIN, VLRDESDOB, DESDOBRAMENTO, DTVENC FROM TGFFIN ORDER BY NUFIN"), antes);
  // A title changed by another user after it was listed.
  TfrmMovFinFilho& k = Abre(3);
  Exec("DELETE FROM TGFCOM");
  // The commission had to go first, or it would refuse the split before the comparison. The later
  // DTALTER, 2 March in place of 1 March, then differs from the one the window listed.
  Exec("UPDATE TGFFIN SET VLRDESDOB = 90, DTALTER = '2026-03-02 08:00:00' WHERE NUFIN = 3");
  TfrmParcelar::ExecutaModal = [](TfrmParcelar& d) {
    d.spiParcelas->setValue(2);
    return int(ui::mrOk);
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { k.popParcelamentoClick(); }),
            QStringLiteral("Não é possível editar pois outro usuário já alterou o registro."));
  // Two texts reach the user: the reason as the raised message, and this one shown by the window.
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Não foi possível efetuar o parcelamento do Título."));
  // Title 3 is still one row, so the four titles made above are all there is.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 4);
}

TEST_P(FinanceTitleDialogs, DuplicacaoEPartesDaNota) {
  Titulo(1);
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, VLRNOTA, DTNEG, STATUSNOTA, NUMNOTA)"
       " VALUES (50, 1, 100, '2020-01-01 00:00:00', 'V', 5, 300, '2026-03-01', 'L', 9)");
  // Titles 2, 3 and 4 get parts 1, 2 and 3 of note 50. The temporary byte array lives until the
  // end of this statement, so its constData stays valid during the call.
  for (int i = 2; i <= 4; ++i) Titulo(i, ", NUNOTA, DESDOBRAMENTO", QStringLiteral(", 50, '%1'").arg(i - 1).toUtf8().constData());
  TfrmParcelar::ExecutaModal = [](TfrmParcelar& d) {
    d.radTipo->SetItemIndex(parcelar::Duplicacao);
    d.spiParcelas->setValue(3);
    d.chkHistorico->setChecked(false);
    d.btnOKClick();
    return d.result();
  };
  Abre(1).popParcelamentoClick();
  // Three rows of 100 and none due on 10 March: the title becomes the first copy and is not left
  // beside the three. The titles of note 50 are kept out by NUNOTA IS NULL.
  EXPECT_EQ(Linhas("SELECT VLRDESDOB, DTVENC FROM TGFFIN WHERE NUNOTA IS NULL ORDER BY DTVENC"),
            (QStringList{"100|10/04/2026", "100|10/05/2026", "100|10/06/2026"}));
  // A note's title: parts after the note's greatest.
  TfrmParcelar::ExecutaModal = [](TfrmParcelar& d) {
    // The dialog opens with the choices stored by the split before, so the kind has to be set back
    // from duplication.
    d.radTipo->SetItemIndex(parcelar::JuroSimples);
    d.spiParcelas->setValue(3);
    d.btnOKClick();
    return d.result();
  };
  Abre(3).popParcelamentoClick();
  // Title 3 had part 2. The untouched parts 1 and 3 come first, due in March, then the split's
  // rows with 1, 5 and 6: the first gets "1" and the others follow the note's greatest part, 3.
  EXPECT_EQ(Linhas("SELECT DESDOBRAMENTO FROM TGFFIN WHERE NUNOTA = 50 ORDER BY DTVENC, DESDOBRAMENTO"),
            (QStringList{"1", "3", "1", "5", "6"}));
}

// The discounts agreed with the partner are proposed when the title has none yet, and the user
// says how much of each is applied. The contracted and the applied amounts are kept apart
// throughout.
TEST_P(FinanceTitleDialogs, DescontosPropostosUmaVez) {
  Exec("INSERT INTO TGFDFI (CODDESC, DESCRDESC) VALUES (1, 'VOLUME')");
  Exec("INSERT INTO TGFDFI (CODDESC, DESCRDESC) VALUES (2, 'VERBA')");
  Exec("INSERT INTO TGFDFI (CODDESC, DESCRDESC) VALUES (3, 'ANIVERSARIO')");
  // Kind 1: 2 %, in two periods (the later one, 3 %, wins); kind 2: 500.00
  // for the year, 350.00 of it used by title 9.
  Exec("INSERT INTO TGFDFP (CODPARC, CODDESC, DTINICIO, DTFIM, PERCDESC, VLRDESC) VALUES (5, 1, '2026-01-01', '2026-12-31', 2, 0)");
  Exec("INSERT INTO TGFDFP (CODPARC, CODDESC, DTINICIO, DTFIM, PERCDESC, VLRDESC) VALUES (5, 1, '2026-02-01', '2026-03-31', 3, 0)");
  Exec("INSERT INTO TGFDFP (CODPARC, CODDESC, DTINICIO, DTFIM, PERCDESC, VLRDESC) VALUES (5, 2, '2025-12-31', '2026-12-31', 0, 500)");
  Titulo(1, "", "");
  Exec("UPDATE TGFFIN SET VLRDESDOB = 1000 WHERE NUFIN = 1");
  Titulo(9);
  Exec("INSERT INTO TGFDFA (NUFIN, CODDESC, VLRDESCCONTRATADO, VLRDESC) VALUES (9, 2, 500, 350)");
  const auto p = descontosFinanceiros::Propostas(dm->dba, 1, DecP("1000"));
  // Kind 3 has no agreement with partner 5 and is left out. Kind 1 gives 3 % of 1000.00 = 30.00,
  // and kind 2 gives what title 9 has left of the yearly amount, 500.00 - 350.00 = 150.00.
  ASSERT_EQ(p.size(), 2);
  EXPECT_EQ(p[0].CodDesc, 1);
  EXPECT_EQ(p[0].Contratado.Texto(2), QStringLiteral("30.00"));
  EXPECT_EQ(p[1].Contratado.Texto(2), QStringLiteral("150.00"));
  // Only kind 1 at 2 %: 20.00 proposed, nothing applied.
  Exec("DELETE FROM TGFDFP WHERE DTINICIO <> '2026-01-01'");
  TdlgDescFinanc::ExecutaModal = [](TdlgDescFinanc& d) {
    EXPECT_EQ(d.queTGFDFA->RecordCount(), 1);
    EXPECT_EQ(d.queTGFDFA->FieldByName(QStringLiteral("VLRDESCCONTRATADO")).AsFloat(), 20.0);
    EXPECT_TRUE(d.queTGFDFA->FieldByName(QStringLiteral("VLRDESC")).IsNull());
    // 1000.00 less the 20.00 contracted gives 980,00; the applied total stays whole because
    // VLRDESC is still null. After 15.00 is applied it falls to 985,00, and 5,00 remains between
    // the two.
    EXPECT_EQ(d.edtDesdobContratado->text(), QStringLiteral("980,00"));
    EXPECT_EQ(d.edtDesdobAplicado->text(), QStringLiteral("1.000,00"));
    dvtest::Foto(d, "descontos-financeiro.png");
    // Proposed by the system: the order stays.
    EXPECT_EQ(dvtest::MensagemDe([&] { d.OrdenaPor(QStringLiteral("CODDESC")); }),
              QStringLiteral("A ordenação não está permitida porque já houve alteração dos dados pelo Sistema!"));
    d.queTGFDFA->Edit();
    d.queTGFDFA->FieldByName(QStringLiteral("VLRDESC")).SetValue(15.0);
    d.queTGFDFA->Post();
    EXPECT_EQ(d.edtDesdobAplicado->text(), QStringLiteral("985,00"));
    EXPECT_EQ(d.queTGFDFA->FieldByName(QStringLiteral("DifDescCDescAp")).AsFloat(), 5.0);
    EXPECT_EQ(d.lblTotaisDFA->text(),
              QStringLiteral("Desc. Contratado: 20,00     Desc. Aplicado: 15,00     Desc. Contr. - Desc. Aplic.: 5,00"));
    d.btnOKClick();
    return d.result();
  };
  TdlgDescFinanc d;
  EXPECT_TRUE(d.AplicaDescontos(nullptr, 1, 5, true, DecP("1000"), DataP("2026-03-01"), 1));
  EXPECT_EQ(Linhas("SELECT CODDESC, VLRDESCCONTRATADO, VLRDESC FROM TGFDFA WHERE NUFIN = 1"), QStringList{"1|20|15"});
  // The applied 15.00 goes to the title's own VLRDESC as well as to the row in TGFDFA.
  EXPECT_EQ(Valor("SELECT VLRDESC FROM TGFFIN WHERE NUFIN = 1").toDouble(), 15.0);
  // Opened again: the proposal is not made a second time.
  TdlgDescFinanc::ExecutaModal = [](TdlgDescFinanc& d) {
    EXPECT_EQ(d.queTGFDFA->RecordCount(), 1);
    EXPECT_FALSE(d.AlteradoPeloSistema);
    return int(ui::mrCancel);
  };
  TdlgDescFinanc e;
  // The call returns true after an OK and false after a cancel.
  EXPECT_FALSE(e.AplicaDescontos(nullptr, 1, 5, true, DecP("1000"), DataP("2026-03-01"), 1));
}

// The same dialog opened by the window's menu action: 2 % of 100.00 proposes 2.00, and 2.00 is
// applied.
TEST_P(FinanceTitleDialogs, DescontosDaJanela) {
  Exec("INSERT INTO TGFDFI (CODDESC, DESCRDESC) VALUES (1, 'VOLUME')");
  Exec("INSERT INTO TGFDFP (CODPARC, CODDESC, DTINICIO, DTFIM, PERCDESC, VLRDESC) VALUES (5, 1, '2026-01-01', '2026-12-31', 2, 0)");
  Titulo(1);
  TfrmMovFinFilho& j = Abre(1);
  TdlgDescFinanc::ExecutaModal = [](TdlgDescFinanc& d) {
    d.queTGFDFA->Edit();
    d.queTGFDFA->FieldByName(QStringLiteral("VLRDESC")).SetValue(2.0);
    d.btnOKClick();
    return d.result();
  };
  j.popDescontosClick();
  EXPECT_EQ(Valor("SELECT VLRDESC FROM TGFFIN WHERE NUFIN = 1").toDouble(), 2.0);
  EXPECT_EQ(Linhas("SELECT CODDESC, VLRDESCCONTRATADO, VLRDESC FROM TGFDFA WHERE NUFIN = 1"), QStringList{"1|2|2"});
  EXPECT_FALSE(dm->dba.InTransaction());
  // The window's list shows the new discount without being opened again.
  EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("VLRDESC")).AsFloat(), 2.0);
}

// Divides a title's discount over the partner's notes. The same dialog is run with a plain cancel,
// with a row written meanwhile by another connection, and on a written-off title. What remains in
// TGFDFN after each cancel tells the dialog's rows from the others'.
TEST_P(FinanceTitleDialogs, DescontosNasNotas) {
  Exec("INSERT INTO TGFDFI (CODDESC, DESCRDESC) VALUES (1, 'VOLUME')");
  Titulo(1);
  Titulo(2);
  Exec("UPDATE TGFFIN SET DHBAIXA = '2026-03-05 10:00:00' WHERE NUFIN = 2");
  // The title's own discount of kind 1 is 100.00; the notes' rows of that kind have to add up to
  // it before OK is accepted.
  Exec("INSERT INTO TGFDFA (NUFIN, CODDESC, VLRDESCCONTRATADO, VLRDESC) VALUES (1, 1, 100, 100)");
  for (int n : {70, 71})
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, VLRNOTA, DTNEG, STATUSNOTA,"
                        " NUMNOTA) VALUES (%1, 1, 100, '2020-01-01 00:00:00', 'V', 5, 500, '2026-02-0%2', 'L', %1)")
             .arg(n)
             .arg(n - 69));
  Exec("INSERT INTO TGFDFN (NUNOTA, NUFIN, CODDESC, VLRDESC) VALUES (70, 1, 1, 40)");
  // A second connection to the same database, used below as another workstation.
  auto outra = Outra();
  TdlgDescFinanc::ExecutaModal = [&](TdlgDescFinanc& d) {
    d.pgcPaginas->setCurrentIndex(1);
    d.btnAplicarClick();
    EXPECT_EQ(d.queNotas->RecordCount(), 2);
    // 40.00 on note 70 and 50.00 on note 71 against 100.00 on the title.
    d.queNotas->Last();
    d.queTGFDFN->Append();
    d.queTGFDFN->FieldByName(QStringLiteral("CODDESC")).SetValue(1);
    d.queTGFDFN->FieldByName(QStringLiteral("VLRDESC")).SetValue(50.0);
    d.queTGFDFN->Post();
    // The per-kind totals: 90.00 over the notes is 90 % of the title; the
    // current note's 50.00 is 10 % of its 500.00.
    EXPECT_EQ(d.queTotaisFinanc->RecordCount(), 1);
    EXPECT_EQ(d.queTotaisFinanc->FieldByName(QStringLiteral("VLRDESC")).AsFloat(), 90.0);
    EXPECT_EQ(d.queTotaisFinanc->FieldByName(QStringLiteral("PERCNUFIN")).AsFloat(), 90.0);
    EXPECT_EQ(d.queTotaisNotas->FieldByName(QStringLiteral("VLRDESC")).AsFloat(), 50.0);
    EXPECT_EQ(d.queTotaisNotas->FieldByName(QStringLiteral("PERCNOTA")).AsFloat(), 10.0);
    EXPECT_TRUE(d.NotasAlteradas);
    dvtest::Foto(d, "descontos-notas.png");
    // 40.00 + 50.00 = 90.00 against 100.00 on the title, so OK is refused with the kind's code.
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }),
              QStringLiteral("Código de Desconto: 1\n\rSoma dos descontos das notas é diferente do valor informado no financeiro."));
    d.btnCancelaClick();
    return d.result();
  };
  TdlgDescFinanc d;
  EXPECT_FALSE(d.AplicaDescontos(nullptr, 1, 5, true, DecP("100"), DataP("2026-03-01"), 1));
  // Cancel: the row typed here is gone, the note's earlier row stays.
  EXPECT_EQ(Linhas("SELECT NUNOTA, NUFIN, VLRDESC FROM TGFDFN ORDER BY NUNOTA, NUFIN"), QStringList{"70|1|40"});
  // A row another connection writes while the dialog is open stays after
  // a cancel (on the embedded engine, before the dialog's first change).
  TdlgDescFinanc::ExecutaModal = [&](TdlgDescFinanc& d) {
    d.pgcPaginas->setCurrentIndex(1);
    d.btnAplicarClick();
    // Written before the Append below, so that the two connections do not both have changes open
    // on the embedded engine.
    outra->ExecSQL(QStringLiteral("INSERT INTO TGFDFN (NUNOTA, NUFIN, CODDESC, VLRDESC) VALUES (71, 9, 1, 7)"));
    d.queNotas->Last();
    d.queTGFDFN->Append();
    d.queTGFDFN->FieldByName(QStringLiteral("CODDESC")).SetValue(1);
    d.queTGFDFN->FieldByName(QStringLiteral("VLRDESC")).SetValue(60.0);
    d.queTGFDFN->Post();
    // Another title's row on the note is not this dialog's.
    d.queTGFDFN->Locate(QStringLiteral("NUFIN"), {9});
    EXPECT_EQ(dvtest::MensagemDe([&] { d.queTGFDFN->Edit(); }),
              QStringLiteral("Alteração permitida somente para descontos do Título Principal!"));
    d.btnCancelaClick();
    return d.result();
  };
  TdlgDescFinanc e;
  e.AplicaDescontos(nullptr, 1, 5, true, DecP("100"), DataP("2026-03-01"), 1);
  // The 60.00 typed in the dialog is gone. Title 9's row on the same note stays, so the cancel
  // does not simply clear the note.
  EXPECT_EQ(Linhas("SELECT NUNOTA, NUFIN, VLRDESC FROM TGFDFN ORDER BY NUNOTA, NUFIN"), (QStringList{"70|1|40", "71|9|7"}));
  EXPECT_FALSE(dm->dba.InTransaction());
  // A written-off title: read only, OK off.
  db::Query titulo(nullptr, &dm->dba);
  titulo.SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = 2")};
  titulo.Open();
  TdlgDescFinanc::ExecutaModal = [](TdlgDescFinanc& d) {
    EXPECT_FALSE(d.btnOK->isEnabled());
    EXPECT_FALSE(d.Editavel);
    EXPECT_EQ(d.queTGFDFA->RecordCount(), 0);
    return int(ui::mrCancel);
  };
  TdlgDescFinanc f;
  // The open query takes the place of the nullptr of the other calls and gives the dialog the
  // title's row, with its DHBAIXA.
  f.AplicaDescontos(&titulo, 2, 5, true, DecP("100"), DataP("2026-03-01"), 1);
  // A kind on the title passes when the notes have no discounts at all, so dividing over notes is
  // optional. The reverse is refused: a kind found on the notes must also be on the title.
  EXPECT_NO_THROW(descontosFinanceiros::ConfereDescontosNotas({{1, DecP("10")}}, {}));
  EXPECT_EQ(dvtest::MensagemDe([&] { descontosFinanceiros::ConfereDescontosNotas({}, {{2, DecP("10")}}); }),
            QStringLiteral("Código de Desconto: 2\n\rEstá informado nas notas e não está informado no financeiro."));
}

TEST_P(FinanceTitleDialogs, DescontosOrdemEFiltro) {
  Exec("INSERT INTO TGFDFI (CODDESC, DESCRDESC) VALUES (1, 'VOLUME')");
  Exec("INSERT INTO TGFDFI (CODDESC, DESCRDESC) VALUES (2, 'ANIVERSARIO')");
  Titulo(1);
  Exec("INSERT INTO TGFDFA (NUFIN, CODDESC, VLRDESCCONTRATADO, VLRDESC) VALUES (1, 1, 10, 10)");
  Exec("INSERT INTO TGFDFA (NUFIN, CODDESC, VLRDESCCONTRATADO, VLRDESC) VALUES (1, 2, 5, 5)");
  // Reads the codes in the query's current order and leaves it past the last row, so a step that
  // needs a certain row has to position it again.
  auto codigos = [](TdlgDescFinanc& d) {
    QStringList c;
    for (d.queTGFDFA->First(); !d.queTGFDFA->Eof(); d.queTGFDFA->Next())
      c << d.queTGFDFA->FieldByName(QStringLiteral("CODDESC")).AsString();
    return c;
  };
  TdlgDescFinanc::ExecutaModal = [&](TdlgDescFinanc& d) {
    // ANIVERSARIO is code 2 and VOLUME is code 1, so the order by description is the reverse of
    // the order by code.
    EXPECT_EQ(codigos(d), (QStringList{"2", "1"}));  // by description
    // F7 and F6 move between the pages.
    d.popProximaPagina->trigger();
    EXPECT_EQ(d.pgcPaginas->currentIndex(), 1);
    d.popPaginaAnterior->trigger();
    EXPECT_EQ(d.pgcPaginas->currentIndex(), 0);
    // The kinds' search only for a new row.
    EXPECT_EQ(dvtest::MensagemDe([&] { d.PesquisaDesconto(); }),
              QStringLiteral("Pesquisa deste campo é permitida somente na Inclusão!"));
    // Replaced inside the other hook because the search opens while this dialog is running; it
    // picks kind 2 as the user would.
    TdlgDescFinanc::ExecutaPesquisa = [](TfrmPesq& p) {
      p.Lista()->Locate(QStringLiteral("CODDESC"), {2});
      return int(ui::mrOk);
    };
    d.queTGFDFA->Append();
    d.PesquisaDesconto();
    // The search fills both the code and its description in the new row. The Cancel that follows
    // leaves the list as it was before the ordering checks.
    EXPECT_EQ(d.queTGFDFA->FieldByName(QStringLiteral("CODDESC")).AsInteger(), 2);
    EXPECT_EQ(d.queTGFDFA->FieldByName(QStringLiteral("DESCRDESC")).AsString(), QStringLiteral("ANIVERSARIO"));
    d.queTGFDFA->Cancel();
    // The first call orders ascending; the same column again turns the order round, from 1, 2 to
    // 2, 1.
    d.OrdenaPor(QStringLiteral("CODDESC"));
    EXPECT_EQ(codigos(d), (QStringList{"1", "2"}));
    d.OrdenaPor(QStringLiteral("CODDESC"));
    EXPECT_EQ(codigos(d), (QStringList{"2", "1"}));
    for (const char* c : {"DifDescCDescAp", "OBSERVACAO"})
      EXPECT_EQ(dvtest::MensagemDe([&] { d.OrdenaPor(QLatin1String(c)); }), QStringLiteral("Impossível ordenar por este campo !"));
    d.queTGFDFA->Edit();
    // Three states refuse an ordering, each with its own text: a column that cannot be ordered, a
    // row in edit, and data the user has changed. The last holds even after the row is posted.
    EXPECT_EQ(dvtest::MensagemDe([&] { d.OrdenaPor(QStringLiteral("VLRDESC")); }),
              QStringLiteral("É proibido reordenar enquanto em edição!"));
    d.queTGFDFA->FieldByName(QStringLiteral("VLRDESC")).SetValue(4.0);
    d.queTGFDFA->Post();
    EXPECT_EQ(dvtest::MensagemDe([&] { d.OrdenaPor(QStringLiteral("VLRDESC")); }),
              QStringLiteral("A ordenação não está permitida porque já houve alteração dos dados pelo Usuário!"));
    return int(ui::mrCancel);
  };
  {
    TdlgDescFinanc d;
    d.AplicaDescontos(nullptr, 1, 5, true, DecP("100"), DataP("2026-03-01"), 1);
  }
  // The column is kept for every user; a stored text that is no column of
  // the dialog orders by the description.
  QStringList conf;
  dm->CarregarConfiguracao(0, TdlgDescFinanc::ChaveOrdem(), conf);
  EXPECT_TRUE(conf.contains(QStringLiteral("ORDEMDESC=CODDESC"))) << conf.join(QLatin1Char(',')).toStdString();
  // A dialog that is merely constructed has already read the stored column, so a temporary one is
  // enough to see it.
  EXPECT_EQ(TdlgDescFinanc().Ordem, QStringLiteral("CODDESC"));
  dm->SalvarConfiguracao(0, TdlgDescFinanc::ChaveOrdem(), {QStringLiteral("ORDEMDESC=VLRDESC; DELETE FROM TGFDFA")});
  EXPECT_EQ(TdlgDescFinanc().Ordem, QStringLiteral("DESCRDESC"));
  // The name is trimmed and put in capitals before it is compared, so spaces and case in a stored
  // text do not matter.
  EXPECT_EQ(descontosFinanceiros::ColunaOrdem(QStringLiteral(" vlrdesc ")), QStringLiteral("VLRDESC"));
  // The notes' saved filter of the user.
  const QString chave = QStringLiteral("ESFDFA%1").arg(dm->CodUsuLogado, 4, 10, QLatin1Char('0'));
  // Nothing in this test inserts this row: it is there because the dialog was opened above. The
  // key ends in the user's number filled to four digits, for example 0005 for user 5.
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOME FROM TSIIMP WHERE TIPO = '%1'").arg(chave)).toString(),
            QStringLiteral("Filtros p/ Seleção"));
  for (int n : {70, 71})
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, VLRNOTA, DTNEG, STATUSNOTA,"
                        " NUMNOTA) VALUES (%1, 1, 100, '2020-01-01 00:00:00', 'V', 5, 500, '2026-02-0%2', 'L', %1)")
             .arg(n)
             .arg(n - 69));
  // The filter is written in the form the saved filters use. Of notes 70 and 71 it lets through 71
  // alone, so the count of 1 below shows that it was applied.
  Exec(QStringLiteral("UPDATE TSIIMP SET FILTROS = '( :Nro. Nota: = 71)' WHERE TIPO = '%1'").arg(chave));
  TdlgDescFinanc::ExecutaModal = [this](TdlgDescFinanc& d) {
    EXPECT_TRUE(d.Filtros->TemFiltro());
    d.btnAplicarClick();
    EXPECT_EQ(d.queNotas->RecordCount(), 1);
    EXPECT_EQ(d.queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 71);
    // Listing the notes again after changing their discounts: No undoes
    // the change, Yes keeps it for good (a later cancel leaves it).
    for (int resposta : {int(ui::mrNo), int(ui::mrYes)}) {
      d.queTGFDFN->Append();
      d.queTGFDFN->FieldByName(QStringLiteral("CODDESC")).SetValue(1);
      d.queTGFDFN->FieldByName(QStringLiteral("VLRDESC")).SetValue(5.0);
      d.queTGFDFN->Post();
      // The answer is queued before the click because the question comes up during it.
      script.script.Push(resposta);
      d.btnAplicarClick();
      EXPECT_EQ(script.script.Last().text,
                QStringLiteral("Existem alterações nos descontos por Nota, deseja confirmar essas alterações definitivamente?"));
      // After No the row is gone and after Yes it remains. No comes first, so the second pass
      // again starts from a note without discounts.
      EXPECT_EQ(d.queTGFDFN->RecordCount(), resposta == int(ui::mrYes) ? 1 : 0);
    }
    d.btnCancelaClick();
    return d.result();
  };
  TdlgDescFinanc f;
  f.AplicaDescontos(nullptr, 1, 5, true, DecP("100"), DataP("2026-03-01"), 1);
  // The dialog ends with a cancel, yet the row confirmed by the Yes is stored: that answer
  // committed it.
  EXPECT_EQ(Linhas("SELECT NUNOTA, NUFIN, VLRDESC FROM TGFDFN"), QStringList{"71|1|5"});
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Executa(3) shows the rates of currency 3 alone, so the stored rate of currency 2 does not
// appear, and a new row gets its currency without being typed.
TEST_P(FinanceTitleDialogs, CotacoesDaMoeda) {
  Exec("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO) VALUES (2, '2026-03-01', 5.1)");
  TfrmCotMoedas::ExecutaModal = [](TfrmCotMoedas& d) {
    EXPECT_EQ(d.queCotacoes->RecordCount(), 0);
    d.queCotacoes->Append();
    EXPECT_EQ(d.queCotacoes->FieldByName(QStringLiteral("CODMOEDA")).AsInteger(), 3);
    d.queCotacoes->FieldByName(QStringLiteral("DTMOV")).SetValue(QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    d.queCotacoes->FieldByName(QStringLiteral("COTACAO")).SetValue(0.0);
    // The refused Post leaves the row in edit with its other fields, so putting in 5.25 and
    // posting again is enough.
    EXPECT_EQ(dvtest::MensagemDe([&] { d.queCotacoes->Post(); }), QStringLiteral("Valor da Cotação deve ser informado."));
    d.queCotacoes->FieldByName(QStringLiteral("COTACAO")).SetValue(5.25);
    d.queCotacoes->Post();
    dvtest::Foto(d, "cotacoes.png");
    return int(ui::mrOk);
  };
  TfrmCotMoedas::Executa(3);
  EXPECT_EQ(Linhas("SELECT CODMOEDA, COTACAO FROM TSICOT ORDER BY CODMOEDA"), (QStringList{"2|5,1", "3|5,25"}));
  TfrmCotMoedas d;
  d.pesMoedas->setText(QStringLiteral("x"));
  // Text that is no currency code has to raise a message. Its wording is left open here.
  EXPECT_FALSE(dvtest::MensagemDe([&] { d.btnAplicarClick(); }).isEmpty());
}

// Row 1 is open and row 2 is written off, so the first can be edited and the second refuses at
// Edit, before a value can be typed.
TEST_P(FinanceTitleDialogs, LinhasDoCorrespondente) {
  Exec("INSERT INTO POLICB (NOSSONUM, DAC, CODPARC, VALOR, CAMLIV, NUFIN) VALUES (1, '1', 5, 10, 'A', 1)");
  Exec("INSERT INTO POLICB (NOSSONUM, DAC, CODPARC, VALOR, CAMLIV, NUFIN, DHBAIXA) VALUES (2, '2', 5, 10, 'B', 1, '2026-03-05 00:00:00')");
  EXPECT_TRUE(TfrmCorrespondenteBancario::TabelaExiste());
  TfrmCorrespondenteBancario::ExecutaModal = [](TfrmCorrespondenteBancario& d) {
    EXPECT_EQ(d.queLinhas->RecordCount(), 2);
    d.queLinhas->First();
    d.queLinhas->Edit();
    d.queLinhas->FieldByName(QStringLiteral("CAMLIV")).SetValue(QStringLiteral("MUDOU"));
    d.queLinhas->Post();
    d.queLinhas->Next();
    EXPECT_EQ(dvtest::MensagemDe([&] { d.queLinhas->Edit(); }), QStringLiteral("Parcela baixada não pode ser alterada."));
    dvtest::Foto(d, "correspondente.png");
    // The row was posted before this cancel and still comes back as "A", so a Post in this dialog
    // is not final until OK.
    d.btnCancelaClick();
    return d.result();
  };
  EXPECT_EQ(TfrmCorrespondenteBancario::Executa(1), int(ui::mrCancel));
  EXPECT_EQ(Linhas("SELECT CAMLIV FROM POLICB ORDER BY NOSSONUM"), (QStringList{"A", "B"}));
  TfrmCorrespondenteBancario::ExecutaModal = [](TfrmCorrespondenteBancario& d) {
    d.queLinhas->First();
    d.queLinhas->Edit();
    d.queLinhas->FieldByName(QStringLiteral("CAMLIV")).SetValue(QStringLiteral("MUDOU"));
    // No Post comes before this OK. The change is stored all the same, so the button posts the row
    // still in edit.
    d.btnOKClick();
    return d.result();
  };
  EXPECT_EQ(TfrmCorrespondenteBancario::Executa(1), int(ui::mrOk));
  EXPECT_EQ(Linhas("SELECT CAMLIV FROM POLICB ORDER BY NOSSONUM"), (QStringList{"MUDOU", "B"}));
}

// The history joins the title's approvals from TGMTRA with its releases from TSILIB. The two
// TGMTRA rows, of type D and C, show as one line, and the release of title 2 (99) must not appear.
TEST_P(FinanceTitleDialogs, HistoricoDeAprovacoes) {
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (7, 'GERENTE', 'x')");
  Titulo(1);
  Exec("INSERT INTO TGMTRA (NUMTRANSF, SEQUENCIA, NUFIN, CODUSULIB, DTALTER, STATUS, VALOR, TIPO, SINAL)"
       " VALUES (1, 1, 1, 7, '2026-03-02 10:00:00', 'A', 100, 'D', 1)");
  Exec("INSERT INTO TGMTRA (NUMTRANSF, SEQUENCIA, NUFIN, CODUSULIB, DTALTER, STATUS, VALOR, TIPO, SINAL)"
       " VALUES (2, 1, 1, 7, '2026-03-02 11:00:00', 'A', 100, 'C', 1)");
  Exec("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRATUAL, CODUSULIB) VALUES (1, 'TGFFIN', 32, 1, 20, 7)");
  Exec("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRATUAL, CODUSULIB, REPROVADO, DHLIB)"
       " VALUES (1, 'TGFFIN', 29, 1, 30, 7, 'S', '2026-03-03 09:00:00')");
  Exec("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRATUAL, CODUSULIB) VALUES (2, 'TGFFIN', 32, 1, 99, 7)");
  // Must come before the call through RegistroFilAprovReprov, which reaches the dialog by way of
  // this registration.
  RegistraAprovReprov();
  QStringList vistos;
  TdlgAprovReprov::ExecutaModal = [&vistos](TdlgAprovReprov& d) {
    db::Query& q = *d.queHistorico;
    for (q.First(); !q.Eof(); q.Next())
      vistos << q.FieldByName(QStringLiteral("STATUS")).DisplayText() + QLatin1Char('|') +
                    q.FieldByName(QStringLiteral("VALOR")).AsString() + QLatin1Char('|') +
                    (q.FieldByName(QStringLiteral("DTALTER")).IsNull() ? QStringLiteral("-") : QStringLiteral("d"));
    dvtest::Foto(d, "aprovacoes.png");
    return int(ui::mrCancel);
  };
  RegistroFilAprovReprov::Instancia().ExibeHistorico(1, 0);
  // Sorted because the dialog's own order is not under test. "Pendente" has no date, "Reprovado"
  // comes from REPROVADO = 'S', and the mark d or - tells whether there is a date.
  vistos.sort();
  EXPECT_EQ(vistos, (QStringList{"Aprovado|100|d", "Pendente|20|-", "Reprovado|30|d"}));
}

TEST_P(FinanceTitleDialogs, CamposAdicionaisEscolhidos) {
  LiberaCamposAdicionais();
  TfilCamposAdicAltSel d;
  int mostrado = 0;
  TfilCamposAdicAltSel::ExecutaModal = [&mostrado](TfilCamposAdicAltSel& s) {
    ++mostrado;
    s.MarcaTodos(false);
    // Unticks every column before OK, the case that must count as a cancel.
    s.btnOKClick();
    return s.result();
  };
  // No extra columns: false, nothing shown.
  EXPECT_FALSE(d.EscolheCampos(QStringLiteral("TGFFIN")));
  EXPECT_FALSE(d.EscolheCampos(QString()));
  EXPECT_EQ(mostrado, 0);
  Exec("ALTER TABLE TGFFIN ADD COLUMN AD_OBRA VARCHAR(20)");
  Exec("ALTER TABLE TGFFIN ADD COLUMN AD_SENHA VARCHAR(20)");
  // The new columns exist in the table and are also described in TSITAB and TSICOL; the number 900
  // ties those descriptions together.
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA) VALUES (900, 'TGFFIN')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TIPO, TAMCAMPO) VALUES (900, 'AD_OBRA', 'Obra', 'T', 20)");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TIPO, TAMCAMPO) VALUES (900, 'AD_SENHA', 'Senha', 'T', 20)");
  // The structure was read before the ALTER TABLE. It is discarded and the additional fields are
  // released again before the next dialog is made, so that e sees the new columns.
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  TfilCamposAdicAltSel e;
  // "Desmarcar todos" then OK: cancelled.
  EXPECT_FALSE(e.EscolheCampos(QStringLiteral("TGFFIN")));
  EXPECT_EQ(mostrado, 1);
  TfilCamposAdicAltSel::ExecutaModal = [](TfilCamposAdicAltSel& s) {
    dvtest::Foto(s, "campos-adicionais.png");
    s.btnOKClick();
    return s.result();
  };
  EXPECT_TRUE(e.EscolheCampos(QStringLiteral("TGFFIN")));
  // The text starts with a comma, ready to follow other columns in a list; with nothing chosen
  // EscolheCampos returns false instead.
  EXPECT_EQ(e.CamposSelecionados(), QStringLiteral(", AD_OBRA, AD_SENHA"));
  Titulo(1);
  Titulo(2);
  // A name outside the catalogue is refused before anything is written.
  EXPECT_EQ(dvtest::MensagemDe([&] {
              camposAdicAltSel::AlteraSelecionados(dm->dba, QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), {1, 2},
                                                   {{QStringLiteral("AD_OBRA"), QStringLiteral("X")},
                                                    {QStringLiteral("AD_OBRA = 'Y'; --"), QStringLiteral("Z")}});
            }),
            QStringLiteral("Campo adicional inválido: AD_OBRA = 'Y'; --"));
  // AD_OBRA was a valid name in the same call and was not written either, so the names are checked
  // before the first update.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE AD_OBRA IS NOT NULL").toInt(), 0);
  camposAdicAltSel::AlteraSelecionados(dm->dba, QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), {1, 2},
                                       {{QStringLiteral("AD_OBRA"), QStringLiteral("PONTE'S")}});
  // The apostrophe in PONTE'S arrives as part of the value; it is doubled here because this query
  // is written as a literal.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE AD_OBRA = 'PONTE''S'").toInt(), 2);
}

// Passes a payable on to partners through the routine alone, without the window. Each refused list
// breaks one rule: in the cases about the partner and the zero value the amounts still add up to
// 100.00, so the message cannot come from the totals.
TEST_P(FinanceTitleDialogs, RateioPorParceiros) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (8, 'SOCIO', 'S')");
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (9, 'INATIVO', 'N')");
  Titulo(1);
  Exec("UPDATE TGFFIN SET RECDESP = -1 WHERE NUFIN = 1");
  using rateioParceiros::TReceita;
  const struct {
    const char* nome;
    QList<TReceita> receitas;
    const char* mensagem;
  } recusas[] = {
      {"faltam 0,01", {{5, DecP("60")}, {8, DecP("39.99")}}, "Diferença nos valores:\rTotal de Despesas = 100,00\rTotal de Receitas = 99,99"},
      {"sem parceiro", {{0, DecP("100")}}, "Parceiro deve ser diferente de zero."},
      {"parceiro inativo", {{9, DecP("100")}}, "Parceiro inativo."},
      {"valor zero", {{5, DecP("100")}, {8, DecP("0")}}, "Valor do desdobramento deve ser maior que zero."},
  };
  for (const auto& r : recusas)
    EXPECT_EQ(dvtest::MensagemDe([&] { rateioParceiros::Confirma(dm->dba, 1, r.receitas, {}); }), QString::fromUtf8(r.mensagem))
        << r.nome;
  // After four refusals there is still just the payable and no group, so nothing was left half
  // written.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFRAP").toInt(), 0);
  rateioParceiros::TParametros p;
  p.DtVenc = DataP("2026-04-15");
  const qint64 grupo = rateioParceiros::Confirma(dm->dba, 1, {{5, DecP("60")}, {8, DecP("40")}}, p);
  // The payable and its receivables all get a row in TGFRAP under one group number, which Confirma
  // returns. The receivables are marked "I" in TIPMARCCHEQ; the payable's stays empty.
  EXPECT_EQ(Linhas("SELECT RAP.RECDESP, FIN.CODPARC, FIN.VLRDESDOB, FIN.TIPMARCCHEQ FROM TGFRAP RAP, TGFFIN FIN"
                   " WHERE FIN.NUFIN = RAP.NUFIN ORDER BY RAP.RECDESP, FIN.CODPARC"),
            (QStringList{"-1|5|100|", "1|5|60|I", "1|8|40|I"}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFRAP WHERE NURATEIO = %1").arg(grupo)).toInt(), 3);
  // The range from one day to the next matches DTVENC whether the engine keeps a plain date or a
  // date with a time.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 1 AND DTVENC >= '2026-04-15' AND DTVENC < '2026-04-16'").toInt(), 2);
}

// One window taken through a whole life: listing, refused rows, confirming, deleting, rejecting,
// written-off shares and the removal of the payable. Changes wait in the window until
// btnConfirmarClick, so the stored values are read directly to tell what is shown from what is
// written. The amounts carry over from step to step.
TEST_P(FinanceTitleDialogs, RateioJanela) {
  Grupo();
  Titulo(4);  // a payable without group is not listed
  Exec("UPDATE TGFFIN SET RECDESP = -1 WHERE NUFIN = 4");
  TfrmMovFinRateio& j = AbreRateio();
  EXPECT_EQ(j.windowTitle(), QStringLiteral("Rateio de valor por parceiros"));
  EXPECT_EQ(j.dsetSingle->RecordCount(), 1);
  EXPECT_TRUE(j.chkReceitas->isHidden());
  EXPECT_TRUE(j.btnBaixa->isHidden());
  EXPECT_FALSE(j.dsetSingle->FieldByName(QStringLiteral("RECDESP")).Visible);
  EXPECT_EQ(j.queReceitas->RecordCount(), 2);
  EXPECT_EQ(j.edtTotalDespesas->text(), QStringLiteral("100,00"));
  EXPECT_EQ(j.lblTotalReceitas->text(), QStringLiteral("100,00"));
  EXPECT_EQ(j.queReceitas->FieldByName(QStringLiteral("NOMEPARCRAT")).AsString(), QStringLiteral("CLIENTE"));
  EXPECT_FALSE(j.btnConfirmar->isEnabled());
  // A receivable without partner, or with an inactive one, is refused at
  // its post.
  j.queReceitas->Append();
  EXPECT_EQ(j.queReceitas->FieldByName(QStringLiteral("RECDESP")).AsInteger(), 1);
  EXPECT_EQ(j.queReceitas->FieldByName(QStringLiteral("TIPMARCCHEQ")).AsString(), QStringLiteral("I"));
  j.queReceitas->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(10.0);
  // The refused row stays in insert with its value, so the next try has just to set the partner.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.queReceitas->Post(); }), QStringLiteral("Parceiro deve ser diferente de zero."));
  j.queReceitas->FieldByName(QStringLiteral("CODPARC")).SetValue(9);
  EXPECT_EQ(dvtest::MensagemDe([&] { j.queReceitas->Post(); }), QStringLiteral("Parceiro inativo."));
  j.queReceitas->Cancel();
  // 60.00 + 39.99 against 100.00: refused with both totals, nothing written.
  Valor(j, 3, 39.99);
  EXPECT_TRUE(j.btnConfirmar->isEnabled());
  EXPECT_EQ(j.lblTotalReceitas->text(), QStringLiteral("99,99"));
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnConfirmarClick(); }),
            QStringLiteral("Diferença nos valores:\rTotal de Despesas = 100,00\rTotal de Receitas = 99,99"));
  // Listing again would lose the waiting change, so it is refused until the user confirms or
  // rejects.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnAplicarRateioClick(); }), QStringLiteral("Confirme ou cancele as informações primeiro."));
  EXPECT_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 3").toDouble(), 40.0);
  // 60.00 + 30.00 + a new 10.00 for partner 8 add up: written together.
  Valor(j, 3, 30);
  // This due date is for receivables added in the window; the new share of 10.00 is the one looked
  // for on 20 April below.
  j.edtVencimento->setText(QStringLiteral("20/04/2026"));
  j.queReceitas->Append();
  j.queReceitas->FieldByName(QStringLiteral("CODPARC")).SetValue(8);
  j.queReceitas->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(10.0);
  j.queReceitas->Post();
  dvtest::Foto(j, "rateio-parceiros.png");
  j.btnConfirmarClick();
  EXPECT_FALSE(j.btnConfirmar->isEnabled());
  EXPECT_FALSE(j.Pendente());
  EXPECT_FALSE(dm->dba.InTransaction());
  // The new share was linked to group 7 as well: 10 + 30 + 60 matches the payable's 100.
  EXPECT_EQ(Linhas("SELECT RAP.RECDESP, FIN.CODPARC, FIN.VLRDESDOB FROM TGFRAP RAP, TGFFIN FIN WHERE RAP.NURATEIO = 7"
                   " AND FIN.NUFIN = RAP.NUFIN ORDER BY RAP.RECDESP, FIN.VLRDESDOB"),
            (QStringList{"-1|5|100", "1|8|10", "1|8|30", "1|5|60"}));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE VLRDESDOB = 10 AND DTVENC >= '2026-04-20' AND DTVENC < '2026-04-21'"
                  " AND DHBAIXA IS NULL").toInt(), 1);
  EXPECT_EQ(j.queReceitas->RecordCount(), 3);
  // Deleting a share and giving its value to another; then a change
  // rejected.
  ASSERT_TRUE(j.queReceitas->Locate(QStringLiteral("VLRDESDOB"), {10.0}));
  // Kept before the Delete because the row, and with it the number, leaves the list.
  const qint64 nova = j.queReceitas->FieldByName(QStringLiteral("NUFIN")).AsInteger();
  j.queReceitas->Delete();
  // The 10.00 of the deleted share goes to title 3, 30 + 10 = 40, so the group adds up again and
  // can be confirmed.
  Valor(j, 3, 40);
  j.btnConfirmarClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = %1").arg(nova)).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFRAP WHERE NUFIN = %1").arg(nova)).toInt(), 0);
  EXPECT_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 3").toDouble(), 40.0);
  Valor(j, 2, 1);
  // 1.00 on title 2 would leave the group at 41.00; rejecting reads the stored shares again and
  // the total is back at 100,00.
  j.btnRejeitarClick();
  EXPECT_EQ(j.queReceitas->RecordCount(), 2);
  EXPECT_EQ(j.lblTotalReceitas->text(), QStringLiteral("100,00"));
  // A written-off share keeps its value and stays.
  Exec("UPDATE TGFFIN SET DHBAIXA = '2026-03-05 10:00:00' WHERE NUFIN = 2");
  // DHBAIXA was changed behind the window, so the shares are listed again before the rules for
  // written-off titles can apply.
  j.btnAplicarRateioClick();
  ASSERT_TRUE(j.queReceitas->Locate(QStringLiteral("NUFIN"), {2}));
  j.queReceitas->Edit();
  j.queReceitas->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(50.0);
  EXPECT_EQ(dvtest::MensagemDe([&] { j.queReceitas->Post(); }),
            QStringLiteral("A coluna \"Valor do Desdobramento (*)\" não pode ser alterada em títulos baixados."));
  j.queReceitas->Cancel();
  EXPECT_EQ(dvtest::MensagemDe([&] { j.queReceitas->Delete(); }),
            QStringLiteral("Este lançamento já foi baixado.\rNão pode ser excluído."));
  // The payable goes with its group's receivables, unless one of them is
  // written off.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.dsetSingle->Delete(); }),
            QStringLiteral("Existe lançamento (rateio por parceiros) já baixado.\rNão pode ser excluído."));
  Exec("UPDATE TGFFIN SET DHBAIXA = NULL WHERE NUFIN = 2");
  j.btnAplicarRateioClick();
  // Unlike the changes to the shares, this takes effect without a confirmation: the payable, both
  // receivables and the group's rows are gone at once and nothing is left pending.
  j.dsetSingle->Delete();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (1, 2, 3)").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFRAP").toInt(), 0);
  EXPECT_EQ(j.queReceitas->RecordCount(), 0);
  EXPECT_FALSE(j.Pendente());
  // The user's saved filter of the window narrows the payables.
  Exec(QStringLiteral("UPDATE TSIIMP SET FILTROS = '( :Nro Único: = 99)' WHERE TIPO = 'FINMOR%1'")
           .arg(dm->CodUsuLogado, 4, 10, QLatin1Char('0')));
  rateio.reset();
  EXPECT_EQ(AbreRateio(false).dsetSingle->RecordCount(), 0);
}

// Starts from an empty window. The payable and its receivable exist there alone until they are
// confirmed together, so the test reads the table between the steps.
TEST_P(FinanceTitleDialogs, RateioNovaDespesa) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (8, 'SOCIO', 'S')");
  TfrmMovFinRateio& j = AbreRateio();
  EXPECT_EQ(j.dsetSingle->RecordCount(), 0);
  EXPECT_EQ(j.queReceitas->RecordCount(), 0);
  // The new payable is checked at its post but written only with its
  // receivables.
  j.dsetSingle->Append();
  EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("RECDESP")).AsInteger(), -1);
  EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("RATEADO")).AsString(), QStringLiteral("N"));
  j.dsetSingle->FieldByName(QStringLiteral("CODEMP")).SetValue(1);
  j.dsetSingle->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(80.0);
  j.dsetSingle->FieldByName(QStringLiteral("DTVENC")).SetValue(QDateTime(QDate(2026, 5, 10), QTime(0, 0)));
  // The employer's company, the value and the due date are already filled, so the missing partner
  // is the one thing left to refuse.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.dsetSingle->Post(); }), QStringLiteral("Parceiro deve ser diferente de zero."));
  j.dsetSingle->FieldByName(QStringLiteral("CODPARC")).SetValue(5);
  j.dsetSingle->Post();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 0);
  EXPECT_TRUE(j.Pendente());
  EXPECT_EQ(dvtest::MensagemDe([&] { j.dsetSingle->Append(); }), QStringLiteral("Confirme ou Rejeite as alterações!"));
  // The operation type of new receivables must be a financial one.
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (200, '2020-01-01 00:00:00', 'V', 'VENDA')");
  j.edtTipoOperacao->setText(QStringLiteral("200"));
  // Operation 200 has TIPMOV 'V', while operation 100 from SetUp has 'I'. The check comes at the
  // Append, before a row is begun.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.queReceitas->Append(); }), QStringLiteral("TOP não é do tipo \"Financeiro\"."));
  j.edtTipoOperacao->setText(QStringLiteral("100"));
  j.queReceitas->Append();
  EXPECT_EQ(j.queReceitas->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger(), 100);
  j.queReceitas->FieldByName(QStringLiteral("CODPARC")).SetValue(8);
  j.queReceitas->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(80.0);
  j.queReceitas->Post();
  j.btnConfirmarClick();
  EXPECT_EQ(Linhas("SELECT RAP.RECDESP, FIN.CODPARC, FIN.VLRDESDOB FROM TGFRAP RAP, TGFFIN FIN WHERE FIN.NUFIN = RAP.NUFIN"
                   " ORDER BY RAP.RECDESP"),
            (QStringList{"-1|5|80", "1|8|80"}));
  // One NURATEIO for both rows: the new payable and its receivable were put in the same group.
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT NURATEIO) FROM TGFRAP").toInt(), 1);
  EXPECT_EQ(j.dsetSingle->RecordCount(), 1);
  EXPECT_EQ(j.queReceitas->RecordCount(), 1);
  // The parameters are kept for the user.
  rateio.reset();
  // False leaves the stored preferences untouched, so the 100 seen below can come only from what
  // the first window saved.
  TfrmMovFinRateio& k = AbreRateio(false);
  EXPECT_EQ(k.edtTipoOperacao->text(), QStringLiteral("100"));
}

// Opens the window for the group of one title. It starts from a receivable, from a receivable
// whose group has no payable, and from the movement window with a change left waiting.
TEST_P(FinanceTitleDialogs, RateioUnico) {
  Grupo();
  TfrmMovFinRateioUnico::ExecutaModal = [](TfrmMovFinRateioUnico& j) {
    EXPECT_EQ(j.dsetSingle->RecordCount(), 1);
    EXPECT_EQ(j.dsetSingle->FieldByName(QStringLiteral("NUFIN")).AsInteger(), 1);
    EXPECT_EQ(j.queReceitas->RecordCount(), 2);
    EXPECT_TRUE(j.panFiltros->isHidden());
    EXPECT_FALSE(j.btnSair->isHidden());
    j.Dialogo->resize(1000, 600);
    dvtest::Foto(*j.Dialogo, "rateio-parceiros-unico.png");
    return int(ui::mrCancel);
  };
  // From a receivable: the payable of its group.
  EXPECT_EQ(TfrmMovFinRateioUnico::Executa(3, 1), int(ui::mrCancel));
  Titulo(5);
  // Group 8 holds nothing but a receivable, so the search for its payable finds none and the
  // dialog is refused.
  Exec("INSERT INTO TGFRAP (NURATEIO, NUFIN, RECDESP, TIPO) VALUES (8, 5, 1, 'R')");
  EXPECT_EQ(dvtest::MensagemDe([&] { TfrmMovFinRateioUnico::Executa(5, 1); }),
            QStringLiteral("Não foi encontrado um título de Despesa, para esta Receita!"));
  // From the movement window; closing with a change waiting asks, and No
  // rejects it.
  int vezes = 0;
  TfrmMovFinRateioUnico::ExecutaModal = [&vezes](TfrmMovFinRateioUnico& j) {
    ++vezes;
    j.queReceitas->Edit();
    j.queReceitas->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(1.0);
    j.queReceitas->Post();
    j.btnSair->click();
    return j.Dialogo->result();
  };
  // Queued before the menu action because the question is asked inside it, when btnSair is
  // clicked.
  script.script.Push(ui::mrNo);
  Abre(2).popRateioParceirosClick();
  EXPECT_EQ(vezes, 1);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Confirma as alterações pendentes?"));
  // The 1.00 posted in the window never reached the table; both shares are as Grupo made them.
  EXPECT_EQ(Linhas("SELECT NUFIN, VLRDESDOB FROM TGFFIN WHERE NUFIN IN (2, 3) ORDER BY NUFIN"), (QStringList{"2|60", "3|40"}));
}

// Two ways in which stored data can differ from what the window shows: a share's value changed,
// and a share added to the group. In both, the amounts typed here add up to 100.00, so the refusal
// must come from reading the stored rows at the confirmation.
TEST_P(FinanceTitleDialogs, RateioAlteradoPorOutro) {
  Grupo();
  TfrmMovFinRateio& j = AbreRateio();
  // Another user moves 5.00 from title 2 to title 3 while the window shows
  // the shares as 60.00 and 40.00.
  auto outra = Outra();
  outra->ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 55 WHERE NUFIN = 2"));
  outra->ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 45 WHERE NUFIN = 3"));
  Valor(j, 2, 50);
  Valor(j, 3, 50);
  // The stored 55 and 45 also add up to 100.00, so the totals alone would not show the other
  // user's change; the shares are compared with the 60 and 40 that were listed.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnConfirmarClick(); }),
            QStringLiteral("Não é possível editar pois outro usuário já alterou o registro."));
  EXPECT_FALSE(dm->dba.InTransaction());
  // The refused changes are still in the window, and the user decides whether to drop them.
  EXPECT_TRUE(j.Pendente());
  EXPECT_EQ(Linhas("SELECT NUFIN, VLRDESDOB FROM TGFFIN WHERE NUFIN IN (2, 3) ORDER BY NUFIN"), (QStringList{"2|55", "3|45"}));
  // Another user's share added to the group: the stored group no longer
  // adds up, nothing is written.
  j.btnRejeitarClick();
  outra->ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 60 WHERE NUFIN = 2"));
  outra->ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 40 WHERE NUFIN = 3"));
  j.btnAplicarRateioClick();
  // Added after the window listed the group, so title 20 is not among the shares it shows.
  outra->ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, ORIGEM, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB)"
                                " VALUES (20, 1, 1, 'N', 'F', 5, '2026-03-01', '2026-03-10', '2026-03-01 00:00:00', 5)"));
  outra->ExecSQL(QStringLiteral("INSERT INTO TGFRAP (NURATEIO, NUFIN, RECDESP, TIPO) VALUES (7, 20, 1, 'R')"));
  Valor(j, 2, 55);
  Valor(j, 3, 45);
  // 55.00 + 45.00 from the window plus the 5.00 of title 20 gives 105,00: the total is taken over
  // the stored group and not over the rows on screen.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnConfirmarClick(); }),
            QStringLiteral("Diferença nos valores:\rTotal de Despesas = 100,00\rTotal de Receitas = 105,00"));
  EXPECT_EQ(Linhas("SELECT NUFIN, VLRDESDOB FROM TGFFIN WHERE NUFIN IN (2, 3) ORDER BY NUFIN"), (QStringList{"2|60", "3|40"}));
}

DV_DB_TEST_SUITE(FinanceTitleDialogs);

// ---- two workstations ----------------------------------------------------------------------

constexpr const char* kSenhaParcelas = "parcelas-2";

// A type of its own lets this test be registered for a different set of engines than
// FinanceTitleDialogs, while SetUp and the helpers are inherited.
class FinanceTitleDialogsEstacoes : public FinanceTitleDialogs {};

// Two workstations split title 1 at the same time, one in 3 and the other in 4. Which one wins is
// left open; exactly one must, and the other must be told that the title has changed.
TEST_P(FinanceTitleDialogsEstacoes, ParcelamentoSimultaneo) {
  // The digest is made from the user's name and the password given to RodaEstacoes below; the
  // three have to agree or the workstations cannot sign in.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), QString::fromLatin1(kSenhaParcelas))}}});
  Titulo(1);
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), QString::fromLatin1(kSenhaParcelas),
                                      QStringLiteral("ParcelaTitulo"), {{"1", "3"}, {"1", "4"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  int venceu = 0, recusado = 0;
  for (const auto& e : r) {
    // A refused split also ends with code 0: the workstation reports the refusal in its output,
    // and another code would mean that the run itself failed.
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    if (e.saida.startsWith(QLatin1String("OK"))) ++venceu;
    if (e.saida.trimmed() == QStringLiteral("RECUSADO Não é possível editar pois outro usuário já alterou o registro.")) ++recusado;
  }
  EXPECT_EQ(venceu, 1);
  EXPECT_EQ(recusado, 1);
  const int linhas = Valor("SELECT COUNT(*) FROM TGFFIN").toInt();
  // 3 or 4 rows depending on the winner. Another count would mean that the two splits had mixed.
  EXPECT_TRUE(linhas == 3 || linhas == 4) << linhas;
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT NUFIN) FROM TGFFIN").toInt(), linhas);
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT DESDOBRAMENTO) FROM TGFFIN").toInt(), linhas);
  // The sum comes back as a floating-point number, so it is rounded to cents before the exact
  // comparison with the title's 100.00.
  EXPECT_EQ(Decimal::De(Valor("SELECT SUM(VLRDESDOB) FROM TGFFIN").toDouble()).Arredonda(2), DecP("100"));
}

DV_DB_TEST_SUITE_POSTGRES(FinanceTitleDialogsEstacoes);

}  // namespace
