#include "tests/support/ServidorHttps.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>

namespace dvtest {

namespace {

// A P-256 key and a certificate for 127.0.0.1 valid for a day.
bool FazCertificado(EVP_PKEY*& chave, X509*& cert) {
  chave = EVP_EC_gen("P-256");
  if (!chave) return false;
  cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, chave);
  X509_NAME* nome = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, nome);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  for (const auto& [nid, valor] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &v3, nid, valor);
    if (!e) return false;
    X509_add_ext(cert, e, -1);
    X509_EXTENSION_free(e);
  }
  return X509_sign(cert, chave, EVP_sha256()) > 0;
}

QByteArray LeRequisicao(SSL* ssl, PedidoHttp& p) {
  QByteArray dados;
  char buf[4096];
  qsizetype fim = -1;
  while ((fim = dados.indexOf("\r\n\r\n")) < 0) {
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) return {};
    dados.append(buf, n);
  }
  const QList<QByteArray> linhas = dados.left(fim).split('\n');
  const QList<QByteArray> primeira = linhas.value(0).trimmed().split(' ');
  p.Metodo = primeira.value(0);
  p.Caminho = primeira.value(1);
  for (int i = 1; i < linhas.size(); ++i) {
    const qsizetype dp = linhas[i].indexOf(':');
    if (dp > 0) p.Cabecalhos.insert(linhas[i].left(dp).trimmed().toLower(), linhas[i].mid(dp + 1).trimmed());
  }
  p.Corpo = dados.mid(fim + 4);
  const qsizetype tamanho = p.Cabecalhos.value("content-length").toLongLong();
  while (p.Corpo.size() < tamanho) {
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    p.Corpo.append(buf, n);
  }
  return dados;
}

}  // namespace

ServidorHttps::ServidorHttps(std::function<RespostaHttp(const PedidoHttp&)> atende) : atende_(std::move(atende)) {
  EVP_PKEY* chave = nullptr;
  X509* cert = nullptr;
  if (!FazCertificado(chave, cert)) return;
  certificado_ = pasta_.filePath(QStringLiteral("servidor.pem"));
  if (FILE* f = fopen(QFile::encodeName(certificado_).constData(), "w")) {
    PEM_write_X509(f, cert);
    fclose(f);
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, chave);
  X509_free(cert);
  EVP_PKEY_free(chave);
  ctx_ = ctx;
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t t = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 8) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &t) != 0) {
    if (s >= 0) close(s);
    return;
  }
  porta_ = ntohs(a.sin_port);
  socket_ = s;
  thread_ = std::thread([this] { Roda(); });
}

ServidorHttps::~ServidorHttps() {
  parar_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) close(socket_);
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

QString ServidorHttps::Endereco() const { return QStringLiteral("https://127.0.0.1:%1").arg(porta_); }

void ServidorHttps::Roda() {
  while (!parar_) {
    pollfd p{socket_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const int c = accept(socket_, nullptr, nullptr);
    if (c < 0) continue;
    timeval limite{5, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, c);
    if (SSL_accept(ssl) == 1) {
      PedidoHttp pedido;
      if (!LeRequisicao(ssl, pedido).isEmpty()) {
        const RespostaHttp r = atende_(pedido);
        QByteArray saida = "HTTP/1.1 " + QByteArray::number(r.Status) + (r.Status == 200 ? " OK" : " Erro") + "\r\n";
        saida += "Content-Type: " + r.TipoConteudo + "\r\n";
        for (const QByteArray& h : r.CabecalhosExtras) saida += h + "\r\n";
        saida += "Content-Length: " + QByteArray::number(r.Corpo.size()) + "\r\nConnection: close\r\n\r\n" + r.Corpo;
        SSL_write(ssl, saida.constData(), static_cast<int>(saida.size()));
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(c);
  }
}

}  // namespace dvtest

namespace dvtest {

namespace {
QByteArray NomeServico(const QByteArray& caminho) {
  const qsizetype i = caminho.indexOf("serviceName=");
  if (i < 0) return {};
  return caminho.mid(i + 12).split('&').first();
}

RespostaHttp RespostaServico(const QByteArray& servico, const QByteArray& status, const QByteArray& corpo,
                             const QString& mensagem) {
  RespostaHttp r;
  r.TipoConteudo = "text/xml; charset=utf-8";
  r.Corpo = "<serviceResponse serviceName=\"" + servico + "\" status=\"" + status + "\">";
  if (!mensagem.isEmpty()) {
    // Broken in lines, as the services send it.
    const QByteArray b = mensagem.toUtf8().toBase64();
    QByteArray linhas;
    for (qsizetype i = 0; i < b.size(); i += 16) linhas += b.mid(i, 16) + "\r\n";
    r.Corpo += "<statusMessage><![CDATA[" + linhas + "]]></statusMessage>";
  }
  r.Corpo += "<responseBody>" + corpo + "</responseBody></serviceResponse>";
  return r;
}
}  // namespace

void RoteiroServicosWeb::Responde(const QByteArray& servico, const QByteArray& status, const QByteArray& corpo,
                                  const QString& mensagem) {
  std::lock_guard<std::mutex> g(m_);
  roteiro_[servico] << RespostaServico(servico, status, corpo, mensagem);
}

std::function<RespostaHttp(const PedidoHttp&)> RoteiroServicosWeb::Atendente() {
  return [this](const PedidoHttp& p) { return Atende(p); };
}

RespostaHttp RoteiroServicosWeb::Atende(const PedidoHttp& p) {
  std::lock_guard<std::mutex> g(m_);
  pedidos_ << p;
  const QByteArray servico = NomeServico(p.Caminho);
  if (roteiro_.contains(servico) && !roteiro_[servico].isEmpty()) return roteiro_[servico].takeFirst();
  if (servico == "MobileLoginSP.login")
    return RespostaServico(servico, "1", "<jsessionid>" + Sessao + "</jsessionid>", {});
  return RespostaServico(servico, "1", {}, {});
}

QList<PedidoHttp> RoteiroServicosWeb::Pedidos() {
  std::lock_guard<std::mutex> g(m_);
  return pedidos_;
}

QList<QByteArray> RoteiroServicosWeb::Servicos() {
  QList<QByteArray> l;
  for (const PedidoHttp& p : Pedidos()) l << NomeServico(p.Caminho);
  return l;
}

}  // namespace dvtest
