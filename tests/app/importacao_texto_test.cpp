// The delimited and fixed-width imports driven through their handlers:
// mapping, checks, periodic commits, the log, the renamed file, failures.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QProgressBar>
#include <QBrush>
#include <QSpinBox>

#include "tests/support/Fixtures.h"
#include "app/frmImpArqDelim.h"
#include "app/frmImpArqPosic.h"
#include "app/frmInforma.h"
#include "platform/db/Query.h"
#include "base/DmTSI.h"
#include "platform/os/IniFile.h"
#include "tests/app/ImportacaoTest.h"

namespace {

// A fixture file copied into the test's folder (an import renames it).
QString CopiaFixture(const QTemporaryDir& pasta, const QString& nome) {
  // The remove matters because QFile::copy refuses to overwrite an existing target. Its result is
  // ignored, since usually there is nothing to delete. The copy is checked with EXPECT because
  // gtest's ASSERT macros return void and cannot be used in a function that returns a value.
  const QString destino = pasta.filePath(nome);
  QFile::remove(destino);
  EXPECT_TRUE(QFile::copy((dvtest::PastaFixtures() + QStringLiteral("/text/")) + nome, destino));
  return destino;
}

// Builds on the shared import fixture and adds the test table. Tests get a ready dialog from
// Dialogo and then call its handlers directly, so no event loop or real click is involved.
class ImportacaoDelimitadaTest : public ImportacaoTest {
 protected:
  void SetUp() override {
    ImportacaoTest::SetUp();
    CriaTabelaTeste();
  }
  // A dialog for the file and table, shown (mapping loaded), with the
  // usual mapping of the test table: 1 key, 2 name, 3 value, 4 date.
  std::unique_ptr<TfrmImpArqDelim> Dialogo(const QString& arquivo, const QString& tabela = QStringLiteral("TSTIMP"),
                                           const QString& delimitador = QStringLiteral(";"), bool mapeia = true) {
    // The source, table and delimiter must be set before FormShow, which builds the title and the
    // mapping rows for that table. With mapeia false the rows stay as FormShow left them, which
    // suits tests on other tables or on the untouched mapping.
    auto d = std::make_unique<TfrmImpArqDelim>();
    d->ArquivoOrigem = arquivo;
    d->TabelaDestino = tabela;
    d->Delimitador = delimitador;
    d->FormShow();
    if (mapeia) {
      Mapeia(*d, "CODIGO", "POSICAO", 1);
      Mapeia(*d, "NOME", "POSICAO", 2);
      Mapeia(*d, "VALOR", "POSICAO", 3);
      Mapeia(*d, "DATA", "POSICAO", 4);
    }
    return d;
  }
  // Builds n rows; row 7 is "7;NOME 7;7,50;15/03/2024". Row number ruim gets "abc" in the decimal
  // field instead, so that its VALOR cannot be converted. The default 0 matches no row, because
  // counting starts at 1.
  static QStringList Linhas(int n, int ruim = 0) {
    QStringList l;
    // The first arg fills both %1 markers with the row number; the second then fills %2 with the
    // value text.
    for (int i = 1; i <= n; ++i)
      l << QStringLiteral("%1;NOME %1;%2;15/03/2024").arg(i).arg(i == ruim ? QStringLiteral("abc") : QStringLiteral("%1,50").arg(i));
    return l;
  }
};
DV_DB_TEST_SUITE(ImportacaoDelimitadaTest);

// Checks what FormShow alone produces, hence no mapping: one row per column in table order, with
// position 0 meaning no source chosen yet.
TEST_P(ImportacaoDelimitadaTest, MappingTableComesFromTheCatalogue) {
  auto d = Dialogo(Arquivo("a.csv", {"1;A"}), "TSTIMP", ";", false);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Importar por Arquivo Delimitado - TSTIMP"));
  // FormShow also leaves the name of the key column in the shared lodvar object, outside the
  // dialog.
  EXPECT_EQ(lodvar->ChavePrimaria, QStringLiteral("CODIGO"));
  QStringList linhas;
  for (d->rxmDados->First(); !d->rxmDados->Eof(); d->rxmDados->Next()) {
    auto t = [&](const char* c) { return d->rxmDados->FieldByName(c).AsString(); };
    // Each row becomes COLUNA|TIPO|PODE_NULO|VALOR_PADRAO|POSICAO, so one list comparison covers
    // both content and order. The default of ATIVO still carries its SQL quotes here; they go away
    // when a row is imported.
    linhas << QStringList{t("COLUNA"), t("TIPO"), t("PODE_NULO"), t("VALOR_PADRAO"), t("POSICAO")}.join('|');
  }
  EXPECT_EQ(linhas, (QStringList{"CODIGO|NUMERICO|NÃO||0", "NOME|CARACTER|NÃO||0", "VALOR|DECIMAL|SIM||0",
                                 "DATA|DATA|SIM||0", "CODPROD|NUMERICO|SIM||0", "ATIVO|CARACTER|NÃO|'S'|0"}));
  d->rxmDados->Locate("COLUNA", {"NOME"});
  EXPECT_EQ(d->rxmDados->FieldByName("TAMANHO").AsInteger(), 40);
  // What comes from the catalogue is locked in the grid, while the position is for the user to
  // fill in.
  EXPECT_TRUE(d->rxmDados->FieldByName("COLUNA").ReadOnly);
  EXPECT_FALSE(d->rxmDados->FieldByName("POSICAO").ReadOnly);
}

TEST_P(ImportacaoDelimitadaTest, LongColumnNamesAndDefaultsAreNotCut) {
  // The default has 23 characters for a column of 10, and the column name is long too, so a cut in
  // either the mapping table or the import would show up.
  dm->dba.ExecSQL(QStringLiteral("CREATE TABLE TSTLONGO (CODIGO INTEGER NOT NULL, "
                                 "OBSERVACAO_MUITO_LONGA_DO_CLIENTE VARCHAR(10) DEFAULT 'PADRAO MUITO LONGO AQUI' NOT NULL, "
                                 "PRIMARY KEY (CODIGO))"));
  // The table was created behind the catalogue's back, so its stored knowledge is dropped before
  // the dialog looks the table up.
  dm->dba.Catalog().Invalidate();
  auto d = Dialogo(Arquivo("longo.csv", {"7"}), "TSTLONGO", ";", false);
  // Only the key gets a source. The required text column must therefore be filled from its
  // default.
  Mapeia(*d, "CODIGO", "POSICAO", 1);
  // An ASSERT, because the next check reads the current row and would look at another column if
  // the Locate failed.
  ASSERT_TRUE(d->rxmDados->Locate("COLUNA", {"OBSERVACAO_MUITO_LONGA_DO_CLIENTE"}));
  EXPECT_EQ(d->rxmDados->FieldByName("VALOR_PADRAO").AsString(), QStringLiteral("'PADRAO MUITO LONGO AQUI'"));
  d->btnOKClick();
  // The default loses only its quotes, and the column cuts it to its size.
  EXPECT_EQ(dm->dba.SelectValue("SELECT OBSERVACAO_MUITO_LONGA_DO_CLIENTE FROM TSTLONGO").toString(),
            QStringLiteral("PADRAO MUI"));
}

TEST_P(ImportacaoDelimitadaTest, PeriodicCommitsLogAndRename) {
  // With 450 rows and an interval of 200, commits fall after rows 200 and 400; the last 50 rows go
  // in with the closing commit.
  const QString arquivo = Arquivo("clientes.csv", Linhas(450));
  auto d = Dialogo(arquivo);
  d->spiLinhasCommit->setValue(200);
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 450);
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOME FROM TSTIMP WHERE CODIGO = 450").toString(), QStringLiteral("NOME 450"));
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VALOR FROM TSTIMP WHERE CODIGO = 7").toDouble(), 7.5);
  // ATIVO has no source in the usual mapping, so its value is the column default 'S' without the
  // quotes.
  EXPECT_EQ(dm->dba.SelectValue("SELECT ATIVO FROM TSTIMP WHERE CODIGO = 7").toString(), QStringLiteral("S"));
  // The whole log is compared, which also proves that the closing commit of rows 401 to 450 writes
  // no "Gravado" line of its own.
  EXPECT_EQ(Log(), (QStringList{"*** Iniciando Importação Via TXT Delimitado da Tabela TSTIMP ***",
                                "Gravado no banco de dados até a linha [200]",
                                "Gravado no banco de dados até a linha [400]",
                                "Arquivo importado e renomeado de clientes.csv para $clientes.csv",
                                "*** Finalizando Importação Via TXT Delimitado da Tabela TSTIMP. ***"}));
  EXPECT_FALSE(QFile::exists(arquivo));
  EXPECT_TRUE(QFile::exists(pasta.filePath("$clientes.csv")));
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso."));
  // An import must not leave a transaction open on the shared connection, whether it ends well or
  // badly; the failure tests check the same.
  EXPECT_FALSE(dm->dba.InTransaction());
}

