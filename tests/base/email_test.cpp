#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "base/dmEmail.h"
#include "base/rotinas.h"
#include "base/security/avisoBloqueio.h"
#include "tests/base/DmTSITest.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

class EmailTest : public DmTSITest {
 protected:
  // The installation's key of e-mail passwords goes to a folder of the test.
  void SetUp() override {
    DmTSITest::SetUp();
    qputenv("XDG_CONFIG_HOME", configuracao_.path().toUtf8());
  }
  void TearDown() override {
    qunsetenv("XDG_CONFIG_HOME");
    DmTSITest::TearDown();
  }
  QTemporaryDir configuracao_;
  // A module pointed at the test server, without TLS and without account.
  std::unique_ptr<TdmEmail> Modulo(quint16 porta, const QString& seguranca = QStringLiteral("N")) {
    auto m = std::make_unique<TdmEmail>(*dm);
    m->SMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
    m->SMTP.PortaSMTP = porta;
    m->SMTP.SegurancaSMTP = seguranca;
    m->SMTP.TipoSMTP = QStringLiteral("N");
    m->TempoLimiteMs = 5000;
    return m;
  }
  static TInfoEmail Info() {
    TInfoEmail i;
    i.Assunto = QStringLiteral("Relatório de vendas");
    i.EmailRemetente = QStringLiteral("op@empresa.com.br");
    i.Destinatario = QStringLiteral("a@x.com.br; b@x.com.br, c@x.com.br");
    i.Mensagem << QStringLiteral("Segue o relatório.") << QStringLiteral("Atenciosamente");
    return i;
  }
};

