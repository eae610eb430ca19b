#include "base/dmEmail.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUuid>
#include <mutex>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/PrivateFiles.h"
#include "platform/ui/Dialogs.h"

TdmEmail* dmEmail = nullptr;

namespace {

// Values of the SMTP password scrambler that earlier versions stored the
// password with: read only, so that such a password still works until its
// user next saves it.
constexpr int kChaveSenha = 27183;
constexpr int kMultSenha = 31415;
constexpr int kSomaSenha = 14142;

// The stored form of this version: the prefix, then in base64 a random
// 12-byte nonce, the password (UTF-8) encrypted with AES-256-GCM under the
// installation's key, and the 16-byte tag.
const QString kPrefixoCifrada = QStringLiteral("DV1:");
constexpr int kTamanhoChave = 32, kTamanhoNonce = 12, kTamanhoTag = 16;

// The installation's key: a random file in the user's settings folder,
// created 0600 (in a 0700 folder) on first need; never in the database.
QString ArquivoChaveSMTP() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/chave-smtp.bin");
}

QByteArray ChaveSMTP(bool cria) {
  const QString arquivo = ArquivoChaveSMTP();
  {
    QFile f(arquivo);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray k = f.readAll();
      if (k.size() == kTamanhoChave) return k;
      if (!cria) return {};
      throw Exception(QStringLiteral("A chave de senhas de e-mail (%1) está danificada.").arg(arquivo));
    }
  }
  if (!cria) return {};
  QByteArray k(kTamanhoChave, '\0');
  if (!os::MakePrivatePath(QFileInfo(arquivo).absolutePath()) ||
      RAND_bytes(reinterpret_cast<unsigned char*>(k.data()), kTamanhoChave) != 1)
    throw Exception(QStringLiteral("Não foi possível criar a chave de senhas de e-mail (%1).").arg(arquivo));
  QFile g(arquivo);
  if (!os::OpenPrivate(g, QIODevice::WriteOnly | QIODevice::NewOnly) || g.write(k) != kTamanhoChave || !g.flush())
    throw Exception(QStringLiteral("Não foi possível criar a chave de senhas de e-mail (%1).").arg(arquivo));
  return k;
}

struct Cifra {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  ~Cifra() { EVP_CIPHER_CTX_free(c); }
};

const QString kFalhaEnvio = QStringLiteral("O Email não pôde ser enviado.\r\nMotivo:");

void IniciaCurl() {
  static std::once_flag uma;
  std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool TemHtml(const QStringList& linhas) {
  for (const QString& l : linhas) {
    const QString m = l.toLower();
    if (m.contains(QLatin1String("<html>")) || m.contains(QLatin1String("<body>")) ||
        m.contains(QLatin1String("<head>")))
      return true;
  }
  return false;
}

bool SoAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() > 126 || (c.unicode() < 32 && c != QLatin1Char('\t'))) return false;
  return true;
}

// A header value: as it is when plain ASCII, else an encoded word.
QByteArray Cabecalho(const QString& valor) {
  if (SoAscii(valor)) return valor.toLatin1();
  return "=?ISO-8859-1?B?" + valor.toLatin1().toBase64() + "?=";
}

// Quoted-printable of ISO-8859-1 text, CR LF line ends, lines of at most 76.
QByteArray QuotedPrintable(const QStringList& linhas) {
  QByteArray saida;
  static const char hexa[] = "0123456789ABCDEF";
  for (qsizetype n = 0; n < linhas.size(); ++n) {
    const QByteArray bytes = linhas[n].toLatin1();
    QByteArray linha;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      const bool ultimo = i == bytes.size() - 1;
      QByteArray pedaco;
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !ultimo))
        pedaco = QByteArray(1, static_cast<char>(c));
      else
        pedaco = QByteArray("=") + hexa[c >> 4] + hexa[c & 15];
      if (linha.size() + pedaco.size() > 75) {
        saida += linha + "=\r\n";
        linha.clear();
      }
      linha += pedaco;
    }
    saida += linha + "\r\n";
  }
  return saida;
}

