/*
 * Edits one settings row through a single query, queMailSMTP, with codUsuLinha_ recording whose
 * row is open. CarregaConfiguracao opens the row and fills the widgets, using LeTexto to split the
 * stored text; btnOKClick joins the two numbers again and posts them. TfrmMail also calls
 * CarregaConfiguracao and Quantidade without showing the window, so loading must not depend on
 * showEvent.
 */
#include "base/security/frmMailConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/DmTSI.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"

namespace {

const QString kChaveMailSMTP = QStringLiteral("MAILSMTP");

// Read-only rather than disabled, so the text can still be selected and copied.
QLineEdit* EditSoLeitura(QWidget* pai, const char* nome) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(QLatin1String(nome));
  e->setReadOnly(true);
  return e;
}

}  // namespace

TfrmMailConfig::TfrmMailConfig(QWidget* parent) : TfTovOkCan(parent) {
  setWindowTitle(QStringLiteral("Configurações do email"));
  auto* layout = new QVBoxLayout(pnlCentro);
  pgcConfig = new QTabWidget(pnlCentro);
  pgcConfig->setObjectName(QStringLiteral("pgcConfig"));
  layout->addWidget(pgcConfig);

  tabConta = new QWidget;
  tabConta->setObjectName(QStringLiteral("tabConta"));
  auto* fc = new QFormLayout(tabConta);
  edtNome = EditSoLeitura(tabConta, "edtNome");
  edtOrganizacao = EditSoLeitura(tabConta, "edtOrganizacao");
  edtEmail = EditSoLeitura(tabConta, "edtEmail");
  edtResponderPara = EditSoLeitura(tabConta, "edtResponderPara");
  // Never added to the form layout, but CarregaConfiguracao still fills it.
  edtResponderPara->setVisible(false);
  fc->addRow(QStringLiteral("Nome"), edtNome);
  fc->addRow(QStringLiteral("Organização"), edtOrganizacao);
  fc->addRow(QStringLiteral("Email"), edtEmail);
  auto* grpQuantidade = new QGroupBox(QStringLiteral("Emails enviados a cada vez"), tabConta);
  auto* fq = new QFormLayout(grpQuantidade);
  spnQuantidade = new QSpinBox(grpQuantidade);
  spnQuantidade->setObjectName(QStringLiteral("spnQuantidade"));
  // CarregaConfiguracao clamps to these same limits; change both together.
  spnQuantidade->setRange(1, 10000);
  fq->addRow(QStringLiteral("Quantidade:"), spnQuantidade);
  fc->addRow(grpQuantidade);
  pgcConfig->addTab(tabConta, QStringLiteral("Conta de &Email"));

  tabServidor = new QWidget;
  tabServidor->setObjectName(QStringLiteral("tabServidor"));
  auto* fs = new QFormLayout(tabServidor);
  edtServidor = EditSoLeitura(tabServidor, "edtServidor");
  edtConta = EditSoLeitura(tabServidor, "edtConta");
  spnPorta = new QSpinBox(tabServidor);
  spnPorta->setObjectName(QStringLiteral("spnPorta"));
  spnPorta->setRange(0, 65535);
  spnPorta->setValue(25);
  cmbAutenticacao = new QComboBox(tabServidor);
  cmbAutenticacao->setObjectName(QStringLiteral("cmbAutenticacao"));
  // The second value is the code that CarregaConfiguracao looks up from the SMTP settings. "N"
  // must stay first, because index 0 is also the choice for an unknown code.
  cmbAutenticacao->addItem(QStringLiteral("Não Requer Autorização"), QStringLiteral("N"));
  cmbAutenticacao->addItem(QStringLiteral("Autorização Simples"), QStringLiteral("P"));
  cmbAutenticacao->addItem(QStringLiteral("Autorização Digest MD5"), QStringLiteral("C"));
  cmbAutenticacao->addItem(QStringLiteral("Meu Servidor Requer Autorização"), QStringLiteral("L"));
  // Display only, like the confirmation box below: btnOKClick writes just the port and the
  // quantity.
  cmbAutenticacao->setEnabled(false);
  chkConfirmacao = new QCheckBox(QStringLiteral("Enviar pedido de confirmação"), tabServidor);
  chkConfirmacao->setObjectName(QStringLiteral("chkConfirmacao"));
  chkConfirmacao->setEnabled(false);
  chkConfirmacao->setToolTip(QStringLiteral("Opção parametrizada pela opção CONFIRMAEMAIL"));
  fs->addRow(QStringLiteral("Servidor (SMTP):"), edtServidor);
  fs->addRow(QStringLiteral("Nome da conta:"), edtConta);
  fs->addRow(QStringLiteral("Porta de saida (SMTP):"), spnPorta);
  fs->addRow(QStringLiteral("Tipo Autenticação (SMTP):"), cmbAutenticacao);
  fs->addRow(chkConfirmacao);
  pgcConfig->addTab(tabServidor, QStringLiteral("&Servidor"));
  pgcConfig->setCurrentIndex(0);

  queMailSMTP = std::make_unique<db::Query>(nullptr, &DmTSI().dba);
  queMailSMTP->setObjectName(QStringLiteral("queMailSMTP"));
  queMailSMTP->SQL << QStringLiteral("SELECT * FROM TSIPAR WHERE CHAVE = :CHAVE AND CODUSU = :CODUSU");
  // btnOKClick appends and edits through this same query, so its result has to be updatable.
  queMailSMTP->RequestLive = true;

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
}

