// The import as a person uses it: stopping an import from the dialog or by
// leaving the program, every failure told, a path typed into the main
// window, the progress of a text file, the log in the program's own viewer,
// Qt's own texts in Portuguese, and the bookkeeping tables kept out of the
// table list.
#include <QAbstractFileIconProvider>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "tests/support/Fotos.h"
#include "tests/support/Fixtures.h"
#include "app/GrupoOpcoes.h"
#include "app/frmImpArqDelim.h"
#include "app/frmImpPlanilha.h"
#include "app/frmInforma.h"
#include "platform/xls/XLSFile.h"
#include "base/DmTSI.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/Codec.h"
#include "platform/ui/Application.h"
#include "platform/ui/VisualizadorTexto.h"
#include "tests/app/ImportacaoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

const QString kPergunta = QStringLiteral("Deseja interromper a importação?");
const QString kSucesso = QStringLiteral("Importação concluída com sucesso.");
const QString kOferta = QStringLiteral("A Importação não foi finalizada. Deseja abrir o arquivo de log ?");

// A formula function DVACAO() that runs `acao` while the record `linha` of
// an import is built (and yields 7 for every record).
class AcaoNaLinha {
 public:
  AcaoNaLinha(qint64 linha, std::function<void()> acao) {
    auto contador = std::make_shared<qint64>(0);
    expr::RegistraFuncao({QStringLiteral("DVACAO"), QString(), QString(), QString(),
                          [contador, linha, acao = std::move(acao)](const QList<expr::Resultado>&) {
                            if (++*contador == linha && acao) acao();
                            return expr::Resultado::DeInteiro(7);
                          }});
  }
  ~AcaoNaLinha() { expr::RemoveFuncao(QStringLiteral("DVACAO")); }
};

// Sets one field of the mapping row of a column.
void MapeiaCampo(TfrmImpTexto& d, const QString& coluna, const QString& campo, const QVariant& valor) {
  ASSERT_TRUE(d.rxmDados->Locate(QStringLiteral("COLUNA"), {coluna})) << coluna.toStdString();
  d.rxmDados->Edit();
  d.rxmDados->FieldByName(campo).SetValue(valor);
  d.rxmDados->Post();
}

// Positions 1 to 4 of a delimited line into TSTIMP, CODPROD given by DVACAO().
void MapeiaTexto(TfrmImpTexto& d) {
  MapeiaCampo(d, "CODIGO", "POSICAO", 1);
  MapeiaCampo(d, "NOME", "POSICAO", 2);
  MapeiaCampo(d, "VALOR", "POSICAO", 3);
  MapeiaCampo(d, "DATA", "POSICAO", 4);
  MapeiaCampo(d, "CODPROD", "FORMULA", "DVACAO()");
}

QString Interrupcao(qint64 linha) {
  return QStringLiteral("Importação interrompida pelo usuário na linha [%1].").arg(linha);
}

class ImportacaoPessoaTest : public ImportacaoTest {
 protected:
  void SetUp() override {
    ImportacaoTest::SetUp();
    CriaTabelaTeste();
  }
  static QStringList Linhas(int n) {
    QStringList l;
    for (int i = 1; i <= n; ++i) l << QStringLiteral("%1;NOME %1;%1,50;15/03/2024").arg(i);
    return l;
  }
  // The delimited dialog on TSTIMP, shown, positions 1 to 4 mapped, and
  // CODPROD given by DVACAO().
  std::unique_ptr<TfrmImpArqDelim> Delimitada(const QString& arquivo, int linhasCommit) {
    auto d = std::make_unique<TfrmImpArqDelim>();
    d->ArquivoOrigem = arquivo;
    d->TabelaDestino = QStringLiteral("TSTIMP");
    d->Delimitador = QStringLiteral(";");
    d->FormShow();
    MapeiaTexto(*d);
    d->spiLinhasCommit->setValue(linhasCommit);
    return d;
  }
};
DV_DB_TEST_SUITE(ImportacaoPessoaTest);

// ---- stopping an import -------------------------------------------------------------------------------

