#pragma once
// Copies of one user's settings (the source) to another (the target): each
// copy replaces the target's rows of its kind by copies of the source's,
// inside a transaction of its own that commits at the end and is rolled
// back on any error. The source's rows are never changed.
//
// A copy never gives more than the operator (the logged user) may give:
// access rights keep only the flags the operator holds himself on each
// entry, and report access rows come only for reports on which the operator
// holds the security right. User 0 copies everything.
#include <QString>

class TDmTSI;

namespace copiausuarios {

// Personal report definitions (TSIIMP rows "______" + code in four digits,
// with new report codes), parameters other than the four personal keys (not
// from user 0) and form settings (not those whose FORM begins with "!").
void CopiaPersonalizacoes(TDmTSI& dm, int origem, int destino);
// TSIPER rows of the user.
void CopiaAcessos(TDmTSI& dm, int origem, int destino);
// TSIACI rows of the user.
void CopiaAcessosRelatorios(TDmTSI& dm, int origem, int destino);
// TGFREP rows of the user (TIPREST "U").
void CopiaRestricoesTop(TDmTSI& dm, int origem, int destino);
// TGFSEU product-to-service pairs of the user.
void CopiaServicosWeb(TDmTSI& dm, int origem, int destino);

// The operator's effective TIPOACESSO of a permission code: his own row, else
// his group's; 0 without rows. 77 for user 0.
int TipoAcessoOperador(TDmTSI& dm, const QString& permissao);
// The flags of both TIPOACESSO values that are on in each (digit by digit).
int IntersecaoTipoAcesso(int a, int b);

}  // namespace copiausuarios
