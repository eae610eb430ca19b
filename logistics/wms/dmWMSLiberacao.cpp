// What the commercial screens ask before they change a note the warehouse
// holds: whether it may be invoiced, returned, delivered or confirmed, and
// whether it may be deleted (its untouched receivings and separations are
// then taken apart). The guards only read: the state of each receiving or
// separation decides, and where a conference ended its check runs without
// writing its state or producing labels.
#include "logistics/wms/dmWMSLiberacao.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSConferencia.h"
#include "logistics/wms/dmWMSDocas.h"
#include "logistics/wms/dmWMSEnvio.h"
#include "logistics/wms/dmWMSEstoque.h"

namespace dmWMSLiberacao {

// Refuses, by throwing, what a note's warehouse documents do not yet allow, and takes apart those
// not yet started when the note is deleted or cancelled. The type "E" leads to the receivings, any
// other to the separations. The deletions work in two passes: first every document of the note
// must be in state 0, then, in one transaction, the note's items and link go, and the document
// itself once no other note is linked to it. The pending quantities are checked before the commit.
// The prefix built here is wording alone and is empty for letters not listed.
QString Prefixo(const QString& letra, qint64 nuNota) {
  const QString nu = QString::number(nuNota);
  if (letra == QLatin1String("C") || letra == QLatin1String("Q") || letra == QLatin1String("V"))
    return QStringLiteral("Nota nro único: ") + nu + QStringLiteral(" não está liberada para devolução. ");
  if (letra == QLatin1String("O") || letra == QLatin1String("P"))
    return QStringLiteral("Pedido nro único: ") + nu + QStringLiteral(" não está liberado para faturamento. ");
  if (letra == QLatin1String("J"))
    return QStringLiteral("Pedido nro único: ") + nu + QStringLiteral(" não está liberado para entrega. ");
  return {};
}

}  // namespace dmWMSLiberacao

// Returns quietly when nothing blocks, also for a note without documents, and throws at the first
// one that does. nuNota serves the message alone: the lists come from w_ without it, so w_ must
// already stand on this note.
void TLiberacaoWMS::ValidaLiberacaoWMS(qint64 nuNota, const QString& letra, const QString& tipAtualWMS) {
  const QString prefixo = dmWMSLiberacao::Prefixo(letra, nuNota);
  if (tipAtualWMS != QLatin1String("E")) {
    for (qint64 nuSep : w_.SeparacoesDaNota()) {
      const QVariantMap s = conv::Linha(C(),
                                        QStringLiteral("SELECT SITUACAO, STATUSCONF, NUCONFERENCIA FROM TGWSEP WHERE "
                                                       "NUSEPARACAO = :N"),
                                        {{QStringLiteral("N"), conv::Int(nuSep)}});
      if (s.isEmpty()) continue;
      const qint64 sit = conv::Inteiro(s, "SITUACAO");
      // When no conference is found the text is empty, which differs from "N", so a separation in
      // state 5 then passes.
      const QString destFinal =
          C().SelectValue(QStringLiteral("SELECT DESTFINAL FROM TGWCON WHERE NUCONFERENCIA = :C"),
                          {{QStringLiteral("C"), conv::Int(conv::Inteiro(s, "NUCONFERENCIA"))}})
              .toString()
              .trimmed();
      // Separated (6), closed (8) and later states pass; 7 still waits for
      // its volumes.
      if (sit == 6 || sit >= 8 || (sit == 5 && destFinal != QLatin1String("N"))) continue;
      // From 0 upwards, the states that get here are 0 to 4, 5 with DESTFINAL "N", and 7, which
      // falls to the default.
      QString texto;
      switch (sit) {
        case 0: texto = QStringLiteral(" aguardando separação no WMS."); break;
        case 1: texto = QStringLiteral(" em processo de Separação no WMS."); break;
        case 2: texto = QStringLiteral(" aguardando conferência no WMS."); break;
        case 3: texto = QStringLiteral(" em processo de conferência no WMS."); break;
        // The separation is refused whatever the check returns; its result just picks between "not
        // finished" and "with divergences". Status 3 is answered first, without running the check.
        case 4: {
          const qint64 status = conv::Inteiro(s, "STATUSCONF");
          texto = status == 3 ? QStringLiteral(" aguardando recontagem no WMS.")
                  : w_.Conferencia().ConferenciaExpedicaoOk(nuSep, conv::Inteiro(s, "NUCONFERENCIA"), false)
                      ? QStringLiteral(". Conferência no WMS não foi finalizada.")
                      : QStringLiteral(". Conferência no WMS com divergências.");
          break;
        }
        case 5: texto = QStringLiteral(". Conferência no checkout ainda não foi enviada para Doca."); break;
        default: texto = QStringLiteral(". Aguardando conferência de Volumes."); break;
      }
      throw Exception(prefixo + QStringLiteral("Separação: ") + QString::number(nuSep) + texto);
    }
    // Receivings are not looked at for a note that is not of type "E".
    return;
  }
  for (qint64 nuRec : w_.RecebimentosDaNota()) {
    const QVariantMap r = conv::Linha(C(), QStringLiteral("SELECT SITUACAO, STATUSCONF FROM TGWREC WHERE "
                                                          "NURECEBIMENTO = :N"),
                                      {{QStringLiteral("N"), conv::Int(nuRec)}});
    if (r.isEmpty()) continue;
    const qint64 sit = conv::Inteiro(r, "SITUACAO");
    // States above 4 pass, so the default case below is state 4: a receiving in state 4 is still
    // refused, one in state 5 is not.
    if (sit > 4) continue;
    const QString nu = QString::number(nuRec);
    QString texto;
    switch (sit) {
      case 0: texto = QStringLiteral("Recebimento: ") + nu + QStringLiteral(" no WMS aguardando conferência."); break;
      case 1: texto = QStringLiteral("Recebimento: ") + nu + QStringLiteral(" no WMS em processo de conferência."); break;
      // Same scheme as state 4 of a separation: the recount comes first, then the read-only check
      // chooses the words, and the refusal stands either way.
      case 2: {
        const qint64 status = conv::Inteiro(r, "STATUSCONF");
        texto =
            status == 3 ? QStringLiteral("Recebimento: ") + nu + QStringLiteral(" no WMS aguardando recontagem.")
            : w_.Conferencia().ConferenciaRecebimentoOk(nuRec, false)
                ? QStringLiteral("Conferência do Recebimento: ") + nu + QStringLiteral(" no WMS não foi finalizada.")
                : QStringLiteral("Conferência do Recebimento: ") + nu + QStringLiteral(" no WMS com divergências.");
        break;
      }
      case 3: texto = QStringLiteral("Recebimento: ") + nu + QStringLiteral(" no WMS aguardando armazenagem."); break;
      default:
        texto = QStringLiteral("Recebimento: ") + nu +
                QStringLiteral(". Armazenagem das mercadorias no WMS ainda não foi concluído.");
        break;
    }
    throw Exception(prefixo + texto);
  }
}

