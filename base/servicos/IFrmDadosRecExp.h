#pragma once
// The dialog "Dados para Recebimento": date and dock for receiving, or for
// separation, before a note goes to the WMS, with the vehicle and carrier
// when the operation asks for them. The WMS subsystem registers its
// dialog; the default answers as a cancelled dialog.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

class TfrmDadosRecExp : public QObject {
 public:
  explicit TfrmDadosRecExp(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmDadosRecExp")); }
  // Kind "R" receiving, any other separation; mostraTransporte shows (and
  // requires) the carrier; balcao offers the counter docks; the load order
  // and its company, or an order text, are shown read-only. False when
  // cancelled.
  virtual bool Exibe(const QString& tipo, bool mostraTransporte, bool todosItens, bool balcao, int codEmpOC,
                     qint64 ordemCarga, const QString& pedido) {
    Q_UNUSED(tipo); Q_UNUSED(mostraTransporte); Q_UNUSED(todosItens); Q_UNUSED(balcao);
    Q_UNUSED(codEmpOC); Q_UNUSED(ordemCarga); Q_UNUSED(pedido);
    return false;
  }
  // The warehouse module the dialog reads its docks from and checks the
  // chosen dock with (set by the module before Exibe).
  QObject* Modulo = nullptr;
  // What was chosen (0 when none).
  int CodDoca = 0;
  TDateTime Data = 0;
  int CodVeiculo = 0;
  int CodParcTransp = 0;
  bool TodosItens = true;
};
using RegistroFrmDadosRecExp = TRegistroServico<TfrmDadosRecExp>;