// "&Cancelar" (or the close button of a shown dialog) during an import of
// 1,000 lines committed every 200: Sim stops it at the next line, Não lets
// it finish. While it runs only "&Cancelar" is usable.
TEST_P(ImportacaoPessoaTest, CancelarDuringATextImportAsksAndStopsOnSim) {
  struct Caso {
    const char* nome;
    bool fechaJanela;  // the close button instead of "&Cancelar"
    int resposta;
  };
  for (const Caso& c : {Caso{"Cancelar, Sim", false, ui::mrYes}, Caso{"fechar, Não", true, ui::mrNo}}) {
    SCOPED_TRACE(c.nome);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSTIMP"));
    QFile::remove(ArqLog);
    script.script.shown.clear();
    const QString arquivo = Arquivo("mil.csv", Linhas(1000));
    auto d = Delimitada(arquivo, 200);
    if (c.fechaJanela) d->show();
    bool bloqueado = false;
    AcaoNaLinha acao(537, [&] {
      bloqueado = !d->btnOK->isEnabled() && !d->griDados->isEnabled() && !d->btnGravar->isEnabled() &&
                  !d->spiLinhasCommit->isEnabled() && !d->chkLogDetalhado->isEnabled() && d->btnCancela->isEnabled();
      script.script.Push(c.resposta);
      if (c.fechaJanela) d->close();
      else d->btnCancela->click();
    });
    d->btnOKClick();
    EXPECT_TRUE(bloqueado);
    EXPECT_EQ(Mensagens().count(kPergunta), 1);
    EXPECT_TRUE(d->btnOK->isEnabled() && d->griDados->isEnabled() && d->btnGravar->isEnabled());
    EXPECT_FALSE(dm->dba.InTransaction());
    if (c.resposta == ui::mrYes) {
      // The batches committed before line 537 stay; the open one is gone.
      EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 400);
      EXPECT_EQ(Conta("SELECT MAX(CODIGO) FROM TSTIMP"), 400);
      EXPECT_TRUE(QFile::exists(arquivo));
      EXPECT_EQ(Log(), (QStringList{"*** Iniciando Importação Via TXT Delimitado da Tabela TSTIMP ***",
                                    "Gravado no banco de dados até a linha [200]",
                                    "Gravado no banco de dados até a linha [400]", Interrupcao(538),
                                    "*** Finalizando Importação Via TXT Delimitado da Tabela TSTIMP. ***"}));
      // No failure report: nothing but the question was shown.
      EXPECT_EQ(Mensagens(), QStringList{kPergunta});
      EXPECT_TRUE(script.script.openedDocuments.isEmpty());
    } else {
      EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 1000);
      EXPECT_FALSE(QFile::exists(arquivo));
      EXPECT_EQ(Mensagens().last(), kSucesso);
      EXPECT_TRUE(d->isVisible());  // the close was not taken
      d->hide();
    }
  }
}

// Outside an import "&Cancelar" closes as before, without the question.
TEST_P(ImportacaoPessoaTest, CancelarOutsideAnImportCloses) {
  auto d = Delimitada(Arquivo("a.csv", Linhas(3)), 0);
  d->show();
  script.script.Push(ui::mrNo);  // the changed mapping is not saved
  d->btnCancela->click();
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(Mensagens().contains(kPergunta));
}

