#include "logistics/forms/frmErrosWMS.h"

#include <QLabel>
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
