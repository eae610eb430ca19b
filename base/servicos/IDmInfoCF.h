#pragma once
// The coupon data of the fiscal files: for a company and a period the sales
// notes printed as fiscal coupons become coupon records (`TInfoCF`) with
// their items (`TItemCF`), descriptions ready for printing, quantities and
// values with their floors, each item's tax situation, the coupon's discount
// spread over the items and the ICMS base and value per item.
//
// The SINTEGRA and fiscal-book writers load a period (`CarregaPeriodo`), walk
// the loaded coupons (`Cupons`, in NUNOTA order) and ask one record per
// coupon (`InfoCupom`). The point of sale registers the module that reads
// the database (RegistroDmInfoCF); until it does, the default answers as a
// company without coupons: a period loads nothing and a record is refused.
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "base/servicos/RegistroServico.h"
#include "platform/Exception.h"
#include "platform/num/Decimal.h"

// One item of a coupon.
struct TItemCF {
  // Tax situation of an item.
  enum Situacao : quint8 { Tributado = 0, Substituicao = 1, Isento = 2, NaoTributado = 3 };

  int codProd = 0;
  QString descricao;
  QString codVol;
  int casasValor = 2;         // 3 when the product's DECVLR is 3, else 2
  num::Decimal quantidade;    // at least 0,001
  num::Decimal vlrUnitario;   // at least 0,01
  num::Decimal vlrBruto;      // unit value x quantity, at least 0,01; the ICMS base once the discount is spread
  num::Decimal total;         // VLRTOT - VLRDESC + VLRIPI + VLRSUBST, at least 0,01, less its discount share
  num::Decimal aliquota;      // ICMS rate; for a service the ISS rate as a whole number
  num::Decimal baseICMS;      // the total for a taxed item, else 0
  num::Decimal vlrICMS;       // base x rate / 100 rounded to 2, for a taxed item
  num::Decimal desconto;      // VLRDESC
  quint8 situacao = Tributado;
  bool servico = false;
};

// One coupon and its items.
class TInfoCF {
 public:
  qint64 numero = 0;          // NUMNOTA (COO)
  QDate data;                 // DTNEG
  QString serieECF;           // the printer's NROSERIE
  QString modDoc;             // the printer's MODDOC, 2 characters ("0" added on the right)
  num::Decimal vlrNota;       // VLRNOTA
  num::Decimal totalItens;    // sum of the item totals as they were added
  num::Decimal desconto;      // VLRDESCTOT - VLRJURO when not negative, else 0

  // Appends an item and adds its total to the items total.
  void AdicionaItem(const TItemCF& item);
  const TItemCF& Item(int indice) const { return itens_.at(static_cast<size_t>(indice)); }
  TItemCF& Item(int indice) { return itens_.at(static_cast<size_t>(indice)); }
  int QtdItens() const { return static_cast<int>(itens_.size()); }
  // Spreads the coupon's discount over its items in proportion to their
  // totals (shares rounded to 2), the remainder on the item of the largest
  // total (the first of equal ones), and computes every item's ICMS.
  void RateiaDesconto();
  // ICMS base and value of one item: 0 for situations 1 to 3, else the total
  // and total x rate / 100 rounded to 2.
  static void CalculaICMSItem(TItemCF& item);

 private:
  std::vector<TItemCF> itens_;
};

class TdmInfoCF : public QObject {
 public:
  explicit TdmInfoCF(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmInfoCF")); }

  // Switches the caller sets before loading a period.
  bool incluiMateriaPrima = false;  // every item, raw materials included
  bool tiraServicos = false;        // services out of the accounting value
  bool aplicaTintas = false;        // tinted paints in use

  // Loads the coupon headers, product and service items of the company's
  // period, leaving out the notes of `codTipOperFora`. Raises "Não
  // encontramos Produtos/Serviços para a nota: %s %s (número único: %s)."
  // when coupons exist but none has an item.
  virtual void CarregaPeriodo(int codEmp, int codTipOperFora, const QDate& inicio, const QDate& fim) {
    Q_UNUSED(codEmp);
    Q_UNUSED(codTipOperFora);
    Q_UNUSED(inicio);
    Q_UNUSED(fim);
  }
  void AbreCupons(int codEmp, int codTipOperFora, const QDate& inicio, const QDate& fim) {
    CarregaPeriodo(codEmp, codTipOperFora, inicio, fim);
  }
  // The NUNOTA of every loaded coupon header, in NUNOTA order.
  virtual QList<qint64> Cupons() const { return {}; }
  // The record of a loaded coupon; the caller owns it.
  virtual std::unique_ptr<TInfoCF> InfoCupom(qint64 nuNota) {
    Q_UNUSED(nuNota);
    throw Exception(QStringLiteral("Não há cupons fiscais: o módulo do ponto de venda não está disponível."));
  }
  std::unique_ptr<TInfoCF> DadosCupom(qint64 nuNota, bool = false) { return InfoCupom(nuNota); }
  // The printer's serial; "Código de ECF não encontrado. [%d]" when unknown.
  virtual QString SerieECF(int codMaq) {
    throw Exception(QStringLiteral("Código de ECF não encontrado. [%1]").arg(codMaq));
  }
  QString NroSerieECF(int codMaq) { return SerieECF(codMaq); }
};
using RegistroDmInfoCF = TRegistroServico<TdmInfoCF>;
