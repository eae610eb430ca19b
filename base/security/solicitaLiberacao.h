#pragma once
// The release request as data modules file it: the request dialog, kept out
// of their headers (they include no widgets).
#include <QString>

#include "platform/num/Decimal.h"

// Files one request through the release-request dialog: TITULO replaces the
// dialog's caption when given; TRAVAVALORATUAL greys the current value so
// that the requester cannot change it.
void SolicitaLiberacaoPorDialogo(qint64 NUCHAVE, int EVENTO, const QString& TABELA, num::Decimal VLRATUAL,
                                 num::Decimal VLRLIMITE, num::Decimal VLRTOTAL, int SEQUENCIA, const QString& OBSERVACAO,
                                 const QString& titulo = QString(), bool travaValorAtual = false);
