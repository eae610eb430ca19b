/*
 * Builds the mail window and runs the send itself. A caller binds a dataset with DefineDados,
 * which fills the two field combos; the handlers then collect message text and attachments in the
 * widgets, and btnOKClick reads them into InfoEmail and walks the dataset. The number of addresses
 * per message comes from the child window frmConfig, which reads it from its settings row. The
 * mail module and its SMTP settings are shared with the rest of the program, so what a send
 * changes in them is put back when it ends.
 */
#include "base/security/frmMail.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/security/frmMailConfig.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/os/Codec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace {

// A rich-text view that shows local HTML only: no scripts run in it, and it
// fetches no image or style sheet from anywhere.
class VisaoHtml : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  // The view asks here for the images and style sheets that the HTML names. The empty answer
  // replaces QTextBrowser's own lookup, which would read them from local files.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Used both to fill the combos and to find the chosen field again in btnOKClick, so the two agree
// on which fields count as text.
bool CampoTextoMail(const db::Field& f) {
  return f.DataType() == db::FieldType::String || f.DataType() == db::FieldType::FixedChar;
}

// True for any character of the Unicode control category, such as a tab, CR or LF. btnOKClick
// trims the address first, so a line break at its end is gone by then and only one inside it is
// caught.
bool TemCaractereControle(const QString& s) {
  for (QChar c : s)
    if (c.category() == QChar::Other_Control) return true;
  return false;
}

}  // namespace

