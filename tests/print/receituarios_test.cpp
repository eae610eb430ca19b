// Agronomic prescriptions of a sale: one document per ART in ART order,
// items by PRIMEIRO, the agronomist of each ART, an ART without items, the
// refusal of an item without its agronomic data, and when nothing prints.
#include <QFile>

#include "tests/support/Fixtures.h"
#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Prints the prescriptions of sale 100 through ImprimirReceituario and judges the result by the
// output file or by the message of the exception raised. The fixture builds one complete sale
// whose template and output paths are bound from its own fields; each test then alters a few rows
// and prints again. The whole-document tests read the output through this function, which returns
// an empty array when the file cannot be opened. The tests of refusals rely on the file's absence,
// so a file left by an earlier print has to be removed first.
QByteArray ReceituariosLe(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The base data is valid as it stands, so a test can break a single row and attribute the outcome
// to that change.
class ReceituariosFinanceDocsE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    // Both paths must be set before the Exec below, which binds their current values to :SAIDA and
    // :CAMINHO.
    saida = pasta.filePath(QStringLiteral("receituario.txt"));
    modelo = (dvtest::PastaFixtures() + QStringLiteral("/print/receituario/receituario_modelo.txt"));
    // The class, group and ingredient columns of TGFPRO hold NUDIG keys of TGADIG as text, and
    // CODCULTURA points to product 50. These are the links the refusal test cuts. AUTOMATICO 'S'
    // is what lets an automatic print go ahead.
    Exec({
        "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (1, '2026-01-01 00:00:00', 'V', 'VENDA')",
        "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, NUMNOTA, CODPARC, VLRNOTA) "
        "VALUES (100, 1, 1, '2026-01-01 00:00:00', 'V', 55, 7, 300)",
        "INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (7, 'FAZENDA BOA VISTA', 'JOAO PRODUTOR')",
        "INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (8, 'ENG. ANA LIMA', 'ANA LIMA')",
        "INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (9, 'ENG. RUI SOUZA', 'RUI SOUZA')",
        "INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('L', 'LITRO')",
        "INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('KG', 'QUILOGRAMA')",
        "INSERT INTO TGADIG (NUDIG, TIPO, DESCRDIG, CIENTIFICO) VALUES (1, 'A', 'HERBICIDA', 'HERB')",
        "INSERT INTO TGADIG (NUDIG, TIPO, DESCRDIG, CIENTIFICO) VALUES (2, 'Q', 'GLICINA', 'GLY')",
        "INSERT INTO TGADIG (NUDIG, TIPO, DESCRDIG, CIENTIFICO) VALUES (3, 'T', 'CLASSE III', 'III')",
        "INSERT INTO TGADIG (NUDIG, TIPO, DESCRDIG, CIENTIFICO) VALUES (4, 'P', 'GLIFOSATO', 'GLYPHOSATE')",
        "INSERT INTO TGADIG (NUDIG, TIPO, DESCRDIG, CIENTIFICO) VALUES (5, 'D', 'CAPIM AMARGOSO', 'DIGITARIA INSULARIS')",
        "INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, RECEITUARIO, CLASSEAGT, GRUPOQUIMICO, CLASSETOX, PRINCATIVO, "
        "FORMULACAO, CONCENTRACAO, APLICACAO, INTERVALO, CARENCIA) VALUES (1, 'HERBICIDA X', 'L', 'S', '1', '2', '3', "
        "'4', 'SL', '480 G/L', 'TERRESTRE', '30 DIAS', '60 DIAS')",
        "INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, RECEITUARIO, CLASSEAGT, GRUPOQUIMICO, CLASSETOX, PRINCATIVO, "
        "CARENCIA) VALUES (2, 'HERBICIDA Y', 'KG', 'S', '1', '2', '3', '4', '30 DIAS')",
        "INSERT INTO TGFPRO (CODPROD, DESCRPROD, CULTURA, CIENTIFICO) VALUES (50, 'SOJA', 'SOJA', 'GLYCINE MAX')",
        "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, CODVOL, QTDNEG, VLRUNIT, VLRTOT, "
        "CODLOCALORIG) VALUES (100, 1, 1, 1, 'R', 'L', 10, 10, 100, 0)",
        "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, CODVOL, QTDNEG, VLRUNIT, VLRTOT, "
        "CODLOCALORIG) VALUES (100, 3, 1, 2, 'R', 'KG', 5, 20, 100, 0)",
        "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, CODVOL, QTDNEG, VLRUNIT, VLRTOT, "
        "CODLOCALORIG) VALUES (100, 4, 1, 1, 'R', 'L', 10, 10, 100, 0)",
        // ARTs 10 and 11 of agronomists 8 and 9. ART 10/1 lists item 1 before
        // item 4 but item 4 is the first (PRIMEIRO "S"); ART 10/2's only item
        // no longer exists in the note.
        "INSERT INTO TGAART (NUART, AGRONOMO) VALUES (10, 8)",
        "INSERT INTO TGAART (NUART, AGRONOMO) VALUES (11, 9)",
        "INSERT INTO TGAARTS (NUART, SEQART, NUNOTA, SEQUENCIA, PRIMEIRO, NUDIG, AREATRATADA, DOSAGEM, VOLDOSAGEM, "
        "DOSAGEMPOR, CODCULTURA, QTDADQUIRIR, VOLQTDADQUIRIR) VALUES (11, 1, 100, 3, 'S', 5, 2.5, 1.5, 'KG', 100, 50, "
        "3.75, 'KG')",
        "INSERT INTO TGAARTS (NUART, SEQART, NUNOTA, SEQUENCIA, PRIMEIRO, NUDIG, AREATRATADA, DOSAGEM, VOLDOSAGEM, "
        "DOSAGEMPOR, CODCULTURA, QTDADQUIRIR, VOLQTDADQUIRIR) VALUES (10, 1, 100, 1, 'N', 5, 1250, 2, 'L', 1, 50, "
        "2500, 'L')",
        "INSERT INTO TGAARTS (NUART, SEQART, NUNOTA, SEQUENCIA, PRIMEIRO, NUDIG, AREATRATADA, DOSAGEM, VOLDOSAGEM, "
        "DOSAGEMPOR, CODCULTURA, QTDADQUIRIR, VOLQTDADQUIRIR) VALUES (10, 1, 100, 4, 'S', 5, 10, 3, 'L', 1, 50, 30, "
        "'L')",
        "INSERT INTO TGAARTS (NUART, SEQART, NUNOTA, SEQUENCIA, PRIMEIRO, NUDIG, AREATRATADA, DOSAGEM, VOLDOSAGEM, "
        "DOSAGEMPOR, CODCULTURA, QTDADQUIRIR, VOLQTDADQUIRIR) VALUES (10, 2, 100, 99, 'S', 5, 1, 1, 'L', 1, 50, 1, "
        "'L')",
        "INSERT INTO TGFMON (CODMODNF, DESCRICAO, CAMINHO) VALUES (5, 'RECEITUARIO', :CAMINHO)",
        "INSERT INTO TGFNUM (ARQUIVO, CODEMP, AUTOMATICO, MODNOTAFIS, IMPNOTA) "
        "VALUES ('IMPRECEIT', 1, 'S', 5, :SAIDA)",
    });
  }
  // Paths are bound as parameters instead of pasted, so they need no quoting. Binding happens at
  // each call: a test that assigns a new modelo has to run its UPDATE again for the database to
  // see it.
  void Exec(std::initializer_list<const char*> sqls) {
    for (const char* s : sqls) {
      db::Query q(nullptr, &dm->dba);
      q.SQL = QStringList{QString::fromUtf8(s)};
      // Most statements have neither parameter, and each is bound only where the statement names
      // it.
      if (q.Params().FindParam(QStringLiteral("CAMINHO"))) q.ParamByName(QStringLiteral("CAMINHO")).SetAsString(modelo);
      if (q.Params().FindParam(QStringLiteral("SAIDA"))) q.ParamByName(QStringLiteral("SAIDA")).SetAsString(saida);
      q.ExecSQL();
    }
  }
  QString saida, modelo;
};

