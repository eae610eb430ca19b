// The supplier NF-e import of one file into one purchase note, as a user
// does it: the file read into the import window, then "Gravar".
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/purchasing/frmImportXML.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// ImportaXMLNota NUNOTA ARQUIVO: opens the import on the note, reads the
// file, waits at the barrier (when the run has one) and writes; answers the
// number of the note's items. A refusal fails the workstation with its
// message.
const RegistroCenario importaXMLNota("ImportaXMLNota", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  const qint64 nuNota = a.value(0).toLongLong();
  db::Query cab(nullptr, &dm.dba);
  cab.SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.RequestLive = true;
  cab.Open();
  db::Query itens(nullptr, &dm.dba);
  itens.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA")};
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.RequestLive = true;
  itens.OnNewRecord = [nuNota](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
    ds.FieldByName(QStringLiteral("CODEMP")).SetValue(1);
    ds.FieldByName(QStringLiteral("STATUSNOTA")).SetAsString(QStringLiteral("A"));
  };
  itens.Open();
  TfrmImportXML f;
  f.AbreNota(&cab, &itens, nullptr);
  f.ediArqAfterDialog(a.value(1));
  Barreira::EsperaEstacao();
  script.script.Push(ui::mrOk);
  f.btnGravarClick();
  return dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
      .toString();
});

}  // namespace

}  // namespace dvtest
