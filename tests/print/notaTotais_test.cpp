// Tax and total variables of a note: ISS lines by rate (contract split and
// the services' own bases), ICMS lines by rate reconciled with the note, the
// header rate and the freight percentage.
#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"

namespace nota_totais_teste {

// Checks the text that the tax and total loaders leave in the template variables. Each test
// inserts a note and its related rows, opens the note in imp->TGFCAB, runs one Carrega method and
// reads the variables back through AvaliaLinha. The loaders work from the open header and, for
// ICMS, from the rate list held in FaixasICMS, so both have to be in place before the call.
// Expected values are padded strings, which makes the column widths part of the check as well as
// the amounts.
class NotaTotaisNotePrintE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    // DHALTER has to equal the DHTIPOPER written by the notes below, since the pair of code and
    // timestamp identifies the operation version.
    Executa({QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (900, '2024-01-01 00:00:00', 'V')")});
  }
  // ASSERT_GE returns from this helper only: the first failing statement skips the rest of the
  // list, but the calling test goes on with the failure recorded.
  void Executa(const QStringList& sqls) {
    for (const QString& s : sqls) ASSERT_GE(dm->dba.ExecSQL(s), 0) << qPrintable(s);
  }
  // A note with the given header columns, opened as the module's note.
  void Nota(const QString& colunas, const QString& valores) {
    // Both texts are pasted into the SQL as given, so names and values must agree in number and
    // order. Two empty strings leave just the fixed columns, without a stray comma.
    Executa({QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV%1) "
                            "VALUES (1, 1, 50, 900, '2024-01-01 00:00:00', 'V'%2)")
                 .arg(colunas.isEmpty() ? QString() : QStringLiteral(", ") + colunas,
                      valores.isEmpty() ? QString() : QStringLiteral(", ") + valores)});
    // The query is closed before its parameter changes, so that Open reads the row just inserted.
    imp->TGFCAB->Close();
    imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(1);
    imp->TGFCAB->Open();
  }
  // A name that cannot be evaluated comes back as typed, so a variable that was never declared
  // shows up as its own name in the failed comparison.
  QString V(const QString& nome) { return imp->AvaliaLinha(nome); }
};

TEST_P(NotaTotaisNotePrintE2E, IssDeContratoA24PorCentoSeparaDoisETresPorCento) {
  Nota(QStringLiteral("BASEISS, VLRISS, NUMCONTRATO"), QStringLiteral("1000.00, 24.00, 7"));
  imp->CarregaISS();
  // 24.00 on 1000.00 is 2.4 %, between the two rates. At 2 % the whole base gives 20.00; the
  // remaining 4.00 at one extra point needs 400.00 at 3 %, which leaves 600.00 at 2 %. Each part
  // then yields 12.00.
  EXPECT_EQ(V(QStringLiteral("vbiss1")), QStringLiteral("        600,00"));
  EXPECT_EQ(V(QStringLiteral("vviss1")), QStringLiteral("         12,00"));
  EXPECT_EQ(V(QStringLiteral("vpiss1")), QStringLiteral(" 2,0"));
  EXPECT_EQ(V(QStringLiteral("vbiss2")), QStringLiteral("        400,00"));
  EXPECT_EQ(V(QStringLiteral("vviss2")), QStringLiteral("         12,00"));
  EXPECT_EQ(V(QStringLiteral("vpiss2")), QStringLiteral(" 3,0"));
  EXPECT_EQ(V(QStringLiteral("vbiss3")), QStringLiteral("          0,00"));
}

TEST_P(NotaTotaisNotePrintE2E, IssDeContratoComOutraTaxaImprimeANotaInteira) {
  Nota(QStringLiteral("BASEISS, VLRISS, NUMCONTRATO"), QStringLiteral("1000.00, 50.00, 7"));
  imp->CarregaISS();
  EXPECT_EQ(V(QStringLiteral("vbiss1")), QStringLiteral("      1.000,00"));
  EXPECT_EQ(V(QStringLiteral("vviss1")), QStringLiteral("         50,00"));
  EXPECT_EQ(V(QStringLiteral("vpiss1")), QStringLiteral(" 5,0"));
}

TEST_P(NotaTotaisNotePrintE2E, NotaSemBaseDeIssFicaComNoveLinhasZeradas) {
  Nota(QStringLiteral("BASEISS, VLRISS"), QStringLiteral("0, 0"));
  imp->CarregaISS();
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(V(QStringLiteral("vbiss%1").arg(n)), QStringLiteral("          0,00")) << n;
    EXPECT_EQ(V(QStringLiteral("vviss%1").arg(n)), QStringLiteral("          0,00")) << n;
    EXPECT_EQ(V(QStringLiteral("vpiss%1").arg(n)), QStringLiteral(" 0,0")) << n;
  }
}

