#pragma once
// The commercial checks of a note, as the release frame uses them before
// confirming: warning lines ("  Aviso: "), pending-release lines
// ("  Aguardando Liberação: ") and error lines ("  Erro: "). The default
// finds nothing.
#include <QObject>
#include <QStringList>

#include "base/servicos/RegistroServico.h"

class TdmAtraso : public QObject {
 public:
  explicit TdmAtraso(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmAtraso")); }
  virtual void ValidarNota(qint64 nuNota, QStringList& avisos, QStringList& pendentes, QStringList& erros) {
    Q_UNUSED(nuNota); Q_UNUSED(avisos); Q_UNUSED(pendentes); Q_UNUSED(erros);
  }
};
using RegistroDmAtraso = TRegistroServico<TdmAtraso>;
