#pragma once
// The windows of the central data module: fills its hooks with the
// program's own message boxes (through the dialog seam) and forms, and
// registers the windows the engines reach through base's services (the
// release request, the search window, the message closed by F12). Called by
// the program's entry right after the module is created, and by tests that
// want the real windows.
class TDmTSI;

void RegistraJanelasDmTSI(TDmTSI& dm);
