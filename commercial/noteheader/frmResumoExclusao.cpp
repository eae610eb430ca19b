// What the header allows when a note is inserted or deleted, and how a
// deleted note is undone: the note's row is locked and read again in the
// delete's transaction, the cancellation module clears what hangs on it,
// the row goes, then the commit and the refresh. A second user deleting the
// same note waits for the first one's commit and finds it gone.
#include <QDateTime>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/forms/tovr1DB.h"
#include "base/security/dmRestTOP.h"
#include "base/servicos/IDmCancelNota.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/ports/armazemNota.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoExclusao {

// The sentence shown when a transaction was found open.
QString ExclSemCommit(const TDmTSI& dm) {
  return QStringLiteral("O BD estava sem COMMIT. Anote o que você fez antes e avise ao seu Gerente ou a ") +
         dm.NomeSuporte + QStringLiteral(".");
}

// Whether an item sub-form still has a line being edited (its item dataset
// in edit or insert).
bool ExclEditandoItens(const TfrmNotaItens* itens) {
  if (!itens) return false;
  for (const db::DataSet* d : itens->findChildren<db::DataSet*>())
    if (d->State() == db::DataSetState::Edit || d->State() == db::DataSetState::Insert) return true;
  return false;
}

// The warehouse module's view of a deleted note: whether it went to the
// WMS under the TOP's WMS mode, and the check that refuses while the WMS
// works on it (a receiving or separation started) and otherwise removes
// the note's WMS records.
bool ExclNotaEnviadaWMS(qint64 nuNota, const QString& tipAtualWms) {
  return RegistroDmWMS::Instancia().NotaEnviadaWMS(nuNota, tipAtualWms);
}
void ExclValidaExclusaoWMS(qint64 nuNota, const QString& tipAtualWms) {
  RegistroDmWMS::Instancia().ValidaExclusaoNota(nuNota, tipAtualWms);
}

// The note engine when it is the registered numbering service (null while
// only the plain default answers).

// Whether a title of the note carries the cross write-off history.
bool ExclBaixaCruzada(TDmTSI& dm, qint64 nuNota) {
  const QVariant v = dm.dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND HISTORICO = 'BAIXA CRUZADA'"),
      conv::Nota(nuNota));
  return v.toLongLong() > 0;
}

// Undoes the note for its deletion: the row itself is left to the delete.
void CancelaParaExclusao(qint64 nuNota) {
  TdmCancelNota& cancela = RegistroDmCancelNota::Instancia();
  cancela.NaoExcluiCabecalho = true;
  try {
    cancela.CancelaExcluiNota(nuNota, false, true, false);
  } catch (...) {
    cancela.NaoExcluiCabecalho = false;
    throw;
  }
  cancela.NaoExcluiCabecalho = false;
}

}  // namespace frmResumoExclusao
}  // namespace

void TfrmResumo::LigaEventosExclusao() {
  const db::DataSetEvent depoisInserir = queTGFCAB->AfterInsert;
  queTGFCAB->AfterInsert = [this, depoisInserir](db::DataSet& d) {
    // The new row is ready: value changes recalculate again (also when a
    // later step fails).
    struct Restaura {
      TfrmResumo* r;
      ~Restaura() {
        if (r->AbrindoInclusao) r->PrimeiraAbertura = r->AberturaAnterior;
        r->AbrindoInclusao = false;
      }
    } restaura{this};
    if (depoisInserir) depoisInserir(d);
  };
  const db::DataSetEvent depoisExcluir = queTGFCAB->AfterDelete;
  queTGFCAB->AfterDelete = [this, depoisExcluir](db::DataSet& d) {
    if (depoisExcluir) depoisExcluir(d);
    queTGFCABAfterDelete(d);
  };
  const db::DataSet::ErrorEvent erroExcluir = queTGFCAB->OnDeleteError;
  queTGFCAB->OnDeleteError = [this, erroExcluir](db::DataSet& d, const std::exception& e) {
    // The row could not go: what the delete undid is put back.
    if (TransacaoDaExclusao.Valid()) {
      const db::TransactionTicket t = TransacaoDaExclusao;
      TransacaoDaExclusao = db::TransactionTicket();
      if (TDmTSI* dm = basesForm::Modulo()) dm->Rollback(t);
    }
    if (erroExcluir) erroExcluir(d, e);
  };
}