// Milder than ValidaLiberacaoWMS: states 0, 1 and 2 block, while from 3 on the note may be
// confirmed although its goods are not stored yet. Here too the receivings come from w_ without
// the note's number.
void TLiberacaoWMS::ValidaConfirmacaoRecebimento(qint64 nuNota) {
  if (!w_.NotaEnviadaWMS(nuNota, QStringLiteral("E"))) return;
  for (qint64 nuRec : w_.RecebimentosDaNota()) {
    const qint64 sit = C().SelectValue(QStringLiteral("SELECT SITUACAO FROM TGWREC WHERE NURECEBIMENTO = :N"),
                                       {{QStringLiteral("N"), conv::Int(nuRec)}})
                           .toLongLong();
    const QString nu = QString::number(nuRec);
    if (sit == 0)
      throw Exception(QStringLiteral("Nota não pode ser confirmada. Recebimento: ") + nu +
                      QStringLiteral(" ainda não passou pelo processo de conferência."));
    if (sit == 1)
      throw Exception(QStringLiteral("Nota não pode ser confirmada. Recebimento: ") + nu +
                      QStringLiteral(" está em processo de conferência."));
    // State 2 gets this one message without running the conference check, so it also covers a
    // conference that merely waits to be finished.
    if (sit == 2)
      throw Exception(QStringLiteral("Nota não pode ser confirmada. Processo de conferência do Recebimento: ") + nu +
                      QStringLiteral(" com divergências."));
  }
}

// Does the same work as a deletion, so a note whose receivings are all in state 0 can be cancelled
// and loses them; otherwise the refusal comes without the receiving's number.
void TLiberacaoWMS::CancelaRecebimentosNota(qint64 nuNota) {
  ExcluiRecebimentosNota(nuNota, QStringLiteral("Não preparado para cancelamento de Notas/Pedidos configurados para "
                                                "entrar no WMS. Faça nota de devolução."),
                         false);
}