// Defined here, where db::Query is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
TfrmMailConfig::~TfrmMailConfig() = default;

// "587\r\n50" gives 587 and 50, and "abc\n50" gives 25 and 50. A text of a single line gives both
// defaults, even if that line is a number. Lines after the second are ignored, and ranges are left
// to the caller.
void TfrmMailConfig::LeTexto(const QString& texto, int& porta, int& quantidade) {
  QString t = texto;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList linhas = t.split(QLatin1Char('\n'));
  porta = 25;
  quantidade = 1;
  if (linhas.size() < 2) return;
  bool ok = false;
  const int p = linhas.at(0).trimmed().toInt(&ok);
  if (ok) porta = p;
  const int q = linhas.at(1).trimmed().toInt(&ok);
  if (ok) quantidade = q;
}

// Closes first, since the new parameters take effect only on the next Open. It does not touch
// codUsuLinha_: the caller must set it to match the row opened.
void TfrmMailConfig::AbreLinha(int codUsu) {
  queMailSMTP->Close();
  queMailSMTP->ParamByName(QStringLiteral("CHAVE")).SetAsString(kChaveMailSMTP);
  queMailSMTP->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  queMailSMTP->Open();
}

// The row stays open afterwards, because btnOKClick edits it in place when it is the user's own.
void TfrmMailConfig::CarregaConfiguracao() {
  TDmTSI& dm = DmTSI();
  const int usuario = dm.CodUsuLogado;
  AbreLinha(usuario);
  codUsuLinha_ = usuario;
  // User 0 has no second try: his own row is the general one.
  if (queMailSMTP->IsEmpty() && usuario != 0) {
    AbreLinha(0);
    codUsuLinha_ = 0;
  }
  // No user has the code -1, so btnOKClick will see a mismatch and create the row.
  if (queMailSMTP->IsEmpty()) codUsuLinha_ = -1;
  int porta = 25, quantidade = 1;
  if (!queMailSMTP->IsEmpty()) LeTexto(queMailSMTP->FieldByName(QStringLiteral("TEXTO")).AsString(), porta, quantidade);
  // The port needs no clamp, as QSpinBox limits it to its own range: a stored 70000 shows as
  // 65535.
  spnPorta->setValue(porta);
  spnQuantidade->setValue(std::clamp(quantidade, 1, 10000));

  edtNome->setText(dm.NomeUsuLogado);
  edtOrganizacao->clear();
  edtEmail->setText(dm.EmailUsuLogado);
  edtResponderPara->setText(dm.EmailUsuLogado);
  // Without a server in the settings, the host of the shared SMTP client is shown.
  edtServidor->setText(dm.ConfigSMTP.ServidorSMTP.isEmpty() ? dm.SmtpClient.Host : dm.ConfigSMTP.ServidorSMTP);
  edtConta->setText(dm.ConfigSMTP.UsuarioSMTP);
  const QString tipo = dm.ConfigSMTP.TipoSMTP.isEmpty() ? QStringLiteral("N") : dm.ConfigSMTP.TipoSMTP;
  const int i = cmbAutenticacao->findData(tipo);
  // A code that is not in the list shows the first entry.
  cmbAutenticacao->setCurrentIndex(i < 0 ? 0 : i);
  chkConfirmacao->setChecked(dm.ParamLogico(QStringLiteral("CONFIRMAEMAIL")) == QLatin1String("S"));
}

