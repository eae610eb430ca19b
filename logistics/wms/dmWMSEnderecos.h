#pragma once
// Storage addresses: the candidate addresses for a product in the order
// the rules give, the single-address rules of a typed destination, the
// free and physical capacity of an address and the unit it takes, and the
// stock a planning run has promised to addresses so far (in memory, per
// address and product and per unit).
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "logistics/wms/parteWMS.h"

class TEnderecosWMS : public TParteWMS {
 public:
  explicit TEnderecosWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  QList<TEnderecoCandidato> EnderecosPermitidos(const TPedidoCandidatos& p);
  bool ProdutoPossuiEnderecoExclusivo(int codProd);
  // The single-address checks of a typed destination, in their order;
  // each raises its refusal.
  void ValidaEnderecoDestino(const TItemTarefa& item, int codEnd);
  QString ValidaRaizEmpresa(int codEnd, int codEmp);
  QString ValidaEmpresaEndereco(int codEnd, int codEmp);
  QString ValidaPaleteEndereco(int codEnd, qint64 idPalete);
  QString ValidaProdutoEndereco(int codEnd, int codProd);
  QString ValidaControleEndereco(int codEnd, int codProd, const QString& controle);
  QString ValidaUnidadeEndereco(int codEnd, int codProd, const QString& codVol);
  QString ValidaLocalEndereco(int codEnd, int codLocal);
  QString ValidaDataRecEndereco(int codEnd, int codProd, TDateTime dtRec);
  // Free capacity of the address for the product in `codVol`; nullopt
  // when the address has no limits. `unidArmaz` cuts it to whole units of
  // that unit first.
  std::optional<num::Decimal> CapacidadeLivre(int codEnd, int codProd, const QString& codVol,
                                              const QString& unidArmaz = QString(), qint64 idPalete = 0);
  // The planned stock of the run.
  void LimpaEstoquePlanejado();
  void AdicionaEstoquePlanejado(const QString& tipo, int codEnd, int codProd, const QString& controle,
                                const QString& codVol, num::Decimal qtd, TDateTime dtRec);
  void RemoveEstoquePlanejado(const QString& tipo, int codEnd, int codProd, const QString& controle,
                              const QString& codVol, num::Decimal qtd);
  num::Decimal SaidasPlanejadas(int codEnd, int codProd);
  num::Decimal EntradasPlanejadas(int codEnd, int codProd);
  const QHash<QString, TEstoquePlanejado>& EstoquePlanejado() const { return estPlan_; }
  const QHash<QString, TEstoquePlanejadoUnidade>& EstoquePlanejadoUnidade() const { return estPlanVol_; }
  // The planned exits of the product at the address in one unit.
  num::Decimal SaidasPlanejadasUnidade(int codEnd, int codProd, const QString& codVol) const {
    return estPlanVol_.value(ChaveEstPlanVol(codEnd, codProd, codVol)).SaidasPend;
  }
  // The keys of the planned stock: "address|product" and
  // "address|product|unit".
  QString ChaveEstPlan(int codEnd, int codProd) const;
  QString ChaveEstPlanVol(int codEnd, int codProd, const QString& codVol) const;

  // How many units of `codVol` the address holds by its volume and weight.
  num::Decimal CapacidadeFisica(int codEnd, int codProd, const QString& codVol);
  // The unit and quantity an address takes (its stored or expected unit
  // when `usaUnidadeEndereco`).
  QPair<QString, num::Decimal> UnidadeDestinoEndereco(int codEnd, int codProd, num::Decimal qtd,
                                                      bool usaUnidadeEndereco, const QString& codVol);

 private:
  QHash<QString, TEstoquePlanejado> estPlan_;
  QHash<QString, TEstoquePlanejadoUnidade> estPlanVol_;
};
