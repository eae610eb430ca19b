#pragma once
// Whether the desktop's keyboard and mouse input was blocked last
// (BloqueiaEntrada of the routine library): a message box shown while it is
// frees input around itself.
bool EntradaBloqueada();
