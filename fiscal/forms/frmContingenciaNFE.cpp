#include "fiscal/forms/frmContingenciaNFE.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

TfrmContingenciaNFE::TfrmContingenciaNFE(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmContingenciaNFE"));
  setWindowTitle(QStringLiteral("Contingência para Nota Fiscal Eletrônica"));
  btnHelp->hide();
  looContingencia = new QComboBox(pnlCentro);
  looContingencia->setObjectName(QStringLiteral("looContingencia"));
  looContingencia->setMinimumWidth(300);
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(12, 12, 12, 12);
  raiz->addWidget(new QLabel(QStringLiteral("Escolha uma opção:"), pnlCentro));
  raiz->addWidget(looContingencia);
  raiz->addStretch();
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
  resize(360, 150);
}

void TfrmContingenciaNFE::LimpaOpcoes() {
  opcoes_.clear();
  looContingencia->clear();
}

void TfrmContingenciaNFE::AdicionaOpcao(const QString& titulo, const QString& letra) {
  if (titulo.isEmpty() || letra.isEmpty()) return;
  for (const auto& o : opcoes_)
    if (o.first == titulo) return;
  opcoes_.append({titulo, letra});
  looContingencia->addItem(titulo);
}

void TfrmContingenciaNFE::OpcoesDoEnvio(bool scanEmOperacao) {
  LimpaOpcoes();
  if (scanEmOperacao) {
    AdicionaOpcao(QStringLiteral("SCAN"), QStringLiteral("A"));
    AdicionaOpcao(QStringLiteral("SCAN/DPEC"), QStringLiteral("B"));
  }
  AdicionaOpcao(QStringLiteral("DPEC"), QStringLiteral("C"));
  AdicionaOpcao(QStringLiteral("DANFE de segurança confirmando"), QStringLiteral("Z"));
  AdicionaOpcao(QStringLiteral("Não usar contingência"), QStringLiteral("N"));
  looContingencia->setCurrentIndex(-1);
}

void TfrmContingenciaNFE::btnOKClick() {
  const QString titulo = looContingencia->currentText();
  if (looContingencia->currentIndex() < 0 || titulo.isEmpty())
    throw Exception(QStringLiteral("Escolha uma opção válida."));
  QString letra;
  for (const auto& o : opcoes_)
    if (o.first == titulo) letra = o.second;
  if (letra.isEmpty()) throw Exception(QStringLiteral("Não é possível o uso da opção escolhida."));
  letra_ = letra;
  accept();
}

QString TfrmContingenciaNFE::EscolheOpcao() {
  letra_.clear();
  if (exec() != QDialog::Accepted) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  return letra_.isEmpty() ? QStringLiteral("N") : letra_;
}

namespace fiscalforms {
void RegistraContingenciaNFe() {
  TdmNFEFiscal::PerguntaContingencia = [](bool scanEmOperacao) {
    TfrmContingenciaNFE janela;
    janela.OpcoesDoEnvio(scanEmOperacao);
    return janela.EscolheOpcao();
  };
}
}  // namespace fiscalforms
