// The write-off window's currency closing and helpers: the quotation chosen
// on the closing tab converting the title, the value paid typed in either
// currency, a quotation the currency lacks refused, the closed values
// written by the posting; a payment through an account kept in a currency
// with its exchange balance in the posting's transaction; the title's
// values spread over the rows written; the user's defaults; the bank
// movement row's post.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "base/componentes/TovEdit.h"
#include "pricing/dmEstComercial.h"
#include "finance/dmTGF.h"
#include "finance/settlement/frmBaixa.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "base/security/senha.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace frmBaixaMoedaTest {

using num::Decimal;

Decimal D(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

class WriteoffFeaturesJanelaMoeda : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    RegistraDmTGF();
    RegistroDmEst::Registra([this] { return new TDmEstComercial(*dm); });
    dm->CodUsuLogado = 6;
    Parceiro(7);
    TOP(900, QStringLiteral("R"));
    TOP(901, QStringLiteral("G"));
    Insere(QStringLiteral("TGFHBC"), {{"CODLANC", 4}, {"DESCRLANCBCO", "RECEBIMENTO"}, {"TIPLANC", 1}});
    Insere(QStringLiteral("TGFHBC"), {{"CODLANC", 5}, {"DESCRLANCBCO", "PAGAMENTO"}, {"TIPLANC", -1}});
    Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 1}, {"CODEMP", 1}, {"DESCRICAO", "BANCO"}, {"ATIVA", "S"},
                                      {"EXCLUSIVA", "N"}});
    Exec(QStringLiteral("INSERT INTO TSIMOE (CODMOEDA, NOMEMOEDA, TIPMOEDA) VALUES (3, 'DOLAR', 'V'), (4, 'EURO', 'V')"));
    // Currency 3 at 2.00 when negotiated, 2.50 and 3.00 since, 4.00 in
    // five days; currency 4 at 3.30.
    for (const auto& [moeda, dias, cotacao] : {std::tuple{3, -10, 2.0}, std::tuple{3, -5, 2.5}, std::tuple{3, -1, 3.0},
                                               std::tuple{3, 5, 4.0}, std::tuple{4, -1, 3.3}})
      Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", moeda}, {"DTMOV", QVariant(Hoje().addDays(dias))}, {"COTACAO", cotacao}});
  }
  void TearDown() override {
    RegistroDmEst::Registra(nullptr);
    RegistraFabricaDmTGF(nullptr);
    MotorNotasTest::TearDown();
  }
  static QDate Hoje() { return QDate::currentDate(); }
  // An open title of partner 7 of 100.00 negotiated 10 days ago, due in a month.
  void Titulo(qint64 nuFin, int recDesp, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUFIN", nuFin},         {"CODEMP", 1},        {"NUMNOTA", 10},          {"RECDESP", recDesp},
                  {"VLRDESDOB", 100},       {"DTNEG", QVariant(Hoje().addDays(-10))},       {"DTVENC", QVariant(Hoje().addDays(30))},
                  {"DHMOV", DtHr(2026, 1, 1)}, {"PROVISAO", "N"},  {"CODPARC", 7},           {"CODNAT", 10},
                  {"TIPMULTA", 1},          {"TIPJURO", 1},       {"ORIGEM", "F"},          {"NUNOTA", 0}};
    c.insert(extra);
    Insere(QStringLiteral("TGFFIN"), c);
  }
  static Decimal V(TfrmBaixa& j, const char* campo) {
    return Decimal::De(j.queBaixa->FieldByName(QLatin1String(campo)).AsFloat()).ArredondaLonge(2);
  }
  double Dbl(const QString& sql) { return Valor(sql).toDouble(); }
  qint64 Int(const QString& sql) { return Valor(sql).toLongLong(); }
  // "&Ok" pressed: the refusal shown, or empty when the window closed.
  QString Confirma(TfrmBaixa& b) {
    const int antes = script.script.Texts().size();
    b.btnOK->click();
    return b.isVisible() ? script.script.Texts().mid(antes).join(QLatin1Char('|')) : QString();
  }
};

