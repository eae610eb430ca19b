#pragma once
// The load-order module's freight checks as the note header uses them. The
// storage and freight subsystem registers its module; the default answers
// from the stored rows: freight titles of the note (TGFFRE) and the load
// order's freight flag (TGFORD.FRETECALC).
#include <QObject>

#include "base/DmTSI.h"
#include "base/servicos/RegistroServico.h"
#include "platform/Exception.h"

class TdmOrdemCarga : public QObject {
 public:
  explicit TdmOrdemCarga(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmOrdemCarga")); }
  // Refuses when freight titles were generated for the note.
  virtual void ValidaFreteGerado(qint64 nuNota) {
    if (DmTSI().dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE NUNOTA = :NUNOTA"),
                                {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
            .toLongLong() > 0)
      throw Exception(
          QStringLiteral("Frete não pode ser alterado, pois já foi gerado financeiro do frete desta nota/pedido."));
  }
  // Refuses when the company's load order has its freight calculated,
  // unless the user may recalculate freight (access letter U).
  virtual void ValidaFreteNaoCalculado(int codEmp, qint64 ordemCarga) {
    if (ordemCarga == 0 || DmTSI().RecalculaFrete) return;
    if (DmTSI().dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFORD WHERE CODEMP = :CODEMP AND ORDEMCARGA = "
                                               ":ORDEMCARGA AND FRETECALC = 'S'"),
                                {{QStringLiteral("CODEMP"), db::BoundValue{codEmp}},
                                 {QStringLiteral("ORDEMCARGA"), db::BoundValue{ordemCarga}}})
            .toLongLong() > 0)
      throw Exception(QStringLiteral("Frete já foi calculado para esta ordem de carga."));
  }
  // True when the company's load order has its freight finished and
  // apportioned (FRETECALC "S").
  virtual bool FreteRateado(int codEmp, qint64 ordemCarga) {
    return DmTSI().dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFORD WHERE CODEMP = :CODEMP AND ORDEMCARGA ="
                                                  " :ORDEMCARGA AND FRETECALC = 'S'"),
                                   {{QStringLiteral("CODEMP"), db::BoundValue{codEmp}},
                                    {QStringLiteral("ORDEMCARGA"), db::BoundValue{ordemCarga}}})
               .toLongLong() > 0;
  }
  // Computes the note's freight (modo 1: the vehicle's formula; 3: the load
  // order's manual value apportioned by weight) and spreads it over the
  // note and, with a load order, over the order's notes. Default: nothing
  // computed.
  virtual void CalculaFreteNota(qint64 nuNota, qint64 ordemCarga, int modo) {
    Q_UNUSED(nuNota); Q_UNUSED(ordemCarga); Q_UNUSED(modo);
  }
};
using RegistroDmOrdemCarga = TRegistroServico<TdmOrdemCarga>;