// Three documents in ART order, each with its own agronomist, the items of
// ART 10/1 first item first, and nothing of the section for ART 10/2.
TEST_P(ReceituariosFinanceDocsE2E, UmDocumentoPorArtConfereComOArquivoEsperado) {
  // The second argument marks the print as automatic; it goes through here because the IMPRECEIT
  // row says 'S'.
  ImprimirReceituario(100, true);
  const QByteArray esperado = ReceituariosLe((dvtest::PastaFixtures() + QStringLiteral("/print/receituario/receituario_esperado.txt")));
  // Without this check a missing expected file and a missing output would both read as empty and
  // compare equal.
  ASSERT_FALSE(esperado.isEmpty());
  // Latin-1 maps each byte to one character, so any differing byte still fails, while the failure
  // message stays readable.
  EXPECT_EQ(QString::fromLatin1(ReceituariosLe(saida)).toStdString(), QString::fromLatin1(esperado).toStdString());
}

// A missing description, diagnosis, unit or culture stops the print before
// any document, naming the ART and the product.
TEST_P(ReceituariosFinanceDocsE2E, ItemSemDadosAgronomicosParaAImpressao) {
  // Each break has its own repair, so that only one fault exists at a time. The faults take two
  // forms: a key without a row (77, 51, 'X') and a NULL.
  const struct {
    const char* quebra;
    const char* conserta;
  } casos[] = {
      {"UPDATE TGFPRO SET CLASSETOX = '77' WHERE CODPROD = 2", "UPDATE TGFPRO SET CLASSETOX = '3' WHERE CODPROD = 2"},
      {"UPDATE TGFPRO SET PRINCATIVO = NULL WHERE CODPROD = 2", "UPDATE TGFPRO SET PRINCATIVO = '4' WHERE CODPROD = 2"},
      {"UPDATE TGAARTS SET NUDIG = NULL WHERE NUART = 11", "UPDATE TGAARTS SET NUDIG = 5 WHERE NUART = 11"},
      {"UPDATE TGAARTS SET CODCULTURA = 51 WHERE NUART = 11", "UPDATE TGAARTS SET CODCULTURA = 50 WHERE NUART = 11"},
      {"UPDATE TGAARTS SET VOLDOSAGEM = 'X' WHERE NUART = 11", "UPDATE TGAARTS SET VOLDOSAGEM = 'KG' WHERE NUART = 11"},
  };
  for (const auto& c : casos) {
    Exec({c.quebra});
    // All the breaks touch ART 11 or its product 2, the last in print order. Had ART 10 been
    // printed before the check reached ART 11, the file would already exist.
    EXPECT_EQ(dvtest::MensagemDe([] { ImprimirReceituario(100, false); }),
              QStringLiteral("Receituário da ART 11 sem os dados agronômicos do produto 2."))
        << c.quebra;
    EXPECT_FALSE(QFile::exists(saida)) << c.quebra << ": no document of an earlier ART was printed";
    Exec({c.conserta});
  }
  // After the last repair the same sale prints, which shows that the refusals came from the breaks
  // and not from the base data.
  ImprimirReceituario(100, false);
  EXPECT_TRUE(QFile::exists(saida));
}

