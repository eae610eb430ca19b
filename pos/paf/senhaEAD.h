#pragma once
// The passphrase that opens the application record's private signing key.
// It lives outside the database: in a file of the station that only its
// owner may read (the settings-store value "ArquivoChave" of section "PAF";
// by default "paf-chave.txt" in the program folder). Only where the
// installation asks for it (DV_PAFCHAVEBCO "S") is it read from the
// parameter ECFCHAVE, in the scrambled form the parameter keeps.
#include <QString>
#include <array>

class TDmTSI;

namespace ead {

QString ArquivoSenha();
// The scrambling numbers of the point of sale's scrambled texts (ECFCHAVE
// and the developer file): the setting DV_PAFEMBARALHA; a refusal when it
// does not hold three numbers.
std::array<int, 3> NumerosEmbaralha(TDmTSI& dm);
// Whether the passphrase is kept in ECFCHAVE (DV_PAFCHAVEBCO "S").
bool SenhaNoBanco(TDmTSI& dm);
// Whether this station has a passphrase where it keeps it (the station file
// or ECFCHAVE); whether it is readable and right is SenhaChave's to tell.
bool TemSenha(TDmTSI& dm);
// Keeps the passphrase where SenhaChave reads it: the station file, made
// readable by its owner only, or ECFCHAVE in the scrambled form.
void GuardaSenha(TDmTSI& dm, const QString& senha);
// The passphrase; "Chave de encripatação não definida" when there is none,
// and a refusal when the station file may be read by others.
QString SenhaChave(TDmTSI& dm);
// "Chave de encripatação não definida".
const QString& TextoSemSenha();

}  // namespace ead