// The interval is left untouched, so there are no periodic commits and no progress lines in the
// log.
TEST_P(ImportacaoDelimitadaTest, LargeFileInOneTransaction) {
  auto d = Dialogo(Arquivo("grande.csv", Linhas(2500)));
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 2500);
  // The sum of 1 to 2500 is 3126250. It catches wrong codes that a correct row count would hide.
  EXPECT_EQ(Conta("SELECT SUM(CODIGO) FROM TSTIMP"), 2500LL * 2501 / 2);
  EXPECT_EQ(Log().filter(QStringLiteral("Gravado no banco")).size(), 0);
}

TEST_P(ImportacaoDelimitadaTest, FailureWithPeriodicCommitsKeepsTheCommittedBatches) {
  // The last row is the bad one. Rows 1 to 400 are already committed by then, and the 49 good rows
  // after them are undone with it.
  const QString arquivo = Arquivo("ruim.csv", Linhas(450, 450));
  auto d = Dialogo(arquivo);
  d->spiLinhasCommit->setValue(200);
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 400);
  const QStringList log = Log();
  // The five lines are start, commit at 200, commit at 400, error and end, so the error sits at
  // index 3. The ASSERT keeps a shorter log from being indexed out of range.
  ASSERT_EQ(log.size(), 5);
  EXPECT_EQ(log[3], QStringLiteral("Erro importando linha: 450. ** Posição: 3, O valor abc da Posição não é do tipo "
                                   "Decimal. - VALOR"));
  // The reader's message was shown; the log opens without a question.
  EXPECT_TRUE(Mensagens().contains(QStringLiteral("Posição: 3, O valor abc da Posição não é do tipo Decimal.")));
  EXPECT_FALSE(Mensagens().contains(QStringLiteral("A Importação não foi finalizada. Deseja abrir o arquivo de log ?")));
  // With periodic commits on, a failed import opens the log straight away. Without them the user
  // is asked first, as the next test shows.
  EXPECT_EQ(script.script.openedDocuments, QStringList{ArqLog});
  EXPECT_TRUE(QFile::exists(arquivo));  // not renamed
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Same file as in the previous test but a single transaction: the 449 good rows before the bad one
// are undone as well.
TEST_P(ImportacaoDelimitadaTest, FailureWithoutPeriodicCommitsKeepsNothingAndAsks) {
  const QString arquivo = Arquivo("ruim.csv", Linhas(450, 450));
  auto d = Dialogo(arquivo);
  script.script.Push(ui::mrNo);  // the reader's message box takes no answer; the question does
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 0);
  EXPECT_EQ(Mensagens().last(), QStringLiteral("A Importação não foi finalizada. Deseja abrir o arquivo de log ?"));
  EXPECT_TRUE(script.script.openedDocuments.isEmpty());
  // A second import in the same dialog counts its lines from 1 again.
  Arquivo("ruim.csv", {"1;A;1;01/01/2024", ";;;"});
  // The answer must be queued before the import runs, since the question comes up inside
  // btnOKClick.
  script.script.Push(ui::mrYes);
  d->btnOKClick();
  // A trailing delimiter adds no field, so ";;;" gives three empty fields with indexes 0 to 2.
  // Key, name and value get through with empty text; DATA is at position 4, index 3, which is out
  // of range.
  EXPECT_TRUE(Log().contains(QStringLiteral("Erro importando linha: 2. ** Índice da lista fora dos limites (3) - DATA")))
      << Log().join('\n').toStdString();
  EXPECT_EQ(script.script.openedDocuments, QStringList{ArqLog});
  // The valid first line of the second file is undone together with the failing one.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 0);
}

