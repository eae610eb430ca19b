// Notes generated together and cancelled or deleted as one: transfer
// packages (one NUTRANSF) and remittance packages (linked through NUREM).
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/notes/entregasPedidos.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmCancelNotaPacotes {

// Items, titles and links of a note that goes with its package, and the
// stock its confirmation moved.
void ExcluiDependencias(TDmTSI& dm, qint64 nuNota) {
  const conv::Binds nota = conv::Nota(nuNota);
  DevolveEntregasPedidos(dm.dba, nuNota);
  // The links go on both sides, whether the note is the derived one (NUNOTA) or the source
  // (NUNOTAORIG). The header row in TGFCAB is left to the callers, which delete it afterwards in
  // the same transaction.
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA OR NUNOTAORIG = :NUNOTA"), nota);
  if (dm.BancoOracle || dm.BancoInterbase)
    DmEst().MarcaAlteracaoNota(nuNota);
  else
    DmEst().ExcluiItensFinanceiro(nuNota);
}

}  // namespace dmCancelNotaPacotes
}  // namespace

// Replaces the open note with this one and leaves it open, so a caller working on another note
// must open that one again. A NUTRANSF of zero means no package.
bool TdmCancelNotaCentral::EhPacoteTransferencia(qint64 nuNota) {
  AbreNota(nuNota);
  return InteiroNota("NUTRANSF") != 0;
}

bool TdmCancelNotaCentral::EhPacoteRemessa(qint64 nuNota) {
  AbreNota(nuNota);
  return InteiroNota("NUREM") != 0;
}

// Checks the members one by one and writes nothing to their rows, so a refusal leaves the package
// as it was.
void TdmCancelNotaCentral::ValidaPacoteTransferencia(qint64 nuNota) {
  AbreNotaSeFechada(nuNota);
  const QList<QVariantMap> membros =
      conv::Linhas(dm_.dba, QStringLiteral("SELECT NUNOTA, NUMNOTA, STATUSNOTA FROM TGFCAB WHERE NUTRANSF = :NUTRANSF"
                                           " ORDER BY NUNOTA"),
                   {{QStringLiteral("NUTRANSF"), conv::Int(InteiroNota("NUTRANSF"))}});
  for (const QVariantMap& m : membros) {
    const qint64 n = conv::Inteiro(m, "NUNOTA");
    if (PermiteCancelamentoTardio(n)) IncluiCancelamentoTardio(n, conv::Inteiro(m, "NUMNOTA"));
    // The electronic checks apply to confirmed notes (STATUSNOTA "L"); the restriction and title
    // checks below apply to every member.
    if (conv::Texto(m, "STATUSNOTA") == QLatin1String("L")) {
      ValidaCancelamentoNFe(n);
      ValidaCancelamentoNFSe(n);
    }
    // ValidaRestricoes works on the open note, so each member has to be opened before it is
    // called.
    AbreNota(n);
    ValidaRestricoes();
    ValidaFinanceiroBaixado(n);
    ValidaFinanceiroRenegociado(n);
  }
  // The loop leaves its last member open; the note the caller asked about is opened again.
  AbreNota(nuNota);
}

// Asks for confirmation but keeps the reason already held in motivo_, unlike
// ExcluiPacoteTransferencia, which clears it and may ask for a new one.
void TdmCancelNotaCentral::CancelaPacoteTransferencia(qint64 nuNota) { ExcluiPacote(nuNota, true, false); }

void TdmCancelNotaCentral::ExcluiPacoteTransferencia(qint64 nuNota, bool perguntar) {
  ExcluiPacote(nuNota, perguntar, true);
}