// The workbook dialog, which ignored both, stops the same way; the workbook
// keeps its name and the dialog stays for another try.
TEST_P(ImportacaoPessoaTest, CancelarDuringAWorkbookImport) {
  const QString arquivo = pasta.filePath("parceiros.xls");
  ASSERT_TRUE(QFile::copy((dvtest::PastaFixtures() + QStringLiteral("/planilha/parceiros.xls")), arquivo));
  QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner);
  auto d = std::make_unique<TfrmImpPlanilha>();
  d->ArquivoOrigem = arquivo;
  d->TabelaDestino = QStringLiteral("TGFPAR");
  d->IndiceAba = 1;
  for (const xls::TSheetColumn& c : xls::ReadSheetColumns(arquivo, 1)) {
    db::FieldType tipo = db::FieldType::String;
    if (c.Type == xls::TSheetColumnType::Integer) tipo = db::FieldType::Integer;
    else if (c.Type == xls::TSheetColumnType::Float) tipo = db::FieldType::Float;
    else if (c.Type == xls::TSheetColumnType::DateTime) tipo = db::FieldType::DateTime;
    d->CriaCampoPlanilha(c.Name, tipo, c.Col);
  }
  d->FormShow();
  auto mapeia = [&](const char* coluna, const char* campo, const QVariant& valor) {
    ASSERT_TRUE(d->rxmDados->Locate(QStringLiteral("COLUNA"), {QString::fromLatin1(coluna)}));
    d->rxmDados->Edit();
    d->rxmDados->FieldByName(QString::fromLatin1(campo)).SetValue(valor);
    d->rxmDados->Post();
  };
  mapeia("CODPARC", "COLUNA_PLANILHA", "PK");
  mapeia("NOMEPARC", "COLUNA_PLANILHA", "Nome");
  mapeia("CODANT", "FORMULA", "DVACAO()");
  d->spiLinhasCommit->setValue(200);
  bool bloqueado = false;
  AcaoNaLinha acao(250, [&] {
    bloqueado = !d->btnOK->isEnabled() && !d->griDados->isEnabled() && d->btnCancela->isEnabled();
    script.script.Push(ui::mrYes);
    d->btnCancela->click();
  });
  d->btnOKClick();
  EXPECT_TRUE(bloqueado);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFPAR WHERE CODANT = 7"), 200);
  EXPECT_TRUE(QFile::exists(arquivo));
  // One count in the log: the stop names the data row not imported (251,
  // the header not counted) as the commit line names the last one it kept.
  EXPECT_EQ(Log(), (QStringList{"### Iniciando Importação da Tabela TGFPAR ###",
                                "Gravado no banco de dados até a linha [200]", Interrupcao(251),
                                "### Finalizando Importação da Tabela TGFPAR. ###"}));
  EXPECT_EQ(Mensagens(), QStringList{kPergunta});
  EXPECT_FALSE(d->ImportacaoConcluida);
  EXPECT_TRUE(d->btnOK->isEnabled());
  EXPECT_FALSE(dm->dba.InTransaction());
}

// ---- leaving the program during an import ---------------------------------------------------------------

