// Two workstations confirming one analysis report at once, each having
// seen it open: one release request, one transgenic service note; and two
// approving it at once: one approval stamp.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/logistics/LaudoTest.h"
#include "tests/support/Estacoes.h"

namespace laudoDuasEstacoes_test {

// Checks that a confirmation or an approval run by two stations on the same report takes effect
// once. A test stores the results, Estacoes adds the login and starts both stations behind a
// barrier with the same report number, and Saidas gathers what they print. The test then reads the
// tables, since the messages alone would not show a duplicated row.
class StorageLaudoDuasEstacoes : public LaudoTest {
 protected:
  std::vector<dvtest::ResultadoEstacao> Estacoes(const char* cenario, qint64 nuCll) {
    const QString senha = QStringLiteral("senha de teste");
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'LAUDO1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("LAUDO1"), senha)}}});
    return dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("LAUDO1"), senha, QString::fromLatin1(cenario),
                                           {{QString::number(nuCll)}, {QString::number(nuCll)}});
  }
  // Which station wins is not fixed, so the outputs are sorted and the expected lists must be
  // written in sorted order: "!Este" before "!Existe", and "!" before "ok".
  static QStringList Saidas(const std::vector<dvtest::ResultadoEstacao>& r) {
    QStringList saidas;
    for (const auto& e : r) {
      EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
      saidas << e.saida.trimmed();
    }
    saidas.sort();
    return saidas;
  }
};

TEST_P(StorageLaudoDuasEstacoes, MesmoLaudoConfirmadoUmaVez) {
  ParamInteiro(QStringLiteral("NOTAMODTRANSG"), 500);
  const qint64 nuCll = Resultados({{1, "16"}, {2, "3"}, {3, "500"}, {4, "-500"}, {5, "1"}});
  EXPECT_EQ(Saidas(Estacoes("ConfirmaLaudo", nuCll)),
            (QStringList{QString::fromUtf8("!Este Laudo já está confirmado."),
                         QString::fromUtf8("!Existe liberação de laudo pendente.")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE EVENTO = 38")).toInt(), 1);
  // Note 500 is the one NOTAMODTRANSG is set to above, so it is kept out of the count and only the
  // generated note is left.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 60 AND NUNOTA <> 500")).toInt(), 1);
}

TEST_P(StorageLaudoDuasEstacoes, MesmoLaudoAprovadoUmaVez) {
  const qint64 nuCll = Resultados({{1, "25"}, {2, "9"}, {4, "5"}, {5, "9"}});
  Exec(QStringLiteral("UPDATE TGACLL SET STATUS = 'L' WHERE NUCLL = %1").arg(nuCll));
  EXPECT_EQ(Saidas(Estacoes("AprovaLaudo", nuCll)),
            (QStringList{QString::fromUtf8("!Este Laudo já está aprovado."), QStringLiteral("ok")}));
  // 5 is the CODUSU that Estacoes inserts, so the stamp carries the stations' login.
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODUSUAPROV FROM TGACLL WHERE NUCLL = %1").arg(nuCll)).toInt(), 5);
}

DV_DB_TEST_SUITE_POSTGRES(StorageLaudoDuasEstacoes);

}  // namespace laudoDuasEstacoes_test
