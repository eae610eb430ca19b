#include "finance/gravaRateio.h"

#include <QDateTime>
#include <optional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/db/Dialect.h"

namespace gravaRateio {

void TravaDocumento(db::Connection& c, QChar tipo, qint64 numero) {
  const QString tabela = tipo == QLatin1Char('F')   ? QStringLiteral("TGFFIN WHERE NUFIN")
                         : tipo == QLatin1Char('E') ? QStringLiteral("TGFCAB WHERE NUNOTA")
                                                    : QStringLiteral("TGFCRI WHERE CODCRITERIO");
  c.SelectColumn(QStringLiteral("SELECT 1 FROM ") + tabela + QStringLiteral(" = :N") + c.GetDialect().RowLockSql(),
                 {{QStringLiteral("N"), conv::Int(numero)}});
}

void RegravaLinhas(TDmTSI* dm, db::Connection& c, QChar tipo, qint64 numero, const QList<TLinha>& linhas) {
  std::optional<db::TransactionTicket> t;
  if (!c.InTransaction()) t = c.StartTransaction();
  try {
    TravaDocumento(c, tipo, numero);
    const conv::Binds doc{{QStringLiteral("ORIGEM"), conv::Txt(QString(tipo))}, {QStringLiteral("NUFIN"), conv::Int(numero)}};
    c.ExecSQL(QStringLiteral("DELETE FROM TGFRAT WHERE ORIGEM = :ORIGEM AND NUFIN = :NUFIN"), doc);
    const QDateTime agora = os::ToQDateTime(dm ? dm->DataHoraServidor() : os::Now());
    for (const TLinha& l : linhas)
      c.ExecSQL(QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, CODPARC,"
                               " NUMCONTRATO, CODSITE, DIGITADO, CODUSU, DTALTER) VALUES (:ORIGEM, :NUFIN, :CODNAT,"
                               " :CODCENCUS, :CODPROJ, :PERCRATEIO, 0, 0, 0, 'S', :CODUSU, :DTALTER)"),
                doc + conv::Binds{{QStringLiteral("CODNAT"), conv::Int(l.cod[0])},
                                  {QStringLiteral("CODCENCUS"), conv::Int(l.cod[1])},
                                  {QStringLiteral("CODPROJ"), conv::Int(l.cod[2])},
                                  {QStringLiteral("PERCRATEIO"), conv::Num(l.perc.Arredonda(6).Valor())},
                                  {QStringLiteral("CODUSU"), conv::Int(dm ? dm->CodUsuLogado : 0)},
                                  {QStringLiteral("DTALTER"), {agora, db::FieldType::DateTime}}});
  } catch (...) {
    if (t && dm) dm->Rollback(*t);
    throw;
  }
  if (t && dm) dm->Commit(*t);
}

void DuplicaLinhas(TDmTSI* dm, db::Connection& c, QChar tipo, qint64 novoNumero, const QList<TLinhaGravada>& linhas) {
  std::optional<db::TransactionTicket> t;
  if (!c.InTransaction()) t = c.StartTransaction();
  try {
    const QDateTime agora = os::ToQDateTime(dm ? dm->DataHoraServidor() : os::Now());
    for (const TLinhaGravada& l : linhas)
      c.ExecSQL(QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, CODCTACTB,"
                               " CODPARC, NUMCONTRATO, CODSITE, DIGITADO, CODUSU, DTALTER) VALUES (:ORIGEM, :NUFIN,"
                               " :CODNAT, :CODCENCUS, :CODPROJ, :PERCRATEIO, :CODCTACTB, 0, 0, 0, 'S', :CODUSU, :DTALTER)"),
                {{QStringLiteral("ORIGEM"), conv::Txt(QString(tipo))}, {QStringLiteral("NUFIN"), conv::Int(novoNumero)},
                 {QStringLiteral("CODNAT"), conv::Int(l.cod[0])}, {QStringLiteral("CODCENCUS"), conv::Int(l.cod[1])},
                 {QStringLiteral("CODPROJ"), conv::Int(l.cod[2])},
                 {QStringLiteral("PERCRATEIO"), conv::Num(l.perc)},
                 {QStringLiteral("CODCTACTB"), conv::Int(l.codCtaCtb)}, {QStringLiteral("CODUSU"), conv::Int(dm ? dm->CodUsuLogado : 0)},
                 {QStringLiteral("DTALTER"), {agora, db::FieldType::DateTime}}});
  } catch (...) {
    if (t && dm) dm->Rollback(*t);
    throw;
  }
  if (t && dm) dm->Commit(*t);
}

void GravaValorOrcamento(TDmTSI* dm, db::Connection& c, qint64 nuFin, num::Decimal valor, bool espera, bool devolve) {
  std::optional<db::TransactionTicket> t;
  if (!c.InTransaction()) t = c.StartTransaction();
  const conv::Binds b{{QStringLiteral("N"), conv::Int(nuFin)}, {QStringLiteral("V"), conv::Num(valor.Valor())}};
  if (espera)
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = 0, VLRVENDOR = 0, VLRALIBERAR = :V WHERE NUFIN = :N"), b);
  else if (devolve)
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = :V, VLRVENDOR = 0, VLRALIBERAR = 0 WHERE NUFIN = :N"), b);
  if (t) dm->Commit(*t);
}

void MarcaRateado(TDmTSI* dm, db::Connection& c, QChar tipo, qint64 numero, bool rateado) {
  const QString sql = tipo == QLatin1Char('E')
                          ? QStringLiteral("UPDATE TGFCAB SET RATEADO = :R WHERE NUNOTA = :N AND (RATEADO IS NULL OR RATEADO <> :R)")
                          : QStringLiteral("UPDATE TGFFIN SET RATEADO = :R WHERE NUFIN = :N AND (RATEADO IS NULL OR RATEADO <> :R)");
  std::optional<db::TransactionTicket> t;
  if (!c.InTransaction()) t = c.StartTransaction();
  c.ExecSQL(sql, {{QStringLiteral("R"), conv::Txt(rateado ? QStringLiteral("S") : QStringLiteral("N"))},
                  {QStringLiteral("N"), conv::Int(numero)}});
  if (t && dm) dm->Commit(*t);
}

}  // namespace gravaRateio
