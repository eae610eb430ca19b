#pragma once
// The product tax data per company as the taxes of notes read it: whether a
// product has ICMS and its tax-substitution kind, for a company. The note
// entry registers its module at program start (with the per-company rows
// when that setting is on); until it does, the default answers from the
// product's own TEMICMS and TIPSUBST (TGFPRO), empty for an unknown product.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TdmImpostosProdutoEmpresa : public QObject {
 public:
  explicit TdmImpostosProdutoEmpresa(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("ImpostosProdutoEmpresa"));
  }
  // TEMICMS ("S"/"N") of the product for the company.
  virtual QString TemICMSProduto(int codEmp, int codProd);
  // TIPSUBST of the product for the company.
  virtual QString TipoSubstProduto(int codEmp, int codProd);
};
using RegistroImpostosProdutoEmpresa = TRegistroServico<TdmImpostosProdutoEmpresa>;

// The shared module (the default until the note entry registers its own).
inline TdmImpostosProdutoEmpresa& ImpostosProdutoEmpresa() { return RegistroImpostosProdutoEmpresa::Instancia(); }
