// The partner card's loyalty card, debts, consignments, contracts, rural
// areas, CN48 boxes and credit-bureau sheets on both engines: the card
// identified by number or CPF/CNPJ, its credit and its consumption oldest
// note first (also by two workstations at once on the server), the debts
// against the limits with the head-office reading, and each sheet's list
// on a small fixture.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTextBrowser>
#include <mutex>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/dualList.h"
#include "platform/db/Catalogue.h"
#include "base/componentes/TovGrade.h"
#include "base/security/senha.h"
#include "commercial/partners/dmCartaoFidelidade.h"
#include "commercial/partners/frmCFCN48.h"
#include "commercial/partners/frmFCConsignacao.h"
#include "commercial/partners/frmFCContrato.h"
#include "commercial/partners/frmFCDebitos.h"
#include "commercial/partners/frmFichaParceiro.h"
#include "commercial/partners/outrasFolhas.h"
#include "base/componentes/PesqEdit.h"
#include <QToolButton>
#include "commercial/partners/frmFCEquifax.h"
#include "commercial/partners/frmVisitaPrRural.h"
#include "base/frmPesq.h"
#include "base/forms/tovr1DB.h"
#include "platform/db/GridModel.h"
#include "platform/ui/Dialogs.h"
#include <QComboBox>
#include <QTest>
#include "base/forms/intervalos.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/f1DBSD.h"
#include <QHeaderView>
#include "base/clienteWeb.h"
#include "base/servicos/IDmNFE.h"
#include "tests/support/ServidorHttps.h"
#include "base/servicos/IFrmContratos.h"
#include "finance/dmTGF.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace {

// The message the action raises ("" when none).
#define ESPERA_ERRO(acao, texto) EXPECT_EQ(dvtest::MensagemDe([&] { acao; }), (texto))

using num::Decimal;

// Amounts are written as text so that they never pass through a binary fraction. The text must be
// a valid number, as the result is dereferenced unchecked.
Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// Common ground of the database tests below: the finance module is registered once the connection
// stands and is released before the connection goes.
class PartnerOtherSheetsBase : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    // Today is the server's date and not the local clock's, so the rows a test dates relative to
    // it agree with the day the sheets use.
    hoje = os::ToQDateTime(dm->DataServidor()).date();
  }
  void TearDown() override {
    LiberaDmTGF();
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
  // The value comes from the database as a double. Rounding it to four places removes the binary
  // noise, so it can be compared for equality with an exact amount.
  Decimal Quantia(const QString& sql) { return Decimal::De(Valor(sql).toDouble()).ArredondaLonge(4); }
  // A date as text, counted in days from today; negative numbers lie in the past.
  QString Dia(int deslocamento) const { return hoje.addDays(deslocamento).toString(Qt::ISODate); }
  // Sets a system parameter for user 0. The old row is deleted first, so a test can call this
  // again to change a value halfway. The column depends on the kind of parameter: LOGICO, TEXTO,
  // INTEIRO or NUMDEC.
  void Param(const char* chave, const char* coluna, const QString& valor) {
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = '%1' AND CODUSU = 0").arg(QLatin1String(chave)));
    // The value is put between quotes as it is, so it must not contain an apostrophe itself.
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, %2) VALUES ('%1', 0, 'T', :V)")
             .arg(QLatin1String(chave), QLatin1String(coluna))
             .replace(QLatin1String(":V"), QLatin1Char('\'') + valor + QLatin1Char('\'')));
  }
  QDate hoje;
};

// ---- loyalty card ---------------------------------------------------------------------------

class PartnerOtherSheetsCartao : public PartnerOtherSheetsBase {
 protected:
  // Card 100 is current at 10 %, 101 has no end date and gives 5 %, 102 ended yesterday, and 103
  // starts tomorrow. Cards 104 and 105 both belong to partner 13, which makes that partner's CPF
  // ambiguous.
  void SetUp() override {
    PartnerOtherSheetsBase::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CGC_CPF) VALUES (10, 'ANA', '12345678901'), "
         "(11, 'LOJA', '12345678000199'), (12, 'VENCIDO', '22233344455'), (13, 'DOIS', '99988877766')");
    Exec(QStringLiteral("INSERT INTO TGFCFI (NUFIDEL, CODPARC, DTINICIO, DTFIM, PERC) VALUES "
                        "(100, 10, '%1', '%2', 10), (101, 11, '%1', NULL, 5), (102, 12, '%1', '%3', 10), "
                        "(103, 12, '%4', '%2', 10), (104, 13, '%1', '%2', 10), (105, 13, '%1', '%2', 10)")
             .arg(Dia(-100), Dia(300), Dia(-1), Dia(1)));
    cartao = std::make_unique<TdmCartaoFidelidadeFicha>(*dm);
  }
  // The card module was built on dm, so it goes first, while the connection is still there.
  void TearDown() override {
    cartao.reset();
    PartnerOtherSheetsBase::TearDown();
  }
  // The card's consumption rows as "orig=value".
  QStringList Consumos(qint64 nuFidel) {
    QStringList l;
    // SINAL -1 marks consumption. NUNOTAORIG is the note whose credit was spent, and ordering by
    // NUCFM gives the rows in the order they were written.
    for (const QVariantMap& r : conv::Linhas(dm->dba,
                                             QStringLiteral("SELECT NUNOTAORIG, VALOR FROM TGFCFM WHERE NUFIDEL = :N AND "
                                                            "SINAL = -1 ORDER BY NUCFM"),
                                             {{QStringLiteral("N"), conv::Int(nuFidel)}}))
      l << QStringLiteral("%1=%2").arg(conv::Inteiro(r, "NUNOTAORIG")).arg(Decimal::De(conv::Numero(r, "VALOR")).Texto(2));
    return l;
  }
  std::unique_ptr<TdmCartaoFidelidadeFicha> cartao;
};

TEST_P(PartnerOtherSheetsCartao, IdentificacaoPorNumeroCpfECnpj) {
  // The message quotes the card's last valid day, which the fixture sets to yesterday.
  const QString vencido = QString::fromUtf8("Cartão está vencido desde %1.").arg(hoje.addDays(-1).toString("dd/MM/yyyy"));
  // One case: the text typed, the card expected and the message expected. An empty message means
  // that the text must identify the card.
  struct Caso {
    const char* texto;
    qint64 cartao;
    QString erro;
  } casos[] = {
      {"100", 100, {}},
      {" 100 ", 100, {}},
      {"12345678901", 100, {}},
      {"12345678000199", 101, {}},
      {"102", 0, vencido},
      {"103", 0, QString::fromUtf8("Inicio da validade do cartão é maior do que hoje.")},
      {"999", 0, QString::fromUtf8("Não foi encontrado nenhum Cartão fidelidade para o número informado.")},
      {"1234567890", 0, QString::fromUtf8("Não foi encontrado nenhum Cartão fidelidade para o número informado.")},
      {"99999999999", 0, QString::fromUtf8("Não foi encontrado nenhum Cartão fidelidade para o CPF informado.")},
      {"1'2", 0, QString::fromUtf8("Não foi encontrado nenhum Cartão fidelidade para o número informado.")},
      {"1' OR '1'='1", 0, QString::fromUtf8("Não foi encontrado nenhum Cartão fidelidade para o CPF informado.")},
      {"99988877766", 0, QString::fromUtf8("Foi encontrado mais de um Cartão fidelidade para o CPF informado.")},
  };
  // The length decides how a text is read. Ten digits are still a card number and eleven are a
  // CPF; the same goes for text that is not digits: "1'2" gets the message for numbers, and the
  // longer text with quotes gets the one for the CPF.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    if (c.erro.isEmpty()) {
      EXPECT_EQ(cartao->getNroCartao(QString::fromUtf8(c.texto)), c.cartao);
    } else {
      ESPERA_ERRO(cartao->getNroCartao(QString::fromUtf8(c.texto)), c.erro);
      // A failed identification keeps no card.
      EXPECT_EQ(cartao->NroCartao(), 0);
    }
  }
  // The kept card answers only for its own text: another card's text is
  // identified anew.
  EXPECT_EQ(cartao->getNroCartao(QStringLiteral("100")), 100);
  EXPECT_EQ(cartao->getPerDesc(QStringLiteral("100")), D("10"));
  EXPECT_EQ(cartao->getNroCartao(QStringLiteral("12345678000199")), 101);
  EXPECT_EQ(cartao->getPerDesc(QStringLiteral("12345678000199")), D("5"));
  // All six cards are still there, so the texts with quotes were taken as plain values.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCFI").toInt(), 6);
  // The plain service finds no card.
  TdmCartaoFidelidade padrao;
  ESPERA_ERRO(padrao.getNroCartao(QStringLiteral("100")),
                   QString::fromUtf8("Não foi encontrado nenhum Cartão fidelidade para o número informado."));
}

TEST_P(PartnerOtherSheetsCartao, CreditoEConsumoDaNotaMaisAntiga) {
  cartao->CreditaCartao(1, 100, D("20"));
  cartao->CreditaCartao(2, 100, D("15"));
  EXPECT_EQ(cartao->getSaldoCartao(100), D("35"));
  EXPECT_TRUE(cartao->PodeUsar(100));
  // Of the 35.00 available, the sale takes all 20.00 of note 1 and then 10.00 of the 15.00 of note
  // 2. The return value is what was really spent.
  EXPECT_EQ(cartao->ConsomeCartao(3, 100, D("30")), D("30"));
  EXPECT_EQ(Consumos(100), (QStringList{"1=20.00", "2=10.00"}));
  EXPECT_EQ(Quantia("SELECT SALDO FROM TGFCFS WHERE NUFIDEL = 100 AND NUNOTA = 1"), D("0"));
  // 15.00 less the 10.00 taken leaves 5.00 on note 2, which is all the next sale of 8.00 can get.
  EXPECT_EQ(Quantia("SELECT SALDO FROM TGFCFS WHERE NUFIDEL = 100 AND NUNOTA = 2"), D("5"));
  // A first note spent does not hide the credit of the second.
  EXPECT_TRUE(cartao->PodeUsar(100));
  // More than is left: the rest stays unspent.
  EXPECT_EQ(cartao->ConsomeCartao(4, 100, D("8")), D("5"));
  EXPECT_EQ(cartao->getSaldoCartao(100), D("0"));
  ESPERA_ERRO(cartao->PodeUsar(100),
                   QString::fromUtf8("Este cartão ainda não tem saldo para utilizar. \rPara verificar o saldo do cartão vá "
                                     "na Ficha de Parceiro, opção Limite de Crédito."));
  // An expired balance is neither counted nor spent.
  Exec(QStringLiteral("INSERT INTO TGFCFM (NUCFM, NUNOTA, NUFIDEL, SINAL, VALOR) VALUES (900, 5, 100, 1, 50)"));
  // The balance row expired yesterday. Movement and balance are both written, so the expiry date
  // is the one reason why the 50.00 must not count.
  Exec(QStringLiteral("INSERT INTO TGFCFS (NUFIDEL, NUNOTA, SALDO, DTVAL) VALUES (100, 5, 50, '%1')").arg(Dia(-1)));
  EXPECT_EQ(cartao->getSaldoCartao(100), D("0"));
  EXPECT_EQ(cartao->ConsomeCartao(6, 100, D("10")), D("0"));

  // A sale of 200.00 credits 5 % on the 5 % card.
  cartao->GravarCartaoFidelidade(10, 101, D("200"), 1);
  EXPECT_EQ(Quantia("SELECT VALOR FROM TGFCFM WHERE NUFIDEL = 101 AND NUNOTA = 10 AND SINAL = 1"), D("10"));
  EXPECT_EQ(cartao->getSaldoCartao(101), D("10"));
  // With the 10 % card a sale of 500.00 (50.00) against a balance of 30.00
  // spends 30.00 and credits 20.00.
  cartao->CreditaCartao(20, 104, D("30"));
  cartao->GravarCartaoFidelidade(21, 104, D("500"), 2);
  EXPECT_EQ(Consumos(104), (QStringList{"20=30.00"}));
  // The discount is 10 % of 500.00, that is 50.00. After the 30.00 spent from the balance, 20.00
  // remain and become the credit of note 21.
  EXPECT_EQ(Quantia("SELECT VALOR FROM TGFCFM WHERE NUFIDEL = 104 AND NUNOTA = 21 AND SINAL = 1"), D("20"));
  EXPECT_EQ(cartao->getSaldoCartao(104), D("20"));
  // Below the balance: only the consumption.
  cartao->GravarCartaoFidelidade(22, 104, D("100"), 2);
  // 10 % of 100.00 is 10.00, less than the balance of 20.00. It is taken from note 21, the oldest
  // with credit left, and note 22 adds none.
  EXPECT_EQ(Consumos(104), (QStringList{"20=30.00", "21=10.00"}));
  EXPECT_EQ(cartao->getSaldoCartao(104), D("10"));
  // An unknown card records nothing.
  ESPERA_ERRO(cartao->GravarCartaoFidelidade(23, 999, D("100"), 1),
                   QString::fromUtf8("Erro ao inserir dados do Cartão Fidelidade: Não foi encontrado nenhum Cartão "
                                     "fidelidade para o número informado."));
  // The error comes from inside the recording, so the transaction must have been closed on the way
  // out; an open one would catch the caller's next statements.
  EXPECT_FALSE(dm->dba.InTransaction());
}