TfrmMail::TfrmMail(QWidget* parent) : TfTovOkCan(parent) {
  setWindowTitle(QStringLiteral("Mensagens"));
  auto* layout = new QVBoxLayout(pnlCentro);
  auto* campos = new QFormLayout;
  cmbEMAIL = new QComboBox(pnlCentro);
  cmbEMAIL->setObjectName(QStringLiteral("cmbEMAIL"));
  cmbDestino = new QComboBox(pnlCentro);
  cmbDestino->setObjectName(QStringLiteral("cmbDestino"));
  EdSubject = new QLineEdit(pnlCentro);
  EdSubject->setObjectName(QStringLiteral("EdSubject"));
  campos->addRow(QStringLiteral("Campo de E-Mail (*):"), cmbEMAIL);
  campos->addRow(QStringLiteral("Campo de &Nome :"), cmbDestino);
  campos->addRow(QStringLiteral("Assunto:"), EdSubject);
  layout->addLayout(campos);

  stkMensagem = new QStackedWidget(pnlCentro);
  stkMensagem->setObjectName(QStringLiteral("stkMensagem"));
  memMensagem = new QPlainTextEdit(stkMensagem);
  memMensagem->setObjectName(QStringLiteral("memMensagem"));
  auto* visao = new VisaoHtml(stkMensagem);
  visao->setOpenLinks(false);
  visao->setOpenExternalLinks(false);
  webMensagem = visao;
  webMensagem->setObjectName(QStringLiteral("webMensagem"));
  stkMensagem->addWidget(memMensagem);
  stkMensagem->addWidget(webMensagem);
  layout->addWidget(stkMensagem, 1);

  auto* linhaAnexos = new QHBoxLayout;
  auto* colunaBotoes = new QVBoxLayout;
  btnAnexar = new QPushButton(QStringLiteral("&Anexar"), pnlCentro);
  btnAnexar->setObjectName(QStringLiteral("btnAnexar"));
  btnMensagem = new QPushButton(QStringLiteral("&Mensagem"), pnlCentro);
  btnMensagem->setObjectName(QStringLiteral("btnMensagem"));
  colunaBotoes->addWidget(btnAnexar);
  colunaBotoes->addWidget(btnMensagem);
  colunaBotoes->addStretch();
  lisAnexos = new QListWidget(pnlCentro);
  lisAnexos->setObjectName(QStringLiteral("lisAnexos"));
  lisAnexos->setMaximumHeight(80);
  lisAnexos->setContextMenuPolicy(Qt::ActionsContextMenu);
  LimparAnexos1 = new QAction(QStringLiteral("Limpar Anexos"), lisAnexos);
  LimparAnexos1->setObjectName(QStringLiteral("LimparAnexos1"));
  popLimparSelecionado = new QAction(QStringLiteral("Limpar Selecionado"), lisAnexos);
  popLimparSelecionado->setObjectName(QStringLiteral("popLimparSelecionado"));
  lisAnexos->addAction(LimparAnexos1);
  lisAnexos->addAction(popLimparSelecionado);
  linhaAnexos->addLayout(colunaBotoes);
  linhaAnexos->addWidget(lisAnexos, 1);
  layout->addLayout(linhaAnexos);
  prbEnvio = new QProgressBar(pnlCentro);
  prbEnvio->setObjectName(QStringLiteral("prbEnvio"));
  prbEnvio->setVisible(false);
  layout->addWidget(prbEnvio);

  btnConfigura = new QPushButton(QStringLiteral("Configurar"), pnlBotoes);
  btnConfigura->setObjectName(QStringLiteral("btnConfigura"));
  // The button goes first in the panel, but only when the panel is laid out by a box layout; with
  // another kind of layout it stays a child of the panel that no layout places.
  if (auto* lb = qobject_cast<QBoxLayout*>(pnlBotoes->layout())) lb->insertWidget(0, btnConfigura);
  btnOK->setText(QStringLiteral("&Enviar"));

  // The handlers report bad input by throwing, and Qt does not support exceptions leaving a slot,
  // so each one runs inside Protegido.
  connect(btnAnexar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAnexarClick(); }); });
  connect(btnMensagem, &QPushButton::clicked, this, [this] { Protegido([this] { btnMensagemClick(); }); });
  connect(LimparAnexos1, &QAction::triggered, this, [this] { Protegido([this] { LimparAnexos1Click(); }); });
  connect(popLimparSelecionado, &QAction::triggered, this,
          [this] { Protegido([this] { popLimparSelecionadoClick(); }); });
  connect(btnConfigura, &QPushButton::clicked, this, [this] { Protegido([this] { btnConfiguraClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });

  // Read once per window: a later change of the parameter counts only for a window created after
  // it.
  VURZA = DmTSI().ParamLogico(QStringLiteral("VURZA")) == QLatin1String("S");
  // Owned by this window through the Qt parent. The settings are loaded at once, so Quantidade has
  // a stored value even if the user never opens the settings window.
  frmConfig = new TfrmMailConfig(this);
  frmConfig->CarregaConfiguracao();
  FormCreate();
}

TfrmMail::~TfrmMail() = default;

// Each text field lands in at most one combo, and secret fields in none. The test for "@" looks at
// the current row only, so with a closed or empty dataset cmbEMAIL stays empty and btnOKClick
// refuses to send. Null unbinds and leaves both combos empty. Binding the same dataset again does
// not look at its fields anew, even if its rows have changed.
void TfrmMail::DefineDados(db::DataSet* dados) {
  if (dados == dados_) return;
  dados_ = dados;
  cmbEMAIL->clear();
  cmbDestino->clear();
  if (!dados) return;
  for (int i = 0; i < dados->FieldCount(); ++i) {
    const db::Field& f = dados->Fields(i);
    if (!CampoTextoMail(f) || f.Secreto) continue;
    if (dados->Active() && !dados->IsEmpty() && f.AsString().contains(QLatin1Char('@')))
      cmbEMAIL->addItem(f.DisplayName());
    else if (f.Size() > 20)
      cmbDestino->addItem(f.DisplayName());
  }
}

// New choices are added to those already listed, without a check for duplicates: a file chosen
// twice is attached twice.
void TfrmMail::btnAnexarClick() {
  QString escolhidos;
  if (!ui::Ui().OpenFileName(QStringLiteral("Anexar Arquivos"),
                             QStringLiteral("Todos Arquivos(*.*)|*.*|Arquivos HTML(*.htm)|*.htm|Arquivos "
                                            "Texto(*.txt)|*.txt|Arquivos Word(*.doc)|*.doc|Arquivos "
                                            "Excel(*.xls)|*.xls"),
                             QString(), escolhidos))
    return;
  // Several chosen files come one a line.
  for (const QString& a : escolhidos.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) lisAnexos->addItem(a.trimmed());
}

void TfrmMail::btnMensagemClick() {
  QString arquivo;
  if (!ui::Ui().OpenFileName(QStringLiteral("Importar Texto"),
                             QStringLiteral("Arquivos Texto(*.txt)|*.txt|Arquivos Texto(*.html)|*.html|Arquivos "
                                            "Texto(*.htm)|*.htm"),
                             QString(), arquivo))
    return;
  CarregaMensagem(arquivo);
}

// The text goes into the memo for HTML too, because btnOKClick takes the message from the memo
// whichever page is on top; the rich-text view only displays it. The extension is compared in
// lower case, so "AVISO.HTM" is shown as HTML.
void TfrmMail::CarregaMensagem(const QString& arquivo) {
  const QString texto = os::ReadTextLines(arquivo).join(QStringLiteral("\r\n"));
  memMensagem->setPlainText(texto);
  const QString ext = QFileInfo(arquivo).suffix().toLower();
  if (ext == QLatin1String("html") || ext == QLatin1String("htm")) {
    webMensagem->setHtml(texto);
    stkMensagem->setCurrentWidget(webMensagem);
  } else {
    stkMensagem->setCurrentWidget(memMensagem);
  }
}

void TfrmMail::LimparAnexos1Click() { lisAnexos->clear(); }

// Deleting a QListWidgetItem also takes it out of its list. The loop runs over the separate list
// that selectedItems returns, so the deletions do not disturb it.
void TfrmMail::popLimparSelecionadoClick() {
  // Nothing selected: nothing to remove.
  for (QListWidgetItem* item : lisAnexos->selectedItems()) delete item;
}

// The result of exec is not needed: btnOKClick loads the stored row again before sending, so
// values typed and then cancelled have no effect.
void TfrmMail::btnConfiguraClick() { frmConfig->exec(); }

// The checks come before any shared state is touched, so a refusal leaves everything as it was and
// the window open.
void TfrmMail::btnOKClick() {
  if (cmbEMAIL->currentText().isEmpty()) throw Exception(QStringLiteral("Campo de E-Mail deve ser informado."));
  if (!dados_ || !dados_->Active() || dados_->IsEmpty())
    throw Exception(QStringLiteral("Nenhum registro encontrado p/enviar E-Mail."));
  if (EdSubject->text().trimmed().isEmpty()) throw Exception(QStringLiteral("O Campo Assunto deve ser informado."));

  TDmTSI& dm = DmTSI();
  ui::Ampulheta ampulheta;
  const int total = dados_->RecordCount();
  // A negative count gives a bar of 10 steps. QProgressBar ignores values above its maximum, so
  // with 25 rows it fills at the tenth and stays full.
  prbEnvio->setRange(0, total < 0 ? 10 : total);
  prbEnvio->setValue(0);
  prbEnvio->setVisible(true);
  // The loop below processes pending events, so a click could otherwise start a second send or
  // close the window in the middle of this one.
  btnOK->setEnabled(false);
  btnCancela->setEnabled(false);
  btnConfigura->setEnabled(false);
  TdmEmail& email = DmEmail(dm);
  const bool mostravaMensagens = email.MostraMensagens;
  const QString outlookPad = dm.ConfigSMTP.MailOutlookPad, outlookEnv = dm.ConfigSMTP.MailOutlookEnv;
  // The destructor runs on every way out, exceptions included. The lambda holds the saved values
  // by reference, so they must be declared before this object, to be destroyed after it.
  struct Restaura {
    std::function<void()> f;
    ~Restaura() { f(); }
  } restaura{[&] {
    btnOK->setEnabled(true);
    btnCancela->setEnabled(true);
    btnConfigura->setEnabled(true);
    email.MostraMensagens = mostravaMensagens;
    if (VURZA) {
      dm.ConfigSMTP.MailOutlookPad = outlookPad;
      dm.ConfigSMTP.MailOutlookEnv = outlookEnv;
    }
  }};

  // The envelope takes a bare address: the user's name goes as the sender's
  // name beside it.
  InfoEmail = TInfoEmail();
  InfoEmail.EmailRemetente = dm.EmailUsuLogado;
  InfoEmail.NomeRemetente = dm.NomeUsuLogado;
  InfoEmail.Assunto = EdSubject->text();
  InfoEmail.Mensagem = QStringList{memMensagem->toPlainText()};
  for (int i = 0; i < lisAnexos->count(); ++i) {
    // Line breaks are removed, not replaced by a space, so each attachment stays a single line.
    QString a = lisAnexos->item(i)->text();
    a.remove(QLatin1Char('\r'));
    a.remove(QLatin1Char('\n'));
    InfoEmail.Anexos << a.trimmed();
  }
  // Both settings are shared, so they are switched off for this send only; restaura puts the saved
  // values back.
  if (VURZA) {
    dm.ConfigSMTP.MailOutlookPad = QStringLiteral("N");
    dm.ConfigSMTP.MailOutlookEnv = QStringLiteral("N");
  }
  if (cmbDestino->currentText() == cmbEMAIL->currentText()) cmbDestino->setCurrentIndex(-1);
  // The combo holds display names only, so the field is looked up by its label, and the first text
  // field that matches is taken. The pointer stays in use for the whole loop, which reads the
  // value of each row through it.
  db::Field* campoEmail = nullptr;
  for (int i = 0; i < dados_->FieldCount() && !campoEmail; ++i) {
    db::Field& f = dados_->Fields(i);
    if (CampoTextoMail(f) && f.DisplayName() == cmbEMAIL->currentText()) campoEmail = &f;
  }
  if (!campoEmail) throw Exception(QStringLiteral("Sem um Campo de E-Mail não é possível enviar."));

  email.MostraMensagens = false;
  // Reads the stored row again, so the group size is the saved one and not whatever was left in
  // the spin box.
  frmConfig->CarregaConfiguracao();
  const int porMensagem = std::max(1, frmConfig->Quantidade());

  // Only the recipients differ from one message to the next; subject, text and attachments stay in
  // InfoEmail. The message id is cleared before each send.
  auto envia = [&](const QString& grupo) {
    email.IdMessage.Limpa();
    InfoEmail.Destinatario = grupo;
    email.EnviaEmail(InfoEmail);
  };
  QString grupo;
  int noGrupo = 0;
  // With 3 addresses per message and 7 rows that have one, a message leaves after the third and
  // the sixth, and the seventh waits for the send after the loop. An exception stops the run at
  // its row: groups already sent stay sent, and the one being gathered is dropped.
  for (dados_->First(); !dados_->Eof(); dados_->Next()) {
    const QString endereco = campoEmail->AsString().trimmed();
    if (!endereco.isEmpty()) {
      // An address never holds a control character (it would reach the
      // message's headers).
      if (TemCaractereControle(endereco))
        throw Exception(QStringLiteral("E-Mail: ") + endereco + QStringLiteral("\n\r") +
                        QStringLiteral("Existem caracteres inválidos (+, =, (, ), *, %, \\, vírgula, ;, >, <,  ª, ², ") +
                        QLatin1Char('"') + QStringLiteral(",?,!,|,],[,#,%,$,:"));
      ValidaListaEmails(endereco);
      grupo += endereco + QLatin1Char(';');
      if (++noGrupo >= porMensagem) {
        envia(grupo);
        grupo.clear();
        noGrupo = 0;
      }
    }
    // Rows without an address count here as well, since the bar's maximum is the number of rows,
    // not of messages.
    prbEnvio->setValue(prbEnvio->value() + 1);
    ui::ProcessMessages();
  }
  // Sends the last, incomplete group; when the addresses divide evenly there is none.
  if (noGrupo > 0) envia(grupo);
  // The dialog is accepted before the message appears, while restaura runs only after the message
  // is dismissed, at the end of the method.
  accept();
  ui::ShowMessage(QStringLiteral("Enviado com sucesso!"));
}