// Negotiated at 2.00: loaded at today's 3.00, the tab shows the negotiation,
// the quotation chosen
// converts the title from its loaded value (2.50 gives 125.00, 3.00 gives
// 150.00), a quotation of another currency or dated after the write-off is
// refused and the title keeps its own, the value paid typed in reais shows
// it in the currency and the other way round, a negative one keeps its sign
// and is refused by "&Ok", and the closed values are what the posting writes.
TEST_P(WriteoffFeaturesJanelaMoeda, FechamentoNaAba) {
  Titulo(100, 1, {{"CODMOEDA", 3}, {"VLRMOEDA", 2}});
  {
    TfrmBaixa semModo;
    EXPECT_EQ(semModo.pgcMovimentos->indexOf(semModo.tabFechamentoMoeda), -1);
  }
  TfrmBaixa j;
  j.SetFechamentoMoeda(true);
  QString erro = QStringLiteral("não mostrada");
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    EXPECT_EQ(b.pgcMovimentos->currentWidget(), b.tabFechamentoMoeda);
    EXPECT_FALSE(b.ediVlrBaixa->isEnabled());
    EXPECT_EQ(b.calMoedaNegoc->text(), QStringLiteral("2,00"));
    EXPECT_EQ(b.calDesdobMoedaNegoc->text(), QStringLiteral("50,00"));
    EXPECT_EQ(b.calVlrDesdobOriginal->text(), QStringLiteral("100,00"));
    EXPECT_EQ(b.pesMoedaBaixa->currentText(), QStringLiteral("3,00"));  // the quotation of today
    EXPECT_EQ(V(b, "VLRDESDOB"), D("150"));                             // converted to it
    EXPECT_EQ(b.pesMoedaBaixa->count(), 4);                             // currency 3's only
    auto escolhe = [&](const char* cotacao) {
      b.pesMoedaBaixa->setEditText(QString::fromUtf8(cotacao));
      return dvtest::MensagemDe([&] { b.pesMoedaBaixaExit(); });
    };
    EXPECT_EQ(escolhe("2,50"), QString());
    EXPECT_EQ(V(b, "VLRDESDOB"), D("125"));
    EXPECT_EQ(V(b, "VLRBAIXA"), D("125"));
    EXPECT_EQ(b.calDesdobAtual->text(), QStringLiteral("125,00"));
    EXPECT_EQ(b.calDesdobMoedaAtual->text(), QStringLiteral("50,00"));
    EXPECT_EQ(b.calVariacaoDesdob->text(), QStringLiteral("25,00"));
    EXPECT_EQ(b.calMoedaVariacao->text(), QStringLiteral("0,5"));
    EXPECT_EQ(b.calDesdobBaixa->text(), QStringLiteral("125,00"));
    EXPECT_EQ(b.calMoedaBaixa->text(), QStringLiteral("50,00"));
    EXPECT_EQ(escolhe("3,00"), QString());
    EXPECT_EQ(V(b, "VLRDESDOB"), D("150"));
    EXPECT_EQ(V(b, "VLRBAIXA"), D("150"));
    EXPECT_EQ(b.calVariacaoDesdob->text(), QStringLiteral("50,00"));
    // 3.30 is currency 4's, 4.00 comes after the write-off date.
    for (const char* recusada : {"3,30", "4,00", "x"}) {
      SCOPED_TRACE(recusada);
      EXPECT_EQ(escolhe(recusada), QStringLiteral("Selecione uma Cotação existente."));
      EXPECT_EQ(V(b, "VLRMOEDABAIXA"), D("3"));
      EXPECT_EQ(b.pesMoedaBaixa->currentText(), QStringLiteral("3,00"));
      EXPECT_EQ(V(b, "VLRDESDOB"), D("150"));
    }
    // The value paid typed in reais, then in the currency.
    b.calDesdobBaixa->setText(QStringLiteral("300,00"));
    b.calDesdobBaixaExit();
    EXPECT_EQ(b.calMoedaBaixa->text(), QStringLiteral("100,00"));
    EXPECT_EQ(V(b, "VLRBAIXA"), D("300"));
    EXPECT_EQ(b.calDesdobAtual->text(), QStringLiteral("150,00"));  // what is due stays
    b.calMoedaBaixa->setText(QStringLiteral("1.060"));
    b.calMoedaBaixaExit();
    EXPECT_EQ(b.calMoedaBaixa->text(), QStringLiteral("1060,00"));
    EXPECT_EQ(b.calDesdobBaixa->text(), QStringLiteral("3180,00"));
    EXPECT_EQ(V(b, "VLRBAIXA"), D("3180"));
    b.calDesdobBaixa->setText(QStringLiteral("-50,00"));
    b.calDesdobBaixaExit();
    EXPECT_EQ(V(b, "VLRBAIXA"), D("-50"));
    EXPECT_EQ(Confirma(b), QStringLiteral("Valor da Baixa não pode ser menor que zero."));
    b.calMoedaBaixa->setText(QStringLiteral("50,00"));
    b.calMoedaBaixaExit();
    EXPECT_EQ(V(b, "VLRBAIXA"), D("150"));
    dvtest::Foto(b, QStringLiteral("baixa_fechamento_moeda.png"));
    erro = Confirma(b);
    if (b.isVisible()) b.reject();
  });
  EXPECT_EQ(j.BaixaTitulo(100), ui::mrOk) << erro.toStdString();
  EXPECT_EQ(erro, QString());
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")), 150);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 100")), 150);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRMOEDABAIXA FROM TGFFIN WHERE NUFIN = 100")), 3);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRMOEDA FROM TGFFIN WHERE NUFIN = 100")), 2);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = (SELECT NUBCO FROM TGFFIN WHERE NUFIN = 100)")), 150);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 1);  // nothing pending, no credit
}