void TfrmResumo::dsetSingleBeforeInsert() { queTGFCABBeforeInsert(*queTGFCAB); }

void TfrmResumo::dsetSingleBeforeDelete() { queTGFCABBeforeDelete(*queTGFCAB); }

void TfrmResumo::queTGFCABBeforeInsert(db::DataSet& ds) {
  Q_UNUSED(ds);
  TDmTSI* dm = basesForm::Modulo();
  // 1. One note per raw-material header.
  if (windowTitle() == QLatin1String("Insumos") && queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).AsInteger() != -1)
    throw Exception(QStringLiteral("Não pode incluir mais de uma nota para insumos"));
  // 2. A transaction left open by an earlier step (the transfer-note
  // generation keeps its own): only the code that began it may end it, so
  // the user is told and the new row is not begun inside it.
  if (!GeracaoTransferencia && dm && dm->dba.InTransaction()) {
    ui::ShowMessage(frmResumoExclusao::ExclSemCommit(*dm));
    throw EAbort();
  }
  // 3. The right to include.
  TfTovrSubForm::dsetSingleBeforeInsert();
  // 4. Items still being edited.
  if (frmResumoExclusao::ExclEditandoItens(ItensProdutos)) throw Exception(QStringLiteral("Confirme os Produtos primeiro."));
  if (frmResumoExclusao::ExclEditandoItens(ItensServicos)) throw Exception(QStringLiteral("Confirme os Serviços primeiro."));
  if (frmResumoExclusao::ExclEditandoItens(ItensMateriasPrimas)) throw Exception(QStringLiteral("Confirme as Matérias Primas primeiro."));
  // 5. The new row is prepared without recalculations; the overdue check
  // starts afresh.
  if (!AbrindoInclusao) {
    AberturaAnterior = PrimeiraAbertura;
    AbrindoInclusao = true;
  }
  PrimeiraAbertura = true;
  ParceiroAtrasoVerificado = 0;
}

