#include "tests/print/ImpressaoTest.h"

#include "platform/db/Query.h"

using FuncoesImpressaoTemplatePrinterE2E = ImpressaoTest;

TEST_P(FuncoesImpressaoTemplatePrinterE2E, CriaAsConsultasDoModulo) {
  for (const char* nome : {"TGFCAB", "TGFITE", "TGFSER", "TGFMP", "queTSICTA", "TGFITC"})
    EXPECT_NE(imp->findChild<db::Query*>(QLatin1String(nome)), nullptr) << nome;
}

DV_DB_TEST_SUITE(FuncoesImpressaoTemplatePrinterE2E);