TEST_P(ImportacaoDelimitadaTest, CommitIntervalBelow200IsRefusedBeforeReading) {
  auto d = Dialogo(Arquivo("a.csv", Linhas(3)));
  // Covers both ends of the refused range, 1 and 199, and a value in between. Zero is allowed and
  // means one commit at the end.
  for (int n : {150, 1, 199}) {
    d->spiLinhasCommit->setValue(n);
    try {
      d->btnOKClick();
      // Reached only when the handler did not throw; the number tells which interval slipped
      // through.
      FAIL() << n;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Valor mínimo é de 200 linhas por commit ou ZERO para gravar apenas ao final."));
    }
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 0);
  // The interval is checked after the start line is logged, and the exception leaves before a
  // closing line: three attempts, three lines.
  EXPECT_EQ(Log().size(), 3);  // only the start lines
}

TEST_P(ImportacaoDelimitadaTest, KeyLeftZeroOrEmptyTakesTheNextCode) {
  // Code 1 is taken beforehand, so a generated code has to be greater than 1 to avoid a key clash.
  dm->dba.ExecSQL("INSERT INTO TSTIMP (CODIGO, NOME) VALUES (1, 'JA EXISTE')");
  auto d = Dialogo(Arquivo("a.csv", {"0;ZERO;1;01/01/2024", ";VAZIO;1;01/01/2024", "50;CINQUENTA;1;01/01/2024"}));
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 4);
  EXPECT_EQ(Conta("SELECT CODIGO FROM TSTIMP WHERE NOME = 'CINQUENTA'"), 50);
  const qint64 zero = Conta("SELECT CODIGO FROM TSTIMP WHERE NOME = 'ZERO'");
  const qint64 vazio = Conta("SELECT CODIGO FROM TSTIMP WHERE NOME = 'VAZIO'");
  EXPECT_GT(zero, 1);
  EXPECT_GT(vazio, 1);
  EXPECT_NE(zero, vazio);
  // The codes came from the table's counter.
  EXPECT_EQ(Conta("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TSTIMP'"), std::max(zero, vazio));
}

// The counter rule also holds for a real table with its own key column: a code in the file is
// kept, an empty one is generated.
TEST_P(ImportacaoDelimitadaTest, PartnerKeyFromTheFirstFieldOrFromTheCounter) {
  auto d = Dialogo(Arquivo("par.csv", {"77;MARIA", ";JOSE"}), "TGFPAR", ";", false);
  Mapeia(*d, "CODPARC", "POSICAO", 1);
  Mapeia(*d, "NOMEPARC", "POSICAO", 2);
  d->btnOKClick();
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 77").toString(), QStringLiteral("MARIA"));
  EXPECT_GT(Conta("SELECT CODPARC FROM TGFPAR WHERE NOMEPARC = 'JOSE'"), 0);
}

