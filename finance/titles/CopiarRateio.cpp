/*
 * Reads the origin title's rows one at a time and, for each, inserts a copy under the destination
 * and sets that title's RATEADO, so an origin without such rows leaves the destination as it was.
 * The owner passed on the first call must outlive later copies, because those reuse its statements
 * and ignore their own dono.
 */
#include "finance/titles/CopiarRateio.h"

#include "base/DmTSI.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

void TCopiarRateio::Copia(qint64 nuFinOrigem, qint64 nuFinDestino, QObject* dono) {
  // Without this, a title copied onto itself would get its own rows inserted again.
  if (nuFinOrigem == nuFinDestino) return;
  TDmTSI& dm = DmTSI();
  if (!preparado_) {
    queRateio_ = new db::Query(dono, &dm.dba);
    queRateio_->SQL = {QStringLiteral("SELECT * FROM TGFRAT WHERE NUFIN = :NUFIN AND ORIGEM = 'F'")};
    insRateio_ = new db::Query(dono, &dm.dba);
    insRateio_->SQL = {QStringLiteral(
        "insert into TGFRAT  (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ,   PERCRATEIO, CODCTACTB, NUMCONTRATO, CODSITE,"
        " DIGITADO, CODUSU, DTALTER) VALUES  ('F', :NUFIN, :CODNAT, :CODCENCUS, :CODPROJ,   :PERCRATEIO, :CODCTACTB,"
        " :NUMCONTRATO, :CODSITE, :DIGITADO, :CODUSU, :DTALTER)")};
    updRateado_ = new db::Query(dono, &dm.dba);
    // COALESCE counts a null flag as 'N', and a title already at 'S' is not matched, so running
    // this once per copied row changes the title at most once.
    updRateado_->SQL = {QStringLiteral("UPDATE TGFFIN SET RATEADO = 'S' WHERE NUFIN = :NUFIN AND COALESCE(RATEADO, 'N') <> 'S'")};
    preparado_ = true;
  }
  queRateio_->Close();
  queRateio_->ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFinOrigem);
  queRateio_->Open();
  const int usuario = dm.CodUsuLogado;
  const TDateTime momento = dm.DataHoraServidor();
  for (; !queRateio_->Eof(); queRateio_->Next()) {
    insRateio_->ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFinDestino);
    // Codes and the percentage as they are, nulls included.
    for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ", "CODCTACTB", "NUMCONTRATO", "PERCRATEIO", "CODSITE", "DIGITADO"}) {
      const db::Field& origem = queRateio_->FieldByName(QLatin1String(c));
      auto& p = insRateio_->ParamByName(QLatin1String(c));
      if (origem.IsNull()) {
        p.Clear();
      } else if (qstrcmp(c, "DIGITADO") == 0) {
        p.SetAsString(origem.AsString());
      } else if (qstrcmp(c, "PERCRATEIO") == 0) {
        // An integer would lose the decimals of a share such as 33.33.
        p.SetAsFloat(origem.AsFloat());
      } else {
        p.SetAsInteger(origem.AsInteger());
      }
    }
    insRateio_->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(usuario);
    insRateio_->ParamByName(QStringLiteral("DTALTER")).SetAsDateTime(momento);
    insRateio_->ExecSQL();
    updRateado_->ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFinDestino);
    updRateado_->ExecSQL();
  }
  queRateio_->Close();
}
