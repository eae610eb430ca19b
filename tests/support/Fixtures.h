#pragma once
// Where the tests find their fixture files and the workstation program:
// beside the test programs, found at run time (not a path compiled into
// every test, which would make each clone of the project compile its tests
// anew).
#include <QString>

namespace dvtest {

// The folder tests/fixtures of the source tree.
QString PastaFixtures();
// The workstation program (dv_estacao), built beside the test programs.
QString ProgramaEstacao();

}  // namespace dvtest
