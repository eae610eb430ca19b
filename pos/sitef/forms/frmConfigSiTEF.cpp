#include "pos/sitef/forms/frmConfigSiTEF.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/security/modeloMenu.h"
#include "platform/Erros.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/sitef/forms/frmSiTEF.h"
#include "pos/tef/tef.h"

TfrmConfigSiTEF::TfrmConfigSiTEF(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmConfigSiTEF"));
  setWindowTitle(QStringLiteral("Configurações SiTEF"));
  HelpContext = 1535;
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(8, 8, 8, 8);
  const auto campo = [](QWidget* dono, const char* nome, int maximo) {
    auto* e = new QLineEdit(dono);
    e->setObjectName(QString::fromLatin1(nome));
    if (maximo > 0) e->setMaxLength(maximo);
    return e;
  };
  auto* grpServidor = new QGroupBox(QStringLiteral(" Servidor SiTEF "), pnlCentro);
  edtEnderecoIP = campo(grpServidor, "edtEnderecoIP", 0);
  auto* fs = new QFormLayout(grpServidor);
  fs->addRow(QStringLiteral("Endereço IP"), edtEnderecoIP);
  auto* grpEstab = new QGroupBox(QStringLiteral(" Estabelecimento  "), pnlCentro);
  edtCodLoja = campo(grpEstab, "edtCodLoja", 8);
  edtNumeroTerminal = campo(grpEstab, "edtNumeroTerminal", 3);
  auto* fe = new QFormLayout(grpEstab);
  fe->addRow(QStringLiteral("Código Loja"), edtCodLoja);
  fe->addRow(QStringLiteral("Número Terminal"), edtNumeroTerminal);
  auto* grpMensagem = new QGroupBox(QStringLiteral(" Mensagem PinPad "), pnlCentro);
  edtMensagem = campo(grpMensagem, "edtMensagem", 31);
  (new QVBoxLayout(grpMensagem))->addWidget(edtMensagem);
  rgpLeitura = new QGroupBox(QStringLiteral(" Tipo Leitura Cheque "), pnlCentro);
  rgpLeitura->setObjectName(QStringLiteral("rgpLeitura"));
  radManual = new QRadioButton(QStringLiteral("Manual"), rgpLeitura);
  radLeitora = new QRadioButton(QStringLiteral("Leitora"), rgpLeitura);
  auto* lr = new QHBoxLayout(rgpLeitura);
  lr->addWidget(radManual);
  lr->addWidget(radLeitora);
  radManual->setChecked(true);
  auto* grpDLLs = new QGroupBox(QStringLiteral(" Diretório DLLs"), pnlCentro);
  edtPathDLLs = campo(grpDLLs, "edtPathDLLs", 0);
  btnPathDLLs = new QToolButton(grpDLLs);
  btnPathDLLs->setObjectName(QStringLiteral("btnPathDLLs"));
  btnPathDLLs->setText(QStringLiteral("..."));
  auto* ld = new QHBoxLayout(grpDLLs);
  ld->addWidget(edtPathDLLs, 1);
  ld->addWidget(btnPathDLLs);
  connect(btnPathDLLs, &QToolButton::clicked, this, [this] {
    QString pasta = edtPathDLLs->text();
    if (ui::Ui().SelectDirectory(QStringLiteral("Diretório DLLs"), pasta)) edtPathDLLs->setText(pasta);
  });
  for (QWidget* g : {static_cast<QWidget*>(grpServidor), static_cast<QWidget*>(grpEstab), static_cast<QWidget*>(grpMensagem),
                     static_cast<QWidget*>(rgpLeitura), static_cast<QWidget*>(grpDLLs)})
    raiz->addWidget(g);
  // The program's simulated card manager and card-client library instead
  // of the real ones (section "TEF", "Simulador").
  chkSimulador = new QCheckBox(QStringLiteral("Simulador"), pnlCentro);
  chkSimulador->setObjectName(QStringLiteral("chkSimulador"));
  raiz->addWidget(chkSimulador);
  raiz->addStretch();
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(420, 420);
  FormCreate();
  FormShow();
}

void TfrmConfigSiTEF::FormCreate() {
  TfTovOkCan::FormCreate();
  const sitef::ConfigSiTEF c = sitef::LeConfigSiTEF();
  edtEnderecoIP->setText(c.EnderecoIP);
  edtCodLoja->setText(c.CodLoja);
  edtNumeroTerminal->setText(c.NumeroTerminal);
  edtMensagem->setText(c.Mensagem);
  edtPathDLLs->setText(c.PathDLLs);
  chkSimulador->setChecked(tef::UsaSimuladorTEF());
  TipoLeituraCheque = c.TipoLeituraCheque;
  ParamAdic = c.ParamAdic;
}

void TfrmConfigSiTEF::FormShow() { (TipoLeituraCheque == 1 ? radLeitora : radManual)->setChecked(true); }

void TfrmConfigSiTEF::btnOKClick() {
  sitef::ConfigSiTEF c;
  c.EnderecoIP = edtEnderecoIP->text();
  c.CodLoja = edtCodLoja->text();
  c.NumeroTerminal = edtNumeroTerminal->text();
  c.Mensagem = edtMensagem->text();
  c.PathDLLs = edtPathDLLs->text();
  c.TipoLeituraCheque = radLeitora->isChecked() ? 1 : 0;
  c.ParamAdic = ParamAdic;
  sitef::GravaConfigSiTEF(c);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("Simulador"),
                                 chkSimulador->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
  ui::MessageDlg(QStringLiteral("Você deve reiniciar o sistema\r\npara que as configurações \r\ntenham efeito."),
                 ui::MsgDlgType::Warning, ui::mbOK);
  accept();
}

namespace pos {
void RegistraTelasSiTEF(TModeloMenu& modelo) {
  modelo.RegistraTela(20, 20171, {QStringLiteral("Ponto de Venda"), QStringLiteral("Configurações SiTEF")},
                      QStringLiteral("TfrmConfigSiTEF"));
  ui::RegistraClasse(QStringLiteral("TfrmConfigSiTEF"), [](QWidget* p) -> QWidget* { return new TfrmConfigSiTEF(p); });
  sitef::RegistraTelaSiTEF([] { return std::make_unique<TfrmSiTEF>(); });
}
}  // namespace pos
