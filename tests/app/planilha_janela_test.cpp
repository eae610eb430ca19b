// The main window's workbook road: the sheet list, the saved sheet, the
// typing of the sheet's columns, and the spreadsheet import from the main
// window, by "&Carregar Arquivo" (modal) and by "&Importar" (automatic).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "tests/support/Fixtures.h"
#include "app/ErroLeituraPlanilha.h"
#include "app/GrupoOpcoes.h"
#include "app/xlsread/XLSReadError.h"
#include "app/frmImpPlanilha.h"
#include "app/frmImportador.h"
#include "base/DmTSI.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/IniFile.h"
#include "tests/app/ImportacaoTest.h"
#include "tests/support/Erros.h"

namespace {

// Adds two steps to the window fixture it derives from: a private copy of a sample workbook, and
// the choice of file, sheet and table on the main window. The tests work on a copy because a
// finished import renames the workbook with a leading "$", which must not happen to the shared
// sample.
class JanelaPlanilhaTest : public JanelaImportadorTest {
 protected:
  // Returns the path of the copy in the test's folder. The old copy is removed first because
  // QFile::copy does not overwrite an existing file. A failed copy is only recorded as a test
  // failure; the path is returned all the same.
  QString Copia(const QString& nome) {
    const QString caminho = pasta.filePath(nome);
    QFile::remove(caminho);
    EXPECT_TRUE(QFile::copy((dvtest::PastaFixtures() + QStringLiteral("/planilha/")) + nome, caminho));
    // QFile::copy carries the source's permissions over, so a read-only sample would give a
    // read-only copy.
    QFile::setPermissions(caminho, QFile::ReadOwner | QFile::WriteOwner);
    return caminho;
  }
  // A workbook chosen on the main window, with its sheet and table.
  void Escolhe(TfrmImportador& f, const QString& arquivo, int aba, const QString& tabela) {
    // The order matters: the source type comes first, then the path, whose change fills cbxSheet,
    // and only then can an index pick a sheet. On an empty list setCurrentIndex would select
    // nothing.
    f.radImportarDe->SetItemIndex(0);
    f.ediOrigem->setText(arquivo);
    f.cbxSheet->setCurrentIndex(aba);
    f.cbxTabela->setEditText(tabela);
  }
};

DV_DB_TEST_SUITE(JanelaPlanilhaTest);

TEST_P(JanelaPlanilhaTest, SheetsAreListedAndTheSavedSheetComesBack) {
  const QString arquivo = Copia("parceiros.xls");
  {
    // This window lives only inside the block, so the settings read below and the second window
    // see what the first one left stored, not its live state.
    auto f = Janela();
    f->radImportarDe->SetItemIndex(0);
    f->ediOrigem->setText(arquivo);
    ASSERT_EQ(f->cbxSheet->count(), 2) << Mensagens().join('\n').toStdString();
    EXPECT_EQ(f->cbxSheet->itemText(0), QStringLiteral("Leia-me"));
    EXPECT_EQ(f->cbxSheet->itemText(1), QStringLiteral("Parceiros"));
    f->cbxSheet->setCurrentIndex(1);
    f->cbxTabela->setEditText(QStringLiteral("TGFPAR"));
    f->ediOrigemEnter();
    EXPECT_EQ(f->FiltroOrigem, QStringLiteral("Arquivo Excel (*.XLS)|*.XLS"));
    Foto(*f, "janela_planilha.png");
  }
  QStringList lista;
  dm->CarregarConfiguracao(0, QStringLiteral("AENIVQSNHA"), lista);
  EXPECT_TRUE(lista.contains(QStringLiteral("TipoArqPlanilha=S")));
  // The sheet is stored by its zero-based position, not its name: "Leia-me" is 0 and "Parceiros"
  // is 1.
  EXPECT_TRUE(lista.contains(QStringLiteral("AbasdaPlanilhaa=1")));
  // Nothing is chosen on this second window. Its list of two sheets must come from opening the
  // saved file again, and the saved index 1 then gives "Parceiros".
  auto f = Janela();
  EXPECT_EQ(f->radImportarDe->ItemIndex(), 0);
  EXPECT_EQ(f->NomeArquivo, arquivo);
  EXPECT_EQ(f->cbxSheet->count(), 2);
  EXPECT_EQ(f->cbxSheet->currentText(), QStringLiteral("Parceiros"));
  EXPECT_EQ(f->cbxTabela->currentText(), QStringLiteral("TGFPAR"));
  // Entering the empty sheet box lists the sheets again.
  f->cbxSheet->clear();
  f->cbxSheetEnter();
  EXPECT_EQ(f->cbxSheet->count(), 2);
  // A file that is not a workbook shows the reader's error and lists nothing.
  const size_t antes = script.script.shown.size();
  // The name ends in .xls but the content is plain text, so the refusal has to come from reading
  // the file, not from its extension.
  f->ediOrigem->setText(Arquivo("texto.xls", {"isto não é uma planilha"}));
  EXPECT_GT(script.script.shown.size(), antes);
  EXPECT_EQ(script.script.shown.back().kind, QStringLiteral("ShowError"));
  EXPECT_EQ(f->cbxSheet->count(), 0);
}

TEST_P(JanelaPlanilhaTest, ColumnsAreTypedFromTheFirstTwoRows) {
  auto f = Janela();
  Escolhe(*f, Copia("parceiros.xls"), 1, "TGFPAR");
  QStringList campos;
  QString classe;
  // The callback receives the dialog that btnCarregarClick would run modally. It copies what it
  // needs into campos and classe, since the dialog is gone when the click returns, and answers
  // mrCancel so that nothing is imported.
  app::ExecutorModalTemporario executor([&](QDialog& d) {
    classe = QString::fromLatin1(d.metaObject()->className());
    auto& dlg = dynamic_cast<TfrmImpPlanilha&>(d);
    EXPECT_FALSE(dlg.ImportacaoAutomatica);
    EXPECT_EQ(dlg.IndiceAba, 1);
    EXPECT_EQ(dlg.TabelaDestino, QStringLiteral("TGFPAR"));
    for (const db::FieldDef& def : dlg.Planilha->FieldDefs)
      campos << def.Name + QLatin1Char(':') + QString::number(static_cast<int>(def.Type));
    return static_cast<int>(ui::mrCancel);
  });
  f->btnCarregarClick();
  EXPECT_EQ(classe, QStringLiteral("TfrmImpPlanilha"));
  auto tipo = [](db::FieldType t) { return QString::number(static_cast<int>(t)); };
  // Each entry is the header and the number of its type, in sheet order. CPF stays text, while
  // "Código Antigo" becomes an integer.
  EXPECT_EQ(campos, (QStringList{"Nome:" + tipo(db::FieldType::String), "CPF:" + tipo(db::FieldType::String),
                                 "Tipo:" + tipo(db::FieldType::String), "Limite:" + tipo(db::FieldType::Float),
                                 "Nascimento:" + tipo(db::FieldType::DateTime),
                                 "Código Antigo:" + tipo(db::FieldType::Integer)}));
  EXPECT_FALSE(f->DialogoImportacao);  // freed after the load

  // Repeated headers (Nome and NOME on sheet "Valores") are refused with a
  // message; no dialog opens.
  classe.clear();
  // Index 3 is the sheet "Valores". The executor above is still installed, so a dialog opened here
  // would fill classe again; that is why it was emptied first.
  Escolhe(*f, Copia("casos.xls"), 3, "TGFPAR");
  try {
    f->btnCarregarClick();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O nome de coluna \"NOME\" se repete na primeira linha da planilha."));
  }
  EXPECT_TRUE(classe.isEmpty());
  // The refusal leaves by an exception, and the window must still be usable afterwards.
  EXPECT_TRUE(f->centralWidget()->isEnabled());
}

