// A title paid with several payment titles: the posting of the rows (one
// bank movement each, the added titles with the title's additional columns,
// the surplus as credit with its links), the payments grid of the write-off
// window (who may enter the mode, the cheque band typed in a row's history,
// the change row, the title's own row kept, the totals) and two
// workstations posting over the same title at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>
#include <QTableView>

#include "base/security/senha.h"
#include "finance/collection/forms/frmCmc7.h"
#include "finance/dmTGF.h"
#include "finance/settlement/filJurosTroco.h"
#include "finance/settlement/frmBaixa.h"
#include "finance/settlement/frmPergDescPen.h"
#include "finance/settlement/lancamentoBaixa.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "base/componentes/TovEdit.h"
#include "tests/finance/settlement/baixaTituloTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace baixaVariosTest {

using lancamentoBaixa::TLancamentoBaixa;
using lancamentoBaixa::TLinha;
using modelosBaixa::TJurosTroco;
using num::Decimal;

Decimal D(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

const QString kBanda = QStringLiteral("<23712345<0180001234>123456789012:");

class WriteoffFeaturesPagamentos : public BaixaTituloTest {
 protected:
  void SetUp() override {
    BaixaTituloTest::SetUp();
    for (const auto& [cod, nome] : {std::pair{1, "DINHEIRO"}, std::pair{5, "CHEQUE"}})
      Insere(QStringLiteral("TGFTIT"), {{"CODTIPTIT", cod}, {"DESCRTIPTIT", nome}, {"ATIVO", "S"}});
    PreferenciasCredito();
  }
  // The titles here are paid in cash.
  void Titulo(qint64 nuFin, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODTIPTIT", 1}};
    c.insert(extra);
    BaixaTituloTest::Titulo(nuFin, valor, c);
  }
  // A payment row as the grid hands it over.
  static TLinha Linha(qint64 nuFin, const char* valor, int codTipTit = 1, const QString& nossoNum = {}) {
    TLinha l;
    l.Poe(QStringLiteral("NUFIN"), nuFin);
    l.Poe(QStringLiteral("VLRBAIXA"), D(valor));
    l.Poe(QStringLiteral("CODTIPTIT"), codTipTit);
    if (!nossoNum.isEmpty()) l.Poe(QStringLiteral("NOSSONUM"), nossoNum);
    return l;
  }
  static std::function<std::optional<TJurosTroco::Escolha>(TJurosTroco&)> Credito() {
    return [](TJurosTroco&) { return std::optional<TJurosTroco::Escolha>(TJurosTroco::CreditoCompensar); };
  }
};
DV_DB_TEST_SUITE(WriteoffFeaturesPagamentos);

// 60.00 + 50.00 for 100.00 with the credit option: the title pays 60.00,
// the added title crosses what is due and keeps 40.00, handing 10.00 back
// as credit; the arrangement holds three "X" links, the title its "P" link;
// every payment row has its own bank movement. A third row of 5.00 is all
// surplus: a credit of its own with its payable credit, both linked "A".
// The added titles inherit the title's additional column.
TEST_P(WriteoffFeaturesPagamentos, CreditoPelasLinhas) {
  Exec(QStringLiteral("ALTER TABLE TGFFIN ADD COLUMN AD_OBRA VARCHAR(20)"));
  dm->dba.Catalog().Invalidate();
  struct Caso {
    qint64 nuFin;
    std::vector<const char*> valores;
    int movimentos, ligacoesA, creditosDespesa;
  } casos[] = {{100, {"60", "50"}, 3, 0, 1}, {200, {"60", "50", "5"}, 4, 2, 2}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nuFin);
    Titulo(c.nuFin, 100, {{"AD_OBRA", "PONTE"}});
    const qint64 movimentosAntes = Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC"));
    const qint64 despesasAntes = Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = -1"));
    TLancamentoBaixa l = lancamentoBaixa::PreparaLancamento(*dm, c.nuFin);
    l.Pagamentos.push_back(Linha(c.nuFin, c.valores[0]));
    for (size_t i = 1; i < c.valores.size(); ++i) l.Pagamentos.push_back(Linha(0, c.valores[i], 5, QStringLiteral("00012%1").arg(i)));
    l.PerguntaExcesso = Credito();
    const auto r = lancamentoBaixa::Baixa(*dm, l);
    ASSERT_EQ(r.NuFinsPagamento.size(), static_cast<qsizetype>(c.valores.size()));
    EXPECT_EQ(r.NuFinsPagamento.front(), c.nuFin);
    EXPECT_EQ(r.ListaNuBco.split(QLatin1Char(',')).size(), static_cast<qsizetype>(c.valores.size()));
    const QString w = QStringLiteral(" FROM TGFFIN WHERE DHBAIXA IS NOT NULL AND NUFIN = %1");
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA") + w.arg(c.nuFin)), 60);
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB") + w.arg(c.nuFin)), 60);
    const qint64 segunda = r.NuFinsPagamento[1];
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA") + w.arg(segunda)), 40);
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRCHEQUE") + w.arg(segunda)), 50);
    EXPECT_EQ(Txt(QStringLiteral("SELECT NOSSONUM") + w.arg(segunda)), QStringLiteral("000121"));
    EXPECT_EQ(Int(QStringLiteral("SELECT NUCOMPENS") + w.arg(segunda)), 0);
    EXPECT_EQ(Txt(QStringLiteral("SELECT AD_OBRA") + w.arg(segunda)), QStringLiteral("PONTE"));
    // Each row on its own movement, the credit on another; 110.00 moved.
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")) - movimentosAntes, c.movimentos);
    for (const qint64 n : r.NuFinsPagamento)
      EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT M.VLRLANC FROM TGFMBC M, TGFFIN F WHERE M.NUBCO = F.NUBCO AND F.NUFIN = %1").arg(n)),
                       Dbl(QStringLiteral("SELECT VLRBAIXA") + w.arg(n)));
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA") + w.arg(r.NuFinCreditoReceita)), 10);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'X' AND NUACERTO = %1 AND NUFIN IN (%2, %3, %4)")
                      .arg(r.NuAcerto).arg(segunda).arg(r.NuFinCreditoReceita).arg(r.NuFinCreditoDespesa)),
              3);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'P' AND NUFIN = %1").arg(c.nuFin)), 1);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'P' AND NUFIN = %1").arg(segunda)), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = -1")) - despesasAntes, c.creditosDespesa);
    if (c.ligacoesA == 0) continue;
    // The surplus row: its own credit (NUMNOTA its NUFIN, NUCOMPENS and
    // NUMDUPL its settlement), and its payable credit of 5.00 open.
    const qint64 terceira = r.NuFinsPagamento[2];
    const qint64 acertoA = Int(QStringLiteral("SELECT NUCOMPENS") + w.arg(terceira));
    EXPECT_GT(acertoA, 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTA") + w.arg(terceira)), terceira);
    EXPECT_EQ(Int(QStringLiteral("SELECT NUMDUPL") + w.arg(terceira)), acertoA);
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA") + w.arg(terceira)), 5);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'A' AND NUACERTO = %1").arg(acertoA)), c.ligacoesA);
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE DHBAIXA IS NULL AND RECDESP = -1 AND NUCOMPENS = %1").arg(acertoA)), 5);
  }
}

