// The negotiation window over a note's titles and the fixed due-date
// prompt, driven without a user; screenshots when DV_SCREENSHOT_DIR is set.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "finance/frmFixa.h"
#include "finance/frmParcelamento.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "platform/ui/Application.h"

namespace {

class FinanceTitlesJanelas : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->dba.ExecSQL("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA) VALUES (1, 1, 10, '2026-01-01 00:00:00', 3)");
    dm->dba.ExecSQL("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('TPVBLQNEGJUR', 0, 'T', '30, 4')");
    for (int i = 1; i <= 2; ++i)
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
                                     " DESDOBRAMENTO) VALUES (%1, 1, 1, 5, 1, '2026-01-02', '2026-0%1-02', '2026-01-02 00:00:00', 500, '%1')")
                          .arg(i));
    titulos = std::make_unique<db::Query>(nullptr, &dm->dba);
    titulos->SQL = QStringList{"SELECT * FROM TGFFIN WHERE NUNOTA = 1 ORDER BY NUFIN"};
    titulos->RequestLive = true;
    // The caller's storing rule this window leans on: a new title's number.
    titulos->BeforePost = [this](db::DataSet& d) {
      if (d.FieldByName("NUFIN").IsNull()) d.FieldByName("NUFIN").SetAsInteger(100 + d.RecordCount());
    };
    titulos->Open();
  }
  void TearDown() override {
    titulos.reset();
    DmTSITest::TearDown();
  }
  std::unique_ptr<db::Query> titulos;
};

TEST_P(FinanceTitlesJanelas, NegociacaoGeraParcelasEEscreveOsTitulos) {
  TfrmParcelamento f;
  f.Prepara(false, titulos.get(), QDate(2026, 1, 2), 2, 0, 0, 1100);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Negociação com juro Composto"));
  EXPECT_TRUE(f.Permitido) << "type 3 is not in \"30, 4\"";
  EXPECT_EQ(f.griParcelas->rowCount(), 2);
  f.ediEntrada1->setValue(100);
  f.ediQtdParcela->setValue(3);
  script.script.Push(ui::mrYes);
  f.btnGerarClick();
  ASSERT_EQ(f.griParcelas->rowCount(), 3);
  EXPECT_EQ(f.griParcelas->item(0, 1)->text(), QStringLiteral("346,75"));
  EXPECT_EQ(f.griParcelas->item(2, 0)->text(), QStringLiteral("02/04/2026"));
  dvtest::Foto(f, "negociacao_com_juro.png");

  // All rows fixed: recomputing by the rate is refused and the user is
  // left on the grid, where rows are unfixed.
  f.show();
  f.activateWindow();
  f.btnCalcularTaxaJuro->setFocus();
  QCoreApplication::processEvents();
  for (int i = 0; i < 3; ++i) f.griParcelas->item(i, 2)->setCheckState(Qt::Checked);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnCalcularTaxaJuroClick(); }), QStringLiteral("Pelo menos uma parcela deve estar não fixa."));
  EXPECT_EQ(f.focusWidget(), f.griParcelas);
  f.hide();

  // Down payment on the first title, the instalments on the next, a copy
  // of the last title for the third.
  script.script.Push(ui::mrYes);
  f.btnGerarFinanceiroClick();
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1").toInt(), 4);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 1").toDouble(), 100);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 1").toDouble(), 100 + 3 * 346.75);
}

TEST_P(FinanceTitlesJanelas, TipoBloqueadoNaoGeraFinanceiro) {
  dm->dba.ExecSQL("UPDATE TGFCAB SET CODTIPVENDA = 4");
  TfrmParcelamento f;
  int mostrada = 0;
  TfrmParcelamento::ExecutaModal = [&](TfrmParcelamento&) { return ++mostrada; };
  f.AbreNegociacao(true, titulos.get(), QDate(2026, 1, 2), 2, 0, 0, 1000);
  TfrmParcelamento::ExecutaModal = [](TfrmParcelamento& d) { return d.exec(); };
  EXPECT_EQ(mostrada, 1);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Negociação com juro Simples"));
  EXPECT_FALSE(f.Permitido);
  EXPECT_FALSE(f.btnGerarFinanceiro->isEnabled());
}