int TfrmMailConfig::Porta() const { return spnPorta->value(); }
int TfrmMailConfig::Quantidade() const { return spnQuantidade->value(); }

// If user 7 sees the general row, codUsuLinha_ is 0, so the query is reopened for 7 and a row
// appended if he has none; the general row stays unchanged. If his own row is already open, it is
// edited directly.
void TfrmMailConfig::btnOKClick() {
  const int usuario = DmTSI().CodUsuLogado;
  const QString texto = QString::number(spnPorta->value()) + QStringLiteral("\r\n") +
                        QString::number(spnQuantidade->value());
  if (!queMailSMTP->Active() || codUsuLinha_ != usuario) {
    // A user without a row of his own gets one: the general row belongs to
    // user 0 alone. It takes the description of the general row, if any.
    QVariantList geral;
    const QStringList copiadas{QStringLiteral("DESCRICAO"), QStringLiteral("MODULO"), QStringLiteral("CLASSE"),
                               QStringLiteral("ABA")};
    // These values must be read before AbreLinha closes the general row. When there is none, geral
    // stays empty and the copy loop below does nothing.
    if (queMailSMTP->Active() && !queMailSMTP->IsEmpty())
      for (const QString& c : copiadas) geral << queMailSMTP->FieldByName(c).Value();
    AbreLinha(usuario);
    // Tested again after reopening: a row that has appeared since the window was loaded is edited,
    // not added twice.
    if (queMailSMTP->IsEmpty()) {
      queMailSMTP->Append();
      queMailSMTP->FieldByName(QStringLiteral("CHAVE")).SetAsString(kChaveMailSMTP);
      queMailSMTP->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(usuario);
      queMailSMTP->FieldByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("T"));
      for (int i = 0; i < geral.size(); ++i) queMailSMTP->FieldByName(copiadas.at(i)).SetValue(geral.at(i));
    }
    codUsuLinha_ = usuario;
  }
  // After Append the dataset is already inserting, and Edit is only for an open row at rest. The
  // same test lets a second OK continue an edit whose Post failed.
  if (queMailSMTP->State() == db::DataSetState::Browse) queMailSMTP->Edit();
  queMailSMTP->FieldByName(QStringLiteral("TEXTO")).SetAsString(texto);
  // If this throws, accept is not reached: the window stays open with the values typed.
  queMailSMTP->Post();
  accept();
}

// Loads on every showing, so values left over from a cancelled visit are replaced by the stored
// ones.
void TfrmMailConfig::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  Protegido([this] { CarregaConfiguracao(); });
}

// After a successful Post the dataset is back in Browse and nothing happens here. Cancel matters
// when a Post failed and the user then closes the window: the query outlives the showing and would
// keep the unfinished edit.
void TfrmMailConfig::hideEvent(QHideEvent* e) {
  Ignora("TfrmMailConfig", "a edição pendente é descartada ao fechar", [this] {
    if (queMailSMTP->Active() && queMailSMTP->State() != db::DataSetState::Browse) queMailSMTP->Cancel();
  });
  TfTovOkCan::hideEvent(e);
}
