#pragma once
// The separations of an outbound send: the dock of each load order (or of
// the whole list), the separation records with their notes and items, the
// items of a separation area, the checkout of a conference area, and the
// task of a separation planned in memory and written
// (dmWMSSeparacaoTarefa.cpp).
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "logistics/wms/parteWMS.h"

class TSeparacaoWMS : public TParteWMS {
 public:
  explicit TSeparacaoWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  // The separations of the list (one per load order at its dock, or one
  // for the whole list); a task of separation is not generated here.
  void GeraSeparacaoNotas(const QList<qint64>& notas, bool agenda, bool balcao);
  TDadosDoca EscolheDocaExpedicao(int codEmpOC, qint64 ordemCarga, bool balcao, bool agenda,
                                  const QList<qint64>& notas);
  qint64 GeraSeparacao(const QList<qint64>& notas, const TDadosDoca& doca, QString& mensagem, bool balcao, bool agenda);
  qint64 SeparaPorPedido(const QList<qint64>& notas, const TDadosDoca& doca, QString& mensagem);
  qint64 SeparaPorOC(const QList<qint64>& notas, const TDadosDoca& doca, int codEmpOC, qint64 ordemCarga,
                     QString& mensagem, bool balcao);
  qint64 InsereSeparacao(int codDoca, qint64 nuNota, bool flowRack, int codAreaConf, int codAreaSep, qint64 ordemCarga,
                         int codEmpOC, qint64 numNota, TDateTime dtSeparacao);
  void AssociaNotaSeparacao(qint64 nuNota, qint64 nuSeparacao);
  int InsereItensSeparacao(qint64 nuNota, qint64 nuSeparacao, int sequenciaInicial,
                           const QList<QPair<int, num::Decimal>>* itens = nullptr);
  // The items of the note still to send that belong to a separation area
  // (its own products, or products with picking stock inside its ranges);
  // with the stock check, less what the grouped picking stock of the send
  // serves (allotted in order, so two orders never count the same stock).
  QList<QPair<int, num::Decimal>> ItensEnviarArea(qint64 nuNota, int codAreaSep, bool checaEstoque);
  // The checkout address of a conference area (0: none free).
  int EnderecoCheckout(int codAreaConf);
  // The task of a separation planned in memory (false: nothing to
  // separate, the separation closed); what could not be taken comes back
  // in `mensagens`. Then written as a task of separation.
  bool GeraTarefaSeparacao(QString& mensagens, int codDoca, qint64 nuSeparacao, int codAreaSep, int destino);
  qint64 GravaTarefaSeparacao(qint64 nuSeparacao, int codEmpOC, qint64 ordemCarga);
  // The report of the last outbound send (load orders without separation,
  // fully cut orders).
  const QString& RelatorioEnvio() const { return relatorio_; }

 private:
  QString relatorio_;
  QHash<QString, num::Decimal> alocado_;  // grouped picking stock promised in the current build
  int destinoSepAtual_ = 0;  // where the generation's separation items take the goods
};
