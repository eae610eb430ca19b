#pragma once
// The check of an order's weighed products by bar code, without its window:
// product bar codes and alternative units count units, 13-character weight
// labels count kilograms on one line per company, product and control; the
// summary compares each product with what was ordered (weighed products may
// pass it by their technical loss); confirmation rewrites the weighed items
// to what was weighed (one item per label line), records the readings,
// cuts what is missing, approves the order, recomputes its taxes and
// regenerates its titles, all in one transaction.
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

class TDmTSI;

namespace confbarras {

struct TLinhaPeso {
  num::Decimal Qtd;
  QString CodBarra;  // the line key
  int CodEmp = 0;
  int CodProd = 0;
  QString DescrProd;
  QString Controle;
  QString TemFLV = QStringLiteral("N");
  QString Confere = QStringLiteral("S");
  num::Decimal QtdPedido;
  num::Decimal PercQuebraTec;
};

struct TResumoProduto {
  num::Decimal Qtd;
  int CodProd = 0;
  QString DescrProd;
  QString TemFLV;
  QString Situacao;
  QString Confere;
  num::Decimal QtdPedido;
  num::Decimal QtdDif;
  num::Decimal PercQuebraTec;
};

class TConferenciaPeso {
 public:
  explicit TConferenciaPeso(TDmTSI& dm);

  qint64 NuNota = 0;
  int CodBarConf = 0;
  int TamCodBarra = 15;
  bool Subtrai = false;
  bool Cortar = false;  // "Cortar a quantidade faltante"
  QList<TLinhaPeso> Linhas;
  QList<TResumoProduto> Resumo;
  qint64 NuConf = 0;

  // Empty, or the refusal of an order with a product in two items.
  QString Prepara(qint64 nuNota);
  // Clears the lines and lists the products not checked by reading.
  void Reinicia();
  // A reading: empty when counted, else the message shown.
  QString LeCodigoBarra(const QString& campo);
  void ZeraTodos();
  void ZeraLinha(int linha);
  // The summary per product.
  void MontaResumo();
  // "C&onfirmar" after the question: the refusals throw (nothing written).
  void Confirma();

 private:
  QString ConsultaPendente(const QString& codigo, TLinhaPeso& l);
  // The summary's refusals ("a maior", "a menor" without cutting, a pending
  // checked product left out).
  void ValidaResumo();
  // The ordered quantity of every line read again from the order.
  void RelePedido();
  TDmTSI& dm_;
};

}  // namespace confbarras
