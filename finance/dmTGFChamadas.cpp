// The finance module's collection calls: one call of the partner per title
// written off, and the last call of a replaced title carried to the titles
// that replace it.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace dmTGFChamadas {

// 0.00002 of a day: the step that frees an instant already taken.
constexpr qint64 kPassoMs = 1728;
// Times an insert is tried again after another workstation took the instant.
constexpr int kTentativas = 10;

// The partner's open call of no product at that instant is taken (the
// unique index TGFTEL_I01; SQLite names its columns instead).
bool InstanteOcupado(const db::EKeyViolation& e) {
  const QString m = e.Message();
  return m.contains(QLatin1String("TGFTEL_I01"), Qt::CaseInsensitive) ||
         m.contains(QLatin1String("TGFTEL.DHCHAMADA"), Qt::CaseInsensitive);
}

}  // namespace dmTGFChamadas

void TdmTGFFinanceiro::RegistraChamada(qint64 nuFin, qint64 codParc, int codUsu, const QString& pendente,
                                       const QString& comentarios, const QString& comentarios2) {
  using namespace dmTGFChamadas;
  TDmTSI& dm = DmTSI();
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  QDateTime chamada = agora;
  const qint64 nuRel = dm.PegaCodigo(QStringLiteral("TGFTEL"), QStringLiteral("NUREL"), 1, 0);
  if (nuRel < 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
  auto ocupado = [&] {
    return dm.dba
        .SelectValue(
            QStringLiteral("SELECT 1 FROM TGFTEL WHERE CODPARC = :CODPARC AND CODPROD = 0"
                           " AND SITUACAO = 'P' AND DHCHAMADA = :DHCHAMADA"),
            {{QStringLiteral("CODPARC"), conv::Int(codParc)}, {QStringLiteral("DHCHAMADA"), conv::DataHora(chamada)}})
        .isValid();
  };
  while (ocupado()) chamada = chamada.addMSecs(kPassoMs);
  for (int tentativa = 1;; ++tentativa) {
    try {
      // A savepoint keeps the caller's transaction usable after a refusal.
      dm.dba.Guarded([&] {
        dm.dba.ExecSQL(
            QStringLiteral("INSERT INTO TGFTEL (NUREL, CODPARC, TIPCHAM, PENDENTE, SITUACAO, CODHIST, CODPROD,"
                           " CODATENDENTE, CODUSU, DHCHAMADA, DHPROXCHAM, DTALTER, COMENTARIOS, COMENTARIOS2)"
                           " VALUES (:NUREL, :CODPARC, 'A', :PENDENTE, 'P', :CODHIST, 0, 0, :CODUSU, :DHCHAMADA,"
                           " :DHPROXCHAM, :DTALTER, :COMENTARIOS, :COMENTARIOS2)"),
            {{QStringLiteral("NUREL"), conv::Int(nuRel)},
             {QStringLiteral("CODPARC"), conv::Int(codParc)},
             {QStringLiteral("PENDENTE"), conv::Txt(pendente)},
             {QStringLiteral("CODHIST"), conv::Int(CodHistChamada)},
             {QStringLiteral("CODUSU"), conv::Int(codUsu)},
             {QStringLiteral("DHCHAMADA"), conv::DataHora(chamada)},
             {QStringLiteral("DHPROXCHAM"), conv::DataHora(agora)},
             {QStringLiteral("DTALTER"), conv::DataHora(agora)},
             {QStringLiteral("COMENTARIOS"), conv::Txt(comentarios)},
             {QStringLiteral("COMENTARIOS2"), conv::Txt(comentarios2)}});
      });
      break;
    } catch (const db::EKeyViolation& e) {
      // Only the instant taken in between is tried again, a few times.
      if (!InstanteOcupado(e) || tentativa >= kTentativas) throw;
      chamada = chamada.addMSecs(kPassoMs);
    }
  }
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFREF (NUREL, NUFIN) VALUES (:NUREL, :NUFIN)"),
                 {{QStringLiteral("NUREL"), conv::Int(nuRel)}, {QStringLiteral("NUFIN"), conv::Int(nuFin)}});
}

void TdmTGFFinanceiro::AtualizaChamadasBaixa(db::DataSet& titulos) {
  using namespace dmTGFChamadas;
  TDmTSI& dm = DmTSI();
  const QDateTime momento = os::ToQDateTime(dm.DataHoraServidor());
  qint64 origem = 0;
  for (titulos.First(); !titulos.Eof(); titulos.Next()) {
    const qint64 nuFinOrig = titulos.FieldByName(QStringLiteral("NUFINORIG")).AsInteger();
    const qint64 nuFin = titulos.FieldByName(QStringLiteral("NUFIN")).AsInteger();
    if (nuFinOrig > 0) {
      origem = nuFinOrig;
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFTEL SET PENDENTE = :PENDENTE, DTALTER = :DTALTER"
                                    " WHERE NUREL IN (SELECT NUREL FROM TGFREF WHERE NUFIN = :NUFIN)"),
                     {{QStringLiteral("PENDENTE"), conv::Txt(QStringLiteral("N"))},
                      {QStringLiteral("DTALTER"), conv::DataHora(momento)},
                      {QStringLiteral("NUFIN"), conv::Int(nuFinOrig)}});
    }
    if (nuFin <= 0) continue;
    // The last call of the replaced title: its collector and comments.
    int codUsu = 0;
    QString comentarios, comentarios2;
    db::Query ultima(nullptr, &dm.dba);
    ultima.SQL = {QStringLiteral("SELECT CODUSU, COMENTARIOS, COMENTARIOS2 FROM TGFTEL"),
                  QStringLiteral("WHERE NUREL = (SELECT MAX(NUREL) FROM TGFREF WHERE NUFIN = :NUFIN)")};
    ultima.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(origem);
    ultima.Open();
    if (!ultima.Eof()) {
      codUsu = static_cast<int>(ultima.FieldByName(QStringLiteral("CODUSU")).AsInteger());
      comentarios = ultima.FieldByName(QStringLiteral("COMENTARIOS")).AsString();
      comentarios2 = ultima.FieldByName(QStringLiteral("COMENTARIOS2")).AsString();
    }
    const qint64 codParc = dm.dba
                               .SelectValue(QStringLiteral("SELECT CODPARC FROM TGFFIN WHERE NUFIN = :NUFIN"),
                                            {{QStringLiteral("NUFIN"), conv::Int(nuFin)}})
                               .toLongLong();
    RegistraChamada(nuFin, codParc, codUsu, QStringLiteral("N"), comentarios, comentarios2);
  }
}
