#include "pos/sitef/forms/frmConsulta.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmConsulta::TfrmConsulta(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmConsulta"));
  setWindowTitle(QStringLiteral("Consulta CDC"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  memConsulta = new QPlainTextEdit(this);
  memConsulta->setObjectName(QStringLiteral("memConsulta"));
  memConsulta->setReadOnly(true);
  memConsulta->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  BitBtn1 = new QPushButton(QStringLiteral("&Ok"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  auto* l = new QVBoxLayout(this);
  l->addWidget(memConsulta, 1);
  auto* b = new QHBoxLayout();
  b->addStretch();
  b->addWidget(BitBtn1);
  l->addLayout(b);
  resize(420, 320);
}