// City, district and street arrive as text, with the city written as "NAME#STATE", and are stored
// as codes of their own tables. Rows 1 and 3 spell the same address differently; row 2 leaves it
// blank.
TEST_P(ImportacaoDelimitadaTest, AddressTextsBecomeCodes) {
  auto d = Dialogo(Arquivo("par.csv", {"1;ANA;CAMPINAS#SP;CENTRO;RUA DAS FLORES N. 10", "2;BETO;  ;;S/N",
                                       "3;CAIO;campinas # sp;centro;R. DAS FLORES, 99"}),
                   "TGFPAR", ";", false);
  Mapeia(*d, "CODPARC", "POSICAO", 1);
  Mapeia(*d, "NOMEPARC", "POSICAO", 2);
  Mapeia(*d, "CODCID", "POSICAO", 3);
  Mapeia(*d, "CODBAI", "POSICAO", 4);
  Mapeia(*d, "CODEND", "POSICAO", 5);
  d->btnOKClick();
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
  auto valor = [&](const char* coluna, int codparc) {
    return dm->dba.SelectValue(QStringLiteral("SELECT %1 FROM TGFPAR WHERE CODPARC = %2").arg(coluna).arg(codparc));
  };
  // Letter case, blanks around "#", "RUA" against "R." and different house numbers must not create
  // second entries, so both rows share one code for each of the three parts.
  EXPECT_EQ(valor("CODEND", 1), valor("CODEND", 3));
  EXPECT_EQ(valor("CODBAI", 1), valor("CODBAI", 3));
  EXPECT_EQ(valor("CODCID", 1), valor("CODCID", 3));
  // The street name is stored without its type and number: "RUA DAS FLORES N. 10" becomes "DAS
  // FLORES".
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOMEEND FROM TSIEND").toString(), QStringLiteral("DAS FLORES"));
  // Reads the city back through the code stored in row 1, which proves that the code points to the
  // right entry and that "#SP" is not part of the name.
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOMECID FROM TSICID WHERE CODCID = :C", {{"C", {valor("CODCID", 1), db::FieldType::Integer}}})
                .toString(),
            QStringLiteral("CAMPINAS"));
  // Empty texts: no street, no district (0), no city (null).
  EXPECT_EQ(valor("CODEND", 2).toLongLong(), 0);
  EXPECT_EQ(valor("CODBAI", 2).toLongLong(), 0);
  EXPECT_TRUE(valor("CODCID", 2).isNull());
  // An unknown state fails the row; nothing of the file stays.
  Arquivo("par2.csv", {"4;DORA;CIDADE#ZZ"});
  auto e = Dialogo(pasta.filePath("par2.csv"), "TGFPAR", ";", false);
  Mapeia(*e, "CODPARC", "POSICAO", 1);
  Mapeia(*e, "NOMEPARC", "POSICAO", 2);
  Mapeia(*e, "CODCID", "POSICAO", 3);
  // Answers the question about opening the log, which follows a failure without periodic commits.
  script.script.Push(ui::mrNo);
  e->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = 4"), 0);
  EXPECT_TRUE(Log().contains(QStringLiteral("Erro importando linha: 1. ** UF ZZ não cadastrada (cidade CIDADE). - CODCID")))
      << Log().join('\n').toStdString();
}

TEST_P(ImportacaoDelimitadaTest, MissingFileIsShownAfterTheClosingLine) {
  auto d = Dialogo(Arquivo("some.csv", {"1;A"}));
  // The file disappears after the dialog is prepared, so the failure happens inside btnOKClick.
  QFile::remove(pasta.filePath("some.csv"));
  // The exception leaves the handler, yet the closing line is still written to the log before the
  // caller sees it.
  EXPECT_THROW(d->btnOKClick(), Exception);
  EXPECT_EQ(Log(), (QStringList{"*** Iniciando Importação Via TXT Delimitado da Tabela TSTIMP ***",
                                "*** Finalizando Importação Via TXT Delimitado da Tabela TSTIMP. ***"}));
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(ImportacaoDelimitadaTest, PartnersFileInTheWindowsCodePage) {
  // The import renames its source, so it works on a copy and the fixture stays in place for other
  // tests.
  auto d = Dialogo(CopiaFixture(pasta, "parceiros.csv"), "TGFPAR", ";", false);
  Mapeia(*d, "CODPARC", "POSICAO", 1);
  Mapeia(*d, "NOMEPARC", "POSICAO", 2);
  Mapeia(*d, "CGC_CPF", "POSICAO", 3);
  Mapeia(*d, "CODCID", "POSICAO", 4);
  Mapeia(*d, "LIMCRED", "POSICAO", 5);
  // The fixed 'S' marks the imported partners, so the counts below can pick them out.
  Mapeia(*d, "CLIENTE", "FIXO", "S");
  d->btnOKClick();
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR WHERE CLIENTE = 'S'"), 5);
  // Accented letters come out right only if the bytes are decoded with the file's code page. The
  // apostrophe in this name must also reach the table unchanged.
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 1002").toString(),
            QStringLiteral("MARIA D'ÁVILA"));
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 1003").toString(),
            QStringLiteral("AÇOUGUE SÃO JOÃO LTDA"));
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT LIMCRED FROM TGFPAR WHERE CODPARC = 1002").toDouble(), 2500.5);
  // Five partners but four different cities. COUNT(DISTINCT) leaves nulls out of the count.
  EXPECT_EQ(Conta("SELECT COUNT(DISTINCT CODCID) FROM TGFPAR WHERE CLIENTE = 'S'"), 4);
  EXPECT_GT(Conta("SELECT CODPARC FROM TGFPAR WHERE NOMEPARC = 'CLIENTE SEM CÓDIGO'"), 0);
}

TEST_P(ImportacaoDelimitadaTest, ValuesAsTheyCome) {
  // Row 1 has a leap day, which must be accepted as a real date. Row 2 has blanks around the name,
  // an empty value and a date with a time after it.
  auto d = Dialogo(Arquivo("a.csv", {"1;O'BRIEN;12,50;29/02/2024;-1", "2;  D'AGUA  ;;01/03/2024 10:30:00;8"}));
  Mapeia(*d, "CODPROD", "POSICAO", 5);
  d->btnOKClick();
  // Apostrophes are stored; the text is trimmed; 12,50 is 12.5; -1 is null.
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOME FROM TSTIMP WHERE CODIGO = 1").toString(), QStringLiteral("O'BRIEN"));
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOME FROM TSTIMP WHERE CODIGO = 2").toString(), QStringLiteral("D'AGUA"));
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VALOR FROM TSTIMP WHERE CODIGO = 1").toDouble(), 12.5);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VALOR FROM TSTIMP WHERE CODIGO = 2").toDouble(), 0);
  EXPECT_EQ(dm->dba.SelectValue("SELECT DATA FROM TSTIMP WHERE CODIGO = 1").toDate(), QDate(2024, 2, 29));
  EXPECT_TRUE(dm->dba.SelectValue("SELECT CODPROD FROM TSTIMP WHERE CODIGO = 1").isNull());
  EXPECT_EQ(Conta("SELECT CODPROD FROM TSTIMP WHERE CODIGO = 2"), 8);
}