// The three notes give the extract its dates. Of the 35.00 credited, 25.00 are spent: all 20.00 of
// note 1 and 5.00 of note 2, which leaves 10.00 there.
TEST_P(PartnerOtherSheetsCartao, ExtratoDoParceiro) {
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, TIPMOV, DTNEG) VALUES "
                      "(1, 1, 0, '2020-01-01 00:00:00', 10, 'V', '%1'), (2, 1, 0, '2020-01-01 00:00:00', 10, 'V', '%2'), "
                      "(3, 1, 0, '2020-01-01 00:00:00', 10, 'V', '%3')")
           .arg(Dia(-20), Dia(-10), Dia(-5)));
  cartao->CreditaCartao(1, 100, D("20"));
  cartao->CreditaCartao(2, 100, D("15"));
  cartao->ConsomeCartao(3, 100, D("25"));
  // The credit of note 2 expires after the consumption. Done earlier, its 5.00 could not have been
  // spent, because an expired balance is skipped.
  Exec(QStringLiteral("UPDATE TGFCFS SET DTVAL = '%1' WHERE NUNOTA = 2").arg(Dia(-1)));
  cartao->AbreExtrato(10);
  QStringList linhas;
  TTovQuery& q = *cartao->queCartaoFidel;
  for (q.First(); !q.Eof(); q.Next())
    linhas << QStringLiteral("%1 %2 %3 %4")
                  .arg(q.FieldByName("NUFIDEL").AsInteger())
                  .arg(os::ToQDateTime(q.FieldByName("DTCREDITO").AsDateTime()).date().toString(Qt::ISODate))
                  .arg(Decimal::De(q.FieldByName("SALDO").AsFloat()).Texto(2), q.FieldByName("SITUACAO").AsString().trimmed());
  // Sorted as text, so the expected list does not depend on the query's order. In this order
  // "10.00" comes before "5.00".
  linhas.sort();
  EXPECT_EQ(linhas, (QStringList{QStringLiteral("100 %1 0.00 PENDENTE").arg(Dia(-20)),
                                 QStringLiteral("100 %1 20.00 UTILIZADO").arg(Dia(-20)),
                                 QStringLiteral("100 %1 10.00 VENCIDO").arg(Dia(-10)),
                                 QStringLiteral("100 %1 5.00 UTILIZADO").arg(Dia(-10))}));
  EXPECT_EQ(q.FieldByName("NUFIDEL").DisplayLabel, QString::fromUtf8("Nro.Cartão"));
  EXPECT_EQ(q.FieldByName("SITUACAO").DisplayLabel, QString::fromUtf8("Situação"));
}

DV_DB_TEST_SUITE(PartnerOtherSheetsCartao);

// Two workstations spending the same card at once: each sale locks the
// card, so no note's credit is spent twice and no balance goes below zero.
class PartnerOtherSheetsCartaoEstacoes : public PartnerOtherSheetsCartao {};

TEST_P(PartnerOtherSheetsCartaoEstacoes, DuasEstacoesNaoGastamOMesmoCredito) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA"), QStringLiteral("caixa-5"))}}});
  // At 100 % the whole value of a sale counts on the card, so the sums below can be followed
  // directly from the sale values.
  Exec("UPDATE TGFCFI SET PERC = 100 WHERE NUFIDEL = 100");
  // Five notes with 10.00 each, so 50.00 in total and several balance rows that both workstations
  // want at the same moment.
  for (int n = 1; n <= 5; ++n) cartao->CreditaCartao(n, 100, D("10"));
  // Both workstations get the same instant, a second and a half ahead, so that their sales overlap
  // although the processes do not start together.
  const QString t = QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 1500);
  // Each runs six sales of 7.00 on card 100. One numbers its notes from 1000 and the other from
  // 2000, so the sales cannot be mistaken for each other.
  auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA"), QStringLiteral("caixa-5"),
                                QStringLiteral("ConsomeCartao"), {{t, "100", "1000", "7", "6"}, {t, "100", "2000", "7", "6"}},
                                120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  // Every balance row is what its note credited less what was spent of it.
  for (const QVariantMap& l : conv::Linhas(dm->dba, QStringLiteral("SELECT NUNOTA, SALDO FROM TGFCFS WHERE NUFIDEL = 100"))) {
    const qint64 nota = conv::Inteiro(l, "NUNOTA");
    SCOPED_TRACE(nota);
    const Decimal saldo = Decimal::De(conv::Numero(l, "SALDO")).ArredondaLonge(2);
    const Decimal credito =
        Quantia(QStringLiteral("SELECT COALESCE(SUM(VALOR), 0) FROM TGFCFM WHERE NUFIDEL = 100 AND SINAL = 1 AND NUNOTA = %1").arg(nota));
    // In a consumption row NUNOTA is the sale that spends and NUNOTAORIG the note that had given
    // the credit, so the sum goes by the latter.
    const Decimal gasto = Quantia(
        QStringLiteral("SELECT COALESCE(SUM(VALOR), 0) FROM TGFCFM WHERE NUFIDEL = 100 AND SINAL = -1 AND NUNOTAORIG = %1").arg(nota));
    EXPECT_GE(saldo, Decimal());
    EXPECT_LE(gasto, credito);
    // Checked note by note, because an error in one note could be hidden in the total by the
    // opposite error in another.
    EXPECT_EQ(saldo, credito - gasto);
  }
  // Twelve sales of 7.00: the 50.00 of the first notes were spent once, and
  // what a sale could not cover became its own credit.
  EXPECT_EQ(Quantia("SELECT SUM(VALOR) FROM TGFCFM WHERE NUFIDEL = 100 AND SINAL = -1 AND NUNOTAORIG <= 5"), D("50"));
  // Two workstations with six sales each. Every sale left a movement, whether it spent, credited
  // or did both; together they ask for 84.00, more than the 50.00 on hand.
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT NUNOTA) FROM TGFCFM WHERE NUFIDEL = 100 AND NUNOTA > 5").toInt(), 12);
}

DV_DB_TEST_SUITE_POSTGRES(PartnerOtherSheetsCartaoEstacoes);

// ---- debts ----------------------------------------------------------------------------------

TEST(PartnerOtherSheetsDebitos, MediaDosMesesAnteriores) {
  // One case: the months' totals and the percentage to add, then the expected sum, the months
  // counted and the average.
  struct Caso {
    QList<Decimal> meses;
    const char* perc;
    const char* soma;
    int contados;
    const char* media;
  } casos[] = {
      {{D("300"), D("0"), D("0")}, "10", "300", 1, "330"},
      {{D("100"), D("200")}, "0", "300", 2, "150"},
      {{D("100"), D("-40"), D("33.33")}, "5", "93.33", 2, "49.00"},
      {{}, "10", "0", 0, "0"},
      {{D("-10")}, "10", "-10", 0, "0"},
  };
  for (const Caso& c : casos) {
    // All months go into the sum, but the division is by the months above zero. For 100, -40 and
    // 33.33 the sum is 93.33 over 2 months, 46.665, and with 5 % more it rounds to 49.00. With no
    // month to count the average is 0, so nothing is divided by zero.
    const fichaDebitos::TMedia m = fichaDebitos::CalculaMedia(c.meses, D(c.perc));
    EXPECT_EQ(m.Soma, D(c.soma));
    EXPECT_EQ(m.Meses, c.contados);
    EXPECT_EQ(m.Media, D(c.media));
  }
}

// Partner 40 is its own head office, and 41 and 42 are its branches. LIMCRED is the global limit
// and LIMCREDMENSAL the monthly one; they differ in each partner, so a limit read from the wrong
// one shows up.
class PartnerOtherSheetsDebitosDb : public PartnerOtherSheetsBase {
 protected:
  void SetUp() override {
    PartnerOtherSheetsBase::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODPARCMATRIZ, CLIENTE, LIMCRED, LIMCREDMENSAL) VALUES "
         "(40, 'MATRIZ', 40, 'S', 1000, 300), (41, 'FILIAL', 40, 'S', 500, 100), (42, 'OUTRA FILIAL', 40, 'S', 0, 0)");
    // Sale type 2 has the subtype of a card negotiation, and titles of its notes do not count as
    // debt; type 1 is an ordinary sale on credit.
    Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, SUBTIPOVENDA) VALUES "
         "(1, '2020-01-01 00:00:00', 'PRAZO', 1), (2, '2020-01-01 00:00:00', 'CARTAO', 7)");
  }
  // The sheet goes before the connection its queries use.
  void TearDown() override {
    folha.reset();
    PartnerOtherSheetsBase::TearDown();
  }
  // A receivable of the partner due in `mes` months from now (day 10).
  void Titulo(int nuFin, int codParc, const char* valor, int mes, const QString& baixa = {}, const char* provisao = "N",
              int nuNota = 0) {
    // Day 10 exists in every month, so adding months never moves the due date to another day, as
    // it could with the 31st.
    const QDate venc = QDate(hoje.year(), hoje.month(), 10).addMonths(mes);
    // An empty settlement date and note number 0 are stored as NULL: a title still open, and one
    // that belongs to no note.
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, CODPARC, DTNEG, DTVENC, VLRDESDOB, DHBAIXA, "
                        "NUNOTA, DHMOV) VALUES (%1, 1, 1, '%2', %3, '%4', '%5', %6, %7, %8, '%4 00:00:00')")
             .arg(nuFin)
             .arg(QLatin1String(provisao))
             .arg(codParc)
             .arg(Dia(-40), venc.toString(Qt::ISODate), QLatin1String(valor),
                  baixa.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + baixa + QLatin1Char('\''),
                  nuNota ? QString::number(nuNota) : QStringLiteral("NULL")));
  }
  // The sheet is created at the first request, after the test has written its rows, and is then
  // kept, so that later loads reuse the same sheet.
  TfrmFCDebitos& Folha() {
    if (!folha) folha = std::make_unique<TfrmFCDebitos>(nullptr);
    return *folha;
  }
  QStringList Meses(TfrmFCDebitos& f) {
    QStringList l;
    // The amounts are read as displayed, so the format is checked too: comma for decimals, and the
    // minus sign at the end, as in "50,00-".
    for (f.queDebitos->First(); !f.queDebitos->Eof(); f.queDebitos->Next())
      l << QStringLiteral("%1/%2 %3 %4")
               .arg(f.queDebitos->FieldByName("MES").AsString(), f.queDebitos->FieldByName("ANO").AsString(),
                    f.queDebitos->FieldByName("DEBITO").DisplayText(), f.queDebitos->FieldByName("DISPONIVEL").DisplayText());
    return l;
  }
  // Built from the same day 10 as the titles, so the label falls in the month of the title with
  // the same offset.
  QString Mes(int deslocamento) const {
    const QDate d = QDate(hoje.year(), hoje.month(), 10).addMonths(deslocamento);
    return d.toString(QStringLiteral("MM/yyyy"));
  }
  std::unique_ptr<TfrmFCDebitos> folha;
};

