#pragma once
// The negotiation-type window of the point of sale, owned by the note
// header: the payment terms chosen in its list, the down payment and the
// first-instalment date typed by the user. The point-of-sale subsystem
// registers its factory; the default window has nothing chosen or typed.
#include <QDate>
#include <QObject>
#include <functional>

#include "platform/num/Decimal.h"

class TfrmTiposDeNegociacao : public QObject {
 public:
  explicit TfrmTiposDeNegociacao(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmTiposDeNegociacao"));
  }
  // Clears the list, the down payment, the first-instalment date and the
  // credit fields.
  virtual void Limpa() {}
  // The payment-terms code (CODTIPVENDA) chosen; 0 when the list is closed.
  virtual int TipoNegociacao() const { return 0; }
  virtual num::Decimal ValorEntrada() const { return {}; }
  // Null when none was typed.
  virtual QDate DataPrimeiraParcela() const { return QDate(); }
  // Writes a down payment or a first due date into the window's fields.
  virtual void DefineValorEntrada(num::Decimal valor) { Q_UNUSED(valor); }
  virtual void DefineDataPrimeiraParcela(const QDate& data) { Q_UNUSED(data); }
  // Shows the window for a note (the partner's limits, the value to pay and
  // the due-date base) and answers the payment terms chosen; 0 when the
  // user chose none.
  virtual int Seleciona(qint64 codParc, qint64 nuNota, num::Decimal limCredMensal, num::Decimal limCred,
                        num::Decimal valor, const QDate& baseVencimento) {
    Q_UNUSED(codParc); Q_UNUSED(nuNota); Q_UNUSED(limCredMensal); Q_UNUSED(limCred); Q_UNUSED(valor);
    Q_UNUSED(baseVencimento);
    return 0;
  }
};

// One window per header (dono: the header, which frees it).
using TFabricaTiposDeNegociacao = std::function<TfrmTiposDeNegociacao*(QObject* dono)>;
inline TFabricaTiposDeNegociacao& FabricaTiposDeNegociacao() {
  static TFabricaTiposDeNegociacao fabrica;
  return fabrica;
}
inline TfrmTiposDeNegociacao* CriaTiposDeNegociacao(QObject* dono) {
  return FabricaTiposDeNegociacao() ? FabricaTiposDeNegociacao()(dono) : new TfrmTiposDeNegociacao(dono);
}
