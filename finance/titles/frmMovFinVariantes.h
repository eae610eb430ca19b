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

// The payable title of a carrier's freight bill over several notes, typed
// inside the bill's window ("Movimentação Financeira - Frete"): its post
// checks and numbers the title but keeps it; the bill writes it with the
// notes' links in one transaction (Grava) and, after its commit, runs the
// title's withholdings (AposGravar).
class TfrmMovFinFreteMultiplo : public TfrmMovFinFilho {
  Q_OBJECT
 public:
  explicit TfrmMovFinFreteMultiplo(QWidget* parent = nullptr);
  // The title nuFin opened for editing, or, for 0, a new expense title of the
  // carrier: NUMNOTA the bill's number, ORIGEM "E", IRFRETIDO "S".
  void AbreTitulo(qint64 nuFin, int codEmp, qint64 numCF, qint64 codParcTransp);
  // Posts the title being typed; refused with the window's own rules.
  void Aceita();
  bool Pendente() const { return pendente_; }
  // Writes the accepted title; inside the caller's transaction.
  void Grava();
  // The withholdings of the written title, each in its own transaction.
  void AposGravar();
  void GravaTitulo() override;
  void dsetSingleAfterPost() override;
  void PadroesVariante() override;

 private:
  bool pendente_ = false, novo_ = false;
  QVariantMap espelho_;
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