TEST_P(PartnerOtherSheetsDebitosDb, DebitosPorMesContraOsLimites) {
  Titulo(1, 41, "80", 0);
  Titulo(2, 41, "70", 0);
  Titulo(3, 41, "30", 1);
  // Settled later today (the sheet reads the whole day), provisional and
  // settled, and of a card negotiation: not open.
  Titulo(4, 41, "1000", 0, hoje.toString(Qt::ISODate) + QStringLiteral(" 23:59:00"));
  Titulo(5, 41, "1000", 0, Dia(-2) + QStringLiteral(" 10:00:00"), "S");
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, TIPMOV, DTNEG, CODTIPVENDA, DHTIPVENDA) VALUES "
                      "(70, 1, 0, '2020-01-01 00:00:00', 41, 'V', '%1', 2, '2020-01-01 00:00:00'), "
                      "(71, 1, 0, '2020-01-01 00:00:00', 41, 'V', '%1', 1, '2020-01-01 00:00:00')")
           .arg(Dia(-40)));
  // Title 6 belongs to note 70, a card negotiation, and stays out. Title 7 belongs to note 71, an
  // ordinary sale, and its 5.00 count.
  Titulo(6, 41, "1000", 0, {}, "N", 70);
  Titulo(7, 41, "5", 1, {}, "N", 71);
  // Settled tomorrow: still open today.
  Titulo(8, 41, "15", 1, Dia(1) + QStringLiteral(" 08:00:00"));
  auto& f = Folha();
  f.CarregaDebitos(false, 40, 41);
  // This month 80 + 70 = 150 against a monthly limit of 100, hence 50 below zero. Next month 30 +
  // 5 + 15 = 50, which leaves 50.
  EXPECT_EQ(Meses(f), (QStringList{QStringLiteral("%1 150,00 50,00-").arg(Mes(0)),
                                   QStringLiteral("%1 50,00 50,00").arg(Mes(1))}));
  EXPECT_EQ(f.edtLimMensal->text(), QStringLiteral("100,00"));
  EXPECT_EQ(f.edtLimGlobal->text(), QStringLiteral("500,00"));
  EXPECT_EQ(f.edtDebGlobal->text(), QStringLiteral("200,00"));
  // The global limit of 500 less the 200 open in both months.
  EXPECT_EQ(f.edtDispGlobal->text(), QStringLiteral("300,00"));
  EXPECT_EQ(f.TituloListagem(), QStringLiteral("Limite de Crédito  Parceiro: ") + dmTGF().NomeParceiro(41));
  // A partner without open titles: the whole global limit.
  f.CarregaDebitos(false, 0, 42);
  EXPECT_TRUE(Meses(f).isEmpty());
  EXPECT_EQ(f.edtDebGlobal->text(), QStringLiteral("0,00"));
  // Partner 42 has a limit of 0, so nothing is available to it even without debts.
  EXPECT_EQ(f.edtDispGlobal->text(), QStringLiteral("0,00"));
  f.CarregaDebitos(false, 0, 40);
  // Read on its own, the head office has its full 1,000.00: the open titles belong to branch 41
  // and do not count here.
  EXPECT_EQ(f.edtDispGlobal->text(), QStringLiteral("1.000,00"));
}

TEST_P(PartnerOtherSheetsDebitosDb, FilialLidaPelaMatrizSobLimCredMatriz) {
  Titulo(1, 41, "100", 0);
  Titulo(2, 40, "200", 0);
  Titulo(3, 42, "50", 1);
  auto& f = Folha();
  f.CarregaDebitos(false, 40, 41);
  // Without the parameter the branch is measured by its own limit and its own title, although the
  // head office is passed along.
  EXPECT_EQ(f.edtLimGlobal->text(), QStringLiteral("500,00"));
  EXPECT_EQ(f.edtDebGlobal->text(), QStringLiteral("100,00"));
  // The head office's limits against the titles of the whole head office,
  // as the credit check of the notes reads them.
  Param("LIMCREDMATRIZ", "LOGICO", QStringLiteral("S"));
  // The reload repeats the last reading for the same partner and reads the parameter again, so the
  // change applies without reopening the sheet.
  f.popRecarregarClick();
  EXPECT_EQ(f.edtLimGlobal->text(), QStringLiteral("1.000,00"));
  EXPECT_EQ(f.edtLimMensal->text(), QStringLiteral("300,00"));
  // 100 + 200 + 50, the titles of both branches and of the head office.
  EXPECT_EQ(f.edtDebGlobal->text(), QStringLiteral("350,00"));
  EXPECT_EQ(f.edtDispGlobal->text(), QStringLiteral("650,00"));
  // The monthly limit of the head office is 300. This month's 100 + 200 use it up, and next
  // month's 50 leave 250.
  EXPECT_EQ(Meses(f), (QStringList{QStringLiteral("%1 300,00 0,00").arg(Mes(0)), QStringLiteral("%1 50,00 250,00").arg(Mes(1))}));
  // By head office: the same titles, whatever the rule.
  Param("LIMCREDMATRIZ", "LOGICO", QStringLiteral("N"));
  f.CarregaDebitos(true, 40, 41);
  EXPECT_EQ(f.edtDebGlobal->text(), QStringLiteral("350,00"));
  EXPECT_EQ(f.TituloListagem(), QStringLiteral("Limite de Crédito  Matriz: ") + dmTGF().NomeParceiro(40));
}

TEST_P(PartnerOtherSheetsDebitosDb, MediaDeVendasEExtratoDoCartao) {
  Param("QTDMESMEDNEGOC", "INTEIRO", QStringLiteral("3"));
  Param("PERAUMMEDNEGOC", "NUMDEC", QStringLiteral("10"));
  // The notes are dated from the first of a month, so going back by whole months lands in the
  // month meant, whatever day the test runs on.
  const QDate inicio(hoje.year(), hoje.month(), 1);
  // Writes a note of branch 41. Status "L" is the default and stands for a confirmed note; the
  // case with "A" is there to be left out.
  auto nota = [&](int nuNota, const char* tipMov, const char* valor, const QDate& dtNeg, const char* status = "L") {
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, TIPMOV, STATUSNOTA, PENDENTE, DTNEG, VLRNOTA) "
                        "VALUES (%1, 1, 0, '2020-01-01 00:00:00', 41, '%2', '%3', 'N', '%4', %5)")
             .arg(nuNota)
             .arg(QLatin1String(tipMov), QLatin1String(status), dtNeg.toString(Qt::ISODate), QLatin1String(valor)));
  };
  nota(1, "V", "300", inicio.addMonths(-2));
  nota(2, "V", "999", inicio.addMonths(-2), "A");  // not confirmed
  nota(3, "V", "100", inicio);
  nota(4, "D", "30", inicio);
  nota(5, "V", "777", inicio.addMonths(-4));  // before the months of the average
  Exec(QStringLiteral("INSERT INTO TGFCFI (NUFIDEL, CODPARC, DTINICIO, DTFIM, PERC) VALUES (100, 41, '%1', '%2', 10)")
           .arg(Dia(-100), Dia(100)));
  Exec(QStringLiteral("INSERT INTO TGFCFS (NUFIDEL, NUNOTA, SALDO, DTVAL) VALUES (100, 1, 12.5, '%1')").arg(Dia(30)));
  Titulo(1, 41, "80", 0);
  Titulo(2, 41, "120", 1);
  auto& f = Folha();
  f.CarregaDebitos(false, 40, 41);
  EXPECT_TRUE(f.pnlMedia->isVisibleTo(&f));
  EXPECT_EQ(f.edtQtdMesesParam->text(), QStringLiteral("3"));
  EXPECT_EQ(f.edtPercParam->text(), QStringLiteral("10"));
  // The three months before this one hold a single month with sales, two months back. The average
  // is therefore 300 / 1 plus 10 %, which is 330.
  EXPECT_EQ(f.edtQtdMesesUtil->text(), QStringLiteral("1"));
  EXPECT_EQ(f.edtTotalAnteriores->text(), QStringLiteral("300,00"));
  // This month's sale of 100 less the return of 30; a note of type D is subtracted.
  EXPECT_EQ(f.edtTotalMes->text(), QStringLiteral("70,00"));
  EXPECT_EQ(f.edtMediaPerc->text(), QStringLiteral("330,00"));
  // The query is asserted to be open before its rows are read. The card has a balance valid for
  // thirty more days and no consumption, hence one single row, PENDENTE.
  ASSERT_TRUE(f.dmCartao->queCartaoFidel->Active());
  EXPECT_EQ(f.dmCartao->queCartaoFidel->RecordCount(), 1);
  EXPECT_EQ(f.dmCartao->queCartaoFidel->FieldByName("SITUACAO").AsString().trimmed(), QStringLiteral("PENDENTE"));
  // The loyalty grid sorts by its columns only.
  f.griCartaoTitleClick(QStringLiteral("SALDO"));
  EXPECT_EQ(f.OrdemCartao, QStringLiteral("SALDO"));
  f.griCartaoTitleClick(QStringLiteral("SALDO"));
  // The second click on the same title turns the order round, and the query must be open again
  // afterwards.
  EXPECT_FALSE(f.OrdemCartaoAscendente);
  EXPECT_TRUE(f.dmCartao->queCartaoFidel->Active());
  // The name is compared with the columns that may be sorted and refused when it is none of them,
  // so it never becomes part of the statement.
  ESPERA_ERRO(f.griCartaoTitleClick(QStringLiteral("SALDO; DROP TABLE TGFCFI")),
                   QString::fromUtf8("Impossível ordenar por este campo !"));
  f.resize(1100, 650);
  f.show();
  dvtest::Foto(f, "frmFCDebitos.png");
}

DV_DB_TEST_SUITE(PartnerOtherSheetsDebitosDb);

// ---- CN48 boxes, consignments and contracts --------------------------------------------------

TEST(PartnerOtherSheetsCN48, ListaDeTops) {
  // Both kinds of line end are accepted, as are blanks around a number and empty lines in between.
  EXPECT_EQ(fichaCN48::LeTops(QStringLiteral("500\r\n501")), (QList<qint64>{500, 501}));
  EXPECT_EQ(fichaCN48::LeTops(QStringLiteral(" 500 \n\n501\n")), (QList<qint64>{500, 501}));
  // An empty text is a valid list with nothing in it. That is different from the cases below,
  // where no list comes back.
  EXPECT_EQ(fichaCN48::LeTops(QString()), QList<qint64>{});
  // One bad line refuses the whole list. If it were just skipped, the balance would be calculated
  // with an operation missing and nobody would notice.
  EXPECT_FALSE(fichaCN48::LeTops(QStringLiteral("500\n5A")).has_value());
  EXPECT_FALSE(fichaCN48::LeTops(QStringLiteral("500) OR (1=1")).has_value());
  // Each operation gets its own parameter, numbered from 0, so the IN list grows with the number
  // of operations while the values stay out of the text.
  const QString t = fichaCN48::SqlCN48(7, {500, 501}).Linhas.join(QLatin1Char(' '));
  EXPECT_TRUE(t.contains(QLatin1String("CAB.CODTIPOPER IN ( :TOP0, :TOP1 )")));
}

class PartnerOtherSheetsFolhas : public PartnerOtherSheetsBase {
 protected:
  void SetUp() override {
    PartnerOtherSheetsBase::SetUp();
    // Partner 51 is a branch of 50, and 52 belongs to no group. Partner 0 stands for "no partner",
    // for rows that leave that reference empty.
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODPARCMATRIZ, CLIENTE) VALUES (0, '<SEM PARCEIRO>', 0, 'N'), "
         "(50, 'MATRIZ', 50, 'S'), (51, 'FILIAL', 50, 'S'), (52, 'OUTRO', 52, 'S')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, MARCA, REFERENCIA) VALUES (1, 'CAIXA CN48', 'UN', 'M1', 'R1'), "
         "(2, 'ESTRADO', 'UN', 'M2', 'R2'), (3, 'SUPORTE', 'UN', 'M3', 'R3')");
    Exec("INSERT INTO TGFVEN (CODVEND, APELIDO) VALUES (3, 'JOAO'), (4, 'MARIA')");
  }
  // A note of the operation type with one item per (product, quantity,
  // delivered, stock effect).
  void Nota(int nuNota, int codParc, int top, const QString& dtNeg, const char* status, const char* pendente, int codVend,
            const QList<std::array<int, 4>>& itens) {
    // The note number is used for NUMNOTA as well. The operation type decides which sheet counts
    // the note, and status and pending mark decide whether it counts at all.
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, PENDENTE, DTNEG, "
                        "NUMNOTA, CODVEND) VALUES (%1, 1, %2, %3, '2020-01-01 00:00:00', 'V', '%4', '%5', '%6', %1, %7)")
             .arg(nuNota)
             .arg(codParc)
             .arg(top)
             .arg(QLatin1String(status), QLatin1String(pendente), dtNeg)
             .arg(codVend));
    int seq = 0;
    // The items are always written as pending and numbered from 1. When a test expects a note to
    // be left out, the reason therefore lies in its header.
    for (const auto& i : itens)
      Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                          "QTDENTREGUE, ATUALESTOQUE, PENDENTE) VALUES (%1, %2, 1, %3, 0, ' ', %4, %5, %6, 'S')")
               .arg(nuNota)
               .arg(++seq)
               .arg(i[0])
               .arg(i[1])
               .arg(i[2])
               .arg(i[3]));
  }
};