// recusa is the text of the refusal; with comNumero the receiving's number and a full stop are
// added to it, so the text must then end ready for a number.
void TLiberacaoWMS::ExcluiRecebimentosNota(qint64 nuNota, const QString& recusa, bool comNumero) {
  const QList<QVariantMap> recs = conv::Linhas(
      C(), QStringLiteral("SELECT REC.NURECEBIMENTO, REC.SITUACAO, REC.CODDOCA FROM TGWRXN RXN JOIN TGWREC REC ON "
                          "REC.NURECEBIMENTO = RXN.NURECEBIMENTO WHERE RXN.NUNOTA = :NUNOTA ORDER BY 1"),
      conv::Nota(nuNota));
  // All receivings are tested before the first delete. If one is in state 0 and another in state
  // 1, nothing is removed.
  for (const QVariantMap& r : recs)
    if (conv::Inteiro(r, "SITUACAO") != 0)
      throw Exception(comNumero ? recusa + conv::Texto(r, "NURECEBIMENTO") + QStringLiteral(".") : recusa);
  db::Transaction t(C());
  for (const QVariantMap& r : recs) {
    const conv::Binds rec{{QStringLiteral("NURECEBIMENTO"), conv::Int(conv::Inteiro(r, "NURECEBIMENTO"))},
                          {QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
    C().ExecSQL(QStringLiteral("DELETE FROM TGWITER WHERE NURECEBIMENTO = :NURECEBIMENTO AND NUNOTA = :NUNOTA"), rec);
    C().ExecSQL(QStringLiteral("DELETE FROM TGWRXN WHERE NURECEBIMENTO = :NURECEBIMENTO AND NUNOTA = :NUNOTA"), rec);
    // Counted after this note's link is gone, so zero means it was the last one. In a receiving
    // shared by notes 10 and 11, deleting 10 leaves a count of 1, and the receiving stays with the
    // items of 11.
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWRXN WHERE NURECEBIMENTO = :NURECEBIMENTO"), rec)
            .toLongLong() == 0) {
      // Clears whatever items remain under other note numbers, so that none outlives its
      // receiving.
      C().ExecSQL(QStringLiteral("DELETE FROM TGWITER WHERE NURECEBIMENTO = :NURECEBIMENTO"), rec);
      C().ExecSQL(QStringLiteral("DELETE FROM TGWREC WHERE NURECEBIMENTO = :NURECEBIMENTO"), rec);
      // Comes after the delete, so the receiving is no longer there when its dock is looked at.
      w_.Docas().LiberaDocaSeLivre(static_cast<int>(conv::Inteiro(r, "CODDOCA")));
    }
  }
  // Runs inside the transaction so that it sees the deletes; if it throws, Commit is not reached.
  w_.Estoque().ValidaPendentesEstoque();
  t.Commit();
}

// Despite the name it does more than check: when nothing blocks, it deletes the note's receivings
// or separations. The note itself is left to the caller.
void TLiberacaoWMS::ValidaExclusaoNota(qint64 nuNota, const QString& tipAtualWMS) {
  const conv::Binds nota = conv::Nota(nuNota);
  if (tipAtualWMS == QLatin1String("E")) {
    ExcluiRecebimentosNota(nuNota, QStringLiteral("Nota/Pedido utilizado no WMS, não pode ser excluído. Recebimento: "),
                           true);
    return;
  }
  // Dock and load order are read along here because they are needed after the separation row has
  // been deleted.
  const QList<QVariantMap> seps = conv::Linhas(
      C(), QStringLiteral("SELECT SEP.NUSEPARACAO, SEP.SITUACAO, SEP.CODDOCA, SEP.CODEMPOC, SEP.ORDEMCARGA FROM TGWSXN "
                          "SXN JOIN TGWSEP SEP ON SEP.NUSEPARACAO = SXN.NUSEPARACAO WHERE SXN.NUNOTA = :NUNOTA ORDER BY 1"),
      nota);
  // As with the receivings, one separation past state 0 refuses the whole deletion before anything
  // is touched.
  for (const QVariantMap& s : seps)
    if (conv::Inteiro(s, "SITUACAO") != 0)
      throw Exception(QStringLiteral("Nota/Pedido utilizado no WMS, não pode ser excluído. Separação: ") +
                      conv::Texto(s, "NUSEPARACAO") + QStringLiteral("."));
  db::Transaction t(C());
  for (const QVariantMap& s : seps) {
    const conv::Binds sep{{QStringLiteral("NUSEPARACAO"), conv::Int(conv::Inteiro(s, "NUSEPARACAO"))},
                          {QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
    C().ExecSQL(QStringLiteral("DELETE FROM TGWITE WHERE NUSEPARACAO = :NUSEPARACAO AND NUNOTA = :NUNOTA"), sep);
    C().ExecSQL(QStringLiteral("DELETE FROM TGWSXN WHERE NUSEPARACAO = :NUSEPARACAO AND NUNOTA = :NUNOTA"), sep);
    // Other notes still use this separation, so its row, the state of its load order and its dock
    // stay as they are.
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUSEPARACAO = :NUSEPARACAO"), sep).toLongLong() >
        0)
      continue;
    C().ExecSQL(QStringLiteral("DELETE FROM TGWSEP WHERE NUSEPARACAO = :NUSEPARACAO"), sep);
    // With the separation gone, the load order's send state is set back to "N". This is done for
    // each separation deleted, not once per note.
    w_.Envio().GravaEnvioOC(static_cast<int>(conv::Inteiro(s, "CODEMPOC")), conv::Inteiro(s, "ORDEMCARGA"),
                            QStringLiteral("N"));
    w_.Docas().LiberaDocaSeLivre(static_cast<int>(conv::Inteiro(s, "CODDOCA")));
  }
  w_.Estoque().ValidaPendentesEstoque();
  t.Commit();
}
