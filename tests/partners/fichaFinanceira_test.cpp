// The partner card's financial sheet: the estimate of interest and fine of
// an overdue receivable (general and title-type rates, simple and compound,
// index correction), net value and discount; the footer sums; the row
// colours; the colour texts of the preferences and their damaged entries;
// the statements of the lists (kind and state rules, bound partner, head
// office and contract, the future settlement); the due-date interval; the
// sort whitelist; and the sheet itself on both engines: the estimate on
// screen, the totals per due date, the future settlement, titles of origin
// "P", the contracts host, the title double click and the preference
// dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/intervalos.h"
#include "base/servicos/frmCalJurMul.h"
#include "commercial/partners/agendaFinPref.h"
#include "commercial/partners/fichaFinanceira.h"
#include "commercial/partners/frmAgenFinPr.h"
#include "commercial/partners/frmFCFinanceiro.h"
#include "finance/dmTGF.h"
#include "platform/db/Catalogue.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/JanelaPrincipal.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Erros.h"
#include "tests/support/Fotos.h"

namespace {

using num::Decimal;
using namespace fichaFin;

Decimal D(const char* v) { return *Decimal::DeTexto(QLatin1String(v)); }

// ---- estimate, sums, colours (no database) ---------------------------------------------

TTitulo Receber(int diasAtraso, const QDate& hoje) {
  TTitulo t;
  t.RecDesp = 1;
  t.DtNeg = hoje.addDays(-40);
  t.DtVenc = hoje.addDays(-diasAtraso);
  t.VlrDesdob = D("1000");
  t.ValorLiquido = D("1000");
  return t;
}

TEST(PartnerFinanceSheetCalculo, EstimativaDeJurosEMulta) {
  const QDate hoje(2026, 3, 20);
  TParametrosEstimativa geral;
  geral.PercMulta = D("2");
  geral.TaxaDiaAtraso = D("0.1");
  struct Caso {
    const char* nome;
    bool simples, tipo;
    int atraso;
    const char* esperado;
  } casos[] = {
      {"simples: 10,00 de juros e 20,00 de multa", true, false, 10, "30"},
      // 1000 x (1.001^10 - 1) = 10.0450... : 10.05 of interest.
      {"composto", false, false, 10, "30.05"},
      // Daily 3/30 = 0.1: 10.00 of interest; fine 2% of 1010.00 = 20.20.
      {"taxas do tipo de título", true, true, 10, "30.2"},
      {"vencido hoje: nenhuma estimativa", true, false, 0, "0"},
  };
  const TTaxasTipo taxas{D("2"), D("3"), 0};
  for (const Caso& c : casos) {
    TParametrosEstimativa p = geral;
    p.JuroSimples = c.simples;
    p.UsaTaxasTipoTitulo = c.tipo;
    const TCalculo r = Calcula(Receber(c.atraso, hoje), hoje, p, &taxas, Decimal::Inteiro(1));
    EXPECT_EQ(r.JuroMulta, D(c.esperado)) << c.nome;
    EXPECT_EQ(r.Atraso, c.atraso) << c.nome;
    EXPECT_EQ(r.Prazo, 40 - c.atraso) << c.nome;
    EXPECT_EQ(r.VlrLiquido, D("1000") + D(c.esperado)) << c.nome;
  }
  // A title type without rates: nothing but the recorded values.
  TParametrosEstimativa p = geral;
  p.UsaTaxasTipoTitulo = true;
  EXPECT_EQ(Calcula(Receber(10, hoje), hoje, p, nullptr, Decimal::Inteiro(1)).JuroMulta, D("0"));

  // Settled (even late) and payables show what was recorded, negotiated and forgiven.
  TTitulo baixado = Receber(10, hoje);
  baixado.DhBaixa = QDateTime(hoje.addDays(-1), QTime(10, 0));
  baixado.VlrBaixa = D("1025");
  baixado.VlrJuro = D("15");
  baixado.VlrMulta = D("10");
  baixado.VlrJuroNegoc = D("1");
  baixado.VlrMultaLib = D("3");
  const TCalculo rb = Calcula(baixado, hoje, geral, nullptr, Decimal::Inteiro(1));
  EXPECT_EQ(rb.JuroMulta, D("23"));
  EXPECT_EQ(rb.Atraso, 9);  // to the settlement, not to today
  EXPECT_EQ(rb.VlrLiquido, D("1025"));
  TTitulo pagar = Receber(10, hoje);
  pagar.RecDesp = -1;
  pagar.VlrJuro = D("4");
  EXPECT_EQ(Calcula(pagar, hoje, geral, nullptr, Decimal::Inteiro(1)).JuroMulta, D("4"));

  // Discount percentage; a title of value 0 has none.
  TTitulo desc = Receber(0, hoje);
  desc.VlrDesc = D("33.333");
  EXPECT_EQ(*Calcula(desc, hoje, geral, nullptr, Decimal::Inteiro(1)).PercDesc, D("3.33"));
  desc.VlrDesdob = Decimal();
  EXPECT_FALSE(Calcula(desc, hoje, geral, nullptr, Decimal::Inteiro(1)).PercDesc.has_value());
}

TEST(PartnerFinanceSheetCalculo, CorrecaoPorMoedaIndice) {
  const QDate venc(2026, 1, 15);
  // Newest first: March and February and January count, December stops.
  const QList<TCotacao> cot{{QDate(2026, 3, 1), D("1")},
                            {QDate(2026, 2, 1), D("2")},
                            {QDate(2026, 1, 1), D("0.5")},
                            {QDate(2025, 12, 1), D("50")}};
  EXPECT_EQ(FatorCorrecaoMoeda(cot, venc), D("1.035351"));  // 1.01 x 1.02 x 1.005
  EXPECT_EQ(FatorCorrecaoMoeda({}, venc), D("1"));
  // With the rates of the title type and a currency: variation, then
  // interest and fine over the corrected value.
  TParametrosEstimativa p;
  p.UsaTaxasTipoTitulo = true;
  const TTaxasTipo taxas{D("2"), D("3"), 5};
  const TCalculo r = Calcula(Receber(10, QDate(2026, 3, 20)), QDate(2026, 3, 20), p, &taxas, D("1.1"));
  // Va 100; interest 1100 x 0.1% x 10 = 11; fine 2% of 1111 = 22.22.
  EXPECT_EQ(r.JuroMulta, D("133.22"));
}

TEST(PartnerFinanceSheetCalculo, RodapeComESemSinais) {
  TSomasRodape ambos, um;
  Decimal receita[11], despesa[11];
  receita[9] = D("100");  // VLRDESDOB
  despesa[9] = D("60");
  ambos.Adiciona(receita, 1, true);
  ambos.Adiciona(despesa, -1, true);
  EXPECT_EQ(ambos.Valor(QStringLiteral("VLRDESDOB")), D("40"));
  um.Adiciona(receita, 1, false);
  um.Adiciona(despesa, -1, false);
  EXPECT_EQ(um.Valor(QStringLiteral("VLRDESDOB")), D("160"));
  // A renegotiated title (RECDESP 0) counts 0 when both kinds show.
  TSomasRodape reneg;
  reneg.Adiciona(receita, 0, true);
  EXPECT_EQ(reneg.Valor(QStringLiteral("VLRDESDOB")), D("0"));
}

TEST(PartnerFinanceSheetCalculo, CoresDasLinhas) {
  using namespace ui::cores;
  TAgendaFinPref pref{QString()};
  const QDate hoje(2026, 3, 20), venc(2026, 3, 10);
  struct Caso {
    const char* nome;
    int recDesp;
    qint64 nuReneg;
    bool provisao;
    QDateTime baixa;
    ui::TCor fundo, fonte;
  } casos[] = {
      {"a pagar", -1, 0, false, {}, clWindow, clRed},
      {"a receber", 1, 0, false, {}, clWindow, clBlue},
      {"renegociado a receber", 0, 5, false, {}, clWindow, clBlue},
      {"provisão", 1, 0, true, {}, clBtnFace, clBlue},
      {"recebido no dia", 1, 0, false, QDateTime(venc, QTime(9, 0)), clWindow, clTeal},
      {"pago no dia", -1, 0, false, QDateTime(venc, QTime()), clWindow, clPurple},
      {"recebido com atraso", 1, 0, false, QDateTime(hoje.addDays(-1), QTime()), clWindow, clBlack},
      {"pago antecipado", -1, 0, false, QDateTime(venc.addDays(-2), QTime()), clWindow, clMaroon},
      {"baixa futura", 1, 0, false, QDateTime(hoje.addDays(1), QTime()), clWindow, clGreen},
  };
  for (const Caso& c : casos) {
    const TCoresLinha r = CoresLinha(pref, c.recDesp, c.nuReneg, c.provisao, c.baixa, venc, hoje);
    EXPECT_EQ(r.Fundo, c.fundo) << c.nome;
    EXPECT_EQ(r.Fonte, c.fonte) << c.nome;
  }
}

TEST(PartnerFinanceSheetCalculo, TextoDasCores) {
  using namespace ui::cores;
  struct Caso {
    ui::TCor cor;
    const char* texto;
  } casos[] = {{clRed, "clRed"}, {clWindow, "clWindow"}, {clBtnFace, "clBtnFace"},
               {static_cast<ui::TCor>(0x00D9FFFF), "$00D9FFFF"}, {static_cast<ui::TCor>(0x00123456), "$00123456"}};
  for (const Caso& c : casos) {
    EXPECT_EQ(ui::CorParaTexto(c.cor), QLatin1String(c.texto));
    EXPECT_EQ(ui::TextoParaCor(QLatin1String(c.texto)), c.cor) << c.texto;
  }
  EXPECT_EQ(ui::TextoParaCor(QStringLiteral("clteal")), clTeal);
  EXPECT_EQ(ui::TextoParaCor(QStringLiteral("255")), clRed);
  for (const char* ruim : {"", "clRosa", "$", "$123456789", "$GG0000", "azul"})
    EXPECT_FALSE(ui::TextoParaCor(QLatin1String(ruim)).has_value()) << ruim;

  // A damaged or missing entry takes its own default; the others are read.
  TAgendaFinPref p{QString()};
  p.LeLinhas({QStringLiteral("APAGARFONTE=clRosa"), QStringLiteral("ARECFONTE=$0000FF00"),
              QStringLiteral("PAGOSFUNDO="), QStringLiteral("chk3D=N"), QStringLiteral("chkMarcas=Verdadeiro")});
  EXPECT_EQ(p.APagarFonte, clRed);
  EXPECT_EQ(p.AReceberFonte, clLime);
  EXPECT_EQ(p.PagosFundo, clWindow);
  EXPECT_FALSE(p.Grafico3D);
  EXPECT_TRUE(p.Marcas);
  // Written and read back unchanged.
  TAgendaFinPref q{QString()};
  q.LeLinhas(p.Linhas());
  EXPECT_EQ(q.Linhas(), p.Linhas());
  EXPECT_TRUE(p.Linhas().contains(QStringLiteral("ARECFONTE=clLime")));
}

TEST(PartnerFinanceSheetCalculo, IntervaloEOrdem) {
  const QDate quarta(2026, 3, 18);  // a Wednesday
  EXPECT_EQ(IntervaloVencimento(0, quarta, 0, 0), qMakePair(quarta, quarta));
  EXPECT_EQ(IntervaloVencimento(1, quarta, 0, 0), qMakePair(QDate(2026, 3, 15), QDate(2026, 3, 21)));
  EXPECT_EQ(IntervaloVencimento(1, QDate(2026, 3, 15), 0, 0), qMakePair(QDate(2026, 3, 15), QDate(2026, 3, 21)));
  EXPECT_EQ(IntervaloVencimento(1, QDate(2026, 3, 21), 0, 0), qMakePair(QDate(2026, 3, 15), QDate(2026, 3, 21)));
  EXPECT_EQ(IntervaloVencimento(2, QDate(2028, 2, 10), 0, 0), qMakePair(QDate(2028, 2, 1), QDate(2028, 2, 29)));
  EXPECT_FALSE(IntervaloVencimento(3, quarta, 0, 0).first.isValid());
  EXPECT_EQ(IntervaloVencimento(4, quarta, 5, 2), qMakePair(QDate(2026, 3, 13), QDate(2026, 3, 20)));

  EXPECT_EQ(OrdemValida(QStringLiteral("vlrdesdob")), QStringLiteral("VLRDESDOB"));
  EXPECT_EQ(ExpressaoOrdem(QStringLiteral("DESCRNAT")), QStringLiteral("TGFNAT.DESCRNAT"));
  for (const char* hostil : {"DTVENC; DELETE FROM TGFFIN", "1", "JUROMULTA", "(SELECT 1)", "DESCALINEACHEQDEV", ""})
    EXPECT_EQ(OrdemValida(QLatin1String(hostil)), QStringLiteral("DTNEG")) << hostil;
}

TEST(PartnerFinanceSheetCalculo, SomasDeResumoETotais) {
  const QDate hoje(2026, 3, 20);
  // 100 for 30 days, 300 for 10 days; 100 ten days late, 300 not yet due.
  const QList<TLinhaResumo> linhas{
      {QDate(2026, 2, 8), QDate(2026, 3, 10), {}, {}, D("100"), D("100")},
      {QDate(2026, 3, 15), QDate(2026, 3, 25), {}, {}, D("300"), D("300")}};
  const TResumo r = SomaResumo(linhas, hoje);
  EXPECT_EQ(r.TotalGeral, D("400"));
  EXPECT_EQ(r.PrazoMedio, D("15"));  // (3000 + 3000) / 400
  EXPECT_EQ(r.AtrasoMedio, D("2.5"));
  // Per due date, newest first; a title of value 0 is counted; the future
  // settlement moves a settlement after today back to pending.
  const QDateTime fim(hoje, QTime(23, 59, 59));
  const QList<TLinhaTotais> t{{QDate(2026, 3, 10), {}, 1, false, 0, D("100"), D("0"), D("100")},
                              {QDate(2026, 3, 10), {}, -1, false, 0, D("60"), D("0"), D("60")},
                              {QDate(2026, 3, 12), QDateTime(hoje.addDays(1), QTime()), 1, false, 0, D("50"), D("50"), D("0")},
                              {QDate(2026, 3, 12), {}, 1, false, 0, D("0"), D("0"), D("0")}};
  const QList<TTotalDia> sem = SomaTotais(t, false, fim);
  ASSERT_EQ(sem.size(), 2);
  EXPECT_EQ(sem[0].DtVenc, QDate(2026, 3, 12));
  EXPECT_EQ(sem[1].TotalDia, D("40"));
  EXPECT_EQ(sem[0].TotalPendente, D("0"));
  EXPECT_EQ(sem[0].TotalPago, D("50"));
  EXPECT_EQ(sem[0].TotalPagoAtraso, D("50"));
  const QList<TTotalDia> com = SomaTotais(t, true, fim);
  EXPECT_EQ(com[0].TotalPendente, D("50"));
  EXPECT_EQ(com[0].TotalPago, D("0"));
}

// ---- the sheet on both engines -----------------------------------------------------

class PartnerFinanceSheet : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    hoje = QDate::currentDate();
    Exec("DELETE FROM TSIPAR WHERE CHAVE IN ('PERCMULTA', 'TAXADIAATRASO', 'JUROSIMPLES', 'JUROSIMPLESCP', 'RENEGTIPTIT')");
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, NUMDEC) VALUES ('PERCMULTA', 0, 'D', 2), ('TAXADIAATRASO', 0, 'D', 0.1)");
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('JUROSIMPLES', 0, 'L', 'S')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ, CLIENTE, FORNECEDOR, LIMCRED) VALUES "
         "(7, 'MATRIZ', 'MATRIZ SA', 7, 'S', 'S', 5000), (8, 'FILIAL', 'FILIAL SA', 7, 'S', 'S', 0), "
         "(9, 'OUTRO', 'OUTRO SA', 9, 'S', 'S', 0)");
    Exec("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, PERCMULTA, PERCJUROS, CODMOEDA) VALUES (3, 'BOLETO', 2, 3, 0)");
  }
  void TearDown() override {
    folha.reset();
    LiberaCamposAdicionais();
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { Db().ExecSQL(QLatin1String(sql)); }
  void Exec(const QString& sql) { Db().ExecSQL(sql); }
  QString Dia(int deslocamento) const { return hoje.addDays(deslocamento).toString(Qt::ISODate); }
  // A title: kind, partner, value, due date relative to today, and extra columns.
  void Titulo(int nuFin, int recDesp, int codParc, const char* valor, int venc, const QString& colunas = {},
              const QString& valores = {}) {
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, CODPARC, CODTIPTIT, DTNEG, DTVENC, DHMOV, "
                        "VLRDESDOB%1) VALUES (%2, 1, %2, %3, %4, 3, '%5', '%6', '%5 00:00:00', %7%8)")
             .arg(colunas).arg(nuFin).arg(recDesp).arg(codParc).arg(Dia(-40), Dia(venc), QLatin1String(valor), valores));
  }
  TfrmFCFinanceiro& Folha() {
    if (!folha) folha = std::make_unique<TfrmFCFinanceiro>(nullptr);
    return *folha;
  }
  // The sheet with both kinds, pending and settled, and no due-date bounds.
  void Tudo(TfrmFCFinanceiro& f) {
    f.chkReceitas->setChecked(true);
    f.chkDespesas->setChecked(true);
    f.chkPendentes->setChecked(true);
    f.chkBaixados->setChecked(true);
    f.gbVencimento->SetInicio(0);
    f.gbVencimento->SetFim(0);
  }
  QList<qint64> Nufins(TfrmFCFinanceiro& f) {
    QList<qint64> l;
    if (!f.queFinan->Active()) return l;
    for (f.queFinan->First(); !f.queFinan->Eof(); f.queFinan->Next())
      l << f.queFinan->FieldByName(QStringLiteral("NUFIN")).AsInteger();
    std::sort(l.begin(), l.end());
    return l;
  }
  Decimal Campo(TfrmFCFinanceiro& f, qint64 nuFin, const char* campo) {
    EXPECT_TRUE(f.queFinan->Locate(QStringLiteral("NUFIN"), {nuFin}));
    return Decimal::De(f.queFinan->FieldByName(QLatin1String(campo)).AsFloat()).ArredondaLonge(4);
  }
  QDate hoje;
  std::unique_ptr<TfrmFCFinanceiro> folha;
};

