// Cancelling a note the warehouse holds: the question before it, the
// separations of an outbound note taken apart (the note's items leave the
// separation and the untouched separation task, with the pending stock
// they booked), and the stock that an occurrence note took out of its
// addresses put back.
//
// Each separation is locked and read again before it changes, and so are
// the items of its task: of a cancellation and a terminal starting the
// task (or an office planning it) at the same time, one waits for the
// other and the loser sees the winner's rows.
#include "logistics/wms/dmWMSCancelamento.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSDevolucao.h"
#include "logistics/wms/dmWMSDocas.h"
#include "logistics/wms/dmWMSEnvio.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/ui/Dialogs.h"

namespace dmWMSCancelamento {

// Both questions are asked by ValidaCancelamentoNota, which decodes them with fromUtf8 because
// they are narrow literals with accents.
const char* const kSeparacaoAndamento = "Separação no WMS já está em andamento. Prossegue com o cancelamento ?";
const char* const kRecebimentoAndamento = "Recebimento no WMS já está em andamento. Prossegue com o cancelamento ?";

}  // namespace dmWMSCancelamento

// A task counts as started as soon as one of its items has left situation A, cancelled items
// included. Number 0 means there is no task, so nothing has started.
bool TCancelamentoWMS::TarefaIniciada(qint64 nuTarefa) {
  if (nuTarefa == 0) return false;
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = :T AND SITUACAO <> 'A'"),
                         {{QStringLiteral("T"), conv::Int(nuTarefa)}})
             .toLongLong() > 0;
}

// Answers whether the cancellation may go on. A note not sent to the warehouse passes at once. For
// outbound notes (B) the separations are examined, otherwise the receivings. Conditions that
// forbid it raise an exception; work merely under way leads to a question, and the user's answer
// is the result. Nothing is changed or locked here, which is why CancelaSeparacoesNota checks the
// situations again.
bool TCancelamentoWMS::ValidaCancelamentoNota(qint64 nuNota, const QString& tipAtualWMS) {
  w_.CarregaParametros();
  // This call also fills the lists of separations and receivings that the loops below go through,
  // so it has to come before them.
  if (!w_.NotaEnviadaWMS(nuNota, tipAtualWMS)) return true;
  bool andamento = false;
  if (tipAtualWMS == QLatin1String("B")) {
    QString msgs;
    for (qint64 nuSep : w_.SeparacoesDaNota()) {
      const QVariantMap s =
          conv::Linha(C(), QStringLiteral("SELECT SITUACAO, NUTAREFA, NUNOTA, NUCONFERENCIA FROM TGWSEP WHERE "
                                          "NUSEPARACAO = :S"),
                      {{QStringLiteral("S"), conv::Int(nuSep)}});
      // A separation that is gone by now has nothing to hold the note back.
      if (s.isEmpty()) continue;
      const qint64 sit = conv::Inteiro(s, "SITUACAO");
      const qint64 tarefa = conv::Inteiro(s, "NUTAREFA");
      const QString nu = QString::number(nuSep);
      // Blocks only when all of this holds: the separation area conference is on, the separation
      // belongs to a single note, it has a task, and an item in situation E is heading for the
      // undefined checkout address.
      if (par_.SepAreaConf && !conv::Nulo(s.value(QStringLiteral("NUNOTA"))) && tarefa != 0 &&
          C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = :T AND SITUACAO = 'E' AND "
                                         "CODENDDESTINO = :D"),
                          {{QStringLiteral("T"), conv::Int(tarefa)},
                           {QStringLiteral("D"), conv::Int(par_.EndCheckoutIndef)}})
                  .toLongLong() > 0)
        msgs += QStringLiteral("Separação: ") + nu +
                QStringLiteral(". Existem tarefas no WMS, com checkout indefinido, em andamento neste momento. Aguarde "
                               "finalização.\r");
      // A conference number with the separation still at situation 4 or below means the conference
      // has not ended.
      if (conv::Inteiro(s, "NUCONFERENCIA") != 0 && sit <= 4)
        msgs += QStringLiteral("Separação: ") + nu +
                QStringLiteral(". Conferência no WMS em andamento neste momento. Aguarde finalização.\r");
      // Situation 0 is untouched and anything above 1 is under way. Situation 1 alone does not
      // tell, so the items of the task decide.
      if (sit > 1 || (sit == 1 && TarefaIniciada(tarefa))) andamento = true;
    }
    // The messages of all separations are gathered first, so the user sees every obstacle at once,
    // and the question is not asked when one exists.
    if (!msgs.isEmpty()) throw Exception(msgs);
    // The question appears only when something is under way; otherwise the answer is yes without a
    // dialog.
    return !andamento || ui::PerguntaSimNao(QString::fromUtf8(dmWMSCancelamento::kSeparacaoAndamento));
  }
  for (qint64 nuRec : w_.RecebimentosDaNota()) {
    const QVariantMap r = conv::Linha(C(), QStringLiteral("SELECT SITUACAO, NUTAREFA FROM TGWREC WHERE NURECEBIMENTO = :R"),
                                      {{QStringLiteral("R"), conv::Int(nuRec)}});
    if (r.isEmpty()) continue;
    const qint64 sit = conv::Inteiro(r, "SITUACAO");
    // For receivings the limit is 4: above it work has begun, and at 4 it depends on whether the
    // task was started.
    if (sit > 4 || (sit == 4 && TarefaIniciada(conv::Inteiro(r, "NUTAREFA")))) andamento = true;
  }
  return !andamento || ui::PerguntaSimNao(QString::fromUtf8(dmWMSCancelamento::kRecebimentoAndamento));
}

