// The bulk e-mail composer and the per-user mail settings.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "base/security/frmMail.h"
#include "base/security/frmMailConfig.h"
#include "base/security/modeloMenu.h"
#include "base/security/telasListas.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/db/MemoryTable.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

// Saves a picture of a window when DV_SCREENSHOT_DIR names a folder.
void SalvaTela(QWidget& w, const char* nome) {
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  if (pasta.isEmpty()) return;
  // The size is fixed before the window is shown, so the picture doesn't depend on the layout's
  // own size hint.
  w.resize(560, 480);
  w.show();
  dvtest::Foto(w, QLatin1String(nome));
}

// Logs in ANA with a sender address before each test. The composer is expected to send from that
// address, and the settings screen to show both values. Tests that need a particular user number
// set CodUsuLogado themselves, because it decides which MAILSMTP row is read.
class EmailComposer : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->NomeUsuLogado = QStringLiteral("ANA");
    dm->EmailUsuLogado = QStringLiteral("ana@empresa.com.br");
  }
  // TEXTO holds two lines: the port, then the number of addresses per message. "25\r\n3" means
  // port 25 and three addresses. User 0 owns the general row, which serves users who have no row
  // of their own.
  void GravaMailSMTP(int codUsu, const QString& texto) {
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, TEXTO) VALUES ('MAILSMTP', "
                            ":CODUSU, 'Envio de e-mails', 'T', :TEXTO)");
    q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
    q.ParamByName(QStringLiteral("TEXTO")).SetAsString(texto);
    q.ExecSQL();
  }
  // The marker "<nenhuma>" keeps a missing row apart from a row whose text is empty.
  QString TextoMailSMTP(int codUsu) {
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("SELECT TEXTO FROM TSIPAR WHERE CHAVE = 'MAILSMTP' AND CODUSU = :CODUSU");
    q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
    q.Open();
    return q.IsEmpty() ? QStringLiteral("<nenhuma>") : q.FieldByName(QStringLiteral("TEXTO")).AsString();
  }
  // The address rows: EMAIL (with "@" on the first row) and a long NOME.
  void Enderecos(db::MemoryTable& t, const QStringList& emails) {
    // The fields are chosen to exercise the two combo boxes: EMAIL holds addresses, NOME is wide
    // enough to be offered as a recipient name, UF is too short for that, and SENHA is wide enough
    // but secret.
    t.FieldDefs = {{"EMAIL", db::FieldType::String, 80}, {"NOME", db::FieldType::String, 40},
                   {"UF", db::FieldType::String, 2}, {"SENHA", db::FieldType::String, 30}};
    t.Open();
    t.FieldByName("EMAIL").DisplayLabel = QStringLiteral("E-mail");
    t.FieldByName("SENHA").Secreto = true;
    for (const QString& e : emails) {
      t.Append();
      t.FieldByName("EMAIL").SetAsString(e);
      t.FieldByName("NOME").SetAsString(QStringLiteral("Cliente"));
      // The value contains "@" on purpose. By content alone SENHA would pass for an address field,
      // so only its Secreto flag can keep it out of the lists.
      t.FieldByName("SENHA").SetAsString(QStringLiteral("x@y"));
      t.Post();
    }
    // Appending leaves the cursor on the last row, so it is put back before the table is handed to
    // a composer.
    t.First();
  }
  // The port comes from a running test server, so the server has to be built first, and this has
  // to run before the composer sends.
  void ApontaServidor(quint16 porta) {
    dm->ConfigSMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
    dm->ConfigSMTP.PortaSMTP = porta;
    dm->ConfigSMTP.SegurancaSMTP = QStringLiteral("N");
    dm->ConfigSMTP.TipoSMTP = QStringLiteral("N");
  }
};

