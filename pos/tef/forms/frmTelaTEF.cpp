/*
 * Shows a waiting window beside a caller that keeps running: Mostra returns at once, and the
 * caller polls Cancelado() and ends with Fecha().
 */
#include "pos/tef/forms/frmTelaTEF.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmTelaTEF::TfrmTelaTEF(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTelaTEF"));
  setWindowTitle(QStringLiteral("Resposta TEF"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  lblMensagem = new QLabel(QStringLiteral("Aguarde realização da operação TEF..."), this);
  lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
  lblMensagem->setAlignment(Qt::AlignCenter);
  lblMensagem->setWordWrap(true);
  btnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  // The click just raises a flag; the window stays up until Fecha, and nothing here lowers the
  // flag again.
  connect(btnCancelar, &QPushButton::clicked, this, [this] { cancelado_ = true; });
  auto* l = new QVBoxLayout(this);
  l->addWidget(lblMensagem, 1);
  l->addWidget(btnCancelar, 0, Qt::AlignHCenter);
  resize(360, 130);
}

void TfrmTelaTEF::Mostra(const QString& texto) {
  QString t = texto;
  lblMensagem->setText(t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  setModal(true);
  show();
  raise();
  // Paints the window now, since the caller may not return to the event loop soon.
  QApplication::processEvents();
}

void TfrmTelaTEF::Fecha() { hide(); }
