// Exchange links: an exchange note (its TOP is one of the exchange TOPs) is
// tied to the note it replaces by one header link in TGFVAR (sequences 0)
// and recorded in the exchange ledger TGFMST. The link and the ledger row
// are written, and undone, together in one transaction.
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"

namespace {
namespace dmNumeracaoTroca {

// The header columns the exchange rules read.
struct TrcNota {
  // Stays false when the note has no TGFCAB row, and the other fields then keep their zero
  // defaults. Callers must test it before they read a zero as a real value of the header.
  bool existe = false;
  int codTipOper = 0, codVend = 0, codParc = 0;
  double vlrNota = 0;
  QString pendente;
};

// Reads through dm.dba, the connection that TrcEmTransacao opens its transaction on, so a call
// made inside that transaction sees the header as it stands there.
TrcNota TrcLeNota(TDmTSI& dm, qint64 nuNota) {
  db::Query q(nullptr, &dm.dba);
  q.SQL =
      QStringList{QStringLiteral("SELECT CODTIPOPER, CODVEND, CODPARC, VLRNOTA, PENDENTE FROM TGFCAB"
                                 " WHERE NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  TrcNota n;
  if (!q.Eof()) {
    n.existe = true;
    n.codTipOper = static_cast<int>(q.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
    n.codVend = static_cast<int>(q.FieldByName(QStringLiteral("CODVEND")).AsInteger());
    n.codParc = static_cast<int>(q.FieldByName(QStringLiteral("CODPARC")).AsInteger());
    n.vlrNota = q.FieldByName(QStringLiteral("VLRNOTA")).AsFloat();
    n.pendente = q.FieldByName(QStringLiteral("PENDENTE")).AsString();
  }
  q.Close();
  return n;
}

// Runs fn in the caller's transaction, or in one of its own (committed at
// the end, rolled back when fn fails).
void TrcEmTransacao(TDmTSI& dm, const std::function<void()>& fn) {
  // fn reports failure only by throwing. A plain return from it, even an early one, reaches the
  // Commit.
  db::Transaction t(dm.dba);
  fn();
  t.Commit();
}

// Whole cents of an amount, halves away from zero.
qint64 TrcCentavos(double v) { return num::Dec(v).ArredondaLonge(2).EmUnidades(2); }

}  // namespace dmNumeracaoTroca
}  // namespace

// An empty TOP list or note 0 answers false without a query, and so does a note that does not
// exist.
bool TdmNumeracaoMotor::EhTOPTroca(qint64 nuNota) {
  if (Param.TopsTroca.isEmpty() || nuNota == 0) return false;
  const dmNumeracaoTroca::TrcNota n = dmNumeracaoTroca::TrcLeNota(Dm(), nuNota);
  // The code is searched for with a comma on both sides, so the list must begin and end with one.
  // With ",12,15," TOP 12 is found as ",12,", while TOP 1 or 2 is not mistaken for a part of it.
  return n.existe && Param.TopsTroca.contains(QLatin1Char(',') + QString::number(n.codTipOper) + QLatin1Char(','));
}

// Accepts either end of the link and tells the caller which note is which. The two outputs are
// written only when the answer is true; on false they keep what the caller had in them.
bool TdmNumeracaoMotor::BuscaLigacaoTroca(qint64 nuNota, qint64& nuNotaTroca, qint64& nuNotaOrigem) {
  db::Query q(nullptr, &Dm().dba);
  q.SQL =
      QStringList{QStringLiteral("SELECT NUNOTA, NUNOTAORIG FROM TGFVAR"
                                 " WHERE (NUNOTA = :NUNOTA OR NUNOTAORIG = :NUNOTA) AND NUNOTA <> NUNOTAORIG"
                                 " AND SEQUENCIA = 0 AND SEQUENCIAORIG = 0 ORDER BY NUNOTA, NUNOTAORIG")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.Eof()) return false;
  const qint64 troca = q.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const qint64 origem = q.FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger();
  q.Close();
  // TGFVAR also ties notes that are not exchanges, so the NUNOTA side must have an exchange TOP.
  // For a link 80 -> 50 it is note 80 that is tested, whether the caller passed 80 or 50.
  if (!EhTOPTroca(troca)) return false;
  nuNotaTroca = troca;
  nuNotaOrigem = origem;
  return true;
}

// Returns false only when a number is 0. Each other refusal is an exception, which also undoes
// whatever was already written in the transaction.
bool TdmNumeracaoMotor::LigaTroca(qint64 nuNotaTroca, qint64 nuNotaOrigem) {
  if (nuNotaTroca == 0 || nuNotaOrigem == 0) return false;
  dmNumeracaoTroca::TrcEmTransacao(Dm(), [&] {
    // The exchange order is locked and its link and balance read again: a
    // second user linking it waits here and finds the first one's link.
    if (!TravaNota(Dm().dba, nuNotaTroca).existe)
      throw Exception(QString::fromUtf8("Nota %1 não encontrada.").arg(nuNotaTroca));
    qint64 troca = 0, origem = 0;
    if (BuscaLigacaoTroca(nuNotaTroca, troca, origem)) throw ETrocaJaLigada();
    // Runs before both inserts: the link is not in TGFVAR yet, so the origin goes in as an
    // argument, and the balance does not yet carry this exchange's own debit. The result can be
    // ignored because a refusal throws.
    ValidaTroca(nuNotaTroca, nuNotaOrigem, 0, 0, QStringLiteral("Ligacao"));
    Dm().dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG)"
                       " VALUES (:NUNOTA, 0, :NUNOTAORIG, 0)"),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNotaTroca)}, {QStringLiteral("NUNOTAORIG"), conv::Int(nuNotaOrigem)}});
    // Read after the lock is taken, so the ledger row gets the seller, partner and amount of the
    // header as it is now.
    const dmNumeracaoTroca::TrcNota n = dmNumeracaoTroca::TrcLeNota(Dm(), nuNotaTroca);
    const qint64 numSt = Dm().PegaCodigo(QStringLiteral("TGFMST"), QStringLiteral("NUMST"), 0, 0);
    // A negative number means no code could be taken. Throwing here also rolls back the TGFVAR row
    // inserted above, so no link is left without its ledger row.
    if (numSt < 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
    // The amount is stored as it is in the note and SINAL -1 makes it a debit when SaldoTroca sums
    // VALOR * SINAL. With a balance of 1000.00, an exchange of 300.00 leaves 700.00.
    Dm().dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFMST (NUMST, NUNOTA, CODVEND, CODPARC, VALOR, OBSERVACAO, SINAL, CODUSU)"
                       " VALUES (:NUMST, :NUNOTA, :CODVEND, :CODPARC, :VALOR, :OBSERVACAO, -1, :CODUSU)"),
        {{QStringLiteral("NUMST"), conv::Int(numSt)},
         {QStringLiteral("NUNOTA"), conv::Int(nuNotaTroca)},
         {QStringLiteral("CODVEND"), conv::Int(n.codVend)},
         {QStringLiteral("CODPARC"), conv::Int(n.codParc)},
         {QStringLiteral("VALOR"), {n.vlrNota, db::FieldType::Float}},
         {QStringLiteral("OBSERVACAO"),
          {QString::fromUtf8("Incluído pela ligação %1 -> %2").arg(nuNotaOrigem).arg(nuNotaTroca), db::FieldType::String}},
         {QStringLiteral("CODUSU"), conv::Int(Dm().CodUsuLogado)}});
  });
  return true;
}