// Without a contract each rate line prints the base of its own services,
// with the services' discount spread over them: 300 at the product's own
// 2 % and 700 at the city's default 5 %, less a 10 % service discount.
TEST_P(NotaTotaisNotePrintE2E, IssSemContratoCadaTaxaComABaseDosSeusServicos) {
  // Product 11 has no row of its own in TGFISS and falls to the CODPROD 0 row of city 77. Its item
  // counts as 750 - 50 = 700, the net of the item discount.
  Executa({QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID, RETEMISS) VALUES (50, 'CLIENTE', 77, 'S')"),
           QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, TEMISS) VALUES (10, 'CONSULTORIA', 'S')"),
           QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, TEMISS) VALUES (11, 'MONTAGEM', 'S')"),
           QStringLiteral("INSERT INTO TGFISS (CODCID, CODPROD, CODEMP, PERCINSS) VALUES (77, 10, 0, 2)"),
           QStringLiteral("INSERT INTO TGFISS (CODCID, CODPROD, CODEMP, PERCINSS) VALUES (77, 0, 0, 5)"),
           QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, VLRTOT, "
                          "VLRDESC) VALUES (1, 1, 1, 10, 'S', 3, 100, 300, 0)"),
           QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, VLRTOT, "
                          "VLRDESC) VALUES (1, 2, 1, 11, 'S', 1, 750, 750, 50)")});
  Nota(QStringLiteral("BASEISS, VLRISS, VLRDESCSERV"), QStringLiteral("900.00, 36.90, 100.00"));
  imp->CarregaISS();
  // The 100.00 discount on 300 + 700 leaves 90 % of each base: 270.00 and 630.00. The values 5.40
  // and 31.50 add up to the 36.90 in the header.
  EXPECT_EQ(V(QStringLiteral("vbiss1")), QStringLiteral("        270,00"));
  EXPECT_EQ(V(QStringLiteral("vviss1")), QStringLiteral("          5,40"));
  EXPECT_EQ(V(QStringLiteral("vpiss1")), QStringLiteral(" 2,0"));
  EXPECT_EQ(V(QStringLiteral("vbiss2")), QStringLiteral("        630,00"));
  EXPECT_EQ(V(QStringLiteral("vviss2")), QStringLiteral("         31,50"));
  EXPECT_EQ(V(QStringLiteral("vpiss2")), QStringLiteral(" 5,0"));
  EXPECT_EQ(V(QStringLiteral("vbiss3")), QStringLiteral("          0,00"));
}

TEST_P(NotaTotaisNotePrintE2E, IcmsPorAliquotaConciliadoComANota) {
  // The loop below runs over bases, so valores must be at least as long. Listing more lines than
  // faixas checks the lines after the last rate.
  struct Caso {
    const char* nome;
    QList<TFaixaICMS> faixas;
    double base, valor;
    QStringList bases, valores;
  };
  const QList<Caso> casos = {
      // Shares of 1000.00 over 999.99, the missing cent in line 1.
      {"tres faixas",
       {{7, false, 333.33, 23.33}, {12, false, 333.33, 40.00}, {18, true, 333.33, 60.00}},
       1000.00, 123.34,
       {QStringLiteral("        333,34"), QStringLiteral("        333,33"), QStringLiteral("        333,33")},
       {QStringLiteral("       23,34"), QStringLiteral("       40,00"), QStringLiteral("       60,00")}},
      // One rate: the note's own base and value whatever the items add up to.
      {"uma aliquota", {{12, false, 50.00, 6.00}}, 100.00, 12.00,
       {QStringLiteral("        100,00"), QStringLiteral("          0,00")},
       {QStringLiteral("       12,00"), QStringLiteral("        0,00")}},
  };
  // Each case gets a note number of its own, 101 and then 102, because the rows of the earlier
  // case remain in the table.
  int nota = 0;
  for (const Caso& c : casos) {
    ++nota;
    Executa({QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, BASEICMS, VLRICMS) "
                            "VALUES (%1, 1, 900, '2024-01-01 00:00:00', 'V', %2, %3)")
                 .arg(100 + nota)
                 .arg(c.base)
                 .arg(c.valor)});
    imp->TGFCAB->Close();
    imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(100 + nota);
    imp->TGFCAB->Open();
    // The rates are assigned directly, so the test depends on no item rows, only on how
    // CarregaTotais reconciles the list with the open note.
    imp->FaixasICMS = c.faixas;
    imp->CarregaTotais();
    for (int n = 0; n < c.bases.size(); ++n) {
      EXPECT_EQ(V(QStringLiteral("vbas%1").arg(n + 1)), c.bases[n]) << c.nome << " " << n + 1;
      EXPECT_EQ(V(QStringLiteral("vvic%1").arg(n + 1)), c.valores[n]) << c.nome << " " << n + 1;
    }
  }
  // These read the state left by the last case, whose single rate is 12.
  EXPECT_EQ(V(QStringLiteral("vali1")), QStringLiteral("12"));
  EXPECT_EQ(V(QStringLiteral("vali10")), QStringLiteral(" 0"));
}

