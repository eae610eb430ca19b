#include "pos/sitef/forms/frmLeitura.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"

TfrmLeitura::TfrmLeitura(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLeitura"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
  auto* raiz = new QVBoxLayout(this);
  lblPrompt = new QLabel(this);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt->setWordWrap(true);
  raiz->addWidget(lblPrompt);

  pnlEdit = new QWidget(this);
  pnlEdit->setObjectName(QStringLiteral("pnlEdit"));
  edtLeitura = new QLineEdit(pnlEdit);
  edtLeitura->setObjectName(QStringLiteral("edtLeitura"));
  (new QVBoxLayout(pnlEdit))->addWidget(edtLeitura);

  pnlSenha = new QWidget(this);
  pnlSenha->setObjectName(QStringLiteral("pnlSenha"));
  auto* lSup = new QLabel(QStringLiteral("Supervisor"), pnlSenha);
  edtSupervisor = new QLineEdit(pnlSenha);
  edtSupervisor->setObjectName(QStringLiteral("edtSupervisor"));
  auto* lSenha = new QLabel(QStringLiteral("Senha"), pnlSenha);
  edtSenha = new QLineEdit(pnlSenha);
  edtSenha->setObjectName(QStringLiteral("edtSenha"));
  edtSenha->setEchoMode(QLineEdit::Password);
  lSup->setBuddy(edtSupervisor);
  lSenha->setBuddy(edtSenha);
  auto* ls = new QVBoxLayout(pnlSenha);
  ls->addWidget(lSup);
  ls->addWidget(edtSupervisor);
  ls->addWidget(lSenha);
  ls->addWidget(edtSenha);

  pnlTipoDocumento = new QWidget(this);
  pnlTipoDocumento->setObjectName(QStringLiteral("pnlTipoDocumento"));
  grpTipoDocumento = new QGroupBox(pnlTipoDocumento);
  grpTipoDocumento->setObjectName(QStringLiteral("grpTipoDocumento"));
  radTipo1 = new QRadioButton(grpTipoDocumento);
  radTipo1->setObjectName(QStringLiteral("radTipo1"));
  radTipo2 = new QRadioButton(grpTipoDocumento);
  radTipo2->setObjectName(QStringLiteral("radTipo2"));
  auto* lg = new QHBoxLayout(grpTipoDocumento);
  lg->addWidget(radTipo1);
  lg->addWidget(radTipo2);
  (new QVBoxLayout(pnlTipoDocumento))->addWidget(grpTipoDocumento);
  connect(radTipo1, &QRadioButton::toggled, this, [this](bool on) {
    if (on && regras_) regras_->OpcaoMarcada = 0;
  });
  connect(radTipo2, &QRadioButton::toggled, this, [this](bool on) {
    if (on && regras_) regras_->OpcaoMarcada = 1;
  });

  pnlValor = new QWidget(this);
  pnlValor->setObjectName(QStringLiteral("pnlValor"));
  edtValor = new QLineEdit(pnlValor);
  edtValor->setObjectName(QStringLiteral("edtValor"));
  edtValor->setAlignment(Qt::AlignRight);
  edtValor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), edtValor));
  (new QVBoxLayout(pnlValor))->addWidget(edtValor);

  for (QWidget* p : {pnlEdit, pnlSenha, pnlTipoDocumento, pnlValor}) raiz->addWidget(p);
  auto* botoes = new QHBoxLayout();
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnRetornar = new QPushButton(QStringLiteral("&Retornar"), this);
  btnRetornar->setObjectName(QStringLiteral("btnRetornar"));
  botoes->addStretch();
  botoes->addWidget(btnOK);
  botoes->addWidget(btnCancel);
  botoes->addWidget(btnRetornar);
  raiz->addLayout(botoes);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnRetornar, &QPushButton::clicked, this, [this] { done(4); });  // ui::mrRetry
  resize(380, 160);
  MostraPainel(pnlEdit);
}

QString TfrmLeitura::MascaraQt(const QString& mascara) {
  if (mascara.isEmpty()) return {};
  QString m = mascara.section(QLatin1Char(';'), 0, 0);
  if (m.startsWith(QLatin1Char('!'))) m.remove(0, 1);
  QString qt;
  for (int i = 0; i < m.size(); ++i) {
    const QChar c = m[i];
    if (c == QLatin1Char('\\') && i + 1 < m.size()) {
      qt += c;
      qt += m[++i];
    } else if (c == QLatin1Char('0')) {
      qt += QLatin1Char('9');  // a digit the field requires
    } else if (c == QLatin1Char('9')) {
      qt += QLatin1Char('0');  // a digit it allows
    } else {
      qt += c;
    }
  }
  return qt + QStringLiteral(";_");
}

void TfrmLeitura::MostraPainel(QWidget* painel) {
  for (QWidget* p : {pnlEdit, pnlSenha, pnlTipoDocumento, pnlValor}) p->setVisible(p == painel);
}

void TfrmLeitura::Prepara(sitef::TRegrasLeitura& regras) {
  regras_ = &regras;
  lblPrompt->setText(regras.Prompt);
  switch (regras.Painel) {
    case sitef::PainelLeitura::Valor:
      MostraPainel(pnlValor);
      edtValor->clear();
      if (regras.MaximoValor > 0) edtValor->setMaxLength(regras.MaximoValor);
      edtValor->setFocus();
      break;
    case sitef::PainelLeitura::Senha:
      MostraPainel(pnlSenha);
      edtSupervisor->clear();
      edtSenha->clear();
      if (regras.MaximoSenha > 0) edtSenha->setMaxLength(regras.MaximoSenha);
      edtSupervisor->setFocus();
      break;
    case sitef::PainelLeitura::Escolha: {
      MostraPainel(pnlTipoDocumento);
      grpTipoDocumento->setTitle(regras.TituloEscolha);
      radTipo1->setText(regras.Opcao1);
      radTipo2->setText(regras.Opcao2);
      const int marcada = regras.OpcaoMarcada;
      (marcada == 1 ? radTipo2 : radTipo1)->setChecked(true);
      break;
    }
    case sitef::PainelLeitura::Texto:
      MostraPainel(pnlEdit);
      edtLeitura->setInputMask(MascaraQt(regras.Mascara));
      edtLeitura->setMaxLength(regras.MaximoTexto > 0 ? regras.MaximoTexto : 32767);
      edtLeitura->clear();
      edtLeitura->setFocus();
      break;
  }
}

void TfrmLeitura::btnOKClick() {
  if (!regras_) return;
  sitef::TRegrasLeitura::Entrada e;
  QString texto = edtLeitura->text();
  if (!regras_->Mascara.isEmpty()) texto.remove(QRegularExpression(QStringLiteral("[^0-9]")));
  e.texto = texto;
  e.supervisor = edtSupervisor->text();
  e.senha = edtSenha->text();
  if (!edtValor->text().trimmed().isEmpty()) {
    e.valor = num::Decimal::DeTextoRegional(edtValor->text().trimmed());
    if (!e.valor) throw EConvertError(QStringLiteral("'%1' não é um valor válido.").arg(edtValor->text()));
  }
  try {
    if (!regras_->Resposta(e, Valor, Supervisor)) {
      edtLeitura->setFocus();
      return;
    }
  } catch (const Exception& ex) {
    if (ex.Message() == QLatin1String("Informe o supervisor.")) edtSupervisor->setFocus();
    if (ex.Message() == QLatin1String("Informe a Senha.")) edtSenha->setFocus();
    throw;
  }
  accept();
}