// Nine rows go in, and the empty one and the one holding only spaces drop out. The seven left, at
// three per message, give messages of 3, 3 and 1 recipients.
TEST_P(EmailComposer, SevenRowsAtThreeAddressesPerMessageGiveThreeMessages) {
  ServidorSmtpTeste servidor;
  ApontaServidor(servidor.Porta());
  dm->CodUsuLogado = 5;
  // The second line, 3, is what this test depends on. The messages must still arrive at the port
  // that ApontaServidor set.
  GravaMailSMTP(5, QStringLiteral("25\r\n3"));
  db::MemoryTable t;
  Enderecos(t, {"a1@x.com.br", "a2@x.com.br", "", "a3@x.com.br", "  a4@x.com.br ", "a5@x.com.br", "   ",
                "a6@x.com.br", "a7@x.com.br"});
  QTemporaryDir pasta;
  const QString anexo = QDir(pasta.path()).filePath(QStringLiteral("tabela.txt"));
  {
    // The inner scope closes the file, so its content is on disk before the composer attaches it.
    QFile f(anexo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("dados\r\n");
  }

  TfrmMail m;
  EXPECT_EQ(m.windowTitle(), QStringLiteral("Mensagens"));
  m.DefineDados(&t);
  ASSERT_EQ(m.cmbEMAIL->count(), 1);
  EXPECT_EQ(m.cmbEMAIL->itemText(0), QStringLiteral("E-mail"));
  // Longer than 20 characters and without "@"; secret fields are not offered.
  EXPECT_EQ(m.cmbDestino->count(), 1);
  EXPECT_EQ(m.cmbDestino->itemText(0), QStringLiteral("NOME"));
  m.EdSubject->setText(QStringLiteral("Tabela de preços"));
  m.memMensagem->setPlainText(QStringLiteral("Segue a tabela."));
  // The list entry ends in a line break, as a pasted path might. The break has to be dropped
  // before the file is opened, and the attachment's name must come out as plain "tabela.txt".
  m.lisAnexos->addItem(anexo + QStringLiteral("\r\n"));
  m.btnOKClick();

  const auto msgs = servidor.Mensagens();
  ASSERT_EQ(msgs.size(), 3);
  // The blank row between a2 and a3 doesn't use up a place: the first message still carries three
  // addresses. In the second one, a4 arrives without the spaces around it.
  EXPECT_EQ(msgs.at(0).destinatarios, (QList<QByteArray>{"<a1@x.com.br>", "<a2@x.com.br>", "<a3@x.com.br>"}));
  EXPECT_EQ(msgs.at(1).destinatarios, (QList<QByteArray>{"<a4@x.com.br>", "<a5@x.com.br>", "<a6@x.com.br>"}));
  EXPECT_EQ(msgs.at(2).destinatarios, QList<QByteArray>{"<a7@x.com.br>"});
  for (const auto& msg : msgs) {
    EXPECT_EQ(msg.remetente, "<ana@empresa.com.br>");
    EXPECT_TRUE(msg.dados.contains("Segue a tabela."));
    EXPECT_TRUE(msg.dados.contains("filename=\"tabela.txt\""));
  }
  EXPECT_EQ(m.result(), ui::mrOk);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Enviado com sucesso!"));
  EXPECT_TRUE(m.btnOK->isEnabled());
  // This flag lives in dmEmail, not in the window, so a value left false would outlast the
  // composer.
  EXPECT_TRUE(dmEmail->MostraMensagens);
}

// The checks run in a fixed order: address field, rows, subject, and then each address as its
// message is prepared. The first two are tested on an empty table, the others by the case table.
TEST_P(EmailComposer, RefusalsInOrderAndBadAddressesStopTheSending) {
  ServidorSmtpTeste servidor;
  ApontaServidor(servidor.Porta());
  db::MemoryTable vazio;
  Enderecos(vazio, {});
  {
    TfrmMail m;
    m.DefineDados(&vazio);
    EXPECT_EQ(MensagemDe([&] { m.btnOKClick(); }), QStringLiteral("Campo de E-Mail deve ser informado."));
    // With no row to look at, no address field was found and the list is empty. Adding the label
    // by hand gets past the first check and reaches the one for missing rows.
    m.cmbEMAIL->addItem(QStringLiteral("E-mail"));
    EXPECT_EQ(MensagemDe([&] { m.btnOKClick(); }), QStringLiteral("Nenhum registro encontrado p/enviar E-Mail."));
  }
  struct Caso {
    const char* nome;
    QStringList emails;
    QString mensagem;
  };
  // A line break inside an address would begin a new header line in the message, so that address
  // is refused whole, and the error repeats it unchanged.
  const Caso casos[] = {
      {"no subject", {"a@x.com.br"}, QStringLiteral("O Campo Assunto deve ser informado.")},
      {"line break inside", {"a@x.com.br", "b@x.com.br\nBcc: c@y.com"},
       QStringLiteral("E-Mail: b@x.com.br\nBcc: c@y.com\n\rExistem caracteres inválidos (+, =, (, ), *, %, \\, "
                      "vírgula, ;, >, <,  ª, ², \",?,!,|,],[,#,%,$,:")},
      {"control character", {"b@x.com.br\x01z"},
       QStringLiteral("E-Mail: b@x.com.br\x01z\n\rExistem caracteres inválidos (+, =, (, ), *, %, \\, vírgula, ;, "
                      ">, <,  ª, ², \",?,!,|,],[,#,%,$,:")},
      {"no at sign", {"a@x.com.br", "semarroba"}, QStringLiteral("E-Mail: semarroba\n\rFalta @ no E-Mail.")},
  };
  // The server outlives the loop and adds up what every case sent: nothing without a subject, one
  // message before the broken address, none for the control character, one before "semarroba".
  // That makes two.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    db::MemoryTable t;
    Enderecos(t, c.emails);
    TfrmMail m;
    m.DefineDados(&t);
    // The list is filled by hand with the DisplayLabel given in Enderecos, so the cases don't
    // depend on how the composer detects address fields.
    m.cmbEMAIL->clear();
    m.cmbEMAIL->addItem(QStringLiteral("E-mail"));
    if (QLatin1String(c.nome) != QLatin1String("no subject")) m.EdSubject->setText(QStringLiteral("Aviso"));
    EXPECT_EQ(MensagemDe([&] { m.btnOKClick(); }), c.mensagem);
    EXPECT_NE(m.result(), ui::mrOk);
    // The refusal leaves the click as an exception, so the buttons must be usable again on that
    // path too, or the user couldn't correct the data and retry.
    EXPECT_TRUE(m.btnOK->isEnabled());
    EXPECT_TRUE(m.btnConfigura->isEnabled());
  }
  // One address a message: the good address before a bad one went out, nothing after it.
  EXPECT_EQ(servidor.Mensagens().size(), 2);
}

