#pragma once
// The rules of single columns of the financial movement window's titles:
// the texts shown and typed for the cheque marking, the origin, the
// partner's CNPJ/CPF and the currency quotes, the S/N columns, and the
// columns an advance or loan may not have typed.
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace db {
class DataSet;
}

namespace camposMovFin {

// TIPMARCCHEQ shown: the marking's text; an empty value reads "Nominal ao
// fornecedor" for a payable and "Sem emitir cheque" otherwise; an unknown
// letter shows nothing.
QString TextoTipMarcCheq(const QString& valor, qint64 recDesp);
// The letter of a typed marking text; none for a text not in the list.
std::optional<QString> LetraTipMarcCheq(const QString& texto);
// ORIGEM shown: "Estoque", "Financeiro", "Pessoal", else as stored.
QString TextoOrigem(const QString& valor);
// CGC_CPF shown in the CPF mask for a person (TIPPESSOA "F"), else in the
// CNPJ mask; nothing for an empty value.
QString TextoCgcCpf(const QString& valor, const QString& tipPessoa);
// Only the digits of a typed CNPJ/CPF.
QString DigitosCgcCpf(const QString& texto);
// A typed quote: 0 for an empty text, else the number to 5 decimals; none
// for a text that is no number.
std::optional<double> CotacaoDigitada(const QString& texto);

// Binds the column handlers above to a title dataset (fields that are not
// there are skipped). `adiantamento` tells whether the title being edited
// is an advance or loan (DESDOBDUPL "ZZ" when the edit began): typing one of
// its guarded columns then raises "Não pode alterar <column> de
// Adiantamento/Empréstimo.".
void AplicaRegrasCampos(db::DataSet& titulo, std::function<bool()> adiantamento);

}  // namespace camposMovFin