class SaidaPessoaTest : public JanelaImportadorTest {
 protected:
  void SetUp() override {
    JanelaImportadorTest::SetUp();
    CriaTabelaTeste();
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override {
    QApplication::setQuitOnLastWindowClosed(true);
    JanelaImportadorTest::TearDown();
  }
};
DV_DB_TEST_SUITE(SaidaPessoaTest);

// "Deseja sair do sistema ?" answered Sim during an import asks to stop
// it; the window closes only after the import stopped and logged it. Não
// to the stop keeps the program and the import going.
TEST_P(SaidaPessoaTest, LeavingDuringAnImportStopsItFirst) {
  for (const int interrompe : {ui::mrYes, ui::mrNo}) {
    SCOPED_TRACE(interrompe == ui::mrYes ? "Sim" : "Não");
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSTIMP"));
    QFile::remove(ArqLog);
    script.script.shown.clear();
    QStringList linhas;
    for (int i = 1; i <= 1000; ++i) linhas << QStringLiteral("%1;NOME %1;1,50;15/03/2024").arg(i);
    const QString arquivo = Arquivo("sair.csv", linhas);
    auto f = Janela();
    f->show();
    f->radImportarDe->SetItemIndex(1);
    f->rbtArqDelimitado->click();
    f->ediDelimitador->setText(QStringLiteral(";"));
    f->ediOrigem->setText(arquivo);
    f->cbxTabela->setEditText(QStringLiteral("TSTIMP"));
    bool aindaAberta = false;
    AcaoNaLinha acao(537, [&] {
      script.script.Push(ui::mrYes);  // Deseja sair do sistema ?
      script.script.Push(interrompe);  // Deseja interromper a importação?
      f->close();
      aindaAberta = f->isVisible();
    });
    QStringList logAoFechar;
    app::ExecutorModalTemporario executor([&](QDialog& dlg) {
      auto& d = dynamic_cast<TfrmImpArqDelim&>(dlg);
      d.FormShow();
      MapeiaTexto(d);
      d.spiLinhasCommit->setValue(200);
      d.btnOKClick();
      return static_cast<int>(ui::mrCancel);
    });
    f->btnCarregarClick();
    logAoFechar = Log();
    EXPECT_TRUE(aindaAberta);  // not while the import ran
    QApplication::processEvents();
    const QStringList perguntas{QStringLiteral("Deseja sair do sistema ?"), kPergunta};
    EXPECT_EQ(Mensagens().mid(0, 2), perguntas);
    if (interrompe == ui::mrYes) {
      EXPECT_FALSE(f->isVisible());  // gone once the import stopped
      EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 400);
      EXPECT_TRUE(QFile::exists(arquivo));
      EXPECT_TRUE(logAoFechar.contains(Interrupcao(538))) << logAoFechar.join('\n').toStdString();
      EXPECT_EQ(logAoFechar.last(), QStringLiteral("*** Finalizando Importação Via TXT Delimitado da Tabela TSTIMP. ***"));
      EXPECT_EQ(Mensagens().size(), 2);
    } else {
      EXPECT_TRUE(f->isVisible());
      EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 1000);
      EXPECT_EQ(Mensagens().last(), kSucesso);
      // Leaving afterwards asks once more, as usual.
      script.script.Push(ui::mrYes);
      EXPECT_TRUE(f->FormCloseQuery());
    }
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

// ---- every failure is seen ------------------------------------------------------------------------------

// A row the database refuses, with commits every 200 lines: its message is
// shown before the log opens, and the log names the refused column. On a
// desktop without a program for the log, the program's own viewer shows it.
TEST_P(ImportacaoPessoaTest, AFailureShowsItsMessageBeforeTheLog) {
  for (const bool desktop : {true, false}) {
    SCOPED_TRACE(desktop ? "desktop" : "viewer");
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSTIMP"));
    QFile::remove(ArqLog);
    script.script.shown.clear();
    script.script.openedDocuments.clear();
    script.script.viewedTextFiles.clear();
    script.script.desktopOpens = desktop;
    QStringList linhas = Linhas(500);
    linhas[449] = QStringLiteral("10;REPETIDO;1,00;15/03/2024");
    auto d = Delimitada(Arquivo("chaves.csv", linhas), 200);
    AcaoNaLinha acao(0, {});
    d->btnOKClick();
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 400);
    ASSERT_GE(script.script.shown.size(), 2u);
    const auto& erro = script.script.shown[0];
    EXPECT_EQ(erro.kind, QStringLiteral("ShowError"));
    EXPECT_TRUE(erro.text.startsWith(QStringLiteral("Violação de chave."))) << erro.text.toStdString();
    EXPECT_EQ(script.script.shown[1].kind, QStringLiteral("OpenDocument"));
    EXPECT_EQ(script.script.openedDocuments, desktop ? QStringList{ArqLog} : QStringList{});
    EXPECT_EQ(script.script.viewedTextFiles, desktop ? QStringList{} : QStringList{ArqLog});
    const QStringList erros = Log().filter(QStringLiteral("Erro importando linha: "));
    ASSERT_EQ(erros.size(), 1);
    EXPECT_TRUE(erros[0].startsWith(QStringLiteral("Erro importando linha: 450. ** Violação de chave.")))
        << erros[0].toStdString();
    // The database's text runs over more than one line; the column ends it.
    const QString log = Log().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral(" - CODIGO\n*** Finalizando"))) << log.toStdString();
  }
  script.script.desktopOpens = true;
}

// A reader's message is shown once (by the reader), then the question.
TEST_P(ImportacaoPessoaTest, AReaderMessageIsNotShownTwice) {
  QStringList linhas = Linhas(3);
  linhas[1] = QStringLiteral("2;DOIS;abc;15/03/2024");
  auto d = Delimitada(Arquivo("ruim.csv", linhas), 0);
  AcaoNaLinha acao(0, {});
  script.script.Push(ui::mrNo);
  d->btnOKClick();
  EXPECT_EQ(Mensagens(), (QStringList{"Posição: 3, O valor abc da Posição não é do tipo Decimal.", kOferta}));
}