// 100.00 negotiated at 2.00 is 150.00 at today's 3.00: paying 60.00 of it
// keeps 90.00 at 3.00 pending, stored as 60.00 at the negotiation's 2.00.
TEST_P(WriteoffFeaturesJanelaMoeda, RestoPendenteNaMoeda) {
  Titulo(100, 1, {{"CODMOEDA", 3}, {"VLRMOEDA", 2}});
  TfrmBaixa j;
  TRespostasBaixa r;
  r.ValorBaixa = D("60");
  r.ConsiderarDesconto = false;
  j.Respostas = r;
  EXPECT_EQ(j.BaixaTitulo(100), ui::mrOk);
  ASSERT_GT(j.NuFinPendente, 0);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE DHBAIXA IS NULL AND NUFIN = %1").arg(j.NuFinPendente)), 60);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")), 60);
}

// A payable in dollars paid from a dollar account: the currency value is
// offered, a title in another currency is refused by "&Ok", and the payment
// takes its dollars from the account's reconciled receipts in the posting's
// own transaction: without enough of them nothing at all is written, with
// them the movement, its exchange balance and the receipt's rest.
TEST_P(WriteoffFeaturesJanelaMoeda, ContaEmMoeda) {
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 7}, {"CODEMP", 1}, {"DESCRICAO", "CONTA DOLAR"}, {"ATIVA", "S"},
                                    {"EXCLUSIVA", "N"}, {"CODMOEDA", 3}});
  Insere(QStringLiteral("TGFMBC"), {{"NUBCO", 500}, {"CODCTABCOINT", 7}, {"RECDESP", 1}, {"CONCILIADO", "S"}, {"SALDO", 20},
                                    {"VLRLANC", 80}, {"VLRMOEDA", 2}, {"DTLANC", QVariant(QDateTime(Hoje().addDays(-20), QTime(9, 0)))}});
  Titulo(200, -1, {{"CODMOEDA", 3}, {"VLRMOEDA", 2}});
  Titulo(201, -1, {{"CODMOEDA", 4}, {"VLRMOEDA", 3}});
  auto paga = [&](qint64 nuFin, const std::function<void(TfrmBaixa&)>& passo) {
    TfrmBaixa j;
    auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
      EXPECT_TRUE(b.calMoeda->isVisible());
      b.queMBC->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(7);
      passo(b);
      if (b.isVisible()) b.reject();
    });
    return j.BaixaTitulo(nuFin);
  };
  EXPECT_EQ(paga(201,
                 [&](TfrmBaixa& b) {
                   EXPECT_EQ(Confirma(b), QStringLiteral("Para usar Conta em Moeda, o Financeiro deve estar na mesma Moeda da Conta!"));
                 }),
            ui::mrCancel);
  EXPECT_EQ(paga(200,
                 [&](TfrmBaixa& b) {
                   // 100.00 negotiated at 2.00 is 150.00 at today's 3.00, 50 dollars; the
                   // receipt holds 20.
                   EXPECT_EQ(V(b, "VLRMOEDABAIXA"), D("3"));
                   EXPECT_EQ(Confirma(b), QStringLiteral("Não encontramos saldo, em lançamentos, suficiente p/apuração da"
                                                         " Variação Cambial.\nSeu lançamento foi eliminado."));
                   EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 1);
                   EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBS")), 0);
                   EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT SALDO FROM TGFMBC WHERE NUBCO = 500")), 20);
                   EXPECT_TRUE(Valor(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 200")).isNull());
                   Exec(QStringLiteral("UPDATE TGFMBC SET SALDO = 80 WHERE NUBCO = 500"));
                   EXPECT_EQ(Confirma(b), QString());
                 }),
            ui::mrOk);
  const qint64 nuBco = Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 200 AND DHBAIXA IS NOT NULL"));
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 200")), 150);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = %1").arg(nuBco)), 50);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRMOEDA FROM TGFMBC WHERE NUBCO = %1").arg(nuBco)), 3);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VALOR FROM TGFMBS WHERE NUBCOREC = 500 AND NUBCODESP = %1").arg(nuBco)), 50);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRVARCAMBIAL FROM TGFMBS WHERE NUBCODESP = %1").arg(nuBco)), 50);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT SALDO FROM TGFMBC WHERE NUBCO = 500")), 30);
}

