#include <QStringList>

#include "pricing/rotinasComerciais.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"

namespace {
namespace rotinasEstoque {

// The summing company of a company: TGFEMP.EMPSOMA, or the company's own
// code when EMPSOMA is empty or 0.
QString EstChaveSoma(const QString& alias) {
  return QStringLiteral("COALESCE(NULLIF(%1.EMPSOMA, 0), %1.CODEMP)").arg(alias);
}

QVariant EstPrimeiroValor(db::Connection& c, const QStringList& sql, const QList<QPair<QString, QVariant>>& params) {
  db::Query q(nullptr, &c);
  q.SQL = sql;
  for (const auto& p : params) q.ParamByName(p.first).SetValue(p.second);
  q.Open();
  const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
  q.Close();
  return v;
}

}  // namespace rotinasEstoque
}  // namespace

// STP_VALIDA_ESTOQUE312: the quantity available to an item under its
// product's stock rule.
//   In: P_CODEMP, P_CODPROD, P_CODLOCALORIG, P_CONTROLE ("[TODOS]": any lot),
//       P_STATUSLOTE ("N": any lot status).
//   Out: P_VALEST, the rule letter: the VALEST of the product's group
//        (TGFGRU through TGFPRO.CODGRUPOPROD; "N" when the group has none),
//        or "I" for a product that is inactive, unknown, or has no stock row
//        at all; P_QUANTEST, the sum of ESTOQUE - RESERVADO over the own
//        stock rows (CODPARC 0) of the product, lot and lot status:
//          E, A, N: of the company;
//          L: of the company and the location;
//          S: of every company of the company's summing group (the
//             companies with the same EMPSOMA, or the company alone when it
//             has none);
//          G: of every company;
//          "I": 0.
// The caller decides what the quantity allows; the routine changes nothing.
//
// STP_EXPLODIRSERIELOTE (P_NUNOTA, P_SEQUENCIA): the lot explosion of a note
// item; nothing to do until the note screens keep series lots.
void RegistraRotinasEstoque() {
  db::RegisterRoutine(QStringLiteral("STP_VALIDA_ESTOQUE312"), [](db::Connection& c, db::Params& p) {
    const qint64 codEmp = p.ParamByName(QStringLiteral("P_CODEMP")).AsInteger();
    const qint64 codProd = p.ParamByName(QStringLiteral("P_CODPROD")).AsInteger();
    const qint64 codLocal = p.ParamByName(QStringLiteral("P_CODLOCALORIG")).AsInteger();
    QString controle = p.ParamByName(QStringLiteral("P_CONTROLE")).AsString();
    QString statusLote = p.ParamByName(QStringLiteral("P_STATUSLOTE")).AsString().trimmed();
    if (controle.trimmed().isEmpty()) controle = QStringLiteral(" ");
    if (statusLote.isEmpty()) statusLote = QStringLiteral("N");
    auto saida = [&p](const char* nome) -> db::Param& {
      if (db::Param* par = p.FindParam(QLatin1String(nome))) return *par;
      return p.CreateParam(QLatin1String(nome), db::FieldType::Unknown, db::ParamDirection::Output);
    };

    const QVariant regra = rotinasEstoque::EstPrimeiroValor(
        c,
        {QStringLiteral("SELECT CASE WHEN COALESCE(PRO.ATIVO, 'S') <> 'S' THEN 'I'"),
         QStringLiteral("  WHEN NOT EXISTS (SELECT 1 FROM TGFEST EST WHERE EST.CODPROD = PRO.CODPROD) THEN 'I'"),
         QStringLiteral("  ELSE COALESCE(GRU.VALEST, 'N') END AS VALEST"),
         QStringLiteral("FROM TGFPRO PRO LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD"),
         QStringLiteral("WHERE PRO.CODPROD = :CODPROD")},
        {{QStringLiteral("CODPROD"), codProd}});
    QString valEst = regra.isValid() ? regra.toString().trimmed().toUpper() : QStringLiteral("I");
    if (valEst.isEmpty()) valEst = QStringLiteral("N");
    saida("P_VALEST").Value = valEst;
    if (valEst == QLatin1String("I")) {
      saida("P_QUANTEST").Value = 0.0;
      return;
    }

    QStringList sql{QStringLiteral("SELECT SUM(COALESCE(EST.ESTOQUE, 0) - COALESCE(EST.RESERVADO, 0)) FROM TGFEST EST"),
                    QStringLiteral("WHERE EST.CODPROD = :CODPROD AND EST.CODPARC = 0"),
                    QStringLiteral("AND (:CONTROLE = '[TODOS]' OR EST.CONTROLE = :CONTROLE)"),
                    QStringLiteral("AND (:STATUSLOTE = 'N' OR EST.STATUSLOTE = :STATUSLOTE)")};
    QList<QPair<QString, QVariant>> params{{QStringLiteral("CODPROD"), codProd},
                                           {QStringLiteral("CONTROLE"), controle},
                                           {QStringLiteral("STATUSLOTE"), statusLote}};
    if (valEst == QLatin1String("G")) {
      // every company
    } else if (valEst == QLatin1String("S")) {
      // The company counts even without a TGFEMP row of its own.
      sql << QStringLiteral("AND (EST.CODEMP = :CODEMP OR EST.CODEMP IN (SELECT EMP.CODEMP FROM TGFEMP EMP")
          << QStringLiteral("  WHERE %1 = (SELECT %2 FROM TGFEMP EMP2 WHERE EMP2.CODEMP = :CODEMP)))")
                 .arg(rotinasEstoque::EstChaveSoma(QStringLiteral("EMP")), rotinasEstoque::EstChaveSoma(QStringLiteral("EMP2")));
      params << qMakePair(QStringLiteral("CODEMP"), QVariant(codEmp));
    } else {
      sql << QStringLiteral("AND EST.CODEMP = :CODEMP");
      params << qMakePair(QStringLiteral("CODEMP"), QVariant(codEmp));
      if (valEst == QLatin1String("L")) {
        sql << QStringLiteral("AND EST.CODLOCAL = :CODLOCAL");
        params << qMakePair(QStringLiteral("CODLOCAL"), QVariant(codLocal));
      }
    }
    const QVariant quant = rotinasEstoque::EstPrimeiroValor(c, sql, params);
    saida("P_QUANTEST").Value = quant.isNull() ? 0.0 : quant.toDouble();
  });

  db::RegisterRoutine(QStringLiteral("STP_EXPLODIRSERIELOTE"), [](db::Connection&, db::Params&) {});
}

