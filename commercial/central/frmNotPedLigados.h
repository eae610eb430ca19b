#pragma once
// The window "Notas\Pedidos Ligados": the notes generated from a note and
// the notes it came from (item links TGFVAR, both directions), each once;
// "&Posicionar" or a double click opens the chosen one in the service
// central of its family (message 1039 with the entry code of its letter).
#include <QWidget>

#include "base/servicos/IFrmNotPedLig.h"

class QPushButton;
class TTovGrade;
class TTovQuery;

class TfrmNotPedLigados : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmNotPedLigados(QWidget* parent = nullptr);

  TTovQuery* queNotPedLigados = nullptr;
  TTovGrade* griSel = nullptr;
  QPushButton* btnOk = nullptr;    // "&Posicionar"
  QPushButton* btnSair = nullptr;  // "&Sair"
  int Tag = 0;

  // Lists the notes linked to the note.
  void exibir(qint64 nuNota);
  // Opens the current row's note in its central, then closes the window.
  void griSelDblClick();
  // Opens the note in the central of the letter's family; answers the
  // central that received it.
  QWidget* abrirCentral(QChar tipMov, qint64 nuNota);
  // The entry code of a movement-type letter (0 for letters with none).
  static int CodigoEntrada(QChar tipMov);
  // The central kind of a letter: C purchases, T internal, V sales.
  static QChar TipoCentral(QChar tipMov);

 protected:
  void closeEvent(QCloseEvent* e) override;
};

// The service of the note header.
class TfrmNotPedLigCentral : public TfrmNotPedLig {
 public:
  using TfrmNotPedLig::TfrmNotPedLig;
  void Exibir(qint64 nuNota, QWidget* dono) override;
};
void RegistraNotPedLig();