// Leaving a field: negative discounts and down payment go back to 0, a
// negative rate and a total with interest below TE are refused, discounts
// that leave no total return to the values given at opening; a field that
// passes recomputes the instalments by the rate.
TEST_P(FinanceTitlesJanelas, ChecagensAoSairDosCampos) {
  TfrmParcelamento f;
  f.Prepara(false, titulos.get(), QDate(2026, 1, 2), 2, 10, 20, 1100);
  struct Caso {
    const char* nome;
    QDoubleSpinBox* campo;
    double valor;
    void (TfrmParcelamento::*sai)();
    const char* mensagem;
    double depois;
  };
  const Caso casos[] = {
      {"desconto de produto", f.ediDescProd1, -5, &TfrmParcelamento::ediDescProd1Exit,
       "Valor de desconto do produto não pode ser negativo.", 0},
      {"desconto de serviço", f.ediDescServ1, -5, &TfrmParcelamento::ediDescServ1Exit,
       "Valor de desconto de serviço não pode ser negativo.", 0},
      {"entrada", f.ediEntrada1, -1, &TfrmParcelamento::ediEntrada1Exit, "Valor da entrada não pode ser negativo.", 0},
      {"taxa", f.ediTaxa1, -1, &TfrmParcelamento::ediTaxa1Exit, "Taxa de juros não pode ser negativa.", -1},
      {"total com juros", f.ediTotCJuros1, 50, &TfrmParcelamento::ediTotCJuros1Exit,
       "Total com juros não pode ser menor que (Total - Entrada).", 1070},
      {"descontos acima do total", f.ediDescProd1, 2000, &TfrmParcelamento::ediDescProd1Exit,
       "Total parcial tem que estar maior que zero, verifique os descontos.", 20},
      {"entrada acima do total", f.ediEntrada1, 1080, &TfrmParcelamento::ediEntrada1Exit,
       "(Total menos a Entrada) tem que estar maior que zero.", 1080},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    f.ediDescProd1->setValue(20);
    f.ediDescServ1->setValue(0);
    f.ediEntrada1->setValue(0);
    f.ediTaxa1->setValue(2);
    c.campo->setValue(c.valor);
    EXPECT_EQ(dvtest::MensagemDe([&] { (f.*c.sai)(); }), QString::fromUtf8(c.mensagem));
    EXPECT_DOUBLE_EQ(c.campo->value(), c.depois);
    if (c.valor == 2000) EXPECT_DOUBLE_EQ(f.ediDescServ1->value(), 10) << "back to the value given at opening";
  }
  EXPECT_EQ(dvtest::MensagemDe([&] {
              f.comFrequencia->setCurrentIndex(parcelamento::Personalizada);
              f.ediIntervaloExit();
            }),
            QStringLiteral("Intervalo da freqüência deve ser informado."));
  f.comFrequencia->setCurrentIndex(parcelamento::Mensal);

  // Accepted: TE 970.00 over the two rows at 2 % compound.
  f.ediDescServ1->setValue(10);
  f.ediEntrada1->setValue(100);
  f.ediEntrada1Exit();
  EXPECT_DOUBLE_EQ(f.ediTotalTE1->value(), 970);
  ASSERT_EQ(f.griParcelas->rowCount(), 2);
  EXPECT_EQ(f.griParcelas->item(0, 1)->text(), QStringLiteral("499,60"));
  EXPECT_EQ(f.griParcelas->item(1, 1)->text(), QStringLiteral("499,60"));

  // A grid row needs a due date and a value above 0.
  f.griParcelas->item(0, 1)->setText(QStringLiteral("0,00"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaParcela(0); }), QStringLiteral("Valor da parcela deve ser maior que zero."));
  f.griParcelas->item(1, 0)->setText(QString());
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaParcela(1); }), QStringLiteral("Informe a data de vencimento."));
}