TEST_P(PartnerOtherSheetsFolhas, SaldoDeCaixasCN48) {
  // Ten boxes went out and four came back through note 2, so product 1 stands at -6; product 2
  // just went out, at -2. Note 3 has an operation outside the list and note 4 another partner.
  Nota(1, 50, 500, Dia(-3), "L", "N", 3, {{1, 10, 0, -1}, {2, 2, 0, -1}});
  Nota(2, 50, 501, Dia(-2), "L", "N", 3, {{1, 4, 0, 1}});
  Nota(3, 50, 600, Dia(-2), "L", "N", 3, {{1, 100, 0, -1}});
  Nota(4, 52, 500, Dia(-2), "L", "N", 3, {{1, 7, 0, -1}});
  Param("TOPSCN48", "TEXTO", QStringLiteral("500\r\n501"));
  // The parameter is read when the sheet is created, so it has to be set before this line.
  TfrmCFCN48 folha(nullptr);
  EXPECT_EQ(folha.ListaTops, QStringLiteral("500,501"));
  folha.Carrega(false, 0, 50);
  QStringList r;
  for (folha.queCN48->First(); !folha.queCN48->Eof(); folha.queCN48->Next())
    r << QStringLiteral("%1=%2").arg(folha.queCN48->FieldByName("CODPROD").AsInteger()).arg(folha.queCN48->FieldByName("QTD").AsInteger());
  EXPECT_EQ(r, (QStringList{"1=-6", "2=-2"}));
  EXPECT_EQ(folha.queCN48->FieldByName("QTD").DisplayLabel, QStringLiteral("Quantidade"));
  folha.resize(700, 300);
  folha.show();
  dvtest::Foto(folha, "frmCFCN48.png");
  // An invalid line: the message at creation, nothing read at showing.
  Param("TOPSCN48", "TEXTO", QStringLiteral("500\r\n5A"));
  // The messages collected so far are dropped, so the comparison below sees those of the second
  // sheet alone.
  script.script.shown.clear();
  TfrmCFCN48 invalida(nullptr);
  invalida.Carrega(false, 0, 50);
  QStringList textos;
  for (const auto& m : script.script.shown) textos << m.text;
  EXPECT_EQ(textos, (QStringList{QString::fromUtf8("Parâmetro TOPSCN48 com valores inválidos."),
                                 QString::fromUtf8("Parâmetro TOPSCN48 deve ser preenchido.")}));
  // The query stayed closed. An empty balance on screen could otherwise be taken for a partner
  // that owes no boxes.
  EXPECT_FALSE(invalida.queCN48->Active());
}

TEST_P(PartnerOtherSheetsFolhas, ConsignacoesDetalhadasEAgrupadas) {
  Param("TOPCONSIGV", "TEXTO", QStringLiteral("700, 701"));
  Param("TOPCONSIGC", "TEXTO", QStringLiteral("800"));
  // What is pending is the quantity negotiated less the quantity delivered: 10 - 4 = 6 for product
  // 1 and 5 for product 2.
  Nota(1, 50, 700, Dia(-10), "L", "S", 3, {{1, 10, 4, 0}, {2, 5, 0, 0}});
  Nota(2, 51, 701, Dia(-5), "L", "S", 3, {{1, 3, 0, 0}});
  Nota(3, 50, 700, Dia(-5), "A", "S", 3, {{1, 50, 0, 0}});   // not confirmed
  Nota(4, 50, 700, Dia(-5), "L", "N", 3, {{1, 60, 0, 0}});   // header no longer pending
  Nota(5, 50, 800, Dia(-5), "L", "S", 4, {{3, 8, 1, 0}});    // a purchase consignment
  Nota(6, 50, 700, Dia(-400), "L", "S", 3, {{1, 70, 0, 0}}); // before the default period
  TfrmFCConsignacao f(nullptr);
  // With operations set for both sales and purchases there is a choice to make, so the buttons are
  // enabled.
  EXPECT_TRUE(f.rbVendas->isEnabled());
  f.Carrega(false, 50, 50);
  f.btnAplicarClick();
  // Gives the rows as product/seller=quantity. Mostrada() is asked each time, because the grouped
  // and the detailed list are separate queries and the one in view changes.
  auto linhas = [&f] {
    QStringList r;
    TTovQuery* q = f.Mostrada();
    for (q->First(); !q->Eof(); q->Next())
      r << QStringLiteral("%1/%2=%3").arg(q->FieldByName("CODPROD").AsInteger()).arg(q->FieldByName("CODVEND").AsInteger())
               .arg(Decimal::De(q->FieldByName("QTD").AsFloat()).Texto(0));
    return r;
  };
  EXPECT_EQ(linhas(), (QStringList{"1/3=6", "2/3=5"}));
  // 6 + 5, the total of the rows listed.
  EXPECT_EQ(f.edtQtdPendente->text(), QStringLiteral("11,0000"));
  // With a single partner its columns would repeat the same value in each row, so they are hidden.
  EXPECT_FALSE(f.queNotaConsig->FieldByName("CODPARC").Visible);
  // By head office: the branch's note too, with the partner columns.
  f.Carrega(true, 50, 51);
  f.btnAplicarClick();
  EXPECT_EQ(linhas(), (QStringList{"1/3=6", "1/3=3", "2/3=5"}));
  EXPECT_TRUE(f.queNotaConsig->FieldByName("CODPARC").Visible);
  // Grouped: one row per product and seller.
  f.chkAgrupar->setChecked(true);
  f.LeLista();
  // Product 1 joins the 6 of partner 50 and the 3 of branch 51 in one row.
  EXPECT_EQ(linhas(), (QStringList{"1/3=9", "2/3=5"}));
  EXPECT_EQ(f.queNotaConsigAgrup->FieldByName("CODPARC").DisplayLabel, QString::fromUtf8("Cód. Matriz/Convênio"));
  EXPECT_EQ(f.edtQtdPendente->text(), QStringLiteral("14,0000"));
  // Purchases: the buyer's captions.
  f.chkAgrupar->setChecked(false);
  f.rbCompras->setChecked(true);
  f.LeLista();
  // 8 negotiated less 1 delivered, with buyer 4. The operation of this note is in the purchase
  // list and not in the one for sales.
  EXPECT_EQ(linhas(), (QStringList{"3/4=7"}));
  EXPECT_EQ(f.queNotaConsig->FieldByName("CODVEND").DisplayLabel, QStringLiteral("Comprador"));
  // Sorting: the list's columns only, never the pending quantity.
  f.rbVendas->setChecked(true);
  f.LeLista();
  f.griConsigTitleClick(QStringLiteral("DESCRPROD"));
  // The second click makes the order descending, so ESTRADO comes before the two rows of CAIXA
  // CN48.
  f.griConsigTitleClick(QStringLiteral("DESCRPROD"));
  EXPECT_EQ(linhas(), (QStringList{"2/3=5", "1/3=6", "1/3=3"}));
  ESPERA_ERRO(f.griConsigTitleClick(QStringLiteral("QTD")), QString::fromUtf8("Impossível ordenar por este campo !"));
  ESPERA_ERRO(f.griConsigTitleClick(QStringLiteral("1; DELETE FROM TGFCAB")),
                   QString::fromUtf8("Impossível ordenar por este campo !"));
  f.resize(1100, 450);
  f.show();
  dvtest::Foto(f, "frmFCConsignacao.png");
}

TEST_P(PartnerOtherSheetsFolhas, ConsignacoesComColunaAdicionalDaNota) {
  Param("TOPCONSIGV", "TEXTO", QStringLiteral("700"));
  Exec("ALTER TABLE TGFCAB ADD AD_OBRA VARCHAR(10)");
  // An extra column is known from the data dictionary: the table is registered in TSITAB and the
  // column, with its caption, in TSICOL. The physical column alone would not be enough to give it
  // the caption "Obra".
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (903, 'TGFCAB', 'Notas')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ORDEM) VALUES (903, 'AD_OBRA', 'Obra', 10, 'T', 1)");
  // The table definitions are kept in memory after the first reading. Both caches are emptied, as
  // otherwise the new column could stay unseen.
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  Nota(1, 50, 700, Dia(-10), "L", "S", 3, {{1, 10, 4, 0}});
  Nota(2, 50, 700, Dia(-9), "L", "S", 3, {{2, 5, 0, 0}});
  Exec("UPDATE TGFCAB SET AD_OBRA = 'PONTE' WHERE NUNOTA = 1");
  Exec("UPDATE TGFCAB SET AD_OBRA = 'ESCOLA' WHERE NUNOTA = 2");
  {
    TfrmFCConsignacao f(nullptr);
    f.Carrega(false, 50, 50);
    f.btnAplicarClick();
    // The column appears under the table's prefix joined to its own name, CAB and AD_OBRA.
    ASSERT_TRUE(f.queNotaConsig->FindField(QStringLiteral("CABAD_OBRA")));
    EXPECT_EQ(f.queNotaConsig->FieldByName("CABAD_OBRA").DisplayLabel, QStringLiteral("Obra"));
    f.griConsigTitleClick(QStringLiteral("CABAD_OBRA"));
    // ESCOLA sorts before PONTE, so the item of note 2 is on top. Product 2 below confirms that
    // whole rows moved and not just this column.
    EXPECT_EQ(f.queNotaConsig->FieldByName("CABAD_OBRA").AsString(), QStringLiteral("ESCOLA"));
    EXPECT_EQ(f.queNotaConsig->FieldByName("CODPROD").AsInteger(), 2);
  }
  // The column list is emptied again after the sheet is gone, so that the next test does not find
  // this test's extra column in it.
  LiberaCamposAdicionais();
}

TEST_P(PartnerOtherSheetsFolhas, ConsignacoesSoDeCompraEListaInvalida) {
  Param("TOPCONSIGC", "TEXTO", QStringLiteral("800"));
  Nota(5, 50, 800, Dia(-5), "L", "S", 4, {{3, 8, 1, 0}});
  TfrmFCConsignacao f(nullptr);
  // With just one kind of operation there is nothing to choose, so both buttons are disabled, the
  // purchase one too.
  EXPECT_FALSE(f.rbVendas->isEnabled());
  EXPECT_FALSE(f.rbCompras->isEnabled());
  f.Carrega(false, 50, 50);
  // Loading selects purchases by itself and reads the list without waiting for a click, as the
  // record count below confirms.
  EXPECT_TRUE(f.rbCompras->isChecked());
  ASSERT_TRUE(f.queNotaConsig->Active());
  EXPECT_EQ(f.queNotaConsig->RecordCount(), 1);
  // An operation list that is not numbers reads nothing.
  Param("TOPCONSIGV", "TEXTO", QStringLiteral("700) OR (1=1"));
  TfrmFCConsignacao g(nullptr);
  g.Carrega(false, 50, 50);
  // The text is refused as a whole and the message names the parameter, so that whoever maintains
  // it knows where to look.
  ESPERA_ERRO(g.LeLista(), QString::fromUtf8("Parâmetro TOPCONSIGV com valores inválidos."));
  Param("TOPCONSIGV", "TEXTO", QString());
  Param("TOPCONSIGC", "TEXTO", QString());
  TfrmFCConsignacao h(nullptr);
  h.Carrega(false, 50, 50);
  // With both lists empty, sales are the default and the message asks for their parameter.
  ESPERA_ERRO(h.LeLista(), QString::fromUtf8("Parâmetro TOPCONSIGV deve ser preenchido."));
}

