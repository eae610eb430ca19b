#include "base/clienteWeb.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/Exception.h"

namespace clienteWeb {

size_t Recebe(char* dados, size_t tamanho, size_t n, void* destino) {
  static_cast<QByteArray*>(destino)->append(dados, static_cast<qsizetype>(tamanho * n));
  return tamanho * n;
}

}  // namespace clienteWeb

TClienteWeb::TClienteWeb() {
  static std::once_flag uma;
  std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* c = curl_easy_init();
  curl_ = c;
  // The cookie engine on, with no file: the cookies live as long as the
  // handle, which every request of this client reuses.
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
}

TClienteWeb::~TClienteWeb() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

void TClienteWeb::ConfereEndereco(const QString& url) {
  if (!url.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
    throw Exception(QString::fromUtf8("O endereço dos serviços web deve começar por https://."));
}

TClienteWeb::TResposta TClienteWeb::Post(const QString& url, const QByteArray& corpo, const QStringList& cabecalhos) {
  return Executa(url, &corpo, cabecalhos);
}

TClienteWeb::TResposta TClienteWeb::Get(const QString& url) { return Executa(url, nullptr, {}); }

TClienteWeb::TResposta TClienteWeb::Executa(const QString& url, const QByteArray* corpo, const QStringList& cabecalhos) {
  ConfereEndereco(url);
  CURL* c = static_cast<CURL*>(curl_);
  if (!c) throw ETransporte(QStringLiteral("sem cliente"));
  TResposta r;
  char erro[CURL_ERROR_SIZE] = {0};
  const QByteArray endereco = url.trimmed().toUtf8();
  const QByteArray ca = ArquivoCA.toLocal8Bit();
  curl_easy_setopt(c, CURLOPT_URL, endereco.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CAINFO, ArquivoCA.isEmpty() ? nullptr : ca.constData());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(TempoLimiteSeg));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(TempoLimiteSeg));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, clienteWeb::Recebe);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.Corpo);
  if (corpo) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo->constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(corpo->size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_slist* lista = nullptr;
  for (const QString& h : cabecalhos) lista = curl_slist_append(lista, h.toUtf8().constData());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista);
  const CURLcode codigo = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(lista);
  if (codigo != CURLE_OK)
    throw ETransporte(QString::fromUtf8(erro[0] ? erro : curl_easy_strerror(codigo)));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Status);
  return r;
}
