#pragma once
// What the storage and weighing modules share to make the notes they
// generate: a copy of a model (or origin) row with some columns replaced,
// the latest active version of an operation type, the stock effect of an
// operation type on an item, and the finishing of a generated note by the
// note engine inside the caller's transaction.
#include <QMap>
#include <QString>
#include <QVariantMap>

#include "base/conversoes.h"

class TDmTSI;

namespace notas_geradas {

// INSERT INTO tabela SELECT ... FROM tabela WHERE <onde> (its parameters in
// `chave`): every column as it is, but those of `novos`, bound. The table
// is named by the code, never by input.
int CopiaLinhas(db::Connection& c, const QString& tabela, const QString& onde, const conv::Binds& chave,
                const QMap<QString, db::BoundValue>& novos);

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

// Recomputes the note and, with `titulos`, makes its titles (the TOP's
// ATUALFIN, provisional when TIPATUALFIN is "P"), then confirms it: all in
// the caller's transaction, the engine's own commit off for the call.
void FinalizaNota(qint64 nuNota, const QVariantMap& top, bool titulos);

// The next NUNOTA from the numbering counters (raises when there is none).
qint64 NovoNuNota(TDmTSI& dm);

}  // namespace notas_geradas
