// Two users generate NF-e lots from their hubs at the same moment over the
// same marked notes (two workstations on the same PostgreSQL database):
// every note ends in exactly one lot.
#include <gtest/gtest.h>

#include <QSet>

#include "base/security/senha.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace loteNFe_estacoes_test {

class HubActionsDuasEstacoes : public MotorNotasTest {};

TEST_P(HubActionsDuasEstacoes, CadaNotaEmUmLote) {
  const QString senha = QStringLiteral("senha de teste");
  ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
  TOP(80, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"NFE", "N"}});
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1'"));
  for (int i = 1; i <= 30; ++i)
    Nota(100 + i, 80, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", i}, {"DTMOV", Dt(2026, 12, 1)}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("LoteNFeSelecao"), {{}, {}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  QList<qint64> todas;
  int lotes = 0;
  for (const auto& e : r) {
    if (e.codigo != 0) {
      // The later user found every note taken.
      EXPECT_TRUE(e.erro.contains(QStringLiteral("Todas as notas selecionadas foram desprezadas"))) << e.erro.toStdString();
      continue;
    }
    ++lotes;
    const QStringList partes = e.saida.trimmed().split(QLatin1Char(':'));
    ASSERT_EQ(partes.size(), 2) << e.saida.toStdString();
    for (const QString& n : partes[1].split(QLatin1Char(','), Qt::SkipEmptyParts)) todas << n.toLongLong();
  }
  EXPECT_GE(lotes, 1);
  EXPECT_EQ(todas.size(), 30);
  EXPECT_EQ(QSet<qint64>(todas.begin(), todas.end()).size(), 30);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NULOTENFE IS NULL")).toLongLong(), 0);
}

DV_DB_TEST_SUITE_POSTGRES(HubActionsDuasEstacoes);

}  // namespace loteNFe_estacoes_test