TEST_P(ImportacaoDelimitadaTest, FixedValuesFormulasAndTranslations) {
  // Stores what to do with a value the translation does not list: use DESCONHECIDO. The section is
  // the table name plus "Cvs", the entry is the column, and it must exist before the import runs.
  os::IniFile(ArqDePara).WriteString("TSTIMPCvs", "NOME", "2|DESCONHECIDO|");
  auto d = Dialogo(Arquivo("a.csv", {"1;A;1;01/01/2024;x", "2;B;1;01/01/2024;y", "3;Z;1;01/01/2024;w"}), "TSTIMP", ";", false);
  Mapeia(*d, "CODIGO", "POSICAO", 1);
  Mapeia(*d, "NOME", "POSICAO", 2);
  // The list has the form "from>to;from>to" and applies to the text read from position 2: A
  // becomes Alfa, while Z is not listed and takes the stored replacement.
  Mapeia(*d, "NOME", "DE_PARA", "A>Alfa;B>Beta");
  // A formula may use another column of the row, whatever the letter case: for code 2 it gives 2 *
  // 1.5 = 3.0, not the 1 found in the file.
  Mapeia(*d, "VALOR", "FORMULA", "codigo * 1.5");
  Mapeia(*d, "DATA", "FIXO", "25/12/2023");
  Mapeia(*d, "CODPROD", "FIXO", "9");
  // The quotes make it a text constant. The result n also shows that a formula takes precedence
  // over the column default 'S'.
  Mapeia(*d, "ATIVO", "FORMULA", "'n'");
  d->btnOKClick();
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOME FROM TSTIMP WHERE CODIGO = 1").toString(), QStringLiteral("Alfa"));
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOME FROM TSTIMP WHERE CODIGO = 3").toString(), QStringLiteral("DESCONHECIDO"));
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VALOR FROM TSTIMP WHERE CODIGO = 2").toDouble(), 3.0);
  EXPECT_EQ(dm->dba.SelectValue("SELECT DATA FROM TSTIMP WHERE CODIGO = 2").toDate(), QDate(2023, 12, 25));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP WHERE CODPROD = 9"), 3);
  EXPECT_EQ(dm->dba.SelectValue("SELECT ATIVO FROM TSTIMP WHERE CODIGO = 1").toString(), QStringLiteral("n"));
}

TEST_P(ImportacaoDelimitadaTest, RefusedTranslationFailsTheLine) {
  // Text column, no behaviour stored: the unforeseen value is refused.
  auto d = Dialogo(Arquivo("a.csv", {"1;A;1;01/01/2024", "2;Q;1;01/01/2024"}));
  Mapeia(*d, "NOME", "DE_PARA", "A>Alfa");
  script.script.Push(ui::mrNo);
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 0);
  EXPECT_TRUE(Log().contains(QStringLiteral(
      "Erro importando linha: 2. ** Verifique se as configurações do \"De Para\" condizem com os dados existentes na "
      "planilha e se dado retornado é o esperado pelo campo de destino. - NOME")))
      << Log().join('\n').toStdString();
}

TEST_P(ImportacaoDelimitadaTest, EmptyLineAndShortLineFailTheImport) {
  // The blank line in the middle is neither skipped nor taken as the end of the file. It splits
  // into no fields at all, so the first mapped column, the key, already fails; an empty field in
  // front of a delimiter would have received a code instead.
  const QString arquivo = Arquivo("a.csv", {"1;A;1;01/01/2024", "", "3;C;1;01/01/2024"});
  auto d = Dialogo(arquivo);
  script.script.Push(ui::mrNo);
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 0);
  const QStringList log = Log();
  ASSERT_GE(log.size(), 3);
  // Only the line number and the column at the end are fixed here; the reason between them is left
  // open.
  EXPECT_TRUE(log[1].startsWith(QStringLiteral("Erro importando linha: 2. ** "))) << log[1].toStdString();
  EXPECT_TRUE(log[1].endsWith(QStringLiteral(" - CODIGO"))) << log[1].toStdString();
}

TEST_P(ImportacaoDelimitadaTest, WholeDelimiterSplitsAndEmptyFieldsStay) {
  EXPECT_EQ(TfrmImpArqDelim::SeparaCampos("a;;b", ";"), (QStringList{"a", "", "b"}));
  // The delimiter is matched as a whole: the four colons between b and c are two delimiters with
  // one empty field between them.
  EXPECT_EQ(TfrmImpArqDelim::SeparaCampos("a::b::::c", "::"), (QStringList{"a", "b", "", "c"}));
  // Blanks at the start of the line are dropped, those inside it stay with their field, and the
  // final delimiter does not open another field.
  EXPECT_EQ(TfrmImpArqDelim::SeparaCampos("  a; b ;", ";"), (QStringList{"a", " b "}));
  EXPECT_EQ(TfrmImpArqDelim::SeparaCampos("", ";"), QStringList());
  auto d = Dialogo(Arquivo("a.txt", {"5::NOME::3,25::02/01/2024"}), "TSTIMP", "::");
  d->btnOKClick();
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOME FROM TSTIMP WHERE CODIGO = 5").toString(), QStringLiteral("NOME"));
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VALOR FROM TSTIMP WHERE CODIGO = 5").toDouble(), 3.25);
}

