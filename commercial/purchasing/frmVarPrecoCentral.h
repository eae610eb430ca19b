#pragma once
// "Variação de Preços de Produtos": for the products of a confirmed
// purchase, the sale prices of the price-table versions of a date that rose
// (and, under DIMINUIPRECO, fell) against each table's latest earlier
// version with a sale price of the product, with the old price, the
// difference and the percentage. Read-only; sorted by a title click.
#include <QDate>
#include <QStringList>

#include "base/TovOkCan.h"

class TTovGrade;
class TTovQuery;

namespace compras {

class TfrmVarPrecoCentral : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmVarPrecoCentral(QWidget* parent = nullptr);
  ~TfrmVarPrecoCentral() override;

  // Opens the list for the note and the versions' date; true when it has a
  // row.
  bool CarregaVariacoes(qint64 nuNota, const QDate& dtVigor);
  // A click on a column title (by field name): CODPROD sorts by product and
  // the newest date first; a second click on the sorted column reverses it;
  // a name that is no column of the list is refused.
  void griDetalheTitleButtonClick(const QString& campo);
  QString Ordem() const { return ordem_; }

  // The statement (portable SQL; :NUNOTA, :DTVIGOR, :DIMINUIPRECO).
  static QStringList SQLVariacoes();

  TTovQuery* dsetSingle = nullptr;
  TTovGrade* griDetalhe = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QString campoOrdem_ = QStringLiteral("CODPROD");
  bool desc_ = false;
  QString ordem_;
};

void RegistraVarPrecoCentral();

}  // namespace compras