// Takes the note out of each separation it is still active in (STATUSNOTA N). The way depends on
// the separation's situation: an untouched one is taken apart by RetiraNotaSeparacao, a started
// one gets its goods sent back to storage, and some situations refuse with an exception.
// Everything runs in one transaction, so a refusal at the second separation also undoes the first.
void TCancelamentoWMS::CancelaSeparacoesNota(qint64 nuNota) {
  w_.CarregaParametros();
  const QString trava = C().GetDialect().RowLockSql();
  db::Transaction t(C());
  // The fixed order makes two cancellations that share separations lock them in the same sequence,
  // instead of each waiting for the other.
  const QList<QVariantMap> links =
      conv::Linhas(C(), QStringLiteral("SELECT NUSEPARACAO FROM TGWSXN WHERE NUNOTA = :NUNOTA AND STATUSNOTA = 'N' "
                                       "ORDER BY 1"),
                   conv::Nota(nuNota));
  bool esperou = false;
  for (const QVariantMap& l : links) {
    const qint64 nuSep = conv::Inteiro(l, "NUSEPARACAO");
    const conv::Binds sepNota{{QStringLiteral("S"), conv::Int(nuSep)}, {QStringLiteral("N"), conv::Int(nuNota)}};
    // Read again under the separation's lock, and the items of its task
    // under theirs: another session may have taken the note out, moved the
    // separation on or a terminal started the task meanwhile.
    const QVariantMap s = conv::Linha(
        C(), QStringLiteral("SELECT SITUACAO, NUTAREFA, NUNOTA FROM TGWSEP WHERE NUSEPARACAO = :S") + trava,
        {{QStringLiteral("S"), conv::Int(nuSep)}});
    // The hook runs once, after the first separation is locked. The call after the loop covers a
    // note without separations.
    if (!esperou && w_.AntesDeGravar) w_.AntesDeGravar();
    esperou = true;
    // The link is checked again because the list was read before the lock; a note taken out
    // meanwhile is skipped and its goods are not returned twice.
    if (s.isEmpty() ||
        C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUSEPARACAO = :S AND NUNOTA = :N AND "
                                       "STATUSNOTA = 'N'"),
                        sepNota)
                .toLongLong() == 0)
      continue;
    const qint64 sit = conv::Inteiro(s, "SITUACAO");
    const qint64 tarefa = conv::Inteiro(s, "NUTAREFA");
    // Remembered now, because the end of the loop body clears NUNOTA.
    const bool porPedido = !conv::Nulo(s.value(QStringLiteral("NUNOTA")));
    // The rows read are not used; the query only takes the locks. It has to come before
    // TarefaIniciada, so that a terminal cannot start an item between the check and the change.
    if (tarefa != 0)
      conv::Linhas(C(), QStringLiteral("SELECT SEQUENCIA FROM TGWITT WHERE NUTAREFA = :T") + trava,
                   {{QStringLiteral("T"), conv::Int(tarefa)}});
    // A task a terminal already started is never taken apart here, even
    // while the separation still shows it untouched.
    if ((sit == 0 || sit == 1) && !TarefaIniciada(tarefa)) {
      RetiraNotaSeparacao(nuSep, nuNota);
    } else if (sit == 3 && porPedido) {
      // Applies only to a separation made for a single note. At situation 3 without NUNOTA the
      // flow falls to the last branch and the goods go back to storage.
      throw Exception(QStringLiteral("Nota/Pedido não pode ser cancelado. Conferência no checkout em andamento, aguarde a "
                                     "conclusão."));
    } else if (sit == 6) {
      throw Exception(QStringLiteral("Nota não pode ser cancelada após liberação da Doca. Esta operação deixaria o "
                                     "Estoque negativo. Faça nota de Devolução."));
    } else if ((sit == 0 || sit == 1) &&
               C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUSEPARACAO = :S"),
                               {{QStringLiteral("S"), conv::Int(nuSep)}})
                       .toLongLong() == 1) {
      // The note alone in a started task: what is still open is cancelled
      // with its pending stock and the replenishments it waits for; what
      // was done goes back to storage.
      for (const QVariantMap& i : conv::Linhas(
               C(), QStringLiteral("SELECT SEQUENCIA, CODEMP, CODLOCAL, CODPROD, CONTROLE, CODENDORIGEM, CODENDDESTINO, "
                                   "QTDORIG, QTDDEST, CODVOLORIG, CODVOLDEST FROM TGWITT WHERE NUTAREFA = :T AND SITUACAO "
                                   "= 'A' ORDER BY SEQUENCIA"),
               {{QStringLiteral("T"), conv::Int(tarefa)}})) {
        const int seq = static_cast<int>(conv::Inteiro(i, "SEQUENCIA"));
        // The item is closed before the count below, which would otherwise still see it as open.
        C().ExecSQL(QStringLiteral("UPDATE TGWITT SET SITUACAO = 'C' WHERE NUTAREFA = :T AND SEQUENCIA = :Q"),
                    {{QStringLiteral("T"), conv::Int(tarefa)}, {QStringLiteral("Q"), conv::Int(seq)}});
        const int codEmp = static_cast<int>(conv::Inteiro(i, "CODEMP"));
        const int codLocal = static_cast<int>(conv::Inteiro(i, "CODLOCAL"));
        const int codProd = static_cast<int>(conv::Inteiro(i, "CODPROD"));
        const QString controle = conv::OuEspaco(conv::TextoBruto(i, "CONTROLE"));
        const QString volOrig = conv::Texto(i, "CODVOLORIG"), volDest = conv::Texto(i, "CODVOLDEST");
        const num::Decimal qo = conv::Quantia(i.value(QStringLiteral("QTDORIG")));
        const num::Decimal qd = conv::Quantia(i.value(QStringLiteral("QTDDEST")));
        // The booking is undone by adding the negative amounts, first in the standard unit and
        // then in the item's own: 2 boxes of 12 give -24 and -2. Address 0 means that side has no
        // booking.
        if (const int o = static_cast<int>(conv::Inteiro(i, "CODENDORIGEM")))
          w_.Estoque().SomaSaidaPendente(codEmp, codLocal, -w_.Unidades().ConverteParaVolPadrao(codProd, volOrig, qo),
                                         -qo, volOrig, controle, codProd, o);
        if (const int d = static_cast<int>(conv::Inteiro(i, "CODENDDESTINO")))
          w_.Estoque().SomaEntradaPendente(codEmp, codLocal, -w_.Unidades().ConverteParaVolPadrao(codProd, volDest, qd),
                                           -qd, volDest, controle, codProd, d);
        w_.Devolucao().CancelaReabastecimentosDependentes(tarefa, seq);
      }
      // The task is closed only when every item is finished or cancelled. An item a terminal is
      // working on keeps it open.
      if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = :T AND SITUACAO NOT IN ('F', "
                                         "'C')"),
                          {{QStringLiteral("T"), conv::Int(tarefa)}})
              .toLongLong() == 0)
        C().ExecSQL(QStringLiteral("UPDATE TGWTAR SET SITUACAO = 'F', CODUSU = :U, DTALTER = :D WHERE NUTAREFA = :T"),
                    {{QStringLiteral("T"), conv::Int(tarefa)},
                     {QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)},
                     {QStringLiteral("D"), conv::DataHora(dm_.DataHoraServidor())}});
      // The return task is made first, and its number is then recorded with the cancelled note.
      w_.Devolucao().MarcaNotaCancelada(nuSep, w_.Devolucao().DevolveExecutadosArmazenagem(tarefa, nuNota, nuSep),
                                        nuNota);
    } else if (sit < 8) {
      // Goods already picked go back to storage through a new task, which
      // waits for what the separation task still brings.
      const qint64 volta = w_.Devolucao().DevolveSeparadosArmazenagem(nuNota, nuSep);
      // Dependencies can be passed on only when a return task was made and there is a separation
      // task to take them from.
      if (volta != 0 && tarefa != 0) w_.Devolucao().PassaDependenciasSeparacao(tarefa, volta);
      w_.Devolucao().MarcaNotaCancelada(nuSep, volta, nuNota);
    }
    // Clears the number only where it is this note's. After RetiraNotaSeparacao has deleted the
    // separation, the update simply finds no row.
    C().ExecSQL(QStringLiteral("UPDATE TGWSEP SET NUNOTA = NULL WHERE NUSEPARACAO = :S AND NUNOTA = :N"), sepNota);
  }
  if (!esperou && w_.AntesDeGravar) w_.AntesDeGravar();
  // Runs after the last change of pending stock and before the commit, so an exception here leaves
  // nothing written.
  w_.Estoque().ValidaPendentesEstoque();
  t.Commit();
}