// An index-currency title due in 10 days with a discount index of 0.1 %:
// 5.00 + 0.1 % of 1,000.00 for each day of advance, as loaded and as the
// write-off date moves; on the due date the discount stays as it was.
TEST_P(WriteoffFeaturesJanelaMoeda, DescontoDoIndice) {
  Parametro(QStringLiteral("CALCINDCDESCMOE"), {{QStringLiteral("LOGICO"), "S"}});
  Exec(QStringLiteral("INSERT INTO TSIMOE (CODMOEDA, NOMEMOEDA, TIPMOEDA) VALUES (5, 'INDICE', 'I')"));
  Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 5}, {"DTMOV", QVariant(Hoje().addDays(-1))}, {"COTACAO", 1}, {"INDICEDESC", 0.1}});
  Titulo(400, 1, {{"CODMOEDA", 5}, {"VLRDESDOB", 1000}, {"VLRDESC", 5}, {"DTVENC", QVariant(Hoje().addDays(10))}});
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    EXPECT_EQ(V(b, "VLRDESC"), D("15"));
    EXPECT_EQ(V(b, "VLRBAIXA"), D("985"));
    auto data = [&](int dias) {
      b.ediDTBaixaEnter();
      b.queBaixa->FieldByName(QStringLiteral("DHBAIXA")).SetAsDateTime(os::FromQDateTime(QDateTime(Hoje().addDays(dias), QTime(0, 0))));
      b.ediDtBaixaChange();
    };
    data(4);
    EXPECT_EQ(V(b, "VLRDESC"), D("11"));
    EXPECT_EQ(V(b, "VLRBAIXA"), D("989"));
    data(10);
    EXPECT_EQ(V(b, "VLRDESC"), D("11"));
    b.reject();
  });
  TfrmBaixa j;
  EXPECT_EQ(j.BaixaTitulo(400), ui::mrCancel);
}

