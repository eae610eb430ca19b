#pragma once
// Run-time services of the central data module: the idle close (the timer
// is the module's TimerFinalizaApp), the Windows version name and the folder
// for work files.
#include <QString>

class TDmTSI;

namespace tsi {

class TExecucao {
 public:
  explicit TExecucao(TDmTSI& dm);

  // Restarts the idle timer on every keyboard or mouse input of the program.
  void InstalaFiltroOcioso();
  // The idle timer ran out: the closing window counts down; unless the user
  // keeps the program running, open work is undone, the close is logged
  // (TSILOG) and the program ends.
  void TimerFinalizaAppIdle();
  QString VersaoWindows();
  // PATHTEMP when it names a folder, else the program folder (told once).
  QString DiretorioTemporario();

 private:
  TDmTSI& dm_;
};

}  // namespace tsi
