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
class TCalendarioEdit;
class TDmTSI;
class TPesqDuplo;
class TPesqEdit;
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

  TPesqEdit* PesProduto = nullptr;  // product search edit
  QLineEdit* edtDescrProd = nullptr;
  QLabel* lblLocal = nullptr;
  TPesqEdit* pesLocal = nullptr;  // location picker over quelTGFLOC
  QLabel* lblControle = nullptr;
  // One filter editor per control kind; only the one of the product's kind
  // is shown, and "A&plicar" drops a filter left in another one.
  TPesqEdit* edControle = nullptr;       // lookup over queControle (N)
  QComboBox* cbxControle = nullptr;      // the LISCONTEST lines (S)
  TPesqDuplo* pesParceiro = nullptr;     // partner code and name (P)
  TCalendarioEdit* edData = nullptr;     // date with calendar (V)
  QLineEdit* edLote = nullptr;           // lot (L)
  QLineEdit* edTexto = nullptr;          // free text (E, I)
  QPushButton* btnAplicar = nullptr;
  TTovGrade* griItens = nullptr;
  db::Query* queTGFEST = nullptr;
  db::Query* queTGFPRO = nullptr;
  db::Query* quelTGFLOC = nullptr;
  db::Query* queControle = nullptr;
  // The partner list of the P kind (code CODPARC, name LOONOME).
  db::Query* quelTGFPar = nullptr;

  void LancaItens(int codEmp, int codExec, db::DataSet* itens, db::DataSet* cabecalho, db::DataSet* top,
                  db::DataSet* negociacao, const QString& tipMov, bool compra);
  void LocalizaProduto();
  void ConfiguraControle();
  void SetaCamposEditaveis();
  void btnAplicarClick();
  void btnOKClick();
  void PrecoItem();
  bool ModoLista() const { return modoLista_; }
  // The filter editor configured for the product's control kind (nullptr
  // when there is none).
  QWidget* EditorFiltro() const { return editorFiltro_; }
  // The grid editor of CONTROLE for the product's control kind: a list of
  // the LISCONTEST lines (S), a partner list storing CODPARC (P), a date
  // edit with calendar (V); nullptr for the plain editor.
  QWidget* CriaEditorControle(QWidget* pai);

  static std::function<int(TfrmItensLocal&)> ExecutaModal;

 private:
  QString Produto(const char* campo) const;
  double ProdutoNum(const char* campo) const;
  void Recalcula(db::Field& origem);
  void LocalDaLinha(db::Field& codLocal);
  void AbreGrade(int codProd);
  void FechaGrade();
  QList<QWidget*> FiltrosNaOrdem() const;
  void OrdenaColunas();
  QString TextoFiltro(QWidget* editor) const;
  void EscreveFiltro(QWidget* editor, const QString& filtro);
  QStringList LinhasLista() const;
  TDmTSI& dm_;
  int codEmp_ = 0, codExec_ = 0;
  db::DataSet *itens_ = nullptr, *cabecalho_ = nullptr, *top_ = nullptr, *negociacao_ = nullptr;
  QString tipMov_;
  bool compra_ = false, modoLista_ = false, gerandoLista_ = false, recalculando_ = false;
  bool preparada_ = false;  // the grid rows were prepared by "A&plicar"
  bool utilizaLocal_ = false, custoPorCont_ = false;
  int usaLisCtrlG_ = 0;
  // The filters of the last application, reused when the product changes.
  int codLocalFiltro_ = 0;
  QString controleFiltro_ = QStringLiteral(" ");
  QWidget* editorFiltro_ = nullptr;
  QStringList sqlLocais_;
};
