// The title dialogs the financial movement window opens on its current
// title: the split into instalments, the partner's financial discounts, the
// currency quotes, the correspondent bank lines, the approvals history and
// the extra columns of the selected titles.
#include <QAction>

#include <QCheckBox>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "finance/titles/frmMovFinFilho.h"
#include "base/servicos/IFilAprovReprov.h"
#include "base/servicos/IFrmParceiro.h"
#include "base/conversoes.h"
#include "finance/titles/frmCorrespondenteBancario.h"
#include "finance/titles/frmCotMoedas.h"
#include "finance/titles/filDescFinanc.h"
#include "finance/titles/frmMovFinRateio.h"
#include "finance/titles/frmParcelar.h"
#include "finance/titles/parcelar.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace frmMovFinDialogos {


}  // namespace frmMovFinDialogos

// Refuses first on what the screen shows (pending edit, written off, renegotiated), then reads the
// title again from the table for the split itself. The dialog only gathers the options;
// parcelar::Parcela does the writing.
void TfrmMovFinFilho::popParcelamentoClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  if (dsetSingle->State() != db::DataSetState::Browse)
    throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  if (!conv::Nulo(V("DHBAIXA")))
    throw Exception(QStringLiteral("Este lançamento já foi baixado.\nNão pode ser parcelado."));
  if (I("NURENEG") != 0) throw Exception(QStringLiteral("Este lançamento foi renegociado.\nNão pode ser parcelado."));
  const qint64 nuFin = I("NUFIN");
  db::Connection& c = Db();
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :NUFIN")};
  q.ParamByName(QStringLiteral("NUFIN")).SetValue(nuFin);
  q.Open();
  if (q.IsEmpty()) throw Exception(QStringLiteral("Título a ser parcelado não foi encontrado."));
  QVariantMap titulo;
  // Keys are in capitals so that ORIGEM and the columns the split needs are found whatever case
  // the engine returns.
  for (int k = 0; k < q.FieldCount(); ++k) titulo[q.Fields(k).FieldName().toUpper()] = q.Fields(k).Value();
  q.Close();
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCOM COM WHERE COM.NUFINORIG = :N AND COM.NUNOTAORIG = 0"),
                    {{QStringLiteral("N"), {nuFin}}})
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Não pode Parcelar este título porque existe comissão com origem no financeiro."));
  // What the user saw of the title: the split is refused when another
  // user changed it meanwhile.
  QVariantMap visto;
  // Taken from the open list and not from the row just read: only the older values can reveal a
  // change made by someone else.
  for (const char* coluna : {"DTALTER", "VLRDESDOB", "VLRDESC", "VLRJURO", "VLRMULTA", "DESDOBRAMENTO", "DTVENC", "DHBAIXA",
                             "NURENEG"})
    if (db::Field* f = dsetSingle->FindField(QLatin1String(coluna))) visto[QLatin1String(coluna)] = f->Value();
  TfrmParcelar d(this);
  d.chkCopiarRateio->setVisible(true);
  d.Origem = titulo.value(QStringLiteral("ORIGEM")).toString().trimmed();
  d.ValorParcelar = parcelar::ValorMaisJuros(titulo);
  if (TfrmParcelar::ExecutaModal(d) == ui::mrOk) {
    try {
      parcelar::Parcela(c, nuFin, d.Opcoes(), visto, TravaAltDhMov, NaoAltDtNeg);
    } catch (...) {
      // The rethrow skips the reopening at the end of the method, so the list is reopened here
      // before the error goes on.
      ui::ShowMessage(QStringLiteral("Não foi possível efetuar o parcelamento do Título."));
      ReabreNoTitulo(nuFin);
      throw;
    }
  }
  // Also reached when the dialog is cancelled, which simply refreshes the list.
  ReabreNoTitulo(nuFin);
}

void TfrmMovFinFilho::popCotacoesClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  TfrmCotMoedas::Executa(I("CODMOEDA"));
}

void TfrmMovFinFilho::popCorrespondenteClick() {
  // Some databases lack POLICB; there the item does nothing.
  if (!dsetSingle->Active() || dsetSingle->IsEmpty() || !TfrmCorrespondenteBancario::TabelaExiste()) return;
  TfrmCorrespondenteBancario::Executa(I("NUFIN"));
}

void TfrmMovFinFilho::popAprovacoesClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  RegistroFilAprovReprov::Instancia().ExibeHistorico(I("NUFIN"), 0);
}

void TfrmMovFinFilho::popCadResumidoClick() {
  if (!dsetSingle->Active()) return;
  TfrmParceiro& cadastro = RegistroFrmParceiro::Instancia();
  // An empty list has no partner to read and opens the register with 0. A first title being
  // inserted into an empty list already has a row, so its CODPARC is used.
  const qint64 codParc = dsetSingle->IsEmpty() && dsetSingle->State() != db::DataSetState::Insert ? 0 : I("CODPARC");
  if (!cadastro.AbrirCadastro(codParc)) return;
  // The partner chosen goes back to the title only while it is being edited or inserted; in browse
  // state the register is just consulted.
  if (conv::EmEdicao(*dsetSingle)) dsetSingle->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(cadastro.CodParc);
}

void TfrmMovFinFilho::popDescontosClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  if (!ConfirmaPendentes()) return;
  // Read after the confirmation, since cancelling an insert there leaves another title current.
  const qint64 nuFin = I("NUFIN");
  TdlgDescFinanc d(this);
  d.AplicaDescontos(dsetSingle, nuFin, I("CODPARC"), PodeAlterar(), num::Decimal::De(V("VLRDESDOB").toDouble()),
                    V("DTNEG").toDate(), static_cast<int>(I("RECDESP")));
  ReabreNoTitulo(nuFin);
}

void TfrmMovFinFilho::popRateioParceirosClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  const qint64 nuFin = I("NUFIN");
  // Only a title of a group has one to show.
  if (!Db().SelectValue(QStringLiteral("SELECT NURATEIO FROM TGFRAP WHERE NUFIN = :N"), {{QStringLiteral("N"), {nuFin}}}).isValid())
    return;
  // Asked only after the group was found, so that a title without one does not make the user
  // settle his edits for nothing.
  if (!ConfirmaPendentes()) return;
  TfrmMovFinRateioUnico::Executa(nuFin, static_cast<int>(I("RECDESP")));
  // The list is read again because the apportionment window may have changed the title; the cursor
  // returns to the same NUFIN.
  ReabreNoTitulo(nuFin);
}
