#pragma once
// The warehouse stock rows (TGWEST) and the services on them: relative
// changes of stock and pending quantities (the terminals write them too),
// unit conversions of an address's stock, pallets, the check of the
// pending quantities against the open tasks, and the company's special
// addresses.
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
  bool ExistePaleteEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                           int codEnd);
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
  // With WMSVALENTSAIPEN, refuses when the pending entries or exits of
  // the stock rows no longer match the open task items.
  void ValidaPendentesEstoque();
};
