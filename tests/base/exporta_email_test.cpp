/*
 * Sends a generated EDI file through the e-mail hook that TdmIntercambio sets by default, to an
 * SMTP server run by the test, and reads the message that arrives. Server and sender settings go
 * into the modules first, because the hook takes only texts. A replaced hook must then leave the
 * server untouched.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/dmEmail.h"
#include "base/exportaTexto.h"
#include "tests/base/DmTSITest.h"
#include "tests/base/email_servidorSmtp.h"

namespace {

class ExportaEmail : public DmTSITest {};

TEST_P(ExportaEmail, GeneratedFileGoesByTheEmailModule) {
  ServidorSmtpTeste servidor;
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("EDI.TXT"));
  {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0000123450\r\n");
  }
  dm->NomeUsuLogado = QStringLiteral("ANA");
  dm->EmailUsuLogado = QStringLiteral("ana@empresa.com.br");
  TdmEmail& email = DmEmail(*dm);
  email.SMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
  email.SMTP.PortaSMTP = servidor.Porta();
  email.SMTP.SegurancaSMTP = QStringLiteral("N");
  email.SMTP.TipoSMTP = QStringLiteral("N");
  email.TempoLimiteMs = 5000;

  TdmIntercambio m(*dm);
  ASSERT_TRUE(m.EnviaEmail);  // the default sends through the e-mail module
  m.EnviaEmail(QStringLiteral("EDI de vendas"), QStringLiteral("C"), arquivo,
               QStringLiteral("a@x.com.br, b@x.com.br,c@x.com.br"));

  ASSERT_EQ(servidor.Mensagens().size(), 1);
  const auto msg = servidor.Mensagens().first();
  EXPECT_EQ(msg.remetente, "<ana@empresa.com.br>");
  // Commas split the list with or without a blank after them. All three get the message, but only
  // the first stands under To and the others under Cc.
  EXPECT_EQ(msg.destinatarios, (QList<QByteArray>{"<a@x.com.br>", "<b@x.com.br>", "<c@x.com.br>"}));
  const QByteArray d = msg.dados;
  EXPECT_TRUE(d.contains("To: a@x.com.br\r\n"));
  EXPECT_TRUE(d.contains("Cc: b@x.com.br, c@x.com.br\r\n"));
  EXPECT_TRUE(d.contains("Subject: EDI de vendas\r\n"));
  // =E2 and =F4 are single Latin-1 bytes in quoted-printable; UTF-8 would need two for each
  // letter.
  EXPECT_TRUE(d.contains("O Arquivo gerado pelo Interc=E2mbio Eletr=F4nico de Dados (EDI)"));
  EXPECT_TRUE(d.contains("filename=\"EDI.TXT\""));
  // Twelve bytes make 16 base64 characters, short enough to stay on one line.
  EXPECT_TRUE(d.contains(QByteArray("0000123450\r\n").toBase64()));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("E-Mail enviado com sucesso!!!"));

  // The hook stays replaceable.
  QString recebido;
  m.EnviaEmail = [&](const QString&, const QString&, const QString& a, const QString&) { recebido = a; };
  m.EnviaEmail(QString(), QStringLiteral("C"), arquivo, QStringLiteral("a@x.com.br"));
  EXPECT_EQ(recebido, arquivo);
  EXPECT_EQ(servidor.Mensagens().size(), 1);
}

DV_DB_TEST_SUITE(ExportaEmail);

}  // namespace
