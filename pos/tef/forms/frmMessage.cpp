/*
 * Builds a message box with a bold, wrapped label above a single OK button; the caller fills
 * lblMensagem and runs exec().
 */
#include "pos/tef/forms/frmMessage.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMessage::TfrmMessage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMessage"));
  setWindowTitle(QStringLiteral("Mensagem TEF"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  lblMensagem = new QLabel(this);
  lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
  lblMensagem->setAlignment(Qt::AlignCenter);
  lblMensagem->setWordWrap(true);
  QFont f = lblMensagem->font();
  f.setBold(true);
  lblMensagem->setFont(f);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  auto* l = new QVBoxLayout(this);
  l->addWidget(lblMensagem, 1);
  l->addWidget(btnOK, 0, Qt::AlignHCenter);
  resize(380, 160);
  // Having the focus as well as being the default button, OK answers to the keyboard at once.
  btnOK->setFocus();
}
