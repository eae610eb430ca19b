#pragma once
// "Produtos por parceiro": the products linked to a partner (TGFPAP) and,
// for the current product, its components (TGFICP) with their location,
// lot, production stage and variation. Each list sorts by a title click
// and keeps its sort column per user.
#include "base/TovOkCan.h"

class TTovGrade;
class TTovQuery;
namespace db {
class Field;
class Query;
}

class TfrmProdPParc : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmProdPParc(QWidget* parent = nullptr);
  ~TfrmProdPParc() override;

  TTovQuery *queProd = nullptr, *queComp = nullptr;
  TTovGrade *griProd = nullptr, *griComp = nullptr;
  QString ColunaProd = QStringLiteral("CODPROD"), ColunaComp = QStringLiteral("CODMATPRIMA");
  bool AscProd = true, AscComp = true;

  // Reopens the products of the partner and the components of the first.
  void CarregaProdutos(qint64 codParc);
  void AbreComponentes();
  // A title click: the other column ascending, the same column flipped.
  void griProdTitleClick(const QString& coluna);
  void griCompTitleClick(const QString& coluna);
  void SalvaConfiguracao();

  // The columns each list sorts by, and their expressions.
  static QString ExpressaoProd(const QString& coluna);
  static QString ExpressaoComp(const QString& coluna);

 private:
  qint64 codParc_ = 0;
  bool salvo_ = false;

 public:
  // The sort mark of a title: 1 ascending, 0 descending, -1 not sorted.
  int CorTitulo(const db::Field& campo, const QString& coluna, bool ascendente) const;
};

// Registers the dialog by its class name (program start).
void RegistraProdPParc();
