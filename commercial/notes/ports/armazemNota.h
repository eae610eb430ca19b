#pragma once
// The warehouse management module as the note engine asks it. The WMS
// subsystem registers its module; the default answers as an installation
// without WMS: no company uses it and no note has WMS items.
#include <QList>
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

// A note's hand-over at its confirmation from the header: the warehouse
// kind ("R" receiving, "E" separation), whether the agenda is required, the
// counter separation, and what the dock dialog chose.
struct TEnvioWMSConfirmacao {
  QString Tipo;
  bool ExigeAgenda = false;
  bool Balcao = false;
  qint64 OrdemCarga = 0;
  int CodDoca = 0;
  double Data = 0;
  int CodVeiculo = 0;
  int CodParcTransp = 0;
};

class TdmWMS : public QObject {
 public:
  explicit TdmWMS(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmWMS")); }
  virtual bool EmpresaUtilizaWMS(int codEmp) { Q_UNUSED(codEmp); return false; }
  virtual bool NotaTemItensWMS(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  // True when some WMS item of the note still has a quantity to send.
  virtual bool ItensParaEnviarWMS(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  // One-time load of the WMS settings; the two that billing reads (volumes
  // counted at separation, and carried to the note) answer "N" without WMS.
  virtual void CarregaParametros() {}
  virtual QString SepareConfWMS() { return QStringLiteral("N"); }
  virtual QString WMSUsaRegVolFat() { return QStringLiteral("N"); }
  // Whether the note went to the WMS (kind "E": has a receiving; "B": has a
  // separation) and whether the WMS generated it; without WMS, never.
  virtual bool NotaEnviadaWMS(qint64 nuNota, const QString& tipAtualWMS) {
    Q_UNUSED(nuNota); Q_UNUSED(tipAtualWMS); return false;
  }
  virtual bool NotaGeradaPeloWMS(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  // Raises when the WMS has not released the note for invoicing; without
  // WMS every note is released.
  virtual void ValidaLiberacaoWMS(qint64 nuNota, const QString& letra, const QString& tipAtualWMS) {
    Q_UNUSED(nuNota); Q_UNUSED(letra); Q_UNUSED(tipAtualWMS);
  }
  // Raises while a receiving of the entry note has not passed its
  // conference; without WMS every note may be confirmed.
  virtual void ValidaConfirmacaoRecebimento(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Cancellation and deletion of a note that went to (or came from) the
  // WMS: undoing its receivings or separations (either may refuse), asking
  // and generating the new receiving of a cancelled purchase return, and
  // undoing a note the WMS generated. Without WMS every step passes.
  virtual void CancelaRecebimentosNota(qint64 nuNota) { Q_UNUSED(nuNota); }
  virtual void CancelaSeparacoesNota(qint64 nuNota) { Q_UNUSED(nuNota); }
  virtual void PedeDadosRecebimento() {}
  virtual void GeraRecebimentoDevolucaoCompra(qint64 nuNota) { Q_UNUSED(nuNota); }
  virtual void EstornaNotaGeradaWMS(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Whether the WMS lets the note (of WMS kind `tipAtualWMS`) be cancelled:
  // false while its tasks or checks run or when the user declines going on
  // with a separation or receiving already started. Without WMS, always.
  virtual bool ValidaCancelamentoNota(qint64 nuNota, const QString& tipAtualWMS) {
    Q_UNUSED(nuNota); Q_UNUSED(tipAtualWMS); return true;
  }
  // Raises for a note the WMS uses, which may not be deleted; without WMS
  // every note may.
  virtual void ValidaExclusaoNota(qint64 nuNota, const QString& tipAtualWMS) { Q_UNUSED(nuNota); Q_UNUSED(tipAtualWMS); }
  // Sending of the marked notes: as receivings (warehouse kind "E"; orders
  // only while pending) or to separation (kind "B"; `tipMov` "*" takes each
  // note's own movement). Without WMS nothing is sent.
  virtual void EnviaSelecaoRecebimento(const QList<qint64>& notas) { Q_UNUSED(notas); }
  virtual void EnviaSelecaoExpedicao(const QList<qint64>& notas, const QString& tipMov) {
    Q_UNUSED(notas); Q_UNUSED(tipMov);
  }
  // The hand-over of a note confirmed from the header (TOP ENVIARWMSCONF):
  // whether it goes (the company uses the WMS and the note is no transfer
  // of a kind other than "B", or an entering transfer whose negotiation
  // company uses it; WMS items still to send; a separation not in a load
  // order already sent), the dock dialog (false: cancelled), the dock's
  // agenda when required or a carrier was given, and the sending: the receiving or the separation, answering the
  // separation's message (no conference area free). Without WMS nothing goes.
  virtual bool EnviaNaConfirmacao(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  virtual bool EscolheDocaConfirmacao(TEnvioWMSConfirmacao& envio) { Q_UNUSED(envio); return false; }
  virtual void AgendaDocaConfirmacao(const TEnvioWMSConfirmacao& envio) { Q_UNUSED(envio); }
  virtual QString EnviaNotaConfirmada(qint64 nuNota, const TEnvioWMSConfirmacao& envio) {
    Q_UNUSED(nuNota); Q_UNUSED(envio); return {};
  }
  // Several notes in one receiving (off after the settings load), and
  // separation without load order (set by the caller around one sending).
  bool VariasNotasPorRecebimento = false;
  bool SemOrdemCarga = false;
  // Invoicing from stock withheld for WMS orders of kind "B": the settings
  // load turns it off and nothing here turns it on.
  bool BloqueiaFatEstoqueTipoB = false;
};
using RegistroDmWMS = TRegistroServico<TdmWMS>;
