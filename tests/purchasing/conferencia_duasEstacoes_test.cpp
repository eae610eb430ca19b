// Two clerks check the same order at once, each held between reading the
// order and recording the check (dv_estacao workstations at one barrier):
// the first one's check stands and the second is refused with the check's
// own message, nothing recorded twice.
#include <gtest/gtest.h>

#include "base/ean13.h"
#include "base/security/senha.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/UmaEstacaoGrava.h"

namespace {

class OrderCheckingTwoClerks : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CONFERENTE', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CONFERENTE"), QStringLiteral("conf-1"))}}});
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  QVariant Valor(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)); }
  std::vector<dvtest::ResultadoEstacao> DuasEstacoes(const char* cenario, const QStringList& args) {
    return dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CONFERENTE"), QStringLiteral("conf-1"),
                                           QString::fromLatin1(cenario), {args, args}, 120000);
  }
};

QString Etiqueta(const char* doze) {
  const QString t = QString::fromLatin1(doze);
  return t + QString::number(DigitoEAN13(t));
}

// 10 kg of tomatoes at 2.00 weighed as 6 kg of lot 123 and 4 kg of lot 124 by
// both clerks: the order holds 6 + 4 kg, 20.00, and one check.
TEST_P(OrderCheckingTwoClerks, WeightCheckOfOneOrder) {
  Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, TEMFLV) VALUES (7, 'HORTIFRUTI', 'S')");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, CONFERE, USOPROD, CODGRUPOPROD, PERCQUEBRATEC) VALUES"
       " (5, 'TOMATE', 'KG', 'S', 'R', 7, 0)");
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATIVO, ATUALFIN) VALUES (30, '2026-01-01 00:00:00', 'P', 'S', 0)");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, CODPARC, NUMNOTA, VLRNOTA, APROVADO)"
       " VALUES (8, 1, 30, '2026-01-01 00:00:00', 'P', 'A', 0, 58, 20, 'N')");
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, QTDENTREGUE, VLRUNIT, VLRTOT,"
       " PENDENTE, USOPROD, TERCEIROS, CODVOL) VALUES (8, 1, 1, 5, 0, ' ', 10, 0, 2, 20, 'S', 'R', 'N', 'KG')");
  const auto r = DuasEstacoes("ConferePeso", {QStringLiteral("8"), QStringLiteral("N"), Etiqueta("210512306000"),
                                              Etiqueta("210512404000")});
  dvtest::UmaEstacaoGravaAsOutrasRecusadas(r, QString::fromUtf8("Existe produto com diferença a maior, verifique o campo Situação."));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 8").toInt(), 2);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = 8").toDouble(), 10);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(VLRTOT) FROM TGFITE WHERE NUNOTA = 8").toDouble(), 20);
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT NUCONF) FROM TGFCON WHERE NUNOTA = 8").toInt(), 1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCON WHERE NUNOTA = 8").toInt(), 2);
}

// An item of 10 at location 0 checked in full by both clerks: 10 checked,
// one check.
TEST_P(OrderCheckingTwoClerks, PerLocationCheckOfOneOrder) {
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA, CODVOL, CONFERE, USOPROD) VALUES (10, 'PARAFUSO', 'PAR-10', 'UN', 'S', 'R')");
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATIVO) VALUES (1, '2026-01-01 00:00:00', 'P', 'S')");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, CODPARC, NUMNOTA, VLRNOTA, APROVADO)"
       " VALUES (9, 1, 1, '2026-01-01 00:00:00', 'P', 'L', 0, 59, 10, 'N')");
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, QTDENTREGUE, PENDENTE, USOPROD,"
       " TERCEIROS, CODVOL) VALUES (9, 1, 1, 10, 0, ' ', 10, 0, 'S', 'R', 'N', 'UN')");
  const auto r = DuasEstacoes("ConfereLocal", {QStringLiteral("9"), QStringLiteral("0")});
  dvtest::UmaEstacaoGravaAsOutrasRecusadas(r, QString::fromUtf8("Quantidade maior que o permitido."));
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(QTD) FROM TGFCOI WHERE NUNOTAORIG = 9 AND SEQUENCIAORIG = 1").toDouble(), 10);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCOL").toInt(), 1);
}

DV_DB_TEST_SUITE(OrderCheckingTwoClerks);

}  // namespace
