#pragma once
// The price and stock query window ("Consulta de Preços e Estoque") as the
// note item tabs use it: told which sub-form asked and for which partner,
// shown, and read for the stock row chosen. The purchasing subsystem
// registers its window; the default shows nothing and has nothing chosen.
#include <QList>
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

// One row of the window's cart ("Carrinho de Compra"): the product chosen,
// its unit, local and control, the quantity and, when the row has one, the
// price of the chosen table.
struct TLinhaCarrinhoConsulta {
  qint64 CodProd = 0;
  QString CodVol;
  int CodLocal = 0;
  QString Controle = QStringLiteral(" ");
  double Qtd = 0;
  bool TemPreco = false;
  double Preco = 0;
};

class TfrmConsPreEst : public QObject {
 public:
  explicit TfrmConsPreEst(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmConsPreEst")); }
  // The sub-form that receives the products chosen (messages 1025 and 1026)
  // and the partner whose prices are shown.
  virtual void DefineSolicitante(QObject* subForm, qint64 codParc) { Q_UNUSED(subForm); Q_UNUSED(codParc); }
  virtual void Exibe() {}
  // The list restricted to the products of the partner's pending notes
  // (orders only, or the consignment operations of the movement "V" or "C"),
  // and to the products of a note being checked.
  virtual void ListaPendentesParceiro(qint64 codParc, const QString& tipMov, bool somentePedidos) {
    Q_UNUSED(codParc); Q_UNUSED(tipMov); Q_UNUSED(somentePedidos);
  }
  virtual void ListaConferencia(const QList<qint64>& codigos, qint64 nuNota) { Q_UNUSED(codigos); Q_UNUSED(nuNota); }
  // The stock row chosen last: local, unit, control and the quantity to carry.
  virtual int LocalSelecionado() const { return 0; }
  virtual QString UnidadeSelecionada() const { return QString(); }
  virtual QString ControleSelecionado() const { return QStringLiteral(" "); }
  virtual double QuantidadeLevar() const { return 0; }
  // The cart of the open window, in its order (empty when no window is open),
  // and the cart read again after the note took its products.
  virtual QList<TLinhaCarrinhoConsulta> Carrinho() const { return {}; }
  virtual void ReabreCarrinho() {}
};
using RegistroFrmConsPreEst = TRegistroServico<TfrmConsPreEst>;