TEST_P(EmailTest, ThreeRecipientsCopyAndAttachmentReachTheServerWithTheHeaders) {
  ServidorSmtpTeste servidor;
  QTemporaryDir pasta;
  const QString anexo = pasta.filePath(QStringLiteral("notas.txt"));
  {
    QFile f(anexo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("linha 1\r\nlinha 2\r\n");
  }
  auto m = Modulo(servidor.Porta());
  TInfoEmail info = Info();
  info.OutrosDestinatarios << QStringLiteral("copia@x.com.br") << QStringLiteral("  ");
  info.Anexos << anexo;
  m->EnviaEmail(info);

  ASSERT_EQ(servidor.Mensagens().size(), 1);
  const auto msg = servidor.Mensagens().first();
  EXPECT_EQ(msg.remetente, "<op@empresa.com.br>");
  EXPECT_EQ(msg.destinatarios, (QList<QByteArray>{"<a@x.com.br>", "<b@x.com.br>", "<c@x.com.br>", "<copia@x.com.br>"}));
  const QByteArray d = msg.dados;
  EXPECT_TRUE(d.contains("X-Unsent: 1\r\n"));
  EXPECT_TRUE(d.contains("From: op@empresa.com.br\r\n"));
  EXPECT_TRUE(d.contains("Reply-To: op@empresa.com.br\r\n"));
  EXPECT_TRUE(d.contains("To: a@x.com.br, b@x.com.br, c@x.com.br\r\n"));
  EXPECT_TRUE(d.contains("Cc: copia@x.com.br\r\n"));
  EXPECT_TRUE(d.contains("Subject: =?ISO-8859-1?B?" + QStringLiteral("Relatório de vendas").toLatin1().toBase64() + "?="));
  EXPECT_TRUE(d.contains("Content-Type: multipart/mixed; boundary="));
  EXPECT_TRUE(d.contains("Content-Type: text/plain; charset=ISO-8859-1"));
  EXPECT_TRUE(d.contains("Segue o relat=F3rio.\r\n"));
  EXPECT_TRUE(d.contains("filename=\"notas.txt\""));
  EXPECT_TRUE(d.contains(QByteArray("linha 1\r\nlinha 2\r\n").toBase64()));
  EXPECT_TRUE(d.contains("Date: "));
  EXPECT_FALSE(d.contains("Disposition-Notification-To"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("E-Mail enviado com sucesso!!!"));

  // The reused message carries nothing of the first mail into the second.
  m->MostraMensagens = false;
  TInfoEmail outro = Info();
  outro.Destinatario = QStringLiteral("z@x.com.br");
  outro.Mensagem = QStringList{QStringLiteral("<HTML><body>oi</body></HTML>")};
  m->EnviaEmail(outro);
  ASSERT_EQ(servidor.Mensagens().size(), 2);
  const auto m2 = servidor.Mensagens().at(1);
  EXPECT_EQ(m2.destinatarios, (QList<QByteArray>{"<z@x.com.br>"}));
  EXPECT_TRUE(m2.dados.contains("Content-Type: text/html; charset=ISO-8859-1"));
  EXPECT_FALSE(m2.dados.contains("notas.txt"));
  EXPECT_FALSE(m2.dados.contains("Cc:"));
}

TEST_P(EmailTest, SenderFromTheAccountAndReadReceipt) {
  ServidorSmtpTeste servidor;
  auto m = Modulo(servidor.Porta());
  m->MostraMensagens = false;
  m->ConfirmaLeitura = true;
  m->SMTP.TipoSMTP = QStringLiteral("L");
  m->SMTP.UsuarioSMTP = QStringLiteral("vendas");
  m->SMTP.SenhaSMTP = QStringLiteral("segredo");
  m->SMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
  TInfoEmail info = Info();
  info.EmailRemetente.clear();
  m->EnviaEmail(info);
  ASSERT_EQ(servidor.Mensagens().size(), 1);
  EXPECT_EQ(servidor.Mensagens().first().remetente, "<vendas@127.0.0.1>");
  EXPECT_TRUE(servidor.Mensagens().first().dados.contains("Disposition-Notification-To: vendas@127.0.0.1\r\n"));
  // The password travels only as the login's answer, encoded.
  EXPECT_TRUE(servidor.Comandos().contains(QByteArray("segredo").toBase64()));

  EXPECT_EQ(CompletaEmail(QStringLiteral("smtp.empresa.com.br"), QStringLiteral("joao")),
            QStringLiteral("joao@empresa.com.br"));
  EXPECT_EQ(CompletaEmail(QStringLiteral("mail.empresa.com.br"), QStringLiteral("joao")),
            QStringLiteral("joao@empresa.com.br"));
  EXPECT_EQ(CompletaEmail(QStringLiteral("smtp.empresa.com.br"), QStringLiteral("j@outra.com")),
            QStringLiteral("j@outra.com"));
}

TEST_P(EmailTest, SenderAskedAndCancelled) {
  auto m = Modulo(1);
  TInfoEmail info = Info();
  info.EmailRemetente.clear();
  script.script.Push(0);  // the input box cancelled
  EXPECT_EQ(MensagemDe([&] { m->EnviaEmail(info); }),
            QStringLiteral("O Email não pôde ser enviado.\r\nMotivo:Envio de Email Cancelado."));
  EXPECT_EQ(script.script.Last().caption, QStringLiteral("Falta email do remetente"));
}

TEST_P(EmailTest, ChecksBeforeConnecting) {
  auto m = Modulo(1);
  m->SMTP.ServidorSMTP.clear();
  m->ServidorPadrao.clear();
  EXPECT_EQ(MensagemDe([&] { m->EnviaEmail(Info()); }),
            QStringLiteral("O Email não pôde ser enviado.\r\nMotivo:Servidor de SMTP não foi informado."));
  m->SMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
  TInfoEmail semDestino = Info();
  semDestino.Destinatario.clear();
  EXPECT_EQ(MensagemDe([&] { m->EnviaEmail(semDestino); }),
            QStringLiteral("O Email não pôde ser enviado.\r\nMotivo:Email do destinatário não foi informado."));
  // An empty security code chooses the secure way, which refuses it.
  dm->NomeUsuLogado = QStringLiteral("MARIA");
  m->SMTP.SegurancaSMTP.clear();
  EXPECT_EQ(MensagemDe([&] { m->EnviaEmail(Info()); }),
            QStringLiteral("O Email não pôde ser enviado.\r\nMotivo:Tipo de segurança do email inválido.\n\rUsuário: "
                           "MARIA\n\rVerifique os campos da aba SMTP do cadastro de usuários."));
}

// STARTTLS asked for (required, or "when offered" with an account) and not
// offered by the server: the mail fails and no credentials are sent.
TEST_P(EmailTest, StartTlsNotOfferedSendsNoCredentials) {
  for (const QString seg : {QStringLiteral("S"), QStringLiteral("D")}) {
    ServidorSmtpTeste servidor(false);
    auto m = Modulo(servidor.Porta(), seg);
    m->SMTP.TipoSMTP = QStringLiteral("P");
    m->SMTP.UsuarioSMTP = QStringLiteral("vendas");
    m->SMTP.SenhaSMTP = QStringLiteral("segredo");
    const QString e = MensagemDe([&] { m->EnviaEmail(Info()); });
    EXPECT_TRUE(e.startsWith(QStringLiteral("O Email não pôde ser enviado.\r\nMotivo:"))) << seg.toStdString();
    EXPECT_FALSE(e.contains(QStringLiteral("segredo")));
    for (const QByteArray& c : servidor.Comandos()) EXPECT_FALSE(c.toUpper().startsWith("AUTH")) << c.toStdString();
    EXPECT_TRUE(servidor.Mensagens().isEmpty());
  }
  // "When offered" without an account goes on in the clear.
  ServidorSmtpTeste servidor(false);
  auto m = Modulo(servidor.Porta(), QStringLiteral("D"));
  m->MostraMensagens = false;
  m->EnviaEmail(Info());
  EXPECT_EQ(servidor.Mensagens().size(), 1);
}

TEST_P(EmailTest, OutlookWayWritesAnEmlAndOpensIt) {
  QTemporaryDir pasta;
  auto m = Modulo(1);
  m->PastaEml = pasta.path();
  m->SMTP.MailOutlookPad = QStringLiteral("s");
  TInfoEmail info = Info();
  info.Destinatario = QStringLiteral("a@x.com.br,b@x.com.br");
  info.OutrosDestinatarios << QStringLiteral("c@x.com.br");
  info.Mensagem = QStringList{QStringLiteral("<p>oi</p>"), QStringLiteral("<Body>")};
  script.script.Push(1);  // opened
  m->EnviaEmail(info);
  ASSERT_EQ(script.script.openedDocuments.size(), 1);
  EXPECT_EQ(script.script.openedDocuments.first(), m->UltimoEml);
  QFile f(m->UltimoEml);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray d = f.readAll();
  EXPECT_TRUE(d.contains("X-Unsent: 1\r\n"));
  EXPECT_TRUE(d.contains("To: a@x.com.br, b@x.com.br, c@x.com.br\r\n"));
  EXPECT_TRUE(d.contains("Content-Type: text/html"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("E-Mail enviado com sucesso para o Outlook!!!"));
}

TEST_P(EmailTest, UserSettingsLoadedWithThePasswordUnscrambled) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, SERVIDORSMTP, TIPOSMTP, PORTASMTP, "
                                 "SEGURANCASMTP, USUARIOSMTP, SENHASMTP) VALUES (7, 'ANA', 'x', 'smtp.a.com', 'P', "
                                 "587, 'S', 'ana', :S)"),
                  {{QStringLiteral("S"), {EmbaralhaSenhaSMTP(QStringLiteral("Sênha#1"))}}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, SERVIDORSMTP, TIPOSMTP) "
                                 "VALUES (8, 'BIA', 'x', 'smtp.b.com', 'P')"));
  dm->CodUsuLogado = 7;
  TConfigSMTP c;
  EXPECT_TRUE(CarregaSMTPUsuario(*dm, c));
  EXPECT_EQ(c.ServidorSMTP, QStringLiteral("smtp.a.com"));
  EXPECT_EQ(c.PortaSMTP, 587);
  EXPECT_EQ(c.SegurancaSMTP, QStringLiteral("S"));
  EXPECT_EQ(c.UsuarioSMTP, QStringLiteral("ana"));
  EXPECT_EQ(c.SenhaSMTP, QStringLiteral("Sênha#1"));
  EXPECT_NE(EmbaralhaSenhaSMTP(QStringLiteral("Sênha#1")).left(7), QStringLiteral("Sênha#1"));
  // Type "P" without account or password: not usable, the host stays.
  dm->CodUsuLogado = 8;
  TConfigSMTP b;
  EXPECT_FALSE(CarregaSMTPUsuario(*dm, b));
  EXPECT_EQ(b.ServidorSMTP, QStringLiteral("smtp.b.com"));
  EXPECT_TRUE(b.UsuarioSMTP.isEmpty());
}