// The viewer reads the log as Windows-1252 and lets nobody edit it.
TEST_P(ImportacaoPessoaTest, TheLogViewerDecodesWindows1252) {
  os::AppendTextLine(ArqLog, QStringLiteral("01/02/2024 10:00:00 -- Importação concluída: D'ÁVILA"));
  const QByteArray antes = [&] {
    QFile f(ArqLog);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  ASSERT_TRUE(antes.contains("Importa\xe7\xe3o"));  // stored in the Windows code page
  ui::TVisualizadorTexto v(ArqLog);
  EXPECT_TRUE(v.memTexto->isReadOnly());
  EXPECT_EQ(v.memTexto->toPlainText(), QStringLiteral("01/02/2024 10:00:00 -- Importação concluída: D'ÁVILA\n"));
  EXPECT_EQ(v.windowTitle(), QStringLiteral("LodvarVelu.log"));
  Foto(v, "visualizador_log.png");
  EXPECT_THROW(ui::TVisualizadorTexto(pasta.filePath("nao_existe.log")), Exception);
}

// ---- progress -----------------------------------------------------------------------------------------

// The delimited import's bar counts the bytes read against the file's size.
TEST_P(ImportacaoPessoaTest, TheTextProgressCountsBytes) {
  const QString arquivo = Arquivo("barra.csv", Linhas(300));
  const qint64 tamanho = QFileInfo(arquivo).size();
  auto d = Delimitada(arquivo, 0);
  int meio = -1;
  AcaoNaLinha acao(150, [&] { meio = d->frmInforma->Gauge->value(); });
  d->btnOKClick();
  EXPECT_EQ(d->frmInforma->Gauge->maximum(), tamanho);
  EXPECT_EQ(d->frmInforma->Gauge->value(), tamanho);
  EXPECT_GE(meio, 0);
  EXPECT_LT(meio, tamanho);
  // The table's name is not cut.
  d->frmInforma->setInformacao(QStringLiteral("TGFPAR_HISTORICO_DE_CLIENTES"));
  d->frmInforma->show();
  QApplication::processEvents();
  EXPECT_GE(d->frmInforma->labInfo->width(), d->frmInforma->labInfo->sizeHint().width());
  d->frmInforma->hide();
}

// ---- the main window --------------------------------------------------------------------------------------

class JanelaPessoaTest : public JanelaImportadorTest {};
DV_DB_TEST_SUITE(JanelaPessoaTest);

// A path typed key by key shows nothing; it is checked when committed.
TEST_P(JanelaPessoaTest, TypingAPathChecksItWhenCommitted) {
  auto f = Janela();
  f->show();
  const QString arquivo = Arquivo("digitado.csv", {"1"});
  f->ediOrigem->setFocus();
  QTest::keyClicks(f->ediOrigem, arquivo.left(arquivo.size() - 4));
  EXPECT_TRUE(Mensagens().isEmpty());
  // Clearing it key by key neither.
  for (int i = 0; i < 5; ++i) QTest::keyClick(f->ediOrigem, Qt::Key_Backspace);
  EXPECT_TRUE(Mensagens().isEmpty());
  QTest::keyClick(f->ediOrigem, Qt::Key_Return);  // a name of no file, committed
  EXPECT_EQ(Mensagens(), QStringList{"Arquivo não Existe."});
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("ShowError"));
  f->ediOrigem->selectAll();
  QTest::keyClicks(f->ediOrigem, arquivo);
  QTest::keyClick(f->ediOrigem, Qt::Key_Enter);
  EXPECT_EQ(Mensagens().size(), 1);
  EXPECT_EQ(f->NomeArquivo, arquivo);
  // A name typed and not committed is checked by the load.
  f->ediOrigem->selectAll();
  QTest::keyClicks(f->ediOrigem, pasta.filePath("outro.csv"));
  f->radImportarDe->SetItemIndex(1);
  f->rbtArqDelimitado->click();
  f->ediDelimitador->setText(QStringLiteral(";"));
  f->cbxTabela->setEditText(QStringLiteral("TGFPAR"));
  try {
    f->btnCarregarClick();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Arquivo não Existe."));
  }
}

