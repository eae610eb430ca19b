#pragma once
// The authentication of a paper document after a write-off: the user's
// counter, the bytes each printed line goes out as, the value as the lines
// show it and the authenticated title types. The dialog that prints the
// lines is the window of frmAutentica.h, reached through DefineJanela.
#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/num/Decimal.h"

class TDmTSI;

namespace autentica {
// The user's authentication counter raised by one and read back in one
// step under the row's lock (two workstations never get the same number);
// refused with "Parâmetro "AUTENTICA" não foi encontrado para o usuário N"
// when the user has no row. Runs in the caller's transaction, or in one of
// its own.
qint64 ProximaAutenticacao(TDmTSI& dm, int codUsu);
// The bytes of one printed text: ESC SI, the text (one byte per character,
// no code-page conversion), ESC "~0" when it ends the authentication,
// ESC DC2, CR LF.
QByteArray Bytes(const QString& texto, bool fim);
// The value as the lines show it: "#,##0.00" padded with blanks on the
// left to 10 characters, a longer text cut to its first 10.
QString TextoValor(num::Decimal valor);
// Whether a title type is among the authenticated ones of TIPTITAUTENTIC
// (codes separated by ",", compared as numbers).
bool TipoTituloAutenticado(const QString& lista, int codTipTit);
// What follows a committed write-off when authentication is on (the finance
// module names the authentication user): the counter raised, the dialog
// shown for the title, the bank movements and the value; then, for a title
// of an authenticated type, the notice that the fiscal printer is not used.
// Answers the number printed (0 when authentication is off).
qint64 AutenticaBaixa(TDmTSI& dm, qint64 nuFin, const QString& listaNuBco, num::Decimal valor);

// The authentication dialog of a write-off (frmAutentica.h registers it at
// program start, autentica::RegistraJanela): shown for the title with the
// counter just raised. With none registered, AutenticaBaixa only raises the
// counter.
using TJanela = std::function<void(TDmTSI& dm, qint64 nuFin, qint64 contador, const QString& listaNuBco,
                                   num::Decimal valor)>;
void DefineJanela(TJanela janela);
}  // namespace autentica