// Runs in three stages: checks and questions first, then one transaction over all members, then
// the requests to the tax authority. Once the transaction is committed, a refusal by the authority
// no longer brings the notes back; it is reported through ListaFalhas.
void TdmCancelNotaCentral::ExcluiPacote(qint64 nuNota, bool perguntar, bool pedeMotivo) {
  db::Connection& c = dm_.dba;
  AbreNota(nuNota);
  if (nota_.isEmpty()) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
  const qint64 nuTransf = InteiroNota("NUTRANSF");
  if (perguntar &&
      ui::MessageDlg(QStringLiteral("Exclusão de pacote de notas\r\nEsta operação excluirá todas as notas que foram geradas\r\n"
                                    "em conjunto.\r\n\r\nConfirma a operação?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  // Every member is checked before anything is deleted (titles settled or
  // renegotiated, electronic states, TOP restrictions).
  ValidaPacoteTransferencia(nuNota);
  const QList<QVariant> membros = c.SelectColumn(
      QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUTRANSF = :NUTRANSF ORDER BY NUNOTA"),
      {{QStringLiteral("NUTRANSF"), conv::Int(nuTransf)}});
  if (pedeMotivo) {
    // A reason of its own for this package, asked when a member leaves a
    // cancelled-note record.
    motivo_.clear();
    // One reason serves the whole package, so the search stops at the first member that needs a
    // record. With no such member nothing is asked and motivo_ stays empty.
    for (const QVariant& m : membros) {
      AbreNota(m.toLongLong());
      if (EhNotaFiscalPropria()) {
        PedeMotivo(180);
        break;
      }
    }
  }
  // Asked before the transaction opens, so no row stays locked while the dialog waits for the
  // user.
  if (!ListaTardios.isEmpty()) PedeProtocolosTardios();
  QList<qint64> fiscais;
  {
    db::Transaction t(c);
    // Without the question, failures left by earlier packages stay in the list and are reported
    // together with those of this one.
    if (perguntar) ListaFalhas.clear();
    for (const QVariant& m : membros) {
      const qint64 n = m.toLongLong();
      const TNotaTravada travada = TravaNota(c, n);
      if (!travada.existe) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(n));
      AbreNota(n);
      // The record and the NF-e key are taken while the header row still exists; the DELETE at the
      // end of this pass removes it. The numbers kept in fiscais are what the authority step works
      // from after the commit.
      if (EhNotaFiscalPropria()) {
        GravaNotaCancelada(n, false);
        if (!TextoNota("CHAVENFE").isEmpty()) fiscais << n;
      }
      // Uses the status returned by TravaNota, not the one read during the checks, because the
      // note may have changed in between. Stock is given back before the items are removed.
      if (travada.status == QLatin1String("L")) DevolveEstoqueNota(n);
      dmCancelNotaPacotes::ExcluiDependencias(dm_, n);
      conv::Binds b = conv::Nota(n);
      b.append({QStringLiteral("NUTRANSF"), conv::Int(nuTransf)});
      c.ExecSQL(QStringLiteral("DELETE FROM TGANGI WHERE NUNOTA = :NUNOTA AND NUTRANSFCAB = :NUTRANSF"), b);
      c.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(n));
    }
    t.Commit();
  }
  // nota_ still holds a row that was just deleted; without this, a later AbreNotaSeFechada could
  // go on using it.
  FechaNota();
  // A single entry in ListaTardios holds back the request for the whole package, not just for the
  // late note.
  if (ListaTardios.isEmpty() && dmNFE) CancelaNFeDoPacote(fiscais);
  // The failures are always shown (the hub's deletion too).
  if (!ListaFalhas.isEmpty())
    throw Exception(QStringLiteral("Exclusão de transferência.\n\rAs notas de números únicos abaixo não foram canceladas na "
                                   "SEFAZ.\n\rFaça o cancelamento na SEFAZ utilizando o botão direito \"Nota Fiscal "
                                   "Eletrônica\" na tela de Notas Canceladas.\n\r") +
                    SemQuebras(ListaFalhas.join(QLatin1Char('\n'))));
  if (perguntar) ui::ShowMessage(QStringLiteral("Exclusão de tranferência efetuada com sucesso."));
}

// Each note has its own try, so one refusal doesn't stop the rest. The reason comes from
// ListaMotivos by note number and is empty for a note that has no entry there.
void TdmCancelNotaCentral::CancelaNFeDoPacote(const QList<qint64>& notas) {
  for (qint64 n : notas) {
    try {
      dmNFE->CancelaNFe(n, ListaMotivos.value(n), false);
    } catch (const Exception& e) {
      ListaFalhas << QStringLiteral("%1: %2").arg(n).arg(e.Message());
    }
  }
}

// Checks the note directly linked through NUREM, one step away; the full chain is walked by
// ListaNotasRemessa.
void TdmCancelNotaCentral::ValidaPacoteRemessa(qint64 nuNota) {
  AbreNota(nuNota);
  const qint64 ligada = InteiroNota("NUREM");
  if (ligada == 0) throw Exception(QStringLiteral("A nota principal da \"Remessa\" está sem associação com a outra nota."));
  if (PermiteCancelamentoTardio(ligada)) {
    const qint64 numNota = dm_.dba.SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                               conv::Nota(ligada))
                               .toLongLong();
    IncluiCancelamentoTardio(ligada, numNota);
  }
  ValidaCancelamentoNFe(ligada);
  ValidaCancelamentoNFSe(ligada);
}