TEST_P(ImportacaoDelimitadaTest, DetailedLogOneLinePerMappedColumn) {
  auto d = Dialogo(Arquivo("a.csv", {"1;A;2,5;01/01/2024"}));
  d->chkLogDetalhado->setChecked(true);
  d->btnOKClick();
  const QStringList log = Log();
  EXPECT_TRUE(log.contains(QStringLiteral("Gravado Linha: 1. ** coluna: NOME / Posição: 2 - conteúdo: [A]")));
  // Position 0 in the log shows that the value did not come from the file but from the column
  // default.
  EXPECT_TRUE(log.contains(QStringLiteral("Gravado Linha: 1. ** coluna: ATIVO / Posição: 0 - conteúdo: [S]")));
  // CODPROD has no source and may be null: skipped, no line.
  EXPECT_EQ(log.filter(QStringLiteral("Gravado Linha")).size(), 5);
}

TEST_P(ImportacaoDelimitadaTest, RenameFailureIsReportedNotSuccess) {
  const QString arquivo = Arquivo("dup.csv", {"1;A;1;01/01/2024"});
  // Occupies the target name in advance, so the rename after the import has to fail.
  Arquivo("$dup.csv", {"antigo"});
  auto d = Dialogo(arquivo);
  d->btnOKClick();
  // The rows are committed before the rename is tried, so a failed rename changes the messages but
  // not the data.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 1);  // committed
  EXPECT_TRUE(QFile::exists(arquivo));
  EXPECT_TRUE(Log().contains(QStringLiteral("Arquivo importado, mas não foi possível renomeá-lo de dup.csv para $dup.csv.")));
  EXPECT_FALSE(Mensagens().contains(QStringLiteral("Importação concluída com sucesso.")));
  EXPECT_TRUE(Mensagens().last().contains(QStringLiteral("manteve o nome")));
}

TEST_P(ImportacaoDelimitadaTest, MappingCheckAndPreConfiguration) {
  auto d = Dialogo(Arquivo("a.csv", {"1;A"}), "TSTIMP", ";", false);
  // A required column without position, default or fixed value; a formula
  // does not count; the key is exempt.
  Mapeia(*d, "NOME", "FORMULA", "'X'");
  try {
    // NOME is required and has only a formula. The key also lacks a position but is not reported.
    d->btnGravarClick();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Deve-se Informar a Posição Inicial para o campo NOME"));
  }
  EXPECT_FALSE(QFile::exists(ArqPreConfig));
  // The formula is cleared first, so the stored line below holds nothing but the position.
  Mapeia(*d, "NOME", "FORMULA", "");
  Mapeia(*d, "NOME", "POSICAO", 3);
  d->btnGravarClick();
  os::IniFile ini(ArqPreConfig);
  // The second piece is the position. Columns without a source are saved as well, with 0, which
  // gives six entries for the six columns.
  EXPECT_EQ(ini.ReadString("TSTIMPCvs", "NOME", "?"), QStringLiteral("|3|||"));
  EXPECT_EQ(ini.ReadString("TSTIMPCvs", "CODIGO", "?"), QStringLiteral("|0|||"));
  EXPECT_EQ(ini.ReadSection("TSTIMPCvs").size(), 6);
  // Offered at the next show and loaded: the whole row comes back.
  script.script.Push(ui::mrYes);
  // The answer is queued first because FormShow asks the question. The source file differs: what
  // is saved belongs to the table and the kind of import, not to the file.
  auto outro = Dialogo(Arquivo("b.csv", {"1"}), "TSTIMP", ";", false);
  outro->rxmDados->Locate("COLUNA", {"NOME"});
  EXPECT_EQ(outro->rxmDados->FieldByName("POSICAO").AsInteger(), 3);
}

TEST_P(ImportacaoDelimitadaTest, ClosingOffersToSaveAChangedMapping) {
  auto d = Dialogo(Arquivo("a.csv", {"1"}), "TSTIMP", ";", false);
  EXPECT_TRUE(d->FormCloseQuery());  // nothing changed: no question
  EXPECT_TRUE(Mensagens().isEmpty());
  Mapeia(*d, "CODIGO", "POSICAO", 1);
  // Yes means save and close, but NOME still has no source, so the save is refused and closing
  // with it; the edited mapping is not lost.
  script.script.Push(ui::mrYes);
  EXPECT_FALSE(d->FormCloseQuery());  // the save's check fails: the dialog stays
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Deve-se Informar a Posição Inicial para o campo NOME"));
  Mapeia(*d, "NOME", "POSICAO", 2);
  script.script.Push(ui::mrYes);
  EXPECT_TRUE(d->FormCloseQuery());
  EXPECT_EQ(os::IniFile(ArqPreConfig).ReadString("TSTIMPCvs", "NOME", ""), QStringLiteral("|2|||"));
}

TEST_P(ImportacaoDelimitadaTest, GridSortingAndKeyRow) {
  auto d = Dialogo(Arquivo("a.csv", {"1"}), "TSTIMP", ";", false);
  // Sorting by name brings ATIVO to the top; in table order the first row would be CODIGO.
  d->griDadosTitleButtonClick("COLUNA");
  d->rxmDados->First();
  EXPECT_EQ(d->rxmDados->FieldByName("COLUNA").AsString(), QStringLiteral("ATIVO"));
  const db::Field& coluna = d->rxmDados->FieldByName("COLUNA");
  // The key row has moved with the sort, so its row number is searched for instead of assumed. The
  // -1 would mean that the key is missing from the grid.
  const int linhaChave = [&] {
    for (int r = 0; r < d->rxmDados->RecordCount(); ++r)
      if (d->rxmDados->ValueAt(r, coluna.Index()).toString() == "CODIGO") return r;
    return -1;
  }();
  EXPECT_EQ(d->griDadosCalcCellColors(coluna, linhaChave, Qt::ForegroundRole), QVariant(QBrush(Qt::red)));
  // Any row other than the key will do, so row 1 is taken if the key is at 0. An invalid variant
  // leaves the colour to the view.
  EXPECT_FALSE(d->griDadosCalcCellColors(coluna, linhaChave == 0 ? 1 : 0, Qt::ForegroundRole).isValid());
  EXPECT_TRUE(d->griDadosCalcCellColors(coluna, 0, Qt::BackgroundRole).isValid());
  EXPECT_FALSE(d->griDadosCalcCellColors(d->rxmDados->FieldByName("FIXO"), 0, Qt::BackgroundRole).isValid());
}

