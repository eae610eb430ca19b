// The spreadsheet import dialog driven through its handlers: the mapping by
// header, "PK", formulas, translations, grouping with decimal sums, periodic
// commits, the log and the renamed workbook, the checks, the value of every
// column type, and the pre-configuration.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include "tests/support/Fixtures.h"
#include "app/frmFormula.h"
#include "app/frmImpPlanilha.h"
#include "app/frmInforma.h"
#include "app/xls/XLSFile.h"
#include "base/DmTSI.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/IniFile.h"
#include "tests/app/ImportacaoTest.h"

namespace {

db::FieldType TipoDoCampo(xls::TSheetColumnType t) {
  switch (t) {
    case xls::TSheetColumnType::Integer: return db::FieldType::Integer;
    case xls::TSheetColumnType::Float: return db::FieldType::Float;
    case xls::TSheetColumnType::DateTime: return db::FieldType::DateTime;
    default: return db::FieldType::String;
  }
}

class ImportacaoPlanilhaTest : public ImportacaoTest {
 protected:
  // A fixture workbook copied into the test's folder (an import renames it).
  QString Copia(const QString& nome, const QString& destino = QString()) {
    const QString caminho = pasta.filePath(destino.isEmpty() ? nome : destino);
    QFile::remove(caminho);
    EXPECT_TRUE(QFile::copy((dvtest::PastaFixtures() + QStringLiteral("/planilha/")) + nome, caminho));
    QFile::setPermissions(caminho, QFile::ReadOwner | QFile::WriteOwner);
    return caminho;
  }
  // A dialog for the workbook, sheet and table, its Planilha fields made as
  // the main window makes them (when the headers allow), shown.
  std::unique_ptr<TfrmImpPlanilha> Dialogo(const QString& arquivo, int aba, const QString& tabela,
                                           bool campos = true) {
    auto d = std::make_unique<TfrmImpPlanilha>();
    d->ArquivoOrigem = arquivo;
    d->TabelaDestino = tabela;
    d->IndiceAba = aba;
    if (campos)
      for (const xls::TSheetColumn& c : xls::ReadSheetColumns(arquivo, aba))
        d->CriaCampoPlanilha(c.Name, TipoDoCampo(c.Type), c.Col);
    d->FormShow();
    return d;
  }
  static void Mapeia(TfrmImpPlanilha& d, const QString& coluna, const QString& campo, const QVariant& valor) {
    ASSERT_TRUE(d.rxmDados->Locate(QStringLiteral("COLUNA"), {coluna})) << coluna.toStdString();
    d.rxmDados->Edit();
    d.rxmDados->FieldByName(campo).SetValue(valor);
    d.rxmDados->Post();
  }
  // The partners workbook (sheet "Parceiros") mapped into TGFPAR.
  std::unique_ptr<TfrmImpPlanilha> Parceiros(const QString& arquivo) {
    auto d = Dialogo(arquivo, 1, QStringLiteral("TGFPAR"));
    Mapeia(*d, "CODPARC", "COLUNA_PLANILHA", "PK");
    Mapeia(*d, "NOMEPARC", "COLUNA_PLANILHA", "Nome");
    Mapeia(*d, "CGC_CPF", "COLUNA_PLANILHA", "cpf");  // headers are matched in any case
    return d;
  }
  // A table of our own with a column of every kind the sheet fills.
  void CriaTabelaPlanilha() {
    dm->dba.ExecSQL(QStringLiteral(
        "CREATE TABLE TSTPLA (CODIGO INTEGER NOT NULL, NOME VARCHAR(40) NOT NULL, INTEIRO INTEGER, "
        "VALOR DECIMAL(15,2), DATA DATE, TEXTO VARCHAR(30), LONGO VARCHAR(30), OUTRO VARCHAR(30), "
        "CODCID INTEGER, CODUF INTEGER, ATIVO CHAR(1) DEFAULT 'S' NOT NULL, PRIMARY KEY (CODIGO))"));
    dm->dba.Catalog().Invalidate();
  }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
};
DV_DB_TEST_SUITE(ImportacaoPlanilhaTest);

TEST_P(ImportacaoPlanilhaTest, PartnersWithPeriodicCommits) {
  // The counter stands at 100 and the codes 102 and 103 are taken: every
  // row asks the counter, which passes over codes in use.
  dm->dba.ExecSQL("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD, ULTNOTATALAO) VALUES ('TGFPAR', 1, 100, 999999999)");
  dm->dba.ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (102, 'JA EXISTE 102')");
  dm->dba.ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (103, 'JA EXISTE 103')");
  const QString arquivo = Copia("parceiros.xls");
  auto d = Parceiros(arquivo);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Importar Planilha - TGFPAR"));
  EXPECT_EQ(d->ColunasOrigem, (QStringList{"", "PK", "Nome", "CPF", "Tipo", "Limite", "Nascimento", "Código Antigo"}));
  EXPECT_EQ(d->TotalLinhas, 301);
  Mapeia(*d, "TIPPESSOA", "COLUNA_PLANILHA", "Tipo");
  Mapeia(*d, "TIPPESSOA", "DE_PARA", "Física>F;Jurídica>J");
  Mapeia(*d, "LIMCRED", "COLUNA_PLANILHA", "Limite");
  Mapeia(*d, "DTNASC", "COLUNA_PLANILHA", "Nascimento");
  Mapeia(*d, "CODANT", "COLUNA_PLANILHA", "Código Antigo");
  // A formula over the row being built and the sheet's row.
  Mapeia(*d, "RAZAOSOCIAL", "FORMULA", "NOMEPARC + ' / ' + Planilha.CPF");
  Mapeia(*d, "CLIENTE", "FIXO", "S");
  d->spiLinhasCommit->setValue(200);
  d->btnOKClick();

  EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR WHERE CLIENTE = 'S'"), 300);
  EXPECT_EQ(Conta("SELECT COUNT(DISTINCT CODPARC) FROM TGFPAR"), 302);
  EXPECT_EQ(Conta("SELECT MIN(CODPARC) FROM TGFPAR WHERE CLIENTE = 'S'"), 101);
  EXPECT_EQ(Conta("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TGFPAR'"), d->UltimoCodigo);
  EXPECT_EQ(Conta("SELECT MAX(CODPARC) FROM TGFPAR"), d->UltimoCodigo);
  const QString primeiro = "SELECT %1 FROM TGFPAR WHERE NOMEPARC = 'PARCEIRO 001'";
  EXPECT_EQ(Valor(primeiro.arg("CGC_CPF")).toString(), QStringLiteral("10000000000"));
  EXPECT_EQ(Valor(primeiro.arg("TIPPESSOA")).toString(), QStringLiteral("F"));
  EXPECT_DOUBLE_EQ(Valor(primeiro.arg("LIMCRED")).toDouble(), 12.5);
  EXPECT_EQ(Valor(primeiro.arg("DTNASC")).toDate(), QDate(1990, 1, 2));
  EXPECT_EQ(Valor(primeiro.arg("CODANT")).toLongLong(), 12);
  EXPECT_EQ(Valor(primeiro.arg("RAZAOSOCIAL")).toString(), QStringLiteral("PARCEIRO 001 / 10000000000"));
  // Bound, not pasted: the apostrophe and the accents stay.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR WHERE NOMEPARC = 'D''ÁVILA & FILHOS' AND TIPPESSOA = 'J'"), 1);
  EXPECT_EQ(Valor("SELECT DTNASC FROM TGFPAR WHERE NOMEPARC = 'PARCEIRO 300'").toDate(), QDate(1990, 10, 28));
  EXPECT_EQ(Log(), (QStringList{"### Iniciando Importação da Tabela TGFPAR ###",
                                "Gravado no banco de dados até a linha [200]",
                                "Arquivo importado e renomeado de parceiros.xls para $parceiros.xls",
                                "### Finalizando Importação da Tabela TGFPAR. ###"}));
  EXPECT_FALSE(QFile::exists(arquivo));
  EXPECT_TRUE(QFile::exists(pasta.filePath("$parceiros.xls")));
  EXPECT_TRUE(d->ImportacaoConcluida);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(d->frmInforma->Gauge->maximum(), 301);
}

// The routines of one sheet row that formulas and checks use: the row copied
// into Planilha, and a column's value computed without being stored.
TEST_P(ImportacaoPlanilhaTest, RoutinesOfTheCurrentRow) {
  auto d = Parceiros(Copia("parceiros.xls"));
  int nome = 0;
  for (d->rxmDados->First(); !d->rxmDados->Eof(); d->rxmDados->Next(), ++nome)
    if (d->rxmDados->FieldByName("COLUNA").AsString() == QLatin1String("NOMEPARC")) break;
  const std::pair<int, const char*> linhas[] = {{1, "PARCEIRO 001"}, {2, "D'ÁVILA & FILHOS"}, {3, "PARCEIRO 003"}};
  for (const auto& [linha, nomeDaLinha] : linhas) {
    SCOPED_TRACE(linha);
    const QString esperado = QString::fromUtf8(nomeDaLinha);
    d->LinhaAtual = linha;
    d->CarregaLinhaPlanilha();
    EXPECT_EQ(d->Planilha->FieldByName("Nome").AsString(), esperado);
    EXPECT_EQ(d->AtribuiValorColuna(nome, false).toString(), esperado);
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR"), 0);
}

TEST_P(ImportacaoPlanilhaTest, GroupingAddsUpInDecimal) {
  auto d = Parceiros(Copia("parceiros.xls"));
  Mapeia(*d, "CGC_CPF", "AGRUPAMENTO", "A");
  Mapeia(*d, "LIMCRED", "COLUNA_PLANILHA", "Limite");
  Mapeia(*d, "LIMCRED", "AGRUPAMENTO", "S");
  Mapeia(*d, "CODANT", "COLUNA_PLANILHA", "Código Antigo");
  EXPECT_EQ(d->ColunasAgrupa, QStringList{"CGC_CPF"});

  // Grouping needs the commit interval at 0.
  d->spiLinhasCommit->setValue(200);
  try {
    d->btnOKClick();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não é permitido preencher o campo \"Salvar a cada X linhas\" quando a "
                                          "importação for agrupando.\r\nZerar o valor deste campo ou alterar a forma "
                                          "de importação para NÃO agrupar."));
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR"), 0);
  d->spiLinhasCommit->setValue(0);
  d->btnOKClick();

  EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR"), 100);
  EXPECT_EQ(Conta("SELECT COUNT(DISTINCT CODPARC) FROM TGFPAR"), 100);
  auto limite = [&](int grupo) {
    return Valor(QStringLiteral("SELECT LIMCRED FROM TGFPAR WHERE CGC_CPF = '%1'").arg(10000000000LL + grupo - 1))
        .toDouble();
  };
  // Exactly the decimal sums (0.1 + 0.1 + 0.1 in binary is 0.30000000000000004).
  EXPECT_EQ(limite(1), 12.7);
  EXPECT_EQ(limite(11), 0.3);
  EXPECT_EQ(limite(3), 0.9);
  EXPECT_EQ(limite(10), 3.0);
  // The other columns keep the first row of the group.
  EXPECT_EQ(Valor("SELECT NOMEPARC FROM TGFPAR WHERE CGC_CPF = '10000000004'").toString(),
            QStringLiteral("PARCEIRO 005"));
  EXPECT_EQ(Valor("SELECT CODANT FROM TGFPAR WHERE CGC_CPF = '10000000004'").toLongLong(), 1005);
  // The defaults of the columns left out still apply.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR WHERE CLIENTE = 'N' AND ATIVO = 'S'"), 100);
  EXPECT_TRUE(QFile::exists(pasta.filePath("$parceiros.xls")));
}

TEST_P(ImportacaoPlanilhaTest, ChecksBeforeTheImport) {
  const QString arquivo = Copia("parceiros.xls");
  auto d = Dialogo(arquivo, 1, "TGFPAR");
  auto falha = [&] {
    try {
      d->btnOKClick();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  };
  // Required columns need a source, a default or a fixed value; a formula
  // does not count.
  Mapeia(*d, "CODPARC", "COLUNA_PLANILHA", "PK");
  Mapeia(*d, "NOMEPARC", "FORMULA", "'X'");
  EXPECT_EQ(falha(), QStringLiteral("Deve-se Informar a coluna de Origem para o campo NOMEPARC"));
  Mapeia(*d, "NOMEPARC", "COLUNA_PLANILHA", "Nome");
  // Grouping and summing go together.
  Mapeia(*d, "CGC_CPF", "AGRUPAMENTO", "A");
  const QString agrupamento = QStringLiteral(
      "Para existir Agrupamento é necessário definir colunas que serão somadas e colunas que serão agrupadas.");
  EXPECT_EQ(falha(), agrupamento);
  Mapeia(*d, "CGC_CPF", "AGRUPAMENTO", "N");
  Mapeia(*d, "LIMCRED", "AGRUPAMENTO", "S");
  EXPECT_EQ(falha(), agrupamento);
  Mapeia(*d, "LIMCRED", "AGRUPAMENTO", "N");
  for (int n : {1, 199}) {
    d->spiLinhasCommit->setValue(n);
    EXPECT_EQ(falha(), QStringLiteral("Valor mínimo é de 200 linhas por commit ou ZERO para gravar apenas ao final."));
  }
  // Nothing was written, the workbook keeps its name, and stopped imports
  // write no closing line.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR"), 0);
  EXPECT_TRUE(QFile::exists(arquivo));
  EXPECT_EQ(Log().filter("### Iniciando").size(), 5);
  EXPECT_EQ(Log().filter("### Finalizando").size(), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(ImportacaoPlanilhaTest, AutomaticModeSkipsTheSourceCheck) {
  auto d = std::make_unique<TfrmImpPlanilha>();
  d->ArquivoOrigem = Copia("parceiros.xls");
  d->TabelaDestino = "TGFPAR";
  d->IndiceAba = 1;
  d->ImportacaoAutomatica = true;
  d->FormShow();
  Mapeia(*d, "CODPARC", "COLUNA_PLANILHA", "PK");
  Mapeia(*d, "CGC_CPF", "COLUNA_PLANILHA", "CPF");
  // NOMEPARC is required and has no source: the check does not run in
  // automatic mode, and a text column that may not be null takes an empty text.
  d->btnOKClick();
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR WHERE NOMEPARC = ''"), 300);
  EXPECT_TRUE(d->ImportacaoConcluida);  // the main window closes the dialog
}

// A blank cell in the first column ends the data; a boolean there is data
// like any other cell, read as its text.
TEST_P(ImportacaoPlanilhaTest, DataEndsAtTheFirstBlankCell) {
  CriaTabelaTeste();
  struct Caso {
    int aba;
    const char* arquivo;
    QStringList nomes;
  };
  // Sheets "Vazia" (headers only), "Lacuna" and "Booleano" of casos.xls.
  for (const Caso& c : {Caso{0, "vazia.xls", {}}, Caso{1, "lacuna.xls", {"A", "B"}}, Caso{2, "booleano.xls", {"A", "C", "TRUE"}}}) {
    SCOPED_TRACE(c.arquivo);
    dm->dba.ExecSQL("DELETE FROM TSTIMP");
    const QString arquivo = Copia("casos.xls", c.arquivo);
    auto d = Dialogo(arquivo, c.aba, "TSTIMP");
    Mapeia(*d, "CODIGO", "COLUNA_PLANILHA", "PK");
    Mapeia(*d, "NOME", "COLUNA_PLANILHA", "Nome");
    Mapeia(*d, "CODPROD", "COLUNA_PLANILHA", "Valor");
    d->btnOKClick();
    QStringList nomes;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{"SELECT NOME FROM TSTIMP ORDER BY NOME"};
    for (q.Open(); !q.Eof(); q.Next()) nomes << q.Fields(0).AsString();
    EXPECT_EQ(nomes, c.nomes);
    EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso."));
    EXPECT_TRUE(QFile::exists(pasta.filePath(QStringLiteral("$") + c.arquivo)));
  }
}

TEST_P(ImportacaoPlanilhaTest, ValuesOfEveryColumnType) {
  CriaTabelaPlanilha();
  // Sheet "Valores": headers Nome, Inteiro, Decimal, Data, Texto, a header
  // of 30 characters, NOME again, Cidade, UF.
  auto d = Dialogo(Copia("casos.xls"), 3, "TSTPLA", false);
  EXPECT_EQ(d->IndiceColuna("nome"), 0);  // the first of two equal names
  EXPECT_EQ(d->IndiceColuna("PK"), -1);
  EXPECT_EQ(d->IndiceColuna("Não existe"), -1);
  Mapeia(*d, "CODIGO", "COLUNA_PLANILHA", "PK");
  Mapeia(*d, "NOME", "COLUNA_PLANILHA", "Nome");
  Mapeia(*d, "INTEIRO", "COLUNA_PLANILHA", "Inteiro");
  Mapeia(*d, "VALOR", "COLUNA_PLANILHA", "Decimal");
  Mapeia(*d, "DATA", "COLUNA_PLANILHA", "Data");
  Mapeia(*d, "TEXTO", "COLUNA_PLANILHA", "Texto");
  Mapeia(*d, "LONGO", "COLUNA_PLANILHA", "Coluna com nome muito comprido");
  Mapeia(*d, "OUTRO", "COLUNA_PLANILHA", "NOME");
  Mapeia(*d, "CODCID", "COLUNA_PLANILHA", "Cidade");
  Mapeia(*d, "CODUF", "COLUNA_PLANILHA", "UF");
  d->btnOKClick();
  ASSERT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
  auto campo = [&](const char* coluna, const char* nome) {
    return dm->dba.SelectValue(QStringLiteral("SELECT %1 FROM TSTPLA WHERE NOME = :NOME").arg(coluna),
                               {{"NOME", {QString::fromUtf8(nome), db::FieldType::String}}});
  };
  // Row 1: a number, a decimal, a date cell, a text with blanks.
  EXPECT_EQ(campo("INTEIRO", "D'AGUA").toLongLong(), 7);
  EXPECT_DOUBLE_EQ(campo("VALOR", "D'AGUA").toDouble(), 12.5);
  EXPECT_EQ(campo("DATA", "D'AGUA").toDate(), QDate(2024, 2, 29));
  EXPECT_EQ(campo("TEXTO", "D'AGUA").toString(), QStringLiteral("com brancos"));
  EXPECT_EQ(campo("LONGO", "D'AGUA").toString(), QStringLiteral("longo 1"));
  EXPECT_EQ(campo("OUTRO", "D'AGUA").toString(), QStringLiteral("D'AGUA"));
  EXPECT_FALSE(campo("CODCID", "D'AGUA").isNull());
  EXPECT_EQ(Valor("SELECT NOMECID FROM TSICID WHERE CODCID = (SELECT CODCID FROM TSTPLA WHERE NOME = 'D''AGUA')")
                .toString(),
            QStringLiteral("CAMPINAS"));
  EXPECT_EQ(campo("CODUF", "D'AGUA").toLongLong(),
            Valor("SELECT UF FROM TSICID WHERE NOMECID = 'CAMPINAS'").toLongLong());
  // Row 2: texts in number, decimal and date columns; an empty text.
  EXPECT_TRUE(campo("INTEIRO", "SEM NUMERO").isNull());
  EXPECT_DOUBLE_EQ(campo("VALOR", "SEM NUMERO").toDouble(), 3.25);
  EXPECT_EQ(campo("DATA", "SEM NUMERO").toDate(), QDate(2024, 3, 15));
  EXPECT_TRUE(campo("TEXTO", "SEM NUMERO").isNull());
  EXPECT_TRUE(campo("CODCID", "SEM NUMERO").isNull());
  // Row 3: -1 means no value, as in the text imports; the zero date is no date.
  EXPECT_TRUE(campo("INTEIRO", "MENOS UM").isNull());
  EXPECT_TRUE(campo("DATA", "MENOS UM").isNull());
  EXPECT_NE(campo("CODCID", "MENOS UM"), campo("CODCID", "D'AGUA"));
  // Row 4: absent cells.
  EXPECT_TRUE(campo("INTEIRO", "VAZIA").isNull());
  EXPECT_DOUBLE_EQ(campo("VALOR", "VAZIA").toDouble(), 0);
  EXPECT_TRUE(campo("DATA", "VAZIA").isNull());
  EXPECT_TRUE(campo("TEXTO", "VAZIA").isNull());
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTPLA WHERE ATIVO = 'S'"), 4);
}

TEST_P(ImportacaoPlanilhaTest, FixedValuesDefaultsAndDetailedLog) {
  CriaTabelaPlanilha();
  auto d = Dialogo(Copia("casos.xls"), 3, "TSTPLA", false);
  d->CriaCampoPlanilha("Nome", db::FieldType::String, 0);
  Mapeia(*d, "CODIGO", "COLUNA_PLANILHA", "PK");
  Mapeia(*d, "NOME", "COLUNA_PLANILHA", "Nome");
  Mapeia(*d, "INTEIRO", "FIXO", "-1");
  Mapeia(*d, "DATA", "FIXO", "25/12/2023");
  Mapeia(*d, "TEXTO", "FORMULA", "Planilha.Nome + '!'");
  Mapeia(*d, "OUTRO", "FIXO", "  ");  // blanks are a text
  Mapeia(*d, "CODCID", "FIXO", "77");  // a fixed value takes no address code
  Mapeia(*d, "CODCID", "COLUNA_PLANILHA", "Cidade");
  d->chkLogGeral->setChecked(true);
  d->btnOKClick();
  ASSERT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTPLA WHERE INTEIRO IS NULL AND OUTRO = '  ' AND CODCID = 77"), 4);
  EXPECT_EQ(Valor("SELECT TEXTO FROM TSTPLA WHERE NOME = 'D''AGUA'").toString(), QStringLiteral("D'AGUA!"));
  // No source: the decimal reader's 0 and the state's address code 0.
  EXPECT_DOUBLE_EQ(Valor("SELECT VALOR FROM TSTPLA WHERE NOME = 'D''AGUA'").toDouble(), 0);
  EXPECT_FALSE(Valor("SELECT VALOR FROM TSTPLA WHERE NOME = 'D''AGUA'").isNull());
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTPLA WHERE CODUF = 0"), 4);
  EXPECT_EQ(Valor("SELECT DATA FROM TSTPLA WHERE NOME = 'VAZIA'").toDate(), QDate(2023, 12, 25));
  const QStringList log = Log();
  EXPECT_TRUE(log.contains(QStringLiteral("Gravado Linha: 2. ## coluna: NOME - conteúdo: [D'AGUA]")));
  EXPECT_TRUE(log.contains(QStringLiteral("Gravado Linha: 5. ## coluna: ATIVO - conteúdo: [S]")));
  // Every mapping row of every sheet row; the key is numbered after them.
  EXPECT_EQ(log.filter(QStringLiteral("Gravado Linha: 3. ##")).size(), 11);
}

TEST_P(ImportacaoPlanilhaTest, FailuresAreLoggedAndRolledBack) {
  CriaTabelaTeste();
  // Sheet "Erro": a decimal column holding the text abc on sheet row 3.
  const QString arquivo = Copia("casos.xls");
  auto d = Dialogo(arquivo, 4, "TSTIMP");
  Mapeia(*d, "CODIGO", "COLUNA_PLANILHA", "PK");
  Mapeia(*d, "NOME", "COLUNA_PLANILHA", "Nome");
  Mapeia(*d, "VALOR", "COLUNA_PLANILHA", "Decimal");
  script.script.Push(ui::mrYes);  // the reader's message takes no answer; the question does
  d->btnOKClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 0);
  EXPECT_TRUE(Mensagens().contains(QStringLiteral("Coluna: 1, Campo: Decimal. O valor abc da coluna não é do tipo Decimal.")));
  EXPECT_EQ(Log()[1], QStringLiteral("Erro importando linha: 3. ## Coluna: 1, Campo: Decimal. O valor abc da coluna "
                                     "não é do tipo Decimal. - Decimal"));
  EXPECT_EQ(Log().last(), QStringLiteral("### Finalizando Importação da Tabela TSTIMP. ###"));
  EXPECT_EQ(script.script.openedDocuments, QStringList{ArqLog});
  EXPECT_TRUE(QFile::exists(arquivo));
  EXPECT_FALSE(d->ImportacaoConcluida);
  EXPECT_FALSE(dm->dba.InTransaction());

  // A translation that refuses a text value.
  Mapeia(*d, "VALOR", "COLUNA_PLANILHA", "");
  Mapeia(*d, "NOME", "DE_PARA", "A>Alfa");
  script.script.Push(ui::mrNo);
  d->btnOKClick();
  EXPECT_TRUE(Log().contains(QStringLiteral(
      "Erro importando linha: 3. ## Verifique se as configurações do \"De Para\" condizem com os dados existentes na "
      "planilha e se dado retornado é o esperado pelo campo de destino. - Nome")))
      << Log().join('\n').toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 0);
}

TEST_P(ImportacaoPlanilhaTest, PreConfigurationSavedLoadedAndOffered) {
  CriaTabelaTeste();
  const QString arquivo = Copia("casos.xls");
  auto d = Dialogo(arquivo, 1, "TSTIMP");
  // The check of the save is the import's.
  try {
    d->btnGravarClick();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Deve-se Informar a coluna de Origem para o campo CODIGO"));
  }
  EXPECT_FALSE(QFile::exists(ArqPreConfig));
  Mapeia(*d, "CODIGO", "COLUNA_PLANILHA", "PK");
  Mapeia(*d, "NOME", "COLUNA_PLANILHA", "Nome");
  Mapeia(*d, "NOME", "FIXO", " X ");
  Mapeia(*d, "VALOR", "COLUNA_PLANILHA", "Valor");
  Mapeia(*d, "VALOR", "AGRUPAMENTO", "S");
  Mapeia(*d, "CODPROD", "FORMULA", "1 + 1");
  Mapeia(*d, "CODPROD", "AGRUPAMENTO", "A");
  Mapeia(*d, "ATIVO", "DE_PARA", "_>N");
  // Closing with changes asks; No keeps the file as it was.
  script.script.Push(ui::mrNo);
  EXPECT_TRUE(d->FormCloseQuery());
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Deseja gravar estas configuração de importação para a tabela TSTIMP ? "));
  EXPECT_FALSE(QFile::exists(ArqPreConfig));
  d->btnGravarClick();
  os::IniFile ini(ArqPreConfig);
  EXPECT_EQ(ini.ReadString("TSTIMP", "CODIGO", "?"), QStringLiteral("|PK|||N|"));
  EXPECT_EQ(ini.ReadString("TSTIMP", "NOME", "?"), QStringLiteral("X|Nome|||N|"));
  EXPECT_EQ(ini.ReadString("TSTIMP", "VALOR", "?"), QStringLiteral("|Valor|||S|"));
  EXPECT_EQ(ini.ReadString("TSTIMP", "CODPROD", "?"), QStringLiteral("||1 + 1||A|"));
  EXPECT_EQ(ini.ReadString("TSTIMP", "ATIVO", "?"), QStringLiteral("|||_>N|N|"));
  EXPECT_EQ(ini.ReadSection("TSTIMP").size(), 6);

  // Offered at the next show; the grouped columns come back.
  script.script.Push(ui::mrYes);
  auto outro = Dialogo(arquivo, 1, "TSTIMP");
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Já existe uma pre-configuração para a tabela TSTIMP. Deseja carregar ? "));
  EXPECT_EQ(outro->ColunasAgrupa, QStringList{"CODPROD"});
  outro->rxmDados->Locate("COLUNA", {"NOME"});
  EXPECT_EQ(outro->rxmDados->FieldByName("COLUNA_PLANILHA").AsString(), QStringLiteral("Nome"));
  EXPECT_EQ(outro->rxmDados->FieldByName("AGRUPAMENTO").Text(), QStringLiteral("Não Agrupa"));
  EXPECT_TRUE(outro->FormCloseQuery());  // loaded, not changed: no question
  // In automatic mode it loads without a question.
  const size_t antes = script.script.shown.size();
  auto automatico = std::make_unique<TfrmImpPlanilha>();
  automatico->ArquivoOrigem = arquivo;
  automatico->TabelaDestino = "TSTIMP";
  automatico->IndiceAba = 1;
  automatico->ImportacaoAutomatica = true;
  automatico->FormShow();
  EXPECT_EQ(script.script.shown.size(), antes);
  automatico->rxmDados->Locate("COLUNA", {"VALOR"});
  EXPECT_EQ(automatico->rxmDados->FieldByName("AGRUPAMENTO").AsString(), QStringLiteral("S"));
}

TEST_P(ImportacaoPlanilhaTest, GridEditorsAndWarnings) {
  CriaTabelaTeste();
  auto d = Dialogo(Copia("casos.xls"), 1, "TSTIMP");
  // AGRUPAMENTO shows and stores through its list.
  EXPECT_EQ(TfrmImpPlanilha::rxmDadosAGRUPAMENTOGetText("S"), QStringLiteral("Soma"));
  EXPECT_EQ(TfrmImpPlanilha::rxmDadosAGRUPAMENTOGetText("A"), QStringLiteral("Agrupa"));
  EXPECT_EQ(TfrmImpPlanilha::rxmDadosAGRUPAMENTOGetText(""), QStringLiteral("Não Agrupa"));
  d->rxmDados->Locate("COLUNA", {"VALOR"});
  d->rxmDados->Edit();
  d->rxmDados->FieldByName("AGRUPAMENTO").SetText("Agrupa");
  d->rxmDados->Post();
  EXPECT_EQ(d->rxmDados->FieldByName("AGRUPAMENTO").AsString(), QStringLiteral("A"));
  EXPECT_EQ(d->ColunasAgrupa, QStringList{"VALOR"});
  d->rxmDados->Edit();
  d->rxmDados->FieldByName("AGRUPAMENTO").SetText("qualquer");
  d->rxmDados->Post();
  EXPECT_EQ(d->rxmDados->FieldByName("AGRUPAMENTO").AsString(), QStringLiteral("N"));
  EXPECT_TRUE(d->ColunasAgrupa.isEmpty());

  // A source used twice is a warning only.
  Mapeia(*d, "NOME", "COLUNA_PLANILHA", "Nome");
  EXPECT_TRUE(Mensagens().isEmpty());
  Mapeia(*d, "CODPROD", "COLUNA_PLANILHA", "nome");
  EXPECT_EQ(Mensagens().last(), QStringLiteral("A Coluna de Origem nome já está sendo ultilizado com a Coluna de Destino NOME"));
  EXPECT_EQ(d->rxmDados->FieldByName("COLUNA_PLANILHA").AsString(), QStringLiteral("nome"));

  // The formula dialog offers the sheet row and the destination's fields.
  d->rxmDados->Locate("COLUNA", {"VALOR"});
  QStringList conjuntos, campos;
  app::ExecutorModalTemporario executor([&](QDialog& dlg) {
    auto& f = dynamic_cast<TfrmFormula&>(dlg);
    for (int i = 0; i < f.lstDataSets->count(); ++i) conjuntos << f.lstDataSets->item(i)->text();
    f.lstDataSets->setCurrentRow(1);
    for (int i = 0; i < f.lstCampos->count(); ++i) campos << f.lstCampos->item(i)->text();
    f.SetFormula("Planilha.Valor * 2");
    return static_cast<int>(QDialog::Accepted);
  });
  d->comFormulaCustomDlg();
  EXPECT_EQ(conjuntos, (QStringList{"Planilha", "queInserir"}));
  EXPECT_EQ(campos, (QStringList{"CODIGO", "NOME", "VALOR", "DATA", "CODPROD", "ATIVO"}));
  EXPECT_EQ(d->rxmDados->FieldByName("FORMULA").AsString(), QStringLiteral("Planilha.Valor * 2"));
  // Sorting by a title and the key row in red.
  d->griDadosTitleButtonClick("COLUNA");
  d->rxmDados->First();
  EXPECT_EQ(d->rxmDados->FieldByName("COLUNA").AsString(), QStringLiteral("ATIVO"));
}

TEST_P(ImportacaoPlanilhaTest, ASecondPressWhileImportingIsIgnored) {
  CriaTabelaTeste();
  auto d = Dialogo(Copia("casos.xls"), 1, "TSTIMP");
  // A formula that presses "Importar" and "Cancelar" again, as a person
  // could while window messages run between rows.
  TfrmImpPlanilha* dialogo = d.get();
  expr::RegistraFuncao({QStringLiteral("DVREENTRA"), QString(), QString(), QString(),
                        [dialogo](const QList<expr::Resultado>&) {
                          dialogo->btnOKClick();
                          dialogo->btnCancela->click();
                          return expr::Resultado::DeInteiro(5);
                        }});
  Mapeia(*d, "CODIGO", "COLUNA_PLANILHA", "PK");
  Mapeia(*d, "NOME", "COLUNA_PLANILHA", "Nome");
  Mapeia(*d, "CODPROD", "FORMULA", "DVREENTRA()");
  // "Cancelar" during an import asks whether to stop it: "Não", for each row.
  script.script.Push(ui::mrNo);
  script.script.Push(ui::mrNo);
  d->btnOKClick();
  expr::RemoveFuncao(QStringLiteral("DVREENTRA"));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP WHERE CODPROD = 5"), 2);
  EXPECT_EQ(Log().filter("### Iniciando").size(), 1);
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso."));
}

}  // namespace
