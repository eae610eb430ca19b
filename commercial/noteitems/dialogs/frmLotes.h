#pragma once
// "Desmembrar Item por Lote": one stored note item split into one item per
// lot, each with its own local, quantity and validity date. The quantities
// must add up to the item's; the first lot keeps the item, the others
// become copies (DivideItem), and each lot's validity is written into its
// stock row. All in one unit of work.
#include <functional>

#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"

class QLabel;
class QLineEdit;
class TDmTSI;
class TTovGrade;
class TfrmPesq;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

class TfrmLotes : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmLotes(TDmTSI& dm, QWidget* parent = nullptr);

  // CONTROLE ("Lote"), DATA ("Data de Validade"), QTDE ("Qtde"), CODLOCAL
  // and SEQUENCIA (hidden; the sequence is filled on confirmation).
  db::MemoryTable* memLotes = nullptr;
  TTovGrade* griLOTES = nullptr;
  QLineEdit *ediProduto = nullptr, *EdtTOT = nullptr, *edtSUB_TOTAL = nullptr, *edtFALTA = nullptr;
  QLabel* lblTOT = nullptr;
  // The lot search: CONTROLE, DTVAL and CODLOCAL of the product's stock
  // rows (of the company, or of every company for a product valued by
  // group; only rows with stock unless the product keeps no stock value).
  db::Query* quePesqLotes = nullptr;

  // Keeps what the dialog splits; the caller then shows it (ExecutaModal).
  void Executa(int codEmp, int codLocal, qint64 nuNota, qint64 sequencia, int codProd, num::Decimal qtd);
  // "C&onfirmar": the split.
  void btnOKClick();
  // The button of the lot column: the chosen stock row fills the lot, its
  // validity (when it has one) and its local.
  void pesLoteCustomDlg();
  void SomaQuantidades();
  void MostraFalta();
  num::Decimal SubTotal() const { return subTotal_; }

  static std::function<int(TfrmLotes&)> ExecutaModal;
  // Shows the lot search (tests replace it).
  static std::function<int(TfrmPesq&)> MostraPesquisa;

 private:
  void GravaValidadeLote(int local, const QString& lote, const QVariant& data);
  TDmTSI& dm_;
  int codEmp_ = 0, codLocal_ = 0, codProd_ = 0;
  qint64 nuNota_ = 0, sequencia_ = 0;
  num::Decimal qtd_, subTotal_, qtdExcluida_;
  bool confirmando_ = false;
  qint64 fatLocFifo_ = 0;
  QStringList sqlPesqLotes_;
};