TEST_P(PartnerFinanceSheet, EstimativaRodapeECores) {
  Titulo(1, 1, 7, "1000", -10);
  Titulo(2, 1, 7, "100", 5);
  Titulo(3, -1, 7, "60", 5);
  Exec("INSERT INTO TGFIMF (NUFIN, CODIMP, VALOR, TIPIMP) VALUES (2, 1, 5, 1)");
  auto& f = Folha();
  Tudo(f);
  f.chkBaixados->setChecked(false);
  f.CarregaFinanceiro(false, 7, 7);
  EXPECT_EQ(Nufins(f), (QList<qint64>{1, 2, 3}));
  EXPECT_EQ(Campo(f, 1, "JUROMULTA"), D("30"));
  EXPECT_EQ(Campo(f, 1, "ATRASO"), D("10"));
  EXPECT_EQ(Campo(f, 1, "VLRLIQUIDO"), D("1030"));
  EXPECT_EQ(Campo(f, 2, "JUROMULTA"), D("0"));
  EXPECT_EQ(Campo(f, 2, "VLRLIQUIDO"), D("105"));  // with the title's tax
  // Both kinds: the footer subtracts the payables.
  EXPECT_EQ(f.Somas.Valor(QStringLiteral("VLRDESDOB")), D("1040"));
  EXPECT_EQ(f.ResumoReceber.Total, D("1100"));
  EXPECT_EQ(f.ResumoPagar.Total, D("60"));
  EXPECT_EQ(f.QtdAReceber, 2);
  // Row colours of the user's preferences: receivables blue, payables red.
  ASSERT_TRUE(f.queFinan->Locate(QStringLiteral("NUFIN"), {3}));
  EXPECT_EQ(f.CoresDaLinha(f.queFinan->RecNo() - 1).Fonte, ui::cores::clRed);
  ASSERT_TRUE(f.queFinan->Locate(QStringLiteral("NUFIN"), {2}));
  EXPECT_EQ(f.CoresDaLinha(f.queFinan->RecNo() - 1).Fonte, ui::cores::clBlue);
  // The footer's sums are shown whole, above its scroll bar.
  f.resize(900, 600);
  f.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(f.griRodape->isVisible());
  const QRect soma = f.griRodape->visualRect(f.griRodape->model()->index(0, 0));
  EXPECT_GT(soma.height(), 0);
  EXPECT_LE(soma.bottom(), f.griRodape->viewport()->height()) << "the scroll bar covers the sums";
  dvtest::Foto(f, "ficha_financeiro.png");

  // Title-type rates (RENEGTIPTIT): 30,20.
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('RENEGTIPTIT', 0, 'L', 'S')");
  folha.reset();
  auto& g = Folha();
  Tudo(g);
  g.chkDespesas->setChecked(false);
  g.CarregaFinanceiro(false, 7, 7);
  EXPECT_EQ(Campo(g, 1, "JUROMULTA"), D("30.2"));
  // One kind only: the footer adds without signs.
  EXPECT_EQ(g.Somas.Valor(QStringLiteral("VLRDESDOB")), D("1100"));
}