// The spreading over three rows of 100.00 of a title of 300.00 with a
// discount of 10.00 (the last row takes the rest), the write-off data in
// each row, the bank movement row's post writing nothing, and the user's
// defaults; the window then closes with nothing written.
TEST_P(WriteoffFeaturesJanelaMoeda, AjudantesDaJanela) {
  Insere(QStringLiteral("TGFTIT"), {{"CODTIPTIT", 1}, {"DESCRTIPTIT", "DINHEIRO"}, {"ATIVO", "S"}});
  Titulo(300, 1, {{"VLRDESDOB", 300}, {"NOSSONUM", "  "}, {"CODTIPTIT", 1}});
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    b.queBaixa->FieldByName(QStringLiteral("VLRDESC")).SetAsFloat(10);
    b.queBaixa->FieldByName(QStringLiteral("CODEMPBAIXA")).SetAsInteger(1);
    db::Query& g = *b.queGrid;
    g.First();
    g.Edit();
    g.FieldByName(QStringLiteral("VLRDESDOB")).SetAsFloat(100);
    g.Post();
    for (int n : {301, 302}) {
      g.Append();
      g.FieldByName(QStringLiteral("NUFIN")).SetAsInteger(n);
      g.FieldByName(QStringLiteral("RECDESP")).SetAsInteger(1);
      g.FieldByName(QStringLiteral("CODTIPTIT")).SetAsInteger(1);
      g.FieldByName(QStringLiteral("VLRDESDOB")).SetAsFloat(100);
      g.FieldByName(QStringLiteral("NOSSONUM")).SetAsString(QStringLiteral("ABC"));
      g.Post();
    }
    b.queMBC->FieldByName(QStringLiteral("NUMDOC")).SetAsInteger(1234567890);
    b.btnAtualizarValoresClick();
    QStringList descontos, liquidos, nossos;
    for (g.First(); !g.Eof(); g.Next()) {
      descontos << Decimal::De(g.FieldByName(QStringLiteral("VLRDESC")).AsFloat()).Texto(2);
      liquidos << Decimal::De(g.FieldByName(QStringLiteral("VLRBAIXA")).AsFloat()).Texto(2);
      nossos << g.FieldByName(QStringLiteral("NOSSONUM")).AsString();
      EXPECT_EQ(g.FieldByName(QStringLiteral("CODEMPBAIXA")).AsInteger(), 1);
      EXPECT_EQ(g.FieldByName(QStringLiteral("CODUSUBAIXA")).AsInteger(), 6);
      EXPECT_EQ(g.FieldByName(QStringLiteral("CODTIPOPERBAIXA")).AsInteger(), 900);
      EXPECT_FALSE(g.FieldByName(QStringLiteral("DHBAIXA")).IsNull());
    }
    EXPECT_EQ(descontos, (QStringList{"3.33", "3.33", "3.34"}));
    EXPECT_EQ(liquidos, (QStringList{"96.67", "96.67", "96.66"}));
    EXPECT_EQ(nossos, (QStringList{"234567890", "ABC", "ABC"}));
    // The movement row's post: its balance, and nothing in the cache.
    b.queMBC->FieldByName(QStringLiteral("VLRLANC")).SetAsFloat(42);
    b.queMBC->Post();
    EXPECT_DOUBLE_EQ(b.queMBC->FieldByName(QStringLiteral("SALDO")).AsFloat(), 42);
    EXPECT_FALSE(b.queMBC->UpdatesPending());

    // The user's write-off TOPs and account: none without rows, none while
    // a cash register is open.
    EXPECT_EQ(b.TOPBaixaUsuario(1), 0);
    EXPECT_EQ(b.ContaPadraoUsuario(1), 0);
    if (Int(QStringLiteral("SELECT COUNT(*) FROM TSIUSU WHERE CODUSU = 6")) == 0)
      Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (6, 'CAIXA', 'X')"));
    Exec(QStringLiteral("UPDATE TSIUSU SET TOPBAIXARECEITA = 900, TOPBAIXADESPESA = 901 WHERE CODUSU = 6"));
    Exec(QStringLiteral("INSERT INTO TSIUCT (CODUSU, CODEMP, CODCTABCOINT) VALUES (6, 1, 1)"));
    EXPECT_EQ(b.TOPBaixaUsuario(1), 900);
    EXPECT_EQ(b.TOPBaixaUsuario(-1), 901);
    EXPECT_EQ(b.TOPBaixaUsuario(0), 0);
    EXPECT_EQ(b.ContaPadraoUsuario(1), 1);
    EXPECT_EQ(b.ContaPadraoUsuario(2), 0);
    dm->CaixaAberto = 3;
    EXPECT_EQ(b.ContaPadraoUsuario(1), 0);
    dm->CaixaAberto = 0;
    b.reject();
  });
  TfrmBaixa j;
  EXPECT_EQ(j.BaixaTitulo(300), ui::mrCancel);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
}

