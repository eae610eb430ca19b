#include <QStringList>

#include "commercial/pricing/rotinasComerciais.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"

namespace {

// VLRVENDA of the price row of the version; 0 when it has none. The version
// (NUTAB) names one dated table already, so the validity date the callers
// pass (P_DTVIGOR) does not choose anything here.
double PrecoVersao(db::Connection& c, qint64 nuTab, qint64 codProd, qint64 codLocal, const QString& controle) {
  db::Query q(nullptr, &c);
  q.SQL = QStringList{QStringLiteral("SELECT VLRVENDA FROM TGFEXC"),
                      QStringLiteral("WHERE NUTAB = :NUTAB AND CODPROD = :CODPROD"),
                      QStringLiteral("AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE")};
  q.ParamByName(QStringLiteral("NUTAB")).SetAsInteger(nuTab);
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  q.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
  q.Open();
  return q.Eof() || q.Fields(0).IsNull() ? 0.0 : q.Fields(0).AsFloat();
}

}  // namespace

void RegistraRotinasPreco() {
  // The price of the product in the version, at location 0 and lot " ".
  db::RegisterRoutine(QStringLiteral("STP_OBTEM_PRECO2"), [](db::Connection& c, db::Params& p) {
    p.ParamByName(QStringLiteral("P_PRECO"))
        .SetAsFloat(PrecoVersao(c, p.ParamByName(QStringLiteral("P_NUTAB")).AsInteger(),
                                p.ParamByName(QStringLiteral("P_CODPROD")).AsInteger(), 0, QStringLiteral(" ")));
  });
  // The same for the location and lot given (a blank lot is " ").
  db::RegisterRoutine(QStringLiteral("STP_OBTEM_PRECO3"), [](db::Connection& c, db::Params& p) {
    QString controle = p.ParamByName(QStringLiteral("P_CONTROLE")).AsString();
    if (controle.trimmed().isEmpty()) controle = QStringLiteral(" ");
    p.ParamByName(QStringLiteral("P_PRECO"))
        .SetAsFloat(PrecoVersao(c, p.ParamByName(QStringLiteral("P_NUTAB")).AsInteger(),
                                p.ParamByName(QStringLiteral("P_CODPROD")).AsInteger(),
                                p.ParamByName(QStringLiteral("P_CODLOCAL")).AsInteger(), controle));
  });
}