TEST_P(PartnerFinanceSheet, TotaisPorVencimentoEBaixaFutura) {
  Titulo(1, 1, 7, "100", -3);
  Titulo(2, -1, 7, "60", -3);
  Titulo(3, 1, 7, "0", -3);
  Titulo(4, 1, 7, "50", 2, QStringLiteral(", DHBAIXA, VLRBAIXA"), QStringLiteral(", '%1 00:00:00', 50").arg(Dia(1)));
  auto& f = Folha();
  Tudo(f);
  f.chkBaixados->setChecked(false);
  f.CarregaFinanceiro(false, 7, 7);
  EXPECT_EQ(Nufins(f), (QList<qint64>{1, 2, 3}));
  f.btnTotaisClick();
  ASSERT_TRUE(f.VisaoTotais);
  EXPECT_FALSE(f.queFinan->Active());
  ASSERT_EQ(f.queTotais->RecordCount(), 1);
  EXPECT_DOUBLE_EQ(f.queTotais->FieldByName(QStringLiteral("TOTALDIA")).AsFloat(), 40.0);
  dvtest::Foto(f, "ficha_financeiro_totais.png");
  f.btnTotaisClick();
  EXPECT_FALSE(f.VisaoTotais);
  // Settled tomorrow: pending under the future settlement.
  f.popBaixaFutura->setChecked(true);
  f.btnAplicarClick();
  EXPECT_EQ(Nufins(f), (QList<qint64>{1, 2, 3, 4}));
  EXPECT_EQ(f.ResumoReceber.Total, D("150"));
  EXPECT_EQ(f.QtdAReceber, 3);
  EXPECT_EQ(f.QtdRecebidos, 0);
  f.btnTotaisClick();
  EXPECT_EQ(f.queTotais->RecordCount(), 2);
  f.queTotais->First();  // newest due date first
  EXPECT_DOUBLE_EQ(f.queTotais->FieldByName(QStringLiteral("TOTALPENDENTE")).AsFloat(), 50.0);
  f.btnTotaisClick();
  f.popBaixaFutura->setChecked(false);
  f.chkPendentes->setChecked(false);
  f.chkBaixados->setChecked(true);
  f.btnAplicarClick();
  EXPECT_EQ(Nufins(f), (QList<qint64>{4}));
  EXPECT_EQ(f.ValorRecebido, D("50"));
}

