#pragma once
// The per-company product, product-group and partner ICMS data: with the
// setting EMPPRODIMPOST on, a company's own row in TGFPEM (product), TGFGEM
// (product group) or TGFPAEM (partner) answers; otherwise, or without such a
// row, the product module answers from the product and the group (0 for the
// partner). One instance serves the application (RegistraImpostosProdutoEmpresa
// installs it as the service of base/servicos/IDmImpostosProdutoEmpresa.h).
#include <memory>

#include "base/servicos/IDmImpostosProdutoEmpresa.h"

class TDmTSI;
namespace db {
class Query;
}

class TdmImpostosProdutoEmpresaEmp : public TdmImpostosProdutoEmpresa {
 public:
  explicit TdmImpostosProdutoEmpresaEmp(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmImpostosProdutoEmpresaEmp() override;

  int GrupoICMSProduto(int codEmp, int codProd) override;
  QString TemICMSProduto(int codEmp, int codProd) override;
  QString TipoSubstProduto(int codEmp, int codProd) override;
  QString UsoProduto(int codEmp, int codProd) override;
  int GrupoICMSGrupo(int codEmp, int codGrupoProd) override;
  int GrupoICMSParceiro(int codEmp, int codParc) override;

  // The state read at creation: the overrides switch and whether any group
  // override exists.
  bool UsaImpostosEmpresa() const { return usaEmpresa_; }
  bool TemGruposEmpresa() const { return temGrupos_; }

  // The override queries (CODIGO, CODEMP), kept open while the key holds.
  db::Query* queProdutoEmpresa = nullptr;
  db::Query* queGrupoEmpresa = nullptr;
  db::Query* queParceiroEmpresa = nullptr;

 private:
  bool Localiza(db::Query& q, int codEmp, int codigo);
  TDmTSI& dm_;
  bool usaEmpresa_ = false;
  bool temGrupos_ = false;
};

// Installs the module as the shared per-company tax data service (program
// start).
void RegistraImpostosProdutoEmpresa();
