#pragma once
// The electronic freight bill's text file: the helpers of its fields.
#include <QString>
#include <QStringList>

#include "platform/num/Decimal.h"

namespace ctrc {

// The value in the number format, every "," turned into "." (whatever the
// machine's decimal separator).
QString FormataValorCTRC(const QString& formato, const num::Decimal& valor);
// A text field: "|", CR and LF become blanks, so that no record shifts.
QString CampoCTRC(const QString& texto);
// One record: its name, then each field followed by "|".
QString RegistroCTRC(const QString& nome, const QStringList& campos);
// A state registration without blanks, "-", "(", ")" and "."; a telephone
// without blanks, "-", "(" and ")"; a street number without "/", "0" when
// empty.
QString InscricaoCTRC(const QString& ie);
QString TelefoneCTRC(const QString& fone);
QString NumeroEnderecoCTRC(const QString& numero);
// A CNPJ (person type "J") in 14 digits, a CPF in 11: zeros on the left,
// cut to that length.
QString DocumentoCTRC(const QString& documento, bool juridica);
// The access key's digits: 44 of them with the right check digit.
bool ChaveCTeValida(const QString& chave);
// The send and return file names of a key: "ENV_<key>.txt" and
// "retsai_cte<key>.txt", made from the key's digits only.
QString NomeEnvioCTRC(const QString& chave);
QString NomeRetornoCTRC(const QString& chave);

}  // namespace ctrc
