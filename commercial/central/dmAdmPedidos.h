#pragma once
// The exchange with the outside warehouse system WIS through its interface
// tables (schema WIS), behind the TdmAdmPedidos service: exit orders (load
// orders, purchase returns, transfers, requisitions) and entry documents
// (production, purchases, sale and requisition returns), their
// cancellations, and the release of a load order for invoicing.
#include <QList>
#include <QString>

#include "base/servicos/IDmAdmPedidos.h"

class TDmTSI;

class TdmAdmPedidosCentral : public TdmAdmPedidos {
 public:
  explicit TdmAdmPedidosCentral(TDmTSI& dm, QObject* dono = nullptr);

  bool JaEnviadoWis(int tipo, int codEmp, qint64 numero, bool verificar) override;
  void EnviarSaidaWis(int tipo, int codEmp, int ordemCarga, qint64 nuNota) override;
  bool LiberadoFaturamentoWis(int codEmp, qint64 ordemCarga) override;
  void EnviarEntradaWis(int tipo, qint64 nuNota) override;
  bool EntradaJaEnviadaWis(qint64 nuNota, int situacao, const QString& tipoNota) override;

  bool EmpresaUsaWis(int codEmp) const { return empresas_.contains(codEmp); }
  // The interface company of a company: its CODEMPOC, else itself.
  int DefineEmpresaWis(int codEmp);
  // Whether the note (nuNota not 0), or the load order's notes of the
  // company's companies, have a TOP outside the sample list that updates
  // stock; and whether they have a WIS product.
  bool TemTOPAtualizaEstoque(int codEmp, qint64 ordemCarga, qint64 nuNota);
  bool TemProdutoWis(int codEmp, qint64 ordemCarga, qint64 nuNota);
  // The origin number: the company in three digits and the document's
  // number ("Empresa %d não pode ser enviada ao WIS." above 999).
  static QString OrigemWis(int codEmp, qint64 numero);

  struct TTipoSaida {
    const char* descricao;
    const char* tpPedido;
    int situacao;
    int cliente;  // 0 the DV_ client, 1 CODPARCTRF, 2 CODPARCREQ
  };
  struct TTipoEntrada {
    const char* descricao;
    const char* tpNota;
    int situacao;
  };
  static const TTipoSaida& DefineTipoSaidaWis(int tipo);
  static const TTipoEntrada& DefineTipoEntradaWis(int tipo);

 private:
  int Cliente(const TTipoSaida& t) const;
  QString ListaAmostra() const;
  TDmTSI& dm_;
  QList<int> empresas_, amostras_;
  int codParcTrf_ = 0, codParcReq_ = 0, clienteWis_ = 3665;
};

void RegistraDmAdmPedidos();