TEST_P(PartnerFinanceSheet, MatrizOrigemPEContrato) {
  Titulo(1, 1, 7, "10", -1);
  Titulo(2, 1, 8, "20", -1, QStringLiteral(", ORIGEM"), QStringLiteral(", 'P'"));
  Titulo(3, 1, 9, "30", -1, QStringLiteral(", NUMCONTRATO"), QStringLiteral(", 55"));
  Titulo(4, 1, 8, "40", -1, QStringLiteral(", NUMCONTRATO"), QStringLiteral(", 55"));
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, STATUSNOTA, VLRNOTA) VALUES "
       "(1, 1, 1, '2026-01-01 00:00:00', 7, '2026-01-10', 'V', 'L', 100), "
       "(2, 1, 1, '2026-01-01 00:00:00', 8, '2026-01-10', 'V', 'L', 23)");
  auto& f = Folha();
  Tudo(f);
  f.CarregaFinanceiro(true, 7, 7);
  EXPECT_EQ(Nufins(f), (QList<qint64>{1, 2, 4}));
  EXPECT_EQ(f.TotalVendas, D("123"));
  EXPECT_TRUE(f.queFinan->FieldByName(QStringLiteral("NOMEPARC")).Visible);
  // A user linked to a partner sees titles of origin "P" of his partner only.
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODPARC) VALUES (41, 'VENDEDOR', 'x', 7)");
  dm->CodUsuLogado = 41;
  folha.reset();
  auto& g = Folha();
  Tudo(g);
  g.CarregaFinanceiro(true, 7, 7);
  EXPECT_EQ(Nufins(g), (QList<qint64>{1, 4}));
  // The contracts host: one contract's titles, whoever the partner, no sales total.
  g.FiltraContrato(55);
  EXPECT_EQ(Nufins(g), (QList<qint64>{3, 4}));
  EXPECT_TRUE(g.lblTotVendas->isHidden());
  EXPECT_FALSE(g.queFinan->FieldByName(QStringLiteral("NOMEPARC")).Visible);
}