// Takes either end of the link. The outputs are filled only after the commit, so they stay
// untouched when there is no link or a delete fails.
bool TdmNumeracaoMotor::DesfazLigacaoTroca(qint64 nuNota, qint64& nuNotaTroca, qint64& nuNotaOrigem) {
  qint64 troca = 0, origem = 0;
  if (!BuscaLigacaoTroca(nuNota, troca, origem)) return false;
  dmNumeracaoTroca::TrcEmTransacao(Dm(), [&] {
    Dm().dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND NUNOTAORIG = :NUNOTAORIG"
                                    " AND SEQUENCIA = 0 AND SEQUENCIAORIG = 0"),
                     {{QStringLiteral("NUNOTA"), conv::Int(troca)}, {QStringLiteral("NUNOTAORIG"), conv::Int(origem)}});
    // The ledger rows are found by the exchange note alone. Removing its debit gives the amount
    // back to the balance of that seller and partner.
    Dm().dba.ExecSQL(QStringLiteral("DELETE FROM TGFMST WHERE NUNOTA = :NUNOTA"),
                     {{QStringLiteral("NUNOTA"), conv::Int(troca)}});
  });
  nuNotaTroca = troca;
  nuNotaOrigem = origem;
  return true;
}

// The balance belongs to the pair of seller and partner in the note's header, not to the note: two
// notes with the same pair get the same figure. Without a TOP list, a note or a header it is 0.
double TdmNumeracaoMotor::SaldoTroca(qint64 nuNota) {
  if (Param.TopsTroca.isEmpty() || nuNota == 0) return 0;
  const dmNumeracaoTroca::TrcNota n = dmNumeracaoTroca::TrcLeNota(Dm(), nuNota);
  if (!n.existe) return 0;
  const double saldo =
      Dm().dba
          .SelectValue(QStringLiteral("SELECT COALESCE(SUM(VALOR * SINAL), 0) FROM TGFMST"
                                      " WHERE CODVEND = :CODVEND AND CODPARC = :CODPARC"),
                       {{QStringLiteral("CODVEND"), conv::Int(n.codVend)}, {QStringLiteral("CODPARC"), conv::Int(n.codParc)}})
          .toDouble();
  return Trunca(saldo, 2);
}

