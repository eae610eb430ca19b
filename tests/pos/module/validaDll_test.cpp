// The vendor-library check: the files of the station's brand at their
// absolute paths, the printer libraries against the manifest's SHA-256.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/os/SettingsStore.h"
#include "pos/module/validaDll.h"
#include "tests/support/ErrosDoTeste.h"

namespace validaDll_test {

// Runs TValidaDll against two throwaway folders that stand for the system and program folders.
// SetUp leaves a station that lacks just the libraries of its brand: the general files exist, and
// the entry e points at both folders and at the manifest's path. A test then writes libraries and
// manifest lines with Escreve and Manifesto, calls Verifica(e) and picks single results with Item.
// Files and e have to be changed before Verifica, since its result describes the disk at that
// call.
class ValidaDll : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pasta.isValid());
    QDir().mkpath(Sistema());
    QDir().mkpath(Programa());
    e.marca = 6;
    e.pastaSistema = Sistema();
    e.pastaPrograma = Programa();
    e.manifesto = QDir(Programa()).filePath(QStringLiteral("bibliotecas-ecf.sha256"));
    for (const QString& n : TValidaDll::ArquivosGerais(false)) Escreve(Programa(), n, "geral");
  }
  QString Sistema() const { return pasta.filePath(QStringLiteral("sistema")); }
  QString Programa() const { return pasta.filePath(QStringLiteral("programa")); }
  static QString Escreve(const QString& dir, const QString& nome, const QByteArray& conteudo) {
    QFile f(QDir(dir).filePath(nome));
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The destructor of
    // f flushes and closes the file before the caller hashes it.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conteudo);
    return f.fileName();
  }
  void Manifesto(const QStringList& linhas) {
    Escreve(Programa(), QStringLiteral("bibliotecas-ecf.sha256"), linhas.join(QLatin1Char('\n')).toUtf8());
  }
  static const TArquivoVerificado* Item(const TResultadoValidaDll& r, const char* nome) {
    // The pointer aims into r.arquivos, so r must outlive it; the name has to match in case, and
    // an absent name gives null.
    for (const TArquivoVerificado& a : r.arquivos)
      if (a.nome == QLatin1String(nome)) return &a;
    return nullptr;
  }
  QTemporaryDir pasta;
  TEntradaValidaDll e;
};

TEST_F(ValidaDll, ManifestoPorArquivo) {
  // DLLG2.DLL right, ATO17.DLL of another build, LEITURA.DLL missing; the
  // copy in the system folder is the one judged.
  Escreve(Programa(), QStringLiteral("DLLG2.DLL"), "antiga");
  const QString dllg2 = Escreve(Sistema(), QStringLiteral("DLLG2.DLL"), "certificada");
  Escreve(Programa(), QStringLiteral("ATO17.DLL"), "outra");
  // Sixty-four equal characters have the length of a SHA-256 in hex but match no content here, so
  // ATO17.DLL is found and then refused on its digest, not on a malformed line.
  Manifesto({QStringLiteral("# bibliotecas certificadas"), TValidaDll::Sha256(dllg2) + QStringLiteral("  DLLG2.DLL"),
             QString(64, u'a') + QStringLiteral("  ATO17.DLL"), QString(64, u'b') + QStringLiteral("  LEITURA.DLL")});
  const TResultadoValidaDll r = TValidaDll::Verifica(e);
  EXPECT_EQ(r.marca, QStringLiteral("URANO"));
  // Five general files from SetUp plus the three libraries of brand 6.
  ASSERT_EQ(r.arquivos.size(), 8);
  EXPECT_TRUE(Item(r, "DLLG2.DLL")->ok);
  EXPECT_EQ(Item(r, "DLLG2.DLL")->pasta, dllg2);
  EXPECT_EQ(Item(r, "ATO17.DLL")->motivo, QString::fromUtf8("versão diferente"));
  EXPECT_EQ(Item(r, "LEITURA.DLL")->motivo, QString::fromUtf8("não encontrado"));
  EXPECT_FALSE(r.Ok());
  const QString texto = r.Texto(QStringLiteral("2.1"));
  // For a file that is present but different, the text shows the digest computed from the disk,
  // not the manifest's.
  EXPECT_TRUE(texto.startsWith(QStringLiteral("O(s) seguinte(s) arquivo(s) ATO17.DLL:") + TValidaDll::Sha256(QDir(Programa()).filePath(QStringLiteral("ATO17.DLL")))));
  EXPECT_TRUE(texto.contains(QString::fromUtf8("LEITURA.DLL (não encontrado), \rnão foram encontrado ou não estão validado para o Vendilo 2.1.\r")));
  EXPECT_TRUE(texto.endsWith(QStringLiteral("Instale-os com o instalador Dlls_Urano.exe.")));
  EXPECT_FALSE(texto.contains(QStringLiteral("Dlls_Gerais.exe")));
  // All three right: passes.
  Escreve(Programa(), QStringLiteral("LEITURA.DLL"), "l");
  // These lines also vary the format: one space instead of two, an asterisk before the name, and a
  // name in lower case. All must still match.
  Manifesto({TValidaDll::Sha256(dllg2) + QStringLiteral(" DLLG2.DLL"),
             TValidaDll::Sha256(QDir(Programa()).filePath(QStringLiteral("ATO17.DLL"))) + QStringLiteral(" ATO17.DLL"),
             TValidaDll::Sha256(QDir(Programa()).filePath(QStringLiteral("LEITURA.DLL"))) + QStringLiteral(" *leitura.dll")});
  EXPECT_TRUE(TValidaDll::Verifica(e).Ok());
  // A library the manifest does not name is not taken as certified.
  Manifesto({});
  EXPECT_EQ(Item(TValidaDll::Verifica(e), "DLLG2.DLL")->motivo, QStringLiteral("sem registro no manifesto"));
}

