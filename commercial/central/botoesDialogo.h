// The OK/Cancelar row at the foot of the hub's small dialogs: OK is the
// default button and runs the dialog's check (a failure is shown and the
// dialog stays open); Cancelar closes it unanswered.
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <functional>

#include "platform/Erros.h"

namespace central {

inline QHBoxLayout* LinhaOKCancelar(QDialog* dialogo, QPushButton*& ok, QPushButton*& cancelar,
                                    std::function<void()> aoOK) {
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  ok = new QPushButton(QStringLiteral("&OK"), dialogo);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  cancelar = new QPushButton(QStringLiteral("&Cancelar"), dialogo);
  cancelar->setObjectName(QStringLiteral("btnCancelar"));
  botoes->addWidget(ok);
  botoes->addWidget(cancelar);
  QObject::connect(ok, &QPushButton::clicked, dialogo, [aoOK] { Protegido(aoOK); });
  QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
  return botoes;
}

}  // namespace central
