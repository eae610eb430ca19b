#pragma once
// Sending notes and orders to the warehouse: the inbound road (one
// receiving at a reserved dock), the outbound road up to the separations,
// the partner merge of orders, the load orders' send state, the hand-over
// at a confirmation from the header (dmWMSEnvio.cpp), and every check
// before a send (dmWMSValidacoes.cpp).
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include "logistics/wms/parteWMS.h"

struct TEnvioWMSConfirmacao;

class TEnvioWMS : public TParteWMS {
 public:
  explicit TEnvioWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  bool ItensParaEnviarWMS(qint64 nuNota);
  // Items of the note still to go: (SEQUENCIA, QTDENVIAR > 0).
  QList<QPair<int, num::Decimal>> ItensEnviar(qint64 nuNota);
  void EnviaSelecaoRecebimento(const QList<qint64>& notas);
  void EnviaSelecaoExpedicao(const QList<qint64>& notas, const QString& tipMov);
  // One receiving for the notes at the dock, in one transaction; the
  // receiving's number (0 when no note had items to send).
  qint64 GeraRecebimento(const QList<qint64>& notas, int codDoca, bool agenda, TDateTime data, int codParcTransp,
                         int codVeiculo);
  qint64 GeraRecebimentoNota(qint64 nuNota, int codDoca, bool agenda, TDateTime data, int codParcTransp,
                             int codVeiculo);
  void ValidaEnvioRecebimento(const QList<qint64>& notas);
  void ValidaEnvioExpedicao(const QList<qint64>& notas);
  void ValidaItensPendentesLista(const QList<qint64>& notas);
  void ValidaAgendaLista(const QList<qint64>& notas);
  void ValidaUsoWMSLista(const QList<qint64>& notas);
  void ValidaEnvioGarantia(const QList<qint64>& notas);
  void ValidaAgrupamentoMinimo(const QList<qint64>& notas);
  void ValidaCodigoBarras(const QList<qint64>& notas);
  void ValidaUnidadeResumo(const QList<qint64>& notas);
  void ValidaProdutoParceiros(const QList<qint64>& notas);
  void ValidaNFeEnvio(qint64 nuNota);
  void ValidaEmpresasEnvio(int codEmp, int codEmpTransf, const QString& utilizaWMS, const QString& tipo, qint64 nuNota);
  // The guarantee address blocked as a step of its own, after the user
  // confirmed it (never inside a check).
  void BloqueiaEnderecoGarantia();
  bool OCDaNotaEnviada(qint64 nuNota);
  // The hand-over at a confirmation from the header.
  bool EnviaNaConfirmacao(qint64 nuNota);
  bool EscolheDocaConfirmacao(TEnvioWMSConfirmacao& envio);
  void AgendaDocaConfirmacao(const TEnvioWMSConfirmacao& envio);
  QString EnviaNotaConfirmada(qint64 nuNota, const TEnvioWMSConfirmacao& envio);
  bool OCEnviada(int codEmp, qint64 ordemCarga);
  void GravaEnvioOC(int codEmp, qint64 ordemCarga, const QString& envio);
  QString OCsNaoEncerradas(const QList<qint64>& notas);
  void EncerraExpedicaoOC(const QList<qint64>& notas);
  void GravaVeiculoTransp(int codVeiculo, int codParcTransp, qint64 nuNota);
  bool PedidoTotalmenteCortado(qint64 nuNota);
  void EncerraPendenciaPedido(qint64 nuNota);
  // The groups of orders the partner merge bills into one order each:
  // consecutive rows of the same TOP, partner and sale type.
  QList<QList<qint64>> GruposPedidosParceiro(const QList<qint64>& notas);
  QList<qint64> AgrupaPedidosParceiro(const QList<qint64>& notas);
  // The header rows of the notes of a list.
  QList<QVariantMap> NotasDaLista(const QList<qint64>& notas);
};