TEST_P(EmailComposer, HtmlMessageShowsInTheRichTextViewAndAttachmentsCanBeCleared) {
  QTemporaryDir pasta;
  const QString html = QDir(pasta.path()).filePath(QStringLiteral("aviso.html"));
  {
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<HTML><body><b>Oferta</b><script>alert(1)</script><img src=\"http://exemplo.invalid/x.png\"></body></HTML>");
  }
  TfrmMail m;
  // Answers to dialogs are queued beforehand, because the click asks for the file and takes the
  // next answer at once.
  script.script.PushText(html);
  m.btnMensagemClick();
  EXPECT_EQ(m.stkMensagem->currentWidget(), m.webMensagem);
  EXPECT_TRUE(m.webMensagem->toPlainText().contains(QStringLiteral("Oferta")));
  // The plain editor keeps the HTML source while the rich view shows the rendered text, so both
  // must be filled.
  EXPECT_TRUE(m.memMensagem->toPlainText().startsWith(QStringLiteral("<HTML>")));

  // One answer can name several files, separated by line breaks, and each becomes its own list
  // entry.
  script.script.PushText(QStringLiteral("/tmp/a.txt\n/tmp/b.doc"));
  m.btnAnexarClick();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Anexar Arquivos"));
  ASSERT_EQ(m.lisAnexos->count(), 2);
  m.popLimparSelecionadoClick();  // nothing selected: nothing removed
  EXPECT_EQ(m.lisAnexos->count(), 2);
  m.lisAnexos->item(0)->setSelected(true);
  m.popLimparSelecionadoClick();
  ASSERT_EQ(m.lisAnexos->count(), 1);
  EXPECT_EQ(m.lisAnexos->item(0)->text(), QStringLiteral("/tmp/b.doc"));
  m.LimparAnexos1Click();
  EXPECT_EQ(m.lisAnexos->count(), 0);

  SalvaTela(m, "email_composer.png");
}

