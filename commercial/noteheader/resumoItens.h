#pragma once
// The header window's commands on the note's items: the item tabs read
// again or repriced, the header's discount or interest spread over the
// items, the order multiplied, the items' weights of a note priced per sack
// and the items of an optical prescription. The window holds one and its
// commands call it.
#include <QString>
#include <QtGlobal>

class TfrmResumo;

class TResumoItens {
 public:
  explicit TResumoItens(TfrmResumo& janela) : j_(janela) {}

  // Every item tab reads its items again.
  void Atualiza();
  // The raw materials, products and services priced again; with items, the
  // accessory ICMS and the totals follow and the header is stored.
  void Reprecifica();
  // The header's "% Desconto" spread over the items. modo 0: every item up
  // to 100; 1: up to each product's maximum, not on promotion; 2: every item
  // up to the maximum outside promotions and 100.
  void DistribuiPercentual(int modo);
  // The header's discount (and an indemnity not spread yet) spread by value
  // as discount or interest, by the settings.
  void DistribuiValor();
  // "Multiplicar...": copies of the order (one per further site of the
  // project), or its quantities times the factor with SALVAMULTIP.
  void Multiplica();
  // The note's quantities times the factor, over the base quantity
  // (QTDFORMULA), in one transaction; with VALESTMULT each item's stock is
  // checked first.
  void MultiplicaQuantidades(qint64 nuNota, int fator);
  // Item weights of a note priced per sack (VLRSACADOLAR).
  void AtualizaPeso();
  // The lens result of the optical prescription turned into items of the
  // products tab: the lenses, their services linked to them, the customer's
  // own frame.
  void AdicionaReceita();

 private:
  void MultiplicaComValidacaoEstoque(qint64 nuNota, int fator);
  void AdicionaServicosReceita(const QString& olhos);
  void LigaServicosReceita();
  // The sequence of the note's item of that product and batch not yet
  // linked (other than `excluir` when not 0), or 0.
  qint64 SequenciaItemReceita(qint64 nuNota, qint64 codProd, const QString& controle, qint64 excluir);
  void GravaLigacaoReceita(qint64 nuNota, qint64 seqServico, const QString& statusNota, qint64 seqLente);

  TfrmResumo& j_;
};