// Eleven rates each get a line, and the lines add up to the note's base.
TEST_P(NotaTotaisNotePrintE2E, OnzeAliquotasSomamABaseDaNota) {
  Nota(QStringLiteral("BASEICMS, VLRICMS"), QStringLiteral("1100.00, 110.00"));
  imp->FaixasICMS.clear();
  // Eleven times 99.99 is 1099.89, and 9.99 gives 109.89, so both columns start 0.11 short of the
  // note.
  for (int n = 1; n <= 11; ++n) imp->FaixasICMS.append(TFaixaICMS{double(n), false, 99.99, 9.99});
  imp->CarregaTotais();
  // The thousands points go first; once the comma has become a point the two could no longer be
  // told apart.
  auto numero = [](QString t) { return t.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(); };
  double soma = 0, somaValores = 0;
  for (int n = 1; n <= 11; ++n) {
    soma += numero(V(QStringLiteral("vbas%1").arg(n)));
    somaValores += numero(V(QStringLiteral("vvic%1").arg(n)));
  }
  EXPECT_NEAR(soma, 1100.00, 0.001);
  EXPECT_NEAR(somaValores, 110.00, 0.001);
  EXPECT_EQ(V(QStringLiteral("vali11")), QStringLiteral("11"));
}

TEST_P(NotaTotaisNotePrintE2E, AliquotaDoCabecalhoComDuasDecimaisEFreteZero) {
  // 12.60 on 100.00 gives a rate that needs both decimals. No ISS columns are filled, hence the
  // zero ISS rate below.
  Nota(QStringLiteral("BASEICMS, VLRICMS, VLRFRETE"), QStringLiteral("100.00, 12.60, 0"));
  imp->CarregaImpostosCabecalho();
  EXPECT_EQ(V(QStringLiteral("aliquo")), QStringLiteral("12,60"));
  EXPECT_EQ(V(QStringLiteral("basicm")), QStringLiteral("        100,00"));
  EXPECT_EQ(V(QStringLiteral("periss")), QStringLiteral(" 0,0"));
  imp->FaixasICMS.clear();
  // Fresh accumulators leave the cost as the only total that is not zero when CarregaTotais runs.
  imp->Acumulados = TAcumuladosNota{};
  imp->Acumulados.CustoTotal = 1234.5;
  imp->CarregaTotais();
  EXPECT_EQ(V(QStringLiteral("perfre")), QStringLiteral(" 0,00%"));
  // The cost decimals default to 2 without a CUSTODEC row.
  EXPECT_EQ(V(QStringLiteral("totcus")), QStringLiteral("    1.234,50"));
}

// The simplified regime's ICMS: the greatest rate and the rounded sum of the
// items' ICMS rows with a CST, the rows of CST 0 left out.
TEST_P(NotaTotaisNotePrintE2E, IcmsDoSimplesNacional) {
  Nota(QString(), QString());
  // Summing before rounding matters: 1.004 + 2.003 = 3.007 prints 3,01, while rounding each row
  // first would give 3,00. The row at 9 % has another CODIMP and must affect neither the rate nor
  // the sum.
  Executa({QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, ALIQUOTA, VALOR, CST) VALUES "
                          "(1, 1, 1, 0, 1.25, 1.004, 101), (1, 2, 1, 0, 2.5, 2.003, 102), (1, 3, 1, 0, 18, 50, 0), "
                          "(1, 4, 2, 0, 9, 7, 101)")});
  imp->CarregaICMSSimples(1);
  EXPECT_EQ(V(QStringLiteral("aliqicmssn")), QStringLiteral(" 2,50"));
  EXPECT_EQ(V(QStringLiteral("vlricmssn")), QStringLiteral("        3,01"));
}

DV_DB_TEST_SUITE(NotaTotaisNotePrintE2E);

}  // namespace nota_totais_teste