// Follows one setting through its fallbacks: the user's own row, then the general row, then the
// defaults. Saving must write to the logged user's row, whichever row was read.
TEST_P(EmailComposer, SettingsOfAUserWithoutHisOwnRow) {
  GravaMailSMTP(0, QStringLiteral("587\r\n4"));
  dm->CodUsuLogado = 7;
  {
    TfrmMailConfig c;
    EXPECT_EQ(c.windowTitle(), QStringLiteral("Configurações do email"));
    c.CarregaConfiguracao();
    EXPECT_EQ(c.CodUsuLinha(), 0);
    EXPECT_EQ(c.Porta(), 587);
    EXPECT_EQ(c.Quantidade(), 4);
    EXPECT_EQ(c.edtNome->text(), QStringLiteral("ANA"));
    EXPECT_EQ(c.edtEmail->text(), QStringLiteral("ana@empresa.com.br"));
    // Only the quantity changes. The port 587 read from the general row must be copied into the
    // new row along with it.
    c.spnQuantidade->setValue(9);
    c.btnOKClick();
    EXPECT_EQ(c.result(), ui::mrOk);
  }
  // His own row is created; the general row stays as it was.
  EXPECT_EQ(TextoMailSMTP(7), QStringLiteral("587\r\n9"));
  EXPECT_EQ(TextoMailSMTP(0), QStringLiteral("587\r\n4"));
  {
    TfrmMailConfig c;
    c.CarregaConfiguracao();
    // The second opening finds the row that the first one created. Changing the port alone must
    // keep the quantity 9.
    EXPECT_EQ(c.CodUsuLinha(), 7);
    c.spnPorta->setValue(2525);
    c.btnOKClick();
  }
  EXPECT_EQ(TextoMailSMTP(7), QStringLiteral("2525\r\n9"));

  // User 0 writes the general row; nobody has one at first: defaults.
  dm->CodUsuLogado = 0;
  dm->ExecutaSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'MAILSMTP'"));
  TfrmMailConfig c;
  c.CarregaConfiguracao();
  // -1 means that no row was found, which is different from 0, the general row.
  EXPECT_EQ(c.CodUsuLinha(), -1);
  EXPECT_EQ(c.Porta(), 25);
  EXPECT_EQ(c.Quantidade(), 1);
  c.btnOKClick();
  EXPECT_EQ(TextoMailSMTP(0), QStringLiteral("25\r\n1"));
}

// Both mail program settings are "S", yet the message must reach the SMTP server, and both
// settings must still read "S" afterwards.
TEST_P(EmailComposer, VurzaSendsBySmtpWhateverTheMailProgramSettings) {
  ServidorSmtpTeste servidor;
  ApontaServidor(servidor.Porta());
  // The parameter has to exist before the composer is built, since VURZA is checked right after
  // construction.
  dm->ExecutaSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('VURZA', 0, 'L', 'S')"));
  dm->ConfigSMTP.MailOutlookPad = QStringLiteral("S");
  dm->ConfigSMTP.MailOutlookEnv = QStringLiteral("S");
  db::MemoryTable t;
  Enderecos(t, {"a1@x.com.br"});
  TfrmMail m;
  EXPECT_TRUE(m.VURZA);
  m.DefineDados(&t);
  m.EdSubject->setText(QStringLiteral("Aviso"));
  m.btnOKClick();
  EXPECT_EQ(servidor.Mensagens().size(), 1);
  EXPECT_EQ(dm->ConfigSMTP.MailOutlookPad, QStringLiteral("S"));
  EXPECT_EQ(dm->ConfigSMTP.MailOutlookEnv, QStringLiteral("S"));
}

TEST_P(EmailComposer, SettingsScreenIsInTheMenuAndOpensByName) {
  TModeloMenu modelo;
  RegistraTelasListas(modelo);
  EXPECT_EQ(modelo.ClassesDoCodigo(3200), QStringList{QStringLiteral("TFRMMAILCONFIG")});
  std::unique_ptr<QWidget> janela(ui::CriaPorNome(QStringLiteral("TfrmMailConfig")));
  // The cast gives null both for a missing window and for one of another class, so one check
  // covers both.
  ASSERT_NE(qobject_cast<TfrmMailConfig*>(janela.get()), nullptr);
  // The class registry isn't tied to this test, so the entry is taken out again to keep it from
  // reaching later tests.
  ui::RemoveClasse(QStringLiteral("TfrmMailConfig"));
}

TEST(EmailConfigTexto, DefaultsForMissingOrUnreadableLines) {
  struct Caso {
    const char* texto;
    int porta, quantidade;
  };
  // With a single line, even a readable port is ignored: "465" gives 25 and 1. With two lines each
  // value falls back by itself: "abc\r\n3" gives 25 and 3.
  const Caso casos[] = {{"465\r\n10", 465, 10}, {"465\n10", 465, 10}, {"465", 25, 1},
                        {"", 25, 1},            {"abc\r\n3", 25, 3},  {"26\r\nxx", 26, 1}};
  for (const Caso& c : casos) {
    // Zero is not an expected result in any case, so a value that LeTexto failed to write would
    // show.
    int porta = 0, quantidade = 0;
    TfrmMailConfig::LeTexto(QLatin1String(c.texto), porta, quantidade);
    EXPECT_EQ(porta, c.porta) << c.texto;
    EXPECT_EQ(quantidade, c.quantidade) << c.texto;
  }
}

DV_DB_TEST_SUITE(EmailComposer);

}  // namespace