// True means either that the rule passed or that it does not apply; a refusal is always an
// exception. somar and subtrair adjust the base on which the seller's percentage is taken.
bool TdmNumeracaoMotor::ValidaTroca(qint64 nuNota, qint64 nuNotaOrigem, double somar, double subtrair,
                                    const QString& momento) {
  if (Param.TopsTroca.isEmpty() || Param.ValBonifTroca <= 0) return true;
  static const char* const kMomentos[] = {"Ligacao", "Confirmacao", "Faturamento"};
  const bool sempre = momento == QLatin1String("Sempre");
  // ValBonifTroca picks the one moment at which the rule runs: 1 for Ligacao, 2 for Confirmacao, 3
  // for Faturamento. The range is tested first so that a larger value never indexes past the
  // array. "Sempre" runs for any positive value.
  const bool doMomento = Param.ValBonifTroca >= 1 && Param.ValBonifTroca <= 3 &&
                         momento == QLatin1String(kMomentos[Param.ValBonifTroca - 1]);
  if (!sempre && !doMomento) return true;
  if (!EhTOPTroca(nuNota)) return true;
  qint64 origem = nuNotaOrigem;
  // Only at linking time is the nuNotaOrigem argument used. At the other moments the origin comes
  // from the stored link, and an exchange without one is refused.
  if (momento != QLatin1String("Ligacao")) {
    qint64 troca = 0;
    origem = 0;
    if (!BuscaLigacaoTroca(nuNota, troca, origem))
      throw Exception(QString::fromUtf8("Nro.Único: %1. Pedido de troca não possui a ligação.").arg(nuNota));
  }
  const dmNumeracaoTroca::TrcNota nota = dmNumeracaoTroca::TrcLeNota(Dm(), nuNota);
  const double saldo = SaldoTroca(nuNota);
  // Compared in whole cents so that binary fractions cannot decide the result. 150.00 against
  // 150.00 is 15000 on both sides and passes; a balance of 149.99 is refused.
  if (dmNumeracaoTroca::TrcCentavos(saldo) < dmNumeracaoTroca::TrcCentavos(nota.vlrNota))
    throw Exception(QString::fromUtf8("Nro.Único: %1. Valor da troca é maior que o saldo disponível [%2] para o cliente.")
                        .arg(nuNota)
                        .arg(os::FormatFloat(QStringLiteral("0.00"), saldo)));
  const dmNumeracaoTroca::TrcNota orig = dmNumeracaoTroca::TrcLeNota(Dm(), origem);
  num::Decimal base;
  // The origin counts only while it is pending, and then less what its pending items have already
  // had checked. A header of 1000.00 with 200.00 checked gives a base of 800.00.
  if (orig.existe && orig.pendente == QLatin1String("S")) {
    const double cortado = Dm().dba
                               .SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRUNIT * QTDCONFERIDA), 0) FROM TGFITE"
                                                           " WHERE NUNOTA = :NUNOTA AND PENDENTE = 'S'"),
                                            {{QStringLiteral("NUNOTA"), conv::Int(origem)}})
                               .toDouble();
    base = num::Dec(orig.vlrNota) - num::Dec(cortado);
  }
  base += num::Dec(somar) - num::Dec(subtrair);
  // A note without a seller gets 0 percent, hence a limit of 0, so an exchange of any positive
  // value is refused.
  const double percTroca =
      nota.codVend == 0 ? 0
                        : Dm().dba
                              .SelectValue(QStringLiteral("SELECT PERCTROCA FROM TGFVEN WHERE CODVEND = :CODVEND"),
                                           {{QStringLiteral("CODVEND"), conv::Int(nota.codVend)}})
                              .toDouble();
  const double limite = base.Percentual(num::Dec(percTroca)).Arredonda(4).Valor();
  // The margin is half of the fourth decimal, the precision the limit was rounded to. A base of
  // 800.00 at 5 percent gives 40.0000, which admits a note of 40.00; a limit of 39.9999 would not.
  if (limite < nota.vlrNota - 0.00005)
    throw Exception(
        QString::fromUtf8("Nro.Único: %1. Percentual da troca ultrapassou o percentual cadastrado para o vendedor.").arg(nuNota));
  return true;
}