TEST_P(ImportacaoDelimitadaTest, TranslationEditedFromTheCellIsStoredAndSaved) {
  auto d = Dialogo(Arquivo("a.csv", {"1"}));
  // While this object lives, its function runs in place of a modal dialog. It plays the user by
  // adding one pair to the translation table, and must be set up before the handler is called.
  app::ExecutorModalTemporario executor([&](QDialog&) {
    d->memDePara->Append();
    d->memDePara->FieldByName("ORIGEM").SetAsString("S");
    d->memDePara->FieldByName("DESTINO").SetAsString("SIM");
    d->memDePara->Post();
    // Cancel is returned, yet the pair is stored: the edit counts however the window is closed.
    return static_cast<int>(ui::mrCancel);
  });
  // The handler works on the current row, so the cursor has to be on NOME first.
  d->rxmDados->Locate("COLUNA", {"NOME"});
  d->cboDlgDeParaCustomDlg();
  EXPECT_EQ(d->rxmDados->FieldByName("DE_PARA").AsString(), QStringLiteral("S>SIM"));
  // The translation is written to the settings at once, without the save button, next to the
  // position 2 already mapped.
  EXPECT_EQ(os::IniFile(ArqPreConfig).ReadString("TSTIMPCvs", "NOME", ""), QStringLiteral("|2||S>SIM|"));
}

TEST_P(ImportacaoDelimitadaTest, OnlyCatalogueTablesReachTheStatement) {
  auto d = std::make_unique<TfrmImpArqDelim>();
  // A table name cannot be a bound parameter and goes into the SQL text itself, so it must match a
  // catalogue entry first. Both a name with extra SQL and an unknown name end in an exception.
  EXPECT_THROW(d->PreparaInsercao("TSTIMP; DROP TABLE TSTIMP"), Exception);
  EXPECT_THROW(d->PreparaInsercao("NAOEXISTE"), Exception);
  d->PreparaInsercao("tstimp");
  // The lower-case name is accepted but appears as TSTIMP. The condition is false for every row,
  // so opening the query fetches no data.
  EXPECT_EQ(d->queInserir->SQL.join(' '), QStringLiteral("SELECT * FROM TSTIMP WHERE 1 <> 1"));
}

// ---- fixed-width ------------------------------------------------------------------------------------

class ImportacaoPosicionadaTest : public ImportacaoTest {
 protected:
  void SetUp() override {
    ImportacaoTest::SetUp();
    CriaTabelaTeste();
  }
  std::unique_ptr<TfrmImpArqPosic> Dialogo(const QString& arquivo) {
    // Like the delimited version but with no delimiter and no usual mapping; tests set their own
    // slices after FormShow.
    auto d = std::make_unique<TfrmImpArqPosic>();
    d->ArquivoOrigem = arquivo;
    d->TabelaDestino = "TSTIMP";
    d->FormShow();
    return d;
  }
  // Gives a column its slice of the line: a start counted from 1 and a length in characters.
  static void Fatia(TfrmImpArqPosic& d, const char* coluna, int inicio, int comprimento) {
    Mapeia(d, coluna, "POSICAO_INICIAL", inicio);
    Mapeia(d, coluna, "COMPRIMENTO", comprimento);
  }
};
DV_DB_TEST_SUITE(ImportacaoPosicionadaTest);

TEST_P(ImportacaoPosicionadaTest, SlicesOfTheLine) {
  // Starts count from 1, and 0 is treated as 1. A length past the end is cut to what is there, and
  // a start past the end (10 in a line of 9) gives an empty text.
  EXPECT_EQ(TfrmImpArqPosic::Fatia("000123ABC", 1, 6), QStringLiteral("000123"));
  EXPECT_EQ(TfrmImpArqPosic::Fatia("000123ABC", 0, 3), QStringLiteral("000"));
  EXPECT_EQ(TfrmImpArqPosic::Fatia("000123ABC", 7, 10), QStringLiteral("ABC"));
  EXPECT_EQ(TfrmImpArqPosic::Fatia("000123ABC", 10, 2), QString());
  auto d = Dialogo(Arquivo("a.txt", {"000123ABC"}));
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Importar por Arquivo TXT Posicionado - TSTIMP"));
  Fatia(*d, "CODIGO", 1, 6);
  // The same slice may feed two columns: as a number "000123" is stored as 123, as text it keeps
  // its zeros.
  Fatia(*d, "NOME", 1, 6);
  Fatia(*d, "CODPROD", 7, 3);  // letters: null, no message
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT CODIGO FROM TSTIMP"), 123);
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOME FROM TSTIMP").toString(), QStringLiteral("000123"));
  EXPECT_TRUE(dm->dba.SelectValue("SELECT CODPROD FROM TSTIMP").isNull());
  EXPECT_EQ(Log().first(), QStringLiteral("@@@ Iniciando Importação Via TXT Posicionado da Tabela TSTIMP @@@"));
  EXPECT_EQ(Log().last(), QStringLiteral("@@@ Finalizando Importação Via TXT Posicionado da Tabela TSTIMP. @@@"));
  EXPECT_TRUE(QFile::exists(pasta.filePath("$a.txt")));
  // The bar counted every byte of the file (line + CR LF).
  EXPECT_EQ(d->frmInforma->findChild<QProgressBar*>("Gauge")->value(), 11);
}

