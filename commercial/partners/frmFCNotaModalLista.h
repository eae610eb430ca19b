#pragma once
// The partner's notes window of the partner card: the notes (TGFCAB) of one
// partner, newest first, in a modal window shown only when there are any.
#include "base/servicos/frmFCNotaModal.h"

class QDialog;
class QTableView;
namespace db {
class GridModel;
class Query;
}  // namespace db

class TfrmFCNotaModalLista : public TfrmFCNotaModal {
 public:
  explicit TfrmFCNotaModalLista(QObject* dono = nullptr);
  ~TfrmFCNotaModalLista() override;

  QDialog* janela;
  db::Query* qryNotas;
  db::GridModel* modelo;
  QTableView* grdNotas;

  // Fills the list for a partner; the number of notes found.
  int CarregaNotas(qint64 codParc);
  void MostraNotasParceiro(qint64 codParc) override;
};

// Registers the window's factory (program start).
void RegistraFCNotaModal();
