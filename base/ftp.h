#pragma once
// Upload of one local file to an FTP server, with the progress window. The
// connection stays open for later uploads through the same module and is
// closed when the module is destroyed. Data connections are active (the
// server connects back to the workstation) unless the setting DV_FTPPASSIVO
// asks for passive ones, for networks that let no connection in.
#include <QObject>
#include <QString>

struct TInfoFTP {
  QString Host;
  QString Usuario;
  QString Senha;  // never logged
  QString Arquivo;  // full path of the local file
};

class QWidget;

class TdmFTP : public QObject {
  Q_OBJECT
 public:
  explicit TdmFTP(QObject* owner = nullptr);
  ~TdmFTP() override;

  int Porta = 21;
  int TempoLimiteSeg = 15;
  // Passive data connections (the client connects to the server); read from
  // DV_FTPPASSIVO when the module is made, active by default.
  bool Passivo = false;
  QWidget* DonoProgresso = nullptr;  // owner of the progress window

  // Uploads the file under its bare name into the server's current folder and
  // tells the user the outcome. In this order: the client takes the info,
  // connects and logs in (unless the connection is open), the file's size is
  // read (a file that cannot be read raises here), the progress window
  // opens, the file is sent, the outcome is shown, the window goes. Returns
  // false when the upload failed (the error box has been shown); a failed
  // connection or login shows up as that failure, with its error text.
  bool EnviaArquivo(const TInfoFTP& info);
  // Opens the control connection and logs in, unless it is open already.
  void Conecta();
  // The text of the last error of the client.
  QString UltimoErro() const { return erro_; }
  qint64 TamanhoArquivo(const QString& arquivo) const;
  // Whether the control connection is open.
  bool Conectado() const;

 private:
  // The client's settings for one command on the server (connection,
  // login, transfer type, data connection mode, time-outs).
  void Configura(void* curl, const QByteArray& url, char* erro);

  void* curl_ = nullptr;
  QString erro_;
  QString host_, usuario_, senha_, arquivoLocal_, arquivoHost_;
  QString erroConexao_;
};

extern TdmFTP* dmFTP;

// The generating screens' step after an upload: renames the file from ".txt"
// to ".transferido" only when the upload succeeded; returns the outcome.
bool EnviaArquivoETransfere(TdmFTP& ftp, const TInfoFTP& info);
