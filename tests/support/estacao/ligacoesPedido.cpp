// An item's quantity changed at a workstation: the note's products tab
// edits the item and stores it on line, its order links following the new
// quantity.
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"
#include "tests/support/estacao/AbaItens.h"

namespace dvtest {

namespace {

// AlteraQuantidadeItem NUNOTA SEQUENCIA QTD: the item takes the quantity
// (unit price kept) and is stored; answers the stored quantity.
const RegistroCenario alteraQuantidadeItem("AlteraQuantidadeItem", [](TDmTSI& dm, const QStringList& a) {
  AbaItensNota nota(dm, a.value(0).toLongLong());
  const qint64 sequencia = a.value(1).toLongLong();
  const double qtd = a.value(2).toDouble();
  db::DataSet& ds = *nota.aba->dsetSingle;
  if (!ds.Locate({QStringLiteral("SEQUENCIA")}, {sequencia})) throw Exception(QStringLiteral("Item não encontrado."));
  ds.Edit();
  nota.aba->Poe("QTDNEG", qtd);
  nota.aba->Poe("VLRTOT", qtd * ds.FieldByName(QStringLiteral("VLRUNIT")).AsFloat());
  // Under a barrier, every workstation holds the item before any stores it.
  Barreira::EsperaEstacao();
  nota.Grava([&] { ds.Post(); });
  if (dm.dba.InTransaction()) throw Exception(QStringLiteral("A gravação deixou a transação aberta."));
  return ds.FieldByName(QStringLiteral("QTDNEG")).AsString();
});

// EspalhaDesconto NUNOTA: the products tab spreads the header's discount
// percentage (TGFCAB.PERCDESC) over the items; answers "ok".
const RegistroCenario espalhaDesconto("EspalhaDesconto", [](TDmTSI& dm, const QStringList& a) {
  AbaItensNota nota(dm, a.value(0).toLongLong());
  Barreira::EsperaEstacao();
  nota.Grava([&] { nota.aba->AplicaDescontoCabecalho(); });
  if (dm.dba.InTransaction()) throw Exception(QStringLiteral("A gravação deixou a transação aberta."));
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest
