#include "base/forms/frmLista.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include "base/componentes/TovEdit.h"
#include "platform/ui/Dialogs.h"

TfrmLista::TfrmLista(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLista"));
  setWindowTitle(QStringLiteral("Lista"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(153, 148);
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  shpMoldura = new QFrame(this);
  shpMoldura->setObjectName(QStringLiteral("shpMoldura"));
  shpMoldura->setFrameStyle(QFrame::Box | QFrame::Plain);
  raiz->addWidget(shpMoldura);
  auto* moldura = new QVBoxLayout(shpMoldura);
  moldura->setContentsMargins(1, 1, 1, 1);
  lisControle = new QListWidget(shpMoldura);
  lisControle->setObjectName(QStringLiteral("lisControle"));
  moldura->addWidget(lisControle);
  connect(lisControle, &QListWidget::itemDoubleClicked, this, [this] { Escolhe(); });
}

void TfrmLista::Posiciona(QWidget* controle) {
  if (!controle) return;
  QScreen* tela = controle->screen() ? controle->screen() : QGuiApplication::primaryScreen();
  const QRect area = tela ? tela->geometry() : QRect(0, 0, 1 << 16, 1 << 16);
  move(PosicaoPopup(controle, size(), area));
}

void TfrmLista::FormShow() {
  const QList<QListWidgetItem*> iguais = lisControle->findItems(Texto, Qt::MatchExactly);
  if (iguais.isEmpty()) {
    lisControle->setCurrentRow(-1);
    lisControle->clearSelection();
  } else {
    lisControle->setCurrentItem(iguais.first());
  }
}

void TfrmLista::Escolhe() {
  QListWidgetItem* item = lisControle->currentItem();
  if (item && item->isSelected()) {
    Texto = item->text();
    Indice = lisControle->row(item);
  }
  done(ui::mrOk);
}

void TfrmLista::done(int r) {
  // Hiding deactivates the window: that is no second close.
  if (fechando_) return;
  fechando_ = true;
  QDialog::done(r);
  fechando_ = false;
}

void TfrmLista::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
  lisControle->setFocus();
}

void TfrmLista::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    Escolhe();
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    done(ui::mrCancel);
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TfrmLista::event(QEvent* e) {
  // Leaving the pop-up cancels it.
  if (e->type() == QEvent::WindowDeactivate && isVisible()) done(ui::mrCancel);
  return QDialog::event(e);
}
