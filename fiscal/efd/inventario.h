#pragma once
// Blocks H and 1 of the digital fiscal book file: the inventory on the
// chosen date (H005 with its items H010), and the other information: which
// block-1 records the file has (1010), export declarations with their
// documents (1100, 1105, 1110), the control of accumulated ICMS credits
// (1200, 1210) and card totals per card administrator (1600).
#include <QDate>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "fiscal/efd/escritorEFD.h"
#include "platform/num/Decimal.h"

namespace db {
class Connection;
}

namespace efd {

class InventarioEFD {
 public:
  // `efdh010`: the setting that says which of the product's accounts is
  // each item's COD_CTA ("CONTAPRODUTO1" to "CONTAPRODUTO4"; any other
  // value is itself the account of every item).
  InventarioEFD(db::Connection& c, EscritorEFD& w, int codemp, const QDate& inicio, const QDate& fim,
                const QDate& inventario, const QString& ufEmpresa, const QString& efdh010);

  void GeraBlocoH();
  void GeraBloco1();

  void AbreRegH010();
  void GeraRegistroH010();
  num::Decimal TotalInventario() const { return totalInventario_; }
  QString ContaContabil(qint64 codctactb);
  void AbreReg1200();
  void AbreReg1600();
  void GravaRegistro1010();
  void GravaRegistro1100();
  void GravaRegistro1200();
  void GeraRegistro1600();

  // Hooks into the document rules and the chosen cost (defaults stand alone).
  std::function<QString(qint64 codprod)> CodigoItem;
  std::function<QString(qint64 codmoddoc)> CodigoModelo;
  std::function<QString(const QString& origem, const QString& empparc, qint64 codparc)> CodigoParticipante;
  // The cost of a counted row of H010 (product, partner, ownership): its
  // quantities at each location and control times their cost. The default
  // reads the cost kind and the cost keys of `Custo`.
  std::function<num::Decimal(const QVariantMap& contagem)> CustoContagem;
  // The window's cost kind (0 average with ICMS, 1 average without ICMS,
  // 2 management, 3 replacement) and whether costs are kept per company,
  // control and location (CUSTOPOREMP, CUSTOPORCONT, CUSTOPORLOC).
  struct OpcoesCusto {
    int tipo = 0;
    bool porEmpresa = false, porControle = false, porLocal = false;
  } Custo;

 private:
  void DefineTabelas();
  QList<QVariantMap> Exportacoes();
  num::Decimal CustoDaContagem(const QVariantMap& contagem) const;

  db::Connection& c_;
  EscritorEFD& w_;
  int codemp_;
  QDate inicio_, fim_, inventario_;
  QString ufEmpresa_, efdh010_;
  QList<QVariantMap> h010_, reg1200_, reg1600_;
  num::Decimal totalInventario_;
  // The window's cache of account texts (kept for the run).
  QHash<qint64, QString> contas_;
};

}  // namespace efd
