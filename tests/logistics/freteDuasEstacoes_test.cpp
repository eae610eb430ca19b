// Two workstations computing the same load order's freight at once, each
// having found it not computed before either writes: it is written once.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/logistics/FreteTest.h"
#include "tests/support/Estacoes.h"

namespace freteDuasEstacoes_test {

// Runs two stations against the test's own database and checks that one wins and the other is
// refused with nothing left behind. Each station logs in as a user inserted beforehand and prints
// "ok" or "!" followed by the refusal, ending with code 0 in both cases. Either may win, so the
// outputs are sorted before comparing; "!" sorts before "o".
class FreteDuasEstacoes : public FreteTest {};

TEST_P(FreteDuasEstacoes, MesmaOrdemDeCargaCalculadaUmaVez) {
  const QString senha = QStringLiteral("senha de teste");
  // The digest is made from the same name and password that the stations receive below; if they
  // differ, the login fails.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FRETE1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FRETE1"), senha)}}});
  // One argument list per station: different notes, both of load order 900, so the clash is on the
  // order and not on a note.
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

// Note 102 is in both selections, so whichever station comes second would give it a second
// freight.
TEST_P(FreteDuasEstacoes, DuasContasDeFreteNaMesmaNota) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FRETE1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FRETE1"), senha)}}});
  // The counter row from which TGFFIN titles are numbered.
  Exec(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFFIN', 0, 1000)"));
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARCTRANSP = 21"));
  auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FRETE1"), senha,
                                          QStringLiteral("ConhecimentoFrete"), {{"101", "102"}, {"102", "103"}});
  QStringList saidas;
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    saidas << e.saida.trimmed();
  }
  saidas.sort();
  EXPECT_EQ(saidas, (QStringList{QString::fromUtf8("!Programa não preparado para Múltiplas Notas X Múltiplos Fretes."),
                                 QStringLiteral("ok")}));
  // One title and its two links; the loser's title was rolled back.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")).toLongLong(), 1);
  // The winner's two notes, one link each.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFNF")).toLongLong(), 2);
  // The total is 10 whichever station won, so the refused one left no freight on its other note.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRFRETE) FROM TGFCAB")), 10);
}

DV_DB_TEST_SUITE_POSTGRES(FreteDuasEstacoes);

}  // namespace freteDuasEstacoes_test
