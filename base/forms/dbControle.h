#pragma once
// The stock "control" edit: edits the CONTROLE of a stock or item row in the
// way the product's control type (TIPCONTEST of the product dataset)
// demands: lot, date (calendar button), partner (search button over TabParc),
// free text, a fixed list of options (LISCONTEST, search button opening the
// pop-up list) or no control at all (the field read-only).
//
// EscolheDataCalendario: the calendar pop-up for a date editor of a grid or
// form, shown modally; the editor's text ends in its bound field.
#include <QPointer>

#include "base/componentes/TovEdit.h"

class QLabel;
class TFCalendPop;
class TfrmLista;
class TfrmPesq;

class TDBControle : public TTovDBEdit {
  Q_OBJECT
 public:
  explicit TDBControle(QWidget* parent = nullptr);

  // The product dataset (its TIPCONTEST, TITCONTEST and LISCONTEST).
  void SetDSProduto(db::DataSet* produto);
  db::DataSet* DSProduto() const;
  // Partners searched for the control type P.
  db::DataSet* TabParc = nullptr;
  // The label whose caption follows the control type.
  QLabel* LbControle = nullptr;

  // The product's TIPCONTEST, "N" without a product or with the column
  // empty; with a product bound the edited field is read-only exactly for
  // "N".
  QString TipoControle();
  // TITCONTEST, or "Controle" when empty or without a product.
  QString TituloControle() const;

  // A change of the product record: the text is cleared and the button,
  // label and field label follow the control type.
  void ProdutoMudou();
  // The embedded button.
  void BotaoClick();

  TfrmLista* Lista() const { return lista_; }
  TFCalendPop* Calendario() const { return calendario_; }
  TfrmPesq* Pesquisa() const { return pesquisa_; }

 private:
  QString Coluna(const char* nome) const;
  TLigacaoCampo* produto_;
  QString tipoBotao_;
  TfrmLista* lista_ = nullptr;
  TFCalendPop* calendario_ = nullptr;
  TfrmPesq* pesquisa_ = nullptr;
};

// Picks a date for the editor with the calendar pop-up "Calendário", shown
// modally. A data-aware editor's field then takes the editor's text (an
// empty text clears it), however the pop-up was closed. True when it was
// closed with OK.
bool EscolheDataCalendario(QLineEdit* editor);
