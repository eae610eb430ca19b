#pragma once
// The business functions of report expressions: bank-account balances,
// accounting balances with a running total, the last value and the price of
// a product, stock balance and movement, a quantity in two units, the weight
// to discount of a lab result, a course value per nature, a note's tax,
// progressive discounts, the orders behind a note and the keys of a credit
// analysis. They go into the evaluator's registry (group "Outra") when the
// report functions' module (TdmTqrEval) is created; their queries belong to
// that module. Argument errors answer error results; missing rows of
// PesoDescontar, Preco's unreadable date, a failed credit formula and
// database failures raise.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/expr/Avaliador.h"
#include "platform/os/DateTime.h"

class TdmTqrEval;

void RegistraFuncoesNegocio();

// ---- what the report engine gives ------------------------------------------------

// The bank-account list of the report being run (one account code per
// line), read while `dono` lives; Saldo answers 0 while there is none.
void DefineContasBancarias(const QObject* dono, std::function<QStringList()> contas);
// To be called at each preparation of a report: Saldo and SaldoBco forget
// the account of their last computation, so the first call of the new run
// is always computed.
void PreparaFuncoesNegocio();

// ---- state shared by the functions for the program's run -------------------------

struct TEstadoFuncoesNegocio {
  qint64 AcumuladoCta = 0;         // running accounting total (four implied decimals)
  TDateTime DataSaldoLembrada = 0; // pre-fills the stock-balance date dialog
  TDateTime IniMovLembrado = 0, FimMovLembrado = 0;  // pre-fill the period dialog
  int UltimaContaSaldo = 0, UltimaContaSaldoBco = 0;
};
TEstadoFuncoesNegocio& EstadoFuncoesNegocio();

// The state of a credit analysis that Cred and ValorNatureza read. A credit
// analysis run sets it; no operation of this program starts one, so Cred
// answers its "não foi inicializado" error and ValorNatureza reads course 0.
struct TAnaliseCredito {
  bool Ativa = false;
  TDateTime Data = 0;
  int NuCurso = 0;
  int CodCred = 0;  // credit configuration
  int CodParc = 0;
  // The analysis's formula evaluator (a plain evaluator when not given).
  std::function<expr::Resultado(const QString& formula)> Avalia;
};
TAnaliseCredito& AnaliseCredito();

// ---- operations on the module's datasets -------------------------------------------

namespace negocio {
// Sum of VLRLANC x RECDESP of the account's bank movements from the reference
// date up to the whole day `data` (currency, four implied decimals).
qint64 MovimentoRealPeriodo(TdmTqrEval& dm, int conta, TDateTime data, TDateTime referencia);
// The same over reconciled movements, by reconciliation moment.
qint64 MovimentoConciliadoPeriodo(TdmTqrEval& dm, int conta, TDateTime data, TDateTime referencia);
// The unit value of the product's latest negotiation date (currency): of the
// operation types in `tops` (comma-separated codes) when given, else of the
// movement type and, when not 0, of the operation type. 0 when there is no
// row or its quantities add up to 0.
qint64 UltimoValor(TdmTqrEval& dm, int codProd, int codTipOper, const QString& tops, const QString& tipMov);
// DESCONTAR of the first row of the table whose value obtained is at least
// `valor`; raises when there is none.
double PesoDescontar(TdmTqrEval& dm, int codTab, double valor);
// Progressive discounts of a note (0 for a note of 0 or less); sequencia or
// codTipDesc 0 mean all items or all kinds (value and base).
double DescontoProgressivoValor(TdmTqrEval& dm, qint64 nuNota, int sequencia, int codTipDesc);
double DescontoProgressivoPercentual(TdmTqrEval& dm, qint64 nuNota, int sequencia, int codTipDesc);
double DescontoProgressivoBase(TdmTqrEval& dm, qint64 nuNota, int sequencia, int codTipDesc);
// The value of a credit key for the analysis's configuration and partner.
expr::Resultado ValorChaveCredito(TdmTqrEval& dm, const QString& chave);
// The formula (trimmed, upper case, without "&") through the analysis's
// evaluator; raises "ERRO NA RESOLUÇÃO DA FÓRMULA: ..." on an error answer.
double ResolveFormula(const QString& formula);
}  // namespace negocio
