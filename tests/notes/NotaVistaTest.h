#pragma once
// The note's header row and its TOP as a caller of the confirmation's rules
// shows them: the row opened live (so that a test can leave an edit
// pending on it) and the TOP's fields read from the version the note names.
#include <QChar>
#include <memory>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/notes/regrasConfirmacao.h"

inline regrasConfirmacao::TNotaVista NotaVistaDoBanco(TDmTSI& dm, std::unique_ptr<TTovQuery>& cab, qint64 nuNota,
                                                      QChar letra = QChar()) {
  cab = std::make_unique<TTovQuery>(nullptr, &dm.dba);
  cab->SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = %1").arg(nuNota)};
  cab->RequestLive = true;
  cab->Open();
  TDmTSI* base = &dm;
  return regrasConfirmacao::TNotaVista(
      *cab,
      [base, nuNota](const QString& campo) {
        return base->dba
            .SelectValue(QStringLiteral("SELECT TPO.%1 FROM TGFTOP TPO JOIN TGFCAB CAB ON CAB.CODTIPOPER ="
                                        " TPO.CODTIPOPER AND CAB.DHTIPOPER = TPO.DHALTER WHERE CAB.NUNOTA = %2")
                             .arg(campo)
                             .arg(nuNota))
            .toString();
      },
      letra);
}