// The SMTP password is stored encrypted with a key of the installation, in
// a file only the user reads: the same password gives another stored form
// each time and in each installation, another installation cannot read it,
// and the scrambled form of earlier versions is still read and becomes the
// new form when migrated.
TEST_P(EmailTest, SmtpPasswordEncryptedWithTheInstallationsKey) {
  const QString a = EmbaralhaSenhaSMTP(QStringLiteral("Sênha#1"));
  EXPECT_TRUE(a.startsWith(QStringLiteral("DV1:")));
  EXPECT_FALSE(a.contains(QStringLiteral("nha")));
  EXPECT_EQ(DesembaralhaSenhaSMTP(a), QStringLiteral("Sênha#1"));
  EXPECT_NE(EmbaralhaSenhaSMTP(QStringLiteral("Sênha#1")), a);
  const QString chave = configuracao_.path() + QStringLiteral("/") +
                        QCoreApplication::applicationName() + QStringLiteral("/chave-smtp.bin");
  const QString arquivo = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/chave-smtp.bin");
  ASSERT_TRUE(QFile::exists(arquivo)) << chave.toStdString();
  EXPECT_EQ(QFile(arquivo).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                            QFileDevice::WriteOther),
            QFileDevice::Permissions());
  EXPECT_EQ(QFileInfo(arquivo).size(), 32);
  // Another installation (another key folder) reads nothing of it.
  QTemporaryDir outra;
  qputenv("XDG_CONFIG_HOME", outra.path().toUtf8());
  EXPECT_EQ(DesembaralhaSenhaSMTP(a), QString());
  const QString b = EmbaralhaSenhaSMTP(QStringLiteral("Sênha#1"));
  EXPECT_EQ(DesembaralhaSenhaSMTP(b), QStringLiteral("Sênha#1"));
  qputenv("XDG_CONFIG_HOME", configuracao_.path().toUtf8());
  EXPECT_EQ(DesembaralhaSenhaSMTP(b), QString());
  // Loading the user's settings with such a password tells him to type it
  // again; it is not sent empty.
  EXPECT_FALSE(SenhaSMTPLegivel(b));
  EXPECT_TRUE(SenhaSMTPLegivel(a) && SenhaSMTPLegivel(QString()));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, SERVIDORSMTP, TIPOSMTP, PORTASMTP, "
                                 "SEGURANCASMTP, USUARIOSMTP, SENHASMTP) VALUES (11, 'EVA', 'x', 'smtp.e.com', 'P', 587, "
                                 "'S', 'eva', :S)"),
                  {{QStringLiteral("S"), {b}}});
  dm->CodUsuLogado = 11;
  TConfigSMTP cfg;
  EXPECT_EQ(dvtest::MensagemDe([&] { CarregaSMTPUsuario(*dm, cfg); }), TextoSenhaSMTPIlegivel());
  // The scrambled form of earlier versions ("abc" under the old constants).
  const QString antiga = EmbaralhaTexto(QStringLiteral("abc"), 27183, 31415, 14142);
  EXPECT_EQ(DesembaralhaSenhaSMTP(antiga), QStringLiteral("abc"));
  const QString migrada = MigraSenhaSMTP(antiga);
  EXPECT_TRUE(migrada.startsWith(QStringLiteral("DV1:")));
  EXPECT_EQ(DesembaralhaSenhaSMTP(migrada), QStringLiteral("abc"));
  EXPECT_EQ(MigraSenhaSMTP(migrada), migrada);
}

