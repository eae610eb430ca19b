// The note engine's confirmation with the finance title generator in
// place: a waiting sale whose titles were generated as a provision has
// them made final; a sale without titles gets them generated.
#include <gtest/gtest.h>

#include "base/servicos/IDmGeraFin.h"
#include "commercial/notes/rotinasNotas.h"
#include "finance/dmGeraFin.h"
#include "platform/db/StoredProc.h"
#include "tests/notes/MotorNotasTest.h"

namespace {

class FinanceTitlesE2E : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    RegistraDmGeraFin();
    TOP(10, QStringLiteral("V"), {{"ATUALFIN", 1}});
    Parceiro(5);
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}, {"SUBTIPOVENDA", 0}});
    for (int i = 1; i <= 3; ++i)
      Insere(QStringLiteral("TGFPPG"), {{"CODTIPVENDA", 5}, {"SEQUENCIA", i}, {"PRAZO", 30 * i}, {"PERCENTUAL", 33.33}});
    for (qint64 n : {1, 2})
      Nota(n, 10, QStringLiteral("V"),
           {{"CODPARC", 5}, {"CODTIPVENDA", 5}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"VLRNOTA", 100.0}});
  }
  void TearDown() override {
    RegistroDmGeraFin::Registra({});
    MotorNotasTest::TearDown();
  }
  void Confirma(qint64 nuNota) {
    RegistraRotinasNotas();
    db::StoredProc sp(nullptr, &dm->dba);
    sp.StoredProcName = QStringLiteral("STP_CONFIRMANOTA2");
    sp.Params.CreateParam(QStringLiteral("P_NUNOTA"), db::FieldType::Integer).SetAsInteger(nuNota);
    sp.Params.CreateParam(QStringLiteral("P_PROVISAO"), db::FieldType::String).SetAsString(QStringLiteral("N"));
    sp.Params.CreateParam(QStringLiteral("P_RECDESP"), db::FieldType::Integer).SetAsInteger(1);
    sp.ExecProc();
  }
  int Conta(const QString& sql) { return Valor(sql).toInt(); }
};

TEST_P(FinanceTitlesE2E, VendaConfirmadaComTitulosDefinitivos) {
  // The waiting sale's titles, generated as a provision.
  auto gera = RegistroDmGeraFin::Nova();
  gera->GeraFinanceiro(1, 1, 0, QStringLiteral("S"));
  ASSERT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1 AND PROVISAO = 'S'"), 3);
  Confirma(1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1 AND PROVISAO = 'N' AND RECDESP = 1"), 3);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 1").toDouble(), 100);
  EXPECT_DOUBLE_EQ(Valor("SELECT MAX(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 1").toDouble(), 33.34);
  // A sale without titles gets them at confirmation, in force at once.
  Confirma(2);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 2 AND PROVISAO = 'N' AND RECDESP = 1"), 3);
  EXPECT_EQ(Valor("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 2").toString(), QStringLiteral("L"));
}

// Each caller has a generator of its own, found again on its next call and
// freed with it: a title type forced on one caller's generator (or on the
// shared one) never reaches the titles the confirmation generates.
TEST_P(FinanceTitlesE2E, CadaChamadorComSeuGerador) {
  Insere(QStringLiteral("TGFTIT"), {{"CODTIPTIT", 9}, {"DESCRTIPTIT", "CHEQUE"}});
  QPointer<TDMGeraFin> vigia;
  {
    QObject dono;
    auto& meu = static_cast<TDMGeraFinFinanceiro&>(RegistroDmGeraFin::Propria(&dono));
    vigia = &meu;
    EXPECT_EQ(&meu, &RegistroDmGeraFin::Propria(&dono));
    EXPECT_NE(&meu, &RegistroDmGeraFin::Instancia());
    meu.CodTipTitForcado = 9;
    static_cast<TDMGeraFinFinanceiro&>(RegistroDmGeraFin::Instancia()).CodTipTitForcado = 9;
    Confirma(2);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 2"), 3);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 2 AND CODTIPTIT = 9"), 0);
    meu.GeraFinanceiro(1, 1, 0, QStringLiteral("S"));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1 AND CODTIPTIT = 9"), 3);
  }
  EXPECT_TRUE(vigia.isNull());
}

DV_DB_TEST_SUITE(FinanceTitlesE2E);

}  // namespace
