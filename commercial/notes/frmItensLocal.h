#pragma once
// Entry of one product in several stock locations and controls at once:
// "A&plicar" lists one row per matching stock position (or, in list mode
// with a list control, one row per allowed control value), the user types
// quantities and values, and "C&onfirmar" appends every row with a
// quantity and a total to the note's item dataset. The dialog stays open
// for the next product until "Sai&r".
#include <functional>

#include "base/TovOkCan.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TDmTSI;
class TTovGrade;
namespace db {
class DataSet;
class Field;
class Query;
class UpdateSQL;
}  // namespace db

// List mode by the USALISCTRLG setting and the note's movement type.
bool ModoListaItensLocal(int usaLisCtrlG, const QString& tipMov);
// Which entry columns may be typed, by the product's TIPLANCNOTA.
struct TCamposEditaveisLocal {
  bool qtdNeg = false, vlrUnit = false, vlrTot = false;
};
TCamposEditaveisLocal CamposEditaveisItensLocal(const QString& tipLancNota, bool compra, const QString& tipMov);
// The confirmation message for n generated and m left rows.
QString MensagemItensGerados(int gerados, int naoGerados);

class TfrmItensLocal : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmItensLocal(TDmTSI& dm, QWidget* parent = nullptr);

  QLineEdit* PesProduto = nullptr;
  QLineEdit* edtDescrProd = nullptr;
  QLabel* lblLocal = nullptr;
  QLineEdit* pesLocal = nullptr;
  QLabel* lblControle = nullptr;
  QLineEdit* edControle = nullptr;   // plain filter editor (E, I, L, N, P, V)
  QComboBox* cbxControle = nullptr;  // list filter editor (S)
  QPushButton* btnAplicar = nullptr;
  TTovGrade* griItens = nullptr;
  db::Query* queTGFEST = nullptr;
  db::Query* queTGFPRO = nullptr;
  db::Query* quelTGFLOC = nullptr;

  void LancaItens(int codEmp, int codExec, db::DataSet* itens, db::DataSet* cabecalho, db::DataSet* top,
                  db::DataSet* negociacao, const QString& tipMov, bool compra);
  void LocalizaProduto();
  void ConfiguraControle();
  void SetaCamposEditaveis();
  void btnAplicarClick();
  void btnOKClick();
  void PrecoItem();
  bool ModoLista() const { return modoLista_; }

  static std::function<int(TfrmItensLocal&)> ExecutaModal;

 private:
  QString Produto(const char* campo) const;
  double ProdutoNum(const char* campo) const;
  void Recalcula(db::Field& origem);
  TDmTSI& dm_;
  int codEmp_ = 0, codExec_ = 0;
  db::DataSet *itens_ = nullptr, *cabecalho_ = nullptr, *top_ = nullptr, *negociacao_ = nullptr;
  QString tipMov_;
  bool compra_ = false, modoLista_ = false, gerandoLista_ = false, recalculando_ = false;
  int usaLisCtrlG_ = 0;
  QWidget* editorFiltro_ = nullptr;
  QStringList sqlLocais_;
};
