#pragma once
// The note-cancellation module of the service central, behind the
// TdmCancelNota service: cancelling (the number recorded in TGFCAN) and
// deleting notes, their checks, the NF-e and NFS-e cancellations at the
// authorities, packages of notes generated together, the outside warehouse
// and WMS steps, and the reprint renumbering.
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "base/servicos/IDmCancelNota.h"

class TDmTSI;

class TdmCancelNotaCentral : public TdmCancelNota {
 public:
  TdmCancelNotaCentral(TDmTSI& dm, QObject* dono = nullptr);

  // ---- flows ------------------------------------------------------------
  void DefineMotivo(const QString& motivo) override;
  void PedeMotivo(int tamanhoMaximo) override;
  // With `validar`: the checks, the reason, the late protocols; an NF-e
  // note is tried in the database and undone, cancelled at the tax
  // authority and then cancelled for good (the second pass, `validar`
  // false, which also records the authority's protocol). An NF-e the
  // authority already cancelled (its reply kept in TGFNFE) is completed
  // without asking the authority again. An NFS-e note is only cancelled at
  // the municipality.
  void CancelaNota(qint64 nuNota, bool validar) override;
  // Cancels (`cancelar`) or deletes the note in one transaction (its own,
  // a savepoint in the caller's); the note's row is locked and read again
  // first ("Nota %d não encontrada." when another user removed it).
  void CancelaExcluiNota(qint64 nuNota, bool cancelar, bool enviarSefaz, bool testarAntes) override;
  // The core on the open note: checks, cancelled-note record, stock given
  // back, coupon titles, freight invoice, grain links, titles and items,
  // WMS, the header row and the intercompany entry note.
  void ExecutaCancelamentoExclusao(bool cancelar, bool novoRecebimentoWMS);
  void RecusaCancelamentoCupom() override;
  bool CancelaNumeroAnterior(qint64 nuNota) override;
  // Completes the cancellation of a note whose NF-e the authority already
  // cancelled (its reply in TGFNFE), after a failure of the second pass.
  void CompletaCancelamentoNFe(qint64 nuNota);

  // ---- the cancelled-note record -------------------------------------------
  // Writes the record of the note (opened when it is not) with its reason;
  // `novoNumero` records it under a new unique number.
  void GravaNotaCancelada(qint64 nuNota, bool novoNumero);
  bool ExisteNumeroCancelado();
  // Stores the tax authority's cancellation protocol (TGFNFE.XMLPROTCANC)
  // in the record of the cancelled note.
  void GravaProtocoloCancelamento(qint64 nuNota);
  // The protocol number and moment of a retCancNFe reply; a reply that is
  // not one raises its message.
  static void LeProtocoloCancelamento(const QString& xml, QString& protocolo, QDateTime& momento);

  // ---- checks -------------------------------------------------------------------
  void ValidaNota(qint64 nuNota) override;
  void ValidaNotaAberta();
  void ValidaFinanceiroBaixado(qint64 nuNota);
  void ValidaFinanceiroRenegociado(qint64 nuNota);
  void ValidaMovimentoCaixa(qint64 nuNota);
  void ValidaPedidoReceituario(qint64 nuNota);
  void ValidaCancelamentoNFe(qint64 nuNota);
  void ValidaCancelamentoNFSe(qint64 nuNota);
  bool ValidaExclusaoNFe(qint64 nuNota, bool levantar) override;
  bool ValidaExclusaoNFSe(qint64 nuNota, bool levantar) override;
  bool PermiteCancelamentoTardio(qint64 nuNota);
  void IncluiCancelamentoTardio(qint64 nuNota, qint64 numNota);
  void ValidaCancelamentoExclusao(qint64 nuNota, bool cancelar);
  // The caller said it recorded the cancellation and the note's TGFCAN row
  // is there.
  bool CancelamentoJaGravado(qint64 nuNota);
  void ValidaSaldoFlex();
  // The TOP restrictions of the open note.
  void ValidaRestricoes();

  // ---- classification of the open note ---------------------------------------------
  bool EhCupomFiscal() const;
  bool EhNotaFiscalPropria() const;

