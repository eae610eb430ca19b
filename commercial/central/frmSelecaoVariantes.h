#pragma once
// The variants of the selection hub that the central hosts for particular
// entries: requisitions, requisition orders and their returns, models,
// transfers and returns. Each runs the hub's creation and then its own
// changes: the Tag sent with its messages, the caption, column captions and
// visibility, filter controls and the invoicing button.
#include "commercial/central/frmSelecao.h"

class TfrmSelReq : public TfrmSelecao {
  Q_OBJECT
 public:
  TfrmSelReq(QWidget* dono, QChar letra, QScrollArea* host = nullptr);
  void FormCreate();
};

class TfrmSelPedReq : public TfrmSelReq {
  Q_OBJECT
 public:
  TfrmSelPedReq(QWidget* dono, QChar letra, QScrollArea* host = nullptr);
  void FormCreate();
  QAction *popEntregar = nullptr, *popMarcaComoNaoPendente = nullptr, *popFatEmEstoqueDeixandoPendente = nullptr;
  // The hub's pop-up rules plus its own items.
  void popItemPopup();
  void popMarcaComoNaoPendenteClick();
  // "Entregar pelo Estoque deixando pendente...": the delivery date, then
  // the marked requisition orders delivered from stock in the billing
  // module's stock and leave-pending modes (off again whatever happens).
  void popFatEmEstoqueDeixandoPendenteClick();
};

class TfrmSelDevReq : public TfrmSelReq {
  Q_OBJECT
 public:
  TfrmSelDevReq(QWidget* dono, QChar letra, QScrollArea* host = nullptr);
  void FormCreate();
};

class TfrmSelMod : public TfrmSelecao {
  Q_OBJECT
 public:
  TfrmSelMod(QWidget* dono, QChar letra, QScrollArea* host = nullptr);
  void FormCreate();
};

class TfrmSelTra : public TfrmSelecao {
  Q_OBJECT
 public:
  TfrmSelTra(QWidget* dono, QChar letra, QScrollArea* host = nullptr);
  void FormCreate();
};

class TfrmSelDev : public TfrmSelecao {
  Q_OBJECT
 public:
  TfrmSelDev(QWidget* dono, QChar letra, QScrollArea* host = nullptr);
  void FormCreate();
};
