#pragma once
// "Notas do Parceiro": the partner's recent sales, shown to the note header
// while a sales order is being entered (EXIBPEDANT days back), through the
// partner card's notes sheet in its recent-sales mode; shown only when the
// partner has notes in that period.
#include <functional>

#include "base/servicos/IFrmFCNotaModal.h"

class TfTovOkCan;
class TfrmFCNota;

class TfrmFCNotaModalLista : public TfrmFCNotaModal {
 public:
  explicit TfrmFCNotaModalLista(QObject* dono = nullptr);
  ~TfrmFCNotaModalLista() override;

  TfTovOkCan* janela;
  TfrmFCNota* Notas;

  // Fills the sheet for a partner; the number of notes found.
  int CarregaNotas(qint64 codParc);
  // AbrirNotas: the sheet loaded, and the dialog shown when it has notes.
  void MostraNotasParceiro(qint64 codParc) override;
  // How the dialog is shown (tests answer without a person).
  static std::function<int(TfTovOkCan&)> ExecutaModal;
};

// Registers the window's factory (program start).
void RegistraFCNotaModal();
