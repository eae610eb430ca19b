/*
 * Gives two in-memory datasets their columns and opens them, so that a test can hand them to the
 * dialog without a database. The item set is left empty for the dialog to fill, while the other
 * gets one posted row whose TIPMOV is fixed at "V" and whose USARPRECOCUSTO is the caller's
 * choice.
 */
#pragma once
// The datasets the items-per-location dialog receives from the item tab:
// the item dataset it appends to and the note's operation type.
#include "platform/db/MemoryTable.h"

namespace itens_local {

inline void PreparaItensETop(db::MemoryTable& itens, db::MemoryTable& top, const QString& usarPrecoCusto) {
  itens.FieldDefs = {{QStringLiteral("CODPROD"), db::FieldType::Integer, 0, false},
                     {QStringLiteral("CODLOCALORIG"), db::FieldType::Integer, 0, false},
                     {QStringLiteral("CONTROLE"), db::FieldType::String, 20, false},
                     {QStringLiteral("QTDNEG"), db::FieldType::Float, 0, false},
                     {QStringLiteral("VLRUNIT"), db::FieldType::Float, 0, false},
                     {QStringLiteral("VLRTOT"), db::FieldType::Float, 0, false},
                     {QStringLiteral("CODEXEC"), db::FieldType::Integer, 0, false}};
  itens.Open();
  top.FieldDefs = {{QStringLiteral("TIPMOV"), db::FieldType::String, 1, false},
                   {QStringLiteral("USARPRECOCUSTO"), db::FieldType::String, 1, false}};
  top.Open();
  // Append starts a row that counts as stored once Post has run, so both fields are filled in
  // between.
  top.Append();
  top.FieldByName(QStringLiteral("TIPMOV")).SetAsString(QStringLiteral("V"));
  top.FieldByName(QStringLiteral("USARPRECOCUSTO")).SetAsString(usarPrecoCusto);
  top.Post();
}

}  // namespace itens_local