// Follows NUREM in both directions until no new note turns up. If 10 points to 11 and 11 to 12,
// starting at 10 finds 10 and 11, then 11 brings in 12, giving "10,11,12,". Fills memRemessa as
// well, and returns an empty text when no row matches.
QString TdmCancelNotaCentral::ListaNotasRemessa(qint64 nuNota) {
  memRemessa.clear();
  QString resposta;
  QList<qint64> trabalho{nuNota};
  QList<qint64> vistos;
  while (!trabalho.isEmpty()) {
    const qint64 n = trabalho.takeFirst();
    for (const QVariantMap& l : conv::Linhas(
             dm_.dba,
             QStringLiteral("SELECT NUNOTA, TIPMOV, CHAVENFE, STATUSNOTA, NUREM FROM TGFCAB WHERE NUNOTA = :NUNOTA"
                            " OR NUNOTA = (SELECT NUREM FROM TGFCAB WHERE NUNOTA = :NUNOTA) OR NUREM = :NUNOTA"
                            " ORDER BY NUNOTA"),
             conv::Nota(n))) {
      const qint64 m = conv::Inteiro(l, "NUNOTA");
      // Linked notes find each other again, even in a circle; skipping the ones already seen is
      // what ends the walk.
      if (vistos.contains(m)) continue;
      if (conv::Texto(l, "STATUSNOTA") == QLatin1String("L")) {
        ValidaCancelamentoNFe(m);
        ValidaCancelamentoNFSe(m);
      }
      vistos << m;
      memRemessa << l;
      if (!trabalho.contains(m)) trabalho << m;
      resposta += QString::number(m) + QLatin1Char(',');
    }
  }
  std::sort(memRemessa.begin(), memRemessa.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return conv::Inteiro(a, "NUNOTA") > conv::Inteiro(b, "NUNOTA");
  });
  return resposta;
}

void TdmCancelNotaCentral::CancelaPacoteRemessa(qint64 nuNota, bool perguntar) {
  db::Connection& c = dm_.dba;
  const QString lista = ListaNotasRemessa(nuNota);
  if (lista.isEmpty()) return;
  if (perguntar && ui::MessageDlg(QStringLiteral("As notas criadas pela opção \"Geração de Nota de Remessa na "
                                                 "Confirmação\":\r") +
                                      lista + QStringLiteral("\rserão TODAS excluídas/canceladas.\r\n\r\nConfirma a operação?"),
                                  ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  // Keeps the NUREM values as collected, which are needed after the links are cleared in the
  // table.
  const QList<QVariantMap> notas = memRemessa;
  {
    AbreNota(nuNota);
    // The question is put to the user only outside a transaction and when the running flow has not
    // asked it yet; otherwise the stored answer is used. It comes before the transaction below is
    // opened.
    const bool wms = c.InTransaction() || perguntouWMS_ ? novoRecebimentoWMS_ : ConfirmaDevolucaoCompraWMS();
    db::Transaction t(c);
    // All links are cleared before the first note is removed, so no remaining header points to a
    // note already gone.
    for (const QVariantMap& l : notas)
      c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUREM = NULL WHERE NUNOTA = :NUNOTA"), conv::Nota(conv::Inteiro(l, "NUNOTA")));
    for (const QVariantMap& l : notas) {
      const qint64 n = conv::Inteiro(l, "NUNOTA");
      if (conv::Texto(l, "STATUSNOTA") != QLatin1String("L")) {
        // Never confirmed: no record; its items and titles go with it.
        const TNotaTravada travada = TravaNota(c, n);
        if (!travada.existe) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(n));
        dmCancelNotaPacotes::ExcluiDependencias(dm_, n);
        c.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(n));
        continue;
      }
      // ExecutaCancelamentoExclusao acts on the open note, so the member must be opened first.
      AbreNota(n);
      ExecutaCancelamentoExclusao(true, wms);
      // The header's link was cleared above, so the cancelled-note record gets its NUREM from the
      // collected list.
      conv::Binds b = conv::Nota(n);
      b.append({QStringLiteral("NUREM"), conv::Int(conv::Inteiro(l, "NUREM"))});
      c.ExecSQL(QStringLiteral("UPDATE TGFCAN SET NUREM = :NUREM WHERE NUNOTA = :NUNOTA"), b);
    }
    t.Commit();
  }
  FechaNota();
  if (perguntar) ListaFalhas.clear();
  if (ListaTardios.isEmpty() && dmNFE) {
    // Taken from the collected list: confirmed notes that have an NF-e key. Notes never confirmed
    // were deleted without a record and are left out.
    QList<qint64> fiscais;
    for (const QVariantMap& l : notas)
      if (conv::Texto(l, "STATUSNOTA") == QLatin1String("L") && !conv::Texto(l, "CHAVENFE").isEmpty())
        fiscais << conv::Inteiro(l, "NUNOTA");
    CancelaNFeDoPacote(fiscais);
  }
  memRemessa.clear();
  if (!ListaFalhas.isEmpty())
    throw Exception(QStringLiteral("Exclusão/cancelamento de notas de \"Remessa\".\n\rAs notas de números únicos abaixo não "
                                   "foram canceladas na SEFAZ.\n\rFaça o cancelamento na SEFAZ utilizando o botão direito "
                                   "\"Nota Fiscal Eletrônica\" na tela de Notas Canceladas.\n\r") +
                    SemQuebras(ListaFalhas.join(QLatin1Char('\n'))));
  if (perguntar) ui::ShowMessage(QStringLiteral("Exclusão/cancelamento de notas de \"Remessa\" efetuada com sucesso."));
}
