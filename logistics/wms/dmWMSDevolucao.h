#pragma once
// The goods of a cancelled note that the warehouse already separated go
// back to storage; the executed items of a started task likewise, with the
// items in execution reversed; the checkout's surplus to the divergence
// address.
#include "logistics/wms/parteWMS.h"

class TDevolucaoWMS : public TParteWMS {
 public:
  explicit TDevolucaoWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  // A cancelled note's goods already separated go back to storage through
  // a new storage task (returned); the executed items of a started task
  // likewise, the items in execution reversed.
  qint64 DevolveSeparadosArmazenagem(qint64 nuNota, qint64 nuSeparacao);
  qint64 DevolveExecutadosArmazenagem(qint64 nuTarefa, qint64 nuNota, qint64 nuSeparacao);
  int OrigemDevolucao(qint64 nuSeparacao);
  // The storage task of a return waits for the separation task's items
  // still bringing its goods to where it takes them from.
  void PassaDependenciasSeparacao(qint64 nuTarefaSeparacao, qint64 nuTarefaArmazenagem);
  void MarcaNotaCancelada(qint64 nuSeparacao, qint64 nuTarefa, qint64 nuNota);
  void CancelaReabastecimentosDependentes(qint64 nuTarefa, int sequencia);
  // The checkout's stock beyond what the separation still needs moved to
  // the company's divergence address.
  void TransfereDivergenciaCheckout(qint64 nuSeparacao, int checkout);

 private:
  qint64 GravaTarefaArmazenagem();
};
