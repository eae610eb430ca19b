#include "commercial/notes/ports/bensNota.h"

#include "commercial/notes/dmNumeracao.h"

void TPortaBensNota::AtualizaCompraBens(TdmNumeracaoMotor& motor, qint64 nuNota, qint64 numNota, bool compra,
                                        TDateTime data) {
  motor.AtualizaCompraBens(nuNota, numNota, compra, data);
}

void TPortaBensNota::BaixaBens(TdmNumeracaoMotor& motor, qint64 nuNota) { motor.BaixaBens(nuNota); }