TEST_P(JanelaPlanilhaTest, ImportRunsFromTheMainWindow) {
  const QString arquivo = Copia("parceiros.xls");
  auto f = Janela();
  Escolhe(*f, arquivo, 1, "TGFPAR");
  Foto(*f, "janela_planilha_escolhida.png");

  // "Carregar Arquivo": the dialog opens for the mapping, which is saved.
  app::ExecutorModalTemporario executor([&](QDialog& d) {
    auto& dlg = dynamic_cast<TfrmImpPlanilha&>(d);
    dlg.FormShow();
    // Finds the row of one destination column and sets one field of it, between Edit and Post so
    // that the value is stored. The ASSERT leaves only this lambda: a missing column fails the
    // test, but the remaining calls still run.
    auto mapeia = [&](const char* coluna, const char* campo, const QString& valor) {
      ASSERT_TRUE(dlg.rxmDados->Locate("COLUNA", {coluna}));
      dlg.rxmDados->Edit();
      dlg.rxmDados->FieldByName(campo).SetAsString(valor);
      dlg.rxmDados->Post();
    };
    mapeia("CODPARC", "COLUNA_PLANILHA", "PK");
    mapeia("NOMEPARC", "COLUNA_PLANILHA", "Nome");
    mapeia("CGC_CPF", "COLUNA_PLANILHA", "CPF");
    mapeia("TIPPESSOA", "COLUNA_PLANILHA", "Tipo");
    // Pairs of sheet value and stored value, split by ";". A row with "Jurídica" is stored as J,
    // which the count of 150 below checks.
    mapeia("TIPPESSOA", "DE_PARA", "Física>F;Jurídica>J");
    mapeia("LIMCRED", "COLUNA_PLANILHA", "Limite");
    mapeia("DTNASC", "COLUNA_PLANILHA", "Nascimento");
    // A formula in place of a sheet column: the fixed text joined to the row's CPF, so 10000000000
    // becomes "CPF 10000000000".
    mapeia("OBSERVACOES", "FORMULA", "'CPF ' + Planilha.CPF");
    dlg.resize(900, 420);
    Foto(dlg, "importar_planilha.png");
    dlg.btnGravarClick();
    dlg.hide();
    // The mapping was already stored by btnGravarClick, so cancelling keeps it while the table
    // stays empty.
    return static_cast<int>(ui::mrCancel);
  });
  f->btnCarregarClick();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR"), 0);
  // One line per destination column, its parts between bars: the sheet column comes first and the
  // value pairs third. The second part is empty here.
  EXPECT_EQ(os::IniFile(ArqPreConfig).ReadString("TGFPAR", "TIPPESSOA", ""), QStringLiteral("|Tipo||Física>F;Jurídica>J|N|"));

  // "Importar": the stored mapping loads without a question and the import
  // runs at once; the dialog closes when it ends.
  const size_t antes = script.script.shown.size();
  f->btnImportarClick();
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
  // Exactly one new message, the final one, shows that no question was asked on the way.
  EXPECT_EQ(script.script.shown.size(), antes + 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR"), 300);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR WHERE TIPPESSOA = 'J'"), 150);
  EXPECT_EQ(dm->dba.SelectValue("SELECT OBSERVACOES FROM TGFPAR WHERE NOMEPARC = 'PARCEIRO 001'").toString(),
            QStringLiteral("CPF 10000000000"));
  EXPECT_TRUE(QFile::exists(pasta.filePath("$parceiros.xls")));
  EXPECT_FALSE(f->ImportacaoAutomatica);
  EXPECT_FALSE(f->ImportacaoConcluida);
  // The closed dialog is destroyed by a deferred delete, which has to be delivered here before the
  // window's pointer to it can be null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(f->DialogoImportacao);
  EXPECT_TRUE(f->centralWidget()->isEnabled());
  EXPECT_EQ(Log().first(), QStringLiteral("### Iniciando Importação da Tabela TGFPAR ###"));
  EXPECT_EQ(Log().last(), QStringLiteral("### Finalizando Importação da Tabela TGFPAR. ###"));

  // The renamed workbook is refused at the next load.
  f->ediOrigem->setText(pasta.filePath("$parceiros.xls"));
  try {
    f->btnImportarClick();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Nome do arquivo de origem não pode conter o caracter $."));
  }
  // The flag must be down after a refusal too, or a later manual load would count as automatic.
  EXPECT_FALSE(f->ImportacaoAutomatica);
}

