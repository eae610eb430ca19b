// The data sets of the template printer that templates and fillers read:
// the note header opened by its number and named from a template
// expression, and the bank-account query of the boletos.
#include "tests/print/ImpressaoTest.h"

#include "platform/db/Query.h"
#include "tests/support/ErrosDoTeste.h"

using FuncoesImpressaoTemplatePrinterE2E = ImpressaoTest;

// A template line naming TGFCAB.NUMNOTA prints the number of the note the
// module opened; a note that does not exist is refused.
TEST_P(FuncoesImpressaoTemplatePrinterE2E, NotaAbertaPeloNumeroEAlcancadaPeloNome) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER) "
                                 "VALUES (7, 4321, 1, 1, '2020-01-01 00:00:00')"));
  imp->AbreNota(7);
  EXPECT_EQ(imp->AvaliaLinha(QStringLiteral("TGFCAB.NUMNOTA")).trimmed(), QStringLiteral("4321"));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->AbreNota(8); }), QStringLiteral("Nota: 8 não encontrada."));
}

// Without an account the bank's account marked for boletos is found; with
// one, that account whatever its bank.
TEST_P(FuncoesImpressaoTemplatePrinterE2E, ContaDoBoletoPeloBancoOuPelaConta) {
  for (const char* conta : {"(1, 1, 341, 'N')", "(2, 1, 341, 'S')", "(3, 1, 1, 'S')"})
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CTADEFEMIBOL) VALUES ") +
                    QLatin1String(conta));
  struct Caso {
    int banco, conta, achada;
  };
  for (const Caso& c : {Caso{341, 0, 2}, Caso{341, 1, 1}, Caso{1, 0, 3}, Caso{1, 2, 2}}) {
    imp->AbreContaBancaria(c.banco, c.conta);
    ASSERT_EQ(imp->queTSICTA->RecordCount(), 1) << c.banco << "/" << c.conta;
    EXPECT_EQ(imp->queTSICTA->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger(), c.achada)
        << c.banco << "/" << c.conta;
  }
  imp->AbreContaBancaria(999, 0);
  EXPECT_TRUE(imp->queTSICTA->IsEmpty());
}

DV_DB_TEST_SUITE(FuncoesImpressaoTemplatePrinterE2E);
