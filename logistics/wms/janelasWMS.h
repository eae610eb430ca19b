#pragma once
// The warehouse's two small dialogs as the module calls them: the list of
// errors or warnings of a send, and the number of volumes of a separation.
// The screens library registers the windows; until then the errors go to
// a message box (OK/Cancel when cancelling is offered) and the volumes are
// asked by a typed value.
#include <QObject>
#include <QString>
#include <optional>

#include "base/servicos/RegistroServico.h"
#include "platform/ui/Dialogs.h"

class TfrmErrosWMS : public QObject {
 public:
  explicit TfrmErrosWMS(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmErrosWMS")); }
  // Shows the text under the caption; false when closed with Cancel (only
  // offered when `cancelar`).
  virtual bool Exibe(const QString& titulo, const QString& texto, bool cancelar) {
    Q_UNUSED(titulo);
    if (!cancelar) {
      ui::ShowMessage(texto);
      return true;
    }
    return ui::MessageDlg(texto, ui::MsgDlgType::Error, ui::mbOK | ui::mbCancel) == ui::mrOk;
  }
};
using RegistroFrmErrosWMS = TRegistroServico<TfrmErrosWMS>;

class TfrmVolumesWMS : public QObject {
 public:
  explicit TfrmVolumesWMS(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmVolumesWMS")); }
  // The number of volumes (the whole part of the amount typed), or nothing
  // when the person cancelled (the caller then stops). A value below zero
  // is refused.
  virtual std::optional<int> Exibe() {
    QString v = QStringLiteral("0");
    for (;;) {
      if (!ui::Ui().InputQuery(QStringLiteral("Registro de Volumes"), QStringLiteral("Quantidade de Volumes:"), v))
        return std::nullopt;
      bool ok = false;
      const double n = QString(v).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
      if (ok && n >= 0) return static_cast<int>(n);
      ui::ShowMessage(QStringLiteral("Quantidade de Volumes deve ser maior ou igual a zero."));
    }
  }
};
using RegistroFrmVolumesWMS = TRegistroServico<TfrmVolumesWMS>;

// The progress of a send, note by note: Passo answers true when the person
// asked to stop (the send then stops before the next note and writes
// nothing). Without the window, nothing is shown and nothing stops.
class TProgressoWMS : public QObject {
 public:
  explicit TProgressoWMS(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("progressoWMS")); }
  virtual void Inicia(const QString& titulo, int total) { Q_UNUSED(titulo); Q_UNUSED(total); }
  virtual bool Passo(int feitos, int total) { Q_UNUSED(feitos); Q_UNUSED(total); return false; }
  virtual void Termina() {}
};
using RegistroProgressoWMS = TRegistroServico<TProgressoWMS>;
