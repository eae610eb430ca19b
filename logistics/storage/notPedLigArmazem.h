#pragma once
// The notes and orders a storage note is linked with through its item
// links: the documents it came from (origins), the note itself and the
// documents generated from it, each once, with its signed quantity (the
// items' stock effect). EXIBENFPEDLIG chooses what is listed: 0 origins and
// generated documents, 1 origins only, 2 generated only, any other value
// the note alone.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include "platform/num/Decimal.h"

class TDmTSI;

struct NotaLigadaArmazem {
  QDateTime dtNeg;
  qint64 codTipOper = 0;
  QString descrOper, tipMov;
  qint64 nuNota = 0, numNota = 0;
  num::Decimal quantidade;
  int ordem = 1;  // -1 origin, 1 the note, 1001 generated
};

// The TOP lists that name the incoming notes of storage.
struct TopsArmazem {
  QSet<qint64> transporte, romaneio, impurezas;
};

namespace notPedLigArmazem {
// The codes of a TOP list ("10,21"), whole numbers only.
QSet<qint64> Codigos(const QString& lista);
// TOPSNFTRANSP, TOPROMANEIO and TOPIMPUREZAE; their refusals raise.
TopsArmazem LeTops(TDmTSI& dm);
// The movement type's text; an "N" note is named by the list its TOP is in.
QString TextoTipMov(const QString& tipMov, qint64 codTipOper, const TopsArmazem& tops);
// The list, origins first, then the note, then the generated documents.
QList<NotaLigadaArmazem> NotasLigadas(TDmTSI& dm, qint64 nuNota);
}  // namespace notPedLigArmazem
