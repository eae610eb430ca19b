#pragma once
// The kinds of a record panel's rows and the options of its pop-up menu.
#include <set>

enum TControlType { ctCalc, ctComb, ctDate, ctEdit, ctMemo, ctPesq, ctSpin, ctControle };

enum TMenuOption { moFixar, moValor, moReposicionar, moCampos, moObrigatorio };
using TMenuOptions = std::set<TMenuOption>;
