#pragma once
// The notice of the write-off windows about a validation routine named in
// STPVALIDARBX (write-offs are not validated by it), and the window of days
// around the server date in which a user may post a write-off.
#include <QObject>

#include "platform/os/DateTime.h"

class TDmTSI;

class TdmValidacaoProcedure : public QObject {
  Q_OBJECT
 public:
  // Reports the notice through the application's error handler when
  // STPVALIDARBX is filled; the module is created either way.
  explicit TdmValidacaoProcedure(TDmTSI& dm, QObject* dono = nullptr);
  static QString MsgProcedureInformada();
};

// Whether the whole-day part of `data` lies from diasAntes days before to
// diasDepois days after the server date, both ends included.
bool DataDentroJanela(int diasAntes, int diasDepois, TDateTime data);
bool DataDentroJanela(TDmTSI& dm, int diasAntes, int diasDepois, TDateTime data);