// 30.00 + 40.00 paid for a title of 100.00, the rest kept pending: the
// title is written off for the 30.00 it pays, the added title for 40.00,
// each on its own movement, and a remainder of 30.00 stays open; the
// three share one "P" settlement. With the simulation panel shown
// (duplicates) a short payment is refused and nothing is written.
TEST_P(WriteoffFeaturesPagamentos, ParcialComVariosTitulosDeixaRestante) {
  Titulo(100, 100);
  TLancamentoBaixa d = lancamentoBaixa::PreparaLancamento(*dm, 100);
  d.Pagamentos = {Linha(100, "30"), Linha(0, "40", 5)};
  d.PerguntaPendencia = [](modelosBaixa::TPergDescPen&) { return true; };
  d.SimulacaoVisivel = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { lancamentoBaixa::Baixa(*dm, d); }),
            QStringLiteral("Baixa para duplicatas deve ser integral."));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 1);

  TLancamentoBaixa l = lancamentoBaixa::PreparaLancamento(*dm, 100);
  l.Pagamentos = {Linha(100, "30"), Linha(0, "40", 5)};
  l.PerguntaPendencia = [](modelosBaixa::TPergDescPen&) { return true; };
  const auto r = lancamentoBaixa::Baixa(*dm, l);
  ASSERT_EQ(r.NuFinsPagamento.size(), 2);
  ASSERT_GT(r.NuFinPendente, 0);
  const QString w = QStringLiteral(" FROM TGFFIN WHERE DHBAIXA IS NOT NULL AND NUFIN = %1");
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB") + w.arg(100)), 30);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA") + w.arg(100)), 30);
  const qint64 segunda = r.NuFinsPagamento[1];
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB") + w.arg(segunda)), 40);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA") + w.arg(segunda)), 40);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE DHBAIXA IS NULL AND NUFIN = %1").arg(r.NuFinPendente)),
                   30);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NULL")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 2);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT SUM(VLRLANC) FROM TGFMBC")), 70);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'P' AND NUACERTO = %1 AND NUFIN IN (100, %2, %3)")
                    .arg(r.NuAcerto)
                    .arg(segunda)
                    .arg(r.NuFinPendente)),
            3);
}

