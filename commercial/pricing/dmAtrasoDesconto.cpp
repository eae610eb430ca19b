/*
 * Holds the discount and formula members of TdmAtrasoComercial. Each one raises Exception as its
 * only action, so the lists, totals and flags passed by reference keep the values the caller gave
 * them, and the members with a return type deliver none. A caller that catches the exception must
 * not read an empty error list as a passed check, because no rule has been evaluated.
 */
#include "commercial/pricing/dmAtrasoComercial.h"

#include "platform/Exception.h"

void TdmAtrasoComercial::ValidaDescontosNota(QStringList& avisos, QStringList& erros, QStringList& pendentes) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::ValidarDesconto(qint64 nuNota, QStringList& erros, QStringList& pendentes, QStringList& avisos, qint64& somaDescMax, qint64& descTotal, qint64& somaBruto, bool& excluiEv25, bool& excluiEv2, bool& excluiEv1) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::DescontoItem(bool abatimentoICMS, qint64& descMax, qint64& desconto, qint64& bruto, qint64& abatimento) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
double TdmAtrasoComercial::PercDescMaxItem() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TdmAtrasoComercial::ClassificacaoICMS() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TdmAtrasoComercial::DescontoQuantidadeNota() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::ValidaFormulaItens(QStringList& avisos, QStringList& erros, QStringList& pendentes) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
