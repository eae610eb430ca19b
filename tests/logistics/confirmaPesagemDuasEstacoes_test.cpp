// Two workstations confirming truck weighings at once: two first weighings
// take different numbers; one second weighing confirmed from both makes one
// romaneio, and the other station is told the note was weighed.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "logistics/storage/dmArm.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "logistics/weighing/confirmaPesagem.h"
#include "logistics/weighing/dmPesagem.h"
#include "platform/db/Connection.h"
#include "tests/logistics/ArmazemTest.h"
#include "tests/support/Estacoes.h"

namespace confirmaPesagemDuasEstacoes_test {

class TruckWeighingDuasEstacoes : public ArmazemTest {
 protected:
  void SetUp() override {
    ArmazemTest::SetUp();
    Exec(QStringLiteral("DELETE FROM TGAPCA"));
    Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '1' WHERE CHAVE = 'GERACAOROMANEIO' AND CODUSU = 0"));
    Exec(QStringLiteral("UPDATE TCSPSC SET KITSERVICOS = 'N' WHERE NUMCONTRATO = 10"));
    // A second transport note of the same contract.
    Nota(101, 40, QStringLiteral("C"), {{"CODPARC", 5}, {"NUMCONTRATO", 10}, {"NUMNOTA", 4713}});
    Item(101, 1, 7, 30000, 1, {{"CODVOL", "KG"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}, {"QTDCONFERIDA", 0}});
  }
  QStringList Estacoes(const std::vector<QStringList>& argumentos,
                       const QString& cenario = QStringLiteral("ConfirmaPesagem")) {
    const QString senha = QStringLiteral("senha de teste");
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'BALANCA1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("BALANCA1"), senha)}}});
    const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("BALANCA1"), senha,
                                                   cenario, argumentos);
    QStringList saidas;
    for (const auto& e : r) {
      EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
      saidas << e.saida.trimmed();
    }
    saidas.sort();
    return saidas;
  }
};

TEST_P(TruckWeighingDuasEstacoes, PrimeirasPesagensComNumerosDiferentes) {
  EXPECT_EQ(Estacoes({{QStringLiteral("100"), QStringLiteral("32000"), QStringLiteral("0")},
                      {QStringLiteral("101"), QStringLiteral("31000"), QStringLiteral("0")}}),
            (QStringList{QStringLiteral("ok 1 -"), QStringLiteral("ok 2 -")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT NUPESAGEM) FROM TGAPCA")).toInt(), 2);
}

TEST_P(TruckWeighingDuasEstacoes, SegundaPesagemUmaVez) {
  Motor();
  RegistroDmArm::Registra([this] { return new TdmArmServicos(*dm); });
  RegistroDmLaudo::Registra([this] { return new TdmLaudoArmazem(*dm); });
  {
    TdmPesagemArmazem pesagem(*dm);
    DadosPesagem d;
    d.nuNota = 100;
    d.bruto = num::Decimal::Inteiro(32000);
    d.codVeiculo = 3;
    d.codParcTransp = 8;
    TConfirmaPesagem(*dm, pesagem).Confirma(d);
  }
  RegistroDmArm::Registra({});
  RegistroDmLaudo::Registra({});
  const QStringList tara{QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("12000")};
  EXPECT_EQ(Estacoes({tara, tara}), (QStringList{QStringLiteral("!Nota já foi pesada."), QStringLiteral("ok 1 R")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 41")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE PESOLIQ IS NULL")).toInt(), 0);
}

// The second item of a truck unloaded item by item, prepared at two
// stations at once: one row, started from the first item's tare.
TEST_P(TruckWeighingDuasEstacoes, ItemSeguinteUmaVez) {
  Item(100, 2, 7, 10000, 1, {{"CODVOL", "KG"}});
  Insere(QStringLiteral("TGAPCA"), {{"NUPESAGEM", 90}, {"NUNOTA", 100}, {"SEQUENCIA", 1}, {"PESOBRUTO", 32000},
                                    {"TARA", 25000}, {"DHTARA", QDateTime(QDate(2026, 12, 1), QTime(9, 0))},
                                    {"PESOLIQ", 7000}, {"NUNOTADEST", 100}});
  const QStringList item{QStringLiteral("100"), QStringLiteral("2")};
  EXPECT_EQ(Estacoes({item, item}, QStringLiteral("PesagemAnterior")),
            (QStringList{QStringLiteral("ok N"), QStringLiteral("ok S")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = 100 AND SEQUENCIA = 2")).toInt(), 1);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PESOBRUTO FROM TGAPCA WHERE NUNOTA = 100 AND SEQUENCIA = 2")), 25000);
}

DV_DB_TEST_SUITE_POSTGRES(TruckWeighingDuasEstacoes);

}  // namespace confirmaPesagemDuasEstacoes_test
