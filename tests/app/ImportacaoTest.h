#pragma once
// A central data module on a fresh database, the import data module, and a
// temporary program folder holding the import's log and INI files.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>

#include "app/ExecutaModal.h"
#include "app/Ganchos.h"
#include "app/dmLodvar.h"
#include "app/frmImpArqDelim.h"
#include "app/frmImpTexto.h"
#include "app/frmImportador.h"
#include "platform/db/Catalogue.h"
#include "platform/db/MemoryTable.h"
#include "platform/Erros.h"
#include "platform/os/Codec.h"
#include "platform/ui/Application.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"

// Readable texts in the failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class ImportacaoTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    casaAntiga_ = qgetenv("DATAVARRO_HOME");
    qputenv("DATAVARRO_HOME", pasta.path().toUtf8());
    ArqPreConfig = pasta.filePath(QStringLiteral("PreConfig.ini"));
    ArqLog = pasta.filePath(QStringLiteral("LodvarVelu.log"));
    ArqDePara = pasta.filePath(QStringLiteral("DePara.ini"));
    lodvar = std::make_unique<TdmLodvar>();
    LigaGanchos(*lodvar);  // as the program does at start
  }
  void TearDown() override {
    lodvar.reset();
    if (casaAntiga_.isEmpty()) qunsetenv("DATAVARRO_HOME");
    else qputenv("DATAVARRO_HOME", casaAntiga_);
    DmTSITest::TearDown();
  }

  // A table of our own for the import cases: integer key, text, decimal,
  // date and an optional code.
  void CriaTabelaTeste() {
    dm->dba.ExecSQL(QStringLiteral(
        "CREATE TABLE TSTIMP (CODIGO INTEGER NOT NULL, NOME VARCHAR(40) NOT NULL, VALOR DECIMAL(15,2), "
        "DATA DATE, CODPROD INTEGER, ATIVO CHAR(1) DEFAULT 'S' NOT NULL, PRIMARY KEY (CODIGO))"));
    dm->dba.Catalog().Invalidate();
  }

  // Writes a Windows-1252 text file with CR LF line ends.
  QString Arquivo(const QString& nome, const QStringList& linhas) {
    const QString caminho = pasta.filePath(nome);
    os::WriteTextLines(caminho, linhas);
    return caminho;
  }

  // The texts of the log lines (what follows "date time -- ").
  QStringList Log() const {
    QStringList textos;
    if (!QFile::exists(ArqLog)) return textos;
    for (const QString& l : os::ReadTextLines(ArqLog)) {
      const int p = l.indexOf(QStringLiteral(" -- "));
      textos << (p >= 0 ? l.mid(p + 4) : l);
    }
    return textos;
  }

  // Sets one source field of the mapping row of a column.
  static void Mapeia(TfrmImpTexto& d, const QString& coluna, const QString& campo, const QVariant& valor) {
    ASSERT_TRUE(d.rxmDados->Locate(QStringLiteral("COLUNA"), {coluna})) << coluna.toStdString();
    d.rxmDados->Edit();
    d.rxmDados->FieldByName(campo).SetValue(valor);
    d.rxmDados->Post();
  }

  // A delimited dialog on TSTIMP shown, with positions 1 to 4 mapped to the
  // key, the name, the value and the date.
  std::unique_ptr<TfrmImpArqDelim> Delimitada(const QString& arquivo, int linhasCommit = 0) {
    auto d = std::make_unique<TfrmImpArqDelim>();
    d->ArquivoOrigem = arquivo;
    d->TabelaDestino = QStringLiteral("TSTIMP");
    d->Delimitador = QStringLiteral(";");
    d->FormShow();
    Mapeia(*d, "CODIGO", "POSICAO", 1);
    Mapeia(*d, "NOME", "POSICAO", 2);
    Mapeia(*d, "VALOR", "POSICAO", 3);
    Mapeia(*d, "DATA", "POSICAO", 4);
    d->spiLinhasCommit->setValue(linhasCommit);
    return d;
  }

  qint64 Conta(const QString& sql) { return dm->dba.SelectValue(sql).toLongLong(); }

  QStringList Mensagens() const { return script.script.Texts(); }

  QTemporaryDir pasta;
  std::unique_ptr<TdmLodvar> lodvar;

 private:
  QByteArray casaAntiga_;
};

// Saves a picture of a window when DV_SCREENSHOT_DIR names a folder.
inline void Foto(QWidget& w, const char* nome) {
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  if (pasta.isEmpty()) return;
  w.show();
  QApplication::processEvents();
  dvtest::Foto(w, QLatin1String(nome));
}

// The main window on the test database, its login taken as passed.
class JanelaImportadorTest : public ImportacaoTest {
 protected:
  void SetUp() override {
    ImportacaoTest::SetUp();
    loginAntigo_ = TfrmImportador::Login;
    TfrmImportador::Login = [](TfrmImportador&) { return true; };
  }
  void TearDown() override {
    TfrmImportador::Login = loginAntigo_;
    ImportacaoTest::TearDown();
  }
  std::unique_ptr<TfrmImportador> Janela() {
    auto f = std::make_unique<TfrmImportador>();
    f->FormShow();
    return f;
  }

 private:
  std::function<bool(TfrmImportador&)> loginAntigo_;
};