// The remembered file was renamed "$" by its import: the field is left
// blank, without a message, the other choices come back.
TEST_P(JanelaPessoaTest, ARememberedFileThatIsGoneIsLeftBlank) {
  const QString arquivo = Arquivo("lembrado.csv", {"1"});
  {
    auto f = Janela();
    f->radImportarDe->SetItemIndex(1);
    f->rbtArqDelimitado->click();
    f->ediDelimitador->setText(QStringLiteral(";"));
    f->cbxTabela->setEditText(QStringLiteral("TGFPAR"));
    f->ediOrigem->setText(arquivo);
  }
  QFile::rename(arquivo, pasta.filePath("$lembrado.csv"));
  auto f = Janela();
  EXPECT_TRUE(Mensagens().isEmpty());
  EXPECT_TRUE(f->ediOrigem->text().isEmpty());
  EXPECT_TRUE(f->NomeArquivo.isEmpty());
  EXPECT_EQ(f->radImportarDe->ItemIndex(), 1);
  EXPECT_TRUE(f->rbtArqDelimitado->isChecked());
  EXPECT_EQ(f->cbxTabela->currentText(), QStringLiteral("TGFPAR"));
}

TEST_P(JanelaPessoaTest, BookkeepingTablesAreNoDestination) {
  auto f = Janela();
  f->Conectar();
  EXPECT_GE(f->cbxTabela->findText(QStringLiteral("TGFPAR")), 0);
  for (const char* tabela : {"DVSCHEMA", "DVSEQUENCIA", "DVRESERVAIMP"})
    EXPECT_LT(f->cbxTabela->findText(QString::fromLatin1(tabela), Qt::MatchFixedString), 0) << tabela;

  // Typed by hand, in any case and with blanks, they are refused before any
  // dialog opens.
  const qint64 aplicados = Conta(QStringLiteral("SELECT COUNT(*) FROM DVSCHEMA"));
  const QString arquivo = Arquivo("proprias.csv", {"x.sql;2024"});
  f->radImportarDe->SetItemIndex(1);
  f->rbtArqDelimitado->click();
  f->ediDelimitador->setText(QStringLiteral(";"));
  f->ediOrigem->setText(arquivo);
  auto recusa = [](const char* tabela) {
    return QStringLiteral("A tabela %1 é de uso interno do sistema e não pode ser destino de importação.")
        .arg(QString::fromLatin1(tabela));
  };
  bool abriu = false;
  app::ExecutorModalTemporario executor([&](QDialog&) {
    abriu = true;
    return static_cast<int>(ui::mrCancel);
  });
  const std::pair<const char*, const char*> digitadas[] = {
      {"DVSCHEMA", "DVSCHEMA"}, {"dvsequencia", "DVSEQUENCIA"}, {" DvReservaImp ", "DVRESERVAIMP"}};
  for (const auto& [digitada, tabela] : digitadas) {
    SCOPED_TRACE(digitada);
    f->cbxTabela->setEditText(QString::fromLatin1(digitada));
    EXPECT_EQ(dvtest::MensagemDe([&] { f->btnCarregarClick(); }), recusa(tabela));
    EXPECT_EQ(dvtest::MensagemDe([&] { f->btnImportarClick(); }), recusa(tabela));
  }
  EXPECT_FALSE(abriu);
  // A dialog handed one of them refuses it too, on both roads.
  TfrmImpArqDelim texto;
  texto.ArquivoOrigem = arquivo;
  texto.TabelaDestino = QStringLiteral("DVSCHEMA");
  texto.Delimitador = QStringLiteral(";");
  EXPECT_EQ(dvtest::MensagemDe([&] { texto.FormShow(); }), recusa("DVSCHEMA"));
  EXPECT_EQ(dvtest::MensagemDe([&] { texto.btnOKClick(); }), recusa("DVSCHEMA"));
  const QString planilha = pasta.filePath("parceiros.xls");
  ASSERT_TRUE(QFile::copy(dvtest::PastaFixtures() + QStringLiteral("/planilha/parceiros.xls"), planilha));
  TfrmImpPlanilha dialogo;
  dialogo.ArquivoOrigem = planilha;
  dialogo.TabelaDestino = QStringLiteral("DVSCHEMA");
  dialogo.IndiceAba = 1;
  EXPECT_EQ(dvtest::MensagemDe([&] { dialogo.FormShow(); }), recusa("DVSCHEMA"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM DVSCHEMA")), aplicados);
  EXPECT_TRUE(QFile::exists(arquivo));
}

// ---- Portuguese ---------------------------------------------------------------------------------------

TEST(PortuguesPessoa, QtTextsAndFileErrors) {
  ASSERT_TRUE(ui::InstalaTraducoesQt()) << "qt6-translations-l10n";
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Procurar em:"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
  // The entry kinds of the file chooser's list, which Qt's file leaves in
  // English.
  {
    QTemporaryDir lista;
    QFile(lista.filePath(QStringLiteral("a.xyzw"))).open(QIODevice::WriteOnly);
    QAbstractFileIconProvider tipos;
    EXPECT_EQ(tipos.type(QFileInfo(lista.path())), QStringLiteral("Pasta"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg(QStringLiteral("xyzw")),
              QStringLiteral("Arquivo xyzw"));
  }
  QTemporaryDir pasta;
  const QString falta = pasta.filePath("falta.csv");
  QFile f(falta);
  EXPECT_FALSE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(os::MensagemErroArquivo(os::OperacaoArquivo::Abrir, falta, f),
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": o arquivo não existe.").arg(falta));
  try {
    os::ReadTextLines(falta);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não foi possível abrir o arquivo \"%1\": o arquivo não existe.").arg(falta));
  }
}