QByteArray Base64Linhas(const QByteArray& dados) {
  const QByteArray b = dados.toBase64();
  QByteArray saida;
  for (qsizetype i = 0; i < b.size(); i += 76) saida += b.mid(i, 76) + "\r\n";
  return saida;
}

QByteArray DataRfc(const QDateTime& data) {
  const QLocale c = QLocale::c();
  const int off = data.offsetFromUtc();
  const int h = std::abs(off) / 3600, m = (std::abs(off) % 3600) / 60;
  return (c.toString(data, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) +
          QStringLiteral("%1%2%3").arg(off < 0 ? '-' : '+').arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')))
      .toLatin1();
}

struct Leitura {
  const QByteArray* dados;
  qsizetype pos = 0;
};

size_t LeDados(char* buffer, size_t tamanho, size_t n, void* userp) {
  auto* l = static_cast<Leitura*>(userp);
  const qsizetype resta = l->dados->size() - l->pos;
  const qsizetype copia = std::min<qsizetype>(resta, static_cast<qsizetype>(tamanho * n));
  if (copia <= 0) return 0;
  memcpy(buffer, l->dados->constData() + l->pos, static_cast<size_t>(copia));
  l->pos += copia;
  return static_cast<size_t>(copia);
}

}  // namespace

QString EmbaralhaSenhaSMTP(const QString& senha) {
  if (senha.isEmpty()) return QString();
  const QByteArray chave = ChaveSMTP(true);
  const QByteArray claro = senha.toUtf8();
  QByteArray nonce(kTamanhoNonce, '\0'), saida(claro.size() + 16, '\0'), tag(kTamanhoTag, '\0');
  Cifra cifra;
  int n = 0, fim = 0;
  auto u = [](QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); };
  if (!cifra.c || RAND_bytes(u(nonce), kTamanhoNonce) != 1 ||
      EVP_EncryptInit_ex(cifra.c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(cifra.c, EVP_CTRL_GCM_SET_IVLEN, kTamanhoNonce, nullptr) != 1 ||
      EVP_EncryptInit_ex(cifra.c, nullptr, nullptr, reinterpret_cast<const unsigned char*>(chave.constData()), u(nonce)) != 1 ||
      EVP_EncryptUpdate(cifra.c, u(saida), &n, reinterpret_cast<const unsigned char*>(claro.constData()),
                        static_cast<int>(claro.size())) != 1 ||
      EVP_EncryptFinal_ex(cifra.c, u(saida) + n, &fim) != 1 ||
      EVP_CIPHER_CTX_ctrl(cifra.c, EVP_CTRL_GCM_GET_TAG, kTamanhoTag, u(tag)) != 1)
    throw Exception(QStringLiteral("Não foi possível cifrar a senha do e-mail."));
  saida.truncate(n + fim);
  return kPrefixoCifrada + QString::fromLatin1((nonce + saida + tag).toBase64());
}