TEST_F(ValidaDll, ListasPorMarcaEBalanca) {
  EXPECT_EQ(TValidaDll::ArquivosGerais(false).size(), 5);
  EXPECT_EQ(TValidaDll::ArquivosGerais(true).size(), 7);
  QString instalador;
  EXPECT_EQ(TValidaDll::ArquivosMarca(2, nullptr, &instalador), QStringList{QStringLiteral("ELGIN.DLL")});
  EXPECT_EQ(instalador, QStringLiteral("Dlls_Elgin.exe"));
  // A brand without libraries of its own: the general files only.
  e.marca = 3;
  // This test writes no manifest, yet the result is Ok: the general files are judged by presence
  // alone.
  const TResultadoValidaDll r = TValidaDll::Verifica(e);
  EXPECT_EQ(r.arquivos.size(), 5);
  EXPECT_TRUE(r.Ok());
  // The settings file of brand 1 only needs to be there; a missing general
  // file names the general installer.
  e.marca = 1;
  // The scale raises the general list from five files to seven, and SetUp wrote just the five, so
  // BALANCAS.DLL is missing.
  e.balanca = true;
  Escreve(Sistema(), QStringLiteral("BEMAFI32.INI"), "[Sistema]");
  const TResultadoValidaDll b = TValidaDll::Verifica(e);
  EXPECT_TRUE(Item(b, "BEMAFI32.INI")->ok);
  EXPECT_EQ(Item(b, "BALANCAS.DLL")->motivo, QString::fromUtf8("não encontrado"));
  EXPECT_TRUE(b.Texto().contains(QStringLiteral("Instale-os com o instalador Dlls_Gerais.exe.")));
  // The simulated printer: nothing on disk to check.
  e.simulador = true;
  // The scale's files are still missing here, so it is the simulador flag alone that turns the
  // result to Ok.
  EXPECT_TRUE(TValidaDll::Verifica(e).Ok());
}

TEST_F(ValidaDll, SemConfiguracao) {
  // Removes the stored brand first, since ExigeConfiguracao takes no entry and has to find the
  // setting absent.
  os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QStringLiteral("Marca"));
  EXPECT_TRUE(dvtest::MensagemDe([] { TValidaDll::ExigeConfiguracao(); })
                  .startsWith(QString::fromUtf8("O ECF não está configurado. \nPara configurá-lo")));
}

}  // namespace validaDll_test
