#pragma once
// Rates of a negotiation type (sales type, TGFTPV): an interest added to the
// unit price of sales on credit, or a reduction, given per product
// (TGFTAX), per product group (TGFTAXG) or for the whole type
// (TGFTPV.TAXAJURO). The module finds the rate of a product under a type
// and applies it to an item's price fields.
#include <QObject>
#include <QString>

#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class Field;
class Query;
}  // namespace db

class TdmTPVTaxas : public QObject {
  Q_OBJECT
 public:
  explicit TdmTPVTaxas(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmTPVTaxas() override;

  // The shared instance of the run, made on first use; nullptr after it
  // was destroyed until the next use.
  static TdmTPVTaxas& Instancia();

  // True when the negotiation type has any product or group rate.
  bool TemTaxa(int codTipVenda);
  // The product's rate under the type as a fraction (percent / 100); the
  // product's own rate before its group's; 0 when there is none.
  double TaxaProduto(int codProd, int codTipVenda);
  // Applies the rate (the product's, else the type version's own) to the
  // item: "E"/"I" lowers the unit price, "U"/"I" raises it (rounded to
  // decVlr places), "E"/"O" writes the discount percentage when DESCPRO is
  // not "N" and a discount field is given; anything else changes nothing.
  void AplicarTaxa(int codProd, int decVlr, db::Field* campoPercDesc, db::Field& campoVlrUnit, double vlrUnit,
                   TDateTime dhTipVenda, int codTipVenda);

  db::Query* queTemAlgumaTaxa = nullptr;
  db::Query* queTemTax = nullptr;
  db::Query* queTPVTaxa = nullptr;
  db::Query* queTGFTPV = nullptr;

 private:
  int tipoTemTax_ = -1;
  int tipoTaxa_ = -1, produtoTaxa_ = -1;
  int tipoTPV_ = -1;
  TDateTime dhTPV_ = -1;
};
