#pragma once
// A fresh database with a template printer made on it, and a folder for
// template files and output.
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "print/frmFuncoesImpressao.h"
#include "tests/base/DmTSITest.h"

class ImpressaoTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    imp = std::make_unique<TfrmFuncoesImpressao>(*dm);
  }
  void TearDown() override {
    imp.reset();
    DmTSITest::TearDown();
  }
  // Writes a template file (lines joined by CR LF, Windows-1252) into the
  // test folder and returns its path.
  QString Modelo(const QString& nome, const QStringList& linhas) {
    const QString caminho = pasta.filePath(nome);
    QFile f(caminho);
    f.open(QIODevice::WriteOnly);
    QString texto = linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QByteArray bytes;
    for (QChar c : texto) bytes.append(c.unicode() < 256 ? static_cast<char>(c.unicode()) : '?');
    f.write(bytes);
    return caminho;
  }
  QTemporaryDir pasta;
  std::unique_ptr<TfrmFuncoesImpressao> imp;
};
