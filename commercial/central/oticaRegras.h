#pragma once
// The rules of an optical prescription that need no dialog: the
// transposition of a positive cylindrical, the computed lens base, the lens
// diameter from the frame measures, the addition consistency, the eyes that
// received a base, the lens group names, and the search of the first base
// of a brand's limits (TOTBAS) at or above the computed one.
#include <QString>
#include <optional>

#include "platform/num/Decimal.h"

namespace db {
class Connection;
}

namespace otica {

using Valor = std::optional<num::Decimal>;  // an empty column is no value

// One eye at one distance.
struct TGrau {
  Valor Esferico, Cilindrico, Eixo;
};

// A group with spherical, cylindrical and axis filled and a cylindrical
// above 0 is written with the negative cylindrical: spherical + cylindrical,
// the cylindrical negated, the axis turned by 90 degrees. Anything else
// comes back as it was (a transposed group is never transposed again).
TGrau Transpoe(const TGrau& g);

// The base computed from a spherical (or the cylindrical without one):
// Arredonda(x / 2 + k, 2), k 3.5 for a spherical from 1 to 4 or from -2 to
// -1 (inclusive), else 5.
num::Decimal BaseCalculada(const Valor& esferico, const Valor& cilindrico);

// The lens diameter: the typed one, or DIAGMAIOR + (ARO + PONTE - ODDNP -
// OEDNP) + the safety margin, empty columns counting 0.
num::Decimal Diametro(const Valor& diametro, const Valor& aro, const Valor& ponte, const Valor& dnpOD,
                      const Valor& dnpOE, const Valor& diagMaior, const Valor& margem);

// The name of a lens group letter, as the messages show it.
QString NomeGrupoLente(const QString& grupo);

// True when the eye's addition agrees with its sphericals for the group.
bool AdicaoConsistente(const QString& grupo, const Valor& esfLonge, const Valor& esfPerto, const Valor& adicao);
// The refusal of an inconsistent addition ("Direito" or "Esquerdo").
QString MensagemAdicao(const QString& grupo, const QString& olho);

// "A" both eyes, "D" the right eye only, "E" the left eye only; a save where
// neither eye received a base is refused with the base message.
QString Olhos(bool baseOD, bool baseOE);
inline const char* const kMensagemBase = "Informe a Base ou Corrija as informações do receituário.";

// The first base of the brand's lens limits at or above `base` (ordered by
// BASE), within the cylindrical and spherical ranges unless the base was
// typed by hand; empty when there is none.
struct TBaseEncontrada {
  qint64 CodLimite = 0, CodProd = 0;
  num::Decimal Base;
};
std::optional<TBaseEncontrada> ProcuraBase(db::Connection& c, const QString& marca, num::Decimal base,
                                           const Valor& esferico, const Valor& cilindrico, bool manual);

// The suffix of an eye's columns ("OD" for 'D', "OE" for 'E') and the
// column of its lens brand (MARCA, OEMARCA).
QString SufixoOlho(QChar olho);
QString ColunaMarca(QChar olho);

}  // namespace otica