// A contracts form that records what it was asked to show.
class TContratosTeste : public TfrmContratos {
 public:
  using TfrmContratos::TfrmContratos;
  bool TemJanela() const override { return true; }
  void MostraContrato(qint64 numContrato) override { mostrados << numContrato; }
  // Static because the form is created by the registered factory and the test never holds the
  // instance. It keeps its content between uses and must be cleared before one.
  static inline QList<qint64> mostrados;
};

TEST_P(PartnerOtherSheetsFolhas, ContratosComPrecosEOcorrencias) {
  // Prices are kept by month, so the dates below are counted from the first day of the current
  // one.
  const QDate mes(hoje.year(), hoje.month(), 1);
  Exec("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS) VALUES (0, '<SEM CENTRO>')");
  Exec("INSERT INTO TCSOCO (CODOCOR, DESCROCOR) VALUES (1, 'VISITA')");
  // Partner 50 has contracts 10 and 0, and number 0 must not be listed: the sheet is expected to
  // show one. Contract 11 belongs to the branch and appears in the head-office reading.
  Exec("INSERT INTO TCSCON (NUMCONTRATO, CODEMP, CODPARC, CODCENCUS, CODPARCSEC, DTCONTRATO, GERARNF, EQUIPAMENTO) VALUES "
       "(10, 1, 50, 0, 0, '2020-01-01', 'S', 'SERVIDOR'), (11, 1, 51, 0, 0, '2020-01-01', 'N', NULL), "
       "(0, 1, 50, 0, 0, '2020-01-01', 'N', NULL)");
  Exec("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD, NUMUSUARIOS) VALUES (10, 1, 'A', 3), (10, 2, 'S', 1), "
       "(10, 3, 'A', 1), (11, 1, 'A', 1)");
  // Product 1 has a price from six months ago and another for next month; product 3 has one old
  // and one of this month. Product 2 has a high price but is suspended, so counting it would show
  // at once.
  Exec(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, REFERENCIA, VALOR) VALUES "
                      "(10, 1, '%1', 10), (10, 1, '%2', 99), (10, 2, '%1', 500), (10, 3, '%1', 7), (10, 3, '%3', 8), "
                      "(11, 1, '%1', 1)")
           .arg(mes.addMonths(-6).toString(Qt::ISODate), mes.addMonths(1).toString(Qt::ISODate),
                mes.toString(Qt::ISODate)));
  Exec(QStringLiteral("INSERT INTO TCSPREQTD (NUMCONTRATO, CODPROD, REFERENCIA, QUANTIDADE, VALOR, TIPO) VALUES "
                      "(10, 1, '%1', 10, 5, 'P'), (10, 1, '%1', 1, 9, 'V')")
           .arg(mes.toString(Qt::ISODate)));
  Exec(QStringLiteral("INSERT INTO TCSOCC (NUMCONTRATO, CODPROD, DTOCOR, CODOCOR, DESCRICAO) VALUES "
                      "(10, 1, '%1 10:00:00', 1, 'PRIMEIRA'), (10, 1, '%2 10:00:00', 1, 'SEGUNDA')")
           .arg(Dia(-10), Dia(-1)));
  {
    TfrmFCContrato f(nullptr);
    f.Carrega(false, 50, 50);
    ASSERT_EQ(f.queContrato->RecordCount(), 1);
    // Each active product's latest price up to the month's end, times its
    // users (CONTSOFT not "S"): 10 x 3 + 8; the suspended product is out.
    EXPECT_EQ(Decimal::De(f.queContrato->FieldByName("TOTAL").AsFloat()).Texto(2), QStringLiteral("38.00"));
    // The table holds "S"; the grid shows the word.
    EXPECT_EQ(f.queContrato->FieldByName("GERARNF").DisplayText(), QStringLiteral("Sim"));
    EXPECT_EQ(f.queProdServ->FieldByName("NUMUSUARIOS").DisplayLabel, QStringLiteral("Quantidade"));
    EXPECT_FALSE(f.queProdServ->FieldByName("NUMSERIE").Visible);
    // Products by description: CAIXA CN48 first; its prices newest first and
    // its occurrences latest first.
    EXPECT_EQ(f.queProdServ->FieldByName("CODPROD").AsInteger(), 1);
    EXPECT_EQ(f.queProdServ->FieldByName("SITPROD").DisplayText(), QStringLiteral("Ativo"));
    EXPECT_EQ(f.quePreco->RecordCount(), 2);
    // The price list includes next month's 99.00, while the contract's total still uses the 10.00
    // in force.
    EXPECT_EQ(Decimal::De(f.quePreco->FieldByName("VALOR").AsFloat()).Texto(2), QStringLiteral("99.00"));
    EXPECT_EQ(f.queOcorrencia->FieldByName("DESCROCOR").AsString(), QStringLiteral("VISITA"));
    // The text box follows the current occurrence, which is the latest one after opening.
    EXPECT_TRUE(f.memDescricao->toPlainText().contains(QLatin1String("SEGUNDA")));
    // Sorting the products by code (a column the joined tables share).
    f.griProdServTitleClick(QStringLiteral("CODPROD"));
    f.griProdServTitleClick(QStringLiteral("CODPROD"));
    // Two clicks give the descending order, so product 3 comes first, although its description
    // would put it last among the three in ascending order.
    EXPECT_EQ(f.queProdServ->FieldByName("CODPROD").AsInteger(), 3);
    f.griContratoTitleClick(QStringLiteral("TOTAL"));
    ESPERA_ERRO(f.griContratoTitleClick(QStringLiteral("OBSERVACOES")),
                     QString::fromUtf8("Impossível ordenar por este campo !"));
    // "Campos Visíveis..." on the grid's own list; the price grid only with
    // the quantity tiers.
    EXPECT_EQ(f.ListaDaGrade(f.griContrato), f.queContrato);
    EXPECT_EQ(f.ListaDaGrade(f.griOcorrencia), f.queOcorrencia);
    // With plain prices the price grid has no list of its own to configure, and the same goes for
    // a widget that is not a grid.
    EXPECT_EQ(f.ListaDaGrade(f.griPreco), nullptr);
    EXPECT_EQ(f.ListaDaGrade(f.memDescricao), nullptr);
    // Answers the dialog for the visible columns: it hides one field and reports a confirmed
    // choice.
    TfrmFCContrato::EscolheCampos = [](TfilCamposVisiveis& d, db::DataSet& ds) {
      EXPECT_EQ(d.windowTitle(), QStringLiteral("Campos dos Itens"));
      ds.FieldByName(QStringLiteral("AMBIENTE")).Visible = false;
      return true;
    };
    f.popCamposVisiveisClick(f.griContrato);
    // The hook is static, so the real dialog is put back as soon as the simulated choice is done.
    TfrmFCContrato::EscolheCampos = [](TfilCamposVisiveis& d, db::DataSet& ds) { return d.EscolheCamposVisiveis(ds); };
    EXPECT_FALSE(f.queContrato->FieldByName("AMBIENTE").Visible);
    // By head office: the branch's contract too.
    f.Carrega(true, 50, 51);
    EXPECT_EQ(f.queContrato->RecordCount(), 2);
    // The double click opens the contract in the contracts form.
    RegistroContratos::Registra([] { return new TContratosTeste(nullptr); });
    // The list is static and may hold entries of an earlier test, so it is cleared before the
    // double click.
    TContratosTeste::mostrados.clear();
    f.queContrato->First();
    f.griContratoDblClick();
    EXPECT_EQ(TContratosTeste::mostrados, QList<qint64>{f.queContrato->FieldByName("NUMCONTRATO").AsInteger()});
    // The test form is taken out of the global registry again, so that no later test opens it by
    // accident.
    RegistroContratos::Registra(nullptr);
    f.resize(1100, 650);
    f.show();
    dvtest::Foto(f, "frmFCContrato.png");
  }
  // The stored sort comes back; a stored size below the design keeps it.
  {
    QStringList conf;
    // Read after the block above has ended and its sheet is gone, so this is what the sheet left
    // behind for the user.
    dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCContrato"), conf);
    EXPECT_TRUE(conf.contains(QStringLiteral("ORDPSC=CODPROD")));
    // A hand-written layout with an order that is not a column and a width below the minimum. The
    // order falls back to the contract number, the width to 260, and the valid product order is
    // accepted.
    dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCContrato"),
                           {QStringLiteral("ORDCON=NUMCONTRATO; DROP TABLE TCSCON"), QStringLiteral("ORDPSC=CODPROD"),
                            QStringLiteral("LARGPRECO=10")});
    TfrmFCContrato f(nullptr);
    EXPECT_EQ(f.OrdemCon, QStringLiteral("NUMCONTRATO"));
    EXPECT_EQ(f.OrdemPsc, QStringLiteral("CODPROD"));
    EXPECT_EQ(f.LarguraPreco, 260);
  }
  // Hidden columns by position: the stored names are hidden, a name that no
  // longer exists is skipped, and the sheet writes its lists back.
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCContrato"),
                         {QStringLiteral("CTR0=EQUIPAMENTO"), QStringLiteral("VCTR0=N"), QStringLiteral("CTR1=SUMIU"),
                          QStringLiteral("VCTR1=N"), QStringLiteral("PS3=DESCRPROD"), QStringLiteral("VPS3=N")});
  {
    TfrmFCContrato f(nullptr);
    f.Carrega(false, 50, 50);
    // The stored lists use positions, but what is hidden is the field named there. AMBIENTE is not
    // named and stays visible.
    EXPECT_FALSE(f.queContrato->FieldByName("EQUIPAMENTO").Visible);
    EXPECT_TRUE(f.queContrato->FieldByName("AMBIENTE").Visible);
    EXPECT_FALSE(f.queProdServ->FieldByName("DESCRPROD").Visible);
  }
  {
    QStringList conf;
    // The second sheet has written its layout back by now. Position 0 holds the column that is
    // really there, and not the EQUIPAMENTO of the hand-written list.
    dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCContrato"), conf);
    EXPECT_TRUE(conf.contains(QStringLiteral("CTR0=NUMCONTRATO")));
    EXPECT_TRUE(conf.contains(QStringLiteral("VCTR0=S")));
    EXPECT_TRUE(conf.contains(QStringLiteral("VPS2=N")));  // DESCRPROD at its position in the list
  }
  // The user-defined extra columns of the contracts and their products.
  Exec("ALTER TABLE TCSCON ADD AD_SALA VARCHAR(10)");
  Exec("ALTER TABLE TCSPSC ADD AD_LOTE VARCHAR(10)");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (904, 'TCSCON', 'Contratos'), (905, 'TCSPSC', 'Produtos')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ORDEM) VALUES "
       "(904, 'AD_SALA', 'Sala', 10, 'T', 1), (905, 'AD_LOTE', 'Lote', 10, 'T', 1)");
  // The two tables were changed behind the program's back, so the cached definitions and the list
  // of extra columns have to be dropped before the next sheet is built.
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  Exec("UPDATE TCSCON SET AD_SALA = 'S1' WHERE NUMCONTRATO = 10");
  Exec("UPDATE TCSPSC SET AD_LOTE = 'L9' WHERE NUMCONTRATO = 10 AND CODPROD = 1");
  {
    TfrmFCContrato f(nullptr);
    f.Carrega(false, 50, 50);
    EXPECT_EQ(f.queContrato->FieldByName("CONAD_SALA").AsString(), QStringLiteral("S1"));
    EXPECT_EQ(f.queContrato->FieldByName("CONAD_SALA").DisplayLabel, QStringLiteral("Sala"));
    // The total is the same as before, so the extra columns did not disturb the calculation of the
    // prices.
    EXPECT_EQ(Decimal::De(f.queContrato->FieldByName("TOTAL").AsFloat()).Texto(2), QStringLiteral("38.00"));
    EXPECT_EQ(f.queProdServ->FieldByName("PSCAD_LOTE").AsString(), QStringLiteral("L9"));
  }
  LiberaCamposAdicionais();
  // Quantity tiers in place of the prices.
  Param("HABPRECQTDCONT", "LOGICO", QStringLiteral("S"));
  TfrmFCContrato q(nullptr);
  q.Carrega(false, 50, 50);
  // With the parameter on, the same grid shows the quantity tiers. The parameter was set before
  // this sheet was created.
  EXPECT_EQ(q.griPreco->DataSet(), q.queTCSPREQTD);
  ASSERT_EQ(q.queTCSPREQTD->RecordCount(), 2);
  // The tiers come by ascending quantity: the one for 1 first, a value, and then the one for 10, a
  // percentage.
  EXPECT_EQ(q.queTCSPREQTD->FieldByName("QUANTIDADE").AsInteger(), 1);
  EXPECT_EQ(q.queTCSPREQTD->FieldByName("TIPO").DisplayText(), QStringLiteral("Valor"));
  q.queTCSPREQTD->Next();
  EXPECT_EQ(q.queTCSPREQTD->FieldByName("TIPO").DisplayText(), QStringLiteral("%"));
}


