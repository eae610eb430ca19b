#pragma once
// The discount formula of a limit row (TGACLI.FORMULADESC) evaluated for one
// result of an analysis report: the report functions' evaluator with the
// variables RESULTADO, PESOBRUTO, PESOLIQ and TARA and four datasets the
// formula may name (queTGACLT the standard, queTGACLI the limit row with the
// characteristic's name as NOMECLASS, queTGACLC the characteristic,
// queDescontar with TOTAL, the discounts of the report's other results).
// Made for one calculation and freed after it.
#include <QObject>
#include <QString>
#include <QVariant>

#include "platform/expr/Avaliador.h"

class TDmTSI;
namespace db {
class Query;
}

class TdmArmAval : public QObject {
 public:
  explicit TdmArmAval(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmArmAval() override;

  db::Query *queTGACLT = nullptr, *queTGACLI = nullptr, *queTGACLC = nullptr, *queDescontar = nullptr;

  // The evaluator's datasets: the four above, in that order.
  void RegistraDatasets();
  // RESULTADO, PESOBRUTO, PESOLIQ and TARA, each 0.
  void IniciaVariaveis();
  // Integers stay integers, floating values become decimals, a text a text.
  void DefineVariavel(const QString& nome, const QVariant& valor);
  // Opens the standard, the characteristic, the limit row and the other
  // results' discounts; any of the first three missing gives 0.
  double CalculaFormulaDesconto(qint64 nuCll, int codClt, int codClc, const QString& formula);
  // Upper-cased, "&" and line breaks removed (texts in quotes included):
  // the value as a number. An evaluator error, a text that is no number or
  // a logical value raises "Erro na avaliação da fórmula:" with the formula
  // and the reason.
  double AvaliaFormula(const QString& formula);

 private:
  TDmTSI& dm_;
  expr::Ambiente ambiente_;
  expr::Avaliador avaliador_;
};
