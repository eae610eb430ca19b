// Lens prescriptions of optical orders and the lens data of their items as
// note variables.
#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"

// Loads lens data from rows inserted in a test database and checks the note variables this leaves
// in imp. Most cases insert rows, call a loader on imp and read the result back, as text with
// Valor or as mere presence with Existe. The two differ: a variable declared empty still exists.
// The last case reaches the lens data through the order header and the item loader instead of
// calling the lens loader itself.
class LensDataNotePrintE2E : public ImpressaoTest {
 protected:
  // Only a negative result fails; 0 passes. The assertion needs a void function and leaves just
  // this helper, so the statements after a failing one are skipped but the calling test goes on.
  void Executa(const QStringList& sqls) {
    for (const QString& s : sqls) ASSERT_GE(dm->dba.ExecSQL(s), 0) << qPrintable(s);
  }
  QString Valor(const QString& nome) { return imp->Variaveis.Consulta(nome).ComoTexto(); }
  bool Existe(const QString& nome) { return imp->Variaveis.Existe(nome); }
};

TEST_P(LensDataNotePrintE2E, PrescriptionVariables) {
  // Must run before the row is inserted: a variable declared by an earlier load would make the
  // absence check fail.
  imp->CarregaReceitaOtica(1);
  EXPECT_FALSE(Existe(QStringLiteral("lodesfer"))) << "an order without a prescription declares nothing";

  // The columns left out here and the prism code 'X' lead to the empty texts expected below.
  Executa({QStringLiteral(
      "INSERT INTO TOTREC (NUNOTA, LODESFERICO, LODEIXO, LODTIPOPRISMA, PODTIPOPRISMA, LOETIPOPRISMA, ODADICAO, "
      "OEDNP, BASEOE, DIAMETRO, MARCA, CODLIMITE, ARMPROPRIA, OBSERVACAO, BLOCOFORNECIDOOD) "
      "VALUES (1, -2.5, 180, 'N', 'X', 'T', 1.75, 31.5, 4, 65, 'MARCA A', 3, 'S', 'LENTE FINA', 'N')")});
  // A value left by an earlier note is declared empty again.
  imp->SetaVariavel(QStringLiteral("lodcilin"), QStringLiteral("OLD"));
  imp->CarregaReceitaOtica(1);
  // The padding is part of each expected text. Measures fill six characters, so 1.75 gives two
  // leading spaces and 180 gives none; the diameter fills three, so 65 gets one.
  const struct {
    const char* variavel;
    const char* esperado;
  } casos[] = {{"lodesfer", " -2,50"},   {"lodcilin", ""},         {"lodeixo", "180,00"},
               {"lodtippri", "Nasal"},   {"podtippri", ""},        {"loetippri", "Temporal"},
               {"poetippri", ""},        {"odadicao", "  1,75"},   {"oednp", " 31,50"},
               {"oebase", "  4,00"},     {"odbase", ""},           {"armdiametro", " 65"},
               {"odmarca", "MARCA A"},   {"oemarca", ""},          {"odcodlim", "3"},
               {"oecodlim", ""},         {"armcliente", "S"},      {"armobserv", "LENTE FINA"},
               {"armcolorac", ""},       {"odblocforn", "N"},      {"armponte", ""}};
  for (const auto& c : casos) EXPECT_EQ(Valor(QLatin1String(c.variavel)), QString::fromUtf8(c.esperado)) << c.variavel;
  // Every prescription variable is declared.
  for (const char* nome : {"podesfer", "podcilin", "podeixo", "podprism", "lodprism", "oddnp", "odaltura", "oeadicao",
                           "oealtura", "oeblocforn", "loeesfer", "loecilin", "loeeixo", "loeprism", "poeesfer",
                           "poecilin", "poeeixo", "poeprism", "armaro", "armdiagmai", "armaltura", "armacetato",
                           "armmetal", "armparafus", "armnylon"})
    EXPECT_TRUE(Existe(QLatin1String(nome))) << nome;
}

TEST_P(LensDataNotePrintE2E, PrismBaseTexts) {
  // An unlisted code gives an empty text, and case counts: 'N' is Nasal but 'n' is nothing.
  const struct {
    const char* codigo;
    const char* texto;
  } casos[] = {{"N", "Nasal"}, {"S", "Superior"}, {"I", "Inferior"}, {"T", "Temporal"}, {"n", ""}, {"", ""}};
  for (const auto& c : casos)
    EXPECT_EQ(TfrmFuncoesImpressao::TextoTipoPrisma(QLatin1String(c.codigo)), QLatin1String(c.texto)) << c.codigo;
}

