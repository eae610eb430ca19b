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
  // GRUPOICMS of the product for the company (0 for an unknown product).
  virtual int GrupoICMSProduto(int codEmp, int codProd);
  // USOPROD of the product for the company (empty for an unknown product).
  virtual QString UsoProduto(int codEmp, int codProd);
  // GRUPOICMS of the product group for the company (0 for an unknown group).
  virtual int GrupoICMSGrupo(int codEmp, int codGrupoProd);
  // The partner's ICMS group for the company (0 when it has none).
  virtual int GrupoICMSParceiro(int codEmp, int codParc);
};
using RegistroImpostosProdutoEmpresa = TRegistroServico<TdmImpostosProdutoEmpresa>;

// The shared module (the default until the note entry registers its own).
inline TdmImpostosProdutoEmpresa& ImpostosProdutoEmpresa() { return RegistroImpostosProdutoEmpresa::Instancia(); }
