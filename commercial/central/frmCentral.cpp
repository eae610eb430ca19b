#include "commercial/central/frmCentral.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/Erros.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoLetras.h"
#include "platform/ui/ClassRegistry.h"

TfrmCentral::TfrmCentral(QWidget* parent, QChar letra) : QWidget(parent), letra_(letra) {
  setObjectName(QStringLiteral("frmCentral"));
  setWindowTitle(LetraResumo(letra).Titulo.trimmed());
  // The entry window opens large enough for the header and its item tabs.
  resize(1024, 720);

  auto* raiz = new QVBoxLayout(this);
  auto* barra = new QHBoxLayout;
  btnNovaNota = new QPushButton(QStringLiteral("&Novo"), this);
  btnNovaNota->setObjectName(QStringLiteral("btnNovaNota"));
  auto* rotulo = new QLabel(QStringLiteral("Nro. Único:"), this);
  edtNuNota = new QLineEdit(this);
  edtNuNota->setObjectName(QStringLiteral("edtNuNota"));
  rotulo->setBuddy(edtNuNota);
  btnAbrirNota = new QPushButton(QStringLiteral("&Abrir"), this);
  btnAbrirNota->setObjectName(QStringLiteral("btnAbrirNota"));
  barra->addWidget(btnNovaNota);
  barra->addWidget(rotulo);
  barra->addWidget(edtNuNota);
  barra->addWidget(btnAbrirNota);
  barra->addStretch();
  raiz->addLayout(barra);

  sbxLancamento = new QScrollArea(this);
  sbxLancamento->setObjectName(QStringLiteral("sbxLancamento"));
  sbxLancamento->setWidgetResizable(true);
  raiz->addWidget(sbxLancamento, 1);
  Resumo = new TfrmResumo(this, letra, sbxLancamento);
  sbxLancamento->setWidget(Resumo);

  connect(btnNovaNota, &QPushButton::clicked, this, [this] { Protegido([this] { NovaNota(); }); });
  connect(btnAbrirNota, &QPushButton::clicked, this, [this] { Protegido([this] { btnAbrirNotaClick(); }); });
  connect(edtNuNota, &QLineEdit::returnPressed, this, [this] { Protegido([this] { btnAbrirNotaClick(); }); });
}

void TfrmCentral::NovaNota() { Resumo->AbrirNota(0, letra_); }

void TfrmCentral::AbreNota(qint64 nuNota) { Resumo->AbrirNota(nuNota, letra_); }

void TfrmCentral::btnAbrirNotaClick() {
  bool ok = false;
  const qint64 nuNota = edtNuNota->text().trimmed().toLongLong(&ok);
  if (ok && nuNota > 0) AbreNota(nuNota);
}

void TfrmCentral::closeEvent(QCloseEvent* e) {
  if (Resumo && !Resumo->FormCloseQuery()) {
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

void RegistraCentral() {
  ui::RegistraClasse(QStringLiteral("TfrmCentral"),
                     [](QWidget* p) -> QWidget* { return new TfrmCentral(p, QLatin1Char('P')); });
  for (const QChar letra : LetrasResumo())
    ui::RegistraClasse(ClasseResumo(letra), [letra](QWidget* p) -> QWidget* { return new TfrmCentral(p, letra); });
}
