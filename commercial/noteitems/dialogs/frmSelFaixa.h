#pragma once
// "Seleção de Plano/Faixa para Garantia Extendida": the warranty plans that
// fit a product's unit value (TGFGAR value bands of the product's CODGAR,
// both bounds inclusive, with the plans' names of TGFPLA), one of which the
// user picks.
#include <functional>

#include "base/TovOkCan.h"

class TDmTSI;
class TTovGrade;
namespace db {
class Connection;
class Query;
}  // namespace db

// The SQL of the plans of :CODPROD for :VALOR (CODPLANO, NOMEPLANO, CODGAR,
// VLRMIN, VLRMAX, PRECO), ordered by plan.
QStringList SqlPlanosGarantia();

class TfrmSelFaixa : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmSelFaixa(TDmTSI& dm, QWidget* parent = nullptr);

  db::Query* quePlanos = nullptr;
  TTovGrade* griPlanos = nullptr;
  int CodProd = 0;
  double Valor = 0;

  // Opens the plans of CodProd for Valor (run when shown).
  void AbrePlanos();

  static std::function<int(TfrmSelFaixa&)> ExecutaModal;

 protected:
  void showEvent(QShowEvent* e) override;
};
