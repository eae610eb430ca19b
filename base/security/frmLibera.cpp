/*
 * Hosts the release frame in a dialog, either as a general window or, through ExibirLiberacoes,
 * for one document only.
 */
#include "base/security/frmLibera.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/security/fraLiberacao.h"

std::function<int(TfrmLibera&)> TfrmLibera::ExecutaModal = [](TfrmLibera& j) { return j.exec(); };

TfrmLibera::TfrmLibera(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLibera"));
  setWindowTitle(QStringLiteral("Liberação de Limites"));
  fraLiberacao = new TfraLiberacao(this);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(fraLiberacao);
  fraLiberacao->spnTempo->hide();
  // The label is looked up by its object name, hence the null test.
  if (auto* l = fraLiberacao->findChild<QLabel*>(QStringLiteral("lblTempo"))) l->hide();
  fraLiberacao->mnuLiberado->setText(QStringLiteral("Liberar"));
  resize(980, 560);
  fraLiberacao->Prepara(0, true);
}

TfrmLibera::~TfrmLibera() = default;

void TfrmLibera::ExibirLiberacoes(qint64 NUCHAVE, QWidget* parent) {
  TfrmLibera janela(parent);
  // Replaces the constructor's preparation with key 0, so it must come before the window is shown.
  janela.fraLiberacao->Prepara(NUCHAVE, true);
  janela.fraLiberacao->btnFichaParceiro->hide();
  janela.fraLiberacao->mnuFichaParceiro->setVisible(false);
  ExecutaModal(janela);
}

void TfrmLibera::closeEvent(QCloseEvent* e) {
  // The layout is saved while the frame still exists, before the base class handles the closing.
  fraLiberacao->SalvaLayout();
  QDialog::closeEvent(e);
}