TEST_P(PartnerOtherSheetsFolhas, ContratosGuardamOLayoutDeCadaUsuario) {
  Exec("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS) VALUES (0, '<SEM CENTRO>')");
  Exec("INSERT INTO TCSOCO (CODOCOR, DESCROCOR) VALUES (1, 'VISITA')");
  Exec("INSERT INTO TCSCON (NUMCONTRATO, CODEMP, CODPARC, CODCENCUS, CODPARCSEC, DTCONTRATO) VALUES "
       "(10, 1, 50, 0, 0, '2020-01-01')");
  Exec("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD, NUMUSUARIOS) VALUES (10, 1, 'A', 1)");
  Exec(QStringLiteral("INSERT INTO TCSOCC (NUMCONTRATO, CODPROD, DTOCOR, CODOCOR, DESCRICAO) VALUES "
                      "(10, 1, '%1 10:00:00', 1, 'PRIMEIRA')").arg(Dia(-1)));
  // The field in the leftmost column as seen by the user. The header maps a place on screen to the
  // model's column, and the two differ once a column has been moved.
  auto primeira = [](TTovGrade* g) {
    return g->CampoDaColuna(g->horizontalHeader()->logicalIndex(0))->FieldName();
  };
  {
    TfrmFCContrato f(nullptr);
    f.Carrega(false, 50, 50);
    ASSERT_TRUE(f.queOcorrencia->Active());
    // The designed order is confirmed first; otherwise finding DESCROCOR in front later would
    // prove nothing.
    EXPECT_EQ(f.queOcorrencia->CampoNaPosicao(0).FieldName(), QStringLiteral("DTOCOR"));
    f.queOcorrencia->SetPosicaoCampo(f.queOcorrencia->FieldByName("DESCROCOR"), 0);
    // A width is changed too, because order and width have to survive together.
    f.queOcorrencia->FieldByName("NOMEUSU").DisplayWidth = 33;
    f.queContrato->SetPosicaoCampo(f.queContrato->FieldByName("TOTAL"), 0);
    f.queProdServ->SetPosicaoCampo(f.queProdServ->FieldByName("DESCRPROD"), 0);
  }
  // The same user finds the lists as he left them, in the grids too.
  {
    TfrmFCContrato f(nullptr);
    f.Carrega(false, 50, 50);
    EXPECT_EQ(f.queOcorrencia->CampoNaPosicao(0).FieldName(), QStringLiteral("DESCROCOR"));
    EXPECT_EQ(f.queOcorrencia->FieldByName("NOMEUSU").DisplayWidth, 33);
    // The dataset and the grid are checked separately: a list restored in the dataset could still
    // be shown in the old order.
    EXPECT_EQ(primeira(f.griOcorrencia), QStringLiteral("DESCROCOR"));
    EXPECT_EQ(f.queContrato->CampoNaPosicao(0).FieldName(), QStringLiteral("TOTAL"));
    EXPECT_EQ(primeira(f.griContrato), QStringLiteral("TOTAL"));
    EXPECT_EQ(f.queProdServ->CampoNaPosicao(0).FieldName(), QStringLiteral("DESCRPROD"));
  }
  // Another user keeps the designed order.
  const auto usuario = dm->CodUsuLogado;
  // The layout is stored by user code, so another code without a stored layout must see the sheet
  // as designed.
  dm->CodUsuLogado = usuario + 1;
  {
    TfrmFCContrato f(nullptr);
    f.Carrega(false, 50, 50);
    EXPECT_EQ(f.queOcorrencia->CampoNaPosicao(0).FieldName(), QStringLiteral("DTOCOR"));
    EXPECT_EQ(f.queContrato->CampoNaPosicao(0).FieldName(), QStringLiteral("NUMCONTRATO"));
  }
  // The logged user is put back, so the rest of the test and the release of the fixture work with
  // the original one.
  dm->CodUsuLogado = usuario;
}

// ---- rural areas ---------------------------------------------------------------------------

TEST_P(PartnerOtherSheetsFolhas, AreasDePlantioECulturas) {
  Exec("INSERT INTO TGASAF (CODSAF, DESCRICAO) VALUES (1, 'SAFRA 24/25')");
  Exec("INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('HA', 'HECTARE')");
  // Area 2 has a letter that is none of the known kinds, for the check that it is shown as an
  // empty text. Area 3 belongs to another partner and must not appear.
  Exec("INSERT INTO TGAARE (CODPARC, CODAREA, NOME, TIPAREA, CODVOL) VALUES (50, 1, 'FAZENDA SOL', 'R', 'HA'), "
       "(50, 2, 'SITIO', 'X', 'HA'), (52, 3, 'OUTRA', 'P', 'HA')");
  Exec("INSERT INTO TGACUL (CODPARC, CODAREA, CODPROD, CONTROLE, CODSAF, SAFRA, VARIEDADE, FINANCIADA) VALUES "
       "(50, 1, 2, ' ', 1, '24/25', 'T', 'S'), (50, 1, 1, ' ', 1, '24/25', 'C', 'N')");
  TfrmCFCVisPR f(nullptr);
  f.Carrega(false, 0, 50);
  TfrmVisitaPrRural& a = *f.Areas;
  // Inside the card the partner is already chosen, so the sheet hides its own partner panel.
  // isVisibleTo() answers without the form being on screen.
  EXPECT_FALSE(a.pnlParceiro->isVisibleTo(&a));
  ASSERT_EQ(a.dsetSingle->RecordCount(), 2);
  EXPECT_EQ(a.dsetSingle->FieldByName("TIPAREA").DisplayText(), QStringLiteral("Arrendada"));
  // The tenure is chosen from its three kinds; the letter is stored.
  int colTipo = -1;
  // The column is found by its field, because positions change with the layout and with hidden
  // columns.
  for (int c = 0; c < a.gri1->Modelo()->columnCount(); ++c)
    if (a.gri1->CampoDaColuna(c)->FieldName() == QLatin1String("TIPAREA")) colTipo = c;
  ASSERT_GE(colTipo, 0);
  QComboBox* tipos = a.gri1->ComboDaColuna(colTipo);
  ASSERT_TRUE(tipos);
  EXPECT_EQ(tipos->count(), 3);
  EXPECT_EQ(tipos->itemText(1), QStringLiteral("Arrendada"));
  // The item's data is written and not its caption, so the table gets the letter "A" while the
  // user reads the word.
  a.gri1->GravaEscolha(a.gri1->Modelo()->index(0, colTipo), tipos->itemData(2), tipos->itemText(2));
  EXPECT_EQ(a.dsetSingle->FieldByName("TIPAREA").AsString(), QStringLiteral("A"));
  // The choice put the area in edit. It is cancelled so that area 1 stays as the fixture wrote it.
  a.dsetSingle->Cancel();
  EXPECT_EQ(a.dsetSingle->FieldByName("DESCRVOL").AsString(), QStringLiteral("HECTARE"));
  EXPECT_EQ(a.queCultura->RecordCount(), 2);
  EXPECT_EQ(a.queCultura->FieldByName("CODPROD").AsInteger(), 1);
  EXPECT_EQ(a.queCultura->FieldByName("VARIEDADE").DisplayText(), QStringLiteral("Convencional"));
  EXPECT_EQ(a.queCultura->FieldByName("DESCRSAFRA").AsString(), QStringLiteral("SAFRA 24/25"));
  // The description has to stand directly after its code, wherever the code is.
  EXPECT_EQ(a.queCultura->PosicaoCampo(a.queCultura->FieldByName("DESCRSAFRA")),
            a.queCultura->PosicaoCampo(a.queCultura->FieldByName("CODSAF")) + 1);
  // The control column is hidden as long as UTILIZACONTROLE is not set; the end of this test turns
  // it on.
  EXPECT_FALSE(a.queCultura->FieldByName("CONTROLE").Visible);
  a.griCulturaTitleClick(QStringLiteral("DESCRPROD"));
  a.griCulturaTitleClick(QStringLiteral("DESCRPROD"));
  // The second click gives descending descriptions, so ESTRADO, product 2, is on top.
  EXPECT_EQ(a.queCultura->FieldByName("DESCRPROD").AsString(), QStringLiteral("ESTRADO"));
  EXPECT_EQ(a.queCultura->FieldByName("VARIEDADE").DisplayText(), QString::fromUtf8("Transgênico"));
  ESPERA_ERRO(a.griCulturaTitleClick(QStringLiteral("OBSERVACAO")), QString::fromUtf8("Impossível ordenar por este campo !"));
  // The cultures follow the current area. Area 2 has none, so the detail list must become empty
  // and not keep the rows of area 1.
  a.dsetSingle->Next();
  EXPECT_EQ(a.dsetSingle->FieldByName("TIPAREA").DisplayText(), QString());
  EXPECT_EQ(a.queCultura->RecordCount(), 0);
  // A new area takes the counter's next code and is the current row after
  // the list is read again.
  a.dsetSingle->Append();
  a.dsetSingle->FieldByName("NOME").SetAsString(QStringLiteral("RETIRO"));
  a.dsetSingle->FieldByName("TIPAREA").SetAsString(QStringLiteral("P"));
  a.dsetSingle->FieldByName("CODVOL").SetAsString(QStringLiteral("HA"));
  a.dsetSingle->Post();
  // Taking the code from the counter and writing the row must not leave a transaction open after
  // the post.
  EXPECT_FALSE(dm->dba.InTransaction());
  const qint64 nova = a.dsetSingle->FieldByName("CODAREA").AsInteger();
  EXPECT_GT(nova, 0);
  EXPECT_EQ(a.dsetSingle->FieldByName("NOME").AsString(), QStringLiteral("RETIRO"));
  // The test never set the partner; the sheet fills it in with the one it was loaded for.
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPARC FROM TGAARE WHERE CODAREA = %1").arg(nova)).toInt(), 50);
  EXPECT_EQ(a.dsetSingle->RecordCount(), 3);
  // Reopening the card on the same partner reads the areas again.
  Exec("INSERT INTO TGAARE (CODPARC, CODAREA, NOME, TIPAREA, CODVOL) VALUES (50, 900, 'NOVA', 'A', 'HA')");
  // The first showing, a hiding and a second showing, as when the card is closed and opened again.
  // The four rows are the two original areas, RETIRO and the one just inserted.
  f.show();
  f.hide();
  f.show();
  EXPECT_EQ(a.dsetSingle->RecordCount(), 4);
  f.resize(1000, 500);
  dvtest::Foto(f, "frmCFCVisPR.png");
  // With UTILIZACONTROLE the control column is shown; the cultures' extra
  // columns are listed.
  Param("UTILIZACONTROLE", "LOGICO", QStringLiteral("S"));
  Exec("ALTER TABLE TGACUL ADD AD_SOLO VARCHAR(10)");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (906, 'TGACUL', 'Culturas')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ORDEM) VALUES (906, 'AD_SOLO', 'Solo', 10, 'T', 1)");
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  Exec("UPDATE TGACUL SET AD_SOLO = 'ARGILOSO' WHERE CODAREA = 1 AND CODPROD = 1");
  {
    TfrmCFCVisPR g(nullptr);
    g.Carrega(false, 0, 50);
    EXPECT_TRUE(g.Areas->queCultura->FieldByName("CONTROLE").Visible);
    // The sheet adds the prefix CUL to the extra column, as the other sheets do with the prefix of
    // their own tables.
    EXPECT_EQ(g.Areas->queCultura->FieldByName("CULAD_SOLO").AsString(), QStringLiteral("ARGILOSO"));
    EXPECT_EQ(g.Areas->queCultura->FieldByName("CULAD_SOLO").DisplayLabel, QStringLiteral("Solo"));
  }
  LiberaCamposAdicionais();
}

