#include "base/TovOkCan.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>

#include "platform/ui/Dialogs.h"

namespace {

QPushButton* Botao(QWidget* barra, const char* nome, const QString& texto, int tag) {
  auto* b = new QPushButton(texto, barra);
  b->setObjectName(QLatin1String(nome));
  b->setFixedSize(78, 29);
  b->setProperty("Tag", tag);
  barra->layout()->addWidget(b);
  return b;
}

}  // namespace

TfTovOkCan::TfTovOkCan(QWidget* parent) : TfTovPnl(parent) {
  setObjectName(QStringLiteral("fTovOkCan"));
  setWindowFlag(Qt::WindowStaysOnTopHint, false);

  auto* barra = new QHBoxLayout(pnlBotoes);
  barra->setContentsMargins(3, 5, 3, 3);
  barra->setSpacing(3);
  barra->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  btnOK = Botao(pnlBotoes, "btnOK", QStringLiteral("&Ok"), 7);
  btnCancela = Botao(pnlBotoes, "btnCancela", QStringLiteral("&Cancelar"), 8);
  btnHelp = Botao(pnlBotoes, "btnHelp", QStringLiteral("Aj&uda"), 15);
  barra->addStretch(1);

  // Enter presses OK; Cancel closes with the result Cancel.
  btnOK->setDefault(true);
  connect(btnCancela, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
}

void TfTovOkCan::FormCreate() {
  TfTovr1Mod::FormCreate();
  // Images of the standard style (normal and disabled states come with it).
  btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
  btnCancela->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, this));
  btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton, nullptr, this));
}

void TfTovOkCan::btnHelpClick() {
  // No help file ships with the program: the topic is named in a message.
  ui::ShowMessage(QStringLiteral("Ajuda: tópico %1").arg(HelpContext));
}

void TfTovOkCan::keyPressEvent(QKeyEvent* e) {
  // Esc presses "Cancelar" (nothing happens while it is hidden or disabled).
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    if (btnCancela->isVisibleTo(this) && btnCancela->isEnabled()) btnCancela->click();
    e->accept();
    return;
  }
  TfTovPnl::keyPressEvent(e);
}
