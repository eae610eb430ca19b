// The main window: first start on the embedded database, the checks of a
// load in their order, the kind and option rules, the saved choices, and
// the whole road of a delimited file from the main window to the table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "app/GrupoOpcoes.h"
#include "app/frmImpArqDelim.h"
#include "app/frmImpArqPosic.h"
#include "app/frmImportador.h"
#include "base/DmTSI.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"
#include "platform/db/Aliases.h"
#include "platform/db/Catalogue.h"
#include "tests/app/ImportacaoTest.h"

namespace {

TEST(JanelaPrincipal, FirstShowCreatesAndOpensTheEmbeddedDatabase) {
  QTemporaryDir dir;
  const QByteArray old = qgetenv("DATAVARRO_HOME");
  qputenv("DATAVARRO_HOME", dir.path().toUtf8());
  // The login as the operator would pass it: the embedded alias, created
  // on the first start.
  const auto loginAntigo = TfrmImportador::Login;
  TfrmImportador::Login = [](TfrmImportador&) {
    const QStringList aliases = db::EnsureEmbeddedAlias();
    if (aliases.isEmpty()) return false;
    DmTSI().ConectaAlias(aliases.first());
    return true;
  };
  {
    TDmTSI dm;
    TdmLodvar lodvar;
    EXPECT_FALSE(dm.dba.Connected());
    TfrmImportador frm;
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Importador"));
    EXPECT_EQ(ArqLog, dir.filePath(QStringLiteral("LodvarVelu.log")));
    EXPECT_EQ(ArqPreConfig, dir.filePath(QStringLiteral("PreConfig.ini")));
    EXPECT_EQ(ArqDePara, dir.filePath(QStringLiteral("DePara.ini")));
    frm.show();
    QApplication::processEvents();
    ASSERT_TRUE(dm.dba.Connected());
    EXPECT_EQ(dm.dba.DatabaseName(), QStringLiteral("DBNNorux"));
    EXPECT_TRUE(dm.dba.Catalog().TableExists(QStringLiteral("TSIUSU")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("datavarro.db"))));
    EXPECT_EQ(frm.ChaveConfiguracao, QStringLiteral("AENIVQSNHA"));
    // First run: no kind chosen, the table box empty.
    EXPECT_EQ(frm.radImportarDe->ItemIndex(), -1);
    EXPECT_TRUE(frm.cbxTabela->currentText().isEmpty());
    EXPECT_FALSE(frm.grab().isNull());
  }
  TfrmImportador::Login = loginAntigo;
  os::ResetRegional();  // the central module set its date-text names
  if (old.isEmpty()) qunsetenv("DATAVARRO_HOME");
  else qputenv("DATAVARRO_HOME", old);
}

// Esc at the login ends the program: no "Deseja sair do sistema ?" that a
// "Não" could answer, and entering the table field (a click, then the focus
// coming back after a message) neither reconnects nor tells of the missing
// connection over and over.
TEST(JanelaPrincipal, EscNoLoginEncerraOPrograma) {
  ui::ScopedScript s;
  for (int i = 0; i < 5; ++i) s.script.Push(ui::mrNo);  // "Não" to whatever is asked
  const auto loginAntigo = TfrmImportador::Login;
  TfrmImportador::Login = [](TfrmImportador&) { return false; };
  {
    TDmTSI dm;
    TdmLodvar lodvar;
    TfrmImportador frm;
    frm.show();
    for (Qt::FocusReason motivo : {Qt::MouseFocusReason, Qt::ActiveWindowFocusReason, Qt::TabFocusReason}) {
      QFocusEvent entra(QEvent::FocusIn, motivo);
      QApplication::sendEvent(frm.cbxTabela, &entra);
    }
    bool preso = false;
    QTimer guarda;
    guarda.setSingleShot(true);
    QObject::connect(&guarda, &QTimer::timeout, [&] {
      preso = true;
      QCoreApplication::exit(1);
    });
    guarda.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(preso) << "the program did not end";
    EXPECT_FALSE(frm.isVisible());
    EXPECT_FALSE(dm.dba.Connected());
    EXPECT_TRUE(s.script.shown.empty()) << s.script.Texts().join(QLatin1Char('|')).toStdString();
  }
  TfrmImportador::Login = loginAntigo;
  os::ResetRegional();
}

