#pragma once
// The cash register's opening at login: the point of sale registers it;
// the login runs it for the logged user when the rights table holds the
// opening's general row (CODGRUPO 0, CODUSU 0, PERMISSAO 405850). False
// keeps the login open without logging in.
#include <functional>

inline std::function<bool(int codUsu)>& AberturaCaixaLogin() {
  static std::function<bool(int)> abertura;
  return abertura;
}
