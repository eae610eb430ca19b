#pragma once
// The logged user's rights list, made from the rights rows (TSIPER): each
// menu entry has a permission code (its menu tag); the entries that open a
// screen name the screen's form class in the menu model (modeloMenu.h),
// where every subsystem registers its screens. Several codes may open one
// class: the rights of all of them add up.
#include <QString>
#include <QStringList>

class TDmTSI;
class TModeloMenu;

// The six flags (INSERIR, ALTERAR, EXCLUIR, CONSULTAR, PROPRIEDADES,
// ESPECIAIS) of a stored TIPOACESSO: two digits, three flags each.
QString FlagsDoTipoAcesso(int tipoAcesso);
// The stored TIPOACESSO of six flags ("111111" is 77, "100100" is 11).
int TipoAcessoDosFlags(const QString& flags);

// Lines "CLASSE=flags" (class in upper case) for every registered entry the
// user or his group has a row for; the user's own row wins over the group's.
// The classes come from the program's menu model, or from the one given.
QStringList MontaListaAcessos(TDmTSI& dm, int codUsu, int codGrupo);
QStringList MontaListaAcessos(TDmTSI& dm, int codUsu, int codGrupo, const TModeloMenu& modelo);