DV_DB_TEST_SUITE(WriteoffFeaturesJanelaMoeda);

class WriteoffFeaturesMoedaEstacoes : public WriteoffFeaturesJanelaMoeda {};

// Two workstations pay two titles in reais from the dollar account at
// 2.50 (40.00 dollars each) while its one receipt holds 60.00: one payment
// takes 40.00 of it, the other is refused and leaves nothing; the receipt's
// balance is never used twice.
TEST_P(WriteoffFeaturesMoedaEstacoes, DoisPagamentosDaMesmaConta) {
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (6, 'CAIXA6', :I)"),
       {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"))}}});
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 7}, {"CODEMP", 1}, {"DESCRICAO", "CONTA DOLAR"}, {"ATIVA", "S"},
                                    {"EXCLUSIVA", "N"}, {"CODMOEDA", 3}});
  Exec(QStringLiteral("INSERT INTO TSIUCT (CODUSU, CODEMP, CODCTABCOINT) VALUES (6, 1, 7)"));
  Insere(QStringLiteral("TGFMBC"), {{"NUBCO", 500}, {"CODCTABCOINT", 7}, {"RECDESP", 1}, {"CONCILIADO", "S"}, {"SALDO", 60},
                                    {"VLRLANC", 60}, {"VLRMOEDA", 2}, {"DTLANC", QVariant(QDateTime(Hoje().addDays(-20), QTime(9, 0)))}});
  Titulo(200, -1, {{"VLRMOEDABAIXA", 2.5}});
  Titulo(201, -1, {{"VLRMOEDABAIXA", 2.5}});
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"),
                                      QStringLiteral("BaixaTitulo"), {{"200"}, {"201"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  int ok = 0, recusadas = 0;
  for (const auto& e : r) {
    if (e.codigo == 0 && e.saida.trimmed() == QLatin1String("ok")) ++ok;
    if (e.codigo == 1 && e.erro.contains(QStringLiteral("Não encontramos saldo"))) ++recusadas;
  }
  EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(recusadas, 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 2);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT SUM(VALOR) FROM TGFMBS")), 40);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT SALDO FROM TGFMBC WHERE NUBCO = 500")), 20);
}

DV_DB_TEST_SUITE_POSTGRES(WriteoffFeaturesMoedaEstacoes);

}  // namespace frmBaixaMoedaTest
