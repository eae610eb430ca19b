// "Propriedades da Tabela destino": extension rules, the overwrite question
// and the entry function's answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "base/security/frmExportacao.h"
#include "tests/base/DmTSITest.h"

namespace {

class ExportacaoDestino : public DmTSITest {};

TEST(ExportacaoExtensao, ReplacesOnlyTheLastExtensionOfTheFileName) {
  struct Caso {
    const char* nome;
    int tipo;
    bool fixo;
    const char* esperado;
  };
  // Type 4 gives CSV, or TXT with fixed width; type 2 stays DBF even with fixed width. Only what
  // follows the last dot of the file name is replaced, so "a.v2.csv" keeps "v2". The dot in
  // "pasta.d" belongs to the folder, and the extension is added.
  const Caso casos[] = {
      {"/tmp/x/Exporta.db", 4, false, "/tmp/x/Exporta.CSV"},
      {"/tmp/x/Exporta.db", 4, true, "/tmp/x/Exporta.TXT"},
      {"a.v2.csv", 4, true, "a.v2.TXT"},
      {"pasta.d/arquivo", 4, false, "pasta.d/arquivo.CSV"},
      {"Exporta.csv", 1, false, "Exporta.DB"},
      {"Exporta.csv", 2, true, "Exporta.DBF"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(TfrmExportacao::TrocaExtensao(QLatin1String(c.nome), TfrmExportacao::ExtensaoDoTipo(c.tipo, c.fixo)),
              QLatin1String(c.esperado))
        << c.nome;
}

TEST_P(ExportacaoDestino, TypeAndFixedWidthChangeTheNameButNotItsFolder) {
  TfrmExportacao d;
  // A child widget reports itself visible only once its window is shown, which the visibility
  // check below needs.
  d.show();
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Propriedades da Tabela destino"));
  EXPECT_FALSE(d.rbParadox->isEnabled());
  EXPECT_FALSE(d.rbDBase->isEnabled());
  EXPECT_TRUE(d.rbASCII->isChecked());
  EXPECT_TRUE(d.chkTamFixo->isVisible());
  EXPECT_FALSE(d.edtQuantidade->isEnabled());
  d.edtArquivo->setText(QStringLiteral("/dados/saida/Exporta.db"));
  // Setting the text doesn't touch the extension, so the rule is applied by hand here. Later
  // changes of the check box apply it by themselves.
  d.AtualizaTipo();
  EXPECT_EQ(d.edtArquivo->text(), QStringLiteral("/dados/saida/Exporta.CSV"));
  d.chkTamFixo->setChecked(true);
  EXPECT_EQ(d.edtArquivo->text(), QStringLiteral("/dados/saida/Exporta.TXT"));
  EXPECT_EQ(d.IndiceFiltro, 4);
  d.chkTamFixo->setChecked(false);
  EXPECT_EQ(d.edtArquivo->text(), QStringLiteral("/dados/saida/Exporta.CSV"));
  d.rbIniciarClick();
  EXPECT_TRUE(d.edtQuantidade->isEnabled());
  // The dot is the thousands separator, so the text means 1500 and not one and a half.
  d.edtQuantidade->setText(QStringLiteral("1.500"));
  EXPECT_EQ(d.Quantidade(), 1500);
  d.rbTodosRegistrosClick();
  EXPECT_FALSE(d.edtQuantidade->isEnabled());
}

TEST_P(ExportacaoDestino, OverwriteNeedsYes) {
  QTemporaryDir pasta;
  const QString arquivo = QDir(pasta.path()).filePath(QStringLiteral("Exporta.CSV"));
  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  TfrmExportacao d;
  d.edtArquivo->setText(arquivo);
  script.script.Push(ui::mrNo);
  d.btnOKClick();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Arquivo %1 já existe. Você deseja sobrepor ele?").arg(arquivo));
  EXPECT_EQ(script.script.Last().type, ui::MsgDlgType::Warning);
  // Answering "no" must leave the dialog unfinished, with the typed name intact, so that the same
  // window can be confirmed again below.
  EXPECT_EQ(d.result(), 0);
  EXPECT_EQ(d.edtArquivo->text(), arquivo);
  script.script.Push(ui::mrYes);
  d.btnOKClick();
  EXPECT_EQ(d.result(), ui::mrOk);
}

TEST_P(ExportacaoDestino, EntryFunctionProposesAndAnswers) {
  QTemporaryDir pasta;
  QString nome = QStringLiteral("Exporta.csv");
  int tipo = 4, quantidade = 0;
  // The entry function blocks in a modal dialog, so the steps are scheduled first and run from the
  // dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TfrmExportacao*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    // A name without a folder is placed in PastaInicial, and its extension is rewritten for type
    // 4.
    EXPECT_EQ(d->edtArquivo->text(), QDir(d->PastaInicial).filePath(QStringLiteral("Exporta.CSV")));
    EXPECT_TRUE(d->rbTodosRegistros->isChecked());
    d->edtArquivo->setText(QDir(pasta.path()).filePath(QStringLiteral("saida.txt")));
    // Fixed width turns the extension into "TXT", which is why the name comes back as "saida.TXT"
    // while the type stays 4.
    d->chkTamFixo->setChecked(true);
    d->rbIniciarClick();
    d->edtQuantidade->setText(QStringLiteral("10"));
    d->btnOK->click();
  });
  ASSERT_TRUE(PropriedadesTabelaDestino(nome, tipo, quantidade));
  EXPECT_EQ(nome, QDir(pasta.path()).filePath(QStringLiteral("saida.TXT")));
  EXPECT_EQ(tipo, 4);
  EXPECT_EQ(quantidade, 10);

  // A count given in selects "&Iniciar"; cancel leaves the arguments alone.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TfrmExportacao*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->rbIniciar->isChecked());
    EXPECT_EQ(d->edtQuantidade->text(), QStringLiteral("10"));
    d->btnCancela->click();
  });
  // The arguments still hold the first call's answers, so the count of 10 is what preselects the
  // option, and the same values must survive the cancel.
  EXPECT_FALSE(PropriedadesTabelaDestino(nome, tipo, quantidade));
  EXPECT_EQ(nome, QDir(pasta.path()).filePath(QStringLiteral("saida.TXT")));
  EXPECT_EQ(quantidade, 10);
}

DV_DB_TEST_SUITE(ExportacaoDestino);

}  // namespace
