#pragma once
// Whether a liberator may release a value: his limit for the event (his own
// or of a user he substitutes today, or a group limit of his group or of a
// substituted user's group; the greatest applies), per event, per month or
// as a percentage of the document's total.
#include <QString>

#include "base/security/regrasLiberador.h"
#include "platform/os/DateTime.h"

class TDmTSI;

struct TLimiteLiberador {
  bool Existe = false;
  QString TipoEvento;  // "V" value, "P" percentage
  QString TipoLimite;  // "E" per event, "M" monthly
  double Limite = 0;
};
TLimiteLiberador LimiteDoLiberador(TDmTSI& dm, int codUsu, int codGrupo, int evento, TDateTime hoje);
// The same, with the limit rows read locked until the transaction ends: two
// decisions against one monthly limit are then taken one after the other,
// and the second sees what the first released.
TLimiteLiberador TravaLimiteDoLiberador(TDmTSI& dm, int codUsu, int codGrupo, int evento, TDateTime hoje);

// The values of the request being decided.
struct TValoresLiberacao {
  double Liberado = 0;   // L, the value released
  double Limitante = 0;  // V, VLRLIMITE
  double Total = 0;      // T, VLRTOTAL
  double PercLimite = 0;
};
// `limite` receives the limit that applied (its sign chooses the message).
bool DentroDoLimite(TDmTSI& dm, int codUsu, int codGrupo, const TChaveLiberacao& chave, const TValoresLiberacao& v,
                    TDateTime hoje, double* limite = nullptr);
