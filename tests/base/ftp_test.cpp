#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

#include "base/frmFTP.h"
#include "base/ftp.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/base/DmTSITest.h"
#include "tests/base/ftp_servidorFtp.h"

namespace {

class FtpTest : public ::testing::Test {
 protected:
  QString Cria(const QString& nome, const QByteArray& conteudo) {
    QDir().mkpath(QFileInfo(pasta.filePath(nome)).path());
    QFile f(pasta.filePath(nome));
    f.open(QIODevice::WriteOnly);
    f.write(conteudo);
    return f.fileName();
  }
  TInfoFTP Info(quint16 /*porta*/, const QString& arquivo, const QString& senha = QStringLiteral("certa")) {
    return TInfoFTP{QStringLiteral("127.0.0.1"), QStringLiteral("fiscal"), senha, arquivo};
  }
  QTemporaryDir pasta;
  ui::ScopedScript script;
};

TEST_F(FtpTest, UploadsUnderTheBareNameAndReusesTheConnection) {
  ServidorFtpTeste servidor;
  const QString a = Cria(QStringLiteral("sub/dir/SINTEGRA.txt"), QByteArray(300000, 'x'));
  const QString b = Cria(QStringLiteral("vazio.txt"), QByteArray());
  {
    TdmFTP ftp;
    ftp.Porta = servidor.Porta();
    EXPECT_EQ(dmFTP, &ftp);
    EXPECT_TRUE(ftp.EnviaArquivo(Info(servidor.Porta(), a)));
    EXPECT_EQ(frmProgresso, nullptr);  // the window is gone
    EXPECT_EQ(script.script.Last().text, QStringLiteral("Arquivo ") + a + QStringLiteral(" transferido com sucesso."));
    EXPECT_TRUE(ftp.Conectado());
    // A file of 0 bytes goes through the same open connection.
    EXPECT_TRUE(EnviaArquivoETransfere(ftp, Info(servidor.Porta(), b)));
    EXPECT_TRUE(QFile::exists(pasta.filePath(QStringLiteral("vazio.transferido"))));
    EXPECT_FALSE(QFile::exists(b));
  }
  EXPECT_EQ(dmFTP, nullptr);
  const auto arquivos = servidor.Arquivos();
  EXPECT_EQ(arquivos.value("SINTEGRA.txt"), QByteArray(300000, 'x'));
  EXPECT_TRUE(arquivos.contains("vazio.txt"));
  EXPECT_EQ(arquivos.value("vazio.txt").size(), 0);
  EXPECT_EQ(servidor.Conexoes(), 1);
  EXPECT_EQ(servidor.Comandos().count("USER fiscal"), 1);
  EXPECT_TRUE(servidor.Comandos().contains("TYPE I"));
  EXPECT_EQ(servidor.Comandos().last(), "QUIT");  // sent when the module goes
}

bool Comecam(const QList<QByteArray>& comandos, std::initializer_list<const char*> inicios) {
  for (const QByteArray& c : comandos)
    for (const char* i : inicios)
      if (c.startsWith(i)) return true;
  return false;
}

// Data connections are active (the server connects back) unless passive
// ones are asked for; the file arrives either way.
TEST_F(FtpTest, ActiveByDefaultPassiveBySetting) {
  for (const bool passivo : {false, true}) {
    SCOPED_TRACE(passivo ? "passive" : "active");
    ServidorFtpTeste servidor;
    const QString a = Cria(QStringLiteral("LIVRO.txt"), "conteudo");
    TdmFTP ftp;
    EXPECT_FALSE(ftp.Passivo);
    ftp.Passivo = passivo;
    ftp.Porta = servidor.Porta();
    EXPECT_TRUE(ftp.EnviaArquivo(Info(servidor.Porta(), a)));
    EXPECT_EQ(servidor.Arquivos().value("LIVRO.txt"), QByteArray("conteudo"));
    EXPECT_EQ(Comecam(servidor.Comandos(), {"EPRT", "PORT"}), !passivo);
    EXPECT_EQ(Comecam(servidor.Comandos(), {"EPSV", "PASV"}), passivo);
  }
}

// The passive setting is read from DV_FTPPASSIVO when the module is made.
class FtpParametro : public DmTSITest {};

TEST_P(FtpParametro, PassivoPeloParametro) {
  EXPECT_FALSE(TdmFTP().Passivo);
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, LOGICO) "
                              "VALUES ('DV_FTPPASSIVO', 0, 'FTP passivo', 'L', 'S')"));
  EXPECT_TRUE(TdmFTP().Passivo);
}

DV_DB_TEST_SUITE(FtpParametro);

// A refused file and a refused login: the error box shows the client's
// text, the call answers failure and the file keeps its name.
TEST_F(FtpTest, FailedUploadIsReportedAndTheFileKeepsItsName) {
  struct Caso {
    QByteArray senhaServidor;
    bool recusa;
  };
  for (const Caso& caso : {Caso{"certa", true}, Caso{"outra", false}}) {
    ServidorFtpTeste servidor(caso.senhaServidor, caso.recusa);
    const QString a = Cria(QStringLiteral("NOTAS.txt"), "123");
    TdmFTP ftp;
    ftp.Porta = servidor.Porta();
    script.script.shown.clear();
    EXPECT_FALSE(EnviaArquivoETransfere(ftp, Info(servidor.Porta(), a)));
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(pasta.filePath(QStringLiteral("NOTAS.transferido"))));
    ASSERT_EQ(script.script.shown.size(), 1u);
    EXPECT_EQ(script.script.Last().kind, QStringLiteral("MessageDlg"));
    EXPECT_EQ(script.script.Last().type, ui::MsgDlgType::Error);
    EXPECT_EQ(script.script.Last().text, ftp.UltimoErro());
    EXPECT_FALSE(ftp.UltimoErro().isEmpty());
    EXPECT_FALSE(ftp.UltimoErro().contains(QStringLiteral("certa")));
    EXPECT_TRUE(servidor.Arquivos().isEmpty());
    EXPECT_EQ(frmProgresso, nullptr);
    EXPECT_EQ(servidor.Comandos().count("USER fiscal"), 1);  // a refused login is not tried again
  }
}

// The client connects and logs in first; the file's size is read next, so a
// file that cannot be read raises after the login and before any window.
TEST_F(FtpTest, UnreadableFileRaisesBeforeAnyWindow) {
  ServidorFtpTeste servidor;
  TdmFTP ftp;
  ftp.Porta = servidor.Porta();
  EXPECT_THROW(ftp.EnviaArquivo(Info(servidor.Porta(), pasta.filePath(QStringLiteral("nao_existe.txt")))), Exception);
  EXPECT_EQ(frmProgresso, nullptr);
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_TRUE(servidor.Comandos().contains("USER fiscal"));
  EXPECT_TRUE(ftp.Conectado());
  EXPECT_FALSE(Comecam(servidor.Comandos(), {"STOR"}));
}

TEST_F(FtpTest, ProgressWindowMovesItsBar) {
  TfrmProgresso janela(nullptr, 1000, QStringLiteral("Progresso da transferência"));
  EXPECT_EQ(frmProgresso, &janela);
  EXPECT_EQ(janela.windowTitle(), QStringLiteral("Progresso da transferência"));
  janela.AtualizaPosicao(500);
  EXPECT_EQ(janela.ProgressBar->value() * 2, janela.ProgressBar->maximum());
  janela.AtualizaPosicao(1000);
  EXPECT_EQ(janela.ProgressBar->value(), janela.ProgressBar->maximum());
}

}  // namespace
