#pragma once
// "Importação de Laudo HVI com Explosão de Lote": reads a cotton lot's HVI
// report workbook (one row per bale), checks it against the note item whose
// quantity is the lot's weight, and explodes the item into one item per
// bale: the bale's internal number as its lot, its weight as its quantity
// and a share of the item's values, other taxes and order links by weight.
// Each bale's laboratory data goes to TGFHVI. The whole import is one
// transaction: a failure leaves the note as it was.
#include <QVariant>
#include <functional>
#include <vector>

#include "base/TovOkCan.h"
#include "commercial/noteitems/dialogs/laudoHvi.h"
#include "platform/os/DateTime.h"

class QLabel;
class QLineEdit;
class QTableView;
class TDmTSI;
namespace db {
class MemoryTable;
}

class TfrmImpLaudoHvi : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmImpLaudoHvi(TDmTSI& dm, QWidget* parent = nullptr);

  QLineEdit* ediOrigem = nullptr;
  QLabel* panQtdeRegistros = nullptr;
  QLabel* panTotalPesos = nullptr;
  QLabel* panPesoInformado = nullptr;
  QTableView* griLaudo = nullptr;
  QPushButton* btnCarregar = nullptr;
  db::MemoryTable* queMLaudoHvi = nullptr;  // one row per bale, file order

  // Keeps the note's item and shows the dialog modally; the modal result.
  int Executa(qint64 nuNota, int sequencia, TDateTime dtChegada);
  void PreparaTela();
  void ediOrigemChange();
  // Loads, checks and explodes the workbook named in ediOrigem; nothing is
  // written. Enables the import on success.
  void btnCarregarClick();
  // Writes the explosion (ImportarArquivo) and closes the dialog with OK;
  // a failure is raised with the note untouched and the dialog left open.
  void btnOKClick();
  void ImportarArquivo();

  // The explosion of the last load: one part per bale, in file order.
  const std::vector<laudoHvi::TParteItem>& Partes() const { return partes_; }
  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmImpLaudoHvi&)> ExecutaModal;

 private:
  void MontaTabela();
  void ValidaControleNaEst();
  void AtualizaTGFITE();
  void GravaTGFHVI();
  void AtualizaTGFDIN();
  void AtualizaTGFVAR();
  void ConfereItem();

  TDmTSI& dm_;
  qint64 nuNota_ = 0;
  int sequencia_ = 0;
  int codProd_ = 0;
  TDateTime dtChegada_ = 0;
  num::Decimal qtdNeg_;
  std::array<num::Decimal, laudoHvi::kValoresItem> valores_;
  std::vector<laudoHvi::TColunaExtra> extras_;
  std::vector<laudoHvi::TFardoHvi> fardos_;
  std::vector<laudoHvi::TParteItem> partes_;
  num::Decimal totalPesos_;
};
