#pragma once
// Every module of the program registered at start: the services a later
// module offers to an earlier one, the screens of the class registry and
// their entries in the menu model, the report functions. The program calls it
// once, after creating the central data module; the tests' walk through the
// screens calls it too, so that it sees what a person sees.
class TDmTSI;

void RegistraModulos(TDmTSI& dm);