// A refusal after the rows were spread (the title changed by another user)
// leaves nothing: no movement, no payment title, no link; a retry posts
// the rows once.
TEST_P(WriteoffFeaturesPagamentos, RecusaNaoDeixaNada) {
  Titulo(100, 100);
  TLancamentoBaixa l = lancamentoBaixa::PreparaLancamento(*dm, 100);
  Exec(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 101 WHERE NUFIN = 100"));
  l.Pagamentos = {Linha(100, "60"), Linha(0, "50", 5)};
  l.PerguntaExcesso = Credito();
  EXPECT_EQ(dvtest::MensagemDe([&] { lancamentoBaixa::Baixa(*dm, l); }), lancamentoBaixa::MsgOutroUsuario());
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE")), 0);
  // The title as it was loaded again: the same rows posted once.
  Exec(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 100 WHERE NUFIN = 100"));
  lancamentoBaixa::Baixa(*dm, l);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 3);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE VLRCHEQUE = 50 AND DHBAIXA IS NOT NULL")), 1);
}

// The window: the button enabled for the full amount, the mode entered, the
// title's row paying 60.00, a cheque row whose band typed in the history
// gives its number and bank (35 characters give nothing), a change row
// with a negative value kept and then deleted, the title's row kept, the
// totals, and "&Ok" posting the rows with the credit.
TEST_P(WriteoffFeaturesPagamentos, JanelaPagamentos) {
  Titulo(100, 100);
  QString refusa, tooltip, total, diferenca, totalComTroco, nossoNum35, nossoNum, negativo;
  qint64 codBco = 0;
  bool habilitado = false, modo = false;
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    // The total left: the button is enabled for the full amount.
    b.ediVlrBaixa->setFocus();
    QApplication::processEvents();
    b.ediHistorico->setFocus();
    QApplication::processEvents();
    habilitado = b.btnVariosTitulos->isEnabled();
    tooltip = b.btnVariosTitulos->toolTip();
    b.btnVariosTitulos->click();
    modo = b.TagVariasFormPag == 1 && b.griPagamentos->isEnabled() && !b.btnBaixaProduto->isEnabled();
    db::Query& g = *b.queGrid;
    g.First();
    g.Edit();
    g.FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(60);
    g.Post();
    g.Append();
    g.FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(50);
    g.FieldByName(QStringLiteral("CODTIPTIT")).SetAsInteger(5);
    g.FieldByName(QStringLiteral("NOSSONUM")).SetAsString(QStringLiteral("X"));
    g.FieldByName(QStringLiteral("HISTORICO")).SetAsString(kBanda + QLatin1Char('9'));
    nossoNum35 = g.FieldByName(QStringLiteral("NOSSONUM")).AsString();
    g.FieldByName(QStringLiteral("HISTORICO")).SetAsString(kBanda);
    nossoNum = g.FieldByName(QStringLiteral("NOSSONUM")).AsString();
    codBco = g.FieldByName(QStringLiteral("CODBCO")).AsInteger();
    g.Post();
    total = b.lblTotalFormPag->text();
    diferenca = b.lblDiferenca->text();
    // A change row may stay negative; any other row may not.
    g.Append();
    g.FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(-5);
    g.FieldByName(QStringLiteral("VLRDESDOB")).SetAsFloat(-5);
    g.FieldByName(QStringLiteral("CODTIPTIT")).SetAsInteger(1);
    g.FieldByName(QStringLiteral("HISTORICO")).SetAsString(QStringLiteral("PAGAMENTO"));
    negativo = dvtest::MensagemDe([&] { g.Post(); });
    g.FieldByName(QStringLiteral("HISTORICO")).SetAsString(QStringLiteral("TROCO"));
    g.Post();
    totalComTroco = b.lblTotalFormPag->text();
    g.Delete();
    g.First();
    refusa = dvtest::MensagemDe([&] { g.Delete(); });
    dvtest::Foto(b, "pagamento_varios_titulos.png");
    b.btnOK->click();
    if (b.isVisible()) b.reject();
  });
  // The surplus taken as credit in the overpayment choice.
  auto excesso = dvtest::QuandoModal<TfilJurosTroco>([](TfilJurosTroco& f) {
    const auto opcoes = f.rdgOpcoes->findChildren<QRadioButton*>();
    if (opcoes.size() == 3) opcoes[2]->click();
    f.btnOK->click();
  });
  TfrmBaixa j;
  j.ConfiguraBaixaIndividual();
  EXPECT_EQ(j.BaixaTitulo(100), ui::mrOk) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(habilitado);
  EXPECT_TRUE(tooltip.isEmpty());
  EXPECT_TRUE(modo) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(nossoNum35, QStringLiteral("X"));
  EXPECT_EQ(nossoNum, QStringLiteral("000123"));
  EXPECT_EQ(codBco, 237);
  EXPECT_EQ(total, QStringLiteral("110,00"));
  EXPECT_EQ(diferenca, QStringLiteral("10,00"));
  EXPECT_EQ(negativo, QStringLiteral("Valor do desdobramento não pode ficar negativo."));
  EXPECT_EQ(totalComTroco, QStringLiteral("105,00"));
  EXPECT_EQ(refusa, QStringLiteral("O Título original não pode ser excluído."));
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")), 60);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NOSSONUM = '000123' AND CODBCO = 237 AND VLRCHEQUE = 50"
                                      " AND DHBAIXA IS NOT NULL")),
                   40);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'X'")), 3);
  EXPECT_EQ(j.ListaNuFin.split(QLatin1Char(',')).size(), 2);
}

