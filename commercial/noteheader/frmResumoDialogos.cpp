// The header's entries to the note's small dialogs: progressive discount
// steps, the agronomic prescriptions, the seller's discount balance and the
// health-plan card of a new sale.
#include <QAction>
#include <QPointer>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/noteheader/filConsSaldAcresc.h"
#include "commercial/noteheader/filRecAgron.h"
#include "commercial/noteheader/frmConvenioRududo.h"
#include "commercial/noteheader/frmDescontoProgressivo.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

using namespace resumo;

void TfrmResumo::popDescProgClick() {
  TDmTSI* dm = Dm();
  if (!dm || !queTGFCAB->Active()) return;
  VerificaAlteracaoPermitida();
  db::DataSet& cab = *queTGFCAB;
  // The value before the header discount is what the steps apply to.
  const double bruto = Num(cab, "VLRNOTA") + Num(cab, "VLRDESCTOT");
  if (cab.State() == db::DataSetState::Insert) cab.Post();
  if (!descontoProgressivo_) {
    descontoProgressivo_ = new TfrmDescontoProgressivo(*dm, this);
    descontoProgressivo_->setObjectName(QStringLiteral("frmDescontoProgressivo"));
  }
  double perc = 0;
  if (!descontoProgressivo_->InformarDescontoNota(NuNota(), bruto, perc)) return;
  if (!Editando(cab)) cab.Edit();
  // "% Desconto" takes the percentage through its own entry rule.
  EscreveForcado(&cab.FieldByName(QStringLiteral("PercDesc")),
                 [perc](db::Field& f) { f.SetText(os::FloatToStr(perc)); });
  // The header discount is locked while the note has its own steps.
  TravaDescontoCabecalho();
  cab.Post();
}

void TfrmResumo::DescartaDescontoProgressivo() {
  if (descontoProgressivo_) descontoProgressivo_->DescartaPendentes();
}

void TfrmResumo::GravaDescontoProgressivo() {
  if (!descontoProgressivo_) return;
  db::Query& q = *descontoProgressivo_->queTGFIDA;
  if (!q.Active() || (!q.UpdatesPending() && q.State() == db::DataSetState::Browse)) return;
  descontoProgressivo_->GravaPendentes(NuNota());
  // Read back as stored.
  q.Close();
  q.Open();
}

void TfrmResumo::popRecAgronClick() {
  if (TDmTSI* dm = Dm()) TfilRecAgron::Receituario(*dm, NuNota(), this);
}

void TfrmResumo::popVerSaldoClick() {
  if (TDmTSI* dm = Dm()) TfilConsSaldAcresc::VerSaldo(*dm, this);
}

void TfrmResumo::AplicaConvenio() {
  TDmTSI* dm = Dm();
  if (!dm || !queTGFCAB->Active()) return;
  db::DataSet& cab = *queTGFCAB;
  int codParc = static_cast<int>(Int(cab, "CODPARC"));
  int codTipVenda = static_cast<int>(Int(cab, "CODTIPVENDA"));
  if (!TfrmConvenioRududo::InformaConvenio(*dm, codParc, codTipVenda, this)) return;
  cab.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  if (codTipVenda != Int(cab, "CODTIPVENDA"))
    cab.FieldByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(codTipVenda);
}
