#include "pos/sitef/forms/frmSiTEF.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/Dialogs.h"
#include "pos/sitef/forms/frmCheque.h"
#include "pos/sitef/forms/frmConsulta.h"
#include "pos/sitef/forms/frmLeitura.h"
#include "pos/sitef/forms/frmMenu.h"

namespace {
namespace frmSiTEF_cpp {
// The reading windows' results as the library's loop reads them.
int Resultado(int r) {
  if (r == QDialog::Accepted) return ui::mrOk;
  if (r == 4) return ui::mrRetry;
  return ui::mrCancel;
}
}  // namespace frmSiTEF_cpp
}  // namespace

TfrmSiTEF::TfrmSiTEF(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SiTEF"));
  setWindowTitle(QStringLiteral("SiTEF"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  pnlMensagem = new QWidget(this);
  pnlMensagem->setObjectName(QStringLiteral("pnlMensagem"));
  pnlMensagem->setMinimumHeight(105);
  lblMensagem = new QLabel(pnlMensagem);
  lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
  lblMensagem->setAlignment(Qt::AlignCenter);
  lblMensagem->setWordWrap(true);
  QFont f = lblMensagem->font();
  f.setPixelSize(24);
  lblMensagem->setFont(f);
  lblMensagem->setStyleSheet(QStringLiteral("color: blue;"));
  (new QVBoxLayout(pnlMensagem))->addWidget(lblMensagem);
  raiz->addWidget(pnlMensagem);
  pnlCancelarLeitura = new QWidget(this);
  pnlCancelarLeitura->setObjectName(QStringLiteral("pnlCancelarLeitura"));
  btnCancelar = new QPushButton(QStringLiteral("&Cancelar"), pnlCancelarLeitura);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  auto* lc = new QHBoxLayout(pnlCancelarLeitura);
  lc->addStretch();
  lc->addWidget(btnCancelar);
  lc->addStretch();
  pnlCancelarLeitura->hide();
  raiz->addWidget(pnlCancelarLeitura);
  pnlBtnInciais = new QWidget(this);
  pnlBtnInciais->setObjectName(QStringLiteral("pnlBtnInciais"));
  btnOperacional = new QPushButton(QStringLiteral("&Operacional"), pnlBtnInciais);
  btnOperacional->setEnabled(false);
  btnGerencial = new QPushButton(QStringLiteral("&Gerencial"), pnlBtnInciais);
  btnGerencial->setEnabled(false);
  Button1 = new QPushButton(QStringLiteral("&Sair"), pnlBtnInciais);
  auto* lb = new QHBoxLayout(pnlBtnInciais);
  lb->addWidget(btnOperacional);
  lb->addWidget(btnGerencial);
  lb->addWidget(Button1);
  pnlBtnInciais->hide();
  raiz->addWidget(pnlBtnInciais);
  connect(btnCancelar, &QPushButton::clicked, this, [this] {
    if (Cancelar) Cancelar();
  });
  connect(Button1, &QPushButton::clicked, this, &QDialog::close);
  setMinimumWidth(791);
  resize(791, 105);
}

TfrmSiTEF::~TfrmSiTEF() = default;

void TfrmSiTEF::Mostra() {
  if (isVisible()) return;
  const QRect tela = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  move(tela.center().x() - width() / 2, 10);
  show();
  raise();
}

void TfrmSiTEF::Fecha() { hide(); }

void TfrmSiTEF::MostraMensagem(const QString& texto) {
  QString t = texto;
  lblMensagem->setText(t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TfrmSiTEF::MostraPainelCancelar(bool mostra) {
  pnlCancelarLeitura->setVisible(mostra);
  adjustSize();
  if (mostra) btnCancelar->setFocus();
}

void TfrmSiTEF::MostraBotoesIniciais() { pnlBtnInciais->show(); }

int TfrmSiTEF::LeCampo(sitef::TRegrasLeitura& regras, QString& valor, QString& supervisor) {
  if (!FormLeitura) FormLeitura = std::make_unique<TfrmLeitura>(this);
  FormLeitura->Prepara(regras);
  const int r = frmSiTEF_cpp::Resultado(FormLeitura->exec());
  if (r == ui::mrOk) {
    valor = FormLeitura->Valor;
    supervisor = FormLeitura->Supervisor;
  }
  return r;
}

int TfrmSiTEF::LeCheque(int tipoLeitura, QString& dados) {
  TfrmCheque cheque(this, tipoLeitura);
  const int r = frmSiTEF_cpp::Resultado(cheque.exec());
  if (r == ui::mrOk) dados = cheque.DadosCheque;
  return r;
}

int TfrmSiTEF::ExibeMenu(const QString& opcoes, int& opcaoEscolhida) {
  TfrmMenu menu(this);
  menu.MontaMenu(opcoes);
  const int r = frmSiTEF_cpp::Resultado(menu.exec());
  opcaoEscolhida = menu.OpcaoEscolhida;
  return r;
}

void TfrmSiTEF::ExibeConsulta(const QStringList& linhas) {
  TfrmConsulta consulta(this);
  consulta.memConsulta->setPlainText(linhas.join(QLatin1Char('\n')));
  consulta.exec();
}
