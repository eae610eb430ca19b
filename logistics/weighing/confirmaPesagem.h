#pragma once
// Storing a truck weighing. The first weighing opens the note's weighing
// row with a number from the weighing counter; the second completes it
// (the net weight less the classification's discount) and, in the same
// transaction, carries the net weight into the notes: the romaneio, the
// storage service kit and the impurity note of an incoming transport note,
// or the weighed item's quantity and its order links. The notes made are
// sent electronically after the commit; a failure of the sending leaves
// the weighing stored.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/num/Decimal.h"

class TDmTSI;
class TdmPesagemArmazem;

struct DadosPesagem {
  qint64 nuNota = 0;
  int sequencia = 0;         // the weighed item; 0: the note's lowest item
  QChar tipoMov = u'N';
  bool primeiraEhBruto = true;  // the first weighing is the gross weight
  bool modoItem = false;        // the row of the item, not the open row of the note
  num::Decimal bruto, tara;
  int balanca = 1;  // 1 or 2
  qint64 codVeiculo = 0, codParcTransp = 0;
  bool temMomento = true;  // arrival (first) or exit (second) was given
  // Several notes on one truck, the note first (the first weighing keeps
  // them on the weighing number); empty: the note alone.
  QList<qint64> notas;
  // "&Gerar NF Transporte?" ticked: the second weighing of an incoming
  // transport note copies it once.
  bool geraNFTransporte = false;
  // The second weighing of several return notes whose weight differs from
  // theirs: the weight spread over the notes by the user (false: cancelled).
  std::function<bool(const QList<qint64>&, num::Decimal)> distribuiNotas;
};

struct ResultadoPesagem {
  bool primeira = true;
  qint64 nuPesagem = 0;
  num::Decimal liquido;
  qint64 romaneio = 0, impureza = 0, nfTransporte = 0;
  QList<qint64> notas;  // the notes weighed (several on one truck, else the note)
  QStringList envio;  // the notes handed to the electronic sending, in order
  QString falhaEnvio;  // why the sending failed (the weighing stays stored)
};

class TConfirmaPesagem {
 public:
  TConfirmaPesagem(TDmTSI& dm, TdmPesagemArmazem& pesagem);
  // Checks and stores the weighing in one transaction; a second weighing
  // of a note already weighed (by another station, say) is refused with
  // "Nota já foi pesada.".
  ResultadoPesagem Confirma(const DadosPesagem& d);
  // Called once the transaction has begun, before the row or the counter
  // is touched (also by CarregaPesagemAnterior, before the note is locked).
  std::function<void()> DentroDaTransacao;
  // The checks made before the transaction (the open row tells which
  // weighing this is).
  static void VerificaPrimeira(const DadosPesagem& d);
  static void VerificaSegunda(const DadosPesagem& d);
  // The next weighing number, claimed on the counter row in the caller's
  // transaction.
  qint64 ProximoNuPesagem();
  // The weighed quantity into the item and, with ATUALIZPDORIG, shared over
  // the item's order links.
  void AtualizaItemNota(qint64 nuNota, int sequencia, num::Decimal quantidade);
  // The quantity shared in proportion to the links' attended quantities,
  // each share rounded to units; the largest link (the earliest on ties)
  // takes the residue. Links that attended nothing in all share equally.
  static QList<num::Decimal> Partilha(const QList<num::Decimal>& atendidos, num::Decimal quantidade);
  // A copy of the transport note (header, items, links) dated at the
  // weighing, confirmed, marked on the weighing row; its NUNOTA.
  qint64 GeraNFTransporte(qint64 nuNota, qint64 nuPesagem, const QDateTime& momento);
  // An item weighed after another of the same note starts from the
  // latest weighing's tare (its moment, user and scale) as its gross: the
  // item's row is stored at once and only the tare remains. False when the
  // item has its row or the note no weighing yet.
  bool CarregaPesagemAnterior(qint64 nuNota, int sequencia);
  // Whether the analysis reports are checked at this weighing
  // (LAUDOPESAGEM): "Pesagem Inicial" at the first, "Não Valida" never, any
  // other value at the second.
  static bool VerificaLaudoAgora(const QString& laudoPesagem, bool primeira);
  // The note's analysis reports, when its operation type asks for one: the
  // item's last report conforming (item mode), else the note's approved.
  void VerificaLaudo(qint64 nuNota, int sequencia, bool modoItem);
  // A return note's weighed quantity against what its items hold: a
  // difference is spread over the origin orders (refused above what they
  // still hold); several notes go through `distribuiNotas`.
  void RedistribuiDiferenca(const DadosPesagem& d, const QList<qint64>& notas, num::Decimal liquido);

 private:
  void PrimeiraPesagem(const DadosPesagem& d, ResultadoPesagem& r, const QDateTime& agora);
  void SegundaPesagem(const DadosPesagem& d, ResultadoPesagem& r, const QDateTime& agora);
  int MenorSequencia(qint64 nuNota);
  TDmTSI& dm_;
  TdmPesagemArmazem& pesagem_;
};
