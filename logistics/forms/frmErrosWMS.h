#pragma once
// The warehouse's errors dialog ("Erros ..." / "Aviso ...": a long text in
// a read-only box) and its volumes dialog ("Registro de Volumes").
#include <functional>

#include "base/TovOkCan.h"
#include "logistics/wms/janelasWMS.h"

class QLineEdit;
class QPlainTextEdit;

class TfrmErrosWMSDialogo : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmErrosWMSDialogo(QWidget* parent = nullptr);
  QPlainTextEdit* reErros = nullptr;
  static std::function<int(TfrmErrosWMSDialogo&)> ExecutaModal;
};

class TfrmErrosWMSJanela : public TfrmErrosWMS {
 public:
  using TfrmErrosWMS::TfrmErrosWMS;
  bool Exibe(const QString& titulo, const QString& texto, bool cancelar) override;
};

class TfrmVolumesWMSDialogo : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmVolumesWMSDialogo(QWidget* parent = nullptr);
  QLineEdit* calQtdVolumes = nullptr;
  // "&Ok": a number of volumes of zero or more closes the dialog.
  void Confirma();
  int Volumes = 0;
  static std::function<int(TfrmVolumesWMSDialogo&)> ExecutaModal;
};

class TfrmVolumesWMSJanela : public TfrmVolumesWMS {
 public:
  using TfrmVolumesWMS::TfrmVolumesWMS;
  std::optional<int> Exibe() override;
};
