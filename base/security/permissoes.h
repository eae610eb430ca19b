#pragma once
// The logged user's rights list, made from the rights rows (TSIPER): each
// menu entry has a permission code (its menu tag); the entries that open a
// screen name the screen's form class. Subsystems register their entries;
// the service centrals' entries are known from the start.
#include <QString>
#include <QStringList>

class TDmTSI;

// Registers the form class a permission code opens (several codes may open
// one class: the rights of all of them add up).
void RegistraPermissaoForm(int permissao, const QString& classe);

// The six flags (INSERIR, ALTERAR, EXCLUIR, CONSULTAR, PROPRIEDADES,
// ESPECIAIS) of a stored TIPOACESSO: two digits, three flags each.
QString FlagsDoTipoAcesso(int tipoAcesso);

// Lines "CLASSE=flags" (class in upper case) for every registered entry the
// user or his group has a row for; the user's own row wins over the group's.
QStringList MontaListaAcessos(TDmTSI& dm, int codUsu, int codGrupo);
