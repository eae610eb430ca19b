#pragma once
// Upload of one local file to an FTP server, with the progress window. The
// connection stays open for later uploads through the same module and is
// closed when the module is destroyed.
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
  QWidget* DonoProgresso = nullptr;  // owner of the progress window

  // Uploads the file under its bare name into the server's current folder and
  // tells the user the outcome. Returns false when the upload failed (the
  // error box has been shown); a file that cannot be read raises.
  bool EnviaArquivo(const TInfoFTP& info);
  // The text of the last error of the client.
  QString UltimoErro() const { return erro_; }
  qint64 TamanhoArquivo(const QString& arquivo) const;
  // Whether the control connection is open.
  bool Conectado() const;

 private:
  void* curl_ = nullptr;
  QString erro_;
};

extern TdmFTP* dmFTP;

// The generating screens' step after an upload: renames the file from ".txt"
// to ".transferido" only when the upload succeeded; returns the outcome.
bool EnviaArquivoETransfere(TdmFTP& ftp, const TInfoFTP& info);
