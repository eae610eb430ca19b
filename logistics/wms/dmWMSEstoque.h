#pragma once
// The warehouse stock rows (TGWEST) and the services on them: relative
// changes of stock and pending quantities (the terminals write them too),
// unit conversions of an address's stock, pallets, the transfer executed at
// once, manual items, and the company's special addresses.
#include <QString>

#include "logistics/wms/parteWMS.h"

class TEstoqueWMS : public TParteWMS {
 public:
  explicit TEstoqueWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  bool ExisteEstoqueWMS(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                        int codEnd);
  void InsereEstoqueWMS(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                        int codEnd, TDateTime dtRec = 0);
  void SomaEstoque(int codEmp, int codLocal, num::Decimal qtd, const QString& codVol, const QString& controle,
                   int codProd, int codEnd);
  void SomaEntradaPendente(int codEmp, int codLocal, num::Decimal qtdPadrao, num::Decimal qtd, const QString& codVol,
                           const QString& controle, int codProd, int codEnd);
  void SomaSaidaPendente(int codEmp, int codLocal, num::Decimal qtdPadrao, num::Decimal qtd, const QString& codVol,
                         const QString& controle, int codProd, int codEnd);
  void ReservaEntradaPendente(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                              int codEnd, num::Decimal qtd);
  void ReservaSaidaPendente(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                            int codEnd, num::Decimal qtd);
  void ReservaEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd, int codEnd,
                      num::Decimal qtd);
  num::Decimal EstoqueEnderecoUnidade(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                      int codProd, int codEnd);
  void ConverteUnidadeEstoque(int codEmp, int codLocal, num::Decimal qtd, const QString& unidadeDestino,
                              const QString& unidadeOrigem, const QString& controle, int codEnd, int codProd);
  bool ExisteOutraUnidadeEndereco(int codEnd, int codProd, const QString& codVol);
  // The unit of the product's stock at the address with the lowest factor
  // (the largest unit); empty when there is none.
  QString UnidadeEstoqueEndereco(int codEmp, int codLocal, const QString& controle, int codEnd, int codProd);
  // The stock of a unit at the address moved into the standard unit.
  void ConverteEstoqueParaPadrao(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codEnd,
                                 int codProd);
  void GravaTransferenciaRecebimento(qint64 nuRecebimento, qint64 nuTransferencia);
  void ExecutaItensManuais(qint64 nuTarefa, int sequencia);
  // One transfer task executed at once (divergent goods moved to their
  // address): the task, its transfer record and item, the stock moved, the
  // task finished. Returns the task.
  qint64 TransfereImediato(int codEmp, int codProd, num::Decimal qtdDest, num::Decimal qtdOrig, const QString& controle,
                           const QString& volDest, const QString& volOrig, int destino, int origem);
  // Deletes a task item; an item on a pallet takes its pallet row along.
  void ExcluiItemTarefa(qint64 nuTarefa, int sequencia);
  bool ExistePaleteEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                           int codEnd);
  num::Decimal QtdePalete(int codProd, const QString& codVol);
  int EnderecoAvaria(int codEmp);
  int EnderecoPerda(int codEmp);
  int EnderecoDivergencia(int codEmp);
  int EnderecoSobra(int codEmp);
  // The stock row's columns changed by relative amounts (the row made
  // first when missing).
  void AtualizaEstoqueRelativo(const QString& colunas, int codEmp, int codLocal, const QString& codVol,
                               const QString& controle, int codProd, int codEnd, num::Decimal qtd,
                               num::Decimal qtdPadrao);
  void GaranteEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                      int codEnd);
};
