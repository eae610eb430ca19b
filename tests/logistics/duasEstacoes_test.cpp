// Two workstations on the same warehouse rows at once (PostgreSQL), each
// having read what it will change before either writes: the same note sent
// twice gives one receiving; one dock is reserved by one of two sends; two
// bookings on one stock row both count; two events of one user in one
// second are both kept.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/logistics/WmsTest.h"
#include "tests/support/Estacoes.h"

namespace duasEstacoes_test {

class WmsDuasEstacoes : public WmsTest {
 protected:
  void SetUp() override {
    WmsTest::SetUp();
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'ARMAZEM1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("ARMAZEM1"), senha)}}});
  }
  std::vector<dvtest::ResultadoEstacao> Roda(const char* cenario, const std::vector<QStringList>& args) {
    auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("ARMAZEM1"), senha,
                                            QString::fromLatin1(cenario), args);
    for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    return r;
  }
  static QStringList Respostas(const std::vector<dvtest::ResultadoEstacao>& r) {
    QStringList s;
    for (const auto& e : r) s << e.saida.trimmed();
    s.sort();
    return s;
  }
  const QString senha = QStringLiteral("senha de teste");
};

TEST_P(WmsDuasEstacoes, MesmaNotaEnviadaDuasVezes) {
  Compra(500);
  const QStringList r = Respostas(Roda("WmsRecebe", {{"500", "1"}, {"500", "2"}}));
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r.at(0), QString::fromUtf8("!Não existem itens controlados no WMS pendentes de envio nesta seleção."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWREC")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITER")), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDWMS FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1")).toDouble(), 10.0);
  // The loser's dock was given back.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWDCA WHERE SITUACAO = 'R'")), 1);
}

TEST_P(WmsDuasEstacoes, UmaDocaParaDoisEnvios) {
  Compra(500);
  Compra(501);
  const QStringList r = Respostas(Roda("WmsRecebe", {{"500", "1"}, {"501", "1"}}));
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r.at(0), QString::fromUtf8("!Doca: 1 selecionada já está em uso."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWREC")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWREC WHERE CODDOCA = 1")), 1);
}

TEST_P(WmsDuasEstacoes, DuasReservasNaMesmaLinhaDeEstoque) {
  Endereco(300, "01.R1");
  Roda("WmsReservaEntrada", {{"300", "4"}, {"300", "6.5"}});
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = 300")), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ENTRADASPEND FROM TGWEST WHERE CODEND = 300")).toDouble(), 10.5);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ENTRPENDVOLPAD FROM TGWEST WHERE CODEND = 300")).toDouble(), 10.5);
}

TEST_P(WmsDuasEstacoes, DoisEventosNoMesmoSegundo) {
  const QStringList r = Respostas(Roda("WmsLog", {{"2026-12-01T10:20:30"}, {"2026-12-01T10:20:30"}}));
  EXPECT_EQ(r, (QStringList{"1", "2"}));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWLOG WHERE CODUSU = 5")), 2);
}

DV_DB_TEST_SUITE_POSTGRES(WmsDuasEstacoes);

}  // namespace duasEstacoes_test
