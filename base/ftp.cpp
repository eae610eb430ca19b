#include "base/ftp.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <mutex>

#include "base/frmFTP.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

TdmFTP* dmFTP = nullptr;

namespace {

CURL* Curl(void* p) { return static_cast<CURL*>(p); }

size_t LeArquivo(char* buffer, size_t tamanho, size_t n, void* userp) {
  auto* f = static_cast<QFile*>(userp);
  const qint64 lido = f->read(buffer, static_cast<qint64>(tamanho * n));
  return lido < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(lido);
}

int Progresso(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t enviados) {
  if (frmProgresso) frmProgresso->AtualizaPosicao(enviados);
  return 0;
}

}  // namespace

TdmFTP::TdmFTP(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("dmFTP"));
  static std::once_flag uma;
  std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  dmFTP = this;
}

TdmFTP::~TdmFTP() {
  // Cleaning the handle sends QUIT on an open control connection.
  if (curl_) curl_easy_cleanup(Curl(curl_));
  if (dmFTP == this) dmFTP = nullptr;
}

bool TdmFTP::Conectado() const {
  if (!curl_) return false;
  curl_socket_t s = CURL_SOCKET_BAD;
  return curl_easy_getinfo(Curl(curl_), CURLINFO_ACTIVESOCKET, &s) == CURLE_OK && s != CURL_SOCKET_BAD;
}

qint64 TdmFTP::TamanhoArquivo(const QString& arquivo) const {
  QFile f(arquivo);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Erro de E/S: não foi possível abrir o arquivo ") + arquivo + QLatin1Char('.'));
  return f.size();
}

bool TdmFTP::EnviaArquivo(const TInfoFTP& info) {
  const QString nomeHost = QFileInfo(info.Arquivo).fileName();
  QFile arquivo(info.Arquivo);
  const qint64 tamanho = TamanhoArquivo(info.Arquivo);
  if (!arquivo.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Erro de E/S: não foi possível abrir o arquivo ") + info.Arquivo + QLatin1Char('.'));

  if (!curl_) curl_ = curl_easy_init();
  CURL* c = Curl(curl_);
  if (!c) throw Exception(QStringLiteral("Não foi possível iniciar o cliente de FTP."));
  curl_easy_reset(c);  // keeps the open connection, drops the last file's options

  QUrl url;
  url.setScheme(QStringLiteral("ftp"));
  url.setHost(info.Host);
  url.setPort(Porta);
  url.setPath(QLatin1Char('/') + nomeHost);
  const QByteArray textoUrl = url.toEncoded();
  const QByteArray usuario = info.Usuario.toUtf8(), senha = info.Senha.toUtf8();
  char erro[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, textoUrl.constData());
  curl_easy_setopt(c, CURLOPT_USERNAME, usuario.constData());
  curl_easy_setopt(c, CURLOPT_PASSWORD, senha.constData());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(tamanho));
  curl_easy_setopt(c, CURLOPT_READFUNCTION, LeArquivo);
  curl_easy_setopt(c, CURLOPT_READDATA, &arquivo);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(TempoLimiteSeg));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(TempoLimiteSeg));
  curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, static_cast<long>(TempoLimiteSeg));
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // TYPE I
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progresso);

  std::unique_ptr<TfrmProgresso> janela(
      new TfrmProgresso(DonoProgresso, tamanho, QStringLiteral("Progresso da transferência")));
  const CURLcode rc = curl_easy_perform(c);
  janela.reset();
  if (rc == CURLE_OK) {
    erro_.clear();
    ui::ShowMessage(QStringLiteral("Arquivo ") + info.Arquivo + QStringLiteral(" transferido com sucesso."));
    return true;
  }
  erro_ = erro[0] ? QString::fromUtf8(erro) : QString::fromUtf8(curl_easy_strerror(rc));
  ui::MessageDlg(erro_, ui::MsgDlgType::Error, ui::mbOK);
  return false;
}

bool EnviaArquivoETransfere(TdmFTP& ftp, const TInfoFTP& info) {
  if (!ftp.EnviaArquivo(info)) return false;
  QString destino = info.Arquivo;
  if (destino.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) destino.chop(4);
  destino += QStringLiteral(".transferido");
  QFile::remove(destino);
  return QFile::rename(info.Arquivo, destino);
}
