#pragma once
// The checks of Brazilian identifiers: the two check digits of a CNPJ (14
// digits) or CPF (11 digits), silent or reporting the reason, and the check
// digit of a 7-digit IBGE municipality code. This is the one check of these
// documents in the program; a caller that refuses more (texts of one
// repeated digit, say) states that as its own rule on top.
#include <QString>

// The text without any blank.
QString RemoveBrancos(const QString& texto);
// n itself up to 9, else the sum of its two digits.
int SomaDigitos(int n);
// Raises the message when porExcecao is set, else shows it in an error box
// with an OK button.
void MostraErro(const QString& mensagem, bool porExcecao);
// True when the CNPJ or CPF is right. "00000000000000" and "00000000000"
// pass. Points, slashes, hyphens and blanks are left out before counting;
// any other character makes the text fail with the digit-count reason.
// With informa the reason goes to MostraErro (raised when porExcecao).
bool ValidaCNPJCPF(const QString& texto, bool informa, bool porExcecao);
// ValidaCNPJCPF(texto, true, false).
bool ConfereCNPJCPFDocumento(const QString& texto);
// Returns when the municipality code is acceptable; raises otherwise.
void ValidaCodigoMunicipio(qint64 codigo);

// Installs the check as the program's CNPJ/CPF service (TConfereCNPJCPF).
void RegistraConfereCNPJCPF();
