// Two workstations computing the same load order's freight at once, each
// having found it not computed before either writes: it is written once.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/logistics/FreteTest.h"
#include "tests/support/Estacoes.h"

namespace freteDuasEstacoes_test {

class FreteDuasEstacoes : public FreteTest {};

TEST_P(FreteDuasEstacoes, MesmaOrdemDeCargaCalculadaUmaVez) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FRETE1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FRETE1"), senha)}}});
  auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FRETE1"), senha,
                                          QStringLiteral("FreteCarga"), {{"101"}, {"103"}});
  QStringList saidas;
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    saidas << e.saida.trimmed();
  }
  saidas.sort();
  EXPECT_EQ(saidas, (QStringList{QString::fromUtf8("!Frete já foi calculado para esta ordem de carga."),
                                 QStringLiteral("ok")}));
  // One apportionment of 30.01, not two.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRFRETE) FROM TGFCAB WHERE ORDEMCARGA = 900")), 30.01);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT KMFIN FROM TGFORD WHERE ORDEMCARGA = 900")), 1060.02);
}

DV_DB_TEST_SUITE_POSTGRES(FreteDuasEstacoes);

}  // namespace freteDuasEstacoes_test
