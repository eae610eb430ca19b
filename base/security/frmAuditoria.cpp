/*
 * Shows a small tree from which one of two trigger tools is opened at a time. A double click
 * creates the window and hands it to ExibeModal, which by default returns once the window is gone.
 * It then asks whether the audit is over; a yes closes this dialog through accept, as the button
 * does.
 */
#include "base/security/frmAuditoria.h"

#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/security/frmAuditoriaTrigger.h"
#include "base/security/frmIdentificadorTrigger.h"
#include "platform/Erros.h"
#include "platform/ui/Dialogs.h"

std::function<void(QWidget*)> TfrmAuditoria::ExibeModal = &TfrmAuditoria::ExibeModalPadrao;

// QWidget has no exec of its own, so a local event loop does the waiting. It ends on destroyed,
// not on closing: a window that is merely hidden when closed would keep this call from returning,
// so nova needs Qt::WA_DeleteOnClose. Afterwards the pointer must not be used.
void TfrmAuditoria::ExibeModalPadrao(QWidget* nova) {
  QPointer<QWidget> janela = nova;
  janela->setWindowFlag(Qt::Window);
  janela->setWindowModality(Qt::ApplicationModal);
  QEventLoop laco;
  QObject::connect(janela, &QObject::destroyed, &laco, &QEventLoop::quit);
  janela->show();
  laco.exec();
}

TfrmAuditoria::TfrmAuditoria(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAuditoria"));
  setWindowTitle(QStringLiteral("Auditoria"));
  tvAuditoria = new QTreeWidget(this);
  tvAuditoria->setObjectName(QStringLiteral("tvAuditoria"));
  tvAuditoria->setHeaderHidden(true);
  auto* raiz = new QTreeWidgetItem(tvAuditoria, {QStringLiteral("Auditoria")});
  itmConteudo = new QTreeWidgetItem(raiz, {QStringLiteral("Auditoria de conteúdo de Trigger")});
  itmIdentificador = new QTreeWidgetItem(raiz, {QStringLiteral("Identificador de Trigger (nome)")});
  tvAuditoria->expandAll();
  btnEncerrar = new QPushButton(QStringLiteral("Encerrar Auditoria"), this);
  btnEncerrar->setObjectName(QStringLiteral("btnEncerrar"));
  auto* tudo = new QVBoxLayout(this);
  tudo->addWidget(tvAuditoria, 1);
  tudo->addWidget(btnEncerrar, 0, Qt::AlignRight);
  resize(360, 240);
  connect(tvAuditoria, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { Protegido([&] { tvAuditoriaDblClick(item); }); });
  connect(btnEncerrar, &QPushButton::clicked, this, [this] { btnEncerrarClick(); });
}

void TfrmAuditoria::tvAuditoriaDblClick(QTreeWidgetItem* item) {
  QWidget* janela = nullptr;
  if (item == itmConteudo)
    janela = new TfrmAuditoriaTrigger;
  else if (item == itmIdentificador)
    janela = new TfrmIdentificadorTrigger;
  // The root matches neither tool and leaves without the question.
  if (!janela) return;
  ExibeModal(janela);
  if (ui::MessageDlg(QStringLiteral("Deseja encerrar auditoria?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) ==
      ui::mrYes)
    accept();
}

void TfrmAuditoria::btnEncerrarClick() { accept(); }
