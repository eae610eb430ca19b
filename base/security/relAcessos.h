#pragma once
// The listing "Permissões de Acessos" of the rights of groups or users, as
// lines of text: for each group (or user) the rights tree is loaded and
// every entry is printed with six cells in the order INC, ALT, EXC, CONS,
// PROP, ESP: " - " not foreseen, " o " granted, " x " denied (blank for a
// branch). The tree is the one the logged user may grant.
#include <QString>
#include <QStringList>

class TModeloMenu;

struct TOpcoesRelAcessos {
  int Grupo = 0;
  int Usuario = 0;            // 0: a listing of groups
  QString Opcao;              // only the entries of this text (with their path), no page per holder
  bool SomenteAutorizados = false;
  bool Todos = false;         // every group (or user); else only the given one
};

// A line holding only this marks a page break.
extern const QString QuebraPaginaAcessos;  // "\f"

// The lines of the listing: title, legend, then per holder that has lines
// its code and name, the heading and its entries.
QStringList LinhasRelAcessos(const TOpcoesRelAcessos& opcoes, const TModeloMenu* modelo = nullptr);