// ---- pictures ---------------------------------------------------------------------------------------------

// Pictures of what a person sees, when DV_SCREENSHOT_DIR names a folder (run
// under a display server, e.g. xvfb-run with QT_QPA_PLATFORM=xcb): the file
// chooser, the progress window during a 400,000-line import, the question
// that stops it, and the log viewer. The Qt dialogs are the real ones.
TEST_P(ImportacaoPessoaTest, Pictures) {
  const QString fotos = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  if (fotos.isEmpty() || Pg()) GTEST_SKIP() << "DV_SCREENSHOT_DIR";
  ASSERT_TRUE(ui::InstalaTraducoesQt());
  auto tela = [&](const char* nome) {
    QApplication::processEvents();
    QScreen* s = QGuiApplication::primaryScreen();
    dvtest::Foto(s->grabWindow(0), QLatin1String(nome));
  };
  ui::SetUi(nullptr);  // the program's own dialogs
  struct Volta {
    ui::ScriptedInteraction& s;
    ~Volta() { ui::SetUi(&s); }
  } volta{script.script};

  // The file chooser as the browse button opens it.
  QTimer::singleShot(800, [&] {
    tela("seletor_arquivo.png");
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  QString escolhido;
  ui::Ui().OpenFileName(QStringLiteral("Arquivo Origem"), QStringLiteral("Arquivo Csv (*.CSV)|*.CSV"), pasta.path(),
                        escolhido);

  // 400,000 lines: the progress window over its dialog, pictured halfway,
  // then "&Cancelar": the question, pictured, then answered Sim.
  QTimer avisos;  // the notices shown once the import stops are acknowledged
  QObject::connect(&avisos, &QTimer::timeout, [] {
    if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      if (!caixa->buttons().isEmpty()) caixa->buttons().first()->click();
  });
  std::unique_ptr<TfrmImpArqDelim> d;
  AcaoNaLinha acao(200000, [&] {
    tela("progresso_1.png");
    tela("progresso_2.png");
    QTimer::singleShot(600, [&] {
      tela("pergunta_interromper.png");
      if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        for (QAbstractButton* b : caixa->buttons())
          if (b->text() == QStringLiteral("&Sim")) b->click();
      avisos.start(300);
    });
    d->btnCancela->click();
  });
  QStringList linhas;
  linhas.reserve(400000);
  for (int i = 1; i <= 400000; ++i) linhas << QStringLiteral("%1;CLIENTE %1;%1,50;15/03/2024").arg(i);
  const QString arquivo = Arquivo("grande.csv", linhas);
  d = Delimitada(arquivo, 50000);
  d->resize(860, 420);
  d->show();
  d->btnOKClick();
  avisos.stop();
  EXPECT_TRUE(Log().filter(QStringLiteral("Importação interrompida pelo usuário")).size() == 1)
      << Log().join('\n').toStdString();
  d->hide();

  // The log in the program's own viewer.
  QTimer::singleShot(800, [&] {
    tela("visualizador_log.png");
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  ui::Ui().ViewTextFile(ArqLog);
}

}  // namespace
