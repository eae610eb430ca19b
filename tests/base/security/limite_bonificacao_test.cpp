// Bonus limits of event 23: what other notes still take of a limit, and
// which limit a release uses (the only one that covers it, or the one the
// liberator chooses).
#include <gtest/gtest.h>

#include <QComboBox>

#include "base/security/frmEscolhaLimiteBonif.h"
#include "tests/base/security/LiberacoesTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class LimiteBonificacaoTest : public LiberacoesTest {
 protected:
  void SetUp() override {
    LiberacoesTest::SetUp();
    Usu(2, QStringLiteral("BETO"));
    Top(10);
    hoje = dm->DataServidor();
  }
  void TearDown() override {
    TfrmEscolhaLimiteBonif::ExecutaModal = padrao_;
    LiberacoesTest::TearDown();
  }
  void Bonus(int nuLbo, double limite, TDateTime inicio, TDateTime fim) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILBO (NULBO, CODUSU, EVENTO, DTINICIAL, DTFINAL, VLRLIMITE)"
                                " VALUES (:N, 2, 23, :I, :F, :V)"),
                 {{"N", I(nuLbo)}, {"I", {os::ToQDate(inicio), db::FieldType::Date}},
                  {"F", {os::ToQDate(fim), db::FieldType::Date}}, {"V", F(limite)}});
  }
  // A note whose event-23 request uses the limit, with one item.
  void NotaComItem(qint64 nuNota, int nuLbo, double qtd, double entregue, double descBonif,
                   const QString& tipMov = QStringLiteral("V")) {
    Nota(nuNota, 10);
    Db().ExecSQL(QStringLiteral("UPDATE TGFCAB SET TIPMOV = :T WHERE NUNOTA = :N"), {{"T", S(tipMov)}, {"N", I(nuNota)}});
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT,"
                                " VLRDESCBONIF, QTDENTREGUE, PENDENTE) VALUES (:N, 1, 1, 1, :Q, 10, :T, :B, :E, 'S')"),
                 {{"N", I(nuNota)}, {"Q", F(qtd)}, {"T", F(qtd * 10)}, {"B", F(descBonif)}, {"E", F(entregue)}});
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, NULBO, VLRATUAL) VALUES (:N, 'TGFCAB', 23, :L, 1)"),
                 {{"N", I(nuNota)}, {"L", I(nuLbo)}});
  }
  TDateTime hoje = 0;
  std::function<int(TfrmEscolhaLimiteBonif&)> padrao_ = TfrmEscolhaLimiteBonif::ExecutaModal;
};
DV_DB_TEST_SUITE(LimiteBonificacaoTest);

TEST_P(LimiteBonificacaoTest, OtherNotesTakeWhatTheyHaveNotDelivered) {
  Bonus(1, 1000, hoje - 5, hoje + 5);
  NotaComItem(201, 1, 10, 0, 300);   // nothing delivered: the whole bonus
  NotaComItem(202, 1, 10, 4, 100);   // 6 of 10 left: 60
  NotaComItem(203, 1, 10, 0, 500, QStringLiteral("D"));  // returns do not count
  EXPECT_DOUBLE_EQ(DisponivelLimiteBonificacao(*dm, 1, 999), 640);
  // The note being released does not count against itself.
  EXPECT_DOUBLE_EQ(DisponivelLimiteBonificacao(*dm, 1, 201), 940);
}

TEST_P(LimiteBonificacaoTest, TheOnlyCoveringLimitOrTheChosenOne) {
  Bonus(1, 1000, hoje - 5, hoje + 5);
  Bonus(2, 200, hoje - 5, hoje + 5);
  Bonus(3, 5000, hoje - 30, hoje - 10);  // not valid on the negotiation date
  EXPECT_EQ(TfrmEscolhaLimiteBonif::EscolheLimite(2, 999, 600, hoje), 1);
  EXPECT_EQ(TfrmEscolhaLimiteBonif::EscolheLimite(2, 999, 1500, hoje), 0);
  int mostrados = 0;
  TfrmEscolhaLimiteBonif::ExecutaModal = [&](TfrmEscolhaLimiteBonif& d) {
    mostrados = d.cmbLimite->count();
    d.cmbLimite->setCurrentIndex(1);
    return int(QDialog::Accepted);
  };
  EXPECT_EQ(TfrmEscolhaLimiteBonif::EscolheLimite(2, 999, 150, hoje), 2);
  EXPECT_EQ(mostrados, 2);
  TfrmEscolhaLimiteBonif::ExecutaModal = [](TfrmEscolhaLimiteBonif&) { return int(QDialog::Rejected); };
  EXPECT_EQ(dvtest::MensagemDe([&] { TfrmEscolhaLimiteBonif::EscolheLimite(2, 999, 150, hoje); }),
            QStringLiteral("Cancelado a pedido do usuário."));
}

}  // namespace