TEST_P(LensDataNotePrintE2E, LensItemDataByLensGroup) {
  // Product 4 gets a lens group but no TOTCON row, and its group is still expected empty: the
  // group alone is not enough to fill the lens variables.
  Executa({QStringLiteral("INSERT INTO TOTLEN (CODPROD, GRUPOLENTE) VALUES (1, 'B')"),
           QStringLiteral("INSERT INTO TOTLEN (CODPROD, GRUPOLENTE) VALUES (2, 'M')"),
           QStringLiteral("INSERT INTO TOTLEN (CODPROD, GRUPOLENTE) VALUES (3, 'C')"),
           QStringLiteral("INSERT INTO TOTLEN (CODPROD, GRUPOLENTE) VALUES (4, 'B')"),
           QStringLiteral("INSERT INTO TOTCON (CODPROD, CONTROLE, DIAMETRO, BASE, ADICAO, OLHO) VALUES (1, 'K1', 65, 4, 2, 'D')"),
           QStringLiteral("INSERT INTO TOTCON (CODPROD, CONTROLE, DIAMETRO, BASE, ADICAO, OLHO) VALUES (2, 'K1', 7, -2.5, 1.75, 'E')"),
           QStringLiteral("INSERT INTO TOTCON (CODPROD, CONTROLE, DIAMETRO, BASE, ADICAO, OLHO) VALUES (3, 'K1', 70, 0, 0, 'I')")});
  // Unlike the prescription's, these texts have no leading spaces, and the diameter is filled with
  // zeros to two digits: 7 becomes "07". Group, base and addition change together, so an expected
  // letter belongs to its whole row: product 2 has base -2.5, giving "B" beside "-2,50".
  const struct {
    int produto;
    const char* grupo;
    const char* diametro;
    const char* nBase;
    const char* vBase;
    const char* nAdicao;
    const char* vAdicao;
    const char* olho;
  } casos[] = {{1, "B", "65", "E", "4,00", "C", "2,00", "D"},
               {2, "M", "07", "B", "-2,50", "A", "1,75", "E"},
               {3, "C", "70", "E", "0,00", "A", "0,00", "I"},
               // A lens product whose batch has no measures: only the batch text.
               {4, "", "", "", "", "", "", ""}};
  for (const auto& c : casos) {
    // Product 4 has no eye to load, so its empty result shows that the old value was cleared.
    imp->SetaVariavel(QStringLiteral("otolho"), QStringLiteral("OLD"));
    imp->CarregaLenteItem(c.produto, QStringLiteral("K1"));
    // The order here must match the expected list below, since the lists are compared by position.
    const QStringList valores{Valor(QStringLiteral("otgrupolente")), Valor(QStringLiteral("otdiametro")),
                              Valor(QStringLiteral("otnbase")),      Valor(QStringLiteral("otvbase")),
                              Valor(QStringLiteral("otnadicao")),    Valor(QStringLiteral("otvadicao")),
                              Valor(QStringLiteral("otolho"))};
    EXPECT_EQ(valores, (QStringList{QLatin1String(c.grupo), QLatin1String(c.diametro), QLatin1String(c.nBase),
                                    QLatin1String(c.vBase), QLatin1String(c.nAdicao), QLatin1String(c.vAdicao),
                                    QLatin1String(c.olho)}))
        << c.produto;
    // Holds for product 4 too: the batch comes from the argument and needs no TOTCON row.
    EXPECT_EQ(Valor(QStringLiteral("otcontrole")), QStringLiteral("K1"));
  }
}

TEST_P(LensDataNotePrintE2E, ItemsOfOpticalOrdersCarryTheirLensData) {
  // The item's product 1 and batch 'K1' must match the TOTLEN and TOTCON rows for lens data to be
  // found.
  Executa({QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (900, '2024-01-01 00:00:00', 'P')"),
           QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                          "VALUES (1, 1, 900, '2024-01-01 00:00:00', 'P', 100)"),
           QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (1, 'LENTE')"),
           QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, CODVOL, QTDNEG, VLRUNIT, "
                          "VLRTOT, CONTROLE, CODLOCALORIG) VALUES (1, 1, 1, 1, 'R', 'UN', 1, 100, 100, 'K1', 0)"),
           QStringLiteral("INSERT INTO TOTLEN (CODPROD, GRUPOLENTE) VALUES (1, 'B')"),
           QStringLiteral("INSERT INTO TOTCON (CODPROD, CONTROLE, DIAMETRO, BASE, ADICAO, OLHO) VALUES (1, 'K1', 65, 4, 2, 'D')")});
  // Reopening TGFCAB makes the TIPMOV just updated visible to imp. The item variables are cleared
  // before each load so that one run cannot answer for the other.
  auto imprime = [this]() {
    imp->TGFCAB->Close();
    imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(1);
    imp->TGFCAB->Open();
    db::Query itens(nullptr, &dm->dba);
    itens.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 1")};
    itens.Open();
    imp->LimpaVariaveisItem();
    imp->CarregaItem(itens, false);
  };
  // Only the header's TIPMOV changes while TGFTOP stays 'P', so the outcome follows the header.
  // This run comes first, when no lens variable has been declared yet.
  Executa({QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'V'")});
  imprime();
  EXPECT_FALSE(Existe(QStringLiteral("otgrupolente"))) << "only optical orders";
  // The same item now carries its lens data, with base 4 giving "E" as for product 1 in the test
  // above.
  Executa({QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'P'")});
  imprime();
  EXPECT_EQ(Valor(QStringLiteral("otgrupolente")), QStringLiteral("B"));
  EXPECT_EQ(Valor(QStringLiteral("otnbase")), QStringLiteral("E"));
  EXPECT_EQ(Valor(QStringLiteral("otcontrole")), QStringLiteral("K1"));
}

// TEST_P cases run only when their suite is instantiated, so each such fixture needs a line like
// this.
DV_DB_TEST_SUITE(LensDataNotePrintE2E);
