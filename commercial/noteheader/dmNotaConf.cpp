#include "commercial/noteheader/dmNotaConf.h"

#include <QCoreApplication>
#include <QPointer>

#include "base/DmTSI.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

TdmNotaConf::TdmNotaConf(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmNotaConf"));
  queStatus = NovaConsultaComercial(this, dm_, "queStatus",
                                    {QStringLiteral("SELECT STATUSNOTA"),
                                     DmEst().UsaTabelasErr() ? QStringLiteral("FROM  TGFCAB_ERR")
                                                             : QStringLiteral("FROM TGFCAB"),
                                     QStringLiteral("WHERE NUNOTA = :NUNOTA")});
}

QString TdmNotaConf::StatusNota(qint64 nuNota) {
  db::Query& q = *queStatus;
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  const QString status = q.Eof() ? QString() : q.FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed();
  q.Close();
  return status;
}

TdmNotaConf& DmNotaConf() {
  static QPointer<TdmNotaConf> instancia;
  // Owned by the central data module, whose connection it reads: it goes
  // with it, and the next user makes a new one.
  if (!instancia) instancia = new TdmNotaConf(DmTSI(), &DmTSI());
  return *instancia;
}

void VerificaNotaConfirmada(db::DataSet& ds) {
  if (ds.State() == db::DataSetState::Insert) return;
  const QString atual = ds.FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed();
  if (atual == QLatin1String("L")) return;
  const QString gravado = DmNotaConf().StatusNota(ds.FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  if (gravado == atual) return;
  if (ds.State() == db::DataSetState::Edit) ds.Cancel();
  throw Exception(QStringLiteral("A nota foi CONFIRMADA enquanto você digitava."));
}