QString DesembaralhaSenhaSMTP(const QString& guardada) {
  // The scrambled form of earlier versions is still read.
  if (!guardada.startsWith(kPrefixoCifrada)) return DesembaralhaTexto(guardada, kChaveSenha, kMultSenha, kSomaSenha);
  const QByteArray chave = ChaveSMTP(false);
  QByteArray dados = QByteArray::fromBase64(guardada.mid(kPrefixoCifrada.size()).toLatin1());
  // Another installation's password (another key, or none here) cannot be
  // read: the user types it again on this one.
  if (chave.isEmpty() || dados.size() < kTamanhoNonce + kTamanhoTag) return QString();
  QByteArray nonce = dados.left(kTamanhoNonce), tag = dados.right(kTamanhoTag);
  QByteArray cifrado = dados.mid(kTamanhoNonce, dados.size() - kTamanhoNonce - kTamanhoTag);
  QByteArray claro(cifrado.size() + 16, '\0');
  Cifra cifra;
  int n = 0, fim = 0;
  auto u = [](QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); };
  if (!cifra.c || EVP_DecryptInit_ex(cifra.c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(cifra.c, EVP_CTRL_GCM_SET_IVLEN, kTamanhoNonce, nullptr) != 1 ||
      EVP_DecryptInit_ex(cifra.c, nullptr, nullptr, reinterpret_cast<const unsigned char*>(chave.constData()), u(nonce)) != 1 ||
      EVP_DecryptUpdate(cifra.c, u(claro), &n, u(cifrado), static_cast<int>(cifrado.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(cifra.c, EVP_CTRL_GCM_SET_TAG, kTamanhoTag, u(tag)) != 1 ||
      EVP_DecryptFinal_ex(cifra.c, u(claro) + n, &fim) != 1)
    return QString();
  claro.truncate(n + fim);
  return QString::fromUtf8(claro);
}

bool SenhaSMTPLegivel(const QString& guardada) {
  return guardada.trimmed().isEmpty() || !guardada.startsWith(kPrefixoCifrada) || !DesembaralhaSenhaSMTP(guardada).isEmpty();
}

QString MigraSenhaSMTP(const QString& guardada) {
  if (guardada.trimmed().isEmpty() || guardada.startsWith(kPrefixoCifrada)) return guardada;
  return EmbaralhaSenhaSMTP(DesembaralhaSenhaSMTP(guardada));
}

bool CarregaSMTPUsuario(TDmTSI& dm, TConfigSMTP& cfg) {
  db::Query queUsuarioSMTP(nullptr, &dm.dba);
  queUsuarioSMTP.setObjectName(QStringLiteral("queUsuarioSMTP"));
  queUsuarioSMTP.SQL << QStringLiteral("SELECT * FROM TSIUSU") << QStringLiteral("WHERE CODUSU =  :CODUSU");
  bool resposta = false;
  bool ilegivel = false;
  try {
    queUsuarioSMTP.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
    queUsuarioSMTP.Open();
    auto campo = [&](const char* nome) -> db::Field& { return queUsuarioSMTP.FieldByName(QLatin1String(nome)); };
    if (!queUsuarioSMTP.IsEmpty() && !campo("SERVIDORSMTP").IsNull() && !campo("TIPOSMTP").IsNull()) {
      cfg.ServidorSMTP = campo("SERVIDORSMTP").AsString();
      cfg.TipoSMTP = campo("TIPOSMTP").AsString();
      cfg.PortaSMTP = campo("PORTASMTP").IsNull() ? 0 : static_cast<int>(campo("PORTASMTP").AsInteger());
      cfg.SegurancaSMTP = campo("SEGURANCASMTP").AsString();
      cfg.MailOutlookPad = dm.ParamLogico(QStringLiteral("MAILOUTLOOKPAD"));
      cfg.MailOutlookEnv = dm.ParamLogico(QStringLiteral("MAILOUTLOOKENV"));
      resposta = true;
      if (cfg.TipoSMTP != QLatin1String("N")) {
        resposta = !campo("USUARIOSMTP").IsNull() && !campo("SENHASMTP").IsNull();
        if (resposta) {
          cfg.UsuarioSMTP = campo("USUARIOSMTP").AsString();
          cfg.SenhaSMTP = DesembaralhaSenhaSMTP(campo("SENHASMTP").AsString());
          ilegivel = !SenhaSMTPLegivel(campo("SENHASMTP").AsString());
        }
      }
    }
  } catch (const std::exception&) {
    cfg.ServidorSMTP.clear();
    cfg.TipoSMTP = QStringLiteral("N");
    cfg.PortaSMTP = 25;
    cfg.SegurancaSMTP = QStringLiteral("N");
    cfg.UsuarioSMTP.clear();
    cfg.SenhaSMTP.clear();
    resposta = false;
  }
  queUsuarioSMTP.Close();
  // Another installation's password is not sent empty in silence.
  if (ilegivel) throw Exception(TextoSenhaSMTPIlegivel());
  return resposta;
}

bool TDmTSI::CarregaSMTPUsuario() {
  // Every user starts from no settings: one without settings of his own
  // never sends with the previous user's account.
  ConfigSMTP = TConfigSMTP();
  return ::CarregaSMTPUsuario(*this, ConfigSMTP);
}

void TDmTSI::SetaUsuarioSMTP() {
  SmtpClient = TClienteSMTP();
  SmtpClient.ConfirmaLeitura = ParamLogico(QStringLiteral("CONFIRMAEMAIL")) == QLatin1String("S");
  if (!CarregaSMTPUsuario()) {
    SmtpClient.Host = ParamTexto(QStringLiteral("EMAILSERVSMTP"));
    return;
  }
  SmtpClient.Host = ConfigSMTP.ServidorSMTP;
  const QString tipo = ConfigSMTP.TipoSMTP;
  SmtpClient.Tipo = tipo == QLatin1String("N")   ? TClienteSMTP::Autenticacao::Nenhuma
                    : tipo == QLatin1String("P") ? TClienteSMTP::Autenticacao::Simples
                    : tipo == QLatin1String("C") ? TClienteSMTP::Autenticacao::CramMD5
                                                 : TClienteSMTP::Autenticacao::Login;
  SmtpClient.Usuario = ConfigSMTP.UsuarioSMTP;
  SmtpClient.Senha = ConfigSMTP.SenhaSMTP;
}

QString CompletaEmail(const QString& host, const QString& usuario) {
  if (usuario.contains(QLatin1Char('@'))) return usuario;
  if (usuario.trimmed().isEmpty()) return QString();
  QString h = host;
  for (const QString& prefixo : {QStringLiteral("mail."), QStringLiteral("smtp.")})
    if (h.startsWith(prefixo, Qt::CaseInsensitive)) {
      h = h.mid(prefixo.size());
      break;
    }
  return usuario + QLatin1Char('@') + h;
}

void TMensagemEmail::Limpa() { *this = TMensagemEmail(); }

QByteArray TMensagemEmail::Monta(const QDateTime& data) const {
  QByteArray m;
  auto linha = [&m](const QByteArray& l) { m += l + "\r\n"; };
  for (const QString& c : CabecalhosExtras) linha(c.toLatin1());
  linha("Date: " + DataRfc(data));
  linha("From: " + Remetente.toLatin1());
  if (!ResponderPara.isEmpty()) linha("Reply-To: " + ResponderPara.toLatin1());
  if (!Destinatarios.isEmpty()) linha("To: " + Destinatarios.join(QStringLiteral(", ")).toLatin1());
  if (!Copias.isEmpty()) linha("Cc: " + Copias.join(QStringLiteral(", ")).toLatin1());
  if (!ConfirmarLeituraPara.isEmpty()) linha("Disposition-Notification-To: " + ConfirmarLeituraPara.toLatin1());
  linha("Subject: " + Cabecalho(Assunto));
  linha("MIME-Version: 1.0");
  const bool html = ContentType == QLatin1String("text/html");
  const QByteArray tipoTexto = (html ? "text/html" : "text/plain") + QByteArray("; charset=ISO-8859-1");
  if (Anexos.isEmpty() && Partes.isEmpty()) {
    linha("Content-Type: " + tipoTexto);
    linha("Content-Transfer-Encoding: quoted-printable");
    linha("");
    m += QuotedPrintable(Corpo);
    return m;
  }
  // With attachments the message is multipart/mixed: the text first, then
  // one part for each file.
  const QByteArray fronteira = "=_dv_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
  linha("Content-Type: multipart/mixed; boundary=\"" + fronteira + "\"");
  linha("");
  linha("This is a multi-part message in MIME format.");
  linha("--" + fronteira);
  linha("Content-Type: " + tipoTexto);
  linha("Content-Transfer-Encoding: quoted-printable");
  linha("");
  m += QuotedPrintable(Corpo);
  for (const TParte& p : Partes) {
    QFile f(p.Arquivo);
    if (!f.open(QIODevice::ReadOnly))
      throw Exception(QStringLiteral("Não foi possível ler o anexo ") + p.Arquivo + QLatin1Char('.'));
    const QString nome = QFileInfo(p.Arquivo).fileName();
    linha("--" + fronteira);
    linha("Content-Type: " + p.Tipo.toLatin1() + "; name=\"" + Cabecalho(nome) + "\"");
    linha("Content-Transfer-Encoding: base64");
    if (!p.ContentId.isEmpty()) linha("Content-ID: <" + p.ContentId.toLatin1() + ">");
    linha("Content-Disposition: " + (p.Disposicao.isEmpty() ? QByteArray("attachment") : p.Disposicao.toLatin1()) +
          "; filename=\"" + Cabecalho(nome) + "\"");
    linha("");
    m += Base64Linhas(f.readAll());
  }
  for (const QString& anexo : Anexos) {
    QFile f(anexo);
    if (!f.open(QIODevice::ReadOnly))
      throw Exception(QStringLiteral("Não foi possível ler o anexo ") + anexo + QLatin1Char('.'));
    const QString nome = QFileInfo(anexo).fileName();
    linha("--" + fronteira);
    linha("Content-Type: application/octet-stream; name=\"" + Cabecalho(nome) + "\"");
    linha("Content-Transfer-Encoding: base64");
    linha("Content-Disposition: attachment; filename=\"" + Cabecalho(nome) + "\"");
    linha("");
    m += Base64Linhas(f.readAll());
  }
  linha("--" + fronteira + "--");
  return m;
}

TdmEmail::TdmEmail(TDmTSI& dm, QObject* parent) : QObject(parent), SMTP(dm.ConfigSMTP), dm_(dm) {
  setObjectName(QStringLiteral("dmEmail"));
  ServidorPadrao = dm_.ParamTexto(QStringLiteral("EMAILSERVSMTP"));
  ConfirmaLeitura = dm_.ParamLogico(QStringLiteral("CONFIRMAEMAIL")) == QLatin1String("S");
  IniciaCurl();
}

TdmEmail::~TdmEmail() {
  if (dmEmail == this) dmEmail = nullptr;
}

TdmEmail& DmEmail(TDmTSI& dm) {
  if (!dmEmail) dmEmail = new TdmEmail(dm, &dm);
  return *dmEmail;
}

void TdmEmail::EnviaEmail(const TInfoEmail& info) {
  if (SMTP.MailOutlookPad.toUpper() == QLatin1String("S"))
    EnviaPorOutlook(info);
  else if (SMTP.SegurancaSMTP != QLatin1String("N"))
    EnviaPorSMTPSeguro(info);
  else
    EnviaPorSMTP(info);
}

// The desktop's mail program stands in for the automation: the message is
// written as an unsent .eml file and opened with the program the desktop
// associates with it, where the user sends it.
void TdmEmail::EnviaPorOutlook(const TInfoEmail& info) {
  TMensagemEmail m;
  m.CabecalhosExtras << QStringLiteral("X-Unsent: 1");
  m.Assunto = info.Assunto;
  m.Remetente = info.EmailRemetente;
  QStringList para;
  for (const QString& d : QStringList{info.Destinatario} + info.OutrosDestinatarios)
    if (!d.trimmed().isEmpty()) para << d;
  m.Destinatarios = para.join(QLatin1Char(',')).replace(QLatin1Char(','), QLatin1String("; ")).split(QLatin1String("; "), Qt::SkipEmptyParts);
  for (QString& d : m.Destinatarios) d = d.trimmed();
  m.Destinatarios.removeAll(QString());
  if (MensagemPronta) {
    // The body, parts and content type the caller prepared.
    m.Corpo = IdMessage.Corpo;
    m.Partes = IdMessage.Partes;
    m.Anexos = IdMessage.Anexos;
    m.ContentType = IdMessage.ContentType;
  } else {
    m.Corpo = info.Mensagem;
    m.ContentType = TemHtml(info.Mensagem) ? QStringLiteral("text/html") : QStringLiteral("text/plain");
    m.Anexos = info.Anexos;
  }
  const QByteArray texto = m.Monta(QDateTime::currentDateTime());
  const QString pasta = PastaEml.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) : PastaEml;
  QDir().mkpath(pasta);
  const QString arquivo =
      QDir(pasta).filePath(QStringLiteral("email-%1.eml").arg(QUuid::createUuid().toString(QUuid::Id128).left(12)));
  QFile f(arquivo);
  if (!f.open(QIODevice::WriteOnly) || f.write(texto) != texto.size())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + arquivo + QLatin1Char('.'));
  f.close();
  UltimoEml = arquivo;
  if (!ui::Ui().OpenDocument(arquivo))
    throw Exception(QStringLiteral("Não foi possível abrir o arquivo ") + arquivo +
                    QStringLiteral(" no programa de e-mail."));
  if (MostraMensagens) ui::ShowMessage(QStringLiteral("E-Mail enviado com sucesso para o Outlook!!!"));
}

