// The write-off receipt of the automatic write-off: the finance module's
// nine texts laid into the 45-column roll-paper layout, against a golden
// text file; variable names resolve in any case, unknown ones stay.
#include <gtest/gtest.h>

#include <QFile>

#include "base/servicos/IDmTGF.h"
#include "finance/titles/repRecibo.h"
#include "tests/support/Fixtures.h"

namespace {

TEST(FinanceCoreRecibo, ReciboDeUmaBaixaContraOArquivoEsperado) {
  TdmTGF modulo;
  modulo.AtribuiVariaveisRecibo(QStringLiteral("COMERCIAL DATAVARRO DE ALIMENTOS LTDA"), QStringLiteral("MERCADO BOA VISTA LTDA"),
                                QStringLiteral("MARIA"), QStringLiteral("BELO HORIZONTE, 16 DE DEZEMBRO DE 2026"),
                                QStringLiteral("TOTAL DOS TITULOS..............1.500,00"),
                                QStringLiteral("TAXA ANTECIPACAO.................45,00"),
                                QStringLiteral("TOTAL LIQUIDO..................1.455,00"),
                                QStringLiteral("AO PAGAMENTO DOS TITULOS 1020, 1021 E 1022"), QStringLiteral("DATAVARRO"));
  const QString texto = repRecibo::ImprimeTexto(modulo);
  QFile esperado(dvtest::PastaFixtures() + QStringLiteral("/finance/recibo_baixa.txt"));
  ASSERT_TRUE(esperado.open(QIODevice::ReadOnly));
  EXPECT_EQ(texto, QString::fromUtf8(esperado.readAll()));
  for (const QString& linha : texto.split(QStringLiteral("\r\n"))) EXPECT_LE(linha.size(), repRecibo::kColunas) << linha.toStdString();

  QString valor;
  bool resolvida = false;
  modulo.repReciboUnknownVariable(QStringLiteral("vnomeusuario"), valor, resolvida);
  EXPECT_TRUE(resolvida);
  EXPECT_EQ(valor, QStringLiteral("MARIA"));
  resolvida = false;
  modulo.repReciboUnknownVariable(QStringLiteral("vOUTRA"), valor, resolvida);
  EXPECT_FALSE(resolvida);
}

}  // namespace
