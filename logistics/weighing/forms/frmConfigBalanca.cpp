#include "logistics/weighing/forms/frmConfigBalanca.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/Erros.h"

namespace frmConfigBalanca {

QComboBox* Lista(QWidget* dono, const char* nome, const QStringList& itens) {
  auto* c = new QComboBox(dono);
  c->setObjectName(QLatin1String(nome));
  c->addItems(itens);
  return c;
}

QButtonGroup* Portas(QGroupBox* caixa, const QStringList& portas) {
  auto* grupo = new QButtonGroup(caixa);
  auto* grade = new QGridLayout(caixa);
  for (int i = 0; i < portas.size(); ++i) {
    auto* r = new QRadioButton(portas[i], caixa);
    grupo->addButton(r, i);
    grade->addWidget(r, i / 2, i % 2);
  }
  return grupo;
}

void Escolhe(QComboBox* c, const QString& valor) { c->setCurrentIndex(c->findText(valor)); }

}  // namespace frmConfigBalanca

using namespace frmConfigBalanca;

TfrmConfig::TfrmConfig(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmConfig"));
  setWindowTitle(QStringLiteral("Configurações"));
  auto* raiz = new QVBoxLayout(this);
  pagConfig = new QTabWidget(this);
  pagConfig->setObjectName(QStringLiteral("pagConfig"));

  auto* direto = new QWidget(pagConfig);
  direto->setObjectName(QStringLiteral("tbsDireto"));
  auto* formDireto = new QFormLayout(direto);
  auto* caixaPorta = new QGroupBox(QStringLiteral("Porta Serial"), direto);
  rdgPorta = Portas(caixaPorta, {QStringLiteral("COM1"), QStringLiteral("COM2")});
  formDireto->addRow(caixaPorta);
  cboVelocidade = Lista(direto, "cboVelocidade", balanca::Velocidades());
  cboDados = Lista(direto, "cboDados", {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
  cboParidade = Lista(direto, "cboParidade", balanca::Paridades());
  cboParada = Lista(direto, "cboParada", balanca::Paradas());
  cboFluxo = Lista(direto, "cboFluxo", balanca::Fluxos());
  formDireto->addRow(QStringLiteral("Velocidade"), cboVelocidade);
  formDireto->addRow(QStringLiteral("Dados"), cboDados);
  formDireto->addRow(QStringLiteral("Paridade"), cboParidade);
  formDireto->addRow(QStringLiteral("Parada"), cboParada);
  formDireto->addRow(QStringLiteral("Fluxo Controle:"), cboFluxo);
  pagConfig->addTab(direto, QStringLiteral("Acesso Direto"));

  auto* dll = new QWidget(pagConfig);
  dll->setObjectName(QStringLiteral("tbsSerial"));
  auto* layoutDll = new QVBoxLayout(dll);
  auto* caixaDll = new QGroupBox(QStringLiteral(" Porta Serial: "), dll);
  gruPortaSerial = Portas(caixaDll, {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                                     QStringLiteral("COM4")});
  layoutDll->addWidget(caixaDll);
  layoutDll->addStretch(1);
  pagConfig->addTab(dll, QStringLiteral("Acesso DLL"));

  auto* ip = new QWidget(pagConfig);
  ip->setObjectName(QStringLiteral("tbsIP"));
  auto* formIP = new QFormLayout(ip);
  ediIP = new QLineEdit(QStringLiteral("localhost"), ip);
  ediIP->setObjectName(QStringLiteral("ediIP"));
  spiPorta = new QSpinBox(ip);
  spiPorta->setObjectName(QStringLiteral("spiPorta"));
  spiPorta->setRange(0, 65535);
  spiPorta->setValue(1002);
  cmbBalanca = Lista(ip, "cmbBalanca", {balanca::TRespostaTCP::kPrimeiroModelo, QStringLiteral("Outras")});
  cmbBalanca->setEditable(true);
  cmbBalanca->setCurrentIndex(-1);
  spiDigitos = new QSpinBox(ip);
  spiDigitos->setObjectName(QStringLiteral("spiDigitos"));
  spiDigitos->setRange(1, 11);
  spiDigitos->setValue(5);
  spiDigitos->setVisible(false);
  formIP->addRow(QStringLiteral("IP:"), ediIP);
  formIP->addRow(QStringLiteral("Porta:"), spiPorta);
  formIP->addRow(QStringLiteral("Balança:"), cmbBalanca);
  formIP->addRow(QStringLiteral("Dígitos"), spiDigitos);
  pagConfig->addTab(ip, QStringLiteral("Acesso TCP/IP"));
  // The digit count is the first model's only.
  connect(cmbBalanca, &QComboBox::currentTextChanged, this, [this](const QString& texto) {
    const bool primeiro = texto == balanca::TRespostaTCP::kPrimeiroModelo;
    if (!primeiro) spiDigitos->setValue(5);
    spiDigitos->setVisible(primeiro);
  });
  raiz->addWidget(pagConfig);

  auto* botoes = new QHBoxLayout;
  chkSimulador = new QCheckBox(QStringLiteral("Simulador"), this);
  chkSimulador->setObjectName(QStringLiteral("chkSimulador"));
  botoes->addWidget(chkSimulador);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  botoes->addStretch(1);
  botoes->addWidget(btnOK);
  raiz->addLayout(botoes);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
}

void TfrmConfig::Mostra() {
  for (int i = 0; i < pagConfig->count(); ++i) pagConfig->setTabVisible(i, i == TipoAcesso);
  if (TipoAcesso >= 0 && TipoAcesso < pagConfig->count()) pagConfig->setCurrentIndex(TipoAcesso);
  if (auto* b = rdgPorta->button(Config.porta == u"COM2" ? 1 : 0)) b->setChecked(true);
  Escolhe(cboVelocidade, Config.velocidade);
  Escolhe(cboDados, Config.dados);
  Escolhe(cboParidade, Config.paridade);
  Escolhe(cboParada, Config.parada);
  Escolhe(cboFluxo, Config.fluxo);
  if (auto* b = gruPortaSerial->button(std::max(0, Config.PortaSerial() - 1))) b->setChecked(true);
  ediIP->setText(Config.ip);
  spiPorta->setValue(Config.portaIP);
  cmbBalanca->setCurrentText(Config.modelo);
  spiDigitos->setValue(Config.digitos);
  chkSimulador->setChecked(balanca::UsaSimulador());
}

int TfrmConfig::Executa() {
  const QString caminho = balanca::CaminhoConfig(ArquivoConfig);
  if (balanca::CarregaConfig(caminho, TipoAcesso, Config)) return QDialog::Accepted;
  Mostra();
  return exec();
}

void TfrmConfig::btnOKClick() {
  switch (TipoAcesso) {
    case balanca::AcessoDireto:
      Config.porta = rdgPorta->checkedId() == 1 ? QStringLiteral("COM2") : QStringLiteral("COM1");
      Config.velocidade = cboVelocidade->currentText();
      Config.dados = cboDados->currentText();
      Config.paridade = cboParidade->currentText();
      Config.parada = cboParada->currentText();
      Config.fluxo = cboFluxo->currentText();
      break;
    case balanca::AcessoDLL:
      Config.portaDLL = gruPortaSerial->checkedId() >= 0 ? QStringLiteral("COM%1").arg(gruPortaSerial->checkedId() + 1)
                                                         : QString();
      break;
    case balanca::AcessoTCP:
      Config.modelo = cmbBalanca->currentText();
      Config.ip = ediIP->text();
      Config.portaIP = spiPorta->value();
      Config.digitos = spiDigitos->value();
      break;
    default:
      break;
  }
  balanca::SalvaConfig(balanca::CaminhoConfig(ArquivoConfig), TipoAcesso, Config);
  balanca::DefineSimulador(chkSimulador->isChecked());
  accept();
}