TEST_P(PartnerOtherSheetsFolhas, AreasUnidadePesquisadaEAtualizacao) {
  Exec("INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('HA', 'HECTARE'), ('AL', 'ALQUEIRE')");
  Exec("INSERT INTO TGAARE (CODPARC, CODAREA, NOME, TIPAREA, CODVOL) VALUES (50, 1, 'FAZENDA SOL', 'R', 'HA')");
  TfrmCFCVisPR f(nullptr);
  f.Carrega(false, 0, 50);
  TfrmVisitaPrRural& a = *f.Areas;
  // Only the unit's cell has the search; a cancelled search changes nothing.
  EXPECT_FALSE(a.gri1EditButtonClick(QStringLiteral("NOME")));
  // Replaces the search dialog with one that is cancelled at once.
  TfrmVisitaPrRural::MostraPesquisa = [](TfrmPesq&) { return static_cast<int>(ui::mrCancel); };
  EXPECT_FALSE(a.gri1EditButtonClick(QStringLiteral("CODVOL")));
  // A cancelled search must not even put the area in edit, or the user would be asked to save a
  // change that was never made.
  EXPECT_EQ(a.dsetSingle->State(), db::DataSetState::Browse);
  // On OK the area is in edit with the chosen unit and its description.
  QStringList campos;
  // Stands for a user who picks AL: it notes the fields the search offers, moves the list to that
  // unit and confirms.
  TfrmVisitaPrRural::MostraPesquisa = [&campos](TfrmPesq& p) {
    for (int i = 0; i < p.comIndices->count(); ++i) campos << p.comIndices->itemText(i);
    EXPECT_TRUE(p.Lista()->Locate({QStringLiteral("CODVOL")}, {QStringLiteral("AL")}));
    return static_cast<int>(ui::mrOk);
  };
  EXPECT_TRUE(a.gri1EditButtonClick(QStringLiteral("CODVOL")));
  EXPECT_EQ(campos, (QStringList{QString::fromUtf8("Cód. Unidade"), QString::fromUtf8("Descrição")}));
  EXPECT_EQ(a.dsetSingle->State(), db::DataSetState::Edit);
  EXPECT_EQ(a.dsetSingle->FieldByName("CODVOL").AsString(), QStringLiteral("AL"));
  // The description is filled in together with the code, before the row is posted or read again.
  EXPECT_EQ(a.dsetSingle->FieldByName("DESCRVOL").AsString(), QStringLiteral("ALQUEIRE"));
  a.dsetSingle->Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODVOL FROM TGAARE WHERE CODAREA = 1")).toString(), QStringLiteral("AL"));
  // Without the right to change, the chosen unit is refused.
  a.SetPodeAlterar(false);
  ESPERA_ERRO(a.gri1EditButtonClick(QStringLiteral("CODVOL")), QString::fromUtf8(textosForm::kAlteracaoProibida));
  a.SetPodeAlterar(true);
  // The "..." of the unit's cell on the current row opens the search.
  f.resize(1000, 500);
  // The form has to be on screen from here on, because the cell's rectangle and the mouse click
  // depend on a real layout.
  f.show();
  int aberturas = 0;
  TfrmVisitaPrRural::MostraPesquisa = [&aberturas](TfrmPesq&) {
    ++aberturas;
    return static_cast<int>(ui::mrCancel);
  };
  int coluna = -1;
  for (int c = 0; c < a.gri1->Modelo()->columnCount(); ++c)
    if (a.gri1->CampoDaColuna(c)->FieldName() == QLatin1String("CODVOL")) coluna = c;
  ASSERT_GE(coluna, 0);
  const QRect celula = a.gri1->visualRect(a.gri1->Modelo()->index(0, coluna));
  ASSERT_TRUE(celula.isValid());
  // The "..." sits at the right edge of the cell, so the click goes three pixels inside that edge.
  QTest::mouseClick(a.gri1->viewport(), Qt::LeftButton, {}, QPoint(celula.right() - 3, celula.center().y()));
  EXPECT_EQ(aberturas, 1);
  // The hook is static, so the real dialog is put back.
  TfrmVisitaPrRural::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };
  dvtest::Foto(f, "frmCFCVisPR_unidade.png");
  // The navigator's refresh reads the areas again with the controls
  // disabled while it reads.
  Exec("INSERT INTO TGAARE (CODPARC, CODAREA, NOME, TIPAREA, CODVOL) VALUES (50, 2, 'SITIO', 'P', 'HA')");
  bool desligados = false;
  // The sheet's own handler is kept and called from the replacement, because opening the areas has
  // to go on doing the sheet's work while the test looks at the state.
  auto abertura = a.dsetSingle->AfterOpen;
  a.dsetSingle->AfterOpen = [&](db::DataSet& d) {
    // Recorded while the list is opening, the one moment at which the disabled state can be seen.
    desligados = d.ControlsDisabled();
    abertura(d);
  };
  auto* atualizar = a.dbnAreas->findChild<QToolButton*>(QStringLiteral("nbRefresh"));
  ASSERT_TRUE(atualizar);
  EXPECT_TRUE(atualizar->isEnabled());
  atualizar->click();
  EXPECT_TRUE(desligados);
  // The controls must be enabled again after the refresh, or the grid would stop following the
  // data; the grid's row count below confirms it.
  EXPECT_FALSE(a.dsetSingle->ControlsDisabled());
  EXPECT_EQ(a.dsetSingle->RecordCount(), 2);
  EXPECT_EQ(a.gri1->Modelo()->rowCount(), 2);
  // The replacement refers to local variables that are destroyed before the form, so the original
  // handler is put back while they still exist.
  a.dsetSingle->AfterOpen = abertura;
}

// ---- credit bureau --------------------------------------------------------------------------

TEST(PartnerOtherSheetsEquifax, RespostaCorpoEBase64) {
  const QString ok = fichaEquifax::TextoComoPagina(
      "<serviceResponse serviceName=\"MobileLoginSP.login\" status=\"1\">\r\n<responseBody><jsessionid>AB12</jsessionid>"
      "</responseBody></serviceResponse>");
  EXPECT_EQ(fichaEquifax::Grupo(ok, QStringLiteral(".*status=\"([0-9])\".*")), QStringLiteral("1"));
  // The answer is searched as page text, where the tags appear as &gt; and &lt;. The line breaks
  // are taken out first, so that the pattern works on one single line.
  EXPECT_EQ(fichaEquifax::Grupo(QString(ok).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')),
                                QStringLiteral(".*jsessionid&gt;([^&]*)&lt;/jsessionid.*")),
            QStringLiteral("AB12"));
  // A page without the expected attribute gives an empty text and no error, and the caller treats
  // it as having no status.
  EXPECT_EQ(fichaEquifax::Grupo(QStringLiteral("<html>erro</html>"), QStringLiteral(".*status=\"([0-9])\".*")), QString());
  // The user name and the password contain characters that mean something in XML. They must arrive
  // escaped, and the blanks around the password are dropped.
  const QByteArray corpo = fichaEquifax::CorpoLogin(QStringLiteral("JOSE & CIA"), QStringLiteral(" a<b>\"c' "),
                                                    QStringLiteral("d1g"), 5, QStringLiteral("IDTOVRW00000"), 42);
  EXPECT_TRUE(corpo.startsWith("<serviceRequest serviceName=\"MobileLoginSP.login\">\r\n  <requestBody>\r\n"));
  EXPECT_TRUE(corpo.contains("    <NOMUSU>JOSE &amp; CIA</NOMUSU>\r\n"));
  EXPECT_TRUE(corpo.contains("    <INTERNO>a&lt;b&gt;&quot;c&apos;</INTERNO>\r\n"));
  EXPECT_TRUE(corpo.contains("    <INTEIRO>42</INTEIRO>\r\n  </requestBody>\r\n</serviceRequest>\r\n"));
  // Everything but digits goes, so nothing in a document number can add a parameter to the
  // address. The digit after "x=" stays, which gives fifteen.
  EXPECT_EQ(fichaEquifax::SoDigitos(QStringLiteral("12.345.678/0001-99&x=1")), QStringLiteral("123456780001991"));
  TdmNFE nfe;
  // The Base64 text has a line break in the middle, which the decoder must skip.
  EXPECT_EQ(nfe.DecodificaBase64(QStringLiteral("VXN1w6FyaW8g\r\nc2VtIGFjZXNzbw==")),
            QStringList{QString::fromUtf8("Usuário sem acesso")});
  // The number is random, so the range is tried fifty times: above 0 and below 999999999.
  for (int i = 0; i < 50; ++i) {
    const int n = nfe.NumeroAleatorio();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 999999999);
  }
  const qint64 c = nfe.ContadorServico(QStringLiteral("EQFaxTeste"));
  // The counter is compared with its previous value, since the number it starts from is not fixed.
  EXPECT_EQ(nfe.ContadorServico(QStringLiteral("EQFaxTeste")), c + 1);
  ESPERA_ERRO(TClienteWeb::ConfereEndereco(QStringLiteral("http://servicos")),
                   QString::fromUtf8("O endereço dos serviços web deve começar por https://."));
}

// A local HTTPS server plays the service: a POST is the login, and other requests get the page if
// they bring the session cookie. It records the requests, so the tests can check what was sent and
// also that nothing was.
class PartnerOtherSheetsEquifaxDb : public PartnerOtherSheetsBase {
 protected:
  void SetUp() override {
    PartnerOtherSheetsBase::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CGC_CPF, CLIENTE) VALUES (60, 'EMPRESA', '12345678000199', 'S'), "
         "(61, 'PESSOA', '98765432100', 'S')");
    Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'JOSE & CIA', 'd1g')");
    // The login request is built from the logged user's data, so name, code and password are set
    // here with characters that need escaping.
    dm->CodUsuLogado = 5;
    dm->NomeUsuLogado = QStringLiteral("JOSE & CIA");
    dm->SenhaUsuLogado = QStringLiteral(" segredo<1> ");
    dm->InternoUsuLogado = QStringLiteral("d1g");
    servidor = std::make_unique<dvtest::ServidorHttps>([this](const dvtest::PedidoHttp& p) {
      // The server answers while the test thread may be reading the list of requests, so the list
      // is guarded by a mutex on both sides.
      std::lock_guard<std::mutex> g(m);
      pedidos << p;
      dvtest::RespostaHttp r;
      if (p.Metodo == "POST") {
        r.TipoConteudo = "text/plain";
        if (status == 0) {
          // A refusal carries its message in Base64, which the sheet has to decode before showing
          // it.
          r.Corpo = "<serviceResponse serviceName=\"MobileLoginSP.login\" status=\"0\"><statusMessage><![CDATA[" +
                    QString::fromUtf8("Usuário sem acesso").toUtf8().toBase64() + "]]></statusMessage></serviceResponse>";
        } else {
          // The session id travels in the cookie and also in the body. The sheet keeps the one
          // from the body, and the page is served to whoever sends the cookie.
          r.CabecalhosExtras << "Set-Cookie: JSESSIONID=ABC123; Path=/; Secure";
          r.Corpo = "<serviceResponse serviceName=\"MobileLoginSP.login\" status=\"1\">\n<responseBody>"
                    "<jsessionid>ABC123</jsessionid></responseBody></serviceResponse>";
        }
      } else if (p.Cabecalhos.value("cookie").contains("JSESSIONID=ABC123")) {
        // The page repeats the fourteen characters after "CGC_CPF=", whose length is the 8 added.
        // The literal is cut after \xa9 because the "d" that follows would be read as part of the
        // hexadecimal number.
        r.Corpo = "<html><body><h1>Relat\xc3\xb3rio de cr\xc3\xa9" "dito</h1><p>Documento " +
                  p.Caminho.mid(p.Caminho.indexOf("CGC_CPF=") + 8, 14) +
                  "</p><script>document.write('X')</script><img src=\"https://exemplo/x.png\"></body></html>";
      } else {
        // Without the cookie the page is refused, so a sheet that lost its session could not pass
        // the test.
        r.Status = 403;
        r.Corpo = "sem sessao";
      }
      return r;
    });
    ASSERT_TRUE(servidor->Ativo());
    // The sheet finds the service through this parameter, so pointing it at the local server is
    // enough to redirect it.
    Param("URLTOVRELAW", "TEXTO", servidor->Endereco());
  }
  void TearDown() override {
    // The server stops first, since its handler uses members of this fixture.
    servidor.reset();
    PartnerOtherSheetsBase::TearDown();
  }
  // Gives the sheet the test server's certificate as its authority. A sheet created without it
  // refuses the connection, which the second test relies on.
  std::unique_ptr<TfrmFCEquifax> Folha() {
    auto f = std::make_unique<TfrmFCEquifax>(nullptr);
    f->Cliente->ArquivoCA = servidor->ArquivoCertificado();
    return f;
  }
  QList<dvtest::PedidoHttp> Pedidos() {
    // A copy is returned under the lock, so the caller can look through it while the server goes
    // on receiving.
    std::lock_guard<std::mutex> g(m);
    return pedidos;
  }
  std::mutex m;
  QList<dvtest::PedidoHttp> pedidos;
  int status = 1;
  std::unique_ptr<dvtest::ServidorHttps> servidor;
};

