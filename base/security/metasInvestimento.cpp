// Investment authorisations: a note of a TOP linked to an investment budget
// uses authorised amounts (TGMAI) as used value (a final note) or as a
// commitment (a pending note), or takes over the commitments of the notes
// it comes from. The uses are TGMAIN rows; the authorisation's used and
// committed totals (TGMAI) follow its open uses (those not handed on to
// another note) in the same transaction, under the authorisation row's lock,
// so that two notes never take the same available amount.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/security/metasInterno.h"
#include "base/security/metdreal.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"

using namespace metas;

namespace {

const QString kSemAutorizacao = QStringLiteral("Não tem Autorização de Investimento disponível.");

}  // namespace

// Adds signed amounts to the authorisation's totals: positive ones take, negative ones give back.
// With confere, the available amount is tested in the WHERE of the update itself, so no other
// session can take it between the test and the write.
void TdmMetasONLine::AjustaTotaisAutorizacao(qint64 nuAutInv, double compromisso, double usado, bool confere) {
  if (compromisso == 0 && usado == 0) return;
  // A use takes only what is still available (another session's use in
  // between leaves less than was read).
  const QString condicao =
      confere ? QStringLiteral(" AND VLRAUTINV - VLRUSADO - VLRCANCELADO - VLRCOMPROMISSO >= :T") : QString();
  Parametros p{{QStringLiteral("A"), Int(nuAutInv)}, {QStringLiteral("C"), Num(compromisso)},
               {QStringLiteral("U"), Num(usado)}};
  // Half a cent of binary noise is allowed.
  if (confere) p.append({QStringLiteral("T"), Num(compromisso + usado - 0.005)});
  const int linhas = dba_.ExecSQL(QStringLiteral("UPDATE TGMAI SET VLRCOMPROMISSO = VLRCOMPROMISSO + :C,"
                                                 " VLRUSADO = VLRUSADO + :U WHERE NUAUTINV = :A") +
                                      condicao,
                                  p);
  // No row changed means that too little was left or that the authorisation does not exist; the
  // exception undoes the caller's transaction.
  if (confere && linhas == 0) throw Exception(kSemAutorizacao);
}

// Records a use by inserting first and adding to the existing row when the key is taken. In that
// second case PENDENTE keeps the value the row already had. The authorisation's totals are not
// touched here, so callers pair this with AjustaTotaisAutorizacao.
void TdmMetasONLine::InsereUso(qint64 nuAutInv, qint64 nuNota, qint64 nuNotaDest, double compromisso, double usado,
                               const QString& pendente) {
  const Parametros p{{QStringLiteral("A"), Int(nuAutInv)},       {QStringLiteral("N"), Int(nuNota)},
                     {QStringLiteral("D"), Int(nuNotaDest)},     {QStringLiteral("C"), Num(compromisso)},
                     {QStringLiteral("U"), Num(usado)},          {QStringLiteral("P"), Txt(pendente)}};
  try {
    // Some databases, PostgreSQL among them, reject further statements in a transaction after one
    // has failed. The update in the handler thus depends on the failed insert being kept apart
    // from the surrounding transaction.
    dba_.Guarded([&] {
      dba_.ExecSQL(QStringLiteral("INSERT INTO TGMAIN (NUAUTINV, NUNOTA, NUNOTADEST, VLRCOMPROMISSO, VLRUSADO, PENDENTE)"
                                  " VALUES (:A, :N, :D, :C, :U, :P)"),
                   p);
    });
  } catch (const db::EKeyViolation&) {
    // The key is used already: the amounts add to that row.
    dba_.ExecSQL(QStringLiteral("UPDATE TGMAIN SET VLRCOMPROMISSO = VLRCOMPROMISSO + :C, VLRUSADO = VLRUSADO + :U"
                                " WHERE NUAUTINV = :A AND NUNOTA = :N AND NUNOTADEST = :D"),
                 p);
  }
}

