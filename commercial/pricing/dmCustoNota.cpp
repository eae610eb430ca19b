/*
 * Sends six cost members through one local helper that raises Exception, so they share a single
 * message and leave their arguments untouched.
 */
#include "commercial/pricing/dmCusto.h"

#include "platform/Exception.h"

namespace {
// Being noreturn, it lets BaseSTCusto, which must yield a double, end without a return statement.
[[noreturn]] void FaltaCustoNota() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
}  // namespace

void TdmCusto::CalculaCustoNota(int, QString&) { FaltaCustoNota(); }
void TdmCusto::AtualizaCustoItens(int, bool) { FaltaCustoNota(); }
double TdmCusto::BaseSTCusto(int, int, double, const QString&, int, int) { FaltaCustoNota(); }
void TdmCusto::AplicaCustosST() { FaltaCustoNota(); }
void TdmCusto::CancelaCustosST() { FaltaCustoNota(); }
void TdmCusto::ExcluiCustosST(int, int) { FaltaCustoNota(); }
