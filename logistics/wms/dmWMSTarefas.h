#pragma once
// Tasks and the task items the planners build in memory: items merged or
// kept apart, ordered, their dependencies, the vertical-movement route,
// their writing into tasks with the pending stock each books, the manual
// items executed, the transfer executed at once and a deleted item.
#include <QList>
#include <QString>
#include <vector>

#include "logistics/wms/parteWMS.h"

class TTarefasWMS : public TParteWMS {
 public:
  explicit TTarefasWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  void AbreTarefas();
  qint64 CriaTarefa(int codTarefa, int codEmpOC, qint64 ordemCarga);
  int AdicionaItemTarefa(const TItemTarefa& item);
  // Adds the item on a line of its own (never grouped with another), so
  // that a dependency can make it alone wait for a movement.
  int AdicionaItemSemAgrupar(const TItemTarefa& item);
  void OrdenaItensTarefa(int tipo, bool doUm);
  void AdicionaDependencia(qint64 nuTarefaDep, int seqDep, num::Decimal qtdDep, int sequencia, qint64 nuTarefa);
  void AjustaDependencias(qint64 nuTarefa);
  void GravaDependencias();
  bool GravaItemTarefa(qint64 nuTarefa, int sequencia, bool manual, const TItemTarefa& item);
  // Writes the list into nuTarefa (or into new tasks for provisional
  // numbers) and books the pending stock of each item.
  void GravaItensTarefa(qint64 nuTarefa, bool converteUnidade, int codEmpOC, qint64 ordemCarga);
  qint64 GeraTarefaTransferencia();
  std::vector<TItemTarefa>& ItensTarefa() { return itens_; }
  const std::vector<TDependenciaTarefa>& Dependencias() const { return deps_; }
  // Changes the destination of a planned item after the single-address
  // checks; the planned entry moves with it. A non-numeric text is refused.
  void AlteraDestinoItem(TItemTarefa& item, const QString& destinoDigitado);
  void AlteraOrigemItem(TItemTarefa& item, int novaOrigem);
  // The vertical-movement address for a move to or from `codEnd`: its
  // preferred one, or, when that holds stock or is used by the run, the
  // first free one under its parent.
  int EnderecoMovVertical(int proposto, int codEnd, const QString& enderecoItem);
  bool ProibeAgrupar = false;
  // Empties the planned list and its dependencies (a planner's run ends).
  void LimpaItens() {
    itens_.clear();
    deps_.clear();
  }
  void LimpaDependencias() { deps_.clear(); }

  void ExecutaItensManuais(qint64 nuTarefa, int sequencia);
  // One transfer task executed at once (divergent goods moved to their
  // address): the task, its transfer record and item, the stock moved, the
  // task finished. Returns the task.
  qint64 TransfereImediato(int codEmp, int codProd, num::Decimal qtdDest, num::Decimal qtdOrig, const QString& controle,
                           const QString& volDest, const QString& volOrig, int destino, int origem);
  // Deletes a task item; an item on a pallet takes its pallet row along.
  void ExcluiItemTarefa(qint64 nuTarefa, int sequencia);

 private:
  std::vector<TItemTarefa> itens_;
  std::vector<TDependenciaTarefa> deps_;
  int seqItens_ = 0;
  int seqQuebra_ = 0;
  QList<qint64> tarefasCriadas_;
  bool emRotaVertical_ = false;
  int AdicionaItemSimples(TItemTarefa item, int sequenciaDada);
};
