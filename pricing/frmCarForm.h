#pragma once
// "Fórmula de Preço Sugerido": the dialog in which the user picks the price
// formula (TGFFOR) that computes the suggested sale value of the price
// update screen. It shows every formula, ordered by code, with its texts and
// their explanations; the code edit pesChave looks formulas up by
// description. The caller shows it modally and, on OK, reads the chosen
// code from pesChave.
#include "base/TovOkCan.h"

class QLineEdit;
class QPlainTextEdit;
class TPesqEdit;
namespace db {
class Query;
}

class TfrmCarForm : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmCarForm(QWidget* parent = nullptr);

  db::Query* dsetSingle = nullptr;  // every TGFFOR row, by CODFORMPREC
  db::Query* quePesq = nullptr;     // LOONOME (description) and CODFORMPREC, by description
  TPesqEdit* pesChave = nullptr;    // "Código da Fórmula (*):"
  QLineEdit* edtDescricao = nullptr;  // "Descrição (*):"
  // The formula texts and their explanations, read only.
  QPlainTextEdit *memFormula = nullptr, *memCusRep = nullptr, *memCusComICMS = nullptr, *memCusSemICMS = nullptr,
                 *memCusVariavel = nullptr, *memPrecoTab = nullptr;
  QPlainTextEdit *memDescrFormula = nullptr, *memDescrCusRep = nullptr, *memDescrCusComICMS = nullptr,
                 *memDescrCusSemICMS = nullptr, *memDescrCusVariavel = nullptr, *memDescrPrecoTab = nullptr;

  void FormCreate() override;
  // Moves the formula list to the code (as text); nothing for an empty text
  // or a code that is no formula.
  void PosicionaFormula(const QString& codigo);
  // The code typed or chosen in pesChave: the list follows it.
  void pesChaveExit();
  void btnOKClick();

 private:
  void MostraRegistro();
};
