#pragma once
// "Impressão de Romaneio": the romaneio of a weighing printed again on a
// text printer. The note is chosen among the notes of the romaneio's
// operation type (TOPROMANEIO); "&Visualizar" shows the document with a
// print button, "&Imprimir" prints it at once.
#include <functional>

#include "base/forms/tovr1.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QPlainTextEdit;
class TModeloMenu;

inline constexpr int kCodigoTelaImpRomaneio = 22302;

class TfrmImpRomaneio : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmImpRomaneio(QWidget* parent = nullptr);
  // The romaneio notes, newest first.
  void AbreNotas();
  // The chosen note (the number typed, else the grid's row); 0 for none.
  qint64 NotaEscolhida() const;
  // "&Visualizar": the document in a preview that prints.
  void btnOKClick();
  // "&Imprimir": the document to the chosen printer.
  void btnImprimirClick();

  // Prints the romaneio of the note on the default printer: entries
  // ("E") and exits ("S") differ in the title. Raises the data's refusals
  // and the printer's failures.
  static void Imprime(qint64 nuNota, QChar tipo);
  // The preview shown modally (tests answer it).
  static std::function<int(QDialog&)> ExecutaPreview;

  QLineEdit* pesNota = nullptr;
  QTableWidget* griNotas = nullptr;
  QComboBox* cmbImpressora = nullptr;
  QPushButton *btnVisualizar = nullptr, *btnImprimir = nullptr, *btnSair = nullptr;
  QPlainTextEdit* prePreview = nullptr;  // of the last preview, while it is shown

 private:
  QString Destino() const;
  QChar Tipo(qint64 nuNota) const;
};

void RegistraTelaImpRomaneio(TModeloMenu& modelo);
