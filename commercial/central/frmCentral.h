#pragma once
// The service central in its least form: the window from which the notes of
// one movement-type letter are entered. It hosts the note header of that
// letter in a scroll box (the header makes its own item tabs), starts a new
// note and opens a note by its NUNOTA. The menu entries of the letters
// (form keys "TfrmResumo" + letter) open it through the class registry.
#include <QChar>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QScrollArea;
class TfrmResumo;

class TfrmCentral : public QWidget {
  Q_OBJECT
 public:
  // The central of a letter; its caption is the letter's title.
  TfrmCentral(QWidget* parent, QChar letra);

  QChar Letra() const { return letra_; }

  QScrollArea* sbxLancamento = nullptr;  // the header's scroll box
  TfrmResumo* Resumo = nullptr;          // the header of the letter
  QPushButton* btnNovaNota = nullptr;
  QLineEdit* edtNuNota = nullptr;        // the NUNOTA to open
  QPushButton* btnAbrirNota = nullptr;

  // A new note in the header (NUNOTA 0).
  void NovaNota();
  // The note of that NUNOTA in the header.
  void AbreNota(qint64 nuNota);
  // Opens the NUNOTA typed in edtNuNota; a text that is not a positive
  // number opens nothing.
  void btnAbrirNotaClick();

 protected:
  // A pending header edit is settled (or the close refused) first.
  void closeEvent(QCloseEvent* e) override;

 private:
  QChar letra_;
};

// Registers the central in the class registry at start: "TfrmCentral" (the
// sales order's) and, for every letter of the note header, its form key, so
// that each letter's menu entry opens the central of that letter.
void RegistraCentral();
