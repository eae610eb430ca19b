#pragma once
// The warehouse's errors dialog ("Erros ..." / "Aviso ...": a long text in
// a read-only box) and its volumes dialog ("Registro de Volumes").
#include <functional>

#include "base/TovOkCan.h"
#include "logistics/wms/janelasWMS.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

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

// The progress of a send: the note being sent of the total, and "&Parar",
// which stops the send before its next note.
class TfrmProgressoWMSJanela : public TProgressoWMS {
 public:
  explicit TfrmProgressoWMSJanela(QObject* dono = nullptr);
  ~TfrmProgressoWMSJanela() override;
  void Inicia(const QString& titulo, int total) override;
  bool Passo(int feitos, int total) override;
  void Termina() override;
  QWidget* Janela() const { return janela_; }
  QLabel* lblNota = nullptr;
  QProgressBar* barra = nullptr;
  QPushButton* btnParar = nullptr;
  bool Parar = false;

 private:
  QWidget* janela_ = nullptr;
};