// The statements the sheet builds, run on partner 7's titles: 1 receivable
// and 2 payable pending, 3 and 4 renegotiated (receivable, payable), 5
// settled yesterday and 6 settled tomorrow (both receivables).
TEST_P(PartnerFinanceSheet, ConsultasPorTipoSituacaoEDatas) {
  Titulo(1, 1, 7, "10", -1);
  Titulo(2, -1, 7, "20", -2);
  Titulo(3, 0, 7, "30", -3, QStringLiteral(", NURENEG"), QStringLiteral(", 5"));
  Titulo(4, 0, 7, "40", -4, QStringLiteral(", NURENEG"), QStringLiteral(", -5"));
  Titulo(5, 1, 7, "50", 5, QStringLiteral(", DHBAIXA, VLRBAIXA"), QStringLiteral(", '%1 00:00:00', 50").arg(Dia(-1)));
  Titulo(6, 1, 7, "60", 6, QStringLiteral(", DHBAIXA, VLRBAIXA"), QStringLiteral(", '%1 00:00:00', 60").arg(Dia(1)));
  const auto nufins = [this](const TSql& sql) {
    db::Query q(nullptr, &Db());
    Vincula(q, sql);
    q.Open();
    QList<qint64> l;
    for (; !q.Eof(); q.Next()) l << q.FieldByName(QStringLiteral("NUFIN")).AsInteger();
    std::sort(l.begin(), l.end());
    return l;
  };
  const auto opcoes = [this] {
    TOpcoes o;
    o.Codigo = 7;
    o.FimDoDia = QDateTime(hoje, QTime(23, 59, 59));
    return o;
  };
  struct Caso {
    bool rec, desp, reneg;
    QList<qint64> nufins;
  } tipos[] = {
      {true, true, false, {1, 2}},  {true, true, true, {1, 2, 3, 4}}, {true, false, false, {1}},
      {true, false, true, {1, 3}},  {false, true, false, {2}},        {false, true, true, {2, 4}},
      {false, false, true, {}},
  };
  for (const Caso& c : tipos) {
    SCOPED_TRACE(testing::Message() << c.rec << c.desp << c.reneg);
    TOpcoes o = opcoes();
    o.Receitas = c.rec;
    o.Despesas = c.desp;
    o.MostReneg = c.reneg;
    EXPECT_EQ(nufins(SqlTitulos(o)), c.nufins);
  }
  // Pending only, settled only, both; the future settlement counts a title
  // settled after today as pending.
  TOpcoes o = opcoes();
  EXPECT_EQ(nufins(SqlTitulos(o)), (QList<qint64>{1, 2}));
  o.Pendentes = false;
  o.Baixados = true;
  EXPECT_EQ(nufins(SqlTitulos(o)), (QList<qint64>{5, 6}));
  o.Pendentes = true;
  EXPECT_EQ(nufins(SqlTitulos(o)), (QList<qint64>{1, 2, 5, 6}));
  // ... though the pending count counts only the pending receivables.
  const auto primeiro = [this](const TSql& sql) {
    db::Query q(nullptr, &Db());
    Vincula(q, sql);
    q.Open();
    return q.Fields(0).AsInteger();
  };
  EXPECT_EQ(primeiro(SqlContagem(o, 1)), 1);
  o.Baixados = false;
  o.BaixaFutura = true;
  EXPECT_EQ(nufins(SqlTitulos(o)), (QList<qint64>{1, 2, 6}));
  // Due dates: up to today less two days, then from today.
  o = opcoes();
  o.DtFim = hoje.addDays(-2);
  EXPECT_EQ(nufins(SqlTitulos(o)), (QList<qint64>{2}));
  o.DtFim = {};
  o.DtInicio = hoje;
  o.Baixados = true;
  EXPECT_EQ(nufins(SqlTitulos(o)), (QList<qint64>{5, 6}));
  // A sort the sheet does not know falls back to the negotiation date and
  // the statement still runs.
  o = opcoes();
  o.Ordem = QStringLiteral("DTVENC DESC; DROP TABLE TGFFIN");
  EXPECT_EQ(nufins(SqlTitulos(o)), (QList<qint64>{1, 2}));
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")).toInt(), 6);
}

