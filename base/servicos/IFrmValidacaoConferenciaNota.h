#pragma once
// The validation of a purchase's blind check against its items before the
// confirmation ("Validação da Conferência Cega de Nota Fiscal"). The central
// subsystem registers its window; the default finds no divergences.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmValidacaoConferenciaNota : public QObject {
 public:
  explicit TfrmValidacaoConferenciaNota(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmValidacaoConferenciaNota"));
  }
  // True when the note's blind check agrees with its items; otherwise the
  // reasons are in Motivos.
  virtual bool ValidaNota(qint64 nuNota) { Q_UNUSED(nuNota); return true; }
  // Whether the validation asks for the return note and the purchase order
  // of the differences.
  virtual bool GeraDevolucaoPedido() { return false; }
  QString Motivos;

  // The steps the confirmation runs on a note whose TOP asks for a blind
  // check: whether a check exists (false with the message when not), whether
  // the last check differs from the items, and, inside the caller's
  // transaction when it does, the conferred quantities, the return note of
  // the shortages and the purchase order of the excesses (their NUNOTA, 0
  // when none). The default has no check to compare and writes nothing.
  virtual bool ValidaConferencia(qint64 nuNota, QString& mensagem) {
    Q_UNUSED(nuNota); mensagem.clear(); return true;
  }
  virtual bool TemDivergencia() { return false; }
  virtual void MarcaConferidoTotal() {}
  virtual void MarcaConferidoParcial() {}
  virtual qint64 GeraNotaDevolucao() { return 0; }
  virtual qint64 GeraPedidoCompra() { return 0; }
};
using RegistroFrmValidacaoConferenciaNota = TRegistroServico<TfrmValidacaoConferenciaNota>;
