// The write-off of a confirmed note's titles whose instalment the note's
// payment plan marks for it, without a window: each title is written off at
// its amount due with the defaults the window would offer, in a transaction
// of its own or a savepoint of the caller's (the note engine's, when it
// leaves its transaction open).
#include "finance/settlement/lancamentoBaixaNota.h"

#include "base/DmTSI.h"
#include "finance/dmTGF.h"
#include "finance/settlement/lancamentoBaixa.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

QList<qint64> TitulosBaixaNota(TDmTSI& dm, qint64 nuNota) {
  QList<qint64> r;
  auto* fin = dynamic_cast<TdmTGFFinanceiro*>(&dmTGF());
  if (!fin) return r;
  db::Query& q = fin->queBaixaNota();
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  for (; !q.Eof(); q.Next()) r << q.FieldByName(QStringLiteral("NUFIN")).AsInteger();
  q.Close();
  Q_UNUSED(dm);
  return r;
}

int BaixaTitulosNotaSemJanela(TDmTSI& dm, qint64 nuNota) {
  int baixados = 0;
  for (qint64 nuFin : TitulosBaixaNota(dm, nuNota)) {
    // A refused write-off is shown and passed over, as a cancelled window
    // would be; what the caller wrote stays.
    try {
      lancamentoBaixa::TLancamentoBaixa l = lancamentoBaixa::PreparaLancamento(dm, nuFin);
      const lancamentoBaixa::TResultadoBaixa r = lancamentoBaixa::Baixa(dm, l);
      ++baixados;
      lancamentoBaixa::ConcluiBaixa(dm, nuFin, r, l.CodCtaBcoInt);
    } catch (const Exception& e) {
      ui::Ui().ShowError(e.Message());
    }
  }
  return baixados;
}

