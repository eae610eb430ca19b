#pragma once
// The apportionment window ("Rateio de Receitas e Despesas") as earlier
// screens open it: the note header for a note, the partner card's financial
// sheet for a title or a note. The finance subsystem registers the window;
// the default has none (callers leave their entry disabled).
#include <QObject>

#include "base/servicos/RegistroServico.h"

class QWidget;

class TServicoRateio : public QObject {
 public:
  explicit TServicoRateio(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("servicoRateio")); }
  virtual bool TemJanela() const { return false; }
  // Shows the apportionment of a document modally: tipo "ESTOQ" (a note,
  // by NUNOTA), "FINAN" (a title, by NUFIN) or "Critério".
  virtual void MostraRateio(QWidget* dono, const QString& tipo, qint64 numero, bool editavel) {
    Q_UNUSED(dono); Q_UNUSED(tipo); Q_UNUSED(numero); Q_UNUSED(editavel);
  }
};
using RegistroRateio = TRegistroServico<TServicoRateio>;
