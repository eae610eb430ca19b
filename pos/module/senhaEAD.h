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
// and the developer file): DV_PAFEMBARALHA, else the program's own.
std::array<int, 3> NumerosEmbaralha(TDmTSI& dm);
// The passphrase; "Chave de encripatação não definida" when there is none,
// and a refusal when the station file may be read by others.
QString SenhaChave(TDmTSI& dm);

}  // namespace ead
