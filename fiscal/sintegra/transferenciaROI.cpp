// The upload of a ROI file to the state's FTP server named by the settings.
#include <QFileInfo>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/ftp.h"
#include "fiscal/sintegra/Sintegra.h"
#include "platform/Exception.h"

namespace sintegra {

bool TransfereArquivoROI(TDmTSI& dm, TdmFTP& ftp, const QString& arquivo) {
  if (!QFileInfo(arquivo).fileName().contains(QStringLiteral("ROI"))) throw Exception(QStringLiteral("Arquivo inválido."));
  // A bare host name: no user, port, path or scheme can ride in it.
  static const QRegularExpression nomeHost(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
  const QString host = dm.ParamTexto(QStringLiteral("FTPROIDNS")).trimmed();
  if (!nomeHost.match(host).hasMatch())
    throw Exception(QStringLiteral("O parâmetro FTPROIDNS deve conter somente o nome do servidor FTP do ROI."));
  TInfoFTP info;
  info.Host = host;
  info.Usuario = dm.ParamTexto(QStringLiteral("FTPROIUSUARIO")).trimmed();
  info.Senha = dm.ParamTexto(QStringLiteral("FTPROISENHA"));
  info.Arquivo = arquivo;
  return EnviaArquivoETransfere(ftp, info);
}

}  // namespace sintegra
