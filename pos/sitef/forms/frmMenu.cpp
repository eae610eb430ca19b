#include "pos/sitef/forms/frmMenu.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "pos/sitef/regrasSiTEF.h"

TfrmMenu::TfrmMenu(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMenu"));
  setWindowTitle(QStringLiteral("Opções"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  pnlBotoes = new QWidget(this);
  pnlBotoes->setObjectName(QStringLiteral("pnlBotoes"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(8, 8, 8, 8);
  l->addWidget(pnlBotoes);
}

void TfrmMenu::MontaMenu(const QString& opcoes) {
  int altura = 0;
  for (const sitef::BotaoMenu& b : sitef::MontaMenu(opcoes, &altura)) {
    auto* botao = new QPushButton(b.caption, pnlBotoes);
    botao->setObjectName(b.nome);
    botao->setGeometry(0, b.topo, b.largura, b.altura);
    const int tag = b.tag;
    connect(botao, &QPushButton::clicked, this, [this, tag] { OpcaoClick(tag); });
  }
  pnlBotoes->setFixedSize(350, altura - 101 + 66);  // n options, "&Cancelar" and "&Retornar"
  resize(350 + 16, altura);
}

void TfrmMenu::OpcaoClick(int tag) {
  OpcaoEscolhida = tag;
  if (tag == -1)
    done(4);  // go back
  else if (tag == 0)
    reject();
  else
    accept();
}
