#pragma once
// State registration (inscrição estadual) check. The rules per state live in
// an outside library with one entry point, "ConsisteInscricaoEstadual"
// (number, state letters, both zero-terminated; answers 0 valid, 1 invalid,
// anything else a bad call). The library is loaded only from an absolute
// path the installation configures; without one it counts as absent.
#include <QByteArray>
#include <QString>
#include <functional>

// The entry point's shape, for a library or anything standing in for it.
using TConsisteIE = std::function<int(const QByteArray& numero, const QByteArray& uf)>;

// Absolute path of the library file (a relative path is refused as absent).
void DefineBibliotecaIE(const QString& caminhoAbsoluto);
// Puts a check in the library's place (an empty one restores the library).
void DefineConsisteIE(TConsisteIE consiste);

// True when the number is valid for the state, or no state is given.
bool ConsisteIE(const QString& numero, const QString& uf, bool mostraErros, int& erros);
// Always true; refuses by raising (check mode 1) or by a message.
bool ValidaInscricaoEstadual(const QString& numero, const QString& uf, const QString& tipPessoa, int modo,
                             bool mostraErros, bool checa, const QString& classificIcms);
