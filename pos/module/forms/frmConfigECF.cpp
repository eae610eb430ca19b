#include "pos/module/forms/frmConfigECF.h"
#include "pos/module/forms/frmCupomNota.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/security/modeloMenu.h"
#include "platform/Exception.h"
#include "platform/Erros.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecfPadroes.h"
#include "pos/module/forms/frmValidaDll.h"

TfrmConfigECF::TfrmConfigECF(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmConfigECF"));
  setWindowTitle(QStringLiteral("Configurações ECF"));
  HelpContext = 1896;
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(8, 8, 8, 8);
  auto* campos = new QFormLayout;
  cmbMarca = new QComboBox(pnlCentro);
  cmbMarca->setObjectName(QStringLiteral("cmbMarca"));
  cmbMarca->addItems(TConfigEcf::Marcas());
  cmbPorta = new QComboBox(pnlCentro);
  cmbPorta->setObjectName(QStringLiteral("cmbPorta"));
  ediPath = new QLineEdit(pnlCentro);
  ediPath->setObjectName(QStringLiteral("ediPath"));
  btnPath = new QToolButton(pnlCentro);
  btnPath->setText(QStringLiteral("..."));
  auto* linhaPasta = new QHBoxLayout;
  linhaPasta->addWidget(ediPath, 1);
  linhaPasta->addWidget(btnPath);
  campos->addRow(QStringLiteral("Marca:"), cmbMarca);
  campos->addRow(QStringLiteral("Porta:"), cmbPorta);
  campos->addRow(QStringLiteral("Diretório:"), linhaPasta);
  raiz->addLayout(campos);

  const auto caixa = [](QWidget* dono, const char* nome, const QString& texto) {
    auto* c = new QCheckBox(texto, dono);
    c->setObjectName(QString::fromLatin1(nome));
    return c;
  };
  grpAcesso = new QGroupBox(QStringLiteral(" Acesso "), pnlCentro);
  chkLocal = caixa(grpAcesso, "chkLocal", QStringLiteral("Local"));
  chkRede = caixa(grpAcesso, "chkRede", QStringLiteral("Rede"));
  chkServidor = caixa(grpAcesso, "chkServidor", QStringLiteral("Servidor"));
  chkCliente = caixa(grpAcesso, "chkCliente", QStringLiteral("Cliente"));
  auto* ga = new QGridLayout(grpAcesso);
  ga->addWidget(chkLocal, 0, 0);
  ga->addWidget(chkRede, 1, 0);
  ga->addWidget(chkServidor, 1, 1);
  ga->addWidget(chkCliente, 1, 2);
  raiz->addWidget(grpAcesso);

  chkMFD = caixa(pnlCentro, "chkMFD", QStringLiteral("MFD - Memória Fita Detalhe"));
  chkLog = caixa(pnlCentro, "chkLog", QStringLiteral("Gravar Log"));
  chkPoucoPapel = caixa(pnlCentro, "chkPoucoPapel", QStringLiteral("Notificar \"Pouco Papel\""));
  chkEmulador = caixa(pnlCentro, "chkEmulador", QStringLiteral("Emulador"));
  chkCupomAdicional = caixa(pnlCentro, "chkCupomAdicional", QStringLiteral("Imprime Cupom Adicional"));
  chkSimulador = caixa(pnlCentro, "chkSimulador", QStringLiteral("Simulador"));
  spiTempoResp = new QSpinBox(pnlCentro);
  spiTempoResp->setObjectName(QStringLiteral("spiTempoResp"));
  spiTempoResp->setRange(0, 9);
  for (QWidget* w : {static_cast<QWidget*>(chkMFD), static_cast<QWidget*>(chkLog), static_cast<QWidget*>(chkPoucoPapel)})
    raiz->addWidget(w);
  auto* tempo = new QHBoxLayout;
  tempo->addWidget(spiTempoResp);
  tempo->addWidget(new QLabel(QStringLiteral("Tempo Resposta (Segundos)"), pnlCentro), 1);
  raiz->addLayout(tempo);
  raiz->addWidget(chkEmulador);
  raiz->addWidget(chkCupomAdicional);
  raiz->addWidget(chkSimulador);
  raiz->addStretch();
  chkEmulador->setVisible(true);

  connect(btnPath, &QToolButton::clicked, this, [this] {
    QString pasta = ediPath->text();
    if (ui::Ui().SelectDirectory(QStringLiteral("Diretório"), pasta)) ediPath->setText(pasta);
  });
  connect(cmbMarca, &QComboBox::currentIndexChanged, this, [this] { MarcaAlterada(); });
  const auto ao = [this](QCheckBox* c, std::function<void(TConfiguracaoEcf&, bool)> f) {
    connect(c, &QCheckBox::toggled, this, [this, f](bool ligado) {
      if (mostrando_) return;
      TConfiguracaoEcf cfg = Configuracao();
      f(cfg, ligado);
      Mostra(cfg);
    });
  };
  ao(chkLocal, [](TConfiguracaoEcf& c, bool v) {
    c.Rede = !v;
    TConfigEcf::AplicaRede(c);
  });
  ao(chkRede, [](TConfiguracaoEcf& c, bool) { TConfigEcf::AplicaRede(c); });
  ao(chkServidor, [](TConfiguracaoEcf& c, bool v) {
    if (v) c.Cliente = false;
    TConfigEcf::AplicaRede(c);
  });
  ao(chkCliente, [](TConfiguracaoEcf& c, bool v) {
    if (v) c.Servidor = false;
    TConfigEcf::AplicaRede(c);
  });
  ao(chkEmulador, [](TConfiguracaoEcf& c, bool) { TConfigEcf::AplicaEmulador(c); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(420, 430);
  FormCreate();
  CarregaConfiguracao();
}

TConfiguracaoEcf TfrmConfigECF::Configuracao() const {
  TConfiguracaoEcf c;
  c.Marca = cmbMarca->currentIndex() >= 0 ? cmbMarca->currentText() : QString();
  c.Porta = cmbPorta->currentIndex() >= 0 ? cmbPorta->currentText() : QString();
  c.Pasta = ediPath->text();
  c.Local = chkLocal->isChecked();
  c.Rede = chkRede->isChecked();
  c.Servidor = chkServidor->isChecked();
  c.Cliente = chkCliente->isChecked();
  c.Mfd = chkMFD->isChecked();
  c.Log = chkLog->isChecked();
  c.PoucoPapel = chkPoucoPapel->isChecked();
  c.CupomAdicional = chkCupomAdicional->isChecked();
  c.Emulador = chkEmulador->isChecked();
  c.EmuladorVisivel = !chkEmulador->isHidden();
  c.TempoResposta = spiTempoResp->value();
  c.Simulador = chkSimulador->isChecked();
  return c;
}

void TfrmConfigECF::Mostra(const TConfiguracaoEcf& c) {
  mostrando_ = true;
  {
    const QSignalBlocker b(cmbMarca);
    cmbMarca->setCurrentIndex(static_cast<int>(TConfigEcf::Marcas().indexOf(c.Marca)));
  }
  const TPadraoMarcaEcf* m = ecfPadroes::PorNome(c.Marca);
  const int codigo = m ? m->codigo : 0;
  cmbPorta->clear();
  cmbPorta->addItems(TConfigEcf::Portas(codigo));
  cmbPorta->setCurrentIndex(static_cast<int>(TConfigEcf::Portas(codigo).indexOf(c.Porta)));
  ediPath->setText(c.Pasta);
  chkLocal->setChecked(c.Local);
  chkRede->setChecked(c.Rede);
  chkServidor->setChecked(c.Servidor);
  chkCliente->setChecked(c.Cliente);
  chkMFD->setChecked(c.Mfd);
  chkLog->setChecked(c.Log);
  chkPoucoPapel->setChecked(c.PoucoPapel);
  chkCupomAdicional->setChecked(c.CupomAdicional);
  chkEmulador->setChecked(c.Emulador);
  spiTempoResp->setValue(c.TempoResposta);
  chkSimulador->setChecked(c.Simulador);
  const bool acesso = TConfigEcf::AcessoHabilitado(codigo);
  for (QWidget* w : {static_cast<QWidget*>(grpAcesso), static_cast<QWidget*>(chkLocal), static_cast<QWidget*>(chkRede)})
    w->setEnabled(acesso);
  chkServidor->setEnabled(acesso && c.Rede);
  chkCliente->setEnabled(acesso && c.Rede);
  chkEmulador->setEnabled(TConfigEcf::EmuladorHabilitado(codigo));
  chkMFD->setEnabled(TConfigEcf::MfdHabilitado(codigo));
  mostrando_ = false;
}

void TfrmConfigECF::MarcaAlterada() {
  if (mostrando_) return;
  TConfiguracaoEcf c = Configuracao();
  TConfigEcf::AplicaMarca(c);
  Mostra(c);
}

void TfrmConfigECF::CarregaConfiguracao() {
  if (!TConfigEcf::Configurada()) {
    try {
      TConfiguracaoEcf c;
      if (!TConfigEcf::ImportaFabricante(c, TConfigEcf::ParametrosEmpresa())) throw Exception(QString());
      TConfigEcf::Valida(c);
    } catch (const std::exception&) {
      ui::MessageDlg(QStringLiteral("O ECF não está configurado. ") + QStringLiteral("\r\n") +
                         QStringLiteral("Para configurá-lo acesse o menu Arquivos/Configurações ECF, no program Configurações"),
                     ui::MsgDlgType::Information, ui::mbOK);
    }
  }
  Mostra(TConfigEcf::Carrega());
}

void TfrmConfigECF::ValidaConfiguracao() { TConfigEcf::Valida(Configuracao()); }

void TfrmConfigECF::SalvaConfiguracao(bool mensagem) {
  TConfigEcf::Salva(Configuracao());
  if (mensagem)
    ui::MessageDlg(QStringLiteral("Estas configurações só terão efeito após reiniciar o sistema."),
                   ui::MsgDlgType::Information, ui::mbOK);
}

void TfrmConfigECF::CarregaParametros(TEcfParams& params) { params = TConfigEcf::Parametros(); }

void TfrmConfigECF::btnOKClick() {
  ValidaConfiguracao();
  SalvaConfiguracao(true);
  accept();
}

namespace pos {
void RegistraTelasEcf(TModeloMenu& modelo) {
  modelo.RegistraTela(20, 20106, {QStringLiteral("Ponto de Venda"), QStringLiteral("Configurações ECF")},
                      QStringLiteral("TfrmConfigECF"));
  ui::RegistraClasse(QStringLiteral("TfrmConfigECF"), [](QWidget* p) -> QWidget* { return new TfrmConfigECF(p); });
  RegistraTelaValidaDll(modelo);
  RegistraTelaCupomNota(modelo);
}
}  // namespace pos
