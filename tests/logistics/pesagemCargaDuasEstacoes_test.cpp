// Two workstations on one load-order weighing at once: two readings stored
// together take different rows and leave one status that fits both; one
// vehicle opened in two weighings together is refused to one of them.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/logistics/PesagemCargaTest.h"
#include "tests/support/Estacoes.h"

namespace pesagemCargaDuasEstacoes_test {

class LoadOrderWeighingDuasEstacoes : public PesagemCargaTest {
 protected:
  QStringList Estacoes(const QString& cenario, const std::vector<QStringList>& argumentos) {
    const QString senha = QStringLiteral("senha de teste");
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'PORTARIA', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("PORTARIA"), senha)}}});
    const auto r =
        dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("PORTARIA"), senha, cenario, argumentos);
    QStringList saidas;
    for (const auto& e : r) {
      EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
      saidas << e.saida.trimmed();
    }
    saidas.sort();
    return saidas;
  }
};

TEST_P(LoadOrderWeighingDuasEstacoes, DuasLeiturasDuasLinhas) {
  const qint64 n = NovaPesagem(5);
  const QString num = QString::number(n);
  EXPECT_EQ(Estacoes(QStringLiteral("LeituraCarga"), {{num, QStringLiteral("5000")}, {num, QStringLiteral("5100")}}),
            (QStringList{QStringLiteral("ok 1"), QStringLiteral("ok 1")}));
  const QList<QVariantMap> linhas = conv::Linhas(
      dm->dba, QStringLiteral("SELECT SEQUENCIA, TARA FROM TGFPEI WHERE NUPESAGEM = :N ORDER BY SEQUENCIA"),
      {{QStringLiteral("N"), conv::Int(n)}});
  ASSERT_EQ(linhas.size(), 2);
  EXPECT_EQ(conv::Inteiro(linhas.at(1), "SEQUENCIA"), 2);
  // Two tare rows: the first half-done row gives the status.
  EXPECT_EQ(Status(n), QStringLiteral("C"));
  EXPECT_EQ(P().AtualizaStatus(n), u'C');
}

TEST_P(LoadOrderWeighingDuasEstacoes, UmVeiculoEmDuasPesagens) {
  const QStringList saidas = Estacoes(QStringLiteral("PesagemVeiculo"), {{QStringLiteral("4")}, {QStringLiteral("4")}});
  ASSERT_EQ(saidas.size(), 2);
  EXPECT_TRUE(saidas.at(0).startsWith(QStringLiteral("!Veículo informado já está em uso na pesagem [")))
      << saidas.at(0).toStdString();
  EXPECT_EQ(saidas.at(1), QStringLiteral("ok"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPEC WHERE CODVEICULO = 4")).toInt(), 1);
}

DV_DB_TEST_SUITE_POSTGRES(LoadOrderWeighingDuasEstacoes);

}  // namespace pesagemCargaDuasEstacoes_test
