// The finance module's release lookups: the user's limit for an event and
// the check of an approved release of a title, which registers a request
// when none covers the value asked.
#include "finance/dmTGF.h"

#include "base/DmTSI.h"
#include "base/servicos/IFrmSolicitLibLimite.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

using num::Decimal;

Decimal TdmTGFFinanceiro::BuscaLimite(int evento, QString& tipoEvento) {
  TDmTSI& dm = DmTSI();
  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT LIMITE, TIPOEVENTO FROM TSILIM"),
           QStringLiteral("WHERE CODUSU = :CODUSU AND CODGRU = 0 AND EVENTO = :EVENTO")};
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  q.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  q.Open();
  if (q.Eof()) {
    tipoEvento = QStringLiteral("V");
    return {};
  }
  tipoEvento = q.FieldByName(QStringLiteral("TIPOEVENTO")).AsString();
  return Decimal::De(q.FieldByName(QStringLiteral("LIMITE")).AsFloat()).ArredondaLonge(4);
}

bool TdmTGFFinanceiro::VerificaLiberacao(qint64 nuFin, int evento, Decimal& limite, Decimal solicitado, Decimal total,
                                         bool mostraDialogo, const QString& observacao, int codSolicitacao) {
  TDmTSI& dm = DmTSI();
  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT VLRLIBERADO, DHLIB, REPROVADO FROM TSILIB"),
           QStringLiteral("WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFFIN' AND EVENTO = :EVENTO"),
           QStringLiteral("ORDER BY SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuFin);
  q.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  q.Open();
  // One reading of a release: refused when REPROVADO is "S", approved when
  // DHLIB is set, pending otherwise.
  bool resultado = false;
  if (!q.Eof()) {
    if (q.FieldByName(QStringLiteral("REPROVADO")).AsString().trimmed() == QLatin1String("S"))
      throw Exception(QStringLiteral("Solicitação de Liberação reprovada.\r\nNúmero Único: %1").arg(nuFin));
    const Decimal liberado = Decimal::De(q.FieldByName(QStringLiteral("VLRLIBERADO")).AsFloat()).ArredondaLonge(4);
    if (!q.FieldByName(QStringLiteral("DHLIB")).IsNull() && liberado > limite) {
      limite = liberado;
      resultado = true;
    }
  }
  if (limite >= solicitado) return resultado;
  SolicitLibLimite().RegistrarSolicitacao(nuFin, evento, QStringLiteral("TGFFIN"), solicitado, limite, total, mostraDialogo, 0, observacao, codSolicitacao);
  limite = solicitado;
  return false;
}
