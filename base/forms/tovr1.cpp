#include "base/forms/tovr1.h"

#include <QCloseEvent>
#include <QFont>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "base/forms/criacaoForm.h"
#include "platform/Erros.h"

TfTovr1::TfTovr1(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fTovr1"));
  setFont(QFont(QStringLiteral("Arial")));
}

void TfTovr1::FormCreate() {
  PrimeiraAtivacao = true;
  PassosCriacaoForm(*this);
}

void TfTovr1::FormActivate() {
  if (!PrimeiraAtivacao) return;
  PrimeiraAtivacao = false;
  MaximizaJanela(*this);
}

void TfTovr1::closeEvent(QCloseEvent* e) {
  bool pode = true;
  Protegido([&] { pode = FormCloseQuery(); });
  if (!pode) {
    e->ignore();
    return;
  }
  Protegido([&] { FormClose(); });
  e->accept();
  QWidget::closeEvent(e);
  // Without this the area would keep an empty frame after the window's own
  // "Sair".
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->deleteLater();
}

void MaximizaJanela(QWidget& janela) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(janela.parentWidget()))
    sub->showMaximized();
  else if (!janela.parentWidget())
    janela.setWindowState(janela.windowState() | Qt::WindowMaximized);
}

TfrmFichaPai::TfrmFichaPai(QWidget* owner) : QWidget(owner) {
  setObjectName(QStringLiteral("frmFichaPai"));
  setFont(QFont(QStringLiteral("Arial")));
  setWindowFlags(Qt::Widget);
  if (owner) {
    // Fills the owner's client area.
    auto* layout = qobject_cast<QVBoxLayout*>(owner->layout());
    if (!owner->layout()) {
      layout = new QVBoxLayout(owner);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    if (owner->layout()) owner->layout()->addWidget(this);
  }
}

void TfrmFichaPai::FormCreate() { PassosCriacaoForm(*this); }
