// The note header's overdue-titles check of the partner (event 22): a
// partner over his maximum files a release request and leaves the note
// waiting, a release up to the count lets it through, the message stops it
// when requests are not kept, and a partner without a maximum passes.
#include <gtest/gtest.h>

#include <cmath>

#include "base/security/frmSolicitLibLimite.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/os/DateTime.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Modal.h"

namespace titulos_vencidos_cabecalho_test {

class TitulosVencidosCabecalho : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Parceiro(1);
    TOP(10, "P", {{"ATUALFIN", 1}});
    TOP(11, "P", {{"ATUALFIN", 0}});
    Insere("TGFTIT", {{"CODTIPTIT", 1}, {"DESCRTIPTIT", "BOLETO"}, {"VALIDAQTDMAXTITVENCIDOS", "S"}});
    const double hoje = std::floor(dm->DataServidor());
    // One receivable title of partner 1 due ten days ago.
    Insere("TGFFIN", {{"NUFIN", 900}, {"CODEMP", 1}, {"RECDESP", 1}, {"PROVISAO", "N"}, {"CODPARC", 1},
                      {"CODTIPTIT", 1}, {"DTNEG", os::ToQDate(hoje - 10)}, {"DTVENC", os::ToQDate(hoje - 10)},
                      {"DHMOV", os::ToQDate(hoje - 10)}, {"VLRDESDOB", 10}});
  }
  void Maximo(const QVariant& maximo) {
    Exec(QStringLiteral("UPDATE TGFPAR SET QTDMAXTITVENCIDOS = :M, TOLERINADIMP = 0 WHERE CODPARC = 1"),
         {{QStringLiteral("M"), {maximo, db::FieldType::Integer}}});
  }
  int Pedidos() { return Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE EVENTO = 22")).toInt(); }
};
DV_DB_TEST_SUITE(TitulosVencidosCabecalho);

TEST_P(TitulosVencidosCabecalho, PartnerOverHisMaximumWaitsForARelease) {
  Maximo(0);
  Nota(5, 10, "P");
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  auto ok = dvtest::QuandoModal<TfrmSolicitLibLimite>([](TfrmSolicitLibLimite& d) { d.btnOKClick(); });
  p->ValidaTitulosVencidosParceiro();
  EXPECT_TRUE(p->LiberacaoPendente);
  ASSERT_EQ(Pedidos(), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRATUAL FROM TSILIB WHERE EVENTO = 22 AND NUCHAVE = 5")).toDouble(), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRLIMITE FROM TSILIB WHERE EVENTO = 22 AND NUCHAVE = 5")).toDouble(), 0);

  // Released for one overdue title: the note passes and the request stays.
  Exec(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = 1, DHLIB = CURRENT_TIMESTAMP, CODUSULIB = 0 WHERE EVENTO = 22"));
  p->LiberacaoPendente = false;
  p->ValidaTitulosVencidosParceiro();
  EXPECT_FALSE(p->LiberacaoPendente);
  EXPECT_EQ(Pedidos(), 1);

  // Without the release table the rule's message stops the note.
  dm->ChavesDV.LiberacaoEmTSILIB = false;
  Maximo(0);
  Exec(QStringLiteral("DELETE FROM TSILIB"));
  EXPECT_EQ(dvtest::MensagemDe([&] { p->ValidaTitulosVencidosParceiro(); }),
            QStringLiteral("Parceiro com 1 título(s) vencido(s) no Financeiro. Seu limite é de 0. Maior atraso é 10. "
                           "A tolerância é 0."));
}

TEST_P(TitulosVencidosCabecalho, NoMaximumOrNoFinancialTopPasses) {
  // A partner registered without a maximum has none (empty), whatever his
  // overdue titles; the unanswered request of event 22 goes.
  EXPECT_TRUE(Valor(QStringLiteral("SELECT QTDMAXTITVENCIDOS FROM TGFPAR WHERE CODPARC = 1")).isNull());
  Nota(5, 10, "P");
  Insere("TSILIB", {{"NUCHAVE", 5}, {"TABELA", "TGFCAB"}, {"EVENTO", 22}, {"SEQUENCIA", 0}, {"NUCLL", 0},
                    {"SEQCASCATA", 0}, {"VLRLIBERADO", 0}, {"CODUSUSOLICIT", 0}, {"DHSOLICIT", DtHr(2026, 1, 1)}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  p->ValidaTitulosVencidosParceiro();
  EXPECT_FALSE(p->LiberacaoPendente);
  EXPECT_EQ(Pedidos(), 0);

  // A TOP without financial effect is not checked.
  Maximo(0);
  Nota(6, 11, "P");
  p->AbrirNota(6, QLatin1Char('P'));
  p->ValidaTitulosVencidosParceiro();
  EXPECT_FALSE(p->LiberacaoPendente);
  EXPECT_EQ(Pedidos(), 0);
}

}  // namespace titulos_vencidos_cabecalho_test