// The checks run when the focus moves to another control, not when a
// message box or another window takes it (the refusal's own box then would
// run the check again).
TEST_P(FinanceTitlesJanelas, ChecagemNaSaidaDoFoco) {
  TfrmParcelamento f;
  f.Prepara(false, titulos.get(), QDate(2026, 1, 2), 2, 0, 0, 1000);
  QStringList mostradas;
  SetErrorHandler([&](const std::exception& e) { mostradas << MensagemDe(e); });
  f.ediTaxa1->setValue(-1);
  for (Qt::FocusReason r : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::TabFocusReason}) {
    QFocusEvent saida(QEvent::FocusOut, r);
    QCoreApplication::sendEvent(f.ediTaxa1, &saida);
  }
  SetErrorHandler([](const std::exception& e) { ui::ShowException(e); });
  EXPECT_EQ(mostradas, QStringList{QStringLiteral("Taxa de juros não pode ser negativa.")});
}

// The popup menu runs the buttons' work; "Gravar a Ultima Taxa Utilizada?"
// is kept per user with the last rate, which the next window takes as its
// minimum rate; an unreadable rate reads as 0.
TEST_P(FinanceTitlesJanelas, MenuETaxaGravada) {
  {
    TfrmParcelamento f;
    QStringList textos;
    for (QAction* a : f.popParcelamento->actions()) textos << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(textos, (QStringList{"Gerar Prestações", "Calcular pela Taxa ", "Calcular pelo Total com Juros",
                                   "Calcular pelas Prestações", "-", "Gravar a Ultima Taxa Utilizada?"}));
    EXPECT_FALSE(f.popGravarUltimaTaxa->isChecked());
    f.popParcelamento->popup(QPoint(0, 0));
    dvtest::Foto(*f.popParcelamento, "negociacao_com_juro_menu.png");
    f.popParcelamento->close();
    f.Prepara(false, nullptr, QDate(2026, 1, 2), 2, 0, 0, 1000);
    f.ediQtdParcela->setValue(3);
    f.popGerar->trigger();
    ASSERT_EQ(f.griParcelas->rowCount(), 3);
    EXPECT_EQ(f.griParcelas->item(0, 1)->text(), QStringLiteral("346,75"));
    f.popGravarUltimaTaxa->trigger();
    EXPECT_TRUE(f.popGravarUltimaTaxa->isChecked());
    f.ediTaxa1->setValue(3.5);
  }
  QStringList conf;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("ESTUPF"), conf);
  EXPECT_EQ(conf, (QStringList{"popGravarUltimaTaxa=S", "taxa=3,50000000"}));
  {
    TfrmParcelamento f;
    EXPECT_TRUE(f.popGravarUltimaTaxa->isChecked());
    f.Prepara(false, titulos.get(), QDate(2026, 1, 2), 2, 0, 0, 1000);
    EXPECT_DOUBLE_EQ(f.ediTaxa1->value(), 3.5) << "the saved rate, not the caller's";
    EXPECT_DOUBLE_EQ(f.ediTaxa2->value(), 3.5);
  }
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("ESTUPF"), {"popGravarUltimaTaxa=S", "taxa=abc"});
  TfrmParcelamento f;
  f.Prepara(false, titulos.get(), QDate(2026, 1, 2), 2, 0, 0, 1000);
  EXPECT_DOUBLE_EQ(f.ediTaxa1->value(), 0);
  dvtest::Foto(f, "negociacao_com_juro_taxa_gravada.png");
}

TEST_P(FinanceTitlesJanelas, VencimentoFixo) {
  TfrmFixa f;
  f.Minimo = QDate(2026, 3, 10);
  f.Data = QDate(2026, 4, 9);
  f.Prepara();
  EXPECT_EQ(f.calend1->date(), QDate(2026, 4, 9));
  dvtest::Foto(f, "fixa_vencimento.png");
  f.calend1->setDate(QDate(2026, 3, 1));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOkClick(); }), QStringLiteral("Data menor que o permitido"));
  f.calend1->setDate(QDate(2026, 3, 31));
  f.btnOkClick();
  EXPECT_EQ(f.Data, QDate(2026, 3, 31));
  TfrmFixa::ExecutaModal = [](TfrmFixa&) { return 0; };  // closed without OK
  EXPECT_EQ(TfrmFixa::Pergunta(QDate(2026, 1, 1), QDate(2026, 2, 5)), QDate(2026, 2, 5));
  TfrmFixa::ExecutaModal = [](TfrmFixa& d) { return d.exec(); };
}

DV_DB_TEST_SUITE(FinanceTitlesJanelas);

}  // namespace