TEST_P(ImportacaoPosicionadaTest, FixtureFile) {
  auto d = Dialogo(CopiaFixture(pasta, "posicionado.txt"));
  Fatia(*d, "CODIGO", 1, 6);
  Fatia(*d, "NOME", 1, 9);
  d->btnOKClick();
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOME FROM TSTIMP WHERE CODIGO = 123").toString(), QStringLiteral("000123ABC"));
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOME FROM TSTIMP WHERE CODIGO = 124").toString(), QStringLiteral("000124DEF"));
  // The name slice covers the blank key part too, so finding 'GHI' shows that the text is trimmed.
  EXPECT_GT(Conta("SELECT CODIGO FROM TSTIMP WHERE NOME = 'GHI'"), 0);  // empty key slice: a new code
  EXPECT_TRUE(QFile::exists(pasta.filePath("$posicionado.txt")));
}

TEST_P(ImportacaoPosicionadaTest, KeyRulesOfTheFixedWidthDialog) {
  // An empty or non-numeric key slice is null and gets a code; 0 stays 0;
  // a fixed value on the key is used.
  auto d = Dialogo(Arquivo("a.txt", {"      PRIMEIRO", "000000SEGUNDO", "ABCDEFTERCEIRO"}));
  Fatia(*d, "CODIGO", 1, 6);
  Fatia(*d, "NOME", 7, 20);
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 3);
  // Here the two dialogs differ: the delimited import replaces a key of 0 with a new code, this
  // one stores it.
  EXPECT_EQ(Conta("SELECT CODIGO FROM TSTIMP WHERE NOME = 'SEGUNDO'"), 0);
  EXPECT_GT(Conta("SELECT CODIGO FROM TSTIMP WHERE NOME = 'PRIMEIRO'"), 0);
  EXPECT_GT(Conta("SELECT CODIGO FROM TSTIMP WHERE NOME = 'TERCEIRO'"), 0);

  auto f = Dialogo(Arquivo("b.txt", {"UM", "DOIS"}));
  Mapeia(*f, "CODIGO", "FIXO", "900");
  Fatia(*f, "NOME", 1, 10);
  script.script.Push(ui::mrNo);
  f->btnOKClick();  // the second row repeats the key
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP WHERE CODIGO = 900"), 0);
  // The check stops at the prefix, because what follows is the error text for the repeated key.
  EXPECT_TRUE(Log().filter("Erro importando linha: 2. @@ ").size() == 1) << Log().join('\n').toStdString();
}

TEST_P(ImportacaoPosicionadaTest, FixedBlanksAndDetailedLogOfEveryColumn) {
  // Characters 1 to 6 are "000007" and 7 to 10 are "1,5 ", with a blank at the end.
  auto d = Dialogo(Arquivo("a.txt", {"0000071,5 "}));
  Fatia(*d, "CODIGO", 1, 6);
  Fatia(*d, "NOME", 1, 6);
  Mapeia(*d, "NOME", "FIXO", "   ");    // blanks are a text value, before the slice
  Mapeia(*d, "VALOR", "FIXO", "  ");    // and no decimal value
  // The blank fixed value does not count for a decimal column, so this slice is used and "1,5 "
  // becomes 1.5.
  Fatia(*d, "VALOR", 7, 4);
  d->chkLogGeral->setChecked(true);
  d->btnOKClick();
  // The three blanks are stored as they are: a fixed text is not trimmed and takes precedence over
  // the slice "000007".
  EXPECT_EQ(dm->dba.SelectValue("SELECT NOME FROM TSTIMP WHERE CODIGO = 7").toString(), QStringLiteral("   "));
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VALOR FROM TSTIMP WHERE CODIGO = 7").toDouble(), 1.5);
  const QStringList log = Log();
  // All six columns are logged, CODPROD with empty content included, whereas the delimited import
  // writes no line for a column it skips.
  EXPECT_EQ(log.filter(QStringLiteral("Gravado Linha: 1. @@ coluna: ")).size(), 6);  // skipped ones too
  EXPECT_TRUE(log.contains(QStringLiteral("Gravado Linha: 1. @@ coluna: CODPROD - conteúdo: []")));
}

TEST_P(ImportacaoPosicionadaTest, FailureOnTheFirstLineAsksAndLeavesTheTable) {
  auto d = Dialogo(Arquivo("a.txt", {"000001XXXXXXXX"}));
  Fatia(*d, "CODIGO", 1, 6);
  Fatia(*d, "NOME", 7, 8);
  // The eight letters are fine for NOME but no date. Unlike letters in a numeric column, which
  // become null, they fail the line.
  Fatia(*d, "DATA", 7, 8);
  script.script.Push(ui::mrNo);
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 0);
  EXPECT_TRUE(Mensagens().contains(QStringLiteral("Coluna: 7, Tamanho: 8. O valor da coluna não é do tipo Data.")));
  EXPECT_TRUE(Log().contains(QStringLiteral(
      "Erro importando linha: 1. @@ Coluna: 7, Tamanho: 8. O valor da coluna não é do tipo Data. - DATA")));
  EXPECT_EQ(Mensagens().last(), QStringLiteral("A Importação não foi finalizada. Deseja abrir o arquivo de log ?"));
  // Pre-configuration of this dialog: five pieces.
  d->btnGravarClick();
  // The mapping survives the failed import and can still be saved. The length 8 follows the start
  // 7, and the "Txt" section keeps it apart from the delimited settings of the same table.
  EXPECT_EQ(os::IniFile(ArqPreConfig).ReadString("TSTIMPTxt", "DATA", ""), QStringLiteral("|7|8|||"));
}

}  // namespace
