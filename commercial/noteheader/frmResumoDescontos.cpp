// The header's entry to the note discounts dialog.
#include "commercial/noteheader/frmDescGrandeCarga.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmResumo.h"
#include "base/TovQuery.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"

namespace {
namespace frmResumoDescontos {

// True when a dataset of the widget is being edited or inserted.
bool EmEdicao(const QObject* dono) {
  // A null owner counts as not being edited, so the caller can pass an item or financial frame
  // that does not exist without testing it first.
  if (!dono) return false;
  // findChildren searches the whole tree below the owner, so a dataset nested in a panel of the
  // frame is found too.
  for (const db::DataSet* d : dono->findChildren<db::DataSet*>())
    if (d->State() == db::DataSetState::Edit || d->State() == db::DataSetState::Insert) return true;
  return false;
}

}  // namespace frmResumoDescontos
}  // namespace

// Refuses to open the dialog while the header, one of the item frames or the financial frame holds
// unposted changes. The first one found pending names itself in the message.
void TfrmResumo::popDescGrandeCargaClick() {
  if (queTGFCAB && (queTGFCAB->State() == db::DataSetState::Edit || queTGFCAB->State() == db::DataSetState::Insert))
    throw Exception(QStringLiteral("Confirme o Cabeçalho da nota primeiro."));
  if (frmResumoDescontos::EmEdicao(ItensProdutos)) throw Exception(QStringLiteral("Confirme os Produtos primeiro."));
  if (frmResumoDescontos::EmEdicao(ItensServicos)) throw Exception(QStringLiteral("Confirme os Serviços primeiro."));
  if (frmResumoDescontos::EmEdicao(ItensMateriasPrimas)) throw Exception(QStringLiteral("Confirme as Matérias Primas primeiro."));
  if (frmResumoDescontos::EmEdicao(NotaFinanceiro))
    throw Exception(QStringLiteral("Confirme o Financeiro primeiro."));
  TfrmDescGrandeCarga d(this);
  // The header is reopened only when the dialog returns true; otherwise the open header dataset
  // stays as it was.
  if (d.InformarDescontos(NuNota(), 0)) ReabreCabecalho();
}
