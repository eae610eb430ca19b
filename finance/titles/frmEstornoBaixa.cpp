/*
 * Reverses the write-off of one title through the finance module, wrapped in a dialog that never
 * appears. The opener creates it by its registered class name, sets the property NUFIN and calls
 * exec, which runs Estorna at once and schedules its own deletion, so the object must live on the
 * heap.
 */
#include "finance/titles/frmEstornoBaixa.h"

#include "base/DmTSI.h"
#include "finance/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/ui/ClassRegistry.h"

TfrmEstornoBaixa::TfrmEstornoBaixa(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmEstornoBaixa"));
  setWindowTitle(QStringLiteral("Estorno da Baixa"));
}

void TfrmEstornoBaixa::Estorna(qint64 nuFin) {
  // The registered module may be another implementation without the reversal methods; then the
  // reversal is refused.
  auto* fin = dynamic_cast<TdmTGFFinanceiro*>(&dmTGF());
  if (!fin) throw Exception(QStringLiteral("Ainda não disponível nesta instalação."));
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = {QStringLiteral("SELECT COALESCE(NUBCO, 0) AS NUBCO, COALESCE(NUDEV, 0) AS NUDEV,"
                          " COALESCE(NURENEG, 0) AS NURENEG, VLRBAIXA FROM TGFFIN WHERE NUFIN = :NUFIN")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  q.Open();
  if (q.IsEmpty()) throw Exception(QStringLiteral("Financeiro já foi estornado."));
  const qint64 nuBco = q.FieldByName(QStringLiteral("NUBCO")).AsInteger();
  const qint64 nuDev = q.FieldByName(QStringLiteral("NUDEV")).AsInteger();
  // NUBCO 0 with NUDEV 15 reverses return 15; NUBCO 8 with NUDEV 15 takes the ordinary reversal,
  // because the bank movement comes first.
  if (nuBco == 0 && nuDev != 0)
    fin->EstornaDevolucao(nuDev);
  else
    fin->EstornaBaixa(nuFin, nuBco, q.FieldByName(QStringLiteral("NURENEG")).AsInteger(),
                      num::Decimal::De(q.FieldByName(QStringLiteral("VLRBAIXA")).AsFloat()));
}

int TfrmEstornoBaixa::exec() {
  // Nothing to show: the reversal asks its own questions. The window goes
  // whatever happens.
  deleteLater();
  // A refusal thrown inside passes to the caller, so Accepted means the reversal ran to its end.
  Estorna(property("NUFIN").toLongLong());
  return QDialog::Accepted;
}

void RegistraEstornoBaixa() {
  ui::RegistraClasse(QStringLiteral("TfrmEstornoBaixa"), [](QWidget* p) -> QWidget* { return new TfrmEstornoBaixa(p); });
}
