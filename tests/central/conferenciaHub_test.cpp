// The hub after a check by bar code: an order or note left unapproved by
// its check (an empty one too) is refused with the hub's own message, and
// a full check lets it through. The check is the real one.
#include <gtest/gtest.h>

#include "base/DmTSI.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/purchasing/frmConferencia.h"
#include "tests/central/HubTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace conferencia_hub_test {

class OrderCheckingHubE2E : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    TOP(50, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    Parceiro(5);
    Produto(100);
    Produto(101);
    ParamLogico(QStringLiteral("EXIGECONFENT"), "S");
  }
  // A confirmed pending document with two items of products checked by a
  // tick.
  void Documento(qint64 n, int top, const QString& tipMov) {
    Nota(n, top, tipMov,
         {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 40.0}, {"NUMNOTA", n}, {"APROVADO", "S"},
          {"PENDENTE", "S"}, {"DTNEG", Dt(2026, 12, 1)}, {"DTMOV", Dt(2026, 12, 1)}});
    Item(n, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
    Item(n, 2, 101, 1, 20, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
  }
  // A check of the document: every line ticked, or none.
  void Confere(qint64 n, QChar tipMov, bool tudo) {
    TfrmConferenciaJanela f;
    f.PreparaNota(n, QString(), tipMov);
    ASSERT_EQ(f.Conf.Linhas.size(), 2);
    if (tudo)
      for (int l = 0; l < 2; ++l) f.MarcaConferido(l, true);
    f.btnOKClick();
    ASSERT_EQ(f.result(), ui::mrOk);
  }
};

TEST_P(OrderCheckingHubE2E, AnUnapprovedCheckStopsTheHub) {
  struct Caso {
    char letra;
    qint64 nota;
    int top;
    const char* tipMov;
    const char* recusa;
  };
  for (const Caso& c : {Caso{'P', 10, 10, "P", "Pedido não aprovado por conferência."},
                        Caso{'V', 20, 50, "V", "Nota não aprovada por conferência."}}) {
    SCOPED_TRACE(c.letra);
    Documento(c.nota, c.top, QString::fromLatin1(c.tipMov));
    auto h = Hub(c.letra);
    // An empty check leaves the document unapproved.
    Confere(c.nota, QLatin1Char(c.tipMov[0]), false);
    EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = %1").arg(c.nota)), QStringLiteral("N"));
    EXPECT_EQ(dvtest::MensagemDe([&] { h->VerificaConferencia({c.nota}); }), QString::fromUtf8(c.recusa));
    // A full check approves it and the hub goes on.
    Confere(c.nota, QLatin1Char(c.tipMov[0]), true);
    EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = %1").arg(c.nota)), QStringLiteral("S"));
    EXPECT_TRUE(dvtest::MensagemDe([&] { h->VerificaConferencia({c.nota}); }).isEmpty());
  }
}

DV_DB_TEST_SUITE(OrderCheckingHubE2E);

}  // namespace conferencia_hub_test