TEstoqueValidado ValidaEstoque312(db::Connection& c, qint64 codEmp, qint64 codProd, qint64 codLocal,
                                  const QString& controle, const QString& statusLote) {
  db::StoredProc stp(nullptr, &c);
  stp.StoredProcName = QStringLiteral("STP_VALIDA_ESTOQUE312");
  stp.Params.CreateParam(QStringLiteral("P_CODEMP"), db::FieldType::Integer).SetAsInteger(codEmp);
  stp.Params.CreateParam(QStringLiteral("P_CODPROD"), db::FieldType::Integer).SetAsInteger(codProd);
  stp.Params.CreateParam(QStringLiteral("P_CONTROLE"), db::FieldType::String).SetAsString(controle);
  stp.Params.CreateParam(QStringLiteral("P_CODLOCALORIG"), db::FieldType::Integer).SetAsInteger(codLocal);
  stp.Params.CreateParam(QStringLiteral("P_STATUSLOTE"), db::FieldType::String).SetAsString(statusLote);
  stp.Params.CreateParam(QStringLiteral("P_QUANTEST"), db::FieldType::Float, db::ParamDirection::Output);
  stp.Params.CreateParam(QStringLiteral("P_VALEST"), db::FieldType::String, db::ParamDirection::Output);
  stp.ExecProc();
  return {stp.ParamByName(QStringLiteral("P_QUANTEST")).AsFloat(),
          stp.ParamByName(QStringLiteral("P_VALEST")).AsString().trimmed().toUpper()};
}