void TdmEmail::EnviaPorSMTP(const TInfoEmail& info) { Envia(info, false); }
void TdmEmail::EnviaPorSMTPSeguro(const TInfoEmail& info) { Envia(info, true); }

void TdmEmail::VerificaOpenSSL() {
  IniciaCurl();
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  if (!v || !(v->features & CURL_VERSION_SSL))
    throw Exception(QStringLiteral("A biblioteca de TLS (OpenSSL) é necessária e não foi encontrada."));
}

void TdmEmail::AdicionaDestinatarios(const QString& destinatarios) {
  QString t = destinatarios.trimmed();
  t.remove(QLatin1Char(' '));
  t.replace(QLatin1Char(','), QLatin1Char(';'));
  for (const QString& p : t.split(QLatin1Char(';'))) {
    const QString e = p.trimmed();
    if (!e.isEmpty()) IdMessage.Destinatarios << e;
  }
}

void TdmEmail::Envia(const TInfoEmail& info, bool seguro) {
  try {
    VerificaOpenSSL();
    const QString host = !SMTP.ServidorSMTP.isEmpty() ? SMTP.ServidorSMTP : ServidorPadrao;
    if (host.isEmpty()) throw Exception(QStringLiteral("Servidor de SMTP não foi informado."));
    if (info.Destinatario.isEmpty()) throw Exception(QStringLiteral("Email do destinatário não foi informado."));
    const int porta = SMTP.PortaSMTP & 0xFFFF;

    // Security: "D" STARTTLS when offered, "N" none, "S" STARTTLS required,
    // "T" TLS from the start.
    QChar seg = QLatin1Char('N');
    if (seguro) {
      const QString s = SMTP.SegurancaSMTP;
      if (s.isEmpty() || !QStringLiteral("DNST").contains(s.at(0)))
        throw Exception(QStringLiteral("Tipo de segurança do email inválido.\n\rUsuário: ") + dm_.NomeUsuLogado +
                        QStringLiteral("\n\rVerifique os campos da aba SMTP do cadastro de usuários."));
      seg = s.at(0);
    }
    const bool autentica = SMTP.TipoSMTP != QLatin1String("N") && !SMTP.UsuarioSMTP.isEmpty();

    // The message keeps what a caller prepared (body, parts, content type)
    // when MensagemPronta; addresses and headers are always this mail's own.
    if (!MensagemPronta) IdMessage.Limpa();
    IdMessage.Destinatarios.clear();
    IdMessage.Copias.clear();
    IdMessage.CabecalhosExtras = QStringList{QStringLiteral("X-Unsent: 1")};
    IdMessage.ConfirmarLeituraPara.clear();
    IdMessage.Assunto = info.Assunto;
    IdMessage.Remetente = info.EmailRemetente;
    if (IdMessage.Remetente.isEmpty()) {
      QString r = CompletaEmail(host, SMTP.UsuarioSMTP);
      if (r.trimmed().isEmpty()) {
        if (!ui::Ui().InputQuery(QStringLiteral("Falta email do remetente"),
                                 QStringLiteral("Por favor, informe o Email do Remetente!"), r))
          throw Exception(QStringLiteral("Envio de Email Cancelado."));
      }
      IdMessage.Remetente = r.trimmed();
    }
    if (IdMessage.Remetente.isEmpty())
      throw Exception(QStringLiteral("Mensagem não enviada por falta do email do remetente."));
    if (ConfirmaLeitura) IdMessage.ConfirmarLeituraPara = IdMessage.Remetente;
    IdMessage.ResponderPara = IdMessage.Remetente;
    AdicionaDestinatarios(info.Destinatario);
    for (const QString& c : info.OutrosDestinatarios)
      if (!c.trimmed().isEmpty()) IdMessage.Copias << c.trimmed();
    if (!MensagemPronta) {
      IdMessage.Corpo = info.Mensagem;
      IdMessage.Anexos = info.Anexos;
      IdMessage.ContentType = info.Mensagem.join(QLatin1Char('\n')).toUpper().contains(QLatin1String("<HTML"))
                                  ? QStringLiteral("text/html")
                              : !info.Anexos.isEmpty() ? QStringLiteral("multipart/mixed")
                                                       : QStringLiteral("text/plain");
    }
    const QByteArray dados = IdMessage.Monta(QDateTime::currentDateTime());

    CURL* curl = curl_easy_init();
    if (!curl) throw Exception(QStringLiteral("Não foi possível iniciar o cliente de SMTP."));
    std::unique_ptr<CURL, void (*)(CURL*)> guarda(curl, curl_easy_cleanup);
    curl_slist* rcpt = nullptr;
    for (const QString& d : IdMessage.Destinatarios + IdMessage.Copias)
      rcpt = curl_slist_append(rcpt, ('<' + d.toLatin1() + '>').constData());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> guardaRcpt(rcpt, curl_slist_free_all);
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(seg == QLatin1Char('T') ? QStringLiteral("smtps") : QStringLiteral("smtp"))
                               .arg(host)
                               .arg(porta)
                               .toUtf8();
    const QByteArray de = '<' + IdMessage.Remetente.toLatin1() + '>';
    const QByteArray usuario = SMTP.UsuarioSMTP.toUtf8(), senha = SMTP.SenhaSMTP.toUtf8();
    char erro[CURL_ERROR_SIZE] = {0};
    Leitura leitura{&dados};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, de.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, LeDados);
    curl_easy_setopt(curl, CURLOPT_READDATA, &leitura);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TempoLimiteMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, TempoLimiteMs / 1000)));
    // Peers are verified against the system's certificate store, host name included.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // "D" asks for STARTTLS when offered; with an account to log in it is
    // required, so that credentials never travel in the clear.
    long usaSsl = CURLUSESSL_NONE;
    if (seg == QLatin1Char('S') || (seg == QLatin1Char('D') && autentica))
      usaSsl = CURLUSESSL_ALL;
    else if (seg == QLatin1Char('D'))
      usaSsl = CURLUSESSL_TRY;
    curl_easy_setopt(curl, CURLOPT_USE_SSL, usaSsl);
    if (autentica) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, usuario.constData());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, senha.constData());
      const char* metodo = SMTP.TipoSMTP == QLatin1String("P")   ? "AUTH=PLAIN"
                           : SMTP.TipoSMTP == QLatin1String("C") ? "AUTH=CRAM-MD5"
                                                                 : "AUTH=LOGIN";
      curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, metodo);
    }
    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
      const QString motivo = erro[0] ? QString::fromUtf8(erro) : QString::fromUtf8(curl_easy_strerror(rc));
      throw Exception(motivo);
    }
    if (MostraMensagens) ui::ShowMessage(QStringLiteral("E-Mail enviado com sucesso!!!"));
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    throw Exception(kFalhaEnvio + e.Message());
  } catch (const std::exception& e) {
    throw Exception(kFalhaEnvio + QString::fromUtf8(e.what()));
  }
}
