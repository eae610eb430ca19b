#pragma once
// The supplier evaluation of a note ("Avaliação de Fornecedores"), opened by
// the note header and the item tab through the window registry: the
// purchasing subsystem registers its dialog under its class name; without
// it nothing opens.
#include <QString>

class QWidget;

// The questions of record kind "C" (the note's header) or "I" (the item
// `sequencia` of the note), shown modal over `dono`.
void AbreAvaliacaoFornecedores(QWidget* dono, const QString& tipoRegistro, qint64 nuNota, int sequencia, int codProd,
                               int codParc);
