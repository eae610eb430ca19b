// The titles of a transfer to the outsourced finance: a payable passed on
// as receivable and payable titles, linked in TGFFRP. Deleting one of them
// deletes the whole chain.
#include <QSet>

#include "base/DmTSI.h"
#include "finance/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

// Follows the TGFFRP links outwards from nuFin until no new title appears. For a row with origin
// 10, receivable 20 and payable 21, starting at 20 visits 10 and 21 and returns 20 and 21. It
// deletes nothing, and throws at the first listed title already written off.
QStringList TdmTGFFinanceiro::ListaTitulosRepasse(qint64 nuFin) {
  db::Connection& c = DmTSI().dba;
  QList<qint64> trabalho{nuFin};
  QSet<qint64> vistos{nuFin};
  QStringList resultado;
  QSet<qint64> noResultado;
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT NUFINORIG, NUFINREC, NUFINDESP FROM TGFFRP"
                          " WHERE NUFINREC = :N OR NUFINDESP = :N OR NUFINORIG = :N")};
  db::Query baixa(nullptr, &c);
  baixa.SQL = {QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = :N")};
  // The list grows inside the loop, so it is walked by index and its size is read again at each
  // turn; vistos keeps linked titles from being queued twice.
  for (int i = 0; i < trabalho.size(); ++i) {
    q.Close();
    q.ParamByName(QStringLiteral("N")).SetValue(trabalho[i]);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      for (const char* coluna : {"NUFINORIG", "NUFINREC", "NUFINDESP"}) {
        const qint64 n = q.FieldByName(QLatin1String(coluna)).AsInteger();
        if (n == 0) continue;
        if (!vistos.contains(n)) {
          vistos.insert(n);
          trabalho << n;
        }
        // An origin is followed but not listed, unless some row also names it as receivable or
        // payable.
        if (qstrcmp(coluna, "NUFINORIG") == 0 || noResultado.contains(n)) continue;
        baixa.Close();
        baixa.ParamByName(QStringLiteral("N")).SetValue(n);
        baixa.Open();
        if (!baixa.IsEmpty() && !baixa.FieldByName(QStringLiteral("DHBAIXA")).IsNull())
          throw Exception(QStringLiteral("Financeiro ") + QString::number(n) + QStringLiteral(" baixado, estorne-o primeiro."));
        noResultado.insert(n);
        resultado << QString::number(n);
      }
    }
  }
  return resultado;
}

void TdmTGFFinanceiro::ExcluiTitulosRepasse(qint64 nuFin, const QStringList& lista) {
  TDmTSI& dm = DmTSI();
  db::Connection& c = dm.dba;
  // One transaction for the whole list, so a failure midway does not leave half a chain.
  c.InOwnTransaction([&] {
    for (const QString& texto : lista) {
      const qint64 n = texto.toLongLong();
      const QList<QPair<QString, db::BoundValue>> p = {{QStringLiteral("N"), {n}}};
      c.ExecSQL(QStringLiteral("DELETE FROM TGFFRP WHERE NUFINREC = :N OR NUFINDESP = :N"), p);
      // The title the caller started from loses its links but keeps its TGFFIN row.
      if (n == nuFin) continue;
      c.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :N"), p);
      // Comes after the delete, and puts the logged user on the title's row in TGFFIN_EXC.
      c.ExecSQL(QStringLiteral("UPDATE TGFFIN_EXC SET CODUSU = :U WHERE NUFIN = :N"),
                {{QStringLiteral("U"), {static_cast<qint64>(dm.CodUsuLogado)}}, {QStringLiteral("N"), {n}}});
    }
  });
}
