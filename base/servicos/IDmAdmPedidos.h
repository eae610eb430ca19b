#pragma once
// Hand-over of notes to the outside warehouse system (service central).
// The central subsystem registers its module; the default sends nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TdmAdmPedidos : public QObject {
 public:
  explicit TdmAdmPedidos(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmAdmPedidos")); }
  // An entry document: modes 0 production, 2 purchase, 4 sale return, 6
  // requisition return (odd modes cancel; 4 also announces the goods of a
  // cancelled sale).
  virtual void EnviarEntradaWis(int modo, qint64 nuNota) { Q_UNUSED(modo); Q_UNUSED(nuNota); }
  // An exit order of one note (modes 2, 4, 6) or of a load order (0).
  virtual void EnviarSaidaWis(int modo, int codEmp, int ordemCarga, qint64 nuNota) {
    Q_UNUSED(modo); Q_UNUSED(codEmp); Q_UNUSED(ordemCarga); Q_UNUSED(nuNota);
  }
  // Whether the exit document of the kind is already in the outside
  // warehouse's hands (numero: the load order for kinds 0 and 1, the NUNOTA
  // otherwise).
  virtual bool JaEnviadoWis(int tipo, int codEmp, qint64 numero, bool verificar) {
    Q_UNUSED(tipo); Q_UNUSED(codEmp); Q_UNUSED(numero); Q_UNUSED(verificar);
    return false;
  }
  // Whether the entry document of the note with that situation and kind of
  // note was written.
  virtual bool EntradaJaEnviadaWis(qint64 nuNota, int situacao, const QString& tipoNota) {
    Q_UNUSED(nuNota); Q_UNUSED(situacao); Q_UNUSED(tipoNota);
    return false;
  }
  // Whether the outside warehouse released the load order for invoicing.
  // Without an outside warehouse nothing holds it.
  virtual bool LiberadoFaturamentoWis(int codEmp, qint64 ordemCarga) {
    Q_UNUSED(codEmp); Q_UNUSED(ordemCarga);
    return true;
  }
};
using RegistroDmAdmPedidos = TRegistroServico<TdmAdmPedidos>;
