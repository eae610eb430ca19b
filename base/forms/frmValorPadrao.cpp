/*
 * Lets the user type a default value for one panel row. Prepara() must run before the dialog is
 * shown: it remembers the row, builds the editor that suits its control type and puts it in
 * Panel1. OK reads the editor's text back into the row; Cancel leaves the row untouched.
 */
#include "base/forms/frmValorPadrao.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>

#include "base/forms/DBInsp.h"
#include "base/forms/DBInspEditores.h"
#include "platform/Erros.h"

TfrmValorPadrao::TfrmValorPadrao(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmValorPadrao"));
  setWindowTitle(QStringLiteral("Diálogo"));
  auto* caixa = new QVBoxLayout(this);
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  // The layout installs itself in Panel1, which owns it; Prepara() later reaches it through
  // Panel1->layout().
  new QVBoxLayout(Panel1);
  Panel1->layout()->setContentsMargins(0, 0, 0, 0);
  caixa->addWidget(Panel1, 1);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancela = new QPushButton(QStringLiteral("Cancelar"), this);
  btnCancela->setObjectName(QStringLiteral("btnCancela"));
  botoes->addWidget(btnOK);
  botoes->addWidget(btnCancela);
  caixa->addLayout(botoes);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnCancela, &QPushButton::clicked, this, &QDialog::reject);
  resize(320, 110);
}

void TfrmValorPadrao::Prepara(TDBLine& linha) {
  // Only the address is kept, so the row must outlive its use by btnOKClick().
  linha_ = &linha;
  setWindowTitle(QStringLiteral("Definindo ") + linha.Rotulo());
  // Prepara() may be called again for another row: the former editor goes first, and deleting it
  // also takes it out of the layout.
  delete editor_;
  editor_ = CriaEditorInspetor(linha.ControlType(), Panel1);
  editor_->setObjectName(QStringLiteral("linectl") + linha.FieldName());
  LigaEditorInspetor(editor_, linha, nullptr);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(editor_)) memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MostraTextoEditorInspetor(editor_, linha.ValorDefault());
  Panel1->layout()->addWidget(editor_);
}

void TfrmValorPadrao::btnOKClick() {
  // Stored before accept(), so an exception from the row skips the closing.
  if (linha_ && editor_) linha_->SetValorDefault(TextoEditorInspetor(editor_));
  accept();
}

void TfrmValorPadrao::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Focus goes straight to the value; before Prepara() there is no editor to receive it.
  if (editor_) editor_->setFocus();
}