void TfrmResumo::queTGFCABBeforeDelete(db::DataSet& ds) {
  Q_UNUSED(ds);
  TDmTSI* dm = basesForm::Modulo();
  db::DataSet& cab = *queTGFCAB;
  // A transaction found open is not this delete's: only the code that began
  // it may end it, so the user is told and the delete is not mixed into it.
  if (dm && dm->dba.InTransaction()) {
    ui::MessageDlg(frmResumoExclusao::ExclSemCommit(*dm), ui::MsgDlgType::Warning, ui::mbOK);
    throw EAbort();
  }
  const qint64 nuNota = conv::InteiroOpcional(cab, "NUNOTA");
  const conv::Binds nota = conv::Nota(nuNota);

  // 1. An order of a confirmed guarantee contract.
  const qint64 nroGar = conv::InteiroOpcional(cab, "NROGAR");
  if (Letra() == QLatin1Char('P') && nroGar != 0 && dm &&
      dm->dba
              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGAGAR WHERE NROGAR = :NROGAR AND CONFIRMADA = 'S'"),
                           {{QStringLiteral("NROGAR"), {nroGar, db::FieldType::Integer}}})
              .toLongLong() > 0)
    throw Exception(
        QStringLiteral("Pedido associado a um Contrato de Garantia/CPR já confirmado, não pode ser excluído."));
  // 2. and 3. Orders numbered as DAV, pre-sales.
  if (CampoTOP(QStringLiteral("BASENUMERACAO")) == QLatin1String("A"))
    throw Exception(QStringLiteral("Proibida excluão de pedido \"DAV\""));
  if (conv::TextoOpcional(cab, "SERIENOTA") == QLatin1String("PV"))
    throw Exception(QStringLiteral("Não é permitido excluir pré-venda. \rTransforme-a em cupom e cancele."));
  // 4. The note's state and the form's right.
  if (!PodeAlterarNota(*this, QStringLiteral("Exclusão"), PodeExcluir()))
    throw Exception(QString::fromUtf8(textosForm::kExclusaoProibida));
  // 5. Lots numbered by the TOP: the items are listed before they go.
  const bool loteAutomatico = CampoTOP(QStringLiteral("MPNUMAUTLOTE")) == QLatin1String("S") && !CancelandoCabecalho;
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (loteAutomatico && motor) motor->AbreItensExcluir(nuNota);
  // 6. Nobody confirmed the note meanwhile; the items stop editing.
  {
    const db::DataSetEvent depoisCancelar = cab.AfterCancel;
    cab.AfterCancel = nullptr;
    try {
      VerificaConfirmadaCabecalho();
    } catch (...) {
      cab.AfterCancel = depoisCancelar;
      ReabreCabecalho();
      throw;
    }
    cab.AfterCancel = depoisCancelar;
  }
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (i) i->CancelaEdicao();
  // 7. The titles of a confirmed note may still be changed.
  const bool confirmadaNaTela = conv::TextoOpcional(cab, "STATUSNOTA") == QLatin1String("L");
  bool confirmada = confirmadaNaTela;
  const bool baixaCruzada = dm && LeParamLogico(QStringLiteral("BXCRUZEMP")) && frmResumoExclusao::ExclBaixaCruzada(*dm, nuNota);
  if (confirmada && !baixaCruzada && NotaFinanceiro) NotaFinanceiro->ConfereAlteracao();
  // 8. Fixation notes and their complements go together.
  NotaVinculadaExcluir = 0;
  if (dm && TOPFix == -1) TOPFix = dm->ParamInteiro(QStringLiteral("TOPFIX"));
  if (dm && TOPFixCompl == -1) TOPFixCompl = dm->ParamInteiro(QStringLiteral("TOPFIXCOMPL"));
  const qint64 top = conv::InteiroOpcional(cab, "CODTIPOPER");
  auto vinculada = [&](const QString& pergunta, const QString& sql) {
    if (ui::MessageDlg(pergunta, ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
    if (dm) NotaVinculadaExcluir = dm->dba.SelectValue(sql, nota).toLongLong();
  };
  if (top == TOPFix && top > 0)
    vinculada(QStringLiteral("Esta é uma Nota de Fixação e sua exclusão implicará\rna exclusão também de sua Nota de "
                             "Complemento."),
              QStringLiteral("SELECT NUNOTA FROM TGFVAR WHERE NUNOTAORIG = :NUNOTA AND FIXACAO = 'N'"));
  else if (top == TOPFixCompl && top > 0)
    vinculada(QStringLiteral("Esta é uma Nota de Complemento e sua exclusão implicará\rna exclusão também de sua Nota "
                             "de Fixação."),
              QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA AND FIXACAO = 'N'"));

  // 9. A pending edit is posted; the delete's transaction starts.
  if (cab.State() == db::DataSetState::Edit) cab.Post();
  if (!dm) return;
  TransacaoDaExclusao = dm->dba.StartTransaction();
  try {
    // The note locked and read again: deleted by another user meanwhile it
    // is not found; confirmed meanwhile it is refused as the check of step 6.
    const TNotaTravada travada = TravaNota(dm->dba, nuNota);
    if (!travada.existe) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
    if (!confirmadaNaTela && travada.status == QLatin1String("L")) throw Exception(kNotaConfirmadaEnquantoDigitava);
    confirmada = travada.status == QLatin1String("L");
    // 10. The note is undone; its row is left to this delete.
    frmResumoExclusao::CancelaParaExclusao(nuNota);
    // The WMS refuses before the row goes, in this transaction.
    const QString tipAtualWms = CampoTOP(QStringLiteral("TIPATUALWMS"));
    if (frmResumoExclusao::ExclNotaEnviadaWMS(nuNota, tipAtualWms)) frmResumoExclusao::ExclValidaExclusaoWMS(nuNota, tipAtualWms);
    // 11. Titles and items of the note.
    if (!CancelandoCabecalho) {
      if (confirmada && baixaCruzada && motor) motor->ExcluiFinanceiroNota(nuNota);
      const bool compra = Letra() == QLatin1Char('C') || Letra() == QLatin1Char('E') || Letra() == QLatin1Char('O');
      if (dm->BancoOracle || dm->BancoInterbase || !compra)
        DmEst().MarcaAlteracaoNota(nuNota);
      else
        DmEst().ExcluiItensFinanceiro(nuNota);
      cab.Close();
      cab.Open();
      // The row must still be there for the delete to remove it.
      if (cab.IsEmpty() || conv::InteiroOpcional(cab, "NUNOTA") != nuNota)
        throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
    }
    // 12. What the after-delete step needs.
    NotaExcluida = TNotaExcluida{};
    NotaExcluida.NuNota = nuNota;
    NotaExcluida.TipAtualWMS = tipAtualWms;
    if (confirmada) {
      NotaExcluida.NuNotaPedFret = conv::InteiroOpcional(cab, "NUNOTAPEDFRET");
      NotaExcluida.NumNota = conv::InteiroOpcional(cab, "NUMNOTA");
      NotaExcluida.DtNeg = os::ToQDateTime(cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
      NotaExcluida.VlrNota = cab.FieldByName(QStringLiteral("VLRNOTA")).AsFloat();
    }
    // 13. Empty stock rows of the lots numbered by the TOP.
    if (loteAutomatico && motor) motor->ExcluiEstoquesZeradosNota(nuNota);
  } catch (...) {
    // Nothing half-done stays open for a later commit.
    const db::TransactionTicket t = TransacaoDaExclusao;
    TransacaoDaExclusao = db::TransactionTicket();
    dm->Rollback(t);
    throw;
  }
}

void TfrmResumo::queTGFCABAfterDelete(db::DataSet& ds) {
  Q_UNUSED(ds);
  TDmTSI* dm = basesForm::Modulo();
  const TNotaExcluida excluida = NotaExcluida;
  NotaExcluida = TNotaExcluida{};
  // 1. The freight invoice of the note's freight order.
  if (excluida.NuNotaPedFret != 0) {
    try {
      DmEst().ExcluiFaturaFrete(excluida.NuNotaPedFret, excluida.NumNota, excluida.VlrNota,
                                os::FromQDateTime(excluida.DtNeg));
    } catch (...) {
      const db::TransactionTicket t = TransacaoDaExclusao;
      TransacaoDaExclusao = db::TransactionTicket();
      if (dm) dm->Rollback(t);
      throw;
    }
  }
  // 2. The delete is committed.
  if (TransacaoDaExclusao.Valid()) {
    const db::TransactionTicket t = TransacaoDaExclusao;
    TransacaoDaExclusao = db::TransactionTicket();
    if (dm) dm->Commit(t);
  }
  // 3. The header and the sub-forms show what is left.
  ReabreCabecalho();
  Itens().Atualiza();
  // 4. The linked fixation or complement note.
  const qint64 vinculada = NotaVinculadaExcluir;
  NotaVinculadaExcluir = 0;
  if (vinculada != 0) ExcluiNotaVinculada(vinculada);
  // 6. The basket-plan lines of the note are free again.
  if (dm && excluida.NuNota != 0 && LeParamLogico(QStringLiteral("UTILPLANCESTAS")))
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFPLI SET NUNOTA = NULL WHERE NUNOTA = :NUNOTA"), conv::Nota(excluida.NuNota));
}

void TfrmResumo::ExcluiNotaVinculada(qint64 nuNota) {
  TDmTSI* dm = basesForm::Modulo();
  if (!dm || nuNota == 0) return;
  db::Query q(nullptr, &dm->dba);
  q.SQL = {QStringLiteral("SELECT CODTIPOPER, CODPARC, CODTIPVENDA, CODEMP, CODVEND, SERIENOTA FROM TGFCAB"),
           QStringLiteral("WHERE NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.IsEmpty()) return;
  DmRestTOP().ValidaRestricoesTOP(static_cast<int>(conv::InteiroOpcional(q, "CODTIPOPER")), conv::InteiroOpcional(q, "CODPARC"),
                                  static_cast<int>(conv::InteiroOpcional(q, "CODTIPVENDA")),
                                  static_cast<int>(conv::InteiroOpcional(q, "CODEMP")),
                                  static_cast<int>(conv::InteiroOpcional(q, "CODVEND")), dm->CodUsuLogado,
                                  conv::TextoOpcional(q, "SERIENOTA"));
  q.Close();
  dm->dba.InOwnTransaction([&] {
    frmResumoExclusao::CancelaParaExclusao(nuNota);
    DmEst().ExcluiItensFinanceiro(nuNota);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
  });
}
