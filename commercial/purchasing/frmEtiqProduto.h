#pragma once
// "Impressão de Etiquetas por Produtos": the product labels of the items of
// one or more notes. The items are listed per kind (summed per product over
// the notes, or one row per note), "Qtde de Etiquetas" may be changed in the
// list (never in the database), and OK writes the kind's text or printer
// commands to the chosen printer's port (etiquetasTexto,
// etiquetasEtiquetadora). Only the configured printers are offered. The
// page-layout kinds (1, 6, 9, 11, 15 and 18) print or preview their layout
// of relEtqProduto instead.
#include <QList>

#include "base/TovOkCan.h"

class QComboBox;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class TTovGrade;
namespace db {
class MemoryTable;
}

namespace compras {

class TfrmEtiqProduto : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmEtiqProduto(QWidget* parent = nullptr);

  // Set before FormShow: the kind (0 to 18) and the notes, "(n1,n2,...)".
  int TipoEtiqueta = 0;
  QString Notas;

  QComboBox *cbImpressora = nullptr, *cbpTipo = nullptr;
  QLineEdit* ediTabela = nullptr;  // kinds 5, 8 and 18: the price table's code
  QSpinBox* speInicio = nullptr;   // kind 6: "Iniciar na etiqueta:" (1 to 76)
  QProgressBar* prbGeracao = nullptr;
  db::MemoryTable* TGFITE = nullptr;
  TTovGrade* griEtiquetas = nullptr;

  // Whether the kind is printed by this dialog.
  static bool TipoConstruido(int tipo);
  // The notes of the text "(n1,n2,...)": whole numbers only.
  static QList<qint64> ListaNotas(const QString& notas);

  // The kind's controls, the default and saved printer, the items.
  void FormShow();
  // The printer's check, the labels to its port, the report.
  void btnOKClick();
  // The printer chosen is kept for the user and kind ("ESTUETPR" + kind).
  void FormClose();
  // The bytes of the kind for the items as listed.
  QByteArray GeraEtiquetas();
  // The page-layout kinds: the layout filled from the items as listed,
  // printed (kind 1) or previewed; whether the success message is due.
  bool ImprimePaginas();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QString ChaveConfig() const;
};

// Registers the dialog as the product-label service (program start).
void RegistraEtiqProduto();

}  // namespace compras
