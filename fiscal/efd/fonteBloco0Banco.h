#pragma once
// Block 0's data read from the database: the company and its accountant,
// partners with their change history, units, products, operation types,
// observations, accounts and cost centres.
#include <functional>

#include "fiscal/efd/bloco0.h"

namespace db {
class Connection;
}

namespace efd {

class FonteBloco0Banco : public FonteBloco0 {
 public:
  // `aliquota`: the ICMS rate of a sale to a final consumer inside the
  // company's state, for items without a rate of their own.
  FonteBloco0Banco(db::Connection& c, int codemp, std::function<num::Decimal(const ProdutoEFD&)> aliquota = {});

  std::optional<EmpresaEFD> Empresa() override;
  std::optional<ContadorEFD> Contador() override;
  std::optional<ParceiroEFD> Parceiro(qint64 codparc) override;
  QVector<AlteracaoEFD> AlteracoesParceiro(qint64 codparc, const QDate& ini, const QDate& fim) override;
  std::optional<CidadeEFD> Cidade(qint64 codcid) override;
  std::optional<QString> Endereco(qint64 codend) override;
  std::optional<QString> Bairro(qint64 codbai) override;
  std::optional<QString> Unidade(const QString& codvol) override;
  std::optional<ProdutoEFD> Produto(qint64 codprod) override;
  std::optional<DescricaoAnteriorEFD> DescricaoAnterior(qint64 codprod, const QDate& ini, const QDate& fim) override;
  num::Decimal AliquotaConsumidor(const ProdutoEFD& produto) override;
  std::optional<QPair<QString, QString>> Natureza(qint64 codtipoper, const QDate& dia) override;
  std::optional<QString> Observacao(qint64 codigo) override;
  QVector<ContaEFD> Conta(qint64 codctactb, const QDate& ini, const QDate& fim) override;
  std::optional<QPair<QString, QDate>> CentroCusto(qint64 codcencus, const QDate& ini, const QDate& fim) override;
  // Read only where the fixed-asset tables and the location view exist.
  std::optional<BemEFD> Bem(qint64 codprod, const QString& codbem, const QDate& fim) override;

  // The display mask and width of service-list codes (COD_LST shows the
  // code through it); empty: the plain number.
  QString MascaraListaServico;
  int LarguraListaServico = 0;

 private:
  // The latest logged change of a field before an instant.
  std::optional<QPair<QDateTime, QString>> AlteracaoAnterior(const QString& tabela, const QString& chave,
                                                             const QString& campo, const QDateTime& antes);
  // The latest change of a field within the period (whole days).
  std::optional<QPair<QDateTime, QString>> UltimaAlteracao(const QString& tabela, const QString& chave,
                                                           const QString& campo, const QDate& ini, const QDate& fim);

  db::Connection& c_;
  int codemp_;
  std::function<num::Decimal(const ProdutoEFD&)> aliquota_;
};

}  // namespace efd