// F4 on a payment row opens the band window: a zero value is refused and
// the window stays; OK puts the band, the cheque's number and its value on
// the row.
TEST_P(WriteoffFeaturesPagamentos, BandaDoChequePeloF4) {
  Titulo(100, 100);
  RegistraBandaCheque();
  QString mensagens, codBarra, nossoNum;
  double valor = 0;
  bool abertaComZero = false;
  TfrmCmc7Janela::ExecutaModal = [&](TfrmCmc7Janela& d) {
    d.show();
    d.eBanda->setText(QStringLiteral("<34112341<0180001235>200123456782:"));
    d.btnValidar->click();
    d.edtValor->setText(QStringLiteral("0,00"));
    d.btnOK->click();
    abertaComZero = d.isVisible() && d.result() == 0;
    mensagens = script.script.Texts().join(QLatin1Char('|'));
    d.edtValor->setText(QStringLiteral("150,00"));
    d.btnOK->click();
    return d.result();
  };
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    b.ediVlrBaixa->setFocus();
    QApplication::processEvents();
    b.ediHistorico->setFocus();
    QApplication::processEvents();
    b.btnVariosTitulos->click();
    db::Query& g = *b.queGrid;
    g.Append();
    g.FieldByName(QStringLiteral("CODTIPTIT")).SetAsInteger(5);
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(b.griPagamentos, &f4);
    codBarra = g.FieldByName(QStringLiteral("CODBARRA")).AsString();
    nossoNum = g.FieldByName(QStringLiteral("NOSSONUM")).AsString();
    valor = g.FieldByName(QStringLiteral("VLRBAIXA")).AsFloat();
    if (g.State() != db::DataSetState::Browse) g.Cancel();
    b.reject();
  });
  TfrmBaixa j;
  j.ConfiguraBaixaIndividual();
  j.BaixaTitulo(100);
  TfrmCmc7Janela::ExecutaModal = [](TfrmCmc7Janela& d) { return d.exec(); };
  RegistroFrmCmc7::Registra({});
  EXPECT_TRUE(abertaComZero);
  EXPECT_TRUE(mensagens.contains(QStringLiteral("Valor do Cheque não pode ser igual a zero"))) << mensagens.toStdString();
  EXPECT_EQ(codBarra, QStringLiteral("<34112341<0180001235>200123456782:"));
  EXPECT_EQ(nossoNum, QStringLiteral("000123"));
  EXPECT_DOUBLE_EQ(valor, 150);
}

