#pragma once
// The dialog "Dados para Recebimento": date and dock for receiving, or for
// separation, before a note goes to the WMS. The WMS subsystem registers
// its dialog; the default answers as a cancelled dialog.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmDadosRecExp : public QObject {
 public:
  explicit TfrmDadosRecExp(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmDadosRecExp")); }
  // Kind "R" receiving or "E" separation (sepBalcao: counter separation);
  // exigeAgenda makes the dock agenda mandatory. False when cancelled.
  virtual bool Executa(const QString& tipo, bool sepBalcao, bool exigeAgenda) {
    Q_UNUSED(tipo); Q_UNUSED(sepBalcao); Q_UNUSED(exigeAgenda);
    return false;
  }
  // The vehicle and carrier chosen (0 when none).
  int CodVeiculo = 0;
  int CodParcTransp = 0;
};
using RegistroFrmDadosRecExp = TRegistroServico<TfrmDadosRecExp>;