TEST_P(ReceituariosFinanceDocsE2E, QuandoNadaSeImprime) {
  // The automatic print only when IMPRECEIT is automatic; on request always.
  Exec({"UPDATE TGFNUM SET AUTOMATICO = 'N'"});
  // The same arguments apart from the flag: the automatic call is held back by AUTOMATICO 'N', and
  // the request that follows ignores it.
  ImprimirReceituario(100, true);
  EXPECT_FALSE(QFile::exists(saida));
  ImprimirReceituario(100, false);
  EXPECT_TRUE(QFile::exists(saida));
  // The next checks expect no file, so the one just printed must go.
  QFile::remove(saida);

  // Items that need no prescription: nothing, silently.
  Exec({"UPDATE TGFPRO SET RECEITUARIO = 'N'"});
  // An exception here would fail the test, so the silence is checked too.
  ImprimirReceituario(100, false);
  EXPECT_FALSE(QFile::exists(saida));

  // Prescription items without an ART.
  Exec({"UPDATE TGFPRO SET RECEITUARIO = 'S'", "DELETE FROM TGAARTS"});
  // Items that require a prescription but have no ART are an error, unlike the silent case above.
  EXPECT_EQ(dvtest::MensagemDe([] { ImprimirReceituario(100, false); }),
            QStringLiteral("Nenhum receituário foi encontrado para a nota 100"));
  EXPECT_FALSE(QFile::exists(saida));
}

// The path is written into the statement itself, so the fixture's modelo is not bound. The
// loader's message must reach the caller unchanged.
TEST_P(ReceituariosFinanceDocsE2E, ModeloAusenteParaNoCarregador) {
  Exec({"UPDATE TGFMON SET CAMINHO = '/nao/existe.txt'"});
  EXPECT_EQ(dvtest::MensagemDe([] { ImprimirReceituario(100, false); }),
            QStringLiteral("O arquivo de modelo \"/nao/existe.txt\" não existe!!!"));
}

// "<FONTE=TERMINAL>" on the template's first line: every document of the
// print goes through the terminal translation and none shows that line.
TEST_P(ReceituariosFinanceDocsE2E, FonteTerminalEmTodosOsDocumentos) {
  // modelo is replaced first because the Exec that follows binds its value to :CAMINHO.
  modelo = Modelo(QStringLiteral("terminal.txt"),
                  {QStringLiteral("*** NORUX ***"), QStringLiteral("<FONTE=TERMINAL>"),
                   QStringLiteral("RECEITUÁRIO &recnuart &recseqart")});
  Exec({"UPDATE TGFMON SET CAMINHO = :CAMINHO"});
  ImprimirReceituario(100, false);
  QByteArray esperado;
  // ART 10/2 is expected although its only item is gone from the note: the document prints from
  // the ART itself. The accented letter is given as its single Latin-1 byte, the form in which the
  // text enters the translation.
  for (const char* art : {"10 1", "10 2", "11 1"})
    esperado += TfrmFuncoesImpressao::TraduzTerminal(QByteArray("RECEITU\xC1RIO ") + art + "\r\n");
  // The bytes are compared undecoded, since translated text is no longer Latin-1.
  EXPECT_EQ(ReceituariosLe(saida), esperado);
  // ImprimirReceituario takes no printing object, so finding the flag on imp shows that it works
  // on the same one as the tests.
  EXPECT_TRUE(imp->FonteTerminal);
}

// Tests written with TEST_P run only for a suite that has been instantiated with parameters, so
// the fixture has to be named here.
DV_DB_TEST_SUITE(ReceituariosFinanceDocsE2E);