// The window paying less than is due with several titles: of 100.00 the
// title's row pays 30.00 and an added cash row 40.00; "&Ok" asks what the
// rest is and the user keeps it pending. Stored: the title written off at
// 30.00, the added title written off at 40.00, one bank movement each
// (70.00), and one open title of 30.00 for the rest, linked to the
// arrangement with the two payments.
TEST_P(WriteoffFeaturesPagamentos, JanelaParcialComVariosTitulosDeixaRestanteAberto) {
  Titulo(100, 100);
  QString total, diferenca;
  bool pendencia = false;
  auto pergunta = dvtest::QuandoModal<TfrmPergDescPen>([&](TfrmPergDescPen& p) {
    pendencia = true;
    p.rdbPendencia->setChecked(true);
    p.btnOK->click();
  });
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    b.ediVlrBaixa->setFocus();
    QApplication::processEvents();
    b.ediHistorico->setFocus();
    QApplication::processEvents();
    b.btnVariosTitulos->click();
    db::Query& g = *b.queGrid;
    g.First();
    g.Edit();
    g.FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(30);
    g.Post();
    g.Append();
    g.FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(40);
    g.FieldByName(QStringLiteral("CODTIPTIT")).SetAsInteger(1);
    g.Post();
    total = b.lblTotalFormPag->text();
    diferenca = b.lblDiferenca->text();
    b.btnOK->click();
    QApplication::processEvents();
    if (b.isVisible()) b.reject();
  });
  TfrmBaixa j;
  j.ConfiguraBaixaIndividual();
  EXPECT_EQ(j.BaixaTitulo(100), ui::mrOk) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(pendencia);
  EXPECT_EQ(total, QStringLiteral("70,00"));
  EXPECT_EQ(diferenca, QStringLiteral("-30,00"));
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")), 30);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 100")), 30);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN <> 100 AND VLRBAIXA = 40 AND VLRDESDOB = 40"
                               " AND DHBAIXA IS NOT NULL")),
            1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NULL")), 1);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE DHBAIXA IS NULL")), 30);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT COALESCE(VLRBAIXA, 0) FROM TGFFIN WHERE DHBAIXA IS NULL")), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 3);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 2);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT SUM(VLRLANC) FROM TGFMBC")), 70);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'P'")), 3);
}

// Who may enter the mode: a title late in an index currency may not, the
// same kind of title before its due date may; a title born of a cheque
// return may not while BXDEVCHQVARTIT is off. Leaving the mode discards the
// added rows.
TEST_P(WriteoffFeaturesPagamentos, QuemEntraNoModo) {
  Insere(QStringLiteral("TSIMOE"), {{"CODMOEDA", 5}, {"NOMEMOEDA", "INDICE"}, {"TIPMOEDA", "I"}});
  Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 5}, {"DTMOV", QVariant(Hoje().addMonths(-6))}, {"COTACAO", 3}, {"INDICE2", 0}});
  Titulo(100, 1000, {{"CODMOEDA", 5}, {"DTVENC", QVariant(Hoje().addMonths(-2))}});
  Titulo(101, 1000, {{"CODMOEDA", 5}, {"DTVENC", QVariant(Hoje().addDays(5))}});
  Titulo(102, 100);
  Insere(QStringLiteral("TGFMDC"), {{"NUDEV", 7}, {"NUFINORIG", 50}, {"NUFINDESP", 60}, {"NUFINREC", 102}});
  const QString indice = QStringLiteral(
      "A Moeda informada no título está configurada como Índice (Configurações » Cadastros » Valores de Moedas). "
      "Para pagamento de vários títulos este tipo de moeda não é permitido.");
  const QString devolucao = QStringLiteral("Título gerado pela devolução de cheque.\r\nNão pode ser baixado com vários títulos.");
  struct Caso {
    qint64 nuFin;
    QString erro;
  };
  for (const Caso& c : {Caso{100, indice}, Caso{101, {}}, Caso{102, devolucao}}) {
    SCOPED_TRACE(c.nuFin);
    QString erro;
    int modo = -1, linhasDepois = -1;
    auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
      erro = dvtest::MensagemDe([&] { b.btnVariasFormPagClick(); });
      modo = b.TagVariasFormPag;
      if (modo == 1) {
        b.queGrid->Append();
        b.queGrid->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(1);
        b.queGrid->FieldByName(QStringLiteral("CODTIPTIT")).SetAsInteger(1);
        b.queGrid->Post();
        b.btnVariasFormPagClick();
        linhasDepois = b.queGrid->RecordCount();
      }
      b.reject();
    });
    TfrmBaixa j;
    j.ConfiguraBaixaIndividual();
    j.BaixaTitulo(c.nuFin);
    EXPECT_EQ(erro, c.erro);
    EXPECT_EQ(modo, c.erro.isEmpty() ? 1 : 0);
    if (c.erro.isEmpty()) EXPECT_EQ(linhasDepois, 1);
  }
  Parametro(QStringLiteral("BXDEVCHQVARTIT"), {{QStringLiteral("LOGICO"), "S"}});
  QString erro = QStringLiteral("não chamado");
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    erro = dvtest::MensagemDe([&] { b.btnVariasFormPagClick(); });
    b.reject();
  });
  TfrmBaixa j;
  j.ConfiguraBaixaIndividual();
  j.BaixaTitulo(102);
  EXPECT_EQ(erro, QString());
}

