#pragma once
// The two small variants of the financial movement window that the note
// header opens: the note's other-expense titles (DESDOBDUPL "K") and its
// freight title (DESDOBDUPL "F"). Each is shown in a dialog with the button
// "C&onfirma", which posts a pending edit and closes with OK. Inside the
// header's transaction their writes run in a savepoint; they never commit
// the header's work.
#include "base/servicos/ExibeFreteNota.h"
#include "finance/titles/frmMovFinFilho.h"

class QDialog;

class TfrmMovFinOutros : public TfrmMovFinFilho {
  Q_OBJECT
 public:
  explicit TfrmMovFinOutros(QWidget* parent = nullptr);
  qint64 NuNota = 0;
  // Opens the note's titles; a new one when there is none.
  void Prepara(int codEmp, qint64 codParcTransp, double valor, qint64 nuNota);
  // Prepara, then the dialog; its modal result.
  int Executa(int codEmp, qint64 codParcTransp, double valor, qint64 nuNota);
  void btnConfirmaClick();
  QDialog* Dialogo = nullptr;
  bool PodeExcluirDaNota() const override;
  void PadroesVariante() override;
  void AntesDaGravacao() override;
};

class TfrmMovFinFrete : public TfrmMovFinFilho {
  Q_OBJECT
 public:
  explicit TfrmMovFinFrete(QWidget* parent = nullptr);
  qint64 NuNota = 0;
  void Prepara(const TExibeFreteNota::TFrete& frete);
  int Executa(const TExibeFreteNota::TFrete& frete);
  void btnConfirmaClick();
  QDialog* Dialogo = nullptr;
  bool PodeExcluirDaNota() const override;
  void PadroesVariante() override;
};
