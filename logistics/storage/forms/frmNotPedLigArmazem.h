#pragma once
// "Notas\Pedidos Ligados (Armazém)": a storage note's origins, the note and
// the documents generated from it, read-only, with the note's contract and
// partner on top. The note header opens it for storage notes.
#include <QWidget>

#include "logistics/storage/notPedLigArmazem.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

class TfrmNotPedLigArmazemJanela : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmNotPedLigArmazemJanela(QWidget* parent = nullptr);
  // Fills the list for the note and writes the header.
  void exibir(qint64 nuNota, qint64 numContrato, qint64 codParc, const QString& nomeParc);

  QTableWidget* griSel = nullptr;
  QLineEdit *ediContrato = nullptr, *ediCodParc = nullptr, *ediNomeParc = nullptr;
  QPushButton *btnSair = nullptr, *btnOk = nullptr;
  QList<NotaLigadaArmazem> Notas;

 private:
  TopsArmazem tops_;
};

// Registers the window behind the header's "Exibir Notas/Pedidos Ligados...".
void RegistraNotPedLigArmazem();
