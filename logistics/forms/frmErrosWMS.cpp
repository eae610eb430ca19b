#include "logistics/forms/frmErrosWMS.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

std::function<int(TfrmErrosWMSDialogo&)> TfrmErrosWMSDialogo::ExecutaModal = [](TfrmErrosWMSDialogo& d) {
  return d.exec();
};
std::function<int(TfrmVolumesWMSDialogo&)> TfrmVolumesWMSDialogo::ExecutaModal = [](TfrmVolumesWMSDialogo& d) {
  return d.exec();
};

TfrmErrosWMSDialogo::TfrmErrosWMSDialogo(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmErrosWMS"));
  setWindowTitle(QStringLiteral("Erros ..."));
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  auto* lay = new QVBoxLayout(pnlCentro);
  lay->setContentsMargins(0, 0, 0, 0);
  reErros = new QPlainTextEdit(pnlCentro);
  reErros->setObjectName(QStringLiteral("reErros"));
  reErros->setReadOnly(true);
  reErros->setLineWrapMode(QPlainTextEdit::NoWrap);
  lay->addWidget(reErros);
  resize(560, 360);
  FormCreate();
}

bool TfrmErrosWMSJanela::Exibe(const QString& titulo, const QString& texto, bool cancelar) {
  TfrmErrosWMSDialogo d;
  d.setWindowTitle(titulo);
  d.btnCancela->setVisible(cancelar);
  QString t = texto;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  d.reErros->setPlainText(t);
  const int r = TfrmErrosWMSDialogo::ExecutaModal(d);
  return !cancelar || r == ui::mrOk;
}

TfrmVolumesWMSDialogo::TfrmVolumesWMSDialogo(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmVolumesWMS"));
  setWindowTitle(QStringLiteral("Registro de Volumes"));
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] {
    try {
      Confirma();
      accept();
    } catch (const Exception& e) {
      ui::ShowMessage(e.Message());
    }
  });
  auto* lay = new QVBoxLayout(pnlCentro);
  lay->addWidget(new QLabel(QStringLiteral("Quantidade de Volumes:"), pnlCentro));
  calQtdVolumes = new QLineEdit(QStringLiteral("0"), pnlCentro);
  calQtdVolumes->setObjectName(QStringLiteral("calQtdVolumes"));
  lay->addWidget(calQtdVolumes);
  lay->addStretch(1);
  resize(260, 130);
  FormCreate();
}

void TfrmVolumesWMSDialogo::Confirma() {
  bool ok = false;
  const double v = calQtdVolumes->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  if (!ok || v < 0) throw Exception(QStringLiteral("Quantidade de Volumes deve ser maior ou igual a zero."));
  Volumes = static_cast<int>(v);
}

std::optional<int> TfrmVolumesWMSJanela::Exibe() {
  TfrmVolumesWMSDialogo d;
  // Cancel stops the registration: the value typed is not taken.
  if (TfrmVolumesWMSDialogo::ExecutaModal(d) != ui::mrOk) return std::nullopt;
  return d.Volumes;
}

TfrmProgressoWMSJanela::TfrmProgressoWMSJanela(QObject* dono) : TProgressoWMS(dono) {}

TfrmProgressoWMSJanela::~TfrmProgressoWMSJanela() { delete janela_; }

void TfrmProgressoWMSJanela::Inicia(const QString& titulo, int total) {
  if (!janela_) {
    janela_ = new QWidget(nullptr, Qt::Dialog);
    janela_->setObjectName(QStringLiteral("frmProgressoWMS"));
    auto* lay = new QVBoxLayout(janela_);
    lblNota = new QLabel(janela_);
    lblNota->setObjectName(QStringLiteral("lblNota"));
    barra = new QProgressBar(janela_);
    barra->setObjectName(QStringLiteral("barra"));
    btnParar = new QPushButton(QStringLiteral("&Parar"), janela_);
    btnParar->setObjectName(QStringLiteral("btnParar"));
    QObject::connect(btnParar, &QPushButton::clicked, janela_, [this] { Parar = true; });
    lay->addWidget(lblNota);
    lay->addWidget(barra);
    lay->addWidget(btnParar, 0, Qt::AlignRight);
    janela_->resize(360, 110);
  }
  Parar = false;
  janela_->setWindowTitle(titulo);
  barra->setRange(0, total);
  barra->setValue(0);
  lblNota->setText(QStringLiteral("Nota 0 de %1").arg(total));
  // A send of one note needs no window.
  if (total > 1) janela_->show();
}

bool TfrmProgressoWMSJanela::Passo(int feitos, int total) {
  if (janela_) {
    barra->setValue(feitos);
    lblNota->setText(QStringLiteral("Nota %1 de %2").arg(feitos).arg(total));
  }
  // The person's click on "&Parar" arrives here, between two notes.
  QApplication::processEvents();
  return Parar;
}

void TfrmProgressoWMSJanela::Termina() {
  if (janela_) janela_->hide();
}
