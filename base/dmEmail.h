#pragma once
// E-mail sending: the e-mail record a screen fills, the SMTP settings of the
// logged user, and the shared e-mail module that sends by SMTP (plain,
// STARTTLS or implicit TLS) or hands the message to the desktop's mail
// program as an .eml file.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include "base/DmTSI.h"

// What a caller fills and hands to TdmEmail::EnviaEmail.
class TInfoEmail {
 public:
  QString Assunto;
  QString NomeRemetente;   // not used by the sending
  QString EmailRemetente;  // may be empty
  QString Destinatario;    // one or more addresses separated by ";" or ","
  QStringList OutrosDestinatarios;  // copies, one address a line
  QStringList Anexos;               // full file names
  QStringList Mensagem;             // message lines; HTML when they hold "<HTML"
};

// TConfigSMTP, the SMTP settings of the logged user, lives in the central
// data module (base/DmTSI.h), which loads them at every login.

// The SMTP password as TSIUSU.SENHASMTP stores it, and back: encrypted
// (AES-256-GCM, "DV1:" and base64) with a key of this installation kept in
// the user's settings folder (chave-smtp.bin, 0600), created on first use,
// never in the database. The scrambled form of earlier versions is still
// read and is replaced when the user next saves the password; a password
// stored by another installation reads as empty.
QString EmbaralhaSenhaSMTP(const QString& senha);
QString DesembaralhaSenhaSMTP(const QString& guardada);
// Whether a stored password can be read here (false for one stored by
// another installation); an empty one reads.
bool SenhaSMTPLegivel(const QString& guardada);
// What the person is told of a stored password this installation cannot read.
inline QString TextoSenhaSMTPIlegivel() {
  return QStringLiteral("A senha do e-mail (SMTP) foi gravada em outra instalação e não pode ser lida nesta: digite-a "
                        "novamente no cadastro do usuário.");
}
// A stored password in the scrambled form of earlier versions in this
// version's form; any other stored text as it is.
QString MigraSenhaSMTP(const QString& guardada);

// Loads the logged user's SMTP settings into cfg; true when the user has
// usable settings of his own. On any error the settings fall back to none.
bool CarregaSMTPUsuario(TDmTSI& dm, TConfigSMTP& cfg);

// The sender deduced from the SMTP account: an account with "@" as it is,
// otherwise account + "@" + the host without a leading "mail." or "smtp.".
QString CompletaEmail(const QString& host, const QString& usuario);

// The message the SMTP ways send (it is reused: each sending clears it unless
// the caller set MensagemPronta after filling body, parts and content type).
struct TMensagemEmail {
  QString Assunto, Remetente, ResponderPara, ConfirmarLeituraPara;
  QStringList Destinatarios, Copias;
  QStringList CabecalhosExtras;  // "Nome: valor"
  QStringList Corpo;
  QStringList Anexos;
  // Files sent as parts of their own type and disposition, before the
  // attachments; a Content-ID lets the HTML body show an inline image
  // ("cid:" + the id).
  struct TParte {
    QString Arquivo, Tipo, Disposicao, ContentId;
  };
  QList<TParte> Partes;
  QString ContentType;
  void Limpa();
  // The whole RFC 5322 message, CR LF line ends, body in ISO-8859-1.
  QByteArray Monta(const QDateTime& data) const;
};

class TdmEmail : public QObject {
  Q_OBJECT
 public:
  explicit TdmEmail(TDmTSI& dm, QObject* parent = nullptr);
  ~TdmEmail() override;

  // The logged user's settings, as the central data module holds them
  // (SetaUsuarioSMTP loads them at every login).
  TConfigSMTP& SMTP;
  QString ServidorPadrao;  // parameter EMAILSERVSMTP
  bool ConfirmaLeitura = false;
  bool MostraMensagens = true;
  bool MensagemPronta = false;
  int TempoLimiteMs = 50000;  // connection and read time-out
  QString PastaEml;           // folder of the .eml files (empty: the temporary folder)
  QString UltimoEml;          // the last .eml file written
  TMensagemEmail IdMessage;

  void EnviaEmail(const TInfoEmail& info);
  void EnviaPorOutlook(const TInfoEmail& info);
  void EnviaPorSMTP(const TInfoEmail& info);
  void EnviaPorSMTPSeguro(const TInfoEmail& info);
  void VerificaOpenSSL();
  void AdicionaDestinatarios(const QString& destinatarios);

 private:
  void Envia(const TInfoEmail& info, bool seguro);
  TDmTSI& dm_;
};

// The shared module: created on first use and kept.
extern TdmEmail* dmEmail;
TdmEmail& DmEmail(TDmTSI& dm);
