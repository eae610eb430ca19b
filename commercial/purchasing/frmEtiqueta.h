#pragma once
// "Impressão de Etiquetas": the EPL2 sales label of one product, its unit,
// quantity and the current user's seller, printed on one of the configured
// printers (kept per user under "VdETIQUETA" / "Impressora"). Its writer
// also serves the chosen products of the price query.
#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TSaidaBruta;
namespace db {
class Query;
}

class TfrmEtiqueta : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmEtiqueta(QWidget* parent = nullptr);

  QLineEdit* pesProduto = nullptr;
  QLabel* labDescricao = nullptr;
  QComboBox* looVolume = nullptr;
  QLineEdit* pesVendedor = nullptr;
  QLineEdit* ediQtde = nullptr;
  QComboBox* ediImpressora = nullptr;  // the configured printers, by name
  QLineEdit* ediQtdeEtq = nullptr;
  db::Query* queTGFVOL = nullptr;
  db::Query* queTGFVEN = nullptr;
  db::Query* queProduto = nullptr;

  void FormCreate() override;
  void pesProdutoExit();
  void btnOKClick();
  void FormClose();

  // Writes the label `etiquetas` times to the open output; raises the
  // label's limits, and "Falha na impressão da etiqueta!!!" when writing
  // fails.
  static void ImprimirEtiqueta(TSaidaBruta& f, int codProd, int vendedor, int etiquetas, num::Decimal quantidade,
                               const QString& unidade, const QString& descricao);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void done(int r) override;
};

// Registers the dialog in the class registry and the menu model (program
// start); its rights tag is of subsystem 11's range.
class TModeloMenu;
constexpr int kCodigoTelaEtiquetaVenda = 11143;
void RegistraFrmEtiqueta(TModeloMenu& modelo);