// Every login loads the user's own settings: nothing of the previous user's
// account stays, and the module's client falls back to EMAILSERVSMTP
// without authentication when the user's settings are not usable.
TEST_P(EmailTest, EachUserSendsWithHisOwnSettings) {
  using A = TClienteSMTP::Autenticacao;
  const QString senha = EmbaralhaSenhaSMTP(QStringLiteral("x1"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, SERVIDORSMTP, TIPOSMTP, PORTASMTP, "
                                 "SEGURANCASMTP, USUARIOSMTP, SENHASMTP) VALUES (7, 'ANA', 'x', 'smtp.a.com', 'P', 587, "
                                 "'S', 'ana', :S)"),
                  {{QStringLiteral("S"), {senha}}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, SERVIDORSMTP, TIPOSMTP, PORTASMTP, "
                                 "SEGURANCASMTP) VALUES (8, 'BIA', 'x', 'smtp.b.com', 'P', 465, 'T')"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (9, 'CAIO', 'x')"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, SERVIDORSMTP, TIPOSMTP, PORTASMTP, "
                                 "SEGURANCASMTP, USUARIOSMTP, SENHASMTP) VALUES (10, 'DUDA', 'x', 'smtp.d.com', 'C', "
                                 "2525, 'N', 'duda', :S)"),
                  {{QStringLiteral("S"), {senha}}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('EMAILSERVSMTP', 0, 'smtp.empresa.com')"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('CONFIRMAEMAIL', 0, 'S')"));
  TdmEmail& modulo = DmEmail(*dm);
  const struct {
    int usuario;
    const char* servidor;  // what the e-mail module sends through
    int porta;
    const char* conta;
    const char* cliente;  // the module's own client
    A tipo;
  } casos[] = {
      {7, "smtp.a.com", 587, "ana", "smtp.a.com", A::Simples},
      {9, "", 25, "", "smtp.empresa.com", A::Nenhuma},
      // "P" without account or password: the client falls back, the
      // module keeps the user's server and port.
      {8, "smtp.b.com", 465, "", "smtp.empresa.com", A::Nenhuma},
      {10, "smtp.d.com", 2525, "duda", "smtp.d.com", A::CramMD5},
      {9, "", 25, "", "smtp.empresa.com", A::Nenhuma},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.usuario);
    dm->SetaUsuarioLogado(c.usuario);
    dm->SetaUsuarioSMTP();
    EXPECT_EQ(modulo.SMTP.ServidorSMTP, QString::fromLatin1(c.servidor));
    EXPECT_EQ(modulo.SMTP.PortaSMTP, c.porta);
    EXPECT_EQ(modulo.SMTP.UsuarioSMTP, QString::fromLatin1(c.conta));
    EXPECT_EQ(modulo.SMTP.SenhaSMTP, c.conta[0] ? QStringLiteral("x1") : QString());
    EXPECT_EQ(dm->SmtpClient.Host, QString::fromLatin1(c.cliente));
    EXPECT_EQ(dm->SmtpClient.Tipo, c.tipo);
    EXPECT_EQ(dm->SmtpClient.Usuario, QString::fromLatin1(c.conta));
    EXPECT_EQ(dm->SmtpClient.Porta, 25);
    EXPECT_TRUE(dm->SmtpClient.ConfirmaLeitura);
  }
}

