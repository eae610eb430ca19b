#pragma once
// Early settlement of a group of payables (the group's members in TGFABF):
// the pieces the automatic write-off uses (frmBaixaAutMotor.h holds the run
// itself) and the receipt it offers after a run.
#include <QString>
#include <QStringList>

#include "platform/num/Decimal.h"

namespace antecipacao {

// The text padded on the left with `com` up to `largura` characters.
QString PreencheEsquerda(const QString& texto, int largura, QChar com);
// The receipt's three amount lines, each 45 characters: "Valor", "Desconto"
// and "Total" (value less discount).
QStringList LinhasValores(num::Decimal valor, num::Decimal desconto);

}  // namespace antecipacao