// Under SUBSTCONTA the account left in the window goes to every row; a new
// write-off date leaves the mode and drops the added rows.
TEST_P(WriteoffFeaturesPagamentos, ContaEDataNoModo) {
  Parametro(QStringLiteral("SUBSTCONTA"), {{QStringLiteral("LOGICO"), "S"}});
  Parametro(QStringLiteral("DIASRETROACAO"), {{QStringLiteral("INTEIRO"), 5}});
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 3}, {"CODEMP", 1}, {"DESCRICAO", "CAIXA"}, {"ATIVA", "S"},
                                    {"EXCLUSIVA", "N"}});
  Titulo(100, 100);
  QList<qint64> contas;
  int modo = -1, linhas = -1;
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    b.btnVariasFormPagClick();
    b.queGrid->Append();
    b.queGrid->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(40);
    b.queGrid->FieldByName(QStringLiteral("CODTIPTIT")).SetAsInteger(1);
    b.queGrid->Post();
    b.queMBC->Edit();
    b.queMBC->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(3);
    b.ediContaExit();
    for (b.queGrid->First(); !b.queGrid->Eof(); b.queGrid->Next())
      contas << b.queGrid->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger();
    b.ediDTBaixaEnter();
    b.queBaixa->Edit();
    b.queBaixa->FieldByName(QStringLiteral("DHBAIXA")).SetAsDateTime(os::Date() - 1);
    b.ediDtBaixaChange();
    modo = b.TagVariasFormPag;
    linhas = b.queGrid->RecordCount();
    b.reject();
  });
  TfrmBaixa j;
  j.ConfiguraBaixaIndividual();
  j.BaixaTitulo(100);
  EXPECT_EQ(contas, (QList<qint64>{3, 3}));
  EXPECT_EQ(modo, 0);
  EXPECT_EQ(linhas, 1);
}

// Two workstations pay the same title with several titles at once: one
// writes it off, the other is refused as changed by another user, and
// nothing is written twice.
class WriteoffFeaturesPagamentosEstacoes : public WriteoffFeaturesPagamentos {};
DV_DB_TEST_SUITE_POSTGRES(WriteoffFeaturesPagamentosEstacoes);

TEST_P(WriteoffFeaturesPagamentosEstacoes, DuasBaixasComVariosTitulos) {
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (6, 'CAIXA6', :I)"),
       {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"))}}});
  Titulo(100, 100);
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"),
                                      QStringLiteral("BaixaVariosTitulos"), {{"100", "60", "50"}, {"100", "70", "40"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  int ok = 0, recusadas = 0;
  for (const auto& e : r) {
    if (e.codigo == 0 && e.saida.trimmed() == QLatin1String("ok")) ++ok;
    if (e.codigo == 1 && e.erro.contains(lancamentoBaixa::MsgOutroUsuario())) ++recusadas;
  }
  EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(recusadas, 1);
  // One write-off: two payment rows, two movements and the credit's.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 1 AND DHBAIXA IS NOT NULL AND NUFIN <> 100"
                               " AND VLRCHEQUE > 0 AND (HISTORICO IS NULL OR HISTORICO NOT LIKE 'Compensação%')")),
            1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 3);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'X'")), 3);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT SUM(VLRLANC) FROM TGFMBC")), 110);
}

}  // namespace baixaVariosTest