  // ---- packages -------------------------------------------------------------------
  bool EhPacoteTransferencia(qint64 nuNota) override;
  bool EhPacoteRemessa(qint64 nuNota);
  void ValidaPacoteTransferencia(qint64 nuNota);
  void ValidaPacoteRemessa(qint64 nuNota);
  void ExcluiPacoteTransferencia(qint64 nuNota, bool perguntar) override;
  void CancelaPacoteTransferencia(qint64 nuNota);
  QString ListaNotasRemessa(qint64 nuNota);
  void CancelaPacoteRemessa(qint64 nuNota, bool perguntar) override;

  // ---- dialogs ----------------------------------------------------------------------
  void PedeProtocolosTardios();

  // ---- state ------------------------------------------------------------------------
  QString Motivo() const { return motivo_; }
  // NUNOTA -> reason of every record written since the reason was asked.
  QMap<qint64, QString> ListaMotivos;
  // "NUNOTA: message" of each NF-e a package operation could not cancel at
  // the authority.
  QStringList ListaFalhas;
  struct TCancelamentoTardio {
    qint64 nuNota = 0, numNota = 0;
    QString protocolo;  // NUMPROTOCESPONT (at most 15 characters)
    QDateTime momento;  // DHPROTOCESPONT
  };
  QList<TCancelamentoTardio> ListaTardios;
  // The collected remittance package (NUNOTA, NUREM, CHAVENFE, TIPMOV,
  // STATUSNOTA), by NUNOTA descending.
  QList<QVariantMap> memRemessa;

  // The note as read by AbreNota: every TGFCAB column and the columns of
  // its TOP version (prefixed "TOP_").
  const QVariantMap& Nota() const { return nota_; }
  void AbreNota(qint64 nuNota);

 private:
  void AbreNotaSeFechada(qint64 nuNota);
  void FechaNota() { nota_.clear(); }
  QString TextoNota(const char* coluna) const;
  qint64 InteiroNota(const char* coluna) const;
  QString TextoTOP(const char* coluna) const;
  bool ConfirmaDevolucaoCompraWMS();
  void AtualizaWis();
  void PassosWMS();
  void EstornaFinanceiroCupom(qint64 nuNota);
  void ValidaCaixaTitulo(qint64 nuFin);
  void ExcluiOrigemIntercompany(qint64 origem, bool cancelar);
  // Gives back the stock the confirmation of the note moved.
  void DevolveEstoqueNota(qint64 nuNota);
  void ExcluiPacote(qint64 nuNota, bool perguntar, bool pedeMotivo);
  void CancelaNFSePrefeitura(qint64 nuNota);
  QString XmlProtocoloCancelamento(qint64 nuNota);
  void MarcaCanceladaSefaz(qint64 nuNota, const QString& erro);
  bool NotaEhNFe(qint64 nuNota);
  // The NF-e of the package's notes at the authority, after the package
  // was committed; failures go to the failure list.
  void CancelaNFeDoPacote(const QList<qint64>& notas);
  // A message's line breaks as commas, and the refusal of an NF-e
  // cancellation at the authority with its error.
  static QString SemQuebras(QString texto);
  static QString MensagemSefaz(qint64 nuNota, const QString& erro);

  TDmTSI& dm_;
  QString motivo_;
  QVariantMap nota_;
  // Parameters read at creation.
  int topNfDevolAgr_ = 0, diasCanNota_ = 7;
  bool saldoFlexPedido_ = false, descFlexPeNota_ = false, planDeruVote_ = false;
  QList<int> topsIntercomp_;
  QStringList ufsTardio_;
  // WMS answer of the purchase-return question.
  bool novoRecebimentoWMS_ = false;
  bool perguntouWMS_ = false;  // the question was asked by the flow running
  // On while the entry note of an intercompany movement goes with its exit
  // note.
  bool origemIntercompany_ = false;
};

// Registers the module behind TdmCancelNota (program start) and the
// routine TVL_PESTOQUE_PC (a default that accepts every cancellation).
void RegistraDmCancelNota();
void RegistraRotinasCancelamento();