TEST_P(JanelaPlanilhaTest, AutomaticImportThatCannotStartLeavesTheDialogOpen) {
  // A stored mapping that groups without summing: the check stops the
  // import before it starts; the dialog stays for the operator.
  os::IniFile ini(ArqPreConfig);
  ini.WriteString("TGFPAR", "CODPARC", "|PK|||N|");
  // The last part is "A" here and "N" on CODPARC: one column groups and none sums.
  ini.WriteString("TGFPAR", "NOMEPARC", "|Nome|||A|");
  auto f = Janela();
  Escolhe(*f, Copia("parceiros.xls"), 1, "TGFPAR");
  f->btnImportarClick();
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Para existir Agrupamento é necessário definir colunas que serão "
                                               "somadas e colunas que serão agrupadas."));
  auto* dialogo = qobject_cast<TfrmImpPlanilha*>(f->DialogoImportacao.data());
  ASSERT_NE(dialogo, nullptr);
  EXPECT_TRUE(dialogo->isVisible());
  // The dialog is still open but no longer automatic, so what the operator does next is not taken
  // as part of the automatic run.
  EXPECT_FALSE(dialogo->ImportacaoAutomatica);
  EXPECT_FALSE(f->ImportacaoAutomatica);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR"), 0);
  dialogo->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(f->DialogoImportacao);
}

