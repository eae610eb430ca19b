#pragma once
// The checking of orders and notes by bar code, which the purchasing
// subsystem offers. Its default answers as a check not done: nothing is
// recorded and a check that is required is not completed.
#include <QChar>
#include <QList>
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmConferencia : public QObject {
 public:
  explicit TfrmConferencia(QObject* dono = nullptr) : QObject(dono) {}
  // Records the order's check without the checking window.
  virtual void GravarConferencia(qint64 nuNota) { Q_UNUSED(nuNota); }
  // The checking window over the orders; true when the check was completed.
  virtual bool ConferirPedidos(const QList<qint64>& notas, const QString& numero, bool regraConferencia) {
    Q_UNUSED(notas); Q_UNUSED(numero); Q_UNUSED(regraConferencia); return false;
  }
  // The checking window of one note (its caption from TituloConferencia).
  virtual void ConferirNota(qint64 nuNota, const QString& numNota, QChar tipMov) {
    Q_UNUSED(nuNota); Q_UNUSED(numNota); Q_UNUSED(tipMov);
  }
  // "Conferência - Pedido: 12" for orders (P, O), "Conferência - Nota: 12"
  // for any other movement.
  static QString TituloConferencia(const QString& numNota, QChar tipMov) {
    const bool pedido = tipMov == QLatin1Char('P') || tipMov == QLatin1Char('O');
    return QStringLiteral("Conferência - ") + (pedido ? QStringLiteral("Pedido") : QStringLiteral("Nota")) +
           QStringLiteral(": ") + numNota;
  }
};
using RegistroFrmConferencia = TRegistroServico<TfrmConferencia>;

// The check of an order's ready pieces ("Conferência de Peças") over a
// condition on TGFIPR (alias IPR). Default: no window, nothing checked.
class TfrmConPecas : public QObject {
 public:
  explicit TfrmConPecas(QObject* dono = nullptr) : QObject(dono) {}
  // Loads the pieces of the condition; `valores` binds its placeholders.
  virtual void CarregaPecas(const QString& condicao, const QList<QPair<QString, qint64>>& valores) {
    Q_UNUSED(condicao); Q_UNUSED(valores);
  }
  virtual int Exibe() { return 0; }
};
using RegistroFrmConPecas = TRegistroServico<TfrmConPecas>;

// The production status of orders ("Consultar Situação da Produção") over a
// WHERE clause on TGFIPR (alias IPR). Default: no window.
class TfrmConsProdu : public QObject {
 public:
  explicit TfrmConsProdu(QObject* dono = nullptr) : QObject(dono) {}
  virtual void CarregaSituacao(const QString& condicao, const QList<QPair<QString, qint64>>& valores) {
    Q_UNUSED(condicao); Q_UNUSED(valores);
  }
  virtual int Exibe() { return 0; }
};
using RegistroFrmConsProdu = TRegistroServico<TfrmConsProdu>;

// The weight check of a note's items by bar code ("Conferência de Peso por
// Cód.Barra"). Default: no window, nothing checked.
class TfrmConfereFLV : public QObject {
 public:
  explicit TfrmConfereFLV(QObject* dono = nullptr) : QObject(dono) {}
  virtual void ConferirPesos(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroFrmConfereFLV = TRegistroServico<TfrmConfereFLV>;
