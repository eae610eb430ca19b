#pragma once
// The note engine as the earlier subsystems see it: confirming a released
// note, the fixed assets of its items, and the tax, state and load answers
// that prices, costs and the commercial checks ask of it. The default
// answers as an absent engine: it does nothing, finds no rate, no Simples
// Nacional, no interstate operation, no confirmed big load, and treats every
// item as having its origin and every negotiation type as authorised.
#include <QObject>
#include <QString>
#include <QStringList>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

class TdmNumeracao : public QObject {
 public:
  explicit TdmNumeracao(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmNumeracao")); }
  // Confirms the note (numbering, taxes, stock, titles); raises its own
  // messages on failure.
  virtual void ConfirmaNota(qint64 nuNota) { Q_UNUSED(nuNota); }
  // The same, for a caller that read the note's STATUSNOTA before asking:
  // a note another user confirmed since that read is refused instead of
  // confirmed again.
  virtual void ConfirmaNotaVista(qint64 nuNota, const QString& statusVisto) {
    Q_UNUSED(statusVisto);
    ConfirmaNota(nuNota);
  }
  // Whether a confirmation runs the checks before confirming; a caller that
  // made its own checks turns it off around its call and on again after.
  bool VerificaAntes = true;
  virtual void ValidaImobilizado(qint64 nuNota) { Q_UNUSED(nuNota); }
  // The purchase data of the note's fixed assets (compra: ATUALBEM "C").
  virtual void AtualizaCompraBens(qint64 nuNota, qint64 numNota, bool compra, TDateTime dtEntSai) {
    Q_UNUSED(nuNota); Q_UNUSED(numNota); Q_UNUSED(compra); Q_UNUSED(dtEntSai);
  }
  virtual void BaixaBens(qint64 nuNota) { Q_UNUSED(nuNota); }

  // Recomputes the taxes of every item and the note totals (silently while
  // Silencioso is set).
  bool Silencioso = false;
  virtual void CalculaICMS(qint64 nuNota, int modo) { Q_UNUSED(nuNota); Q_UNUSED(modo); }
  // Opens the company's Simples Nacional rate row valid at the note's DTNEG
  // (servico "S": the service table kinds); AliquotaISSSimples is then its
  // ALIQISS, empty when there is none.
  virtual void AbreTabelaSimples(qint64 nuNota, int codEmp, const QString& letraImposto, const QString& servico) {
    Q_UNUSED(nuNota); Q_UNUSED(codEmp); Q_UNUSED(letraImposto); Q_UNUSED(servico);
    AliquotaISSSimples.clear();
    AliquotaICMSSimples.clear();
  }
  QString AliquotaISSSimples, AliquotaICMSSimples;  // as text: empty when missing
  // True when the company is under Simples Nacional and the movement is
  // neither "C" nor "O" or the partner's SIMPLES is "S".
  virtual bool SimplesNacionalNaOperacao(const QString& tipMov, const QString& simplesParceiro, int codEmp) {
    Q_UNUSED(tipMov); Q_UNUSED(simplesParceiro); Q_UNUSED(codEmp);
    return false;
  }
  // True when an ICMS rate row is found; AliquotaAtual is then its rate.
  virtual bool BuscaAliquotaICMS(int codProd, int codGrupoProd, TDateTime dhTipOper, const QString& tipMov, int codEmp,
                                 int codTipOper) {
    Q_UNUSED(codProd); Q_UNUSED(codGrupoProd); Q_UNUSED(dhTipOper); Q_UNUSED(tipMov); Q_UNUSED(codEmp);
    Q_UNUSED(codTipOper);
    return false;
  }
  virtual double AliquotaAtual() { return 0; }
  // True when the operation crosses state borders.
  virtual bool EhInterestadual(int codEmp, int codEmpNegoc, int codParc, int codParcRemetente, int codParcConsignatario,
                               int codParcDest, const QString& tipMov) {
    Q_UNUSED(codEmp); Q_UNUSED(codEmpNegoc); Q_UNUSED(codParc); Q_UNUSED(codParcRemetente);
    Q_UNUSED(codParcConsignatario); Q_UNUSED(codParcDest); Q_UNUSED(tipMov);
    return false;
  }
  // True when the big-load discount of the order (or of the order a sale
  // comes from) is confirmed.
  virtual bool GrandeCargaConfirmada(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  // The ICMS rate (percent) of a sale of the product to a final consumer
  // inside the company's own state; 0 without an engine.
  virtual double AliquotaICMSConsumidor(int codProd, int codGrupoProd, int codEmp) {
    Q_UNUSED(codProd); Q_UNUSED(codGrupoProd); Q_UNUSED(codEmp);
    return 0;
  }
  // True when no item of the note lacks its origin link (TGFVAR).
  virtual bool TodosItensComOrigem(qint64 nuNota) { Q_UNUSED(nuNota); return true; }
  // True when the operation type is listed in TOPSPDSEMPFAT.
  virtual bool TOPListadaSPDSemFat(int codTipOper) { Q_UNUSED(codTipOper); return false; }
  // Checks that the note's negotiation type is authorised for the partner:
  // adds error lines or asks a release.
  virtual void ValidarTipNegoc(qint64 nuNota, QStringList& erros) { Q_UNUSED(nuNota); Q_UNUSED(erros); }
  // True when the note's tax totals agree with its tax-detail rows (TGFDIN);
  // otherwise false with the message. The absent engine finds nothing amiss.
  virtual bool ValidaTGFDIN(qint64 nuNota, QString& mensagem) {
    Q_UNUSED(nuNota); Q_UNUSED(mensagem);
    return true;
  }
};
using RegistroDmNumeracao = TRegistroServico<TdmNumeracao>;