// Damaged workbooks (a producer's file with a few bytes patched): "Importar"
// refuses each with the reader's message in Portuguese; nothing is stored
// and the workbook keeps its name.
TEST_P(JanelaPlanilhaTest, DamagedWorkbooksAreRefusedAndKeepTheirNames) {
  dm->dba.ExecSQL(QStringLiteral("CREATE TABLE TSTDANO (CODIGO INTEGER NOT NULL, NOME VARCHAR(60), VALOR "
                                 "DECIMAL(15,2), TEXTO VARCHAR(60), DATA DATE, PRIMARY KEY (CODIGO))"));
  // The table was created after the connection was set up; the catalog is invalidated so that its
  // columns are read afresh.
  dm->dba.Catalog().Invalidate();
  dm->dba.ExecSQL("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD, ULTNOTATALAO) VALUES ('TSTDANO', 1, 0, 999999999)");
  os::IniFile ini(ArqPreConfig);
  ini.WriteString("TSTDANO", "CODIGO", "|PK|||N|");
  // The header keeps its case and the destination is its upper-case form: "Nome" is stored under
  // NOME as "|Nome|||N|".
  for (const char* coluna : {"Nome", "Valor", "Texto", "Data"})
    ini.WriteString("TSTDANO", QString::fromLatin1(coluna).toUpper(), QStringLiteral("|%1|||N|").arg(coluna));
  const QString kLinha = QStringLiteral("O arquivo da planilha está danificado: falta um registro de linha (ROW).");
  const std::pair<const char*, QString> casos[] = {
      {"cabecalho_gnumeric8.xls", kLinha},
      {"linhas_gnumeric8.xls", kLinha},
      {"sistema_datas_libreoffice.xls", QStringLiteral("O arquivo da planilha está danificado.")},
  };
  for (const auto& [nome, mensagem] : casos) {
    SCOPED_TRACE(nome);
    // The first two files expect the same text, so a message left from the first would let the
    // second pass wrongly.
    script.script.shown.clear();
    const QString arquivo = pasta.filePath(QString::fromLatin1(nome));
    ASSERT_TRUE(QFile::copy(dvtest::PastaFixtures() + QStringLiteral("/danificadas/") + QLatin1String(nome), arquivo));
    QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner);
    auto f = Janela();
    Escolhe(*f, arquivo, 0, "TSTDANO");
    // Holds the text of an exception for the failure output only. Whether or not the click throws,
    // the expected message must be among those shown.
    QString recusa;
    try {
      f->btnImportarClick();
    } catch (const Exception& e) {
      recusa = e.Message();  // the load stopped (no sheet could be listed)
    }
    EXPECT_TRUE(Mensagens().contains(mensagem)) << Mensagens().join('\n').toStdString() << " / " << recusa.toStdString();
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTDANO"), 0);
    EXPECT_TRUE(QFile::exists(arquivo));
    EXPECT_FALSE(QFile::exists(pasta.filePath(QLatin1Char('$') + QLatin1String(nome))));
    EXPECT_FALSE(Mensagens().contains(QStringLiteral("Importação concluída com sucesso.")));
    // A refused import may leave its dialog open or never have created one. It is closed and
    // destroyed before the next file gets a new window.
    if (f->DialogoImportacao) f->DialogoImportacao->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The readers' messages as the person reads them: Portuguese, with what a
// message carries kept; texts that are not a reader's pass unchanged.
TEST(LeituraPlanilhaPortugues, ReaderMessagesAreShownInPortuguese) {
  // Pairs of the reader's text and the expected one. Variable parts must survive the translation:
  // the "(3)" of the text table, the "(7)" of the list index and the stream name "Workbook".
  const std::pair<const char*, const char*> casos[] = {
      {"Can not find the sheet", "A aba da planilha não foi encontrada."},
      {"File is not a Excel file", "O arquivo não é um arquivo do Excel."},
      {"Can not read, file is encrypted", "Não é possível ler a planilha: o arquivo está criptografado."},
      {"SST Buffer owerflow (3)",
       "O arquivo da planilha está danificado: a tabela de textos termina antes do esperado (3)."},
      {"List index (7) out of bounds !",
       "O arquivo da planilha está danificado: índice de lista fora dos limites (7)."},
      {"Stream not found: Workbook. File format is not Excel 97 or higher.",
       "Fluxo não encontrado: Workbook. O arquivo não está no formato do Excel 97 ou superior."},
      {"Can not open a file (probably it is already opened or does not exist)",
       "Não foi possível abrir o arquivo (provavelmente já está aberto ou não existe)."},
      {"File is not an Excel 97-2003 workbook", "O arquivo não é uma planilha do Excel 97-2003."},
      {"Arquivo não existe.", "Arquivo não existe."},
  };
  for (const auto& [ingles, portugues] : casos)
    EXPECT_EQ(MensagemLeituraPlanilha(QString::fromUtf8(ingles)), QString::fromUtf8(portugues)) << ingles;
  // A reader's failure leaves in Portuguese; any other as it came.
  EXPECT_EQ(dvtest::MensagemDe([] { LendoPlanilha([] { throw xlsread::EXLSReadError(QStringLiteral("File has no data")); }); }),
            QStringLiteral("A planilha não tem dados."));
  // The type must survive as well as the failure itself: an EConvertError is not turned into a
  // reader's error, so callers can still catch it by its own class.
  EXPECT_THROW(LendoPlanilha([] { throw EConvertError(QStringLiteral("outra")); }), EConvertError);
}

}  // namespace