TEST_P(PartnerOtherSheetsEquifaxDb, LoginEConsultaNoServicoDeTeste) {
  // Status 0: the decoded message after the fixed line; not logged in.
  status = 0;
  auto f = Folha();
  ESPERA_ERRO(f->Carrega(false, 0, 60),
                   QString::fromUtf8("Erro na utilização do serviço de consulta ao Equifax.\r\nUsuário sem acesso"));
  EXPECT_FALSE(f->Logado);
  EXPECT_FALSE(f->webPagina->isVisibleTo(f.get()));
  // The refused login is the one request made: the query page was not asked for.
  ASSERT_EQ(Pedidos().size(), 1);
  const dvtest::PedidoHttp login = Pedidos().first();
  EXPECT_TRUE(login.Caminho.startsWith("/vex/service.sbr?serviceName=MobileLoginSP.login&counter="));
  EXPECT_TRUE(login.Caminho.contains("&outputType=text&RequestTime="));
  EXPECT_EQ(login.Cabecalhos.value("content-type"), QByteArray("text/xml"));
  EXPECT_TRUE(login.Corpo.contains("<NOMUSU>JOSE &amp; CIA</NOMUSU>"));
  EXPECT_TRUE(login.Corpo.contains("<INTERNO>segredo&lt;1&gt;</INTERNO>"));
  EXPECT_TRUE(login.Corpo.contains("<INTERNO2>d1g</INTERNO2>"));
  EXPECT_TRUE(login.Corpo.contains("<CODUSU>5</CODUSU>"));
  EXPECT_TRUE(login.Corpo.contains("<CHAVE>IDTOVRW00000</CHAVE>"));
  // The user's login row holds the number that travelled (the server checks
  // the login against it).
  const qsizetype i = login.Corpo.indexOf("<INTEIRO>") + 9;
  // The 9 is the length of "<INTEIRO>", so the slice starts at the number and ends before the
  // closing tag.
  const QByteArray numero = login.Corpo.mid(i, login.Corpo.indexOf("</INTEIRO>") - i);
  EXPECT_GT(numero.toLongLong(), 0);
  const QList<QVariantMap> linha =
      conv::Linhas(dm->dba, QStringLiteral("SELECT INTEIRO, TEXTO, DESCRICAO, TIPO FROM TSIPAR WHERE CHAVE = 'IDTOVRW00000' AND CODUSU = 5"));
  // Exactly one row for this user, so the server has a single number to compare with.
  ASSERT_EQ(linha.size(), 1);
  EXPECT_EQ(conv::Inteiro(linha.first(), "INTEIRO"), numero.toLongLong());
  EXPECT_EQ(conv::Texto(linha.first(), "DESCRICAO"), QString::fromUtf8("Identificação para login no TovrelaW"));
  // The counter of this first request is kept, to check that the next login uses the following
  // number.
  const QByteArray contador1 = login.Caminho.mid(login.Caminho.indexOf("counter=") + 8).split('&').first();

  // Status 1: logged in, the query page with the partner's document, read
  // with the session's cookie.
  status = 1;
  // The same partner is asked for again, so the sheet must first forget what it has.
  f->Esquece();
  f->Carrega(false, 0, 60);
  EXPECT_TRUE(f->Logado);
  EXPECT_EQ(f->IdLogin, QStringLiteral("ABC123"));
  // The refused login, the accepted one and the page.
  ASSERT_EQ(Pedidos().size(), 3);
  EXPECT_EQ(Pedidos()[1].Caminho.mid(Pedidos()[1].Caminho.indexOf("counter=") + 8).split('&').first().toLongLong(),
            contador1.toLongLong() + 1);
  EXPECT_TRUE(Pedidos()[2].Caminho.startsWith("/vex/integracaoequifax.consulta?CGC_CPF=12345678000199&RequestTime="));
  EXPECT_TRUE(f->webPagina->isVisibleTo(f.get()));
  EXPECT_TRUE(f->webPagina->toPlainText().contains(QLatin1String("Documento 12345678000199")));
  // The page's script would write an "X" and no other text on it has one, so the script did not
  // run.
  EXPECT_FALSE(f->webPagina->toPlainText().contains(QLatin1String("X")));
  f->resize(900, 500);
  f->show();
  dvtest::Foto(*f, "frmFCEquifax.png");
  // Another partner: its page, without a new login.
  f->Carrega(false, 0, 61);
  // One more request and not two: the session is reused and just the page is asked for.
  ASSERT_EQ(Pedidos().size(), 4);
  EXPECT_TRUE(Pedidos()[3].Caminho.contains("CGC_CPF=98765432100&"));
  f->btnVoltarClick();
  // Going back reads the page again, one more request.
  EXPECT_EQ(Pedidos().size(), 5);
}

TEST_P(PartnerOtherSheetsEquifaxDb, RecusasAntesDeEnviar) {
  // Inside a transaction nothing is written nor sent.
  {
    auto f = Folha();
    // The transaction is opened after the sheet was created, so the refusal comes from loading and
    // not from creating it.
    db::Transaction t(dm->dba);
    ESPERA_ERRO(f->Carrega(false, 0, 60), QString::fromUtf8("Rotina \"Equifax\" não pode ser utilizada\r\nporque o "
                                                                 "banco de dados está em transação."));
    t.Rollback();
  }
  // A plain http address.
  Param("URLTOVRELAW", "TEXTO", QString(servidor->Endereco()).replace(QLatin1String("https"), QLatin1String("http")));
  {
    auto f = Folha();
    ESPERA_ERRO(f->Carrega(false, 0, 60), QString::fromUtf8("O endereço dos serviços web deve começar por https://."));
  }
  // Both refusals happen before anything is sent. The count below confirms that the login row was
  // not written either.
  EXPECT_TRUE(Pedidos().isEmpty());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = 'IDTOVRW00000'")).toInt(), 0);
  // A certificate the client does not trust: nothing reaches the server.
  Param("URLTOVRELAW", "TEXTO", servidor->Endereco());
  // Created directly and not through Folha(), so this client does not know the test server's
  // certificate.
  TfrmFCEquifax f(nullptr);
  ESPERA_ERRO(f.Carrega(false, 0, 60), QString::fromUtf8("Não foi possível conectar ao serviço Equifax."));
  // The connection fails in the TLS handshake, before the request with the user's data is sent.
  EXPECT_TRUE(Pedidos().isEmpty());
  EXPECT_FALSE(f.Logado);
}

DV_DB_TEST_SUITE(PartnerOtherSheetsEquifaxDb);

// ---- the sheets in the card ----------------------------------------------------------------

TEST_P(PartnerOtherSheetsFolhas, FolhasNaFichaDoParceiro) {
  // Registers the sheets and the card service with the partner card. The registry is global, which
  // is why the end of this test removes them one by one.
  RegistraOutrasFolhas();
  Param("TOPSCN48", "TEXTO", QStringLiteral("500"));
  Param("TOPCONSIGV", "TEXTO", QStringLiteral("700"));
  Nota(1, 50, 500, Dia(-3), "L", "N", 3, {{1, 10, 0, -1}});
  Nota(2, 50, 700, Dia(-3), "L", "S", 3, {{2, 10, 4, 0}});
  Exec("INSERT INTO TGAARE (CODPARC, CODAREA, NOME, TIPAREA, CODVOL) VALUES (50, 1, 'FAZENDA SOL', 'P', 'HA')");
  Exec("INSERT INTO TCSCON (NUMCONTRATO, CODEMP, CODPARC, CODCENCUS, CODPARCSEC, DTCONTRATO) VALUES (10, 1, 50, 0, 0, '2020-01-01')");
  {
    TfrmFichaParceiroJanela f;
    f.resize(1200, 700);
    f.show();
    // The partner is chosen before any sheet exists, so each sheet has to load partner 50 when its
    // button is first clicked.
    f.pesParceiro->setText(QStringLiteral("50"));
    // One case: the card's button, the class of sheet it must open and the name of its picture.
    const struct {
      const char* botao;
      const char* classe;
      const char* foto;
    } casos[] = {{"spdDebitos", "TfrmFCDebitos", "ficha_debitos.png"},
                 {"spdConsignacao", "TfrmFCConsignacao", "ficha_consignacoes.png"},
                 {"spdVisitaRural", "TfrmCFCVisPR", "ficha_areas.png"},
                 {"spdCN48", "TfrmCFCN48", "ficha_cn48.png"},
                 {"spdContratos", "TfrmFCContrato", "ficha_contratos.png"}};
    for (const auto& c : casos) {
      int i = -1;
      // The position is looked up by the button's name in the card's own table of fourteen, so a
      // new order there does not break the test.
      for (int k = 0; k < 14; ++k)
        if (QLatin1String(TfrmFichaParceiroJanela::TabelaFichas()[k].botao) == QLatin1String(c.botao)) i = k;
      ASSERT_GE(i, 0) << c.botao;
      // An empty text means that opening raised no message.
      EXPECT_EQ(dvtest::MensagemDe([&] { f.spdClick(i); }), QString()) << c.botao;
      ASSERT_TRUE(f.Folhas[i]) << c.botao;
      EXPECT_EQ(QLatin1String(f.Folhas[i]->metaObject()->className()), QLatin1String(c.classe));
      // It is not enough that the sheet was created: it also has to be the one in view.
      EXPECT_EQ(f.FolhaEmVista(), f.Folhas[i].data()) << c.botao;
      dvtest::Foto(f, c.foto);
      // The period's two dates never overlap inside the card.
      if (auto* c48 = qobject_cast<TfrmFCConsignacao*>(f.Folhas[i].data()))
        EXPECT_GE(c48->intNeg->width(), 2 * c48->intNeg->calInicio->width() + 16);
    }
    // The CN48 sheet is looked for after all the others were opened, so its balance of -10 also
    // shows that it kept its data in the background.
    TfrmCFCN48* cn48 = nullptr;
    for (const auto& folha : f.Folhas)
      if (auto* c = qobject_cast<TfrmCFCN48*>(folha.data())) cn48 = c;
    ASSERT_TRUE(cn48);
    EXPECT_EQ(cn48->queCN48->FieldByName("QTD").AsInteger(), -10);
  }
  for (const char* n : {"Limite de Crédito", "Consignações", "Áreas de Plantio", "CN48", "Contratos", "Equifax"})
    RemoveFolha(QString::fromUtf8(n));
  // The loyalty card service is global too; with no factory registered, the next test starts
  // without it.
  RegistroCartaoFidelidade::Registra(nullptr);
}

DV_DB_TEST_SUITE(PartnerOtherSheetsFolhas);

}  // namespace
