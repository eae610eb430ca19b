#pragma once
// "Informações da Nota": the note behind a release request, read-only.
#include <QDialog>
#include <QHash>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmInfoNota : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmInfoNota(QWidget* parent = nullptr);
  // Reads the note and shows the window modally.
  void ExibeNota(qint64 NUNOTA);
  // Reads the note into the fields without showing the window.
  void CarregaNota(qint64 NUNOTA);
  // Shows the window modally (tests replace it).
  static std::function<int(TfrmInfoNota&)> ExecutaModal;
  // The read-only fields by their caption ("Número da Nota", ...).
  QHash<QString, QLineEdit*> Campos;
  QLabel* lblVendedor = nullptr;  // "Vendedor", or "Comprador" for purchases
  QPushButton* btnSair = nullptr;
};