// A stand-in for the financial movement window: records what it is told.
class TfrmMovFin : public QWidget, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  bool RecebeMensagem(int, QWidget*) override { return false; }
  bool RecebeMensagemParametros(int m, QWidget*, qint64, qint64 l) override {
    recebidas << qMakePair(m, l);
    return true;
  }
  QList<QPair<int, qint64>> recebidas;
};

TEST_P(PartnerFinanceSheet, DuploCliqueEPreferencias) {
  Titulo(5, 1, 7, "10", -1);
  auto& f = Folha();
  Tudo(f);
  f.CarregaFinanceiro(false, 7, 7);
  f.griFinanDblClick();  // no movement window open: only the main window hears of it
  TfrmMovFin movFin;
  f.griFinanDblClick();
  ASSERT_EQ(movFin.recebidas.size(), 1);
  EXPECT_EQ(movFin.recebidas.first(), qMakePair(ui::MSG_EXIBE_TITULO, qint64{5}));

  // Sorting: a calculated column is refused; a column toggles its direction.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.griFinanTitleButtonClick(QStringLiteral("JUROMULTA")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  f.griFinanTitleButtonClick(QStringLiteral("VLRDESDOB"));
  f.griFinanTitleButtonClick(QStringLiteral("VLRDESDOB"));
  EXPECT_FALSE(f.OrdemAscendente);

  // The colour dialog: the agenda's colours borrowed; "Padrão" then cancel stores nothing.
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FRMAGENFINPR"), {QStringLiteral("APAGARFONTE=clOlive")});
  {
    TfrmFCFinanceiroPrefer d;
    dvtest::Foto(d, "ficha_financeiro_preferencias.png");
    d.btnPadraoClick();
    d.reject();
  }
  QStringList guardado;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("FRMFCFINANCEIROPR"), guardado);
  EXPECT_TRUE(guardado.isEmpty());
  TfrmAgenFinPr::ExecutaModal = [](TfrmAgenFinPr& d) {
    d.chkUsarCoresAgenFinan->setChecked(true);
    d.btnOKClick();
    return d.result();
  };
  f.btnPreferenciasClick();
  TfrmAgenFinPr::ExecutaModal = [](TfrmAgenFinPr& d) { return d.exec(); };
  EXPECT_EQ(f.Preferencias->APagarFonte, ui::cores::clOlive);
  EXPECT_TRUE(f.Preferencias->UsarCoresAgenda);
  // Later changes of the agenda's colours reach the sheet.
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FRMAGENFINPR"), {QStringLiteral("APAGARFONTE=clNavy")});
  EXPECT_EQ(TAgendaFinPref(QStringLiteral("FRMFCFINANCEIROPR")).APagarFonte, ui::cores::clNavy);

  // The interval dialog: negatives refused, "Personalizado" enables the days.
  TfrmPrefESTCFCFI i;
  i.Chave = f.ChaveConfiguracao;
  i.FormShow();
  EXPECT_FALSE(i.grpPersonalizado->isEnabled());
  i.cmbTipoVencto->setCurrentIndex(4);
  EXPECT_TRUE(i.grpPersonalizado->isEnabled());
  dvtest::Foto(i, "ficha_financeiro_intervalo.png");
  i.edtUltimos->setValue(-1);
  EXPECT_EQ(dvtest::MensagemDe([&] { i.btnOKClick(); }),
            QStringLiteral("Não é permitido valor negativo para o campo \"Últimos dias\"."));
  i.edtUltimos->setValue(3);
  i.edtProximos->setValue(2);
  i.btnOKClick();
  f.CarregaPreferencias();
  EXPECT_EQ(os::ToQDateTime(f.gbVencimento->Inicio()).date(), f.DataHoje.addDays(-3));
  EXPECT_EQ(os::ToQDateTime(f.gbVencimento->Fim()).date(), f.DataHoje.addDays(2));
}

