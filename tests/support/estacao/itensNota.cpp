// Items typed into one note at a workstation: the note's header window is
// opened and its products tab stores the items one by one, on line.
#include "tests/support/Estacoes.h"
#include "tests/support/estacao/AbaItens.h"

namespace dvtest {

namespace {

// IncluiItensNota NUNOTA CODPROD QTD...: one item of the product per
// quantity given (unit price 10), each stored by the products tab with the
// header window as its host; answers the sequences the items got,
// comma-separated. A refused store ends the run with what the user was
// shown.
const RegistroCenario incluiItensNota("IncluiItensNota", [](TDmTSI& dm, const QStringList& a) {
  AbaItensNota nota(dm, a.value(0).toLongLong());
  const int produto = a.value(1).toInt();
  QStringList sequencias;
  for (int i = 2; i < a.size(); ++i) {
    const double qtd = a.at(i).toDouble();
    db::DataSet& ds = *nota.aba->dsetSingle;
    ds.Append();
    ds.FieldByName(QStringLiteral("CODPROD")).SetValue(produto);
    nota.aba->Poe("QTDNEG", qtd);
    nota.aba->Poe("VLRUNIT", 10);
    nota.aba->Poe("VLRTOT", qtd * 10);
    nota.Grava([&] { ds.Post(); });
    sequencias << ds.FieldByName(QStringLiteral("SEQUENCIA")).AsString();
    if (dm.dba.InTransaction()) throw Exception(QStringLiteral("A gravação deixou a transação aberta."));
  }
  return sequencias.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest
