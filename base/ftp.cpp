/*
 * Sends local files one at a time over FTP through a single libcurl handle that outlives each
 * upload, so a control connection still open is reused. An upload stores target and credentials in
 * the object, connects if needed, sets the handle up again and lets libcurl pull the bytes from
 * the file while a callback moves the progress window. A failed login is kept as text and shown as
 * the upload's own failure. A free function adds the rename that marks a file as sent.
 */
#include "base/ftp.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <mutex>

#include "base/DmTSI.h"
#include "base/frmFTP.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

TdmFTP* dmFTP = nullptr;

namespace {

CURL* Curl(void* p) { return static_cast<CURL*>(p); }

// libcurl calls this for each next block, and 0 bytes tells it the file has ended. A read error is
// negative and must become the abort code: cast to size_t it would look like a huge length.
size_t LeArquivo(char* buffer, size_t tamanho, size_t n, void* userp) {
  auto* f = static_cast<QFile*>(userp);
  const qint64 lido = f->read(buffer, static_cast<qint64>(tamanho * n));
  return lido < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(lido);
}

// Runs inside curl_easy_perform. Returning 0 lets the transfer go on; a value such as 1 would
// abort it.
int Progresso(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t enviados) {
  if (frmProgresso) frmProgresso->AtualizaPosicao(enviados);
  return 0;
}

}  // namespace

TdmFTP::TdmFTP(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("dmFTP"));
  // The global set-up of libcurl is wanted once per process, before the first handle, however many
  // modules are made.
  static std::once_flag uma;
  std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (DmTSIExiste() && DmTSI().dba.Connected())
    Ignora("TdmFTP", "without the setting the data connections stay active", [this] {
      Passivo = DmTSI().ParamLogico(QString::fromLatin1(dv::kFtpPassivo)) == QLatin1String("S");
    });
  dmFTP = this;
}

TdmFTP::~TdmFTP() {
  // Cleaning the handle sends QUIT on an open control connection.
  if (curl_) curl_easy_cleanup(Curl(curl_));
  // A module made later takes over the global pointer, so it is cleared only while it still names
  // this one.
  if (dmFTP == this) dmFTP = nullptr;
}

// Asks libcurl for the socket of the last command, which it reports only while that connection is
// usable. A handle not yet made counts as not connected.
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

void TdmFTP::Configura(void* curl, const QByteArray& url, char* erro) {
  CURL* c = Curl(curl);
  curl_easy_reset(c);  // keeps the open connection, drops the last command's options
  // The strings are copied by the client.
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_USERNAME, usuario_.toUtf8().constData());
  curl_easy_setopt(c, CURLOPT_PASSWORD, senha_.toUtf8().constData());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(TempoLimiteSeg));
  // This and the next option work as a pair: less than 1 byte per second during TempoLimiteSeg
  // seconds ends the command. Total time has no limit, so a large file may take as long as it
  // keeps moving.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(TempoLimiteSeg));
  curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, static_cast<long>(TempoLimiteSeg));
  // Counted in milliseconds, so 15 becomes 15000; it bounds the wait for the server to connect
  // back in active mode.
  curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(TempoLimiteSeg) * 1000L);
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // TYPE I
  // Active: the server connects back to the address the control connection
  // leaves from ("-"), on any free port.
  curl_easy_setopt(c, CURLOPT_FTPPORT, Passivo ? nullptr : "-");
}

void TdmFTP::Conecta() {
  if (Conectado()) return;
  if (!curl_) curl_ = curl_easy_init();
  if (!curl_) throw Exception(QStringLiteral("Não foi possível iniciar o cliente de FTP."));
  QUrl url;
  url.setScheme(QStringLiteral("ftp"));
  url.setHost(host_);
  url.setPort(Porta);
  url.setPath(QStringLiteral("/"));
  char erro[CURL_ERROR_SIZE] = {0};
  Configura(curl_, url.toEncoded(), erro);
  // Log in and nothing more: no listing, no transfer.
  curl_easy_setopt(Curl(curl_), CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(Curl(curl_));
  // A failure is not raised but kept for EnviaArquivo to report. The buffer has the more precise
  // text when libcurl filled it; otherwise the general text of the code serves.
  erroConexao_ = rc == CURLE_OK ? QString() : erro[0] ? QString::fromUtf8(erro) : QString::fromUtf8(curl_easy_strerror(rc));
}

bool TdmFTP::EnviaArquivo(const TInfoFTP& info) {
  host_ = info.Host;
  usuario_ = info.Usuario;
  senha_ = info.Senha;
  arquivoLocal_ = info.Arquivo;
  arquivoHost_ = QFileInfo(info.Arquivo).fileName();

  Conecta();
  const qint64 tamanho = TamanhoArquivo(arquivoLocal_);
  QFile arquivo(arquivoLocal_);
  if (!arquivo.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Erro de E/S: não foi possível abrir o arquivo ") + arquivoLocal_ + QLatin1Char('.'));

  std::unique_ptr<TfrmProgresso> janela(
      new TfrmProgresso(DonoProgresso, tamanho, QStringLiteral("Progresso da transferência")));
  bool ok = false;
  // With no socket and no stored error the upload still goes ahead, as curl_easy_perform connects
  // and logs in by itself when it has to.
  if (!Conectado() && !erroConexao_.isEmpty()) {
    // The connection or the login failed: that is the put's failure.
    erro_ = erroConexao_;
  } else {
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(host_);
    url.setPort(Porta);
    url.setPath(QLatin1Char('/') + arquivoHost_);
    char erro[CURL_ERROR_SIZE] = {0};
    // The reset in here also clears the no-body option left by Conecta, under which no file data
    // would be sent.
    Configura(curl_, url.toEncoded(), erro);
    CURL* c = Curl(curl_);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(tamanho));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, LeArquivo);
    curl_easy_setopt(c, CURLOPT_READDATA, &arquivo);
    // Progress calls are off by default in libcurl; without this Progresso would not run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progresso);
    const CURLcode rc = curl_easy_perform(c);
    ok = rc == CURLE_OK;
    erro_ = ok ? QString() : erro[0] ? QString::fromUtf8(erro) : QString::fromUtf8(curl_easy_strerror(rc));
  }
  if (ok)
    ui::ShowMessage(QStringLiteral("Arquivo ") + arquivoLocal_ + QStringLiteral(" transferido com sucesso."));
  else
    ui::MessageDlg(erro_, ui::MsgDlgType::Error, ui::mbOK);
  janela.reset();
  return ok;
}

bool EnviaArquivoETransfere(TdmFTP& ftp, const TInfoFTP& info) {
  if (!ftp.EnviaArquivo(info)) return false;
  QString destino = info.Arquivo;
  // "lote.TXT" becomes "lote.transferido", while "lote.csv" keeps its ending and becomes
  // "lote.csv.transferido".
  if (destino.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) destino.chop(4);
  destino += QStringLiteral(".transferido");
  // QFile::rename refuses an existing target, so an older file of that name goes first. A false
  // result after this point means the file was sent but not renamed.
  QFile::remove(destino);
  return QFile::rename(info.Arquivo, destino);
}
