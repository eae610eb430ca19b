#pragma once
// The freight of a load against every carrier's freight table whose rules
// cover the route between the company and a partner: per table and event
// the first matching rule (highest VALOR, then the most specific criteria),
// the events calculated by their formulas, and the tables worth more than
// zero with at least one obligatory event, with their carriers.
#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "platform/num/Decimal.h"

class TDmTSI;
class TdmOrdemCargaFrete;
namespace db {
class MemoryTable;
}

struct TTabelaSimulada {
  qint64 NuCfr = 0;
  QString Descricao, Observacao;
  num::Decimal Valor;
  QList<QPair<qint64, QString>> Transportadoras;  // CODPARC, NOMEPARC
  std::shared_ptr<db::MemoryTable> Eventos;       // the table's calculated events
};

class TSimulacaoFrete {
 public:
  explicit TSimulacaoFrete(TDmTSI& dm);
  ~TSimulacaoFrete();
  // parceiroOrigem: the partner is the route's origin (else its destination).
  QList<TTabelaSimulada> Calcula(int codEmp, qint64 codParc, num::Decimal vlrNota, double peso, double m3,
                                 bool parceiroOrigem);
  // The partner's usual carrier (TGFCPL.CODPARCTRANSP).
  qint64 TransportadoraDoParceiro(qint64 codParc);

 private:
  TDmTSI& dm_;
  std::unique_ptr<TdmOrdemCargaFrete> proprio_;
};