// A user-defined extra column of the titles is listed with its dictionary
// label and sorts; natures show in their hierarchical form; the user's column
// order and widths survive a new apply and a new sheet; the sorted title is
// marked by its direction.
TEST_P(PartnerFinanceSheet, ColunasAdicionaisArranjoEHierarquia) {
  Exec("ALTER TABLE TGFFIN ADD AD_OBSFIN VARCHAR(30)");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (901, 'TGFFIN', 'Financeiro')");
  Exec(QStringLiteral("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ORDEM) "
                      "VALUES (901, 'AD_OBSFIN', 'Obs. do título', 30, 'T', 1)"));
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  Titulo(1, 1, 7, "10", -1, QStringLiteral(", AD_OBSFIN, CODNAT"), QStringLiteral(", 'urgente', 1020003"));
  Titulo(2, 1, 7, "20", -2, QStringLiteral(", AD_OBSFIN"), QStringLiteral(", 'antes'"));
  dm->HierNatureza.Mascara = QStringLiteral("9.99.9999");
  dm->HierNatureza.Largura = 7;
  auto& f = Folha();
  Tudo(f);
  f.CarregaFinanceiro(false, 7, 7);
  ASSERT_EQ(f.ColunasExtras(), QStringList{QStringLiteral("FIN.AD_OBSFIN AS FINAD_OBSFIN")});
  db::Field& obs = f.queFinan->FieldByName(QStringLiteral("FINAD_OBSFIN"));
  EXPECT_EQ(obs.DisplayLabel, QStringLiteral("Obs. do título"));
  ASSERT_TRUE(f.queFinan->Locate(QStringLiteral("NUFIN"), {1}));
  EXPECT_EQ(f.queFinan->FieldByName(QStringLiteral("FINAD_OBSFIN")).AsString(), QStringLiteral("urgente"));
  EXPECT_EQ(f.queFinan->FieldByName(QStringLiteral("CODNAT")).Text(), QStringLiteral("1.02.0003"));
  // Sorting by the extra column, ascending then descending, marked on its title.
  f.griFinanTitleButtonClick(QStringLiteral("FINAD_OBSFIN"));
  f.queFinan->First();
  EXPECT_EQ(f.queFinan->FieldByName(QStringLiteral("NUFIN")).AsInteger(), 2);
  EXPECT_EQ(f.griFinanCorTitulo(f.queFinan->FieldByName(QStringLiteral("FINAD_OBSFIN"))), 1);
  EXPECT_EQ(f.griFinanCorTitulo(f.queFinan->FieldByName(QStringLiteral("DTNEG"))), -1);
  f.griFinanTitleButtonClick(QStringLiteral("FINAD_OBSFIN"));
  EXPECT_EQ(f.griFinanCorTitulo(f.queFinan->FieldByName(QStringLiteral("FINAD_OBSFIN"))), 0);
  f.queFinan->First();
  EXPECT_EQ(f.queFinan->FieldByName(QStringLiteral("NUFIN")).AsInteger(), 1);
  // The user's arrangement: the value first, 17 characters wide.
  f.queFinan->SetPosicaoCampo(f.queFinan->FieldByName(QStringLiteral("VLRDESDOB")), 0);
  // The user widens it on the grid.
  for (int c = 0; c < f.griFinan->horizontalHeader()->count(); ++c)
    if (f.griFinan->CampoDaColuna(c)->FieldName() == QLatin1String("VLRDESDOB"))
      f.griFinan->horizontalHeader()->resizeSection(c, f.griFinan->PixelsDe(17));
  f.btnAplicarClick();
  EXPECT_EQ(f.queFinan->CampoNaPosicao(0).FieldName(), QStringLiteral("VLRDESDOB"));
  EXPECT_EQ(f.queFinan->FieldByName(QStringLiteral("VLRDESDOB")).DisplayWidth, 17);
  folha.reset();  // saves the settings
  QStringList conf;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("ESTCFCFI"), conf);
  EXPECT_TRUE(conf.contains(QStringLiteral("campo0=VLRDESDOB"))) << conf.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(conf.contains(QStringLiteral("Wcampo0=17")));
  EXPECT_TRUE(conf.contains(QStringLiteral("ORDEM=FINAD_OBSFIN")));
  auto& g = Folha();
  g.CarregaFinanceiro(false, 7, 7);
  EXPECT_EQ(g.queFinan->CampoNaPosicao(0).FieldName(), QStringLiteral("VLRDESDOB"));
  EXPECT_EQ(g.queFinan->FieldByName(QStringLiteral("VLRDESDOB")).DisplayWidth, 17);
  EXPECT_EQ(g.Ordem, QStringLiteral("FINAD_OBSFIN"));
  Tudo(g);
  g.btnAplicarClick();
  EXPECT_EQ(g.queFinan->RecordCount(), 2);
  g.queFinan->SetPosicaoCampo(g.queFinan->FieldByName(QStringLiteral("FINAD_OBSFIN")), 1);
  g.griFinan->AplicaLayout();
  dvtest::Foto(g, "ficha_financeiro_coluna_adicional.png");
  dm->HierNatureza = {};
}

DV_DB_TEST_SUITE(PartnerFinanceSheet);

}  // namespace

#include "fichaFinanceira_test.moc"