// Recomputes the note's uses from scratch: earlier uses are given back and deleted, then the value
// is taken either from the commitments of the origin notes or from free authorisations. It all
// happens in one transaction, so an exception at any step also restores the earlier uses. A value
// of zero or less only gives back.
void TdmMetasONLine::UsaAutorizacaoInvestimento(qint64 nuNota, int codTipOper, double valor, const QString& pendente) {
  auto metas = Abre(dba_,
                    {QStringLiteral("SELECT CFG.CODMETA FROM TGMCFG CFG WHERE CFG.ATIVO = 'S' AND CFG.INVESTIMENTO = 'S'"),
                     QStringLiteral("AND CFG.CODMETA IN (SELECT TME.CODMETA FROM TGMTME TME WHERE TME.CODTIPOPER = :TOP)"),
                     QStringLiteral("ORDER BY CFG.CODMETA")},
                    {{QStringLiteral("TOP"), Int(codTipOper)}});
  EmTransacao(dba_, [&] {
    // The note's earlier uses give back what they held.
    {
      // Only open uses are summed; those handed on to another note have already left the totals
      // and would otherwise be subtracted twice.
      auto usos = Abre(dba_,
                       {QStringLiteral("SELECT NUAUTINV, SUM(VLRCOMPROMISSO) AS COMPROMISSO, SUM(VLRUSADO) AS USADO FROM TGMAIN"),
                        QStringLiteral("WHERE NUNOTA = :NUNOTA AND COALESCE(NUNOTADEST, 0) = 0"),
                        QStringLiteral("GROUP BY NUAUTINV ORDER BY NUAUTINV")},
                       {{QStringLiteral("NUNOTA"), Int(nuNota)}});
      for (usos->First(); !usos->Eof(); usos->Next())
        AjustaTotaisAutorizacao(usos->Fields(0).AsInteger(), -usos->Fields(1).AsFloat(), -usos->Fields(2).AsFloat(),
                                false);
    }
    dba_.ExecSQL(QStringLiteral("DELETE FROM TGMAIN WHERE NUNOTA = :NUNOTA"), {{QStringLiteral("NUNOTA"), Int(nuNota)}});
    // Tested after the give-back, so that a note whose TOP has no investment budget, or whose
    // value is now zero, does not keep its old amounts. The return leaves only the lambda, and the
    // give-back is still committed.
    if (metas->IsEmpty() || valor <= 0) return;
    if (metas->RecordCount() > 1) throw Exception(QStringLiteral("Só pode existir um Orçamento de investimento."));
    metas->First();
    const int codMeta = static_cast<int>(metas->Fields(0).AsInteger());

    // The authorisations committed to the origin notes stay locked while
    // their commitments are taken over.
    const QString trava = dba_.GetDialect().RowLockSql();
    // Only the lock matters, so the rows read are dropped. A dialect without row locks gives an
    // empty text, and then the query would serve no purpose.
    if (!trava.isEmpty())
      Abre(dba_,
           {QStringLiteral("SELECT NUAUTINV FROM TGMAI WHERE NUAUTINV IN (SELECT AIN.NUAUTINV FROM TGMAIN AIN"
                           " WHERE AIN.NUNOTA IN (SELECT VAR.NUNOTAORIG FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA"
                           " AND VAR.NUNOTAORIG <> :NUNOTA))"),
            QStringLiteral("ORDER BY NUAUTINV") + trava},
           {{QStringLiteral("NUNOTA"), Int(nuNota)}});
    // The descending order puts "S" before "N". The test on the first row and the loops in
    // UsaAutorizacaoOrigem both depend on it.
    auto origens = Abre(dba_,
                        {QStringLiteral("SELECT DISTINCT AIN.NUAUTINV, AIN.NUNOTA, AIN.VLRCOMPROMISSO, AIN.PENDENTE"),
                         QStringLiteral("FROM TGMAIN AIN WHERE AIN.VLRCOMPROMISSO > 0 AND AIN.NUNOTA IN"),
                         QStringLiteral("(SELECT VAR.NUNOTAORIG FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA"
                                        " AND VAR.NUNOTAORIG <> :NUNOTA)"),
                         QStringLiteral("ORDER BY AIN.PENDENTE DESC, AIN.NUAUTINV, AIN.NUNOTA")},
                        {{QStringLiteral("NUNOTA"), Int(nuNota)}});
    if (!origens->IsEmpty()) {
      origens->First();
      // With "S" sorted first, an "N" on the first row means that no commitment of the origins is
      // still pending.
      if (origens->Fields(3).AsString().trimmed() == QLatin1String("N"))
        throw Exception(QStringLiteral("Todas Autorizações comprometidas com a origem já foram usadas."));
      // The rows are copied out first because UsaAutorizacaoOrigem changes the same TGMAIN rows.
      QList<QVariantList> linhas;
      for (; !origens->Eof(); origens->Next())
        linhas.append({origens->Fields(0).AsInteger(), origens->Fields(1).AsInteger(), origens->Fields(2).AsFloat(),
                       origens->Fields(3).AsString().trimmed()});
      UsaAutorizacaoOrigem(nuNota, pendente, valor, linhas);
      // A note whose origins hold commitments is served from those alone; it does not fall through
      // to free authorisations when they are too small, but fails.
      return;
    }

    // One row per apportionment, where a missing or zero cost centre, nature or project is taken
    // from the note. Without apportionment the single row counts as 100 percent.
    auto rateio = Abre(dba_,
                       {QStringLiteral("SELECT CAB.CODEMP,"),
                        QStringLiteral("CASE WHEN COALESCE(RAT.CODCENCUS, 0) = 0 THEN CAB.CODCENCUS ELSE RAT.CODCENCUS END AS CODCENCUS,"),
                        QStringLiteral("CASE WHEN COALESCE(RAT.CODNAT, 0) = 0 THEN CAB.CODNAT ELSE RAT.CODNAT END AS CODNAT,"),
                        QStringLiteral("CASE WHEN COALESCE(RAT.CODPROJ, 0) = 0 THEN CAB.CODPROJ ELSE RAT.CODPROJ END AS CODPROJ,"),
                        QStringLiteral("COALESCE(RAT.PERCRATEIO, 100) AS PERCRATEIO"), QStringLiteral("FROM TGFCAB CAB"),
                        QStringLiteral("LEFT JOIN TGFRAT RAT ON (RAT.ORIGEM = 'E' AND RAT.NUFIN = CAB.NUNOTA"
                                       " AND RAT.PERCRATEIO > 0)"),
                        QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA ORDER BY 2, 3, 4")},
                       {{QStringLiteral("NUNOTA"), Int(nuNota)}});
    for (rateio->First(); !rateio->Eof(); rateio->Next()) {
      const int codEmp = static_cast<int>(rateio->Fields(0).AsInteger());
      const qint64 codCenCus = rateio->Fields(1).AsInteger(), codNat = rateio->Fields(2).AsInteger(),
                   codProj = rateio->Fields(3).AsInteger();
      // Each share is rounded to cents on its own: 33.33 percent of 1000 needs 333.30.
      double necessidade = Arredonda(rateio->Fields(4).AsFloat() * valor / 100, 2);
      auto ai = Abre(dba_,
                     {QStringLiteral("SELECT NUAUTINV, BLOQUEADO,"
                                     " VLRAUTINV - VLRUSADO - VLRCANCELADO - VLRCOMPROMISSO AS DISPONIVEL FROM TGMAI"),
                      QStringLiteral("WHERE CODMETA = :CODMETA AND CODEMP = :CODEMP AND CODPROJ = :CODPROJ"),
                      QStringLiteral("AND CODCENCUS = :CODCENCUS AND CODNAT = :CODNAT"),
                      QStringLiteral("AND VLRAUTINV - VLRUSADO - VLRCANCELADO - VLRCOMPROMISSO > 0"),
                      // Locked until the transaction ends: a second note waits
                      // here and then reads what this one left.
                      QStringLiteral("ORDER BY CASE WHEN BLOQUEADO = 'S' THEN 0 ELSE 1 END, NUAUTINV") + trava},
                     {{QStringLiteral("CODMETA"), Int(codMeta)},
                      {QStringLiteral("CODEMP"), Int(codEmp)},
                      {QStringLiteral("CODPROJ"), Int(codProj)},
                      {QStringLiteral("CODCENCUS"), Int(codCenCus)},
                      {QStringLiteral("CODNAT"), Int(codNat)}});
      // Summed as decimals, so that binary noise cannot make a need equal to the total look
      // larger. Blocked authorisations are left out of the sum and only add a line to the error
      // text.
      num::Decimal soma;
      bool bloqueadas = false;
      for (ai->First(); !ai->Eof(); ai->Next()) {
        if (ai->Fields(1).AsString().trimmed() == QLatin1String("S"))
          bloqueadas = true;
        else
          soma += num::Decimal::De(ai->Fields(2).AsFloat());
      }
      const double total = soma.Arredonda(2).Valor();
      // The whole share is checked before any of it is taken. Shares are handled one by one, so a
      // later share with the same keys sees what an earlier one left.
      if (necessidade > total)
        throw Exception(kSemAutorizacao + QStringLiteral("\rTotal Autorizado: ") + conv::TextoValor(total) +
                        QStringLiteral("\rNecessidade: ") + conv::TextoValor(necessidade) +
                        (bloqueadas ? QStringLiteral("\rExistem A.I.bloqueadas.") : QString()) +
                        DescricaoOrcamentoInvestimento(codMeta, codEmp, codCenCus, codNat, codProj));
      for (ai->First(); !ai->Eof() && necessidade > 0; ai->Next()) {
        if (ai->Fields(1).AsString().trimmed() != QLatin1String("N")) continue;
        // Authorisations are used up in number order: with 300 and 500 available and a need of
        // 600, the first gives 300 and the second the other 300.
        const double parte = Arredonda(std::min(ai->Fields(2).AsFloat(), necessidade), 2);
        const bool final = pendente == QLatin1String("N");
        // A final note ("N") raises the used value and any other the commitment. The amount is
        // checked again in the update, which also covers dialects without row locks.
        AjustaTotaisAutorizacao(ai->Fields(0).AsInteger(), final ? 0 : parte, final ? parte : 0, true);
        // When two shares fall on the same authorisation, InsereUso adds the second to the row of
        // the first.
        InsereUso(ai->Fields(0).AsInteger(), nuNota, 0, final ? 0 : parte, final ? parte : 0, pendente);
        necessidade = Arredonda(necessidade - parte, 2);
      }
    }
  });
}

// Moves commitments of the origin notes to this note. Each entry holds authorisation, origin note,
// commitment and pending flag, in that order, with the "S" entries first. It runs inside the
// caller's transaction, which has already given back the note's own earlier uses.
void TdmMetasONLine::UsaAutorizacaoOrigem(qint64 nuNota, const QString& pendente, double necessidade,
                                          const QList<QVariantList>& origens) {
  necessidade = Arredonda(necessidade, 2);
  num::Decimal soma;
  for (const QVariantList& o : origens) {
    // Stopping at the first entry that is not "S" is enough only because of that order.
    if (o[3].toString() != QLatin1String("S")) break;
    soma += num::Decimal::De(o[2].toDouble());
  }
  const double total = soma.Arredonda(2).Valor();
  if (total < necessidade)
    throw Exception(QStringLiteral("Não tem Autorização de Investimento suficiente na origem.\rTotal Autorizado: ") +
                    conv::TextoValor(total) + QStringLiteral("\rNecessidade: ") + conv::TextoValor(necessidade));
  const bool pendenteS = pendente == QLatin1String("S");
  for (const QVariantList& o : origens) {
    if (necessidade <= 0 || o[3].toString() != QLatin1String("S")) break;
    const qint64 nuAutInv = o[0].toLongLong(), origem = o[1].toLongLong();
    const double compromisso = o[2].toDouble();
    double quantia = 0;
    const Parametros chave{{QStringLiteral("A"), Int(nuAutInv)}, {QStringLiteral("O"), Int(origem)},
                           {QStringLiteral("N"), Int(nuNota)}};
    // With commitments of 400 and 300 and a need of 600, the first is handed on whole and the
    // second is split, leaving 100 with its origin.
    if (necessidade >= compromisso) {
      quantia = compromisso;
      // The origin's commitment leaves the authorisation's total with it.
      if (dba_.ExecSQL(QStringLiteral("UPDATE TGMAIN SET NUNOTADEST = :N, PENDENTE = 'N' WHERE NUAUTINV = :A"
                                      " AND NUNOTA = :O AND COALESCE(NUNOTADEST, 0) = 0"),
                       chave) > 0)
        AjustaTotaisAutorizacao(nuAutInv, -compromisso, 0, false);
    } else {
      quantia = necessidade;
      // The part handed on becomes a separate row of the origin with this note as destination,
      // while the open row keeps the remainder and stays available to later notes.
      InsereUso(nuAutInv, origem, nuNota, pendenteS ? 0 : quantia, pendenteS ? quantia : 0, QStringLiteral("N"));
      if (dba_.ExecSQL(QStringLiteral("UPDATE TGMAIN SET VLRCOMPROMISSO = VLRCOMPROMISSO - :V WHERE NUAUTINV = :A"
                                      " AND NUNOTA = :O AND COALESCE(NUNOTADEST, 0) = 0"),
                       Parametros(chave) << qMakePair(QStringLiteral("V"), Num(quantia))) > 0)
        AjustaTotaisAutorizacao(nuAutInv, -quantia, 0, false);
    }
    // The note gets its own open row for the amount. For a pending note the authorisation's
    // commitment falls and rises by the same amount; for a final one it moves from committed to
    // used.
    InsereUso(nuAutInv, nuNota, 0, pendenteS ? quantia : 0, pendenteS ? 0 : quantia, pendente);
    // No availability check here: the amount was already held by the origin's commitment, so a
    // fully committed authorisation must not refuse it.
    AjustaTotaisAutorizacao(nuAutInv, pendenteS ? quantia : 0, pendenteS ? 0 : quantia, false);
    necessidade = Arredonda(necessidade - quantia, 2);
  }
}