// Removes the note from a separation whose task nobody has started: its share of the task, its
// items and its link, then the task and the separation themselves when they are left empty. It
// does not check the situation; the caller must hold the locks and have seen that the task is
// untouched. The transaction nests inside the caller's.
void TCancelamentoWMS::RetiraNotaSeparacao(qint64 nuSeparacao, qint64 nuNota) {
  const conv::Binds sepNota{{QStringLiteral("S"), conv::Int(nuSeparacao)}, {QStringLiteral("N"), conv::Int(nuNota)}};
  const QVariantMap sep = conv::Linha(
      C(), QStringLiteral("SELECT NUTAREFA, CODDOCA, CODEMPOC, ORDEMCARGA FROM TGWSEP WHERE NUSEPARACAO = :S"),
      {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
  if (sep.isEmpty()) return;
  // The task items are kept under the warehouse company, which can differ from the note's own
  // company.
  const int codEmpWMS = w_.EmpresaWMS(static_cast<int>(
      C().SelectValue(QStringLiteral("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
          .toLongLong()));
  db::Transaction t(C());
  // These rows go for the whole separation, not just for the note.
  C().ExecSQL(QStringLiteral("DELETE FROM TGWCCX WHERE NUSEPARACAO = :S"), {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
  const qint64 nuTarefa = conv::Inteiro(sep, "NUTAREFA");
  if (nuTarefa != 0) {
    // The note's share of the untouched task: each grouped item consumes
    // the task items of its product in order, their pending stock given
    // back.
    const QList<QVariantMap> itens = conv::Linhas(
        C(), QStringLiteral("SELECT I.CODPROD, I.CONTROLE, SUM(W.QTDWMS) AS QTD FROM TGWITE W JOIN TGFITE I ON "
                            "I.NUNOTA = W.NUNOTA AND I.SEQUENCIA = W.SEQNOTA WHERE W.NUSEPARACAO = :S AND W.NUNOTA = :N "
                            "GROUP BY I.CODPROD, I.CONTROLE ORDER BY I.CODPROD, I.CONTROLE"),
        sepNota);
    for (const QVariantMap& it : itens) {
      const int codProd = static_cast<int>(conv::Inteiro(it, "CODPROD"));
      // A blank control is searched as a single space, the form used for the task items; an empty
      // text would not match them.
      QString controle = conv::Texto(it, "CONTROLE");
      if (controle.trimmed().isEmpty()) controle = QStringLiteral(" ");
      num::Decimal q = conv::Quantia(it.value(QStringLiteral("QTD")));
      const QList<QVariantMap> tarefaItens = conv::Linhas(
          C(), QStringLiteral("SELECT SEQUENCIA, CODENDORIGEM, CODENDDESTINO, QTDORIG, QTDDEST, CODVOLORIG, CODVOLDEST "
                              "FROM TGWITT WHERE NUTAREFA = :T AND CODEMP = :E AND CODLOCAL = 0 AND CODPROD = :P AND "
                              "CONTROLE = :C ORDER BY SEQUENCIA"),
          {{QStringLiteral("T"), conv::Int(nuTarefa)},
           {QStringLiteral("E"), conv::Int(codEmpWMS)},
           {QStringLiteral("P"), conv::Int(codProd)},
           {QStringLiteral("C"), conv::Txt(controle)}});
      // The note's quantity q is used up item by item, in the standard unit. With q = 30 and two
      // items of 2 boxes of 12, the first (24) is removed whole and q falls to 6; the second gives
      // up 0.5 box, keeps 1.5, and the loop ends with q at 0.
      for (const QVariantMap& ti : tarefaItens) {
        if (q <= num::Decimal()) break;
        const int seq = static_cast<int>(conv::Inteiro(ti, "SEQUENCIA"));
        const QString volOrig = conv::Texto(ti, "CODVOLORIG"), volDest = conv::Texto(ti, "CODVOLDEST");
        const num::Decimal qtdOrig = conv::Quantia(ti.value(QStringLiteral("QTDORIG")));
        const num::Decimal qtdDest = conv::Quantia(ti.value(QStringLiteral("QTDDEST")));
        const num::Decimal total = w_.Unidades().ConverteParaVolPadrao(codProd, volOrig, qtdOrig);
        const num::Decimal e = total < q ? total : q;
        const bool inteiro = e == total;
        // When the item goes whole, its stored quantities are used as they are, so no conversion
        // rounding leaves a remainder in the pending stock.
        const num::Decimal eOrig = inteiro ? qtdOrig : w_.Unidades().ConverteDeVolPadrao(codProd, volOrig, e);
        const num::Decimal eDest = inteiro ? qtdDest : w_.Unidades().ConverteDeVolPadrao(codProd, volDest, e);
        const int origem = static_cast<int>(conv::Inteiro(ti, "CODENDORIGEM"));
        const int destino = static_cast<int>(conv::Inteiro(ti, "CODENDDESTINO"));
        // Only the part taken is given back, in both units; what the other notes still need stays
        // booked.
        if (origem != 0) w_.Estoque().SomaSaidaPendente(codEmpWMS, 0, -e, -eOrig, volOrig, controle, codProd, origem);
        if (destino != 0)
          w_.Estoque().SomaEntradaPendente(codEmpWMS, 0, -e, -eDest, volDest, controle, codProd, destino);
        // Handled while the item still exists, because the dependencies are found by its task and
        // sequence number.
        ExcluiReabastecimentosDependentes(nuTarefa, seq);
        if (inteiro)
          w_.Tarefas().ExcluiItemTarefa(nuTarefa, seq);
        else
          C().ExecSQL(QStringLiteral("UPDATE TGWITT SET QTDORIG = :O, QTDDEST = :D WHERE NUTAREFA = :T AND "
                                     "SEQUENCIA = :Q"),
                      {{QStringLiteral("O"), conv::NumDe(qtdOrig - eOrig)},
                       {QStringLiteral("D"), conv::NumDe(qtdDest - eDest)},
                       {QStringLiteral("T"), conv::Int(nuTarefa)},
                       {QStringLiteral("Q"), conv::Int(seq)}});
        q -= e;
      }
    }
    const conv::Binds tb{{QStringLiteral("T"), conv::Int(nuTarefa)}};
    // Without items the task is removed in order: the separation lets go of it, the dependencies
    // in both directions are deleted, and the task row goes last, when none of these refer to it
    // any more.
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = :T"), tb).toLongLong() == 0) {
      C().ExecSQL(QStringLiteral("UPDATE TGWSEP SET NUTAREFA = NULL WHERE NUSEPARACAO = :S"),
                  {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
      C().ExecSQL(QStringLiteral("DELETE FROM TGWTDP WHERE NUTAREFA = :T OR NUTAREFADEP = :T"), tb);
      C().ExecSQL(QStringLiteral("DELETE FROM TGWTAR WHERE NUTAREFA = :T"), tb);
    }
  }
  // The quantities were read from these rows above, so they can be deleted only now.
  C().ExecSQL(QStringLiteral("DELETE FROM TGWITE WHERE NUSEPARACAO = :S AND NUNOTA = :N"), sepNota);
  C().ExecSQL(QStringLiteral("DELETE FROM TGWSXN WHERE NUSEPARACAO = :S AND NUNOTA = :N"), sepNota);
  // When the last note leaves, the separation goes too, its load is marked as not sent and its
  // dock is released if nothing else uses it. Company, load and dock come from the row read at the
  // start, since the separation no longer exists by then.
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUSEPARACAO = :S"),
                      {{QStringLiteral("S"), conv::Int(nuSeparacao)}})
          .toLongLong() == 0) {
    C().ExecSQL(QStringLiteral("DELETE FROM TGWSEP WHERE NUSEPARACAO = :S"), {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
    w_.Envio().GravaEnvioOC(static_cast<int>(conv::Inteiro(sep, "CODEMPOC")), conv::Inteiro(sep, "ORDEMCARGA"),
                            QStringLiteral("N"));
    w_.Docas().LiberaDocaSeLivre(static_cast<int>(conv::Inteiro(sep, "CODDOCA")));
  }
  w_.Estoque().ValidaPendentesEstoque();
  t.Commit();
}

// Removes the replenishments (task codes 4 and 15) that a given task item waits for. The
// dependency is dropped in each case, but the replenishment item itself only while it is still
// open (situation A), with its pending stock given back. One already under way carries on without
// the link.
void TCancelamentoWMS::ExcluiReabastecimentosDependentes(qint64 nuTarefa, int sequencia) {
  const QList<QVariantMap> reab = conv::Linhas(
      C(), QStringLiteral("SELECT D.NUTAREFA, D.SEQUENCIA FROM TGWTDP D JOIN TGWTAR T ON T.NUTAREFA = D.NUTAREFA WHERE "
                          "D.NUTAREFADEP = :T AND D.SEQUENCIADEP = :Q AND T.CODTAREFA IN (4, 15)"),
      {{QStringLiteral("T"), conv::Int(nuTarefa)}, {QStringLiteral("Q"), conv::Int(sequencia)}});
  for (const QVariantMap& r : reab) {
    const conv::Binds b{{QStringLiteral("T"), conv::Int(conv::Inteiro(r, "NUTAREFA"))},
                        {QStringLiteral("Q"), conv::Int(conv::Inteiro(r, "SEQUENCIA"))}};
    // Read before anything is deleted, as the quantities and addresses are needed to undo the
    // bookings. An empty result means the item is no longer open.
    const QVariantMap it = conv::Linha(
        C(), QStringLiteral("SELECT CODEMP, CODLOCAL, CODPROD, CONTROLE, CODENDORIGEM, CODENDDESTINO, QTDORIG, QTDDEST, "
                            "CODVOLORIG, CODVOLDEST FROM TGWITT WHERE NUTAREFA = :T AND SEQUENCIA = :Q AND SITUACAO = 'A'"),
        b);
    C().ExecSQL(QStringLiteral("DELETE FROM TGWTDP WHERE NUTAREFA = :T AND SEQUENCIA = :Q AND NUTAREFADEP = :D AND "
                               "SEQUENCIADEP = :E"),
                {b.at(0), b.at(1), {QStringLiteral("D"), conv::Int(nuTarefa)}, {QStringLiteral("E"), conv::Int(sequencia)}});
    if (it.isEmpty()) continue;
    const int codEmp = static_cast<int>(conv::Inteiro(it, "CODEMP"));
    const int codLocal = static_cast<int>(conv::Inteiro(it, "CODLOCAL"));
    const int codProd = static_cast<int>(conv::Inteiro(it, "CODPROD"));
    const QString controle = conv::Texto(it, "CONTROLE").isEmpty() ? QStringLiteral(" ") : conv::Texto(it, "CONTROLE");
    const QString volOrig = conv::Texto(it, "CODVOLORIG"), volDest = conv::Texto(it, "CODVOLDEST");
    const num::Decimal qo = conv::Quantia(it.value(QStringLiteral("QTDORIG")));
    const num::Decimal qd = conv::Quantia(it.value(QStringLiteral("QTDDEST")));
    // Undoes both sides of the booking with negative amounts, the outgoing at the origin and the
    // incoming at the destination. This must happen while the item's quantities are still at hand.
    if (const int o = static_cast<int>(conv::Inteiro(it, "CODENDORIGEM")))
      w_.Estoque().SomaSaidaPendente(codEmp, codLocal, -w_.Unidades().ConverteParaVolPadrao(codProd, volOrig, qo), -qo,
                                     volOrig, controle, codProd, o);
    if (const int d = static_cast<int>(conv::Inteiro(it, "CODENDDESTINO")))
      w_.Estoque().SomaEntradaPendente(codEmp, codLocal, -w_.Unidades().ConverteParaVolPadrao(codProd, volDest, qd),
                                       -qd, volDest, controle, codProd, d);
    w_.Tarefas().ExcluiItemTarefa(conv::Inteiro(r, "NUTAREFA"), static_cast<int>(conv::Inteiro(r, "SEQUENCIA")));
    const conv::Binds tb{b.at(0)};
    // A replenishment task can serve several items, so it is deleted only when its last one is
    // gone.
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = :T"), tb).toLongLong() == 0) {
      C().ExecSQL(QStringLiteral("DELETE FROM TGWTDP WHERE NUTAREFA = :T"), tb);
      C().ExecSQL(QStringLiteral("DELETE FROM TGWTAR WHERE NUTAREFA = :T"), tb);
    }
  }
}

// The occurrence rows in TGWENP are the mark of such a note. DevolveEstoqueOcorrencias deletes
// them as it puts the stock back, so afterwards the answer is no.
bool TCancelamentoWMS::NotaGeradaPeloWMS(qint64 nuNota) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWENP WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
             .toLongLong() > 0;
}

void TCancelamentoWMS::EstornaNotaGeradaWMS(qint64 nuNota) { DevolveEstoqueOcorrencias(nuNota); }

// Puts back at each address the stock the note's occurrence rows say was taken. The rows serve as
// both the amount to return and the proof that it is still owed, so deleting a row and returning
// its stock belong to one transaction.
void TCancelamentoWMS::DevolveEstoqueOcorrencias(qint64 nuNota) {
  const QString tipMov = conv::Texto(w_.Cabecalho(nuNota), "TIPMOV");
  // For notes of movement type E nothing is returned and the occurrence rows stay.
  if (tipMov == QLatin1String("E")) return;
  db::Transaction t(C());
  // The occurrence rows are read under their lock and deleted one by one:
  // a second cancellation finds none left and puts nothing back twice.
  for (const QVariantMap& o :
       conv::Linhas(C(), QStringLiteral("SELECT SEQUENCIA, CODEMP, CODLOCAL, CODPROD, CONTROLE, CODEND, CODVOL, ESTOQUE, "
                                        "ESTOQUEVOLPAD FROM TGWENP WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA, CODEND") +
                            C().GetDialect().RowLockSql(),
                    conv::Nota(nuNota))) {
    const int codEmp = static_cast<int>(conv::Inteiro(o, "CODEMP"));
    const int codLocal = static_cast<int>(conv::Inteiro(o, "CODLOCAL"));
    const int codProd = static_cast<int>(conv::Inteiro(o, "CODPROD"));
    const int codEnd = static_cast<int>(conv::Inteiro(o, "CODEND"));
    // The control is taken as stored, without trimming, because it is part of the delete condition
    // and of the stock key.
    const QString controle = o.value(QStringLiteral("CONTROLE")).toString();
    const QString codVol = conv::Texto(o, "CODVOL");
    const int apagadas = C().ExecSQL(
        QStringLiteral("DELETE FROM TGWENP WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :Q AND CODEND = :E AND CODVOL = :V AND "
                       "CONTROLE = :C"),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
         {QStringLiteral("Q"), conv::Int(conv::Inteiro(o, "SEQUENCIA"))},
         {QStringLiteral("E"), conv::Int(codEnd)},
         {QStringLiteral("V"), conv::Txt(codVol)},
         {QStringLiteral("C"), conv::Txt(controle)}});
    // No row deleted means another session has already returned this one, so its stock must not be
    // added again.
    if (apagadas == 0) continue;
    // The stock row may have vanished since the goods left. The relative update needs an existing
    // row, so one is ensured first; an address with 10 and an occurrence of 3 then ends at 13.
    w_.Estoque().GaranteEstoque(codEmp, codLocal, codVol, controle, codProd, codEnd);
    w_.Estoque().AtualizaEstoqueRelativo(QStringLiteral("ESTOQUE,ESTOQUEVOLPAD"), codEmp, codLocal, codVol, controle,
                                         codProd, codEnd, conv::Quantia(o.value(QStringLiteral("ESTOQUE"))),
                                         conv::Quantia(o.value(QStringLiteral("ESTOQUEVOLPAD"))));
  }
  t.Commit();
}

// Asks for the dock and date before the cancellation writes anything, and keeps them in
// docaDevolucao_ for GeraRecebimentoDevolucaoCompra. Giving up the dialog raises an exception,
// which stops the caller, and leaves the earlier choice unchanged.
void TCancelamentoWMS::PedeDadosRecebimento() {
  TDadosDoca dados;
  if (!w_.Docas().EscolheDoca(QStringLiteral("R"), false, true, false, 0, 0, QString(), dados))
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  docaDevolucao_ = dados;
}

// Uses the dock and date last chosen in PedeDadosRecebimento, so that call has to come first.
void TCancelamentoWMS::GeraRecebimentoDevolucaoCompra(qint64 nuNota) {
  GeraRecebimentoDevolucao(nuNota, docaDevolucao_.CodDoca, docaDevolucao_.Data);
}

// Creates a receiving for the goods that a cancelled purchase return brings back, and returns its
// number. The items point to the original notes and their sequences, not to the return note, with
// the quantities the return had taken from them.
qint64 TCancelamentoWMS::GeraRecebimentoDevolucao(qint64 nuNota, int codDoca, TDateTime data) {
  w_.CarregaParametros();
  // Links of the note to itself are left out. The order by original note matters: the loop below
  // links a note once by comparing it only with the row before.
  const QList<QVariantMap> origens = conv::Linhas(
      C(), QStringLiteral("SELECT NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA FROM TGFVAR WHERE NUNOTA = :NUNOTA AND "
                          "NUNOTAORIG <> :NUNOTA ORDER BY NUNOTAORIG, SEQUENCIAORIG"),
      conv::Nota(nuNota));
  if (origens.isEmpty()) throw Exception(QStringLiteral("Impossível cancelar. Nota Original não localizada."));
  // Everything below, the dock's reservation included, is undone together
  // when a step fails.
  db::Transaction t(C());
  // The dock is checked and then reserved in the same transaction, so a failure further down
  // releases it again.
  w_.Docas().VerificaDocaEmUso(codDoca, 0, true, 0);
  w_.Docas().ReservaDoca(codDoca);
  // The receiving is opened with the first original note; the others are joined to it through the
  // links below.
  const qint64 nuRec = w_.Docas().InsereRecebimento(
      conv::Inteiro(origens.first(), "NUNOTAORIG"), codDoca,
      QStringLiteral("Recebimento gerado por Cancelamento/Exclusão de Nota de Devolução de Compra"), data);
  int seq = 0;
  qint64 ligada = 0;
  for (const QVariantMap& o : origens) {
    const qint64 orig = conv::Inteiro(o, "NUNOTAORIG");
    const conv::Binds par{{QStringLiteral("NURECEBIMENTO"), conv::Int(nuRec)}, {QStringLiteral("NUNOTA"), conv::Int(orig)}};
    // Every origin note whose items come back is linked to the receiving.
    if (orig != ligada)
      C().ExecSQL(QStringLiteral("INSERT INTO TGWRXN (NURECEBIMENTO, NUNOTA, STATUSNOTA) VALUES (:NURECEBIMENTO, :NUNOTA, "
                                 "'N')"),
                  par);
    ligada = orig;
    conv::Binds b = par;
    // The item sequence runs on across all the notes. Rows for notes 100, 100 and 105 give items
    // 1, 2 and 3, but only two links.
    b << qMakePair(QStringLiteral("SEQUENCIA"), conv::Int(++seq))
      << qMakePair(QStringLiteral("SEQNOTA"), conv::Int(conv::Inteiro(o, "SEQUENCIAORIG")))
      << qMakePair(QStringLiteral("QTDWMS"), conv::NumDe(conv::Quantia(o.value(QStringLiteral("QTDATENDIDA")))));
    C().ExecSQL(QStringLiteral("INSERT INTO TGWITER (NURECEBIMENTO, SEQUENCIA, NUNOTA, SEQNOTA, QTDWMS) VALUES "
                               "(:NURECEBIMENTO, :SEQUENCIA, :NUNOTA, :SEQNOTA, :QTDWMS)"),
                b);
  }
  w_.Estoque().ValidaPendentesEstoque();
  t.Commit();
  return nuRec;
}