TEST_P(EmailTest, BlockNoticeIsRecordedAndSentWhenSmtpSettingsExist) {
  ServidorSmtpTeste servidor;
  TAvisoBloqueio aviso;
  aviso.Remetente = QStringLiteral("empresa@x.com.br");
  aviso.Destinatario = QStringLiteral("gerente@x.com.br");
  aviso.Assunto = QStringLiteral("Usuário Bloqueado");
  aviso.Linhas << QStringLiteral(" Usuário: ANA");
  EnvioAvisoMemoria().Limpa();
  // Without settings it is only recorded.
  EnvioAvisoMemoria().EnviaAvisoBloqueio(aviso);
  EXPECT_EQ(EnvioAvisoMemoria().Avisos().size(), 1);
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, SERVIDORSMTP, TIPOSMTP, PORTASMTP, "
                                 "SEGURANCASMTP) VALUES (9, 'ANA', 'x', '127.0.0.1', 'N', :P, 'N')"),
                  {{QStringLiteral("P"), {servidor.Porta()}}});
  dm->CodUsuLogado = 9;
  EnvioAvisoMemoria().EnviaAvisoBloqueio(aviso);
  EXPECT_EQ(EnvioAvisoMemoria().Avisos().size(), 2);
  EnvioAvisoMemoria().Limpa();
  ASSERT_EQ(servidor.Mensagens().size(), 1);
  EXPECT_EQ(servidor.Mensagens().first().destinatarios, (QList<QByteArray>{"<gerente@x.com.br>"}));
  EXPECT_TRUE(servidor.Mensagens().first().dados.contains(" Usu=E1rio: ANA"));
  EXPECT_TRUE(script.script.shown.empty());  // sent silently
}

DV_DB_TEST_SUITE(EmailTest);

}  // namespace
