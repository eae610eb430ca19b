#pragma once
// What the storage and weighing modules share about the notes they
// generate (the notes themselves are created by the note engine,
// commercial/notes/criaNota.h): an insert of their own rows, the latest
// active version of an operation type and the stock effect of an operation
// type on an item.
#include <QMap>
#include <QString>
#include <QVariantMap>

#include "base/conversoes.h"

namespace notas_geradas {

// INSERT of the columns given.
void Insere(db::Connection& c, const QString& tabela, const QMap<QString, db::BoundValue>& colunas);

// The latest version of an operation type (TGFTOP row with CODTIPOPER,
// DHALTER, TIPMOV, ATUALEST, ATUALESTMP, ATUALFIN, TIPATUALFIN, PENDENTE,
// ATIVO, ATUALLIVFIS, ATUALLIVISS, CODMODDOC); empty when the code has none
// or, with `ativa`, when that version is not active.
QVariantMap VersaoTOP(db::Connection& c, qint64 codTipOper, bool ativa);
// The version in force at a moment (the latest DHALTER not after it).
QVariantMap VersaoTOPEm(db::Connection& c, qint64 codTipOper, const QVariant& momento);

// The stock sign and reservation of an item under the operation type's
// ATUALEST: "B" -1, "R" 1 reserved, "E" 1, anything else 0.
struct TEfeitoEstoque {
  int Sinal = 0;
  QString Reserva = QStringLiteral("N");
};
TEfeitoEstoque EfeitoEstoque(const QString& atualEst);

}  // namespace notas_geradas
