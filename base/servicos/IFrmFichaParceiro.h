#pragma once
// The partner card ("Ficha de Parceiros"): shows a partner in the open card
// window (reused while it lives) and brings it to the front. The default
// shows nothing.
#include <QObject>

class QWidget;

#include "base/servicos/RegistroServico.h"

class TfrmFichaParceiro : public QObject {
 public:
  explicit TfrmFichaParceiro(QObject* dono = nullptr) : QObject(dono) {}
  virtual void MostraParceiro(qint64 codParc) { Q_UNUSED(codParc); }
  // The sheets of the card that the service central hosts ("Financeiro",
  // "Vendas/Compras", ...): a sheet made for a partner, or none. Without
  // the partner card there is none, and the central hides their entries.
  virtual QWidget* CriaFolha(const QString& folha, QWidget* pai, qint64 codParc) {
    Q_UNUSED(folha); Q_UNUSED(pai); Q_UNUSED(codParc); return nullptr;
  }
  virtual bool TemFolhas() const { return false; }
  // Whether the card offers the named sheet (hosts leave the others off).
  virtual bool TemFolha(const QString& folha) const { Q_UNUSED(folha); return TemFolhas(); }
  // The insert and delete rights a host gives a sheet it made: those the
  // card gives it (the user's rights on the sheet for contacts and
  // telemarketing; none for the others). Without the card, none.
  virtual void DireitosFolha(const QString& folha, QWidget* feita, bool& incluir, bool& excluir) const {
    Q_UNUSED(folha); Q_UNUSED(feita); incluir = excluir = false;
  }
};
using RegistroFichaParceiro = TRegistroServico<TfrmFichaParceiro>;
