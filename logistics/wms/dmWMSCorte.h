#pragma once
// Cuts of what the stock cannot serve: the quantity to cut is spread over a
// product's order lines by the policy TIPOCORTEWMS names, each cut written
// and reported; the shortage report and question of a send.
#include <QList>
#include <QString>

#include "logistics/wms/parteWMS.h"

class TCorteWMS : public TParteWMS {
 public:
  // Registers the cut queries among the module's SQL texts.
  explicit TCorteWMS(TdmWMSArmazem& w);
  // The policies TIPOCORTEWMS may name: "Menor Qtde", "Maior Qtde",
  // "Proporcionalizado"; and the order of the lines each takes.
  static bool TipoCorteValido(const QString& tipo);
  static QString OrdemCorte(const QString& tipo);
  QList<TLinhaCorte> AbrePedidosCorte(const QList<qint64>& notas, int codProd);
  QList<TLinhaCorte> AbrePedidosCorteSeparacao(qint64 nuSeparacao, int codProd);
  // x raised to the first multiple of the product's minimum grouping.
  num::Decimal ArredondaAgrupMin(int codProd, bool agrupMin, num::Decimal x);
  int DecimaisLinhaCorte(const TLinhaCorte& linha);
  // Spreads x over the lines by the policy (separation 0: none).
  void DistribuiCorte(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x);
  void CorteSequencial(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x);
  void CorteProporcional(const QList<TLinhaCorte>& linhas, qint64 nuSeparacao, num::Decimal x);
  void GravaCorte(qint64 nuNota, int sequencia, qint64 nuSeparacao, int codProd, num::Decimal q);
  const QString& RelatorioCorte() const { return relatorioCorte_; }
  // The products of the list whose free stock at the expedition addresses
  // is below what the orders still want; the report and the cut question
  // of a send; the quantity the stock cannot cover; the automatic cut.
  QList<TFaltaEstoque> AbreFaltasEstoque(const QList<qint64>& notas, bool balcao);
  void ValidaEstoqueEnvio(const QList<qint64>& notas, bool balcao);
  num::Decimal QuantidadeCorte(int codEmp, int codEndWMS, bool agrupMin, num::Decimal qtd, const QString& controle,
                               int codProd);
  void CortaFaltasEstoque(const QList<qint64>& notas, bool balcao);
  void LimpaRelatorioCorte() { relatorioCorte_.clear(); }

 private:
  QString relatorioCorte_;
};