class JanelaPrincipalTest : public JanelaImportadorTest {
 protected:
  // The message of the failure of a load, empty when it did not fail.
  static QString FalhaCarregar(TfrmImportador& f) {
    try {
      f.btnCarregarClick();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
};

DV_DB_TEST_SUITE(JanelaPrincipalTest);

TEST_P(JanelaPrincipalTest, ChecksOfALoadInTheirOrder) {
  auto f = Janela();
  const QString arquivo = Arquivo("origem.csv", {"1;A"});
  const QString comDolar = Arquivo("$velho.csv", {"1;A"});
  int abertos = 0;
  app::ExecutorModalTemporario executor([&](QDialog&) {
    ++abertos;
    return static_cast<int>(ui::mrCancel);
  });

  f->ediOrigem->setText(comDolar);
  EXPECT_EQ(FalhaCarregar(*f), QStringLiteral("Nome do arquivo de origem não pode conter o caracter $."));
  f->ediOrigem->setText(arquivo);
  EXPECT_EQ(FalhaCarregar(*f), QStringLiteral("Informe de que tipo é o arquivo de origem."));
  f->radImportarDe->SetItemIndex(1);
  EXPECT_EQ(FalhaCarregar(*f), QStringLiteral("Escolha uma da opções: Arquivo Delimitado ou Arquivo Posicionado."));
  f->rbtArqDelimitado->click();
  EXPECT_EQ(FalhaCarregar(*f), QStringLiteral("Informe o delimitador do arquivo."));
  f->ediDelimitador->setText(QStringLiteral(";"));
  {
    const QSignalBlocker b(f->ediOrigem);
    f->ediOrigem->setText(QStringLiteral("  "));
  }
  EXPECT_EQ(FalhaCarregar(*f), QStringLiteral("Informe o arquivo de origem."));
  f->ediOrigem->setText(arquivo);
  EXPECT_EQ(FalhaCarregar(*f), QStringLiteral("Selecione a Tabela de destino."));
  // A typed name that is not a table of the database never reaches SQL.
  f->cbxTabela->setEditText(QStringLiteral("TGFPAR WHERE 1=1; --"));
  EXPECT_FALSE(FalhaCarregar(*f).isEmpty());
  EXPECT_EQ(abertos, 0);
  f->cbxTabela->setEditText(QStringLiteral("tgfpar"));
  EXPECT_EQ(FalhaCarregar(*f), QString());
  EXPECT_EQ(abertos, 1);
  // A workbook without a sheet chosen.
  f->radImportarDe->SetItemIndex(0);
  EXPECT_TRUE(f->cbxSheet->isVisibleTo(f.get()));
  EXPECT_EQ(FalhaCarregar(*f), QStringLiteral("Escolha uma Aba da Planilha para ser importada."));
}

TEST_P(JanelaPrincipalTest, KindAndOptions) {
  auto f = Janela();
  EXPECT_FALSE(f->gbxOpcoes->isEnabled());
  EXPECT_FALSE(f->ediDelimitador->isEnabled());
  EXPECT_FALSE(f->cbxSheet->isVisibleTo(f.get()));
  f->radImportarDe->SetItemIndex(1);
  EXPECT_TRUE(f->gbxOpcoes->isEnabled());
  EXPECT_FALSE(f->rbtArqPosicionado->isChecked());
  EXPECT_FALSE(f->rbtArqDelimitado->isChecked());
  f->rbtArqDelimitado->click();
  EXPECT_TRUE(f->ediDelimitador->isEnabled());
  f->ediDelimitador->setText(QStringLiteral("|"));
  f->rbtArqPosicionado->click();
  EXPECT_TRUE(f->rbtArqPosicionado->isChecked());
  EXPECT_FALSE(f->rbtArqDelimitado->isChecked());
  EXPECT_FALSE(f->ediDelimitador->isEnabled());
  EXPECT_TRUE(f->ediDelimitador->text().isEmpty());
  // Every change of kind leaves both options unchosen.
  f->radImportarDe->SetItemIndex(0);
  EXPECT_FALSE(f->gbxOpcoes->isEnabled());
  f->radImportarDe->SetItemIndex(1);
  EXPECT_FALSE(f->rbtArqPosicionado->isChecked());
  EXPECT_FALSE(f->rbtArqDelimitado->isChecked());
  // The browse filter follows the choices.
  f->ediOrigemEnter();
  EXPECT_TRUE(f->FiltroOrigem.isEmpty());
  f->rbtArqDelimitado->click();
  f->ediOrigemEnter();
  EXPECT_EQ(f->FiltroOrigem, QStringLiteral("Arquivo Csv (*.CSV)|*.CSV"));
  f->rbtArqPosicionado->click();
  f->ediOrigemEnter();
  EXPECT_EQ(f->FiltroOrigem, QStringLiteral("Arquivo Txt (*.TXT)|*.TXT"));
  f->radImportarDe->SetItemIndex(0);
  f->ediOrigemEnter();
  EXPECT_EQ(f->FiltroOrigem, QStringLiteral("Arquivo Excel (*.XLS)|*.XLS"));
  // The dialog also offers any file, and a .txt for a delimited file.
  EXPECT_EQ(f->FiltroDialogo(), QStringLiteral("Arquivo Excel (*.XLS)|*.XLS|Todos os arquivos (*.*)|*"));
  f->radImportarDe->SetItemIndex(1);
  f->rbtArqDelimitado->click();
  f->ediOrigemEnter();
  EXPECT_EQ(f->FiltroDialogo(),
            QStringLiteral("Arquivo Csv (*.CSV)|*.CSV|Arquivo Txt (*.TXT)|*.TXT|Todos os arquivos (*.*)|*"));
}

TEST_P(JanelaPrincipalTest, FileEditAndTableList) {
  auto f = Janela();
  const QString arquivo = Arquivo("dados.csv", {"1"});
  // Typed letter by letter: every change names a missing file but the last.
  f->ediOrigem->setText(arquivo.left(arquivo.size() - 1));
  EXPECT_EQ(script.script.shown.back().text, QStringLiteral("Arquivo não Existe."));
  EXPECT_EQ(script.script.shown.back().kind, QStringLiteral("ShowError"));
  const size_t vistos = script.script.shown.size();
  f->ediOrigem->setText(QLatin1Char('"') + arquivo + QLatin1Char('"'));  // pasted in quotes
  EXPECT_EQ(script.script.shown.size(), vistos);
  EXPECT_EQ(f->NomeArquivo, arquivo);
  // The table list is the catalogue's; the typed text stays.
  f->cbxTabela->setEditText(QStringLiteral("TGF"));
  f->Conectar();
  EXPECT_EQ(f->cbxTabela->currentText(), QStringLiteral("TGF"));
  EXPECT_GE(f->cbxTabela->findText(QStringLiteral("TGFPAR")), 0);
  EXPECT_GE(f->cbxTabela->findText(QStringLiteral("TSICONF")), 0);
  // Every table of the catalogue but the program's own bookkeeping tables.
  QStringList tabelas = dm->dba.Catalog().Tables();
  tabelas.removeIf([](const QString& t) { return t.toUpper().startsWith(QLatin1String("DV")); });
  EXPECT_EQ(f->cbxTabela->count(), tabelas.size());
  // Browsing: the chosen file goes into the edit.
  script.script.Push(ui::mrOk, pasta.filePath("dados.csv"));
  f->ediOrigem->clear();
  f->ediOrigemBotaoClick();
  EXPECT_EQ(f->ediOrigem->text(), arquivo);
}

TEST_P(JanelaPrincipalTest, ChoicesAreSavedAndComeBack) {
  const QString arquivo = Arquivo("guardado.csv", {"1"});
  {
    auto f = Janela();
    f->radImportarDe->SetItemIndex(1);
    f->rbtArqDelimitado->click();
    f->ediDelimitador->setText(QStringLiteral("::"));
    f->cbxTabela->setEditText(QStringLiteral("TGFPAR"));
    f->ediOrigem->setText(arquivo);
  }
  QStringList lista;
  dm->CarregarConfiguracao(0, QStringLiteral("AENIVQSNHA"), lista);
  EXPECT_EQ(lista, (QStringList{"TipoArqPlanilha=N", "TipoArquivTexto=S", "ArquivodeOrigem=" + arquivo,
                                "TabeladeDestino=TGFPAR", "OpcArqPosiciona=N", "OpcArqDelimitad=S",
                                "TextoDelimitado=::"}));
  {
    auto f = Janela();
    EXPECT_EQ(f->radImportarDe->ItemIndex(), 1);
    EXPECT_TRUE(f->rbtArqDelimitado->isChecked());
    EXPECT_EQ(f->ediDelimitador->text(), QStringLiteral("::"));
    EXPECT_EQ(f->cbxTabela->currentText(), QStringLiteral("TGFPAR"));
    EXPECT_EQ(f->ediOrigem->text(), arquivo);
    EXPECT_EQ(f->NomeArquivo, arquivo);
    f->radImportarDe->SetItemIndex(0);  // saved as a workbook now: sheet index, options kept
  }
  dm->CarregarConfiguracao(0, QStringLiteral("AENIVQSNHA"), lista);
  EXPECT_TRUE(lista.contains(QStringLiteral("TipoArqPlanilha=S")));
  EXPECT_TRUE(lista.contains(QStringLiteral("AbasdaPlanilhaa=-1")));
  EXPECT_TRUE(lista.contains(QStringLiteral("TextoDelimitado=::")));
  // A saved file that no longer exists is left blank, without a message.
  QFile::remove(arquivo);
  auto f = std::make_unique<TfrmImportador>();
  EXPECT_NO_THROW(f->FormShow());
  EXPECT_TRUE(f->ediOrigem->text().isEmpty());
  EXPECT_EQ(f->radImportarDe->ItemIndex(), 0);
  EXPECT_EQ(f->cbxTabela->currentText(), QStringLiteral("TGFPAR"));
}

TEST_P(JanelaPrincipalTest, ClosingAsks) {
  auto f = Janela();
  script.script.Push(ui::mrNo);
  EXPECT_FALSE(f->FormCloseQuery());
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Deseja sair do sistema ?"));
  script.script.Push(ui::mrYes);
  EXPECT_TRUE(f->FormCloseQuery());
}

TEST_P(JanelaPrincipalTest, ImportOfACsvFromTheMainWindow) {
  CriaTabelaTeste();
  QStringList linhas;
  for (int i = 1; i <= 30; ++i) linhas << QStringLiteral("%1;CLIENTE %1;%1,25;0%2/01/2024").arg(i).arg(1 + i % 9);
  const QString arquivo = Arquivo("clientes.csv", linhas);
  auto f = Janela();
  f->radImportarDe->SetItemIndex(1);
  f->rbtArqDelimitado->click();
  f->ediDelimitador->setText(QStringLiteral(";"));
  f->ediOrigem->setText(arquivo);
  f->cbxTabela->setEditText(QStringLiteral("TSTIMP"));
  Foto(*f, "janela_principal.png");

  QString classe;
  app::ExecutorModalTemporario executor([&](QDialog& d) {
    classe = QString::fromLatin1(d.metaObject()->className());
    auto& dlg = dynamic_cast<TfrmImpArqDelim&>(d);
    EXPECT_EQ(dlg.ArquivoOrigem, arquivo);
    EXPECT_EQ(dlg.TabelaDestino, QStringLiteral("TSTIMP"));
    EXPECT_EQ(dlg.Delimitador, QStringLiteral(";"));
    dlg.FormShow();
    Mapeia(dlg, "CODIGO", "POSICAO", 1);
    Mapeia(dlg, "NOME", "POSICAO", 2);
    Mapeia(dlg, "VALOR", "POSICAO", 3);
    Mapeia(dlg, "DATA", "POSICAO", 4);
    Mapeia(dlg, "ATIVO", "DE_PARA", "_>N");  // no source: the empty value becomes N
    dlg.resize(820, 330);
    Foto(dlg, "mapeamento.png");
    dlg.btnOKClick();
    dlg.hide();
    return static_cast<int>(ui::mrCancel);
  });
  f->btnImportarClick();  // a text file opens as with "Carregar Arquivo"
  EXPECT_FALSE(f->ImportacaoAutomatica);
  EXPECT_EQ(classe, QStringLiteral("TfrmImpArqDelim"));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP"), 30);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSTIMP WHERE ATIVO = 'N'"), 30);
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso."));
  EXPECT_TRUE(QFile::exists(pasta.filePath("$clientes.csv")));
  // The renamed file is refused at the next load.
  f->ediOrigem->setText(pasta.filePath("$clientes.csv"));
  EXPECT_EQ(FalhaCarregar(*f), QStringLiteral("Nome do arquivo de origem não pode conter o caracter $."));

  // The fixed-width option opens the fixed-width dialog.
  f->rbtArqPosicionado->click();
  f->ediOrigem->setText(Arquivo("fixo.txt", {"1"}));
  app::ExecutorModalTemporario outro([&](QDialog& d) {
    classe = QString::fromLatin1(d.metaObject()->className());
    return static_cast<int>(ui::mrCancel);
  });
  f->btnCarregarClick();
  EXPECT_EQ(classe, QStringLiteral("TfrmImpArqPosic"));
}

}  // namespace
